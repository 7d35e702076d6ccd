#pragma once
// The settings, session-state and utility object of one database session, reached everywhere as
// dbm.gf. All state is per session and used by one thread at a time.
//
// The helper methods are grouped by family, each family in a source file of its own:
//   uGeneralFunctions.cpp         construction, local settings, variables, record-id limits,
//                                 auto-numbers, table-name lowering, lost-connection test
//   uGeneralFunctions_Text.cpp    items of separated lists, replacing, padding, quoting, XML lookups
//   uGeneralFunctions_Values.cpp  number text, rounding, serial numbers, database date texts

#include "DateTime.h"
#include "FieldTypes.h"
#include "Format.h"
#include "StringList.h"
#include "XmlDoc.h"

#include <QString>
#include <QByteArray>
#include <memory>
#include <vector>

class TDoDebug;
class TClientDataSet;
class QFont;

enum TPickListMode { plmStartwith, plmAnywhere, plmEndsWith, plmNone };

// One auto-generated field value waiting for its number.
struct TAutoGenRec {
    QString Transid, FieldName, Prefix, Schema, TableName, RType, Expression, SQLString, MemNo,
        ParentTransid, ParentFldName, Value, PrefixField;
    double RecordId = 0;
    int Rowno = 0;
    std::unique_ptr<TStringList> ParentList; // owned, may be absent
    bool Active = false;
    bool RecordidUpdated = false;
};
using pAutoGenRec = TAutoGenRec*;
using TAutoGenList = std::vector<std::unique_ptr<TAutoGenRec>>;

class TGeneralFunctions {
public:
    TGeneralFunctions();
    ~TGeneralFunctions();
    TGeneralFunctions(const TGeneralFunctions&) = delete;
    TGeneralFunctions& operator=(const TGeneralFunctions&) = delete;

    // ---- Local settings and application settings -------------------------------------------
    QString GetRegistry(const QString& RegistryString) const;
    void SetRegistry(const QString& RegistryString, const QString& KeyValue);
    QString GetGlobalProperty(const QString& propname) const;

    // ---- Variables --------------------------------------------------------------------------
    bool IsSysVar(const QString& S) const;
    bool IsAppVar(const QString& S) const;
    void GetUsedGlobalVarsInSqlParams(TClientDataSet* SqlCds);
    void GetUsedGlobalVarsInExpr(const QString& fld_expr);
    QString GlobalVarsInExprAndSqls() const;

    // ---- Record ids and auto-numbers ---------------------------------------------------------
    void SetConnectVariables();
    void ClearAutoGenData(bool DelModRec);

    // ---- Lookups in caller datasets -----------------------------------------------------------
    QString GetDefName(const QString& cName, TClientDataSet* fontCDS) const;
    bool UserAccess(const QString& cName, TClientDataSet* fontCDS) const;

    // ---- SQL text and errors ----------------------------------------------------------------
    QString CallChangeTableNametoLowercase(const QString& ORG_SQL, const QString& Sub_Str) const;
    bool IsDBErrMessage(const QString& sErrMsg);

    // ---- Text helpers (uGeneralFunctions_Text.cpp) ------------------------------------------
    // Every helper here is free of state; only RemoveCommas, RemoveSeparator and
    // MakeFormatString read the session's separators. Positions count from 1.

    // Items of separated lists. An item is returned as it stands; a position outside the list
    // gives "".
    QString GetNthString(const QString& SrcString, int StrPos) const;
    QString GetNthString(const QString& SrcString, int StrPos, QChar Separator) const;
    QString GetNthString(const QString& SrcString, int StrPos, const QString& Separator) const;
    int GetSeperatorCount(const QString& SrcStr, QChar Seperator) const;
    int CountNumberOfComma(const QString& FieldValue) const;
    int PosOfLastSeperator(const QString& Str, const QString& Seperator) const;
    int SubStringOccurences(const QString& subString, const QString& sourceString, bool caseSensitive) const;
    std::unique_ptr<TStringList> SplitString(const QString& S, const QString& Delimiter) const;
    QString GetQuotedStr(const QString& DelimitedStr, const QString& Delimiter) const;
    QString getValueBetweenCurlyBraces(const QString& dccaptionStr) const;
    QString GetValueFromStringList(const QString& InputStr, const QString& ValSide) const;

    // Replacing and removing.
    QString FindAndReplace(const QString& S, const QString& FindWhat, const QString& ReplaceWith) const;
    QString ReplaceStr(const QString& s, const QString& findstr, const QString& replstr) const;
    QString RemoveCommas(const QString& S) const;
    QString RemoveSeparator(const QString& S) const;
    QString RemoveSpecificChar(QChar ch, const QString& S) const;
    QString RemoveAmpherSand(const QString& PString) const;
    QString RemoveSlash(const QString& PString) const;
    QString RemoveSpace(const QString& PString) const;
    QString RemoveExtraSpaces(const QString& PString) const;
    QString TrimToSingleSpace(const QString& s) const;
    QString RemoveDynamicFilterCBraces(const QString& Input) const;
    QString ReplaceSpecialChars(const QString& sVal) const;
    QString ReplaceInvalidFileNameChars(const QString& FileName) const;
    QString FormatXmlString(const QString& str) const;
    QString DoubleQuotedStr(const QString& S) const;

    // Padding, repeating and masks. Padding never cuts a longer text.
    QString Pad(const QString& S, int MaxLength, QChar c) const;
    QString RightPad(const QString& S, int MaxLength, QChar c) const;
    QString LeftPad(const QString& S, int MaxLength, QChar c) const;
    QString RepeatString(const QString& s, int n) const;
    QString AddString(const QString& str, int RepeatTime) const;
    QString MakeFormatString(int Width, int Decimals) const;
    int ConvertCRCNo(int Total) const;

    // Lookups among the direct children of a node; a null node in or out means "none".
    TXMLNode SeekNode(const TXMLNode& N, const QString& Name, const QString& Attr, const QString& Value) const;
    // Reads each child of that name as text: a child holding elements raises EQvError.
    TXMLNode SeekNode(const TXMLNode& N, const QString& Name, const QString& Value) const;
    TXMLNode FindNode(const TXMLNode& n, const QString& name) const;
    TXMLNode writenode(const TXMLNode& pnode, const QString& name, const QString& value) const;

    // ---- Values, numbers and dates (uGeneralFunctions_Values.cpp) ---------------------------
    // Number texts shown and typed use LocDecimalSeparator and LocThousandSeparator; every
    // reading of a text as a number or date uses the process-wide FormatSettings().

    // Number text.
    QString InsertCommas(const QString& Value) const;
    QString InsertSeparator(const QString& S) const;
    QString FormatValue(const QString& value, int Declen) const;
    int strtointz(const QString& s) const;
    double strtofloatz(const QString& s) const;
    TDateTime strtodtz(const QString& s) const;
    bool Isnumeral(const QString& s) const;
    QString IsEmptyValue(const QString& Value, const QString& DataType) const;
    double GetNumericVerNo(const QString& verno) const;

    // Rounding.
    double RealRound(double num, int d) const;
    double PRound(double num, int d) const;
    double RoundEx(double AInput, int APlaces) const;

    // Serial numbers and time stamps of the session.
    double GenerateNumber();
    QString GetNumber();
    double Gen_id(const QString& TableName, int Incr);
    QString NowString();
    QString NowStringWithPriority(const QString& sPriority);

    // Dates and database texts.
    QString ConvertToDBDateTime(const QString& dbtype, TDateTime Dt) const;
    QString ConvertDateTime(const QString& dbtype, TDateTime Dt) const;
    QString SQLTrimLower(const QString& dbtype) const;
    QString ToShortDateFormat(const QString& dbtype, const QString& MyDate) const;
    QString GetFormatedDate(const QString& dtStr) const;
    TDateTime GetAutoFilledDate(const QString& ADate);
    QString GetDayOf(TDateTime DT) const;
    TDateTime LocaleToGMT(TDateTime Value) const;
    TDateTime GMTToLocale(TDateTime Value) const;
    void QvpGetLocaleInfo();

    // Fixed words.
    QString GetDataType(TFieldType fldDataType) const;
    QString GetWFString(int stint) const;
    int GetWFInt(const QString& stat) const;
    quint8 getcharacterset(const QString& s) const;
    QString Bool2Str(bool f) const;
    bool Str2Bool(const QString& s) const;

private:
    // Completes each typed part of a date to the widths in DayLen, MonLen and YearLen.
    QString FillDateParts(const QString& S, QChar Sep) const;
    // Minutes to add to local time to get UTC, daylight saving included.
    int GetTimeZoneBias() const;

public:

    // ======================================================================================
    // Paths, versions and log
    QString fileverno, appverno, exeverno;
    QString StartPath; // the program's folder, with a trailing slash
    QString dbase;     // database type key of the current connection
    QString marvexpath, QuveraPath;
    QString exepath;
    std::unique_ptr<TDoDebug> DoDebug;
    QString Qvp_logstr; // prefix of every log line: sign-in time, " :", user name

    // Session, user and application
    int nownum = 0;
    QString lastnowstring;
    QString Applanguage;
    QString schemaname;
    QString defstrtrns;
    QString dbmflag;
    int SiteNo = 0;
    int SesCount = 0;
    QString companyname, username, usergroup, userroles, inuserroles, usercategory, userdepartment;
    QString dbrep, crrep;
    QString AppTitle, usergroupno, pageaccess;
    QString connectionname;
    QString SessionId;
    QString AppName;
    QString URL;
    bool RemoteLogin = false;
    bool IsService = false;
    bool ServiceReconnected = false;
    bool ReConnectDB = true;
    QString execActName;
    int totalmsg = 0, readmsg = 0;
    bool IcompChanged = false, TcompChanged = false, IsRapidPost = false;
    QString lastlogintime;
    QString d_sessionid;
    bool MobileWSFlag = false;
    QString pwd;

    // SQL dialect of the connected database
    QString SQLLower, DbDateString, forupdate, SqlNull, nullcds, remotedbType, dbdateformat, currencytable;
    bool lowercase_tablenames = false;
    double nMsSQLVerNo = 0;
    int dbconnectiontime = 0;
    QString MsSql_Unicode_Char;

    // Timing and SQL tracing
    int dbtimetaken = 0, sqltimetaken = 0;
    QString sql_query;
    bool RaiseErrOnDBReconnect = false;
    bool Db_Conn_Lost = false;

    // Dates, numbers and format
    QString datemode;
    bool Millions = false;
    bool NewGen = false;
    double GlobalSerialNo = 0;
    double BaseCurrencyId = 0;
    QString _MainCurr, _SubCurr;
    QString _Millions;
    int _CurrDecimal = 0;
    TDateTime finyrst = 0, finyred = 0, afinyrst = 0, afinyred = 0;
    double OraErrFrom = 0, OraErrTo = 0;
    bool QvConstraintExist = false;
    TFormatSettings ShortDateFormat;
    int timezone_diff = 0;
    QString CurrencySeparator;
    QString LocDecimalSeparator, LocThousandSeparator;
    QString DummyDate;

    // Record-id limits
    int MaxSiteNo = 999;
    int MaxRecid = 0;
    int LenMaxSiteNo = 0;
    double MaxConnectNo = 9999;
    double MaxLastNo = 999999999;

    // Settings documents
    TXMLNode GlobalProps;
    TXMLNode LocalProps;
    TXMLNode mailprops;
    IXMLDocument AppXML;
    IXMLDocument QvProps;
    // GlobalProps and mailprops are deep copies; this document holds them.
    IXMLDocument PropsCopies;
    QString structURL, dataURL;
    QString structGetFrom, structSetTo;

    // Application settings
    QString ReadOnly_FontColor, ReadOnly_BgColor;
    bool ShowChangePwd = false;
    bool PostAutoGen = false;
    int pwdmaxlogintry = 0, pwdexpdays = 0, pwdalterdays = 0, pwdminchars = 0, pwdprevnos = 0;
    bool pwdalphanum = false;
    bool pwd_AES = false;
    int pwdexpdayswithin = 0;

    // Variables of the application
    QString AppVarComments;
    std::unique_ptr<TStringList> AppVars;  // absent until loaded
    std::unique_ptr<TStringList> UserVars; // absent until loaded
    QString AppVarTypes;
    TDateTime AppVarsLoadDateTime = 0;
    bool SysCrossDate = false;
    std::unique_ptr<TStringList> GlobalVarsInSqlParams; // created on first use

    // Data entry and transactions
    bool FromAdr = false, qvpdataexchange = false, NewTrans = false, CopyTrans = false;
    int AutoMemNo = 0;
    std::unique_ptr<TAutoGenList> AutoGenData; // absent until a data-entry session creates it
    QString ErrorInActionExecution;
    QString RecordLockedBy;
    bool FastDataFlag = false, UsedQuotedStr = false, IsForValidation = false, bFromRefreshFieldFunc = false;
    int TransCheckCount = 0;
    bool GenMapTrans = false, ForRepostGenMaps = false, breakonerror = false;
    bool IsUtil = false;
    bool multilingual = false;
    bool updatepid = false;
    bool ConnectRestDll = false;
    QString QvpDbDirPath;
    QString clearcache;

    // Views and paging
    int pagination_pageno = 0, pagination_pagesize = 0, pagination_totalrows = 0;
    QString selectTable, listvieworderby;
    bool IViewSQLPagination = false;
    bool DisplayTotRows = true;
    bool GetTotalRowsForWeb = false, PerfIview = false;
    bool CallGetOutputFormat = false;
    int dtopint = 0;

    // Display
    QString AppFontCharSet, AppFontName;
    int AppFontSize = 0;
    std::unique_ptr<TStringList> Registered, BtnActions;
    QString HeadColor, GridHeadColor, HeadFont, GridHeadFont, ContainerColor, GridOddRowColor,
        GridEvenRowColor, defbackcolor;
    TClientDataSet* AppfontCDS = nullptr; // owned by the code that fills it
    bool biDirectional = false;
    TPickListMode PickListMode = plmAnywhere, FormLevelPickListMode = plmAnywhere,
                  CompLevelPickListMode = plmAnywhere;
    std::unique_ptr<QFont> AppTitleFont, Toplinkfont, Titlefont, ToolbarFont, Textfont, RibbonFont, Gridfont;
    QString Skinname, Background, ForeColor, GridHead, Fonttype, Bordercolor, Toolbarcolor,
        TBStartcolor, TBEndColor, PaginationPanelColor, ButCaps, GridColorfromGUI, GFontProps;
    bool DFont = false;

    // Mail
    QString MailHost, MailPort, MailUserId, MailPassword, MailFrom;

    // Validation
    std::unique_ptr<TStringList> srlKeyWords;
    QString MatchErrorStr;

    // Network drive
    QString sMapUserName, sMapPassword;

    // Redis
    QString RedisHost, RedisPwd;
    int RedisPort = 0;
    QByteArray WebRedisPwd, WebRedisHost;
    TXMLNode RedisConnXML;

    // Local datasets and thin client
    bool bPosScreenOFF = false;
    bool QvpLocalDB = false;
    std::unique_ptr<TClientDataSet> LDS_Config_CDS;
    std::unique_ptr<TStringList> localDataSetNames, LocalDataSetNamesWithDTime, LDSAutoGenList,
        LDSUniqueStructFieldList, LDSTstructDataList, LDSKeys;
    QString LDSLocalPath, LDSDownloadPath, LDSUploadPath, LDSHoldPath, LDSArchivePath, LDSConfigPath,
        ATSPingPath, ATSDownloadPath, ATSUploadPath, ATSRequestFilePath;
    QString LocalDataSet, LocalDataSetDTime, LDSAutoGen, LDSUniqueStructFields, LDSTstructData;
    QString RemoteProject;
    bool EnableNoLds = false, IsLDSDirectSave = false, IsGetStruct = false;
    bool IsPOSCSVExport = true;
    bool bShow_OFFLINE_Msg = false, bStartATSWithQuveraThinClient = false, bIsDoZuri = false;
    bool bIsBelow9x = false;
    int nATSInterval = 0;
    bool bDoATSPingCheck = true;
    bool bSilentATSStart = false, bIsPOSscreenActive = false, bEnablePOSLog = false;
    int iHTTPReceiveTimeoutInMs = 0;

    // Declared for hosts of the object; nothing in this program fills them
    QString Zoomvalue, UserType, remoteConnectNo, LastConnectNo;
    bool TraceAppLoad = false, AppTerminate = false;
    QString usercategoryid, userid, team, projectname, currencyname, LoginLevel, wsdl, qvpservice, qvpport;
    bool FillAllFields = false;
    QString verno, PktFolder;
    bool RunMode = false;
    QString proj_usergroup_cond;
    int menu_pnl_width = 0;
    QString DomainName;
    bool PublishQvprops = false, Qvp_LockOnRead = false;
    QString Qvhelp;
    int defaultdbtimeout = 30;
    bool trace_servicesql = false, Qvp_Quveralog = false, chkdebug = false;
    int Qvp_Timeout = 0;
    QString currlang, WinUserName;
    std::unique_ptr<TStringList> SQLValuePair;
    bool MutexFlag = false;
    QString LoginSysIP;
    bool validatedtopsession = false;
    QString UserLevel, FrPrintPath, ClientIP;
    bool ConfigTblFound = false, SaveAllImagesInDB = false;
    QString WebAppConXML, Qvp_ServiceCallType, actionName, postgre_search_path, ServiceName;
    TXMLNode QvMemVars, QvRuleNode, QvValErrMsgs;
    bool bQvPegReadOnlyTrans = false, bImageFromDB = false;
    QString qvdecimal, sQvPegStatus;

private:
    QString numbers = QStringLiteral("0123456789");
    int DayLen = 0, MonLen = 0, YearLen = 0;
    bool IsConnectMap = false;
    QString Qvp_MapDriveLetter;
    QString redis_errmsg;
};
