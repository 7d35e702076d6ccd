// The relation rows and the dependency annotations of a structure document, on both servers.
#include "StructTablesFixture.h"

#include "Errors.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreDependencies.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own TStoreDependencies on the fixture's store. Run hands it a document, and
// the tests then read three results: the rows in qvrelations, the annotations written into that
// same document, and the DepFldList and RefusedRows left on the object.
class StoreDependencies : public StructTablesTest {
protected:
    void SetUp() override
    {
        StructTablesTest::SetUp();
        // A fatal failure or skip in the base SetUp only returns from that call, so it is checked
        // here before Store is used. TearDown still runs then, with Deps null.
        if (!HasFatalFailure() && !IsSkipped())
            Deps = std::make_unique<TStoreDependencies>(Store.get(), false);
    }
    void TearDown() override
    {
        // Deps was built on a raw pointer to Store, so it goes before the base class takes its own
        // state down.
        Deps.reset();
        StructTablesTest::TearDown();
    }
    // Annotates the caller's document in place and only adds rows; rows of an earlier run stay
    // unless DeleteRelationData is called. When StoreDependencies throws, ClearValues is not
    // reached.
    void Run(const IXMLDocument& doc, const QString& name)
    {
        Deps->SXML = doc;
        Deps->transid = name;
        Deps->StoreDependencies();
        Deps->ClearValues();
    }
    // The structure's rows as "mstruct,dstruct,mfield,dfield,rtype", sorted.
    QStringList Relations(const QString& name)
    {
        // The name is matched on both sides because a structure can be the dependent one, as sales
        // is in "cust,sales,name,CUSTNAME,md".
        QStringList out;
        for (const QStringList& r : Select("select mstruct, dstruct, mfield, dfield, rtype from qvrelations where "
                                           "mstruct = :m or dstruct = :d",
                                           {name, name}))
            out << r.join(QLatin1Char(','));
        out.sort();
        return out;
    }
    // The text of a kind list in the a58 of a root element.
    static QString Kind(const IXMLDocument& doc, const QString& element, const QString& kind)
    {
        const TXMLNode e = doc->DocumentElement().ChildNodes().FindNode(element);
        const TXMLNode a58 = e ? e.ChildNodes().FindNode("a58") : TXMLNode();
        const TXMLNode k = a58 ? a58.ChildNodes().FindNode(kind) : TXMLNode();
        return k ? k.Text() : QStringLiteral("<none>");
    }
    static TXMLNode Path(const IXMLDocument& doc, const QStringList& names)
    {
        TXMLNode n = doc->DocumentElement();
        // Once a name is not found, n stays the null node for the rest of the walk, so a caller
        // tests only the result.
        for (const QString& s : names)
            n = n ? n.ChildNodes().FindNode(s) : TXMLNode();
        return n;
    }
    // A structure "dp" with the given elements after its frame.
    static IXMLDocument Doc(const QString& elements)
    {
        // The elements are joined in as raw text, so they must be well-formed XML.
        return LoadXMLData(QStringLiteral("<dp name=\"dp\"><dp cat=\"tstruct\"><a1>dp</a1></dp><dc1 cat=\"dc\"><a3>1</a3>"
                                          "</dc1>")
                           + elements + QStringLiteral("</dp>"));
    }
    static QString Field(const QString& name, const QString& inner, const QString& type = QStringLiteral("Character"))
    {
        return QLatin1Char('<') + name + QStringLiteral(" cat=\"field\"><a3>") + type + QStringLiteral("</a3>") + inner
               + QStringLiteral("</") + name + QLatin1Char('>');
    }
    std::unique_ptr<TStoreDependencies> Deps;
};

TEST_P(StoreDependencies, SalesRowsAndAnnotations)
{
    IXMLDocument doc = StructureFixture("sales");
    Run(doc, "sales");
    // The used field comes first and its dependent second: TOTAL's expression "REGION + amount"
    // gives region,TOTAL and amount,TOTAL. The gen map's two field lines give TOTAL,RAMT and
    // CUSTNAME,RCUST, and their shared group REGION, which is no source of the map, adds the row
    // with an empty dfield.
    QStringList expected = {
        "sales,sales,region,TOTAL,ex",      "sales,sales,amount,TOTAL,ex",      "sales,sales,ORDNO,DELADDR,fl",
        "sales,recpt,REGION,,gm",           "sales,recpt,TOTAL,RAMT,gm",        "sales,recpt,CUSTNAME,RCUST,gm",
        "sales,sales,amount,lblTOTAL,lb",   "sales,sales,ORDDATE,x__lbl1,lb",   "cust,sales,name,CUSTNAME,md",
        "sales,sales,REGION,CUSTNAME,sp",   "sales,sales,total,amount,vx",
    };
    expected.sort();
    EXPECT_EQ(Relations("sales"), expected);
    // The annotation sits on the field that is used and names what depends on it, so REGION lists
    // CUSTNAME, whose query reads {REGION}.
    EXPECT_EQ(Kind(doc, "REGION", "s"), "CUSTNAME");
    EXPECT_EQ(Kind(doc, "REGION", "e"), "TOTAL");
    EXPECT_EQ(Kind(doc, "REGION", "fg"), "dc3");
    EXPECT_EQ(Kind(doc, "REGION", "lbl"), "<none>"); // a button's caption is no label
    EXPECT_EQ(Kind(doc, "amount", "e"), "TOTAL");
    EXPECT_EQ(Kind(doc, "amount", "lbl"), "lblTOTAL");
    EXPECT_EQ(Kind(doc, "ORDNO", "f"), "DELADDR");
    EXPECT_EQ(Kind(doc, "CUSTNAME", "fg"), "dc3");
    EXPECT_EQ(Kind(doc, "ORDDATE", "ag"), "ORDNO");
    EXPECT_EQ(Kind(doc, "ORDDATE", "lbl"), "x__lbl1");
    EXPECT_EQ(Kind(doc, "ITEM", "sf"), "4");
    EXPECT_EQ(Kind(doc, "TOTAL", "e"), "<none>"); // a validate expression adds no annotation
    const TXMLNode select = Path(doc, {"CUSTNAME", "a7", "a22"});
    EXPECT_EQ(select.Attributes("param"), "y");
    EXPECT_EQ(select.Attributes("pcount"), "1");
    EXPECT_EQ(select.Attributes("firesql"), "False");
    // The fill grid's query reads {REGION}, :CUSTNAME inside an "in" list and :ORDDATE, so pcount
    // is 3 and plist keeps their order in the text.
    const TXMLNode fgsql = Path(doc, {"fgitems", "a5"});
    EXPECT_EQ(fgsql.Attributes("param"), "y");
    EXPECT_EQ(fgsql.Attributes("pcount"), "3");
    EXPECT_EQ(fgsql.Attributes("plist"), "REGION,CUSTNAME,ORDDATE");
    // Every field ends with an a7 holding a26 and a22, its a22 marked.
    const TXMLNode plain = Path(doc, {"QTY", "a7", "a22"});
    // The assert stops the test before attributes are read from a null node.
    ASSERT_TRUE(plain);
    EXPECT_TRUE(Path(doc, {"QTY", "a7", "a26"}));
    EXPECT_EQ(plain.Attributes("param"), "n");
    EXPECT_EQ(plain.Attributes("pcount"), "0");
    EXPECT_FALSE(plain.HasAttribute("firesql"));

    // A second run gives the same annotations, and its rows once more.
    const QString once = doc->XML();
    Run(doc, "sales");
    EXPECT_EQ(doc->XML(), once);
    // The 11 expected rows are there twice, 2 * 11 = 22, since storing never replaces rows.
    EXPECT_EQ(Relations("sales").size(), 22);

    // The delete also takes the md row, where sales is only the dstruct.
    Deps->DeleteRelationData("sales");
    EXPECT_EQ(Relations("sales"), QStringList());
}

TEST_P(StoreDependencies, ParameterScans)
{
    // The first two texts leave a brace and a parenthesis open. In the third, {fx*} gives fx
    // without its star and "in (:fx)" gives fx twice, so with :fy the list is fx,fx,fx,fy. In the
    // last, dynamicfilter_1 passes although the document has no such field.
    const struct {
        const char* sql;
        const char* error; // "" when the scan succeeds
        const char* names;
    } cases[] = {
        {"select a from t where b={c", "Invalid SQL", ""},
        {"select a from t where b in (:c", "Invalid SQL", ""},
        {"select a from t where b={fx*} and c in (:fx) and d = :fy", "", "fx,fx,fx,fy"},
        {"select a from t where b = {dynamicfilter_1}", "", "dynamicfilter_1"},
    };
    for (const auto& c : cases) {
        // A new document for each case, because a run writes into the one it is given.
        IXMLDocument doc = Doc(Field("fx", QStringLiteral("<a7><a22>") + QLatin1String(c.sql) + "</a22></a7>")
                               + Field("fy", QString()));
        QString error;
        try {
            Run(doc, "dp");
        } catch (const EDatabaseError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, QLatin1String(c.error)) << c.sql;
        if (!*c.error) {
            EXPECT_EQ(Deps->DepFldList->CommaText(), QLatin1String(c.names)) << c.sql;
        }
    }
}

TEST_P(StoreDependencies, UnknownParameterIsNamed)
{
    // With only "known" in this list and only fx in the document, nosuch is neither an application
    // variable nor a field.
    gf->AppVars = std::make_unique<TStringList>();
    gf->AppVars->Add("known=1");
    IXMLDocument doc = Doc(Field("fx", "<a7><a22>select a from t where b = {nosuch}</a22></a7>"));
    try {
        Run(doc, "dp");
        // Without this a run that raises nothing would pass.
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Invalid FieldName nosuch");
    }
}

TEST_P(StoreDependencies, ValuesHoldingBracesEndTheScan)
{
    // Application variables whose values hold braces.
    gf->AppVars->Add("x={x}");
    // A scan that read values again after putting them in would find {x} inside x's own value
    // without end, and a lone { for y. The names come from the query text alone: x, y, and x twice
    // for the "in" list.
    gf->AppVars->Add("y={");
    Deps->ExpParser->RegisterVar("x", u'c', "{x}");
    Deps->ExpParser->RegisterVar("y", u'c', "{");
    IXMLDocument doc = Doc(Field("fx", "<a7><a22>select a from t where b = {x} and c = {y} and d in (:x)</a22></a7>"));
    Run(doc, "dp");
    EXPECT_EQ(Deps->DepFldList->CommaText(), "x,y,x,x");
}

TEST_P(StoreDependencies, RefusedRowIsSkippedInsideTheCallersTransaction)
{
    const QString longName = QString(48, QLatin1Char('f'));
    // The long field comes first, so its refused row is followed by one that must still be
    // written. fx is no field of this document, yet fy's caption gives a row for it.
    IXMLDocument doc = Doc(Field(longName, "<a2>Of {fy}</a2>") + Field("fy", "<a2>Of {fx}</a2>"));
    // On PostgreSQL a failed statement blocks the rest of its transaction until a rollback, so the
    // second row and the commit show that the refusal was confined to its own row.
    Session->StartTransaction("app");
    Run(doc, "dp");
    Session->Commit("app");
    // "lbl" + 48 characters does not fit the 50-character column.
    EXPECT_EQ(Relations("dp"), QStringList{"dp,dp,fx,lblfy,lb"});
    // The refused row is named for the caller to count.
    ASSERT_EQ(Deps->RefusedRows.size(), 1) << Deps->RefusedRows.join(u'\n').toStdString();
    EXPECT_TRUE(Deps->RefusedRows[0].startsWith("dp.fy -> dp.lbl" + longName + " (lb): "))
        << Deps->RefusedRows[0].toStdString();
}

TEST_P(StoreDependencies, GroupRowOnlyWithoutASourceOfThatName)
{
    // Two lines sharing g1 give s1, s2 and one group row, 3 in all. Groups s1 and S2 match source
    // names, S2 without regard to case, so only the 2 source rows remain. A const line gives none,
    // not even for its group.
    const struct {
        const char* map;
        int rows;
    } cases[] = {
        {"<t1 type=\"field\" group=\"g1\">s1</t1><t2 type=\"field\" group=\"g1\">s2</t2>", 3},
        {"<t1 type=\"field\" group=\"s1\">s1</t1><t2 type=\"field\" group=\"S2\">s2</t2>", 2},
        {"<t1 type=\"const\" group=\"g1\">s1</t1>", 0},
    };
    for (const auto& c : cases) {
        // The cases share the name dp, and rows left by one would add to the count of the next.
        Deps->DeleteRelationData("dp");
        IXMLDocument doc = Doc(QStringLiteral("<gm cat=\"genmap\"><a1>gm</a1><a3>tg</a3><a8>") + QLatin1String(c.map)
                               + QStringLiteral("</a8></gm>"));
        Run(doc, "dp");
        EXPECT_EQ(Relations("dp").size(), c.rows) << c.map;
    }
}

TEST_P(StoreDependencies, QuotedStructureName)
{
    IXMLDocument doc = Doc(Field("fx", "<a2>Of {fy}</a2>") + Field("fy", QString()));
    // The rows take their structure name from transid, not from the document, which still says dp.
    // The quote must pass through insert, select and delete alike.
    Run(doc, "o'b");
    EXPECT_EQ(Relations("o'b"), QStringList{"o'b,o'b,fy,lblfx,lb"});
    Deps->DeleteRelationData("o'b");
    EXPECT_EQ(Relations("o'b"), QStringList());
}

// A write the table refuses for another cause than a row's values (a column it lacks, the table
// gone) reaches the caller, the delete's as the insert's: nothing is taken as written.
TEST_P(StoreDependencies, AFailedWriteReachesTheCaller)
{
    const IXMLDocument doc = Doc(Field("fx", "<a2>Of {fy}</a2>") + Field("fy", QString()));
    // Without mfield the insert fails but the delete still works; once rtype is gone the delete
    // fails as well.
    const struct {
        const char* obstacle;
        bool removes; // the delete fails too
    } cases[] = {
        // Each case adds to the one before it.
        {"alter table qvrelations drop column mfield", false},
        {"alter table qvrelations drop column rtype", true},
        {"drop table qvrelations", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obstacle);
        DbAdmin->Exec(QLatin1String(c.obstacle));
        if (c.removes)
            EXPECT_THROW(Deps->DeleteRelationData("dp"), EQvError);
        else
            Deps->DeleteRelationData("dp");
        EXPECT_THROW(Run(doc, "dp"), EQvError);
        // RefusedRows is for rows whose values do not fit, so a failure that is thrown must not be
        // listed there too.
        EXPECT_TRUE(Deps->RefusedRows.isEmpty()) << Deps->RefusedRows.join(u'\n').toStdString();
        // The throw left Run before its own ClearValues, so the object is cleared here for the
        // next case.
        Deps->ClearValues();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, StoreDependencies, ::testing::Values("PG", "MY"));

} // namespace
