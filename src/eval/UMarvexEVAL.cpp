// Construction, the registrations and the platform dispatcher with its error path.

#include "UMarvexEVAL.h"
#include "UMarvexEVALPrivate.h"

#include "DateTime.h"
#include "Format.h"
#include "TextUtils.h"
#include "uBOM.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uValueStock.h"
#include "uXDS.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QUrl>

using namespace qvmarvex;

// Constant-initialised, so it is whole before any code (or thread) reads it.
constinit const TStringList TLazyList::SharedEmpty;

TEvalFld::TEvalFld() = default;
TEvalFld::~TEvalFld() = default;

namespace {

enum TPfId {
    pfNone, // registered, answered by no dispatcher
    pfTotal, pfSum, pfSumTill, pfGetMax, pfGetMin, pfGetValue, pfGetId, pfGetRow, pfGetRowCount, pfGetCostRate,
    pfGetStockValue, pfGetClosingStock, pfCheckStock, pfGetInteger, pfGetLength, pfFieldChanged, pfGetAllValues,
    pfGetDependency, pfGetMod, pfGetLedgerDetails, pfSetValue, pfSetSequence, pfSetExtSequence, pfFormatAmount,
    pfFormatAccAmount, pfPad, pfLeftPad, pfGetOld, pfGetOldId, pfGetRCell, pfGetCell, pfGetRoundOff,
    pfSetSystemVar, pfHideColumn, pfActivateTotal, pfXRun, pfOpenDialog, pfSaveDialog, pfSqlRegVar,
    pfExplodeBOM, pfPrepareBOM, pfFileWrite, pfBulkFileWrite, pfWriteToFile, pfCreateWordDoc, pfCopyFile,
    pfGetSubTotal, pfGetSubDelimitedStr, pfFill, pfBulkPrinting, pfInitGrid, pfRefreshFrame, pfDoFillGrid,
    pfCreatePkt, pfLoadAndSave, pfSqlReSave, pfSaveTrans, pfValidateTrans, pfRandomNo, pfSaveImage,
    pfCopyTrans, pfDupTrans, pfWithTransaction, pfEndWith, pfSetValidValue, pfFetchData, pfSetCaption,
    pfNewTrans, pfRefreshField, pfSetTabStop, pfSetFont, pfSendMail, pfGetSourceImage, pfSetFieldStatus,
    pfSetFocus, pfSetBtnStatus, pfSetDcStatus, pfFillOnLoad, pfDoMassUpdate, pfPostRowDataFromIview,
    pfReSendWorkFlowMail, pfSendToSign, pfDupRow, pfSelectNext, pfSelectFirst, pfExecuteAPI, pfSaveJSONData,
    pfGetJSONValue, pfRapidImport, pfCreateIview, pfSaveIview, pfDeleteIview, pfSendEMail, pfQvPrint,
    pfQvImport, pfQvExecuteAPI, pfFileUpLoad, pfFileDownLoad, pfSaveDataToAppDB, pfDeleteDataFromAppDB
};

struct TPfDef {
    const char* Name;
    char Type;
    TPfId Id;
};

// The platform names in registration order, with their result letters.
const TPfDef kPlatformFunctions[] = {
    {"Total", 'n', pfTotal},
    {"Sum", 'n', pfSum},
    {"SumTill", 'n', pfSumTill},
    {"GetMax", 'n', pfGetMax},
    {"GetMin", 'n', pfGetMin},
    {"GetValue", 'c', pfGetValue},
    {"GetId", 'n', pfGetId},
    {"GetRow", 'n', pfGetRow},
    {"GetRowCount", 'n', pfGetRowCount},
    {"GetStockValue", 'n', pfGetStockValue},
    {"GetCostRate", 'n', pfGetCostRate},
    {"GetClosingStock", 'n', pfGetClosingStock},
    {"CheckStock", 'c', pfCheckStock},
    {"Getinteger", 'n', pfGetInteger},
    {"GetLength", 'n', pfGetLength},
    {"GetMod", 'n', pfGetMod},
    {"FieldChanged", 's', pfFieldChanged},
    {"setvalue", 's', pfSetValue},
    {"addrow", 's', pfNone},
    {"deleterow", 's', pfNone},
    {"setsequence", 's', pfSetSequence},
    {"setextsequence", 's', pfSetExtSequence},
    {"formatamount", 's', pfFormatAmount},
    {"formataccamount", 's', pfFormatAccAmount},
    {"leftpad", 's', pfLeftPad},
    {"pad", 's', pfPad},
    {"CreateDbf", 's', pfNone},
    {"CreateFromDBf", 's', pfNone},
    {"getold", 's', pfGetOld},
    {"getoldid", 'n', pfGetOldId},
    {"sqlregvar", 's', pfSqlRegVar},
    {"getroundoff", 'n', pfGetRoundOff},
    {"setsystemvar", 's', pfSetSystemVar},
    {"xrun", 's', pfXRun},
    {"opendialog", 's', pfOpenDialog},
    {"savedialog", 's', pfSaveDialog},
    {"placeform", 's', pfNone},
    {"hideframe", 's', pfNone},
    {"activatetotal", 's', pfActivateTotal},
    {"hidecolumn", 's', pfHideColumn},
    {"explodebom", 's', pfExplodeBOM},
    {"preparebom", 's', pfPrepareBOM},
    {"poststring", 's', pfNone},
    {"filewrite", 's', pfFileWrite},
    {"bulkfilewrite", 's', pfBulkFileWrite},
    {"writetofile", 's', pfWriteToFile},
    {"createworddoc", 's', pfCreateWordDoc},
    {"copyfile", 's', pfCopyFile},
    {"getallvalues", 's', pfGetAllValues},
    {"getdependency", 's', pfGetDependency},
    {"GetRCell", 's', pfGetRCell},
    {"getledgerdetails", 's', pfGetLedgerDetails},
    {"GetCell", 'c', pfGetCell},
    {"getsubtotal", 'n', pfGetSubTotal},
    {"getsubdelimitedstr", 's', pfGetSubDelimitedStr},
    {"fill", 's', pfFill},
    {"bulkprinting", 's', pfBulkPrinting},
    {"initgrid", 's', pfInitGrid},
    {"refreshframe", 's', pfRefreshFrame},
    {"dofillgrid", 's', pfDoFillGrid},
    {"createpkt", 's', pfCreatePkt},
    {"loadandsave", 's', pfLoadAndSave},
    {"savetrans", 's', pfSaveTrans},
    {"validatetrans", 's', pfValidateTrans},
    {"randomno", 's', pfRandomNo},
    {"saveimage", 's', pfSaveImage},
    {"copytrans", 's', pfCopyTrans},
    {"duptrans", 's', pfDupTrans},
    {"sqlresave", 's', pfSqlReSave},
    {"WithTransaction", 's', pfWithTransaction},
    {"EndWith", 's', pfEndWith},
    {"SetValidValue", 's', pfSetValidValue},
    {"FetchData", 's', pfFetchData},
    {"SetCaption", 's', pfSetCaption},
    {"NewTrans", 's', pfNewTrans},
    {"refreshfield", 's', pfRefreshField},
    {"SetTabStop", 's', pfSetTabStop},
    {"SendMail", 's', pfSendMail},
    {"GetSourceImage", 's', pfGetSourceImage},
    {"SetFont", 's', pfSetFont},
    {"SetFieldStatus", 's', pfSetFieldStatus},
    {"SetBtnStatus", 's', pfSetBtnStatus},
    {"SetDcStatus", 's', pfSetDcStatus},
    {"FillOnLoad", 's', pfFillOnLoad},
    {"DoMassUpdate", 's', pfDoMassUpdate},
    {"SendToSign", 's', pfSendToSign},
    {"DupRow", 's', pfDupRow},
    {"SelectFirst", 's', pfSelectFirst},
    {"SelectNext", 's', pfSelectNext},
    {"setfocus", 's', pfSetFocus},
    {"PostRowDataFromIview", 's', pfPostRowDataFromIview},
    {"ReSendWorkFlowMail", 's', pfReSendWorkFlowMail},
    {"ExecuteAPI", 's', pfExecuteAPI},
    {"SaveJSONData", 's', pfSaveJSONData},
    {"GetJSONValue", 's', pfGetJSONValue},
    {"RapidImport", 's', pfRapidImport},
    {"CreateIview", 's', pfCreateIview},
    {"SaveIview", 's', pfSaveIview},
    {"DeleteIview", 's', pfDeleteIview},
    {"SendEMail", 's', pfSendEMail},
    {"QvPrint", 's', pfQvPrint},
    {"QvImport", 's', pfQvImport},
    {"QvExecuteAPI", 's', pfQvExecuteAPI},
    {"FileUpLoad", 's', pfFileUpLoad},
    {"FileDownLoad", 's', pfFileDownLoad},
    {"SaveDataToAppDB", 's', pfSaveDataToAppDB},
    {"DeleteDataFromAppDB", 's', pfDeleteDataFromAppDB},
};
static_assert(std::size(kPlatformFunctions) == 107);

const QHash<QString, TPfId>& PlatformTable()
{
    static const QHash<QString, TPfId> table = [] {
        QHash<QString, TPfId> t;
        for (const TPfDef& def : kPlatformFunctions)
            t.insert(LowerCase(QString::fromLatin1(def.Name)), def.Id);
        return t;
    }();
    return table;
}

const QString kEmptyMark = QStringLiteral("~e~");
// The date an empty date argument of getledgerdetails stands for: day zero.
const QString kDayZero = QStringLiteral("30/12/1899");

// An iview event's reply: empty means done, anything else is the error.
void RaiseReply(const QString& reply)
{
    if (!reply.isEmpty())
        throw EQvError(reply);
}

bool DefaultOpenDocument(const QString& FileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
}

bool DefaultStartProgram(const QString& Program, const QStringList& Arguments)
{
    return QProcess::startDetached(Program, Arguments);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TMarvexEVAL::TMarvexEVAL(TQvProvider* QvPro)
    : TEVAL(QvPro && QvPro->dbm ? *QvPro->dbm
                                : throw EQvError(QStringLiteral("The platform evaluator needs a session's definition store")),
            QvPro)
{
    static const char* const kSystemVariables[][2] = {
        {"Op_StockQty", "n"},   {"Op_StockValue", "n"},  {"Rec_stockqty", "n"},      {"Rec_StockValue", "n"},
        {"Iss_StockQty", "n"},  {"Iss_StockValue", "n"}, {"ActiveRow", "n"},         {"ActiveCol", "n"},
        {"ActivePRow", "n"},    {"WF_Applevel", "n"},    {"WF_Status", "c"},         {"WF_Maxlevel", "n"},
        {"Qvp_Attachedfiles", "c"}, {"Qvp_LoadedImages", "c"}, {"PriorRow", "n"}, {"NextRow", "n"},
    };
    for (const auto& v : kSystemVariables)
        RegisterVar(QString::fromLatin1(v[0]), QChar(QLatin1Char(v[1][0])), QString());
    RegisterPlatform();
    HttpCAFile = gf->GetRegistry(QStringLiteral("httpcafile"));
    TDBManager* dbm = QvPro->dbm;
    axds.reset(dbm->GetXDS(nullptr));
    cxds.reset(dbm->GetXDS(nullptr));
    OpenDocument = DefaultOpenDocument;
    StartProgram = DefaultStartProgram;
    valuestock = std::make_unique<TValueStock>();
}

TMarvexEVAL::~TMarvexEVAL()
{
    valuestock.reset();
    for (std::unique_ptr<TXDS>* q : {&axds, &cxds}) {
        if (!*q)
            continue;
        try {
            (*q)->close();
        } catch (const std::exception&) {
            // A dataset that cannot close is freed all the same.
        }
        q->reset();
    }
}

void TMarvexEVAL::RegisterPlatform()
{
    for (const TPfDef& def : kPlatformFunctions)
        RegisterFnc(QString::fromLatin1(def.Name), QChar(QLatin1Char(def.Type)));
    // Its arguments carry authorisation and keys: the trace never shows them.
    for (const auto& f : ValidFncList())
        if (f->Fname == QLatin1String("executeapi"))
            f->SecretArgs = true;
}

void TMarvexEVAL::RecordName(const QString& Name)
{
    if (!FromDev)
        return;
    const QString name = LowerCase(Name);
    // A function given a field (total(amount)) gets the field's value when the name is a
    // variable of the evaluator: a number, never a name, which is not one of the names used.
    if (name.isEmpty() || !(name.front().isLetter() || name.front() == u'_'))
        return;
    if (Varsused.IndexOf(name) < 0)
        Varsused.Add(name);
}

void TMarvexEVAL::LogFailure(const QString& Routine, const QString& Message) const
{
    if (qvp)
        gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uMarvexEval\\") + Routine + QStringLiteral(" - ") + Message);
}

// ---------------------------------------------------------------------------------------------
// Stock and bills of materials

TStockCallSide TMarvexEVAL::StockSide()
{
    TStockCallSide side;
    side.Session = qvp->dbm;
    side.VarValue = [this](const QString& Name) { return GetVarValue(Name); };
    side.VarExists = [this](const QString& Name) { return VarIndex(Name) >= 0; };
    side.SetNumberVar = [this](const QString& Name, const QString& Value) { RegisterVar(Name, u'n', Value); };
    side.HasStore = fStoreData != nullptr;
    side.GetParentDocId = [this](int FrameNo, int RowNo) { return fStoreData->GetParentDocId(FrameNo, RowNo); };
    return side;
}

void TMarvexEVAL::RunBOM(bool Prepare, const QString& Table, const QString& Items, const QString& Date)
{
    // Converted before the object is made, so a bad date touches no table.
    const TDateTime when = Prepare ? TDateTime(AsDateTime(Date)) : TDateTime(0);
    TBOM bom;
    bom.dbm = qvp->dbm;
    bom.qvp = qvp;
    bom.OnReplaceTempTable = OnReplaceTempTable;
    if (Prepare)
        bom.PrepareBOM(Table, Items, when);
    else
        bom.ExplodeBOM();
}

// ---------------------------------------------------------------------------------------------
// Dry run

bool TMarvexEVAL::HasSideEffects(const QString& FncName) const
{
    static const QSet<QString> kOutside = [] {
        QSet<QString> names;
        for (const char* n : {
                 // the transaction and its form
                 "setvalue", "addrow", "deleterow", "duprow", "setsequence", "setextsequence", "fill",
                 "initgrid", "refreshframe", "dofillgrid", "refreshfield", "fillonload", "setvalidvalue",
                 "fetchdata", "newtrans", "withtransaction", "endwith", "selectfirst", "selectnext",
                 "placeform", "hideframe", "activatetotal", "hidecolumn", "setcaption", "settabstop",
                 "setfont", "setfieldstatus", "setbtnstatus", "setdcstatus", "setfocus", "opendialog",
                 "savedialog", "domassupdate",
                 // saving, copying and posting transactions, and the tables behind them
                 "loadandsave", "savetrans", "validatetrans", "copytrans", "duptrans", "sqlresave",
                 "createpkt", "postrowdatafromiview", "getledgerdetails", "savedatatoappdb",
                 "deletedatafromappdb", "rapidimport", "qvimport", "createiview", "saveiview", "deleteiview",
                 // the bill-of-materials runs rewrite their trees and work tables
                 "explodebom", "preparebom",
                 // files, documents and processes
                 "createdbf", "createfromdbf", "poststring", "filewrite", "bulkfilewrite", "writetofile",
                 "createworddoc", "copyfile", "saveimage", "xrun", "bulkprinting", "qvprint", "fileupload",
                 "filedownload", "sendtosign", "savejsondata", "getjsonvalue",
                 // peers and mail
                 "executeapi", "qvexecuteapi", "sendmail", "sendemail", "resendworkflowmail"})
            names.insert(QString::fromLatin1(n));
        return names;
    }();
    return kOutside.contains(LowerCase(FncName)) || TEVAL::HasSideEffects(FncName);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void TMarvexEVAL::CallFunction(const QString& FncName, TParamArray& Params, int ParamCount, QString& Result)
{
    Result.clear();
    for (int slot = 1; slot <= TParamArray::Count; ++slot)
        if (Params[slot] == kEmptyMark)
            Params[slot].clear();
    const QString name = LowerCase(FncName);
    try {
        TEVAL::CallFunction(name, Params, ParamCount, Result);
        DispatchPlatform(name, Params, Result);
    } catch (const EQvError& e) {
        if (qvp) {
            gf->DoDebug->Log(gf->Qvp_logstr + QStringLiteral("\\uMarvexEval\\CallFunction - ") + e.Message());
            Trace(QStringLiteral("  ") + e.Message());
            gf->bFromRefreshFieldFunc = false;
            if (raiseonactionerr)
                gf->ErrorInActionExecution = e.Message();
            if (!gf->ErrorInActionExecution.isEmpty())
                throw EQvError(gf->ErrorInActionExecution);
        }
    }
}

void TMarvexEVAL::DispatchPlatform(const QString& Name, TParamArray& Params, QString& Result)
{
    const auto& table = PlatformTable();
    const auto it = table.constFind(Name);
    if (it == table.constEnd())
        return;
    const TParamArray& a = Params;
    auto Int = [&](int slot) { return AsInt(a[slot]); };
    auto Real = [&](int slot) { return AsReal(a[slot]); };

    switch (it.value()) {
    case pfNone:
        break;
    // ---- transaction data -------------------------------------------------------------------
    case pfTotal:
        Result = RealText(Total(a[1]));
        break;
    case pfSum:
        Result = RealText(a[4].isEmpty() ? Sum(a[1], a[2], a[3]) : Sum(a[1], a[2], a[3], Int(4)));
        break;
    case pfSumTill: {
        const int row = Int(4);
        Result = RealText(a[5].isEmpty() ? SumTill(a[1], a[2], a[3], row) : SumTill(a[1], a[2], a[3], row, Int(5)));
        break;
    }
    case pfGetMax:
        Result = IntToStr(GetMax(a[1]));
        break;
    case pfGetMin:
        Result = IntToStr(GetMin(a[1]));
        break;
    case pfGetValue: {
        const int row = Int(2);
        Result = a[3].isEmpty() ? GetValue(a[1], row) : GetValue(a[1], row, Int(3));
        break;
    }
    case pfGetId:
        Result = RealText(GetId(a[1], Int(2)));
        break;
    case pfGetRow:
        Result = IntToStr(a[3].isEmpty() ? GetRow(a[1], a[2]) : GetRow(a[1], a[2], Int(3)));
        break;
    case pfGetRowCount:
        Result = IntToStr(GetRowCount(a[1]));
        break;
    case pfGetOld:
        Result = GetOld(a[1], Int(2));
        break;
    case pfGetOldId:
        Result = RealText(GetOldId(a[1], Int(2)));
        break;
    // ---- stock: answered by the valuation object ----------------------------------------------
    case pfGetCostRate:
        Result = StockGetCostRate(valuestock.get(), StockSide(), a);
        break;
    case pfGetStockValue:
        Result = StockGetStockValue(valuestock.get(), StockSide(), a);
        break;
    case pfGetClosingStock:
        Result = StockGetClosingStock(valuestock.get(), StockSide(), a);
        break;
    case pfCheckStock:
        // While a save runs its lines ("onsave" holds "l"), the stock is not checked.
        Result = StockCheckStock(valuestock.get(), StockSide(), a);
        break;
    // ---- values, text and numbers -----------------------------------------------------------
    case pfGetInteger:
        Result = RealText(Getinteger(Real(1)));
        break;
    case pfGetLength:
        Result = IntToStr(GetLength(a[1]));
        break;
    case pfFieldChanged:
        Result = FieldChanged(a[1], Int(2));
        break;
    case pfGetAllValues:
        Result = GetAllValues(a[1], a[2], a[3].isEmpty() ? QStringLiteral("f") : a[3]);
        break;
    case pfGetDependency:
        Result = GetDependency(a[1]);
        break;
    case pfGetMod: {
        const int value = Int(1);
        Result = IntToStr(GetMod(value, Int(2)));
        break;
    }
    case pfSetValue:
        Result = SetValue(a[1], Int(2), a[3]);
        break;
    case pfSetSequence:
        Result = SetSequence(a[1], a[2]);
        break;
    case pfSetExtSequence:
        Result = SetExtSequence(a[1], a[2], a[3]);
        break;
    case pfFormatAmount: {
        const double value = Real(1);
        Result = FormatAmount(value, Int(2), a[3], a[4], a[5], a[6]);
        break;
    }
    case pfFormatAccAmount: {
        const double value = Real(1);
        Result = FormatAccAmount(value, Int(2), a[3], a[4], a[5], a[6]);
        break;
    }
    case pfPad:
        Result = Pad(a[1], Int(2), a[3]);
        break;
    case pfLeftPad:
        Result = LeftPad(a[1], Int(2), a[3]);
        break;
    case pfGetRoundOff: {
        FieldWidth = 0;
        FieldDec = 0;
        const int till = Int(3);
        const double v = GetRoundOff(a[1], a[2], till, Int(4));
        Result = FieldWidth < 1 ? RealText(v) : FloatToStrF(v, ffFixed, FieldWidth, FieldDec);
        break;
    }
    case pfSetSystemVar:
        SetSystemVar(a[1], a[2]);
        break;
    case pfRandomNo:
        Result = RandomNo();
        break;
    case pfSqlRegVar:
        PlatformSQLRegVar(a[1]);
        break;
    case pfGetSubTotal:
        Trace(QStringLiteral("   Executing GetSubTotal function"));
        RecordName(a[1]);
        {
            const int parent = Int(2);
            Result = RealText(OnGetSubTotal ? OnGetSubTotal(a[1], parent) : 0.0);
        }
        break;
    case pfGetSubDelimitedStr:
        Trace(QStringLiteral("   Executing GetSubDelimitedStr function"));
        RecordName(a[1]);
        {
            const int parent = Int(4);
            if (OnGetSubDelimitedStr)
                Result = OnGetSubDelimitedStr(a[1], a[2], a[3], parent);
        }
        break;
    // ---- files, dialogs, documents and jobs -------------------------------------------------
    case pfXRun:
        XRun(a[1]);
        break;
    case pfOpenDialog:
        Result = PromptFile(false);
        break;
    case pfSaveDialog:
        Result = PromptFile(true);
        break;
    case pfExplodeBOM:
        RunBOM(false, QString(), QString(), QString());
        break;
    case pfPrepareBOM:
        RunBOM(true, a[1], a[2], a[3]);
        break;
    case pfFileWrite:
        DoFileWrite(a[1], a[2], a[3]);
        break;
    case pfBulkFileWrite:
        BulkFileWrite(a[1], a[2], a[3]);
        break;
    case pfWriteToFile:
        WriteToFile(a[1], a[2]);
        break;
    case pfCreateWordDoc:
        CreateWordDoc(a[1]);
        break;
    case pfCopyFile:
        // Replaces an existing target; a failure is silent.
        if (QFile::exists(a[1])) {
            QFile::remove(a[2]);
            QFile::copy(a[1], a[2]);
        }
        break;
    case pfSqlReSave:
        SQLReSave(a[1]);
        break;
    case pfSaveImage: {
        const double recid = Real(3);
        SaveImage(a[1], a[2], recid, a[4]);
        break;
    }
    case pfWithTransaction:
        Trace(QStringLiteral("   Executing WithTransaction."));
        {
            const double recid = Real(2);
            if (OnLoadTrans)
                Result = OnLoadTrans(a[1], recid);
        }
        break;
    case pfEndWith:
        Result = EndWith();
        break;
    case pfFetchData:
        FetchData(a[1]);
        break;
    case pfGetSourceImage:
        Result = GetSourceImage(a[1], a[2], Real(3));
        break;
    case pfDoMassUpdate:
        DoMassUpdate();
        break;
    case pfSendToSign:
        SendToSign(a[1], a[2]);
        break;
    case pfExecuteAPI:
        Result = ExecuteAPI(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13]);
        break;
    case pfFileUpLoad:
        Result = FileUpLoad(a[1], a[2], a[3]);
        break;
    case pfFileDownLoad:
        Result = FileDownLoad(a[1], a[2], a[3]);
        break;
    case pfSaveDataToAppDB:
        SaveDataToAppDB(a[1], a[2], Real(3));
        break;
    case pfDeleteDataFromAppDB:
        DeleteDataFromAppDB(a[1], a[2], Real(3));
        break;
    // ---- host events ------------------------------------------------------------------------
    case pfGetLedgerDetails:
        if (OnGetLedgerDetails) {
            const double refDt = AsDateTime(a[2].isEmpty() ? kDayZero : a[2]);
            const double chqDt = AsDateTime(a[4].isEmpty() ? kDayZero : a[4]);
            const double trans1id = AsReal(a[7].isEmpty() ? QStringLiteral("0") : a[7]);
            QString resultStr;
            OnGetLedgerDetails(a[1], refDt, a[3], chqDt, a[5], a[6], trans1id, a[8], resultStr);
            Result = resultStr;
        }
        break;
    case pfGetRCell:
        if (OnGetRCell) {
            const int row = Int(2);
            Result = OnGetRCell(a[1], row);
        }
        break;
    case pfGetCell:
        if (OnGetCell)
            Result = OnGetCell(a[1], a[2], a[3]);
        break;
    case pfHideColumn:
        if (OnHidecolumn)
            OnHidecolumn(a[1]);
        break;
    case pfActivateTotal:
        if (onActivateTotal)
            onActivateTotal(a[1], a[2]);
        break;
    case pfFill:
        if (OnFill)
            OnFill(a[1]);
        break;
    case pfBulkPrinting:
        if (OnBulkPrinting)
            OnBulkPrinting(a[1]);
        break;
    case pfInitGrid:
        if (OnInitGrid)
            OnInitGrid(Int(1));
        break;
    case pfRefreshFrame:
        if (OnRefreshFrame)
            OnRefreshFrame(Int(1));
        break;
    case pfDoFillGrid:
        if (OnDoFillGrid)
            OnDoFillGrid(a[1]);
        break;
    case pfCreatePkt:
        if (OnCreatePkt)
            OnCreatePkt(a[1], a[2]);
        break;
    case pfLoadAndSave:
        if (OnLoadAndSave)
            OnLoadAndSave(a[1], a[2], a[3].isEmpty() ? QStringLiteral("f") : a[3]);
        break;
    case pfSaveTrans:
        if (OnSaveTrans)
            Result = OnSaveTrans();
        break;
    case pfValidateTrans:
        if (OnValidateTrans)
            Result = OnValidateTrans();
        break;
    case pfCopyTrans:
        if (a[2].isEmpty()) {
            if (OnCopyTrans)
                OnCopyTrans(Real(1));
        } else if (OnCopyTransAndSave) {
            OnCopyTransAndSave(a[1], Real(2), a[3]);
        }
        break;
    case pfDupTrans:
        if (OnDupTrans) {
            const double s = Real(2);
            OnDupTrans(a[1], s, a[3], Real(4));
        }
        break;
    case pfSetValidValue:
        if (OnSetValidValue) {
            const int row = Int(2);
            Result = OnSetValidValue(a[1], row);
        }
        break;
    case pfSetCaption:
        if (OnSetCaption)
            OnSetCaption(a[1], a[2]);
        break;
    case pfNewTrans:
        if (OnNewTrans)
            OnNewTrans();
        break;
    case pfRefreshField:
        if (OnRefreshField) {
            const int row = Int(2);
            gf->bFromRefreshFieldFunc = true;
            Result = OnRefreshField(a[1], row);
            gf->bFromRefreshFieldFunc = false;
        }
        break;
    case pfSetTabStop:
        if (OnSetTabStop)
            OnSetTabStop(a[1]);
        break;
    case pfSetFieldStatus:
        if (OnSetFieldStatus)
            OnSetFieldStatus(a[1]);
        break;
    case pfSetBtnStatus:
        if (OnSetBtnStatus)
            OnSetBtnStatus(a[1]);
        break;
    case pfSetDcStatus:
        if (OnSetDcStatus)
            OnSetDcStatus(a[1]);
        break;
    case pfFillOnLoad:
        if (OnFillOnLoad)
            OnFillOnLoad(a[1]);
        break;
    case pfSetFont:
        if (OnSetFont)
            OnSetFont(a[1], a[2], a[3], a[4]);
        break;
    case pfSendMail:
        if (OnSendMail) {
            const IXMLDocument doc = LoadXMLData(a[1]);
            OnSendMail(doc->DocumentElement());
        }
        break;
    case pfSetFocus:
        if (OnSetFocus)
            OnSetFocus(a[1], Int(2));
        break;
    case pfSelectNext:
        if (OnSelectNext)
            OnSelectNext(a[1], Int(2));
        break;
    case pfSelectFirst:
        if (OnSelectFirst)
            OnSelectFirst(a[1], Int(2));
        break;
    case pfDupRow:
        if (OnDupRow) {
            const int frame = Int(1);
            const int src = Int(2);
            OnDupRow(frame, src, Int(3));
        }
        break;
    case pfPostRowDataFromIview:
        if (PostRowDataFromIview)
            PostRowDataFromIview(a[1], a[2], a[3]);
        break;
    case pfReSendWorkFlowMail:
        if (ReSendWorkFlowMail) {
            const double recid = Real(2);
            ReSendWorkFlowMail(a[1], recid, Int(3));
        }
        break;
    case pfSaveJSONData:
        if (OnSaveJSONData)
            OnSaveJSONData(a[1]);
        break;
    case pfGetJSONValue:
        if (OnGetJsonValue)
            Result = OnGetJsonValue(a[1], a[2], a[3], a[4], a[5], a[6]);
        break;
    case pfRapidImport:
        if (OnRapidImport)
            OnRapidImport(a[1], a[2], a[3], a[4], a[5], a[6], Int(7));
        break;
    case pfCreateIview:
        if (OnCreateIview) {
            Result = OnCreateIview(a[1], a[2], a[3], a[4]);
            RaiseReply(Result);
        }
        break;
    case pfSaveIview:
        if (OnSaveIview)
            RaiseReply(OnSaveIview(a[1], a[2]));
        break;
    case pfDeleteIview:
        if (OnDeleteIview) {
            Result = OnDeleteIview(a[1]);
            RaiseReply(Result);
        }
        break;
    case pfSendEMail:
        if (OnSendEMail)
            OnSendEMail(a[1], a[2]);
        break;
    case pfQvPrint:
        if (OnQvPrint)
            Result = OnQvPrint(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
        break;
    case pfQvImport:
        if (OnQvImport)
            OnQvImport(a[1], a[2], a[3]);
        break;
    case pfQvExecuteAPI:
        if (OnQvExecuteAPI)
            Result = OnQvExecuteAPI(a[1]);
        break;
    }
}
