// On-demand loading: the structure keeps its document and makes frames and fields from it when
// they are asked for, registering each field in the evaluator.
#include "DefinitionText.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "UParse.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "ClientDataSet.h"

#include <gtest/gtest.h>

// The loaders' private steps, for the tests.
struct TStructDefAccess {
    static void LoadNoSaveFields(TStructDef& s) { s.LoadNoSaveFields(); }
};

namespace {

// A field of frame dcno, as a service writes it.
QString QField(const QString& name, int dcno, const QString& inner = QString())
{
    return Field(name, inner, QStringLiteral(" dcno=\"%1\"").arg(dcno));
}

const QString kFillGrid = QStringLiteral(
    "<fgitems cat=\"fillgrid\"><a5><![CDATA[select code from items where x < 3]]></a5><a6>dc2</a6>"
    "<a7><e>code</e></a7></fgitems>");

class QuickLoadTest : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        Parser = std::make_unique<TEVAL>(gf, Store.get());
    }
    void TearDown() override
    {
        Parser.reset();
        DefinitionTest::TearDown();
    }

    // The on-demand structure on Definition(elements), with the evaluator assigned.
    std::unique_ptr<TStructDef> Quick(const QString& elements)
    {
        Doc = LoadXMLData(Definition(elements));
        auto s = std::make_unique<TStructDef>(Store.get(), QStringLiteral("sinv"), Doc);
        s->Parser = Parser.get();
        return s;
    }

    // The parallel lists describe flds and frames entry by entry, in document order.
    static void ExpectParallel(const TStructDef& s)
    {
        ASSERT_EQ(s.CeatedFlds->Count(), int(s.flds.size()));
        ASSERT_EQ(s.FldCreaedOrder->Count(), int(s.flds.size()));
        for (int i = 0; i < int(s.flds.size()); ++i) {
            EXPECT_EQ(s.CeatedFlds->Strings(i), LowerCase(s.flds[size_t(i)]->FieldName));
            if (i > 0) {
                EXPECT_LT(s.FldCreaedOrder->Strings(i - 1).toInt(), s.FldCreaedOrder->Strings(i).toInt());
            }
        }
        ASSERT_EQ(s.CreatedDcs->Count(), int(s.frames.size()));
        for (int i = 0; i < int(s.frames.size()); ++i)
            EXPECT_EQ(s.CreatedDcs->Strings(i).toInt(), s.frames[size_t(i)]->FrameNo);
    }

    static QString Frames(const TStructDef& s)
    {
        return s.CreatedDcs->CommaText();
    }

    std::unique_ptr<TEVAL> Parser;
};

TEST_F(QuickLoadTest, GivenDocumentIsKeptUnwalked)
{
    auto s = Quick(Dc(1) + QField("a", 1));
    EXPECT_TRUE(s->frames.empty() && s->flds.empty());
    EXPECT_EQ(s->Transid, "sinv");
    EXPECT_EQ(s->XML(), Doc);
    EXPECT_FALSE(s->quickload);
    EXPECT_TRUE(s->GetDependants);
    ASSERT_TRUE(s->CeatedFlds && s->CreatedDcs && s->FldCreaedOrder);
    // Before the selection no field is made on request.
    EXPECT_EQ(s->GetField("a"), nullptr);
}

TEST_F(QuickLoadTest, FramesUpToTheFirstGapWithTheirFirstFields)
{
    const QString elements = Dc(1) + QField("a", 1) + QField("b", 1) + Dc(2) + QField("c", 2) + Dc(4) + QField("d", 4);
    auto s = Quick(elements);
    s->CreateSelectedFlds("", "", "", "", "", "");
    EXPECT_TRUE(s->quickload);
    EXPECT_FALSE(s->GetDependants);
    EXPECT_EQ(Frames(*s), "1,2");
    EXPECT_EQ(FieldNames(*s), (QStringList{"a", "c"}));
    ExpectParallel(*s);

    // Asked for, a field whose frame was not made goes to the current frame.
    EXPECT_EQ(s->GetField("D")->FrameNo, 2);
    EXPECT_EQ(Frames(*s), "1,2");

    // A listed field makes the frames up to its own.
    auto t = Quick(elements);
    t->CreateSelectedFlds("fload", "", "d", "", "", "");
    EXPECT_EQ(Frames(*t), "1,2,4");
    EXPECT_EQ(t->GetField("d")->FrameNo, 4);
    EXPECT_TRUE(t->GetPList && t->ForDep);
    ExpectParallel(*t);
}

TEST_F(QuickLoadTest, FieldsTakeTheirPlaceInDocumentOrder)
{
    // Positions: 0 properties, 1 and 2 maps, 3 f3, 4 map, 5 f5, 6 map, 7 f7, 8 dc1 (no field after it).
    auto s = Quick("<g1 cat=\"genmap\"/><g2 cat=\"genmap\"/>" + QField("f3", 1) + "<g3 cat=\"genmap\"/>" + QField("f5", 1)
                   + "<g4 cat=\"genmap\"/>" + QField("f7", 1) + Dc(1));
    s->CreateSelectedFlds("", "", "", "", "", "");
    ASSERT_TRUE(s->flds.empty());
    const pFld f7 = s->GetField("f7");
    s->GetField("f3");
    const pFld f5 = s->GetField("F5");
    EXPECT_EQ(FieldNames(*s), (QStringList{"f3", "f5", "f7"}));
    EXPECT_EQ(s->FldCreaedOrder->CommaText(), "3,5,7");
    EXPECT_EQ(f7->orderno, 7);
    EXPECT_EQ(f5->orderno, 5);
    EXPECT_EQ(f5->contorderno, 0);
    EXPECT_EQ(s->frames[0]->FieldCount, 3);
    EXPECT_EQ(s->frames[0]->StartIndex, 0);
    EXPECT_EQ(s->fcount, 3);
    ExpectParallel(*s);

    // The same field again: the same record, no list changes.
    EXPECT_EQ(s->GetField("f5"), f5);
    EXPECT_EQ(s->flds.size(), 3u);
    EXPECT_EQ(s->CeatedFlds->CommaText(), "f3,f5,f7");
    // A name without an element, or of an element that is no field, makes nothing.
    EXPECT_EQ(s->GetField("nosuch"), nullptr);
    EXPECT_EQ(s->GetField("dc1"), nullptr);
    EXPECT_EQ(s->GetField("g1"), nullptr);
    EXPECT_EQ(s->flds.size(), 3u);

    // A second selection finds the frames and fields made before.
    s->CreateSelectedFlds("fload", "", "f3,f5", "", "", "");
    EXPECT_EQ(s->frames.size(), 1u);
    EXPECT_EQ(s->flds.size(), 3u);
    ExpectParallel(*s);
}

TEST_F(QuickLoadTest, StartIndexesFollowTheFieldCounts)
{
    TStructDef s(Store.get());
    for (int count : {3, 2, 4}) {
        auto f = std::make_unique<TFrm>();
        f->FieldCount = count;
        f->StartIndex = 9;
        s.frames.push_back(std::move(f));
    }
    s.MakeProperStartIndex();
    EXPECT_EQ(s.frames[0]->StartIndex, 9);
    EXPECT_EQ(s.frames[1]->StartIndex, 3);
    EXPECT_EQ(s.frames[2]->StartIndex, 5);

    // Made on demand frame by frame, each frame's fields start after those of the frames before.
    auto q = Quick(Dc(1) + QField("a", 1) + QField("b", 1) + Dc(2) + QField("c", 2) + QField("d", 2));
    q->CreateSelectedFlds("", "", "", "", "", "");
    q->GetField("b");
    q->GetField("d");
    EXPECT_EQ(FieldNames(*q), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(q->frames[1]->StartIndex, 2);
    EXPECT_EQ(q->frames[1]->FieldCount, 2);
}

TEST_F(QuickLoadTest, VisibleFramesAndFillGridListsAreMatchedAsSubstrings)
{
    const QString elements = Dc(1) + QField("a", 1) + QField("b", 1) + "<fgx cat=\"fillgrid\"><a7><b>col</b></a7></fgx>";
    // dc1 is "visible" in 'dc12' and "in" the entry of dc12: that walk finds nothing for dc1, the
    // frame is made on its own, and the walk over the visible frames is passed over.
    auto s = Quick(elements);
    s->CreateSelectedFlds("fload", "", "b", "'dc12'", "dc12`fgx", "");
    EXPECT_EQ(FieldNames(*s), (QStringList{"a", "b"}));
    EXPECT_TRUE(s->fgs.empty());

    // Without a listed field of dc1 that walk runs and loads the fill grid of visible dc12.
    auto t = Quick(elements);
    t->CreateSelectedFlds("fload", "", "", "'dc12'", "dc12`fgx", "");
    ASSERT_EQ(t->fgs.size(), 1u);
    EXPECT_EQ(t->fgs[0]->fname, "fgx");
    EXPECT_EQ(FieldNames(*t), (QStringList{"a", "b"})); // b through the map
}

TEST_F(QuickLoadTest, LoadWithoutFieldListMakesVisibleFramesWithTheirFillGrids)
{
    auto s = Quick(Dc(1) + QField("a", 1) + Dc(2) + QField("c", 2) + QField("d", 2) + kFillGrid + QField("e", 2));
    s->CreateSelectedFlds("fload", "", "", "'dc2'", "dc2`fgitems", "");
    EXPECT_EQ(Frames(*s), "1,2");
    EXPECT_EQ(FieldNames(*s), (QStringList{"a", "c", "d", "e"}));
    EXPECT_EQ(s->FldCreaedOrder->CommaText(), "2,4,5,7");
    ASSERT_EQ(s->fgs.size(), 1u);
    EXPECT_EQ(s->fgs[0]->TargetFrame, 2);
    EXPECT_EQ(s->GetField("e")->FrameNo, 2);
    ExpectParallel(*s);
}

TEST_F(QuickLoadTest, EntriesNamingAFrameTwiceOrNoFrame)
{
    const QString elements = Dc(1) + QField("a", 1) + Dc(2) + QField("c", 2) + Dc(3) + QField("f", 3) + QField("g", 3)
                             + QField("x", 1) + kFillGrid;
    // Asked for as the frame to load: its fields, no fill grid.
    auto s = Quick(elements);
    s->CreateSelectedFlds("dcload", "", "x", "", "dc3`dc3", "dc3");
    EXPECT_EQ(FieldNames(*s), (QStringList{"a", "c", "f", "g", "x"}));
    EXPECT_TRUE(s->fgs.empty());
    EXPECT_FALSE(s->ForDep);

    // Through the visible frames the same entry reads the frame element as a fill grid.
    auto t = Quick(elements);
    t->CreateSelectedFlds("fload", "", "", "'dc3'", "dc3`dc3", "");
    ASSERT_EQ(t->fgs.size(), 1u);
    EXPECT_EQ(t->fgs[0]->fname, "dc3");

    // An entry without a grave accent is a fill grid of the walk without a frame name.
    auto u = Quick(elements);
    u->CreateSelectedFlds("fload", "", "", "", "fgitems,dc2`fgitems", "");
    ASSERT_EQ(u->fgs.size(), 1u);
    EXPECT_EQ(u->fgs[0]->fname, "fgitems");
    EXPECT_EQ(u->GetField("e"), nullptr); // the map names no element e here
}

TEST_F(QuickLoadTest, FieldsAreRegisteredInTheEvaluatorWithTheirExpressions)
{
    auto s = Quick(Dc(1) + QField("qty", 1, "<a3>Numeric</a3><a13>rate*2</a13><a14>qty&gt;0</a14>") + QField("rate", 1)
                   + QField("note", 1, "<a3>Text</a3>"));
    s->CreateSelectedFlds("", "", "", "", "", "");
    const pFld qty = s->GetField("qty");
    EXPECT_EQ(s->GetField("note")->Exprn, -1);
    EXPECT_GE(qty->Exprn, 0);
    EXPECT_EQ(qty->ValExprn, qty->Exprn + 1);
    EXPECT_EQ(Parser->GetVarValue("qty"), "0");
    EXPECT_EQ(Parser->LastVarType, "n");
    Parser->GetVarValue("note");
    EXPECT_EQ(Parser->LastVarType, "t");

    // Without an evaluator the selection is refused before anything is made.
    auto t = Quick(Dc(1) + QField("a", 1));
    t->Parser = nullptr;
    EXPECT_THROW(t->CreateSelectedFlds("", "", "", "", "", ""), EQvError);
    EXPECT_TRUE(t->frames.empty());
}

// With the platform evaluator as Parser the fields' variables and handles are its own, and a
// field expression may call a platform function.
TEST_F(QuickLoadTest, ExpressionHandlesComeFromAPlatformEvaluator)
{
    TMarvexEVAL platform(Store.get());
    const int prepared = int(platform.PrepList().size());
    auto s = Quick(Dc(1) + QField("qty", 1, "<a3>Numeric</a3><a13>getinteger(rate / 3)</a13><a14>qty&gt;0</a14>")
                   + QField("rate", 1, "<a3>Numeric</a3>"));
    s->Parser = &platform;
    s->CreateSelectedFlds("", "", "", "", "", "");
    const pFld qty = s->GetField("qty");
    ASSERT_NE(qty, nullptr);
    // The last two handles of the evaluator (a function call prepares its arguments first).
    EXPECT_GE(qty->Exprn, prepared);
    EXPECT_GT(qty->ValExprn, qty->Exprn);
    EXPECT_EQ(qty->ValExprn, int(platform.PrepList().size()) - 1);
    EXPECT_EQ(platform.GetVarValue("qty"), "0");
    EXPECT_EQ(Parser->VarIndex("qty"), -1);
    EXPECT_TRUE(Parser->PrepList().empty());
    platform.RegisterVar("rate", u'n', "7");
    ASSERT_TRUE(platform.EvalPrepared(qty->Exprn)) << platform.ErrorMsg.toStdString();
    EXPECT_EQ(platform.Value, "2");
    platform.RegisterVar("qty", u'n', "4");
    ASSERT_TRUE(platform.EvalPrepared(qty->ValExprn)) << platform.ErrorMsg.toStdString();
    const QString valid = platform.Value;
    ASSERT_TRUE(platform.Evaluate("qty>0"));
    EXPECT_EQ(valid, platform.Value);
    s.reset(); // the structure goes before the evaluator it borrows
}

TEST_F(QuickLoadTest, FillGridAskedForInActionsMakesItsMapFields)
{
    auto s = Quick(Dc(1) + QField("a", 1) + Dc(2) + QField("c", 2) + kFillGrid + QField("e", 2));
    s->CreateSelectedFlds("", "", "", "", "", "");
    ASSERT_EQ(s->GetFieldIndex("e"), -1);
    const pfg g = s->CreateFgsInActions("fgitems");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Map->Text(), "e=code\r\n");
    EXPECT_GE(s->GetFieldIndex("e"), 0);
    ExpectParallel(*s);
}

TEST_F(QuickLoadTest, NameFoundThroughTheLowerCasedIndexBesideCData)
{
    auto s = Quick(Dc(1) + QField("a", 1) + kFillGrid + QField("Rate", 1));
    s->CreateSelectedFlds("", "", "", "", "", "");
    const pFld rate = s->GetField("RATE");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->FieldName, "Rate");
    EXPECT_EQ(s->GetField("rate"), rate);
    // The document, CDATA section and all, is as it was.
    EXPECT_EQ(s->XML()->XML(), LoadXMLData(Definition(Dc(1) + QField("a", 1) + kFillGrid + QField("Rate", 1)))->XML());
}

TEST_F(QuickLoadTest, DependentsNamingEachOtherAreMadeOnce)
{
    auto s = Quick(Dc(1) + QField("z", 1) + QField("A", 1, "<a58>eB</a58>") + QField("B", 1, "<a58>eA</a58>"));
    s->CreateSelectedFlds("", "", "", "", "", "");
    // On demand now, the dependents of A are made as A is read, and A is met again through B.
    s->CreateSelectedFlds("dep", "", "A", "", "", "");
    EXPECT_EQ(FieldNames(*s), (QStringList{"z", "A", "B"}));
    EXPECT_EQ(s->GetField("a")->deps->Text(), "B\r\n");
    EXPECT_EQ(s->GetField("b")->deps->Text(), "A\r\n");
    EXPECT_EQ(s->fld, s->GetField("A"));
    ExpectParallel(*s);
}

TEST_F(QuickLoadTest, FieldsMadeOnDemandDifferFromFullLoad)
{
    Store->bForRapidPost = true;
    auto s = Quick(Dc(1) + QField("a", 1)
                   + QField("b", 1, "<a2>Amt {x}</a2><a49>isEmail</a49><a67>True</a67><a70>tt</a70><a6>autogenerate</a6>"
                                    "<a60><a61>party</a61></a60><a31 tlhw=\"1\" lbltlhw=\"2\" color=\"red\"/>"
                                    "<a7><a22 mulselect=\"true\" fcols=\"x\">select 1</a22></a7>"));
    s->CreateSelectedFlds("", "", "", "", "", "");
    const pFld b = s->GetField("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Caption, "Amt {x}*");
    EXPECT_TRUE(b->DefCaption.isEmpty());
    EXPECT_TRUE(s->DynamicLabels.isEmpty());
    EXPECT_TRUE(b->Pattern.isEmpty());
    EXPECT_FALSE(b->Tabstop);
    EXPECT_EQ(b->TableType, "tt");
    EXPECT_TRUE(s->HasAutoGenFields);
    EXPECT_EQ(s->AutogenFields->Count(), 0);
    EXPECT_TRUE(b->DetTransid.isEmpty());
    EXPECT_FALSE(s->HasDetStruct);
    EXPECT_TRUE(b->tlhw.isEmpty() && b->lbltlhw.isEmpty());
    EXPECT_EQ(b->ColorStr, "red");
    EXPECT_TRUE(b->ComponentType.isEmpty());
    EXPECT_FALSE(b->combobox);
    EXPECT_FALSE(b->FieldValList || b->LRUList || b->FilterCols || b->QParamNames);
    EXPECT_EQ(b->Parser_Idx, 0);
    EXPECT_EQ(b->RapidQSelectCDSIndex, 0);
    ASSERT_TRUE(b->QSelect);
    EXPECT_EQ(b->QSelect->CDS->Name(), "CDS__" + b->QSelect->Name());
    // The count before the field was added.
    EXPECT_EQ(s->LastFieldNo, 1);
}

TEST_F(QuickLoadTest, NoSaveFieldsLoadWhileTheirPartnersAreMadeOnDemand)
{
    // Each "old" field takes the value of its partner, which is made only when asked for: the
    // field list grows (and moves) under the walk over it.
    auto s = Quick(Dc(1, "<a5>t</a5>") + QField("oldamt", 1) + QField("oldqty", 1)
                   + QField("amt", 1, "<a12>True</a12>") + QField("qty", 1, "<a12>True</a12>"));
    s->CreateSelectedFlds("fload", "", "oldqty", "", "", "");
    ASSERT_EQ(FieldNames(*s), (QStringList{"oldamt", "oldqty"}));
    s->flds.shrink_to_fit();
    s->RowCountList->Clear();
    s->RowCountList->Add(QStringLiteral("2"));
    TStructDefAccess::LoadNoSaveFields(*s);
    // Both partners were made: the walk went on past the growth, and did not take the made
    // fields (which are saved) for no-save fields.
    EXPECT_EQ(FieldNames(*s), (QStringList{"oldamt", "oldqty", "amt", "qty"}));
    EXPECT_EQ(s->GetFieldValue("oldqty", 2), "");
}

} // namespace
