#include "uCompress.h"

#include "Errors.h"
#include "Streams.h"

#include <QFile>
#include <QSaveFile>
#include <zlib.h>

#include <algorithm>

namespace {

constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;
constexpr qint64 kChunk = 256 * 1024;
// deflate cannot expand data by more than about 1032 to 1; a size field claiming more than that
// of the bytes present is damaged, and is refused before anything is allocated for it.
constexpr quint64 kMaxRatio = 1032;
// The most that streamLen bytes of a stream can inflate to.
quint64 MaxInflated(qint64 streamLen) { return quint64(std::max<qint64>(streamLen, 0)) * kMaxRatio + 64; }

void PutSize(char* out, quint64 size)
{
    const quint32 s = quint32(size & 0xFFFFFFFFu);
    out[0] = char(s & 0xFF);
    out[1] = char((s >> 8) & 0xFF);
    out[2] = char((s >> 16) & 0xFF);
    out[3] = char((s >> 24) & 0xFF);
}

quint32 GetSize(const char* in)
{
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

QString ZMessage(const z_stream& z, int rc)
{
    return z.msg ? QString::fromLatin1(z.msg) : QStringLiteral("zlib error %1").arg(rc);
}

struct Deflater {
    z_stream z{};
    bool ok = false;
    Deflater()
    {
        ok = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowBits, kMemLevel,
                          Z_DEFAULT_STRATEGY) == Z_OK;
        if (!ok)
            throw EQvError(QStringLiteral("Cannot start the compressor"));
    }
    ~Deflater() { deflateEnd(&z); }
};

struct Inflater {
    z_stream z{};
    Inflater()
    {
        if (inflateInit2(&z, kWindowBits) != Z_OK)
            throw EQvError(QStringLiteral("Cannot start the decompressor"));
    }
    ~Inflater() { inflateEnd(&z); }
};

[[noreturn]] void Damaged(const QString& why)
{
    throw EQvError(QStringLiteral("Compressed data is damaged: %1").arg(why));
}

// Opens the file a compression or decompression reads; raises with the reason when it cannot.
void OpenSource(QFile& in, const QString& name)
{
    if (!in.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot open %1: %2").arg(name, in.errorString()));
}

// A compression's source, which must exist: a missing one is named as such, not as unopenable.
void OpenExistingSource(QFile& in, const QString& name)
{
    if (!in.exists())
        throw EQvError(QStringLiteral("File not found: %1").arg(name));
    OpenSource(in, name);
}

} // namespace

bool IsPackedFileName(const QString& fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    return QStringView(fileName).mid(slash + 1).startsWith(QLatin1String("c__"), Qt::CaseInsensitive);
}

QByteArray TCompress::Compress(const QByteArray& data)
{
    // One compressor per thread, reset for each call: a reset stream writes the same bytes as a
    // new one, without allocating and freeing its quarter megabyte of tables every time.
    thread_local Deflater d;
    if (deflateReset(&d.z) != Z_OK)
        throw EQvError(QStringLiteral("Cannot start the compressor"));
    // The output grows as needed instead of starting at the worst-case bound, so compressing a
    // large text costs about its compressed size in extra memory, not its full size again.
    const uLong bound = deflateBound(&d.z, uLong(data.size()));
    qsizetype capacity = qsizetype(qMin<uLong>(bound, qMax<uLong>(64 * 1024, uLong(data.size() / 4)))) + 4;
    QByteArray out(capacity, Qt::Uninitialized);
    PutSize(out.data(), quint64(data.size()));
    d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    d.z.avail_in = uInt(data.size());
    for (;;) {
        d.z.next_out = reinterpret_cast<Bytef*>(out.data() + 4 + d.z.total_out);
        d.z.avail_out = uInt(out.size() - 4 - qsizetype(d.z.total_out));
        const int rc = deflate(&d.z, Z_FINISH);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw EQvError(QStringLiteral("Compression failed: %1").arg(ZMessage(d.z, rc)));
        out.resize(out.size() + qMax<qsizetype>(out.size() / 2, 64 * 1024));
    }
    out.resize(qsizetype(d.z.total_out) + 4);
    return out;
}

QByteArray TCompress::Decompress(const QByteArray& payload, qsizetype offset)
{
    if (offset < 0 || payload.size() - offset < 4)
        Damaged(QStringLiteral("the size field is missing"));
    const quint32 size = GetSize(payload.constData() + offset);
    const qsizetype streamLen = payload.size() - offset - 4;
    if (quint64(size) > MaxInflated(streamLen))
        Damaged(QStringLiteral("its size field (%1 bytes) is more than %2 bytes of data can hold")
                    .arg(size)
                    .arg(streamLen));

    Inflater inf;
    inf.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData() + offset + 4));
    inf.z.avail_in = uInt(streamLen);

    QByteArray out;
    if (size > 0) {
        out.resize(qsizetype(size));
        inf.z.next_out = reinterpret_cast<Bytef*>(out.data());
        inf.z.avail_out = uInt(size);
        int rc = inflate(&inf.z, Z_FINISH);
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            Damaged(ZMessage(inf.z, rc));
        if (inf.z.avail_out > 0)
            throw EQvError(QStringLiteral("Compressed data is truncated: %1 of %2 bytes could be read")
                               .arg(size - inf.z.avail_out)
                               .arg(size));
        if (rc != Z_STREAM_END) {
            // All the bytes asked for are there; check the rest of the stream up to its trailer
            // so that damage after them is still noticed. Output beyond the size is ignored.
            char scratch[4096];
            do {
                inf.z.next_out = reinterpret_cast<Bytef*>(scratch);
                inf.z.avail_out = sizeof scratch;
                rc = inflate(&inf.z, Z_NO_FLUSH);
            } while (rc == Z_OK);
            if (rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                Damaged(ZMessage(inf.z, rc));
        }
        return out;
    }

    // A size of 0 takes the whole output of the stream (nothing, for empty data).
    char buffer[16384];
    for (;;) {
        inf.z.next_out = reinterpret_cast<Bytef*>(buffer);
        inf.z.avail_out = sizeof buffer;
        const int rc = inflate(&inf.z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - inf.z.avail_out));
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            if (rc == Z_BUF_ERROR)
                throw EQvError(QStringLiteral("Compressed data is truncated"));
            Damaged(ZMessage(inf.z, rc));
        }
        if (quint64(out.size()) > MaxInflated(streamLen))
            Damaged(QStringLiteral("it inflates to more than its data can hold"));
    }
    return out;
}

bool TCompress::CompressFile(const QString& inFile, const QString& OutFile)
{
    FLastError.clear();
    QFile in(inFile);
    try {
        OpenExistingSource(in, inFile);
        QSaveFile out(OutFile);
        if (!out.open(QIODevice::WriteOnly))
            throw EQvError(QStringLiteral("Cannot write %1: %2").arg(OutFile, out.errorString()));
        char header[4];
        PutSize(header, quint64(in.size()));
        out.write(header, 4);

        Deflater d;
        QByteArray inBuf(kChunk, Qt::Uninitialized);
        QByteArray outBuf(kChunk, Qt::Uninitialized);
        int flush = Z_NO_FLUSH;
        do {
            const qint64 n = in.read(inBuf.data(), kChunk);
            if (n < 0)
                throw EQvError(QStringLiteral("Cannot read %1: %2").arg(inFile, in.errorString()));
            flush = in.atEnd() || n == 0 ? Z_FINISH : Z_NO_FLUSH;
            d.z.next_in = reinterpret_cast<Bytef*>(inBuf.data());
            d.z.avail_in = uInt(n);
            do {
                d.z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
                d.z.avail_out = uInt(kChunk);
                const int rc = deflate(&d.z, flush);
                if (rc == Z_STREAM_ERROR)
                    throw EQvError(QStringLiteral("Compression failed: %1").arg(ZMessage(d.z, rc)));
                const qint64 have = kChunk - d.z.avail_out;
                if (out.write(outBuf.constData(), have) != have)
                    throw EQvError(QStringLiteral("Cannot write %1: %2").arg(OutFile, out.errorString()));
            } while (d.z.avail_out == 0);
        } while (flush != Z_FINISH);
        if (!out.commit())
            throw EQvError(QStringLiteral("Cannot write %1: %2").arg(OutFile, out.errorString()));
        return true;
    } catch (const EQvError& e) {
        FLastError = e.Message();
        return false;
    }
}

bool TCompress::CompressFile(const QString& inFile, QByteArray& out)
{
    FLastError.clear();
    out.clear();
    QFile in(inFile);
    try {
        OpenExistingSource(in, inFile);
        const QByteArray data = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw EQvError(QStringLiteral("Cannot read %1: %2").arg(inFile, in.errorString()));
        // One deflate stream gives the same bytes however its input is handed to it.
        out = Compress(data);
        return true;
    } catch (const EQvError& e) {
        FLastError = e.Message();
        out.clear();
        return false;
    }
}

namespace {

// The file form's inflation: the size field, then the whole stream, which must give exactly that
// many bytes (none for a size of 0) and end. put(data, n) takes the output as it comes; nothing is
// put before the size field has been checked against maxBytes, and no byte beyond the size.
template <class Put>
void InflateFileForm(QFile& in, const QString& inFile, quint64 maxBytes, quint64& size, Put put)
{
    char header[4];
    if (in.read(header, 4) != 4)
        Damaged(QStringLiteral("the size field is missing"));
    size = GetSize(header);
    if (size > maxBytes)
        throw EQvError(QStringLiteral("The compressed file %1 would unpack to %2 bytes, more than the %3 bytes "
                                      "a compressed file may hold")
                           .arg(inFile)
                           .arg(size)
                           .arg(maxBytes));
    put(nullptr, 0); // the size is known
    Inflater inf;
    QByteArray inBuf(kChunk, Qt::Uninitialized);
    QByteArray outBuf(kChunk, Qt::Uninitialized);
    quint64 written = 0;
    bool ended = false;
    while (!ended) {
        const qint64 n = in.read(inBuf.data(), kChunk);
        if (n < 0)
            throw EQvError(QStringLiteral("Cannot read %1: %2").arg(inFile, in.errorString()));
        if (n == 0)
            break;
        inf.z.next_in = reinterpret_cast<Bytef*>(inBuf.data());
        inf.z.avail_in = uInt(n);
        do {
            inf.z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            inf.z.avail_out = uInt(kChunk);
            const int rc = inflate(&inf.z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                Damaged(ZMessage(inf.z, rc));
            const qint64 have = kChunk - inf.z.avail_out;
            // Bytes the size field does not count mean the field is wrong, and so may be anything
            // taken from it: the copy is refused rather than cut at the field.
            if (quint64(have) > size - written)
                throw EQvError(QStringLiteral("The compressed file %1 holds more data than its size field "
                                              "of %2 bytes says")
                                   .arg(inFile)
                                   .arg(size));
            if (have > 0)
                put(outBuf.constData(), have);
            written += quint64(have);
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
        } while (inf.z.avail_out == 0);
    }
    if (written < size)
        throw EQvError(QStringLiteral("Compressed data is truncated: %1 of %2 bytes could be read")
                           .arg(written)
                           .arg(size));
    if (!ended)
        throw EQvError(QStringLiteral("Compressed data is truncated: the stream of %1 stops before its end").arg(inFile));
}

} // namespace

bool TCompress::DecompressFile(const QString& inFile, const QString& OutFile, quint64 maxBytes)
{
    FLastError.clear();
    try {
        QFile in(inFile);
        OpenSource(in, inFile);
        QSaveFile out(OutFile);
        bool opened = false;
        quint64 size = 0;
        InflateFileForm(in, inFile, maxBytes, size, [&](const char* data, qint64 n) {
            // The target is opened once the size field has been read, as it always was.
            if (!opened) {
                if (!out.open(QIODevice::WriteOnly))
                    throw EQvError(QStringLiteral("Cannot write %1: %2").arg(OutFile, out.errorString()));
                opened = true;
            }
            if (n > 0 && out.write(data, n) != n)
                throw EQvError(QStringLiteral("Cannot write %1: %2").arg(OutFile, out.errorString()));
        });
        if (!out.commit())
            throw EQvError(QStringLiteral("Cannot write %1: %2").arg(OutFile, out.errorString()));
        return true;
    } catch (const EQvError& e) {
        FLastError = e.Message();
        return false;
    }
}

bool TCompress::DecompressFile(const QString& inFile, QByteArray& out, quint64 maxBytes)
{
    FLastError.clear();
    out.clear();
    try {
        QFile in(inFile);
        OpenSource(in, inFile);
        quint64 size = 0;
        bool sized = false;
        InflateFileForm(in, inFile, maxBytes, size, [&](const char* data, qint64 n) {
            if (!sized) {
                // Room for the size the field gives, when the data present can hold it.
                if (size > 0 && size <= MaxInflated(in.size() - 4))
                    out.reserve(qsizetype(size));
                sized = true;
            }
            if (n > 0)
                out.append(data, qsizetype(n));
        });
        return true;
    } catch (const EQvError& e) {
        FLastError = e.Message();
        out.clear();
        return false;
    }
}

std::unique_ptr<TMemoryStream> TCompress::CompressStream(TMemoryStream& inFile)
{
    auto out = std::make_unique<TMemoryStream>(Compress(inFile.Bytes()));
    out->SetPosition(out->Size());
    return out;
}

std::unique_ptr<TStringStream> TCompress::CompressStream(TStringStream& inFile)
{
    auto out = std::make_unique<TStringStream>(inFile.Encoding());
    out->Write(Compress(inFile.Bytes()));
    return out;
}

std::unique_ptr<TStringStream> TCompress::DecompressStream(TStringStream& inFile, bool utfdecode)
{
    auto out = std::make_unique<TStringStream>(utfdecode ? TStreamEncoding::UTF8 : TStreamEncoding::Ansi);
    out->SetBytes(Decompress(inFile.Bytes(), qsizetype(inFile.Position())));
    return out;
}

std::unique_ptr<TStringStream> TCompress::DecompressStream1252(TStringStream& inFile)
{
    auto out = std::make_unique<TStringStream>(TStreamEncoding::Ansi);
    out->SetBytes(Decompress(inFile.Bytes(), qsizetype(inFile.Position())));
    return out;
}
