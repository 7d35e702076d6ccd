// Files to database: every file of the drop folder "Qvp_FilesToDB" under the program's folder
// stored as a row of qvp_files, then moved to "Success" (or "Fail"). The folder is others': each
// entry is looked at without following it, only a plain file with one link is opened (once,
// without following a link), read from that descriptor, and moved relative to the real folders
// Success/ and Fail/ of the program's account.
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
#include "PrivateFile.h"
#include "RealFolder.h"
#include "uPgCopyRow.h"
#include "uPrivateFiles.h"

#include <QFile>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// A name that is not UTF-8 as the run's line shows it: the bytes outside ASCII as \xNN.
QString ShownName(const QByteArray& raw)
{
    QString shown;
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

// The drop folder's subfolder name, made when missing and opened without following a link: a
// folder of the program's account that it can write, or why not.
QString OpenSubfolder(int dropFd, const QString& drop, const char* name, TOwnedFd& out)
{
    const QString path = drop + QLatin1String(name) + u'/';
    TSubfolderRefusal refusal = TSubfolderRefusal::None;
    int error = 0;
    out = TOwnedFd(OpenOwnSubfolder(dropFd, QLatin1String(name), refusal, error));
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

} // namespace

QString TDoCoreAction::TFilesToDbOutcome::Sentence() const
{
    if (!Stopped.isEmpty())
        return Stopped;
    const qsizetype total = Stored.size() + qsizetype(Failed.size()) + qsizetype(NotMoved.size());
    const auto list = [](const std::vector<TEntry>& entries) {
        QStringList items;
        for (const TEntry& e : entries)
            items << e.Name + QStringLiteral(" (") + e.Reason + u')';
        return items.join(QStringLiteral(", "));
    };
    QStringList parts;
    if (!Failed.empty())
        parts << QStringLiteral("%1 of %2 files went to Fail/: %3").arg(Failed.size()).arg(total).arg(list(Failed));
    if (!NotMoved.empty())
        parts << QStringLiteral("%1 of %2 files could not be moved out of the drop folder: %3")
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
    // Each file's row is committed only once the file is in Success/: a caller's transaction
    // would commit or roll back the rows after the files were moved.
    if (qvp->dbm->InTransaction())
        return stop(QStringLiteral("FilesToDB does not run inside a transaction: each file's row is committed "
                                   "together with its move into Success/"));
    // A run that cannot move a file away would store it again on every run.
    if (!FolderWritable(drop.Get()))
        return stop(QStringLiteral("The folder ") + folder + QStringLiteral(" cannot be written: ")
                    + SystemReason(errno) + QStringLiteral(" (files-to-db moves each file out of it)"));
    TOwnedFd success, fail;
    for (const auto& [name, fd] : {std::pair<const char*, TOwnedFd*>{"Fail", &fail}, {"Success", &success}}) {
        const QString why = OpenSubfolder(drop.Get(), folder, name, *fd);
        if (!why.isEmpty())
            return stop(why + QStringLiteral("; nothing was stored"));
    }
    FQvpFilesText.reset();
    QString limitWhat;
    qint64 limit = 0;
    try {
        CheckQvpFilesTable();
        limit = QvpFilesContentLimit(limitWhat);
    } catch (const std::exception& e) {
        return stop(ErrorMessage(e));
    }
    // The entries by their bytes, in a fixed order.
    std::vector<QByteArray> names;
    if (DIR* d = ::fdopendir(::dup(drop.Get()))) {
        while (const dirent* e = ::readdir(d)) {
            const QByteArray n(e->d_name);
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    } else {
        return stop(QStringLiteral("The folder ") + folder + QStringLiteral(" cannot be listed: ")
                    + SystemReason(errno));
    }
    std::sort(names.begin(), names.end());
    const TPrivateFiles privates = SessionPrivateFiles(gf());
    for (const QByteArray& raw : names) {
        struct stat st {};
        if (::fstatat(drop.Get(), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue; // gone meanwhile, or a folder (Success/, Fail/ and others are never taken)
        const QString name = Utf8Name(raw);
        const QString shown = name.isEmpty() ? ShownName(raw) : name;
        QString reason;
        if (name.isEmpty())
            reason = QStringLiteral("its name is not valid UTF-8");
        else if (S_ISLNK(st.st_mode))
            reason = QStringLiteral("a symbolic link");
        else if (S_ISFIFO(st.st_mode))
            reason = QStringLiteral("a FIFO");
        else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            reason = QStringLiteral("a device");
        else if (!S_ISREG(st.st_mode))
            reason = QStringLiteral("not a plain file");
        else if (st.st_nlink != 1)
            reason = QStringLiteral("a file with %1 links (a hard link)").arg(qulonglong(st.st_nlink));
        else if (limit > 0 && st.st_size > limit)
            reason = QStringLiteral("%1 bytes, more than %2 (%3 bytes)").arg(qlonglong(st.st_size)).arg(limitWhat).arg(limit);
        TOwnedFd file;
        if (reason.isEmpty()) {
            file = TOwnedFd(
                ::openat(drop.Get(), raw.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat opened {};
            if (file.Get() < 0)
                reason = QStringLiteral("it cannot be opened: ") + SystemReason(errno);
            else if (::fstat(file.Get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino
                     || !S_ISREG(opened.st_mode) || opened.st_nlink != 1)
                reason = QStringLiteral("it was changed while it was looked at");
            else if (IsPrivateOpenFile(file.Get(), DescriptorPath(file.Get()), privates))
                reason = QStringLiteral("one of the program's private files");
            else
                st = opened;
        }
        if (reason.isEmpty()) {
            SaveFileIntoDB(file.Get(), qint64(st.st_size), raw, name, drop.Get(), success.Get(), fail.Get(), out);
            continue;
        }
        // Refused before anything was read: into Fail/ as it is (a link itself, never its target).
        Log(QStringLiteral("FilesToDB"), shown + QStringLiteral(" went to Fail/: ") + reason);
        Trace(QStringLiteral("Moving file ") + shown + QStringLiteral(" to ") + folder + QStringLiteral("Fail/: ")
              + reason);
        if (::renameat(drop.Get(), raw.constData(), fail.Get(), raw.constData()) == 0)
            out.Failed.push_back({shown, reason});
        else
            out.NotMoved.push_back({shown, reason + QStringLiteral("; moving it into Fail/: ") + SystemReason(errno)});
    }
    Trace(QStringLiteral("FilesToDB ends"));
    return out;
}
void TDoCoreAction::CheckQvpFilesTable()
{
    if (qvp->TableFound(QStringLiteral("qvp_files")))
        return;
    Trace(QStringLiteral("Creating table qvp_files."));
    const QString columns = QvpFilesColumns(qvp->dbm->Connection ? qvp->dbm->Connection->DbType : QString());
    try {
        if (!columns.isEmpty())
            qvp->CreateTable(QStringLiteral("qvp_files"), columns);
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

void TDoCoreAction::SaveFileIntoDB(int fd, qint64 size, const QByteArray& rawName, const QString& name, int dropFd,
                                   int successFd, int failFd, TFilesToDbOutcome& outcome)
{
    const QString folder = gf().StartPath + QStringLiteral("Qvp_FilesToDB/");
    TDBManager& dbm = *qvp->dbm;
    QString reason;
    bool open = false;
    try {
        Trace(QStringLiteral("Saving file. ") + folder + name);
        const bool text = QvpFilesContentIsText();
        // The new row carries a mark of its own until its content is written, so the content
        // reaches this row only, not an earlier row of the same name still without a status.
        const QString mark = QStringLiteral("qvpfile:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString where = QStringLiteral("status = :status");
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
        // The row, its content and the move into Success/ are one unit: the row is committed
        // once the file is there.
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
                for (qint64 at = skip; at < size;) {
                    const qint64 n = std::min<qint64>(piece.size(), size - at);
                    if (!ReadAt(fd, piece.data(), n, at)) {
                        row.Abort(changed);
                        throw EQvError(changed);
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
                    at += n;
                }
                if (text && !check.Ok()) {
                    row.Abort(notText);
                    throw EQvError(notText);
                }
            }
            char more;
            if (ReadAt(fd, &more, 1, size)) {
                row.Abort(changed);
                throw EQvError(changed);
            }
            row.Finish();
            jxds->Edit(QStringLiteral("qvp_files"), where, values);
            jxds->Submit(QStringLiteral("FileName"), name, QStringLiteral("c"));
            jxds->Submit(QStringLiteral("Storedon"), DateTimeToStr(dbm.GetServerDateTime()), QStringLiteral("d"));
            jxds->Submit(QStringLiteral("Blobno"), QStringLiteral("1"), QStringLiteral("n"));
            jxds->Submit(QStringLiteral("Status"), QString(), QStringLiteral("c"));
            jxds->Post();
        } else {
            // Bound as one value: the file whole in memory, within the server's limit checked
            // before it was opened.
            QByteArray bytes(int(size - skip), Qt::Uninitialized);
            char more;
            if (!ReadAt(fd, bytes.data(), size - skip, skip) || ReadAt(fd, &more, 1, size))
                throw EQvError(changed);
            jxds->Append(QStringLiteral("qvp_files"));
            jxds->Submit(QStringLiteral("FileName"), name, QStringLiteral("c"));
            jxds->Submit(QStringLiteral("Storedon"), DateTimeToStr(dbm.GetServerDateTime()), QStringLiteral("d"));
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
            jxds->Edit(QStringLiteral("qvp_files"), where, values);
            jxds->Submit(QStringLiteral("Status"), QString(), QStringLiteral("c"));
            jxds->Post();
        }
    } catch (const std::exception& e) {
        reason = ErrorMessage(e);
    }
    const QByteArray raw = rawName;
    if (reason.isEmpty()) {
        Trace(QStringLiteral("Moving file ") + name + QStringLiteral(" to ") + folder + QStringLiteral("Success/"));
        // Replaces a file of that name in the real folder Success/; a link there is replaced
        // itself, never followed.
        if (::renameat(dropFd, raw.constData(), successFd, raw.constData()) != 0) {
            reason = QStringLiteral("it could not be moved into Success/: ") + SystemReason(errno)
                     + QStringLiteral(", so it was not stored");
        } else {
            try {
                dbm.Commit(gf().connectionname);
                outcome.Stored << name;
                return;
            } catch (const std::exception& e) {
                open = false;
                reason = QStringLiteral("its row was not committed: ") + ErrorMessage(e);
                try {
                    dbm.RollBack(gf().connectionname);
                } catch (const std::exception&) {
                    // The failure reported is the commit's.
                }
                Log(QStringLiteral("SaveFileIntoDB"), name + QStringLiteral(" went to Fail/: ") + reason);
                // Not stored: on from Success/ into Fail/.
                if (::renameat(successFd, raw.constData(), failFd, raw.constData()) == 0)
                    outcome.Failed.push_back({name, reason});
                else
                    outcome.NotMoved.push_back({name, reason + QStringLiteral("; it stays in Success/: ")
                                                          + SystemReason(errno)});
                return;
            }
        }
    }
    if (open) {
        try {
            dbm.RollBack(gf().connectionname);
        } catch (const std::exception& e) {
            reason += QStringLiteral("; the roll back failed: ") + ErrorMessage(e);
        }
    }
    Log(QStringLiteral("SaveFileIntoDB"), name + QStringLiteral(" went to Fail/: ") + reason);
    Trace(QStringLiteral("Erron in SaveFileIntoDB. ") + reason);
    Trace(QStringLiteral("Moving file ") + name + QStringLiteral(" to ") + folder + QStringLiteral("Fail/"));
    if (::renameat(dropFd, raw.constData(), failFd, raw.constData()) == 0)
        outcome.Failed.push_back({name, reason});
    else
        outcome.NotMoved.push_back({name, reason + QStringLiteral("; moving it into Fail/: ") + SystemReason(errno)});
}
