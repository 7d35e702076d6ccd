// The structure side of going online: the conversion driver, its record steps and the writer.
#include "uStructOnline.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDesignerKit.h"
#include "uDesignerScript.h"
#include "uDesignerSet.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uStructInTable.h"
#include "uValidate.h"
#include "uXDS.h"

#include <algorithm>

namespace {

// Unit name under which the record sets and the script runner work. LogFailure spells the same
// name into its log path by itself, so the two must be changed together.
const QString kUnit = QStringLiteral("uStructInTable");

// Designer records keep a yes or no as text, in one of two spellings. Some settings are stored in
// both: an attachment setting that is on writes "T" to tattachment through Flag and "True" to
// attachment through Word.
QString Flag(bool b)
{
    return b ? QStringLiteral("T") : QStringLiteral("F");
}

QString Word(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Turns a record id into the text stored in other records and in dcRecIds, with one formatting for
// both so that a stored parent id matches.
QString Num(double v)
{
    return TStructDef::RowNumText(v);
}

// A null node gives a null node back, so lookups can be nested, as for the a59 child of a fill
// grid's element, and need a check just at the end.
TXMLNode Child(const TXMLNode& node, const QString& name)
{
    return node ? node.ChildNodes().FindNode(name) : TXMLNode();
}

QString Prop(const TXMLNode& node, const QString& code)
{
    const TXMLNode c = Child(node, code);
    return c ? c.Text() : QString();
}

// One line per child of the element, joined by CR LF; KeepEmpty false drops the empty ones.
QString Lines(const TXMLNode& node, bool KeepEmpty = true)
{
    // The children a, empty and b give "a", an empty line and "b" when empty ones are kept, and
    // two lines when they are not. A null element gives an empty text.
    QStringList out;
    if (node)
        for (const TXMLNode& c : node.ChildNodes())
            if (KeepEmpty || !c.NodeValue().isEmpty())
                out << c.NodeValue();
    return out.join(QStringLiteral("\r\n"));
}

QString Joined(const TStringList* list)
{
    return list ? list->Text().trimmed() : QString();
}

// Serves md maps as well as gen maps, with cat choosing which. The node type is tested first,
// which passes over text and comment nodes between the elements.
bool IsGenMapElement(const TXMLNode& n, const char* cat)
{
    return n.NodeType() == ntElement && n.Attributes(QStringLiteral("cat")) == QLatin1String(cat);
}

} // namespace

TStructOnline::TStructOnline(TstructInTable& Owner, TQvProvider* AQvprovider)
    : MainQryStrList(std::make_unique<TStringList>()), dcRecIds(std::make_unique<TStringList>()),
      set1(std::make_unique<TDesignerSet>(kUnit)), set2(std::make_unique<TDesignerSet>(kUnit)), owner(Owner),
      Qvprovider(AQvprovider)
{
    // The converter starts a conversion through this callback. The lambda keeps a bare this, so
    // the owner must outlive this object, and the destructor takes the callback away again.
    owner.zir_SaveStructure = [this](const QString& name) { zir_SaveStructure(name); };
}

TStructOnline::~TStructOnline()
{
    owner.zir_SaveStructure = nullptr;
}

// One error text is shared by the whole conversion: it lives in the owner, a step leaves its
// message in it, and zir_SaveStructure reads it after that step. Empty means success, so it must
// be cleared before a run starts.
QString& TStructOnline::ErrMsg()
{
    return owner.ErrMsg;
}

void TStructOnline::WriteLine(const QString& line)
{
    owner.WriteLine(line);
}

// Progress text for a debug listener; when a link of the chain down to Msg is missing the line is
// dropped. LogFailure writes to the log proper instead.
void TStructOnline::Trace(const QString& line) const
{
    TGeneralFunctions* gf = qvp && qvp->dbm ? qvp->dbm->gf : nullptr;
    if (gf && gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(line);
}

void TStructOnline::LogFailure(const QString& routine, const QString& message)
{
    if (!qvp || !qvp->dbm || !qvp->dbm->gf || !qvp->dbm->gf->DoDebug)
        return;
    TGeneralFunctions& gf = *qvp->dbm->gf;
    gf.DoDebug->Log(gf.Qvp_logstr + QStringLiteral("\\uStructInTable\\") + routine + QStringLiteral(" - ") + message);
}

// ---- Queries of the application being converted ------------------------------------------------

QString TStructOnline::FieldCaptionQuery(const QString& dbType)
{
    // Every variant returns caption and fname and takes one parameter, the lower-cased structure
    // name. A field whose allowempty is 'f' loses a trailing asterisk: caption "Name*" with fname
    // cname gives "Name-(cname)", while the same caption on an optional field stays
    // "Name*-(cname)". The variants must keep ending in a where clause, because FieldLabel appends
    // another condition.
    switch (DbKindOf(dbType)) {
    case TDbKind::Oracle:
        return QStringLiteral(
            "select cast((case when lower(allowempty) = 'f' and substr(caption, length(caption), 1) = '*' "
            "then substr(caption, 1, length(caption) - 1) else caption end) || '-(' || fname || ')' as varchar(500)) "
            "caption, fname from qvpflds where lower(tstruct) = :fromtransid");
    // Characters, not bytes: a caption with letters beyond ASCII loses its trailing "*" too.
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        // MySQL and MariaDB read two vertical bars as a logical or by default, so the parts are
        // joined with concat; their cast takes char and not varchar.
        return QStringLiteral(
            "select cast(concat(case when lower(allowempty) = 'f' and substring(caption, char_length(caption), 1) = '*' "
            "then substring(caption, 1, char_length(caption) - 1) else caption end, '-(', fname, ')') as char(500)) "
            "caption, fname from qvpflds where lower(tstruct) = :fromtransid");
    case TDbKind::MsSql:
        return QStringLiteral(
            "select cast(concat(case when lower(allowempty) = 'f' and substring(caption, len(caption), 1) = '*' "
            "then substring(caption, 1, len(caption) - 1) else caption end, '-(', fname, ')') as varchar(500)) "
            "caption, fname from qvpflds where lower(tstruct) = :fromtransid");
    // The remaining kinds leave the switch and take the general form below. They are named one by
    // one without a default, which lets a compiler's switch warning point to a newly added kind.
    case TDbKind::Postgre:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QStringLiteral(
        "select cast((case when lower(allowempty) = 'f' and substring(caption, length(caption), 1) = '*' "
        "then substring(caption, 1, length(caption) - 1) else caption end) || '-(' || fname || ')' as varchar(500)) "
        "caption, fname from qvpflds where lower(tstruct) = :fromtransid");
}

// The result feeds StructureLabel, which looks rows up by name and returns ncap, so those two
// column names must stay the same in the variants.
QString TStructOnline::StructureListQuery(const QString& dbType)
{
    switch (DbKindOf(dbType)) {
    case TDbKind::MsSql:
        return QStringLiteral("select cast(concat(caption, '(', name, ')') as varchar(100)) ncap, name, caption "
                              "from tstructs where blobno = 1");
    case TDbKind::MySql:
    case TDbKind::MariaDb:
        return QStringLiteral("select cast(concat(caption, '(', name, ')') as char(100)) ncap, name, caption "
                              "from tstructs where blobno = 1");
    case TDbKind::Oracle:
    case TDbKind::Postgre:
    case TDbKind::Access:
    case TDbKind::Unknown:
        break;
    }
    return QStringLiteral("select cast(caption || '-(' || name || ')' as varchar(100)) ncap, name, caption "
                          "from tstructs where blobno = 1");
}

// Looks a field up by structure name, with one query per call to the source application. fldQry
// has to be set already, which zir_SaveStructure does before the first step. Parameter 0 is the
// structure and parameter 1 the appended field name, both lower-cased to match the lower() calls.
QString TStructOnline::FieldLabel(const QString& structName, const QString& fieldName)
{
    std::unique_ptr<TXDS> q(Qvprovider->dbm->GetXDS(nullptr));
    q->SetBuffered(true);
    q->CDS->SetCommandText(fldQry + QStringLiteral(" and lower(fname) = :fname"));
    q->CDS->Params()[0].SetAsString(LowerCase(structName));
    q->CDS->Params()[1].SetAsString(LowerCase(fieldName));
    q->open();
    const QString caption = q->CDS->IsEmpty() ? QString() : q->CDS->FieldByName(QStringLiteral("caption"))->AsString();
    const bool found = !q->CDS->IsEmpty();
    q->close();
    return found ? caption : fieldName + QStringLiteral("-(") + fieldName + QLatin1Char(')');
}

// The same label form as FieldLabel, built from the loaded definition without a query, so it fits
// fields of the structure being converted. Field qty with caption Quantity gives "Quantity-(qty)",
// with no caption "qty-(qty)"; a name the definition does not know is shown as given.
QString TStructOnline::DisplayLabel(const QString& fieldName) const
{
    const pFld f = sdef ? sdef->GetField(fieldName) : nullptr;
    if (!f)
        return fieldName + QStringLiteral("-(") + fieldName + QLatin1Char(')');
    const QString caption = f->DefCaption.isEmpty() ? f->FieldName : f->DefCaption;
    return caption + QStringLiteral("-(") + f->FieldName + QLatin1Char(')');
}

// Scans the list of structures that the driver opened once for the whole run, ignoring case.
// Without a list or a match the plain name is returned, so a map to a structure that is absent
// still gets a text.
QString TStructOnline::StructureLabel(const QString& name)
{
    if (stxds && stxds->CDS) {
        TClientDataSet& cds = *stxds->CDS;
        for (cds.First(); !cds.Eof(); cds.Next())
            if (cds.FieldByName(QStringLiteral("name"))->AsString().compare(name, Qt::CaseInsensitive) == 0)
                return cds.FieldByName(QStringLiteral("ncap"))->AsString();
    }
    return name;
}

// ---- The writer ---------------------------------------------------------------------------------

void TStructOnline::PrepareDesignerStruct(const QString& Name)
{
    // set1 holds one designer structure at a time. A step that writes through it prepares its own
    // structure, fills and saves record by record, and frees it at the end.
    set1->Prepare(qvp, Name, true);
}

// A second set beside set1, so that zir_saveflds can switch between ordinary and select fields in
// definition order without preparing either structure again.
void TStructOnline::PrepareFieldStruct(const QString& Name)
{
    set2->Prepare(qvp, Name, true);
}

// Row numbers start at 1; a record's single-value fields use row 1 and grid fields use one row per
// entry. The order of calls matters where Compute follows, as it works from the values already
// set.
void TStructOnline::SetDesignerValue(const QString& FieldName, int RowNo, const QString& FVal, const QString& FOldVal,
                                     double IdValue, double OldIdValue, double Recordid)
{
    set1->SetValue(FieldName, RowNo, FVal, FOldVal, IdValue, OldIdValue, Recordid);
}

void TStructOnline::SetFieldStructValue(const QString& FieldName, int RowNo, const QString& FVal, const QString& FOldVal,
                                        double IdValue, double OldIdValue, double Recordid)
{
    set2->SetValue(FieldName, RowNo, FVal, FOldVal, IdValue, OldIdValue, Recordid);
}

void TStructOnline::FreeDesignerStruct()
{
    set1->Free();
}

void TStructOnline::FreeFieldStruct()
{
    set2->Free();
}

// The record's statements join MainQryStrList, the list that the steps share and that is handed to
// RunDesignerScript at the end, so their order in it is the order of the steps.
void TStructOnline::SaveSet1()
{
    set1->SaveData(*MainQryStrList);
}

// Gives the expression parser a sample value for each source field, typed by the first letter of
// DataType. It walks the fields in definition order and stops after FieldName at the latest, so an
// expression of the third field does not see the fourth.
void TStructOnline::RegisterSourceFields(const QString& FieldName, TEVAL* Parser)
{
    if (!sdef || !Parser)
        return;
    try {
        for (const auto& f : sdef->flds) {
            const QString t = UpperCase(f->DataType.left(1));
            if (t == QLatin1String("C"))
                Parser->RegisterVar(f->FieldName, u'C', QStringLiteral("1"));
            else if (t == QLatin1String("N"))
                Parser->RegisterVar(f->FieldName, u'N', QStringLiteral("197509"));
            else if (t == QLatin1String("D"))
                Parser->RegisterVar(f->FieldName, u'D', QStringLiteral("01/01/2002"));
            else if (t == QLatin1String("T"))
                Parser->RegisterVar(f->FieldName, u'T', QStringLiteral("1"));
            else
                return;
            if (f->FieldName == FieldName)
                return;
        }
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        if (!m.isEmpty())
            throw EQvError(m);
    }
}

// After this call the steps can rely on a definition with an XML document and at least one field;
// otherwise it raises. xnode refers into the document that sdef owns, so the two have to be
// dropped together.
void TStructOnline::OpenSource(const QString& Name)
{
    sdef = std::make_unique<TStructDef>(Qvprovider, Name, QString(), QString());
    if (!sdef->XML() || sdef->flds.empty())
        throw EQvError(QStringLiteral("The structure is not stored"));
    xnode = sdef->XML()->DocumentElement();
}

// QryTableName goes into the runner and is read back afterwards, because the driver reads the
// conversion errors from the table it names. On failure it is not copied back and the exception
// goes on to the driver, which rolls back.
void TStructOnline::RunDesignerScript(const QString& ScriptItem)
{
    script = std::make_unique<TDesignerScript>(qvp, kUnit);
    script->QryTableName = QryTableName;
    try {
        script->RunDesignerScript(ScriptItem, *MainQryStrList);
    } catch (const std::exception& e) {
        ErrMsg() = ErrorMessage(e);
        throw;
    }
    QryTableName = script->QryTableName;
}

bool TStructOnline::ReadConversionErrors(const QString& TableName)
{
    TDesignerScript s(qvp, kUnit);
    return s.ReadConversionErrors(TableName, *owner.ConvErrList);
}

// ---- The driver ---------------------------------------------------------------------------------

void TStructOnline::zir_SaveStructure(const QString& Name)
{
    sdef.reset();
    // Two applications are in play: Qvprovider belongs to the one the structure is read from, qvp
    // to the definition application that receives the records. The transaction and the logger
    // belong to qvp.
    qvp = owner.Provider();
    QString& err = ErrMsg();
    err.clear();
    TDBManager* ddb = qvp ? qvp->dbm : nullptr;
    const QString cn = ddb && ddb->Connection ? ddb->Connection->ConnectionName : QString();
    try {
        if (!ddb || !ddb->Connection)
            throw EQvError(QStringLiteral("The definition application is not connected"));
        // Work left open by earlier code is committed first; otherwise a rollback of this
        // conversion would undo it as well.
        if (ddb->InTransaction())
            ddb->Commit(cn);
        MainQryStrList->Clear();
        QryTableName.clear();
        // Queued first, so in the finished list the deletes of the previous records come before
        // the inserts of the new ones.
        DeleteFromZIRTbl(Name);
        ddb->gf->IsRapidPost = true;
        const QString srcType = Qvprovider->dbm->Connection->DbType;
        fldQry = FieldCaptionQuery(srcType);
        stxds.reset(Qvprovider->dbm->GetXDS(nullptr));
        stxds->SetBuffered(true);
        stxds->CDS->SetCommandText(StructureListQuery(srcType));
        stxds->open();
        OpenSource(Name);
        owner.ConvErrList->Clear();
        ddb->StartTransaction(cn);
        err.clear();
        // The statement list brackets the qvpdef_tstruct record between disabling and enabling
        // insert_toolbar. If zir_savetstruct fails, the exception comes before the list is run, so
        // the trigger is not left disabled by half a list.
        MainQryStrList->Add(QStringLiteral(" alter table qvpdef_tstruct disable trigger insert_toolbar;"));
        // The record steps report through err instead of raising. This turns such a message into
        // an exception so that the later steps are skipped: a failure in frame dc2 arrives as
        // "save dc - Error in - dc2: " and the cause.
        const auto step = [&err](const QString& prefix) {
            if (!err.isEmpty())
                throw EQvError(prefix + err);
        };
        // The order of steps carries data: zir_savetstruct leaves TstructTblId for the records
        // that name their parent, and zir_saveDC leaves the dc ids that zir_saveflds looks up.
        zir_savetstruct(Name);
        step(QStringLiteral("save tstruct - "));
        MainQryStrList->Add(QStringLiteral(" alter table qvpdef_tstruct enable trigger insert_toolbar;"));
        zir_saveDC(Name);
        step(QStringLiteral("save dc - "));
        zir_saveflds(Name);
        step(QStringLiteral("save fields - "));
        zir_saveMDMaps(Name);
        step(QStringLiteral("save mdmaps - "));
        zir_saveGenMaps(Name);
        step(QStringLiteral("save genmaps - "));
        zir_saveFillgrid(Name);
        step(QStringLiteral("save fillgrids - "));
        zir_saveActionData(Name);
        step(QStringLiteral("save actions - "));
        zir_saveScript(Name);
        step(QStringLiteral("save scripts - "));
        zir_saveCompData(Name);
        step(QStringLiteral("Migrate toolbars - "));
        RunDesignerScript(Name);
        // An empty table name counts as a failure just as reported errors do, because without the
        // table the outcome cannot be read.
        if (QryTableName.isEmpty() || ReadConversionErrors(QryTableName))
            throw EQvError(QStringLiteral("Error"));
        ddb->Commit(cn);
        // Runs after the commit. An error here is still caught and reported below, but the
        // committed records stay.
        zir_MigrateQvToolbar(Name);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        LogFailure(QStringLiteral("Structwise"), m);
        // A rollback that fails is ignored, so the message of the first error remains the one
        // reported.
        try {
            if (ddb && ddb->InTransaction())
                ddb->RollBack(cn);
        } catch (...) {
        }
        err = QStringLiteral("Error in - ") + Name + QStringLiteral(": ") + m;
        WriteLine(err);
    }
    // The nodes refer into the document of sdef, so they are let go first. This cleanup runs after
    // success and failure alike, and frees sets that a step has already freed, so Free has to
    // tolerate a second call.
    xnode = TXMLNode();
    inode = TXMLNode();
    sdef.reset();
    stxds.reset();
    FreeDesignerStruct();
    FreeFieldStruct();
    if (!err.isEmpty())
        owner.ConvErrList->Add(err);
}

// Nothing is deleted at this point: the statements are queued and run with the rest of the script,
// so a conversion that stops earlier leaves the stored records as they were.
void TStructOnline::DeleteFromZIRTbl(const QString& Name)
{
    Trace(QStringLiteral("DeleteFromZIRTbl module starts"));
    const QString q = TXDS::QuoteLiteral(QString(), Name);
    // Each pair is the text before and after the quoted name. The second part closes the bracket
    // of a subselect and is empty for a plain condition. Detail rows are removed before their
    // header, since the subselect finds them through the header rows.
    static const char* const kDeletes[][2] = {
        {"delete from qvpdef_tstruct where ntransid =", ""},
        {"delete from qvpdef_dc  where stransid = ", ""},
        {"delete from coretstructdtls where coretstructhdrid in (select coretstructhdrid from coretstructhdr where stransid= ", ")"},
        {"delete from coretstructhdr where stransid = ", ""},
        {"delete from qvpdef_mdmap where stransid = ", ""},
        {"delete from qvpdef_genmapdtl where qvpdef_genmapid in (select qvpdef_genmapid from qvpdef_genmap where stransid = ", ")"},
        {"delete from qvpdef_genmaprowctrl where qvpdef_genmapid in (select qvpdef_genmapid from qvpdef_genmap where stransid = ", ")"},
        {"delete from qvpdef_genmap where stransid = ", ""},
        {"delete from qvpdef_fillgriddtl where qvpdef_fillgridid in (select qvpdef_fillgridid from qvpdef_fillgrid where stransid = ", ")"},
        {"delete from qvpdef_fillgrid where stransid = ", ""},
        {"delete from qvpdef_script where stransid = ", ""},
        {"delete from tstruct_mst_details where mastertransid = ", ""},
        {"delete from qvtoolbar where name = ", ""},
        {"delete from qvaction where structname = ", ""},
        // Select fields are saved as fresh records each time; without these a structure converted
        // again would carry every select field twice. The list rows go before their field.
        {"delete from qvpdef_selectlist where qvpdef_selectfieldid in (select qvpdef_selectfieldid from qvpdef_selectfield where stransid = ", ")"},
        {"delete from qvpdef_selectfield where stransid = ", ""},
    };
    for (const auto& d : kDeletes)
        MainQryStrList->Add(QLatin1String(d[0]) + q + QLatin1String(d[1]));
    Trace(QStringLiteral("DeleteFromZIRTbl module ends"));
}

// Finds where the structure goes in the menu. Without an entry for Key it gets the default
// position and isacoretrans "No"; with one, isacoretrans is "Yes" even when the position stays
// Default.
void TStructOnline::SetMenuDetails(const QString& Key)
{
    const TStringList* map = owner.ItemHeaderList.get();
    if (!map || map->IndexOfName(Key) < 0) {
        sMenuPos = QStringLiteral("Default");
        sPageId.clear();
        sMenuList.clear();
        sCoreTrans = QStringLiteral("No");
        return;
    }
    // The entry holds page id, menu name and position code: "p1~~Sales~~I" gives page p1 and
    // Insert Before for Sales. Missing parts read as empty, because value() returns an empty
    // string past the end.
    const QStringList parts = map->Values(Key).split(QStringLiteral("~~"));
    sPageId = parts.value(0);
    sMenuList = parts.value(1);
    const QString pos = parts.value(2);
    // An empty menu name overrides the position code, as there is nothing to stand under or
    // before.
    if (sMenuList.trimmed().isEmpty())
        sMenuPos = QStringLiteral("Default");
    else if (pos == QLatin1String("A"))
        sMenuPos = QStringLiteral("Add Under");
    else if (pos == QLatin1String("I"))
        sMenuPos = QStringLiteral("Insert Before");
    else
        sMenuPos = QStringLiteral("Default");
    sCoreTrans = QStringLiteral("Yes");
}

// Writes the head record of the structure. Like the other record steps it keeps exceptions to
// itself: the message goes into the shared err, the set is freed in both cases, and the driver
// decides what follows.
void TStructOnline::zir_savetstruct(const QString& Name)
{
    QString& err = ErrMsg();
    try {
        WriteLine(QStringLiteral(" Updating TStruct :") + Name);
        PrepareDesignerStruct(QStringLiteral("ad__t"));
        const TXMLNode props = xnode.ChildNodes().First();
        const auto set = [this](const char* f, const QString& v) { SetDesignerValue(QLatin1String(f), 1, v); };
        set("structname", QStringLiteral("ad__t"));
        set("ntransid", Name);
        set1->Compute(QStringLiteral("replacechar"));
        set("fcharcheck", QStringLiteral("T"));
        set("validchk", QStringLiteral("T"));
        set("caption", sdef->Caption);
        set("fieldcount", QString::number(sdef->fcount));
        SetMenuDetails(QStringLiteral("t") + Name);
        set("menuposition", sMenuPos);
        set("menulist", sMenuList);
        set("pageid", sPageId);
        set("isacoretrans", sCoreTrans);
        set1->Compute(QStringLiteral("pcaptitle"));
        const bool track = sdef->track_chng;
        set("ttrackchanges", Flag(track));
        set("trackchanges", Word(track));
        // "Selected Users" needs both tracking and an a6 element whose ausers is "t"; in all other
        // cases the record says "All Users".
        const TXMLNode a6 = Child(props, QStringLiteral("a6"));
        set("trackchangesmadeby", track && a6 && a6.Attributes(QStringLiteral("ausers")) == QLatin1String("t")
                                      ? QStringLiteral("Selected Users")
                                      : QStringLiteral("All Users"));
        // Counts elements only, so the user rows are numbered 1, 2, 3 without gaps whatever other
        // nodes lie between them.
        int rows = 0;
        if (const TXMLNode users = Child(a6, QStringLiteral("a21")))
            for (const TXMLNode& u : users.ChildNodes())
                if (u.NodeType() == ntElement)
                    SetDesignerValue(QStringLiteral("selected_user"), ++rows, u.Text());
        set("trackchangesfield", track && !sdef->TrackAllFields ? QStringLiteral("Selected Fields") : QStringLiteral("All Fields"));
        int frows = 0;
        for (int i = 0; sdef->TrackFieldsList && i < sdef->TrackFieldsList->Count(); ++i)
            SetDesignerValue(QStringLiteral("fields"), ++frows, sdef->TrackFieldsList->Strings(i));
        // The user and field lists are numbered independently from 1, so mastertransid is computed
        // up to the longer of the two: two users and five fields make five rows.
        for (int r = 1; r <= std::max(rows, frows); ++r)
            set1->Compute(QStringLiteral("mastertransid"), r);
        set("tattachment", Flag(sdef->attach));
        set("attachment", Word(sdef->attach));
        set("tlistview", Flag(sdef->ListView));
        set("listview", Word(sdef->ListView));
        set("schema", sdef->SchemaName);
        set("tworkflow", Flag(sdef->WorkFlow));
        set("workflow", Word(sdef->WorkFlow));
        if (!sdef->savecontrol.isEmpty()) {
            set("savecontrolfielddl", FieldLabel(Name, sdef->savecontrol));
            set("savecontrolfield", sdef->savecontrol);
        }
        if (!sdef->delcontrol.isEmpty()) {
            set("deletecontrolfielddl", FieldLabel(Name, sdef->delcontrol));
            set("deletecontrolfield", sdef->delcontrol);
        }
        set1->Compute(QStringLiteral("cstring"));
        set("allfillgrids", QString());
        set("allgenmaps", QString());
        set("allmdmaps", QString());
        set("purpose", Lines(Child(props, QStringLiteral("a59"))).trimmed().left(1000));
        set("triggergmap", QStringLiteral("F"));
        const QString layout = LowerCase(Child(xnode, QStringLiteral("iframes")).Attributes(QStringLiteral("layout")));
        set("layouttype", layout == QLatin1String("tabbed")                 ? QStringLiteral("Tabbed")
                          : layout == QLatin1String("header tabbed")        ? QStringLiteral("Header Tabbed")
                          : layout == QLatin1String("header tabbed footer") ? QStringLiteral("Header Tabbed Footer")
                                                                            : QStringLiteral("Default"));
        SaveSet1();
        // The id exists once the record has been saved and is read before the set is freed. The
        // dc, md map, gen map, fill grid and script steps store it as qvpdef_tstructid.
        TstructTblId = set1->Def->LastSavedRecordid;
    } catch (const std::exception& e) {
        err = ErrorMessage(e);
    }
    FreeDesignerStruct();
    if (!err.isEmpty()) {
        LogFailure(QStringLiteral("zir_savetstruct"), err);
        err = QStringLiteral("Error in tstruct - ") + Name + QStringLiteral(": ") + err;
        WriteLine(err);
    }
}

void TStructOnline::zir_saveDC(const QString& Name)
{
    QString& err = ErrMsg();
    // Declared outside the try block so that the message can name the frame at which the loop
    // stopped.
    QString dcName;
    try {
        PrepareDesignerStruct(QStringLiteral("ad__d"));
        dcRecIds->Clear();
        QStringList dcs;
        for (const auto& fr : sdef->frames) {
            dcName = QStringLiteral("dc") + QString::number(fr->FrameNo);
            WriteLine(QStringLiteral("  Updating DC: ") + dcName);
            inode = Child(xnode, dcName);
            if (!inode)
                throw EQvError(QStringLiteral("The frame ") + dcName + QStringLiteral(" has no element in the structure definition"));
            const auto set = [this](const char* f, const QString& v) { SetDesignerValue(QLatin1String(f), 1, v); };
            set("structname", QStringLiteral("ad__d"));
            set("temptst", QString());
            set("stransid", Name);
            set("qvpdef_tstructid", Num(TstructTblId));
            set("ctdc", QString::number(fr->FrameNo));
            set("name", dcName);
            set("caption", fr->caption);
            set("oldtablename", QString());
            set("dupchk_dccaption", Name + fr->caption);
            set("tablename", fr->TableName);
            set("toldtablename", fr->TableName);
            set1->Compute(QStringLiteral("replacechar"));
            set("fcharcheck", QStringLiteral("T"));
            set("validchk", QStringLiteral("T"));
            set("dropdc", QStringLiteral("F"));
            set("field_maxnum", QString::number(fr->FieldCount));
            set("type", QStringLiteral("DC"));
            set("asgrid", Flag(fr->AsGrid));
            set("allowchange", Flag(fr->AllowChange));
            set("allowempty", Flag(fr->AllowEmpty));
            set("adddcrows", Flag(fr->AllowAddRow));
            set("deletedcrows", Flag(fr->AllowDeleteRow));
            set("popup", Flag(fr->Popup));
            const QString purpose = Lines(Child(inode, QStringLiteral("a59"))).trimmed();
            if (!purpose.isEmpty())
                set("purpose", purpose.left(500));
            set("tdcs", dcs.join(QLatin1Char(',')));
            // The frame joins the list between the two calls that use it, so tdcs names the frames
            // before this one and alldcs includes it: for the third frame "dc1,dc2" and
            // "dc1,dc2,dc3".
            dcs << dcName;
            set("alldcs", dcs.join(QLatin1Char(',')));
            set1->Compute(QStringLiteral("replacechar"));
            set("dcflag", QStringLiteral("F"));
            SaveSet1();
            // Kept as "dc1=" plus the id, which SaveNormalField reads back with Values to fill
            // dcid.
            dcRecIds->Add(dcName + QLatin1Char('=') + Num(set1->Def->LastSavedRecordid));
        }
    } catch (const std::exception& e) {
        err = ErrorMessage(e);
    }
    FreeDesignerStruct();
    if (!err.isEmpty()) {
        LogFailure(QStringLiteral("dswb_saveDC"), err);
        err = QStringLiteral("Error in - ") + dcName + QStringLiteral(": ") + err;
        WriteLine(err);
    }
}

void TStructOnline::zir_saveflds(const QString& Name)
{
    QString& err = ErrMsg();
    QString fieldName;
    try {
        PrepareDesignerStruct(QStringLiteral("NF_AG"));
        // The select-field structure comes with the select field records; until then a select
        // field cannot be converted.
        const bool selectKit = TDesignerKit::Find(QStringLiteral("mntss")) != nullptr;
        if (selectKit)
            PrepareFieldStruct(QStringLiteral("mntss"));
        // The validator's parser has to know the source fields when it meets an expression, and
        // gets them through RegisterSourceFields. The hook is installed after Prepare, on both
        // sets; the null test covers a set without a validator.
        const auto bind = [this](TValidate* v) {
            if (v)
                v->RegisterFieldsFromSdef = [this](const QString& n, TEVAL* p) { RegisterSourceFields(n, p); };
        };
        bind(set1->Validate.get());
        bind(set2->Validate.get());
        xnode = sdef->XML()->DocumentElement();
        for (const auto& f : sdef->flds) {
            fieldName = f->FieldName;
            WriteLine(QStringLiteral(" Updating Field :") + fieldName);
            // SaveNormalField works on this member, so it must point to the field's element before
            // the call. Null is possible; Prop and Lines then read as empty.
            inode = Child(xnode, fieldName);
            if (Prop(inode, QStringLiteral("a6")) == QLatin1String("select")) {
                if (!selectKit)
                    throw EQvError(QStringLiteral("Select fields are not converted yet"));
                // Select fields are saved from set2, and the continue keeps the ordinary path from
                // writing the same field again through set1.
                SaveSelectField(Name, f.get());
                set2->SaveData(*MainQryStrList);
                continue;
            }
            SaveNormalField(Name, f.get());
            SaveSet1();
        }
    } catch (const std::exception& e) {
        err = ErrorMessage(e);
    }
    FreeDesignerStruct();
    FreeFieldStruct();
    if (!err.isEmpty()) {
        LogFailure(QStringLiteral("zir_saveflds"), err);
        err = QStringLiteral("Error in - ") + fieldName + QStringLiteral(": ") + err;
        WriteLine(err);
    }
}

// Fills row 1 of set1 for a single ordinary field; zir_saveflds saves it afterwards. Relies on
// inode being the field's element, on dcRecIds from zir_saveDC and on set1 being prepared for
// NF_AG.
void TStructOnline::SaveNormalField(const QString& Name, TFld* fd)
{
    const auto set = [this](const char* f, const QString& v) { SetDesignerValue(QLatin1String(f), 1, v); };
    const auto compute = [this](const char* f) { set1->Compute(QLatin1String(f)); };
    const QString t = LowerCase(fd->DataType.left(1));
    // A frame number the definition does not know leaves fr null: the grid flags become "F" and
    // the caption part is empty, so frame 3 shows as "(dc3)".
    const pfrm fr = sdef->FrameOfNo(fd->FrameNo);
    const QString dc = QStringLiteral("dc") + QString::number(fd->FrameNo);
    set("structname", QStringLiteral("NF_AG"));
    set("stransid", Name);
    set("formcaption", sdef->Caption);
    // The first type letter decides, and decimals split the numeric case: n with Dec 0 is a Whole
    // Number, with Dec 2 a Decimal Number. Letters other than n, d, i and t count as character
    // fields.
    QString custom;
    if (t == QLatin1String("n"))
        custom = fd->Dec < 1 ? QStringLiteral("Whole Number") : QStringLiteral("Decimal Number");
    else if (t == QLatin1String("d"))
        custom = QStringLiteral("Date");
    else if (t == QLatin1String("i"))
        custom = QStringLiteral("Image");
    else if (t == QLatin1String("t"))
        custom = QStringLiteral("Large Text");
    else
        custom = fd->ModeofEntry == QLatin1String("autogenerate") ? QStringLiteral("Auto Generate") : QStringLiteral("Simple Text");
    set("customdatatype", custom);
    set("cdatatype", fd->CustType.isEmpty() ? QStringLiteral("NA") : fd->CustType);
    set("name", fd->FieldName);
    compute("replacechar");
    set("fcharcheck", QStringLiteral("T"));
    set("validchk", QStringLiteral("T"));
    set("caption", fd->DefCaption);
    set("dcselect", (fr ? fr->caption : QString()) + QStringLiteral("(dc") + QString::number(fd->FrameNo) + QLatin1Char(')'));
    set("dcname", dc);
    set("asgrid", Flag(fr && fr->AsGrid));
    set("assgrid", Flag(fr && fr->AsGrid));
    set("ctdc", QString::number(fd->FrameNo));
    set("numone", QStringLiteral("1"));
    const QString dcid = dcRecIds->Values(dc);
    set("dcid", dcid.isEmpty() ? QStringLiteral("0") : dcid);
    compute("field_maxnum");
    set("datatype", t == QLatin1String("n")   ? QStringLiteral("Numeric")
                    : t == QLatin1String("d") ? QStringLiteral("Date/Time")
                    : t == QLatin1String("i") ? QStringLiteral("Image")
                    : t == QLatin1String("t") ? QStringLiteral("Text")
                                              : QStringLiteral("Character"));
    const QString width = t == QLatin1String("t") ? QStringLiteral("99999") : QString::number(fd->Width);
    set("customdatawidth", width);
    set("datawidth", width);
    set("fdecimal", QString::number(fd->Dec));
    set("dbdecimal", QString::number(fd->Dec));
    set("savevale", Flag(fd->SaveValue));
    const QString purpose = Lines(Child(inode, QStringLiteral("a59"))).trimmed();
    if (!purpose.isEmpty())
        set("purpose", purpose.left(100));
    set("ads_trigger", QStringLiteral("F"));
    set("dupchkname", Name + fd->FieldName);
    // Known modes are matched without regard to case and written in one spelling, so "FILL"
    // becomes "Fill". An empty mode becomes "Accept", and an unknown one is stored as it stands.
    // The raw text is kept beside the lower-cased one for that last case.
    const QString a6 = Prop(inode, QStringLiteral("a6"));
    const QString mode = LowerCase(a6);
    set("modeofentry", mode == QLatin1String("calculate")      ? QStringLiteral("Calculate")
                       : mode == QLatin1String("fill")         ? QStringLiteral("Fill")
                       : mode == QLatin1String("autogenerate") ? QStringLiteral("AutoGenerate")
                       : mode == QLatin1String("accept")       ? QStringLiteral("Accept")
                       : a6.isEmpty()                          ? QStringLiteral("Accept")
                                                               : a6);
    set("Qvp_Web_SqlExp_Val_Def_RestRad", QStringLiteral("online"));
    // Fill fields carry the link to their master field. When the linked field is not in the
    // definition its name is used for both halves of the label.
    if (fd->ModeofEntry == QLatin1String("fill")) {
        compute("master");
        const pFld link = sdef->GetField(fd->LinkField);
        set("masterdl", link ? (link->DefCaption.isEmpty() ? link->FieldName : link->DefCaption) + QStringLiteral("-(")
                                   + link->FieldName + QLatin1Char(')')
                             : fd->LinkField + QStringLiteral("-(") + fd->LinkField + QLatin1Char(')'));
        set("master", fd->LinkField);
        set("source", fd->SourceField);
        set("suggestive_fill", Flag(fd->Suggestive));
        set("sourcetable", fd->Sourcetable);
        // Each value is computed and then written back through SetDesignerValue, so it is stored
        // the way the explicitly set fields are.
        for (const char* f : {"v_sql", "splitcolumns"}) {
            compute(f);
            set(f, set1->Def->GetFieldValue(QLatin1String(f), 1));
        }
    } else {
        set("suggestive", Flag(fd->Suggestive));
    }
    const QString sql = Joined(fd->SQL.get());
    set("sql_editor_detail", sql);
    set("refreshonsave", Flag(fd->Refresh));
    set("autoselect", Flag(fd->Autoselect));
    set("exp_editor_expression", fd->cexp.trimmed());
    set("exp_editor_validateexpression", fd->cvalexp.trimmed());
    set("allowempty", Flag(fd->Empty));
    set("allowduplicate", fd->NoDuplicate ? QStringLiteral("F") : QStringLiteral("T"));
    set("onlypositive", Flag(fd->OnlyPositive));
    set("clienvalidation", Flag(fd->ClientValidation));
    set("readonly", Flag(fd->readonly));
    set("dupchk", Name + fd->FieldName);
    set("type", QStringLiteral("Field"));
    set("setcarry", Flag(fd->SetCarry));
    set("sorderno", QString::number(fd->contorderno));
    set("fldordno", QString::number(fd->contorderno));
    set("hidden", Flag(fd->hidden));
    set("hideinsearch", Flag(fd->hidden));
    set("applycomma", Flag(fd->ApplyComma));
    set("tabstop", Flag(fd->Tabstop));
    // A blank mask is stored as "No Mask". Trimming is for the test alone; a real mask keeps its
    // blanks.
    const QString mask = fd->Mask.trimmed().isEmpty() ? QStringLiteral("No Mask") : fd->Mask;
    set("mask", mask);
    set("masking", mask);
    set("pattern", fd->Pattern);
    set("pwdchar", fd->pwchar ? QString(QLatin1Char(fd->pwchar)) : QString());
    compute("fdetails");
    compute("frules");
    set("hint", fd->Hint);
    set("searchsql", Joined(fd->SearchSQL.get()));
    set("displaydetails", Joined(fd->displaydetail.get()));
    // componenttype and separator are written for two cases: "cb" gives a Check box, and a text
    // field with no component type a Memo. Other component types set neither.
    QString component;
    if (fd->ComponentType == QLatin1String("cb"))
        component = QStringLiteral("Check box");
    else if (fd->ComponentType.isEmpty() && t == QLatin1String("t"))
        component = QStringLiteral("Memo");
    if (!component.isEmpty()) {
        set("componenttype", component);
        set("separator", fd->Separator);
    }
    if (mode != QLatin1String("autogenerate")) {
        set("Def_Sequence", QString());
    } else if (const TXMLNode a7 = Child(inode, QStringLiteral("a7"))) {
        QStringList entries;
        if (const TXMLNode a41 = Child(a7, QStringLiteral("a41")))
            for (const TXMLNode& r : a41.ChildNodes()) {
                if (r.NodeType() != ntElement)
                    continue;
                QStringList parts;
                // A missing child still adds an empty part, so each value keeps its place among
                // the five.
                for (const char* code : {"a42", "a53", "a44", "a45", "a54"})
                    parts << Prop(r, QLatin1String(code));
                entries << parts.join(QLatin1Char('|'));
            }
        set("Def_Sequence", entries.join(QLatin1Char('^')));
    }
}

// Writes one record for each child of the root whose cat is mdmap, reading the settings from its
// coded children. Labels come from two places: fields of the master structure through FieldLabel,
// which queries the source application, and fields of this structure through DisplayLabel.
void TStructOnline::zir_saveMDMaps(const QString& Name)
{
    QString& err = ErrMsg();
    QString element;
    try {
        PrepareDesignerStruct(QStringLiteral("ad_md"));
        const TXMLNode first = sdef->frames.empty() ? TXMLNode() : Child(xnode, QStringLiteral("dc1"));
        const QString firstCaption = sdef->frames.empty() ? QString() : sdef->frames.front()->caption;
        for (const TXMLNode& n : xnode.ChildNodes()) {
            if (!IsGenMapElement(n, "mdmap"))
                continue;
            // The number in ctmd is cut from this name after its first five characters, so mdmap12
            // gives "12".
            element = n.NodeName();
            WriteLine(QStringLiteral("  Updating mdmap: ") + element);
            const auto set = [this](const char* f, const QString& v) { SetDesignerValue(QLatin1String(f), 1, v); };
            const auto p = [&n](const char* code) { return Prop(n, QLatin1String(code)); };
            const QString master = p("a3");
            set("structname", QStringLiteral("ad_md"));
            set("stransid", Name);
            set("qvpdef_tstructid", Num(TstructTblId));
            set("ctmd", element.mid(5, 3));
            set("name", element);
            set("caption", p("a2"));
            set("dcselect", firstCaption + QStringLiteral("(dc1)"));
            set("dcname", QStringLiteral("dc1"));
            set("ctdc", QStringLiteral("100"));
            set1->Compute(QStringLiteral("field_maxnum"));
            set("mastertransid", master);
            set("mastertransaction", StructureLabel(master));
            set("masterfielddl", FieldLabel(master, p("a4")));
            set("masterfield", p("a4"));
            set("masterfielddec", p("a14"));
            set("detailfield", p("a5"));
            set("detailfielddl", DisplayLabel(p("a5")));
            set("mastersearchfield", p("a6"));
            set("mastersearchfielddl", FieldLabel(master, p("a6")));
            set("detailsearchfield", p("a7"));
            set("detailsearchfielddl", DisplayLabel(p("a7")));
            set("mastertable", p("a8"));
            set("updatetype", p("a9"));
            set("controlfield", p("a11"));
            set("controlfielddl", p("a11").isEmpty() ? QString() : DisplayLabel(p("a11")));
            const TXMLNode a15 = Child(n, QStringLiteral("a15"));
            if (a15 && a15.ChildNodes().Count() > 0)
                set("maptext", TrimControls(Lines(a15)));
            const QString purpose = TrimControls(Lines(Child(n, QStringLiteral("a59"))));
            if (!purpose.isEmpty())
                set("purpose", purpose.left(100));
            set("DefinebyScript", p("a16") == QLatin1String("True") ? QStringLiteral("Yes") : QStringLiteral("No"));
            set("extended", Flag(p("a16") == QLatin1String("True")));
            set("append", Flag(p("a12") == QLatin1String("True")));
            set("initondel", Flag(p("a13") == QLatin1String("True")));
            set("onapprove", Flag(p("a17") == QLatin1String("True")));
            set("onreject", Flag(p("a18") == QLatin1String("True")));
            set("dupchk", Name + element);
            for (const char* f : {"tmdmap", "allmdmaps", "mdmapflag", "fdetails"})
                set1->Compute(QLatin1String(f));
            SaveSet1();
        }
        (void)first;
    } catch (const std::exception& e) {
        err = ErrorMessage(e);
    }
    FreeDesignerStruct();
    if (!err.isEmpty()) {
        LogFailure(QStringLiteral("zir_saveMDMaps"), err);
        err = QStringLiteral("Error in - ") + element + QStringLiteral(": ") + err;
        WriteLine(err);
    }
}

pfrm TStructOnline::FrameOfDc(const QString& dcName) const
{
    // The whole number after "dc": its first two digits alone would take frame 100 for frame 10.
    const int no = StrToInt(dcName.mid(2));
    // The number is a position in frames, counted from 1, and not a search by FrameNo, so the
    // frames must be held in number order. The message counts from 0: dc5 in a structure of three
    // frames raises "List index out of bounds (4)".
    if (no < 1 || no > int(sdef->frames.size()))
        throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(no - 1));
    return sdef->frames[size_t(no - 1)].get();
}

QString TStructOnline::FrameLabel(const QString& dcName) const
{
    // An empty name is allowed and gives an empty label, where FrameOfDc would raise. Frame 2 with
    // caption Items gives "Items(dc2)".
    if (dcName.isEmpty())
        return QString();
    const pfrm fr = FrameOfDc(dcName);
    return fr->caption + QStringLiteral("(dc") + QString::number(fr->FrameNo) + QLatin1Char(')');
}

// Works like zir_saveMDMaps for children whose cat is genmap, with the difference that a gen map
// also has grid rows, which SaveGenMapRows adds before the record is saved.
void TStructOnline::zir_saveGenMaps(const QString& Name)
{
    QString& err = ErrMsg();
    QString element;
    try {
        PrepareDesignerStruct(QStringLiteral("ad_ge"));
        for (const TXMLNode& n : xnode.ChildNodes()) {
            if (!IsGenMapElement(n, "genmap"))
                continue;
            element = n.NodeName();
            WriteLine(QStringLiteral("  Updating GenMap: ") + element);
            const auto set = [this](const char* f, const QString& v) { SetDesignerValue(QLatin1String(f), 1, v); };
            const auto p = [&n](const char* code) { return Prop(n, QLatin1String(code)); };
            // An empty dc is accepted: FrameLabel returns an empty label and Posttype falls to one
            // transaction in the target. A dc shown as a grid posts one transaction for every row.
            const QString target = p("a3"), dc = p("a4");
            set("structname", QStringLiteral("ad_ge"));
            set("stransid", Name);
            set("qvpdef_tstructid", Num(TstructTblId));
            set("ctgm", p("a1").right(1));
            set("name", p("a1"));
            set("caption", p("a2"));
            set("dcselect", FrameLabel(dc));
            set("tempfill", dc);
            set("dcname", dc);
            set("ctdc", QStringLiteral("200"));
            set1->Compute(QStringLiteral("field_maxnum"));
            set("targettrasid", target);
            set("targettstruct", StructureLabel(target));
            set("basedondc", dc);
            set("Posttype", !dc.isEmpty() && FrameOfDc(dc)->AsGrid
                                ? QStringLiteral("Post one transaction for every row in ") + dc.trimmed()
                                : QStringLiteral("Post one transaction in target"));
            const QString control = p("a5").trimmed();
            if (!control.isEmpty())
                set("controlfieldnameddl", DisplayLabel(control));
            // A control field known to the definition is stored in the definition's spelling, an
            // unknown one as written in the map.
            const pFld controlFld = control.isEmpty() ? nullptr : sdef->GetField(control);
            set("controlfieldname", controlFld ? controlFld->FieldName : control);
            set1->Compute(QStringLiteral("schemaoftargetddl"));
            set1->Compute(QStringLiteral("schemaoftarget"));
            // The two flags are stored one by one and also combined into Postevent: both set gives
            // "On Approve & reject", neither gives "Default".
            const bool approve = p("a17") == QLatin1String("True"), reject = p("a18") == QLatin1String("True");
            set("active", Flag(p("a6") == QLatin1String("True")));
            set("onapprove", Flag(approve));
            set("onreject", Flag(reject));
            set("Postevent", approve && reject ? QStringLiteral("On Approve & reject")
                             : approve         ? QStringLiteral("On approve only")
                             : reject          ? QStringLiteral("On reject only")
                                               : QStringLiteral("Default"));
            for (const char* f : {"tgmap", "allgenmaps", "gmapflag"})
                set1->Compute(QLatin1String(f));
            set("dupchk", Name + element);
            set1->Compute(QStringLiteral("fdetails"));
            set1->Compute(QStringLiteral("frules"));
            set("purpose", TrimControls(Lines(Child(n, QStringLiteral("a59")), false)));
            set("onpost", TrimControls(Lines(Child(n, QStringLiteral("a9")))));
            SaveGenMapRows(n, target);
            SaveSet1();
        }
    } catch (const std::exception& e) {
        err = ErrorMessage(e);
    }
    FreeDesignerStruct();
    if (!err.isEmpty()) {
        LogFailure(QStringLiteral("zir_saveGenMaps"), err);
        err = QStringLiteral("Error in - ") + element + QStringLiteral(": ") + err;
        WriteLine(err);
    }
}

// Adds the field lines of one gen map to the record being built in set1 and leaves saving to the
// caller.
void TStructOnline::SaveGenMapRows(const TXMLNode& genmap, const QString& target)
{
    // The target structure's field captions, read once per gen map.
    std::unique_ptr<TXDS> fxds(Qvprovider->dbm->GetXDS(nullptr));
    fxds->SetBuffered(true);
    fxds->CDS->SetCommandText(fldQry);
    fxds->CDS->Params()[0].SetAsString(LowerCase(target));
    fxds->open();
    // Returns the label of a target field from the rows already read, ignoring case; a field the
    // target lacks is shown as its name twice.
    const auto targetLabel = [&fxds](const QString& t) {
        TClientDataSet& cds = *fxds->CDS;
        for (cds.First(); !cds.Eof(); cds.Next())
            if (cds.FieldByName(QStringLiteral("fname"))->AsString().compare(t, Qt::CaseInsensitive) == 0)
                return cds.FieldByName(QStringLiteral("caption"))->AsString();
        return t + QStringLiteral("-(") + t + QLatin1Char(')');
    };
    const auto set = [this](const char* f, int row, const QString& v) { SetDesignerValue(QLatin1String(f), row, v); };
    // Two lists kept in step: a control field and the trow of the first line that named it. Lines
    // with c1 in row 1, c1 in row 2 and c2 in row 3 give c1 with 1 and c2 with 3.
    QStringList controls, controlRows;
    // Overwritten by each line, so the last line's group is the one written to groupfield.
    QString group;
    int row = 0;
    if (const TXMLNode map = Child(genmap, QStringLiteral("a8")))
        for (const TXMLNode& line : map.ChildNodes()) {
            if (line.NodeType() != ntElement)
                continue;
            ++row;
            // The element's name is the target field and its text is the source.
            const QString t = line.NodeName(), src = line.Text();
            const QString type = LowerCase(line.Attributes(QStringLiteral("type")));
            const QString srow = line.Attributes(QStringLiteral("srow")), trow = line.Attributes(QStringLiteral("trow"));
            // A value line whose srow is "0" is a "Grid Value", with another srow a "Value"; a
            // type other than field or value is an "Id".
            const QString from = type == QLatin1String("field")   ? QStringLiteral("Field")
                                 : type == QLatin1String("value") ? (srow == QLatin1String("0") ? QStringLiteral("Grid Value")
                                                                                                 : QStringLiteral("Value"))
                                                                  : QStringLiteral("Id");
            set("sourcefrom", row, from);
            const bool isField = from == QLatin1String("Field");
            set("sourcedl", row, isField ? DisplayLabel(src) : from);
            // A source is stored in one of two columns, fsource for a field and source for a value
            // or id, and the other column is set to empty.
            if (isField) {
                set("fsource", row, src);
                set("source", row, QString());
            } else {
                set("fsource", row, QString());
                set("source", row, src);
            }
            set("targetfielddl", row, targetLabel(t));
            set("targetfield", row, t);
            if (isField) {
                const pFld f = sdef->GetField(src);
                set("issourcekeyfield", row, Flag(f && f->SourceKey));
            }
            set("sourcedcasgridui", row, srow == QLatin1String("0") ? QStringLiteral("Yes") : QStringLiteral("No"));
            set1->Compute(QStringLiteral("sourcedcasgrid"), row);
            set("targetrow", row, trow);
            const QString control = line.Attributes(QStringLiteral("control"));
            if (!control.isEmpty() && !controls.contains(control)) {
                controls << control;
                controlRows << trow;
            }
            group = line.Attributes(QStringLiteral("group"));
        }
    fxds->close();
    set("groupfield", 1, group);
    for (int k = 0; k < controls.size(); ++k) {
        set("rowcontrolfield", k + 1, controls[k]);
        set("rowcontrolfielddl", k + 1, DisplayLabel(controls[k]));
        set("rtargetrow", k + 1, controlRows[k]);
    }
}

// Takes its grids from the parsed definition, sdef->fgs, where the map steps walk the XML; the
// grid's element is looked up just for the purpose text.
void TStructOnline::zir_saveFillgrid(const QString& Name)
{
    QString& err = ErrMsg();
    QString caption;
    try {
        PrepareDesignerStruct(QStringLiteral("ad_fg"));
        for (size_t p = 0; p < sdef->fgs.size(); ++p) {
            const TFg& g = *sdef->fgs[p];
            caption = g.name;
            WriteLine(QStringLiteral("  Updating Fillgrid: ") + g.name);
            const auto set = [this](const char* f, const QString& v) { SetDesignerValue(QLatin1String(f), 1, v); };
            const auto compute = [this](const char* f) { set1->Compute(QLatin1String(f)); };
            // The number is cut from the name after eight characters, so fillgrid12 gives "12".
            // When that part holds a character other than a digit, the grid's position is used,
            // "3" for the third.
            const QString part = g.fname.mid(8, 3);
            const bool digits = std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); });
            set("structname", QStringLiteral("ad_fg"));
            set("stransid", Name);
            set("qvpdef_tstructid", Num(TstructTblId));
            set("ctfg", digits ? part : QString::number(p + 1));
            set("name", g.fname);
            set("caption", g.name);
            set("dcselect", FrameLabel(g.TargetDcName));
            set("tempfill", g.TargetDcName);
            set("dcname", g.TargetDcName);
            compute("replacechar");
            set("fcharcheck", QStringLiteral("T"));
            set("validchk", QStringLiteral("T"));
            set("purpose", TrimControls(Lines(Child(Child(xnode, g.fname), QStringLiteral("a59")))));
            set("ctdc", QStringLiteral("100"));
            compute("field_maxnum");
            set("type", QStringLiteral("Fill Grid"));
            set("Qvp_Web_SqlExp_Val_Def_RestRad", QStringLiteral("online"));
            set("sql_editor_sql", g.q ? g.q->CDS->CommandText().trimmed() : QString());
            // The values stay raw: the script's lines are escaped once when it is written.
            compute("filtersql");
            compute("proc_cal");
            set("targetdc", g.TargetDcName);
            set("multiselect", Flag(g.MultiSelect));
            set("AutoShow", Flag(g.AutoShow));
            set("vvalidate", Flag(g.ValidateRow));
            set("executeonsave", Flag(g.ExecuteOnSave));
            set("firmbind", Flag(g.firmbind));
            set("sourcedc", g.SourceDcName);
            // The details name the target and source frames: computed once both are set.
            compute("fdetails");
            set("selecton", g.SelectOn);
            set("footerstring", g.FooterStr);
            set("exp_editor_validateexpression", g.VExp);
            set("addrows", g.cAddRows);
            set("autoselectallrows", Flag(g.SelectAllRows));
            for (const char* f : {"tfillgrid", "allfillgrids", "fgflag"})
                compute(f);
            set("dupchk", Name + g.fname);
            set("grpfield", g.Groupfield);
            const TStringList* caps = g.Caps.get();
            // One grid row for each map line. "qty=squantity" sets target qty and source
            // squantity; the split is at the first "=", and a line without one is a target with an
            // empty source.
            for (int i = 0; g.Map && i < g.Map->Count(); ++i) {
                const int row = i + 1;
                const QString line = g.Map->Strings(i);
                const int eq = int(line.indexOf(QLatin1Char('=')));
                const QString target = eq < 0 ? line : line.left(eq);
                SetDesignerValue(QStringLiteral("htransid"), row, Name);
                SetDesignerValue(QStringLiteral("sourcefield"), row, eq < 0 ? QString() : line.mid(eq + 1));
                QString capValue;
                // Captions go by position: entry i belongs to map line i, and the text after its
                // first "=" is the caption. An absent or empty list gives empty captions.
                if (caps && caps->Count() > 0) {
                    const QString c = caps->Strings(i);
                    const int ceq = int(c.indexOf(QLatin1Char('=')));
                    capValue = ceq < 0 ? QString() : c.mid(ceq + 1);
                }
                SetDesignerValue(QStringLiteral("sourcecaption"), row, capValue);
                SetDesignerValue(QStringLiteral("targetfield"), row, target);
                SetDesignerValue(QStringLiteral("targetfielddl"), row, DisplayLabel(target));
            }
            SaveSet1();
        }
    } catch (const std::exception& e) {
        err = ErrorMessage(e);
    }
    FreeDesignerStruct();
    if (!err.isEmpty()) {
        LogFailure(QStringLiteral("zir_saveFillgrid"), err);
        err = QStringLiteral("Error in - ") + caption + QStringLiteral(": ") + err;
        WriteLine(err);
    }
}

void TStructOnline::zir_saveScript(const QString& Name)
{
    QString& err = ErrMsg();
    QString scriptName;
    PrepareDesignerStruct(QStringLiteral("ad_s"));
    // ForEachScript returns the error text where the other steps catch an exception. It is also
    // handed scriptName, which the lambda reads by reference and the error line uses afterwards. A
    // script named script12 gets ctflg "12", cut after the first six characters.
    err = ForEachScript(qvp, xnode, [&](const TXMLNode& s) {
        const auto set = [this](const char* f, const QString& v) { SetDesignerValue(QLatin1String(f), 1, v); };
        const QString apply = s.Attributes(QStringLiteral("apply")), on = s.Attributes(QStringLiteral("applyon"));
        set("structname", QStringLiteral("ad_s"));
        set("stransid", Name);
        set("qvpdef_tstructid", Num(TstructTblId));
        set("control_type", Flag(LowerCase(s.Attributes(QStringLiteral("formcontrol"))) == QLatin1String("true")));
        set("event", apply);
        set("type", QStringLiteral("Qv Script"));
        set1->Compute(QStringLiteral("fldflg"));
        set("object", on);
        set("ctflg", scriptName.mid(6, 4).trimmed());
        set("ctdc", QStringLiteral("400"));
        set("name", scriptName);
        set("caption", s.Attributes(QStringLiteral("cap")));
        set("exp_editor_script", DesignerScriptText(s));
        set("active", QStringLiteral("T"));
        set1->Compute(QStringLiteral("sorderno"));
        set("fdetails", QStringLiteral("Scripts:Qv Script ,Event :") + apply + QStringLiteral(" ,Field :") + on
                            + QStringLiteral(",purpose:"));
        SaveSet1();
    }, scriptName);
    FreeDesignerStruct();
    if (!err.isEmpty()) {
        LogFailure(QStringLiteral("zir_saveScript"), err);
        err = QStringLiteral("Error in - ") + scriptName + QStringLiteral(": ") + err;
        WriteLine(err);
    }
}

// ---- Toolbar buttons and actions ----------------------------------------------------------------

void TStructOnline::CreateQvActionTable()
{
    ::CreateQvActionTable(qvp);
}

// Queues one insert into qvaction for each action element, without a designer structure: the row
// is built with Append and Submit, turned into text and put in the statement list.
void TStructOnline::zir_saveActionData(const QString& Name)
{
    QString& err = ErrMsg();
    const auto trace = [this](const QString& s) { Trace(s); };
    trace(QStringLiteral("zir_saveActionData starts."));
    CreateQvActionTable();
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    try {
        for (const TXMLNode& n : xnode.ChildNodes()) {
            if (n.NodeType() != ntElement || n.NodeName() != QLatin1String("actions")
                || n.Attributes(QStringLiteral("cat")) != QLatin1String("actions"))
                continue;
            trace(QStringLiteral("Updating Structure XML actions node data to QvActions table."));
            x->close();
            for (const TXMLNode& a : n.ChildNodes()) {
                if (a.NodeType() != ntElement)
                    continue;
                x->Append(QStringLiteral("qvaction"));
                x->Submit(QStringLiteral("actionname"), a.NodeName(), QStringLiteral("c"));
                x->Submit(QStringLiteral("structname"), Name, QStringLiteral("c"));
                x->Submit(QStringLiteral("structtype"), a.Attributes(QStringLiteral("type")), QStringLiteral("c"));
                x->Submit(QStringLiteral("actnode"), a.XML(), QStringLiteral("c"));
                MainQryStrList->Add(x->GenerateInsertQuery(QStringLiteral("qvaction")));
                // Closing after the statement is generated ends the appended row, so the next
                // action starts a row of its own.
                x->close();
            }
        }
    } catch (const std::exception& e) {
        err = ErrorMessage(e);
        trace(QStringLiteral("Error in zir_saveActionData ") + err);
    }
    if (!err.isEmpty()) {
        LogFailure(QStringLiteral("zir_saveActionData"), err);
        err = QStringLiteral("Error in - ") + Name + QStringLiteral(": ") + err;
        WriteLine(err);
    }
    trace(QStringLiteral("zir_saveActionData ends."));
}

// Queues one insert into qvtoolbar for each btn element below a comps element of the root.
// SubmitButtonHead and SubmitButtonTail are called around the columns set here, which place the
// button.
void TStructOnline::zir_saveCompData(const QString& Name)
{
    QString& err = ErrMsg();
    const auto trace = [this](const QString& s) { Trace(s); };
    trace(QStringLiteral("zir_saveCompData starts."));
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    const QString c = QStringLiteral("c");
    try {
        const TXMLNode root = sdef->XML()->DocumentElement();
        for (const TXMLNode& comps : root.ChildNodes()) {
            if (comps.NodeType() != ntElement || comps.Attributes(QStringLiteral("cat")) != QLatin1String("comps"))
                continue;
            trace(QStringLiteral("Updating Structure XML comps data to QvToolbar table."));
            for (const TXMLNode& b : comps.ChildNodes()) {
                if (b.NodeType() != ntElement || b.Attributes(QStringLiteral("cat")) != QLatin1String("btn"))
                    continue;
                SubmitButtonHead(*x, b, Name, QStringLiteral("tstruct"), QStringLiteral("script"));
                const QString parent = b.Attributes(QStringLiteral("parent"));
                // A parent made of f__ and a number means a frame: "f__2" is kept in parentdc,
                // while parent and position both get "dc2". The prefix is matched without regard
                // to case.
                if (parent.startsWith(QLatin1String("f__"), Qt::CaseInsensitive)) {
                    const QString dc = QStringLiteral("dc") + parent.mid(3).trimmed();
                    x->Submit(QStringLiteral("parentdc"), parent, c);
                    x->Submit(QStringLiteral("parent"), dc, c);
                    x->Submit(QStringLiteral("position"), dc, c);
                } else {
                    const QString position = b.Attributes(QStringLiteral("position"));
                    x->Submit(QStringLiteral("position"), position, c);
                    if (LowerCase(position) == QLatin1String("footer"))
                        x->Submit(QStringLiteral("footer"), QStringLiteral("true"), c);
                }
                x->Submit(QStringLiteral("haschildren"), QStringLiteral("F"), c);
                SubmitButtonTail(*x, b);
                MainQryStrList->Add(x->GenerateInsertQuery(QStringLiteral("qvtoolbar")));
                x->close();
            }
        }
    } catch (const std::exception& e) {
        err = ErrorMessage(e);
        trace(QStringLiteral("Error in zir_saveCompData ") + err);
    }
    if (!err.isEmpty()) {
        LogFailure(QStringLiteral("zir_saveCompData"), err);
        err = QStringLiteral("Error in - ") + Name + QStringLiteral(": ") + err;
        WriteLine(err);
    }
    trace(QStringLiteral("zir_saveCompData ends."));
}

void TStructOnline::zir_MigrateQvToolbar(const QString& Name)
{
    // Called by zir_SaveStructure after its commit, so the toolbar rows queued by zir_saveCompData
    // are already stored.
    MigrateQvToolbar(qvp, Name, QStringLiteral("tstruct"));
}
