// The steps of versions 7.6 and 7.7 that make the scheduler, graph, PDF image and custom view
// tables, widen the PDF image names and rebuild the keys of the print-form tables.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "UserInterface.h"
#include "uUpdateMgr_Forms.h"

using namespace UpgradeForms;

namespace {

// The form of a key in these steps: MS SQL, MySQL and PostgreSQL their own (the Oracle form fails
// on PostgreSQL and would leave a really old application without the tables), every other key
// Oracle's.
TForm FormOf(const QString& key)
{
    // The switch has no default, so the kinds that share Oracle's form are listed by name and
    // leave through the break to the return below. MariaDb takes the MySql form, and Access and
    // Unknown take Oracle's.
    switch (DbKindOf(key)) {
    case TDbKind::Postgre:
        return TForm::Postgre;
    case TDbKind::MsSql:
        return TForm::MsSql;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return TForm::MySql;
    case TDbKind::Oracle:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return TForm::Oracle;
}

// The graph settings of one iview graph: 85 columns, the font groups of the x axis, x caption,
// y axis, y caption, title and legend each size, name, four flags and colour.
std::vector<TCol> GraphSettingColumns()
{
    // The vector is built in three runs, and the final column order is the order of insertion: 23
    // columns here, then 6 font groups of 7 (42), then a tail of 20, which gives the 85.
    std::vector<TCol> c = {{"NAME", 'c', 15},          {"GRAPHSTYLE", 'n', 1},    {"BARSTYLE", 'c', 255},
                           {"BARPOSITION", 'n', 1},    {"BOTTOMAXIS", 'n', 4},    {"LEFTAXIS", 'n', 4},
                           {"ROTATION", 'n', 4},       {"DVALUE", 'n', 4},        {"XLABELANGLE", 'n', 4},
                           {"HORIZONTALLINES", 'n', 1}, {"VERTICALLINES", 'n', 1}, {"SHOWLEGEND", 'n', 1},
                           {"VIEW3D", 'n', 1},         {"MARKS", 'n', 1},         {"LEGENDPOSITION", 'n', 1},
                           {"lEGENDVALUES", 'n', 1},   {"MARKSTYLE", 'n', 1},     {"PIECIRCLED", 'n', 1},
                           {"PIEPATTERN", 'n', 1},     {"FORMHEIGHT", 'n', 6},    {"FORMWIDTH", 'n', 6},
                           {"FORMTOP", 'n', 6},        {"FORMLEFT", 'n', 6}};
    // Each row must hold exactly seven names in the order size, name, four flags, colour, because
    // the loop below picks the type by position and not by name. A shorter row would compile and
    // leave null pointers at its end.
    static const char* const fontNames[][7] = {
        {"XAXISFSIZE", "XAXISFNAME", "XAXISFBOLD", "XAXISFITALLIC", "XAXISFUNDERLINE", "XAXISFST", "XAXISFCOLOR"},
        {"XCAPTIONFSIZE", "XCAPTIONFNAME", "XCAPTIONFBOLD", "XCAPTIONFITALLIC", "XCAPTIONFUNDERLINE", "XCAPTIONFST",
         "XCAPTIONFCOLOR"},
        {"YAXISFSIZE", "YAXISFNAME", "YAXISFBOLD", "YAXISFITALLIC", "YAXISFUNDERLINE", "YAXISFST", "YAXISFCOLOR"},
        {"YCAPTIONFSIZE", "YCAPTIONFNAME", "YCAPTIONFBOLD", "YCAPTIONFITALLIC", "YCAPTIONFUNDERLINE", "YCAPTIONFST",
         "YCAPTIONFCOLOR"},
        {"TITLEFSIZE", "TITLEFNAME", "TITLEFBOLD", "TITLEFITALLIC", "TITLEFUNDERLINE", "TITLEFST", "TITLEFCOLOR"},
        {"LEGENDFSIZE", "LEGENDFNAME", "LEGENDFBOLD", "LEGENDFITALLIC", "LEGENDFUNDERLINE", "LEGENDFST",
         "LEGENDFCOLOR"},
    };
    // For the first group this gives XAXISFSIZE as 'n' 4, XAXISFNAME as 'c' 100, the four names at
    // positions 2 to 5 as 'n' 1, and XAXISFCOLOR as 'c' 100.
    for (const auto& g : fontNames) {
        c.push_back({g[0], 'n', 4});
        c.push_back({g[1], 'c', 100});
        for (int i = 2; i < 6; ++i)
            c.push_back({g[i], 'n', 1});
        c.push_back({g[6], 'c', 100});
    }
    const std::vector<TCol> tail = {
        {"BARCOLOR", 'c', 100},       {"LINECOLOR", 'c', 100},     {"AREACOLOR", 'c', 100},
        {"XCAPTION", 'c', 100},       {"YCAPTION", 'c', 100},      {"TITLE", 'c', 100},
        {"LEGENDDRAWING", 'n', 1},    {"LEGENDTEXTSTYLE", 'n', 1}, {"HORIZLINEWIDTH", 'n', 3},
        {"HORIZLINECOLOR", 'c', 25},  {"HLINESTYLE", 'n', 1},      {"VERTLINEWIDTH", 'n', 3},
        {"VERTLINECOLOR", 'c', 25},   {"VLINESTYLE", 'n', 1},      {"PIEROTATIONSPEED", 'n', 5},
        {"INVERTYAXIS", 'n', 1},      {"INVERTXAXIS", 'n', 1},     {"SHOWTOOLBAR", 'n', 1},
        {"SHOWSETTINGBAR", 'n', 1},   {"FORMBORDERSTYLE", 'n', 1}};
    c.insert(c.end(), tail.begin(), tail.end());
    return c;
}

} // namespace

// An existing table ends the step before anything is traced or run, so a repeated call leaves it
// as it is, whatever columns it has.
void TupdateMgr::CreateQvScheduler()
{
    if (TableFound(QStringLiteral("QVSCHEDULER")))
        return;
    const QString sql = CreateStatement(
        "QVSCHEDULER",
        {{"NAME", 'c', 15}, {"CAPTION", 'c', 50}, {"PROPS", 'L'}, {"BLOBNO", 'n', 3}, {"UPDUSERNAME", 'c', 25},
         {"MWD", 'n', 1}, {"DYS", 'c', 100}, {"SCHEDULE", 'c', 15}, {"TIME", 'c', 15}, {"UPDATEDON", 'c', 25},
         {"READONLY", 'c', 1}},
        FormOf(DbKey()));
    Trace(QStringLiteral("Creating qvscheduler table"));
    RunStatements({sql}, TReport::Message);
}

// The two tables are tested one by one, so an application that has only one of them still gets the
// other. The choice of form differs from FormOf: MS SQL and MySQL keys take the PostgreSQL form
// here too.
void TupdateMgr::CreateGraphTable()
{
    // Traced before the tests, so the line appears even when both tables exist and nothing is
    // created.
    Trace(QStringLiteral("Creating Graph related table."));
    // The generic form of the other keys is the PostgreSQL mapping of these columns.
    const TForm f = Kind() == TDbKind::Oracle ? TForm::Oracle : TForm::Postgre;
    if (!TableFound(QStringLiteral("QVGRAPHSETTING")))
        RunStatements({CreateStatement("QVGRAPHSETTING", GraphSettingColumns(), f)}, TReport::Message);
    if (!TableFound(QStringLiteral("QVGRAPHCOLS")))
        RunStatements({CreateStatement("QVGRAPHCOLS",
                                       {{"NAME", 'c', 15}, {"XAXISCOLUMN", 'c', 25}, {"YAXISCOLUMN", 'c', 25},
                                        {"GROUPBYCOLUMN", 'c', 25}, {"FILTERCOLUMN", 'c', 25}},
                                       f)},
                      TReport::Message);
}

// PDFNAME is made 20 wide here and NAME 50. AlterPdfImageTable brings both to 50, so it has to
// come after this step for a newly made table to get the wider PDFNAME.
void TupdateMgr::CreatePdfImageTable()
{
    if (TableFound(QStringLiteral("PDFIMAGE")))
        return;
    Trace(QStringLiteral("Creating pdfimage table"));
    RunStatements({CreateStatement("PDFIMAGE", {{"NAME", 'c', 50}, {"PDFNAME", 'c', 20}, {"IMG", 'b'}, {"BLOBNO", 'n', 3}},
                                   FormOf(DbKey()))},
                  TReport::Message);
}

// The key covers name and blobno together, so one name can hold several rows as long as their
// blobno differs. The blobno column brings its own type text, numeric(3), instead of a width.
void TupdateMgr::CreateQvCustomViews()
{
    if (TableFound(QStringLiteral("qvcustomviews")))
        return;
    Trace(QStringLiteral("Creating qvcustomviews table"));
    const TForm f = FormOf(DbKey());
    const QString sql = CreateStatement("qvcustomviews",
                                        {{"name", 'c', 25}, {"caption", 'c', 25}, {"props", 'L'},
                                         {"blobno", 'r', 0, "numeric(3)"}, {"updatedon", 'c', 25},
                                         {"readonly", 'c', 1}, {"updusername", 'c', 25}},
                                        f);
    // The key clause is spliced into the finished statement: the last character, the bracket that
    // closes the column list, is cut off and the clause brings a new one. A text ending in
    // "varchar(25))" becomes "varchar(25), primary key (name, blobno))". This holds only while
    // CreateStatement ends its text with that bracket and nothing after it.
    RunStatements({sql.left(sql.size() - 1) + QStringLiteral(", primary key (name, blobno))")}, TReport::Message);
}

// Builds one statement per column in the dialect of the key, and runs the two together at the end.
// There is no test for the table here, so it must already exist for the statements to succeed.
void TupdateMgr::AlterPdfImageTable()
{
    Trace(QStringLiteral("Alterting pdfimage table"));
    const TDbKind kind = Kind();
    QStringList statements;
    for (const char* column : {"name", "pdfname"}) {
        const QString c = QLatin1String(column);
        // For the column name, MS SQL gets "alter column name varchar(50)", PostgreSQL needs the
        // word "type" before the new type, and the last branch, which also serves Access and
        // Unknown, uses Oracle's bracketed modify with varchar2.
        if (kind == TDbKind::MsSql)
            statements << QStringLiteral("alter table pdfimage alter column ") + c + QStringLiteral(" varchar(50)");
        else if (kind == TDbKind::MySql || kind == TDbKind::MariaDb)
            statements << QStringLiteral("alter table pdfimage modify ") + c + QStringLiteral(" varchar(50)");
        else if (kind == TDbKind::Postgre)
            statements << QStringLiteral("alter table pdfimage alter column ") + c + QStringLiteral(" type varchar(50)");
        else
            statements << QStringLiteral("alter table pdfimage modify(") + c + QStringLiteral(" varchar2(50))");
    }
    RunStatements(statements, TReport::Message);
}

// Widens name and caption to 25 in prints and printprops. Outside MS SQL this is one statement per
// table, and the message of a failure is dropped. MS SQL takes the longer way: read the key names,
// drop the keys, widen the columns, add the keys again.
void TupdateMgr::AlterPrintsTable()
{
    // Runs the statements in order until one fails; answers the failure's message ("" for none).
    auto runUntilFailure = [this](const QStringList& statements) -> QString {
        for (const QString& s : statements) {
            try {
                ExecStatement(s);
            } catch (const EQvError& e) {
                // A fatal error leaves the whole step; any other ends only this list, and the
                // statements after the failed one are not tried.
                if (IsFatal(e))
                    throw;
                return e.Message();
            }
        }
        return QString();
    };
    if (Kind() == TDbKind::Postgre) {
        // PostgreSQL's own form of the Oracle widening.
        runUntilFailure({QStringLiteral("alter table prints alter column name type varchar(25), alter column caption "
                                        "type varchar(25)"),
                         QStringLiteral("alter table printprops alter column name type varchar(25), alter column "
                                        "caption type varchar(25)")});
        return;
    }
    if (Kind() != TDbKind::MsSql) {
        runUntilFailure({QStringLiteral("alter table prints modify (name varchar2(25),caption varchar2(25))"),
                         QStringLiteral("alter table printprops modify (name varchar2(25),caption varchar2(25))")});
        return;
    }
    // Only MS SQL gets this far. It drops a constraint by name, and the name can differ between
    // databases, so it is looked up in sys.objects. The table must be passed in lower case, since
    // it is compared with a lowered name. No key and a non-fatal read error both answer an empty
    // string.
    auto keyName = [this](const char* table) -> QString {
        try {
            const QList<QStringList> rows = ReadRows(
                QStringLiteral("SELECT OBJECT_NAME(OBJECT_ID) AS NameofConstraint FROM sys.objects WHERE type_desc "
                               "LIKE 'PRIMARY_KEY%' and lower(OBJECT_NAME(parent_object_id)) = '")
                + QLatin1String(table) + u'\'');
            return rows.isEmpty() ? QString() : rows.first().value(0);
        } catch (const EQvError& e) {
            if (IsFatal(e))
                throw;
            return QString();
        }
    };
    // Both names are read before any drop, because a dropped key is no longer listed and its name
    // is needed again to recreate it.
    const QString printsKey = keyName("prints");
    const QString propsKey = keyName("printprops");
    // Only keys that were found are dropped; with none the list is empty and running it does
    // nothing.
    QStringList drops;
    if (!printsKey.isEmpty())
        drops << QStringLiteral("Alter table prints Drop constraint ") + printsKey;
    if (!propsKey.isEmpty())
        drops << QStringLiteral("Alter table printprops Drop Constraint ") + propsKey;
    // The answer is ignored, so a failed drop is not shown and the widening is still tried.
    runUntilFailure(drops);
    // The order matters: columns first, then keys. "not null" is repeated because MS SQL may
    // otherwise make the altered column nullable, and a primary key cannot stand on nullable
    // columns. A key that was found comes back under its old name; a table that had none gets one
    // under the fixed name.
    const QString failure = runUntilFailure(
        {QStringLiteral("Alter table prints alter column name varchar(25) not null"),
         QStringLiteral("Alter table prints alter column caption varchar(25) not null"),
         QStringLiteral("Alter table printprops alter column name varchar(25) not null"),
         QStringLiteral("Alter table printprops alter column caption varchar(25) not null"),
         QStringLiteral("alter table printprops Add constraint ")
             + (propsKey.isEmpty() ? QStringLiteral("PK_printprops_008") : propsKey)
             + QStringLiteral(" Primary Key(name,blobno)"),
         QStringLiteral("alter table prints Add constraint ")
             + (printsKey.isEmpty() ? QStringLiteral("PK_ptints_009") : printsKey)
             + QStringLiteral(" Primary Key(name,blobno)")});
    // At most one message is shown, that of the first statement to fail in the second list.
    if (!failure.isEmpty())
        ShowMessage(failure);
}
