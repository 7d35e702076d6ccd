// The mail as the program's entry binds it to the action engine, over the SMTP sink of
// scripts/test-servers on both servers: a script job's e-mail definition of an iview mails the
// iview as its body (the mail object's iview reaches the engine's sender), and the bulk mail job
// marks the rows it sent 1 and a refused one 2.

#include "MailServerTest.h"

#include "uDoCoreAction.h"
#include "uMailActions.h"

namespace {

class MailActions : public MailServerTest {
protected:
    void SetUp() override
    {
        MailServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        KeptDefSender = TDoCoreAction::EMailDefSender();
        KeptSender = TDoCoreAction::MailSender();
        KeptBinder = TDoCoreAction::IviewPropsBinder();
        KeptInstallers = TDoCoreAction::HandlerInstallers().size();
        InstallMailActions();
        Main = std::make_unique<TMarvexEVAL>(Provider.get());
        Engine = std::make_unique<TDoCoreAction>(Provider.get());
        Engine->CoreParser = Main.get();
    }
    void TearDown() override
    {
        Engine.reset();
        Main.reset();
        if (KeptInstallers >= 0) {
            TDoCoreAction::EMailDefSender() = KeptDefSender;
            TDoCoreAction::MailSender() = KeptSender;
            TDoCoreAction::IviewPropsBinder() = KeptBinder;
            TDoCoreAction::HandlerInstallers().resize(size_t(KeptInstallers));
        }
        MailServerTest::TearDown();
    }
    void UseSink(const SmtpSink& sink)
    {
        gf->MailHost = sink.Host;
        gf->MailPort = QString::number(sink.Port);
        gf->MailFrom = "jobs@example.test";
    }

    std::unique_ptr<TMarvexEVAL> Main;
    std::unique_ptr<TDoCoreAction> Engine;
    TDoCoreAction::TEMailDefSender KeptDefSender;
    TDoCoreAction::TMailSender KeptSender;
    TDoCoreAction::TIviewPropsBinder KeptBinder;
    qsizetype KeptInstallers = -1;
};

TEST_P(MailActions, AnIviewDefinitionMailsTheIviewAsItsBody)
{
    QV_REQUIRE_SMTP(sink);
    UseSink(sink);
    const QString to = UniqueAddress("iv");
    DbAdmin->Exec("insert into mailcust values ('Alma', 'alma@example.test', 'w')");
    StoreIview("custs", "select name, email from mailcust order by name");
    DbAdmin->Exec("insert into emaildef (emaildefname, qvp_emailsource, qvp_emailiview, qvp_emailto, qvp_emailsubject, "
                  "qvp_emailbody) values ('ivmail', 'iview', 'custs', " + Lit(to) + ", 'Customers', 'Rows :iviewashtml')");
    Engine->SendEMail("ivmail", "");
    const QList<SinkMail> m = MailsTo(sink, to);
    ASSERT_EQ(m.size(), 1) << TraceLines.join('\n').toStdString();
    EXPECT_EQ(m[0].Header("Subject"), "Customers");
    const QString html = m[0].Html();
    // The iview's own page follows the body's text: the iview the definition ran reached the
    // sender (without it the marker is replaced by nothing).
    EXPECT_TRUE(html.startsWith("Rows <html>")) << html.toStdString();
    EXPECT_TRUE(html.contains("<table id=\"viewtable\"")) << html.toStdString();
    // The binding belonged to that definition run.
    EXPECT_FALSE(Engine->AssignIviewProps);
}

TEST_P(MailActions, BulkMailRowsSentOverTheSinkEndDone)
{
    QV_REQUIRE_SMTP(sink);
    UseSink(sink);
    const QString txt = Pg ? QStringLiteral("text") : QStringLiteral("longtext");
    const QString ts = Pg ? QStringLiteral("timestamp null") : QStringLiteral("datetime null");
    DbAdmin->Exec("create table qvp_mailjobs (mailto varchar(1000), mailcc varchar(1000), subject varchar(1000), body "
                  + txt + ", attachments varchar(1000), iviewname varchar(10), transid varchar(10), recordid numeric(16), "
                  "status numeric(2), errormessage varchar(500), senton " + ts + ", jobid numeric(15), jobdate " + ts
                  + ", mailbcc varchar(1000))");
    // The job reads the sender's mail account of the user.
    DbAdmin->Exec("create table qvusers (username varchar(50), password varchar(100), email varchar(100))");
    const QString a = UniqueAddress("bulk"), b = UniqueAddress("reject-");
    DbAdmin->Exec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values (" + Lit(a)
                  + ", 'First', 'Hello', 0, 1), (" + Lit(b) + ", 'Second', 'Hello', 0, 2)");
    Engine->BulkEmail();
    const auto rows = SelectRows(*Session, "select jobid, status, coalesce(errormessage, ''), senton from qvp_mailjobs "
                                           "order by jobid", {}, "<null>");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].mid(1, 2), (QStringList{"1", ""})) << TraceLines.join('\n').toStdString();
    EXPECT_NE(rows[0][3], "<null>");
    EXPECT_EQ(rows[1][1], "2") << "the sink refuses the second recipient";
    EXPECT_TRUE(rows[1][2].contains("User unknown")) << rows[1][2].toStdString();
    const QList<SinkMail> m = MailsTo(sink, a);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Header("Subject"), "First");
}

// The texts of bulk mail rows keep every colon that starts no known variable, and a name ends
// where its letters, digits and "_" end: each row's subject and body are the same text, and the
// mail a reader gets shows it as the table says.
TEST_P(MailActions, BulkMailTextsKeepTheirColonsAndNamesEndAtPunctuation)
{
    QV_REQUIRE_SMTP(sink);
    UseSink(sink);
    gf->_MainCurr = QStringLiteral("EUR");
    Main = std::make_unique<TMarvexEVAL>(Provider.get());
    Engine->CoreParser = Main.get();
    Main->RegisterVar("custname", 'c', "Alma");
    Main->RegisterVar("creditlimit", 'c', "5,000");
    const struct {
        const char* text;
        const char* sent;
    } cases[] = {
        {"Meeting: 10:30", "Meeting: 10:30"},
        {"See https://example.test/a?b=1", "See https://example.test/a?b=1"},
        {"Note: call back", "Note: call back"},
        {"Dear :custname, your limit is :creditlimit.", "Dear Alma, your limit is 5,000."},
        {"Ref ::custname", "Ref :Alma"},
        {"Amounts in :_MainCurr", "Amounts in EUR"},
        {"Dear :nosuch, hello", "Dear :nosuch, hello"},
        {"Hello :custname", "Hello Alma"},
        {"Files :qvpfile_doc__inv*.*", "Files qvpfile_doc__inv*.*"},
    };
    const QString txt = Pg ? QStringLiteral("text") : QStringLiteral("longtext");
    DbAdmin->Exec("create table qvp_mailjobs (mailto varchar(1000), mailcc varchar(1000), subject varchar(1000), body "
                  + txt + ", attachments varchar(1000), iviewname varchar(10), transid varchar(10), recordid numeric(16), "
                  "status numeric(2), errormessage varchar(500), senton " + QString(Pg ? "timestamp" : "datetime")
                  + " null, jobid numeric(15), jobdate " + QString(Pg ? "timestamp" : "datetime") + " null, mailbcc "
                  "varchar(1000))");
    DbAdmin->Exec("create table qvusers (username varchar(50), password varchar(100), email varchar(100))");
    QStringList to;
    int job = 0;
    for (const auto& c : cases) {
        to << UniqueAddress("colon");
        DbAdmin->Exec("insert into qvp_mailjobs (mailto, subject, body, status, jobid) values (" + Lit(to.last()) + ", "
                      + Lit(QString::fromUtf8(c.text)) + ", " + Lit(QString::fromUtf8(c.text)) + ", 0, "
                      + QString::number(++job) + ")");
    }
    // An attachment item naming an uploaded-file field stays an item of its own.
    const QString withItem = UniqueAddress("item");
    DbAdmin->Exec("insert into qvp_mailjobs (mailto, subject, body, attachments, status, jobid) values (" + Lit(withItem)
                  + ", 'Invoice', 'See the files', ':qvpfile_doc__inv*.*', 0, " + QString::number(++job) + ")");
    Engine->BulkEmail();
    const auto rows = SelectRows(*Session, "select jobid, status, coalesce(errormessage, '') from qvp_mailjobs order by "
                                           "jobid", {}, "<null>");
    ASSERT_EQ(rows.size(), job);
    for (const QStringList& r : rows)
        EXPECT_EQ(r.mid(1), (QStringList{"1", ""})) << r.join(' ').toStdString();
    for (qsizetype i = 0; i < to.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        const QList<SinkMail> m = MailsTo(sink, to[i]);
        ASSERT_EQ(m.size(), 1);
        EXPECT_EQ(m[0].Defects(), QStringList());
        EXPECT_EQ(m[0].Header("Subject"), QString::fromUtf8(cases[i].sent));
        EXPECT_EQ(QString(m[0].Text()).replace("\r\n", "\n"), QString::fromUtf8(cases[i].sent) + "\n");
    }
    const QList<SinkMail> m = MailsTo(sink, withItem);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(QString(m[0].Text()).replace("\r\n", "\n"), "See the files\n");
    EXPECT_EQ(m[0].PartNames(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Servers, MailActions, ::testing::Values("PG", "MY"));

} // namespace
