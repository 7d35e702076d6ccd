// The designer script: file, load table, run and the read-back of failed statements.
#include "uDesignerScript.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "StringList.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <libpq-fe.h>

namespace {

PGconn* NativeConnection(TQvProvider* qvp)
{
    TDBManager& db = *qvp->dbm;
    if (!db.Connection || !db.Connection->dbx || !db.Connection->dbx->Connected())
        throw EQvError(QStringLiteral("The definition application's connection is not open"));
    const QVariant handle = db.Connection->dbx->Database().driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        throw EQvError(QStringLiteral("The PostgreSQL connection gives no native handle"));
    return *static_cast<PGconn* const*>(handle.constData());
}

QString PgError(PGconn* conn, PGresult* r)
{
    const char* m = r ? PQresultErrorMessage(r) : nullptr;
    QString text = QString::fromUtf8(m && *m ? m : PQerrorMessage(conn)).trimmed();
    return text.isEmpty() ? QStringLiteral("The script could not be loaded") : text;
}

// The name must stay one file in the folder and one input of the procedure call.
void CheckScriptName(const QString& name)
{
    static const QString bad = QStringLiteral("/\\:~*?\"<>|");
    bool ok = !name.trimmed().isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
    for (QChar c : name)
        if (bad.contains(c) || c.unicode() < 32)
            ok = false;
    if (!ok)
        throw EQvError(QStringLiteral("The script name \"") + name + QStringLiteral("\" is not a plain file name"));
}

} // namespace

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

QString TDesignerScript::QuotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

void TDesignerScript::LogFailure(const QString& routine, const QString& message) const
{
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\") + unit + QStringLiteral("\\") + routine
                         + QStringLiteral(" - ") + message);
}

void TDesignerScript::RunDesignerScript(const QString& ScriptItem, const TStringList& Statements)
{
    if (Statements.Count() == 0)
        return;
    TGeneralFunctions& gf = *qvp->dbm->gf;
    CheckScriptName(ScriptItem);
    const QString name = ScriptItem + gf.NowString();
    const QString dbType = (gf.RemoteLogin ? gf.remotedbType : qvp->dbm->Connection->DbType).toLower();
    const bool oracle = dbType == QLatin1String("oracle");
    const bool postgre = dbType.startsWith(QLatin1String("postgre"));
    if (oracle || postgre) {
        if (gf.QvpDbDirPath.trimmed().isEmpty())
            throw EQvError(QStringLiteral("The folder of the designer scripts (QvpDbDirPath) is not set"));
        QString dir = gf.QvpDbDirPath;
        if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
            dir += QLatin1Char('/');
        const QString path = dir + name + QStringLiteral(".txt");
        QByteArray bytes;
        if (postgre)
            bytes = QByteArrayLiteral("\xEF\xBB\xBF");
        for (int i = 0; i < Statements.Count(); ++i) {
            const QString& s = Statements.Strings(i);
            bytes += postgre ? EscapeScriptText(s).toUtf8() : ToCp1252(s);
            bytes += "\r\n";
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EQvError(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\". ") + file.errorString());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
    QryTableName = name;
}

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
        if (PQresultStatus(r) != PGRES_COPY_IN) {
            const QString m = PgError(conn, r);
            PQclear(r);
            throw EDatabaseError(m);
        }
        PQclear(r);
        bool sent = PQputCopyData(conn, bytes.constData(), int(bytes.size())) == 1;
        sent = PQputCopyEnd(conn, sent ? nullptr : "the script could not be sent") == 1 && sent;
        QString failure;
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

bool TDesignerScript::ReadConversionErrors(const QString&, TStringList& ConvErrList)
{
    std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
    q->close();
    q->SetBuffered(true);
    q->CDS->SetCommandText(QStringLiteral("select * from qvonlineconvlog "));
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
