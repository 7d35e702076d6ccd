// The status text of a record, its creators and the customer-user test.

#include "uWorkFlowRuntime.h"

#include "ClientDataSet.h"
#include "Format.h"
#include "TextUtils.h"
#include "uGeneralFunctions.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

using namespace WorkflowSql;

// Tests the logged-in user's roletype. The column may be absent from qvusers, hence the select of
// all columns and the HasColumn test before the value is read; a missing user or column gives
// false.
bool TWorkflowRuntime::IsCustomerUser()
{
    OpenBuffered(*Work2, QString(), QStringLiteral("select * from qvusers where username = :u"), {gf()->username},
                 QStringLiteral("c"));
    const bool result = RecordCount(*Work2) > 0 && HasColumn(*Work2, QStringLiteral("roletype"))
                        && LowerCase(Str(*Work2, QStringLiteral("roletype"))) == QLatin1String("customer");
    Work2->close();
    return result;
}

namespace {

// Turns the action words of GetWFString into the form shown in a sentence. Words without a
// mapping, such as "Created", pass unchanged.
QString ShownWord(const QString& word)
{
    if (word == QLatin1String("Approve"))
        return QStringLiteral("Approved");
    if (word == QLatin1String("Review"))
        return QStringLiteral("Forwarded");
    if (word == QLatin1String("Return"))
        return QStringLiteral("Returned");
    return word;
}

bool StartsCI(const QString& s, const char* prefix)
{
    return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

// Builds a sentence from the newest run of history rows that share a level, then appends up to
// three users with open tasks. It also sets AppStatus to the newest row's word, and without
// history the text holds just the pending part.
QString TWorkflowRuntime::GetStatus(const QString& transid, const QString& recordid)
{
    const QString history = Schema + transid + QStringLiteral("workflow");
    CheckName(history, QStringLiteral("table"), true);
    const QString id = FloatToStr(StrToFloat(recordid));
    const QString dsName = QStringLiteral("nolds_WorkflowRuntime_getstatus_") + transid + QLatin1Char('_') + recordid;
    OpenBuffered(*Work1, dsName,
                 QStringLiteral("select comments,updusername,app_level,app_desc,") + HistoryTime(DbKind())
                     + QStringLiteral(" as dt from ") + history + QStringLiteral(" where recordid=") + id
                     + QStringLiteral(" order by dt desc"));
    QString text;
    if (RecordCount(*Work1) > 0) {
        First(*Work1);
        const QString word = gf()->GetWFString(StrToIntDef(Trim(Str(*Work1, QStringLiteral("app_desc"))), -1));
        AppStatus = word;
        const QString shown = ShownWord(word);
        bool modified = false;
        // A newest row of "Created" with older rows behind it means the record was saved again, so
        // it is shown as "Modified". With a single row it stays "Created".
        if (word == QLatin1String("Created")) {
            OpenBuffered(*Work2, QString(), QStringLiteral("select * from ") + history + QStringLiteral(" where recordid=") + id);
            modified = RecordCount(*Work2) > 1;
            Work2->close();
        }
        const int newestLevel = StrToIntDef(Trim(Str(*Work1, QStringLiteral("app_level"))), 0);
        // A customer sees a neutral text while the record is under way; final or returned states
        // and level 0 are shown as they are. IsCustomerUser stands last because it runs a query,
        // and it reuses Work2, which is closed by then.
        if (shown != QLatin1String("Approved") && shown != QLatin1String("Rejected") && shown != QLatin1String("Returned")
            && newestLevel != 0 && IsCustomerUser()) {
            WActList << QStringLiteral("view comments");
            Work1->close();
            return QStringLiteral("Under Process");
        }
        const TFormatSettings& fs = gf()->ShortDateFormat;
        const TDateTime dt = Work1->CDS->FieldByName(QStringLiteral("dt"))->AsDateTime();
        const QString when = FormatDateTime(fs.ShortDateFormat, dt, fs) + QLatin1Char(' ')
                             + FormatDateTime(fs.ShortTimeFormat, dt, fs);
        int lev = newestLevel;
        while (!Eof(*Work1)) {
            QString w = ShownWord(gf()->GetWFString(StrToIntDef(Trim(Str(*Work1, QStringLiteral("app_desc"))), -1)));
            const int rowLevel = StrToIntDef(Trim(Str(*Work1, QStringLiteral("app_level"))), 0);
            if (w == QLatin1String("Created") && modified) {
                // One "Modified" entry covers the whole run: of three "Created" rows at level 0,
                // the newest gives the entry and the other two are passed over.
                if (text.contains(QStringLiteral("Modified"))) {
                    lev = rowLevel;
                    Next(*Work1);
                    continue;
                }
                w = QStringLiteral("Modified");
            }
            const QString comments = Str(*Work1, QStringLiteral("comments"));
            QString entry;
            // Automatic rows are recognised by how their comment begins, so these prefixes must
            // match the texts written to the history, such as the "Autoforwarded" queued by
            // CheckRole.
            if (StartsCI(comments, "autoforwarded"))
                entry = QStringLiteral("Autoforwarded by system on ") + when;
            else if (StartsCI(comments, "autoapproved"))
                entry = QStringLiteral("Autoapproved by system on ") + when;
            else if (StartsCI(comments, "autoreturned"))
                entry = QStringLiteral("Autoreturned by system on ") + when;
            else if (StartsCI(comments, "forwarded by") || StartsCI(comments, "approved by"))
                entry = comments + QStringLiteral(" on ") + when;
            else
                entry = w + QStringLiteral(" by ") + GetUsersName({Str(*Work1, QStringLiteral("updusername"))})
                        + QStringLiteral(" on ") + when;
            // Rows arrive newest first, so putting each entry in front makes the text read from
            // oldest to newest.
            text = entry + QStringLiteral(", ") + text;
            Next(*Work1);
            if (Eof(*Work1))
                break;
            const int next = StrToIntDef(Trim(Str(*Work1, QStringLiteral("app_level"))), 0);
            // Rows with levels 2, 2 and 1 give two entries: the change to 1 ends the run.
            if (next != lev)
                break;
            lev = next;
        }
        // Every entry ends in a comma and a space. The trim removes the space, the chop removes
        // the comma, and a full stop takes their place.
        text = Trim(text);
        text.chop(1);
        if (!text.isEmpty())
            text = Trim(text) + QLatin1Char('.');
    }
    Work1->close();
    // Counts users as active when actflag is 't', null or empty, and takes those with a task of
    // status 1 for this record.
    OpenBuffered(*Work2, dsName,
                 QStringLiteral("select username as towhom from qvusers where ((") + gf()->SQLLower
                     + QStringLiteral("(actflag) = 't')  or (actflag is null) or (actflag = '')) and username in(select "
                                      "towhom from qvtasks where recordid =")
                     + id + QStringLiteral(" and sname=:s and status = 1)"),
                 {transid}, QStringLiteral("c"));
    QStringList pending;
    for (First(*Work2); !Eof(*Work2) && pending.size() < 3; Next(*Work2))
        pending << Str(*Work2, QStringLiteral("towhom"));
    Work2->close();
    if (!pending.isEmpty()) {
        text += QStringLiteral(" Pending with ") + GetUsersName(pending) + QLatin1Char('.');
        // The loop stops at three names, so three dots at the end mean at least three users are
        // pending.
        if (pending.size() == 3)
            text += QStringLiteral("..");
    }
    return text;
}
