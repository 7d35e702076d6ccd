// The host events of the base evaluator: which function fires which event with which
// arguments, what becomes of the reply, and what each function does while its event is not
// assigned.

#include "EvalTestSupport.h"

namespace {

// The tests here compare texts: a handler flattens the call it receives into one line of Calls,
// and the test sets that line and the evaluator's Value against literals. Handlers are assigned
// only where a test asks for them, by AssignAll or by hand, so the same expressions can also be
// evaluated with their events left empty.
class HostEventsTest : public EvalTest {
protected:
    // Every event records its name and arguments and answers "r:" + its name.
    void AssignAll()
    {
        // Rec holds the fixture pointer, and each handler below captures its own copy of Rec by
        // value. The handlers therefore stay usable after AssignAll returns, but they must not be
        // called once the fixture is gone.
        auto Rec = [this](const char* name, QStringList args) {
            // The list is taken by value, so putting the name in front changes only this call's
            // copy.
            args.prepend(QString::fromLatin1(name));
            // An empty argument keeps its place between the bars, and an event without arguments
            // leaves just its name, as in "Save". An argument that itself holds a bar could not be
            // told from two arguments.
            Calls.append(args.join(u'|'));
            return QStringLiteral("r:") + QString::fromLatin1(name);
        };
        using S = const QString&;
        // The reply goes back through r, whose incoming value is recorded before it is
        // overwritten. The expected "SQLGet|q|amount|" ends in a bar because r arrives empty.
        e->OnSQLGet = [=](S a, S b, QString& r) { r = Rec("SQLGet", {a, b, r}); };
        // An event without a result drops the text Rec returns, so the table expects an empty
        // value for it although the call is recorded.
        e->OnFireSQL = [=](S a, S b) { Rec("FireSQL", {a, b}); };
        // Unlike SQLGet, the incoming r is not recorded here, so the expected line ends with the
        // third argument.
        e->OnFindRecord = [=](S a, S b, S c, QString& r) { r = Rec("FindRecord", {a, b, c}); };
        e->OnSQLPost = [=](S a, S b, S c, S d, S f) { return Rec("SQLPost", {a, b, c, d, f}); };
        e->OnExportSQL = [=](S a, S b, S c, S d, S f) { Rec("ExportSQL", {a, b, c, d, f}); };
        e->OnPostFromIview = [=](S a, S b, S c, S d) { return Rec("PostFromIview", {a, b, c, d}); };
        e->OnDownLoadAttachment = [=](S a, S b, S c, S d) { Rec("DownLoadAttachment", {a, b, c, d}); };
        e->OnCreateTStruct = [=](S a) { return Rec("CreateTStruct", {a}); };
        e->OnDeleteTStructure = [=](S a) { return Rec("DeleteTStructure", {a}); };
        e->OnCopyFileFromTableToFolder = [=](S a, S b) { Rec("CopyFileFromTableToFolder", {a, b}); };
        e->OnOpenTstruct = [=](S a, S b, S c) { return Rec("OpenTstruct", {a, b, c}); };
        e->OnOpenIview = [=](S a, S b, S c) { return Rec("OpenIview", {a, b, c}); };
        e->OnSave = [=]() { return Rec("Save", {}); };
        e->OnPdf = [=](S a, S b, S c, S d, S f, S g, S h) { return Rec("Pdf", {a, b, c, d, f, g, h}); };
        e->OnShowMessage = [=](S a) { return Rec("ShowMessage", {a}); };
        e->OnPrintForm = [=](S a, S b) { return Rec("PrintForm", {a, b}); };
        e->OnPreviewForm = [=](S a, S b, S c, S d) { return Rec("PreviewForm", {a, b, c, d}); };
        e->OnCancelTransaction = [=](S a) { return Rec("CancelTransaction", {a}); };
        e->OnDeleteTransaction = [=]() { return Rec("DeleteTransaction", {}); };
        e->OnLoadTransaction = [=](S a, S b, S c) { return Rec("LoadTransaction", {a, b, c}); };
        e->OnViewAttachment = [=](S a) { return Rec("ViewAttachment", {a}); };
        e->OnImportIntoGrid = [=](S a, S b, S c, S d) { return Rec("ImportIntoGrid", {a, b, c, d}); };
        e->OnCSVImporting = [=](S a, S b, S c, S d, S f, S g) { return Rec("CSVImporting", {a, b, c, d, f, g}); };
        e->OnPost = [=](S a, S b, S c) { return Rec("Post", {a, b, c}); };
        e->OnPostFromSqlResult = [=](S a, S b, S c, S d, S f) { return Rec("PostFromSqlResult", {a, b, c, d, f}); };
        e->OnExcelImport = [=](S a, S b, S c, S d, S f) { return Rec("ExcelImport", {a, b, c, d, f}); };
        e->OnSetValueInScript = [=](S a) { return Rec("SetValueInScript", {a}); };
        e->OnFieldAccess = [=](S a, S b, S c, S d) { Rec("FieldAccess", {a, b, c, d}); };
        e->OnPageLoad = [=](S a, S b) { return Rec("PageLoad", {a, b}); };
        e->OnPageOpen = [=](S a, S b) { return Rec("PageOpen", {a, b}); };
        e->OnDoAttach = [=](S a) { return Rec("DoAttach", {a}); };
        e->OnFTPUploadDownload = [=](S a, S b, S c, S d, S f, S g, S h) {
            return Rec("FTPUploadDownload", {a, b, c, d, f, g, h});
        };
        e->OnNotify = [=](S a, S b, S c, S d, S f, S g) { return Rec("Notify", {a, b, c, d, f, g}); };
        e->OnSQLNext = [=](S a) { Rec("SQLNext", {a}); };
        // This event answers with a number, so it cannot give the usual "r:" text; 42 is distinct
        // from the "0" the function yields while the event is unassigned.
        e->OnSQLRecCount = [=](S a) {
            Rec("SQLRecCount", {a});
            return 42;
        };
        // The reply is a text, not a bool, and the function hands it on as it is: the table
        // expects "r:SQLBof", while "F" appears only without the event.
        e->OnSQLBof = [=](S a) { return Rec("SQLBof", {a}); };
        e->OnSQLEof = [=](S a) { return Rec("SQLEof", {a}); };
        e->OnSQLFirst = [=](S a) { Rec("SQLFirst", {a}); };
        e->OnSQLLast = [=](S a) { Rec("SQLLast", {a}); };
        e->OnSQLPrior = [=](S a) { Rec("SQLPrior", {a}); };
        e->OnFilesToDB = [=](S a) { Rec("FilesToDB", {a}); };
        // A reply is returned here even though the function's value stays empty; that is what lets
        // the table show that the reply is ignored.
        e->OnConvertXLToCsvFile = [=](S a, S b, S c, S d) { return Rec("ConvertXLToCsvFile", {a, b, c, d}); };
        e->OnReadTStructDef = [=](S a) { return Rec("ReadTStructDef", {a}); };
        e->OnWriteTStructDef = [=](S a, S b) { return Rec("WriteTStructDef", {a, b}); };
        // The flag is written out as a word so that it can stand in the joined line; the table's
        // {t} still arrives as "false".
        e->OnDeleteTStructDef = [=](S a, bool b, S c) {
            return Rec("DeleteTStructDef", {a, b ? QStringLiteral("true") : QStringLiteral("false"), c});
        };
        e->OnReadIviewDef = [=](S a) { return Rec("ReadIviewDef", {a}); };
        e->OnDeleteIviewDef = [=](S a, bool b) {
            return Rec("DeleteIviewDef", {a, b ? QStringLiteral("true") : QStringLiteral("false")});
        };
        e->OnReadQvGloDef = [=]() { return Rec("ReadQvGloDef", {}); };
        e->OnQvDisableControls = [=](S a) { return Rec("QvDisableControls", {a}); };
        e->OnQvEnableControls = [=](S a) { return Rec("QvEnableControls", {a}); };
        e->OnQvUnhideControls = [=](S a) { return Rec("QvUnhideControls", {a}); };
        e->OnQvHideControls = [=](S a) { return Rec("QvHideControls", {a}); };
    }

    // Grows by one line per fired event, in firing order. A test that evaluates several
    // expressions has to clear it between them.
    QStringList Calls;
};

// One row drives two tests, the one with all events assigned and the one with none. The texts are
// read as Latin-1, so rows should keep to that character set.
struct EventCase {
    const char* expr;
    const char* value;  // with the event assigned
    const char* call;   // what the event received
    // A null pointer and an empty text differ here: null leaves the row out of the unassigned
    // test, while "" demands that the evaluation succeeds with an empty value.
    const char* unassigned; // value without the event
};

// Braces delimit a text in an expression, so {,} passes a lone comma and {a,b} is one argument,
// not two. A new row also needs its handler in AssignAll, or the first test finds no recorded
// call.
const EventCase kEventCases[] = {
    {"sqlget({q}, {amount})", "r:SQLGet", "SQLGet|q|amount|", nullptr},
    {"firesql({q}, {select 1})", "", "FireSQL|q|select 1", nullptr},
    {"findrecord({q}, {code}, {A1})", "r:FindRecord", "FindRecord|q|code|A1", nullptr},
    {"sqlnext({q})", "", "SQLNext|q", ""},
    {"sqlprior({q})", "", "SQLPrior|q", ""},
    {"sqlfirst({q})", "", "SQLFirst|q", ""},
    {"sqllast({q})", "", "SQLLast|q", ""},
    {"sqlreccount({q})", "42", "SQLRecCount|q", "0"},
    {"sqleof({q})", "r:SQLEof", "SQLEof|q", "F"},
    {"sqlbof({q})", "r:SQLBof", "SQLBof|q", "F"},
    {"sqlpost({sql}, {tgt}, {grp}, {prim}, {name})", "r:SQLPost", "SQLPost|sql|tgt|grp|prim|name", ""},
    {"exportsql({sql}, {csv}, {out.csv}, {,}, {t})", "", "ExportSQL|sql|csv|out.csv|,|t", nullptr},
    {"postfromiview({t}, {g}, {p}, {m})", "r:PostFromIview", "PostFromIview|t|g|p|m", ""},
    {"downloadattachment({tr}, {1}, {a.pdf}, {dir})", "", "DownLoadAttachment|tr|1|a.pdf|dir", ""},
    {"createtstruct({tst1})", "r:CreateTStruct", "CreateTStruct|tst1", ""},
    {"deletestructure({tst1})", "r:DeleteTStructure", "DeleteTStructure|tst1", ""},
    {"copyfilefromtabletofolder({tbl}, {dir})", "", "CopyFileFromTableToFolder|tbl|dir", ""},
    {"opentstruct({n}, {s}, {f})", "r:OpenTstruct", "OpenTstruct|n|s|f", ""},
    {"openiview({n}, {s}, {f})", "r:OpenIview", "OpenIview|n|s|f", ""},
    {"save()", "r:Save", "Save", ""},
    {"pdf({1}, {2}, {3}, {4}, {5}, {6}, {7})", "r:Pdf", "Pdf|1|2|3|4|5|6|7", ""},
    {"showmessage({hello})", "r:ShowMessage", "ShowMessage|hello", ""},
    {"printform({s}, {f})", "r:PrintForm", "PrintForm|s|f", ""},
    {"previewform({s}, {f}, {file}, {t})", "r:PreviewForm", "PreviewForm|s|f|file|t", ""},
    {"canceltransaction({why})", "r:CancelTransaction", "CancelTransaction|why", ""},
    {"deletetransaction()", "r:DeleteTransaction", "DeleteTransaction", ""},
    {"loadtransaction({n}, {s}, {f})", "r:LoadTransaction", "LoadTransaction|n|s|f", ""},
    {"viewattachment({form})", "r:ViewAttachment", "ViewAttachment|form", ""},
    {"importintogrid({ts}, {f}, {,}, {m})", "r:ImportIntoGrid", "ImportIntoGrid|ts|f|,|m", ""},
    {"csvimporting({n}, {p}, {g}, {f}, {m}, {;})", "r:CSVImporting", "CSVImporting|n|p|g|f|m|;", ""},
    {"post({n}, {g}, {f})", "r:Post", "Post|n|g|f", ""},
    {"notify({to}, {ti}, {tx}, {op}, {st}, {cl})", "r:Notify", "Notify|to|ti|tx|op|st|cl", ""},
    {"postfromsqlresult({n}, {s}, {f}, {g}, {p})", "r:PostFromSqlResult", "PostFromSqlResult|n|s|f|g|p", ""},
    {"excelimport({f}, {m}, {g}, {p}, {n})", "r:ExcelImport", "ExcelImport|f|m|g|p|n", ""},
    {"setvalueinscript({a=1})", "r:SetValueInScript", "SetValueInScript|a=1", ""},
    // FieldAccess never has a value.
    {"fieldaccess({d}, {f}, {b}, {r})", "", "FieldAccess|d|f|b|r", ""},
    {"pageload({p}, {f})", "r:PageLoad", "PageLoad|p|f", ""},
    {"pageopen({p}, {f})", "r:PageOpen", "PageOpen|p|f", ""},
    {"doattach({a.txt})", "r:DoAttach", "DoAttach|a.txt", ""},
    {"ftpuploaddownload({h}, {u}, {p}, {s}, {t}, {j}, {d})", "r:FTPUploadDownload", "FTPUploadDownload|h|u|p|s|t|j|d",
     ""},
    {"filestodb({f.txt})", "", "FilesToDB|f.txt", ""},
    // The reply of the conversion is not used.
    {"convertexceltocsvfile({a}, {b}, {c}, {d})", "", "ConvertXLToCsvFile|a|b|c|d", nullptr},
    {"readtstructdef({tst1})", "r:ReadTStructDef", "ReadTStructDef|tst1", ""},
    {"writetstructdef({tst1}, {<x/>})", "r:WriteTStructDef", "WriteTStructDef|tst1|<x/>", ""},
    // The second and third arguments are fixed, whatever the expression gives.
    {"deletetstructdef({tst1}, {t}, {tables})", "r:DeleteTStructDef", "DeleteTStructDef|tst1|false|", ""},
    {"readiviewdef({iv1})", "r:ReadIviewDef", "ReadIviewDef|iv1", ""},
    {"deleteiviewdef({iv1}, {t})", "r:DeleteIviewDef", "DeleteIviewDef|iv1|false", ""},
    {"readqvglodef()", "r:ReadQvGloDef", "ReadQvGloDef", ""},
    {"qvhidecontrols({a,b})", "r:QvHideControls", "QvHideControls|a,b", ""},
    {"qvunhidecontrols({a})", "r:QvUnhideControls", "QvUnhideControls|a", ""},
    {"qvenablecontrols({a})", "r:QvEnableControls", "QvEnableControls|a", ""},
    {"qvdisablecontrols({a})", "r:QvDisableControls", "QvDisableControls|a", ""},
};

TEST_F(HostEventsTest, EachFunctionFiresItsEventWithItsArguments)
{
    AssignAll();
    for (const EventCase& c : kEventCases) {
        SCOPED_TRACE(c.expr);
        // The same evaluator and handlers serve all rows; without this the second row would still
        // see the first row's call.
        Calls.clear();
        // A failed evaluation ends the whole test, leaving later rows unchecked, whereas a wrong
        // value or call below is reported and the loop goes on.
        ASSERT_TRUE(e->Evaluate(QString::fromLatin1(c.expr))) << e->ErrorMsg.toStdString();
        EXPECT_EQ(e->Value, QString::fromLatin1(c.value));
        // Comparing the complete list also proves that exactly one event fired: a second event, or
        // the same one twice, would fail the row.
        EXPECT_EQ(Calls, QStringList{QString::fromLatin1(c.call)});
    }
}

// No handler is assigned in this test. The functions must still evaluate without error and give
// their fallback, such as "0" for sqlreccount, "F" for sqleof and sqlbof, and an empty text for
// the other rows checked.
TEST_F(HostEventsTest, UnassignedEventsLeaveTheirFunctionsEmpty)
{
    for (const EventCase& c : kEventCases) {
        if (!c.unassigned)
            continue;
        SCOPED_TRACE(c.expr);
        ASSERT_TRUE(e->Evaluate(QString::fromLatin1(c.expr))) << e->ErrorMsg.toStdString();
        EXPECT_EQ(e->Value, QString::fromLatin1(c.unassigned));
    }
}

TEST_F(HostEventsTest, EmptyVariablesReachEventsAsEmptyTexts)
{
    AssignAll();
    // Both variables are given a null QString but reach the event differently: the one set by Chr
    // as an empty text, the one set by Num as "0". With the literal x last, the line becomes
    // "OpenTstruct||0|x".
    Chr("none", QString());
    Num("zero", QString());
    ASSERT_TRUE(e->Evaluate(QStringLiteral("opentstruct(none, zero, {x})")));
    EXPECT_EQ(Calls, QStringList{QStringLiteral("OpenTstruct||0|x")});
}

// The same exception surfaces in two ways: Evaluate turns it into a false result with the text in
// ErrorMsg, while EvalPrepared lets it through to the caller, who has to catch it.
TEST_F(HostEventsTest, AnEventThatRaisesEndsTheEvaluation)
{
    // The return type must be spelled out: a body that only throws would be deduced as void, which
    // does not fit an event that returns a text.
    e->OnSave = []() -> QString { throw EQvError(QStringLiteral("cannot save now")); };
    EXPECT_FALSE(e->Evaluate(QStringLiteral("save()")));
    EXPECT_EQ(e->ErrorMsg, QStringLiteral("cannot save now"));
    // Preparing stands outside the throw check because it must not raise; the handler is expected
    // to run only when the prepared expression is evaluated.
    const int h = e->Prepare(QStringLiteral("save()"));
    EXPECT_THROW(e->EvalPrepared(h), EQvError);
}

} // namespace
