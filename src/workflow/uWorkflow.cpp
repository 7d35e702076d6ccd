/*
 * Stores workflow definitions, attaches them to transactions and prepares the tables that
 * approvals need. A definition is a QvWorkflow row whose XML lies in the props memo, and an
 * attachment is a QvAttachWorkflow row that links a transid to a workflow name and carries its
 * condition and flags. Most reads share the one dataset Workqry, so a method copies its rows out
 * and closes it before another method may use it. GetSchemaAndTables must run before
 * SaveAttachInfo or SaveMultiCondAttachInfo, because these build table names from the Wschema and
 * WPtable it leaves behind. Writes that pass through Exec work on local and remote logins alike.
 */
#include "uWorkflow.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "Streams.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

#include <QRegularExpression>

using namespace WorkflowSql;

namespace {

// Each call parses a new document, so a caller may add nodes to its result without affecting
// another one.
IXMLDocument EmptyRoot()
{
    return LoadXMLData(QStringLiteral("<root></root>"));
}

// The document of a memo text, <root></root> when it is empty.
IXMLDocument DocOrEmpty(const QString& text)
{
    // A memo of blanks only also counts as empty, so the parser is not given text without a root
    // element.
    return Trim(text).isEmpty() ? EmptyRoot() : LoadXMLData(text);
}

} // namespace

// Qvp must be set and have its dbm, since both datasets are created from it at once. The pointer
// is kept for all later calls and is not deleted in the destructor, so the provider has to outlive
// this object.
TWorkflow::TWorkflow(TQvProvider* Qvp) : Qvpro(Qvp)
{
    Workqry.reset(Qvpro->dbm->GetXDS(nullptr));
    Workqry->SetBuffered(true);
    uQry.reset(Qvpro->dbm->GetXDS(nullptr));
    uQry->SetBuffered(true);
    SType.clear();
}

TWorkflow::~TWorkflow()
{
    if (Workqry)
        Workqry->close();
    if (uQry)
        uQry->close();
}

TDbKind TWorkflow::DbKind() const
{
    return Qvpro->dbm->Connection->Kind();
}

// Without a debug object or a Msg handler the text is dropped, so callers need no test of their
// own.
void TWorkflow::Trace(const QString& s) const
{
    TGeneralFunctions* gf = Qvpro->dbm->gf;
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

// Only writes to the trace and does not run the statement. The labels are passed in because the
// callers word them differently.
void TWorkflow::TraceParam(const QString& sql, const QString& nameLabel, const QString& typeLabel,
                           const QString& name, const QString& value) const
{
    Trace(sql);
    Trace(QString());
    Trace(nameLabel + name);
    Trace(typeLabel);
    Trace(QStringLiteral("Param val : ") + value);
}

// Runs a statement that returns no rows. Values belong to the markers by position, not by name, so
// a marker used twice needs its value twice. A remote login gets one finished text with the values
// written in as literals; a local one gets bound parameters.
void TWorkflow::Exec(const QString& sql, const QStringList& values, const QString& types)
{
    if (Qvpro->dbm->gf && Qvpro->dbm->gf->RemoteLogin) {
        // The statements of this class have no colon but their markers.
        static const QRegularExpression marker(QStringLiteral(":[A-Za-z_][A-Za-z0-9_]*"));
        QString text;
        qsizetype from = 0;
        int n = 0;
        for (auto it = marker.globalMatch(sql); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Copies the text between two markers and puts the next literal in place of the
            // marker. For "where name=:name" the copied part ends at the equals sign. If values
            // run out, value() yields an empty string.
            text += sql.mid(from, m.capturedStart() - from) + RemoteLiteral(values.value(n++));
            from = m.capturedEnd();
        }
        // The rest after the last marker is added here; with no marker at all, from is still 0 and
        // the whole statement goes out unchanged.
        Qvpro->ExecSQL(text + sql.mid(from), QString(), QString(), false);
        return;
    }
    // A dataset of its own leaves Workqry untouched. Values without a type letter are bound as
    // "c", which is why many callers pass no types.
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->SetSqlText(sql);
    for (int i = 0; i < values.size(); ++i)
        x->AssignParam(i, values[i], i < types.size() ? types.mid(i, 1) : QStringLiteral("c"));
    x->execsql();
    x->close();
}

bool TWorkflow::ConfirmYes(const QString& text)
{
    // No is the default button, so pressing Enter does not confirm a drop or an overwrite.
    return UI().MessageDlg(text, mtConfirmation, mbYesNo, mbNo) == mrYes;
}

// ---- Workflows -------------------------------------------------------------------------------

std::unique_ptr<TXDS> TWorkflow::GetRoles()
{
    // The dataset is returned open and belongs to the caller.
    std::unique_ptr<TXDS> result(Qvpro->dbm->GetXDS(nullptr));
    OpenBuffered(*Workqry, QStringLiteral("getroles_qvusergroups"), QStringLiteral("select * from qvusergroups"));
    // The active column is optional. Where it exists only groups marked 'T' are listed, otherwise
    // all of them; naming a missing column in the query would make it fail.
    const bool hasActive = HasColumn(*Workqry, QStringLiteral("active"));
    Workqry->close();
    OpenBuffered(*result, QStringLiteral("getroles2_qvusergroups"),
                 hasActive ? QStringLiteral("select groupname as rname from qvusergroups where active = 'T' order by groupname")
                           : QStringLiteral("select groupname as rname from qvusergroups order by groupname"));
    return result;
}

QStringList TWorkflow::GetUserIdentity()
{
    QStringList result;
    // The condition 1=2 returns no rows; only the column list of Qvusers is wanted.
    OpenBuffered(*Workqry, QStringLiteral("Workflow_getuserindentity"), QStringLiteral("select * from Qvusers where 1=2"));
    if (HasColumn(*Workqry, QStringLiteral("ReportingTo")))
        result << QStringLiteral("ReportingTo");
    Workqry->close();
    if (Qvpro->TableFound(QStringLiteral("QvTempUserFields"))) {
        OpenBuffered(*Workqry, QStringLiteral("Workflow_getuserindentity2"),
                     QStringLiteral("select distinct(fldname) from QvTempUserFields"));
        // The single column is read by position, so its name in the result of distinct(fldname)
        // does not matter.
        for (First(*Workqry); !Eof(*Workqry); Next(*Workqry))
            result << StrAt(*Workqry, 0);
        Workqry->close();
        // Custom is offered only when the field table exists and the m_workflow variable is
        // defined. FindEnabledLevel looks for the same word, in any case, to choose
        // GetCustomRoles.
        if (Qvpro->dbm->gf->IsAppVar(QStringLiteral("m_workflow")))
            result << QStringLiteral("Custom");
    }
    return result;
}

// Inserts or updates the row by name and then writes the XML into it. It returns an empty string
// on every path. A remote login passes on only name, caption and XML, without the mail settings.
QString TWorkflow::SaveWorkflow(const QString& name, const QString& caption, const IXMLDocument& WorkXML,
                                const QString& mailcont, const QString& chkurl, const QString& chksub,
                                bool chkmsoutlook, const QString& chkattach, bool chkauth, const QString& chkCC,
                                const QString& chkBCC)
{
    if (Qvpro->dbm->gf->RemoteLogin) {
        Qvpro->RemoteSaveWorkflow(name, caption, WorkXML);
        return QString();
    }
    // The number follows a prefix of two characters: WK12 is stored as wno 12. GetId builds the
    // next id from the highest wno, so name and number must stay in step.
    const int wno = StrToInt(name.mid(2));
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    x->Submit(QStringLiteral("name"), name, QStringLiteral("c"));
    x->Submit(QStringLiteral("caption"), caption, QStringLiteral("c"));
    x->Submit(QStringLiteral("wno"), IntToStr(wno), QStringLiteral("n"));
    // The two copy fields are created before the next test, which asks for them as well and would
    // otherwise skip all mail settings.
    if (!AllFieldsFound(*Qvpro, QStringLiteral("cc,bcc"), QStringLiteral("qvworkflow"))) {
        Qvpro->CreateField(QStringLiteral("qvworkflow"), QStringLiteral("CC"), QStringLiteral("c"), 100, 0);
        Qvpro->CreateField(QStringLiteral("qvworkflow"), QStringLiteral("BCC"), QStringLiteral("c"), 100, 0);
    }
    // The mail settings are saved together or not at all: if one of the nine columns is absent,
    // only name, caption and wno are submitted.
    if (AllFieldsFound(*Qvpro, QStringLiteral("appemail,mailcontent,chkms,url,mailsub,attach,auth,cc,bcc"),
                          QStringLiteral("QvWorkflow"))) {
        const auto tf = [](bool b) { return b ? QStringLiteral("T") : QStringLiteral("F"); };
        x->Submit(QStringLiteral("chkms"), tf(chkmsoutlook), QStringLiteral("c"));
        x->Submit(QStringLiteral("auth"), tf(chkauth), QStringLiteral("c"));
        // There is no separate switch for this flag; it is T exactly when a mail text was given.
        x->Submit(QStringLiteral("appemail"), tf(!mailcont.isEmpty()), QStringLiteral("c"));
        x->Submit(QStringLiteral("url"), chkurl, QStringLiteral("c"));
        x->Submit(QStringLiteral("mailsub"), chksub, QStringLiteral("c"));
        x->Submit(QStringLiteral("mailcontent"), mailcont, QStringLiteral("c"));
        x->Submit(QStringLiteral("attach"), chkattach, QStringLiteral("c"));
        x->Submit(QStringLiteral("cc"), chkCC, QStringLiteral("c"));
        x->Submit(QStringLiteral("bcc"), chkBCC, QStringLiteral("c"));
    }
    x->AddOrEdit(QStringLiteral("QvWorkflow"), QStringLiteral("name=:name"), {{QStringLiteral("name"), name}});
    x->Post();
    x->close();
    x.reset();
    // The memo is written last because its condition needs the row to exist. Without a document an
    // empty text is stored, which GetWorkflowprops turns into an empty root.
    TStringStream stm(WorkXML ? WorkXML->XML() : QString(), TStreamEncoding::UTF8);
    Qvpro->dbm->WriteMemo(QStringLiteral("props"), QStringLiteral("QvWorkflow"), QStringLiteral("name=:name"),
                          TWhereParams{{QStringLiteral("name"), name}}, stm, false);
    return QString();
}

// Each entry has the form name=caption, such as WK1=Leave, ordered by name as text, so WK10 comes
// before WK2.
QStringList TWorkflow::ListWorkflows()
{
    QStringList result;
    OpenBuffered(*Workqry, QStringLiteral("listworkflows"), QStringLiteral("select name,caption from qvworkflow order by name"));
    for (First(*Workqry); !Eof(*Workqry); Next(*Workqry))
        result << Str(*Workqry, QStringLiteral("name")) + QLatin1Char('=') + Str(*Workqry, QStringLiteral("caption"));
    Workqry->close();
    return result;
}

// Each entry is node name=text. In a service the attached workflows follow after a dollar sign,
// for example inv=Invoice$WK1~Leave,WK2~Order. A missing structure document gives an empty list.
QStringList TWorkflow::LoadTransactions()
{
    QStringList result;
    IXMLDocument doc = Qvpro->GetAllWorkFlowTStructs();
    if (!doc || !doc->DocumentElement())
        return result;
    const bool service = Qvpro->dbm->gf->IsService;
    QString names;
    for (TXMLNode n : doc->DocumentElement().ChildNodes()) {
        if (n.NodeType() != ntElement)
            continue;
        QString line = n.NodeName() + QLatin1Char('=') + n.Text();
        if (service) {
            if (!n.NodeName().isEmpty())
                names = GetWorkflowNames(n.NodeName());
            line += QLatin1Char('$') + names;
        }
        result << line;
    }
    return result;
}

// Joins the attached workflows as name~caption with commas, and returns an empty text when there
// are none. Upper and lower case of transid do not matter. It uses Workqry, so a caller must not
// be in the middle of reading from it.
QString TWorkflow::GetWorkflowNames(const QString& transid)
{
    const QString sql = QStringLiteral("select name,caption from qvworkflow where name in (select wkid from "
                                       "qvattachworkflow where lower(transid) = Lower(:transid))");
    TraceParam(sql, QStringLiteral("Param Name : "), QStringLiteral("Param Type : C"), QStringLiteral("transid"), transid);
    OpenBuffered(*Workqry, QStringLiteral("getworkflownames"), sql, {transid}, QStringLiteral("c"));
    QStringList items;
    for (First(*Workqry); !Eof(*Workqry); Next(*Workqry))
        items << Str(*Workqry, QStringLiteral("name")) + QLatin1Char('~') + Str(*Workqry, QStringLiteral("caption"));
    Workqry->close();
    return items.join(QLatin1Char(','));
}

// Works in two ways. With a transid it lists that transaction's workflows and ignores wfname; with
// an empty transid it lists the attachments of wfname. The two kinds of line are built
// differently, so a reader has to know which call was made.
QStringList TWorkflow::GetWorkflowConditions(const QString& transid, const QString& wfname)
{
    QStringList result;
    // On SQL Server the condition columns are cast to text in the query; other servers return them
    // as they are.
    const bool ms = IsMsSql(DbKind());
    if (!transid.isEmpty()) {
        const QString sql =
            ms ? QStringLiteral("select wf.name,wf.caption, cast(wa.condtext as text) as condtext from qvworkflow wf, "
                                "qvattachworkflow wa where wa.wkid=wf.name and lower(wa.transid) = lower( :transid )")
               : QStringLiteral("select wf.name,wf.caption,wa.condtext from qvworkflow wf, qvattachworkflow wa where "
                                "wa.wkid=wf.name and lower(wa.transid) = lower( :transid )");
        TraceParam(sql, QStringLiteral("Param name : "), QStringLiteral("Param type : C"), QStringLiteral("transid"), transid);
        OpenBuffered(*Workqry, QStringLiteral("getworkflowconditions"), sql, {transid}, QStringLiteral("c"));
        // A line reads name~caption$condtext, for example WK1~Leave$days > 3.
        for (First(*Workqry); !Eof(*Workqry); Next(*Workqry))
            result << Str(*Workqry, QStringLiteral("name")) + QLatin1Char('~') + Str(*Workqry, QStringLiteral("caption"))
                          + QLatin1Char('$') + Str(*Workqry, QStringLiteral("condtext"));
    } else {
        const QString sql =
            ms ? QStringLiteral("select cast(condtext as text) as condtext,wf_cancel,wf_edit,wf_reapproval,"
                                "cast(wf_condition as text) as wf_condition from qvattachworkflow where "
                                "lower(wkid)=lower(:name)")
               : QStringLiteral("select condtext,wf_cancel,wf_edit,wf_condition,wf_reapproval from qvattachworkflow "
                                "where lower(wkid)=lower(:name)");
        TraceParam(sql, QStringLiteral("Param name : "), QStringLiteral("Param type : C"), QStringLiteral("name"), wfname);
        OpenBuffered(*Workqry, QStringLiteral("getworkflowconditions"), sql, {wfname}, QStringLiteral("c"));
        // The separators grow so that the fields can be told apart:
        // condtext~cancel$edit$$reapproval$$$condition. With cancel T, edit F and reapproval T,
        // the middle part is ~T$F$$T$$$.
        for (First(*Workqry); !Eof(*Workqry); Next(*Workqry))
            result << Str(*Workqry, QStringLiteral("condtext")) + QLatin1Char('~') + Str(*Workqry, QStringLiteral("wf_cancel"))
                          + QLatin1Char('$') + Str(*Workqry, QStringLiteral("wf_edit")) + QStringLiteral("$$")
                          + Str(*Workqry, QStringLiteral("wf_reapproval")) + QStringLiteral("$$$")
                          + Str(*Workqry, QStringLiteral("wf_condition"));
    }
    Workqry->close();
    return result;
}

// An empty memo still gives a document with a root, so callers can walk it without testing for
// null.
IXMLDocument TWorkflow::GetWorkflowprops(const QString& wfname)
{
    TStringStream stm;
    Qvpro->dbm->ReadMemo(QStringLiteral("props"), QStringLiteral("QvWorkflow"), QStringLiteral("name = :name "), wfname,
                         QStringLiteral("c"), stm);
    return DocOrEmpty(stm.DataString());
}

// Takes the highest wno plus one: 7 gives WK8. On an empty table max() returns a single row
// holding null, which counts as 0 and gives WK1. The number is not reserved until SaveWorkflow
// stores the row.
QString TWorkflow::GetId()
{
    OpenBuffered(*Workqry, QStringLiteral("WorkFlow_getid_QvWorkflow"), QStringLiteral("select max(wno) as id1 from QvWorkflow"));
    QString result = QStringLiteral("WK1");
    if (RecordCount(*Workqry) > 0) {
        const QString v = Trim(Str(*Workqry, QStringLiteral("id1")));
        const qint64 id = v.isEmpty() ? 0 : qint64(StrToFloat(v));
        result = QStringLiteral("WK") + IntToStr(id + 1);
    }
    Workqry->close();
    return result;
}

// Returns the workflow id of the first attachment with this transid and subtype, or an empty text.
// The subtype is the SType value that SaveAttach stored.
QString TWorkflow::GetId(const QString& transid, const QString& stype)
{
    OpenBuffered(*Workqry, QStringLiteral("WorkFlow_getid_QvWorkflow"),
                 QStringLiteral("select wkid as id1 from QvAttachWorkflow where transid = :transid and subtype = :subtype"),
                 {transid, stype}, QStringLiteral("cc"));
    const QString result = RecordCount(*Workqry) > 0 ? Str(*Workqry, QStringLiteral("id1")) : QString();
    Workqry->close();
    return result;
}

// Meant for a caption that is not stored yet: any row with the same caption counts, whatever its
// case.
bool TWorkflow::CheckDuplicate(const QString& WkCaption)
{
    OpenBuffered(*Workqry, QStringLiteral("nolds_workflow_checkduplicate"),
                 QStringLiteral("select * from qvworkflow where lower(caption) = :c"), {LowerCase(WkCaption)},
                 QStringLiteral("c"));
    const bool found = RecordCount(*Workqry) > 0;
    Workqry->close();
    return found;
}

// Leaves out the workflow's own row, so saving it again under an unchanged caption is not
// reported. Unlike CheckDuplicate, it compares the caption as written.
bool TWorkflow::CheckDuplicateCaption(const QString& wkname, const QString& wkid)
{
    OpenBuffered(*Workqry, QStringLiteral("nolds_workflow_checkduplicatecaption"),
                 QStringLiteral("select * from Qvworkflow where caption=:c and name<>:n"), {wkname, wkid},
                 QStringLiteral("cc"));
    const bool found = RecordCount(*Workqry) > 0;
    Workqry->close();
    return found;
}

// Refuses while any attachment refers to the workflow. The caller can tell the two outcomes apart
// only by the returned message. wkid is the key matched against QvWorkflow.name, and wkname serves
// only the message.
QString TWorkflow::Remove(const QString& wkname, const QString& wkid)
{
    const QString sql = QStringLiteral("select * from QvAttachWorkflow where wkid=:wkid");
    TraceParam(sql, QStringLiteral("Param Name : "), QStringLiteral("Param Type : C"), QStringLiteral("Wkid"), wkid);
    OpenBuffered(*Workqry, QStringLiteral("nolds_workflow_remove"), sql, {wkid}, QStringLiteral("c"));
    const bool attached = RecordCount(*Workqry) > 0;
    Workqry->close();
    if (attached)
        return QStringLiteral("Workflow has been attached to a transaction. Cannot Remove.");
    const QString del = QStringLiteral("delete from QvWorkflow where name=:name");
    Trace(del);
    Exec(del, {wkid});
    return QStringLiteral("Workflow ") + wkname + QStringLiteral(" has been Removed");
}

// Removes the workflow together with its attachments and does not ask or check first. The unnamed
// last parameter only selects this overload. Work tables and the columns added to primary tables
// remain.
QString TWorkflow::Remove(const QString& wkname, const QString& wkid, const QString&)
{
    for (const QString& sql : {QStringLiteral("delete from QvWorkflow where name=:name"),
                               QStringLiteral("delete from QvAttachWorkflow where wkid=:wkid")}) {
        Trace(sql);
        Exec(sql, {wkid});
        Trace(QString());
    }
    return QStringLiteral("Workflow ") + wkname + QStringLiteral(" has been Removed");
}

// ---- Attachments and tables ------------------------------------------------------------------

void TWorkflow::GetSchemaAndTables(const QString& transid)
{
    // Wschema and WPtable are results kept for the later save calls, not local values.
    Wschema.clear();
    IXMLDocument doc = Qvpro->GetStructure(QStringLiteral("tstructs"), transid, QString(), QString());
    if (doc && doc->DocumentElement()) {
        for (TXMLNode n : doc->DocumentElement().ChildNodes()) {
            if (n.NodeType() != ntElement)
                continue;
            const QString cat = n.Attributes(QStringLiteral("cat"));
            if (cat == QLatin1String("tstruct")) {
                TXMLNode s = n.ChildNodes().FindNode(QStringLiteral("a24"));
                Wschema = s ? s.Text() : QString();
            } else if (cat == QLatin1String("dc")) {
                TXMLNode t = n.ChildNodes().FindNode(QStringLiteral("a5"));
                WPtable = t ? t.Text() : QString();
                // Only the first dc element supplies the primary table, and the loop stops there.
                // The tstruct element with the schema therefore has to come before it to be read.
                break;
            }
        }
    }
    // The dot is stored with the schema so that names can simply be joined: hr becomes hr. and
    // gives hr.orders, while an empty schema gives plain orders.
    if (!Trim(Wschema).isEmpty())
        Wschema += QLatin1Char('.');
}

// Creates the work table if it is missing and adds the workflow columns to the primary table. An
// existing table counts as success. A database error while creating gives false, but the primary
// table is still handled.
bool TWorkflow::createWorkTables(const QString& schname, const QString& tabname, const QString& Ptabname)
{
    bool result = true;
    const QString table = schname + tabname;
    // The name goes into the statement as text and cannot be bound, so it is checked first. This
    // stands outside the try, so an error raised here reaches the caller.
    CheckName(table, QStringLiteral("table"), true);
    try {
        if (!Qvpro->TableFound(table)) {
            // Oracle servers get varchar2 and number, the others varchar and numeric. A change to
            // one column list has to be made in the other as well.
            Qvpro->CreateTable(
                table, OracleTypes(DbKind())
                           ? QStringLiteral("recordid numeric(16), comments varchar2(250),  updusername varchar2(50), "
                                            "app_datetime varchar2(25), app_level numeric(3),  app_desc number(1)")
                           : QStringLiteral("recordid numeric(16), comments varchar(250),  updusername varchar(50), "
                                            "app_datetime varchar(25), app_level numeric(3),  app_desc numeric(1)"));
        }
    } catch (const EQvError&) {
        result = false;
    }
    AlterPrimaryTable(schname + Ptabname);
    return result;
}

// Moves a work table to another schema by copying it with its rows. The result is false when the
// user declines the overwrite or the database reports an error, and true when there is no source
// table to copy.
bool TWorkflow::createWorkTables(const QString& oldschema, const QString& schname, const QString& tabname,
                                 const QString&)
{
    const QString target = schname + tabname, source = oldschema + tabname;
    CheckName(target, QStringLiteral("table"), true);
    CheckName(source, QStringLiteral("table"), true);
    try {
        if (Qvpro->TableFound(target)) {
            if (!ConfirmYes(QStringLiteral("Table ") + target + QStringLiteral(" already exists. Do you want to overwrite?")))
                return false;
            // The old target has to go first, because both forms of the copy create the table
            // themselves.
            Qvpro->DropTable(target);
        }
        if (Qvpro->TableFound(source)) {
            // SQL Server has no "create table ... as select"; every other server copies with it.
            Exec(IsMsSql(DbKind())
                     ? QStringLiteral("select * into ") + target + QStringLiteral(" from ") + source
                     : QStringLiteral("create table ") + target + QStringLiteral(" as select * from ") + source);
            // The question comes after the copy, so a failed copy jumps to the handler and the
            // source is kept.
            if (ConfirmYes(QStringLiteral("Do you want to drop table ") + source + QLatin1Char('?')))
                Qvpro->DropTable(source);
        }
    } catch (const EQvError&) {
        return false;
    }
    return true;
}

void TWorkflow::AlterPrimaryTable(const QString& ptabname)
{
    // The wkid column stands for all three: if it is there, nothing is added. EnableToolbar reads
    // these columns from the record's row. Database errors are swallowed, so the caller goes on
    // and gets no sign of them.
    try {
        if (Qvpro->TableFound(ptabname) && !Qvpro->FieldFound(QStringLiteral("wkid"), ptabname)) {
            Qvpro->CreateField(ptabname, QStringLiteral("Wkid"), QStringLiteral("c"), 15, 0);
            Qvpro->CreateField(ptabname, QStringLiteral("App_level"), QStringLiteral("n"), 3, 0);
            Qvpro->CreateField(ptabname, QStringLiteral("App_desc"), QStringLiteral("n"), 1, 0);
        }
    } catch (const EQvError&) {
    }
}

// One row is kept for each pair of transid and wkid, and saving the pair again updates it. The
// subtype comes from the SType member, which starts empty and must be set before the call if it
// matters. The result is true whenever no exception is thrown.
bool TWorkflow::SaveAttach(const QString& wkid, const QString& transid, const QString& wCondtion,
                           const QString& wCondtionstr, const QString& sCancel, const QString& sEdit,
                           const QString& sReapproval)
{
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    const QString c = QStringLiteral("c");
    x->Submit(QStringLiteral("wkid"), wkid, c);
    x->Submit(QStringLiteral("transid"), transid, c);
    x->Submit(QStringLiteral("wf_condition"), wCondtion, c);
    x->Submit(QStringLiteral("condtext"), wCondtionstr, c);
    x->Submit(QStringLiteral("wf_cancel"), sCancel, c);
    x->Submit(QStringLiteral("wf_edit"), sEdit, c);
    x->Submit(QStringLiteral("wf_reapproval"), sReapproval, c);
    x->Submit(QStringLiteral("subtype"), SType, c);
    x->AddOrEdit(QStringLiteral("QvAttachWorkFlow"), QStringLiteral("transid=:transid and wkid=:wkid"),
                 {{QStringLiteral("transid"), transid}, {QStringLiteral("wkid"), wkid}});
    x->close();
    return true;
}

// Saves the attachment and then makes sure that its tables exist. The result of createWorkTables
// is not passed on.
void TWorkflow::SaveAttachInfo(const QString& Condtionstr, const QString& wkid, const QString& transid,
                               const QString& Condtion, const QString& sCancel, const QString& sEdit,
                               const QString& sReapproval)
{
    // Only the part from the first iif onwards is stored: "x = iif(a > 1, 1, 0)" becomes "iif(a >
    // 1, 1, 0)". Without iif the condition is stored empty, while the readable text is saved
    // unchanged.
    const qsizetype p = Condtion.indexOf(QStringLiteral("iif"));
    SaveAttach(wkid, transid, p < 0 ? QString() : Condtion.mid(p), Condtionstr, sCancel, sEdit, sReapproval);
    // The table name is the transid followed by Workflow, so with Wschema hr. and transid inv it
    // is hr.invWorkflow.
    createWorkTables(Wschema, transid + QStringLiteral("Workflow"), WPtable);
}

// Removes every attachment of the transaction, including the multi-condition row without a
// workflow id.
void TWorkflow::DeleteAttaches(const QString& transid)
{
    Exec(QStringLiteral("delete from QvAttachWorkFlow where transid = :transid"), {transid});
}

namespace {
// The multi-condition row of a structure: the one without a workflow id.
const QString kMultiCondWhere = QStringLiteral("transid=:transid and (wkid='' or wkid is null)");
} // namespace

// Keeps all conditions of a transaction as one XML document in a single row. The row must exist
// before the memo is written, so it is looked up and, if needed, inserted first.
bool TWorkflow::SaveMultiCondAttach(const QString& transid, const IXMLDocument& AttachXML)
{
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    // The condition accepts both an empty and a null id, because Oracle stores an empty string as
    // null while other servers keep the two apart.
    const bool found =
        x->FindRecord(QStringLiteral("QvAttachWorkFlow"), kMultiCondWhere, {{QStringLiteral("transid"), transid}});
    x->close();
    x.reset();
    // The key is (wkid, transid): the row is stored with an empty id, written as a literal
    // because an empty submitted value goes in as null.
    if (!found)
        Exec(QStringLiteral("insert into QvAttachWorkFlow (wkid, transid) values ('', :transid)"), {transid});
    TStringStream stm(AttachXML ? AttachXML->XML() : QString(), TStreamEncoding::UTF8);
    Qvpro->dbm->WriteMemo(QStringLiteral("wf_condition"), QStringLiteral("QvAttachWorkFlow"), kMultiCondWhere,
                          TWhereParams{{QStringLiteral("transid"), transid}}, stm, false);
    return true;
}

// Needs Wschema and WPtable from GetSchemaAndTables for the same transid, just as SaveAttachInfo
// does.
void TWorkflow::SaveMultiCondAttachInfo(const QString& transid, const IXMLDocument& AttachXML)
{
    SaveMultiCondAttach(transid, AttachXML);
    createWorkTables(Wschema, transid + QStringLiteral("Workflow"), WPtable);
}

// Reads back what SaveMultiCondAttach stored. Without a row, or with an empty memo, the result is
// an empty root and not null.
IXMLDocument TWorkflow::GetMultiCondAttachDetails(const QString& transid)
{
    IXMLDocument result = EmptyRoot();
    OpenBuffered(*Workqry, QStringLiteral("WorkFlow_getmulticondattachdetails"),
                 QStringLiteral("select  transid from QvAttachWorkflow  where transid = :transid and (wkid='' or wkid is null)"),
                 {transid}, QStringLiteral("c"));
    Trace(result->XML());
    const bool any = RecordCount(*Workqry) > 0;
    // Only the existence of the row was needed. The dataset is closed before ReadMemo fetches the
    // text with a condition of its own.
    Workqry->close();
    if (any) {
        TStringStream stm;
        Qvpro->dbm->ReadMemo(QStringLiteral("wf_condition"), QStringLiteral("QvAttachWorkflow"),
                             QStringLiteral("transid = :transid and (wkid='' or wkid is null)"), transid,
                             QStringLiteral("c"), stm);
        result = DocOrEmpty(stm.DataString());
    }
    Trace(result->XML());
    return result;
}

// Gives one element for each attached workflow, with caption, condition text and flags as
// attributes. The join with QvWorkflow supplies the caption and leaves out rows whose wkid has no
// definition, such as the multi-condition row.
IXMLDocument TWorkflow::GetAttachDetails(const QString& transid)
{
    IXMLDocument result = EmptyRoot();
    const QString sql =
        (IsMsSql(DbKind()) ? QStringLiteral("select cast(a.condtext as text) as condtext, a.wkid, b.caption,a.wf_cancel,"
                                            "a.wf_edit,a.wf_reapproval from QvAttachWorkflow a,QvWorkflow b where "
                                            "b.name=a.wkid and transid=")
                           : QStringLiteral("select a.condtext, a.wkid, b.caption,a.wf_cancel,a.wf_edit,a.wf_reapproval "
                                            "from QvAttachWorkflow a,QvWorkflow b where b.name=a.wkid and transid="))
        + QStringLiteral(":transid");
    Trace(result->XML());
    OpenBuffered(*Workqry, QStringLiteral("WorkFlow_getattachdetails"), sql, {transid}, QStringLiteral("c"));
    TXMLNode root = result->DocumentElement();
    for (First(*Workqry); !Eof(*Workqry); Next(*Workqry)) {
        // The workflow id itself becomes the element name, as in <WK1 caption="Leave">, so ids
        // have to be valid XML names.
        TXMLNode n = root.AddChild(Str(*Workqry, QStringLiteral("wkid")));
        n.SetAttributes(QStringLiteral("caption"), Str(*Workqry, QStringLiteral("caption")));
        n.SetAttributes(QStringLiteral("condtext"), Str(*Workqry, QStringLiteral("condtext")));
        n.SetAttributes(QStringLiteral("cancel"), Str(*Workqry, QStringLiteral("wf_cancel")));
        n.SetAttributes(QStringLiteral("edit"), Str(*Workqry, QStringLiteral("wf_edit")));
        n.SetAttributes(QStringLiteral("reapproval"), Str(*Workqry, QStringLiteral("wf_reapproval")));
    }
    Workqry->close();
    Trace(result->XML());
    return result;
}

// Reads the attachment of one workflow. QvWorkflow is not joined, so there is no caption attribute
// and a missing definition does not hide the row.
IXMLDocument TWorkflow::GetAttachDetails(const QString& transid, const QString& wkid)
{
    IXMLDocument result = EmptyRoot();
    const QString sql =
        (IsMsSql(DbKind()) ? QStringLiteral("select cast(condtext as text) as condtext,wkid,wf_cancel,wf_edit,wf_reapproval "
                                            "from QvAttachWorkflow where transid=")
                           : QStringLiteral("select condtext,wkid,wf_cancel,wf_edit,wf_reapproval from QvAttachWorkflow "
                                            "where transid="))
        + QStringLiteral(":transid and wkid = :wkid");
    Trace(result->XML());
    OpenBuffered(*Workqry, QStringLiteral("WorkFlow_getattachdetails"), sql, {transid, wkid}, QStringLiteral("cc"));
    TXMLNode root = result->DocumentElement();
    for (First(*Workqry); !Eof(*Workqry); Next(*Workqry)) {
        // The element has the fixed name WORK, since the caller already knows the id. If nothing
        // is attached, the root stays without children.
        TXMLNode n = root.AddChild(QStringLiteral("WORK"));
        n.SetAttributes(QStringLiteral("condtext"), Str(*Workqry, QStringLiteral("condtext")));
        n.SetAttributes(QStringLiteral("cancel"), Str(*Workqry, QStringLiteral("wf_cancel")));
        n.SetAttributes(QStringLiteral("edit"), Str(*Workqry, QStringLiteral("wf_edit")));
        n.SetAttributes(QStringLiteral("reapproval"), Str(*Workqry, QStringLiteral("wf_reapproval")));
    }
    Workqry->close();
    Trace(result->XML());
    return result;
}
