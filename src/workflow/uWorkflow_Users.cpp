// User fields, delegations and condition texts of the workflow designer.

#include "uWorkflow.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

using namespace WorkflowSql;

namespace {

// The user fields recorded in QvTempUserFields, lower-cased.
QStringList RecordedUserFields(TQvProvider& qvp, TXDS& q)
{
    QStringList names;
    // Without the table nothing has been recorded, so DeleteUserFields then refuses every
    // non-empty name.
    if (!qvp.TableFound(QStringLiteral("QvTempUserFields")))
        return names;
    OpenBuffered(q, QStringLiteral("nolds_workflow_recordeduserfields"),
                 QStringLiteral("select distinct(fldname) from QvTempUserFields"));
    for (First(q); !Eof(q); Next(q))
        names << LowerCase(Trim(StrAt(q, 0)));
    q.close();
    return names;
}

} // namespace

// ---- User fields ----------------------------------------------------------------------------

void TWorkflow::AddUserFields(const QStringList& slfields, const QStringList& sldatatype, const QStringList& slsize)
{
    // The names become columns of QvUsers and qvtasks and the widths their sizes: a bad entry
    // is refused before anything is written, so no list is left half applied.
    for (int i = 0; i < slfields.size(); ++i) {
        CheckName(slfields[i], QStringLiteral("user field"));
        // value(i) gives "" past the end of a list, so a type or width list shorter than slfields
        // is refused by the two checks below. The plain [i] reads in addColumns rely on that.
        const QString type = sldatatype.value(i), width = Trim(slsize.value(i));
        if (Trim(type).isEmpty())
            throw EQvError(QStringLiteral("The user field ") + slfields[i] + QStringLiteral(" has no type"));
        int w = 0;
        if (!TryStrToInt(width, w) || w <= 0)
            throw EQvError(QStringLiteral("The width \"") + slsize.value(i) + QStringLiteral("\" of user field ")
                           + slfields[i] + QStringLiteral(" is not a whole number"));
    }
    // Adds the missing columns to one table, or does nothing when the table doesn't exist. The
    // probe's "where 1=2" returns no rows, only the column list that each name is checked against.
    const auto addColumns = [&](const QString& probeTable, const QString& probe, const QString& table) {
        if (!Qvpro->TableFound(probeTable))
            return;
        OpenBuffered(*uQry, QStringLiteral("nolds_workflow_adduserfields_") + probeTable, probe);
        for (int i = 0; i < slfields.size(); ++i) {
            if (HasColumn(*uQry, slfields[i]))
                continue;
            try {
                // An EQvError for one column doesn't keep the rest of the list from being tried.
                Qvpro->CreateField(table, slfields[i], sldatatype[i].left(1), StrToInt(Trim(slsize[i])), 0);
            } catch (const EQvError&) {
            }
        }
        uQry->close();
    };
    addColumns(QStringLiteral("QvUsers"), QStringLiteral("select * from qvusers where 1=2"), QStringLiteral("Qvusers"));
    addColumns(QStringLiteral("qvtasks"), QStringLiteral("select * from qvtasks where 1=2"), QStringLiteral("QvTasks"));
    // These rows decide later which names DeleteUserFields accepts.
    AddTempUserFields(slfields, sldatatype, slsize);
}

// Relies on AddUserFields having checked the lists: the widths go through StrToInt without a test
// here. A name recorded twice gets two rows, which RecordedUserFields folds with distinct.
void TWorkflow::AddTempUserFields(const QStringList& slfields, const QStringList& sldatatype, const QStringList& slsize)
{
    if (!Qvpro->TableFound(QStringLiteral("QvTempUserFields"))) {
        try {
            Qvpro->CreateTable(QStringLiteral("QvTempUserFields"),
                               OracleTypes(DbKind())
                                   ? QStringLiteral("fldname varchar2(50),fldtype varchar2(1), fldwidth numeric(5,0),fldordno numeric(5,0)")
                                   : QStringLiteral("fldname varchar(50),fldtype varchar(1), fldwidth numeric(5,0),fldordno numeric(5,0)"));
        } catch (const EQvError&) {
        }
    }
    // On an empty table max() is null, the text is empty and numbering starts at 0; with a highest
    // fldordno of 4 the next is 5.
    OpenBuffered(*uQry, QStringLiteral("nolds_workflow_tempuserfields_ordno"),
                 QStringLiteral("select max(fldordno)+1 as ordno from qvtempuserfields"));
    const QString v = Trim(Str(*uQry, QStringLiteral("ordno")));
    int n = v.isEmpty() ? 0 : int(StrToFloat(v));
    uQry->close();
    for (int i = 0; i < slfields.size(); ++i) {
        // Width and order number are converted integers, so they can stand in the text; the name
        // and the type letter are bound. fldtype holds one character, hence left(1).
        Exec(QStringLiteral("insert into QvTempUserFields(fldname,fldtype,fldwidth,fldordno) values(:f,:t,")
                 + IntToStr(StrToInt(Trim(slsize.value(i)))) + QLatin1Char(',') + IntToStr(n) + QLatin1Char(')'),
             {slfields[i], sldatatype.value(i).left(1)});
        ++n;
    }
}

// The order of the steps matters: every name is checked against the recorded fields, then the
// columns are dropped, and the records go last. One unknown name therefore raises before the first
// drop, and the names stay recognisable until the drops have been tried.
void TWorkflow::DeleteUserFields(const QStringList& slfields)
{
    if (slfields.isEmpty())
        return;
    // Only what AddUserFields recorded is a user field: any other name (username among them)
    // is a column of its own that this never drops.
    const QStringList recorded = RecordedUserFields(*Qvpro, *uQry);
    for (const QString& f : slfields)
        if (!f.isEmpty() && !recorded.contains(LowerCase(Trim(f))))
            throw EQvError(QStringLiteral("\"") + f + QStringLiteral("\" is not a user field of the workflow"));
    QStringList names;
    if (Qvpro->TableFound(QStringLiteral("QvUsers"))) {
        for (const QString& f : slfields) {
            if (f.isEmpty())
                continue;
            names << LowerCase(Trim(f));
            try {
                Qvpro->Deletefields(QStringLiteral("Qvusers"), f);
            } catch (const EQvError&) {
            }
        }
    }
    if (Qvpro->TableFound(QStringLiteral("qvtasks"))) {
        for (const QString& f : slfields) {
            if (f.isEmpty())
                continue;
            try {
                Qvpro->Deletefields(QStringLiteral("QvTasks"), f);
            } catch (const EQvError&) {
            }
        }
    }
    // Skipped when the list held only empty entries. For two names the text ends in "in
    // (:f0,:f1)", and Exec binds them by position.
    if (!names.isEmpty())
        Exec(QStringLiteral("delete from qvtempuserfields where ") + Qvpro->dbm->gf->SQLLower + QStringLiteral("(fldname) in (")
                 + ListMarkers(QStringLiteral("f"), names.size()) + QLatin1Char(')'),
             names);
}

// Reuses the member Workqry, closing any lookup still open on it, so it must not be called from a
// loop over Workqry.
QStringList TWorkflow::LoadUsers()
{
    QStringList result;
    OpenBuffered(*Workqry, QStringLiteral("workflow_loadusers"), QStringLiteral("select username from qvusers order by username"));
    for (First(*Workqry); !Eof(*Workqry); Next(*Workqry))
        result << Str(*Workqry, QStringLiteral("username"));
    Workqry->close();
    return result;
}

// ---- Delegations ----------------------------------------------------------------------------

IXMLDocument TWorkflow::LoadDelegations()
{
    // The result is a root element with children row1, row2 and so on, row1 having the latest
    // fromdate. With no delegations the root stays empty.
    IXMLDocument result = LoadXMLData(QStringLiteral("<root></root>"));
    OpenBuffered(*Workqry, QStringLiteral("nolds_workflow_loaddelegations"),
                 QStringLiteral("select * from QvDelegateUsers order by fromdate desc"));
    TXMLNode root = result->DocumentElement();
    int n = 0;
    for (First(*Workqry); !Eof(*Workqry); Next(*Workqry)) {
        TXMLNode r = root.AddChild(QStringLiteral("row") + IntToStr(++n));
        for (const char* c : {"fromuser", "touser", "fromdate", "todate"})
            r.SetAttributes(QLatin1String(c), Str(*Workqry, QLatin1String(c)));
    }
    Workqry->close();
    return result;
}

// Inserts one delegation. The dates are read inside the try, so an EQvError from parsing is traced
// and returned as text just like one from the insert.
QString TWorkflow::SaveDelegation(const QString& fromuser, const QString& touser, const QString& fromdt,
                                  const QString& todt)
{
    QString result;
    try {
        const TFormatSettings& fs = Qvpro->dbm->gf->ShortDateFormat;
        // A blank end date leaves todate out of the insert instead of writing a zero date;
        // RemoveDelegation looks for such a row with "is null".
        const bool withEnd = !Trim(todt).isEmpty();
        const TDateTime from = StrToDate(fromdt, fs);
        const TDateTime to = withEnd ? StrToDate(todt, fs) : 0;
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        x->SetSqlText(withEnd ? QStringLiteral("insert into QvDelegateUsers(fromuser, touser, fromdate, todate) "
                                               "values(:fromuser,:touser,:fromdate,:todate)")
                              : QStringLiteral("insert into QvDelegateUsers(fromuser, touser, fromdate) "
                                               "values(:fromuser,:touser,:fromdate)"));
        // Indexes follow the order of the markers in the statement; index 3 exists only when the
        // text has :todate.
        x->AssignParam(0, fromuser, QStringLiteral("c"));
        x->AssignParam(1, touser, QStringLiteral("c"));
        x->AssignParam(2, DateTimeToStr(from), QStringLiteral("d"));
        if (withEnd)
            x->AssignParam(3, DateTimeToStr(to), QStringLiteral("d"));
        x->execsql();
        x->close();
    } catch (const EQvError& e) {
        result = e.Message();
        Trace(QStringLiteral("error: ") + result);
    }
    return result;
}

QString TWorkflow::RemoveDelegation(const QString& fromuser, const QString& touser, const QString& fromdt,
                                    const QString& todt)
{
    QString result;
    const TFormatSettings& fs = Qvpro->dbm->gf->ShortDateFormat;
    // Read with the time part, since the delete compares the dates for equality. This stands
    // outside the try, so a date that can't be read raises to the caller.
    const TDateTime from = StrToDateTime(fromdt, fs);
    const TDateTime to = todt.isEmpty() ? 0 : StrToDateTime(todt, fs);
    try {
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        x->SetSqlText(QStringLiteral("delete from QvDelegateUsers where fromuser = :fromuser and touser = :touser and "
                                     "fromdate = :fromdate and todate ")
                      + (todt.isEmpty() ? QStringLiteral("is null") : QStringLiteral("=:todate")));
        x->AssignParam(0, fromuser, QStringLiteral("c"));
        x->AssignParam(1, touser, QStringLiteral("c"));
        x->AssignParam(2, DateTimeToStr(from), QStringLiteral("d"));
        if (!todt.isEmpty())
            x->AssignParam(3, DateTimeToStr(to), QStringLiteral("d"));
        x->execsql();
        x->close();
    } catch (const EQvError& e) {
        result = e.Message();
        Trace(QStringLiteral("error: ") + result);
    }
    return result;
}

// ---- Condition texts ------------------------------------------------------------------------

void TWorkflow::ExtractFldFromConditon(QString exprstr, const TXMLNode& Wfcondtext)
{
    // Cuts the expression at each " And " or " Or " (case-sensitive, spaces included) and adds one
    // row per piece. "(Amount Greater Than 100) And (Dept Equal to Sales)" gives l1 with "Amount
    // Greater Than 100" and join word And, then l2 with "Dept Equal to Sales" and no join word.
    static const QString And = QStringLiteral(" And "), Or = QStringLiteral(" Or ");
    QString piece = QStringLiteral(" ");
    int n = 1;
    while (!exprstr.isEmpty()) {
        // k: the 1-based position of the last character taken, length + 1 when all were.
        qsizetype k = exprstr.size() + 1;
        for (qsizetype i = 0; i < exprstr.size(); ++i) {
            piece += exprstr[i];
            // Tested after each character, so the scan stops at the first join word and piece
            // holds at most one.
            if (piece.contains(And) || piece.contains(Or)) {
                k = i + 1;
                break;
            }
        }
        qsizetype lead = 0;
        while (lead < piece.size() && piece[lead] <= QLatin1Char(' '))
            ++lead;
        piece = piece.mid(lead);
        QString cond, join;
        if (piece.contains(And)) {
            cond = Trim(piece.left(piece.indexOf(And) + 1));
            join = QStringLiteral("And");
        } else if (piece.contains(Or)) {
            cond = Trim(piece.left(piece.indexOf(Or) + 1));
            join = QStringLiteral("Or");
        } else {
            cond = Trim(exprstr);
        }
        // The text inside the enclosing parentheses; without "(" the last two characters go.
        const qsizetype open = cond.indexOf(QLatin1Char('('));
        // The count leaves out both parentheses: "(a)" is 3 long and yields "a". qMax keeps it
        // from going negative, which mid() would take as "up to the end".
        cond = Trim(cond.mid(open + 1, qMax<qsizetype>(0, cond.size() - 2)));
        AddConditionRow(cond, Wfcondtext, n, join);
        if (!join.isEmpty())
            ++n;
        // Restarts at the last character taken, the space that ends the join word, so that space
        // can also begin the next match. A text ending in a join word leaves " " and yields one
        // last row with empty parts.
        exprstr = k <= exprstr.size() ? exprstr.mid(k - 1) : QString();
        piece.clear();
    }
}

void TWorkflow::AddConditionRow(const QString& phrase, const TXMLNode& node, int n, const QString& joinword)
{
    struct Op {
        const char* phrase;
        const char* symbol;
        int values; // 1: v1; 2: v1 and v2 from a comma pair; 0: none
    };
    // The first phrase found wins, so a phrase that contains another must stand before it: "Not
    // Equal to" and "Less Than or Equal to" before "Equal to", "Not Contains" before "Contains".
    static const Op ops[] = {{"Less Than or Equal to", "<=", 1}, {"Greater Than or Equal to", ">=", 1},
                             {"Not Equal to", "#", 1},           {"Equal to", "=", 1},
                             {"Less Than", "<", 1},              {"Greater Than", ">", 1},
                             {"Between", ".", 2},                {"Not Contains", ".", 2},
                             {"Contains", ".", 2},               {"Is Empty", ".", 0}};
    QString f, o, v1, v2;
    for (const Op& op : ops) {
        const QString p = QLatin1String(op.phrase);
        if (!phrase.contains(p))
            continue;
        const QString sym = QLatin1String(op.symbol);
        QString text = phrase;
        // The symbol is only a cutting point: "Amount Greater Than or Equal to 100" becomes
        // "Amount >= 100", which splits into "Amount" and "100". The row stores the phrase, not
        // the symbol.
        text.replace(p, sym);
        const qsizetype at = text.indexOf(sym);
        f = text.left(at);
        const QString value = Trim(text.mid(at + sym.size()));
        o = p;
        if (op.values == 1) {
            v1 = value;
        } else if (op.values == 2) {
            // Only the first comma splits: "10,20" gives 10 and 20, while "10,20,30" gives v2
            // "20,30". Without a comma both stay empty.
            const qsizetype comma = value.indexOf(QLatin1Char(','));
            if (comma >= 0) {
                v1 = value.left(comma);
                v2 = value.mid(comma + 1);
            }
        }
        break;
    }
    // Added even when no phrase matched, with f, o, v1 and v2 empty, so the join word is kept and
    // the numbering has no gap.
    TXMLNode row = node.AddChild(QStringLiteral("l") + IntToStr(n));
    row.AddChild(QStringLiteral("f")).SetText(Trim(f));
    row.AddChild(QStringLiteral("o")).SetText(Trim(o));
    row.AddChild(QStringLiteral("v1")).SetText(v1);
    row.AddChild(QStringLiteral("v2")).SetText(v2);
    row.AddChild(QStringLiteral("j")).SetText(joinword);
}

// Overwrites the condition and its text with what the caller passes; no row is deleted. The where
// clause names only wkid, so every attachment row of that id gets the same values. The value list
// must keep the order :c, :t, :w, because Exec binds by position.
void TWorkflow::RemoveCondition(const QString& wkid, const QString& Wf_condition, const QString& CONDTEXT)
{
    Exec(QStringLiteral("update  Qvattachworkflow set WF_CONDITION =:c, CONDTEXT =:t where wkid =:w"),
         {Wf_condition, CONDTEXT, wkid});
}
