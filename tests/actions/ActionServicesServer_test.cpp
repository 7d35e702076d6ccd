// The engine's services on both servers: internal messages, attachments and their downloads, API
// calls by definition against the evaluator's loopback HTTP server, and the JSON save service.

#include "EntryServerTest.h"
#include "PythonStub.h"

#include "Errors.h"
#include "UMarvexEVAL.h"
#include "uDoCoreAction.h"
#include "uEntryServices.h"
#include "uQvExecAPI.h"
#include "uSaveJSONData.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// The script's path starts from the source directory compiled into the test, so it is found
// whatever the working directory is.
class THttpServer : public TPythonStub {
public:
    THttpServer()
        : TPythonStub(QDir(QStringLiteral(QV_TEST_SOURCE_DIR)).filePath(QStringLiteral("../eval/HttpTestServer.py")))
    {
    }
};

// Gives each test an engine standing on record 7 of the structure sinv. The tables and values that
// the tests expect, such as sinvattach, follow from these settings.
class ServicesServer : public EntryServerTest {
protected:
    void SetUp() override
    {
        EntryServerTest::SetUp();
        if (IsSkipped())
            return;
        gf->StartPath = Home() + u'/';
        gf->userroles = QStringLiteral("default");
        gf->connectionname = Session->Connection->ConnectionName;
        Engine = std::make_unique<TDoCoreAction>(Provider.get());
        Engine->sName = Engine->transid = QStringLiteral("sinv");
        Engine->stype = QStringLiteral("tstructs");
        Engine->RecId = QStringLiteral("7");
    }
    void TearDown() override
    {
        // The engine was built on the base fixture's provider through a plain pointer, so it has
        // to go before the base takes that down.
        Engine.reset();
        EntryServerTest::TearDown();
    }
    QString File(const QString& name, const QByteArray& content)
    {
        const QString path = HomePath(name);
        QFile f(path);
        // An ASSERT macro cannot be used in a function that returns a value, so a failed open is
        // recorded and the test goes on. The file is closed, and its content written out, when the
        // function returns.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        // The marker makes a file that cannot be opened differ from an empty one in a comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    TXMLNode Node(const QString& xml)
    {
        // The fixture keeps the document so that the returned element has an owner. The next call
        // replaces it, so use one node before asking for another.
        NodeDoc = LoadXMLData(xml);
        return NodeDoc->DocumentElement();
    }

    std::unique_ptr<TDoCoreAction> Engine;
    IXMLDocument NodeDoc;
};

// ---- Messages ------------------------------------------------------------------------------------

TEST_P(ServicesServer, MessagesGoToTheTablesOfTheRecipientsGroups)
{
    const QString n = Num();
    // The number of a user's group picks the table: group 1 writes to msgs1 and group 2 to msgs2.
    // Group 3 has no table and one group has no number, which the failing sends below rely on.
    for (const char* t : {"msgs1", "msgs2"})
        DbAdmin->Exec(QStringLiteral("create table %1 (msgtime varchar(25), msg %2, msgfrom varchar(30), msgto varchar(30), "
                                     "sname varchar(10), readflag varchar(3), recordid %3(15), msgno %3(5))")
                          .arg(QLatin1String(t), Pg ? "text" : "longtext", n));
    DbAdmin->Exec("create table qvusers (username varchar(30), usergroup varchar(30), groupno " + n + "(5))");
    DbAdmin->Exec("insert into qvusers values ('ann','sales',1),('bob','sales',1),('cy','sales',1),('zed','stores',2),"
                  "('lost','outside',3),('odd','weird',null)");
    Engine->CoreParser->RegisterVar(QStringLiteral("x"), u'c', QStringLiteral("zed"));

    // The group stands for its three users, which gives three rows in msgs1, and the variable x
    // adds zed, whose group writes to msgs2.
    EXPECT_EQ(Engine->SendMessage(Node("<n><withdata>True</withdata><groups>sales</groups><users>:x</users>"
                                       "<msg>Hi, O'Brien \"there\"</msg></n>")),
              QStringLiteral("Done"));
    EXPECT_EQ(Count("msgs1"), "3");
    EXPECT_EQ(DbAdmin->Scalar("select count(distinct msgno) from msgs1"), "1") << "one number for one message";
    EXPECT_EQ(Count("msgs1", "msgno is null"), "0") << "a table without numbers starts from 0";
    // The sname is a t followed by the structure's name, and the record id is the engine's. The
    // quotes in the message must arrive unchanged.
    EXPECT_EQ(Count("msgs1", "msg = 'Hi, O''Brien \"there\"' and msgfrom = 'tester' and sname = 'tsinv' and recordid = 7"),
              "3");
    EXPECT_EQ(Count("msgs2", "msgto = 'zed'"), "1") << "a user named by a variable";

    // "true" in lower case does not refer to the record: no sname, a null record id.
    EXPECT_EQ(Engine->SendMessage(Node("<n><withdata>true</withdata><users>zed</users><msg><l><p>Hello</p><p>World</p></l></msg></n>")),
              QStringLiteral("Done"));
    // Each paragraph is added with a blank before it, hence the leading one. The sname may be null
    // or empty, as the two servers need not agree on it.
    EXPECT_EQ(Count("msgs2", "msg = ' Hello World' and recordid is null and (sname is null or sname = '')"), "1");
    // With an empty table counting as 0, the second message for this table gets number 2.
    EXPECT_EQ(DbAdmin->Scalar("select max(msgno) from msgs2"), "2");

    // A group whose table is missing ends the task with its message; rows before it stay.
    const QString missing = QStringLiteral("Message table not found.... cannot send message...");
    EXPECT_EQ(Engine->SendMessage(Node("<n><users>ann,lost,bob</users><msg>m</msg></n>")), missing);
    // Recipients are handled in order: ann's row is written, lost ends the task, and bob, who
    // shares ann's table, gets nothing.
    EXPECT_EQ(Count("msgs1", "msg = 'm'"), "1");
    EXPECT_EQ(Engine->SendMessage(Node("<n><groups>weird</groups><msg>m</msg></n>")), missing)
        << "a group number that is no number names no table";
    // A user who is not in qvusers has no group and so no table, which ends in the same message.
    EXPECT_EQ(Engine->SendMessage(Node("<n><users>nobody</users><msg>m</msg></n>")), missing);
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoCoreAction\\SendMessage - ") + missing));
}

// ---- Attachments ------------------------------------------------------------------------------

TEST_P(ServicesServer, AttachViewAndDownloadRoundTrip)
{
    const QString blob = Pg ? "bytea" : "longblob";
    DbAdmin->Exec("create table sinvattach (recordid varchar(20), recid varchar(100), filename varchar(100), "
                  "blobno " + Num() + "(3), template " + blob + ")");
    Engine->CoreParser->RegisterVar(QStringLiteral("__file"), u'c', File("a.txt", "alpha"));
    // The path comes from the variable __file, so the task needs nothing from its node and an
    // empty one will do.
    EXPECT_EQ(Engine->AttachTask(TXMLNode()), QStringLiteral("File attached successfully"));
    Engine->CoreParser->RegisterVar(QStringLiteral("__file"), u'c', File("B.txt", "bravo"));
    EXPECT_EQ(Engine->AttachTask(TXMLNode()), QStringLiteral("File attached successfully"));
    EXPECT_EQ(Count("sinvattach", "recordid = '7'"), "2") << "the structure's attachment table";

    Engine->CoreParser->RegisterVar(QStringLiteral("f"), u'c', QStringLiteral("B.txt"));
    // The leading colon makes the form list a variable's name, so f is read and gives B.txt.
    const QString viewed = Engine->ViewAttachmentTask(Node("<n><attachmentformlist>:f</attachmentformlist></n>"));
    // In the session's own folder under temp/, under the attachment's name.
    EXPECT_EQ(QFileInfo(viewed).fileName(), "B.txt");
    EXPECT_EQ(QFileInfo(QFileInfo(viewed).absolutePath()).absolutePath(), QFileInfo(HomePath("temp")).absoluteFilePath());
    EXPECT_EQ(Read(viewed), "bravo");

    // With the source gone, the text read back for a.txt must come from the stored attachment.
    QFile::remove(HomePath("a.txt"));
    // The star asks for every attachment of the record.
    Engine->DownLoadAttachment(QStringLiteral("sinv"), QStringLiteral("7"), QStringLiteral("*"), QString());
    EXPECT_EQ(Read(HomePath("Downloads/a.txt")), "alpha");
    EXPECT_EQ(Read(HomePath("Downloads/B.txt")), "bravo");
    // Clears the folder so that the next reads cannot find the files of the first download.
    QDir(HomePath("Downloads")).removeRecursively();
    Engine->CoreParser->RegisterVar(QStringLiteral("rec"), u'c', QStringLiteral("7"));
    // Blanks around the names are dropped, and the empty third item comes before x.
    Engine->CoreParser->RegisterVar(QStringLiteral("names"), u'c', QStringLiteral(" a.txt , B.txt,,x"));
    Engine->DownLoadAttachment(QStringLiteral("sinv"), QStringLiteral(":rec"), QStringLiteral(":names"), QString());
    EXPECT_EQ(Read(HomePath("Downloads/a.txt")), "alpha");
    EXPECT_EQ(Read(HomePath("Downloads/B.txt")), "bravo");
    EXPECT_FALSE(QFile::exists(HomePath("Downloads/x"))) << "the list ends at its first empty item";
    EXPECT_EQ(Engine->cmdnode.count(QStringLiteral("\"filepath\"")), 1) << "the folder is sent once per run";
    // The command text is JSON, so the expected path goes through the same escaping before it is
    // searched for.
    EXPECT_TRUE(Engine->cmdnode.contains(QStringLiteral("\"cmdval\":\"") + TDoCoreAction::JsonText(HomePath("Downloads/"))));

    // A stored name that is a path is refused; what came before stays.
    DbAdmin->Exec("insert into sinvattach (recordid, recid, filename, blobno) values ('8', '8$x', '../x', 1)");
    Engine->DownLoadAttachment(QStringLiteral("sinv"), QStringLiteral("8"), QStringLiteral("*"), QString());
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("File ../x not downloaded because of : Invalid attachment file name")))
        << Engine->msgnode.toStdString();
    // Joined to the Downloads folder, the stored name would lead one level up, to this path.
    EXPECT_FALSE(QFile::exists(Home() + QStringLiteral("/x")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uDoCoreAction\\DownLoadAttachment - Invalid attachment file name")));
    Engine->DownLoadAttachment(QStringLiteral("sinv"), QStringLiteral(":none"), QStringLiteral("*"), QString());
    // The blank makes the table name invalid. The refusal is reported in the message text and does
    // not raise.
    Engine->DownLoadAttachment(QStringLiteral("bad name"), QStringLiteral("7"), QStringLiteral("*"), QString());
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("Invalid attachment table name")));

    // The evaluator reaches the download through a script.
    QDir(HomePath("Downloads")).removeRecursively();
    IXMLDocument act = LoadXMLData(QStringLiteral(
        "<a localnum=\"1\"><s op=\"5\" task=\"scripts\"><n><s><l>downloadattachment({sinv},{7},{a.txt},{})</l></s></n></s></a>"));
    // The engine is only given the element, so the local document must stay alive until Execute
    // has returned.
    Engine->root = act->DocumentElement();
    Engine->Execute();
    EXPECT_EQ(Read(HomePath("Downloads/a.txt")), "alpha");
}

// ---- API calls -------------------------------------------------------------------------------------

class ApiServer : public ServicesServer {
protected:
    // One HTTP server is started for the suite and shared by the runs on both database servers,
    // which saves starting the script for each test.
    static void SetUpTestSuite() { Http = std::make_unique<THttpServer>(); }
    static void TearDownTestSuite() { Http.reset(); }
    static std::unique_ptr<THttpServer> Http;
};
std::unique_ptr<THttpServer> ApiServer::Http;

TEST_P(ApiServer, DefinitionsAndScriptValuesMakeOneCall)
{
    // Without a port there is no address to call, so the test stops here.
    ASSERT_GT(Http->Port, 0);
    DbAdmin->Exec("create table executeapidef (ExecAPIDefName varchar(50), ExecAPIURL varchar(500), "
                  "ExecAPIParameterString varchar(500), ExecAPIHeaderString varchar(500), "
                  "ExecAPIBodyParamString varchar(500), ExecAPIRequestString varchar(500), ExecAPIMethod varchar(10))");
    // The values are given by position and must follow the column order of the create statement
    // above. The method comes last.
    DbAdmin->Exec("insert into executeapidef values ('Echo Def', '" + Http->Url("/echo/def") + "', 'a=1', "
                  "'contenttype=text/plain', '', 'hello', 'POST')");
    TMarvexEVAL parser(Provider.get());
    // Each call uses a new API object, so the only thing carried from one call to the next is what
    // the shared evaluator holds.
    auto call = [&](const QString& name) {
        TQvExecAPI api(Provider.get());
        api.MainParser = &parser;
        api.ActionName = QStringLiteral("act1");
        return api.QvExecuteAPI(name);
    };
    // The server answers with a description of the request it received, so the reply shows the
    // method, path and body that were really sent.
    const QJsonObject byName = QJsonDocument::fromJson(call(QStringLiteral("ECHO def")).toUtf8()).object();
    EXPECT_EQ(byName.value("method").toString(), "POST") << "the name is compared without case";
    // The parameter string is joined to the URL after a question mark.
    EXPECT_EQ(byName.value("path").toString(), "/echo/def?a=1");
    EXPECT_EQ(byName.value("body").toString(), "hello");
    EXPECT_TRUE(Provider->TableFound(QStringLiteral("qvapijobdetails"))) << "the job table was made";
    EXPECT_EQ(Count("qvapijobdetails", "act_script_name = 'act1' and status = 'Success'"), "1");

    parser.RegisterVar(QStringLiteral("ExecAPIURL"), u'c', Http->Url("/echo/script"));
    const QJsonObject script = QJsonDocument::fromJson(call(QStringLiteral("Echo Def")).toUtf8()).object();
    // Only the URL is overridden. The parameter a=1 still comes from the definition, so the two
    // sources are merged value by value.
    EXPECT_EQ(script.value("path").toString(), "/echo/script?a=1") << "the script's URL wins";

    parser.RegisterVar(QStringLiteral("ExecAPIMethod"), u'c', QStringLiteral("get"));
    // The URL variable set before is still registered and supplies the address for the call
    // without a name.
    parser.RegisterVar(QStringLiteral("ExecAPIParameterString"), u'c', QString());
    const QJsonObject alone = QJsonDocument::fromJson(call(QString()).toUtf8()).object();
    EXPECT_EQ(alone.value("method").toString(), "GET") << "no name: the script's variables alone";

    // The text of the error matters here, not just its type, so the exception is caught by hand.
    try {
        call(QStringLiteral("nope"));
        ADD_FAILURE() << "a missing definition raises";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error in QvExecuteAPI-Specified ExecAPIDefName nope is not found"));
    }
    EXPECT_TRUE(LogText().contains(QStringLiteral("LOG\\uQvExecAPI\\QvExecuteAPI - Specified ExecAPIDefName nope")));
    // The three calls that were sent left a row each, and the one that failed to find its
    // definition left none.
    EXPECT_EQ(Count("qvapijobdetails"), "3");
}

// ---- JSON save ------------------------------------------------------------------------------------

// The JSON save runs in a service, which keeps the program's separators and format record ("."
// decimals), not the machine's display: the fixture holds a point display from before its session.
class JsonSaveServer : public ServicesServer {
protected:
    // Builds on the engine fixture the tables, the constraint message and the structure that a
    // save needs. The tests below start from empty t and g tables.
    void SetUp() override
    {
        ServicesServer::SetUp();
        if (IsSkipped())
            return;
        for (const QString& sql : DefinitionTableStatements(Pg))
            DbAdmin->Exec(sql);
        DbAdmin->Exec("create table qverrorlog (username varchar(15), eventdate " + Stamp()
                      + ", sname varchar(15), actname varchar(15), errormsg varchar(250))");
        DbAdmin->Exec("create table qvconstraints (constraint_name varchar(30), msg varchar(200))");
        DbAdmin->Exec("insert into qvconstraints values ('uq_t_docno', 'This document number is taken')");
        // The index must bear the name stored in qvconstraints, since that name links the
        // database's error to the application's message.
        DbAdmin->Exec("create unique index uq_t_docno on t (docno)");
        gf->QvConstraintExist = true;
        gf->AppName = QStringLiteral("app");
        QDir().mkpath(HomePath("Structures/app"));
        Provider->SetStructure(QStringLiteral("tstructs"), QStringLiteral("sinv"), QStringLiteral("Invoice"),
                               LoadXMLData(Definition(EntryElements(), QStringLiteral("<a1>sinv</a1>"))), false);
    }
    // The request: the header row (id, docno, amt), then grid rows "id:item:qty", then more
    // members of the save object as JSON text.
    static QString Request(const QString& hid, const QString& docno, const QString& amt, const QStringList& rows,
                           const QString& more = QString())
    {
        // The document number is sent as a bare string and the amount as an object with its text,
        // so both forms of a value are covered by every request.
        QJsonObject header{{"docno", docno}, {"amt", QJsonObject{{"text", amt}, {"ov", "1"}}}, {"pwd", "p"}};
        QString grid;
        int r = 0;
        for (const QString& row : rows) {
            // Each row needs its three parts, as they are taken by index without a check. The row
            // 0:a:1 becomes rowno 1, text 0 and the columns item a and qty 1.
            const QStringList p = row.split(u':');
            // QJsonObject writes its keys in sorted order and the compact form has no blanks.
            // Tests that replace parts of the request text depend on exactly this output.
            QJsonObject cols{{"item", p[1]}, {"qty", p[2]}};
            const QString sep = r ? QStringLiteral(",") : QString();
            ++r;
            // The separator and number fill the first two places. The id and the JSON then go in
            // together, so a percent sign in one is not taken for a place to fill with the other.
            grid += QStringLiteral("%1{\"rowno\":\"%2\",\"text\":\"%3\",\"columns\":%4}")
                        .arg(sep)
                        .arg(r)
                        .arg(p[0], QString::fromUtf8(QJsonDocument(cols).toJson(QJsonDocument::Compact)));
        }
        // The record id is used twice, as the request's recordid and as the text of the header
        // row. All four values are filled in one pass, so text inside the grid is not expanded
        // again.
        return QStringLiteral("{\"savedata\":{\"transid\":\"sinv\",\"recordid\":\"%1\",\"recdata\":["
                              "{\"qvp_recid1\":[{\"rowno\":\"1\",\"text\":\"%1\",\"columns\":%2}]},"
                              "{\"qvp_recid2\":[%3]}]%4}}")
            .arg(hid, QString::fromUtf8(QJsonDocument(header).toJson(QJsonDocument::Compact)), grid,
                 more.isEmpty() ? QString() : u',' + more);
    }
    // Runs one request in a save object of its own and returns the reply, which is empty on
    // success.
    QString Save(const QString& request)
    {
        TSaveJSONData s(Provider.get());
        const QString reply = s.SaveJsOnData(request);
        // A request can fail before these objects exist. The two lists then keep what the previous
        // save left in them, so read them only after a save that is known to have got this far.
        if (s.dbcall && s.dbcall->Validate) {
            ChangedDcs = s.dbcall->Validate->chgrowdcs;
            ChangedRows = s.dbcall->Validate->chgrownos;
        }
        Saved = s.SavedText;
        return reply;
    }
    // A record id column as its plain digits.
    QString IdText(const QString& columnFromWhere)
    {
        // Cuts the text at its first " from " to put the cast around the column alone: "tid from
        // t" becomes "select cast(tid as varchar(20)) from t". The text must contain that word.
        // MySQL casts to char and not to varchar, hence the two forms.
        const qsizetype from = columnFromWhere.indexOf(QStringLiteral(" from "));
        return DbAdmin->Scalar(QStringLiteral("select cast(") + columnFromWhere.left(from)
                               + (Pg ? QStringLiteral(" as varchar(20))") : QStringLiteral(" as char(20))"))
                               + columnFromWhere.mid(from));
    }
    QStringList ChangedDcs, ChangedRows;
    QString Saved;
    // As a member it is built before SetUp runs and lasts until the fixture is destroyed, which a
    // local in SetUp would not.
    TScopedPointDisplay FDisplay;
};

TEST_P(JsonSaveServer, ANewTransactionThenItsChangesAndDeletedRows)
{
    // An id of 0 marks a new record, and in a grid row a new row.
    EXPECT_EQ(Save(Request("0", "J1", "12.5", {"0:a:1", "0:b:2", "0:c:3"},
                           "\"changedrows\":{\"dc2\":\" 1,3 \"},\"globalvars\":{\"g1\":\"x\"}")),
              QString());
    EXPECT_EQ(Count("t", "docno = 'J1' and amt = 12.5"), "1");
    EXPECT_EQ(Count("g"), "3");
    EXPECT_EQ(ChangedDcs, QStringList{"dc2"});
    // The list " 1,3 " comes out without its blanks, each number quoted and followed by a comma.
    EXPECT_EQ(ChangedRows, QStringList{"'1','3',"});
    const QString tid = IdText("tid from t");
    EXPECT_TRUE(Saved.endsWith(QStringLiteral(" Saved,recordid=") + tid)) << Saved.toStdString();
    EXPECT_EQ(Count("qverrorlog"), "0");

    // The same record through its row keys: amount changed, row c deleted by a grafted document.
    const QString ga = IdText("gid from g where item = 'a'");
    const QString gb = IdText("gid from g where item = 'b'");
    const QString gc = IdText("gid from g where item = 'c'");
    // The member qvpapp names another member, here gone, whose text is an XML document. Its
    // delrows element lists the row to delete by its id in qvp_recid2.
    const QString del = QStringLiteral("\"qvpapp\":\"gone\",\"gone\":\"<delrows><dc2><qvp_recid2>%1</qvp_recid2>"
                                       "<item>c</item><qty>3</qty></dc2></delrows>\"")
                            .arg(gc);
    // Row c appears only in the deleted rows. Row b is sent with its id and a new qty, so it is
    // updated from 2 to 5 and not added again.
    EXPECT_EQ(Save(Request(tid, "J1", "20", {ga + ":a:1", gb + ":b:5"}, del)), QString());
    EXPECT_EQ(Count("t"), "1");
    EXPECT_EQ(Count("t", "amt = 20"), "1");
    EXPECT_EQ(Count("g"), "2");
    EXPECT_EQ(Count("g", "item = 'b' and qty = 5"), "1");
    EXPECT_EQ(Count("g", "item = 'c'"), "0");
}

TEST_P(JsonSaveServer, FailuresAnswerTheFailureReply)
{
    // Each failure reply ends with this part, after the error object and the separator.
    const QString tail = QStringLiteral("*$*{\"result\":[{\"save\": \"failure\"}]}");
    // Validation: no transaction, no error row.
    const QString invalid = Save(Request("0", "", "5", {"0:a:1"}));
    EXPECT_TRUE(invalid.startsWith(QStringLiteral("{\"error\":{\"status\":\"Failed\",\"msg\":\""))) << invalid.toStdString();
    EXPECT_TRUE(invalid.endsWith(tail));
    EXPECT_EQ(Count("t"), "0");
    EXPECT_EQ(Count("qverrorlog"), "0");
    // A row number that is no number.
    QString bad = Request("0", "J2", "5", {"0:a:1"});
    // The fragment includes the start of the columns so that only the grid row matches. The header
    // row has the same rowno, but its columns begin with amt.
    bad.replace(QStringLiteral("\"rowno\":\"1\",\"text\":\"0\",\"columns\":{\"item\""),
                QStringLiteral("\"rowno\":\"x\",\"text\":\"0\",\"columns\":{\"item\""));
    EXPECT_TRUE(Save(bad).contains(QStringLiteral("'x' is not a valid integer value")));
    // A constraint: rolled back, one error row, the application's message.
    ASSERT_EQ(Save(Request("0", "J3", "5", {"0:a:1"})), QString());
    const QString dup = Save(Request("0", "J3", "6", {"0:b:2", "0:c:3"}));
    EXPECT_EQ(dup, QStringLiteral("{\"error\":{\"status\":\"Failed\",\"msg\":\"This document number is taken\"}}") + tail);
    // Only J3 is there, so neither the refused request without a number nor J2 left a record.
    EXPECT_EQ(Count("t"), "1");
    EXPECT_EQ(Count("g"), "1") << "the failed save's rows are rolled back";
    // The count of one also shows that the bad row number before it left no such row.
    EXPECT_EQ(Count("qverrorlog", "sname = 'sinv' and actname = 'SaveData'"), "1");
    // An image field with a name fails; without a name its rows are deleted.
}

TEST_P(JsonSaveServer, ValuesKeepTheirTextAndLineBreaks)
{
    EXPECT_EQ(Save(Request("0", QStringLiteral("Zoë–ü<br>2"), "5", {"0:a<br>b:1"})), QString());
    // The line break mark is stored as carriage return and line feed, in the header as in the
    // grid, and the letters outside ASCII come back unchanged.
    EXPECT_EQ(DbAdmin->Scalar("select docno from t"), QStringLiteral("Zoë–ü\r\n2"));
    EXPECT_EQ(DbAdmin->Scalar("select item from g"), QStringLiteral("a\r\nb"));
}

TEST_P(JsonSaveServer, TheAttributesOfAValueReachTheStoreAndTheScript)
{
    QString request = Request("0", "J5", "5", {"0:a:1"});
    // This needs the exact text that Request writes for the row 0:a:1. The plain values become
    // objects with attributes, and zz is added as a name the structure does not know.
    request.replace(QStringLiteral("{\"item\":\"a\",\"qty\":\"1\"}"),
                    QStringLiteral("{\"item\":{\"text\":\"a\",\"multiselect\":\"true\",\"separator\":\";\"},"
                                   "\"qty\":{\"id\":\"5\",\"text\":\"1\",\"oldid\":\"4\"},"
                                   "\"zz\":{\"t\":\"n\",\"text\":\"7\"}}"));
    // A replace that finds nothing does so silently, and the test would then go on with the plain
    // request.
    ASSERT_TRUE(request.contains(QStringLiteral("multiselect")));
    // The save object is kept here instead of using Save, because its structure and evaluator are
    // examined afterwards.
    TSaveJSONData s(Provider.get());
    EXPECT_EQ(s.SaveJsOnData(request), QString());
    ASSERT_TRUE(s.dbcall);
    const TFld* item = s.dbcall->structdef->GetField(QStringLiteral("item"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->cl_multiselect);
    EXPECT_EQ(item->Separator, QStringLiteral(";"));
    EXPECT_EQ(s.dbcall->Parser->GetVarValue(QStringLiteral("zz")), QStringLiteral("7")) << "a value of no field is a variable";
    EXPECT_EQ(Count("g", "item = 'a' and qty = 1"), "1");
}

TEST_P(JsonSaveServer, ACancelAskedByTheSaveAndImageFields)
{
    // "qvp_cancel" T without an action engine: the record is cancelled in the save's transaction.
    EXPECT_EQ(Save(Request("0", "C1", "5", {"0:a:1"}, "\"globalvars\":{\"qvp_cancel\":\"T\"}")), QString());
    EXPECT_EQ(Count("t", "docno = 'C1' and cancel = 'T'"), "1");

    DbAdmin->Exec("create table sinvphoto (recordid " + Num() + "(16), blobno " + Num()
                  + "(3), filename varchar(100), img " + QString(Pg ? "bytea" : "longblob") + ")");
    // Replaces the definition set in SetUp under the same name, now with an image field photo in a
    // third frame.
    Provider->SetStructure(QStringLiteral("tstructs"), QStringLiteral("sinv"), QStringLiteral("Invoice"),
                           LoadXMLData(Definition(EntryElements(Dc(3, "<a5>t</a5>")
                                                                + Field("photo", "<a3>Image</a3><a12>True</a12><a9>True</a9><a6>accept</a6>")),
                                                  QStringLiteral("<a1>sinv</a1>"))),
                           false);
    {
        // Checks that the new definition is the one in use before relying on it. The block ends
        // the probe ahead of the saves that follow.
        TDbCall probe;
        probe.Dbm = Session.get();
        probe.qvprovider = Provider.get();
        probe.Settransid(QStringLiteral("sinv"));
        ASSERT_TRUE(probe.structdef->HasImage) << probe.structdef->flds.size();

    }
    ASSERT_EQ(Save(Request("0", "P1", "5", {"0:a:1"})), QString());
    const QString tid = IdText("tid from t where docno = 'P1'");
    // The image row is put in directly, so that there is something to delete without having to
    // store an image through the save.
    DbAdmin->Exec("insert into sinvphoto (recordid, blobno, filename) values (" + tid + ", 1, 'old.png')");
    // An image element without a name deletes the record's images.
    QString empty = Request(tid, "P1", "6", {});
    // The photo is added to the header's columns behind pwd, the one member whose text is the same
    // in every request.
    empty.replace(QStringLiteral("\"pwd\":\"p\""), QStringLiteral("\"pwd\":\"p\",\"photo\":\"\""));
    EXPECT_EQ(Save(empty), QString());
    EXPECT_EQ(Count("sinvphoto"), "0");
    EXPECT_EQ(Count("t", "docno = 'P1' and amt = 6"), "1");
    // A named image cannot be stored here: the save is undone and logged.
    QString named = Request(tid, "P1", "7", {});
    named.replace(QStringLiteral("\"pwd\":\"p\""), QStringLiteral("\"pwd\":\"p\",\"photo\":\"new.png\""));
    const QString reply = Save(named);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("{\"error\":{\"status\":\"Failed\",\"msg\":\"Could not save image...\"}}")))
        << reply.toStdString();
    // The request carried 7, so the 6 from the save before it shows that the whole change was
    // rolled back and not just the image.
    EXPECT_EQ(Count("t", "docno = 'P1' and amt = 6"), "1");
    EXPECT_EQ(Count("qverrorlog", "errormsg like 'Could not save image...%'"), "1");
}

// A workflow that approves a new record at once and asks for a second save, as an On Create step
// setting the final level does; the second save reports what it found when it ran.
struct SecondSaveProbe {
    // The results live outside the runtime because the save makes and owns its runtime, which the
    // test cannot reach. The two functions let the runtime ask the fixture about the session at
    // the moment it is called.
    int Updates = 0, SecondSaves = 0;
    bool InTransaction = false, Fail = false;
    QString CommittedRows;
    std::function<bool()> SessionInTransaction;
    std::function<QString()> RowsSeenOutside;
};

class SecondSaveRuntime : public TNoWorkflowRuntime {
public:
    // Marks the workflow as active. The probe is held by reference and must outlive the runtime.
    explicit SecondSaveRuntime(SecondSaveProbe& p) : probe(p) { Active = true; }
    bool UpdatePrimaryTable(const QString&, const QString&, double) override
    {
        ++probe.Updates;
        AppStatus = QStringLiteral("approved");
        // This flag is what asks for the second save. DoWorkflowProcess below is then called
        // within it.
        ToBeSaved = true;
        return true;
    }
    bool DoWorkflowProcess(const QString&, const QString&, double) override
    {
        ++probe.SecondSaves;
        // Both observations are taken before a possible throw, so they are also there when the
        // second save fails.
        probe.InTransaction = probe.SessionInTransaction();
        probe.CommittedRows = probe.RowsSeenOutside();
        if (probe.Fail)
            throw EQvError(QStringLiteral("The second save is refused"));
        return false;
    }

private:
    SecondSaveProbe& probe;
};

TEST_P(JsonSaveServer, AWorkflowAskingForASecondSaveGetsItInATransactionOfItsOwn)
{
    SecondSaveProbe probe;
    probe.SessionInTransaction = [this] { return Session->InTransaction(); };
    probe.RowsSeenOutside = [this] { return Count("t", "docno = 'W1'"); };
    // The factory keeps a reference to the local probe, so it must not remain set after this test.
    WorkflowRuntimeFactory() = [&probe](TQvProvider*) { return std::make_unique<SecondSaveRuntime>(probe); };
    // Clears the factory on every way out, including the early return of a failed ASSERT. Being
    // declared after the probe, it is destroyed first, while the probe still exists.
    struct Reset {
        ~Reset() { WorkflowRuntimeFactory() = nullptr; }
    } reset;

    EXPECT_EQ(Save(Request("0", "W1", "5", {"0:a:1", "0:b:2"})), QString());
    EXPECT_EQ(probe.Updates, 1);
    // An ASSERT, since the values checked next are filled in only when the second save has run.
    ASSERT_EQ(probe.SecondSaves, 1);
    // The first save was committed (another connection sees it) before the second began its own.
    EXPECT_EQ(probe.CommittedRows, "1");
    EXPECT_TRUE(probe.InTransaction);
    EXPECT_FALSE(Session->InTransaction());
    EXPECT_EQ(Count("t", "docno = 'W1' and amt = 5"), "1");
    EXPECT_EQ(Count("g"), "2") << "the second save keeps the rows, it does not add to them";

    // A failing second save undoes only itself: the committed record stays, the reply fails.
    probe.Fail = true;
    const QString reply = Save(Request("0", "W2", "6", {"0:c:3"}));
    EXPECT_EQ(reply, QStringLiteral("{\"error\":{\"status\":\"Failed\",\"msg\":\"The second save is refused\"}}"
                                    "*$*{\"result\":[{\"save\": \"failure\"}]}"));
    // The second save was reached again, so the failure comes from inside it and not from the
    // first save.
    EXPECT_EQ(probe.SecondSaves, 2);
    EXPECT_EQ(Count("t", "docno = 'W2' and amt = 6"), "1");
    // The two rows of W1 and the one of W2, which stays although the reply reports a failure.
    EXPECT_EQ(Count("g"), "3");
    EXPECT_FALSE(Session->InTransaction());
}

// The derived fixtures are suites of their own, so each needs its own line here to run on both
// servers.
INSTANTIATE_TEST_SUITE_P(Servers, ServicesServer, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, ApiServer, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, JsonSaveServer, ::testing::Values("PG", "MY"));

} // namespace
