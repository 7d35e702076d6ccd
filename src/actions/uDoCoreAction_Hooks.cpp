// The evaluator's handlers for JSON data, iviews, e-mail definitions, printing to a file, rapid
// imports and API calls, and the two hooks the mail-definition sender calls back.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uAutoPageCreate.h"
#include "uCreateIview.h"
#include "uCreateIviewStructure.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uQvExecAPI.h"
#include "uQvProvider.h"
#include "uSaveJSONData.h"
#include "uStoreData.h"
#include "uXDS.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

// Holds one mail handler shared by all TDoCoreAction objects. It comes back by reference, so
// assigning to the result installs a handler; SendEMail reports an error while none is set. The
// local static is built on first use, so it can be assigned during start-up whatever the order of
// other statics.
TDoCoreAction::TEMailDefSender& TDoCoreAction::EMailDefSender()
{
    static TEMailDefSender f;
    return f;
}

// Works as EMailDefSender does, for the handler that QvImport runs.
TDoCoreAction::TQvImportRunner& TDoCoreAction::QvImportRunner()
{
    static TQvImportRunner f;
    return f;
}

namespace {

// The log line of a handler whose unit is not this one's.
void LogAs(TGeneralFunctions& gf, const QString& text)
{
    // Without a DoDebug object the line is dropped, so the handlers can report errors whether or
    // not logging is on.
    if (gf.DoDebug)
        gf.DoDebug->Log(gf.Qvp_logstr + text);
}

// Gives text for strings and numbers only: "abc" stays as it is and 5 becomes "5", while true,
// null, an object or an array gives an empty string.
QString ValueText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return v.toVariant().toString();
    return QString();
}

} // namespace

// An empty string means success; otherwise the result is the error text. A std::exception does not
// leave this method, so the caller has to look at the result.
QString TDoCoreAction::SaveJSONData(const QString& JSONStr)
{
    QString result;
    try {
        TSaveJSONData save(qvp);
        save.SaveJsOnData(JSONStr);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        LogAs(gf(), QStringLiteral("\\uDoAction\\SaveJSONData - ") + m);
        Trace(QStringLiteral("Error in SaveJSONData - ") + m);
        result = m;
    }
    return result;
}

QString TDoCoreAction::GetJsonValue(const QString& JsonInput, const QString& Class1, const QString& Class2,
                                    const QString& Class3, const QString& Class4, const QString& Class5)
{
    QString result;
    try {
        QByteArray bytes;
        bytes.reserve(JsonInput.size());
        // Each UTF-16 unit from 128 up becomes one "?", so the parser gets plain ASCII of the same
        // length: "Zoë" is read as "Zo?". Member names in the text change in the same way.
        for (const QChar c : JsonInput)
            bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
        QJsonObject root;
        if (err.error == QJsonParseError::NoError) {
            // Valid JSON with an array at the top, such as [1,2], is refused here, because the
            // search needs named members to start from.
            if (!doc.isObject())
                throw EQvError(QStringLiteral("Invalid class typecast"));
            root = doc.object();
        }
        // Text that is no JSON gives no object, and so an empty value.
        result = err.error == QJsonParseError::NoError ? FindJsonValue(root, Class1, Class2, Class3, Class4, Class5)
                                                        : QString();
    } catch (const std::exception& e) {
        // The error text takes the place of the value, so the caller gets a non-empty string in
        // this case.
        result = ErrorMessage(e);
        LogAs(gf(), QStringLiteral("\\uDoAction\\GetJsonValue - ") + result);
        Trace(QStringLiteral("Error in GetJsonValue - ") + result);
    }
    return result;
}

// Goes down one object level per name and stops at the first empty name, giving the value found
// just before it. In {"a":{"b":5}} the names "a" and "b" give "5", while "a" alone gives an empty
// string, since an object has no text here. An empty first name or a missing member also gives an
// empty string.
QString TDoCoreAction::FindJsonValue(const QJsonObject& root, const QString& C1, const QString& C2, const QString& C3,
                                     const QString& C4, const QString& C5)
{
    const QString names[5] = {C1, C2, C3, C4, C5};
    QJsonObject current = root;
    QJsonValue found;
    for (int k = 0; k < 5; ++k) {
        if (names[k].isEmpty())
            return k == 0 ? QString() : ValueText(found);
        if (!current.contains(names[k]))
            return QString();
        const QJsonValue v = current.value(names[k]);
        // The fifth name is the deepest level, so its value is returned at once. This is the only
        // level whose text is trimmed.
        if (k == 4)
            return Trim(ValueText(v));
        found = v;
        // Only an object is entered: below an array or a scalar a further name finds nothing.
        current = v.isObject() ? v.toObject() : QJsonObject();
    }
    return QString();
}

// The builder can report a failure by returned text or by exception. Both end up in result and
// leave as one EQvError, so a normal return is always an empty string.
QString TDoCoreAction::CreateIview(const QString& ivName, const QString& ivCap, const QString& sqltext,
                                   const QString& paramtext)
{
    QString result;
    try {
        TCreateIview c(qvp);
        result = c.CreateIview(ivName, ivCap, sqltext, paramtext);
    } catch (const std::exception& e) {
        result = ErrorMessage(e);
        LogAs(gf(), QStringLiteral("\\uMarvexEval\\CreateIview - ") + result);
        Trace(result);
    }
    if (!result.isEmpty())
        throw EQvError(result);
    return result;
}

// Rebuilds the iview's definition and carries over the "actions" and "dtasks" nodes of the stored
// one. As in CreateIview, a failure is thrown and a normal return is an empty string.
QString TDoCoreAction::SaveIview(const QString& ivname, const QString& defaultPage)
{
    Trace(QStringLiteral("SaveIview Method Starts"));
    QString result;
    TXMLNode actions, dtasks;
    // Declared outside the try, so the old document is still held while the builder works with
    // nodes found in it.
    IXMLDocument old;
    try {
        old = qvp->GetStructure(QStringLiteral("iviews"), ivname, QString(), QString());
        // With no stored definition both nodes stay empty, and the builder starts without them.
        if (old && old->DocumentElement()) {
            actions = old->DocumentElement().ChildNodes().FindNode(QStringLiteral("actions"));
            dtasks = old->DocumentElement().ChildNodes().FindNode(QStringLiteral("dtasks"));
        }
    } catch (const std::exception&) {
        // A definition that cannot be read is rebuilt without its actions.
    }
    try {
        TCreateIviewStructure b(qvp);
        // The kept nodes are handed over before CreateAndSaveIviewStructure runs; set later, they
        // would come too late for the saved definition.
        b.actnode = actions;
        b.dtasknode = dtasks;
        Trace(QStringLiteral("Error message - ") + b.errormsg);
        b.servicename = QStringLiteral("CreateStruct_zir");
        b.TblPrefix = QStringLiteral("zir_");
        b.CreateAndSaveIviewStructure(ivname, defaultPage);
        Trace(QStringLiteral("Error message - ") + b.errormsg);
        // The builder leaves its error in errormsg. Throwing it here sends it through the same
        // logging as an exception from the builder.
        if (!b.errormsg.isEmpty())
            throw EQvError(b.errormsg);
        Trace(QStringLiteral("CreateIview Method Ends"));
    } catch (const std::exception& e) {
        result = ErrorMessage(e);
        LogAs(gf(), QStringLiteral("\\uCreateStructXMLForm\\CreateIview - ") + result);
    }
    if (!result.isEmpty())
        throw EQvError(result);
    return result;
}

// Removes the definition first, then what hangs on the name: user access, scripts, page access and
// table records. An exception skips the steps after it, but the two steps built on RemoveRows log
// a failing statement and let the rest go on. Unlike SaveIview, this returns the error text
// instead of throwing it.
QString TDoCoreAction::DeleteIview(const QString& ivName)
{
    Trace(QStringLiteral("DeleteIview module starts"));
    QString result;
    try {
        qvp->DeleteStrucutre(QStringLiteral("iviews"), ivName, QString());
        RemoveUserAccess(ivName);
        RemoveFromQvScripts(ivName);
        RemovePageAccess(QStringLiteral("iview"), ivName);
        DeleteIviewTables(ivName);
    } catch (const std::exception& e) {
        result = ErrorMessage(e);
    }
    if (!result.isEmpty()) {
        const QString t = QStringLiteral("\\uDoAction\\DeleteIview - ") + result;
        LogAs(gf(), t);
        Trace(t);
    }
    Trace(QStringLiteral("DeleteIview module ends"));
    return result;
}

// Runs one delete statement for one iview name. A failing statement is logged under the caller's
// routine name and goes no further. GetXDS stands outside the try, so an exception from it does
// reach the caller.
void TDoCoreAction::RemoveRows(const char* routine, const QString& sql, const QString& name)
{
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    try {
        // The iview's name is bound, never part of the statement.
        x->SetSqlText(sql);
        // Index 0 is :sname, the single placeholder in the statements of both callers.
        x->AssignParam(0, name, QStringLiteral("c"));
        x->execsql();
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Log(QLatin1String(routine), m);
        Trace(QStringLiteral("Firing SQL ") + sql + QStringLiteral(" <error> ") + m);
    }
}

void TDoCoreAction::RemoveUserAccess(const QString& IviewName)
{
    RemoveRows("RemoveUserAccess", QStringLiteral("delete from qvuseraccess where stype = 'i' and sname = :sname"),
               IviewName);
}

void TDoCoreAction::RemoveFromQvScripts(const QString& IviewName)
{
    RemoveRows("RemoveFromQvScripts", QStringLiteral("delete from qvscripts where stype = 'iview' and sname = :sname"),
               IviewName);
}

// Clears access under two page names. For the iview "sales" these are "PageIvsales" and
// "iv_sales"; a type other than "iview" gets the prefixes "PageTs" and "ts_" instead.
void TDoCoreAction::RemovePageAccess(const QString& SType, const QString& Name)
{
    TAutoPageCreate p;
    p.Qvp = qvp;
    p.dtopint = dtopint;
    p.stype = SType;
    const bool iview = SType == QLatin1String("iview");
    p.pname = (iview ? QStringLiteral("PageIv") : QStringLiteral("PageTs")) + Name;
    p.RemoveUserAccess();
    // Only pname changes for the second pass; the provider, dtopint and stype set above serve
    // both.
    p.pname = (iview ? QStringLiteral("iv_") : QStringLiteral("ts_")) + Name;
    p.RemoveUserAccess();
}

void TDoCoreAction::DeleteIviewTables(const QString& IviewName)
{
    TIViewTables t(qvp);
    t.iname = IviewName;
    t.DeleteRecordsInIviewTables();
}

// A missing handler is thrown inside the try, so it is logged, traced and prefixed just like an
// error from the handler itself. The caller sees an EQvError in both cases.
void TDoCoreAction::SendEMail(const QString& EMailDefName, const QString& ParamString)
{
    try {
        if (!EMailDefSender())
            throw EQvError(QStringLiteral("The mail is not available"));
        EMailDefSender()(*this, EMailDefName, ParamString);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Log(QStringLiteral("SendEMail"), m);
        Trace(QStringLiteral("Error in sending mail. ") + m);
        throw EQvError(QStringLiteral("Erron in sending mail. ") + m);
    }
}

// Makes the given data the current structure, with its type as sName and the record id kept as
// text. A null sData gives an empty sName, while stype and RecId are still set. Only the pointer
// is stored, so the object must live as long as StoreData is in use.
void TDoCoreAction::SetMailStoreData(TStoreData* sData, double sRecid)
{
    StoreData = sData;
    sName = sData ? sData->TransType() : QString();
    stype = QStringLiteral("tstructs");
    RecId = FloatToStr(sRecid);
}

// One binder shared by all actions, set by assigning to the returned reference.
TDoCoreAction::TIviewPropsBinder& TDoCoreAction::IviewPropsBinder()
{
    static TIviewPropsBinder f;
    return f;
}

void TDoCoreAction::SetMailIviewProps(void* tSMail, const QString& ivname)
{
    // Without a mail object or a binder, AssignIviewProps keeps the value it had. The type and
    // name below are set either way.
    if (tSMail && IviewPropsBinder())
        AssignIviewProps = IviewPropsBinder()(tSMail);
    stype = QStringLiteral("iviews");
    sName = ivname;
}

// Each call makes its own print hub, hands it this action's job, script and parser settings, and
// returns the hub's answer. An error is traced and logged, then thrown again as EQvError, so
// callers have one type to handle.
QString TDoCoreAction::QvPrint(const QString& Source, const QString& StructureName, const QString& ParamString,
                               const QString& PrintForms, const QString& FileServerName, const QString& File_Type,
                               const QString& DirectPrint, const QString& OutputFilePathAndName)
{
    try {
        std::unique_ptr<IPrintDocs> hub = NewPrintHub();
        hub->SchJobid = SchJobid;
        hub->ActionName = name;
        hub->ScriptName = Job_ScriptName;
        hub->ForQvScript = ForQvScript;
        hub->parser = CoreParser;
        hub->DoFastPrint = false;
        return hub->QvPrint(Source, StructureName, ParamString, PrintForms, FileServerName, File_Type, DirectPrint,
                            OutputFilePathAndName);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Trace(m);
        Log(QStringLiteral("QvPrint"), m);
        throw EQvError(m);
    }
}

// A failed import ends here: it is traced and logged, not thrown, whereas QvPrint and SendEMail
// pass their errors on.
void TDoCoreAction::QvImport(const QString& QvImpDefName, const QString& SourceFilePathAndName,
                             const QString& QvImpUserName)
{
    try {
        if (!QvImportRunner())
            throw EQvError(QStringLiteral("The data import is not available"));
        QvImportRunner()(*this, QvImpDefName, SourceFilePathAndName, QvImpUserName);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        Trace(m);
        Log(QStringLiteral("QvImport"), m);
    }
}

// On failure the message is left in errmsg and the result is empty; the exception is not passed
// on.
QString TDoCoreAction::QvExecuteAPI(const QString& ExecAPIDefName)
{
    QString result;
    try {
        TQvExecAPI api(qvp);
        api.MainParser = CoreParser;
        api.SchJobid = SchJobid;
        api.ActionName = name;
        api.ScriptName = Job_ScriptName;
        api.ForQvScript = ForQvScript;
        result = api.QvExecuteAPI(ExecAPIDefName);
    } catch (const std::exception& e) {
        errmsg = ErrorMessage(e);
        Trace(errmsg);
        Log(QStringLiteral("QvExecuteAPI"), errmsg);
        result.clear();
    }
    return result;
}
