/*
 * Parses an iview document into plain fields and lists of records. Both constructors go through
 * Construct, which sets up the evaluator, takes or loads the document and hands it to SetXML. That
 * walks the root's children once, in document order, and picks a reader for each by its cat
 * attribute. The readers share the evaluator and the column counter, so the order of the columns
 * decides their numbers, variable indices and expression handles. Missing elements mostly read as
 * empty, zero or false, but a bad column expression raises EQvError and ends the load.
 */
#include "uViewDef.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

namespace {

// The text of the first child element named code; "" when there is none.
QString Prop(const TXMLNode& node, const char* code)
{
    // A missing element and an empty one give the same result, so callers can't tell them apart.
    // FindNode is used because it doesn't add the element to the document.
    return node.ChildNodes().FindNode(QString::fromLatin1(code)).Text();
}

// Only the exact spelling "True" counts; "true" and "TRUE" read as false. Column flags go through
// LowerFlag instead.
bool Flag(const TXMLNode& node, const char* code)
{
    return Prop(node, code) == u"True";
}

// Column flags accept "true" in any letter case.
bool LowerFlag(const TXMLNode& node, const char* code)
{
    return LowerCase(Prop(node, code)) == u"true";
}

// The fallback covers missing, empty and non-numeric text alike.
int IntProp(const TXMLNode& node, const char* code, int fallback)
{
    return StrToIntDef(Prop(node, code), fallback);
}

// The element itself when it has child nodes; null otherwise.
TXMLNode WithChildren(const TXMLNode& node, const char* code)
{
    const TXMLNode e = node.ChildNodes().FindNode(QString::fromLatin1(code));
    return e && e.HasChildNodes() ? e : TXMLNode();
}

} // namespace

// The null document makes Construct load the iview from the store.
TViewDef::TViewDef(TQvProvider* qvprovide, const QString& pName, const QString& pCaption, const QString& Purpose)
    : qvprovider(qvprovide), rPurpose(Purpose)
{
    Construct(pName, pCaption, nullptr);
}

TViewDef::TViewDef(TQvProvider* qvprovide, const QString& pName, const QString& pcaption, const QString& Purpose,
                   const IXMLDocument& x)
    : qvprovider(qvprovide), rPurpose(Purpose)
{
    Construct(pName, pcaption, x);
}

// The font dataset is closed here, while it still exists; its unique_ptr frees it after this body.
TViewDef::~TViewDef()
{
    cols.clear();
    sqls.clear();
    params.clear();
    subtotals.clear();
    buttons.clear();
    if (fontCDS)
        fontCDS->close();
}

// The font dataset and the evaluator must both exist before SetXML runs, because ReadColumnNode
// uses them.
void TViewDef::Construct(const QString& pName, const QString& pcaption, const IXMLDocument& x)
{
    TDBManager* dbm = qvprovider->dbm;
    // Made only when an application font charset is set, the same test under which ReadColumnNode
    // looks up translated headings.
    if (!Trim(dbm->gf->AppFontCharSet).isEmpty()) {
        fontCDS.reset(dbm->GetXDS(nullptr));
        fontCDS->SetBuffered(true);
    }
    // The platform evaluator, so that column expressions may call the platform functions.
    Parser = std::make_unique<TMarvexEVAL>(qvprovider);
    if (x) {
        // These two hold only when the document has no iview node: ReadIviewNode overwrites
        // TransId with a37 and Caption with a2, even when those are empty.
        TransId = pName;
        Caption = pcaption;
        SetXML(x);
    } else {
        // The iview may be asked for by caption alone, so its name and caption are taken from the
        // provider after the load, not from the arguments.
        fXML = qvprovider->GetStructure(QStringLiteral("iviews"), pName, pcaption, rPurpose);
        TransId = qvprovider->GetStructName;
        Caption = qvprovider->GetStructCaption;
        SetXML(fXML);
    }
}

// Column numbering restarts at 1 on each call, while records from an earlier call stay in the
// lists and their variables in the evaluator. A null document, or one without a root, replaces the
// stored document and leaves fields and lists as they were.
void TViewDef::SetXML(const IXMLDocument& Value)
{
    fXML = Value;
    QColNo = 0;
    const TXMLNode root = Value ? Value->DocumentElement() : TXMLNode();
    if (!root)
        return;
    const TXMLNodeList children = root.ChildNodes();
    const int count = children.Count();
    for (int i = 0; i < count; ++i) {
        const TXMLNode node = children.Nodes(i);
        // Skips comments and text between the elements. Elements with an unknown cat fall through
        // the chain below and are ignored.
        if (node.NodeType() != ntElement)
            continue;
        const QString cat = node.Attributes(QStringLiteral("cat"));
        if (cat == u"iview") {
            ReadIviewNode(node);
        } else if (cat == u"querycol" || cat == u"column") {
            // Query columns and computed columns share one sequence, counted before the read: a
            // querycol, an sql and a column node in that order give columns 1 and 2.
            ++QColNo;
            ReadColumnNode(node, cat);
        } else if (cat == u"sql") {
            ReadSqlNode(node);
        } else if (cat == u"params") {
            ReadParamNode(node);
        } else if (cat == u"subtotals") {
            ReadSubTotalNode(node);
        } else if (cat == u"buttons") {
            ReadButtonNode(node);
        }
    }
}

// Nothing here raises for a missing element. Factor and FixedRows fall back to 1 and the other
// integers to 0; values such as RowHeight and NoOfCopies stay text and are not checked.
void TViewDef::ReadIviewNode(const TXMLNode& n)
{
    Name = Prop(n, "a0");
    Caption = Prop(n, "a2");
    LoadTStruct = Prop(n, "a3");
    TrailingSpace = IntProp(n, "a4", 0);
    LinesPerPage = IntProp(n, "a8", 0);
    Factor = IntProp(n, "a32", 1);
    PrintPageTotal = Flag(n, "a5");
    RowSeparator = Flag(n, "a10");
    GrandTotal = Flag(n, "a11");
    ExpressionSet = Prop(n, "a6");
    GroupField = Prop(n, "a7");
    Font = Prop(n, "a9");
    CaptionColumn = Prop(n, "a12");
    Folder = Prop(n, "a13");
    PrinterSettings = Prop(n, "a14");
    OptionType = Prop(n, "a15");
    TotalSeparator = Prop(n, "a16");
    DosGraphicMode = Prop(n, "a17");
    LineSpace = Flag(n, "a18");
    Condensed = Flag(n, "a19");
    ShowGraph = Flag(n, "a65");
    FitToPage = Flag(n, "a66");
    PrintLogo = Flag(n, "a33");
    FilterExpression = Prop(n, "a31");
    RecordIdColumn = Prop(n, "a35");
    HeadingLineSpace = Flag(n, "a34");
    ReportStyle = Flag(n, "a39");
    PrintIndexPage = Flag(n, "a40");
    NextQueryName = Prop(n, "a36");
    TransId = Prop(n, "a37");
    PrinterName = Prop(n, "a38");
    AbsoluteCheck = Flag(n, "a41");
    HeadingColor = Prop(n, "a42");
    Heading1Font = Prop(n, "a43");
    Heading2Font = Prop(n, "a44");
    Heading3Font = Prop(n, "a45");
    HeadRowColor = Prop(n, "a46");
    HeadRowFont = Prop(n, "a47");
    OddColor = Prop(n, "a48");
    EvenColor = Prop(n, "a49");
    RowHeight = Prop(n, "a50");
    ReportHeading1 = Prop(n, "b9");
    ReportHeading2 = Prop(n, "b10");
    ReportHeading3 = Prop(n, "b11");
    PageFooter1 = Prop(n, "b12");
    PageFooter2 = Prop(n, "b13");
    PageFooter3 = Prop(n, "b14");
    ReportFooter1 = Prop(n, "b15");
    ReportFooter2 = Prop(n, "b16");
    ReportFooter3 = Prop(n, "b17");
    PaperSize = Prop(n, "b18");
    PaperWidth = Prop(n, "b19");
    PaperLength = Prop(n, "b20");
    Source = Prop(n, "b21");
    NoOfCopies = Prop(n, "b22");
    Orientation = Prop(n, "b23");
    Left = Prop(n, "a24");
    Top = Prop(n, "a25");
    Right = Prop(n, "a27");
    Bottom = Prop(n, "b27");
    ShowPrinterDialog = Prop(n, "b28");
    OpeningCaption = Prop(n, "b29");
    ClosingCaption = Prop(n, "b30");
    DetailsInFooter = Flag(n, "b35");
    HideFirstCol = Flag(n, "a63");
    HideColumnLines = Flag(n, "a64");
    DisplayParamWin = Flag(n, "a57");
    OpenForm = Prop(n, "a51");
    ExtractData = Prop(n, "a52");
    BeforeFill = Prop(n, "a53");
    Click = Prop(n, "a54");
    DBlClick = Prop(n, "a55");
    FixedRows = IntProp(n, "a60", 1);
}

// The record is filled through sql and then moved into the list. Moving the unique_ptr doesn't
// move the record, so sql goes on pointing at the last query read; the other readers work the same
// way.
void TViewDef::ReadSqlNode(const TXMLNode& n)
{
    auto rec = std::make_unique<TSQL>();
    sql = rec.get();
    sql->QueryName = Prop(n, "a1");
    const TXMLNode a2 = n.ChildNodes().FindNode(QStringLiteral("a2"));
    if (a2) {
        // A child named l0 marks SQL stored line by line: children "select a" and "from t" give
        // "select a", CR LF, "from t", CR LF. This form keeps its blanks and final line break,
        // while the single-text form is trimmed.
        if (a2.HasChildNodes() && a2.ChildNodes().FindNode(QStringLiteral("l0"))) {
            QString text;
            for (const TXMLNode& line : a2.ChildNodes())
                text += line.Text() + QStringLiteral("\r\n");
            sql->SqlText = text;
        } else {
            sql->SqlText = Trim(a2.Text());
        }
    }
    sql->RelationField = Prop(n, "a3");
    sql->SQLType = Prop(n, "a4");
    sql->PrimaryField = Prop(n, "a5");
    sql->SecondaryField = Prop(n, "a6");
    sqls.push_back(std::move(rec));
}

// Stricter than the other readers: a17 and a5 must hold whole numbers, as must a non-empty a61 and
// the size part of a font, since they are converted without a fallback.
void TViewDef::ReadColumnNode(const TXMLNode& n, const QString& cat)
{
    auto rec = std::make_unique<TColData>();
    coldata = rec.get();
    TColData& c = *coldata;
    TGeneralFunctions& gf = *qvprovider->dbm->gf;
    c.columnname = Prop(n, "a2");
    if (cat == u"querycol")
        c.QuerySQLName = Prop(n, "a1");
    // A column without a data type registers its variables as character ones.
    const QString a4 = Prop(n, "a4");
    // Keeps the first letter in lower case, so "Character" becomes c and "Date/Time" d. The
    // default also guarantees that at(0) below has a character to read.
    c.datatype = a4.isEmpty() ? QStringLiteral("c") : LowerCase(a4.left(1));
    const QChar vt = c.datatype.at(0);
    // For a column amt this registers amt, groupamt, totamt and tot1amt to tot10amt; only the
    // index of amt is kept. It comes before the expressions are prepared, so they can use the
    // column's own variables and those of earlier columns.
    c.VIndex = Parser->RegisterVar(c.columnname, vt, QString());
    Parser->RegisterVar(QStringLiteral("group") + c.columnname, vt, QString());
    Parser->RegisterVar(QStringLiteral("tot") + c.columnname, vt, QString());
    for (int i = 1; i <= 10; ++i)
        Parser->RegisterVar(QStringLiteral("tot") + QString::number(i) + c.columnname, vt, QString());
    // Our evaluator answers -1 for an expression it cannot scan instead of raising.
    const auto prepare = [this](const QString& expr) {
        // A negative handle must not be stored, because -1 in displayexprn and exprid means that
        // the column has no expression.
        const int handle = Parser->Prepare(expr);
        if (handle < 0)
            throw EQvError(Parser->ErrorMsg.isEmpty() ? QStringLiteral("Invalid expression: ") + expr
                                                      : Parser->ErrorMsg);
        return handle;
    };
    // The display expression is prepared before a6; swapping the two would change the handles both
    // get.
    const QString a18 = Prop(n, "a18");
    if (!Trim(a18).isEmpty()) {
        c.DisplayExpr = a18;
        c.displayexprn = prepare(a18);
    } else {
        c.displayexprn = -1;
    }
    c.width = StrToInt(Prop(n, "a17"));
    c.columnno = QColNo;
    const QString a6 = Prop(n, "a6");
    if (!Trim(a6).isEmpty()) {
        c.exprid = prepare(a6);
        c.Expr = a6;
    } else {
        c.exprid = -1;
    }
    c.decimals = StrToInt(Prop(n, "a5"));
    c.RunningTotal = LowerFlag(n, "a7");
    c.ComputePost = LowerFlag(n, "a19");
    c.ZeroOff = LowerFlag(n, "a16");
    c.SetFactor = LowerFlag(n, "a11");
    c.norepeat = LowerFlag(n, "a13");
    c.hidden = LowerFlag(n, "a21");
    c.displaytotal = LowerFlag(n, "a8");
    c.applycomma = LowerFlag(n, "a10");
    c.QIndex = -1;
    c.alignment = Prop(n, "a14");
    c.click = Prop(n, "a54");
    c.dblclick = Prop(n, "a55");
    c.beforefill = Prop(n, "a53");
    // With a font charset set, the heading is looked up by column name and a3 is not read.
    if (!Trim(gf.AppFontCharSet).isEmpty())
        c.ColumnHeading = gf.setColHeadings(c.columnname, fontCDS ? fontCDS->CDS.get() : nullptr);
    else
        c.ColumnHeading = Prop(n, "a3");
    // A leading tilde is cut before the parts are split, but c.font keeps the whole text with it;
    // without a tilde c.font stays empty. Part 1 is the name, 2 the size, 3 the colour, and 5 to 8
    // bold, italic, underline and strike-out; part 4 is not read. Part 1 also loses its first
    // character and part 8 its last, as each carries one extra. A blank a9 sets only the size, to
    // 8.
    QString font = Prop(n, "a9");
    if (Trim(font).isEmpty()) {
        c.fontsize = 8;
    } else {
        if (font.startsWith(u'~')) {
            c.font = font;
            font.remove(0, 1);
        }
        c.fontname = gf.GetNthString(font, 1).mid(1);
        c.fontcolor = gf.GetNthString(font, 3);
        c.fontbold = LowerCase(gf.GetNthString(font, 5)) == u"true";
        QString strike = gf.GetNthString(font, 8);
        strike.chop(1);
        c.fontstrike = LowerCase(strike) == u"true";
        c.fontunderline = LowerCase(gf.GetNthString(font, 7)) == u"true";
        c.fontitalic = LowerCase(gf.GetNthString(font, 6)) == u"true";
        c.fontsize = StrToInt(gf.GetNthString(font, 2));
    }
    c.colour = Prop(n, "a12");
    c.tablename = Prop(n, "a58");
    c.searchname = Prop(n, "a59");
    c.colseperator = LowerFlag(n, "a15");
    const QString a61 = Prop(n, "a61");
    c.groupno = a61.isEmpty() ? 0 : StrToInt(a61);
    c.groupheading = Prop(n, "a62");
    c.actname = Prop(n, "a55");
    // Null both when a22 is missing and when it has no children, so one null test covers the two
    // cases.
    c.cellFont = WithChildren(n, "a22");
    cols.push_back(std::move(rec));
}

// a6 fills both SourceField and Expression. Decimals falls back to 0 here, where a column's a5
// must be a number.
void TViewDef::ReadParamNode(const TXMLNode& n)
{
    auto rec = std::make_unique<TParam>();
    param = rec.get();
    TParam& p = *param;
    p.QueryName = Prop(n, "a1");
    p.Name = Prop(n, "a0");
    p.Caption = Prop(n, "a2");
    p.Datatype = Prop(n, "a4");
    p.SourceField = Prop(n, "a6");
    p.ParamValue = Prop(n, "a56");
    p.MultiSelect = Flag(n, "a9");
    p.Expression = Prop(n, "a6");
    p.ValidateExpression = Prop(n, "a10");
    p.Hidden = Flag(n, "a21");
    p.ParamSqlName = Prop(n, "a11");
    p.Decimals = StrToIntDef(Prop(n, "a5"), 0);
    p.SaveValue = Flag(n, "a12");
    p.DynamicParam = Flag(n, "a14");
    p.ModeOfEntry = Prop(n, "a13");
    p.Deps = WithChildren(n, "a15");
    params.push_back(std::move(rec));
}

void TViewDef::ReadSubTotalNode(const TXMLNode& n)
{
    auto rec = std::make_unique<TSubTotal>();
    subtotal = rec.get();
    TSubTotal& s = *subtotal;
    s.BlockedColumn = Prop(n, "a1");
    s.CaptionColumn = Prop(n, "a12");
    s.HeaderCaption = Prop(n, "a4");
    s.FooterCaption = Prop(n, "a5");
    s.LineSpace = Flag(n, "a18");
    s.OPCaption = Prop(n, "a10");
    s.ClCaption = Prop(n, "a11");
    s.LineSeperator = Flag(n, "a12");
    s.TotalOrder = Prop(n, "a13");
    s.PageSkip = Flag(n, "a7");
    // Unlike Deps of a parameter, this is kept even when adv has no children; it is null only when
    // the element is missing.
    s.Advanced = n.ChildNodes().FindNode(QStringLiteral("adv"));
    // Read from an attribute of the node rather than a child element, with the same exact "True"
    // as Flag.
    s.TotalOnTop = n.Attributes(QStringLiteral("totalontop")) == u"True";
    subtotals.push_back(std::move(rec));
}

// The flags follow Flag, so any spelling but "True" reads as false, and a missing element does
// too.
void TViewDef::ReadButtonNode(const TXMLNode& n)
{
    auto rec = std::make_unique<TButton>();
    button = rec.get();
    button->Caption = Prop(n, "a2");
    button->Hidden = Flag(n, "a21");
    button->Details = Prop(n, "a3");
    button->OptionType = Flag(n, "a15");
    button->OptionValue = Flag(n, "a5");
    buttons.push_back(std::move(rec));
}
