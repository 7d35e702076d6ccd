#pragma once
// TSaveJSONData: saves one transaction of a structure from a JSON save request, without a form.
// The request becomes a transaction XML document; a fresh data-entry engine for the request's
// structure takes its deleted rows, values, global variables and changed-row lists; validation,
// save and the image fields run in one database transaction. The reply is empty when the
// transaction was saved, else a JSON error text followed by "*$*" and the failure result.
//
// Request: {"savedata":{"transid":"sales","recordid":"0","recdata":[{"qvp_recid1":[{"rowno":"1",
// "text":"0","columns":{"field":"value", "other":{"text":"v","id":"12"}}}]}], "globalvars":{...},
// "changedrows":{"dc2":"1,3"}}}. One object serves one request.

#include "XmlDoc.h"

#include <QString>

#include <memory>

class TDbCall;
class TQvProvider;
struct TFld;

class TSaveJSONData {
public:
    explicit TSaveJSONData(TQvProvider* Qvpro);
    ~TSaveJSONData();
    TSaveJSONData(const TSaveJSONData&) = delete;
    TSaveJSONData& operator=(const TSaveJSONData&) = delete;

    // Runs the whole save; the reply. Raises nothing for failures of the save.
    QString SaveJsOnData(const QString& jsonStr);
    // {"error":{"status":"Failed","msg":"..."}} with the message JSON-escaped (control
    // characters included) and "<error>", "</error>" removed.
    static QString MakeErrorReply(const QString& msg);

    TQvProvider* qvp = nullptr; // not owned
    bool FastDataFlag = false;
    // After a successful save: the structure's caption, " Saved" (with the generated numbers in
    // brackets when there are any), "," and "recordid=" + the saved id; traced, not replied.
    QString SavedText;
    // The transaction XML of the last request (also after a failure, once it was built).
    IXMLDocument XMLDoc;
    // The data-entry engine of the last request.
    std::unique_ptr<TDbCall> dbcall;

private:
    // The benchmarks run the inner steps one by one.
    friend struct TSaveJSONDataAccess;
    struct TJson;
    // The request as a JSON object; "Not a valid jsondata" for anything else.
    void ParseRequest(const QString& jsonStr);
    void CreateTransactionXML();
    void CreateDbCall(const QString& transid);
    void ExtractDeletedRows();
    void SubmitData();
    void RegisterGlobalVars(const TXMLNode& transaction);
    void ExtractChangedRows();
    void StoreImages(bool second);
    QString SaveTrans();
    void Trace(const QString& s) const;

    std::unique_ptr<TJson> JsonObject;
    TXMLNode xnode; // the data element while image fields are stored
    TFld* fld = nullptr;
};
