// The go-online window and its progress view.
#include "uGoOnLineSaveTstruct.h"

#include "CheckListControls.h"
#include "ClientDataSet.h"
#include "Errors.h"
#include "DateTime.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDesignerKit.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uIviewOnline.h"
#include "uMenuPlacement.h"
#include "uQvProvider.h"
#include "uStructInTable.h"
#include "uStructOnline.h"
#include "uGoOnLineListParts.h"
#include "uXDS.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// QvOnLineStatus keeps names of up to this many characters.
constexpr int kStatusNameWidth = 10;

// One row per structure type and name is kept by SaveStructureStatus's lookup, as the DDL declares
// no key. StructName must stay as wide as kStatusNameWidth, because ConvertSelected refuses longer
// names on the strength of that constant.
const char* const kStatusDdl =
    "CREATE TABLE QvOnLineStatus(StructType varchar(10),StructName varchar(10), StructCaption varchar(300), "
    "UpdatedOn Timestamp,ConvertedOn Timestamp,Convertedby varchar(100), status varchar(10), ErrDetails Text)";
const char* const kValidationDdl =
    "CREATE TABLE QvOnlineValidation(StructType varchar(10), StructName varchar(10),StructCaption varchar(300),"
    "ValidatedOn timestamp,Validatedby varchar(100), status varchar(10),ErrDetails text)";

QCheckBox* Box(QWidget* parent, const char* name, const QString& caption, int x, int y, int w)
{
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, 20);
    return b;
}

// Qt makes radio buttons with the same parent exclusive, so the parent picks the group: rbConvert
// and rbValidation share gbOptions, while the three rbShow buttons share pnlConvertion and switch
// independently of them.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& caption, int x, int y, int w)
{
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, 20);
    return b;
}

} // namespace

// ---- Progress view ------------------------------------------------------------------------------

TProgressBarView::TProgressBarView(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool)
{
    setObjectName(QStringLiteral("ProgressBarView"));
    setFixedSize(544, 88);
    auto* panel = new QFrame(this);
    panel->setGeometry(0, 0, 544, 88);
    panel->setStyleSheet(QStringLiteral("background-color: #FFFBF0;"));
    PrgrssLbl = new QLabel(QStringLiteral("Please wait, Processing..."), panel);
    PrgrssLbl->setObjectName(QStringLiteral("PrgrssLbl"));
    PrgrssLbl->setGeometry(10, 6, 524, 26);
    PrgrssLbl->setStyleSheet(QStringLiteral("color: maroon; font-family: 'Times New Roman'; font-size: 20px;"));
    PrgrssBar = new QProgressBar(panel);
    PrgrssBar->setObjectName(QStringLiteral("PrgrssBar"));
    PrgrssBar->setGeometry(10, 36, 524, 18);
    PrgrssBar->setTextVisible(false);
    PrgrssBar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: red; }"));
    BottomLbl = new QLabel(QStringLiteral("  Please press <Escape> key to cancel the process"), panel);
    BottomLbl->setObjectName(QStringLiteral("BottomLbl"));
    BottomLbl->setGeometry(0, 62, 544, 26);
    // The view's own centre is subtracted from the screen's to get the top-left corner: on a
    // 1920x1080 screen at the origin, (959,539) minus (271,43) gives (688,496).
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

// ---- The window ---------------------------------------------------------------------------------

TfmGoOnLineSaveTstruct::TfmGoOnLineSaveTstruct(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmGoOnLineSaveTstruct"));
    setWindowTitle(QStringLiteral("Save Structures"));
    setFixedSize(981, 501);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    gbOptions = new QGroupBox(this);
    gbOptions->setObjectName(QStringLiteral("gbOptions"));
    gbOptions->setGeometry(0, 0, 981, 36);
    QFont bold = font();
    bold.setBold(true);
    rbConvert = Radio(gbOptions, "rbConvert", QStringLiteral("Convertion"), 10, 8, 120);
    rbValidation = Radio(gbOptions, "rbValidation", QStringLiteral("Validation"), 140, 8, 120);
    rbConvert->setFont(bold);
    rbValidation->setFont(bold);
    pnlConvertion = new QWidget(this);
    pnlConvertion->setObjectName(QStringLiteral("pnlConvertion"));
    // Both panels take the same rectangle and exactly one is meant to be visible. The heights add
    // up to the fixed window: 36 for the options, 443 for a panel and 22 for the status bar make
    // 501.
    pnlConvertion->setGeometry(0, 36, 981, 443);
    pnlValidation = new QWidget(this);
    pnlValidation->setObjectName(QStringLiteral("pnlValidation"));
    pnlValidation->setGeometry(0, 36, 981, 443);
    pnlValidation->hide();
    rbShowAll = Radio(pnlConvertion, "rbShowAll", QStringLiteral("Show all"), 10, 4, 100);
    rbShowError = Radio(pnlConvertion, "rbShowError", QStringLiteral("Show error"), 120, 4, 100);
    rbShowToBeMoved = Radio(pnlConvertion, "rbShowToBeMoved", QStringLiteral("Show to be moved"), 230, 4, 150);
    btnEdSearch = SearchEdit(pnlConvertion, "btnEdSearch", 700, 2);
    sbSearch = FindButton(pnlConvertion, "sbSearch", 945, 2);
    listStructures = NewCheckListView(pnlConvertion, "listStructures",
                                      {QStringLiteral("Type"), QStringLiteral("Transid"), QStringLiteral("Caption"),
                                       QStringLiteral("ModifiedOn"), QStringLiteral("ConvertedOn"), QStringLiteral("Status")});
    listStructures->setGeometry(10, 28, 961, 340);
    // Seven widths for six captions: column 0 holds the check box, so the data starts at 1. Type
    // is 1, Transid 2, Caption 3, ModifiedOn 4, ConvertedOn 5 and Status 6, and the saving code
    // reads and writes the cells by these numbers.
    const int widths[] = {26, 65, 125, 225, 148, 148, 200};
    for (int i = 0; i < 7; ++i)
        listStructures->setColumnWidth(i, widths[i]);
    chkListStructures = NewSelectAllBox(listStructures, "chkListStructures");
    checks = std::make_unique<TCheckList>(listStructures, chkListStructures);
    PrepareList(listStructures);
    chkTStruct = Box(pnlConvertion, "chkTStruct", QStringLiteral("Show Tstructs"), 10, 374, 120);
    chkIview = Box(pnlConvertion, "chkIview", QStringLiteral("Show Iviews"), 140, 374, 120);
    chkTStruct->setChecked(true);
    chkIview->setChecked(true);
    chkdwb = Box(pnlConvertion, "chkdwb", QStringLiteral("For Developer Work Bench"), 270, 374, 200);
    chkwidgettocard = Box(pnlConvertion, "chkwidgettocard", QStringLiteral("Convert Widget to Card"), 10, 398, 200);
    chkVariables = Box(pnlConvertion, "chkVariables", QStringLiteral("Convert App Variables/Params"), 220, 398, 220);
    chkPages = Box(pnlConvertion, "chkPages", QStringLiteral("Convert Pages"), 450, 398, 140);
    chkCustomDatatype = Box(pnlConvertion, "chkCustomDatatype", QStringLiteral("Convert CustomDatatype"), 600, 398, 200);
    sbsave = new QPushButton(QStringLiteral("&Save"), pnlConvertion);
    sbsave->setObjectName(QStringLiteral("sbsave"));
    sbsave->setGeometry(800, 412, 80, 26);
    sbCancel = new QPushButton(QStringLiteral("&Cancel"), pnlConvertion);
    sbCancel->setObjectName(QStringLiteral("sbCancel"));
    sbCancel->setGeometry(890, 412, 80, 26);
    // Return in the search field ends the typing there, not the form: no button is the dialog's
    // default.
    sbsave->setAutoDefault(false);
    sbCancel->setAutoDefault(false);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(0, 479, 981, 22);
    StatusBar->setSizeGripEnabled(false);
    pb = new QProgressBar(StatusBar);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setFixedWidth(200);
    StatusBar->addPermanentWidget(pb);
    pb->hide();
    BuildValidationPanel();

    // Handlers such as sbsaveClick throw to report a problem, and Qt does not support exceptions
    // leaving a slot, so they run through RunGuarded. The toggled signal also fires when a button
    // goes off and when code calls setChecked, which FormShow relies on.
    connect(rbConvert, &QRadioButton::toggled, this, [this] { RunGuarded([this] { rbConvertClick(); }); });
    connect(rbValidation, &QRadioButton::toggled, this, [this] { RunGuarded([this] { rbValidationClick(); }); });
    connect(rbShowAll, &QRadioButton::toggled, this, [this] { RunGuarded([this] { rbShowAllClick(); }); });
    connect(rbShowError, &QRadioButton::toggled, this, [this] { RunGuarded([this] { rbShowErrorClick(); }); });
    connect(rbShowToBeMoved, &QRadioButton::toggled, this, [this] { RunGuarded([this] { rbShowToBeMovedClick(); }); });
    connect(sbSearch, &QToolButton::clicked, this, [this] { RunGuarded([this] { sbSearchClick(); }); });
    connect(listStructures->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { RunGuarded([this, c] { listStructuresColumnClick(c); }); });
    // These two use clicked, not toggled, so a setChecked from code does not run the handlers.
    connect(chkTStruct, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkTStructClick(); }); });
    connect(chkIview, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkIviewClick(); }); });
    connect(sbsave, &QPushButton::clicked, this, [this] { RunGuarded([this] { sbsaveClick(); }); });
    connect(sbCancel, &QPushButton::clicked, this, [this] { sbCancelClick(); });
}

TfmGoOnLineSaveTstruct::~TfmGoOnLineSaveTstruct()
{
    // The filter sits on the application and reads this window's lists, so it comes off before
    // anything is torn down. If the window was never shown, the call does nothing.
    qApp->removeEventFilter(this);
    FormClose();
}

// While the progress view is up, ShowStatusText writes there instead, so this returns whatever the
// status bar held before.
QString TfmGoOnLineSaveTstruct::StatusText() const
{
    return StatusBar->currentMessage();
}

void TfmGoOnLineSaveTstruct::Log(const QString& text) const
{
    // The logger hangs at the end of a chain of pointers, any of which may be null; without one
    // the text is dropped silently.
    TGeneralFunctions* gf = Qvpro && Qvpro->dbm ? Qvpro->dbm->gf : nullptr;
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(text);
}

void TfmGoOnLineSaveTstruct::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (FShown)
        return;
    // Set before FormShow, which pumps events: another show event arriving meanwhile, or a later
    // restore from minimised, must not start the loading again.
    FShown = true;
    qApp->installEventFilter(this);
    RunGuarded([this] { FormShow(); });
}

void TfmGoOnLineSaveTstruct::closeEvent(QCloseEvent* e)
{
    // A run in hand finishes first: Escape asks to stop it.
    if (FRunning) {
        // ConvertSelected pumps events between structures, so the title bar's close button can
        // reach this point while the converter is still working on the list.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

bool TfmGoOnLineSaveTstruct::eventFilter(QObject* watched, QEvent* e)
{
    // The lists' own keys and pointer: F3 finds the next, a release on an "Error" status opens
    // the viewer, hovering it shows a link.
    if (e->type() == QEvent::KeyRelease && (watched == listStructures || watched == listValStructures)) {
        // Key events go to the tree widget itself, but mouse events go to its viewport, hence the
        // different objects compared here and below. Nothing is consumed in these branches, so the
        // lists still handle their own events.
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (watched == listStructures)
            RunGuarded([this, key] { listStructuresKeyUp(key); });
        else
            RunGuarded([this, key] { listValStructuresKeyUp(key); });
    } else if (e->type() == QEvent::MouseButtonRelease
               && (watched == listStructures->viewport() || watched == listValStructures->viewport())) {
        const QPoint pos = static_cast<QMouseEvent*>(e)->position().toPoint();
        if (watched == listStructures->viewport())
            RunGuarded([this, pos] { listStructuresMouseUp(pos); });
        else
            RunGuarded([this, pos] { listValStructuresMouseUp(pos); });
    } else if (e->type() == QEvent::MouseMove && watched == listValStructures->viewport()) {
        listValStructuresMouseMove(static_cast<QMouseEvent*>(e)->position().toPoint());
    }
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && isVisible()) {
        // Qt passes a key press first to the native window object and then to the focused widget,
        // and the application filter sees both. The cast gives null for the former, so the
        // question is asked once.
        QWidget* w = qobject_cast<QWidget*>(watched);
        // isAncestorOf stops at a window boundary. The progress view is a window of its own and
        // needs its own test, while Escape pressed in other windows keeps its usual meaning.
        if (w && (w == this || isAncestorOf(w) || (pbar && (w == pbar.get() || pbar->isAncestorOf(w))))) {
            AskCancel();
            // Escape would close the dialog in the middle of a run: it only asks.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Nothing is interrupted here: the answer is stored in a flag that ConvertSelected reads before
// its next row, so the structure in hand is finished first.
bool TfmGoOnLineSaveTstruct::AskCancel()
{
    // The answer overwrites the flag, so a No given before the loop has read an earlier Yes
    // withdraws it.
    IsOnlineProcessAborted =
        MessageDlg(QStringLiteral("Do you want to cancel the process ?"), mtConfirmation, {mbYes, mbNo}, mbNo) == mrYes;
    if (IsOnlineProcessAborted)
        ShowStatusText(QStringLiteral("Please wait.Conversion of structure ") + sCurStructure
                       + QStringLiteral(" has to be completed."));
    return IsOnlineProcessAborted;
}

// The existence of pbar decides where the text goes. Each message also moves its bar one step, and
// QProgressBar ignores a value beyond its maximum, so extra messages leave the bar where it is.
void TfmGoOnLineSaveTstruct::ShowStatusText(const QString& text)
{
    if (pbar) {
        pbar->PrgrssLbl->setText(text);
        pbar->PrgrssBar->setValue(pbar->PrgrssBar->value() + 1);
    } else {
        StatusBar->showMessage(text);
    }
    // The work runs on the interface thread; without pumping events here the text would not be
    // painted and Escape would not be noticed.
    ProcessMessages();
}

void TfmGoOnLineSaveTstruct::StepProgress()
{
    StepProgressBar(pb, ProgressWaitMs);
}

// Runs once, from the first showEvent. The status table must exist before it is queried for
// emptiness, and the structure sets must be open before the list is filled. An automatic
// conversion then runs to its end inside this call.
void TfmGoOnLineSaveTstruct::FormShow()
{
    if (!Qvpro || !defQvpro)
        throw EQvError(QStringLiteral("The going-online window needs both applications"));
    IsOnlineProcessAborted = false;
    sCurStructure.clear();
    ItemHeaderList = std::make_unique<TStringList>();
    DefHeaderList = std::make_unique<TStringList>();
    FStructureCode = QStringLiteral("111111");
    bAutoConversion = false;
    bStructConverted = false;
    // Hidden but ticked: code reading this box sees the option on, and the user cannot change it
    // here.
    chkdwb->hide();
    chkdwb->setChecked(true);
    // The system locale supplies the base, then the application's own short date and time patterns
    // replace the locale's, so this order matters.
    fstring = TFormatSettings::FromLocale(QLocale::system());
    fstring.ShortDateFormat = FormatSettings().ShortDateFormat;
    fstring.ShortTimeFormat = FormatSettings().ShortTimeFormat;
    cxds.reset(defQvpro->dbm->GetXDS(nullptr));
    cxds->SetBuffered(true);
    sxds.reset(defQvpro->dbm->GetXDS(nullptr));
    CheckOnLineStatusTable();
    // The designer structures and tables the conversion writes: whatever the definition
    // application lacks is added, nothing of its own is replaced.
    TDesignerKit::Install(defQvpro);
    OpenStructureSets();
    // A status table that was just created already settles the question, so the query is made only
    // when the table was found.
    if (!bAutoConversion)
        bAutoConversion = IsStatusTableEmpty();
    // From here on ShowStatusText writes to the progress view, because pbar is set.
    if (bAutoConversion) {
        pbar = std::make_unique<TProgressBarView>();
        pbar->show();
        pbar->PrgrssBar->setMaximum(500);
        pbar->PrgrssBar->setValue(1);
    }
    ShowStatusText(QStringLiteral("Loading menu details...."));
    LoadMenuDetails(Qvpro, *ItemHeaderList, *DefHeaderList);
    ShowStatusText(QStringLiteral("Loading application variables...."));
    if (LoadAppVars)
        LoadAppVars(Qvpro);
    ShowStatusText(QStringLiteral("Loading structures...."));
    // setChecked calls the handler through toggled only if the state changes. The direct call
    // covers a button that was already on, and running the handler twice merely shows and hides
    // the same panels again.
    rbConvert->setChecked(true);
    rbConvertClick();
    // Same signal rule, but here the handler is made to run exactly once: directly if the button
    // is already on, otherwise through the toggled signal.
    if (rbShowAll->isChecked())
        rbShowAllClick();
    else
        rbShowAll->setChecked(true);
    if (bAutoConversion) {
        try {
            // Pages are converted in a pass of their own: a ticked option lets sbsaveClick go
            // ahead even with no structure selected.
            chkPages->setChecked(true);
            ShowStatusText(QStringLiteral("Converting pages...."));
            sbsaveClick();
            // ConvertSelected clears the box after its step but leaves it ticked when the run was
            // cancelled; clearing it here keeps pages out of the second pass.
            chkPages->setChecked(false);
            pbar->PrgrssBar->setMaximum(checks->Count());
            pbar->PrgrssBar->setValue(1);
            // click() flips the box instead of setting it. If it was already ticked it ends up
            // unticked, and the loop below then ticks the rows one by one.
            chkListStructures->click();
            if (!chkListStructures->isChecked())
                for (int i = 0; i < checks->Count(); ++i)
                    checks->SetChecked(i, true);
            sbsaveClick();
        } catch (...) {
            // The view is removed before the exception travels on, so it does not stay on screen
            // and later status texts go to the status bar again.
            pbar.reset();
            throw;
        }
        // The progress view goes: how the run ended stays in the status bar.
        pbar.reset();
        // sbsaveClick wrote its closing message to the view that has just been destroyed; FRunEnd
        // is the copy that survives it.
        StatusBar->showMessage(FRunEnd);
    }
    pbar.reset();
}

// A missing status table is taken to mean that nothing has been converted yet, which switches on
// the automatic conversion. Standard exceptions are logged and shown but not passed on, so
// FormShow continues after them.
void TfmGoOnLineSaveTstruct::CheckOnLineStatusTable()
{
    try {
        if (!defQvpro->TableFound(QStringLiteral("QvOnLineStatus"))) {
            bAutoConversion = true;
            defQvpro->ExecSQL(QLatin1String(kStatusDdl), QString(), QString(), false);
        }
        if (!defQvpro->TableFound(QStringLiteral("QvOnlineValidation")))
            defQvpro->ExecSQL(QLatin1String(kValidationDdl), QString(), QString(), false);
    } catch (const std::exception& ex) {
        TGeneralFunctions* gf = Qvpro->dbm->gf;
        const QString m = ErrorMessage(ex);
        if (gf->DoDebug) {
            gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uSaveTStruct\\CheckOnLineStatusTable - ") + m);
            if (gf->DoDebug->Msg)
                gf->DoDebug->Msg(QStringLiteral("Error:") + m);
        }
    }
}

// Borrows the shared cxds dataset and leaves it closed, so a result held in it before the call is
// gone afterwards.
bool TfmGoOnLineSaveTstruct::IsStatusTableEmpty()
{
    cxds->close();
    cxds->SetBuffered(true);
    cxds->CDS->SetCommandText(QStringLiteral("Select structname from QvOnLineStatus"));
    cxds->open();
    const bool empty = cxds->CDS->IsEmpty();
    cxds->close();
    return empty;
}

void TfmGoOnLineSaveTstruct::rbConvertClick()
{
    // The toggled signal also arrives when this button goes off; the panels must not be switched
    // then.
    if (!rbConvert->isChecked())
        return;
    pnlConvertion->show();
    pnlValidation->hide();
}

// Wraps a run for both the Save button and the automatic conversion: it validates the selection,
// marks the run as active, restores the state on success and failure alike, and composes the
// closing message. Errors are rethrown to the caller.
void TfmGoOnLineSaveTstruct::sbsaveClick()
{
    Log(DateTimeToStr(Now()) + QStringLiteral(". Online conversion starts."));
    // Disabled before the first status text, since that pumps events and a second click could
    // otherwise start a run inside this one.
    sbsave->setEnabled(false);
    ShowStatusText(QStringLiteral("Started to save structures"));
    // An Escape answered Yes earlier leaves the flag set, which would stop this run at its first
    // row.
    IsOnlineProcessAborted = false;
    // While this is set, closeEvent and sbCancelClick refuse to close the window under the running
    // loop.
    FRunning = true;
    try {
        TGeneralFunctions* gf = Qvpro->dbm->gf;
        // StartPath is joined without a separator, so it must end in one: "D:/app/" with the
        // application name "demo" gives "D:/app/Structures/demo".
        QDir().mkpath(gf->StartPath + QStringLiteral("Structures"));
        QDir().mkpath(gf->StartPath + QStringLiteral("Structures/") + gf->AppName);
        const int count = checks->CheckedCount();
        const bool options = chkVariables->isChecked() || chkwidgettocard->isChecked() || chkPages->isChecked()
                             || chkCustomDatatype->isChecked();
        // An empty selection is accepted if one of the four conversion options is ticked.
        // Otherwise the message tells an empty list from a list with no ticked rows.
        if (count == 0 && !options)
            throw EQvError(checks->Count() > 0 ? QStringLiteral("Select atleast one structure to convert.")
                                               : QStringLiteral("There are no structures to convert."));
        ConvertSelected(count);
    } catch (...) {
        FRunning = false;
        sbsave->setEnabled(true);
        Log(DateTimeToStr(Now()) + QStringLiteral(". Online conversion ends."));
        throw;
    }
    FRunning = false;
    sbsave->setEnabled(true);
    Log(DateTimeToStr(Now()) + QStringLiteral(". Online conversion ends."));
    // A run whose items failed does not call itself completed: it says how many failed.
    if (IsOnlineProcessAborted)
        FRunEnd = QStringLiteral("Online process aborted");
    else if (FRunFailed > 0)
        FRunEnd = QStringLiteral("%1 of %2 structures failed to save; click an \"Error\" to see why")
                      .arg(FRunFailed)
                      .arg(FRunItems);
    else
        FRunEnd = QStringLiteral("Saving Structure Completed");
    // Cancelling takes precedence over failures in the text. With five structures processed and
    // two failed, an uncancelled run reports "2 of 5 structures failed to save".
    ShowStatusText(FRunEnd);
}

// Converts the ticked rows from top to bottom, then runs the application-level steps. The count
// passed in only scales the bar; the ticks are read again row by row.
void TfmGoOnLineSaveTstruct::ConvertSelected(int count)
{
    pb->show();
    pb->setMinimum(0);
    // With only options ticked the count is 0, and a QProgressBar whose minimum and maximum are
    // both 0 shows a busy indicator instead of a percentage.
    pb->setMaximum(count);
    pb->setValue(0);
    auto conv = std::make_unique<TstructInTable>(Qvpro);
    // Built on *conv, so it must not outlive it; declared second, it is destroyed first.
    auto online = std::make_unique<TStructOnline>(*conv, Qvpro);
    conv->ForZIR = true;
    conv->defQvp = defQvpro;
    // The converter gets a copy of its own, as the window's list is still needed by
    // ConvertIviewOnline below.
    conv->ItemHeaderList = std::make_unique<TStringList>(*ItemHeaderList);
    conv->bAutoConversion = bAutoConversion;
    const auto finish = [this] {
        FillProgressBar(pb, ProgressWaitMs);
        pb->hide();
        EnableListControls(true);
    };
    // The loop pumps events while it holds a row index and an item pointer; refilling or sorting
    // the list in the middle would make both point at the wrong row.
    EnableListControls(false);
    FRunItems = 0;
    FRunFailed = 0;
    try {
        for (int i = 0; i < listStructures->topLevelItemCount(); ++i) {
            // Events are pumped just before the flag is tested, so a pending Escape takes effect
            // at this row. Rows not reached keep their ticks and can be saved by a later run.
            ProcessMessages();
            if (BeforeItem)
                BeforeItem(i);
            if (IsOnlineProcessAborted)
                break;
            if (!checks->Checked(i))
                continue;
            StepProgress();
            QTreeWidgetItem* item = listStructures->topLevelItem(i);
            listStructures->scrollToItem(item);
            const QString type = item->text(1), name = item->text(2), caption = item->text(3);
            // AskCancel names this structure when it tells the user what still has to finish.
            sCurStructure = name;
            const QString saving = QStringLiteral("Saving Structure ") + type + u' ' + name + u'-' + caption;
            ShowStatusText(saving);
            Log(saving);
            QString errText;
            bool record = true;
            // A name of 10 characters passes and one of 11 does not. The refused row still counts
            // as processed and failed and shows "Error", but record keeps it away from the status
            // table.
            if (name.size() > kStatusNameWidth) {
                // Its status row could not be written: nothing is converted and the run goes on.
                errText = QStringLiteral("Error in - ") + name + QStringLiteral(": The name is longer than the ")
                          + QString::number(kStatusNameWidth) + QStringLiteral(" characters the status table keeps");
                record = false;
            } else if (LowerCase(type) == QLatin1String("tstruct")) {
                conv->Structwise(name);
                // Empty text means success. The list's text ends in a line break, which is cut so
                // that the tooltip and the stored details do not carry it.
                errText = conv->ConvErrList->Text();
                if (errText.endsWith(QStringLiteral("\r\n")))
                    errText.chop(2);
            } else {
                // Whatever is not a tstruct is converted as an iview, and the returned text
                // follows the same convention: empty for success.
                errText = ConvertIviewOnline(Qvpro, defQvpro, ItemHeaderList.get(), name);
            }
            ++FRunItems;
            if (!errText.isEmpty())
                ++FRunFailed;
            // Must come before SaveOnlineStatus, which stores the text of this cell as the row's
            // status.
            item->setText(6, errText.isEmpty() ? QStringLiteral("Saved") : QStringLiteral("Error"));
            item->setToolTip(6, errText);
            if (errText.isEmpty())
                bStructConverted = true;
            if (record)
                SaveOnlineStatus(item, errText);
            checks->SetChecked(i, false);
        }
        // The application-level conversions, in this order, each box cleared after its step;
        // after Escape none runs and the boxes stay as they are.
        if (!IsOnlineProcessAborted) {
            // These steps also run when no row was ticked, and they do not count towards FRunItems
            // or FRunFailed. If one throws, its box and the ones after it stay as they were.
            const std::pair<QCheckBox*, void (TStructOnline::*)()> steps[] = {
                {chkVariables, &TStructOnline::zir_SaveAppVars},
                {chkwidgettocard, &TStructOnline::zir_MigrateWidgetsToCards},
                {chkPages, &TStructOnline::zir_SavePages},
                {chkCustomDatatype, &TStructOnline::zir_SaveCustomDataType}};
            for (const auto& [box, step] : steps)
                if (box->isChecked()) {
                    ((*online).*step)();
                    box->setChecked(false);
                }
        }
    } catch (...) {
        // Without this the list controls would stay disabled and the bar visible after an error;
        // sbsaveClick restores the button and the running flag itself.
        finish();
        throw;
    }
    finish();
}

// Holds what is common to writing a status row; the caller supplies the table and, through the
// callback, the columns particular to it. The callback runs between ClearEdit and AddOrEdit, so
// its Submit calls join the same row.
void TfmGoOnLineSaveTstruct::SaveStructureStatus(QTreeWidgetItem* item, const QString& table, const QString& errText,
                                                 const std::function<void(const QString& now)>& columns)
{
    TDBManager& dbm = *defQvpro->dbm;
    // The row takes the time as the store writes a date (it converts to the server's form); the
    // list shows it as it shows every date.
    const TDateTime stamp = dbm.GetServerDateTime();
    const QString now = DateTimeToStr(stamp);
    sxds->close();
    sxds->ClearEdit();
    const QString c = QStringLiteral("c");
    sxds->Submit(QStringLiteral("StructType"), item->text(1), c);
    sxds->Submit(QStringLiteral("StructName"), item->text(2), c);
    sxds->Submit(QStringLiteral("StructCaption"), item->text(3), c);
    columns(now);
    sxds->Submit(QStringLiteral("Status"), item->text(6), c);
    if (!errText.isEmpty())
        sxds->Submit(QStringLiteral("ErrDetails"), errText, c);
    // Type and name together identify the row, so saving a structure again addresses its existing
    // entry. An exception from here is not caught in this method and ends the whole run.
    sxds->AddOrEdit(table, QStringLiteral("Structtype = :t and StructName = :n"),
                    {{QStringLiteral("t"), item->text(1)}, {QStringLiteral("n"), item->text(2)}});
    sxds->close();
    // Changed only after the write has gone through, so a failed write leaves the old conversion
    // time in the list.
    item->setText(5, SessionDateText(defQvpro, stamp));
}

void TfmGoOnLineSaveTstruct::SaveOnlineStatus(QTreeWidgetItem* item, const QString& errText)
{
    SaveStructureStatus(item, QStringLiteral("QvOnLineStatus"), errText, [&](const QString& now) {
        const QString d = QStringLiteral("d");
        // The list shows the definition's time in the session's format record; the store takes a
        // date as the process writes it.
        TDateTime updated;
        // The modification time is parsed back from the list's cell. If that text is empty or not
        // a date, UpdatedOn is not submitted and the remaining columns are still written.
        if (ReadSessionDateText(Qvpro, item->text(4), updated))
            sxds->Submit(QStringLiteral("UpdatedOn"), DateTimeToStr(updated), d);
        sxds->Submit(QStringLiteral("ConvertedOn"), now, d);
        sxds->Submit(QStringLiteral("ConvertedBy"), defQvpro->dbm->gf->username, QStringLiteral("c"));
    });
}

void TfmGoOnLineSaveTstruct::sbCancelClick()
{
    if (!FRunning)
        close();
}

// Called from the destructor, where an escaping exception would end the program, so errors on
// closing are swallowed. The datasets are released whether or not their close succeeded, and a
// repeated call finds null pointers and does nothing.
void TfmGoOnLineSaveTstruct::FormClose()
{
    ItemHeaderList.reset();
    DefHeaderList.reset();
    pbar.reset();
    try {
        if (cxds)
            cxds->close();
        if (sxds)
            sxds->close();
    } catch (...) {
    }
    cxds.reset();
    sxds.reset();
    // Each dataset has its own try block, so a failure to close one does not keep the others from
    // being closed and released.
    for (auto* x : {&AppTstructXDS, &AppIviewXDS, &DefTStructXDS, &DefIviewXDS, &OnValidXDS}) {
        try {
            if (*x)
                (*x)->close();
        } catch (...) {
        }
        x->reset();
    }
}
