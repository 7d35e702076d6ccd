// Script functions on the open form: field access (the form-control reply), values handed to
// the host form, attachments of the current record, one file moved by FTP.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStoreData.h"
#include "uStructDef.h"

using namespace ActionNodes;

namespace {

// The name=action items of a field-access list with a non-empty action (trimmed, lower case).
QList<QPair<QString, QString>> Actions(const QString& list)
{
    QList<QPair<QString, QString>> out;
    if (list.isEmpty())
        return out;
    for (const QString& item : ScriptItems(list)) {
        QString n, v;
        SplitItem(item, n, v);
        v = LowerCase(Trim(v));
        if (!v.isEmpty())
            out.append({n, v});
    }
    return out;
}

} // namespace

void TDoCoreAction::DoFieldAccess(const QString& dcvalues, const QString& fieldvalues, const QString& btnvalues,
                                  const QString& readonlytrans)
{
    formControlNode += readonlytrans == QLatin1String("True") ? QStringLiteral("{\"readonlytrans\":\"yes\"},")
                                                              : QStringLiteral("{\"readonlytrans\":\"no\"},");
    for (const auto& [n, v] : Actions(dcvalues)) {
        formControlNode += QStringLiteral("{\"dc\":\"") + JsonText(n) + QStringLiteral("\",\"dcact\":\"") + JsonText(v)
                           + QStringLiteral("\"},");
        if ((v == QLatin1String("hide") || v == QLatin1String("disable")) && !VisibleDCs.isEmpty()) {
            // The DC leaves the list with the separator before it. Only a whole item matches
            // (dc1 is no part of dc10); an item at the very start has no separator and stays.
            QStringList items = VisibleDCs.split(u',');
            const qsizetype at = items.indexOf(n);
            if (at > 0) {
                items.removeAt(at);
                VisibleDCs = items.join(u',');
            }
        }
    }
    const TStructDef* sd = StoreData ? StoreData->structdef : nullptr;
    if (sd) {
        const QString fldHead = QStringLiteral("{\"fldname\":\"");
        const QString actHead = QStringLiteral("\",\"fldact\":\"");
        const QString tail = QStringLiteral("\"},");
        for (const auto& [n, v] : Actions(fieldvalues)) {
            const pFld fd = StoreData->structdef->GetField(n);
            if (!fd)
                continue;
            const QString name = JsonText(n);
            const QString action = actHead + JsonText(v) + tail;
            if (!fd->AsGrid) {
                formControlNode += fldHead + name + QStringLiteral("000F0") + action;
                continue;
            }
            const int rows = std::max(1, StoreData->GetRowCount(fd->FrameNo));
            const QString frame = QLatin1Char('F') + QString::number(fd->FrameNo);
            formControlNode.reserve(formControlNode.size()
                                    + rows * (fldHead.size() + name.size() + 3 + frame.size() + action.size()));
            for (int r = 1; r <= rows; ++r) {
                formControlNode += fldHead;
                formControlNode += name;
                formControlNode += QString::number(r).rightJustified(3, u'0');
                formControlNode += frame;
                formControlNode += action;
            }
        }
    }
    for (const auto& [n, v] : Actions(btnvalues))
        formControlNode += QStringLiteral("{\"btnname\":\"") + JsonText(n) + QStringLiteral("\",\"btnact\":\"")
                           + JsonText(v) + QStringLiteral("\"},");
}

QString TDoCoreAction::DoSetValueInScript(const QString& FieldValues)
{
    if (!StoreData)
        return QString();
    NeedScriptHook(bool(SetValueForScript), "setvalueinscript");
    SetValueForScript(FieldValues);
    return QString();
}

QString TDoCoreAction::DoViewAttachment(const QString& AttachmentFormName)
{
    if (transid.isEmpty())
        throw EQvError(QStringLiteral("Structure Name not found for view attachment task"));
    if (RecId.isEmpty())
        throw EQvError(QStringLiteral("Record Id not found for view attachment task"));
    const QString file = GetParamValue(AttachmentFormName.startsWith(u':') ? AttachmentFormName.mid(1)
                                                                           : AttachmentFormName);
    if (file.isEmpty())
        throw EQvError(QStringLiteral("File Name not found for view attachment task"));
    const QString result = qvp->ViewAttachments(gf().SessionId, transid, RecId, file);
    createcmdnode(QStringLiteral("openfile"), result);
    cmdnode += QStringLiteral("},");
    return result;
}

QString TDoCoreAction::AttachTableColumns(const QString& dbType)
{
    switch (DbKindOf(dbType)) {
    case TDbKind::MsSql:
        return QStringLiteral("recordid numeric(16,0), filename varchar(200), template varbinary(max), blobno numeric(3), "
                              "recid varchar(217)");
    // A MariaDB session reads "mysql" once connected; a described "mariadb" takes the same list.
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral(
            "recordid numeric(16,0), filename varchar(200), template blob, blobno numeric(3), recid varchar(217)");
    case TDbKind::Postgre:
        return QStringLiteral(
            "recordid numeric(16,0), filename varchar(200), template bytea, blobno numeric(3), recid varchar(217)");
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QStringLiteral(
        "recordid numeric(16), filename varchar2(200), template blob, blobno numeric(3), recid varchar2(217)");
}

void TDoCoreAction::CreateAttachTable(const QString& table)
{
    QvProviderInternal::CheckSqlIdentifier(table, QStringLiteral("table"));
    if (qvp->TableFound(table))
        return;
    const QString type = qvp->dbm->Connection ? qvp->dbm->Connection->DbType : QString();
    qvp->CreateTable(table, AttachTableColumns(type));
}

QString TDoCoreAction::DoAttach(const QString& AttachmentNameWithPath)
{
    if (RecId == QLatin1String("0"))
        throw EQvError(QStringLiteral("Recordid not found for attach"));
    if (sName.isEmpty())
        throw EQvError(QStringLiteral("Structure Name not found for attach"));
    // The file goes into the table made here, the structure's companion table.
    const QString table = sName + QStringLiteral("attach");
    CreateAttachTable(table);
    qvp->SetAttachments(table, RecId, AttachmentNameWithPath);
    const QString result = QStringLiteral("File attached successfully");
    createmsgnode(result);
    return result;
}

QString TDoCoreAction::DoFTPUploadDownload(const QString& ftpaddress, const QString& pusername,
                                           const QString& ppassword, const QString& sfilepath,
                                           const QString& tfilepath, const QString& pdojob, const QString& pdel)
{
    QString source = sfilepath, target = tfilepath;
    if (source.contains(u':'))
        source = GetParamValue(source);
    if (target.contains(u':'))
        target = GetParamValue(target);
    if (ftpaddress.isEmpty() || pusername.isEmpty() || ppassword.isEmpty() || source.isEmpty() || target.isEmpty()
        || pdojob.isEmpty())
        return QStringLiteral("Provided FTP Details not correct... Please check and try again...");
    QString result;
    const QString job = LowerCase(pdojob);
    if (job == QLatin1String("upload")) {
        result = FileOut(ftpaddress, pusername, ppassword, source, target, pdel);
        if (result.isEmpty())
            result = QStringLiteral("File uploaded successfully");
    } else if (job == QLatin1String("download")) {
        result = FileIn(ftpaddress, pusername, ppassword, source, target, pdel);
        if (result.isEmpty())
            result = QStringLiteral("File downloaded successfully");
    }
    createmsgnode(result);
    return result;
}
