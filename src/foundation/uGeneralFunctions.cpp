/*
 * Sets up and tears down the session object and carries its settings access, variable tests,
 * record-id limits, dataset lookups and lost-connection test. The variable methods form one path:
 * GetUsedGlobalVarsInSqlParams and GetUsedGlobalVarsInExpr collect name=value entries from AppVars
 * and username into GlobalVarsInSqlParams, and GlobalVarsInExprAndSqls turns that list into text.
 * The list only grows here until the destructor drops it. AppVars, AutoGenData and the settings
 * nodes may be absent, so the methods test them before use.
 */
#include "uGeneralFunctions.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "PrivateFile.h"
#include "TextUtils.h"
#include "uDoDebug.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>

namespace {

// Entries must stay lower case: IsSysVar lowers only the name it is given.
const char* const kSysVars[] = {"username",   "recordid",    "finyrst",          "finyred",   "afinyrst",
                                "afinyred",   "usergroup",   "usergroupno",      "activerow", "_maincurr",
                                "rolename",   "responsibilities", "siteno",      "wf_applevel", "wf_status",
                                "wf_maxlevel", "qvp_language", "qvp_timezone",   "qvp_service"};

// Copied into LDSKeys as they stand, blanks included. In "ldsfrom_= >= " the first "=" ends the
// name; the second belongs to the value.
const char* const kLdsKeys[] = {"ldsfrom_= >= ",       "ldsto_= <= ",       "ldsgt_= > ",       "ldslt_= < ",
                                "ldscontains_=c_like", "ldsstarts_=s_like", "ldsends_=e_like", "ldslower_=lower",
                                "ldsupper_=upper",     "ldsin_= in "};

// Fragments to be found anywhere inside a message, in lower case because IsDBErrMessage lowers the
// message before searching.
const char* const kLostConnectionTexts[] = {
    "terminating connection due to administrator command", "this connection has been closed",
    "an i/o error occurred while sending to the backend", "the database system is starting up",
    "the database system is shutting down"};

// The child element named exactly name, without creating it.
QString ChildText(const TXMLNode& parent, const QString& name)
{
    // Settings that are not loaded read as empty instead of raising, unlike SetRegistry, which
    // refuses to work without them.
    if (parent.IsNull())
        return QString();
    const TXMLNode child = parent.ChildNodes().FindNode(name);
    if (child.IsNull() || child.NodeType() != ntElement)
        return QString();
    return child.Text();
}

} // namespace

TGeneralFunctions::TGeneralFunctions()
{
    DoDebug = std::make_unique<TDoDebug>();
    biDirectional = qvpdataexchange = FromAdr = NewTrans = CopyTrans = false;
    PickListMode = FormLevelPickListMode = CompLevelPickListMode = plmAnywhere;

    // A copy taken at construction. It has to come before DummyDate, which is built with its date
    // separator: "/" gives "01/01/1900".
    ShortDateFormat = FormatSettings();

    SQLValuePair = std::make_unique<TStringList>();
    PostAutoGen = IViewSQLPagination = false;
    datemode = QStringLiteral("8909mode");
    dbmflag.clear();
    ErrorInActionExecution.clear();
    defaultdbtimeout = 30;
    DisplayTotRows = true;
    ReConnectDB = true;
    MaxConnectNo = 9999;
    MaxLastNo = 999999999;
    LocDecimalSeparator = QStringLiteral(".");
    LocThousandSeparator = QStringLiteral(",");

    const QString sep(ShortDateFormat.DateSeparator);
    DummyDate = QStringLiteral("01") + sep + QStringLiteral("01") + sep + QStringLiteral("1900");

    MaxSiteNo = 999;
    defstrtrns = QStringLiteral("qvrol,qvusr,qvroles,qvusers,PageIvqvusers");
    IsPOSCSVExport = true;
    bDoATSPingCheck = true;

    LDS_Config_CDS = std::make_unique<TClientDataSet>();
    localDataSetNames = std::make_unique<TStringList>();
    LocalDataSetNamesWithDTime = std::make_unique<TStringList>();
    LDSUniqueStructFieldList = std::make_unique<TStringList>();
    LDSTstructDataList = std::make_unique<TStringList>();
    LDSAutoGenList = std::make_unique<TStringList>();
    LDSKeys = std::make_unique<TStringList>();
    for (const char* k : kLdsKeys)
        LDSKeys->Add(QString::fromLatin1(k));
}

// Has to stay in a source file that includes uDoDebug.h and ClientDataSet.h: the header only
// forward-declares those classes, and destroying their unique_ptr members needs the complete
// types.
TGeneralFunctions::~TGeneralFunctions()
{
    // Goes first, so nothing called further down may trace or log through DoDebug.
    DoDebug.reset();
    for (auto* list : {&SQLValuePair, &srlKeyWords, &AppVars, &UserVars}) {
        if (*list)
            (*list)->Clear();
        list->reset();
    }
    if (AutoGenData) {
        ClearAutoGenData(true);
        AutoGenData.reset();
    }
    if (GlobalVarsInSqlParams) {
        GlobalVarsInSqlParams->Clear();
        GlobalVarsInSqlParams.reset();
    }
    if (LDS_Config_CDS) {
        if (LDS_Config_CDS->Active())
            LDS_Config_CDS->Close();
        LDS_Config_CDS.reset();
    }
    localDataSetNames.reset();
    LDSKeys.reset();
    LocalDataSetNamesWithDTime.reset();
    LDSAutoGenList.reset();
    LDSUniqueStructFieldList.reset();
    LDSTstructDataList.reset();
}

QString TGeneralFunctions::GetRegistry(const QString& RegistryString) const
{
    return ChildText(LocalProps, RegistryString);
}

void TGeneralFunctions::SetRegistry(const QString& RegistryString, const QString& KeyValue)
{
    // Both are needed: the change is made in the LocalProps node, but the file is written from the
    // QvProps document.
    if (LocalProps.IsNull() || !QvProps)
        throw EQvError(QStringLiteral("The local settings are not loaded"));
    TXMLNode child = LocalProps.ChildNodes().Nodes(LowerCase(RegistryString));
    child.SetText(KeyValue);
    // The file that was loaded: on a case-sensitive file system "qvprops.xml" would be another
    // file, and the change would be lost at the next start.
    // The owner's only: the file holds the FTP password of the sites export.
    WritePrivateFile(StartPath + QStringLiteral("Qvprops.xml"), QvProps->SaveToBytes());
}

QString TGeneralFunctions::GetGlobalProperty(const QString& propname) const
{
    return ChildText(GlobalProps, propname);
}

bool TGeneralFunctions::IsSysVar(const QString& S) const
{
    const QString s = LowerCase(S);
    for (const char* v : kSysVars)
        if (s == QLatin1String(v))
            return true;
    return false;
}

bool TGeneralFunctions::IsAppVar(const QString& S) const
{
    // Until the variables are loaded, every name counts as an application variable.
    if (!AppVars)
        return true;
    return AppVars->IndexOfName(S) >= 0;
}

namespace {
void AddGlobalVar(std::unique_ptr<TStringList>& list, const QString& text)
{
    if (!list)
        list = std::make_unique<TStringList>();
    // Compares the whole name=value text, not just the name: "Region=East" keeps out
    // "region=EAST", while "Region=West" is added beside it.
    for (int i = 0; i < list->Count(); ++i)
        if (list->Strings(i).compare(text, Qt::CaseInsensitive) == 0)
            return;
    list->Add(text);
}
} // namespace

void TGeneralFunctions::GetUsedGlobalVarsInSqlParams(TClientDataSet* SqlCds)
{
    if (MobileWSFlag || !SqlCds)
        return;
    TParams& params = SqlCds->Params();
    for (int i = 0; i < params.Count(); ++i) {
        const QString name = params.Items(i)->Name();
        // Stays -1 without AppVars, which keeps the ValueFromIndex call below from reaching a null
        // list.
        int idx = -1;
        if (AppVars) {
            idx = AppVars->IndexOfName(name);
            if (idx < 0)
                idx = AppVars->IndexOfName(LowerCase(name));
            if (idx < 0)
                idx = AppVars->IndexOfName(UpperCase(name));
        }
        // An application variable called username takes precedence over the session's own user
        // name.
        if (idx >= 0)
            AddGlobalVar(GlobalVarsInSqlParams, name + QLatin1Char('=') + AppVars->ValueFromIndex(idx));
        else if (LowerCase(name) == QLatin1String("username"))
            AddGlobalVar(GlobalVarsInSqlParams, QStringLiteral("username=") + username);
    }
}

void TGeneralFunctions::GetUsedGlobalVarsInExpr(const QString& fld_expr)
{
    if (MobileWSFlag)
        return;
    const QString expr = LowerCase(fld_expr);
    if (AppVars) {
        for (int i = 0; i < AppVars->Count(); ++i) {
            const QString name = AppVars->Names(i);
            // A plain substring test, not a parse of the expression: a variable "rate" is also
            // collected for an expression that mentions only "taxrate".
            if (!name.isEmpty() && expr.contains(LowerCase(name)))
                AddGlobalVar(GlobalVarsInSqlParams, name + QLatin1Char('=') + AppVars->ValueFromIndex(i));
        }
    }
    if (expr.contains(QLatin1String("username")))
        AddGlobalVar(GlobalVarsInSqlParams, QStringLiteral("username=") + username);
}

// Gives JSON-style objects joined by commas, without enclosing brackets, such as
// {"n":"username","v":"ann"},{"n":"region","v":"East"}. Double quotes inside names and values
// become ^^dq, so they cannot end the quoted text early. Gives "" when nothing was collected.
QString TGeneralFunctions::GlobalVarsInExprAndSqls() const
{
    if (!GlobalVarsInSqlParams || GlobalVarsInSqlParams->Count() == 0)
        return QString();
    QString out;
    for (int i = 0; i < GlobalVarsInSqlParams->Count(); ++i) {
        const QString item = GlobalVarsInSqlParams->Strings(i);
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = Trim(eq < 0 ? item : item.left(eq));
        QString value = Trim(GlobalVarsInSqlParams->Values(name));
        value.replace(QLatin1Char('"'), QLatin1String("^^dq"));
        QString n = name;
        n.replace(QLatin1Char('"'), QLatin1String("^^dq"));
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += QStringLiteral("{\"n\":\"") + n + QStringLiteral("\",\"v\":\"") + value + QStringLiteral("\"}");
    }
    return out;
}

// Derives the digit widths of a record id from MaxSiteNo, so it must run again after that changes.
// Site number and last number share 11 digits: 999 takes 3, leaving MaxLastNo = 99999999 (8
// digits). With the 4 digits of MaxConnectNo, MaxRecid becomes 15; it is a digit count, not an id.
void TGeneralFunctions::SetConnectVariables()
{
    LenMaxSiteNo = int(QString::number(MaxSiteNo).size());
    MaxConnectNo = 9999;
    MaxLastNo = QString(11 - LenMaxSiteNo, QLatin1Char('9')).toDouble();
    // The qint64 casts matter: QString::number on a double uses six significant digits, so
    // 99999999 would become "1e+08" and count as 5 characters.
    MaxRecid = int(QString::number(qint64(MaxConnectNo)).size()) + LenMaxSiteNo +
               int(QString::number(qint64(MaxLastNo)).size());
}

// With DelModRec false, records of type "mod" survive; null entries are removed either way.
void TGeneralFunctions::ClearAutoGenData(bool DelModRec)
{
    if (!AutoGenData)
        return;
    auto& list = *AutoGenData;
    // The index moves only past a kept record, because erase shifts the next one into the current
    // place.
    for (size_t i = 0; i < list.size();) {
        if (!DelModRec && list[i] && list[i]->RType == QLatin1String("mod")) {
            ++i;
            continue;
        }
        if (list[i])
            list[i]->ParentList.reset();
        list.erase(list.begin() + qsizetype(i));
    }
}

// Matches the second column ignoring case and returns the first column of the first hit. The
// search moves the caller's dataset: its cursor stays on the hit, or at the end when there is
// none.
QString TGeneralFunctions::GetDefName(const QString& cName, TClientDataSet* fontCDS) const
{
    if (!fontCDS || fontCDS->FieldCount() < 2)
        return QString();
    const QString want = LowerCase(cName);
    for (fontCDS->First(); !fontCDS->Eof(); fontCDS->Next())
        if (LowerCase(fontCDS->Fields(1)->AsString()) == want)
            return fontCDS->Fields(0)->AsString();
    return QString();
}

// "inbox" is granted without looking at the dataset; otherwise a missing dataset or "name" column
// denies access. Like GetDefName, it leaves the dataset's cursor moved.
bool TGeneralFunctions::UserAccess(const QString& cName, TClientDataSet* fontCDS) const
{
    if (LowerCase(cName) == QLatin1String("inbox"))
        return true;
    if (!fontCDS)
        return false;
    TField* name = fontCDS->FindField(QStringLiteral("name"));
    if (!name)
        return false;
    for (fontCDS->First(); !fontCDS->Eof(); fontCDS->Next())
        if (SameText(name->AsString(), cName))
            return true;
    return false;
}

// True only for the lost-connection texts; another database error, such as a duplicate key, gives
// false.
bool TGeneralFunctions::IsDBErrMessage(const QString& sErrMsg)
{
    // Runs for every message, whatever the result, so even a plain test replaces the day's logged
    // message.
    WriteRapidImportErrorLog(sErrMsg);
    const QString msg = LowerCase(sErrMsg);
    for (const char* t : kLostConnectionTexts)
        if (msg.contains(QLatin1String(t)))
            return true;
    return false;
}
