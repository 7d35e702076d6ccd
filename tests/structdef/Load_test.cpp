// Loading a structure from its definition document: the walk, the structure properties, the
// frames, the field loader and the failures that end a load.
#include "DefinitionText.h"

#include "Errors.h"
#include "StringList.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "ClientDataSet.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using LoadTest = DefinitionTest;

TEST_F(LoadTest, TwoFramesGiveTheirNamesGridLettersAndTables)
{
    auto s = Load(Dc(1, "<a5>t1</a5><a6>True</a6>") + Field("qty") + Dc(2, "<a5>t2</a5><a6>False</a6>") + Field("rate"),
                  "<a1>sinv</a1><a24> s </a24>");
    EXPECT_EQ(s->framenames, "dc1,dc2");
    EXPECT_EQ(s->gridstring, "tf");
    EXPECT_EQ(s->tables, ",s.t1,s.t2");
    EXPECT_EQ(s->SchemaName, "s");
    EXPECT_EQ(s->PrimaryTable, "t1");
    EXPECT_EQ(s->framecount, 2);
    ASSERT_EQ(s->frames.size(), 2u);
    EXPECT_TRUE(s->frames[0]->AsGrid);
    EXPECT_FALSE(s->frames[1]->AsGrid);
    EXPECT_EQ(s->frames[1]->StartIndex, 1);
    EXPECT_EQ(s->frames[1]->FieldCount, 1);
    EXPECT_EQ(FieldNames(*s), (QStringList{"qty", "rate"}));
    EXPECT_TRUE(s->flds[0]->AsGrid);
    EXPECT_EQ(s->flds[1]->FrameNo, 2);
    EXPECT_EQ(s->frm, s->frames[1].get());

    // Without a schema the tables stand alone; the empty a6 our choice reads as "f".
    auto t = Load(Dc(1, "<a5>t1</a5>") + Dc(2, "<a5>t2</a5><a6>True</a6>"));
    EXPECT_EQ(t->tables, ",t1,t2");
    EXPECT_EQ(t->gridstring, "ft");
    EXPECT_FALSE(t->frames[0]->AsGrid);
}

TEST_F(LoadTest, FramePropertiesAsTheDcElementHasThem)
{
    auto s = Load(Dc(1) + Dc(2, "<a26>False</a26><a27> </a27><a17>True</a17><a7>True</a7><a2>Lines</a2>", " rdf=\"qty\"")
                  + Dc(3, "<a26>True</a26><a27>true</a27>"));
    const TFrm& f1 = *s->frames[0];
    const TFrm& f2 = *s->frames[1];
    const TFrm& f3 = *s->frames[2];
    EXPECT_TRUE(f1.AllowAddRow && f1.AllowDeleteRow); // missing a26, a27
    EXPECT_FALSE(f2.AllowAddRow);
    EXPECT_TRUE(f2.AllowDeleteRow); // blank
    EXPECT_TRUE(f3.AllowAddRow);
    EXPECT_FALSE(f3.AllowDeleteRow); // only "True" counts
    EXPECT_TRUE(f2.AllowEmpty && f2.AllowChange);
    EXPECT_EQ(f2.caption, "Lines");
    EXPECT_EQ(f2.ActRowDeps, "qty");
    EXPECT_EQ(f2.FrameNo, 2);
    for (const auto& f : s->frames) {
        EXPECT_TRUE(f->ReadOnly);
        EXPECT_EQ(f->StartIndex, -1);
        EXPECT_EQ(f->PopIndex, -1);
        EXPECT_EQ(f->PageNo, -1);
        EXPECT_FALSE(f->Popup);
    }
    EXPECT_EQ(s->fieldno, 1);
}

TEST_F(LoadTest, ChildrenOutsideTheKindsArePassedOver)
{
    auto s = Load("<iframes cat=\"dc\"><a3>7</a3></iframes><dcx cat=\"DC\"><a3>x</a3></dcx><g1 cat=\"genmap\"/>"
                  "<m1 cat=\"mdmap\"/><z cat=\"other\"><a3>y</a3></z><!-- note -->"
                  + Dc(1) + Field("qty") + "<f2 cat=\"Field\"><a4>x</a4></f2>");
    EXPECT_EQ(s->framenames, "dc1");
    EXPECT_EQ(FieldNames(*s), QStringList{"qty"});
    // The maps stay in the document for their own readers.
    EXPECT_TRUE(s->XML()->DocumentElement().ChildNodes().FindNode("g1"));

    auto only = Load(QString());
    EXPECT_TRUE(only->frames.empty() && only->flds.empty());
    EXPECT_TRUE(only->framenames.isEmpty() && only->gridstring.isEmpty() && only->tables.isEmpty());
    EXPECT_TRUE(only->PrimaryFields.isEmpty());
    EXPECT_EQ(only->Transid, "sinv");
}

TEST_F(LoadTest, StructurePropertiesComeFromTheFirstChild)
{
    auto s = Load(QString(),
                  "<a1>sales</a1><a2>Sales Order</a2><a4>canSave</a4><a5>canDelete</a5><a9>docdt</a9><a17>parent</a17>"
                  "<a18>True</a18><a19><l><l> cust = 1 </l></l></a19><a20>True</a20><a25>True</a25><a26>True</a26>"
                  "<a27>False</a27><a6 tchng=\"Y\"/>",
                  " tree=\"t\" primaryfield=\"docno\"");
    // The definition's a1 and a2 win over the names the constructor was given.
    EXPECT_EQ(s->Transid, "sales");
    EXPECT_EQ(s->Caption, "Sales Order");
    EXPECT_EQ(s->treetables, "salesparent");
    EXPECT_EQ(s->savecontrol, "canSave");
    EXPECT_EQ(s->delcontrol, "canDelete");
    EXPECT_EQ(s->DocDateField, "docdt");
    EXPECT_EQ(s->SearchCond, "cust = 1");
    EXPECT_EQ(s->tree, "t");
    EXPECT_EQ(s->primaryfield, "docno");
    EXPECT_TRUE(s->attach && s->ListView && s->WorkFlow && s->HasWorkFlow && s->sdraft && s->track_chng);
    EXPECT_FALSE(s->Traceability);
    EXPECT_FALSE(s->track);
    EXPECT_FALSE(s->QuickDataFlag);

    // The properties element is taken by position whatever its name; wsflds on it marks a given
    // document.
    Doc = LoadXMLData(QStringLiteral("<x><anything wsflds=\"a,b\"><a1>q</a1></anything></x>"));
    TStructDef t(Store.get(), "q", "", "", Doc);
    EXPECT_EQ(t.Transid, "q");
    EXPECT_TRUE(t.QuickDataFlag);
}

TEST_F(LoadTest, TrackingFollowsTheUsersAndFields)
{
    struct Case {
        const char* a6;
        bool track, all;
        const char* fields;
    };
    const Case cases[] = {
        {"<a6 track=\"t\" ausers=\"t\" aflds=\"t\"/>", true, true, ""},
        {"<a6 track=\"t\" ausers=\"f\"><a21><u>someone</u><u>TESTER</u></a21></a6>", true, false, ""},
        {"<a6 track=\"t\"><a21><u>sales team</u></a21><a22><f>Qty</f><f> rate</f></a22></a6>", true, false,
         "Qty\r\n rate\r\n"},
        {"<a6 track=\"t\" ausers=\"n\"><a21><u>other</u></a21><a22><f>qty</f></a22></a6>", false, false, ""},
        {"<a6 ausers=\"t\" aflds=\"t\"><a22><f>qty</f></a22></a6>", false, false, ""},
        {"<a6 track=\"T\" ausers=\"t\"/>", false, false, ""},
    };
    for (const Case& c : cases) {
        auto s = Load(QString(), QStringLiteral("<a1>sinv</a1>") + c.a6);
        EXPECT_EQ(s->track, c.track) << c.a6;
        EXPECT_EQ(s->TrackAllFields, c.all) << c.a6;
        EXPECT_EQ(s->TrackFieldsList->Text(), c.fields) << c.a6;
    }
}

TEST_F(LoadTest, FieldTypeLettersCaptionsAndDisplayNames)
{
    auto s = Load(Dc(1) + Field("d", "<a3>Date/Time</a3>") + Field("n", "<a3>Numeric</a3>") + Field("i", "<a3>Image</a3>")
                  + Field("t", "<a3>Text</a3>") + Field("c") + Field("qty", "<a2>Qty</a2><a9>False</a9>")
                  + Field("anon", "<a9>False</a9>") + Field("opt", "<a2>Optional</a2><a9>True</a9>"));
    QString letters;
    for (int i = 0; i < 5; ++i)
        letters += s->flds[size_t(i)]->DataType;
    EXPECT_EQ(letters, "dnitc");
    const pFld qty = s->GetField("qty");
    EXPECT_EQ(qty->Caption, "Qty*");
    EXPECT_EQ(qty->DefCaption, "Qty");
    EXPECT_EQ(qty->DispName, "Qty*");
    EXPECT_EQ(s->SearchDisplayName("qty*"), qty);
    const pFld anon = s->GetField("anon");
    EXPECT_TRUE(anon->Caption.isEmpty());
    EXPECT_EQ(anon->DispName, "anon");
    EXPECT_EQ(s->GetField("opt")->Caption, "Optional");
}

TEST_F(LoadTest, NumbersAndCountersOfFields)
{
    auto s = Load(Dc(1, "<a5>hdr</a5>") + Field("docno", "<a12>True</a12><a4>20</a4><a5>2</a5><a15>False</a15>")
                  + Field("party", "<a15>True</a15><a10>True</a10>") + Dc(2, "<a5>lines</a5>")
                  + Field("item", "<a15>False</a15><a12>True</a12>", " encrypted=\"T\"") + Field("hid", "<a8>True</a8>"));
    EXPECT_EQ(s->PrimaryFields, "docno,item,hid"); // no a15: values must be unique
    const pFld docno = s->flds[0].get();
    EXPECT_EQ(docno->Width, 20);
    EXPECT_EQ(docno->Dec, 2);
    EXPECT_EQ(docno->CurDec, 2);
    EXPECT_EQ(docno->Tablename, "hdr");
    EXPECT_FALSE(docno->EncryptValue); // saved, not marked
    EXPECT_TRUE(s->flds[2]->EncryptValue);
    EXPECT_EQ(s->flds[2]->Tablename, "lines");
    EXPECT_TRUE(s->flds[1]->Tablename.isEmpty()); // not saved
    // orderno counts within the frame, contorderno through the structure.
    EXPECT_EQ(s->flds[1]->orderno, 2);
    EXPECT_EQ(s->flds[2]->orderno, 1);
    EXPECT_EQ(s->flds[3]->contorderno, 4);
    EXPECT_EQ(s->fcount, 4);
    // The last enterable field, 1-based, counted after the append.
    EXPECT_EQ(s->LastFieldNo, 3);
    EXPECT_EQ(s->frames[0]->LastFieldNo, 1);
    EXPECT_EQ(s->frames[1]->LastFieldNo, 3);
    // One editable field clears the frame's ReadOnly.
    EXPECT_FALSE(s->frames[0]->ReadOnly);

    auto r = Load(Dc(1) + Field("a", "<a10>True</a10>") + Field("b", "<a10>True</a10>"));
    EXPECT_TRUE(r->frames[0]->ReadOnly);
    EXPECT_EQ(r->LastFieldNo, 0);
    EXPECT_EQ(r->TableList->Text(), "=N,1,0,1\r\n");
}

TEST_F(LoadTest, ImageFieldsByTypeAndByName)
{
    auto s = Load(Dc(1) + Field("photo", "<a3>Image</a3><a9>False</a9>") + Field("sign", "<a3>Image</a3><a9>True</a9>")
                  + Dc(2) + Field("DC2_Image") + Field("dc2_imagepath") + Dc(3) + Field("dc2_image"));
    EXPECT_EQ(s->ImgFldList->Text(), "photo=i\r\nsign=i\r\nDC2_Image=c\r\n");
    EXPECT_EQ(s->NoEmptyImgFlds, "photo");
    EXPECT_TRUE(s->HasImage && s->HasViewImgFlds && s->HasImgPath);
    // An image is never the last enterable field.
    EXPECT_EQ(s->frames[0]->LastFieldNo, 0);
}

TEST_F(LoadTest, PatternsTabStopsAndOtherFieldProperties)
{
    const QString fields = Dc(1) + Field("mail", "<a49>isEmail</a49>") + Field("code", "<a49>[A-Z]*</a49>")
                           + Field("a", "<a67>TRUE</a67><a10>True</a10>") + Field("b", "<a10>True</a10>")
                           + Field("c") + Field("d", "<a67>yes</a67>") + Field("e", "<a67>false</a67>")
                           + Field("pw", "<a50>*x</a50><a51>hint</a51><a48>###</a48><a13>a+b</a13><a14>a>0</a14>"
                                         "<a11>True</a11><a52>True</a52><a16>True</a16><a55>True</a55>"
                                         "<disptot>True</disptot><a69>LDSPrefix</a69>");
    auto s = Load(fields);
    EXPECT_TRUE(s->GetField("mail")->Pattern.isEmpty());
    EXPECT_EQ(s->GetField("code")->Pattern, "[A-Z]*");
    QString tabs;
    for (const char* n : {"a", "b", "c", "d", "e"})
        tabs += s->GetField(n)->Tabstop ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(tabs, "10100");
    const pFld pw = s->GetField("pw");
    EXPECT_EQ(pw->pwchar, '*');
    EXPECT_EQ(pw->Hint, "hint");
    EXPECT_EQ(pw->Mask, "###");
    EXPECT_EQ(pw->cexp, "a+b");
    EXPECT_EQ(pw->cvalexp, "a>0");
    EXPECT_EQ(pw->Exprn, -1);
    EXPECT_EQ(pw->ValExprn, -1);
    EXPECT_TRUE(pw->SetCarry && pw->ApplyComma && pw->OnlyPositive && pw->ClientValidation && pw->DisplayTotal);
    EXPECT_EQ(pw->CustType, "LDSPrefix");
    EXPECT_EQ(s->LDSPrefixFld, "pw");
    EXPECT_EQ(s->GetField("c")->pwchar, 0);

    // The bulk save keeps the validator names.
    Store->bForRapidPost = true;
    EXPECT_EQ(Load(fields)->GetField("mail")->Pattern, "isEmail");
}

TEST_F(LoadTest, ModesOfEntryAndSelectionKinds)
{
    auto s = Load(Dc(1, "<a6>True</a6>")
                  + Field("m1", "<a6>To Be Entered</a6><a7><a30>True</a30></a7>") + Field("m2", "<a6>to be calculated</a6>")
                  + Field("m3", "<a6>from list</a6>") + Field("m4", "<a6>Accept</a6><a17>True</a17>")
                  + Field("m5", "<a6>From sales</a6><a7><a27>cust</a27><a28>name</a28><a29>party</a29><a30>True</a30></a7>")
                  + Field("m6", "<a6>AutoGenerate</a6>")
                  + Field("s1", "<a6>select</a6><a7><a26 stype=\"SQL\" cap=\"cust\" scol=\"3\">code</a26></a7>")
                  + Field("s2", "<a6>select</a6><a7><a26 stype=\"list\">code</a26></a7>")
                  + Field("s3", "<a6>select</a6><a17>True</a17><a7><a26 table=\"party\" scol=\"x\">code</a26></a7>")
                  + Field("s4", "<a6>select</a6><a7><a26 stype=\"sql\">code</a26>"
                                "<a22 txt=\"t\"><![CDATA[select {dynamicfilter code~Code} from t]]></a22></a7>"));
    QStringList modes;
    for (const auto& f : s->flds)
        modes << f->ModeofEntry;
    EXPECT_EQ(modes, (QStringList{"accept", "calculate", "select", "select", "fill", "autogenerate", "select", "select",
                                  "select", "select"}));
    EXPECT_TRUE(s->GetField("m1")->Suggestive);
    const pFld fill = s->GetField("m5");
    EXPECT_EQ(fill->LinkField, "cust");
    EXPECT_EQ(fill->SourceField, "name");
    EXPECT_EQ(fill->Sourcetable, "party");
    EXPECT_TRUE(fill->Suggestive);

    const pFld s1 = s->GetField("s1");
    EXPECT_EQ(s1->SelType, "s");
    EXPECT_EQ(s1->SourceField, "code");
    EXPECT_EQ(s1->SourceTransid, "cust");
    EXPECT_EQ(s1->searchcol, 3);
    EXPECT_TRUE(s1->HasHyperLink); // a grid frame, source field and structure given
    EXPECT_EQ(s->GetField("s2")->SelType, "t");
    EXPECT_FALSE(s->GetField("s2")->HasHyperLink);
    // A source key takes the table and never reads scol.
    const pFld s3 = s->GetField("s3");
    EXPECT_EQ(s3->Sourcetable, "party");
    EXPECT_EQ(s3->searchcol, 1);
    EXPECT_TRUE(s3->SelType.isEmpty());
    const pFld s4 = s->GetField("s4");
    EXPECT_EQ(s4->SelType, "p");
    EXPECT_TRUE(s4->txtSelection);
    EXPECT_FALSE(s4->combobox);
    EXPECT_TRUE(s->HasPickListFlds);
    ASSERT_TRUE(s4->QSelect);
    EXPECT_EQ(s4->QSelect->CDS->CommandText(), "select {dynamicfilter code~Code} from t\r\n");
}

TEST_F(LoadTest, SelectionQueriesAndTheirParameters)
{
    struct Case {
        const char* a22;
        bool hasParams, dynamic, combobox;
    };
    const Case cases[] = {
        {"<a22>select code from t where grp = :grp</a22>", true, false, false},
        {"<a22 txt=\"f\">select code from t</a22>", false, false, true},
        {"<a22>select code from t where g = {dc1.grp}</a22>", true, true, false},
        {"<a22>select code from t where g in (:grp)</a22>", true, true, false},
        {"<a22><l>select code</l><l>from t where g=:g</l></a22>", true, false, false},
    };
    for (const Case& c : cases) {
        auto s = Load(Dc(1) + Field("f", QStringLiteral("<a6>select</a6><a7>") + c.a22 + "<a23>True</a23><a24>True</a24></a7>"));
        const pFld f = s->flds[0].get();
        EXPECT_EQ(f->HasParams, c.hasParams) << c.a22;
        EXPECT_EQ(f->DynamicParams, c.dynamic) << c.a22;
        EXPECT_EQ(f->combobox, c.combobox) << c.a22;
        EXPECT_TRUE(f->Autoselect && f->Refresh) << c.a22;
        ASSERT_TRUE(f->QSelect && f->SQL);
        EXPECT_TRUE(f->QSelect->buffered());
    }
    // Blank SQL makes no dataset; a missing a22 no list.
    auto s = Load(Dc(1) + Field("f", "<a7><a22> </a22></a7>") + Field("g"));
    EXPECT_FALSE(s->flds[0]->QSelect);
    EXPECT_FALSE(s->flds[1]->SQL);
    EXPECT_TRUE(s->flds[1]->combobox);
}

TEST_F(LoadTest, ComponentTypesFromA31)
{
    struct Case {
        const char* a31;
        const char* type;
        const char* separator;
        bool comma;
        const char* kind;
    };
    const Case cases[] = {
        {"<a31 ctype=\"Check list\" sep=\";\"/>", "cl", ";", true, ""},
        {"<a31 ctype=\"Check list\"/>", "cl", ",", true, ""},
        {"<a31 ctype=\"Check box\" sep=\";\"/>", "cb", ",", false, ""},
        {"<a31 ctype=\"Radio group\" type=\"h\"/>", "rg", ",", false, "h"},
        {"<a31 ctype=\"Radio button\"/>", "rb", ",", false, ""},
        {"<a31 ctype=\"Grid\"/>", "", ",", false, ""},
        {"<a31 font=\",,,\" color=\"red\" tlhw=\"1,2,3,4\" lbltlhw=\"5\"/>", "", "", false, ""},
        {"", "", "", false, ""},
    };
    for (const Case& c : cases) {
        auto s = Load(Dc(1) + Field("f", QString::fromLatin1(c.a31)));
        const pFld f = s->flds[0].get();
        EXPECT_EQ(f->ComponentType, c.type) << c.a31;
        EXPECT_EQ(f->Separator, c.separator) << c.a31;
        EXPECT_EQ(f->CommaSelection, c.comma) << c.a31;
        EXPECT_EQ(f->Kind, c.kind) << c.a31;
    }
    auto s = Load(Dc(1) + Field("f", "<a31 font=\"Arial,10,,\" color=\"red\" tlhw=\"1,2\" lbltlhw=\"5\"/>")
                  + Field("g", "<a31 font=\",,,\"/>") + Field("m", "<a7><a22 mulselect=\"true\">select 1</a22></a7>"));
    EXPECT_EQ(s->flds[0]->FontStr, "Arial,10,,");
    EXPECT_EQ(s->flds[0]->ColorStr, "red");
    EXPECT_EQ(s->flds[0]->tlhw, "1,2");
    EXPECT_EQ(s->flds[0]->lbltlhw, "5");
    EXPECT_TRUE(s->flds[1]->FontStr.isEmpty());
    EXPECT_EQ(s->flds[2]->ComponentType, "multiselect");
}

TEST_F(LoadTest, AutoNumberedFieldsAndDetails)
{
    auto s = Load(Dc(1) + Field("a") + Field("b") + Field("c") + Field("d")
                  + Field("docno", "<a6>autogenerate</a6><a7><a41><p><a53> branch </a53></p><p><a53> </a53></p>"
                                   "<p><a53>yr</a53></p></a41><a20>80</a20><a21>5</a21><a18>cfld</a18></a7>")
                  + Field("plain", "<a7><a20/></a7>"));
    EXPECT_EQ(s->AutogenFields->Text(), "docno=4\r\n");
    EXPECT_TRUE(s->HasAutoGenFields);
    const pFld f = s->GetField("docno");
    EXPECT_EQ(f->SequenceNode.NodeName(), "a41");
    EXPECT_EQ(f->prefixflds->Text(), "branch\r\nyr\r\n");
    EXPECT_EQ(f->sgwidth, "80");
    EXPECT_EQ(f->sgheight, 5);
    EXPECT_EQ(f->CField, "cfld");
    EXPECT_TRUE(s->GetField("plain")->sgwidth.isEmpty());
    EXPECT_FALSE(s->GetField("plain")->prefixflds);
    // Without a41 the prefix list is made empty.
    auto t = Load(Dc(1) + Field("docno", "<a6>autogenerate</a6>"));
    EXPECT_EQ(t->flds[0]->prefixflds->Count(), 0);
    EXPECT_TRUE(t->flds[0]->SequenceNode.IsNull());
}

TEST_F(LoadTest, FieldsLearnTheirFrameNumberOnlyInAService)
{
    const QString elements = Dc(1) + Field("a") + Dc(2) + Field("b");
    auto s = Load(elements);
    EXPECT_EQ(s->XML()->XML(), LoadXMLData(Definition(elements))->XML());

    gf->IsService = true;
    auto t = Load(elements);
    EXPECT_EQ(t->XML()->DocumentElement().ChildNodes().FindNode("a").Attributes("dcno"), "1");
    EXPECT_EQ(t->XML()->DocumentElement().ChildNodes().FindNode("b").Attributes("dcno"), "2");
}

TEST_F(LoadTest, OldFieldsAndDynamicLabels)
{
    auto s = Load(Dc(1) + Field("rate") + Field("OldRate") + Field("oldqty") + Field("amt", "<a2>Amount {cur}</a2>"));
    EXPECT_EQ(s->oldfields->Text(), "OldRate\r\n");
    EXPECT_EQ(s->DynamicLabels, "lblamt");
}

TEST_F(LoadTest, FailuresNameTheStructureAndTheElement)
{
    struct Case {
        QString elements;
        const char* element;
    };
    const Case cases[] = {
        {Dc(1) + Field("qty", "<a5></a5>"), "qty"},
        {Dc(1) + Field("qty", "<a4>ten</a4>"), "qty"},
        {"<dc1 cat=\"dc\"><a3>x</a3></dc1>", "dc1"},
        {Field("early") + Dc(1), "early"},
        {Dc(1) + Field("qty", "<a7><a21>x</a21></a7>"), "qty"},
        {Dc(1) + Field("qty", "<a6>select</a6><a7><a26 scol=\"x\">c</a26></a7>"), "qty"},
        {Dc(1) + Field("qty", "<a2><b>Qty</b></a2>"), "qty"},
        {Dc(1) + "<fg1 cat=\"fillgrid\"><a6>dcx</a6></fg1>", "fg1"},
    };
    for (const Case& c : cases) {
        QString message;
        try {
            Load(c.elements);
        } catch (const EQvError& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.contains("\"sinv\"")) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(c.element))) << message.toStdString();
    }
    // A document without children, and the next structure loads.
    Doc = LoadXMLData(QStringLiteral("<sinv/>"));
    EXPECT_THROW(TStructDef(Store.get(), "sinv", "", "", Doc), EQvError);
    EXPECT_EQ(Load(Dc(1) + Field("qty"))->flds.size(), 1u);
    // Tearing down what a failed load built writes no log line.
    EXPECT_TRUE(LogText().isEmpty()) << LogText().toStdString();
}

TEST_F(LoadTest, ValidateExpressionWrittenAsAnElementIsLogged)
{
    auto s = Load(Dc(1) + Field("qty", "<a14 expr=\"qty&gt;0\"><e>qty&gt;0</e></a14>"));
    EXPECT_EQ(s->flds[0]->cvalexp, "qty>0");
    EXPECT_TRUE(LogText().contains("LOG\\uStructDef\\xloadfield - ")) << LogText().toStdString();
}

} // namespace
