#pragma once
// One iview definition parsed into typed fields: the main properties of its iview node, and its
// queries, columns, parameters, sub-totals and buttons as lists of records. The definition import
// builds one from the stored and one from the imported document and compares them field by field.
//
// Texts are kept as QString (the stored documents are Unicode), so captions that differ in a
// character outside Windows-1252 compare as different.
//
// Every column registers thirteen variables (its name, "group" + name, "tot" + name and
// "tot1" .. "tot10" + name) in the model's own evaluator and prepares its display expression and
// expression there, so the variable indices and expression handles follow the column order.

#include "XmlDoc.h"

#include <QString>

#include <memory>
#include <vector>

class TMarvexEVAL;
class TQvProvider;
class TXDS;

struct TSQL {
    QString QueryName, SqlText, RelationField, SQLType, PrimaryField, SecondaryField;
};
using pSql = TSQL*;

// The iview model's own column record (the query engine's run-time column is another type).
struct TColData {
    QString columnname, datatype, alignment, ColumnHeading, colour, fontname, fontcolor, click, dblclick,
        beforefill, font, color;
    int displayexprn = 0, width = 0, columnno = 0, exprid = 0, decimals = 0, QIndex = 0, VIndex = 0, fontsize = 0,
        groupno = 0;
    bool RunningTotal = false, ComputePost = false, ZeroOff = false, SetFactor = false, norepeat = false,
         hidden = false, displaytotal = false, applycomma = false, fontbold = false, fontstrike = false,
         fontunderline = false, fontitalic = false, colseperator = false;
    QString QuerySQLName, Expr, DisplayExpr, tablename, searchname, groupheading, actname;
    // The a22 element (the cell-font rules) when it has child nodes; null otherwise.
    TXMLNode cellFont;
};
using pColData = TColData*;

struct TParam {
    QString QueryName, Name, Caption, Datatype, SourceField, ParamValue;
    bool MultiSelect = false;
    QString Expression, ValidateExpression;
    bool Hidden = false;
    QString ParamSqlName;
    int Decimals = 0;
    bool SaveValue = false, DynamicParam = false;
    QString ModeOfEntry;
    // The a15 element when it has child nodes; null otherwise.
    TXMLNode Deps;
};
using pParam = TParam*;

struct TSubTotal {
    QString BlockedColumn, CaptionColumn, HeaderCaption, FooterCaption;
    bool LineSpace = false;
    QString OPCaption, ClCaption;
    bool LineSeperator = false;
    QString TotalOrder;
    bool PageSkip = false;
    TXMLNode Advanced;
    bool TotalOnTop = false;
};
using pSubTotal = TSubTotal*;

struct TButton {
    QString Caption;
    bool Hidden = false;
    QString Details;
    bool OptionType = false, OptionValue = false;
};
using pButton = TButton*;

class TViewDef {
public:
    // Loads the stored iview pName (pCaption identifies it when pName is empty) from the store.
    TViewDef(TQvProvider* qvprovide, const QString& pName, const QString& pCaption, const QString& Purpose);
    // Parses x; without x (null) loads the stored iview as the first form does.
    TViewDef(TQvProvider* qvprovide, const QString& pName, const QString& pcaption, const QString& Purpose,
             const IXMLDocument& x);
    ~TViewDef();
    TViewDef(const TViewDef&) = delete;
    TViewDef& operator=(const TViewDef&) = delete;

    IXMLDocument XML() const { return fXML; }
    // Parses Value into the fields and lists, appending to the lists.
    void SetXML(const IXMLDocument& Value);

    // The model's evaluator (its column variables and prepared expressions).
    TMarvexEVAL* Evaluator() const { return Parser.get(); }

    QString Name, Caption, LoadTStruct;
    int TrailingSpace = 0, LinesPerPage = 0, Factor = 0;
    bool PrintPageTotal = false, RowSeparator = false, GrandTotal = false;
    QString ExpressionSet, GroupField, Font, CaptionColumn, Folder, PrinterSettings, OptionType, TotalSeparator,
        DosGraphicMode;
    bool LineSpace = false, Condensed = false, ShowGraph = false, FitToPage = false, PrintLogo = false;
    QString FilterExpression, RecordIdColumn;
    bool HeadingLineSpace = false, ReportStyle = false, PrintIndexPage = false;
    QString NextQueryName, TransId, PrinterName;
    bool AbsoluteCheck = false;
    QString HeadingColor, Heading1Font, Heading2Font, Heading3Font, HeadRowColor, HeadRowFont, OddColor, EvenColor,
        RowHeight;
    QString ReportHeading1, ReportHeading2, ReportHeading3, PageFooter1, PageFooter2, PageFooter3, ReportFooter1,
        ReportFooter2, ReportFooter3;
    QString PaperSize, PaperWidth, PaperLength, Source, NoOfCopies, Orientation, Left, Top, Right, Bottom,
        ShowPrinterDialog, OpeningCaption, ClosingCaption;
    bool DetailsInFooter = false, HideFirstCol = false, HideColumnLines = false, DisplayParamWin = false;
    QString OpenForm, ExtractData, BeforeFill, Click, DBlClick;
    int FixedRows = 0;

    std::vector<std::unique_ptr<TSQL>> sqls;
    std::vector<std::unique_ptr<TColData>> cols;
    std::vector<std::unique_ptr<TParam>> params;
    std::vector<std::unique_ptr<TSubTotal>> subtotals;
    std::vector<std::unique_ptr<TButton>> buttons;
    pSql sql = nullptr;
    pColData coldata = nullptr;
    pParam param = nullptr;
    pSubTotal subtotal = nullptr;
    pButton button = nullptr;

    TQvProvider* qvprovider = nullptr; // not owned

private:
    void Construct(const QString& pName, const QString& pcaption, const IXMLDocument& x);
    void ReadIviewNode(const TXMLNode& node);
    void ReadSqlNode(const TXMLNode& node);
    void ReadColumnNode(const TXMLNode& node, const QString& cat);
    void ReadParamNode(const TXMLNode& node);
    void ReadSubTotalNode(const TXMLNode& node);
    void ReadButtonNode(const TXMLNode& node);

    IXMLDocument fXML;
    QString rPurpose;
    int QColNo = 0;
    std::unique_ptr<TXDS> fontCDS;
    std::unique_ptr<TMarvexEVAL> Parser;
};
