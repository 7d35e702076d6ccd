#pragma once
// The kind of database server a connection talks to, parsed once from its type key, and the
// facts of each kind that statements and transactions depend on.
//
// The type keys stay text wherever they are stored or shown: the connection descriptions and
// qvapps.xml ("oracle", "ms sql", "mysql", "mariadb", "postgre", "access"), the login form's
// captions and the folder names built from them ("Oracle", "MS SQL", "MySQL", "MariaDB",
// "Postgre"), log lines. Code that branches on the server asks the kind instead of comparing
// the text: a `switch` over TDbKind without a `default` makes the compiler name a kind a new
// branch forgot, and a misspelt key cannot fall silently into an `else`.

#include <QString>

enum class TDbKind { Oracle, MsSql, MySql, MariaDb, Postgre, Access, Unknown };

// The kind of a type key, read lower-cased and trimmed ("MS SQL", "postgre " and "Postgre" all
// count); Unknown for an empty or any other text.
TDbKind DbKindOf(const QString& key);

// The kind of a key only when it is written exactly as stored (lower case, no blanks); Unknown
// otherwise. For the helpers that take the stored key of the session and give any other text
// their fall-back.
TDbKind DbKindOfStored(const QString& key);

// MariaDB or MySQL, as the text a MySQL-protocol server's version() gives tells: MariaDB writes
// its name there ("10.11.6-MariaDB"), MySQL does not. A MariaDB session's type key reads "mysql",
// so only the server itself can tell the two apart.
TDbKind DbKindOfMySqlVersion(const QString& version);

// The key as the descriptions store it: "oracle", "ms sql", "mysql", "mariadb", "postgre",
// "access"; "" for Unknown.
QString DbKindKey(TDbKind kind);

// The caption the login form lists and folder names carry: "Oracle", "MS SQL", "MySQL",
// "MariaDB", "Postgre", "Access"; "" for Unknown.
QString DbKindCaption(TDbKind kind);

// What a kind of server does, in the manner of a driver's behaviour flags. A fact joins the
// record when code depends on it; per-kind statement texts stay beside the code that writes
// them, in a `switch` over the kind.
// Where a row-lock clause (the session's "for update" text) goes in a select: after the whole
// statement, as a table hint before its where, or nowhere (the server locks no rows that way).
enum class TDbRowLockAt { End, BeforeWhere, None };

struct TDbFacts {
    // A DDL statement ends the open transaction with an implicit commit, so it cannot be rolled
    // back with the statements around it.
    bool DdlCommitsImplicitly = false;
    // A statement inside a transaction runs under a savepoint of its own: one failing statement
    // aborts the whole transaction otherwise (TConnection::StatementSavepointsHeld).
    bool StatementSavepoints = false;
    // The characters that quote an identifier (schema, user or table name).
    char16_t QuoteOpen = u'"';
    char16_t QuoteClose = u'"';
    // The named-lock facility a long change takes so that two sessions never run it at once;
    // empty where none is named.
    const char* LockFunction = "";
    // The server's clock as a statement writes it ("sysdate", "getdate()", "now()"); empty
    // where none is known.
    const char* NowFunction = "";
    // Where a select's row-lock clause goes.
    TDbRowLockAt RowLockAt = TDbRowLockAt::End;
    // Lexical forms of the server's SQL that a scanner of statement texts must know (SqlSpans).
    // $tag$ ... $tag$ is a quoted text, its tag empty or a name.
    bool DollarQuotes = false;
    // E'...' (or e'...'), the letter a word of its own, is a quoted text in which a backslash
    // escapes the character after it: E'it\'s' is one text.
    bool EscapeStrings = false;
    // Block comments nest: /* a /* b */ c */ is one comment.
    bool NestedComments = false;
    // "#" opens a comment to the end of the line.
    bool HashComments = false;
    // "--" opens a comment only when a blank or a control character (or the end) follows it.
    bool DashCommentNeedsBlank = false;
    // /*! ... */ and /*M! ... */ are comments to other servers; this one runs what they hold.
    bool ExecutableComments = false;
};

// MySQL or MariaDB: one SQL family, a connected MariaDB session reads "mysql" anyway.
inline bool DbMySqlFamily(TDbKind kind) { return kind == TDbKind::MySql || kind == TDbKind::MariaDb; }

// The facts of a kind; Unknown has the defaults (nothing implicit, nothing named).
const TDbFacts& DbFacts(TDbKind kind);

// The identifier in the kind's quote characters (nothing inside is doubled: callers pass
// names already checked against the identifier pattern).
QString DbQuoted(TDbKind kind, const QString& identifier);
