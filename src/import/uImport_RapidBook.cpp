// The rapid post's bookkeeping and loads: failed-records rows, the worker's ping row, the
// statement table and the CSV row data, and the test for a lost connection.
#include "uImport.h"
#include "uImportPg.h"
#include "uImportPrivate.h"
#include "uLostConnection.h"

#include "Cp1252.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvImport.h"
#include "uQvProvider.h"
#include "uStructDef.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

using namespace ImportInternal;

namespace {

// The upper bound of one read, 1,048,576 bytes, so a file of any size is copied without being held
// in memory whole. A file of 2.5 MiB goes out in three chunks.
constexpr qsizetype kChunk = 1 << 20;

// Streams a file (without a leading byte-order mark) into a COPY FROM STDIN that copyIn runs
// with the chunk reader it is given.
void CopyFileWith(const QString& path, const std::function<void(const std::function<bool(QByteArray&)>&)>& copyIn)
{
    // The file stays open for the whole call because copyIn pulls the chunks from inside it. The
    // reader captures locals by reference, so copyIn must not keep it after returning.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvError(QStringLiteral("Cannot read file \"") + path + QStringLiteral("\". ") + f.errorString());
    bool first = true;
    copyIn([&](QByteArray& chunk) {
        // False ends the copy. An empty file gives false at the first call, so it sends no chunk
        // at all.
        if (f.atEnd())
            return false;
        chunk = f.read(kChunk);
        // The mark can stand only at the start of the file, so only the first chunk is tested.
        // Left in, its three bytes would become part of the first row's first field.
        if (first && chunk.startsWith("\xEF\xBB\xBF"))
            chunk.remove(0, 3);
        first = false;
        return true;
    });
}

// The same on the session's connection.
void CopyFile(TDBManager& dbm, const QString& statement, const QString& path)
{
    CopyFileWith(path, [&](const std::function<bool(QByteArray&)>& next) { PgCopyIn(dbm, statement, next); });
}

// Both names are pasted into the statement as they stand, so callers run CheckLoadNames first.
// With NULL 'null', an unquoted null between delimiters is stored as SQL NULL, while a quoted
// "null" stays a four-letter text. FORMAT csv also lets a quoted value hold the delimiter or a
// line break.
QString CopyStatement(const QString& TblName, const QString& FldNames)
{
    return QStringLiteral("COPY ") + TblName + u'(' + FldNames
           + QStringLiteral(") FROM STDIN WITH (FORMAT csv, DELIMITER '|', NULL 'null', ENCODING 'UTF8')");
}

void CheckLoadNames(const QString& TblName, const QString& FldNames)
{
    // Identifiers cannot be bound as parameters, so the table and each column are checked one by
    // one. Blanks around a comma are allowed: "a, b" is checked as "a" and "b".
    CheckTableName(TblName, QStringLiteral("table"));
    for (const QString& c : FldNames.split(u','))
        CheckName(Trim(c), QStringLiteral("column"));
}

} // namespace

// Sends the rows of one record ahead through RowCopy while the share is still being processed. The
// first call opens the COPY and fixes the record and its columns; later calls only add rows. Once
// RowCopyOff is set, every further call returns at the top, and the rows are loaded from their
// file instead.
void TImport::SendRowCopy(TRapidDataRec& rec)
{
    if (!RowCopy || RowCopyOff)
        return;
    if (!RowCopyRec) {
        // The decision is made at the first call: with no rows at that moment, streaming is
        // switched off rather than tried again later.
        if (rec.FldVals->IsEmpty()) {
            RowCopyOff = true;
            return;
        }
        try {
            CheckLoadNames(rec.TblName, rec.FldNames);
            RowCopy->Begin(CopyStatement(rec.TblName, rec.FldNames));
        } catch (const std::exception& e) {
            // The store after the share meets the same and raises it there.
            Trace(QStringLiteral("The row data is stored after the share: ") + ErrorMessage(e));
            RowCopyOff = true;
            return;
        }
        // Set only after Begin succeeded, so a non-null RowCopyRec means a COPY was opened. The
        // record is recognised by its address from here on, and the columns are copied because
        // rec.FldNames can still change.
        RowCopyRec = &rec;
        RowCopyFields = rec.FldNames;
    }
    if (&rec != RowCopyRec)
        return;
    // The column list of a COPY is fixed when it begins, so rows with other columns cannot join
    // it. Abandoning loses nothing, since WriteRapidRows also puts each streamed row into the
    // record's file.
    if (rec.FldNames != RowCopyFields) {
        RowCopy->Abandon();
        RowCopyOff = true;
        return;
    }
    const TStringList& vals = *rec.FldVals;
    for (int k = 0; k < vals.Count(); ++k) {
        QByteArray line = vals.Strings(k).toUtf8();
        line += '\n';
        RowCopy->Put(line);
    }
    // StoreDataFromCSV compares this total with the file's line count to decide whether the stream
    // holds all the rows.
    RowCopySent += vals.Count();
}

// Moves the rows collected so far from memory to one temporary file per record. Files are matched
// to records by position, so a record must keep its index in List from call to call. It can be
// called repeatedly: 3 rows and then 2 more leave one file with Lines at 5.
void TImport::WriteRapidRows(std::vector<std::unique_ptr<TRapidDataRec>>& List)
{
    // Only ever grown, so the files and counts of earlier calls survive a shorter list.
    if (RapidRowFiles.size() < List.size())
        RapidRowFiles.resize(List.size());
    for (size_t k = 0; k < List.size(); ++k) {
        TRapidDataRec* rec = List[k].get();
        if (!rec)
            continue;
        // Has to come before the list is cleared below. Only the record at index 0 is streamed,
        // and it is offered even when empty, which lets SendRowCopy settle whether to stream.
        if (k == 0)
            SendRowCopy(*rec);
        TStringList& vals = *rec->FldVals;
        if (vals.IsEmpty())
            continue;
        TRapidRowFile& out = RapidRowFiles[k];
        // The file is created at the first row, so a record that never gets rows has no file and a
        // line count of 0.
        if (!out.File) {
            out.File = std::make_unique<QTemporaryFile>(WorkFolder + QStringLiteral("qvrows_XXXXXX"));
            if (!out.File->open()) {
                // The text is copied first because reset destroys the object that holds it.
                const QString m = out.File->errorString();
                out.File.reset();
                throw EQvError(QStringLiteral("Cannot write a row data file in \"") + WorkFolder + QStringLiteral("\". ")
                               + m);
            }
        }
        QByteArray block;
        for (int i = 0; i < vals.Count(); ++i) {
            block += vals.Strings(i).toUtf8();
            block += '\n';
        }
        // A short write counts as a failure too, not just -1, since a cut-off row would otherwise
        // be loaded.
        if (out.File->write(block) != block.size())
            throw EQvError(QStringLiteral("Cannot write a row data file in \"") + WorkFolder + QStringLiteral("\". ")
                           + out.File->errorString());
        // Counted and cleared only after the write succeeded; without the clearing, the next call
        // would append the same rows again.
        out.Lines += vals.Count();
        vals.Clear();
    }
}

void TImport::RemoveRapidRowFiles()
{
    // Each file not yet given its loading name goes with its object.
    RapidRowFiles.clear();
}

// Records the outcome for one primary field value through AddOrEdit, which is given the condition
// that identifies the row. A failure is only traced, so trouble in this bookkeeping does not stop
// the import that called it.
void TImport::UpdateIntoQvFailedRecords(const QString& transname, const QString& pfieldVal, const QString& Status,
                                        double RecID, const QString& MapName, const QString& ParentTransid,
                                        double ParentRecid)
{
    const QString table = ForQvImportFunc ? QStringLiteral("QvImpFailedRecords") : QStringLiteral("QvFailedRecords");
    // The cut value serves both as the stored field and as the search value. Searching with the
    // full text would not find a row whose key was longer than 500 characters.
    const QString key = pfieldVal.left(500);
    std::unique_ptr<TXDS> q;
    try {
        q = std::make_unique<TXDS>(QStringLiteral("Qxds"), qvp->dbm->Connection, &gf());
        if (Kind() != TDbKind::Oracle)
            q->SetBuffered(true);
        q->Submit(QStringLiteral("jobid"), ActJobId, QStringLiteral("c"));
        q->Submit(QStringLiteral("Ttransid"), transname, QStringLiteral("c"));
        q->Submit(QStringLiteral("recordid"), FloatToStr(RecID), QStringLiteral("n"));
        q->Submit(QStringLiteral("primaryfield"), key, QStringLiteral("c"));
        q->Submit(QStringLiteral("status"), Status.left(4000), QStringLiteral("c"));
        q->Submit(QStringLiteral("createdon"), DateTimeToStr(Now()), QStringLiteral("d"));
        q->Submit(QStringLiteral("MapName"), MapName, QStringLiteral("c"));
        q->Submit(QStringLiteral("ParentTransid"), ParentTransid, QStringLiteral("c"));
        q->Submit(QStringLiteral("ParentRecordid"), FloatToStr(ParentRecid), QStringLiteral("n"));
        if (ForQvImportFunc)
            q->Submit(QStringLiteral("TmpTblRowNo"), FloatToStr(iTmpTblRowno), QStringLiteral("n"));
        // The condition depends on the map name. With one, the row must also match the map, the
        // parent transaction and the record id; without one, the primary field is matched among
        // rows that have no map name. The bound parameters grow with the condition, so k stands
        // alone in the second case.
        TWhereParams params{{QStringLiteral("k"), key}};
        QString where = QStringLiteral("primaryfield = :k");
        if (!MapName.isEmpty()) {
            where += QStringLiteral(" and MapName=:m and ParentTransid=:p and recordid=:r");
            params << qMakePair(QStringLiteral("m"), MapName) << qMakePair(QStringLiteral("p"), ParentTransid)
                   << qMakePair(QStringLiteral("r"), FloatToStr(RecID));
        } else
            where += QStringLiteral(" and (MapName='' or MapName is null)");
        q->AddOrEdit(table, where, params);
        q->close();
    } catch (const std::exception& e) {
        Trace(QStringLiteral(" Error while updating UpdateIntoQvFailedRecords : ") + ErrorMessage(e));
    }
}

// Writes the state of one worker thread, keyed by thread number, Ttransid, job and user, so
// repeated pings address the same row. Unlike UpdateIntoQvFailedRecords, it passes a failure on to
// the caller after tracing it.
void TImport::UpdateQvAppPing(const QString& Ttransid, const QString& threadno, const QString& status,
                              const QString& remarks)
{
    const QString table = ForQvImportFunc ? QStringLiteral("qvimpappping") : QStringLiteral("qvappping");
    try {
        // The dataset is created at the first ping and kept for the following ones, which is why
        // both the normal and the failing path end with ClearEdit.
        if (!x1) {
            x1.reset(qvp->dbm->GetXDS(nullptr));
            if (Kind() != TDbKind::Oracle)
                x1->SetBuffered(true);
        }
        x1->close();
        x1->Submit(QStringLiteral("Ttransid"), Ttransid, QStringLiteral("c"));
        x1->Submit(QStringLiteral("jobid"), ActJobId, QStringLiteral("c"));
        x1->Submit(QStringLiteral("threadno"), threadno, QStringLiteral("c"));
        x1->Submit(QStringLiteral("username"), gf().username, QStringLiteral("c"));
        x1->Submit(QStringLiteral("pingedon"), gf().ConvertToDBDateTime(DbType(), Now()), QStringLiteral("c"));
        x1->Submit(QStringLiteral("status"), status, QStringLiteral("c"));
        x1->Submit(QStringLiteral("remarks"), remarks.left(4000), QStringLiteral("c"));
        x1->AddOrEdit(table, QStringLiteral("  threadno = :t and Ttransid = :tr and jobid = :j and username = :u"),
                      TWhereParams{{QStringLiteral("t"), threadno},
                                   {QStringLiteral("tr"), Ttransid},
                                   {QStringLiteral("j"), ActJobId},
                                   {QStringLiteral("u"), gf().username}});
        x1->ClearEdit();
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        // x1 is still null when GetXDS itself threw. Otherwise the submitted values are dropped so
        // that they do not leak into the next ping.
        if (x1)
            x1->ClearEdit();
        Trace(QStringLiteral("Error while executing UpdateQvAppPing - ") + m);
        throw EQvError(m);
    }
}

void TImport::LoadScriptsIntoTable(const QString& TableName, const QString& FileName)
{
    try {
        // The name is pasted into both the create and the copy statement, so it is checked before
        // either is built.
        CheckName(TableName, QStringLiteral("statement table"));
        // One record per statement, read by the client from its own file as CSV into a text
        // column: no backslash sequence is decoded, no tab or line break splits a statement,
        // and no length limit applies.
        qvp->ExecSQL(QStringLiteral("Create Table ") + TableName + QStringLiteral("(psqlquery text)"), QString(),
                     QString(), false);
        // An optional hook, called when the table exists but is still empty.
        if (RapidPostHook())
            RapidPostHook()(*this, QStringLiteral("copy"));
        CopyFile(*qvp->dbm, QStringLiteral("Copy ") + TableName
                                + QStringLiteral("(psqlquery) From STDIN With (Format csv, Encoding 'UTF8')"),
                 FileName);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        if (gf().DoDebug)
            gf().DoDebug->Log(gf().Qvp_logstr + QStringLiteral("\\uImport\\LoadScriptsIntoTable - ") + m);
        throw EQvError(m);
    }
}

// Loads the rows of all records into their tables, in list order. Leftover rows are written out
// first, then the early stream is either accepted or abandoned, and then each record with rows is
// loaded. Records without rows are skipped, and the first failure ends the loop and rolls the
// session's transaction back.
void TImport::StoreDataFromCSV(std::vector<std::unique_ptr<TRapidDataRec>>& List, const QString& Name,
                               const QString& Path)
{
    Trace(QStringLiteral("StoreDataFromCSV starts"));
    TDBManager& dbm = *qvp->dbm;
    // Rows still in the list join those written as the share was processed.
    WriteRapidRows(List);
    // An index beyond the files gives 0, the same as a record without rows, so RapidRowFiles[k] is
    // touched below only where it exists.
    const auto lines = [this](size_t k) { return k < RapidRowFiles.size() ? RapidRowFiles[k].Lines : 0; };
    // The rows sent as the share was processed count only as the rows to store, under the
    // columns to store them with; anything else is stored here from its file.
    if (RowCopyActive()) {
        // The stream is kept only if its record is still first in the list, its columns are
        // unchanged and the counts agree. With 5 lines in the file and 5 sent it stays; with 5 and
        // 3 it is abandoned and all 5 are loaded from the file, so no row is stored twice or
        // missed.
        const bool first = !List.empty() && List.front().get() == RowCopyRec;
        if (!first || lines(0) == 0 || RowCopyRec->FldNames != RowCopyFields || lines(0) != RowCopySent) {
            RowCopy->Abandon();
            RowCopyOff = true;
        }
    }
    dbm.StartTransaction(gf().connectionname);
    try {
        QString name = Name;
        for (size_t k = 0; k < List.size(); ++k) {
            const TRapidDataRec* rec = List[k].get();
            if (!rec || lines(k) == 0)
                continue;
            // The name builds up from record to record: with Name "x" and tables A and B, the
            // files are "A_x" and then "B_A_x". Two records for the same table therefore still get
            // different files.
            name = rec->TblName + u'_' + name;
            Trace(QStringLiteral("TableName ") + rec->TblName);
            Trace(QStringLiteral("FileName ") + Path + name + QStringLiteral(".csv"));
            const QString file = Path + CheckedFileName(name, QStringLiteral("row data file")) + QStringLiteral(".csv");
            TRapidRowFile& out = RapidRowFiles[k];
            // The rows RowCopy has been sending go on through it: their file is not read.
            const bool streamed = RowCopyActive() && rec == RowCopyRec;
            if (!streamed) {
                // The run's file takes the loading name; an entry of that name is replaced, not
                // written through.
                out.File->close();
                // QFile's rename does not overwrite an existing file, so an older one has to go
                // first.
                QFile::remove(file);
                if (!out.File->rename(file))
                    throw EQvError(QStringLiteral("Cannot write file \"") + file + QStringLiteral("\". ")
                                   + out.File->errorString());
                // With auto-removal still on, the reset below would delete the file before the
                // load could read it. A streamed record's file keeps it on and disappears with its
                // object.
                out.File->setAutoRemove(false);
            }
            out.File.reset();
            LoadDataFromCSVFile(rec->TblName, rec->FldNames, name, Path, streamed);
        }
        // While the stream is active, other records are copied over its connection as well, so
        // this commit covers them together. It comes before the session's own commit, so a failure
        // here still leads to the rollback below.
        if (RowCopyActive())
            RowCopy->Commit();
        dbm.Commit(gf().connectionname);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        try {
            dbm.RollBack(gf().connectionname);
        } catch (const std::exception&) {
            // The load's failure is the one reported.
        }
        throw EQvError(m);
    }
}

// Loads one record by one of four routes: the external loader for Oracle, closing the COPY that is
// already under way, a new COPY on the stream's connection, or a COPY on the session's connection.
// Errors are logged, traced and thrown again for StoreDataFromCSV to roll back.
void TImport::LoadDataFromCSVFile(const QString& TblName, const QString& FldNames, const QString& FileName,
                                  const QString& Path, bool streamed)
{
    try {
        CheckLoadNames(TblName, FldNames);
        const QString csv = Path + FileName + QStringLiteral(".csv");
        if (Kind() == TDbKind::Oracle) {
            const QString folder = gf().StartPath + QStringLiteral("temp/");
            QDir().mkpath(folder);
            const QString ctl = folder + FileName + QStringLiteral(".ctl");
            QFile c(ctl);
            if (!c.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw EQvError(QStringLiteral("Cannot write file \"") + ctl + QStringLiteral("\". ") + c.errorString());
            // Builds the loader's control file, which names the data file, the table, the '|'
            // delimiter and the columns. TRAILING NULLCOLS lets a row with missing last fields
            // load with nulls there.
            for (const QString& l : {QStringLiteral("OPTIONS (SKIP=0)"), QStringLiteral("LOAD DATA "),
                                     QStringLiteral("INFILE ") + QuotedStr(csv), QStringLiteral("INTO TABLE ") + TblName,
                                     QStringLiteral("FIELDS TERMINATED BY '|' OPTIONALLY ENCLOSED BY '\"'"),
                                     QStringLiteral("TRAILING NULLCOLS"), QStringLiteral("("), FldNames,
                                     QStringLiteral(")")})
                c.write(ToCp1252(l) + "\r\n");
            c.close();
            // The loader is started with an argument list; the password goes to its input. Its
            // exit status is judged as the rapid import's load judges it: a failed load is no
            // success.
            const pConnection conn = qvp->dbm->Connection;
            // The log name is added to the control file's name, so "A_x.ctl" logs to
            // "A_x.ctl.log".
            const QString log = ctl + QStringLiteral(".log");
            TQvImport::RunOracleLoader({conn->ProjectName + u'@' + conn->DbName, QStringLiteral("control=") + ctl,
                                        QStringLiteral("log=") + log},
                                       (conn->DbPwd + u'\n').toUtf8(), log);
        } else if (streamed) {
            // The rows went out during the share, so only the end of the COPY is left to do and
            // csv is not opened.
            RowCopy->End();
        } else if (RowCopyActive()) {
            // Using the stream's connection keeps this table in the same commit as the streamed
            // rows.
            CopyFileWith(csv, [&](const std::function<bool(QByteArray&)>& next) {
                RowCopy->CopyIn(CopyStatement(TblName, FldNames), next);
            });
        } else
            CopyFile(*qvp->dbm, CopyStatement(TblName, FldNames), csv);
    } catch (const std::exception& e) {
        const QString m = ErrorMessage(e);
        if (gf().DoDebug)
            gf().DoDebug->Log(gf().Qvp_logstr + QStringLiteral("\\uImport\\LoadDataFromCSVFile - ") + m);
        Trace(QStringLiteral("Error in LoadDataFromCSVFile.") + m);
        throw EQvError(m);
    }
}

// Tells a lost connection from an ordinary database error. The connection's own state or error
// code is asked first, and the message text is searched only when that does not settle it.
bool TImport::IsConnectionLost(const QString& text) const
{
    // A closed connection is lost whatever words the client library gave the failure.
    if (qvp && qvp->dbm && ConnectionLostByStateOrCode(*qvp->dbm))
        return true;
    static const char* const parts[] = {
        "terminating connection due to administrator command", "this connection has been closed",
        "an i/o error occurred while sending to the backend",  "the database system is starting up",
        "the database system is shutting down",                "not connected to oracle",
        "end-of-file on communication",                        "session has been killed",
        "not logged on",
        // What libpq itself says when the server has gone.
        "server closed the connection unexpectedly",           "no connection to the server",
        // And the dataset layer, for a connection it found closed.
        "not connected to the database",
    };
    // The phrases above are in lower case, so the text is lowered to match whatever its capitals.
    // A phrase may stand anywhere: "FATAL: the database system is starting up" matches, while an
    // empty text matches none. New phrases must be added in lower case.
    const QString low = text.toLower();
    for (const char* p : parts)
        if (low.contains(QLatin1String(p)))
            return true;
    return false;
}
