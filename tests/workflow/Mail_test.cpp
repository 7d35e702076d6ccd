// The workflow mail through a capturing sender behind the factory, on both servers: recipients,
// the parameters document, the HTML byte for byte, the action links and their signature, and
// the outcome row.

#include "RuntimeServerTest.h"

#include "Errors.h"
#include "uGeneralFunctions.h"

#include <QDateTime>

namespace {

// A Google Test fixture swaps the runtime's mail sender for one that stores each mail in a list,
// so the tests can compare what would have gone out. SetUp fills the database rows and the runtime
// fields that describe one pending order. A test then changes a field or two, calls
// SendMailWorkflow and checks the stored mails together with the outcome row in the database. The
// last tests call the outcome, action list and link signing methods directly, without sending a
// mail.
struct Sent {
    QString xml, mailto, status;
    QStringList start, end;
};

// Sends nothing: keeps every mail. Like the mail component it needs an msoutlook child.
class CapturingSender : public IXSMTP {
public:
    explicit CapturingSender(QList<Sent>& out) : Out(out) {}
    // The status and the opening and closing HTML lists are not in the XML parameters; they are
    // read from members set on the sender before this call. They are copied here because the
    // sender may be gone once the mail is handled.
    QString SendMail(const TXMLNode& params) override
    {
        // This throw also produces the second error expected in FailuresAreRecordedAndRaised, so
        // its text must stay in step with that table.
        if (!params.ChildNodes().FindNode("msoutlook"))
            throw EQvError("The mail parameters have no msoutlook element");
        Out.push_back({params.XML(), params.ChildNodes().FindNode("mailto").Text(), WorkflowStatus, mlstlst, mlenlst});
        return QString();
    }
    // A reference to the fixture's list, so the mails outlive the sender that the factory creates.
    // The list must outlive the sender in turn.
    QList<Sent>& Out;
};

// The link decoder a receiver uses: the same 64 characters, 6 bits each, Windows-1252 bytes.
QByteArray Decode(const QString& enc)
{
    const QString table = TWorkflowRuntime::LinkAlphabet();
    QByteArray out;
    quint32 a = 0;
    int n = 0;
    for (QChar c : enc) {
        // A character outside the table gives index -1, which sets every bit of the accumulator,
        // so the input must hold table characters only.
        a = (a << 6) | quint32(table.indexOf(c));
        n += 6;
        if (n >= 8) {
            n -= 8;
            out += char((a >> n) & 0xff);
            // Drops the bits already written and keeps the n unread ones. Three characters carry
            // 18 bits: two bytes come out and the last 2 bits are discarded as filling.
            a &= (1u << n) - 1;
        }
    }
    return out;
}

// Holds the captured mails and prepares the same pending order for each test. A test changes only
// the fields it is about.
class Mail : public RuntimeServerTest {
protected:
    void SetUp() override
    {
        RuntimeServerTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it must be checked here
        // before the database or the runtime is used.
        if (IsSkipped())
            return;
        // The lambda holds this fixture's address, so TearDown has to clear the factory before the
        // fixture is destroyed.
        TWorkflowRuntime::XSMTPFactory() = [this] { return std::make_unique<CapturingSender>(Mails); };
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
        // The two line breaks make three body children in the mail, and the placeholder sits
        // inside the middle one.
        R->getmailcont = "Dear approver,\r\nThe order is :QVP_WORKFLOWSTATUS now\r\nThanks";
        R->chkmsoutlook = "F";
        R->Mmailsub = "PO waiting";
        R->maillist = {"m1", "f1"};
        R->WActList = {"approve", "reject", "review", "return"};
        R->StAppLevel = 1;
        R->FUsername = "m1";
    }
    void TearDown() override
    {
        TWorkflowRuntime::XSMTPFactory() = nullptr;
        RuntimeServerTest::TearDown();
    }
    QList<QStringList> MailRows()
    {
        // The tests address these columns by position: 2 is the user, 3 the status and 4 the error
        // text, with a database null shown as the given marker.
        return SelectRows(*Session, "select sname, recordid, updusername, status, errmsg from qvworkflowmail", {}, "<null>");
    }
    static QString EncOf(const QString& anchor)
    {
        // The 5 is the length of "?enc=". The anchor must contain both markers, since the encoded
        // value is what lies between them.
        const qsizetype a = anchor.indexOf("?enc=") + 5;
        return anchor.mid(a, anchor.indexOf("&exp=") - a);
    }

    QList<Sent> Mails;
};

const QStringList kHead = {
    "<html>", "<head>", "<style>",
    "#a { display : none;width:0; height:0; overflow:hidden; float:none; visibility:hidden; border:none }",
    "</style>", "<div id='a' style=\"display: none;\">", "</div>", "</head>", "<body>"};

TEST_P(Mail, EachRecipientGetsTheBodyAndButtonsOfHisOwn)
{
    R->SendMailWorkflow();
    ASSERT_EQ(Mails.size(), 2);
    EXPECT_EQ(Mails[0].mailto, "m1@example.test");
    EXPECT_EQ(Mails[1].mailto, "f1@example.test");
    EXPECT_EQ(Mails[0].start, kHead);
    IXMLDocument p = LoadXMLData(Mails[0].xml);
    TXMLNode root = p->DocumentElement();
    EXPECT_EQ(root.NodeName(), "param");
    EXPECT_EQ(root.Attributes("task"), "email");
    EXPECT_EQ(root.ChildNodes().FindNode("subject").Text(), "PO waiting");
    EXPECT_EQ(root.ChildNodes().FindNode("msoutlook").Text(), "false");
    const QString status = R->GetStatus("po", "5");
    TXMLNode body = root.ChildNodes().FindNode("body");
    ASSERT_EQ(body.ChildNodes().Count(), 3);
    EXPECT_EQ(body.ChildNodes()[0].Text(), "Dear approver,");
    // The status goes to the sender beside the body, which keeps its placeholder: the sender puts
    // it in there as a value.
    EXPECT_EQ(body.ChildNodes()[1].Text(), "The order is :QVP_WORKFLOWSTATUS now");
    EXPECT_EQ(Mails[0].status, status);
    EXPECT_EQ(body.ChildNodes()[2].Text(), "Thanks");

    const QStringList& e = Mails[0].end;
    const QString cell = "<td align=\"center\" width=\"100\" height=\"28\" bgcolor=\"%1\" style=\"-webkit-border-radius: 5px; "
                         "-moz-border-radius: 5px; border-radius: 5px; color: #ffffff; display: block;\">";
    const QString styled = "<span style=\"color: #FFFFFF\" font-size: 15px;font-weight: normal;font-family: -webkit-body;>";
    const QString anchorTail = "\" style=\"font-size:16px;text-decoration: none;width:100%; display:inline-block; color: "
                               "#FFFFFF;padding: 3px;\">";
    const QStringList spacer = {"<td  width=\"10\" height=\"28\">", "</td>"};
    // The letter A stands for an anchor, whose encoded data, expiry and signature cannot be
    // written out as fixed text. The loop below checks only the start and end of those entries.
    QStringList expected = {"<br/>", "</body>", "<table cellspacing=\"0\" cellpadding=\"0\">", "<tr>"};
    expected << cell.arg("#339933") << "A" << "<span >Approve</span></a>" << spacer;
    expected << cell.arg("#e74c3c") << "A" << styled + "Reject</span></a>" << spacer;
    expected << cell.arg("#00558E") << "A" << styled + "Review</span></a>" << spacer;
    expected << cell.arg("#616161") << "A" << styled + "Return</span></a>";
    expected << "</tr>" << "</table>" << "</html>";
    ASSERT_EQ(e.size(), expected.size());
    for (int i = 0; i < e.size(); ++i) {
        if (expected[i] == "A") {
            EXPECT_TRUE(e[i].startsWith("<a href=\"http://approve.example/wf?enc=")) << e[i].toStdString();
            EXPECT_TRUE(e[i].endsWith(anchorTail)) << e[i].toStdString();
        } else {
            EXPECT_EQ(e[i], expected[i]) << i;
        }
    }
    // The nine values of each link; the ninth is the recipient.
    for (int m = 0; m < 2; ++m) {
        const QString words[] = {"approve", "reject", "review", "return"};
        for (int b = 0; b < 4; ++b) {
            // Four opening entries precede the buttons, and each button takes three entries plus
            // two for the spacer. The anchors are therefore at 5, 10, 15 and 20.
            const QStringList v = QString::fromLatin1(Decode(EncOf(Mails[m].end[5 + b * 5]))).split(',');
            EXPECT_EQ(v, QStringList({"app", "po", "5", "WK1", "1", "2", words[b], "T", m == 0 ? "m1" : "f1"}));
        }
    }
    const auto rows = MailRows();
    // Two mails leave one row, because the outcome is kept for the record and not for each
    // recipient.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], "po");
    EXPECT_EQ(rows[0][3].toDouble(), 0);
    EXPECT_EQ(rows[0][4].isEmpty() || rows[0][4] == "<null>", true);
}

TEST_P(Mail, AFinalApprovalHasNoButtonsAndReachesTheCreatorsAndTheirDelegates)
{
    R->AppStatus = "Approved";
    R->maillist = {};
    // The delegation starts yesterday and has no end date, so it is in force now and puts clerk at
    // the head of the existing chain.
    DbAdmin->Exec("insert into qvdelegateusers values ('clerk','a'," + Day(-1) + ",null)");
    R->SendMailWorkflow();
    // clerk delegates to a, who delegates to b, who delegates to c (until today).
    ASSERT_EQ(Mails.size(), 4);
    EXPECT_EQ(Mails[0].mailto, "clerk@example.test");
    EXPECT_EQ(Mails[1].mailto, "a@example.test");
    EXPECT_EQ(Mails[3].mailto, "c@example.test");
    EXPECT_EQ(R->DelegatedUsers, "a,b,c");
    // Without buttons the table and its row are still written, which leaves the four opening and
    // three closing entries.
    EXPECT_EQ(Mails[0].end, QStringList({"<br/>", "</body>", "<table cellspacing=\"0\" cellpadding=\"0\">", "<tr>", "</tr>",
                                         "</table>", "</html>"}));
}

TEST_P(Mail, WithoutContentTheBodyIsTheStatusAndAnEmptyLine)
{
    R->getmailcont = "";
    R->maillist = {"m1"};
    R->SendMailWorkflow();
    ASSERT_EQ(Mails.size(), 1);
    IXMLDocument doc = LoadXMLData(Mails[0].xml);
    TXMLNode body = doc->DocumentElement().ChildNodes().FindNode("body");
    ASSERT_EQ(body.ChildNodes().Count(), 2);
    // The body holds only the placeholder, in lower case here, while the status text itself
    // travels beside it as in the other mails.
    EXPECT_EQ(body.ChildNodes()[0].Text(), ":qvp_workflowstatus");
    EXPECT_EQ(Mails[0].status, R->GetStatus("po", "5"));
    EXPECT_EQ(body.ChildNodes()[1].Text(), "");
}

TEST_P(Mail, FailuresAreRecordedAndRaised)
{
    struct Case {
        QString chkms;
        bool factory;
        QString error;
    };
    // The case without a factory must come last, because the loop never puts the factory back.
    const Case cases[] = {
        {"T", true, "Error : Sending through a desktop mail client is not available on this platform"},
        {"", true, "Error : The mail parameters have no msoutlook element"},
        {"F", false, "Error : The mail is not available"},
    };
    for (const Case& c : cases) {
        Mails.clear();
        // With "T" the error arises before the sender is reached. With an empty value the
        // capturing sender itself complains, and the runtime puts "Error : " in front of its
        // message.
        R->chkmsoutlook = c.chkms;
        if (!c.factory)
            TWorkflowRuntime::XSMTPFactory() = nullptr;
        try {
            R->SendMailWorkflow();
            ADD_FAILURE() << "no error for " << c.error.toStdString();
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        EXPECT_TRUE(Mails.isEmpty());
        const auto rows = MailRows();
        // Still one row after the second and third failure: each new outcome for the same record
        // takes the place of the previous one.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][3].toDouble(), 1);
        EXPECT_EQ(rows[0][4], c.error);
    }
}

TEST_P(Mail, AnEmptyRecipientListSendsAndRecordsNothing)
{
    // The status is not a final approval here, so no creators are added and an empty list really
    // means no recipients.
    R->maillist.clear();
    R->SendMailWorkflow();
    EXPECT_TRUE(Mails.isEmpty());
    EXPECT_TRUE(MailRows().isEmpty());
}

TEST_P(Mail, OneOutcomeRowPerRecord)
{
    R->SaveWorkFlowMailStatus("po", "5", "m1", "Error : first");
    // An empty error text is stored as status 0, and the user of the later call replaces m1.
    R->SaveWorkFlowMailStatus("po", "5", "m2", "");
    const auto rows = MailRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][2], "m2");
    EXPECT_EQ(rows[0][3].toDouble(), 0);
}

TEST_P(Mail, ActionsOfALevel)
{
    R->wfXML = LoadXMLData(WorkflowData("props_two_level.xml"));
    R->WRoles.clear();
    R->GetActList(0);
    EXPECT_EQ(R->WActList, QStringList({"approve", "reject", "return"}));
    R->GetActList(1);
    EXPECT_EQ(R->WActList, QStringList({"approve", "reject", "review", "return"}));
    // Pending roles that Level2 does not all hold keep the level below.
    R->WRoles = "fin";
    R->GetActList(1);
    EXPECT_EQ(R->WActList, QStringList({"approve", "reject", "return"}));
    // An index beyond the levels of the two-level workflow empties the list instead of leaving the
    // actions of the previous call.
    R->GetActList(5);
    EXPECT_TRUE(R->WActList.isEmpty());
}

TEST_P(Mail, LinkEncodingAndSignature)
{
    const QString texts[] = {"abc", "ab", "a", ""};
    // Each character carries 6 bits, rounded up: 3 bytes are 24 bits and give 4 characters, 2
    // bytes give 3, and 1 byte gives 2.
    const int lengths[] = {4, 3, 2, 0};
    for (int i = 0; i < 4; ++i) {
        const QString enc = TWorkflowRuntime::EncodeLinkParams(texts[i]);
        EXPECT_EQ(enc.size(), lengths[i]) << i;
        EXPECT_EQ(QString::fromLatin1(Decode(enc)), texts[i]);
    }
    // With the factory alphabet the encoding is Base64 without fill.
    EXPECT_EQ(TWorkflowRuntime::EncodeLinkParams("app,po,5"), QString(QByteArray("app,po,5").toBase64()).remove('='));
    // The euro sign shows that the bytes are Windows-1252, where it is 0x80; Latin-1 has no euro
    // sign.
    EXPECT_EQ(Decode(TWorkflowRuntime::EncodeLinkParams(QString::fromUtf8("caf\u00e9 \u20ac"))),
              QByteArray("caf\xe9 \x80"));
    // This character has no Windows-1252 byte, and the encoder must refuse it instead of putting a
    // substitute into the link.
    EXPECT_THROW(TWorkflowRuntime::EncodeLinkParams(QString::fromUtf8("\u0100")), EQvError);

    const QString enc = TWorkflowRuntime::EncodeLinkParams("app,po,5,WK1,1,2,approve,T,m1");
    // The check takes the current time as an argument, so expiry can be tested below without
    // waiting.
    const qint64 now = QDateTime::currentSecsSinceEpoch(), exp = now + 3600;
    const QString link = TWorkflowRuntime::LinkSignature(enc, exp);
    ASSERT_TRUE(link.startsWith("&exp=" + QString::number(exp) + "&sig="));
    const QString sig = link.mid(link.indexOf("&sig=") + 5);
    EXPECT_EQ(sig.size(), 64);
    EXPECT_TRUE(TWorkflowRuntime::CheckLinkSignature(enc, exp, sig, now));
    QString forged = enc;
    // The replacement always differs from the character it overwrites. The 29 bytes take 39
    // characters and only the last has unused bits, so the third from the end changes real data,
    // the first letter of the recipient.
    forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(TWorkflowRuntime::CheckLinkSignature(forged, exp, sig, now));
    // The expiry is covered by the signature, so moving it by even one second invalidates the
    // link.
    EXPECT_FALSE(TWorkflowRuntime::CheckLinkSignature(enc, exp + 1, sig, now));
    // The link is unchanged here, but the check runs one second after its expiry.
    EXPECT_FALSE(TWorkflowRuntime::CheckLinkSignature(enc, exp, sig, exp + 1));
}

// Runs each test of the fixture once per server; a new TEST_P is picked up for both without
// further registration.
INSTANTIATE_TEST_SUITE_P(Servers, Mail, ::testing::Values("PG", "MY"));

} // namespace
