// E-mail definitions on both servers: the keys and their precedence, the sources, the row mails
// of an iview's SQL with their parameters, selection tables, the run logs and their edge cases.

#include "MailServerTest.h"

#include "DisplaySeparators.h"
#include "DocxDocument.h"
#include "IndependentReaders.h"
#include "Spreadsheet.h"
#include "UserInterface.h"
#include "uDisplayTypes.h"
#include "uMSWord.h"
#include "uMarvexQuery.h"
#include "uSendEMail.h"
#include "uXSMTP.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {

struct Node {
    QString mailto, cc, bcc, subject, body, attach, edattach, rename;
};

class SendEMailTest : public MailServerTest {
protected:
    void SetUp() override
    {
        MailServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gf->SesCount = 7;
        Main = std::make_unique<TMarvexEVAL>(Provider.get());
        Mail = NewMail();
    }
    void TearDown() override
    {
        Mail.reset();
        Main.reset();
        MailServerTest::TearDown();
    }
    std::unique_ptr<TSendEMail> NewMail()
    {
        auto m = std::make_unique<TSendEMail>(Provider.get());
        m->MainParser = Main.get();
        m->OnSendMail = [this](const TXMLNode& n) {
            auto t = [&](const char* c) { return n.ChildNodes().FindNode(c) ? n.ChildNodes().FindNode(c).Text() : QString("<none>"); };
            Node x{t("mailto"), t("cc"), t("bcc"), t("subject"), t("body"), t("attach"), t("edattach"), t("attachrenamelist")};
            Sent << x;
            if (Sender)
                return Sender(n);
            if (x.mailto.startsWith("fail"))
                throw EQvError("cannot send to " + x.mailto);
            return QString();
        };
        m->OnSetParser = [this](TMarvexEVAL*) { ++SetCalls; };
        m->OnReSetParser = [this] { ++ResetCalls; };
        return m;
    }
    QString Run(const QString& def, const QString& params = QString())
    {
        try {
            Mail->SendEMail(def, params);
        } catch (const EQvError& e) {
            return e.Message();
        }
        return QString();
    }
    void Def(const QString& name, const QString& source, const QString& to, const QString& subject,
             const QString& iview = QString(), const QString& attach = QString())
    {
        DbAdmin->Exec("insert into emaildef (emaildefname, qvp_emailsource, qvp_emailiview, qvp_emailto, "
                      "qvp_emailsubject, qvp_emailattachment, qvp_emailbody) values (" + Lit(name) + "," + Lit(source)
                      + "," + Lit(iview) + "," + Lit(to) + "," + Lit(subject) + "," + Lit(attach) + ", 'Dear :name')");
    }
    QList<QStringList> RunRow()
    {
        return SelectRows(*Session, "select totallines, succlines, status, emaildefname, context, params from "
                                    "emaildetails where id = :id", {Mail->NowStringId}, "<null>");
    }
    QList<QStringList> ExceptionRows()
    {
        return SelectRows(*Session, "select lineno, emaildet, errormsg from emailexceptiondetails where id = :id order by "
                                    "lineno", {Mail->NowStringId}, "<null>");
    }
    static QString N(const QString& v) { return QString::number(v.toDouble()); }
    QStringList Rows(const QString& table)
    {
        QStringList out;
        for (const QStringList& r : SelectRows(*Session, "select selection from " + table + " order by selection"))
            out << N(r[0]);
        return out;
    }

    std::unique_ptr<TMarvexEVAL> Main;
    std::unique_ptr<TSendEMail> Mail;
    QList<Node> Sent;
    std::function<QString(const TXMLNode&)> Sender;
    int SetCalls = 0, ResetCalls = 0;
};

TEST_P(SendEMailTest, GeneralFromScriptVariablesOnly)
{
    EXPECT_EQ(Run(""), "");
    ASSERT_EQ(Sent.size(), 1);
    EXPECT_EQ(Sent[0].mailto, "");
    EXPECT_EQ(Sent[0].bcc, "");
    EXPECT_EQ(SetCalls, 1);
    EXPECT_EQ(ResetCalls, 1);
    const auto r = RunRow();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(N(r[0][0]), "1");
    EXPECT_EQ(N(r[0][1]), "1");
    EXPECT_EQ(r[0][2], "Success");
    EXPECT_EQ(r[0][4], "Desktop");
}

TEST_P(SendEMailTest, SenderFailureBecomesTheStatus)
{
    Main->RegisterVar("Qvp_EMailTo", 'c', "fail@x");
    EXPECT_EQ(Run(""), "Error in SendEMail-cannot send to fail@x");
    const auto r = RunRow();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(N(r[0][0]), "1");
    EXPECT_EQ(N(r[0][1]), "0");
    EXPECT_EQ(r[0][2], "cannot send to fail@x");
    const auto e = ExceptionRows();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(N(e[0][0]), "1");
    EXPECT_EQ(e[0][1], "<null>");
    EXPECT_EQ(ResetCalls, 1);
}

TEST_P(SendEMailTest, ScriptValueWinsOverTheDefinition)
{
    Def("weekly", "GENERAL", "def@example.test", "Week", "", "a.pdf,b.pdf");
    Main->RegisterVar("Qvp_EMailTo", 'c', "script@example.test");
    EXPECT_EQ(Run("Weekly"), "");
    ASSERT_EQ(Sent.size(), 1);
    EXPECT_EQ(Sent[0].mailto, "script@example.test");
    EXPECT_EQ(Sent[0].subject, "Week");
    EXPECT_EQ(Sent[0].body, "Dear :name");
    EXPECT_EQ(Sent[0].attach, "a.pdf;b.pdf");
    EXPECT_EQ(Sent[0].edattach, "a.pdf;b.pdf");
    EXPECT_EQ(RunRow()[0][3], "Weekly");
}

TEST_P(SendEMailTest, UnknownDefinitionAndSource)
{
    EXPECT_EQ(Run("nosuch"), "Error in SendEMail-Specified EMailDefName nosuch is not found");
    auto r = RunRow();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(N(r[0][0]), "0");
    EXPECT_EQ(N(r[0][1]), "0");
    EXPECT_EQ(r[0][2], "Specified EMailDefName nosuch is not found");
    EXPECT_TRUE(ExceptionRows().isEmpty());
    // A name that would change the statement is only a name that matches nothing.
    Mail = NewMail();
    EXPECT_EQ(Run("x' or '1'='1"), "Error in SendEMail-Specified EMailDefName x' or '1'='1 is not found");

    Def("odd", "fax", "a@x", "s");
    Mail = NewMail();
    EXPECT_EQ(Run("odd"), "");
    EXPECT_TRUE(Sent.isEmpty());
    r = RunRow();
    EXPECT_EQ(N(r[0][0]), "0");
    EXPECT_EQ(r[0][2], "Success");
}

TEST_P(SendEMailTest, StructureSourceNeedsANumber)
{
    StorePo(false);
    DbAdmin->Exec("create table po (poid numeric(16), docno varchar(20))");
    Def("po1", "TStruct", "a@x", "s");
    DbAdmin->Exec("update emaildef set qvp_emailtransid = 'po' where emaildefname = 'po1'");
    const QString err = Run("po1", "abc");
    EXPECT_TRUE(err.startsWith("Error in SendEMail-")) << err.toStdString();
    EXPECT_TRUE(err.contains("abc")) << err.toStdString();
    EXPECT_EQ(ExceptionRows().size(), 1);
    EXPECT_EQ(Mail->Objects().size(), 1u);
}

class RowMails : public SendEMailTest {
protected:
    void SetUp() override
    {
        SendEMailTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* r : {"('A', 'a@example.test', 'north')", "('B', 'fail-b@example.test', 'north')",
                              "('C', 'c@example.test', 'north')", "('D', 'd@example.test', 'south')"})
            DbAdmin->Exec(QString("insert into mailcust values ") + r);
    }
    void UseSink(const SmtpSink& sink)
    {
        gf->MailHost = sink.Host;
        gf->MailPort = QString::number(sink.Port);
        gf->MailFrom = "defs@example.test";
    }
    // The iview "cells" run into its grid by an "iview" definition (a mail that names no HTML
    // output runs the iview into a grid).
    void RunCellsIntoTheGrid(const QString& attach = QString())
    {
        StoreIview("cells", "select name, email, region from mailcust order by name", {"name", "email", "region"});
        Def("cells", "iview", "x", "grid", "cells", attach);
        Sender = [](const TXMLNode&) { return QString(); };
        EXPECT_EQ(Run("cells"), "");
    }
    // A mail about that iview through a sender filled as the program's mail sender fills it.
    QString SendAboutCells(const QString& to, const QString& attach, const QString& body, bool client = false)
    {
        IXMLDocument d = LoadXMLData("<root><mailto>" + to + "</mailto><cc/><subject>grid</subject><msoutlook>"
                                     + (client ? "TRUE" : "") + "</msoutlook><attach>" + attach + "</attach><body><l>"
                                     + body + "</l></body></root>");
        TXSMTP s;
        s.Qvpro = Provider.get();
        s.StructType = "iview";
        s.StructName = "cells";
        EXPECT_NE(Mail->AssignIviewProps(&s), nullptr);
        EXPECT_EQ(s.Parser, Mail->Iview()->parser.get());
        return s.SendMail(d->DocumentElement());
    }
};

// The iview's headings b9 to b11 go into the attachments with their column macros replaced, as
// the iview's page heads have them; the grid takes the iview's row height (a50) and lines.
TEST_P(RowMails, IviewHeadingsHaveTheirMacrosReplacedAndTheGridTakesTheIviewsLayout)
{
    QV_REQUIRE_SMTP(sink);
    UseSink(sink);
    StoreIview("cells", "select name, email, region from mailcust order by name", {"name", "email", "region"},
               {{"b9", "Customers"}, {"b10", "Last {region}"}, {"b11", ""}, {"a50", "31"}, {"a64", "true"}, {"a10", "true"}});
    Def("cells", "iview", "x", "grid", "cells", "");
    Sender = [](const TXMLNode&) { return QString(); };
    ASSERT_EQ(Run("cells"), "");
    ASSERT_NE(Mail->Iview(), nullptr);
    const TStringGridData* grid = Mail->Iview()->StringGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->DefaultRowHeight, 31);
    using G = TStringGridData;
    EXPECT_EQ(grid->Options, unsigned(G::goFixedVertLine | G::goRangeSelect | G::goColSizing | G::goTabs | G::goHorzLine));
    const QString lastRegion = Mail->Iview()->RePlaceCaption("headercaption", "Last {region}");
    QStringList heads;
    struct TUnbind {
        ~TUnbind() { TXSMTP::IviewWordWriter() = nullptr; }
    } unbind;
    TXSMTP::IviewWordWriter() = [&](const TIviewWordDoc& d) {
        heads = QStringList{d.Head1, d.Head2, d.Head3};
        QFile f(d.SaveFile + ".doc");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("doc");
        return f.fileName();
    };
    EXPECT_EQ(SendAboutCells(UniqueAddress(), "iview as worddoc", "See the file"), "");
    EXPECT_EQ(heads, (QStringList{"  Customers", lastRegion, ""}));
    EXPECT_NE(lastRegion, "Last {region}");
}

// The grid's page puts the values its headings' macros name in escaped, the heading's own text as
// the definition has it; the document's headings take the values as they are.
TEST_P(RowMails, TheGridPageEscapesTheValuesItsHeadingsPutIn)
{
    QV_REQUIRE_SMTP(sink);
    UseSink(sink);
    StoreIview("cells", "select name, email, region from mailcust order by name", {"name", "email", "region"},
               {{"b9", "<i>Customers</i> {who}"}});
    Def("cells", "iview", "x", "grid", "cells", "");
    Sender = [](const TXMLNode&) { return QString(); };
    ASSERT_EQ(Run("cells"), "");
    ASSERT_NE(Mail->Iview(), nullptr);
    Mail->Iview()->parser->RegisterVar("who", 'c', "<b>r</b> & co");
    const QString plain = Mail->Iview()->RePlaceCaption("headercaption", "<i>Customers</i> {who}");
    ASSERT_EQ(plain, "<i>Customers</i>  <b>r</b> & co ");
    const QString a = UniqueAddress();
    EXPECT_EQ(SendAboutCells(a, "", "Before :iviewashtml after"), "");
    const QList<SinkMail> m = MailsTo(sink, a);
    ASSERT_EQ(m.size(), 1);
    const QString html = m[0].Html();
    EXPECT_TRUE(html.contains("<h4><font color=\"Orange\"><i>Customers</i>  &lt;b&gt;r&lt;/b&gt; &amp; co </font></h4>"))
        << html.toStdString();
    EXPECT_FALSE(html.contains("<b>r</b>")) << html.toStdString();
    if (readers::MissingReader("html5lib").isEmpty()) {
        bool ok = false;
        const QString text = readers::Html5libBodyText(html.toUtf8(), "utf-8", &ok);
        ASSERT_TRUE(ok) << text.toStdString();
        EXPECT_TRUE(text.contains("Customers  <b>r</b> & co")) << text.toStdString();
    } else if (!qgetenv("QV_OFFICE_SMOKE").isEmpty()) {
        ADD_FAILURE() << readers::MissingReader("html5lib").toStdString();
    }

    QStringList heads;
    struct TUnbind {
        ~TUnbind() { TXSMTP::IviewWordWriter() = nullptr; }
    } unbind;
    TXSMTP::IviewWordWriter() = [&](const TIviewWordDoc& d) {
        heads = QStringList{d.Head1, d.Head2, d.Head3};
        QFile f(d.SaveFile + ".doc");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("doc");
        return f.fileName();
    };
    EXPECT_EQ(SendAboutCells(UniqueAddress(), "iview as worddoc", "See the file"), "");
    EXPECT_EQ(heads.value(0), plain);
}

TEST_P(RowMails, ThreeRowsSecondFails)
{
    StoreIview("custs", "select name, email from mailcust where region = :region order by name");
    Def("rows", "iview rows", ":email", "Hello :name", "custs");
    DbAdmin->Exec("update emaildef set qvp_emailto = 'x' where emaildefname = 'rows'");
    Sender = [](const TXMLNode&) { return QString(); };
    // The row's email column is the recipient: the sender reads it from the evaluator.
    int n = 0;
    Sender = [&](const TXMLNode&) {
        ++n;
        const QString to = Main->GetVarValue("email");
        if (to.startsWith("fail"))
            throw EQvError("cannot send to " + to);
        return QString();
    };
    EXPECT_EQ(Run("rows", "region=north"), "Error in SendEMail-cannot send to fail-b@example.test");
    EXPECT_EQ(n, 3);
    const auto r = RunRow();
    EXPECT_EQ(N(r[0][0]), "3");
    EXPECT_EQ(N(r[0][1]), "2");
    EXPECT_EQ(r[0][2], "cannot send to fail-b@example.test");
    EXPECT_EQ(r[0][5], "region=north");
    const auto e = ExceptionRows();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(N(e[0][0]), "2");
    EXPECT_EQ(e[0][1], "B~fail-b@example.test");
}

TEST_P(RowMails, BoundValuesAndCheckedMacros)
{
    StoreIview("byname", "select name, email from mailcust where name = :who");
    Def("byname", "iview rows", "x", "s", "byname");
    EXPECT_EQ(Run("byname", "who=x' or '1'='1"), "Error in SendEMail-No data found in sql resultset");

    StoreIview("frommacro", "select name, email from {t} order by name");
    Def("frommacro", "iview rows", "x", "s", "frommacro");
    Mail = NewMail();
    EXPECT_EQ(Run("frommacro", "t=mailcust; drop table mailcust"), "Error in SendEMail-Invalid SQL");
    EXPECT_EQ(SelectRows(*Session, "select count(*) from mailcust")[0][0], "4");
    Mail = NewMail();
    Sent.clear();
    EXPECT_EQ(Run("frommacro", "t=mailcust"), "");
    EXPECT_EQ(Sent.size(), 4);
}

// A numeric variable stands in the statement as its number, a negative one as well.
TEST_P(RowMails, NegativeNumberInMacro)
{
    StoreIview("bynumber", "select name, email from mailcust where {limit} < 0 order by name");
    Def("bynumber", "iview rows", "x", "s", "bynumber");
    for (const auto& [value, rows] : QList<QPair<QString, int>>{{"-2", 4}, {"-0.5", 4}, {"3", 0}}) {
        Mail.reset();
        Main = std::make_unique<TMarvexEVAL>(Provider.get());
        Mail = NewMail();
        Sent.clear();
        Main->RegisterVar("limit", 'n', value);
        EXPECT_EQ(Run("bynumber"), rows ? "" : "Error in SendEMail-No data found in sql resultset") << value.toStdString();
        EXPECT_EQ(Sent.size(), rows) << value.toStdString();
    }
    // After a minus it stays a number and does not turn the rest of the line into a comment.
    StoreIview("afterminus", "select name, email from mailcust where 1-{limit} > 0 and name = 'A' order by name");
    Def("afterminus", "iview rows", "x", "s", "afterminus");
    Mail.reset();
    Main = std::make_unique<TMarvexEVAL>(Provider.get());
    Mail = NewMail();
    Sent.clear();
    Main->RegisterVar("limit", 'n', "-2");
    EXPECT_EQ(Run("afterminus"), "");
    EXPECT_EQ(Sent.size(), 1);

    Mail.reset();
    Main = std::make_unique<TMarvexEVAL>(Provider.get());
    Mail = NewMail();
    Main->RegisterVar("limit", 'c', "-mailcust");
    EXPECT_EQ(Run("bynumber"), "Error in SendEMail-Invalid SQL");
}

TEST_P(RowMails, ListParameters)
{
    StoreIview("inlist", "select name, email from mailcust where name in (:names) order by name");
    Def("inlist", "iview rows", "x", "s", "inlist");
    Sender = [](const TXMLNode&) { return QString(); };
    EXPECT_EQ(Run("inlist", "names="), "Error in SendEMail-No data found in sql resultset");
    Mail = NewMail();
    Main->RegisterVar("names", 'c', "'A','C'");
    EXPECT_EQ(Run("inlist"), "");
    EXPECT_EQ(N(RunRow()[0][1]), "2");
    Mail = NewMail();
    Main->RegisterVar("names", 'c', "'A') or (1=1");
    EXPECT_EQ(Run("inlist"), "Error in SendEMail-Invalid SQL");
}

TEST_P(RowMails, SelectionTablesHoldOnlyThisRunsValues)
{
    StoreIview("sel", "select name, email from mailcust");
    Def("sel", "iview", "x", "s", "sel");
    Sender = [](const TXMLNode&) { return QString(); };
    EXPECT_EQ(Run("sel", "ids(n)=1|2|3"), "");
    EXPECT_EQ(Sent.size(), 1);
    // getcell with a key no row holds is empty.
    EXPECT_EQ(Mail->GetIviewCell("email", "name", "nosuch"), "");
    EXPECT_EQ(Mail->SelectionTables(), QStringList{"idsselection7"});
    EXPECT_EQ(Rows("idsselection7"), (QStringList{"1", "2", "3"}));
    Mail = NewMail();
    Run("sel", "ids(n)=4|5");
    EXPECT_EQ(Rows("idsselection7"), (QStringList{"4", "5"}));
    Mail = NewMail();
    const QString err = Run("sel", "ids(n)=6|6");
    EXPECT_TRUE(err.startsWith("Error in SendEMail-")) << err.toStdString();
    DbAdmin->TryExec("drop table idsselection7");
}

// After an "iview" run the grid holds the result under its column names: getcell answers the
// first row whose key matches (rows 2 and 5 hold the key), and nothing for a key no row holds.
TEST_P(RowMails, GetCellAnswersTheFirstMatchingRowOfTheLastRun)
{
    DbAdmin->Exec("update mailcust set region = 'west' where name = 'B'");
    DbAdmin->Exec("insert into mailcust values ('E', 'e@example.test', 'west')");
    RunCellsIntoTheGrid();
    ASSERT_NE(Mail->Iview(), nullptr);
    EXPECT_EQ(Mail->GetIviewCell("email", "region", "west"), "fail-b@example.test");
    EXPECT_EQ(Mail->GetIviewCell("name", "region", " west "), "B");
    EXPECT_EQ(Mail->GetIviewCell("name", "email", "e@example.test"), "E");
    EXPECT_EQ(Mail->GetIviewCell("email", "region", "east"), "");
    // The evaluator's getcell reaches the same lookup.
    Mail->Iview()->parser->Evaluate("getcell({email}, {region}, {west})");
    EXPECT_EQ(Mail->Iview()->parser->Value, "fail-b@example.test");
}

// The grid of an "iview" run (a mail that names no HTML output runs the iview into its grid)
// reaches the sender as the program's mail sender gives it (AssignIviewProps), and the sender
// writes it with the query outputs' page writer: between the body's words and as an attachment,
// the hidden marker column left out.
TEST_P(RowMails, TheIviewGridAsTheBodyAndAsAnAttachment)
{
    QV_REQUIRE_SMTP(sink);
    UseSink(sink);
    RunCellsIntoTheGrid();
    const QString a = UniqueAddress(), b = UniqueAddress();
    EXPECT_EQ(SendAboutCells(a, "", "Before :iviewashtml after"), "");
    QList<SinkMail> m = MailsTo(sink, a);
    ASSERT_EQ(m.size(), 1);
    const QString html = QString(m[0].Html()).remove(u'\r');
    EXPECT_TRUE(html.startsWith("Before <html><head>")) << html.toStdString();
    EXPECT_TRUE(html.endsWith("</html>\n after<br>")) << html.toStdString();
    for (const char* cell : {"<b>NAME</b>", "<b>EMAIL</b>", ">fail-b@example.test<", ">south<"})
        EXPECT_TRUE(html.contains(cell)) << cell;
    EXPECT_EQ(html.count(QStringLiteral(">fail-b@example.test<")), 1);
    EXPECT_FALSE(html.contains(QStringLiteral("width=\"-1\"")));
    EXPECT_FALSE(html.contains("[v]"));
    EXPECT_FALSE(html.contains(QChar(0xFEFF)));

    // Without the marker in the body the page is attached, as the writer saved it.
    EXPECT_EQ(SendAboutCells(b, "iview as html", "See the file"), "");
    m = MailsTo(sink, b);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), QStringList{"cells.htm"});
    // The page is UTF-16 with a byte-order mark, and its part says so.
    EXPECT_EQ(m[0].Parts()[0].toObject()["type"].toString(), "text/html");
    EXPECT_EQ(m[0].Parts()[0].toObject()["charset"].toString(), "utf-16");
    EXPECT_EQ(m[0].Defects(), QStringList());
    EXPECT_FALSE(QFile::exists(gf->StartPath + "cells.htm"));
}

// "IVIEW AS WORDDOC": the grid of the run written by the document printing's writer, bound as
// the program's entry binds it, attached as StructName + ".doc" and removed after the send; no
// writer bound, the mail goes out without it.
TEST_P(RowMails, TheIviewGridAsAWordDocument)
{
    QV_REQUIRE_SMTP(sink);
    UseSink(sink);
    RunCellsIntoTheGrid();
    QStringList texts;
    int columns = -1;
    struct TUnbind {
        ~TUnbind() { TXSMTP::IviewWordWriter() = nullptr; }
    } unbind;
    TXSMTP::IviewWordWriter() = [&](const TIviewWordDoc& d) {
        const QString f = uMSWord::TMSWord::GridDocument(d.dbm, d.SG, {d.Head1, d.Head2, d.Head3}, d.TransDesc,
                                                         d.AlignList, d.ColNames, d.SaveFile);
        EXPECT_EQ(f, gf->StartPath + "cells.doc");
        qvdocx::TDocxDocument doc;
        doc.Load(f);
        const auto tables = qvdocx::Tables(doc.Body());
        if (tables.size() == 1) {
            columns = qvdocx::ColumnCount(tables[0]);
            for (pugi::xml_node tr : qvdocx::Rows(tables[0]))
                for (pugi::xml_node tc : qvdocx::Cells(tr))
                    texts << qvdocx::CellText(tc);
        }
        return f;
    };
    const QString a = UniqueAddress();
    EXPECT_EQ(SendAboutCells(a, "iview as worddoc", "See the file"), "");
    QList<SinkMail> m = MailsTo(sink, a);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].PartNames(), QStringList{"cells.doc"});
    // Named as the writer names it, sent as what it is: a word-processing package.
    EXPECT_EQ(m[0].Parts()[0].toObject()["type"].toString(),
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    EXPECT_EQ(m[0].Defects(), QStringList());
    EXPECT_FALSE(QFile::exists(gf->StartPath + "cells.doc"));
    // The three columns, the marker column left out; the heading row first, then the rows.
    EXPECT_EQ(columns, 3);
    ASSERT_GE(texts.size(), 9);
    EXPECT_EQ(texts.mid(0, 6), (QStringList{"NAME", "EMAIL", "REGION", "A", "a@example.test", "north"}));
    EXPECT_TRUE(texts.contains("fail-b@example.test"));

    TXSMTP::IviewWordWriter() = nullptr;
    const QString b = UniqueAddress();
    TraceLines.clear();
    EXPECT_EQ(SendAboutCells(b, "iview as worddoc", "See the file"), "");
    m = MailsTo(sink, b);
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].PartNames().isEmpty());
    EXPECT_TRUE(TraceLines.contains("The word-processor writer is not available: no file"));
}

// A mail client that keeps a copy of each attached file.
struct TKeepingClient : IMailClient {
    explicit TKeepingClient(QString dir) : Dir(std::move(dir)) {}
    void Send() override
    {
        for (const TAttachment& a : Attachments)
            QFile::copy(a.Source, Dir + QFileInfo(a.Source).fileName());
    }
    QString Dir;
};

// "IVIEW AS MS EXCEL" reads back as the grid: its visible columns from a grid run, and the page's
// table when the mail made the iview run as HTML (its grid then stays empty).
TEST_P(RowMails, TheIviewAsAWorkbookReadsBackAsTheGrid)
{
    const QString kept = gf->StartPath + "kept/";
    QDir().mkpath(kept);
    TXSMTP::MailClientFactory() = [&kept] { return std::make_unique<TKeepingClient>(kept); };
    struct TUnbind {
        ~TUnbind() { TXSMTP::MailClientFactory() = nullptr; }
    } unbind;
    const QStringList head{"NAME", "EMAIL", "REGION"}, first{"A", "a@example.test", "north"};
    // A value's line break, tab and blanks reach the sheet as they are, also from the page.
    const QString spaced = " two\nlines\tx  ";
    DbAdmin->Exec("insert into mailcust values ('E', 'e@example.test', '" + spaced + "')");
    for (const bool asHtml : {false, true}) {
        SCOPED_TRACE(asHtml);
        Mail = NewMail();
        DbAdmin->Exec("delete from emaildef");
        RunCellsIntoTheGrid(asHtml ? "iview as ms excel" : "");
        EXPECT_EQ(Mail->Iview()->ShowAsHtml, asHtml);
        EXPECT_EQ(SendAboutCells("a@example.test", "iview as ms excel", "See", true), "The mail has been sent");
        const QStringList books = QDir(kept).entryList({"IVW*.xlsx"});
        ASSERT_EQ(books.size(), 1);
        const TSheetRows rows = ReadXlsxActiveSheet(kept + books[0]);
        QFile::remove(kept + books[0]);
        ASSERT_GE(rows.size(), 5);
        EXPECT_EQ(rows[0], head);
        EXPECT_EQ(rows[1], first);
        EXPECT_EQ(rows[4], (QStringList{"D", "d@example.test", "south"}));
        ASSERT_GE(rows.size(), 6);
        EXPECT_EQ(rows[5], (QStringList{"E", "e@example.test", spaced}));
    }
}

// "IVIEW AS MS EXCEL" of an iview with a numeric column (2 decimals, digit groups) has number
// cells in it, from a grid run and from the page alike and under either pair of the display's
// marks: openpyxl reads them with the page's decimals and groups, the grand total is a number
// too, LibreOffice sums them (the total with them), and the headings stay text.
TEST_P(RowMails, TheIviewAsAWorkbookHasItsNumericColumnAsNumbers)
{
    const QString missing = readers::MissingReader("openpyxl");
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString kept = gf->StartPath + "kept/";
    QDir().mkpath(kept);
    TXSMTP::MailClientFactory() = [&kept] { return std::make_unique<TKeepingClient>(kept); };
    struct TUnbind {
        ~TUnbind() { TXSMTP::MailClientFactory() = nullptr; }
    } unbind;
    DbAdmin->Exec("create table mailnum (name varchar(20), amount decimal(12,2), due date)");
    DbAdmin->Exec("insert into mailnum values ('a', 2.25, '2026-12-29'), ('b', 1234.5, null), ('c', -0.13, null)");
    // The session takes the display's marks as an application's sign-in does (the fixture's
    // session skips its settings), so its page and the process-wide record agree.
    gf->QvpGetLocaleInfo();
    for (const bool asHtml : {false, true})
        for (const bool dotGroups : {false, true}) {
            SCOPED_TRACE(QString("page %1, dot groups %2").arg(asHtml).arg(dotGroups).toStdString());
            std::optional<TScopedDotGroupSeparator> scope;
            if (dotGroups)
                scope.emplace(*gf);
            Mail = NewMail();
            DbAdmin->Exec("delete from emaildef");
            StoreIview("cells", "select name, amount, due from mailnum order by name", {"name", "amount", "due"},
                       {{"a11", "true"}},
                       {{"amount", {{"a4", "Numeric"}, {"a5", "2"}, {"a10", "true"}, {"a8", "true"}}},
                        {"due", {{"a4", "Date"}}}});
            Def("cells", "iview", "x", "grid", "cells", asHtml ? "iview as ms excel" : "");
            Sender = [](const TXMLNode&) { return QString(); };
            EXPECT_EQ(Run("cells"), "");
            EXPECT_EQ(SendAboutCells("a@example.test", "iview as ms excel", "See", true), "The mail has been sent");
            const QStringList books = QDir(kept).entryList({"IVW*.xlsx"});
            ASSERT_EQ(books.size(), 1);
            const QString book = kept + books[0];
            bool ok = false;
            const QString read = readers::OpenpyxlCells(book, &ok);
            ASSERT_TRUE(ok) << read.toStdString();
            QHash<QString, QJsonArray> byName, dueByName;
            for (const QJsonValue& row : QJsonDocument::fromJson(read.toUtf8()).array()) {
                const QJsonArray cells = row.toArray();
                if (cells.size() >= 2)
                    byName.insert(cells[0].toArray()[1].toString(), cells[1].toArray());
                if (cells.size() >= 3)
                    dueByName.insert(cells[0].toArray()[1].toString(), cells[2].toArray());
            }
            // The Date column is one of date cells.
            const QJsonArray dueA = dueByName.value("a");
            ASSERT_EQ(dueA.size(), 3) << read.toStdString();
            EXPECT_EQ(dueA[0].toString(), "d") << read.toStdString();
            EXPECT_EQ(dueA[1].toString(), "2026-12-29T00:00:00") << read.toStdString();
            EXPECT_EQ(byName.value("NAME"), QJsonArray({"s", "AMOUNT", "General"})) << read.toStdString();
            EXPECT_EQ(byName.value("a"), QJsonArray({"n", 2.25, "0.00"})) << read.toStdString();
            EXPECT_EQ(byName.value("b"), QJsonArray({"n", 1234.5, "#,##0.00"})) << read.toStdString();
            EXPECT_EQ(byName.value("c"), QJsonArray({"n", -0.13, "0.00"})) << read.toStdString();
            EXPECT_EQ(byName.value("Grand Total"), QJsonArray({"n", 1236.62, "#,##0.00"})) << read.toStdString();
            bool summed = false;
            const QString work = gf->StartPath + "sum" + QString::number(asHtml * 2 + dotGroups);
            QDir().mkpath(work);
            const QString sum = readers::LibreOfficeSum(book, "B1:B20", work, &summed);
            if (summed)
                EXPECT_EQ(sum, "2473.24");
            else if (!qgetenv("QV_OFFICE_SMOKE").isEmpty())
                ADD_FAILURE() << sum.toStdString();
            QFile::remove(book);
        }
}

TEST_P(SendEMailTest, LongValuesAreCutToTheColumns)
{
    Mail->ActionName = QString(40, u'a');
    EXPECT_EQ(Run("", QString(1500, u'p')), "");
    const auto r = RunRow();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0][2], "Success");
    EXPECT_EQ(r[0][5].size(), 1000);
}

TEST_P(SendEMailTest, RowMailsOverTheSink)
{
    QV_REQUIRE_SMTP(sink);
    gf->MailHost = sink.Host;
    gf->MailPort = QString::number(sink.Port);
    gf->MailFrom = "defs@example.test";
    const QString a = UniqueAddress(), b = UniqueAddress("reject-");
    DbAdmin->Exec("insert into mailcust values ('A', " + Lit(a) + ", 'w'), ('B', " + Lit(b) + ", 'w')");
    StoreIview("w", "select name, email from mailcust where region = 'w' order by name");
    Def("w", "iview rows", ":email", "Hello :name", "w");
    Sender = [&](const TXMLNode& n) {
        TXSMTP s;
        s.Qvpro = Provider.get();
        s.Parser = Main.get();
        return s.SendMail(n);
    };
    EXPECT_EQ(Run("w"), "Error in SendEMail-User unknown\r\n5.1.1");
    const QList<SinkMail> m = MailsTo(sink, a);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].Header("Subject"), "Hello A");
    EXPECT_EQ(QString(m[0].Text()).remove(u'\r'), "Dear A\n");
    EXPECT_EQ(ExceptionRows()[0][2], "User unknown\r\n5.1.1");
}

INSTANTIATE_TEST_SUITE_P(Servers, SendEMailTest, ::testing::Values("PG", "MY"));
INSTANTIATE_TEST_SUITE_P(Servers, RowMails, ::testing::Values("PG", "MY"));

TEST(SendEMailText, StatementsOfOtherServers)
{
    EXPECT_EQ(TSendEMail::EmailDetailsDDL("oracle"),
              "create table EmailDetails (Id varchar2(100), Sessionid varchar2(30), Username varchar2(50), Calledon date, "
              "Context varchar2(50), StructType varchar2(1), StructName varchar2(10), Recordid Numeric(15), "
              "Act_Script_Name varchar2(25), Params varchar2(1000), emaildefname varchar2(100), TotalLines numeric(5), "
              "SuccLines numeric(5), Status varchar2(500))");
    EXPECT_EQ(TSendEMail::EmailDetailsDDL("ms sql"),
              "create table EmailDetails (Id varchar(100), Sessionid varchar(30), Username varchar(50), Calledon "
              "datetime, Context varchar(50), StructType varchar(1), StructName varchar(10), Recordid Numeric(15), "
              "Act_Script_Name varchar(25), Params varchar(1000), emaildefname varchar(100), TotalLines numeric(5), "
              "SuccLines numeric(5), Status varchar(500))");
    EXPECT_EQ(TSendEMail::EMailExceptionDetailsDDL("oracle"),
              "create table EMailExceptionDetails (Id varchar2(100), Transid varchar2(5), Recordid numeric(15), IviewName "
              "varchar2(10), EMailDet varchar(1000), Lineno numeric(5), ErrorMsg varchar2(1000))");
    EXPECT_EQ(TSendEMail::EmailDetailsDDL("access"), "");
    EXPECT_EQ(TSendEMail::SelectionColumnType("oracle", "n"), "numeric(16)");
    EXPECT_EQ(TSendEMail::SelectionColumnType("oracle", "c"), "varchar2(200)");
    EXPECT_EQ(TSendEMail::SelectionColumnType("oracle", "D"), "date");
    EXPECT_EQ(TSendEMail::SelectionColumnType("ms sql", "d"), "datetime");
    EXPECT_EQ(TSendEMail::SelectionColumnType("mysql", "c"), "varchar(200)");
    EXPECT_EQ(TSendEMail::SelectionColumnType("postgre", "d"), "date");
}

// A key spelt another way takes its own server's run-log tables and selection columns: a
// "mariadb" key used to get no run-log table at all and Oracle's varchar2 selection column, a
// key with blanks around it no table either.
TEST(SendEMailText, KeySpeltAnotherWayTakesItsOwnServer)
{
    struct TCase {
        const char* key;
        const char* stored;
    } const cases[] = {{"mariadb", "mysql"},  {"MariaDB", "mysql"},  {" mysql ", "mysql"}, {"MySQL", "mysql"},
                       {" postgre ", "postgre"}, {"Postgre", "postgre"}, {"MS SQL", "ms sql"}, {" ms sql", "ms sql"},
                       {"Oracle ", "oracle"}};
    for (const TCase& c : cases) {
        EXPECT_FALSE(TSendEMail::EmailDetailsDDL(c.key).isEmpty()) << c.key;
        EXPECT_EQ(TSendEMail::EmailDetailsDDL(c.key), TSendEMail::EmailDetailsDDL(c.stored)) << c.key;
        EXPECT_EQ(TSendEMail::EMailExceptionDetailsDDL(c.key), TSendEMail::EMailExceptionDetailsDDL(c.stored)) << c.key;
        for (const char* type : {"c", "d", "n"})
            EXPECT_EQ(TSendEMail::SelectionColumnType(c.key, type), TSendEMail::SelectionColumnType(c.stored, type))
                << c.key << " " << type;
    }
}

} // namespace
