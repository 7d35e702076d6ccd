// The report layer's load of a design: what it refuses, and that the components it answers are
// those of the design last loaded, whether or not an earlier one was ever looked at.

#include "uFrxReport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Write(const QTemporaryDir& dir, const QString& name, const QString& body)
{
    const QString path = dir.path() + u'/' + name + QStringLiteral(".fr3");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body).toUtf8());
    return path;
}

// Wraps the bands in a complete design, so a case has to spell out only what it tests. The query
// has two names: q1 is the component's own, and Q is the one by which bands and expressions refer
// to it, as in DataSetName="Q" or [Q."a"].
QString Page(const QString& bands)
{
    return "<TfrxReport><TfrxDataPage Name=\"Data\"><TfrxDBXQuery Name=\"q1\" UserName=\"Q\" SQL.Text=\"select 1\">"
           "<Parameters><item Name=\"p\" DataType=\"ftInteger\" Expression=\"1\"/></Parameters></TfrxDBXQuery>"
           "</TfrxDataPage><TfrxReportPage Name=\"P\">" +
           bands + "</TfrxReportPage></TfrxReport>";
}

// One table drives both ways of loading. A case's name is also the base name of its file, and that
// base name is what the refusal messages quote, so renaming a case means changing its expected
// error too.
TEST(FrxLoad, RefusalsNameTheTemplateAndWhatItUses)
{
    QTemporaryDir dir;
    struct {
        const char* name;
        QString body;
        QString error; // empty: the design loads
        // True just for the case whose root element is no report at all. A report that uses an
        // unsupported component or expression is refused too, but leaves this false.
        bool malformed;
    } cases[] = {
        {"plain", Page("<TfrxMasterData Name=\"M\" DataSetName=\"Q\"><TfrxMemoView Name=\"m\" Text=\"[Q.&quot;a&quot;] x\"/>"
                       "</TfrxMasterData>"),
         QString(), false},
        {"deepkind", Page("<TfrxMasterData Name=\"M\"><TfrxMemoView Name=\"m\" Text=\"a\"/><TfrxBarCodeView Name=\"b\"/>"
                          "</TfrxMasterData>"),
         "The report template \"deepkind\" uses TfrxBarCodeView, which is not supported.", false},
        {"expr", Page("<TfrxReportTitle Name=\"T\"><TfrxMemoView Name=\"m9\" Text=\"a [Date] b\"/></TfrxReportTitle>"),
         "The report template \"expr\" uses the expression [Date] in m9, which is not supported.", false},
        {"nested", Page("<TfrxReportTitle Name=\"T\"><TfrxReport Name=\"inner\"/></TfrxReportTitle>"),
         "The report template \"nested\" uses TfrxReport, which is not supported.", false},
        // The memo is named wherever its name stands, and by nothing without one.
        {"latename", Page("<TfrxReportTitle Name=\"T\"><TfrxMemoView Text=\"[Date]\" Left=\"1\" Name=\"m2\"/>"
                          "</TfrxReportTitle>"),
         "The report template \"latename\" uses the expression [Date] in m2, which is not supported.", false},
        {"noname", Page("<TfrxReportTitle Name=\"T\"><TfrxMemoView Text=\"\"/><TfrxMemoView Text=\"[x]\"/>"
                        "</TfrxReportTitle>"),
         "The report template \"noname\" uses the expression [x] in , which is not supported.", false},
        // What a structural element holds is not looked at.
        {"structural", Page("<Variables><TfrxBarCodeView Name=\"b\"/></Variables>"), QString(), false},
        {"other", "<Other/>", "The report template \"other\" is no report design.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrxReport r;
        const QString file = Write(dir, c.name, c.body);
        const bool ok = r.LoadFromFile(file);
        // The expected error doubles as the expected result: an empty text means the load
        // succeeds, and the next check then demands that Errors is empty as well.
        EXPECT_EQ(ok, c.error.isEmpty());
        EXPECT_EQ(r.Errors.join(u'\n'), c.error);
        EXPECT_EQ(r.Malformed, c.malformed);
        // A refusal found deep in the design, such as the bar code after a valid memo in
        // "deepkind", must not leave the components read before it.
        if (!ok) {
            EXPECT_TRUE(r.AllObjects().empty());
        }
        // The file's content handed over loads as the file does.
        TfrxReport held;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The path is still passed with the content: the messages take the template's name from
        // it, and FileName must end up the same as after a load from disk.
        EXPECT_EQ(held.LoadFromFile(file, f.readAll()), ok);
        EXPECT_EQ(held.Errors, r.Errors);
        EXPECT_EQ(held.Malformed, r.Malformed);
        EXPECT_EQ(held.FileName, file);
        EXPECT_EQ(held.AllObjects().size(), r.AllObjects().size());
    }
}

// A file that is no XML is malformed, with the parser's message naming the file, either way.
TEST(FrxLoad, ContentThatIsNoXmlFailsAsItsFileDoes)
{
    QTemporaryDir dir;
    const QString file = Write(dir, "broken", "<TfrxReport>\n<TfrxReportPage></TfrxReport>");
    TfrxReport fromFile, held;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(fromFile.LoadFromFile(file));
    EXPECT_FALSE(held.LoadFromFile(file, f.readAll()));
    EXPECT_TRUE(fromFile.Malformed);
    EXPECT_TRUE(held.Malformed);
    // An ASSERT, because the checks below index Errors[0].
    ASSERT_EQ(fromFile.Errors.size(), 1);
    EXPECT_TRUE(fromFile.Errors[0].contains(file)) << fromFile.Errors[0].toStdString();
    EXPECT_TRUE(fromFile.Errors[0].contains("line 3")) << fromFile.Errors[0].toStdString();
    // Equal error lists mean that the message for content from memory names the path and the line
    // as well.
    EXPECT_EQ(held.Errors, fromFile.Errors);
}

TEST(FrxLoad, ComponentsAreThoseOfTheLastDesignLoaded)
{
    QTemporaryDir dir;
    const QString first = Write(dir, "first", Page("<TfrxMasterData Name=\"M\" DataSetName=\"Q\" Height=\"20\">"
                                                   "<TfrxMemoView Name=\"memo1\" Left=\"5\" Text=\"[Q.&quot;a&quot;]\"/>"
                                                   "</TfrxMasterData>"));
    const QString second = Write(dir, "second", Page("<TfrxReportTitle Name=\"T\"><TfrxMemoView Name=\"t1\" Text=\"one\"/>"
                                                     "<TfrxMemoView Name=\"t2\" Text=\"two\"/></TfrxReportTitle>"));
    TfrxReport r;
    ASSERT_TRUE(r.LoadFromFile(first));
    // Loaded again before anything was asked of it, and then a refused design: nothing of either stays.
    ASSERT_TRUE(r.LoadFromFile(second));
    // The chart stands directly in the report page, so this load is refused. It follows a good
    // load whose components were never asked for, the state in which old ones could linger.
    ASSERT_FALSE(r.LoadFromFile(Write(dir, "bad", Page("<TfrxChartView Name=\"c\"/>"))));
    EXPECT_TRUE(r.AllObjects().empty());
    EXPECT_TRUE(r.DataSets().empty());
    // Loading a good design after a refused one must work on the same object and give the full set
    // of components again.
    ASSERT_TRUE(r.LoadFromFile(first));
    QStringList names;
    for (const auto& c : r.AllObjects())
        names << c->ClassName + u':' + c->Name;
    // Components come in document order, each parent before its children. The query's Parameters
    // and item elements are not among them; they end up in Params.
    EXPECT_EQ(names.join(u' '), "TfrxDataPage:Data TfrxDBXQuery:q1 TfrxReportPage:P TfrxMasterData:M TfrxMemoView:memo1");
    TfrxComponent* q = r.FindObject("q1");
    ASSERT_NE(q, nullptr);
    // Params is indexed next, so a wrong size has to end the test here.
    ASSERT_EQ(q->Params.size(), 1u);
    EXPECT_EQ(q->Params[0].Name, "p");
    EXPECT_EQ(q->Params[0].DataType, ftInteger);
    EXPECT_EQ(q->SQL, "select 1");
    ASSERT_EQ(r.DataSets().size(), 1u);
    // The data set list and FindObject give the same object, not two copies of the query.
    EXPECT_EQ(r.DataSets()[0], q);
    // The band says DataSetName="Q", which is the query's UserName. The link is therefore made by
    // that name and not by q1.
    EXPECT_EQ(r.FindObject("M")->DataSet, q);
    // The memo is called memo1 in the design, so the lookup by name ignores case.
    TfrxComponent* m = r.FindObject("MEMO1");
    EXPECT_EQ(m->Parent, r.FindObject("M"));
    EXPECT_EQ(m->Attr("Left"), "5");
    // The design holds the quotes as &quot; and the component has them decoded.
    EXPECT_EQ(m->Text, "[Q.\"a\"]");
    EXPECT_EQ(r.Components(TfrxKind::MemoView).size(), 1u);
}

} // namespace
