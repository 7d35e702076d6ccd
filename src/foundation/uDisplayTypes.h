#pragma once
// Colours, and the shapes of the controls, menus, canvases and string grids that the display
// helpers of the settings object work on. The engine never sees a widget: the forms implement
// these interfaces over their Qt widgets (or fill the plain grid record), so the helpers keep
// their behaviour without the engine linking QtWidgets.
//
// Which helper takes which shape:
//   IDisplayControl  StoreInPercentage, GetTlhw (the parent's size), iswincontrol, isframe (the
//                    parent chain and exact class names), setcompprop (parent font, text, hint),
//                    SetAppFont (font), SetBiDiMode (reading direction), ShowPopupMenu,
//                    ShowPopupMenuB, ShowPopupMenuUp (the button's place on the screen)
//   IPopupMenu       the three ShowPopupMenu helpers
//   IBorderPanel     DrawBorder
//   ITextCanvas      AlignTextinGrid
//   TStringGridData  GridConvert

#include "uGeneralFunctions.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QColor;

// ---- Colours -----------------------------------------------------------------------------
// Red in the lowest byte, then green, then blue. A value with the top byte 0xFF is a system
// colour: its lowest byte is the index of the colour in the system's table.
using TColor = TGeneralFunctions::TColor;
using TFont = TGeneralFunctions::TFont;

inline constexpr TColor clSystemColor = TColor(0xFF000000u);

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

// The colour's identifier ("clBlack", "clBtnFace", ...) when it has one.
bool ColorToIdent(TColor Color, QString& Ident);
// An identifier, compared ignoring the case of A..Z.
bool IdentToColor(const QString& Ident, TColor& Color);
// The identifier, otherwise "$" and eight upper-case hexadecimal digits ("$00BBGGRR").
QString ColorToString(TColor Color);
// An identifier or any integer text (decimal, or hexadecimal after "$" or "0x"); anything else
// raises EConvertError("'<S>' is not a valid integer value").
TColor StringToColor(const QString& S);
// A system colour becomes its current value; every other value is returned as it is.
TColor ColorToRGB(TColor Color);
// The current value of system colour Index (0..30). They start as the usual desktop defaults;
// the window may install its palette's values once at start-up, before any worker runs.
TColor SystemColorValue(int Index);
void SetSystemColorValue(int Index, TColor RGB);
// Opaque Qt colours; a system colour converts through its current value.
QColor TColorToQColor(TColor Color);
TColor QColorToTColor(const QColor& Color);

// ---- Controls ----------------------------------------------------------------------------

// A control as the helpers see it. ClassName() is the exact class the design knows the control
// by ("TWinControl", "TFrame", "TForm", "TSpeedButton", ...): iswincontrol and isframe test for
// exactly one class, a derived one does not count.
class IDisplayControl {
public:
    virtual ~IDisplayControl() = default;

    virtual QString ClassName() const = 0;
    // The control holding this one; nullptr for a top-level window.
    virtual IDisplayControl* Parent() const = 0;

    // Outer size and the size of the client area, in pixels.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
    // A point of the control's client area in screen coordinates.
    virtual QPoint ClientToScreen(const QPoint& Point) const = 0;

    virtual TFont Font() const = 0;
    virtual void SetFont(const TFont& Font) = 0;
    // On: the control shows its parent's font.
    virtual void SetParentFont(bool Value) = 0;
    // The caption or text, and the hint.
    virtual void SetText(const QString& Text) = 0;
    virtual void SetHint(const QString& Hint) = 0;
    virtual void SetLayoutDirection(Qt::LayoutDirection Direction) = 0;
};

class IPopupMenu {
public:
    virtual ~IPopupMenu() = default;
    virtual int ItemCount() const = 0;
    // Shows the menu with its top left corner at this point of the screen.
    virtual void Popup(int X, int Y) = 0;
};

// ---- Panel borders -----------------------------------------------------------------------

enum class TShapeAlign { Left, Top, Right, Bottom };

// A line on one edge of a panel: a rectangle shape aligned to the edge, Thickness pixels across
// (the width of a left or right line, the height of a top or bottom one), drawn with the pen
// colour over a transparent brush.
struct TBorderShape {
    TShapeAlign Align = TShapeAlign::Left;
    int Thickness = 1;
    TColor PenColor = clBlack;
    bool TransparentBrush = true;
    int Tag = 0;

    bool operator==(const TBorderShape&) const = default;
};

class IBorderPanel {
public:
    virtual ~IBorderPanel() = default;
    // Whether a control on the panel carries this tag.
    virtual bool HasControlWithTag(int Tag) const = 0;
    // No outer bevel, no border, no three-dimensional look.
    virtual void SetFlatLook() = 0;
    // Places the shape on the panel, which owns it from then on.
    virtual void AddShape(const TBorderShape& Shape) = 0;
};

// ---- Drawing text in grid cells ------------------------------------------------------------

// Reference points of ITextCanvas::SetTextAlign: the x of TextRect is the text's left end, its
// middle or its right end; y is the top of the text.
inline constexpr int TA_LEFT = 0;
inline constexpr int TA_RIGHT = 2;
inline constexpr int TA_CENTER = 6;

class ITextCanvas {
public:
    virtual ~ITextCanvas() = default;
    virtual void SetTextAlign(int Align) = 0;
    // Draws Text at (X, Y), clipped to Rect.
    virtual void TextRect(const QRect& Rect, int X, int Y, const QString& Text) = 0;
};

// ---- String grids ------------------------------------------------------------------------

// The cells, column widths, fixed rows and cell-drawing handler of a string grid. Cells are
// addressed column first, as Cells(ACol, ARow). A fresh grid has 5 columns, 5 rows, 1 fixed row
// and columns 64 pixels wide.
class TStringGridData {
public:
    using TDrawCellEvent = std::function<void(int ACol, int ARow, const QRect& Rect)>;

    TStringGridData();

    int ColCount() const { return FColCount; }
    // At least 1; cells of removed columns are dropped, new columns are empty and 64 wide.
    void SetColCount(int Value);
    int RowCount() const { return FRowCount; }
    // At least 1; fewer rows than FixedRows() + 1 lower the fixed rows to RowCount - 1.
    void SetRowCount(int Value);
    int FixedRows() const { return FFixedRows; }
    // Below RowCount(): EQvError("Fixed row count must be less than row count") otherwise.
    void SetFixedRows(int Value);

    // "" outside the grid.
    QString Cells(int ACol, int ARow) const;
    // EQvError("Grid index out of range") outside the grid.
    void SetCells(int ACol, int ARow, const QString& Value);
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int Value);

    TDrawCellEvent OnDrawCell;

    // The current cell (the selection); not checked against the grid's size.
    int Row = 0;
    int Col = 0;
    // Colour of the fixed cells, width of new columns, height of rows that have none of their own.
    TColor FixedColor = clBtnFace;
    int DefaultColWidth = 64;
    int DefaultRowHeight = 24;
    // How a window draws and works the grid: its lines, selection, sizing and tab key. A fresh
    // grid has all four kinds of lines and range selection.
    enum TGridOption : unsigned {
        goFixedVertLine = 1,
        goFixedHorzLine = 2,
        goVertLine = 4,
        goHorzLine = 8,
        goRangeSelect = 16,
        goColSizing = 32,
        goTabs = 64,
    };
    unsigned Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    // -1 outside the grid; rows keep their height while the row count changes.
    int RowHeights(int ARow) const;
    void SetRowHeights(int ARow, int Value);
    // The grid's font; text is measured in it through TextWidth.
    QString FontName = QStringLiteral("Tahoma");
    int FontSize = 8;
    bool FontBold = false;
    // A window measures with its font metrics; without a measure each character counts
    // FixedCharWidth pixels, so a grid without a window wraps the same way on every machine.
    std::function<int(const QString& Text)> MeasureText;
    static constexpr int FixedCharWidth = 7;
    int TextWidth(const QString& Text) const;
    // Fired when the current cell is to change; CanSelect false keeps the old cell.
    std::function<void(int ACol, int ARow, bool& CanSelect)> OnSelectCell;

private:
    void CheckCell(int ACol, int ARow) const;
    std::vector<int> FRowHeights;

    int FColCount = 5;
    int FRowCount = 5;
    int FFixedRows = 1;
    // FCells[ARow][ACol]
    std::vector<std::vector<QString>> FCells;
    std::vector<int> FColWidths;
};
