#pragma once
// The print previews and the printer settings dialog. The page preview is a frame placed in the
// caller's panel and draws one spooled page at a time at 108 pixels per inch; the text preview is
// a window over the dos file in a fixed-pitch font.

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TDosPrint;
class TPrintReport;
class TPrinterSettings;

// The caption bar and the page bar both previews open with: the four page buttons, the
// "Go To Page" label and the page numbers.
struct TPreviewBar {
    QLabel* TopPanel = nullptr;
    QWidget* ToolPanel = nullptr;
    QToolButton *BtnFirst = nullptr, *BtnPrev = nullptr, *BtnNext = nullptr, *BtnLast = nullptr;
    QLabel* LblGoToPage = nullptr;
    QComboBox* CmbPgNo = nullptr;

protected:
    // Builds the bars into form's layout v; the row of the page bar is given back for what the
    // form adds at its end.
    QHBoxLayout* BuildBar(QWidget* form, QVBoxLayout* v, const QString& title);
};

class TPrintPreviewFrame : public QWidget, public TPreviewBar {
    Q_OBJECT
public:
    // Completes the report's spool, builds the frame inside host (may be nullptr) and shows page 1.
    TPrintPreviewFrame(TPrintReport& report, QWidget* host);

    void FirstPageClick();
    void PrevPageClick();
    void NextPageClick();
    void LastPageClick();
    void PageNoChange(const QString& text);
    int PreviewIdx() const { return FIdx; }
    int PageCount() const;
    const QImage& PageImage() const { return FImage; }

    QScrollArea* ScrlPreview = nullptr;
    QLabel* ImgPreview = nullptr;

private:
    void ShowPage(int idx);
    TPrintReport& FReport;
    int FIdx = 0;
    QImage FImage;
};

class TDosPreviewForm : public QWidget, public TPreviewBar {
    Q_OBJECT
public:
    explicit TDosPreviewForm(TDosPrint& printer, QWidget* parent = nullptr);

    void FirstPageClick();
    void PrevPageClick();
    void NextPageClick();
    void LastPageClick();
    void PageNoChange(const QString& text);
    int PreviewIdx() const { return FIdx; }
    QString PageText() const;

    QToolButton* BtnClose = nullptr;
    QPlainTextEdit* PreviewRichEdit = nullptr;

private:
    void ShowPage(int k);
    TDosPrint& FPrinter;
    int FIdx = 0;
};

// Installs the previews as TPrintReport::PreviewHook: a text printer's report opens the text
// preview window modally; a page report opens its frame in ClientPanel (a QWidget) or, without
// one, in a modal window.
void InstallPrintPreviews();
// Installs the settings dialog as TPrinterSettings::DialogHook.
void InstallPrinterSettingsDialog();
// Builds the settings dialog for ps without showing it (tests drive it offscreen).
QWidget* CreatePrinterSettingsDialog(TPrinterSettings& ps, QWidget* parent = nullptr);
