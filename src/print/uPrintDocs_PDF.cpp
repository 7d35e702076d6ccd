// PDF forms of a record: the form and file names (from the record or from variables), the output
// folder, the PDF engine's run, and the report-template fallback for a form that is a report.

#include "uPrintDocs.h"
#include "uPrintDocsPrivate.h"

#include "Errors.h"
#include "Format.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "XmlDoc.h"
#include "uDBManager.h"
#include "uDbCall.h"
#include "uGeneralFunctions.h"
#include "uPDFPrint.h"
#include "uQvProvider.h"

#include <QDir>

using namespace PrintDocsInternal;

// A form found under pdfprops goes to the PDF engine and leaves the returned text empty. Any other
// form is tried as a report template, and the names of the files produced come back joined by "|".
QString TPrintDocs::PDFPrint(double Recordid, const QString& FormName, const QString& FileName)
{
    QString result;
    if (FormName.isEmpty() || FileName.isEmpty())
        throw EQvError(QStringLiteral("Form/File Name not defined to create PDF file"));
    if (CallFromIview) {
        if (Recordid == 0)
            throw EQvError(QStringLiteral("Recordid not defind to create PDF file"));
        CreateDBCall();
        dbCall->LoadData(Recordid);
    }
    const QString form = FormName.startsWith(u':') ? ColonValue(FormName.mid(1), 25, 25, true) : FormName;
    QString file = ResolveFileValue(FileName);
    // FolderOf and the folder tests below work on forward slashes, so this comes before them.
    file.replace(u'\\', u'/');
    const QString folder = FolderOf(file);
    const QString pdfFolder = gf().StartPath + QStringLiteral("PDF/");
    // A service run keeps only the base name, so its output lands in PDF/ whatever folder the name
    // carried. Otherwise a given folder is kept and PDF/ serves a bare name.
    if (IsService()) {
        QDir().mkpath(pdfFolder);
        file = pdfFolder + BaseNameOf(NameOf(file), QStringLiteral("PDF file name"));
    } else if (folder.isEmpty()) {
        QDir().mkpath(pdfFolder);
        file = pdfFolder + file;
    }
    // The extension is looked for in the name part alone, so "out.d/bill" still becomes
    // "out.d/bill.pdf".
    if (ExtractFileExt(NameOf(file)).isEmpty())
        file += QStringLiteral(".pdf");
    auto engine = std::make_unique<TPDFPrint>(Qvp->dbm);
    engine->SetStoreData = [this](double recid) { SetStoreData(recid); };
    // The test at the top saw the unresolved text. A ":name" form can still resolve to an empty
    // value, which is caught here.
    if (form.isEmpty())
        throw EQvError(QStringLiteral("Form/File Name not defined to create PDF file"));
    const IXMLDocument doc = Qvp->GetStructure(QStringLiteral("pdfprops"), form, QString(), QString());
    const TXMLNode root = doc ? doc->DocumentElement() : TXMLNode();
    if (root && !root.Attributes(QStringLiteral("name")).isEmpty()) {
        engine->PDFXML = doc;
        engine->storedata = storedata;
        engine->PDFFileName = file;
        if (!engine->pglist)
            engine->pglist = std::make_unique<TStringList>();
        if (CallFromIview || FromRemoteDoAction)
            for (const QString& id : RecidList)
                engine->pglist->Add(id);
        engine->CreatePDF();
        return result;
    }
    engine.reset();
    if (GetPrintSourceFormat(form) != QLatin1String("dozuri"))
        throw EQvError(QStringLiteral("PDF Doc Not Found."));
    Trace(QStringLiteral("DOZuri Report Creating."));
    const QStringList names = form.split(u',');
    MultiPrintDocs = names.size() > 1;
    // Taken once before the loop, because with several reports each round overwrites file.
    QString outFolder = FolderOf(file);
    if (outFolder.endsWith(u'/'))
        outFolder.chop(1);
    for (const QString& piece : names) {
        // An empty piece ends the list: "a,,b" runs only a.
        if (piece.isEmpty())
            break;
        try {
            if (MultiPrintDocs)
                file = outFolder + u'/' + BaseNameOf(piece, QStringLiteral("report name"));
            const QString produced = RunReportTemplate(RemoveFileExt(piece), file);
            result = result.isEmpty() ? produced : result + u'|' + produced;
        } catch (const std::exception& e) {
            Trace(QStringLiteral("Exception on Creating Dozuri : ") + piece + QStringLiteral(" .") + u'\r'
                  + QStringLiteral(" Error : ") + MessageOf(e));
            // The first failing report stops the run. Results gathered before it are still
            // returned, and the failure itself shows only in the trace.
            break;
        }
    }
    return result;
}
