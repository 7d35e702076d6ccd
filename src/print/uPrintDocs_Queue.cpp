// The bulk print queue: rows of QvPrinting picked by status (and by job id in a service run, by
// worker number otherwise), record rows printed through their print form, job rows through the
// report SQLs of their job's iview, one word-processor document per print form and job, and
// the final status and end time of each row. Every value reaches SQL bound.

#include "uPrintDocs.h"
#include "uPrintDocsPrivate.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMSWord.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uXDS.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

using namespace PrintDocsInternal;

namespace {

QString Col(TXDS& q, const char* name)
{
    return ColText(q, QLatin1String(name));
}

QString NowText()
{
    return DateTimeToStr(Now());
}

QString StatusOf(const QString& failure)
{
    // The text is at most 30 characters, 6 for "Error-" and 24 of the reason. "Invalid select
    // statement." has 25, so it is stored as "Error-Invalid select statement".
    return failure.isEmpty() ? QStringLiteral("Completed") : QStringLiteral("Error-") + failure.left(24);
}

// The failure of a queue row whose print statements printed no row: its status's words (they
// fit the column) and the whole reason.
const char* const kNothingPrinted = "Nothing Printed";

// A number, or a comma list of numbers and names: what a value outside a quoted literal may be.
bool IsPlainList(const QString& v)
{
    // The first item is mandatory, so an empty value fails. "10, 20, abc" and "-1.5" pass; quotes,
    // brackets, operators and dotted names do not.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*([-+]?\d+(\.\d+)?|[A-Za-z_][A-Za-z0-9_]*)(\s*,\s*([-+]?\d+(\.\d+)?|[A-Za-z_][A-Za-z0-9_]*))*\s*$)"));
    return re.match(v).hasMatch();
}

} // namespace

// ---- The bulk SQL ------------------------------------------------------------------------------

namespace {

// Rewrites one SQL text in a single pass from left to right. Each value that can be bound is
// appended to bound as its marker is written into the text, so the two stay in step. It holds
// references to the caller's objects and must not outlive the call that builds it.
struct TRewriter {
    TPrintDocs& hub;
    TBoundValues& bound;
    TDbKind kind;
    std::function<QString(const QString&)> var;
    std::function<void(const QString&)> trace;
    // The number of the last marker given out. The callers start it at the size of bound, so new
    // names follow on from entries already there.
    int next = 0;

    QString Marker(const QString& value, const QString& type)
    {
        // The count goes up before use: with next at 2 the name is qvbp3, and the text receives
        // ":qvbp3".
        const QString name = QStringLiteral("qvbp") + QString::number(++next);
        bound.append({name, value, type});
        return u':' + name;
    }
    // A marker as a text operand of concat: the servers need its type.
    QString TextMarker(const QString& value)
    {
        // The value stood inside a quoted literal, so it is bound as text even when it looks like
        // a number.
        const QString m = Marker(value, QStringLiteral("c"));
        if (kind == TDbKind::Postgre)
            return QStringLiteral("cast(") + m + QStringLiteral(" as text)");
        if (kind == TDbKind::MySql || kind == TDbKind::MariaDb)
            return QStringLiteral("cast(") + m + QStringLiteral(" as char)");
        return m;
    }
    // Turns the name in "(:name)" into a bracketed list with one marker per item. The value
    // 1,'a''b',x gives (:qvbp1,:qvbp2,:qvbp3), bound as the number 1 and the texts a'b and x.
    QString List(const QString& name)
    {
        const QString value = var(Trim(name));
        // An empty variable still has to leave a valid list, as "in ()" would be a syntax error on
        // common servers. A single blank stands in for it.
        if (value.isEmpty()) {
            trace(name + QStringLiteral(" = (' ')"));
            return QStringLiteral("(' ')");
        }
        QStringList markers;
        for (QString item : value.split(u',')) {
            item = Trim(item);
            QString type = QStringLiteral("c");
            if (item.size() >= 2 && item.startsWith(u'\'') && item.endsWith(u'\'')) {
                // A bound value carries no SQL quoting, so the outer quotes go and doubled inner
                // quotes become single ones.
                item = item.mid(1, item.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
            } else {
                double d = 0;
                // Numbers are read in the invariant format, so whether an item is bound as a
                // number does not depend on the session's decimal separator.
                if (TryStrToFloat(item, d, TFormatSettings::Invariant()))
                    type = QStringLiteral("n");
            }
            markers << Marker(item, type);
        }
        const QString r = u'(' + markers.join(u',') + u')';
        // The statement itself shows only markers, so this trace line is where the values could be
        // read. Names that HasSecretName recognises are masked.
        trace(name + QStringLiteral(" = ") + (HasSecretName(name) ? QStringLiteral("(****)") : u'(' + value + u')'));
        return r;
    }
    // Quoted literals are handled first, which keeps a brace or a "(:" inside one from being read
    // as SQL structure. With braces false, "{name}" stays as it is; with lists false, "(:name)"
    // does.
    QString Rewrite(const QString& s, bool braces, bool lists)
    {
        QString out;
        out.reserve(s.size());
        qsizetype i = 0;
        const qsizetype n = s.size();
        while (i < n) {
            const QChar c = s[i];
            if (c == u'\'') {
                // A quoted literal: its "{name}" parts become bound values.
                qsizetype j = i + 1;
                QStringList parts; // text pieces as literals, values as markers
                QString text;
                bool hasValue = false;
                bool closed = false;
                while (j < n) {
                    if (s[j] == u'\'') {
                        if (j + 1 < n && s[j + 1] == u'\'') {
                            // The pair stays doubled because this text is put back between quotes.
                            // Reading it as two single quotes would end the literal too early.
                            text += QStringLiteral("''");
                            j += 2;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    if (braces && s[j] == u'{') {
                        const qsizetype e = s.indexOf(u'}', j + 1);
                        if (e < 0)
                            throw EQvError(QStringLiteral("Invalid SQL"));
                        const QString name = Trim(s.mid(j + 1, e - j - 1));
                        const QString value = var(name);
                        trace(name + QStringLiteral(" = ") + TraceValue(name, value));
                        // Text gathered before the value becomes a literal of its own, so the
                        // order of parts is the order in the source. Empty text adds no part.
                        if (!text.isEmpty())
                            parts << u'\'' + text + u'\'';
                        text.clear();
                        parts << TextMarker(value);
                        hasValue = true;
                        j = e + 1;
                        continue;
                    }
                    text += s[j];
                    ++j;
                }
                // Without a closing quote the rest of the statement is copied unchanged. Values
                // already bound for it do no harm, as BindStatement goes by the names found in the
                // statement.
                if (!closed) {
                    out += s.mid(i);
                    break;
                }
                if (!hasValue) {
                    out += s.mid(i, j - i + 1);
                } else {
                    if (!text.isEmpty())
                        parts << u'\'' + text + u'\'';
                    // A literal that held a value has at least one part, so first() is valid.
                    // '{a}' alone becomes just its marker, with no concat.
                    QString expr = parts.first();
                    // Nested pairs keep concat at two arguments. On Postgre 'A{x}B' becomes
                    // concat(concat('A',cast(:qvbp1 as text)),'B').
                    for (qsizetype k = 1; k < parts.size(); ++k)
                        expr = QStringLiteral("concat(") + expr + u',' + parts[k] + u')';
                    out += expr;
                }
                i = j + 1;
                continue;
            }
            if (braces && c == u'{') {
                const qsizetype e = s.indexOf(u'}', i + 1);
                if (e < 0)
                    throw EQvError(QStringLiteral("Invalid SQL"));
                const QString name = Trim(s.mid(i + 1, e - i - 1));
                const QString value = var(name);
                trace(name + QStringLiteral(" = ") + TraceValue(name, value));
                // Outside quotes the value becomes part of the SQL text, since a column name or a
                // whole list cannot be one bound parameter. That is why its form is checked before
                // it is added.
                if (!IsPlainList(value))
                    throw EQvError(QStringLiteral("The value of {") + name
                                   + QStringLiteral("} is not a number or a list of numbers or names"));
                out += value;
                i = e + 1;
                continue;
            }
            // The last test leaves "(::" alone. If no closing bracket follows, the "(" is copied
            // like any other character.
            if (lists && c == u'(' && i + 1 < n && s[i + 1] == u':' && !(i + 2 < n && s[i + 2] == u':')) {
                const qsizetype e = s.indexOf(u')', i + 2);
                if (e > 0) {
                    out += List(s.mid(i + 2, e - i - 2));
                    // Moves past the closing bracket, as List has already written both brackets.
                    i = e + 1;
                    continue;
                }
            }
            out += c;
            ++i;
        }
        return out;
    }
};

} // namespace

// Used for report SQL: fills in both "{name}" and "(:name)". The returned text and bound belong
// together and go to BindStatement as a pair.
QString TPrintDocs::ReplaceBraceParams(const QString& statement, TBoundValues& bound)
{
    TRewriter r{*this, bound, Qvp->dbm->Connection->Kind(), [this](const QString& n) { return Var(n); },
                [this](const QString& t) { Trace(t); }};
    // Entries already in bound keep their names. With two of them present, the first new marker is
    // qvbp3.
    r.next = int(bound.size());
    return r.Rewrite(statement, true, true);
}

// Handles only "(:name)" lists. Curly braces in the statement come through untouched.
QString TPrintDocs::ReplaceListParams(const QString& statement, TBoundValues& bound)
{
    TRewriter r{*this, bound, Qvp->dbm->Connection->Kind(), [this](const QString& n) { return Var(n); },
                [this](const QString& t) { Trace(t); }};
    r.next = int(bound.size());
    return r.Rewrite(statement, false, true);
}

// Sets the SQL, then gives each parameter the statement names a value: from bound if the name is
// there, otherwise from the variable of that name. Entries of bound that the statement does not
// name are ignored.
void TPrintDocs::BindStatement(TXDS& q, const QString& sql, const TBoundValues& bound)
{
    QStringList names;
    if (q.buffered()) {
        // The text has to be set before the names are read, because the parameter list comes from
        // it.
        q.CDS->SetCommandText(sql);
        for (int i = 0; i < q.CDS->Params().Count(); ++i)
            names << q.CDS->Params()[i].Name();
    } else {
        q.SetSqlText(sql);
        TStringList* list = q.GetParamNames();
        for (int i = 0; list && i < list->Count(); ++i)
            names << list->Strings(i);
    }
    for (int i = 0; i < names.size(); ++i) {
        const TBoundValue* b = nullptr;
        for (const TBoundValue& v : bound)
            if (v.Name.compare(names[i], Qt::CaseInsensitive) == 0) {
                b = &v;
                break;
            }
        if (b) {
            q.AssignParam(i, b->Value, b->Type);
            continue;
        }
        const QString value = Var(names[i]);
        // Read after the Var call above, so that the type goes with the variable just looked up.
        // Without a parser or a type the value is bound as text.
        const QString type = parser && !parser->LastVarType.isEmpty() ? parser->LastVarType : QStringLiteral("c");
        q.AssignParam(i, value, type);
    }
}

// ---- The queue ---------------------------------------------------------------------------------

bool TPrintDocs::BulkPrint(const QString& sThreadNo)
{
    printstructs = false;
    // Runs on each way out, a thrown exception included. FreeDbObjs is called before the caller's
    // parser and storedata are put back, so keep this order.
    struct TGiveBack {
        TPrintDocs& h;
        TMarvexEVAL* p;
        TStoreData* s;
        ~TGiveBack()
        {
            h.printstructs = false;
            h.FreeDbObjs();
            h.parser = p;
            h.storedata = s;
        }
    } giveBack{*this, parser, storedata};
    Trace(QString());
    Trace(QStringLiteral("\\\\UPrintDocs\\BulkPrint procedure starts"));
    Trace(QString());
    const QString jobs = gf().StartPath + QStringLiteral("PrintJobs/");
    if (!QDir(jobs).exists()) {
        Trace(QStringLiteral("Creating directory -") + jobs);
        QDir().mkpath(jobs);
    }
    CallFromIview = false;
    QString worker, order;
    TBoundValues bound;
    const QString thread = Trim(sThreadNo);
    // A worker number filters only when the table has the column and the number is neither blank
    // nor "0". Otherwise rows of all workers are picked.
    if (Qvp->FieldFound(QStringLiteral("threadno"), QStringLiteral("QvPrinting")) && !thread.isEmpty()
        && thread != QLatin1String("0")) {
        // Nine digits at most keep the number within 32 bits: 999999999 is below 2147483647. A bad
        // number throws before any row has been touched.
        static const QRegularExpression integer(QStringLiteral("^[-+]?\\d{1,9}$"));
        if (!integer.match(thread).hasMatch())
            throw EQvError(QStringLiteral("The worker number '") + sThreadNo + QStringLiteral("' is not an integer"));
        worker = QStringLiteral(" and threadno = :threadno");
        bound.append({QStringLiteral("threadno"), thread, QStringLiteral("n")});
    }
    if (Qvp->FieldFound(QStringLiteral("jobdate"), QStringLiteral("QvPrinting")))
        order = QStringLiteral(" order by jobdate ");
    const QString& L = gf().SQLLower;
    // "inprogress" is picked as well as "inqueue", so a job row left at "InProgress" by a run that
    // did not finish is taken up again.
    const QString picked = L + QStringLiteral("(a.status) = 'inprogress' or ") + L + QStringLiteral("(a.status) = 'inqueue'");
    QString sql;
    if (ForQvService && !ForQvScript) {
        sql = QStringLiteral("select a.* from QvPrinting a where (") + picked + QStringLiteral(") and jobid = :jobid");
        // Replaces bound instead of adding to it: this statement has no :threadno, so a worker
        // value prepared above is dropped.
        bound = {{QStringLiteral("jobid"), ExJobId, QStringLiteral("c")}};
    } else {
        sql = QStringLiteral("select a.* from QvPrinting a where (") + picked + QStringLiteral(") ") + worker + order;
    }
    std::unique_ptr<TXDS> q(dbm().GetXDS(nullptr));
    // The rows are read through the buffered CDS, while the loop body runs updates on the same
    // table through separate queries.
    q->SetBuffered(true);
    BindStatement(*q, sql, bound);
    q->open();
    for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next()) {
        const QString transid = Trim(Col(*q, "transid"));
        const QString recordid = Trim(Col(*q, "recordid"));
        // A row with both transid and recordid is a record row and is handled entirely in this
        // block. Any other row is treated as a job row below.
        if (!transid.isEmpty() && !recordid.isEmpty()) {
            rid = recordid;
            LoadPrintRecord(*q);
            // For a record row the file name plays the part of the job id. It goes into the
            // document key, the output name and the where clause of the status update.
            PrintJobId = Jobid = Col(*q, "filename");
            const QString status = Col(*q, "status");
            PrintJobException.clear();
            OutputFolderOf(*q);
            // Has two effects: BulkPrinting stops after the first "a" row, and the final update
            // finds its row by transid, recordid and filename. It must be set before both.
            printstructs = true;
            // The counters cover one queue row, so they are cleared before its statements run.
            // NothingPrinted reads them afterwards.
            QueueRowsReturned = QueueRowsPrinted = 0;
            const TBoundValues fixed{{QStringLiteral("q_transid"), transid, QStringLiteral("c")},
                                     {QStringLiteral("q_recordid"), rid, QStringLiteral("n")},
                                     {QStringLiteral("q_filename"), PrintJobId, QStringLiteral("c")},
                                     {QStringLiteral("q_status"), status, QStringLiteral("c")}};
            // Reads the queue row again so that BulkPrinting gets it as a result set with its
            // source column. Passing fixed values also means the text is not searched for braces.
            BulkPrinting(QStringLiteral("select * from qvprinting where transid = :q_transid and recordid = :q_recordid "
                                        "and filename = :q_filename and status = :q_status"),
                         Col(*q, "printfilename"), &fixed);
            NothingPrinted(QStringLiteral("the queue row of ") + transid + u' ' + recordid
                           + QStringLiteral(" has no source \"a\" (a print form) or \"f\" (a report template)"));
            // Taken before the update, which clears PrintJobException, and after NothingPrinted,
            // which may still set it.
            const QString final = StatusOf(PrintJobException);
            UpdateStatusForPrintJob(transid, final, Now());
            if (final != QLatin1String("Completed")) {
                ErrMsg = final;
                if (OnAddExportJobsException)
                    OnAddExportJobsException(rid, final);
                Trace(QStringLiteral("   ") + final);
            }
            continue;
        }
        CallFromIview = true;
        printstructs = false;
        const QString jobname = Col(*q, "jobname");
        Trace(QString());
        Trace(QString());
        Trace(QStringLiteral("Print Job Name :") + jobname);
        Trace(QStringLiteral("   ") + NowText());
        Trace(QString());
        Trace(QString());
        const QString params = Col(*q, "paramsnamevalue");
        PrintJobId = Jobid = Col(*q, "jobid");
        PrintJobException.clear();
        std::unique_ptr<TXDS> job(dbm().GetXDS(nullptr));
        job->SetBuffered(true);
        BindStatement(*job, QStringLiteral("select * from qvprintjobs where jobname = :jobname"),
                      {{QStringLiteral("jobname"), jobname, QStringLiteral("c")}});
        job->open();
        // A job name without a definition is passed over before any update, so the queue row keeps
        // its status.
        if (job->CDS->IsEmpty())
            continue;
        OutputFolderOf(*q);
        // The parameters become parser variables before the report SQL runs, because its "{name}"
        // and "(:name)" parts are looked up by name.
        if (!Trim(params).isEmpty())
            LoadParamsfromNameValue(params);
        UpdateStatusForPrintJob(jobname, QStringLiteral("InProgress"));
        QueueRowsReturned = QueueRowsPrinted = 0;
        const QString iview = Col(*job, "iviewname");
        // Here the print form comes from the job definition, whereas a record row takes it from
        // the queue row itself.
        BulkPrintDoc(iview, Col(*job, "printfilename"));
        // An empty result sets "No Records Found" in BulkPrinting, and NothingPrinted then returns
        // at once. A count of zero that gets past that check therefore means no report SQL was
        // run.
        NothingPrinted(QueueRowsReturned == 0
                           ? QStringLiteral("the iview ") + iview + QStringLiteral(" of the print job ") + jobname
                                 + QStringLiteral(" has no report SQL")
                           : QStringLiteral("none of the %1 rows the report SQL of the iview %2 returned has the source "
                                            "\"a\" (a print form) or \"f\" (a report template) in its column source")
                                 .arg(QueueRowsReturned)
                                 .arg(iview));
        const QString final = StatusOf(PrintJobException);
        UpdateStatusForPrintJob(jobname, final, Now());
        if (final != QLatin1String("Completed")) {
            ErrMsg = final;
            Trace(QStringLiteral("   ") + final);
        }
    }
    q->close();
    // The result is true even when rows failed. Failures are found in each row's status, and
    // ErrMsg keeps the last one.
    return true;
}

void TPrintDocs::NothingPrinted(const QString& why)
{
    // A row whose statements ran without a failure but printed nothing did not do its work: it
    // is no "Completed". Its status takes the short words; the log (and so a job run's standard
    // error) the whole reason.
    if (!PrintJobException.isEmpty() || QueueRowsPrinted > 0)
        return;
    PrintJobException = QLatin1String(kNothingPrinted);
    LogLine(QStringLiteral("BulkPrint"), PrintJobException + QStringLiteral(": ") + why);
}

// Sets savetofile for the row, with three outcomes: no filepath column clears it, a blank value
// leaves it as it was, and a real value is checked, created and stored with a closing slash.
void TPrintDocs::OutputFolderOf(TXDS& q)
{
    bool found = false;
    const QString v = Trim(ColText(q, QStringLiteral("filepath"), &found));
    if (!found) {
        savetofile.clear();
        return;
    }
    if (v.isEmpty())
        return;
    const QString folder = WithSlash(CheckedFolderPath(v, QStringLiteral("queue folder")));
    QDir().mkpath(folder);
    savetofile = folder;
}

// Marks a job row without an end time. A failure is logged and PrintJobException stays untouched,
// so printing goes on even if the mark could not be written.
void TPrintDocs::UpdateStatusForPrintJob(const QString& jobname, const QString& status)
{
    Trace(QStringLiteral("Update Qvprinting table"));
    try {
        std::unique_ptr<TXDS> q(dbm().GetXDS(nullptr));
        BindStatement(*q, QStringLiteral("update QvPrinting set status = :status where jobname = :jobname and jobid = :jobid"),
                      {{QStringLiteral("status"), status, QStringLiteral("c")},
                       {QStringLiteral("jobname"), jobname, QStringLiteral("c")},
                       {QStringLiteral("jobid"), Jobid, QStringLiteral("c")}});
        if (gf().RemoteLogin)
            q->open();
        else
            q->execsql();
        q->close();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("UpdateStatusForPrintJob"), MessageOf(e));
        Trace(QStringLiteral("   ") + MessageOf(e));
    }
}

// Writes the final status and end time. The key is a transid while printstructs is set and a job
// name otherwise; rid, PrintJobId and Jobid must still be those of the row. PrintJobException is
// cleared at the start and afterwards holds only a failure of this update.
void TPrintDocs::UpdateStatusForPrintJob(const QString& key, const QString& status, double endTime)
{
    PrintJobException.clear();
    try {
        // A date parameter takes the session's own text of the time, which it reads back into a
        // date-time and hands to the server as one; the server's text form would not read back.
        const QString end = DateTimeToStr(endTime);
        QString sql;
        TBoundValues values{{QStringLiteral("status"), status, QStringLiteral("c")},
                            {QStringLiteral("enddatetime"), end, QStringLiteral("d")}};
        if (printstructs) {
            sql = QStringLiteral("update QvPrinting set status = :status, enddatetime = :enddatetime  where transid = "
                                 ":transid and recordid = :recordid and filename = :fname");
            values.append({QStringLiteral("transid"), key, QStringLiteral("c")});
            values.append({QStringLiteral("recordid"), rid, QStringLiteral("n")});
            values.append({QStringLiteral("fname"), PrintJobId, QStringLiteral("c")});
        } else {
            sql = QStringLiteral("update QvPrinting set status = :status, enddatetime = :enddatetime where jobname = "
                                 ":jobname and jobid = :jobid");
            values.append({QStringLiteral("jobname"), key, QStringLiteral("c")});
            values.append({QStringLiteral("jobid"), Jobid, QStringLiteral("c")});
        }
        std::unique_ptr<TXDS> q(dbm().GetXDS(nullptr));
        BindStatement(*q, sql, values);
        // The traced text holds markers only, so no bound value appears in it.
        Trace(sql);
        if (gf().RemoteLogin) {
            q->open();
        } else {
            q->execsql();
            Trace(QStringLiteral("Status updated as ") + status);
        }
        q->close();
    } catch (const std::exception& e) {
        PrintJobException = MessageOf(e);
        LogLine(QStringLiteral("UpdateStatusForPrintJob(overload with 3 params)"), PrintJobException);
        Trace(QStringLiteral("   ") + PrintJobException);
    }
}

// Reads "name=value" items separated by "~" and registers each as a parser variable, trying date,
// then number, then text. For "qty=5~city=Rome", qty becomes a number, unless the session reads 5
// as a date, and city becomes text.
void TPrintDocs::LoadParamsfromNameValue(const QString& text)
{
    // The added "~" closes the last item, so the loop needs no special case for it. Empty items,
    // such as one after a trailing "~", are skipped by the name test.
    QString rest = text + u'~';
    while (rest.contains(u'~')) {
        const qsizetype p = rest.indexOf(u'~');
        const QString item = rest.left(p);
        rest = rest.mid(p + 1);
        // Only the first "=" separates, so a value may itself contain one. An item without "=" is
        // a name with an empty value.
        const qsizetype eq = item.indexOf(u'=');
        const QString name = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        if (Trim(name).isEmpty() || !parser)
            continue;
        TDateTime d = 0;
        if (TryStrToDate(value, d)) {
            parser->RegisterVar(name, u'd', value);
            continue;
        }
        // This line, and the one for numbers below, records a step in finding the type. The
        // variable is still registered, so a text value leaves both lines in the log.
        LogLine(QStringLiteral("LoadParamsfromNameValue"), QStringLiteral("'") + value
                                                               + QStringLiteral("' is not a valid date"));
        double x = 0;
        if (TryStrToFloat(value, x)) {
            parser->RegisterVar(name, u'n', value);
            continue;
        }
        LogLine(QStringLiteral("LoadParamsfromNameValue"), QStringLiteral("'") + value
                                                               + QStringLiteral("' is not a valid floating point value"));
        parser->RegisterVar(name, u'c', value);
    }
}

namespace PrintDocsInternal {

// The text of a report SQL element: the children of a2, one per line, when it holds line
// elements (l0 ...), else a2's own text.
QString SqlTextOf(const TXMLNode& sqlNode)
{
    const TXMLNode a2 = sqlNode.ChildNodes().FindNode(QStringLiteral("a2"));
    if (!a2)
        return QString();
    if (a2.HasChildNodes() && a2.ChildNodes().FindNode(QStringLiteral("l0"))) {
        QStringList lines;
        for (const TXMLNode& l : a2.ChildNodes())
            lines << l.NodeValue();
        return lines.join(u'\n');
    }
    return a2.NodeValue();
}

bool IsReportSql(const TXMLNode& n)
{
    // The category must match exactly, while the a4 text is compared without case.
    if (n.Attributes(QStringLiteral("cat")) != QLatin1String("sql"))
        return false;
    const TXMLNode a4 = n.ChildNodes().FindNode(QStringLiteral("a4"));
    return a4 && a4.NodeValue().toLower() == QLatin1String("reportsql");
}

} // namespace PrintDocsInternal

// Runs each report SQL of the iview in document order. BulkPrinting catches its own failures, so
// one bad statement does not keep the next from running. An iview without report SQL ends here
// with no failure, which BulkPrint then turns into one through NothingPrinted.
void TPrintDocs::BulkPrintDoc(const QString& iviewName, const QString& printForm)
{
    Trace(QString());
    Trace(QStringLiteral("\\\\uPrintDocs\\BulkPrintDoc procedure starts. Printfilename =") + printForm);
    QString first;
    try {
        const IXMLDocument doc = Qvp->GetStructure(QStringLiteral("iviews"), iviewName, QString(), QString());
        const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
        if (root)
            for (const TXMLNode& n : root.ChildNodes()) {
                if (!IsReportSql(n))
                    continue;
                BulkPrinting(SqlTextOf(n), printForm);
                // The first failure of the job is the one its status reports.
                if (first.isEmpty())
                    first = PrintJobException;
            }
    } catch (const std::exception& e) {
        if (first.isEmpty())
            first = MessageOf(e);
    }
    // Put back at the end because each BulkPrinting call clears PrintJobException, so a good last
    // statement would otherwise hide an earlier failure.
    PrintJobException = first;
    Trace(QString());
    Trace(QStringLiteral("BulkPrintDoc procedure ends"));
}

// Runs one select and prints its rows by their source column: "a" through the print form, "f"
// through a report template, others only counted. No exception from the statement or its rows
// leaves this method. The caller reads the outcome from PrintJobException, where empty means no
// failure.
void TPrintDocs::BulkPrinting(const QString& sql, const QString& printForm, const TBoundValues* fixed)
{
    PrintJobException.clear();
    oldTransid.clear();
    Trace(QStringLiteral("\\UPrintdocs\\BulkPrinting procedure starts"));
    // GetBulkPrint changes both members for each row. They are put back at the end; the documents
    // themselves stay owned by PJBulkPrintList.
    uMSWord::TMSWord* const keptWord = pjmsword;
    const QString keptName = pjName;
    const bool invalid = Trim(sql).left(6).toLower() != QLatin1String("select");
    QString first;
    if (invalid) {
        PrintJobException = QStringLiteral("Invalid select statement.");
    } else {
        try {
            Trace(QStringLiteral("Executing bulkprinting."));
            QElapsedTimer timer;
            timer.start();
            TBoundValues bound = fixed ? *fixed : TBoundValues();
            // A statement with fixed values is used as written. Otherwise the rewriting fills
            // bound, so it has to come before BindStatement.
            const QString statement = fixed ? sql : ReplaceBraceParams(sql, bound);
            std::unique_ptr<TXDS> q(dbm().GetXDS(nullptr));
            q->SetBuffered(true);
            BindStatement(*q, statement, bound);
            q->open();
            if (!q->CDS->IsEmpty()) {
                PJBlkPrinting = true;
                for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next()) {
                    const QString source = Trim(Col(*q, "source")).toLower();
                    ++QueueRowsReturned;
                    // Counts rows handed to a printing path, whether or not they succeed. A failed
                    // one is reported through PrintJobException instead.
                    if (source == QLatin1String("a") || source == QLatin1String("f"))
                        ++QueueRowsPrinted;
                    if (source == QLatin1String("a")) {
                        // The row's date, number and text columns become variables before the form
                        // is processed, so the form can refer to them by column name. A null is
                        // registered as empty text, which also clears the value of the row before.
                        for (int i = 0; i < q->CDS->FieldCount(); ++i) {
                            const TField* f = q->CDS->Fields(i);
                            const QString type = gf().GetDataType(f->DataType()).left(1).toLower();
                            if ((type == QLatin1String("d") || type == QLatin1String("n") || type == QLatin1String("c"))
                                && parser)
                                parser->RegisterVar(f->FieldName(), type.at(0), f->IsNull() ? QString() : f->AsString());
                        }
                        GetBulkPrint(printForm);
                        // Saved now, because the word-processor call below overwrites
                        // PrintJobException with its own result.
                        if (first.isEmpty())
                            first = PrintJobException;
                        if (pjmsword) {
                            pjmsword->DoBulkPrint();
                            PrintJobException = pjmsword->PrintJobException;
                        }
                        // A failed record is not hidden by a good one after it.
                        if (first.isEmpty())
                            first = PrintJobException;
                        // A record queue row stands for one document, so further rows of the
                        // result are not printed.
                        if (printstructs)
                            break;
                    } else if (source == QLatin1String("f")) {
                        PrintQueuedReport(*q, printForm);
                        if (first.isEmpty())
                            first = PrintJobException;
                    }
                }
                // Later rows may have overwritten the member, so the first failure is put back as
                // the result of the statement.
                PrintJobException = first;
            } else {
                PrintJobException = QStringLiteral("No Records Found");
            }
            q->close();
            Trace(QStringLiteral("Time elapsed = ") + QString::number(timer.elapsed()));
        } catch (const std::exception& e) {
            // A failure already noted for an earlier row takes precedence over the exception that
            // ended the loop.
            PrintJobException = first.isEmpty() ? MessageOf(e) : first;
        }
    }
    // Reached after an exception too, since it was caught above, so the flag cannot stay set.
    PJBlkPrinting = false;
    pjmsword = keptWord;
    pjName = keptName;
    if (!PrintJobException.isEmpty()) {
        LogLine(QStringLiteral("BulkPrinting (overload with 2 params)"), PrintJobException);
        Trace(QStringLiteral("   ") + PrintJobException);
    }
    if (!invalid)
        Trace(QStringLiteral("Bulkprinting procedure ends. Printfile Name = ") + printForm);
}

// Chooses the word-processor object for the current row. The first row of a form and job creates
// it and loads the form; later rows find it by key and reuse it, so their records go into the same
// document.
void TPrintDocs::GetBulkPrint(const QString& printForm)
{
    Trace(QStringLiteral("\\\\UPrintDocs\\GetBulkPrint procedure starts"));
    Trace(QStringLiteral("FormName =") + printForm);
    const qsizetype dot = printForm.indexOf(u'.');
    // The job id goes in before the first dot, or in front when there is none. With job J7,
    // "Invoice.doc" gives "invoicej7.doc" and "Invoice" gives "j7invoice".
    const QString key =
        (dot < 0 ? PrintJobId + printForm : printForm.left(dot) + PrintJobId + printForm.mid(dot)).toLower();
    pjName = key;
    TPJBulkPrint* found = nullptr;
    for (const auto& e : PJBulkPrintList)
        if (e->Name == key) {
            found = e.get();
            break;
        }
    if (!found) {
        auto e = std::make_unique<TPJBulkPrint>();
        e->Name = key;
        Trace(QStringLiteral("Creating MS Word Object"));
        e->MSWord = std::make_unique<uMSWord::TMSWord>();
        e->MSWord->PrintJobException = PrintJobException;
        e->MSWord->SD = storedata;
        e->MSWord->parser = parser;
        e->MSWord->dbm = Qvp->dbm;
        e->MSWord->QvProvider = Qvp;
        PJBulkPrintList.push_back(std::move(e));
        // Must be set before PrintDocForm, as PrintDocToMSWord creates a second object when it
        // finds none. The raw pointer stays valid as the list grows, because the list holds owning
        // pointers and not the objects.
        pjmsword = PJBulkPrintList.back()->MSWord.get();
        PrintDocForm(printForm, QString());
    } else {
        pjmsword = found->MSWord.get();
    }
    Trace(QStringLiteral("\\\\UPrintDocs\\GetBulkPrint procedure ends"));
    Trace(QString());
}

// Loads the print form's structure and starts its document. Failures end in PrintJobException and
// are not thrown. An empty form name returns early with no failure set.
void TPrintDocs::PrintDocForm(const QString& formName, const QString& fileName)
{
    PrintJobException.clear();
    Trace(QString());
    Trace(QStringLiteral("\\\\UPrintDocs\\PrintDocForm procedure starts"));
    Trace(QStringLiteral("FormName= ") + formName);
    Trace(QStringLiteral("FileName= ") + formName);
    Trace(QString());
    if (formName.isEmpty())
        return;
    try {
        const IXMLDocument doc = Qvp->GetStructure(QStringLiteral("printprops"), formName, QString(), QString());
        const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
        // A structure whose root has no name counts as not found, just like a missing one.
        if (!root || root.Attributes(QStringLiteral("name")).isEmpty()) {
            PrintJobException = QStringLiteral("Print Document Not Found.");
        } else {
            const TXMLNode props = root.ChildNodes().FindNode(QStringLiteral("props"));
            // The settings are applied first, because PrintDocToMSWord copies members such as
            // AutoSize and GridTables to the word-processor object.
            ApplySettings(props ? props.Text() : QString(), true);
            PrintDocToMSWord(formName, root, fileName);
        }
    } catch (const std::exception& e) {
        PrintJobException = MessageOf(e);
    }
    if (!PrintJobException.isEmpty()) {
        Trace(NowText() + u'\\' + gf().AppName + u'\\' + gf().username + QStringLiteral("\\UPrintDocs\\PrintDocForm ")
              + PrintJobException);
        LogLine(QStringLiteral("PrintDocForm (overload with 2 params)"), PrintJobException);
    }
    Trace(QStringLiteral("\\\\UPrintDocs\\PrintDocForm procedure ends"));
    Trace(QString());
}

void TPrintDocs::PrintDocToMSWord(const QString& formName, const TXMLNode& root, const QString& fileName)
{
    Trace(NowText() + u'\\' + gf().AppName + u'\\' + gf().username + QStringLiteral("\\UPrintDocs\\PrintDocToMSWord"));
    Trace(QStringLiteral("Form Name=") + formName);
    Trace(QStringLiteral("File Name=") + fileName);
    Trace(QString());
    // Covers a call that did not come through GetBulkPrint. The new object goes into the same list
    // under the current pjName, and the list owns it.
    if (!pjmsword) {
        auto e = std::make_unique<TPJBulkPrint>();
        e->Name = pjName;
        e->MSWord = std::make_unique<uMSWord::TMSWord>();
        e->MSWord->SD = storedata;
        e->MSWord->parser = parser;
        e->MSWord->dbm = Qvp->dbm;
        e->MSWord->QvProvider = Qvp;
        PJBulkPrintList.push_back(std::move(e));
        pjmsword = PJBulkPrintList.back()->MSWord.get();
    }
    uMSWord::TMSWord& w = *pjmsword;
    w.TransDesc = QStringLiteral("PrintJob");
    Trace(QStringLiteral("Printing document through MS Word - ") + formName);
    const QString gate = Var(QStringLiteral("doprint"));
    // Any folder in the form's file name is dropped; only the base name is used for the template
    // and the output.
    const QString templ = BaseNameOf(NameOf(root.Attributes(QStringLiteral("filename"))), QStringLiteral("template file name"));
    const qsizetype dot = templ.indexOf(u'.');
    const QString folder = savetofile.isEmpty() ? gf().StartPath + QStringLiteral("PrintJobs/") : savetofile;
    // The output takes the job id plus the template name from its first dot on. With job J7,
    // "invoice.dot" gives "J7.dot", while "invoice" without a dot gives "J7invoice".
    const QString output = folder + BaseNameOf(PrintJobId, QStringLiteral("print job id"))
                           + (dot < 0 ? templ : templ.mid(dot));
    const QString path = WriteTemplate(formName, templ);
    const TXMLNode source = root.ChildNodes().FindNode(QStringLiteral("datasource"));
    // The wrapper gives the loader a single root element, so a form without a datasource still
    // yields well-formed XML with nothing in it.
    w.PrintSQLS->LoadFromXML(QStringLiteral("<root>") + (source ? source.XML() : QString()) + QStringLiteral("</root>"));
    // An empty doprint or "t" in either case lets the document through. Any other text stops it
    // and becomes the failure message, so the variable can carry the reason.
    if (!gate.isEmpty() && gate.toLower() != QLatin1String("t")) {
        PrintJobException = gate;
        return;
    }
    // The settings and the output name are handed over before StartBulkPrint, so they are in place
    // when the document is started.
    w.AutoSize = AutoSize;
    w.AutoGrow = AutoGrow;
    w.DefaultDecimals = DefaultDecimals;
    w.ShowPrintDialog = ShowPrintDialog;
    w.GridTables = GridTables;
    w.SaveFile = output;
    w.StartBulkPrint(path, false);
    PrintJobException = w.PrintJobException;
    Trace(QStringLiteral("PrintDocToMSWord procedure ends. Form Name = ") + formName);
}
