// Jobs of a scheduling host: named jobs of qvpdef_jobs with their next run in Redis, the queue of
// scripts in qvscriptjobs, and the built-in bulk jobs.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// The value of a column of the open row, empty for a missing column.
QString Col(TXDS& x, const char* name)
{
    TXField* f = x.findfield(QLatin1String(name));
    return f ? f->AsString() : QString();
}

int IntOf(const QString& s)
{
    return StrToIntDef(Trim(s), 0);
}

// The date y-m-d; a day past the month's end tried again one, two and three days earlier.
QDate ValidDate(int y, int m, int d)
{
    for (int k = 0; k <= 3; ++k) {
        const QDate t(y, m, d - k);
        if (t.isValid())
            return t;
    }
    return QDate();
}

// Month m + add of year y, the year carried.
void StepMonths(int& y, int& m, int add)
{
    const int z = (m - 1) + add;
    y += z / 12;
    m = z % 12 + 1;
}

// A job id names its trace file: only a plain file name is taken.
bool PlainName(const QString& s)
{
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.\\- ]*$"));
    return ok.match(s).hasMatch() && !s.contains(QLatin1String(".."));
}

} // namespace

void TDoCoreAction::InstallScriptJobHandlers()
{
    TMarvexEVAL& p = *CoreParser;
    p.OnSaveJSONData = [this](const QString& j) { return SaveJSONData(j); };
    p.OnGetJsonValue = [this](const QString& j, const QString& c1, const QString& c2, const QString& c3,
                              const QString& c4, const QString& c5) { return GetJsonValue(j, c1, c2, c3, c4, c5); };
    p.OnSendEMail = [this](const QString& def, const QString& params) { SendEMail(def, params); };
    p.OnQvImport = [this](const QString& def, const QString& src, const QString& user) { QvImport(def, src, user); };
    p.OnQvExecuteAPI = [this](const QString& def) { return QvExecuteAPI(def); };
}

void TDoCoreAction::ExecuteScript(const QString& ScriptName)
{
    Error_msg.clear();
    Job_ScriptName = ScriptName;
    InstallScriptJobHandlers();
    CoreParser->raiseonactionerr = breakonerror;
    CoreParser->ForQvScript = true;
    try {
        if (ScriptDataFromTable) {
            RunScriptJobs();
        } else {
            if (!ScriptParamList.isEmpty())
                RegisterScriptParams();
            FillDefJobs();
            TStringList script;
            ReadJobDef(ScriptName, script);
            Trace(QStringLiteral("Expression : ") + script.Text());
            if (script.Count() > 0) {
                bool builtIn = false;
                for (const QString& d : DefJobsList)
                    if (SameText(d, ScriptName))
                        builtIn = true;
                if (builtIn) {
                    RunDefJob(ScriptName);
                } else {
                    CoreParser->SchJobid = SchJobid;
                    RunExprSet(script);
                }
            }
        }
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
    }
    CoreParser->ForQvScript = false;
    if (!Error_msg.isEmpty())
        throw EQvError(Error_msg);
}

void TDoCoreAction::ReadJobDef(const QString& JobName, TStringList& Script)
{
    Script.Clear();
    TDBManager& dbm = *qvp->dbm;
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    const QString L = gf().SQLLower;
    // The name is bound: a job name never becomes statement text.
    x->SetSqlText(QStringLiteral("select jobid,jname, exp_editor_jobscript, jobschedule, weekday, jday, jhrs, "
                                 "jminutes, ampm, noofhrs, noofmins, jobstartfrom from qvpdef_jobs  where ")
                  + L + QStringLiteral("(jname)=:jname and ") + L + QStringLiteral("(isactive)='t'"));
    x->AssignParam(0, LowerCase(JobName), QStringLiteral("c"));
    x->open();
    if (x->eof())
        return;
    Script.SetText(Col(*x, "exp_editor_jobscript"));
    if (!Col(*x, "jobschedule").isEmpty()) {
        FillWeekDays();
        SetNextJobSchedule(*x);
    }
}

QDateTime TDoCoreAction::NextJobRun(const TJobSchedule& s, const QDateTime& now)
{
    const QString schedule = LowerCase(s.jobschedule);
    const bool custom = schedule == QLatin1String("custom");
    const int day = IntOf(s.jday);
    const int H = IntOf(custom ? s.noofhrs : s.jhrs);
    const int M = IntOf(custom ? s.noofmins : s.jminutes);
    const bool pm = LowerCase(Trim(s.ampm)) == QLatin1String("pm");
    const QDate today = now.date();
    QDateTime T = now;
    int h = H, m = M;
    bool computed = false; // a custom time of day was summed: it is written even when it wrapped to 0
    const int dow = today.dayOfWeek() % 7 + 1; // 1 = Sunday ... 7 = Saturday
    if (schedule == QLatin1String("every day")) {
        T = now.addDays(1);
    } else if (schedule == QLatin1String("every week")) {
        if (Trim(s.weekday).isEmpty()) {
            T = now.addDays(7);
        } else {
            int pos = 0;
            for (int i = 0; i < WeekDaysList.size(); ++i)
                if (SameText(WeekDaysList[i], Trim(s.weekday))) {
                    pos = i % 7 + 1;
                    break;
                }
            const int d = pos - dow;
            T = now.addDays(d > 0 ? d : 7 + d);
        }
    } else if (schedule == QLatin1String("every month") || schedule == QLatin1String("every quarter")) {
        const bool quarter = schedule == QLatin1String("every quarter");
        int y = today.year(), mo = today.month(), d = today.day();
        if (day == 0) {
            StepMonths(y, mo, quarter ? 3 : 1);
        } else {
            d = day;
            if (quarter || day <= today.day())
                StepMonths(y, mo, quarter ? 3 : 1);
        }
        T = QDateTime(ValidDate(y, mo, d), QTime(0, 0, 0));
    } else {
        // Sums of exactly 24 hours or 60 minutes wrap as the larger ones do.
        const auto wrapHour = [&T](int& hh) {
            if (hh >= 24) {
                T = T.addDays(1);
                hh %= 24;
            }
        };
        if (H > 0) {
            computed = true;
            h = now.time().hour() + H;
            wrapHour(h);
            if (M > 0) {
                m = now.time().minute() + M;
                if (m >= 60) {
                    h += 1;
                    wrapHour(h);
                    m %= 60;
                }
            }
        } else if (M > 0) {
            computed = true;
            h = now.time().hour();
            m = now.time().minute() + M;
            if (m >= 60) {
                h += 1;
                wrapHour(h);
                m %= 60;
            }
        }
    }
    int hour = T.time().hour(), minute = T.time().minute();
    const int second = T.time().second();
    if (h > 0 || computed) {
        hour = h;
        minute = m;
    }
    if (custom && m > 0)
        minute = m;
    // "pm" moves a morning hour to the afternoon; an hour of 12 or more is already one.
    if (pm && hour < 12)
        hour += 12;
    return QDateTime(T.date(), QTime(hour % 24, minute % 60, second));
}

QString TDoCoreAction::NextRunKey(const QString& jobid, const QDateTime& next)
{
    const QString first = jobid.section(u'_', 0, 0);
    return QStringLiteral("new") + first + u'_' + QString::number(next.date().year())
           + next.toString(QStringLiteral("MMddHHmmss"));
}

QString TDoCoreAction::JobSentence(const QString& text)
{
    static const QLatin1String marker("@error*");
    // libpq's echo of the statement goes first, by its place (its words are in libpq's language).
    QString line = WithoutStatementEcho(text).simplified();
    if (line.startsWith(marker))
        line = line.mid(marker.size());
    // libpq's form: "ERROR:  <words>" (with its DETAIL), the statement line with its marker when
    // the text reached here already on one line, and the SQLSTATE in brackets.
    static const QRegularExpression raw(
        QStringLiteral("ERROR:\\s+(.+?)(?:\\s+LINE \\d+:.*?)?\\s*\\(([0-9A-Z]{5})\\)\\s*$"));
    const QRegularExpressionMatch m = raw.match(line);
    if (!m.hasMatch())
        return line;
    return line.left(m.capturedStart()) + QStringLiteral("the database refused it (SQLSTATE ") + m.captured(2)
           + QStringLiteral("): ") + m.captured(1);
}

void TDoCoreAction::CheckMailAccount(const TGeneralFunctions& g)
{
    QStringList settings;
    if (g.MailHost.trimmed().isEmpty())
        settings << QStringLiteral("the host");
    if (g.MailPort.trimmed().isEmpty())
        settings << QStringLiteral("the port");
    QStringList missing;
    if (!settings.isEmpty())
        missing << settings.join(QStringLiteral(" and ")) + QStringLiteral(" (the mail node of the settings)");
    if (g.MailFrom.trimmed().isEmpty())
        missing << QStringLiteral("the sender (the user's qvusers.email)");
    if (!missing.isEmpty())
        throw EQvError(QStringLiteral("Authentication details for sending mail are not found: missing ")
                       + missing.join(QStringLiteral(", and ")));
}

void TDoCoreAction::SetNextJobSchedule(TXDS& row)
{
    TJobSchedule s;
    s.jobschedule = Col(row, "jobschedule");
    s.weekday = Col(row, "weekday");
    s.jday = Col(row, "jday");
    s.jhrs = Col(row, "jhrs");
    s.jminutes = Col(row, "jminutes");
    s.ampm = Col(row, "ampm");
    s.noofhrs = Col(row, "noofhrs");
    s.noofmins = Col(row, "noofmins");
    const QDateTime now = Now ? Now() : QDateTime::currentDateTime();
    CoreParser->SetToRedis(NextRunKey(jobid, NextJobRun(s, now)), JobVal);
}

void TDoCoreAction::RegisterScriptParams()
{
    for (const QString& item : ScriptParamList) {
        const int open = item.indexOf(u'(');
        if (open < 0)
            continue; // no usable name
        const QString pname = Trim(item.left(open));
        if (pname.isEmpty())
            continue;
        QChar type = open + 1 < item.size() ? item.at(open + 1).toUpper() : QChar(u' ');
        if (type.isSpace() || type == u')' || type == u'=')
            type = u'C';
        const int eq = item.indexOf(u'=');
        const QString value = eq < 0 ? QString() : Trim(item.mid(eq + 1));
        CoreParser->RegisterVar(pname, type.toLower(), value);
    }
}

QString TDoCoreAction::EndedRunText()
{
    return QStringLiteral("Error: the run ended before it finished");
}

void TDoCoreAction::EndDeadScriptJobs()
{
    // Only a run holding the queue's lock sets a row "inprogress", so while this run holds it a
    // row in that state belongs to a run that died (killed, or its connection lost): the query of
    // waiting rows would never take it again, and nothing would ever report it.
    QStringList ids;
    {
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        x->SetSqlText(QStringLiteral("select jobid from qvscriptjobs where status = 'inprogress' order by jobid"));
        x->open();
        for (; !x->eof(); x->next())
            ids << x->fieldbyname(QStringLiteral("jobid"))->AsString();
        x->close();
    }
    for (const QString& id : std::as_const(ids)) {
        UpdateScriptJobStatus(id, EndedRunText(), false);
        EndedQueueRuns << Trim(id);
    }
}

void TDoCoreAction::RunScriptJobs()
{
    TStringList script;
    TDBManager& dbm = *qvp->dbm;
    // The status column's width is read once for the queue, not once per status written.
    FScriptStatusWidth.reset();
    if (HoldsQueueLock)
        EndDeadScriptJobs();
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(QStringLiteral("select * from qvscriptjobs where status = '' or status is null"));
    q->open();
    QString lastScript;
    bool loaded = false;
    for (q->CDS->First(); !q->CDS->Eof(); q->CDS->Next()) {
        const auto field = [&q](const char* n) {
            TField* f = q->CDS->FindField(QLatin1String(n));
            return f ? f->AsString() : QString();
        };
        jobid = field("jobid");
        SchJobid = jobid;
        const QString scriptName = field("scriptname");
        try {
            if (!PlainName(jobid))
                throw EQvError(QStringLiteral("The job id is not a plain file name: ") + jobid);
            const QString folder = gf().StartPath + QStringLiteral("QvScriptTrace/");
            QDir().mkpath(folder);
            if (gf().DoDebug)
                gf().DoDebug->filename = folder + jobid + QStringLiteral(".txt");
            UpdateScriptJobStatus(jobid, QStringLiteral("inprogress"), true);
            ScriptParamList = field("paramsnamevalue").split(u'~', Qt::SkipEmptyParts);
            if (!ScriptParamList.isEmpty())
                RegisterScriptParams();
            if (!loaded || scriptName != lastScript) {
                // A script that could not be read leaves nothing for the next row to reuse.
                loaded = false;
                ReadScriptDef(scriptName, script);
                lastScript = scriptName;
                loaded = true;
                Trace(QStringLiteral("Expression : ") + script.Text());
            }
            CoreParser->raiseonactionerr = breakonerror;
            RunExprSet(script);
        } catch (const std::exception& e) {
            // A failing row does not stop the queue; a failing status update does.
            UpdateScriptJobStatus(jobid, QStringLiteral("Error: ") + JobSentence(ErrorMessage(e)), false);
            continue;
        }
        UpdateScriptJobStatus(jobid, QStringLiteral("Completed"), false);
    }
    q->close();
}

void TDoCoreAction::ReadScriptDef(const QString& ScriptName, TStringList& Script)
{
    Script.Clear();
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select script,breakonerror from qvscriptdef where ") + gf().SQLLower
                  + QStringLiteral("(scriptname)=:sname"));
    x->AssignParam(0, LowerCase(ScriptName), QStringLiteral("c"));
    x->open();
    // A queued run of a script that is not there did nothing: it fails rather than completes.
    if (x->eof())
        throw EQvError(QStringLiteral("there is no script ") + ScriptName + QStringLiteral(" in qvscriptdef"));
    breakonerror = LowerCase(Trim(Col(*x, "breakonerror"))) == QLatin1String("t");
    Script.SetText(Col(*x, "script"));
}

void TDoCoreAction::UpdateScriptJobStatus(const QString& JobId, const QString& Status, bool IsStart)
{
    TDBManager& dbm = *qvp->dbm;
    const QString now = DateTimeToStr(dbm.GetServerDateTime());
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->Edit(QStringLiteral("QvScriptJobs"), QStringLiteral(" jobid = :jobid"), {{QStringLiteral("jobid"), JobId}});
    // The table is made with a status of 4000 characters.
    if (!FScriptStatusWidth && Status.size() > 1)
        FScriptStatusWidth = ActionJobs::ColumnWidth(dbm, QStringLiteral("QvScriptJobs"), QStringLiteral("status"), 4000);
    x->Submit(QStringLiteral("status"), FScriptStatusWidth ? ActionJobs::FitWidth(Status, *FScriptStatusWidth) : Status,
              QStringLiteral("c"));
    x->Submit(IsStart ? QStringLiteral("StartTime") : QStringLiteral("EndTime"), now, QStringLiteral("d"));
    x->Post();
}

void TDoCoreAction::FillWeekDays()
{
    WeekDaysList << QStringLiteral("Sunday") << QStringLiteral("Monday") << QStringLiteral("Tuesday")
                 << QStringLiteral("Wednesday") << QStringLiteral("Thursday") << QStringLiteral("Friday")
                 << QStringLiteral("Saturday");
}

void TDoCoreAction::FillDefJobs()
{
    DefJobsList << QStringLiteral("bulkprint") << QStringLiteral("bulkemail") << QStringLiteral("bulkactonoverdue")
                << QStringLiteral("bulkapproval") << QStringLiteral("bulkhtmlreport")
                << QStringLiteral("bulkrepostgenmap");
}

void TDoCoreAction::RunDefJob(const QString& JobName)
{
    const QString n = LowerCase(JobName);
    if (n == QLatin1String("bulkprint"))
        BulkPrinting(QString());
    else if (n == QLatin1String("bulkemail"))
        BulkEmail();
    else if (n == QLatin1String("bulkactonoverdue"))
        ActOnOverDue(QString());
    else if (n == QLatin1String("bulkapproval"))
        BulkApprove();
    else if (n == QLatin1String("bulkhtmlreport"))
        LoadHtmlReport();
    else if (n == QLatin1String("bulkrepostgenmap"))
        RepostGenmap();
}
