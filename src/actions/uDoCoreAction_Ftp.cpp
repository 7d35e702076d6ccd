// FTP tasks: upload, download, delete a remote file, make a remote folder. Each task signs in
// afresh and signs out at its end, also after a failure, so no task runs on a connection another
// task left. The user name and password go to the client as its options only: they appear in no
// URL, trace, log line or reply.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uFtpStore.h"

#include <QFile>

namespace {

// Returned as an ordinary reply, not thrown, by the three XML-driven tasks when a required
// parameter is empty. No connection is tried in that case.
const char* const kDetailsMessage = "Provided FTP Details not correct... Please check and try again...";

} // namespace

using namespace ActionNodes;

// When ftp is set, that client is used and OwnFtp stays untouched. Otherwise a client is made on
// the first call and kept, so later tasks reuse the object though not its connection.
TFtpStore& TDoCoreAction::Ftp()
{
    if (ftp)
        return *ftp;
    if (!OwnFtp)
        OwnFtp = std::make_unique<TFtpStore>();
    return *OwnFtp;
}

// Runs work between Connect and Disconnect and turns a std::exception from these steps into the
// returned message; an empty string means success. The upload, download, delete and folder tasks
// all pass through here, so work has to throw to report a failure.
QString TDoCoreAction::FtpSession(const QString& routine, const QString& host, const QString& user,
                                  const QString& password, const std::function<void(TFtpStore&)>& work)
{
    Error_msg.clear();
    TFtpStore& f = Ftp();
    try {
        QString h;
        // 21 is the standard FTP control port, the starting value handed to SplitHostPort.
        int port = 21;
        TFtpStore::SplitHostPort(host, h, port);
        f.Host = h;
        f.Port = port;
        f.Username = user;
        f.Password = password;
        f.Connect();
        work(f);
        f.Disconnect();
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
        f.Disconnect();
        // Copied first, because Error_msg is cleared before the text is returned.
        const QString message = Error_msg;
        Log(routine, message);
        Error_msg.clear();
        // The client object outlives this call, so the password is wiped here as well as after a
        // success.
        f.Password.clear();
        return message;
    }
    f.Password.clear();
    return QString();
}

QString TDoCoreAction::FileOut(const QString& urlname, const QString& uname, const QString& pword,
                               const QString& spath, const QString& tpath, const QString& fDel)
{
    // Checked before the session starts, so a missing source costs no sign-in.
    if (!QFile::exists(spath)) {
        // Nothing to send is a failure, not a success.
        Log(QStringLiteral("FileOut"), QStringLiteral("Source file not found"));
        return QStringLiteral("Source file not found");
    }
    const QString failure = FtpSession(QStringLiteral("FileOut"), urlname, uname, pword,
                                       [&](TFtpStore& f) { f.Store(spath, tpath); });
    // The local file is removed only once the whole session, sign-out included, has succeeded. The
    // flag must be exactly "True"; "true" keeps the file.
    if (failure.isEmpty() && fDel == QLatin1String("True"))
        QFile::remove(spath);
    return failure;
}

QString TDoCoreAction::FileIn(const QString& urlname, const QString& uname, const QString& pword,
                              const QString& spath, const QString& tpath, const QString& fDel)
{
    return FtpSession(QStringLiteral("FileIn"), urlname, uname, pword, [&](TFtpStore& f) {
        f.Retrieve(spath, tpath);
        // The remote delete needs the open connection, so it belongs inside the session. It
        // follows Retrieve, so an exception there leaves the remote file in place. If Delete
        // throws, the task reports failure although the download has already run.
        if (fDel == QLatin1String("True"))
            f.Delete(spath);
    });
}

QString TDoCoreAction::doFtpJob(const TXMLNode& n)
{
    const QString address = ChildText(n, "ftpaddress");
    const QString user = ChildText(n, "username");
    const QString password = ChildText(n, "password");
    QString source = ChildText(n, "sfilepath");
    QString target = ChildText(n, "tfilepath");
    const QString load = ChildText(n, "Load");
    const QString del = ChildText(n, "delete");
    // A path holding a ":" is resolved through GetParamValue. This comes before the empty check,
    // so a parameter that resolves to nothing is refused too.
    if (source.contains(u':'))
        source = GetParamValue(source);
    if (target.contains(u':'))
        target = GetParamValue(target);
    if (address.isEmpty() || user.isEmpty() || password.isEmpty() || source.isEmpty() || target.isEmpty()
        || load.isEmpty())
        return QLatin1String(kDetailsMessage);
    // The direction ignores case, so "Upload" and "UPLOAD" both send. A word other than the two
    // known ones transfers nothing and gives an empty string.
    const QString direction = LowerCase(load);
    if (direction == QLatin1String("upload")) {
        const QString r = FileOut(address, user, password, source, target, del);
        return r.isEmpty() ? QStringLiteral("File uploaded successfully") : r;
    }
    if (direction == QLatin1String("download")) {
        const QString r = FileIn(address, user, password, source, target, del);
        return r.isEmpty() ? QStringLiteral("File downloaded successfully") : r;
    }
    return QString();
}

QString TDoCoreAction::doftpfiledel(const QString& urlname, const QString& uname, const QString& pword,
                                    const QString& folder, const QString& filename)
{
    // The two parts are joined as they stand: "/in/" and "a.txt" give "/in/a.txt", so the folder
    // must bring its own trailing separator.
    return FtpSession(QStringLiteral("doftpfiledel"), urlname, uname, pword,
                      [&](TFtpStore& f) { f.Delete(folder + filename); });
}

// The sign-in and the two path parameters of the delete and folder tasks.
struct TFtpTaskParams {
    QString address, user, password, folder, item;
};

// The paths resolved when they hold a ":"; false when a parameter is empty.
bool TDoCoreAction::ReadFtpTask(const TXMLNode& n, const char* itemName, TFtpTaskParams& t)
{
    t.address = ChildText(n, "ftpaddress");
    t.user = ChildText(n, "username");
    t.password = ChildText(n, "password");
    t.folder = ChildText(n, "sfilepath");
    // The tag of the second path depends on the task: "filename" for a delete, "foldername" for a
    // new folder.
    t.item = ChildText(n, itemName);
    if (t.folder.contains(u':'))
        t.folder = GetParamValue(t.folder);
    if (t.item.contains(u':'))
        t.item = GetParamValue(t.item);
    return !t.address.isEmpty() && !t.user.isEmpty() && !t.password.isEmpty() && !t.folder.isEmpty()
           && !t.item.isEmpty();
}

QString TDoCoreAction::doftpfiledel(const TXMLNode& n)
{
    TFtpTaskParams t;
    if (!ReadFtpTask(n, "filename", t))
        return QLatin1String(kDetailsMessage);
    return doftpfiledel(t.address, t.user, t.password, t.folder, t.item);
}

QString TDoCoreAction::doftpfoldercreate(const TXMLNode& n)
{
    TFtpTaskParams t;
    if (!ReadFtpTask(n, "foldername", t))
        return QLatin1String(kDetailsMessage);
    // MakeDir takes the folder and the new name as two arguments, while the delete task joins them
    // first.
    return FtpSession(QStringLiteral("doftpfoldercreate"), t.address, t.user, t.password,
                      [&](TFtpStore& f) { f.MakeDir(t.folder, t.item); });
}
