// The engine's script functions without a database: navigation replies, message texts, role
// tests, field access on the DC list, documents through a small print hub behind the factory,
// and script imports through a recording importer.

#include "ActionTestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Spreadsheet.h"
#include "uPrintHub.h"
#include "uQvProviderDdl.h"
#include "uStructDef.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// ---- Navigation and messages ------------------------------------------------------------------

class ScriptNavTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        // act is the first part of the reply of opentstruct and loadtransaction, which is why the
        // expected texts below begin with scripts.
        Engine->act = QStringLiteral("scripts");
    }
    // Registers a text variable, which a script argument then reaches as :name.
    void Var(const char* n, const QString& v) { Parser().RegisterVar(QLatin1String(n), u'c', v); }
    // The command objects of the closed replies.
    QJsonArray Commands() const
    {
        // The closed replies form a JSON array whose second element carries the command list. Text
        // that does not parse, or a shorter array, gives an empty list, so a malformed reply shows
        // up as a failed count and not as a crash.
        const QJsonDocument d = QJsonDocument::fromJson(Engine->ClosedReplies().toUtf8());
        return d.array().at(1).toObject().value(QStringLiteral("command")).toArray();
    }
};

TEST_F(ScriptNavTest, OpenTstructWritesOneCompactObject)
{
    Var("tname", QStringLiteral("sales"));
    Var("recid", QStringLiteral("15"));
    Var("m", QStringLiteral("a\"b"));
    // The reply is act, structure and container, joined with commas. Field names and values travel
    // as two parallel lists joined with ###, and the quote inside the value of m is sent as ^^dq,
    // so it cannot end the JSON string.
    EXPECT_EQ(Engine->DoOpenTstruct(QStringLiteral(":tname"), QStringLiteral("popup"), QStringLiteral("recordid=:recid|mode=:m")),
              QStringLiteral("scripts,sales,pop,"));
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"opentstruct\",\"cmdval\":\"sales\",\"showin\":\"pop\","
                                              "\"pname\":\"recordid###mode\",\"pvalue\":\"15###a^^dqb\"},"));
    EXPECT_TRUE(Engine->Moved_To_Other_Page);
    EXPECT_EQ(Engine->Container, QStringLiteral("pop"));

    Engine->ResetReplies();
    Engine->DoOpenTstruct(QStringLiteral("sales"), QStringLiteral("Popup"), QString());
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"opentstruct\",\"cmdval\":\"sales\",\"showin\":\"Popup\"},"))
        << "no field values: no pname or pvalue; only \"popup\" becomes \"pop\"";
}

TEST_F(ScriptNavTest, OpenIviewNamesAndValuesStayStrings)
{
    // Written unescaped, this value would close its string and add a second cmd key; q does the
    // same check for a backslash. Parsing the reply and finding five keys shows that both values
    // stayed inside pvalue.
    Var("p", QStringLiteral("x\",\"cmd\":\"openfile"));
    Var("q", QStringLiteral("c:\\x"));
    // Here the colons stand on the names and are dropped, while p and q are looked up as variables
    // without one. The reply begins with openiview and not with act.
    EXPECT_EQ(Engine->DoOpenIview(QStringLiteral("ivx"), QStringLiteral("popup"), QStringLiteral(":a=p|:b=q")),
              QStringLiteral("openiview,ivx,pop,"));
    Engine->DoOpenIview(QStringLiteral("ivy"), QString(), QString());
    const QJsonArray cmds = Commands();
    ASSERT_EQ(cmds.size(), 2) << Engine->cmdnode.toStdString();
    const QJsonObject first = cmds[0].toObject();
    EXPECT_EQ(first.value("pname").toString(), QStringLiteral("a###b"));
    EXPECT_EQ(first.value("pvalue").toString(), QStringLiteral("x\",\"cmd\":\"openfile###c:\\x"));
    EXPECT_EQ(first.size(), 5);
    // An empty parameter list still writes pname and pvalue as empty strings, where opentstruct
    // leaves both keys out.
    EXPECT_TRUE(Engine->cmdnode.endsWith(
        QStringLiteral("{\"cmd\":\"openiview\",\"cmdval\":\"ivy\",\"showin\":\"\",\"pname\":\"\",\"pvalue\":\"\"},")));
}

TEST_F(ScriptNavTest, LoadTransactionAndThePageFunctions)
{
    QStringList loads;
    // The hook's answer takes part in the decision: a text other than the structure's name leads
    // to a loadtstruct command, and the name itself suppresses it.
    Engine->LoadDataInScript = [&](const QString& s, const QString& f) {
        loads << s + u'/' + f;
        return QStringLiteral("loaded");
    };
    Var("recordid", QStringLiteral("0"));
    // With recordid 0 the hook has run, but a message takes the place of the command and
    // Moved_To_Other_Page stays false. The reply still ends in recordid=0, so a caller cannot read
    // success from it.
    EXPECT_EQ(Engine->DoLoadTransaction(QStringLiteral("sales"), QStringLiteral("popup"), QStringLiteral("a=b")),
              QStringLiteral("scripts,sales,pop,recordid=0"));
    EXPECT_EQ(loads, QStringList{QStringLiteral("sales/a=b")});
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":["));
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("Recordid not available to load the transaction.,")));
    EXPECT_FALSE(Engine->Moved_To_Other_Page);
    Var("recordid", QStringLiteral("7"));
    EXPECT_EQ(Engine->DoLoadTransaction(QStringLiteral("sales"), QString(), QString()),
              QStringLiteral("scripts,sales,,recordid=7"));
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"loadtstruct\",\"cmdval\":\"sales\",\"showin\":\"\","
                                              "\"pname\":\"recordid\",\"pvalue\":\"7\"},"));
    // A hook that answers the structure's name sends nothing.
    Engine->LoadDataInScript = [](const QString&, const QString&) { return QStringLiteral("sales"); };
    EXPECT_EQ(Engine->DoLoadTransaction(QStringLiteral("sales"), QString(), QString()), QStringLiteral("scripts,sales,,"));

    // An empty page name switches act to loadpage but sends nothing: the one command counted below
    // is the loadtstruct from before.
    EXPECT_EQ(Engine->DoPageLoad(QString(), QStringLiteral("a=b")), QStringLiteral("pageload,"));
    EXPECT_EQ(Engine->act, QStringLiteral("loadpage"));
    EXPECT_EQ(Engine->cmdnode.count(QStringLiteral("\"cmd\"")), 1);

    // An empty function is the state of a host that offers no handler. Loading then raises, and
    // the message already carries the @error* mark.
    Engine->LoadDataInScript = nullptr;
    try {
        Engine->DoLoadTransaction(QStringLiteral("sales"), QString(), QString());
        ADD_FAILURE();
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("@error*No host handler for loadtransaction"));
    }
    EXPECT_THROW(Engine->DoSave(), EQvError);
    int saves = 0;
    // With a handler in place DoSave calls it once and drops its answer, just as
    // DoSetValueInScript does with its own hook.
    Engine->SaveFromAction = [&] {
        ++saves;
        return QStringLiteral("ignored");
    };
    EXPECT_EQ(Engine->DoSave(), QString());
    EXPECT_EQ(saves, 1);
}

TEST_F(ScriptNavTest, DefaultIsAWholeRole)
{
    // tested says whether the access test is expected to run for the role list. nodefault and
    // defaults contain the word default without being that role, so a substring search would
    // wrongly spare them the test.
    struct TCase {
        const char* roles;
        bool tested;
    };
    for (const TCase& c : {TCase{"default", false}, TCase{"x,default", false}, TCase{"nodefault", true},
                           TCase{"defaults,x", true}}) {
        gf().userroles = QLatin1String(c.roles);
        Engine->ResetReplies();
        // The store's access test gives no document: every tested user is refused.
        bool refused = false;
        try {
            Engine->DoOpenTstruct(QStringLiteral("sales"), QString(), QString());
        } catch (const EQvError& e) {
            refused = true;
            EXPECT_EQ(e.Message(), QStringLiteral("User does not have access to the structure..."));
        }
        EXPECT_EQ(refused, c.tested) << c.roles;
        // Two kinds of exception are told apart by the message: the refusal text means that the
        // access test turned the user down, while another exception comes from reading the page
        // and counts as let through.
        bool pageRefused = false;
        try {
            Engine->DoPageOpen(QStringLiteral("pg"), QString());
        } catch (const EQvError& e) {
            pageRefused = e.Message()
                          == QStringLiteral("Open/Load Page action failed since user does not have access to the page...");
        } catch (const std::exception&) {
            // a page that is let through is read from the store, which this session cannot reach
        }
        EXPECT_EQ(pageRefused, c.tested) << c.roles;
    }
}

TEST_F(ScriptNavTest, ShowMessageReplacesEachTokenOnce)
{
    // amt is the variable's value, expected the text after the replacement. When amt holds :amt
    // itself, the result still shows :amt, because inserted text is not scanned again. A text with
    // a colon also gains a trailing blank, while one without a colon comes back as it is.
    struct TCase {
        const char* text;
        const char* amt;
        const char* expected;
    };
    for (const TCase& c : {TCase{"Total :amt due", "50", "Total 50 due "}, TCase{"Total :amt due", ":amt", "Total :amt due "},
                           TCase{"a :amt b :amt", "1", "a 1 b 1 "}, TCase{"no colon", "1", "no colon"},
                           TCase{":amt", "x :amt", "x :amt "},
                           // A name ends at the first character that is no letter, digit or "_";
                           // a colon with no name and an unknown name stay as written.
                           TCase{"at 10:30", "1", "at 10:30 "}, TCase{"Total :amt, paid", "5", "Total 5, paid "},
                           TCase{"Saved at 10:30, see https://x", "1", "Saved at 10:30, see https://x "},
                           TCase{":nobody owes :amt:", "2", ":nobody owes 2: "}}) {
        Var("amt", QLatin1String(c.amt));
        Engine->ResetReplies();
        EXPECT_EQ(Engine->showUserMessage(QLatin1String(c.text)), QLatin1String(c.expected)) << c.text;
        EXPECT_TRUE(Engine->msgnode.endsWith(QLatin1String(c.expected) + u',')) << c.text;
    }
}

TEST_F(ScriptNavTest, ScriptsReachTheHandlers)
{
    Var("amt", QStringLiteral("50"));
    // Both lines run in one task. Braces hold literal arguments, and the assigned variables r and
    // m receive the handlers' replies, with the same trailing comma and blank as in the direct
    // calls.
    EXPECT_EQ(Run(QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"scripts\"><n><s><l>r := opentstruct({sales},{popup},{})</l>"
                                 "<l>m := showmessage({Total :amt due})</l></s></n></s></a>")),
              QString());
    EXPECT_TRUE(Engine->cmdnode.contains(QStringLiteral("{\"cmd\":\"opentstruct\",\"cmdval\":\"sales\",\"showin\":\"pop\"},")))
        << Engine->cmdnode.toStdString();
    EXPECT_EQ(Parser().GetVarValue(QStringLiteral("r")), QStringLiteral("scripts,sales,pop,"));
    EXPECT_EQ(Parser().GetVarValue(QStringLiteral("m")), QStringLiteral("Total 50 due "));
}

TEST_F(ScriptNavTest, ViewAttachmentNeedsStructureRecordAndName)
{
    // Gives the message, or an empty string when nothing was raised, so a check that lets the call
    // pass would fail the comparison too.
    const auto raised = [&](const QString& name) {
        try {
            Engine->DoViewAttachment(name);
        } catch (const EQvError& e) {
            return e.Message();
        }
        return QString();
    };
    // The checks run in a fixed order: structure, record, file name. Filling in one field at a
    // time uncovers the next message. No variable f is registered, so :f resolves to an empty file
    // name.
    EXPECT_EQ(raised(QStringLiteral(":f")), QStringLiteral("Structure Name not found for view attachment task"));
    Engine->transid = QStringLiteral("sales");
    EXPECT_EQ(raised(QStringLiteral(":f")), QStringLiteral("Record Id not found for view attachment task"));
    Engine->RecId = QStringLiteral("3");
    EXPECT_EQ(raised(QStringLiteral(":f")), QStringLiteral("File Name not found for view attachment task"));
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":["));
    // Without a form store the values go nowhere; with one the host's hook gets them.
    EXPECT_EQ(Engine->DoSetValueInScript(QStringLiteral("a=b")), QString());
}

TEST_F(ScriptNavTest, FieldAccessOnTheDcList)
{
    struct TCase {
        const char* visible;
        const char* dcs;
        const char* after;
    };
    // An entry is matched together with the comma before it. Hiding dc2 in ,dc1,dc2,dc3 leaves
    // ,dc1,dc3, but in dc2,dc3 it has no comma in front and stays. Removing dc1 from ,dc10,dc1
    // keeps dc10, because whole names are compared. disable removes an entry like hide does, while
    // show and a blank action change nothing.
    for (const TCase& c : {TCase{",dc1,dc2,dc3", "dc2=Hide", ",dc1,dc3"}, TCase{"dc2,dc3", "dc2=hide", "dc2,dc3"},
                           TCase{",dc10,dc1", "dc1=disable", ",dc10"}, TCase{",dc1,dc2", "dc2=show", ",dc1,dc2"},
                           TCase{",dc1,dc2", "dc2= ", ",dc1,dc2"}}) {
        Engine->VisibleDCs = QLatin1String(c.visible);
        Engine->DoFieldAccess(QLatin1String(c.dcs), QString(), QString(), QString());
        EXPECT_EQ(Engine->VisibleDCs, QLatin1String(c.after)) << c.visible << " " << c.dcs;
    }
    Engine->ResetReplies();
    // The readonly object comes first in the output of a call. The comparison is exact, so True
    // gives yes and true gives no. The button x with an empty action is left out, and Hide is
    // written in lower case.
    Engine->DoFieldAccess(QStringLiteral("dc2=Hide"), QString(), QStringLiteral("save=hide|x="), QStringLiteral("True"));
    Engine->DoFieldAccess(QString(), QString(), QString(), QStringLiteral("true"));
    EXPECT_EQ(Engine->formControlNode,
              QStringLiteral("{\"formcontrol\":[{\"readonlytrans\":\"yes\"},{\"dc\":\"dc2\",\"dcact\":\"hide\"},"
                             "{\"btnname\":\"save\",\"btnact\":\"hide\"},{\"readonlytrans\":\"no\"},"));
}

TEST(AttachTable, ColumnListsPerDatabase)
{
    // recid has to hold the record id, a dollar sign and the file name: 16 digits, 1 character and
    // 200 characters make 217. Changing the width of one column means changing recid as well.
    EXPECT_EQ(TDoCoreAction::AttachTableColumns(QStringLiteral("ms sql")),
              QStringLiteral("recordid numeric(16,0), filename varchar(200), template varbinary(max), blobno numeric(3), "
                             "recid varchar(217)"));
    EXPECT_EQ(TDoCoreAction::AttachTableColumns(QStringLiteral("oracle")),
              QStringLiteral("recordid numeric(16), filename varchar2(200), template blob, blobno numeric(3), "
                             "recid varchar2(217)"));
    EXPECT_EQ(TDoCoreAction::AttachTableColumns(QStringLiteral("mysql")),
              TDoCoreAction::AttachTableColumns(QStringLiteral("mariadb")));
    EXPECT_TRUE(TDoCoreAction::AttachTableColumns(QStringLiteral("postgre")).contains(QStringLiteral("template bytea")));
}

// A key spelt another way takes its own server's columns: "MS SQL", "Postgre" or a key with
// blanks around it used to fall through to Oracle's varchar2 list.
TEST(AttachTable, KeySpeltAnotherWayTakesItsOwnServer)
{
    // key is the spelling under test and stored the one whose result it must equal. Comparing
    // whole column lists from three functions keeps the test independent of what the lists
    // contain.
    struct TCase {
        const char* key;
        const char* stored;
    } const cases[] = {{"MS SQL", "ms sql"}, {" ms sql ", "ms sql"}, {"Postgre", "postgre"}, {" postgre", "postgre"},
                       {"MySQL", "mysql"},   {"MariaDB", "mysql"},  {"mysql ", "mysql"}};
    for (const TCase& c : cases) {
        EXPECT_EQ(TDoCoreAction::AttachTableColumns(QString::fromLatin1(c.key)),
                  TDoCoreAction::AttachTableColumns(QString::fromLatin1(c.stored)))
            << c.key;
        EXPECT_EQ(TDoCoreAction::QvpFilesColumns(QString::fromLatin1(c.key)),
                  TDoCoreAction::QvpFilesColumns(QString::fromLatin1(c.stored)))
            << c.key;
        EXPECT_EQ(QvProviderDdl::HtmlCodeTableColumns(QString::fromLatin1(c.key)),
                  QvProviderDdl::HtmlCodeTableColumns(QString::fromLatin1(c.stored)))
            << c.key;
    }
}

// ---- Documents ------------------------------------------------------------------------------

// A print hub that writes the files the printing would: PDFs into StartPath + "PDF/", a report
// per form (".pdf" added unless Ext says otherwise), a print form at its path.
class TTestHub : public IPrintDocs {
public:
    // Lives in the fixture because a test has no handle on the hubs the engine gets from the
    // factory. fail, ext and startPath steer the hub; the other fields record what it saw during
    // the latest calls.
    struct TLog {
        QStringList calls;
        QStringList recids, forms;
        bool savefrToDB = false, callFromIview = false, existedBefore = false, printMode = false;
        QString fail, ext = QStringLiteral(".pdf"), startPath;
    };
    explicit TTestHub(TLog* log) : L(log) {}
    // RecidList, F_PrintformList and the two flags are inherited fields that the engine fills
    // before it prints, so they are copied at the moment of the call. A text in fail is raised
    // after the recording, so the attempt is still listed.
    void Note(const QString& c)
    {
        L->calls << c;
        L->recids = RecidList;
        L->forms = F_PrintformList;
        L->savefrToDB = SavefrToDB;
        L->callFromIview = CallFromIview;
        if (!L->fail.isEmpty())
            throw EQvError(L->fail);
    }
    // Makes the folder too, so that PDF/ need not exist beforehand. The content is a mere filler,
    // since the tests look at whether the file is there.
    void Write(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("doc");
    }
    // One form is written under the given file name, several under their own names: inv,ord
    // becomes inv.pdf|ord.pdf, with MultiPrintDocs set. A .pdf goes into the PDF folder, a file
    // with another extension straight into StartPath, and the engine's openfile commands have to
    // follow the same rule.
    QString FastReportPrint(double id, const QString& forms, const QString& file, const QString& spath) override
    {
        Note(QStringLiteral("report %1 %2 %3 %4").arg(QString::number(id), forms, file, spath));
        QStringList names;
        for (const QString& f : forms.split(u','))
            names << (forms.contains(u',') ? f : file) + L->ext;
        MultiPrintDocs = names.size() > 1;
        for (const QString& n : names)
            Write(L->startPath + (n.endsWith(QLatin1String(".pdf")) ? QStringLiteral("PDF/") : QString()) + n);
        return names.join(u'|');
    }
    // The file name arrives with its extension, as inv.pdf, and is used unchanged. The answer here
    // is empty, so the name that the engine's PDF returns is the engine's own.
    QString PDFPrint(double id, const QString& form, const QString& file) override
    {
        Note(QStringLiteral("pdf %1 %2 %3").arg(QString::number(id), form, file));
        Write(L->startPath + QStringLiteral("PDF/") + file);
        return QString();
    }
    // Existence is read before this call writes the file, so existedBefore tells whether the
    // engine removed a former output first.
    void PrintDocument(double id, const QString& form, const QString& file, bool printmode) override
    {
        L->existedBefore = QFile::exists(file);
        L->printMode = printmode;
        Note(QStringLiteral("print %1 %2 %3").arg(QString::number(id), form, file));
        Write(file);
    }
    TLog* L;
};

class DocumentTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        // The hubs write below this path, so it has to be set before a test prints. The factory's
        // closure holds this and hands out pointers to Log, which ties it to the lifetime of the
        // fixture.
        Log.startPath = gf().StartPath;
        TDoCoreAction::PrintDocsFactory() = [this](TQvProvider*) { return std::make_unique<TTestHub>(&Log); };
        Engine->transid = QStringLiteral("sales");
        Engine->RecId = QStringLiteral("12");
        Engine->stype = QStringLiteral("tstructs");
    }
    void TearDown() override
    {
        // The factory is the program's one: no later test may find this hub.
        TDoCoreAction::PrintDocsFactory() = nullptr;
        ActionTest::TearDown();
    }
    // Runs a one-step action, so the parameters are read from XML elements instead of being passed
    // as arguments. Both placeholders are filled in one pass, so a percent sign in params is kept.
    QString Step(const QString& task, const QString& params)
    {
        return Run(QStringLiteral("<a localnum=\"1\"><s op=\"5\" task=\"%1\"><n>%2</n></s></a>").arg(task, params));
    }
    TTestHub::TLog Log;
};

TEST_F(DocumentTest, ReportTemplatesOfAPdfStep)
{
    // With no file name given, the output is named prv_frx_ and the form, and the hub adds .pdf.
    // The record id 12 comes from the engine's RecId.
    EXPECT_EQ(Step("pdf", "<source>fastreport</source><pdfformlist>inv</pdfformlist><showpdf>t</showpdf>"),
              QStringLiteral("prv_frx_inv.pdf"));
    EXPECT_EQ(Log.calls, QStringList{QStringLiteral("report 12 inv prv_frx_inv ")});
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"PDF\\\\prv_frx_inv.pdf\"},"));
    EXPECT_TRUE(Log.callFromIview) << "no store: the hub loads the record";

    // Two forms: one openfile object naming both; nothing signed, nothing returned.
    Engine->ResetReplies();
    bool signAsked = false;
    // The step below asks for a signature with dsign, but it prints two files, and then the hook
    // must not be called.
    Engine->OnUpdateDigiSign = [&](const QString&, const QString&, const QString&) {
        signAsked = true;
        return QString();
    };
    EXPECT_EQ(Step("pdf", "<source>fastreport</source><pdfformlist>inv,ord</pdfformlist><showpdf>t</showpdf><dsign>t</dsign>"),
              QString());
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"inv.pdf|ord.pdf\","
                                              "\"multiprintdocs\":\"yes\",\"directory\":\"PDF\\\\\"},"));
    EXPECT_FALSE(signAsked);

    // "T" is no flag: no reply, yet the result.
    Engine->ResetReplies();
    EXPECT_EQ(Engine->FastReportFunc(QStringLiteral("inv"), QString(), QStringLiteral("T"), QString(), QString(), QString(),
                                     QStringLiteral("pdf")),
              QStringLiteral("prv_frx_inv.pdf"));
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":["));
    // An output that is not a PDF is opened by its bare name, because it lies in StartPath and not
    // in the PDF folder.
    Log.ext = QStringLiteral(".html");
    Engine->FastReportFunc(QStringLiteral("inv"), QStringLiteral("out"), QStringLiteral("t"), QString(), QString(), QString(),
                           QStringLiteral("pdf"));
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"out.html\"},"));
    // An empty form list is answered with a text instead of an exception, and the hub is not
    // asked.
    EXPECT_EQ(Engine->FastReportFunc(QString(), QString(), QStringLiteral("t"), QString(), QString(), QString(),
                                     QStringLiteral("pdf")),
              QStringLiteral("No Print Doc Template has been selected."));
    // The source is compared exactly: FastReport is not fastreport, so nothing is printed and the
    // reply is empty.
    EXPECT_EQ(Engine->DoPdf(QStringLiteral("FastReport"), QStringLiteral("inv"), QString(), QStringLiteral("t"), QString(),
                            QString(), QString()),
              QString());
    // The four calls are the step with one form, the step with two, the run with the flag T and
    // the .html output.
    EXPECT_EQ(Log.calls.size(), 4) << "neither an empty list nor an unknown source reaches the hub";
}

TEST_F(DocumentTest, SelectedRowsSaveFlagAndPrintFormNames)
{
    Engine->SelectedRowList = std::make_unique<TSelectedRows>();
    Engine->SelectedRowList->Header = {QStringLiteral("rowno"), QStringLiteral("RecordId"), QStringLiteral("f_printformname")};
    // Rows 1 and 3 share record 5 and form inv. This duplicate is what sets the two runs below
    // apart.
    Engine->SelectedRowList->Rows = {{"1", "5", "inv"}, {"2", "7", "ord"}, {"3", "5", "inv"}};
    // One fixed template is printed for the selection, so a record is needed once and the ids 5,
    // 7, 5 shrink to 5, 7. The t in the sixth argument switches SavefrToDB on.
    Engine->FastReportFunc(QStringLiteral("inv"), QString(), QStringLiteral("t"), QString(), QString(), QStringLiteral("t"),
                           QStringLiteral("preview form"));
    EXPECT_EQ(Log.recids, QStringList({"5", "7"}));
    EXPECT_EQ(Engine->RecId, QStringLiteral("5")) << "the first selected id stays";
    EXPECT_TRUE(Engine->SavefrToDB);
    // When the form name comes from the row, ids and forms are parallel lists: 5 with inv, 7 with
    // ord and 5 with inv again. Dropping the duplicate from one list would pair later ids with the
    // form of another row.
    Engine->FastReportFunc(QStringLiteral(":f_printformname"), QString(), QString(), QString(), QString(), QString(),
                           QStringLiteral("preview form"));
    EXPECT_EQ(Log.recids, QStringList({"5", "7", "5"}));
    EXPECT_EQ(Log.forms, QStringList({"inv", "ord", "inv"}));
    EXPECT_TRUE(Engine->SavefrToDB) << "an empty argument leaves the flag";
    // On the step side an existing empty element switches it off; a missing one leaves it.
    Engine->SelectedRowList.reset();
    Engine->act = QStringLiteral("preview form");
    Engine->FastReportTask(LoadXMLData(QStringLiteral("<n><previewformlist>inv</previewformlist></n>"))->DocumentElement());
    EXPECT_TRUE(Engine->SavefrToDB);
    Engine->FastReportTask(LoadXMLData(QStringLiteral("<n><previewformlist>inv</previewformlist><savetodb/></n>"))->DocumentElement());
    EXPECT_FALSE(Engine->SavefrToDB);

    // A print form's run names its file after the form with a number.
    Engine->ResetReplies();
    const QString r = Engine->DoPrintForm(QStringLiteral("fastreport"), QStringLiteral("inv.fr3"));
    // The number varies between runs, hence the pattern. inv.fr3 may give inv7.fr3.pdf: one or two
    // digits after the base name, then the form's extension, then the .pdf that the hub adds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^opendocument,inv\\d{1,2}\\.fr3\\.pdf$")).match(r).hasMatch()) << r.toStdString();
}

TEST_F(DocumentTest, PdfFormsSigningAndCopies)
{
    const QString copies = HomePath(QStringLiteral("copies"));
    Parser().RegisterVar(QStringLiteral("Qvp_PrintFilePath"), u'c', copies);
    // With no file name the form's name is used. The copy goes into a folder named after transid,
    // with the record id before the file name, which makes copies/sales/12_inv.pdf.
    EXPECT_EQ(Engine->PDF(QStringLiteral("inv"), QString(), QStringLiteral("t"), QString()), QStringLiteral("inv.pdf"));
    EXPECT_EQ(Log.calls.last(), QStringLiteral("pdf 12 inv inv.pdf"));
    EXPECT_TRUE(Engine->cmdnode.endsWith(QStringLiteral("{\"cmd\":\"openfile\",\"cmdval\":\"PDF\\\\inv.pdf\"},")));
    EXPECT_TRUE(QFile::exists(copies + QStringLiteral("/sales/12_inv.pdf")));

    // The signing hook gets the file's path; its answer is a failure, reported as a message.
    QString signedPath;
    Engine->OnUpdateDigiSign = [&](const QString& t, const QString& f, const QString& p) {
        signedPath = t + u'|' + f + u'|' + p;
        return QStringLiteral("bad key");
    };
    // Here the file name is x, the show flag is empty and the signing flag is set. The failed
    // signature makes PDF answer an empty string and leave the reason in msgnode and in the log.
    EXPECT_EQ(Engine->PDF(QStringLiteral("inv"), QStringLiteral("x"), QString(), QStringLiteral("t")), QString());
    EXPECT_EQ(signedPath, QStringLiteral("sales|inv|") + gf().StartPath + QStringLiteral("PDF/x.pdf"));
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("Error in Digital signature : bad key,")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("\\uDoCoreAction\\PDF - Error in Digital signature : bad key")));
    // The report road raises on the same failure, where PDF replies with a message. The hook has
    // run by then, so its path can still be checked below.
    EXPECT_THROW(Engine->FastReportFunc(QStringLiteral("inv"), QString(), QString(), QStringLiteral("t"), QString(),
                                        QString(), QStringLiteral("pdf")),
                 EQvError);
    EXPECT_EQ(signedPath, QStringLiteral("sales|inv|") + gf().StartPath + QStringLiteral("PDF/prv_frx_inv.pdf"));
    // A missing hook is reported like a failed signature, so a request for signing does not pass
    // in silence.
    Engine->OnUpdateDigiSign = nullptr;
    Engine->ResetReplies();
    Engine->PDF(QStringLiteral("inv"), QString(), QString(), QStringLiteral("t"));
    EXPECT_TRUE(Engine->msgnode.contains(QStringLiteral("Error in Digital signature : Digital signature is not available,")));

    // A name from a variable is a base name.
    Parser().RegisterVar(QStringLiteral("fn"), u'c', QStringLiteral("../evil"));
    Engine->ResetReplies();
    const int before = int(Log.calls.size());
    // The name ../evil is not cut down to evil but refused: the hub is not called, no file is
    // opened and the reason goes to msgnode.
    EXPECT_EQ(Engine->PDF(QStringLiteral("inv"), QStringLiteral(":fn"), QStringLiteral("t"), QString()), QString());
    EXPECT_EQ(Log.calls.size(), before);
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":["));
    EXPECT_NE(Engine->msgnode, QStringLiteral("{\"message\":[{\"msg\":\""));

    // Blank print-file folder: no copy; set: the folder is made even when nothing is copied.
    Parser().RegisterVar(QStringLiteral("Qvp_PrintFilePath"), u'c', HomePath(QStringLiteral("other")));
    // none.pdf does not exist, so the folder other/sales appears while its list of files stays
    // empty.
    Engine->CopyToPrintFilePath(HomePath(QStringLiteral("none.pdf")), QStringLiteral("12"), false);
    EXPECT_TRUE(QDir(HomePath(QStringLiteral("other/sales"))).exists());
    EXPECT_EQ(QDir(HomePath(QStringLiteral("other/sales"))).entryList(QDir::Files).size(), 0);
}

TEST_F(DocumentTest, PrintAndPreviewForms)
{
    // A name without an extension gets .txt on disk and in the reply, while the command still
    // carries inv as it was given.
    EXPECT_EQ(Engine->DoPrintForm(QStringLiteral("doc"), QStringLiteral("inv")),
              QStringLiteral("opendocument,") + gf().StartPath + QStringLiteral("inv.txt"));
    EXPECT_TRUE(Log.printMode) << "a name without extension prints in text mode";
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"inv\",\"print\":\"yes\"},"));
    EXPECT_TRUE(QFile::exists(gf().StartPath + QStringLiteral("inv.txt")));
    // With an extension in the name the text mode is off, and the output keeps the name inv.doc.
    Engine->PrintForm(QStringLiteral("inv.doc"));
    EXPECT_FALSE(Log.printMode);
    EXPECT_EQ(Log.calls.last(), QStringLiteral("print 12 inv.doc ") + gf().StartPath + QStringLiteral("inv.doc"));
    // pdf is no source for a print form, so the reply stops after opendocument, with no path
    // behind it.
    EXPECT_EQ(Engine->DoPrintForm(QStringLiteral("pdf"), QStringLiteral("inv")), QStringLiteral("opendocument,"));

    // A view's preview removes the former file before printing; a structure's does not.
    Engine->PrintForm(QStringLiteral("inv"));
    // What is found here is inv.txt from the first print of this test, which a structure's run
    // leaves in place.
    EXPECT_TRUE(Log.existedBefore);
    Engine->stype = QStringLiteral("iviews");
    Engine->ResetReplies();
    EXPECT_EQ(Engine->DoPreviewForm(QStringLiteral("doc"), QStringLiteral("inv"), QStringLiteral("ignored"), QStringLiteral("t")),
              QStringLiteral("opendocument,") + gf().StartPath + QStringLiteral("inv.txt"));
    EXPECT_FALSE(Log.existedBefore);
    // The fourth argument was t, yet the flag stays off: with the source doc it is not taken over,
    // unlike in the report road.
    EXPECT_FALSE(Engine->SavefrToDB);
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":[{\"cmd\":\"openfile\",\"cmdval\":\"inv\",\"preview\":\"yes\"},"));

    // Texts of the failures, as messages.
    Engine->RecId.clear();
    Engine->ResetReplies();
    // The three calls add to one msgnode and answer empty strings. The record id is empty in the
    // third as well, yet it complains about the template, so the template is tested before the
    // record.
    EXPECT_EQ(Engine->PrintForm(QStringLiteral("inv")), QString());
    EXPECT_EQ(Engine->PreviewForm(QStringLiteral("inv")), QString());
    EXPECT_EQ(Engine->PrintForm(QString()), QString());
    EXPECT_EQ(Engine->msgnode, QStringLiteral("{\"message\":[{\"msg\":\"Recordid not defind to create printform,"
                                              "Recordid not defind to create PDF file,Print form Template should not be left empty,"));
    EXPECT_EQ(Engine->cmdnode, QStringLiteral("{\"command\":["));
}

TEST_F(DocumentTest, WithoutTheHubEachRoadReportsItsWay)
{
    // With the factory empty, PDF and PrintForm turn the failure into a message and an empty
    // reply, while FastReportFunc lets it out as an exception with the same text. A caller has to
    // be ready for both ways.
    TDoCoreAction::PrintDocsFactory() = nullptr;
    EXPECT_EQ(Engine->PDF(QStringLiteral("inv"), QString(), QStringLiteral("t"), QString()), QString());
    EXPECT_EQ(Engine->PrintForm(QStringLiteral("inv")), QString());
    EXPECT_EQ(Engine->msgnode.count(QStringLiteral("The document printing is not available,")), 2);
    try {
        Engine->FastReportFunc(QStringLiteral("inv"), QString(), QString(), QString(), QString(), QString(),
                               QStringLiteral("pdf"));
        ADD_FAILURE();
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The document printing is not available"));
    }
}

TEST(StripFileExt, Names)
{
    // The cut is at the first dot and not at the last, so inv.a.fr3 gives inv. A dot in the folder
    // part, before a backslash, does not count, and dir.x\name stays whole.
    for (const auto& [in, out] : std::initializer_list<std::pair<const char*, const char*>>{
             {"inv.a.fr3", "inv"}, {"inv", "inv"}, {"a.b.c", "a"}, {"dir.x\\name", "dir.x\\name"}})
        EXPECT_EQ(TDoCoreAction::StripFileExt(QLatin1String(in)), QLatin1String(out)) << in;
}

// ---- Imports --------------------------------------------------------------------------------

class TMapImport : public IDataImport {
public:
    // One recorded import. For the kind sql, file holds the statement and hline stays empty; map
    // is the column mapping the engine put into CSFList.
    struct TCall {
        QString kind, file, name, hline;
        QStringList map;
    };
    explicit TMapImport(QList<TCall>* c) : Calls(c) {}
    void ReadFromSqlResult(const QString& s, const QString& n, const QString&, const QString&, int) override
    {
        Calls->append({QStringLiteral("sql"), s, n, QString(), CSFList});
    }
    // The mapping comes through the inherited field CSFList and not as an argument, so it is
    // copied here, while the importer is still alive.
    void ReadFromCSV(const QString& f, const QString& n, const QString&, const QString&, const QString& h) override
    {
        Calls->append({QStringLiteral("csv"), f, n, h, CSFList});
    }
    void ReadFromExcel(const QString& f, const QString& n, const QString&, const QString&, const QString& h,
                       TClientDataSet&) override
    {
        Calls->append({QStringLiteral("excel"), f, n, h, CSFList});
    }
    void ReadFromIviewRows(const QString&, const QString&, const QString&, const QString&) override {}
    QList<TCall>* Calls;
};

class ScriptImportTest : public ActionTest {
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        Engine->DataImportFactory = [this](TQvProvider*) { return std::make_unique<TMapImport>(&Calls); };
        Engine->sName = QStringLiteral("sales");
        SDef = std::make_unique<TStructDef>(Store.get());
        // The engine gets a raw pointer, so the fixture keeps the ownership and has to see to the
        // order of destruction in TearDown.
        Engine->SDef = SDef.get();
    }
    void TearDown() override
    {
        // The order follows the pointers: the engine points to SDef, and SDef was built on Store.
        // The user of an object goes before the object, and the base TearDown comes last.
        Engine.reset();
        SDef.reset();
        ActionTest::TearDown();
    }
    // The imports read the name of the uploaded file from the variable __file. Its folder part is
    // dropped and the file is looked up in StartPath, so /uploads/in.csv leads to StartPath and
    // in.csv.
    void SetFile(const QString& v) { Parser().RegisterVar(QStringLiteral("__file"), u'c', v); }
    // Gives the message of the exception, or an empty string when nothing was raised, so one
    // comparison covers both the throw and its text.
    QString Raised(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            return ErrorMessage(e);
        }
        return QString();
    }
    QList<TMapImport::TCall> Calls;
    std::unique_ptr<TStructDef> SDef;
};

TEST_F(ScriptImportTest, MappingTables)
{
    WriteHomeFile(QStringLiteral("in.csv"), "name,,qty\n1,2,3\n");
    SetFile(QStringLiteral("/uploads/in.csv"));
    QStringList grid;
    QString gridFile;
    // A grid import ends in this host hook and not in the importer, so its file and mapping are
    // caught here instead of in Calls.
    Engine->CopyCSVToDCInAction = [&](const QString& f, const QString&, const QString&, const QString&,
                                      const QStringList& m) {
        gridFile = f;
        grid = m;
    };
    // The grid mapping reads field=column, while the CSVImport call below reads column=field.
    // custname=1 and 1=custname both end as custname=col_1, the form that is passed on.
    EXPECT_EQ(Engine->CopyCSVToDC(QStringLiteral("dc2"), QStringLiteral("custname=1|qty=3"), QString(), QString()),
              QStringLiteral("File imported to dc successfully"));
    EXPECT_EQ(grid, QStringList({"custname=col_1", "qty=col_3"}));
    EXPECT_EQ(gridFile, gf().StartPath + QStringLiteral("in.csv"));
    EXPECT_EQ(Engine->CSVImport(QString(), QString(), QString(), QStringLiteral("1=custname|3=qty"), QString(), QString()),
              QStringLiteral("File imported successfully"));
    EXPECT_EQ(Calls.last().map, QStringList({"custname=col_1", "qty=col_3"}));
    EXPECT_EQ(Calls.last().name, QStringLiteral("sales"));
    EXPECT_EQ(Calls.last().hline, QString());
    // With true in the header argument and no mapping given, the map is built from the first line
    // of the file, and the importer is told so by hline. Columns count from 1 here.
    Engine->CSVImport(QStringLiteral("orders"), QString(), QString(), QString(), QStringLiteral("true"), QString());
    EXPECT_EQ(Calls.last().map, QStringList({"name=col_1", ",qty=col_2", "qty=col_3"}));
    EXPECT_EQ(Calls.last().hline, QStringLiteral("hline"));

    WriteXlsx(HomePath(QStringLiteral("in.xlsx")), {{"A", "B", "C"}, {"1", "2", "3"}});
    SetFile(QStringLiteral("in.xlsx"));
    // The position in the list decides the column: code is first and takes A, the empty second
    // entry skips B, and qty falls on C.
    EXPECT_EQ(Engine->DoExcelImport(QStringLiteral("code||qty"), QString(), QString(), QString(), QStringLiteral("sales")),
              QString());
    EXPECT_EQ(Calls.last().kind, QStringLiteral("excel"));
    EXPECT_EQ(Calls.last().map, QStringList({"code=A", "qty=C"}));
    // A map built from a workbook's headings counts columns from 0, where the CSV one counts from
    // 1. The flag is accepted in upper case here.
    Engine->ExcelImport(QString(), QStringLiteral("TRUE"), QString(), QString(), QStringLiteral("sales"));
    EXPECT_EQ(Calls.last().map, QStringList({"A=col_0", "B=col_1", "C=col_2"}));
    // With neither a mapping nor a heading line there is nothing to assign the columns by, so the
    // import raises instead of guessing.
    EXPECT_EQ(Raised([&] { Engine->ExcelImport(QString(), QStringLiteral("false"), QString(), QString(), QString()); }),
              QStringLiteral("Field mapping not defined.cannot import data..."));

    // For a query the pairs are split at the bars and passed on as they are, with no col_ numbers
    // put in.
    Engine->DoPostFromSqlResult(QStringLiteral("sales"), QStringLiteral("select 1"), QStringLiteral("a=b|c=d"), QString(),
                                QString());
    EXPECT_EQ(Calls.last().map, QStringList({"a=b", "c=d"}));
}

TEST_F(ScriptImportTest, UploadsWithBracketsInTheirNameAreFound)
{
    // in1.csv is a decoy: read as a wildcard, in[1].csv would match in1.csv and not the file of
    // that very name. The lookup has to compare the name literally.
    WriteHomeFile(QStringLiteral("in1.csv"), "x\n");
    WriteHomeFile(QStringLiteral("in[1].csv"), "name,qty\n");
    // A path with a drive and backslashes is cut down to its file name as well.
    SetFile(QStringLiteral("C:\\up\\in[1].csv"));
    EXPECT_EQ(Engine->CSVImport(QString(), QString(), QString(), QString(), QStringLiteral("true"), QString()),
              QStringLiteral("File imported successfully"));
    EXPECT_EQ(Calls.last().file, gf().StartPath + QStringLiteral("in[1].csv"));
    QString gridFile;
    Engine->CopyCSVToDCInAction = [&](const QString& f, const QString&, const QString&, const QString&,
                                      const QStringList&) { gridFile = f; };
    EXPECT_EQ(Engine->CopyCSVToDC(QStringLiteral("dc2"), QString(), QString(), QStringLiteral("true")),
              QStringLiteral("File imported to dc successfully"));
    EXPECT_EQ(gridFile, gf().StartPath + QStringLiteral("in[1].csv"));
    WriteXlsx(HomePath(QStringLiteral("in[2].xlsx")), {{"A", "B"}, {"1", "2"}});
    SetFile(QStringLiteral("in[2].xlsx"));
    Engine->ExcelImport(QString(), QStringLiteral("true"), QString(), QString(), QStringLiteral("sales"));
    EXPECT_EQ(Calls.last().kind, QStringLiteral("excel"));
    EXPECT_EQ(Calls.last().file, gf().StartPath + QStringLiteral("in[2].xlsx"));
}

TEST_F(ScriptImportTest, FilesThatAreRefused)
{
    WriteHomeFile(QStringLiteral("secret.csv"), "a,b\n");
    WriteHomeFile(QStringLiteral("old.xls"), "not a workbook");
    // secret.csv exists and would fit both *.csv and the secre?.csv used below, so File not found
    // shows that wildcards are not expanded.
    SetFile(QStringLiteral("*.csv"));
    EXPECT_EQ(Raised([&] { Engine->CSVImport(QString(), QString(), QString(), QString(), QStringLiteral("true"), QString()); }),
              QStringLiteral("File not found"));
    // The grid import answers the failure as text with the @error* mark and writes it to the log,
    // where CSVImport raises it.
    EXPECT_EQ(Engine->CopyCSVToDC(QStringLiteral("dc2"), QString(), QString(), QStringLiteral("true")),
              QStringLiteral("@error*File not found"));
    SetFile(QStringLiteral("secre?.csv"));
    EXPECT_EQ(Raised([&] { Engine->CSVImport(QString(), QString(), QString(), QString(), QString(), QString()); }),
              QStringLiteral("File not found"));
    SetFile(QString());
    EXPECT_EQ(Raised([&] { Engine->ExcelImport(QStringLiteral("a"), QString(), QString(), QString(), QString()); }),
              QStringLiteral("File not found"));
    // None of the names so far may have reached an importer. The check stands before the cases in
    // which a file is found.
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("\\uDoCoreAction\\CopyCSVToDC - File not found")));
    // This file is found, so the failure comes from opening it as a workbook and has its own
    // message.
    SetFile(QStringLiteral("old.xls"));
    EXPECT_EQ(Raised([&] { Engine->ExcelImport(QStringLiteral("a"), QString(), QString(), QString(), QString()); }),
              QStringLiteral("Unable to connect to Excel, make sure given file is an valid Excel file"));
    // A grid import without the host's hook answers the error too.
    SetFile(QStringLiteral("secret.csv"));
    EXPECT_EQ(Engine->CopyCSVToDC(QStringLiteral("dc2"), QString(), QString(), QString()),
              QStringLiteral("@error*No host handler for importintogrid"));
    // secret.csv is still the chosen file and does exist, so the message is about the importer and
    // not about the lookup.
    Engine->DataImportFactory = nullptr;
    EXPECT_EQ(Raised([&] { Engine->CSVImport(QString(), QString(), QString(), QString(), QString(), QString()); }),
              QStringLiteral("The data import is not available"));
}

} // namespace
