/*
 * Works on folders through open descriptors rather than paths, so a step still reaches the folder
 * that was opened when its name is moved or replaced meanwhile. OpenFolder and OpenOwnSubfolder
 * yield descriptors that the caller must close, and the functions that list, empty, open and move
 * entries start from them. Failures come back as text, or as a flag or an enum beside the system's
 * error number, while WriteFileReplacing throws EQvError. The functions at the end only word
 * messages, about files not yet settled and about root working in another account's folder.
 */
#include "RealFolder.h"

#include "Errors.h"
#include "PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The link answer needs a mode taken without following links; a mode from a plain stat describes
// the link's target. What none of the tests match is a character or block device.
QString KindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISREG(mode))
        return QStringLiteral("a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

} // namespace

// Links in path are followed here, unlike in OpenOwnSubfolder. O_DIRECTORY makes anything but a
// folder fail with ENOTDIR, which then reaches the caller as why.
int OpenFolder(const QString& path, QString& why)
{
    why.clear();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        why = Reason(errno);
    return fd;
}

bool ListEntriesAt(int folder, std::vector<QByteArray>& names)
{
    names.clear();
    // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
    // and the caller's folder stays open.
    const int copy = ::dup(folder);
    DIR* d = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!d) {
        // close may overwrite errno, which the caller reads after a false result, so it is kept
        // and put back.
        const int error = errno;
        if (copy >= 0)
            ::close(copy);
        errno = error;
        return false;
    }
    while (const dirent* e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            names.push_back(n);
    }
    ::closedir(d);
    // readdir gives no dependable order; sorting by bytes makes the list the same on any file
    // system.
    std::sort(names.begin(), names.end());
    return true;
}

// Empties the folder depth first but leaves the folder itself. An entry that cannot be removed
// turns the result false without stopping the loop, so as much as possible goes. Links are removed
// as entries, and their targets stay untouched.
bool RemoveEntriesAt(int folder)
{
    std::vector<QByteArray> names;
    if (!ListEntriesAt(folder, names))
        return false;
    bool empty = true;
    for (const QByteArray& n : names) {
        struct stat st {};
        if (::fstatat(folder, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW matters even after the check above: if the folder has been swapped for a
            // link since, the open fails and nothing behind the link is deleted.
            const int sub = ::openat(folder, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool emptied = sub >= 0 && RemoveEntriesAt(sub);
            if (sub >= 0)
                ::close(sub);
            if (!emptied || ::unlinkat(folder, n.constData(), AT_REMOVEDIR) != 0)
                empty = false;
        } else if (::unlinkat(folder, n.constData(), 0) != 0) {
            empty = false;
        }
    }
    return empty;
}

// Making, renaming or removing an entry needs both write and search permission on its folder. On
// false, errno holds the reason, which OpenOwnSubfolder picks up.
bool FolderWritable(int folder)
{
    // The effective ids decide, as they do for the rename itself.
    return ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// Gives an open descriptor for the subfolder, or -1 with refusal set. The checks run on the
// descriptor, not the name, so they hold for the very folder returned. Without make, a missing
// folder comes back as NotAFolder with ENOENT.
int OpenOwnSubfolder(int parent, const QString& name, TSubfolderRefusal& refusal, int& error, bool make)
{
    refusal = TSubfolderRefusal::None;
    error = 0;
    const QByteArray n = QFile::encodeName(name);
    const auto refuse = [&](TSubfolderRefusal r, int fd) {
        refusal = r;
        if (fd >= 0)
            ::close(fd);
        return -1;
    };
    // The working folder of the claims and each run's folder in it are the program account's
    // alone (0700, whatever the umask): under a group umask a feeder of the share's group could
    // otherwise rename a live claim away. Any other folder (Success/, Fail/) takes the mode the
    // umask gives, for others to look into.
    const bool own = name == QLatin1String(kClaimFolder) || DescriptorPath(parent).endsWith(u'/' + QLatin1String(kClaimFolder));
    // EEXIST is no failure: the open and the checks below decide whether what already stands there
    // will do.
    if (make && ::mkdirat(parent, n.constData(), own ? 0700 : 0777) != 0 && errno != EEXIST) {
        error = errno;
        return refuse(TSubfolderRefusal::CannotMake, -1);
    }
    const int fd = ::openat(parent, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = errno;
        return refuse(TSubfolderRefusal::NotAFolder, fd);
    }
    // Ownership is settled before the mode is touched, so that a run as root does not narrow
    // another account's folder.
    if (st.st_uid != ::geteuid())
        return refuse(TSubfolderRefusal::NotOwn, fd);
    // One found wider (made by an earlier build, or under another umask) is narrowed.
    if (own && (st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        error = errno;
        return refuse(TSubfolderRefusal::NotWritable, fd);
    }
    if (!FolderWritable(fd)) {
        error = errno;
        return refuse(TSubfolderRefusal::NotWritable, fd);
    }
    return fd;
}

int OpenOwnSubfolder(int parent, const QString& name, QString& why)
{
    why.clear();
    TSubfolderRefusal refusal = TSubfolderRefusal::None;
    int error = 0;
    const int fd = OpenOwnSubfolder(parent, name, refusal, error);
    switch (refusal) {
    case TSubfolderRefusal::None:
        break;
    case TSubfolderRefusal::CannotMake:
        why = QStringLiteral("it cannot be made: ") + Reason(error);
        break;
    case TSubfolderRefusal::NotAFolder: {
        struct stat st {};
        // The error number of the failed open does not say what stands at the name, so the entry
        // is looked at again, without following a link. If it is gone or is a folder by now, the
        // system's reason is given.
        if (::fstatat(parent, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISDIR(st.st_mode))
            why = QStringLiteral("it is ") + KindOf(st.st_mode) + QStringLiteral(", not a folder");
        else
            why = Reason(error);
        break;
    }
    case TSubfolderRefusal::NotOwn:
        why = QStringLiteral("it is not a folder of this program's user");
        break;
    case TSubfolderRefusal::NotWritable:
        why = QStringLiteral("this program's user cannot write it");
        break;
    }
    return fd;
}

// The UTC time comes first, so names sort by start time to the second; host, process id and 32
// random bits keep runs apart within one second.
QString NewRunName()
{
    QString host;
    // Only ASCII letters, digits, "-" and "." pass, so the name holds no separator and stays one
    // folder entry: "büro_pc 1" becomes "bropc1". A host name with nothing left becomes "host".
    for (const QChar c : QSysInfo::machineHostName().left(64))
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            host += c;
        else if (c == u'-' || c == u'.')
            host += c;
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + u'-'
           + (host.isEmpty() ? QStringLiteral("host") : host) + u'-' + QString::number(::getpid()) + u'-'
           + QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

int OpenPlainFileAt(int folder, const QString& name, QString& why)
{
    why.clear();
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::openat(folder, QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (::fstatat(folder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && !S_ISREG(st.st_mode))
            why = QStringLiteral("it is ") + KindOf(st.st_mode) + QStringLiteral(", not a plain file");
        else
            why = Reason(error);
        return -1;
    }
    struct stat st {};
    // A FIFO or a device can open without error, so the type is checked on the descriptor that
    // will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = QStringLiteral("it is ") + KindOf(st.st_mode) + QStringLiteral(", not a plain file");
        ::close(fd);
        return -1;
    }
    return fd;
}

QString DescriptorPath(int fd)
{
    char link[4096];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(self.constData(), link, sizeof link);
    // readlink cuts a long target silently and adds no end mark, so a full buffer counts as
    // failure. A pipe or socket reads as "pipe:[...]" or "socket:[...]", without a leading slash,
    // and gives an empty path too.
    if (n <= 0 || size_t(n) >= sizeof link || link[0] != '/')
        return QString();
    return QFile::decodeName(QByteArray(link, int(n)));
}

// An empty result means the entry was moved or was no longer there; only missing tells the two
// apart.
QString MoveEntry(int from, const QString& name, int to, const QString& toName, bool* missing)
{
    if (missing)
        *missing = false;
    if (::renameat(from, QFile::encodeName(name).constData(), to, QFile::encodeName(toName).constData()) == 0)
        return QString();
    const int error = errno;
    // ENOENT can also mean that the target folder has been deleted. Only when the source name is
    // gone as well does the entry count as missing; otherwise the error is reported.
    if (error == ENOENT) {
        struct stat st {};
        if (::fstatat(from, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (missing)
                *missing = true;
            return QString();
        }
    }
    return Reason(error);
}

void WriteFileReplacing(const QString& path, const QByteArray& bytes)
{
    const auto fail = [&](int error) {
        throw EQvError(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + Reason(error));
    };
    const QFileInfo info(path);
    QString why;
    const TOwnedFd folder(OpenFolder(info.absolutePath(), why));
    if (folder.Get() < 0)
        throw EQvError(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + why);
    const QByteArray name = QFile::encodeName(info.fileName());
    QByteArray temp;
    int fd = -1;
    // A hidden name beside the target, so the rename stays on one file system; a name that is
    // taken (or a link planted there) is never opened, another is drawn.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate() % 0x1000000, 16);
        // The umask narrows 0666, so the new file gets an ordinary mode, not the 0600 of
        // WritePrivateFile, and the former file's mode is not carried over.
        fd = ::openat(folder.Get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            fail(errno);
    }
    if (fd < 0)
        fail(EEXIST);
    int error = WriteAllBytes(fd, bytes);
    // The content must reach the disk before the rename; otherwise a crash could leave the name
    // pointing at an empty or partial file.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno ? errno : EIO;
    // Some file systems report a failed write only at close, so its result counts too, but an
    // earlier error is kept as the cause.
    if (::close(fd) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error == 0 && ::renameat(folder.Get(), temp.constData(), folder.Get(), name.constData()) != 0)
        error = errno ? errno : EIO;
    if (error != 0) {
        ::unlinkat(folder.Get(), temp.constData(), 0);
        fail(error);
    }
}

namespace {

// A span of time as a reader takes it in: seconds under a minute, minutes under an hour, hours
// and minutes under two days, days and hours beyond, each rounded to its last unit.
QString ReadableSpan(long long seconds)
{
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(std::max(seconds, 1LL));
    if (seconds < 3600)
        return QStringLiteral("%1 min").arg((seconds + 30) / 60);
    if (seconds < 2 * 86400) {
        // Rounding comes before the split, so a carry reaches the hours: 7190 s makes 120 minutes
        // and reads "2 h", not "1 h 60 min".
        const long long minutes = (seconds + 30) / 60;
        if (minutes % 60 == 0)
            return QStringLiteral("%1 h").arg(minutes / 60);
        return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
    }
    // For example, 180000 s rounds to 50 hours and reads "2 d 2 h".
    const long long hours = (seconds + 1800) / 3600;
    if (hours % 24 == 0)
        return QStringLiteral("%1 d").arg(hours / 24);
    return QStringLiteral("%1 d %2 h").arg(hours / 24).arg(hours % 24);
}

} // namespace

QString LeftUnsettledLine(const QString& shownName, const struct timespec& modified)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds first, so that a date far off overflows nothing; a part of a second ahead
    // counts as one.
    const long long aheadSeconds = (long long)(modified.tv_sec) - (long long)(now.tv_sec);
    const bool ahead = aheadSeconds > 0 || (aheadSeconds == 0 && modified.tv_nsec > now.tv_nsec);
    if (!ahead)
        return shownName + QStringLiteral(" is still being written; it is left for a later run");
    // This rounds up to whole seconds: with the clock at 100.9 and the file at 102.1, the seconds
    // differ by 2 and nothing is added, so 1.2 s reads as "2 s".
    const long long rounded = aheadSeconds + (modified.tv_nsec > now.tv_nsec ? 1 : 0);
    return shownName + QStringLiteral(" is dated ") + ReadableSpan(rounded)
           + QStringLiteral(" ahead of this machine's clock; it is left for a later run");
}

// Empty when the run is not root's or the folder is. The text says that nothing was made, so the
// caller must ask before making anything.
QString RootInAnotherAccountsFolder(const QString& folder, unsigned owner)
{
    if (::geteuid() != 0 || owner == 0)
        return QString();
    QString name;
    if (const passwd* pw = ::getpwuid(uid_t(owner)))
        name = QString::fromLocal8Bit(pw->pw_name);
    else
        name = QString::number(owner);
    return QStringLiteral("This run is root's, but ") + folder + QStringLiteral(" belongs to ") + name
           + QStringLiteral(": run it as ") + name
           + QStringLiteral(" (a run as root would leave folders that account cannot use); nothing was made");
}
