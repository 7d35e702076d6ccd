// The column map and its readers, the post of one transaction from evaluator variables, and the
// two ways an import meets stored records: a key value found (update instead of insert) and
// earlier posted transactions whose source rows are gone.
#include "uImport.h"
#include "uImportPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uXDS.h"

using namespace ImportInternal;

// The length check also protects the column readers, which take seperator.at(0) and return empty
// text for a separator of another length instead of reporting it.
void TImport::CheckSeparator() const
{
    // A longer separator never matches a single character, so every value would read empty
    // and blank records would be saved.
    if (seperator.size() != 1)
        throw EQvError(QStringLiteral("The column separator must be one character: \"") + seperator
                       + QStringLiteral("\""));
}

// Fills CSFList with "target=source" entries. A given mpString is taken entry by entry as it
// stands. An empty one makes the map from the view's own column names, each mapped to itself:
// "code,qty" becomes "code=code" and "qty=qty".
void TImport::GetMapList(const QString& mpString)
{
    // The old map goes before the callback is checked, so a failure here leaves an empty map and
    // not the one of an earlier run.
    CSFList.clear();
    const bool fromEvent = mpString.isEmpty();
    QString text = mpString;
    if (fromEvent) {
        if (!GetColNames)
            throw EQvError(QStringLiteral("The column names of the view are not available"));
        text = GetColNames();
    }
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString& item : items) {
        // An empty item ends the list and is not skipped: "a=x,,b=y" leaves just "a=x" in the map.
        if (item.isEmpty())
            break;
        CSFList.append(fromEvent ? item + QLatin1Char('=') + item : item);
    }
}

// Changing the structure builds a new DbCall, so values already submitted to the old one do not
// carry over. An empty or unchanged name keeps the current DbCall. ReadFromSqlResult,
// ReadFromIviewRows and RapidPrepare set fTransType directly and call CreateDbCall themselves,
// which gives them a fresh one even for the same structure.
void TImport::SetTransType(const QString& Value)
{
    if (Value.isEmpty() || Value == fTransType)
        return;
    fTransType = Value;
    CreateDbCall();
}

// Looks a target field up in the map without regard to case. The first matching entry wins when a
// field is mapped twice, and source is left untouched when the result is false.
bool TImport::MapSource(const QString& FieldName, QString& source) const
{
    const QString wanted = LowerCase(FieldName);
    for (const QString& entry : CSFList) {
        // The split is at the first '=', so a source may itself contain that character. Entries
        // without one are passed over.
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;
        if (LowerCase(Trim(entry.left(eq))) == wanted) {
            source = Trim(entry.mid(eq + 1));
            return true;
        }
    }
    return false;
}

// Gives the text of the column mapped to FieldName in the current OneLine. An unmapped field reads
// as empty text, which a caller cannot tell from an empty column.
QString TImport::GetColumnValue(const QString& FieldName)
{
    QString src;
    if (!MapSource(FieldName, src))
        return QString();
    // The column number, counted from 1, starts at the fifth character of the source: four leading
    // characters followed by "12" give column 12.
    const int N = StrToInt(Trim(src.mid(4)));
    if (FileType != QLatin1String("excel") && Qcsv != QLatin1String("no")) {
        // For columns after the first, GetQuotedColumn returns the leading separator as well.
        // Cutting one character off each end then leaves a lone opening quote, which
        // RemoveDoubleQuotes drops. With the line "a","b""c" and N = 2 the steps are: ,"b""c" then
        // "b""c and finally b"c.
        const QString q = GetQuotedColumn(OneLine, N);
        return RemoveDoubleQuotes(q.size() >= 2 ? q.mid(1, q.size() - 2) : QString());
    }
    return GetPlainColumn(OneLine, N);
}

// Reads the mapped value from a dataset instead of a text line. MapInFile decides which side of
// the entry names the dataset column: the target when it is set, otherwise the source.
QString TImport::GetDataSetValue(const QString& FieldName, TClientDataSet& DataSet)
{
    const QString wanted = LowerCase(FieldName);
    for (const QString& entry : CSFList) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString target = Trim(entry.left(eq));
        if (LowerCase(target) != wanted)
            continue;
        const QString column = MapInFile ? target : Trim(entry.mid(eq + 1));
        return DataSet.FieldByName(column)->AsString();
    }
    return QString();
}

// Cuts column N, counted from 1, out of a line without quoting. For "a,b,c" and N = 2 the second
// separator is at 3 and the one before it at 1, so one character from position 2 is taken: "b". An
// N below 1 or beyond the last column gives empty text.
QString TImport::GetPlainColumn(const QString& Line, int N) const
{
    if (N < 1 || seperator.size() != 1)
        return QString();
    const QChar sep = seperator.at(0);
    // The added separator closes the last column, so it needs no case of its own.
    const QString s = Line + sep;
    qsizetype pos = -1, prev = -1;
    int found = 0;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s.at(i) == sep) {
            ++found;
            if (found == N) {
                pos = i;
                break;
            }
            prev = i;
        }
    if (pos < 0)
        return QString();
    return s.mid(prev + 1, pos - prev - 1);
}

// Cuts column N out of a line whose values are quoted. A separator counts as a boundary when a
// quote stands directly on both sides of it, so the comma in "a,b" stays part of the value.
QString TImport::GetQuotedColumn(const QString& Line, int N) const
{
    if (N < 1 || seperator.size() != 1)
        return QString();
    const QChar sep = seperator.at(0);
    // The line is extended by a separator and an opening quote, so that the last column ends with
    // the same quote, separator, quote pattern as the others.
    const QString s = Line + sep + QLatin1Char('"');
    qsizetype pos = -1, prev = -1;
    int found = 0;
    // The scan leaves out the first and last characters because each test reads both neighbours.
    for (qsizetype i = 1; i + 1 < s.size(); ++i)
        if (s.at(i) == sep && s.at(i - 1) == u'"' && s.at(i + 1) == u'"') {
            ++found;
            if (found == N) {
                pos = i;
                break;
            }
            prev = i;
        }
    if (pos < 0)
        return QString();
    // The first column starts at the line's beginning. A later one starts at the separator before
    // it, which is kept in the result, and GetColumnValue relies on that when it trims the ends.
    return prev < 0 ? s.left(pos) : s.mid(prev, pos - prev);
}

// Halves each run of quotes, rounding down: one quote disappears, two or three become one, four
// become two. Other characters are copied unchanged.
QString TImport::RemoveDoubleQuotes(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    qsizetype i = 0;
    while (i < Text.size()) {
        if (Text.at(i) != u'"') {
            out.append(Text.at(i));
            ++i;
            continue;
        }
        qsizetype k = 0;
        while (i < Text.size() && Text.at(i) == u'"') {
            ++k;
            ++i;
        }
        out.append(QString(k / 2, QLatin1Char('"')));
    }
    return out;
}

// Posts one transaction from the variables of MainParser. The map's entries are submitted in
// order, a stored record is merged in if the key matches, and the result is saved. Failures come
// back as text and are not thrown: either DbCall->ErrorStr after the save or the message of the
// exception that ended the post.
QString TImport::PostRowDataFromIview(const QString& primaryfield)
{
    Trace(QStringLiteral("Posting"));
    QString result;
    ++curLine;
    pField = primaryfield;
    try {
        for (const QString& entry : CSFList) {
            const qsizetype eq = entry.indexOf(u'=');
            const QString target = Trim(eq < 0 ? entry : entry.left(eq));
            const QString source = eq < 0 ? QString() : Trim(entry.mid(eq + 1));
            // A target may carry a row number after a comma, as in "qty,2". This post drops it and
            // keeps the field name.
            QString field = Trim(target.section(QLatin1Char(','), 0, 0));
            QString type = QStringLiteral("c");
            const bool expression = source.startsWith(u'+');
            // A field found in the structure takes the structure's spelling and data type. Type
            // "c" remains for an unknown field or an empty data type.
            if (const pFld fd = DbCall->structdef->GetField(field)) {
                type = fd->DataType.isEmpty() ? type : fd->DataType;
                field = fd->FieldName;
            } else if (!expression) {
                const QString text = field + QStringLiteral(" not found in structure");
                // A remote or service run has nobody to answer a message, so an unknown field ends
                // the post there. Interactively the message is shown and the value is still
                // submitted under the name in the map.
                if (remoteUse || gf().IsService)
                    throw EQvError(text);
                ShowMessage(text);
            }
            QString value;
            // A source that starts with '+' is an expression for DbCall's parser. It can use the
            // sources registered by entries before it, so the order of the map matters:
            // "total=+qty*rate" needs the entries reading qty and rate ahead of it.
            if (expression) {
                if (!DbCall->Parser->Evaluate(source.mid(1)))
                    throw EQvError(DbCall->Parser->ErrorMsg);
                value = DbCall->Parser->Value;
            } else if (MainParser && !source.isEmpty()) {
                value = MainParser->GetVarValue(source);
            }
            Trace(field + QLatin1Char('=') + value);
            DbCall->SubmitValue(field, value, QString(), 0, 0, 0);
            DbCall->StoreData->NoAutoGen(field);
            if (!expression && !source.isEmpty())
                DbCall->Parser->RegisterVar(source, LowerCase(type).at(0), value);
        }
        // The key lookup needs the submitted key value, so it comes after the loop, and it must
        // come before Save to turn the insert into an update.
        if (!pField.isEmpty())
            LoadExistingRecord();
        Save();
        result = DbCall->ErrorStr;
    } catch (const std::exception& e) {
        result = ErrorMessage(e);
    }
    return result;
}

// Turns the pending insert into an update when the key value is already stored: the stored record
// is loaded and the submitted values are put on top of it. It returns with the pending values
// untouched when there is no submitted key, no match, or nothing to look up.
void TImport::LoadExistingRecord()
{
    TStoreData& sd = *DbCall->StoreData;
    const int i = sd.GetFieldIndex(pField, 1);
    if (i < 0)
        return;
    const TFieldRec& key = *sd.FieldList[size_t(i)];
    // These are copies because FieldList, which key refers into, is moved away further down.
    const QString value = key.Value;
    const QString table = key.TableName;
    const QString type = LowerCase(key.DataType);
    // An empty date cannot be converted for the query, so it means no lookup. An empty key of
    // another type is still searched for.
    if (value.isEmpty() && type == QLatin1String("d"))
        return;
    if (table == pTable)
        return;
    // Every name reaching the statement is checked before it is run; the value is bound.
    CheckName(pField, QStringLiteral("key field"));
    CheckName(table, QStringLiteral("table"));
    CheckSchemaPrefix(sd.CompanyName());
    std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
    // The record id column is the table's name followed by "id": for a table named orders it is
    // ordersid.
    q->SetSqlText(QStringLiteral("Select ") + table + QStringLiteral("id from ") + sd.CompanyName() + table
                  + QStringLiteral(" where ") + pField + QStringLiteral("=:v"));
    if (type == QLatin1String("d")) {
        // Dates are read with the import's own formats where these are given, so the same text is
        // understood as it was written in the source. The general settings fill in the rest.
        TFormatSettings fs = FormatSettings();
        if (!DateFormat.isEmpty())
            fs.ShortDateFormat = DateFormat;
        if (!timeformat.isEmpty())
            fs.ShortTimeFormat = timeformat;
        q->parambyname(QStringLiteral("v"))->SetAsDateTime(StrToDateTime(value, fs));
    } else {
        q->parambyname(QStringLiteral("v"))->SetAsString(value);
    }
    q->open();
    if (!q->eof()) {
        // If several stored records share the key value, the first one the server returns is
        // updated.
        const double rid = StrToFloat(q->fieldbyname(table + QStringLiteral("id"))->AsString());
        // The row moves from the imported count to the updated count, so the sum of the two stays
        // the same.
        --sucLine;
        ++updLine;
        // The submitted values are set aside first because the load fills the store with the
        // stored record. Submitting them again afterwards lets them win over the stored values,
        // while fields the import does not mention keep what was stored.
        TempList = std::move(sd.FieldList);
        // The engine's row bookkeeping starts again with the load, so the values submitted
        // again fill the grid rows from 1 as they did before.
        DbCall->Clear();
        DbCall->LoadData(rid);
        for (const auto& r : TempList) {
            DbCall->SubmitValue(r->FieldName, r->Value, QString(), 0, 0, 0);
            sd.NoAutoGen(r->FieldName);
            // Submitting a value does not carry its parent row, so the link is put back from the
            // saved entry.
            sd.SetParentRowNo(r->FieldName, r->RowNo, r->ParentRowNo);
        }
        TempList.clear();
        statupd = true;
    }
    q->close();
}

// Compares the transactions posted earlier for this source and map with the rows now in PostRows.
// Those whose key value is gone are deleted, and those still there are cancelled if the source is
// cancelled. With earlier keys A1 and A3 and a result holding a1 and A2, A3 is deleted and A1
// stays. PostCols and PostRows must be filled before the call. Errors are logged and do not stop
// the import.
void TImport::RemoveDeletedRows()
{
    TStoreData& sd = *DbCall->StoreData;
    // The loop below points the store at one old transaction after another. The id is kept here
    // and put back at the end, also after an error.
    const double kept = sd.LastSavedRecordId;
    std::unique_ptr<TXDS> q;
    try {
        const pFld fd = DbCall->structdef->GetField(pField);
        if (!fd)
            return;
        const QString field = fd->FieldName;
        const QString table = fd->Tablename;
        CheckName(field, QStringLiteral("key field"));
        CheckName(table, QStringLiteral("table"));
        q.reset(qvp->dbm->GetXDS(nullptr));
        // The two conditions match what MarkPosted puts into SourceId and MapName, so records
        // entered by hand or posted by another map are not touched.
        q->SetSqlText(QStringLiteral("select ") + table + QStringLiteral("id as tid,") + field
                      + QStringLiteral(" as pval from ") + table + QStringLiteral(" where sourceid = :s and mapname = :m"));
        q->parambyname(QStringLiteral("s"))->SetAsString(TStructDef::RowNumText(PrimaryId));
        q->parambyname(QStringLiteral("m"))->SetAsString(SQLName);
        q->open();
        // The ids are read out and the query is closed before the first deletion, so no cursor is
        // open on the table while its records change.
        QList<QPair<double, QString>> rows;
        while (!q->eof()) {
            rows.append({StrToFloat(q->fieldbyname(QStringLiteral("tid"))->AsString()),
                         q->fieldbyname(QStringLiteral("pval"))->AsString()});
            q->next();
        }
        q->close();
        // When the result has no column named like the key field, col stays at -1 and each earlier
        // transaction counts as gone.
        int col = -1;
        for (int c = 0; c < PostCols.size(); ++c)
            if (SameText(PostCols[c], field)) {
                col = c;
                break;
            }
        for (const auto& [tid, pval] : rows) {
            bool present = false;
            if (col >= 0)
                for (const QStringList& r : PostRows)
                    if (SameText(r.value(col), pval)) {
                        present = true;
                        break;
                    }
            if (!present) {
                sd.SetRecid(tid);
                DbCall->DeleteData(tid);
                // The store is emptied after each transaction so that nothing of it reaches the
                // next one or the rows posted later.
                DbCall->Clear();
            } else if (CancelledTrans) {
                sd.SetRecid(tid);
                DbCall->CancelTransaction(tid, CancelRemarks);
                DbCall->Clear();
            }
        }
    } catch (const std::exception& e) {
        if (qvp)
            LogLine(QStringLiteral("RemoveDeletedRows"), ErrorMessage(e));
        if (q)
            try {
                q->close();
            } catch (const std::exception&) {
                // Already reported above.
            }
    }
    sd.SetRecid(kept);
}
