#include "uiViewXML.h"

#include <iterator>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kBool = kPropBoolChoices;

// a51 is added twice: first as a shown select entry, then as the hidden page size. The element
// keeps the place of the first addition and the attributes of the second.
const TPropRow kIviewProps[] = {
    {"a0", "Name", "accept", "iview", "iView1", "f"},
    {"a2", "Caption", "accept", "", "iView1", "f"},
    {"a3", "LoadTStruct", "select", "", "", "f"},
    {"a4", "TrailingSpace", "accept", "", "0", "f"},
    {"a5", "PrintPageTotal", "select", kBool, "True", "f"},
    {"a6", "ExpressionSet", "accept", "", "", "f"},
    {"a7", "GroupField", "select", "", "", "f"},
    {"a8", "LinesPerPage", "accept", "", "0", "f"},
    {"a9", "Font", "others", "fonddialog", "", "f"},
    {"a10", "RowSeparator", "select", kBool, "False", "f"},
    {"a11", "GrandTotal", "select", kBool, "False", "f"},
    {"a12", "CaptionColumn", "select", "", "", "f"},
    {"a13", "Folder", "select", "folders", "", "f"},
    {"a14", "PrinterSettings", "others", "printdialog", "", "f"},
    {"a15", "OptionType", "select", "!,Query,TreeQuery,RefQuery,Report,FormReport", "", "f"},
    {"a16", "TotalSeparator", "select", "", "", "f"},
    {"a17", "DosGraphicMode", "select", "!Enabled,Disabled", "Enabled", "f"},
    {"a18", "LineSpace", "select", kBool, "False", "f"},
    {"a19", "Condensed", "select", kBool, "False", "f"},
    {"a51", "OpenForm", "select", "", "", "f"},
    {"a52", "ExtractData", "select", "", "", "f"},
    {"a53", "BeforeFill", "select", "", "", "f"},
    {"a54", "Click", "select", "", "", "f"},
    {"a55", "DblClick", "select", "", "", "f"},
    {"a57", "DisplayParam", "select", kBool, "False", "f"},
    {"a63", "HideFirstColumn", "select", kBool, "False", "f"},
    {"a64", "HideColumnLine", "select", kBool, "False", "f"},
    {"b9", "reportheading1", "accept", "", "", "f"},
    {"b10", "reportheading2", "accept", "", "", "f"},
    {"b11", "reportheading3", "accept", "", "", "f"},
    {"b12", "pagefooter1", "accept", "", "", "f"},
    {"b13", "pagefooter2", "accept", "", "", "f"},
    {"b14", "pagefooter3", "accept", "", "", "f"},
    {"b15", "reportfooter1", "accept", "", "", "f"},
    {"b16", "reportfooter2", "accept", "", "", "f"},
    {"b17", "reportfooter3", "accept", "", "", "f"},
    {"b35", "detailsinfooter", "select", kBool, "False", "f"},
    {"b36", "headeralign", "select", "Center,Right,Left", "Center", "f"},
    {"b37", "footeralign", "select", "Center,Right,Left", "Center", "f"},
    {"a31", "FilterExpression", "accept", "", "", "t"},
    {"a32", "Factor", "accept", "", "1", "t"},
    {"a33", "PrintLogo", "select", kBool, "False", "t"},
    {"a34", "HeadingLineSpace", "select", kBool, "False", "t"},
    {"a35", "RecordIdColumn", "accept", "", "", "t"},
    {"a36", "NextQueryName", "accept", "", "", "t"},
    {"a37", "TransId", "accept", "", "", "t"},
    {"a38", "PrinterName", "accept", "", "", "t"},
    {"a39", "ReportStyle", "select", kBool, "False", "t"},
    {"a40", "PrintIndexPage", "select", kBool, "False", "t"},
    {"a21", "Hidden", "select", kBool, "False", "t"},
    {"a41", "AbsoluteCheck", "select", kBool, "False", "t"},
    {"a42", "HeadingColor", "accept", "", "clskyblue", "t"},
    {"a43", "Heading1Font", "accept", "", "[Tahoma,9,clBlack,,True,False,False,False]", "t"},
    {"a44", "Heading2Font", "accept", "", "[Tahoma,8,clBlack,,True,False,False,False]", "t"},
    {"a45", "Heading3Font", "accept", "", "[Tahoma,8,clBlack,,True,False,False,False]", "t"},
    {"a46", "HeadRowColor", "accept", "", "$00F3AFA0", "t"},
    {"a47", "HeadRowFont", "accept", "", "[Tahoma,8,clBlack,,True,False,False,False]", "t"},
    {"a48", "OddRowColor", "accept", "", "$00EEF1F2", "t"},
    {"a49", "EvenRowColor", "accept", "", "$00E2E8E9", "t"},
    {"a50", "RowHeight", "accept", "", "18", "t"},
    {"a51", "pagesize", "accept", "", "", "t"},
    {"a60", "Fixedrows", "accept", "", "1", "f"},
    {"b18", "", "", "", "", "f"},
    {"b21", "", "", "", "", "f"},
    {"b23", "", "", "", "", "f"},
    {"b22", "", "", "", "", "f"},
    {"b38", "ViewType", "select", "!Classic,Interactive", "Classic", "f"},
    {"b39", "CachingType", "select", "!None,InMemory,Session", "None", "f"},
};

const TPropRow kSqlProps[] = {
    {"a1", "QueryName", "accept", "", "sqlid", "f"},
    {"a2", "SqlText", "others", "sqltext", "", "f"},
    {"a3", "RelationField", "accept", "", "", "f"},
    {"a4", "SqlType", "Select", "!ReportSQL,ParamSQL,UtilSQL,FunctionSQL,TreeSQL", "ReportSQL", "f"},
};

// The query-column node; the column node is the same without a1 and with three other cells.
const TPropRow kQueryColProps[] = {
    {"a2", "ColumnName", "accept", "sqlcolumn", "", "f"},
    {"a3", "ColumnHeading", "accept", "", "", "f"},
    {"a1", "QueryName", "accept", "", "", "f"},
    {"a4", "DataType", "select", "!Numeric,Character,Date/Time", "Numeric", "f"},
    {"a5", "Decimals", "accept", "", "0", "f"},
    {"a6", "Expression", "others", "exprdialog", "", "f"},
    {"a7", "RunningTotal", "select", kBool, "False", "f"},
    {"a8", "DisplayTotal", "select", kBool, "True", "f"},
    {"a21", "Hidden", "select", kBool, "False", "f"},
    {"a13", "NoRepeat", "select", kBool, "False", "f"},
    {"a10", "ApplyComma", "select", kBool, "True", "f"},
    {"a11", "SetFactor", "select", kBool, "False", "f"},
    {"a12", "Color", "others", "colordialog", "Clwindow", "f"},
    {"a9", "Font", "others", "fonddialog", "[Arial,8,clBlack,,False,False,False,False]", "f"},
    {"a14", "Alignment", "select", "!Right,Left,Centre", "Left", "f"},
    {"a15", "ColSeparator", "select", kBool, "True", "f"},
    {"a16", "ZeroOff", "select", kBool, "False", "f"},
    {"a17", "ColumnWidth", "accept", "", "80", "f"},
    {"a18", "DisplayExpression", "others", "displayexprdialog", "", "f"},
    {"a19", "ComputePost", "select", kBool, "False", "f"},
    {"a53", "BeforeFill", "select", "", "", "f"},
    {"a54", "Click", "select", "", "", "f"},
    {"a55", "DblClick", "select", "", "", "f"},
    {"a58", "TableName", "accept", "", "", "f"},
    {"a59", "SearchName", "accept", "", "", "f"},
    {"a61", "GroupNo", "accept", "", "0", "f"},
    {"a62", "GroupHeading", "accept", "", "", "f"},
    {"a22", "SetFont", "accept", "", "", "f"},
};

const TPropRow kParamProps[] = {
    {"a1", "QueryName", "accept", "", "", "f"},
    {"a0", "Name", "accept", "param", "", "f"},
    {"a2", "ParamCaption", "accept", "", "", "f"},
    {"a4", "DataType", "select", "!Numeric,Character,Date/Time", "", "f"},
    {"a9", "MultiSelect", "select", "!False", "False", "f"},
    {"a6", "Expression", "others", "exprdialog", "", "f"},
    {"a10", "ValidateExpression", "others", "validateexprdialog", "", "f"},
    {"a21", "Hidden", "select", kBool, "False", "f"},
    {"a11", "ParamSqlName", "accept", "", "", "f"},
    {"a5", "Decimals", "accept", "", "0", "f"},
    {"a12", "SaveValue", "select", kBool, "True", "f"},
    {"a14", "DynamicParam", "select", kBool, "False", "f"},
    {"a56", "pvalue", "accept", "", "", "f"},
    {"a13", "ModeOfEntry", "others", "mof", "accept", "t"},
    {"a15", "Dependencies", "accept", "", "", "t"},
    {"a67", "ParamWidth", "accept", "", "", "f"},
};

// a12 is added twice: first as the caption column, then as the hidden line-separator flag, so
// one element serves both.
const TPropRow kSubTotalProps[] = {
    {"a1", "BlockedColumn", "select", "blockedcolumn", "", "f"},
    {"a12", "CaptionColumn", "select", "captioncolumn", "", "f"},
    {"a4", "HeaderCaption", "accept", "", "", "f"},
    {"a5", "FooterCaption", "accept", "", "", "f"},
    {"a13", "TotalOrder", "accept", "", "1", "t"},
    {"a18", "LineSpace", "select", kBool, "False", "f"},
    {"a7", "PageSkip", "select", kBool, "False", "f"},
    {"a10", "OpCaption", "accept", "", "", "t"},
    {"a11", "ClCaption", "accept", "", "", "t"},
    {"a12", "LineSeperator", "select", kBool, "False", "t"},
    {"adv", "AdvanceSubTotal", "accept", "", "", "t"},
};

const TPropRow kButtonProps[] = {
    {"a0", "Caption", "accept", "", "button1", "f"},
    {"a21", "Hidden", "select", kBool, "False", "f"},
    {"a3", "Details", "others", "detaildialog", "", "f"},
    {"a15", "OptionType", "select", kBool, "False", "f"},
    {"a5", "OptionValue", "select", kBool, "False", "f"},
};

} // namespace

TiViewXML::~TiViewXML() = default;

IXMLDocument TiViewXML::ConstructXML()
{
    xml = LoadXMLData(QStringLiteral("<root></root>"));
    AddIviewProps();
    AddSqlProps();
    AddQueryColProps();
    AddColumnProps();
    AddParamProps();
    AddSubTotalProps();
    AddButtonProps();
    return xml;
}

void TiViewXML::AddRows(const char* kind, const TPropRow* rows, std::size_t count)
{
    pnode = AddPropRows(xml->DocumentElement(), kind, rows, count);
}

void TiViewXML::AddIviewProps()
{
    AddRows("iview", kIviewProps, std::size(kIviewProps));
}

void TiViewXML::AddSqlProps()
{
    AddRows("sql", kSqlProps, std::size(kSqlProps));
}

void TiViewXML::AddQueryColProps()
{
    AddRows("querycol", kQueryColProps, std::size(kQueryColProps));
}

// The column node: the query-column entries without a1, with its own choices for a2 and its own
// defaults for a4 and a6.
void TiViewXML::AddColumnProps()
{
    std::vector<TPropRow> rows;
    for (const TPropRow& r : kQueryColProps) {
        const std::string_view code = r.Code;
        if (code == "a1")
            continue;
        TPropRow c = r;
        if (code == "a2")
            c.Desc = "column";
        else if (code == "a4")
            c.Default = "Character";
        else if (code == "a6")
            c.Default = "0";
        rows.push_back(c);
    }
    AddRows("column", rows.data(), rows.size());
}

void TiViewXML::AddParamProps()
{
    AddRows("params", kParamProps, std::size(kParamProps));
}

void TiViewXML::AddSubTotalProps()
{
    AddRows("subtotals", kSubTotalProps, std::size(kSubTotalProps));
}

void TiViewXML::AddButtonProps()
{
    AddRows("buttons", kButtonProps, std::size(kButtonProps));
}
