// The engine object: the family binding, the result document, the evaluator events; opening a
// definition: page size, columns kept out of view, hyperlink columns, column variables.
#include "QueryFixture.h"

#include "Errors.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using Kind = TMarvexQuery::TFamilyKind;

namespace {

// The ASSERT ends just this helper when the file cannot be opened; the failure is recorded and the
// calling test goes on.
void WriteText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// The smallest complete view: one SQL and two columns it returns, a text and an amount with 2
// decimals.
const QString kPlain = Definition({IviewEl(QStringLiteral("<a51>50</a51>")), SqlEl("s1", "select region, amount from sales"),
                                   ColEl("region", "Character"), ColEl("amount", "Numeric", 2)});

} // namespace

TEST_P(QueryTest, NewObjectBindsTheXmlFamilyAndHoldsAnEmptyDataDocument)
{
    auto q = NewQuery(QString());
    EXPECT_EQ(q->BoundFamily(), Kind::XML);
    EXPECT_EQ(q->Data->DocumentElement().NodeName(), "data");
    // The root element exists from the start but stays empty until a query writes to it.
    EXPECT_FALSE(q->Data->DocumentElement().HasChildNodes());
    // the evaluator reads the engine's totals and calls the engine back
    EXPECT_EQ(q->parser->GrandTotals, q->Grandtotals.get());
    EXPECT_EQ(q->parser->TotalsList, q->TotalsList.get());
    EXPECT_TRUE(bool(q->parser->OnHidecolumn));
    EXPECT_TRUE(bool(q->parser->onActivateTotal));
    EXPECT_TRUE(bool(q->parser->OnGetLedgerDetails));
    EXPECT_TRUE(bool(q->parser->OnGetRCell));
    EXPECT_FALSE(bool(q->parser->OnGetCell));
}

TEST_P(QueryTest, FamilyFollowsTheFlagsWhenTheGridIsSet)
{
    auto q = NewQuery(QString());
    TStringGridData grid;
    q->SetStringGrid(&grid);
    EXPECT_EQ(q->BoundFamily(), Kind::Grid);
    EXPECT_EQ(q->parser->StringGrid, &grid);
    // the same grid again changes nothing, even after a flag changed
    q->ShowAsHtml = true;
    q->SetStringGrid(&grid);
    // ShowAsHtml is already true here, yet the family is still Grid, because an unchanged grid
    // pointer ends the call before the flags are looked at.
    EXPECT_EQ(q->BoundFamily(), Kind::Grid);
    // nil always rebinds, by the flags of that moment
    q->SetStringGrid(nullptr);
    EXPECT_EQ(q->BoundFamily(), Kind::HTML);
    q->ShowAsHtml = false;
    q->ShowAsJson = true;
    q->SetStringGrid(nullptr);
    EXPECT_EQ(q->BoundFamily(), Kind::JSON);
    q->ShowAsJson = false;
    q->ShowAsHtml = true;
    TStringGridData other;
    q->SetStringGrid(&other);
    // The flag wins over the grid: HTML is bound although a grid was passed, and the grid is
    // stored all the same.
    EXPECT_EQ(q->BoundFamily(), Kind::HTML);
    EXPECT_EQ(q->StringGrid(), &other);
}

TEST_P(QueryTest, UnboundWritersDoNothing)
{
    // Made without NewQuery, which would bind the recorder. The writers of the family are empty
    // here, and calling an empty std::function would throw, so each Call method has to test first.
    auto q = std::make_unique<TMarvexQuery>(store.get());
    q->dbm = dbm.get();
    EXPECT_NO_THROW(q->CallCopyNewValues());
    EXPECT_NO_THROW(q->CallDisplayFooter(0));
    EXPECT_NO_THROW(q->CallDispAdvLine(TXMLNode()));
}

TEST_P(QueryTest, StoredIviewOpensByName)
{
    // The definition goes into the store alone and the query is made without one, so what Open
    // finds must come from there.
    store->SetStructure("iviews", "iv1", "View one", LoadXMLData(kPlain), false);
    auto q = NewQuery(QString());
    q->Open("iv1", "");
    EXPECT_EQ(q->QueryName(), "iv1");
    EXPECT_EQ(q->QueryCaption, "View one");
    EXPECT_EQ(q->ColNames, QStringList({"region", "amount"}));
    // One letter for each column in the order of the definition: Character gives C and Numeric
    // gives N.
    EXPECT_EQ(q->ColTypes, "CN");
    EXPECT_EQ(q->XSQLs.size(), 1u);
}

TEST_P(QueryTest, PageSizeRule)
{
    struct Case {
        const char* a51; // nullptr: no a51 element
        const char* file; // nullptr: no page-size file
        bool service;
        int pagesize;
        bool fullrec;
    };
    // A page size of 0 stands for two different results, so both fields are checked: with -1 it
    // comes with fetch_fullrec true, with "x=All" in the file it comes with false. A number after
    // the equals sign replaces a51, and a line without that sign leaves a51 in force.
    const Case cases[] = {
        {"-1", "x=20", false, 0, true},  // -1: all rows whatever the file says
        {nullptr, nullptr, false, 0, true}, // no a51 in a user run: all rows
        {"50", "x=All", false, 0, false},
        {"50", "size=20", false, 20, false},
        {"50", "no equals sign", false, 50, false},
        {"", nullptr, false, 500, false},
        {"", nullptr, true, -1, false}, // a service keeps the page size unset
        {"30", nullptr, true, 30, false},
    };
    // The file belongs to the connection app and the view iv1, which is why the same names are
    // used in Open.
    const QString file = Home() + "/Params/app/iv1pagesize.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("a51 %1 file %2").arg(c.a51 ? c.a51 : "-", c.file ? c.file : "-").toStdString());
        // The file of the previous case must go, or a case without a file would read that one.
        QFile::remove(file);
        if (c.file)
            WriteText(file, QString::fromLatin1(c.file) + "\n");
        dbm->gf->IsService = c.service;
        // A missing a51 is not the same as an empty one. In a user run the first means all rows,
        // the second a page size of 500.
        const QString a51 = c.a51 ? QStringLiteral("<a51>%1</a51>").arg(c.a51) : QString();
        auto q = NewQuery(Definition({IviewEl(a51), ColEl("region", "Character")}));
        q->Open("iv1", "");
        EXPECT_EQ(q->pagesize, c.pagesize);
        EXPECT_EQ(q->fetch_fullrec, c.fullrec);
    }
}

TEST_P(QueryTest, AnUnreadablePageSizeFileIsToldAndTheRuleGoesOn)
{
    // A folder in the file's place cannot be read, whoever runs the tests.
    QDir().mkpath(Home() + "/Params/app/iv1pagesize.txt");
    // The recorder takes the messages in place of a real user interface, so the test can count
    // them and does not wait for anyone.
    TRecorderUI ui;
    TScopedUI scope(ui);
    auto q = NewQuery(Definition({IviewEl("<a51>50</a51>"), ColEl("region", "Character")}));
    q->Open("iv1", "");
    // The stored a51 value is used as if there were no file, and the user is told once.
    EXPECT_EQ(q->pagesize, 50);
    ASSERT_EQ(ui.Texts(ukMessage).size(), 1);
    EXPECT_FALSE(ui.Texts(ukMessage).first().isEmpty());
}

TEST_P(QueryTest, LocalPageSizeSettingWhenA51IsEmpty)
{
    // The document is kept in a variable because LocalProps is given a node inside it.
    IXMLDocument local = Xml("<local><pagesize>75</pagesize></local>");
    dbm->gf->LocalProps = local->DocumentElement();
    auto q = NewQuery(Definition({IviewEl("<a51></a51>"), ColEl("region", "Character")}));
    q->Open("iv1", "");
    // The local setting takes the place of the 500 that an empty a51 gives in PageSizeRule.
    EXPECT_EQ(q->pagesize, 75);
}

TEST_P(QueryTest, ColumnsOutOfViewFileAndUnsafeNames)
{
    // The file name is the connection name followed directly by the view name, app and iv1, and it
    // holds one column name on each line.
    WriteText(Home() + "/Views/appiv1.niv", "region\ncity\n");
    auto q = NewQuery(kPlain);
    q->Open("iv1", "");
    EXPECT_EQ(q->NotInView, QStringList({"region", "city"}));
    // a view name with a path in it reads no file
    auto bad = NewQuery(Definition({IviewEl("<a51>40</a51>"), ColEl("region", "Character")}));
    dbm->gf->IsService = true; // keep the stored name
    bad->Open("../x", "");
    // The name is still accepted by Open; it is just the list of hidden columns that stays empty.
    EXPECT_TRUE(bad->NotInView.isEmpty());
    dbm->gf->IsService = false;
}

TEST_P(QueryTest, HyperlinkColumnAndColumnVariables)
{
    // The order matters for the numbers below: Amount is 0, region 1, Amount_HLink 2 and
    // amount_hlink 3.
    auto q = NewQuery(Definition({IviewEl(), ColEl("Amount", "Numeric", 2), ColEl("region", "Character"),
                                  ColEl("Amount_HLink", "Character"), ColEl("amount_hlink", "Character")}));
    q->Open("iv1", "");
    // The ending is matched in any case, but the part before it is not, so Amount takes column 2
    // and not column 3. A column without a partner, such as region, has -1.
    EXPECT_EQ(q->GetColData("Amount")->HlinkColNo, 2); // the letters before "_hlink" compare exactly
    EXPECT_EQ(q->GetColData("region")->HlinkColNo, -1);
    EXPECT_EQ(q->GetColData("amount"), nullptr); // exact lookup
    // thirteen variables a column
    for (const QString& v : {QString("amount"), QString("groupamount"), QString("totamount"), QString("tot1amount"),
                             QString("tot10amount")})
        EXPECT_GE(q->parser->VarIndex(v), 0) << v.toStdString();
    // The plain, group and tot names with tot1 to tot10 make the thirteen, so the next number must
    // be unknown.
    EXPECT_LT(q->parser->VarIndex("tot11amount"), 0);
    // Unlike GetColData this lookup ignores case, and it counts from 1 where HlinkColNo counts
    // from 0.
    EXPECT_EQ(q->GetColNo("AMOUNT"), 1);
}

TEST_P(QueryTest, ColumnWithoutDecimalsFailsTheOpen)
{
    // Written by hand because ColEl puts a number into a5. The empty a5 cannot be converted, and
    // the error must leave Open rather than be read as 0.
    auto q = NewQuery(Definition({IviewEl(), "<c cat=\"querycol\"><a1>s1</a1><a2>c</a2><a4>Numeric</a4><a5></a5>"
                                             "<a17>80</a17></c>"}));
    EXPECT_THROW(q->Open("iv1", ""), EConvertError);
}

TEST_P(QueryTest, ListViewWithoutDefinitionRaises)
{
    auto q = NewQuery(QString());
    // The purpose is set before Open, since it decides which message a missing definition gives.
    q->purpose = "list";
    try {
        q->Open("nolist", "");
        FAIL() << "no failure";
    } catch (const EQvError& e) {
        EXPECT_EQ(e.Message(),
                  "Parent List View not found for the structure [nolist]. Please check structure definition");
    }
}

TEST_P(QueryTest, DatabaseBuiltXmlOnlyForSimpleServiceIviews)
{
    // The check is made in service runs, so the flag has to be set before the cases are opened.
    dbm->gf->IsService = true;
    struct Case {
        QString name;
        QStringList elements;
        bool perf;
    };
    const QString sql = SqlEl("s1", "select region from sales");
    // The first case is the plain view that qualifies. Each of the nine after it brings in one
    // feature that rules the database-built XML out, so a failure names the feature whose check is
    // missing.
    const QList<Case> cases = {
        {"simple", {IviewEl(), sql, ColEl("region", "Character")}, true},
        {"computed column", {IviewEl(), sql, ColEl("c", "Character", 0, "<a6>1</a6>", "", "column")}, false},
        {"grand total", {IviewEl("<a11>true</a11>"), sql, ColEl("region", "Character")}, false},
        {"running total", {IviewEl(), sql, ColEl("amount", "Numeric", 0, "<a7>true</a7>")}, false},
        {"display expression", {IviewEl(), sql, ColEl("region", "Character", 0, "<a18>region</a18>")}, false},
        {"sub-total", {IviewEl(), sql, SubtotalEl("st1", "region", "1"), ColEl("region", "Character")}, false},
        {"two sqls", {IviewEl(), sql, SqlEl("s2", "select 1"), ColEl("region", "Character")}, false},
        {"font ~", {IviewEl(), sql, ColEl("region", "Character", 0, "<a9>~[Arial,8,clBlack,,False,False,False,False]</a9>")}, false},
        {"org_datatype", {IviewEl(), sql, "<region cat=\"querycol\" org_datatype=\"c\"><a1>s1</a1><a2>region</a2><a4>C</a4><a5>0</a5><a17>8</a17></region>"}, false},
        {"pivot", {IviewEl(), sql, ColEl("region", "Character"), ColEl("pivot", "Character"), ColEl("amount", "Numeric")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto q = NewQuery(Definition(c.elements));
        q->Open("iv1", "");
        EXPECT_EQ(q->bPerfData, c.perf);
    }
    dbm->gf->IsService = false;
    // The computed column that gave false in the service run is opened again as a user, and here
    // it does not count.
    auto user = NewQuery(Definition({IviewEl(), sql, ColEl("c", "Character", 0, "<a6>1</a6>", "", "column")}));
    user->Open("iv1", "");
    EXPECT_TRUE(user->bPerfData); // only a service run checks
}

INSTANTIATE_TEST_SUITE_P(Servers, QueryTest, ::testing::Values("PG", "MY"));
