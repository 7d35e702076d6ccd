// The steps that make the small tables forms and views read (fill-grid and pop-up sizes,
// multiple selections, per-user sequence prefixes, the language source, constraint messages)
// and widen the sequence prefixes.

#include "uUpdateMgr.h"

#include "uUpdateMgr_Forms.h"

using namespace UpgradeForms;

namespace {

// The statement that widens a table's prefix to 30 characters. MySQL and MariaDB refuse the
// MS SQL "alter column" form, which would leave their prefixes narrower than in a new
// application, so they get their own "modify"; PostgreSQL, which knows neither "modify" nor
// varchar2, its "alter column ... type".
QString WidenPrefix(const QString& table, const QString& type)
{
    const QString head = QStringLiteral("alter table ") + table;
    // The stored type as written, as the column forms of the same steps read it.
    switch (DbKindOfStored(type)) {
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return head + QStringLiteral(" modify prefix varchar(30)");
    case TDbKind::MsSql:
        return head + QStringLiteral(" alter column prefix varchar(30)");
    case TDbKind::Postgre:
        return head + QStringLiteral(" alter column prefix type varchar(30)");
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return head + QStringLiteral(" modify prefix varchar2(30)");
}

} // namespace

void TupdateMgr::CreateFillGridDefTable()
{
    if (TableFound(QStringLiteral("fillgriddef")))
        return;
    Trace(QStringLiteral("Creating FillGridDef table"));
    const TOldForm ms = TakesMsForm(DbKey());
    RunStatements({QStringLiteral("create table fillgriddef(transid ") + Text(5, ms) + QStringLiteral(", fg_name ")
                   + Text(50, ms) + QStringLiteral(",  formsize ") + Text(30, ms) + QStringLiteral(", colsize ")
                   + Text(150, ms) + u')'},
                  TReport::Message);
}

void TupdateMgr::CreatePopupSizes()
{
    if (TableFound(QStringLiteral("popupsizes")))
        return;
    const TOldForm ms = TakesMsForm(DbKey());
    RunStatements({QStringLiteral("create table popupsizes (name ") + Text(5, ms) + QStringLiteral(", tlhw ")
                   + Text(25, ms) + u')'},
                  TReport::Full);
}

void TupdateMgr::CreateMultiSelectTables()
{
    const TOldForm ms = TakesMsForm(DbKey());
    const std::pair<const char*, QString> tables[] = {
        {"qvpselectionc", Text(25, ms)}, {"qvpselectionn", QStringLiteral("numeric(5)")}, {"qvpselectiond", DateTime(ms)}};
    for (const auto& [table, type] : tables) {
        const QString name = QLatin1String(table);
        if (ms && TableFound(name))
            continue;
        StepPb();
        RunStatements({QStringLiteral("create table ") + name + QStringLiteral(" (selection ") + type + u')'},
                      TReport::Message);
    }
}

void TupdateMgr::CreateUserSequenceTable()
{
    if (TableFound(QStringLiteral("usersequence")))
        return;
    Trace(QStringLiteral("Executing createusersequencetable"));
    const QString type = StoredDbType();
    const TOldForm ms = TakesMsForm(type);
    RunStatements({QStringLiteral("create table usersequence (transtype ") + Text(5, ms)
                       + QStringLiteral(", fieldname ") + Text(20, ms) + QStringLiteral(", uname ") + Text(30, ms)
                       + QStringLiteral(", prefix ") + Text(4, ms) + u')',
                   WidenPrefix(QStringLiteral("sequence"), type),
                   QStringLiteral("alter table sequence add constraint seq_unique unique(transtype,fieldname,prefix,prefixfield)")},
                  TReport::Full);
}

void TupdateMgr::AlterSequenceTable()
{
    Trace(QStringLiteral("Executing altersequencetable"));
    const QString type = StoredDbType();
    RunStatements({WidenPrefix(QStringLiteral("usersequence"), type), WidenPrefix(QStringLiteral("sequence"), type)},
                  TReport::Full);
}

void TupdateMgr::LanguageUpdate()
{
    if (TableFound(QStringLiteral("qvlangsource")))
        return;
    Trace(QStringLiteral("Executing languageupdate"));
    const TOldForm ms = TakesMsForm(StoredDbType());
    RunStatements({ms ? QStringLiteral("create table qvlangsource( LANGNAME  VARCHAR(15), FONTCHARSET VARCHAR(25), "
                                       "FONTNAME VARCHAR(25), FONTSIZE NUMERIC(5))")
                      : QStringLiteral("create table qvlangsource( LANGNAME  VARCHAR2(15), FONTCHARSET VARCHAR2(25), "
                                       "FONTNAME VARCHAR2(25), FONTSIZE NUMBER)"),
                   AddColumn(QStringLiteral("qvlanguage"), QStringLiteral("dispname"), Text(75, ms))},
                  TReport::Full);
}

void TupdateMgr::CreateQvConstraints()
{
    if (TableFound(QStringLiteral("qvconstraints")))
        return;
    const TOldForm ms = TakesMsForm(DbKey());
    RunStatements({QStringLiteral("create table qvconstraints (constraint_name ") + Text(30, ms)
                   + QStringLiteral(" unique,msg ") + Text(200, ms) + u')'},
                  TReport::Full);
}
