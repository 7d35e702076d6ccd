// The iview table columns and tables the iview table writer fills, and the rewrite of every
// stored iview into the iview tables.

#include "uUpdateMgr.h"

#include "uIViewTables.h"

namespace {

// Table, then its columns, one statement each.
const std::pair<const char*, const char*> kIViewColumns[] = {
    {"IVIEWMAIN", "header_align varchar(10),footer_align varchar(10),parrange Numeric(2),Caching_Type varchar(15),"
                  "Page_Size Numeric(4),ptable varchar(30)"},
    {"IVIEWCOLS", "COLUMN_WIDTH Numeric(4),DISP_EXPR varchar(500),COMPUTE_POST varchar(1),SET_CELLFONT "
                  "varchar(1000),ColCat varchar(10),ordno Numeric(3)"},
    {"IVIEWSUBTOTALS", "Total_Ontop varchar(1),Header_color varchar(15),Footer_color varchar(15),ordno Numeric(3)"},
    {"IVIEWBUTTONS", "down varchar(10),PTYPE varchar(10),BCOLOR varchar(15),BFILE varchar(50),BALIGN varchar(10),"
                     "ordno Numeric(3)"},
    {"IVIEWPARAMS", "PORD Numeric(2),param_width Numeric(4),clrcache varchar(1),Picklist_cols varchar(250),ordno "
                    "Numeric(3)"},
    {"IVIEWSQL", "cat varchar(5),sname varchar(10),ordno Numeric(2)"},
    {"IVIEWHYPLINK", "ordno Numeric(3)"},
    {"qvpflds", "tlhw varchar(20),lbltlhw varchar(20)"},
};

QString OracleForm(QString s)
{
    return s.replace(QStringLiteral("varchar("), QStringLiteral("varchar2(")).replace(QStringLiteral("Numeric("), QStringLiteral("number("));
}

} // namespace

void TupdateMgr::alteriviewrelatedtables()
{
    const QString key = DbKey();
    const bool ora = DbKindOf(key) == TDbKind::Oracle;
    auto form = [&](const QString& s) { return ora ? OracleForm(s) : s; };
    auto columns = [&](const char* table, const char* list) {
        QStringList out;
        for (const QString& c : QString::fromLatin1(list).split(u','))
            out << form(QStringLiteral("alter table ") + QLatin1String(table) + QStringLiteral(" add ") + c);
        return out;
    };
    QStringList statements;
    for (const auto& [table, list] : kIViewColumns) {
        statements << columns(table, list);
        const QString name = QLatin1String(table);
        if (name == u"IVIEWMAIN") {
            if (ora)
                statements << QStringLiteral("alter table iviewmain modify printer_name varchar2(250)");
            else if (DbKindOf(key) == TDbKind::MsSql)
                statements << QStringLiteral("alter table iviewmain alter column printer_name varchar(250)");
            else if (DbMySqlFamily(DbKindOf(key)))
                statements << QStringLiteral("alter table iviewmain modify column printer_name varchar(250)");
            else
                statements << QStringLiteral("alter table iviewmain alter column printer_name type varchar(250)");
        } else if (name == u"IVIEWBUTTONS") {
            if (ora || !TableFound(QStringLiteral("IVIEWCOMPS")))
                statements << form(QStringLiteral("create table IVIEWCOMPS(iname varchar(8),LOCALNUM Numeric(4),ABTN "
                                                  "Numeric(4),VUPD varchar(1),PNL_HEIGHT Numeric(4))"));
        } else if (name == u"qvpflds") {
            if (ora || !TableFound(QStringLiteral("QVSTRUCTPROPS")))
                statements << form(QStringLiteral("create table QVSTRUCTPROPS(SNAME varchar(10),STYPE varchar(1),"
                                                  "FLDNAME varchar(50),DATAWIDTH Numeric(4),DECIMALS Numeric(2),"
                                                  "STATUS varchar(15),ERRMSG varchar(500))"));
        }
    }
    RunStatements(statements, TReport::MessageAndSql);
}

void TupdateMgr::updateiviewtables()
{
    if (StatementSink) {
        StatementSink(QStringLiteral("<rewrite the iview tables of every iview>"));
        return;
    }
    TIViewTables writer(qvp);
    writer.pnlBtm = pbtm;
    writer.UpdateIViewTables();
    // An iview left out of the iview tables is a failure that leaves something undone.
    for (const QString& failed : writer.FailedIViews) {
        const qsizetype colon = failed.indexOf(QStringLiteral(": "));
        LastFailedDefinition = QStringLiteral("iview ") + failed.left(colon);
        // The iview tables' rows are this step's own writes: one the server refused (a table
        // without the column the rows need) leaves the step to do again. An iview whose own
        // definition cannot be stored is logged as a re-save is, or one broken definition of the
        // designer's would keep the version for ever.
        const QString iview = failed.left(colon);
        if (writer.RefusedIViews.contains(iview))
            LogFailedStepStatement(QStringLiteral("save of iview ") + iview, failed.mid(colon + 2));
        else
            LogFailedStatement(QStringLiteral("save of iview ") + iview, failed.mid(colon + 2));
    }
}
