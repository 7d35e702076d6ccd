// The validation pass and the field-entry routines of the data-entry form.
#include "uValidate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "UParseDatasets.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uStructLoader.h"
#include "uXDS.h"

// A validator starts with an evaluator of its own, so Parser can be used at once; UseSharedParser
// may replace it later.
TValidate::TValidate(TQvProvider* p)
    : FillOnLoadFlds(std::make_unique<TStringList>()), qvp(p)
{
    OwnParser = std::make_unique<TMarvexEVAL>(p);
    BindStructDefLoader(*OwnParser);
    Parser = OwnParser.get();
}

// The query is released here, ahead of the other members, which the language destroys only after
// this body has run.
TValidate::~TValidate()
{
    WorkQuery.reset();
}

// Switches to an evaluator owned elsewhere, which must live as long as this validator uses it. The
// own evaluator is destroyed, so variable and expression indexes obtained from it mean nothing
// afterwards: switch before fields are registered or expressions prepared.
void TValidate::UseSharedParser(TEVAL* shared)
{
    OwnParser.reset();
    FreeParser = false;
    Parser = shared;
}

void TValidate::Trace(const QString& s) const
{
    // A trace needs both the debug object and its Msg callback; without either the text is
    // dropped. The caller has built the text by then, so traces inside tight loops still cost
    // time.
    TGeneralFunctions* gf = qvp->dbm->gf;
    if (gf->DoDebug && gf->DoDebug->Msg)
        gf->DoDebug->Msg(s);
}

QString TValidate::EmptyMessage(const QString& caption)
{
    return caption + QStringLiteral(" cannot be left empty");
}

QString TValidate::NegativeMessage(const QString& caption)
{
    return caption + QStringLiteral(" cannot be negative");
}

namespace {

QString CaptionOf(const TFld& f)
{
    return f.DefCaption.isEmpty() ? f.FieldName : f.DefCaption;
}

QChar TypeLetter(const TFld& f)
{
    // The first letter in lower case, read in place: this runs for every field of every row.
    if (f.DataType.isEmpty())
        return QLatin1Char('c');
    const char16_t c = f.DataType.at(0).unicode();
    // Only A to Z are shifted: 'N' is 78, and 78 + 32 = 110 is 'n'. Any other character passes
    // unchanged.
    return QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
}

// An empty answer counts as true, so a validation expression that yields nothing accepts the
// value. Text such as "Date too early" is not true, and CheckFieldValue then shows it as the
// message.
bool IsTrueText(const QString& v)
{
    const QString t = LowerCase(Trim(v));
    return t.isEmpty() || t == QLatin1String("t") || t == QLatin1String("true") || t == QLatin1String("1");
}

// The evaluator's false (0), or a false written as text.
bool IsFalseText(const QString& v)
{
    const QString t = LowerCase(Trim(v));
    return t == QLatin1String("0") || t == QLatin1String("f") || t == QLatin1String("false");
}

} // namespace

// Without a store this is false, so steps meant for new records are skipped rather than run
// against a null store.
bool TValidate::IsNewTrans() const
{
    return fStoreData && fStoreData->LastSavedRecordId == 0;
}

void TValidate::Register(pFld fd, const QString& Value)
{
    // The field's index in the evaluator, checked by name, spares a look-up where it holds.
    Parser->RegisterVarAt(fd->Parser_Idx, fd->FieldName, TypeLetter(*fd), Value);
}

// Writes one cell and then registers it, so that expressions evaluated afterwards see the new
// value. Both paths must keep store and evaluator in step.
void TValidate::StoreValue(pFld fd, int RowNo, const QString& Value, double IdValue)
{
    // The bulk path reads its values from the structure's row store, not the store's list.
    if (fStoreData->ForRapidImport && sdef) {
        // A field outside a grid has a single cell, kept in row 1: RowNo 5 becomes 1 for it and
        // stays 5 for a grid field.
        const int row = fd->AsGrid ? RowNo : 1;
        sdef->SetFieldValue(fd, row, Value, QString(), IdValue, 0, 0);
        Register(fd, Value);
        return;
    }
    fStoreData->SubmitValue(fd, fd->FieldName, RowNo, Value, QString(), IdValue, 0, 0);
    // The value is read back rather than passed on, so the evaluator holds what the store returns
    // for the cell.
    Register(fd, fStoreData->GetFieldValue(fd->FieldName, fd->AsGrid ? RowNo : 1));
}

QString TValidate::GetValue(const QString& FieldName, int RowNo)
{
    return GetValue(sdef ? sdef->GetField(FieldName) : nullptr, FieldName, RowNo);
}

// The store is asked first and the evaluator only when the store has no record of the cell. A
// record holding an empty text is still an answer: it returns empty and does not fall through to
// the evaluator.
QString TValidate::GetValue(pFld fd, const QString& FieldName, int RowNo)
{
    if (fStoreData) {
        // A name that is no field of the structure keeps the caller's row, since nothing tells
        // whether it belongs to a grid.
        const int row = fd && !fd->AsGrid ? 1 : RowNo;
        if (fStoreData->ForRapidImport) {
            if (fStoreData->GetFieldIndex(FieldName, row) >= 0)
                return fStoreData->GetFieldValue(FieldName, row);
        } else if (const int i = fStoreData->GetFieldIndex(FieldName, row); i >= 0) {
            // One look-up: the value and its id, as GetFieldValue leaves them.
            const TFieldRec& r = *fStoreData->FieldList[size_t(i)];
            fStoreData->LastIdValue = r.IdValue;
            return r.Value;
        }
    }
    return fd ? Parser->GetVarValueAt(fd->Parser_Idx, FieldName) : Parser->GetVarValue(FieldName);
}

void TValidate::RegisterFrame(const TFrm& frm, int RowNo, bool NewRow)
{
    // A new row holds nothing in the store yet: every field keeps the evaluator's value, as a
    // look-up that finds nothing would give it.
    const auto reg = [&](TFld* f) {
        Register(f, NewRow ? Parser->GetVarValue(f->FieldName) : GetValue(f, f->FieldName, RowNo));
    };
    if (sdef->quickload) {
        // Fields made on demand are not kept together by frame.
        for (const auto& f : sdef->flds)
            if (f->FrameNo == frm.FrameNo)
                reg(f.get());
        return;
    }
    // A frame's fields are the run StartIndex .. StartIndex + FieldCount - 1 of flds.
    const int first = std::max(0, frm.StartIndex);
    // With StartIndex 4 and FieldCount 3 the run is 4, 5, 6. If flds holds only six fields, last
    // is 6 and the run ends at 5, so a count larger than the list cannot index past it.
    const int last = std::min(int(sdef->flds.size()), frm.StartIndex + frm.FieldCount);
    for (int i = first; i < last; ++i)
        reg(sdef->flds[size_t(i)].get());
}

void TValidate::RegRow(int FrameNo, int RowNo)
{
    RegRow(FrameNo, RowNo, false);
}

// Makes the given row the evaluator's current one. It has to run before any expression or SQL of
// the row, because those read variables and not the store. ActualRowNo is set even without a
// structure, and OnFireSql later uses it to choose the row for its parameters.
void TValidate::RegRow(int FrameNo, int RowNo, bool NewRow)
{
    Parser->RegisterVar(QStringLiteral("activerow"), QLatin1Char('n'), IntToStr(RowNo));
    ActualRowNo = RowNo;
    if (!sdef)
        return;
    const pfrm frm = sdef->FrameOfNo(FrameNo);
    if (!frm)
        return;
    RegisterFrame(*frm, RowNo, NewRow);
    // A popup row's expressions may also use fields of the row that opened it, so the parent frame
    // is registered too. Its row comes from activeprow, which GetParentActiveRow sets; 0 or a text
    // that is no number leaves the parent out.
    if (frm->Popup) {
        const int prow = StrToIntDef(Parser->GetVarValue(QStringLiteral("activeprow")), 0);
        const pfrm parent = prow > 0 ? sdef->FrameOfNo(frm->Parent) : nullptr;
        if (parent)
            RegisterFrame(*parent, prow, false);
    }
}

// Gives the evaluator the row's value for each parameter of the SQL that names a field. A
// parameter "id__customer" asks for the id of field "customer" instead of its text; it is
// registered under its full name as a number, 0 when the store has no record of the cell.
void TValidate::BindFieldParams(const QString& sql, int RowNo)
{
    const QStringList names = Parser->ExtractQueryParams(sql).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        const bool idParam = LowerCase(name).startsWith(QLatin1String("id__"));
        const QString fieldName = idParam ? name.mid(4) : name;
        const pFld fd = sdef ? sdef->GetField(fieldName) : nullptr;
        if (!fd)
            continue; // a variable of the evaluator binds itself
        const int row = fd->AsGrid ? RowNo : 1;
        if (idParam) {
            const PFieldRec r = fStoreData ? fStoreData->GetFieldRec(fd, row) : nullptr;
            Parser->RegisterVar(name, QLatin1Char('n'), FloatToStr(r ? r->IdValue : 0));
        } else {
            Parser->RegisterVar(name, TypeLetter(*fd), GetValue(fieldName, row));
        }
    }
}

// The order matters: macros are expanded first because they can bring in further parameters, then
// the row's fields are registered, and only then does BindParams take the values from the
// evaluator.
void TValidate::QueryOpen(TXDS* q, int RowNo)
{
    QString sql = Parser->ReplaceBraceMacros(qveval::StatementOf(*q));
    BindFieldParams(sql, RowNo);
    qveval::SetStatement(*q, sql);
    Parser->BindParams(q);
    DynamicSQL = sql;
    // Only a text that begins with "select", in either case and after leading blanks, is opened
    // for reading rows; any other statement is executed.
    if (LowerCase(TrimLeft(sql)).startsWith(QLatin1String("select")))
        q->open();
    else
        q->execsql();
}

// Fills a field from the first row of its SQL. A field without SQL is left as it is, while a query
// that finds no row stores an empty value with id 0 over the old one.
bool TValidate::SelectFromSql(pFld fd, int RowNo)
{
    if (!fd->SQL || Trim(fd->SQL->Text()).isEmpty())
        return true;
    // The query object is made on first use and shared with PopupAutoFill, so each user closes it
    // before setting its own text and again when done.
    if (!WorkQuery)
        WorkQuery.reset(qvp->dbm->GetXDS(nullptr));
    TXDS& q = *WorkQuery;
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(fd->SQL->Text());
    QueryOpen(&q, RowNo);
    QString value;
    double id = 0;
    if (q.Active() && q.CDS->RecordCount() > 0) {
        q.CDS->First();
        value = q.CDS->Fields(0)->AsString();
        // For a field with SourceKey the second column is the id: a row ("Paris", 17) stores
        // "Paris" with id 17. A text that is no number gives 0.
        if (fd->SourceKey && q.CDS->FieldCount() > 1)
            id = StrToFloatDef(q.CDS->Fields(1)->AsString(), 0);
    }
    q.close();
    StoreValue(fd, RowNo, value, id);
    return true;
}

// Works on the evaluator's variables, so the row must have been registered by RegRow. A negative
// Exprn means not prepared yet; the index is kept in the field, so later rows do not parse the
// expression again.
bool TValidate::EnterCalculateField(pFld fd, int RowNo, bool)
{
    if (fd->Exprn < 0 && !Trim(fd->cexp).isEmpty())
        fd->Exprn = Parser->Prepare(fd->cexp);
    if (fd->Exprn < 0)
        return true;
    if (!Parser->EvalPrepared(fd->Exprn)) {
        ErrorStr = CaptionOf(*fd) + QStringLiteral(": ") + Parser->ErrorMsg;
        return false;
    }
    StoreValue(fd, RowNo, Parser->Value, 0);
    return true;
}

// A number is asked for only when the record is new, the field is empty and nothing is being
// loaded. In the other cases the existing value is just registered, so running the pass twice does
// not replace it.
bool TValidate::EnterAutoGenField(pFld fd, int RowNo, bool FieldEmpty)
{
    // The number itself is drawn when the store writes the record; here it is only shown. The
    // bulk path writes its records as statements and draws the number here, once per record.
    if (IsNewTrans() && FieldEmpty && !Loading)
        StoreValue(fd, RowNo, fStoreData->GetLastNo(fd->FieldName, !fStoreData->ForRapidImport), 0);
    else
        Register(fd, GetValue(fd->FieldName, RowNo));
    return true;
}

bool TValidate::EnterSelectFromListField(pFld fd, int RowNo, bool)
{
    Register(fd, GetValue(fd->FieldName, RowNo));
    return true;
}

bool TValidate::EnterSelectPickListField(pFld fd, int RowNo, bool)
{
    Register(fd, GetValue(fd->FieldName, RowNo));
    return true;
}

bool TValidate::EnterSelectField(pFld fd, int RowNo, bool FieldEmpty)
{
    // A select field keeps the value the user picked; an empty one takes its SQL's first row.
    if (!FieldEmpty) {
        Register(fd, GetValue(fd->FieldName, RowNo));
        return true;
    }
    return SelectFromSql(fd, RowNo);
}

// Unlike a select field, this one runs its SQL even when it holds a value, so each entry
// overwrites it. On loading, DoField calls it only while the field is empty.
bool TValidate::EnterFillField(pFld fd, int RowNo, bool)
{
    return SelectFromSql(fd, RowNo);
}

bool TValidate::EnterAcceptField(pFld fd, int RowNo, bool)
{
    Register(fd, GetValue(fd->FieldName, RowNo));
    return true;
}

// Chooses the entry routine once, so that DoField need not compare mode names for every row. The
// closure keeps raw pointers to this validator and the field; both must outlive its calls, and a
// field moved to another validator has to be bound again.
void TValidate::BindEnterFieldProc(pFld fd)
{
    using TProc = bool (TValidate::*)(pFld, int, bool);
    TProc proc = nullptr;
    const QString& mode = fd->ModeofEntry;
    if (SameText(mode, QStringLiteral("calculate")))
        proc = &TValidate::EnterCalculateField;
    else if (SameText(mode, QStringLiteral("autogenerate")))
        proc = &TValidate::EnterAutoGenField;
    else if (mode == QLatin1String("select"))
        proc = fd->FromList       ? &TValidate::EnterSelectFromListField
               : fd->txtSelection ? &TValidate::EnterSelectPickListField
                                  : &TValidate::EnterSelectField;
    else if (mode == QLatin1String("fill"))
        proc = &TValidate::EnterFillField;
    else if (mode == QLatin1String("accept"))
        proc = &TValidate::EnterAcceptField;
    if (proc)
        fd->EnterFieldProc = [this, fd, proc](int RowNo, bool FieldEmpty) { return (this->*proc)(fd, RowNo, FieldEmpty); };
    else
        fd->EnterFieldProc = nullptr;
    const bool accept = proc == &TValidate::EnterAcceptField;
    // Both marks are cleared for other modes, so binding again after a change of mode leaves no
    // old accept mark behind.
    fd->AcceptEntryOf = accept ? this : nullptr;
    fd->AcceptEntryFor = accept ? fd : nullptr;
}

bool TValidate::CheckField(pFld fd, int RowNo)
{
    return CheckFieldValue(fd, RowNo, GetValue(fd->FieldName, fd->AsGrid ? RowNo : 1));
}

// Checks in a fixed order: emptiness, sign, then the field's own expression. The first failure
// sets ErrorStr and ends the check, so an empty required field never reaches its expression.
bool TValidate::CheckFieldValue(pFld fd, int RowNo, const QString& value)
{
    const bool number = TypeLetter(*fd) == QLatin1Char('n');
    const auto rowText = [&] { return fd->AsGrid ? QStringLiteral(" in row ") + IntToStr(RowNo) : QString(); };
    // The store never holds an image: a save checks image values in the caller's request.
    if (!fd->Empty && !fd->hidden && TypeLetter(*fd) != QLatin1Char('i') && Trim(value).isEmpty()) {
        ErrorStr = EmptyMessage(CaptionOf(*fd)) + rowText();
        return false;
    }
    // An empty or non-numeric text reads as 0 here and passes; "-5" is refused.
    if (number && fd->OnlyPositive && StrToFloatDef(value, 0) < 0) {
        ErrorStr = NegativeMessage(CaptionOf(*fd)) + rowText();
        return false;
    }
    if (!Trim(fd->cvalexp).isEmpty()) {
        if (fd->ValExprn < 0)
            fd->ValExprn = Parser->Prepare(fd->cvalexp);
        // The expression sees the evaluator's variables and not the value argument, so the field
        // must be registered with that value before this call, as StoreValue and RegRow do.
        if (fd->ValExprn < 0 || !Parser->EvalPrepared(fd->ValExprn)) {
            ErrorStr = CaptionOf(*fd) + QStringLiteral(": ") + Parser->ErrorMsg;
            return false;
        }
        if (!IsTrueText(Parser->Value)) {
            const QString answer = Trim(Parser->Value);
            // An answer of "0" in row 3 of a grid gives "Amount is not valid in row 3" for the
            // caption "Amount". An answer such as "Too high" is the message itself and gets no row
            // added.
            ErrorStr = IsFalseText(answer) ? CaptionOf(*fd) + QStringLiteral(" is not valid") + rowText() : answer;
            return false;
        }
    }
    return true;
}

// Handles one cell of the pass: run its entry routine or register its value, then check it. Checks
// are left out while loading, so a stored record that breaks a later rule can still be opened.
bool TValidate::DoField(pFld fd, int RowNo)
{
    // Fields listed here are taken as stored: neither their entry routine nor their checks run
    // during a load, even for a calculated field.
    if (Loading && FillOnLoadFlds->IndexOf(LowerCase(fd->FieldName)) >= 0) {
        Register(fd, GetValue(fd->FieldName, RowNo));
        return true;
    }
    const bool empty = Trim(GetValue(fd->FieldName, fd->AsGrid ? RowNo : 1)).isEmpty();
    if (fd->EnterFieldProc) {
        // A loaded transaction keeps what was stored except for what is computed.
        const bool computed = SameText(fd->ModeofEntry, QStringLiteral("calculate"));
        // On loading, a stored select value "A12" stays while a calculated total is computed
        // again. A field skipped here needs no registering, since RegRow has already done it for
        // the row.
        if (!Loading || computed || empty)
            if (!fd->EnterFieldProc(RowNo, empty)) {
                if (ErrorStr.isEmpty())
                    ErrorStr = CaptionOf(*fd) + QStringLiteral(" is not valid");
                return false;
            }
    } else {
        Register(fd, GetValue(fd->FieldName, RowNo));
    }
    if (Validation && !Loading)
        return CheckField(fd, RowNo);
    return true;
}

// Going upwards keeps the row numbers still to be visited valid: with rows 2 and 3 empty, row 3
// goes first, then row 2, and row 1 is not affected by either.
void TValidate::TrimRows(int FrameNo)
{
    // Empty grid rows (no value in any of the frame's fields) are dropped from the last one up.
    for (int row = fStoreData->GetRowCount(FrameNo); row >= 1; --row) {
        bool any = false;
        for (const auto& f : sdef->flds)
            if (f->FrameNo == FrameNo && !Trim(fStoreData->GetFieldValue(f->FieldName, row)).isEmpty()) {
                any = true;
                break;
            }
        // GetRowCount and RowCount are asked separately; a frame whose RowCount is 0 has nothing
        // to delete.
        if (!any && fStoreData->RowCount(FrameNo) > 0)
            fStoreData->DeleteRow(FrameNo, row);
    }
}

// Runs the whole record, frame by frame, row by row and field by field, and stops at the first
// failure with error_row, error_fieldname and error_value pointing at the cell. Fields run in the
// order of flds, so a calculation sees the new values of fields before it and the old ones of
// fields after it.
bool TValidate::FillAndValidate(bool TrimEmptyRows)
{
    ErrorStr.clear();
    error_row = 0;
    error_fieldname.clear();
    error_value.clear();
    if (!sdef || !fStoreData)
        throw EQvError(QStringLiteral("The validator has no structure or store"));
    for (const auto& frm : sdef->frames) {
        const int frameNo = frm->FrameNo;
        if (frm->AsGrid && TrimEmptyRows)
            TrimRows(frameNo);
        // Filling comes before the rows are counted, so rows it adds are validated in the same
        // pass. It is limited to new records with an empty grid, which keeps it from adding to
        // rows already there.
        if (frm->AsGrid && !Loading && IsNewTrans() && fStoreData->RowCount(frameNo) == 0 && ExecuteFillGrid)
            ExecuteFillGrid(frameNo);
        const int rows = frm->AsGrid ? fStoreData->GetRowCount(frameNo) : 1;
        for (int row = 1; row <= rows; ++row) {
            // A grid without rows is passed over even if GetRowCount gave 1; otherwise its
            // required fields would be reported as empty in a row that does not exist.
            if (frm->AsGrid && fStoreData->RowCount(frameNo) == 0)
                break;
            RegRow(frameNo, row);
            for (const auto& f : sdef->flds)
                if (f->FrameNo == frameNo && !DoField(f.get(), row)) {
                    error_row = row;
                    error_fieldname = f->FieldName;
                    error_value = GetValue(f->FieldName, f->AsGrid ? row : 1);
                    Trace(QStringLiteral("Validate failed : ") + ErrorStr);
                    return false;
                }
        }
    }
    return true;
}

// Called when one field is entered, outside the full pass. The row is registered first, because
// the entry routine's expression or SQL may use any other field of it. An unknown field gives
// false, a field without a routine gives true.
bool TValidate::EnterField(const QString& FieldName, int RowNo)
{
    const pFld fd = sdef ? sdef->GetField(FieldName) : nullptr;
    if (!fd)
        return false;
    RegRow(fd->FrameNo, RowNo);
    const bool empty = Trim(GetValue(FieldName, RowNo)).isEmpty();
    return !fd->EnterFieldProc || fd->EnterFieldProc(RowNo, empty);
}

bool TValidate::ExitField(const QString& FieldName, int RowNo, const QString& Value, double Id)
{
    const pFld fd = sdef ? sdef->GetField(FieldName) : nullptr;
    if (!fd)
        return false;
    ErrorStr.clear();
    // The value is stored before it is checked, since the validation expression reads it from the
    // evaluator. A refused value therefore remains in the store, with the reason in ErrorStr.
    StoreValue(fd, RowNo, Value, Id);
    return CheckField(fd, RowNo);
}

// Puts the final number into the evaluator and the table, then refreshes the fields that depend on
// it. An empty result means success; any other text is the error.
QString TValidate::RefreshAutoGen(TXDS* ModTable, const QString& FieldName, const QString& NewValue)
{
    const pFld fd = sdef ? sdef->GetField(FieldName) : nullptr;
    if (!fd)
        return QStringLiteral("Field ") + FieldName + QStringLiteral(" not found");
    Register(fd, NewValue);
    if (ModTable)
        ModTable->Submit(fd->FieldName, NewValue, fd->DataType);
    if (fd->Dependents)
        for (int i = 0; i < fd->Dependents->Count(); ++i) {
            const pFld dep = sdef->GetField(fd->Dependents->Strings(i));
            // Dependents are refreshed in row 1 and written to the same table as the number, so
            // those of other frames are left out.
            if (!dep || dep->FrameNo != fd->FrameNo)
                continue;
            const QString v = RefreshField(dep, 1, true);
            if (!ErrorStr.isEmpty())
                return ErrorStr;
            // A dependent without a table name is refreshed for the evaluator but has no column to
            // be written to.
            if (ModTable && !Trim(dep->Tablename).isEmpty())
                ModTable->Submit(dep->FieldName, v, dep->DataType);
        }
    return QString();
}

QString TValidate::RefreshField(pFld fd, int RowNo, bool DependentCall)
{
    if (!fd)
        return QString();
    Trace(QStringLiteral("Refresh Field - ") + fd->FieldName + QStringLiteral(" Row No ") + IntToStr(RowNo));
    const int row = fd->AsGrid ? RowNo : 1;
    // Usable is what the store holds: the evaluator's initial 0 of a number is not a value.
    const QString current =
        fStoreData && fStoreData->GetFieldIndex(fd->FieldName, row) >= 0 ? fStoreData->GetFieldValue(fd->FieldName, row) : QString();
    const bool calculate = SameText(fd->ModeofEntry, QStringLiteral("calculate"));
    // A calculated field that already has a value is computed again only when a field it depends
    // on has changed: a stored 50 survives a direct refresh but not the call from RefreshAutoGen.
    // Other modes with a routine run each time.
    if (fd->EnterFieldProc && (!calculate || DependentCall || Trim(current).isEmpty())) {
        RegRow(fd->FrameNo, row);
        fd->EnterFieldProc(row, Trim(current).isEmpty());
    }
    const QString value = GetValue(fd->FieldName, row);
    Register(fd, value);
    return value;
}

QString TValidate::RefreshField(const QString& FieldName, int RowNo)
{
    return RefreshField(sdef ? sdef->GetField(FieldName) : nullptr, RowNo, false);
}

// Finds the parent of a popup row from the first stored cell of that row with a parent number, and
// publishes it as activeprow for RegRow. If none is found, activeprow keeps its former value and
// ErrorStr is set, so callers have to look at ErrorStr.
void TValidate::GetParentActiveRow(int RowNo, int PopIndex)
{
    if (!sdef || PopIndex < 0 || PopIndex >= int(sdef->popgrids.size())) {
        ErrorStr = QStringLiteral("Active parentrow is not found.");
        return;
    }
    const TPopgrid& pg = *sdef->popgrids[size_t(PopIndex)];
    for (const auto& p : fStoreData->FieldList)
        if (p->FrameNo == pg.FrameNo && p->RowNo == RowNo && p->ParentRowNo > 0) {
            Parser->RegisterVar(QStringLiteral("activeprow"), QLatin1Char('n'), IntToStr(p->ParentRowNo));
            return;
        }
    ErrorStr = QStringLiteral("Active parentrow is not found.");
}

// Tells whether each parent field of the popup has a value in the given row. One blank parent
// makes it false, as does a frame without a popup definition; an empty list of parents gives true.
bool TValidate::IsParentFieldsBound(int FrameNo, int RowNo)
{
    const pfrm frm = sdef ? sdef->FrameOfNo(FrameNo) : nullptr;
    if (!frm || frm->PopIndex < 0 || frm->PopIndex >= int(sdef->popgrids.size()))
        return false;
    const QStringList parents =
        sdef->popgrids[size_t(frm->PopIndex)]->ParentField.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& name : parents)
        if (Trim(GetValue(Trim(name), RowNo)).isEmpty())
            return false;
    return true;
}

bool TValidate::FillPopupAll(int FrameNo, int RowNo)
{
    const pfrm frm = sdef ? sdef->FrameOfNo(FrameNo) : nullptr;
    if (!frm || frm->PopIndex < 0 || frm->PopIndex >= int(sdef->popgrids.size()))
        return false;
    TPopgrid* pg = sdef->popgrids[size_t(frm->PopIndex)].get();
    if (!pg->FirmBind)
        return false;
    // PopupAutoFill appends, so the rows made earlier for this parent have to go first or each
    // refill would add them again.
    fStoreData->DeleteSubFormBreakup(pg->FrameNo, RowNo);
    return PopupAutoFill(pg, RowNo);
}

bool TValidate::PopupAutoFill(TPopgrid* pg, int RowNo)
{
    if (!pg || !pg->AutoFill || Trim(pg->AutoFill->Text()).isEmpty())
        return false;
    if (!WorkQuery)
        WorkQuery.reset(qvp->dbm->GetXDS(nullptr));
    TXDS& q = *WorkQuery;
    q.close();
    q.SetBuffered(true);
    q.CDS->SetCommandText(pg->AutoFill->Text());
    QueryOpen(&q, RowNo);
    // Each row made carries the parent values in the frame's "sub" fields, which bind it to its
    // parent row.
    std::vector<std::pair<pFld, QString>> binds;
    for (const QString& item : pg->ParentField.split(QLatin1Char(','))) {
        const QString p = Trim(item);
        if (p.isEmpty())
            break;
        // For frame 3 and parent field "item" the binding field is "sub3_item". Parent values are
        // read once, before the loop, as they are the same for every row made.
        if (const pFld sub = sdef->GetField(QStringLiteral("sub") + IntToStr(pg->FrameNo) + QLatin1Char('_') + p))
            binds.emplace_back(sub, GetValue(p, RowNo));
    }
    bool made = false;
    // New rows go after the existing ones: with a count of 2 the first one made is row 3.
    int row = fStoreData->GetRowCount(pg->FrameNo);
    for (q.CDS->First(); !q.CDS->Eof(); q.CDS->Next()) {
        ++row;
        for (const auto& [sub, value] : binds) {
            fStoreData->SubmitValue(sub, sub->FieldName, row, value, QString(), 0, 0, 0);
            fStoreData->SetParentRowNo(sub->FieldName, row, RowNo);
        }
        for (int c = 0; c < q.CDS->FieldCount(); ++c) {
            const QString name = q.CDS->Fields(c)->FieldName();
            const pFld fd = sdef->GetField(name);
            // Columns are matched to fields by name; one that names no field, or a field of
            // another frame, is ignored. The result is true only if at least one column was
            // stored.
            if (!fd || fd->FrameNo != pg->FrameNo)
                continue;
            fStoreData->SubmitValue(fd, fd->FieldName, row, q.CDS->Fields(c)->AsString(), QString(), 0, 0, 0);
            fStoreData->SetParentRowNo(fd->FieldName, row, RowNo);
            made = true;
        }
    }
    q.close();
    return made;
}

// ---- The evaluator's sequence and cursor events -------------------------------------------------

void TValidate::ChangeSequence(const QString& sTransid, const QString& FieldName, const QString& Prefix)
{
    if (!fStoreData)
        return;
    // A blank transaction id means the structure of this store. For another structure's id the
    // request is only traced, so its prefix cannot land on a field here that happens to have the
    // same name.
    if (!Trim(sTransid).isEmpty() && !SameText(Trim(sTransid), fStoreData->TransType())) {
        Trace(QStringLiteral("Sequence of ") + sTransid + QStringLiteral(" not held by this form"));
        return;
    }
    fStoreData->SetSequencePrefix(FieldName, Prefix);
}

void TValidate::OnFireSql(const QString& SQLName, const QString& SqlText)
{
    // Fields named only inside a macro are found because the expanded text is searched, while
    // DoFireSQL still gets the text as written. Before any row has been registered ActualRowNo is
    // not positive, and row 1 is used.
    BindFieldParams(Parser->ReplaceBraceMacros(SqlText), ActualRowNo > 0 ? ActualRowNo : 1);
    Parser->DoFireSQL(SQLName, SqlText);
}

void TValidate::SQLGETValue(const QString& SQLName, const QString& FieldName, QString& ResultStr)
{
    ResultStr = Parser->DoSQLGet(SQLName, FieldName);
}

void TValidate::OnFindRecord(const QString& SQLName, const QString& SearchField, const QString& SearchValue,
                             QString& found)
{
    found = Parser->DoFindRecord(SQLName, SearchField, SearchValue);
}

// This and the cursor events below pass straight to the evaluator. The position belongs to the
// query of that name there, so moving it here also moves it for expressions that read the same
// query.
void TValidate::OnSQLNext(const QString& SQLName)
{
    Parser->SQLNext(SQLName);
}

void TValidate::OnSQLPrior(const QString& SQLName)
{
    Parser->SQLPrior(SQLName);
}

void TValidate::OnSQLFirst(const QString& SQLName)
{
    Parser->SQLFirst(SQLName);
}

void TValidate::OnSQLLast(const QString& SQLName)
{
    Parser->SQLLast(SQLName);
}

int TValidate::OnSQLRecCount(const QString& SQLName)
{
    return Parser->SQLRecCount(SQLName);
}

QString TValidate::OnSQLBof(const QString& SQLName)
{
    return Parser->SQLBof(SQLName);
}

QString TValidate::OnSQLEof(const QString& SQLName)
{
    return Parser->SQLEof(SQLName);
}
