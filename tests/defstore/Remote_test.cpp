// The request builders of the remote mode: the request documents they build, the replies they
// read (error replies, trace parts, merges) and what they deliver without a transport. The
// builders touch no database; the store sits on a PostgreSQL session of scripts/test-servers.

#include "StoreFixture.h"

#include "DisplaySeparators.h"

#include "Errors.h"
#include "StringList.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <span>

namespace {

// "raised: " and the message, so that a raise with an empty message shows.
QString Raised(const std::function<void()>& f)
{
    // The result is empty when nothing was raised, and "raised: " alone when the message is empty.
    // Tests can therefore tell a quiet return from a raise without text.
    return RaisedMessage(f, "raised: ");
}

// Every test starts with the same application and session and with the exchange recorded. A test
// queues what the service answers in Replies, calls the store, and then reads the documents sent
// from Requests and the names of the builders used from Builders.
class RemoteTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to ask before
        // it goes on to use dbm.
        if (IsSkipped())
            return;
        // These two values come back in the expected documents as qvpapp="app" and sessionid="S1".
        dbm->gf->AppName = "app";
        dbm->gf->SessionId = "S1";
        RecordExchange();
    }

    using RequestCase = std::pair<std::function<void()>, QString>;
    // Each call's first request is the expected text; what the builder makes of its reply (two
    // empty roots) is tested apart.
    void ExpectFirstRequests(std::span<const RequestCase> cases)
    {
        // The documents are compared as text, so the order of attributes and elements counts as
        // much as their values.
        for (const auto& [call, expected] : cases) {
            // Emptied for each case, or first() would still give the request of the case before.
            Requests.clear();
            // Two replies are queued so that a builder that sends a second request gets an answer
            // to that one too.
            Replies = {"<root/>", "<root/>"};
            try {
                // A builder may reject the bare root it is given. That raise is swallowed because
                // the request has been recorded by then; an exception of another type still fails
                // the test.
                call();
            } catch (const EQvError&) {
            }
            // Guards first() below against an empty list. In a helper the ASSERT leaves the helper
            // alone: the remaining cases are dropped, but the calling test goes on.
            ASSERT_FALSE(Requests.isEmpty()) << expected.toStdString();
            EXPECT_EQ(Requests.first(), expected);
        }
    }
};

// The attributes in the order most builders write them. Where a builder puts its own attributes
// between sessionid and trace, the expected text spells out the whole start instead of using this.
const QString kStd = QStringLiteral("qvpapp=\"app\" sessionid=\"S1\" trace=\"false\"");

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, RemoteTest, ::testing::Values("PG"));

TEST_P(RemoteTest, BuildersProduceTheirRequestDocuments)
{
    TStringList ids;
    // In the document the list becomes numbered elements in list order, l1 to l3 under recidlist.
    // The same call with a null list leaves the recidlist element out altogether.
    for (const char* id : {"11", "12", "13"})
        ids.Add(QLatin1String(id));
    // The login time is sent by RemoteGetAllStructDTime and the three version numbers by
    // remoteupdateversion, in both cases as attributes ahead of trace.
    dbm->gf->lastlogintime = "2024-05-01 10:00";
    dbm->gf->fileverno = "9.1";
    dbm->gf->appverno = "9.2";
    dbm->gf->exeverno = "9.3";
    IXMLDocument wf = LoadXMLData(QString("<workflow><level>1</level></workflow>"));

    // The lambdas capture by reference and build their request anew at each call, so the same
    // table can run twice. In the attachment case pname joins the record and the file name in
    // lower case, 101$report.txt, while fname keeps the spelling Report.TXT.
    const RequestCase cases[] = {
        {[&] { store->RemoteExecSQL("select * from t where a=:a", "10,,20", "n,c,n", false); },
         "<root " + kStd + "><sqltext>select * from t where a=:a</sqltext><paramvalues>10,,20</paramvalues>"
                           "<paramtypes>n,c,n</paramtypes><withdata>false</withdata></root>"},
        {[&] { store->RemoteGetOneRecord("select 1", "1", "n", "u"); },
         "<root " + kStd + "><sqltext>select 1</sqltext><paramvalues>1</paramvalues><paramtypes>n</paramtypes></root>"},
        {[&] { store->RemoteGetAllStructDTime(); },
         "<root qvpapp=\"app\" sessionid=\"S1\" lastlogintime=\"2024-05-01 10:00\" trace=\"false\"/>"},
        {[&] { store->RemoteLoadData("sales", "1001"); },
         "<root " + kStd + " transid=\"sales\" recordid=\"1001\"/>"},
        {[&] { store->RemoteCreateField("emp", "ename", "C", 20, 0); },
         "<root " + kStd + "><tablename>emp</tablename><fname>ename</fname><dtype>C</dtype><fwidth>20</fwidth>"
                           "<fdec>0</fdec></root>"},
        {[&] { store->RemoteGetAllStructures("tstructs"); },
         "<root " + kStd + "><sname>tstructs</sname><role>default</role></root>"},
        {[&] { store->RemoteB4SaveCheckExisting("iviews", "v1"); },
         "<root " + kStd + "><tname>iviews</tname><sname>v1</sname><role>default</role></root>"},
        {[&] { store->RemoteCreatePDF("sales", "inv", "inv.pdf", HomePath("out/"), 1001, &ids); },
         "<root " + kStd + "><transid>sales</transid><formname>inv</formname><filename>inv.pdf</filename>"
                           "<recordid>1001</recordid><recidlist><l1>11</l1><l2>12</l2><l3>13</l3></recidlist></root>"},
        {[&] { store->RemoteCreatePDF("sales", "inv", "inv.pdf", HomePath("out/"), 1001, nullptr); },
         "<root " + kStd + "><transid>sales</transid><formname>inv</formname><filename>inv.pdf</filename>"
                           "<recordid>1001</recordid></root>"},
        {[&] { store->RemoteMoveNode(1.5, 2, 3, 1001, "n", "g", "sales", "pt", "pf", "tree"); },
         "<root " + kStd + "><treeid>1.5</treeid><parent>2</parent><newparent>3</newparent><recordid>1001</recordid>"
                           "<name>n</name><gori>g</gori><transid>sales</transid><ptable>pt</ptable><pfield>pf</pfield>"
                           "<treename>tree</treename></root>"},
        {[&] { store->RemoteSortNode("a", "b", 4, 5, "p", "tree"); },
         "<root " + kStd + "><nm1>a</nm1><nm2>b</nm2><treeid>4</treeid><parent>5</parent><pname>p</pname>"
                           "<treename>tree</treename></root>"},
        {[&] { store->RemoteViewAttachment("attach1", "101", "Report.TXT"); },
         "<root " + kStd + "><sname>attach1</sname><pname>101$report.txt</pname><fname>Report.TXT</fname></root>"},
        {[&] { store->remoteupdateversion(); },
         "<root qvpapp=\"app\" sessionid=\"S1\" fileverno=\"9.1\" appverno=\"9.2\" exeverno=\"9.3\" role=\"default\" "
         "trace=\"false\"/>"},
        {[&] { store->RemoteSaveWorkflow("wf1", "Approval", wf); },
         "<root " + kStd + " wfname=\"wf1\" wfcaption=\"Approval\"><workxml><workflow><level>1</level></workflow>"
                           "</workxml></root>"},
        {[&] { store->RemoteSetUserGroups("3", "clerks", "r1,r2"); },
         "<root " + kStd + "><sname>qvusergroups</sname><grpno>3</grpno><grpname>clerks</grpname><roles>r1,r2</roles>"
                           "</root>"},
        {[&] { store->RemoteSetPrefix("sales", "docno", "SO/"); },
         "<root qvpapp=\"app\" sessionid=\"S1\" transid=\"sales\" fieldname=\"docno\" prefix=\"SO/\" trace=\"false\"/>"},
        {[&] { store->RemoteDropConstraint("emp", "pk_emp"); },
         "<root " + kStd + "><tablename>emp</tablename><constraints>pk_emp</constraints></root>"},
    };
    ExpectFirstRequests(cases);
    // The service reads the numbers in the server's form, whatever the display writes.
    SCOPED_TRACE("under a display writing a decimal comma");
    // Has to stay alive until the second run is over. The tree id shows the point best: 1.5 must
    // still be sent as 1.5 and not as 1,5.
    const TScopedDotGroupSeparator comma(*dbm->gf);
    ExpectFirstRequests(cases);
}

TEST_P(RemoteTest, TheBuildersOfFilesTreesAndDataProduceTheirRequestDocuments)
{
    dbm->gf->fileverno = "9.1";
    dbm->gf->appverno = "9.2";
    dbm->gf->exeverno = "9.3";
    const IXMLDocument nodes = LoadXMLData(QString("<n><a>1</a><b>2</b><c>3</c></n>"));
    // One element serves several builders, which treat it differently. Most expected texts embed
    // it whole, its own n tag included, while RemoteUserDefinedTask sends the children a and b
    // directly under the root and leaves c out.
    const TXMLNode n = nodes->DocumentElement();
    // The last argument of RemoteDeleteData decides whether the node is sent: with true it stands
    // inside the root, with false the same call gives an empty root with the attributes alone.
    const RequestCase cases[] = {
        {[&] { store->RemoteSaveTreeViews("v1", "View", "tree", "t", "n", "i.png"); },
         "<root " + kStd + "><name>v1</name><viewname>View</viewname><treename>tree</treename><appon>t</appon>"
                           "<showasbutton>n</showasbutton><imgname>i.png</imgname></root>"},
        {[&] { store->RemoteSetTreeTable("tree1", "n1", "sales", "Sales", "1", "0", "Orders", "p", "g", "pt", "pf",
                                         "101"); },
         "<root " + kStd + "><tablename>tree1</tablename><name>n1</name><transid>sales</transid>"
                           "<transdesc>Sales</transdesc><treeorder>1</treeorder><treelevel>0</treelevel>"
                           "<transidname>Orders</transidname><parent>p</parent><gori>g</gori><ptable>pt</ptable>"
                           "<pfield>pf</pfield><recordid>101</recordid></root>"},
        {[&] { store->RemoteReadBlob("img", "recpics", "recordid=1001"); },
         "<root " + kStd + "><fname>img</fname><table>recpics</table><where>recordid=1001</where></root>"},
        {[&] { store->RemoteDownloadImage("logo.png"); }, "<root " + kStd + "><imgname>logo.png</imgname></root>"},
        {[&] { store->RemoteGetTStructComp("emp", "field"); },
         "<root " + kStd + "><name>emp</name><cname>field</cname></root>"},
        {[&] { store->RemoteGetPDFs("sales"); }, "<root " + kStd + "><stransid>sales</stransid></root>"},
        {[&] { store->RemoteSavePDFImages("logo", "inv", "srv.png"); },
         "<root " + kStd + "><imgname>logo</imgname><pdfname>inv</pdfname><filename>srv.png</filename></root>"},
        {[&] { store->RemoteDeleteStrucutre("iviews", "v1", "View"); },
         "<root " + kStd + "><sname>iviews</sname><name>v1</name><caption>View</caption></root>"},
        {[&] { store->RemoteDeleteData("sales", "1001", "delete", n, true); },
         "<root " + kStd + " transid=\"sales\" recordid=\"1001\" action=\"delete\">" + n.XML() + "</root>"},
        {[&] { store->RemoteDeleteData("sales", "1001", "delete", n, false); },
         "<root " + kStd + " transid=\"sales\" recordid=\"1001\" action=\"delete\"/>"},
        {[&] { store->RemoteCsvImport("a.csv", n); },
         "<root qvpapp=\"app\" sessionid=\"S1\" filename=\"a.csv\" trace=\"false\">" + n.XML() + "</root>"},
        {[&] { store->RemoteSaveSequence(n, "sales", "docno"); },
         "<root qvpapp=\"app\" sessionid=\"S1\" transid=\"sales\" combotext=\"docno\" trace=\"false\">" + n.XML()
             + "</root>"},
        {[&] { store->RemoteUpdatePageOrder(n); },
         "<root qvpapp=\"app\" sessionid=\"S1\" fileverno=\"9.1\" appverno=\"9.2\" exeverno=\"9.3\" "
         "trace=\"false\">" + n.XML() + "</root>"},
        {[&] { store->RemoteSaveAttachInfo("ctx", "7", "sales"); },
         "<root " + kStd + " transid=\"sales\" workid=\"7\" context=\"ctx\"/>"},
        {[&] { store->RemoteUserDefinedTask(n); }, "<root " + kStd + "><a>1</a><b>2</b></root>"},
        {[&] { store->RemoteServerDateTime(); }, "<root " + kStd + "/>"},
    };
    ExpectFirstRequests(cases);
}

// These builders make two exchanges in a fixed order: the upload, whose reply is the file's name
// on the service, then the real request, which carries that name in filename.
TEST_P(RemoteTest, BuildersThatUploadFirstSendTheNameTheServiceGaveTheFile)
{
    const QString file = WriteHomeFile("in/inv.tdo", "template");
    struct Case {
        std::function<void()> call;
        const char* uploadKind;
        QString expected;
    };
    // Print templates and attachments go up under the kind printprops, role files under roles. An
    // attachment sends both names: the local inv.tdo in name and in recid (101$inv.tdo), and the
    // service's srv_inv in filename.
    const Case cases[] = {
        {[&] { store->RemoteSetPrintTemplate("inv", "sales", "r", file); }, "printprops",
         "<root " + kStd + "><sname>sales</sname><name>inv</name><filename>srv_inv</filename><caption>inv</caption>"
                           "<doctype>r</doctype></root>"},
        {[&] { store->RemoteSetAttachments("attach1", "101", file); }, "printprops",
         "<root " + kStd + "><sname>attach1</sname><name>inv.tdo</name><filename>srv_inv</filename>"
                           "<recordid>101</recordid><recid>101$inv.tdo</recid></root>"},
        {[&] { store->RemoteSetRoles("roles1", file, "clerk"); }, "roles",
         "<root " + kStd + "><sname>roles1</sname><name>clerk</name><filename>srv_inv</filename></root>"},
    };
    for (const Case& c : cases) {
        Requests.clear();
        // The first reply answers the upload and supplies srv_inv; the second, empty, answers the
        // request that follows.
        Replies = {"srv_inv", ""};
        c.call();
        // Both requests are indexed below, so a missing one has to end the test here.
        ASSERT_EQ(Requests.size(), 2) << c.expected.toStdString();
        // The upload names its attribute session, not sessionid, so kStd cannot be used for this
        // text.
        EXPECT_EQ(Requests[0], QString("<root qvpapp=\"app\" session=\"S1\" trace=\"false\"><sname>")
                                   + c.uploadKind + "</sname><filename>inv.tdo</filename></root>");
        EXPECT_EQ(Requests[1], c.expected);
    }
    // A role without a file uploads nothing and sends an empty file name.
    Requests.clear();
    store->RemoteSetRoles("roles1", "", "clerk");
    ASSERT_EQ(Requests.size(), 1);
    // An empty value is written as a self-closing element; the filename element is still there.
    EXPECT_EQ(Requests[0], "<root " + kStd + "><sname>roles1</sname><name>clerk</name><filename/></root>");
}

TEST_P(RemoteTest, UploadNamesItsSessionAttributeSessionAndSendsThePlainFileName)
{
    const QString file = WriteHomeFile("in/logo.png", "bytes");
    Replies = {"srv_logo.png"};
    EXPECT_EQ(store->UploadFile("temp", file), "srv_logo.png");
    // The folders of the local path are left out: in/logo.png is sent as logo.png.
    EXPECT_EQ(Requests.first(), "<root qvpapp=\"app\" session=\"S1\" trace=\"false\"><sname>temp</sname>"
                                "<filename>logo.png</filename></root>");
    // A local file that does not exist raises; no name is returned for it.
    EXPECT_FALSE(Raised([&] { store->UploadFile("temp", HomePath("in/missing.png")); }).isEmpty());
}

TEST_P(RemoteTest, ATracePartIsTracedAndTheDocumentReturned)
{
    Tracing();
    // The text before the tilde is the trace part and what follows is the document, so "took 5 ms"
    // goes to the trace and parsing starts at <root>.
    Replies = {"took 5 ms~<root><schema/></root>"};
    IXMLDocument d = store->RemoteExecSQL("select 1", "", "", true);
    EXPECT_EQ(d->DocumentElement().XML(), "<root><schema/></root>");
    // The three entries are the call, the request document and the service's trace part, in that
    // order.
    ASSERT_EQ(Trace.size(), 3);
    EXPECT_EQ(Trace[0], ">>Calling ExecSQL webservice");
    EXPECT_TRUE(Trace[1].contains("<withdata>true</withdata>"));
    EXPECT_EQ(Trace[2], "took 5 ms");

    // Without a tilde the whole reply is the document.
    Replies = {"<root><row/></root>"};
    EXPECT_EQ(store->RemoteExecSQL("select 1", "", "", true)->DocumentElement().XML(), "<root><row/></root>");
}

// How an error reply surfaces depends on the builder: creating or dropping a table raises,
// deleting data shows a message, and saving PDF images writes to the trace. Moving a builder from
// one way to another changes what its callers have to handle.
TEST_P(RemoteTest, ErrorRepliesRaiseShowOrTraceByBuilder)
{
    Tracing();
    // The text between the tags becomes the raised message. The lines after it go to the trace one
    // by one, without their line ends.
    Replies = {"<error>Table exists</error>\r\ndetail one\r\ndetail two"};
    EXPECT_EQ(Raised([&] { store->RemoteCreateTable("emp", ""); }), "raised: Table exists");
    EXPECT_EQ(Trace, QStringList({">>Calling Createtable webservice", "detail one", "detail two"}));

    // With no closing tag there is no message to cut out, yet the builder must still raise. The
    // prefix that Raised adds makes this visible.
    Replies = {"<error>no closing tag"};
    EXPECT_EQ(Raised([&] { store->RemoteDropTable("emp"); }), "raised: ");

    TRecorderUI rec;
    // Puts the recorder in place of the user interface until the end of the test. It is declared
    // after rec, so it is destroyed before the recorder it refers to.
    TScopedUI scope(rec);
    Replies = {"<error>Cannot delete</error>\n"};
    EXPECT_EQ(store->RemoteDeleteData("sales", "1", "delete", TXMLNode(), false), "Cannot delete</error>\n");
    EXPECT_EQ(rec.Texts(ukMessage), QStringList({"Cannot delete"}));

    // Emptied so that the last entry can come from the image call alone. That call traces its
    // error and returns normally, hence the empty result of Raised.
    Trace.clear();
    Replies = {"<error>Image not saved</error>"};
    EXPECT_EQ(Raised([&] { store->RemoteSavePDFImages("logo", "inv", "srv.png"); }), "");
    EXPECT_EQ(Trace.last(), "Image not saved");

    // A reply that is neither an error nor XML raises where a document is expected.
    Replies = {"not xml at all"};
    EXPECT_FALSE(Raised([&] { store->RemoteGetParam("select 1"); }).isEmpty());
}

TEST_P(RemoteTest, ShownErrorsOfComponentsAndSaves)
{
    TRecorderUI rec;
    TScopedUI scope(rec);
    Replies = {"<root><f cat=\"field\">Name</f></root>"};
    IXMLDocument ok = store->RemoteGetTStructComp("emp", "field");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->DocumentElement().XML(), "<root><f cat=\"field\">Name</f></root>");

    // This builder shows the detail after the error element, "emp is missing", and not the message
    // inside it. The caller gets a null document and has to test for that.
    Replies = {"<error>No such structure</error>\nemp is missing"};
    EXPECT_FALSE(store->RemoteGetTStructComp("emp", "field"));
    EXPECT_EQ(rec.Texts(ukMessage), QStringList({"emp is missing"}));

    rec.Clear();
    // A tilde at the start of the message keeps it off the screen. The reply is returned whole,
    // tags and detail included, so the caller can deal with it.
    const QString quiet = "<error>~handled by the caller</error>\ndetail";
    Replies = {quiet};
    EXPECT_EQ(store->RemoteSaveData(TXMLNode()), quiet);
    EXPECT_EQ(rec.Count(), 0);
    // The same builder without the tilde shows the text between the tags.
    Replies = {"<error>Duplicate number</error>\n"};
    store->RemoteSaveData(TXMLNode());
    EXPECT_EQ(rec.Texts(ukMessage), QStringList({"Duplicate number"}));

    rec.Clear();
    // An empty file name here, and a null node in the next call, are caught before anything is
    // sent: the user sees a message and the result is empty.
    EXPECT_EQ(store->RemoteCsvImport("", LoadXMLData(QString("<n/>"))->DocumentElement()), "");
    EXPECT_EQ(store->RemoteUserDefinedTask(TXMLNode()), "");
    EXPECT_EQ(rec.Texts(ukMessage), QStringList({"Parameters for CSV Import not defined properly...",
                                                 "Parameters for RemoteUserDefinedTask not defined properly..."}));
    // Two component calls and two saves reached the exchange. The two calls with missing
    // parameters did not, or the count would be six.
    EXPECT_TRUE(Builders.size() == 4);
}

TEST_P(RemoteTest, TheListOfASecondStructureServiceIsMerged)
{
    Replies = {"<root><a>1</a></root>"};
    EXPECT_EQ(store->RemoteGetAllStructures("tstructs")->DocumentElement().XML(), "<root><a>1</a></root>");
    // With neither address set, a single service is asked and its list is returned as it is.
    EXPECT_EQ(Requests.size(), 1);

    // Two different addresses make the builder ask a second service and merge its list into the
    // first.
    dbm->gf->structURL = "http://structures";
    dbm->gf->dataURL = "http://data";
    Requests.clear();
    // For a name in both lists the first service wins: a keeps 1 and the x is dropped. The name b
    // is in the second list alone and is added at the end.
    Replies = {"<root><a>1</a></root>", "<root><a>x</a><b>2</b></root>"};
    EXPECT_EQ(store->RemoteGetAllStructures("tstructs")->DocumentElement().XML(), "<root><a>1</a><b>2</b></root>");
    ASSERT_EQ(Requests.size(), 2);
    EXPECT_EQ(Requests[1], "<root " + kStd + "><sname>tstructs</sname><role>default</role><sname>tstructs</sname></root>");

    // The merge of change times goes one level deeper. The s1 of the second reply adds its
    // children to the s1 already there, after the existing ones, so both updatedon values stay,
    // first 1 and then 2. The s2, known to the first service alone, is left as it was.
    Replies = {"<root><s1><updatedon>1</updatedon><a>k</a></s1><s2><updatedon>1</updatedon></s2></root>",
               "<root><s1><updatedon>2</updatedon></s1></root>"};
    EXPECT_EQ(store->RemoteGetAllStructDTime()->DocumentElement().XML(),
              "<root><s1><updatedon>1</updatedon><a>k</a><updatedon>2</updatedon></s1>"
              "<s2><updatedon>1</updatedon></s2></root>");
}

TEST_P(RemoteTest, WithoutATransportTheBuildersDeliverWhatTheirSlotHolds)
{
    // With no exchange function nothing is sent, so no reply ever replaces what a builder starts
    // with.
    store->RemoteExchange = nullptr;
    EXPECT_EQ(store->RemoteServerDateTime(), "");
    // An empty result must not leave an image file behind.
    EXPECT_EQ(store->RemoteDownloadImage("logo.png"), "");
    EXPECT_FALSE(QFile::exists(HomePath("images/logo.png")));
    // The path in the session's own folder, where nothing was downloaded.
    const QString viewed = store->RemoteViewAttachment("attach1", "1", "a.txt");
    EXPECT_EQ(QFileInfo(viewed).fileName(), "a.txt");
    // Going up two levels from the file must end in temp: the path has the form temp/folder/a.txt,
    // with one folder in between.
    EXPECT_EQ(QFileInfo(QFileInfo(viewed).absolutePath()).absolutePath(), QFileInfo(HomePath("temp")).absoluteFilePath());
    EXPECT_FALSE(QFile::exists(viewed));
    EXPECT_FALSE(QFile::exists(HomePath("temp/a.txt")));
    // Unlike the image and the attachment, a template is written even when nothing came, as a file
    // of zero bytes.
    store->RemoteGetPrintTemplate("printprops", "inv", "inv.tdo");
    EXPECT_TRUE(QFile::exists(HomePath("docs/inv.tdo")));
    EXPECT_EQ(QFile(HomePath("docs/inv.tdo")).size(), 0);
    // The definition text is what the set builder placed in its slot itself.
    IXMLDocument doc = LoadXMLData(QString("<root a=\"1\"/>"));
    EXPECT_EQ(store->RemoteSetStructure("iviews", "v1", "View", "", doc), doc->XML());
}

TEST_P(RemoteTest, AnEmptyTemplateReplyAsksAgainAndFetchesIntoDocs)
{
    // No reply is queued, so the first request for the template is answered with nothing. The
    // builder then turns to RemoteFetchPrintTemplate, which sends the same document again.
    store->RemoteGetPrintTemplate("printprops", "inv", "inv.tdo");
    EXPECT_EQ(Builders, QStringList({"RemoteGetPrintTemplate", "RemoteFetchPrintTemplate"}));
    EXPECT_EQ(Requests[0], Requests[1]);
    EXPECT_TRUE(QFile::exists(HomePath("docs/inv.tdo")));
    // A file name that climbs out of the docs folder is refused with a raise.
    EXPECT_FALSE(Raised([&] { store->RemoteGetPrintTemplate("printprops", "inv", "../inv.tdo"); }).isEmpty());
}

TEST_P(RemoteTest, ProducedPdfFilesAreFetchedIntoTheTargetFolder)
{
    // The target folder is made beforehand, so the test does not depend on the builder creating
    // it.
    QDir().mkpath(HomePath("out"));
    // The reply lists the service's paths with a comma after each, the last one included; the
    // empty entry this leaves must do no harm. From each path the part after the last backslash is
    // kept, so c:\service\S1\a.pdf becomes out/a.pdf. The caller still gets the list unchanged.
    Replies = {"c:\\service\\S1\\a.pdf,c:\\service\\S1\\b.pdf,"};
    EXPECT_EQ(store->RemoteCreatePDF("sales", "inv", "inv.pdf", HomePath("out/"), 1, nullptr),
              "c:\\service\\S1\\a.pdf,c:\\service\\S1\\b.pdf,");
    EXPECT_TRUE(QFile::exists(HomePath("out/a.pdf")));
    EXPECT_TRUE(QFile::exists(HomePath("out/b.pdf")));
}

TEST_P(RemoteTest, ATracedReplyGivesItsDetailLinesOnly)
{
    Tracing();
    // The error element is left out and the rest is split at any of the three line ends, CRLF, LF
    // or a lone CR. A final line end adds no empty entry, and an empty text adds none at all.
    store->DebugMessage("<error>message</error>\nline one\r\nline two\n");
    store->DebugMessage("a\rb");
    store->DebugMessage("");
    EXPECT_EQ(Trace, QStringList({"line one", "line two", "a", "b"}));
}

TEST_P(RemoteTest, AChunkedDownloadIsWrittenToItsTarget)
{
    // The six characters before the data are cut off each reply, and the data are joined in order:
    // abc and def give abcdef. The reply that begins with a star is the last one taken, so the
    // third adds nothing to the file.
    Replies = {"000003abc", "*00003def", "never read"};
    const QString path = store->DownLoad("srv/file", "plain");
    // The target name decides the folder: a plain name goes to temp, while orders.tstructs below
    // goes to the application's folder of the definition cache.
    EXPECT_EQ(path, HomePath("temp/plain"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "abcdef");
    // A file of the definition cache is the owner's only, its folder too, whatever the umask.
    const mode_t old = ::umask(022);
    ::chmod(QFile::encodeName(HomePath("Structures/app")).constData(), 0755);
    // The folder has just been opened to 0755 and the umask would let a new file be readable by
    // all, so the modes found below must have been set by the download itself.
    Replies = {"*00003def"};
    EXPECT_EQ(store->DownLoad("srv/file", "orders.tstructs"), HomePath("Structures/app/orders.tstructs"));
    ::umask(old);
    // Checked after the umask is put back: it belongs to the whole process, and an ASSERT that
    // fails in this loop leaves the test at once.
    for (const auto& [path, mode] : {std::pair{HomePath("Structures/app/orders.tstructs"), 0600},
                                     std::pair{HomePath("Structures/app"), 0700}}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        // The mask drops the file type bits of st_mode and leaves the permissions.
        EXPECT_EQ(int(st.st_mode & 0777), mode) << path.toStdString();
    }
    // As with templates, a target name that leads out of its folder raises.
    EXPECT_FALSE(Raised([&] { store->DownLoad("srv/file", "../x.xml"); }).isEmpty());
}

TEST_P(RemoteTest, InTheRemoteModeTheStoreForwardsToItsBuilders)
{
    // This flag makes the store's own methods go to their remote builders instead of working on
    // the database session.
    dbm->gf->RemoteLogin = true;
    EXPECT_TRUE(store->CreateField("emp", "ename", "C", 5, 0));
    // The success text, blanks around it included, is turned into an empty result, which means no
    // error. Any other reply, such as the one below, comes back as the error text.
    Replies = {" Field Edited Successfully "};
    EXPECT_EQ(store->EditField("emp", "ename", "C", 9, 0), "");
    Replies = {"column is locked"};
    EXPECT_EQ(store->EditField("emp", "ename", "C", 9, 0), "column is locked");
    Replies = {"<root><r1>x</r1></root>"};
    EXPECT_EQ(store->GetAllWorkFlowTStructs()->DocumentElement().XML(), "<root><r1>x</r1></root>");
    // Returns empty without asking the service, which is why the list of builders below has no
    // entry for it.
    EXPECT_EQ(store->SaveRoles("<roles/>"), "");
    // Switched back before TableFound, so that this call is answered from the database session.
    dbm->gf->RemoteLogin = false;
    EXPECT_EQ(Builders, QStringList({"RemoteCreateField", "RemoteEditField", "RemoteEditField",
                                     "RemoteGetAllWorkFlowTStructs"}));
    EXPECT_FALSE(store->TableFound("nothere"));
}

TEST_P(RemoteTest, ThePdfFormsOfAStructureAreListedByCaption)
{
    DbAdmin->Exec("insert into pdfprops (name, caption, blobno, transid) values ('p1', 'Invoice', 1, 'sales'), "
                  "('p2', 'Bill', 1, 'SALES'), ('p3', 'Other', 1, 'hr')");
    // The structure name matches whatever its case, so sales and SALES both answer to Sales and
    // the hr form is left out. Each element takes its name from the form and its text from the
    // caption, and Bill stands before Invoice although p1 was inserted first.
    EXPECT_EQ(store->GetPDFs("Sales")->DocumentElement().XML(), "<root><p2>Bill</p2><p1>Invoice</p1></root>");
}
