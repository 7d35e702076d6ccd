#pragma once
// The schema upgrade manager of one application session: walks the step catalogue from the
// stored version to the tool's, dispatches each due step by name, and collects the shipped
// upgrade scripts and default-structure folders of the due versions for the window to run.
//
// The step frame every step routine follows: a database type key (the lower-cased remote type
// on a remote sign-in, else the connection's DbType, which reads "mysql" after a MariaDB
// connect), an ordered statement list per key held as data (TKeyedStatements), each statement
// run through the definition store with its failure reported in one of four forms and the next
// statement run. StatementSink, SinkTableFound and SinkFieldFound replace the server for tests:
// statement texts are recorded and the probes answered. StepHook is called at every step
// boundary. A step whose routine is not built records its name in UnbuiltSteps.
//
// Failures: a failing statement or step is absorbed and the run goes on, except a fatal one (a
// lost connection, an aborted transaction, an EUpgradeFatal): the guards pass it on and the
// run ends, so nothing runs outside the caller's transaction before the version is written.

#include "Errors.h"
#include "StringList.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TGeneralFunctions;
class TQvProvider;
class TUpdateMgrVerDetails;

// An error that must end the upgrade run, whichever guard meets it.
class EUpgradeFatal : public EQvError {
public:
    using EQvError::EQvError;
};

// Whether a failure must end an upgrade run: an EUpgradeFatal, a lost connection, or an aborted
// PostgreSQL transaction (which refuses every further statement).
bool UpgradeFailureIsFatal(const TGeneralFunctions& gf, const EQvError& e);

class TupdateMgr {
public:
    // How a step reports a statement: Full ("Firing SQL " + s + " <OK>" and the failure line),
    // Failure (only "Firing SQL " + s + " <error> " + message), Message (only the message),
    // MessageAndSql (the message, then "sql:" + s).
    enum class TReport { Full, Failure, Message, MessageAndSql };
    // A step's statements per database type key, in the step's order of branches.
    using TKeyedStatements = std::vector<std::pair<QString, QStringList>>;
    using TStepRoutine = std::function<void()>;

    // The tool's version and the floor below which no step runs.
    static constexpr const char* kToolVersion = "11.0.0.0";
    static constexpr const char* kFloorVersion = "7.4.3.0";

    // Traces "<< Intializing Updation Script to Update >>" (and its catalogue once more), fills
    // the catalogue, checks for an update and fills the version lists of the shipped material.
    explicit TupdateMgr(TQvProvider* qvpro);
    ~TupdateMgr();
    TupdateMgr(const TupdateMgr&) = delete;
    TupdateMgr& operator=(const TupdateMgr&) = delete;

    // Runs every due catalogue row. Raises what escapes the pre-run of convertstructstorage, the
    // version texts that are no versions, and every fatal failure.
    void execUpdate();
    // Deletes the files directly in the application's local definition cache.
    void DeleteLocalStructs();
    // Collects the due default-structure folders and upgrade scripts; false after telling the
    // user what is missing (nothing is changed in the database).
    bool CheckforPatches();
    void ExecuteStructImport();
    void ExecutePatchFilesList();

    // ---- The step frame -----------------------------------------------------------------------
    // The database type key of the steps.
    QString DbKey() const;
    // The statements of the key's branch: the first entry whose key equals it, else the entry
    // with the key fallback ("" for none), else no statements.
    QStringList StatementsFor(const TKeyedStatements& statements, const QString& fallback = QString()) const;
    // Runs the statements in order, reporting each failure in the given form; a fatal failure
    // is raised.
    void RunStatements(const QStringList& statements, TReport form);
    // One statement through the sink or the definition store (text only, no data); raises.
    void ExecStatement(const QString& sql);
    bool TableFound(const QString& table);
    bool FieldFound(const QString& field, const QString& table);
    // Whether a failure must end the run.
    bool IsFatal(const EQvError& e) const;
    // Binds a step name of the dispatcher to its routine (the step units do so at creation).
    void SetStep(const QString& name, TStepRoutine routine);
    // The dispatcher's step names, in table order.
    static QStringList StepNames();

    // ---- Seams --------------------------------------------------------------------------------
    std::function<void(const QString&)> StatementSink;
    std::function<bool(const QString&)> SinkTableFound;
    std::function<bool(const QString&, const QString&)> SinkFieldFound;
    // Called at every step boundary: the step name and whether the step starts (true) or ended.
    std::function<void(const QString& step, bool starting)> StepHook;
    // The names of the steps that ran without a routine of their own, in order.
    QStringList UnbuiltSteps;

    // ---- What the window assigns --------------------------------------------------------------
    std::function<void()> pb;                   // one step of the progress bar
    std::function<void(const QString&)> pbtm;   // the status text (set and repainted)
    std::function<void(const QString& StructPath)> ImportVerDefStructures;
    std::function<void(const QString& recvpatchespath, const QString& ScriptFor)> RunPatches;
    // Called once a catalogue row, default-structure folder or patch file starts (item, kind)
    // and when it ended (message absorbed, "" for none); the journal of servers whose DDL
    // commits binds it. done(item) says whether a previous run finished the item already.
    std::function<void(const QString& item, bool starting, const QString& message)> Journal;
    std::function<bool(const QString& item)> JournalDone;

    TQvProvider* qvp = nullptr; // not owned
    std::unique_ptr<TUpdateMgrVerDetails> vd;
    bool updateavailable = false;
    bool remoteOpen = false;
    bool structureUpgraded = false;
    bool storageconverted = false;
    bool structtablescreated = false;
    bool structtablescreatedforqvp98 = false;
    TStringList patchlist, PatchFiles, ImpStructList, ImpStructFolders;

private:
    struct TStepEntry {
        QString name;
        bool exact = false;
        TStepRoutine routine;
    };
    void ExecuteUpgradeStep(const QString& progname);
    // "upgradetstruct": the definition rewrite, at most once per run.
    void upgradetstruct();
    void RunStep(const TStepEntry& entry);
    void Trace(const QString& s) const;
    void StepPb();
    // Journal item names: "row N verno progname", "folder name", "patch name".
    bool Skipped(const QString& item);
    void Begin(const QString& item);
    void End(const QString& item, const QString& message);

    std::vector<TStepEntry> FSteps;
};
