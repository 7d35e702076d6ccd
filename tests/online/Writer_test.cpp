// The designer kit and the designer record writer on the PostgreSQL definition application.
#include "OnlineFixture.h"

#include "StringList.h"
#include "UMarvexEVAL.h"
#include "uDesignerKit.h"
#include "uDesignerSet.h"
#include "uStructDef.h"
#include "uStructInTable.h"
#include "uStructOnline.h"
#include "uValidate.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Checks the designer kit and the record writer against a PostgreSQL application, from installing
// the kit to the insert statements built from a record's values. Tests of the writer store a
// structure on table wtst through StoreDesigner, with its fields written by Fld, then open it in a
// TDesignerSet with Prepare. SetValue fills the record, Compute works out a field from values
// already set, and SaveData turns the record into statements and empties it. SourceQueries
// compares query texts alone and needs no server.
class Writer : public OnlineTest {
protected:
    // A small designer structure of the definition application on table wtst.
    void StoreDesigner(const QString& fields)
    {
        // The dc stored below names wtst as its table in a5, so both must keep the same name. The
        // statement has no "if not exists", so a second call against the same database would fail.
        DefAdmin->Exec("create table wtst (wtstid numeric(16), sourceid numeric(16), code text, qty numeric(10,2), "
                       "pick text, calc text, upper_pick text)");
        // The fields are joined into the XML as they come, after dc1, so the caller must hand over
        // complete, well-formed field elements such as those Fld returns.
        DefStore->SetStructure("tstructs", "ad_wtst", "Writer test",
                               LoadXMLData("<ad_wtst name=\"ad_wtst\" caption=\"Writer test\"><ad_wtst cat=\"tstruct\">"
                                           "<a1>ad_wtst</a1><a2>Writer test</a2></ad_wtst><dc1 cat=\"dc\"><a1>dc1</a1>"
                                           "<a3>1</a3><a5>wtst</a5><a6>False</a6></dc1>"
                                           + fields + "</ad_wtst>"),
                               false);
    }
    // The name serves as tag, a1 and a2 at once, so it must be a valid XML tag name. Nothing is
    // escaped. The text in more goes in just before the closing tag, as the a13 expression of a
    // computed field does. The decimals test replaces the literal "<a5>0</a5>", so that piece must
    // keep its form.
    static QString Fld(const QString& name, const QString& type, const QString& mode, const QString& more = {})
    {
        return "<" + name + " cat=\"field\"><a1>" + name + "</a1><a2>" + name + "</a2><a3>" + type
               + "</a3><a4>20</a4><a5>0</a5><a6>" + mode + "</a6><a12>True</a12>" + more + "</" + name + ">";
    }
};

TEST_P(Writer, KitInstallAddsWhatIsMissingOnlyOnce)
{
    // A count of exactly 1 catches a table that was left out as well as one found twice. No
    // Install has been called in this test yet, so the kit must already be there from the set-up.
    for (const char* t : kKitTables)
        EXPECT_EQ(DefScalar("select count(*) from pg_class where relname = '" + QString::fromLatin1(t) + "'"), "1") << t;
    EXPECT_EQ(DefScalar("select count(*) from pg_trigger where tgname = 'insert_toolbar'"), "1");
    for (const auto& s : TDesignerKit::Structures())
        EXPECT_EQ(DefScalar("select count(*) from tstructs where name = '" + s.Name + "'"), "1") << s.Name.toStdString();
    // Install returns the names of what it added, so a second run on a complete application gives
    // an empty list.
    EXPECT_TRUE(TDesignerKit::Install(DefStore.get()).isEmpty());
    // A designer structure of the application's own is kept.
    DefAdmin->Exec("update tstructs set caption = 'Own header' where name = 'ad__t'");
    DefAdmin->Exec("drop table qvpdef_script");
    // One dropped table gives a list of one entry. The caption changed above must survive the same
    // call, which shows that Install fills gaps and does not write existing structures again.
    EXPECT_EQ(TDesignerKit::Install(DefStore.get()), QStringList{"table qvpdef_script"});
    EXPECT_EQ(DefScalar("select caption from tstructs where name = 'ad__t'"), "Own header");
}

TEST_P(Writer, OpeningDeclaresNumbersAndBindsEntryRoutinesByMode)
{
    StoreDesigner(Fld("code", "Character", "Accept") + Fld("qty", "Numeric", "Accept")
                  + Fld("pick", "Character", "select") + Fld("upper_pick", "Character", "Select")
                  + Fld("calc", "Character", "Calculate", "<a13>code + {!}</a13>"));
    TDesignerSet set("uStructInTable");
    // Parser, Def and FldIdxList are read after this call, which loads the structure into the set.
    set.Prepare(DefStore.get(), "ad_wtst", true);
    // Before any value: the number is known as "0", the computed field as empty.
    EXPECT_EQ(set.Parser->GetVarValue("qty"), "0");
    EXPECT_TRUE(set.Def->GetField("pick")->EnterFieldProc != nullptr);
    EXPECT_TRUE(set.Def->GetField("calc")->EnterFieldProc != nullptr);
    EXPECT_TRUE(set.Def->GetField("code")->EnterFieldProc != nullptr);
    // The value of code must be set before calc is computed, since the expression reads it: "A1"
    // plus the text "!" gives "A1!".
    set.SetValue("code", 1, "A1", "", 0, 0, 0);
    set.Compute("calc");
    EXPECT_EQ(set.Def->GetFieldValue("calc", 1), "A1!");
    // A name the structure lacks: searched once, remembered with -1, nothing changes.
    set.SetValue("nosuch", 1, "x", "", 0, 0, 0);
    set.SetValue("NoSuch", 1, "y", "", 0, 0, 0);
    // The list holds "code" and "nosuch". "NoSuch" adds no third entry, so names are looked up
    // without regard to case.
    EXPECT_EQ(set.FldIdxList->Count(), 2);
    EXPECT_EQ(set.FldIdxList->Values("nosuch"), "-1");
    TStringList script;
    set.SaveData(script);
    // One record gives one insert statement. The two values given for the unknown field leave no
    // trace in the script.
    ASSERT_EQ(script.Count(), 1) << script.Text().toStdString();
    EXPECT_TRUE(script.Strings(0).startsWith("insert into wtst ")) << script.Strings(0).toStdString();
    EXPECT_TRUE(script.Strings(0).contains("'A1!'"));
    // SaveData has emptied the record, so a value that is still needed must be read before saving.
    EXPECT_EQ(set.Def->GetFieldValue("code", 1), "");
    // Freeing twice must do no harm, and the set counts as closed afterwards.
    set.Free();
    set.Free();
    EXPECT_FALSE(set.IsOpen());
}

TEST_P(Writer, SelectInCapitalsGetsTheEntryRoutineOfItsLowerCase)
{
    // The model keeps the mode of entry lower-cased, so "Select" and "select" bind alike; only
    // modes outside the five get none. Kept on purpose against the rule that a capital "Select"
    // gets no routine; docs/ARCHITECTURE.md (data-entry engine) says why.
    StoreDesigner(Fld("code", "Character", "Other") + Fld("pick", "Character", "Select"));
    TDesignerSet set("uStructInTable");
    set.Prepare(DefStore.get(), "ad_wtst", false);
    EXPECT_TRUE(set.Def->GetField("code")->EnterFieldProc == nullptr);
    EXPECT_TRUE(set.Def->GetField("pick")->EnterFieldProc != nullptr);
}

TEST_P(Writer, RegisterSourceFieldsStopsAtAnImageField)
{
    // The order of the fields matters: f4 stands behind the image field f3, so a registration that
    // stops at f3 cannot reach it.
    StoreText("img", "<img name=\"img\" caption=\"Img\"><img cat=\"tstruct\"><a1>img</a1><a2>Img</a2></img>"
                     "<dc1 cat=\"dc\"><a1>dc1</a1><a3>1</a3><a5>img</a5><a6>False</a6></dc1>"
                     + Fld("f1", "Character", "Accept") + Fld("f2", "Numeric", "Accept")
                     + Fld("f3", "Image", "Accept") + Fld("f4", "Date/Time", "Accept") + "</img>");
    TstructInTable w(SrcStore.get());
    TStructOnline online(w, SrcStore.get());
    online.OpenSource("img");
    for (const char* upTo : {"f1", "f4", "nosuch"}) {
        // A new evaluator for each pass keeps the variables of the pass before from hiding a field
        // that was not registered.
        TMarvexEVAL e(DefStore.get());
        online.RegisterSourceFields(QString::fromLatin1(upTo), &e);
        EXPECT_EQ(e.GetVarValue("f1"), "1") << upTo;
        // With "f1" the registration ends before f2, which then reads as empty. "f4" and "nosuch"
        // both run on until the image field, so f2 is registered for them.
        EXPECT_EQ(e.GetVarValue("f2"), QLatin1String(upTo) == QLatin1String("f1") ? "" : "197509") << upTo;
        EXPECT_EQ(e.VarIndex("f3"), -1) << upTo;
        EXPECT_EQ(e.VarIndex("f4"), -1) << upTo;
    }
}

// Each type is checked for the form it must hold and for one it must not. The difference matters:
// in MySQL's default mode || is a logical OR, so a caption joined with it would come out as a
// number.
TEST(SourceQueries, EachDatabaseTypeGetsItsOwnFunctions)
{
    const struct {
        const char* type;
        const char* caption;  // the field caption query holds this
        const char* notThere; // and not this
        const char* ncap;     // the structure list's caption form
    } cases[] = {
        {"oracle", "substr(caption, length(caption), 1) = '*'", "concat(", "caption || '-(' || name || ')' as varchar(100)"},
        {"mysql", "substring(caption, char_length(caption), 1) = '*'", "||", "concat(caption, '(', name, ')') as char(100)"},
        {"mariadb", "char_length(caption) - 1", "||", "concat(caption, '(', name, ')') as char(100)"},
        {"ms sql", "substring(caption, len(caption), 1) = '*'", "||", "concat(caption, '(', name, ')') as varchar(100)"},
        {"postgre", "substring(caption, length(caption), 1) = '*'", "concat(", "caption || '-(' || name || ')' as varchar(100)"},
    };
    for (const auto& c : cases) {
        const QString q = TStructOnline::FieldCaptionQuery(QString::fromLatin1(c.type));
        EXPECT_TRUE(q.contains(QLatin1String(c.caption))) << c.type << ": " << q.toStdString();
        EXPECT_FALSE(q.contains(QLatin1String(c.notThere))) << c.type;
        // The structure name is lower-cased on the column's side, so the value bound to
        // :fromtransid must be lower-case to match.
        EXPECT_TRUE(q.endsWith("from qvpflds where lower(tstruct) = :fromtransid")) << c.type;
        EXPECT_TRUE(TStructOnline::StructureListQuery(QString::fromLatin1(c.type)).contains(QLatin1String(c.ncap))) << c.type;
    }
}

TEST_P(Writer, ANumberOfAFieldWithDecimalsIsComputedWithThem)
{
    QString qty = Fld("qty", "Numeric", "Accept");
    // Fld writes fields without decimals, so the a5 element is exchanged to give qty two of them.
    qty.replace("<a5>0</a5>", "<a5>2</a5>");
    StoreDesigner(Fld("code", "Character", "Accept") + qty);
    TDesignerSet set("uStructInTable");
    set.Prepare(DefStore.get(), "ad_wtst", false);
    // Short values are filled up with zeros, longer ones brought down to two decimals, and an
    // empty value counts as zero: "5" gives "5.00" and "" gives "0.00".
    const struct {
        const char* value;
        const char* computed;
    } cases[] = {{"5", "5.00"}, {"5.1", "5.10"}, {"5.12345", "5.12"}, {"", "0.00"}};
    for (const auto& c : cases) {
        set.SetValue("qty", 1, c.value, QString(), 0, 0, 0);
        set.Compute("qty");
        EXPECT_EQ(set.Def->GetFieldValue("qty", 1), c.computed) << c.value;
    }
    // Without decimals the text stays as it is.
    set.SetValue("code", 1, "5", QString(), 0, 0, 0);
    set.Compute("code");
    EXPECT_EQ(set.Def->GetFieldValue("code", 1), "5");
}

// A record whose gen map fails and whose master-detail map names a missing master table: the
// record's own statements are kept and the failure is one log line. (The map of the record itself
// queues no master rows in the writer, so only the gen map's failure reaches the line.)
TEST_P(Writer, AFailingGenMapIsLoggedInOneLineAndTheRecordKept)
{
    DefAdmin->Exec("create table wtgt (wtgtid numeric(16), sourceid numeric(16), n1 numeric(10))");
    DefStore->SetStructure("tstructs", "ad_wtgt", "Writer target",
                           LoadXMLData("<ad_wtgt name=\"ad_wtgt\" caption=\"Writer target\"><ad_wtgt cat=\"tstruct\">"
                                       "<a1>ad_wtgt</a1><a2>Writer target</a2></ad_wtgt><dc1 cat=\"dc\"><a1>dc1</a1>"
                                       "<a3>1</a3><a5>wtgt</a5><a6>False</a6></dc1>"
                                       + Fld("n1", "Numeric", "Accept") + "</ad_wtgt>"),
                           false);
    // The gen map gives the numeric field n1 the text "not a number", which is what makes it fail.
    // The master-detail map points at nosuchmaster, a table this test does not create.
    StoreDesigner(Fld("code", "Character", "Accept") + Fld("qty", "Numeric", "Accept")
                  + "<gm1 cat=\"genmap\"><a1>gm1</a1><a2>To target</a2><a3>ad_wtgt</a3><a4>dc1</a4><a6>True</a6>"
                    "<a8><n1 type=\"value\">not a number</n1></a8></gm1>"
                    "<md1 cat=\"mdmap\"><a2>Stock</a2><a3>ad_wtgt</a3><a4>n1</a4><a5>qty</a5><a6>wtgtid</a6>"
                    "<a7>code</a7><a8>nosuchmaster</a8><a9>Add</a9><a16>False</a16></md1>");
    TDesignerSet set("uStructInTable");
    set.Prepare(DefStore.get(), "ad_wtst", true);
    set.SetValue("code", 1, "c1", QString(), 0, 0, 0);
    set.SetValue("qty", 1, "3", QString(), 0, 0, 0);
    TStringList script;
    const QString conn = Def->Connection->ConnectionName;
    // The test opens the transaction itself and rolls it back after the save. The script is a list
    // in memory, so it can still be read afterwards.
    Def->StartTransaction(conn);
    EXPECT_NO_THROW(set.SaveData(script));
    Def->RollBack(conn);
    EXPECT_TRUE(script.Text().contains("insert into wtst")) << script.Text().toStdString();
    // The log prefix carries the name the set was constructed with, so the filter finds the lines
    // of this writer's SaveData.
    const QStringList lines = LogText().split('\n').filter("\\uStructInTable\\SaveData - ");
    ASSERT_EQ(lines.size(), 1) << LogText().toStdString();
    EXPECT_TRUE(lines[0].contains("not a number")) << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, Writer, ::testing::Values("PG"));

} // namespace
