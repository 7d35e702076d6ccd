#pragma once
// The designer script of one conversion step: its statements written to a script file
// (QvpDbDirPath + item + time stamp + ".txt"), loaded into a one-column table of the definition
// database named like the script, and run there by pr_executescript_new, which logs each failing
// statement in qvonlineconvlog and drops the table.
//
// On PostgreSQL the file is UTF-8 with a byte-order mark, one statement per line (CR LF), each
// line escaped once in the text form of COPY, owner-only. The same bytes reach the load table
// through COPY ... FROM STDIN of the session: the server never reads the folder (whoever can
// write it could change a script, and reading server files needs rights an application's role
// lacks). On Oracle the file is written in cp1252 and pr_insertsql_new loads it from the
// database's directory object.

#include <QString>

class TQvProvider;
class TStringList;

// Backslashes doubled; carriage return, line feed and tab each preceded by a backslash.
QString EscapeScriptText(const QString& Text);

class TDesignerScript {
public:
    // Unit is the owner's name in log lines ("uStructInTable", "uIViewTables").
    TDesignerScript(TQvProvider* qvp, const QString& Unit);

    // Writes, loads and runs the statements as the script of the item (nothing for none);
    // sets QryTableName; raises on failure.
    void RunDesignerScript(const QString& ScriptItem, const TStringList& Statements);
    // Creates the load table (a quoted name) and copies the file's bytes into it.
    void LoadScriptsIntoTable(const QString& TableName, const QString& FilePath);
    // Appends " ", message, statement per logged failure; true when the log has rows.
    bool ReadConversionErrors(const QString& TableName, TStringList& ConvErrList);

    // "abc" gives "\"abc\"": the load table's name as the statements use it.
    static QString QuotedName(const QString& name);

    QString QryTableName;
    QString LastScriptPath;

private:
    void LogFailure(const QString& routine, const QString& message) const;
    TQvProvider* qvp;
    QString unit;
};
