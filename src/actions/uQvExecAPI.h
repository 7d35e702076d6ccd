#pragma once
// TQvExecAPI: one HTTP API call described by a named row of executeapidef or by the API
// variables of the running script (values the script set win over the definition's). The HTTP
// work and its record in qvapijobdetails are the platform evaluator's ExecuteAPI; this class
// makes sure the record table exists, gathers the call's six values and hands them over.

#include <QString>

#include <memory>

class TMarvexEVAL;
class TQvProvider;
class TStringList;
class TXDS;
enum class TDbKind;

class TQvExecAPI {
public:
    explicit TQvExecAPI(TQvProvider* Qvpro);
    ~TQvExecAPI();
    TQvExecAPI(const TQvExecAPI&) = delete;
    TQvExecAPI& operator=(const TQvExecAPI&) = delete;

    // One API call; the evaluator's result. Raises "Error in QvExecuteAPI-" + the failure.
    QString QvExecuteAPI(const QString& ExecAPIDefName);

    // The create statement of qvapijobdetails for a database kind; empty for kinds other than
    // Oracle, MS SQL, MySQL (MariaDB) and PostgreSQL.
    static QString ApiJobTableSql(TDbKind kind);

    bool ForQvScript = false;
    TMarvexEVAL* MainParser = nullptr; // set by the creator; not owned
    QString ScriptName, ActionName, SchJobid;

private:
    void checkForAPITables();
    void CollectScriptVars();
    void OpenAPIDataCDS();
    QString CallExecAPI();
    void Trace(const QString& s) const;
    void Log(const QString& routine, const QString& message) const;

    TQvProvider* Qvp = nullptr;
    QString DefName, NowStringId;
    bool FromDef = false;
    std::unique_ptr<TStringList> ScriptVars;
    std::unique_ptr<TXDS> mxds;
    int SuccLine = 0, CurLine = 0;
    QString URLStr, ParamStr, HeaderStr, ReqStr, ServMethod, BodyParamStr;
};
