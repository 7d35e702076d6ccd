#pragma once
// The workflow run time of the records of one structure: which workflow a record runs under,
// the level it reached, its state and approvers, and the workflow mail to them. The data-entry
// engine owns one per opened structure through its workflow interface. Units by area:
// uWorkFlowRuntime.cpp (object, props, levels, options, times), uWorkFlowRuntime_Roles.cpp
// (roles, approvers, delegations), uWorkFlowRuntime_Status.cpp (status text and creators),
// uWorkFlowRuntime_Mail.cpp (workflow mail).

#include "XmlDoc.h"
#include "uDbKind.h"
#include "uEntryServices.h"
#include "uXDS.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TQvProvider;
class TWorkflow;
class TXDS;
class TGeneralFunctions;

// Makes the data-entry engine's workflow factory give a TWorkflowRuntime.
void InstallWorkflowRuntime();

// One approver's identification values: lines name=value.
struct TUserFldData {
    QStringList FldData;
};
using pUserFldData = TUserFldData*;

// The mail component as the workflow mail uses it: one mail per SendMail, the HTML part made of
// mlstlst, the body and mlenlst. SendMail raises on failure.
class IXSMTP {
public:
    virtual ~IXSMTP() = default;
    virtual QString SendMail(const TXMLNode& params) = 0;

    TQvProvider* Qvpro = nullptr;
    TEVAL* Parser = nullptr;
    bool fromworkflow = false;
    QStringList mlstlst, mlenlst;
    // With fromworkflow, the record's status text: it takes the place of the body's first
    // ":qvp_workflowstatus" (any case) as a value, escaped for the HTML like a variable's value
    // and never read for references.
    QString WorkflowStatus;
    QString RecId, StructType, StructName;
    std::function<void(const QString& FormName, const QString& FileName)> OnPrintPDF;
    std::function<void(bool PrintMode, const QString& PrintType, const QString& FormName, const QString& FileName)>
        OnPrintDocForm;
    std::function<QString(double Recordid, const QString& FormName, const QString& FileName)> OnPrintPDFaws;
    std::function<QString(const QString& varname, const QString& varvalue)> FormatNumber;
};
using TXSMTPFactory = std::function<std::unique_ptr<IXSMTP>()>;

// One automatic step recorded for the history writer: its level, comment and status code.
struct TAutoAction {
    int level = 0;
    QString comment;
    int code = 0;
};

class TWorkflowRuntime : public IWorkflowRuntime {
public:
    explicit TWorkflowRuntime(TQvProvider* Qvp);
    ~TWorkflowRuntime() override;
    TWorkflowRuntime(const TWorkflowRuntime&) = delete;
    TWorkflowRuntime& operator=(const TWorkflowRuntime&) = delete;

    // The mail component; assigned by the program's entry. Unassigned, a mail with recipients
    // is recorded as failed with "The mail is not available" and raises it.
    static TXSMTPFactory& XSMTPFactory();

    // ---- Data-entry interface -------------------------------------------------------------
    // Parser must be set first: the workflow variables are registered on it.
    void SetTransid(const QString& transid) override;
    bool DoWorkflowProcess(const QString& transid, const QString& tblName, double Recordid) override;
    void CheckOptionsAfterApproval(const QString& transid, const QString& wkid) override;
    bool ResetWorkFlowProcess(const QString& pTabName, const QString& Transid, double Recordid) override;
    bool UpdatePrimaryTable(const QString& transid, const QString& Ptabname, double recordid) override;
    QString SaveTrans() override;
    bool EnableToolbar(const QString& transid, const QString& recordid, const QString& ptabname) override;
    void DeleteWFData(const QString& Transid, double Recid) override;
    void UpdateCancelInQvTasks(const QString& Transid, double Recid) override;
    void SetAction(const QString& Actname, const QString& Ptabname, const QString& Transid, const QString& Recordid,
                   const QString& Comments, int lno, int elno, bool DlgUsr) override;

    // ---- Save road --------------------------------------------------------------------------
    bool UpdatePrimaryTable(const QString& transid, const QString& Ptabname, const QString& recordid);
    IXMLDocument GetConditionXML(const QString& transid);
    bool ValidWorkFlow(const QString& transid);
    QString GetWorkId(const QString& caption);
    void CheckRole(const IXMLDocument& props, int level, const QString& returnUser, bool moveNext);
    void CheckLevelUsers(const IXMLDocument& props, int level, bool moveNext);
    void SkipLevels();
    void WriteWorkflowColumns(const QString& recordWkid, const QString& Ptabname);

    // ---- Approval bar -----------------------------------------------------------------------
    bool CheckRole(const IXMLDocument& props);
    int FindEnabledLevel(int applevel, const QString& roles, const QString& wkid, bool keepRoles,
                         const QString& usergroup);
    int GetAppLevelForDelegatedUser(int applevel, const QString& roles, const QString& wkid, bool keepRoles,
                                    const QString& usergroup);
    bool IsDelegated(const QString& transid, double recordid);
    void SetDelegateActions();
    bool CheckTransEnabled(const QString& transid, const QString& recordid);

    // ---- History and clean-up ---------------------------------------------------------------
    // The history view, open; the caller owns it.
    std::unique_ptr<TXDS> GetViewHistoryCDS(const QString& transid, const QString& recordid);
    // The statement of the history view by the connection's type key.
    static QString HistoryViewSql(TDbKind kind, const QString& table, const QString& recordid);
    IXMLDocument SendHistory(const QString& transid, const QString& recordid);
    bool DeleteTransaction(const QString& transid, const QString& recordid);
    void DeleteWFData(const QString& Transid, const QString& Recid);
    void UpdateCancelInQvTasks(const QString& Transid, const QString& Recid);
    bool ResetWorkFlowProcess(const QString& pTabName, const QString& Transid, const QString& Recordid);

    // ---- Approver actions -------------------------------------------------------------------
    void UpdatePrimaryTable(const QString& TblName);
    int ProcessAction(const QString& Actname, const QString& Ptabname, int lno);
    int GetNextLevel(const QString& Actname, const QString& Ptabname, int lno);
    static int StatusTextToCode(const QString& text);
    bool Checkmandatory(int level);
    bool RolesFound();
    QString GetLevelStatus(const QString& transid, const QString& recordid, int level);
    // Whether FUsername may take the action on the record as read (level cur, status appDesc,
    // pending roles origRoles): what the approval bar offers him (a role of the level, own or of
    // a delegator valid today, with a pending task; or a task delegated to him), or the level's
    // overdue action.
    bool MayActAt(const QString& Actname, int cur, int appDesc, const QString& origRoles);

    // ---- Delegated tasks --------------------------------------------------------------------
    QString UpdateDelegatedTasks(const QString& sname, const QString& transcap, const QString& FromWhom,
                                 const QString& ToWhom, double recordid, bool Returned, const QString& Finalapp);
    IXMLDocument GetUserPendingTasks(const QString& uname);
    // The key test of the pending-task query by server.
    static QString TaskKeySql(TDbKind kind);
    bool IsUserExist(const QString& user);
    void CloseDelegatedTask(const QString& transid, const QString& recordid);
    QString GetUserOfDelegatedTask(const QString& delUser, const QString& recordid);
    void ReplaceDelegators(QStringList& users, const QString& recordid);

    // ---- Tasks and history rows -------------------------------------------------------------
    void WriteHistory(const QString& comment, int level, int code);
    void WriteReturnHistory(const QString& comment, int level);
    void WriteActionHistory(const QString& comment);
    void UpdateTasks(const QString& transid, const QString& recordid, const QString& ptabname, IXMLDocument props,
                     bool moveNext, bool sameLevelTasks);
    void AddToUserFldList(const TXMLNode& tnode);

    // ---- Returns ----------------------------------------------------------------------------
    void ProcessWorkFlowReturn();
    void checkRoleForReturn(const IXMLDocument& props, const QString& returnUser, const QString& actor,
                            const QString& recordid, QStringList& users);

    // ---- Record state -----------------------------------------------------------------------
    IXMLDocument GetPropsXML(const QString& transid, const QString& recordid, const QString& ptabname);
    // maxlevel of the props document in hand; the argument is not used.
    int GetWorkMaxLevel(const QString& wkid);
    // 0 no row, -1 no workflow, the level, or -111 when the workflow's props are missing.
    int GetCurrentAppLevel(const QString& transid, const QString& Ptabname, const QString& recordid);
    bool DoWorkflowProcess(const QString& transid, const QString& tblName, const QString& Recordid);
    QString GetStatus(const QString& transid, const QString& recordid);

    // ---- Mail -------------------------------------------------------------------------------
    void SendMailWorkflow();
    void GetActList(int sAppLevel);
    void SaveWorkFlowMailStatus(const QString& sTransid, const QString& sRecid, const QString& usrname,
                                const QString& MailEMsg);
    // The 6-bit encoding of the link values (each character as its Windows-1252 byte; a
    // character without one raises), no fill characters.
    static QString EncodeLinkParams(const QString& text);
    // The 64 characters of the link encoding: the installation setting "WorkflowLinkAlphabet",
    // factory value the Base64 alphabet.
    static QString LinkAlphabet();
    // "&exp=" + expiry (seconds since the epoch) + "&sig=" + hex HMAC-SHA256 over enc + "|" +
    // expiry, keyed by the installation setting "WorkflowLinkKey" (made once, at random).
    static QString LinkSignature(const QString& enc, qint64 expiry);
    static bool CheckLinkSignature(const QString& enc, qint64 expiry, const QString& sig, qint64 now);
    // Seconds an action link stays valid.
    static constexpr qint64 kLinkLifetime = 7 * 24 * 3600;

    // ---- Public state -----------------------------------------------------------------------
    TQvProvider* Qvpro = nullptr; // not owned
    IXMLDocument wfXML;
    QString applname;
    QString Ftransid, TransFullCap;
    QString Wtransid, Wrecordid, WLevel, WAppDesc;
    int WappInt = 0, StAppLevel = 0, PriorAppLevel = 0;
    QStringList identifylist, maillist;
    QString DelegatedUsers, DelegatedRoles, chkmsoutlook;
    std::function<void(const QString&, const QString&)> OnPrintPDF;
    std::function<void(bool, const QString&, const QString&, const QString&)> OnPrintDocForm;
    std::function<QString(double, const QString&, const QString&)> OnPrintPDFaws;
    std::function<QString(const QString&, const QString&)> FormatNumber;

    // ---- Working state (read by the later roads and the tests) ------------------------------
    std::unique_ptr<TXDS> WorkQry, Work1, Work2, dWork, wmxds, ExecQry;
    std::unique_ptr<TWorkflow> workobj;
    QStringList slUserId, slUser;
    int maxlevel = 0;
    std::vector<pUserFldData> FldData;
    pUserFldData dRec = nullptr;
    bool DelegatedTask = false, DlgTaskFinalApprove = true, bMndtry = false, CustomList = false;
    QString WRoles, DlgFromUserGroup;
    bool ChkDelegateUser = false, ApprovedByDelegatedUser = false;
    int Wdays = 0, Whrs = 0, WAct = 0, LastAppLevel = 0, AutoforwardedLevel = -1, LastAppInt = 0;
    double LastDateTime = 0;
    bool bRolesFound = false, OrphanEntry = false, MoveNextLevel = false;
    QString RemovedRoles, WFReturnUser;
    // The automatic entries of the step in hand, one record each (level, comment, code).
    std::vector<TAutoAction> AutoActions;
    int LastNo = 0;
    bool CalledCheckRole = false, AutoForwarded = false, LevelSkipped = false, bCreatedUser = false;
    int ActAppLevel = 0;
    bool InDelegatedSearch = false;
    // SetAction is running: its own hand-over of a returned task is checked by SetAction.
    bool InSetAction = false;
    // Mail settings and lists.
    QString getfrommail, mattach, Mmailsub, chkauth, mailcc, mailbcc, geturl, getmailcont, fromurl, mailsub;
    QStringList mstlist, menlist, mcontlist, muserlist;

    // ---- Shared steps -----------------------------------------------------------------------
    QString getTransName(const QString& transid);
    QString getdatatime(bool increment);
    bool LoadWorkflowProps(const QString& wkid);
    void LoadMailSettings(const QString& wkid);
    QString GetCreatedUser(const QString& transid, const QString& recordid);
    void GetCreatedUsers(const QString& transid, const QString& recordid, QStringList& users);
    bool IsCustomerUser();
    void ResetWorkflowVars();
    void ClearFldData();

    // ---- Roles and approvers ----------------------------------------------------------------
    void GetRoleUsers(const QString& roles, QStringList& users, bool collectRoles);
    QString GetCustomRoles(const QString& roles);
    void checkmatcriteria(QStringList& users, const QString& user, const QStringList& fields, const QString& action);
    void checkmatchwithglobal(QStringList& users, const QString& user, const QStringList& fields,
                              const QString& action);
    // The statement of checkmatchwithglobal for one candidate: the user as the marker :u, the
    // other user of a ReportingTo entry as :o, the record's values as :v0, :v1 ... (by entry
    // position); by server ("+" on MS SQL, concat() on MySQL, MariaDB and PostgreSQL, "||"
    // elsewhere). names gets the user names of :u and the :o markers in the order of the text.
    static QString MatchWithGlobalSql(TDbKind kind, const QString& base, const QString& other,
                                      const QString& candidate, const QStringList& fields, bool isReturn,
                                      QStringList& names);
    QString getreportingto(const QString& user);
    QString getdelegationusers(const QString& user, const QString& mode);
    void ExcludeDelegatorUsers(QStringList& users, bool collectRoles);
    // The names the local setting "unamesql" gives the users (its list placeholders bound to
    // them), or the users quoted and joined by "," without the setting.
    QString GetUsersName(const QStringList& users);
    QString FillListParams(QString sql, const QString& list);
    static bool ContainsAllRoles(const QString& list, const QString& roles);
    void LoadIdentification(const TXMLNode& level);
    void RemoveActedRoles();
    void AddAutoActions(const QString& roles, const QString& transid, const QString& recordid, int level, int code);

    // ---- Mail steps -------------------------------------------------------------------------
    void LoadUserMailIds();
    void PrepareMailHtml(const QString& recordid, const QString& username);
    void SetMailVars();
    void SetFinalMailRecipients();

    TGeneralFunctions* gf() const;
    // The session's stored type key, for the date helpers of the settings object that take it.
    QString DbType() const;
    // The kind of the session's server (MySql after a MariaDB connect).
    TDbKind DbKind() const;
    void Trace(const QString& s) const;
    // The current date of the lookups: the server's, as the short date text (dateOnly) or as
    // date-time text in the process-wide format.
    QString CurrentDate(bool dateOnly);
    // The evaluator's value and type letter ("c" when it has none) of a variable.
    QString VarValue(const QString& name);
    QString VarType(const QString& name);
    // Binds every parameter the prepared statement declares: from own where it names the
    // parameter, else from the evaluator.
    void BindFromEvaluator(TXDS& x, const TWhereParams& own = {});
    // The m_workflow query with its role placeholders as markers; values gets the roles to bind.
    QString CustomRoleSql(const QStringList& roles, TWhereParams& values);
    // Runs a statement with its values bound by position (type letters as in TXDS::AssignParam).
    void Exec(const QString& sql, const QStringList& values = {}, const QString& types = QString());
    // The history table of the structure, checked.
    QString HistoryTable(const QString& transid) const;
    // A level element of the props document ("Level" + n), or a null node.
    TXMLNode LevelNode(const IXMLDocument& props, int n) const;
    // Reads a level's settings: WLevel, WActList, identifylist, Wdays, Whrs, WAct, bMndtry.
    QString ReadLevel(const TXMLNode& level);
    // The roles of a user valid on the server's date, joined by ",".
    QString UserRolesToday(TXDS& x, const QString& cdsName, const QString& user);
};
