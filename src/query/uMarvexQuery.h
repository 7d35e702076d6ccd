#pragma once
// TMarvexQuery: the query and report engine of iviews and list views. One object opens one
// definition, gives its parameters values, runs its SQLs (paged by the database, with the
// session's selection tables put in place of the template tables), walks the result rows and
// computes groups, sub-totals, grand and running totals, and hands every line of the report to
// the bound output family through the eight Call* members.
//
// The class is spread over several files:
//   uMarvexQuery.cpp         construction, destruction, the family binding, the evaluator events
//   uMarvexQuery_Open.cpp    reading the definition: node lists, iview properties, page size,
//                            column lists, hyperlink and pivot columns, expression sets
//   uMarvexQuery_Cols.cpp    the run-time column records (query::TColData)
//   uMarvexQuery_Run.cpp     ExecuteQuery, ShowReport, ShowMore and the report initialisation
//   uMarvexQuery_Params.cpp  parameter values, the parameter file, brace placeholders,
//                            multi-select selection tables
//   uMarvexQuery_Sql.cpp     the SQL datasets, their run, paging, selection-table substitution,
//                            dropping the selection tables
//   uMarvexQuery_Xml.cpp     results the database builds as XML (Oracle, SQL Server)
//   uMarvexQuery_Rows.cpp    the row pipeline: copying, column values, merging SQLs, pivots,
//                            copy tables
//   uMarvexQuery_Totals.cpp  group breaks, level, grand and running totals, group rows, the
//                            sub-total file of a paged run
//   uMarvexQuery_Cells.cpp   column lookup, the hide/activate/ledger events, GetTolCols
//   uMarvexQuery_Captions.cpp caption macros, number formats, row registration, result cells,
//                            refreshing a grid
//   uMarvexQuery_Grid.cpp    the string-grid family and the steps every family shares (group
//                            break, advance sub-total lines, wrapped cells)
//   uMarvexQuery_XmlOut.cpp  the XML result family, its head completion (also of smart views)
//   uMarvexQuery_Html.cpp    the HTML page family and the storing of a page
//   uMarvexQuery_Json.cpp    the JSON family, the web JSON family and the web response
//
// The constructor fills Families with the five families; SetStringGrid binds one of them.

#include "Spreadsheet.h"
#include "XmlDoc.h"
#include "uQueryJson.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TDBManager;
class TField;
class TGeneralFunctions;
class TMarvexEVAL;
class TQvProvider;
class TStringGridData;
class TStringList;
class TXDS;

namespace query {

// A total's text with the number it reads back as, so the next row adds to the number without
// reading the text again. Taken only while the total still holds that very text: a total reset,
// loaded or changed elsewhere is read anew.
struct TNumText {
    QString Text;
    double Value = 0;
    bool Known = false;
    // Set when Text is FloatToStrF(Value, ffFixed, 15, FixedDigits) besides: a writer that would
    // format the number read from Text again with those decimals takes Text as it is.
    int FixedDigits = -1;
    bool Holds(const QString& text) const
    {
        return Known && Text.size() == text.size() && (Text.constData() == text.constData() || Text == text);
    }
};

// The run-time record of one output column, built from its definition element when the
// definition is opened. (The iview model has its own column record; this one is the engine's.)
struct TColData {
    QString columnname;
    QString datatype; // one lower-case letter
    QString alignment;
    QString ColumnHeading;
    QString colour;
    QString fontname;
    QString fontcolor;
    QString click;
    QString dblclick;
    QString beforefill;
    QString font;
    QString color;
    QString langcaption;
    int displayexprn = -1;
    int width = 0;
    int columnno = 0;
    int exprid = -1;
    int decimals = 0;
    int QIndex = -1;
    int VIndex = -1;
    int fontsize = 8;
    int groupno = 0;
    int HlinkColNo = -1;
    int pvcolno = -1;
    bool RunningTotal = false;
    bool ComputePost = false;
    bool ZeroOff = false;
    bool SetFactor = false;
    bool norepeat = false;
    bool hidden = false;
    bool displaytotal = false;
    bool applycomma = false;
    bool fontbold = false;
    bool fontstrike = false;
    bool fontunderline = false;
    bool fontitalic = false;
    bool colseperator = false;
    bool encrypted = false;
    QString QuerySQLName;
    QString Expr;
    QString DisplayExpr;
    QString tablename;
    QString searchname;
    QString groupheading;
    QString actname;
    TXMLNode cellFont;
    TXMLNode hlinknode;
    // The HTML cell style last built for this column, and what it was built from; a row reuses
    // it while colour, size and type stay the same.
    struct THtmlStyleMemo {
        bool Valid = false;
        QString FromColour;
        QString FromType;
        int FromSize = 0;
        QString Colour, Size, Style, NumberStyle;
        // The tags around a cell's text, by the font flags they were built from; the width as
        // text, by the width.
        int FromFlags = -1;
        QString Open, Close;
        bool WidthValid = false;
        int FromWidth = 0;
        QString Width;
    } HtmlStyleMemo;
};
using pColData = TColData*;

struct TTempTableRecord {
    QString TempTableName;
    QString ReplacedName;
};

struct TCellFont {
    int col = 0;
    int row = 0;
    QString FontStr;
};

} // namespace query

class TMarvexQuery {
public:
    using TCallProc = std::function<void()>;
    using TDispHeader = std::function<void(int totcnt)>;
    using TDispFooter = std::function<void(int totcnt)>;
    using TDispAdvLine = std::function<void(const TXMLNode& n)>;
    using TGetParamValue = std::function<QString(const QString& Paramname, const QString& ParamType)>;
    using TSortIView = std::function<void(const QString& Columnname, const QString& SortDirection)>;
    using TOnLoadtstruct = std::function<void(const QString& pname, const QString& pcaption,
                                              const QString& optiontype, const QString& framename)>;
    using TOnAcceptParams = std::function<void()>;
    using TLoadColumnDetailsFromFile = std::function<void()>;
    // A family writer: what SetStringGrid binds for one family. Each member may be empty.
    struct TFamily {
        TCallProc CopyNewValues, PrintFirstHeading, DisplayGrandTotal, AddCol, CreateColumns;
        TDispHeader DisplayHeader;
        TDispFooter DisplayFooter;
        TDispAdvLine DispAdvLine;
    };
    enum class TFamilyKind { Grid, XML, HTML, JSON, JSONforWeb };

    explicit TMarvexQuery(TQvProvider* QvPro);
    virtual ~TMarvexQuery();
    TMarvexQuery(const TMarvexQuery&) = delete;
    TMarvexQuery& operator=(const TMarvexQuery&) = delete;

    // ---- Object (family binding, events) -----------------------------------------------------
    TStringGridData* StringGrid() const { return fStringGrid; }
    virtual void SetStringGrid(TStringGridData* Value);
    // The family SetStringGrid bound last.
    TFamilyKind BoundFamily() const { return FBoundFamily; }
    // Writers of each family; a later layer (or a test) fills them. SetStringGrid copies the
    // chosen family's writers into the Call* members.
    TFamily Families[5];
    void DoEvalExprSet(const QString& EventName, const QString& CompName);
    // Every report event as it fires, for a host that evaluates expression sets (none here).
    std::function<void(const QString& EventName, const QString& CompName)> OnReportEvent;
    // A new, empty document and rows array (the families make them on demand when a caller did not).
    void InitJsonVars();

    // ---- Definition --------------------------------------------------------------------------
    void Open(const QString& pName, const QString& pCaption);
    const QString& QueryName() const { return fQueryName; }
    virtual void SetQueryName(const QString& Value);
    void OpenTables();
    void FillColNames();
    void LoadColData(const QString& ColType);
    query::pColData GetColData(const QString& QueryColsName) const;

    // ---- Run ---------------------------------------------------------------------------------
    virtual bool ExecuteQuery();
    virtual void ShowReport();
    void ShowMore();
    void ProcessDisplayColumns();

    // ---- Parameters --------------------------------------------------------------------------
    QString GetParamValues(const QString& paramname);
    void SetChangedParamValue();
    void AddDefProps(const QString& tname, const TXMLNode& tnode);
    void AssignQIndex();

    // ---- Rows and totals ---------------------------------------------------------------------
    virtual void CopyToGrid();
    virtual void CopytoReport();
    void CopyToGridCont();
    QString CalculateGrpField(int GColNo);
    void AddtoXTotals(const TXMLNode& xnode);
    void DeleteFromXTotals(const TXMLNode& xnode);
    void ClearStringGrid();

    // ---- Cells -------------------------------------------------------------------------------
    int GetColNo(const QString& ColName);
    QString GetParentVarValue(const QString& Name);
    TStringList* GetTolCols() { return TotCols.get(); }
    void HideColumn(const QString& columnname);
    void ActivateTotal(const QString& ordno, const QString& active);
    void GetLedgerDetails(const QString& Refno, double RefDt, const QString& ChequeNo, double ChqDt,
                          const QString& BnkName, const QString& t1narr, double trans1id, const QString& Mname,
                          QString& ResultStr);
    QString GetRCell(const QString& ColName, int RowNo);
    QString GetCell(const QString& ColName, const QString& RColName, const QString& Rvalue);

    // ---- Captions and value formats ----------------------------------------------------------
    QString RePlaceCaption(const QString& Heading, const QString& Caption);
    // RePlaceCaption for a line of an HTML page: the values put in are HTML-escaped, so a value
    // holding markup reads as text; the caption's own text is the designer's and stays as written.
    QString RePlaceCaptionHtml(const QString& Heading, const QString& Caption);
    // A page written to a file names the charset its bytes are in: a meta element right after
    // the first <head> of `page` (any case), unless the page names a charset already or has no
    // head. Pages sent to a web client are sent without it.
    static QString WithCharsetMeta(const QString& page, const QString& charset);
    // The rows of the tables of a page the program wrote (this family's page or the grid's page
    // writer's), one per <tr>: each <td> or <th> cell's value as the page holds it, its markup
    // removed, a <br> a line break and character references resolved, and nothing else changed,
    // so the line breaks, tabs and blanks of a value stay (a browser's reading folds them into
    // one blank). A cell holding only "&nbsp;", the page's mark of an empty cell, is empty.
    // With valueRows, whether each row is a row of values as this family's row writers write one:
    // every cell with its width and a text alignment in its style. Column headings (a row aligned
    // as a whole), captions (a cell without an alignment beside empty ones), totals and footers
    // (cells without a width) are not.
    static QList<QStringList> PageTableRows(const QString& page, QList<bool>* valueRows = nullptr);
    // Whether a grid row's marker (the last column's cell) is a row of values, not a heading,
    // caption or total.
    static bool IsValueRowMarker(const QString& marker);
    // Whether a row of the page or grid is the grand total's, by its label.
    static bool IsGrandTotalRow(const QStringList& cells);
    // The numeric columns among the visible ones, in the order the page and the grid show them,
    // and the session's decimal mark and grouping, for a workbook of the shown table (its value
    // rows are the caller's to name). Nothing numeric for a pivot, whose columns are its own.
    TSheetNumbers ShownNumbers() const;
    QString FormatValue(const QString& value, int Declen, bool ApplyCommas);
    QString EvaluateDisplayExpression(int Exprid);
    // A number column's value on an advance line: formatted by the column (empty for a zero under
    // ZeroOff) and passed through its display expression; a text that is no number counts as 0
    // after logFailure has its message.
    // The footer's prelude in every family: the footer advance expressions, then the caption
    // (a5 with its macros; their values HTML-escaped for escapeMacroValues). False when no footer
    // is written: displaytotal "F", or a caption that is empty or "0".
    bool FooterCaption(QString& caption, bool escapeMacroValues);
    QString AdvanceLineNumber(const query::TColData& C, const QString& v,
                              const std::function<void(const QString& message)>& logFailure);
    // A number column's cell on a sub-total row of the XML and web documents, from the level's
    // total text: empty for a zero under ZeroOff, else divided by the view's factor where the
    // column takes it and formatted or passed through its display expression.
    QString SubTotalCellText(query::TColData& c, const QString& total);
    QString GetQryParamValue(const QString& ParamName);
    void RegisterRow(int ARow);
    void RegisterRow(int ARow, TStringGridData* TmpGrid);
    void RefreshQuery(bool OnlyCompute);
    void RefreshView();

    // ---- String-grid family and the steps every family shares ----------------------------------
    virtual void CreateColumns();
    virtual void CopyNewValuesToGrid();
    virtual void DisplayHeader(int totcnt);
    virtual void PrintFirstHeading();
    virtual void DisplayFooter(int totcnt);
    void DisplayGrandTotal();
    void AddCol();
    void DispAdvLine(const TXMLNode& n);
    void DispAdvHeader();
    void DispAdvFooter();
    void EvalAdvanceExprs(const QString& kind);
    QString TotalColourTag(const QString& kind);
    int WrapCellText(QString text, int row, int col, int width, bool evaluate);
    static QString WrapBreakPos(QString& text, int count);

    // ---- XML family ----------------------------------------------------------------------------
    void CreateColumnsXML();
    void CopyNewValuesToXML();
    bool FXmlNulTraced = false; // the XML data's U+0000 left out are traced once a run
    bool FXmlCaptionNulTraced = false; // and those of its headings and footer captions
    // A heading, caption or attribute text as the XML data holds it: U+0000, which XML has no
    // form for, left out, with one trace line a run.
    QString XmlCaption(const QString& text);
    // A child element holding the text (none when empty), the text as XmlCaption gives it.
    TXMLNode AddTextXML(const TXMLNode& parent, const QString& name, const QString& text);
    void PrintFirstHeadingXML();
    void DisplayHeaderXML(int totcnt);
    void DisplayFooterXML(int totcnt);
    void DispAdvLineXML(const TXMLNode& n);
    void DisplayGrandTotalXML();
    void AddColXML();
    void SetHeadRowXML();
    void SetHeadRowXMLSmartView();
    // The head row's counts and the columns' hide marks (each column's node left in colNode),
    // then its pivot group heading node to fill: none where there is none, or where the view
    // neither pivots nor has two fixed rows (the node is removed then).
    TXMLNode MarkHeadRowXML(const TXMLNode& head, TXMLNode& colNode);
    void getActionProps(const QString& actname, const TXMLNode& anode);
    QString GetTextStyle(query::TColData& c);

    // ---- HTML family ---------------------------------------------------------------------------
    void CreateColumnsHTML();
    void AddColHTML();
    void AddHtmlLine(const QString& Text)
    {
        if (FHtmlStream)
            StreamHtml(Text);
        else
            HTML.append(Text);
    }
    // A block of lines (each ended by CR LF) added to HTML: consecutive blocks share one
    // growing element, which joins to the same page as one element per block.
    void AddHtmlBlock(const QString& Block);
    void AddRowHtmlLine(const QString& Line)
    {
        rowdataHtml += Line;
        rowdataHtml += QLatin1String("\r\n");
    }
    QString GetHtmlNumberId(const QString& Value) const;
    void AppendHtmlNumberId(QString& out, const QString& Value) const;
    void SetHtmlCellStyle();
    int AddHtmlWrappedCell(QString Text, int Width, bool Evaluate);
    void AddHtmlHeadStyles();
    void AddHtmlPageHeading();
    void AddHtmlGroupHeading();
    void CloseHtmlPage();
    void AddHtmlReportFooter();
    void FinishHtmlPage();
    void SaveHtmlCodeInTable();
    void CopyNewValuesToHTML();
    void PrintFirstHeadingHTML();
    void DisplayHeaderHTML(int totcnt);
    void DisplayFooterHTML(int totcnt);
    void DisplayGrandTotalHTML();
    void DispAdvLineHTML(const TXMLNode& n);
    void DispAdvHeaderHTML();

    // ---- JSON families and the web response ----------------------------------------------------
    void CreateColumnsJSON();
    void AddColJSON();
    void CopyNewValuesToJSON();
    void DisplayGrandTotalJSON();
    void getActionPropsJSON(const QString& actname, const query::PJsonNode& anode);
    void SetHeadRowJSON();
    void CreateColumnsJSONforWeb();
    void CopyNewValuesToJSONforWeb();
    void PrintFirstHeadingJSONforWeb();
    void DisplayHeaderJSONforWeb(int totcnt);
    void DisplayFooterJSONforWeb(int totcnt);
    void DisplayGrandTotalJSONforWeb();
    void DispAdvLineJSONforWeb(const TXMLNode& n);
    void AddColJSONforWeb();
    void DisplayGroupBreakJSONforWeb(int level);
    void CreatePivotGroupHeadingJSONforWeb();
    // The columns' hide marks (under the name hide) on the web head row, then its pivot group
    // heading node to fill: none where there is none, or where the view neither pivots nor has
    // two fixed rows (the node is removed then).
    query::PJsonNode RehideHeadRowJSON(const query::PJsonNode& head, const QString& hide);
    void SetCompPropsJSONforWeb(const TXMLNode& cnode);
    QString SetTotalRowsJSONforWeb();

    // ---- Database-built XML (pure text steps are public for their callers and tests) ---------
    static int LastOrderByPos(const QString& sub, const QString& text);
    // The SQL Server wrapper of a report SQL; paged: the cast wrapper only.
    static QString MsSqlXmlWrapper(const QString& text, bool paged);
    // The Oracle statement; withClob adds ".getClobVal()".
    static QString OracleXmlWrapper(const QString& text, const QString& columnList, bool withClob);
    // Moves the database XML text into Data as the database path does.
    void FillXMLFromText(const QString& xmlText);
    // The value check of a brace placeholder; false for a value that could change the statement.
    static bool IsSafeMacroValue(const QString& value);
    // The template tables of a statement replaced by the selection tables, pass by pass.
    static QString SubstituteSelectionTables(const QString& text, const QStringList& tables);

    // ==== Fields ===================================================================================
    TQvProvider* QvProvider = nullptr;
    TDBManager* dbm = nullptr;
    std::unique_ptr<TMarvexEVAL> parser;
    TMarvexEVAL* ParentParser = nullptr;
    TXDS* fontCDS = nullptr;

    QString QueryCaption, QueryMasterName, purpose, tname, block, rowheight;
    IXMLDocument xml;
    TXMLNode eNode, XMaster, XSQL, XTotal, XParam, XCol, XFontColor, XSplView, xRunTimePopup;
    TXMLNode cnode, actnode, btnaccessnode, hnode, xNode, pnode, sqlnode, paramvalues;
    std::vector<TXMLNode> XSQLs, XTotals, XBalances, XParams;
    QStringList ExprSetList, NotInView;
    QString HLinkColColor;
    bool displayParamWin = false, Default_displayParamWin = false;
    int rfixedrow = 1;
    bool rowseparator = false, hideFirstCol = false, hideColLines = false;
    bool GTotal = false, AbsCheck = false;
    int pagesize = -1, org_pagesize = -1;
    bool fetch_fullrec = false;

    // Columns
    std::vector<std::unique_ptr<query::TColData>> Cols;
    query::pColData ColData = nullptr;
    QStringList ColNames; // lower case
    QString ColTypes;     // one upper-case letter per column
    int QColNo = 0, totColWidth = 0;
    TStringList* slColWidth = nullptr;
    bool bColDetFromFile = false;
    QStringList AlignmentList, HiColData;
    std::unique_ptr<TStringList> TotCols;
    int FontColNo = -1, NextQueryColNo = -1, TransidColNo = -1, PageSkipColNo = -1;
    int FirstVisibleColNo = 0, LastDataCol = -1;
    QString colchar = QStringLiteral("o");
    bool WordWrap = true;

    // Parameters and selection
    bool ParamsGiven = false, ParamsAccepted = false, ProcessParamForHiddenWin = false;
    bool PaginationParamsGiven = false, ForFilter = false, DelSelTables = true;
    QStringList Selections;
    QString selTables;
    TGetParamValue GetParamValue;
    TOnAcceptParams EnterParams, CallEnterParams;
    IXMLDocument dxml;

    // SQLs and paging
    std::vector<std::unique_ptr<TXDS>> QueryList, PQueryList;
    QStringList RelationFields;
    QString validquerystr, OldvalidQueryStr;
    int TotRecCount = 0, RecordNo = 0;
    bool printIndexPage = false, IsAppendIndpage = false;
    int startingpageno = 0;
    bool filtered_sql = false;
    QString filtered_sqltext;
    QString QueryChanges_sql;

    // Rows, groups and totals
    QStringList OldValues, NewValues, RunningTotals, oldvaluelist;
    // Shared with the evaluator, which reads the totals of expressions from them.
    std::unique_ptr<TStringList> Grandtotals;
    // One list per sub-total level; shared with the evaluator (each entry's object is the list).
    std::unique_ptr<TStringList> TotalsList;
    QString Groupvalue, RunningGrpValue;
    int Subtotalscnt = -1;
    bool GroupQuery = false, ValidRowFlag = false, PrintingSubTotal = false, SubTotalPrinted = false;
    bool TotalPrinted = false, totalontop = false, FirstFlag = true, chkgrandtotal = false;
    int Level = 0;
    QStringList LevelList;
    std::vector<std::unique_ptr<TXDS>> CopyTables;
    TXDS* CopyTable = nullptr;
    QString CopyTablesAtLoad, NoAppend;
    QStringList CopyRecordIds;
    int DbRow = 0;
    int FDbRowVar = -1; // where "DBRow" was registered, for the row loop to set it again
    bool Endoffile = false;
    QString DynamicFilterExprn;
    int FilterExprn = -1;
    bool MatchCase = true;
    int filterreccount = 0;
    TStringList* HiddenRows = nullptr; // the caller's
    int QvpSNo = 0;
    bool WkidFound = false;
    int ActiveRow = 0, VActiveRow = 0, LastActiveRow = 0;
    int pivot = -1;
    std::unique_ptr<QStringList> pivotvals, valcols;
    QStringList headrows;
    bool pivotchanged = false;
    int TotPivotRows = 0;
    int Factor = 1;

    // Output families
    TCallProc CallCopyNewValues, CallPrintFirstHeading, CallDisplayGrandTotal, CallAddCol, CallCreateColumns;
    TDispHeader CallDisplayHeader;
    TDispFooter CallDisplayFooter;
    TDispAdvLine CallDispAdvLine;
    IXMLDocument Data;
    TXMLNode rownode, colnode;
    int xmlrow = 0, xmlrc = 0;
    int HtmlBlockAt = -1; // the element of HTML the last block went into
    // The page's lines; a reader joins them with CR LF. Rows go in as blocks of several lines
    // each, so one element may hold many lines.
    QStringList HTML, ReportHeaderHtml, ReportColHtml, ReportGrpHeadHtml;
    // The lines of the row being built, each ended by CR LF; moved into HTML as one block.
    QString rowdataHtml;
    QString htmlFilePath;
    bool SaveHtmlFile = true, ToSaveHtmlInTable = false, DispHeadHtml = false, IsColumnCreation = false;
    // Set by a caller that wants only the file: the page goes to htmlFilePath as its rows are
    // made (the same bytes) and HTML stays empty. Taken when the page is saved as a file, not in
    // a table, and has no pivot columns (their heading is known only at the end); otherwise the
    // page is built in HTML and written when it is complete.
    bool StreamHtmlFile = false;
    // The rows of the last streamed page that were written straight from the driver's bytes
    // (the rows nothing else reads, on PostgreSQL); the others went the usual way.
    int RawPageRows = 0;
    QString HtmlJobId, HtmlTableName;
    QString htmlfontface, htmlfontcolor, htmlfontsize, htmlSStyle1, htmlSStyle2, HtmlDATAAlignMent, htmlfontstyle;
    // The measuring font of wrapped HTML heading cells, and its measure (the grid's rule without one).
    struct THtmlFont {
        QString Name = QStringLiteral("Tahoma");
        int Size = 8;
        bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    } HtmlFont;
    std::function<int(const THtmlFont& Font, const QString& Text)> HtmlTextWidth;
    query::PJsonNode JsonData, JsonArray, JsonObj1;
    QString QvTextList;
    TStringList* QvTxtList = nullptr; // the caller's
    TStringList* QvFldList = nullptr; // the caller's
    TStringList* PList = nullptr;     // the query parameters as name=value (the caller's)
    std::unique_ptr<QStringList> AdvList;
    QString firsttime, structxml = QStringLiteral("yes");
    bool SmartView = false, bGroupHeader = false;
    int pageno = 1;

    // Run mode and flags
    bool build = false, Cancelled = false, DirectView = false, DirectPrint = false, RefQuery = false;
    bool ShowAsHtml = false, ShowAsJson = false, ShowAsJsonForWeb = false, ForQvService = false;
    bool FromLoadIview = false, bPerfData = true;
    QString Errorstr;
    TCallProc OnRefreshHeading;
    TSortIView SortIView;
    TOnLoadtstruct OnLoadtstruct;
    TLoadColumnDetailsFromFile LoadColumnDetailsFromFile;

protected:
    QString fQueryName, fQueryCaption;

    // ---- Overridable steps -----------------------------------------------------------------------
    virtual void RunSQLs();
    virtual void AssignParamValues();
    virtual void FillGroupData();
    virtual void DisplayGroupBreak(int level);
    virtual void FillColumnValues();
    virtual void PrepareSQLs();
    virtual void PrintAllSubTotals(int TotalOrder);
    virtual void PrintLastSubTotals();
    virtual void Empty1() {}
    virtual void Empty2() {}
    virtual void InitTotalVars();
    virtual void NextRecord(TXDS* ds);

    TGeneralFunctions& gf() const;
    void Trace(const QString& s) const;
    // Whether Trace would reach anything; rows and cells ask before they build a trace text.
    bool Tracing() const;
    void LogLine(const QString& routine, const QString& message) const;

private:
    // Definition
    void ClearNodeLists();
    void ApplyPageSizeRule(const QString& a51, bool hasA51);
    void ApplyButtonAccess();
    void FillTotCols();
    void LoadExprSets();
    void SetPivotProps();
    void SetHlinkColumns();
    bool HasWkidColumn() const;
    TXMLNode GetHyperlinkNode(const QString& Source) const;
    void RegisterColumnVars(const QString& name, const QString& type, int* vindex);
    // Run
    void InitReport();
    void InitReportForMore();
    void ShowReportAsXML();
    void RunSQLsForXML();
    void SetXMLSQL(TXDS* ds);
    void FillXMLFromDataset();
    // Parameters
    void InitParamValues();
    QString ProcessParams();
    bool LoadParamsFromFile();
    QString RemoveDynamicFilter(const QString& SQLText);
    void GetMultiSelectParamTableForDrillDownIviews();
    void FillDynamicParams(TXDS* ds);
    TXDS* FindQuery(const QString& name) const;
    // SQLs
    void SetQIndex(const QString& name, int index);
    void ApplyPrimarySQL();
    void SetIndexPageProperty();
    void DropTempSelTables();
    void ApplySqlTimeout();
    void ApplyExprRunSettings();
    bool IsSelectionTableName(const QString& name) const;
    // The selection tables of a comma list; other names are logged and left out.
    QStringList SelectionTables(const QString& list, const QString& routine) const;
    void RunDataSqls(bool forXml);
    int CountRows(TXDS* ds, const QString& text);
    void OpenReportSql(TXDS* ds, bool forXml);
    // Whether the report SQL's rows are read forward from the query instead of a buffer.
    bool ForwardRows() const;
    QString SqlTextOf(const TXMLNode& sqlNode, bool exprLines) const;
    // Rows
    void EvaluateRow();
    QString ColumnValue(int Index);
    QString EvalExpression(int Handle);
    bool NextRow();
    void MatchRelationRows();
    void AddRows(int n);
    void CopyNewToOld();
    void AddEmptyValues(QStringList& list) const;
    void ResetValues(QStringList& list, bool ZeroNumeric) const;
    void UpdatePageSkip();
    void FillPivotRow();
    void FillPivotKeys();
    void AddPivotKeyTotals();
    void AddPivotColumns(const QString& p);
    void AddPivotTotals(query::TColData* c, int idx, const QString& t);
    void PrepareCopyTables(const QString& Names);
    TXDS* GetCopyTable(const QString& Name);
    void StartCopy();
    void RowLoop(int limit, bool perfStop);
    void Rows(int limit, bool mayStop);
    void EndCopy(bool full);
    bool OnLastPage() const;
    // Totals
    void InitTotalsList();
    void CheckSubTotals();
    void ResetSubTotalValues(int Index);
    void UpdateTotals();
    void UpdateGrandTotal();
    void RegisterGrandTotals();
    void UpdateRunningTotals();
    void SaveColumnVars();
    void RestoreColumnVars();
    int NextSerialNo(bool& flag);
    QString SubTotalFilePath() const;
    void StoreSubTotals();
    void LoadSubTotals();
    void RemovePivotColumns();
    TStringList* LevelTotals(int k) const;
    QString CdsText(TXDS* ds, const QString& field) const;
    bool CdsEof(TXDS* ds) const;

    TStringGridData* fStringGrid = nullptr;
    TFamilyKind FBoundFamily = TFamilyKind::XML;
    // Set while the HTML family expands a caption: the row values put into it are escaped, the
    // definition's own text is not.
    bool FEscapeMacroValues = false;
    // The heading rows whose sub-totals go on top, by line number, so the footer finds them
    // without walking every row written.
    std::unordered_map<int, TXMLNode> FXmlHeadRows;
    std::unordered_map<int, query::PJsonNode> FWebHeadRows;
    void HtmlLog(const QString& routine, const QString& message) const;
    void CaptionRowHTML(const QString& K, int C);
    void FlipHtmlRow(QString& colour);
    void MoveHtmlBlock();
    void WriteHtmlFile();
    // The page file being written while the rows arrive (StreamHtmlFile); committed when the
    // page is complete, dropped unwritten when the run fails. Shared only so this header need
    // not know the file type.
    struct THtmlStream;
    std::shared_ptr<THtmlStream> FHtmlStream;
    void StreamHtml(const QString& Line);
    void CommitHtmlFile(THtmlStream& s);
    // One trace line for the U+0000 left out of a page (none when nuls is 0).
    void TraceNulsLeftOut(const QString& page, qsizetype nuls) const;
    // Rows of a streamed page that nothing reads but the page (see FastHtmlRows): written as
    // page bytes straight from the driver's bytes, the row's values, variables and texts left
    // to the last row, which goes the usual way.
    struct TFastHtml;
    std::shared_ptr<TFastHtml> FFastHtml;
    bool FastHtmlRows();
    bool FastHtmlRow();
    void FillFamilies();
    query::PJsonNode JsonRoot();
    query::PJsonNode JsonRows();
    void WebBlankRow();
    void EndOfData(bool fromCont);
    std::vector<std::unique_ptr<TStringList>> FLevelLists;
    QElapsedTimer FStart;
    struct TSavedVar {
        QString name;
        QChar type;
        QString value;
    };
    std::vector<TSavedVar> FSavedVars;
    // Evaluator indexes of "Tot" + col and "Tot" + level + col, by column (-1: not numeric),
    // taken when the total variables are reset, so a row does not look the names up again.
    std::vector<int> FGrandVar;
    std::vector<std::vector<int>> FLevelVar;
    void SetTotalVar(int level, int col, const QString& value);
    // The numbers of the grand and level totals' texts, by column (see TNumText).
    std::vector<query::TNumText> FGrandNum;
    std::vector<std::vector<query::TNumText>> FLevelNum;
    // The grand totals of a run whose rows nothing reads them in (GrandTotalsUnread) are kept as
    // numbers: Last is the sum whose text the total would hold, Base the number the next row
    // would read back from that text. The texts and variables are written when the rows end.
    struct TGrandSum {
        double Last = 0, Base = 0;
        bool Deferred = false, Pending = false;
    };
    std::vector<TGrandSum> FGrandSum;
    bool GrandTotalsUnread() const;
    // One row's numbers (by column) added to the grand totals kept as numbers of the numeric
    // columns (every one of them); false, changing nothing, unless each of those totals is so
    // kept and stays a number.
    bool AddToDeferredGrandTotals(const std::vector<int>& numeric, const std::vector<double>& x);
    void StartGrandTotals();
    void FlushGrandTotal(int j);
    void FlushGrandTotals();
    // The number of the row's value in column j, read once for all the totals it goes into.
    std::vector<query::TNumText> FRowNum;
    double RowNum(int j);
    // The field each column reads in its report dataset, looked up once while the datasets stay
    // open (cleared whenever they are run again).
    std::vector<const TField*> FColField;
    const TField* ColumnField(TXDS* ds, int col);
};
