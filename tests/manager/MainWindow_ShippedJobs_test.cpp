// The built-in jobs and the shipped invoice iview on an application made by Create Application in
// the main window, on the PostgreSQL and MariaDB of scripts/test-servers: a customer and an
// invoice entered through the shipped structures, then the program itself run as cron runs it
// (qvpmanager --run-job), and what a user checks afterwards: rows, pages, statuses, the error
// logs and the exit status with its line.

#include "WindowTestSupport.h"

#include "SmtpSink.h"
#include "TransferTestSupport.h"

#include "uAppTables.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uSessionLock.h"
#include "uUpdateMgr.h"
#include "XmlDoc.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// The text of every cell of an HTML page, in order, tags and surrounding blanks taken off.
QStringList Cells(const QString& page)
{
    QStringList out;
    static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"),
                                         QRegularExpression::DotMatchesEverythingOption
                                             | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    for (auto it = cell.globalMatch(page); it.hasNext();) {
        QString text = it.next().captured(1);
        text.remove(tag);
        text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        out << text.trimmed();
    }
    return out;
}

class WindowShippedJobs : public MainWindowTest, public ::testing::WithParamInterface<TWindowServer> {
protected:
    bool Pg() const { return QLatin1String(GetParam().Prefix) == QLatin1String("PG"); }
    QString Sub() const { return Pg() ? QStringLiteral("Postgre") : QStringLiteral("MySQL"); }
    // What a run of job says when the test's own session (one of the application's) holds the
    // lock of queue: it leaves the queue to that run, named by when it started.
    QRegularExpression TurnedAway(const QString& queue, const QString& job) const
    {
        return QRegularExpression("^Another run \\(it started at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\) is "
                                  "working the queue " + QRegularExpression::escape(queue) + " of the application "
                                  + QRegularExpression::escape(Name) + ": this run of the job "
                                  + QRegularExpression::escape(job) + " leaves it to it$");
    }

    void TearDown() override
    {
        Provider.reset();
        App.reset();
        if (Server)
            DropApplicationUser(*Server, GetParam().Prefix, Name);
        MainWindowTest::TearDown();
    }

    // The shipped default structures of the server's folder in the program folder, then the
    // application made from them by Create Application.
    // With invlist set, the invoice iview is that text instead of the shipped file (as the
    // default structures of an earlier build held it).
    void CreateApp(const QString& invlist = QString())
    {
        const QString from = QStringLiteral(QV_DEFSTRUCTS_DIR "/") + Sub() + u'/';
        const QString to = HomePath(QStringLiteral("QvpDefStructs/") + Sub() + u'/');
        QDir().mkpath(to);
        for (const QString& file : QDir(from).entryList(QDir::Files)) {
            QFile::remove(to + file);
            ASSERT_TRUE(QFile::copy(from + file, to + file)) << file.toStdString();
            QFile(to + file).setPermissions(QFile(to + file).permissions() | QFileDevice::WriteOwner);
        }
        if (!invlist.isEmpty())
            WriteHomeFile(QStringLiteral("QvpDefStructs/") + Sub() + QStringLiteral("/invlist.ivw"), invlist.toUtf8());
        if (!SinvActions.isEmpty()) {
            const QString sinv = QStringLiteral("QvpDefStructs/") + Sub() + QStringLiteral("/sinv.trn");
            QString text = ReadHomeFile(sinv);
            ASSERT_TRUE(text.contains(QStringLiteral("</sinv>")));
            text.replace(QStringLiteral("</sinv>"), SinvActions + QStringLiteral("</sinv>"));
            WriteHomeFile(sinv, text.toUtf8());
        }
        DropApplicationUser(*Server, GetParam().Prefix, Name);
        Command("Create Application");
        SignIn(*Server, QLatin1String(GetParam().Type));
        Rec.Clear();
        Create(Name, QStringLiteral("Shipped jobs"), Password);
        ASSERT_EQ(Texts(), QStringList{QStringLiteral("Application %1 has been created successfully").arg(Name)})
            << ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt")).toStdString();
    }

    // The rows of a query in the application's schema, its values joined by "|".
    QStringList AppRows(const QString& sql)
    {
        if (Pg()) {
            TPlainConnection c(*Server, "PG", Server->User, Server->Password, QStringLiteral("vazedida"));
            c.Exec(QStringLiteral("set search_path to \"%1\"").arg(Name));
            return c.Rows(sql);
        }
        TPlainConnection c(*Server, "MY", Name);
        return c.Rows(sql);
    }
    // A statement in the application's schema; on PostgreSQL as the application's own login, so
    // that what it makes belongs to the application.
    void AppExec(const QString& sql)
    {
        if (Pg()) {
            TPlainConnection c(*Server, "PG", Name, Password, QStringLiteral("vazedida"));
            ASSERT_TRUE(c.Ok()) << c.Error().toStdString();
            c.Exec(QStringLiteral("set search_path to \"%1\"").arg(Name));
            c.Exec(sql);
            return;
        }
        TPlainConnection c(*Server, "MY", Name);
        c.Exec(sql);
    }

    // A session of the application signed in as the job runner signs in, and its store.
    void OpenApp()
    {
        App = std::make_unique<TDBManager>();
        TGeneralFunctions& g = *App->gf;
        g.StartPath = Home() + u'/';
        g.marvexpath = g.StartPath;
        g.connectionname = Name;
        g.AppName = Name;
        g.username = QStringLiteral("admin");
        App->ConnectToDatabase(Name);
        ASSERT_EQ(App->ErrorStr, QString());
        QDir().mkpath(g.StartPath + QStringLiteral("Structures/") + Name);
        Provider = std::make_unique<TQvProvider>(App.get());
    }

    struct TValue {
        QString field, value;
        double id = 0;
    };
    // A record entered through the structure transid as a form submits it, saved in the form's
    // transaction.
    void Save(const QString& transid, const QList<TValue>& values)
    {
        TDbCall f;
        f.qvprovider = Provider.get();
        f.Dbm = App.get();
        f.Settransid(transid);
        for (const TValue& v : values)
            f.SubmitValue(v.field, v.value, QString(), v.id, 0, 0);
        const QString conn = App->gf->connectionname;
        App->StartTransaction(conn);
        try {
            f.ValidateAndSave();
        } catch (...) {
            App->RollBack(conn);
            throw;
        }
        EXPECT_EQ(f.ErrorStr, QString()) << transid.toStdString();
        if (!f.ErrorStr.isEmpty()) {
            App->RollBack(conn);
            return;
        }
        App->Commit(conn);
    }

    // An application made in the window with the invoice below entered, its sessions closed
    // again, so that only the job runs started afterwards work on it.
    void MakeAppWithAnInvoiceForJobs()
    {
        CreateApp();
        if (HasFailure())
            return;
        EnterInvoice();
        if (HasFailure())
            return;
        Provider.reset();
        App.reset();
    }

    // A customer and an invoice of two lines to it, entered through the shipped structures,
    // beside a second customer whose code is the first one's record id (a join of the code with
    // the record id would pick it).
    void EnterInvoice()
    {
        OpenApp();
        if (HasFatalFailure())
            return;
        Save(QStringLiteral("custm"), {{"custcode", "C7"},
                                       {"custname", "Harbour Supplies"},
                                       {"city", "Eastport"},
                                       {"creditlimit", "5000"}});
        const double harbour = AppRows("select customerid from customer where custcode = 'C7'").value(0).toDouble();
        ASSERT_GT(harbour, 0);
        Save(QStringLiteral("custm"), {{"custcode", QString::number(harbour, 'f', 0)}, {"custname", "Decoy Traders"}});
        Save(QStringLiteral("sinv"), {{"invdate", DateToStr(Date())},
                                      {"custcode", "C7", harbour},
                                      {"item", "Rope"},
                                      {"qty", "2"},
                                      {"rate", "10.5"},
                                      {"item", "Anchor"},
                                      {"qty", "1"},
                                      {"rate", "4"}});
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(AppRows("select count(*) from invhdr"), QStringList{"1"});
        InvoiceNo = AppRows("select invno from invhdr").value(0);
        Customer = QString::number(harbour, 'f', 0);
        // (What the invoice holds, for the failure messages.)
        Stored = AppRows("select h.invno, h.custcode, h.invtotal, d.item, d.qty, d.rate, d.amount from invhdr h "
                         "join invdtl d on d.invhdrid = h.invhdrid order by d.item")
                     .join(" / ");
    }

    // The job table the runner asks for, with one active row for each built-in job named.
    void Jobs(const QStringList& names)
    {
        AppExec(QStringLiteral("create table qvpdef_jobs (jobid varchar(20), jname varchar(30), isactive varchar(1), "
                               "exp_editor_jobscript %1, jobschedule varchar(20), weekday varchar(10), jday varchar(5), "
                               "jhrs varchar(5), jminutes varchar(5), ampm varchar(2), noofhrs varchar(5), noofmins "
                               "varchar(5), jobstartfrom varchar(20))")
                    .arg(Pg() ? QStringLiteral("text") : QStringLiteral("longtext")));
        int n = 0;
        for (const QString& name : names)
            AppExec(QStringLiteral("insert into qvpdef_jobs (jobid, jname, isactive, exp_editor_jobscript) values "
                                   "('J%1', '%2', 't', 'run')")
                        .arg(++n)
                        .arg(name));
    }

    // The program run as cron runs it, in the program folder, the admin's password on standard
    // input: its exit code and standard error.
    std::pair<int, QString> RunJob(const QStringList& args)
    {
        const TRun r = RunJobWithOutput(args);
        return {r.code, r.err};
    }
    // The same, with its standard output too.
    struct TRun {
        int code = -1;
        QString err, out;
    };
    TRun RunJobWithOutput(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(Home());
        p.start(QStringLiteral(QV_MANAGER_EXE), QStringList{"--run-job"} + args + QStringList{"--app", Name, "--user", "admin"});
        p.write(TAppTables::DefaultAdminPassword().toUtf8() + "\n");
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()).trimmed(),
                QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed()};
    }
    QString JobLog() const { return ReadHomeFile(QStringLiteral("Errorslog/qvpjoberrorlog.txt")).trimmed(); }
    // The actions element the shipped invoice gets before Create Application imports it.
    QString SinvActions;

    // The bulk mail job in the job table, sending over the sink as the admin, jobs@example.test.
    void BulkMailOver(const SmtpSink& sink, const QString& moreProps = QString())
    {
        Jobs({"bulkemail"});
        AppExec(QStringLiteral("update qvprops set props = replace(props, '</props>', '<mail><host>%1</host><port>%2</port>"
                               "</mail>%3</props>') where name = 'app'")
                    .arg(sink.Host)
                    .arg(sink.Port)
                    .arg(moreProps));
        AppExec("update qvusers set email = 'jobs@example.test' where username = 'admin'");
    }

    // An application made with the invoice iview an earlier build shipped (or, changed, the
    // administrator's own text of it), upgraded from the window, then the HTML report job.
    void UpgradeEarlierInvoiceIview(bool changed);

    std::optional<TestServer> Server;
    const QString Name = UniqueAppName(QStringLiteral("jobsapp"));
    const QString Password = QStringLiteral("Job_pw1");
    std::unique_ptr<TDBManager> App;
    std::unique_ptr<TQvProvider> Provider;
    QString InvoiceNo, Customer, Stored;
};

// Every iview the program ships, run by the HTML report job on a customer and an invoice entered
// through the shipped structures: each page holds the invoice with its own customer.
TEST_P(WindowShippedJobs, EveryShippedIviewListsTheInvoiceWithItsCustomer)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateApp();
    ASSERT_FALSE(HasFailure());
    EnterInvoice();
    ASSERT_FALSE(HasFailure());
    Jobs({"bulkhtmlreport"});
    const QStringList iviews =
        QDir(QStringLiteral(QV_DEFSTRUCTS_DIR "/") + Sub()).entryList({QStringLiteral("*.ivw")}, QDir::Files);
    ASSERT_FALSE(iviews.isEmpty());
    int job = 40;
    for (const QString& file : iviews) {
        const QString iview = QFileInfo(file).completeBaseName();
        AppExec(QStringLiteral("insert into qvp_reportjobs (jobid, iviewname, iviewparams, status, tablename) values "
                               "(%1, '%2', 'fromdate(D)=01/01/2000~todate(D)=01/01/2099', 0, 'invpages')")
                    .arg(++job)
                    .arg(iview));
    }
    const auto r = RunJob({"bulkhtmlreport"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString() << "\n" << JobLog().toStdString();
    EXPECT_EQ(AppRows("select distinct status from qvp_reportjobs"), QStringList{"1"}) << JobLog().toStdString();
    const QStringList pages = AppRows("select htmlcode from invpages order by jobid");
    ASSERT_EQ(pages.size(), iviews.size()) << JobLog().toStdString();
    for (const QString& page : pages) {
        const QStringList cells = Cells(page);
        const qsizetype at = cells.indexOf(InvoiceNo);
        ASSERT_GE(at, 0) << cells.join(" | ").toStdString() << "\n" << Stored.toStdString();
        // The invoice's row: number, date, the customer's code, the customer's name, the total.
        EXPECT_EQ(cells.mid(at + 3, 1), QStringList{"Harbour Supplies"}) << cells.join(" | ").toStdString();
        EXPECT_FALSE(cells.contains(QStringLiteral("Decoy Traders"))) << cells.join(" | ").toStdString();
        EXPECT_EQ(cells.mid(at + 2, 1), QStringList{"C7"}) << cells.join(" | ").toStdString();
        EXPECT_FALSE(cells.contains(Customer)) << "the record id is not shown: " << cells.join(" | ").toStdString();
    }
}

namespace {

// The invoice iview as the database folder of an earlier build held it.
QString EarlierInvoiceIview(const QString& folder)
{
    QFile f(QStringLiteral(QV_EARLIER_SHIPPED_DIR) + QStringLiteral("invlist_") + folder + QStringLiteral(".ivw"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The earlier shipped texts the upgrade recognises are the current shipped file with the mends
// undone: the oldest of them is exactly the text an earlier build shipped, in every folder.
TEST_P(WindowShippedJobs, TheEarlierShippedInvoiceIviewIsTheShippedFileWithItsMendsUndone)
{
    QFile shipped(QStringLiteral(QV_DEFSTRUCTS_DIR "/") + Sub() + QStringLiteral("/invlist.ivw"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QString current = QString::fromUtf8(shipped.readAll());
    const QStringList earlier = TupdateMgr::EarlierShippedTexts(QStringLiteral("invlist.ivw"), current);
    ASSERT_EQ(earlier.size(), 2);
    EXPECT_EQ(earlier.last(), EarlierInvoiceIview(Sub()));
    EXPECT_NE(earlier.first(), current);
    EXPECT_NE(earlier.first(), earlier.last());
    // The texts the comparison sees: the stamps on the root and the blanks between elements aside.
    IXMLDocument stamped = LoadXMLData(current);
    stamped->DocumentElement().SetAttributes(QStringLiteral("updatedon"), QStringLiteral("28/12/2026 10:00:00"));
    EXPECT_EQ(TupdateMgr::ShippedForm(stamped, true), TupdateMgr::ShippedForm(LoadXMLData(current), true));
    EXPECT_NE(TupdateMgr::ShippedForm(LoadXMLData(earlier.last()), true),
              TupdateMgr::ShippedForm(LoadXMLData(current), true));
}

// An application made by an earlier build keeps the invoice iview it shipped (the customer joined
// by the code, the Customer column showing the record id): Upgrade Version, run from the window,
// puts today's shipped iview in its place, and the HTML report job then lists the invoice with
// its customer's code and name. One whose stored text the administrator changed is left as it is,
// with a line in the log.
void WindowShippedJobs::UpgradeEarlierInvoiceIview(bool changed)
{
    const QString earlier = EarlierInvoiceIview(Sub());
    ASSERT_FALSE(earlier.isEmpty());
    {
        CreateApp(changed ? QString(earlier).replace(QStringLiteral("<l3>order by h.invdate, h.invno</l3>"),
                                                     QStringLiteral("<l3>order by h.invno</l3>"))
                          : earlier);
        ASSERT_FALSE(HasFailure());
        // The program's shipped material is today's again.
        QFile::remove(HomePath(QStringLiteral("QvpDefStructs/") + Sub() + QStringLiteral("/invlist.ivw")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_DEFSTRUCTS_DIR "/") + Sub() + QStringLiteral("/invlist.ivw"),
                                HomePath(QStringLiteral("QvpDefStructs/") + Sub() + QStringLiteral("/invlist.ivw"))));
        EnterInvoice();
        ASSERT_FALSE(HasFailure());
        Provider.reset();
        App.reset();
        if (changed)
            AppExec("alter table qvtasks drop column active"); // something else the upgrade brings
        const qsizetype logBefore = ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt")).size();

        Command("Upgrade Version");
        Choose("cbApplist", Name);
        Edit("ebAppusername")->setText(QStringLiteral("admin"));
        Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
        Rec.Clear();
        Button("btnCntappsubmit")->click();
        ASSERT_TRUE(Texts().isEmpty()) << Texts().join(" | ").toStdString();
        EXPECT_EQ(Edit("ebUappCurrentver")->text(), "11.0.0.0");
        ASSERT_TRUE(Button("btnUappUpgrade")->isEnabled());
        Button("btnUappUpgrade")->click();
        EXPECT_EQ(Texts(), QStringList{Name.toUpper() + " application has been upgraded successfully "});
        const QString logged = ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt")).mid(logBefore);
        EXPECT_EQ(logged.contains("Upgrade: the shipped iview invlist was changed in this application, so the "
                                  "shipped definition of this version does not replace it"),
                  changed)
            << logged.toStdString();
        // The stored definition: today's shipped one, or the administrator's as it was.
        OpenApp();
        ASSERT_FALSE(HasFatalFailure());
        const QString stored = Provider->GetStructure("iviews", "invlist", QString(), QString())->DocumentElement().XML();
        Provider.reset();
        App.reset();
        EXPECT_EQ(stored.contains("join customer c on c.custcode = h.custcode"), changed) << stored.toStdString();
        EXPECT_EQ(stored.contains("<l3>order by h.invno</l3>"), changed);
        if (changed)
            return;
        EXPECT_TRUE(stored.contains("select h.invno, h.invdate, c.custcode, c.custname, h.invtotal")) << stored.toStdString();
        EXPECT_TRUE(stored.contains("join customer c on c.customerid = h.custcode")) << stored.toStdString();

        Jobs({"bulkhtmlreport"});
        AppExec("insert into qvp_reportjobs (jobid, iviewname, iviewparams, status, tablename) values (7, 'invlist', "
                "'fromdate(D)=01/01/2000~todate(D)=01/01/2099', 0, 'invpages')");
        const auto r = RunJob({"bulkhtmlreport"});
        EXPECT_EQ(r.first, 0) << r.second.toStdString() << "\n" << JobLog().toStdString();
        EXPECT_EQ(AppRows("select status from qvp_reportjobs"), QStringList{"1"}) << JobLog().toStdString();
        const QStringList pages = AppRows("select htmlcode from invpages");
        ASSERT_EQ(pages.size(), 1) << JobLog().toStdString();
        const QStringList cells = Cells(pages.first());
        const qsizetype at = cells.indexOf(InvoiceNo);
        ASSERT_GE(at, 0) << cells.join(" | ").toStdString() << "\n" << Stored.toStdString();
        EXPECT_EQ(cells.mid(at + 2, 2), QStringList({"C7", "Harbour Supplies"})) << cells.join(" | ").toStdString();
        EXPECT_FALSE(cells.contains(QStringLiteral("Decoy Traders"))) << cells.join(" | ").toStdString();
    }
}

TEST_P(WindowShippedJobs, TheUpgradeReplacesTheInvoiceIviewOfAnEarlierBuild)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    UpgradeEarlierInvoiceIview(false);
}

TEST_P(WindowShippedJobs, TheUpgradeLeavesAnInvoiceIviewTheAdministratorChanged)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    UpgradeEarlierInvoiceIview(true);
}

// A report row whose status cannot be written keeps no page: three failing runs store none, the
// run after them one. The columns the job writes are in the table Create Application made.
TEST_P(WindowShippedJobs, AReportPageIsKeptOnlyWithItsRowsStatus)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateApp();
    ASSERT_FALSE(HasFailure());
    EnterInvoice();
    ASSERT_FALSE(HasFailure());
    Jobs({"bulkhtmlreport"});
    AppExec("insert into qvp_reportjobs (jobid, iviewname, iviewparams, status, tablename) values "
            "(7, 'invlist', 'fromdate(D)=01/01/2000~todate(D)=01/01/2099', 0, 'invpages')");
    // A scheduler job id longer than its column: the status update fails after the page is made.
    // The runner takes ids of up to 50 characters, so the column is narrowed for the test.
    AppExec(Pg() ? "alter table qvp_reportjobs alter column schjobid type varchar(2)"
                 : "alter table qvp_reportjobs modify schjobid varchar(2)");
    const QString tooLong(6, u'S');
    for (int run = 1; run <= 3; ++run) {
        const auto r = RunJob({"bulkhtmlreport", "--schjobid", tooLong});
        EXPECT_EQ(r.first, 1) << run << ": " << r.second.toStdString();
        EXPECT_TRUE(r.second.startsWith("The job bulkhtmlreport failed: ")) << r.second.toStdString();
        EXPECT_EQ(AppRows("select count(*) from invpages"), QStringList{"0"}) << run;
        EXPECT_EQ(AppRows("select status from qvp_reportjobs"), QStringList{"0"}) << run;
    }
    const auto r = RunJob({"bulkhtmlreport", "--schjobid", "S7"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString() << "\n" << JobLog().toStdString();
    EXPECT_EQ(AppRows("select status, schjobid from qvp_reportjobs"), QStringList{"1|S7"});
    EXPECT_EQ(AppRows("select count(*) from invpages"), QStringList{"1"});
}

// The print job on an empty queue succeeds and logs nothing; a record row whose print form does
// not exist ends with its error and the time it ended. Create Application itself logs no error
// (its existence checks are answers, not failures).
TEST_P(WindowShippedJobs, ThePrintJobEndsARowWithItsErrorAndItsTime)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateApp();
    ASSERT_FALSE(HasFailure());
    const QString made = ReadHomeFile(QStringLiteral("Errorslog/qvpmgrerrorlog.txt"));
    EXPECT_FALSE(made.contains("uXDS")) << made.toStdString();
    EnterInvoice();
    ASSERT_FALSE(HasFailure());
    Jobs({"bulkprint"});
    auto r = RunJob({"bulkprint"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    EXPECT_EQ(r.second, QString());
    EXPECT_EQ(JobLog(), QString());

    const QString id = AppRows("select invhdrid from invhdr").value(0);
    AppExec("insert into qvprinting (jobid, transid, recordid, filename, printfilename, status, source) values "
            "('1', 'sinv', " + id + ", 'P1', 'noform', 'inqueue', 'a')");
    const QDateTime before = QDateTime::currentDateTime().addSecs(-5);
    r = RunJob({"bulkprint"});
    EXPECT_EQ(AppRows("select status from qvprinting"), QStringList{"Error-Print Document Not Found"})
        << r.second.toStdString() << "\n" << JobLog().toStdString();
    const QString ended = AppRows(Pg() ? "select to_char(enddatetime, 'YYYY-MM-DD HH24:MI:SS') from qvprinting"
                                       : "select date_format(enddatetime, '%Y-%m-%d %H:%i:%s') from qvprinting")
                              .value(0);
    const QDateTime at = QDateTime::fromString(ended, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(at.isValid() && at >= before && at <= QDateTime::currentDateTime().addSecs(5)) << ended.toStdString();
}

// A queued row naming a structure the application does not have fails alone, with a reason
// that names it; the rows after it are worked, and the run ends 1 saying how many failed. Every
// later run does not trip over it again: the row is no longer waiting.
TEST_P(WindowShippedJobs, AQueueRowOfAnUnknownStructureFailsAlone)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    MakeAppWithAnInvoiceForJobs();
    ASSERT_FALSE(HasFailure());
    Jobs({"bulkapproval", "bulkrepostgenmap"});
    const QString id = AppRows("select invhdrid from invhdr").value(0);
    // The README's statements of the two queue tables; repostgenmap in job mode.
    AppExec("create table qvp_bulkapproval (sname varchar(10), recordid numeric(16), actno numeric(2), pendingwith "
            "varchar(30), app_level numeric(3), status numeric(1), remarks varchar(1000), schjobid varchar(50))");
    AppExec("create table repostgenmap (transid varchar(10), recordid numeric(16), genmapname varchar(500), status "
            "numeric(2), errormsg varchar(1000), schjobid varchar(50), jobid varchar(10), jobdate "
            + QString(Pg() ? "timestamp" : "datetime") + ")");
    // The unknown structure sorts first, before the good rows.
    AppExec("insert into qvp_bulkapproval values ('nosuch', 1, 1, 'admin', 0, 0, '', ''), ('sinv', " + id
            + ", 1, 'admin', 0, 0, '', '')");
    AppExec("insert into repostgenmap values ('nosuch', 1, '', 0, null, null, 'R1', null), ('sinv', " + id
            + ", '', 0, null, null, 'R1', null)");

    auto r = RunJob({"bulkrepostgenmap", "--schjobid", "S1"});
    EXPECT_EQ(r.first, 1) << r.second.toStdString();
    EXPECT_EQ(r.second, "The job bulkrepostgenmap failed: 1 of 2 queued reposts failed: structure nosuch is not defined")
        << JobLog().toStdString();
    EXPECT_EQ(AppRows("select transid, status, errormsg from repostgenmap order by transid"),
              QStringList({"nosuch|2|structure nosuch is not defined", "sinv|1|NULL"}))
        << JobLog().toStdString();

    r = RunJob({"bulkapproval"});
    EXPECT_EQ(r.first, 1) << r.second.toStdString();
    EXPECT_EQ(r.second, "The job bulkapproval failed: 1 of 2 queued approvals failed: structure nosuch is not defined")
        << JobLog().toStdString();
    // The invoice's row after it was approved (the shipped invoice has no workflow of its own).
    EXPECT_EQ(AppRows("select sname, status, remarks from qvp_bulkapproval order by sname"),
              QStringList({"nosuch|2|structure nosuch is not defined", "sinv|1|"}))
        << JobLog().toStdString();

    // Nothing waits: a second run works no row and succeeds.
    r = RunJob({"bulkapproval"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
    r = RunJob({"bulkrepostgenmap"});
    EXPECT_EQ(r.first, 0) << r.second.toStdString();
}

// A structure's own action runs in a job run with the form the job loaded: a Post in the invoice's
// "After DBLoad" step that the server refuses fails the repost's row and the run with its
// message, and the statement after it does not run; once the Post saves, a function that needs
// a window (OpenTstruct) ends the action the same way, naming itself.
TEST_P(WindowShippedJobs, AStructuresActionThatFailsInAJobRunFailsTheRun)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    SinvActions = "<actions cat=\"actions\"><onload apply=\"After DBLoad\" localnum=\"1\"><s1 op=\"5\" "
                  "task=\"scripts\"><n><s><l>code := {P9}</l><l>town := {Bad}</l>"
                  "<l>r := Post({custm}, {}, {custcode=code|custname=code|city=town})</l>"
                  "<l>firesql({a}, {insert into notes (n) values (1)})</l><l>OpenTstruct({custm}, {}, {})</l>"
                  "<l>firesql({b}, {insert into notes (n) values (2)})</l></s></n></s1></onload></actions>";
    MakeAppWithAnInvoiceForJobs();
    ASSERT_FALSE(HasFailure());
    Jobs({"bulkrepostgenmap"});
    const QString id = AppRows("select invhdrid from invhdr").value(0);
    AppExec("create table notes (n integer)");
    AppExec("alter table customer add constraint no_bad_town check (city <> 'Bad')");
    AppExec("create table repostgenmap (transid varchar(10), recordid numeric(16), genmapname varchar(500), status "
            "numeric(2), errormsg varchar(1000), schjobid varchar(50), jobid varchar(10), jobdate "
            + QString(Pg() ? "timestamp" : "datetime") + ")");
    AppExec("insert into repostgenmap values ('sinv', " + id + ", '', 0, null, null, 'R1', null)");

    auto r = RunJob({"bulkrepostgenmap"});
    EXPECT_EQ(r.first, 1) << r.second.toStdString();
    const QString failed = "The job bulkrepostgenmap failed: 1 of 1 queued reposts failed: ";
    EXPECT_TRUE(r.second.startsWith(failed + "Post to custm failed: ")) << r.second.toStdString();
    EXPECT_TRUE(r.second.contains("no_bad_town")) << r.second.toStdString();
    const QStringList row = AppRows("select status, errormsg from repostgenmap");
    ASSERT_EQ(row.size(), 1);
    EXPECT_TRUE(row[0].startsWith("2|Post to custm failed: ")) << row[0].toStdString();
    EXPECT_EQ(AppRows("select count(*) from notes"), QStringList{"0"});
    EXPECT_EQ(AppRows("select count(*) from customer where custcode = 'P9'"), QStringList{"0"});

    AppExec("alter table customer drop constraint no_bad_town");
    AppExec("update repostgenmap set status = 0, errormsg = null");
    r = RunJob({"bulkrepostgenmap"});
    EXPECT_EQ(r.first, 1) << r.second.toStdString();
    EXPECT_EQ(r.second, failed + "OpenTstruct is not available in a job run") << JobLog().toStdString();
    EXPECT_EQ(AppRows("select status, errormsg from repostgenmap"),
              QStringList{"2|OpenTstruct is not available in a job run"});
    EXPECT_EQ(AppRows("select n from notes"), QStringList{"1"});
    EXPECT_EQ(AppRows("select count(*) from customer where custcode = 'P9'"), QStringList{"1"});
}

// A print job whose iview's rows name no way to print (the shipped invoice list has no column
// source) printed nothing: the row ends with a failure, and the run says why.
TEST_P(WindowShippedJobs, APrintJobThatPrintedNothingFails)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    MakeAppWithAnInvoiceForJobs();
    ASSERT_FALSE(HasFailure());
    Jobs({"bulkprint"});
    AppExec("insert into qvprintjobs (jobname, iviewname, printfilename) values ('INVOICES', 'invlist', 'inv.docx')");
    AppExec("insert into qvprinting (jobid, jobname, paramsnamevalue, status) values ('P1', 'INVOICES', "
            "'fromdate=01/01/2000~todate=01/01/2099', 'inqueue')");
    const auto r = RunJob({"bulkprint"});
    EXPECT_EQ(AppRows("select status from qvprinting"), QStringList{"Error-Nothing Printed"})
        << r.second.toStdString() << "\n" << JobLog().toStdString();
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith("The job bulkprint failed: ")) << r.second.toStdString();
    EXPECT_TRUE(r.second.contains("Nothing Printed: none of the 1 rows the report SQL of the iview invlist returned has "
                                  "the source \"a\" (a print form) or \"f\" (a report template) in its column source"))
        << r.second.toStdString();
    EXPECT_TRUE(JobLog().contains("Nothing Printed: none of the 1 rows")) << JobLog().toStdString();
}

// The approval and repost jobs read queue tables no application has: each says which and where
// the README describes it, not the server's words.
TEST_P(WindowShippedJobs, AJobWithoutItsQueueTableNamesIt)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    Server = server;
    CreateApp();
    ASSERT_FALSE(HasFailure());
    Jobs({"bulkapproval", "bulkrepostgenmap"});
    const struct {
        const char* job;
        const char* table;
    } cases[] = {{"bulkapproval", "Qvp_BulkApproval"}, {"bulkrepostgenmap", "repostgenmap"}};
    for (const auto& c : cases) {
        const auto r = RunJob({c.job});
        EXPECT_EQ(r.first, 1) << c.job;
        EXPECT_TRUE(r.second.endsWith(QStringLiteral("The job %1 reads its queue from the table %2, which this "
                                                     "application does not have and this program does not create: "
                                                     "README.md describes it under \"Tables the built-in jobs read\".")
                                          .arg(QLatin1String(c.job), QLatin1String(c.table))))
            << r.second.toStdString();
        EXPECT_FALSE(r.second.contains("exist")) << r.second.toStdString();
    }
    const QString readme = [] {
        QFile f(QStringLiteral(QV_DEFSTRUCTS_DIR "/../README.md"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }();
    EXPECT_TRUE(readme.contains("### Tables the built-in jobs read"));
}

// A bulk mail of a record the shipped customer structure saved, run as cron runs it, whose attach
// text names a plain file through the record's value (":city"), with the program folder as the
// attachment folder of the settings' application variables: a plain file of it goes out, and the
// value mails none of the program's files, whether by name or by climbing out of a folder, nor
// through a link out of it. A written name that is one of the program's files is refused too; a
// written name of another file goes out. Every mail is sent from the variables' sender.
TEST_P(WindowShippedJobs, ABulkMailValueMailsNoneOfTheProgramsFiles)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    QV_REQUIRE_SMTP(sink);
    Server = server;
    CreateApp();
    ASSERT_FALSE(HasFailure());
    // The import of the shipped structures left its save log owner-only, as every trace.
    ASSERT_TRUE(QFileInfo::exists(HomePath("dataupd.txt")));
    EXPECT_EQ(QFile::permissions(HomePath("dataupd.txt")) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    OpenApp();
    ASSERT_FALSE(HasFailure());
    const QString sender = UniqueAddress("sender");
    BulkMailOver(sink, QStringLiteral("<appvars><QvpAttachmentPath value=\"%1\"/><Qvp_FromMailId value=\"%2\"/>"
                                      "</appvars>")
                           .arg(Home(), sender));
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    if (!QFileInfo::exists(HomePath("qvinstall.ini")))
        write(HomePath("qvinstall.ini"), "[db]\npassword=install secret\n");
    write(outside.path() + "/far.txt", "far secret");
    write(outside.path() + "/terms.txt", "the terms");
    write(HomePath("shared/price.txt"), "the prices");
    ASSERT_TRUE(QFile::link(outside.path() + "/far.txt", HomePath("linked.txt")));
    // An absolute name of the settings that fits customer.city (40 characters) however long the
    // test folder's path is: a short link in /tmp to the program folder.
    const QString shortRoot = QStringLiteral("/tmp/qvmail%1").arg(QCoreApplication::applicationPid());
    QFile::remove(shortRoot);
    ASSERT_TRUE(QFile::link(Home(), shortRoot));
    struct TUnlink {
        QString Path;
        ~TUnlink() { QFile::remove(Path); }
    } unlink{shortRoot};
    const QStringList values{"qvinstall.ini", "qvapps.xml", Name + ".pwd", "Structures/../qvinstall.ini",
                             "Errorslog/qvpmgrerrorlog.txt", "linked.txt", shortRoot + "/qvinstall.ini",
                             "shared/price.txt"};
    for (const QString& value : values)
        ASSERT_LE(value.size(), 40) << value.toStdString();
    for (const QString& value : values)
        ASSERT_TRUE(QFileInfo::exists(QDir(Home()).filePath(value))) << value.toStdString();
    struct TRow {
        QString to, attach, error;
    };
    QList<TRow> rows;
    int n = 0;
    for (const QString& value : values) {
        Save(QStringLiteral("custm"), {{"custcode", "V" + QString::number(++n)}, {"custname", "Value"}, {"city", value}});
        const QString id = AppRows("select customerid from customer where custcode = 'V" + QString::number(n) + "'").value(0);
        ASSERT_FALSE(id.isEmpty()) << value.toStdString();
        const QString to = QStringLiteral("value%1.%2@example.test").arg(n).arg(QDateTime::currentMSecsSinceEpoch());
        const QString error = value == QLatin1String("shared/price.txt") ? QString()
                              : value == QLatin1String("linked.txt")
                                  ? "The file linked.txt is not in the attachment folder " + Home()
                                  : "The file " + value + " is one of the program's private files and is not attached";
        rows.append({to, ":city", error});
        AppExec(QStringLiteral("insert into qvp_mailjobs (mailto, subject, body, attachments, transid, recordid, status, "
                               "jobid) values ('%1', 'Your file', 'Attached.', ':city', 'custm', %2, 0, %3)")
                    .arg(to, id)
                    .arg(n));
    }
    // Written names: the settings by their relative name (the runner's folder is the program
    // folder) and by a link; a file elsewhere goes out.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QList<TRow> written{
        {"written1." + stamp + "@example.test", "qvinstall.ini",
         "The file qvinstall.ini is one of the program's private files and is not attached"},
        {"written2." + stamp + "@example.test", HomePath("Structures/../qvinstall.ini"),
         "The file " + HomePath("Structures/../qvinstall.ini") + " is one of the program's private files and is not attached"},
        {"written3." + stamp + "@example.test", outside.path() + "/terms.txt", QString()}};
    for (const TRow& r : written) {
        AppExec(QStringLiteral("insert into qvp_mailjobs (mailto, subject, body, attachments, status, jobid) values "
                               "('%1', 'Your file', 'Attached.', '%2', 0, %3)")
                    .arg(r.to, r.attach)
                    .arg(++n));
        rows.append(r);
    }
    const auto r = RunJob({"bulkemail"});
    EXPECT_EQ(r.first, 1) << r.second.toStdString();
    EXPECT_TRUE(r.second.startsWith(QStringLiteral("The job bulkemail failed: %1 of %2 mails failed: ")
                                        .arg(rows.size() - 2)
                                        .arg(rows.size())))
        << r.second.toStdString();
    const QStringList stored = AppRows("select mailto, status, errormessage from qvp_mailjobs order by jobid");
    ASSERT_EQ(stored.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].attach.toStdString() + " " + rows[i].to.toStdString());
        const QList<SinkMail> mails = MailsTo(sink, rows[i].to);
        if (rows[i].error.isEmpty()) {
            // Sent, with no error (an empty text on PostgreSQL, none on MariaDB).
            EXPECT_TRUE(stored[i] == rows[i].to + "|1|" || stored[i] == rows[i].to + "|1|NULL") << stored[i].toStdString();
            ASSERT_EQ(mails.size(), 1);
            const QString file = QFileInfo(rows[i].attach == ":city" ? QStringLiteral("price.txt") : rows[i].attach)
                                     .fileName();
            EXPECT_EQ(mails[0].PartNames(), QStringList{file});
            const QByteArray content = file == QLatin1String("price.txt") ? "the prices" : "the terms";
            EXPECT_EQ(mails[0].Parts().at(0).toObject()["sha256"].toString(),
                      QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
            EXPECT_EQ(mails[0].Addresses("From").value(0).second, sender);
            EXPECT_EQ(mails[0].Defects(), QStringList());
        } else {
            EXPECT_EQ(stored[i], rows[i].to + "|2|" + rows[i].error);
            EXPECT_TRUE(mails.isEmpty());
        }
    }
    // The runner leaves no copy behind.
    EXPECT_TRUE(QDir(HomePath("temp")).entryList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty());

    // Without an attachment folder no file is taken from a value at all, not even the plain one.
    AppExec("update qvprops set props = replace(props, '<QvpAttachmentPath value=\"" + Home() + "\"/>', '') where "
            "name = 'app'");
    const QString last = UniqueAddress("nofolder");
    const QString priceId = AppRows("select customerid from customer where city = 'shared/price.txt'").value(0);
    AppExec(QStringLiteral("insert into qvp_mailjobs (mailto, subject, body, attachments, transid, recordid, status, "
                           "jobid) values ('%1', 'Your file', 'Attached.', ':city', 'custm', %2, 0, %3)")
                .arg(last, priceId)
                .arg(++n));
    const auto again = RunJob({"bulkemail"});
    EXPECT_EQ(again.first, 1);
    const QString noFolder =
        "The file shared/price.txt named by a value is not attached: no attachment folder (QvpAttachmentPath) is set";
    EXPECT_EQ(again.second, "The job bulkemail failed: 1 of 1 mails failed: " + last + ": " + noFolder);
    EXPECT_EQ(AppRows("select status, errormessage from qvp_mailjobs where mailto = '" + last + "'"),
              QStringList{"2|" + noFolder});
    EXPECT_TRUE(MailsTo(sink, last).isEmpty());
}

// The bulk mail job run as cron runs it, its peak memory taken from the run itself: python3 starts
// the program and reads its own children's peak (getrusage), which begins at python's small size,
// not at this test's. A sparse file holds size bytes ending in a marker, on no disk.
struct TMeasuredRun {
    int exitCode = -1;
    QString err;
    qint64 peakKiB = 0;
};

void WriteSparse(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.seek(size - 16));
    f.write("sparse file end.");
}

// The path of the kept mail (N.eml) one of whose recipients is address; empty when none.
QString KeptMailTo(const SmtpSink& sink, const QString& address)
{
    const QDir d(sink.MailDir);
    for (const QString& n : d.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(d.filePath(n));
        if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(u'"' + address + u'"'))
            return d.filePath(n.section(u'.', 0, 0) + QStringLiteral(".eml"));
    }
    return QString();
}

// A mail's attachment of a large file, as Python decodes it line by line (its base64 module,
// which the email package uses too), against the file itself: "<bytes> <same>".
QString DecodedAgainst(const QString& eml, const QString& name, const QString& source)
{
    static const char* script = R"(import base64, hashlib, sys
eml, name, source = sys.argv[1:4]
want = hashlib.sha256()
with open(source, "rb") as f:
    for b in iter(lambda: f.read(1 << 20), b""):
        want.update(b)
got, size, state = hashlib.sha256(), 0, 0
with open(eml, "rb") as f:
    for line in f:
        line = line.rstrip(b"\r\n")
        if state == 0 and line.lower().startswith(b"content-disposition: attachment;") and ('"%s"' % name).encode() in line:
            state = 1
        elif state == 1 and line == b"":
            state = 2
        elif state == 2:
            if line.startswith(b"--"):
                break
            data = base64.b64decode(line, validate=True)
            got.update(data)
            size += len(data)
print(size, got.hexdigest() == want.hexdigest())
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), eml, name, source});
    p.waitForFinished(600000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError());
}

// A bulk mail row whose attachment is a 256 MiB file costs the run no more memory than one of
// 1 MiB (within 32 MiB): the attachment is encoded as it is sent. The mail a reader gets holds
// the file's bytes. A row whose mail would pass the SIZE the server announces is refused before
// anything is sent, its row and the run's line naming the largest file.
TEST_P(WindowShippedJobs, ALargeAttachmentCostsTheBulkMailNoMoreMemoryAndOnePastTheServersSizeIsRefused)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    QV_REQUIRE_SMTP(sink);
    ASSERT_GT(sink.Size, (qint64(256) << 20) * 4 / 3 + (1 << 20)) << "the sink takes the 256 MiB file's mail";
    Server = server;
    CreateApp();
    ASSERT_FALSE(HasFailure());
    OpenApp();
    ASSERT_FALSE(HasFailure());
    BulkMailOver(sink);
    Provider.reset();
    App.reset();
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString small = files.filePath("small.bin"), big = files.filePath("big.bin"), huge = files.filePath("huge.bin");
    WriteSparse(small, qint64(1) << 20);
    WriteSparse(big, qint64(256) << 20);
    WriteSparse(huge, sink.Size);
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    int job = 0;
    const auto row = [&](const QString& to, const QString& file) {
        AppExec(QStringLiteral("insert into qvp_mailjobs (mailto, subject, body, attachments, status, jobid) values "
                               "('%1', 'Large', 'Attached.', '%2', 0, %3)")
                    .arg(to, file)
                    .arg(++job));
    };
    const auto run = [&]() {
        static const char* wrapper = "import resource, subprocess, sys\n"
                                     "r = subprocess.run(sys.argv[2:])\n"
                                     "open(sys.argv[1], 'w').write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
                                     "sys.exit(r.returncode)\n";
        const QString peakFile = files.filePath("peak.txt");
        QFile::remove(peakFile);
        QProcess p;
        p.setWorkingDirectory(Home());
        p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{"-c", QString::fromLatin1(wrapper), peakFile, QStringLiteral(QV_MANAGER_EXE), "--run-job",
                            "bulkemail", "--app", Name, "--user", "admin"});
        p.write(TAppTables::DefaultAdminPassword().toUtf8() + "\n");
        p.closeWriteChannel();
        p.waitForFinished(600000);
        QFile f(peakFile);
        TMeasuredRun r;
        r.exitCode = p.exitCode();
        r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (f.open(QIODevice::ReadOnly))
            r.peakKiB = f.readAll().trimmed().toLongLong();
        return r;
    };
    const QString toSmall = "small." + stamp + "@example.test", toBig = "big." + stamp + "@example.test",
                  toHuge = "huge." + stamp + "@example.test";
    row(toSmall, small);
    const TMeasuredRun first = run();
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    row(toBig, big);
    const TMeasuredRun second = run();
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    ASSERT_GT(first.peakKiB, 0);
    ASSERT_GT(second.peakKiB, 0);
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer freed pieces stay in its quarantine (up to 256 MiB), so the peak of
    // such a build says nothing of what the program holds.
    EXPECT_LT(second.peakKiB - first.peakKiB, 32 * 1024)
        << "peak " << first.peakKiB << " KiB with 1 MiB, " << second.peakKiB << " KiB with 256 MiB";
#endif
    const QList<SinkMail> mails = MailsTo(sink, toSmall);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].PartNames(), QStringList{"small.bin"});
    {
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(mails[0].Parts()[0].toObject()["sha256"].toString(),
                  QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()));
    }
    const QString eml = KeptMailTo(sink, toBig);
    ASSERT_FALSE(eml.isEmpty());
    EXPECT_EQ(DecodedAgainst(eml, "big.bin", big), QString::number(qint64(256) << 20) + " True");
    QFile::remove(eml);
    // Past the server's size: refused before sending, named in the row and the run's line.
    row(toHuge, huge);
    const TMeasuredRun third = run();
    EXPECT_EQ(third.exitCode, 1) << third.err.toStdString();
    const QString refused = "its largest file is huge.bin (" + QString::number(sink.Size).replace(
                                QRegularExpression(QStringLiteral("(\\d)(?=(\\d{3})+$)")), QStringLiteral("\\1,"))
                            + " bytes)";
    EXPECT_TRUE(third.err.startsWith("The job bulkemail failed: 1 of 1 mails failed: ")) << third.err.toStdString();
    EXPECT_TRUE(third.err.contains(refused)) << third.err.toStdString();
    const QStringList stored = AppRows("select mailto, status, errormessage from qvp_mailjobs order by jobid");
    ASSERT_EQ(stored.size(), 3);
    EXPECT_TRUE(stored[0].startsWith(toSmall + "|1|")) << stored[0].toStdString();
    EXPECT_TRUE(stored[1].startsWith(toBig + "|1|")) << stored[1].toStdString();
    EXPECT_TRUE(stored[2].startsWith(toHuge + "|2|The mail is ")) << stored[2].toStdString();
    EXPECT_TRUE(stored[2].endsWith(refused)) << stored[2].toStdString();
    EXPECT_TRUE(KeptMailTo(sink, toHuge).isEmpty());
    // The runs leave no copy behind.
    EXPECT_TRUE(QDir(HomePath("temp")).entryList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot).isEmpty());
}

// A queue job run while another run works its queue (the other run stood for by the test holding
// the queue's session lock from a session of its own) ends at once saying so, exit 0, and leaves
// the queue as it was, whatever its --jobid; released, one run works each row once. The jobs
// that share a queue share its lock (bulkapproval and bulkactonoverdue, the two modes of
// bulkrepostgenmap); bulkhtmlreport's lock is its report table's.
TEST_P(WindowShippedJobs, AQueueJobWhoseQueueAnotherRunWorksLeavesItUntouched)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    QV_REQUIRE_SMTP(sink);
    Server = server;
    MakeAppWithAnInvoiceForJobs();
    ASSERT_FALSE(HasFailure());
    Jobs({"bulkemail", "bulkhtmlreport", "bulkapproval", "bulkactonoverdue", "bulkprint", "bulkrepostgenmap"});
    AppExec(QStringLiteral("update qvprops set props = replace(props, '</props>', '<mail><host>%1</host><port>%2</port>"
                           "</mail></props>') where name = 'app'")
                .arg(sink.Host)
                .arg(sink.Port));
    AppExec("update qvusers set email = 'jobs@example.test' where username = 'admin'");
    const QString id = AppRows("select invhdrid from invhdr").value(0);
    const QString to = UniqueAddress("locked");
    const QString repostTable =
        "create table repostgenmap (transid varchar(10), recordid numeric(16), genmapname varchar(500), status "
        "numeric(2), errormsg varchar(1000), schjobid varchar(50)%1)";
    struct TCase {
        QStringList args;
        QString job, queue;
        std::function<void()> setup;
        const char* rows;           // the queue as a user looks at it
        QStringList worked;         // the queue after one run
        int code = 0;               // the exit status of that run
        std::function<void()> more; // what else that run did, checked afterwards
    };
    const std::vector<TCase> cases{
        {{"bulkemail", "--jobid", "1"}, "bulkemail", "qvp_mailjobs",
         [&] {
             AppExec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values ('" + to
                     + "', 'Figures', 'Ready.', 0, 1)");
         },
         "select jobid, status from qvp_mailjobs", {"1|1"}, 0,
         [&] { EXPECT_EQ(MailsTo(sink, to).size(), 1); }},
        {{"bulkhtmlreport"}, "bulkhtmlreport", "qvp_reportjobs",
         [&] {
             AppExec("insert into qvp_reportjobs (jobid, iviewname, iviewparams, status, tablename) values (7, "
                     "'invlist', 'fromdate(D)=01/01/2000~todate(D)=01/01/2099', 0, 'invpages')");
         },
         "select jobid, status from qvp_reportjobs", {"7|1"}, 0,
         [&] { EXPECT_EQ(AppRows("select count(*) from invpages"), QStringList{"1"}); }},
        {{"--queue"}, "queue", "qvscriptjobs",
         [&] {
             AppExec("create table notes (n integer)");
             AppExec("insert into qvscriptdef (scriptname, script, breakonerror) values ('addnote', "
                     "'firesql({a}, {insert into notes (n) values (1)})', 'f')");
             AppExec("insert into qvscriptjobs (jobid, scriptname, status) values ('Q1', 'addnote', null), ('Q2', "
                     "'addnote', '')");
         },
         "select jobid, status from qvscriptjobs order by jobid", {"Q1|Completed", "Q2|Completed"}, 0,
         [&] { EXPECT_EQ(AppRows("select count(*) from notes"), QStringList{"2"}); }},
        {{"bulkactonoverdue"}, "bulkactonoverdue", "qvp_bulkapproval",
         [&] {
             AppExec("create table qvp_bulkapproval (sname varchar(10), recordid numeric(16), actno numeric(2), "
                     "pendingwith varchar(30), app_level numeric(3), status numeric(1), remarks varchar(1000), "
                     "schjobid varchar(50))");
             AppExec("insert into qvp_bulkapproval values ('sinv', " + id + ", 1, 'admin', 0, 0, '', '')");
         },
         // Nothing is overdue: the queued approval stays for bulkapproval.
         "select sname, status from qvp_bulkapproval", {"sinv|0"}, 0, nullptr},
        {{"bulkapproval"}, "bulkapproval", "qvp_bulkapproval", nullptr, "select sname, status from qvp_bulkapproval",
         {"sinv|1"}, 0, nullptr},
        {{"bulkprint"}, "bulkprint", "qvprinting",
         [&] {
             AppExec("insert into qvprinting (jobid, transid, recordid, filename, printfilename, status, source) "
                     "values ('1', 'sinv', " + id + ", 'P1', 'noform', 'inqueue', 'a')");
         },
         // The row is worked once: its form does not exist, so it fails and the run with it.
         "select filename, status from qvprinting", {"P1|Error-Print Document Not Found"}, 1, nullptr},
        {{"bulkrepostgenmap"}, "bulkrepostgenmap", "repostgenmap",
         [&] {
             AppExec(repostTable.arg(", jobid varchar(10), jobdate " + QString(Pg() ? "timestamp" : "datetime")));
             AppExec("insert into repostgenmap values ('sinv', " + id + ", '', 0, null, null, 'R1', null)");
         },
         "select transid, status from repostgenmap", {"sinv|1"}, 0, nullptr},
        // The mode without job ids.
        {{"bulkrepostgenmap", "--jobid", "R9"}, "bulkrepostgenmap", "repostgenmap",
         [&] {
             AppExec("drop table repostgenmap");
             AppExec(repostTable.arg(QString()));
             AppExec("insert into repostgenmap values ('sinv', " + id + ", '', 0, null, null)");
         },
         "select transid, status from repostgenmap", {"sinv|1"}, 0, nullptr},
    };
    OpenApp();
    ASSERT_FALSE(HasFatalFailure());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        if (c.setup)
            c.setup();
        const QStringList waiting = AppRows(QLatin1String(c.rows));
        {
            TSessionLock other(*App);
            ASSERT_EQ(other.Take("queue/" + c.queue), TSessionLock::TOutcome::Taken);
            const TRun r = RunJobWithOutput(c.args);
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
            EXPECT_TRUE(TurnedAway(c.queue, c.job).match(r.out).hasMatch()) << r.out.toStdString();
            EXPECT_EQ(AppRows(QLatin1String(c.rows)), waiting);
        }
        const TRun r = RunJobWithOutput(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString() << "\n" << JobLog().toStdString();
        EXPECT_EQ(r.out, QString());
        EXPECT_EQ(AppRows(QLatin1String(c.rows)), c.worked) << JobLog().toStdString();
        if (c.more)
            c.more();
    }
    // Another report table is another queue: its run is not kept out by the lock of the first.
    AppExec(Pg() ? "create table myreports as select * from qvp_reportjobs with no data"
                 : "create table myreports like qvp_reportjobs");
    AppExec("insert into myreports (jobid, iviewname, iviewparams, status, tablename) values (8, 'invlist', "
            "'fromdate(D)=01/01/2000~todate(D)=01/01/2099', 0, 'invpages')");
    TSessionLock reports(*App);
    ASSERT_EQ(reports.Take("queue/qvp_reportjobs"), TSessionLock::TOutcome::Taken);
    const TRun r = RunJobWithOutput({"bulkhtmlreport", "--report-table", "myreports"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString() << "\n" << JobLog().toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(AppRows("select jobid, status from myreports"), QStringList{"8|1"});
    TSessionLock mine(*App);
    ASSERT_EQ(mine.Take("queue/myreports"), TSessionLock::TOutcome::Taken);
    const QString out = RunJobWithOutput({"bulkhtmlreport", "--report-table", "myreports"}).out;
    EXPECT_TRUE(TurnedAway("myreports", "bulkhtmlreport").match(out).hasMatch()) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowShippedJobs, ::testing::ValuesIn(kWindowServers));

} // namespace
