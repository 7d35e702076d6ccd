/*
 * Runs a two-step wizard: the first step settles on an export folder, the second lists what can be
 * imported from it and starts the import. btnNextClick unpacks the compressed copies, fills the
 * three check lists and switches the page; btnImportClick opens the journal and calls Import,
 * which hands the chosen names and the folder to the engine. FormShow has to run before that,
 * because it creates the engine, its callbacks and the name lists. FFileListDir, and not the text
 * in the path box, is the folder that the listing and the import share.
 */
#include "uImportRRU.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "PrivateFile.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uImportDef.h"
#include "uImportRRUDef.h"
#include "uMessages.h"
#include "uQvProvider.h"
#include "uTransferLists.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>

TfmImportRRU::TfmImportRRU(QWidget* parent) : QDialog(parent)
{
    BuildForm();
}

TfmImportRRU::~TfmImportRRU()
{
    FormDestroy();
}

// Both steps occupy the same rectangle, 8, 8, 570, 290, so hiding gbFolder and showing pcRRU (or
// the reverse) is what changes the step. Widgets created here with the form or gbFolder as parent
// are deleted by Qt together with it.
void TfmImportRRU::BuildForm()
{
    setObjectName(QStringLiteral("fmImportRRU"));
    setWindowTitle(QStringLiteral("Import Responsibilites, Roles & Users"));
    setFixedSize(586, 364);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    gbFolder = new QGroupBox(this);
    gbFolder->setObjectName(QStringLiteral("gbFolder"));
    gbFolder->setGeometry(8, 8, 570, 290);
    auto* lblPath = new QLabel(QStringLiteral("Path"), gbFolder);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setGeometry(10, 18, 60, 18);
    edPath = new QLineEdit(gbFolder);
    edPath->setObjectName(QStringLiteral("edPath"));
    edPath->setGeometry(70, 16, 490, 22);
    auto* lblFolder = new QLabel(QStringLiteral("Folder"), gbFolder);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    lblFolder->setGeometry(10, 48, 60, 18);
    dlbFolder = new TDirectoryListBox(gbFolder);
    dlbFolder->setObjectName(QStringLiteral("dlbFolder"));
    dlbFolder->setGeometry(70, 46, 490, 200);
    auto* lblDrive = new QLabel(QStringLiteral("Drive"), gbFolder);
    lblDrive->setObjectName(QStringLiteral("lblDrive"));
    lblDrive->setGeometry(10, 256, 60, 18);
    cbDrive = new TDriveComboBox(gbFolder);
    cbDrive->setObjectName(QStringLiteral("cbDrive"));
    cbDrive->setGeometry(70, 254, 490, 22);
    // The mount points are shown as they are: there are no drive letters here.

    const TObjectPages pages =
        NewObjectPages(this, QRect(8, 8, 570, 290), "chkImpAResp", QStringLiteral("Import Associated Responsibilities"),
                       "chkImpARespRole", QStringLiteral("Import Associated Responsibilities and Roles"));
    pcRRU = pages.Pages;
    lvResponsibilities = pages.Lists[0];
    lvRoles = pages.Lists[1];
    lvUsers = pages.Lists[2];
    chkAllResponsibilities = pages.All[0];
    chkAllRoles = pages.All[1];
    chkAllUsers = pages.All[2];
    chkImpAResp = pages.RolesBox;
    chkImpARespRole = pages.UsersBox;
    // From here on rows are added, cleared and read through these three wrappers, not through the
    // tree widgets themselves.
    FResponsibilities = std::make_unique<TCheckList>(lvResponsibilities, chkAllResponsibilities);
    FRoles = std::make_unique<TCheckList>(lvRoles, chkAllRoles);
    FUsers = std::make_unique<TCheckList>(lvUsers, chkAllUsers);
    pcRRU->hide();

    btnBack = new QPushButton(QStringLiteral("&Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setGeometry(238, 308, 80, 26);
    // Step 1 starts with Back and Import disabled. btnNextClick enables them once it has found
    // files, and btnBackClick returns to this state.
    btnBack->setEnabled(false);
    btnNext = new QPushButton(QStringLiteral("&Next"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setGeometry(324, 308, 80, 26);
    btnImport = new QPushButton(QStringLiteral("&Import"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setGeometry(410, 308, 80, 26);
    btnImport->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(496, 308, 80, 26);
    // Return in the folder field ends the typing there, not the form: no button is the dialog's
    // default.
    for (QPushButton* b : {btnBack, btnNext, btnImport, btnCancel})
        b->setAutoDefault(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 312, 220, 18);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 342, 586, 22);
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    // Picking a folder updates both the path box and FFileListDir. Text typed into the box has no
    // such effect: it is read when Next is pressed.
    dlbFolder->OnChange = [this] {
        edPath->setText(dlbFolder->Directory());
        FFileListDir = dlbFolder->Directory();
    };
    connect(cbDrive, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { DriveChange(); }); });
    connect(btnNext, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnNextClick(); }); });
    connect(btnBack, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnBackClick(); }); });
    connect(btnImport, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnImportClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    // The clicked signal follows a click and not a setChecked call, which is why FormShow sets
    // these flags itself next to the boxes.
    connect(chkImpAResp, &QCheckBox::clicked, this, [this] { FChkImpAResp = chkImpAResp->isChecked(); });
    connect(chkImpARespRole, &QCheckBox::clicked, this, [this] { FChkImpARespRole = chkImpARespRole->isChecked(); });
}

void TfmImportRRU::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show event comes from the window system, for example when a minimised window
    // is restored. Running FormShow then would throw away the engine and the name lists in the
    // middle of the wizard.
    if (!e->spontaneous())
        RunGuarded([this] { FormShow(); });
}

QString TfmImportRRU::Status() const
{
    return StatusBar1->text();
}

void TfmImportRRU::ShowStatus(const QString& text)
{
    StatusBar1->setText(text);
}

void TfmImportRRU::StepProgress()
{
    StepProgressBar(ProgressBar1, ProgressWaitMs);
}

QString TfmImportRRU::JournalFile() const
{
    // Any link on the way to the start path may be null, and the path itself may be empty; the
    // journal then goes to the current directory.
    const QString start = Qvpro && Qvpro->dbm && Qvpro->dbm->gf ? Qvpro->dbm->gf->StartPath : QString();
    return QDir(start.isEmpty() ? QDir::currentPath() : start).filePath(QStringLiteral("importrru.txt"));
}

void TfmImportRRU::FormShow()
{
    if (!Qvpro)
        throw EQvError(QStringLiteral("The import needs a signed-in session"));
    // The current directory is only a first suggestion. After Back the list still has its folder,
    // so the user returns to the place chosen before.
    if (dlbFolder->Directory().isEmpty())
        dlbFolder->SetDirectory(QDir::currentPath());
    edPath->setText(dlbFolder->Directory());
    FFileListDir = dlbFolder->Directory();
    {
        // Moving the combo box to the folder's drive would otherwise fire DriveChange, which
        // replaces the folder by the path of the drive.
        const QSignalBlocker block(cbDrive);
        cbDrive->SetDriveOf(FFileListDir);
    }
    FFilestoImport.clear();
    SelectedResponsibility = std::make_unique<TStringList>();
    SelectedRole = std::make_unique<TStringList>();
    SelectedUser = std::make_unique<TStringList>();
    // The false marks a run that does not come from the service: the engine then reports through
    // the callbacks below and leaves the imported files in place.
    FImportRRUDef = std::make_unique<TImportRRUDef>(Qvpro, false);
    FImportRRUDef->WriteStatus = [this](const QString& s) { ShowStatus(s); };
    FImportRRUDef->StepIt = [this] { StepProgress(); };
    // f1 is looked at when a line arrives, not when the callback is set. It is null outside
    // btnImportClick, and a line written then is dropped.
    FImportRRUDef->WriteLog = [this](const QString& s) {
        if (f1)
            f1->write((s + u'\n').toUtf8());
    };
    FImportRRUDef->ShowReport = [this](const QString& caption, const QString& file) { ShowReport(caption, file); };
    chkImpAResp->setChecked(true);
    chkImpARespRole->setChecked(true);
    FChkImpAResp = true;
    FChkImpARespRole = true;
    pcRRU->setCurrentIndex(0);
}

// The engine goes first because Import leaves raw pointers to the three name lists in it. Both
// btnBackClick and the destructor call this, and resetting pointers that are already empty does
// nothing.
void TfmImportRRU::FormDestroy()
{
    FImportRRUDef.reset();
    SelectedResponsibility.reset();
    SelectedRole.reset();
    SelectedUser.reset();
    FFilestoImport.clear();
}

void TfmImportRRU::ShowReport(const QString& caption, const QString& fileName)
{
    if (!fmMessages)
        return;
    // If the report cannot be opened, text stays empty and the window is still shown, with its
    // caption and no lines.
    QFile f(fileName);
    QString text;
    if (f.open(QIODevice::ReadOnly | QIODevice::Text))
        text = QString::fromUtf8(f.readAll());
    // The memo holds the report's lines; the last line end opens no empty line.
    if (text.endsWith(u'\n'))
        text.chop(1);
    fmMessages->msg->setPlainText(text);
    fmMessages->setWindowTitle(caption);
    fmMessages->SetFontSize(10);
    if (ShowModalForm)
        ShowModalForm(*fmMessages);
    else
        fmMessages->exec();
}

void TfmImportRRU::DriveChange()
{
    dlbFolder->SetDirectory(cbDrive->Drive());
    edPath->setText(dlbFolder->Directory());
    FFileListDir = dlbFolder->Directory();
}

// Works in three stages: settle the folder, unpack the compressed copies, then list the transfer
// files. The page changes only if at least one such file was found; otherwise the wizard stays on
// the folder page and the status line names the folder.
void TfmImportRRU::btnNextClick()
{
    const QString path = Trim(edPath->text());
    // A path that names no folder is reported once, and nothing else is read.
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        MessageDlg(QStringLiteral("Invalid Path"), mtError, TMsgDlgButtons(mbOK));
        return;
    }
    QString folder = QDir(path).absolutePath();
    // Trailing slashes are cut so that the test below sees the folder's own name. The root folder
    // keeps its single slash.
    while (folder.endsWith(u'/') && folder.size() > 1)
        folder.chop(1);
    // The folder given to the export holds the Export folder it wrote: that one is read.
    QString inside;
    // The last six letters decide, whatever their case: /data/Export is read as it stands, while
    // for /data the folder inside it is looked up and put into the path box.
    if (LowerCase(folder.right(6)) != u"export") {
        inside = ExportFolderIn(folder);
        if (inside.isEmpty()) {
            MessageDlg(QStringLiteral("Export Folder Not Found"), mtError, TMsgDlgButtons(mbOK));
            return;
        }
        folder = inside;
        edPath->setText(folder);
    }
    dlbFolder->SetDirectory(folder);
    FFileListDir = dlbFolder->Directory();
    RspCnt = RolCnt = UsrCnt = 0;
    // The lists are read afresh, every row unticked: so are their header boxes.
    for (TCheckList* l : {FResponsibilities.get(), FRoles.get(), FUsers.get()}) {
        l->Clear();
        l->ResetAll();
    }
    FFilestoImport.clear();
    const QDir dir(FFileListDir);
    // This snapshot is taken before anything is unpacked. A file that comes out of c__sales.rol is
    // therefore not in it, and the second pass reaches it by cutting the first three letters off
    // the packed name.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (!files.isEmpty()) {
        ProgressBar1->setMinimum(0);
        ProgressBar1->setMaximum(files.size());
        ProgressBar1->setValue(0);
        ProgressBar1->show();
    }
    ShowStatus(QStringLiteral("Loading ListView. Please Wait."));
    QStringList notUnpacked;
    try {
        // The compressed copies first: a copy that does not unpack keeps its object out of the
        // lists, whatever plain file of that name lies beside it (it may be older).
        QStringList skipped;
        for (const QString& name : files) {
            if (!IsPackedFileName(name))
                continue;
            const QString plain = dir.filePath(name.mid(3));
            TCompress c;
            // A user's rows (its password hash among them) unpack owner-only, as they were exported.
            const QString ext = name.right(4).toLower();
            bool unpacked = false;
            if (ext == u".usr" || ext == u".uwr") {
                // These files unpack into memory first, so their plain content reaches the disk
                // only through WritePrivateFile. A write that fails with EQvError counts as not
                // unpacked, and the remaining files are still handled.
                QByteArray bytes;
                unpacked = c.DecompressFile(dir.filePath(name), bytes);
                try {
                    if (unpacked)
                        WritePrivateFile(plain, bytes);
                } catch (const EQvError&) {
                    unpacked = false;
                }
            } else {
                unpacked = c.DecompressFile(dir.filePath(name), plain);
            }
            if (!unpacked) {
                // The first list keeps the name as it is on disk for the status line. The second
                // keeps the plain name in lower case, so a failed c__Sales.rol also blocks
                // sales.rol or SALES.ROL.
                notUnpacked << name;
                skipped << name.mid(3).toLower();
            }
        }
        for (const QString& name : files) {
            StepProgress();
            QString file = name;
            if (IsPackedFileName(file))
                file = file.mid(3);
            if (skipped.contains(file.toLower()))
                continue;
            const QString path = dir.filePath(file);
            if (!QFileInfo(path).isFile())
                continue;
            // With c__sales.rol and sales.rol side by side the same path comes up twice; this
            // search lets it into the lists once.
            bool known = false;
            for (const QString& p : FFilestoImport)
                known = known || p.compare(path, Qt::CaseInsensitive) == 0;
            if (known)
                continue;
            // Dot and extension take four characters, so Sales.rol is listed as Sales.
            const QString ext = file.right(4).toLower();
            const QString object = file.left(file.size() - 4);
            if (ext == u".rsp") {
                FResponsibilities->AddItem({object});
                ++RspCnt;
            } else if (ext == u".rol") {
                FRoles->AddItem({object});
                ++RolCnt;
            } else if (ext == u".usr") {
                FUsers->AddItem({object});
                ++UsrCnt;
            } else if (ext != u".uwr") {
                continue;
            }
            // A .uwr file is recorded here as well, although it adds no row: the user is listed
            // through the .usr file.
            FFilestoImport << path;
        }
    } catch (...) {
        // Without this the request to wait would remain in the status line after the failure.
        ShowStatus(QStringLiteral("Import Folder ") + Trim(edPath->text()));
        throw;
    }
    QString status = QStringLiteral("Import Folder ") + Trim(edPath->text());
    if (!inside.isEmpty())
        status += QStringLiteral(" (the Export folder of the chosen folder)");
    if (!notUnpacked.isEmpty())
        status += QStringLiteral(" - not unpacked: ") + notUnpacked.join(QStringLiteral(", "));
    ShowStatus(status);
    if (!FFilestoImport.isEmpty()) {
        FillProgressBar(ProgressBar1, ProgressWaitMs);
        ProgressBar1->hide();
        gbFolder->hide();
        pcRRU->show();
        btnImport->setEnabled(true);
        btnBack->setEnabled(true);
        btnNext->setEnabled(false);
    } else {
        ProgressBar1->hide();
    }
}

// FormDestroy and FormShow belong together here: the next import gets a fresh engine and empty
// name lists. The rows of the check lists stay until Next clears them.
void TfmImportRRU::btnBackClick()
{
    btnImport->setEnabled(false);
    btnNext->setEnabled(true);
    btnBack->setEnabled(false);
    pcRRU->hide();
    gbFolder->show();
    ShowStatus(QString());
    FormDestroy();
    FormShow();
}

// Gives the journal the lifetime of one run. It is emptied at the start and must be open before
// Import is called, since Import writes its last line to f1 without testing it. Success and
// failure both reset f1.
void TfmImportRRU::btnImportClick()
{
    f1 = std::make_unique<QFile>(JournalFile());
    if (!f1->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        // The message is built before the reset, because the reset destroys the file object that
        // supplies the name and the error text.
        const QString m = QStringLiteral("Cannot create file \"%1\". %2").arg(f1->fileName(), f1->errorString());
        f1.reset();
        throw EQvError(m);
    }
    try {
        Import();
    } catch (const std::exception& e) {
        // The failure stays on record beside the lines of what was imported before it: in the
        // journal and in the error log.
        const QString message = QStringLiteral("Import Aborted due to error - ") + ErrorMessage(e);
        f1->write((message + u'\n').toUtf8());
        // Closing the journal here puts the abort line on disk before the caller hears of the
        // failure.
        f1.reset();
        if (Qvpro && Qvpro->dbm && Qvpro->dbm->gf && Qvpro->dbm->gf->DoDebug)
            Qvpro->dbm->gf->DoDebug->Log(Qvpro->dbm->gf->Qvp_logstr + QStringLiteral("\\uImportRRU\\Import - ")
                                         + message);
        throw EQvError(message);
    }
    f1.reset();
}

void TfmImportRRU::Import()
{
    // The folder whose files were listed: after "Invalid Path" the path box names another one.
    FImportRRUDef->FImpDir = FFileListDir;
    // Each list is emptied first, since Import can be pressed again without leaving step 2.
    // Lower-cased names are enough, because the engine finds files and stored names without regard
    // to case.
    auto fill = [](TStringList& into, TCheckList& list) {
        into.Clear();
        for (const QString& n : list.Names(!list.All()->isChecked()))
            into.Add(n.toLower());
    };
    fill(*SelectedResponsibility, *FResponsibilities);
    fill(*SelectedRole, *FRoles);
    fill(*SelectedUser, *FUsers);
    FImportRRUDef->SelectedResponsibility = SelectedResponsibility.get();
    FImportRRUDef->SelectedRole = SelectedRole.get();
    FImportRRUDef->SelectedUser = SelectedUser.get();
    FImportRRUDef->FImportRolesWithAResp = FChkImpAResp;
    FImportRRUDef->FImportUsersWithARespRole = FChkImpARespRole;
    // Having nothing to import is an error with two messages: rows are listed but none is chosen,
    // or the lists are empty, as they are for a folder that holds only .uwr files.
    const int total = SelectedResponsibility->Count() + SelectedRole->Count() + SelectedUser->Count();
    if (total == 0) {
        if (FResponsibilities->Count() + FRoles->Count() + FUsers->Count() > 0) {
            ShowStatus(QStringLiteral("No responsibility, role or user is selected to import"));
            throw EQvError(QStringLiteral("Select atleast one responsibility, role or user to import."));
        }
        ShowStatus(QStringLiteral("No responsibilities, roles or users to import"));
        throw EQvError(QStringLiteral("There are no responsibilities, roles or users to import."));
    }
    ProgressBar1->setMinimum(0);
    ProgressBar1->setMaximum(total);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // One step per object fits the maximum set above: 2 responsibilities, 1 role and 3 users make
    // 6 steps.
    FImportRRUDef->StepWhen = 1;
    try {
        FImportRRUDef->DoImportRRU();
    } catch (...) {
        FillProgressBar(ProgressBar1, ProgressWaitMs);
        ProgressBar1->hide();
        throw;
    }
    FillProgressBar(ProgressBar1, ProgressWaitMs);
    ProgressBar1->hide();
    // Only a run that got through every object writes this line; the journal of a failed run ends
    // with the abort message instead.
    f1->write((QStringLiteral("Import Completed at : ") + DateTimeToStr(Now()) + u'\n').toUtf8());
    ShowStatus(QStringLiteral("Import Successfully Completed"));
}
