// Colour names and texts, the system colour table, the Qt conversions of colours and fonts, and
// the string-grid record.

#include "uDisplayTypes.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"

#include <QColor>
#include <QFont>

#include <atomic>
#include <cmath>

namespace {

// Converts colours between numbers, names, system table entries and Qt objects, copies font
// settings to and from QFont, and keeps the cells, widths and heights of a string grid. Names and
// texts go through one constant table, scanned in both directions. System colours are resolved
// through a shared table of atomics, which SetSystemColorValue changes and ColorToRGB reads, so a
// converted colour depends on the table at that moment. The grid keeps its vectors in step with
// its row and column counts, and its methods rely on both counts staying at least 1.
struct TColorName {
    TColor Color;
    const char* Name;
};

// Every colour that has an identifier; no value appears twice, so a colour has one name.
// clLtGray and clDkGray share their values with clSilver and clGray and have none.
const TColorName ColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

// Valid indexes are 0 to 30. The order of the table below must match the index in the low byte of
// the system colour constants.
constexpr int SystemColorCount = 31;

constexpr TColor Rgb(int R, int G, int B)
{
    // Parts are not masked, so each must lie in 0..255 or it spills into its neighbour. Rgb(0,
    // 120, 215) gives 0xD77800.
    return TColor(R | (G << 8) | (B << 16));
}

// The desktop's default scheme, by system colour index. Index 25 has no colour.
constexpr TColor DefaultSystemColors[SystemColorCount] = {
    Rgb(200, 200, 200), // scroll bar
    Rgb(0, 0, 0),       // desktop background
    Rgb(153, 180, 209), // active caption
    Rgb(191, 205, 219), // inactive caption
    Rgb(240, 240, 240), // menu
    Rgb(255, 255, 255), // window
    Rgb(100, 100, 100), // window frame
    Rgb(0, 0, 0),       // menu text
    Rgb(0, 0, 0),       // window text
    Rgb(0, 0, 0),       // caption text
    Rgb(180, 180, 180), // active border
    Rgb(244, 247, 252), // inactive border
    Rgb(171, 171, 171), // application work space
    Rgb(0, 120, 215),   // highlight
    Rgb(255, 255, 255), // highlight text
    Rgb(240, 240, 240), // button face
    Rgb(160, 160, 160), // button shadow
    Rgb(109, 109, 109), // grey text
    Rgb(0, 0, 0),       // button text
    Rgb(0, 0, 0),       // inactive caption text
    Rgb(255, 255, 255), // button highlight
    Rgb(105, 105, 105), // 3-D dark shadow
    Rgb(227, 227, 227), // 3-D light
    Rgb(0, 0, 0),       // info text
    Rgb(255, 255, 225), // info background
    Rgb(0, 0, 0),       // (none)
    Rgb(0, 102, 204),   // hot light
    Rgb(185, 209, 234), // gradient active caption
    Rgb(215, 228, 242), // gradient inactive caption
    Rgb(0, 120, 215),   // menu highlight
    Rgb(240, 240, 240), // menu bar
};

// The current values; atomics, so that a reader never sees a value half written.
struct TSystemColorTable {
    std::atomic<TColor> Values[SystemColorCount];
    TSystemColorTable()
    {
        for (int i = 0; i < SystemColorCount; ++i)
            Values[i].store(DefaultSystemColors[i], std::memory_order_relaxed);
    }
};

std::atomic<TColor>* SystemColors()
{
    // Built on first use, which C++ makes safe between threads, so the defaults are in place
    // before any caller gets the pointer.
    static TSystemColorTable table;
    return table.Values;
}

} // namespace

bool ColorToIdent(TColor Color, QString& Ident)
{
    // Ident is left untouched when no entry matches.
    for (const TColorName& c : ColorNames)
        if (c.Color == Color) {
            Ident = QLatin1String(c.Name);
            return true;
        }
    return false;
}

bool IdentToColor(const QString& Ident, TColor& Color)
{
    for (const TColorName& c : ColorNames)
        if (SameText(Ident, QLatin1String(c.Name))) {
            Color = c.Color;
            return true;
        }
    return false;
}

QString ColorToString(TColor Color)
{
    QString ident;
    if (ColorToIdent(Color, ident))
        return ident;
    // An unnamed colour such as 0x123456 becomes "$00123456".
    return QLatin1Char('$') + IntToHex(Color, 8);
}

TColor StringToColor(const QString& S)
{
    TColor color;
    // Names are tried first; color has no value until IdentToColor returns true, so it must not be
    // read after a failure.
    if (IdentToColor(S, color))
        return color;
    return TColor(StrToInt(S));
}

TColor SystemColorValue(int Index)
{
    // ColorToRGB can pass any low byte up to 255, so an index past the table, such as 200, yields
    // black instead of reading beyond the array.
    if (Index < 0 || Index >= SystemColorCount)
        return 0;
    return SystemColors()[Index].load(std::memory_order_relaxed);
}

void SetSystemColorValue(int Index, TColor RGB)
{
    // The mask clears the top byte, so a stored value is never itself negative and one lookup in
    // ColorToRGB is enough. An index outside the table is ignored.
    if (Index >= 0 && Index < SystemColorCount)
        SystemColors()[Index].store(RGB & 0xFFFFFF, std::memory_order_relaxed);
}

TColor ColorToRGB(TColor Color)
{
    // The top byte 0xFF makes the signed value negative. clBtnFace is 0xFF00000F, so index 15 is
    // looked up, by default 0xF0F0F0. clNone and clDefault are positive and pass through
    // unchanged.
    if (Color < 0)
        return SystemColorValue(Color & 0xFF);
    return Color;
}

QColor TColorToQColor(TColor Color)
{
    const TColor rgb = ColorToRGB(Color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor QColorToTColor(const QColor& Color)
{
    // Alpha is dropped, and a system colour that went through QColor comes back as its plain RGB
    // value, no longer tied to the table.
    return Rgb(Color.red(), Color.green(), Color.blue());
}

// ---- Fonts -------------------------------------------------------------------------------

QFont TGeneralFunctions::TFont::ToQFont() const
{
    QFont f(Name);
    // QFont accepts only positive point sizes; otherwise the font keeps its default size.
    if (Size > 0)
        f.setPointSize(Size);
    f.setBold(HasStyle(fsBold));
    f.setItalic(HasStyle(fsItalic));
    f.setUnderline(HasStyle(fsUnderline));
    f.setStrikeOut(HasStyle(fsStrikeOut));
    return f;
}

void TGeneralFunctions::TFont::AssignQFont(const QFont& F)
{
    Name = F.family();
    // A font sized in pixels reports -1 for both point sizes, and Size then keeps its previous
    // value.
    if (F.pointSize() > 0)
        Size = F.pointSize();
    else if (F.pointSizeF() > 0)
        Size = int(std::lround(F.pointSizeF()));
    Style = 0;
    SetStyle(fsBold, F.bold());
    SetStyle(fsItalic, F.italic());
    SetStyle(fsUnderline, F.underline());
    SetStyle(fsStrikeOut, F.strikeOut());
}

// ---- String grids ------------------------------------------------------------------------

namespace {
constexpr int DefaultColWidth = 64;
}

// The counts and DefaultColWidth are declared before the two vectors, so they already hold their
// defaults when these initialisers read them. Moving the vectors ahead of them would break this.
TStringGridData::TStringGridData()
    : FCells(std::size_t(FRowCount), std::vector<QString>(std::size_t(FColCount))),
      FColWidths(std::size_t(FColCount), DefaultColWidth)
{
}

void TStringGridData::SetColCount(int Value)
{
    if (Value < 1)
        Value = 1;
    FColCount = Value;
    for (auto& row : FCells)
        row.resize(std::size_t(Value));
    // Existing columns keep their widths; only added ones take the default.
    FColWidths.resize(std::size_t(Value), DefaultColWidth);
}

void TStringGridData::SetRowCount(int Value)
{
    if (Value < 1)
        Value = 1;
    FRowCount = Value;
    // Added rows get the current column count, so that every row has the same length and Cells can
    // index it after checking only the counts.
    FCells.resize(std::size_t(Value), std::vector<QString>(std::size_t(FColCount)));
    // With 4 fixed rows, shrinking from 5 rows to 3 leaves 2 fixed, so at least one row is always
    // free.
    if (FFixedRows >= Value)
        FFixedRows = Value - 1;
}

int TStringGridData::RowHeights(int ARow) const
{
    if (ARow < 0 || ARow >= FRowCount)
        return -1;
    // FRowHeights grows only when a height is set, so it may be shorter than the row count. A
    // missing entry and a stored 0 both mean DefaultRowHeight, read at the time of the call.
    return std::size_t(ARow) < FRowHeights.size() && FRowHeights[std::size_t(ARow)] != 0
               ? FRowHeights[std::size_t(ARow)]
               : DefaultRowHeight;
}

void TStringGridData::SetRowHeights(int ARow, int Value)
{
    // Column 0 always exists, so this checks the row alone.
    CheckCell(0, ARow);
    if (FRowHeights.size() <= std::size_t(ARow))
        FRowHeights.resize(std::size_t(ARow) + 1, 0);
    // Storing 0 returns the row to the default height.
    FRowHeights[std::size_t(ARow)] = Value;
}

int TStringGridData::TextWidth(const QString& Text) const
{
    // Without a measure, a text of 5 characters is 35 pixels wide.
    return MeasureText ? MeasureText(Text) : int(Text.size()) * FixedCharWidth;
}

void TStringGridData::SetFixedRows(int Value)
{
    // With 5 rows, 0 to 4 are accepted; a refused value leaves the old count in place.
    if (Value >= FRowCount)
        throw EQvError(QStringLiteral("Fixed row count must be less than row count"));
    if (Value < 0)
        throw EQvError(QStringLiteral("Grid index out of range"));
    FFixedRows = Value;
}

void TStringGridData::CheckCell(int ACol, int ARow) const
{
    // Must run before the casts to std::size_t in the callers, where a negative index would turn
    // into a huge one.
    if (ACol < 0 || ACol >= FColCount || ARow < 0 || ARow >= FRowCount)
        throw EQvError(QStringLiteral("Grid index out of range"));
}

QString TStringGridData::Cells(int ACol, int ARow) const
{
    // Reading outside the grid is tolerated, unlike writing through SetCells, which raises.
    if (ACol < 0 || ACol >= FColCount || ARow < 0 || ARow >= FRowCount)
        return QString();
    return FCells[std::size_t(ARow)][std::size_t(ACol)];
}

void TStringGridData::SetCells(int ACol, int ARow, const QString& Value)
{
    CheckCell(ACol, ARow);
    FCells[std::size_t(ARow)][std::size_t(ACol)] = Value;
}

int TStringGridData::ColWidths(int ACol) const
{
    CheckCell(ACol, 0);
    return FColWidths[std::size_t(ACol)];
}

void TStringGridData::SetColWidths(int ACol, int Value)
{
    CheckCell(ACol, 0);
    FColWidths[std::size_t(ACol)] = Value;
}
