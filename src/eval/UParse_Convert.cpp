// Conversions between workbooks, comma-separated files and plain text (ConvertExcelToCSVFile,
// ConvertFile). No spreadsheet program is driven: the workbook is read and written by the
// spreadsheet layer, which gives the CSV text as that program writes it (Windows-1252, quotes
// doubled, CR LF) and writes Open XML workbooks. The binary workbook (.xls) is neither read nor
// written; asking for it fails through the conversion's own error line.
//
// Like the file functions, a conversion writes its target beside its place and moves it in only
// when complete, so a failure leaves a former target whole.

#include "UParse.h"

#include "Errors.h"
#include "Spreadsheet.h"
#include "TextUtils.h"
#include "UParseFileOps.h"

#include <QFileInfo>

namespace {

// A folder and a file name joined by one separator; an empty folder leaves the name as it is,
// so a bare name means the current folder and never the root.
QString JoinPath(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : IncludeTrailingPathDelimiter(folder) + name;
}

QString SheetNameOf(const QString& csvFile)
{
    return QFileInfo(csvFile).completeBaseName();
}

} // namespace

void TEVAL::ConvertExcelToCSVFile(const QString& eFilePath, const QString& eFileName, const QString& tfilepath,
                                  const QString& tfilename)
{
    QString error;
    try {
        const QString source = JoinPath(eFilePath, eFileName);
        const QString target = JoinPath(tfilepath, tfilename);
        WriteCsv(target, ReadXlsxActiveSheet(source), TCsvEncoding::Ansi);
        CloseSpreadsheetApp();
    } catch (const std::exception& ex) {
        error = ErrorMessage(ex);
    }
    if (!error.isEmpty())
        ReportFileError(QStringLiteral("ConvertExcelToCSVFile Error : "), error);
}

void TEVAL::ConvertCSVToExcelFile(const QString& Source, const QString& Target, const QString& Flag)
{
    Q_UNUSED(Flag); // whether to overwrite was settled by the caller
    QString error;
    try {
        if (ExtractFileExt(Target).toLower() == QStringLiteral(".xls"))
            throw EQvError(QStringLiteral("Cannot write ") + Target
                           + QStringLiteral(": the binary workbook format (.xls) cannot be written here; "
                                            "give the target the extension .xlsx."));
        WriteXlsx(Target, ReadCsv(Source), SheetNameOf(Source), [this](const QString& line) { Trace(line); });
        CloseSpreadsheetApp();
    } catch (const std::exception& ex) {
        error = ErrorMessage(ex);
    }
    if (!error.isEmpty())
        ReportFileError(QStringLiteral("ConvertCSVToExcelFile Error : "), error);
}

void TEVAL::CloseSpreadsheetApp()
{
    // Nothing to do: the conversions run in this process through the spreadsheet layer and start
    // no spreadsheet program that could be left running after an error.
}

void TEVAL::ConvertFile(const QString& a1, const QString& a2, const QString& a3)
{
    QString error;
    try {
        if (a1.trimmed().isEmpty() || a2.trimmed().isEmpty())
            throw EQvError(QStringLiteral("SourceFile/TargetFile can not be left empty"));
        const QString sourceExt = ExtractFileExt(a1).toLower();
        const QString targetExt = ExtractFileExt(a2).toLower();
        if (sourceExt.isEmpty())
            throw EQvError(QStringLiteral("SourceFile should be given with extension"));
        if (targetExt.isEmpty())
            throw EQvError(QStringLiteral("TargetFile should be given with extension"));
        const bool overwrite = SameText(a3, QStringLiteral("true")) || SameText(a3, QStringLiteral("t"));
        const bool exists = QFileInfo(a2).isFile();
        if (exists)
            Trace(QStringLiteral("File ") + a2 + QStringLiteral(" found."));
        if (exists && !overwrite)
            return;

        const bool workbookSource = sourceExt == QStringLiteral(".xls") || sourceExt == QStringLiteral(".xlsx");
        const bool workbookTarget = targetExt == QStringLiteral(".xls") || targetExt == QStringLiteral(".xlsx");
        const QString csv = QStringLiteral(".csv");
        const QString txt = QStringLiteral(".txt");
        if (workbookSource && targetExt == csv) {
            ConvertExcelToCSVFile(ExtractFilePath(a1), ExtractFileName(a1), ExtractFilePath(a2), ExtractFileName(a2));
        } else if (sourceExt == csv && workbookTarget) {
            ConvertCSVToExcelFile(a1, a2, a3);
        } else if ((sourceExt == csv && targetExt == txt) || (sourceExt == txt && targetExt == csv)) {
            if (!QFileInfo(a1).isFile())
                throw EQvError(QStringLiteral("Source file ") + a1 + QStringLiteral(" does not exist"));
            CopyThrough(a1, a2, !overwrite);
        }
    } catch (const std::exception& ex) {
        error = ErrorMessage(ex);
    }
    if (!error.isEmpty())
        ReportFileError(QStringLiteral("ConvertFile Error : "), error);
}
