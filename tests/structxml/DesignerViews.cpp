/*
 * Builds plain tables in place of the designer's views and fills them with descriptions of
 * structures for the tests. CreateDesignerViews has to run first, since the Describe functions
 * insert into its tables. Those functions start from a default row, lay the caller's columns over
 * it and pass it to InsertRow, which quotes names and values for the server and runs the
 * statement. No keys tie the tables together: rows belong together by equal text in transid
 * (stransid for grids and maps) and dcname. The target "tgt" alone bypasses the tables and goes
 * straight into the store.
 */
#include "DesignerViews.h"

#include "TransferTestSupport.h"

#include "StringList.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uQvProvider.h"

#include <QStringList>

namespace {

// Pairs of a table name and its columns. The list is split at the commas as it stands, so a blank
// after a comma would become part of a column name. The two numeric columns of
// vw_field_informations are added when the table is created.
const char* const kTables[][2] = {
    {"vw_tstructs", "transid,caption,savecontrol,deletecontrol,trackchanges,trackchangesmadeby,selectuserlist,"
                    "trackchangesfield,selectfieldlist,attachment,listview,workflow,schema,purpose,layouttype,"
                    "isacoretrans,menuposition,menulist"},
    {"vw_dc", "transid,name,caption,tablename,asgrid,allowchange,adddcrows,deletedcrows,allowempty,purpose"},
    {"vw_field_informations",
     "transid,dcname,name,caption,customdatatype,datatype,datawidth,fdecimal,modeofentry,hidden,allowempty,readonly,"
     "setcarry,savevalue,allowduplicate,onlypositive,applycomma,clientvalidation,tabstop,expression,"
     "validateexpression,mask,pattern,hint,password_character,purpose,search_sql,displaydetail,sourcekey,suggestive,"
     "refresh,autoselect,detail,prefix,prefix_fields,description,start_no,sactive,no_of_digits,source_table,"
     "selectfield,datasource,windowheight,windowwidth,selectform,fromtransid,combobox,sql,savenormalized,"
     "sourcefield,listvalues,master,source,componenttype,seperator,tlhw"},
    {"v_fillgrid", "stransid,dcname,name,caption,sql_editor_sql,targetdc,sourcedc,multiselect,autoshow,vvalidate,"
                   "executeonsave,firmbind,selecton,purpose,footerstring,validateexpression,addrows,columnproperty,"
                   "autoselectallrows,groupfield,mappingdetails"},
    {"v_genmap", "stransid,dcname,name,caption,targettrasid,basedondc,controlfieldname,active,schemaoftarget,purpose,"
                 "onapprove,onreject,rowcontrol,mapping,onpost"},
    {"vw_mdmap", "stransid,dcname,name,caption,extended,mastertransaction,masterfield,detailfield,mastersearchfield,"
                 "detailsearchfield,mastertable,updatetype,controlfield,append,initondel,onapprove,onreject,purpose,"
                 "maptext"},
    {"qvpdef_tstruct", "ntransid,caption,pageid"},
};

bool IsPg(const TDesigner& app) { return app.Pg; }

// Both the create and the insert statements take their column names from here, so the spelling
// matches in both.
QString Quoted(const TDesigner& app, const QString& column)
{
    // Some designer columns are reserved words of a server ("schema", and "sql" on MariaDB).
    if (!IsPg(app))
        return QLatin1Char('`') + column + QLatin1Char('`');
    return column == u"schema" ? QStringLiteral("\"schema\"") : column;
}

// Doubles single quotes, so it's becomes 'it''s'. An empty value is written as '', which differs
// from a column left out of the row: that one is null.
QString Literal(const QString& v)
{
    QString s = v;
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// The extra columns replace those of the same name and add the others.
void Merge(TRow& row, const TRow& extra)
{
    // For qty, "datatype" is already in the default row and changes from Character to Numeric,
    // while "expression" is new and is appended. Replacing matters because an insert may not name
    // a column twice. Names are compared exactly, and of two equal names in extra the later one
    // wins.
    for (const auto& e : extra) {
        bool replaced = false;
        for (auto& r : row)
            if (r.first == e.first) {
                r.second = e.second;
                replaced = true;
            }
        if (!replaced)
            row << e;
    }
}

} // namespace

// Not explicit, so tests can pass a TTransferApp directly. The pointers are borrowed, and the
// application must outlive this object. Any kind other than "PG" gets the MariaDB quoting.
TDesigner::TDesigner(TTransferApp& app) : Dbm(app.Dbm.get()), Store(app.Store.get()), Pg(app.Kind == u"PG") {}

void CreateDesignerViews(const TDesigner& app)
{
    for (const auto& t : kTables) {
        QStringList cols;
        // SQL texts and mappings get 2000 characters, the other columns 200; a new column for long
        // text has to be named in this condition.
        for (const QString& c : QString::fromLatin1(t[1]).split(QLatin1Char(',')))
            cols << Quoted(app, c) + (c == u"sql" || c == u"sql_editor_sql" || c == u"mapping" || c == u"mappingdetails"
                                              ? QStringLiteral(" varchar(2000)")
                                              : QStringLiteral(" varchar(200)"));
        // As numbers 2 sorts before 10, which text would reverse. InsertRow writes them as quoted
        // literals like the rest, and the server converts them.
        if (QLatin1String(t[0]) == u"vw_field_informations")
            cols << QStringLiteral("sleveno numeric(5)") << QStringLiteral("sordno numeric(5)");
        ExecOn(*app.Dbm, QStringLiteral("create table %1 (%2)").arg(QLatin1String(t[0]), cols.join(u',')));
    }
}

void InsertRow(const TDesigner& app, const QString& table, const TRow& row)
{
    QStringList cols, vals;
    for (const auto& [c, v] : row) {
        cols << Quoted(app, c);
        vals << Literal(v);
    }
    // All three parts go into one arg call, so a "%1" inside a value is not taken for a
    // placeholder, as it could be with chained calls.
    ExecOn(*app.Dbm, QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(u','), vals.join(u',')));
}

void DescribeHeader(const TDesigner& app, const QString& transid, const QString& caption, const TRow& extra)
{
    // The default header has no tracking, list view, workflow or menu place. Columns not named
    // here, such as layouttype, stay null unless extra supplies them.
    TRow row{{"transid", transid}, {"caption", caption}, {"trackchanges", "False"}, {"attachment", "False"},
             {"listview", "False"}, {"workflow", "False"}, {"isacoretrans", "no"}, {"menuposition", "none"}};
    Merge(row, extra);
    InsertRow(app, QStringLiteral("vw_tstructs"), row);
    // The form's list reads this table, so a structure without a row here would not appear in it.
    // The extra columns go to vw_tstructs alone.
    InsertRow(app, QStringLiteral("qvpdef_tstruct"), {{"ntransid", transid}, {"caption", caption}, {"pageid", ""}});
}

void DescribeDc(const TDesigner& app, const QString& transid, const QString& dc, const QString& table, const QString& asgrid)
{
    // The flags come in mixed case and the purpose with a blank at each end, so every DC puts the
    // builder's reading of such values to use.
    InsertRow(app, QStringLiteral("vw_dc"),
              {{"transid", transid}, {"name", dc}, {"caption", dc.toUpper()}, {"tablename", table}, {"asgrid", asgrid},
               {"allowchange", "true"}, {"adddcrows", "True"}, {"deletedcrows", "false"}, {"allowempty", "True"},
               {"purpose", " the " + dc + " "}});
}

void DescribeField(const TDesigner& app, const QString& transid, const QString& dc, const QString& name, int order,
                   const TRow& extra)
{
    // The default is a visible, saved field of 20 characters that the user enters. The order
    // argument becomes sordno.
    TRow row{{"transid", transid}, {"dcname", dc}, {"name", name}, {"caption", name.toUpper()},
             {"datatype", "Character"}, {"datawidth", "20"}, {"fdecimal", "0"}, {"modeofentry", "accept"},
             {"hidden", "False"}, {"savevalue", "True"}, {"sleveno", "1"}, {"sordno", QString::number(order)}};
    Merge(row, extra);
    InsertRow(app, QStringLiteral("vw_field_informations"), row);
}

void DescribeSales(const TDesigner& app)
{
    // The user list has an empty entry between bob and carl, and the workflow flag is in lower
    // case.
    DescribeHeader(app, "sales", "Sales",
                   {{"listview", "True"}, {"workflow", "true"}, {"trackchanges", "True"},
                    {"trackchangesmadeby", "Selected"}, {"selectuserlist", "anna,bob,,carl"},
                    {"trackchangesfield", "All Fields"}, {"layouttype", "Header Tabbed"},
                    {"menuposition", "Default"}, {"purpose", " Sales orders "}});
    DescribeDc(app, "sales", "dc1", "sales");
    DescribeDc(app, "sales", "dc2", "salesdet", "True");
    DescribeField(app, "sales", "dc1", "docno", 1,
                  {{"modeofentry", "AutoGenerate"}, {"prefix", "S"}, {"prefix_fields", ""}, {"description", "doc"},
                   {"start_no", "1"}, {"sactive", "T"}, {"no_of_digits", "5"}});
    DescribeField(app, "sales", "dc1", "docdate", 2,
                  {{"datatype", "Date/Time"}, {"suggestive", "True"}, {"detail", "line one\r\nline two"}});
    // The mode has a trailing blank and capitals, unlike the plain "select from list" below. The
    // placeholder in the SQL names c1 and c2, which the built field lists as <l cn="c1"/><l
    // cn="c2"/>.
    DescribeField(app, "sales", "dc1", "cust", 3,
                  {{"modeofentry", "Select From SQL "}, {"sourcekey", "False"}, {"savenormalized", "False"},
                   {"sql", " select c1, c2 from customer where {dynamicfilter~c1,c2} "}, {"windowheight", ""},
                   {"componenttype", "Check List"}});
    DescribeField(app, "sales", "dc1", "status", 4,
                  {{"modeofentry", "select from list"}, {"listvalues", "Open,Closed,,Lost"},
                   {"componenttype", "RadioGroupHorizontal"}, {"tlhw", "1,2,3,4"}});
    DescribeField(app, "sales", "dc1", "qty", 5, {{"datatype", "Numeric"}, {"datawidth", "10"}, {"fdecimal", "2"},
                                                  {"modeofentry", "Calculate"}, {"expression", "1+1"}});
    DescribeField(app, "sales", "dc2", "item", 1, {});
    // A Fill field needs both master and source; leaving out either one gives the messages tested
    // with f1 and f2.
    DescribeField(app, "sales", "dc2", "amount", 2,
                  {{"datatype", "Numeric"}, {"datawidth", "12"}, {"fdecimal", "2"}, {"modeofentry", "Fill"},
                   {"master", "item"}, {"source", "price"}});
    // "$" parts the mapping entries and commas their parts. Of the four entries here the third has
    // two parts instead of three, and the fourth maps price to amount again. The target is given
    // as the number 2, not as dc2.
    InsertRow(app, "v_fillgrid",
              {{"stransid", "sales"}, {"dcname", "dc2"}, {"name", "fg1"}, {"caption", "Items"},
               {"sql_editor_sql", "select item, price from items"}, {"targetdc", "2"}, {"multiselect", "True"},
               {"selecton", "Always"}, {"groupfield", "item"},
               {"mappingdetails", "item,Item,item$price,Price,amount$x,only two$price,Again,amount"}});
    // Each entry has six parts: the first gives the type, the third the text, the fifth the target
    // node and the last its trow. So "value,,x,T,tline,r1" becomes a tline node of type value with
    // trow r1 and text x. The row control pairs r1 with item, blanks around both, and only that
    // row's node gets control "item".
    InsertRow(app, "v_genmap",
              {{"stransid", "sales"}, {"dcname", "dc1"}, {"name", "gm1"}, {"caption", "To target"},
               {"targettrasid", "tgt"}, {"basedondc", ""}, {"active", "True"}, {"rowcontrol", " r1 , item "},
               {"mapping", "field,qty,qty,,tkey,0$field,cust,cust,,tname,0$value,,x,T,tline,r1$value,,y,,tline,r2"}});
    InsertRow(app, "vw_mdmap",
              {{"stransid", "sales"}, {"dcname", "dc2"}, {"name", "md1"}, {"caption", "Master"},
               {"extended", "False"}, {"mastertransaction", "Receipt (recpt)"}, {"masterfield", "item"},
               {"append", "true"}});
    // The mapping of gm1 names the fields tkey, tname and tline of this target, so a renamed field
    // has to change in both places.
    const IXMLDocument tgt = LoadXMLData(QStringLiteral(
        "<tgt name=\"tgt\" caption=\"Target\"><tgt cat=\"tstruct\"><a1>tgt</a1><a2>Target</a2></tgt>"
        "<dc1 cat=\"dc\"><a1>dc1</a1><a3>1</a3><a5>tgthdr</a5><a6>False</a6></dc1>"
        "<tkey cat=\"field\"><a1>tkey</a1><a3>Numeric</a3><a4>10</a4><a5>0</a5><a6>Accept</a6><a12>True</a12><a17>True</a17></tkey>"
        "<tname cat=\"field\"><a1>tname</a1><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a12>True</a12><a17>True</a17></tname>"
        "<dc2 cat=\"dc\"><a1>dc2</a1><a3>2</a3><a5>tgtline</a5><a6>True</a6></dc2>"
        "<tline cat=\"field\"><a1>tline</a1><a3>Character</a3><a4>20</a4><a5>0</a5><a6>Accept</a6><a12>True</a12><a17>False</a17></tline>"
        "</tgt>"));
    // Stored directly and without designer rows, so tgt is there for the generated map but does
    // not show in the form's list.
    app.Store->SetStructure(QStringLiteral("tstructs"), QStringLiteral("tgt"), QStringLiteral("Target"), tgt, false);
}
