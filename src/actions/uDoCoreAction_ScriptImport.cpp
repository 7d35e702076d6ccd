// Script imports: an uploaded delimited file into the form's grid or into transactions, an SQL
// result and a spreadsheet into transactions, one transaction built from script variables; the
// rapid import's worker job. And the installer of every script-function handler of the engine.
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uLostConnection.h"
#include "uQvProvider.h"
#include "uValidate.h"
#include "uXDS.h"

#include <QFile>

#include <vector>

using namespace ActionNodes;

void IDataImport::RapidSQLPost_C(const QString&, const QString&, const QString&, const QString&, const QString&,
                                 const QString&, const QString&)
{
    throw EQvError(QStringLiteral("The data import is not available"));
}

namespace {

// column=field (csvimporting) or field=column (importintogrid) items as field=col_column.
void ColumnMap(const QString& list, bool fieldFirst, QStringList& map)
{
    if (list.isEmpty())
        return;
    for (const QString& item : ScriptItems(list)) {
        QString n, v;
        SplitItem(item, n, v);
        map.append(fieldFirst ? n + QStringLiteral("=col_") + v : v + QStringLiteral("=col_") + n);
    }
}

} // namespace

namespace {

// The uploaded file "__file" is found by its name in the start folder. A name with a wildcard
// would match any file of the program folder (settings and secrets among them), so it is refused
// like a missing file.
void RefuseWildcard(const QString& fname)
{
    if (fname.contains(u'*') || fname.contains(u'?'))
        throw EQvError(QStringLiteral("File not found"));
}

} // namespace

QString TDoCoreAction::CopyCSVToDC(const QString& ImpTsName, const QString& FieldValues, const QString& Separator,
                                   const QString& MapinFile)
{
    Error_msg.clear();
    QStringList map;
    try {
        QString folder, fname;
        PrepareImport(TXMLNode(), false, folder, fname, nullptr);
        RefuseWildcard(fname);
        const QString separator = Separator.isEmpty() ? QStringLiteral(",") : Separator;
        QString header;
        // The header is read from the copy in the start folder, never from the path the upload
        // names, which could be any file of the machine.
        if (MapinFile == QLatin1String("true")) {
            HeaderMap(folder + fname, separator, map);
            header = QStringLiteral("hline");
        } else {
            ColumnMap(FieldValues, true, map);
        }
        Trace(QStringLiteral("tname : ") + ImpTsName);
        const QString entry = FindImportFile(folder, fname);
        NeedScriptHook(bool(CopyCSVToDCInAction), "importintogrid");
        CopyCSVToDCInAction(folder + entry, ImpTsName, header, separator, map);
    } catch (const std::exception& e) {
        // A failed copy answers its error, not a success.
        const QString message = ErrorMessage(e);
        Log(QStringLiteral("CopyCSVToDC"), message);
        Error_msg.clear();
        return message.startsWith(QLatin1String("@error*")) ? message : QStringLiteral("@error*") + message;
    }
    return QStringLiteral("File imported to dc successfully");
}

QString TDoCoreAction::CSVImport(const QString& name, const QString& primaryfield, const QString& groupfield,
                                 const QString& fieldvalues, const QString& mapinfile, const QString& separator)
{
    Error_msg.clear();
    std::unique_ptr<IDataImport> imp;
    try {
        imp = NewImport();
        QString folder, fname;
        PrepareImport(TXMLNode(), true, folder, fname, imp.get());
        RefuseWildcard(fname);
        const QString sep = separator.isEmpty() ? QStringLiteral(",") : separator;
        QString header;
        if (mapinfile == QLatin1String("true")) {
            HeaderMap(folder + fname, sep, imp->CSFList);
            header = QStringLiteral("hline");
        } else {
            ColumnMap(fieldvalues, false, imp->CSFList);
        }
        const QString target = name.isEmpty() ? sName : name;
        Trace(QStringLiteral("tname : ") + target);
        imp->seperator = sep;
        imp->ReadFromCSV(folder + FindImportFile(folder, fname), target, groupfield, primaryfield, header);
        OpenResultsFile();
    } catch (const std::exception& e) {
        FailCSVImport(e, imp);
    }
    imp.reset();
    Trace(QStringLiteral("csv import completed."));
    return QStringLiteral("File imported successfully");
}

QString TDoCoreAction::DoPostFromSqlResult(const QString& pName, const QString& sql, const QString& fieldvalues,
                                           const QString& groupfield, const QString& primaryfield)
{
    SQLResultImport(pName, sql, fieldvalues, groupfield, primaryfield);
    Trace(QStringLiteral("SQL Result Import completed."));
    OpenResultsFile();
    return QString();
}

QString TDoCoreAction::SQLResultImport(const QString& pName, const QString& sql, const QString& fieldvalues,
                                       const QString& groupfield, const QString& primaryfield)
{
    Error_msg.clear();
    if (QFile::exists(ResultsFile()))
        QFile::remove(ResultsFile());
    std::unique_ptr<IDataImport> imp;
    try {
        imp = NewImport();
        imp->remoteUse = isScheduled;
        imp->isScheduled = isScheduled;
        imp->actSqlpost = true;
        imp->CSFList.clear();
        imp->AsUserDefinedTask = true;
        imp->DOSQLMapFields = false;
        imp->ReportFile = ResultsFile();
        std::unique_ptr<TValidate> made;
        ImportValidator(*imp, pName, true, made);
        if (!fieldvalues.isEmpty())
            for (const QString& item : ScriptItems(fieldvalues)) {
                QString n, v;
                SplitItem(item, n, v);
                imp->CSFList.append(n + QLatin1Char('=') + v);
            }
        imp->schActName = schActName;
        imp->ReadFromSqlResult(sql, pName, groupfield, primaryfield, 0);
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
        const QString message = Error_msg;
        Log(QStringLiteral("SQLResultImport"), message);
        if (imp)
            imp->CloseTempXDS();
        imp.reset();
        Error_msg.clear();
        throw EQvError(message);
    }
    return QStringLiteral("SQL Result imported successfully");
}

QString TDoCoreAction::DoExcelImport(const QString& fieldvalues, const QString& mapinfile, const QString& groupfield,
                                     const QString& primaryfield, const QString& pname)
{
    ExcelImport(fieldvalues, mapinfile, groupfield, primaryfield, pname);
    Trace(QStringLiteral("Excel import completed."));
    OpenResultsFile();
    return QString();
}

QString TDoCoreAction::ExcelImport(const QString& fieldvalues, const QString& mapinfile, const QString& groupfield,
                                   const QString& primaryfield, const QString& pname)
{
    QStringList sheets;
    Error_msg.clear();
    std::unique_ptr<IDataImport> imp;
    std::unique_ptr<TClientDataSet> sheet;
    try {
        imp = NewImport();
        QString folder, fname;
        PrepareImport(TXMLNode(), true, folder, fname, imp.get());
        RefuseWildcard(fname);
        if (mapinfile == QLatin1String("false") && fieldvalues.isEmpty())
            throw EQvError(QStringLiteral("Field mapping not defined.cannot import data..."));
        sheets = ConnectToExcel(folder + fname);
        if (!sheets.isEmpty()) {
            // Only the first sheet the workbook lists is read.
            try {
                sheet = ReadExcelSheet(folder + fname, 0);
            } catch (const std::exception& e) {
                Log(QStringLiteral("ExcelImport"), ErrorMessage(e));
                throw EQvError(QStringLiteral("Unable to read data from Excel"));
            }
            QString header;
            if (LowerCase(mapinfile) == QLatin1String("true")) {
                imp->MapInFile = true;
                for (int i = 0; i < sheet->FieldCount(); ++i)
                    imp->CSFList.append(sheet->Fields(i)->FieldName() + QStringLiteral("=col_") + QString::number(i));
                header = QStringLiteral("hline");
            } else if (!fieldvalues.isEmpty()) {
                const QStringList items = ScriptItems(fieldvalues);
                for (int i = 0; i < items.size(); ++i) {
                    if (items[i].isEmpty())
                        continue;
                    if (i >= sheet->FieldCount())
                        throw EQvError(QStringLiteral("List index out of bounds (%1)").arg(i));
                    imp->CSFList.append(items[i] + QLatin1Char('=') + sheet->Fields(i)->FieldName());
                }
            }
            imp->ReadFromExcel(folder + FindImportFile(folder, fname), pname, groupfield, primaryfield, header, *sheet);
        }
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
        const QString message = Error_msg;
        Log(QStringLiteral("ExcelImport"), message);
        sheet.reset();
        Trace(QStringLiteral("Destoryed adoqry"));
        Trace(QStringLiteral("closing Adoconn"));
        Trace(QStringLiteral("Adoconn closed"));
        Trace(QStringLiteral("Adoconn free"));
        Trace(QStringLiteral("Adoconn nil"));
        Trace(QStringLiteral("Destoryed adoconn"));
        imp.reset();
        Trace(QStringLiteral("Destoryed imp"));
        OpenResultsFile();
        Trace(QStringLiteral("created cmdnode"));
        Error_msg.clear();
        Trace(QStringLiteral("raising exception as ") + message);
        throw EQvError(message);
    }
    return QStringLiteral("File imported successfully");
}

QString TDoCoreAction::DoPost(const QString& name, const QString& groupcol, const QString& FieldValue)
{
    (void)groupcol;
    TDBManager& dbm = *qvp->dbm;
    TDbCall dc;
    dc.qvprovider = qvp;
    dc.Dbm = &dbm;
    dc.Settransid(name);
    if (!dc.structdef)
        throw EQvError(QStringLiteral("Structure Name not found for post"));
    if (!FieldValue.isEmpty())
        for (const QString& item : ScriptItems(FieldValue)) {
            QString n, v;
            SplitItem(item, n, v);
            const QString variable = v.startsWith(u':') ? v.mid(1) : v;
            const QString value = CoreParser->GetVarValue(variable);
            QString type = CoreParser->LastVarType;
            if (type.isEmpty())
                type = QStringLiteral("c");
            dc.SubmitValue(n, value, QString(), 0, 0, 0);
            if (dc.Parser)
                dc.Parser->RegisterVar(n, type.at(0), value);
        }
    const QString structure = dc.transid();
    QString failure;
    try {
        Trace(QStringLiteral("Starting database transaction for validating & saving"));
        if (!dbm.InTransaction())
            dbm.StartTransaction(gf().connectionname);
        dc.ValidateAndSave();
        if (!dc.ErrorStr.isEmpty()) {
            failure = dc.ErrorStr;
            if (dbm.InTransaction())
                dbm.RollBack(gf().connectionname);
            dbm.update_errorlog(structure, dc.ErrorStr);
            Trace(QStringLiteral("Error : ") + dc.ErrorStr);
            createmsgnode(dc.ErrorStr);
        } else {
            if (dbm.InTransaction())
                dbm.Commit(gf().connectionname);
            Trace(QStringLiteral("Transaction commited"));
            createmsgnode(QStringLiteral("Transaction commited"));
        }
    } catch (const std::exception& e) {
        failure = ErrorMessage(e);
        createmsgnode(failure);
        if (dbm.InTransaction())
            dbm.RollBack(gf().connectionname);
        dbm.update_errorlog(structure, failure);
    }
    // A window shows the message to its user; a job run has none, so the failed save ends it.
    if (!failure.isEmpty() && gf().IsService)
        EndJobRun(QStringLiteral("Post to ") + structure + QStringLiteral(" failed: ") + failure);
    return QStringLiteral("done");
}

QString TDoCoreAction::RapidPost(const QString& sqltext, const QString& transname, const QString& groupfield,
                                 const QString& primaryfield, const QString& SQLName)
{
    QString result;
    Error_msg.clear();
    if (Trim(sqltext).isEmpty())
        return result;
    std::unique_ptr<IDataImport> imp;
    try {
        imp = NewImport();
        imp->CSFList.clear();
        imp->AsUserDefinedTask = true;
        // Each post validates with a validator of its own.
        if (MainValidate == OwnValidate.get())
            MainValidate = nullptr;
        OwnValidate = std::make_unique<TValidate>(qvp);
        MainValidate = OwnValidate.get();
        imp->MainValidate = MainValidate;
        imp->PrimaryId = 0;
        imp->SQLName = SQLName;
        imp->TempTableName = tempdatatablename;
        imp->ActJobId = ActJobId;
        imp->Start_ThreadID = Start_ThreadID;
        imp->RapidImportPath = RapidImportPath;
        imp->IgnoreFldException = IgnoreFldException;
        imp->OnlyAppend = OnlyAppend;
        imp->ImpProcessMode = ImpProcessMode;
        imp->ForQvImportFunc = ForQvImportFunc;
        imp->RapidSQLPost_C(sqltext, transname, groupfield, primaryfield, Start_ThreadID, End_ThreadID, QString());
    } catch (const std::exception& e) {
        Error_msg = ErrorMessage(e);
        if (gf().DoDebug)
            gf().DoDebug->Log(QStringLiteral("\\uMain\\DoScheduledAction - Start_ThreadID:") + Start_ThreadID
                              + QLatin1Char('-') + Error_msg);
        Trace(Error_msg);
        if (LowerCase(Error_msg).contains(QLatin1String("access violation")) || gf().IsDBErrMessage(Error_msg)
            || ConnectionLostByStateOrCode(*qvp->dbm, &e)) {
            const QString message = Error_msg;
            Error_msg.clear();
            throw EQvError(message);
        }
    }
    if (!Error_msg.isEmpty()) {
        Log(QStringLiteral("SQLPost"), Error_msg);
        if (imp)
            imp->CloseTempXDS();
        imp.reset();
        result = QStringLiteral("@error*") + Error_msg + QStringLiteral(" in ") + transname;
        Error_msg.clear();
        return result;
    }
    InsCnt = imp->InsCnt;
    UpdCnt = imp->UpdCnt;
    InsCntWithErr = imp->InsCntWithErr;
    UpdCntWithErr = imp->UpdCntWithErr;
    TotCnt = imp->TotCnt;
    FailedCount = imp->FailedCount;
    return result;
}

void TDoCoreAction::DoCSVImportJob()
{
    Trace(QStringLiteral("DoCSVImportJob starts. "));
    Error_msg.clear();
    isCSVDataUpload = true;
    if (gf().DoDebug)
        gf().DoDebug->isservice = true;
    struct TEnd {
        TDoCoreAction& e;
        ~TEnd() { e.isCSVDataUpload = false; }
    } end{*this};
    const QString table = ForQvImportFunc ? QStringLiteral("QvImpDataUploadJobs") : QStringLiteral("QvDataUploadJobs");
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    x->close();
    // The user and the job id are bound: neither can widen the rows the worker posts.
    x->SetSqlText(QStringLiteral("select * from ") + table
                  + QStringLiteral(" where username = :u and status = 'inprogress' and jobid = :j order by jobid"));
    x->AssignParam(0, gf().username, QStringLiteral("c"));
    x->AssignParam(1, ImpJobid, QStringLiteral("c"));
    x->open();
    // The rows are read before any is posted: the post runs its own statements on the session,
    // which must not leave this cursor where it was.
    struct TJobRow {
        QString jobid, table, target, select, primary, group;
    };
    std::vector<TJobRow> rows;
    while (!x->eof()) {
        rows.push_back({x->fieldbyname(QStringLiteral("jobid"))->AsString(),
                        x->fieldbyname(QStringLiteral("temptablename"))->AsString(),
                        x->fieldbyname(QStringLiteral("Ttransid"))->AsString(),
                        x->fieldbyname(QStringLiteral("selectscript"))->AsString(),
                        x->fieldbyname(QStringLiteral("primaryfield"))->AsString(),
                        x->fieldbyname(QStringLiteral("groupfield"))->AsString()});
        x->next();
    }
    x->close();
    for (const TJobRow& row : rows) {
        try {
            ActJobId = row.jobid;
            tempdatatablename = row.table;
            Trace(QStringLiteral("Calling Rapidpost. "));
            const QString result = RapidPost(row.select, row.target, row.group, row.primary, QString());
            if (!result.isEmpty()) {
                ErrInImport = true;
                errmsg = result;
            }
        } catch (const std::exception& e) {
            Error_msg = ErrorMessage(e);
            if (LowerCase(Error_msg).contains(QLatin1String("access violation")) || gf().IsDBErrMessage(Error_msg)
            || ConnectionLostByStateOrCode(*qvp->dbm, &e)) {
                const QString message = Error_msg;
                Error_msg.clear();
                throw EQvError(message);
            }
            errmsg = Error_msg;
            Error_msg.clear();
        }
    }
}

void InstallScriptTaskHandlers(TDoCoreAction& e, TMarvexEVAL& p)
{
    TDoCoreAction* a = &e;
    p.OnOpenTstruct = [a](const QString& n, const QString& s, const QString& f) { return a->DoOpenTstruct(n, s, f); };
    p.OnOpenIview = [a](const QString& n, const QString& s, const QString& f) { return a->DoOpenIview(n, s, f); };
    p.OnLoadTransaction = [a](const QString& n, const QString& s, const QString& f) {
        return a->DoLoadTransaction(n, s, f);
    };
    p.OnPageLoad = [a](const QString& n, const QString& f) { return a->DoPageLoad(n, f); };
    p.OnPageOpen = [a](const QString& n, const QString& f) { return a->DoPageOpen(n, f); };
    p.OnSave = [a]() { return a->DoSave(); };
    p.OnCancelTransaction = [a](const QString& r) { return a->DoCancelTransaction(r); };
    p.OnDeleteTransaction = [a]() { return a->DoDeleteTransaction(); };
    p.OnShowMessage = [a](const QString& m) { return a->showUserMessage(m); };
    p.OnFieldAccess = [a](const QString& d, const QString& f, const QString& b, const QString& r) {
        a->DoFieldAccess(d, f, b, r);
    };
    p.OnSetValueInScript = [a](const QString& v) { return a->DoSetValueInScript(v); };
    p.OnViewAttachment = [a](const QString& n) { return a->DoViewAttachment(n); };
    p.OnDoAttach = [a](const QString& n) { return a->DoAttach(n); };
    p.OnFTPUploadDownload = [a](const QString& h, const QString& u, const QString& pw, const QString& s,
                                const QString& t, const QString& j, const QString& d) {
        return a->DoFTPUploadDownload(h, u, pw, s, t, j, d);
    };
    p.OnPdf = [a](const QString& s, const QString& f, const QString& n, const QString& sh, const QString& ds,
                  const QString& pr, const QString& sv) { return a->DoPdf(s, f, n, sh, ds, pr, sv); };
    p.OnPrintForm = [a](const QString& s, const QString& f) { return a->DoPrintForm(s, f); };
    p.OnPreviewForm = [a](const QString& s, const QString& f, const QString& n, const QString& sv) {
        return a->DoPreviewForm(s, f, n, sv);
    };
    p.OnImportIntoGrid = [a](const QString& t, const QString& f, const QString& s, const QString& m) {
        return a->CopyCSVToDC(t, f, s, m);
    };
    p.OnCSVImporting = [a](const QString& n, const QString& pf, const QString& g, const QString& f, const QString& m,
                           const QString& s) { return a->CSVImport(n, pf, g, f, m, s); };
    p.OnPost = [a](const QString& n, const QString& g, const QString& f) { return a->DoPost(n, g, f); };
    p.OnPostFromSqlResult = [a](const QString& n, const QString& s, const QString& f, const QString& g,
                                const QString& pf) { return a->DoPostFromSqlResult(n, s, f, g, pf); };
    p.OnExcelImport = [a](const QString& f, const QString& m, const QString& g, const QString& pf, const QString& n) {
        return a->DoExcelImport(f, m, g, pf, n);
    };
}
