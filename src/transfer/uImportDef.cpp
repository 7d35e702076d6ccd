/*
 * Drives a two-step dialog that picks a folder of exported definition files, then compares or
 * imports the ones ticked. Next resolves the folder, unpacks packed files and fills
 * FFilestoImport, from which LoadStructureList builds the rows. Compare and Import both go through
 * RunImport, which hands the file list and the ticked names to FImportDiff as borrowed pointers,
 * writes import.txt and copies the outcome back into the rows. The two differ in FCompareOnly,
 * which has to be set before RunImport starts. Back destroys the engine objects and lists and
 * builds them anew, so no run state passes from one folder to the next.
 */
#include "uImportDef.h"

#include "CheckListControls.h"
#include "DateTime.h"
#include "Errors.h"
#include "FormSteps.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uCompress.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportDiff.h"
#include "uImportInternal.h"
#include "uImportStructDef.h"
#include "uLostConnection.h"
#include "uQvProvider.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Column indexes of a row. The values given to AddItem (type, transid, caption, status) start at
// column 1, so the caption is column 3; it has no constant because it is not read back. A change
// in the order of the captions in BuildForm or of the AddItem values must be matched here.
constexpr int kColType = 1;
constexpr int kColName = 2;
constexpr int kColStatus = 4;

// The tick is set before the box is handed back, so callers that connect signals afterwards get
// none for the initial state. The parent owns the box, as with the other New helpers.
QCheckBox* NewBox(QWidget* parent, const char* name, const QString& caption, bool checked, const QRect& at)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    box->setGeometry(at);
    return box;
}

// All buttons share one row and one size, so a caller chooses only x. The form steps by 86: a
// width of 80 and a gap of 6, for example 199, 285, 371.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption, int x)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, 312, 80, 25);
    // Return in the folder field ends the typing there, not the form: no button is the dialog's
    // default.
    b->setAutoDefault(false);
    return b;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption, const QRect& at)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(at);
    return l;
}

// Only the name looked for is lowered, so the list is expected to hold lower-case names already. A
// null list counts as one without the name.
bool InLower(const TStringList* list, const QString& name)
{
    return list && list->IndexOf(LowerCase(name)) >= 0;
}

} // namespace

TfmImportDef::TfmImportDef(QWidget* parent) : QDialog(parent)
{
    BuildForm();
}

TfmImportDef::~TfmImportDef()
{
    FormDestroy();
}

// Builds both steps at once, one over the other: gbdir for the folder, and the list with its check
// boxes, which start hidden. sbNextClick and sbBackClick switch between them, so a control added
// to one step has to be shown and hidden in both handlers.
void TfmImportDef::BuildForm()
{
    setObjectName(QStringLiteral("fmImportDef"));
    setWindowTitle(QStringLiteral("Import Structures"));
    setFixedSize(639, 364);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    gbdir = new QGroupBox(this);
    gbdir->setObjectName(QStringLiteral("gbdir"));
    gbdir->setGeometry(8, 4, 623, 300);
    NewLabel(gbdir, "lblPath", QStringLiteral("Path"), QRect(8, 16, 60, 18));
    edDirName = new QLineEdit(gbdir);
    edDirName->setObjectName(QStringLiteral("edDirName"));
    edDirName->setGeometry(72, 14, 540, 22);
    NewLabel(gbdir, "lblFolder", QStringLiteral("Folder"), QRect(8, 44, 60, 18));
    DirListBox = new TDirectoryListBox(gbdir);
    DirListBox->setObjectName(QStringLiteral("DirListBox"));
    DirListBox->setGeometry(72, 44, 540, 210);
    // The directory is set before OnChange is assigned, so the first folder does not run
    // DirListBoxChange while the form is still half built. FormShow fills the path field and the
    // file list for it.
    DirListBox->SetDirectory(QDir::currentPath());
    DirListBox->OnChange = [this] { RunGuarded([this] { DirListBoxChange(); }); };
    NewLabel(gbdir, "lblDrive", QStringLiteral("Drive"), QRect(8, 264, 60, 18));
    DriveBox = new TDriveComboBox(gbdir);
    DriveBox->setObjectName(QStringLiteral("DriveBox"));
    DriveBox->setGeometry(72, 262, 540, 22);
    // Never shown: it holds the file names of the current folder, which sbNextClick reads back
    // from it.
    FileListBox1 = new QListWidget(gbdir);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->hide();

    listStructures = NewCheckListView(this, "listStructures",
                                      {QStringLiteral("Type"), QStringLiteral("Transid"), QStringLiteral("Caption"),
                                       QStringLiteral("Status")});
    // Takes the same corner and width as gbdir, since only one of them is visible at a time. The
    // list ends at 254, the check box panel covers 256 to 306 and the buttons begin at 312.
    listStructures->setGeometry(8, 4, 623, 250);
    listStructures->setColumnWidth(1, 65);
    listStructures->setColumnWidth(2, 125);
    listStructures->setColumnWidth(3, 200);
    listStructures->setColumnWidth(4, 215);
    chkListStructures = NewSelectAllBox(listStructures, "chkListStructures");
    FList = std::make_unique<TCheckList>(listStructures, chkListStructures);
    listStructures->hide();

    pnlCheckBox = new QWidget(this);
    pnlCheckBox->setObjectName(QStringLiteral("pnlCheckBox"));
    pnlCheckBox->setGeometry(8, 256, 623, 50);
    chkTStruct = NewBox(pnlCheckBox, "chkTStruct", QStringLiteral("Show Tstructs"), true, QRect(0, 2, 120, 20));
    chkIview = NewBox(pnlCheckBox, "chkIview", QStringLiteral("Show Iviews"), true, QRect(124, 2, 120, 20));
    chkPage = NewBox(pnlCheckBox, "chkPage", QStringLiteral("Show Pages"), true, QRect(248, 2, 120, 20));
    chkIncludecompare =
        NewBox(pnlCheckBox, "chkIncludecompare", QStringLiteral("Compare when import"), false, QRect(0, 26, 180, 20));
    chkIncludeTstruct =
        NewBox(pnlCheckBox, "chkIncludeTstruct", QStringLiteral("Import Only Printforms "), false, QRect(248, 26, 180, 20));
    pnlCheckBox->hide();

    sbBack = NewButton(this, "sbBack", QStringLiteral("&Back"), 199);
    sbNext = NewButton(this, "sbNext", QStringLiteral("&Next"), 285);
    sbCompare = NewButton(this, "sbCompare", QStringLiteral("C&ompare"), 371);
    sbOK = NewButton(this, "sbOK", QStringLiteral("&Import"), 457);
    sbClose = NewButton(this, "sbClose", QStringLiteral("&Close"), 543);
    // Back, Compare and Import stay disabled until sbNextClick has files to work on, because their
    // handlers rely on the lists and rows prepared there.
    sbBack->setEnabled(false);
    sbCompare->setEnabled(false);
    sbOK->setEnabled(false);

    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setGeometry(8, 316, 180, 16);
    pb->setTextVisible(false);
    pb->hide();
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setGeometry(0, 342, 639, 22);
    StatusBar->setFrameShape(QFrame::StyledPanel);

    // Signals are connected after every control exists and has its first value, so building the
    // form runs none of these handlers.
    connect(sbClose, &QPushButton::clicked, this, &QDialog::close);
    connect(sbNext, &QPushButton::clicked, this, [this] { RunGuarded([this] { sbNextClick(); }); });
    connect(sbBack, &QPushButton::clicked, this, [this] { RunGuarded([this] { sbBackClick(); }); });
    connect(sbCompare, &QPushButton::clicked, this, [this] { RunGuarded([this] { sbCompareClick(); }); });
    connect(sbOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { sbOKClick(); }); });
    connect(chkTStruct, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkTStructClick(); }); });
    connect(chkIview, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkIviewClick(); }); });
    connect(chkPage, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkPageClick(); }); });
    connect(chkIncludecompare, &QCheckBox::clicked, this, [this] { chkIncludecompareClick(); });
    connect(DriveBox, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { DriveBoxChange(); }); });
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored, and must not set up the session again. FShown is set before FormShow runs, so a setup
// that fails is not repeated at the next show.
void TfmImportDef::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous() && !FShown) {
        FShown = true;
        RunGuarded([this] { FormShow(); });
    }
}

// Prepares everything a run needs. It runs at the first show and again from sbBackClick, there
// after FormDestroy, so whatever it sets also serves as the reset of the dialog. qvpro must have
// been assigned by then.
void TfmImportDef::FormShow()
{
    if (!qvpro)
        throw EQvError(QStringLiteral("The import needs a signed-in session"));
    edDirName->setText(DirListBox->Directory());
    FillFileList(DirListBox->Directory());
    FFilestoImport = std::make_unique<TStringList>();
    FileContent = std::make_unique<TStringList>();
    SelectedTStruct = std::make_unique<TStringList>();
    SelectedIview = std::make_unique<TStringList>();
    SelectedPage = std::make_unique<TStringList>();
    // Lines logged by the provider go to import.txt, but only while RunImport has the file open;
    // at other times WriteImportLog drops them.
    qvpro->WriteLog = [this](const QString& s) { WriteImportLog(s); };
    if (LoadAppVars)
        LoadAppVars(qvpro);
    FImportDiff = std::make_unique<TImportDiff>(qvpro, false);
    FImportStructDef = std::make_unique<TImportStructDef>(qvpro, false);
    // Both objects have to exist before they are bound, and the hook below receives them already
    // bound.
    FImportStructDef->BindTo(*FImportDiff);
    if (OnImportObjects)
        OnImportObjects(*FImportDiff, *FImportStructDef);
    FCompareOnly = true;
    IncludeCompare = true;
    // One digit for each kind, in the order TStruct, IView, Page; '1' lists the kind. "101" would
    // leave out the iviews.
    FStructureCode = QStringLiteral("111");
}

// Also called by sbBackClick, not only by the destructor, so it has to leave the members ready for
// FormShow to fill again. Resetting an empty pointer does nothing, which covers a dialog that was
// never shown.
void TfmImportDef::FormDestroy()
{
    // The engine first: it may still point at the lists.
    FImportDiff.reset();
    FFilestoImport.reset();
    FileContent.reset();
    SelectedTStruct.reset();
    SelectedIview.reset();
    SelectedPage.reset();
    FImportStructDef.reset();
}

// Replaces the list with the files directly in the folder, hidden ones included, sorted by name.
// Folders are left out, and a folder that cannot be read leaves the list empty.
void TfmImportDef::FillFileList(const QString& folder)
{
    FFolder = folder;
    FileListBox1->clear();
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        FileListBox1->addItem(name);
}

void TfmImportDef::DriveBoxChange()
{
    DirListBox->SetDirectory(DriveBox->Drive());
    edDirName->setText(DirListBox->Directory());
}

void TfmImportDef::DirListBoxChange()
{
    edDirName->setText(DirListBox->Directory());
    FillFileList(DirListBox->Directory());
}

bool TfmImportDef::IsCompressedName(const QString& name)
{
    return IsPackedFileName(name);
}

// Unpacks beside the packed file, under its name without the first three characters:
// "abcsales.trn" becomes "sales.trn" in the same folder. An empty result means failure; the caller
// must then keep a file of the target's name out of the import.
QString TfmImportDef::DecompressImportFile(const QString& path)
{
    const QFileInfo fi(path);
    const QString target = fi.path() + QLatin1Char('/') + fi.fileName().mid(3);
    TCompress compress;
    if (!compress.DecompressFile(path, target)) {
        // A plain file of the target's name is older than the packed one: it is not imported in
        // its place.
        FUnpackFailed << fi.fileName();
        // No log is open while files are unpacked, so the line is kept here and RunImport writes
        // it at the head of import.txt.
        FUnpackErrors << QStringLiteral("Import Error: ") + compress.LastError() + QLatin1Char('/') + path;
        return QString();
    }
    return target;
}

// Does not clear the list, so the files are named again after each run on this folder; sbNextClick
// empties it before unpacking anew.
void TfmImportDef::NameUnpackFailures()
{
    if (FUnpackFailed.isEmpty())
        return;
    MessageDlg(QStringLiteral("These files could not be unpacked and were left out:\n") + FUnpackFailed.join(u'\n'),
               mtWarning, mbOK);
}

// Tries the exact spelling first, then compares without regard to case, which matters on file
// systems where "EXPORT" and "Export" are different folders. The path returned has the spelling
// found on disk. Among several matches the first in name order wins; an empty string means there
// is none.
QString ExportFolderIn(const QString& folder)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(QStringLiteral("Export"))).isDir())
        return dir.filePath(QStringLiteral("Export"));
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (LowerCase(name) == QLatin1String("export"))
            return dir.filePath(name);
    return QString();
}

// Settles the folder, unpacks what is packed and moves to the second step only if at least one
// file remains. With none, the folder step stays visible, so another path can be tried.
void TfmImportDef::sbNextClick()
{
    const QString typed = Trim(edDirName->text());
    // A path that names no folder is reported once; going on with the folder shown before
    // would only add a second message about a folder the user did not ask for.
    if (typed.isEmpty() || !QDir(typed).exists()) {
        MessageDlg(QStringLiteral("Invalid Path"), mtError, mbOK);
        return;
    }
    QString folder = QDir(typed).absolutePath();
    // Trailing slashes would spoil the test of the last six characters and double the separator
    // when paths are joined. The length check keeps a bare "/" from becoming empty.
    while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    // Export writes into the folder Export under the folder it is given; the same folder given
    // here is taken to mean that Export folder.
    QString inside;
    // A folder already ending in "export", in any case, is used as it is: "/data/Export" stays,
    // while "/data" becomes "/data/Export" if that exists. inside stays empty in the first case,
    // which also decides the status text at the end.
    if (LowerCase(folder.right(6)) != QLatin1String("export")) {
        inside = ExportFolderIn(folder);
        if (inside.isEmpty()) {
            MessageDlg(QStringLiteral("Export Folder Not Found"), mtError, mbOK);
            return;
        }
        folder = inside;
        edDirName->setText(folder);
    }
    // The file list is filled explicitly, so the loop below does not depend on the directory box
    // reporting the change.
    DirListBox->SetDirectory(folder);
    FillFileList(folder);
    FUnpackFailed.clear();
    FUnpackErrors.clear();
    QStringList paths, failed;
    for (int i = 0; i < FileListBox1->count(); ++i) {
        const QString name = FileListBox1->item(i)->text();
        const QString path = folder + QLatin1Char('/') + name;
        if (!IsCompressedName(name)) {
            paths << path;
            continue;
        }
        const QString target = DecompressImportFile(path);
        // Remembers the path the unpacked file would have had. A plain file of that name may come
        // before or after the packed one in the list, so it can only be left out once the loop has
        // seen all names.
        if (target.isEmpty())
            failed << folder + QLatin1Char('/') + name.mid(3);
        else
            paths << target;
    }
    // The file names were read before unpacking, so a "sales.trn" left by an earlier unpacking is
    // in paths twice: as a plain file and as the fresh target. The IndexOf test keeps one entry.
    for (const QString& path : paths)
        if (!failed.contains(path) && FFilestoImport->IndexOf(path) < 0)
            FFilestoImport->Add(path);
    // With nothing else to list there is no run to name them after.
    if (FFilestoImport->Count() == 0)
        NameUnpackFailures();
    if (FFilestoImport->Count() > 0) {
        gbdir->hide();
        LoadStructureList(FStructureCode);
        listStructures->show();
        chkListStructures->show();
        sbCompare->setEnabled(true);
        sbOK->setEnabled(true);
        sbBack->setEnabled(true);
        sbNext->setEnabled(false);
        pnlCheckBox->show();
    }
    // Has to come after LoadStructureList, which puts its own folder text into the status line.
    if (!inside.isEmpty())
        SetStatusText(QStringLiteral("Import Folder ") + folder + QStringLiteral(" (the Export folder of the chosen folder)"));
}

// Rebuilds the rows from FFilestoImport for the kinds whose digit in code is '1'. The code needs
// at least three characters. Files with other extensions give no row but stay in FFilestoImport,
// which the engine receives whole.
void TfmImportDef::LoadStructureList(const QString& code)
{
    FList->Clear();
    const int n = FFilestoImport->Count();
    if (n > 0) {
        pb->setMinimum(0);
        pb->setMaximum(n);
        pb->setValue(0);
        pb->show();
    }
    SetStatusText(QStringLiteral("Loading ListView. Please Wait."));
    for (int i = 0; i < n; ++i) {
        const QString path = (*FFilestoImport)[i];
        // Steps before the file is looked at, so files that are filtered out or fail to load still
        // count towards the maximum of n.
        StepProgress();
        // The try block is inside the loop so that a file that cannot be read costs only its own
        // row. The failure goes to the debug log if there is one, and the loading continues.
        try {
            // suffix() takes what follows the last dot, so "a.b.trn" counts as "trn".
            const QString ext = LowerCase(QFileInfo(path).suffix());
            // Each branch keeps the loaded document in a variable: its nodes are only handles into it.
            if (ext == QLatin1String("trn") && code.at(0) == u'1') {
                const IXMLDocument doc = ImportInternal::LoadUtf8Doc(path);
                const TXMLNode props = doc->DocumentElement().ChildNodes().First();
                FList->AddItem({QStringLiteral("TStruct"), ImportInternal::ChildText(props, QStringLiteral("a1")),
                                ImportInternal::ChildText(props, QStringLiteral("a2")), QString()});
            } else if (ext == QLatin1String("ivw") && code.at(1) == u'1') {
                // The path is stored with the row because two iview files may carry the same name;
                // ShowRunStatus uses it to tell which of them failed.
                const IXMLDocument doc = ImportInternal::LoadUtf8Doc(path);
                const TXMLNode props = doc->DocumentElement().ChildNodes().First();
                FList->AddItem({QStringLiteral("IView"), ImportInternal::ChildText(props, QStringLiteral("a0")),
                                ImportInternal::ChildText(props, QStringLiteral("a2")), QString()})
                    ->setData(kColName, Qt::UserRole, path);
            } else if (ext == QLatin1String("pge") && code.at(2) == u'1') {
                const IXMLDocument doc = ImportInternal::LoadUtf8Doc(path);
                const TXMLNode root = doc->DocumentElement();
                FList->AddItem({QStringLiteral("Page"), root.Attributes(QStringLiteral("name")),
                                root.Attributes(QStringLiteral("caption")), QString()});
            }
        } catch (const std::exception& e) {
            TGeneralFunctions& gf = *qvpro->dbm->gf;
            if (gf.DoDebug)
                gf.DoDebug->Log(QStringLiteral("Import Error: ") + ErrorMessage(e) + QLatin1Char('/') + path);
        }
    }
    SetStatusText(QStringLiteral("Import Folder ") + Trim(edDirName->text()));
    CompleteProgress();
}

// Turns one digit over and rebuilds the rows: position 1 makes "111" into "101", and a second
// click brings it back. The files are read again from disk each time.
void TfmImportDef::FlipCode(int position)
{
    FStructureCode[position] = FStructureCode.at(position) == u'1' ? u'0' : u'1';
    LoadStructureList(FStructureCode);
}

void TfmImportDef::chkTStructClick() { FlipCode(0); }
void TfmImportDef::chkIviewClick() { FlipCode(1); }
void TfmImportDef::chkPageClick() { FlipCode(2); }
void TfmImportDef::chkIncludecompareClick() { IncludeCompare = chkIncludecompare->isChecked(); }

// Sorts the selected rows into the three lists by their type text, which must therefore match the
// words LoadStructureList writes. Names are lowered here. The "select all" box takes every row
// without asking for its own tick.
void TfmImportDef::CollectSelection()
{
    SelectedTStruct->Clear();
    SelectedIview->Clear();
    SelectedPage->Clear();
    const bool all = chkListStructures->isChecked();
    for (int i = 0; i < listStructures->topLevelItemCount(); ++i) {
        if (!all && !FList->Checked(i))
            continue;
        const QTreeWidgetItem* item = listStructures->topLevelItem(i);
        const QString type = item->text(kColType);
        const QString name = LowerCase(item->text(kColName));
        if (type == QLatin1String("TStruct"))
            SelectedTStruct->Add(name);
        else if (type == QLatin1String("IView"))
            SelectedIview->Add(name);
        else if (type == QLatin1String("Page"))
            SelectedPage->Add(name);
    }
}

// Does nothing without an open log, so callbacks that outlast a run can still call it. Lines end
// in CR LF on every platform.
void TfmImportDef::WriteImportLog(const QString& line)
{
    if (FLog && FLog->isOpen())
        FLog->write((line + QStringLiteral("\r\n")).toUtf8());
}

void TfmImportDef::SetStatusText(const QString& text)
{
    StatusBar->setText(text);
}

void TfmImportDef::StepProgress()
{
    StepProgressBar(pb, ProgressWaitMs);
}

void TfmImportDef::CompleteProgress()
{
    pb->setValue(pb->maximum());
    pb->hide();
}

// The heading is written with the first pending command, so a run that leaves none adds nothing to
// the log.
void TfmImportDef::ListPendingCommands()
{
    // The commands still to run, each structure's under its name: those of a comparison not
    // imported since, and the drops an import recorded instead of running them.
    bool headed = false;
    for (const auto& rec : FImportDiff->GetStructDiffList()) {
        if (!rec->LogSQLScript || rec->LogSQLScript->Count() == 0 || rec->CommandsRun)
            continue;
        if (!headed) {
            WriteImportLog(QString());
            WriteImportLog(QStringLiteral("Below scripts / statements needs to be executed."));
            headed = true;
        }
        WriteImportLog(rec->SType + QStringLiteral(" - ") + rec->Transid);
        for (int i = 0; i < rec->LogSQLScript->Count(); ++i)
            WriteImportLog((*rec->LogSQLScript)[i]);
    }
}

// Runs one comparison or import with import.txt open around it. It returns true when the run
// completed, even if items failed or the report was not written; every other end is an exception,
// after the log has been closed.
bool TfmImportDef::RunImport()
{
    TGeneralFunctions& gf = *qvpro->dbm->gf;
    // Truncated on opening, so the file describes the latest run only. StartPath is joined without
    // a separator and must end in one.
    FLog = std::make_unique<QFile>(gf.StartPath + QStringLiteral("import.txt"));
    if (!FLog->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EQvError(QStringLiteral("Cannot write the file ") + FLog->fileName());
    // Called on both ways out. Resetting FLog as well as closing it turns later log calls into
    // no-ops.
    const auto close = [this] {
        if (FLog)
            FLog->close();
        FLog.reset();
    };
    try {
        const QString folder = Trim(edDirName->text());
        FImportDiff->FImpDir = folder;
        const QString what = FCompareOnly ? QStringLiteral("Compare") : QStringLiteral("Import");
        WriteImportLog(what + QStringLiteral(" Started at : ") + DateTimeToStr(Now()));
        WriteImportLog(what + QStringLiteral(" Directory : ") + folder);
        for (const QString& line : FUnpackErrors)
            WriteImportLog(line);
        SetStatusText(what + QStringLiteral(" Started"));
        // The engine gets plain pointers to lists this dialog owns, so they must not be replaced
        // while it exists. CollectSelection refills the same objects, which keeps the pointers
        // valid from run to run.
        FImportDiff->FFilestoImport = FFilestoImport.get();
        CollectSelection();
        FImportDiff->SelectedTStruct = SelectedTStruct.get();
        FImportDiff->SelectedIview = SelectedIview.get();
        FImportDiff->SelectedPage = SelectedPage.get();
        FImportDiff->CompareOnly = FCompareOnly;
        FImportDiff->WriteStatus = [this](const QString& s) { SetStatusText(s); };
        FImportDiff->StepIt = [this] { StepProgress(); };
        FImportDiff->WriteLog = [this](const QString& s) { WriteImportLog(s); };
        FImportStructDef->CreateLog = true;
        FImportStructDef->CompareOnly = FCompareOnly;
        FImportStructDef->WriteLog = [this](const QString& s) { WriteImportLog(s); };
        const int total = SelectedTStruct->Count() + SelectedIview->Count() + SelectedPage->Count();
        // Checked after the log is open, so the reason for stopping is also in import.txt. The
        // wording tells a list without rows from one where nothing is ticked.
        if (total == 0) {
            const bool rows = listStructures->topLevelItemCount() > 0;
            const QString verb = FCompareOnly ? QStringLiteral("compare") : QStringLiteral("import");
            const QString message = rows ? QStringLiteral("Select atleast one structure to ") + verb + QLatin1Char('.')
                                         : QStringLiteral("There are no structures to ") + verb + QLatin1Char('.');
            WriteImportLog(message);
            SetStatusText(rows ? QStringLiteral("No structure is selected to ") + verb
                               : QStringLiteral("No structures to ") + verb);
            throw EQvError(message);
        }
        pb->setMinimum(0);
        pb->setValue(0);
        // Pages are not compared, so they would leave the bar short of its end. With 3 tstructs, 2
        // iviews and 4 pages the maximum is 9 for an import and 5 for a comparison.
        pb->setMaximum(FCompareOnly ? total - SelectedPage->Count() : total);
        pb->show();
        FImportDiff->StepWhen = 1;
        FImportDiff->chktstruct = chkIncludeTstruct->isChecked();
        const TStringList* imported[3] = {FImportDiff->ImportedTStructs.get(), FImportDiff->ImportedIViews.get(),
                                          FImportDiff->ImportedPages.get()};
        // The engine's lists of imported names live on between runs, so their lengths are noted
        // first. If a list grows from 2 to 5 before the connection breaks, only entries 2 to 4
        // belong to this run and are named as kept.
        const int before[3] = {imported[0]->Count(), imported[1]->Count(), imported[2]->Count()};
        try {
            RunImportHeld(*FImportDiff, qvpro);
        } catch (const std::exception& e) {
            CompleteProgress();
            // Any other failure passes on unchanged; only a lost connection needs the explanation
            // of what stayed in the database.
            if (!IsConnectionLoss(*qvpro->dbm, e))
                throw;
            // What the run had stored before the loss stays only where table changes commit
            // (MariaDB); elsewhere the run was one transaction and the server rolled it back.
            QStringList kept;
            for (int k = 0; k < 3; ++k)
                for (int i = before[k]; i < imported[k]->Count(); ++i)
                    kept << (*imported[k])[i];
            const pConnection c = qvpro->dbm->Connection;
            // Without a connection object this is false, and the message then says that nothing
            // was kept.
            const bool commits = c && DbFacts(c->Kind()).DdlCommitsImplicitly;
            QString what;
            if (FCompareOnly)
                what = QStringLiteral("; the comparison did not complete and changed nothing");
            else if (!commits)
                what = QStringLiteral("; nothing of the import was kept");
            else if (kept.isEmpty())
                what = QStringLiteral("; no definition of the import was kept, the table changes it made stay: "
                                      "import again to complete it");
            else
                what = QStringLiteral("; of the import only ") + kept.join(QStringLiteral(", "))
                       + QStringLiteral(" were kept, with the table changes it made: import again to complete it");
            // Clears the "Started" text, which would otherwise remain after the run has ended.
            SetStatusText(QString());
            const ELostConnection lost = LostConnection(*qvpro->dbm, QStringLiteral("uImportDef\\RunImport"), e, what);
            WriteImportLog(lost.Message());
            throw lost;
        }
        CompleteProgress();
        ListPendingCommands();
        IncludeCompare = chkIncludecompare->isChecked();
        // Stays true when no report is asked for, so the run is not counted as a failed report.
        // FWorkbookWritten alone thus does not prove that a workbook exists; sbOKClick checks
        // IncludeCompare as well.
        bool workbook = true;
        if (FCompareOnly || IncludeCompare)
            workbook = FImportDiff->WriteDiffinExcelFile(gf.StartPath + WorkbookName());
        WriteImportLog(what + QStringLiteral(" Completed at : ") + DateTimeToStr(Now()));
        // The run itself completed; a report that could not be written is not a success, nor is a
        // run whose items failed (each failure is logged in import.txt and passed by).
        const auto [count, failed] = ShowRunStatus();
        SetStatusText(RunEndText(failed, count,
                                 workbook ? what + QStringLiteral(" Successfully Completed")
                                          : what + QStringLiteral(" Completed, Comparison Report failed")));
        NameUnpackFailures();
        close();
        FWorkbookWritten = workbook;
        if (!workbook)
            MessageDlg(what + QStringLiteral(" Completed, but the Comparison Report failed - ")
                           + FImportDiff->ReportError,
                       mtError, mbOK);
        return true;
    } catch (...) {
        NameUnpackFailures();
        close();
        throw;
    }
}

// Writes the outcome into each ticked row and returns how many rows were judged and how many have
// none. In a comparison of 4 tstructs and 1 page, with one tstruct missing from the compared
// names, the result is {4, 1}. Rows without a tick keep the status they had.
std::pair<int, int> TfmImportDef::ShowRunStatus()
{
    int count = 0;
    int failed = 0;
    for (int i = 0; i < listStructures->topLevelItemCount(); ++i) {
        if (!FList->Checked(i))
            continue;
        QTreeWidgetItem* item = listStructures->topLevelItem(i);
        const QString type = item->text(kColType);
        const QString name = item->text(kColName);
        QString status;
        if (type == QLatin1String("TStruct")) {
            // Imported is tested before Compared, so a name found in both lists is shown as
            // imported.
            if (InLower(FImportDiff->ImportedTStructs.get(), name))
                status = QStringLiteral("Imported");
            else if (InLower(FImportDiff->ComparedTStructs.get(), name))
                status = QStringLiteral("Compared");
        } else if (type == QLatin1String("IView")) {
            // Two files may hold one iview: the row of the one that failed says so.
            if (FImportDiff->FailedFiles.contains(item->data(kColName, Qt::UserRole).toString()))
                status.clear();
            else if (InLower(FImportDiff->ImportedIViews.get(), name))
                status = QStringLiteral("Imported");
            else if (InLower(FImportDiff->ComparedIViews.get(), name))
                status = QStringLiteral("Compared");
        } else if (InLower(FImportDiff->ImportedPages.get(), name)) {
            status = QStringLiteral("Imported");
        }
        item->setText(kColStatus, status);
        // A comparison passes pages by; every other row the run went through has an outcome.
        const bool page = type != QLatin1String("TStruct") && type != QLatin1String("IView");
        if (FCompareOnly && page)
            continue;
        ++count;
        if (status.isEmpty())
            ++failed;
    }
    return {count, failed};
}

// Removes the last report before a run that writes a new one, so that a run that fails does not
// leave the old report looking like its result.
void TfmImportDef::DeleteWorkbook()
{
    const QString file = qvpro->dbm->gf->StartPath + WorkbookName();
    if (QFileInfo::exists(file))
        QFile::remove(file);
}

// Deletes the files directly in the application's folder under Structures; subfolders stay. A
// DeleteLocalStructs hook, if set, replaces all of this, the name check included.
void TfmImportDef::RemoveLocalStructs()
{
    if (DeleteLocalStructs) {
        DeleteLocalStructs();
        return;
    }
    const TGeneralFunctions& gf = *qvpro->dbm->gf;
    if (!IsBaseFileName(gf.AppName))
        return; // an empty or odd name never widens what is deleted
    const QDir folder(gf.StartPath + QStringLiteral("Structures/") + gf.AppName);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(entry.filePath());
}

// Both buttons are disabled for the length of the run, so a second one cannot start on the same
// log and lists. They are enabled again on success and on failure alike.
void TfmImportDef::sbCompareClick()
{
    sbCompare->setEnabled(false);
    sbOK->setEnabled(false);
    const auto enable = [this] {
        sbCompare->setEnabled(true);
        sbOK->setEnabled(true);
    };
    try {
        DeleteWorkbook();
        // Has to precede RunImport, which takes from it the mode of the engine, the wording and
        // whether pages count.
        FCompareOnly = true;
        if (RunImport() && FWorkbookWritten) {
            const QString file = qvpro->dbm->gf->StartPath + WorkbookName();
            if (OpenWorkbook)
                OpenWorkbook(file);
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        }
    } catch (...) {
        enable();
        throw;
    }
    enable();
}

void TfmImportDef::sbOKClick()
{
    sbCompare->setEnabled(false);
    sbOK->setEnabled(false);
    const auto enable = [this] {
        sbCompare->setEnabled(true);
        sbOK->setEnabled(true);
    };
    try {
        // Only a run that writes a new comparison replaces the last one.
        if (chkIncludecompare->isChecked())
            DeleteWorkbook();
        FCompareOnly = false;
        // Cleared before the run, so the message at the end reflects this run and not an earlier
        // one.
        FImportDiff->Display_Error_Message = false;
        const bool ran = RunImport();
        IncludeCompare = chkIncludecompare->isChecked();
        // Whatever the import stored, the local copies of the definitions it replaced are old:
        // the next read (an export too) takes the tables, with or without the comparison.
        if (ran)
            RemoveLocalStructs();
        if (ran && IncludeCompare && FWorkbookWritten) {
            const QString file = qvpro->dbm->gf->StartPath + WorkbookName();
            if (OpenWorkbook)
                OpenWorkbook(file);
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        }
    } catch (...) {
        enable();
        throw;
    }
    enable();
    if (FImportDiff->Display_Error_Message)
        ShowMessage(QStringLiteral("Structures are not imported properly. Please refer import.txt file."));
}

// Returns to the folder step. The rows go first, then FormDestroy and FormShow replace the engine
// and the lists; without that, sbNextClick would add the files of the next folder to those already
// in FFilestoImport.
void TfmImportDef::sbBackClick()
{
    listStructures->hide();
    chkListStructures->hide();
    pnlCheckBox->hide();
    sbCompare->setEnabled(false);
    sbOK->setEnabled(false);
    sbNext->setEnabled(true);
    sbBack->setEnabled(false);
    gbdir->show();
    SetStatusText(QString());
    FList->Clear();
    FormDestroy();
    FormShow();
}
