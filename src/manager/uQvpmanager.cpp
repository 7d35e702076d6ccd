// The main window: its form, the panel model and the small routines that show, hide, clear,
// enable and disable the panels. The sign-ins are in uQvpmanager_Login.cpp, the commands in
// uQvpmanager_Commands.cpp and the patch runner in uQvpmanager_Patches.cpp.

#include "uQvpmanager.h"
#include "uQvpmanagerPrivate.h"

#include "Errors.h"
#include "ProgramFolder.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "uAppTables.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportDiff.h"
#include "uImportStructDef.h"
#include "uLostConnection.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTreeWidget>

namespace {

// Masked edits show "*" for every character, whatever the platform style's own choice.
class TStarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The hint's result is a character code, so the asterisk is returned as its integer value.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style object serves all masked edits. It is made on first use, so the application object
// must exist by then. QWidget::setStyle takes no ownership; the parent qApp keeps the style alive
// and deletes it.
QStyle* StarStyle()
{
    static TStarStyle* style = [] {
        auto* s = new TStarStyle;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

const char* const kKeyProperty = "qvcommandkey";

// The client area is 822 x 424. The command panel is wide enough for its longest caption in a
// bold 12-pixel sans serif as wide as DejaVu Sans (the usual stand-in for Arial), and the work
// area takes the rest; the captions of the work panels fit that width, long hints on two lines.
constexpr int kClientWidth = 822;
constexpr int kClientHeight = 424;
constexpr int kMenuWidth = 256;
// 822 less 256 leaves 566 for the work area, and a status line takes 546 of that.
constexpr int kInputWidth = kClientWidth - kMenuWidth;
// A status line across the work area.
constexpr int kStatusWidth = kInputWidth - 20;

} // namespace

// A text that arrives too soon after the last repaint is dropped, not kept for later, so the last
// caption of a run may never appear. SetStatus sets its text in either case.
void TfmQvpmanger::TWidgetAdapters::Label::SetCaption(const QString& text)
{
    // A caption per statement: only the one current at a repaint is laid out and shown.
    if (!RefreshDue())
        return;
    l->setText(text);
    RefreshWindow(true);
}

void TfmQvpmanger::TWidgetAdapters::Bar::StepIt()
{
    StepProgressBar(b);
}

// Only a value above the maximum wraps; the maximum itself is shown. On a bar from 0 to 100 with a
// step of 10, for example, 90 goes to 100, while 95 gives 105 and so 0 + 5 = 5.
void StepProgressBar(QProgressBar* bar)
{
    // A step past the end starts again at the beginning, as a stepping bar does.
    int p = bar->value() + kProgressStep;
    if (p > bar->maximum())
        p = bar->minimum() + (p - bar->maximum());
    bar->setValue(p);
    RefreshWindow(false);
}

namespace {

// The one clock shared by RefreshDue and RefreshWindow. It is invalid until its first restart,
// which RefreshDue takes as due, so the first refresh of the program goes through at once.
QElapsedTimer& LastRefresh()
{
    static QElapsedTimer last;
    return last;
}

// Depth of the event pumping of long runs.
int gPumping = 0;

} // namespace

// True only while RefreshWindow is delivering events, so code that sees it true was started from
// inside a running command. Handlers that touch the session or the selected command must ask here
// first.
bool WindowBusy()
{
    return gPumping > 0;
}

bool RefreshDue()
{
    return !LastRefresh().isValid() || LastRefresh().elapsed() >= kRefreshMs;
}

void RefreshWindow(bool now)
{
    // A run of hundreds of statements repaints at most every few frames, not after each one.
    if (!now && !RefreshDue())
        return;
    // The window pumps its own events: it repaints whichever user interface answers messages.
    ++gPumping;
    // An event delivered here can itself reach RefreshWindow. The depth is a counter for that
    // reason: after the inner call returns, the outer one still counts as busy.
    QCoreApplication::processEvents();
    --gPumping;
    // Restarted after the events are handled, so the interval runs from the end of the pump and a
    // slow repaint does not make the next one due at once.
    LastRefresh().restart();
}

// The parent owns the label, as with the other builders here, so callers keep plain pointers and
// never delete them. Coordinates are relative to the parent, and a null name leaves the object
// unnamed.
QLabel* TfmForm::Label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* l = new QLabel(caption, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    return l;
}

// Takes the y of the row, not of the hint itself: for a row at 56 the hint spans 50 to 80.
QLabel* TfmForm::Hint(QWidget* parent, const char* name, const QString& caption, int x, int y, int w)
{
    // Two lines centred on the row whose label stands at y.
    QLabel* l = Label(parent, name, caption, x, y - 6, w, 30);
    l->setWordWrap(true);
    return l;
}

QLineEdit* TfmForm::Edit(QWidget* parent, const char* name, int x, int y, int w, bool masked, bool readOnly)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, 22);
    if (masked) {
        // The style only chooses the character; the echo mode is what hides the text. That lets
        // the label routines of the password panel switch ebNewpwd between masked and plain by
        // echo mode alone.
        e->setStyle(StarStyle());
        e->setEchoMode(QLineEdit::Password);
    }
    e->setReadOnly(readOnly);
    if (readOnly) {
        // A value shown, not asked for: it takes no focus and has the panel's ground, as the
        // captions beside it, so that it does not look like a field to type into.
        e->setFocusPolicy(Qt::NoFocus);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        e->setPalette(p);
    }
    return e;
}

QComboBox* TfmForm::Combo(QWidget* parent, const char* name, int x, int y, int w)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(x, y, w, 22);
    return c;
}

QPushButton* TfmForm::Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, 25);
    return b;
}

QWidget* TfmForm::Panel(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* p = new QWidget(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(x, y, w, h);
    return p;
}

// ---------------------------------------------------------------------------------------------

TfmQvpmanger::TfmQvpmanger(QWidget* parent) : QMainWindow(parent), FAdapters(std::make_unique<TWidgetAdapters>())
{
    setObjectName(QStringLiteral("fmQvpmanger"));
    setWindowTitle(QStringLiteral("Quvera Manager"));
    // Fixed single border, system menu and minimise button only.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // Set before BuildForm, because the category rows copy font() while they are made.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    f.setBold(true);
    setFont(f);
    BuildForm();
    setFixedSize(kClientWidth, kClientHeight);
    // The adapters hold pointers to widgets that BuildForm creates, so they can be bound only
    // after it.
    FAdapters->status.l = lblStatus;
    FAdapters->progress.b = ProgressBar;
    // The address is passed as one element of an argument list, with no shell between, so
    // characters such as & in it keep their plain meaning. The call does not wait for the browser.
    OpenUrl = [](const QString& url) { QProcess::startDetached(QStringLiteral("xdg-open"), {url}); };
    // An upgrade imports the definitions of its default-structure folders through the same import
    // objects as Import Structures.
    ImportVerDefStructuresHook = [this](const QString& path, TStringList& files) { ImportVerDefStructures(path, files); };
}

// Frees the session in FreeSession's order and not in that of the members. After a normal close
// the pointers are already empty and this does nothing.
TfmQvpmanger::~TfmQvpmanger()
{
    FreeSession();
}

// Ends in a delimiter, which InitDBManager relies on when it appends a folder name directly.
QString TfmQvpmanger::ProgramPath()
{
    return IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(ProgramFolder()));
}

void TfmQvpmanger::BuildForm()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    pnlMenu = TfmForm::Panel(client, "pnlMenu", 0, 0, kMenuWidth, kClientHeight);
    BuildCommandPanel();
    GbProgresbar = new QGroupBox(pnlMenu);
    GbProgresbar->setObjectName(QStringLiteral("GbProgresbar"));
    GbProgresbar->setGeometry(0, 372, kMenuWidth, kClientHeight - 372);
    ProgressBar = new QProgressBar(GbProgresbar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(8, 16, kMenuWidth - 16, 20);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    pnlInput = TfmForm::Panel(client, "pnlInput", kMenuWidth, 0, kInputWidth, kClientHeight);
    // The two sign-in pages cover the same rectangle, so showing one means hiding or covering the
    // other. They must exist before the Build routines below, which use them as parents.
    pnlDBlogin = TfmForm::Panel(pnlInput, "pnlDBlogin", 0, 0, kInputWidth, kClientHeight);
    pnlApplogin = TfmForm::Panel(pnlInput, "pnlApplogin", 0, 0, kInputWidth, kClientHeight);
    BuildLoginPanel();
    BuildCreatePanel();
    BuildModifyPanel();
    BuildRemovePanel();
    BuildConnectAppPanel();
    BuildUpgradePanel();
    BuildOnlinePanel();
    // This panel has the same place as pnlUpgradeapp and was created after it, so it would cover
    // the upgrade fields if it were left showing.
    pnlOnLineConversion->hide();
}

void TfmQvpmanger::BuildCommandPanel()
{
    CategoryButton = new QTreeWidget(pnlMenu);
    CategoryButton->setObjectName(QStringLiteral("CategoryButton"));
    CategoryButton->setGeometry(0, 0, kMenuWidth, 372);
    CategoryButton->setHeaderHidden(true);
    // A narrow step in leaves the longest command caption its room.
    CategoryButton->setIndentation(12);
    CategoryButton->setRootIsDecorated(true);
    CategoryButton->setColumnCount(1);
    struct Item {
        const char* caption;
        const char* key;
        bool available;
    };
    const Item database[] = {{"Create Application", "createapp", true},
                             {"Remove Application", "removeapp", true},
                             {"Change App. Password", "modifyapp", true},
                             {"Connect to restored DB(MS SQL)", "createcon", true}};
    // The application commands not listed as available wait for the subsystems that carry them out.
    const Item application[] = {{"Upgrade Version", "upgradeapp", true},
                                {"Export Structures", "export", true},
                                {"Import Structures", "import", true},
                                {"Resave components", "perfupgrade", true},
                                {"Export Resp, Roles, Users", "exportrru", true},
                                {"Import Resp, Roles, Users", "importrru", true},
                                {"Create Structure XML", "createstructxml", true},
                                {"Update Structure Properties", "updatestrutprops", true},
                                {"Go Online", "onlineconversion", true}};
    // Adds one heading with its n commands and returns the heading, so that the caller can open or
    // close it.
    auto category = [this](const QString& caption, const Item* items, int n) {
        auto* c = new QTreeWidgetItem(CategoryButton, {caption});
        // Enabled but not selectable: a heading can be opened, yet never becomes the selected
        // command.
        c->setFlags(Qt::ItemIsEnabled);
        QFont f = font();
        f.setBold(true);
        c->setFont(0, f);
        for (int i = 0; i < n; ++i) {
            auto* it = new QTreeWidgetItem(c, {QLatin1String(items[i].caption)});
            // The key, not the caption, identifies a command in SelectCommand and
            // SelectCommandItem, so a caption can change freely while a key must match the strings
            // compared there.
            it->setData(0, Qt::UserRole, QLatin1String(items[i].key));
            it->setFlags(items[i].available ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemFlags());
        }
        return c;
    };
    // The counts must change with the arrays above: one too low drops the last commands, one too
    // high reads past the end.
    category(QStringLiteral("Quvera DataBase"), database, 4)->setExpanded(true);
    category(QStringLiteral("Quvera Application"), application, 9)->setExpanded(false);
    connect(CategoryButton, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // A click while a command runs is not taken: the selected command stays marked.
        if (WindowBusy()) {
            SelectCommandItem(FActionName);
            return;
        }
        Guarded([this, item] { CommandClick(item); });
    });
}

void TfmQvpmanger::BuildLoginPanel()
{
    using F = TfmForm;
    pnlLogin = F::Panel(pnlDBlogin, "pnlLogin", 0, 0, kInputWidth, 176);
    F::Label(pnlLogin, "Label1", QStringLiteral("Connect to database"), 10, 4, 300);
    F::Label(pnlLogin, "Label2", QStringLiteral("Database "), 10, 30, 110);
    cbDbtype = F::Combo(pnlLogin, "cbDbtype", 120, 28, 150);
    F::Label(pnlLogin, "Label3", QStringLiteral("DB Version"), 300, 30, 80);
    cbdbverno = F::Combo(pnlLogin, "cbdbverno", 380, 28, 120);
    F::Label(pnlLogin, "Label4", QStringLiteral("Host String"), 10, 56, 110);
    ebHost = F::Edit(pnlLogin, "ebHost", 120, 54, 380);
    F::Label(pnlLogin, "Label5", QStringLiteral("DB Username"), 10, 82, 110);
    ebUsernm = F::Edit(pnlLogin, "ebUsernm", 120, 80, 150);
    F::Label(pnlLogin, "Label7", QStringLiteral("DB Password"), 10, 108, 110);
    ebPass = F::Edit(pnlLogin, "ebPass", 120, 106, 150, true);
    chkWinAuth = new QCheckBox(QStringLiteral("Windows Authentication"), pnlLogin);
    chkWinAuth->setObjectName(QStringLiteral("chkWinAuth"));
    chkWinAuth->setGeometry(300, 80, 200, 22);
    btnLogin = F::Button(pnlLogin, "btnLogin", QStringLiteral("Connect"), 300, 104, 80);
    Label37 = F::Label(pnlLogin, "Label37", QString(), 10, 132, kStatusWidth, 16);
    Label37->setStyleSheet(QStringLiteral("color: red"));
    Label37->hide();
    // The hint reads on two lines: the sentence with the link, then "for more information.".
    PnlHyperLink = F::Panel(pnlLogin, "PnlHyperLink", 10, 148, kStatusWidth, 28);
    F::Label(PnlHyperLink, "Label38", QStringLiteral("This database may not support local languages. Please visit"), 0,
             0, 412, 14);
    lblOrclSite = F::Label(PnlHyperLink, "lblOrclSite", QStringLiteral("Oracle site"), 414, 0, 100, 14);
    lblOrclSite->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline"));
    lblOrclSite->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the release of the mouse button is caught in eventFilter,
    // which calls lblOrclSiteClick.
    lblOrclSite->installEventFilter(this);
    F::Label(PnlHyperLink, "Label39", QStringLiteral("for more information."), 0, 14, 300, 14);
    PnlHyperLink->hide();

    // Key presses on these go through FilterKey before the widget sees them. ebPass is not among
    // them, so a password may hold any character.
    for (QObject* o : {static_cast<QObject*>(cbDbtype), static_cast<QObject*>(cbdbverno),
                       static_cast<QObject*>(ebHost), static_cast<QObject*>(ebUsernm),
                       static_cast<QObject*>(chkWinAuth)})
        o->installEventFilter(this);
    connect(btnLogin, &QPushButton::clicked, this, [this] { Guarded([this] { btnLoginClick(); }); });
    // This signal also fires when code changes the selection, and the index is -1 when nothing is
    // selected, so the handlers of the lists must cope with an empty choice.
    connect(cbDbtype, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbDbtypeChange(); }); });
    connect(cbdbverno, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbdbvernoChange(); }); });
    // Unlike toggled, clicked does not fire on setChecked or toggle. ShowWinAuthCheck can
    // therefore untick the box without running the handler, and FilterKey has to call the handler
    // itself.
    connect(chkWinAuth, &QCheckBox::clicked, this, [this] { Guarded([this] { chkWinAuthClick(); }); });
}

void TfmQvpmanger::BuildCreatePanel()
{
    using F = TfmForm;
    pnlCreateapp = F::Panel(pnlDBlogin, "pnlCreateapp", 0, 176, kInputWidth, 248);
    F::Label(pnlCreateapp, "Label16", QStringLiteral("Enter the application details"), 10, 4, 300);
    F::Label(pnlCreateapp, "Label8", QStringLiteral("Name"), 10, 30, 96);
    ebCrappname = F::Edit(pnlCreateapp, "ebCrappname", 106, 28, 140);
    F::Label(pnlCreateapp, "Label9", QStringLiteral("[A db schema will be created with this name]"), 254, 30, 308);
    F::Label(pnlCreateapp, "Label10", QStringLiteral("Title"), 10, 56, 96);
    ebCrapptitle = F::Edit(pnlCreateapp, "ebCrapptitle", 106, 54, 140);
    F::Hint(pnlCreateapp, "Label11",
            QStringLiteral("[This will displayed as the title for the app in the title bar in all forms in this app]"),
            254, 56, 308);
    Label6 = F::Label(pnlCreateapp, "Label6", QStringLiteral("DB Username"), 10, 82, 96);
    ebCrappdbusernm = F::Edit(pnlCreateapp, "ebCrappdbusernm", 106, 80, 140);
    Label6->hide();
    ebCrappdbusernm->hide();
    F::Label(pnlCreateapp, "Label12", QStringLiteral("Password"), 10, 108, 96);
    ebCrappdbpwd = F::Edit(pnlCreateapp, "ebCrappdbpwd", 106, 106, 140, true);
    F::Label(pnlCreateapp, "Label13", QStringLiteral("[This will be used as db schema password.]"), 254, 108, 308);
    chkUnicode = new QCheckBox(QStringLiteral("Support Unicode"), pnlCreateapp);
    chkUnicode->setObjectName(QStringLiteral("chkUnicode"));
    chkUnicode->setGeometry(106, 134, 140, 22);
    lblUCodeWarning = F::Label(pnlCreateapp, "lblUCodeWarning", QStringLiteral("[Enabling Unicode will increase the DB size]"),
                               254, 134, 308);
    lblStatus = F::Label(pnlCreateapp, "lblStatus", QStringLiteral("Status"), 10, 164, kStatusWidth);
    btnCrappCreate = F::Button(pnlCreateapp, "btnCrappCreate", QStringLiteral("Create"), 106, 196, 75);
    btnCrappCancel = F::Button(pnlCreateapp, "btnCrappCancel", QStringLiteral("Cancel"), 191, 196, 75);
    for (QObject* o : {static_cast<QObject*>(ebCrappname), static_cast<QObject*>(ebCrapptitle),
                       static_cast<QObject*>(ebCrappdbusernm)})
        o->installEventFilter(this);
    // While the database-user field is hidden it mirrors the name.
    connect(ebCrappname, &QLineEdit::textChanged, this, [this](const QString& text) {
        // isHidden reports the field's own state. isVisible would also be false whenever a parent
        // panel is hidden, and the name would then overwrite a user name entered separately.
        if (ebCrappdbusernm->isHidden())
            ebCrappdbusernm->setText(text);
    });
    connect(btnCrappCreate, &QPushButton::clicked, this, [this] { Guarded([this] { btnCrappCreateClick(); }); });
    connect(btnCrappCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnCrappCancelClick(); }); });
}

void TfmQvpmanger::BuildModifyPanel()
{
    using F = TfmForm;
    pnlModifyapp = F::Panel(pnlDBlogin, "pnlModifyapp", 0, 176, kInputWidth, 248);
    // One panel serves both modifyapp and createcon, so this caption and the next stay empty until
    // SetPasswordPanelLabels or SetRestoredDBPanelLabels fills them.
    Label21 = F::Label(pnlModifyapp, "Label21", QString(), 10, 4, 400);
    Label15 = F::Label(pnlModifyapp, "Label15", QString(), 10, 30, 130);
    ebNewpwd = F::Edit(pnlModifyapp, "ebNewpwd", 140, 28, 160, true);
    Label17 = F::Label(pnlModifyapp, "Label17", QStringLiteral("Confirm password"), 10, 56, 130);
    ebConfmpwd = F::Edit(pnlModifyapp, "ebConfmpwd", 140, 54, 160, true);
    btnMappApply = F::Button(pnlModifyapp, "btnMappApply", QStringLiteral("Apply"), 140, 90, 60);
    btnMappcancel = F::Button(pnlModifyapp, "btnMappcancel", QStringLiteral("Cancel"), 250, 90, 60);
    connect(btnMappApply, &QPushButton::clicked, this, [this] { Guarded([this] { btnMappApplyClick(); }); });
    connect(btnMappcancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnMappcancelClick(); }); });
}

void TfmQvpmanger::BuildRemovePanel()
{
    using F = TfmForm;
    pnlRemoveapp = F::Panel(pnlDBlogin, "pnlRemoveapp", 0, 176, kInputWidth, 248);
    F::Label(pnlRemoveapp, "Label27", QStringLiteral("Please select the application to remove"), 10, 4, 400);
    F::Label(pnlRemoveapp, "Label19", QStringLiteral("Application name"), 10, 30, 130);
    cbRmvapplist = F::Combo(pnlRemoveapp, "cbRmvapplist", 140, 28, 160);
    F::Label(pnlRemoveapp, "Label18", QStringLiteral("Schema Name"), 10, 56, 130);
    ebRmvDbusername = F::Edit(pnlRemoveapp, "ebRmvDbusername", 140, 54, 160, false, true);
    F::Hint(pnlRemoveapp, "Label36", QStringLiteral("[This schema name will be deleted from db]"), 310, 56, 250);
    F::Label(pnlRemoveapp, "Label20", QStringLiteral("Host"), 10, 82, 130);
    ebRmvhost = F::Edit(pnlRemoveapp, "ebRmvhost", 140, 80, 160, false, true);
    lblRemovestatus = F::Label(pnlRemoveapp, "lblRemovestatus", QString(), 10, 110, kStatusWidth);
    btnRmvapp = F::Button(pnlRemoveapp, "btnRmvapp", QStringLiteral("Remove"), 140, 140, 75);
    btnRmvappCancel = F::Button(pnlRemoveapp, "btnRmvappCancel", QStringLiteral("Cancel"), 225, 140, 75);
    cbRmvapplist->installEventFilter(this);
    connect(cbRmvapplist, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbRmvapplistChange(); }); });
    connect(btnRmvapp, &QPushButton::clicked, this, [this] { Guarded([this] { btnRmvappClick(); }); });
    connect(btnRmvappCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnRmvappCancelClick(); }); });
}

void TfmQvpmanger::BuildConnectAppPanel()
{
    using F = TfmForm;
    // The sign-in takes the top 160 and the command panel the 264 below it, together the 424 of
    // the page; on the database page the split is 176 and 248. A change of one height must be
    // matched in the other.
    pnlConnectapp = F::Panel(pnlApplogin, "pnlConnectapp", 0, 0, kInputWidth, 160);
    F::Label(pnlConnectapp, "Label22", QStringLiteral("Connect to application"), 10, 4, 300);
    F::Label(pnlConnectapp, "Label23", QStringLiteral("Application name"), 10, 30, 160);
    cbApplist = F::Combo(pnlConnectapp, "cbApplist", 170, 28, 160);
    F::Label(pnlConnectapp, "Label24", QStringLiteral("Database"), 340, 30, 80);
    ebUappDbtype = F::Edit(pnlConnectapp, "ebUappDbtype", 420, 28, 120, false, true);
    F::Label(pnlConnectapp, "Label25", QStringLiteral("Application Username"), 10, 56, 160);
    ebAppusername = F::Edit(pnlConnectapp, "ebAppusername", 170, 54, 160);
    F::Hint(pnlConnectapp, "Label26", QStringLiteral("[Username used for login to Quvera Application]"), 340, 56, 220);
    F::Label(pnlConnectapp, "Label28", QStringLiteral("Password"), 10, 82, 160);
    ebAppPwd = F::Edit(pnlConnectapp, "ebAppPwd", 170, 80, 160, true);
    btnCntappsubmit = F::Button(pnlConnectapp, "btnCntappsubmit", QStringLiteral("Submit"), 170, 112, 75);
    cbApplist->installEventFilter(this);
    ebAppusername->installEventFilter(this);
    connect(cbApplist, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbApplistChange(); }); });
    connect(btnCntappsubmit, &QPushButton::clicked, this, [this] { Guarded([this] { btnCntappsubmitClick(); }); });
}

void TfmQvpmanger::BuildUpgradePanel()
{
    using F = TfmForm;
    pnlUpgradeapp = F::Panel(pnlApplogin, "pnlUpgradeapp", 0, 160, kInputWidth, 264);
    F::Label(pnlUpgradeapp, "Label29", QStringLiteral("Application  details"), 10, 4, 300);
    auto* nameLabel = F::Label(pnlUpgradeapp, "Label30", QStringLiteral("Application name"), 10, 30, 160);
    ebUappappname = F::Edit(pnlUpgradeapp, "ebUappappname", 170, 28, 160, false, true);
    // Label and field stay out of sight, but the field exists and ClearUpgradeFields empties it
    // with the others.
    nameLabel->hide();
    ebUappappname->hide();
    F::Label(pnlUpgradeapp, "Label31", QStringLiteral("DB Username"), 10, 56, 160);
    ebUappdbusername = F::Edit(pnlUpgradeapp, "ebUappdbusername", 170, 54, 160, false, true);
    F::Label(pnlUpgradeapp, "Label32", QStringLiteral("Current Version No."), 10, 82, 160);
    ebUappCurrentver = F::Edit(pnlUpgradeapp, "ebUappCurrentver", 170, 80, 160, false, true);
    F::Label(pnlUpgradeapp, "Label33", QStringLiteral("Target Version No."), 10, 108, 160);
    ebUappTargetver = F::Edit(pnlUpgradeapp, "ebUappTargetver", 170, 106, 160, false, true);
    F::Label(pnlUpgradeapp, "Label34", QStringLiteral("[This DB Schema will be upgraded to Target Versiion No]"), 10,
             134, 400);
    lblUstatus = F::Label(pnlUpgradeapp, "lblUstatus", QStringLiteral("status"), 10, 158, kStatusWidth);
    btnUappUpgrade = F::Button(pnlUpgradeapp, "btnUappUpgrade", QStringLiteral("Upgrade"), 170, 186, 75);
    btnUappCancel = F::Button(pnlUpgradeapp, "btnUappCancel", QStringLiteral("Cancel"), 255, 186, 75);
    connect(btnUappUpgrade, &QPushButton::clicked, this, [this] { Guarded([this] { btnUappUpgradeClick(); }); });
    connect(btnUappCancel, &QPushButton::clicked, this, [this] { Guarded([this] { btnUappCancelClick(); }); });
}

void TfmQvpmanger::BuildOnlinePanel()
{
    using F = TfmForm;
    pnlOnLineConversion = F::Panel(pnlApplogin, "pnlOnLineConversion", 0, 160, kInputWidth, 264);
    F::Label(pnlOnLineConversion, "Label40", QStringLiteral("Please select the def(postgre) application "), 10, 4, 400);
    F::Label(pnlOnLineConversion, "Label41", QStringLiteral("Application name"), 10, 30, 160);
    edConvertApp = F::Edit(pnlOnLineConversion, "edConvertApp", 170, 28, 160);
    // Lies exactly on top of edConvertApp, so only one of the two may be visible at a time; the
    // edit is the one shown at first.
    cbConvertApp = F::Combo(pnlOnLineConversion, "cbConvertApp", 170, 28, 160);
    cbConvertApp->hide();
    F::Hint(pnlOnLineConversion, "Label42", QStringLiteral("[Application must be postgres application]"), 340, 30,
            220);
    F::Label(pnlOnLineConversion, "Label43", QStringLiteral("Schema Name"), 10, 56, 160);
    edConvertSchema = F::Edit(pnlOnLineConversion, "edConvertSchema", 170, 54, 160, false, true);
    // Passes 60 and not the row's 56: the hint above ends at 54, and this one then starts there.
    // With 56 it would start at 50 and the two would overlap.
    F::Hint(pnlOnLineConversion, "Label44", QStringLiteral("[Definition details will be stored in this schema]"), 340,
            60, 220);
    F::Label(pnlOnLineConversion, "Label45", QStringLiteral("Host"), 10, 82, 160);
    edConvertHost = F::Edit(pnlOnLineConversion, "edConvertHost", 170, 80, 160, false, true);
    lblonlineStatus = F::Label(pnlOnLineConversion, "lblonlineStatus", QString(), 10, 110, kStatusWidth);
    btnOnLineConvert = F::Button(pnlOnLineConversion, "btnOnLineConvert", QStringLiteral("Submit"), 170, 140, 75);
    btnOnlineCancel = F::Button(pnlOnLineConversion, "btnOnlineCancel", QStringLiteral("Cancel"), 255, 140, 75);
    // Called last, when the widgets it connects all exist.
    WireOnlinePanel();
}

// ---------------------------------------------------------------------------------------------
// Events and the central error handling

void TfmQvpmanger::Guarded(const std::function<void()>& handler)
{
    // A long run lets the window repaint and take input; a handler started meanwhile would work
    // on (or free) the session under the running command, so the input is not taken.
    if (WindowBusy())
        return;
    // Handlers run from Qt signals and events, and an exception must not travel on through Qt's
    // event loop. Whatever derives from std::exception ends here as a message; other types are not
    // caught.
    try {
        handler();
    } catch (const std::exception& e) {
        // Dbm is tested first because a handler may have freed the session before it threw, and
        // without a manager there is no connection to ask about. Such an error is reported with
        // its own text below.
        if (Dbm && IsConnectionLoss(*Dbm, e)) {
            // The server's text is for the log; the user learns what happened, and no status
            // goes on saying that the command is at work.
            const ELostConnection lost =
                LostConnection(*Dbm, QStringLiteral("uQvpmanager\\") + FActionName, e,
                               QStringLiteral("; the command did not complete, and what it had not committed "
                                              "was not kept"));
            for (QLabel* status : {lblStatus, lblRemovestatus, lblUstatus, lblonlineStatus})
                if (status)
                    status->clear();
            ShowError(lost.Message());
            return;
        }
        ShowError(ErrorMessage(e));
    }
}

void TfmQvpmanger::ShowError(const QString& message)
{
    MessageDlg(message, mtError, TMsgDlgButtons(mbOK));
}

void TfmQvpmanger::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Resetting the form then would lose the entered values, so only a show from the
    // program does it.
    if (!e->spontaneous())
        Guarded([this] { FormShow(); });
}

void TfmQvpmanger::closeEvent(QCloseEvent* e)
{
    // Not while a command runs on the session.
    if (WindowBusy()) {
        e->ignore();
        return;
    }
    // Showing the window again after a close goes through FormShow, where InitDBManager makes a
    // new manager.
    FreeSession();
    QMainWindow::closeEvent(e);
}

void TfmQvpmanger::FormShow()
{
    HideAllPanels();
    // Must run before ShowCreateAppPanel: it hides the Windows authentication box, which the panel
    // routine then shows again.
    ResetDBLoginPanel();
    // With the name set here, a first click on Create Application finds it already selected and
    // SelectCommand leaves the form as it is.
    FActionName = QStringLiteral("createapp");
    ShowCreateAppPanel();
    // Marks the row only. Commands start from itemClicked, which setCurrentItem does not emit.
    CategoryButton->setCurrentItem(CategoryButton->topLevelItem(0)->child(0));
    InitDBManager();
}

bool TfmQvpmanger::eventFilter(QObject* watched, QEvent* event)
{
    // The answer of FilterKey is final for a key press: true swallows it, false lets the watched
    // widget handle it.
    if (event->type() == QEvent::KeyPress)
        return FilterKey(watched, static_cast<QKeyEvent*>(event));
    if (watched == lblOrclSite && event->type() == QEvent::MouseButtonRelease) {
        Guarded([this] { lblOrclSiteClick(); });
        return true;
    }
    // Focus loss is only observed. The event goes on to the base class and the edit still receives
    // it.
    if (watched == ebCrappname && event->type() == QEvent::FocusOut)
        ebCrappnameExit();
    return QMainWindow::eventFilter(watched, event);
}

namespace {

const QString kDigits = QStringLiteral("0123456789");
const QString kLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");

} // namespace

// Returns true to swallow a key. In the lists, keys without text such as the arrows still pass,
// and so do Tab and Shift+Tab, so a choice can be made from the keyboard. Edits get a set of
// allowed characters that is worked out anew at each key, because for the host and the application
// name it depends on the database chosen.
bool TfmQvpmanger::FilterKey(QObject* watched, QKeyEvent* key)
{
    // Lists take no typing at all: only a choice from the list changes them.
    if (watched == cbDbtype || watched == cbdbverno || watched == cbRmvapplist || watched == cbApplist)
        return !key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
    if (watched == chkWinAuth) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The box is toggled outside Guarded, so the test is needed here as well. Without it
            // the tick would change during a running command while the handler that belongs to it
            // was refused.
            if (WindowBusy())
                return true;
            // toggle emits no clicked signal, so the handler is called by hand on the next line.
            chkWinAuth->toggle();
            Guarded([this] { chkWinAuthClick(); });
            return true;
        }
        return false;
    }
    QString allowed;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (watched == ebUsernm || watched == ebAppusername)
        allowed = kDigits + kUpper + kLower + QStringLiteral("\\_");
    else if (watched == ebHost)
        // ":" carries a port (host:port), which the connect routines take and the host checks allow.
        allowed = kDigits + kUpper + kLower + QStringLiteral("\\_-:")
                  + (DbKindOf(cbDbtype->currentText()) == TDbKind::Oracle ? QString() : QStringLiteral("."));
    else if (watched == ebCrappname) {
        // For PostgreSQL, capitals are accepted only once the text holds a backslash, and a second
        // backslash is then refused. Typing "srv\App" passes key by key, while "App" stops at its
        // first letter. Other databases take lower case throughout.
        if (DbKindOf(cbDbtype->currentText()) == TDbKind::Postgre && ebCrappname->text().contains(u'\\'))
            allowed = kLower + kUpper + kDigits + QStringLiteral("_");
        else
            allowed = kLower + kDigits + QStringLiteral("_\\");
    } else if (watched == ebCrappdbusernm)
        allowed = kLower + kUpper + kDigits + QStringLiteral("_\\");
    else if (watched == ebCrapptitle)
        allowed = kLower + kUpper + kDigits + QStringLiteral("_\\ #$(),-.");
    else
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false; // navigation and editing keys that type nothing
    const QChar c = text.at(0);
    // Copy, backspace and paste always pass; pasted text is not filtered.
    if (c == QChar(3) || c == QChar(8) || c == QChar(22) || c == QChar(127))
        return false;
    // Tab, Return, line feed and Escape do not add text here; they pass so that moving the focus
    // and the default key handling go on working.
    if (c == u'\t' || c == u'\r' || c == u'\n' || c == QChar(27))
        return false;
    // Other control characters are swallowed, such as the 24 that Ctrl+X produces.
    if (c.unicode() < 32)
        return true;
    if (!allowed.contains(c))
        return true;
    // The key replaces any selected text, so the selection is taken off the length first. With a
    // limit of 15, a full field with 3 characters selected counts as 12 and takes the key; with
    // nothing selected it refuses it.
    if (watched == ebCrappdbusernm && edit && edit->text().size() - edit->selectedText().size() >= FCrappdbusernmLimit)
        return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The command panel

void TfmQvpmanger::CommandClick(QTreeWidgetItem* item)
{
    // A heading has no parent item and carries no key, so a click on it ends here, as does one on
    // a disabled command.
    if (!item || !item->parent() || !(item->flags() & Qt::ItemIsEnabled))
        return;
    SelectCommand(item->data(0, Qt::UserRole).toString());
}

void TfmQvpmanger::SelectCommand(const QString& key)
{
    // Clicking the marked command again keeps the session and everything entered so far.
    if (FActionName == key)
        return;
    // A session is not carried from one command to the next, so it goes before the panels change.
    FreeSession();
    if (IsDBCommand(key)) {
        ResetDBCommandPanel(key);
    } else if (key == QLatin1String("upgradeapp")) {
        ShowAppLoginPanel();
        FActionName = key;
        ShowUpgradePanel();
        ClearUpgradeFields();
    } else if (key == QLatin1String("onlineconversion")) {
        ShowAppLoginPanel();
        pnlUpgradeapp->hide();
    } else {
        ShowAppLoginPanel();
        pnlUpgradeapp->hide();
        pnlOnLineConversion->hide();
    }
    // For the database commands the name changes only here. List handlers set off while
    // ResetDBCommandPanel works still see the previous command, and the routine itself needs the
    // new key as a parameter.
    FActionName = key;
    SelectCommandItem(key);
}

// An unknown key leaves the selection as it was. Moving the current row emits no itemClicked, so
// SelectCommand can call this without being started again.
void TfmQvpmanger::SelectCommandItem(const QString& key)
{
    for (QTreeWidgetItemIterator it(CategoryButton); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            CategoryButton->setCurrentItem(*it);
}

// ---------------------------------------------------------------------------------------------
// Panel routines

bool TfmQvpmanger::IsDBCommand(const QString& key)
{
    // SelectCommand treats a key not named here as an application command and shows the
    // application sign-in. A new database command therefore needs an entry here and a branch in
    // ResetDBCommandPanel.
    return key == QLatin1String("createapp") || key == QLatin1String("modifyapp")
           || key == QLatin1String("removeapp") || key == QLatin1String("createcon");
}

// The common reset runs first, because it hides the Windows authentication box and refills the
// database list; the branch for the command then builds on that state.
void TfmQvpmanger::ResetDBCommandPanel(const QString& key)
{
    ResetDBLoginPanel();
    if (key == QLatin1String("createapp")) {
        ShowCreateAppPanel();
        ClearCreateAppFields();
    } else if (key == QLatin1String("modifyapp")) {
        ShowModifyAppPanel();
        SetPasswordPanelLabels();
    } else if (key == QLatin1String("removeapp")) {
        ShowRemoveAppPanel();
        ClearRemoveAppFields();
    } else if (key == QLatin1String("createcon")) {
        // A restored database is a Microsoft SQL Server one.
        cbDbtype->clear();
        cbDbtype->addItem(DbKindCaption(TDbKind::MsSql));
        // Qt makes the first item added to an empty list the current one; going back to -1 leaves
        // the choice to the user, so that picking the entry still counts as a change.
        cbDbtype->setCurrentIndex(-1);
        ShowRestoredDBPanel();
    }
}

void TfmQvpmanger::InitDBManager()
{
    const QString folder = ProgramPath();
    // From here on relative file names resolve against the program folder, among them the msg.txt
    // of the message window.
    QDir::setCurrent(folder);
    // A manager that is still alive is kept, and only its log file is set again below.
    if (!Dbm)
        Dbm = std::make_unique<TDBManager>();
    const QString logFolder = folder + QStringLiteral("Errorslog");
    QDir().mkpath(logFolder);
    Dbm->gf->DoDebug->Qvp_logfname = logFolder + QStringLiteral("/qvpmgrerrorlog.txt");
}

// Can be called at any time and more than once, as resetting an empty pointer does nothing. Dbm is
// the last of the pointers to go and is null afterwards, which is why Guarded and LogLine test it
// before use.
void TfmQvpmanger::FreeSession()
{
    // The import objects work on the store: they go first.
    FImportDiff.reset();
    FImportStructDef.reset();
    ux.reset();
    Apptbl.reset();
    Qvpro.reset();
    Dbm.reset();
    Appnode = TXMLNode();
}

void TfmQvpmanger::HideAllPanels()
{
    // The upgrade and online panels are not listed: they are children of pnlApplogin and disappear
    // with it.
    for (QWidget* w : {pnlLogin, pnlCreateapp, pnlConnectapp, pnlModifyapp, pnlRemoveapp, pnlDBlogin, pnlApplogin})
        w->hide();
    SetStatus(lblStatus, QString());
}

void TfmQvpmanger::ResetDBLoginPanel()
{
    // Comes before the focus is set further down, since a disabled list could not take it.
    PnlLoginEnable(true);
    pnlApplogin->hide();
    pnlInput->setWindowTitle(QString());
    pnlDBlogin->show();
    pnlDBlogin->raise();
    pnlLogin->show();
    pnlLogin->raise();
    ClearDBLoginFields();
    if (cbDbtype->isEnabled())
        cbDbtype->setFocus();
    btnLogin->setEnabled(true);
    PnlHyperLink->hide();
    chkUnicode->hide();
    lblUCodeWarning->hide();
    {
        // Without the block, the first item added would become current and the step back to -1
        // would follow, each running cbDbtypeChange on a half-reset form. The inner braces end the
        // block before the calls below.
        const QSignalBlocker block(cbDbtype);
        cbDbtype->clear();
        for (const TDbKind kind : {TDbKind::Oracle, TDbKind::MsSql, TDbKind::MySql, TDbKind::MariaDb, TDbKind::Postgre})
            cbDbtype->addItem(DbKindCaption(kind));
        cbDbtype->setCurrentIndex(-1);
    }
    chkWinAuth->hide();
    MsWinAuth = false;
    // These two run after the clearing and refilling above, which would wipe anything put into the
    // fields earlier.
    RestoreDBLoginCredentials(true);
    FillDBVersionList();
    ProgressBar->setValue(0);
    IsQvpDefStructure = false;
    forupdate = false;
    forupgrade = false;
    slist.reset();
    sqltext.reset();
    ux.reset();
}

void TfmQvpmanger::ClearDBLoginFields()
{
    // Signals are not blocked here: if a database was selected, cbDbtypeChange runs now. The edits
    // are emptied after it, so nothing that handler might put into them remains.
    cbDbtype->setCurrentIndex(-1);
    ebHost->clear();
    ebUsernm->clear();
    ebPass->clear();
}

// Covers the three edits and the two lists only. The Connect button and the Windows authentication
// box are switched separately, as ResetDBLoginPanel and ShowWinAuthCheck do.
void TfmQvpmanger::PnlLoginEnable(bool bEnbl)
{
    for (QWidget* w : {static_cast<QWidget*>(ebHost), static_cast<QWidget*>(ebPass), static_cast<QWidget*>(ebUsernm),
                       static_cast<QWidget*>(cbDbtype), static_cast<QWidget*>(cbdbverno)})
        w->setEnabled(bEnbl);
}

void TfmQvpmanger::EnableAppLoginPanel(bool enable)
{
    for (QWidget* w : {static_cast<QWidget*>(cbApplist), static_cast<QWidget*>(ebUappDbtype),
                       static_cast<QWidget*>(ebAppusername), static_cast<QWidget*>(ebAppPwd)})
        w->setEnabled(enable);
}

// The create, modify and remove panels share one rectangle below the sign-in, so each Show routine
// hides the other two. Both buttons are switched off each time, whatever state the last use left
// them in.
void TfmQvpmanger::ShowCreateAppPanel()
{
    pnlCreateapp->show();
    btnCrappCreate->setEnabled(false);
    btnCrappCancel->setEnabled(false);
    ClearCreateAppFields();
    pnlCreateapp->raise();
    pnlModifyapp->hide();
    pnlRemoveapp->hide();
    ShowWinAuthCheck();
}

void TfmQvpmanger::ShowModifyAppPanel()
{
    pnlModifyapp->show();
    pnlModifyapp->raise();
    btnMappApply->setEnabled(false);
    btnMappcancel->setEnabled(false);
    SetPasswordPanelLabels();
    pnlCreateapp->hide();
    pnlRemoveapp->hide();
    ShowWinAuthCheck();
}

// Shows the same panel as ShowModifyAppPanel and differs only in the labels routine, which turns
// the password fields into a single user name field.
void TfmQvpmanger::ShowRestoredDBPanel()
{
    pnlModifyapp->show();
    pnlModifyapp->raise();
    btnMappApply->setEnabled(false);
    btnMappcancel->setEnabled(false);
    SetRestoredDBPanelLabels();
    pnlCreateapp->hide();
    pnlRemoveapp->hide();
    ShowWinAuthCheck();
}

void TfmQvpmanger::ShowRemoveAppPanel()
{
    pnlRemoveapp->show();
    pnlRemoveapp->raise();
    btnRmvapp->setEnabled(false);
    btnRmvappCancel->setEnabled(false);
    ClearRemoveAppFields();
    pnlCreateapp->hide();
    pnlModifyapp->hide();
    lblRemovestatus->clear();
    ShowWinAuthCheck();
}

void TfmQvpmanger::ShowUpgradePanel()
{
    pnlUpgradeapp->show();
    // Shares its rectangle with pnlOnLineConversion, which this routine does not hide, so being
    // raised is what brings it to the front.
    pnlUpgradeapp->raise();
    btnUappUpgrade->setEnabled(false);
    btnUappCancel->setEnabled(false);
    lblUstatus->clear();
}

void TfmQvpmanger::ShowWinAuthCheck()
{
    chkWinAuth->show();
    chkWinAuth->setEnabled(true);
    // Does not run chkWinAuthClick, as setChecked emits no clicked signal. The MsWinAuth flag is
    // put back separately, in ResetDBLoginPanel.
    chkWinAuth->setChecked(false);
}

void TfmQvpmanger::ClearCreateAppFields()
{
    ebCrappname->clear();
    ebCrapptitle->clear();
    // Emptied on its own, because clearing the name above reaches this field only while it is
    // hidden.
    ebCrappdbusernm->clear();
    ebCrappdbpwd->clear();
    SetStatus(lblStatus, QString());
    // The length up to which FilterKey accepts typed characters in the database user field; each
    // clearing of the panel goes back to 15.
    FCrappdbusernmLimit = 15;
    chkUnicode->setChecked(false);
}

void TfmQvpmanger::SetPasswordPanelLabels()
{
    Label21->setText(QStringLiteral("Enter the password  characters"));
    Label15->setText(QStringLiteral("New password"));
    Label17->show();
    ebConfmpwd->show();
    // The panel may last have served createcon, which hides the confirmation and shows its field
    // in plain text. Everything that differs between the two uses is therefore set in both label
    // routines.
    ebNewpwd->setEchoMode(QLineEdit::Password);
    ebNewpwd->clear();
    ebConfmpwd->clear();
    SetMappApplyButton(QStringLiteral("Apply"), 60);
}

void TfmQvpmanger::SetRestoredDBPanelLabels()
{
    Label21->setText(QStringLiteral("Restored DB User information (MS SQL)"));
    Label15->setText(QStringLiteral("DB User Name"));
    Label17->hide();
    // The field takes a user name in this use, so its text is readable. The confirmation has no
    // meaning here and is emptied as well as hidden, so no earlier password stays in it.
    ebNewpwd->setEchoMode(QLineEdit::Normal);
    ebNewpwd->clear();
    ebConfmpwd->clear();
    ebConfmpwd->hide();
    SetMappApplyButton(QStringLiteral("Create Connection"), 100);
}

void TfmQvpmanger::SetMappApplyButton(const QString& caption, int width)
{
    // The width asked for, or what the caption needs when that is more, as Qt's own size hint
    // reckons it without a style's minimum; Cancel keeps its place beside it.
    btnMappApply->setText(caption);
    const QStyle* st = btnMappApply->style();
    const int need = btnMappApply->fontMetrics().horizontalAdvance(caption)
                     + st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, btnMappApply)
                     + 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, btnMappApply);
    // Apply grows to the right from its fixed place at 140, and Cancel moves only when it has to.
    // A width of 100 ends at 239, and 239 + 11 gives the usual 250; a caption that needs 120 ends
    // at 259 and pushes Cancel to 270, so a gap of 10 remains.
    btnMappApply->resize(qMax(width, need), btnMappApply->height());
    btnMappcancel->move(qMax(250, btnMappApply->geometry().right() + 11), btnMappcancel->y());
}

void TfmQvpmanger::ClearRemoveAppFields()
{
    // Deselecting runs cbRmvapplistChange while the entries are still there, and the two edits are
    // emptied after it. When the list is cleared at the end, the index is already -1 and does not
    // change again.
    cbRmvapplist->setCurrentIndex(-1);
    ebRmvDbusername->clear();
    ebRmvhost->clear();
    cbRmvapplist->clear();
}

void TfmQvpmanger::ClearAppLoginFields()
{
    // Only the selection goes; unlike in ClearRemoveAppFields, the entries of the list stay.
    cbApplist->setCurrentIndex(-1);
    ebAppusername->clear();
    ebAppPwd->clear();
    ebUappDbtype->clear();
}

void TfmQvpmanger::ClearUpgradeFields()
{
    // ebUappDbtype stands on the sign-in panel above, yet it is emptied here too, because it
    // describes the same application as the upgrade fields.
    for (QLineEdit* e : {ebUappappname, ebUappdbusername, ebUappCurrentver, ebUappTargetver, ebUappDbtype})
        e->clear();
}

void TfmQvpmanger::ResetProgress()
{
    ProgressBar->setValue(0);
}

void TfmQvpmanger::StepProgress()
{
    StepProgressBar(ProgressBar);
}

// The text is set at once, but the window repaints only when a refresh is due. That refresh
// delivers waiting events, so a caller must be ready for input to arrive in the middle of its
// work; guarded handlers refuse it.
void TfmQvpmanger::SetStatus(QLabel* label, const QString& text)
{
    label->setText(text);
    RefreshWindow(false);
}

// The common end of a command that used the session. A filled ErrorStr overrides the result passed
// in and returns false; the progress bar then stays where the work stopped. Without an error text
// the bar goes back to zero and the result is returned unchanged, even when it is false.
bool TfmQvpmanger::EndSessionCommand(const QString& routine, bool result)
{
    if (!ErrorStr.isEmpty()) {
        result = false;
        // Has to come before FreeSession, because the log belongs to the manager that is freed
        // there.
        LogLine(routine, ErrorStr);
        ShowMessage(ErrorStr);
        // Emptied once reported, so the next command does not end with the same error.
        ErrorStr.clear();
    } else {
        ResetProgress();
    }
    FreeSession();
    return result;
}

void TfmQvpmanger::LogLine(const QString& routine, const QString& message)
{
    // Without a manager, as between FreeSession and the next InitDBManager, the line is dropped
    // silently, so callers need no test of their own.
    if (Dbm && Dbm->gf && Dbm->gf->DoDebug)
        Dbm->gf->DoDebug->Log(Dbm->gf->Qvp_logstr + routine + QStringLiteral(" :") + message);
}
