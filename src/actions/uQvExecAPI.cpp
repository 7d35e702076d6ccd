// One HTTP API call from a named definition or from the script's variables.
#include "uQvExecAPI.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbKind.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

namespace {

// The API variables, each also a column of executeapidef, in the order they are registered.
const char* const kApiVars[] = {"ExecAPIURL",           "ExecAPIParameterString", "ExecAPIHeaderString",
                                "ExecAPIBodyParamString", "ExecAPIRequestString",   "ExecAPIMethod"};

struct TColumnTypes {
    const char* v100;
    const char* v50;
    const char* v500;
    const char* v10;
    const char* v2000;
    const char* v20;
    const char* v30;
    const char* longText;
    const char* stamp;
    const char* schjobid;
};

} // namespace

QString TQvExecAPI::ApiJobTableSql(TDbKind kind)
{
    TColumnTypes t{};
    switch (kind) {
    case TDbKind::Oracle:
        t = {"varchar2(100)", "varchar2(50)", "varchar2(500)", "varchar2(10)", "varchar2(2000)",
             "varchar2(20)",  "varchar2(30)", "nclob",         "date",         "varchar2(100)"};
        break;
    case TDbKind::MsSql:
        t = {"varchar(100)", "varchar(50)", "varchar(500)", "varchar(10)", "varchar(2000)",
             "varchar(20)",  "varchar(30)", "VARCHAR(MAX)", "datetime",    "varchar(100)"};
        break;
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        // MariaDB takes the MySQL form.
        t = {"varchar(100)", "varchar(50)", "varchar(500)", "varchar(10)", "varchar(2000)",
             "varchar(20)",  "varchar(30)", "text",         "datetime",    "varchar(100)"};
        break;
    case TDbKind::Postgre:
        t = {"varchar(100)", "varchar(50)", "varchar(500)", "varchar(10)", "varchar(2000)",
             "varchar(20)",  "varchar(30)", "text",         "timestamp",   "varchar(50)"};
        break;
    case TDbKind::Access:
    case TDbKind::Unknown:
        return QString();
    }
    const auto c = [](const char* name, const char* type) {
        return QLatin1String(name) + QLatin1Char(' ') + QLatin1String(type);
    };
    // bparams follows the listed columns: the evaluator records a call's body parameters there,
    // and a table without it would lose every job row.
    const QStringList columns{c("jobid", t.v100),        c("requestid", t.v50),      c("url", t.v500),
                              c("servicename", t.v50),   c("method", t.v10),         c("requeststr", t.longText),
                              c("params", t.v2000),      c("header", t.v2000),       c("responsestr", t.longText),
                              c("status", t.v20),        c("starttime", t.stamp),    c("endtime", t.stamp),
                              c("schjobid", t.schjobid), c("sessionid", t.v30),      c("username", t.v50),
                              c("context", t.v10),       c("act_script_name", t.v50), c("bparams", t.v2000)};
    return QStringLiteral("create table qvapijobdetails (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
}

TQvExecAPI::TQvExecAPI(TQvProvider* Qvpro) : Qvp(Qvpro), ScriptVars(std::make_unique<TStringList>()) {}

TQvExecAPI::~TQvExecAPI()
{
    if (mxds)
        mxds->close();
}

void TQvExecAPI::Trace(const QString& s) const
{
    TGeneralFunctions* gf = Qvp && Qvp->dbm ? Qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

void TQvExecAPI::Log(const QString& routine, const QString& message) const
{
    TGeneralFunctions* gf = Qvp && Qvp->dbm ? Qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug)
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uQvExecAPI\\") + routine + QStringLiteral(" - ") + message);
}

void TQvExecAPI::checkForAPITables()
{
    try {
        if (Qvp->TableFound(QStringLiteral("qvapijobdetails")))
            return;
        const QString sql = ApiJobTableSql(Qvp->dbm->Connection->Kind());
        if (sql.isEmpty())
            throw EQvError(QStringLiteral("No table definition for the database type ") + Qvp->dbm->Connection->DbType);
        Qvp->ExecSQL(sql, QString(), QString(), false);
    } catch (const std::exception& e) {
        Trace(QStringLiteral(" Error in checkForAPITables : ") + ErrorMessage(e));
    }
}

void TQvExecAPI::CollectScriptVars()
{
    Trace(QStringLiteral("Registering API data from variables."));
    const QStringList& vars = MainParser->Varlist();
    for (const char* v : kApiVars) {
        const QString name = QLatin1String(v);
        if (vars.contains(name, Qt::CaseInsensitive))
            ScriptVars->Add(name + QLatin1Char('=') + MainParser->GetVarValue(name));
    }
}

void TQvExecAPI::OpenAPIDataCDS()
{
    Trace(QStringLiteral("Fetching email data from table..."));
    TDBManager& dbm = *Qvp->dbm;
    mxds.reset(dbm.GetXDS(nullptr));
    mxds->SetBuffered(true);
    QStringList columns;
    for (const char* v : kApiVars)
        columns << QLatin1String(v);
    mxds->CDS->SetCommandText(QStringLiteral("select ") + columns.join(QLatin1Char(','))
                              + QStringLiteral(" from executeapidef where ") + dbm.gf->SQLLower
                              + QStringLiteral("(ExecAPIDefName) = :defname"));
    mxds->AssignParam(0, LowerCase(DefName), QStringLiteral("c"));
    mxds->open();
    if (mxds->CDS->RecordCount() == 0)
        throw EQvError(QStringLiteral("Specified ExecAPIDefName ") + DefName + QStringLiteral(" is not found"));
    mxds->CDS->First();
    Trace(QStringLiteral("OpenAPIDataCDS ends."));
}

QString TQvExecAPI::CallExecAPI()
{
    try {
        if (FromDef && mxds && mxds->CDS->RecordCount() > 0)
            for (const char* v : kApiVars) {
                const QString name = QLatin1String(v);
                MainParser->RegisterVar(name, QLatin1Char('c'), mxds->CDS->FieldByName(name)->AsString());
            }
        for (int i = 0; i < ScriptVars->Count(); ++i) {
            const QString item = ScriptVars->Strings(i);
            const qsizetype eq = item.indexOf(u'=');
            MainParser->RegisterVar(item.left(eq), QLatin1Char('c'), item.mid(eq + 1));
        }
        CurLine = 1;
        URLStr = MainParser->GetVarValue(QStringLiteral("ExecAPIURL"));
        ParamStr = MainParser->GetVarValue(QStringLiteral("ExecAPIParameterString"));
        HeaderStr = MainParser->GetVarValue(QStringLiteral("ExecAPIHeaderString"));
        ReqStr = MainParser->GetVarValue(QStringLiteral("ExecAPIRequestString"));
        ServMethod = MainParser->GetVarValue(QStringLiteral("ExecAPIMethod"));
        BodyParamStr = MainParser->GetVarValue(QStringLiteral("ExecAPIBodyParamString"));
        MainParser->SchJobid = SchJobid;
        const QString result =
            MainParser->ExecuteAPI(NowStringId, URLStr, QString(), ServMethod, ParamStr, HeaderStr, ReqStr,
                                   ForQvScript ? ScriptName : ActionName, BodyParamStr, QString(), QString(),
                                   QString(), QString());
        SuccLine = 1;
        return result;
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Log(QStringLiteral("CallExecAPI"), message);
        Trace(QStringLiteral("Error in CallExecAPI-") + message);
        throw EQvError(message);
    }
}

QString TQvExecAPI::QvExecuteAPI(const QString& ExecAPIDefName)
{
    QString result;
    FromDef = false;
    if (!MainParser)
        throw EQvError(QStringLiteral("Error in QvExecuteAPI-No evaluator for the call"));
    checkForAPITables();
    DefName = ExecAPIDefName;
    NowStringId = Qvp->dbm->gf->NowString();
    try {
        CollectScriptVars();
        if (!ExecAPIDefName.isEmpty()) {
            FromDef = true;
            OpenAPIDataCDS();
        }
        result = CallExecAPI();
    } catch (const std::exception& e) {
        const QString message = ErrorMessage(e);
        Log(QStringLiteral("QvExecuteAPI"), message);
        Trace(QStringLiteral("Error in QvExecuteAPI-") + message);
        throw EQvError(QStringLiteral("Error in QvExecuteAPI-") + message);
    }
    Trace(QStringLiteral("QvExecuteAPI ends."));
    return result;
}
