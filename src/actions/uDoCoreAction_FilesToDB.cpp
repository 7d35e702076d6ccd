// Files to database: every file of the drop folder "Qvp_FilesToDB" under the program's folder
// stored as a row of qvp_files, then moved to "Success" (or "Fail"). The folder is others': each
// entry is looked at without following it, a file that settled is claimed by one rename into the
// run's own folder under .qvp_work/, and only a plain file with one link is opened there (once,
// without following a link), read from that descriptor, and moved relative to the real folders
// Success/ and Fail/ of the program's account. Runs from any program folder or machine meet in
// the rename and in the database's session lock each holds over its claim.
#include "uDoCoreAction.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "Streams.h"
#include "uDbKind.h"
#include "uXDS.h"
#include "uInstallSettings.h"
#include "uLostConnection.h"
#include "uSessionLock.h"
#include "PrivateFile.h"
#include "RealFolder.h"
#include "uPgCopyRow.h"
#include "uPrivateFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

QString TDoCoreAction::QvpFilesColumns(const QString& dbType)
{
    // FileContent holds the file's bytes as they are: a binary or large-object column, since a
    // text column changes or refuses bytes that are not text in its character set (a NUL byte,
    // Latin-1 letters). MySQL/MariaDB take longblob, as a blob holds only 64 KiB.
    switch (DbKindOf(dbType)) {
    case TDbKind::MsSql:
        return QStringLiteral("FileName Varchar(200),StoredOn datetime,FileContent Varbinary(MAX),blobno numeric(3),"
                              "Status Varchar(1000)");
    // A MariaDB session's type key reads "mysql"; "mariadb" is taken the same way should a
    // session ever carry it.
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("FileName Varchar(200),StoredOn datetime,FileContent Longblob,blobno numeric(3),"
                              "Status Varchar(1000)");
    case TDbKind::Oracle:
        return QStringLiteral("FileName Varchar2(200),StoredOn Date,FileContent Blob,blobno numeric(3),"
                              "Status Varchar2(1000)");
    case TDbKind::Postgre:
        return QStringLiteral("FileName Varchar(200),StoredOn Timestamp,FileContent Bytea,blobno numeric(3),"
                              "Status Varchar(1000)");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

QString TDoCoreAction::QvpFilesMarkIndexSql(const QString& dbType)
{
    // A row carries a mark only while its file is written, so PostgreSQL keeps those rows alone
    // in the index. MariaDB has no partial index, and Status of 1000 characters is longer than
    // its index keys: the first 100 characters hold the mark whole.
    switch (DbKindOf(dbType)) {
    case TDbKind::Postgre:
        return QStringLiteral("create index if not exists qvp_files_mark on qvp_files (status) where status like "
                              "'qvpfile:%'");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("create index if not exists qvp_files_mark on qvp_files (status(100))");
    case TDbKind::MsSql:
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

namespace {

QString SystemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A drop file's name as the program reads it: the name when its bytes are UTF-8, else empty.
QString Utf8Name(const QByteArray& raw)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString name = utf8.decode(raw);
    return utf8.hasError() ? QString() : name;
}

// A drop file's name as every line of the run shows it, its own line and the logs' lines alike:
// on one line whatever the name holds, a control character (a line break, a tab) as \xNN, and
// in a name that is not UTF-8 every byte outside ASCII the same way.
QString ShownName(const QByteArray& raw)
{
    QString shown;
    if (const QString name = Utf8Name(raw); !name.isEmpty()) {
        for (const QChar c : name) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                shown += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
        return shown;
    }
    for (const char c : raw) {
        const uchar u = uchar(c);
        if (u >= 0x20 && u < 0x7f)
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return shown;
}

// Checks UTF-8 text given in pieces (a sequence may be split between two): no NUL, no
// malformed, overlong or surrogate sequence, nothing above U+10FFFF.
class TUtf8Check {
public:
    void Add(const char* data, qsizetype size)
    {
        for (qsizetype i = 0; i < size && FOk; ++i) {
            const uchar c = uchar(data[i]);
            if (FNeed == 0) {
                if (c == 0)
                    FOk = false;
                else if (c < 0x80)
                    continue;
                else if (c >= 0xc2 && c <= 0xdf)
                    Expect(1, 0x80, 0xbf);
                else if (c == 0xe0)
                    Expect(2, 0xa0, 0xbf);
                else if ((c >= 0xe1 && c <= 0xec) || c == 0xee || c == 0xef)
                    Expect(2, 0x80, 0xbf);
                else if (c == 0xed)
                    Expect(2, 0x80, 0x9f);
                else if (c == 0xf0)
                    Expect(3, 0x90, 0xbf);
                else if (c >= 0xf1 && c <= 0xf3)
                    Expect(3, 0x80, 0xbf);
                else if (c == 0xf4)
                    Expect(3, 0x80, 0x8f);
                else
                    FOk = false;
            } else {
                if (c < FLow || c > FHigh)
                    FOk = false;
                FLow = 0x80;
                FHigh = 0xbf;
                --FNeed;
            }
        }
    }
    bool Ok() const { return FOk && FNeed == 0; }
    // A bad byte met already (an unfinished sequence at the end is not yet one).
    bool Broken() const { return !FOk; }

private:
    void Expect(int need, uchar low, uchar high)
    {
        FNeed = need;
        FLow = low;
        FHigh = high;
    }
    bool FOk = true;
    int FNeed = 0;
    uchar FLow = 0x80, FHigh = 0xbf;
};

// Reads exactly size bytes at offset of fd; false on a short read (the file shrank).
bool ReadAt(int fd, char* into, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, into, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        into += n;
        size -= n;
        offset += n;
    }
    return true;
}

// The subfolder name of the open folder parent (whose path is parentPath, with its slash), made
// when missing and opened without following a link: a folder of the program's account that it
// can write, or why not.
QString OpenSubfolder(int parent, const QString& parentPath, const QString& name, TOwnedFd& out)
{
    const QString path = parentPath + name + u'/';
    TSubfolderRefusal refusal = TSubfolderRefusal::None;
    int error = 0;
    out = TOwnedFd(OpenOwnSubfolder(parent, name, refusal, error));
    switch (refusal) {
    case TSubfolderRefusal::None:
        break;
    case TSubfolderRefusal::CannotMake:
        return QStringLiteral("The folder ") + path + QStringLiteral(" cannot be made: ") + SystemReason(error);
    case TSubfolderRefusal::NotAFolder:
        return QStringLiteral("The folder ") + path
               + QStringLiteral(" is not a real folder (a link or a file stands in its place): ")
               + SystemReason(error);
    case TSubfolderRefusal::NotOwn:
        return QStringLiteral("The folder ") + path + QStringLiteral(" does not belong to the program's account");
    case TSubfolderRefusal::NotWritable:
        return QStringLiteral("The folder ") + path + QStringLiteral(" cannot be written: ") + SystemReason(error);
    }
    return QString();
}

// Why an entry of this kind is taken for no file of its own and never read; empty for a plain
// file with one link.
QString KindRefusal(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("a device");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a plain file");
    if (st.st_nlink != 1)
        return QStringLiteral("a file with %1 links (a hard link)").arg(qulonglong(st.st_nlink));
    return QString();
}

// A file whose size, modification or change time moved between the claim and the end of its read.
class EChangedWhileRead : public EQvError {
public:
    using EQvError::EQvError;
};

bool SameFileState(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The row's StoredOn as the digits that name the folder its file waits in while the row is
// committed (the column's own precision: seconds, or microseconds on PostgreSQL).
QString StampSql(TDbKind kind)
{
    switch (kind) {
    case TDbKind::Postgre:
        return QStringLiteral("to_char(storedon, 'YYYYMMDDHH24MISSUS')");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("date_format(storedon, '%Y%m%d%H%i%s%f')");
    case TDbKind::MsSql:
        return QStringLiteral("format(storedon, 'yyyyMMddHHmmssfff')");
    case TDbKind::Oracle:
        return QStringLiteral("to_char(storedon, 'YYYYMMDDHH24MISS')");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

// The content's MD5 in lower-case hex (of no bytes for a row without content); empty where the
// program knows no such function of the server.
QString DigestSql(TDbKind kind)
{
    return kind == TDbKind::Postgre || DbMySqlFamily(kind) ? QStringLiteral("coalesce(md5(filecontent), md5(''))")
                                                            : QString();
}

bool IsStampName(const QByteArray& name)
{
    if (name.size() < 14 || name.size() > 20)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file written no longer ago than the settle time (or dated ahead of the clock) is taken for
// one still being written.
bool Unsettled(qint64 settleSeconds, const struct stat& st)
{
    if (settleSeconds <= 0)
        return false;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds first, so that a date far off overflows nothing.
    const qint64 ageSeconds = qint64(now.tv_sec) - qint64(st.st_mtim.tv_sec);
    if (ageSeconds > settleSeconds)
        return false;
    if (ageSeconds < settleSeconds - 1)
        return true;
    return ageSeconds * 1000000000LL + (qint64(now.tv_nsec) - qint64(st.st_mtim.tv_nsec))
           < settleSeconds * 1000000000LL;
}

constexpr char kStored[] = "stored";

} // namespace

// What one run works with: its open folders, the limit of one value, the settle time, and what
// it reports.
struct TDoCoreAction::TFilesRun {
    explicit TFilesRun(TFilesToDbOutcome& out) : Out(out) {}
    TFilesToDbOutcome& Out;
    QString Folder; // the drop folder's path, with its slash
    int Drop = -1, Success = -1, Fail = -1, Work = -1;
    qint64 Limit = 0;
    QString LimitWhat;
    qint64 Settle = 0;
    TPrivateFiles Privates;
    // The folder named by the StoredOn digits that a file waits in while its row is committed,
    // kept for the next file of the same second and claim: its claim (a descriptor of its own),
    // its claim's path and its name.
    TOwnedFd StampParent, StampFolder;
    QString StampClaimPath, StampName;

    // Lets the kept folder go, removing it when it is empty (a file still in it is one whose
    // commit a later run judges by the folder's name).
    void DropStampFolder()
    {
        if (StampFolder.Get() >= 0 && StampParent.Get() >= 0)
            ::unlinkat(StampParent.Get(), StampName.toUtf8().constData(), AT_REMOVEDIR);
        StampFolder = TOwnedFd();
        StampParent = TOwnedFd();
        StampClaimPath.clear();
        StampName.clear();
    }
};

QString TDoCoreAction::TFilesToDbOutcome::Sentence() const
{
    const qsizetype total = Stored.size() + qsizetype(Failed.size()) + qsizetype(NotMoved.size());
    const auto list = [](const std::vector<TEntry>& entries) {
        QStringList items;
        for (const TEntry& e : entries)
            items << e.Name + QStringLiteral(" (") + e.Reason + u')';
        return items.join(QStringLiteral(", "));
    };
    QStringList parts;
    if (!Stopped.isEmpty())
        parts << Stopped;
    if (!Failed.empty())
        parts << QStringLiteral("%1 of %2 files went to Fail/: %3").arg(Failed.size()).arg(total).arg(list(Failed));
    if (!NotMoved.empty())
        parts << QStringLiteral("%1 of %2 files could not be moved on: %3")
                     .arg(NotMoved.size())
                     .arg(total)
                     .arg(list(NotMoved));
    return parts.join(QStringLiteral("; "));
}

qint64 TDoCoreAction::QvpFilesContentLimit(QString& what)
{
    const pConnection c = qvp->dbm->Connection;
    const TDbKind kind = c ? c->Kind() : TDbKind::Unknown;
    if (kind == TDbKind::Postgre) {
        // A value's bytes and its 4-byte header within the server's largest allocation.
        what = QStringLiteral("PostgreSQL takes in one value");
        return 0x3fffffff - 4;
    }
    if (DbMySqlFamily(kind)) {
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        // The column's own size in bytes (text 64 KiB, longtext and longblob 4 GiB), and the
        // packet, which carries the value in one statement.
        x->SetSqlText(QStringLiteral("select @@max_allowed_packet as p, (select max(character_octet_length) from "
                                     "information_schema.columns where table_schema = database() and "
                                     "lower(table_name) = 'qvp_files' and lower(column_name) = 'filecontent') as c"));
        x->open();
        const qint64 packet = x->eof() ? 0 : x->fieldbyname(QStringLiteral("p"))->AsString().toLongLong();
        const qint64 column = x->eof() ? 0 : x->fieldbyname(QStringLiteral("c"))->AsString().toLongLong();
        x->close();
        const qint64 inPacket = packet > 0 ? std::max<qint64>(packet - 1024, 0) : 0;
        if (column > 0 && (inPacket == 0 || column < inPacket)) {
            what = QStringLiteral("the column FileContent of qvp_files holds");
            return column;
        }
        if (inPacket > 0)
            what = QStringLiteral("the server takes in one statement (max_allowed_packet %1)").arg(packet);
        return inPacket;
    }
    return 0;
}

TDoCoreAction::TFilesToDbOutcome TDoCoreAction::FilesToDB()
{
    TFilesToDbOutcome out;
    Trace(QStringLiteral("FilesToDB starts"));
    const QString folder = gf().StartPath + QStringLiteral("Qvp_FilesToDB/");
    const auto stop = [&](const QString& why) {
        out.Stopped = why;
        Log(QStringLiteral("FilesToDB"), why);
        Trace(QStringLiteral("Erron in FilesToDB. ") + why);
        return out;
    };
    // The drop folder itself lies in the program's folder (the installation's, which may make it
    // a link to a share); its entries are others'.
    const TOwnedFd drop(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (drop.Get() < 0) {
        if (errno == ENOENT) {
            Trace(QStringLiteral("Folder ") + folder + QStringLiteral(" not found."));
            out.Stopped = QStringLiteral("The folder ") + folder
                          + QStringLiteral(" does not exist: files-to-db takes the files to store from there");
            return out;
        }
        return stop(QStringLiteral("The folder ") + folder + QStringLiteral(" cannot be opened: ")
                    + SystemReason(errno));
    }
    // Each file's row is committed before the file moves on: a caller's transaction would
    // commit or roll back the rows after the files were moved.
    if (qvp->dbm->InTransaction())
        return stop(QStringLiteral("FilesToDB does not run inside a transaction: each file's row is committed "
                                   "on its own before the file moves into Success/"));
    // A run that cannot move a file away cannot claim it.
    if (!FolderWritable(drop.Get()))
        return stop(QStringLiteral("The folder ") + folder + QStringLiteral(" cannot be written: ")
                    + SystemReason(errno) + QStringLiteral(" (files-to-db moves each file out of it)"));
    TOwnedFd success, fail, work;
    for (const auto& [name, fd] : {std::pair<QString, TOwnedFd*>{QStringLiteral("Fail"), &fail},
                                   {QStringLiteral("Success"), &success},
                                   {QLatin1String(kClaimFolder), &work}}) {
        const QString why = OpenSubfolder(drop.Get(), folder, name, *fd);
        if (!why.isEmpty())
            return stop(why + QStringLiteral("; nothing was stored"));
    }
    TFilesRun run(out);
    run.Folder = folder;
    run.Drop = drop.Get();
    run.Success = success.Get();
    run.Fail = fail.Get();
    run.Work = work.Get();
    {
        const QString settle = Trim(GetInstallSetting(QStringLiteral("FileSettleSeconds")));
        bool ok = false;
        run.Settle = settle.toLongLong(&ok);
        if (!ok || run.Settle < 0 || run.Settle > 86400LL * 366)
            return stop(QStringLiteral("The setting FileSettleSeconds of ") + InstallSettingsPath()
                        + QStringLiteral(" is not a number of seconds: \"") + settle
                        + QStringLiteral("\"; nothing was stored"));
    }
    FQvpFilesText.reset();
    try {
        CheckQvpFilesTable();
        run.Limit = QvpFilesContentLimit(run.LimitWhat);
    } catch (const std::exception& e) {
        return stop(ErrorMessage(e));
    }
    run.Privates = SessionPrivateFiles(gf());
    TDBManager& dbm = *qvp->dbm;
    const QString runName = NewRunName();
    const QString workPath = folder + QLatin1String(kClaimFolder) + u'/';
    const QString claimPath = workPath + runName + u'/';
    const QString lost = QStringLiteral("the connection to the database was lost while this run of files-to-db held "
                                        "its lock: the run ends, and the files not yet taken stay in the drop folder "
                                        "for the next run");
    // While the run holds its lock, a lost connection is not made again: a new session would not
    // hold it, and another run could take the claim over while this one still works it. (The
    // refusal is made first so that the lock is released while it still stands.)
    TReconnectRefusal noReconnect(dbm.Connection, [lost] { throw ELostConnection(lost); });
    // The run's lock before its claim folder: a claim folder whose lock another run gets belongs
    // to a run that is gone. The server frees the lock with the session.
    TSessionLock runLock(dbm);
    try {
        if (runLock.Take(QStringLiteral("filestodb/") + runName) != TSessionLock::TOutcome::Taken)
            return stop(QStringLiteral("The lock filestodb/") + runName
                        + QStringLiteral(" of this run is held by another session; nothing was stored"));
    } catch (const std::exception& e) {
        return stop(ErrorMessage(e) + QStringLiteral("; nothing was stored"));
    }
    TOwnedFd claim;
    if (const QString why = OpenSubfolder(work.Get(), workPath, runName, claim); !why.isEmpty())
        return stop(why + QStringLiteral("; nothing was stored"));
    try {
        // First what runs that are gone had claimed, then the drop folder.
        std::vector<QByteArray> names;
        if (!ListEntriesAt(work.Get(), names))
            throw EQvError(QStringLiteral("The folder ") + workPath + QStringLiteral(" cannot be listed: ")
                           + SystemReason(errno));
        for (const QByteArray& dead : names)
            if (dead != runName.toUtf8())
                TakeOverDeadRun(run, dead);
        if (!ListEntriesAt(drop.Get(), names))
            throw EQvError(QStringLiteral("The folder ") + folder + QStringLiteral(" cannot be listed: ")
                           + SystemReason(errno));
        for (const QByteArray& raw : names) {
            // A dot name is a writer's own while it writes (rsync, scp, editors and exporters
            // write under one and rename the file in when done; NFS keeps a removed file open
            // under one): it is left where it is, unclaimed and unnamed.
            if (raw.startsWith('.'))
                continue;
            struct stat st {};
            if (::fstatat(drop.Get(), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
                continue; // gone meanwhile, or a folder (Success/, Fail/, the claims and others are never taken)
            const QString name = Utf8Name(raw);
            const QString shown = ShownName(raw);
            const QString refused = name.isEmpty() ? QStringLiteral("its name is not valid UTF-8") : KindRefusal(st);
            if (!refused.isEmpty()) {
                // Into Fail/ as it is, never opened (a link itself, never its target).
                FileToFail(run, drop.Get(), raw, shown, refused);
                continue;
            }
            // Claimed now, a file its writer appends to by name would be split in two.
            if (Unsettled(run.Settle, st)) {
                LeftToOtherRuns << LeftUnsettledLine(shown, st.st_mtim);
                continue;
            }
            // The claim: whoever renames the name first owns the file, from any program folder or
            // machine; the run reads, stores and moves on what it renamed, whatever is written
            // under the name afterwards.
            if (::renameat(drop.Get(), raw.constData(), claim.Get(), raw.constData()) != 0) {
                if (errno == ENOENT)
                    continue; // another run claimed it first
                const QString why = QStringLiteral("it could not be claimed: ") + SystemReason(errno)
                                    + QStringLiteral(", so it was not stored");
                Log(QStringLiteral("FilesToDB"), shown + QStringLiteral(" was left in the drop folder: ") + why);
                out.NotMoved.push_back({shown, why});
                continue;
            }
            WorkClaimedFile(run, claim.Get(), claimPath, raw);
        }
    } catch (const ELostConnection& e) {
        out.Stopped = e.Message();
    } catch (const std::exception& e) {
        out.Stopped = IsConnectionLoss(dbm, e) ? lost : ErrorMessage(e);
    }
    if (!out.Stopped.isEmpty()) {
        Log(QStringLiteral("FilesToDB"), out.Stopped);
        Trace(QStringLiteral("Erron in FilesToDB. ") + out.Stopped);
    }
    // An empty claim goes before the lock is let go; one that keeps files is taken over by a
    // later run.
    run.DropStampFolder();
    ::unlinkat(work.Get(), runName.toUtf8().constData(), AT_REMOVEDIR);
    Trace(QStringLiteral("FilesToDB ends"));
    return out;
}

void TDoCoreAction::FileToFail(TFilesRun& run, int from, const QByteArray& raw, const QString& shown,
                               const QString& reason, const QString& routine)
{
    Trace(QStringLiteral("Moving file ") + shown + QStringLiteral(" to ") + run.Folder + QStringLiteral("Fail/: ")
          + reason);
    if (::renameat(from, raw.constData(), run.Fail, raw.constData()) == 0) {
        Log(routine, shown + QStringLiteral(" went to Fail/: ") + reason);
        run.Out.Failed.push_back({shown, reason});
        return;
    }
    const int error = errno;
    // Gone from the drop folder: another run took it, and says what became of it.
    if (error == ENOENT && from == run.Drop)
        return;
    const QString why = reason + QStringLiteral("; moving it into Fail/: ") + SystemReason(error);
    Log(routine, shown + QStringLiteral(" could not be moved on: ") + why);
    run.Out.NotMoved.push_back({shown, why});
}

void TDoCoreAction::WorkClaimedFile(TFilesRun& run, int claim, const QString& claimPath, const QByteArray& raw)
{
    const QString name = Utf8Name(raw);
    const QString shown = ShownName(raw);
    QString reason;
    struct stat at {};
    TOwnedFd file;
    if (name.isEmpty()) {
        reason = QStringLiteral("its name is not valid UTF-8");
    } else {
        file = TOwnedFd(::openat(claim, raw.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.Get() < 0) {
            const int error = errno;
            struct stat st {};
            if (::fstatat(claim, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                reason = KindRefusal(st);
            if (reason.isEmpty())
                reason = QStringLiteral("it cannot be opened: ") + SystemReason(error);
        } else if (::fstat(file.Get(), &at) != 0) {
            reason = QStringLiteral("it cannot be opened: ") + SystemReason(errno);
        } else {
            // What was claimed may differ from what was looked at before the rename.
            reason = KindRefusal(at);
        }
        if (reason.isEmpty() && run.Limit > 0 && at.st_size > run.Limit)
            reason = QStringLiteral("%1 bytes, more than %2 (%3 bytes)")
                         .arg(qlonglong(at.st_size))
                         .arg(run.LimitWhat)
                         .arg(run.Limit);
        if (reason.isEmpty() && IsPrivateOpenFile(file.Get(), DescriptorPath(file.Get()), run.Privates))
            reason = QStringLiteral("one of the program's private files");
    }
    if (!reason.isEmpty()) {
        file = TOwnedFd();
        FileToFail(run, claim, raw, shown, reason);
        return;
    }
    if (Unsettled(run.Settle, at)) {
        LeftToOtherRuns << LeftUnsettledLine(shown, at.st_mtim);
        return;
    }
    SaveFileIntoDB(run, file.Get(), at, claim, claimPath, raw, name);
}

void TDoCoreAction::CheckQvpFilesTable()
{
    if (qvp->TableFound(QStringLiteral("qvp_files")))
        return;
    Trace(QStringLiteral("Creating table qvp_files."));
    const QString columns = QvpFilesColumns(qvp->dbm->Connection ? qvp->dbm->Connection->DbType : QString());
    try {
        if (!columns.isEmpty() && qvp->CreateTable(QStringLiteral("qvp_files"), columns)) {
            const QString index = QvpFilesMarkIndexSql(qvp->dbm->Connection->DbType);
            if (!index.isEmpty()) {
                std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
                x->SetSqlText(index);
                x->execsql();
            }
        }
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Log(QStringLiteral("CheckQvpFilesTable"), m);
        Trace(QStringLiteral("Firing SQL ") + columns + QStringLiteral(". Error : ") + m);
        throw;
    }
}

bool TDoCoreAction::QvpFilesContentIsText()
{
    // Asked once per run: the platform's own table holds the content as long text, the table
    // the program makes itself as bytes.
    if (FQvpFilesText)
        return *FQvpFilesText;
    bool text = false;
    const pConnection c = qvp->dbm->Connection;
    const TDbKind kind = c ? c->Kind() : TDbKind::Unknown;
    if (kind == TDbKind::Postgre || DbMySqlFamily(kind)) {
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        // The table the insert reaches: the one the session's search path finds first.
        x->SetSqlText(kind == TDbKind::Postgre
                          ? QStringLiteral("select format_type(atttypid, atttypmod) as t from pg_attribute where "
                                           "attrelid = to_regclass('qvp_files') and attname = 'filecontent'")
                          : QStringLiteral("select data_type as t from information_schema.columns where table_schema = "
                                           "database() and lower(table_name) = 'qvp_files' and "
                                           "lower(column_name) = 'filecontent'"));
        x->open();
        const QString type = x->eof() ? QString() : LowerCase(Trim(x->fieldbyname(QStringLiteral("t"))->AsString()));
        x->close();
        text = !type.isEmpty() && !type.contains(QLatin1String("bytea")) && !type.contains(QLatin1String("blob"))
               && !type.contains(QLatin1String("binary"));
    }
    FQvpFilesText = text;
    return text;
}

void TDoCoreAction::SaveFileIntoDB(TFilesRun& run, int fd, const struct stat& at, int claim, const QString& claimPath,
                                   const QByteArray& raw, const QString& name)
{
    TDBManager& dbm = *qvp->dbm;
    const qint64 size = qint64(at.st_size);
    // The row takes the name as it is; the run's lines show it on one line.
    const QString shown = ShownName(raw);
    const QString lost = QStringLiteral("the connection to the database was lost while ") + shown
                         + QStringLiteral(" was stored: the run ends; ") + shown + QStringLiteral(" stays in ")
                         + claimPath
                         + QStringLiteral(" for the next run, and the files not yet taken stay in the drop folder");
    const TDbKind kind = dbm.Connection ? dbm.Connection->Kind() : TDbKind::Unknown;
    QString reason, stamp;
    bool open = false;
    const auto rollBack = [&]() {
        if (!open)
            return QString();
        open = false;
        try {
            dbm.RollBack(gf().connectionname);
        } catch (const std::exception& e) {
            if (IsConnectionLoss(dbm, e))
                throw ELostConnection(lost);
            return QStringLiteral("; the roll back failed: ") + ErrorMessage(e);
        }
        return QString();
    };
    try {
        Trace(QStringLiteral("Saving file. ") + claimPath + shown);
        const bool text = QvpFilesContentIsText();
        // The new row carries a mark of its own until its content is written, so the content
        // reaches this row only, not an earlier row of the same name still without a status.
        const QString mark = QStringLiteral("qvpfile:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The row is found by its mark through the table's index of marks (QvpFilesMarkIndexSql),
        // never by reading the table: on PostgreSQL the index holds the marked rows only, and the
        // condition names its predicate so that the planner takes it.
        const QString where = kind == TDbKind::Postgre
                                  ? QStringLiteral("status = :status and status like 'qvpfile:%'")
                                  : QStringLiteral("status = :status");
        const TWhereParams values{{QStringLiteral("status"), mark}};
        const QString notText = QStringLiteral("not UTF-8 text, and the column FileContent of qvp_files holds text "
                                               "only");
        // A text column takes the text without a leading byte order mark.
        qint64 skip = 0;
        if (text && size >= 3) {
            char bom[3];
            if (ReadAt(fd, bom, 3, 0) && bom[0] == '\xef' && bom[1] == '\xbb' && bom[2] == '\xbf')
                skip = 3;
        }
        const QString changed = QStringLiteral("it changed while it was read");
        // After the last read: the file as it was right after the claim, or it is not stored.
        const auto unchanged = [&]() {
            struct stat now {};
            return ::fstat(fd, &now) == 0 && SameFileState(at, now);
        };
        // Asked before the row's transaction: inside it the server's time would be one more
        // statement under a savepoint of its own on PostgreSQL.
        const TDateTime serverNow = dbm.GetServerDateTime();
        dbm.StartTransaction(gf().connectionname);
        open = true;
        std::unique_ptr<TXDS> jxds(dbm.GetXDS(nullptr));
        if (TPgCopyRow::Available(dbm)) {
            // The content goes to the server piece by piece from the open file.
            TPgCopyRow row(dbm, QStringLiteral("qvp_files"), {QStringLiteral("status"), QStringLiteral("filecontent")});
            row.Value(mark.toUtf8());
            if (size == 0) {
                row.Null();
            } else {
                row.BeginValue(size - skip);
                constexpr qint64 kPiece = 1 << 20;
                QByteArray piece(int(std::min<qint64>(kPiece, size - skip)), Qt::Uninitialized);
                TUtf8Check check;
                for (qint64 pos = skip; pos < size;) {
                    const qint64 n = std::min<qint64>(piece.size(), size - pos);
                    if (!ReadAt(fd, piece.data(), n, pos)) {
                        row.Abort(changed);
                        throw EChangedWhileRead(changed);
                    }
                    if (text) {
                        // Refused at the first bad byte, not after the whole file was sent.
                        check.Add(piece.constData(), n);
                        if (check.Broken()) {
                            row.Abort(notText);
                            throw EQvError(notText);
                        }
                    }
                    row.Piece(piece.constData(), n);
                    pos += n;
                }
                if (text && !check.Ok()) {
                    row.Abort(notText);
                    throw EQvError(notText);
                }
            }
            if (!unchanged()) {
                row.Abort(changed);
                throw EChangedWhileRead(changed);
            }
            row.Finish();
            // The row's other columns, its mark cleared and its StoredOn read back in one
            // statement. The date goes as the dataset's writes send it, in the server's form.
            QString date = gf().DbDateString;
            date.replace(QStringLiteral("':value'"), QStringLiteral(":d"));
            std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
            q->SetSqlText(QStringLiteral("update qvp_files set filename = :n, storedon = ") + date
                          + QStringLiteral(", blobno = 1, status = '' where ") + where + QStringLiteral(" returning ")
                          + StampSql(kind) + QStringLiteral(" as s"));
            q->parambyname(QStringLiteral("n"))->SetAsString(name);
            q->parambyname(QStringLiteral("d"))->SetAsString(
                gf().ConvertToDBDateTime(dbm.Connection->DbType, serverNow));
            q->parambyname(QStringLiteral("status"))->SetAsString(mark);
            q->open();
            stamp = q->eof() ? QString() : Trim(q->fieldbyname(QStringLiteral("s"))->AsString());
            q->close();
        } else {
            // Bound as one value: the file whole in memory, within the server's limit checked
            // before it was opened.
            QByteArray bytes(int(size - skip), Qt::Uninitialized);
            if (!ReadAt(fd, bytes.data(), size - skip, skip))
                throw EChangedWhileRead(changed);
            jxds->Append(QStringLiteral("qvp_files"));
            jxds->Submit(QStringLiteral("FileName"), name, QStringLiteral("c"));
            jxds->Submit(QStringLiteral("Storedon"), DateTimeToStr(serverNow), QStringLiteral("d"));
            jxds->Submit(QStringLiteral("Blobno"), QStringLiteral("1"), QStringLiteral("n"));
            jxds->Submit(QStringLiteral("Status"), mark, QStringLiteral("c"));
            jxds->Post();
            if (!bytes.isEmpty() && text) {
                // A text column keeps text only: bytes given to it as binary would be stored as
                // the server's hex text of them, and other bytes would be changed or refused.
                TUtf8Check check;
                check.Add(bytes.constData(), bytes.size());
                if (!check.Ok())
                    throw EQvError(notText);
                TStringStream stream(QString::fromUtf8(bytes), TStreamEncoding::UTF8);
                bytes = QByteArray();
                jxds->WriteStream(QStringLiteral("filecontent"), QStringLiteral("qvp_files"), where, values, stream,
                                  false);
            } else if (!bytes.isEmpty()) {
                // The bytes go bound, as they are: no decoding, no statement text.
                jxds->WriteBlobBytes(QStringLiteral("filecontent"), QStringLiteral("qvp_files"), where, values, bytes);
            }
            // Looked at once the row holds the content, so that a write while the row waited for
            // the server is seen too.
            if (!unchanged())
                throw EChangedWhileRead(changed);
            // The row's StoredOn as the server keeps it names the folder the file waits in while
            // the row is committed: a run that finds it there later tells by it whether the
            // commit was made.
            std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
            q->SetSqlText(QStringLiteral("select ") + StampSql(kind) + QStringLiteral(" as s from qvp_files where ")
                          + where);
            q->parambyname(QStringLiteral("status"))->SetAsString(mark);
            q->open();
            stamp = q->eof() ? QString() : Trim(q->fieldbyname(QStringLiteral("s"))->AsString());
            q->close();
            if (IsStampName(stamp.toUtf8())) {
                jxds->Edit(QStringLiteral("qvp_files"), where, values);
                jxds->Submit(QStringLiteral("Status"), QString(), QStringLiteral("c"));
                jxds->Post();
            }
        }
        if (!IsStampName(stamp.toUtf8()))
            throw EQvError(QStringLiteral("the server gave \"") + stamp
                           + QStringLiteral("\" for the row's StoredOn, not its digits"));
    } catch (const EChangedWhileRead&) {
        // Not stored; the claim keeps it for a later run, once it has settled.
        rollBack();
        Trace(QStringLiteral("Leaving ") + claimPath + shown + QStringLiteral(": it changed while it was read"));
        LeftToOtherRuns << shown + QStringLiteral(" is left in ") + claimPath
                               + QStringLiteral(": it changed while it was read");
        return;
    } catch (const std::exception& e) {
        if (IsConnectionLoss(dbm, e))
            throw ELostConnection(lost);
        reason = ErrorMessage(e);
    }
    int stamped = -1;
    if (reason.isEmpty()) {
        // Before the commit the file moves into the folder of its row's stamp: found there, it
        // may have been stored; found in the claim itself, it was not. The files stored within
        // one second share the folder, made once.
        QString why;
        if (run.StampFolder.Get() < 0 || run.StampName != stamp || run.StampClaimPath != claimPath) {
            run.DropStampFolder();
            TOwnedFd folder;
            why = OpenSubfolder(claim, claimPath, stamp, folder);
            if (why.isEmpty()) {
                run.StampParent = TOwnedFd(::fcntl(claim, F_DUPFD_CLOEXEC, 0));
                run.StampFolder = std::move(folder);
                run.StampClaimPath = claimPath;
                run.StampName = stamp;
            }
        }
        stamped = run.StampFolder.Get();
        if (!why.isEmpty())
            reason = why + QStringLiteral(", so it was not stored");
        else if (::renameat(claim, raw.constData(), stamped, raw.constData()) != 0)
            reason = QStringLiteral("it could not be moved into ") + claimPath + stamp + QStringLiteral("/: ")
                     + SystemReason(errno) + QStringLiteral(", so it was not stored");
    }
    if (reason.isEmpty()) {
        const QString stampPath = claimPath + stamp + u'/';
        try {
            dbm.Commit(gf().connectionname);
            open = false;
        } catch (const std::exception& e) {
            if (IsConnectionLoss(dbm, e))
                throw ELostConnection(QStringLiteral("the connection to the database was lost while the row of ")
                                      + shown + QStringLiteral(" was committed: the run ends; ") + shown
                                      + QStringLiteral(" stays in ") + stampPath
                                      + QStringLiteral(", where the next run tells whether its row was stored, and "
                                                       "the files not yet taken stay in the drop folder"));
            reason = QStringLiteral("its row was not committed: ") + ErrorMessage(e);
            reason += rollBack();
            FileToFail(run, stamped, raw, shown, reason, QStringLiteral("SaveFileIntoDB"));
            run.DropStampFolder();
            return;
        }
        MoveStoredOn(run, stamped, stampPath, false, claim, claimPath, raw);
        return;
    }
    reason += rollBack();
    Trace(QStringLiteral("Erron in SaveFileIntoDB. ") + reason);
    FileToFail(run, claim, raw, shown, reason, QStringLiteral("SaveFileIntoDB"));
}

void TDoCoreAction::MoveStoredOn(TFilesRun& run, int from, const QString& fromPath, bool fromStored, int claim,
                                 const QString& claimPath, const QByteArray& raw)
{
    const QString name = Utf8Name(raw);
    const QString shown = ShownName(raw);
    Trace(QStringLiteral("Moving file ") + shown + QStringLiteral(" to ") + run.Folder + QStringLiteral("Success/"));
    // Replaces a file of that name in the real folder Success/; a link there is replaced itself,
    // never followed.
    if (::renameat(from, raw.constData(), run.Success, raw.constData()) == 0) {
        run.Out.Stored << name;
        return;
    }
    const QString why = SystemReason(errno);
    // Kept as stored, so no later run stores it again: each moves it on once it can.
    QString path = fromPath;
    TOwnedFd stored;
    if (!fromStored && OpenSubfolder(claim, claimPath, QLatin1String(kStored), stored).isEmpty()
        && ::renameat(from, raw.constData(), stored.Get(), raw.constData()) == 0)
        path = claimPath + QLatin1String(kStored) + u'/';
    const QString reason = QStringLiteral("it was stored, but it could not be moved into Success/: ") + why
                           + QStringLiteral("; it stays in ") + path + QStringLiteral(" and is not stored again");
    Log(QStringLiteral("SaveFileIntoDB"), shown + QStringLiteral(": ") + reason);
    run.Out.NotMoved.push_back({shown, reason});
}

std::optional<bool> TDoCoreAction::StoredByDeadRun(int folder, const QByteArray& raw, const QString& stamp)
{
    TDBManager& dbm = *qvp->dbm;
    const TDbKind kind = dbm.Connection ? dbm.Connection->Kind() : TDbKind::Unknown;
    const QString digest = DigestSql(kind);
    if (digest.isEmpty())
        return std::nullopt;
    const TOwnedFd fd(::openat(folder, raw.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !KindRefusal(st).isEmpty())
        return false; // no file that was stored: it is looked at again as claimed
    // The content as the row holds it: a text column without the byte order mark.
    const qint64 size = qint64(st.st_size);
    qint64 at = 0;
    if (QvpFilesContentIsText() && size >= 3) {
        char bom[3];
        if (ReadAt(fd.Get(), bom, 3, 0) && bom[0] == '\xef' && bom[1] == '\xbb' && bom[2] == '\xbf')
            at = 3;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    QByteArray piece(int(std::min<qint64>(1 << 20, std::max<qint64>(size, 1))), Qt::Uninitialized);
    while (at < size) {
        const qint64 n = std::min<qint64>(piece.size(), size - at);
        if (!ReadAt(fd.Get(), piece.data(), n, at))
            return false;
        md5.addData(QByteArrayView(piece.constData(), n));
        at += n;
    }
    // Another row of the same name, content and StoredOn would be the same file stored in the
    // same second (microsecond on PostgreSQL).
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(QStringLiteral("select count(*) as n from qvp_files where filename = :n and ") + StampSql(kind)
                  + QStringLiteral(" = :s and ") + digest + QStringLiteral(" = :d"));
    q->parambyname(QStringLiteral("n"))->SetAsString(Utf8Name(raw));
    q->parambyname(QStringLiteral("s"))->SetAsString(stamp);
    q->parambyname(QStringLiteral("d"))->SetAsString(QString::fromLatin1(md5.result().toHex()));
    q->open();
    const bool stored = !q->eof() && q->fieldbyname(QStringLiteral("n"))->AsString().toLongLong() > 0;
    q->close();
    return stored;
}

void TDoCoreAction::TakeOverDeadRun(TFilesRun& run, const QByteArray& dead)
{
    struct stat st {};
    const QString deadName = Utf8Name(dead);
    if (deadName.isEmpty() || ::fstatat(run.Work, dead.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISDIR(st.st_mode))
        return; // no claim folder of a run
    // Held: a run that still works its claim, from this program folder or another, or another
    // run taking this one over.
    TSessionLock lock(*qvp->dbm);
    if (lock.Take(QStringLiteral("filestodb/") + deadName) != TSessionLock::TOutcome::Taken)
        return;
    const QString path = run.Folder + QLatin1String(kClaimFolder) + u'/' + deadName + u'/';
    TSubfolderRefusal refusal = TSubfolderRefusal::None;
    int error = 0;
    // Never made again: a claim that another run emptied and removed meanwhile is done.
    const TOwnedFd folder(OpenOwnSubfolder(run.Work, deadName, refusal, error, false));
    if (folder.Get() < 0) {
        if (error != ENOENT)
            Trace(QStringLiteral("The claim ") + path + QStringLiteral(" is not a folder of the program's own; it is "
                                                                      "left alone"));
        return;
    }
    Trace(QStringLiteral("Taking over ") + path + QStringLiteral(", the claim of a run that is gone"));
    std::vector<QByteArray> names;
    if (!ListEntriesAt(folder.Get(), names))
        throw EQvError(QStringLiteral("The folder ") + path + QStringLiteral(" cannot be listed: ")
                       + SystemReason(errno));
    for (const QByteArray& n : names) {
        if (::fstatat(folder.Get(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            // Claimed and not stored.
            WorkClaimedFile(run, folder.Get(), path, n);
            continue;
        }
        const bool stored = n == kStored;
        if (!stored && !IsStampName(n))
            continue; // no folder of the program's
        const QString subPath = path + QString::fromLatin1(n) + u'/';
        const TOwnedFd sub(OpenOwnSubfolder(folder.Get(), QString::fromLatin1(n), refusal, error, false));
        std::vector<QByteArray> files;
        if (sub.Get() < 0 || !ListEntriesAt(sub.Get(), files))
            continue;
        for (const QByteArray& f : files) {
            if (stored) {
                MoveStoredOn(run, sub.Get(), subPath, true, folder.Get(), path, f);
                continue;
            }
            // Waiting for its commit when its run went: stored, if the row is there.
            const std::optional<bool> committed = StoredByDeadRun(sub.Get(), f, QString::fromLatin1(n));
            if (!committed) {
                run.Out.NotMoved.push_back(
                    {ShownName(f), QStringLiteral("it stays in ") + subPath
                                      + QStringLiteral(": whether its row was committed cannot be told on this "
                                                       "server")});
            } else if (*committed) {
                MoveStoredOn(run, sub.Get(), subPath, false, folder.Get(), path, f);
            } else if (::renameat(sub.Get(), f.constData(), folder.Get(), f.constData()) == 0) {
                WorkClaimedFile(run, folder.Get(), path, f);
            } else {
                run.Out.NotMoved.push_back({ShownName(f), QStringLiteral("its row was not stored, and it could not "
                                                                        "be moved back into ")
                                                             + path + QStringLiteral(": ") + SystemReason(errno)});
            }
        }
        ::unlinkat(folder.Get(), n.constData(), AT_REMOVEDIR);
    }
    // The digits folder of the files stored again under this claim.
    run.DropStampFolder();
    ::unlinkat(run.Work, dead.constData(), AT_REMOVEDIR);
}
