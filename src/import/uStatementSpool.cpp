/*
 * Keeps groups of statements as one stream of length-prefixed bytes, appended at the end and read
 * back by group number. Added statements collect in Open until EndGroup writes a header and moves
 * them behind it into Tail, and Spill appends Tail to the temporary file once it is large enough.
 * A stream offset below FileBytes therefore lies in the file and one from FileBytes on lies in
 * Tail. Bytes hides that split from Read and SkipGroup, which walk the stream by its length
 * fields.
 */
#include "uStatementSpool.h"

#include "Errors.h"

#include <QTemporaryFile>

#include <cstring>

namespace ImportInternal {

namespace {

// A transaction in the stream: its statement count, record id, first row, the key's length and
// bytes, then each statement's length and bytes.
constexpr int kMark = 256;
constexpr qint64 kWindow = 1 << 20;

void PutInt(QByteArray& to, qint32 v)
{
    to.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void PutDouble(QByteArray& to, double v)
{
    to.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <typename T>
T Get(const char* p)
{
    // Copied rather than cast, because keys and statements of any length leave the numbers at
    // unaligned addresses.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The count is at offset 0, the record id at 4, the row at 12 and the key's length at 20, 24 bytes
// together; Read uses these offsets.
constexpr qint64 kHead = 4 + 8 + 8 + 4;

} // namespace

TStatementSpool::TStatementSpool(QString folder, qsizetype bufferBytes)
    : Folder(std::move(folder)), BufferBytes(bufferBytes)
{
}

TStatementSpool::~TStatementSpool() = default;

void TStatementSpool::Add(const QString& statement)
{
    const QByteArray utf8 = statement.toUtf8();
    PutInt(Open, qint32(utf8.size()));
    Open += utf8;
    ++OpenCount;
}

void TStatementSpool::EndGroup(const QString& key, double recId, double tmpTblRowNo)
{
    if (OpenCount == 0)
        return;
    // Taken before the header is appended, so the mark is the group's own offset: groups 0, 256
    // and 512 fill Marks[0], [1] and [2].
    if (GroupCount % kMark == 0)
        Marks.push_back(FileBytes + Tail.size());
    const QByteArray k = key.toUtf8();
    PutInt(Tail, OpenCount);
    PutDouble(Tail, recId);
    PutDouble(Tail, tmpTblRowNo);
    PutInt(Tail, qint32(k.size()));
    Tail += k;
    Tail += Open;
    Open.clear();
    StatementCount += OpenCount;
    OpenCount = 0;
    ++GroupCount;
    // Tested after a whole group is in Tail, so a spill cannot split a group between file and
    // memory.
    if (!Folder.isEmpty() && Tail.size() >= BufferBytes)
        Spill();
}

void TStatementSpool::Spill()
{
    if (!File) {
        File = std::make_unique<QTemporaryFile>(Folder + (Folder.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("qvstatements_XXXXXX"));
        if (!File->open())
            throw EQvError(QStringLiteral("Cannot write the statements' file in \"") + Folder + QStringLiteral("\". ")
                           + File->errorString());
    }
    // Reading moves the file's position, so it is set back to the end of the written part.
    File->seek(FileBytes);
    if (File->write(Tail) != Tail.size())
        throw EQvError(QStringLiteral("Cannot write the statements' file \"") + File->fileName() + QStringLiteral("\". ")
                       + File->errorString());
    FileBytes += Tail.size();
    Tail.clear();
}

void TStatementSpool::Clear()
{
    File.reset();
    FileBytes = 0;
    Tail.clear();
    Open.clear();
    OpenCount = 0;
    GroupCount = 0;
    StatementCount = 0;
    Marks.clear();
    // -1 equals no valid group number, so the next Read starts from a mark.
    NextGroup = -1;
    NextAt = 0;
    Window.clear();
    WindowAt = 0;
}

// The pointer holds until the next call, which may refill Window; callers copy what they need
// first.
const char* TStatementSpool::Bytes(qint64 at, qint64 n)
{
    if (at >= FileBytes)
        return Tail.constData() + (at - FileBytes);
    if (at < WindowAt || at + n > WindowAt + Window.size()) {
        // The file's part is read through a window (Read has written every transaction there).
        File->flush();
        if (!File->seek(at))
            throw EQvError(QStringLiteral("Cannot read the statements' file \"") + File->fileName()
                           + QStringLiteral("\". ") + File->errorString());
        // A piece longer than the window is still read whole.
        Window = File->read(qMax(kWindow, n));
        WindowAt = at;
        if (Window.size() < n)
            throw EQvError(QStringLiteral("Cannot read the statements' file \"") + File->fileName()
                           + QStringLiteral("\". ") + File->errorString());
    }
    return Window.constData() + (at - WindowAt);
}

qint64 TStatementSpool::SkipGroup(qint64 at)
{
    const char* h = Bytes(at, kHead);
    const qint32 count = Get<qint32>(h);
    at += kHead + Get<qint32>(h + 20);
    for (qint32 i = 0; i < count; ++i)
        at += 4 + Get<qint32>(Bytes(at, 4));
    return at;
}

void TStatementSpool::Read(int g, TGroup& out)
{
    if (g < 0 || g >= GroupCount)
        throw EQvError(QStringLiteral("No saved transaction %1 of %2").arg(g).arg(GroupCount));
    // Once reading begins, every transaction is in the file or wholly in Tail.
    if (File && !Tail.isEmpty())
        Spill();
    qint64 at;
    if (g == NextGroup)
        at = NextAt;
    else {
        // For g = 600 the mark is Marks[2], group 512, and 88 groups are skipped from there.
        at = Marks[size_t(g / kMark)];
        for (int k = g / kMark * kMark; k < g; ++k)
            at = SkipGroup(at);
    }
    const char* h = Bytes(at, kHead);
    const qint32 count = Get<qint32>(h);
    out.RecId = Get<double>(h + 4);
    out.TmpTblRowNo = Get<double>(h + 12);
    const qint32 keyBytes = Get<qint32>(h + 20);
    at += kHead;
    out.Key = QString::fromUtf8(Bytes(at, keyBytes), keyBytes);
    at += keyBytes;
    out.Statements.resize(size_t(count));
    for (qint32 i = 0; i < count; ++i) {
        const qint32 n = Get<qint32>(Bytes(at, 4));
        at += 4;
        out.Statements[size_t(i)] = QByteArray(Bytes(at, n), n);
        at += n;
    }
    NextGroup = g + 1;
    NextAt = at;
}

} // namespace ImportInternal
