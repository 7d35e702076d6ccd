#pragma once
// The designer script of one conversion step: its statements written to a script file
// (QvpDbDirPath + item + time stamp + ".txt"; QvpDbDir/ of the program folder when the definition
// application sets no QvpDbDirPath), loaded into a one-column table of the definition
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

#include <functional>

class TQvProvider;
class TStringList;
class TXDS;
class TXMLNode;

// Backslashes doubled; carriage return, line feed and tab each preceded by a backslash.
QString EscapeScriptText(const QString& Text);

// Blanks and control characters removed at both ends, as purpose, map and script texts are read.
QString TrimControls(const QString& s);

// The steps both owners (structures and iviews) share, on the definition application's provider.
// A root child named exactly "scripts" whose cat is exactly "actions" holds the scripts.
bool IsScriptsElement(const TXMLNode& n);
// The script's lines (the children of its first child's first child's first child) joined by
// CR LF and trimmed; empty when a level is missing.
QString DesignerScriptText(const TXMLNode& script);
// Calls Save for every script element of every scripts element among Root's children, in order,
// tracing both owners' lines. A failure stops its scripts element; the walk goes on with the next
// root child. Answers the last failure's message; Last is the name of the last script reached.
QString ForEachScript(TQvProvider* qvp, const TXMLNode& Root, const std::function<void(const TXMLNode&)>& Save,
                      QString& Last);
// Creates qvaction when the definition database lacks it; a failing create is only traced.
void CreateQvActionTable(TQvProvider* qvp);
// Runs pr_go_online_qvpdef_toolbar for Name of Kind ("tstruct", "iview") after the commit;
// raises its failure.
void MigrateQvToolbar(TQvProvider* qvp, const QString& Name, const QString& Kind);

// The qvtoolbar columns of a button both owners write alike: name, stype, title, key, folder,
// the action (into ScriptColumn when the button runs a script), task.
void SubmitButtonHead(TXDS& x, const TXMLNode& b, const QString& Name, const QString& SType,
                      const QString& ScriptColumn);
// ordno (characters 4 to 6 of the element name, an integer) and visible.
void SubmitButtonTail(TXDS& x, const TXMLNode& b);

class TDesignerScript {
public:
    // Unit is the owner's name in log lines ("uStructInTable", "uIViewTables").
    TDesignerScript(TQvProvider* qvp, const QString& Unit);

    // Writes, loads and runs the statements as the script of the item (nothing for none);
    // sets QryTableName; raises on failure.
    void RunDesignerScript(const QString& ScriptItem, const TStringList& Statements);
    // Creates the load table (a quoted name) and copies the file's bytes into it.
    void LoadScriptsIntoTable(const QString& TableName, const QString& FilePath);
    // Appends " ", message, statement per failure logged for TableName; true when there is one.
    bool ReadConversionErrors(const QString& TableName, TStringList& ConvErrList);

    // The folder the scripts are written to, ending in a delimiter: QvpDbDirPath, or when that is
    // empty the folder QvpDbDir/ of the program folder, made when missing.
    static QString DesignerScriptFolder(const QString& QvpDbDirPath);
    // "abc" gives "\"abc\"": the load table's name as the statements use it.
    static QString QuotedName(const QString& name);

    QString QryTableName;
    QString LastScriptPath;

private:
    void LogFailure(const QString& routine, const QString& message) const;
    TQvProvider* qvp;
    QString unit;
};
