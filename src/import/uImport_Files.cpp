// The two file sources: a delimited text file and a worksheet the caller opened as a dataset,
// each with its validation pass over the whole input before anything is imported.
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
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"

#include <QFile>

using namespace ImportInternal;

namespace {

bool Tracing(const TGeneralFunctions& gf)
{
    return gf.DoDebug && gf.DoDebug->Active();
}

} // namespace

void TImport::CountReset()
{
    curLine = sucLine = errLine = updLine = curind = 0;
}

QStringList TImport::ReadTextLines(const QString& Filename) const
{
    return ReadTextFileLines(Filename);
}

void TImport::AskToGoOn()
{
    if (remoteUse || gf().IsService)
        throw EQvError(QStringLiteral("Error in one or more records"));
}

bool TImport::CheckRecord(bool save)
{
    try {
        if (!pField.isEmpty())
            LoadExistingRecord();
    } catch (const std::exception& e) {
        // A failed look-up is the record's failure, reported as a failed save would be.
        const QString M = ErrorMessage(e);
        LogLine(save ? QStringLiteral("Save") : QStringLiteral("Validate"), M);
        if (save && AsUserDefinedTask) {
            DbCall->Clear();
            ResetDocVars();
            throw EQvError(M);
        }
        const int N = save ? (SkipLines < 1 ? curLine : curind) : curLine;
        if (!fromQDX) {
            WriteToReport(QStringLiteral("[Message start]"));
            if (save)
                InsertImportException(N, M);
            ErrorBlock((save ? QStringLiteral("Error at Transactions no : ") : QStringLiteral("Error at record no : "))
                           + IntToStr(N),
                       M);
        } else {
            MarkPacket(M);
        }
        DbCall->Clear();
        ResetDocVars();
        ++errLine;
        return false;
    }
    if (save) {
        MarkPosted();
        return Save();
    }
    return Validate();
}

bool TImport::ReadMapEntry(const QString& entry, const QString& sep, int rowCounter, bool grouped, bool showOnly,
                           TMapEntry& m)
{
    const qsizetype eq = entry.indexOf(u'=');
    if (eq < 0)
        return false;
    m.target = Trim(entry.left(eq));
    m.source = Trim(entry.mid(eq + 1));
    const QStringList parts = m.target.split(sep);
    m.field = Trim(parts.value(0));
    m.type = QStringLiteral("c");
    m.row = 1;
    m.expression = m.source.startsWith(u'+');
    const pFld fd = DbCall->structdef->GetField(m.field);
    if (fd) {
        if (!fd->DataType.isEmpty())
            m.type = fd->DataType;
        m.row = fd->AsGrid ? rowCounter : 1;
    } else if (!m.expression) {
        const QString text = m.field + QStringLiteral(" not found in structure");
        if (!showOnly || remoteUse || gf().IsService)
            throw EQvError(text);
        ShowMessage(text);
    }
    if (!grouped)
        m.row = Trim(parts.value(1)).isEmpty() ? 1 : StrToIntDef(Trim(parts.value(1)), 1);
    return true;
}

bool TImport::SubmitTextLine(int rowCounter, bool grouped, bool validating)
{
    TMapEntry m;
    for (const QString& entry : CSFList) {
        if (!ReadMapEntry(entry, seperator, rowCounter, grouped, validating, m))
            continue; // an entry without a source maps nothing
        const QString &source = m.source, &field = m.field, &type = m.type;
        const int row = m.row;
        const bool expression = m.expression;
        // A column source that is no number is an error of the map, not of the line: it leaves
        // the run.
        const int column = expression ? 0 : StrToInt(Trim(source.mid(4)));
        QString value;
        try {
            if (expression) {
                if (!DbCall->Parser->Evaluate(source.mid(1)))
                    throw EQvError(DbCall->Parser->ErrorMsg);
                value = DbCall->Parser->Value;
            } else {
                if (FileType == QLatin1String("excel") || Qcsv == QLatin1String("no")) {
                    value = GetPlainColumn(OneLine, column);
                } else {
                    const QString q = GetQuotedColumn(OneLine, column);
                    value = RemoveDoubleQuotes(q.size() >= 2 ? q.mid(1, q.size() - 2) : QString());
                }
            }
            Trace(field + QStringLiteral("[row ") + IntToStr(row) + QStringLiteral("]=") + value);
            DbCall->SubmitValue(field, value, QString(), 0, 0, 0);
        } catch (const std::exception& e) {
            const QString M = ErrorMessage(e);
            ++errLine;
            if (!validating) {
                curind = curLine - 1;
                ReportFieldError(field, value, M, row, curind);
            }
            // What the line or group submitted before the refusal must not reach the next
            // transaction.
            DbCall->Clear();
            return false;
        }
        DbCall->StoreData->NoAutoGen(field);
        if (!expression)
            DbCall->Parser->RegisterVar(QStringLiteral("col_") + IntToStr(column), LowerCase(type).at(0), value);
    }
    return true;
}

void TImport::ReadFromCSV(const QString& Filename, const QString& transname, const QString& GroupField,
                          const QString& primaryfield, const QString& hline)
{
    CheckSeparator();
    // Each call starts its own counts: a second file of a folder is never judged by the first.
    CountReset();
    if (!fromQDX) {
        if (ValidateBeforeImpFlag)
            ValidateFromCSV(Filename, transname, GroupField, primaryfield, hline);
        if (errLine >= 1) {
            AskToGoOn();
            if (MessageDlg(QStringLiteral("Error in one or more records. Do you want to import other records?"),
                           mtConfirmation, {mbYes, mbNo})
                == mrNo) {
                ErrinRec = true;
                return;
            }
        }
    }
    CountReset();
    nowstrID.clear();
    Trace(QStringLiteral("Importing"));
    fTransType = transname;
    CreateDbCall();
    FromCsv = true;
    struct TClose {
        TImport& i;
        ~TClose() { i.CloseReportFile(); }
    } closer{*this};
    if (InitTable) {
        const QString table = DbCall->StoreData->PrimaryTableName();
        CheckTableName(table, QStringLiteral("table"));
        qvp->ExecSQL(QStringLiteral("delete from ") + table, QString(), QString(), false);
    }
    if (!fromQDX)
        OpenReport(ReportFile, false);
    pField = primaryfield;
    FileType = texttype ? QStringLiteral("excel") : QString();
    WriteImportLog(transname, PrimaryId, TempXDS);
    const QStringList lines = ReadTextLines(Filename);
    int idx = 0;
    if (chkhdrrow && !lines.isEmpty()) {
        OneLine = lines.first();
        idx = 1;
    }
    const bool grouped = !GroupField.isEmpty();
    TGroupBreak group;
    bool headerPassed = false, groupFailed = false, stop = false;
    int dataNo = 0;
    // Closes the open transaction; true when the stop rule ends the reading.
    auto close = [&]() {
        if (groupFailed) {
            groupFailed = false;
            DbCall->Clear();
            return false;
        }
        const bool saved = CheckRecord(true);
        return !saved && Tracing(gf()) && ValidateBeforeImpFlag && !fromQDX;
    };
    for (; idx < lines.size() && !stop; ++idx) {
        OneLine = lines[idx];
        if (showmsg)
            showmsg(QStringLiteral("Importing line ") + IntToStr(curLine));
        if (Trim(OneLine).isEmpty())
            continue;
        Trace(OneLine);
        if (hline == QLatin1String("hline") && !headerPassed) {
            headerPassed = true;
            continue;
        }
        if (!chkhdrrow) {
            ++dataNo;
            if (dataNo <= SkipLines) {
                ++curLine;
                curind = dataNo;
                if (dataNo == 1 && !pktslist.isEmpty())
                    pktslist[0] += seperator + QStringLiteral("Status");
                continue;
            }
        }
        ++curLine;
        const TGroupBreak::TStep step = group.Enter(grouped ? GetColumnValue(GroupField) : QString(), close);
        if (step == TGroupBreak::Stop)
            break;
        if (step == TGroupBreak::Began)
            curind = curLine - 1;
        if (!SubmitTextLine(group.Row, grouped, false))
            groupFailed = true;
        if (!grouped) {
            curind = curLine - 1;
            stop = close();
            group.Open = stop ? false : group.Open;
        }
        ++group.Row;
    }
    if (grouped && group.Open)
        close();
    if (fromQDX) {
        reportstr = (errLine != 0 ? QStringLiteral("{fail}") : QStringLiteral("{success}"))
                    + QStringLiteral("No of Records from File : ") + IntToStr(sucLine + updLine + errLine)
                    + QStringLiteral(", No of Records imported : ") + IntToStr(sucLine)
                    + QStringLiteral(", No of Records updated : ") + IntToStr(updLine)
                    + QStringLiteral(", No of Records not imported : ") + IntToStr(errLine);
        return;
    }
    WriteSummary({QStringLiteral("Summary"), QStringLiteral("---------------"),
                  QStringLiteral("No of Records from File : ") + IntToStr(curLine - SkipLines),
                  QStringLiteral("No of Records imported : ") + IntToStr(sucLine),
                  QStringLiteral("No of Records Updated : ") + IntToStr(updLine),
                  QStringLiteral("No of Records not imported : ") + IntToStr(errLine)},
                 ReadReportBack(), true);
    UpdateImportDetails();
}

void TImport::ValidateFromCSV(const QString& Filename, const QString& transname, const QString& GroupField,
                              const QString& primaryfield, const QString& hline)
{
    curLine = sucLine = errLine = updLine = 0;
    Trace(QStringLiteral("Validating data"));
    fTransType = transname;
    CreateDbCall();
    struct TClose {
        TImport& i;
        ~TClose() { i.CloseReportFile(); }
    } closer{*this};
    OpenReport(ReportFile, false);
    const QStringList lines = ReadTextLines(Filename);
    pField = primaryfield;
    FileType = texttype ? QStringLiteral("excel") : QString();
    const bool grouped = !GroupField.isEmpty();
    TGroupBreak group;
    bool headerPassed = false;
    int dataNo = 0;
    for (const QString& line : lines) {
        OneLine = line;
        if (Trim(OneLine).isEmpty())
            continue;
        if (hline == QLatin1String("hline") && !headerPassed) {
            headerPassed = true;
            continue;
        }
        if (!chkhdrrow) {
            ++dataNo;
            if (dataNo <= SkipLines)
                continue;
        }
        ++curLine;
        grpField = grouped ? GetColumnValue(GroupField) : QString();
        if (group.Enter(grpField, [this] { return !CheckRecord(false) && Tracing(gf()); }) == TGroupBreak::Stop)
            break;
        const bool lineOk = SubmitTextLine(group.Row, grouped, true);
        if (!grouped && lineOk && !CheckRecord(false) && Tracing(gf())) {
            group.Open = false;
            break;
        }
        ++group.Row;
    }
    if (grouped && group.Open)
        CheckRecord(false);
    WriteSummary({QStringLiteral("Summary"), QStringLiteral("---------------"),
                  QStringLiteral("No of Records from File : ") + IntToStr(curLine),
                  QStringLiteral("No of Records Validated : ") + IntToStr(sucLine + updLine),
                  QStringLiteral("No of Error Records (not Validated) : ") + IntToStr(errLine)},
                 ReadReportBack(), true);
}

void TImport::SubmitSheetRow(TClientDataSet& adoqry, int rowCounter, bool grouped)
{
    TMapEntry m;
    for (const QString& entry : CSFList) {
        if (!ReadMapEntry(entry, QStringLiteral(","), rowCounter, grouped, true, m))
            continue;
        const QString &target = m.target, &source = m.source, &field = m.field, &type = m.type;
        const int row = m.row;
        const bool expression = m.expression;
        QString value;
        int position = 0;
        if (expression) {
            if (!DbCall->Parser->Evaluate(source.mid(1)))
                throw EQvError(DbCall->Parser->ErrorMsg);
            value = DbCall->Parser->Value;
        } else {
            const QString column = MapInFile ? target : source;
            value = adoqry.FieldByName(column)->AsString();
            for (int i = 0; i < adoqry.FieldCount(); ++i)
                if (SameText(adoqry.Fields(i)->FieldName(), column)) {
                    position = i + 1;
                    break;
                }
        }
        value.replace(QChar(0x00A0), QLatin1Char(' '));
        Trace(field + QStringLiteral("[row ") + IntToStr(row) + QStringLiteral("]=") + value);
        DbCall->SubmitValue(field, value, QString(), 0, 0, 0);
        DbCall->StoreData->NoAutoGen(field);
        if (!expression)
            DbCall->Parser->RegisterVar(QStringLiteral("col_") + IntToStr(position), LowerCase(type).at(0), value);
    }
}

void TImport::ReadFromExcel(const QString& Filename, const QString& transname, const QString& GroupField,
                            const QString& primaryfield, const QString& hline, TClientDataSet& adoqry)
{
    CountReset();
    if (!fromQDX) {
        if (ValidateBeforeImpFlag)
            ValidateExcelFile(Filename, transname, GroupField, primaryfield, hline, adoqry);
        if (errLine > 0) {
            AskToGoOn();
            if (MessageDlg(QStringLiteral("Error in one or more records. Do you want to import other records?"),
                           mtConfirmation, {mbYes, mbNo})
                == mrNo)
                return;
        }
    }
    CountReset();
    Trace(QStringLiteral("Importing"));
    fTransType = transname;
    CreateDbCall();
    struct TClose {
        TImport& i;
        ~TClose() { i.CloseReportFile(); }
    } closer{*this};
    OpenReport(ReportFile, false);
    pField = primaryfield;
    FileType = QStringLiteral("excel");
    WriteImportLog(transname, PrimaryId, nullptr);
    const bool grouped = !GroupField.isEmpty();
    TGroupBreak group;
    for (adoqry.First(); !adoqry.Eof(); adoqry.Next()) {
        group.Enter(grouped ? GetDataSetValue(GroupField, adoqry) : QString(), [this] {
            ++curLine;
            CheckRecord(true);
            return false;
        });
        SubmitSheetRow(adoqry, group.Row, grouped);
        if (!grouped) {
            ++curLine;
            CheckRecord(true);
        }
        ++group.Row;
    }
    if (grouped && group.Open) {
        ++curLine;
        CheckRecord(true);
    }
    UpdateImportDetails();
    WriteSummary({QStringLiteral("Summary"), QStringLiteral("---------------"),
                  QStringLiteral("No of Transactions from File : ") + IntToStr(curLine),
                  QStringLiteral("No of Transactions imported : ") + IntToStr(sucLine),
                  QStringLiteral("No of Transactions Updated : ") + IntToStr(updLine),
                  QStringLiteral("No of Transactions not imported : ") + IntToStr(errLine)},
                 ReadReportBack(), true);
}

void TImport::ValidateExcelFile(const QString& Filename, const QString& transname, const QString& GroupField,
                                const QString& primaryfield, const QString& hline, TClientDataSet& adoqry)
{
    (void)Filename;
    (void)hline; // the worksheet's header is the dataset's column names: every row is data
    curLine = sucLine = errLine = updLine = 0;
    Trace(QStringLiteral("Validating data"));
    fTransType = transname;
    CreateDbCall();
    struct TClose {
        TImport& i;
        ~TClose() { i.CloseReportFile(); }
    } closer{*this};
    try {
        OpenReport(ReportFile, false);
    } catch (const std::exception& e) {
        Trace(QStringLiteral("Error in file access ") + ErrorMessage(e));
        throw;
    }
    pField = primaryfield;
    FileType = QStringLiteral("excel");
    const bool grouped = !GroupField.isEmpty();
    TGroupBreak group;
    for (adoqry.First(); !adoqry.Eof(); adoqry.Next()) {
        ++curLine;
        if (group.Enter(grouped ? GetDataSetValue(GroupField, adoqry) : QString(),
                        [this] { return !CheckRecord(false) && Tracing(gf()); })
            == TGroupBreak::Stop)
            break;
        SubmitSheetRow(adoqry, group.Row, grouped);
        if (!grouped && !CheckRecord(false) && Tracing(gf()))
            break;
        ++group.Row;
    }
    if (grouped && group.Open)
        CheckRecord(false);
    WriteSummary({QStringLiteral("Summary"), QStringLiteral("---------------"),
                  QStringLiteral("No of Records from File : ") + IntToStr(curLine),
                  QStringLiteral("No of Records Validated : ") + IntToStr(sucLine + updLine),
                  QStringLiteral("No of Error Records (not Validated) : ") + IntToStr(errLine)},
                 ReadReportBack(), true);
}
