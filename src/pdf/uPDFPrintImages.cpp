// Pictures of PDF print forms: an image field of the printed or of another record, a picture
// stored with the form, or a file path. Every name that reaches SQL or a file name is checked
// first; a path taken from data must be a plain existing file.

#include "uPDFPrint.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProviderInternal.h"
#include "uStoreData.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

using QvProviderInternal::CheckedBaseName;
using QvProviderInternal::CheckSqlIdentifier;

namespace {

const QStringList& PictureTypes()
{
    static const QStringList t{QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                               QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("ico"),
                               QStringLiteral("emf"), QStringLiteral("wmf")};
    return t;
}

// The comparison ignores case, but the text goes back as written: "JPG" passes and stays "JPG". An
// empty type matches no entry and raises. Callers append the checked type to a file name as its
// suffix, so the fixed list also keeps separators out of that name.
QString CheckedPictureType(const QString& ftype)
{
    if (!PictureTypes().contains(ftype.toLower()))
        throw EQvError(QStringLiteral("Invalid picture type \"%1\"").arg(ftype));
    return ftype;
}

// A path from a record or a form's picture source: no control character, no ".." part, and a
// regular file once links are resolved.
bool IsPlainExistingFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    for (const QChar ch : path)
        if (ch.category() == QChar::Other_Control)
            return false;
    // Both separators split the path whatever the platform, so "a\..\b" is refused just like
    // "a/../b", while a name such as "a..b" passes.
    static const QRegularExpression sep(QStringLiteral("[/\\\\]"));
    for (const QString& part : path.split(sep))
        if (part == QLatin1String(".."))
            return false;
    // canonicalFilePath answers an empty string for a path that does not exist, so this one call
    // resolves links and tests existence; isFile then refuses folders.
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && QFileInfo(real).isFile();
}

QString RecordIdText(double id)
{
    return FloatToStr(id);
}

} // namespace

QString TPDFPrint::ImageFolder() const
{
    // Creates the folder on demand, since mkpath also succeeds when it is already there. The
    // result ends in a slash, so callers append the bare file name.
    TGeneralFunctions* gf = dbm->gf;
    const QString folder = gf->StartPath + (gf->IsService ? QStringLiteral("/") : QStringLiteral("temp/"));
    QDir().mkpath(folder);
    return folder;
}

void TPDFPrint::ReadImageInto(const QString& column, const QString& table, const QString& where, const QString& file,
                              const TWhereParams& values)
{
    // The session's blob reader writes beside the file and renames it in.
    if (values.isEmpty())
        dbm->ReadBlob(column, table, where, file);
    else
        dbm->ReadBlob(column, table, where, values, file);
}

namespace {

// The ftype of the record's row in the image table, or empty when there is none.
QString PictureTypeOf(TDBManager* dbm, const QString& table, const QString& where)
{
    // The table and the condition are joined into the statement as text, so callers must have
    // checked both before calling.
    auto x = std::make_unique<TXDS>(QStringLiteral("xdsimg"), dbm->Connection, dbm->gf);
    x->SetBuffered(true);
    x->CDS->SetCommandText(QStringLiteral("select ftype from ") + table + QStringLiteral(" where ") + where);
    QString ftype;
    try {
        x->open();
        // A row may exist with a blank ftype, so an empty result cannot stand for a missing row.
        // That case gets the marker "\x01" instead: both callers turn the marker into an empty
        // path, while a blank type goes on to CheckedPictureType and raises.
        if (!x->CDS->IsEmpty())
            ftype = x->CDS->FieldByName(QStringLiteral("ftype"))->AsString().trimmed();
        if (x->CDS->IsEmpty())
            ftype = QStringLiteral("\x01");
    } catch (...) {
        x->close();
        throw;
    }
    x->close();
    return ftype;
}

} // namespace

QString TPDFPrint::GetFieldImage(const QString& field)
{
    // Answers the path of a drawable file or an empty string. A failed check or read is logged and
    // also ends as an empty string, so a bad picture leaves a gap in the print instead of stopping
    // it.
    try {
        if (!storedata)
            return QString();
        // The field name ends up both in a table name and in a file name, hence two checks. The
        // joined table name is checked again because the transaction type becomes part of it.
        CheckSqlIdentifier(field, QStringLiteral("field"));
        CheckedBaseName(field, QStringLiteral("field"));
        const QString table = storedata->TransType() + field;
        CheckSqlIdentifier(table, QStringLiteral("table"));
        const QString where = QStringLiteral("recordid=") + RecordIdText(storedata->LastSavedRecordId);
        const QString ftype = PictureTypeOf(dbm, table, where);
        if (ftype == QLatin1String("\x01"))
            return QString();
        CheckedPictureType(ftype);
        // The file is named after the field and type, not the record, so reading the same field
        // for the next record replaces it. The path has to be used before that happens.
        const QString file = ImageFolder() + field + u'.' + ftype;
        Trace(file);
        // A filled field wins over the stored blob: its text is taken as a path, and if that is no
        // plain file the answer is empty without falling back to the image table.
        const QString value = storedata->GetFieldValue(field, 1);
        if (!value.isEmpty())
            // The record names its picture file itself.
            return IsPlainExistingFile(value) ? value : QString();
        ReadImageInto(QStringLiteral("img"), table, where, file);
        Trace(file);
        QString result = QFileInfo::exists(file) ? file : QString();
        // A bmp is returned as read. Other types go through ConvertToBMP, which may replace the
        // path, leave it alone or clear it.
        if (ftype != QLatin1String("bmp")) {
            if (QFileInfo::exists(file))
                ConvertToBMP(result, file, ftype);
            else
                result.clear();
        }
        return result;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("GetFieldImage"), ErrorMessage(e));
    }
    return QString();
}

QString TPDFPrint::GetTransFieldImage(const QString& transtype, const QString& field, const QString& recordid)
{
    // Works like GetFieldImage for a record that is not the current one. For "inv", "photo" and
    // "12" it reads img from table invphoto where recordid=12. The three parts can come from
    // record data, so their form is checked before they are joined into SQL or a file name.
    try {
        static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]+$"));
        // Digits with an optional fraction: "12" and "12.5" pass, "-1", "1e5" and an empty id
        // raise. The id stands unquoted in the condition, so nothing but a plain number may get
        // through.
        static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
        if (!word.match(transtype).hasMatch() || !word.match(field).hasMatch())
            throw EQvError(QStringLiteral("Invalid picture field \"%1~%2\"").arg(transtype, field));
        if (!number.match(recordid.trimmed()).hasMatch())
            throw EQvError(QStringLiteral("Invalid record id \"%1\"").arg(recordid));
        const QString table = transtype + field;
        CheckSqlIdentifier(table, QStringLiteral("table"));
        const QString where = QStringLiteral("recordid=") + recordid.trimmed();
        const QString ftype = PictureTypeOf(dbm, table, where);
        if (ftype == QLatin1String("\x01"))
            return QString();
        CheckedPictureType(ftype);
        const QString file = ImageFolder() + field + u'.' + ftype;
        ReadImageInto(QStringLiteral("img"), table, where, file);
        QString result = QFileInfo::exists(file) ? file : QString();
        if (ftype != QLatin1String("bmp") && !result.isEmpty())
            ConvertToBMP(result, file, ftype);
        return result;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("GetTransFieldImage"), ErrorMessage(e));
        Trace(QStringLiteral("Error - ") + ErrorMessage(e));
    }
    return QString();
}

QString TPDFPrint::GetImage(const QString& name)
{
    try {
        CheckedBaseName(name, QStringLiteral("control"));
        const QString file = ImageFolder() + name + QStringLiteral(".bmp");
        // The form and picture names are compared in lower case on both sides: SQLLower wraps the
        // columns and toLower the bound values. A control "Logo" looks for "logo.bmp" but writes
        // to Logo.bmp in the image folder.
        const QString lower = dbm->gf->SQLLower;
        const QString form = PDFXML->DocumentElement().Attributes(QStringLiteral("name"));
        const QString where = lower + QStringLiteral("(pdfname)=:pdfname and ") + lower + QStringLiteral("(name)=:name");
        ReadImageInto(QStringLiteral("img"), QStringLiteral("pdfimage"), where, file,
                      {{QStringLiteral("pdfname"), form.toLower()},
                       {QStringLiteral("name"), (name + QStringLiteral(".bmp")).toLower()}});
        return file;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("GetImage"), ErrorMessage(e));
    }
    return QString();
}

QString TPDFPrint::GetSourceImage(const QString& source)
{
    try {
        const QString s = source.trimmed();
        QString path = s;
        // A leading colon means the source names a field holding the real source; without it the
        // text is itself the path. With no storedata the looked-up value is empty, and so is the
        // result.
        if (s.startsWith(u':')) {
            const QString field = s.mid(1).trimmed();
            const QString value = storedata ? storedata->GetFieldValue(field, 1) : QString();
            if (!value.contains(u'~')) {
                path = value;
            } else {
                // A value like "inv~photo~12" points to a picture of another record. value() gives
                // an empty string for a missing part, which GetTransFieldImage rejects, so a short
                // value ends as no picture rather than an index error.
                const QStringList parts = QString(value).replace(u'~', u',').split(u',');
                path = GetTransFieldImage(parts.value(0), parts.value(1), parts.value(2));
            }
        }
        return IsPlainExistingFile(path) ? path : QString();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("GetSourceImage"), ErrorMessage(e));
        Trace(QStringLiteral("Error- ") + ErrorMessage(e));
    }
    return QString();
}

void TPDFPrint::ConvertToBMP(QString& result, const QString& file, const QString& ext)
{
    // result is left alone for types that need no conversion here, such as png and gif, becomes
    // the new bmp path on success, and is cleared on failure. Errors are logged and do not reach
    // the caller.
    try {
        if (ext == QLatin1String("emf") || ext == QLatin1String("wmf"))
            throw EQvError(QStringLiteral("No decoder for the metafile picture ") + file);
        if (ext != QLatin1String("jpg") && ext != QLatin1String("jpeg") && ext != QLatin1String("ico"))
            return;
        QImageReader r(file, ext == QLatin1String("ico") ? QByteArray("ico") : QByteArray("jpeg"));
        const QImage img = r.read();
        if (img.isNull())
            throw EQvError(QStringLiteral("Unable to read the picture %1: %2").arg(file, r.errorString()));
        const QFileInfo fi(file);
        // completeBaseName drops just the last suffix, so "a.b.jpg" becomes "a.b.bmp" in the same
        // folder.
        const QString bmp = fi.path() + u'/' + fi.completeBaseName() + QStringLiteral(".bmp");
        // The picture is written under a temporary name first, so a failed write leaves an earlier
        // bmp as it was. The old bmp is removed just before the rename because QFile::rename does
        // not overwrite an existing file.
        const QString part = bmp + QStringLiteral(".part");
        QFile::remove(part);
        if (!img.save(part, "BMP"))
            throw EQvError(QStringLiteral("Unable to write the picture ") + bmp);
        QFile::remove(bmp);
        if (!QFile::rename(part, bmp)) {
            QFile::remove(part);
            throw EQvError(QStringLiteral("Unable to write the picture ") + bmp);
        }
        result = bmp;
    } catch (const std::exception& e) {
        result.clear();
        LogError(QStringLiteral("ConvertToBMP"), ErrorMessage(e));
    }
}
