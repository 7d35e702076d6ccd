// The upload of the files a print to file produced: to an FTP server (proved first by writing a
// ping file) or through the HTTP upload service. The target comes from a file server row of
// zir_publishprops or from four script variables; the script's values win.

#include "uPrintDocs.h"
#include "uPrintDocsPrivate.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uFtpStore.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

using namespace PrintDocsInternal;

// Finds the upload target and sends the files listed in FileNames to it. OpenServerDataCDS loads a
// server row into mxds and RegisterServerVars turns it into script variables, so they run in that
// order and before UploadPrintFiles, which takes its target from the variables alone. On the FTP
// route FTPConnect has to succeed before Ftp_UploadFile sends the files one by one; the HTTP route
// passes the whole list in one call. ErrMsg carries a "reconnect" mark from a dropped FTP
// connection to the next attempt.
void TPrintDocs::OpenServerDataCDS(const QString& name)
{
    Trace(QStringLiteral("Fetching server details from table..."));
    mxds.reset(dbm().GetXDS(nullptr));
    mxds->SetBuffered(true);
    BindStatement(*mxds,
                  QStringLiteral("select serverpath,fs_username,fs_password,uploadtype,ftp_url,ftp_dir,ftp_username,"
                                 "ftp_pwd,ftp_port from zir_publishprops where servertype = 'Fileserver' and inactive = "
                                 "'F' and ")
                      + gf().SQLLower + QStringLiteral("(servername)=:servername"),
                  {{QStringLiteral("servername"), name.toLower(), QStringLiteral("c")}});
    mxds->open();
    if (mxds->CDS->IsEmpty())
        throw EQvError(QStringLiteral("Specified ServerName ") + name + QStringLiteral(" is not found"));
    Trace(QStringLiteral("OpenServerDataCDS ends."));
}

void TPrintDocs::RegisterServerVars(TMarvexEVAL* ev)
{
    // Without an evaluator or a loaded row nothing is registered and the variables keep what they
    // had.
    if (!ev || !mxds || !mxds->CDS || mxds->CDS->IsEmpty())
        return;
    const auto col = [this](const char* n) { return mxds->CDS->FieldByName(QLatin1String(n))->AsString(); };
    const QString type = col("uploadtype");
    ev->RegisterVar(QStringLiteral("Qvp_PrintUploadType"), u'c', type);
    if (type.toLower() == QLatin1String("http")) {
        ev->RegisterVar(QStringLiteral("Qvp_PrintToURL"), u'c', col("serverpath"));
        // User and password travel as one value joined by a comma; CreateFtpClient takes them
        // apart again as pieces 1 and 2.
        ev->RegisterVar(QStringLiteral("Qvp_PrintURLAuthentication"), u'c',
                        col("fs_username") + u',' + col("fs_password"));
    } else {
        // The port is appended only when the row has one: "host" with 2121 becomes "host,2121",
        // and without a port the client's own default stays in force.
        const QString port = col("ftp_port");
        ev->RegisterVar(QStringLiteral("Qvp_PrintToURL"), u'c',
                        col("ftp_url") + (port.isEmpty() ? QString() : u',' + port));
        ev->RegisterVar(QStringLiteral("Qvp_PrintURLAuthentication"), u'c', col("ftp_username") + u',' + col("ftp_pwd"));
    }
    ev->RegisterVar(QStringLiteral("Qvp_PrintURLFilePath"), u'c', col("ftp_dir"));
}

void TPrintDocs::UploadPrintFiles()
{
    // Only "ftp", in any case and with blanks around it, takes the FTP route; an empty type goes
    // to HTTP.
    if (Trim(Var(QStringLiteral("Qvp_PrintUploadType"))).toLower() == QLatin1String("ftp"))
        FtpUploadFiles();
    else
        HttpUploadFiles();
}

void TPrintDocs::FtpUploadFiles()
{
    if (Var(QStringLiteral("Qvp_PrintToURL")).isEmpty()) {
        Trace(ErrMsg);
        throw EQvError(QStringLiteral("FTP server details are not found"));
    }
    CreateFtpClient();
    // The destructor closes and releases the client on every way out, including an exception from
    // the connect or an upload. The disconnect comes first because it still needs the client.
    struct TEnd {
        TPrintDocs& h;
        ~TEnd()
        {
            if (h.ftp && h.ftp->Connected())
                h.FtpDisconnect();
            h.ftp.reset();
        }
    } end{*this};
    if (FTPConnect())
        Ftp_UploadFile();
}

void TPrintDocs::CreateFtpClient()
{
    // FTPConnect calls this too, to replace a dropped client. Everything is read from the
    // variables again, so the new client has the same target.
    ftp = std::make_unique<TFtpStore>();
    ftp->Passive = true;
    ftp->CreateFolders = false;
    // FTPConnect builds the remote ping path with this separator, so the client has to be created
    // before it runs.
    Slash = QStringLiteral("/");
    const QString url = Var(QStringLiteral("Qvp_PrintToURL"));
    ftp->Host = Trim(gf().GetNthString(url, 1));
    const QString port = Trim(gf().GetNthString(url, 2));
    if (!port.isEmpty()) {
        bool ok = false;
        const int p = port.toInt(&ok);
        // A port such as "21a" is refused here, before any connection is tried.
        if (!ok)
            throw EQvError(QStringLiteral("'") + port + QStringLiteral("' is not a valid integer value"));
        ftp->Port = p;
    }
    // The credentials go to the client as options, never into a URL, a trace or a log.
    const QString auth = Var(QStringLiteral("Qvp_PrintURLAuthentication"));
    ftp->Username = gf().GetNthString(auth, 1);
    ftp->Password = gf().GetNthString(auth, 2);
}

bool TPrintDocs::FTPConnect()
{
    // The ping file is the session's own, under StartPath + "temp/": two sessions never share it,
    // and a file that cannot be written is an error of the upload, not a quiet success.
    const QString folder = gf().StartPath + QStringLiteral("temp/");
    QDir().mkpath(folder);
    // Qt replaces the XXXXXX with a unique part and deletes the file when ping is destroyed, so
    // ping must stay in scope until the Store below is done.
    QTemporaryFile ping(folder + QStringLiteral("pingXXXXXX.txt"));
    // Writes are buffered, so the flush is needed to bring out an error such as a full disk.
    if (!ping.open() || ping.write(DateTimeToStr(Now()).toUtf8() + "\r\n") < 0 || !ping.flush()) {
        const QString m = ping.errorString();
        Trace(m);
        LogLine(QStringLiteral("FTPConnect"), m);
        throw EQvError(QStringLiteral("Error in connecting FTP:") + m);
    }
    // Closing releases the handle before the client reads the file; the file itself and its name
    // remain.
    ping.close();
    // The remote name depends on the site and is padded to two digits: site 7 writes
    // quverajob07.txt, site 123 writes quverajob123.txt.
    const QString remote = QStringLiteral("quvera") + Slash + QStringLiteral("pings") + Slash
                           + QStringLiteral("quverajob") + QString::number(gf().SiteNo).rightJustified(2, u'0')
                           + QStringLiteral(".txt");
    Trace(QStringLiteral("Connecting to FTP server"));
    try {
        // The mark was left by an earlier attempt whose connection the server had closed. The old
        // client is dropped, and an error while closing it is ignored because it is replaced at
        // once.
        if (ErrMsg == QLatin1String("reconnect")) {
            ErrMsg.clear();
            try {
                ftp->Disconnect();
            } catch (const std::exception&) {
            }
            CreateFtpClient();
        }
        ftp->Connect();
        ftp->Store(ping.fileName(), remote);
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        if (m.toLower().contains(QLatin1String("connection closed gracefully"))) {
            Trace(QStringLiteral("Ftp disconnected"));
            // The mark only prepares the next attempt; this one still fails with the error thrown
            // below.
            ErrMsg = QStringLiteral("reconnect");
        } else {
            Trace(QStringLiteral("Error in connecting FTP:") + m);
        }
        LogLine(QStringLiteral("FTPConnect"), ErrMsg.isEmpty() ? m : ErrMsg);
        throw EQvError(QStringLiteral("Error in connecting FTP:") + m);
    }
    ErrMsg.clear();
    Trace(QStringLiteral("Connected to FTP."));
    return true;
}

void TPrintDocs::Ftp_UploadFile()
{
    if (!FileNames)
        return;
    for (qsizetype i = 0; i < FileNames->size(); ++i) {
        const QString entry = (*FileNames)[i];
        Trace(QStringLiteral("Uploading file:") + entry);
        QFile f(entry);
        // A file that cannot be opened is skipped and keeps its full path in the list. Opening
        // serves only as a test, so the file is closed again before the client reads it.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.close();
        const QString name = NameOf(entry);
        try {
            ftp->Store(entry, name);
        } catch (const std::exception& e) {
            const QString m = MessageOf(e);
            Trace(QStringLiteral("Error while uploading file:") + m);
            LogLine(QStringLiteral("Ftp_UploadFile"), m);
            throw EQvError(QStringLiteral("Error while uploading file:") + m);
        }
        (*FileNames)[i] = name;
        // The local copy goes only after Store has returned. The list now holds the bare remote
        // name, while entry is a copy that still has the full path. If the third file fails, the
        // first two are already sent and removed and the rest are untouched.
        QFile::remove(entry);
    }
}

void TPrintDocs::FtpDisconnect()
{
    // Nothing may leave this method, since it runs inside the destructor in FtpUploadFiles, where
    // an exception would end the program.
    try {
        ftp->Disconnect();
    } catch (const std::exception&) {
        Trace(QStringLiteral("Error while disconnecting from FTP"));
    }
}

void TPrintDocs::HttpUploadFiles()
{
    const QString url = Var(QStringLiteral("Qvp_PrintToURL"));
    if (url.isEmpty()) {
        Trace(ErrMsg);
        throw EQvError(QStringLiteral("Url details not found"));
    }
    const QString dir = Var(QStringLiteral("Qvp_PrintURLFilePath"));
    // "|" between the paths; a path with a blank, a quote or a "|" is quoted, as the upload's
    // list reader expects, so a comma or a blank in a path never breaks the list.
    QStringList items;
    // Inner quotes are doubled: a b.pdf becomes "a b.pdf" and x"y.pdf becomes "x""y.pdf". The
    // replace works on a copy, so FileNames keeps the plain paths.
    if (FileNames)
        for (const QString& f : *FileNames)
            items << ((f.contains(u' ') || f.contains(u'"') || f.contains(u'|'))
                          ? u'"' + QString(f).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'
                          : f);
    const QString list = items.join(u'|');
    const QString reply = parser->FileUpLoad(url, dir, list);
    // The reply text is the only sign of failure looked at here: the word "error" anywhere in it,
    // in any case, makes the upload fail.
    if (reply.toLower().contains(QLatin1String("error"))) {
        Trace(QStringLiteral("Error while uploading file (http) :") + reply);
        LogLine(QStringLiteral("Ftp_UploadFile"), reply);
        throw EQvError(QStringLiteral("Error while uploading file (http) :"));
    }
}
