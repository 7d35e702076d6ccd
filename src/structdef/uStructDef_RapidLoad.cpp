// The rapid load: one stored transaction read table group by table group into the bulk row store,
// every value marked as loaded, so that the rapid save writes it back as updates.
#include "uStructDef.h"

#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <vector>

namespace {

bool IsAccess(const TConnection* c)
{
    // A null connection counts as not Access, so its statements take the unquoted form of the
    // table name.
    return c && c->Kind() == TDbKind::Access;
}

// MariaDB and MySQL keep table names as files: their case counts there, so the name stays as the
// definition writes it. Elsewhere unquoted names are folded and upper case is harmless.
QString TableCase(const TConnection* c, const QString& name)
{
    if (c && (c->Kind() == TDbKind::MySql || c->Kind() == TDbKind::MariaDb))
        return name;
    return UpperCase(name);
}

// A column's value in the row store's form. A number column's field text is the display's
// ("12,5" under a decimal comma), the row store's is the invariant one, so such a column is
// read as its number; a text column keeps its text.
QString RowStoreText(const TXField& f)
{
    // A blank number column keeps its blank text instead of turning into "0". GetValueFromTable
    // depends on that difference: a blank stored id ends the lookup without a query.
    if (!IsNumericFieldType(f.DataType) || Trim(f.AsString()).isEmpty())
        return f.AsString();
    return TStructDef::RowNumText(f.AsFloat());
}

// The company name is put directly in front of table names, so it carries its own closing dot. One
// such dot is taken off before the check, "acme." being checked as "acme", and an empty prefix
// passes because it adds nothing to the statement.
void CheckSchemaPrefix(const QString& companyname)
{
    if (companyname.isEmpty())
        return;
    QString schema = companyname;
    if (schema.endsWith(QLatin1Char('.')))
        schema.chop(1);
    QvProviderInternal::CheckSqlIdentifier(schema, QStringLiteral("schema"));
}

} // namespace

// Loads in two passes. LoadGroups reads the fields that have a table while the list is sorted by
// table; LoadNoSaveFields then fills the fields without one, some of them from values the first
// pass stored. State of an earlier load is reset first, because both passes test it.
void TStructDef::RapidLoadTrans(double RecordId)
{
    Trace(QStringLiteral(">>Loading transaction ") + Transid + QStringLiteral(" record ") + RowNumText(RecordId));
    ClearList();
    RowCountList->Clear();
    // One count per frame, the count of frame 3 standing at index 2. LoadGroups raises the counts
    // as it stores rows, and LoadNoSaveFields takes its number of rows from them.
    for (size_t i = 0; i < frames.size(); ++i)
        RowCountList->Add(QStringLiteral("0"));
    ParentControl = 0;
    // Both ids start out equal. In a child load the given id is that of the source: LoadGroups
    // then puts the child's own id into Recid, while PrimaryTableId keeps the source id for the
    // query.
    PrimaryTableId = Recid = RecordId;
    TableName.clear();
    // LoadGroups knows its first group by this name being empty. A name left from an earlier load
    // would keep the header columns from being read for the right table.
    FirstTableName.clear();
    RecordIdList->Clear();
    EntryDocLoaded = Cancelled = CancelledTrans = Deleted = false;
    CancelRemarks.clear();
    Loading = true;
    // LoadGroups ends a group at the first field of another table, so the fields of one table must
    // be neighbours while it runs.
    SortFlds(CompareFldTableOrder);
    try {
        LoadGroups();
    } catch (...) {
        // A caller that goes on with the structure finds its fields where the definition has
        // them, and later values are not taken for loaded ones.
        SortFlds(CompareFldOrder);
        Loading = false;
        DQLoad->close();
        throw;
    }
    SortFlds(CompareFldOrder);
    Trace(QStringLiteral("Loading no-save fields"));
    LoadNoSaveFields();
    DQLoad->close();
    DQLoadQualified->close();
    // All three ids now name the loaded record. For a child with id 812 found through source 500,
    // PrimaryTableId changes from 500 to 812 only here.
    LastSavedRecordid = PrimaryTableId = Recid;
    Loading = false;
}

// Runs one query for each unbroken run of fields of the same table. The first run is special: its
// table becomes FirstTableName, its row gives the header values, and the later queries are
// filtered by its id.
void TStructDef::LoadGroups()
{
    TGeneralFunctions* gf = GF();
    // A count is only ever raised here: with 2 stored, n = 3 gives 3, and a following n = 1 leaves
    // 3. With onlyNegative set, a count below zero becomes 0 and others stay. Frames below 1 have
    // no entry.
    const auto setRowCount = [this](int frame, int n, bool onlyNegative) {
        while (RowCountList->Count() < frame)
            RowCountList->Add(QStringLiteral("0"));
        if (frame < 1)
            return;
        const int cur = StrToIntDef(RowCountList->Strings(frame - 1), 0);
        if (onlyNegative ? cur < 0 : cur < n)
            RowCountList->SetStrings(frame - 1, IntToStr(onlyNegative ? 0 : n));
    };
    // LoadQueryText ends its column list on the same test. The two must stay alike, or the reading
    // below would ask the result for a column that was not selected.
    const auto inGroup = [this](int i, const QString& table) {
        return i < int(flds.size()) && flds[size_t(i)]->Tablename == table && flds[size_t(i)]->DataType != QLatin1String("i");
    };
    int i = 0;
    while (i < int(flds.size())) {
        const pFld f = flds[size_t(i)].get();
        // Fields without a table wait for LoadNoSaveFields. A field of type "i" is not read, and
        // it also ends the group before it, so fields of the same table behind it get a query of
        // their own.
        if (f->Tablename.isEmpty() || f->DataType == QLatin1String("i")) {
            ++i;
            continue;
        }
        fld = f;
        TableName = f->Tablename;
        const bool firstTable = FirstTableName.isEmpty();
        if (firstTable)
            FirstTableName = TableName;
        const int start = i;
        int end = i;
        while (inGroup(end, TableName))
            ++end;
        LoadIntoDataSet(start);
        const bool empty = DQLoad->eof();
        if (!empty)
            EntryDocLoaded = true;
        // A child is found by its source id and map name, so its own id is known only once this
        // first row is open. The later groups filter on Recid and need it set before their query
        // is built.
        if (ChildTrans && firstTable)
            Recid = RowTextNum(RowStoreText(*DQLoad->fieldbyname(TableName + QStringLiteral("Id"))));
        if (firstTable)
            ChildDoc = RowTextNum(RowStoreText(*DQLoad->fieldbyname(QStringLiteral("SourceId")))) > 0 ? QStringLiteral("T")
                                                                                                    : QStringLiteral("F");
        if (empty) {
            // An empty group does not lower counts, since another group may have filled the same
            // frame; only a negative count is put to 0.
            for (int g = start; g < end; ++g)
                setRowCount(flds[size_t(g)]->FrameNo, 0, true);
            i = end;
            continue;
        }
        // The rows are read first: a source-key field's lookup runs a statement of its own, and
        // on PostgreSQL that drops the rest of an open result.
        const QString keyColumn = TableName + QStringLiteral("id");
        // Element 0 of a row is its key and the fields follow in group order. With start at 4, the
        // value of field 6 is element 6 - 4 + 1 = 3.
        std::vector<QStringList> rows;
        for (; !DQLoad->eof(); DQLoad->next()) {
            QStringList row{Trim(RowStoreText(*DQLoad->fieldbyname(keyColumn)))};
            for (int g = start; g < end; ++g)
                row << RowStoreText(*DQLoad->fieldbyname(flds[size_t(g)]->FieldName));
            rows.push_back(std::move(row));
        }
        // Rows are numbered by their place in the result, not by a stored row column: stored rows
        // 1, 2 and 5 become 1, 2 and 3. The order given by LoadQueryText therefore decides the
        // numbering.
        for (int n = 1; n <= int(rows.size()); ++n) {
            const QStringList& row = rows[size_t(n - 1)];
            const QString& key = row[0];
            // One entry per stored row, under the frame of the group's first field, even where the
            // group spans several frames.
            RecordIdList->Add(RecordIdEntry(f->FrameNo, n, RowTextNum(key), TableName, gf->MaxRecid));
            Trace(QStringLiteral("Loading from ") + key + QStringLiteral(" into frame ") + IntToStr(f->FrameNo)
                  + QStringLiteral(", row ") + IntToStr(n));
            for (int g = start; g < end; ++g) {
                const pFld gfld = flds[size_t(g)].get();
                // GetValueFromTable takes the field and the stored id from the members fld and
                // FStoredId, not from parameters, so both must be set before it is called.
                fld = gfld;
                // Done for each field rather than once per row, because fields of one group may
                // belong to different frames.
                setRowCount(gfld->FrameNo, n, false);
                QString value;
                double id = 0;
                const QString& column = row[g - start + 1];
                FStoredId = column;
                // The column of a source-key field holds the id of a row in another table. The
                // text to show is looked up there, and the id is stored beside it, since the save
                // writes the id back and not the text.
                if (gfld->SourceKey) {
                    value = GetValueFromTable(n);
                    id = RowTextNum(column);
                } else if (gfld->DataType == QLatin1String("n")) {
                    value = RowNumText(RowTextNum(column));
                } else {
                    value = column;
                }
                if (gfld->EncryptValue)
                    value = gf->DecryptFldValue(value, gfld->DataType);
                // A decrypted value is kept out of the trace file.
                Trace(gfld->FieldName + QStringLiteral(" = ")
                      + (gfld->EncryptValue ? QStringLiteral("<encrypted>") : value));
                if (id > 0)
                    Trace(QStringLiteral("IdValue = ") + RowNumText(id));
                // The key goes along with every value, so the stored fields stay tied to their
                // row. On saving, a record id other than 0 makes SaveRow edit the row; 0 makes it
                // append one.
                SetFieldValue(gfld, n, value, value, id, id, RowTextNum(key));
            }
        }
        i = end;
    }
    for (const auto& fr : frames) {
        if (GetParentDocId(fr->FrameNo, 1) != 0)
            continue;
        // A frame whose first row has no record id falls back on the id found by its table name.
        double id = GetRecId(fr->FrameNo, 1);
        if (id == 0)
            id = GetTableId(fr->TableName);
        RecordIdList->Add(RecordIdEntry(fr->FrameNo, 1, id, fr->TableName, gf->MaxRecid));
    }
}

// Builds the select for the group that starts at position. The columns come from the group's
// fields; the condition depends on whether the primary table differs from the first one, whether a
// child is being loaded, or neither.
QString TStructDef::LoadQueryText(int position)
{
    const TConnection* conn = qvprovider->dbm->Connection;
    const QString& T = TableName;
    MasterTableName = PrimaryTable;
    // Every name goes into the statement's text: only identifiers pass.
    CheckSchemaPrefix(companyname);
    QvProviderInternal::CheckSqlIdentifier(T, QStringLiteral("table"));
    QvProviderInternal::CheckSqlIdentifier(FirstTableName, QStringLiteral("table"));
    const bool firstTable = T == FirstTableName;
    QString cols;
    // Only the first table carries the header columns. LoadIntoDataSet reads them back under the
    // same flags, so a column added here needs its reading there, and the other way round.
    if (firstTable) {
        cols = QStringLiteral("Select a.") + T + QStringLiteral("id, a.SourceId ");
        if (IsMapNameDefined)
            cols += QStringLiteral(", a.mapname ");
        if (IsCancelDefined)
            cols += QStringLiteral(", a.cancel, a.cancelremarks ");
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
    const bool above2012 = conn && conn->MsDBverno == QLatin1String("Above 2012");
    pFld lastField = nullptr;
    for (int i = position; i < int(flds.size()); ++i) {
        const pFld g = flds[size_t(i)].get();
        if (g->Tablename != T || g->DataType == QLatin1String("i"))
            break;
        QvProviderInternal::CheckSqlIdentifier(g->FieldName, QStringLiteral("field"));
        // The alias gives the cast column its field name back; without it the reading by field
        // name would not find the column.
        if (above2012 && g->DataType == QLatin1String("t"))
            cols += QStringLiteral(", cast(a.") + g->FieldName + QStringLiteral(" as text) as ") + g->FieldName;
        else
            cols += QStringLiteral(", a.") + g->FieldName;
        lastField = g;
    }
    const QString rowColumn = LowerCase(T + QStringLiteral("row"));
    // The row column is added for grids outside the primary table only, and not where a field has
    // already brought it in: selected twice, its name would be ambiguous in the Order by.
    if (lastField && lastField->AsGrid && LowerCase(T) != LowerCase(PrimaryTable)
        && !LowerCase(cols).contains(rowColumn))
        cols += QStringLiteral(",a.") + T + QStringLiteral("row");
    // On Access only the table name is quoted, with the prefix outside the quotes: prefix "acme."
    // and table "items" give ACME."ITEMS" as a. MySQL and MariaDB keep acme.items, and the others
    // get ACME.ITEMS.
    const QString tablePart = IsAccess(conn)
                                  ? UpperCase(companyname + QLatin1Char('"') + T + QLatin1Char('"')) + QStringLiteral(" as a")
                                  : TableCase(conn, companyname + T) + QStringLiteral(" a");
    QString from;
    // The first group lies outside the primary table here, so the rows are reached through the
    // primary one. With first table batch, primary table orders and Recid 7, the condition is
    // b.batchid = 7 and a.ordersid = b.ordersid.
    if (!PrimaryTable.isEmpty() && PrimaryTable != FirstTableName) {
        QvProviderInternal::CheckSqlIdentifier(PrimaryTable, QStringLiteral("table"));
        from = QStringLiteral(" from ") + tablePart + QStringLiteral(", ") + TableCase(conn, companyname + PrimaryTable)
               + QStringLiteral(" b") + QStringLiteral(" where b.") + FirstTableName + QStringLiteral("id = ")
               + RowNumText(Recid) + QStringLiteral(" and a.") + PrimaryTable + QStringLiteral("id = b.") + PrimaryTable
               + QStringLiteral("id");
    } else if (ChildTrans && firstTable) {
        // The map name is neither a number nor a checked identifier, so it stays a parameter,
        // which LoadIntoDataSet binds.
        from = QStringLiteral(" from ") + tablePart + QStringLiteral(" where a.SourceId = ") + RowNumText(PrimaryTableId)
               + QStringLiteral(" and a.mapname = :mapname");
    } else {
        from = QStringLiteral(" from ") + tablePart + QStringLiteral(" where a.") + FirstTableName + QStringLiteral("id = ")
               + RowNumText(Recid);
    }
    // LoadGroups numbers rows as they arrive, so grid rows must come in their stored order.
    if (LowerCase(cols).contains(rowColumn))
        from += QStringLiteral(" Order by ") + rowColumn;
    return cols + from;
}

// Leaves DQLoad open on the group's first row, for LoadGroups to read on from there. For the first
// table it also copies the header columns into the members.
void TStructDef::LoadIntoDataSet(int position)
{
    const QString sql = LoadQueryText(position);
    const QString& T = TableName;
    const bool firstTable = T == FirstTableName;
    DQLoad->close();
    // Read through the dataset's own query: a buffered one would serve its rows from the client
    // dataset, and the load walks the rows with eof, next and fieldbyname.
    DQLoad->SetSqlText(sql);
    try {
        // Only the child query of the first table has this parameter; setting it on other
        // statements would ask for one they do not have.
        if (sql.contains(QLatin1String(":mapname")))
            DQLoad->parambyname(QStringLiteral("mapname"))->SetAsString(MapName);
        DQLoad->open();
    } catch (const std::exception& e) {
        GF()->DoDebug->Log(GF()->Qvp_logstr + QStringLiteral("\\uStoreData\\LoadIntoDataSet - ") + ErrorMessage(e));
        // The database's own message goes to the log only; the caller gets the statement text.
        throw EDatabaseError(QStringLiteral("Unable to load. SQL : ") + sql);
    }
    const auto col = [this](const char* name) { return DQLoad->fieldbyname(QLatin1String(name))->AsString(); };
    // An empty date stays empty instead of being formatted as some moment; others are rewritten in
    // the display's format.
    const auto dateText = [this](const char* name) {
        const QString s = DQLoad->fieldbyname(QLatin1String(name))->AsString();
        return s.isEmpty() ? s : DateTimeToStr(DQLoad->fieldbyname(QLatin1String(name))->AsDateTime());
    };
    if (firstTable) {
        if (IsCancelDefined) {
            // "T" and "true" count in either case and with blanks around them; whatever else is
            // stored means not cancelled.
            Cancelled = SameText(Trim(col("cancel")), QStringLiteral("T")) || SameText(Trim(col("cancel")), QStringLiteral("true"));
            CancelRemarks = col("cancelremarks");
            CancelledTrans = Cancelled;
        }
        if (IsMapNameDefined)
            MapName = col("MapName");
        SourceId = RowTextNum(col("Sourceid"));
        if (IsCreatedOnDefined) {
            CreatedOn = dateText("CreatedOn");
            CreatedBy = col("CreatedBy");
        }
        if (IsUserNameDefined)
            SUserName = col("UserName");
        if (IsSiteNoDefined)
            SSiteNo = col("SiteNo");
        if (IsModifiedOnDefined)
            SModifiedOn = dateText("ModifiedOn");
    }
    // The first group with a usable nonzero value decides; once it is set, later groups leave it
    // alone. The column is optional, hence the search that may give null.
    if (ParentControl == 0)
        if (TXField* pc = DQLoad->findfield(QStringLiteral("qvp_parentcontrol")))
            ParentControl = StrToIntDef(Trim(pc->AsString()), 0);
    // A transaction without its primary row cannot be loaded. Other tables may be empty, which
    // LoadGroups handles, and a child load may find no child.
    if (LowerCase(T) == LowerCase(PrimaryTable) && DQLoad->eof() && !ChildTrans)
        throw EDatabaseError(QStringLiteral("Data stored in ") + T + QStringLiteral(" is improper. Cannot load transaction"));
}

// Looks up the display text of the source-key field in fld for the id in FStoredId. The field
// named by CField may supply the schema of the source table, taken from row n or, if that is
// empty, from row 1.
QString TStructDef::GetValueFromTable(int n)
{
    const TConnection* conn = qvprovider->dbm->Connection;
    const QString c = UpperCase(fld->SourceField);
    const QString s = TableCase(conn, fld->Sourcetable);
    const int dot = int(s.indexOf(QLatin1Char('.')));
    // The id column is named after the table without its schema: HR.EMP gives k = EMP and the
    // condition EMPid = :v.
    const QString k = dot < 0 ? s : s.mid(dot + 1);
    QString q = GetFieldValue(fld->CField, n);
    if (q.isEmpty())
        q = GetFieldValue(fld->CField, 1);
    q = Trim(q);
    // The schema comes from a value of the transaction: only a plain identifier may name it.
    if (!q.isEmpty())
        QvProviderInternal::CheckSqlIdentifier(q, QStringLiteral("schema"));
    QvProviderInternal::CheckSqlIdentifier(c, QStringLiteral("field"));
    QvProviderInternal::CheckQualifiedSqlIdentifier(s, QStringLiteral("table"));
    const QString source = q.isEmpty() ? s : q + QLatin1Char('.') + s;
    const QString v = Trim(FStoredId);
    // An empty stored id names no source row.
    if (v.isEmpty())
        return QString();
    const QString from = IsAccess(conn) ? QLatin1Char('"') + source + QLatin1Char('"') : source;
    const QString sql = QStringLiteral("Select ") + c + QStringLiteral(" from ") + from + QStringLiteral(" Where ") + k
                        + QStringLiteral("id = :v");
    DQLoadQualified->SetSqlText(sql);
    try {
        // The stored id is bound as a number, so a value of the table never becomes SQL.
        const IXMLDocument reply = qvprovider->GetOneRecord(sql, v, QStringLiteral("n"), QString());
        const TXMLNode row = reply->DocumentElement().ChildNodes().FindNode(QStringLiteral("row"));
        // An id without a source row gives an empty text, not an error. The caller still stores
        // the id itself.
        if (row.IsNull() || row.ChildNodes().Count() == 0)
            return QString();
        return row.ChildNodes()[0].Text();
    } catch (const std::exception& e) {
        GF()->DoDebug->Log(GF()->Qvp_logstr + QStringLiteral("\\uStoreData\\GetValueFromTable - ") + ErrorMessage(e));
        throw EDatabaseError(QStringLiteral("Unable to load. SQL : Select ") + c + QStringLiteral(" from ") + source
                             + QStringLiteral(" Where ") + k + QStringLiteral("id = ") + v);
    }
}

void TStructDef::LoadNoSaveFields()
{
    // By position: an "old" field's partner may be made on demand here, which grows (and may move)
    // the field list; a field made so is saved, so it is passed over when the walk reaches it.
    for (size_t i = 0; i < flds.size(); ++i) {
        // The pointer stays good when the list grows below: the list's elements are moved, the
        // field objects they own are not.
        const pFld f = flds[i].get();
        if (!Trim(f->Tablename).isEmpty())
            continue;
        const int frame = f->FrameNo;
        // A frame outside the list counts as having no rows, so nothing is stored for its fields.
        const int rows = frame >= 1 && frame <= RowCountList->Count() ? StrToIntDef(RowCountList->Strings(frame - 1), 0) : 0;
        const bool isOld = LowerCase(f->FieldName).startsWith(QLatin1String("old"));
        for (int n = 1; n <= rows; ++n) {
            QString value;
            if (isOld) {
                // The first three letters are cut off to find the partner: OldQty takes the value
                // of Qty in the same row. Other fields without a table are stored empty for each
                // row.
                value = GetFieldValue(GetField(f->FieldName.mid(3)), n);
                Trace(f->FieldName + QStringLiteral(" row = ") + IntToStr(n) + QStringLiteral(" Value = ") + value);
            }
            // Ids and key are 0 because these values belong to no stored record.
            SetFieldValue(f, n, value, value, 0, 0, 0);
        }
    }
}

// Hands the map name and source id to the load through members. ChildTrans is not set here, yet
// LoadQueryText searches by source only when it is set, so it must be set beforehand.
void TStructDef::RapidLoadChildTrans(const QString& pMapName, double pSourceId)
{
    MapName = pMapName;
    SourceId = PublicSourceId = pSourceId;
    RapidLoadTrans(pSourceId);
    // The load may have replaced the map name and source id by the stored ones. Both are emptied
    // afterwards so that later work on this structure does not take them for its own.
    MapName.clear();
    SourceId = MapParentRecordId = 0;
    ChildDoc = QStringLiteral("F");
}
