// The application's error table, the user messages kept per constraint in qvconstraints, and
// replacing the session's settings object.

#include "uDBManager.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <memory>

namespace {

// From 12 characters after the start of word: the constraint name follows the word, a blank
// and an opening quote or bracket.
QString AfterWord(const QString& ErrMsg, const QString& word)
{
    return Trim(Copy(ErrMsg, Pos(word, ErrMsg) + 12));
}

QString TextAfterDot(const QString& s)
{
    const int d = Pos(QStringLiteral("."), s);
    return d > 0 ? Copy(s, d + 1) : s;
}

QString IndexRule(const QString& ErrMsg, const QString& word)
{
    QString t = Trim(Copy(ErrMsg, Pos(word, ErrMsg) + 6));
    t = Copy(t, 2);
    const int b = Pos(QStringLiteral(" "), t);
    return Trim(b > 0 ? Copy(t, 1, b - 1) : Copy(t, 1, int(t.size()) - 1));
}

// The text between the opening quote that follows marker and the next such quote.
QString QuotedAfter(const QString& ErrMsg, const QString& marker, QChar quote)
{
    const int p = Pos(marker, ErrMsg);
    if (p == 0)
        return QString();
    const int start = p + int(marker.size());
    const int end = Pos(QString(quote), ErrMsg, start);
    return end > 0 ? Copy(ErrMsg, start, end - start) : QString();
}

} // namespace

void TDBManager::update_errorlog(const QString& sname, const QString& errmsg)
{
    if (gf->QvpLocalDB || !Connection)
        return;
    std::unique_ptr<TXDS> x;
    QString user;
    // A refused row (the key is the user and the time, so a second error of one user within the
    // stamp's precision is refused) keeps what it would have stored in the local log line.
    const auto refused = [&](const QString& why) {
        const QString line = why + QStringLiteral(" - the error of user ") + user + QStringLiteral(", sname ") + sname
                             + QStringLiteral(", actname ") + gf->execActName + QStringLiteral(" was not stored: ")
                             + errmsg;
        LogLine(QStringLiteral("update_errorlog"), line);
        Trace(line);
    };
    try {
        const QString type = LowerCase(gf->RemoteLogin ? gf->remotedbType : Connection->DbType);
        user = Copy(gf->username, 1, 14);
        if (user.isEmpty())
            user = Copy(gf->GetUserFromWindows(), 1, 14);
        const QString message = Copy(errmsg, 1, 249);
        // PostgreSQL takes the server's own clock, in the finest steps the column keeps (a
        // timestamp keeps microseconds), so errors of one user in one second are all kept;
        // elsewhere the server time as a literal in seconds.
        const QString stamp = !gf->RemoteLogin && DbKindOf(type) == TDbKind::Postgre
                                  ? QStringLiteral("clock_timestamp()")
                                  : QString(gf->DbDateString)
                                        .replace(QStringLiteral(":value"),
                                                 gf->ConvertToDBDateTime(type, GetServerDateTime()));
        x.reset(GetXDS(nullptr));
        x->SetBuffered(true);
        x->CDS->SetCommandText(QStringLiteral("insert into qverrorlog values(:qvusername,") + stamp
                               + QStringLiteral(",:qvsname,:qvactname,:qverrormsg)"));
        // The texts travel as bound values: an error message holds whatever the failing
        // statement held, quotes and backslashes included.
        x->CDS->Params().ParamByName(QStringLiteral("qvusername"))->SetAsString(user);
        x->CDS->Params().ParamByName(QStringLiteral("qvsname"))->SetAsString(sname);
        x->CDS->Params().ParamByName(QStringLiteral("qvactname"))->SetAsString(gf->execActName);
        x->CDS->Params().ParamByName(QStringLiteral("qverrormsg"))->SetAsString(message);
        if (gf->RemoteLogin)
            x->open();
        else
            x->execsql();
    } catch (const EQvError& e) {
        refused(e.Message());
    } catch (const std::exception& e) {
        refused(QString::fromUtf8(e.what()));
    }
    if (x) {
        try {
            x->close();
        } catch (const std::exception&) {
            // A dataset that cannot close is freed all the same.
        }
    }
}

QString TDBManager::GetQuveraMsg(const QString& ErrMsg)
{
    QString result = ErrMsg;
    if (!Connection)
        return result;
    const TDbKind kind = Connection->Kind();
    QString K;

    if (kind == TDbKind::Oracle && ErrMsg.contains(QLatin1String("ORA-"))) {
        if (gf->OraErrFrom > 0 && gf->OraErrTo > 0) {
            const int p = Pos(QStringLiteral("ORA-"), ErrMsg);
            const int colon = Pos(QStringLiteral(":"), ErrMsg, p);
            bool ok = false;
            const qlonglong n = Copy(ErrMsg, p + 4, colon - p - 4).toLongLong(&ok);
            if (ok && colon > 0 && n >= gf->OraErrFrom && n <= gf->OraErrTo) {
                QString own = Copy(ErrMsg, Pos(QStringLiteral(":"), ErrMsg) + 1);
                const int next = Pos(QStringLiteral("ORA-"), own);
                if (next > 0)
                    own = Copy(own, 1, next - 1);
                return own;
            }
        }
        if (gf->QvConstraintExist) {
            if (ErrMsg.contains(QLatin1String("constraint"))) {
                QString t = AfterWord(ErrMsg, QStringLiteral("constraint"));
                const int v = Pos(QStringLiteral("violated"), t);
                if (v > 0)
                    t = Copy(t, 1, v - 3);
                t = Trim(t);
                K = TextAfterDot(t);
            } else if (ErrMsg.contains(QLatin1String("index"))) {
                K = IndexRule(ErrMsg, QStringLiteral("index"));
            }
        }
    } else if (kind == TDbKind::MsSql && gf->QvConstraintExist) {
        if (ErrMsg.contains(QLatin1String("constraint"))) {
            const QString t = AfterWord(ErrMsg, QStringLiteral("constraint"));
            const int d = Pos(QStringLiteral("."), t);
            K = d > 0 ? Copy(t, 1, d - 2) : QString();
        } else if (ErrMsg.contains(QLatin1String("index"))) {
            K = IndexRule(ErrMsg, QStringLiteral("index"));
        }
    } else if (kind == TDbKind::MySql && gf->QvConstraintExist) {
        if (ErrMsg.contains(QLatin1String("CONSTRAINT"))) {
            const QString t = AfterWord(ErrMsg, QStringLiteral("CONSTRAINT"));
            const int b = Pos(QStringLiteral(" "), t);
            K = b > 0 ? Copy(t, 1, b - 2) : QString();
        } else if (ErrMsg.contains(QLatin1String("INDEX"))) {
            K = IndexRule(ErrMsg, QStringLiteral("INDEX"));
        } else if (ErrMsg.contains(QLatin1String("for key '"))) {
            // A duplicate key names its key ("... for key 'uq_name'", newer servers with the
            // table in front: 't.uq_name').
            K = QuotedAfter(ErrMsg, QStringLiteral("for key '"), u'\'');
            K = K.mid(K.lastIndexOf(u'.') + 1);
        }
    } else if (kind == TDbKind::Postgre && gf->QvConstraintExist) {
        // The server names the violated constraint in double quotes: ... constraint "t_pkey".
        K = QuotedAfter(ErrMsg, QStringLiteral("constraint \""), u'"');
    }

    // Traced whenever a name was looked for, and for types (and Oracle texts) that name none.
    bool namesNone = false;
    switch (kind) {
    case TDbKind::Oracle:
    case TDbKind::MsSql:
    case TDbKind::MySql:
    case TDbKind::Postgre:
        break;
    case TDbKind::MariaDb:
    case TDbKind::Access:
    case TDbKind::Unknown:
        namesNone = true;
        break;
    }
    const bool searched = (kind == TDbKind::Oracle && !ErrMsg.contains(QLatin1String("ORA-")))
                          || gf->QvConstraintExist || namesNone;
    if (searched)
        Trace(QStringLiteral("Constraint Name  = ") + K);
    if (K.isEmpty())
        return result;

    std::unique_ptr<TXDS> x(new TXDS(QStringLiteral("DBManager_GetQuveraMsg"), Connection, gf));
    x->SetBuffered(true);
    x->SetCDSName(QStringLiteral("DBManager_GetQuveraMsg"));
    x->CDS->SetCommandText(QStringLiteral("select msg from qvconstraints where ") + gf->SQLLower
                           + QStringLiteral("(constraint_name) = :qvcname"));
    x->CDS->Params().ParamByName(QStringLiteral("qvcname"))->SetAsString(LowerCase(K));
    x->open();
    if (x->CDS->RecordCount() > 0) {
        x->CDS->First();
        result = x->CDS->FieldByName(QStringLiteral("msg"))->AsString();
    }
    x->close();
    return result;
}

void TDBManager::SetMygf(TGeneralFunctions* value)
{
    if (value == gf)
        return;
    if (owngf)
        FOwnedGf.reset();
    gf = value;
    owngf = false;
}

TXDS* TDBManager::GetData(TXDS* x, const QString& table, const QString& where,
                          const QList<QPair<QString, QString>>& params)
{
    TXDS* ds = GetData(x, table, where);
    for (const auto& p : params)
        ds->parambyname(p.first)->SetAsString(p.second);
    return ds;
}
