/*
 * Holds the property rows of six element kinds as constant tables and turns them into one XML
 * document. ConstructXML starts from a bare root and runs one Add method per kind. Each hands its
 * table and row count to AddRows, which appends the kind element under the root and fills it. The
 * two members carry the state between these steps: xml must hold the new document before the first
 * Add method runs, and pnode follows the kind being filled. A row gives, in turn, the code,
 * display name, edit kind, options or dialog, default text and hide flag.
 */
#include "uPropsXML.h"

#include <iterator>

// One property of a kind, in catalogue order. An empty text is an empty desc or default.
namespace {

// A short local name that keeps the rows narrow. Every kind below uses it, so a change to the
// shared text alters the desc of Boolean properties throughout the catalogue.
constexpr const char* kBool = kPropBoolChoices;

// ShowNavigation is a free-typed letter flag: its default is "t", not the Boolean text "True".
const TPropRow kTStructProps[] = {
    {"a1", "TransId", "accept", "", "TSt1", "f"},
    {"a2", "Caption", "accept", "", "TStDesc1", "f"},
    {"a4", "SaveControlField", "select", "fields", "", "f"},
    {"a5", "DeleteControlField", "select", "fields", "", "f"},
    {"a6", "TrackChanges", "others", "trackdialog", "", "f"},
    {"a9", "DateField", "select", "fields", "", "t"},
    {"a10", "OnOpenTStruct", "select", "actions", "", "t"},
    {"a11", "AfterLoadData", "select", "actions", "", "t"},
    {"a12", "BeforeSave", "select", "actions", "", "t"},
    {"a13", "AfterSave", "select", "actions", "", "t"},
    {"a14", "BeforeDelete", "select", "actions", "", "t"},
    {"a15", "AfterDelete", "select", "actions", "", "t"},
    {"a16", "ShowNavigation", "accept", "", "t", "t"},
    {"a17", "TreeParents", "select", "fields", "", "t"},
    {"a18", "Attachment", "select", kBool, "False", "f"},
    {"a19", "SearchCondition", "others", "conddialog", "", "f"},
    {"a20", "ListView", "select", kBool, "True", "f"},
    {"a24", "Schema", "accept", "", "", "f"},
    {"a25", "WorkFlow", "select", kBool, "False", "f"},
    {"a59", "Purpose", "others", "purposedialog", "", "f"},
    {"a26", "SaveDraft", "select", kBool, "False", "f"},
    {"a27", "Traceability", "select", kBool, "False", "f"},
    {"a28", "CachingType", "select", "!None,InMemory,Session", "None", "f"},
    {"a29", "DC Navigation", "select", "!Default,Wizard", "Default", "f"},
    {"a30", "PosScreen", "select", kBool, "False", "f"},
};

// A code has meaning only within its kind: a6 is AsGrid here, TrackChanges in the structure table
// and ModeOfEntry in the field table. The order is that of the rows, not of the numbers, so a17,
// a26 and a27 stand between a7 and a9. Codes a31 to a37 carry the same names here as in the field
// table and are hidden in both.
const TPropRow kDcProps[] = {
    {"a1", "Name", "accept", "", "", "f"},
    {"a2", "Caption", "accept", "", "", "f"},
    {"a3", "FrameNo", "accept", "", "", "t"},
    {"a4", "PageNo", "accept", "", "", "t"},
    {"a5", "TableName", "accept", "", "", "f"},
    {"a6", "AsGrid", "select", kBool, "False", "f"},
    {"a7", "AllowChange", "select", kBool, "True", "f"},
    {"a17", "AllowEmpty", "select", kBool, "True", "f"},
    {"a26", "AddDcRows", "select", kBool, "True", "f"},
    {"a27", "DeleteDcRows", "select", kBool, "True", "f"},
    {"a9", "Popup", "others", "popupdialog", "", "f"},
    {"a14", "dcborder", "accept", "", "", "t"},
    {"a31", "gui", "accept", "", "", "t"},
    {"a32", "cwidth", "accept", "", "", "t"},
    {"a33", "tlhw", "accept", "", "", "t"},
    {"a34", "cfont", "accept", "", "", "t"},
    {"a35", "ccolor", "accept", "", "", "t"},
    {"a36", "bordercolor", "accept", "", "", "t"},
    {"a37", "showsno", "accept", "", "", "t"},
    {"a15", "OnEnter", "select", "actions", "", "t"},
    {"a16", "OnExit", "select", "actions", "", "t"},
    {"a59", "Purpose", "others", "purposedialog", "", "f"},
};

// TabStop offers True and False but, unlike the other Boolean properties, has no default.
const TPropRow kFieldProps[] = {
    {"a1", "Name", "accept", "", "inputfield1", "f"},
    {"a2", "Caption", "accept", "", "inputfield1", "f"},
    {"a69", "CustomDataType", "select", "custtype", "", "f"},
    {"a3", "DataType", "select", "!Character,Numeric,Date/Time,Image,Text", "Character", "f"},
    {"a4", "DataWidth", "accept", "", "10", "f"},
    {"a5", "Decimal", "accept", "", "0", "f"},
    {"a6", "ModeOfEntry", "select", "!Accept,Calculate,AutoGenerate,Select,Fill", "Accept", "f"},
    {"a7", "Details", "others", "listdialog", "", "f"},
    {"a8", "Hidden", "select", kBool, "False", "f"},
    {"a9", "AllowEmpty", "select", kBool, "True", "f"},
    {"a10", "ReadOnly", "select", kBool, "False", "f"},
    {"a11", "SetCarry", "select", kBool, "False", "f"},
    {"a12", "SaveValue", "select", kBool, "True", "f"},
    {"a13", "Expression", "others", "exprdialog", "", "f"},
    {"a14", "ValidateExpression", "others", "exprdialog", "", "f"},
    {"a15", "AllowDuplicate", "select", kBool, "True", "f"},
    {"a16", "OnlyPositive", "select", kBool, "True", "f"},
    {"a17", "SourceKey", "select", kBool, "False", "t"},
    {"a19", "DisplayTotal", "select", kBool, "False", "t"},
    {"a52", "ApplyComma", "select", kBool, "True", "f"},
    {"a31", "gui", "accept", "", "", "t"},
    {"a32", "cwidth", "accept", "", "", "t"},
    {"a33", "tlhw", "accept", "", "", "t"},
    {"a34", "cfont", "accept", "", "", "t"},
    {"a35", "ccolor", "accept", "", "", "t"},
    {"a36", "bordercolor", "accept", "", "", "t"},
    {"a37", "showsno", "accept", "", "", "t"},
    {"a46", "OnEnter", "select", "actions", "", "t"},
    {"a47", "OnExit", "select", "actions", "", "t"},
    {"a48", "Mask", "accept", "", "", "f"},
    {"a49", "Pattern", "accept", "", "", "f"},
    {"a50", "PasswordCharacter", "accept", "", "", "f"},
    {"a51", "Hint", "accept", "", "", "f"},
    {"a55", "ClientValidation", "select", kBool, "True", "f"},
    {"a56", "FormControl", "accept", "", "", "t"},
    {"a57", "ExprFieldList", "accept", "", "", "t"},
    {"a58", "Dependencies", "accept", "", "", "t"},
    {"a64", "SearchSQL", "others", "searchdialog", "", "f"},
    {"a59", "Purpose", "others", "purposedialog", "", "f"},
    {"a60", "DetailStructure", "others", "detstructdialog", "", "t"},
    {"a65", "DisplayDetail", "others", "dispdetaildialog", "", "f"},
    {"a66", "ParentDeps", "accept", "", "", "t"},
    {"a67", "TabStop", "select", kBool, "", "f"},
    {"a70", "TableTypeDetails", "accept", "", "", "f"},
};

// "From Iview" names the bare word False as its source (no "!" list); the designer keeps it
// hidden. AddRows lists its three options each in double quotes, as they hold blanks.
const TPropRow kFillGridProps[] = {
    {"a1", "Name", "accept", "", "", "f"},
    {"a2", "From Iview", "select", "False", "False", "t"},
    {"a3", "FrameNo", "accept", "", "", "t"},
    {"a4", "Caption", "accept", "", "", "f"},
    {"a5", "SQL", "others", "sqldialog", "", "f"},
    {"a6", "TargetDC", "select", "griddcs", "", "f"},
    {"a7", "MapDetails", "others", "fgmapdialog", "", "f"},
    {"a8", "MultiSelect", "select", kBool, "True", "f"},
    {"a9", "AutoShow", "select", kBool, "False", "f"},
    {"a10", "SourceDC", "select", "dcs", "", "f"},
    {"a11", "Validate", "select", kBool, "False", "f"},
    {"a12", "OnFill", "select", "actions", "", "t"},
    {"a13", "ExecuteOnSave", "select", kBool, "False", "f"},
    {"a14", "Firm Bind", "select", kBool, "False", "f"},
    {"a15", "SelectOn", "select", "!OnClick,OnDoubleClick", "OnClick", "f"},
    {"a16", "FooterString", "others", "footerdialog", "", "f"},
    {"a17", "ValidateExpression", "others", "valexprdiaglog", "", "f"},
    {"a18", "AddRows", "select",
     "!\"Add only when grid is empty\",\"Initialize grid and add\",\"Append rows to grid\"",
     "Add only when grid is empty", "f"},
    {"a19", "ColumnProperty", "others", "fgcolpropsdialog", "", "f"},
    {"a20", "AutoSelectAllRows", "select", kBool, "False", "f"},
    {"a59", "Purpose", "others", "purposedialog", "", "f"},
};

// Where a select row's options do not begin with "!", they name a source instead of listing
// choices: "tstructs", "dcs" and "fields" here. ControlFieldName and Schema of Target both name
// "fields". OnApprove and OnReject follow Purpose and have the same codes, a17 and a18, as in the
// master-detail table, so a17 comes after a59.
const TPropRow kGenMapProps[] = {
    {"a1", "Name", "accept", "", "", "f"},
    {"a2", "Caption", "accept", "", "", "f"},
    {"a3", "TargetTStruct", "select", "tstructs", "", "f"},
    {"a4", "Based On DC", "select", "dcs", "", "f"},
    {"a5", "ControlFieldName", "select", "fields", "", "f"},
    {"a6", "Active", "select", kBool, "False", "f"},
    {"a7", "Schema of Target", "select", "fields", "", "f"},
    {"a8", "Map", "others", "genmapdialog", "", "f"},
    {"a9", "OnPost", "others", "genonpost", "", "f"},
    {"a59", "Purpose", "others", "purposedialog", "", "f"},
    {"a17", "OnApprove", "select", kBool, "False", "f"},
    {"a18", "OnReject", "select", kBool, "False", "f"},
};

// Row order and code numbers part ways here too: a16 sits between a2 and a3, a15 comes before a14,
// and there is no a10. UpdateType lists seven choices yet has an empty default, so a new element
// starts with none of them chosen. MasterFieldDec is the one hidden row, and it still carries a
// default, "0".
const TPropRow kMdMapProps[] = {
    {"a1", "Name", "accept", "", "", "f"},
    {"a2", "Caption", "accept", "", "", "f"},
    {"a16", "Extended", "select", kBool, "False", "f"},
    {"a3", "MasterTransaction", "select", "tstructs", "", "f"},
    {"a4", "MasterField", "select", "transfields", "", "f"},
    {"a5", "DetailField", "select", "fields", "", "f"},
    {"a6", "MasterSearchField", "select", "transfields", "", "f"},
    {"a7", "DetailSearchField", "select", "fields", "", "f"},
    {"a8", "MasterTable", "accept", "", "", "f"},
    {"a9", "UpdateType", "select", "!Add,Less,Highest,Lowest,Inc,Dec,Replace", "", "f"},
    {"a11", "ControlField", "select", "fields", "", "f"},
    {"a12", "Append", "select", kBool, "False", "f"},
    {"a13", "InitOnDel", "select", kBool, "True", "f"},
    {"a15", "MapText", "others", "mdmapdialog", "", "f"},
    {"a14", "MasterFieldDec", "accept", "", "0", "t"},
    {"a59", "Purpose", "others", "purposedialog", "", "f"},
    {"a17", "OnApprove", "select", kBool, "False", "f"},
    {"a18", "OnReject", "select", kBool, "False", "f"},
};

} // namespace

// This is the class's only virtual function; defining it outside the class body gives the virtual
// table one home on common ABIs.
TPropsXML::~TPropsXML() = default;

// The order of the calls is the order of the kind elements under the root: tstruct, dc, field,
// fillgrid, genmap, mdmap. Moving a call changes the document even though no table has changed.
IXMLDocument TPropsXML::ConstructXML()
{
    // Replaces the member's reference and does not empty the old document, so a caller still
    // holding an earlier result keeps it intact. It has to come first, because AddRows takes its
    // root from xml.
    xml = LoadXMLData(QStringLiteral("<root></root>"));
    AddTStructProps();
    AddDcProps();
    AddFieldProps();
    AddFillGridProps();
    AddGenMapProps();
    AddMdMapProps();
    // Without this, pnode would go on referring to the mdmap element, the last one filled, after
    // the call has ended.
    pnode = TXMLNode();
    // The caller and the member refer to the same document, so an edit made through the result
    // also shows in xml until the next call replaces it.
    return xml;
}

// A table passed as a pointer loses its length, so count has to travel with it and must not exceed
// the number of rows.
void TPropsXML::AddRows(const char* kind, const TPropRow* rows, std::size_t count)
{
    // The kind is added under the root on each call, with no search for an existing one; a second
    // call with the same kind would append a second element.
    pnode = AddPropRows(xml->DocumentElement(), kind, rows, count);
}

void TPropsXML::AddTStructProps()
{
    // std::size takes the length from the array itself, 25 rows here, so a row added to the table
    // reaches the document with no count to adjust.
    AddRows("tstruct", kTStructProps, std::size(kTStructProps));
}

void TPropsXML::AddDcProps()
{
    // The kind text becomes the element's name, so "dc" has to stay as readers of the catalogue
    // look it up.
    AddRows("dc", kDcProps, std::size(kDcProps));
}

void TPropsXML::AddFieldProps()
{
    AddRows("field", kFieldProps, std::size(kFieldProps));
}

void TPropsXML::AddFillGridProps()
{
    AddRows("fillgrid", kFillGridProps, std::size(kFillGridProps));
}

void TPropsXML::AddGenMapProps()
{
    AddRows("genmap", kGenMapProps, std::size(kGenMapProps));
}

void TPropsXML::AddMdMapProps()
{
    // The last kind: its 18 rows complete the document that ConstructXML returns.
    AddRows("mdmap", kMdMapProps, std::size(kMdMapProps));
}
