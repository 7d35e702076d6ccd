// The dataset without a server: creation, the binding of its operations per backend, statement
// text and parameters, and the field and parameter objects' conversions.

#include "DisplaySeparators.h"
#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "UserInterface.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

namespace {

// The least a TXDS needs around it: a connection record that is not connected and the general
// functions. Datasets receive pointers to both, so a Backend has to be declared before its
// datasets. The log directory is the first member and is thus destroyed last, after gf.
struct Backend {
    QTemporaryDir logs;
    TGeneralFunctions gf;
    TConnection c;
    explicit Backend(const QString& driver, const QString& type = QStringLiteral("postgre"))
    {
        c.Driver = driver;
        c.DbType = type;
        // Sends the debug log to the temporary directory, so a test leaves no log behind.
        gf.DoDebug->Qvp_logfname = logs.filePath(QStringLiteral("session.log"));
    }
};

// Returns the message of an EQvError, or a fixed text when nothing was raised, so a quiet return
// differs from an error with an empty message. Other kinds of exception pass through and fail the
// test.
QString MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQvError& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(XDS, CreatingWithoutAConnectionFails)
{
    Backend b("dbx");
    EXPECT_EQ(MessageOf([&] { TXDS q("q", nullptr, &b.gf); }),
              "Database connection not established. Please varify connection parameters and DB connectivity");
}

// The operations are pointers to member functions that are already set when the constructor
// returns. The driver name is compared with its case: "DBX" does not match "dbx" and gets the
// buffered client dataset, just as an empty name does.
TEST(XDS, EachDriverBindsItsOwnRoutines)
{
    struct Case {
        const char* driver;
        bool dbx, ado, buffered;
        void (TXDS::*open)();
        void (TXDS::*insert)(const QString&);
    };
    const Case cases[] = {
        {"dbx", true, false, false, &TXDS::dOpen, &TXDS::dinsert},
        {"ado", false, true, false, &TXDS::aOpen, &TXDS::ainsert},
        {"", false, false, true, &TXDS::cOpen, &TXDS::cinsert},
        {"DBX", false, false, true, &TXDS::cOpen, &TXDS::cinsert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        Backend b(QString::fromLatin1(c.driver));
        TXDS q("q1", &b.c, &b.gf);
        EXPECT_EQ(q.Name(), "q1");
        EXPECT_EQ(bool(q.Dbx), c.dbx);
        EXPECT_EQ(bool(q.Ado), c.ado);
        EXPECT_EQ(q.buffered(), c.buffered);
        EXPECT_TRUE(q.XOpen == c.open);
        EXPECT_TRUE(q.XInsert == c.insert);
        EXPECT_EQ(q.qvp_dateparams, ",");
    }
}

// Buffering swaps open, execsql and update for the client dataset's forms and leaves find and eof
// with the driver. Switching it off changes what buffered() answers, but open still runs the
// buffered form.
TEST(XDS, BufferedModeRebindsAndStaysBound)
{
    Backend b("dbx");
    TXDS q("orders", &b.c, &b.gf);
    q.SetBuffered(true);
    ASSERT_TRUE(q.CDS);
    EXPECT_EQ(q.CDS->Name(), "CDS__orders");
    EXPECT_EQ(q.CDSName, "CDS__orders");
    EXPECT_TRUE(q.XOpen == &TXDS::cOpen);
    EXPECT_TRUE(q.xexecsql == &TXDS::cexecsql);
    EXPECT_TRUE(q.XUpdate == &TXDS::cupdate);
    EXPECT_TRUE(q.XFindRecord == &TXDS::dfind) << "find and delete stay with the driver";
    EXPECT_TRUE(q.xeof == &TXDS::dEof) << "eof keeps addressing the backend query";
    // The address is kept to show that a second SetBuffered(true) reuses the same client dataset,
    // so a pointer to it survives the switching.
    TClientDataSet* cds = q.CDS.get();
    q.SetBuffered(false);
    EXPECT_FALSE(q.buffered());
    EXPECT_TRUE(q.XOpen == &TXDS::cOpen) << "switching off leaves the bindings";
    q.SetBuffered(true);
    EXPECT_EQ(q.CDS.get(), cds) << "created once";
}

TEST(XDS, ADriverWithoutABackendRefusesQueryOperations)
{
    // With no driver named there is no backend query behind the dataset. These operations raise an
    // error that names the operation, instead of following an unset pointer.
    Backend b("");
    TXDS q("q", &b.c, &b.gf);
    EXPECT_TRUE(MessageOf([&] { q.eof(); }).contains("eof is not available"));
    EXPECT_TRUE(MessageOf([&] { q.SqlText(); }).contains("SqlText is not available"));
    EXPECT_TRUE(MessageOf([&] { q.Quote("t"); }).contains("Quote is not available"));
    EXPECT_TRUE(MessageOf([&] { q.execsql(); }).contains("execsql is not available"));
}

TEST(XDS, LocalDatasetSessionsBindTheClientDataset)
{
    Backend b("");
    // Set before the dataset is constructed, because the bindings are chosen by the time the
    // constructor returns.
    b.gf.QvpLocalDB = true;
    TXDS q("q", &b.c, &b.gf);
    EXPECT_TRUE(q.XOpen == &TXDS::ropen);
    EXPECT_TRUE(q.xexecsql == &TXDS::rexec);
    ASSERT_TRUE(q.pdoc);
    EXPECT_EQ(q.pdoc->DocumentElement().NodeName(), "params");
    q.SetSqlText("select * from t where a = :a");
    EXPECT_EQ(q.CDS->CommandText(), "select * from t where a = :a");
    // There is no backend query in this mode, so SQL() gives null. Code that edits statement lines
    // has to check for it, and the text lives in the client dataset's CommandText.
    EXPECT_EQ(q.SQL(), nullptr);
    q.CDS->Params().ParamByName("a")->SetAsString("x");
    EXPECT_EQ(q.parambyname("a")->AsString(), "x");
    // One write reaches two places, the client dataset's parameter and the node of the parameter
    // document. A value set directly on the client dataset is seen by parambyname, as the "x"
    // above shows.
    q.parambyname("a")->SetAsString("y");
    EXPECT_EQ(q.CDS->Params().ParamByName("a")->AsString(), "y");
    EXPECT_EQ(q.pnode.XML(), "<params><p0 type=\"c\">y</p0></params>") << "mirrored in the parameter document";
    // Without a service transport the open delivers no rows and raises nothing.
    EXPECT_NO_THROW(q.open());
    EXPECT_FALSE(q.CDS->Active());
    // The backend binds no stored procedures and no quoting.
    EXPECT_EQ(MessageOf([&] { q.StoredProcExec("p", "", ""); }),
              "q: the operation StoredProcExec is not available on this connection");
    EXPECT_EQ(MessageOf([&] { q.Quote("t"); }), "q: the operation Quote is not available on this connection");
}

// The ado form doubles an inner quote and puts quotes around the text. The dbx form hands the text
// back unchanged, so the result is not a finished literal there.
TEST(XDS, QuotingFollowsTheDriver)
{
    Backend ado("ado", "ms sql"), dbx("dbx");
    TXDS a("a", &ado.c, &ado.gf), d("d", &dbx.c, &dbx.gf);
    EXPECT_EQ(a.Quote("o'hare"), "'o''hare'");
    EXPECT_EQ(d.Quote("o'hare"), "o'hare");
}

TEST(XDS, StatementTextLinesAndParameters)
{
    Backend b("dbx");
    TXDS q("q", &b.c, &b.gf);
    // Neither the cast a::int nor the ':x' inside the literal makes a parameter. The markers are
    // b, C and, after the added line, d, which gives a count of 3.
    q.SetSqlText("select a::int, ':x' from t where b = :b and c = :C");
    ASSERT_NE(q.SQL(), nullptr);
    EXPECT_EQ(q.SQL()->Count(), 1);
    q.SQL()->Add("and d = :d");
    // Lines are joined with a carriage return and line feed, and the last line gets one too.
    EXPECT_EQ(q.SqlText(), "select a::int, ':x' from t where b = :b and c = :C\r\nand d = :d\r\n");
    EXPECT_EQ(q.Dbx->Params().Count(), 3);
    q.parambyname("b")->SetAsString("1");
    q.parambyname("C")->SetAsInteger(42);
    // Parameter names are looked up without regard to case: the value set under "C" is read under
    // "c".
    EXPECT_EQ(q.Dbx->Params().ParamByName("c")->AsString(), "42");
    // A new text keeps the values of parameters that keep their name.
    q.SetSqlText("do $$ begin perform :no; end $$; select :b");
    // The :no inside the $$ body is part of the quoted text, so b is the one parameter left.
    ASSERT_EQ(q.Dbx->Params().Count(), 1);
    EXPECT_EQ(q.parambyname("b")->AsString(), "1");
    // The dataset has a single parameter object that each lookup points at another name, even a
    // lookup that fails. A pointer kept from an earlier parambyname must not be used after the
    // next one.
    TXParam* p = q.parambyname("b");
    EXPECT_TRUE(MessageOf([&] { q.parambyname("c"); }).contains("Parameter 'c' not found"));
    EXPECT_EQ(p->name, "c") << "the one object keeps the name looked up";
}

// (The date text follows the display's date separator: pinned here with "/".)
TEST(XDS, ParameterDateTimesUseTheDatabaseTemplate)
{
    const TScopedSlashDates slashes;
    Backend b("dbx", "oracle");
    // The :value inside the template is replaced by the date text, and the whole expression
    // becomes the parameter's value.
    b.gf.DbDateString = "to_date(':value','dd/mm/yyyy hh24:mi:ss')";
    TXDS q("q", &b.c, &b.gf);
    q.SetSqlText("select * from t where d >= :d");
    // A date-time is a number of days with the time as a fraction, so the two parts can be added:
    // 10:30 adds 0.4375.
    q.parambyname("d")->SetAsDateTime(EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(q.Dbx->Params().ParamByName("d")->AsString(), "to_date('14/12/2026 10:30:00','dd/mm/yyyy hh24:mi:ss')");
    // SetAsDate does not go through the template and stores just the day's text.
    q.parambyname("d")->SetAsDate(EncodeDate(2026, 1, 2));
    EXPECT_EQ(q.Dbx->Params().ParamByName("d")->AsString(), "02/01/2026");
    q.parambyname("d")->SetAsFloat(12.5);
    EXPECT_EQ(q.Dbx->Params().ParamByName("d")->AsString(), "12.5");
}

TEST(XDS, CloseResetsTheDateParameterBookkeeping)
{
    Backend b("dbx");
    TXDS q("q", &b.c, &b.gf);
    // The list keeps a comma on both sides of an entry, so ",:d1," holds one entry and a single
    // comma means none.
    q.qvp_dateparams = ",:d1,";
    q.close();
    EXPECT_EQ(q.qvp_dateparams, ",");
}

TEST(XField, TypedReadsOfTheTextValue)
{
    struct Case {
        const char* value;
        int asInteger;
        bool integerFails;
        double asFloat;
        bool asBoolean;
    };
    // An empty value reads as zero and false. "12.5" is refused as an integer, not cut to 12. Only
    // "t" and "T" among these read as true, while "1" and "true" do not.
    const Case cases[] = {
        {"", 0, false, 0.0, false},   {"12", 12, false, 12.0, false}, {"12.5", 0, true, 12.5, false},
        {"t", 0, true, 0.0, true},    {"T", 0, true, 0.0, true},      {"true", 0, true, 0.0, false},
        {"1", 1, false, 1.0, false},  {"-7", -7, false, -7.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TXField f;
        // The field holds the display's text of its value.
        f.value = DisplayDecimal(QString::fromLatin1(c.value));
        if (c.integerFails)
            EXPECT_THROW(f.AsInteger(), EConvertError);
        else
            EXPECT_EQ(f.AsInteger(), c.asInteger);
        // "t", "T" and "true" are not numbers. The last has to be named separately because its
        // asBoolean is false.
        if (c.asBoolean || QByteArray(c.value) == "true")
            EXPECT_THROW(f.AsFloat(), EConvertError);
        else
            EXPECT_DOUBLE_EQ(f.AsFloat(), c.asFloat);
        EXPECT_EQ(f.AsBoolean(), c.asBoolean);
    }
}

TEST(XField, EmptyIsTheDummyDateAndBooleanWritesStayInTheObject)
{
    TXField f;
    EXPECT_DOUBLE_EQ(f.AsDateTime(), EncodeDate(1900, 1, 1));
    EXPECT_DOUBLE_EQ(f.AsDate(), EncodeDate(1900, 1, 1));
    f.value = DisplayDate("14/12/2026 10:30:00");
    EXPECT_DOUBLE_EQ(f.AsDateTime(), EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0));
    // AsDate refuses a text that carries a time, while AsDateTime has just read the same one. A
    // caller has to pick the reader that fits the text.
    EXPECT_THROW(f.AsDate(), EConvertError);
    int passed = 0;
    // XSetValue is the way a field's write reaches the dataset. SetAsBoolean changes the object's
    // own value without calling it, and SetAsInteger calls it once.
    f.XSetValue = [&](const QString&, const QString&) { ++passed; };
    f.SetAsBoolean(true);
    EXPECT_EQ(f.AsString(), "t");
    EXPECT_EQ(passed, 0);
    f.SetAsInteger(5);
    EXPECT_EQ(passed, 1);
}

TEST(LostConnection, WordsOfTheEngineAndOfMariaDB)
{
    struct Case {
        const char* message;
        bool lost;
    };
    // The last two messages are answers of a server that is still connected, so they must not
    // count as a lost connection.
    const Case cases[] = {
        {"server closed the connection unexpectedly", true},
        {"MySQL server has gone away", true},
        {"Lost connection to MySQL server during query", true},
        {"Communication link failure", true},
        {"ORA-03113: end-of-file on communication channel", true},
        {"syntax error at or near \"selec\"", false},
        {"duplicate key value violates unique constraint \"t_pkey\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(HasLostConnectionWords(QString::fromLatin1(c.message)), c.lost);
    }
}

// Values are put in for the markers that the parameter list was built from, and only there.
TEST(Markers, SubstitutionReadsTheTextAsTheParameterListDoes)
{
    // Colons that are no markers: casts, quoted texts and names, comments, dollar-quoted bodies,
    // the := assignment and a colon at the end. The last text depends on the server kind: a
    // backslash escapes the quote in PostgreSQL's E'' string, and # starts a comment in MariaDB.
    const char* texts[] = {
        "select * from t where a = :a and b=:B",
        "where x = ':no' and y = \"c:d\" and z = `e:f` and w = :w",
        "select a::int from t where b = :b",
        "-- :c is gone\nwhere d = :d /* :e */ and f = :f_1",
        "do $$ begin x := :no; end $$; select :y, $tag$ :z $tag$, :\"my name\"",
        "select $1, a$b, :p from t where q = 'it''s :x'",
        "begin x := 1; end",
        "ends with :",
        "select E'a\\':x', :y # :z\n, :w",
    };
    for (const std::optional<TDbKind> kind : {std::optional<TDbKind>(), std::optional(TDbKind::Postgre),
                                              std::optional(TDbKind::MariaDb)}) {
        for (const char* t : texts) {
            SCOPED_TRACE(std::string(t) + " " + (kind ? DbKindKey(*kind).toStdString() : "(no kind)"));
            TParams params;
            // ParseSQL returns the text with a question mark for each marker. Substituting the
            // same sign below must therefore give an identical text, whichever reading the kind
            // calls for.
            const QString positional = params.ParseSQL(QString::fromLatin1(t), true, kind);
            int calls = 0;
            const QString substituted = SubstituteMarkers(
                QString::fromLatin1(t),
                [&](int index) {
                    // The callback gets the marker's position in the text, counted from 0. A
                    // skipped or repeated marker would shift the values that belong to the later
                    // ones.
                    EXPECT_EQ(index, calls);
                    ++calls;
                    return QStringLiteral("?");
                },
                kind);
            EXPECT_EQ(substituted, positional);
            EXPECT_EQ(calls, params.Count());
        }
    }
}

namespace {

// A dbExpress connection record that is not connected: every statement fails as a lost
// connection, and the reconnect callback counts its calls.
struct Unconnected : Backend {
    int reconnects = 0;
    // What the reconnect callback reports. Even when it is true the connection stays unusable, so
    // the next try fails again.
    bool answer = true;
    Unconnected() : Backend("dbx")
    {
        c.dbx = std::make_unique<TDbxConnection>();
        // The callback holds the address of this object, so the object must stay where it was
        // built.
        c.ReConnectToDatabase = [this] {
            ++reconnects;
            return answer;
        };
    }
};

} // namespace

// A successful reconnect leads to another try, and since the record never really connects, the
// tries run up to kMaxStatementRetries before the last error is raised. A reconnect that answers
// false is called once, and the statement then returns without an error.
TEST(XDSRetries, ALostConnectionIsRetriedWithinBounds)
{
    struct Case {
        const char* label;
        // IsService alone stops the retries, and IsUtil beside it allows them again. With
        // reconnectDb off the callback is not called at all.
        bool service, util, localDb, reconnectDb, answer;
        bool viaExec;
        int reconnects;
        const char* error; // nullptr: returns quietly
    };
    const Case cases[] = {
        {"open: retried, then the last error", false, false, false, true, true, false, TXDS::kMaxStatementRetries,
         "Not connected to the database"},
        {"execsql: the same", false, false, false, true, true, true, TXDS::kMaxStatementRetries,
         "Not connected to the database"},
        {"a refused reconnect returns quietly", false, false, false, true, false, false, 1, nullptr},
        {"a service raises at once", true, false, false, true, true, false, 0, "Not connected to the database"},
        {"a utility service reconnects", true, true, false, true, true, false, TXDS::kMaxStatementRetries,
         "Not connected to the database"},
        {"reconnecting switched off", false, false, false, false, true, true, 0, "Not connected to the database"},
        {"local datasets make open raise", false, false, true, true, true, false, 0,
         "Not connected to the database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Unconnected b;
        b.answer = c.answer;
        b.gf.IsService = c.service;
        b.gf.IsUtil = c.util;
        b.gf.QvpLocalDB = c.localDb;
        b.gf.ReConnectDB = c.reconnectDb;
        TXDS q("q", &b.c, &b.gf);
        q.SetSqlText("select 1");
        const QString error = MessageOf([&] { c.viaExec ? q.execsql() : q.open(); });
        EXPECT_EQ(error, c.error ? QString::fromLatin1(c.error) : QStringLiteral("(no error)"));
        EXPECT_EQ(b.reconnects, c.reconnects);
    }
}

TEST(XDSRetries, NetworkIssueInsteadOfARepeatWhenTheCallerAsks)
{
    {
        Unconnected b;
        // Asks for an error after the reconnect instead of a silent repeat. The connection is
        // renewed once, and the update is left for the caller to run again.
        b.gf.RaiseErrOnDBReconnect = true;
        TXDS q("q", &b.c, &b.gf);
        q.SetSqlText("update t set a = 1");
        EXPECT_EQ(MessageOf([&] { q.execsql(); }), "Network issue. Please try again.");
        EXPECT_EQ(b.reconnects, 1);
        EXPECT_FALSE(b.gf.RaiseErrOnDBReconnect) << "execsql clears the request";
    }
    {
        Unconnected b;
        b.gf.RaiseErrOnDBReconnect = true;
        TXDS q("q", &b.c, &b.gf);
        q.SetBuffered(true);
        q.CDS->SetCommandText("select 1");
        EXPECT_EQ(MessageOf([&] { q.open(); }), "Network issue. Please try again.");
        EXPECT_EQ(b.reconnects, 1);
        EXPECT_TRUE(b.gf.RaiseErrOnDBReconnect) << "the buffered forms leave it set";
    }
}

TEST(XDSRetries, ABufferedWriteIsRetriedWithinBoundsAndNeverDroppedQuietly)
{
    for (bool callback : {true, false}) {
        SCOPED_TRACE(callback ? "reconnect callback" : "no reconnect callback");
        Unconnected b;
        b.gf.ReConnectDB = true;
        // Without a callback nothing can reconnect, yet Post still has to raise, so the write is
        // not taken for done.
        if (!callback)
            b.c.ReConnectToDatabase = nullptr;
        TXDS q("q", &b.c, &b.gf);
        q.SetBuffered(true);
        // Append names the table, Submit queues a value for a field, and Post sends what is
        // queued. The failed Post leaves the queued value in Flds.
        q.Append("t");
        q.Submit("a", "1", "n");
        EXPECT_EQ(MessageOf([&] { q.Post(); }), "Not connected to the database");
        EXPECT_EQ(b.reconnects, callback ? TXDS::kMaxStatementRetries : 0);
        EXPECT_EQ(q.Flds->Count(), 1) << "a failed write keeps its pending values";
    }
}

TEST(XDSDateChange, ASessionPastTheServersMidnightIsEnded)
{
    struct Case {
        double loadedDaysAgo;
        bool ended;
    };
    for (const Case& c : {Case{1.0, true}, Case{0.0, false}}) {
        SCOPED_TRACE(c.loadedDaysAgo);
        Unconnected b;
        b.gf.ReConnectDB = false;
        // Five minutes past midnight on the 15th. Loaded one day earlier means the 14th, which
        // ends the session, while loaded at the same moment is the same day and shows no message.
        const TDateTime server = EncodeDate(2026, 12, 15) + EncodeTime(0, 5, 0, 0);
        b.c.ServerDateTime = [&] { return server; };
        b.gf.AppVarsLoadDateTime = server - c.loadedDaysAgo;
        b.gf.SysCrossDate = true;
        TRecorderUI rec;
        TScopedUI scope(rec);
        TXDS q("q", &b.c, &b.gf);
        q.SetSqlText("select 1");
        EXPECT_THROW(q.open(), EDatabaseError) << "the open itself goes on";
        EXPECT_TRUE(b.gf.SysCrossDate);
        // Ending the session is a flag and a message, not an exception. The error caught above
        // comes from the unconnected open.
        EXPECT_EQ(b.gf.AppTerminate, c.ended);
        if (c.ended)
            EXPECT_EQ(rec.Texts(), QStringList{"Logged in Quvera on " + DisplayDate("14/12/2026") + ". Needs to login again..."});
        else
            EXPECT_EQ(rec.Count(), 0);
    }
}
