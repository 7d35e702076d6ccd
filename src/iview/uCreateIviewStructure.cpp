#include "uCreateIviewStructure.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uAutoPageCreate.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uIviewNodes.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "uiViewXML.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <vector>

using namespace iviewnodes;

namespace {

// One property of a rebuilt node: its code, the column it comes from and how it converts.
enum TConv { cText, cBool, cType };
struct TColMap {
    const char* Code;
    const char* Column;
    TConv Conv;
};

// The main row, left half of the table first, then the right half; a51 is set from Page_Size
// first and from OPEN_FORM last, so OPEN_FORM's value stays.
const TColMap kMainMap[] = {
    {"a0", "iname", cText},
    {"a2", "caption", cText},
    {"b9", "header1", cText},
    {"b10", "header2", cText},
    {"b11", "header3", cText},
    {"b36", "header_align", cText},
    {"b15", "footer1", cText},
    {"b16", "footer2", cText},
    {"b37", "footer_align", cText},
    {"a10", "ROW_SEPERATOR", cBool},
    {"a50", "ROW_HEIGHT", cText},
    {"a11", "grand_total", cBool},
    {"a57", "display_params", cBool},
    {"a63", "HIDE_FIRSTCOL", cBool},
    {"a64", "HIDE_COLUMN_LINES", cBool},
    {"a65", "SH_GRAPH", cBool},
    {"a66", "FITTOPAGE", cBool},
    {"b35", "DETAILS_IN_FOOTER", cBool},
    {"a7", "GROUP_FIELD", cText},
    {"a12", "CAPTION_COLUMN", cText},
    {"a3", "load_tstruct", cText},
    {"a54", "CLICK", cText},
    {"a55", "DBLCLICK", cText},
    {"a15", "OPTION_TYPE", cText},
    {"b38", "ViewType", cText},
    {"b39", "Caching_Type", cText},
    {"a51", "Page_Size", cText},
    {"a4", "TRAILING_PAGE", cText},
    {"a5", "PRINTPAGE_TOTAL", cBool},
    {"a6", "EXPRESSION_SET", cText},
    {"a8", "LINES_PER_PAGE", cText},
    {"a9", "FONT", cText},
    {"a13", "FOLDER", cText},
    {"a14", "PRINTER_SETTINGS", cText},
    {"a16", "TOTAL_SEPERATOR", cText},
    {"a17", "DOS_GRAPHIC_MODE", cText},
    {"a18", "LINE_SPACE", cBool},
    {"a19", "CONDENSED", cBool},
    {"b12", "PAGE_FOOTER1", cText},
    {"b13", "PAGE_FOOTER2", cText},
    {"b14", "PAGE_FOOTER3", cText},
    {"b17", "REPORT_FOOTER3", cText},
    {"a35", "RECORDID_COLUMN", cText},
    {"a31", "FILTER_EXPRESSION", cText},
    {"a32", "FACTOR", cText},
    {"a33", "PRINT_LOGO", cBool},
    {"a34", "HEADING_LINE_SPACE", cBool},
    {"a36", "NEXT_QUERYNAME", cText},
    {"a37", "TRANSID", cText},
    {"a38", "PRINTER_NAME", cText},
    {"a39", "REPORT_STYLE", cBool},
    {"a40", "PRINT_INDEXPAGE", cBool},
    {"a21", "HIDDEN", cBool},
    {"a41", "ABSOLUTE_CHECK", cBool},
    {"a42", "HEADING_COLOR", cText},
    {"a43", "HEADING1_FONT", cText},
    {"a44", "HEADING2_FONT", cText},
    {"a45", "HEADING3_FONT", cText},
    {"a46", "HEAD_ROWCOLOR", cText},
    {"a47", "HEAD_ROWFONT", cText},
    {"a48", "ODD_COLOR", cText},
    {"a49", "EVEN_COLOR", cText},
    {"a60", "FIXED_ROWS", cText},
    {"b18", "PAPER_SIZE", cText},
    {"b21", "SOURCE_KEY", cText},
    {"b23", "ORIENTATION", cText},
    {"b22", "NO_OF_COPIES", cText},
    {"a51", "OPEN_FORM", cText},
    {"a52", "EXTRACT_DATA", cText},
    {"a53", "BEFORE_FILL", cText},
};

// A column row; a1 (QUERY_NAME) is set after a4 only when it is not empty, and a22 is a list.
const TColMap kColMapHead[] = {
    {"a2", "f_Name", cText},
    {"a3", "f_Caption", cText},
    {"a4", "DataType", cType},
};
const TColMap kColMapTail[] = {
    {"a5", "Decimals", cText},
    {"a6", "Expression", cText},
    {"a18", "DISP_EXPR", cText},
    {"a53", "BEFORE_FILL", cText},
    {"a54", "CLICK", cText},
    {"a55", "DBLCLICK", cText},
    {"a58", "TABLE_NAME", cText},
    {"a59", "SEARCH_NAME", cText},
    {"a9", "FONT", cText},
    {"a12", "COLOR", cText},
    {"a7", "RUNNING_TOTAL", cBool},
    {"a8", "DISPLAY_TOTAL", cBool},
    {"a21", "HIDDEN", cBool},
    {"a13", "NO_REPEAT", cBool},
    {"a10", "APPLY_COMMA", cBool},
    {"a11", "SET_FACTOR", cBool},
    {"a14", "ALIGNMENT", cText},
    {"a15", "COL_SEPERATOR", cBool},
    {"a16", "ZERO_OFF", cBool},
    {"a17", "COLUMN_WIDTH", cText},
    {"a19", "COMPUTE_POST", cBool},
    // The group columns are carried back too, so a stored grouping survives a rebuild.
    {"a61", "GROUP_NO", cText},
    {"a62", "GROUP_HEADING", cText},
};

QString BoolText(const QString& v)
{
    return v.size() == 1 && (v.front() == u't' || v.front() == u'T') ? QStringLiteral("True")
                                                                      : QStringLiteral("False");
}

QString TypeText(const QString& v)
{
    if (v == u"D")
        return QStringLiteral("Date/Time");
    if (v == u"C")
        return QStringLiteral("Character");
    return QStringLiteral("Numeric");
}

// The rows of a reader's result. The readers walk them once, so the datasets open them forward
// where the backend keeps the whole result: each value is taken straight from the query, in the
// text the buffered field's AsString gives, and only the columns a reader uses are converted.
// Elsewhere (another backend, a size the driver does not tell) they are buffered and read from
// the client dataset.
//
// Where the backend hands over a value's own bytes (PostgreSQL's text form), a text column is
// decoded from them, and so is a number whose text is the one AsString gives: a short integer
// without a sign of zero or leading zeros. Any other value goes through the driver's value.
class TRows {
public:
    explicit TRows(TXDS& ds) : FDs(ds), FCds(*ds.CDS), FForward(ds.Forward()) {}
    bool Eof() const { return FForward ? FDs.ForwardEof() : FCds.Eof(); }
    void Next()
    {
        if (FForward)
            FDs.ForwardNext();
        else
            FCds.Next();
    }
    // A column of the result; a missing one raises as FieldByName does.
    const TField* Field(const char* column) const { return FCds.FieldByName(QString::fromLatin1(column)); }
    // The current row's value of a column as text; null reads "".
    QString Text(const TField* f) const
    {
        if (!FForward)
            return f->AsString();
        QByteArrayView utf8;
        if (Utf8(f, utf8))
            return QString::fromUtf8(utf8);
        return FDs.ForwardText(f->Index());
    }
    // The same text as the backend's own UTF-8 bytes, where they are it (null: an empty view);
    // false where the text is to be read with Text.
    bool Utf8(const TField* f, QByteArrayView& out) const
    {
        if (!FForward)
            return false;
        const int i = f->Index();
        const TXDS::TForwardRaw kind = RawKind(i);
        const char* d = nullptr;
        int n = 0;
        if (kind == TXDS::TForwardRaw::None || !FDs.ForwardRaw(i, d, n))
            return false;
        if (!d) {
            out = QByteArrayView();
            return true;
        }
        out = QByteArrayView(d, n);
        // bytes the decoder would mend are read through it
        return kind == TXDS::TForwardRaw::Text ? out.isValidUtf8() : PlainInteger(d, n);
    }
    QString operator()(const char* column) const { return Text(Field(column)); }

private:
    TXDS::TForwardRaw RawKind(int i) const
    {
        if (std::size_t(i) >= FKinds.size())
            FKinds.resize(std::size_t(i) + 1, -1);
        signed char& k = FKinds[std::size_t(i)];
        if (k < 0)
            k = static_cast<signed char>(FDs.ForwardRawKind(i));
        return static_cast<TXDS::TForwardRaw>(k);
    }
    // Digits, perhaps after a minus, as IntToStr and FloatToStr write a whole number: no leading
    // zero, no "-0", and few enough digits that a double holds the number exactly.
    static bool PlainInteger(const char* d, int n)
    {
        const int from = n > 0 && d[0] == '-' ? 1 : 0;
        const int digits = n - from;
        if (digits < 1 || digits > 9 || (d[from] == '0' && (digits > 1 || from == 1)))
            return false;
        for (int j = from; j < n; ++j)
            if (d[j] < '0' || d[j] > '9')
                return false;
        return true;
    }

    TXDS& FDs;
    TClientDataSet& FCds;
    bool FForward;
    mutable std::vector<signed char> FKinds;
};

QString Converted(const TColMap& m, const QString& v)
{
    return m.Conv == cBool ? BoolText(v) : m.Conv == cType ? TypeText(v) : v;
}

// Sets properties of one node as a SetProp per property does - the first child element of the
// code takes the text, a missing one is appended - finding the children through one index of the
// node instead of a search of its children per property.
class TPropSetter {
public:
    explicit TPropSetter(const TXMLNode& node) : FNode(node)
    {
        for (const TXMLNode& c : node.ChildNodes())
            if (c.NodeType() == ntElement) {
                const QString name = c.NodeName();
                if (!FChildren.contains(name))
                    FChildren.insert(name, c);
            }
    }
    void Set(const QString& code, const QString& value)
    {
        auto it = FChildren.find(code);
        if (it == FChildren.end())
            it = FChildren.insert(code, FNode.AddChild(code));
        it->SetText(value);
    }

private:
    TXMLNode FNode;
    QHash<QString, TXMLNode> FChildren;
};

void Apply(const TRows& rows, const TXMLNode& node, const TColMap* maps, std::size_t count)
{
    TPropSetter props(node);
    for (std::size_t i = 0; i < count; ++i)
        props.Set(QString::fromLatin1(maps[i].Code), Converted(maps[i], rows(maps[i].Column)));
}

// Property codes and texts in the order they are set; a later entry for a code overrides an
// earlier one.
using TProps = QList<std::pair<QString, QString>>;

// The template section's element names and default texts, read once per rebuild.
const TProps& Defaults(QHash<QString, TProps>& cache, const TXMLNode& tmpl, const QString& section)
{
    const auto it = cache.constFind(section);
    if (it != cache.cend())
        return *it;
    TProps defaults;
    if (const TXMLNode s = tmpl.ChildNodes().FindNode(section))
        for (const TXMLNode& p : s.ChildNodes())
            if (p.NodeType() == ntElement)
                defaults.append({p.NodeName(), p.Text()});
    return *cache.insert(section, defaults);
}

// A value of a row for the document: the backend's own UTF-8 bytes where they are its text
// (Raw), the text otherwise.
struct TCell {
    QByteArrayView Utf8;
    QString Text;
    bool Raw = false;
    bool IsEmpty() const { return Raw ? Utf8.isEmpty() : Text.isEmpty(); }
    QString ToString() const { return Raw ? QString::fromUtf8(Utf8) : Text; }
};

// A cell of a column with its conversion: the texts of a flag and of a type are made here.
TCell ConvertedCell(const TColMap& m, const TRows& rows, const TField* f)
{
    TCell c;
    QByteArrayView utf8;
    if (rows.Utf8(f, utf8)) {
        if (m.Conv == cText) {
            c.Utf8 = utf8;
            c.Raw = true;
        } else if (m.Conv == cBool) {
            c.Text = utf8.size() == 1 && (utf8[0] == 't' || utf8[0] == 'T') ? QStringLiteral("True")
                                                                            : QStringLiteral("False");
        } else {
            c.Text = utf8 == "D"   ? QStringLiteral("Date/Time")
                     : utf8 == "C" ? QStringLiteral("Character")
                                   : QStringLiteral("Numeric");
        }
        return c;
    }
    c.Text = Converted(m, rows.Text(f));
    return c;
}

// How the property elements of a column node are made from its template section and the codes
// a row sets, in that order: the template's elements in order, each with the last value set for
// its code or else its default, then the codes the template lacks, where first set, each with
// its last value. That is what AddDefProps followed by a SetProp per code leaves, without
// searching the node's children for every property. Made once per template section and
// sequence of codes.
struct TColumnPlan {
    struct TElement {
        TXMLName Name;
        QString Default;
        int From; // the entry of the row's values, or -1 for the default
        QByteArray DefaultUtf8 = Default.toUtf8();
    };
    std::vector<TElement> Elements;
    // The position of a22 among them, -1 when it is not one (the list is then added after them).
    int CellFontAt = -1;

    TColumnPlan(const TProps& defaults, const QStringList& codes)
    {
        const auto lastOf = [&](const QString& code) { return int(codes.lastIndexOf(code)); };
        QStringList names;
        for (const auto& [name, text] : defaults) {
            Elements.push_back({TXMLName(name), text, lastOf(name)});
            names << name;
        }
        for (const QString& code : codes)
            if (!names.contains(code)) {
                Elements.push_back({TXMLName(code), QString(), lastOf(code)});
                names << code;
            }
        CellFontAt = int(names.indexOf(QStringLiteral("a22")));
    }

    // Adds the elements to node; answers the a22 element, or a null node when there is none.
    TXMLNode AddTo(const TXMLNode& node, const QStringList& values) const
    {
        TXMLNode cellFont;
        for (std::size_t i = 0; i < Elements.size(); ++i) {
            const TElement& e = Elements[i];
            const TXMLNode c = node.AddChild(e.Name, e.From < 0 ? e.Default : values[e.From]);
            if (int(i) == CellFontAt)
                cellFont = c;
        }
        return cellFont;
    }

    // The same elements written into a fragment, with the a22 element holding what addCellFont
    // writes in place of its text (AddTo followed by SetList on a22 leaves that); a22 comes last
    // when it is none of them.
    template <typename F>
    void WriteTo(TXMLFragment& out, const std::vector<TCell>& values, const TXMLName& cellFontName,
                 F addCellFont) const
    {
        for (std::size_t i = 0; i < Elements.size(); ++i) {
            const TElement& e = Elements[i];
            if (int(i) == CellFontAt) {
                out.Open(e.Name);
                addCellFont(out);
                out.Close(e.Name);
            } else if (e.From < 0) {
                out.Element(e.Name, QByteArrayView(e.DefaultUtf8));
            } else {
                const TCell& v = values[std::size_t(e.From)];
                if (v.Raw)
                    out.Element(e.Name, v.Utf8);
                else
                    out.Element(e.Name, v.Text);
            }
        }
        if (CellFontAt < 0) {
            out.Open(cellFontName);
            addCellFont(out);
            out.Close(cellFontName);
        }
    }
};

// The entries of a list column ("a~b@#c~d@#"), up to the first empty one, each split at its
// first "~" (no "~": all of it, and an empty second part).
template <typename F>
void ForEachListEntry(const QString& value, F entry)
{
    const QStringList entries = value.split(QStringLiteral("@#"));
    for (const QString& e : entries) {
        if (e.isEmpty())
            break;
        const int at = e.indexOf(u'~');
        entry(at < 0 ? e : e.left(at), at < 0 ? QString() : e.mid(at + 1));
    }
}

// A list column ("a~b@#c~d@#"): the property's children are replaced by one element per entry,
// up to the first empty entry. element: the property's element when the caller has it.
template <typename F>
void SetList(const TXMLNode& node, const QString& code, const QString& value, F addEntry,
             TXMLNode element = TXMLNode())
{
    TXMLNode e = element ? element : node.ChildNodes().FindNode(code);
    if (e)
        e.ChildNodes().Clear();
    else
        e = node.AddChild(code);
    ForEachListEntry(value, [&](const QString& text, const QString& style) { addEntry(e, text, style); });
}

} // namespace

TCreateIviewStructure::TCreateIviewStructure(TQvProvider* Qvp) : Qvpro(Qvp) {}

TCreateIviewStructure::~TCreateIviewStructure()
{
    if (vxds)
        vxds->close();
    if (dxds)
        dxds->close();
}

void TCreateIviewStructure::Trace(const QString& s) const
{
    Qvpro->dbm->gf->DoDebug->Msg(s);
}

void TCreateIviewStructure::ReaderFailed(const QString& reader, const QString& message)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uCreateIviewStructure\\") + reader + QStringLiteral(" - ")
                    + message);
    gf.DoDebug->Msg(message);
    vxds->close();
}

void TCreateIviewStructure::LoadIViewPropsXML()
{
    // The catalogue is the same for every rebuild: it is made once per thread and only read
    // (a document keeps lookup positions of its own, so one is not shared between threads).
    thread_local const IXMLDocument catalogue = TiViewXML().ConstructXML();
    pxml = catalogue;
    xenode = pxml->DocumentElement();
}

void TCreateIviewStructure::CreateAndSaveIviewStructure(const QString& sName, const QString& DefPg)
{
    Trace(QStringLiteral("CreateAndSaveIviewStructure Method Starts"));
    errormsg.clear();
    if (!PrefixAllowed())
        return;
    if (Build(sName)) {
        try {
            SaveIview(DefPg);
        } catch (const std::exception& e) {
            errormsg = ErrorMessage(e);
        }
    }
    Trace(QStringLiteral("CreateAndSaveIviewStructure Method ends"));
}

void TCreateIviewStructure::BuildIviewStructure(const QString& sName)
{
    errormsg.clear();
    if (PrefixAllowed())
        Build(sName);
}

bool TCreateIviewStructure::PrefixAllowed()
{
    if (TblPrefix.isEmpty() || TblPrefix == u"zir_")
        return true;
    errormsg = QStringLiteral("Invalid iview table prefix \"%1\"").arg(TblPrefix);
    return false;
}

bool TCreateIviewStructure::Build(const QString& sName)
{
    LoadIViewPropsXML();
    try {
        ivxml = LoadXMLData(QStringLiteral("<root pform=\"no\"/>"));
        enode = ivxml->DocumentElement();
        iviewname = sName;
        iviewCap.clear();
        vxds.reset(Qvpro->dbm->GetXDS(nullptr));
        vxds->SetBuffered(true);
        dxds.reset(Qvpro->dbm->GetXDS(nullptr));
        dxds->SetBuffered(true);
        // The iview tables hold texts and numbers, which read back the same as text: their
        // names go into the statements as literals where that is safe, sparing a round trip
        // per table on MariaDB. Each reader walks its rows once, so they are read forward
        // where the backend allows.
        for (TXDS* ds : {vxds.get(), dxds.get()}) {
            ds->SetForward(true);
            if (ds->Dbx)
                ds->Dbx->PlainLiterals = true;
        }
        AddIViewNode();
        AddButtonNodes();
        AddSQLNodes();
        AddParamNodes();
        AddColumnNodes();
        AddSubTotalNodes();
        AddHyperLinkNodes();
        if (actnode)
            enode.ChildNodes().Add(actnode.CloneNode(true));
        if (dtasknode)
            enode.ChildNodes().Add(dtasknode.CloneNode(true));
    } catch (const std::exception& e) {
        errormsg = ErrorMessage(e);
        return false;
    }
    return true;
}

void TCreateIviewStructure::OpenRows(TXDS& ds, const QString& table, bool orderBy)
{
    TblName = TblPrefix + table;
    ds.close();
    ds.SetBuffered(true);
    ds.CDS->SetCommandText(QStringLiteral("select * from ") + TblName + QStringLiteral(" where iname = :iname")
                           + (orderBy ? QStringLiteral(" order by ordno") : QString()));
    ds.CDS->Params().ParamByName(QStringLiteral("iname"))->SetAsString(iviewname);
    ds.open();
    ds.CDS->First();
}

void TCreateIviewStructure::AddIViewNode()
{
    Trace(QStringLiteral("AddIViewNode Method Starts"));
    const TXMLNode node = enode.AddChild(QStringLiteral("iview"));
    node.SetAttributes(QStringLiteral("cat"), QStringLiteral("iview"));
    AddDefProps(xenode, QStringLiteral("iview"), node);
    LoadIViewProps(node);
    Trace(QStringLiteral("AddIViewNode Method Ends"));
}

void TCreateIviewStructure::LoadIViewProps(const TXMLNode& node)
{
    Trace(QStringLiteral("LoadIViewProps Method Starts"));
    try {
        OpenRows(*vxds, QStringLiteral("iviewmain"), false);
        TRows rows(*vxds);
        if (!rows.Eof()) {
            Apply(rows, node, kMainMap, std::size(kMainMap));
            node.SetAttributes(QStringLiteral("parrange"), rows("parrange"));
            Child(node, QStringLiteral("a3")).SetAttributes(QStringLiteral("ptable"), rows("pTable"));
            iviewCap = rows("caption");
        }
        vxds->close();
    } catch (const std::exception& e) {
        ReaderFailed(QStringLiteral("LoadIViewProps"), ErrorMessage(e));
    }
    Trace(QStringLiteral("LoadIViewProps Method Ends"));
}

void TCreateIviewStructure::AddButtonNodes()
{
    Trace(QStringLiteral("AddButtonNodes Method Starts"));
    const TXMLNode comps = enode.AddChild(QStringLiteral("comps"));
    comps.SetAttributes(QStringLiteral("cat"), QStringLiteral("comps"));
    LoadCompAttr(comps);
    try {
        OpenRows(*vxds, QStringLiteral("iviewbuttons"), true);
        TRows rows(*vxds);
        for (; !rows.Eof(); rows.Next()) {
            const TXMLNode b = comps.AddChild(rows("BUTTON_NAME"));
            const QString cat = rows("CAT");
            const auto A = [&](const char* attr, const char* column) {
                b.SetAttributes(QString::fromLatin1(attr), rows(column));
            };
            A("caption", "CAPTION");
            A("cat", "CAT");
            A("tlhw", "TLHW");
            A("parent", "BPARENT");
            if (cat == u"btn") {
                A("font", "FONT");
                A("def", "BDEF");
                A("task", "BTASK");
                A("action", "ACTION");
                A("container", "BCONTAINER");
                A("sname", "SNAME");
                A("flat", "FLAT");
                A("position", "POSITION");
                A("img", "IMG");
                A("hint", "HINT");
                A("down", "DOWN");
            } else if (cat == u"img") {
                A("hint", "HINT");
                A("file", "BFILE");
            } else if (cat == u"txt") {
                A("font", "FONT");
                A("def", "BDEF");
                A("type", "PTYPE");
                A("align", "BALIGN");
                A("color", "BCOLOR");
            }
        }
        vxds->close();
    } catch (const std::exception& e) {
        ReaderFailed(QStringLiteral("AddButtonNodes"), ErrorMessage(e));
    }
    Trace(QStringLiteral("AddButtonNodes Method Ends"));
}

void TCreateIviewStructure::LoadCompAttr(const TXMLNode& comps)
{
    Trace(QStringLiteral("LoadCompAttr Method Starts"));
    try {
        OpenRows(*vxds, QStringLiteral("iviewcomps"), false);
        TRows rows(*vxds);
        if (!rows.Eof()) {
            comps.SetAttributes(QStringLiteral("LocalNum"), rows("LocalNum"));
            comps.SetAttributes(QStringLiteral("btn"), rows("ABTN"));
            comps.SetAttributes(QStringLiteral("vupd"), rows("VUPD"));
            comps.SetAttributes(QStringLiteral("pnlheight"), rows("pnl_height"));
        }
        vxds->close();
    } catch (const std::exception& e) {
        ReaderFailed(QStringLiteral("LoadCompAttr"), ErrorMessage(e));
    }
    Trace(QStringLiteral("LoadCompAttr Method Ends"));
}

void TCreateIviewStructure::AddSQLNodes()
{
    Trace(QStringLiteral("AddSQLNodes Method Starts"));
    try {
        OpenRows(*vxds, QStringLiteral("iviewsql"), true);
        TRows rows(*vxds);
        for (; !rows.Eof(); rows.Next()) {
            const TXMLNode n = enode.AddChild(rows("sname"));
            n.SetAttributes(QStringLiteral("cat"), rows("cat"));
            AddDefProps(xenode, QStringLiteral("sql"), n);
            SetProp(n, QStringLiteral("a1"), rows("TASK"));
            const TXMLNode a2 = Child(n, QStringLiteral("a2"));
            QString text = rows("SCRIPTTEXT");
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            QStringList lines = text.split(u'\n');
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            for (int i = 0; i < lines.size(); ++i) {
                const TXMLNode l = a2.AddChild(QStringLiteral("l") + QString::number(i));
                if (!lines[i].isEmpty())
                    l.SetText(lines[i]);
            }
            SetProp(n, QStringLiteral("a3"), rows("RELATION_FIELD"));
            SetProp(n, QStringLiteral("a4"), rows("TYPE"));
        }
        vxds->close();
    } catch (const std::exception& e) {
        ReaderFailed(QStringLiteral("AddSQLNodes"), ErrorMessage(e));
    }
    Trace(QStringLiteral("AddSQLNodes Method Ends"));
}

void TCreateIviewStructure::AddParamNodes()
{
    Trace(QStringLiteral("AddParamNodes Method Starts"));
    try {
        OpenRows(*vxds, QStringLiteral("iviewparams"), true);
        TRows rows(*vxds);
        for (; !rows.Eof(); rows.Next()) {
            const TXMLNode n = enode.AddChild(rows("PNAME"));
            n.SetAttributes(QStringLiteral("cat"), QStringLiteral("params"));
            n.SetAttributes(QStringLiteral("ord"), rows("PORD"));
            AddDefProps(xenode, QStringLiteral("params"), n);
            const auto P = [&](const char* code, const QString& v) { SetProp(n, QString::fromLatin1(code), v); };
            P("a1", rows("QUERY_NAME"));
            P("a0", rows("PNAME"));
            P("a2", rows("PCAPTION"));
            P("a4", TypeText(rows("DTYPE")));
            P("a6", rows("EXP"));
            Child(n, QStringLiteral("a6")).SetAttributes(QStringLiteral("sugg"), BoolText(rows("SUGGESTIVE")));
            P("a10", rows("VAL_EXP"));
            P("a21", BoolText(rows("HIDDEN")));
            P("a11", rows("SCRIPTTEXT"));
            P("a5", rows("DECIMALS"));
            P("a67", rows("PARAM_WIDTH"));
            // The runtime table names the value column VALUE, the designer tables PVALUE.
            P("a56", rows(TblPrefix.isEmpty() ? "VALUE" : "PVALUE"));
            P("a13", rows("MOE"));
            P("a15", rows("DEPS"));
            P("a9", BoolText(rows("MULTISELECT")));
            P("a14", BoolText(rows("DYNAMIC_PARAM")));
            P("a1", rows("QUERY_NAME"));
            P("a12", BoolText(rows("SAVE_VALUE")));
            P("a68", BoolText(rows("clrcache")));
            SetList(n, QStringLiteral("a16"), rows("Picklist_cols"),
                    [](const TXMLNode& e, const QString& ci, const QString& cn) {
                        const TXMLNode l = e.AddChild(QStringLiteral("l"));
                        l.SetAttributes(QStringLiteral("ci"), ci);
                        l.SetAttributes(QStringLiteral("cn"), cn);
                    });
        }
        vxds->close();
    } catch (const std::exception& e) {
        ReaderFailed(QStringLiteral("AddParamNodes"), ErrorMessage(e));
    }
    Trace(QStringLiteral("AddParamNodes Method Ends"));
}

void TCreateIviewStructure::AddColumnNodes()
{
    Trace(QStringLiteral("AddColumnNodes Method Starts"));
    try {
        OpenRows(*vxds, QStringLiteral("iviewcols"), true);
        TRows rows(*vxds);
        // The columns read, found where first read (a missing one raises there, as reading it by
        // name does) and then kept for the other rows: colcat, f_name, the head of the map,
        // QUERY_NAME, its tail and SET_CELLFONT.
        constexpr std::size_t head = std::size(kColMapHead), tail = std::size(kColMapTail);
        constexpr std::size_t atQuery = 2 + head, atTail = atQuery + 1, atCellFont = atTail + tail;
        std::array<const TField*, atCellFont + 1> fields{};
        const auto field = [&](std::size_t at, const char* column) {
            const TField*& f = fields[at];
            if (!f)
                f = rows.Field(column);
            return f;
        };
        const auto text = [&](std::size_t at, const char* column) { return rows.Text(field(at, column)); };
        QStringList codes[2];
        for (int withQuery = 0; withQuery < 2; ++withQuery) {
            for (const TColMap& m : kColMapHead)
                codes[withQuery] << QString::fromLatin1(m.Code);
            if (withQuery)
                codes[withQuery] << QStringLiteral("a1");
            for (const TColMap& m : kColMapTail)
                codes[withQuery] << QString::fromLatin1(m.Code);
        }
        QHash<QString, TProps> defaults;
        QHash<QString, TColumnPlan> plans[2];
        const TXMLName cellStyle(QStringLiteral("s")), cellFontName(QStringLiteral("a22")),
            textStyle(QStringLiteral("textstyle"));
        constexpr TColMap queryMap{"a1", "QUERY_NAME", cText};
        std::vector<TCell> cells;
        cells.reserve(head + 1 + tail);
        const auto texts = [&] {
            QStringList values;
            for (const TCell& c : cells)
                values << c.ToString();
            return values;
        };
        // The cells of the current row, and the plan of its category and query name; withQuery
        // tells which, also when a value raises part way.
        const auto readCells = [&](const QString& cat, int& withQuery) -> const TColumnPlan& {
            cells.clear();
            withQuery = 0;
            for (std::size_t i = 0; i < head; ++i)
                cells.push_back(ConvertedCell(kColMapHead[i], rows, field(2 + i, kColMapHead[i].Column)));
            TCell query = ConvertedCell(queryMap, rows, field(atQuery, "QUERY_NAME"));
            withQuery = query.IsEmpty() ? 0 : 1;
            if (withQuery)
                cells.push_back(std::move(query));
            for (std::size_t i = 0; i < tail; ++i)
                cells.push_back(ConvertedCell(kColMapTail[i], rows, field(atTail + i, kColMapTail[i].Column)));
            auto plan = plans[withQuery].constFind(cat);
            if (plan == plans[withQuery].cend())
                plan = plans[withQuery].insert(cat, TColumnPlan(Defaults(defaults, xenode, cat), codes[withQuery]));
            return *plan;
        };
        const auto writeCellFont = [&](const QString& cellFontText) {
            return [&](TXMLFragment& out) {
                ForEachListEntry(cellFontText, [&](const QString& text, const QString& style) {
                    out.Open(cellStyle);
                    out.Attribute(textStyle, style);
                    out.Text(text);
                    out.Close(cellStyle);
                });
            };
        };
        // The usual column is written down whole, its element and all, into one fragment with the
        // columns before it, and the columns are parsed into the document in few large pieces
        // instead of a node and a parse each. False, with nothing of the column written, where
        // the column is to be added on its own: a value that raises, a name that is no element
        // name, a list holding U+0000.
        const TXMLName catName(QStringLiteral("cat"));
        TXMLFragment columns;
        const auto flush = [&] {
            if (!columns.IsEmpty()) {
                enode.AppendFragment(columns);
                columns.Clear();
            }
        };
        const auto writeColumn = [&]() -> bool {
            const std::size_t mark = columns.Size();
            try {
                const QString cat = text(0, "colcat");
                const TXMLName name(text(1, "f_name"));
                int withQuery = 0;
                const TColumnPlan& plan = readCells(cat, withQuery);
                const QString cellFontText = text(atCellFont, "SET_CELLFONT");
                if (cellFontText.contains(QChar(0)))
                    return false;
                columns.Open(name);
                columns.Attribute(catName, cat);
                plan.WriteTo(columns, cells, cellFontName, writeCellFont(cellFontText));
                columns.Close(name);
                return true;
            } catch (...) {
                columns.Truncate(mark);
                return false;
            }
        };
        // A column on its own: its node added, then its properties, as each column once was; a
        // failure leaves the node as setting its properties one by one does.
        TXMLFragment props;
        const auto addColumn = [&] {
            const QString cat = text(0, "colcat");
            const TXMLNode n = enode.AddChild(text(1, "f_name"));
            n.SetAttributes(QStringLiteral("cat"), cat);
            int withQuery = 0;
            TXMLNode cellFont;
            try {
                const TColumnPlan& plan = readCells(cat, withQuery);
                const QString cellFontText = text(atCellFont, "SET_CELLFONT");
                if (!cellFontText.contains(QChar(0))) {
                    props.Clear();
                    plan.WriteTo(props, cells, cellFontName, writeCellFont(cellFontText));
                    n.AppendFragment(props);
                    return;
                }
                cellFont = plan.AddTo(n, texts());
            } catch (...) {
                // The defaults and every property up to the failing one.
                n.ChildNodes().Clear();
                AddDefProps(xenode, cat, n);
                const QStringList values = texts();
                for (int i = 0; i < values.size(); ++i)
                    SetProp(n, codes[withQuery][i], values[i]);
                throw;
            }
            // A list holding U+0000 raises part way through it, element by element.
            SetList(
                n, QStringLiteral("a22"), text(atCellFont, "SET_CELLFONT"),
                [&](const TXMLNode& e, const QString& text, const QString& style) {
                    e.AddChild(cellStyle, text).SetAttributes(QStringLiteral("textstyle"), style);
                },
                cellFont);
        };
        // Written columns are added in pieces of about this size, which keeps the fragment's
        // memory the same from piece to piece.
        constexpr std::size_t kPiece = 64 * 1024;
        try {
            for (; !rows.Eof(); rows.Next()) {
                if (writeColumn()) {
                    if (columns.Size() >= kPiece)
                        flush();
                    continue;
                }
                // the columns before it go first
                flush();
                addColumn();
            }
            flush();
        } catch (...) {
            // whatever stops the reader, the columns written before it stay
            flush();
            throw;
        }
        vxds->close();
    } catch (const std::exception& e) {
        ReaderFailed(QStringLiteral("AddColumnNodes"), ErrorMessage(e));
    }
    Trace(QStringLiteral("AddColumnNodes Method Ends"));
}

void TCreateIviewStructure::AddSubTotalNodes()
{
    Trace(QStringLiteral("AddSubTotalNodes Method Starts"));
    try {
        OpenRows(*vxds, QStringLiteral("iviewsubtotals"), true);
        TRows rows(*vxds);
        for (; !rows.Eof(); rows.Next()) {
            const QString key = rows("KEY_COLUMN");
            const TXMLNode n = enode.AddChild(key + QStringLiteral("st"));
            n.SetAttributes(QStringLiteral("cat"), QStringLiteral("subtotals"));
            AddDefProps(xenode, QStringLiteral("subtotals"), n);
            SetProp(n, QStringLiteral("a1"), key);
            SetProp(n, QStringLiteral("a12"), rows("CAPTION"));
            SetProp(n, QStringLiteral("a4"), rows("HEADER"));
            SetProp(n, QStringLiteral("a5"), rows("FOOTER"));
            SetProp(n, QStringLiteral("a13"), rows("SUBTOTAL_ORDER"));
            SetProp(n, QStringLiteral("a18"), BoolText(rows("LINE_SPACE")));
            SetProp(n, QStringLiteral("a7"), BoolText(rows("PAGESKIP")));
            n.SetAttributes(QStringLiteral("totalontop"), BoolText(rows("Total_Ontop")));
            Child(n, QStringLiteral("a4")).SetAttributes(QStringLiteral("fcolor"), rows("HEADER_COLOR"));
            Child(n, QStringLiteral("a5")).SetAttributes(QStringLiteral("fcolor"), rows("FOOTER_COLOR"));
        }
        vxds->close();
    } catch (const std::exception& e) {
        ReaderFailed(QStringLiteral("AddSubTotalNodes"), ErrorMessage(e));
    }
    Trace(QStringLiteral("AddSubTotalNodes Method Ends"));
}

void TCreateIviewStructure::AddHyperLinkNodes()
{
    Trace(QStringLiteral("AddHyperLinkNodes Method Starts"));
    const TXMLNode links = enode.AddChild(QStringLiteral("hyperlinks"));
    links.SetAttributes(QStringLiteral("cat"), QStringLiteral("hyperlinks"));
    try {
        OpenRows(*vxds, QStringLiteral("IVIEWHYPLINK"), true);
        TRows rows(*vxds);
        for (; !rows.Eof(); rows.Next()) {
            const TXMLNode link = links.AddChild(rows("HYPNAME"));
            Trace(QStringLiteral("LoadHLinkProps Method Starts"));
            link.SetAttributes(QStringLiteral("sname"), rows("SNAME"));
            link.SetAttributes(QStringLiteral("source"), rows("HYPSOURCE"));
            link.SetAttributes(QStringLiteral("pop"), BoolText(rows("POPUP")));
            link.SetAttributes(QStringLiteral("refresh"), BoolText(rows("HYPREFRESH")));
            link.SetAttributes(QStringLiteral("load"), BoolText(rows("LOADNAME")));
            LoadHLinkParams(link);
        }
        vxds->close();
    } catch (const std::exception& e) {
        ReaderFailed(QStringLiteral("AddHyperLinkNodes"), ErrorMessage(e));
    }
    Trace(QStringLiteral("AddHyperLinkNodes Method Ends"));
}

void TCreateIviewStructure::LoadHLinkParams(const TXMLNode& link)
{
    // The designer's table keys its values by HINAME and HHYPNAME, with the field in PFIELD, or
    // in pfield_dhl for a dynamic link (a target beginning with ":").
    const bool designer = !TblPrefix.isEmpty();
    TblName = TblPrefix + QStringLiteral("IVIEWHYPPARVAL");
    TXDS& ds = *dxds;
    ds.close();
    ds.SetBuffered(true);
    ds.CDS->SetCommandText(QStringLiteral("select * from ") + TblName
                           + (designer ? QStringLiteral(" where HINAME = :iname and HHYPNAME = :hname")
                                       : QStringLiteral(" where iname = :iname and HYPNAME = :hname")));
    ds.CDS->Params().ParamByName(QStringLiteral("iname"))->SetAsString(iviewname);
    ds.CDS->Params().ParamByName(QStringLiteral("hname"))->SetAsString(link.NodeName());
    ds.open();
    const char* field = !designer ? "FIELD"
                        : Trim(link.Attributes(QStringLiteral("sname"))).startsWith(u':') ? "pfield_dhl"
                                                                                          : "PFIELD";
    const char* value = designer ? "PVALUE" : "PARVALUE";
    TRows rows(ds);
    int i = 0;
    for (; !rows.Eof(); rows.Next()) {
        const TXMLNode p = link.AddChild(QStringLiteral("p") + QString::number(++i));
        p.SetAttributes(QStringLiteral("n"), rows(field));
        p.SetAttributes(QStringLiteral("v"), rows(value));
    }
    ds.close();
}

bool TCreateIviewStructure::CheckIviewExists(const QString& name)
{
    Trace(QStringLiteral("CheckIviewExists module starts"));
    const bool found = IviewStored(Qvpro, name);
    Trace(QStringLiteral("CheckIviewExists module ends"));
    return found;
}

void TCreateIviewStructure::SaveIview(const QString& DefPg)
{
    // The save reads whether the iview is stored, by its lower-cased name, before it writes
    // anything. For a name of ASCII characters alone (lower-cased alike by the server and here)
    // that answers the existence check, and its query is spared; nothing between the two reads
    // the rows or writes them.
    const auto ascii = [](QChar c) { return c.unicode() < 128; };
    const bool fromSave = !Qvpro->dbm->gf->RemoteLogin && !iviewname.isEmpty()
                          && std::all_of(iviewname.cbegin(), iviewname.cend(), ascii);
    bool isNew = !fromSave && !CheckIviewExists(iviewname);
    StoreDependencies(enode);
    Qvpro->SetStructure(QStringLiteral("iviews"), iviewname, iviewCap, ivxml, false);
    if (fromSave)
        // A save that returned before looking (a refused name) wrote nothing: the check runs.
        isNew = Qvpro->StoredRowFound ? !*Qvpro->StoredRowFound : !CheckIviewExists(iviewname);
    if (isNew) {
        SavetoUserAccess();
        const QString d = LowerCase(DefPg);
        if (d == u"t" || d == u"true")
            CreatePageXML();
    }
    if (!TblPrefix.isEmpty() && servicename != u"CreateStruct") {
        TIViewTables tables(Qvpro);
        tables.enode = enode;
        tables.InsertIntoIViewTables();
    }
}

void TCreateIviewStructure::SavetoUserAccess()
{
    GrantToUserRoles(Qvpro, iviewname, QStringLiteral("i"), QStringLiteral("\\uCreateIView"));
}

void TCreateIviewStructure::CreatePageXML()
{
    Trace(QStringLiteral("CreatePageXML module starts"));
    CreateIviewPage(Qvpro, iviewname, iviewCap);
    Trace(QStringLiteral("CreatePageXML module ends"));
}
