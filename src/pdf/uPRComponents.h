#pragma once
// The page layer the PDF engines lay their documents out on: a plain owner that holds every built
// page, pages with their panels, panels with the components drawn into them, and the report
// component that writes pages into one file. Nothing here is a window.
//
// Units. One unit is one PDF point: the writer works at 72 dots per inch, every page has its own
// size and no writer margins. Positions count from the top-left corner of the page or of the
// panel a component sits on; the page margins place only panels aligned to the top or bottom.
//
// Components are drawn in the order of their parent's children (creation order; BringToFront
// moves one last); invisible ones are not drawn. Names are empty or identifiers, unique among the
// components of one owner ignoring case.
//
// Fonts. Forms and templates name the Windows faces Arial, Times New Roman and Courier New (or the
// form's own keys fnArial, fnTimesRoman, fnFixedWidth); they are drawn and measured with the
// metric-compatible Liberation faces, so widths match what the designs were made for. Faces are
// embedded in the file.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFont;
class QPainter;
class QPdfWriter;
class QPaintDevice;

// The Windows face a form's font key stands for: "fnFixedWidth" Courier New, "fnTimesRoman"
// Times New Roman, anything else (fnArial included) Arial; compared case-insensitively.
QString PdfFormFontFace(const QString& fontKey);
// The installed face that draws a Windows face: Arial -> Liberation Sans, Times New Roman ->
// Liberation Serif, Courier New -> Liberation Mono (case-insensitive); any other name is kept.
QString LiberationFace(const QString& windowsFace);
// A font of that Windows face at the point size, mapped to its Liberation face.
QFont PdfFont(const QString& windowsFace, double pointSize, bool bold = false, bool italic = false);

// One thing drawn on a prepared report page: a text in its rectangle, a line or box, or a picture.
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
    // The value of the one field of a number kind the text shows, for outputs that keep numbers
    // as numbers (a workbook's number cell) whatever the display's marks; none for other texts.
    std::optional<double> number;
};

// The names of the components of one owner: empty, or an identifier unique ignoring case.
class TPRNames {
public:
    // Raises when the name is not empty and not an identifier, or already taken.
    void Register(const QString& name);
    void Clear() { FNames.clear(); }

private:
    QSet<QString> FNames;
};

class TPRContainer;

// What every drawn component has.
class TPRControl {
public:
    virtual ~TPRControl() = default;
    virtual QString ClassName() const = 0;
    QString Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    TPRContainer* Parent = nullptr;
    // Draws the component with its top-left corner at (x, y) of the page.
    virtual void Draw(QPainter& p, double x, double y) = 0;
};

// A component that holds others (owned), drawn in their order.
class TPRContainer : public TPRControl {
public:
    const std::vector<std::unique_ptr<TPRControl>>& Children() const { return FChildren; }
    // Adds a component of the class, registered under the name in names.
    template <typename T>
    T* Add(TPRNames& names, const QString& name)
    {
        names.Register(name);
        auto c = std::make_unique<T>();
        c->Name = name;
        c->Parent = this;
        T* r = c.get();
        FChildren.push_back(std::move(c));
        return r;
    }
    void BringToFront(TPRControl* c);
    // The names of the components the container owns itself.
    TPRNames OwnNames;
    TPRControl* FindChild(const QString& name) const;
    void Draw(QPainter& p, double x, double y) override;

protected:
    void DrawChildren(QPainter& p, double x, double y);

private:
    std::vector<std::unique_ptr<TPRControl>> FChildren;
};

enum class TPRAlignment { Left, Right, Center };
enum class TPRPanelAlign { None, Top, Bottom };

// Text attributes shared by texts and labels.
class TPRTextControl : public TPRControl {
public:
    QString FontName = QStringLiteral("Arial"); // a Windows face
    double FontSize = 10;
    bool FontBold = false, FontItalic = false;
    QColor FontColor = Qt::black;
    QFont Font() const;

protected:
    // The font and its metrics on the device, kept while the attributes stay the same: rows of
    // a grid panel draw the same components many times.
    const QFont& CachedFont() const;
    const class QFontMetricsF& Metrics(const QPaintDevice* device) const;

private:
    struct TFontCache;
    mutable std::shared_ptr<TFontCache> FCache;
};

// A block of text wrapped at words within its width; each CR and each LF breaks the line.
class TPRText : public TPRTextControl {
public:
    QString ClassName() const override { return QStringLiteral("TPRText"); }
    QString Text;
    bool WordWrap = true;
    // The lines the text is drawn in.
    QStringList Lines() const;
    void Draw(QPainter& p, double x, double y) override;
};

// One line, aligned within its width, clipped to its box on request.
class TPRLabel : public TPRTextControl {
public:
    QString ClassName() const override { return QStringLiteral("TPRLabel"); }
    QString Caption;
    TPRAlignment Alignment = TPRAlignment::Left;
    bool Clipping = false;
    void Draw(QPainter& p, double x, double y) override;
};

// An outline. LineWidth 0 draws a hairline; LineStyle is the pen style 0 solid, 1 dash, 2 dot,
// 3 dash-dot, 4 dash-dot-dot, 5 nothing, 6 inside frame. A box one unit high or wide is drawn
// as one line (a rule).
class TPRRect : public TPRControl {
public:
    QString ClassName() const override { return QStringLiteral("TPRRect"); }
    QColor LineColor = Qt::black;
    double LineWidth = 1;
    int LineStyle = 0;
    void Draw(QPainter& p, double x, double y) override;
};

// A picture stretched to its box; an empty picture draws nothing.
class TPRImage : public TPRControl {
public:
    QString ClassName() const override { return QStringLiteral("TPRImage"); }
    QImage Picture;
    // Loads the picture; an empty file gives an empty picture; a file that is no picture raises.
    void LoadFromFile(const QString& path);
    void Draw(QPainter& p, double x, double y) override;
};

// A band of a page.
class TPRLayoutPanel : public TPRContainer {
public:
    TPRLayoutPanel() = default;
    explicit TPRLayoutPanel(class TPRPage* page) : Page(page) {}
    QString ClassName() const override { return QStringLiteral("TPRLayoutPanel"); }
    class TPRPage* Page = nullptr;
    TPRPanelAlign Align = TPRPanelAlign::None;
};

// A panel that prints its children once per row, each row one row height (Height / RowCount)
// lower, firing its events around the rows; what a handler changes shows in that row.
class TPRGridPanel : public TPRContainer {
public:
    QString ClassName() const override { return QStringLiteral("TPRGridPanel"); }
    int ColCount = 1, RowCount = 1, Tag = 0;
    std::function<void(TPRGridPanel*)> BeforePrint, AfterPrint;
    std::function<void(TPRGridPanel*, int row)> BeforePrintChild, AfterPrintChild;
    void Draw(QPainter& p, double x, double y) override;
};

// What a page's print event draws on: texts at PDF coordinates (baseline y from the bottom).
class TPRCanvas {
public:
    TPRCanvas(QPainter& p, double pageHeight) : FP(p), FHeight(pageHeight) {}
    void TextOut(double x, double y, const QString& text);
    QPainter& Painter() { return FP; }

private:
    QPainter& FP;
    double FHeight;
};

// One page: its size in points, its margins, its panels (owned) and its further components.
class TPRPage {
public:
    QString Name;
    bool Visible = true;
    double Top = 0;
    double Width = 612, Height = 792;
    double MarginTop = 0, MarginLeft = 0, MarginBottom = 0, MarginRight = 0;
    std::vector<std::unique_ptr<TPRLayoutPanel>> Panels;
    std::function<void(TPRPage*, TPRCanvas&)> OnPrintPage;
    TPRLayoutPanel* AddPanel();
    TPRLayoutPanel* Panel(const QString& name) const;
    // Frees the panel and everything on it.
    void RemovePanel(TPRLayoutPanel* panel);
    // Draws the page at the painter's origin.
    void Draw(QPainter& p);
};

// The plain owner of pages and of the names of the components it owns; freeing it frees them.
class TPRPageOwner {
public:
    TPRPage* AddPage();
    const std::vector<std::unique_ptr<TPRPage>>& Pages() const { return FPages; }
    TPRPage* Page(const QString& name) const;
    void Clear()
    {
        FPages.clear();
        Names.Clear();
    }
    TPRNames Names;

private:
    std::vector<std::unique_ptr<TPRPage>> FPages;
};

// Writes pages into a PDF file: BeginDoc, Print(page) per page, EndDoc. The file is written
// beside its name and renamed in when the document ends, so a failed run leaves no file.
class TPReport {
public:
    explicit TPReport(TPRPage* owner = nullptr);
    ~TPReport();
    TPReport(const TPReport&) = delete;
    TPReport& operator=(const TPReport&) = delete;
    TPRPage* Owner = nullptr;
    QString FileName;
    // The page number being printed, from 1.
    int PageNumber = 0;
    // Raises when the fonts or the picture writer the layer needs are missing.
    static void CheckPlatform();
    void BeginDoc();
    void Print(TPRPage* page);
    // Raises "Unable to write the PDF file " + FileName when the file cannot be written.
    void EndDoc();
    // Drops an unfinished document.
    void Abort();

private:
    struct TDoc;
    std::unique_ptr<TDoc> FDoc;
};
