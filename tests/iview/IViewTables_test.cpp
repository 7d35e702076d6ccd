// Storing iviews in the iview tables on both servers: the writers' conversions and edge cases,
// failures that stay in their row, the rebuild of every stored iview, values that try to change
// the statements, and the error file.

#include "IviewFixture.h"
#include "IviewDocs.h"

#include "Cp1252.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uQvProvider.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Feeds iview documents to TIViewTables and compares the rows of the iview tables with what the
// elements and attributes held. Most tests build a document, change or remove single properties,
// and pass it to Store, which keeps the writer's error text in LastError. Failures can be seen in
// three places, LastError, the log and the error file, and the tests check which of them a failure
// reaches and which rows are stored in spite of it. Tests that need another entry point or setting
// use a TIViewTables of their own.
class IViewTablesTest : public IviewTest {
protected:
    void Store(const IXMLDocument& doc)
    {
        TIViewTables t(store.get());
        // The writer works from the node it is given here, so this has to come before the insert.
        // The document stays the caller's.
        t.enode = doc->DocumentElement();
        t.InsertIntoIViewTables();
        // Copied out because the writer goes away when Store returns.
        LastError = t.ErrorMsg;
    }
    QString ErrorFileText() const
    {
        QFile f(HomePath("iviewtbl.txt"));
        // The file is read as Windows-1252. If it can't be opened the result is an empty text, so
        // a check for some content fails instead of stopping the run.
        return f.open(QIODevice::ReadOnly) ? FromCp1252(f.readAll()) : QString();
    }
    QString LastError;
};

TEST_P(IViewTablesTest, MainRowConversions)
{
    IXMLDocument doc = NewIview("iv1", "Caption 1");
    const TXMLNode iv = doc->DocumentElement().ChildNodes().FindNode("iview");
    // "True" gives the one T in the expected row; "yes" and "1" below make no flag T.
    Set(iv, "a11", "True");
    Set(iv, "a57", "yes");
    Set(iv, "a5", "1");
    Set(iv, "a51", "25");
    Set(iv, "b9", "H1");
    // Blanks around the number are dropped: " 3 " is stored as 3.
    iv.SetAttributes("parrange", " 3 ");
    // These three may be absent: the row is still stored and no error is reported, unlike a
    // missing a9 in a later test.
    iv.ChildNodes().Delete("b35");
    iv.ChildNodes().Delete("b36");
    iv.ChildNodes().Delete("b38");
    Store(doc);
    EXPECT_EQ(LastError, "");
    const QList<QStringList> rows = Select("select iname, caption, header1, grand_total, display_params, "
                                           "printpage_total, open_form, page_size, parrange, details_in_footer, "
                                           "header_align, footer_align, viewtype, caching_type, sh_graph from iviewmain");
    // Stops here if there is no row, as the next check reads the first one.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], QStringList({"iv1", "Caption 1", "H1", "T", "F", "F", "25", "25", "3", "F", "", "Center", "",
                                    "None", ""}));
}

TEST_P(IViewTablesTest, ParrangeBlankOrAbsentStoresOne)
{
    // The null text stands for an attribute that is not set at all, the other for one holding
    // blanks. Both rounds use the same name, so the second replaces the first one's row.
    for (const QString& p : {QString(), QString("   ")}) {
        IXMLDocument doc = NewIview("iv1", "c");
        if (!p.isNull())
            doc->DocumentElement().ChildNodes().FindNode("iview").SetAttributes("parrange", p);
        Store(doc);
        EXPECT_EQ(Value("select parrange from iviewmain"), "1");
    }
}

TEST_P(IViewTablesTest, MissingMainCodeFailsOnlyTheMainRow)
{
    IXMLDocument doc = FullIview("iv2");
    doc->DocumentElement().ChildNodes().FindNode("iview").ChildNodes().Delete("a9");
    Store(doc);
    // The error names the missing element, and the rows of the other writers are stored although
    // the main row is not.
    EXPECT_TRUE(LastError.contains("a9")) << LastError.toStdString();
    EXPECT_EQ(Count("select * from iviewmain"), 0);
    EXPECT_EQ(Count("select * from iviewcols"), 2);
    EXPECT_EQ(Count("select * from iviewparams"), 2);
    EXPECT_EQ(Count("select * from iviewsql"), 2);
    EXPECT_EQ(Count("select * from iviewhyplink"), 2);
    EXPECT_TRUE(ErrorFileText().contains("a9"));
    // The caller's document gained no blank element.
    EXPECT_FALSE(doc->DocumentElement().ChildNodes().FindNode("iview").ChildNodes().FindNode("a9"));
    EXPECT_TRUE(LogText().contains("\\uIViewTables\\InsertIntoIViewMainTable - "));
}

TEST_P(IViewTablesTest, ColumnRowsOrderingTypesAndGaps)
{
    IXMLDocument doc = NewIview("iv3", "Cols");
    // Sets the name, the type and, for a querycol, the task. A plain column gets no task, which
    // matters for the repeated d below.
    const auto col = [&](const QString& name, const QString& cat, const QString& type) {
        const TXMLNode c = AddNode(doc, cat, name, cat);
        Set(c, "a2", name);
        Set(c, "a4", type);
        if (cat == "querycol")
            Set(c, "a1", "Task1");
        return c;
    };
    const TXMLNode a = col("a", "querycol", "Date/Time");
    Set(a, "a7", "True");
    // Cell fonts are joined as text~style@# for each entry. E with style S gives "E~S@#" and F
    // without a style gives "F~@#".
    const TXMLNode a22 = a.ChildNodes().FindNode("a22");
    a22.AddChild("s").SetText("E");
    a22.ChildNodes().Nodes(0).SetAttributes("textstyle", "S");
    a22.AddChild("s").SetText("F");
    // A node of another kind between two columns does not use up a column number: b is still 2.
    AddNode(doc, "sql", "row1", "sql");
    const TXMLNode b = col("b", "column", "Character");
    // "1" does not count as true here, so running_total is F for b.
    Set(b, "a7", "1");
    const TXMLNode c = col("c", "querycol", "character");
    // Makes the row of c fail. It still uses up number 3, so the two d nodes are 4 and 5.
    c.ChildNodes().Delete("a17");
    col("d", "querycol", "Numeric");
    // The second d is written over the first: number 5, kind column and the new caption. It sets
    // no task of its own, and the row keeps Task1 from the first d.
    const TXMLNode d2 = col("d", "column", "Numeric");
    Set(d2, "a3", "later");
    Store(doc);
    EXPECT_EQ(Select("select f_name, ordno, colcat, query_name, datatype, running_total, set_cellfont, f_caption "
                     "from iviewcols order by ordno"),
              QList<QStringList>({{"a", "1", "querycol", "Task1", "D", "T", "E~S@#F~@#", ""},
                                  {"b", "2", "column", "", "C", "F", "", ""},
                                  {"d", "5", "column", "Task1", "N", "F", "", "later"}}));
    // The column that could not be stored is the iview's outcome; the others are stored.
    EXPECT_EQ(LastError, "The property a17 of \"c\" is missing");
    EXPECT_TRUE(ErrorFileText().contains("a17"));
}

// A column name repeated as the server compares names (MariaDB: case and trailing blanks; both:
// the same text) is stored once, with the later column's values, on every store of the iview.
TEST_P(IViewTablesTest, ColumnsTheServerNamesAlikeStayOneRow)
{
    IXMLDocument doc = NewIview("iv3b", "Alike");
    int n = 0;
    for (const char* name : {"e", "E", "f ", "f", "g", "g"}) {
        // The elements have names of their own, c1 to c6, so the repeats are in a2 alone, the text
        // stored as the column name.
        const TXMLNode c = AddNode(doc, "querycol", QString("c%1").arg(++n), "querycol");
        Set(c, "a2", name);
        Set(c, "a3", QString("cap%1").arg(n));
    }
    // The number is the place of the last column with that name. PostgreSQL keeps e and E apart,
    // and "f " and f, and merges just the two g into number 6. MariaDB merges all three pairs and
    // takes the later spelling too, leaving 2, 4 and 6.
    const QList<QStringList> expected = IsPg() ? QList<QStringList>({{"e", "1", "cap1"},
                                                                      {"E", "2", "cap2"},
                                                                      {"f ", "3", "cap3"},
                                                                      {"f", "4", "cap4"},
                                                                      {"g", "6", "cap6"}})
                                               : QList<QStringList>({{"E", "2", "cap2"}, {"f", "4", "cap4"},
                                                                     {"g", "6", "cap6"}});
    // The second round meets the rows of the first, so it would show doubled rows or numbers that
    // go on from the old ones.
    for (int round = 0; round < 2; ++round) {
        Store(doc);
        EXPECT_EQ(Select("select f_name, ordno, f_caption from iviewcols where iname = :n order by ordno", {"iv3b"}),
                  expected)
            << round;
    }
}

TEST_P(IViewTablesTest, SubtotalsButtonsAndComps)
{
    IXMLDocument doc = NewIview("iv4", "St");
    for (const char* key : {"k1", "k2", "k3", "k3"}) {
        const TXMLNode s = AddNode(doc, "subtotals", QString(key) + "st", "subtotals");
        Set(s, "a1", key);
        Set(s, "a4", QString("h") + key);
    }
    // Node 0 is the iview element, so k1 is node 1, k2 node 2 and the two k3 are nodes 3 and 4.
    const TXMLNodeList all = doc->DocumentElement().ChildNodes();
    // Makes k2 fail. It keeps its number, and the second k3 replaces the first, so numbers 1 and 4
    // remain.
    all.Nodes(2).ChildNodes().Delete("a13");
    all.Nodes(1).SetAttributes("totalontop", "TRUE");
    all.Nodes(1).ChildNodes().FindNode("a4").SetAttributes("fcolor", "clRed");
    all.Nodes(4).ChildNodes().FindNode("a4").SetAttributes("fcolor", "clGreen");
    const TXMLNode comps = doc->DocumentElement().AddChild("comps");
    comps.SetAttributes("cat", "comps");
    comps.SetAttributes("LocalNum", "4");
    // The buttons are the children of comps and are numbered by their place; a caption that is not
    // set is stored empty.
    for (const char* b : {"b1", "b2", "b3"})
        comps.AddChild(b).SetAttributes("hint", QString("hint ") + b);
    comps.ChildNodes().Nodes(1).SetAttributes("caption", "Second");
    Store(doc);
    EXPECT_EQ(Select("select key_column, ordno, total_ontop, header_color from iviewsubtotals order by ordno"),
              QList<QStringList>({{"k1", "1", "T", "clRed"}, {"k3", "4", "F", "clGreen"}}));
    EXPECT_EQ(Select("select button_name, ordno, caption, hint from iviewbuttons order by ordno"),
              QList<QStringList>({{"b1", "1", "", "hint b1"}, {"b2", "2", "Second", "hint b2"}, {"b3", "3", "", "hint b3"}}));
    // No button count was set on comps, and abtn is stored as 0.
    EXPECT_EQ(Select("select localnum, abtn from iviewcomps"), QList<QStringList>({{"4", "0"}}));
}

TEST_P(IViewTablesTest, ParamsRowsAndFailures)
{
    IXMLDocument doc = NewIview("iv5", "P");
    // ord is stored in pord as given, while ordno is the parameter's place in the document: p1 has
    // pord 5 and ordno 1.
    const auto param = [&](const QString& name, const QString& ord) {
        const TXMLNode p = AddNode(doc, "params", name, "params");
        p.SetAttributes("ord", ord);
        Set(p, "a0", name);
        return p;
    };
    const TXMLNode p1 = param("p1", "5");
    Set(p1, "a4", "Date/Time");
    // a6 carries two columns: its sugg attribute becomes suggestive, in any letter case, and its
    // text becomes exp.
    p1.ChildNodes().FindNode("a6").SetAttributes("sugg", "TRUE");
    Set(p1, "a6", "e1");
    Set(p1, "a67", "120");
    Set(p1, "a68", "True");
    p1.ChildNodes().FindNode("a15").AddChild("s").SetText("p2,p3");
    // Each line child adds its text and a line end, so the script ends with one as well.
    const TXMLNode a11 = p1.ChildNodes().FindNode("a11");
    a11.AddChild("l0").SetText("select a");
    a11.AddChild("l1").SetText("from b");
    const TXMLNode a16 = p1.AddChild("a16");
    // The pick list columns become ci~cn@# for each entry, here "1~Name@#2~Code@#".
    for (const auto& [ci, cn] : {std::pair{"1", "Name"}, {"2", "Code"}}) {
        const TXMLNode l = a16.AddChild("l");
        l.SetAttributes("ci", ci);
        l.SetAttributes("cn", cn);
    }
    const TXMLNode p2 = param("p2", "2");
    // Makes p2 fail; p3 still gets number 3, its place in the document.
    p2.ChildNodes().Delete("a10");
    const TXMLNode p3 = param("p3", "1");
    // The type is matched by exact letter case: "Date/Time" gives D, but this spelling gives N.
    Set(p3, "a4", "date/time");
    // A width may be absent and is stored empty, while the missing a10 of p2 costs the row.
    p3.ChildNodes().Delete("a67");
    const TXMLNode p4 = param("p4", "3");
    // a5 has to hold a number, so p4 is not stored and the reason goes to the error file.
    Set(p4, "a5", "x");
    Store(doc);
    EXPECT_EQ(Select("select pname, pord, ordno, dtype, suggestive, exp, param_width, clrcache, deps, picklist_cols, "
                     "scripttext from iviewparams order by ordno"),
              QList<QStringList>({{"p1", "5", "1", "D", "T", "e1", "120", "T", "p2,p3", "1~Name@#2~Code@#",
                                   "select a\r\nfrom b\r\n"},
                                  {"p3", "1", "3", "N", "F", "", "", "F", "", "", ""}}));
    const QString file = ErrorFileText();
    EXPECT_TRUE(file.contains("a10"));
    EXPECT_TRUE(file.contains("'x' is not a valid floating point value")) << file.toStdString();
}

TEST_P(IViewTablesTest, SqlAndHyperlinks)
{
    IXMLDocument doc = NewIview("iv6", "S");
    const auto sql = [&](const QString& name, const QString& cat, const QString& task, const QString& text) {
        const TXMLNode q = AddNode(doc, "sql", name, cat);
        Set(q, "a1", task);
        Set(q, "a2", text);
        return q;
    };
    sql("s1", "sql", "t1", "select 1");
    sql("e1", "expr", "t2", "x + 1");
    // Same task as s1. The task decides which row is meant, so s2 takes over the row with its own
    // name, text and number 3, and s1 is gone.
    sql("s2", "sql", "t1", "select 2");
    const TXMLNode hl = doc->DocumentElement().AddChild("hyperlinks");
    hl.SetAttributes("cat", "hyperlinks");
    for (const char* h : {"h1", "h2"})
        hl.AddChild(h).SetAttributes("sname", QString("t") + h);
    hl.ChildNodes().Nodes(0).SetAttributes("pop", "True");
    // "yes" is not a true value here either, so hyprefresh stays F while pop gives T.
    hl.ChildNodes().Nodes(0).SetAttributes("refresh", "yes");
    // f1 comes twice, and the later value v2 is the one kept.
    for (const auto& [n, v] : {std::pair{"f1", "v1"}, {"f1", "v2"}, {"f2", "v3"}}) {
        const TXMLNode p = hl.ChildNodes().Nodes(0).AddChild("px");
        p.SetAttributes("n", n);
        p.SetAttributes("v", v);
    }
    // A second group of links: its numbers start at 1 again, so h3 has the same number as h1.
    const TXMLNode hl2 = doc->DocumentElement().AddChild("hyperlinks");
    hl2.SetAttributes("cat", "hyperlinks");
    hl2.AddChild("h3");
    Store(doc);
    EXPECT_EQ(Select("select sname, ordno, cat, task, scripttext from iviewsql order by ordno"),
              QList<QStringList>({{"e1", "2", "expr", "t2", "x + 1"}, {"s2", "3", "sql", "t1", "select 2"}}));
    EXPECT_EQ(Select("select hypname, ordno, popup, hyprefresh, loadname from iviewhyplink order by hypname"),
              QList<QStringList>({{"h1", "1", "T", "F", "F"}, {"h2", "2", "F", "F", "F"}, {"h3", "1", "F", "F", "F"}}));
    EXPECT_EQ(Select("select hypname, field, parvalue from iviewhypparval order by field"),
              QList<QStringList>({{"h1", "f1", "v2"}, {"h1", "f2", "v3"}}));
}

TEST_P(IViewTablesTest, StoringAgainGivesTheSameRowsAndDeletionTakesTheToolbar)
{
    const IXMLDocument doc = FullIview("iv7");
    Store(doc);
    const char* const tables[] = {"iviewmain", "iviewcols", "iviewsubtotals", "iviewbuttons", "iviewcomps",
                                  "iviewparams", "iviewsql", "iviewhyplink", "iviewhypparval"};
    QList<QList<QStringList>> first;
    for (const char* t : tables)
        first << Select(QString("select * from ") + t + " order by 1, 2");
    // Stored over its own rows; equal snapshots show that nothing is doubled, lost or renumbered.
    Store(doc);
    for (int i = 0; i < int(std::size(tables)); ++i)
        EXPECT_EQ(Select(QString("select * from ") + tables[i] + " order by 1, 2"), first[i]) << tables[i];
    TIViewTables t(store.get());
    // The name is enough for the deletion; no document is given. The table list includes
    // iviewbuttons, so the toolbar rows have to go as well.
    t.iname = "iv7";
    t.DeleteRecordsInIviewTables();
    for (const char* table : tables)
        EXPECT_EQ(Count(QString("select * from ") + table), 0) << table;
}

TEST_P(IViewTablesTest, ValuesNeverChangeTheStatements)
{
    IXMLDocument other = NewIview("b", "Other");
    const TXMLNode oc = AddNode(other, "querycol", "x", "querycol");
    Set(oc, "a2", "x");
    // This iview is the witness: a condition widened by the values below would change or delete
    // its rows.
    Store(other);
    IXMLDocument doc = NewIview("a'", "Quote");
    const TXMLNode c = AddNode(doc, "querycol", "x", "querycol");
    // The quotes in the iview name and here would end a text early if the values were put into the
    // statement itself. They have to come back unchanged as data.
    Set(c, "a2", "x' or 1=1 --");
    Store(doc);
    // The second store runs with rows already there, so the names are also used to find and
    // replace them.
    Store(doc);
    EXPECT_EQ(Select("select iname, f_name from iviewcols order by iname"),
              QList<QStringList>({{"a'", "x' or 1=1 --"}, {"b", "x"}}));
    // a4 has to be a number, so this text is refused by the conversion and the main row fails. The
    // two counts below need iviewsql to exist and the other iview to be untouched.
    Set(doc->DocumentElement().ChildNodes().FindNode("iview"), "a4", "1; drop table iviewsql");
    Store(doc);
    EXPECT_TRUE(LastError.contains("is not a valid floating point value")) << LastError.toStdString();
    EXPECT_EQ(Count("select * from iviewsql"), 0);
    EXPECT_EQ(Count("select * from iviewmain where iname = :n", {"b"}), 1);
}

TEST_P(IViewTablesTest, UpdateRebuildsEveryIviewAndReportsTheBrokenOnes)
{
    {
        // With no iviews stored the rebuild has nothing to do and reports no error.
        TIViewTables t(store.get());
        t.UpdateIViewTables();
        EXPECT_EQ(t.ErrorMsg, "");
    }
    for (const char* name : {"u1", "u2", "u3"}) {
        IXMLDocument doc = FullIview(name);
        if (QString(name) == "u2")
            doc->DocumentElement().ChildNodes().FindNode("iview").ChildNodes().Delete("a9");
        // Puts the document in the store; the rows checked below are expected from the rebuild.
        store->SetStructure("iviews", name, QString("Cap ") + name, doc, false);
    }
    QStringList progress;
    TIViewTables t(store.get());
    // Called with a text for each iview, the broken one included, which gives three messages. It
    // runs during the update, so progress has to outlive that call.
    t.pnlBtm = [&](const QString& s) { progress << s; };
    t.UpdateIViewTables();
    EXPECT_TRUE(t.ErrorMsg.contains("a9"));
    // The broken one alone is named among the failed, with its failure.
    ASSERT_EQ(t.FailedIViews.size(), 1) << t.FailedIViews.join(" | ").toStdString();
    EXPECT_TRUE(t.FailedIViews[0].startsWith("u2: ")) << t.FailedIViews[0].toStdString();
    EXPECT_TRUE(t.FailedIViews[0].contains("a9")) << t.FailedIViews[0].toStdString();
    EXPECT_EQ(progress.size(), 3);
    EXPECT_EQ(progress.value(0), "Storing Values to u1(IView) tables");
    EXPECT_EQ(Select("select iname from iviewmain order by iname"), QList<QStringList>({{"u1"}, {"u3"}}));
    // u2 has no main row but its columns are stored, so three names are found here against two
    // above.
    EXPECT_EQ(Count("select distinct iname from iviewcols"), 3);
    // The failure is logged once by the writer it happened in and once by the rebuild, not for the
    // iviews that went well.
    EXPECT_EQ(LogText().count("\\uIViewTables\\InsertIntoIViewMainTable - "), 1);
    EXPECT_EQ(LogText().count("\\uIViewTables\\UpdateIViewTables - "), 1);
}

TEST_P(IViewTablesTest, TolerantFailuresKeepTheCallersTransaction)
{
    // Without this table the deletion before the store fails too, which gives a second kind of
    // failure to tolerate.
    DbAdmin->Exec("drop table iviewhypparval");
    dbm->StartTransaction("app");
    IXMLDocument doc = FullIview("iv8");
    const TXMLNode c = AddNode(doc, "querycol", "toolong", "querycol");
    // Longer than the column name may be, so the server itself refuses the row.
    Set(c, "a2", QString(60, 'x'));
    Store(doc);
    // The first row that failed (the column too long) is the iview's outcome.
    EXPECT_FALSE(LastError.isEmpty());
    // On PostgreSQL an error that is not rolled back would turn this commit into a rollback. The
    // rows counted next exist only if each failure was undone by itself within the transaction.
    dbm->Commit("app");
    EXPECT_EQ(Count("select * from iviewmain"), 1);
    EXPECT_EQ(Count("select * from iviewcols"), 2);
    // The failed deletion is logged but does not become the outcome: LastError holds the text of
    // the column failure, as the next check shows.
    EXPECT_TRUE(LogText().contains("\\uIViewTables\\DeleteRecordsInIviewTables - "));
    EXPECT_TRUE(LogText().contains("\\uIViewTables\\InsertIntoIViewColsTable - " + LastError)) << LastError.toStdString();
}

// Whichever writer after the main row fails, its failure is the iview's outcome (so every caller
// that takes ErrorMsg shows the iview failed), logged under the writer's name, and the writers
// after it still store their rows.
TEST_P(IViewTablesTest, AFailedRowOfAnyWriterIsTheIviewsOutcome)
{
    const struct {
        const char* Table;
        const char* Writer;
    } cases[] = {{"iviewcols", "InsertIntoIViewColsTable"},       {"iviewsubtotals", "InsertIntoIviewSubTotalsTable"},
                 {"iviewcomps", "InsertIntoIviewCompsTable"},     {"iviewbuttons", "InsertIntoIviewButtonsTable"},
                 {"iviewparams", "InsertIntoIviewParamsTable"},   {"iviewsql", "InsertIntoIviewSqlTable"},
                 {"iviewhyplink", "InsertIntoIviewHyperlinksTable"}, {"iviewhypparval", "InsertIntoIviewHypParValTable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Table);
        const QString table = QLatin1String(c.Table);
        // Both markers take the table name, so iviewcols becomes iviewcols_away and the writer
        // finds no table.
        DbAdmin->Exec(QStringLiteral("alter table %1 rename to %1_away").arg(table));
        Store(FullIview("ivw"));
        // Renamed back before the checks, so that they and the next case find all tables in place.
        DbAdmin->Exec(QStringLiteral("alter table %1_away rename to %1").arg(table));
        EXPECT_FALSE(LastError.isEmpty());
        EXPECT_TRUE(LogText().contains(QStringLiteral("\\uIViewTables\\") + QLatin1String(c.Writer) + " - " + LastError))
            << LastError.toStdString();
        EXPECT_EQ(Count("select * from iviewmain where iname = 'ivw'"), 1);
        // Left out where the links themselves could not be written or their parameter values
        // failed. In the other cases the two links show that the later writers still ran.
        if (table != u"iviewhyplink" && table != u"iviewhypparval")
            EXPECT_EQ(Count("select * from iviewhyplink where iname = 'ivw'"), 2) << "the writers after it store";
        // Stored again whole, the iview has no failure.
        Store(FullIview("ivw"));
        EXPECT_EQ(LastError, "");
    }
}

TEST_P(IViewTablesTest, DesignerSaveWithoutItsHooksWritesNothing)
{
    TIViewTables t(store.get());
    // Asks for the designer save without setting anything it needs. The refusal comes before the
    // first row and is given both as ErrorMsg and as an entry of ConvErrList.
    t.ForZIR = true;
    const IXMLDocument doc = FullIview("iv9");
    t.enode = doc->DocumentElement();
    t.InsertIntoIViewTables();
    EXPECT_EQ(t.ErrorMsg, "The designer save is not available");
    EXPECT_EQ(t.ConvErrList, QStringList({"The designer save is not available"}));
    EXPECT_EQ(Count("select * from iviewmain"), 0);
}

TEST_P(IViewTablesTest, ErrorFileFallsBackToANumberedName)
{
    // A directory with the error file's name keeps that file from being opened, which forces the
    // numbered name.
    ASSERT_TRUE(QDir(Home()).mkdir("iviewtbl.txt"));
    TIViewTables t(store.get());
    // The text is already set before any document is given, so the failed opening is reported at
    // construction.
    EXPECT_NE(t.ErrorMsg, "");
    IXMLDocument doc = NewIview("iv10", "E");
    doc->DocumentElement().ChildNodes().FindNode("iview").ChildNodes().Delete("a9");
    t.enode = doc->DocumentElement();
    t.InsertIntoIViewTables();
    // The row's failure goes to the fallback file, which shows that errors are still written after
    // the first name failed.
    QFile f(HomePath("iviewtbl1.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("a9"));
    EXPECT_TRUE(text.endsWith("\r\n"));
}

// The values are the server names, so each test in this suite runs once for PostgreSQL and once
// for MariaDB.
INSTANTIATE_TEST_SUITE_P(Servers, IViewTablesTest, ::testing::Values("PG", "MY"));

} // namespace
