// Roles and approvers: the users of roles on the current date, the custom-role query, the
// identification checks, reporting lines, delegations and the small list helpers.

#include "uWorkFlowRuntime.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UParse.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

#include <QSet>

#include <algorithm>
#include <vector>

using namespace WorkflowSql;

namespace {

// The comma items of a list, up to the first empty one.
QStringList Items(const QString& list)
{
    QStringList out;
    for (const QString& s : list.split(QLatin1Char(','))) {
        // "A,,B" yields only A, and an empty text yields an empty list because its single item is
        // empty. Items are not trimmed.
        if (s.isEmpty())
            break;
        out << s;
    }
    return out;
}

// The text of a column of the query's current row, as a dataset field reads it; "" for a
// column the query does not have.
QString ColumnText(const TXQuery& q, int index)
{
    return index < 0 ? QString() : ValueText(q.Value(index), q.Column(index));
}

bool ContainsCI(const QStringList& list, const QString& s)
{
    return list.contains(s, Qt::CaseInsensitive);
}

// The role windows holding on :todate. PostgreSQL evaluates the date template (a function of
// the bound text) for every row it compares; as a scalar subquery it is evaluated once.
QString ValidNowSql(bool dateOnce)
{
    // :todate occurs twice in either form, so the caller binds the date twice in a row. A null
    // startdate or enddate leaves that side open, and both limits are inclusive.
    const QString at = dateOnce ? QStringLiteral("(select :todate)") : QStringLiteral(":todate");
    return QStringLiteral("((startdate is not null and ") + at
           + QStringLiteral(" >= startdate) or (startdate is null)) and ((enddate is not null and ") + at
           + QStringLiteral(" <= enddate) or (enddate is null))");
}

// :sdt occurs twice, so it takes two bindings after those of the text before it. A null limit
// leaves that side open.
const QString kDelegationNow = QStringLiteral("((fromdate is not null and :sdt >= fromdate) or (fromdate is null))"
                                              " and ((todate is not null and :sdt <= todate) or (todate is null))");

} // namespace

QString TWorkflowRuntime::CurrentDate(bool dateOnly)
{
    if (gf()->RemoteLogin) {
        // The first ten characters are taken as the date and parsed with ShortDateFormat. A remote
        // login therefore gets a date without time, whatever dateOnly says.
        const QString text = Qvpro->RemoteServerDateTime().left(10);
        return DateToStr(StrToDate(text, gf()->ShortDateFormat));
    }
    const TDateTime now = Qvpro->dbm->GetServerDateTime();
    return dateOnly ? DateToStr(now) : DateTimeToStr(now);
}

void TWorkflowRuntime::BindFromEvaluator(TXDS& x, const TWhereParams& own)
{
    // The parameters are those of the query already prepared in x, so this must run after Prepare.
    TParams& params = x.CDS->Params();
    QStringList names;
    for (int i = 0; i < params.Count(); ++i)
        names << params.Items(i)->Name();
    for (int i = 0; i < names.size(); ++i) {
        // The caller's own values win and are bound as text. Every other name takes its value and
        // type from the evaluator, so a custom query may use variables beside the role markers.
        const QString* mine = NamedValue(own, names[i]);
        if (mine)
            x.AssignParam(i, *mine, QStringLiteral("c"));
        else
            x.AssignParam(i, VarValue(names[i]), VarType(names[i]));
    }
}

QString TWorkflowRuntime::CustomRoleSql(const QStringList& roles, TWhereParams& values)
{
    // The roles are bound: the role placeholder and every list placeholder of the query become
    // the markers :qvrole0, :qvrole1 ..., one per role.
    const QString markers = ListMarkers(QStringLiteral("qvrole"), roles.size());
    values = NamedList(QStringLiteral("qvrole"), roles);
    // The order matters little for a group such as (:to_role): once it holds the role markers it
    // again starts with "(:", and FillListParams writes the same markers into it. Other groups of
    // that form also receive the roles. The values returned through the parameter must be bound to
    // these markers after Prepare.
    const QString sql = gf()->FindAndReplace(VarValue(QStringLiteral("m_workflow")), QStringLiteral(":to_role"), markers);
    return FillListParams(sql, markers);
}

// Fills users with the distinct users of the given roles, from the custom query or from the
// standard one. With collectRoles it also rebuilds WRoles from the roles found in the rows, so a
// role without any user drops out and the caller can compare the two lists.
void TWorkflowRuntime::GetRoleUsers(const QString& roles, QStringList& users, bool collectRoles)
{
    ApprovedByDelegatedUser = false;
    CustomList = false;
    users.clear();
    // roles may refer to WRoles itself, as in the call from checkRoleForReturn. It has to be split
    // before WRoles is cleared below, and must not be read after that.
    const QStringList r = Items(roles);
    Work2->close();
    Work2->SetBuffered(true);
    // Both are needed: the m_workflow variable that holds the query, and a "custom" entry in
    // identifylist. Otherwise the standard query runs.
    const bool custom = gf()->IsAppVar(QStringLiteral("m_workflow")) && ContainsCI(identifylist, QStringLiteral("custom"));
    if (custom) {
        TWhereParams roleValues;
        Prepare(*Work2, QString(), CustomRoleSql(r, roleValues));
        BindFromEvaluator(*Work2, roleValues);
        CustomList = true;
    } else {
        // A null or empty ActFlag counts as active, like 't'. The markers stand in the order
        // roles, two dates, identification entries, and the bindings below follow that order by
        // position.
        QString sql = QStringLiteral("Select a.username,a.usergroup from QVUSERLEVELGROUPS a, QvUsers b WHERE  "
                                     "a.username = b.Username and (")
                      + gf()->SQLLower
                      + QStringLiteral("(b.ActFlag) = 't' or (b.ActFlag is null) or (b.ActFlag = '')) and  "
                                       "(a.usergroup in (")
                      + ListMarkers(QStringLiteral("r"), r.size()) + QStringLiteral(")) and ")
                      + ValidNowSql(DbKind() == TDbKind::Postgre && !gf()->RemoteLogin);
        QStringList entries;
        for (const QString& id : identifylist) {
            const QString e = Trim(LowerCase(id));
            // These two entries are not equality conditions: reportingto is compared between two
            // users in checkmatcriteria, and custom only selects the other query.
            if (e == QLatin1String("reportingto") || e == QLatin1String("custom"))
                continue;
            // An entry that is no identifier cannot be a column of QvUsers.
            if (!QvProviderInternal::IsSqlIdentifier(e) || !Qvpro->FieldFound(e, QStringLiteral("QvUsers")))
                continue;
            // The column name becomes part of the SQL text while its value is bound. entries keeps
            // just the accepted names, so that the values line up with the markers.
            sql += QStringLiteral(" and ") + e + QStringLiteral("= :") + e;
            entries << e;
        }
        Prepare(*Work2, QString(), sql);
        const QStringList roleValues = ListValues(r);
        // at counts through the markers of the whole text. With two roles they take positions 0
        // and 1, the dates 2 and 3, and the first identification entry 4.
        int at = 0;
        for (const QString& role : roleValues)
            Work2->AssignParam(at++, role, QStringLiteral("c"));
        // A local login passes the time of day as well, so a window ending today at midnight is
        // already over by noon.
        const QString now = CurrentDate(gf()->RemoteLogin);
        Work2->AssignParam(at++, now, QStringLiteral("d"));
        Work2->AssignParam(at++, now, QStringLiteral("d"));
        for (const QString& e : entries)
            Work2->AssignParam(at++, VarValue(e), VarType(e));
    }
    // Each row is needed once: it is read straight from the query where the backend has one.
    TXQuery* const rows = Work2->openforward();
    if (collectRoles)
        WRoles.clear();
    bool any = false;
    // The count only sizes the containers. A count of zero merely skips the reservation, and the
    // walk below still runs.
    const int expected = rows ? rows->Size() : Work2->CDS->Active() ? Work2->CDS->RecordCount() : 0;
    if (expected > 0)
        users.reserve(expected);
    // Names are compared without regard to case, and the spelling of the first row met is the one
    // kept: "Ann" followed by "ANN" leaves only "Ann".
    QSet<QString> seen;  // lower-cased names already in users
    QSet<QString> added; // roles this walk appended to WRoles
    if (expected > 0)
        seen.reserve(expected);
    std::vector<QString> fewRoles;
    // One row: its user name, and a reader of its role (read only when the roles are collected).
    const auto take = [&](const QString& u, const auto& role) {
        // Set for every row, even for a repeated user, because a repeated user can still bring a
        // new role.
        any = true;
        // One look-up: the set grows only for a name not met yet.
        const qsizetype before = seen.size();
        seen.insert(u.toLower());
        if (seen.size() != before)
            users << u;
        if (!collectRoles)
            return;
        const QString g = role();
        // The first few roles met are compared in place, which costs less than a set look-up for
        // the usual handful of roles; a role met once is in WRoles for good.
        if (std::find(fewRoles.cbegin(), fewRoles.cend(), g) != fewRoles.cend())
            return;
        // A role appended once stays in the list, so only a role not seen yet needs the list walk.
        if (!added.contains(g) && !InCommaList(WRoles, g)) {
            // Each role is appended with a comma before it, which leaves one in front of the first
            // role; it is cut off after the walk.
            WRoles += QLatin1Char(',') + g;
            added.insert(g);
        }
        // After eight roles this list stops growing, and later ones are recognised through added
        // or through WRoles itself.
        if (fewRoles.size() < 8)
            fewRoles.push_back(g);
    };
    if (rows) {
        // The two columns are found once; each row is then read through their positions.
        const int userAt = rows->IndexOf(QStringLiteral("username"));
        const int groupAt = rows->IndexOf(QStringLiteral("usergroup"));
        for (; !rows->Eof(); rows->Next())
            take(ColumnText(*rows, userAt), [&] { return ColumnText(*rows, groupAt); });
    } else if (Work2->CDS->Active()) {
        // FindField may give null for a column that a custom query does not return; the value then
        // reads as empty.
        TField* const userField = Work2->CDS->FindField(QStringLiteral("username"));
        TField* const groupField = Work2->CDS->FindField(QStringLiteral("usergroup"));
        for (First(*Work2); !Eof(*Work2); Next(*Work2))
            take(userField ? userField->AsString() : QString(),
                 [&] { return groupField ? groupField->AsString() : QString(); });
    }
    Work2->close();
    if (collectRoles && any && WRoles.startsWith(QLatin1Char(',')))
        WRoles = WRoles.mid(1);
    // ChkDelegateUser works as a one-time request: it is cleared after use, so later calls skip
    // the exclusion until it is set again. The leading comma must be gone by now, since
    // ExcludeDelegatorUsers parses WRoles as a list.
    if (bMndtry && !DelegatedUsers.isEmpty() && ChkDelegateUser) {
        ExcludeDelegatorUsers(users, collectRoles);
        ChkDelegateUser = false;
    }
}

QString TWorkflowRuntime::GetCustomRoles(const QString& roles)
{
    CustomList = false;
    const QStringList r = Items(roles);
    // Without a custom query the given roles are the answer, and CustomList stays false.
    if (!gf()->IsAppVar(QStringLiteral("m_workflow")) || !ContainsCI(identifylist, QStringLiteral("custom")))
        return roles;
    TWhereParams roleValues;
    Prepare(*Work2, QStringLiteral("WorkFlowRunTime_GetCustomRoles_") + roles, CustomRoleSql(r, roleValues));
    BindFromEvaluator(*Work2, roleValues);
    CustomList = true;
    Work2->open();
    QString result;
    for (First(*Work2); !Eof(*Work2); Next(*Work2)) {
        const QString g = Str(*Work2, QStringLiteral("usergroup"));
        // Rows with the roles A, B, A build ",A,B", which is returned as "A,B".
        if (!InCommaList(result, g))
            result += QLatin1Char(',') + g;
    }
    Work2->close();
    return result.startsWith(QLatin1Char(',')) ? result.mid(1) : result;
}

// Keeps the candidates whose identification columns agree with those of user. Each candidate kept
// adds one record to FldData in the same order, so the two lists stay parallel.
void TWorkflowRuntime::checkmatcriteria(QStringList& users, const QString& user, const QStringList& fields,
                                        const QString& action)
{
    // FldData has to be emptied before either way of checking, since both append to it.
    ClearFldData();
    for (const QString& f : fields) {
        // One field with a value in the evaluator is enough to compare against the record's values
        // instead; only when all are blank are the two users compared with each other.
        if (!Trim(VarValue(f)).isEmpty()) {
            checkmatchwithglobal(users, user, fields, action);
            return;
        }
    }
    const QStringList candidates = users;
    users.clear();
    // "Custom" chooses the approvers through the application's query; it is no column of Qvusers.
    QStringList identity;
    for (const QString& k : slUserId)
        if (k != QLatin1String("Custom"))
            identity << k;
    QStringList plainItems, mappedItems;
    for (const QString& k : identity) {
        // These names are joined into the SQL text as columns, so each is checked before it is
        // used.
        CheckName(Trim(k), QStringLiteral("identification"));
        plainItems << k;
        // In the mapped list ReportingTo turns into username. That lets one user's reportingto be
        // compared with the other's name in the same column position.
        mappedItems << (k == QLatin1String("ReportingTo") ? QStringLiteral("username") : k);
    }
    QString plain = plainItems.join(QLatin1Char(',')), mapped = mappedItems.join(QLatin1Char(','));
    // Normally the candidate must be the one user reports to. For a return the direction is
    // reversed, and the candidate must report to user.
    if (LowerCase(action) == QLatin1String("return"))
        std::swap(plain, mapped);
    for (const QString& c : candidates) {
        // This has to come before the query below, because getreportingto uses Work2 as well and
        // closes it.
        const QString rep = getreportingto(c);
        // The union drops equal rows, so one row means that both users agree in every column. If
        // bob in HR reports to ann, the candidate ann gives (HR, ann) and bob gives (HR, ann): one
        // row. If bob reports to cat, there are two.
        OpenBuffered(*Work2, QStringLiteral("nolds_WorkFlowRuntime_checkmatcriteria_") + user,
                     QStringLiteral("select ") + mapped + QStringLiteral(" from Qvusers where username=:c")
                         + QStringLiteral(" union ") + QStringLiteral("select ") + plain
                         + QStringLiteral(" from Qvusers where username=:u"),
                     {c, user}, QStringLiteral("cc"));
        const int rows = RecordCount(*Work2);
        // A candidate who has a reportingto value must match fully. One without it passes as soon
        // as any row comes back.
        if ((!rep.isEmpty() && rows == 1) || (rep.isEmpty() && rows >= 1)) {
            users << c;
            dRec = new TUserFldData;
            for (int j = 0; j < identity.size(); ++j)
                if (identity[j] != QLatin1String("ReportingTo"))
                    dRec->FldData << identity[j] + QLatin1Char('=') + StrAt(*Work2, j);
            FldData.push_back(dRec);
        }
        Work2->close();
    }
}

// Builds the query for one candidate and returns in names the users to bind: first the one for :u,
// then one for each ReportingTo entry. The caller walks the same fields in the same order, so any
// change to the markers here needs the same change there.
QString TWorkflowRuntime::MatchWithGlobalSql(TDbKind kind, const QString& base, const QString& other,
                                             const QString& candidate, const QStringList& fields, bool isReturn,
                                             QStringList& names)
{
    const bool ms = IsMsSql(kind), concat = UsesConcat(kind);
    QString sql = QStringLiteral("select * from Qvusers where username=:u");
    names = {base};
    for (int j = 0; j < fields.size(); ++j) {
        const QString f = Trim(fields[j]);
        CheckName(f, QStringLiteral("identification"));
        if (f == QLatin1String("ReportingTo")) {
            // The bracket closes the subselect opened in each of the three dialect forms below.
            const QString sub = QStringLiteral(" from qvusers where username =:o)");
            names << other;
            // Commas around both sides make whole names compare: with reportingto "ann" the
            // pattern is '%,ann,%', which fits ',ann,' but not ',joann,'.
            if (ms)
                sql += QStringLiteral(" and ','+username+',' like (select '%,'+") + f + QStringLiteral("+',%'") + sub;
            else if (concat)
                sql += QStringLiteral(" and concat(',',username,',') like (select concat('%,',") + f
                       + QStringLiteral(",',%')") + sub;
            else
                sql += QStringLiteral(" and ','||username||',' like (select '%,'||") + f + QStringLiteral("||',%'") + sub;
        } else {
            // A return whose first field is an ordinary column looks at the candidate's row
            // instead of base. Restarting the text is possible only at j = 0, while no condition
            // has been added.
            if (isReturn && j == 0) {
                sql = QStringLiteral("select * from Qvusers where username=:u");
                names = {candidate};
            }
            // The number is the position of the field, so the markers stay distinct even when a
            // field is listed twice.
            const QString v = QStringLiteral(":v") + IntToStr(j);
            // The column may itself hold a comma list: a value "IT" fits ',HR,IT,' through
            // '%,IT,%', but does not fit ',ITX,'.
            if (ms)
                sql += QStringLiteral(" and ','+") + f + QStringLiteral("+',' like '%,'+") + v + QStringLiteral("+',%'");
            else if (concat)
                sql += QStringLiteral(" and concat(',',") + f + QStringLiteral(",',') like concat('%,',") + v
                       + QStringLiteral(",',%')");
            else
                sql += QStringLiteral(" and ','||") + f + QStringLiteral("||',' like '%,'||") + v + QStringLiteral("||',%'");
        }
    }
    return sql;
}

void TWorkflowRuntime::checkmatchwithglobal(QStringList& users, const QString& user, const QStringList& fields,
                                            const QString& action)
{
    const QStringList candidates = users;
    users.clear();
    const bool isReturn = LowerCase(action) == QLatin1String("return");
    // The query runs in a dataset of its own, released when the method ends, so Work1 and Work2
    // are left alone.
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    for (const QString& c : candidates) {
        // base is the user whose row is selected and other the one whose reportingto is read. For
        // a return the two change places, as in checkmatcriteria.
        const QString base = isReturn ? user : c, other = isReturn ? c : user;
        QStringList names;
        const QString sql = MatchWithGlobalSql(DbKind(), base, other, c, fields, isReturn, names);
        Prepare(*x, QStringLiteral("nolds_WorkFlowRuntime_checkmatchwithglobal_") + user + QLatin1Char('_') + base, sql);
        // Markers in the order of the text: the user, then per entry the other user (ReportingTo)
        // or the record's value.
        int p = 0, n = 0;
        x->AssignParam(p++, names.value(n++), QStringLiteral("c"));
        // n moves on only for ReportingTo entries, which are the ones that added a name in
        // MatchWithGlobalSql; p moves on for every field.
        for (const QString& f : fields)
            x->AssignParam(p++, Trim(f) == QLatin1String("ReportingTo") ? names.value(n++) : VarValue(f),
                           QStringLiteral("c"));
        x->open();
        if (RecordCount(*x) >= 1) {
            users << c;
            dRec = new TUserFldData;
            for (const QString& k : slUserId)
                if (k != QLatin1String("ReportingTo") && k != QLatin1String("Custom"))
                    dRec->FldData << k + QLatin1Char('=') + VarValue(k);
            FldData.push_back(dRec);
        }
        x->close();
    }
}

// An unknown user and a user without a superior both give an empty text. Work2 is reused, so a
// result still open in it is lost.
QString TWorkflowRuntime::getreportingto(const QString& user)
{
    OpenBuffered(*Work2, QStringLiteral("WorkFlowRuntime_getreportingto_") + user,
                 QStringLiteral("Select reportingto from qvusers where username = :u"), {user}, QStringLiteral("c"));
    const QString result = RecordCount(*Work2) > 0 ? Str(*Work2, QStringLiteral("reportingto")) : QString();
    Work2->close();
    return result;
}

// Follows delegations through several steps. If A delegates to B and B to C, asking for C with
// mode "touser" finds B first and then A, and returns "B,A".
QString TWorkflowRuntime::getdelegationusers(const QString& user, const QString& mode)
{
    const QString m = LowerCase(mode);
    // The mode itself becomes a column name in the SQL, so anything but the two known names is
    // refused.
    if (m != QLatin1String("touser") && m != QLatin1String("fromuser"))
        throw EQvError(QStringLiteral("Unknown delegation mode \"") + mode + QLatin1Char('"'));
    const QString col = m == QLatin1String("touser") ? QStringLiteral("fromuser") : QStringLiteral("touser");
    QStringList result;
    QStringList work{user};
    // work grows while it is walked, so its size is read anew in every round.
    for (int i = 0; i < work.size(); ++i) {
        const QString u = work[i];
        const QString sdt = CurrentDate(true);
        Prepare(*dWork, QStringLiteral("WorkFlowRuntime_getdelegationusers_") + u,
                QStringLiteral("select ") + col + QStringLiteral(" from QvDelegateUsers where (") + m
                    + QStringLiteral(" = :u) and ") + kDelegationNow);
        dWork->AssignParam(0, u, QStringLiteral("c"));
        dWork->AssignParam(1, sdt, QStringLiteral("d"));
        dWork->AssignParam(2, sdt, QStringLiteral("d"));
        dWork->open();
        for (First(*dWork); !Eof(*dWork); Next(*dWork)) {
            const QString v = StrAt(*dWork, 0);
            result << v;
            // A user already queued is not asked again, which ends the walk when delegations form
            // a circle. The result still receives the name, so it can hold duplicates and even the
            // starting user.
            if (!ContainsCI(work, v))
                work << v;
        }
    }
    dWork->close();
    return result.join(QLatin1Char(','));
}

// Looks up the users who currently delegate to FUsername. With collectRoles it removes them from
// users and their roles from WRoles; otherwise a single hit empties the whole user list.
void TWorkflowRuntime::ExcludeDelegatorUsers(QStringList& users, bool collectRoles)
{
    ApprovedByDelegatedUser = false;
    TStringList roles;
    roles.SetCommaText(WRoles);
    const QString sdt = CurrentDate(true);
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    Prepare(*x, QString(),
            QStringLiteral("Select username,usergroup from QVUSERLEVELGROUPS WHERE username in (select fromuser from "
                           "QvDelegateUsers where touser = :u")
                + QStringLiteral(" and ((fromdate is not null and :sdt >= fromdate) or (fromdate is null)) "
                                 " and ((todate is not null and :sdt <= todate) or (todate is null)))"));
    // The markers are bound by position: the user first, then the same date for both limits of the
    // window.
    x->AssignParam(0, FUsername, QStringLiteral("c"));
    x->AssignParam(1, sdt, QStringLiteral("d"));
    x->AssignParam(2, sdt, QStringLiteral("d"));
    x->open();
    for (First(*x); !Eof(*x); Next(*x)) {
        const QString u = Str(*x, QStringLiteral("username")), g = Str(*x, QStringLiteral("usergroup"));
        const qsizetype at = users.indexOf(u);
        if (at >= 0) {
            // AddAutoActions reads this flag to word its comment as done on behalf of the
            // delegating users.
            ApprovedByDelegatedUser = true;
            if (collectRoles) {
                users.removeAt(at);
            } else {
                users.clear();
                // The list is empty now, so further rows could change nothing.
                break;
            }
        }
        // This runs for every row, even when the user is not or no longer in users. A delegator
        // with several groups yields one row per group: the first removes the name, and each one
        // removes its role.
        if (collectRoles) {
            const int k = roles.IndexOf(g);
            if (k >= 0)
                roles.Delete(k);
        }
    }
    x->close();
    if (collectRoles)
        WRoles = roles.CommaText();
}

QString TWorkflowRuntime::GetUsersName(const QStringList& users)
{
    TXMLNode props = gf()->LocalProps;
    TXMLNode n = props ? props.ChildNodes().FindNode(QStringLiteral("unamesql")) : TXMLNode();
    const QString text = n ? Trim(n.Text()) : QString();
    // Without a unamesql setting the user names themselves are returned, quoted.
    if (text.isEmpty())
        return QuotedList(users);
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    // Every list placeholder of the setting's query becomes the markers of the names.
    Prepare(*x, QStringLiteral("WorkFlowRuntime_GetUsersName_") + QuotedList(users),
            FillListParams(text, ListMarkers(QStringLiteral("qvuser"), users.size())));
    BindNamed(*x, NamedList(QStringLiteral("qvuser"), users));
    x->open();
    QStringList names;
    for (First(*x); !Eof(*x); Next(*x))
        names << StrAt(*x, 0);
    x->close();
    return names.join(QLatin1Char(','));
}

// Replaces each bracketed group that starts with a placeholder. With the list ":q0", "a in (:x)
// and b = :y" becomes "a in (:q0) and b = :y"; the bare :y is left for the caller to bind.
QString TWorkflowRuntime::FillListParams(QString sql, const QString& list)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = sql.indexOf(QStringLiteral("(:"), from);
        if (p < 0)
            break;
        const qsizetype q = sql.indexOf(QLatin1Char(')'), p + 2);
        // With no closing bracket, or one more than 20000 characters away, the replacing stops and
        // the rest of the text stays as it is.
        if (q < 0 || q - p > 20000)
            break;
        const QString name = sql.mid(p + 2, q - p - 2);
        QString repl = QLatin1Char('(') + list + QLatin1Char(')');
        // An empty pair of brackets is not valid after "in", so an empty list becomes a single
        // blank value.
        if (repl == QLatin1String("()"))
            repl = QStringLiteral("(' ')");
        Trace(name + QStringLiteral(" = ") + repl);
        sql.replace(p, q - p + 1, repl);
        // The list itself is never searched again.
        from = p + repl.size();
    }
    return sql;
}

// Case is ignored, and an empty roles text counts as contained. Items ends at the first empty
// entry, so roles after a double comma are not looked at.
bool TWorkflowRuntime::ContainsAllRoles(const QString& list, const QString& roles)
{
    const QString l = LowerCase(list);
    for (const QString& r : Items(LowerCase(roles)))
        if (!InCommaList(l, r))
            return false;
    return true;
}

void TWorkflowRuntime::LoadIdentification(const TXMLNode& level)
{
    // Cleared before the checks, so a level without identification does not inherit the entries of
    // the one read before.
    identifylist.clear();
    if (!level)
        return;
    TXMLNode id = level.ChildNodes().FindNode(QStringLiteral("identification"));
    if (id)
        identifylist = Items(id.Text());
}

// Moves the roles the current user acts for out of WRoles. With WRoles "A,B,C" and acting role B,
// WRoles becomes "A,C" and B is appended to RemovedRoles, which keeps growing from call to call.
void TWorkflowRuntime::RemoveActedRoles()
{
    const QString acting = DelegatedRoles.isEmpty() ? FUsergroup : DelegatedRoles;
    QStringList remaining;
    for (const QString& r : WRoles.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (InCommaList(acting, r))
            RemovedRoles = RemovedRoles.isEmpty() ? r : RemovedRoles + QLatin1Char(',') + r;
        else
            remaining << r;
    }
    WRoles = remaining.join(QLatin1Char(','));
}

void TWorkflowRuntime::AddAutoActions(const QString& roles, const QString&, const QString&, int level, int code)
{
    // WRoles is changed only for the test at the last level and is restored at the end. What
    // RemoveActedRoles adds to RemovedRoles remains.
    const QString saved = WRoles;
    RemoveActedRoles();
    for (const QString& role : Items(roles)) {
        // Only roles that found no users get an entry: roles "A,B" with WRoles "A" records just B.
        if (InCommaList(saved, role))
            continue;
        // Unlike WRoles, this is not restored. A caller that still needs its own Wapplevel has to
        // put it back.
        Wapplevel = level;
        // At maxlevel with no role left to act, the code becomes 1 whatever the caller passed.
        // WRoles here is already without the roles of the current user.
        WappInt = (WRoles.isEmpty() && level == maxlevel) ? 1 : code;
        LevelSkipped = false;
        AutoForwarded = true;
        QString comment;
        // Only code 2 is worded as forwarding; every other code, including the 3 and 4 passed for
        // a return, gets the approval wording.
        if (ApprovedByDelegatedUser)
            comment = (WappInt == 2 ? QStringLiteral("Forwarded by ") : QStringLiteral("Approved by ")) + FUsername
                      + QStringLiteral(" for ") + DelegatedUsers;
        else
            comment = (WappInt == 2 ? QStringLiteral("Autoforwarded for ") : QStringLiteral("Autoapproved for ")) + role
                      + QStringLiteral(" role.");
        AutoActions.push_back({level, comment, WappInt});
    }
    WRoles = saved;
}
