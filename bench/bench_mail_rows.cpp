// "iview rows" mail definitions on PostgreSQL: one definition over an iview of 1,000 plain rows,
// each row a mail to the plain listener of the SMTP sink of scripts/test-servers, against 1,000
// TXSMTP::SendMail calls of the same mail nodes, prepared beforehand (goal: at most 1.5 times).
// The sink's copies of these mails are removed afterwards.

#include "BenchRatio.h"
#include "BenchServers.h"

#include "StringList.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uSendEMail.h"
#include "uXSMTP.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 1000;
const QString kDb = QStringLiteral("qvbenchmailrows");
const QString kConn = QStringLiteral("benchmailrows_bare");

// Fixture shared by both benchmarks, built once. The constructor catches its own exceptions and
// leaves the reason in Error, so the object always comes to exist and its destructor runs even
// after a set-up that broke off half way.
struct TWorld {
    qvbench::Server Server;
    // Set only by the last step of the constructor; while it is false the benchmarks skip with
    // Error.
    bool Ready = false;
    QString Error, MailDir;
    QTemporaryDir Home;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    std::unique_ptr<TMarvexEVAL> Main;
    // One self-contained document per mail, filled by the untimed run and replayed by
    // BM_PreparedSendMail.
    std::vector<IXMLDocument> Nodes;

    TWorld()
    {
        Server = qvbench::FindServer("PG");
        // toInt gives 0 for an unset or non-numeric variable, so the test for port <= 0 covers
        // both.
        const int port = qEnvironmentVariable("QV_TEST_SMTP_PORT").toInt();
        if (!Server.Found || port <= 0) {
            Error = QStringLiteral("the PostgreSQL server or the SMTP sink is not running (scripts/test-servers start)");
            return;
        }
        // Stays empty after the early return above, and the destructor then leaves the mail folder
        // alone.
        MailDir = qEnvironmentVariable("QV_TEST_SMTP_MAILDIR");
        try {
            qvbench::OpenFreshDatabase(Server, kConn, kDb);
            qvbench::Exec(kConn, QStringLiteral("create table iviews (name varchar(15), caption varchar(50), props text, "
                                                "blobno numeric(3), updatedon varchar(25), CreatedOn varchar(25), "
                                                "ImportedOn varchar(25), CreatedBy varchar(25), UpdatedBy varchar(25), "
                                                "ImportedBy varchar(25), readonly varchar(1), updusername varchar(25), "
                                                "primary key (name, blobno))"));
            qvbench::Exec(kConn, QStringLiteral("create table emaildef (emaildefname varchar(50), qvp_emailsource varchar(20), "
                                                "qvp_emailtransid varchar(10), qvp_emailiview varchar(20), qvp_emailto "
                                                "varchar(200), qvp_emailcc varchar(200), qvp_emailbcc varchar(200), "
                                                "qvp_emailsubject varchar(200), qvp_emailattachment varchar(200), "
                                                "qvp_emailbody text, qvp_emailattachrenamelist varchar(200))"));
            qvbench::Exec(kConn, QStringLiteral("create table benchcust (name varchar(20), email varchar(100))"));
            qvbench::Exec(kConn, QStringLiteral("insert into benchcust select 'c' || lpad(i::text, 4, '0'), "
                                                "'benchrow-' || i || '@example.test' from generate_series(1, %1) i")
                                     .arg(kRows));
            // The iview name custs must match the structure stored below, and :email and :name the
            // columns its query selects.
            qvbench::Exec(kConn, QStringLiteral("insert into emaildef (emaildefname, qvp_emailsource, qvp_emailiview, "
                                                "qvp_emailto, qvp_emailsubject, qvp_emailbody) values ('rows', "
                                                "'iview rows', 'custs', ':email', 'Hello :name', 'Dear :name')"));
            qvbench::CreateConnectionNumbers(kConn, true);
            qvbench::UseProgramFolder(Home.path());
            qvbench::WriteSignIn(Home.path(), Server, kDb, QStringLiteral("postgre"), QString());
            Session = std::make_unique<TDBManager>();
            Session->gf->exepath = Home.path();
            Session->SetDefaultValues = false;
            Session->ConnectToDatabase(QStringLiteral("app"));
            TGeneralFunctions& gf = *Session->gf;
            gf.AppVars = std::make_unique<TStringList>();
            gf.connectionname = Session->Connection->ConnectionName;
            // The trailing slash matters: the folder path below is formed by plain concatenation.
            gf.StartPath = Home.path() + u'/';
            gf.AppName = QStringLiteral("app");
            gf.username = QStringLiteral("bench");
            QDir().mkpath(gf.StartPath + QStringLiteral("Structures/app"));
            gf.MailHost = qEnvironmentVariable("QV_TEST_SMTP_HOST");
            gf.MailPort = QString::number(port);
            gf.MailFrom = QStringLiteral("bench@example.test");
            Store = std::make_unique<TQvProvider>(Session.get());
            IXMLDocument d = LoadXMLData(QStringLiteral("<root></root>"));
            TXMLNode q = d->DocumentElement().AddChild(QStringLiteral("q1"));
            q.SetAttributes(QStringLiteral("cat"), QStringLiteral("sql"));
            q.AddChild(QStringLiteral("a4")).SetText(QStringLiteral("ReportSql"));
            q.AddChild(QStringLiteral("a2")).SetText(QStringLiteral("select name, email from benchcust order by name"));
            Store->SetStructure(QStringLiteral("iviews"), QStringLiteral("custs"), QStringLiteral("custs"), d, false);
            Main = std::make_unique<TMarvexEVAL>(Store.get());
            // One run untimed: it makes the run-log tables and gives the nodes of the reference.
            RunDefinition(true);
            // Both sides must do the same amount of work, so any count other than kRows fails the
            // set-up instead of giving a skewed ratio.
            if (int(Nodes.size()) != kRows)
                throw std::runtime_error("the definition sent " + std::to_string(Nodes.size()) + " mails");
            Ready = true;
        } catch (const std::exception& e) {
            Error = QString::fromUtf8(e.what());
        }
    }
    ~TWorld()
    {
        // Released in reverse order of construction, since Main was given Store and Store was
        // given Session. Left to the members' own destruction, they would outlive this body, and
        // PostgreSQL refuses a plain drop of a database that still has sessions.
        Main.reset();
        Store.reset();
        Session.reset();
        // After an early return, or a failure before the connection was registered, there is
        // nothing to drop.
        if (Server.Found && QSqlDatabase::contains(kConn))
            qvbench::DropFreshDatabase(Server, kConn, kDb);
        if (MailDir.isEmpty())
            return;
        QDir d(MailDir);
        // entryList returns a finished list, so removing files inside the loop does not disturb
        // it.
        for (const QString& n : d.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile f(d.filePath(n));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            f.close();
            const QStringList to = o[QStringLiteral("rcpttos")].toVariant().toStringList();
            // Only the first recipient is tested; mails to other addresses stay in the folder.
            if (!to.isEmpty() && to.front().startsWith(QLatin1String("benchrow-"))) {
                QFile::remove(d.filePath(n));
                // The name up to its first dot links the pair: 12.json goes together with 12.eml.
                QFile::remove(d.filePath(n.section(u'.', 0, 0) + QStringLiteral(".eml")));
            }
        }
    }

    // Both benchmarks send through here with a new TXSMTP per mail, so the cost of one sending
    // weighs on both alike.
    QString Send(const TXMLNode& n)
    {
        TXSMTP s;
        s.Qvpro = Store.get();
        s.Parser = Main.get();
        return s.SendMail(n);
    }

    // Each call uses a new TSendEMail. With keepNodes the mails are appended to Nodes without
    // clearing it, so a second such call would double the reference.
    void RunDefinition(bool keepNodes)
    {
        TSendEMail m(Store.get());
        m.MainParser = Main.get();
        m.OnSendMail = [this, keepNodes](const TXMLNode& n) {
            if (keepNodes)
                Nodes.push_back(LoadXMLData(n.XML()));
            return Send(n);
        };
        m.SendEMail(QStringLiteral("rows"), QString());
    }
};

TWorld& World()
{
    // Built on the first call, which comes from a benchmark and so after main has made the
    // QCoreApplication. A failed set-up is not tried again.
    static TWorld w;
    return w;
}

void BM_IviewRows(benchmark::State& state)
{
    // Fetched before the timed loop, so the set-up stays out of the measurement.
    TWorld& w = World();
    if (!w.Ready)
        return state.SkipWithError(w.Error.toStdString().c_str());
    // Passing false keeps the copying of nodes out of the measured time.
    for (auto _ : state)
        w.RunDefinition(false);
}

void BM_PreparedSendMail(benchmark::State& state)
{
    TWorld& w = World();
    if (!w.Ready)
        return state.SkipWithError(w.Error.toStdString().c_str());
    // Nodes is filled by the set-up, so this benchmark also works when run without the other.
    for (auto _ : state)
        for (const IXMLDocument& d : w.Nodes)
            w.Send(d->DocumentElement());
}

// One iteration is already 1,000 mails, so three repetitions send 3,000 per side.
BENCHMARK(BM_IviewRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PreparedSendMail)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The two benchmark names must match the registered functions exactly, as they are plain
    // strings the compiler cannot check.
    const int rc = qvbench::RunWithRatios(
        argc, argv,
        {{"\"iview rows\" over 1,000 rows / 1,000 SendMail of the prepared nodes", "BM_IviewRows", "BM_PreparedSendMail"}});
    return rc;
}
