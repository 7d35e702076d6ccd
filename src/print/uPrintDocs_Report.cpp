// Report-template prints: the form and file values, the output folder of each kind of session,
// one run of the report runner per form of a list (the runner is kept on the hub), and the
// queue's record rows whose form is a report template.

#include "uPrintDocs.h"
#include "uPrintDocsPrivate.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDozuriRun.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QDir>

using namespace PrintDocsInternal;

// Runs report templates into output files and writes the results back to the queue.
// FastReportPrint settles form, file and folder, then calls RunReportTemplate for each form; that
// method loads the hub's state into the runner and returns the file name, and the names come back
// joined by "|". PrintQueuedReport drives the same path from one queue row and passes the name to
// UpdateQueuedFile. gf().StartPath is shared state: a call with a folder argument swaps it, and it
// must be put back on every way out.
QString TPrintDocs::FastReportPrint(double Recordid, const QString& FormName, const QString& FileName,
                                    const QString& spath)
{
    QString result, kept;
    bool failed = false, restore = false;
    try {
        if (FormName.isEmpty() || FileName.isEmpty())
            throw EQvError(QStringLiteral("Form/File Name not defined to create PDF file"));
        if (CallFromIview) {
            if (Recordid == 0)
                throw EQvError(QStringLiteral("Recordid not defined to create print document."));
            // The call object is reused while Transid stays the same, so a run of records of one
            // transaction builds it once.
            if (Transid != oldTransid || !dbCall) {
                dbCall.reset();
                bCreateDBCall = false;
                CreateDBCall();
                oldTransid = Transid;
            }
            dbCall->LoadData(Recordid);
            // This is a borrowed pointer: dbCall keeps the ownership, so storedata has to be
            // fetched again after each load and is not valid once dbCall is reset.
            storedata = dbCall->StoreData.get();
        }
        if (!spath.isEmpty()) {
            // The old folder is saved first and restore is set last. If the folder check throws,
            // StartPath is still unchanged and nothing is put back.
            BkStartpath = gf().StartPath;
            gf().StartPath = WithSlash(CheckedFolderPath(spath, QStringLiteral("output folder")));
            restore = true;
        }
        // A leading colon marks a reference, not a name: ":myform" is looked up as "myform".
        const QString form = FormName.startsWith(u':') ? ColonValue(FormName.mid(1), 25, 25, true) : FormName;
        QString file = ResolveFileValue(FileName);
        // One kind of separator is needed before the path is split into folder and name below.
        file.replace(u'\\', u'/');
        QString folder = FromQvPrint ? CheckedFolderPath(spath, QStringLiteral("output folder")) : FolderOf(file);
        // The test looks at the form value, not at the output file, and runs before a list of
        // forms is split.
        const bool pdf = ExtractFileExt(NameOf(form)).toLower() == QLatin1String(".pdf");
        const QString start = gf().StartPath;
        if (IsService()) {
            if (SaveFastRepAsHtml) {
                if (folder.isEmpty())
                    folder = start + QStringLiteral("Printdocs/");
            } else if (FromQvPrint) {
                if (folder.isEmpty()) {
                    // With FromQvPrint, the PDF subfolder is added only to a folder chosen here;
                    // one given in spath is used as it stands.
                    folder = WithSlash(start.isEmpty() ? BkStartpath : start);
                    if (pdf)
                        folder += QStringLiteral("PDF/");
                }
            } else {
                // Script and scheduled sessions write to the current start folder, which is spath
                // when one was given. The others prefer BkStartpath, the start folder saved before
                // the swap.
                if ((ForQvScript || isScheduled) && folder.isEmpty())
                    folder = start;
                if (folder.isEmpty())
                    folder = BkStartpath.isEmpty() ? start : BkStartpath;
                folder = WithSlash(folder);
                if (pdf)
                    folder += QStringLiteral("PDF/");
            }
            folder = WithSlash(folder);
            if (!Trim(folder).isEmpty() && !QDir(folder).exists())
                QDir().mkpath(folder);
            // In a service the folder part of the file value counts only through folder; the name
            // is always put under the folder settled above.
            file = folder + NameOf(file);
        }
        if (folder.isEmpty()) {
            // A bare name such as "a.pdf" ends up as "Printdocs/a.pdf" under the start folder.
            folder = start + QStringLiteral("Printdocs/");
            QDir().mkpath(folder);
            file = folder + file;
        }
        // With several forms each output is named after its own form, because one shared file name
        // would make every run overwrite the one before.
        MultiPrintDocs = form.contains(u',');
        if (GetPrintSourceFormat(form) != QLatin1String("dozuri"))
            throw EQvError(QStringLiteral("Printform Not Found."));
        Trace(QStringLiteral("DOZuri Report Creating."));
        for (int n = 1;; ++n) {
            const QString piece = gf().GetNthString(form, n);
            // Pieces are counted from 1 and the first empty one ends the list.
            if (piece.isEmpty())
                break;
            try {
                if (MultiPrintDocs)
                    file = WithSlash(folder) + BaseNameOf(piece, QStringLiteral("report name"));
                const QString produced = RunReportTemplate(RemoveFileExt(piece), file);
                result = result.isEmpty() ? produced : result + u'|' + produced;
            } catch (const std::exception& e) {
                kept = MessageOf(e);
                failed = true;
                Trace(QStringLiteral("Exception on Creating Dozuri : ") + piece + QStringLiteral(" .") + u'\r'
                      + QStringLiteral(" Error : ") + kept);
                // The first failing form ends the run. Its message is kept instead of thrown here,
                // so that StartPath is restored before the error leaves the method.
                break;
            }
        }
    } catch (const std::exception& e) {
        kept = MessageOf(e);
        failed = true;
    }
    if (restore)
        gf().StartPath = BkStartpath;
    if (failed) {
        Trace(QStringLiteral("Exception on Creating FastReport."));
        throw EQvError(kept);
    }
    return result;
}

QString TPrintDocs::RunReportTemplate(const QString& reportName, const QString& outFile)
{
    Trace(QStringLiteral("FastReport Creating."));
    // The runner outlives a call, so every setting below is assigned again each time; otherwise a
    // value of the previous report would carry over.
    if (!dozuri)
        dozuri = std::make_unique<TDozuriRun>(Qvp);
    try {
        // The callback holds this hub's pointer, so the runner must not be used after the hub is
        // gone.
        dozuri->SetRecid = [this](double recid) { SetStoreData(recid); };
        dozuri->storedata = storedata;
        dozuri->parser = parser;
        // The runner gets pointers to FRecids and FForms, so these are members refilled for each
        // run, not locals.
        FRecids.Clear();
        for (const QString& id : RecidList)
            FRecids.Add(id);
        FForms.Clear();
        for (const QString& f : F_PrintformList)
            FForms.Add(f);
        dozuri->Reclist = &FRecids;
        dozuri->F_PrintFormList = &FForms;
        dozuri->Reportname = NameOf(reportName);
        // A bare file name is written into the start folder, which is the caller's folder while a
        // call with a folder argument runs.
        const QString folder = FolderOf(outFile);
        // Path and name are joined again below without a separator, so fastpath has to end with a
        // slash.
        dozuri->fastpath = folder.isEmpty() ? gf().StartPath : folder;
        dozuri->outfile = folder.isEmpty() ? outFile : NameOf(outFile);
        dozuri->Structname = Transid;
        dozuri->DoFastPrint = DoFastPrint;
        dozuri->ShowPrintDialogForPrint = ShowPrintDialogForPrint;
        dozuri->SavefrToDB = SavefrToDB;
        dozuri->IsDirectPrint = IsDirectPrint;
        dozuri->SaveFastRepAsHtml = SaveFastRepAsHtml;
        dozuri->exportfp3 = exportfp3;
        dozuri->isScheduled = isScheduled;
        dozuri->PrintQvreport();
        // The full path is collected here for the upload, which reads FileNames. It is taken after
        // the run, from the runner's own fields.
        if (FromQvPrint && FileNames)
            FileNames->append(dozuri->fastpath + dozuri->outfile);
        const QString result = dozuri->outfile;
        Trace(QStringLiteral("FastReport Created sucessfully "));
        return result;
    } catch (const std::exception& e) {
        const QString m = MessageOf(e);
        // The message is copied before the runner is dropped. After a failure the next call starts
        // with a fresh runner.
        dozuri.reset();
        throw EQvError(m);
    }
}

void TPrintDocs::PrintQueuedReport(TXDS& row, const QString& form)
{
    // Declared outside the try so that the handler can report the record; it stays 0 when the id
    // cannot be converted.
    double recid = 0;
    try {
        Transid = Trim(ColText(row, QStringLiteral("transid")));
        recid = StrToFloat(Trim(ColText(row, QStringLiteral("recordid"))));
        const QString fileCol = ColText(row, QStringLiteral("filename"));
        const QString pathCol = ColText(row, QStringLiteral("filepath"));
        QString folder = pathCol;
        if (Trim(ExtractFileExt(form)).toLower() == QLatin1String(".pdf") && pathCol.isEmpty())
            folder = gf().StartPath + QStringLiteral("PDF");
        // The queue's own file name is a name, its folder a folder of this machine.
        const QString produced = FastReportPrint(recid, form, BaseNameOf(NameOf(fileCol), QStringLiteral("queue file name")),
                                                 CheckedFolderPath(pathCol, QStringLiteral("queue folder")));
        const QString& L = gf().SQLLower;
        // Text columns are compared in lower case on both sides: the SQL function wraps the column
        // and the bound value is lowered below. Only a row still marked inprogress is matched.
        const QString condition = L + QStringLiteral("(transid) = :c_transid and recordid = :c_recordid and ") + L
                                  + QStringLiteral("(printfilename) = :c_form and ") + L
                                  + QStringLiteral("(status) = 'inprogress'");
        const TBoundValues values{{QStringLiteral("c_transid"), Transid.toLower(), QStringLiteral("c")},
                                  {QStringLiteral("c_recordid"), FloatToStr(recid), QStringLiteral("n")},
                                  {QStringLiteral("c_form"), form.toLower(), QStringLiteral("c")}};
        PrintJobId = produced;
        UpdateQueuedFile(folder, produced, condition, values, pathCol, fileCol);
    } catch (const std::exception& e) {
        // Errors of a queued job end here. They reach the caller through PrintJobException and the
        // callback, not as an exception.
        PrintJobException = MessageOf(e);
        if (OnAddExportJobsException)
            OnAddExportJobsException(FloatToStr(recid), PrintJobException);
    }
}

void TPrintDocs::UpdateQueuedFile(const QString& folder, const QString& file, const QString& condition,
                                  const TBoundValues& condValues, const QString& filepath, const QString& filename)
{
    // Only columns the row left empty are filled in, so with both present no statement is run.
    if (!filepath.isEmpty() && !filename.isEmpty())
        return;
    QString set;
    TBoundValues values;
    if (filepath.isEmpty()) {
        set = QStringLiteral("set filepath = :u_filepath");
        values.append({QStringLiteral("u_filepath"), folder, QStringLiteral("c")});
    }
    if (filename.isEmpty()) {
        // The comma depends on whether the folder was set: both empty gives "set filepath =
        // :u_filepath, filename = :u_filename", a missing name alone gives "set filename =
        // :u_filename".
        set += set.isEmpty() ? QStringLiteral("set filename = :u_filename") : QStringLiteral(", filename = :u_filename");
        values.append({QStringLiteral("u_filename"), file, QStringLiteral("c")});
    }
    // The condition's values follow the set values, in the order their markers appear in the
    // statement. The u_ and c_ prefixes keep the two groups of names apart.
    values.append(condValues);
    std::unique_ptr<TXDS> q(dbm().GetXDS(nullptr));
    BindStatement(*q, QStringLiteral(" Update qvprinting ") + set + QStringLiteral(" where ") + condition, values);
    q->execsql();
    q->close();
}
