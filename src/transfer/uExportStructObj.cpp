#include "uExportStructObj.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

namespace {

void Trace(TQvProvider* store, const QString& line)
{
    TDoDebug* log = store->dbm->gf->DoDebug.get();
    if (log && log->Msg)
        log->Msg(line);
}

} // namespace

TExportStructObj::TExportStructObj(TQvProvider* pQvpro) : Qvpro(pQvpro)
{
    x1.reset(Qvpro->dbm->GetXDS(nullptr));
    x1->SetBuffered(true);
}

TExportStructObj::~TExportStructObj() = default;

QString TExportStructObj::FileName(const QString& Tablenm, const QString& Exportpath, const QString& Transid,
                                   const QString& ext)
{
    return Transid.isEmpty() ? Exportpath + Tablenm + ext : Exportpath + Tablenm + u'_' + Transid + ext;
}

void TExportStructObj::ExportCDS(const QString& Tablenm, const QString& Whr, const QString& Exportpath,
                                 const QString& Transid, const QList<QPair<QString, QString>>& params)
{
    const QString file = FileName(Tablenm, Exportpath, Transid, QStringLiteral(".tab"));
    x1->close();
    QString sql = QStringLiteral("Select * from ") + Tablenm;
    if (!Whr.isEmpty())
        sql += u' ' + Whr;
    ErrorStr.clear();
    try {
        TClientDataSet& cds = *x1->CDS;
        cds.SetCommandText(sql);
        for (const auto& p : params)
            cds.Params().ParamByName(p.first)->SetAsString(p.second);
        Trace(Qvpro, sql);
        Trace(Qvpro, QString());
        x1->open();
        Trace(Qvpro, Tablenm + QStringLiteral(" RecordCount :") + QString::number(cds.RecordCount()));
        cds.SaveToFile(file, dfBinary);
        x1->close();
        Trace(Qvpro, Tablenm + QStringLiteral(" Exported as :") + file);
        ExportTableSchema(Tablenm, Exportpath, Transid);
    } catch (const std::exception& e) {
        ErrorStr = ErrorMessage(e);
    }
    if (!ErrorStr.isEmpty()) {
        x1->close();
        throw EQvError(ErrorStr);
    }
}

QString TExportStructObj::ColumnQuery(const QString& dbtype, const QString& sqlLower)
{
    const QString common = QStringLiteral(
        "select distinct(COLUMN_NAME) as name,data_type as type ,CHARACTER_MAXIMUM_LENGTH as Cwidth, NUMERIC_PRECISION "
        "as Nwidth from information_schema.columns WHERE ");
    switch (DbKindOf(dbtype)) {
    case TDbKind::Oracle:
        return QStringLiteral("select distinct(column_name) as Name,data_type as type, data_length as Cwidth,"
                              "data_precision as Nwidth from user_tab_columns  where table_name = :tname order by "
                              "column_name ");
    // The catalogue lists the tables of every schema (database) the user may read: only the
    // application's own is the table exported.
    case TDbKind::MsSql:
        return common + QStringLiteral("TABLE_SCHEMA=schema_name() and TABLE_NAME=:tname order by COLUMN_NAME ");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return common + QStringLiteral("TABLE_SCHEMA=database() and TABLE_NAME=:tname order by COLUMN_NAME ");
    case TDbKind::Postgre:
        return common + QStringLiteral("TABLE_SCHEMA=current_schema() and ") + sqlLower
               + QStringLiteral("(TABLE_NAME)=:tname order by COLUMN_NAME ");
    case TDbKind::Access:
    case TDbKind::Unknown:
        return QString();
    }
    return QString();
}

QString TExportStructObj::ColumnQueryName(const QString& dbtype, bool lowercaseTables, const QString& table)
{
    const TDbKind kind = DbKindOf(dbtype);
    // MariaDB and MySQL compare the name exactly as stored, which is lower case on servers
    // that keep table names so; upper case would find nothing there.
    if (kind == TDbKind::Postgre || ((kind == TDbKind::MySql || kind == TDbKind::MariaDb) && lowercaseTables))
        return LowerCase(table);
    return UpperCase(table);
}

void TExportStructObj::ExportTableSchema(const QString& Tablenm, const QString& Exportpath, const QString& Transid)
{
    const QString file = FileName(Tablenm, Exportpath, Transid, QStringLiteral(".fld"));
    x1->close();
    TGeneralFunctions& gf = *Qvpro->dbm->gf;
    const QString dbtype = Qvpro->dbm->Connection ? Qvpro->dbm->Connection->DbType : QString();
    const QString sql = ColumnQuery(dbtype, gf.SQLLower);
    ErrorStr.clear();
    try {
        if (sql.isEmpty())
            throw EQvError(QStringLiteral("The column list of a table cannot be read on ") + dbtype);
        TClientDataSet& cds = *x1->CDS;
        cds.SetCommandText(sql);
        cds.Params().ParamByName(QStringLiteral("tname"))
            ->SetAsString(ColumnQueryName(dbtype, gf.lowercase_tablenames, Tablenm));
        Trace(Qvpro, sql);
        Trace(Qvpro, QString());
        x1->open();
        if (cds.RecordCount() > 0) {
            Trace(Qvpro, Tablenm + QStringLiteral(" RecordCount :") + QString::number(cds.RecordCount()));
            cds.SaveToFile(file, dfBinary);
        }
        x1->close();
        Trace(Qvpro, Tablenm + QStringLiteral("schema exported as :") + file);
    } catch (const std::exception& e) {
        ErrorStr = ErrorMessage(e);
    }
    if (!ErrorStr.isEmpty()) {
        x1->close();
        throw EQvError(ErrorStr);
    }
}
