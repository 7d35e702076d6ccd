/*
 * Copies the elements and attributes of one iview definition node into named column values of a
 * dataset row. Each Submit function takes the dataset, one node of the definition and the values
 * the node doesn't hold, such as the iview name, and passes every value on as text through TRow.
 * Most elements are required: ReqText and Required raise EQvError when one is missing, while
 * optional ones are looked up with FindNode and get a default or leave their column unset. An
 * error can come when part of the row is already recorded, so a caller must not keep a row whose
 * function raised.
 */
#include "uIviewRows.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uIviewNodes.h"
#include "uXDS.h"

using namespace iviewnodes;

namespace iviewrows {

namespace {

// Type marks for Submit. Numeric columns are marked kN, but their value is still passed as text
// and isn't checked here, so an empty element reaches Submit as an empty string.
const QString kC = QStringLiteral("c");
const QString kN = QStringLiteral("n");

// Holds the dataset by reference, so it must not outlive the call that made it. Column names go
// through fromLatin1 and must stay plain Latin-1 literals.
struct TRow {
    TXDS& x;
    void S(const char* column, const QString& value, const QString& type) const
    {
        x.Submit(QString::fromLatin1(column), value, type);
    }
};

QString Code(const char* code)
{
    return QString::fromLatin1(code);
}

// The match is exact and case-sensitive, and every other text falls through to N: "Character"
// gives C, but "character" or an empty text gives N.
QString DataTypeLetter(const QString& text)
{
    if (text == u"Date/Time")
        return QStringLiteral("D");
    if (text == u"Character")
        return QStringLiteral("C");
    return QStringLiteral("N");
}

} // namespace

// The missing-element rule differs by column, so keep it when adding one: text() and flag() raise,
// b35 falls back to F, and b36, b37, b38, b39, a65 and a66 leave their column unsubmitted.
void SubmitMainRow(TXDS& x, const TXMLNode& iv, const QString& iname, const QString& caption, bool designer)
{
    const auto text = [&](const char* code) { return ReqText(iv, Code(code)); };
    const auto flag = [&](const char* code) { return FlagOf(text(code)); };
    const TRow r{x};
    const TXMLNodeList props = iv.ChildNodes();
    r.S("INAME", iname, kC);
    r.S("CAPTION", caption, kC);
    r.S("HEADER1", text("b9"), kC);
    r.S("HEADER2", text("b10"), kC);
    r.S("HEADER3", text("b11"), kC);
    r.S("FOOTER1", text("b15"), kC);
    r.S("FOOTER2", text("b16"), kC);
    r.S("GRAND_TOTAL", flag("a11"), kC);
    r.S("DISPLAY_PARAMS", flag("a57"), kC);
    // Fetched as a node because it fills two columns, one from its text and one from its ptable
    // attribute.
    const TXMLNode a3 = Required(iv, QStringLiteral("a3"));
    r.S("LOAD_TSTRUCT", a3.Text(), kC);
    r.S("pTable", a3.Attributes(QStringLiteral("ptable")), kC);
    r.S("TRAILING_PAGE", text("a4"), kN);
    r.S("PRINTPAGE_TOTAL", flag("a5"), kC);
    r.S("EXPRESSION_SET", text("a6"), kC);
    r.S("GROUP_FIELD", text("a7"), kC);
    r.S("LINES_PER_PAGE", text("a8"), kN);
    r.S("FONT", text("a9"), kC);
    r.S("ROW_SEPERATOR", flag("a10"), kC);
    r.S("CAPTION_COLUMN", text("a12"), kC);
    r.S("FOLDER", text("a13"), kC);
    r.S("PRINTER_SETTINGS", text("a14"), kC);
    r.S("OPTION_TYPE", text("a15"), kC);
    r.S("TOTAL_SEPERATOR", text("a16"), kC);
    r.S("DOS_GRAPHIC_MODE", text("a17"), kC);
    r.S("LINE_SPACE", flag("a18"), kC);
    r.S("CONDENSED", flag("a19"), kC);
    r.S("PAGE_FOOTER1", text("b12"), kC);
    r.S("PAGE_FOOTER2", text("b13"), kC);
    r.S("PAGE_FOOTER3", text("b14"), kC);
    r.S("REPORT_FOOTER3", text("b17"), kC);
    r.S("RECORDID_COLUMN", text("a35"), kN);
    r.S("FILTER_EXPRESSION", text("a31"), kC);
    r.S("FACTOR", text("a32"), kN);
    r.S("PRINT_LOGO", flag("a33"), kC);
    r.S("HEADING_LINE_SPACE", flag("a34"), kC);
    const TXMLNode b35 = props.FindNode(QStringLiteral("b35"));
    r.S("DETAILS_IN_FOOTER", b35 ? FlagOf(b35.Text()) : QStringLiteral("F"), kC);
    if (const TXMLNode b36 = props.FindNode(QStringLiteral("b36")))
        r.S("HEADER_ALIGN", b36.Text(), kC);
    if (const TXMLNode b37 = props.FindNode(QStringLiteral("b37")))
        r.S("FOOTER_ALIGN", b37.Text(), kC);
    r.S("NEXT_QUERYNAME", text("a36"), kC);
    r.S("TRANSID", text("a37"), kC);
    r.S("PRINTER_NAME", text("a38"), kC);
    r.S("REPORT_STYLE", flag("a39"), kC);
    r.S("PRINT_INDEXPAGE", flag("a40"), kC);
    r.S("HIDDEN", flag("a21"), kC);
    r.S("ABSOLUTE_CHECK", flag("a41"), kC);
    r.S("HEADING_COLOR", text("a42"), kC);
    r.S("HEADING1_FONT", text("a43"), kC);
    r.S("HEADING2_FONT", text("a44"), kC);
    r.S("HEADING3_FONT", text("a45"), kC);
    r.S("HEAD_ROWCOLOR", text("a46"), kC);
    r.S("HEAD_ROWFONT", text("a47"), kC);
    r.S("ODD_COLOR", text("a48"), kC);
    r.S("EVEN_COLOR", text("a49"), kC);
    r.S("ROW_HEIGHT", text("a50"), kN);
    r.S("FIXED_ROWS", text("a60"), kN);
    r.S("PAPER_SIZE", text("b18"), kC);
    r.S("SOURCE_KEY", text("b21"), kC);
    r.S("ORIENTATION", text("b23"), kC);
    r.S("NO_OF_COPIES", text("b22"), kN);
    // Kept in a variable because a51 feeds two columns: OPEN_FORM as text here and Page_Size as a
    // number at the end.
    const QString a51 = text("a51");
    r.S("OPEN_FORM", a51, kC);
    r.S("EXTRACT_DATA", text("a52"), kC);
    r.S("BEFORE_FILL", text("a53"), kC);
    r.S("CLICK", text("a54"), kC);
    r.S("DBLCLICK", text("a55"), kC);
    r.S("HIDE_FIRSTCOL", flag("a63"), kC);
    r.S("HIDE_COLUMN_LINES", flag("a64"), kC);
    if (const TXMLNode a65 = props.FindNode(QStringLiteral("a65")))
        r.S("SH_GRAPH", FlagOf(a65.Text()), kC);
    if (const TXMLNode a66 = props.FindNode(QStringLiteral("a66")))
        r.S("FITTOPAGE", FlagOf(a66.Text()), kC);
    // An attribute that is empty or only blanks becomes 1; otherwise the trimmed text is used, so
    // " 3 " is written as 3.
    const QString parrange = Trim(iv.Attributes(QStringLiteral("parrange")));
    r.S("parrange", parrange.isEmpty() ? QStringLiteral("1") : parrange, kN);
    // The Classic default needs a b38 that is present but empty. With no b38 the column stays
    // unset in both kinds of row, and a runtime row writes the empty text as it is.
    if (const TXMLNode b38 = props.FindNode(QStringLiteral("b38")))
        r.S("ViewType", designer && b38.Text().isEmpty() ? QStringLiteral("Classic") : b38.Text(), kC);
    if (const TXMLNode b39 = props.FindNode(QStringLiteral("b39")))
        r.S("Caching_Type", b39.Text(), kC);
    // A designer row leaves an empty page size empty rather than 0.
    if (!designer || !a51.isEmpty())
        r.S("Page_Size", a51, kN);
}

// The elements read into variables at the top are all checked before the first Submit; the ones
// read inline further down can still raise in the middle of the row.
void SubmitColumnRow(TXDS& x, const TXMLNode& col, const QString& iname, const QString& icaption, int ordno,
                     bool designer)
{
    const auto text = [&](const char* code) { return ReqText(col, Code(code)); };
    const auto flag = [&](const char* code) { return FlagOf(text(code)); };
    const QString cat = col.Attributes(QStringLiteral("cat"));
    const QString name = text("a2"), heading = text("a3"), decimals = text("a5");
    const QString datatype = DataTypeLetter(text("a4"));
    const QString expression = text("a6"), running = flag("a7"), display = flag("a8"), hidden = flag("a21");
    const TRow r{x};
    r.S("INAME", iname, kC);
    r.S("ICAPTION", icaption, kC);
    r.S("F_NAME", name, kC);
    r.S("F_CAPTION", heading, kC);
    r.S("DECIMALS", decimals, kN);
    r.S("DATATYPE", datatype, kC);
    r.S("HIDDEN", hidden, kC);
    r.S("EXPRESSION", expression, kC);
    r.S("RUNNING_TOTAL", running, kC);
    r.S("DISPLAY_TOTAL", display, kC);
    r.S("Colcat", cat, kC);
    r.S("ordno", QString::number(ordno), kN);
    // Only a querycol must have a1. For a column element it isn't looked up, so its absence there
    // is no error.
    if (cat == u"querycol")
        r.S("QUERY_NAME", text("a1"), kC);
    r.S("NO_REPEAT", flag("a13"), kC);
    r.S("APPLY_COMMA", flag("a10"), kC);
    r.S("SET_FACTOR", flag("a11"), kC);
    r.S("ALIGNMENT", text("a14"), kC);
    r.S("COL_SEPERATOR", flag("a15"), kC);
    r.S("ZERO_OFF", flag("a16"), kC);
    r.S("COMPUTE_POST", flag("a19"), kC);
    r.S("COLOR", text("a12"), kC);
    r.S("FONT", text("a9"), kC);
    r.S("COLUMN_WIDTH", text("a17"), kN);
    r.S("DISP_EXPR", text("a18"), kC);
    r.S("BEFORE_FILL", text("a53"), kC);
    r.S("CLICK", text("a54"), kC);
    r.S("DBLCLICK", text("a55"), kC);
    r.S("TABLE_NAME", text("a58"), kC);
    r.S("SEARCH_NAME", text("a59"), kC);
    r.S("GROUP_NO", text("a61"), kN);
    r.S("GROUP_HEADING", text("a62"), kC);
    // Each child of a22 adds its text, a tilde, its textstyle and the mark @#. Children "x" and
    // "y" with styles "s1" and "s2" give x~s1@#y~s2@#, so the last entry is closed by the mark
    // too.
    QString cellfont;
    if (!designer)
        if (const TXMLNode a22 = col.ChildNodes().FindNode(QStringLiteral("a22")))
            for (const TXMLNode& s : a22.ChildNodes())
                cellfont += s.Text() + u'~' + s.Attributes(QStringLiteral("textstyle")) + QStringLiteral("@#");
    r.S("SET_CELLFONT", cellfont, kC);
}

void SubmitParamRow(TXDS& x, const TXMLNode& p, const QString& iname, const QString& ordno, bool designer)
{
    // PORD, and the ordno of a designer row, come from this attribute, so its absence is raised
    // before anything is recorded.
    if (!p.HasAttribute(QStringLiteral("ord")))
        throw EQvError(QStringLiteral("The attribute ord of \"%1\" is missing").arg(p.NodeName()));
    const QString ord = p.Attributes(QStringLiteral("ord"));
    const auto text = [&](const char* code) { return ReqText(p, Code(code)); };
    const QString name = text("a0"), caption = text("a2");
    const QString t = text("a4");
    // The same mapping as DataTypeLetter; change both together, or columns and parameters will
    // store different letters for one type.
    const QString dtype = t == u"Character" ? QStringLiteral("C") : t == u"Date/Time" ? QStringLiteral("D")
                                                                                    : QStringLiteral("N");
    // One element gives two columns: its text is the expression, its sugg attribute the SUGGESTIVE
    // flag.
    const TXMLNode a6 = Required(p, QStringLiteral("a6"));
    const QString sugg = FlagOf(a6.Attributes(QStringLiteral("sugg"))), exp = a6.Text();
    const QString valexp = text("a10"), hidden = FlagOf(text("a21"));
    // The SQL may be stored as one child element per line, so it is read with LinesText, which
    // ends each line with CR LF; ReqText would take only the element's own text.
    const QString script = LinesText(Required(p, QStringLiteral("a11")));
    const QString decimals = text("a5"), value = text("a56"), moe = text("a13");
    const TRow r{x};
    r.S("INAME", iname, kC);
    r.S("PNAME", name, kC);
    r.S("PCAPTION", caption, kC);
    r.S("DTYPE", dtype, kC);
    r.S("SUGGESTIVE", sugg, kC);
    r.S("EXP", exp, kC);
    r.S("VAL_EXP", valexp, kC);
    r.S("HIDDEN", hidden, kC);
    r.S("DECIMALS", decimals, kN);
    r.S(designer ? "PVALUE" : "VALUE", value, kC);
    r.S("MOE", moe, kC);
    r.S("SCRIPTTEXT", script, kC);
    r.S("BLOBNO", QStringLiteral("1"), kN);
    r.S("PORD", ord, kN);
    // With ord 5 and a passed ordno of 2, a runtime row gets PORD 5 and ordno 2, a designer row 5
    // in both.
    r.S("ordno", designer ? ord : ordno, kN);
    // Takes the comma-separated list as it stands in a15/s, without working it out again. After a
    // change to parameters or their SQL, StoreDependencies has to run before this for the column
    // to be current. Without a15 or s the column is written empty.
    QString deps;
    if (const TXMLNode a15 = p.ChildNodes().FindNode(QStringLiteral("a15")))
        deps = a15.ChildNodes().FindNode(QStringLiteral("s")).Text();
    r.S("DEPS", deps, kC);
    r.S("MULTISELECT", FlagOf(text("a9")), kC);
    r.S("DYNAMIC_PARAM", FlagOf(text("a14")), kC);
    r.S("QUERY_NAME", text("a1"), kC);
    r.S("SAVE_VALUE", FlagOf(text("a12")), kC);
    if (const TXMLNode a67 = p.ChildNodes().FindNode(QStringLiteral("a67")))
        r.S("PARAM_WIDTH", a67.Text(), kN);
    const TXMLNode a68 = p.ChildNodes().FindNode(QStringLiteral("a68"));
    r.S("clrcache", a68 ? FlagOf(a68.Text()) : QStringLiteral("F"), kC);
    // Builds one entry per pick-list column in the form used for cell fonts: ci "1" with cn "code"
    // gives 1~code@#. A child lacking either attribute raises, since half an entry couldn't be
    // split again; without a16 the text stays empty.
    QString pick;
    if (const TXMLNode a16 = p.ChildNodes().FindNode(QStringLiteral("a16")))
        for (const TXMLNode& l : a16.ChildNodes()) {
            if (!l.HasAttribute(QStringLiteral("ci")) || !l.HasAttribute(QStringLiteral("cn")))
                throw EQvError(QStringLiteral("A pick-list column of \"%1\" lacks ci or cn").arg(name));
            pick += l.Attributes(QStringLiteral("ci")) + u'~' + l.Attributes(QStringLiteral("cn")) + QStringLiteral("@#");
        }
    r.S("Picklist_cols", pick, kC);
}

// Unlike the other rows, a button keeps its values in attributes and its name in the element's
// tag, and no attribute is checked for presence here.
void SubmitButtonRow(TXDS& x, const TXMLNode& b, const QString& iname, int ordno)
{
    const TRow r{x};
    // Takes the column name first and the attribute name second; the two often differ, as in BTASK
    // from task.
    const auto A = [&](const char* column, const char* attr) {
        r.S(column, b.Attributes(QString::fromLatin1(attr)), kC);
    };
    r.S("INAME", iname, kC);
    r.S("BUTTON_NAME", b.NodeName(), kC);
    A("CAPTION", "caption");
    A("HINT", "hint");
    r.S("ordno", QString::number(ordno), kN);
    A("IMG", "img");
    A("POSITION", "position");
    A("FLAT", "flat");
    A("DOWN", "down");
    A("SNAME", "sname");
    A("BCONTAINER", "container");
    A("ACTION", "action");
    A("BTASK", "task");
    A("BDEF", "def");
    A("CAT", "cat");
    A("BPARENT", "parent");
    A("TLHW", "tlhw");
    A("FONT", "font");
    A("BFILE", "file");
    A("BALIGN", "align");
}

} // namespace iviewrows
