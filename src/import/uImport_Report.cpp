// The report file of a run: its opening, the line writer, the summaries written in front of the
// lines of the run, the block of a refused value, and the final counts of the run's log row.
#include "uImport.h"
#include "uImportPrivate.h"

#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace ImportInternal;

// Makes the given path the current report, closing the one in use and creating the folder if
// needed. Without append, earlier content is lost. After a failed open Rep is set but not open, so
// later writes throw as well.
void TImport::OpenReport(const QString& path, bool append)
{
    if (Rep && Rep->isOpen())
        Rep->close();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    if (!append && QFile::exists(path))
        QFile::remove(path);
    Rep = std::make_unique<QFile>(path);
    const QIODevice::OpenMode mode = append ? QIODevice::WriteOnly | QIODevice::Append
                                            : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!Rep->open(mode))
        throw EQvError(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\". ") + Rep->errorString());
}

// In CSV data upload no report is kept: the call returns before the file is looked at, so none
// needs to be open. In other runs a closed file or a short write is an exception, and callers that
// must not fail have to catch it.
void TImport::WriteToReport(const QString& line)
{
    if (IsCSVDataUpload)
        return;
    if (!Rep || !Rep->isOpen())
        throw EQvError(QStringLiteral("I/O error 103: the report file is not open"));
    const QByteArray bytes = ReportLineBytes(line);
    if (Rep->write(bytes) != bytes.size())
        throw EQvError(QStringLiteral("I/O error: ") + Rep->errorString());
}

void TImport::CloseReportFile()
{
    if (Rep && Rep->isOpen())
        Rep->close();
}

// Closes the report first, so that buffered lines are in the file before it is read. Rep is kept
// and still knows the path, which lets WriteSummary reopen the same file. A file that cannot be
// read gives an empty list.
QStringList TImport::ReadReportBack()
{
    const QString path = Rep ? Rep->fileName() : ReportFile;
    CloseReportFile();
    QStringList lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray bytes = f.readAll();
    f.close();
    qsizetype start = 0;
    while (start < bytes.size()) {
        // Each CR LF ends a line and a last piece without one still counts: "a", CR LF, "b" gives
        // two lines, and so does the same text with a closing CR LF, since start then equals the
        // size.
        qsizetype end = bytes.indexOf("\r\n", start);
        if (end < 0)
            end = bytes.size();
        lines.append(FromCp1252(bytes.mid(start, end - start)));
        start = end + 2;
    }
    return lines;
}

// Starts the file anew and writes the summary in front of the details. The lines of the run must
// have been read back before this call, because reopening discards them. The report is left open
// for further lines.
void TImport::WriteSummary(const QStringList& summary, const QStringList& details, bool withDetails)
{
    const QString path = Rep ? Rep->fileName() : ReportFile;
    OpenReport(path, false);
    for (const QString& s : summary)
        WriteToReport(s);
    if (withDetails && !details.isEmpty()) {
        WriteToReport(QStringLiteral("Details"));
        WriteToReport(QStringLiteral("-----------"));
        for (const QString& s : details)
            WriteToReport(s);
    }
}

QString TImport::ReportPath(const QString& name) const
{
    return gf().StartPath + CheckedFileName(name, QStringLiteral("report file"));
}

// Setting the same name again is ignored, as reopening would wipe the lines already written. A
// failed open is logged and not thrown, and ReportFile keeps the new name.
void TImport::SetRepFile(const QString& Value)
{
    if (Value.isEmpty() || Value == ReportFile)
        return;
    ReportFile = Value;
    try {
        OpenReport(ReportFile, false);
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("SetReportFile"), ErrorMessage(e));
    }
}

// Replaces whatever the report holds with the final counts and closes it. It needs a report that
// is already open, as its path is taken from there. Failures end in the log so that they do not
// fail the run.
void TImport::UpdateReportFile()
{
    try {
        if (!Rep || !Rep->isOpen())
            throw EQvError(QStringLiteral("I/O error 103: the report file is not open"));
        const QString path = Rep->fileName();
        OpenReport(path, false);
        WriteToReport(QStringLiteral("Executing PostRowDataFromIView."));
        WriteToReport(QStringLiteral("==============================="));
        WriteToReport(QStringLiteral("Summary"));
        WriteToReport(QStringLiteral("---------------"));
        WriteToReport(QStringLiteral("No of Records from IView : ") + IntToStr(curLine));
        WriteToReport(QStringLiteral("No of Records imported : ") + IntToStr(sucLine));
        WriteToReport(QStringLiteral("No of Records Updated : ") + IntToStr(updLine));
        WriteToReport(QStringLiteral("No of Records not imported : ") + IntToStr(errLine));
        CloseReportFile();
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("UpdateReportFile"), ErrorMessage(e));
    }
}

void TImport::ReportFieldError(const QString& FieldName, const QString& Value, const QString& ErrorText, int RowNo,
                               int LineIndex)
{
    // The engine's text when it has one; a refused submission leaves it empty, and the block
    // then names the refusal itself rather than an empty message.
    QString engineError = DbCall ? DbCall->ErrorStr : QString();
    if (engineError.isEmpty())
        engineError = ErrorText;
    // Without skipped lines a transaction is numbered by curLine; otherwise curind gives its
    // position.
    const int N = SkipLines < 1 ? curLine : curind;
    InsertImportException(N, engineError);
    WriteToReport(QStringLiteral("Error at Transactions no : ") + IntToStr(SkipLines < 1 ? curLine : LineIndex));
    // Grows as a list with a leading comma, such as ",3,7", and is left alone while a run only
    // validates.
    if (!ValidateBeforeImpFlag)
        errorrows += QLatin1Char(',') + IntToStr(curLine);
    WriteToReport(QStringLiteral("Row No : ") + IntToStr(RowNo));
    WriteToReport(QStringLiteral("Field : ") + FieldName);
    WriteToReport(QStringLiteral("Value : ") + Value);
    WriteToReport(QStringLiteral("Reason : Invalid data"));
    WriteToReport(QStringLiteral("Error Message : ") + engineError);
    WriteToReport(QStringLiteral("Error Data :") + OneLine);
    WriteToReport(QStringLiteral(" "));
    // Marks the input line itself with the caller's text, so that a copy made from pktslist shows
    // why the line was refused. An index outside the list leaves no mark.
    if (LineIndex >= 0 && LineIndex < pktslist.size())
        pktslist[LineIndex] += seperator + QStringLiteral("Error - ") + ErrorText;
}

// Writes the totals into the row whose id is nowstrID. The import is over by then, so a failure is
// only traced.
void TImport::UpdateImportDetails()
{
    try {
        std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
        x->Edit(QStringLiteral("importdatadetails"), QStringLiteral("id=:id"), TWhereParams{{QStringLiteral("id"), nowstrID}});
        x->Submit(QStringLiteral("recordcount"), IntToStr(curLine), QStringLiteral("n"));
        x->Submit(QStringLiteral("success"), IntToStr(sucLine), QStringLiteral("n"));
        x->Post();
        x->close();
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Quvera Log Error msg : ") + ErrorMessage(e));
    }
}
