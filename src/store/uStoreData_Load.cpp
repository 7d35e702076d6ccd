// Loading a transaction: one query per table run of the structure's fields, in frame order,
// into FieldList with the record ids of every frame row, then the fields that are not saved.
#include "uStoreData.h"
#include "uStoreDataPrivate.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uStructDef.h"
#include "uXDS.h"

using namespace storedata;

namespace {

// Reads a stored transaction into FieldList. LoadTrans clears the previous state, sorts the fields
// so that those of one table lie together, and hands each run to LoadRows, which queries through
// LoadIntoDataSet and LoadQueryText and enters the values row by row. The steps pass their state
// in members such as TableName, FirstTableName, RecId, fld and FStoredId, so these must be set
// before the method that reads them is called. The first table goes first because its row supplies
// ids that later queries need. Fields without a table are filled last, from the row counts and
// values already loaded.
bool IsAccess(const TConnection* c)
{
    return c && c->Kind() == TDbKind::Access;
}

// A missing column and a null both give "", so callers may ask for columns the query did not
// select. Date columns go through DateTimeToStr to get the same text form as field values.
QString ColumnText(TClientDataSet& cds, const QString& name)
{
    TField* f = cds.FindField(name);
    if (!f || f->IsNull())
        return QString();
    if (f->DataType() == ftDateTime || f->DataType() == ftTimeStamp || f->DataType() == ftDate)
        return DateTimeToStr(f->AsDateTime());
    return f->AsString();
}

// Missing, null and blank all give 0, so a caller cannot tell them from a stored 0.
double ColumnNum(TClientDataSet& cds, const QString& name)
{
    TField* f = cds.FindField(name);
    if (!f || f->IsNull() || Trim(f->AsString()).isEmpty())
        return 0;
    return f->AsFloat();
}

} // namespace

void TStoreData::LoadTrans(double RecordId)
{
    Attachment_files.clear();
    GridDc_Attach = false;
    Trace(QStringLiteral(">>Loading transaction ") + fTransType + QStringLiteral(" record ") + NumText(RecordId));
    ClearFieldList();
    RowCountList->Clear();
    // One counter per frame, kept as text; frame n is at position n - 1.
    for (size_t i = 0; i < structdef->frames.size(); ++i)
        RowCountList->Add(QStringLiteral("0"));
    ParentControl = 0;
    // Both start as the requested id. For a child transaction RecId is replaced once its own row
    // is found, while PrimaryTableId must keep the source id until loading ends.
    PrimaryTableId = RecId = RecordId;
    TableName.clear();
    FirstTableName.clear();
    RecordIdList->Clear();
    ForgetRecordIdIndex();
    EntryDocLoaded = Cancelled = CancelledTrans = Deleted = false;
    CancelRemarks.clear();
    CheckSchemaPrefix(fCompanyName);
    // The run search below relies on this order: fields of one table must be neighbours, or the
    // table would be queried several times.
    structdef->SortFlds(TStructDef::CompareFldTableOrder);
    try {
        auto& flds = structdef->flds;
        int i = 0;
        while (i < int(flds.size())) {
            const pFld f = flds[size_t(i)].get();
            // Fields without a table are left to LoadNoSaveFields. A field of type "i" is not
            // loaded and also ends a run, so A, A, i, A gives two runs of the same table.
            if (Trim(f->Tablename).isEmpty() || f->DataType == QLatin1String("i")) {
                ++i;
                continue;
            }
            int end = i;
            while (end < int(flds.size()) && flds[size_t(end)]->Tablename == f->Tablename
                   && flds[size_t(end)]->DataType != QLatin1String("i"))
                ++end;
            LoadRows(i, end);
            i = end;
        }
    } catch (...) {
        // The sort changed the structure itself, so its normal order is put back before the error
        // goes on to the caller.
        structdef->SortFlds(TStructDef::CompareFldOrder);
        FieldOrder = 0;
        if (DQLoad)
            DQLoad->close();
        throw;
    }
    for (const auto& fr : structdef->frames) {
        // A frame for which GetParentDocId gives 0 at row 1 still gets an entry for that row, with
        // the id known for the frame's row or, failing that, for its table.
        if (GetParentDocId(fr->FrameNo, 1) == 0) {
            double id = GetFrameRowRecordId(fr->FrameNo, 1);
            if (id == 0)
                id = GetTableRecordId(fr->TableName);
            RecordIdList->Add(RecordIdEntry(fr->FrameNo, 1, id, UpperCase(fr->TableName)));
        }
    }
    SortFrameOrder();
    for (const auto& fr : structdef->frames)
        if (RowCount(fr->FrameNo) > 0)
            fr->HasDataRows = true;
    structdef->SortFlds(TStructDef::CompareFldOrder);
    Trace(QStringLiteral("Loading no-save fields"));
    LoadNoSaveFields();
    DQLoad->close();
    DQLoadQualified->close();
    // LoadNoSaveFields entered more values after the first sort, so the order is made again.
    SortFrameOrder();
    FieldOrder = 0;
    // Only now may PrimaryTableId change. If a child was asked for by source id 100 and found as
    // record 250, both ids end as 250.
    LastSavedRecordId = PrimaryTableId = RecId;
}

// Loads the fields from start up to but not including end; they must share one table and hold no
// "i" field.
void TStoreData::LoadRows(int start, int end)
{
    auto& flds = structdef->flds;
    const pFld f = flds[size_t(start)].get();
    TableName = f->Tablename;
    // Worked out before FirstTableName is filled, so the very first run counts as the first table,
    // as does any later run of that same table.
    const bool firstTable = FirstTableName.isEmpty() || SameText(FirstTableName, TableName);
    if (FirstTableName.isEmpty())
        FirstTableName = TableName;
    LoadIntoDataSet(start);
    TClientDataSet& cds = *DQLoad->CDS;
    if (cds.RecordCount() > 0)
        EntryDocLoaded = true;
    const QString key = TableName + QStringLiteral("id");
    if (firstTable && cds.RecordCount() > 0) {
        cds.First();
        // The child was found through its source, so its own id is known only here. Queries for
        // the following tables filter on RecId and would otherwise look for the source's id.
        if (ChildTrans)
            RecId = ColumnNum(cds, key);
        if (ApprovalDefined) {
            Approval = int(ColumnNum(cds, QStringLiteral("Approval")));
            ApprovalStatus = ColumnText(cds, QStringLiteral("ApprovalStatus"));
            MaxApproved = int(ColumnNum(cds, QStringLiteral("MaxApproved")));
        }
        // SourceId was read from this same row by LoadIntoDataSet.
        ChildDoc = SourceId > 0 ? QStringLiteral("T") : QStringLiteral("F");
    }
    if (cds.RecordCount() == 0)
        return;
    const int frame = f->FrameNo;
    const int parentFrame = ParentFrameOf(frame);
    // LoadQueryText selects either ParentRow or ParentRecordId for a sub frame. The first gives
    // the parent row directly; the second is an id that has to be turned into a row below.
    const bool hasParentRow = cds.FindField(QStringLiteral("parentrow")) != nullptr;
    // The rows are read first: a source-key look-up runs statements of its own.
    struct TLoadedRow {
        double id = 0, parentRecord = 0;
        int parentRow = 0;
        QStringList values;
    };
    std::vector<TLoadedRow> rows;
    rows.reserve(size_t(cds.RecordCount()));
    for (cds.First(); !cds.Eof(); cds.Next()) {
        TLoadedRow r;
        r.id = ColumnNum(cds, key);
        if (hasParentRow)
            r.parentRow = int(ColumnNum(cds, QStringLiteral("parentrow")));
        else if (parentFrame > 0)
            r.parentRecord = ColumnNum(cds, QStringLiteral("ParentRecordid"));
        for (int g = start; g < end; ++g) {
            const pFld gf = flds[size_t(g)].get();
            TField* c = cds.FindField(gf->FieldName);
            if (!c || c->IsNull()) {
                r.values << QString();
            } else if (gf->DataType == QLatin1String("n") || gf->SourceKey) {
                r.values << NumText(c->AsFloat());
            } else if (gf->DataType == QLatin1String("d")) {
                r.values << DateTimeToStr(c->AsDateTime());
            } else {
                r.values << c->AsString();
            }
        }
        rows.push_back(std::move(r));
    }
    int previousParent = 0;
    for (int n = 1; n <= int(rows.size()); ++n) {
        const TLoadedRow& r = rows[size_t(n - 1)];
        RecordIdList->Add(RecordIdEntry(frame, n, r.id, UpperCase(TableName)));
        Trace(QStringLiteral("Loading from ") + NumText(r.id) + QStringLiteral(" into frame ") + IntToStr(frame)
              + QStringLiteral(", row ") + IntToStr(n));
        for (int g = start; g < end; ++g) {
            fld = flds[size_t(g)].get();
            // The count is only ever raised, so a frame filled from two tables with 2 and 5 rows
            // ends at 5.
            if (fld->FrameNo >= 1 && fld->FrameNo <= RowCountList->Count()
                && StrToIntDef(RowCountList->Strings(fld->FrameNo - 1), 0) < n)
                RowCountList->SetStrings(fld->FrameNo - 1, IntToStr(n));
            const QString& stored = r.values[g - start];
            QString value;
            double id = 0;
            if (fld->SourceKey) {
                // GetValueFromTable takes the id from FStoredId and the source from fld, so both
                // must be set before the call. The field then carries the looked-up text as its
                // value and the stored number as its id.
                FStoredId = stored;
                value = GetValueFromTable(n);
                id = TextNum(stored);
            } else if (fld->DataType == QLatin1String("n")) {
                // An empty number column becomes "0", not empty text. With decimals the pattern
                // drops trailing zeros, so 2.50 is entered as "2.5".
                const double v = stored.isEmpty() ? 0 : TextNum(stored);
                value = fld->Dec != 0 ? FormatFloat(QStringLiteral("0.######################"), v) : FloatToStr(v);
            } else {
                value = stored;
            }
            FieldOrder = fld->orderno;
            // A field with pwchar set is traced as that character repeated to the value's length,
            // which keeps the value itself out of the trace.
            Trace(fld->FieldName + QStringLiteral(" = ")
                  + (fld->pwchar != 0 ? QString(value.size(), QLatin1Char(fld->pwchar)) : value));
            if (id > 0)
                Trace(QStringLiteral("IdValue = ") + NumText(id));
            if (SameText(fld->FieldName, QStringLiteral("qvp_attach")) && !value.isEmpty()) {
                GridDc_Attach = true;
                Attachment_files = QStringLiteral("trans data loaded");
            }
            // Value and id are each passed twice, as current and as old, so that a freshly loaded
            // field counts as unchanged when the history is compared.
            SetFieldValue(fld->FieldName, fld->DataType, fld->Tablename, value, value, n, id, id, frame, r.id,
                          fld->SourceKey);
            if (hasParentRow) {
                SetParentRowNo(fld->FieldName, n, r.parentRow);
            } else if (parentFrame > 0) {
                const int parentRow = GetParentRowNo(parentFrame, r.parentRecord);
                // Sub rows must come grouped by ascending parent row: parents 1, 1, 2 pass, while
                // 1, 2, 1 stops the load. The test repeats for each field of a row, which is
                // harmless because they share the same parent.
                if (parentRow < previousParent)
                    throw EDatabaseError(QStringLiteral("Improper RowOrder in Sub form, Frame No ") + IntToStr(frame));
                previousParent = parentRow;
                SetParentRowNo(fld->FieldName, n, parentRow);
            }
        }
    }
}

// Builds the query for the run that begins at Index. TableName and FirstTableName must already be
// set. Names cannot be parameters, so they are checked before being joined into the text.
QString TStoreData::LoadQueryText(int Index)
{
    auto& flds = structdef->flds;
    const TConnection* conn = Session()->Connection;
    const QString& T = TableName;
    MasterTableName = fPrimaryTableName;
    CheckName(T, "table");
    CheckName(FirstTableName, "table");
    const int frame = flds[size_t(Index)]->FrameNo;
    const int k = SubFrames->IndexOf(IntToStr(frame));
    const bool firstTable = SameText(T, FirstTableName);
    QString cols;
    QString order;
    // Header columns are selected only where their flag says the table has them; LoadIntoDataSet
    // and LoadRows test the same flags before reading them.
    if (firstTable) {
        cols = QStringLiteral("Select a.") + T + QStringLiteral("id, a.SourceId ");
        if (IsMapNameDefined)
            cols += QStringLiteral(", a.mapname ");
        if (IsCancelDefined)
            cols += QStringLiteral(", a.cancel, a.cancelremarks ");
        if (ApprovalDefined)
            cols += QStringLiteral(", a.Approval, a.ApprovalStatus, a.MaxApproved");
        if (IsCreatedOnDefined)
            cols += QStringLiteral(", a.CreatedOn, a.CreatedBy ");
        if (IsModifiedOnDefined)
            cols += QStringLiteral(", a.ModifiedOn ");
        if (IsUserNameDefined)
            cols += QStringLiteral(", a.UserName ");
        if (IsSiteNoDefined)
            cols += QStringLiteral(", a.SiteNo ");
    } else {
        cols = QStringLiteral("Select a.") + T + QStringLiteral("id");
    }
    if (k >= 0) {
        // ParentRowDefined holds one letter per sub frame, in the order of SubFrames. With "ttf"
        // the third sub frame, k = 2, is linked by ParentRecordId and the first two by ParentRow.
        if (k < ParentRowDefined.size() && ParentRowDefined.at(k) == QLatin1Char('t')) {
            cols += QStringLiteral(", a.ParentRow");
            order = QStringLiteral(" order by a.ParentRow");
        } else {
            cols += QStringLiteral(", a.ParentRecordId");
        }
    }
    const bool above2012 = conn && conn->MsDBverno == QLatin1String("Above 2012");
    pFld last = nullptr;
    for (int i = Index; i < int(flds.size()); ++i) {
        const pFld g = flds[size_t(i)].get();
        // Stops under the same conditions as the run search in LoadTrans, so the columns match the
        // fields LoadRows goes through.
        if (g->Tablename != T || g->DataType == QLatin1String("i"))
            break;
        CheckName(g->FieldName, "field");
        // The alias keeps the field's name on the cast column; LoadRows finds columns by that
        // name.
        if (above2012 && g->DataType == QLatin1String("t"))
            cols += QStringLiteral(", cast(a.") + g->FieldName + QStringLiteral(" as text) as ") + g->FieldName;
        else
            cols += QStringLiteral(", a.") + g->FieldName;
        last = g;
    }
    const QString rowColumn = LowerCase(T + QStringLiteral("row"));
    // The row column is needed for sorting even if the structure has no field for it. It is added
    // only if not selected yet, and the last field of the run decides whether the table is a grid.
    if (last && last->AsGrid && !LowerCase(cols).contains(rowColumn) && !SameText(T, fPrimaryTableName))
        cols += QStringLiteral(",a.") + T + QStringLiteral("row");
    // LoadRows numbers rows by their position in the result, so this order decides which record
    // becomes row 1. For a sub frame in table items it gives " order by a.ParentRow, itemsrow",
    // otherwise " Order by itemsrow".
    if (LowerCase(cols).contains(rowColumn))
        order = order.isEmpty() ? QStringLiteral(" Order by ") + rowColumn : order + QStringLiteral(", ") + rowColumn;
    const QString table = IsAccess(conn) ? UpperCase(fCompanyName + QLatin1Char('"') + T + QLatin1Char('"'))
                                             + QStringLiteral(" as a")
                                       : UpperCase(fCompanyName + T) + QStringLiteral(" a");
    QString from;
    // Used when the first table is not the primary one: the primary table is joined in to reach
    // the rows. With first table lines, primary table head and RecId 7, the condition is b.linesid
    // = 7 and a.headid = b.headid.
    if (!MasterTableName.isEmpty() && !SameText(MasterTableName, FirstTableName)) {
        CheckName(MasterTableName, "table");
        from = QStringLiteral(" from ") + table + QStringLiteral(", ") + UpperCase(fCompanyName + MasterTableName)
               + QStringLiteral(" b where b.") + FirstTableName + QStringLiteral("id = ") + NumText(RecId)
               + QStringLiteral(" and a.") + MasterTableName + QStringLiteral("id = b.") + MasterTableName
               + QStringLiteral("id");
    } else if (ChildTrans && firstTable) {
        // A child's own id is not known yet, so its row is found by the source record and the map
        // name. The map name is text and goes in as a parameter, which LoadIntoDataSet fills.
        from = QStringLiteral(" from ") + table + QStringLiteral(" where a.SourceId = ") + NumText(PrimaryTableId)
               + QStringLiteral(" and a.mapname = :mapname");
    } else {
        from = QStringLiteral(" from ") + table + QStringLiteral(" where a.") + FirstTableName + QStringLiteral("id = ")
               + NumText(RecId);
    }
    return cols + from + order;
}

void TStoreData::LoadIntoDataSet(int Index)
{
    const QString sql = LoadQueryText(Index);
    const QString& T = TableName;
    const int frame = structdef->flds[size_t(Index)]->FrameNo;
    const bool firstTable = SameText(T, FirstTableName);
    DQLoad->close();
    DQLoad->SetBuffered(true);
    DQLoad->CDS->SetCommandText(sql);
    DQLoad->SetCDSName(QStringLiteral("nolds_StoreData_LoadIntoDataSet_") + T + QLatin1Char('_') + IntToStr(frame)
                       + QLatin1Char('_') + FirstTableName + QLatin1Char('_') + NumText(RecId));
    try {
        // Only the child query carries this parameter; the others have none to assign.
        if (sql.contains(QLatin1String(":mapname")))
            DQLoad->AssignParam(0, MapName, QStringLiteral("c"));
        DQLoad->open();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("LoadIntoDataSet"), ErrorMessage(e));
        throw EDatabaseError(QStringLiteral("Unable to load. SQL : ") + sql);
    }
    TClientDataSet& cds = *DQLoad->CDS;
    // The transaction's own details come from the first row of the first table. This must happen
    // before LoadRows goes on, since it uses SourceId.
    if (firstTable && cds.RecordCount() > 0) {
        cds.First();
        if (IsCancelDefined) {
            const QString c = Trim(ColumnText(cds, QStringLiteral("cancel")));
            // Only "T" in either case means cancelled; null, empty or other text leaves the
            // transaction active.
            Cancelled = SameText(c, QStringLiteral("T"));
            CancelledTrans = Cancelled;
            CancelRemarks = ColumnText(cds, QStringLiteral("cancelremarks"));
        }
        if (IsMapNameDefined)
            MapName = ColumnText(cds, QStringLiteral("mapname"));
        SourceId = ColumnNum(cds, QStringLiteral("Sourceid"));
        if (IsCreatedOnDefined) {
            CreatedOn = ColumnText(cds, QStringLiteral("CreatedOn"));
            CreatedBy = ColumnText(cds, QStringLiteral("CreatedBy"));
        }
        if (IsModifiedOnDefined)
            SModifiedOn = ColumnText(cds, QStringLiteral("ModifiedOn"));
        if (IsUserNameDefined)
            SUserName = ColumnText(cds, QStringLiteral("UserName"));
        if (IsSiteNoDefined)
            SSiteNo = ColumnText(cds, QStringLiteral("SiteNo"));
    }
    // The first table that yields a value other than 0 settles ParentControl; later tables are
    // then not asked.
    if (ParentControl == 0 && cds.RecordCount() > 0 && cds.FindField(QStringLiteral("qvp_parentcontrol"))) {
        cds.First();
        ParentControl = int(ColumnNum(cds, QStringLiteral("qvp_parentcontrol")));
    }
    // The primary table must have a row. A child transaction may have none and then simply loads
    // nothing.
    if (SameText(T, fPrimaryTableName) && cds.RecordCount() == 0 && !ChildTrans)
        throw EDatabaseError(QStringLiteral("Data stored in ") + T + QStringLiteral(" is improper. Cannot load transaction"));
}

// Turns the stored id of the current field into the text to show. For source dept, column dname
// and schema hr the statement is Select DNAME from hr.DEPT Where DEPTid = :v.
QString TStoreData::GetValueFromTable(int RowNo)
{
    const TConnection* conn = Session()->Connection;
    const QString column = UpperCase(fld->SourceField);
    const QString source = UpperCase(fld->Sourcetable);
    const int dot = int(source.indexOf(QLatin1Char('.')));
    // The key column is named after the bare table, so a qualified source such as HR.DEPT gives
    // DEPTid.
    const QString keyPrefix = dot < 0 ? source : source.mid(dot + 1);
    // The schema may be given per row; if this row has none, row 1 decides for all.
    QString schema = Trim(GetFieldValue(fld->CField, RowNo));
    if (schema.isEmpty())
        schema = Trim(GetFieldValue(fld->CField, 1));
    // The schema comes from a value of the transaction: only a plain name may give it.
    if (!schema.isEmpty())
        CheckName(schema, "schema");
    CheckName(column, "field");
    QvProviderInternal::CheckQualifiedSqlIdentifier(source, QStringLiteral("table"));
    const QString ref = schema.isEmpty() ? source : schema + QLatin1Char('.') + source;
    const QString id = Trim(FStoredId);
    const QString shown = QStringLiteral("Select ") + column + QStringLiteral(" from ")
                          + (IsAccess(conn) ? QLatin1Char('"') + ref + QLatin1Char('"') : ref) + QStringLiteral(" Where ")
                          + keyPrefix + QStringLiteral("id = ");
    // No id means no look-up and an empty value. The name checks above have run by then, so a bad
    // name fails even for an empty id.
    if (id.isEmpty())
        return QString();
    DQLoadQualified->close();
    try {
        // The id travels as a parameter; it is joined to the text only in the error message.
        const IXMLDocument reply = structdef->qvprovider->GetOneRecord(shown + QStringLiteral(":v"), id,
                                                                       QStringLiteral("n"), QString());
        const TXMLNode row = reply->DocumentElement().ChildNodes().FindNode(QStringLiteral("row"));
        // An id without a matching record gives an empty value and does not stop the load.
        if (row.IsNull() || row.ChildNodes().Count() == 0)
            return QString();
        return row.ChildNodes()[0].Text();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("GetValueFromTable"), ErrorMessage(e));
        throw EDatabaseError(QStringLiteral("Unable to load. SQL : ") + shown + id);
    }
}

void TStoreData::LoadNoSaveFields()
{
    // By position: reading an "old" field's partner may make it on demand in the structure, which
    // grows (and may move) the field list; a field made so is saved and passed over here.
    for (size_t i = 0; i < structdef->flds.size(); ++i) {
        const pFld f = structdef->flds[i].get();
        if (!Trim(f->Tablename).isEmpty())
            continue;
        FieldOrder = f->orderno;
        const int frame = f->FrameNo;
        // The number of rows comes from the saved fields of the same frame, so a frame in which
        // none were loaded gets no entries here.
        const int rows =
            frame >= 1 && frame <= RowCountList->Count() ? StrToIntDef(RowCountList->Strings(frame - 1), 0) : 0;
        const bool isOld = LowerCase(f->FieldName).startsWith(QLatin1String("old"));
        for (int n = 1; n <= rows; ++n) {
            QString value;
            // A field named "oldqty" takes the value of "qty" in the same row; any other unsaved
            // field is entered empty.
            if (isOld) {
                value = GetFieldValue(f->FieldName.mid(3), n);
                Trace(f->FieldName + QStringLiteral(" row = ") + IntToStr(n) + QStringLiteral(" Value = ") + value);
            }
            SetFieldValue(f->FieldName, f->DataType, f->Tablename, value, value, n, 0, 0, frame, 0, f->SourceKey);
            if (IsSubFrame(frame)) {
                // An unsaved field has no parent link of its own, so it takes the one from a saved
                // field in the same row.
                const int parent = FindParentRowNo(frame, n);
                SetParentRowNo(f->FieldName, n, parent);
                Trace(QStringLiteral("Parent row = ") + IntToStr(parent));
            }
        }
    }
}

// Entries without a table are skipped because LoadNoSaveFields is still adding them and their
// parent may not be set yet. Returns 0 if the row has no saved field.
int TStoreData::FindParentRowNo(int FrameNo, int RowNo)
{
    for (const auto& p : FieldList)
        if (p->FrameNo == FrameNo && p->RowNo == RowNo && !p->TableName.isEmpty())
            return p->ParentRowNo;
    return 0;
}
