#pragma once
// The one compressed format of the system: a 4-byte little-endian size of the uncompressed data,
// then one zlib stream (default level, 15 window bits). Stored definitions, compressed export
// files, report templates and local caches all use it.

#include <QByteArray>
#include <QString>
#include <memory>

class TMemoryStream;
class TStringStream;

// Whether a file is the compressed copy of another: its name, without its folder, begins with
// "c__" in any case (the program writes it in lower case; a copy that went through a system that
// changed the case of names is the same copy). Every reader of a folder that unpacks such copies
// decides by this one rule; the plain file is the name without its first three characters.
bool IsPackedFileName(const QString& fileName);

class TCompress {
public:
    TCompress() = default;

    // The most a compressed copy of a file may unpack to. Copies come from outside (an export
    // folder, a stored design), and a megabyte of them can inflate to gigabytes; the definitions,
    // role and user files and report designs they hold are a few megabytes at most, so 256 MiB is
    // far above any of them and still fits in memory, where the readers keep the unpacked bytes.
    static constexpr quint64 MaxUnpackedFileBytes = quint64(256) * 1024 * 1024;

    // File forms: a failure is not raised. The output is written beside its final name and moved
    // into place only when complete, so a failure never leaves a partial file; the result tells
    // whether it worked and LastError() why not. A copy is refused when its size field is beyond
    // maxBytes or disagrees with what its stream holds (fewer bytes, more bytes, or any bytes for
    // a size of 0), and when its stream stops before its end.
    bool CompressFile(const QString& inFile, const QString& OutFile);
    bool DecompressFile(const QString& inFile, const QString& OutFile, quint64 maxBytes = MaxUnpackedFileBytes);
    // The same two with the output in memory, for a caller that uses the bytes itself: out gets
    // what the file would hold (and is left empty on failure).
    bool CompressFile(const QString& inFile, QByteArray& out);
    bool DecompressFile(const QString& inFile, QByteArray& out, quint64 maxBytes = MaxUnpackedFileBytes);

    // Stream forms: the whole source from its start is compressed; a damaged payload raises.
    std::unique_ptr<TMemoryStream> CompressStream(TMemoryStream& inFile);
    std::unique_ptr<TStringStream> CompressStream(TStringStream& inFile);
    // Read the payload at the stream's current position.
    std::unique_ptr<TStringStream> DecompressStream(TStringStream& inFile, bool utfdecode);
    std::unique_ptr<TStringStream> DecompressStream1252(TStringStream& inFile);

    // Memory forms.
    static QByteArray Compress(const QByteArray& data);
    // Inflates the payload that starts at offset; raises EQvError on damage.
    static QByteArray Decompress(const QByteArray& payload, qsizetype offset = 0);

    const QString& LastError() const { return FLastError; }

private:
    QString FLastError;
};
