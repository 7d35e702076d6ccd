// The workflow's role-user lookup on the test servers, against the same SELECT through QSqlQuery
// in the same run: GetRoleUsers over 10,000 users holding three roles with date windows (some
// ended, some not begun, some open), the reference binding the same date-time twice and reading
// every row's two columns. Prints the ratios of the mean times.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkFlowRuntime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Has to be a multiple of 1,000, the size of an insert batch below: 10,500 would store 11,000
// users.
constexpr int kUsers = 10000;
const QString kDb = QStringLiteral("qvbenchworkflow");
// The SELECT of the reference spells out the same three roles, so both have to change together.
const QString kRoles = QStringLiteral("r1,r2,r3");

// State for one server, built once by Prepare and shared by its two benchmarks. Each member from
// Provider on holds raw pointers to earlier ones, which is why main releases them from the last to
// the first.
struct TBench {
    qvbench::Server Server;
    QString Conn;
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Provider;
    std::unique_ptr<TMarvexEVAL> Parser;
    std::unique_ptr<TWorkflowRuntime> Runtime;
    bool Pg = false, Ready = false;
    int Rows = 0;
};

// Keyed by server, true for PostgreSQL. Adding a second entry to a map doesn't move the first, so
// references returned by Prepare stay valid.
std::map<bool, TBench> gBench;

TBench& Prepare(bool pg)
{
    // Creates the entry even when no server is found; main therefore checks Found before it drops
    // anything.
    TBench& b = gBench[pg];
    if (b.Ready)
        return b;
    b.Pg = pg;
    b.Server = qvbench::FindServer(pg ? "PG" : "MY", pg ? "PG" : "MY");
    if (!b.Server.Found)
        return b;
    b.Conn = pg ? QStringLiteral("benchwf_pg") : QStringLiteral("benchwf_my");
    qvbench::OpenFreshDatabase(b.Server, b.Conn, kDb);
    const QString ts = pg ? QStringLiteral("timestamp") : QStringLiteral("datetime");
    qvbench::Exec(b.Conn, "create table qvusers (username varchar(30) primary key, actflag varchar(1))");
    qvbench::Exec(b.Conn, "create table qvuserlevelgroups (username varchar(30), usergroup varchar(30), startdate " + ts
                              + " null, enddate " + ts + " null)");
    qvbench::Exec(b.Conn, "create table qvattachworkflow (wkid varchar(15), transid varchar(5))");
    qvbench::Exec(b.Conn, "create table qvtempuserfields (fldname varchar(50))");
    qvbench::CreateConnectionNumbers(b.Conn, pg);
    for (int start = 0; start < kUsers; start += 1000) {
        QString u = QStringLiteral("insert into qvusers values "), g = QStringLiteral("insert into qvuserlevelgroups values ");
        for (int i = start; i < start + 1000; ++i) {
            // Padded to five digits, as in u00042.
            const QString name = QStringLiteral("u%1").arg(i, 5, 10, QLatin1Char('0'));
            const QString sep = i == start ? QString() : QStringLiteral(",");
            // Every tenth user gets F and is filtered out by the lookup. Of the others, multiples
            // of 3 have no flag, which counts as active, and the rest have t: user 10 is out, 9
            // and 8 are in.
            u += sep + "('" + name + "'," + (i % 10 == 0 ? "'F'" : i % 3 == 0 ? "null" : "'t'") + ")";
            const QString role = QStringLiteral("r%1").arg(i % 3 + 1);
            // Open windows, windows that ended, windows that have not begun.
            const QString window = i % 7 == 0   ? QStringLiteral("'2000-01-01', '2001-01-01'")
                                   : i % 11 == 0 ? QStringLiteral("'2099-01-01', null")
                                   : i % 2 == 0  ? QStringLiteral("null, null")
                                                 : QStringLiteral("'2000-01-01', '2099-12-31'");
            g += sep + "('" + name + "','" + role + "'," + window + ")";
        }
        qvbench::Exec(b.Conn, u);
        qvbench::Exec(b.Conn, g);
    }
    qvbench::Exec(b.Conn, "insert into qvattachworkflow values ('WK1','po')");
    b.Dir = std::make_unique<QTemporaryDir>();
    // The folder and its sign-in file have to be in place before the session connects.
    qvbench::UseProgramFolder(b.Dir->path());
    qvbench::WriteSignIn(b.Dir->path(), b.Server, kDb, pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"), QString());
    b.Session = std::make_unique<TDBManager>();
    b.Session->SetDefaultValues = false;
    b.Session->ConnectToDatabase(QStringLiteral("app"));
    b.Session->gf->lowercase_tablenames = !pg;
    b.Session->gf->AppVars = std::make_unique<TStringList>();
    b.Provider = std::make_unique<TQvProvider>(b.Session.get());
    b.Parser = std::make_unique<TMarvexEVAL>(b.Provider.get());
    b.Runtime = std::make_unique<TWorkflowRuntime>(b.Provider.get());
    b.Runtime->Parser = b.Parser.get();
    // Matches the transaction of the workflow row inserted above.
    b.Runtime->SetTransid(QStringLiteral("po"));
    // Set last, so a setup that broke off with an exception doesn't pass for a finished one.
    b.Ready = true;
    return b;
}

void BM_GetRoleUsers(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("server not available");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The list is created inside the timed part, as in the reference.
        QStringList users;
        b.Runtime->GetRoleUsers(kRoles, users, true);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Taken after the time is recorded; main prints it so that a lookup returning too few
        // users shows up.
        b.Rows = int(users.size());
    }
}

void BM_QSqlQuery(benchmark::State& state, bool pg)
{
    TBench& b = Prepare(pg);
    if (!b.Ready) {
        state.SkipWithError("server not available");
        return;
    }
    // The bare connection that set up the tables, so the reference bypasses the application
    // session for the lookup itself.
    QSqlDatabase db = QSqlDatabase::database(b.Conn);
    // An open end of a window is stored as null and passes its half of the test: a user with null,
    // null always qualifies. The date has two placeholder names because it's compared twice, and
    // both get the same value.
    const QString sql = QStringLiteral(
        "Select a.username,a.usergroup from qvuserlevelgroups a, qvusers b WHERE  a.username = b.Username and "
        "(lower(b.ActFlag) = 't' or (b.ActFlag is null) or (b.ActFlag = '')) and  (a.usergroup in ('r1','r2','r3')) "
        "and ((startdate is not null and :todate >= startdate) or (startdate is null)) and ((enddate is not null and "
        ":todate2 <= enddate) or (enddate is null))");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Fetched inside the timed part, so the cost of asking for the server's time belongs to
        // the reference.
        const QString now = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), b.Session->GetServerDateTime());
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        q.bindValue(QStringLiteral(":todate"), now);
        q.bindValue(QStringLiteral(":todate2"), now);
        q.exec();
        QStringList users;
        while (q.next()) {
            // The second column is read and discarded, so the cost of fetching it is counted too.
            users << q.value(0).toString();
            (void)q.value(1).toString();
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

} // namespace

// The macro alone would name this BM_GetRoleUsers/PG; Name sets the form under which main looks up
// the pair.
BENCHMARK_CAPTURE(BM_GetRoleUsers, PG, true)->Name("BM_GetRoleUsers_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_QSqlQuery, PG, true)->Name("BM_QSqlQuery_PG")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_GetRoleUsers, MY, false)->Name("BM_GetRoleUsers_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_QSqlQuery, MY, false)->Name("BM_QSqlQuery_MY")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qvbench::ReportMissingServers("bench_workflow");
    const int rc = qvbench::RunWithRatios(argc, argv,
                                          {{"GetRoleUsers over 10,000 users / QSqlQuery (PostgreSQL)",
                                            "BM_GetRoleUsers_PG", "BM_QSqlQuery_PG"},
                                           {"GetRoleUsers over 10,000 users / QSqlQuery (MariaDB)",
                                            "BM_GetRoleUsers_MY", "BM_QSqlQuery_MY"}});
    // The map is global and would outlive the application object, so sessions are closed and
    // databases dropped here. An entry without a server holds null pointers, on which reset does
    // nothing, and it prints 0 approvers.
    for (auto& [pg, b] : gBench) {
        std::printf("%s: %d approvers\n", pg ? "PG" : "MY", b.Rows);
        b.Runtime.reset();
        b.Parser.reset();
        b.Provider.reset();
        b.Session.reset();
        if (b.Server.Found)
            qvbench::DropFreshDatabase(b.Server, b.Conn, kDb);
    }
    return rc;
}
