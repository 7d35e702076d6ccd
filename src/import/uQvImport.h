#pragma once
// The rapid import: TQvImport runs one job of an import definition (a QvImpDef row or the
// script's variables of the same names). It loads the source file into a temporary table in one
// bulk load, assigns every group of rows to a worker, and starts the workers TImpThread, each on
// a thread and a database session of its own, which post their rows through the action engine's
// rapid post task (TImport::RapidSQLPost_C). The job keeps its state in the job tables
// QvImpJobs and QvImpDataUploadJobs. Before the load it claims the source file by renaming it
// into a folder of its own run under ".qvp_work/" beside the file, and at the end it moves the
// claimed file into Success/ or Fail/ beside the source.
//
// The class is spread over several files:
//   uQvImport.cpp        the job: definition keys, job row, workers, outcome, file moves
//   uQvImport_Tables.cpp the four job tables and the writers of the upload-job row
//   uQvImport_Load.cpp   the temporary table and its bulk load
//   uQvImport_Thread.cpp the worker thread
//
// Only PostgreSQL and Oracle have a loader; a job on any other database type ends at its start.

#include "PrivateFile.h"
#include "XmlDoc.h"
#include "uDbKind.h"
#include "uSessionLock.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TDBManager;
class TReconnectRefusal;
class TGeneralFunctions;
class TMarvexEVAL;
class TQvProvider;
class TXDS;
class TImpThread;

// Converts the workbook eFilePath + eFileName into the comma-separated file tfilepath + tfilename.
using TOnConvertExcelToCsvFile = std::function<QString(const QString& eFilePath, const QString& eFileName,
                                                       const QString& tfilepath, const QString& tfilename)>;

// The one lock of the rapid import: a worker's connecting step, the adding of its counters to
// the job's totals and its lines in the job's trace. Never held together with another lock.
std::mutex& ImportLock();

class TQvImport {
public:
    // The most workers one job runs.
    static constexpr int kMaxThreads = 21;

    explicit TQvImport(TQvProvider* Qvp);
    ~TQvImport();
    TQvImport(const TQvImport&) = delete;
    TQvImport& operator=(const TQvImport&) = delete;

    // Runs the whole job. Returns when the job ran to its end (also with the status "Error");
    // raises one EQvError with the failure text when it did not. A source file that is not there
    // (another run claimed it), is still being written, or changed while it was read is left for
    // a later run: the job returns with LeftForLater saying so.
    void QvImport(const QString& QvImpDefName, const QString& SourceFilePathAndName, const QString& QvImpUserName);

    // Set by the caller before QvImport.
    TMarvexEVAL* Mainparser = nullptr; // not owned
    QString SchJobid, ActionName, ScriptName;
    bool ForQvScript = false;
    TOnConvertExcelToCsvFile OnConvertXLToCsvFile;

    // ---- The temporary load and the job tables (public for the loaders' tests) ---------------
    void checkForUploadQveJobsTables();
    void UpdateIntoQVEJobs(const QString& tablename, const QString& selectscript);
    void UpdateQVEJobsStatus(const QString& jobid, const QString& status, const QString& remarks);
    // The create statements of the job tables for a database type key (lower case): the four in
    // the order of the check; empty for a type without statements.
    static QStringList JobTablesDDL(const QString& dbtype);
    static QString GetTimeStamp();
    // The connections a PostgreSQL load of a file uses: 0 (the default) lets the file's size
    // choose; a test sets a count, 1 for one stream on the session's own connection.
    static int& LoadConnections();
    QString GetTempColumnDef(const QString& name, const QString& typeLetter, int size) const;
    QString GetLoaderFieldDef(const QString& name, const QString& typeLetter, int size) const;
    // The Oracle loader's control file lines and batch line of the temporary load.
    QStringList OracleControlLines(const QString& loaderfields) const;
    QString OracleBatchLine(const QString& controlFile, const QString& logFile) const;
    // Writes the control file and runs the loader (sqlldr, found on the path) into the
    // temporary table; raises when the loader reports a failure.
    void OracleLoad(const QString& loaderfields);
    // The program's exit code; -1 when it did not end normally.
    static int RunAndWait(const QString& program, const QStringList& args, const QByteArray& input);
    // Runs the Oracle loader (sqlldr, found on the path) with args, the password on its input,
    // and waits for it: exit codes 1 and 3 and an abnormal end raise with the last lines of log;
    // 2 (some rows rejected, named in its log) goes on with the rows it took. Every load that
    // starts the loader goes through here.
    static void RunOracleLoader(const QStringList& args, const QByteArray& input, const QString& log);

    // Read back after a run.
    // Why the job left its file for a later run: "<file> is not there (...)", "<name> is still
    // being written; ...", "<file> ... changed while it was read". Empty when it did not.
    QString LeftForLater;
    // Why the run ended when it lost its run lock (it then wrote nothing more); empty otherwise.
    QString LostLock;
    const QString& JobId() const { return ImpJobId; }
    const QString& TempTable() const { return TempTableName; }
    const QString& SelectScript() const { return Select_Script; }
    int Totals(int which) const; // 0 InsCnt .. 5 FailedCount

private:
    friend class TImpThread;

    TGeneralFunctions& gf() const;
    TDBManager& dbm() const;
    QString DbType() const;
    TDbKind Kind() const;
    // The server's current time in SQL of the session's type: Oracle, PostgreSQL and, when asked,
    // Microsoft SQL Server; empty for the others.
    QString DbNow(bool msSql) const;
    void Trace(const QString& s) const;
    void LogText(const QString& s) const;

    // ---- uQvImport.cpp ------------------------------------------------------------------------
    void CollectScriptVars();
    void OpenImpDataCDS();
    void RegisterDefinitionVars();
    void RegisterScriptVars();
    void StoreImpdetailsInJobTable();
    void StoreImpdetailsInVariables();
    void DoRapidImport();
    QString ImportDataIntoTempTable();
    void RunWorkers(QString& workerError);
    // The source's folder, Success/, Fail/ and the working folder opened and checked, the
    // source opened once and claimed into this run's own folder (or a dead run's claimed file
    // taken over), all before the job row is written. False when there is nothing to load now
    // (LeftForLater says why).
    bool OpenImportFolders();
    // Opens the file name of the open folder folderFd as the one the load reads (a plain file,
    // not one of the program's private files); shownAs names it in a refusal.
    void TakeSourceFile(int folderFd, const QString& shownAs, const QString& name);
    // Renames the opened source into this run's claim folder. False when its name was gone
    // (another run claimed it first).
    bool ClaimSourceFile();
    // This run's claim folder, made when missing.
    void OpenClaimFolder();
    // Whether the claimed file's size, modification or change time moved since the claim.
    bool ClaimedFileChanged() const;
    // The folder the claimed file lies in (the claim folder once claimed) and its descriptor.
    const QString& WorkPath() const;
    int WorkFolder() const;
    // The seconds a file must have rested since its last change before a run claims it.
    static int FileSettleSeconds();
    // The name the load reads the source by: its open descriptor, so every read meets the file
    // that was checked.
    QString ReadPath() const;
    // Earlier runs of this job on this file that are gone (their server lock free): their rows
    // still "inprogress" are marked failed and their tables dropped; a file one left claimed is
    // taken over to be loaded when it had posted nothing (true then), moved into Fail/ unloaded
    // when its posting had begun, or moved on when it had been loaded. The last two end the run
    // (raising) when the file is there, and when it cannot be moved.
    bool EndDeadRuns();
    // Moves the file name (and a workbook's CSV) out of the claim folder from into to; empty
    // when it moved, else what failed, naming fromPath and toPath.
    QString MoveClaimed(int from, const QString& fromPath, int to, const QString& toPath);
    // Removes the claim folder of the run id, when it is empty.
    void RemoveClaimFolder(const QString& id) const;
    // Marks the rows of the dead run id failed and drops its table.
    void EndDeadRun(const QString& id);
    // The subject of the server's session lock a run holds on its job id while it works, so that
    // a later run can tell a dead run's rows from a live one's (PostgreSQL; other types hold none).
    static QString RunLockSubject(const QString& jobid);
    // Why a run that lost its lock (its session, or its rows marked by a later run) ends: it
    // writes nothing more, and leaves its file claimed and its rows for the next run.
    QString LostLockText(const QString& why) const;
    // While the run holds its lock: raises with LostLockText when the run's session is lost or
    // its job row is no longer "inprogress" (a later run took the run for dead).
    void CheckRunLock();
    // The workers' sessions, by thread number: a run that lost its lock shuts their sockets
    // down, so their posting ends (each posts in one transaction, which the server rolls back).
    // RegisterWorkerSocket answers false once the run stops its workers.
    bool RegisterWorkerSocket(int thread, int fd);
    void StopWorkers();
    // Empty when the file (and a workbook's CSV) moved, else what failed.
    QString MoveImportFile(const QString& outcome);
    void UpdateQvImpJobsStatus(const QString& jobid, const QString& status);
    void SetJobRowStatus(const QString& jobid, const QString& status);
    void UpdateQvDataLoadJobTaskTime(const QString& jobid, const QString& transid, const QString& actname,
                                     const QString& column);
    QString GetSummaryText() const;
    QString GetOracleVersion();
    QString VarValue(const QString& name) const;
    int IntKey(const QString& name) const;
    // The definition name as the upload-job row's actname holds it.
    QString ActName() const;
    // The id of a new job: unique among all sessions on the database (it carries this
    // session's connection number), led by the scheduled job's id when the call comes from one.
    QString NewJobId();
    // Rows of the temporary table that no worker posts: ThreadOrder outside 0 .. ThreadCount - 1.
    int UnassignedRows();

    // ---- uQvImport_Load.cpp -------------------------------------------------------------------
    void UpdateBackgroundAction();
    QString CreateTempTableAndUploadDataFromCSV(const QString& columns, const QString& loaderfields,
                                                const QStringList& columnNames);
    QString NewTempTableName() const;
    // groupColumn: the index in columns of the group field whose workers the load writes into
    // ThreadOrder; -1 to load the columns alone.
    void CopyFileIntoTable(const QString& table, const QStringList& columns, int groupColumn);
    static QString LastLogLines(const QString& logFile);
    void AddRowNumberColumn();
    void RunImportProcedure(QString& selectList);
    QString GetTableColumns(const QString& table);
    void AddStatusColumns();
    void DropTempTable();
    // After a failed load: the table (and a procedure's "p_" table) that no worker was given.
    void DropUnpostedTable();
    // Drops table and its pair (the "p_" table of the definition's procedure, or the table the
    // "p_" one was made from), each that exists.
    void DropTableWithItsPair(const QString& table);
    QStringList ReadFirstLineNames() const;
    // How the source file is read (see ImportInternal::TextFileEncoding), decided once per load on
    // the whole file: the field names and every piece of the load are read alike.
    int ImportFileEncoding() const;
    mutable int FileEncoding = -1; // none decided yet
    // The lines of the file before its first row: the header rows, at least the line of the
    // field names when the file names them.
    int LinesBeforeData() const;

    // ---- State ----------------------------------------------------------------------------------
    TOwnedFd FolderFd, SuccessFd, FailFd, SourceFd, WorkFd, ClaimFd;
    // The claimed source itself (a workbook, not its CSV), and its size and times after the claim.
    TOwnedFd ClaimedFd;
    struct TFileMark {
        long long size = -1, mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const TFileMark&) const = default;
    } ClaimedMark;
    static TFileMark MarkOf(int fd);
    QString WorkFolderPath, ClaimPath; // ".qvp_work/" beside the source, and this run's folder in it
    std::unique_ptr<TSessionLock> RunLock;
    // While the run lock is held, the run's session is not made again (a new one would not hold
    // the lock).
    std::unique_ptr<TReconnectRefusal> RunLockKept;
    // Guarded by ImportLock().
    std::vector<int> WorkerSockets;
    bool WorkersStopped = false;
    // The workers were started (some of the file's rows may be committed from then on).
    bool PostingBegun = false;
    // A worker ended because its session was lost.
    bool WorkerSessionLost = false;
    TQvProvider* qvprovider = nullptr; // not owned
    QStringList ScriptVars;
    bool FromDef = false;
    QString DefName, ImpUsername, ImpFileName;
    std::unique_ptr<TXDS> mxds, sxds;
    QString errorstr, ImpJobId, Transid, PrimaryFld, GroupFld, MapFields, FldSeperator, ProcName;
    bool TextQulifier = false, MapInFile = false;
    // The load wrote every row's worker, one of 0 to ThreadCount - 1: no row can be left unassigned.
    bool LoadDealtEveryRow = false;
    int HeaderRows = 0, ThreadCount = 0;
    QString RapidImportPath, ImportFilePath, ImportFile, TempTableName, RapidImportPath_mount;
    bool BindToTstruct = true, IgnoreFldException = false, OnlyAppend = true;
    int StdColWidth = 500;
    QString Select_Script;
    int InsCnt = 0, UpdCnt = 0, InsCntWithErr = 0, UpdCntWithErr = 0, TotCnt = 0, FailedCount = 0;
    QString ImpSuccPath, ImpFailPath, ImpFileExtn, ImpFileNameWOExtn;
    QString ImpFileExtnAsWritten; // ImpFileExtn as the source file's name has it
    int ImpProcessMode = 2; // TImpProcessMode: pmProcessWithError
    QString OracleVersion;
};

// One worker of a rapid import job: its own session on the job's connection, definition store,
// evaluator and action engine, made, used and freed on its own thread.
class TImpThread {
public:
    TImpThread(TQvImport& Job, const QString& ConnString, int ThrdNo, const TXMLNode& locprops);
    ~TImpThread(); // waits for the thread
    TImpThread(const TImpThread&) = delete;
    TImpThread& operator=(const TImpThread&) = delete;

    void Resume();
    void WaitFor();

    QString UsrName;
    // The worker's failure text, empty when it ended without one; read after WaitFor.
    QString ErrorText;
    // Whether its work is over (WaitFor then returns at once).
    bool Finished() const { return Done; }
    // It failed with its session lost (the server ended it or restarted); read after WaitFor.
    bool SessionLost = false;
    // A test's hook, run on the worker's thread just before the post.
    static std::function<void(int ThreadNo)>& BeforePostHook();

private:
    void Execute();
    // The job session's password, in memory, for the worker's sign-in.
    void GiveJobPassword(TDBManager& dbm) const;
    void ConnectToProject(TDBManager& dbm, std::unique_ptr<TQvProvider>& qvp);
    // Takes the run's lock shared on the worker's session (PostgreSQL), refuses that session's
    // reconnect while it is held, and puts its socket where the run can stop it. Raises when the
    // run has lost its lock meanwhile.
    void HoldRunLock(TDBManager& dbm, std::unique_ptr<TReconnectRefusal>& kept, std::unique_ptr<TSessionLock>& runLock);
    void CopySessionSettings(TGeneralFunctions& to);
    void JobTrace(const QString& s) const;

    TQvImport& Job;
    int ThreadNo = 0;
    QString ConnectStr;
    TXMLNode Localprops;
    std::thread Thread;
    std::atomic<bool> Done{false};
};

// Makes the action engine's qvimport run rapid import jobs.
void InstallRapidImport();
