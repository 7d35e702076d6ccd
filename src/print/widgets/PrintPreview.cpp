/*
 * Builds the two preview widgets and the printer settings dialog, and installs them as the hooks
 * through which the print code opens them. Both previews take their page bar from
 * TPreviewBar::BuildBar and keep a zero-based page index in FIdx, while the page box lists numbers
 * from 1. The button handlers check FIdx against the page range and then call ShowPage, which
 * stores the new index and fetches the page from the report or the text printer. Both previews
 * hold a reference to that object, so it has to outlive them. The settings dialog edits a
 * TPrinterSettings in place and reports its outcome through OkClicked.
 */
#include "PrintPreview.h"

#include "Errors.h"
#include "Format.h"
#include "UDosPrint.h"
#include "UPrintReport.h"
#include "UserInterface.h"
#include "uTPrinterSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes one flat button of the page bar and appends it to row, so the order of the calls is the
// order on screen. The parent owns the button.
QToolButton* Button(QWidget* parent, const QString& caption, QHBoxLayout* row)
{
    auto* b = new QToolButton(parent);
    b->setText(caption);
    b->setAutoRaise(true);
    b->setFixedWidth(100);
    row->addWidget(b);
    return b;
}

// Joins the title and the word "Preview" as they stand, so a space between them has to come from
// the title.
QLabel* CaptionBar(QWidget* parent, const QString& title)
{
    auto* l = new QLabel(title + QStringLiteral("Preview"), parent);
    l->setObjectName(QStringLiteral("TopPanel"));
    l->setFixedHeight(22);
    QFont f(QStringLiteral("Arial"), 11);
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: white; background: #336"));
    return l;
}

}  // namespace

// ---- Page preview ------------------------------------------------------------------------------

QHBoxLayout* TPreviewBar::BuildBar(QWidget* form, QVBoxLayout* v, const QString& title)
{
    // Fills the members of TPreviewBar with widgets that form owns through Qt parenting. No
    // stretch is added to the row, so a caller can append its own buttons first and then add the
    // stretch that keeps everything to the left.
    TopPanel = CaptionBar(form, title);
    v->addWidget(TopPanel);
    ToolPanel = new QWidget(form);
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    ToolPanel->setFixedHeight(25);
    v->addWidget(ToolPanel);
    auto* row = new QHBoxLayout(ToolPanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    BtnFirst = Button(ToolPanel, QStringLiteral("&First Page"), row);
    BtnPrev = Button(ToolPanel, QStringLiteral("&Prev Page"), row);
    BtnNext = Button(ToolPanel, QStringLiteral("&Next Page"), row);
    BtnLast = Button(ToolPanel, QStringLiteral("&Last Page"), row);
    LblGoToPage = new QLabel(QStringLiteral(" Go To Page "), ToolPanel);
    LblGoToPage->setFixedWidth(100);
    row->addWidget(LblGoToPage);
    CmbPgNo = new QComboBox(ToolPanel);
    CmbPgNo->setFixedWidth(100);
    CmbPgNo->setMaxVisibleItems(5);
    row->addWidget(CmbPgNo);
    return row;
}

// Sets up the bar, the scroll area and the page numbers, then draws the first page. The report is
// kept by reference, since later pages are drawn on demand.
TPrintPreviewFrame::TPrintPreviewFrame(TPrintReport& report, QWidget* host) : QWidget(host), FReport(report)
{
    setObjectName(QStringLiteral("FrmPreview"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QHBoxLayout* row = BuildBar(this, v, report.Title);
    BtnFirst->setObjectName(QStringLiteral("BtnFirst"));
    BtnPrev->setObjectName(QStringLiteral("BtnPrev"));
    BtnNext->setObjectName(QStringLiteral("BtnNext"));
    BtnLast->setObjectName(QStringLiteral("BtnLast"));
    LblGoToPage->setObjectName(QStringLiteral("LblGoToPage"));
    CmbPgNo->setObjectName(QStringLiteral("CmbPgNo"));
    row->addStretch(1);
    const QFont btnFont(QStringLiteral("Verdana"), 8);
    for (QWidget* w : {static_cast<QWidget*>(BtnFirst), static_cast<QWidget*>(BtnPrev), static_cast<QWidget*>(BtnNext),
                       static_cast<QWidget*>(BtnLast), static_cast<QWidget*>(LblGoToPage), static_cast<QWidget*>(CmbPgNo)})
        w->setFont(btnFont);
    ScrlPreview = new QScrollArea(this);
    ScrlPreview->setObjectName(QStringLiteral("ScrlPreview"));
    ScrlPreview->setStyleSheet(QStringLiteral("background: white"));
    ImgPreview = new QLabel;
    ImgPreview->setObjectName(QStringLiteral("ImgPreview"));
    ImgPreview->setStyleSheet(QStringLiteral("border: 2px solid red"));
    // The scroll area takes ownership of the label. It does not resize its widget by default,
    // which is why ShowPage sets the label's size itself.
    ScrlPreview->setWidget(ImgPreview);
    v->addWidget(ScrlPreview, 1);

    // The spool is completed before PageCount is read, because the page box is filled once here
    // and not updated later.
    report.CompleteSpool();
    for (int i = 1; i <= report.PageCount(); ++i)
        CmbPgNo->addItem(QString::number(i));
    if (CmbPgNo->count() > 0)
        CmbPgNo->setCurrentIndex(0);
    connect(BtnFirst, &QToolButton::clicked, this, &TPrintPreviewFrame::FirstPageClick);
    connect(BtnPrev, &QToolButton::clicked, this, &TPrintPreviewFrame::PrevPageClick);
    connect(BtnNext, &QToolButton::clicked, this, &TPrintPreviewFrame::NextPageClick);
    connect(BtnLast, &QToolButton::clicked, this, &TPrintPreviewFrame::LastPageClick);
    // textActivated fires for a choice by the user and not for an index set in code, so filling
    // the box does not call PageNoChange.
    connect(CmbPgNo, &QComboBox::textActivated, this, &TPrintPreviewFrame::PageNoChange);
    // A host with a layout sizes the frame from then on. Without a layout the frame takes the
    // host's present rectangle once and does not follow later resizing. With no host the frame is
    // left without a parent.
    if (host && host->layout())
        host->layout()->addWidget(this);
    else if (host)
        setGeometry(host->rect());
    ShowPage(0);
}

int TPrintPreviewFrame::PageCount() const
{
    return FReport.PageCount();
}

// Takes a zero-based index and does not check it; the handlers below do that before they call. The
// image is kept in FImage so that PageImage returns what is on screen, and the label is resized to
// it so that the scroll bars fit the page.
void TPrintPreviewFrame::ShowPage(int idx)
{
    FIdx = idx;
    FImage = FReport.DrawPreviewPage(idx);
    ImgPreview->setPixmap(QPixmap::fromImage(FImage));
    ImgPreview->resize(FImage.size());
}

void TPrintPreviewFrame::FirstPageClick()
{
    if (FIdx == 0) {
        ShowMessage(QStringLiteral(" This is the First Page"));
        return;
    }
    ShowPage(0);
}

void TPrintPreviewFrame::PrevPageClick()
{
    if (FIdx == 0) {
        ShowMessage(QStringLiteral(" This is the First Page"));
        return;
    }
    ShowPage(FIdx - 1);
}

// The last index is PageCount() - 1: with 3 pages, FIdx 2 gives the message and FIdx 1 moves on to
// 2. With no pages the limit is -1, so index 0 also ends in the message.
void TPrintPreviewFrame::NextPageClick()
{
    if (FIdx >= PageCount() - 1) {
        ShowMessage(QStringLiteral(" This is the Last Page"));
        return;
    }
    ShowPage(FIdx + 1);
}

void TPrintPreviewFrame::LastPageClick()
{
    if (FIdx >= PageCount() - 1) {
        ShowMessage(QStringLiteral(" This is the Last Page"));
        return;
    }
    ShowPage(PageCount() - 1);
}

// Turns the chosen number into an index, so "3" shows index 2. The comparison uses FIdx and not
// the box's previous entry, because the page buttons change FIdx without moving the box. Text that
// is not a number becomes 0 and fails the range test, so nothing happens.
void TPrintPreviewFrame::PageNoChange(const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    const int n = text.trimmed().toInt();
    if (n - 1 == FIdx) {
        ShowMessage(QStringLiteral(" This is the Same Page"));
        return;
    }
    if (n >= 1 && n <= PageCount())
        ShowPage(n - 1);
}

// ---- Text preview ------------------------------------------------------------------------------

TDosPreviewForm::TDosPreviewForm(TDosPrint& printer, QWidget* parent) : QWidget(parent), FPrinter(printer)
{
    // Builds the text window in the same order as the page frame: bar, view, page numbers,
    // signals, first page. Only the construction is done here; showing the window is left to the
    // caller.
    setObjectName(QStringLiteral("FrmPreview"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QHBoxLayout* row = BuildBar(this, v, printer.Title);
    // Goes in after the shared bar widgets and before the stretch, so it sits right behind the
    // page box.
    BtnClose = Button(ToolPanel, QStringLiteral("&Close Preview"), row);
    row->addStretch(1);
    PreviewRichEdit = new QPlainTextEdit(this);
    PreviewRichEdit->setObjectName(QStringLiteral("PreviewRichEdit"));
    PreviewRichEdit->setReadOnly(true);
    // Wrapping would break the columns of the report, which line up through the fixed-pitch font
    // and unbroken lines.
    PreviewRichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(9);
    PreviewRichEdit->setFont(fixed);
    v->addWidget(PreviewRichEdit, 1);

    // The page index is built before DosPageCount fills the box; NextPageClick and LastPageClick
    // read their limit from DosPgIndex as well.
    printer.BuildDosPageIndex();
    for (int i = 1; i <= printer.DosPageCount(); ++i)
        CmbPgNo->addItem(QString::number(i));
    connect(BtnFirst, &QToolButton::clicked, this, &TDosPreviewForm::FirstPageClick);
    connect(BtnPrev, &QToolButton::clicked, this, &TDosPreviewForm::PrevPageClick);
    connect(BtnNext, &QToolButton::clicked, this, &TDosPreviewForm::NextPageClick);
    connect(BtnLast, &QToolButton::clicked, this, &TDosPreviewForm::LastPageClick);
    connect(BtnClose, &QToolButton::clicked, this, &QWidget::close);
    connect(CmbPgNo, &QComboBox::textActivated, this, &TDosPreviewForm::PageNoChange);
    // Closing the window must not delete it, because the preview hook creates this form on the
    // stack and destroys it at the end of its scope.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ShowPage(0);
}

QString TDosPreviewForm::PageText() const
{
    return PreviewRichEdit->toPlainText();
}

// Shows the lines of page k, counted from 0, as one text. The index goes to DosPreviewPage
// unchecked, so the callers are responsible for its range.
void TDosPreviewForm::ShowPage(int k)
{
    FIdx = k;
    PreviewRichEdit->setPlainText(FPrinter.DosPreviewPage(k).join(u'\n'));
}

void TDosPreviewForm::FirstPageClick()
{
    if (FIdx == 0) {
        ShowMessage(QStringLiteral("This is the First Page !!!"));
        return;
    }
    ShowPage(0);
}

void TDosPreviewForm::PrevPageClick()
{
    if (FIdx - 1 < 0) {
        ShowMessage(QStringLiteral("This is the First Page !!!"));
        FIdx = 0;
        return;
    }
    ShowPage(FIdx - 1);
}

// DosPgIndex is taken to hold one entry more than there are pages, so the last page has index p -
// 2. With 4 entries the pages are 0 to 2: from 1 the step to 2 is allowed, from 2 it gives the
// message. The max keeps FIdx at 0 when the list has fewer than two entries.
void TDosPreviewForm::NextPageClick()
{
    const int p = int(FPrinter.DosPgIndex.size());
    if (FIdx + 1 > p - 2) {
        ShowMessage(QStringLiteral("This is the Last Page !!!"));
        FIdx = std::max(0, p - 2);
        return;
    }
    ShowPage(FIdx + 1);
}

// Uses the same limit as NextPageClick. For an empty list p - 2 is negative, so the message
// appears and ShowPage is not reached.
void TDosPreviewForm::LastPageClick()
{
    const int p = int(FPrinter.DosPgIndex.size());
    if (FIdx >= p - 2) {
        ShowMessage(QStringLiteral("This is the Last Page !!!"));
        return;
    }
    ShowPage(p - 2);
}

// The box offers 1 to DosPageCount, and the number less one is the index. Choosing the page
// already shown loads it again without a message.
void TDosPreviewForm::PageNoChange(const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    ShowPage(text.trimmed().toInt() - 1);
}

// ---- Settings dialog ---------------------------------------------------------------------------

QWidget* CreatePrinterSettingsDialog(TPrinterSettings& ps, QWidget* parent)
{
    // The dialog and its controls are filled from ps once, here; ps gets its values back when OK
    // is accepted. The object names let a caller find the controls, since no pointers to them are
    // handed out.
    auto* dlg = new QDialog(parent);
    dlg->setObjectName(QStringLiteral("PrinterSettingsDialog"));
    dlg->setWindowTitle(ps.DialogCaption);
    dlg->setFixedSize(428, 350);
    auto* paper = new QGroupBox(QStringLiteral(" Paper "), dlg);
    paper->setGeometry(10, 10, 400, 115);
    (new QLabel(QStringLiteral("Size"), paper))->setGeometry(26, 28, 26, 13);
    (new QLabel(QStringLiteral("Width \""), paper))->setGeometry(26, 57, 40, 13);
    (new QLabel(QStringLiteral("Length \""), paper))->setGeometry(210, 57, 40, 13);
    (new QLabel(QStringLiteral("Source "), paper))->setGeometry(26, 87, 40, 13);
    auto* size = new QComboBox(paper);
    size->setObjectName(QStringLiteral("SizeCmbBox"));
    size->setGeometry(89, 20, 273, 21);
    size->addItems(ps.SlPaperSizeName);
    // The stored size is matched by name without regard to case, and the first match wins. An
    // unknown size falls back to the first entry.
    int sel = 0;
    for (int i = 0; i < ps.SlPaperSizeName.size(); ++i)
        if (ps.SlPaperSizeName[i].compare(ps.Size, Qt::CaseInsensitive) == 0) {
            sel = i;
            break;
        }
    size->setCurrentIndex(sel);
    // The width and length are shown for a custom size alone; for another size the fields start
    // empty.
    const bool custom = ps.Size.trimmed().toUpper() == QStringLiteral("CUSTOM");
    auto* width = new QLineEdit(custom ? FloatToStr(ps.CustomPaperWidth) : QString(), paper);
    width->setObjectName(QStringLiteral("edtPaperWidth"));
    width->setGeometry(89, 52, 100, 20);
    auto* length = new QLineEdit(custom ? FloatToStr(ps.CustomPaperLength) : QString(), paper);
    length->setObjectName(QStringLiteral("edtPaperLength"));
    length->setGeometry(261, 52, 100, 20);
    auto* source = new QComboBox(paper);
    source->setObjectName(QStringLiteral("SourceCmbBox"));
    source->setGeometry(89, 83, 273, 21);
    source->addItems({QStringLiteral("Auto sheet feeder"), QStringLiteral("Manual feed")});
    // A source other than "Manual feed" in any case, including an empty one, selects the automatic
    // feeder.
    source->setCurrentIndex(ps.Source.toUpper() == QStringLiteral("MANUAL FEED") ? 1 : 0);
    auto* copiesBox = new QGroupBox(QStringLiteral(" Paper "), dlg);
    copiesBox->setGeometry(10, 136, 400, 40);
    (new QLabel(QStringLiteral("No Of Copies "), copiesBox))->setGeometry(50, 15, 66, 13);
    auto* copies = new QLineEdit(ps.NoOfCopies > 0 ? QString::number(ps.NoOfCopies) : QStringLiteral("1"), copiesBox);
    copies->setObjectName(QStringLiteral("edtNoOfCopies"));
    copies->setGeometry(130, 12, 49, 21);
    auto* orient = new QGroupBox(QStringLiteral(" Orientation "), dlg);
    orient->setGeometry(10, 184, 146, 85);
    auto* portrait = new QRadioButton(QStringLiteral(" Portrait "), orient);
    portrait->setObjectName(QStringLiteral("PortraitRB"));
    portrait->setGeometry(20, 20, 90, 20);
    auto* landscape = new QRadioButton(QStringLiteral(" Landscape "), orient);
    landscape->setObjectName(QStringLiteral("LandScapeRB"));
    landscape->setGeometry(20, 50, 90, 20);
    (ps.Orientation.trimmed().toUpper() == QStringLiteral("LANDSCAPE") ? landscape : portrait)->setChecked(true);
    auto* margins = new QGroupBox(QStringLiteral(" Margin (Inches) "), dlg);
    margins->setGeometry(180, 184, 230, 85);
    (new QLabel(QStringLiteral("Left "), margins))->move(11, 23);
    (new QLabel(QStringLiteral("Right"), margins))->move(125, 23);
    (new QLabel(QStringLiteral("Top"), margins))->move(11, 55);
    (new QLabel(QStringLiteral("Bottom"), margins))->move(125, 55);
    auto edit = [&](const char* name, float v, int x, int y) {
        auto* e = new QLineEdit(FloatToStr(v), margins);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(x, y, 46, 21);
        return e;
    };
    auto* left = edit("edtLeft", ps.Left, 56, 19);
    auto* right = edit("edtRight", ps.Right, 163, 19);
    auto* top = edit("edtTop", ps.Top, 56, 51);
    auto* bottom = edit("edtBottom", ps.Bottom, 163, 51);
    auto* show = new QCheckBox(QStringLiteral("Show Printer Dialog before printing"), dlg);
    show->setObjectName(QStringLiteral("chkShowPrinterDialog"));
    show->setGeometry(35, 283, 250, 20);
    show->setChecked(ps.ShowPrinterDialog);
    auto* ok = new QPushButton(QStringLiteral(" &Ok "), dlg);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(236, 281, 75, 25);
    auto* cancel = new QPushButton(QStringLiteral(" &Cancel "), dlg);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(326, 281, 75, 25);

    // The custom fields can be edited only while CUSTOM is the chosen size.
    auto sizeClick = [size, width, length]() {
        const bool on = size->currentText().trimmed().toUpper() == QStringLiteral("CUSTOM");
        width->setEnabled(on);
        length->setEnabled(on);
    };
    QObject::connect(size, &QComboBox::currentIndexChanged, dlg, sizeClick);
    // Called once by hand, because the index was set before the signal was connected and the
    // fields need their starting state.
    sizeClick();
    // Cleared at the start so that leaving by Cancel or Escape reads as false; the OK handler is
    // the one place here that sets it.
    ps.OkClicked = false;
    // An empty field counts as 0. Exceptions from the conversion end in the OK handler's catch,
    // which shows the message and leaves the dialog open.
    auto num = [](QLineEdit* e) { return e->text().trimmed().isEmpty() ? 0.0 : StrToFloat(e->text().trimmed()); };
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    // The control pointers are copied, but ps is captured by reference and must live as long as
    // the dialog.
    QObject::connect(ok, &QPushButton::clicked, dlg, [=, &ps]() {
        try {
            const bool isCustom = size->currentText().trimmed().toUpper() == QStringLiteral("CUSTOM");
            double w = 0, l = 0;
            if (isCustom) {
                w = num(width);
                l = num(length);
                bool widthBad = false;
                // A custom size is checked before the first write to ps, so a rejected size leaves
                // the settings as they were. The focus goes to the field that widthBad points out.
                const QString msg = TPrinterSettings::CheckCustomSize(w, l, widthBad);
                if (!msg.isEmpty()) {
                    ShowMessage(msg);
                    (widthBad ? width : length)->setFocus();
                    return;
                }
            }
            ps.Size = size->currentText();
            ps.Source = source->currentText();
            ps.Orientation = landscape->isChecked() ? QStringLiteral("Landscape") : QStringLiteral("Portrait");
            ps.Top = float(num(top));
            ps.Left = float(num(left));
            ps.Right = float(num(right));
            ps.Bottom = float(num(bottom));
            ps.NoOfCopies = copies->text().trimmed().isEmpty() ? 1 : StrToInt(copies->text().trimmed());
            // The custom measures are reset to 0 for a standard size, so old values do not stay
            // behind.
            ps.CustomPaperWidth = isCustom ? w : 0;
            ps.CustomPaperLength = isCustom ? l : 0;
            ps.ShowPrinterDialog = show->isChecked();
            ps.OkClicked = true;
            dlg->accept();
        } catch (const std::exception& e) {
            ShowMessage(ErrorMessage(e));
        }
    });
    return dlg;
}

void InstallPrintPreviews()
{
    // The text printer is tested first, since it is itself a TPrintReport and would otherwise get
    // the page frame.
    TPrintReport::PreviewHook = [](TPrintReport& r) {
        if (auto* dos = dynamic_cast<TDosPrint*>(&r)) {
            TDosPreviewForm form(*dos);
            form.setWindowModality(Qt::ApplicationModal);
            form.showMaximized();
            // showMaximized returns at once. The local loop holds the hook here, and with it the
            // form on the stack, until Close Preview is clicked.
            QEventLoop loop;
            QObject::connect(form.BtnClose, &QToolButton::clicked, &loop, &QEventLoop::quit);
            loop.exec();
            return;
        }
        // ClientPanel must point to a QWidget, as the cast does not check it. The hook returns
        // right away on this path and the frame stays with its host, so the report has to remain
        // alive for as long as the frame does.
        if (auto* host = static_cast<QWidget*>(r.ClientPanel)) {
            new TPrintPreviewFrame(r, host);
            return;
        }
        // The layout is set before the frame is created, because the frame's constructor looks for
        // one in its host. exec blocks, and the frame is destroyed together with the dialog.
        QDialog dlg;
        dlg.setLayout(new QVBoxLayout);
        new TPrintPreviewFrame(r, &dlg);
        dlg.resize(900, 1000);
        dlg.exec();
    };
}

void InstallPrinterSettingsDialog()
{
    // The cast is valid because CreatePrinterSettingsDialog returns a QDialog. The result comes
    // from OkClicked, and the dialog is freed once the hook returns.
    TPrinterSettings::DialogHook = [](TPrinterSettings& ps) {
        std::unique_ptr<QWidget> dlg(CreatePrinterSettingsDialog(ps));
        static_cast<QDialog*>(dlg.get())->exec();
        return ps.OkClicked;
    };
}
