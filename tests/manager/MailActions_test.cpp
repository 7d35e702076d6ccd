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

INSTANTIATE_TEST_SUITE_P(Servers, MailActions, ::testing::Values("PG", "MY"));

} // namespace
