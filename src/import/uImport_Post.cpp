// Posting rows that already exist inside the application into another structure: the rows of a
// query result (the language's SQL post, the action engine's SQL-result import) and the rows of
// an interactive view handed over one at a time.
#include "uImport.h"
#include "uImportPrivate.h"

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uValidate.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>

using namespace ImportInternal;

namespace {

// The debug object may be absent, which counts as not tracing.
bool Tracing(const TGeneralFunctions& gf)
{
    return gf.DoDebug && gf.DoDebug->Active();
}

// The closing lines shared by both readers. The argument third is the label in front of the number
// of rows read, the one text that differs between them.
QStringList SummaryLines(const QString& third, int cur, int suc, int upd, int err)
{
    return {QStringLiteral("Summary"),
            QStringLiteral("---------------"),
            third + IntToStr(cur),
            QStringLiteral("No of Records imported : ") + IntToStr(suc),
            QStringLiteral("No of Records Updated : ") + IntToStr(upd),
            QStringLiteral("No of Records not imported : ") + IntToStr(err)};
}

} // namespace

// Stamps the record with the source transaction and map it comes from. RemoveDeletedRows searches
// by exactly this pair, so a change to the conditions or values here must be matched there, or
// earlier postings are no longer found.
void TImport::MarkPosted()
{
    if (taskname == QLatin1String("sqlpost") && AsUserDefinedTask && PrimaryId > 0 && !SQLName.isEmpty()) {
        DbCall->StoreData->SourceId = PrimaryId;
        DbCall->StoreData->MapName = SQLName;
    }
}

// Submits one source row through the map, without saving it. cols and vals run in parallel, and
// fromIview changes nothing but the text of the error for a missing column. Saving is left to the
// caller's CheckRecord, so that several rows can go into one transaction.
void TImport::SubmitPostRow(int rowCounter, bool grouped, const QStringList& cols, const QStringList& vals,
                            bool fromIview)
{
    for (const QString& entry : CSFList) {
        // Unlike PostRowDataFromIview, an entry without '=' is skipped here and not submitted
        // empty.
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString target = Trim(entry.left(eq));
        const QString source = Trim(entry.mid(eq + 1));
        const QStringList parts = target.split(QLatin1Char(','));
        QString field = Trim(parts.value(0));
        QString type = QStringLiteral("c");
        int row = 1;
        const bool expression = source.startsWith(u'+');
        if (const pFld fd = DbCall->structdef->GetField(field)) {
            if (!fd->DataType.isEmpty())
                type = fd->DataType;
            field = fd->FieldName;
            // In a grouped post a grid field belongs to the row counted within the group, while a
            // field outside a grid stays on row 1.
            row = fd->AsGrid ? rowCounter : 1;
        } else if (!expression) {
            const QString text = field + QStringLiteral(" not found in structure");
            if (remoteUse || gf().IsService)
                throw EQvError(text);
            ShowMessage(text);
        }
        // Without grouping, the number after the comma in the target replaces the row chosen
        // above: "qty,3" gives 3, while "qty" or an unreadable number gives 1. The result shows in
        // the trace line; SubmitValue itself is given zeros.
        if (!grouped)
            row = Trim(parts.value(1)).isEmpty() ? 1 : StrToIntDef(Trim(parts.value(1)), 1);
        QString value;
        if (expression) {
            // The parser knows the sources registered by earlier entries of this row, so an
            // expression must come after the columns it uses.
            if (!DbCall->Parser->Evaluate(source.mid(1)))
                throw EQvError(DbCall->Parser->ErrorMsg);
            value = DbCall->Parser->Value;
        } else {
            // Names are compared without regard to case, and the first match is taken when the
            // result repeats a column name. A source with no column is an error, since going on
            // would save the field empty without a word.
            int at = -1;
            for (int c = 0; c < cols.size(); ++c)
                if (SameText(cols[c], source)) {
                    at = c;
                    break;
                }
            if (at < 0) {
                if (fromIview)
                    throw EQvError(QLatin1Char('\'') + source + QStringLiteral("' not found in structure"));
                throw EQvError(QStringLiteral("Field '") + source + QStringLiteral("' not found"));
            }
            // A value list shorter than the column list reads as empty text here.
            value = vals.value(at);
        }
        Trace(field + QStringLiteral("[row ") + IntToStr(row) + QStringLiteral("]=") + value);
        DbCall->SubmitValue(field, value, QString(), 0, 0, 0);
        DbCall->StoreData->NoAutoGen(field);
        // The value is registered under the source column's name, not the target field's, so
        // expressions in the map are written with the names of the query or view.
        if (!expression)
            DbCall->Parser->RegisterVar(source, LowerCase(type).at(0), value);
    }
}

// Runs the query, copies its rows into memory, reconciles earlier postings and then submits the
// rows, saving once per group or once per row. Progress goes to a report file that ends with a
// summary. Most failures end up in the log, and the condition at the end decides which of them
// also reach the caller.
void TImport::ReadFromSqlResult(const QString& sqltext, const QString& transname, const QString& GroupField,
                                const QString& primaryfield, int hline)
{
    (void)hline;
    // Taken at the start because the error handling at the end asks whether the caller already had
    // a transaction open, whatever has happened in between.
    const bool InTrans = qvp->dbm->InTransaction();
    Trace(QStringLiteral("Importing"));
    taskname = QStringLiteral("sqlpost");
    fTransType = transname;
    QString M;
    try {
        // The report's name comes from data: it is checked before anything runs.
        const QString name = isScheduled ? QString()
                                         : ReportPath(transname + QStringLiteral("post_") + gf().d_sessionid
                                                      + QStringLiteral(".txt"));
        CreateDbCall();
        // 2, 3: the report.
        if (isScheduled) {
            // Scheduled runs share one autolog.txt, so they write a dated heading to tell the runs
            // apart. Other runs get a report named after the structure and the session, which
            // keeps two sessions from writing to the same file.
            const QString folder = gf().StartPath + (ForQvScript ? QStringLiteral("QvscriptLog") : QStringLiteral("QveLog"));
            OpenReport(folder + QStringLiteral("/autolog.txt"), true);
            WriteToReport(QString());
            WriteToReport(QString());
            WriteToReport(DateTimeToStr(Now()));
            WriteToReport(QStringLiteral("Executing the action ") + schActName + QStringLiteral(" from scheduler"));
            WriteToReport(QString(56, QLatin1Char('=')));
        } else {
            Trace(QStringLiteral("Checking directory ") + gf().StartPath);
            Trace(QStringLiteral("ReportFile name ") + name);
            if (QFile::exists(name))
                Trace(QStringLiteral("ReportFile name ") + name);
            Trace(QStringLiteral("Assigning file "));
            Trace(QStringLiteral("Rewriting file "));
            OpenReport(name, false);
            Trace(QStringLiteral("Rewriting file completed"));
        }
        // 4, 5: the query.
        pField = primaryfield;
        // This value makes GetColumnValue use the plain reader, whatever Qcsv says.
        FileType = QStringLiteral("excel");
        // TempXDS is a bare pointer to what OwnTempXDS holds, so the old dataset is closed before
        // its owner is given a new one.
        CloseTempXDS();
        OwnTempXDS.reset(qvp->dbm->GetXDS(nullptr));
        TempXDS = OwnTempXDS.get();
        TempXDS->SetBuffered(true);
        TempXDS->CDS->SetCommandText(sqltext);
        // A user-defined task opens the query through the validator that started it, which is also
        // told the statement. Other callers open it directly.
        if (AsUserDefinedTask && MainValidate) {
            MainValidate->DynamicSQL = sqltext;
            MainValidate->QueryOpen(TempXDS, 1);
        } else {
            TempXDS->open();
        }
        PostCols.clear();
        PostRows.clear();
        TClientDataSet& cds = *TempXDS->CDS;
        for (int i = 0; i < cds.FieldCount(); ++i)
            PostCols.append(cds.Fields(i)->FieldName());
        // The result is copied as text, each row in the order of PostCols. The rows are needed
        // twice, first by RemoveDeletedRows and then by the posting loop, and the copy serves both
        // without moving the cursor again.
        for (cds.First(); !cds.Eof(); cds.Next()) {
            QStringList r;
            r.reserve(PostCols.size());
            for (int i = 0; i < cds.FieldCount(); ++i)
                r.append(cds.Fields(i)->AsString());
            PostRows.append(r);
        }
        if (AsUserDefinedTask && MainValidate) {
            const TStoreData* source = MainValidate->StoreData();
            // The cancel state has to be taken over before RemoveDeletedRows runs, as that method
            // reads CancelledTrans and CancelRemarks.
            if (source && source->CancelledTrans) {
                CancelledTrans = true;
                CancelRemarks = source->CancelRemarks;
            }
            // This also runs for an empty result, and then the earlier postings of this source are
            // removed because none of their keys is present.
            if (PrimaryId > 0 && !SQLName.isEmpty())
                RemoveDeletedRows();
            // A deleted or cancelled source has nothing new to post. Its earlier transactions were
            // dealt with just above, so the run ends without a summary.
            if (source && (source->Deleted || source->CancelledTrans)) {
                CloseTempXDS();
                CloseReportFile();
                return;
            }
        }
        // 6, 7.
        WriteImportLog(transname, PrimaryId, TempXDS);
        if (!PostRows.isEmpty()) {
            // With this option the given map is replaced by one in which each result column feeds
            // the field of the same name.
            if (AsUserDefinedTask && DOSQLMapFields) {
                CSFList.clear();
                for (const QString& c : PostCols)
                    CSFList.append(c + QLatin1Char('=') + c);
            }
            WriteToReport(QString());
            WriteToReport(QStringLiteral("Executing from SQLPost."));
            WriteToReport(QString(25, QLatin1Char('=')));
        } else {
            Trace(QStringLiteral("SQL defined in SQLPost function not fetched any record for posting"));
        }
        // 8, 9: the rows.
        const bool grouped = !GroupField.isEmpty();
        int groupCol = -1;
        if (grouped)
            for (int c = 0; c < PostCols.size(); ++c)
                if (SameText(PostCols[c], GroupField)) {
                    groupCol = c;
                    break;
                }
        // A missing group column matters as soon as there are rows. An empty result goes on to the
        // summary instead of failing.
        if (grouped && groupCol < 0 && !PostRows.isEmpty())
            throw EQvError(QStringLiteral("Field '") + GroupField + QStringLiteral("' not found"));
        TGroupBreak group;
        // A failed save ends the run when breakonerror is set and the run is either traced or
        // scheduled. In other cases the failure is counted and the next row follows.
        auto stopRule = [&](bool saved) { return !saved && breakonerror && (Tracing(gf()) || isScheduled); };
        for (int r = 0; r < PostRows.size(); ++r) {
            ++curLine;
            Trace(QStringLiteral("Reading row - ") + IntToStr(r + 1));
            Trace(QStringLiteral("Reading GroupField - "));
            QString gv;
            if (grouped) {
                gv = PostRows[r].value(groupCol);
                Trace(QStringLiteral("Groupfield = ") + gv);
            }
            // The key for sqlpostkeyfld falls back to the group field when no primary field is
            // named.
            sqlpostkeyfld = pField.isEmpty() ? GroupField : pField;
            // The callback saves the group that is being left, so it has to run before the current
            // row is submitted. Without grouping gv stays empty, and the save follows the submit
            // below instead.
            if (group.Enter(gv, [&] { return stopRule(CheckRecord(true)); }) == TGroupBreak::Stop)
                break;
            SubmitPostRow(group.Row, grouped, PostCols, PostRows[r], false);
            if (!grouped && stopRule(CheckRecord(true)))
                break;
            // The counter numbers the rows inside the current group, and SubmitPostRow uses it as
            // the grid row.
            ++group.Row;
        }
        // A group is saved when the next one begins. The last group has no successor, so it is
        // saved here.
        if (grouped && group.Open)
            CheckRecord(true);
        // 10, 11.
        CloseTempXDS();
        const QStringList summary = SummaryLines(QStringLiteral("No of Records from SQL Result : "), curLine, sucLine,
                                                 updLine, errLine);
        if (isScheduled) {
            for (const QString& s : summary)
                WriteToReport(s);
        } else {
            // An interactive report is read back and passed on together with the summary, whereas
            // a scheduled run just adds the summary lines to its log.
            WriteSummary(summary, ReadReportBack(), true);
        }
        CloseReportFile();
    } catch (const std::exception& e) {
        M = ErrorMessage(e);
        if (qvp)
            LogLine(QStringLiteral("ReadFromSqlResult"), M);
        Trace(QStringLiteral("Error in ReadFromSqlResult - ") + M);
        CloseReportFile();
    }
    // The error is passed on when a user-defined task, not started from QDX, either came with an
    // open transaction or asked to break on errors. The caller must then know that its own work
    // cannot stand alone. In other cases the log entry is the sole sign of failure.
    if (!M.isEmpty() && AsUserDefinedTask && !fromQDX && (InTrans || breakonerror)) {
        // The engine's own error text is preferred to the exception's message when there is one.
        // DbCall is tested because the failure may have come before it was created.
        const QString E = DbCall ? DbCall->ErrorStr : QString();
        throw EQvError(E.isEmpty() ? M : E);
    }
}

// Posts the rows of a view, fetched one at a time through GetIViewRow, with the same grouping and
// saving steps as ReadFromSqlResult. There is no query and no reconciling of earlier postings.
// Exceptions raised here are shown or logged and not passed to the caller.
void TImport::ReadFromIviewRows(const QString& transname, const QString& groupfield, const QString& primaryfield,
                                const QString& mapstring)
{
    Trace(QStringLiteral("Importing"));
    fTransType = transname;
    try {
        const QString name = ReportPath(transname + QStringLiteral("post.txt"));
        CreateDbCall();
        OpenReport(name, false);
        pField = primaryfield;
        FileType = QStringLiteral("excel");
        // A given map is used as it is. Otherwise the view's column names are mapped to
        // themselves, as GetMapList does, except that empty names are skipped here and do not end
        // the list.
        if (!mapstring.isEmpty()) {
            for (const QString& item : mapstring.split(QLatin1Char(',')))
                CSFList.append(item);
        } else {
            const QString names = GetColNames ? GetColNames() : QString();
            for (const QString& n : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
                CSFList.append(n + QLatin1Char('=') + n);
        }
        if (CSFList.isEmpty())
            throw EQvError(QStringLiteral("Source/Target mapping not defined"));
        if (!GetIViewRow)
            throw EQvError(QStringLiteral("The rows of the view are not available"));
        QStringList collist, vallist;
        int rowNo = 1;
        // The first row is fetched before the loop because an empty column list is the signal that
        // no rows are left. A view without rows goes straight to the summary.
        GetIViewRow(rowNo, collist, vallist);
        const bool grouped = !groupfield.isEmpty();
        TGroupBreak group;
        while (!collist.isEmpty()) {
            ++curLine;
            Trace(QStringLiteral("Reading row - ") + IntToStr(rowNo));
            Trace(QStringLiteral("Reading GroupField - "));
            QString gv;
            if (grouped) {
                // A group field that the view lacks is not an error here: gv stays empty, and the
                // rows then share the same empty group value.
                for (int c = 0; c < collist.size(); ++c)
                    if (SameText(collist[c], groupfield)) {
                        gv = vallist.value(c);
                        break;
                    }
                Trace(QStringLiteral("Groupfield = ") + gv);
            }
            // A failed save stops the run if tracing is on; breakonerror is not consulted in this
            // reader.
            if (group.Enter(gv, [this] { return !CheckRecord(true) && Tracing(gf()); }) == TGroupBreak::Stop)
                break;
            SubmitPostRow(group.Row, grouped, collist, vallist, true);
            if (!grouped && !CheckRecord(true) && Tracing(gf()))
                break;
            ++group.Row;
            ++rowNo;
            // Both lists are emptied before the next request. A callback that adds nothing at the
            // end would otherwise leave the last row in place, and the loop would post it again
            // without end.
            collist.clear();
            vallist.clear();
            GetIViewRow(rowNo, collist, vallist);
        }
        // As in the SQL reader, the last group is still waiting to be saved when the rows run out.
        if (grouped && group.Open)
            CheckRecord(true);
        QStringList head{QString(), QStringLiteral("Executing PostFromIView."), QString(24, QLatin1Char('='))};
        const QStringList summary =
            head + SummaryLines(QStringLiteral("No of Records from IView : "), curLine, sucLine, updLine, errLine);
        if (isScheduled) {
            for (const QString& s : summary)
                WriteToReport(s);
        } else {
            WriteSummary(summary, ReadReportBack(), true);
        }
        CloseReportFile();
    } catch (const std::exception& e) {
        const QString M = ErrorMessage(e);
        // A service has no screen for the message, so there it goes to the log alone.
        if (!gf().IsService)
            ShowMessage(M);
        if (qvp)
            LogLine(QStringLiteral("ReadFromIviewRows"), M);
        CloseReportFile();
    }
}
