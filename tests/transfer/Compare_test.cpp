// The definition comparison on pairs of small definitions: the value comparers, the header,
// frame and field comparisons with the order of their details and events, the basic-property
// rule with its width-change text, and the iview comparison.
#include "DefinitionText.h"

#include "DbTestSupport.h" // readable texts in failures

#include "StringList.h"
#include "uImportDiff_Compare.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uStructDef.h"
#include "uViewDef.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Every detail and event as one line, in the order they happened.
struct Recorder {
    // One log shared by the handlers set in Attach. The first letter gives the kind: N created, D
    // deleted, M modified, U unmodified, E event. Details and events go into the same list, so a
    // test can check that an event comes before or after a given detail.
    QStringList lines;

    // The handlers capture this, so a recorder has to stay at its address and outlive the
    // comparisons run on c. It must not be copied or moved after attaching.
    void Attach(TDefinitionCompare& c)
    {
        c.Sink.Created = [this](const QString& t, const QString& n) { lines << "N|" + t + "|" + n; };
        c.Sink.Deleted = [this](const QString& t, const QString& n) { lines << "D|" + t + "|" + n; };
        // The old value is written before the new one: a width going from 10 to 20 on field a
        // reads "M|InputField|a|Width|10|20". An empty value leaves two pipes next to each other.
        c.Sink.Modified = [this](const QString& t, const QString& n, const QString& p, const QString& o,
                                 const QString& v) { lines << "M|" + t + "|" + n + "|" + p + "|" + o + "|" + v; };
        c.Sink.UnModified = [this](const QString& t, const QString& n, const QString& p, const QString& v) {
            lines << "U|" + t + "|" + n + "|" + p + "|" + v;
        };
        // Builds one handler per event name, so four events share one body. The inner lambda keeps
        // ev as a bare pointer, which holds because the callers pass string literals. The empty
        // answer stands for success.
        const auto field = [this](const char* ev) {
            return [this, ev](TFld* f, const QString& schema, const QString& transid, TStringList*) {
                lines << QString("E|") + ev + "|" + f->FieldName + "|" + schema + "|" + transid;
                return QString();
            };
        };
        c.OnCreateField = field("OnCreateField");
        c.OnDeleteField = field("OnDeleteField");
        c.OnSaveValueChange = field("OnSaveValueChange");
        c.OnSourceKeyChange = field("OnSourceKeyChange");
        // The one handler whose answer a test can choose. With BasicResult filled, the comparison
        // sees the change of the basic properties as refused.
        c.OnFieldBasicPropertiesChange = [this](TFld* f, const QString&, const QString&, TStringList*) {
            lines << "E|OnFieldBasicPropertiesChange|" + f->FieldName;
            return BasicResult;
        };
        // The new field comes first in the arguments, but the line shows old before new, as in
        // "E|OnModeOfEntryChange|a|accept>autogenerate".
        c.OnModeOfEntryChange = [this](TFld* n, TFld* o, const QString&, const QString&, const QString&,
                                       const QString&, TStringList*) {
            lines << "E|OnModeOfEntryChange|" + n->FieldName + "|" + o->ModeofEntry + ">" + n->ModeofEntry;
            return QString();
        };
        // Same scheme as for the fields, with the frame's own table followed by the primary table:
        // adding a frame on invtax to a structure led by invhdr gives
        // "E|OnCreateDC|invtax|invhdr".
        const auto frame = [this](const char* ev) {
            return [this, ev](TFrm* f, const QString&, const QString& primary, const QString&, TStringList*) {
                lines << QString("E|") + ev + "|" + f->TableName + "|" + primary;
                return QString();
            };
        };
        c.OnCreateDC = frame("OnCreateDC");
        c.OnDeleteDC = frame("OnDeleteDC");
        c.OnAsGridChange = frame("OnAsGridChange");
        // Old name before new name. A schema set for the first time leaves the left side empty:
        // "E|OnSchemaNameChange|>sales".
        c.OnSchemaNameChange = [this](TStructDef* n, TStructDef* o, TStringList*) {
            lines << "E|OnSchemaNameChange|" + o->SchemaName + ">" + n->SchemaName;
            return QString();
        };
        // These handlers answer with a bool instead of a text, so success is true here, not an
        // empty string.
        const auto table = [this](const char* ev) {
            return [this, ev](bool flag, const QString&, const QString& transid, TStringList*) {
                lines << QString("E|") + ev + "|" + (flag ? "on" : "off") + "|" + transid;
                return true;
            };
        };
        c.OnCreateorDeleteHistoryTable = table("OnCreateorDeleteHistoryTable");
        c.OnCreateorDeleteAttachTable = table("OnCreateorDeleteAttachTable");
        c.OnCreateorDeleteWorkflowTable = table("OnCreateorDeleteWorkflowTable");
    }
    // The prefix is a regular expression, not plain text, so callers must escape the pipe. An
    // unescaped "U|" would mean "U or nothing" and match every line, while a class such as
    // "[NDM]\\|" picks several kinds at once.
    QStringList Starting(const QString& prefix) const { return lines.filter(QRegularExpression("^" + prefix)); }
    // Lines that are not unmodified details.
    QStringList Changes() const
    {
        // Events stay in along with created, deleted and modified details, in their recorded
        // order. The pipe is literal here, since startsWith takes plain text.
        QStringList out;
        for (const QString& l : lines)
            if (!l.startsWith("U|"))
                out << l;
        return out;
    }
    // Empty by default, which the comparison takes as agreement. Any other text is a refusal and
    // is carried on into the error texts.
    QString BasicResult;
};

// Ties one comparer to one recorder for the whole test. Lines pile up over several comparisons, so
// tests that loop over cases clear Rec.lines at the start of each round.
class CompareTest : public DefinitionTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, before this fixture prepares its own members.
        DefinitionTest::SetUp();
        Rec.Attach(C);
        // The comparer puts both into the text for a refused width change, in the form "Invoice
        // [sinv]".
        C.Transid = "sinv";
        C.Caption = "Invoice";
    }
    // The default header only names the structure, so most tests vary nothing but the elements.
    // Header tests pass their own property text instead.
    std::unique_ptr<TStructDef> Make(const QString& elements, const QString& props = "<a1>sinv</a1>")
    {
        return Load(elements, props);
    }
    // Compares the structures as the engine does after both versions loaded.
    void Run(TStructDef* n, TStructDef* o)
    {
        // The header goes first, so its details and events stand before those of frames and fields
        // in the log.
        C.CompareTStructProps(n, o, "TStruct", n->Transid);
        // The empty lists go in for both sides, so what they contribute cannot differ, and the log
        // depends on the two structures alone.
        C.CompareElements(n, o, NoDefs, NoDefs, NoMaps, NoMaps);
    }

    TDefinitionCompare C;
    Recorder Rec;
    // Stay empty in all tests. CompareElements takes such a list for each side, and the same
    // object can serve as both because nothing is put into it.
    std::vector<std::unique_ptr<TDef>> NoDefs;
    std::vector<std::unique_ptr<TStoreDataRec>> NoMaps;
};

// Two frames, the second a grid, with three saved fields.
QString Invoice(const QString& extraFields = QString())
{
    // In these texts a5 of a frame is its table and a6 its grid flag, while a12 of a field is its
    // save flag. A field belongs to the frame written before it, so docno and custid fall into dc1
    // on invhdr, and qty and any extra fields into dc2 on invdtl.
    return Dc(1, "<a5>invhdr</a5>") + Field("docno", "<a12>True</a12>") + Field("custid", "<a12>True</a12>")
           + Dc(2, "<a5>invdtl</a5><a6>True</a6>") + Field("qty", "<a12>True</a12>") + extraFields;
}

TEST_F(CompareTest, ValueComparersTrimBlanksAndControlsButNotCase)
{
    // n is the imported value and o the stored one, the order in which the comparers take them.
    // Blanks count only inside the text: " abc " equals "abc", but "a bc" does not. A text of
    // blanks equals an empty one.
    struct Case {
        QString n, o;
        bool differs;
    } cases[] = {
        {"abc", "abc", false},   {" abc ", "abc", false}, {"abc\r\n", "abc", false}, {"\tabc", "abc\n", false},
        {"Abc", "abc", true},    {"a bc", "abc", true},   {"", "  ", false},          {"x", "", true},
    };
    for (const Case& k : cases) {
        // Without this, index 0 below would still show the line of the first case.
        Rec.lines.clear();
        EXPECT_EQ(C.CompareStringProp(k.n, k.o, "T", "s", "P"), k.differs) << k.n.toStdString();
        // Each comparison has to leave exactly one line, whether the values differ or not. A fatal
        // check, because the next one reads that line by index.
        ASSERT_EQ(Rec.lines.size(), 1);
        // The texts are recorded untrimmed: the stored value, then the imported one.
        EXPECT_EQ(Rec.lines[0], k.differs ? "M|T|s|P|" + k.o + "|" + k.n : "U|T|s|P|" + k.o);
    }
    // Typed values are turned into text for the log: booleans as True and False, a zero character
    // as nothing. So '*' against a zero character gives "M|T|s|C||*", and two zero characters give
    // "U|T|s|C|".
    Rec.lines.clear();
    EXPECT_TRUE(C.CompareIntegerProp(12, -3, "T", "s", "W"));
    EXPECT_FALSE(C.CompareIntegerProp(7, 7, "T", "s", "W"));
    EXPECT_TRUE(C.CompareBooleanProp(true, false, "T", "s", "B"));
    EXPECT_FALSE(C.CompareBooleanProp(false, false, "T", "s", "B"));
    EXPECT_TRUE(C.CompareCharProp(QChar('*'), QChar(0), "T", "s", "C"));
    EXPECT_FALSE(C.CompareCharProp(QChar(0), QChar(0), "T", "s", "C"));
    EXPECT_EQ(Rec.lines, (QStringList{"M|T|s|W|-3|12", "U|T|s|W|7", "M|T|s|B|False|True", "U|T|s|B|False",
                                      "M|T|s|C||*", "U|T|s|C|"}));

    // Lists compare their CR LF text: an absent list is an empty one, a trailing empty line is trimmed away.
    Rec.lines.clear();
    // a holds "select 1" and b the same line followed by an empty one. Their texts are "select
    // 1\r\n" and "select 1\r\n\r\n", which are equal once trimmed.
    TStringList a, b;
    a.Add("select 1");
    b.Add("select 1");
    b.Add("");
    EXPECT_FALSE(C.CompareStringsProp(&a, &b, "T", "s", "SQL"));
    // The null pointer stands for the stored list. It counts as empty text, so against "select 1"
    // it is a difference, recorded with nothing as the old value.
    EXPECT_TRUE(C.CompareStringsProp(&a, nullptr, "T", "s", "SQL"));
    EXPECT_FALSE(C.CompareStringsProp(QStringList{"x"}, QStringList{"x "}, "T", "s", "L"));
    // The recorded text is the stored one with all its line ends, not the trimmed form that was
    // compared.
    EXPECT_EQ(Rec.lines[0], "U|T|s|SQL|select 1\r\n\r\n");
    EXPECT_EQ(Rec.lines[1], "M|T|s|SQL||select 1\r\n");

    // Nodes compare their XML text; a null node is empty text.
    Rec.lines.clear();
    // The two nodes have the same name and content and differ in one attribute only, so a
    // comparison of the node values alone would miss the difference.
    IXMLDocument d = LoadXMLData(QStringLiteral("<r><s a=\"1\">x</s><s a=\"2\">x</s></r>"));
    const TXMLNode s1 = d->DocumentElement().ChildNodes()[0];
    const TXMLNode s2 = d->DocumentElement().ChildNodes()[1];
    EXPECT_FALSE(C.CompareNodeProp(s1, s1, "T", "s", "N"));
    EXPECT_TRUE(C.CompareNodeProp(s1, s2, "T", "s", "N"));
    EXPECT_TRUE(C.CompareNodeProp(TXMLNode(), s2, "T", "s", "N"));
    EXPECT_FALSE(C.CompareNodeProp(TXMLNode(), TXMLNode(), "T", "s", "N"));
    // The fourth comparison, of two null nodes: unmodified with empty text, so an absent node on
    // both sides still leaves its line.
    EXPECT_EQ(Rec.lines[3], "U|T|s|N|");
}

// Fixes how many details a comparison without differences gives and in which order, so a property
// added to or dropped from the comparison shows up here.
TEST_F(CompareTest, IdenticalStructuresGiveOnlyUnmodifiedDetails)
{
    // Both sides are loaded separately from the same text, so they can be equal only by value, not
    // by being one object.
    auto n = Make(Invoice());
    auto o = Make(Invoice());
    Run(n.get(), o.get());
    // 11 header properties, 13 per frame, 51 per field.
    EXPECT_EQ(Rec.Starting("U\\|").size(), 11 + 2 * 13 + 3 * 51);
    // Events are left out of this pattern because saved fields raise them even without a
    // difference, as checked next.
    EXPECT_EQ(Rec.Starting("[NDM]\\|"), QStringList());
    // Every saved field is handed to OnCreateField all the same, in field order.
    EXPECT_EQ(Rec.Starting("E\\|"), (QStringList{"E|OnCreateField|docno||sinv", "E|OnCreateField|custid||sinv",
                                                 "E|OnCreateField|qty||sinv"}));
    // The header labels in their order.
    QStringList header;
    // Counting from 0, part 3 between the pipes is the label: in "U|TStruct|sinv|Caption|..." the
    // parts are the kind, the type, the name and then Caption.
    for (const QString& l : Rec.Starting("U\\|TStruct\\|"))
        header << l.section('|', 3, 3);
    EXPECT_EQ(header, (QStringList{"Caption", "Savecontrol", "Deletecontrol", "SchemaName", "DocDateField",
                                   "TreeParents", "TreeTables", "Track", "Attach", "WorkFlow", "TrackAllFields"}));
    // One sample from a frame and one from a field. The field's table name is not in its own text
    // but comes from a5 of the frame it stands in.
    EXPECT_TRUE(Rec.lines.contains("U|DC|dc2|AsGrid|True"));
    EXPECT_TRUE(Rec.lines.contains("U|InputField|qty|Tablename|invdtl"));
}

// Checks the full order of details and events for one field at a time. A rename is a deletion plus
// a creation, and for both the event comes before the detail. A change of the save flag, mode or
// source key is recorded first and its event follows.
TEST_F(CompareTest, FieldDifferencesAndTheirEvents)
{
    // Positions count from 1. For a, b, c becoming a, c, d, the walk pairs a, reports b deleted,
    // pairs c as it moves from 3 to 2, and then reports d created. Fields without the save flag
    // raise no OnCreateField as pairs, but a created field does even when unsaved.
    struct Case {
        const char* what;
        QString nfields, ofields;
        QStringList changes; // details other than unmodified ones, and events, in order
    } cases[] = {
        {"renamed field",
         Field("rate", "<a12>True</a12>"),
         Field("price", "<a12>True</a12>"),
         {"E|OnDeleteField|price||sinv", "D|InputField|price", "E|OnCreateField|rate||sinv", "N|InputField|rate"}},
        {"case of the name only",
         Field("Rate", "<a12>True</a12>"),
         Field("rate", "<a12>True</a12>"),
         {"E|OnCreateField|Rate||sinv"}},
        {"moved field",
         Field("a", "<a12>True</a12>") + Field("b", "<a12>True</a12>"),
         Field("b", "<a12>True</a12>") + Field("a", "<a12>True</a12>"),
         {"E|OnCreateField|b||sinv", "M|InputField|b|OrderNo|1|2", "E|OnCreateField|a||sinv",
          "M|InputField|a|OrderNo|2|1"}},
        {"removed in the middle, added at the end",
         Field("a") + Field("c") + Field("d"),
         Field("a") + Field("b") + Field("c"),
         {"E|OnDeleteField|b||sinv", "D|InputField|b", "M|InputField|c|OrderNo|3|2", "E|OnCreateField|d||sinv",
          "N|InputField|d"}},
        {"removed in the middle only",
         Field("a") + Field("c"),
         Field("a") + Field("b") + Field("c"),
         {"E|OnDeleteField|b||sinv", "D|InputField|b", "M|InputField|c|OrderNo|3|2"}},
        {"save value switched on",
         Field("a", "<a12>True</a12>"),
         Field("a"),
         {"M|InputField|a|Tablename||t1", "E|OnDeleteField|a||sinv", "M|InputField|a|SaveValue|False|True",
          "E|OnSaveValueChange|a||sinv"}},
        {"mode of entry",
         Field("a", "<a6>autogenerate</a6>"),
         Field("a", "<a6>accept</a6>"),
         {"M|InputField|a|ModeofEntry|accept|autogenerate", "E|OnModeOfEntryChange|a|accept>autogenerate"}},
        {"source key",
         Field("a", "<a6>select</a6><a17>True</a17>"),
         Field("a", "<a6>select</a6>"),
         {"M|InputField|a|SourceKey|False|True", "E|OnSourceKeyChange|a||sinv"}},
    };
    for (const Case& k : cases) {
        Rec.lines.clear();
        // Both sides share one frame on t1, so the frame comparison adds nothing to the changes
        // and only the fields differ.
        auto n = Make(Dc(1, "<a5>t1</a5>") + k.nfields);
        auto o = Make(Dc(1, "<a5>t1</a5>") + k.ofields);
        // Only the element comparisons; the header is the same anyway.
        C.CompareElements(n.get(), o.get(), NoDefs, NoDefs, NoMaps, NoMaps);
        // Takes the events together with the details, so the expected lists also prove their order
        // relative to each other.
        QStringList changes = Rec.Changes();
        // Leave out the differences the other properties derive from the changed ones.
        changes = changes.filter(QRegularExpression("^(?!M\\|InputField\\|[a-z]+\\|(DispName|Caption)\\|)"));
        EXPECT_EQ(changes, k.changes) << k.what;
    }
}

// Fields pair by their lower-cased names, each with the first field of its name on the other
// side: names written in capitals, repeated names and a structure with many capitalised names
// (their lowered copies are kept aside while the walk runs) keep their pairing and report the
// lower-cased name.
TEST_F(CompareTest, FieldsWrittenInCapitalsOrRepeatedPairByTheirLowerCasedNames)
{
    // Keeps the created and deleted details and the OrderNo line of each pair, changed or not.
    // OrderNo carries both positions, so it shows which two fields were paired.
    const QRegularExpression pairing("^([ND]\\|InputField|[MU]\\|InputField\\|[^|]*\\|OrderNo\\|)");
    // In the first case the imported side is longer and leads. Qty at 1 finds QTY at 2, RATE at 2
    // finds rate at 1, the second qty at 3 finds QTY at 2 again, and Amount finds nothing. In the
    // second case the stored side leads, so both spellings of rate pair with the single imported
    // one.
    struct Case {
        const char* what;
        QString nfields, ofields;
        QStringList changes; // created and deleted details, and the OrderNo details of the pairs
    } cases[] = {
        {"capitals on either side, a repeated name",
         Field("Qty") + Field("RATE") + Field("qty") + Field("Amount"),
         Field("rate") + Field("QTY"),
         {"M|InputField|qty|OrderNo|2|1", "M|InputField|rate|OrderNo|1|2", "M|InputField|qty|OrderNo|2|3",
          "N|InputField|amount"}},
        {"the stored side leads with the repeat",
         Field("rate"),
         Field("Rate") + Field("RATE") + Field("Tax"),
         {"U|InputField|rate|OrderNo|1", "M|InputField|rate|OrderNo|2|1", "D|InputField|tax"}},
    };
    for (const Case& k : cases) {
        Rec.lines.clear();
        auto n = Make(Dc(1, "<a5>t1</a5>") + k.nfields);
        auto o = Make(Dc(1, "<a5>t1</a5>") + k.ofields);
        C.CompareElements(n.get(), o.get(), NoDefs, NoDefs, NoMaps, NoMaps);
        EXPECT_EQ(Rec.lines.filter(pairing), k.changes) << k.what;
    }

    // Many capitalised names against the same names in lower case, in reverse order.
    QString upper, lower;
    // Should stay even. With an odd count the middle field would have the same position on both
    // sides and give an unmodified line, which the expected list below does not foresee.
    constexpr int count = 300;
    for (int i = 0; i < count; ++i) {
        // Capitals are appended and lower-case names put in front, so one side runs from FLD0 to
        // FLD299 and the other from fld299 to fld0.
        upper += Field(QStringLiteral("FLD%1").arg(i));
        lower = Field(QStringLiteral("fld%1").arg(i)) + lower;
    }
    Rec.lines.clear();
    auto n = Make(Dc(1, "<a5>t1</a5>") + upper);
    auto o = Make(Dc(1, "<a5>t1</a5>") + lower);
    C.CompareElements(n.get(), o.get(), NoDefs, NoDefs, NoMaps, NoMaps);
    QStringList expected;
    // The sizes are equal, so the stored side leads and fld299 comes first. Its old position is
    // 300 - 299 = 1 and its new one 299 + 1 = 300, giving "OrderNo|1|300". The last line is fld0
    // with "300|1".
    for (int i = count - 1; i >= 0; --i)
        expected << QStringLiteral("M|InputField|fld%1|OrderNo|%2|%3").arg(i).arg(count - i).arg(i + 1);
    EXPECT_EQ(Rec.lines.filter(pairing), expected);
}

// Data type, width and decimals are compared in that order, and the first difference ends the
// comparison of the three. The event then comes once for the field, not once per property.
TEST_F(CompareTest, BasicPropertyRuleFiresOnceAfterItsDetails)
{
    // In the first case the width differs too, 10 against 12, yet no Width line is expected
    // because the data type has already settled the matter. In the last case no width is given,
    // and both sides fall back to 10.
    struct Case {
        const char* what;
        QString nprops, oprops;
        QStringList basic; // DataType, Width and Dec details in order
    } cases[] = {
        {"data type", "<a3>Numeric</a3><a4>12</a4>", "<a3>Character</a3><a4>10</a4>",
         {"M|InputField|a|DataType|c|n"}},
        {"width", "<a4>20</a4>", "<a4>10</a4>", {"U|InputField|a|DataType|c", "M|InputField|a|Width|10|20"}},
        {"decimals", "<a3>Numeric</a3><a5>2</a5>", "<a3>Numeric</a3><a5>0</a5>",
         {"U|InputField|a|DataType|n", "U|InputField|a|Width|10", "M|InputField|a|Dec|0|2"}},
    };
    for (const Case& k : cases) {
        Rec.lines.clear();
        auto n = Make(Dc(1, "<a5>t1</a5>") + Field("a", "<a12>True</a12>" + k.nprops));
        auto o = Make(Dc(1, "<a5>t1</a5>") + Field("a", "<a12>True</a12>" + k.oprops));
        // Goes straight to the fields, so no frame details get into the log.
        C.CompareFields(n.get(), o.get());
        const QStringList basic = Rec.lines.filter(QRegularExpression("\\|(DataType|Width|Dec)\\|"));
        EXPECT_EQ(basic, k.basic) << k.what;
        // The place of the detail that differed. The event has to be the very next line, before
        // any other property of the field.
        const int last = int(Rec.lines.indexOf(basic.last()));
        // value gives an empty text for an index past the end, so a missing event fails the check
        // instead of reading outside the list.
        EXPECT_EQ(Rec.lines.value(last + 1), "E|OnFieldBasicPropertiesChange|a") << k.what;
        EXPECT_EQ(Rec.Starting("E\\|OnFieldBasic").size(), 1) << k.what;
    }
}

// Separates the three results of a refusal: the display flag is set in every mode, ErrorMsg is
// filled under UpdateStruct only, and the long text goes to errmsg only when a log is written.
TEST_F(CompareTest, RefusedWidthChangeUnderEachMode)
{
    const QString line = "\r\n";
    for (const char* mode : {"UpdateStruct", "CreateStruct", ""}) {
        for (bool withLog : {true, false}) {
            // A new comparer for each of the six combinations, since the flag and the texts stay
            // in the object and an earlier round could otherwise satisfy the checks.
            TDefinitionCompare c;
            Recorder rec;
            rec.Attach(c);
            rec.BasicResult = "Not able to modify field 'a'";
            c.Transid = "sinv";
            c.Caption = "Invoice";
            c.servicename = mode;
            c.HasWriteLog = withLog;
            // Text already there, to show that the refusal is appended after a line break and does
            // not replace what was collected before.
            c.errmsg = "before";
            auto n = Make(Dc(1, "<a5>t1</a5>") + Field("a", "<a12>True</a12><a4>20</a4>"));
            auto o = Make(Dc(1, "<a5>t1</a5>") + Field("a", "<a12>True</a12><a4>10</a4>"));
            c.CompareFields(n.get(), o.get());
            EXPECT_TRUE(c.Display_Error_Message);
            // ErrorMsg takes the handler's answer as it stands, without the structure, table and
            // width lines added to errmsg.
            EXPECT_EQ(c.ErrorMsg, QString(mode) == "UpdateStruct" ? rec.BasicResult : QString()) << mode;
            EXPECT_EQ(c.errmsg, withLog ? "before" + line + "Not able to modify field 'a'" + line
                                              + "Structure Name :Invoice [sinv]" + line + "Table Name :t1" + line
                                              + "Column Name :a" + line + "New Width :20" + line + "Old Width :10"
                                              + line
                                        : QString("before"))
                << mode;
        }
    }
    // An empty answer changes nothing.
    auto n = Make(Dc(1, "<a5>t1</a5>") + Field("a", "<a12>True</a12><a4>20</a4>"));
    auto o = Make(Dc(1, "<a5>t1</a5>") + Field("a", "<a12>True</a12><a4>10</a4>"));
    // The strictest mode, with the fixture's recorder whose answer is empty. So it is the answer
    // that sets the flag and the text, not the width change itself.
    C.servicename = "UpdateStruct";
    C.CompareFields(n.get(), o.get());
    EXPECT_FALSE(C.Display_Error_Message);
    EXPECT_TRUE(C.ErrorMsg.isEmpty());
}

// A frame is known by its number, so another table at the same position is a modified frame and
// not a deleted and a created one.
TEST_F(CompareTest, FramesMatchByPosition)
{
    // The stored side in three of the four cases, and the common part of the other one.
    const QString two = Dc(1, "<a5>invhdr</a5>") + Dc(2, "<a5>invdtl</a5><a6>True</a6>");
    // When dc2 goes from invdtl to lines, the detail comes first, then the new table is created,
    // and only then the old one deleted. A removed third frame gives its detail but no OnDeleteDC.
    struct Case {
        const char* what;
        QString n, o;
        QStringList changes;
    } cases[] = {
        {"third frame added", two + Dc(3, "<a5>invtax</a5>"), two, {"E|OnCreateDC|invtax|invhdr", "N|DC|dc3"}},
        {"third frame removed", two, two + Dc(3, "<a5>invtax</a5>"), {"D|DC|dc3"}},
        {"table changed", Dc(1, "<a5>invhdr</a5>") + Dc(2, "<a5>lines</a5><a6>True</a6>"), two,
         {"M|DC|dc2|TableName|invdtl|lines", "E|OnCreateDC|lines|invhdr", "E|OnDeleteDC|invdtl|invhdr"}},
        {"grid switched off", Dc(1, "<a5>invhdr</a5>") + Dc(2, "<a5>invdtl</a5>"), two,
         {"M|DC|dc2|AsGrid|True|False", "E|OnAsGridChange|invdtl|invhdr"}},
    };
    for (const Case& k : cases) {
        Rec.lines.clear();
        auto n = Make(k.n);
        auto o = Make(k.o);
        // CompareDCs is called on its own here, so the names of the two structures are set by the
        // test beforehand. The events then name invhdr, the table of the first frame, as the
        // primary one.
        C.SetStructNames(n.get(), o.get());
        C.CompareDCs(n.get(), o.get());
        EXPECT_EQ(Rec.Changes(), k.changes) << k.what;
    }
}

// Only the imported header sets a schema, so the detail has an empty old value, and the event
// follows directly after it.
TEST_F(CompareTest, HeaderEventsWithTheImportedSettings)
{
    auto n = Make(Dc(1, "<a5>t1</a5>"), "<a1>sinv</a1><a24>sales</a24><a6>True</a6>");
    auto o = Make(Dc(1, "<a5>t1</a5>"), "<a1>sinv</a1>");
    C.CompareTStructProps(n.get(), o.get(), "TStruct", "sinv");
    const QStringList changes = Rec.Changes();
    // Further changes may come after these two, as the imported header has one more setting. Only
    // the schema detail and its event are fixed here.
    ASSERT_GE(changes.size(), 2);
    EXPECT_EQ(changes[0], "M|TStruct|sinv|SchemaName||sales");
    EXPECT_EQ(changes[1], "E|OnSchemaNameChange|>sales");
}

TEST(CompareWalk, EveryPairOnceAndEverySingleOnce)
{
    // The longer list leads, and with equal lengths the stored one does. So b, a against a, b
    // gives "=a", "=b" in stored order, while a, b, c, d against b follows the imported order.
    struct Case {
        QStringList n, o;
        QStringList expected;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}, {"=a", "=b"}},
        {{"a", "c", "d"}, {"a", "b", "c"}, {"=a", "-b", "=c", "+d"}},
        {{"a", "b", "c", "d"}, {"b"}, {"+a", "=b", "+c", "+d"}},
        {{"x"}, {"a", "b", "x"}, {"-a", "-b", "=x"}},
        {{}, {"a"}, {"-a"}},
        {{"b", "a"}, {"a", "b"}, {"=a", "=b"}},
    };
    for (const Case& k : cases) {
        QStringList got;
        // The three callbacks are for a pair, a name only in the new list and a name only in the
        // old one. Each index counts from 0 in its own list.
        TDefinitionCompare::WalkByName(
            k.n, k.o,
            [&](int ni, int oi, const QString& name) {
                // Looking the name up again proves that the two indexes were not swapped, which
                // the names gathered in got could not show.
                EXPECT_EQ(k.n[ni], name);
                EXPECT_EQ(k.o[oi], name);
                got << "=" + name;
            },
            [&](int ni, const QString& name) {
                EXPECT_EQ(k.n[ni], name);
                got << "+" + name;
            },
            [&](int oi, const QString& name) {
                EXPECT_EQ(k.o[oi], name);
                got << "-" + name;
            });
        EXPECT_EQ(got, k.expected) << k.n.join(',').toStdString() << " / " << k.o.join(',').toStdString();
    }
}

// The walk by name written down step by step: "=name@new,old" for a pair, "+name@new" for a
// field of the new list alone, "-name@old" for one of the old list alone.
QStringList WalkTrace(const QStringList& n, const QStringList& o)
{
    QStringList got;
    TDefinitionCompare::WalkByName(
        n, o,
        [&](int ni, int oi, const QString& name) { got << QStringLiteral("=%1@%2,%3").arg(name).arg(ni).arg(oi); },
        [&](int ni, const QString& name) { got << QStringLiteral("+%1@%2").arg(name).arg(ni); },
        [&](int oi, const QString& name) { got << QStringLiteral("-%1@%2").arg(name).arg(oi); });
    return got;
}

// The walk by name with repeated names and names differing in case: each name pairs with the
// first of its name on the other side (names compare exactly), the longer side leads, and the
// positions handed out are those of the lists.
TEST(CompareWalk, RepeatedNamesPairWithTheFirstOfTheirNameAtTheirPositions)
{
    // With a, b, c against b, a, d the stored side leads: b and a pair crosswise, d is stored
    // only, and c at the same position is new only. With k, K against K, k, k both stored k pair
    // with position 0, and K never meets k.
    struct Case {
        QStringList n, o;
        QStringList expected;
    } cases[] = {
        {{"a", "b", "c"}, {"b", "a", "d"}, {"=b@1,0", "=a@0,1", "-d@2", "+c@2"}},
        {{"x", "x", "y"}, {"x"}, {"=x@0,0", "=x@1,0", "+y@2"}},
        {{"q"}, {"p", "q", "p"}, {"-p@0", "=q@0,1", "-p@2"}},
        {{"k", "K"}, {"K", "k", "k"}, {"=K@1,0", "=k@0,1", "=k@0,2"}},
        {{"m", "n", "m", "o"}, {"o", "m"}, {"=m@0,1", "+n@1", "=m@2,1", "=o@3,0"}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(WalkTrace(k.n, k.o), k.expected)
            << k.n.join(',').toStdString() << " / " << k.o.join(',').toStdString();
    }
}

// Long lists with names repeated across and within them walk as the element-by-element search
// would: each name pairs with the first of its name on the other side, at the positions of the
// lists, whatever the sizes the name tables grow to.
TEST(CompareWalk, LongListsWithRepeatedNamesWalkAsASearchOfTheOtherList)
{
    // Gives count names out of at most kinds different ones, in an order set by step. With 97
    // kinds and step 7 the list starts f0, f7, f14, and i = 14 gives 98 % 97, so f1. After 97
    // entries the names repeat.
    const auto names = [](int count, int kinds, int step) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QStringLiteral("f%1").arg((i * step) % kinds);
        return out;
    };
    // A plain model of the walk with linear searches, slow but easy to check by eye. It uses none
    // of the code under test, so agreement means that faster lookups have not changed the order or
    // the positions.
    const auto searched = [](const QStringList& n, const QStringList& o) {
        // A tie goes to the stored side. The choice decides the order of the lines, so it has to
        // agree with the walk.
        const bool storedLeads = o.size() >= n.size();
        const QStringList& lead = storedLeads ? o : n;
        const QStringList& other = storedLeads ? n : o;
        QStringList out;
        for (int i = 0; i < lead.size(); ++i) {
            // indexOf finds the first equal name, so each repeat on the leading side pairs with
            // the same position on the other.
            const int j = int(other.indexOf(lead[i]));
            if (j >= 0)
                out << (storedLeads ? QStringLiteral("=%1@%2,%3").arg(lead[i]).arg(j).arg(i)
                                    : QStringLiteral("=%1@%2,%3").arg(lead[i]).arg(i).arg(j));
            else
                out << QStringLiteral("%1%2@%3").arg(storedLeads ? "-" : "+", lead[i]).arg(i);
            // After the leading entry, the entry at the same position of the other list is
            // reported if its name does not occur in the leading list at all. The other list is
            // never longer, so the loop reaches each of its positions.
            if (i < other.size() && !lead.contains(other[i]))
                out << QStringLiteral("%1%2@%3").arg(storedLeads ? "+" : "-", other[i]).arg(i);
        }
        return out;
    };
    // Covers equal lists, either side leading, and heavy repetition. In the fourth case 700
    // entries share 50 names, 14 times each. The 20 names of the short list all occur among them,
    // so there are 280 pairs and 420 entries of the new list alone.
    const struct {
        QStringList n, o;
    } cases[] = {
        {names(300, 300, 1), names(300, 300, 1)},
        {names(300, 97, 7), names(250, 131, 3)},
        {names(40, 1000, 13), names(900, 1000, 1)},
        {names(700, 50, 11), names(20, 60, 1)},
        {names(17, 17, 1), names(33, 40, 3)},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(WalkTrace(k.n, k.o), searched(k.n, k.o)) << k.n.size() << " / " << k.o.size();
    }
}

// ---- Iviews ----------------------------------------------------------------------------------

const char* const kIview = R"(
<iview cat="iview"><a0>emp</a0><a2>Employees</a2><a4>3</a4><a5>True</a5></iview>
<q1 cat="sql"><a1>Task1</a1><a2><l0>select a</l0><l1>from t</l1></a2><a4>ReportSQL</a4></q1>
<p1 cat="params" ord="1"><a0>p1</a0><a1>Task1</a1><a2>From</a2><a4>Date/Time</a4></p1>
<p2 cat="params" ord="2"><a0>p2</a0><a1>Task1</a1><a2>To</a2><a4>Date/Time</a4></p2>
<c1 cat="querycol"><a1>Task1</a1><a2>c1</a2><a3>Head 1</a3><a4>Numeric</a4><a5>2</a5><a17>90</a17></c1>
<st1 cat="subtotals"><a1>c1</a1><a4>H</a4></st1>
<b1 cat="buttons"><a2>Go</a2><a3>d</a3></b1>
)";

// Uses the comparer and recorder of the structure tests, but compares views parsed from text.
class IViewCompareTest : public CompareTest {
protected:
    // The body has several elements side by side, and XML allows a single outermost one, so they
    // are wrapped in a root here.
    std::unique_ptr<TViewDef> Parse(QString body)
    {
        return std::make_unique<TViewDef>(Store.get(), "emp", "Employees", "", LoadXMLData("<root>" + body + "</root>"));
    }
    // Header first and elements second, the same order as Run keeps for structures.
    void RunIView(TViewDef* n, TViewDef* o)
    {
        C.CompareIViewProps(n, o, "IView", "emp");
        C.CompareIViewElements(n, o);
    }
};

TEST_F(IViewCompareTest, IdenticalIviewsGiveHeaderAndElementDetails)
{
    auto n = Parse(kIview);
    auto o = Parse(kIview);
    RunIView(n.get(), o.get());
    EXPECT_EQ(Rec.Changes(), QStringList());
    // The number of properties compared for each kind of element. Element names are reported in
    // lower case, so Task1 is looked for as task1 and Go as go. The subtotal goes by its column,
    // c1.
    EXPECT_EQ(Rec.Starting("U\\|IView\\|emp\\|").size(), 73);
    EXPECT_EQ(Rec.Starting("U\\|Column\\|c1\\|").size(), 38);
    EXPECT_EQ(Rec.Starting("U\\|SQL\\|task1\\|").size(), 5);
    EXPECT_EQ(Rec.Starting("U\\|Param\\|p1\\|").size(), 15);
    EXPECT_EQ(Rec.Starting("U\\|Param\\|p2\\|").size(), 15);
    EXPECT_EQ(Rec.Starting("U\\|SubTotal\\|c1\\|").size(), 11);
    EXPECT_EQ(Rec.Starting("U\\|Button\\|go\\|").size(), 4);
    // The sum, 161 lines, has to be the whole log. So no event and no detail of another kind
    // slipped in beside the groups counted above.
    EXPECT_EQ(Rec.lines.size(), 73 + 38 + 5 + 30 + 11 + 4);
    // Two values, a flag and a number, so the test does not rest on counts alone.
    EXPECT_TRUE(Rec.lines.contains("U|IView|emp|PrintPageTotal|True"));
    EXPECT_TRUE(Rec.lines.contains("U|IView|emp|TrailingSpace|3"));
}

TEST_F(IViewCompareTest, ElementChanges)
{
    const QString base = kIview;
    // replace works in place, so each case changes its own copy of the base text. The text
    // searched for must match kIview to the letter, because replace leaves the text as it is when
    // nothing is found.
    struct Case {
        const char* what;
        QString n;
        QStringList changes;
    } cases[] = {
        {"renamed column", QString(base).replace("<a2>c1</a2>", "<a2>c9</a2>"), {"D|Column|c1", "N|Column|c9"}},
        {"column name case", QString(base).replace("<a2>c1</a2>", "<a2>C1</a2>"), {}},
        {"renamed button", QString(base).replace("<a2>Go</a2>", "<a2>Run</a2>"), {"D|Button|go", "N|Button|run"}},
        {"parameter removed, another added",
         QString(base).replace("<p1 cat=\"params\" ord=\"1\"><a0>p1</a0><a1>Task1</a1><a2>From</a2><a4>Date/Time</a4></p1>",
                               "") + "<p3 cat=\"params\" ord=\"3\"><a0>p3</a0><a1>Task1</a1></p3>",
         {"D|Param|p1", "N|Param|p3"}},
        {"trailing blanks in the query", QString(base).replace("<l1>from t</l1>", "<l1>from t   </l1><l2> </l2>"), {}},
        {"case in the query", QString(base).replace("<l1>from t</l1>", "<l1>FROM t</l1>"),
         {"M|SQL|task1|SqlText|select a\r\nfrom t\r\n|select a\r\nFROM t\r\n"}},
    };
    for (const Case& k : cases) {
        Rec.lines.clear();
        auto n = Parse(k.n);
        auto o = Parse(base);
        // The elements alone are compared, as the cases leave the header line untouched.
        C.CompareIViewElements(n.get(), o.get());
        EXPECT_EQ(Rec.Changes(), k.changes) << k.what;
    }
}

} // namespace
