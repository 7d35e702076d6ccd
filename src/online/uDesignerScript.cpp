// The designer script: file, load table, run and the read-back of failed statements.
#include "uDesignerScript.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "ProgramFolder.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"
#include "XmlDoc.h"
#include "uPgNative.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <libpq-fe.h>

namespace {

// Raises instead of answering null, so callers can use the handle untested. The handle belongs to
// the open connection and is not closed by its user.
PGconn* NativeConnection(TQvProvider* qvp)
{
    TDBManager& db = *qvp->dbm;
    if (!db.Connection || !db.Connection->dbx || !db.Connection->dbx->Connected())
        throw EQvError(QStringLiteral("The definition application's connection is not open"));
    PGconn* conn = PgNativeConnection(db);
    if (!conn)
        throw EQvError(QStringLiteral("The PostgreSQL connection gives no native handle"));
    return conn;
}

// Prefers the message of the result and falls back to the connection's when there is no result or
// its message is empty. The text is never empty, which LoadScriptsIntoTable relies on, since an
// empty failure means success there. Call it before PQclear, as the message belongs to the result.
QString PgError(PGconn* conn, PGresult* r)
{
    const char* m = r ? PQresultErrorMessage(r) : nullptr;
    QString text = QString::fromUtf8(m && *m ? m : PQerrorMessage(conn)).trimmed();
    return text.isEmpty() ? QStringLiteral("The script could not be loaded") : text;
}

// The name must stay one file in the folder and one input of the procedure call.
void CheckScriptName(const QString& name)
{
    // The tilde is barred because it parts the inputs of a procedure call, as between name and
    // kind in MigrateQvToolbar.
    static const QString bad = QStringLiteral("/\\:~*?\"<>|");
    bool ok = !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
    for (QChar c : name)
        if (bad.contains(c) || c.unicode() < 32)
            ok = false;
    if (!ok)
        throw EQvError(QStringLiteral("The script name \"") + name + QStringLiteral("\" is not a plain file name"));
}

} // namespace

namespace {

// Any link on the way to the message handler may be unset; the line is then dropped, so callers
// need no test of their own.
void Trace(TQvProvider* qvp, const QString& line)
{
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(line);
}

} // namespace

// Cuts blanks and all control characters below them, at both ends. QString::trimmed differs: it
// keeps control characters such as code 1 and cuts the no-break space, which stays here. A text of
// nothing else gives an empty string.
QString TrimControls(const QString& s)
{
    int b = 0, e = int(s.size());
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

bool IsScriptsElement(const TXMLNode& n)
{
    return n.NodeType() == ntElement && n.NodeName() == QLatin1String("scripts")
           && n.Attributes(QStringLiteral("cat")) == QLatin1String("actions");
}

// Goes down three levels, each time to the first child, and joins the values of that element's
// children as lines. If a level is missing the script has no text and the answer is empty.
QString DesignerScriptText(const TXMLNode& script)
{
    TXMLNode level = script;
    for (int i = 0; i < 3; ++i) {
        if (!level || !level.HasChildNodes())
            return QString();
        level = level.ChildNodes().First();
    }
    QStringList lines;
    for (const TXMLNode& l : level.ChildNodes())
        lines << l.NodeValue();
    return TrimControls(lines.join(QStringLiteral("\r\n")));
}

// An exception from Save ends the scripts element it happened in, and the scripts after it there
// are skipped; the next scripts element is still worked through. The answer is the message of the
// latest failure, empty when there was none.
QString ForEachScript(TQvProvider* qvp, const TXMLNode& Root, const std::function<void(const TXMLNode&)>& Save,
                      QString& Last)
{
    QString err;
    for (const TXMLNode& scripts : Root.ChildNodes()) {
        if (!IsScriptsElement(scripts))
            continue;
        Trace(qvp, QStringLiteral("Updating scripts node "));
        try {
            for (const TXMLNode& s : scripts.ChildNodes()) {
                if (s.NodeType() != ntElement)
                    continue;
                // Set before Save, so that after a failure Last names the script that failed,
                // unless a later scripts element has moved it on.
                Last = s.NodeName();
                Trace(qvp, QStringLiteral("Updating script ") + Last);
                Save(s);
            }
        } catch (const std::exception& e) {
            err = ErrorMessage(e);
        }
    }
    return err;
}

void CreateQvActionTable(TQvProvider* qvp)
{
    Trace(qvp, QStringLiteral("Creating QvAction table"));
    if (qvp->TableFound(QStringLiteral("qvaction")))
        return;
    TGeneralFunctions* gf = qvp->dbm->gf;
    // With a remote login the type of the remote database decides, otherwise that of the open
    // connection. Oracle needs its own column types, varchar2 and clob.
    const bool oracle =
        (gf->RemoteLogin ? DbKindOf(gf->remotedbType) : qvp->dbm->Connection->Kind()) == TDbKind::Oracle;
    const QString cols = oracle ? QStringLiteral("actionname varchar2(50), structname varchar2(8), structtype varchar2(10), actnode clob")
                                : QStringLiteral("actionname varchar(50), structname varchar(8), structtype varchar(10), actnode text");
    try {
        qvp->ExecSQL(QStringLiteral("create table qvaction (") + cols + QLatin1Char(')'), QString(), QString(), false);
    } catch (const std::exception& e) {
        // A failed creation is only traced and the caller goes on, so a normal return does not
        // prove that the table exists.
        Trace(qvp, ErrorMessage(e));
    }
    Trace(qvp, QStringLiteral("CreateQvActionTable ends."));
}

void MigrateQvToolbar(TQvProvider* qvp, const QString& Name, const QString& Kind)
{
    Trace(qvp, QStringLiteral("zir_MigrateQvToolbar starts."));
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    try {
        Trace(qvp, QStringLiteral("Executing procedure pr_go_online_qvpdef_toolbar"));
        // The procedure takes its inputs as one string parted by a tilde: the name abc and the
        // kind t go as "abc~t".
        x->StoredProcExec(QStringLiteral("pr_go_online_qvpdef_toolbar"), Name + QLatin1Char('~') + Kind, QString());
        x->close();
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Trace(qvp, QStringLiteral("Error in zir_MigrateQvToolbar ") + m);
        throw EQvError(m);
    }
    Trace(qvp, QStringLiteral("zir_MigrateQvToolbar ends."));
}

// Append opens the toolbar row, so this must run before SubmitButtonTail, which only adds columns
// to the row already open.
void SubmitButtonHead(TXDS& x, const TXMLNode& b, const QString& Name, const QString& SType, const QString& ScriptColumn)
{
    const QString c = QStringLiteral("c");
    x.Append(QStringLiteral("qvtoolbar"));
    x.Submit(QStringLiteral("name"), Name, c);
    x.Submit(QStringLiteral("stype"), SType, c);
    const QString caption = b.Attributes(QStringLiteral("caption"));
    // A button without a caption is titled by its hint.
    x.Submit(QStringLiteral("title"), caption.isEmpty() ? b.Attributes(QStringLiteral("hint")) : caption, c);
    x.Submit(QStringLiteral("key"), b.NodeName(), c);
    x.Submit(QStringLiteral("folder"), QStringLiteral("false"), c);
    const bool isScript = b.Attributes(QStringLiteral("script")).toLower() == QLatin1String("true");
    // The same attribute goes to one of two columns: the caller's script column when the button
    // runs a script, else "action".
    x.Submit(isScript ? ScriptColumn : QStringLiteral("action"), b.Attributes(QStringLiteral("action")), c);
    x.Submit(QStringLiteral("task"), b.Attributes(QStringLiteral("task")), c);
}

void SubmitButtonTail(TXDS& x, const TXMLNode& b)
{
    bool ok = false;
    // The order number is read from up to three characters after the first three of the element
    // name: "btn012" gives "012" and so 12. Anything there that is no whole number raises, and the
    // row stays without its last columns.
    const QString digits = b.NodeName().mid(3, 3);
    const int ordno = digits.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'") + digits + QStringLiteral("' is not a valid integer value"));
    x.Submit(QStringLiteral("ordno"), QString::number(ordno), QStringLiteral("n"));
    x.Submit(QStringLiteral("visible"), QStringLiteral("true"), QStringLiteral("c"));
}

// Escapes for the text format of PostgreSQL's Copy, where a line break ends a row, a tab ends a
// column and a backslash escapes. A backslash before the character itself makes it data, so a
// statement of several lines stays one row. Doubling the backslash also keeps a line holding only
// "\." from ending the data.
QString EscapeScriptText(const QString& Text)
{
    QString out;
    out.reserve(Text.size() + 8);
    for (QChar c : Text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r' || c == u'\n' || c == u'\t')
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    return out;
}

TDesignerScript::TDesignerScript(TQvProvider* aqvp, const QString& Unit) : qvp(aqvp), unit(Unit) {}

// Makes an SQL identifier that keeps its case and special characters; a quote inside is doubled,
// so a"b becomes "a""b".
QString TDesignerScript::QuotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The answer ends with a separator in each case, because the caller appends the file name
// directly. Only the fallback folder is created here; a configured one must exist already.
QString TDesignerScript::DesignerScriptFolder(const QString& QvpDbDirPath)
{
    if (!QvpDbDirPath.trimmed().isEmpty())
        return QvpDbDirPath.endsWith(QLatin1Char('/')) || QvpDbDirPath.endsWith(QLatin1Char('\\'))
                   ? QvpDbDirPath
                   : QvpDbDirPath + QLatin1Char('/');
    // A new installation sets nothing: the scripts then go to the program's own folder, which the
    // program can always write.
    const QString dir = ProgramFolder() + QStringLiteral("/QvpDbDir/");
    if (!QDir().mkpath(dir))
        throw EQvError(QStringLiteral("Cannot create the folder of the designer scripts \"") + dir + QStringLiteral("\""));
    return dir;
}

void TDesignerScript::LogFailure(const QString& routine, const QString& message) const
{
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\") + unit + QStringLiteral("\\") + routine
                         + QStringLiteral(" - ") + message);
}

// Oracle and PostgreSQL first get the statements as a file, which becomes rows of a table, then
// pr_executescript_new runs them by name. The other kinds write no file and go straight to that
// procedure. An empty list does nothing and leaves LastScriptPath and QryTableName as they were.
void TDesignerScript::RunDesignerScript(const QString& ScriptItem, const TStringList& Statements)
{
    if (Statements.Count() == 0)
        return;
    TGeneralFunctions& gf = *qvp->dbm->gf;
    CheckScriptName(ScriptItem);
    // One name, with the current time appended, serves as file name, as table name and as the key
    // by which ReadConversionErrors finds the failed statements.
    const QString name = ScriptItem + gf.NowString();
    const TDbKind kind = gf.RemoteLogin ? DbKindOf(gf.remotedbType) : qvp->dbm->Connection->Kind();
    const bool oracle = kind == TDbKind::Oracle;
    const bool postgre = kind == TDbKind::Postgre;
    if (oracle || postgre) {
        const QString dir = DesignerScriptFolder(gf.QvpDbDirPath);
        const QString path = dir + name + QStringLiteral(".txt");
        QByteArray bytes;
        if (postgre)
            bytes = QByteArrayLiteral("\xEF\xBB\xBF");
        for (int i = 0; i < Statements.Count(); ++i) {
            const QString& s = Statements.Strings(i);
            // The encoding has to match the reader: UTF-8 with escapes for the Copy in
            // LoadScriptsIntoTable, plain code page 1252 for Oracle. The line end after each
            // statement closes its row in the Copy.
            bytes += postgre ? EscapeScriptText(s).toUtf8() : ToCp1252(s);
            bytes += "\r\n";
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EQvError(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\". ") + file.errorString());
        // Narrowed while the file is still empty, before any statement is in it.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A write may only fill the buffer, so a full disk can show as late as the flush; both are
        // tested before the file is used.
        if (file.write(bytes) != bytes.size() || !file.flush())
            throw EQvError(QStringLiteral("Cannot write file \"") + path + QStringLiteral("\". ") + file.errorString());
        file.close();
        LastScriptPath = path;
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        if (oracle) {
            x->close();
            x->StoredProcExec(QStringLiteral("pr_insertsql_new"), name, QString());
        } else {
            LoadScriptsIntoTable(QuotedName(name), path);
        }
    }
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    x->close();
    x->StoredProcExec(QStringLiteral("pr_executescript_new"), postgre ? QuotedName(name) : name, QString());
    // Set last, so after a failure it still holds the name of the previous run.
    QryTableName = name;
}

// Creates a table of one text column and streams the file into it over the client connection, so
// the server needs no access to the file. TableName goes into the SQL as it is and must come from
// QuotedName.
void TDesignerScript::LoadScriptsIntoTable(const QString& TableName, const QString& FilePath)
{
    try {
        qvp->ExecSQL(QStringLiteral("Create Table ") + TableName + QStringLiteral("(psqlquery Text)"), QString(),
                     QString(), false);
        QFile file(FilePath);
        if (!file.open(QIODevice::ReadOnly))
            throw EQvError(QStringLiteral("Cannot read file \"") + FilePath + QStringLiteral("\". ") + file.errorString());
        const QByteArray bytes = file.readAll();
        PGconn* conn = NativeConnection(qvp);
        const QByteArray copy = (QStringLiteral("Copy ") + TableName
                                 + QStringLiteral("(psqlquery) From STDIN With (Format text, Encoding 'UTF8')"))
                                    .toUtf8();
        PGresult* r = PQexec(conn, copy.constData());
        // Only this status means the server waits for data. With any other there is no copy to
        // end, so the message is taken and the result released.
        if (PQresultStatus(r) != PGRES_COPY_IN) {
            const QString m = PgError(conn, r);
            PQclear(r);
            throw EDatabaseError(m);
        }
        PQclear(r);
        bool sent = PQputCopyData(conn, bytes.constData(), int(bytes.size())) == 1;
        // The end is sent even when the data failed: an error text instead of null makes the
        // server reject the copy rather than keep part of a script. The closing "&& sent" keeps
        // the earlier failure in the outcome.
        sent = PQputCopyEnd(conn, sent ? nullptr : "the script could not be sent") == 1 && sent;
        QString failure;
        // libpq wants the results read until null, otherwise the connection stays busy and refuses
        // the next command. The first error is kept, as later ones may only follow from it.
        while ((r = PQgetResult(conn)) != nullptr) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.isEmpty())
                failure = PgError(conn, r);
            PQclear(r);
        }
        if (!sent && failure.isEmpty())
            failure = PgError(conn, nullptr);
        if (!failure.isEmpty())
            throw EDatabaseError(failure);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        LogFailure(QStringLiteral("LoadScriptsIntoTable"), m);
        throw EQvError(m);
    }
}

// Answers true when the log holds failed statements, and appends three entries for each: a blank
// line, the message and the statement. Two failures add six entries; what the list held before
// stays.
bool TDesignerScript::ReadConversionErrors(const QString& TableName, TStringList& ConvErrList)
{
    // Only this script's rows: a routine that empties just its own table's rows leaves those of
    // another script in the log, and they would fail this conversion. The routine logs the name
    // it was handed: quoted on PostgreSQL, bare elsewhere.
    const auto literal = [](QString v) {
        // Takes its argument by value because replace changes it in place; o'x becomes 'o''x'.
        return QLatin1Char('\'') + v.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    };
    std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
    q->close();
    q->SetBuffered(true);
    q->CDS->SetCommandText(QStringLiteral("select * from qvonlineconvlog where lower(tablename) in (lower(")
                           + literal(TableName) + QStringLiteral("), lower(") + literal(QuotedName(TableName))
                           + QStringLiteral("))"));
    q->open();
    TClientDataSet& cds = *q->CDS;
    if (cds.IsEmpty()) {
        q->close();
        return false;
    }
    for (cds.First(); !cds.Eof(); cds.Next()) {
        ConvErrList.Add(QStringLiteral(" "));
        ConvErrList.Add(cds.FieldByName(QStringLiteral("errmsg"))->AsString());
        ConvErrList.Add(cds.FieldByName(QStringLiteral("script"))->AsString());
    }
    q->close();
    return true;
}
