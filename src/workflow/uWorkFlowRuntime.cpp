// The run-time object, the props document of a workflow, levels, the re-entry decision of a save,
// the attachment options and the date-time text of history rows.

#include "uWorkFlowRuntime.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "TextUtils.h"
#include "UParse.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkflow.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>

using namespace WorkflowSql;

// Decides whether a saved record enters its workflow again, and supplies the props document,
// levels, creators and history times this needs. SetTransid marks a structure with an attached
// workflow as Active; DoWorkflowProcess then has GetCurrentAppLevel read the record's row and, the
// first time, load its workflow into wfXML. GetWorkMaxLevel and LevelNode take their answers from
// that document, and ReadLevel turns one level element into members. The datasets are members
// shared by the methods, so each result is read out and its dataset closed before another method
// uses it.
TXSMTPFactory& TWorkflowRuntime::XSMTPFactory()
{
    // Being local to the function, the factory is built on the first call, even when that comes
    // from the start-up code of another unit. The caller gets a reference, so assigning to it sets
    // the factory for the whole process.
    static TXSMTPFactory f;
    return f;
}

TWorkflowRuntime::TWorkflowRuntime(TQvProvider* Qvp) : Qvpro(Qvp)
{
    TDBManager* dbm = Qvpro->dbm;
    WorkQry.reset(dbm->GetXDS(nullptr));
    Work1.reset(dbm->GetXDS(nullptr));
    Work1->SetBuffered(true);
    Work2.reset(dbm->GetXDS(nullptr));
    Work2->SetBuffered(true);
    dWork.reset(dbm->GetXDS(nullptr));
    dWork->SetBuffered(true);
    wmxds.reset(dbm->GetXDS(nullptr));
    ExecQry.reset(dbm->GetXDS(nullptr));
    Active = AllowCancel = AllowEdit = AllowReApprove = false;
    FUsername = dbm->gf->username;
    FUsergroup = dbm->gf->usergroup;
    workobj = std::make_unique<TWorkflow>(Qvp);
    EnabledTrans = true;
    bCreatedUser = false;
    DlgTaskFinalApprove = true;
    ProcessForDelegatedUser = false;
    chkmailcont = false;
}

TWorkflowRuntime::~TWorkflowRuntime()
{
    // The datasets are closed while the object is still whole; the unique_ptr members free them
    // afterwards. FldData holds raw pointers and needs its own clean-up.
    for (TXDS* x : {WorkQry.get(), Work1.get(), Work2.get(), dWork.get(), wmxds.get(), ExecQry.get()})
        if (x)
            x->close();
    ClearFldData();
}

void InstallWorkflowRuntime()
{
    WorkflowRuntimeFactory() = [](TQvProvider* p) -> std::unique_ptr<IWorkflowRuntime> {
        return std::make_unique<TWorkflowRuntime>(p);
    };
}

TGeneralFunctions* TWorkflowRuntime::gf() const
{
    return Qvpro->dbm->gf;
}

QString TWorkflowRuntime::DbType() const
{
    return Qvpro->dbm->Connection->DbType;
}

TDbKind TWorkflowRuntime::DbKind() const
{
    return Qvpro->dbm->Connection->Kind();
}

void TWorkflowRuntime::Trace(const QString& s) const
{
    // Tracing is silent unless a debug object with a message handler is set, so callers need no
    // test of their own.
    TGeneralFunctions* g = gf();
    if (g && g->DoDebug && g->DoDebug->Msg)
        g->DoDebug->Msg(s);
}

void TWorkflowRuntime::ClearFldData()
{
    // The list owns its records. dRec is cleared along with them, so that it cannot go on pointing
    // at a deleted one.
    for (pUserFldData d : FldData)
        delete d;
    FldData.clear();
    dRec = nullptr;
}

void TWorkflowRuntime::SetTransid(const QString& transid)
{
    // Both sides of the comparison are lower-cased, so the case in which the transid was stored or
    // passed does not matter.
    OpenBuffered(*WorkQry, QStringLiteral("workflowruntime_settransid_") + transid,
                 QStringLiteral("select * from QvAttachWorkflow where ") + gf()->SQLLower + QStringLiteral("(transid) = :t"),
                 {LowerCase(transid)}, QStringLiteral("c"));
    // Active is only raised here; without a row it keeps the value it had, which is false after
    // construction.
    if (RecordCount(*WorkQry) > 0)
        Active = true;
    WorkQry->close();
    Ftransid = transid;
    if (Parser) {
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', QStringLiteral("0"));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', QString());
        Parser->RegisterVar(QStringLiteral("WF_MaxLevel"), u'n', QStringLiteral("0"));
    }
    AppStatus.clear();
    // The user's identity is looked up only for structures that have a workflow.
    if (Active)
        slUserId = workobj->GetUserIdentity();
}

namespace {

IXMLDocument EmptyRoot()
{
    // Stands in for blank props: wfXML is then a document without level elements, and LevelNode
    // answers with a null node.
    return LoadXMLData(QStringLiteral("<root></root>"));
}

} // namespace

IXMLDocument TWorkflowRuntime::GetPropsXML(const QString& transid, const QString& recordid, const QString&)
{
    // The props are looked up by Wwkid, not by an argument, so the caller must set Wwkid first.
    // The transid and record id are only kept for later use.
    Wtransid = transid;
    Wrecordid = recordid;
    if (!gf()->RemoteLogin) {
        TStringStream stm;
        Qvpro->dbm->ReadMemo(QStringLiteral("props"), QStringLiteral("QvWorkflow"), QStringLiteral("name = :name"), Wwkid,
                             QStringLiteral("c"), stm);
        const QString text = stm.DataString();
        wfXML = Trim(text).isEmpty() ? EmptyRoot() : LoadXMLData(text);
    } else {
        // On a remote login the memo travels as a file: the returned name is fetched into the temp
        // folder, read as UTF-8 and deleted. A file that cannot be opened counts as blank and
        // gives the empty root.
        const QString name = Qvpro->RemoteReadMemo(QStringLiteral("props"), QStringLiteral("QvWorkflow"),
                                                   QStringLiteral("name = ") + RemoteLiteral(Wwkid));
        const QString temp = gf()->StartPath + QStringLiteral("temp/") + name;
        Qvpro->DownLoadFile(QStringLiteral("quvera\\") + gf()->SessionId + QLatin1Char('\\') + name, temp);
        QFile f(temp);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        f.close();
        QFile::remove(temp);
        wfXML = Trim(text).isEmpty() ? EmptyRoot() : LoadXMLData(text);
    }
    return wfXML;
}

bool TWorkflowRuntime::LoadWorkflowProps(const QString& wkid)
{
    bool result = true;
    if (!gf()->RemoteLogin) {
        TStringStream stm;
        Qvpro->dbm->ReadMemo(QStringLiteral("props"), QStringLiteral("QvWorkflow"), QStringLiteral("name = :name"), wkid,
                             QStringLiteral("c"), stm);
        const QString text = stm.DataString();
        // GetCurrentAppLevel turns this false into -111, on which DoWorkflowProcess refuses the
        // record.
        if (Trim(text).isEmpty()) {
            wfXML = EmptyRoot();
            result = false;
            Trace(QStringLiteral("Data is not available for workflow ") + wkid);
        } else {
            wfXML = LoadXMLData(text);
            LoadMailSettings(wkid);
        }
    } else {
        // GetPropsXML reads the workflow named by Wwkid, so wkid is put there for the call and the
        // record's own workflow is put back afterwards.
        const QString saved = Wwkid;
        Wwkid = wkid;
        GetPropsXML(Wtransid, Wrecordid, QString());
        Wwkid = saved;
    }
    return result;
}

void TWorkflowRuntime::LoadMailSettings(const QString& wkid)
{
    // The two copy columns are created on demand, before the select below names them.
    if (!AllFieldsFound(*Qvpro, QStringLiteral("cc,bcc"), QStringLiteral("qvworkflow"))) {
        Qvpro->CreateField(QStringLiteral("qvworkflow"), QStringLiteral("CC"), QStringLiteral("c"), 100, 0);
        Qvpro->CreateField(QStringLiteral("qvworkflow"), QStringLiteral("BCC"), QStringLiteral("c"), 100, 0);
    }
    if (!AllFieldsFound(*Qvpro, QStringLiteral("appemail,mailcontent,chkms,url,mailsub,cc,bcc"), QStringLiteral("QvWorkflow")))
        return;
    mcontlist.clear();
    chkmailcont = false;
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRunTime_LoadMailSettings_") + wkid,
                 QStringLiteral("select appemail,mailcontent,chkms,url,mailsub,attach,auth,cc,bcc from qvworkflow where "
                                "name = :nm"),
                 {wkid}, QStringLiteral("c"));
    // Without a row the earlier settings stay, except that mcontlist is empty and chkmailcont is
    // false.
    if (RecordCount(*Work1) == 0) {
        Work1->close();
        return;
    }
    fromurl.clear();
    getmailcont.clear();
    // Only "t", in either case, turns on the workflow's own mail content. Otherwise just the chkms
    // and auth settings are taken, and the address and content stay empty.
    if (LowerCase(Str(*Work1, QStringLiteral("appemail"))) != QLatin1String("t")) {
        chkmsoutlook = Str(*Work1, QStringLiteral("chkms"));
        chkauth = Str(*Work1, QStringLiteral("auth"));
    } else {
        chkmailcont = true;
        getmailcont = Str(*Work1, QStringLiteral("mailcontent"));
        chkmsoutlook = Str(*Work1, QStringLiteral("chkms"));
        fromurl = Trim(Str(*Work1, QStringLiteral("url")));
        // A leading colon makes the url the name of a variable: ":site" is replaced by the value
        // of site, or by empty text when there is no Parser.
        if (fromurl.startsWith(QLatin1Char(':')))
            fromurl = VarValue(fromurl.mid(1));
        Mmailsub = Str(*Work1, QStringLiteral("mailsub"));
        mattach = Str(*Work1, QStringLiteral("attach"));
        chkauth = Str(*Work1, QStringLiteral("auth"));
        mailcc = Str(*Work1, QStringLiteral("cc"));
        mailbcc = Str(*Work1, QStringLiteral("bcc"));
    }
    Work1->close();
}

int TWorkflowRuntime::GetWorkMaxLevel(const QString&)
{
    const QString v = wfXML && wfXML->DocumentElement() ? wfXML->DocumentElement().Attributes(QStringLiteral("maxlevel"))
                                                        : QString();
    return StrToInt(v);
}

int TWorkflowRuntime::GetCurrentAppLevel(const QString& transid, const QString& Ptabname, const QString& recordid)
{
    // The table name becomes part of the statement text and is therefore checked, while the record
    // id is bound as a value. The key column is the table name plus "id", without the schema:
    // ordr_table has ordr_tableid, as the upgrade steps also build it.
    CheckName(Schema + Ptabname, QStringLiteral("table"), true);
    OpenBuffered(*WorkQry, QStringLiteral("WorkFlowRunTime_GetCurrentAppLevel_") + transid + QLatin1Char('_') + recordid,
                 QStringLiteral("select * from ") + Schema + Ptabname + QStringLiteral(" where ") + Ptabname
                     + QStringLiteral("id = :id"),
                 {recordid}, QStringLiteral("n"));
    int result = 0;
    if (RecordCount(*WorkQry) > 0) {
        const QString wkid = Trim(Str(*WorkQry, QStringLiteral("wkid")));
        // A blank wkid outranks the stored level: a row with app_level 2 but no workflow still
        // gives -1.
        if (wkid.isEmpty()) {
            result = -1;
        } else {
            result = StrToIntDef(Trim(Str(*WorkQry, QStringLiteral("app_level"))), 0);
            // The record's workflow, start level and status are taken over only while no props
            // document is loaded. Later calls return the level of the row they read and leave
            // these members as they are.
            if (!wfXML) {
                StAppLevel = StrToIntDef(Trim(Str(*WorkQry, QStringLiteral("app_slevel"))), 0);
                Wwkid = wkid;
                WappInt = StrToIntDef(Trim(Str(*WorkQry, QStringLiteral("app_desc"))), 0);
                AppStatus = gf()->GetWFString(WappInt);
                WorkQry->close();
                if (!LoadWorkflowProps(Wwkid))
                    result = -111;
            }
        }
    }
    WorkQry->close();
    return result;
}

bool TWorkflowRuntime::DoWorkflowProcess(const QString& transid, const QString& tblName, double Recordid)
{
    return DoWorkflowProcess(transid, tblName, FloatToStr(Recordid));
}

bool TWorkflowRuntime::DoWorkflowProcess(const QString& transid, const QString& tblName, const QString& Recordid)
{
    // The order of the tests matters. Reading the level may load wfXML and set StAppLevel, and
    // both the highest level and the creator query below depend on that.
    if (!Active)
        return false;
    const int level = GetCurrentAppLevel(transid, tblName, Recordid);
    if (level == -111)
        return false;
    // A record without a workflow may always take one.
    if (level == -1)
        return true;
    // A record whose row is missing (level 0) before any props were loaded has no levels to
    // read: it does not take the workflow again.
    if (level == 0 && !wfXML)
        return false;
    maxlevel = GetWorkMaxLevel(Wwkid);
    if (Parser)
        Parser->RegisterVar(QStringLiteral("WF_MaxLevel"), u'n', IntToStr(maxlevel));
    const QString creator = GetCreatedUser(transid, Recordid);
    // The creator may start the workflow again until the record has passed its start level. With
    // StAppLevel 1, level 1 gives true and level 2 gives false.
    if (creator.compare(FUsername, Qt::CaseInsensitive) == 0)
        return level <= StAppLevel;
    // With no creator in the history the level must lie below the start level, so with StAppLevel
    // 1 only level 0 or lower passes. A record created by someone else gives false at every level.
    return creator.isEmpty() && level < StAppLevel;
}

namespace {

// The creator query: the history rows at the earliest time among the rows of the start level.
QString CreatorSql(TDbKind kind, const QString& history, const QString& recordid)
{
    // The inner select finds the earliest time among the start level's rows; the outer one takes
    // all rows of the record at that time, whatever their level. Only the level is a bound value,
    // since the record id is already part of the text.
    const QString d = HistoryTime(kind);
    return QStringLiteral("select updusername,comments from ") + history + QStringLiteral(" where recordid = ") + recordid
           + QStringLiteral(" and ") + d + QStringLiteral(" = (select min(") + d + QStringLiteral(") from ") + history
           + QStringLiteral(" where app_level = :slevel and recordid= ") + recordid + QLatin1Char(')');
}

} // namespace

QString TWorkflowRuntime::GetCreatedUser(const QString& transid, const QString& recordid)
{
    const QString history = Schema + transid + QStringLiteral("workflow");
    CheckName(history, QStringLiteral("table"), true);
    // The id is put into the statement as text, so it is first converted to a number and back.
    const QString id = FloatToStr(StrToFloat(recordid));
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRunTime_GetCreatedUser_") + transid + QLatin1Char('_') + recordid,
                 CreatorSql(DbKind(), history, id), {IntToStr(StAppLevel)}, QStringLiteral("n"));
    // Several rows can share the earliest time. This takes the first one, while GetCreatedUsers
    // takes them all; no row gives empty text, which DoWorkflowProcess treats as no known creator.
    const QString result = RecordCount(*Work1) > 0 ? Str(*Work1, QStringLiteral("updusername")) : QString();
    Work1->close();
    return result;
}

void TWorkflowRuntime::GetCreatedUsers(const QString& transid, const QString& recordid, QStringList& users)
{
    const QString history = Schema + transid + QStringLiteral("workflow");
    CheckName(history, QStringLiteral("table"), true);
    const QString id = FloatToStr(StrToFloat(recordid));
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRunTime_GetCreatedUsers_") + transid + QLatin1Char('_') + recordid,
                 CreatorSql(DbKind(), history, id), {IntToStr(StAppLevel)}, QStringLiteral("n"));
    // Names are appended to what the caller's list already holds, and repeated names are kept.
    for (First(*Work1); !Eof(*Work1); Next(*Work1))
        users << Str(*Work1, QStringLiteral("updusername"));
    Work1->close();
}

void TWorkflowRuntime::CheckOptionsAfterApproval(const QString& transid, const QString& wkid)
{
    OpenBuffered(*Work1, QStringLiteral("WorkFlowRunTime_CheckOptionsAfterApproval_") + transid + QLatin1Char('_') + wkid,
                 QStringLiteral("select wf_cancel,wf_edit,wf_reapproval from QvAttachWorkflow where ") + gf()->SQLLower
                     + QStringLiteral("(transid) = :t and wkid = :w"),
                 {LowerCase(transid), wkid}, QStringLiteral("cc"));
    // The options belong to the pair of structure and workflow. Without an attachment row all
    // three are switched off, so nothing remains from a record checked before.
    if (RecordCount(*Work1) == 0) {
        AllowCancel = AllowEdit = AllowReApprove = false;
    } else {
        const auto t = [&](const char* c) { return LowerCase(Str(*Work1, QLatin1String(c))) == QLatin1String("t"); };
        AllowCancel = t("wf_cancel");
        AllowEdit = t("wf_edit");
        AllowReApprove = t("wf_reapproval");
    }
    Work1->close();
}

void TWorkflowRuntime::ResetWorkflowVars()
{
    // Clears the state of one step only. Active, Wwkid, StAppLevel and wfXML survive, so
    // GetCurrentAppLevel does not load the props again after a reset.
    if (Parser) {
        Parser->RegisterVar(QStringLiteral("ToSaveTrans"), u'c', QStringLiteral("False"));
        Parser->RegisterVar(QStringLiteral("WF_Applevel"), u'n', QStringLiteral("0"));
        Parser->RegisterVar(QStringLiteral("WF_Status"), u'c', QString());
        Parser->RegisterVar(QStringLiteral("WF_MaxLevel"), u'n', QStringLiteral("0"));
    }
    AutoActions.clear();
    ToBeSaved = false;
    WRoles.clear();
    // Restarts the seconds that getdatatime adds, so the next step's first entry gets the plain
    // server time.
    LastNo = 0;
    OrphanEntry = false;
    AutoforwardedLevel = -1;
    AppStatus.clear();
    AutoForwarded = false;
    LevelSkipped = false;
}

QString TWorkflowRuntime::getTransName(const QString& transid)
{
    // Uses Work2, which leaves a result open in Work1 undisturbed.
    OpenBuffered(*Work2, QStringLiteral("WorkFlowRuntime_getTransName_") + transid,
                 QStringLiteral("select caption from tstructs where name = :n"), {transid}, QStringLiteral("c"));
    const QString result = RecordCount(*Work2) > 0 ? Str(*Work2, QStringLiteral("caption")) : QString();
    Work2->close();
    return result;
}

QString TWorkflowRuntime::getdatatime(bool increment)
{
    // The time comes from the server on either kind of login, so the clock of the user's machine
    // has no part in it.
    TDateTime now = gf()->RemoteLogin ? StrToDateTime(Qvpro->RemoteServerDateTime(), gf()->ShortDateFormat)
                                      : Qvpro->dbm->GetServerDateTime();
    Trace(QStringLiteral("Entered getdatatime"));
    Trace(QStringLiteral("Lastdatetime : ") + DateTimeToStr(LastDateTime));
    Trace(QStringLiteral("cdt : ") + DateTimeToStr(now));
    // Spreads entries written in quick succession, as the times may be stored in whole seconds.
    // Three calls at 10:00:00 after a reset give 10:00:00, 10:00:01 and 10:00:02, which keeps
    // their order and lets CreatorSql find the earliest. Calls without increment neither shift the
    // time nor count.
    if (increment) {
        now = IncSecond(now, LastNo);
        ++LastNo;
    }
    const QString result = gf()->ConvertToDBDateTime(DbType(), now);
    // Keeps the shifted time, the same moment that the returned text names.
    LastDateTime = now;
    Trace(QStringLiteral("while existing"));
    Trace(QStringLiteral("Lastdatetime : ") + DateTimeToStr(LastDateTime));
    Trace(QStringLiteral("cdt : ") + DateTimeToStr(now));
    return result;
}

QString TWorkflowRuntime::VarValue(const QString& name)
{
    return Parser ? Parser->GetVarValue(name) : QString();
}

QString TWorkflowRuntime::VarType(const QString& name)
{
    if (!Parser)
        return QStringLiteral("c");
    // The value is not wanted here: the lookup is made because it sets LastVarType, which is read
    // next.
    Parser->GetVarValue(name);
    return Parser->LastVarType.isEmpty() ? QStringLiteral("c") : Parser->LastVarType;
}

void TWorkflowRuntime::Exec(const QString& sql, const QStringList& values, const QString& types)
{
    TXDS& x = *ExecQry;
    x.close();
    x.SetSqlText(sql);
    // Each value takes the type letter at its own position, and values beyond the end of types are
    // bound as "c". Two values with types "n" are bound as n and c.
    for (int i = 0; i < values.size(); ++i)
        x.AssignParam(i, values[i], i < types.size() ? types.mid(i, 1) : QStringLiteral("c"));
    x.execsql();
    x.close();
}

QString TWorkflowRuntime::HistoryTable(const QString& transid) const
{
    const QString t = Schema + transid + QStringLiteral("workflow");
    CheckName(t, QStringLiteral("table"), true);
    return t;
}

TXMLNode TWorkflowRuntime::LevelNode(const IXMLDocument& props, int n) const
{
    // A missing document, root or element all end in a null node, so callers need one test only.
    // Level 2 is looked up as "Level2".
    if (!props)
        return TXMLNode();
    const TXMLNode root = props->DocumentElement();
    return root ? root.ChildNodes().FindNode(QStringLiteral("Level") + IntToStr(n)) : TXMLNode();
}

QString TWorkflowRuntime::ReadLevel(const TXMLNode& level)
{
    WLevel = level.NodeName();
    const QString roles = level.Attributes(QStringLiteral("role"));
    const TXMLNode actions = level.ChildNodes().FindNode(QStringLiteral("actions"));
    // Actions are added to WActList without clearing it, so a caller who wants one level's actions
    // must empty it first. Only a lower-case "y" counts here, whereas mndtry below accepts either
    // case.
    if (actions)
        for (const char* a : {"approve", "reject", "review", "return"})
            if (actions.Attributes(QLatin1String(a)) == QLatin1String("y"))
                WActList << QLatin1String(a);
    LoadIdentification(level);
    const auto number = [&](const char* name) {
        const TXMLNode n = level.ChildNodes().FindNode(QLatin1String(name));
        const QString t = n ? Trim(n.Text()) : QString();
        // An absent or blank element means 0 and never reaches StrToInt.
        return t.isEmpty() ? 0 : StrToInt(t);
    };
    Wdays = number("days");
    Whrs = number("hrs");
    const TXMLNode act = level.ChildNodes().FindNode(QStringLiteral("action"));
    const QString actText = act ? Trim(act.Text()) : QString();
    // A level without an action text gets code 4; any other text is translated by GetWFInt.
    WAct = actText.isEmpty() ? 4 : gf()->GetWFInt(actText);
    const TXMLNode m = level.ChildNodes().FindNode(QStringLiteral("mndtry"));
    bMndtry = m && LowerCase(m.Text()) == QLatin1String("y");
    return roles;
}

QString TWorkflowRuntime::UserRolesToday(TXDS& x, const QString& cdsName, const QString& user)
{
    // An empty start or end date leaves that side open, and both limits are inclusive: a role with
    // no start date that ends today still counts.
    Prepare(x, cdsName,
            QStringLiteral("select usergroup from qvuserlevelgroups where username = :u and ((startdate is not null and "
                           ":sdt >= startdate) or (startdate is null)) and ((enddate is not null and :sdt <= enddate) or "
                           "(enddate is null))"));
    // The date is taken once, without a time of day, and bound to both :sdt markers, which are
    // separate positions 1 and 2. A time of day would push the last valid day past a limit stored
    // as midnight.
    const QString sdt = CurrentDate(true);
    x.AssignParam(0, user, QStringLiteral("c"));
    x.AssignParam(1, sdt, QStringLiteral("d"));
    x.AssignParam(2, sdt, QStringLiteral("d"));
    x.open();
    QStringList groups;
    for (First(x); !Eof(x); Next(x))
        groups << StrAt(x, 0);
    x.close();
    // A user with no role valid today gets empty text.
    return groups.join(QLatin1Char(','));
}
