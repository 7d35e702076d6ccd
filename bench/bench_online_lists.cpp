// The go-online window's "Show all" on PostgreSQL, offscreen: 5,000 structures of the application
// and 5,000 status rows of the definition application listed, against a bare loop over the same
// two queries (opened buffered, every column of every row read as text).

#include "BenchRatio.h"
#include "BenchServers.h"

#include "ClientDataSet.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uGoOnLineSaveTstruct.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

using qvbench::Server;

// Sets the rows generated in both tables and also the count the list is checked against, so
// changing it here keeps data and check in step. The ratio's label in main repeats the number as
// text.
constexpr int kRows = 5000;

QTemporaryDir& Home()
{
    static QTemporaryDir dir;
    return dir;
}

// Prepares two filled tables, the session and the provider for the window. Unlike a conversion,
// listing changes nothing, so no table has to be reset between passes.
struct Target {
    Server S;
    QString Db, Bare;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;

    explicit Target(const Server& s) : S(s)
    {
        Db = QStringLiteral("qvbenchonlst_%1").arg(QCoreApplication::applicationPid());
        Bare = QStringLiteral("benchonlst_bare");
        qvbench::OpenFreshDatabase(s, Bare, Db);
        qvbench::CreateConnectionNumbers(Bare, true);
        qvbench::Exec(Bare, QStringLiteral("create table tstructs (name varchar(15), caption varchar(50), "
                                           "updatedon timestamp)"));
        qvbench::Exec(Bare, QStringLiteral("create table iviews (name varchar(15), caption varchar(50), "
                                           "updatedon timestamp)"));
        // PostgreSQL folds unquoted names to lower case, so QvOnLineStatus here, qvonlinestatus in
        // the insert and QvOnlineStatus in the reference query are one table.
        qvbench::Exec(Bare, QStringLiteral("CREATE TABLE QvOnLineStatus(StructType varchar(10),StructName varchar(10), "
                                           "StructCaption varchar(300), UpdatedOn Timestamp,ConvertedOn Timestamp,"
                                           "Convertedby varchar(100), status varchar(10), ErrDetails Text)"));
        // Generates s1 to s5000, each a minute later than the one before: s1 is dated 08:01 on
        // January 1 and s5000, 5,000 minutes or 3 days 11 hours 20 minutes after the start, 19:20
        // on January 4.
        qvbench::Exec(Bare, QStringLiteral("insert into tstructs select 's' || i, 'Structure ' || i, "
                                           "timestamp '2026-01-01 08:00:00' + i * interval '1 minute' "
                                           "from generate_series(1, %1) i")
                                .arg(kRows));
        // The names repeat s1 to s5000, so each structure finds its status row. Every seventh one
        // is an Error, which makes 714 errors and 4,286 saved ones.
        qvbench::Exec(Bare, QStringLiteral("insert into qvonlinestatus (structtype, structname, structcaption, "
                                           "convertedon, status) select 'TStruct', 's' || i, 'Structure ' || i, "
                                           "timestamp '2026-02-01 08:00:00' + i * interval '1 minute', "
                                           "case when i % 7 = 0 then 'Error' else 'Saved' end "
                                           "from generate_series(1, %1) i")
                                .arg(kRows));
        qvbench::WriteSignIn(Home().path(), s, Db, QStringLiteral("postgre"), QString());
        Session = std::make_unique<TDBManager>();
        // Has to point to the folder of the sign-in before the connection is opened by name.
        Session->gf->exepath = Home().path();
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase(QStringLiteral("app"));
        Session->gf->StartPath = Home().path() + QStringLiteral("/");
        Session->gf->AppName = QStringLiteral("app");
        Session->gf->connectionname = QStringLiteral("app");
        Session->gf->username = QStringLiteral("bench");
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    ~Target()
    {
        // The provider works on the session, and the session's connection would block the drop,
        // hence this order.
        Store.reset();
        Session.reset();
        qvbench::DropFreshDatabase(S, Bare, Db);
    }
};

std::unique_ptr<Target>& Pg()
{
    static std::unique_ptr<Target> t;
    return t;
}

void BM_ShowAll(benchmark::State& state)
{
    if (!Pg())
        return state.SkipWithError("no PostgreSQL test server");
    // The window is built once, outside the timing, and is a local: it is gone before main
    // releases the provider whose raw pointer it holds.
    TfmGoOnLineSaveTstruct f;
    f.Qvpro = Pg()->Store.get();
    f.defQvpro = Pg()->Store.get();
    // setChecked does not emit clicked(), so the handler is called by hand in the loop with the
    // button already in the state it expects.
    f.rbShowAll->setChecked(true);
    for (auto _ : state) {
        f.rbShowAllClick();
        // The count must match exactly. A list that was not emptied between passes would hold
        // 10,000 items on the second one and stop the run, just as a short list would.
        if (f.listStructures->topLevelItemCount() != kRows)
            return state.SkipWithError("the list is not complete");
    }
}

// The same two queries, every value read as text.
void BM_ShowAll_bare(benchmark::State& state)
{
    if (!Pg())
        return state.SkipWithError("no PostgreSQL test server");
    TDBManager& dbm = *Pg()->Session;
    const QString sqls[] = {
        QStringLiteral("select distinct(name) as name, '1' as srlno, 'TStruct' as stype, caption,updatedon from tstructs "
                       "order by name"),
        QStringLiteral("select structname,convertedon,status from QvOnlineStatus where StructType = 'TStruct' order by "
                       "structname")};
    for (auto _ : state) {
        qint64 chars = 0;
        for (const QString& sql : sqls) {
            // The caller owns the data set that GetXDS returns, and a fresh one is used for each
            // query. Buffering is switched on before open().
            std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
            q->SetBuffered(true);
            q->CDS->SetCommandText(sql);
            q->open();
            TClientDataSet& c = *q->CDS;
            for (c.First(); !c.Eof(); c.Next())
                for (int i = 0; i < c.FieldCount(); ++i)
                    chars += c.Fields(i)->AsString().size();
            q->close();
        }
        // The sum serves no other purpose than to give the reads a result the compiler has to
        // keep.
        benchmark::DoNotOptimize(chars);
    }
}

BENCHMARK(BM_ShowAll)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ShowAll_bare)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin in the QApplication constructor, so the variable has to be set
    // before it. The window then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("QVPMANAGER_HOME", Home().path().toLocal8Bit());
    QDir::setCurrent(Home().path());
    const Server s = qvbench::FindServer("PG");
    if (!s.Host.isEmpty())
        Pg() = std::make_unique<Target>(s);
    else
        qvbench::ReportMissingServers("bench_online_lists");
    const int rc = qvbench::RunWithRatios(
        argc, argv, {{"Show all over 5,000 structures and status rows / bare loop over the two queries", "BM_ShowAll",
                      "BM_ShowAll_bare"}});
    // The session must close and the database be dropped before app goes out of scope.
    Pg().reset();
    return rc;
}
