#include "PrivateFile.h"

#include "Errors.h"
#include "RealFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& path, int error)
{
    throw EQvError(QStringLiteral("Cannot write file \"%1\". %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

int WriteAllBytes(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno ? errno : EIO;
        }
        p += n;
        left -= n;
    }
    return 0;
}

void WritePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    // A hidden name beside the target, so the rename stays on one file system.
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName())
                      + QByteArrayLiteral(".XXXXXX");
    // mkostemp creates the name exclusively with mode 0600.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(path, errno);
    int error = WriteAllBytes(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno ? errno : EIO;
    if (::close(fd) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error == 0 && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno ? errno : EIO;
    if (error != 0) {
        ::unlink(temp.constData());
        Fail(path, error);
    }
}

bool IsBaseFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
           && !name.contains(u'\\');
}

bool ResolvedLiesBelow(const QString& resolved, const QString& folder)
{
    if (resolved.isEmpty() || folder.isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    return resolved == root || resolved.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

namespace {

// The names of the files that hold secrets or tell what a session did, wherever they lie.
bool IsPrivateName(const QString& name)
{
    static const char* const names[] = {"qvinstall.ini", "qvapps.xml", "qvprops.xml", "tracemsg.txt", "dataupd.txt"};
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    static const char* const endings[] = {".pwd", ".lds", ".usr", ".uwr"};
    for (const char* e : endings)
        if (name.endsWith(QLatin1String(e)))
            return true;
    // The traces: dLog*.txt, iviewtbl*.txt, RunPatchesTrace_*.txt.
    static const char* const traces[] = {"dlog", "iviewtbl", "runpatchestrace_"};
    for (const char* t : traces)
        if (name.startsWith(QLatin1String(t)) && name.endsWith(QLatin1String(".txt")))
            return true;
    // WritePrivateFile's temporary beside the target ("." + name + ".XXXXXX"), which holds the
    // secrets when the program stops between its creation and the rename.
    static const QRegularExpression temporary(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch m = temporary.match(name);
    return m.hasMatch() && IsPrivateName(m.captured(1));
}

bool LiesBelowOneOf(const QString& resolved, const QStringList& programFolders, const char* sub)
{
    for (const QString& folder : programFolders)
        if (!folder.isEmpty() && ResolvedLiesBelow(resolved, QDir(folder).filePath(QLatin1String(sub))))
            return true;
    return false;
}

// The private files at the top of a program folder, by device and inode, as one listing of the
// folder found them. A file is created, replaced (WritePrivateFile renames over its name) or
// removed there only by a change of the folder, which moves the folder's modification time; so
// the listing stands while the folder's times and identity stay as they were. The entries that
// are symbolic links are looked up again at each check: their targets change elsewhere.
struct TFolderPrivates {
    dev_t Dev = 0;
    ino_t Ino = 0;
    timespec MTime{}, CTime{};
    // Taken when the folder's modification time was older than a file system's timestamp grain,
    // so that any later change gives it another time. A listing taken sooner (the folder had just
    // changed) is used by that check only.
    bool Settled = false;
    std::set<std::pair<dev_t, ino_t>> Files;
    QStringList Links;
};

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The coarsest timestamp grain of the file systems a program folder may lie on (one or two
// seconds on some): a folder whose last change is at least this old gets a new modification
// time from any change after it.
constexpr qint64 kTimestampGrainNs = 2'000'000'000;

qint64 Nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void ListFolderPrivates(const QString& folder, const struct stat& dir, TFolderPrivates& out)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    out = TFolderPrivates{};
    out.Dev = dir.st_dev;
    out.Ino = dir.st_ino;
    out.MTime = dir.st_mtim;
    out.CTime = dir.st_ctim;
    out.Settled = Nanoseconds(now) - Nanoseconds(dir.st_mtim) >= kTimestampGrainNs;
    const QStringList filters{QStringLiteral("qvinstall.ini"), QStringLiteral("qvapps.xml"), QStringLiteral("qvprops.xml"),
                              QStringLiteral("*.pwd"), QStringLiteral("*.lds")};
    const QDir d(folder);
    for (const QString& name : d.entryList(filters, QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray path = QFile::encodeName(d.filePath(name));
        struct stat entry {};
        if (::lstat(path.constData(), &entry) != 0)
            continue;
        if (S_ISLNK(entry.st_mode))
            out.Links << d.filePath(name);
        else
            out.Files.emplace(entry.st_dev, entry.st_ino);
    }
}

std::mutex& FolderPrivatesLock()
{
    static std::mutex m;
    return m;
}

// Whether a private file at the top of folder is the file of device dev and inode ino. The
// folder is listed once and again only when it has changed since.
bool FolderHoldsPrivateFile(const QString& folder, dev_t dev, ino_t ino)
{
    struct stat dir {};
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return false;
    std::lock_guard<std::mutex> hold(FolderPrivatesLock());
    static std::map<QString, TFolderPrivates> listed;
    // A session checks a handful of folders; a long-lived process that met many starts afresh.
    if (listed.size() > 64)
        listed.clear();
    TFolderPrivates& f = listed[folder];
    if (!f.Settled || f.Dev != dir.st_dev || f.Ino != dir.st_ino || !SameTime(f.MTime, dir.st_mtim)
        || !SameTime(f.CTime, dir.st_ctim))
        ListFolderPrivates(folder, dir, f);
    if (f.Files.count({dev, ino}))
        return true;
    for (const QString& link : std::as_const(f.Links)) {
        struct stat other {};
        if (::stat(QFile::encodeName(link).constData(), &other) == 0 && other.st_dev == dev && other.st_ino == ino)
            return true;
    }
    return false;
}

} // namespace

bool IsPrivateFile(const QString& resolved, const QStringList& programFolders, const QStringList& logFiles)
{
    if (IsPrivateName(QFileInfo(resolved).fileName().toLower()))
        return true;
    for (const char* sub : {"Structures", "Errorslog", "QvScriptTrace", "RapidImportTraces", "RapidImportLog"})
        if (LiesBelowOneOf(resolved, programFolders, sub))
            return true;
    for (const QString& log : logFiles) {
        if (log.isEmpty())
            continue;
        const QFileInfo info(log);
        const QString real = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
        if (real == resolved)
            return true;
    }
    return false;
}

TOpenFileRefusal OpenFileRefusal(int fd, const QString& resolved, const TPrivateFiles& p)
{
    if (IsPrivateFile(resolved, p.ProgramFolders, p.LogFiles))
        return TOpenFileRefusal::Private;
    bool own = false;
    for (const QString& folder : p.OwnFolders)
        own = own || (!folder.isEmpty() && ResolvedLiesBelow(resolved, folder));
    if (!own && LiesBelowOneOf(resolved, p.ProgramFolders, "temp"))
        return TOpenFileRefusal::Private;
    // A hard link has a name of its own: the file is known by its device and inode.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return TOpenFileRefusal::Private;
    for (const QString& folder : p.ProgramFolders)
        if (!folder.isEmpty() && FolderHoldsPrivateFile(folder, st.st_dev, st.st_ino))
            return TOpenFileRefusal::Private;
    // The private files deeper in the folders (the settings cache, the traces, the exports) are
    // many and change: a file with a second name anywhere is refused instead of searched for.
    if (st.st_nlink > 1)
        return TOpenFileRefusal::HardLink;
    return TOpenFileRefusal::None;
}

bool IsPrivateOpenFile(int fd, const QString& resolved, const TPrivateFiles& p)
{
    return OpenFileRefusal(fd, resolved, p) != TOpenFileRefusal::None;
}

int OpenResolved(const QString& path, QString& resolved)
{
    resolved.clear();
    // Non-blocking, so a FIFO planted at the name cannot hold the open; it is refused below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    const QString real = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? DescriptorPath(fd) : QString();
    if (real.isEmpty()) {
        ::close(fd);
        return -1;
    }
    resolved = real;
    return fd;
}

namespace {

// Copies the bytes [from, to) of in to the same place of out (to < 0: up to the end of in). 0, or
// the error number; end gets the offset after the last byte read (the end of in when it came
// first).
int CopyRange(int in, int out, off_t from, off_t to, off_t& end)
{
    char buffer[65536];
    off_t at = from;
    while (to < 0 || at < to) {
        const size_t want = to < 0 ? sizeof buffer : size_t(std::min<off_t>(off_t(sizeof buffer), to - at));
        const ssize_t n = ::pread(in, buffer, want, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno ? errno : EIO;
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(out, buffer + done, size_t(n - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return errno ? errno : EIO;
            done += w;
        }
        at += n;
    }
    end = at;
    return 0;
}

// Copies in to out by its data extents, the holes between them left unwritten, and gives out the
// length of in. Where the file system cannot tell the extents, the whole file is read.
int CopyExtents(int in, int out)
{
    off_t at = 0, end = 0;
    for (;;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) { // nothing but a hole from here to the end
                const off_t size = ::lseek(in, 0, SEEK_END);
                end = std::max(at, size);
                break;
            }
            // No extents to be had: read the rest whole.
            const int error = CopyRange(in, out, at, -1, end);
            if (error != 0)
                return error;
            break;
        }
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        const int error = CopyRange(in, out, data, hole, end);
        if (error != 0)
            return error;
        if (hole < 0 || end < hole) // the end of the file came first
            break;
        at = hole;
    }
    return ::ftruncate(out, end) == 0 ? 0 : (errno ? errno : EIO);
}

} // namespace

int CopyDescriptorTo(int fd, const QString& target)
{
    const QByteArray name = QFile::encodeName(target);
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0)
        return errno ? errno : EIO;
    int error = CopyExtents(fd, out);
    if (::close(out) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

bool CopyDescriptor(int fd, const QString& target)
{
    return CopyDescriptorTo(fd, target) == 0;
}

QString OpenOwnerOnly(QFile& file)
{
    const QByteArray name = QFile::encodeName(file.fileName());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // A file an earlier run left wider is narrowed too.
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        return QString::fromLocal8Bit(std::strerror(error));
    }
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return QString();
}

void NarrowToOwner(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || (st.st_mode & 077) == 0)
        return;
    if (S_ISREG(st.st_mode))
        ::chmod(name.constData(), st.st_mode & 0700);
    else if (S_ISDIR(st.st_mode))
        ::chmod(name.constData(), (st.st_mode & 0700) | 0700);
}

bool MakePrivateFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo(clean).isDir()) {
        const QString parent = QFileInfo(clean).path();
        if (parent != clean && !QFileInfo(parent).isDir() && !MakePrivateFolder(parent))
            return false;
        if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    NarrowToOwner(clean);
    return QFileInfo(clean).isDir();
}

TOwnedFd::~TOwnedFd()
{
    if (Fd >= 0)
        ::close(Fd);
}

TOwnedFd& TOwnedFd::operator=(TOwnedFd&& other) noexcept
{
    if (this != &other) {
        if (Fd >= 0)
            ::close(Fd);
        Fd = other.Fd;
        other.Fd = -1;
    }
    return *this;
}
