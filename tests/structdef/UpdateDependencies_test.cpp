// The relation rebuild of all structures against the test servers: the qvrelations rows of
// each structure, the annotations stored back, a failing structure among good ones, and runs
// that repeat.
#include "uUpdateDependencies.h"

#include "StructDefServer.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uDoDebug.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The structure's name is used for the root element and also for its first child, the one with
// cat="tstruct"; the frame dc1 and the given elements follow as its siblings. Element() therefore
// finds fields directly under the root.
QString Doc(const QString& name, const QString& elements)
{
    return "<" + name + " name=\"" + name + "\" caption=\"" + name + "\"><" + name
           + " cat=\"tstruct\"><a1>" + name + "</a1></" + name + "><dc1 cat=\"dc\"><a3>1</a3><a5>t</a5></dc1>" + elements
           + "</" + name + ">";
}
// The inner markup is pasted in as it stands after a3, so it must already be escaped XML, as in
// the "a &gt; {0}" of field e below.
QString Fld(const QString& name, const QString& type, const QString& inner = QString())
{
    return "<" + name + " cat=\"field\"><a1>" + name + "</a1><a3>" + type + "</a3>" + inner + "</" + name + ">";
}

// a, then b (expression), c (select SQL), d (fill link), e (validate expression), f (an
// expression naming a later field first), later.
const QString kFirst =
    Fld("a", "Character") + Fld("b", "Numeric", "<a13>a + 1</a13>")
    + Fld("c", "Character", "<a7><a22><l>select x from t where y = :a</l><l>and z = :a and w = :nosuch and v = :later</l></a22></a7>")
    + Fld("d", "Character", "<a6>fill</a6><a7><a27>a</a27></a7>") + Fld("e", "Character", "<a14>a &gt; {0}</a14>")
    + Fld("f", "Numeric", "<a13>later + a</a13>") + Fld("later", "Numeric", "<a58><s>old</s></a58>");

class UpdateDependencies : public StructDefServerTest {
protected:
    void SetUp() override
    {
        StartSession("qvupdeps");
        // A fatal failure or a skip inside StartSession ends only that function, so it has to be
        // checked here before DbAdmin is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        for (const QString& sql : DefinitionTableStatements(Pg))
            DbAdmin->Exec(sql);
        // The structure columns hold five characters, which is enough for the two-character names
        // used here; PostgreSQL refuses a longer one.
        DbAdmin->Exec("create table qvrelations (mstruct varchar(5), dstruct varchar(5), mfield varchar(50), "
                      "dfield varchar(50), rtype varchar(2))");
        gf->AppVars = std::make_unique<TStringList>();
    }

    // The name doubles as the caption, so an order by caption is also the order by name.
    void Save(const QString& name, const QString& text)
    {
        const IXMLDocument doc = LoadXMLData(text);
        Store->SetStructure("tstructs", name, name, doc, false);
    }
    void RunAll()
    {
        // Each run gets a fresh object, so a repeated run can meet only what the first one left in
        // the database. The store is lent to it and stays owned by the fixture.
        TUDependencies u;
        u.Qvprovider = Store.get();
        u.UpdateDependencies();
    }
    // The rows, one "mstruct|dstruct|mfield|dfield|rtype" line each, sorted.
    QStringList Rows()
    {
        // The rows are counted first and then fetched one by one by offset. Sorting on the joined
        // text makes each offset mean the same row on both servers.
        const QString n = DbAdmin->Scalar("select count(*) from qvrelations");
        QStringList out;
        // Only mstruct is guarded against null. A null in another column would make the whole
        // joined value null on either server.
        const QString concat = Pg ? "coalesce(mstruct,'<null>')||'|'||dstruct||'|'||mfield||'|'||dfield||'|'||rtype"
                                  : "concat(coalesce(mstruct,'<null>'),'|',dstruct,'|',mfield,'|',dfield,'|',rtype)";
        for (int i = 0; i < n.toInt(); ++i)
            out << DbAdmin->Scalar("select " + concat + " from qvrelations order by 1 limit 1 offset " + QString::number(i));
        return out;
    }
    TXMLNode Element(const IXMLDocument& doc, const QString& name) const
    {
        return doc->DocumentElement().ChildNodes().FindNode(name);
    }
    IXMLDocument Stored(const QString& name) { return Store->GetStructure("tstructs", name, QString(), QString()); }
};

TEST_P(UpdateDependencies, EachStructureGetsItsRowsAndAnnotations)
{
    Save("s1", Doc("s1", kFirst));
    Save("s2", Doc("s2", Fld("p", "Character") + Fld("q", "Character")
                             + "<fg1 cat=\"fillgrid\"><a5><l>select a from t where x = :p</l><l>and y = :q and z = :p</l></a5></fg1>"));
    // Of these two rows that match nothing in the definition, the "ex" row must go in the rebuild
    // and the "lb" row must stay.
    DbAdmin->Exec("insert into qvrelations values ('s1', 's1', 'gone', 'b', 'ex')");
    DbAdmin->Exec("insert into qvrelations values ('s1', 's1', 'kept', 'b', 'lb')");
    RunAll();
    // The query of c names :a twice but gives one row, and :nosuch gives none. Field f gives no
    // row at all, not even for a, because its expression names a later field. The fill grid of s2
    // leaves no rows either; its parameters show up only on its a5.
    EXPECT_EQ(Rows(), (QStringList{"s1|s1|a|b|ex", "s1|s1|a|c|sp", "s1|s1|a|d|fl", "s1|s1|a|e|vx", "s1|s1|kept|b|lb",
                                   "s1|s1|later|c|sp"}));

    const IXMLDocument s1 = Stored("s1");
    ASSERT_TRUE(s1);
    EXPECT_EQ(Element(s1, "a").ChildNodes().FindNode("a58").XML(), "<a58><e>b</e><s>c</s><f>d</f></a58>");
    // The entry made before the walk reached "later" went with the emptying of its a58.
    EXPECT_EQ(Element(s1, "later").ChildNodes().FindNode("a58").XML(), "<a58/>");
    // The query mentions four parameters, yet pcount is 2: a is repeated and nosuch is no field,
    // which leaves a and later.
    const TXMLNode a22 = Element(s1, "c").ChildNodes().FindNode("a7").ChildNodes().FindNode("a22");
    EXPECT_EQ(a22.Attributes("param"), "y");
    EXPECT_EQ(a22.Attributes("pcount"), "2");
    EXPECT_EQ(a22.Attributes("firesql"), "False");
    // Field a was saved without an a7, so this a22 was added on the way, marked as having no
    // parameters.
    const TXMLNode a22a = Element(s1, "a").ChildNodes().FindNode("a7").ChildNodes().FindNode("a22");
    EXPECT_EQ(a22a.Attributes("param"), "n");
    EXPECT_EQ(a22a.Attributes("pcount"), "0");
    EXPECT_FALSE(a22a.HasAttribute("firesql")); // no SQL

    const IXMLDocument s2 = Stored("s2");
    const TXMLNode a5 = Element(s2, "fg1").ChildNodes().FindNode("a5");
    EXPECT_EQ(a5.Attributes("param"), "y");
    EXPECT_EQ(a5.Attributes("pcount"), "2");
    // The names stand in the order of their first mention; the second :p adds nothing.
    EXPECT_EQ(a5.Attributes("plist"), "p,q");
}

TEST_P(UpdateDependencies, AFailingStructureIsLoggedAndTheOthersFollow)
{
    Save("s1", Doc("s1", Fld("a", "Character") + Fld("b", "Character", "<a13>a</a13>")));
    Save("s3", Doc("s3", Fld("a", "Character") + Fld("b", "Character", "<a13>a</a13>")));
    // Between them by caption, a row whose definition is no document.
    DbAdmin->Exec(QString("insert into tstructs (name, caption, props, blobno) values ('s2', 's2', ")
                  + (Pg ? "'\\x6a756e6b'" : "'junk'") + ", 1)");
    QStringList traces;
    gf->DoDebug->Msg = [&traces](const QString& s) { traces << s; };
    RunAll();
    // The row of s3 shows that the walk went on past the broken definition.
    EXPECT_EQ(Rows(), (QStringList{"s1|s1|a|b|ex", "s3|s3|a|b|ex"}));
    EXPECT_TRUE(LogText().contains("LOG\\uUpdateDependencies\\UpdateDependencies - ")) << LogText().toStdString();
    EXPECT_TRUE(traces.contains("error in s2"));
}

TEST_P(UpdateDependencies, ASecondRunChangesNothing)
{
    Save("s1", Doc("s1", kFirst));
    // Field a is used four ways: by b in an expression and a validation, by c in a query and a
    // fill link. That makes the four rows counted below, while a58 has only three entries because
    // the validation gets none.
    Save("s4", Doc("s4", Fld("a", "Character") + Fld("b", "Character", "<a13>a</a13><a14>a</a14>")
                             + Fld("c", "Character", "<a7><a22>select 1 where x = :a</a22><a27>a</a27></a7>")));
    RunAll();
    const QStringList first = Rows();
    const QString a58 = Element(Stored("s4"), "a").ChildNodes().FindNode("a58").XML();
    EXPECT_EQ(first.filter("s4|").size(), 4) << first.join(" ").toStdString();
    EXPECT_EQ(a58, "<a58><e>b</e><s>c</s><f>c</f></a58>");
    // If a58 were not emptied before being filled again, this run would list b and c twice.
    RunAll();
    EXPECT_EQ(Rows(), first);
    EXPECT_EQ(Element(Stored("s4"), "a").ChildNodes().FindNode("a58").XML(), a58);
    EXPECT_EQ(Element(Stored("s1"), "a").ChildNodes().FindNode("a58").XML(), "<a58><e>b</e><s>c</s><f>d</f></a58>");
}

INSTANTIATE_TEST_SUITE_P(Servers, UpdateDependencies, ::testing::Values("PG", "MY"));

// This needs a suite name of its own, since GoogleTest does not let a plain TEST share a suite
// with the fixture's TEST_P tests. Qvprovider is left unset, and the call must simply return.
TEST(UpdateDependenciesOffline, WithoutAStoreNothingHappens)
{
    TUDependencies u;
    EXPECT_NO_THROW(u.UpdateDependencies());
}

} // namespace
