// Structures of a PostgreSQL or MariaDB source application converted into designer records of
// the PostgreSQL definition application, end to end through the structure converter.
#include "OnlineFixture.h"

#include "StringList.h"
#include "StructureRows.h"
#include "uStructInTable.h"
#include "uStructOnline.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

class Convert : public OnlineTest {
protected:
    // One designer save of the structure; answers the converter's ErrMsg.
    QString GoOnline(const QString& name, TStringList* menu = nullptr)
    {
        TstructInTable w(SrcStore.get());
        TStructOnline online(w, SrcStore.get());
        w.ForZIR = true;
        w.defQvp = DefStore.get();
        if (menu)
            w.ItemHeaderList = std::make_unique<TStringList>(*menu);
        w.Structwise(name);
        Errors = w.ConvErrList->Text();
        ErrList.clear();
        for (int i = 0; i < w.ConvErrList->Count(); ++i)
            ErrList << w.ConvErrList->Strings(i);
        return w.ErrMsg;
    }
    QString Field(const QString& table, const QString& column, const QString& where)
    {
        return DefScalar("select " + column + " from " + table + " where " + where);
    }
    void ExpectGolden(const QString& file, const QString& actual)
    {
        const QString path = QStringLiteral(QV_ONLINE_GOLDEN_DIR) + "/" + file;
        if (qEnvironmentVariableIntValue("QV_UPDATE_GOLDEN") == 1) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(actual.toUtf8() + "\n");
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(actual.split('\n'), QString::fromUtf8(in.readAll()).trimmed().split('\n'));
    }
    QString Errors;
    QStringList ErrList;
};

const char* const kCases = R"(<cases name="cases" caption="Cases">
  <cases cat="tstruct"><a1>cases</a1><a2>Cases</a2><a4>amt</a4><a6>False</a6>
    <a59><l>First line</l><l>second \ line</l></a59></cases>
  <iframes layout="Header Tabbed"/>
  <dc1 cat="dc"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>cases</a5><a6>False</a6></dc1>
  <amt cat="field"><a1>amt</a1><a2>Größe</a2><a3>Numeric</a3><a4>12</a4><a5>2</a5><a6>Accept</a6><a9>False</a9><a12>True</a12>
    <a49>^\d{6}$</a49></amt>
  <whole cat="field"><a1>whole</a1><a2>Whole</a2><a3>Numeric</a3><a4>6</a4><a5>0</a5><a6></a6><a12>True</a12></whole>
  <memo cat="field"><a1>memo</a1><a2>A\B</a2><a3>Text</a3><a4>4000</a4><a5>0</a5><a6>Accept</a6><a12>True</a12></memo>
  <docno cat="field"><a1>docno</a1><a2>Doc no</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>AutoGenerate</a6>
    <a7><a41><r1><a42>SO</a42><a44>5</a44></r1><r2><a42>SR</a42><a53>amt</a53><a45>T</a45><a54>4</a54></r2></a41></a7><a12>True</a12></docno>
  <addr cat="field"><a1>addr</a1><a2>Address</a2><a3>Character</a3><a4>50</a4><a5>0</a5><a6>Fill</a6>
    <a7><a27>nolink</a27><a28>address</a28><a29>custs</a29></a7><a12>True</a12></addr>
  <mdmap12 cat="mdmap"><a2>Stock</a2><a3>recpt</a3><a4>RAMT</a4><a5>AMT</a5><a6>nofield</a6><a7>whole</a7><a8>rcpthdr</a8>
    <a9>Add</a9><a15><l>x = y</l><l>a\b</l></a15><a16>true</a16></mdmap12>
</cases>)";

TEST_P(Convert, StructuresBecomeDesignerRecordsAsTheGoldenListing)
{
    StoreFixture("recpt", "recpt");
    StoreFixture("obrn", "o'brn");
    StoreText("cases", kCases);
    for (const char* n : {"recpt", "o'brn", "cases"})
        ClassicSave(QString::fromLatin1(n));
    for (const char* n : {"recpt", "o'brn", "cases"})
        EXPECT_EQ(GoOnline(QString::fromLatin1(n)), "") << n << Errors.toStdString();
    ExpectGolden(QStringLiteral("listing.") + GetParam() + ".txt", KitListing());
    // A second conversion replaces the rows rather than adding to them.
    const QString before = KitListing();
    EXPECT_EQ(GoOnline("recpt"), "");
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_tstruct where ntransid = 'recpt'"), "1");
    EXPECT_EQ(DefScalar("select count(*) from coretstructhdr where stransid = 'recpt'"), "2");
    (void)before;
}

TEST_P(Convert, FieldValuesOfTheCaseTable)
{
    StoreText("cases", kCases);
    StoreFixture("recpt", "recpt");
    ClassicSave("cases");
    ClassicSave("recpt");
    ASSERT_EQ(GoOnline("cases"), "") << Errors.toStdString();
    const auto f = [this](const char* name, const char* column) {
        return Field("coretstructhdr", QLatin1String(column), "name = '" + QLatin1String(name) + "'");
    };
    EXPECT_EQ(f("amt", "customdatatype"), "Decimal Number");
    EXPECT_EQ(f("amt", "fdecimal"), "2");
    EXPECT_EQ(f("amt", "pattern"), "^\\d{6}$");
    EXPECT_EQ(f("whole", "customdatatype"), "Whole Number");
    EXPECT_EQ(f("whole", "modeofentry"), "Accept");
    EXPECT_EQ(f("memo", "datawidth"), "99999");
    EXPECT_EQ(f("memo", "componenttype"), "Memo");
    EXPECT_EQ(f("memo", "caption"), "A\\B");
    EXPECT_EQ(f("docno", "customdatatype"), "Auto Generate");
    EXPECT_EQ(f("docno", "def_sequence"), "SO||5||^SR|amt||T|4");
    EXPECT_EQ(f("addr", "masterdl"), "nolink-(nolink)");
    EXPECT_EQ(f("addr", "v_sql"), "select address from custs");
    EXPECT_EQ(f("amt", "dcid"), Field("qvpdef_dc", "qvpdef_dcid", "stransid = 'cases'"));
    EXPECT_EQ(Field("qvpdef_tstruct", "purpose", "ntransid = 'cases'"), "First line\r\nsecond \\ line");
    EXPECT_EQ(Field("qvpdef_tstruct", "layouttype", "ntransid = 'cases'"), "Header Tabbed");
    EXPECT_EQ(Field("qvpdef_tstruct", "menuposition", "ntransid = 'cases'"), "Default");
    EXPECT_EQ(Field("qvpdef_tstruct", "isacoretrans", "ntransid = 'cases'"), "No");
    // The save control field's label comes from the classic field rows: the "*" of a field that
    // may not be empty goes, also after letters beyond ASCII.
    EXPECT_EQ(Field("qvpdef_tstruct", "savecontrolfielddl", "ntransid = 'cases'"), "Größe-(amt)");
    EXPECT_EQ(Field("qvpdef_mdmap", "ctmd", "stransid = 'cases'"), "12");
    EXPECT_EQ(Field("qvpdef_mdmap", "maptext", "stransid = 'cases'"), "x = y\r\na\\b");
    EXPECT_EQ(Field("qvpdef_mdmap", "masterfielddl", "stransid = 'cases'"), "Amount-(RAMT)");
    EXPECT_EQ(Field("qvpdef_mdmap", "mastersearchfielddl", "stransid = 'cases'"), "nofield-(nofield)");
    EXPECT_EQ(Field("qvpdef_mdmap", "detailsearchfielddl", "stransid = 'cases'"), "Whole-(whole)");
    EXPECT_EQ(Field("qvpdef_mdmap", "definebyscript", "stransid = 'cases'"), "No");
    EXPECT_EQ(Field("qvpdef_mdmap", "mastertransaction", "stransid = 'cases'"),
              IsPg() ? "Receipt-(recpt)" : "Receipt(recpt)");
}

TEST_P(Convert, MenuPlacementFromTheMap)
{
    StoreFixture("recpt", "recpt");
    TStringList menu;
    menu.Add("trecpt=p12~~Sales\\Receipts~~A");
    ASSERT_EQ(GoOnline("recpt", &menu), "") << Errors.toStdString();
    EXPECT_EQ(DefSelect("select pageid, menulist, menuposition, isacoretrans from qvpdef_tstruct"),
              (QList<QStringList>{{"p12", "Sales\\Receipts", "Add Under", "Yes"}}));
}

TEST_P(Convert, AFailingStatementRollsTheStructureBack)
{
    StoreFixture("recpt", "recpt");
    ASSERT_EQ(GoOnline("recpt"), "") << Errors.toStdString();
    const QString before = KitListing();
    DefAdmin->Exec("alter table qvpdef_dc add constraint no_receipt check (caption <> 'Receipt') not valid");
    EXPECT_EQ(GoOnline("recpt"), "Error in - recpt: Error");
    ASSERT_EQ(ErrList.size(), 4) << Errors.toStdString();
    EXPECT_EQ(ErrList[0], " ");
    EXPECT_TRUE(ErrList[1].contains("no_receipt")) << ErrList[1].toStdString();
    EXPECT_TRUE(ErrList[2].startsWith("insert into qvpdef_dc ")) << ErrList[2].toStdString();
    EXPECT_EQ(ErrList[3], "Error in - recpt: Error");
    EXPECT_EQ(KitListing(), before);
}

TEST_P(Convert, AStepThatCannotBeConvertedChangesNothing)
{
    StoreFixture("sales", "sales");
    StoreFixture("recpt", "recpt");
    const QString before = KitListing();
    const QString err = GoOnline("sales");
    EXPECT_TRUE(err.startsWith("Error in - sales: save ")) << err.toStdString();
    EXPECT_EQ(ErrList, QStringList{err});
    EXPECT_EQ(KitListing(), before);
}

TEST_P(Convert, TheToolbarMigrationFollowsTheCommit)
{
    StoreFixture("recpt", "recpt");
    DefAdmin->Exec("create or replace function pr_go_online_qvpdef_toolbar(pname varchar, pstype varchar) returns void "
                   "language plpgsql as $$ begin raise exception 'toolbar refused for %', pname; end; $$");
    const QString err = GoOnline("recpt");
    EXPECT_TRUE(err.startsWith("Error in - recpt: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("toolbar refused for recpt")) << err.toStdString();
    EXPECT_EQ(DefScalar("select count(*) from qvpdef_tstruct where ntransid = 'recpt'"), "1");
}

TEST_P(Convert, TheTriggerIsOffWhileTheHeaderIsWritten)
{
    StoreFixture("recpt", "recpt");
    ASSERT_EQ(GoOnline("recpt"), "") << Errors.toStdString();
    EXPECT_EQ(DefScalar("select count(*) from qvtoolbar"), "0");
    EXPECT_EQ(DefScalar("select count(*) from pg_trigger where tgname = 'insert_toolbar' and tgenabled = 'O'"), "1");
}

TEST_P(Convert, TrackedUsersAndFieldsBecomeRowsOfTheHeadersGrid)
{
    StoreText("trk", "<trk name=\"trk\" caption=\"Tracked\"><trk cat=\"tstruct\"><a1>trk</a1><a2>Tracked</a2>"
                     "<a6 track=\"t\" tchng=\"y\" ausers=\"t\" aflds=\"f\"><a21><u>admin</u><u>clerk</u><u>boss</u></a21>"
                     "<a22><f>f1</f></a22></a6></trk>"
                     "<dc1 cat=\"dc\"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>trk</a5><a6>False</a6></dc1>"
                     "<f1 cat=\"field\"><a1>f1</a1><a2>F1</a2><a3>Character</a3><a4>5</a4><a5>0</a5><a6>Accept</a6>"
                     "<a12>True</a12></f1></trk>");
    ASSERT_EQ(GoOnline("trk"), "") << Errors.toStdString();
    const QList<QStringList> head =
        DefSelect("select ttrackchanges, trackchangesmadeby, trackchangesfield from qvpdef_tstruct");
    ASSERT_EQ(head.size(), 1);
    const QList<QStringList> rows = DefSelect(
        "select tstruct_mst_detailsrow, mastertransid, selected_user, fields from tstruct_mst_details order by 1");
    EXPECT_EQ(head.front(), (QStringList{"T", "Selected Users", "Selected Fields"}));
    EXPECT_EQ(rows, (QList<QStringList>{{"1", "trk", "admin", "f1"}, {"2", "trk", "clerk", "<null>"},
                                        {"3", "trk", "boss", "<null>"}}));
    // The grid rows go with their structure's deletes.
    ASSERT_EQ(GoOnline("trk"), "") << Errors.toStdString();
    EXPECT_EQ(DefSelect("select count(*) from tstruct_mst_details").front().front(), QString::number(rows.size()));
}

INSTANTIATE_TEST_SUITE_P(Servers, Convert, ::testing::Values("PG", "MY"));

} // namespace
