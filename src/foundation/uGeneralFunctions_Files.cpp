// Files, processes and network drives: the operating-system helpers of the settings object.

#include "uGeneralFunctions.h"

#include "Cp1252.h"
#include "Errors.h"
#include "TextUtils.h"
#include "Version.h"
#include "uCompress.h"
#include "uDoDebug.h"
#include "uIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSysInfo>

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kNoDriveMapping = QStringLiteral("Network drive mapping is not supported on this platform");

bool HasWildcard(const QString& s)
{
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

// Name order as the listing of a Windows folder gives it (letters folded), then exact order,
// so that a listing never depends on the order of the file system.
bool NameLess(const QFileInfo& a, const QFileInfo& b)
{
    const int c = CompareText(a.fileName(), b.fileName());
    return c != 0 ? c < 0 : CompareStr(a.fileName(), b.fileName()) < 0;
}

// The entries matching a path whose last component may hold wildcards.
QFileInfoList ListMatching(const QString& pathWithPattern)
{
    const QString folder = ExtractFilePath(pathWithPattern);
    const QString pattern = ExtractFileName(pathWithPattern);
    if (pattern.isEmpty() || pattern == QLatin1String(".") || pattern == QLatin1String(".."))
        return {};
    if (!HasWildcard(pattern)) {
        const QFileInfo one(pathWithPattern);
        // A dangling link is still an entry of its folder.
        if (one.exists() || one.isSymLink())
            return {one};
        return {};
    }
    QStringList filters{pattern};
    // "name.*" also matches a name without extension, as on Windows ("*.*" matches everything).
    if (pattern.endsWith(QLatin1String(".*")))
        filters << pattern.left(pattern.size() - 2);
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QFileInfoList list = dir.entryInfoList(filters, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                        QDir::NoDotAndDotDot,
                                           QDir::NoSort);
    std::sort(list.begin(), list.end(), NameLess);
    return list;
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

QString NowTime()
{
    return TimeToStr(Now());
}

QString ReadSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(f.read(4096));
}

// The first IPv4 address of the host name; false with the reason in error.
bool ResolveOwnAddress(QString& address, QString& error)
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host, nullptr, &hints, &found);
    if (rc != 0 || !found) {
        error = QString::fromLocal8Bit(::gai_strerror(rc));
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (!ok) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    address = QString::fromLatin1(text);
    return true;
}

} // namespace

// The version block of a program file: its fixed file version, the translation table as the
// 4-byte entries it is stored in, and the string values by their "\StringFileInfo\..." path.
struct TGeneralFunctions::TVersionBlock {
    quint16 Parts[4] = {};
    QByteArray Translation;
    QHash<QString, QString> Strings;
};

// ---- Network drives ------------------------------------------------------------------------

bool TGeneralFunctions::IsAccessiblePath(const QString& sPath)
{
    if (sMapUserName.isEmpty() || sMapPassword.isEmpty())
        return true;
    bool result = false;
    QString path = sPath;
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    DisconnectMap(path, true);

    // A share is reached through the system's mounts here; a path that can be entered needs
    // no mapping.
    const QFileInfo fi(path);
    if (fi.exists() && fi.isReadable() && (!fi.isDir() || fi.isExecutable())) {
        DoDebug->Msg(QStringLiteral("IsAccessiblePath - ") + path + QStringLiteral(" is accessible."));
        return true;
    }
    DoDebug->Msg(QStringLiteral("IsAccessiblePath - Connecting to Network Drive Starts."));
    IsConnectMap = true;
    if (ConnectMap(path, Qvp_MapDriveLetter, sMapUserName, sMapPassword))
        result = true;
    DoDebug->Msg(QStringLiteral("IsAccessiblePath - Connecting to Network Drive Ends."));
    return result;
}

bool TGeneralFunctions::ConnectMap([[maybe_unused]] const QString& RemotePath,
                                   [[maybe_unused]] const QString& LocalDrive,
                                   [[maybe_unused]] const QString& UserName,
                                   [[maybe_unused]] const QString& Password)
{
    DoDebug->Msg(QStringLiteral("ConnectMap Satrts ") + NowTime());
    const QString& M = kNoDriveMapping;
    DoDebug->Msg(QStringLiteral("Mapping Network Drive - ") + M);
    if (IsConnectMap) {
        DoDebug->Msg(QStringLiteral("Connecting Network Drive ER") + Qvp_logstr +
                     QStringLiteral("\\uGeneralFunctions\\ConnectMap - ") + M);
        IsConnectMap = false;
        DoDebug->Msg(QStringLiteral("ConnectMap - ") + M);
        DoDebug->Log(Qvp_logstr + QStringLiteral("\\uGeneralFunctions\\ConnectMap - ") + M);
        throw EQvError(M);
    }
    DoDebug->Msg(QStringLiteral("ConnectMap ends ") + NowTime());
    return false;
}

bool TGeneralFunctions::DisconnectMap([[maybe_unused]] const QString& sPath, bool IsInitCall)
{
    if (Qvp_MapDriveLetter.isEmpty())
        return false;
    // A letter can only be left from a session that mapped elsewhere; there is nothing to
    // remove here.
    DoDebug->Msg(QStringLiteral("DisconnectMap starts") + NowTime());
    DoDebug->Msg(QStringLiteral("Disconnecting Network Drive ") + kNoDriveMapping);
    DoDebug->Log(Qvp_logstr + QStringLiteral("\\uGeneralFunctions\\DisconnectMap - ") + kNoDriveMapping);
    if (!IsInitCall)
        Qvp_MapDriveLetter.clear();
    DoDebug->Msg(QStringLiteral("DisconnectMap ends") + NowTime());
    return false;
}

// ---- Files and folders -----------------------------------------------------------------------

void TGeneralFunctions::DeleteFilesFromFolder(const QString& PathWithPattern)
{
    const bool pattern = HasWildcard(ExtractFileName(PathWithPattern));
    for (const QFileInfo& fi : ListMatching(PathWithPattern)) {
        if (fi.isDir() && !fi.isSymLink()) {
            // Named on its own, a folder goes with its contents, as the shell deletes it.
            if (!pattern)
                QDir(fi.filePath()).removeRecursively();
        } else {
            QFile::remove(fi.filePath());
        }
    }
}

bool TGeneralFunctions::IsDirectoryEmpty(const QString& directory)
{
    const QDir dir(directory);
    if (!dir.exists())
        return true;
    QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(entries.begin(), entries.end(), NameLess);
    for (const QFileInfo& fi : entries) {
        if (fi.fileName().compare(QLatin1String("thumbs.db"), Qt::CaseInsensitive) == 0) {
            QFile::remove(fi.filePath());
            continue;
        }
        return false;
    }
    return true;
}

void TGeneralFunctions::DeleteDirectories(const QString& DirName)
{
    QString dir = DirName;
    while (!dir.isEmpty()) {
        if (!QFileInfo(dir).isDir() || !IsDirectoryEmpty(dir))
            return;
        if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        if (!QDir().rmdir(dir))
            return;
        const int p = PosOfLastSeperator(dir, QStringLiteral("/"));
        if (p <= 1) // no parent named, or the root, which is never removed
            return;
        dir = Copy(dir, 1, p - 1);
    }
}

void TGeneralFunctions::DeleteStructureResource()
{
    // The application name becomes a folder name: one that would leave the Structures folder
    // deletes nothing.
    if (!IsPlainFileName(AppName))
        return;
    const QString folder = StartPath + QStringLiteral("Structures/") + AppName + QLatin1Char('/');
    for (const char* pattern : {"*.res", "*.cls"})
        for (const QFileInfo& fi : ListMatching(folder + QLatin1String(pattern)))
            if (!fi.isDir() || fi.isSymLink())
                QFile::remove(fi.filePath());
}

bool TGeneralFunctions::FileIsReadOnly(const QString& FileName) const
{
    const QFileInfo fi(FileName);
    if (!fi.exists())
        return true;
    return !(fi.permissions() & QFileDevice::WriteOwner);
}

bool TGeneralFunctions::RemoveReadOnly(const QString& FileName) const
{
    if (!FileIsReadOnly(FileName))
        return true;
    const QFileDevice::Permissions p = QFileInfo(FileName).permissions();
    return QFile::setPermissions(FileName, p | QFileDevice::WriteOwner) && !FileIsReadOnly(FileName);
}

void TGeneralFunctions::DeleteReadOnlyFile(const QString& ReadOnlyFile)
{
    if (!FileIsReadOnly(ReadOnlyFile))
        return;
    try {
        DoDebug->Msg(QStringLiteral("Removing ReadOnly mode from the file"));
        QFile::setPermissions(ReadOnlyFile, QFileInfo(ReadOnlyFile).permissions() | QFileDevice::WriteOwner);
        DoDebug->Msg(QStringLiteral("Deleting the file again"));
        QFile f(ReadOnlyFile);
        if (!f.remove())
            throw EQvError(f.errorString());
        DoDebug->Msg(QStringLiteral("File has been deleted successfully."));
    } catch (const EQvError& e) {
        DoDebug->Msg(QStringLiteral("Error while deleting file ") + ReadOnlyFile);
        DoDebug->Msg(QStringLiteral("Error : ") + e.Message());
        DoDebug->Log(QStringLiteral("uGeneralFunction\\DeleteReadOnlyFile - Error : ") + e.Message());
    }
}

bool TGeneralFunctions::IsFileInUse(const QString& FileName) const
{
    if (!QFileInfo::exists(FileName))
        return false;
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool inUse = false;
    // A write lock of another open (of this program or another) on any part of the file.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        inUse = true;
    if (!inUse) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            inUse = errno == EWOULDBLOCK;
        else
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return inUse;
}

qint64 TGeneralFunctions::FileSize(const QString& fileName) const
{
    QString pattern = fileName;
    if (ExtractFileExt(pattern).isEmpty()) {
        if (!pattern.endsWith(QLatin1Char('/')))
            pattern += QLatin1Char('/');
        pattern += QStringLiteral("*.*");
    }
    qint64 total = 0;
    for (const QFileInfo& fi : ListMatching(pattern))
        if (fi.isFile())
            total += fi.size();
    return total;
}

void TGeneralFunctions::GetSortedFileList(TStringList& fl, const QString& fpath) const
{
    struct TEntry {
        QString Name;
        qint64 Stamp; // last-write time in units of 2 seconds
    };
    std::vector<TEntry> entries;
    for (const QFileInfo& fi : ListMatching(fpath)) {
        const qint64 secs = fi.lastModified().toSecsSinceEpoch();
        entries.push_back({fi.fileName(), secs >= 0 ? secs / 2 : (secs - 1) / 2});
    }
    // Entries of one date come in name order, as the listing of the system the files are made on
    // returns them (this system's own listing order is arbitrary).
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        if (a.Stamp != b.Stamp)
            return a.Stamp < b.Stamp;
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    fl.Clear();
    for (const TEntry& e : entries)
        fl.Add(e.Name);
}

bool TGeneralFunctions::CheckIfCompressedFile(const QString& PFileName) const
{
    return ExtractFileName(PFileName).startsWith(QLatin1String("c__"));
}

QString TGeneralFunctions::DeCompressFile(const QString& PFileName)
{
    const QString target = ExtractFilePath(PFileName) + Copy(ExtractFileName(PFileName), 4);
    if (!QFileInfo::exists(PFileName))
        return PFileName;
    TCompress compress;
    if (!compress.DecompressFile(PFileName, target)) {
        // A file of the target's name from before would otherwise be taken for the unpacked one.
        const QFileInfo old(target);
        if (old.isFile() || old.isSymLink())
            QFile::remove(target);
        DoDebug->Log(Qvp_logstr + QStringLiteral("\\uGeneralFunctions\\DeCompressFile - ") + compress.LastError());
    }
    return target;
}

QString TGeneralFunctions::ReadFileName(const QString& FileWithPath, QString& pFilePath) const
{
    if (!FileWithPath.contains(QLatin1Char('\\')) && !FileWithPath.contains(QLatin1Char('/')))
        return FileWithPath;
    // From the last-but-one character, so that a final separator belongs to the name.
    for (int i = int(FileWithPath.size()) - 1; i >= 1; --i) {
        const QChar c = FileWithPath.at(i - 1);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/')) {
            pFilePath = Copy(FileWithPath, 1, i);
            return Copy(FileWithPath, i + 1);
        }
    }
    return QString();
}

QString TGeneralFunctions::ReadListFile(const QString& filename, const QString& key) const
{
    if (!QFileInfo(filename).isFile())
        return QString();
    TStringList lines;
    lines.LoadFromFile(filename);
    const int i = lines.IndexOfName(key);
    return i < 0 ? QString() : lines.ValueFromIndex(i);
}

void TGeneralFunctions::IWrite(const QString& ININame, const QString& Context, const QString& RegistryString,
                               const QString& KeyValue)
{
    if (!IsPlainFileName(ININame))
        throw EQvError(QStringLiteral("Invalid INI file name \"%1\"").arg(ININame));
    TIniFile ini(StartPath + ININame);
    ini.WriteString(Context, RegistryString, KeyValue);
}

QString TGeneralFunctions::IRead(const QString& ININame, const QString& Context, const QString& RegistryString) const
{
    if (!IsPlainFileName(ININame))
        return QString();
    const TIniFile ini(StartPath + ININame);
    return ini.ReadString(Context, RegistryString, QString());
}

// ---- Program file ----------------------------------------------------------------------------

QString TGeneralFunctions::GetVersion(const QString& sFileName)
{
    QString result;
    const QFileInfo fi(sFileName);
    if (!fi.exists())
        return result;
    const TDateTime written = QDateTimeToDateTime(fi.lastModified());
    result = QStringLiteral("[Compiled on ") + DateToStr(written) + QLatin1Char(' ') + TimeToStr(written);

    const std::unique_ptr<TVersionBlock> block = ReadVersionBlock(sFileName);
    if (!block)
        return result;
    const QString version = QStringLiteral("%1.%2.%3.%4")
                                .arg(block->Parts[0])
                                .arg(block->Parts[1])
                                .arg(block->Parts[2])
                                .arg(block->Parts[3]);
    result += QStringLiteral("] [File Version : ") + version + QLatin1Char(']');
    exeverno = version;
    const TTransRecArray trans = GetTranslations(*block);
    for (int i = 0; i < int(trans.size()); ++i) {
        const QString code = GetTranslationCode(i, trans);
        result += QStringLiteral(" [Product Version : ") +
                  GetVersionValue(*block, code, QStringLiteral("ProductVersion")) + QLatin1Char(']');
        AppVarComments = GetVersionValue(*block, code, QStringLiteral("Comments"));
        result += QLatin1Char('[') + AppVarComments + QLatin1Char(']');
    }
    return result;
}

std::unique_ptr<TGeneralFunctions::TVersionBlock> TGeneralFunctions::ReadVersionBlock(const QString& sFileName) const
{
    const QString own = QFileInfo(GetRealExeName()).canonicalFilePath();
    if (own.isEmpty() || QFileInfo(sFileName).canonicalFilePath() != own)
        return nullptr;
    auto block = std::make_unique<TVersionBlock>();
    block->Parts[0] = quint16(QvFileVersionMajor);
    block->Parts[1] = quint16(QvFileVersionMinor);
    block->Parts[2] = quint16(QvFileVersionRelease);
    block->Parts[3] = quint16(QvFileVersionBuild);
    const char entry[4] = {char(QvVersionLang & 0xFF), char(QvVersionLang >> 8), char(QvVersionCharSet & 0xFF),
                           char(QvVersionCharSet >> 8)};
    block->Translation = QByteArray(entry, 4);
    const QString code = GetTranslationCode(0, GetTranslations(*block));
    const QString root = QStringLiteral("\\StringFileInfo\\") + code + QLatin1Char('\\');
    block->Strings.insert(root + QStringLiteral("ProductVersion"), QString::fromLatin1(QvProductVersion));
    block->Strings.insert(root + QStringLiteral("Comments"), QString::fromLatin1(QvVersionComments));
    return block;
}

TGeneralFunctions::TTransRecArray TGeneralFunctions::GetTranslations(const TVersionBlock& Block) const
{
    TTransRecArray result;
    const QByteArray& t = Block.Translation;
    for (qsizetype at = 0; at + 4 <= t.size(); at += 4) {
        const auto byte = [&](qsizetype i) { return quint16(static_cast<unsigned char>(t.at(at + i))); };
        result.push_back({quint16(byte(0) | (byte(1) << 8)), quint16(byte(2) | (byte(3) << 8))});
    }
    return result;
}

QString TGeneralFunctions::GetTranslationCode(int Index, const TTransRecArray& Trans) const
{
    const TTransRec& r = Trans.at(size_t(Index));
    // As "%4.4x%4.4x" gives it: upper-case digits, "040904E4".
    return QStringLiteral("%1%2").arg(r.Lang, 4, 16, QLatin1Char('0')).arg(r.CharSet, 4, 16, QLatin1Char('0')).toUpper();
}

QString TGeneralFunctions::GetVersionValue(const TVersionBlock& Block, const QString& Code, const QString& Name) const
{
    return Block.Strings.value(QStringLiteral("\\StringFileInfo\\") + Code + QLatin1Char('\\') + Name);
}

QString TGeneralFunctions::GetRealExeName() const
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

// ---- Processes -------------------------------------------------------------------------------

bool TGeneralFunctions::ShellExecute_WithInfo(const QString& FileWithPathName, const QStringList& Arguments)
{
    const QFileInfo fi(FileWithPathName);
    if (!fi.exists())
        return false;
    QProcess process;
    if (fi.isFile() && fi.isExecutable()) {
        process.setProgram(fi.absoluteFilePath());
        process.setArguments(Arguments);
    } else {
        process.setProgram(QStringLiteral("xdg-open"));
        process.setArguments({fi.absoluteFilePath()});
    }
    // The started program has its own window or none; it gets no input from us, and its output
    // goes where ours goes, so that it never blocks on a pipe nobody reads.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        DoDebug->Msg(QStringLiteral("ShellExecute_WithInfo - ") + process.program() + QStringLiteral(" - ") +
                     process.errorString());
        return true;
    }
    // The window stays responsive: events are processed between short waits.
    while (process.state() != QProcess::NotRunning) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        process.waitForFinished(50);
    }
    return true;
}

bool TGeneralFunctions::processExists(const QString& exeFileName) const
{
    if (exeFileName.isEmpty())
        return false;
    const auto same = [&](const QString& s) {
        return !s.isEmpty() && s.compare(exeFileName, Qt::CaseInsensitive) == 0;
    };
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        const QString base = QStringLiteral("/proc/") + pid + QLatin1Char('/');
        QString exe = QFile::symLinkTarget(base + QStringLiteral("exe"));
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        if (same(exe) || same(ExtractFileName(exe)))
            return true;
        const QString cmdline = ReadSmallFile(base + QStringLiteral("cmdline"));
        const QString argv0 = cmdline.left(cmdline.indexOf(QChar(0)));
        if (same(argv0) || same(ExtractFileName(argv0)))
            return true;
        if (same(ReadSmallFile(base + QStringLiteral("comm")).trimmed()))
            return true;
    }
    return false;
}

void TGeneralFunctions::TrimAppMemorySize()
{
    ::malloc_trim(0);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// ---- Machine and network identity --------------------------------------------------------------

QString TGeneralFunctions::GetLocalSystemName() const
{
    return Trim(QSysInfo::machineHostName());
}

QString TGeneralFunctions::GetUserFromWindows() const
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return QStringLiteral("Unknown");
    return QString::fromLocal8Bit(found->pw_name);
}

QString TGeneralFunctions::GetIP() const
{
    QString address, error;
    return ResolveOwnAddress(address, error) ? address : QString();
}

QString TGeneralFunctions::GetIPAddress()
{
    QString address, error;
    if (ResolveOwnAddress(address, error))
        return address;
    DoDebug->Msg(QStringLiteral("GetIPAddress error : ") + error);
    return QStringLiteral("No. IP Address");
}

bool TGeneralFunctions::IsInterNetConnected() const
{
    if (NetworkState)
        return NetworkState();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    for (const ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING))
            continue;
        connected = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
    }
    ::freeifaddrs(list);
    return connected;
}

// ---- Rapid-import error log ------------------------------------------------------------------

void TGeneralFunctions::WriteRapidImportErrorLog(const QString& Msg)
{
    try {
        const QString folder = StartPath + QStringLiteral("RapidImportLog/");
        if (!QDir().mkpath(folder))
            return;
        const TDateTime now = Now();
        int year, month, day;
        DecodeDate(now, year, month, day);
        const QString file = folder + QStringLiteral("QvpRapidImport_RapidImportError_") + QString::number(year) +
                             QString::number(month) + QString::number(day) + QStringLiteral(".log");
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(ToCp1252(DateToStr(now) + QLatin1Char(' ') + TimeToStr(now) + QStringLiteral(" : ") + Msg +
                         QStringLiteral("\r\n")));
    } catch (...) {
        // The message is lost; the caller goes on.
    }
}
