// SQL results as XML, structure locks and the session utilities of the store.

#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "ClientDataSet.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

using namespace QvProviderInternal;

namespace {

const QString kRoot = QStringLiteral("<root></root>");

// The column type code of the schema part.
QString TypeCode(TFieldType t)
{
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
        return QStringLiteral("n");
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        return QStringLiteral("d");
    default:
        return QStringLiteral("c");
    }
}

// The query behind a dataset of a database connection.
TXQuery& Backend(TXDS& ds)
{
    if (TXQuery* b = QueryOf(ds))
        return *b;
    throw EQvError(QStringLiteral("SQL results as XML need a database connection"));
}

bool IsQuery(const QString& sql)
{
    return sql.left(7).toLower() == u"select ";
}

// The rows of the open query under parent, one "row" element each.
void AppendRows(TXDS& ds, const TXMLNode& parent)
{
    TXQuery& b = Backend(ds);
    const int n = b.FieldCount();
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << b.Column(i).Name;
    const QString row = QStringLiteral("row");
    while (!ds.eof()) {
        const TXMLNode r = parent.AddChild(row);
        for (int i = 0; i < n; ++i) {
            const QString v = ValueText(b.Value(i), b.Column(i));
            const TXMLNode c = r.AddChild(names[i]);
            if (!v.isEmpty())
                c.SetText(v);
        }
        ds.next();
    }
}

} // namespace

void TQvProvider::BindPositional(TXDS& ds, const QString& ParamValues, const QString& ParamTypes)
{
    // Value n is the n-th comma item; the first empty item ends the list. Values of the previous
    // statement on this dataset are dropped first, so an unbound parameter is null, not stale.
    if (TXQuery* b = QueryOf(ds)) {
        TParams& params = b->Params();
        for (int i = 0; i < params.Count(); ++i)
            params[i].Clear();
    }
    for (int n = 1;; ++n) {
        const QString v = G().GetNthString(ParamValues, n);
        if (v.isEmpty())
            break;
        ds.AssignParam(n - 1, v, ParamTypes.mid(n - 1, 1));
    }
}

bool TQvProvider::RanAsStatement(const QString& SQLText, const QString& ParamValues, const QString& ParamTypes,
                                 IXMLDocument& result)
{
    result = NewDocument(kRoot);
    xnode = result->DocumentElement();
    q->close();
    q->SetSqlText(SQLText);
    BindPositional(*q, ParamValues, ParamTypes);
    if (IsQuery(SQLText))
        return false;
    q->execsql();
    return true;
}

IXMLDocument TQvProvider::ExecSQL(const QString& SQLText, const QString& ParamValues, const QString& ParamTypes,
                                  bool WithData)
{
    if (G().RemoteLogin)
        return RemoteExecSQL(SQLText, ParamValues, ParamTypes, WithData);
    IXMLDocument result;
    if (RanAsStatement(SQLText, ParamValues, ParamTypes, result))
        return result;
    if (q->Connection && q->Connection->Kind() == TDbKind::MsSql && q->SqlText().toLower().contains(QStringLiteral("into"))) {
        q->execsql();
        return result;
    }
    q->open();
    TXQuery& b = Backend(*q);
    xnode = result->DocumentElement().AddChild(QStringLiteral("schema"));
    for (int i = 0; i < b.FieldCount(); ++i)
        xnode.AddChild(b.Column(i).Name).SetAttributes(QStringLiteral("type"), TypeCode(b.Column(i).DataType));
    if (WithData) {
        xnode = result->DocumentElement().AddChild(QStringLiteral("data"));
        AppendRows(*q, xnode);
    }
    return result;
}

IXMLDocument TQvProvider::GetOneRecord(const QString& SQLText, const QString& ParamValues, const QString& ParamTypes,
                                       const QString& UniqueVal)
{
    if (G().RemoteLogin)
        return RemoteGetOneRecord(SQLText, ParamValues, ParamTypes, UniqueVal);
    IXMLDocument result;
    if (RanAsStatement(SQLText, ParamValues, ParamTypes, result))
        return result;
    q->open();
    AppendRows(*q, xnode);
    return result;
}

IXMLDocument TQvProvider::GetParam(const QString& SQLText)
{
    if (G().RemoteLogin)
        return RemoteGetParam(SQLText);
    IXMLDocument result = NewDocument(kRoot);
    xnode = result->DocumentElement();
    q->close();
    q->SetSqlText(SQLText);
    const TStringList* names = q->GetParamNames();
    for (int i = 0; names && i < names->Count(); ++i)
        xnode.AddChild(names->Strings(i));
    q->close();
    return result;
}

// ---- Structure locks ------------------------------------------------------------------------------

bool TQvProvider::StructLocked(const QString& SName)
{
    TGeneralFunctions& gf = G();
    gf.DoDebug->Msg(QStringLiteral("Locking structure ") + SName.mid(1, 25));
    const QString now = ServerNow();
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->SetSqlText(QStringLiteral("insert into structlock(sname,cno,lockedon) values(:tname,:cno,:lockedon)"));
    ds->AssignParam(0, SName, QStringLiteral("c"));
    ds->AssignParam(1, QString::number(gf.SesCount), QStringLiteral("c"));
    ds->AssignParam(2, now, QStringLiteral("c"));
    bool locked = false;
    try {
        ds->execsql();
    } catch (const std::exception&) {
        // Whatever the failure, the lock was not taken; normally the key: another holder's row
        // for that name exists.
        locked = true;
    }
    ds->close();
    return locked;
}

void TQvProvider::UnLockStruct(const QString& SName)
{
    G().DoDebug->Msg(QStringLiteral("Unlocking structure ") + SName.mid(1, 25));
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->DeleteRecord(QStringLiteral("structlock"), QStringLiteral("sname = :sname"), {{QStringLiteral("sname"), SName}});
    ds->close();
}

void TQvProvider::UnLockAllStructs(const QString& cno)
{
    G().DoDebug->Msg(QStringLiteral("Unlocking all structures"));
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->DeleteRecord(QStringLiteral("structlock"), QStringLiteral("cno = :cno"), {{QStringLiteral("cno"), cno}});
    ds->close();
}

void TQvProvider::KillInactiveSession()
{
    std::unique_ptr<TXDS> ds;
    QString outcome;
    try {
        outcome = dbm->Connection ? UpperCase(dbm->Connection->ProjectName) : QString();
        ds.reset(dbm->GetXDS(nullptr));
        ds->SetSqlText(QStringLiteral("SELECT s.sid,s.serial# FROM v$session s, v$process p WHERE s.username = ")
                       + SqlQuoted(outcome) + QStringLiteral(" AND p.addr(+) = s.paddr and status = ")
                       + SqlQuoted(QStringLiteral("INACTIVE")) + QStringLiteral("ORDER BY s.last_call_et"));
        ds->open();
        TXQuery& b = Backend(*ds);
        const QString sid = b.FieldCount() > 0 ? ValueText(b.Value(0), b.Column(0)) : QString();
        const QString serial = b.FieldCount() > 1 ? ValueText(b.Value(1), b.Column(1)) : QString();
        const QString K = SqlQuoted(sid + u',' + serial);
        ds->close();
        ds->SetSqlText(QStringLiteral("ALTER SYSTEM KILL SESSION ") + K + QStringLiteral(" IMMEDIATE"));
        ds->execsql();
    } catch (const std::exception& e) {
        outcome = ErrorMessage(e);
    }
    if (ds)
        ds->close();
    G().DoDebug->Msg(QStringLiteral("KillInActiveSession - ") + outcome);
}

void TQvProvider::SetUpdateChanges(bool bVal)
{
    if (bVal)
        q->UpdateChanges = UpdateChanges;
    else
        q->UpdateChanges = nullptr;
}

// ---- Placeholders -------------------------------------------------------------------------------
// Operations of the store's interface that this system leaves without work on purpose: nothing
// keeps transaction-control rows, the user, group, folder and option documents are a remote
// service's, and this form of SaveImage answers a failed save. Callers read their fixed answers.

bool TQvProvider::CheckExistanceInTransControl(double, const QString&)
{
    return false;
}

bool TQvProvider::CheckExistanceInTransControl(const QString&, const QString&)
{
    return false;
}

// The transaction-control and transaction-check calls have no effect, as the store's interface
// has them: nothing keeps or reads those rows.
void TQvProvider::DeleteTransControl() {}

void TQvProvider::DeleteTransControl(double, const QString&) {}

void TQvProvider::DeleteTransControl(const QString&, const QString&) {}

void TQvProvider::InsertIntoTransControl(const QString&, double) {}

void TQvProvider::InsertIntoTransCheck() {}

void TQvProvider::DeleteFromTransCheck() {}

IXMLDocument TQvProvider::GetUsers()
{
    return nullptr;
}

IXMLDocument TQvProvider::GetUserGroups()
{
    return nullptr;
}

IXMLDocument TQvProvider::GetFolders(const QString&)
{
    return nullptr;
}

IXMLDocument TQvProvider::GetOptions(const QString&)
{
    return nullptr;
}

IXMLDocument TQvProvider::CheckStructureAccess(const QString&, const QString&)
{
    // Has no effect, as the store's interface has it: no access document.
    return nullptr;
}

QString TQvProvider::ViewAttachments(const QString&, const QString& sname, const QString& recordid,
                                     const QString& filename)
{
    // The attachment of the record copied into the temporary folder, from the structure's
    // attachment table.
    return ViewAttachment(sname + QStringLiteral("attach"), recordid, filename);
}

bool TQvProvider::SaveImage(const QString&, const QString&, double)
{
    return false;
}
