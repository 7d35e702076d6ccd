// The engine's services without a database: the SOAP call against a loopback service this test
// starts (SoapTestServer.py), mail through a recording component, message boxes and SQL literals,
// PDF and print forms through a recording print hub, the attachment checks, the unassigned texts
// and the JSON save's request checks and error replies.

#include "ActionTestSupport.h"
#include "PythonStub.h"

#include "Errors.h"
#include "uDbKind.h"
#include "uQvExecAPI.h"
#include "uSaveJSONData.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Runs SoapTestServer.py as the service the SOAP tests talk to. The script is found through
// QV_TEST_SOURCE_DIR, which must expand to a string literal because QStringLiteral accepts nothing
// else.
class TSoapServer : public TPythonStub {
public:
    TSoapServer()
        : TPythonStub(QDir(QStringLiteral(QV_TEST_SOURCE_DIR)).filePath(QStringLiteral("SoapTestServer.py")))
    {
    }
};

// A mail component that records what it was given and answers "sent to " + the node's "to".
class TRecordingMail : public IActionSMTP {
public:
    // The log is borrowed, not owned: it is the fixture's Calls list and has to outlive the
    // component.
    TRecordingMail(QStringList* log, QString folder) : Log(log), Folder(std::move(folder)) {}
    // The record is written before anything can fail, so a refused mail still leaves its line. The
    // last two fields show which print callbacks the engine has set. For example, a form's mail
    // for record 7 gives "sinv|tstruct|7|0|pdf|doc", while a list view's ends in "pdf|-".
    QString SendMail(const TXMLNode& n) override
    {
        *Log << StructName + u'|' + StructType + u'|' + RecId + u'|' + QString::number(CurRowno) + u'|'
                    + (OnPrintPDFaws ? "pdf" : "-") + u'|' + (OnPrintDocForm ? "doc" : "-");
        // Calling back while the mail is being sent shows that the callback leads to the print
        // hub. The hub logs its own line after the one above, which is why the mail test looks for
        // "pdf 3 inv inv.pdf" in Calls[1].
        if (OnPrintPDFaws)
            OnPrintPDFaws(3, QStringLiteral("inv"), QDir(Folder).filePath(QStringLiteral("inv.pdf")));
        const QString to = n.ChildNodes().FindNode(QStringLiteral("to")).Text();
        // The recipient "fail" stands for a failing mailbox, so a test picks success or failure
        // through the node alone.
        if (to == QLatin1String("fail"))
            throw EQvError(QStringLiteral("Mailbox unavailable"));
        return QStringLiteral("sent to ") + to;
    }
    QStringList* Log;
    QString Folder; // where the attachment is printed, as the real mail's folders are absolute
};

// A print hub that writes each document as a small file and records the calls.
class TRecordingHub : public IPrintDocs {
public:
    explicit TRecordingHub(QStringList* log) : Log(log) {}
    // Only the base name of the file is logged, so the expected lines do not depend on where the
    // test home lies. PrintMode shows as "text" or "doc", and RecidList is joined with commas,
    // leaving "ids=" with nothing after it when the engine passes no ids.
    void PrintDocument(double RecId, const QString& FormName, const QString& FileName, bool PrintMode) override
    {
        *Log << QStringLiteral("print %1 %2 %3 %4 ids=%5")
                    .arg(RecId)
                    .arg(FormName, QFileInfo(FileName).fileName(), PrintMode ? "text" : "doc", RecidList.join(u','));
        Write(FileName);
    }
    // Logs the id and form lists as they stand at the moment of the call, so the engine must have
    // filled them before printing. The result is empty here, and Engine->PDF still returns its
    // path.
    QString PDFPrint(double RecId, const QString& FormName, const QString& FileName) override
    {
        *Log << QStringLiteral("pdf %1 %2 %3 ids=%4 forms=%5 iview=%6")
                    .arg(RecId)
                    .arg(FormName, QFileInfo(FileName).fileName(), RecidList.join(u','), F_PrintformList.join(u','),
                         CallFromIview ? "yes" : "no");
        Write(FileName);
        return QString();
    }
    // This call and the next one do nothing and log nothing, so a test cannot tell from Calls
    // whether they were made.
    void PrintDocForm(bool, const QString&, const QString&, const QString&) override {}
    QString FastReportPrint(double, const QString&, const QString&, const QString&) override { return QString(); }
    // Reports failure on each call, with the reason in ErrMsg, so the bulk test can see when the
    // engine takes that text over and when it leaves it.
    bool BulkPrint(const QString& ThreadNo) override
    {
        *Log << QStringLiteral("bulk ") + ThreadNo + u' ' + ExJobId;
        ErrMsg = QStringLiteral("job 4 failed");
        return false;
    }
    // Creates or truncates the file but not its folder. If the folder is absent, the open fails
    // quietly and the miss only shows in a test's QFile::exists check. The engine therefore has to
    // have made the target folder, such as PDF, before it calls the hub.
    static void Write(const QString& path)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("doc");
    }
    QStringList* Log;
};

// Shared fixture: an engine set to form "sinv" and record 7, with factories that are installed on
// request. The mail component and the print hub both write to Calls, so the list also shows the
// order of calls between them.
class ServicesTest : public ActionTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, as the lines after it write to Engine.
        ActionTest::SetUp();
        Engine->sName = QStringLiteral("sinv");
        Engine->transid = QStringLiteral("sinv");
        Engine->stype = QStringLiteral("tstructs");
        Engine->RecId = QStringLiteral("7");
    }
    void TearDown() override
    {
        // The factories live outside the fixture and their lambdas capture this. Left in place,
        // they would point to a destroyed fixture in the next test, and tests that expect "not
        // available" would find a component.
        TDoCoreAction::MailFactory() = nullptr;
        TDoCoreAction::PrintDocsFactory() = nullptr;
        ActionTest::TearDown();
    }
    void UseMail()
    {
        // Each call makes a new component, but they all append to the same Calls list. The
        // qualified Home is needed because this class declares its own Home with a parameter,
        // which hides the inherited one.
        TDoCoreAction::MailFactory() = [this](TQvProvider*) { return std::make_unique<TRecordingMail>(&Calls, OfflineSessionTest::Home()); };
    }
    void UseHub()
    {
        // Without this call the engine has no print hub, a state several tests check on purpose.
        TDoCoreAction::PrintDocsFactory() = [this](TQvProvider*) { return std::make_unique<TRecordingHub>(&Calls); };
    }
    // A task node made from its XML.
    TXMLNode Node(const QString& xml)
    {
        // The member keeps the document alive after the return. The next call replaces it, so a
        // node from an earlier call should not be used after that.
        NodeDoc = LoadXMLData(xml);
        return NodeDoc->DocumentElement();
    }
    QString Home(const QString& rest) const { return QDir(OfflineSessionTest::Home()).filePath(rest); }

    QStringList Calls;
    IXMLDocument NodeDoc;
};

// ---- SOAP -------------------------------------------------------------------------------------

class SoapTest : public ServicesTest {
protected:
    // One server serves the whole suite, which saves starting a process for each test. The tests
    // share it, so they should not rely on state left in it.
    static void SetUpTestSuite() { Server = std::make_unique<TSoapServer>(); }
    static void TearDownTestSuite() { Server.reset(); }
    // The xcall step with the request split over two lines.
    QString Step(const QString& request, const QString& wsdl)
    {
        // The cut falls at half the length wherever that is, even inside a tag: "<req/>" has 6
        // characters and becomes "<re" and "q/>". The service only gets valid XML if the engine
        // joins the lines with nothing between them.
        const qsizetype half = request.size() / 2;
        QString xml = QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"xcall\" id=\"9\"><n><r><l0/><l1/></r><name/></n></s></a>");
        IXMLDocument d = LoadXMLData(xml);
        // Walks from the action over its step to the parameter node n. It relies on the literal
        // above having no whitespace or other nodes in front.
        const TXMLNode n = d->DocumentElement().ChildNodes().First().ChildNodes().First();
        // SetText stores the piece as text, so its angle brackets are escaped in the step and do
        // not become elements of it.
        n.ChildNodes().FindNode("r").ChildNodes().FindNode("l0").SetText(request.left(half));
        n.ChildNodes().FindNode("r").ChildNodes().FindNode("l1").SetText(request.mid(half));
        n.ChildNodes().FindNode("name").SetText(wsdl);
        return d->DocumentElement().XML();
    }
    static std::unique_ptr<TSoapServer> Server;
};
std::unique_ptr<TSoapServer> SoapTest::Server;

TEST_F(SoapTest, PlaceholdersOfTheRootsChildrenAreFilledAndTheAnswerIsTheReply)
{
    // Stops here if the server has no port, since each later failure would only repeat that cause.
    ASSERT_GT(Server->Port, 0) << "the SOAP test service did not start";
    // The value holds all five characters that XML treats specially, so putting it into the
    // request unescaped would break the document or change the text read back below.
    Parser().RegisterVar(QStringLiteral("who"), u'c', QStringLiteral("<&\"O'B>"));
    const QString reply = Run(Step(QStringLiteral("<req>\n<a>:who</a><deep><b>:who</b></deep><c>:nothing</c><d>plain</d></req>"),
                                   Server->Url("/wsdl")));
    // The service answers "echo:" followed by the request it received, which lets the test examine
    // what was really sent. The assertion must hold before the prefix is cut off.
    ASSERT_TRUE(reply.startsWith(QStringLiteral("echo:"))) << reply.toStdString();
    EXPECT_FALSE(reply.contains(u'\n')) << "the request is sent on one line";
    // Skips the five characters of "echo:", leaving the request itself.
    IXMLDocument sent = LoadXMLData(reply.mid(5));
    const TXMLNode root = sent->DocumentElement();
    EXPECT_EQ(root.ChildNodes().FindNode("a").Text(), QStringLiteral("<&\"O'B>"));
    EXPECT_EQ(root.ChildNodes().FindNode("deep").ChildNodes().FindNode("b").Text(), QStringLiteral(":who"))
        << "only direct children of the root are placeholders";
    EXPECT_EQ(root.ChildNodes().FindNode("c").Text(), QString()) << "a missing variable is sent empty";
    EXPECT_EQ(root.ChildNodes().FindNode("d").Text(), QStringLiteral("plain"));
    EXPECT_TRUE(Traces.contains(QStringLiteral("XCall Value : ") + reply));
}

TEST_F(SoapTest, FailuresBecomeTheReplyAndTheLog)
{
    ASSERT_GT(Server->Port, 0);
    // A fault gives its faultstring.
    EXPECT_EQ(Run(Step(QStringLiteral("<req><x>fault</x></req>"), Server->Url("/wsdl"))),
              QStringLiteral("Server was unable to process request. <bad>"));
    // The same text goes to the log under the name of the method that failed.
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoCoreAction\\doXCall - Server was unable")));
    // A request that is no XML never reaches the service.
    const QString broken = Run(Step(QStringLiteral("<req><x></req>"), Server->Url("/wsdl")));
    // The element x is not closed, so parsing fails. The reply is then an error text, which must
    // be present but whose wording is left open because it is the parser's.
    EXPECT_FALSE(broken.isEmpty());
    EXPECT_FALSE(broken.startsWith(QStringLiteral("echo:")));
    // An unreachable WSDL, a WSDL without the port, and an address nobody serves.
    EXPECT_FALSE(Run(Step(QStringLiteral("<req/>"), QStringLiteral("http://127.0.0.1:9/wsdl"))).isEmpty());
    // An HTTP error while the WSDL is fetched gives the status line as the reply.
    EXPECT_EQ(Run(Step(QStringLiteral("<req/>"), Server->Url("/missing"))), QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_FALSE(Run(Step(QStringLiteral("<req/>"), Server->Url("/wsdl-nowhere"))).startsWith(QStringLiteral("echo:")));
    // The WSDL can also be named by a file path. This one has the service but no port, so reading
    // succeeds and the search for the address fails.
    QFile none(Home("none.wsdl"));
    ASSERT_TRUE(none.open(QIODevice::WriteOnly));
    none.write("<definitions><service name=\"Service\"/></definitions>");
    none.close();
    EXPECT_EQ(Run(Step(QStringLiteral("<req/>"), Home("none.wsdl"))),
              QStringLiteral("The WSDL names no address for port ServiceSoap of service Service"));
    // After all these failures the engine's own error text is still empty: a failed call is told
    // through the reply and the log only.
    EXPECT_EQ(Engine->Error_msg, QString());
}

// ---- Mail ---------------------------------------------------------------------------------------

TEST_F(ServicesTest, MailChecksItsSettingsThenNeedsTheMailComponent)
{
    const TXMLNode n = Node(QStringLiteral("<n><to>ann@x</to></n>"));
    Parser().RegisterVar(QStringLiteral("email"), u'c', QStringLiteral("me@x"));
    // Turns an exception into text with the prefix "raised: ", so results and failures can be
    // compared in the same way.
    auto send = [&]() -> QString {
        try {
            return Engine->SendMail(n);
        } catch (const EQvError& e) {
            return QStringLiteral("raised: ") + e.Message();
        }
    };
    // Host and port are set but no sender, so the sender is the one setting the first message can
    // name.
    gf().MailHost = QStringLiteral("smtp");
    gf().MailPort = QStringLiteral("25");
    // The message names what is missing.
    const QString noSender = QStringLiteral("Authentication details for sending mail are not found: missing the sender "
                                            "(the user's qvusers.email)");
    EXPECT_EQ(send(), QStringLiteral("raised: ") + noSender) << "a form's mail does not take its sender from the variable";
    // The status is 2 after a failure and 1 after a mail that was sent.
    EXPECT_EQ(Engine->mstatus, 2);
    EXPECT_EQ(Engine->errmsg, noSender);
    EXPECT_TRUE(Traces.contains(QStringLiteral("Error while sending mail :") + noSender));

    Engine->stype = QStringLiteral("iviews");
    // The settings are now complete, so the check passes and the next obstacle appears: no mail
    // factory is installed yet.
    EXPECT_EQ(send(), QStringLiteral("raised: The mail is not available")) << "an iview's sender is the variable";
    EXPECT_EQ(gf().MailFrom, QStringLiteral("me@x"));
    // Taking the port away brings the settings message back, which shows that the settings are
    // checked before the component is looked for.
    gf().MailPort.clear();
    EXPECT_EQ(send(), QStringLiteral("raised: Authentication details for sending mail are not found: missing the port "
                                     "(the mail node of the settings)"));
    gf().MailPort = QStringLiteral("25");

    UseMail();
    UseHub();
    // The form's mail that failed above now goes through: the iview sends left "me@x" in
    // gf().MailFrom. The order of these steps therefore matters.
    Engine->stype = QStringLiteral("tstructs");
    EXPECT_EQ(send(), QStringLiteral("sent to ann@x"));
    EXPECT_EQ(Engine->mstatus, 1);
    EXPECT_EQ(Engine->errmsg, QString());
    // Guards the two index accesses below, which would be out of range on a shorter list.
    ASSERT_GE(Calls.size(), 2);
    EXPECT_EQ(Calls[0], QStringLiteral("sinv|tstruct|7|0|pdf|doc"));
    EXPECT_TRUE(Calls[1].startsWith(QStringLiteral("pdf 3 inv inv.pdf"))) << "the component reaches the print hub";
    Calls.clear();
    Engine->stype = QStringLiteral("listviews");
    EXPECT_EQ(send(), QStringLiteral("sent to ann@x"));
    // A list view reaches the component as type "iview" and without the document form callback.
    // value(0) gives an empty string on an empty list, so a missing call fails the comparison and
    // does not crash.
    EXPECT_EQ(Calls.value(0), QStringLiteral("sinv|iview|7|0|pdf|-"));

    // The task: the component's answer is the reply; its failure stops the action.
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"email\"><n><to>bob@x</to></n></s></a>"), QStringLiteral("sent to bob@x"));
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"email\"><n><to>fail</to></n></s></a>"),
              QStringLiteral("raised: Mailbox unavailable"));
    EXPECT_EQ(Engine->mstatus, 2);
}

TEST_F(ServicesTest, MessageBoxTextsReplaceEachTokenOnce)
{
    Parser().RegisterVar(QStringLiteral("amt"), u'n', QStringLiteral("42"));
    Parser().RegisterVar(QStringLiteral("t"), u'c', QStringLiteral("10:30"));
    // The value contains its own token. If replaced text were scanned again, ":a" would be found
    // without end; ":a and :a" must come out unchanged after one pass.
    Parser().RegisterVar(QStringLiteral("a"), u'c', QStringLiteral(":a"));
    Parser().RegisterVar(QStringLiteral("name"), u'c', QStringLiteral("Ann"));
    // Each line of the text ends with a space in the result, hence the trailing blanks. A type is
    // put in front with a backquote: "w" gives "w`Total 42 ". In ":amt:t" the second colon ends
    // the first name, so 42 and 10:30 join to "4210:30".
    struct {
        const char* lines;
        const char* type;
        const char* expected;
    } cases[] = {
        {"<l0>Total :amt</l0>", "", "Total 42 "},
        {"<l0>Total :amt</l0>", "w", "w`Total 42 "},
        {"<l0>At :t now</l0>", "", "At 10:30 now "},
        {"<l0>:a and :a</l0>", "", ":a and :a "},
        // A name is the run of letters, digits and "_" after the colon; what follows it stays.
        {"<l0>Dear :name, hi</l0>", "", "Dear Ann, hi "},
        {"<l0>no tokens</l0><l1>:amt:t</l1>", "", "no tokens 4210:30 "},
        // A colon with no name, and a name no variable has, stay as written.
        {"<l0>ends :</l0>", "", "ends : "},
        {"<l0>Saved at 10:30, see https://x</l0>", "", "Saved at 10:30, see https://x "},
        {"<l0>Dear :nobody, :name</l0>", "", "Dear :nobody, Ann "},
    };
    for (const auto& c : cases) {
        const QString xml = QStringLiteral("<n><lines>%1</lines><mtype>%2</mtype></n>").arg(c.lines, c.type);
        EXPECT_EQ(Engine->showUserMessage(Node(xml)), QLatin1String(c.expected)) << c.lines;
    }
    // The task puts the text among the messages.
    Run("<a localnum=\"1\"><s op=\"5\" task=\"show message\"><n><lines><l0>Total :amt</l0></lines></n></s></a>");
    // Messages are collected with a comma after each one, so the newest text is at the end.
    EXPECT_TRUE(Engine->msgnode.endsWith(QStringLiteral("Total 42 ,")));
}

TEST_F(ServicesTest, VariablesAsSqlLiterals)
{
    Parser().RegisterVar(QStringLiteral("who"), u'c', QStringLiteral("O'Brien"));
    Parser().RegisterVar(QStringLiteral("qty"), u'n', QStringLiteral("1,234.5"));
    // Character values are quoted with inner quotes doubled. Numeric ones stay unquoted and lose
    // their thousands separators, so 1,234.5 becomes 1234.5. An unknown name gives an empty
    // literal, which keeps the SQL statement well formed.
    EXPECT_EQ(Engine->GetPValue(QStringLiteral("who")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(Engine->GetPValue(QStringLiteral("qty")), QStringLiteral("1234.5"));
    EXPECT_EQ(Engine->GetPValue(QStringLiteral("missing")), QStringLiteral("''"));
}

// ---- Documents -----------------------------------------------------------------------------------

TEST_F(ServicesTest, PdfNamesStayInThePdfFolder)
{
    UseHub();
    // Only the last part of a given name is used, with either kind of slash: "../../etc/x" becomes
    // "x.pdf". An existing extension is kept in its own case, as in "Copy.PDF", and without a name
    // the form's name is taken.
    struct {
        const char* node;
        const char* file;
    } cases[] = {
        {"<pdfformlist>inv</pdfformlist><showpdf>t</showpdf>", "inv.pdf"},
        {"<pdfformlist>inv</pdfformlist><pdffilename>C:\\out\\Copy.PDF</pdffilename><showpdf>t</showpdf>", "Copy.PDF"},
        {"<pdfformlist>inv</pdfformlist><pdffilename>../../etc/x</pdffilename><showpdf>t</showpdf>", "x.pdf"},
        {"<pdfformlist>inv</pdfformlist><pdffilename>:fn</pdffilename><showpdf>t</showpdf>", "from.pdf"},
    };
    // The folder inside a variable's value must be dropped too, so the name has to be cut after
    // the variable is replaced, not before.
    Parser().RegisterVar(QStringLiteral("fn"), u'c', QStringLiteral("/tmp/elsewhere/from"));
    for (const auto& c : cases) {
        // Both the call log and the replies are emptied for each case, since the checks below
        // compare the first call and the whole command text.
        Calls.clear();
        Engine->ResetReplies();
        const QString path = Engine->PDF(Node(QStringLiteral("<n>%1</n>").arg(QLatin1String(c.node))));
        EXPECT_EQ(path, Home(QStringLiteral("PDF/") + QLatin1String(c.file))) << c.node;
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(Calls.value(0), QStringLiteral("pdf 7 inv %1 ids=7 forms= iview=yes").arg(QLatin1String(c.file)));
        // The command text is an unfinished JSON array with a comma after each entry, because
        // later commands are appended to it. The backslash after PDF is doubled as JSON requires.
        EXPECT_EQ(Engine->cmdnode,
                  QStringLiteral("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"PDF\\\\%1\"},").arg(QLatin1String(c.file)));
    }
    // A variable holding ".." is refused; no showpdf: no command, but the copy to the print folder.
    Engine->ResetReplies();
    Parser().RegisterVar(QStringLiteral("fn"), u'c', QStringLiteral(".."));
    EXPECT_EQ(Engine->PDF(Node("<n><pdfformlist>inv</pdfformlist><pdffilename>:fn</pdffilename></n>")), QString());
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("Invalid PDF file name"))) << Engine->msgnode.toStdString();
    Engine->ResetReplies();
    Parser().RegisterVar(QStringLiteral("Qvp_PrintFilePath"), u'c', Home("out"));
    EXPECT_EQ(Engine->PDF(Node("<n><pdfformlist>inv</pdfformlist></n>")), QString());
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":["));
    // The copy goes into a folder named after the structure and gets the record id in front: out,
    // then sinv, then 7_inv.pdf.
    EXPECT_TRUE(QFile::exists(Home("out/sinv/7_inv.pdf")));
    // Selected rows of an iview: their ids and forms, RecId the first.
    Calls.clear();
    Engine->iviewtable = QStringLiteral("t");
    Engine->SelectedRowList = std::make_unique<TSelectedRows>();
    Engine->SelectedRowList->Header = {"rowno", "TID", "f_printformname"};
    // The id 5 occurs twice on purpose: ids and forms are passed row by row, so removing
    // duplicates from one list would put the two out of step.
    Engine->SelectedRowList->Rows = {{"1", "5", "a"}, {"2", "6", "b"}, {"3", "5", "c"}};
    Engine->PDF(Node("<n><pdfformlist>inv</pdfformlist></n>"));
    EXPECT_EQ(Calls.value(0), QStringLiteral("pdf 5 inv inv.pdf ids=5,6,5 forms=a,b,c iview=yes"));
    // Printing selected rows changes the engine's record from 7 to the first selected id, which
    // code running after it will see.
    EXPECT_EQ(Engine->RecId, QStringLiteral("5"));
    // Texts.
    Engine->SelectedRowList.reset();
    Engine->ResetReplies();
    Engine->RecId.clear();
    Engine->PDF(Node("<n><pdfformlist>inv</pdfformlist></n>"));
    Engine->PDF(Node("<n><pdffilename>x</pdffilename></n>"));
    TDoCoreAction::PrintDocsFactory() = nullptr;
    Engine->PDF(Node("<n><pdfformlist>inv</pdfformlist></n>"));
    // One message for each of the three calls, in order: no record, no form, no print hub.
    EXPECT_EQ(Engine->msgnode, QStringLiteral("{\"message\":[{\"msg\":\"Recordid not defind to create PDF file,"
                                              "No PDF Template has been selected.,The document printing is not available,"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoCoreAction\\PDF - The document printing is not available")));
}

TEST_F(ServicesTest, PrintAndPreviewForms)
{
    UseHub();
    // A print form is written as text with the extension .txt, and the reply tells the client to
    // open that file.
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"print form\"><n><printformlist>chq</printformlist></n></s></a>"),
              QStringLiteral("opendocument,") + Home("chq.txt"));
    EXPECT_EQ(Calls.value(0), QStringLiteral("print 7 chq chq.txt text ids="));
    Parser().RegisterVar(QStringLiteral("Qvp_PrintFilePath"), u'c', Home("out"));
    // This form name already has an extension, so the preview keeps it and does not add another.
    Parser().RegisterVar(QStringLiteral("form"), u'c', QStringLiteral("chq.doc"));
    EXPECT_EQ(Engine->PreviewForm(Node("<n><previewformlist>:form</previewformlist></n>")), Home("chq.doc"));
    EXPECT_EQ(Calls.value(1), QStringLiteral("print 7 chq.doc chq.doc doc ids="));
    EXPECT_TRUE(QFile::exists(Home("out/sinv/7_chq.doc"))) << "a preview is copied to the print folder";
    // Both commands are present because nothing resets the replies between the two calls. The
    // print entry carries the bare form name, the preview entry the file name.
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"chq\",\"print\":\"yes\"},"
                                              "{\"cmd\":\"openfile\",\"cmdval\":\"chq.doc\",\"preview\":\"yes\"},"));
    // An iview prints over an older file; a form name with a path is refused.
    Engine->stype = QStringLiteral("iviews");
    // The file chq.txt still exists from the first print, so this call covers writing over it.
    Engine->PrintForm(Node("<n><printformlist>chq</printformlist></n>"));
    EXPECT_EQ(Calls.value(2), QStringLiteral("print 7 chq chq.txt text ids="));
    Engine->ResetReplies();
    Engine->PrintForm(Node("<n><printformlist>../chq</printformlist></n>"));
    Engine->PrintForm(Node("<n><printformlist></printformlist></n>"));
    TDoCoreAction::PrintDocsFactory() = nullptr;
    Engine->PrintForm(Node("<n><printformlist>chq</printformlist></n>"));
    // The three refused calls leave their messages in order: a path in the name, an empty name,
    // and no print hub.
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("Invalid print form file name")));
    EXPECT_TRUE(Engine->msgnode.endsWith(QStringLiteral(
        "Print form Template should not be left empty,The document printing is not available,")));
}

TEST_F(ServicesTest, BulkPrintingKeepsItsFailureAndAttachmentsCheckTheirRecord)
{
    // With no hub installed the result is empty and the reason is left in errmsg; nothing is
    // raised.
    EXPECT_EQ(Engine->BulkPrinting(QStringLiteral("2")), QString());
    EXPECT_EQ(Engine->errmsg, QStringLiteral("The document printing is not available"));
    UseHub();
    Engine->errmsg.clear();
    Engine->jobid = QStringLiteral("J1");
    Engine->BulkPrinting(QStringLiteral("2"));
    EXPECT_EQ(Calls.value(0), QStringLiteral("bulk 2 J1"));
    EXPECT_EQ(Engine->errmsg, QString()) << "a job's failure is the hub's own outside a service";
    // The same failing hub is used again; only this flag decides whether its text reaches errmsg.
    Engine->ForQvService = true;
    Engine->BulkPrinting(QString());
    EXPECT_EQ(Engine->errmsg, QStringLiteral("job 4 failed"));

    // A record id of "0" counts as no record, just as for a form that has not been saved.
    Engine->RecId = QStringLiteral("0");
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"attach\"/></a>"), QStringLiteral("raised: Recordid not found for attach"));
    Engine->RecId = QStringLiteral("7");
    Engine->sName.clear();
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"doattach\"/></a>"),
              QStringLiteral("raised: Structure Name not found for attach"));
    // The variable f does not exist, so the file name comes out empty. The cleared sName does not
    // matter to this task, which reads its structure from transid.
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"view attachment\"><n><attachmentformlist>:f</attachmentformlist></n></s></a>"),
              QStringLiteral("raised: File Name not found for view attachment task"));
    Engine->RecId.clear();
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"view attachment\"/></a>"),
              QStringLiteral("raised: Record Id not found for view attachment task"));
    // RecId is still empty here, yet the message is about the structure: the structure is checked
    // before the record, and the record before the file name.
    Engine->transid.clear();
    EXPECT_EQ(Run("<a localnum=\"1\"><s op=\"5\" task=\"view attachment\"/></a>"),
              QStringLiteral("raised: Structure Name not found for view attachment task"));
}

// ---- JSON save replies ---------------------------------------------------------------------------

TEST_F(ServicesTest, JsonSaveRefusesWhatIsNoSaveRequest)
{
    // Each refused request ends with this second part after the separator, so a client can split
    // the reply and read the result.
    const QString tail = QStringLiteral("*$*{\"result\":[{\"save\": \"failure\"}]}");
    // One object takes all the requests in turn, so a refused one must leave nothing behind that
    // changes the next answer.
    TSaveJSONData s(Store.get());
    // Valid JSON is not enough: the outermost value must be an object. The next request is cut off
    // and gets the same answer.
    EXPECT_EQ(s.SaveJsOnData(QStringLiteral("[1]")),
              QStringLiteral("{\"error\":{\"status\":\"Failed\",\"msg\":\"Not a valid jsondata\"}}") + tail);
    EXPECT_EQ(s.SaveJsOnData(QStringLiteral("{\"savedata\":")),
              QStringLiteral("{\"error\":{\"status\":\"Failed\",\"msg\":\"Not a valid jsondata\"}}") + tail);
    const QString noRows = s.SaveJsOnData(QStringLiteral("{\"savedata\":{\"transid\":\"sinv\",\"recordid\":\"0\"}}"));
    // The quotes in the message are escaped because it is itself a string inside JSON.
    EXPECT_TRUE(noRows.contains(QStringLiteral("The save request has no \\\"recdata\\\" in the save object"))) << noRows.toStdString();
    const QString noRowno = s.SaveJsOnData(QStringLiteral(
        "{\"savedata\":{\"transid\":\"sinv\",\"recordid\":\"0\",\"recdata\":[{\"qvp_recid1\":[{\"text\":\"0\",\"columns\":{}}]}]}}"));
    EXPECT_TRUE(noRowno.contains(QStringLiteral("no \\\"rowno\\\" in a row")));
    // Member names become element names in the transaction XML, and a space is not allowed there,
    // so the request is refused and the key is named.
    const QString badKey = s.SaveJsOnData(QStringLiteral(
        "{\"savedata\":{\"transid\":\"sinv\",\"recordid\":\"0\",\"recdata\":[],\"a b\":\"x\"}}"));
    EXPECT_TRUE(badKey.contains(QStringLiteral("Not a valid element name in the request: a b")));
    EXPECT_TRUE(badKey.endsWith(tail));
}

TEST_F(ServicesTest, TheTransactionXmlFollowsTheRequestsMembers)
{
    // The first member is the save object whatever its key; the structure is read at savedata.
    TSaveJSONData s(Store.get());
    // The value of qvpapp names another member, here "extra", whose text is inserted as XML rather
    // than as an element of that name. The array "note" gives only an empty element. The rows move
    // into "data", where each column carries its row number, and "id" and "ov" become attributes.
    const QString reply = s.SaveJsOnData(QStringLiteral(
        "{\"other\":{\"transid\":\"sinv\",\"recordid\":\"0\",\"globalvars\":{\"g1\":\"x\",\"g2\":5},"
        "\"qvpapp\":\"extra\",\"extra\":\"<delrows><dc2><qvp_recid2>9</qvp_recid2></dc2></delrows>\",\"note\":[1],"
        "\"recdata\":[{\"qvp_recid1\":[{\"rowno\":\"1\",\"text\":\"0\",\"columns\":{\"docno\":\"D<1>\","
        "\"amt\":{\"text\":\"5\",\"id\":\"3\",\"ov\":\"4\"}}}]}]}}"));
    // The XML is built before the structure is looked up under "savedata". With the key "other"
    // the request therefore fails, but the document is complete and can be checked.
    EXPECT_TRUE(reply.contains(QStringLiteral("The save request names no structure")));
    ASSERT_TRUE(s.XMLDoc);
    EXPECT_EQ(s.XMLDoc->DocumentElement().XML(),
              QStringLiteral("<transaction><transid>sinv</transid><recordid>0</recordid><globalvars><g1>x</g1><g2>5</g2>"
                             "</globalvars><qvpapp>extra</qvpapp><delrows><dc2><qvp_recid2>9</qvp_recid2></dc2></delrows>"
                             "<note/><recdata/><data transid=\"sinv\" recordid=\"0\"><qvp_recid1 rowno=\"1\">0</qvp_recid1>"
                             "<docno rowno=\"1\">D&lt;1&gt;</docno><amt rowno=\"1\" id=\"3\" ov=\"4\">5</amt></data>"
                             "</transaction>"));
}

TEST_F(ServicesTest, ErrorRepliesAreJson)
{
    // The text contains quotes, a backslash, a line break and a tab, each of which must be escaped
    // in JSON. The error element around it is removed.
    const QString reply = TSaveJSONData::MakeErrorReply(QStringLiteral("<error>ERROR: \"x\" at C:\\a\nDETAIL:\tline</error>"));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.toUtf8(), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << reply.toStdString();
    // Comparing the parsed value rather than the raw reply shows that the text survives the round
    // trip unchanged.
    EXPECT_EQ(doc.object().value("error").toObject().value("msg").toString(),
              QStringLiteral("ERROR: \"x\" at C:\\a\nDETAIL:\tline"));
    EXPECT_EQ(doc.object().value("error").toObject().value("status").toString(), QStringLiteral("Failed"));
}

// Needs no fixture, as the statement depends on the database kind alone and nothing is executed.
TEST(QvExecApiTable, TheJobTableOfEachDatabaseKind)
{
    EXPECT_EQ(TQvExecAPI::ApiJobTableSql(TDbKind::Oracle),
              "create table qvapijobdetails (jobid varchar2(100), requestid varchar2(50), url varchar2(500), "
              "servicename varchar2(50), method varchar2(10), requeststr nclob, params varchar2(2000), "
              "header varchar2(2000), responsestr nclob, status varchar2(20), starttime date, endtime date, "
              "schjobid varchar2(100), sessionid varchar2(30), username varchar2(50), context varchar2(10), "
              "act_script_name varchar2(50), bparams varchar2(2000))");
    EXPECT_EQ(TQvExecAPI::ApiJobTableSql(TDbKind::MsSql),
              "create table qvapijobdetails (jobid varchar(100), requestid varchar(50), url varchar(500), "
              "servicename varchar(50), method varchar(10), requeststr VARCHAR(MAX), params varchar(2000), "
              "header varchar(2000), responsestr VARCHAR(MAX), status varchar(20), starttime datetime, "
              "endtime datetime, schjobid varchar(100), sessionid varchar(30), username varchar(50), "
              "context varchar(10), act_script_name varchar(50), bparams varchar(2000))");
    EXPECT_EQ(TQvExecAPI::ApiJobTableSql(TDbKind::MariaDb), TQvExecAPI::ApiJobTableSql(TDbKind::MySql));
    EXPECT_TRUE(TQvExecAPI::ApiJobTableSql(TDbKind::Postgre).contains("starttime timestamp"));
    // The length of schjobid differs by kind: 50 here, 100 for Oracle and MsSql.
    EXPECT_TRUE(TQvExecAPI::ApiJobTableSql(TDbKind::Postgre).contains("schjobid varchar(50)"));
    // A kind without a statement gives an empty string, so a caller has to test for that before
    // running it.
    EXPECT_EQ(TQvExecAPI::ApiJobTableSql(TDbKind::Access), QString());
    EXPECT_EQ(TQvExecAPI::ApiJobTableSql(TDbKind::Unknown), QString());
}

} // namespace
