// A 50 MB blob written and read back in pieces of 30000 bytes over blobno rows (the session's
// WriteBlob and ReadBlob with a file) against one INSERT and one SELECT of the whole value through
// a bare QtSql connection, on PostgreSQL and on MariaDB.
//
// The servers are those of scripts/test-servers, found through QV_TEST_PG_* and QV_TEST_MY_*.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using qvbench::FindServer;
using qvbench::Scramble;
using qvbench::Server;

namespace {

// 52428800 bytes. In pieces of 30000 that makes 1748 rows: 1747 full ones and a last one of 18800
// bytes.
constexpr int kBytes = 50 * 1024 * 1024;


// One server's side of the comparison: a fresh database with a table for each method, a manager
// session for the pieces, a bare connection for the whole value, and the source file both read.
// The constructor does all the setup, so none of it is timed.
class Target {
public:
    Target(const Server& s, const QString& home) : FServer(s), FHome(home)
    {
        const bool pg = s.Kind == QLatin1String("PG");
        FDb = QStringLiteral("qvbenchlob_%1").arg(QCoreApplication::applicationPid());
        // The name of the bare QtSql connection, one per kind of server, so both targets can exist
        // at once.
        FBare = QStringLiteral("bench_lob_") + s.Kind;
        qvbench::OpenFreshDatabase(s, FBare, FDb);
        // Keyed by name and piece number, as the platform's tables of pieces are.
        Exec(pg ? "create table docs (name varchar(20), blobno integer, data bytea, primary key (name, blobno))"
                : "create table docs (name varchar(20), blobno integer, data longblob, primary key (name, blobno))");
        // A first piece without data, giving the condition name = 'a' a row to match before
        // anything is written.
        Exec("insert into docs (name, blobno) values ('a', 1)");
        Exec(pg ? "create table whole (data bytea)" : "create table whole (data longblob)");
        if (!pg) {
            // The reference sends the whole value in one statement, which MariaDB's default
            // packet limit (16 MB) refuses; the setting applies to connections made after it.
            Exec("set global max_allowed_packet = 134217728");
            // Closed and reopened under the same name, so that this connection gets the new limit
            // of 128 MB. The manager's session is opened further down and gets it too.
            QSqlDatabase bare = QSqlDatabase::database(FBare, false);
            bare.close();
            if (!bare.open())
                throw std::runtime_error(bare.lastError().text().toStdString());
        }

        QFile pwd(home + "/" + s.User + ".pwd");
        pwd.open(QIODevice::WriteOnly);
        pwd.write(Scramble(s.Password).toLatin1());
        pwd.close();
        QFile apps(home + "/qvapps.xml");
        apps.open(QIODevice::WriteOnly);
        // Describes one application named app, the name passed to ConnectToDatabase below. Account
        // and database are joined by a backslash. The chained arg calls fill the lowest markers
        // left, so their order has to follow the numbering.
        apps.write(QStringLiteral("<connections><app><db>%1</db><driver>dbx</driver><dbcon>%2:%3</dbcon>"
                                  "<dbuser>%4\\%5</dbuser><pwd>%6</pwd></app></connections>")
                       .arg(pg ? "postgre" : "mariadb", s.Host)
                       .arg(s.Port)
                       .arg(s.User, FDb, s.Password)
                       .toUtf8());
        // Closed so that the contents are on disk before the session looks for its connection.
        apps.close();
        Session = std::make_unique<TDBManager>();
        Session->gf->exepath = home;
        Session->gf->StartPath = home + u'/';
        // An application login with the stored password, taking no connection number.
        Session->remoteOpen = false;
        Session->SetDefaultValues = false;
        QDir::setCurrent(home);
        Session->ConnectToDatabase("app");

        Value.resize(kBytes);
        // A fixed pattern, the same in every run: bytes 0, 1 and 2 are 0, 221 and 187. The product
        // is unsigned because it passes the int range from i = 271182 on, where signed overflow
        // would be undefined.
        for (int i = 0; i < kBytes; ++i)
            Value[i] = char((unsigned(i) * 7919u) >> 3);
        QFile src(Source());
        src.open(QIODevice::WriteOnly);
        src.write(Value);
    }

    ~Target()
    {
        // The manager's connection is closed first, before its database is dropped.
        Session.reset();
        {
            // The block ends the life of this handle, since removeDatabase below expects no copies
            // of the connection to be left.
            QSqlDatabase db = QSqlDatabase::database(FBare, false);
            db.close();
            // PostgreSQL cannot drop the database a connection is using, so the bare connection
            // moves to postgres; for MariaDB it selects none.
            db.setDatabaseName(FServer.Kind == QLatin1String("PG") ? "postgres" : "");
            db.open();
        }
        Exec(FServer.Kind == QLatin1String("PG") ? "drop database if exists " + FDb + " with (force)"
                                                  : "drop database if exists " + FDb);
        QSqlDatabase::database(FBare, false).close();
        QSqlDatabase::removeDatabase(FBare);
    }

    void Exec(const QString& sql)
    {
        // The second argument false returns the connection as it is, without trying to open it.
        QSqlQuery q(QSqlDatabase::database(FBare, false));
        if (!q.exec(sql))
            throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
    }

    QString Source() const { return FHome + "/source.bin"; }
    QString Back() const { return FHome + "/back.bin"; }
    QSqlDatabase Bare() const { return QSqlDatabase::database(FBare, false); }

    std::unique_ptr<TDBManager> Session;
    QByteArray Value;

private:
    Server FServer;
    QString FHome, FDb, FBare;
};

// Global because the registered benchmarks keep plain pointers to them until they run; main
// releases them itself.
std::unique_ptr<Target> gPg, gMy;

// Goes from file to table and back to a file through the session. The check compares the size, not
// the contents.
void Pieces(benchmark::State& state, Target* t)
{
    for (auto _ : state) {
        t->Session->WriteBlob("data", "docs", "name = 'a'", t->Source());
        t->Session->ReadBlob("data", "docs", "name = 'a'", t->Back());
        if (QFileInfo(t->Back()).size() != kBytes)
            state.SkipWithError("wrong size read back");
    }
}

void Whole(benchmark::State& state, Target* t)
{
    for (auto _ : state) {
        // The reference reads the file and writes the result as the pieces path does.
        QFile src(t->Source());
        src.open(QIODevice::ReadOnly);
        const QByteArray bytes = src.readAll();
        QSqlQuery del(t->Bare());
        // Leaves the table empty, so the select below finds exactly the row just inserted. This
        // statement is part of the measured time.
        del.exec("delete from whole");
        QSqlQuery ins(t->Bare());
        ins.prepare("insert into whole (data) values (?)");
        ins.addBindValue(bytes);
        if (!ins.exec())
            state.SkipWithError("insert failed");
        QSqlQuery sel(t->Bare());
        // Tells the driver that rows are read once in order, so it need not cache the large value
        // for moving back.
        sel.setForwardOnly(true);
        if (!sel.exec("select data from whole") || !sel.next())
            state.SkipWithError("select failed");
        QFile back(t->Back());
        back.open(QIODevice::WriteOnly);
        back.write(sel.value(0).toByteArray());
        // Closed first, so that buffered bytes are written before the size is taken.
        back.close();
        if (QFileInfo(t->Back()).size() != kBytes)
            state.SkipWithError("wrong size read back");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Set before the targets are built, as their constructors create the sessions.
    qputenv("QVPMANAGER_HOME", home.path().toUtf8());
    const Server pg = FindServer("PG");
    const Server my = FindServer("MY");
    std::vector<qvbench::RatioPair> pairs;
    // A server that is not found adds neither benchmarks nor a ratio pair, and the other one still
    // runs.
    if (pg.Found) {
        // Each server gets its own folder, because both targets write files with the same names,
        // such as qvapps.xml and source.bin.
        QDir().mkpath(home.path() + "/pg");
        gPg = std::make_unique<Target>(pg, home.path() + "/pg");
        benchmark::RegisterBenchmark("Blob50MB_Pieces_PG", Pieces, gPg.get())->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("Blob50MB_Whole_PG", Whole, gPg.get())->Unit(benchmark::kMillisecond)->Iterations(3);
        pairs.push_back({"50 MB blob in pieces / whole, PostgreSQL (at most 1.3)", "Blob50MB_Pieces_PG",
                         "Blob50MB_Whole_PG"});
    }
    if (my.Found) {
        QDir().mkpath(home.path() + "/my");
        gMy = std::make_unique<Target>(my, home.path() + "/my");
        benchmark::RegisterBenchmark("Blob50MB_Pieces_MY", Pieces, gMy.get())->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("Blob50MB_Whole_MY", Whole, gMy.get())->Unit(benchmark::kMillisecond)->Iterations(3);
        pairs.push_back({"50 MB blob in pieces / whole, MariaDB (at most 1.3)", "Blob50MB_Pieces_MY",
                         "Blob50MB_Whole_MY"});
    }
    const int rc = qvbench::RunWithRatios(argc, argv, pairs);
    // Released while the application object and the temporary folder still exist: the destructors
    // need QtSql to drop the databases.
    gPg.reset();
    gMy.reset();
    return rc;
}
