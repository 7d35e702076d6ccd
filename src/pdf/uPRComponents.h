#pragma once
// The page layer the PDF print engine lays its forms out on: a plain owner that holds every built
// page, the pages with their five band panels, the panels with the items drawn into them, and the
// report component that writes the built pages into one file. Nothing here is a window; the
// rendering of items onto QPdfWriter is added by the PDF rendering code.
//
// Fonts. Forms and templates name the Windows faces Arial, Times New Roman and Courier New (or the
// form's own keys fnArial, fnTimesRoman, fnFixedWidth); they are drawn and measured with the
// metric-compatible Liberation faces, so widths match what the designs were made for.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QFont;

// The Windows face a form's font key stands for: "fnFixedWidth" Courier New, "fnTimesRoman"
// Times New Roman, anything else (fnArial included) Arial; compared case-insensitively.
QString PdfFormFontFace(const QString& fontKey);
// The installed face that draws a Windows face: Arial -> Liberation Sans, Times New Roman ->
// Liberation Serif, Courier New -> Liberation Mono (case-insensitive); any other name is kept.
QString LiberationFace(const QString& windowsFace);
// A font of that Windows face at the point size, mapped to its Liberation face.
QFont PdfFont(const QString& windowsFace, double pointSize, bool bold = false, bool italic = false);

// One thing drawn on a panel: a text in its rectangle, a line or box, or a picture.
struct TPRItem {
    enum Kind { Text, Rect, Image } kind = Text;
    QRectF rect;
    QString text;
    QString fontFace = QStringLiteral("Arial");
    double fontSize = 10;
    bool bold = false, italic = false;
    QColor color = Qt::black;
    int alignment = 0; // Qt::Alignment flags
    QImage image;
};

class TPRPage;

// A band of a page: position on the page and the items drawn into it, in drawing order.
class TPRLayoutPanel {
public:
    explicit TPRLayoutPanel(TPRPage* parent = nullptr) : Parent(parent) {}
    TPRPage* Parent = nullptr;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    std::vector<TPRItem> Items;
};

// One page: its size in points and its panels (owned).
class TPRPage {
public:
    bool Visible = true;
    double Width = 612, Height = 792;
    std::vector<std::unique_ptr<TPRLayoutPanel>> Panels;
    TPRLayoutPanel* AddPanel();
};

// The plain owner of the template page and of every page built during a run; freeing it frees
// them all.
class TPRPageOwner {
public:
    TPRPage* AddPage();
    const std::vector<std::unique_ptr<TPRPage>>& Pages() const { return FPages; }
    void Clear() { FPages.clear(); }

private:
    std::vector<std::unique_ptr<TPRPage>> FPages;
};

// The component that writes pages into a PDF file.
class TPReport {
public:
    explicit TPReport(TPRPage* owner = nullptr) : Owner(owner) {}
    TPRPage* Owner = nullptr;
    QString FileName;
    // The pages to write, in print order (not owned).
    std::vector<TPRPage*> PrintPages;
};
