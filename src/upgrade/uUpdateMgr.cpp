// The upgrade driver: catalogue walk, dispatcher, step frame and the shipped material.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "PrivateFile.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uLostConnection.h"
#include "uDbDrivers.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uUpdateMgrVerDetails.h"
#include "uUpdateMgr_TablesForms.h"
#include "uXDS.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The dispatcher's table, in its order. The two names compared exactly as passed are marked.
struct TStepName {
    const char* name;
    bool exact;
};

const TStepName kStepNames[] = {
    {"update32", false}, {"update33", false}, {"upgradetstruct", false}, {"createpageorder", false},
    {"alignmentcorrection", false}, {"updateprintform", false}, {"update731", false}, {"update733", false},
    {"update736", false}, {"update741", false}, {"UpdatePorderOneTime", true}, {"updateimgtable", true},
    {"update7444", false}, {"createformsizetable", false}, {"createlviewtable", false}, {"upgradetree", false},
    {"upgraderelation", false}, {"createqvscheduler", false}, {"creategraphtable", false},
    {"createpdfimagetable", false}, {"updatepdfformat", false}, {"createerrorlogtable", false},
    {"createqvcustomviews", false}, {"createfillgriddeftable", false}, {"alterprintstable", false},
    {"alterconnectiontable", false}, {"updateinbox", false}, {"createqvschematable", false},
    {"alterpdfimagetable", false}, {"updatedependencies", false}, {"createqvpagedetail", false},
    {"workflowrelated", false}, {"update7760", false}, {"update7763", false}, {"updateforaddfields", false},
    {"createpopupsizes", false}, {"adddelegatetable", false}, {"alterqvusertable", false},
    {"updatehistorytable", false}, {"adddelegatedtaskstable", false}, {"alterqvtaskstable", false},
    {"updatepdfflagtotstructsxml", false}, {"createmultiselecttables", false}, {"createreportingto", false},
    {"updpagetype", false}, {"createusersequencetable", false}, {"altersequencetable", false},
    {"languageupdate", false}, {"addactiveflag", false}, {"createqvconstraints", false},
    {"convertstructstorage", false}, {"updateqvattachworkflow", false}, {"createqvmessagetable", false},
    {"createuserprofiletables", false}, {"createqvsites", false}, {"createcolumnimportstruct", false},
    {"deletefromqvschema", false}, {"createtableforlog", false}, {"createprintprmstable", false},
    {"createpktsandlogtables", false}, {"createappslevelcolumn", false}, {"createwfrolescolumn", false},
    {"createtablesforqdxinmssql", false}, {"createtablesforqdxinoracle", false}, {"createtableforpromotion", false},
    {"alterqvpexchangetable", false}, {"alteroutboundtable", false}, {"createtablesforqdxinmysql", false},
    {"inouttoqdxinout", false}, {"alterquveralogtable", false}, {"alterattachworkflowtbl", false},
    {"createstructtables", false}, {"updatestructtables", false}, {"createsequence", false},
    {"createalterquveralogtable", false}, {"createalterqvaudittable", false}, {"createalterqvlanguagetable", false},
    {"alterqvpfldstable", false}, {"alterstructtables", false}, {"alterquveralogtablefordbtime", false},
    {"alterhistorytable", false}, {"createdueactinqvtasks", false}, {"alterqvusers", false},
    {"createqvfastreportstables", false}, {"alterqvfastlink", false}, {"createimportdetailstables", false},
    {"addcolfinalapproveindeltasks", false}, {"createpublishpropstable", false}, {"alterqvcustomviewstable", false},
    {"createqvtranscontroltable", false}, {"createqvp_versions", false}, {"alterqvlanguage", false},
    {"addleftfields", false}, {"altertableforsendrecvpkts", false}, {"createqvprintingtable", false},
    {"createqvpcustomtypes", false}, {"createandaltertablesformassupdate", false},
    {"alterqvpexchangetableforprefix", false}, {"addstructurefordigitalsignature", false},
    {"alterqvpagestableforintelliview", false}, {"addtablesfordotnetchanges", false},
    {"alterstructurefordigitalsignature", false}, {"alterpublishpropstable", false},
    {"createtableforsqlperfomance", false}, {"addmacidinqvaudittable", false}, {"addfieldsinqvscheduler", false},
    {"addfieldsiniviewsubtotals", false}, {"addfieldsiniviewsql", false}, {"addfieldsiniviewparams", false},
    {"addfieldsiniviewbuttons", false}, {"addfieldsiniviewmain", false}, {"addfieldsiniviewcolumns", false},
    {"createtableiviewhyperlink", false}, {"createtableiviewhypparamvalues", false},
    {"addstructureforperfiviewchanges", false}, {"addfieldsinpublishpropstable", false},
    {"createtableforreportjobs", false}, {"addfieldsinpublishpropstableforcloud", false},
    {"createmysqlsequence", false}, {"adddebugfldinqvuserstable", false}, {"addfieldsinqvworkflowtable", false},
    {"addfieldsfortstructprops", false}, {"alterconstraintsinqvattachworkflowtable", false},
    {"alterconnectionandlogtable", false}, {"updatestructtablesforquvera98", false}, {"createtstructtables", false},
    {"addqvpclouddevsettingstable", false}, {"createnoderelatedtables", false}, {"createtablesforsearchmode", false},
    {"addshortcutintoqvpages", false}, {"addfieldsforworkflowmail", false}, {"addpublishdbversion", false},
    {"addquveramobiletablechanges", false}, {"createqvpdraft", false}, {"addqvpweblogstable", false},
    {"addwsconfigtable", false}, {"addingfieldsinqvworkflowtable", false}, {"createqvptstconfig", false},
    {"createappsearchtable", false}, {"alterqvusersforaes", false}, {"alteriviewrelatedtables", false},
    {"createqvexportandscripttables", false}, {"createqvimporttables", false}, {"createandalterservicetables", false},
    {"addqvimportdefaultscripts", false}, {"updateiviewtables", false}, {"addquverajobstables", false},
    {"alterquverajobstables", false}, {"updateqvusersforrepostgenmap", false},
    {"adddefinitionindexes", false},
};

// The database folder of the shipped material for a key ("" for a key without one).
QString DatabaseFolder(const QString& key)
{
    switch (DbKindOfStored(key)) {
    case TDbKind::Oracle:
        return QStringLiteral("QvpDefStructs/Oracle/");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("QvpDefStructs/MySQL/");
    case TDbKind::Postgre:
        return QStringLiteral("QvpDefStructs/Postgre/");
    case TDbKind::MsSql:
        return QStringLiteral("QvpDefStructs/MS SQL/");
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QString();
}

// The database type key of a session: the lower-cased remote type on a remote sign-in, else the
// connection's DbType.
QString SessionKey(const TQvProvider& qvp)
{
    const TGeneralFunctions& gf = *qvp.dbm->gf;
    if (gf.RemoteLogin)
        return LowerCase(gf.remotedbType);
    return qvp.dbm->Connection ? LowerCase(qvp.dbm->Connection->DbType) : QString();
}

} // namespace

TupdateMgr::TupdateMgr(TQvProvider* qvpro) : qvp(qvpro)
{
    Trace(QStringLiteral("<< Intializing Updation Script to Update >>"));
    vd = std::make_unique<TUpdateMgrVerDetails>(qvpro);
    remoteOpen = false;
    vd->addRecord();
    vd->CheckForUpdate();
    updateavailable = vd->updateavailable;
    TUpdateMgrVerDetails::addpatchrecord(patchlist);
    TUpdateMgrVerDetails::addImpStructRecord(ImpStructList);
    for (const TStepName& s : kStepNames) {
        const QString name = QLatin1String(s.name);
        FSteps.push_back({name, s.exact, [this, name] { UnbuiltSteps << name; }});
    }
    BindStepsOfJobsToSites();
    BindStepsOfTablesToProcedures();
}

TupdateMgr::~TupdateMgr()
{
    vd.reset();
    Trace(QStringLiteral("<< End Updation >>"));
}

QStringList TupdateMgr::StepNames()
{
    QStringList names;
    for (const TStepName& s : kStepNames)
        names << QLatin1String(s.name);
    return names;
}

void TupdateMgr::SetStep(const QString& name, TStepRoutine routine)
{
    for (TStepEntry& e : FSteps)
        if (e.name == name) {
            e.routine = std::move(routine);
            return;
        }
    throw EQvError(QStringLiteral("Unknown upgrade step ") + name);
}

void TupdateMgr::Trace(const QString& s) const
{
    qvp->dbm->gf->DoDebug->Msg(s);
}

void TupdateMgr::StepPb()
{
    if (pb)
        pb();
}

namespace {

// The server's own words of a failure: without the statement libpq echoes and without quoted
// names. A failing statement on the "connections" table names it, and the lost-connection words
// would take that for a lost connection and end the whole upgrade. PostgreSQL names the object
// of a refused privilege or ownership unquoted ("must be owner of table connections",
// "permission denied for table connections"): that name goes too.
QString ServerWords(const QString& message)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\"|'[^']*'|`[^`]*`"));
    static const QRegularExpression refusedObject(
        QStringLiteral("\\b((?:must be owner of|permission denied for) (?:table|relation|sequence|view|index|schema|"
                       "function|type)) [^\\s,;]+"),
        QRegularExpression::CaseInsensitiveOption);
    return WithoutStatementEcho(message).remove(quoted).replace(refusedObject, QStringLiteral("\\1"));
}

} // namespace

bool UpgradeFailureIsFatal(const TGeneralFunctions& gf, const EQvError& e)
{
    if (dynamic_cast<const EUpgradeFatal*>(&e))
        return true;
    if (gf.Db_Conn_Lost || HasLostConnectionWords(UpgradeForms::WithoutQuotedNames(ServerWords(e.Message()))))
        return true;
    return e.Message().contains(QLatin1String("current transaction is aborted"));
}

bool UpgradeFailureIsFatal(TDBManager& dbm, const EQvError& e)
{
    return ConnectionLostByStateOrCode(dbm, &e) || UpgradeFailureIsFatal(*dbm.gf, e);
}

bool TupdateMgr::IsFatal(const EQvError& e) const
{
    return UpgradeFailureIsFatal(*qvp->dbm, e);
}

bool TupdateMgr::Skipped(const QString& item)
{
    return JournalDone && JournalDone(item);
}

void TupdateMgr::Begin(const QString& item)
{
    FStepFailuresAtBegin.insert(item, FailedStepStatements);
    if (Journal)
        Journal(item, true, QString());
}

void TupdateMgr::End(const QString& item, const QString& message)
{
    const int atBegin = FStepFailuresAtBegin.take(item);
    // An item whose statements failed stays unfinished: the next run takes it again as one cut
    // off, and what is there already by then is passed by.
    if (FailedStepStatements > atBegin)
        return;
    if (Journal)
        Journal(item, false, message);
}

void TupdateMgr::execUpdate()
{
    StepPb();
    // A run resumed after a cut-off one: what that run finished stands.
    structureUpgraded = ResultRecorded(QStringLiteral("structureUpgraded"));
    storageconverted = ResultRecorded(QStringLiteral("storageconverted"));
    TGeneralFunctions& gf = *qvp->dbm->gf;
    Trace(QStringLiteral("Quvera  Version No = ") + gf.fileverno);
    Trace(QStringLiteral("Project Version No     = ") + gf.appverno);
    const double app = UpgradeVersionNumber(gf, gf.appverno);
    const double exe = UpgradeVersionNumber(gf, gf.exeverno);
    const double floor = UpgradeVersionNumber(gf, gf.fileverno);
    if (exe >= 8000000 && app < 8000000) {
        const QString item = QStringLiteral("pre-run convertstructstorage");
        if (!Skipped(item)) {
            Begin(item);
            // Outside the dispatcher's guard: a failed conversion of the storage ends the upgrade,
            // which the caller then rolls back as a whole.
            for (const TStepEntry& e : FSteps)
                if (e.name == QLatin1String("convertstructstorage"))
                    RunStep(e);
            End(item, QString());
        }
    }
    // The catalogue rows only run for an application below the program's version; the additions
    // after them reach every application.
    const bool below = exe > app;
    for (int i = 0; i < int(vd->tv.size()); ++i) {
        const Tverupd& row = *vd->tv[size_t(i)];
        const QString item = QStringLiteral("row %1 %2 %3").arg(i + 1).arg(row.verno, row.progname);
        QString absorbed;
        bool begun = false;
        try {
            const double v = UpgradeVersionNumber(gf, row.verno);
            if (!below || v < floor || v < app)
                continue;
            if (Skipped(item)) {
                RestoreDoneStep(row.progname);
                continue;
            }
            rowCutBefore = JournalCut && JournalCut(item);
            Begin(item);
            begun = true;
            Trace(QStringLiteral(">> Updating version ") + row.verno);
            StepPb();
            if (!row.progname.isEmpty()) {
                if (pbtm)
                    pbtm(QStringLiteral("Executing ") + row.progname);
                ExecuteUpgradeStep(row.progname);
            }
            if (!row.sql.isEmpty()) {
                // The row's own statement counts as the steps' statements do (what is there
                // already passes): a refused one leaves the row to do again.
                try {
                    ExecStatement(row.sql);
                    Trace(QStringLiteral("Firing SQL :- ") + row.sql + QStringLiteral(" - <<OK>>"));
                } catch (const EQvError& e) {
                    if (IsFatal(e))
                        throw;
                    Trace(QStringLiteral("Firing SQL :- ") + row.sql + QStringLiteral(" - <<error>> : ") + e.Message());
                }
            }
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            absorbed = e.Message();
        }
        rowCutBefore = false;
        if (begun)
            End(item, absorbed);
    }
    // Not catalogue rows: the program's own additions to the applications it makes reach every
    // application whatever its stored version, also one at the program's version made by an
    // earlier build. Only what the application lacks is run.
    AddMissingAdditions();
    LastStructureResave();
    ConformShippedDefinitions();
}

void TupdateMgr::RecordResult(const QString& flag)
{
    const QString item = QStringLiteral("result ") + flag;
    Begin(item);
    End(item, QString());
}

bool TupdateMgr::ResultRecorded(const QString& flag)
{
    return Skipped(QStringLiteral("result ") + flag);
}

void TupdateMgr::RestoreDoneStep(const QString& progname)
{
    // The re-saves into the structure tables go by the flag their table step leaves; when an
    // earlier run of this upgrade finished that step, the flag is its.
    const QString lower = LowerCase(progname);
    if (lower == u"createstructtables")
        structtablescreated = true;
    else if (lower == u"addfieldsfortstructprops")
        structtablescreatedforqvp98 = true;
    else if (lower == u"updatestructtables" || lower == u"updatestructtablesforquvera98")
        // Whether that re-save ran or was put off is not kept: the last one runs (it writes
        // every structure again, as any re-save does).
        structResaveDue = true;
}

void TupdateMgr::ExecuteUpgradeStep(const QString& progname)
{
    const QString lower = LowerCase(progname);
    // A failing step ends the dispatch and the run goes on with the next row. Its statements
    // count where they failed; what a step raises beyond them is its own tolerated outcome (a
    // statement not sent to this server, an object there already in a step's own words), which an
    // unobstructed upgrade meets too.
    try {
        for (const TStepEntry& e : FSteps)
            if ((e.exact ? progname : lower) == e.name)
                RunStep(e);
    } catch (const EQvError& e) {
        if (IsFatal(e))
            throw;
        // Silently: a step tells of its own failures where it means to.
    } catch (const std::exception&) {
    }
}

void TupdateMgr::CountStepFailure(const QString& step, const QString& message)
{
    const QString kept = FCurrentStep;
    FCurrentStep = step;
    LogFailedStepStatement(QStringLiteral("(the step ended with an error)"), message);
    FCurrentStep = kept;
}

void TupdateMgr::RunStep(const TStepEntry& entry)
{
    if (StepHook)
        StepHook(entry.name, true);
    FCurrentStep = entry.name;
    try {
        MakePgTablesOfStep(entry.name);
        entry.routine();
    } catch (...) {
        FCurrentStep.clear();
        throw;
    }
    FCurrentStep.clear();
    if (StepHook)
        StepHook(entry.name, false);
}

void TupdateMgr::LogFailedStatement(const QString& sql, const QString& message)
{
    ++FailedStatements;
    const TGeneralFunctions& gf = *qvp->dbm->gf;
    gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("Upgrade step ")
                    + (FCurrentStep.isEmpty() ? QStringLiteral("(none)") : FCurrentStep) + QStringLiteral(": ")
                    + sql.simplified() + QStringLiteral(" - ") + message.simplified());
}

void TupdateMgr::LogFailedStepStatement(const QString& sql, const QString& message)
{
    ++FailedStepStatements;
    LogFailedStatement(sql, message);
}

// ---- The step frame ----------------------------------------------------------------------------

QString TupdateMgr::DbKey() const
{
    return SessionKey(*qvp);
}

QStringList TupdateMgr::StatementsFor(const TKeyedStatements& statements, const QString& fallback) const
{
    // The one place that compares the type key as text: the keys of a keyed list are data of the
    // upgrade catalogue (each names the branch a stored key takes, "" the fall-back), not a
    // branch of the program. Steps that branch in code ask Kind().
    const QString key = DbKey();
    for (const auto& [k, list] : statements)
        if (k == key)
            return list;
    // A key without a list of its own takes its family's: a MariaDB sign-in runs what MySQL runs.
    if (DbMySqlFamily(DbKindOfStored(key)))
        for (const auto& [k, list] : statements)
            if (DbMySqlFamily(DbKindOfStored(k)))
                return list;
    if (!fallback.isEmpty())
        for (const auto& [k, list] : statements)
            if (k == fallback)
                return list;
    return {};
}

void TupdateMgr::ExecStatement(const QString& sql)
{
    if (StatementSink) {
        StatementSink(sql);
        return;
    }
    // A statement in another server's form is not sent: the server would refuse it, and its
    // failure would hide a real one among the counted.
    if (WrittenForAnotherServer(Kind(), sql))
        throw EQvError(QStringLiteral("Not sent: the statement is written for another database server"));
    // A failure whose object is there already is told by the server's code: it is no error, and
    // it is not written to the error log (the step traces it).
    const TDbKind kind = Kind();
    TXDS* ds = qvp->StatementDataset();
    struct TExpected {
        TXDS* Ds;
        ~TExpected()
        {
            if (Ds)
                Ds->FailureExpected = nullptr;
        }
    } expected{ds};
    if (ds)
        ds->FailureExpected = [kind, &sql](const EQvError& e) { return AlreadyThere(kind, sql, e); };
    try {
        qvp->ExecSQL(sql, QString(), QString(), false);
    } catch (const EQvError& e) {
        if (!IsFatal(e) && !AlreadyThere(Kind(), sql, e))
            LogFailedStepStatement(sql, e.Message());
        throw;
    }
}

bool TupdateMgr::WrittenForAnotherServer(TDbKind kind, const QString& sql)
{
    if (kind == TDbKind::Oracle || kind == TDbKind::Access || kind == TDbKind::Unknown)
        return false;
    // The words outside quoted texts and names: Oracle's types and functions.
    static const QRegularExpression quoted(QStringLiteral("'[^']*'|\"[^\"]*\"|`[^`]*`"));
    static const QRegularExpression oracle(
        QStringLiteral("\\b(varchar2|nvarchar2|nclob|clob)\\b|\\bnumber\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression nvl(QStringLiteral("\\bnvl\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    const QString bare = QString(sql).remove(quoted);
    if (oracle.match(bare).hasMatch())
        return true;
    // MariaDB knows nvl; PostgreSQL and MS SQL do not.
    return !DbMySqlFamily(kind) && nvl.match(bare).hasMatch();
}

bool TupdateMgr::AlreadyThere(TDbKind kind, const QString& sql, const EQvError& e)
{
    const auto* server = dynamic_cast<const ESqlError*>(&e);
    if (!server)
        return false;
    const QString code = server->NativeCode();
    const QString lower = LowerCase(sql.simplified());
    const bool insert = lower.startsWith(QLatin1String("insert "));
    const bool key = lower.contains(QLatin1String("primary key"));
    // A drop of what is gone already has nothing left to do either.
    static const QRegularExpression dropping(QStringLiteral("^alter table \\S+ drop (column )?\\S+$"));
    const bool drop = dropping.match(lower).hasMatch();
    if (kind == TDbKind::Postgre) {
        if (drop && code == u"42703")
            return true;
        // duplicate table, index or sequence; column; object (constraint); function; schema
        static const QStringList there = {QStringLiteral("42P07"), QStringLiteral("42701"), QStringLiteral("42710"),
                                          QStringLiteral("42723"), QStringLiteral("42P06")};
        return there.contains(code) || (code == u"42P16" && key) || (code == u"23505" && insert);
    }
    if (DbMySqlFamily(kind)) {
        // table exists; duplicate column; duplicate key name; multiple primary key; duplicate
        // foreign key; routine or trigger exists
        static const QStringList there = {QStringLiteral("1050"), QStringLiteral("1060"), QStringLiteral("1061"),
                                          QStringLiteral("1068"), QStringLiteral("1826"), QStringLiteral("1304"),
                                          QStringLiteral("1359")};
        return there.contains(code) || (code == u"1062" && insert) || (code == u"1091" && drop);
    }
    return false;
}

bool TupdateMgr::TableFound(const QString& table)
{
    if (StatementSink)
        return SinkTableFound && SinkTableFound(table);
    return qvp->TableFound(table);
}

bool TupdateMgr::FieldFound(const QString& field, const QString& table)
{
    if (StatementSink)
        return SinkFieldFound && SinkFieldFound(field, table);
    return qvp->FieldFound(field, table);
}

void TupdateMgr::RunStatements(const QStringList& statements, TReport form)
{
    for (const QString& s : statements) {
        try {
            ExecStatement(s);
            if (form == TReport::Full)
                Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <OK>"));
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            switch (form) {
            case TReport::Full:
            case TReport::Failure:
                Trace(QStringLiteral("Firing SQL ") + s + QStringLiteral(" <error> ") + e.Message());
                break;
            case TReport::Message:
                Trace(e.Message());
                break;
            case TReport::MessageAndSql:
                Trace(e.Message());
                Trace(QStringLiteral("sql:") + s);
                break;
            }
        }
    }
}

// ---- Local cache and shipped material -----------------------------------------------------------

void TupdateMgr::DeleteLocalStructs()
{
    const TGeneralFunctions& gf = *qvp->dbm->gf;
    if (gf.AppName.isEmpty() || !IsBaseFileName(gf.AppName))
        return; // an empty or odd name never widens what is deleted
    const QDir folder(gf.StartPath + QStringLiteral("Structures/") + gf.AppName);
    if (!folder.exists())
        return;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        StepPb();
        if (entry.isFile() || entry.isSymLink())
            QFile::remove(entry.filePath());
    }
}

QString TupdateMgr::ShippedFolderOf(const TQvProvider& qvp)
{
    const QString folder = DatabaseFolder(SessionKey(qvp));
    return folder.isEmpty() ? QString() : qvp.dbm->gf->StartPath + folder;
}

bool TupdateMgr::CheckforPatches()
{
    TGeneralFunctions& gf = *qvp->dbm->gf;
    const double app = UpgradeVersionNumber(gf, gf.appverno);
    const double exe = UpgradeVersionNumber(gf, gf.exeverno);
    const double floor = UpgradeVersionNumber(gf, gf.fileverno);
    QString missing;
    QString base;
    if (app < exe) {
        const QString key = DbKey();
        base = gf.StartPath + DatabaseFolder(key);
        auto due = [&](const QString& v) {
            const double n = UpgradeVersionNumber(gf, v);
            return n >= floor && n > app;
        };
        StepPb();
        for (int i = 0; i < ImpStructList.Count(); ++i) {
            const QString v = ImpStructList[i];
            if (!due(v))
                continue;
            Trace(QStringLiteral(">> Updating version ") + v);
            StepPb();
            const QString name = key + QStringLiteral("_ImpStruct_") + v + u'/';
            if (QFileInfo(base + name).isDir())
                ImpStructFolders.Add(base + name);
            else
                missing += u'\r' + name;
        }
        QDir().mkdir(base + QStringLiteral("Patches/ScriptsForUpgrade"));
        base += QStringLiteral("Patches/ScriptsForUpgrade/");
        StepPb();
        for (int i = 0; i < patchlist.Count(); ++i) {
            const QString v = patchlist[i];
            if (!due(v))
                continue;
            Trace(QStringLiteral(">> Updating version ") + v);
            StepPb();
            const QString name = key + QStringLiteral("_UpgradeScripts_") + v + QStringLiteral(".sql");
            if (QFileInfo(base + name).isFile())
                PatchFiles.Add(base + name);
            else
                missing += u'\r' + name;
        }
    }
    if (!missing.isEmpty()) {
        MessageDlg(QStringLiteral("Following files are missing under ") + base + u'\r' + missing + u'\r' + u'\r'
                       + QStringLiteral("Please place the files to continue the process."),
                   mtError, mbOK);
        return false;
    }
    return true;
}

void TupdateMgr::ExecuteStructImport()
{
    for (int i = 0; i < ImpStructFolders.Count(); ++i) {
        const QString folder = ImpStructFolders[i];
        const QString item = QStringLiteral("folder ") + QFileInfo(QDir::cleanPath(folder)).fileName();
        if (Skipped(item))
            continue;
        Begin(item);
        ImportVerDefStructures(folder);
        End(item, QString());
    }
}

void TupdateMgr::ExecutePatchFilesList()
{
    for (int i = 0; i < PatchFiles.Count(); ++i) {
        const QString item = QStringLiteral("patch ") + QFileInfo(PatchFiles[i]).fileName();
        if (Skipped(item))
            continue;
        Begin(item);
        RunPatches(PatchFiles[i], QStringLiteral("US_") + QString::number(i));
        End(item, QString());
    }
}
