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
#include "uDbKind.h"

#include <QHash>
#include <QString>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class TXMLDocument;
using IXMLDocument = std::shared_ptr<TXMLDocument>;

class TDBManager;
class TGeneralFunctions;
class TQvProvider;
class TStoreDependencies;
class TUpdateMgrVerDetails;
class TXDS;
namespace UpgradeForms {
struct TOldForm;
}

// An error that must end the upgrade run, whichever guard meets it.
class EUpgradeFatal : public EQvError {
public:
    using EQvError::EQvError;
};

// Whether a failure must end an upgrade run: an EUpgradeFatal, a lost connection, or an aborted
// PostgreSQL transaction (which refuses every further statement).
bool UpgradeFailureIsFatal(const TGeneralFunctions& gf, const EQvError& e);
// The same on a session: also when its connection is closed or e carries a lost connection's
// code, whatever words the client library gave it.
bool UpgradeFailureIsFatal(TDBManager& dbm, const EQvError& e);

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

    // The program's own additions to the applications it makes (tables, columns, keys, indexes,
    // column types that keep what a new application keeps, data a faulty step left), run after
    // the catalogue rows of every upgrade whatever the stored version (not under StatementSink):
    // the schema is read once, only the additions the application lacks are run, each under its
    // journal item ("addition table.name", "qvuseraccess key", "definition indexes"), and a
    // second run runs nothing. A failed statement is counted and logged as a step's is.
    void AddMissingAdditions();
    // The re-save of every structure into the structure tables (the steps updatestructtables and
    // updatestructtablesforquvera98, and the last re-save after the additions). It runs only
    // where every table and column the writer names is there; otherwise one trace line says what
    // is missing and the last re-save is due. A structure that fails its re-save is counted and
    // logged as a failed statement of the step. False when it did not run.
    bool ResaveStructures();
    // The tables and columns of the structure writer the application lacks, "table.column"
    // ("table" for a whole table); none under the sink.
    QStringList StructTablesMissing();
    // The entries of the additions pass (described as its trace does) on a column of a table
    // that is there while the column is not: none on a sound application.
    QStringList AdditionsWithoutTheirColumn();
    // Whether a re-save was skipped and the last one is due.
    bool structResaveDue = false;
    // The last re-save, after the additions, where a re-save of the catalogue rows was skipped;
    // a structure tables' lack that is still there is one counted failure.
    void LastStructureResave();
    // The conformance of the shipped definitions a mend changed (uUpdateMgr_ShippedDefinitions):
    // a stored one that is exactly an earlier shipped text is replaced by the shipped file of
    // the server's folder (or the document the upgrade carries, for the inbox iview), and its
    // iview rows written again; a changed one is left with a log
    // line. Under the journal item "shipped definitions"; nothing under the sink.
    void ConformShippedDefinitions();
    // A definition's text as the comparison sees it (iview documents aligned with the current
    // templates first).
    static QString ShippedForm(const IXMLDocument& doc, bool iview);
    // The earlier shipped texts of a file of the list, newest first, made from its current text.
    static QStringList EarlierShippedTexts(const QString& file, const QString& current);
    // The inbox iview's document as the inbox step stores it (before the rewrite to the current
    // templates).
    static QString InboxViewText();
    // The shipped definitions the application keeps in an earlier shipped text, as
    // MissingAdditions describes its entries ("shipped iview invlist").
    static QStringList ShippedDefinitionsToReplace(TQvProvider& qvp);
    // StartPath and the session's folder of the shipped material ("" for a server without one).
    static QString ShippedFolderOf(const TQvProvider& qvp);
    // What of those additions the application lacks, one description each (none when the schema
    // cannot be read): Upgrade Version is offered for an application at the program's version
    // that lacks any.
    static QStringList MissingAdditions(TQvProvider& qvp);
    // Replaces the table's primary key by one of columns ("a,b,c"), running before first, where
    // the key is another one or none; the key is read from the catalogue, so an application with
    // that key (or without the table) is left as it is. A failed statement is traced and counted.
    void ReplacePrimaryKey(const QString& table, const QString& columns, const QStringList& before);
    // The step adddefinitionindexes: the definition lookup indexes for every table there is, each
    // statement making its index only where it is missing.
    void MakeDefinitionIndexes();

    // ---- The step frame -----------------------------------------------------------------------
    // The database type key of the steps.
    QString DbKey() const;
    // The kind of that key: the steps branch on it, the catalogue's keyed statements on the key.
    TDbKind Kind() const { return DbKindOf(DbKey()); }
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

    // ---- Steps of the definition, log, exchange, user, report, view, iview, job and script
    // ---- tables and their server routines (uUpdateMgr_Tables*.cpp) ----------------------------
    // Adds the columns ("name,type letter,width,decimals") that the table lacks, names
    // compared without regard to case; true when it tried to add one. A missing table gives false;
    // a width or decimals that is no whole number raises.
    bool AddMissingColumns(const QString& table, const QStringList& columns);
    void CreateImportDetailsTables();
    void CreateQvpDraft();
    void CreateIViewTables();

    // ---- Seams --------------------------------------------------------------------------------
    std::function<void(const QString&)> StatementSink;
    std::function<bool(const QString&)> SinkTableFound;
    std::function<bool(const QString&, const QString&)> SinkFieldFound;
    // Called at every step boundary: the step name and whether the step starts (true) or ended.
    std::function<void(const QString& step, bool starting)> StepHook;
    // The names of the steps that ran without a routine of their own, in order.
    QStringList UnbuiltSteps;
    // The statements of the steps that failed and were absorbed in this manager's runs, but for
    // those whose object was there already (AlreadyThere). Each is written to the session's log
    // as "Upgrade step <step>: <statement> - <message>".
    int FailedStatements = 0;
    // Of those, the statements of the steps themselves (not the re-saves of definitions, which
    // one broken definition of the administrator's would fail on every run). A journal item
    // that counted one is left unfinished, so that the next run does it again.
    int FailedStepStatements = 0;
    // The last structure or iview of the run that failed ("tstruct Caption(name)", "iview
    // name"), for the message of an upgrade that fails after it.
    QString LastFailedDefinition;

    // ---- Seams of the job, user, sequence, log and site steps ---------------------------------
    // While StatementSink is set, what the steps read comes from these instead of a server: the
    // rows of a query (every value as text; none when unset) and the columns of a table (name
    // and size as the dataset layer reports them; none when unset). A bound statement is
    // recorded as its text, " -- " and its values ('quoted' texts, <server time> for the date).
    std::function<QList<QStringList>(const QString& sql)> SinkRows;
    std::function<QList<std::pair<QString, int>>(const QString& table)> SinkColumns;
    // While StatementSink is set, whether a table's column holds binary values (false when unset).
    std::function<bool(const QString& table, const QString& column)> SinkColumnBinary;
    // The name of the copy of pdfprops that the PDF format conversion makes at that moment:
    // "pdfprops", the short date without "/" cut to four characters, "_", and the time without
    // ":" and blanks, in the format module's settings.
    static QString PdfBackupName(double now);
    // The way back from the binary definition storage: tstructs is made again from the copy
    // tmp_tstructs that the conversion left, one transaction per statement. Without the copy it
    // tells the user "This version cannot downgrade" and changes nothing.
    void DownGradeVersion();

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
    // cut(item) says whether a previous run started the item and ended before finishing it.
    std::function<bool(const QString& item)> JournalCut;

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
    void RunStep(const TStepEntry& entry);
    // On PostgreSQL, before the step runs: the tables of a new application that the step makes
    // on the other servers only, where they are missing (uUpdateMgr_PgTables.cpp).
    void MakePgTablesOfStep(const QString& step);
    // Whether a failed statement failed only because its object is there already, as the
    // server's error code says (a table, column, index, key, routine, or an inserted row's key):
    // such a failure is traced, not counted.
    static bool AlreadyThere(TDbKind kind, const QString& sql, const EQvError& e);
    // Whether a statement is written in another server's form (Oracle's types and functions on
    // the others): such a statement is not sent, and its refusal is traced, not counted.
    static bool WrittenForAnotherServer(TDbKind kind, const QString& sql);
    // Counts and logs an absorbed failure of a statement of the running step.
    void LogFailedStatement(const QString& sql, const QString& message);
    QString FCurrentStep;
    void Trace(const QString& s) const;
    void StepPb();
    // Journal item names: "row N verno progname", "folder name", "patch name".
    bool Skipped(const QString& item);
    // What a catalogue row a previous run finished would have left for the rows after it.
    void RestoreDoneStep(const QString& progname);
    // The journal item "result <flag>" is recorded once the work of a once-per-upgrade flag
    // (storageconverted, structureUpgraded) has finished for every structure, and a run after a
    // cut-off one takes the flag from it: a row marked done says only that its step returned.
    void RecordResult(const QString& flag);
    bool ResultRecorded(const QString& flag);
    // True while a catalogue row runs that a previous run of this upgrade was cut off in.
    bool rowCutBefore = false;
    void Begin(const QString& item);
    void End(const QString& item, const QString& message);
    // FailedStepStatements when each open journal item began.
    QHash<QString, int> FStepFailuresAtBegin;
    // Counts and logs an absorbed failure of a step's own statement.
    // A step that ended with an error its statements did not count: counted as one failed
    // statement of that step, so that its journal item is not done.
    void CountStepFailure(const QString& step, const QString& message);
    void LogFailedStepStatement(const QString& sql, const QString& message);

    // ---- Steps of the job, user, sequence, log and site tables --------------------------------
    // One value bound to a statement: a text, or the server's current date and time.
    struct TStepValue {
        QString Text;
        bool ServerTime = false;
    };
    void BindStepsOfJobsToSites();
    // Whether a type takes the MS SQL form ("ms sql", "mysql", and "postgre" with its own
    // date-time type) rather than the Oracle form.
    static UpgradeForms::TOldForm TakesMsForm(const QString& type);
    // The connection's database type exactly as stored (not the remote type).
    QString StoredDbType() const;
    // The connection's ProjectName, raising unless it is a plain or schema-qualified identifier.
    QString CheckedProjectName() const;
    // Runs one statement with the values bound to :p1, :p2, ... in order, reported in the form.
    void RunBound(const QString& sql, const QList<TStepValue>& values, TReport form);
    // Runs the statements in order, reporting nothing, also not a failure (fatal ones raise).
    void RunUnreported(const QStringList& statements);
    // The rows of a query (values as text) and the columns of a table, through the seams above
    // while StatementSink is set.
    QList<QStringList> ReadRows(const QString& sql, const QStringList& values = {});
    // The same read on a session, whatever the seams.
    static QList<QStringList> ReadRowsOn(TDBManager& dbm, const QString& sql, const QStringList& values = {});
    QList<std::pair<QString, int>> ReadColumns(const QString& table);
    // Users, tasks and delegation.
    void Update7760();
    void Update7763();
    void UpdateForAddFields();
    void AddDelegateTable();
    void AddDelegatedTasksTable();
    void AlterQvTasksTable();
    void CreateReportingTo();
    void AlterQvUserTable();
    void AddActiveFlag();
    void CreateColumnImportStruct();
    void CreateTableForLog();
    // Sequences, languages and small definition tables.
    void CreateFillGridDefTable();
    void CreatePopupSizes();
    void CreateMultiSelectTables();
    void CreateUserSequenceTable();
    void AlterSequenceTable();
    void LanguageUpdate();
    void CreateQvConstraints();
    // Logs, sessions, sites and data exchange.
    void CreateErrorLogTable();
    void AlterConnectionTable();
    void CreateQvSchemaTable();
    void CreateQvSites();
    void DeleteFromQvSchema();
    void CreatePrintPrmsTable();
    void CreatePktsAndLogTables();
    void CreateTablesForQdxInMsSql();
    // Job, service, message and user-profile tables.
    void CreateUserProfileTables();
    void CreateQvMessageTable();
    void CreateQvExportAndScriptTables();
    void CreateQvImportTables();
    void CreateAndAlterServiceTables();
    void UpdateQvUsersForRepostGenmap();
    void AlterPublishPropsTable();
    // Workflow and user-level tables.
    void WorkflowRelated();
    void UpdateQvAttachWorkflow();
    // Definition re-saves and property edits.
    void UpgradeTStruct();
    void UpdatePdfFlagToTStructsXml();
    void UpdateDependenciesStep();
    // The dependency rows of the structure in deps written anew; false, with the failure counted
    // as a step's statement, when a write failed.
    bool StoreDependenciesOf(TStoreDependencies& deps, const QString& name);
    void AlignmentCorrection();
    void UpdatePrintForm();
    // Workflow columns of the structures' primary tables.
    void CreateAppsLevelColumn();
    void CreateWfRolesColumn();
    // Adds to every structure's primary table the columns it lacks (name, type letter, width).
    void AddStructureColumns(const std::vector<std::tuple<const char*, const char*, int>>& columns);
    // Scheduler, graph, PDF image, custom view and print tables.
    void CreateQvScheduler();
    void CreateGraphTable();
    void CreatePdfImageTable();
    void CreateQvCustomViews();
    void AlterPdfImageTable();
    void AlterPrintsTable();
    // Menu pages: the page-to-object index, the page type and the page order.
    void CreateQvPageDetail();
    void UpdPageType();
    void CreatePageOrder();
    void UpdatePorderOneTime();
    // A stored definition by table and name (a page or property memo read with the name bound).
    IXMLDocument PageDefinition(const QString& table, const QString& name);
    // "stem", the kind letter and object name of the page's embedded object, or that name bare.
    static QString PageType(const IXMLDocument& doc);
    // Runs one statement with the values bound to :p1, :p2, ... and raises what fails, reporting
    // nothing (the sink records it as RunBound does).
    void ExecBound(const QString& sql, const QList<TStepValue>& values);
    // Base tables of the oldest versions.
    void Update32();
    void Update33();
    void Update731();
    void Update733();
    void Update736();
    void Update741();
    void Update7444();
    void CreateFormSizeTable();
    void CreateLviewTable();
    void UpgradeTree();
    void UpgradeRelation();
    // The image table: its content moved into a binary column, and the pictures no definition
    // names deleted.
    void ImageConversion();
    void UpdateImgTable();
    // Whether the column of the table holds binary values; false when the probe fails.
    bool ColumnIsBinary(const QString& table, const QString& column);
    // The PDF formats brought to the layout marked "new".
    void UpdatePdfFormat();
    // The structure definitions moved into a binary column.
    void ConvertStructStorage();
    // The statements that give a definition table the row stamps it lacks (none when it is missing).
    QStringList DefinitionStampStatements(const QString& table);
    // The change histories converted to one row per record.
    void UpdateHistoryTable();
    // The inbox page and iview.
    void UpdateInbox();
    // Runs the routine bound to a dispatcher name (an unbuilt one records itself).
    void RunNamedStep(const QString& name);
    // The same through a given sink (none: the server).
    void ExecBoundVia(const std::function<void(const QString&)>& sink, const QString& sql,
                      const QList<TStepValue>& values);

    std::vector<TStepEntry> FSteps;

    // ---- Steps of the definition, log, exchange, user, report, view, iview, job and script
    // ---- tables (bound by BindStepsOfTablesToProcedures, uUpdateMgr_TablesBind.cpp) ------------
    void BindStepsOfTablesToProcedures();
    // The connection's DbType lower-cased; like StoredDbType it does not consult the remote type.
    QString ConnDbType() const;
    // TQvProvider::CreateField, recorded as its statement under the sink.
    bool CreateFieldStep(const QString& table, const QString& name, const QString& type, int width, int dec);
    // Whether the open probe of the table (or, under the sink, the field probe) has the column.
    bool ProbeHasField(TXDS* probe, const QString& table, const QString& field);
    // structure definition tables
    void createstructtables();
    void updatestructtables();
    void alterqvpfldstable();
    void alterstructtables();
    void alterhistorytable();
    void createqvpcustomtypes();
    void createandaltertablesformassupdate();
    // logs, audit, sessions and sequences
    QString ProjectQualifier() const; // the connection's project name, checked, as a qualifier
    void createtableforpromotion();
    void alterquveralogtable();
    void createalterquveralogtable();
    void createalterqvaudittable();
    void createsequence();
    void alterquveralogtablefordbtime();
    void createqvtranscontroltable();
    void createtableforsqlperfomance();
    // data exchange and site packets
    void createtablesforqdxinoracle();
    void alterqvpexchangetable();
    void alteroutboundtable();
    void createtablesforqdxinmysql();
    void inouttoqdxinout();
    void altertableforsendrecvpkts();
    // user, task and workflow columns
    void alterattachworkflowtbl();
    void createdueactinqvtasks();
    void addcolfinalapproveindeltasks();
    void alterqvusers();
    void addleftfields();
    // reports, printing, publishing, language and drafts
    void createalterqvlanguagetable();
    void createqvfastreportstables();
    void alterqvfastlink();
    void createpublishpropstable();
    void createqvp_versions();
    void alterqvlanguage();
    void createqvprintingtable();
    void createtableforreportjobs();
    // custom views conversion
    QString FirstValueOf(const QString& sql, const QString& field); // "" under the sink
    void alterqvcustomviewstable();
    // iview definition tables
    void IViewTableStep(const void* table); // one table of uUpdateMgr_TablesIViews.cpp
    void addfieldsiniviewsubtotals();
    void addfieldsiniviewsql();
    void addfieldsiniviewparams();
    void addfieldsiniviewbuttons();
    void addfieldsiniviewmain();
    void addfieldsiniviewcolumns();
    void createtableiviewhyperlink();
    void createtableiviewhypparamvalues();
    // new tables of 9.6
    void addstructurefordigitalsignature();
    void alterqvpagestableforintelliview();
    void addtablesfordotnetchanges();
    void alterstructurefordigitalsignature();
    // columns of the exchange, audit, scheduler, publishing, user and workflow tables
    void alterqvpexchangetableforprefix();
    void addmacidinqvaudittable();
    void addfieldsinqvscheduler();
    void addfieldsinpublishpropstableforcloud();
    void addfieldsinpublishpropstable();
    void adddebugfldinqvuserstable();
    void addfieldsinqvworkflowtable();
    void addpublishdbversion();
    void addingfieldsinqvworkflowtable();
    // structure property columns and tables of 9.8
    void addfieldsfortstructprops();
    void createtstructtables();
    void updatestructtablesforquvera98();
    void addqvpclouddevsettingstable();
    // iview table columns and the iview rewrite
    void alteriviewrelatedtables();
    void updateiviewtables();
    // mail, import, print and API job tables
    void addquverajobstables();
    void alterquverajobstables();
    // The indexes of the definition store's lookups, as Create Application makes them; a
    // table without them gets them, one with them is left alone.
    void adddefinitionindexes();
    // mobile and web logs, passwords and workflow keys
    void alterconstraintsinqvattachworkflowtable();
    void alterconnectionandlogtable();
    void addfieldsforworkflowmail();
    void addquveramobiletablechanges();
    void addqvpweblogstable();
    void addwsconfigtable();
    void createqvptstconfig();
    void alterqvusersforaes();
    // home page, search and menu tables
    void createnoderelatedtables();
    void createtablesforsearchmode();
    void addshortcutintoqvpages();
    void createappsearchtable();
    // server routines
    void ExecDirect(const QString& sql); // by direct execution, through the sink when set
    void addstructureforperfiviewchanges();
    void createmysqlsequence();
    void addqvimportdefaultscripts();
};
