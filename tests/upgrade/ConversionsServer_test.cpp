// The conversion steps run by the driver on applications of the test servers, from old layouts:
// the image references counted (and, where nvl exists, the unreferenced pictures deleted) and the
// image conversion refusing to touch pictures; PDF formats reordered and parented after a backup;
// tstructs.props made binary with every definition kept, also after a failed copy and when a run
// was cut off after any of its statements; the per-field histories turned into one row per
// record, resumed from each state a cut-off run leaves; the inbox page and view.

#include "UpgradeStepsFixture.h"

#include "UserInterface.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uQvProvider.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

class ConversionsOnServer : public UpgradeStepsTest {
protected:
    static QString Q(QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; }

    QString TextType() const { return IsPg() ? QStringLiteral("text") : QStringLiteral("longtext"); }
    QString BinaryType() const { return IsPg() ? QStringLiteral("bytea") : QStringLiteral("blob"); }

    // A column's data type without its length.
    QString BaseType(const QString& table, const QString& column) { return ColumnType(table, column).section(u'(', 0, 0); }

    void StoreStructure(const QString& name, const QString& xml)
    {
        App->Store->SetStructure("tstructs", name, name, LoadXMLData(xml), false);
    }

    // ---- Structure storage: props as plain XML text, as before the conversion.
    void OldStructStorage()
    {
        Prepare({"drop table tmp_tstructs", "delete from tstructs", "alter table tstructs drop column props",
                 "alter table tstructs add props " + TextType()});
        for (const QString& n : {QStringLiteral("cust"), QStringLiteral("o_brien")})
            Prepare({"insert into tstructs (name, caption, props, blobno) values (" + Q(n) + "," + Q(n.toUpper()) + ","
                     + Q("<" + n + " name=\"" + n + "\" caption=\"" + n.toUpper() + "\"><" + n + " cat=\"tstruct\"><a1>"
                         + n + "</a1><a2>Caption of " + n + "</a2></" + n + "></" + n + ">")
                     + ",1)"});
    }
    // The caption element of every stored definition, read through the store.
    QStringList Definitions()
    {
        QStringList out;
        for (const QString& n : {QStringLiteral("cust"), QStringLiteral("o_brien")}) {
            try {
                const IXMLDocument d = App->Store->GetStructure("tstructs", n, QString(), QString());
                out << n + u'=' + d->DocumentElement().ChildNodes().FindNode(n).ChildNodes().FindNode("a2").Text();
            } catch (const std::exception& e) {
                out << n + QStringLiteral(" fails: ") + QString::fromUtf8(e.what());
            }
        }
        return out;
    }

    // A structure of the old storage whose text is no definition: every load of it fails.
    void BrokenStructure()
    {
        Prepare({"insert into tstructs (name, caption, props, blobno) values ('broken', 'BROKEN', 'no definition <', 1)"});
    }
    // The list-view switch of each structure's tstruct element, which only the definition
    // rewrite gives them: "name=False" once rewritten, "name=" before.
    QStringList Rewritten()
    {
        QStringList out;
        for (const QString& n : {QStringLiteral("cust"), QStringLiteral("o_brien")}) {
            const IXMLDocument d = App->Store->GetStructure("tstructs", n, QString(), QString());
            out << n + u'=' + d->DocumentElement().ChildNodes().FindNode(n).ChildNodes().FindNode("a20").Text();
        }
        return out;
    }

    // ---- History: a tracked structure with a field of a plain frame and one of a grid, and
    // ---- its history table in the per-field layout.
    void OldHistory()
    {
        StoreStructure("hst", "<hst name=\"hst\" caption=\"hst\"><hst cat=\"tstruct\"><a1>hst</a1><a2>hst</a2>"
                              "<a6 track=\"t\" ausers=\"t\" aflds=\"t\"/></hst>"
                              "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>hsthdr</a5><a6>False</a6></dc1>"
                              "<custname cat=\"field\"><a1>custname</a1><a2>Customer</a2><a3>Character</a3><a4>40</a4>"
                              "<a5>0</a5><a6>Accept</a6></custname>"
                              "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Items</a2><a3>2</a3><a5>hstitems</a5><a6>True</a6></dc2>"
                              "<item cat=\"field\"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>40</a4><a5>0</a5>"
                              "<a6>Accept</a6></item></hst>");
        StoreStructure("nohst", "<nohst name=\"nohst\" caption=\"nohst\"><nohst cat=\"tstruct\"><a1>nohst</a1>"
                                "<a2>nohst</a2><a6 track=\"f\"/></nohst></nohst>");
        Prepare({"drop table hsthistory", "drop table temp__hsthistory", "drop table nohsthistory",
                 "create table hsthistory (recordid numeric(15), username varchar(50), modifieddate varchar(30), "
                 "fieldname varchar(50), rowno numeric(5), delflag varchar(1), oldvalue varchar(250), newvalue "
                 "varchar(250), transdeleted varchar(1))",
                 "create table nohsthistory (recordid numeric(15), username varchar(50))",
                 "insert into nohsthistory values (1, 'ann')"});
        const char* const rows[] = {
            "1, 'ann', '2026-01-01 10:00', 'custname', 3, 'f', 'A', 'B', 'f'",
            "1, 'ann', '2026-01-01 10:00', 'item', 2, 'f', 'x', 'y', 't'",
            "1, 'bob', '2026-01-02 10:00', 'zzz', 5, 'f', 'p', 'q', 'f'",
            "1, 'bob', '2026-01-03 10:00', 'custname', 1, 'f', 'B', 'C', 'f'",
            "2, '', '2026-01-01 09:00', 'item', 4, 't', 'o', 'n', 'f'",
        };
        for (const char* r : rows)
            Prepare({QStringLiteral("insert into hsthistory values (") + QLatin1String(r) + u')'});
    }
    QStringList NewHistory()
    {
        return Rows("select recordid, modno, transdeleted, changedvalue, blobno from hsthistory order by recordid, blobno");
    }
};

const QString kCrlf = QStringLiteral("\r\n");

QString Lines(const QStringList& l)
{
    return l.join(kCrlf) + kCrlf;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, ConversionsOnServer, ::testing::Values("PG", "MY"));

TEST_P(ConversionsOnServer, TheImageReferencesAreCountedAndOnlyWhereNvlExistsTheUnusedPicturesDeleted)
{
    Prepare({"delete from images", "alter table images drop column imgcount", "delete from qvpages", "delete from qvptree",
             "delete from iviews"});
    for (const char* n : {"a.png", "b.png", "t.png", "none.png", "print.png"})
        Prepare({QStringLiteral("insert into images (name, blobno) values ('%1', 1)").arg(QLatin1String(n))});
    auto page = [this](const QString& table, const QString& name, const QString& xml) {
        Prepare({"insert into " + table + " (name, caption, props, blobno) values (" + Q(name) + "," + Q(name) + ","
                 + Q(xml) + ",1)"});
    };
    page("qvpages", "p1", "<root><i1 cat=\"img\" file=\"a.png\"/><i2 cat=\"img\" file=\"\"/></root>");
    page("qvpages", "p2", "<root><i1 cat=\"img\" file=\"a.png\"/><x cat=\"cntr\" file=\"b.png\"/></root>");
    page("qvptree", "tr", "<root gimage=\"\" iimage=\"\"><n1 image=\"t.png\"/></root>");
    StoreStructure("imgs", "<imgs name=\"imgs\" caption=\"imgs\"><imgs cat=\"tstruct\"><a1>imgs</a1></imgs>"
                           "<comps><b1 img=\"b.png\"/><b2 img=\"\"/></comps></imgs>");
    for (int run = 0; run < 2; ++run) {
        const QStringList traces = RunSteps({"updateimgtable"}, "7.4.3.6");
        const QStringList kept = {"a.png|2", "b.png|1", "t.png|1"};
        // PostgreSQL has no nvl: the counts stay written and nothing is deleted.
        EXPECT_EQ(Rows("select name, imgcount from images order by name"),
                  IsPg() ? QStringList({"a.png|2", "b.png|1", "none.png|0", "print.png|0", "t.png|1"}) : kept)
            << "run " << run << '\n' << traces.join('\n').toStdString();
    }
    EXPECT_EQ(ColumnType("images", "imgcount"), IsPg() ? "numeric" : "decimal");
}

TEST_P(ConversionsOnServer, TheImageCountsHoldAcrossTheStatementsThatWriteThem)
{
    // More pictures than one count statement takes: 850 names, counts 1 to 3, and on MariaDB two
    // references that its collation makes one picture, the later in reference order deciding.
    Prepare({"delete from images", "alter table images drop column imgcount", "delete from qvpages", "delete from qvptree",
             "delete from iviews"});
    constexpr int kNames = 850;
    QStringList values{QStringLiteral("('Mix.png', 1)")};
    // "Mix.png" twice first, "mix.png" once last; the pages hold a few hundred references each.
    QStringList pages{QStringLiteral("<a cat=\"img\" file=\"Mix.png\"/><a cat=\"img\" file=\"Mix.png\"/>")};
    for (int i = 0; i < kNames; ++i) {
        values << QStringLiteral("('p%1.png', 1)").arg(i);
        if (pages.last().size() > 12000)
            pages << QString();
        for (int r = 0; r <= i % 3; ++r)
            pages.last() += QStringLiteral("<a cat=\"img\" file=\"p%1.png\"/>").arg(i);
    }
    pages.last() += QStringLiteral("<a cat=\"img\" file=\"mix.png\"/>");
    Prepare({"insert into images (name, blobno) values " + values.join(u',')});
    for (int p = 0; p < pages.size(); ++p)
        Prepare({QStringLiteral("insert into qvpages (name, caption, props, blobno) values ('pg%1', 'pg%1', ").arg(p, 2, 10,
                                                                                                              QLatin1Char('0'))
                 + Q(QStringLiteral("<root>") + pages[p] + QStringLiteral("</root>")) + QStringLiteral(", 1)")});
    const QStringList traces = RunSteps({"updateimgtable"}, "7.4.3.6");
    // 283 names each of counts 1, 2 and 3, and p849 with 1.
    EXPECT_EQ(Rows("select count(*), sum(imgcount) from images where name like 'p%'"),
              QStringList({QStringLiteral("%1|%2").arg(kNames).arg(kNames / 3 * 6 + 1)}))
        << traces.join('\n').toStdString();
    for (const int i : {0, 1, 2, 399, 400, 401, 799, 800, 849})
        EXPECT_EQ(Rows(QStringLiteral("select imgcount from images where name = 'p%1.png'").arg(i)),
                  QStringList({QString::number(i % 3 + 1)}))
            << "picture " << i;
    // PostgreSQL tells the names apart ("mix.png" names no row); MariaDB takes the later one.
    EXPECT_EQ(Rows("select imgcount from images where name = 'Mix.png'"), QStringList({IsPg() ? "2" : "1"}));
}

TEST_P(ConversionsOnServer, TheImageConversionLeavesTextAndBinaryPicturesAsTheyAre)
{
    // The list-view step reaches the conversion once its tables exist.
    Prepare({"drop table images", "create table images (name varchar(50), img " + TextType()
                                      + ", blobno numeric(3), updatedon varchar(50), primary key (name, blobno))",
             "insert into images (name, img, blobno) values ('a.png', 'old picture text', 1)"});
    QStringList traces = RunSteps({"createlviewtable"}, "7.5.0.0");
    EXPECT_EQ(traces.filter("Executing ImageUpdate").size(), 1) << traces.join('\n').toStdString();
    EXPECT_EQ(traces.filter("alter table images add imgtmp Nclob <error>").size(), 1);
    EXPECT_TRUE(traces.filter("drop column img").isEmpty()) << "nothing is dropped after the failed addition";
    EXPECT_EQ(Rows("select name, img from images"), QStringList({"a.png|old picture text"}));
    EXPECT_EQ(ColumnType("images", "imgtmp"), "");

    Prepare({"drop table images", "create table images (name varchar(50), img " + BinaryType()
                                      + ", blobno numeric(3), updatedon varchar(50), primary key (name, blobno))",
             "insert into images (name, blobno) values ('b.png', 1)"});
    traces = RunSteps({"createlviewtable"}, "7.5.0.0");
    EXPECT_EQ(traces.filter("Executing ImageUpdate").size(), 1);
    // The table made here lacks the lookup index by name, which every upgrade gives it.
    QStringList fired = traces.filter("images").filter("Firing SQL");
    fired.removeIf([](const QString& t) { return t.contains(QLatin1String("images_lname_ix")); });
    EXPECT_TRUE(fired.isEmpty()) << traces.join('\n').toStdString();
    EXPECT_EQ(BaseType("images", "img"), BinaryType());
    EXPECT_EQ(Rows("select name from images"), QStringList({"b.png"}));
}

TEST_P(ConversionsOnServer, PdfFormatsAreOrderedByTopAndParentedToTheirBoxesAfterABackup)
{
    Prepare({"delete from pdfprops"});
    const QString format =
        "<root><reportheader><h5 name=\"h5\" type=\"textbox\" top=\"5\" left=\"1\" junk=\"kept\"/>"
        "<c30 name=\"c30\" type=\"textbox\" top=\"30\" left=\"5\" fontsize=\"8\" junk=\"j\"/>"
        "<bx name=\"bx\" type=\"box\" top=\"10\" left=\"0\" width=\"100\" height=\"50\" linecolor=\"red\" "
        "linestyle=\"dash\" junk=\"j\"/><c20 name=\"c20\" type=\"image\" top=\"20\" left=\"10\" field=\"f\"/>"
        "<c25 name=\"c25\" type=\"textbox\" top=\"25\" left=\"0\"/></reportheader>"
        "<page><pageheader/><controls><p1><k2 type=\"memo\" top=\"2\" left=\"0\"/><k1 type=\"Box\" top=\"1\" left=\"0\" "
        "width=\"9\" height=\"9\"/></p1></controls></page></root>";
    for (const auto& [name, transid, xml] :
         {std::tuple{"sales", "sls", format}, std::tuple{"done", "stk", QStringLiteral("<root format=\"new\"><x/></root>")}})
        Prepare({QStringLiteral("insert into pdfprops (name, caption, props, blobno, transid) values ('%1', '%1', %2, 1, "
                                "'%3')")
                     .arg(QLatin1String(name), Q(xml), QLatin1String(transid))});
    const QStringList before = Rows("select count(*) from pdfprops");
    const QStringList traces = RunSteps({"updatepdfformat"}, "7.6.4.2");
    EXPECT_EQ(traces.filter("Update PDF -     sales").size(), 1) << traces.join('\n').toStdString();
    EXPECT_TRUE(traces.filter("Update PDF -     done").isEmpty());

    const IXMLDocument d = App->Store->GetStructure("pdfprops", "sales", "sales", QString());
    EXPECT_EQ(d->DocumentElement().Attributes("format"), "new");
    // Every moved control keeps only its groups; the never moved first one keeps all; a control
    // on the box's left edge is outside; a "Box" orders with box attributes but parents nothing.
    EXPECT_EQ(d->DocumentElement().ChildNodes().FindNode("reportheader").XML(),
              "<reportheader><h5 name=\"h5\" type=\"textbox\" top=\"5\" left=\"1\" junk=\"kept\"/>"
              "<bx name=\"bx\" type=\"box\" top=\"10\" left=\"0\" width=\"100\" height=\"50\" linecolor=\"red\" "
              "linestyle=\"dash\"/><c20 name=\"c20\" type=\"image\" top=\"20\" left=\"10\" field=\"f\" parent=\"bx\"/>"
              "<c25 name=\"c25\" type=\"textbox\" top=\"25\" left=\"0\"/>"
              "<c30 name=\"c30\" type=\"textbox\" top=\"30\" left=\"5\" fontsize=\"8\" parent=\"bx\"/></reportheader>");
    EXPECT_EQ(d->DocumentElement().ChildNodes().FindNode("page").XML(),
              "<page><pageheader/><controls><p1><k1 type=\"Box\" top=\"1\" left=\"0\" width=\"9\" height=\"9\"/>"
              "<k2 type=\"memo\" top=\"2\" left=\"0\"/></p1></controls></page>");
    EXPECT_EQ(Rows("select name, transid from pdfprops order by name"), QStringList({"done|stk", "sales|sls"}));

    const QString tables = IsPg() ? "select table_name from information_schema.tables where table_schema = "
                                    "current_schema() and table_name like 'pdfprops_%'"
                                  : "select table_name from information_schema.tables where table_schema = "
                                    "database() and table_name like 'pdfprops_%'";
    const QStringList backups = Rows(tables);
    ASSERT_EQ(backups.size(), 1) << backups.join(',').toStdString();
    EXPECT_TRUE(QRegularExpression("^pdfprops[0-9]{4}_[0-9]{6}$").match(backups[0]).hasMatch()) << backups[0].toStdString();
    EXPECT_EQ(Rows("select count(*) from " + backups[0]), before);

    // A second run makes a backup of its own and changes no format.
    const QStringList formats = Rows("select name, props from pdfprops order by name, blobno");
    const QStringList again = RunSteps({"updatepdfformat"}, "7.6.4.2");
    EXPECT_TRUE(again.filter("Update PDF -").isEmpty()) << again.join('\n').toStdString();
    EXPECT_EQ(Rows("select name, props from pdfprops order by name, blobno"), formats);
    for (const QString& b : Rows(tables))
        Prepare({"drop table " + b});
}

TEST_P(ConversionsOnServer, TheStructureStorageBecomesBinaryWithEveryDefinition)
{
    OldStructStorage();
    const QStringList expected = {"cust=Caption of cust", "o_brien=Caption of o_brien"};
    QStringList traces = RunSteps({"convertstructstorage"}, "8.0.0.0");
    EXPECT_EQ(BaseType("tstructs", "props"), BinaryType()) << traces.join('\n').toStdString();
    EXPECT_EQ(Definitions(), expected);
    EXPECT_EQ(Rows("select count(*) from tmp_tstructs"), QStringList({"2"})) << "the copy stays";
    EXPECT_EQ(traces.filter("Upgrading TStruct ").size(), 2);
    traces = RunSteps({"convertstructstorage"}, "8.0.0.0");
    EXPECT_EQ(Definitions(), expected) << "a second run writes the binary definitions back";
    EXPECT_TRUE(traces.filter("Firing SQL").isEmpty()) << traces.join('\n').toStdString();
}

TEST_P(ConversionsOnServer, AFailedCopyOfTheStructuresDropsNothing)
{
    OldStructStorage();
    // A view of the copy's name: it is no table to drop, and the copy cannot be made.
    Prepare({"create view tmp_tstructs as select name from tstructs"});
    const QStringList traces = RunSteps({"convertstructstorage"}, "8.0.0.0");
    Prepare({"drop view tmp_tstructs"});
    EXPECT_TRUE(traces.filter("drop column props").isEmpty()) << traces.join('\n').toStdString();
    EXPECT_EQ(BaseType("tstructs", "props"), TextType());
    EXPECT_EQ(Rows("select count(*) from tstructs where props is not null"), QStringList({"2"}));
}

TEST_P(ConversionsOnServer, AStructureStorageRunCutAfterAnyStatementEndsAsAnUncutRun)
{
    const QStringList expected = {"cust=Caption of cust", "o_brien=Caption of o_brien"};
    const QString add = "alter table tstructs add props " + BinaryType();
    // The statements an uncut run makes, in order; a cut after the k-th leaves the first k done.
    const QStringList done = {"create table tmp_tstructs as select * from tstructs",
                              "alter table tstructs drop column props", add};
    for (int k = 1; k <= done.size(); ++k) {
        SCOPED_TRACE(k);
        OldStructStorage();
        Prepare(done.mid(0, k));
        const QStringList traces = RunSteps({"convertstructstorage"}, "8.0.0.0");
        EXPECT_EQ(BaseType("tstructs", "props"), BinaryType()) << traces.join('\n').toStdString();
        EXPECT_EQ(Definitions(), expected) << traces.join('\n').toStdString();
        EXPECT_EQ(Rows("select count(*) from tmp_tstructs"), QStringList({"2"}));
    }
}

TEST_P(ConversionsOnServer, AStructureFailingItsReSaveDoesNotPutTheOthersBackWhenTheStepRunsAgain)
{
    OldStructStorage();
    BrokenStructure();
    TRecorderUI rec;
    TScopedUI scope(rec);
    // The broken structure keeps the flag clear, so the step's next row runs it again after the
    // rewrite: the rewritten structures stay as they are.
    const QStringList traces = RunSteps({"convertstructstorage", "upgradetstruct", "convertstructstorage"}, "8.0.0.0");
    EXPECT_EQ(Rewritten(), QStringList({"cust=False", "o_brien=False"})) << traces.join('\n').toStdString();
    EXPECT_EQ(traces.filter("Upgrading TStruct CUST").size(), 2) << "the conversion and the rewrite, not the rerun";
    // Each run of the storage step tells of it.
    EXPECT_EQ(rec.Texts(ukMessage).filter("Error in upgrading tstruct BROKEN(broken).").size(), 2)
        << rec.Texts().join('\n').toStdString();
    EXPECT_EQ(Rows("select count(*) from tstructs where name = 'broken' and props is null"), QStringList({"1"}));
    EXPECT_EQ(Rows("select count(*) from tmp_tstructs"), QStringList({"3"})) << "the copy stays";
}

TEST_P(ConversionsOnServer, AStructureRaisingAnyOtherErrorIsToldAndTheOthersAreStillConverted)
{
    OldStructStorage();
    TRecorderUI rec;
    TScopedUI scope(rec);
    // The progress step of a structure lies inside its guard: it raises for cust.
    Progress = [](const QStringList& traces) {
        if (!traces.isEmpty() && traces.last() == QLatin1String("Upgrading TStruct CUST"))
            throw std::runtime_error("the definition is too large");
    };
    const QStringList traces = RunSteps({"convertstructstorage"}, "8.0.0.0");
    Progress = nullptr;
    EXPECT_EQ(rec.Texts(ukMessage), QStringList({"Error in upgrading tstruct CUST(cust)."}));
    EXPECT_TRUE(traces.contains("the definition is too large")) << traces.join('\n').toStdString();
    EXPECT_TRUE(traces.contains("Upgrading TStruct O_BRIEN")) << traces.join('\n').toStdString();
    EXPECT_EQ(Rows("select name from tstructs where props is null"), QStringList({"cust"}));
    EXPECT_EQ(Rows("select count(*) from tstructs where name = 'o_brien' and props is not null"), QStringList({"1"}));
    EXPECT_EQ(Rows("select count(*) from tmp_tstructs"), QStringList({"2"})) << "the copy stays";
}

TEST_P(ConversionsOnServer, ARunResumedAfterACutOneTakesTheStructureWorkFromItsRecordedResults)
{
    struct TCase {
        bool broken;          // one structure fails its re-save in the first run
        QStringList results;  // the results the first run records
        int resaved;          // the structures the resumed run's storage row tries to write again
    };
    const TCase cases[] = {
        {false, {"result storageconverted", "result structureUpgraded"}, 0},
        {true, {"result structureUpgraded"}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.broken ? "a structure fails" : "every structure saved");
        OldStructStorage();
        if (c.broken)
            BrokenStructure();
        TRecorderUI rec;
        TScopedUI scope(rec);
        Journaled = true;
        JournalItems.clear();
        // The first run ends after its two rows, as a run cut off after them leaves its journal.
        RunSteps({"convertstructstorage", "upgradetstruct"}, "8.0.0.0");
        QStringList results;
        for (auto it = JournalItems.cbegin(); it != JournalItems.cend(); ++it)
            if (it.key().startsWith("result ") && it.value())
                results << it.key();
        EXPECT_EQ(results, c.results);
        // The resumed run skips the two rows done; the later rows of the same steps find the
        // work done or, for the storage, resume only the structure that was not saved.
        const QStringList traces = RunSteps(
            {"convertstructstorage", "upgradetstruct", "convertstructstorage", "upgradetstruct"}, "8.0.0.0");
        Journaled = false;
        EXPECT_EQ(traces.filter("Upgrading TStruct ").size() + traces.filter("Error in upgrading tstruct ").size(),
                  c.resaved)
            << traces.join('\n').toStdString();
        EXPECT_TRUE(traces.filter("Executing upgradeTstruct").isEmpty()) << traces.join('\n').toStdString();
        EXPECT_EQ(Rewritten(), QStringList({"cust=False", "o_brien=False"}));
        Prepare({"drop table tmp_tstructs"});
    }
}

TEST_P(ConversionsOnServer, TheHistoryBecomesOneRowPerRecord)
{
    OldHistory();
    const QStringList traces = RunSteps({"updatehistorytable"}, "7.7.6.7");
    const QString first = Lines({"<d>", "2026-01-01 10:00,ann", "<f>", "custname,0,f", "<o>", "A", "<n>", "B", "<f>",
                                 "item,2,f", "<o>", "x", "<n>", "y", "<d>", "2026-01-03 10:00,bob", "<f>", "custname,0,f",
                                 "<o>", "B", "<n>", "C", "<d>", "2026-01-02 10:00,bob", "<f>", "zzz,5,f", "<o>", "p", "<n>",
                                 "q"});
    const QString second = Lines({"<f>", "item,4,t", "<o>", "o", "<n>", "n"});
    const QStringList expected = {"1|4|t|" + first + "|1", "2|1|f|" + second + "|1"};
    EXPECT_EQ(NewHistory(), expected) << traces.join('\n').toStdString();
    EXPECT_EQ(ColumnType("temp__hsthistory", "recordid"), "");
    EXPECT_EQ(Rows("select recordid, username from nohsthistory"), QStringList({"1|ann"})) << "untracked: left alone";
    RunSteps({"updatehistorytable"}, "7.7.6.7");
    EXPECT_EQ(NewHistory(), expected) << "a second run changes nothing";

    // Cut after each statement of the conversion: the copy, the drop, the create, one record
    // written, every record written.
    const QString create = "create table hsthistory (recordid numeric(15),modno numeric(3),transdeleted varchar(1),"
                           "changedvalue text,blobno numeric(3))";
    const QList<QStringList> cuts = {
        {"create table temp__hsthistory as select * from hsthistory"},
        {"create table temp__hsthistory as select * from hsthistory", "Drop table hsthistory"},
        {"create table temp__hsthistory as select * from hsthistory", "Drop table hsthistory", create},
        {"create table temp__hsthistory as select * from hsthistory", "Drop table hsthistory", create,
         "insert into hsthistory values (2, 9, 'x', 'partial', 1)"},
        {"create table temp__hsthistory as select * from hsthistory", "Drop table hsthistory", create,
         "insert into hsthistory values (1, 4, 't', " + Q(first) + ", 1)",
         "insert into hsthistory values (2, 1, 'f', " + Q(second) + ", 1)"},
    };
    for (int k = 0; k < cuts.size(); ++k) {
        SCOPED_TRACE(k);
        OldHistory();
        Prepare(cuts[k]);
        const QStringList t = RunSteps({"updatehistorytable"}, "7.7.6.7");
        EXPECT_EQ(NewHistory(), expected) << t.join('\n').toStdString();
        EXPECT_EQ(ColumnType("temp__hsthistory", "recordid"), "");
    }
}

TEST_P(ConversionsOnServer, TheInboxPageAndViewAreTheBuiltInOnes)
{
    Prepare({"delete from qvpages where name = 'inbox'", "delete from iviews where name = 'inbox'",
             "insert into iviews (name, caption, props, blobno) values ('inbox', 'Old', 'old', 1)",
             "insert into iviews (name, caption, props, blobno) values ('inbox', 'Old', 'old2', 2)"});
    for (int run = 0; run < 2; ++run) {
        const QStringList traces = RunSteps({"updateinbox"}, "7.7.3.0");
        EXPECT_TRUE(traces.filter("<error>").isEmpty()) << traces.join('\n').toStdString();
        EXPECT_EQ(Rows("select caption, blobno, visible from qvpages where name = 'inbox'"), QStringList({"Inbox|1|F"}));
        EXPECT_EQ(Rows("select caption, blobno from iviews where name = 'inbox'"), QStringList({"Inbox|1"}));
        // Each is dated as the store dates a new definition: the same server time in the row and
        // on the document's root, which the goldens hold without.
        QStringList documents;
        for (const char* table : {"qvpages", "iviews"}) {
            SCOPED_TRACE(table);
            const QStringList stamps =
                Rows(QStringLiteral("select createdon, updatedon from %1 where name = 'inbox'").arg(QLatin1String(table)));
            ASSERT_EQ(stamps.size(), 1);
            const QString on = stamps[0].section(u'|', 1);
            EXPECT_EQ(stamps[0].section(u'|', 0, 0), on);
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{2,4}[-/]\\d{2}[-/]\\d{2,4} \\d{2}:\\d{2}:\\d{2}$"))
                            .match(on)
                            .hasMatch())
                << on.toStdString();
            QString document = Rows(QStringLiteral("select props from %1 where name = 'inbox'").arg(QLatin1String(table)))
                                   .join(QString());
            const IXMLDocument doc = LoadXMLData(document);
            ASSERT_TRUE(doc && doc->DocumentElement());
            const TXMLNode root = doc->DocumentElement();
            EXPECT_EQ(root.Attributes(QStringLiteral("updatedon")), on);
            EXPECT_EQ(root.Attributes(QStringLiteral("createdon")), on);
            for (const char* stamp : {"createdon", "createdby", "updatedon", "updatedby"})
                document.remove(QRegularExpression(QStringLiteral(" %1=\"[^\"]*\"").arg(QLatin1String(stamp))));
            documents << document;
        }
        EXPECT_EQ(documents.value(0), UpgradeGolden("inbox_page.xml", documents.value(0)));
        EXPECT_EQ(documents.value(1), UpgradeGolden("inbox_view.xml", documents.value(1)));
    }
}
