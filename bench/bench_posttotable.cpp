// The action engine's post to table on the test servers: 2,000 PostToTable calls (1,000 new
// keys inserted, then the same 1,000 keys updated) against a QSqlQuery loop of the same bound
// statements: the select of the key, the write of the session's record-id counter for a new row,
// and the insert or the update. Prints the ratio per server (goal: at most 2).

#include "BenchRatio.h"
#include "BenchServers.h"
#include "BenchTarget.h"

#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using qvbench::Server;

// Sets up a scratch database holding one table, pt, and lets two routes write the same rows into
// it: the action engine through a signed-in session, and plain prepared statements over the bare
// connection. Target owns both routes and the nodes parsed in advance. Timed empties the table,
// runs one route under its own clock, then counts the rows over the bare connection once the clock
// has been read. Both routes need the empty table, since whether a key is found decides between
// insert and update.
constexpr int kKeys = 1000;

QTemporaryDir& Home()
{
    // Created on the first call and kept until the process ends; the sign-in data and the log of
    // each session go into this one folder.
    static QTemporaryDir dir;
    return dir;
}

QString Code(int i)
{
    // Pads the number to five digits, so Code(7) is "c00007" and all keys have the same length.
    return QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0'));
}

class Target {
public:
    explicit Target(const Server& s) : FServer(s)
    {
        Pg = s.Pg();
        // The process id keeps two runs at once out of each other's database. FBare is a Qt
        // connection name, known only inside this process, so the server kind is enough to tell
        // the two apart.
        FDb = QStringLiteral("qvbenchpost_%1").arg(QCoreApplication::applicationPid());
        FBare = QStringLiteral("benchpost_bare_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        // Has to precede ConnectToDatabase below, after which a negative ConnectNo counts as a
        // failed set-up.
        qvbench::CreateConnectionNumbers(FBare, Pg);
        const QString n = Pg ? QStringLiteral("numeric") : QStringLiteral("decimal");
        // arg() replaces both places of %1, so ptid and amt get the same number type, with 16
        // digits and with two decimals.
        Exec(QStringLiteral("create table pt (ptid %1(16), code varchar(20), amt %1(12,2), note varchar(40))").arg(n));
        // The lookup by code would otherwise scan the table for each key. The index is not unique,
        // so the table itself would accept a key twice; the row counts in Timed are what catch
        // that.
        Exec(QStringLiteral("create index pt_code on pt (code)"));
        // A session that takes a connection number: the new rows' ids come from it.
        qvbench::WriteSignIn(Home().path(), s, FDb, Pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"),
                             Pg ? s.Password : QString());
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = Home().path();
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        if (Session->Connection->ConnectNo < 0)
            throw std::runtime_error(("no connection number: " + Session->ErrorStr).toStdString());
        Session->gf->StartPath = Home().path() + QStringLiteral("/");
        Session->gf->AppName = QStringLiteral("app");
        Session->gf->connectionname = QStringLiteral("app");
        Session->gf->MaxRecid = 15;
        Session->gf->DoDebug->Qvp_logfname = Home().filePath(QStringLiteral("bench.log"));
        // The provider works on the session and the engine on the provider, both through raw
        // pointers, so each must outlive the one built after it.
        Store = std::make_unique<TQvProvider>(Session.get());
        Engine = std::make_unique<TDoCoreAction>(Store.get());
        // The :amount in the nodes names this variable. Its text has a thousands separator, while
        // the check in Timed looks for 1234.5, so the post has to arrive at the plain number.
        Engine->CoreParser->RegisterVar(QStringLiteral("amount"), u'n', QStringLiteral("1,234.50"));
        // The nodes as an action step carries them, parsed once: inserts first, then updates.
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < kKeys; ++i)
                Docs.push_back(LoadXMLData(
                    QStringLiteral("<p table=\"pt\" primary=\"code\"><code>%1</code><amt>:amount</amt><note>pass %2</note></p>")
                        .arg(Code(i))
                        .arg(pass)));
    }
    ~Target()
    {
        // Reverse order of construction, because of the raw pointers. The session must also be
        // gone before the drop: PostgreSQL refuses to drop a database that still has connections.
        Engine.reset();
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(FServer, FBare, FDb);
    }
    void Exec(const QString& sql) { qvbench::Exec(FBare, sql); }

    // Deletes the rows but keeps the table and its index, so each run starts with no key present.
    void Reset() { Exec(QStringLiteral("delete from pt")); }

    void Posts()
    {
        // The order in Docs matters: the first 1,000 nodes meet an empty table, the next 1,000
        // carry the same codes and meet the rows just written.
        for (const IXMLDocument& d : Docs)
            Engine->PostToTable(d->DocumentElement());
    }

    // The same statements, each prepared once and bound per call.
    void ByHand()
    {
        // The false stops Qt from opening the connection here; the constructor has opened it
        // already.
        QSqlDatabase db = QSqlDatabase::database(FBare, false);
        // One query object per statement, so that each keeps its prepared form through all 2,000
        // rounds.
        QSqlQuery find(db), counter(db), insert(db), update(db);
        find.setForwardOnly(true);
        auto prepare = [](QSqlQuery& q, const QString& sql) {
            if (!q.prepare(sql))
                throw std::runtime_error(q.lastError().text().toStdString());
        };
        prepare(find, QStringLiteral("SELECT * FROM pt WHERE code = :code"));
        // PostgreSQL compares the connection number as text, MariaDB as a number, which is why :cn
        // is bound as a string or an integer further down.
        prepare(counter, Pg ? QStringLiteral("update connectinfo set lastnumber= :lc,lastupdated=now() WHERE "
                                             "CAST(CONNECTNO AS VARCHAR) = :cn")
                            : QStringLiteral("update connectinfo set lastnumber=:lc,lastupdated=sysdate() where "
                                             "connectno = :cn"));
        prepare(insert, QStringLiteral("insert into pt (ptid,code,amt,note) values (:id,:code,:amt,:note)"));
        prepare(update, QStringLiteral("update pt set code=:code,amt=:amt,note=:note where code = :key"));
        auto run = [](QSqlQuery& q) {
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        };
        // Raised before use: the first new row writes 2 to the counter and gets the id 100000002,
        // the thousandth writes 1001 and gets 100001001. A double holds these whole numbers
        // exactly.
        double last = 1;
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < kKeys; ++i) {
                const QString code = Code(i);
                const QString note = QStringLiteral("pass %1").arg(pass);
                find.bindValue(QStringLiteral(":code"), code);
                run(find);
                bool found = false;
                // Reads the result to its end, so the fetch is part of the measured work.
                while (find.next())
                    found = true;
                // In pass 0 no key is found and all rows are inserted; in pass 1 each is found and
                // updated.
                if (!found) {
                    counter.bindValue(QStringLiteral(":lc"), ++last);
                    counter.bindValue(QStringLiteral(":cn"), Pg ? QVariant(QStringLiteral("1")) : QVariant(1));
                    run(counter);
                    insert.bindValue(QStringLiteral(":id"), 100000000.0 + last);
                    insert.bindValue(QStringLiteral(":code"), code);
                    insert.bindValue(QStringLiteral(":amt"), QStringLiteral("1234.50"));
                    insert.bindValue(QStringLiteral(":note"), note);
                    run(insert);
                } else {
                    // The update sets code to the value it already has, so the column needs two
                    // placeholders, :code for the new value and :key for the search.
                    update.bindValue(QStringLiteral(":code"), code);
                    update.bindValue(QStringLiteral(":amt"), QStringLiteral("1234.50"));
                    update.bindValue(QStringLiteral(":note"), note);
                    update.bindValue(QStringLiteral(":key"), code);
                    run(update);
                }
            }
        }
    }

    // The condition is pasted into the statement as it stands, so callers pass only fixed text.
    int Rows(const QString& where)
    {
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        if (!q.exec(QStringLiteral("select count(*) from pt where ") + where) || !q.next())
            throw std::runtime_error("cannot count the rows");
        return q.value(0).toInt();
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    std::unique_ptr<TDoCoreAction> Engine;
    std::vector<IXMLDocument> Docs;

private:
    Server FServer;
    QString FDb, FBare;
};

template <typename F>
void Timed(benchmark::State& state, bool pg, F&& body)
{
    Target* t = qvbench::PrepareTarget<Target>(state, pg);
    if (!t)
        return;
    for (auto _ : state) {
        // Runs before the timer starts, so the delete is not part of the result.
        t->Reset();
        QElapsedTimer timer;
        timer.start();
        body(*t);
        // The library wants seconds: 1,500,000,000 ns are reported as 1.5.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // Both loops leave every key once, updated by the second pass.
        if (t->Rows(QStringLiteral("note = 'pass 1' and amt = 1234.5")) != kKeys || t->Rows(QStringLiteral("1=1")) != kKeys) {
            state.SkipWithError("the rows written are not the expected ones");
            return;
        }
    }
}

void BM_PostToTable_PG(benchmark::State& s) { Timed(s, true, [](Target& t) { t.Posts(); }); }
void BM_QSqlQuery_PG(benchmark::State& s) { Timed(s, true, [](Target& t) { t.ByHand(); }); }
void BM_PostToTable_MY(benchmark::State& s) { Timed(s, false, [](Target& t) { t.Posts(); }); }
void BM_QSqlQuery_MY(benchmark::State& s) { Timed(s, false, [](Target& t) { t.ByHand(); }); }

// With manual time only the span given to SetIterationTime counts; the reset and the row counts
// stay out.
BENCHMARK(BM_PostToTable_PG)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSqlQuery_PG)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostToTable_MY)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSqlQuery_MY)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qvbench::UseProgramFolder(Home().path());
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"2,000 PostToTable calls (half inserts, half updates) / QSqlQuery loop, PostgreSQL", "BM_PostToTable_PG",
          "BM_QSqlQuery_PG"},
         {"2,000 PostToTable calls (half inserts, half updates) / QSqlQuery loop, MariaDB", "BM_PostToTable_MY",
          "BM_QSqlQuery_MY"}});
    // Must happen while app still exists, as Qt's SQL drivers need the application object.
    qvbench::DropTargets<Target>();
    return rc;
}
