// The rapid save: the rows of the bulk row store as insert, update and delete statements (or CSV
// lines), collected for the caller, who runs them inside its own transaction.
#include "uStructDef.h"

#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <algorithm>
#include <array>

namespace {

// A field may hold one of these two texts in place of an id not known when it was filled. The save
// puts SourcePrimaryId in place of the first and SourceId in place of the second.
const QString kPrimaryMarker = QStringLiteral("primaryrecordid");
const QString kSourceMarker = QStringLiteral("sourcerecordid");

// Takes a lower-case letter from a to z only: the index is not checked, and another character
// would read outside the array. TypeLetter tests the range before calling.
QString OneLetter(char16_t c)
{
    static const std::array<QString, 26> letters = [] {
        std::array<QString, 26> a;
        for (int i = 0; i < 26; ++i)
            a[size_t(i)] = QString(QChar(char16_t(u'a' + i)));
        return a;
    }();
    return letters[size_t(c - u'a')];
}

// The first letter of the data type in lower case. Every field of every saved row asks: the
// one-letter texts are made once and shared.
QString TypeLetter(const TFld& f)
{
    if (f.DataType.isEmpty())
        return QString();
    const char16_t c = f.DataType.at(0).unicode();
    if (c >= u'a' && c <= u'z')
        return OneLetter(c);
    // Upper-case letters lie 32 below the lower-case ones, so N (78) becomes n (110). Characters
    // outside both ranges skip the table and get a text of their own.
    if (c >= u'A' && c <= u'Z')
        return OneLetter(char16_t(c + 32));
    return QString(QChar(c));
}

} // namespace

// The message hook may be unset, so both it and its owner are tested. Callers on busy paths ask
// here before building a text, which Trace alone could not spare them.
bool TStructDef::Tracing() const
{
    const TGeneralFunctions* gf = GF();
    return gf->DoDebug && gf->DoDebug->Msg;
}

void TStructDef::Trace(const QString& s) const
{
    if (Tracing())
        GF()->DoDebug->Msg(s);
}

QString TStructDef::RecordIdEntry(int FrameNo, int RowNo, double id, const QString& table, int width) const
{
    // Each part padded with blanks to its width (a longer part is kept whole), written into one
    // text: every saved row adds an entry.
    const QString frame = IntToStr(FrameNo), row = IntToStr(RowNo), rec = RowNumText(id);
    QString out;
    // This is the exact final length, so the appends and the padding below need no second
    // allocation.
    out.reserve(std::max<qsizetype>(frame.size(), 3) + std::max<qsizetype>(row.size(), 5)
                + std::max<qsizetype>(rec.size(), width) + table.size());
    const auto put = [&out](const QString& part, qsizetype w) {
        out += part;
        if (part.size() < w)
            out.resize(out.size() + w - part.size(), u' ');
    };
    // Frame 2, row 14, id 1050 and width 10 give "2" with two blanks, "14" with three, "1050" with
    // six, then the table name. Reading by fixed positions works as long as no part exceeds its
    // width.
    put(frame, 3);
    put(row, 5);
    put(rec, width);
    out += table;
    return out;
}

// Walks TableList and writes each row in three steps: SaveRow opens it, the fields submit their
// columns, GenerateInsertQuery closes it. Neighbouring non-grid frames on one table share a single
// row, so its statement waits until the table changes, a grid starts or the list ends. Grid rows
// are closed at once.
void TStructDef::RapidSaveRow()
{
    Trace(QStringLiteral("RapidSaveRow starts"));
    TGeneralFunctions* gf = GF();
    RecordIdList->Clear();
    QString prevTable;
    // rowOpen tells that SaveRow has been called for the current row; rowPending tells that a
    // non-grid row still waits for its statement.
    bool prevGrid = false, rowOpen = false, rowPending = false;
    const auto writeNonGrid = [this, gf](TFld& f) {
        const QString letter = TypeLetter(f);
        // Markers are tested before anything else, since the text itself must not reach the
        // statement. The number is also put back into the field, so the structure holds the real
        // id after the save.
        if (f.FieldValue == kPrimaryMarker || f.FieldValue == kSourceMarker) {
            const double num = f.FieldValue == kPrimaryMarker ? SourcePrimaryId : SourceId;
            SaveXDS->Submit(f.FieldName, RowNumText(num), QStringLiteral("n"));
            if (f.SourceKey)
                f.IDValue = num;
            else
                f.FieldValue = RowNumText(num);
        } else if (f.SourceKey) {
            // For a source-key field the id is stored, not the shown text; the load turns it back
            // into text by its lookup.
            SaveXDS->Submit(f.FieldName, RowNumText(f.IDValue), QStringLiteral("n"));
        } else if (letter == QLatin1String("n") && f.FieldValue.isEmpty()) {
            // An empty number is saved as 0, because empty text is no value for a number column.
            SaveXDS->Submit(f.FieldName, QStringLiteral("0"), letter);
        } else {
            // The counterpart of the decryption in LoadGroups: the value is encrypted on its way
            // out, and the field keeps the plain one.
            SaveXDS->Submit(f.FieldName, f.EncryptValue ? gf->EncryptFldValue(f.FieldValue, letter) : f.FieldValue,
                            letter);
        }
    };
    const auto writeGrid = [this, gf](TFld& f, int r) {
        const QString letter = TypeLetter(f);
        // k is a place in the list, not a row number: with entries for rows 1 and 3 only, row 3 is
        // found at k = 1. The id lists are read at the same place, so they must run parallel to
        // the value list. Below zero means the row has no entry.
        const int k = RowEntryIndex(*f.FieldValList, r);
        const QString v = k >= 0 ? RowEntryValue(*f.FieldValList, k) : QString();
        const bool marker = k >= 0 && (v == kPrimaryMarker || v == kSourceMarker);
        const double num = v == kPrimaryMarker ? SourcePrimaryId : SourceId;
        const auto entry = [r] { return IntToStr(r) + QLatin1Char('='); };
        if (f.SourceKey) {
            // A row without an entry still submits every column, with 0 for ids and numbers and
            // empty text for the rest, so that the columns do not vary from row to row.
            if (k < 0) {
                SaveXDS->Submit(f.FieldName, QStringLiteral("0"), QStringLiteral("n"));
            } else if (marker) {
                SaveXDS->Submit(f.FieldName, RowNumText(num), QStringLiteral("n"));
                // The entry keeps its "row=value" form: row 3 with id 1050 becomes "3=1050".
                if (k < f.IDValList->Count())
                    f.IDValList->SetStrings(k, entry() + RowNumText(num));
            } else {
                const QString id = k < f.IDValList->Count() ? RowEntryValue(*f.IDValList, k) : QString();
                SaveXDS->Submit(f.FieldName, id, QStringLiteral("n"));
            }
        } else if (k < 0) {
            SaveXDS->Submit(f.FieldName, letter == QLatin1String("n") ? QStringLiteral("0") : QString(), letter);
        } else if (marker) {
            SaveXDS->Submit(f.FieldName, RowNumText(num), QStringLiteral("n"));
            f.FieldValList->SetStrings(k, entry() + RowNumText(num));
        } else {
            SaveXDS->Submit(f.FieldName, f.EncryptValue ? gf->EncryptFldValue(v, letter) : v, letter);
        }
    };

    for (int i = 0; i < TableList->Count(); ++i) {
        const QString table = TableList->Names(i);
        const QString entry = TableList->ValueFromIndex(i);
        if (Tracing())
            Trace(QStringLiteral("CurTableName =") + table);
        // Read once per entry text: every saved row walks the same list.
        if (size_t(i) >= SavedTableEntries.size())
            SavedTableEntries.resize(size_t(i) + 1);
        TSavedTableEntry& parts = SavedTableEntries[size_t(i)];
        // The text is compared as well, so an entry whose field range or frame has changed is
        // taken apart again.
        if (!parts.Read || parts.Entry != entry) {
            // Cleared first and set last: if one of the conversions throws, the half-read parts
            // are not taken for valid ones on the next call.
            parts.Read = false;
            parts.Grid = gf->GetNthString(entry, 1) == QLatin1String("G");
            parts.Frame = StrToInt(gf->GetNthString(entry, 2));
            parts.First = StrToInt(gf->GetNthString(entry, 3));
            parts.Last = StrToInt(gf->GetNthString(entry, 4));
            parts.Entry = entry;
            parts.Read = true;
        }
        const bool grid = parts.Grid;
        const int frame = parts.Frame;
        const int first = parts.First;
        const int last = parts.Last;
        // A grid frame on the table of the frames before it starts rows of its own: the pending
        // row of those frames is written first rather than overwritten.
        if (table != prevTable || (grid && !prevGrid)) {
            // A frame without a written field opens no row: its table gets no statement rather
            // than one repeating the columns of the row before.
            if (!prevTable.isEmpty() && !prevGrid && rowPending) {
                // SaveXDS holds one row at a time, so the waiting row must become a statement
                // before SaveRow prepares the next.
                GenerateInsertQuery(prevTable);
                rowPending = false;
            }
            if (!grid)
                rowOpen = false;
        }
        if (grid) {
            const int n = GetRowCount(frame);
            if (Tracing())
                Trace(QStringLiteral("Frame no.=") + IntToStr(frame) + QStringLiteral(" Rowcount=") + IntToStr(n));
            for (int r = 1; r <= n; ++r) {
                if (Tracing())
                    Trace(QStringLiteral("Submitting value for rowno. ") + IntToStr(r));
                rowOpen = false;
                // The range includes its last position. A negative first position stands for a
                // frame without fields, and the loop then does not run.
                for (int p = first; p >= 0 && p <= last && p < int(flds.size()); ++p) {
                    TFld& f = *flds[size_t(p)];
                    if (!f.SaveValue)
                        continue;
                    // The row is opened by its first saved field, not before, so a row without one
                    // uses up no new id and gets no statement.
                    if (!rowOpen) {
                        double id = 0;
                        if (f.RecIDList->Count() >= r) {
                            const int k = RowEntryIndex(*f.FieldValList, r);
                            // Without a stored id for this row the id stays 0, and SaveRow appends
                            // a new record.
                            if (k >= 0 && k < f.RecIDList->Count())
                                id = RowTextNum(RowEntryValue(*f.RecIDList, k));
                        }
                        SaveRow(table, r, frame, id);
                        // The row number is stored in its own column, by which LoadQueryText
                        // orders the rows when they are read again.
                        SaveXDS->Submit(table + QStringLiteral("row"), IntToStr(r), QStringLiteral("n"));
                        rowOpen = true;
                    }
                    writeGrid(f, r);
                }
                if (rowOpen)
                    GenerateInsertQuery(table);
                rowPending = false;
            }
        } else {
            for (int p = first; p >= 0 && p <= last && p < int(flds.size()); ++p) {
                TFld& f = *flds[size_t(p)];
                // Fields of type "i" are left out here, as they are when loading.
                if (!f.SaveValue || f.DataType == QLatin1String("i"))
                    continue;
                if (!rowOpen) {
                    // The record id of the first saved field decides for the whole row whether it
                    // is edited or appended, including the fields of later frames that join it.
                    SaveRow(table, 1, frame, f.RecId);
                    rowOpen = true;
                    rowPending = true;
                }
                writeNonGrid(f);
            }
        }
        prevTable = table;
        prevGrid = grid;
    }
    // Inside the loop a waiting row is written only when something follows it; the last one is
    // written here.
    if (!prevGrid && !prevTable.isEmpty() && rowPending)
        GenerateInsertQuery(prevTable);
    // The hook is optional and runs after the statements of all rows have been collected.
    if (SubmitMDMap)
        SubmitMDMap();
    Trace(QStringLiteral("RapidSaveRow ends"));
}

// Opens a row in SaveXDS: an id other than 0 selects the stored record for editing, 0 appends one
// with a new id. A row of the primary table also gets the header columns.
void TStructDef::SaveRow(const QString& table, int row, int frame, double recid)
{
    Trace(QStringLiteral("SaveRow begins"));
    TGeneralFunctions* gf = GF();
    const bool primary = LowerCase(table) == LowerCase(PrimaryTable);
    if (recid != 0) {
        SaveTarget = companyname + table;
        SaveXDS->Edit(SaveTarget, table + QStringLiteral("id=") + RowNumText(recid));
        NewRecid = recid;
        if (primary)
            NewTrans = false;
    } else {
        // AppendRow draws a new id only when this is 0. Without the reset, the id of the row
        // before would be used again.
        NewRecid = 0;
        AppendRow(table);
        if (primary)
            NewTrans = true;
    }
    if (primary) {
        // AppendRow writes PrimaryTableId into new rows of the other tables, so the primary row
        // has to be opened before them.
        PrimaryTableId = Recid = LastSavedRecordid = NewRecid;
        // One reading of the clock for the row: its creation and modification times are the same
        // moment, and the text is formatted once.
        QString now;
        const auto serverTime = [this, &now] {
            if (now.isNull()) {
                // The hook, where set, takes the place of a query to the database for the time.
                TDateTime t = ServerTime ? TDateTime(ServerTime()) : qvprovider->dbm->GetServerDateTime();
                if (timezone_diff != 0)
                    t += timezone_diff;
                const TFormatSettings& fs = FormatSettings();
                // The text is kept from one save to the next and reused only if the moment and all
                // four format settings are unchanged; a changed date format would otherwise go on
                // showing the old form.
                if (StampText.isNull() || t != StampTime || fs.ShortDateFormat != StampDateFormat
                    || fs.LongTimeFormat != StampTimeFormat || fs.DateSeparator != StampDateSeparator
                    || fs.TimeSeparator != StampTimeSeparator) {
                    StampText = DateTimeToStr(t, fs);
                    StampTime = t;
                    StampDateFormat = fs.ShortDateFormat;
                    StampTimeFormat = fs.LongTimeFormat;
                    StampDateSeparator = fs.DateSeparator;
                    StampTimeSeparator = fs.TimeSeparator;
                }
                now = StampText;
            }
            return now;
        };
        const QString c = QStringLiteral("c");
        // Only a new record gets these two columns; an update leaves the stored creator and
        // creation time as they are.
        if (NewTrans && IsCreatedOnDefined) {
            SaveXDS->Submit(QStringLiteral("createdby"), gf->username, c);
            SaveXDS->Submit(QStringLiteral("createdon"), serverTime(), QStringLiteral("d"));
        }
        if (IsUserNameDefined)
            SaveXDS->Submit(QStringLiteral("username"), gf->username, c);
        // Written on updates as well as on new records, so a saved transaction is stored as not
        // cancelled.
        if (IsCancelDefined)
            SaveXDS->Submit(QStringLiteral("cancel"), QStringLiteral("F"), c);
        if (IsModifiedOnDefined) {
            SModifiedOn = serverTime();
            SaveXDS->Submit(QStringLiteral("modifiedon"), SModifiedOn, QStringLiteral("d"));
        }
        if (IsMapNameDefined)
            SaveXDS->Submit(QStringLiteral("mapname"), MapName, c);
        SaveXDS->Submit(QStringLiteral("sourceid"), RowNumText(SourceId), QStringLiteral("n"));
        // Both columns are preset to 1 only when the structure has no workflow.
        if (IsAppDescDefined && !HasWorkFlow) {
            SaveXDS->Submit(QStringLiteral("app_desc"), QStringLiteral("1"), c);
            SaveXDS->Submit(QStringLiteral("app_level"), QStringLiteral("1"), c);
        }
        if (IsSiteNoDefined) {
            const int idx = GetFieldIndex(QStringLiteral("Siteno"));
            // A Siteno field in the structure wins over the site number of the session's general
            // settings.
            const QString site = idx >= 0 ? flds[size_t(idx)]->FieldValue : IntToStr(gf->SiteNo);
            if (Tracing())
                Trace(QStringLiteral("SiteNo ") + site);
            SSiteNo = site;
            SaveXDS->Submit(QStringLiteral("siteno"), site, QStringLiteral("n"));
        }
    }
    // Added once the id is settled, so the entry of a new row carries its generated id.
    RecordIdList->Add(RecordIdEntry(frame, row, NewRecid, table, gf->MaxRecid));
    Trace(QStringLiteral("SaveRow ends"));
}

void TStructDef::AppendRow(const QString& table)
{
    SaveTarget = companyname + table;
    SaveXDS->Append(SaveTarget);
    if (NewRecid == 0)
        NewRecid = qvprovider->dbm->Gen_id(qvprovider->dbm->Connection);
    SaveXDS->Submit(table + QStringLiteral("id"), RowNumText(NewRecid), QStringLiteral("n"));
    if (Tracing())
        Trace(QStringLiteral("RecordId = ") + RowNumText(NewRecid));
    // This column ties the row to its transaction, and the load selects by it. The primary table
    // has already submitted its own id under that name, so it is left out there.
    if (LowerCase(table) != LowerCase(PrimaryTable))
        SaveXDS->Submit(PrimaryTable + QStringLiteral("id"), RowNumText(PrimaryTableId), QStringLiteral("n"));
}

void TStructDef::GenerateInsertQuery(const QString& tname)
{
    if (Tracing())
        Trace(QStringLiteral("Generating script for tablename ") + tname);
    // In CSV mode the row goes into the data records, and no statement is added to the list.
    if (bStoreDataAsCSVFile) {
        StoreRowAsCSV(tname);
        return;
    }
    // The statement names the table as its row was prepared and deleted, with the schema: a
    // structure kept in a schema is written where it is read from.
    const QString target = SaveTarget.isEmpty() ? companyname + tname : SaveTarget;
    QueryStrList->Add(SaveXDS->GenerateInsertQuery(target));
}

void TStructDef::StoreRowAsCSV(const QString& tname)
{
    if (Tracing())
        Trace(QStringLiteral("Generating script for tablename ") + tname);
    SaveXDS->GenerateInsertQuery_csv(tname);
    DataRec = GetRapidDataRec(tname);
    if (!SaveXDS->InsertedValues().isEmpty()) {
        // The column names are replaced with every row while the values pile up, so one set of
        // names serves all rows of a table. Rows must therefore submit the same columns in the
        // same order.
        DataRec->FldNames = SaveXDS->InsertedFields();
        DataRec->FldVals->Add(SaveXDS->InsertedValues());
    }
}

// Finds the record of a table without regard to case, or makes it on first use. The list owns the
// record; the returned pointer, which DataRec keeps, lives only as long as the list holds it.
TRapidDataRec* TStructDef::GetRapidDataRec(const QString& tname)
{
    if (!RapidDataList)
        RapidDataList = std::make_unique<TRapidDataList>();
    const QString key = LowerCase(tname);
    for (const auto& rec : *RapidDataList)
        if (LowerCase(rec->TblName) == key)
            return rec.get();
    auto rec = std::make_unique<TRapidDataRec>();
    rec->TblName = tname;
    RapidDataList->push_back(std::move(rec));
    // The local pointer is empty after the move, so the record is taken from the list.
    return RapidDataList->back().get();
}

// Adds a delete statement for each grid record that was there before and is in no row now. The
// first field with a table stands for its whole frame, as its lists carry the ids of the rows.
void TStructDef::DeleteExtraRows()
{
    for (const auto& fr : frames) {
        if (!fr->AsGrid)
            continue;
        pFld f = nullptr;
        for (int i = fr->StartIndex; i >= 0 && i < fr->StartIndex + fr->FieldCount && i < int(flds.size()); ++i)
            if (!flds[size_t(i)]->Tablename.isEmpty()) {
                f = flds[size_t(i)].get();
                break;
            }
        if (!f)
            continue;
        for (int i = 0; i < f->OldRecIDList->Count(); ++i) {
            const QString v = RowEntryValue(*f->OldRecIDList, i);
            // The same place is tried first, which settles unchanged rows without a search.
            if (i < f->RecIDList->Count() && RowEntryValue(*f->RecIDList, i) == v)
                continue;
            bool held = false;
            // A row that has moved is still held, so the whole list is searched. With old ids 11,
            // 12, 13 and current ids 11, 13, only 12 is deleted: 13 has moved up one place.
            for (int j = 0; j < f->RecIDList->Count() && !held; ++j)
                held = RowEntryValue(*f->RecIDList, j) == v;
            if (held)
                continue;
            // The id text is one the row store wrote as a number; anything else is no record.
            double id = 0;
            // An id of 0 belongs to a row that was not stored, so there is nothing to delete for
            // it.
            if (!TryStrToFloat(v, id, TFormatSettings::Invariant()) || id == 0)
                continue;
            QueryStrList->Add(QStringLiteral("Delete from ") + companyname + f->Tablename + QStringLiteral(" where ")
                              + f->Tablename + QStringLiteral("id=") + RowNumText(id));
        }
        fr->Rowcount = f->FieldValList->Count();
    }
}

// Saves the structure as a child of another transaction. SaveRow writes the map name and source id
// into the primary row, and a later child load finds the record by these two.
void TStructDef::RapidStoreChildTrans(const QString& pMapName, double pSourceId, double pSrcPrimaryId)
{
    MapName = pMapName;
    SourceId = PublicSourceId = pSourceId;
    // Must be set before the save, which puts this id in place of the primary marker.
    SourcePrimaryId = pSrcPrimaryId;
    RapidSaveRow();
    MapName.clear();
    // Cleared so that the next save of this structure does not write the source of this child into
    // its own record.
    SourceId = SourcePrimaryId = MapParentRecordId = PublicSourceId = 0;
}
