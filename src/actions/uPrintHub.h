#pragma once
// The document printing as the action engine drives it: one print hub per call, made by the
// engine's factory and freed before the call returns. The printing subsystem assigns the factory;
// until then the engine's document tasks answer "The document printing is not available".

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TMarvexEVAL;
class TQvProvider;
class TStoreData;

class IPrintDocs {
public:
    virtual ~IPrintDocs() = default;
    // Runs the report template FormName (one after the other for a comma list) for the record
    // into FileName; the produced file name, or the names joined by "|" with MultiPrintDocs set.
    // A non-empty spath is the start folder while the run lasts. Raises on failure.
    virtual QString FastReportPrint(double Recordid, const QString& FormName, const QString& FileName,
                                    const QString& spath) = 0;
    // Writes the PDF of the PDF form FormName; empty. For a report template the produced file
    // name(s) joined by "|". Raises on failure.
    virtual QString PDFPrint(double Recordid, const QString& FormName, const QString& FileName) = 0;
    // Prints (printmode) or previews the text or word-processor print form into filename.
    virtual void PrintDocument(double recordid, const QString& formname, const QString& filename,
                               bool printmode) = 0;
    // Prints or writes the print form of PrintType for the mail's attachments into FileName.
    virtual void PrintDocForm(bool PrintMode, const QString& PrintType, const QString& FormName,
                              const QString& FileName);
    // Prints a record or iview rows to a file (the script function qvprint) and uploads it when
    // a file server is named; its result text. Raises on failure.
    virtual QString QvPrint(const QString& Source, const QString& StructureName, const QString& ParamString,
                            const QString& PrintForms, const QString& FileServerName, const QString& File_Type,
                            const QString& DirectPrint, const QString& OutputFilePathAndName);
    // Works the bulk print queue; a failed job leaves its text in ErrMsg.
    virtual bool BulkPrint(const QString& ThreadNo);

    TQvProvider* Qvp = nullptr;       // not owned
    QString Transid;
    TStoreData* storedata = nullptr;  // not owned
    TMarvexEVAL* parser = nullptr;    // not owned
    bool CallFromIview = false, SavefrToDB = false, SaveFastRepAsHtml = false, FromRemoteDoAction = false,
         DoFastPrint = false, ForQvScript = false, PrintDialog = true;
    QString SchJobid, ActionName, ScriptName;
    QStringList RecidList, F_PrintformList;
    bool MultiPrintDocs = false; // read after a report run
    // The bulk print queue's job: empty id and form lists and the print dialog on when made.
    bool ShowPrintDialogForPrint = true, isScheduled = false, ForQvService = false;
    QString ExJobId;
    std::function<void(const QString& srecid, const QString& sErrMsg)> OnAddExportJobsException;
    QString ErrMsg;
};
using TPrintDocsFactory = std::function<std::unique_ptr<IPrintDocs>(TQvProvider*)>;
