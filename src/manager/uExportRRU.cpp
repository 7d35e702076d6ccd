#include "uExportRRU.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "PrivateFile.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uCompress.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uExportDef.h"
#include "uFtpStore.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uTransferLists.h"
#include "uXDS.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>

using QvProviderInternal::CheckedBaseName;

namespace {

// The folder of the transfer files, made owner-only when this export creates it: user files
// land there. A folder that is already there keeps its mode.
void MakeOwnerFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return;
    if (!QDir().mkpath(folder))
        throw EQvError(QStringLiteral("Cannot create the folder ") + folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QCheckBox* NewCheck(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

} // namespace

TfmExportRRU::TfmExportRRU(QWidget* parent) : QDialog(parent), ftp(std::make_unique<TFtpStore>())
{
    BuildForm();
    ErrMsg.clear();
    ftp->Passive = true;
    cbDrive->SetDriveOf(dlbFolder->Directory());
    FirstTime = true;
    FChkExpAResp = true;
    FChkExpARespRole = true;
}

TfmExportRRU::~TfmExportRRU() = default;

void TfmExportRRU::BuildForm()
{
    setObjectName(QStringLiteral("fmExportRRU"));
    setWindowTitle(QStringLiteral("Export Responsibilites, Roles & Users"));
    setFixedSize(920, 550);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    const TObjectPages pages =
        NewObjectPages(this, QRect(8, 8, 440, 470), "chkExpAResp", QStringLiteral("Export Associated Responsibilities"),
                       "chkExpARespRole", QStringLiteral("Export Associated Responsibilities and Roles"));
    pcRRU = pages.Pages;
    lvResponsibilities = pages.Lists[0];
    lvRoles = pages.Lists[1];
    lvUsers = pages.Lists[2];
    chkAllResponsibilities = pages.All[0];
    chkAllRoles = pages.All[1];
    chkAllUsers = pages.All[2];
    chkExpAResp = pages.RolesBox;
    chkExpARespRole = pages.UsersBox;
    FResponsibilities = std::make_unique<TCheckList>(lvResponsibilities, chkAllResponsibilities);
    FRoles = std::make_unique<TCheckList>(lvRoles, chkAllRoles);
    FUsers = std::make_unique<TCheckList>(lvUsers, chkAllUsers);

    pcExport = new QTabWidget(this);
    pcExport->setObjectName(QStringLiteral("pcExport"));
    pcExport->setGeometry(456, 8, 456, 470);
    auto* tsFolder = new QWidget;
    tsFolder->setObjectName(QStringLiteral("tsExporttoFolder"));
    auto* tsSites = new QWidget;
    tsSites->setObjectName(QStringLiteral("tsExporttoSites"));
    pcExport->addTab(tsFolder, QStringLiteral("Export to Folder"));
    pcExport->addTab(tsSites, QStringLiteral("Export to Sites"));
    auto* lblFolder = new QLabel(QStringLiteral("Folder Name"), tsFolder);
    lblFolder->setObjectName(QStringLiteral("lblFolderName"));
    lblFolder->setGeometry(8, 10, 90, 18);
    edFolderName = new QLineEdit(tsFolder);
    edFolderName->setObjectName(QStringLiteral("edFolderName"));
    edFolderName->setGeometry(100, 8, 340, 22);
    auto* lblDrive = new QLabel(QStringLiteral("Drive"), tsFolder);
    lblDrive->setObjectName(QStringLiteral("lblDrive"));
    lblDrive->setGeometry(8, 40, 90, 18);
    cbDrive = new TDriveComboBox(tsFolder);
    cbDrive->setObjectName(QStringLiteral("cbDrive"));
    cbDrive->setGeometry(100, 38, 340, 22);
    dlbFolder = new TDirectoryListBox(tsFolder);
    dlbFolder->setObjectName(QStringLiteral("dlbFolder"));
    dlbFolder->setGeometry(8, 68, 432, 340);
    dlbFolder->SetDirectory(QDir::currentPath());
    dlbFolder->OnChange = [this] { edFolderName->setText(dlbFolder->Directory()); };
    chkCompress = NewCheck(tsFolder, "chkCompress", QStringLiteral("Export as Compressed File(s)"), true);
    chkCompress->setGeometry(8, 414, 432, 18);
    lvSites = NewCheckListView(tsSites, "lvSites", {QStringLiteral("Site Name"), QStringLiteral("SiteNo")});
    lvSites->setGeometry(4, 4, 440, 430);
    lvSites->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    chkAllSites = NewSelectAllBox(lvSites, "chkAllSites");
    FSites = std::make_unique<TCheckList>(lvSites, chkAllSites);

    btnExport = new QPushButton(QStringLiteral("&Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setGeometry(744, 488, 80, 26);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(832, 488, 80, 26);
    // Return in the folder field ends the typing, not the form: no button is the dialog's default.
    btnExport->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 492, 600, 18);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 528, 920, 22);
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(btnExport, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnExportClick(); }); });
    connect(chkExpAResp, &QCheckBox::clicked, this, [this] { FChkExpAResp = chkExpAResp->isChecked(); });
    connect(chkExpARespRole, &QCheckBox::clicked, this, [this] { FChkExpARespRole = chkExpARespRole->isChecked(); });
    connect(pcExport, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            RunGuarded([this] {
                try {
                    EnterSitesPage();
                } catch (...) {
                    // The page is not entered without the FTP details.
                    const QSignalBlocker block(pcExport);
                    pcExport->setCurrentIndex(0);
                    throw;
                }
            });
    });
    connect(lvSites->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunGuarded([this, column] { SiteHeaderClick(column); }); });
    connect(lvResponsibilities->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == 1)
            RunGuarded([this] { NameHeaderClick(0); });
    });
    connect(lvRoles->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == 1)
            RunGuarded([this] { NameHeaderClick(1); });
    });
    connect(lvUsers->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == 1)
            RunGuarded([this] { NameHeaderClick(2); });
    });
}

void TfmExportRRU::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        RunGuarded([this] { FormShow(); });
}

void TfmExportRRU::FormShow()
{
    if (!Qvpro)
        throw EQvError(QStringLiteral("The export needs a signed-in session"));
    const QString start = Qvpro->dbm->gf->StartPath;
    dlbFolder->SetDirectory(start);
    edFolderName->setText(dlbFolder->Directory());
    if (FirstTime) {
        FirstTime = false;
        FillResponsibilities();
        FillRoles();
        FillUsers();
    }
}

QString TfmExportRRU::Status() const
{
    return StatusBar1->text();
}

void TfmExportRRU::ShowStatus(const QString& text)
{
    StatusBar1->setText(text);
}

void TfmExportRRU::StepProgress()
{
    StepProgressBar(ProgressBar1, ProgressWaitMs);
}

// ---- Lists ---------------------------------------------------------------------------------------

void TfmExportRRU::FillList(TCheckList& list, const QString& sql, const QString& column, const QString& what)
{
    list.Clear();
    std::unique_ptr<TXDS> ds(Qvpro->dbm->GetXDS(nullptr));
    ds->SetBuffered(true);
    try {
        ds->CDS->SetCommandText(sql);
        ds->open();
        TClientDataSet& cds = *ds->CDS;
        const QStringList columns = column.split(u',');
        for (cds.First(); !cds.Eof(); cds.Next()) {
            QStringList texts;
            for (const QString& c : columns)
                texts << cds.FieldByName(c)->AsString();
            list.AddItem(texts);
        }
        ds->close();
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        if (Qvpro->dbm->gf->DoDebug->Msg)
            Qvpro->dbm->gf->DoDebug->Msg(what + message);
        throw EQvError(message);
    }
}

namespace {

QString Order(const QString& code)
{
    return code == u"1" ? QStringLiteral("order by 1 asc") : QStringLiteral("order by 1 desc");
}

} // namespace

void TfmExportRRU::FillResponsibilities()
{
    FillList(*FResponsibilities, QStringLiteral("select distinct(rname) from qvuseraccess ") + Order(FResponsibilityCode),
             QStringLiteral("rname"), QStringLiteral("Loading rname from qvuseraccess.Error-"));
}

void TfmExportRRU::FillRoles()
{
    FillList(*FRoles, QStringLiteral("select groupname from qvusergroups ") + Order(FRoleCode), QStringLiteral("groupname"),
             QStringLiteral("Loading groupname from qvusergroups.Error-"));
}

void TfmExportRRU::FillUsers()
{
    // A user with role rows only is listed too: its export writes the role rows (a .uwr without a
    // .usr), and a user that cannot be ticked could never be exported.
    const QString lower = Qvpro->dbm->gf->SQLLower;
    FillList(*FUsers,
             QStringLiteral("select username from qvusers union select g.username from qvuserlevelgroups g "
                            "where not exists (select 1 from qvusers u where ")
                 + lower + QStringLiteral("(u.username) = ") + lower + QStringLiteral("(g.username)) ")
                 + Order(FUserCode),
             QStringLiteral("username"), QStringLiteral("Loading username from qvusers.Error-"));
}

void TfmExportRRU::FillSites()
{
    FillList(*FSites, QStringLiteral("select sitename, siteno from qvsites ") + TfmExportDef::SiteOrderBy(FSiteCode),
             QStringLiteral("sitename,siteno"),
             QStringLiteral("Loading sitename from qvsites.Error-"));
}

void TfmExportRRU::NameHeaderClick(int list)
{
    QString& code = list == 0 ? FResponsibilityCode : list == 1 ? FRoleCode : FUserCode;
    code = code == u"1" ? QStringLiteral("0") : QStringLiteral("1");
    if (list == 0)
        FillResponsibilities();
    else if (list == 1)
        FillRoles();
    else
        FillUsers();
}

void TfmExportRRU::EnterSitesPage()
{
    ReadFTPDetails();
    FSiteCode = QStringLiteral("111");
    FillSites();
}

void TfmExportRRU::SiteHeaderClick(int column)
{
    ReadFTPDetails();
    if (column != 1 && column != 2)
        return;
    TfmExportDef::SiteHeaderClicked(FSiteCode, column);
    FillSites();
}

// ---- Export --------------------------------------------------------------------------------------

void TfmExportRRU::btnExportClick()
{
    btnExport->setEnabled(false);
    try {
        Export();
    } catch (...) {
        btnExport->setEnabled(true);
        throw;
    }
    btnExport->setEnabled(true);
}

void TfmExportRRU::Export()
{
    const int count = FResponsibilities->CheckedCount() + FRoles->CheckedCount() + FUsers->CheckedCount();
    if (count == 0) {
        if (FResponsibilities->Count() == 0 && FRoles->Count() == 0 && FUsers->Count() == 0) {
            ShowStatus(QStringLiteral("No responsibilities, roles or users to export"));
            throw EQvError(QStringLiteral("There are no responsibilities, roles or users to export."));
        }
        ShowStatus(QStringLiteral("No responsibility, role or user is selected to export"));
        throw EQvError(QStringLiteral("Select atleast one responsibility, role or user to export."));
    }
    if (pcExport->currentIndex() == 0) {
        const QString folder = edFolderName->text();
        if (folder.isEmpty())
            throw EQvError(QStringLiteral("Specify a path to export."));
        if (!QFileInfo(folder).isDir())
            throw EQvError(QStringLiteral("System cannot find the path specified") + QChar(13) + QChar(13) + folder);
        ExportToFolder(count, QString());
    } else {
        ExportToSites(count);
    }
    FillResponsibilities();
    FillRoles();
    FillUsers();
    // The lists come back unticked: a header box still ticked would stand for rows that are not.
    FResponsibilities->ResetAll();
    FRoles->ResetAll();
    FUsers->ResetAll();
}

void TfmExportRRU::ExportToFolder(int count, const QString& targetFolder)
{
    const bool folderExport = targetFolder.isEmpty();
    QString target = targetFolder;
    if (folderExport) {
        const QString base = Trim(edFolderName->text());
        MakeOwnerFolder(QDir(base).filePath(QStringLiteral("Export")));
        target = QDir(base).filePath(QStringLiteral("Export")) + u'/';
        ProgressBar1->setMinimum(0);
        ProgressBar1->setMaximum(count);
        ProgressBar1->setValue(0);
        ProgressBar1->show();
    }
    const bool all = chkAllResponsibilities->isChecked() && chkAllRoles->isChecked() && chkAllUsers->isChecked();
    for (const QString& name : FResponsibilities->Names(!all)) {
        StepProgress();
        ExportResponsibility(target, name);
    }
    for (const QString& name : FRoles->Names(!all)) {
        StepProgress();
        if (FChkExpAResp)
            ExportRoleWithAResp(target, name);
        else
            ExportRole(target, name);
    }
    for (const QString& name : FUsers->Names(!all)) {
        StepProgress();
        if (FChkExpARespRole)
            ExportUserWithARespRole(target, name);
        else
            ExportUser(target, name);
    }
    if (folderExport) {
        FillProgressBar(ProgressBar1, ProgressWaitMs);
        ProgressBar1->hide();
        ShowStatus(QStringLiteral("Export Successfully Completed"));
    }
}

std::unique_ptr<TXDS> TfmExportRRU::Select(const QString& sql, const QString& param, const QString& name,
                                           const QString& table)
{
    std::unique_ptr<TXDS> ds(Qvpro->dbm->GetXDS(nullptr));
    ds->SetBuffered(true);
    try {
        ds->CDS->SetCommandText(sql);
        ds->CDS->Params().ParamByName(param)->SetAsString(LowerCase(name));
        ds->open();
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        if (Qvpro->dbm->gf->DoDebug->Msg)
            Qvpro->dbm->gf->DoDebug->Msg(QStringLiteral("Loading from ") + table + QStringLiteral(".Error-") + message);
        throw EQvError(message);
    }
    return ds;
}

void TfmExportRRU::ExportResponsibility(const QString& target, const QString& name)
{
    const QString lower = Qvpro->dbm->gf->SQLLower;
    auto ds = Select(QStringLiteral("select * from qvuseraccess where ") + lower + QStringLiteral("(rname) = :rname"),
                     QStringLiteral("rname"), name, QStringLiteral("qvuseraccess"));
    if (!ds->CDS->IsEmpty())
        SaveExportFile(*ds, target, name, QStringLiteral(".rsp"));
    ds->close();
}

void TfmExportRRU::ExportRole(const QString& target, const QString& name)
{
    const QString lower = Qvpro->dbm->gf->SQLLower;
    auto ds = Select(QStringLiteral("select * from qvusergroups where ") + lower + QStringLiteral("(groupname) = :groupname"),
                     QStringLiteral("groupname"), name, QStringLiteral("qvusergroups"));
    if (!ds->CDS->IsEmpty())
        SaveExportFile(*ds, target, name, QStringLiteral(".rol"));
    ds->close();
}

void TfmExportRRU::ExportRoleWithAResp(const QString& target, const QString& name)
{
    const QString lower = Qvpro->dbm->gf->SQLLower;
    auto ds = Select(QStringLiteral("select userroles from qvusergroups where ") + lower
                         + QStringLiteral("(groupname) = :groupname"),
                     QStringLiteral("groupname"), name, QStringLiteral("qvusergroups"));
    QString roles;
    const bool found = !ds->CDS->IsEmpty();
    if (found)
        roles = ds->CDS->Fields(0)->AsString() + u',';
    ds->close();
    ds.reset();
    if (found)
        for (const QString& part : roles.split(u',')) {
            const QString resp = Trim(part);
            if (!resp.isEmpty())
                ExportResponsibility(target, resp);
        }
    ExportRole(target, name);
}

void TfmExportRRU::ExportUserWithARespRole(const QString& target, const QString& name)
{
    const QString lower = Qvpro->dbm->gf->SQLLower;
    auto ds = Select(QStringLiteral("select usergroup from qvuserlevelgroups where ") + lower
                         + QStringLiteral("(username) = :username"),
                     QStringLiteral("username"), name, QStringLiteral("qvuserlevelgroups"));
    QStringList roles;
    for (ds->CDS->First(); !ds->CDS->Eof(); ds->CDS->Next())
        roles << ds->CDS->Fields(0)->AsString();
    ds->close();
    ds.reset();
    for (const QString& role : roles)
        ExportRoleWithAResp(target, role);
    ExportUser(target, name);
}

void TfmExportRRU::ExportUser(const QString& target, const QString& name)
{
    const QString lower = Qvpro->dbm->gf->SQLLower;
    {
        auto ds = Select(QStringLiteral("select * from qvusers where ") + lower + QStringLiteral("(username) = :pusername"),
                         QStringLiteral("pusername"), name, QStringLiteral("qvusers"));
        if (!ds->CDS->IsEmpty())
            SaveExportFile(*ds, target, name, QStringLiteral(".usr"));
        ds->close();
    }
    auto ds = Select(QStringLiteral("select * from qvuserlevelgroups where ") + lower + QStringLiteral("(username) = :username"),
                     QStringLiteral("username"), name, QStringLiteral("qvuserlevelgroups"));
    if (!ds->CDS->IsEmpty())
        SaveExportFile(*ds, target, name, QStringLiteral(".uwr"));
    ds->close();
}

void TfmExportRRU::SaveExportFile(TXDS& ds, const QString& target, const QString& name, const QString& ext)
{
    // Names come from the database; only a plain file name is written.
    const QString base = CheckedBaseName(name, QStringLiteral("object name")) + ext;
    const QString file = target + base;
    const bool existed = QFileInfo::exists(file);
    const QString packed = target + QStringLiteral("c__") + base;
    // A user's rows carry its password hash and access code: its files, the compressed copy
    // too, are readable by their owner only.
    const bool secret = ext == QLatin1String(".usr") || ext == QLatin1String(".uwr");
    if (secret)
        WritePrivateFile(file, ds.CDS->SaveToBytes(dfBinary));
    else
        ds.CDS->SaveToFile(file, dfBinary);
    if ((chkCompress->isChecked() || FExptoSites) && QFileInfo::exists(file)) {
        TCompress c;
        QByteArray bytes;
        if (secret ? !c.CompressFile(file, bytes) : !c.CompressFile(file, packed))
            throw EQvError(c.LastError());
        if (secret)
            WritePrivateFile(packed, bytes);
    }
    if (chkCompress->isChecked() && !existed)
        QFile::remove(file);
    if (FExptoSites)
        FExporttoSitesFiles << packed;
}

// ---- Export to sites -----------------------------------------------------------------------------

QString TfmExportRRU::PingFile() const
{
    return QDir::current().filePath(QStringLiteral("ping.txt"));
}

void TfmExportRRU::ReadFTPDetails()
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    if (gf.DoDebug->Msg)
        gf.DoDebug->Msg(QStringLiteral("Getting FTP details"));
    const QString value = gf.GetRegistry(QStringLiteral("ftp"));
    if (value.isEmpty())
        throw EQvError(TFtpStore::MissingDetailsMessage(gf.StartPath + QStringLiteral("Qvprops.xml")));
    QString host;
    int port = 21;
    TFtpStore::SplitHostPort(gf.GetNthString(value, 1, u','), host, port);
    ftp->Host = host;
    ftp->Port = port;
    ftp->Username = gf.GetNthString(value, 2, u',');
    ftp->Password = gf.GetNthString(value, 3, u',');
    // The host only: the user and the password never reach the trace.
    if (gf.DoDebug->Msg)
        gf.DoDebug->Msg(QStringLiteral("FTP at ") + host);
}

void TfmExportRRU::ExportToSites(int count)
{
    const QString base = Trim(edFolderName->text());
    if (base.isEmpty())
        throw EQvError(QStringLiteral("Specify a path to export."));
    if (!QFileInfo(base).isDir())
        throw EQvError(QStringLiteral("System cannot find the path specified") + QChar(13) + QChar(13) + base);
    MakeOwnerFolder(QDir(base).filePath(QStringLiteral("ExporttoSites")));
    const QString target = QDir(base).filePath(QStringLiteral("ExporttoSites")) + u'/';
    FExptoSites = true;
    FExporttoSitesFiles.clear();
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{FExptoSites};

    const int sites = FSites->CheckedCount();
    if (sites == 0) {
        if (FSites->Count() > 0) {
            ShowStatus(QStringLiteral("No site is selected to export to"));
            throw EQvError(QStringLiteral("Select atleast one site to export to."));
        }
        ShowStatus(QStringLiteral("No sites to export to"));
        throw EQvError(QStringLiteral("There are no sites to export to."));
    }
    ProgressBar1->setMinimum(0);
    ProgressBar1->setMaximum(count + sites);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    ExportToFolder(count, target);
    ProgressBar1->setValue(count);

    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    QStringList failures;
    const QStringList names = FSites->SubItems(1, true);
    const QStringList numbers = FSites->SubItems(2, true);
    for (int i = 0; i < names.size(); ++i) {
        StepProgress();
        const QString siteno = Trim(numbers[i]);
        bool numeric = false;
        siteno.toInt(&numeric);
        if (!numeric) {
            const QString text = QStringLiteral("Invalid siteno ") + numbers[i] + QStringLiteral(" for selected site ") + names[i];
            ShowStatus(text);
            failures << text;
            continue;
        }
        if (gf.DoDebug->Msg)
            gf.DoDebug->Msg(QStringLiteral("Selected item = ") + names[i] + QStringLiteral(". Siteno = ") + siteno);
        Slash = gf.GetRegistry(QStringLiteral("slash"));
        if (Slash.isEmpty())
            Slash = QStringLiteral("\\");
        UploadFiles(FExporttoSitesFiles, siteno, failures);
    }
    if (sites > 1)
        for (const QString& f : FExporttoSitesFiles)
            QFile::remove(f);
    FillProgressBar(ProgressBar1, ProgressWaitMs);
    ProgressBar1->hide();
    if (!failures.isEmpty()) {
        const QString text = QStringLiteral("Export to Sites completed with errors: ") + failures.join(QStringLiteral("; "));
        ShowStatus(text);
        throw EQvError(text);
    }
    ShowStatus(QStringLiteral("Export to Sites Successfully Completed"));
}

void TfmExportRRU::UploadFiles(const QStringList& files, const QString& siteno, QStringList& failures)
{
    if (files.isEmpty())
        return;
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const QString site = QStringLiteral("site") + gf.LeftPad(siteno, 2, u'0');
    try {
        ConnectToFTP(siteno);
    } catch (const std::exception& e) {
        failures << site + QStringLiteral(": ") + ErrorMessage(e);
        try {
            DisconnectFTP();
        } catch (const std::exception&) {
        }
        return;
    }
    const int n = files.size();
    for (int i = 0; i < n; ++i) {
        const QString& local = files[i];
        const QString remote = QStringLiteral("quvera") + Slash + QStringLiteral("structs") + Slash + site + Slash
                               + QFileInfo(local).fileName();
        if (!QFileInfo::exists(local))
            continue;
        try {
            ShowStatus(QStringLiteral("Uploading file (") + QString::number(i + 1) + u'/' + QString::number(n)
                       + QStringLiteral(") ") + local);
            try {
                ftp->Store(local, remote);
            } catch (const EQvError& e) {
                const QString m = LowerCase(e.Message());
                if (!m.contains(QStringLiteral("can't open data connection"))
                    && !m.contains(QStringLiteral("connection reset by peer")))
                    throw;
                DisconnectFTP();
                try {
                    ConnectToFTP(siteno);
                } catch (const std::exception& again) {
                    failures << site + QStringLiteral(": ") + ErrorMessage(again);
                    try {
                        DisconnectFTP();
                    } catch (const std::exception&) {
                    }
                    return;
                }
                ftp->Store(local, remote);
            }
        } catch (const std::exception& e) {
            const QString text = QStringLiteral("Error while uploading file ") + local + QStringLiteral(" - ") + ErrorMessage(e);
            ShowStatus(text);
            failures << site + QStringLiteral(": ") + text;
        }
    }
    try {
        DisconnectFTP();
    } catch (const std::exception& e) {
        failures << site + QStringLiteral(": ") + ErrorMessage(e);
    }
}

bool TfmExportRRU::ConnectToFTP(const QString& siteno)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const QString ping = PingFile();
    {
        QFile f(ping);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            const QString m = QStringLiteral("Cannot create file \"%1\". %2").arg(ping, f.errorString());
            ShowStatus(m);
            throw EQvError(m);
        }
        f.write((DateTimeToStr(Now()) + u'\n').toUtf8());
    }
    const QString remote = QStringLiteral("quvera") + Slash + QStringLiteral("pings") + Slash + gf.LeftPad(siteno, 2, u'0')
                           + QStringLiteral(".txt");
    ShowStatus(QStringLiteral("Connecting to FTP server"));
    try {
        if (ErrMsg == u"reconnect") {
            ErrMsg.clear();
            ftp->Disconnect();
            const int timeout = ftp->TimeoutSeconds;
            ftp = std::make_unique<TFtpStore>();
            ftp->Passive = true;
            ftp->TimeoutSeconds = timeout;
            ReadFTPDetails();
        }
        ftp->Connect();
        ftp->Store(ping, remote);
    } catch (const std::exception& e) {
        QFile::remove(ping);
        const QString m = ErrorMessage(e);
        if (LowerCase(m).contains(QStringLiteral("connection closed gracefully"))) {
            ErrMsg = QStringLiteral("reconnect");
            ShowStatus(QStringLiteral("Ftp disconnected"));
            throw EQvError(QStringLiteral("Ftp disconnected"));
        }
        ShowStatus(m);
        throw EQvError(m);
    }
    if (!QFile::remove(ping)) {
        const QString m = QStringLiteral("Cannot delete file \"%1\"").arg(ping);
        ShowStatus(m);
        throw EQvError(m);
    }
    ErrMsg.clear();
    ShowStatus(QStringLiteral("Connected to FTP."));
    return true;
}

void TfmExportRRU::DisconnectFTP()
{
    try {
        ftp->Disconnect();
    } catch (const std::exception& e) {
        ShowStatus(QStringLiteral("Error while disconnecting from FTP"));
        ShowStatus(ErrorMessage(e));
        throw EQvError(QStringLiteral("Error while disconnecting from FTP"));
    }
}
