// The dataset's write, find and delete routines of the ADO, dbExpress and client-dataset
// backends. The ADO and PostgreSQL writes build the literal form at every attempt (a BeforePost
// hook may submit fresh values before a retry); the other dbExpress and the client-dataset
// writes bind the parameter form by position.

#include "uXDS.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <QSqlDatabase>

namespace {

// Attempts of a literal write under a BeforePost hook: the tenth is never made.
constexpr int kLiteralWriteAttempts = 10;

// Joins the pieces exactly as given, so both lists must arrive without a trailing separator and in
// matching order: "a,b" and "1,2" for table t give insert into t (a,b) values (1,2).
QString InsertText(const QString& table, const QString& fields, const QString& values)
{
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") + fields + QStringLiteral(") values (") + values
           + QLatin1Char(')');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Literal writes: ADO and PostgreSQL

namespace {

// Tells the shared loop which lists to use, the insert pair or the update list, and which prefix
// to put on its log entries.
struct LiteralWrite {
    bool isInsert;
    const char* marker;
};

} // namespace

// Runs one insert or update whose values stand in the text itself. The execute callback hides the
// backend: it takes the finished text, fills any where parameters and runs it. Only an EQvError
// leads to another attempt; other exceptions leave at once.
static void RunLiteralWrite(TXDS& x, const LiteralWrite& w, const QString& table, const QString& where,
                            const std::function<void(const QString&)>& execute,
                            const std::function<void(const QString&, const QString&)>& log)
{
    int counter = 1;
    for (;;) {
        // The hook runs before the lists are built, so values it changes reach this attempt's
        // text.
        if (x.BeforePost)
            x.BeforePost(&x);
        // Rebuilt on every pass: the chops below shorten the lists in place, and a second chop on
        // the same lists would eat into real text.
        x.GenerateLiteralLists();
        QString text;
        if (w.isInsert) {
            if (x.InsFields.isEmpty())
                return;
            // Each generated list ends in one separator character, so "a,b," becomes "a,b". The
            // emptiness test comes first because an empty list has no separator to drop.
            x.InsFields.chop(1);
            x.InsValues.chop(1);
            text = InsertText(table, x.InsFields, x.InsValues);
        } else {
            if (x.UpdFields.isEmpty())
                return;
            x.UpdFields.chop(1);
            text = QStringLiteral("update ") + table + QStringLiteral(" set ") + x.UpdFields;
            if (!where.isEmpty())
                text += QStringLiteral("\r\n where ") + where;
        }
        try {
            execute(text);
            // Reached only when execute returned normally, so a failed attempt leaves the pending
            // edits in place for the next pass to read.
            x.ClearEdit();
            return;
        } catch (const EQvError& e) {
            log(QString::fromLatin1(w.marker), e.Message());
            ++counter;
            // Without a hook the values could not differ, so the first error is rethrown. With
            // one, the counter goes from 1 to 2 after the first failure and reaches 10 after the
            // ninth, which is then rethrown.
            if (counter >= kLiteralWriteAttempts || !x.BeforePost)
                throw;
        }
    }
}

void TXDS::ainsert(const QString& table)
{
    // For MsSql the table becomes a quoted identifier, orders turning into "orders"; other kinds
    // use the name as passed.
    const QString t = Connection->Kind() == TDbKind::MsSql ? QLatin1Char('"') + table + QLatin1Char('"') : table;
    RunLiteralWrite(
        *this, {true, "\\uXDS\\ainsert - "}, t, QString(),
        [this](const QString& text) {
            Ado->SetText(text);
            Trace(text);
            ApplySqlTimeout();
            Ado->ExecSQL(Db());
        },
        [this](const QString& m, const QString& msg) { LogError(m, msg); });
}

void TXDS::aupdate(const QString& table, const QString& where)
{
    const QString t = Connection->Kind() == TDbKind::MsSql ? QLatin1Char('"') + table + QLatin1Char('"') : table;
    RunLiteralWrite(
        *this, {false, "\\uXDS\\aupdate - "}, t, where,
        [this](const QString& text) {
            Ado->SetText(text);
            // The set list holds literals, so the where clause supplies the only values to bind.
            // They are bound again at each attempt because the text is set anew.
            BindWhere(Ado->Params());
            Trace(text);
            ApplySqlTimeout();
            Ado->ExecSQL(Db());
        },
        [this](const QString& m, const QString& msg) { LogError(m, msg); });
}

void TXDS::pinsert(const QString& table)
{
    // PostgreSQL refuses further commands in a transaction after a failed statement until a
    // rollback. Each attempt therefore runs under its own savepoint, so that a retry is possible
    // inside an open transaction.
    RunLiteralWrite(
        *this, {true, "\\uXDS\\ainsert - "}, table, QString(),
        [this](const QString& text) {
            Dbx->SetText(text);
            Trace(text);
            const QSqlDatabase db = Db();
            UnderSavepoint([&] { Dbx->ExecSQL(db); });
        },
        [this](const QString& m, const QString& msg) { LogError(m, msg); });
}

void TXDS::pupdate(const QString& table, const QString& where)
{
    RunLiteralWrite(
        *this, {false, "\\uXDS\\aupdate - "}, table, where,
        [this](const QString& text) {
            Dbx->SetText(text);
            BindWhere(Dbx->Params());
            Trace(text);
            // Fetched before the savepoint, so that only the statement itself runs inside it.
            const QSqlDatabase db = Db();
            UnderSavepoint([&] { Dbx->ExecSQL(db); });
        },
        [this](const QString& m, const QString& msg) { LogError(m, msg); });
}

// ---------------------------------------------------------------------------------------------
// dbExpress: parameter writes, find, delete

void TXDS::dinsert(const QString& table)
{
    const QString t = gf && gf->lowercase_tablenames ? LowerCase(table) : table;
    // PostgreSQL leaves before the empty-list test below because pinsert generates its own literal
    // lists; the table name is already lowered for it.
    if (IsPostgre()) {
        pinsert(t);
        return;
    }
    if (InsFields.isEmpty())
        return;
    Dbx->Close();
    Dbx->SetText(InsertText(t, InsFields, InsValues));
    BindParamList();
    Trace(Dbx->Text());
    ExecWrite(*Dbx);
}

void TXDS::dupdate(const QString& table, const QString& where)
{
    const QString t = gf && gf->lowercase_tablenames ? LowerCase(table) : table;
    if (IsPostgre()) {
        pupdate(t, where);
        return;
    }
    if (UpdFields.isEmpty())
        return;
    Dbx->Close();
    QString text = QStringLiteral("update ") + t + QStringLiteral(" set ") + UpdFields;
    if (!where.isEmpty())
        text += QStringLiteral("\r\n where ") + where;
    Dbx->SetText(text);
    // Parameters are bound by position: the set list comes first in the text and the where clause
    // after it, and the two calls follow that order.
    BindParamList();
    BindWhere(Dbx->Params());
    Trace(Dbx->Text());
    ExecWrite(*Dbx);
}

bool TXDS::afind(const QString& table, const QString& where)
{
    Ado->Close();
    // The where keyword is written unconditionally, so the caller must pass a condition, unlike in
    // the update and delete routines.
    Ado->SetText(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + where);
    BindWhere(Ado->Params());
    Trace(Ado->Text());
    Ado->Open(Db());
    // Read before Close, while the result is still there to be tested.
    const bool found = !Ado->IsEmpty();
    Ado->Close();
    Ado->SetText(QString());
    return found;
}

bool TXDS::dfind(const QString& table, const QString& where)
{
    const QString t = gf && gf->lowercase_tablenames ? LowerCase(table) : table;
    Dbx->Close();
    // Only whether a row exists is read, so the statement asks for nothing else: its result has
    // the same one column whatever the table holds, which lets it run on a kept statement.
    Dbx->SetText(QStringLiteral("select 1 from ") + t + QStringLiteral(" where ") + where);
    BindWhere(Dbx->Params());
    Trace(Dbx->Text());
    bool found = false;
    // With a connection object, HasRow answers directly; otherwise the query is opened and tested
    // for emptiness. Both routes meet at the Close below, and the query's text is then emptied.
    if (TSqlConnection* c = ConnObject()) {
        UnderSavepoint([&] { found = Dbx->HasRow(*c); });
    } else {
        const QSqlDatabase db = Db();
        UnderSavepoint([&] { Dbx->Open(db); });
        found = !Dbx->IsEmpty();
    }
    Dbx->Close();
    Dbx->SetText(QString());
    return found;
}

void TXDS::adelete(const QString& table, const QString& where)
{
    Ado->Close();
    QString text = QStringLiteral("delete from ") + table;
    // An empty condition drops the clause, and the statement then deletes every row of the table.
    if (!where.isEmpty())
        text += QStringLiteral("\r\n where ") + where;
    Ado->SetText(text);
    BindWhere(Ado->Params());
    ApplySqlTimeout();
    Ado->ExecSQL(Db());
}

// Needs no separate PostgreSQL route, since a delete has no value list to write as literals; the
// where values are bound for every database kind.
void TXDS::ddelete(const QString& table, const QString& where)
{
    const QString t = gf && gf->lowercase_tablenames ? LowerCase(table) : table;
    Dbx->Close();
    QString text = QStringLiteral("delete from ") + t;
    if (!where.isEmpty())
        text += QStringLiteral("\r\n where ") + where;
    Dbx->SetText(text);
    BindWhere(Dbx->Params());
    UnderSavepoint([&] { ExecWrite(*Dbx); });
}

// ---------------------------------------------------------------------------------------------
// Client-dataset writes: the command goes through CDS's parameters to the backend query; a lost
// connection is re-established and the write repeated.

// reconnect re-establishes the connection (True repeats the write); it raises where the write must
// not be repeated: a connection lost inside a transaction, which the server has rolled back.
static void RunClientWrite(TXDS& x, const QString& text, const char* marker,
                           const std::function<void()>& executeBackend,
                           const std::function<bool(const ESqlError&)>& lost,
                           const std::function<bool(const QString&)>& reconnect,
                           const std::function<void(const QString&, const QString&)>& log)
{
    // Counts reconnections, not runs: with a limit of 3, the write could run four times, the
    // fourth failure being rethrown.
    int repeats = 0;
    bool retry = true;
    while (retry) {
        // Text and parameters are set again on each pass, because the reconnect path closes the
        // dataset before the write is repeated.
        x.CDS->SetCommandText(text);
        x.BindParamList();
        x.BindWhere(x.CDS->Params());
        try {
            executeBackend();
            retry = false;
        } catch (const ESqlError& e) {
            const QString M = e.Message();
            log(QString::fromLatin1(marker), M);
            TGeneralFunctions* gf = x.gf;
            // The error goes to the caller when running as a service that is not a utility, when
            // reconnecting is switched off, when the repeats are used up, or when the connection
            // was not lost. The lost test comes last, so it is asked only if a repeat is otherwise
            // allowed. A null gf skips the two settings and permits reconnecting.
            if ((gf && gf->IsService && !gf->IsUtil) || (gf && !gf->ReConnectDB)
                || repeats >= TXDS::kMaxStatementRetries || !lost(e))
                throw EDatabaseError(M);
            ++repeats;
            retry = reconnect(M);
            // Done before the possible throw below, so the dataset is closed either way.
            x.CDS->Close();
            x.SetBuffered(true);
            // A one-time switch: the first successful reconnect clears it and reports an error
            // instead of repeating the write. Later reconnects repeat it silently unless the flag
            // is set again.
            if (retry && gf && gf->RaiseErrOnDBReconnect) {
                gf->RaiseErrOnDBReconnect = false;
                throw EDatabaseError(QStringLiteral("Network issue. Please try again."));
            }
        }
    }
}

void TXDS::cinsert(const QString& table)
{
    const QString& driver = Connection->Driver;
    // The comparison is case-sensitive and comes before the empty-list test, so an unsupported
    // driver is reported even when there is nothing to insert.
    if (driver != QLatin1String("ado") && driver != QLatin1String("dbx"))
        NotBound("insert");
    if (InsFields.isEmpty())
        return;
    // The same table-name lowering as dinsert.
    const QString t = gf && gf->lowercase_tablenames ? LowerCase(table) : table;
    RunClientWrite(
        *this, InsertText(t, InsFields, InsValues), "\\uXDS\\cinsert - ",
        [this] {
            // The statement is read back from the client dataset, where RunClientWrite has just
            // placed it along with the bound values.
            const QString text = CDS->CommandText();
            Trace(text);
            TXQuery& q = BackendQuery();
            q.Close();
            // The text goes in before the parameters are copied, so that the copied values belong
            // to this statement.
            q.SetText(text);
            if (Dbx)
                AssignCdsParamsToDbxParams();
            else
                AssignCdsParamsToAdoParams();
            UnderSavepoint([&] { ExecWrite(q); });
        },
        [this](const ESqlError& e) { return IsLostConnection(e); },
        [this](const QString& M) { return Reconnect(M, ConnInTransaction()); },
        [this](const QString& m, const QString& msg) { LogError(m, msg); });
}

void TXDS::cupdate(const QString& table, const QString& where)
{
    const QString& driver = Connection->Driver;
    if (driver != QLatin1String("ado") && driver != QLatin1String("dbx"))
        NotBound("update");
    if (UpdFields.isEmpty())
        return;
    // The same table-name lowering as dupdate.
    const QString t = gf && gf->lowercase_tablenames ? LowerCase(table) : table;
    QString text = QStringLiteral("update ") + t + QStringLiteral(" set ") + UpdFields;
    if (!where.isEmpty())
        text += QStringLiteral(" where ") + where;
    RunClientWrite(
        *this, text, "\\uXDS\\cupdate - ",
        [this] {
            // This t is the whole statement and hides the outer t, which is only the table name.
            const QString t = CDS->CommandText();
            Trace(t);
            TXQuery& q = BackendQuery();
            q.Close();
            q.SetText(t);
            if (Dbx)
                AssignCdsParamsToDbxParams();
            else
                AssignCdsParamsToAdoParams();
            // The savepoint is taken inside the callback, so a write repeated after a reconnect
            // gets a new one on the new connection.
            UnderSavepoint([&] { ExecWrite(q); });
        },
        [this](const ESqlError& e) { return IsLostConnection(e); },
        [this](const QString& M) { return Reconnect(M, ConnInTransaction()); },
        [this](const QString& m, const QString& msg) { LogError(m, msg); });
}
