#pragma once
// TDozuriRun: runs a report template for one record or a list of records and turns the
// prepared report into the document its link row (Dozurilink) asks for - PDF, RTF written as
// ".doc", DOCX, HTML, XLSX, a printer, or dot-matrix text handed to a batch file - and keeps the
// storage operations of the templates (redirozozedur), the link rows and the produced documents
// (qvfastdocs) that the definition transfer uses too.
//
// The report engine is our own layer (uFrxReport.h). What needs the window or the operating
// system reaches the runner through callbacks set by its owner: the print dialog, opening a
// preview file, starting a print batch; the DOCX writer is the word-document layer's unless the
// owner sets another.

#include "StringList.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPrinter;
class TQvProvider;
class TStoreData;
class TMarvexEVAL;
class TXDS;
class TfrxReport;
class TfrxComponent;
class TfrxPDFExport;
class TfrxHTMLExport;
class TfrxRTFExport;
class TfrxDocxExport;
class TfrxDotMatrixExport;
class TfrxXLSXExport;
class TfrxPreparedPages;
class TfrxExportFilter;

using TSetRecid = std::function<void(double recid)>;

class TDozuriRun {
public:
    explicit TDozuriRun(TQvProvider* qvpro);
    ~TDozuriRun();
    TDozuriRun(const TDozuriRun&) = delete;
    TDozuriRun& operator=(const TDozuriRun&) = delete;

    QString Embeddedfont;
    QString Output_Format;
    QString Errorstr;
    std::vector<TfrxComponent*> FrxObjects; // copy of the report's objects in local-data mode
    std::vector<TXDS*> frXDS;               // owned through FOwnXDS
    std::vector<TfrxComponent*> frxDBDataset;
    std::unique_ptr<TfrxReport> frxReport;
    bool frxDBXComponents = false, frxADOComponents = false; // the database components exist
    std::unique_ptr<TfrxPDFExport> frxExportPDF;
    TfrxComponent* dbquery = nullptr;
    TfrxComponent* adoquery = nullptr;
    std::unique_ptr<TfrxHTMLExport> frxHTMLExport;
    std::unique_ptr<TfrxRTFExport> frxRTFExport;
    std::unique_ptr<TfrxDocxExport> frxDocxExport;
    std::unique_ptr<TfrxDotMatrixExport> frxDotMatrixExport;
    std::unique_ptr<TfrxXLSXExport> frxXLSXExport;
    TQvProvider* Qvpro1 = nullptr;   // not owned
    TStoreData* storedata = nullptr; // not owned
    TMarvexEVAL* parser = nullptr;   // not owned; may be absent
    QString Reportname;
    QString fastpath;
    QString outfile;
    TStringList* Reclist = nullptr;         // not owned
    TStringList* F_PrintFormList = nullptr; // not owned
    TSetRecid SetRecid;
    QString Structname;
    bool DoFastPrint = false, ShowPrintDialogForPrint = true, SavefrToDB = false, IsDirectPrint = false,
         exportfp3 = false, SaveFastRepAsHtml = false, isScheduled = false;

    // ---- Callbacks of the owner --------------------------------------------------------------
    // The print dialog: answers false when the user cancels. Unset: the default printer.
    std::function<bool(QPrinter& printer)> PrintDialog;
    // Shows a produced file (a preview PDF); unset or in a service nothing is shown.
    std::function<void(const QString& fileName)> OpenDocument;
    // Starts a print batch (folder, batch name) and does not wait. Unset: the batch's print line
    // runs as lp (local) or smbclient (network printer) with argument lists, never a shell.
    std::function<void(const QString& folder, const QString& batch)> RunPrintBatch;
    // Writes DOCX output; the word-document layer's writer unless the owner sets another.
    std::function<void(const TfrxPreparedPages& pages, const QString& fileName)> DocxWriter;

    void connectDozuri();
    void PrintQvreport();
    void SetParamValues();
    QString ReplaceFieldsInSQL(const QString& sql);
    void ExecuteQueryAndAssignDataSet();

    // ---- Storage ---------------------------------------------------------------------------
    void ReadFastReport(const QString& Whrstr, const QString& sfile, const QString& tfile);
    // The same with the condition's ":name" markers bound to values, as the writes take them.
    void ReadFastReport(const QString& Whrstr, const QList<QPair<QString, QString>>& params, const QString& sfile,
                        const QString& tfile);
    void WriteFastReport(const QString& Whrstr, const QString& sfile, const QString& tfile);
    // The same with the condition's ":name" markers bound to values.
    void WriteFastReport(const QString& Whrstr, const QList<QPair<QString, QString>>& params, const QString& sfile,
                         const QString& tfile);
    void GetOutputFormat();
    bool IsReportHasFileServerImage();
    void SaveFastReportInToDB(const QString& transid, const QString& recordid, const QString& format,
                              const QString& folder, const QString& filename);

    // The batch file for dot-matrix text file n: "Handle.bat" or "HandleNetworkPrint.bat".
    QString CreatePrintBatch(int n);

    // The record id of the store as text (empty store: "0").
    QString RecordIdText() const;

private:
    std::vector<std::unique_ptr<TXDS>> FOwnXDS;
    QString FDesignFile;
    // The design file ReadFastReport left loaded in the engine as it is on disk, and whether that
    // load succeeded; empty when it left none.
    QString FLoadedDesign;
    bool FLoadedDesignOk = false;
    void Trace(const QString& s) const;
    void LoadFastReport();
    void PrepareOrExport(bool prepare, bool clearLast, TfrxExportFilter* filter);
    QString MapNetWorkDrive(const QString& folder);
    void LocalStep();
    void CopyQueryParams(TfrxComponent& query, TXDS& x);
    void LoadLocalDataSets();
    void RebindQueryObjects(const QString& queryName, const QString& datasetName);
    void BindBandsToDataSet(const QString& datasetName);
    void BindObjectDataSet(TfrxComponent& object, TfrxComponent* dataset);
    void BindMemoToField(TfrxComponent& object, TfrxComponent* dataset);
    static QString StripDupSuffix(const QString& name);
    void Export();
    void DefaultRunPrintBatch(const QString& folder, const QString& batch);
};
