/*
 * Keeps a byte array and a position in it, where reads and writes start and which they move on.
 * Loading and setting up a string stream leave the position at the start, and the string stream
 * adds only the conversion between text and bytes.
 */
#include "Streams.h"

#include "Cp1252.h"

#include <QFile>
#include <cstring>

void TMemoryStream::SetSize(qint64 size)
{
    FData.resize(size < 0 ? 0 : size);
    // After a cut the position must come back to the new end, since Read and Write index the data
    // from it unchecked.
    if (FPos > Size())
        FPos = Size();
}

qint64 TMemoryStream::Read(char* buffer, qint64 count)
{
    const qint64 n = qMax<qint64>(0, qMin(count, Size() - FPos));
    if (n > 0)
        std::memcpy(buffer, FData.constData() + FPos, size_t(n));
    FPos += n;
    return n;
}

QByteArray TMemoryStream::Read(qint64 count)
{
    const qint64 n = qMax<qint64>(0, qMin(count, Size() - FPos));
    QByteArray out = FData.mid(FPos, n);
    FPos += n;
    return out;
}

void TMemoryStream::Write(const char* data, qint64 count)
{
    if (count <= 0)
        return;
    // With 10 bytes and position 8, writing 5 overwrites bytes 8 and 9 and grows the data to 13.
    if (FPos + count > Size())
        FData.resize(FPos + count);
    std::memcpy(FData.data() + FPos, data, size_t(count));
    FPos += count;
}

bool TMemoryStream::LoadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    SetBytes(f.readAll());
    return true;
}

bool TMemoryStream::SaveToFile(const QString& path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(FData) == FData.size();
}

TStringStream::TStringStream(const QString& text, TStreamEncoding encoding) : FEncoding(encoding)
{
    WriteString(text);
    SetPosition(0);
}

QString TStringStream::DataString() const
{
    return FEncoding == TStreamEncoding::UTF8 ? QString::fromUtf8(Bytes()) : FromCp1252(Bytes());
}

void TStringStream::WriteString(const QString& text)
{
    Write(FEncoding == TStreamEncoding::UTF8 ? text.toUtf8() : ToCp1252(text));
}
