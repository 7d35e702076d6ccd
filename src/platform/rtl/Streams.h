#pragma once
// In-memory streams with a position, as the engine passes data between its layers: a memory
// stream of bytes, and a string stream whose bytes are read and written as text in one encoding.

#include <QByteArray>
#include <QString>

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray bytes) : FData(std::move(bytes)) {}
    virtual ~TMemoryStream() = default;

    qint64 Size() const { return FData.size(); }
    qint64 Position() const { return FPos; }
    // Positions outside the data are clamped to it.
    void SetPosition(qint64 pos) { FPos = pos < 0 ? 0 : (pos > Size() ? Size() : pos); }
    void SetSize(qint64 size);
    void Clear() { FData.clear(); FPos = 0; }

    // Reads up to count bytes from the position and moves past them; returns how many were read.
    qint64 Read(char* buffer, qint64 count);
    QByteArray Read(qint64 count);
    // Writes at the position (overwriting, then growing) and moves past the bytes written.
    void Write(const char* data, qint64 count);
    void Write(const QByteArray& data) { Write(data.constData(), data.size()); }

    const QByteArray& Bytes() const { return FData; }
    QByteArray& Bytes() { return FData; }
    void SetBytes(QByteArray bytes) { FData = std::move(bytes); FPos = 0; }

    bool LoadFromFile(const QString& path);
    bool SaveToFile(const QString& path) const;

private:
    QByteArray FData;
    qint64 FPos = 0;
};

enum class TStreamEncoding { UTF8, Ansi /* Windows-1252 */ };

class TStringStream : public TMemoryStream {
public:
    explicit TStringStream(TStreamEncoding encoding = TStreamEncoding::UTF8) : FEncoding(encoding) {}
    TStringStream(const QString& text, TStreamEncoding encoding);

    TStreamEncoding Encoding() const { return FEncoding; }
    // The whole content as text in the stream's encoding.
    QString DataString() const;
    void WriteString(const QString& text);

private:
    TStreamEncoding FEncoding;
};
