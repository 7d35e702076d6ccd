#pragma once
// The designer's definition views as plain tables of an application (only the columns the
// builder reads), the "sales" fixture described in them, and a stored target structure "tgt" for
// its generated map.

#include <QList>
#include <QPair>
#include <QString>

class TDBManager;
class TQvProvider;
struct TTransferApp;

using TRow = QList<QPair<QString, QString>>;

// The application the views are made in: its session, store and server kind.
struct TDesigner {
    TDesigner(TTransferApp& app);
    TDesigner(TDBManager* dbm, TQvProvider* store, bool pg) : Dbm(dbm), Store(store), Pg(pg) {}
    TDBManager* Dbm;
    TQvProvider* Store;
    bool Pg;
};

// Creates vw_tstructs, vw_dc, vw_field_informations, v_fillgrid, v_genmap, vw_mdmap and
// qvpdef_tstruct.
void CreateDesignerViews(const TDesigner& app);
// One row of a designer table.
void InsertRow(const TDesigner& app, const QString& table, const TRow& row);
// The structure "sales": dc1 with a field per mode (among them a select-from-SQL field whose SQL
// holds "{dynamicfilter~c1,c2}"), dc2 a grid with a fill grid, a generated map to "tgt" and a
// master-detail map; and the stored target "tgt".
void DescribeSales(const TDesigner& app);
// A header row of a structure without elements of its own.
void DescribeHeader(const TDesigner& app, const QString& transid, const QString& caption, const TRow& extra = {});
void DescribeDc(const TDesigner& app, const QString& transid, const QString& dc, const QString& table,
                const QString& asgrid = QStringLiteral("False"));
void DescribeField(const TDesigner& app, const QString& transid, const QString& dc, const QString& name, int order,
                   const TRow& extra);
