// The relational iview tables brought to the columns of 9.7: an existing table is widened by the
// columns that came then, a missing one is created with all of them. Only Microsoft SQL Server,
// MySQL (and so MariaDB) and Oracle have forms; every other type gets the trace line alone.

#include "uUpdateMgr.h"

namespace {

enum class TType { MsSql, MySql, Oracle };

// Columns as "NAME:kind": tN text of width N; vN text that stays VARCHAR also on Oracle; nP a
// number of P digits, nP/Q with Q digits on Oracle, nP^Q with Q digits on MS SQL; L long text.
QString ColumnText(const QString& column, TType t, const QString& oracleLong)
{
    const QString name = column.section(u':', 0, 0);
    const QString kind = column.section(u':', 1);
    const QChar k = kind.at(0);
    const QString arg = kind.mid(1);
    if (k == u't')
        return name + (t == TType::Oracle ? QStringLiteral(" VARCHAR2(") : QStringLiteral(" VARCHAR(")) + arg + u')';
    if (k == u'v')
        return name + QStringLiteral(" VARCHAR(") + arg + u')';
    if (k == u'n') {
        QString digits = arg.section(u'/', 0, 0).section(u'^', 0, 0);
        if (t == TType::Oracle && arg.contains(u'/'))
            digits = arg.section(u'/', 1);
        if (t == TType::MsSql && arg.contains(u'^'))
            digits = arg.section(u'^', 1);
        return name + QStringLiteral(" NUMERIC(") + digits + u')';
    }
    return name + u' '
           + (t == TType::MsSql ? QStringLiteral("varchar(MAX)") : t == TType::MySql ? QStringLiteral("TEXT") : oracleLong);
}

struct TIViewTable {
    const char* table;
    const char* trace;
    const char* columns; // the create list, comma-separated
    int firstAdded;      // index of the first column the widening adds; -1 when never widened
    const char* added;   // or the added columns listed apart ("" when they run from firstAdded on)
    const char* oracleLong;
    const char* oracleCreate; // the Oracle create list where it differs ("" for the same)
};

const TIViewTable kMain = {
    "IVIEWMAIN", "Creating Fields in IviewMain table",
    "INAME:t8,CAPTION:t250,HEADER1:t250,HEADER2:t250,HEADER3:t250,GRAND_TOTAL:t1,DISPLAY_PARAMS:t1,LOAD_TSTRUCT:t5,"
    "FOOTER1:t250,FOOTER2:t250,TRAILING_PAGE:n5/2,PRINTPAGE_TOTAL:t1,EXPRESSION_SET:t100,GROUP_FIELD:t20,"
    "LINES_PER_PAGE:n5/2,FONT:t50,ROW_SEPERATOR:t1,CAPTION_COLUMN:t20,FOLDER:t20,PRINTER_SETTINGS:t50,"
    "OPTION_TYPE:t20,TOTAL_SEPERATOR:t20,DOS_GRAPHIC_MODE:t10,LINE_SPACE:t1,CONDENSED:t1,PAGE_FOOTER1:t50,"
    "PAGE_FOOTER2:t50,PAGE_FOOTER3:t50,REPORT_FOOTER3:t50,RECORDID_COLUMN:n17/15,FILTER_EXPRESSION:t50,FACTOR:n5/3,"
    "PRINT_LOGO:t1,HEADING_LINE_SPACE:t1,DETAILS_IN_FOOTER:t1,NEXT_QUERYNAME:t20,TRANSID:t10,PRINTER_NAME:t20,"
    "REPORT_STYLE:t1,PRINT_INDEXPAGE:t1,HIDDEN:t1,ABSOLUTE_CHECK:t1,HEADING_COLOR:t50,HEADING1_FONT:t50,"
    "HEADING2_FONT:t50,HEADING3_FONT:t50,ODD_COLOR:t50,EVEN_COLOR:t50,ROW_HEIGHT:n2,FIXED_ROWS:n2,PAPER_SIZE:t10,"
    "SOURCE_KEY:t15,ORIENTATION:t10,NO_OF_COPIES:n3,OPEN_FORM:t10,EXTRACT_DATA:t20,BEFORE_FILL:t20,CLICK:t15,"
    "DBLCLICK:t15,HIDE_FIRSTCOL:t1,HIDE_COLUMN_LINES:t1,HEAD_ROWCOLOR:t50,HEAD_ROWFONT:t50,SH_GRAPH:t10,"
    "FITTOPAGE:t10",
    10, "", "NCLOB", ""};

const TIViewTable kCols = {
    "IVIEWCOLS", "Creating Fields in IviewColumns table",
    "INAME:t8,ICAPTION:t250,F_NAME:t50,F_CAPTION:t250,QUERY_NAME:t20,DECIMALS:n10,DATATYPE:t1,HIDDEN:t1,"
    "EXPRESSION:t1000,RUNNING_TOTAL:t1,DISPLAY_TOTAL:t1,NO_REPEAT:t1,APPLY_COMMA:t1,SET_FACTOR:t1,ALIGNMENT:t10,"
    "COL_SEPERATOR:t1,ZERO_OFF:t1,COLOR:t20,FONT:t50,DOS_GRAPHICMODE:t20,LINESPACE:t50,BEFORE_FILL:t50,CLICK:t20,"
    "DBLCLICK:t20,TABLE_NAME:t20,SEARCH_NAME:t20,GROUP_NO:n10^5,GROUP_HEADING:t20",
    -1,
    "QUERY_NAME:t20,NO_REPEAT:t1,APPLY_COMMA:t1,SET_FACTOR:t1,ALIGNMENT:t10,COL_SEPERATOR:t1,ZERO_OFF:t1,COLOR:t20,"
    "FONT:t50,DOS_GRAPHICMODE:t20,LINESPACE:t50,BEFORE_FILL:t50,CLICK:t20,DBLCLICK:t20,TABLE_NAME:t20,"
    "SEARCH_NAME:t20,GROUP_NO:n10^5,GROUP_HEADING:t20",
    "NCLOB", ""};

const TIViewTable kSubtotals = {"IVIEWSUBTOTALS", "Creating Fields in IviewSubtotal table",
                                "INAME:t8,KEY_COLUMN:t100,HEADER:t250,FOOTER:t250,CAPTION:t250,SUBTOTAL_ORDER:t10,"
                                "LINE_SPACE:t1,PAGESKIP:t1",
                                6, "", "NCLOB", ""};

const TIViewTable kButtons = {"IVIEWBUTTONS", "Creating Fields in IviewButtons table",
                              "INAME:t8,BUTTON_NAME:t50,CAPTION:t250,HINT:t250,TYPE:t10,IMG:t20,POSITION:t10,FLAT:t10,"
                              "SNAME:t20,BCONTAINER:t50,ACTION:t20,BTASK:t20,BDEF:t10,CAT:t10,BPARENT:t20,TLHW:t30,"
                              "FONT:t150",
                              5, "", "NCLOB", ""};

const TIViewTable kParams = {
    "IVIEWPARAMS", "Creating Fields in IviewParams table",
    "INAME:t8,PNAME:t50,PCAPTION:t250,QUERY_NAME:t50,DTYPE:t1,SUGGESTIVE:t1,EXP:t250,VAL_EXP:t250,HIDDEN:t1,"
    "DECIMALS:n10,VALUE:t100,MOE:t20,SCRIPTTEXT:L,BLOBNO:n3,MULTISELECT:t1,DYNAMIC_PARAM:t1,SAVE_VALUE:t1,DEPS:t20",
    -1, "QUERY_NAME:t50,MULTISELECT:t1,DYNAMIC_PARAM:t1,SAVE_VALUE:t1,DEPS:t20", "CLOB", ""};

const TIViewTable kSql = {"IVIEWSQL", "Creating Fields in IviewSQL table",
                          "INAME:t8,SCRIPTTEXT:L,TYPE:t20,TASK:t10,BLOBNO:n3,RELATION_FIELD:t20", 5, "", "NCLOB",
                          "INAME:v8,SCRIPTTEXT:L,TYPE:v20,TASK:v10,BLOBNO:n3,RELATION_FIELD:t20"};

const TIViewTable kHypLink = {"IVIEWHYPLINK", "Creating Table Iview Hyperlink",
                              "INAME:t10,HYPNAME:t10,SNAME:t20,HYPSOURCE:t20,POPUP:t1,HYPREFRESH:t1,LOADNAME:t1", -1,
                              "", "NCLOB", ""};

const TIViewTable kHypParVal = {"IVIEWHYPPARVAL", "Creating Table Iview Hyperlink Param-Values",
                                "INAME:t10,HYPNAME:t10,FIELD:t20,PARVALUE:t20", -1, "", "NCLOB", ""};

QString Joined(const QStringList& columns, TType t, const TIViewTable& d)
{
    QStringList out;
    for (const QString& c : columns)
        out << ColumnText(c, t, QLatin1String(d.oracleLong));
    return out.join(u',');
}

QString CreateOf(const TIViewTable& d, TType t)
{
    const QString list = t == TType::Oracle && *d.oracleCreate ? QLatin1String(d.oracleCreate) : QLatin1String(d.columns);
    return QStringLiteral("CREATE TABLE ") + QLatin1String(d.table) + QStringLiteral(" (")
           + Joined(list.split(u','), t, d) + u')';
}

QStringList AddedOf(const TIViewTable& d)
{
    if (*d.added)
        return QString::fromLatin1(d.added).split(u',');
    return QString::fromLatin1(d.columns).split(u',').mid(d.firstAdded);
}

// The widening: on MS SQL without parentheses, on Oracle and MySQL within them; the two columns of
// the subtotals one statement each outside Oracle; the single column of the SQL table bare.
QStringList WideningOf(const TIViewTable& d, TType t)
{
    const QString head = QStringLiteral("ALTER TABLE ") + QLatin1String(d.table) + QStringLiteral(" add ");
    const QStringList added = AddedOf(d);
    const QString table = QLatin1String(d.table);
    if (table == u"IVIEWSUBTOTALS" && t != TType::Oracle) {
        QStringList list;
        for (const QString& c : added)
            list << head + Joined({c}, t, d);
        return list;
    }
    if (t == TType::MsSql || added.size() == 1)
        return {head + Joined(added, t, d)};
    return {head + u'(' + Joined(added, t, d) + u')'};
}

} // namespace

void TupdateMgr::IViewTableStep(const void* table)
{
    const TIViewTable& d = *static_cast<const TIViewTable*>(table);
    const QString key = DbKey();
    Trace(QLatin1String(d.trace));
    const bool found = TableFound(QLatin1String(d.table));
    TType t;
    if (DbKindOf(key) == TDbKind::MsSql)
        t = TType::MsSql;
    else if (DbMySqlFamily(DbKindOf(key)))
        t = TType::MySql;
    else if (DbKindOf(key) == TDbKind::Oracle)
        t = TType::Oracle;
    else
        return;
    QStringList list;
    if (!found)
        list << CreateOf(d, t);
    else if (d.firstAdded >= 0 || *d.added)
        list << WideningOf(d, t);
    RunStatements(list, TReport::Full);
}

void TupdateMgr::addfieldsiniviewsubtotals() { IViewTableStep(&kSubtotals); }
void TupdateMgr::addfieldsiniviewsql() { IViewTableStep(&kSql); }
void TupdateMgr::addfieldsiniviewparams() { IViewTableStep(&kParams); }
void TupdateMgr::addfieldsiniviewbuttons() { IViewTableStep(&kButtons); }
void TupdateMgr::addfieldsiniviewmain() { IViewTableStep(&kMain); }
void TupdateMgr::addfieldsiniviewcolumns() { IViewTableStep(&kCols); }
void TupdateMgr::createtableiviewhyperlink() { IViewTableStep(&kHypLink); }
void TupdateMgr::createtableiviewhypparamvalues() { IViewTableStep(&kHypParVal); }
