// A worker of a rapid import job. Everything it makes (session, definition store, evaluator,
// action engine) is made, used and freed on its own thread: a database connection stays with
// the thread that opened it.
#include "uQvImport.h"

#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uXDS.h"
#include "uDoCoreAction.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uLostConnection.h"
#include "uPgNative.h"
#include "uQvProvider.h"

#include <QCoreApplication>
#include <QDir>

#include <libpq-fe.h>

TImpThread::TImpThread(TQvImport& job, const QString& ConnString, int ThrdNo, const TXMLNode& locprops)
    : Job(job), ThreadNo(ThrdNo), ConnectStr(ConnString), Localprops(locprops)
{
}

TImpThread::~TImpThread()
{
    WaitFor();
}

std::function<void(int ThreadNo)>& TImpThread::BeforePostHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void TImpThread::Resume()
{
    if (!Thread.joinable())
        Thread = std::thread([this] { Execute(); });
}

void TImpThread::WaitFor()
{
    if (Thread.joinable())
        Thread.join();
}

void TImpThread::JobTrace(const QString& s) const
{
    // The job's trace writer is shared by every worker: one line at a time.
    std::lock_guard<std::mutex> hold(ImportLock());
    TGeneralFunctions& g = Job.gf();
    if (g.DoDebug && g.DoDebug->Msg)
        g.DoDebug->Msg(s);
}

void TImpThread::CopySessionSettings(TGeneralFunctions& to)
{
    const TGeneralFunctions& from = Job.gf();
    to.LocalProps = Localprops;
    to.IsService = from.IsService;
    to.username = from.username;
    to.Qvp_logstr = from.Qvp_logstr;
    to.AppName = from.AppName;
    to.lowercase_tablenames = from.lowercase_tablenames;
    // The separators of the process-wide format settings the worker shares, which its store
    // reads and writes numbers with (the display's in the window, the program's in a job run);
    // a service sign-in keeps these.
    const TFormatSettings& shared = FormatSettings();
    to.LocDecimalSeparator = QString(shared.DecimalSeparator);
    to.LocThousandSeparator = QString(shared.ThousandSeparator);
    to.MaxRecid = from.MaxRecid;
    to.MaxLastNo = from.MaxLastNo;
    if (from.DoDebug)
        to.DoDebug->SetActive(from.DoDebug->Active());
    to.AppVarTypes = from.AppVarTypes;
    to.AppVars = std::make_unique<TStringList>();
    if (from.AppVars)
        to.AppVars->Assign(*from.AppVars);
    to.UserVars = std::make_unique<TStringList>();
    if (from.UserVars)
        to.UserVars->Assign(*from.UserVars);
    to.AutoGenData.reset();
}

void TImpThread::GiveJobPassword(TDBManager& dbm) const
{
    // A service sign-in takes only the pwd of the application list, and an application made in
    // the window keeps that empty (its password lies where the job's own sign-in read it: the
    // password file, or the runner's standard input). So the worker signs in with the password
    // the job's session signed in with, handed over in memory: the job's description (its
    // connection document, or its entry of the application list) with that password in its
    // stored form. Nothing is written anywhere.
    TDBManager& job = Job.dbm();
    if (job.LoginPassword.isEmpty())
        return;
    TXMLNode from;
    IXMLDocument list; // holds the entry while it is copied
    if (job.conXML && !job.conXML->DocumentElement().IsNull()) {
        from = job.conXML->DocumentElement();
    } else {
        list = LoadAppListFile(dbm.Connect->AppListPath());
        const TXMLNode root = list ? list->DocumentElement() : TXMLNode();
        from = root.IsNull() ? TXMLNode() : root.ChildNodes().FindNode(ConnectStr);
        if (!from.IsNull() && from.ChildNodes().FindNode(QStringLiteral("db")).IsNull())
            from = TXMLNode();
    }
    if (from.IsNull())
        return;
    IXMLDocument doc = NewXMLDocument();
    const TXMLNode root = doc->SetDocumentElement(from.CloneNode(true));
    TXMLNode pwd = root.ChildNodes().FindNode(QStringLiteral("pwd"));
    if (pwd.IsNull())
        pwd = root.AddChild(QStringLiteral("pwd"));
    pwd.SetText(dbm.gf->EncryptPwd(job.LoginPassword));
    dbm.conXML = doc;
}

void TImpThread::ConnectToProject(TDBManager& dbm, std::unique_ptr<TQvProvider>& qvp)
{
    std::lock_guard<std::mutex> hold(ImportLock());
    TGeneralFunctions& g = *dbm.gf;
    auto own = [&](const QString& s) {
        if (g.DoDebug && g.DoDebug->Msg)
            g.DoDebug->Msg(s);
    };
    own(QStringLiteral("Connecting to project ") + ConnectStr);
    if (g.connectionname != ConnectStr) {
        GiveJobPassword(dbm);
        dbm.ConnectToDatabase(ConnectStr);
    }
    g.connectionname = ConnectStr;
    g.dbmflag = QStringLiteral("qvputil");
    if (!dbm.ErrorStr.isEmpty()) {
        own(QStringLiteral("Error in Connecting to project ") + ConnectStr);
        throw EQvError(dbm.ErrorStr);
    }
    qvp = std::make_unique<TQvProvider>(&dbm);
    own(QStringLiteral("Connection Successful"));
}

void TImpThread::Execute()
{
    const QString n = QString::number(ThreadNo);
    QString failure;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQvProvider> qvp;
    std::unique_ptr<TMarvexEVAL> eval;
    std::unique_ptr<TDoCoreAction> action;
    // The run's lock, held shared by this worker's session while it posts, and the refusal to
    // make that session again without it.
    std::unique_ptr<TReconnectRefusal> kept;
    std::unique_ptr<TSessionLock> runLock;
    try {
        dbm = std::make_unique<TDBManager>();
        dbm->SetDefaultValues = Job.dbm().SetDefaultValues;
        TGeneralFunctions& g = *dbm->gf;
        g.IsRapidPost = true;
        g.DoDebug = std::make_unique<TDoDebug>();
        g.DoDebug->isservice = true;
        g.DoDebug->IsRapidPost = true;
        // The program's folder, as the job's session has it (the password files lie there).
        g.exepath = Job.gf().exepath.isEmpty() ? QCoreApplication::applicationDirPath() + u'/' : Job.gf().exepath;
        g.IsService = true;
        g.StartPath = Job.gf().StartPath;
        if (!g.StartPath.endsWith(u'/'))
            g.StartPath += u'/';
        QDir().mkpath(g.StartPath + QStringLiteral("RapidImportTraces"));
        QDir().mkpath(g.StartPath + QStringLiteral("RapidImportLog"));
        const QString logName = g.StartPath + QStringLiteral("RapidImportLog/errorlog_") + Job.ImpJobId + u'_' + n
                                + QStringLiteral(".txt");
        const QString traceName = g.StartPath + QStringLiteral("RapidImportTraces/tracemsg_") + Job.ImpJobId + u'_'
                                  + n + QStringLiteral(".txt");
        JobTrace(QStringLiteral("Thread no.") + n);
        JobTrace(QStringLiteral("Qvp_logfname: ") + logName);
        JobTrace(QStringLiteral("Trace filename: ") + traceName);
        g.DoDebug->Qvp_logfname = logName;
        g.DoDebug->filename = traceName;
        CopySessionSettings(g);
        // A service session whatever the job's is: no question may reach a window from this
        // thread, and a lost connection is retried without one.
        g.IsService = true;
        if (g.DoDebug->Msg)
            g.DoDebug->Msg(QStringLiteral("Calling action in thread no.") + n);
        JobTrace(QStringLiteral("Thread no.") + n + QStringLiteral(". Connecting to project"));
        ConnectToProject(*dbm, qvp);
        if (Job.RunLock && Job.RunLock->Taken())
            HoldRunLock(*dbm, kept, runLock);
        g.IsUtil = true;
        eval = std::make_unique<TMarvexEVAL>(qvp.get());
        eval->Assign(Job.Mainparser);
        action = std::make_unique<TDoCoreAction>(qvp.get());
        action->isScheduled = true;
        action->schActName.clear();
        g.usergroup = action->GetUserGroup(g.username);
        action->Start_ThreadID = n;
        action->End_ThreadID.clear();
        action->RapidImportPath = Job.RapidImportPath;
        action->IgnoreFldException = Job.IgnoreFldException;
        action->OnlyAppend = Job.OnlyAppend;
        action->ImpProcessMode = Job.ImpProcessMode;
        action->ImpJobid = Job.ImpJobId;
        action->ForQvImportFunc = true;
        JobTrace(QStringLiteral("Thread no.") + n + QStringLiteral(". Calling DoCSVImportJob"));
        if (BeforePostHook())
            BeforePostHook()(ThreadNo);
        action->DoCSVImportJob();
        failure = action->errmsg;
    } catch (const std::exception& e) {
        failure = ErrorMessage(e);
        if (failure.isEmpty())
            failure = QStringLiteral("The worker failed without a message");
    } catch (...) {
        // Whatever ends the worker reaches the job as its failure, never as a silent thread end.
        failure = QStringLiteral("The worker failed with an unknown error");
    }
    if (!failure.isEmpty() && dbm && dbm->gf->DoDebug && dbm->gf->DoDebug->Msg) {
        TGeneralFunctions& g = *dbm->gf;
        const QString line = FormatDateTime(QStringLiteral("ddddd tt"), Now()) + u'\\' + g.AppName + u'\\'
                             + g.username + QStringLiteral("\\uMain\\TImpThread.Execute - ThreadNo:") + n + u'-'
                             + failure;
        g.DoDebug->Msg(QString());
        g.DoDebug->Msg(line);
        g.DoDebug->Msg(QString());
        g.DoDebug->Log(line);
    }
    ErrorText = failure;
    if (!failure.isEmpty() && dbm)
        SessionLost = ConnectionLostByStateOrCode(*dbm);
    if (!ErrorText.isEmpty())
        JobTrace(QStringLiteral("Thread no.") + n + QStringLiteral(". Completed with error - ") + ErrorText);
    else {
        {
            std::lock_guard<std::mutex> hold(ImportLock());
            Job.InsCnt += action->InsCnt;
            Job.UpdCnt += action->UpdCnt;
            Job.InsCntWithErr += action->InsCntWithErr;
            Job.UpdCntWithErr += action->UpdCntWithErr;
            Job.TotCnt += action->TotCnt;
            Job.FailedCount += action->FailedCount;
        }
        JobTrace(QStringLiteral("Thread no.") + n + QStringLiteral(". Completed."));
    }
    // Freed in this order on the worker's own thread; a failure while freeing is no result.
    try {
        Job.RegisterWorkerSocket(ThreadNo, -1);
        runLock.reset();
        kept.reset();
        eval.reset();
        action.reset();
        qvp.reset();
        dbm.reset();
    } catch (...) {
        if (ErrorText.isEmpty())
            ErrorText = QStringLiteral("The worker's objects could not be released");
    }
    Done = true;
}

void TImpThread::HoldRunLock(TDBManager& dbm, std::unique_ptr<TReconnectRefusal>& kept,
                             std::unique_ptr<TSessionLock>& runLock)
{
    // The run itself still holds its lock: only this worker's part ends.
    const QString lost = QStringLiteral("The connection of worker ") + QString::number(ThreadNo)
                         + QStringLiteral(" of the run of job ") + Job.ImpJobId
                         + QStringLiteral(" to the database was lost: it posts nothing more");
    kept = std::make_unique<TReconnectRefusal>(dbm.Connection, [lost] { throw ELostConnection(lost); });
    runLock = std::make_unique<TSessionLock>(dbm);
    if (runLock->TakeShared(TQvImport::RunLockSubject(Job.ImpJobId)) != TSessionLock::TOutcome::Taken)
        throw EQvError(Job.LostLockText(QStringLiteral("a later run holds it")));
    // A later run may have taken the run for dead before this worker's share was taken: its
    // marks on the job row say so.
    std::unique_ptr<TXDS> x(dbm.GetXDS(nullptr));
    x->close();
    x->SetSqlText(QStringLiteral("select status from qvimpjobs where jobid = :j"));
    x->AssignParam(0, Job.ImpJobId, QStringLiteral("c"));
    x->open();
    const QString status = x->eof() ? QString() : Trim(x->fieldbyname(QStringLiteral("status"))->AsString());
    x->close();
    if (status != QLatin1String("inprogress"))
        throw EQvError(Job.LostLockText(QStringLiteral("a later run took it for dead")));
    const pg_conn* conn = PgNativeConnection(dbm);
    if (!Job.RegisterWorkerSocket(ThreadNo, conn ? PQsocket(conn) : -1))
        throw EQvError(Job.LostLockText(QStringLiteral("its session was lost")));
}
