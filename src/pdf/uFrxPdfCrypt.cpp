// Encryption of PDF output with a user password. The document is encrypted in memory (AES-256)
// before anything reaches the disk, so a protected report never exists unprotected as a file.

#include "Errors.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <qpdf/qpdf-c.h>

QByteArray EncryptPdf(const QByteArray& pdf, const QString& userPassword, const QString& ownerPassword)
{
    QByteArray owner = ownerPassword.toUtf8();
    if (owner.isEmpty()) {
        // A random owner password: nobody can lift the protection without it.
        for (int i = 0; i < 4; ++i)
            owner += QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    }
    const QByteArray user = userPassword.toUtf8();
    qpdf_data q = qpdf_init();
    qpdf_set_suppress_warnings(q, QPDF_TRUE);
    auto fail = [&q]() {
        QString msg = QStringLiteral("The PDF could not be protected");
        if (qpdf_has_error(q))
            msg += QStringLiteral(": ") + QString::fromUtf8(qpdf_get_error_full_text(q, qpdf_get_error(q)));
        qpdf_cleanup(&q);
        throw EQvError(msg);
    };
    if (qpdf_read_memory(q, "report", pdf.constData(), static_cast<unsigned long long>(pdf.size()), "") & QPDF_ERRORS)
        fail();
    if (qpdf_init_write_memory(q) & QPDF_ERRORS)
        fail();
    qpdf_set_r6_encryption_parameters2(q, user.constData(), owner.constData(), QPDF_TRUE, QPDF_TRUE, QPDF_TRUE,
                                       QPDF_TRUE, QPDF_TRUE, QPDF_TRUE, qpdf_r3p_full, QPDF_TRUE);
    if (qpdf_write(q) & QPDF_ERRORS)
        fail();
    QByteArray out(reinterpret_cast<const char*>(qpdf_get_buffer(q)), qsizetype(qpdf_get_buffer_length(q)));
    qpdf_cleanup(&q);
    return out;
}
