#pragma once
// What the units of the import share: the log tables' statements, the checks that admit names
// into SQL text and file names, and the reading of text files.

#include <QByteArray>
#include <QString>
#include <QStringList>

class TFormatSettings;

namespace ImportInternal {

// The create statements of the two log tables for a database type key (lower case).
QString ImportDetailsDDL(const QString& dbtype);
QString ImportExceptionsDDL(const QString& dbtype);

// Raises EQvError unless the name is a plain SQL identifier; what names it in the message.
void CheckName(const QString& name, const QString& what);
// A schema prefix ("schema." or empty) checked as one identifier followed by a point.
void CheckSchemaPrefix(const QString& prefix);
// A table name, optionally schema-qualified.
void CheckTableName(const QString& name, const QString& what);
// A file name built from data: no path separator, drive colon, "." or "..".
QString CheckedFileName(const QString& name, const QString& what);

// How a delimited text file is read, decided on the whole file: UTF-8 after its byte-order mark
// (Marked: the mark's three bytes are no text), UTF-8 when it has no mark and all its bytes are
// valid UTF-8 (what Linux tools write; a file of plain ASCII reads the same either way), else
// 8-bit Windows-1252.
enum class TFileText { Utf8Marked, Utf8, Cp1252 };
TFileText TextEncodingOf(const QByteArray& bytes);
// The same decision for the file at path, read in blocks (the file is never held whole); raises
// EQvError when the file cannot be read, naming it as shownAs when that is given.
TFileText TextFileEncoding(const QString& path, const QString& shownAs = QString());
// The text of bytes in the encoding decided for them (Utf8Marked: bytes without their mark).
QString DecodedText(const QByteArray& bytes, TFileText encoding);

// The lines of a text file: a UTF-16 byte-order mark says UTF-16, else the encoding
// TextEncodingOf decides; CR LF, LF and CR end a line; raises EQvError when the file cannot be
// read.
QStringList ReadTextFileLines(const QString& path);

// The bytes of one report line: the text in Windows-1252 and CR LF.
QByteArray ReportLineBytes(const QString& line);

// The group breaks of a pass over rows: rows with the same group value in a run make one
// record. The first row opens a group; a row with another value first closes the open one.
struct TGroupBreak {
    enum TStep { Same, Began, Stop };
    // close() closes the open group and answers true when the pass must stop there.
    template <typename Close>
    TStep Enter(const QString& value, Close&& close)
    {
        if (Open && value == Value)
            return Same;
        if (Open && close()) {
            Open = false;
            return Stop;
        }
        Open = true;
        Value = value;
        Row = 1;
        return Began;
    }
    bool Open = false;
    QString Value;
    int Row = 1; // the row's number within its group
};

} // namespace ImportInternal
