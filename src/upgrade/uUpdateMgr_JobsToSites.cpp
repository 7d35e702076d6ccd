// The binding of the job, user, sequence, log and site steps to their dispatcher names, and the
// helpers those steps share: the form a database type takes, the checked project qualifier,
// bound statements and the reads behind the recording seam.

#include "uUpdateMgr.h"
#include "uUpdateMgr_Forms.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uConnect.h"
#include "uDbDrivers.h"
#include "uXDS.h"

#include <memory>

// Connects each dispatcher name to a member function without arguments. A step that is declared
// and defined but not listed in this table is not registered here; the order of the entries
// carries no dependency.
void TupdateMgr::BindStepsOfJobsToSites()
{
    const std::pair<const char*, void (TupdateMgr::*)()> steps[] = {
        {"update7760", &TupdateMgr::Update7760},
        {"update7763", &TupdateMgr::Update7763},
        {"updateforaddfields", &TupdateMgr::UpdateForAddFields},
        {"adddelegatetable", &TupdateMgr::AddDelegateTable},
        {"adddelegatedtaskstable", &TupdateMgr::AddDelegatedTasksTable},
        {"alterqvtaskstable", &TupdateMgr::AlterQvTasksTable},
        {"createreportingto", &TupdateMgr::CreateReportingTo},
        {"alterqvusertable", &TupdateMgr::AlterQvUserTable},
        {"addactiveflag", &TupdateMgr::AddActiveFlag},
        {"createcolumnimportstruct", &TupdateMgr::CreateColumnImportStruct},
        {"createtableforlog", &TupdateMgr::CreateTableForLog},
        {"createfillgriddeftable", &TupdateMgr::CreateFillGridDefTable},
        {"createpopupsizes", &TupdateMgr::CreatePopupSizes},
        {"createmultiselecttables", &TupdateMgr::CreateMultiSelectTables},
        {"createusersequencetable", &TupdateMgr::CreateUserSequenceTable},
        {"altersequencetable", &TupdateMgr::AlterSequenceTable},
        {"languageupdate", &TupdateMgr::LanguageUpdate},
        {"createqvconstraints", &TupdateMgr::CreateQvConstraints},
        {"createerrorlogtable", &TupdateMgr::CreateErrorLogTable},
        {"alterconnectiontable", &TupdateMgr::AlterConnectionTable},
        {"createqvschematable", &TupdateMgr::CreateQvSchemaTable},
        {"createqvsites", &TupdateMgr::CreateQvSites},
        {"deletefromqvschema", &TupdateMgr::DeleteFromQvSchema},
        {"createprintprmstable", &TupdateMgr::CreatePrintPrmsTable},
        {"createpktsandlogtables", &TupdateMgr::CreatePktsAndLogTables},
        {"createtablesforqdxinmssql", &TupdateMgr::CreateTablesForQdxInMsSql},
        {"createuserprofiletables", &TupdateMgr::CreateUserProfileTables},
        {"createqvmessagetable", &TupdateMgr::CreateQvMessageTable},
        {"createqvexportandscripttables", &TupdateMgr::CreateQvExportAndScriptTables},
        {"createqvimporttables", &TupdateMgr::CreateQvImportTables},
        {"createandalterservicetables", &TupdateMgr::CreateAndAlterServiceTables},
        {"updateqvusersforrepostgenmap", &TupdateMgr::UpdateQvUsersForRepostGenmap},
        {"alterpublishpropstable", &TupdateMgr::AlterPublishPropsTable},
        {"workflowrelated", &TupdateMgr::WorkflowRelated},
        {"updateqvattachworkflow", &TupdateMgr::UpdateQvAttachWorkflow},
        {"createqvscheduler", &TupdateMgr::CreateQvScheduler},
        {"creategraphtable", &TupdateMgr::CreateGraphTable},
        {"createpdfimagetable", &TupdateMgr::CreatePdfImageTable},
        {"createqvcustomviews", &TupdateMgr::CreateQvCustomViews},
        {"alterpdfimagetable", &TupdateMgr::AlterPdfImageTable},
        {"alterprintstable", &TupdateMgr::AlterPrintsTable},
        {"upgradetstruct", &TupdateMgr::UpgradeTStruct},
        {"createappslevelcolumn", &TupdateMgr::CreateAppsLevelColumn},
        {"createwfrolescolumn", &TupdateMgr::CreateWfRolesColumn},
        {"updatepdfflagtotstructsxml", &TupdateMgr::UpdatePdfFlagToTStructsXml},
        {"updatedependencies", &TupdateMgr::UpdateDependenciesStep},
        {"alignmentcorrection", &TupdateMgr::AlignmentCorrection},
        {"updateprintform", &TupdateMgr::UpdatePrintForm},
        {"createqvpagedetail", &TupdateMgr::CreateQvPageDetail},
        {"updpagetype", &TupdateMgr::UpdPageType},
        {"createpageorder", &TupdateMgr::CreatePageOrder},
        {"UpdatePorderOneTime", &TupdateMgr::UpdatePorderOneTime},
        {"update32", &TupdateMgr::Update32},
        {"update33", &TupdateMgr::Update33},
        {"update731", &TupdateMgr::Update731},
        {"update733", &TupdateMgr::Update733},
        {"update736", &TupdateMgr::Update736},
        {"update741", &TupdateMgr::Update741},
        {"update7444", &TupdateMgr::Update7444},
        {"createformsizetable", &TupdateMgr::CreateFormSizeTable},
        {"createlviewtable", &TupdateMgr::CreateLviewTable},
        {"upgradetree", &TupdateMgr::UpgradeTree},
        {"upgraderelation", &TupdateMgr::UpgradeRelation},
        {"updateimgtable", &TupdateMgr::UpdateImgTable},
        {"updatepdfformat", &TupdateMgr::UpdatePdfFormat},
        {"convertstructstorage", &TupdateMgr::ConvertStructStorage},
        {"updatehistorytable", &TupdateMgr::UpdateHistoryTable},
        {"updateinbox", &TupdateMgr::UpdateInbox},
    };
    // The routine is copied into the lambda because the array is gone once this method returns.
    // The lambda also holds this, so the registered steps must not be called after the manager is
    // destroyed.
    for (const auto& [name, routine] : steps)
        SetStep(QLatin1String(name), [this, r = routine] { (this->*r)(); });
}

// The first flag is true for MS SQL, MySQL, MariaDB and PostgreSQL, the second for PostgreSQL
// alone. So a PostgreSQL key gives {true, true}, a MySQL key {true, false} and an Oracle key
// {false, false}.
UpgradeForms::TOldForm TupdateMgr::TakesMsForm(const QString& type)
{
    // The key as stored: the callers pass the lower-cased key or the stored type, and a stored
    // type in capitals keeps the Oracle form.
    const TDbKind kind = DbKindOfStored(type);
    const bool pg = kind == TDbKind::Postgre;
    return {kind == TDbKind::MsSql || kind == TDbKind::MySql || kind == TDbKind::MariaDb || pg, pg};
}

// Gives the type in its stored spelling, or a null string when there is no connection, so callers
// need no pointer check of their own.
QString TupdateMgr::StoredDbType() const
{
    return qvp->dbm->Connection ? qvp->dbm->Connection->DbType : QString();
}

// A project name becomes part of the SQL text as a qualifier, where a bound parameter is not
// possible. It therefore goes through the identifier check before it is handed out. Without a
// connection the name passed to the check is empty.
QString TupdateMgr::CheckedProjectName() const
{
    const QString name = qvp->dbm->Connection ? qvp->dbm->Connection->ProjectName : QString();
    QvProviderInternal::CheckQualifiedSqlIdentifier(name, QStringLiteral("project"));
    return name;
}

// The plain entry: records if a sink is set at this moment, otherwise executes.
void TupdateMgr::ExecBound(const QString& sql, const QList<TStepValue>& values)
{
    ExecBoundVia(StatementSink, sql, values);
}

// Takes the sink as an argument instead of reading StatementSink. RunBound depends on this: while
// it runs, StatementSink is its own lambda, and reading the member here would call that lambda
// again without end.
void TupdateMgr::ExecBoundVia(const std::function<void(const QString&)>& sink, const QString& sql,
                              const QList<TStepValue>& values)
{
    // The recorded line is the SQL followed by the values as a trailing comment, in binding order.
    // Server time appears as a fixed marker, which keeps recordings the same from run to run.
    if (sink) {
        QStringList shown;
        for (const TStepValue& v : values)
            shown << (v.ServerTime ? QStringLiteral("<server time>") : QvProviderInternal::SqlQuoted(v.Text));
        sink(values.isEmpty() ? sql : sql + QStringLiteral(" -- ") + shown.join(QStringLiteral(", ")));
        return;
    }
    TDBManager& dbm = *qvp->dbm;
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(sql);
    // Parameters are found by name and counted from one: values[0] goes to p1, values[1] to p2.
    // The SQL has to use exactly these names.
    for (int i = 0; i < values.size(); ++i) {
        TXParam* p = q->parambyname(QStringLiteral("p") + QString::number(i + 1));
        // The time is fetched from the server when the value is bound and converted for the stored
        // database type, so it does not depend on the clock of this machine.
        if (values[i].ServerTime)
            p->SetAsString(dbm.gf->ConvertToDBDateTime(StoredDbType(), dbm.GetServerDateTime()));
        else
            p->SetAsString(values[i].Text);
    }
    try {
        q->execsql();
    } catch (const EQvError& e) {
        // Logging is limited to real, non-fatal failures; an object that already exists is not
        // logged. The exception travels on in all cases, since the caller decides whether the step
        // continues.
        if (!IsFatal(e) && !AlreadyThere(Kind(), sql, e))
            LogFailedStepStatement(sql, e.Message());
        throw;
    }
}

// Lends bound values to RunStatements, which takes plain texts only, by replacing the sink for the
// length of one call.
void TupdateMgr::RunBound(const QString& sql, const QList<TStepValue>& values, TReport form)
{
    // The frame runs and reports the statement; for this one statement its execution goes
    // through ExecBound, which binds the values (or records them when a test set a sink).
    const auto outer = StatementSink;
    // The lambda refers to locals of this method, so it must not stay in StatementSink after the
    // return. While it is there, ReadRows and ReadColumns also see a sink and would answer from
    // the recording side.
    StatementSink = [this, &outer, &values](const QString& text) { ExecBoundVia(outer, text, values); };
    try {
        RunStatements({sql}, form);
    } catch (...) {
        // Restored on the error path too; otherwise later statements would reach a lambda whose
        // references are dead.
        StatementSink = outer;
        throw;
    }
    StatementSink = outer;
}

// For statements whose failure may be ignored: an ordinary EQvError is dropped without a trace
// from this method and the next statement runs. A fatal one stops the list, and exceptions of
// other types pass through.
void TupdateMgr::RunUnreported(const QStringList& statements)
{
    for (const QString& s : statements) {
        try {
            ExecStatement(s);
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
        }
    }
}

// With a sink set, the rows come from SinkRows, or the result is empty if none is supplied. The
// bound values are not shown to SinkRows, which sees the SQL alone.
QList<QStringList> TupdateMgr::ReadRows(const QString& sql, const QStringList& values)
{
    if (StatementSink)
        return SinkRows ? SinkRows(sql) : QList<QStringList>();
    return ReadRowsOn(*qvp->dbm, sql, values);
}

// Takes the database manager as an argument, so rows can be read from one other than the
// provider's own.
QList<QStringList> TupdateMgr::ReadRowsOn(TDBManager& dbm, const QString& sql, const QStringList& values)
{
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(sql);
    // Binding goes by position here, not by name as in ExecBoundVia. The SQL needs at least as
    // many parameters as there are values, in the same order.
    for (int i = 0; i < values.size(); ++i)
        q->CDS->Params()[i].SetAsString(values[i]);
    q->open();
    QList<QStringList> rows;
    TClientDataSet& cds = *q->CDS;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QStringList row;
        for (int i = 0; i < cds.FieldCount(); ++i)
            row << cds.Fields(i)->AsString();
        rows << row;
    }
    q->close();
    return rows;
}

// Returns name and size per column, in the order of the table. With a sink the answer comes from
// SinkColumns or is empty, which a caller reads as no column being present.
QList<std::pair<QString, int>> TupdateMgr::ReadColumns(const QString& table)
{
    if (StatementSink)
        return SinkColumns ? SinkColumns(table) : QList<std::pair<QString, int>>();
    QvProviderInternal::CheckQualifiedSqlIdentifier(table, QStringLiteral("table"));
    // The backend query's columns: they carry the sizes the server reports.
    std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
    // The condition is never true, so no row is transferred, yet the result still describes every
    // column.
    q->SetSqlText(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=2"));
    q->open();
    QList<std::pair<QString, int>> columns;
    // Without a backend query behind the data set the list stays empty.
    if (TXQuery* b = QvProviderInternal::QueryOf(*q))
        for (int i = 0; i < b->FieldCount(); ++i)
            columns.append({b->Column(i).Name, b->Column(i).Size});
    q->close();
    // MySQL and MariaDB report a text column's size in bytes of the connection's character set
    // (four per character with utf8mb4); the width in characters is the catalogue's.
    const TDbKind kind = qvp->dbm->Connection ? qvp->dbm->Connection->Kind() : TDbKind::Unknown;
    if (kind == TDbKind::MySql || kind == TDbKind::MariaDb) {
        std::unique_ptr<TXDS> c(qvp->dbm->GetXDS(nullptr));
        c->SetBuffered(true);
        // The unqualified name is compared in lower case, because table names can be stored in
        // either case depending on the server's settings.
        c->CDS->SetCommandText(QStringLiteral("select column_name, character_maximum_length from "
                                              "information_schema.columns where table_schema = database() and "
                                              "lower(table_name) = lower(:t)"));
        // Keeps the part after the last dot: "proj.qvprinting" becomes "qvprinting", and a name
        // without a dot stays whole.
        c->CDS->Params()[0].SetAsString(table.section(u'.', -1));
        c->open();
        TClientDataSet& cds = *c->CDS;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const QString name = cds.Fields(0)->AsString();
            // Numbers and dates have no character length, so they keep the size the query
            // reported.
            if (cds.Fields(1)->IsNull())
                continue;
            // Overwrites the size in place: a VARCHAR(50) reported as 200 bytes under utf8mb4 goes
            // back to 50. The length of a longtext, 4294967295, does not fit an int, and toInt
            // then yields 0.
            for (auto& column : columns)
                if (column.first.compare(name, Qt::CaseInsensitive) == 0)
                    column.second = cds.Fields(1)->AsString().toInt();
        }
        c->close();
    }
    return columns;
}
