// Validation of converted definitions: structures and an iview of a PostgreSQL or MariaDB source
// converted into designer records, then each record loaded again into its designer structure and
// put through the pass of a save. A designer structure made stricter after the conversion makes
// its records fail.
#include "OnlineFixture.h"

#include "IviewDocs.h"
#include "StringList.h"
#include "uDesignerKit.h"
#include "uIViewTables.h"
#include "uIviewOnline.h"
#include "uOnlineValidate.h"
#include "uStructInTable.h"
#include "uStructOnline.h"

#include <gtest/gtest.h>

namespace {

// Two select fields and a field whose mode is "Select" (capital S), which is written with NF_AG.
const char* const kPicks = R"(<picks name="picks" caption="Picks">
  <picks cat="tstruct"><a1>picks</a1><a2>Picks</a2><a6>False</a6></picks>
  <dc1 cat="dc"><a1>dc1</a1><a2>Head</a2><a3>1</a3><a5>picks</a5><a6>False</a6></dc1>
  <size cat="field"><a1>size</a1><a2>Size</a2><a3>Character</a3><a4>10</a4><a5>0</a5><a6>select</a6><a12>True</a12>
    <a7><a25><v>S</v><v>M</v><v>L</v></a25></a7><a31 ctype="Radio group" type="h"/></size>
  <item cat="field"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>select</a6><a12>True</a12>
    <a7><a26 cap="nosc" stype="sql">code</a26><a22><l>select code from items</l></a22><a20>300</a20></a7></item>
  <note cat="field"><a1>note</a1><a2>Note</a2><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Select</a6><a12>True</a12></note>
</picks>)";

class Validate : public OnlineTest {
protected:
    void Convert(const QString& name)
    {
        TstructInTable w(SrcStore.get());
        TStructOnline online(w, SrcStore.get());
        w.ForZIR = true;
        w.defQvp = DefStore.get();
        w.Structwise(name);
        ASSERT_EQ(w.ErrMsg, "") << w.ConvErrList->Text().toStdString();
    }
    void ConvertIview(const QString& name, const IXMLDocument& doc)
    {
        SrcStore->SetStructure(QStringLiteral("iviews"), name, doc->DocumentElement().Attributes(QStringLiteral("caption")),
                               doc, false);
        ASSERT_EQ(ConvertIviewOnline(SrcStore.get(), DefStore.get(), nullptr, name), "");
    }
    QStringList ValidateStruct(const QString& name)
    {
        TstructInTable w(SrcStore.get());
        w.ForZIR = true;
        w.defQvp = DefStore.get();
        TStructValidate v(w);
        v.ValidateStructure(name);
        QStringList out;
        for (int i = 0; i < w.ValidateErrList->Count(); ++i)
            out << w.ValidateErrList->Strings(i);
        return out;
    }
    QStringList ValidateIview(const QString& name)
    {
        TIViewTables t(SrcStore.get());
        t.ForZIR = true;
        t.defQvp = DefStore.get();
        TIviewValidate v(t);
        v.ValidateStructure(name);
        return t.ValidateErrList;
    }
    // The designer structure stored again with a validation expression on one of its fields.
    void Stricter(const char* structure, const char* field, const QString& validate)
    {
        const TDesignerKit::TStructure* s = TDesignerKit::Find(QLatin1String(structure));
        ASSERT_NE(s, nullptr);
        IXMLDocument doc = TDesignerKit::StructureXml(*s);
        const TXMLNode f = doc->DocumentElement().ChildNodes().FindNode(QLatin1String(field));
        ASSERT_TRUE(f) << field;
        f.AddChild(QStringLiteral("a14")).SetText(validate);
        DefStore->SetStructure(QStringLiteral("tstructs"), s->Name, s->Caption, doc, false);
    }
};

TEST_P(Validate, ConvertedDefinitionsValidate)
{
    StoreFixture("recpt", "recpt");
    StoreFixture("obrn", "o'brn");
    StoreText("picks", kPicks);
    ClassicSave("picks");
    Convert("recpt");
    Convert("o'brn");
    Convert("picks");
    ConvertIview("emps", FullIview("emps"));
    EXPECT_EQ(ValidateStruct("recpt"), QStringList());
    EXPECT_EQ(ValidateStruct("o'brn"), QStringList());
    EXPECT_EQ(ValidateStruct("picks"), QStringList());
    EXPECT_EQ(ValidateIview("emps"), QStringList());
    // A definition with no designer records has nothing to fail.
    EXPECT_EQ(ValidateStruct("none"), QStringList());
    EXPECT_EQ(ValidateIview("none"), QStringList());
}

TEST_P(Validate, AFailingFrameGivesTheExactBlock)
{
    StoreFixture("recpt", "recpt");
    Convert("recpt");
    Stricter("ad__d", "caption", "caption = {never}");
    EXPECT_EQ(ValidateStruct("recpt"), (QStringList{"", ">>Error in saving dc Receipt(dc1)", "caption is not valid"}));
    // The structure header has no empty line before its header line.
    Stricter("ad__t", "caption", "caption = {never}");
    EXPECT_EQ(ValidateStruct("recpt"), (QStringList{">>Error in saving tstruct", "caption is not valid", "",
                                                    ">>Error in saving dc Receipt(dc1)", "caption is not valid"}));
}

TEST_P(Validate, TwoFailingColumnsGiveTwoBlocks)
{
    ConvertIview("emps", FullIview("emps"));
    Stricter("ad_ic", "F_NAME", "F_NAME = {never}");
    const QStringList got = ValidateIview("emps");
    ASSERT_EQ(got.size(), 6) << got.join(" | ").toStdString();
    EXPECT_EQ(got.mid(0, 3), (QStringList{"", ">>Error in saving column Emp no(empno)", "F_NAME is not valid"}));
    EXPECT_EQ(got.mid(3, 3), (QStringList{"", ">>Error in saving column Name(ename)", "F_NAME is not valid"}));
}

TEST_P(Validate, SelectFieldsAreCheckedAsSelectFieldsOnly)
{
    // The plain field structure fails every record; the select fields' structure passes them. The
    // "Select" field was written as a plain field and is checked as one.
    StoreText("picks", kPicks);
    ClassicSave("picks");
    Convert("picks");
    Stricter("NF_AG", "name", "name = {never}");
    EXPECT_EQ(ValidateStruct("picks"), (QStringList{"", ">>Error in saving field Note(note)", "name is not valid"}));
    struct Case {
        const char* mode;
        bool select;
    } cases[] = {{"Select From List", true}, {"Select From Form", true}, {"Select From Sql", true},
                 {"Select", false},          {"select", false},          {"Select From", false},
                 {"select from list", false}, {"Accept", false},         {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TStructValidate::IsSelectFieldMode(QLatin1String(c.mode)), c.select) << c.mode;
}

TEST_P(Validate, AFailureOutsideARecordEndsTheChecks)
{
    StoreFixture("recpt", "recpt");
    Convert("recpt");
    Stricter("ad__d", "caption", "caption = {never}");
    DefAdmin->Exec("drop table qvpdef_mdmap cascade");
    const QStringList got = ValidateStruct("recpt");
    ASSERT_EQ(got.size(), 4) << got.join(" | ").toStdString();
    EXPECT_EQ(got.mid(0, 3), (QStringList{"", ">>Error in saving dc Receipt(dc1)", "caption is not valid"}));
    EXPECT_TRUE(got.at(3).startsWith("Error in - recpt: ")) << got.at(3).toStdString();
    EXPECT_TRUE(got.at(3).contains("qvpdef_mdmap")) << got.at(3).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, Validate, ::testing::Values("PG", "MY"));

} // namespace
