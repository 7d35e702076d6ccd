// The form object's graph, its teardown, the submitted values and the record lookups.
#include "uDbCall.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uEntryServices.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uStructLoader.h"
#include "uTreeObj.h"
#include "uValidate.h"
#include "uXDS.h"

// The function-local static is created on the first call, so other units can fill the factory
// during their own static initialisation whatever order they start in. BuildGraph tests it before
// calling it, so leaving it unset is allowed and gives the form a TNoWorkflowRuntime.
TWorkflowRuntimeFactory& WorkflowRuntimeFactory()
{
    static TWorkflowRuntimeFactory f;
    return f;
}

TDoCoreActionFactory& DoCoreActionFactory()
{
    static TDoCoreActionFactory f;
    return f;
}

TImportFactory& ImportFactory()
{
    static TImportFactory f;
    return f;
}

TDetailRec::TDetailRec() = default;
TDetailRec::~TDetailRec() = default;

// The string lists live as long as the form, so Destroy, FreeGraph and Clear empty them without a
// null test. The parser, structure, store and validator come later, from BuildGraph.
TDbCall::TDbCall()
    : TLines(std::make_unique<TStringList>()), NewMaxRows(std::make_unique<TStringList>()),
      maxrows(std::make_unique<TStringList>()), fnames(std::make_unique<TStringList>()),
      SecRecList(std::make_unique<TStringList>())
{
}

TDbCall::~TDbCall()
{
    Destroy();
}

// Silent until Dbm is set, which BuildGraph does from the provider if nobody has done it before.
// That lets teardown trace its steps even for a form that never built a graph.
void TDbCall::Trace(const QString& s) const
{
    if (!Dbm || !Dbm->gf)
        return;
    TGeneralFunctions* gf = Dbm->gf;
    if (gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

void TDbCall::LogLine(const QString& routine, const QString& message) const
{
    if (Dbm && Dbm->gf && Dbm->gf->DoDebug)
        Dbm->gf->DoDebug->Log(Dbm->gf->Qvp_logstr + QStringLiteral("\\uDbcall\\") + routine + QStringLiteral(" - ")
                              + message);
}

void TDbCall::TraceFree(const QString& line)
{
    Trace(line);
    if (OnTraceLine)
        OnTraceLine(line);
}

// Each step is a reset, a clear or an assignment that tolerates an already empty member, so this
// may run explicitly and again from the destructor.
void TDbCall::Destroy()
{
    // The store and the maps refer to the validator's evaluator and the structure, so they go
    // first and the structure last.
    TraceFree(QStringLiteral("Freeing Store data"));
    StoreData.reset();
    TraceFree(QStringLiteral("Freeing DD Map"));
    MDMap.reset();
    TraceFree(QStringLiteral("Freeing Provide Link"));
    // The per-target validators hold raw pointers to the target stores, so they are dropped before
    // the link that posts to those stores.
    TargetValidates.clear();
    ProvideLink.reset();
    TraceFree(QStringLiteral("Freeing Validate"));
    // Validate is only a borrowed pointer, normally to MainValidate, so it is nulled before its
    // owner is released.
    Validate = nullptr;
    MainValidate.reset();
    TraceFree(QStringLiteral("Freeing Parser"));
    Parser.reset();
    TraceFree(QStringLiteral("Freeing Poststr"));
    TraceFree(QStringLiteral("Freeing Maxrows"));
    maxrows->Clear();
    TraceFree(QStringLiteral("Freeing Fnames"));
    fnames->Clear();
    TraceFree(QStringLiteral("Freeing NewMaxRows"));
    NewMaxRows->Clear();
    TraceFree(QStringLiteral("Freeing tlines"));
    TLines->Clear();
    TraceFree(QStringLiteral("Freeing workquery"));
    WorkQuery.reset();
    TraceFree(QStringLiteral("Freeing Struct"));
    structdef.reset();
    TraceFree(QStringLiteral("Freeing EventList"));
    EventList.clear();
    ActNode = TXMLNode();
    TraceFree(QStringLiteral("Freeing Tree Obj"));
    TreeObj.reset();
    TraceFree(QStringLiteral("Freeing Workflow Obj"));
    if (WorkFlow) {
        WorkFlow.reset();
        TraceFree(QStringLiteral("Done - Workflow Obj"));
    }
    SecRecList->Clear();
    DetailData.clear();
    TraceFree(QStringLiteral("Freeing DbCall Completed"));
}

// An empty or unchanged value is ignored, so setting the same transid twice does not rebuild the
// graph or lose the values submitted so far. The member is assigned before CreateObjects because
// BuildGraph reads the transid from it.
void TDbCall::Settransid(const QString& Value)
{
    if (Value.isEmpty() || Value == fTransid)
        return;
    fTransid = Value;
    CreateObjects();
}

// Releases in the same order as Destroy, for the same dependencies, but keeps what does not belong
// to one structure: the work query, TLines, SecRecList and the detail rows. On the first build
// there is neither store nor structure and it returns at once.
void TDbCall::FreeGraph()
{
    if (!StoreData && !structdef)
        return;
    // A form serves one structure at a time: the earlier graph goes before the new one.
    StoreData.reset();
    MDMap.reset();
    TargetValidates.clear();
    ProvideLink.reset();
    Validate = nullptr;
    MainValidate.reset();
    Parser.reset();
    structdef.reset();
    TreeObj.reset();
    WorkFlow.reset();
    EventList.clear();
    ActNode = TXMLNode();
    maxrows->Clear();
    NewMaxRows->Clear();
    fnames->Clear();
}

// One query object is shared by the lookups here, made on first use and kept until Destroy. Each
// caller closes it before setting its own text, so a result must be read out before the next
// lookup starts. Dbm must be set by then.
TXDS& TDbCall::Work()
{
    if (!WorkQuery)
        WorkQuery.reset(Dbm->GetXDS(nullptr));
    return *WorkQuery;
}

// Looks the caption up without regard to case: the column goes through the database's lower
// function and the bound value through LowerCase. With several matches the first row wins. With
// none, the caption is kept but the transid and the graph stay as they were.
void TDbCall::Setcaption(const QString& Value)
{
    if (Value.isEmpty() || Value == fCaption)
        return;
    fCaption = Value;
    TXDS& q = Work();
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(QStringLiteral("select transid from transdefmaster where ") + Dbm->gf->SQLLower
                          + QStringLiteral("(transdesc)=:s"));
    q.AssignParam(0, LowerCase(Value), QStringLiteral("c"));
    q.open();
    QString found;
    if (q.CDS->RecordCount() > 0) {
        q.CDS->First();
        found = q.CDS->Fields(0)->AsString();
    }
    q.close();
    // The text was copied out and the shared query closed before this call, which throws away the
    // present graph and builds the one for the found transid.
    if (!found.isEmpty())
        Settransid(found);
}

// Needs both Parser and MainValidate. Numeric fields are registered with "0" so that expressions
// can calculate with them before a value arrives. Other types are registered here only if they
// have an expression, under the first letter of their type: "Date" gives 'd', an empty type gives
// 'c'.
void TDbCall::RegisterFields()
{
    for (const auto& f : structdef->flds) {
        const QString type = LowerCase(f->DataType);
        if (type.startsWith(QLatin1Char('n')))
            Parser->RegisterVar(f->FieldName, QLatin1Char('n'), QStringLiteral("0"));
        if (!Trim(f->cexp).isEmpty()) {
            if (!type.startsWith(QLatin1Char('n')))
                Parser->RegisterVar(f->FieldName, type.isEmpty() ? QLatin1Char('c') : type.at(0), QString());
            // Prepared only after the field's own variable is registered, so an expression that
            // mentions its own field finds it. The result is kept on the field for later
            // evaluation.
            f->Exprn = Parser->Prepare(f->cexp);
        }
        if (!Trim(f->cvalexp).isEmpty())
            f->ValExprn = Parser->Prepare(f->cvalexp);
        MainValidate->BindEnterFieldProc(f.get());
    }
}

void TDbCall::CreateObjects()
{
    BuildGraph(false);
}

// Only the transid is used; the other arguments are accepted for the signature. It is assigned
// directly rather than through Settransid, so the graph is rebuilt even when the transid has not
// changed.
void TDbCall::CreateObjects(IDoCoreAction*, const QByteArray& transid, const QString&, const QString&, const QString&,
                            const QString&)
{
    fTransid = QString::fromLatin1(transid);
    BuildGraph(true);
}

// Builds in order of dependency: parser, structure, store, validator, then workflow. Later objects
// keep raw pointers to earlier ones, so moving a step up can hand out a null pointer. The old
// graph is released first, so if the provider is missing the exception leaves the form without a
// graph.
void TDbCall::BuildGraph(bool fieldByField)
{
    FreeGraph();
    if (!qvprovider)
        throw EQvError(QStringLiteral("The form has no definition store"));
    if (!Dbm)
        Dbm = qvprovider->dbm;
    TGeneralFunctions* gf = Dbm->gf;
    Parser = std::make_unique<TMarvexEVAL>(qvprovider);
    Parser->WorkOnStoreData = true;
    BindStructDefLoader(*Parser);
    Parser->RegisterVar(QStringLiteral("recordid"), QLatin1Char('n'), QStringLiteral("0"));
    Parser->RegisterVar(QStringLiteral("username"), QLatin1Char('c'), gf->username);
    // These handlers capture the form itself. The form owns the parser, so they cannot outlive
    // what they point to unless the parser is handed on.
    Parser->OnCopyTrans = [this](double id) { CopyTrans(id); };
    Parser->OnInitGrid = [this](int frame) { InitGrid(frame); };
    Parser->OnDoFillGrid = [this](const QString& name) { DoFillgrid(name); };
    Parser->OnNewTrans = [this] { NewTrans(); };
    Parser->OnRefreshFrame = [this](int frame) { RefreshFrame(frame); };

    if (fieldByField)
        // Fields are made when first asked for.
        structdef = std::make_unique<TStructDef>(qvprovider, fTransid, sxml);
    else if (sxml)
        structdef = std::make_unique<TStructDef>(qvprovider, fTransid, QString(), QString(), sxml);
    else
        structdef = std::make_unique<TStructDef>(qvprovider, fTransid, QString(), QString());
    structdef->Parser = Parser.get();

    // The store borrows the structure and, two lines on, its tracked-field list; neither is copied
    // into ownership here, so the structure must stay alive as long as the store.
    StoreData = std::make_unique<TStoreData>(structdef.get(), fTransid);
    StoreData->TrackChanges = structdef->track;
    StoreData->TrackFieldsList = structdef->TrackFieldsList.get();
    StoreData->ControlField = structdef->savecontrol;
    StoreData->DeleteControl = structdef->delcontrol;
    StoreData->OptionName = OptionName;
    StoreData->UserName = Parser->GetVarValue(QStringLiteral("UserName"));
    // A structure loaded field by field knows its primary table only once its frames are made.
    if (!fieldByField || !structdef->PrimaryTable.isEmpty())
        StoreData->SetPrimaryTableName(structdef->PrimaryTable);
    // The schema is stored with its dot, "abc" becoming "abc.", so it can be written straight
    // before a table name. Without a schema it stays empty and no stray dot appears. GetRecordId
    // relies on this form when it cuts off the last character.
    StoreData->SetCompanyName(structdef->SchemaName.isEmpty() ? QString() : structdef->SchemaName + QLatin1Char('.'));
    StoreData->ImgPath = gf->StartPath;
    StoreData->Parser = Parser.get();
    Parser->RegisterVar(QStringLiteral("ApprovalNo"), QLatin1Char('n'), IntToStr(StoreData->ApprovalNo));
    StoreData->SetSiteNo(Dbm->Connection ? Dbm->Connection->SiteNo : 0);
    Parser->SetStoreData(StoreData.get());
    Parser->OnFillOnLoad = [this](const QString& sql) { FillOnLoad(sql); };

    MainValidate = std::make_unique<TValidate>(qvprovider);
    // The validator works on the form's parser instead of one of its own, so both see the same
    // variables, including those SubmitValue registers.
    MainValidate->UseSharedParser(Parser.get());
    // The sequence and cursor events of the form's scripts are the validator's.
    TValidate* v = MainValidate.get();
    Parser->OnSetSequnce = [v](const QString& t, const QString& f, const QString& p) { v->ChangeSequence(t, f, p); };
    Parser->OnFireSQL = [v](const QString& n, const QString& sql) { v->OnFireSql(n, sql); };
    Parser->OnSQLGet = [v](const QString& n, const QString& f, QString& r) { v->SQLGETValue(n, f, r); };
    Parser->OnFindRecord = [v](const QString& n, const QString& f, const QString& val, QString& found) {
        v->OnFindRecord(n, f, val, found);
    };
    // The cursor moves and tests are connected only when the whole structure is loaded. A form
    // built field by field leaves these handlers unset.
    if (!fieldByField) {
        Parser->OnSQLNext = [v](const QString& n) { v->OnSQLNext(n); };
        Parser->OnSQLRecCount = [v](const QString& n) { return v->OnSQLRecCount(n); };
        Parser->OnSQLBof = [v](const QString& n) { return v->OnSQLBof(n); };
        Parser->OnSQLEof = [v](const QString& n) { return v->OnSQLEof(n); };
        Parser->OnSQLFirst = [v](const QString& n) { v->OnSQLFirst(n); };
        Parser->OnSQLLast = [v](const QString& n) { v->OnSQLLast(n); };
        Parser->OnSQLPrior = [v](const QString& n) { v->OnSQLPrior(n); };
    }
    MainValidate->SetStoreData(StoreData.get());
    StoreData->RefreshAutoGen = [this](TXDS* t, const QString& n, const QString& v) {
        // Reads Validate at the moment of the call, not MainValidate, so the work goes to
        // whichever validator is current then.
        return Validate->RefreshAutoGen(t, n, v);
    };
    MainValidate->sdef = structdef.get();
    MainValidate->ExecuteFillGrid = [this](int frame) { DoFrameFillGrids(frame); };
    Validate = MainValidate.get();
    Parser->OnRefreshField = [this](const QString& n, int row) { return RefreshField(n, row); };
    Parser->OnGetSubTotal = [this](const QString& n, int row) { return OnGetSubTotal(n, row); };
    Parser->OnGetSubDelimitedStr = [this](const QString& n, const QString& d, const QString& q, int row) {
        return OnGetSubDelimitedStr(n, d, q, row);
    };
    Parser->OnGetSubValue = [this](const QString& n, int row, int prow) { return GetSubValue(n, row, prow); };
    Parser->OnGetSubRow = [this](const QString& n, const QString& v, int prow) { return GetSubRow(n, v, prow); };
    // Runs only now because it prepares expressions on the parser and binds fields to the
    // validator. In field-by-field mode there is no complete field list to walk yet.
    if (!fieldByField)
        RegisterFields();

    FrameNames = structdef->framenames;
    TableNames = structdef->tables;
    LoadEventList();
    if (!fieldByField && !structdef->tree.isEmpty()) {
        TreeObj = std::make_unique<TTreeObj>();
        // Both names derive from the structure's tree name: "acc" gives "acctree" and
        // "acctreelink".
        TreeObj->TreeTable = structdef->tree + QStringLiteral("tree");
        TreeObj->TreeLink = structdef->tree + QStringLiteral("treelink");
        TreeObj->qvp = qvprovider;
        TreeObj->DBM = qvprovider->dbm;
    }
    WorkFlow = WorkflowRuntimeFactory() ? WorkflowRuntimeFactory()(qvprovider) : nullptr;
    // Covers both an unset factory and one that returns null. WorkFlow is therefore non-null after
    // a build, and the code here and in CreateMapObjects reads WorkFlow->Active without testing
    // the pointer.
    if (!WorkFlow)
        WorkFlow = std::make_unique<TNoWorkflowRuntime>();
    WorkFlow->Parser = Parser.get();
    WorkFlow->WorkFlowAction = [this] { DoWorkflowAction(); };
    if (structdef->HasWorkFlow)
        WorkFlow->SetTransid(fTransid);
    // Copied after SetTransid has had its chance to run, so the store gets the state that belongs
    // to this transid.
    StoreData->HasWorkFlow = WorkFlow->Active;
    WorkFlow->Schema = StoreData->CompanyName();
    QvpImgPath = Parser->GetVarValue(QStringLiteral("QvpImagePath"));
    QvpAttPath = Parser->GetVarValue(QStringLiteral("QvpAttachmentPath"));
    StoreData->QvpImagePath = QvpImgPath;
}

// False until CreateMapObjects has made the link, even if the structure defines maps.
bool TDbCall::HasGenMaps() const
{
    return ProvideLink && !ProvideLink->StoreDataList.empty();
}

// Runs once per graph: an existing MDMap makes further calls return at once, so TrimExtraRows and
// a later save can both ask for it. It needs the graph from BuildGraph and does nothing without a
// structure.
void TDbCall::CreateMapObjects()
{
    if (MDMap || !structdef)
        return;
    MDMap = std::make_unique<TMDMap>();
    MDMap->LoadDef(structdef.get());
    StoreData->MDMap = MDMap.get();
    MDMap->WorkFlow.clear();
    MDMap->SetInitOld = true;
    MDMap->HasWorkFlow = WorkFlow->Active;
    ProvideLink = std::make_unique<TProvideLink>(structdef.get());
    ProvideLink->ParentStoreData = StoreData.get();
    // Target stores are made on first post; they take the map from the poster.
    ProvideLink->MDMap = MDMap.get();
    // GenMapIds is optional; when it is null, SelectedList gets nothing from here.
    if (GenMapIds)
        for (int i = 0; i < GenMapIds->Count(); ++i)
            ProvideLink->SelectedList << GenMapIds->Strings(i);
    // Empty parts are dropped, so "4,,7" gives two ids and an empty text gives an empty list, not
    // one blank id.
    ProvideLink->ExcludeMapIds = ExcludeMapIds.split(QLatin1Char(','), Qt::SkipEmptyParts);
    ProvideLink->SqlPost = [this](const QString& sql, const QString& t, const QString& g, const QString& pf,
                                  const QString& n) { return SQLPost(sql, t, g, pf, n); };
    // The target's validator is put in place before its events run, and the handler after them
    // switches back. The two must stay paired, or later work would run on the wrong store's
    // validator.
    ProvideLink->BeforeEventProc = [this](TStoreData& target) { SetEventValidate(TargetValidate(target)); };
    ProvideLink->AfterEventProc = [this] { ResetEventValidate(); };
    // The commas at both ends let a whole entry be searched for: "A,B" becomes ",a,b,", where
    // ",a," matches the entry a but not a longer name containing it. Names compared with it must
    // be in lower case.
    ProvideLink->ShowSubForm = QLatin1Char(',') + LowerCase(Parser->GetVarValue(QStringLiteral("showsubform")))
                               + QLatin1Char(',');
    if (!WorkFlow->Active)
        ProvideLink->WorkFlow = QStringLiteral("approve");
    // Several maps may post to the same target, and its definition is to be loaded once. For
    // targets A, B, A the third entry finds the first and skips LoadDef, but its store, if it has
    // one, is still given the map.
    for (size_t i = 0; i < ProvideLink->StoreDataList.size(); ++i) {
        TStoreDataRec& t = *ProvideLink->StoreDataList[i];
        bool loaded = false;
        for (size_t j = 0; j < i; ++j)
            if (ProvideLink->StoreDataList[j]->TargetTransId == t.TargetTransId)
                loaded = true;
        if (!loaded && t.Struct)
            MDMap->LoadDef(t.Struct.get());
        if (t.StoreData)
            t.StoreData->MDMap = MDMap.get();
    }
}

// Keeps one validator per target store, recognised by the store's address, and makes it on first
// request. The form owns it; the returned pointer is good until FreeGraph or Destroy clears the
// list.
TValidate* TDbCall::TargetValidate(TStoreData& target)
{
    for (const auto& [store, v] : TargetValidates)
        if (store == &target)
            return v.get();
    auto v = std::make_unique<TValidate>(qvprovider);
    v->sdef = target.structdef;
    v->SetStoreData(&target);
    // A validator made here has not been given the form's parser, so its own evaluator must be
    // pointed at the target store as well. The cast skips the step when there is no evaluator or
    // it is of another type.
    if (auto* own = dynamic_cast<TMarvexEVAL*>(v->Parser))
        own->SetStoreData(&target);
    // Taken before the move, since v is empty afterwards.
    TValidate* made = v.get();
    TargetValidates.emplace_back(&target, std::move(v));
    return made;
}

// Empties the data but keeps the structure, parser and validators, so the form can take another
// record without a rebuild. Clearing fnames matters most: SubmitValue counts rows from it, and old
// names would make the next record's grid rows start too high.
void TDbCall::Clear()
{
    if (StoreData) {
        StoreData->ClearFieldList();
        StoreData->NoAutoGenStr.clear();
    }
    if (MDMap)
        MDMap->ClearDataList();
    maxrows->Clear();
    NewMaxRows->Clear();
    fnames->Clear();
}

// ---- Submitting values ----------------------------------------------------------------------

QString TDbCall::MaskedValue(const TFieldRec& r) const
{
    // A field with a password character is shown as that character repeated to the value's length:
    // "abc" with '*' gives "***". Without a field or a password character the value comes back as
    // it is.
    return r.fld && r.fld->pwchar ? QString(r.Value.size(), QLatin1Char(r.fld->pwchar)) : r.Value;
}

// The caller passes no row number; it follows from the order of submission. For a grid field, or a
// name the structure does not know, the row is one more than the times the name was submitted
// before: three values for qty land in rows 1, 2 and 3. A field outside a grid always goes to row
// 1.
void TDbCall::SubmitValue(const QString& FieldName, const QString& Value, const QString& OldValue, double IdValue,
                          double OldIdValue, double Recordid)
{
    const pFld fd = structdef->GetField(FieldName);
    int row = 1;
    if (!fd || fd->AsGrid) {
        row = 1;
        for (int i = 0; i < fnames->Count(); ++i)
            if (fnames->Strings(i) == FieldName)
                ++row;
    }
    // The trace gets the mask instead of the text for password fields, as in MaskedValue.
    Trace(FieldName + QLatin1Char('[') + IntToStr(row) + QStringLiteral("]=")
          + (fd && fd->pwchar ? QString(Value.size(), QLatin1Char(fd->pwchar)) : Value));
    StoreData->SubmitValue(fd, FieldName, row, Value, OldValue, IdValue, OldIdValue, Recordid);
    if (fd) {
        const QString type = LowerCase(fd->DataType);
        // The variable has no row, so for a grid field expressions see the value submitted last.
        Parser->RegisterVar(FieldName, type.isEmpty() ? QLatin1Char('c') : type.at(0), Value);
    }
    // Added only after the row was counted; earlier, the first value would land in row 2.
    fnames->Add(FieldName);
    // Keeps the highest row seen per frame, with frame 1 at index 0. An entry "2" becomes "3" when
    // row 3 arrives, and a later row 1 leaves it alone. An entry of "*" is never replaced by a
    // number.
    if (fd && NewMaxRows->Count() > 0 && fd->FrameNo >= 1 && fd->FrameNo <= NewMaxRows->Count()) {
        const QString entry = NewMaxRows->Strings(fd->FrameNo - 1);
        if (entry != QLatin1String("*") && StrToIntDef(entry, 0) < row)
            NewMaxRows->SetStrings(fd->FrameNo - 1, IntToStr(row));
    }
    LastRowNo = row;
}

// Compares the rows each frame was loaded with (maxrows) to those submitted (NewMaxRows) and
// deletes the surplus from the store. It must therefore run after the last SubmitValue of the
// record.
void TDbCall::TrimExtraRows()
{
    if (maxrows->Count() == 0)
        return;
    Trace(QStringLiteral("Trimming extra rows"));
    for (int i = 0; i < maxrows->Count(); ++i) {
        const QString loaded = maxrows->Strings(i);
        if (loaded == QLatin1String("*"))
            continue;
        // A frame without an entry counts as having no rows left, so all its loaded rows are
        // deleted.
        const QString now = i < NewMaxRows->Count() ? NewMaxRows->Strings(i) : QStringLiteral("0");
        Trace(QStringLiteral("Frame ") + IntToStr(i + 1) + QStringLiteral(" No of Rows Before =") + loaded
              + QStringLiteral(" After = ") + now);
        const int before = StrToIntDef(loaded, 0), after = StrToIntDef(now, 0);
        // A dropped row's reversal is queued by the map as the row goes, and a form freshly
        // loaded has no map before its first save: made here, the save then keeps it.
        if (before > after)
            CreateMapObjects();
        // The same row number is deleted each time because the rows behind move up. With 5 rows
        // before and 3 after, row 4 is deleted twice: first the old row 4, then the old row 5 in
        // its place.
        for (int n = before - after; n > 0; --n)
            StoreData->DeleteRow(i + 1, after + 1);
    }
    // With both lists empty a second call returns at once and cannot delete rows again.
    maxrows->Clear();
    NewMaxRows->Clear();
}

// ---- Record lookups: values are bound, names are checked ------------------------------------------

namespace {

// Names cannot be bound as parameters, so they pass this check before being joined into SQL text.
// The check hands nothing back, so only an exception from it keeps a name out of the statement.
// Callers must use the returned, trimmed name.
QString CheckedName(const QString& name, const QString& what)
{
    QvProviderInternal::CheckSqlIdentifier(Trim(name), what);
    return Trim(name);
}

// Reads the first column of the first row and closes the shared query. No row, and a value that is
// not a number, both give 0, which the record lookups use for "no record".
double FirstNumber(TXDS& q)
{
    double v = 0;
    if (q.CDS->RecordCount() > 0) {
        q.CDS->First();
        v = StrToFloatDef(q.CDS->Fields(0)->AsString(), 0);
    }
    q.close();
    return v;
}

} // namespace

// The value searched for is not passed in: it is what the store holds for the field in row 1, so
// the field must have been submitted first.
bool TDbCall::IsFound(const QString& SearchField)
{
    if (Trim(SearchField).isEmpty())
        return false;
    const QString field = CheckedName(SearchField, QStringLiteral("field"));
    const QString table = CheckedName(structdef->PrimaryTable, QStringLiteral("table"));
    TXDS& q = Work();
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(QStringLiteral("select ") + field + QStringLiteral(" from ") + table + QStringLiteral(" where ")
                          + field + QStringLiteral("=:v"));
    q.AssignParam(0, StoreData->GetFieldValue(field, 1), QStringLiteral("c"));
    q.open();
    const bool found = q.CDS->RecordCount() > 0;
    q.close();
    return found;
}

// Fields are separated by commas, values by '~', and FieldTypes has one letter per field, all
// matched by position. "code,qty" with "A1~5" and "cn" gives "code=:p0 and qty=:p1", bound to A1
// as text and 5 as a number. A missing value is empty, and a missing type letter means a number.
double TDbCall::GetRecordId(const QString& SearchField, const QString& SearchValue, const QString& FieldTypes)
{
    if (Trim(SearchField).isEmpty())
        return 0;
    const QString table = CheckedName(structdef->PrimaryTable, QStringLiteral("table"));
    const QString schema = StoreData->CompanyName();
    // The check is for a bare name, so the trailing dot is cut off first; the statement still uses
    // the schema with its dot.
    if (!schema.isEmpty())
        CheckedName(schema.left(schema.size() - 1), QStringLiteral("schema"));
    const QStringList fields = SearchField.split(QLatin1Char(','));
    const QStringList values = SearchValue.split(QLatin1Char('~'));
    // The key column is the table name followed by "id", so a table orders is read by ordersid.
    QString sql = QStringLiteral("select ") + table + QStringLiteral("id from ") + schema + table + QStringLiteral(" where ");
    QStringList binds, types;
    for (int i = 0; i < fields.size(); ++i) {
        const QString field = CheckedName(fields[i], QStringLiteral("field"));
        const QChar type = i < FieldTypes.size() ? FieldTypes.at(i).toLower() : QChar();
        const QString value = values.value(i);
        if (i > 0)
            sql += QStringLiteral(" and ");
        sql += field + QStringLiteral("=:p") + IntToStr(i);
        if (type == QLatin1Char('d')) {
            // A date is read in the program's settings and bound as the date it is.
            binds << DateTimeToStr(StrToDateTime(value));
            types << QStringLiteral("d");
        } else if (type == QLatin1Char('c')) {
            binds << value;
            types << QStringLiteral("c");
        } else {
            // Any other value is a number: a text that is none raises the conversion error.
            binds << FloatToStr(StrToFloat(value));
            types << QStringLiteral("n");
        }
    }
    Trace(QStringLiteral("Get Record id sql : ") + sql);
    TXDS& q = Work();
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(sql);
    // Each pass of the loop above added exactly one placeholder, one value and one type, so index
    // i means the same field in all three.
    for (int i = 0; i < binds.size(); ++i)
        q.AssignParam(i, binds[i], types[i]);
    q.open();
    return FirstNumber(q);
}

// The single-field form: the name is taken whole, a comma in it does not separate fields, and the
// value is bound as text whatever the field's type.
double TDbCall::GetRecordId(const QString& FieldName, const QString& FieldValue)
{
    if (Trim(FieldName).isEmpty())
        return 0;
    const QString table = CheckedName(structdef->PrimaryTable, QStringLiteral("table"));
    const QString field = CheckedName(FieldName, QStringLiteral("field"));
    const QString sql = QStringLiteral("select ") + table + QStringLiteral("id from ") + StoreData->CompanyName() + table
                        + QStringLiteral(" where ") + field + QStringLiteral(" = :v");
    Trace(QStringLiteral("Get Record id sql : ") + sql);
    TXDS& q = Work();
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(sql);
    q.AssignParam(0, FieldValue, QStringLiteral("c"));
    q.open();
    return FirstNumber(q);
}

bool TDbCall::IsRecFound(double RecId)
{
    // 0 stands for "no record", so it is answered without a query.
    if (RecId == 0)
        return false;
    const QString table = CheckedName(structdef->PrimaryTable, QStringLiteral("table"));
    TXDS& q = Work();
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(QStringLiteral("select ") + table + QStringLiteral("id from ") + table + QStringLiteral(" where ")
                          + table + QStringLiteral("id=:v"));
    q.AssignParam(0, FloatToStr(RecId), QStringLiteral("n"));
    q.open();
    const bool found = q.CDS->RecordCount() > 0;
    q.close();
    return found;
}

// ---- Detail rows ------------------------------------------------------------------------------

namespace {

// Copies member by member, so a member added to TFieldRec has to be added here too or detail rows
// will lose it. The fld pointer is not carried over; FListToStoreData finds the field again by
// name.
std::unique_ptr<TFieldRec> CopyOf(const TFieldRec& s)
{
    auto r = std::make_unique<TFieldRec>();
    r->TableName = s.TableName;
    r->FieldName = s.FieldName;
    r->DataType = s.DataType;
    r->RowNo = s.RowNo;
    r->Value = s.Value;
    r->IdValue = s.IdValue;
    r->OldValue = s.OldValue;
    r->OldIdValue = s.OldIdValue;
    r->FrameNo = s.FrameNo;
    r->RecordId = s.RecordId;
    r->PrimaryTable = s.PrimaryTable;
    r->Orders = s.Orders;
    r->OldRow = s.OldRow;
    r->SourceKey = s.SourceKey;
    r->ParentRowNo = s.ParentRowNo;
    r->OldParentRow = s.OldParentRow;
    r->ZeroValue = s.ZeroValue;
    return r;
}

} // namespace

void TDbCall::DetailAddRow()
{
    auto r = std::make_unique<TDetailRec>();
    // RowNo counts from 1, while SetRecordid, StoreDataToFList and FListToStoreData take the
    // position from 0: the first row has RowNo 1 and is reached with 0.
    r->RowNo = int(DetailData.size()) + 1;
    DetailData.push_back(std::move(r));
}

void TDbCall::SetRecordid(int RowNo, double Recid)
{
    // at() throws for a position that does not exist; a negative one becomes a huge size_t and is
    // refused as well.
    DetailData.at(size_t(RowNo))->RecId = Recid;
}

// Takes a snapshot of the store's fields into the detail row, replacing what the row held. The
// copies are independent, so the store can be cleared or refilled afterwards.
void TDbCall::StoreDataToFList(int RowNo)
{
    TDetailRec& d = *DetailData.at(size_t(RowNo));
    d.FieldList.clear();
    for (const auto& p : StoreData->FieldList)
        d.FieldList.push_back(CopyOf(*p));
}

// The reverse of StoreDataToFList: the store's fields are replaced by the row's copies. It calls
// the store directly rather than the form's SubmitValue, so the saved row numbers are used as they
// are, and fnames, NewMaxRows and the parser's variables are not touched from here.
void TDbCall::FListToStoreData(int Rowno)
{
    TDetailRec& d = *DetailData.at(size_t(Rowno));
    StoreData->ClearFieldList();
    for (const auto& p : d.FieldList)
        StoreData->SubmitValue(structdef->GetField(p->FieldName), p->FieldName, p->RowNo, p->Value, p->OldValue,
                               p->IdValue, p->OldIdValue, p->RecordId);
}
