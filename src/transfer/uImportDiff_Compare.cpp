// The comparison operations of the import engine: reading the names of an imported structure or
// iview, obtaining its stored and imported versions, and handing the property comparisons to a
// TDefinitionCompare bound to the current difference record and the engine's events. The
// comparison report workbook is written here too.
#include "uImportDiff.h"

#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uCompareWorkbook.h"
#include "uImportDiff_Compare.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uStructDef.h"
#include "uViewDef.h"

namespace {

// Turns one imported document into details on the current difference record, and later turns the
// listed records into report rows. The names read from the document select the stored definition:
// a stored one is loaded beside the imported one and compared, while a new one is reported as
// created. Each comparison runs on a short-lived comparer that NewComparer fills from the engine
// and EndComparer reads back, so message state carries over from one comparison to the next. The
// names must be read before CompareTStruct or CompareIView, because both look up Transid.
QString ChildText(const TXMLNode& node, const QString& name)
{
    // A null node is not asked for its children, so a missing parent and a missing child both end
    // as an empty string.
    const TXMLNode c = node ? node.ChildNodes().FindNode(name) : TXMLNode();
    return c ? c.Text() : QString();
}

TXMLNode PropsNode(const IXMLDocument& doc)
{
    // The properties node is the first child of the root, whatever its tag; a null document or a
    // missing root gives an empty node, which ChildText turns into empty names.
    const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
    return root ? root.ChildNodes().First() : TXMLNode();
}

template <class T>
const std::vector<std::unique_ptr<T>>& OrEmpty(const std::vector<std::unique_ptr<T>>* list)
{
    // One empty list per element type, static because the caller receives a reference that must
    // outlive this call.
    static const std::vector<std::unique_ptr<T>> none;
    return list ? *list : none;
}

bool Selected(const TStringList* names, const QString& name)
{
    // Without a selection list nothing counts as selected, so the report drops the records of that
    // kind.
    if (!names)
        return false;
    for (int i = 0; i < names->Count(); ++i)
        if (SameText(names->Strings(i), name))
            return true;
    return false;
}

} // namespace

// Builds a comparer by value from the engine's present state. Strings and flags are copies, so
// whatever a comparison changes in them stays in the comparer until EndComparer is called.
TDefinitionCompare TImportDiff::NewComparer()
{
    TDefinitionCompare c;
    // The sinks capture the record pointer and not the engine, so details keep going to the record
    // that was current here. That record must outlive the comparer.
    TStructDiff* d = StructDiff;
    c.Sink.Created = [d](const QString& t, const QString& n) {
        d->CreatedDetailList.push_back(std::make_unique<TCreatedDetail>(TCreatedDetail{t, n}));
    };
    c.Sink.Deleted = [d](const QString& t, const QString& n) {
        d->DeletedDetailList.push_back(std::make_unique<TDeletedDetail>(TDeletedDetail{t, n}));
    };
    c.Sink.Modified = [d](const QString& t, const QString& n, const QString& p, const QString& o, const QString& v) {
        d->ModifiedDetailList.push_back(std::make_unique<TModifiedDetail>(TModifiedDetail{t, n, p, o, v}));
    };
    c.Sink.UnModified = [d](const QString& t, const QString& n, const QString& p, const QString& v) {
        d->UnModifiedDetailList.push_back(std::make_unique<TUnModifiedDetail>(TUnModifiedDetail{t, n, p, v}));
    };
    // A borrowed pointer: the record keeps ownership of the script list, and the events append to
    // it directly, with no copying back.
    c.LogSQLScript = d->LogSQLScript.get();
    c.OnCreateField = OnCreateField;
    c.OnDeleteField = OnDeleteField;
    c.OnFieldBasicPropertiesChange = OnFieldBasicPropertiesChange;
    c.OnSaveValueChange = OnSaveValueChange;
    c.OnSourceKeyChange = OnSourceKeyChange;
    c.OnModeOfEntryChange = OnModeOfEntryChange;
    c.OnCreateDC = OnCreateDC;
    c.OnDeleteDC = OnDeleteDC;
    c.OnAsGridChange = OnAsGridChange;
    c.OnSchemaNameChange = OnSchemaNameChange;
    c.OnCreateorDeleteHistoryTable = OnCreateorDeleteHistoryTable;
    c.OnCreateorDeleteAttachTable = OnCreateorDeleteAttachTable;
    c.OnCreateorDeleteWorkflowTable = OnCreateorDeleteWorkflowTable;
    c.Transid = Transid;
    c.Caption = Caption;
    c.servicename = servicename;
    // The comparer learns only whether a WriteLog is assigned; it cannot call it.
    c.HasWriteLog = bool(WriteLog);
    c.errmsg = errmsg;
    c.Display_Error_Message = Display_Error_Message;
    // The record's existing message goes in as the starting value, because EndComparer writes the
    // field back unconditionally and would otherwise blank an earlier message.
    c.ErrorMsg = d->ErrorMsg;
    c.nschemaname = nschemaname;
    c.oschemaname = oschemaname;
    c.ntransid = ntransid;
    c.otransid = otransid;
    c.nprimarytable = nprimarytable;
    c.oprimarytable = oprimarytable;
    return c;
}

// Only these three values travel back. Details and script lines are already in the record, and
// names changed inside the comparer are dropped with it. A field that a comparison starts to
// change must be added here.
void TImportDiff::EndComparer(const TDefinitionCompare& c)
{
    errmsg = c.errmsg;
    Display_Error_Message = c.Display_Error_Message;
    StructDiff->ErrorMsg = c.ErrorMsg;
}

// ---- Structures ------------------------------------------------------------------------------

void TImportDiff::ReadTStructNames(const IXMLDocument& doc)
{
    const TXMLNode props = PropsNode(doc);
    // Both names are overwritten even when the nodes are missing, so nothing remains from the
    // previous file. The identifier is in a1 here, while iviews keep it in a0.
    Transid = ChildText(props, QStringLiteral("a1"));
    Caption = ChildText(props, QStringLiteral("a2"));
    Stype = QStringLiteral("TStruct");
}

bool TImportDiff::CompareTStruct(const IXMLDocument& doc)
{
    // Returns false when a stored structure was loaded and its header compared, leaving both
    // versions in place for the element comparisons. Returns true when the structure is new or a
    // version failed to load.
    OldVersion.reset();
    NewVersion.reset();
    // The hook, when set, replaces the standard loader for both versions. Both branches are
    // wrapped in TLoadStructVersion so that the conditional has one type.
    const TLoadStructVersion load = LoadVersionHook ? TLoadStructVersion(LoadVersionHook) : TLoadStructVersion(LoadStructVersion);
    if (DefinitionStored(Qvpro, QStringLiteral("tstructs"), Transid)) {
        try {
            // The empty document asks the loader for the stored version; the next call passes the
            // real document and gets the imported one.
            OldVersion = load(Qvpro, Transid, IXMLDocument());
            NewVersion = load(Qvpro, Transid, doc);
        } catch (const std::exception& e) {
            // The message is placed on the record before it joins the list; the report then shows
            // one failed row for it instead of details.
            StructDiff->ErrorMsg = ::ErrorMessage(e);
            AddStructDiff();
            // If the second load raised, the stored version is already held; both are released so
            // that no half pair remains.
            OldVersion.reset();
            NewVersion.reset();
            return true;
        }
        // Plain pointers into the two versions, valid only while OldVersion and NewVersion hold
        // them.
        OldStruct = OldVersion->Struct;
        NewStruct = NewVersion->Struct;
        omdmapdefs = OldVersion->MDMapDefs;
        nmdmapdefs = NewVersion->MDMapDefs;
        ogenmapsdrecs = OldVersion->GenMaps;
        ngenmapsdrecs = NewVersion->GenMaps;
        // The names are set on the engine before NewComparer copies them, so this comparer and the
        // later ones for the same file start from them.
        nschemaname = NewStruct->SchemaName;
        oschemaname = OldStruct->SchemaName;
        ntransid = NewStruct->Transid;
        otransid = OldStruct->Transid;
        nprimarytable = NewStruct->PrimaryTable;
        oprimarytable = OldStruct->PrimaryTable;
        AddStructDiff();
        TDefinitionCompare c = NewComparer();
        c.CompareTStructProps(NewStruct, OldStruct, QStringLiteral("TStruct"), NewStruct->Transid);
        EndComparer(c);
        return false;
    }
    // A new structure: its tables follow from the imported version, which must load whole; a
    // version that cannot be built fires nothing, so the definition is not stored without tables.
    try {
        NewVersion = load(Qvpro, Transid, doc);
    } catch (const std::exception& e) {
        StructDiff->ErrorMsg = ::ErrorMessage(e);
        AddStructDiff();
        NewVersion.reset();
        return true;
    }
    // The record joins the list before the event fires, so an exception from OnCreateTStruct
    // leaves it listed without its created detail.
    AddStructDiff();
    NewStruct = NewVersion->Struct;
    if (OnCreateTStruct)
        OnCreateTStruct(NewStruct, StructDiff->LogSQLScript.get());
    StructDiff->CreatedDetailList.push_back(
        std::make_unique<TCreatedDetail>(TCreatedDetail{QStringLiteral("TStruct"), Transid}));
    // The plain pointer is cleared before the version that owns the structure is released, so it
    // never points at a destroyed object.
    NewStruct = nullptr;
    NewVersion.reset();
    return true;
}

void TImportDiff::CompareTStructProps(TStructDef* nstruct, TStructDef* ostruct, const QString& SType,
                                      const QString& SName)
{
    // ErrorMsg and errmsg pass through the comparer and back, so repeated calls build on earlier
    // messages.
    TDefinitionCompare c = NewComparer();
    c.CompareTStructProps(nstruct, ostruct, SType, SName);
    EndComparer(c);
}

// Each element comparison runs on a comparer bound to the current record; the comparer's own
// walks call its element comparers directly.
#define QV_COMPARE(call)                                                                                               \
    do {                                                                                                               \
        TDefinitionCompare c = NewComparer();                                                                          \
        c.call;                                                                                                        \
        EndComparer(c);                                                                                                \
    } while (false)

// The macro declares its comparer as c in an inner scope, so a wrapper parameter called c would be
// hidden; the parameters here avoid that name.
void TImportDiff::CompareDCs(TStructDef* n, TStructDef* o) { QV_COMPARE(CompareDCs(n, o)); }
void TImportDiff::CompareDC(TFrm* n, TFrm* o, const QString& t, const QString& s) { QV_COMPARE(CompareDC(n, o, t, s)); }
void TImportDiff::CompareFields(TStructDef* n, TStructDef* o) { QV_COMPARE(CompareFields(n, o)); }
void TImportDiff::CompareField(TFld* n, TFld* o, const QString& t, const QString& s) { QV_COMPARE(CompareField(n, o, t, s)); }
void TImportDiff::CompareFillGrids(TStructDef* n, TStructDef* o) { QV_COMPARE(CompareFillGrids(n, o)); }
void TImportDiff::CompareFillGrid(TFg* n, TFg* o, const QString& t, const QString& s)
{
    QV_COMPARE(CompareFillGrid(n, o, t, s));
}
void TImportDiff::CompareMDMaps(const std::vector<std::unique_ptr<TDef>>* n, const std::vector<std::unique_ptr<TDef>>* o)
{
    // A null list is compared as an empty one: with no imported list and two stored maps, both
    // maps count as present on the stored side only.
    QV_COMPARE(CompareMDMaps(OrEmpty(n), OrEmpty(o)));
}
void TImportDiff::CompareMDMap(TDef* n, TDef* o, const QString& t, const QString& s) { QV_COMPARE(CompareMDMap(n, o, t, s)); }
void TImportDiff::CompareGenMaps(const std::vector<std::unique_ptr<TStoreDataRec>>* n,
                                 const std::vector<std::unique_ptr<TStoreDataRec>>* o)
{
    QV_COMPARE(CompareGenMaps(OrEmpty(n), OrEmpty(o)));
}
void TImportDiff::CompareGenMap(TStoreDataRec* n, TStoreDataRec* o, const QString& t, const QString& s)
{
    QV_COMPARE(CompareGenMap(n, o, t, s));
}

// The value wrappers keep the result in r so that EndComparer runs before the return; true means
// that the values differ.
bool TImportDiff::CompareStringProp(const QString& n, const QString& o, const QString& SType, const QString& SName, const QString& SProperty)
{
    TDefinitionCompare c = NewComparer();
    const bool r = c.CompareStringProp(n, o, SType, SName, SProperty);
    EndComparer(c);
    return r;
}

// With n = 10 and o = 12 the record gains one modified detail, old value 12 and new value 10, and
// the result is true; with 12 on both sides it gains an unmodified one and the result is false.
bool TImportDiff::CompareIntegerProp(int n, int o, const QString& SType, const QString& SName, const QString& SProperty)
{
    TDefinitionCompare c = NewComparer();
    const bool r = c.CompareIntegerProp(n, o, SType, SName, SProperty);
    EndComparer(c);
    return r;
}

bool TImportDiff::CompareBooleanProp(bool n, bool o, const QString& SType, const QString& SName, const QString& SProperty)
{
    TDefinitionCompare c = NewComparer();
    const bool r = c.CompareBooleanProp(n, o, SType, SName, SProperty);
    EndComparer(c);
    return r;
}

bool TImportDiff::CompareStringsProp(const TStringList* n, const TStringList* o, const QString& SType, const QString& SName, const QString& SProperty)
{
    TDefinitionCompare c = NewComparer();
    const bool r = c.CompareStringsProp(n, o, SType, SName, SProperty);
    EndComparer(c);
    return r;
}

bool TImportDiff::CompareCharProp(QChar n, QChar o, const QString& SType, const QString& SName, const QString& SProperty)
{
    TDefinitionCompare c = NewComparer();
    const bool r = c.CompareCharProp(n, o, SType, SName, SProperty);
    EndComparer(c);
    return r;
}

bool TImportDiff::CompareNodeProp(const TXMLNode& n, const TXMLNode& o, const QString& SType, const QString& SName, const QString& SProperty)
{
    TDefinitionCompare c = NewComparer();
    const bool r = c.CompareNodeProp(n, o, SType, SName, SProperty);
    EndComparer(c);
    return r;
}

// The text is added to the comparer's copy of errmsg and reaches the engine only through
// EndComparer.
void TImportDiff::LogWidthChange(TFld* nfld, const QString& owidth, const QString& eventText)
{
    TDefinitionCompare c = NewComparer();
    c.LogWidthChange(nfld, owidth, eventText);
    EndComparer(c);
}

void TImportDiff::ClearStructDiffList()
{
    // Last record first, each with its lists and details.
    while (!StructDiffList.empty())
        StructDiffList.pop_back();
}

// ---- Iviews ----------------------------------------------------------------------------------

void TImportDiff::ReadIViewNames(const IXMLDocument& doc)
{
    const TXMLNode props = PropsNode(doc);
    Transid = ChildText(props, QStringLiteral("a0"));
    Caption = ChildText(props, QStringLiteral("a2"));
    Stype = QStringLiteral("IView");
}

bool TImportDiff::CompareIView(const IXMLDocument& doc)
{
    // A version that cannot be parsed ends the file before the record joins the list.
    if (DefinitionStored(Qvpro, QStringLiteral("iviews"), Transid)) {
        // The cached file has to go before OldView is built, or the stored side could be read from
        // an outdated local copy.
        DeleteCachedDefinition(Qvpro, Transid, QStringLiteral("iviews"));
        OldView = std::make_unique<TViewDef>(Qvpro, Transid, QString(), QString());
        // Only the extra document argument makes this the imported view. Exceptions are not caught
        // here, unlike in CompareTStruct, and pass to the caller.
        NewView = std::make_unique<TViewDef>(Qvpro, Transid, QString(), QString(), doc);
        AddStructDiff();
        CompareIViewProps(NewView.get(), OldView.get(), QStringLiteral("IView"), Transid);
        // False leaves OldView and NewView owned by the engine, ready for the element comparisons;
        // only the header has been compared so far.
        return false;
    }
    // A new iview is recorded by name alone; its document is not parsed into a TViewDef here.
    StructDiff->CreatedDetailList.push_back(
        std::make_unique<TCreatedDetail>(TCreatedDetail{QStringLiteral("IView"), Transid}));
    AddStructDiff();
    return true;
}

void TImportDiff::CompareIViewProps(TViewDef* n, TViewDef* o, const QString& t, const QString& s)
{
    QV_COMPARE(CompareIViewProps(n, o, t, s));
}
void TImportDiff::CompareColumns(TViewDef* n, TViewDef* o) { QV_COMPARE(CompareColumns(n, o)); }
void TImportDiff::CompareColumn(TColData* n, TColData* o, const QString& t, const QString& s)
{
    QV_COMPARE(CompareColumn(n, o, t, s));
}
void TImportDiff::CompareSQLs(TViewDef* n, TViewDef* o) { QV_COMPARE(CompareSQLs(n, o)); }
void TImportDiff::CompareSQL(TSQL* n, TSQL* o, const QString& t, const QString& s) { QV_COMPARE(CompareSQL(n, o, t, s)); }
void TImportDiff::CompareParams(TViewDef* n, TViewDef* o) { QV_COMPARE(CompareParams(n, o)); }
void TImportDiff::CompareParam(TParam* n, TParam* o, const QString& t, const QString& s)
{
    QV_COMPARE(CompareParam(n, o, t, s));
}
void TImportDiff::CompareSubTotals(TViewDef* n, TViewDef* o) { QV_COMPARE(CompareSubTotals(n, o)); }
void TImportDiff::CompareSubTotal(TSubTotal* n, TSubTotal* o, const QString& t, const QString& s)
{
    QV_COMPARE(CompareSubTotal(n, o, t, s));
}
void TImportDiff::CompareButtons(TViewDef* n, TViewDef* o) { QV_COMPARE(CompareButtons(n, o)); }
void TImportDiff::CompareButton(TButton* n, TButton* o, const QString& t, const QString& s)
{
    QV_COMPARE(CompareButton(n, o, t, s));
}

#undef QV_COMPARE

// ---- The comparison report -------------------------------------------------------------------

bool TImportDiff::WriteDiffinExcelFile(const QString& filename)
{
    // WriteStatus is skipped when running from a service, while ShowStatus is called whenever it
    // is set, so one text can reach both.
    const auto status = [&](const QString& text) {
        if (!FromService && WriteStatus)
            WriteStatus(text);
        if (ShowStatus)
            ShowStatus(text);
    };
    ReportError.clear();
    status(QStringLiteral("Preparing the Comparison Report"));
    try {
        std::vector<TCompareRow> rows;
        for (const auto& d : StructDiffList) {
            // A service run reports every record; otherwise structures and iviews must be in their
            // own selection list. A record with another SType passes both tests.
            if (!FromService) {
                if (d->SType == QLatin1String("TStruct") && !Selected(SelectedTStruct, d->Transid))
                    continue;
                if (d->SType == QLatin1String("IView") && !Selected(SelectedIview, d->Transid))
                    continue;
            }
            // A failed record gives exactly one row, even if details were collected before the
            // failure. A message of blanks only does not count as a failure.
            if (!Trim(d->ErrorMsg).isEmpty()) {
                rows.push_back(FailedCompareRow(d->Transid, d->ErrorMsg));
                continue;
            }
            // Rows of a record are grouped as new, deleted, same, modified. A record with one
            // created, two unmodified and one modified detail gives four rows, the modified one
            // last. The row builder takes the name before the type, the reverse of the order in
            // the details.
            for (const auto& e : d->CreatedDetailList)
                rows.push_back(DetailCompareRow(TCompareRowKind::New, d->Transid, e->SName, e->SType));
            for (const auto& e : d->DeletedDetailList)
                rows.push_back(DetailCompareRow(TCompareRowKind::Deleted, d->Transid, e->SName, e->SType));
            for (const auto& e : d->UnModifiedDetailList)
                rows.push_back(
                    DetailCompareRow(TCompareRowKind::Same, d->Transid, e->SName, e->SType, e->SProperty, e->SValue));
            for (const auto& e : d->ModifiedDetailList)
                rows.push_back(DetailCompareRow(TCompareRowKind::Modified, d->Transid, e->SName, e->SType,
                                                e->SProperty, e->OldValue, e->NewValue));
        }
        WriteCompareWorkbook(filename, rows, [this](const QString& line) { TraceLine(line); });
    } catch (const std::exception& e) {
        // The reason is kept in ReportError for the caller and also goes to the status outputs and
        // the log; the method itself returns false instead of raising.
        ReportError = ::ErrorMessage(e);
        const QString msg = QStringLiteral("Comparison Report failed - ") + ReportError;
        status(msg);
        WriteLogLine(msg);
        return false;
    }
    // This runs outside the try block, so an exception from a status callback here reaches the
    // caller and is not recorded as a failed report.
    status(QStringLiteral("Comparison Report completed"));
    return true;
}
