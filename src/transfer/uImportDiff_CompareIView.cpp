// The iview half of the definition comparison: the 73 header properties and the five element
// lists, matched by name. Iviews fire no schema-change events.
#include "uImportDiff_Compare.h"

#include "TextUtils.h"
#include "XmlDoc.h"
#include "uViewDef.h"

namespace {

// Compares two parsed iviews, the imported n and the stored o, and reports through the comparer's
// sink. Header properties are compared directly, while each element list goes through CompareList,
// which builds lower-cased keys, lets WalkByName pair them and calls the element comparer for each
// pair. The walk answers with indexes into the key lists, and these are used on the original
// lists, so both must keep the same order and length. An element on one side only yields a single
// created or deleted detail and none of its properties.
template <class T, class KeyOf>
QStringList Keys(const std::vector<std::unique_ptr<T>>& list, KeyOf key)
{
    QStringList out;
    out.reserve(int(list.size()));
    // One key per element, duplicates and empty names included: key 2 stands for element 2, and
    // skipping an element here would shift every later index.
    for (const auto& e : list)
        out << LowerCase(key(*e));
    return out;
}

// Pairs by lower-cased key, created and deleted details for the rest.
template <class T, class KeyOf>
void CompareList(TDefinitionCompare& c, const std::vector<std::unique_ptr<T>>& n,
                 const std::vector<std::unique_ptr<T>>& o, const QString& SType, KeyOf key,
                 void (TDefinitionCompare::*compare)(T*, T*, const QString&, const QString&))
{
    // With imported names Qty, Rate, Total and stored names qty, total, the walk pairs qty and
    // total and reports rate as created. The name handed on is the lower-cased key, so details
    // show "rate" and not "Rate". Both key lists are temporaries that live until the whole call
    // has ended, which covers the walk.
    TDefinitionCompare::WalkByName(
        Keys(n, key), Keys(o, key),
        [&](int ni, int oi, const QString& name) { (c.*compare)(n[ni].get(), o[oi].get(), SType, name); },
        [&](int, const QString& name) {
            // An unset sink function is skipped, since calling an empty std::function would raise
            // std::bad_function_call.
            if (c.Sink.Created)
                c.Sink.Created(SType, name);
        },
        [&](int, const QString& name) {
            // The index is not needed: a deleted element is reported by type and name only,
            // without its stored values.
            if (c.Sink.Deleted)
                c.Sink.Deleted(SType, name);
        });
}

} // namespace

// Both views must be non-null, as they are read without a test. Each line below adds exactly one
// detail, so an iview with 3 changed header properties gives 3 modified and 70 unmodified details.
// A property without a line here goes unnoticed by the comparison.
void TDefinitionCompare::CompareIViewProps(TViewDef* n, TViewDef* o, const QString& SType, const QString& SName)
{
    // The helpers fix type and name for all calls and drop the returned flag, because a difference
    // in an iview triggers nothing beyond its detail. The label is read as Latin-1 and becomes the
    // property name shown in the report.
    const auto text = [&](const QString& nv, const QString& ov, const char* label) {
        CompareStringProp(nv, ov, SType, SName, QLatin1String(label));
    };
    const auto integer = [&](int nv, int ov, const char* label) {
        CompareIntegerProp(nv, ov, SType, SName, QLatin1String(label));
    };
    const auto boolean = [&](bool nv, bool ov, const char* label) {
        CompareBooleanProp(nv, ov, SType, SName, QLatin1String(label));
    };
    // The name is compared with letter case, although the stored definition is looked up without
    // it: Sales against sales finds the stored iview and then reports Name as modified.
    text(n->Name, o->Name, "Name");
    text(n->Caption, o->Caption, "Caption");
    text(n->LoadTStruct, o->LoadTStruct, "LoadTStruct");
    integer(n->TrailingSpace, o->TrailingSpace, "TrailingSpace");
    integer(n->LinesPerPage, o->LinesPerPage, "LinesPerPage");
    integer(n->Factor, o->Factor, "Factor");
    boolean(n->PrintPageTotal, o->PrintPageTotal, "PrintPageTotal");
    boolean(n->RowSeparator, o->RowSeparator, "RowSeparator");
    boolean(n->GrandTotal, o->GrandTotal, "GrandTotal");
    text(n->ExpressionSet, o->ExpressionSet, "ExpressionSet");
    text(n->GroupField, o->GroupField, "GroupField");
    text(n->Font, o->Font, "Font");
    text(n->CaptionColumn, o->CaptionColumn, "CaptionColumn");
    text(n->Folder, o->Folder, "Folder");
    text(n->PrinterSettings, o->PrinterSettings, "PrinterSettings");
    text(n->OptionType, o->OptionType, "OptionType");
    text(n->TotalSeparator, o->TotalSeparator, "TotalSeparator");
    text(n->DosGraphicMode, o->DosGraphicMode, "DosGraphicMode");
    boolean(n->LineSpace, o->LineSpace, "LineSpace");
    boolean(n->Condensed, o->Condensed, "Condensed");
    boolean(n->ShowGraph, o->ShowGraph, "ShowGraph");
    boolean(n->FitToPage, o->FitToPage, "FitToPage");
    boolean(n->PrintLogo, o->PrintLogo, "PrintLogo");
    text(n->FilterExpression, o->FilterExpression, "FilterExpression");
    text(n->RecordIdColumn, o->RecordIdColumn, "RecordIdColumn");
    boolean(n->HeadingLineSpace, o->HeadingLineSpace, "HeadingLineSpace");
    boolean(n->ReportStyle, o->ReportStyle, "ReportStyle");
    boolean(n->PrintIndexPage, o->PrintIndexPage, "PrintIndexPage");
    text(n->NextQueryName, o->NextQueryName, "NextQueryName");
    text(n->TransId, o->TransId, "TransId");
    text(n->PrinterName, o->PrinterName, "PrinterName");
    boolean(n->AbsoluteCheck, o->AbsoluteCheck, "AbsoluteCheck");
    text(n->HeadingColor, o->HeadingColor, "HeadingColor");
    text(n->Heading1Font, o->Heading1Font, "Heading1Font");
    text(n->Heading2Font, o->Heading2Font, "Heading2Font");
    text(n->Heading3Font, o->Heading3Font, "Heading3Font");
    text(n->HeadRowColor, o->HeadRowColor, "HeadRowColor");
    text(n->HeadRowFont, o->HeadRowFont, "HeadRowFont");
    text(n->OddColor, o->OddColor, "OddColor");
    text(n->EvenColor, o->EvenColor, "EvenColor");
    // Sizes and counts such as this one are held as text and compared as text, so 10 and 10.0
    // differ, while blanks around 10 do not matter.
    text(n->RowHeight, o->RowHeight, "RowHeight");
    text(n->ReportHeading1, o->ReportHeading1, "ReportHeading1");
    text(n->ReportHeading2, o->ReportHeading2, "ReportHeading2");
    text(n->ReportHeading3, o->ReportHeading3, "ReportHeading3");
    text(n->PageFooter1, o->PageFooter1, "PageFooter1");
    text(n->PageFooter2, o->PageFooter2, "PageFooter2");
    text(n->PageFooter3, o->PageFooter3, "PageFooter3");
    text(n->ReportFooter1, o->ReportFooter1, "ReportFooter1");
    text(n->ReportFooter2, o->ReportFooter2, "ReportFooter2");
    text(n->ReportFooter3, o->ReportFooter3, "ReportFooter3");
    text(n->PaperSize, o->PaperSize, "PaperSize");
    text(n->PaperWidth, o->PaperWidth, "PaperWidth");
    text(n->PaperLength, o->PaperLength, "PaperLength");
    text(n->Source, o->Source, "Source");
    text(n->NoOfCopies, o->NoOfCopies, "NoOfCopies");
    text(n->Orientation, o->Orientation, "Orientation");
    // The four margins follow the same text rule, and an empty value differs from 0.
    text(n->Left, o->Left, "Left");
    text(n->Top, o->Top, "Top");
    text(n->Right, o->Right, "Right");
    text(n->Bottom, o->Bottom, "Bottom");
    text(n->ShowPrinterDialog, o->ShowPrinterDialog, "ShowPrinterDialog");
    text(n->OpeningCaption, o->OpeningCaption, "OpeningCaption");
    text(n->ClosingCaption, o->ClosingCaption, "ClosingCaption");
    boolean(n->DetailsInFooter, o->DetailsInFooter, "DetailsInFooter");
    boolean(n->HideFirstCol, o->HideFirstCol, "HideFirstCol");
    boolean(n->HideColumnLines, o->HideColumnLines, "HideColumnLines");
    boolean(n->DisplayParamWin, o->DisplayParamWin, "DisplayParamWin");
    text(n->OpenForm, o->OpenForm, "OpenForm");
    text(n->ExtractData, o->ExtractData, "ExtractData");
    text(n->BeforeFill, o->BeforeFill, "BeforeFill");
    text(n->Click, o->Click, "Click");
    text(n->DBlClick, o->DBlClick, "DBlClick");
    // Unlike the text sizes above, this is a real integer, so different spellings of one number
    // cannot show up as a change.
    integer(n->FixedRows, o->FixedRows, "FixedRows");
}

// Columns are matched by columnname, which CompareColumn does not compare. A column renamed from
// qty to quantity therefore appears as qty deleted and quantity created, and a change of letter
// case alone is not reported.
void TDefinitionCompare::CompareColumns(TViewDef* n, TViewDef* o)
{
    // The string "Column" goes into every detail of this list, both the created and deleted ones
    // and those of the element comparer, so it is what ties the rows together in the report.
    CompareList(*this, n->cols, o->cols, QStringLiteral("Column"), [](const TColData& e) { return e.columnname; },
                &TDefinitionCompare::CompareColumn);
}

// A matched pair gives 38 details, whether or not anything changed. The caller passes the
// lower-cased key as SName, not the spelling of either version.
void TDefinitionCompare::CompareColumn(TColData* n, TColData* o, const QString& SType, const QString& SName)
{
    const auto text = [&](const QString& nv, const QString& ov, const char* label) {
        CompareStringProp(nv, ov, SType, SName, QLatin1String(label));
    };
    const auto integer = [&](int nv, int ov, const char* label) {
        CompareIntegerProp(nv, ov, SType, SName, QLatin1String(label));
    };
    const auto boolean = [&](bool nv, bool ov, const char* label) {
        CompareBooleanProp(nv, ov, SType, SName, QLatin1String(label));
    };
    text(n->datatype, o->datatype, "Datatype");
    text(n->alignment, o->alignment, "Alignment");
    text(n->ColumnHeading, o->ColumnHeading, "ColumnHeading");
    text(n->colour, o->colour, "Colour");
    text(n->fontname, o->fontname, "FontName");
    text(n->fontcolor, o->fontcolor, "FontColor");
    text(n->click, o->click, "Click");
    text(n->dblclick, o->dblclick, "DblClick");
    text(n->font, o->font, "Font");
    integer(n->displayexprn, o->displayexprn, "DisplayExprn");
    integer(n->width, o->width, "Width");
    // Since matching ignores position, a moved column is still paired, and the move shows only
    // through its numbers: stored 3 and imported 5 give one modified ColumnNo with old value 3 and
    // new value 5.
    integer(n->columnno, o->columnno, "ColumnNo");
    integer(n->exprid, o->exprid, "ExprId");
    integer(n->decimals, o->decimals, "Decimals");
    integer(n->VIndex, o->VIndex, "VIndex");
    // Labels are free text and need not match the member's spelling; changing one changes the
    // property name in the report but not the comparison.
    integer(n->fontsize, o->fontsize, "fontsize");
    integer(n->groupno, o->groupno, "GroupNo");
    boolean(n->RunningTotal, o->RunningTotal, "RunningTotal");
    boolean(n->ComputePost, o->ComputePost, "ComputePost");
    boolean(n->ZeroOff, o->ZeroOff, "ZeroOff");
    boolean(n->SetFactor, o->SetFactor, "SetFactor");
    boolean(n->norepeat, o->norepeat, "NoRepeat");
    boolean(n->hidden, o->hidden, "Hidden");
    boolean(n->displaytotal, o->displaytotal, "DisplayTotal");
    boolean(n->applycomma, o->applycomma, "ApplyComma");
    boolean(n->fontbold, o->fontbold, "FontBold");
    boolean(n->fontstrike, o->fontstrike, "FontStrike");
    boolean(n->fontunderline, o->fontunderline, "FontUnderline");
    boolean(n->fontitalic, o->fontitalic, "FontItalic");
    boolean(n->colseperator, o->colseperator, "ColSeperator");
    text(n->QuerySQLName, o->QuerySQLName, "QuerySQLName");
    text(n->Expr, o->Expr, "Expr");
    text(n->DisplayExpr, o->DisplayExpr, "DisplayExpr");
    text(n->tablename, o->tablename, "TableName");
    text(n->searchname, o->searchname, "SearchName");
    text(n->groupheading, o->groupheading, "GroupHeading");
    text(n->actname, o->actname, "ActName");
    // The cell font is an XML node rather than a string, so it needs the node comparer and cannot
    // go through the helpers above.
    CompareNodeProp(n->cellFont, o->cellFont, SType, SName, QStringLiteral("CellFont"));
}

// Queries are matched by QueryName; as with columns, renaming one shows as a deletion and a
// creation, without a comparison of the two texts.
void TDefinitionCompare::CompareSQLs(TViewDef* n, TViewDef* o)
{
    CompareList(*this, n->sqls, o->sqls, QStringLiteral("SQL"), [](const TSQL& e) { return e.QueryName; },
                &TDefinitionCompare::CompareSQL);
}

void TDefinitionCompare::CompareSQL(TSQL* n, TSQL* o, const QString& SType, const QString& SName)
{
    // Only the ends are trimmed: a trailing line break in the query makes no difference, but an
    // extra blank or changed letter case inside it reports the whole text as modified, old and
    // new.
    CompareStringProp(n->SqlText, o->SqlText, SType, SName, QStringLiteral("SqlText"));
    CompareStringProp(n->RelationField, o->RelationField, SType, SName, QStringLiteral("RelationField"));
    CompareStringProp(n->SQLType, o->SQLType, SType, SName, QStringLiteral("SQLType"));
    CompareStringProp(n->PrimaryField, o->PrimaryField, SType, SName, QStringLiteral("PrimaryField"));
    CompareStringProp(n->SecondaryField, o->SecondaryField, SType, SName, QStringLiteral("SecondaryField"));
}

// The key is the parameter's own Name. QueryName is an ordinary property here and is compared in
// CompareParam, unlike in the SQL list, where it is the key.
void TDefinitionCompare::CompareParams(TViewDef* n, TViewDef* o)
{
    CompareList(*this, n->params, o->params, QStringLiteral("Param"), [](const TParam& e) { return e.Name; },
                &TDefinitionCompare::CompareParam);
}

void TDefinitionCompare::CompareParam(TParam* n, TParam* o, const QString& SType, const QString& SName)
{
    // A pair of parameters gives 15 details, in the order of these calls.
    CompareStringProp(n->QueryName, o->QueryName, SType, SName, QStringLiteral("QueryName"));
    CompareStringProp(n->Caption, o->Caption, SType, SName, QStringLiteral("Caption"));
    CompareStringProp(n->Datatype, o->Datatype, SType, SName, QStringLiteral("Datatype"));
    CompareStringProp(n->SourceField, o->SourceField, SType, SName, QStringLiteral("SourceField"));
    CompareStringProp(n->ParamValue, o->ParamValue, SType, SName, QStringLiteral("ParamValue"));
    CompareBooleanProp(n->MultiSelect, o->MultiSelect, SType, SName, QStringLiteral("MultiSelect"));
    CompareStringProp(n->Expression, o->Expression, SType, SName, QStringLiteral("Expression"));
    CompareStringProp(n->ValidateExpression, o->ValidateExpression, SType, SName, QStringLiteral("ValidateExpression"));
    CompareBooleanProp(n->Hidden, o->Hidden, SType, SName, QStringLiteral("Hidden"));
    CompareStringProp(n->ParamSqlName, o->ParamSqlName, SType, SName, QStringLiteral("ParamSqlName"));
    // Compared as a number, like the booleans around it; the text rules on trimming and letter
    // case have no effect on these values.
    CompareIntegerProp(n->Decimals, o->Decimals, SType, SName, QStringLiteral("Decimals"));
    CompareBooleanProp(n->SaveValue, o->SaveValue, SType, SName, QStringLiteral("SaveValue"));
    CompareBooleanProp(n->DynamicParam, o->DynamicParam, SType, SName, QStringLiteral("DynamicParam"));
    CompareStringProp(n->ModeOfEntry, o->ModeOfEntry, SType, SName, QStringLiteral("ModeOfEntry"));
    // Compared as one node, so a change in it yields a single modified Deps detail and not one for
    // each entry.
    CompareNodeProp(n->Deps, o->Deps, SType, SName, QStringLiteral("Deps"));
}

// Subtotals are keyed by BlockedColumn, so pointing a subtotal at another column reports the old
// one as deleted and the new one as created, even if its captions are unchanged.
void TDefinitionCompare::CompareSubTotals(TViewDef* n, TViewDef* o)
{
    CompareList(*this, n->subtotals, o->subtotals, QStringLiteral("SubTotal"),
                [](const TSubTotal& e) { return e.BlockedColumn; }, &TDefinitionCompare::CompareSubTotal);
}

void TDefinitionCompare::CompareSubTotal(TSubTotal* n, TSubTotal* o, const QString& SType, const QString& SName)
{
    // CaptionColumn is also the label of a header property; the type "SubTotal" in the detail
    // keeps the two apart.
    CompareStringProp(n->CaptionColumn, o->CaptionColumn, SType, SName, QStringLiteral("CaptionColumn"));
    CompareStringProp(n->HeaderCaption, o->HeaderCaption, SType, SName, QStringLiteral("HeaderCaption"));
    CompareStringProp(n->FooterCaption, o->FooterCaption, SType, SName, QStringLiteral("FooterCaption"));
    CompareBooleanProp(n->LineSpace, o->LineSpace, SType, SName, QStringLiteral("LineSpace"));
    CompareStringProp(n->OPCaption, o->OPCaption, SType, SName, QStringLiteral("OPCaption"));
    CompareStringProp(n->ClCaption, o->ClCaption, SType, SName, QStringLiteral("ClCaption"));
    CompareBooleanProp(n->LineSeperator, o->LineSeperator, SType, SName, QStringLiteral("LineSeperator"));
    CompareStringProp(n->TotalOrder, o->TotalOrder, SType, SName, QStringLiteral("TotalOrder"));
    CompareBooleanProp(n->PageSkip, o->PageSkip, SType, SName, QStringLiteral("PageSkip"));
    // Advanced is a node and counts as one property, whatever changed inside it.
    CompareNodeProp(n->Advanced, o->Advanced, SType, SName, QStringLiteral("Advanced"));
    CompareBooleanProp(n->TotalOnTop, o->TotalOnTop, SType, SName, QStringLiteral("TotalOnTop"));
}

// Buttons are keyed by Caption, so a new caption on an otherwise equal button gives one deleted
// and one created detail, and none of the properties below are compared.
void TDefinitionCompare::CompareButtons(TViewDef* n, TViewDef* o)
{
    CompareList(*this, n->buttons, o->buttons, QStringLiteral("Button"), [](const TButton& e) { return e.Caption; },
                &TDefinitionCompare::CompareButton);
}

void TDefinitionCompare::CompareButton(TButton* n, TButton* o, const QString& SType, const QString& SName)
{
    CompareBooleanProp(n->Hidden, o->Hidden, SType, SName, QStringLiteral("Hidden"));
    CompareStringProp(n->Details, o->Details, SType, SName, QStringLiteral("Details"));
    // A boolean here, whereas the header property with the same label is text; each must keep the
    // comparer that fits its type.
    CompareBooleanProp(n->OptionType, o->OptionType, SType, SName, QStringLiteral("OptionType"));
    CompareBooleanProp(n->OptionValue, o->OptionValue, SType, SName, QStringLiteral("OptionValue"));
}

// Covers the lists only. The header needs its own call to CompareIViewProps, which CompareIView
// makes before it returns false.
void TDefinitionCompare::CompareIViewElements(TViewDef* n, TViewDef* o)
{
    // A sink that appends, like the engine's, keeps this order within each detail list, so
    // swapping these calls would reorder the report rows.
    CompareColumns(n, o);
    CompareSQLs(n, o);
    CompareParams(n, o);
    CompareSubTotals(n, o);
    CompareButtons(n, o);
}
