#include "uHeadlessJob.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "ProgramFolder.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uAppTables.h"
#include "uAppVars.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uLostConnection.h"
#include "uMarvexQuery.h"
#include "uQvProvider.h"
#include "RealFolder.h"
#include "RunLock.h"
#include "uRoles.h"
#include "uSessionLock.h"
#include "uStructDef.h"
#include "uQvpmanager.h"
#include "uXDS.h"
#include "uXSMTP.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>
#include <sys/stat.h>
#include <map>
#include <optional>
#include <memory>
#include <set>

namespace {

const char* const kUsage =
    "Usage:\n"
    "  qvpmanager --run-job <name> --app <application> --user <user> [--jobid <id>] [--jobval <value>]\n"
    "             [--schjobid <id>] [--param name(T)=value ...] [--report-table <table>]\n"
    "             [--password-file <file>]\n"
    "  qvpmanager --run-job --queue --app <application> --user <user> [--password-file <file>]\n"
    "  qvpmanager --files-to-db --app <application> --user <user> [--password-file <file>]\n"
    "  qvpmanager --help\n"
    "\n"
    "Runs a job of the application without windows, in the folder holding qvapps.xml.\n"
    "  --run-job <name>      the active job of that name in qvpdef_jobs (bulkemail, bulkhtmlreport,\n"
    "                        bulkprint, bulkactonoverdue, bulkapproval, bulkrepostgenmap or a script job)\n"
    "  --queue               works the waiting rows of qvscriptjobs instead of a named job\n"
    "  --files-to-db         stores the files of the folder Qvp_FilesToDB in qvp_files\n"
    "  --app <application>   the application's entry in qvapps.xml of the current folder\n"
    "  --user <user>         an active user of the application with the role default\n"
    "  --password-file <f>   the user's password on the first line of a file only its owner may read;\n"
    "                        without it the first line of standard input\n"
    "  --report-table <t>    the table of bulkhtmlreport's rows (default qvp_reportjobs)\n"
    "  --jobid, --jobval, --schjobid, --param name(T)=value   the job's fields and parameters\n"
    "A failure writes one line to standard error and exits with 1.\n";

// The value following option name; empty when absent or when another option follows instead
// (so "--run-job --app x" names no job, rather than the job "--app").
QString Option(const QStringList& args, const char* name)
{
    const int i = args.indexOf(QLatin1String(name));
    if (i < 0 || i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--")))
        return QString();
    return args[i + 1];
}

// The options the runner takes: those that take a value, and the flags.
const char* const kValueOptions[] = {"--run-job", "--app",    "--user",         "--jobid",        "--jobval",
                                     "--schjobid", "--param", "--report-table", "--password-file"};
const char* const kFlagOptions[] = {"--queue", "--files-to-db", "--help"};

// Refuses what the runner does not take, before anything runs: an unknown option, or a word no
// option takes. A password is never an argument (other users of the machine see the command
// lines of its processes).
void CheckOptions(const QStringList& args)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password=")))
            throw EQvError(QStringLiteral("The option --password is not taken: a password never goes on the command "
                                          "line. Give it with --password-file <file> (readable only by its owner) "
                                          "or on the first line of standard input."));
        bool takesValue = false, known = false;
        for (const char* o : kValueOptions)
            if (a == QLatin1String(o))
                known = takesValue = true;
        for (const char* o : kFlagOptions)
            if (a == QLatin1String(o))
                known = true;
        if (!known) {
            if (a.startsWith(QLatin1String("-")))
                throw EQvError(QStringLiteral("Unknown option ") + a);
            throw EQvError(QStringLiteral("Unexpected argument ") + a + QStringLiteral(": no option takes it"));
        }
        if (takesValue && i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
            ++i;
    }
}

// An id the run hands on (it names trace and log files): letters, digits, "_" and "-".
void CheckPlainId(const QString& option, const QString& value)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,50}$"));
    if (!value.isEmpty() && !plain.match(value).hasMatch())
        throw EQvError(QStringLiteral("The value of ") + option
                       + QStringLiteral(" may hold only letters, digits, \"_\" and \"-\" (at most 50): ") + value);
}

QStringList Options(const QStringList& args, const char* name)
{
    QStringList out;
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String(name) && !args[i + 1].startsWith(QLatin1String("--")))
            out << args[i + 1];
    return out;
}

// The application must be an entry of qvapps.xml in the current folder; the connection registry
// would otherwise write an empty list there and answer with a database-type message.
void CheckApplicationListed(const QString& app)
{
    const QString list = QDir::current().absoluteFilePath(QStringLiteral("qvapps.xml"));
    if (!QFile::exists(list))
        throw EQvError(QStringLiteral("The application ") + app + QStringLiteral(" is not in ") + list
                       + QStringLiteral(": the file does not exist (run the job in the folder that holds it)"));
    const IXMLDocument doc = LoadAppListFile(list);
    const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
    const TXMLNode entry = root.IsNull() ? TXMLNode() : root.ChildNodes().FindNode(app);
    if (entry.IsNull() || entry.ChildNodes().FindNode(QStringLiteral("db")).IsNull())
        throw EQvError(QStringLiteral("The application ") + app + QStringLiteral(" is not in ") + list);
}

// The password: the first line of the file, which only its owner may read or write, or the
// first line of standard input.
QString ReadPassword(const QString& file)
{
    if (!file.isEmpty()) {
        QFile f(file);
        const QFileDevice::Permissions p = f.permissions();
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther;
        if (!f.exists())
            throw EQvError(QStringLiteral("The password file does not exist: ") + file);
        if (p & others)
            throw EQvError(QStringLiteral("The password file may be readable only by its owner: ") + file);
        if (!f.open(QIODevice::ReadOnly))
            throw EQvError(QStringLiteral("Cannot read the password file: ") + file);
        return QString::fromUtf8(f.readLine()).trimmed();
    }
    QTextStream in(stdin);
    return in.readLine().trimmed();
}

// Moves x to the qvusers row whose stored name is exactly user: the server's collation (MariaDB's
// ignores case and trailing blanks) plays no part in whom the run signs in as.
bool ExactUserRow(TXDS& x, const QString& user)
{
    for (; !x.eof(); x.next())
        if (x.fieldbyname(QStringLiteral("username"))->AsString() == user)
            return true;
    return false;
}

bool CheckAppUser(TDBManager& dbm, const QString& user, const QString& password)
{
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select * from qvusers where username = :u"));
    x->AssignParam(0, user, QStringLiteral("c"));
    x->open();
    bool ok = false;
    if (ExactUserRow(*x, user)) {
        const QString stored = Trim(x->fieldbyname(QStringLiteral("password"))->AsString());
        const QString digest = TAppTables::PasswordDigest(password);
        TXField* accesscode = x->findfield(QStringLiteral("accesscode"));
        const QString code = accesscode ? accesscode->AsString() : QString();
        if (x->findfield(QStringLiteral("pwd")) && accesscode && !code.isEmpty())
            ok = dbm.gf->EncryptPassword(digest, code) == stored;
        if (!ok)
            ok = digest == stored;
        if (!ok)
            ok = dbm.gf->EncryptStr(password) == stored;
    }
    x->close();
    return ok;
}

// The user's roles in qvuserlevelgroups whose period holds the server's current time: a row
// counts from its startdate to its enddate, an empty bound being open. Tables without the
// period columns count every row. Only rows of exactly that name count.
QStringList CurrentRoles(TDBManager& dbm, const QString& user)
{
    std::unique_ptr<TXDS> r(dbm.GetXDS(nullptr));
    r->SetSqlText(QStringLiteral("select * from qvuserlevelgroups where username = :u"));
    r->AssignParam(0, user, QStringLiteral("c"));
    r->open();
    const bool period = r->findfield(QStringLiteral("startdate")) && r->findfield(QStringLiteral("enddate"));
    QStringList roles;
    if (!period)
        for (; !r->eof(); r->next())
            if (r->fieldbyname(QStringLiteral("username"))->AsString() == user)
                roles << r->fieldbyname(QStringLiteral("usergroup"))->AsString();
    r->close();
    if (!period)
        return roles;
    // The server compares its own clock with the stored bounds: no date text goes through the
    // program's formats, and the program's clock plays no part.
    std::unique_ptr<TXDS> p(dbm.GetXDS(nullptr));
    p->SetSqlText(QStringLiteral("select username, usergroup from qvuserlevelgroups where username = :u "
                                 "and (startdate is null or startdate <= current_timestamp) "
                                 "and (enddate is null or enddate >= current_timestamp)"));
    p->AssignParam(0, user, QStringLiteral("c"));
    p->open();
    for (; !p->eof(); p->next())
        if (p->fieldbyname(QStringLiteral("username"))->AsString() == user)
            roles << p->fieldbyname(QStringLiteral("usergroup"))->AsString();
    p->close();
    return roles;
}

// Jobs run scripts that may change any row, so the runner takes only an administrator: a user
// who is active (the flags active and actflag, where the table has them, are "t" in any case,
// null or empty) and whose stored roles (the user's own group and the rows of
// qvuserlevelgroups whose period holds now) include "default".
bool MayRunJobs(TDBManager& dbm, const QString& user)
{
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select * from qvusers where username = :u"));
    x->AssignParam(0, user, QStringLiteral("c"));
    x->open();
    if (!ExactUserRow(*x, user))
        return false;
    for (const char* flag : {"active", "actflag"})
        if (TXField* f = x->findfield(QLatin1String(flag))) {
            const QString v = Trim(f->AsString());
            if (!v.isEmpty() && v.compare(QLatin1String("t"), Qt::CaseInsensitive) != 0)
                return false;
        }
    QStringList roles;
    if (TXField* g = x->findfield(QStringLiteral("usergroup")))
        roles << g->AsString();
    x->close();
    roles << CurrentRoles(dbm, user);
    return HasRole(roles.join(u','), QStringLiteral("default"));
}

// A text as one line: line breaks and tabs (libpq's messages bring both) become single blanks.
QString OneLine(const QString& text)
{
    return QString(text).simplified();
}

void Fail(const QString& message)
{
    std::fputs(TDoCoreAction::JobSentence(message).toLocal8Bit().constData(), stderr);
    std::fputs("\n", stderr);
}

// What a run that is no failure tells (work it left to another run): one line on standard output.
void Say(const QString& message)
{
    std::fputs(OneLine(message).toLocal8Bit().constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// The job tables a run needs, with what they must hold: an application made in the window has
// none of them (they belong to the designer side).
void NeedTable(TQvProvider& qvp, const char* table, const QString& run, const char* holds)
{
    if (!qvp.TableFound(QLatin1String(table)))
        throw EQvError(QStringLiteral("The application has no table ") + QLatin1String(table) + QStringLiteral(", so ")
                       + run + QStringLiteral(" cannot run: the table must hold ") + QLatin1String(holds)
                       + QStringLiteral(" (see README.md, section \"What it does\", the list after \"A job needs\")."));
}

// The engine runs nothing, and says nothing, for a name without an active row: the runner looks
// the job up itself first. The row's own jobid.
QString CheckNamedJob(TDBManager& dbm, TQvProvider& qvp, const QString& job)
{
    NeedTable(qvp, "qvpdef_jobs", QStringLiteral("the job ") + job,
              "one row per job: jname, isactive 't', exp_editor_jobscript (the script, or any line for a "
              "built-in job) and the schedule columns jobid, jobschedule, weekday, jday, jhrs, jminutes, ampm, "
              "noofhrs, noofmins, jobstartfrom");
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select jobid, exp_editor_jobscript from qvpdef_jobs where ") + dbm.gf->SQLLower
                  + QStringLiteral("(jname) = :n and ") + dbm.gf->SQLLower + QStringLiteral("(isactive) = 't'"));
    x->AssignParam(0, LowerCase(job), QStringLiteral("c"));
    x->open();
    if (x->eof())
        throw EQvError(QStringLiteral("The job ") + job
                       + QStringLiteral(" cannot run: there is no active job of that name in qvpdef_jobs (jname ") + job
                       + QStringLiteral(", isactive 't')"));
    const bool empty = Trim(x->fieldbyname(QStringLiteral("exp_editor_jobscript"))->AsString()).isEmpty();
    const QString jobid = Trim(x->fieldbyname(QStringLiteral("jobid"))->AsString());
    x->close();
    if (empty)
        throw EQvError(QStringLiteral("The job ") + job
                       + QStringLiteral(" has an empty exp_editor_jobscript in qvpdef_jobs: nothing would run"));
    return jobid;
}

// The queue table a built-in job (or --queue) takes its rows from, lower-cased; empty for a
// script job. Jobs that share a table share its lock: bulkapproval and bulkactonoverdue (the
// overdue job closes queued approvals), and both modes of bulkrepostgenmap.
QString QueueTableOfJob(const QString& name, bool queue, const QString& reportTable)
{
    if (queue)
        return QStringLiteral("qvscriptjobs");
    if (name == QLatin1String("bulkemail"))
        return QStringLiteral("qvp_mailjobs");
    if (name == QLatin1String("bulkhtmlreport"))
        return LowerCase(reportTable);
    if (name == QLatin1String("bulkapproval") || name == QLatin1String("bulkactonoverdue"))
        return QStringLiteral("qvp_bulkapproval");
    if (name == QLatin1String("bulkprint"))
        return QStringLiteral("qvprinting");
    if (name == QLatin1String("bulkrepostgenmap"))
        return QStringLiteral("repostgenmap");
    return QString();
}

// The mail account of a run: the settings' mail node (host, port, userid, password), as the
// workflow takes it, and the signed-in user's address as the sender.
void SetMailAccount(TDBManager& dbm, const QString& user)
{
    TGeneralFunctions& g = *dbm.gf;
    if (g.mailprops) {
        const auto child = [&](const char* n) {
            const TXMLNode c = g.mailprops.ChildNodes().FindNode(QLatin1String(n));
            return c ? c.Text() : QString();
        };
        g.MailHost = child("host");
        g.MailPort = child("port");
        g.MailUserId = child("userid");
        g.MailPassword = child("password");
    }
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->SetSqlText(QStringLiteral("select email from qvusers where username = :u"));
    x->AssignParam(0, user, QStringLiteral("c"));
    x->open();
    if (!x->eof())
        g.MailFrom = Trim(x->fieldbyname(QStringLiteral("email"))->AsString());
    x->close();
}

// A column of the job row the engine stands on; the report job reads its rows buffered.
QString RowText(TXDS& row, const char* column)
{
    if (row.buffered()) {
        TField* f = row.CDS->FindField(QLatin1String(column));
        return f ? Trim(f->AsString()) : QString();
    }
    TXField* f = row.findfield(QLatin1String(column));
    return f ? Trim(f->AsString()) : QString();
}

// The report job's iview rows: the query engine runs the iview with the row's parameters
// (iviewparams, name(T)=value separated by "~") and stores its page in the row's table
// (tablename, the HTML table of the record reports: JobId, IviewName, htmlcode). An iview mail
// needs nothing here: the mail sender loads the iview by its name itself.
void LoadIviewForJob(TQvProvider& qvp, const QString& jobid, const QString& name, TMarvexEVAL* parent, TXDS* row,
                     bool asHtml)
{
    if (!asHtml || !row)
        return;
    const QString table = RowText(*row, "tablename");
    if (table.isEmpty())
        throw EQvError(QStringLiteral("The report row of the iview ") + name
                       + QStringLiteral(" names no table for its page (column tablename)"));
    std::unique_ptr<TXDS> font(qvp.dbm->GetXDS(nullptr));
    font->SetBuffered(true);
    TMarvexQuery iview(&qvp);
    iview.dbm = qvp.dbm;
    iview.QvProvider = &qvp;
    iview.ShowAsHtml = true;
    iview.ToSaveHtmlInTable = true;
    iview.HtmlTableName = table;
    iview.HtmlJobId = Trim(jobid);
    iview.SetStringGrid(nullptr);
    iview.GetParamValue = nullptr;
    iview.SortIView = nullptr;
    iview.OnLoadtstruct = nullptr;
    iview.paramvalues = TXMLNode();
    iview.fontCDS = font.get();
    iview.displayParamWin = false;
    iview.ParamsGiven = true;
    iview.FromLoadIview = true;
    for (const QString& item : RowText(*row, "iviewparams").split(u'~', Qt::SkipEmptyParts)) {
        const qsizetype open = item.indexOf(u'(');
        const qsizetype eq = item.indexOf(u'=');
        if (open <= 0 || eq < 0)
            continue;
        const QString type = item.mid(open + 1, 1).trimmed().toUpper();
        iview.parser->RegisterVar(item.left(open).trimmed(), type.isEmpty() ? QChar(u'C') : type.at(0),
                                  item.mid(eq + 1).trimmed());
    }
    iview.ParentParser = parent;
    iview.purpose.clear();
    iview.bPerfData = false;
    iview.Open(name, QString());
    iview.ExecuteQuery();
}

// The rows of a job table a run is to work (by key), and afterwards which of them it marked
// failed, so the exit status can say so.
struct TRowWatch {
    // who: a column naming what a failed row was for (a mail's addresses, a queued run's id), or
    // empty. prefix: what every failed row's message starts with (a queued run's "Error: "), said
    // once by the line's "failed:".
    QString table, key, failed, message, who, prefix;
    std::set<QString> waiting;

    void Before(TDBManager& dbm, TQvProvider& qvp, const QString& waitingWhere)
    {
        if (table.isEmpty() || !qvp.TableFound(table))
            return;
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        x->SetSqlText(QStringLiteral("select ") + key + QStringLiteral(" from ") + table + QStringLiteral(" where ")
                      + waitingWhere);
        x->open();
        for (; !x->eof(); x->next())
            waiting.insert(Trim(x->fieldbyname(key)->AsString()));
        x->close();
    }
    // "<n> of <m> <what> failed: <first message>", empty when none failed. Rows the run marked
    // as left by a run that died (ended, with that status) are named together first.
    QString After(TDBManager& dbm, const QString& what, const QStringList& ended = {}, const QString& endedStatus = {})
    {
        if (waiting.empty())
            return QString();
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        x->SetSqlText(QStringLiteral("select ") + key + u',' + message + (who.isEmpty() ? QString() : u',' + who)
                      + QStringLiteral(" from ") + table + QStringLiteral(" where ") + failed + QStringLiteral(" order by ")
                      + key);
        x->open();
        const auto said = [this](const QString& status) {
            return TDoCoreAction::JobSentence(status.startsWith(prefix) ? status.mid(prefix.size()) : status);
        };
        int n = 0;
        QString first;
        for (; !x->eof(); x->next())
            if (waiting.count(Trim(x->fieldbyname(key)->AsString()))) {
                if (n++ == 0) {
                    first = said(x->fieldbyname(message)->AsString());
                    const QString whom = who.isEmpty() ? QString() : OneLine(x->fieldbyname(who)->AsString());
                    if (!whom.isEmpty())
                        first = whom + QStringLiteral(": ") + first;
                }
            }
        x->close();
        if (!ended.isEmpty())
            first = ended.join(QStringLiteral(", ")) + QStringLiteral(": ") + said(endedStatus);
        return TDoCoreAction::RowsFailedText(n, int(waiting.size()), what, first);
    }
};

// How the rapid imports the run itself started ended: a job whose workers failed, or whose rows
// failed, ends "Error" and returns normally, so nothing else of the run tells of it. "the rapid
// import <id> ended with the status "<status>": <remarks>", empty when every one ended
// "Success".
QString ImportOutcome(TDBManager& dbm, TQvProvider& qvp, const QStringList& ids)
{
    if (ids.isEmpty() || !qvp.TableFound(QStringLiteral("qvimpjobs")))
        return QString();
    for (const QString& id : ids) {
        std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
        x->SetSqlText(QStringLiteral("select status from qvimpjobs where jobid = :j"));
        x->AssignParam(0, id, QStringLiteral("c"));
        x->open();
        const bool found = !x->eof();
        const QString status = found ? Trim(x->fieldbyname(QStringLiteral("status"))->AsString()) : QString();
        x->close();
        // A job that failed before its row was written has said so through the engine's log.
        if (!found || status == QLatin1String("Success"))
            continue;
        QString remarks;
        if (qvp.TableFound(QStringLiteral("qvimpdatauploadjobs"))) {
            std::unique_ptr<TXDS> r(dbm.GetXDS(nullptr));
            r->SetSqlText(QStringLiteral("select remarks from qvimpdatauploadjobs where jobid = :j"));
            r->AssignParam(0, id, QStringLiteral("c"));
            r->open();
            if (!r->eof())
                remarks = TDoCoreAction::JobSentence(r->fieldbyname(QStringLiteral("remarks"))->AsString());
            r->close();
        }
        QString line = QStringLiteral("the rapid import ") + id + QStringLiteral(" ended with the status \"") + status
                       + u'"';
        // A failed load carries its reason in the status; the workers' failure is in the remarks.
        if (!status.startsWith(QLatin1String("Error-")) && !remarks.isEmpty())
            line += QStringLiteral(": ") + remarks;
        return line;
    }
    return QString();
}

// A job run has one program folder, the one it was started in (which holds qvapps.xml and the
// password files): every file it reads or writes lies there, and nothing beside the executable,
// whose folder its account may not write. A QVPMANAGER_HOME naming another folder is said and
// passed by.
void UseStartFolder()
{
    const QString started = QDir::cleanPath(QDir::currentPath());
    const QString home = qEnvironmentVariable("QVPMANAGER_HOME");
    SetProgramFolder(started);
    if (home.isEmpty())
        return;
    const QFileInfo named(home);
    const QString same = named.exists() ? named.canonicalFilePath() : QString();
    if (same != QFileInfo(started).canonicalFilePath())
        Say(QStringLiteral("QVPMANAGER_HOME names the folder ") + QDir::cleanPath(named.absoluteFilePath())
            + QStringLiteral(", but a job run keeps its files in the folder it was started in: ") + started);
}

// A run as root in a folder another account owns would leave folders of root's (the lock,
// error log and temp folders, the drop folder's work, Success and Fail folders) that every later
// run of that account fails on: such a run is refused before it makes anything, naming the
// owner. Only a folder that exists is looked at (one that does not is made by no one else).
void RefuseRootInAnotherAccountsFolder(const QStringList& folders)
{
    for (const QString& folder : folders) {
        struct stat st {};
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
            continue;
        // (Empty unless this run is root's and the owner another account.)
        if (const QString refused = RootInAnotherAccountsFolder(folder, st.st_uid); !refused.isEmpty())
            throw EQvError(refused);
    }
}

} // namespace

bool IsHeadlessJob(const QStringList& args)
{
    // Any long option: the window takes none, so an unknown one is refused with the usage text
    // instead of opening the window.
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("--")))
            return true;
    return false;
}

int RunHeadlessJob(const QStringList& args)
{
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        CheckOptions(args);
    } catch (const std::exception& e) {
        Fail(ErrorMessage(e));
        std::fputs(kUsage, stderr);
        return 1;
    }
    UseStartFolder();
    const QString job = Option(args, "--run-job");
    const QString app = Option(args, "--app");
    const QString user = Option(args, "--user");
    const bool filesToDb = args.contains(QLatin1String("--files-to-db"));
    const bool queue = args.contains(QLatin1String("--queue"));
    const QString what = filesToDb ? QStringLiteral("files-to-db") : queue ? QStringLiteral("queue") : job;
    // Until the job is looked up (whose refusals name it), a refusal says which job it stopped.
    bool beforeLookup = false;
    try {
        {
            const QString start = QDir::cleanPath(QDir::currentPath());
            QStringList written{start};
            if (filesToDb)
                written << start + QStringLiteral("/Qvp_FilesToDB");
            RefuseRootInAnotherAccountsFolder(written);
        }
        if (app.isEmpty())
            throw EQvError(QStringLiteral("Application name should not be empty"));
        if (user.isEmpty())
            throw EQvError(QStringLiteral("User name should not be empty"));
        if (!filesToDb && job.isEmpty() && !queue)
            throw EQvError(QStringLiteral("Job name should not be empty"));
        CheckPlainId(QStringLiteral("--schjobid"), Option(args, "--schjobid"));
        beforeLookup = true;
        const QString password = ReadPassword(Option(args, "--password-file"));
        if (password.isEmpty())
            throw EQvError(QStringLiteral("Password should not be empty"));
        CheckApplicationListed(app);

        const QString folder = QDir::currentPath() + u'/';
        // What this run's job logs, whatever other runs write into the same log file meanwhile
        // (it outlives the session, which may log while it closes).
        QString firstLogged;
        // Every session of the run, its own and its workers', passes by the server's idle limits.
        SetJobRunSessions(true);
        auto dbm = std::make_unique<TDBManager>();
        TGeneralFunctions& gf = *dbm->gf;
        QDir().mkpath(folder + QStringLiteral("Errorslog"));
        const QString errorLog = folder + QStringLiteral("Errorslog/qvpjoberrorlog.txt");
        gf.DoDebug->Qvp_logfname = errorLog;
        // The local settings the window reads at its sign-in (the CA file of mail and HTTP
        // clients among them), from the same folder.
        TfmQvpmanger::LoadLocalPropsFile(gf, folder, false);
        gf.connectionname = app;
        gf.AppName = app;
        // A connection number of the run's own, as every session that writes application data
        // takes one: the record ids, job ids and serial numbers it draws carry it, so two runs
        // started in the same second never draw the same.
        dbm->remoteOpen = true;
        // The server is named as the application's entry gives it (dbcon: host and port).
        // The sign-in is a user's (its password is presented as a user's), so its settings load
        // takes the system's separators and, for an application's "." grouping, replaces the
        // process-wide format settings; a service's keeps both as they were, and the run is one.
        const TFormatSettings programs = FormatSettings();
        const QString decimal = gf.LocDecimalSeparator, grouping = gf.LocThousandSeparator;
        ConnectToApplication(*dbm, app);
        FormatSettings() = programs;
        gf.LocDecimalSeparator = decimal;
        gf.LocThousandSeparator = grouping;
        if (!CheckAppUser(*dbm, user, password))
            throw EQvError(QStringLiteral("Invalid Username or Password"));
        if (!MayRunJobs(*dbm, user))
            throw EQvError(QStringLiteral("The user ") + user
                           + QStringLiteral(" may not run jobs: only an active user with the role default can."));
        // A service session: no user at a screen.
        gf.username = user;
        gf.IsService = true;
        gf.StartPath = folder;
        gf.marvexpath = folder;
        // A runner's own program folder may hold only qvapps.xml and the password files: the
        // definition cache and temp are made as the window makes them.
        TfmQvpmanger::MakeLocalFolders(gf);
        // A run killed while it sent a mail left that send's folder (with its copies of the
        // attachments); the sends still going on, of a window or another run, keep theirs.
        TXSMTP::RemoveEndedSendFolders(folder + QStringLiteral("temp/"));
        gf.Qvp_logstr = DateTimeToStr(Now()) + QStringLiteral(" :") + user;
        gf.userroles = QStringLiteral("default");
        TQvProvider provider(dbm.get());
        const QString name = LowerCase(job);
        beforeLookup = false;
        QString definedJobid;
        if (queue && !filesToDb) {
            NeedTable(provider, "qvscriptjobs", QStringLiteral("the queue"),
                      "the queued runs: jobid, scriptname, paramsnamevalue, status (empty while waiting), starttime, "
                      "endtime");
        } else if (!filesToDb) {
            definedJobid = CheckNamedJob(*dbm, provider, job);
        }
        SetMailAccount(*dbm, user);
        const QString reportTable = Trim(Option(args, "--report-table")).isEmpty()
                                        ? QStringLiteral("qvp_reportjobs")
                                        : Trim(Option(args, "--report-table"));
        // One run at a time works a queue, whatever its --jobid, from whichever program folder or
        // machine: a second run would take the rows the first has not marked yet and send, store
        // or run them again. The server keeps the lock for this session to the end of the run and
        // frees it when the session ends or is lost; a session made again would not hold it, so
        // while it is held a lost connection ends the run instead. (The refusal is made first so
        // that the lock is released while it still stands.)
        std::optional<TReconnectRefusal> withoutReconnect;
        TSessionLock queueLock(*dbm);
        const QString queueTable = filesToDb ? QString() : QueueTableOfJob(name, queue, reportTable);
        const QString lostLock = QStringLiteral("the connection to the database was lost while this run held the "
                                                "lock of the queue ")
                                 + queueTable
                                 + QStringLiteral(": the run ends, and the rows it had not begun wait for the next run");
        if (!queueTable.isEmpty()) {
            TSessionLock::TOutcome taken = TSessionLock::TOutcome::Held;
            try {
                // A runner of the previous build names the queue's lock without the secret: both
                // keys are held, so that runs of the two builds never work the queue together.
                taken = queueLock.TakeWithEarlierKey(QStringLiteral("queue/") + queueTable);
            } catch (const ESessionLockFailed& e) {
                // Neither taken nor held by another run: nothing may run unguarded.
                throw EQvError(QStringLiteral("The job ") + what + QStringLiteral(" cannot run: ") + e.Message());
            }
            if (taken == TSessionLock::TOutcome::Held) {
                // Only a live run of this application is left to: a foreign holder, or one whose
                // server process no longer answers, would keep the queue for good.
                const QString refused = queueLock.Refusal(QStringLiteral("the queue ") + queueTable);
                if (!refused.isEmpty())
                    throw EQvError(QStringLiteral("The job ") + what + QStringLiteral(" cannot run: ") + refused);
                Say(QStringLiteral("Another run") + queueLock.HolderStart() + QStringLiteral(" is working the queue ")
                    + queueTable + QStringLiteral(" of the application ") + app + QStringLiteral(": this run of the job ")
                    + what + QStringLiteral(" leaves it to it"));
                return 0;
            }
            withoutReconnect.emplace(dbm->Connection, [lostLock] { throw ELostConnection(lostLock); });
        }
        // What the job's kind marks failed in its own table.
        TRowWatch rows;
        QString rowKind;
        if (queue && !filesToDb) {
            rows = {QStringLiteral("qvscriptjobs"), QStringLiteral("jobid"), QStringLiteral("status like 'Error%'"),
                    QStringLiteral("status"), QStringLiteral("jobid"), QStringLiteral("Error: "), {}};
            // With the lock held, the rows left "inprogress" are those of a run that died: this
            // run marks them failed, and they count among its rows.
            rows.Before(*dbm, provider, QStringLiteral("status = '' or status is null or status = 'inprogress'"));
            rowKind = QStringLiteral("queued runs");
        } else if (name == QLatin1String("bulkemail")) {
            rows = {QStringLiteral("qvp_mailjobs"), QStringLiteral("jobid"), QStringLiteral("status = 2"),
                    QStringLiteral("errormessage"), QStringLiteral("mailto"), {}, {}};
            rows.Before(*dbm, provider, QStringLiteral("status = 0"));
            rowKind = QStringLiteral("mails");
        } else if (name == QLatin1String("bulkhtmlreport")) {
            rows = {reportTable, QStringLiteral("jobid"), QStringLiteral("status = 2"), QStringLiteral("errormessage"),
                    {}, {}, {}};
            static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
            if (plain.match(reportTable).hasMatch())
                rows.Before(*dbm, provider, QStringLiteral("status = 0"));
            rowKind = QStringLiteral("reports");
        }
        const QString drop = folder + QStringLiteral("Qvp_FilesToDB/");
        const QString noDrop = QStringLiteral("The folder ") + drop
                               + QStringLiteral(" does not exist: files-to-db takes the files to store from there");
        if (filesToDb && !QFileInfo(drop).isDir())
            throw EQvError(noDrop);
        // One run of this program folder at a time stores a drop folder (a timer that overlaps
        // itself leaves it at once); runs of other program folders or machines meet in the claims
        // FilesToDB makes. The lock lies in the program's own lock folder, named by the drop
        // folder's device and inode: in the drop folder others write, another account could hold
        // it.
        TRunLock folderLock;
        if (filesToDb) {
            const TRunLock::TOutcome taken = folderLock.Take(folder, QStringLiteral("filestodb"), drop);
            if (taken == TRunLock::TOutcome::Held) {
                Say(QStringLiteral("Another run is storing the files of ") + drop
                    + QStringLiteral(": this run leaves them to it"));
                return 0;
            }
            if (taken == TRunLock::TOutcome::Refused)
                throw EQvError(folderLock.Refusal()
                               + QStringLiteral(": files-to-db needs it to keep other runs off the folder"));
            if (taken != TRunLock::TOutcome::Taken)
                throw EQvError(noDrop);
        }
        // From here on, what the run logs is the job's (the sign-in's own probes before it are
        // not).
        gf.DoDebug->OnLog = [&firstLogged](const QString& line) {
            // libpq's echo of a statement is told by its place, which the one line loses.
            if (firstLogged.isEmpty() && !Trim(line).isEmpty())
                firstLogged = OneLine(WithoutStatementEcho(line));
        };
        QString failure;
        QStringList imports, leftToOthers, endedRuns;
        QString rowsFailed, filesFailed;
        {
            TDoCoreAction engine(&provider);
            engine.isScheduled = true;
            // What the engine leaves to its host, for the jobs a run reaches: the report job's
            // table, the iview pages of report rows, and the structure loader of savedatatoappdb.
            engine.Qvp_ReportJob_Table = reportTable;
            engine.LoadIview = [&engine, &provider](const QString& iname, TMarvexEVAL* p, TXDS* row, bool asHtml) {
                LoadIviewForJob(provider, engine.jobid, iname, p, row, asHtml);
            };
            const TStructDefLoader loader = [](TQvProvider* q, const QString& transid) -> std::unique_ptr<IEvalStructRows> {
                return std::make_unique<TStructDef>(q, transid, QString(), QString());
            };
            if (engine.CoreParser) {
                engine.CoreParser->StructDefLoader = loader;
                engine.RefuseWhatAJobRunLacks();
            }
            try {
                // The application's variables, as the window loads them; their script lines run
                // under the run's evaluator, with what it lacks refused.
                if (engine.CoreParser)
                    LoadAppVars(provider, *engine.CoreParser);
                if (filesToDb) {
                    filesFailed = engine.FilesToDB().Sentence();
                } else {
                    gf.usergroup = engine.GetUserGroup(user);
                    engine.ScriptDataFromTable = queue;
                    engine.HoldsQueueLock = queue && queueLock.Taken();
                    // The run comes from a schedule: what the job starts (a rapid import, a
                    // mail, a print) records the scheduled job's id.
                    engine.ForQvScript = true;
                    // Without --jobid the definition's own id: it names the next-run key in Redis,
                    // which would otherwise be the same "new_<stamp>" for every application.
                    engine.jobid = Option(args, "--jobid").isEmpty() ? definedJobid : Option(args, "--jobid");
                    engine.JobVal = Option(args, "--jobval");
                    engine.SchJobid = Option(args, "--schjobid");
                    engine.ScriptParamList = Options(args, "--param");
                    engine.ExecuteScript(job);
                }
            } catch (const std::exception& e) {
                failure = TDoCoreAction::JobSentence(ErrorMessage(e));
                // (A service session does not reconnect: its statements meet the lost connection.)
                if (queueLock.Taken() && IsConnectionLoss(*dbm, e))
                    failure = lostLock;
            }
            // A script carries on past a failed statement (unless its breakonerror stops it);
            // the evaluator keeps the last failure's text.
            if (failure.isEmpty() && !filesToDb && rowKind.isEmpty() && engine.CoreParser
                && !Trim(engine.CoreParser->ErrorMsg).isEmpty())
                failure = QStringLiteral("a statement failed: ") + TDoCoreAction::JobSentence(engine.CoreParser->ErrorMsg);
            imports = engine.ImportJobIds;
            if (failure.isEmpty() && !engine.ImportsThatLostTheirLock.isEmpty())
                failure = engine.ImportsThatLostTheirLock.first();
            leftToOthers = engine.LeftToOtherRuns;
            rowsFailed = engine.RowsFailed;
            endedRuns = engine.EndedQueueRuns;
        }
        if (failure.isEmpty() && !rowKind.isEmpty())
            failure = rows.After(*dbm, rowKind, endedRuns, TDoCoreAction::EndedRunText());
        if (failure.isEmpty())
            failure = rowsFailed;
        if (failure.isEmpty())
            failure = ImportOutcome(*dbm, provider, imports);
        // What FilesToDB itself says it stored, failed and could not move.
        if (failure.isEmpty() && filesToDb)
            failure = TDoCoreAction::JobSentence(filesFailed);
        // Built-in jobs with a table of their own say what failed in its rows (their probes of
        // optional columns log the server's refusal, which is no failure of the run). The others
        // are judged by what this run itself logged.
        if (failure.isEmpty() && rowKind.isEmpty() && !firstLogged.isEmpty())
            failure = QStringLiteral("an error was logged in ") + errorLog + QStringLiteral(": ") + firstLogged;
        gf.DoDebug->OnLog = nullptr;
        for (const QString& left : std::as_const(leftToOthers))
            Say(left);
        if (!failure.isEmpty())
            throw EQvError(QStringLiteral("The job ") + what + QStringLiteral(" failed: ") + failure);
        return 0;
    } catch (const std::exception& e) {
        Fail(beforeLookup ? QStringLiteral("The job ") + what + QStringLiteral(" cannot run: ") + ErrorMessage(e)
                       : ErrorMessage(e));
        return 1;
    }
}
