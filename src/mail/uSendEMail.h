#pragma once
// E-mail definitions: a named row of EmailDef, or the script's variables of the same names, turned
// into mail message nodes that OnSendMail sends; one mail for the sources "general", "tstruct"
// and "iview", one per result row for "iview rows". Every run leaves a row in EmailDetails and one
// in EMailExceptionDetails per failed mail. Units: uSendEMail.cpp (the run, the definition, the
// general and structure mails), uSendEMail_Rows.cpp (the iview sources), uSendEMail_Logs.cpp (the
// run logs).

#include "uDbObj.h"
#include "XmlDoc.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

class TQvProvider;
class TXDS;
class TMarvexEVAL;
class TEVAL;
class TStoreData;
class TStructDef;
class TValidate;
class TMarvexQuery;
class TStringGridData;
class TGeneralFunctions;
class TXSMTP;

using TOnSendMail = std::function<QString(const TXMLNode& n)>;
using TOnSendMailForService = std::function<QString(const TXMLNode& n)>;
using TOnSetParser = std::function<void(TMarvexEVAL* tp)>;
using TOnReSetParser = std::function<void()>;
using TOnSetStoreData = std::function<void(TStoreData* sData, double sRecid)>;
using TOnSetIviewProps = std::function<void(void* tSMail, const QString& ivname)>;

using pDbObj = TDbObj*;

class TSendEMail {
public:
    explicit TSendEMail(TQvProvider* QvPro);
    ~TSendEMail();
    TSendEMail(const TSendEMail&) = delete;
    TSendEMail& operator=(const TSendEMail&) = delete;

    // Runs one definition; raises "Error in SendEMail-" + message on failure.
    QString SendEMail(const QString& EMailDefName, const QString& ParamString);
    // Fills the sender from the last iview run; the iview's evaluator.
    TMarvexEVAL* AssignIviewProps(TXSMTP* sender);
    QString GetIviewCell(const QString& ColName, const QString& RColName, const QString& Rvalue);

    // The ten definition keys, in order.
    static const QStringList& DefinitionKeys();
    // The create statements of the run-log tables for a database type ("oracle", "ms sql",
    // "mysql", "postgre"); empty for any other.
    static QString EmailDetailsDDL(const QString& dbtype);
    static QString EMailExceptionDetailsDDL(const QString& dbtype);
    // The column type of a selection table's column for a database type and type letter.
    static QString SelectionColumnType(const QString& dbtype, const QString& type);

    TQvProvider* Qvp = nullptr;
    TMarvexEVAL* MainParser = nullptr;
    bool ForDeskTop = false, ForQvScript = false;
    TOnSendMail OnSendMail;
    TOnSendMailForService OnSendMailForService;
    TOnReSetParser OnReSetParser;
    TOnSetParser OnSetParser;
    TOnSetStoreData OnSetStoreData;
    TOnSetIviewProps OnSetIviewProps;
    QString ErrorStr;
    QString ActionName, SchJobid, StructType, StructName, ScriptName;
    double Recordid = 0;

    // State readable by tests.
    QString NowStringId, DefName;
    int SuccLine = 0, CurLine = 0;
    const std::vector<std::unique_ptr<TDbObj>>& Objects() const { return DbObjs; }
    TMarvexQuery* Iview() const { return iview.get(); }
    const QStringList& SelectionTables() const { return FSelectionTables; }

private:
    TGeneralFunctions* gf() const;
    void Trace(const QString& s) const;
    void LogLine(const QString& s) const;
    QString DbType() const;

    void CollectScriptVars();
    void OpenMailDataCDS(const QString& name);
    QString GetMailValue(const QString& key);
    void RegisterDefinitionVars(TEVAL* parser);
    void RegisterScriptVars(TEVAL* parser);
    void GetMailDetails();
    void SendMailGeneral();
    void SendMailFormData();
    pDbObj GetDbObj(const QString& transid);
    void PrepareExpressions(TDbObj& o);
    void LoadAndValidate(double recordid);
    void PrepareMailXML(TEVAL* parser);
    void SendPreparedMail();

    // Iview sources
    QString GetIviewSQL(const QString& name);
    void RegisterParams(const QString& params);
    QString FillCompanyParams(QString sql);
    QString FillCompositeParams(QString sql);
    void AssignSqlParams(TXDS& ds);
    void SendMailFromSql(const QString& name);
    void SendMailFromIview(const QString& name);
    void RegisterRowVars(TEVAL* parser);
    void SendMailForRecord();
    void SendMailForRow();
    void SendMailForIviewRow();
    void RunIview(const QString& name, const QString& params, TMarvexEVAL* parent, bool asHtml);
    void RegisterIviewParams();
    void CreateSelectionTable(const QString& name, const QString& type, const QString& values);

    // Run logs
    void checkForEmailTables();
    void StoreEmailDetails();
    void StoreExceptionDetails(const QString& message);
    void UpdateMailDetails(const QString& error);

    std::unique_ptr<TXDS> mxds, sxds, dxds;
    IXMLDocument xml;
    bool FromDef = false, CallServiceSendMail = false, StoreFieldDetails = false, b_Failed = false;
    bool IviewHtmlContent = false;
    QStringList ScriptVars; // key=value
    pDbObj Dbobj = nullptr;
    std::vector<std::unique_ptr<TDbObj>> DbObjs;
    QString sName, sType;
    double sRecid = 0;
    std::unique_ptr<TMarvexQuery> iview;
    std::unique_ptr<TXDS> ivfont;
    QString x__headtext1, x__headtext2, x__headtext3;
    QString iviewparams;
    QStringList pslist;
    std::unique_ptr<TStringGridData> x__sg;
    QString v_Transid, v_EMailDet, EMailParamStr;
    double v_Recordid = 0;
    QStringList FSelectionTables;
    // The bound items of the "(:name)" lists: marker name, value, type letter.
    QList<std::tuple<QString, QString, QString>> FListParams;
};
