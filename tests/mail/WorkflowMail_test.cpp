// The workflow mail through the real mail sender to the SMTP sink, on both servers: one mail per
// approver at the address of their user row, the HTML made of the workflow's wrappers, and the
// outcome row of QvWorkFlowMail.

#include "RuntimeServerTest.h"
#include "SmtpSink.h"

#include "uMailInstall.h"
#include "uXSMTP.h"

namespace {

class WorkflowMail : public RuntimeServerTest {
protected:
    void SetUp() override
    {
        RuntimeServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QV_REQUIRE_SMTP(sink);
        Sink = sink;
        InstallMailSender();
        gf->MailHost = Sink.Host;
        gf->MailPort = QString::number(Sink.Port);
        gf->MailFrom = QStringLiteral("workflow@example.test");
        PoRow(5, "WK1", 1, 4, 1);
        History(5, "clerk", 1, 0, 30);
        History(5, "m1", 1, 4, 10);
        gf->connectionname = "app";
        R->Wtransid = "po";
        R->Wrecordid = "5";
        R->Wwkid = "WK1";
        R->Wapplevel = 1;
        R->WLevel = "Level2";
        R->chkauth = "T";
        R->fromurl = "http://approve.example/wf";
        R->getmailcont = "Dear approver,\r\nThe order is :QVP_WORKFLOWSTATUS now";
        R->chkmsoutlook = "F";
        // Both servers' runs may reach the sink at once: the subject tells them apart.
        Subject = QStringLiteral("PO waiting ") + GetParam() + QString::number(QDateTime::currentMSecsSinceEpoch());
        R->Mmailsub = Subject;
        R->maillist = {"m1", "f1"};
        R->WActList = {"approve", "reject"};
        R->StAppLevel = 1;
        R->FUsername = "m1";
    }
    void TearDown() override
    {
        TWorkflowRuntime::XSMTPFactory() = nullptr;
        RuntimeServerTest::TearDown();
    }
    QList<SinkMail> Mine(const QString& address)
    {
        QList<SinkMail> out;
        for (const SinkMail& m : MailsTo(Sink, address))
            if (m.Header("Subject") == Subject)
                out << m;
        return out;
    }

    SmtpSink Sink;
    QString Subject;
};

TEST_P(WorkflowMail, EachApproverGetsTheHtmlMail)
{
    R->SendMailWorkflow();
    for (const char* who : {"m1", "f1"}) {
        SCOPED_TRACE(who);
        const QList<SinkMail> m = Mine(QString(who) + "@example.test");
        ASSERT_EQ(m.size(), 1);
        // The acting approver's address (Qvp_FromMailId) is the sender.
        EXPECT_EQ(m[0].Envelope["mailfrom"].toString(), "m1@example.test");
        EXPECT_EQ(m[0].Message["content_type"].toString(), "multipart/mixed");
        const QString html = m[0].Html();
        EXPECT_TRUE(html.startsWith("<html>")) << html.left(200).toStdString();
        EXPECT_TRUE(html.contains("Dear approver,")) << html.toStdString();
        EXPECT_TRUE(html.contains("&sig=")) << html.toStdString();
        EXPECT_EQ(m[0].Rcpts(), QStringList{QString(who) + "@example.test"});
    }
    const auto rows = SelectRows(*Session, "select status, errmsg from qvworkflowmail", {}, "<null>");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(QString::number(rows[0][0].toDouble()), "0");
}

TEST_P(WorkflowMail, RejectedAddressIsRecorded)
{
    DbAdmin->Exec("update qvusers set email = 'reject-m1@example.test' where username = 'm1'");
    R->maillist = {"m1"};
    try {
        R->SendMailWorkflow();
        FAIL() << "no error";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), "Error : User unknown\r\n5.1.1");
    }
    const auto rows = SelectRows(*Session, "select status, errmsg from qvworkflowmail", {}, "<null>");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(QString::number(rows[0][0].toDouble()), "1");
    EXPECT_EQ(rows[0][1], "Error : User unknown\r\n5.1.1");
}

INSTANTIATE_TEST_SUITE_P(Servers, WorkflowMail, ::testing::Values("PG", "MY"));

} // namespace
