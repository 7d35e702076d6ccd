// Display helpers of the settings object: fonts in text and XML, the skin file, colour texts,
// toolbar image numbers, option prefixes, key codes, pick-list modes, positions as percentages
// of the parent, string-grid helpers, captions from a caption dataset, popup menus, the button
// registry and panel borders.
//
// The stored texts (font attributes of definitions, "ptlhw" positions, skin files) were written
// by earlier versions and are read back here, so their layouts are kept field for field,
// including the tolerance of LoadFont for flags and colour in either order.

#include "uGeneralFunctions.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDisplayTypes.h"

#include <QRect>

#include <cmath>

namespace {

const QString FontAttr = QStringLiteral("font");
constexpr int BorderTag = 500;

// The flags of the compact font text: "t" or "f" for bold, italic, underline and strike-out.
QString FontFlags(const TFont& f)
{
    QString s;
    for (const TFont::TFontStyle st : {TFont::fsBold, TFont::fsItalic, TFont::fsUnderline, TFont::fsStrikeOut})
        s += f.HasStyle(st) ? u't' : u'f';
    return s;
}

// Percentage texts are read and written in the locale's number form, except that a locale with
// "," as its decimal separator uses "." instead: its numbers would otherwise split into extra
// parts of the ","-joined text and the position would come back wrong.
TFormatSettings PercentFormat()
{
    TFormatSettings fs = FormatSettings();
    if (fs.DecimalSeparator == u',')
        fs.DecimalSeparator = u'.';
    return fs;
}

// Value / Size, failing as floating-point division does.
double Quotient(int Value, int Size)
{
    if (Size == 0) {
        if (Value == 0)
            throw EQvError(QStringLiteral("Invalid floating point operation"));
        throw EQvError(QStringLiteral("Floating point division by zero"));
    }
    return double(Value) / double(Size);
}

double RoundTo4(double Value)
{
    return std::nearbyint(Value * 10000.0) / 10000.0;
}

// Rounds halves to even (the default rounding mode), refusing what no integer holds.
qint64 RoundToInteger(double Value)
{
    if (!std::isfinite(Value) || std::fabs(Value) >= 9.2e18)
        throw EQvError(QStringLiteral("Invalid floating point operation"));
    return qint64(std::nearbyint(Value));
}

const IDisplayControl& ParentOf(const IDisplayControl& wc)
{
    const IDisplayControl* parent = wc.Parent();
    if (!parent)
        throw EQvError(QStringLiteral("Control has no parent window"));
    return *parent;
}

bool HasAncestorOfClass(const IDisplayControl* wc, QLatin1String ClassName)
{
    for (const IDisplayControl* c = wc; c; c = c->Parent())
        if (c->ClassName() == ClassName)
            return true;
    return false;
}

void PopupAt(IPopupMenu& PopMenu, const QPoint& P)
{
    PopMenu.Popup(P.x(), P.y());
}

} // namespace

// ---- Fonts -------------------------------------------------------------------------------

QString TGeneralFunctions::FontText(const TFont& f, const TFont* pf) const
{
    QString s;
    if (!pf || f.Name != pf->Name)
        s += f.Name;
    s += u',';
    if (!pf || f.Size != pf->Size)
        s += IntToStr(f.Size);
    s += u',';
    if (!pf || f.Style != pf->Style)
        s += FontFlags(f);
    s += u',';
    if (!pf || f.Color != pf->Color)
        s += ColorToString(f.Color);
    return s;
}

void TGeneralFunctions::SaveFont(const TFont& f, const TFont& pf, const TXMLNode& n) const
{
    n.SetAttributes(FontAttr, FontText(f, &pf));
}

void TGeneralFunctions::SaveFont(const TFont& f, const TXMLNode& n) const
{
    n.SetAttributes(FontAttr, FontText(f, nullptr));
}

void TGeneralFunctions::SaveFont(const TFont& f, const TXMLNode& n, const QString& Att) const
{
    n.SetAttributes(Att, FontText(f, nullptr));
}

void TGeneralFunctions::LoadFont(TFont& f, const QString& fontstr, const QString& lf) const
{
    if (Trim(fontstr).isEmpty()) {
        f.Name = QStringLiteral("Tahoma");
        f.Size = 8;
        f.Style = 0;
        f.Color = clBlack;
    } else {
        const QString name = GetNthString(fontstr, 1);
        const QString size = GetNthString(fontstr, 2);
        const QString third = GetNthString(fontstr, 3);
        const QString fourth = GetNthString(fontstr, 4);
        if (!name.isEmpty())
            f.Name = name;
        if (!size.isEmpty())
            f.Size = StrToInt(size);
        // Older writers put the colour before the flags; a colour text is always longer than
        // the four flag characters.
        QString flags;
        if (fourth.size() > 4) {
            f.Color = StringToColor(fourth);
            flags = third;
        } else if (third.size() > 4) {
            f.Color = StringToColor(third);
            flags = fourth;
        } else if (third.size() == 4) {
            flags = third;
        } else {
            flags = fourth;
        }
        if (!flags.isEmpty()) {
            f.Style = 0;
            const TFont::TFontStyle order[] = {TFont::fsBold, TFont::fsItalic, TFont::fsUnderline,
                                               TFont::fsStrikeOut};
            for (int i = 0; i < 4 && i < flags.size(); ++i)
                if (flags.at(i) == u't')
                    f.SetStyle(order[i], true);
        }
    }
    if (!lf.isEmpty() && !AppFontCharSet.isEmpty()) {
        f.Charset = getcharacterset(AppFontCharSet);
        f.Name = AppFontName;
    }
}

void TGeneralFunctions::LoadFont(TFont& tf, const TFont& sf) const
{
    tf.Name = sf.Name;
    tf.Charset = sf.Charset;
    tf.Size = sf.Size;
    tf.Style = sf.Style;
    tf.Color = sf.Color;
}

void TGeneralFunctions::StringToFont(const QString& sFont, TFont& Font) const
{
    Font.Name = GetNthString(sFont, 1);
    Font.Size = StrToInt(GetNthString(sFont, 2));
    Font.Color = StringToColor(GetNthString(sFont, 4));
    const QString styles = GetNthString(sFont, 3);
    Font.Style = 0;
    Font.SetStyle(TFont::fsBold, styles.contains(QLatin1String("|Bold")));
    Font.SetStyle(TFont::fsItalic, styles.contains(QLatin1String("|Italic")));
    Font.SetStyle(TFont::fsUnderline, styles.contains(QLatin1String("|Underline")));
    Font.SetStyle(TFont::fsStrikeOut, styles.contains(QLatin1String("|Strikeout")));
}

std::unique_ptr<TGeneralFunctions::TFont> TGeneralFunctions::GetFontProp(const TXMLNode& xnode) const
{
    auto font = std::make_unique<TFont>();
    if (xnode.IsNull())
        return font;
    const TXMLNodeList children = xnode.ChildNodes();
    const auto text = [&children](const char* name) {
        const TXMLNode n = children.FindNode(QLatin1String(name));
        return n.IsNull() ? QString() : n.Text();
    };
    const QString name = text("name");
    if (!name.isEmpty())
        font->Name = name;
    const QString size = text("size");
    if (!size.isEmpty())
        font->Size = StrToInt(size);
    const QString charset = text("charset");
    if (!charset.isEmpty())
        font->Charset = getcharacterset(charset);
    const QString style = text("style");
    if (!style.isEmpty()) {
        font->Style = 0;
        font->SetStyle(TFont::fsBold, style.contains(u'b'));
        font->SetStyle(TFont::fsUnderline, style.contains(u'u'));
        font->SetStyle(TFont::fsItalic, style.contains(u'i'));
        font->SetStyle(TFont::fsStrikeOut, style.contains(u's'));
    }
    return font;
}

QString TGeneralFunctions::GetFontProps(const QString& OrgStr, const QString& SearchStr) const
{
    QString s = OrgStr;
    const int at = Pos(SearchStr, s);
    if (at > 1)
        s = Copy(s, at);
    const QString item = GetNthString(s, 1);
    const int eq = Pos(QStringLiteral("="), item);
    if (eq > 0)
        return Trim(Copy(item, eq + 1));
    return Trim(item);
}

void TGeneralFunctions::SetAppFont(IDisplayControl& tfrm) const
{
    TFont f = tfrm.Font();
    const QString charset = Trim(AppFontCharSet);
    if (!charset.isEmpty())
        f.Charset = getcharacterset(charset);
    const QString name = Trim(AppFontName);
    if (!name.isEmpty())
        f.Name = name;
    if (AppFontSize > 0)
        f.Size = AppFontSize;
    tfrm.SetFont(f);
}

// ---- Skin and colours --------------------------------------------------------------------

void TGeneralFunctions::Applyskin(const QString& color)
{
    AppTitleFont = std::make_unique<TFont>();
    Toplinkfont = std::make_unique<TFont>();
    Titlefont = std::make_unique<TFont>();
    ToolbarFont = std::make_unique<TFont>();
    Textfont = std::make_unique<TFont>();
    RibbonFont = std::make_unique<TFont>();
    Gridfont = std::make_unique<TFont>();
    if (color.isEmpty())
        return;

    TStringList lines;
    lines.LoadFromFile(color);
    const struct {
        const char* Name;
        QString TGeneralFunctions::*Field;
    } texts[] = {
        {"Skin", &TGeneralFunctions::Skinname},
        {"Fonttype", &TGeneralFunctions::Fonttype},
        {"Background", &TGeneralFunctions::Background},
        {"Forecolor", &TGeneralFunctions::ForeColor},
        {"Toolbarcolor", &TGeneralFunctions::Toolbarcolor},
        {"Tstartcolor", &TGeneralFunctions::TBStartcolor},
        {"TEndcolor", &TGeneralFunctions::TBEndColor},
        {"BorderColor", &TGeneralFunctions::Bordercolor},
        {"GridOddRowColor", &TGeneralFunctions::GridOddRowColor},
        {"GridEvenRowColor", &TGeneralFunctions::GridEvenRowColor},
        {"PaginationPanelColor", &TGeneralFunctions::PaginationPanelColor},
        {"GridHeadColor", &TGeneralFunctions::GridHead},
        {"Buttoncaption", &TGeneralFunctions::ButCaps},
    };
    const struct {
        const char* Name;
        std::unique_ptr<TFont> TGeneralFunctions::*Field;
    } fonts[] = {
        {"AppTitleFont", &TGeneralFunctions::AppTitleFont},
        {"ToplinkFont", &TGeneralFunctions::Toplinkfont},
        {"TitleFont", &TGeneralFunctions::Titlefont},
        {"ToolbarFont", &TGeneralFunctions::ToolbarFont},
        {"Textfont", &TGeneralFunctions::Textfont},
        {"GridFont", &TGeneralFunctions::Gridfont},
        {"RibbonFont", &TGeneralFunctions::RibbonFont},
    };
    for (int i = 0; i < lines.Count(); ++i) {
        const QString name = lines.Names(i);
        if (name.isEmpty())
            continue;
        const QString value = lines.ValueFromIndex(i);
        bool done = false;
        for (const auto& t : texts)
            if (name == QLatin1String(t.Name)) {
                this->*t.Field = Trim(value);
                done = true;
                break;
            }
        if (done)
            continue;
        for (const auto& f : fonts)
            if (name == QLatin1String(f.Name)) {
                StringToFont(value, *(this->*f.Field));
                break;
            }
    }
}

QString TGeneralFunctions::ColorToHtml(TColor DColor) const
{
    const TColor rgb = ColorToRGB(DColor);
    return QLatin1Char('#') + IntToHex(rgb & 0xFF, 2) + IntToHex((rgb >> 8) & 0xFF, 2) +
           IntToHex((rgb >> 16) & 0xFF, 2);
}

QString TGeneralFunctions::SubTotalColour(const QString& FStr) const
{
    const QString low = LowerCase(FStr);
    const int open = Pos(QStringLiteral("[tc"), low);
    if (open == 0)
        return QStringLiteral("clMaroon");
    const int from = open + 3;
    const int close = Pos(QStringLiteral("tc]"), low);
    if (close < from)
        return QString();
    return Trim(Copy(FStr, from, close - from));
}

// ---- Names and codes ---------------------------------------------------------------------

qint32 TGeneralFunctions::GetDefaultImages(const QString& iname) const
{
    static const struct {
        const char* Name;
        qint32 Image;
    } images[] = {
        {"new", 0},
        {"open", 1},
        {"save", 2},
        {"save as", 3},
        {"preview", 4},
        {"print", 5},
        {"tasks", 6},
        {"view", 7},
        {"find", 8},
        {"analyze", 9},
        {"refresh", 10},
        {"delete", 11},
        {"remove", 11},
        {"search", 12},
        {"view attachment", 13},
        {"attach", 13},
        {"email", 14},
        {"params", 15},
        {"parameters", 15},
        {"send", 16},
        {"pdf", 17},
        {"to xl", 18},
        {"rapid xl export", 18},
        {"to word", 19},
        {"defpage", 20},
        {"combo", 22},
        {"cancel", 23},
        {"print form", 24},
        {"preview form", 25},
        {"autogen", 26},
        {"calendar", 27},
        {"undo", 28},
        {"go", 29},
        {"action", 30},
        {"graph", 31},
        {"view history", 32},
        {"page setup / printer setting", 33},
        {"poptstruct", 34},
        {"previous", 36},
        {"next", 37},
        {"first", 38},
        {"last", 39},
        {"picklist", 40},
        {"popgrid", 41},
        {"add", 42},
        {"download", 43},
        {"page refresh", 44},
    };
    const QString name = LowerCase(iname);
    for (const auto& i : images)
        if (name == QLatin1String(i.Name))
            return i.Image;
    return -1;
}

QString TGeneralFunctions::GetOptionNamePrefix(const QString& OptionType) const
{
    static const struct {
        const char* Type;
        const char* Prefix;
    } prefixes[] = {
        {"fillgrid", "F_B"},      {"search", "S_B"},      {"docopen", "D_C"},   {"bulkpost", "B_P"},
        {"exprset", "E_S"},       {"newform", "N_F"},     {"openform", "O_F"},  {"previewreport", "P_R"},
        {"printreport", "T_R"},   {"params", "P_M"},      {"sendxl", "S_X"},    {"sendword", "S_W"},
        {"sendmail", "S_M"},      {"savexml", "S_L"},     {"savehtml", "S_H"},  {"savecsv", "S_C"},
        {"saveprint", "S_F"},     {"graph", "T_G"},       {"nextview", "N_V"},  {"sort", "S_O"},
        {"filter", "F_I"},        {"group", "G_R"},
    };
    for (const auto& p : prefixes)
        if (OptionType == QLatin1String(p.Type))
            return QLatin1String(p.Prefix);
    return QStringLiteral("QSB");
}

qint32 TGeneralFunctions::GetKeyCode(const QString& KeyString) const
{
    // Virtual key codes; F1 and F11 are not offered.
    static const struct {
        const char* Name;
        qint32 Code;
    } keys[] = {{"f2", 113}, {"f3", 114}, {"f4", 115}, {"f5", 116}, {"f6", 117},
                {"f7", 118}, {"f8", 119}, {"f9", 120}, {"f10", 121}, {"f12", 123}};
    const QString key = LowerCase(Trim(KeyString));
    for (const auto& k : keys)
        if (key == QLatin1String(k.Name))
            return k.Code;
    return 0;
}

// ---- Pick-list search modes --------------------------------------------------------------

QString TGeneralFunctions::GetPickListModeValue(TPickListMode plMode) const
{
    switch (plMode) {
    case plmStartwith:
        return QStringLiteral("s");
    case plmEndsWith:
        return QStringLiteral("e");
    default:
        return QStringLiteral("c");
    }
}

TPickListMode TGeneralFunctions::GetPickListMode(const QString& smode) const
{
    const QString m = LowerCase(smode);
    if (m == QLatin1String("s"))
        return plmStartwith;
    if (m == QLatin1String("e"))
        return plmEndsWith;
    return plmAnywhere;
}

QString TGeneralFunctions::GetPickListModeItem(const QString& smode) const
{
    const QString m = LowerCase(smode);
    if (m == QLatin1String("s"))
        return QStringLiteral("Starts with");
    if (m == QLatin1String("e"))
        return QStringLiteral("Ends with");
    return QStringLiteral("Contains");
}

QString TGeneralFunctions::GetSearchValue(TPickListMode plmode, const QString& SrchVal) const
{
    TPickListMode mode = plmode;
    if (mode == plmNone) {
        mode = FormLevelPickListMode;
        if (mode == plmNone)
            mode = PickListMode;
    }
    switch (mode) {
    case plmStartwith:
        return SrchVal + u'%';
    case plmEndsWith:
        return u'%' + SrchVal;
    default:
        return u'%' + SrchVal + u'%';
    }
}

// ---- Layout ------------------------------------------------------------------------------

void TGeneralFunctions::StoreInPercentage(const TXMLNode& n, const QString& tlhwstr,
                                          const IDisplayControl& wc) const
{
    const IDisplayControl& parent = ParentOf(wc);
    const int top = StrToInt(GetNthString(tlhwstr, 1));
    const int left = StrToInt(GetNthString(tlhwstr, 2));
    const int height = StrToInt(GetNthString(tlhwstr, 3));
    const int width = StrToInt(GetNthString(tlhwstr, 4));
    const double parts[] = {
        RoundTo4(Quotient(top, parent.Height()) * 100),
        RoundTo4(Quotient(left, parent.Width()) * 100),
        RoundTo4(Quotient(height, parent.Height()) * 100),
        RoundTo4(Quotient(width, parent.Width()) * 100),
    };
    const TFormatSettings fs = PercentFormat();
    QString text;
    for (const double p : parts) {
        if (!text.isEmpty())
            text += u',';
        text += FloatToStr(p, fs);
    }
    n.SetAttributes(QStringLiteral("ptlhw"), text);
}

QString TGeneralFunctions::GetTlhw(const QString& tlhwstr, const IDisplayControl& wc) const
{
    if (tlhwstr.isEmpty())
        return QString();
    const IDisplayControl& parent = ParentOf(wc);
    const TFormatSettings fs = PercentFormat();
    const int sizes[] = {parent.ClientHeight(), parent.ClientWidth(), parent.ClientHeight(),
                         parent.ClientWidth()};
    QString text;
    for (int i = 0; i < 4; ++i) {
        const double part = StrToFloat(GetNthString(tlhwstr, i + 1), fs);
        if (i > 0)
            text += u',';
        text += IntToStr(RoundToInteger(part * sizes[i] / 100));
    }
    return text;
}

// ---- Grids and caption datasets ----------------------------------------------------------

std::unique_ptr<TStringGridData> TGeneralFunctions::GridConvert(const TStringGridData& sg) const
{
    auto out = std::make_unique<TStringGridData>();
    out->SetColCount(sg.ColCount());
    out->SetRowCount(sg.FixedRows() + 1);
    out->SetFixedRows(sg.FixedRows());
    out->OnDrawCell = sg.OnDrawCell;
    out->FixedColor = sg.FixedColor;
    out->DefaultColWidth = sg.DefaultColWidth;
    out->DefaultRowHeight = sg.DefaultRowHeight;
    out->Options = sg.Options;
    out->FontName = sg.FontName;
    out->FontSize = sg.FontSize;
    out->FontBold = sg.FontBold;
    out->MeasureText = sg.MeasureText;
    for (int r = 0; r < sg.FixedRows(); ++r)
        for (int c = 0; c < sg.ColCount(); ++c)
            out->SetCells(c, r, sg.Cells(c, r));
    out->SetCells(0, 0, sg.Cells(0, 0));
    for (int c = 0; c < sg.ColCount(); ++c)
        out->SetColWidths(c, sg.ColWidths(c));

    // A record is its opening row and the rows after it whose last column starts with "1".
    const int last = sg.ColCount() - 1;
    int target = sg.FixedRows();
    int r = sg.FixedRows();
    while (r < sg.RowCount()) {
        const int first = r++;
        while (r < sg.RowCount() && sg.Cells(last, r).startsWith(u'1'))
            ++r;
        if (target >= out->RowCount())
            out->SetRowCount(target + 1);
        for (int c = 1; c <= last; ++c) {
            QString joined;
            for (int k = first; k < r; ++k)
                joined += sg.Cells(c, k);
            out->SetCells(c, target, joined);
        }
        ++target;
    }
    return out;
}

void TGeneralFunctions::AlignTextinGrid(ITextCanvas& PCanvas, int PAlignment, const QRect& PRect,
                                        const QString& ctxt) const
{
    PCanvas.SetTextAlign(PAlignment);
    // The right edge lies just outside the cell, as the toolkit's rectangles have it.
    const int left = PRect.x();
    const int top = PRect.y();
    const int right = PRect.x() + PRect.width();
    switch (PAlignment) {
    case TA_LEFT:
        PCanvas.TextRect(PRect, left + 2, top + 2, ctxt);
        break;
    case TA_CENTER:
        PCanvas.TextRect(PRect, (left + right) / 2, top + 2, ctxt);
        break;
    case TA_RIGHT:
        PCanvas.TextRect(PRect, right - 2, top + 2, ctxt);
        break;
    default:
        break;
    }
}

bool TGeneralFunctions::QueryLocate(TClientDataSet* Q, const QString& FName, double FValue) const
{
    if (!Q)
        return false;
    TField* field = nullptr;
    for (Q->First(); !Q->Eof(); Q->Next()) {
        if (!field)
            field = Q->FieldByName(FName);
        if (field->AsFloat() == FValue)
            return true;
    }
    return false;
}

bool TGeneralFunctions::FindCaptionRow(const QString& cName, TClientDataSet* fontCDS) const
{
    TField* name = nullptr;
    for (fontCDS->First(); !fontCDS->Eof(); fontCDS->Next()) {
        if (!name)
            name = fontCDS->FieldByName(QStringLiteral("compname"));
        if (SameText(name->AsString(), cName))
            return true;
    }
    return false;
}

QString TGeneralFunctions::setColHeadings(const QString& cName, TClientDataSet* fontCDS) const
{
    if (!fontCDS || !fontCDS->Active())
        return QString();
    if (!FindCaptionRow(cName, fontCDS))
        return QString();
    return fontCDS->FieldByName(QStringLiteral("compcaption"))->AsString();
}

QString TGeneralFunctions::setcompprop(const QString& cname, TClientDataSet* fontCDS,
                                       IDisplayControl& cmp) const
{
    if (!fontCDS || !FindCaptionRow(cname, fontCDS))
        return QString();
    cmp.SetParentFont(true);
    const QString caption = fontCDS->FieldByName(QStringLiteral("compcaption"))->AsString();
    if (!caption.isEmpty())
        cmp.SetText(caption);
    const QString hint = fontCDS->FieldByName(QStringLiteral("comphint"))->AsString();
    if (!hint.isEmpty())
        cmp.SetHint(hint);
    return QStringLiteral("yes");
}

// ---- Controls ----------------------------------------------------------------------------

void TGeneralFunctions::ShowPopupMenu(const IDisplayControl& Btn, IPopupMenu& PopMenu) const
{
    PopupAt(PopMenu, Btn.ClientToScreen(QPoint(2, Btn.Height() + 3)));
}

void TGeneralFunctions::ShowPopupMenuB(const IDisplayControl& Btn, IPopupMenu& PopMenu) const
{
    PopupAt(PopMenu, Btn.ClientToScreen(QPoint(2, Btn.Height() + 3)));
}

void TGeneralFunctions::ShowPopupMenuUp(const IDisplayControl& Btn, IPopupMenu& PopMenu) const
{
    // Menu items are taken as 15 pixels high, so the menu ends just above the button.
    const QPoint p = Btn.ClientToScreen(QPoint(2, -10));
    PopupAt(PopMenu, QPoint(p.x(), p.y() - 15 * PopMenu.ItemCount()));
}

int TGeneralFunctions::ButtonRegister(const QString& cap, const QString& act)
{
    if (!Registered)
        Registered = std::make_unique<TStringList>();
    if (!BtnActions)
        BtnActions = std::make_unique<TStringList>();
    const int index = Registered->Add(cap);
    BtnActions->Add(act);
    return index;
}

void TGeneralFunctions::ButtonUnRegister(const QString& cap)
{
    if (!Registered)
        return;
    const int index = Registered->IndexOf(cap);
    if (index < 0)
        return;
    Registered->Delete(index);
    if (BtnActions && index < BtnActions->Count())
        BtnActions->Delete(index);
}

void TGeneralFunctions::DrawBorder(IBorderPanel* pnl, TColor clr, const QString& Edges) const
{
    if (!pnl || pnl->HasControlWithTag(BorderTag))
        return;
    pnl->SetFlatLook();
    const struct {
        QChar Letter;
        TShapeAlign Align;
    } edges[] = {{u'l', TShapeAlign::Left}, {u't', TShapeAlign::Top}, {u'r', TShapeAlign::Right},
                 {u'b', TShapeAlign::Bottom}};
    for (const auto& e : edges) {
        if (!Edges.contains(e.Letter))
            continue;
        TBorderShape shape;
        shape.Align = e.Align;
        shape.Thickness = 1;
        // The bottom line is always the silver of a separator, whatever colour the others take.
        shape.PenColor = e.Align == TShapeAlign::Bottom ? clSilver : clr;
        shape.TransparentBrush = true;
        shape.Tag = BorderTag;
        pnl->AddShape(shape);
    }
}

bool TGeneralFunctions::iswincontrol(const IDisplayControl* wc) const
{
    return HasAncestorOfClass(wc, QLatin1String("TWinControl"));
}

bool TGeneralFunctions::isframe(const IDisplayControl* wc) const
{
    return HasAncestorOfClass(wc, QLatin1String("TFrame"));
}

void TGeneralFunctions::SetBiDiMode(IDisplayControl& wc) const
{
    if (biDirectional)
        wc.SetLayoutDirection(Qt::RightToLeft);
}
