// The steps that give every structure's primary table the columns of the approval workflow.

#include "uUpdateMgr.h"

#include "uUpdateMgr_Forms.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"

// Brings the approval columns into the primary table of each structure that tstructs lists, adding
// just those a table lacks. CreateAppsLevelColumn and CreateWfRolesColumn pass their column lists
// to AddStructureColumns, and the first also creates qvconstraints when it is not found. With
// StatementSink set, each step goes out as a line of text and no definition is loaded; otherwise
// the definition names the table and the provider changes it.
void TupdateMgr::AddStructureColumns(const std::vector<std::tuple<const char*, const char*, int>>& columns)
{
    for (const QStringList& row : ReadRows(QStringLiteral("select name from tstructs where blobno = 1"))) {
        const QString name = Trim(row.value(0));
        try {
            QString table, key;
            if (StatementSink) {
                table = name + QStringLiteral("_table");
                key = table + QStringLiteral("id");
            } else {
                TStructDef sdef(qvp, name, QString(), QString());
                table = sdef.PrimaryTable;
                key = table + QStringLiteral("id");
                // Names from the definition reach the SQL text only as checked identifiers.
                QvProviderInternal::CheckSqlIdentifier(table, QStringLiteral("table"));
                // The schema is checked apart from the table, and the two are joined by the dot
                // only after both have passed.
                if (!sdef.SchemaName.isEmpty()) {
                    QvProviderInternal::CheckSqlIdentifier(sdef.SchemaName, QStringLiteral("schema"));
                    table = sdef.SchemaName + u'.' + table;
                }
            }
            StepPb();
            if (!TableFound(table))
                continue;
            QStringList present;
            // Without SinkColumns a table counts as having no columns, so the whole list goes to
            // the sink.
            if (StatementSink) {
                for (const auto& c : SinkColumns ? SinkColumns(table) : QList<std::pair<QString, int>>())
                    present << LowerCase(c.first);
            } else {
                for (const auto& c : ReadColumns(table))
                    present << LowerCase(c.first);
            }
            for (const auto& [column, type, width] : columns) {
                const QString c = QLatin1String(column);
                if (present.contains(LowerCase(c)))
                    continue;
                // A structure ordr without Wkid gives "CreateField ordr_table Wkid c 15 0".
                if (StatementSink)
                    StatementSink(QStringLiteral("CreateField ") + table + u' ' + c + u' ' + QLatin1String(type) + u' '
                                  + QString::number(width) + QStringLiteral(" 0"));
                else
                    qvp->CreateField(table, c, QLatin1String(type), width, 0);
            }
        } catch (const EQvError& e) {
            // A fatal error ends the run; another one costs only the remaining columns of this
            // structure.
            if (IsFatal(e))
                throw;
            Trace(e.Message() + QStringLiteral(" transid :") + name);
        }
    }
}

void TupdateMgr::CreateAppsLevelColumn()
{
    // TWorkflowRuntime::GetCurrentAppLevel reads the first four of these by name.
    AddStructureColumns({{"Wkid", "c", 15},
                         {"App_level", "n", 3},
                         {"App_desc", "n", 1},
                         {"app_slevel", "n", 3},
                         {"cancelremarks", "c", 150}});
    // This return leaves the method, so a step placed below it would not run where qvconstraints
    // exists.
    if (TableFound(QStringLiteral("qvconstraints")))
        return;
    const QString columns = TakesMsForm(DbKey()) ? QStringLiteral("constraint_name varchar(30), msg varchar(200)")
                                                 : QStringLiteral("constraint_name varchar2(30), msg varchar2(200)");
    if (StatementSink)
        StatementSink(QStringLiteral("CreateTable qvconstraints ") + columns);
    else
        qvp->CreateTable(QStringLiteral("qvconstraints"), columns);
}

void TupdateMgr::CreateWfRolesColumn()
{
    AddStructureColumns({{"wfroles", "c", 250}});
}
