// The workflow mail through the real mail sender to the SMTP sink, on both servers: one mail per
// approver at the address of their user row, the HTML made of the workflow's wrappers, and the
// outcome row of QvWorkFlowMail.

#include "RuntimeServerTest.h"
#include "SmtpSink.h"

#include "uDoDebug.h"
#include "uMailInstall.h"
#include "uXSMTP.h"

#include <QRegularExpression>

namespace {

// The links and the visible text of an HTML body as Python's HTML parser (a mail reader's view)
// finds them.
struct HtmlView {
    QStringList Hrefs;
    QString Text;
};

HtmlView ReadHtml(const QString& html)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, json, html.parser\n"
                            "class P(html.parser.HTMLParser):\n"
                            "    def __init__(self):\n"
                            "        super().__init__(convert_charrefs=True); self.hrefs = []; self.text = []\n"
                            "    def handle_starttag(self, tag, attrs):\n"
                            "        if tag == 'a': self.hrefs.append(dict(attrs).get('href') or '')\n"
                            "    def handle_data(self, data): self.text.append(data)\n"
                            "p = P(); p.feed(sys.stdin.read()); p.close()\n"
                            "json.dump({'hrefs': p.hrefs, 'text': ''.join(p.text)}, sys.stdout)\n")});
    p.write(html.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    HtmlView v;
    for (const auto& h : o["hrefs"].toArray())
        v.Hrefs << h.toString();
    v.Text = o["text"].toString();
    return v;
}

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

// The signed links work for days for whoever holds one: the trace shows them without their
// signatures, while the mail carries them whole.
TEST_P(WorkflowMail, TheTraceHoldsNoSignature)
{
    QStringList traced;
    gf->DoDebug->Msg = [&traced](const QString& s) { traced << s; };
    R->maillist = {"m1"};
    R->SendMailWorkflow();
    gf->DoDebug->Msg = nullptr;
    const QList<SinkMail> m = Mine("m1@example.test");
    ASSERT_EQ(m.size(), 1);
    QStringList signatures;
    static const QRegularExpression sig(QStringLiteral("[?&]sig=([^&\"]+)"));
    for (auto it = sig.globalMatch(m[0].Html()); it.hasNext();)
        signatures << it.next().captured(1);
    ASSERT_EQ(signatures.size(), 2);
    const QString all = traced.join(u'\n');
    EXPECT_TRUE(all.contains("&sig=********")) << all.toStdString();
    for (const QString& s : signatures)
        EXPECT_FALSE(all.contains(s)) << s.toStdString();
    // What the trace shows of a link is the link up to its signature.
    EXPECT_TRUE(all.contains("http://approve.example/wf?enc=")) << all.toStdString();
}

// A field value in the body is text in the HTML: it can place no link beside the action buttons
// and pulls in no other variable; the signed action links arrive exactly as the run made them.
TEST_P(WorkflowMail, FieldValuesAreTextAndActionLinksIntact)
{
    const QString evil = QStringLiteral("<a href=\"http://evil.example/approve\">Approve</a> & 'co' :apitoken");
    Parser->RegisterVar("vendor", 'c', evil);
    Parser->RegisterVar("apitoken", 'c', "s3cr3t");
    R->getmailcont = "Dear approver,\r\nVendor :vendor\r\nThe order is :QVP_WORKFLOWSTATUS now";
    R->maillist = {"m1"};
    R->SendMailWorkflow();
    const QList<SinkMail> m = Mine("m1@example.test");
    ASSERT_EQ(m.size(), 1);
    const QString html = m[0].Html();
    EXPECT_TRUE(html.contains("Vendor &lt;a href=&quot;http://evil.example/approve&quot;&gt;Approve&lt;/a&gt; &amp; "
                              "&#39;co&#39; :apitoken"))
        << html.toStdString();
    EXPECT_FALSE(html.contains("s3cr3t"));
    // The end lines with the buttons are the run's, byte for byte.
    QString end;
    for (const QString& l : R->menlist)
        end += l + "\r\n";
    EXPECT_TRUE(html.endsWith(end)) << html.toStdString();
    QStringList links;
    static const QRegularExpression href(QStringLiteral("<a href=\"([^\"]*)\""));
    for (const QString& l : R->menlist)
        if (const QRegularExpressionMatch x = href.match(l); x.hasMatch())
            links << x.captured(1);
    ASSERT_EQ(links.size(), 2);
    for (const QString& l : links) {
        EXPECT_TRUE(l.startsWith("http://approve.example/wf?enc=")) << l.toStdString();
        EXPECT_TRUE(l.contains("&sig=")) << l.toStdString();
    }
    // A reader finds the approve and reject links only, and shows the value as it was typed.
    const HtmlView v = ReadHtml(html);
    EXPECT_EQ(v.Hrefs, links);
    EXPECT_TRUE(v.Text.contains("Vendor " + evil)) << v.Text.toStdString();
}

// What approvers typed reaches the mail as text: a comment starting "approved by" and a user's
// name in the record's status place no link beside the signed buttons and name no variable,
// whether the status stands at the content's placeholder or, without one, as the first line.
TEST_P(WorkflowMail, TheStatusIsTextWhereverItStands)
{
    const QString comment = QStringLiteral("approved by <a href=\"//evil.example/x\">OK</a> :apitoken");
    Parser->RegisterVar("apitoken", 'c', "s3cr3t");
    History(5, "<b>boss</b>", 1, 4, 7);
    History(5, "m1", 1, 4, 5, comment);
    R->maillist = {"m1"};
    const struct {
        const char* content;
        const char* before; // the HTML just before the status
        const char* after;  // and just after it
    } forms[] = {
        {"Dear approver,\r\nThe order is :Qvp_WorkflowStatus now", "The order is ", " now"},
        {"Dear approver,", "<body>\r\n", "\r<br>\r<br>Dear approver,"},
    };
    int sent = 0;
    for (const auto& f : forms) {
        SCOPED_TRACE(f.content);
        R->getmailcont = QString::fromUtf8(f.content);
        R->SendMailWorkflow();
        const QList<SinkMail> m = Mine("m1@example.test");
        ASSERT_EQ(m.size(), ++sent);
        const QString html = m.last().Html();
        const QString status = R->GetStatus("po", "5");
        ASSERT_TRUE(status.contains(comment + " on ")) << status.toStdString();
        ASSERT_TRUE(status.contains("'<b>boss</b>'")) << status.toStdString();
        EXPECT_FALSE(html.contains("s3cr3t")) << html.toStdString();
        EXPECT_FALSE(html.contains("<b>boss")) << html.toStdString();
        const QString escaped = QString(status).toHtmlEscaped().replace("'", "&#39;");
        EXPECT_TRUE(html.contains(QString::fromUtf8(f.before) + escaped + QString::fromUtf8(f.after))) << html.toStdString();
        // A reader finds the two signed buttons only and shows the status as it was typed, once.
        const HtmlView v = ReadHtml(html);
        ASSERT_EQ(v.Hrefs.size(), 2) << v.Hrefs.join(' ').toStdString();
        for (const QString& l : v.Hrefs)
            EXPECT_TRUE(l.startsWith("http://approve.example/wf?enc=")) << l.toStdString();
        EXPECT_EQ(v.Text.count(status), 1) << v.Text.toStdString();
        EXPECT_EQ(v.Text.count(comment), 1) << v.Text.toStdString();
    }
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
