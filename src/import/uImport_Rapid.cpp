// The rapid post of one worker's share of a rapid import job: its rows of the temporary table,
// grouped into transactions of one structure, validated and saved on the bulk path, their
// statements collected and executed in one call of the schema's script procedure.
#include "uImport.h"
#include "uImportPg.h"
#include "uImportPrivate.h"
#include "uStatementSpool.h"

#include "ClientDataSet.h"
#include "Cp1252.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMDMap.h"
#include "uProvideLink.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uXDS.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <vector>

using namespace ImportInternal;

namespace {

constexpr int kStopOnError = pmStopOnError;

// The failure of a row, already logged and pinged, passed on unchanged.
class ERapidHandled : public EQvError {
public:
    using EQvError::EQvError;
};

// RapidRows puts '~' after each value when it builds a key from a row, so the finished key has one
// too many: "A~1~" becomes "A~1".
QString KeyText(const QString& key)
{
    return key.endsWith(u'~') ? key.chopped(1) : key;
}

} // namespace

// A callback that may be set from outside, kept in a function-local static and handed out by
// reference. While it is empty nothing is called. It runs with "post" once the rows are processed
// and with "copy" just before the statements are sent through the pipeline.
std::function<void(TImport&, const QString& stage)>& RapidPostHook()
{
    static std::function<void(TImport&, const QString&)> hook;
    return hook;
}

// Receives the worker's number, the collected statements in order and, for each group, the running
// total at its end. Two groups of three and two statements give the totals 3 and 5.
std::function<void(const QString&, const QStringList&, const std::vector<int>&)>& RapidStatementsHook()
{
    static std::function<void(const QString&, const QStringList&, const std::vector<int>&)> hook;
    return hook;
}

// Set to false, this makes RapidPostPhase use the statement file and the stored procedures on
// PostgreSQL too.
bool& RapidStatementsPipelined()
{
    static bool pipelined = true;
    return pipelined;
}

// Set to false, this makes OpenShareStream decline, so the share is read into a buffered dataset.
bool& RapidShareStreamed()
{
    static bool streamed = true;
    return streamed;
}

// Has an effect when row data is stored as CSV on PostgreSQL through the dbx driver. Set to false,
// no copy stream is opened while the rows are processed.
bool& RapidRowsSentAsProcessed()
{
    static bool sent = true;
    return sent;
}

// Puts the object into its starting state for one share: a new DbCall wired for bulk saving, empty
// lists and caches, and counters at zero. Nothing of an earlier share may remain, because caches
// such as FieldIndexCache hold positions in the previous structure's field list.
void TImport::RapidPrepare(const QString& transname)
{
    taskname = QStringLiteral("rapidpost");
    fTransType = transname;
    MdMap.reset();
    RapidProvideLink.reset();
    CreateDbCall();
    TStructDef& sd = *DbCall->structdef;
    CreateRapidMapObjects();
    DbCall->StoreData->ForRapidImport = true;
    TValidate* v = DbCall->Validate;
    // The callback holds a plain pointer to the validator of this DbCall, so it must not be used
    // after that DbCall is replaced.
    DbCall->StoreData->RefreshAutoGen = [v](TXDS* t, const QString& n, const QString& val) {
        return v->RefreshAutoGen(t, n, val);
    };
    DbCall->Parser->SetStructDef(&sd);
    if (!sd.QueryStrList)
        sd.QueryStrList = std::make_unique<TStringList>();
    sd.QueryStrList->Clear();
    sd.SubmitMDMap = [this] { SubmitRapidMDMap(); };
    // The server's clock is read once and followed by the local one: a question to the server
    // for every saved row would cost a round trip each.
    {
        const double base = qvp->dbm->GetServerDateTime();
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        // Date values count in days, so the elapsed milliseconds are divided by the milliseconds
        // of a day: 43,200,000 ms add 0.5. The callback shares ownership of the timer, which
        // therefore outlives this method.
        sd.ServerTime = [base, clock] { return base + double(clock->elapsed()) / 86400000.0; };
    }
    DbCall->Parser->RegisterVar(QStringLiteral("qvp_jobid"), u'c', ActJobId);
    const QString csv = LowerCase(Trim(DbCall->Parser->GetVarValue(QStringLiteral("Qvp_StoreRapidDataAsCSVFile"))));
    StoreAsCsv = csv == QLatin1String("t") || csv == QLatin1String("true");
    sd.bStoreDataAsCSVFile = StoreAsCsv;
    if (!sd.RapidDataList)
        sd.RapidDataList = std::make_unique<TRapidDataList>();
    sd.RapidDataList->clear();
    RapidRowFiles.clear();
    WorkFolder = RapidImportPath.isEmpty() ? gf().StartPath + QStringLiteral("Temp/") : RapidImportPath;
    // File names are appended directly to WorkFolder later on, so it must use one kind of slash
    // and end with one.
    WorkFolder.replace(u'\\', u'/');
    if (!WorkFolder.endsWith(u'/'))
        WorkFolder += u'/';
    QDir().mkpath(WorkFolder);
    iTmpTblRowno = 0;
    InsCnt = UpdCnt = InsCntWithErr = UpdCntWithErr = TotCnt = FailedCount = 0;
    FieldIndexCache.clear();
    RapidFieldOf.clear();
    // The spool is given WorkFolder, so it can be created no earlier than this.
    RapidSpool = std::make_unique<ImportInternal::TStatementSpool>(WorkFolder);
    UploadDataErr.clear();
    newmaxrows.clear();
}

// Builds the statement that reads the worker's share in two forms: the result has named markers
// for the buffered dataset, and numbered has $1 and $2 for the stream. The condition is simply
// appended, so sqltext must not have a where clause or an order of its own.
QString TImport::RapidSelection(const QString& sqltext, const QString& groupfield, const QString& primaryfield,
                                const QString& Start_ThreadID, const QString& End_ThreadID, QString& numbered)
{
    // The group and primary columns go into the order by: they must be columns of the selection.
    QStringList cols;
    {
        std::unique_ptr<TXDS> probe(qvp->dbm->GetXDS(nullptr));
        probe->close();
        probe->SetBuffered(true);
        // The condition 1=2 is never true, so the server returns the column names without a row.
        probe->CDS->SetCommandText(QStringLiteral("select * from (") + sqltext + QStringLiteral(") qvsel where 1=2"));
        probe->open();
        for (int i = 0; i < probe->CDS->FieldCount(); ++i)
            cols << LowerCase(probe->CDS->Fields(i)->FieldName());
        probe->close();
    }
    // Column names cannot be bound as parameters. Each is therefore checked for its form and then
    // looked up among the selection's columns before it enters the statement.
    for (const QString& c : {groupfield, primaryfield})
        if (!c.isEmpty()) {
            CheckName(c, QStringLiteral("column"));
            if (!cols.contains(LowerCase(c)))
                throw EQvError(c + QStringLiteral(" is not a column of the temporary table"));
        }
    // The worker numbers' markers, named (:s, :e) and numbered ($1, $2): the texts are the same
    // but for them.
    const auto selection = [&](const QString& s, const QString& e) {
        QString stmt = sqltext;
        // Two worker numbers select a range and a start alone selects one worker. Without a start
        // there is no condition, even if an end is given.
        if (!Start_ThreadID.isEmpty() && !End_ThreadID.isEmpty())
            stmt += QStringLiteral(" Where ThreadOrder between ") + s + QStringLiteral(" and ") + e;
        else if (!Start_ThreadID.isEmpty())
            stmt += QStringLiteral(" Where ThreadOrder = ") + s;
        // RapidRows recognises a new transaction by a change of the group value, so related rows
        // must arrive next to each other. The primary field is preferred for the order, and
        // qvp_impsno keeps the rows of one key in their import sequence.
        if (!primaryfield.isEmpty())
            stmt += QStringLiteral(" order by ") + primaryfield + QStringLiteral(", qvp_impsno");
        else if (!groupfield.isEmpty())
            stmt += QStringLiteral(" order by ") + groupfield + QStringLiteral(", qvp_impsno");
        else
            stmt += QStringLiteral(" order by qvp_impsno");
        return stmt;
    };
    numbered = selection(QStringLiteral("$1"), QStringLiteral("$2"));
    return selection(QStringLiteral(":s"), QStringLiteral(":e"));
}

// Tries to open the share as a row stream. A null result is no error: it tells the caller to read
// the share through a buffered dataset instead, whether streaming is switched off, the connection
// is of another kind, or the opening failed.
std::unique_ptr<ImportInternal::TPgRowStream> TImport::OpenShareStream(const QString& statement, const QString& start,
                                                                const QString& end)
{
    if (!RapidShareStreamed() || Kind() != TDbKind::Postgre || !qvp->dbm->Connection
        || qvp->dbm->Connection->Driver != QLatin1String("dbx"))
        return nullptr;
    // The statement as the session's own reading would send it.
    QString text = statement;
    if (gf().lowercase_tablenames)
        text = gf().CallChangeTableNametoLowercase(text, QStringLiteral(" from "));
    // The parameters mirror the markers in the statement. An end without a start is left out,
    // because RapidSelection writes no marker for it either.
    QStringList params;
    if (!start.isEmpty())
        params << start;
    if (!start.isEmpty() && !end.isEmpty())
        params << end;
    std::unique_ptr<ImportInternal::TPgRowStream> stream;
    try {
        stream = std::make_unique<ImportInternal::TPgRowStream>(*qvp->dbm);
        Trace(text);
        stream->Open(text, params);
    } catch (const std::exception& e) {
        // The buffered reading runs the statement again and raises what it raises.
        Trace(QStringLiteral("The share is read buffered: ") + ErrorMessage(e));
        return nullptr;
    }
    if (!stream->TextAndIntegers())
        return nullptr;
    return stream;
}

// Reports a failure that ends the share, and always leaves by throwing ERapidHandled, so code
// after a call to it is not reached. That exception type tells the handlers further out that the
// log entry and the status are already written. Pass logged as true when the message is in the log
// already.
void TImport::RapidFail(const QString& transname, const QString& message, bool logged)
{
    if (!logged) {
        const QString line = QStringLiteral("\\uImport\\RapidSQLPost_C - Start_ThreadID:") + Start_ThreadID + u'-' + message;
        if (gf().DoDebug)
            gf().DoDebug->Log(gf().Qvp_logstr + line);
        Trace(line);
    }
    // After a lost connection the session is reconnected before the status is written, and the
    // status becomes "db error" instead of "stopped".
    if (IsConnectionLost(message)) {
        qvp->dbm->ReConnectToDatabase();
        if (Kind() == TDbKind::Oracle)
            qvp->KillInactiveSession();
        UpdateQvAppPing(transname, Start_ThreadID, QStringLiteral("db error"), message);
    } else
        UpdateQvAppPing(transname, Start_ThreadID, QStringLiteral("stopped"), message);
    throw ERapidHandled(message);
}

// Runs one worker's share from start to end: prepare, open the rows by stream or buffer, turn them
// into collected statements in RapidRows, then execute those in RapidPostPhase. Errors while the
// rows are handled go through RapidFail, and the later phase reports its own.
void TImport::RapidSQLPost_C(const QString& sqltext, const QString& transname, const QString& groupfield,
                             const QString& primaryfield, const QString& Start_ThreadID, const QString& End_ThreadID,
                             const QString&)
{
    QElapsedTimer clock;
    clock.start();
    if (gf().DoDebug)
        gf().DoDebug->isservice = true;
    Trace(QStringLiteral("Rapid post"));
    // Declared before the cleanup object, and so destroyed after it. The member RowCopy is thus
    // already null when the copy stream itself goes away.
    std::unique_ptr<ImportInternal::TPgCopyStream> rowCopy;
    // The destructor runs on each way out, the early return and exceptions included. It takes down
    // the files, pointers, spool and caches of this share, so a later call does not meet
    // leftovers.
    struct TEnd {
        TImport& i;
        ~TEnd()
        {
            i.RemoveRapidRowFiles();
            i.RowCopy = nullptr;
            i.RowCopyRec = nullptr;
            i.CloseTempXDS();
            i.ShareStream = nullptr;
            i.QTemp.reset();
            i.RapidSpool.reset();
            i.FieldIndexCache.clear();
            i.RapidFieldOf.clear();
            i.UploadDataErr.clear();
            i.newmaxrows.clear();
        }
    } end{*this};
    // The parameter hides the member of the same name. RapidFail and RapidPostPhase read the
    // member, so it has to be set before either can run.
    this->Start_ThreadID = Start_ThreadID;
    RapidPrepare(transname);
    RowCopyRec = nullptr;
    RowCopyFields.clear();
    RowCopySent = 0;
    RowCopyOff = false;
    // With CSV storage on, the row data can be sent while the rows are still being processed. If
    // the copy stream cannot be opened the run goes on, and RapidPostPhase stores the collected
    // data afterwards.
    if (StoreAsCsv && RapidRowsSentAsProcessed() && Kind() == TDbKind::Postgre && qvp->dbm->Connection
        && qvp->dbm->Connection->Driver == QLatin1String("dbx")) {
        try {
            rowCopy = std::make_unique<ImportInternal::TPgCopyStream>(*qvp->dbm);
        } catch (const std::exception& e) {
            Trace(QStringLiteral("The row data is stored after the share: ") + ErrorMessage(e));
        }
    }
    RowCopy = rowCopy.get();
    TimingText = QStringLiteral("Obj creation =") + QString::number(clock.elapsed());
    try {
        QElapsedTimer step;
        step.start();
        QString numbered;
        const QString stmt = RapidSelection(sqltext, groupfield, primaryfield, Start_ThreadID, End_ThreadID, numbered);
        pField = primaryfield;
        if (MainValidate)
            MainValidate->DynamicSQL = stmt;
        // On PostgreSQL the share is read as the server sends it, on a connection of its own:
        // the worker's session runs its key and number queries between rows, and the share is
        // never held whole. Anything the stream cannot read as the buffered reading would is
        // read buffered.
        std::unique_ptr<ImportInternal::TPgRowStream> stream =
            OpenShareStream(numbered, Start_ThreadID, End_ThreadID);
        ShareStream = stream.get();
        if (!stream) {
            OwnTempXDS.reset(qvp->dbm->GetXDS(nullptr));
            TempXDS = OwnTempXDS.get();
            TempXDS->close();
            TempXDS->SetBuffered(true);
            TempXDS->CDS->SetCommandText(stmt);
            // The worker number is bound, not written into the statement.
            if (!Start_ThreadID.isEmpty())
                TempXDS->AssignParam(0, Start_ThreadID, QStringLiteral("c"));
            if (!Start_ThreadID.isEmpty() && !End_ThreadID.isEmpty())
                TempXDS->AssignParam(1, End_ThreadID, QStringLiteral("c"));
            TempXDS->open();
        }
        // Remembered now because the stream is gone by the time the timing text is put together.
        const bool anyRows = stream ? !stream->Eof() : TempXDS->CDS->RecordCount() > 0;
        TimingText += QStringLiteral(" Qry open=") + QString::number(step.elapsed());
        qint64 processMs = 0, scriptMs = 0;
        // RapidRows sets this when a validation error ends the share in stop-on-error mode. It is
        // not an exception, since the error has already been recorded against its transaction.
        bool stopped = false;
        {
            // The record ids of the whole share come from the session's counter, written once
            // at the end instead of after every row.
            TIdWritesHold ids(qvp->dbm);
            RapidRows(transname, groupfield, primaryfield, processMs, scriptMs, stopped);
            ids.Finish();
        }
        // The stream and its separate connection are finished with before the statements are
        // executed.
        stream.reset();
        ShareStream = nullptr;
        if (anyRows)
            TimingText += QStringLiteral(". To process data=") + QString::number(processMs)
                          + QStringLiteral(". To generate script=") + QString::number(scriptMs);
        if (stopped) {
            // A stopped share returns before RapidPostPhase, so the statements collected for its
            // earlier transactions are not executed by it either. They go away with the spool.
            UpdateQvAppPing(transname, Start_ThreadID, QStringLiteral("stopped"), QStringLiteral("Validation Error"));
            return;
        }
    } catch (const ERapidHandled&) {
        throw;
    } catch (const std::exception& e) {
        RapidFail(transname, ErrorMessage(e), false);
    }
    if (RapidPostHook())
        RapidPostHook()(*this, QStringLiteral("post"));
    // Called outside the try block because the phase writes its own log entry and status when it
    // fails. Inside, RapidFail would report the same failure again.
    RapidPostPhase(transname, clock.elapsed());
}

// Walks the ordered rows and closes a transaction whenever the group value changes. For the groups
// A, A, B the third row first saves A with its two rows, then starts B with grid row 1. The caller
// gets the time spent on values and on saving separately, and stopped tells it that a validation
// error ended the share.
void TImport::RapidRows(const QString& transname, const QString& groupfield, const QString& primaryfield,
                        qint64& processMs, qint64& scriptMs, bool& stopped)
{
    // The rows come from the stream when there is one, else from the buffered dataset.
    ImportInternal::TPgRowStream* stream = ShareStream;
    TClientDataSet* cds = stream ? nullptr : TempXDS->CDS.get();
    if (stream ? stream->Eof() : cds->RecordCount() == 0)
        return;
    TStructDef& sd = *DbCall->structdef;
    QElapsedTimer clock;
    clock.start();
    // The columns once: their lower-case names and the structure's fields.
    const int ncols = stream ? stream->FieldCount() : cds->FieldCount();
    QStringList names;
    // An index of -1 marks a column that is not there, and value() reads it as empty text. Without
    // a group column the group therefore never changes, and the share becomes a single
    // transaction.
    int snoCol = -1, groupCol = -1, primaryCol = -1;
    for (int j = 0; j < ncols; ++j) {
        names << LowerCase(stream ? stream->FieldName(j) : cds->Fields(j)->FieldName());
        if (names.back() == QLatin1String("qvp_impsno"))
            snoCol = j;
        if (!groupfield.isEmpty() && names.back() == LowerCase(groupfield))
            groupCol = j;
        if (!primaryfield.isEmpty() && names.back() == LowerCase(primaryfield))
            primaryCol = j;
    }
    // Each column's field of the structure, looked up at its first use and kept for the share.
    std::vector<int> fieldOf(size_t(ncols), -2);
    const bool tracing = gf().DoDebug && gf().DoDebug->Tracing();
    auto value = [&](int j) { return j < 0 ? QString() : stream ? stream->Text(j) : cds->Fields(j)->AsString(); };
    // A row number kept as an integer is read as one, not through its text.
    auto rowNumber = [&] {
        if (snoCol < 0)
            return 0.0;
        if (stream)
            return stream->IsInteger(snoCol) ? stream->Number(snoCol) : stream->Text(snoCol).toDouble();
        const TField* f = cds->Fields(snoCol);
        return f->DataType() == ftInteger ? f->AsFloat() : f->AsString().toDouble();
    };
    if (cds)
        cds->First();
    // The first row's group is taken before the loop, so that the first row does not look like a
    // change and cause an empty transaction to be saved.
    QString group = value(groupCol);
    iTmpTblRowno = rowNumber();
    // The grid row within the current transaction. It advances after a valid row, so the row after
    // a rejected one takes the same number again.
    int i = 1;
    bool lookup = true;
    double RecId = 0;
    bNewTrans = true;
    QString curKey, prevKey;
    // Adds the time of each save to scriptMs, which is subtracted from the total at the end.
    auto post = [&](const QString& key) {
        QElapsedTimer t;
        t.start();
        PostRapidTrans(KeyText(key), RecId);
        scriptMs += t.elapsed();
    };
    while (stream ? !stream->Eof() : !cds->Eof()) {
        try {
            // Set anew for each row and looked at again after ValidateRapidRow, which decides
            // whether the row number moves on.
            bValidRow = true;
            if (primaryCol >= 0)
                curKey = value(primaryCol);
            const QString rowGroup = value(groupCol);
            if (rowGroup != group) {
                group = rowGroup;
                ValidateRapidRow(false, true, 1);
                if (!UploadDataErr.isEmpty())
                    SetUploadStatus();
                ++TotCnt;
                // The finished transaction is saved under prevKey, because curKey may already hold
                // the key of the row that starts the next one.
                post(prevKey);
                // In stop-on-error mode the loop ends here, before the state is reset, and the
                // saving of the last transaction below is skipped too.
                if (!UploadDataErr.isEmpty() && ImpProcessMode == kStopOnError) {
                    stopped = true;
                    break;
                }
                // Remembers the import number of the row that opens the new transaction.
                iTmpTblRowno = rowNumber();
                UploadDataErr.clear();
                if (primaryCol < 0) {
                    // The key is the row's values again: room for as much as the last one.
                    curKey.clear();
                    curKey.reserve(prevKey.size() + 16);
                }
                sd.ClearList();
                i = 1;
                RecId = 0;
                bNewTrans = true;
                lookup = true;
                newmaxrows.clear();
            }
            // The stored record is looked up once per transaction, on its first row. A match loads
            // it and turns the transaction into an update. Append mode, a missing primary column
            // or an empty key leave it a new one.
            if (!OnlyAppend && lookup) {
                if (primaryCol >= 0 && !curKey.isEmpty()) {
                    RecId = GetRecIdUsingKeyField(curKey);
                    if (RecId > 0) {
                        bNewTrans = false;
                        sd.RapidLoadTrans(RecId);
                        InitMaxRows();
                    }
                }
                lookup = false;
            }
            if (tracing)
                Trace(QStringLiteral("Submitting value from sql resultset"));
            for (int j = 0; j < ncols; ++j) {
                if (tracing)
                    Trace(QString::number(j) + QStringLiteral(" = ") + names[j]);
                // The import's own row number serves for order and messages and is not a value of
                // the structure.
                if (j == snoCol)
                    continue;
                QString V = value(j);
                // The key text is extended before the field is looked up, so columns unknown to
                // the structure also count towards it.
                if (primaryCol < 0) {
                    curKey += V;
                    curKey += u'~';
                }
                int& idx = fieldOf[size_t(j)];
                if (idx == -2)
                    idx = CachedFieldIndex(names[j]);
                TFld* F = idx >= 0 && idx < int(sd.flds.size()) ? sd.flds[size_t(idx)].get() : nullptr;
                if (!F) {
                    // Depending on IgnoreFldException, an unknown column is either skipped or ends
                    // the share with an error.
                    if (!IgnoreFldException)
                        throw EQvError(names[j] + QStringLiteral(" not found in structure"));
                    continue;
                }
                const int RowNo = F->AsGrid ? i : 1;
                // Fields of frame 1 are taken from the first row of a transaction. Their values on
                // the following rows are ignored, even if they differ.
                if (F->FrameNo == 1 && i != 1)
                    continue;
                // On an update an empty value means no change and is not submitted, so the stored
                // value stays. To clear a field the source holds the word "empty", in upper or
                // lower case. A new transaction takes values as they are, that word included.
                if (bNewTrans)
                    SubmitFieldValue(F, RowNo, V);
                else if (!V.isEmpty()) {
                    if (LowerCase(V) == QLatin1String("empty"))
                        V.clear();
                    SubmitFieldValue(F, RowNo, V);
                    // Keeps the highest row used in each frame, at position FrameNo - 1. With "2"
                    // stored and a value on row 3 the entry becomes "3". An entry of "*" is left
                    // alone.
                    const int k = F->FrameNo - 1;
                    if (k >= 0 && k < newmaxrows.size() && newmaxrows[k] != QLatin1String("*")
                        && newmaxrows[k].toInt() < RowNo)
                        newmaxrows[k] = QString::number(RowNo);
                }
            }
            prevKey = curKey;
            // The row's values have been copied out by now, so the cursor can move on before the
            // row is validated.
            if (stream)
                stream->Next();
            else
                cds->Next();
            ValidateRapidRow(true, false, i);
            if (bValidRow)
                ++i;
        } catch (const ERapidHandled&) {
            throw;
        } catch (const std::exception& e) {
            RapidFail(transname, ErrorMessage(e), false);
        }
    }
    // A transaction is saved when the group changes, and nothing follows the last one, so it is
    // validated and saved here. The steps match those inside the loop, but curKey is the right key
    // this time because no newer row has replaced it.
    if (!stopped) {
        try {
            ValidateRapidRow(true, true, 1);
            if (!UploadDataErr.isEmpty())
                SetUploadStatus();
            ++TotCnt;
            post(curKey);
            if (!UploadDataErr.isEmpty() && ImpProcessMode == kStopOnError)
                stopped = true;
            UploadDataErr.clear();
            sd.ClearList();
        } catch (const ERapidHandled&) {
            throw;
        } catch (const std::exception& e) {
            RapidFail(transname, ErrorMessage(e), false);
        }
    }
    // The loop's total time includes the saves, which are taken out again: 900 ms in all with 300
    // ms of saving leaves 600 ms for processing.
    processMs = clock.elapsed() - scriptMs;
}

// Executes what RapidRows has collected. Row data kept for CSV goes to its tables first, then the
// statements run either through the pipeline or by way of a statement table and the stored
// procedures. Success ends with a "completed" status carrying the counts; a failure is logged,
// reported and thrown.
void TImport::RapidPostPhase(const QString& transname, qint64)
{
    QElapsedTimer clock;
    clock.start();
    QString E;
    TStructDef& sd = *DbCall->structdef;
    try {
        // This one name serves as the statement table, the file name and the key for finding this
        // run's errors, so it is checked before first use.
        const QString name = LowerCase(transname + gf().NowString());
        CheckName(name, QStringLiteral("statement table"));
        if (StoreAsCsv && sd.RapidDataList && !sd.RapidDataList->empty())
            StoreDataFromCSV(*sd.RapidDataList, name, WorkFolder);
        // Statements after the last saved transaction's (the save makes none) are a group of
        // their own.
        ImportInternal::TStatementSpool& spool = *RapidSpool;
        spool.EndGroup(QString(), 0, 0);
        if (!spool.IsEmpty() && RapidStatementsHook()) {
            QStringList statements;
            std::vector<int> ends;
            ImportInternal::TStatementSpool::TGroup g;
            for (int k = 0; k < spool.Groups(); ++k) {
                spool.Read(k, g);
                for (const QByteArray& st : g.Statements)
                    statements << QString::fromUtf8(st);
                // The position after the group's last statement, which lets the callback split the
                // flat list into groups again.
                ends.push_back(int(statements.size()));
            }
            RapidStatementsHook()(Start_ThreadID, statements, ends);
        }
        // Stays false when the pipeline is not used or declines to run, and the file and procedure
        // path below then takes over. The two paths must not both run, or the statements would be
        // executed twice.
        bool executed = false;
        if (!spool.IsEmpty() && RapidStatementsPipelined() && Kind() == TDbKind::Postgre
            && qvp->dbm->Connection && qvp->dbm->Connection->Driver == QLatin1String("dbx")) {
            // Sent as they are, pipelined on the session's connection, in one transaction with a
            // savepoint per saved transaction: no file, no statement table, no procedure reading
            // them back one by one. A session inside a transaction of its own runs them as before.
            if (RapidPostHook())
                RapidPostHook()(*this, QStringLiteral("copy"));
            CloseTempXDS();
            Trace(QStringLiteral("sending ") + QString::number(spool.Statements()) + QStringLiteral(" statements"));
            std::vector<std::pair<QString, QString>> failed;
            std::vector<int> failedGroups;
            executed = ImportInternal::PgRunStatementGroups(*qvp->dbm, spool, failed, &failedGroups);
            // Each transaction the server refused is listed as the validation lists its own.
            ImportInternal::TStatementSpool::TGroup row;
            for (size_t k = 0; k < failedGroups.size() && k < failed.size(); ++k) {
                const int g = failedGroups[k];
                // A failure may carry a group number outside the spool. It has no transaction to
                // be listed under, but it still counts in the error thrown below.
                if (g < 0 || g >= spool.Groups())
                    continue;
                spool.Read(g, row);
                const double keep = iTmpTblRowno;
                // The failed record is written with the row number of its own transaction, so the
                // member is changed for this one call and then put back.
                iTmpTblRowno = row.TmpTblRowNo;
                UpdateIntoQvFailedRecords(transname, row.Key, Trim(failed[k].second), row.RecId, QString(), QString(),
                                          0);
                iTmpTblRowno = keep;
            }
            // A refused transaction is listed above and still makes the whole run count as failed,
            // through the same handling as other errors.
            if (!failed.empty())
                throw EQvError(QStringLiteral("%1 of the run's statements failed; the first: ").arg(failed.size())
                               + failed.front().second);
        }
        if (!spool.IsEmpty() && !executed) {
            const bool postgre = Kind() == TDbKind::Postgre;
            const QString file = WorkFolder + name + QStringLiteral(".txt");
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw EQvError(QStringLiteral("Cannot write file \"") + file + QStringLiteral("\". ") + f.errorString());
            if (postgre) {
                Trace(QStringLiteral("saving file ") + name + QStringLiteral(" to ") + WorkFolder);
                // One CSV record per statement: a statement with a line break, a tab or a
                // backslash in its values arrives whole and verbatim.
                f.write("\xEF\xBB\xBF");
                ImportInternal::TStatementSpool::TGroup g;
                for (int k = 0; k < spool.Groups(); ++k) {
                    spool.Read(k, g);
                    for (QByteArray& field : g.Statements) {
                        // Quotes are doubled and the statement is put in quotes, as CSV requires:
                        // set a="x" becomes "set a=""x""".
                        field.replace("\"", "\"\"");
                        f.write("\"" + field + "\"\n");
                    }
                }
                // The file has to be closed before it is loaded, since text still in the write
                // buffer would be missing from it.
                f.close();
                LoadScriptsIntoTable(name, file);
            } else {
                ImportInternal::TStatementSpool::TGroup g;
                for (int k = 0; k < spool.Groups(); ++k) {
                    spool.Read(k, g);
                    for (const QByteArray& st : g.Statements)
                        f.write(ToCp1252(QString::fromUtf8(st)) + "\r\n");
                }
                f.close();
                CloseTempXDS();
                std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
                x->close();
                x->StoredProcExec(QStringLiteral("pr_insertsql_new"), name, QString());
            }
            CloseTempXDS();
            std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
            x->close();
            // The statements were stored under this name just before, and the procedure finds them
            // by it.
            x->StoredProcExec(QStringLiteral("pr_executescript_new"), name, QString());
            if (postgre)
                CheckExecutedScripts(name);
        }
    } catch (const std::exception& e) {
        E = ErrorMessage(e);
        // An empty E stands for success below, so an exception without a message must be given a
        // text or the failure would be reported as completed.
        if (E.isEmpty())
            E = QStringLiteral("The statements could not be executed");
    }
    if (!E.isEmpty()) {
        const QString line = gf().Qvp_logstr + QStringLiteral("\\uImport\\RapidSQLPost_C - ") + E;
        if (gf().DoDebug)
            gf().DoDebug->Log(line);
        Trace(line);
        // The same distinction as in RapidFail: after a lost connection the session is renewed
        // first, and the status says "db error".
        if (IsConnectionLost(E)) {
            qvp->dbm->ReConnectToDatabase();
            if (Kind() == TDbKind::Oracle)
                qvp->KillInactiveSession();
            UpdateQvAppPing(transname, Start_ThreadID, QStringLiteral("db error"),
                            QStringLiteral("Error while executing procedure : ") + E);
        } else
            UpdateQvAppPing(transname, Start_ThreadID, QStringLiteral("stopped"),
                            QStringLiteral("Error while executing procedure : ") + E);
        throw EQvError(E);
    }
    QString summary = QStringLiteral("Total Records:") + QString::number(TotCnt) + QStringLiteral(", Inserted:")
                      + QString::number(InsCnt) + QStringLiteral(", Updated:") + QString::number(UpdCnt);
    // In the mode that saves valid data alone, faulty records are counted as failed. In the other
    // modes they are reported as inserted or updated with errors.
    if (ImpProcessMode == pmOnlyValidData)
        summary += QStringLiteral(", Failed:") + QString::number(FailedCount);
    else
        summary += QStringLiteral(", Inserted with error:") + QString::number(InsCntWithErr)
                   + QStringLiteral(", Updated with error:") + QString::number(UpdCntWithErr);
    TimingText += QStringLiteral(". Data storing in table=") + QString::number(clock.elapsed());
    UpdateQvAppPing(transname, Start_ThreadID, QStringLiteral("completed"), summary + u' ' + TimingText);
}

// Turns the errors that the script procedure recorded for this run's statement table into one
// exception with their number and the first message. Without such records it returns quietly.
void TImport::CheckExecutedScripts(const QString& table)
{
    // The procedure records a failing statement and goes on: the run has failed all the same.
    std::unique_ptr<TXDS> q(qvp->dbm->GetXDS(nullptr));
    q->close();
    q->SetBuffered(true);
    q->CDS->SetCommandText(QStringLiteral("select errmsg from qvonlineconvlog where tablename = :t"));
    q->AssignParam(0, table, QStringLiteral("c"));
    q->open();
    const int failed = q->CDS->RecordCount();
    QString first;
    if (failed > 0) {
        q->CDS->First();
        // The message is read before the dataset is closed and the records are deleted, because
        // the exception at the end still needs it.
        first = q->CDS->Fields(0)->AsString();
    }
    q->close();
    if (failed == 0)
        return;
    // The records are removed before the throw, so the error text passed on is what remains of
    // them here.
    std::unique_ptr<TXDS> d(qvp->dbm->GetXDS(nullptr));
    d->close();
    d->SetSqlText(QStringLiteral("delete from qvonlineconvlog where tablename = :t"));
    d->AssignParam(0, table, QStringLiteral("c"));
    d->execsql();
    throw EQvError(QStringLiteral("%1 of the run's statements failed; the first: ").arg(failed) + first);
}
