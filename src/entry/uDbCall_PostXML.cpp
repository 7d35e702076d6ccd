// Posting a batch of transactions from an XML data document, each record in a database
// transaction of its own.
#include "uDbCall.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uStructDef.h"

#include <QFile>

QString TDbCall::PostXML(const QString& filename, const QString& wtransid)
{
    const QString source = Trim(filename);
    IXMLDocument doc;
    if (source.startsWith(QLatin1Char('<'))) {
        doc = LoadXMLData(source);
    } else {
        QFile file(source);
        if (!file.exists()) {
            ShowMessage(QStringLiteral("XML Source file not found....."));
            return QString();
        }
        if (!file.open(QIODevice::ReadOnly))
            throw EQvError(QStringLiteral("Cannot read ") + source);
        doc = LoadXMLData(file.readAll());
    }
    Trace(QStringLiteral("Submitting data to dbcall"));
    int failed = 0;
    QString lastError;
    const TXMLNode root = doc->DocumentElement();
    for (const TXMLNode& record : root.ChildNodes()) {
        if (record.NodeType() != ntElement)
            continue;
        fnames->Clear();
        Settransid(wtransid);
        bool any = false;
        // Key fields are whole items of PrimaryFields that are fields of the structure stored in
        // the primary table, so an element name never reaches the lookup's statement unless it
        // names a key column there.
        const QStringList keys = LowerCase(structdef->PrimaryFields).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const TXMLNode& e : record.ChildNodes()) {
            if (e.NodeType() != ntElement)
                continue;
            any = true;
            const QString name = LowerCase(e.NodeName());
            const QString value = e.Text();
            const pFld key = keys.contains(name) ? structdef->GetField(name) : nullptr;
            if (key && SameText(key->Tablename, structdef->PrimaryTable)) {
                const double id = GetRecordId(name, value);
                if (id > 0)
                    LoadData(id);
            }
            SubmitValue(name, value, QString(), 0, 0, 0);
        }
        if (!any)
            continue;
        const QString conn = Dbm->Connection->ConnectionName;
        try {
            Trace(QStringLiteral("Starting database transaction for validating & saving"));
            Dbm->StartTransaction(conn);
            ValidateAndSave();
            if (!ErrorStr.isEmpty()) {
                Dbm->RollBack(conn);
                Trace(QStringLiteral("Error ") + ErrorStr);
                ++failed;
                lastError = ErrorStr;
            } else {
                Dbm->Commit(conn);
                Trace(QStringLiteral("Transaction commited"));
            }
        } catch (const std::exception& ex) {
            const QString message = QString::fromUtf8(ex.what());
            if (qvprovider)
                LogLine(QStringLiteral("PostXML"), message);
            try {
                Dbm->RollBack(conn);
            } catch (const std::exception&) {
                // The transaction may already be gone with the failure.
            }
            ++failed;
            lastError = message;
        }
    }
    if (failed == 0)
        return QStringLiteral("Transactions commited");
    return IntToStr(failed) + QStringLiteral(" record(s) not committed. Last error: ") + lastError;
}
