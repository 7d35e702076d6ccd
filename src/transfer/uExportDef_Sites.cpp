// The page "Export to Sites" of the export form: the site list, the FTP details of the local
// settings, and the upload of the exported files to the folder of every ticked site.

#include "uExportDef.h"

#include "CheckListControls.h"
#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uFtpStore.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>

QString TfmExportDef::SiteOrderBy(const QString& code)
{
    const QString c = code.leftJustified(3, u' ');
    auto piece = [](const char* head, QChar flag, const char* tail) {
        if (flag != u'1' && flag != u'0')
            return QString();
        return QLatin1String(head) + (flag == u'1' ? QStringLiteral("asc") : QStringLiteral("desc")) + QLatin1String(tail);
    };
    if (c[2] == u'1')
        return piece("order by 1 ", c[0], ", ") + piece("2 ", c[1], "");
    if (c[2] == u'2')
        return piece("order by 2 ", c[1], ", ") + piece("1 ", c[0], "");
    return QString();
}

void TfmExportDef::SiteHeaderClicked(QString& code, int column)
{
    const QChar digit = QChar(u'0' + column);
    if (code[2] == digit) {
        QChar& flag = code[column - 1];
        flag = flag == u'0' ? u'1' : flag == u'1' ? u'0' : flag;
    }
    code[2] = digit;
}

void TfmExportDef::LoadSiteList()
{
    FSites->Clear();
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->SetBuffered(true);
    try {
        TClientDataSet& cds = *x->CDS;
        cds.SetCommandText(QStringLiteral("select sitename, siteno from qvsites ") + SiteOrderBy(FSiteCode));
        x->open();
        for (cds.First(); !cds.Eof(); cds.Next())
            FSites->AddItem({cds.Fields(0)->AsString(), cds.Fields(1)->AsString()});
        x->close();
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        x->close();
        SetStatusText(QStringLiteral("Loading sitename from qvsites.Error-") + message);
        throw EQvError(message);
    }
}

void TfmExportDef::GetFTPDetails()
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    Trace(QStringLiteral("Getting FTP details"));
    const QString value = gf.GetRegistry(QStringLiteral("ftp"));
    if (value.isEmpty())
        throw EQvError(TFtpStore::MissingDetailsMessage(gf.StartPath + QStringLiteral("Qvprops.xml")));
    QString host;
    int port = 21;
    // The host item may carry the port as "host:port"; a fourth item names it too.
    TFtpStore::SplitHostPort(gf.GetNthString(value, 1, u','), host, port);
    const QString portItem = gf.GetNthString(value, 4, u',');
    if (!portItem.isEmpty())
        port = StrToInt(portItem);
    ftp->Host = host;
    ftp->Port = port;
    ftp->Username = gf.GetNthString(value, 2, u',');
    ftp->Password = gf.GetNthString(value, 3, u',');
    // The host only: the user and the password never reach the trace.
    Trace(QStringLiteral("FTP at ") + host);
}

void TfmExportDef::NewFtpClient()
{
    const int timeout = ftp ? ftp->TimeoutSeconds : 30;
    if (ftp)
        ftp->Disconnect();
    ftp = std::make_unique<TFtpStore>();
    ftp->Passive = true;
    // The sites' folders are the server's business: a missing one fails the upload.
    ftp->CreateFolders = false;
    ftp->TimeoutSeconds = timeout;
}

void TfmExportDef::pgCtrlExportChanging()
{
    GetFTPDetails();
    FSiteCode = QStringLiteral("111");
    LoadSiteList();
}

void TfmExportDef::listSitesColumnClick(int column)
{
    GetFTPDetails();
    if (column != 1 && column != 2)
        return;
    SiteHeaderClicked(FSiteCode, column);
    LoadSiteList();
}

QString TfmExportDef::SiteNumberText(int N) const
{
    return Qvpro->dbm->gf->LeftPad(QString::number(N), 2, u'0');
}

void TfmExportDef::ExportToSites(int K)
{
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    FSitesBase = Trim(edDirName->text());
    if (!QDir(FSitesBase).mkpath(QStringLiteral("ExporttoSites")))
        throw EQvError(
            QStringLiteral("Cannot create the folder \"%1\"").arg(QDir(FSitesBase).filePath(QStringLiteral("ExporttoSites"))));
    const QString D = QDir(FSitesBase).filePath(QStringLiteral("ExporttoSites")) + u'/';
    FExptoSites = true;
    FExporttoSitesFiles.clear();
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{FExptoSites};
    const int S = FSites->CheckedCount();
    if (S == 0) {
        if (FSites->Count() == 0) {
            SetStatusText(QStringLiteral("No sites to export to"));
            throw EQvError(QStringLiteral("Sites are not available to export"));
        }
        SetStatusText(QStringLiteral("No site is selected to export to"));
        throw EQvError(QStringLiteral("Select atleast one site to export to."));
    }
    pb->setMinimum(0);
    pb->setMaximum(K + S);
    pb->setValue(0);
    pb->show();
    try {
        for (int i = 0; i < FStructures->Count(); ++i) {
            if (!FStructures->Checked(i))
                continue;
            StepProgress();
            QTreeWidgetItem* row = listStructures->topLevelItem(i);
            if (!row->text(2).isEmpty())
                ExportObject(row->text(1), row->text(2), row->text(3), D);
        }
        pb->setValue(K);
        const bool single = S < 2;
        for (int i = 0; i < FSites->Count(); ++i) {
            if (!FSites->Checked(i))
                continue;
            StepProgress();
            QTreeWidgetItem* row = listSites->topLevelItem(i);
            const QString name = row->text(1);
            const QString number = row->text(2);
            // A decimal number only: the runtime's integer reader also takes hexadecimal forms
            // such as "x5", which name no site.
            bool numeric = false;
            const int N = number.toInt(&numeric, 10);
            if (!numeric) {
                ShowAndTrace(QStringLiteral("Invalid siteno ") + number + QStringLiteral(" for selected site ") + name);
                continue;
            }
            Trace(QStringLiteral("Selected item = ") + name + QStringLiteral(". Siteno = ") + number);
            Slash = gf.GetRegistry(QStringLiteral("slash"));
            if (Slash.isEmpty())
                Slash = QStringLiteral("\\");
            UploadFiles(D, FExporttoSitesFiles, N, single);
        }
        if (S >= 2)
            for (const QString& f : FExporttoSitesFiles)
                QFile::remove(f);
    } catch (...) {
        CompleteProgress();
        throw;
    }
    CompleteProgress();
    FExptoSites = false;
    SetStatusText(QStringLiteral("Export to Sites Successfully Completed"));
}

void TfmExportDef::UploadFiles(const QString& D, const QStringList& files, int N, bool single)
{
    Q_UNUSED(D);
    if (files.isEmpty())
        return;
    ConnectFTP(N);
    const QString NN = SiteNumberText(N);
    const int n = int(files.size());
    for (int i = 0; i < n; ++i) {
        const QString& local = files[i];
        // Slash separates the remote folders; the client takes each folder as a step of its own.
        const QString remote = QStringLiteral("quvera") + Slash + QStringLiteral("structs") + Slash + QStringLiteral("site")
                               + NN + Slash + QFileInfo(local).fileName();
        if (!QFileInfo::exists(local))
            continue;
        const QString path = remote.split(Slash).join(u'/');
        try {
            ShowAndTrace(QStringLiteral("Uploading file (") + QString::number(i + 1) + u'/' + QString::number(n)
                         + QStringLiteral(") ") + local);
            try {
                ftp->Store(local, path);
            } catch (const EQvError& e) {
                const QString m = LowerCase(e.Message());
                if (!m.contains(QStringLiteral("can't open data connection"))
                    && !m.contains(QStringLiteral("connection reset by peer")))
                    throw;
                DisconnectFTP();
                ConnectFTP(N);
                ftp->Store(local, path);
            }
            if (single)
                QFile::remove(local);
        } catch (const std::exception& e) {
            ShowAndTrace(QStringLiteral("Error while uploading file ") + local + QStringLiteral(" - ") + ErrorMessage(e));
            throw EQvError(QStringLiteral("Error while uploading file ") + local + QStringLiteral(". Please try again."));
        }
    }
    DisconnectFTP();
}

void TfmExportDef::ConnectFTP(int N)
{
    const QString ping = QDir(FSitesBase).filePath(QStringLiteral("ping.txt"));
    {
        QFile f(ping);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            const QString m = QStringLiteral("Cannot create file \"%1\". %2").arg(ping, f.errorString());
            ShowAndTrace(m);
            throw EQvError(m);
        }
        f.write((DateTimeToStr(Now()) + u'\n').toUtf8());
    }
    const QString remote = QStringLiteral("quvera") + Slash + QStringLiteral("pings") + Slash + SiteNumberText(N)
                           + QStringLiteral(".txt");
    const QString remoteFile = remote.split(Slash).join(u'/');
    SetStatusText(QStringLiteral("Connecting to FTP server"));
    bool connected = false;
    try {
        if (ErrMsg == u"reconnect") {
            ErrMsg.clear();
            NewFtpClient();
            GetFTPDetails();
        }
        ftp->Connect();
        connected = true;
        ftp->Store(ping, remoteFile);
    } catch (const std::exception& e) {
        QFile::remove(ping);
        QString m = ErrorMessage(e);
        if (LowerCase(m).contains(QStringLiteral("connection closed gracefully"))) {
            ShowAndTrace(QStringLiteral("Ftp disconnected"));
            ErrMsg = QStringLiteral("reconnect");
            throw EQvError(QStringLiteral("Ftp disconnected"));
        }
        // A refused ping: the server's words name no folder, the ping's own is the one it must have.
        if (connected)
            m = QStringLiteral("The ping file %1 could not be stored on the FTP server: the folder quvera/pings must "
                               "exist there (%2)")
                    .arg(remoteFile, m);
        ShowAndTrace(m);
        throw EQvError(m);
    }
    if (QFileInfo::exists(ping) && !QFile::remove(ping)) {
        const QString m = QStringLiteral("Cannot delete file \"%1\"").arg(ping);
        ShowAndTrace(m);
        throw EQvError(m);
    }
    ErrMsg.clear();
    SetStatusText(QStringLiteral("Connected to FTP."));
}

void TfmExportDef::DisconnectFTP()
{
    try {
        ftp->Disconnect();
    } catch (const std::exception& e) {
        ShowAndTrace(QStringLiteral("Error while disconnecting from FTP"));
        ShowAndTrace(ErrorMessage(e));
        throw EQvError(QStringLiteral("Error while disconnecting from FTP"));
    }
}
