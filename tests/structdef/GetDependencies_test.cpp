// The field dependency graph of a structure: order numbers, parents and variables, dependents
// by kind, the dependents text, and the annotation of the definition document.
#include "uGetDependencies.h"

#include "DefinitionText.h"

#include "Errors.h"
#include "StringList.h"
#include "uStructDef.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds small definitions, runs TGetDependencies over them and checks both the records it keeps
// and the texts it writes into the document. Num, Expr and Query put together field elements, Make
// creates the graph object without running it, and Run does both. Rec reads a field's record from
// the object, while Prop reads the annotated a58 and a66 from Doc. Doc always holds the definition
// of the latest Make or Run, so a document check has to come before the next one.
QString Num(const QString& name, const QString& inner = QString())
{
    // The Numeric type lands ahead of the Character default that Field appends, and the first a3
    // is the one that counts. An a3 within inner would in turn win over Numeric.
    return Field(name, inner + "<a3>Numeric</a3>");
}
QString Expr(const QString& name, const QString& expression, const QString& more = QString())
{
    // The expression is inserted as raw XML text without escaping, so a less-than sign or an
    // ampersand in it would break the document. The same holds for the query text in the helper
    // below.
    return Field(name, "<a13>" + expression + "</a13>" + more);
}
QString Query(const QString& name, const QString& sql, const QString& more = QString())
{
    return Field(name, "<a7><a22>" + sql + "</a22></a7>" + more);
}

// Prepares the session so that the graph runs offline, and keeps the annotated document beside the
// graph object for the tests to read.
class GraphTest : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        // An empty list is not the same as no list: without one, the names in an expression are
        // taken as variables and not as parent fields.
        gf->AppVars = std::make_unique<TStringList>(); // loaded, and empty
        gf->MobileWSFlag = true; // no version row is read
    }

    // Needed on its own when the run is expected to fail, since the test then wants the object and
    // the document after the exception.
    std::unique_ptr<TGetDependencies> Make(const QString& elements)
    {
        Doc = LoadXMLData(Definition(elements));
        return std::make_unique<TGetDependencies>(Store.get(), QStringLiteral("sinv"), Doc);
    }
    // The object is handed back because the records live in it; a reference from Rec is valid only
    // while the caller keeps it.
    std::unique_ptr<TGetDependencies> Run(const QString& elements)
    {
        auto d = Make(elements);
        d->GetDependencies();
        return d;
    }
    TXMLNode Element(const QString& name) const { return Doc->DocumentElement().ChildNodes().FindNode(name); }
    QString Prop(const QString& field, const QString& code) const
    {
        const TXMLNode n = Element(field).ChildNodes().FindNode(code);
        return n ? n.Text() : QStringLiteral("<none>");
    }
    // Names are compared exactly, case included. An unknown name throws, so a mistyped field fails
    // the test with a message and not through a null reference.
    static const TFldDep& Rec(const TGetDependencies& d, const QString& name)
    {
        for (const auto& r : d.FldsList())
            if (r->FldName == name)
                return *r;
        throw EQvError("no record " + name);
    }
};

TEST_F(GraphTest, AChainGivesEachAncestorItsDependentsByTheirOwnKind)
{
    // B's expression uses A, C's query names B.
    auto d = Run(Dc(1, "<a5>t</a5>") + Num("A") + Expr("B", "A + 1", "<a3>Numeric</a3>")
                 + Query("C", "select x from t where y = {B}"));
    // C does not use A itself but reaches it through B. It is listed under A with the letter of
    // its own query, s, and not with the e of the expression between them.
    EXPECT_EQ(Prop("A", "a58"), "eB,sC");
    EXPECT_EQ(Prop("B", "a58"), "sC");
    EXPECT_EQ(Prop("C", "a58"), "");
    // Parents from an expression are the evaluator's lower-cased names.
    EXPECT_EQ(Rec(*d, "B").PList.CommaText(), "a");
    // The name from the query marker keeps its spelling and comes first, followed by the parent
    // inherited from B. DPList on the next line holds only the direct parent.
    EXPECT_EQ(Rec(*d, "C").PList.CommaText(), "B,a");
    EXPECT_EQ(Rec(*d, "C").DPList.CommaText(), "B");
    // The web-service pass rewrites a66 afterwards; the graph's own parent list is the record's.
    EXPECT_EQ(Rec(*d, "A").PList.CommaText(), "");
}

TEST_F(GraphTest, DependentsTextPutsThoseBeforeTheFieldLast)
{
    // X at position 2 of frame 1: its expression dependent TOTAL stands after it, its query
    // dependent CUSTNAME before it, and a firm-bound fill grid into frame 3 uses it.
    auto d = Run(Dc(1, "<a5>t</a5>") + Field("f0") + Query("CUSTNAME", "select name from c where id = {X}")
                 + Num("X") + Field("f3") + Field("f4") + Expr("TOTAL", "x * 2", "<a3>Numeric</a3>")
                 + Dc(2, "<a5>t2</a5>") + Dc(3, "<a5>t3</a5><a6>True</a6>")
                 + "<fg1 cat=\"fillgrid\"><a5>select a from b where c = :X</a5><a6>dc3</a6><a14>True</a14></fg1>");
    // X is at position 2 and CUSTNAME at position 1, so CUSTNAME moves to the end although it
    // comes first in the document. TOTAL follows X in the same frame, and the grid into frame 3
    // comes after it.
    EXPECT_EQ(Prop("X", "a58"), "eTOTAL,gdc3,sCUSTNAME");
    ASSERT_EQ(d->FgDepList().size(), 1u);
    EXPECT_EQ(d->FgDepList()[0]->FGName, "fg1");
    EXPECT_EQ(d->FgDepList()[0]->PList.CommaText(), "X");
    // The order number is the frame times 100000000 plus the position times 10000: frame 1 and
    // position 2 give 100020000.
    EXPECT_DOUBLE_EQ(d->StructDef().flds[2]->DepOrdNo, 100020000.0);
}

// Fill grids into frames are ordered by the whole frame number, so frame 100 comes after frame
// 12 and frame 9, not between them as its first two digits would put it.
TEST_F(GraphTest, FillGridDependentsFollowTheWholeFrameNumber)
{
    // The grids are written in the order 100, 12, 9, so the expected result cannot come from
    // document order. Each takes its number from the name, as dc100 gives fg100.
    QString grids;
    for (const char* dc : {"dc100", "dc12", "dc9"})
        grids += QStringLiteral("<fg%1 cat=\"fillgrid\"><a5>select a from b where c = :X</a5><a6>%2</a6><a14>True</a14></fg%1>")
                     .arg(QString::fromLatin1(dc).mid(2), QString::fromLatin1(dc));
    auto d = Run(Dc(1, "<a5>t</a5>") + Num("X") + Dc(9, "<a5>t9</a5><a6>True</a6>") + Dc(12, "<a5>t12</a5><a6>True</a6>")
                 + Dc(100, "<a5>t100</a5><a6>True</a6>") + grids);
    // Compared by the first two digits, 100 would count as 10 and land between 9 and 12; as whole
    // numbers the order is 9, 12, 100.
    EXPECT_EQ(Prop("X", "a58"), "gdc9,gdc12,gdc100");
}

TEST_F(GraphTest, EdgeCases)
{
    // Of the expected lists, dplist and dvlist hold what the field names itself, while plist and
    // vlist also hold what comes in through its parents. In the w2 case username is in vlist only,
    // inherited from who.
    struct Case {
        const char* name;
        QString elements;
        const char* field;
        const char* dplist;
        const char* plist;
        const char* dvlist;
        const char* vlist;
    } cases[] = {
        {"nothing to depend on", Query("q", "select 1 from dual"), "q", "", "", "", ""},
        {"marker and parameter name one parent",
         Num("price") + Query("q", "select a from t where p = {price} and r = :price"), "q", "price", "price", "", ""},
        {"a starred marker names the field", Num("price") + Query("q", "select a from t where p > {price*}"), "q",
         "price", "price", "", ""},
        {"an expression using its own field", Expr("n", "n + 1", "<a3>Numeric</a3>"), "n", "", "", "", ""},
        {"a system variable is a variable", Expr("who", "username"), "who", "", "", "username", "username"},
        {"variables come with the parents", Expr("who", "username") + Expr("w2", "who + {x}"), "w2", "who", "who", "",
         "username"},
        {"a text field stops the expression at its name",
         Field("memo", "<a3>Text</a3>") + Num("a") + Num("b") + Expr("e", "a + memo + b"), "e", "a", "a", "", ""},
        {"a link field", Field("cust") + Field("city", "<a6>fill</a6><a7><a27>cust</a27></a7>"), "city", "cust", "cust",
         "", ""},
        {"an autogenerate field's prefix fields",
         Field("br") + Field("docno", "<a6>autogenerate</a6><a7><a41><p><a53> br </a53></p><p><a53> </a53></p></a41></a7>"),
         "docno", "br", "br", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Run(Dc(1, "<a5>t</a5>") + c.elements);
        // The reference points into d, which lives to the end of this pass.
        const TFldDep& r = Rec(*d, c.field);
        EXPECT_EQ(r.DPList.CommaText(), c.dplist);
        EXPECT_EQ(r.PList.CommaText(), c.plist);
        EXPECT_EQ(r.DVList.CommaText(), c.dvlist);
        EXPECT_EQ(r.Vlist.CommaText(), c.vlist);
    }
}

// Gives one field a dependent of the fill kind and one of the autogenerate kind, and another a
// caption, to show the letter each kind puts into the text.
TEST_F(GraphTest, DependentKindsAndTheirLetters)
{
    auto d = Run(Dc(1, "<a5>t</a5><a2>Total {amount}</a2>") + Num("amount") + Field("cust")
                 + Field("city", "<a6>fill</a6><a7><a27>cust</a27></a7>")
                 + Field("docno", "<a6>autogenerate</a6><a7><a41><p><a53>cust</a53></p></a41></a7>")
                 + Dc(2, "<a5>t2</a5><a6>True</a6>") + Num("qty")
                 + "<fgx cat=\"fillgrid\"><a5>select a from b where c = :amount</a5><a6>dc2</a6></fgx>");
    // The number after the dollar sign is that of the frame whose caption names the field.
    EXPECT_EQ(Prop("amount", "a58"), "$1"); // the fill grid is not firm-bound: no "g"
    EXPECT_EQ(Prop("cust", "a58"), "fcity,adocno"); // in field order, each with its kind's letter
    EXPECT_EQ(Rec(*d, "cust").Flist.CommaText(), "city");
    EXPECT_EQ(Rec(*d, "cust").Aglist.CommaText(), "docno");
    // The grid has no a14, so it is not firm-bound and gets no record, although its query uses
    // amount.
    EXPECT_TRUE(d->FgDepList().empty());
}

TEST_F(GraphTest, CaptionMarkersReachOnlyTheFieldsNamed)
{
    // rate is a parent of amount; the frame is handled before any field, so rate gets no "$".
    Run(Dc(1, "<a5>t</a5><a2>Total {amount} of {none}</a2>") + Num("rate") + Expr("amount", "rate * 2", "<a3>Numeric</a3>")
        + Dc(2, "<a5>t2</a5><a2>a}b{c</a2>") + Dc(3, "<a5>t3</a5><a2>{amount</a2>"));
    // The captions of frames 2 and 3 have no closed marker, so neither adds an entry; otherwise $3
    // could appear here for the open {amount.
    EXPECT_EQ(Prop("amount", "a58"), "$1");
    EXPECT_EQ(Prop("rate", "a58"), "eamount");
}

TEST_F(GraphTest, PopGridsOrderAfterTheirParentFieldsAndListTheirFrame)
{
    // Frame 2 is the pop grid of parents p2 and p4 of frame 1; its query names p4.
    auto d = Run(Dc(1, "<a5>t</a5>") + Field("p0") + Field("p1") + Field("p2") + Field("p3") + Field("p4") + Field("p5")
                 + Dc(2, "<a5>t2</a5><a6>True</a6><a9 pop=\"t\"><a19>dc1</a19><a20>p2,p4</a20>"
                         "<a24><l>select x from t where y = :p4</l></a24></a9>")
                 + Field("g6") + Field("g7")
                 + Dc(3, "<a5>t3</a5><a6>True</a6><a9 pop=\"t\"><a19>dc1</a19><a20>nosuch</a20>"
                         "<a24><l>select x from t where y = {p1}</l></a24></a9>")
                 + Field("h8"));
    const TStructDef& s = d->StructDef();
    EXPECT_EQ(FieldNames(s), (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "g6", "g7", "h8"}));
    // The middle group is the position of p4, the later of the two parents. By the plain formula
    // p4 is 100040000 and p5 is 100050000, so g6 with 100040006 sorts right after p4.
    EXPECT_DOUBLE_EQ(s.flds[6]->DepOrdNo, 100040006.0); // 0001 0004 0006
    // The name nosuch matches no field, so the middle group is zero and h8, at position 8, sorts
    // before the fields from position 1 on.
    EXPECT_DOUBLE_EQ(s.flds[8]->DepOrdNo, 100000008.0); // no parent field: our 0
    // The letter d marks a pop grid dependent, and 2 is the number of its frame. The query names
    // p4 with a colon, which makes it a parameter.
    EXPECT_EQ(Prop("p4", "a58"), "d2");
    // A pop grid whose query has no parameters adds nothing, braces or not.
    EXPECT_EQ(Prop("p1", "a58"), "");
}

TEST_F(GraphTest, ApplicationVariablesNotLoadedMakeExpressionsGiveVariablesOnly)
{
    // Drops the list altogether, where SetUp had left it present but empty.
    gf->AppVars.reset();
    auto d = Run(Dc(1, "<a5>t</a5>") + Num("a") + Expr("b", "a + 1") + Query("c", "select x from t where y = {a} and z = {anything}"));
    EXPECT_EQ(Rec(*d, "b").PList.CommaText(), "");
    EXPECT_EQ(Rec(*d, "b").Vlist.CommaText(), "a");
    EXPECT_EQ(Rec(*d, "c").PList.CommaText(), "a");
    // With no variables loaded an unknown marker is accepted as a variable. With the list present,
    // the same kind of name stops the run with Invalid FieldName, as the next test shows.
    EXPECT_EQ(Rec(*d, "c").DVList.CommaText(), "anything");
}

TEST_F(GraphTest, QueryTextFailuresStopTheRunBeforeAnythingIsWritten)
{
    // The last case has no closing parenthesis, so no name is cut out and the message ends after
    // its blank.
    struct Case {
        const char* sql;
        const char* message;
    } cases[] = {
        {"select x from t where y = {a", "Invalid SQL"},
        {"select x from t where y = {nosuch}", "Invalid FieldName nosuch"},
        {"select x from t where y = (:nosuch)", "Invalid FieldName nosuch"},
        {"select x from t where y = (:a", "Invalid FieldName "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The old a58 on field a serves as a tracer: if it is unchanged after the exception, the
        // run stopped before annotating the document.
        auto d = Make(Dc(1, "<a5>t</a5>") + Field("a", "<a58>old</a58>") + Query("q", c.sql));
        // A plain try is used because the text of the message is compared, not just the type of
        // the exception.
        try {
            d->GetDependencies();
            ADD_FAILURE() << "no failure";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(ErrorMessage(e), c.message);
        }
        EXPECT_EQ(Prop("a", "a58"), "old");
        EXPECT_EQ(FieldNames(d->StructDef()), (QStringList{"a", "q"})); // field order is back
    }
    // Markers for dynamic filters and variables are known.
    auto ok = Run(Dc(1, "<a5>t</a5>") + Field("a") + Query("q", "select x from t where {dynamicfilter a~b} and u = {username}"));
    // The dynamic filter marker leaves no trace in the list; only username is recorded.
    EXPECT_EQ(Rec(*ok, "q").DVList.CommaText(), "username");
}

TEST_F(GraphTest, PositionLimitsOfQueriesAndExpressions)
{
    QString fields;
    // Counting from 0 puts each field at the position in its name, so f999 is at position 999 and
    // f2000 is the 2001st field.
    for (int i = 0; i <= 2000; ++i)
        fields += Num("f" + QString::number(i));
    auto d = Run(Dc(1, "<a5>t</a5>") + fields + Query("s1", "select x from t where y = {f999}")
                 + Expr("e1", "f1999 + f2000", "<a3>Numeric</a3>"));
    EXPECT_EQ(Rec(*d, "s1").PList.CommaText(), "f999");
    // Expressions see positions up to 1999, and f2000 is passed over without an error.
    EXPECT_EQ(Rec(*d, "e1").PList.CommaText(), "f1999");
    EXPECT_EQ(Prop("f2000", "a58"), "");

    auto bad = Make(Dc(1, "<a5>t</a5>") + fields + Query("s2", "select x from t where y = {f1000}"));
    // One position further than the accepted f999, a query fails, while an expression beyond its
    // own limit just loses the parent.
    EXPECT_THROW(bad->GetDependencies(), EDatabaseError);
}

TEST_F(GraphTest, ExpressionsRunDryAndLeaveFilesAlone)
{
    // The path lies in the test's home directory and goes into the expression as text, so a file
    // would appear there if the call were really carried out.
    const QString file = QDir(HomePath("")).filePath("made.txt");
    auto d = Run(Dc(1, "<a5>t</a5>") + Field("line") + Field("q")
                 + Expr("w", "createfile({" + file + "}, line, {})") + Expr("s", "firesql(q, {delete from t})"));
    EXPECT_FALSE(QFile::exists(file));
    // The call has no effect on disk, yet its arguments are still evaluated, and that is how line
    // becomes a parent.
    EXPECT_EQ(Rec(*d, "w").PList.CommaText(), "line");
    EXPECT_EQ(Rec(*d, "s").PList.CommaText(), "q");
}

TEST_F(GraphTest, EveryFieldElementGetsItsA58AndA66)
{
    // Field a starts with a nested element in a58 and an old a66, to show that earlier content is
    // replaced and not added to.
    Run(Dc(1, "<a5>t</a5>") + Field("a", "<a58><s>x</s></a58><a66>old</a66>") + Expr("b", "a"));
    EXPECT_EQ(Prop("a", "a58"), "eb");
    EXPECT_EQ(Element("a").ChildNodes().FindNode("a58").ChildNodes().Count(), 1); // the text alone
    EXPECT_FALSE(Prop("b", "a66").isEmpty());
}

} // namespace
