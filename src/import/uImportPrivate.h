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

// The lines of a text file: 8-bit Windows-1252 unless a byte-order mark (UTF-8, UTF-16) says
// otherwise; CR LF, LF and CR end a line; raises EQvError when the file cannot be read.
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
