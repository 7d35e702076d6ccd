#include "uXDS.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTime>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const kLostConnectionWords[] = {"shared", "memory", "pipe", "catastrophic", "oracle",
                                            "connect", "communication", "link",
                                            // MariaDB's texts for a dropped connection (2006, 2013)
                                            "server has gone away", "lost connection"};

int ElapsedMs(const QElapsedTimer& t)
{
    return int(t.elapsed());
}

// Whether a statement writes rows (an insert, update or delete), by its first word.
bool IsRowWrite(const QString& statement)
{
    const QStringView s = QStringView(statement).trimmed();
    for (const char* word : {"insert", "update", "delete"}) {
        const qsizetype n = qsizetype(std::strlen(word));
        if (s.size() > n && s.left(n).compare(QLatin1String(word), Qt::CaseInsensitive) == 0 && s.at(n).isSpace())
            return true;
    }
    return false;
}

} // namespace

bool HasLostConnectionWords(const QString& message)
{
    const QString l = LowerCase(message);
    for (const char* w : kLostConnectionWords)
        if (l.contains(QLatin1String(w)))
            return true;
    return false;
}

QString WithoutStatementEcho(const QString& message)
{
    // libpq writes "<word> <n>: " before the echoed line, in the client's language ("LINE 1: ",
    // "ZEILE 1: "), French typography with a blank before the colon ("LIGNE 1 : ").
    static const QRegularExpression shown(QStringLiteral("^\\S+ \\d+ ?: "));
    static const QRegularExpression marker(QStringLiteral("^\\s*\\^\\s*$"));
    QStringList lines = message.split(u'\n');
    if (lines.size() < 3 || !shown.match(lines.at(1)).hasMatch() || !marker.match(lines.at(2)).hasMatch())
        return message;
    lines.remove(1, 2);
    return lines.join(u'\n');
}

// ---------------------------------------------------------------------------------------------
// TXValue, TXField, TXParam

TDateTime TXValue::DummyDate() const
{
    return gf ? StrToDate(gf->DummyDate) : EncodeDate(1900, 1, 1);
}

void TXValue::Pass()
{
    if (XSetValue)
        XSetValue(name, value);
}

int TXValue::AsInteger() const
{
    return value.isEmpty() ? 0 : StrToInt(value);
}

void TXValue::SetAsInteger(int v)
{
    value = IntToStr(v);
    Pass();
}

double TXValue::AsFloat() const
{
    return value.isEmpty() ? 0.0 : StrToFloat(value);
}

void TXValue::SetAsFloat(double v)
{
    value = FloatToStr(v);
    Pass();
}

void TXValue::SetAsString(const QString& v)
{
    value = v;
    Pass();
}

TDateTime TXValue::AsDateTime() const
{
    return value.isEmpty() ? DummyDate() : StrToDateTime(value);
}

TDateTime TXValue::AsDate() const
{
    return value.isEmpty() ? DummyDate() : StrToDate(value);
}

void TXValue::SetAsDate(TDateTime v)
{
    value = DateToStr(v);
    Pass();
}

void TXField::SetAsDateTime(TDateTime v)
{
    value = gf->ConvertToDBDateTime(Connection ? Connection->DbType : QString(), v);
    Pass();
}

bool TXField::AsBoolean() const
{
    return LowerCase(value) == QLatin1String("t");
}

void TXField::SetAsBoolean(bool v)
{
    value = v ? QStringLiteral("t") : QStringLiteral("f");
}

double TXParam::AsFloat() const
{
    return value.isEmpty() ? 0.0 : StrToFloat(value, TFormatSettings::Invariant());
}

void TXParam::SetAsFloat(double v)
{
    value = FloatToStr(v, TFormatSettings::Invariant());
    Pass();
}

TDateTime TXParam::AsDate() const
{
    return value.isEmpty() ? DummyDate() : StrToDate(value, TFormatSettings::Invariant());
}

void TXParam::SetAsDate(TDateTime v)
{
    value = FormatDateTime(QStringLiteral("dd/mm/yyyy"), v, TFormatSettings::Invariant());
    Pass();
}

void TXParam::SetAsDateTime(TDateTime v)
{
    const QString text = gf->ConvertToDBDateTime(Connection ? Connection->DbType : QString(), v);
    value = gf->FindAndReplace(gf->DbDateString, QStringLiteral(":value"), text);
    Pass();
}

// ---------------------------------------------------------------------------------------------
// Creation and binding

TXDS::TXDS(const QString& SName, pConnection c, TGeneralFunctions* gfun) : FName(SName)
{
    if (!c)
        throw EDatabaseError(QStringLiteral(
            "Database connection not established. Please varify connection parameters and DB connectivity"));
    Connection = c;
    gf = gfun;
    xfield = std::make_unique<TXField>();
    XParam = std::make_unique<TXParam>();
    xfield->gf = XParam->gf = gf;
    xfield->Connection = XParam->Connection = Connection;
    Flds = std::make_unique<TStringList>();
    Vals = std::make_unique<TStringList>();
    ParamNames = std::make_unique<TStringList>();
    qvp_dateparams = QStringLiteral(",");

    const QString& driver = Connection->Driver;
    if (driver == QLatin1String("dbx")) {
        Dbx = std::make_unique<TXQuery>();
        Dbx->Kind = Connection->Kind();
        XFieldByName = &TXDS::dFieldByName;
        XFindField = &TXDS::dFindField;
        XParamByName = &TXDS::dParamByName;
        xsetsql = &TXDS::dSetSql;
        xgetsql = &TXDS::dGetSql;
        xsetsqltext = &TXDS::dSetSqlText;
        xgetsqltext = &TXDS::dGetSqlText;
        XOpen = &TXDS::dOpen;
        XClose = &TXDS::dClose;
        xexecsql = &TXDS::dExecSQL;
        xeof = &TXDS::dEof;
        xisempty = &TXDS::dIsEmpty;
        xfirst = &TXDS::dFirst;
        xnext = &TXDS::dNext;
        XInsert = &TXDS::dinsert;
        XUpdate = &TXDS::dupdate;
        XFindRecord = &TXDS::dfind;
        XDelete = &TXDS::ddelete;
        XGetActive = &TXDS::dGetActive;
        XSetActive = &TXDS::dSetActive;
        XAssignParam = &TXDS::DAssignParam;
        XStoredProcExec = &TXDS::DStoredProcExec;
        XQuote = &TXDS::DQuote;
        XReadMemo = &TXDS::dReadMemo;
        XWriteMemo = &TXDS::dWriteMemo;
        XReadBlob = &TXDS::dReadBlob;
        XWriteBlob = &TXDS::dWriteBlob;
        XReadStream = &TXDS::dReadStream;
        XWriteStream = &TXDS::dWriteStream;
        xfield->XSetValue = [](const QString&, const QString&) {
            throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
        };
        XParam->XSetValue = [this](const QString& Name, const QString& Value) {
            Dbx->Params().ParamByName(Name)->SetAsString(Value);
        };
    } else if (driver == QLatin1String("ado")) {
        Trace(QStringLiteral("creating adoquery..."));
        Ado = std::make_unique<TXQuery>();
        Ado->Kind = Connection->Kind();
        Trace(QStringLiteral("creating adoquery created..."));
        if (Connection->dbtimeout != 0) {
            Trace(QStringLiteral("connection time out : ") + QString::number(Connection->dbtimeout));
            Ado->CommandTimeout = Connection->dbtimeout;
            Trace(QStringLiteral("creating adoquery time set..."));
        }
        XFieldByName = &TXDS::aFieldByName;
        XFindField = &TXDS::aFindField;
        XParamByName = &TXDS::aParamByName;
        xsetsql = &TXDS::aSetSql;
        xgetsql = &TXDS::aGetSql;
        xsetsqltext = &TXDS::aSetSqlText;
        xgetsqltext = &TXDS::aGetSqlText;
        XOpen = &TXDS::aOpen;
        XClose = &TXDS::aClose;
        xexecsql = &TXDS::aExecSQL;
        xeof = &TXDS::aEof;
        xisempty = &TXDS::aIsEmpty;
        xfirst = &TXDS::aFirst;
        xnext = &TXDS::aNext;
        XInsert = &TXDS::ainsert;
        XUpdate = &TXDS::aupdate;
        XFindRecord = &TXDS::afind;
        XDelete = &TXDS::adelete;
        XGetActive = &TXDS::aGetActive;
        XSetActive = &TXDS::aSetActive;
        XAssignParam = &TXDS::AAssignParam;
        XStoredProcExec = &TXDS::AStoredProcExec;
        XQuote = &TXDS::AQuote;
        XReadMemo = &TXDS::aReadMemo;
        XWriteMemo = &TXDS::aWriteMemo;
        XReadBlob = &TXDS::aReadBlob;
        XWriteBlob = &TXDS::aWriteBlob;
        XReadStream = &TXDS::aReadStream;
        XWriteStream = &TXDS::aWriteStream;
        xfield->XSetValue = [](const QString&, const QString&) {
            throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
        };
        XParam->XSetValue = [this](const QString& Name, const QString& Value) {
            Ado->Params().ParamByName(Name)->SetAsString(Value);
        };
    } else {
        if (gf && (gf->RemoteLogin || gf->QvpLocalDB)) {
            BindLocal();
            pdoc = LoadXMLData(QStringLiteral("<params/>"));
            pnode = pdoc->DocumentElement();
            pnodeDoc = pdoc;
        }
        SetBuffered(true);
    }
}

void TXDS::BindLocal()
{
    XFieldByName = &TXDS::rFieldByName;
    XFindField = &TXDS::rFindField;
    XParamByName = &TXDS::rParamByName;
    xsetsql = &TXDS::rSetSql;
    xgetsql = &TXDS::rGetSql;
    xsetsqltext = &TXDS::rSetSqlText;
    xgetsqltext = &TXDS::rGetSqlText;
    XOpen = &TXDS::ropen;
    XClose = &TXDS::rclose;
    xexecsql = &TXDS::rexec;
    xeof = &TXDS::rEof;
    xisempty = &TXDS::rIsEmpty;
    xfirst = &TXDS::rFirst;
    xnext = &TXDS::rNext;
    XInsert = &TXDS::rinsert;
    XUpdate = &TXDS::rupdate;
    XFindRecord = &TXDS::rfind;
    XDelete = &TXDS::rdelete;
    XGetActive = &TXDS::rGetActive;
    XSetActive = &TXDS::rSetActive;
    XAssignParam = &TXDS::RAssignParam;
    XReadMemo = &TXDS::rReadMemo;
    XWriteMemo = &TXDS::rWriteMemo;
    XReadBlob = &TXDS::rReadBlob;
    XWriteBlob = &TXDS::rWriteBlob;
    XReadStream = &TXDS::rReadStream;
    XWriteStream = &TXDS::rWriteStream;
    // The field object's value is not written back on this backend.
    xfield->XSetValue = nullptr;
    XParam->XSetValue = [this](const QString& Name, const QString& Value) { rSetParam(Name, Value); };
}

void TXDS::SetBuffered(bool Value)
{
    fcds = Value;
    if (!Value)
        return;
    if (!CDS) {
        CDS = std::make_unique<TClientDataSet>(QStringLiteral("CDS__") + FName);
        CDSName = CDS->Name();
    }
    // The parameters go by position to the query that runs the text on this connection, so both
    // read its markers alike; a remote or local session's server reads the text itself.
    const bool elsewhere = gf && (gf->RemoteLogin || gf->QvpLocalDB);
    CDS->SetSqlKind(!elsewhere && (Dbx || Ado) ? std::optional<TDbKind>(Connection->Kind()) : std::nullopt);
    if (gf && (gf->RemoteLogin || gf->QvpLocalDB)) {
        XOpen = &TXDS::ropen;
        XClose = &TXDS::rclose;
        XAssignParam = &TXDS::RAssignParam;
        xexecsql = &TXDS::rexec;
        pdoc = LoadXMLData(QStringLiteral("<params/>"));
        pnode = pdoc->DocumentElement();
        pnodeDoc = pdoc;
    } else {
        BindBuffered();
    }
}

void TXDS::BindBuffered()
{
    XOpen = &TXDS::cOpen;
    XClose = &TXDS::cClose;
    XInsert = &TXDS::cinsert;
    XUpdate = &TXDS::cupdate;
    XAssignParam = &TXDS::CAssignParam;
    xexecsql = &TXDS::cexecsql;
}

TXDS::~TXDS()
{
    // The components are closed directly: a dataset may outlive the session that handed it out,
    // so neither the settings object nor the connection record is touched here.
    if (CDS)
        CDS->Close();
    if (Dbx)
        Dbx->Close();
    if (Ado)
        Ado->Close();
}

// ---------------------------------------------------------------------------------------------
// Helpers

void TXDS::NotBound(const char* operation) const
{
    throw EDatabaseError(QStringLiteral("%1: the operation %2 is not available on this connection")
                             .arg(FName, QLatin1String(operation)));
}

void TXDS::Fail(const QString& message) const
{
    throw EDatabaseError(message);
}

namespace {

// A statement's failure raised on: a server failure with its code, so that callers tell "already
// there" by the code rather than by the words; any other as the database layer's failure.
[[noreturn]] void FailWithCode(const EQvError& e)
{
    if (const auto* server = dynamic_cast<const ESqlError*>(&e))
        throw ESqlError(server->Message(), server->NativeCode());
    throw EDatabaseError(e.Message());
}

} // namespace

void TXDS::Trace(const QString& s) const
{
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

void TXDS::LogError(const QString& marker, const QString& message) const
{
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + marker + message);
}

bool TXDS::IsPostgre() const
{
    return Connection->Kind() == TDbKind::Postgre;
}

TSqlConnection* TXDS::ConnObject() const
{
    if (Connection->dbx)
        return Connection->dbx.get();
    if (Connection->ado)
        return Connection->ado.get();
    return nullptr;
}

QSqlDatabase TXDS::Db() const
{
    if (TSqlConnection* c = ConnObject())
        return c->Database();
    return QSqlDatabase();
}

void TXDS::ExecWrite(TXQuery& q) const
{
    if (TSqlConnection* c = ConnObject())
        q.ExecSQL(*c);
    else
        q.ExecSQL(Db());
}

bool TXDS::PgInTransaction() const
{
    return DbFacts(Connection->Kind()).StatementSavepoints && Connection->dbx && Connection->dbx->InTransaction();
}

bool TXDS::ConnInTransaction() const
{
    TSqlConnection* c = ConnObject();
    return c && c->InTransaction();
}

QString TXDS::ProbeSql() const
{
    return Connection->Kind() == TDbKind::Oracle ? QStringLiteral("select 1 from dual") : QStringLiteral("select 1");
}

bool TXDS::IsLostConnection(const QString& message) const
{
    if (gf && gf->Db_Conn_Lost)
        return false;
    const QString l = LowerCase(message);
    if (!HasLostConnectionWords(l))
        return false;
    return !(IsPostgre() && l.contains(QLatin1String("relation")) && l.contains(QLatin1String("does not exist")));
}

bool TXDS::IsLostConnection(const ESqlError& e) const
{
    if (gf && gf->Db_Conn_Lost)
        return false;
    TSqlConnection* c = ConnObject();
    if (!c)
        return false;
    // The state and the code tell it whatever the client library's language; the words only
    // send a failure without such a code to the probe.
    if (c->ClosedOrLostCode(e.NativeCode()))
        return true;
    return IsLostConnection(e.Message()) && c->ConnectionBroken(e.NativeCode(), ProbeSql());
}

bool TXDS::Reconnect(const QString& message, bool wasInTransaction)
{
    if (!Connection->ReConnectToDatabase)
        Fail(message);
    const bool again = Connection->ReConnectToDatabase();
    if (again && wasInTransaction)
        Fail(QStringLiteral("The connection to the database was lost during a transaction, which the "
                            "server has rolled back: ")
             + message);
    return again;
}

void TXDS::UnderSavepoint(const std::function<void()>& work)
{
    if (!PgInTransaction() || Connection->StatementSavepointsHeld > 0) {
        work();
        return;
    }
    Connection->dbx->TakeSavepoint();
    try {
        work();
    } catch (const ESqlError&) {
        if (PgInTransaction()) {
            try {
                Connection->dbx->RollbackToSavepoint();
            } catch (const EQvError&) {
                // The connection is gone; the failure of the statement is what the caller sees.
            }
        }
        throw;
    }
}

QString TXDS::LowerTablesForExec(const QString& statement) const
{
    const QString l = LowerCase(TrimLeft(statement));
    if (l.startsWith(QLatin1String("delete ")) || l.startsWith(QLatin1String("select ")))
        return gf->CallChangeTableNametoLowercase(statement, QStringLiteral(" from "));
    if (l.startsWith(QLatin1String("update ")))
        return gf->CallChangeTableNametoLowercase(QStringLiteral(" ") + statement, QStringLiteral(" update "));
    if (l.startsWith(QLatin1String("insert ")))
        return gf->CallChangeTableNametoLowercase(statement, QStringLiteral(" into "));
    if (l.startsWith(QLatin1String("alter ")) || l.startsWith(QLatin1String("create "))
        || l.startsWith(QLatin1String("drop ")))
        return gf->CallChangeTableNametoLowercase(statement, QStringLiteral(" table "));
    return statement;
}

// ---------------------------------------------------------------------------------------------
// The public core

void TXDS::open()
{
    if (gf && gf->SysCrossDate)
        DateChangeTest();
    int repeats = 0;
    bool retry = true;
    while (retry) {
        QElapsedTimer t;
        t.start();
        try {
            (this->*Need(XOpen, "open"))();
            if (gf) {
                gf->sqltimetaken = ElapsedMs(t);
                gf->dbtimetaken += gf->sqltimetaken;
            }
            Trace(QStringLiteral("Time elapsed = ") + QString::number(ElapsedMs(t)));
            retry = false;
        } catch (const EQvError& e) {
            if (gf)
                gf->dbtimetaken += ElapsedMs(t);
            const QString M = e.Message();
            const QString L = LowerCase(M);
            if (gf)
                gf->sql_query += QStringLiteral(" $ Open Error msg : ") + M;
            if (!FailureIsAnswer)
                LogError(QStringLiteral("\\uXDS\\open - "), M);
            // The server's code goes with its failure, as execsql's does: a caller tells a
            // missing table from an unreadable one by it.
            if (gf && ((gf->IsService && !gf->IsUtil) || gf->QvpLocalDB))
                FailWithCode(e);
            Trace(QStringLiteral("XDS Open Error Msg : ") + L);
            if (gf && !gf->ReConnectDB)
                FailWithCode(e);
            // Only the driver's own failures are classified here; the buffered routines have
            // classified theirs already.
            const auto* sqlError = dynamic_cast<const ESqlError*>(&e);
            if (!sqlError || repeats >= kMaxStatementRetries || !IsLostConnection(*sqlError))
                FailWithCode(e);
            ++repeats;
            retry = Reconnect(M, ConnInTransaction());
        }
    }
}

TXQuery* TXDS::openforward()
{
    // The wish holds for this open only, whether it succeeds or raises.
    struct TRestore {
        bool& flag;
        bool was;
        ~TRestore() { flag = was; }
    } restore{FWantForward, FWantForward};
    FWantForward = true;
    open();
    return FForward ? Dbx.get() : nullptr;
}

void TXDS::execsql()
{
    int repeats = 0;
    bool retry = true;
    while (retry) {
        QElapsedTimer t;
        t.start();
        try {
            (this->*Need(xexecsql, "execsql"))();
            if (gf)
                gf->dbtimetaken += ElapsedMs(t);
            Trace(QStringLiteral("Time elapsed = ") + QString::number(ElapsedMs(t)));
            retry = false;
        } catch (const EQvError& e) {
            if (gf)
                gf->dbtimetaken += ElapsedMs(t);
            const QString M = e.Message();
            if (!FailureExpected || !FailureExpected(e))
                LogError(QStringLiteral("\\uXDS\\execsql - "), M);
            if (gf && gf->IsService && !gf->IsUtil)
                FailWithCode(e);
            if (gf && !gf->ReConnectDB)
                FailWithCode(e);
            const auto* sqlError = dynamic_cast<const ESqlError*>(&e);
            if (!sqlError || repeats >= kMaxStatementRetries || !IsLostConnection(*sqlError))
                FailWithCode(e);
            ++repeats;
            retry = Reconnect(M, ConnInTransaction());
            if (retry && gf && gf->RaiseErrOnDBReconnect) {
                gf->RaiseErrOnDBReconnect = false;
                Fail(QStringLiteral("Network issue. Please try again."));
            }
        }
    }
}

void TXDS::close()
{
    (this->*Need(XClose, "close"))();
    qvp_dateparams = QStringLiteral(",");
}

TXField* TXDS::fieldbyname(const QString& s)
{
    xfield->name = s;
    return (this->*Need(XFieldByName, "fieldbyname"))(s);
}

TXParam* TXDS::parambyname(const QString& s)
{
    XParam->name = s;
    return (this->*Need(XParamByName, "parambyname"))(s);
}

void TXDS::DateChangeTest()
{
    if (!gf || gf->IsService || !Connection->ServerDateTime)
        return;
    const QString fmt = gf->ShortDateFormat.ShortDateFormat;
    gf->SysCrossDate = false;
    TDateTime server;
    try {
        server = Connection->ServerDateTime();
    } catch (...) {
        gf->SysCrossDate = true;
        throw;
    }
    const TDateTime D1 = StrToDate(FormatDateTime(fmt, server, gf->ShortDateFormat), FormatSettings());
    gf->SysCrossDate = true;
    const TDateTime D2 = StrToDate(FormatDateTime(fmt, gf->AppVarsLoadDateTime, gf->ShortDateFormat),
                                   FormatSettings());
    if (D1 > D2) {
        ShowMessage(QStringLiteral("Logged in Quvera on ") + FormatDateTime(fmt, D2, gf->ShortDateFormat)
                    + QStringLiteral(". Needs to login again..."));
        gf->AppTerminate = true;
        AskApplicationToEnd();
    }
}

// ---------------------------------------------------------------------------------------------
// Field and parameter lookups

void TXDS::FillField(const TXQuery& q, int index)
{
    const TXColumn& c = q.Column(index);
    xfield->value = ValueText(q.Value(index), c);
    xfield->DataType = c.DataType;
    xfield->DataSize = c.Size;
}

TXField* TXDS::dFieldByName(const QString& s)
{
    const int i = Dbx->IndexOf(s);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(s));
    FillField(*Dbx, i);
    return xfield.get();
}

TXField* TXDS::aFieldByName(const QString& s)
{
    const int i = Ado->IndexOf(s);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(s));
    // Date-time columns read as DateTimeToStr gives them: a value at midnight shows the date alone.
    FillField(*Ado, i);
    return xfield.get();
}

TXField* TXDS::rFieldByName(const QString& s)
{
    TField* f = CDS->FieldByName(s);
    xfield->value = f->IsNull() ? QString() : f->AsString();
    xfield->DataType = f->DataType();
    xfield->DataSize = f->Size();
    return xfield.get();
}

TXField* TXDS::dFindField(const QString& s)
{
    return Dbx->IndexOf(s) < 0 ? nullptr : fieldbyname(s);
}

TXField* TXDS::aFindField(const QString& s)
{
    return Ado->IndexOf(s) < 0 ? nullptr : fieldbyname(s);
}

TXField* TXDS::rFindField(const QString& s)
{
    return CDS->FindField(s) ? fieldbyname(s) : nullptr;
}

namespace {

void FillParam(TXParam& target, const TParam& p)
{
    target.value = p.IsNull() ? QString() : p.AsString();
    target.DataType = p.DataType();
}

} // namespace

TXParam* TXDS::dParamByName(const QString& s)
{
    FillParam(*XParam, *Dbx->Params().ParamByName(s));
    return XParam.get();
}

TXParam* TXDS::aParamByName(const QString& s)
{
    FillParam(*XParam, *Ado->Params().ParamByName(s));
    return XParam.get();
}

TXParam* TXDS::rParamByName(const QString& s)
{
    FillParam(*XParam, *CDS->Params().ParamByName(s));
    return XParam.get();
}

// ---------------------------------------------------------------------------------------------
// Statement text

void TXDS::dSetSql(const TStringList& s)
{
    Dbx->SetText(s.Text());
}

TStringList* TXDS::dGetSql()
{
    return Dbx->Lines();
}

void TXDS::dSetSqlText(const QString& s)
{
    Dbx->SetText(s);
}

QString TXDS::dGetSqlText()
{
    return Dbx->Text();
}

void TXDS::aSetSql(const TStringList& s)
{
    Ado->SetText(s.Text());
}

TStringList* TXDS::aGetSql()
{
    return Ado->Lines();
}

void TXDS::aSetSqlText(const QString& s)
{
    Ado->SetText(s);
}

QString TXDS::aGetSqlText()
{
    return Ado->Text();
}

// On the local-dataset and remote road the statement lives in CDS's command text alone: setting
// the statement lines intentionally does nothing and reading them gives no list (the SqlText
// forms below carry the statement there).
void TXDS::rSetSql(const TStringList&) {}

TStringList* TXDS::rGetSql()
{
    return nullptr;
}

void TXDS::rSetSqlText(const QString& s)
{
    CDS->SetCommandText(s);
}

QString TXDS::rGetSqlText()
{
    return CDS->CommandText();
}

// ---------------------------------------------------------------------------------------------
// ADO query

void TXDS::ApplySqlTimeout()
{
    Ado->CommandTimeout = Connection->dbtimeout;
    Trace(QStringLiteral("SqlTimeout for Sqlserver : ") + QString::number(Ado->CommandTimeout)
          + QStringLiteral("\r\n"));
}

void TXDS::aOpen()
{
    const QString text = Ado->Text();
    Trace(text);
    if (gf)
        gf->sql_query = QStringLiteral("ado query : ") + text;
    ApplySqlTimeout();
    Ado->Open(Db());
}

void TXDS::aExecSQL()
{
    const QString text = Ado->Text();
    Trace(text);
    ApplySqlTimeout();
    Ado->ExecSQL(Db());
    if (UpdateChanges)
        UpdateChanges(text);
}

void TXDS::aClose()
{
    Ado->Close();
}

bool TXDS::aEof()
{
    return Ado->Eof();
}

bool TXDS::aIsEmpty()
{
    return Ado->IsEmpty();
}

void TXDS::aFirst()
{
    Ado->First(Db());
}

void TXDS::aNext()
{
    Ado->Next();
}

bool TXDS::aGetActive()
{
    return Ado->Active();
}

void TXDS::aSetActive(bool f)
{
    if (f)
        Ado->Open(Db());
    else
        Ado->Close();
}

QString TXDS::AQuote(const QString& tablename)
{
    return QuotedStr(tablename);
}

// ---------------------------------------------------------------------------------------------
// dbExpress query

void TXDS::dOpen()
{
    QString text = Dbx->Text();
    Trace(text);
    if (gf && gf->lowercase_tablenames) {
        const QString lowered = gf->CallChangeTableNametoLowercase(text, QStringLiteral(" from "));
        if (lowered != text) {
            text = lowered;
            Dbx->SetText(text);
        }
    }
    if (gf)
        gf->sql_query = QStringLiteral("dbx query : ") + text;
    const QSqlDatabase db = Db();
    if (!IsPostgre())
        Dbx->Open(db);
    else
        UnderSavepoint([&] { Dbx->Open(db); });
}

void TXDS::dExecSQL()
{
    QString text = Dbx->Text();
    Trace(text);
    if (gf && gf->lowercase_tablenames) {
        const QString lowered = LowerTablesForExec(text);
        if (lowered != text) {
            text = lowered;
            Dbx->SetText(text);
        }
    }
    const QSqlDatabase db = Db();
    // A write with parameters is run again with other values (a counter's update once a save):
    // on MariaDB and MySQL it runs on the connection's kept prepared statement, as the dataset
    // writes do.
    if (TSqlConnection* c = !IsPostgre() && IsRowWrite(text) ? ConnObject() : nullptr)
        Dbx->ExecSQL(*c);
    else if (!IsPostgre())
        Dbx->ExecSQL(db);
    else
        UnderSavepoint([&] { Dbx->ExecSQL(db); });
    if (UpdateChanges)
        UpdateChanges(text);
}

void TXDS::dClose()
{
    Dbx->Close();
}

bool TXDS::dEof()
{
    return Dbx->Eof();
}

bool TXDS::dIsEmpty()
{
    return Dbx->IsEmpty();
}

void TXDS::dFirst()
{
    const QSqlDatabase db = Db();
    UnderSavepoint([&] { Dbx->First(db); });
}

void TXDS::dNext()
{
    Dbx->Next();
}

bool TXDS::dGetActive()
{
    return Dbx->Active();
}

void TXDS::dSetActive(bool f)
{
    if (!f) {
        Dbx->Close();
        return;
    }
    const QSqlDatabase db = Db();
    UnderSavepoint([&] { Dbx->Open(db); });
}

QString TXDS::DQuote(const QString& tablename)
{
    return tablename;
}

// ---------------------------------------------------------------------------------------------
// Buffered mode

TXQuery& TXDS::BackendQuery() const
{
    return Dbx ? *Dbx : *Ado;
}

namespace {

TFieldType CdsTypeOf(const TXColumn& c)
{
    switch (c.DataType) {
    case ftUnknown:
        return ftString;
    default:
        return c.DataType;
    }
}

// A decimal value as the server writes it (digits, a sign and a point), as QString::toDouble
// reads it: std::from_chars rounds correctly as well, and spares the general number parse that
// used to be most of a buffered fill. Any other text ("NaN", a long or unusual one) takes
// QString::toDouble itself.
double DecimalTextValue(const QString& text)
{
    char digits[64];
    const qsizetype n = text.size();
    if (n > 0 && n < qsizetype(sizeof digits)) {
        const QChar* s = text.constData();
        bool plain = true;
        for (qsizetype i = 0; plain && i < n; ++i) {
            const char16_t c = s[i].unicode();
            plain = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
            digits[i] = char(c);
        }
        double d = 0;
        if (plain) {
            const auto [end, ec] = std::from_chars(digits, digits + n, d);
            if (ec == std::errc() && end == digits + n)
                return d;
        }
    }
    return text.toDouble();
}

// The same for the server's bytes of a decimal (Latin-1 text, as the driver reads them).
double DecimalBytesValue(const char* data, int n)
{
    if (n > 0 && n < 64) {
        bool plain = true;
        for (int i = 0; plain && i < n; ++i) {
            const char c = data[i];
            plain = (c >= '0' && c <= '9') || c == '.' || c == '-';
        }
        double d = 0;
        if (plain) {
            const auto [end, ec] = std::from_chars(data, data + n, d);
            if (ec == std::errc() && end == data + n)
                return d;
        }
    }
    return QString::fromLatin1(data, n).toDouble();
}

// A value of the backend query in the stored form of its field. A null arrives as an invalid
// value, which is the stored form of a null. A number the driver hands over as text (a decimal,
// and MariaDB's floating-point columns outside prepared statements) is the server's text, with
// a point whatever the process-wide decimal separator.
QVariant StoredForm(QVariant v, bool decimal, const TField& f)
{
    if (v.isValid()) {
        if ((decimal || f.Kind() == TValueKind::vkFloat) && v.metaType().id() == QMetaType::QString) {
            const QString& text = *static_cast<const QString*>(v.constData());
            // (an empty text of a floating-point column stays what the field makes of it: null)
            if (decimal || !text.isEmpty())
                v = QVariant(DecimalTextValue(text));
        }
        if (!f.IsStored(v))
            v = f.ToStorage(v);
    }
    return v;
}

// A value the server sent as text is kept in the fill's own buffer until it is first read, as a
// byte array over those bytes (no copy of its own; never the stored form of a text or date column).
int ServerTextType()
{
    return QMetaType::QByteArray;
}

// How a buffered fill keeps a column until a reader asks for it.
enum class TCellKind : char {
    Eager,  // converted at the fill
    Driver, // the driver's value, made its stored form when first read
    // the server's text (PostgreSQL's text form of a whole result), converted as the driver
    // would convert it and then as the fill would
    Text,
    Int,
    Large,
    Decimal,
    Date,
};

class TFillValues final : public TDeferredValues {
public:
    struct TColumn {
        TCellKind Kind = TCellKind::Eager;
        bool Decimal = false;
        const TField* Field = nullptr;
    };
    std::vector<TColumn> Columns;

    // A copy of the bytes in the buffer, which lives as long as this object.
    const char* Keep(const char* data, int size)
    {
        if (size_t(size) > FLeft) {
            // The blocks start small and double, so the one-row reads of a save do not pay for
            // a quarter megabyte; they are not cleared, since every byte is copied in first.
            FGrow = FBlocks.empty() ? kFirstBlock : std::min(FGrow * 2, kBlock);
            const size_t block = std::max(size_t(size), FGrow);
            FBlocks.push_back(std::make_unique_for_overwrite<char[]>(block));
            FNext = FBlocks.back().get();
            FLeft = block;
        }
        char* at = FNext;
        if (size > 0)
            std::memcpy(at, data, size_t(size));
        FNext += size;
        FLeft -= size_t(size);
        return at;
    }

    void Settle(int Column, QVariant& Cell) const override
    {
        const TColumn& c = Columns[size_t(Column)];
        if (c.Kind == TCellKind::Driver) {
            Cell = StoredForm(std::move(Cell), c.Decimal, *c.Field);
            return;
        }
        // the bytes lie in the fill's own buffer, so they outlive the cell's new value
        const QByteArray& bytes = *static_cast<const QByteArray*>(Cell.constData());
        const char* const data = bytes.constData();
        const int size = int(bytes.size());
        switch (c.Kind) {
        case TCellKind::Text:
            Cell = QVariant(QString::fromUtf8(data, size));
            break;
        case TCellKind::Date: {
            // ISO dates, as the driver reads them (anything else through its own parse)
            QDate d;
            const char* s = data;
            auto digits = [s](int from, int count) {
                int v = 0;
                for (int i = from; i < from + count; ++i) {
                    if (s[i] < '0' || s[i] > '9')
                        return -1;
                    v = v * 10 + (s[i] - '0');
                }
                return v;
            };
            if (size == 10 && s[4] == '-' && s[7] == '-') {
                const int y = digits(0, 4), m = digits(5, 2), day = digits(8, 2);
                if (y >= 0 && m >= 0 && day >= 0)
                    d = QDate(y, m, day);
            }
            if (d.isValid()) {
                // what the field's ToStorage makes of a valid date
                Cell = QVariant(DateOf(QDateToDateTime(d)));
                break;
            }
            d = QDate::fromString(QString::fromLatin1(data, size), Qt::ISODate);
            Cell = StoredForm(QVariant(d), false, *c.Field);
            break;
        }
        default:
            break;
        }
    }

    // A number's stored form from the server's text, as the driver and then the fill would
    // make it. Numbers are made at the fill: that costs less than keeping their text.
    static QVariant Number(TCellKind kind, const char* data, int size)
    {
        switch (kind) {
        case TCellKind::Int: {
            int v = 0;
            const auto [end, ec] = std::from_chars(data, data + size, v);
            if (ec != std::errc() || end != data + size)
                v = std::atoi(QByteArray(data, size).constData());
            return QVariant(v);
        }
        case TCellKind::Large: {
            qlonglong v = 0;
            const auto [end, ec] = std::from_chars(data, data + size, v);
            if (ec != std::errc() || end != data + size)
                v = QByteArray(data, size).toLongLong();
            return QVariant(v);
        }
        default:
            return QVariant(DecimalBytesValue(data, size));
        }
    }

private:
    static constexpr size_t kFirstBlock = 4 * 1024;
    static constexpr size_t kBlock = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> FBlocks;
    size_t FGrow = 0;
    char* FNext = nullptr;
    size_t FLeft = 0;
};

// What a server's type number says of a column's text, for the reads that take the server's
// own bytes instead of the driver's value: PostgreSQL's type numbers (text, varchar and char;
// int2 and int4; int8; numeric; date) or the client library's of MariaDB and MySQL in the text
// protocol. Each reader adds its own conditions on the column and the field.
enum class TServerText : char {
    Other,
    Text,     // a character type, which the driver decodes as UTF-8
    MyShort,  // MariaDB's short integer (PostgreSQL's int2 reads as Int)
    Int,      // a whole number that fits an int
    Large,    // a 64-bit whole number
    Decimal,  // an exact decimal
    Date,
};

TServerText ServerTextOf(bool mySql, int nativeType)
{
    if (mySql) {
        switch (nativeType) {
        case 253: // var_string
        case 254: // string
        case 15:  // varchar
            return TServerText::Text;
        case 2: // short
            return TServerText::MyShort;
        case 3: // long
        case 9: // int24
            return TServerText::Int;
        case 8: // longlong
            return TServerText::Large;
        case 0:   // decimal
        case 246: // newdecimal
            return TServerText::Decimal;
        case 10: // date
        case 14: // newdate
            return TServerText::Date;
        default:
            return TServerText::Other;
        }
    }
    switch (nativeType) {
    case 25:   // text
    case 1042: // char
    case 1043: // varchar
        return TServerText::Text;
    case 21: // int2
    case 23: // int4
        return TServerText::Int;
    case 20: // int8
        return TServerText::Large;
    case 1700: // numeric
        return TServerText::Decimal;
    case 1082: // date
        return TServerText::Date;
    default:
        return TServerText::Other;
    }
}

// The kind a fill gives a column: the server's text where the driver's conversion of it is
// known, else the driver's value kept where the fill's own conversion of it cannot fail (a
// number's text, a date, a date-time, a time), else eager. MariaDB's text is read as the driver
// reads it (integers signed, strings of a character set as UTF-8); the caller reads MariaDB's
// text rows only when every column has a kind from its text.
TCellKind KindOf(const TXColumn& c, const TField& f, bool decimal, TXQuery::TRawForm raw, int& pending)
{
    pending = 0;
    if (raw != TXQuery::TRawForm::None) {
        const bool my = raw == TXQuery::TRawForm::MyText;
        TCellKind k = TCellKind::Eager;
        switch (ServerTextOf(my, c.NativeType)) {
        case TServerText::Text:
            if (c.DataType == ftWideString && f.Kind() == TValueKind::vkString)
                k = TCellKind::Text;
            break;
        case TServerText::MyShort:
        case TServerText::Int:
            if (my ? !c.Unsigned && (c.DataType == ftInteger || c.DataType == ftSmallint)
                         && f.Kind() == TValueKind::vkInteger
                   : c.DataType == ftInteger && f.Kind() == TValueKind::vkInteger && f.DataType() == ftInteger)
                k = TCellKind::Int;
            break;
        case TServerText::Large:
            if (!(my && c.Unsigned) && c.DataType == ftLargeint && f.Kind() == TValueKind::vkLargeInt
                && f.DataType() == ftLargeint)
                k = TCellKind::Large;
            break;
        case TServerText::Decimal:
            if (decimal && f.Kind() == TValueKind::vkFloat)
                k = TCellKind::Decimal;
            break;
        case TServerText::Date:
            if (c.DataType == ftDate && f.DataType() == ftDate)
                k = TCellKind::Date;
            break;
        case TServerText::Other:
            break;
        }
        if (k == TCellKind::Text || k == TCellKind::Date)
            pending = ServerTextType();
        if (my || k != TCellKind::Eager)
            return k;
    }
    if (f.Kind() == TValueKind::vkFloat) {
        pending = QMetaType::QString;
        return TCellKind::Driver;
    }
    switch (f.DataType()) {
    case ftDate:
        pending = QMetaType::QDate;
        return TCellKind::Driver;
    case ftDateTime:
        pending = QMetaType::QDateTime;
        return TCellKind::Driver;
    case ftTime:
        pending = QMetaType::QTime;
        return TCellKind::Driver;
    default:
        return TCellKind::Eager;
    }
}

} // namespace

void TXDS::SetCdsColumns(const TXQuery& q, std::vector<char>& decimal)
{
    const int n = q.FieldCount();
    QList<TFieldDef> defs;
    defs.reserve(n);
    // Decided once per column: which values arrive as exact decimal text and are kept as numbers.
    decimal.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const TXColumn& c = q.Column(i);
        defs.append(TFieldDef(c.Name, CdsTypeOf(c), 0));
        decimal[size_t(i)] = c.DecimalText;
    }
    CDS->SetFieldsFrom(defs);
}

void TXDS::FillCDS(TXQuery& q)
{
    std::vector<char> decimal;
    SetCdsColumns(q, decimal);
    const int n = q.FieldCount();
    // Each value is converted when a reader first asks for it (TClientDataSet::SetDeferred):
    // the rows keep the server's text where the query has it, or the driver's value.
    // PostgreSQL's bytes are read where the column's kind is known, the driver's value for the
    // others; MariaDB's text rows only when every column's kind is known (they are read from the
    // client library's rows, not through the driver's cursor).
    TXQuery::TRawForm raw = n > 0 ? q.RawForm() : TXQuery::TRawForm::None;
    auto values = std::make_shared<TFillValues>();
    values->Columns.resize(size_t(n));
    std::vector<int> pending(size_t(n), 0);
    bool allRaw = false;
    for (int pass = 0; pass < 2; ++pass) {
        allRaw = raw != TXQuery::TRawForm::None;
        for (int i = 0; i < n; ++i) {
            TFillValues::TColumn& c = values->Columns[size_t(i)];
            c.Field = CDS->Fields(i);
            c.Decimal = decimal[size_t(i)];
            c.Kind = KindOf(q.Column(i), *c.Field, c.Decimal, raw, pending[size_t(i)]);
            allRaw = allRaw && c.Kind != TCellKind::Eager && c.Kind != TCellKind::Driver;
        }
        if (allRaw || raw != TXQuery::TRawForm::MyText)
            break;
        raw = TXQuery::TRawForm::None;
    }
    FAllFromText = allRaw && raw == TXQuery::TRawForm::MyText;
    bool deferred = false;
    for (int p : pending)
        deferred = deferred || p != 0;
    if (deferred)
        CDS->SetDeferred(values, pending);
    TFillValues& keep = *values;
    // A cell of a column kept as the server's bytes (a number is made at once).
    auto rawCell = [&keep](TCellKind kind, const char* d, int size) {
        if (kind == TCellKind::Text || kind == TCellKind::Date)
            return QVariant(QByteArray::fromRawData(keep.Keep(d, size), size));
        return TFillValues::Number(kind, d, size);
    };
    if (allRaw) {
        // Every column is read from the server's bytes: the rows are taken straight from the
        // client library's result, without moving the query's cursor row by row.
        int at = 0, rows = 0;
        if (raw == TXQuery::TRawForm::PgText && q.WholeResult(at, rows))
            CDS->ReserveRows(rows - at);
        else if (q.Size() > 0)
            CDS->ReserveRows(q.Size() - std::max(q.At(), 0));
        q.EachTextRow([&](const char* const* data, const int* sizes) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) {
                // a null stays the invalid value
                if (!data[i])
                    row.emplaceBack();
                else
                    row.emplaceBack(rawCell(keep.Columns[size_t(i)].Kind, data[i], sizes[i]));
            }
            CDS->AppendStoredRow(std::move(row));
        });
    }
    while (!allRaw && !q.Eof()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            const TFillValues::TColumn& c = keep.Columns[size_t(i)];
            switch (c.Kind) {
            case TCellKind::Eager:
                row.emplaceBack(StoredForm(q.Value(i), c.Decimal, *c.Field));
                break;
            case TCellKind::Driver: {
                QVariant v = q.Value(i);
                if (v.isValid() && v.metaType().id() != pending[size_t(i)])
                    v = StoredForm(std::move(v), c.Decimal, *c.Field);
                row.emplaceBack(std::move(v));
                break;
            }
            default: {
                const char* d = nullptr;
                int size = 0;
                // a null stays the invalid value (RawValue holds for every row of the result)
                if (!q.RawValue(i, d, size) || !d)
                    row.emplaceBack();
                else
                    row.emplaceBack(rawCell(c.Kind, d, size));
                break;
            }
            }
        }
        CDS->AppendStoredRow(std::move(row));
        q.Next();
    }
    // The rows live in the client dataset now; the backend query is left at its end.
    q.Close();
}

bool TXDS::ForwardEof() const
{
    return !FForward || !Dbx || !Dbx->Active() || Dbx->Eof();
}

int TXDS::ForwardAt() const
{
    return ForwardEof() ? -1 : Dbx->At();
}

void TXDS::ForwardNext()
{
    if (FForward && Dbx)
        Dbx->Next();
}

QVariant TXDS::ForwardValue(int Index) const
{
    if (!FForward || !Dbx || Index < 0 || Index >= CDS->FieldCount())
        return QVariant();
    return StoredForm(Dbx->Value(Index), FForwardDecimal[size_t(Index)], *CDS->Fields(Index));
}

QString TXDS::ForwardText(int Index) const
{
    if (!FForward || !Dbx || Index < 0 || Index >= CDS->FieldCount())
        return QString();
    const TField& f = *CDS->Fields(Index);
    QVariant v = Dbx->Value(Index);
    const bool decimal = FForwardDecimal[size_t(Index)];
    if (!decimal && f.Kind() == TValueKind::vkString && v.metaType().id() == QMetaType::QString && f.IsStored(v))
        return std::move(*static_cast<QString*>(v.data()));
    return f.StoredText(StoredForm(std::move(v), decimal, f));
}

TXDS::TForwardRaw TXDS::ForwardRawKind(int Index) const
{
    if (!FForward || !Dbx || Index < 0 || Index >= CDS->FieldCount() || Index >= Dbx->FieldCount())
        return TForwardRaw::None;
    const char* d = nullptr;
    int n = 0;
    if (!Dbx->Eof() && !Dbx->RawValue(Index, d, n))
        return TForwardRaw::None;
    const TXColumn& c = Dbx->Column(Index);
    const TField& f = *CDS->Fields(Index);
    // Signed whole numbers, decimals, and the character types the driver decodes as UTF-8
    // (binary ones it reads as bytes, DataType tells). Dates and MariaDB's short integers are
    // left to the driver here, and so is an unsigned MariaDB column of any type.
    const bool my = Dbx->RawIsMySql();
    if (my && c.Unsigned)
        return TForwardRaw::None;
    switch (ServerTextOf(my, c.NativeType)) {
    case TServerText::Text:
        return c.DataType == ftWideString && f.Kind() == TValueKind::vkString ? TForwardRaw::Text : TForwardRaw::None;
    case TServerText::Int:
        return c.DataType == ftInteger && f.Kind() == TValueKind::vkInteger ? TForwardRaw::Number : TForwardRaw::None;
    case TServerText::Large:
        return c.DataType == ftLargeint && f.Kind() == TValueKind::vkLargeInt ? TForwardRaw::Number : TForwardRaw::None;
    case TServerText::Decimal:
        return c.DecimalText && f.Kind() == TValueKind::vkFloat ? TForwardRaw::Number : TForwardRaw::None;
    default:
        return TForwardRaw::None;
    }
}

bool TXDS::ForwardRaw(int Index, const char*& Data, int& Size) const
{
    return FForward && Dbx && Dbx->RawValue(Index, Data, Size);
}

void TXDS::AssignCdsParamsToAdoParams()
{
    try {
        TParams& target = Ado->Params();
        for (int i = 0; i < CDS->Params().Count(); ++i) {
            const TParam& source = CDS->Params()[i];
            TParam* p = target.Items(i);
            p->SetDataType(source.DataType());
            const QString text = source.IsNull() ? QString() : source.AsString();
            p->SetValue(source.IsNull() ? QVariant() : QVariant(text));
            p->SetDataType(source.DataType());
            Trace(p->Name() + QStringLiteral("=") + text);
        }
    } catch (const EQvError& e) {
        LogError(QStringLiteral("\\uXDS\\AssignCdsParamsToAdoParams - "), e.Message());
        Trace(e.Message());
    }
}

void TXDS::AssignCdsParamsToDbxParams()
{
    try {
        TParams& target = Dbx->Params();
        for (int i = 0; i < CDS->Params().Count(); ++i) {
            const TParam& source = CDS->Params()[i];
            TParam* p = target.Items(i);
            const QString text = source.IsNull() ? QString() : source.AsString();
            if (source.IsNull())
                p->SetValue(QVariant());
            else if (gf && gf->GetDataType(source.DataType()) == QLatin1String("Numeric"))
                p->SetValue(QVariant(source.AsFloat()));
            else if ((source.DataType() == ftDateTime || source.DataType() == ftTimeStamp)
                     && (source.Value().typeId() == QMetaType::QDateTime
                         || source.Value().typeId() == QMetaType::Double))
                // A date-time value stays one: the driver binds it as a date-time, not as a text
                // the server must read in its own date order.
                p->SetValue(source.Value());
            else
                p->SetValue(QVariant(text));
            p->SetDataType(source.DataType());
            Trace(p->Name() + QStringLiteral("=") + text);
        }
    } catch (const EQvError& e) {
        LogError(QStringLiteral("\\uXDS\\AssignCdsParamsToDbxParams - "), e.Message());
        Trace(e.Message());
    }
}

void TXDS::cOpen()
{
    if (gf)
        gf->sql_query = QStringLiteral("csd query : ") + CDS->CommandText();
    const QString& driver = Connection->Driver;
    int repeats = 0;
    bool retry = true;
    while (retry) {
        Trace(CDS->CommandText());
        FForward = false;
        try {
            if (driver == QLatin1String("ado")) {
                ApplySqlTimeout();
                Ado->Close();
                Ado->SetText(CDS->CommandText());
                AssignCdsParamsToAdoParams();
                Ado->Open(Db());
                FillCDS(*Ado);
            } else if (driver == QLatin1String("dbx")) {
                Dbx->Close();
                QString text = CDS->CommandText();
                if (gf && gf->lowercase_tablenames)
                    text = gf->CallChangeTableNametoLowercase(text, QStringLiteral(" from "));
                Dbx->SetText(text);
                AssignCdsParamsToDbxParams();
                const QSqlDatabase db = Db();
                UnderSavepoint([&] { Dbx->OpenWhole(db); });
                FForwardRows = FWantForward ? Dbx->Size() : -1;
                if (FForwardRows >= 0) {
                    // the rows stay in the backend query, read as the caller walks them
                    SetCdsColumns(*Dbx, FForwardDecimal);
                    FForward = true;
                } else {
                    FillCDS(*Dbx);
                }
            } else {
                CDS->Open();
            }
            retry = false;
        } catch (const ESqlError& e) {
            const QString M = e.Message();
            const QString L = LowerCase(M);
            if (gf)
                gf->sql_query += QStringLiteral(" $ Error msg : ") + M;
            Trace(QStringLiteral("CDS Open Error Msg : ") + (gf ? gf->sql_query : M));
            if (gf && gf->IsService && !gf->IsUtil) {
                if (L.contains(QLatin1String("ora-"))
                    && (L.contains(QLatin1String("no new operations"))
                        || L.contains(QLatin1String("string buffer too small")))
                    && Connection->ReConnectToDatabase) {
                    if (Dbx)
                        Dbx->Close();
                    Connection->ReConnectToDatabase();
                    CDS->Close();
                    SetBuffered(true);
                    gf->ServiceReconnected = true;
                    KillInactiveSession();
                    return;
                }
                Fail(M);
            }
            Trace(QStringLiteral("CDS Open Error Msg : ") + L);
            if (gf && !gf->ReConnectDB)
                Fail(M);
            if (repeats >= kMaxStatementRetries || !IsLostConnection(e))
                Fail(M);
            ++repeats;
            retry = Reconnect(M, ConnInTransaction());
            CDS->Close();
            SetBuffered(true);
            if (retry && gf && gf->RaiseErrOnDBReconnect)
                Fail(QStringLiteral("Network issue. Please try again."));
        }
    }
}

void TXDS::cClose()
{
    FForward = false;
    if (Ado)
        Ado->Close();
    if (Dbx)
        Dbx->Close();
    CDS->Close();
    SetBuffered(true);
}

void TXDS::cexecsql()
{
    const QString& driver = Connection->Driver;
    if (driver != QLatin1String("ado") && driver != QLatin1String("dbx"))
        NotBound("execsql");
    int repeats = 0;
    bool retry = true;
    while (retry) {
        QString text = CDS->CommandText();
        Trace(text);
        // The same table-name lowering as an unbuffered statement gets.
        if (Dbx && gf && gf->lowercase_tablenames)
            text = LowerTablesForExec(text);
        try {
            TXQuery& q = BackendQuery();
            q.Close();
            q.SetText(text);
            if (Dbx)
                AssignCdsParamsToDbxParams();
            else
                AssignCdsParamsToAdoParams();
            const QSqlDatabase db = Db();
            UnderSavepoint([&] { q.ExecSQL(db); });
            if (UpdateChanges)
                UpdateChanges(text);
            retry = false;
        } catch (const ESqlError& e) {
            const QString M = e.Message();
            LogError(QStringLiteral("\\uXDS\\cexecsql - "), M);
            if (gf && gf->IsService && !gf->IsUtil)
                FailWithCode(e);
            if (gf && !gf->ReConnectDB)
                FailWithCode(e);
            if (repeats >= kMaxStatementRetries || !IsLostConnection(e))
                FailWithCode(e);
            ++repeats;
            retry = Reconnect(M, ConnInTransaction());
            CDS->Close();
            SetBuffered(true);
            if (retry && gf && gf->RaiseErrOnDBReconnect)
                Fail(QStringLiteral("Network issue. Please try again."));
        }
    }
}

void TXDS::KillInactiveSession()
{
    try {
        if (!Dbx)
            return;
        const QString user = UpperCase(Connection->ProjectName);
        Dbx->Close();
        TXQuery q;
        q.SetText(QStringLiteral("SELECT s.sid,s.serial# FROM v$session s, v$process p WHERE s.username = ")
                  + QuotedStr(user) + QStringLiteral(" AND p.addr(+) = s.paddr and status = ")
                  + QuotedStr(QStringLiteral("INACTIVE")) + QStringLiteral("ORDER BY s.last_call_et"));
        // The parameter scanner must not take "serial#" or "v$session" for markers: there are none.
        const QSqlDatabase db = Db();
        q.Open(db);
        const QString target = QuotedStr(ValueText(q.Value(0), q.Column(0)) + QStringLiteral(",")
                                         + ValueText(q.Value(1), q.Column(1)));
        q.Close();
        q.SetText(QStringLiteral("ALTER SYSTEM KILL SESSION ") + target + QStringLiteral(" IMMEDIATE"));
        q.ExecSQL(db);
    } catch (const EQvError&) {
        // Dropped: the next statement reports what is still wrong.
    }
}

// ---------------------------------------------------------------------------------------------
// Client dataset of the local-dataset backend

void TXDS::rclose()
{
    // The key is set again before every open.
    CDSName.clear();
    CDS->Close();
}

bool TXDS::rEof()
{
    return CDS->Eof();
}

bool TXDS::rIsEmpty()
{
    return CDS->IsEmpty();
}

void TXDS::rFirst()
{
    CDS->First();
}

void TXDS::rNext()
{
    CDS->Next();
}

bool TXDS::rGetActive()
{
    return CDS->Active();
}

void TXDS::rSetActive(bool f)
{
    CDS->SetActive(f);
}
