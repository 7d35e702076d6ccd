// Companions of a structure: its list view, print formats, PDF formats and report templates.
// The version records are not written yet.
#include "uImportDiff.h"

#include "Errors.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uDBManager.h"
#include "uImportInternal.h"
#include "uReportTemplates.h"
#include "uXDS.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>

// Stores a structure's companion files in the database: list view, print formats, PDF formats and
// report templates. Apart from the list view, the importers take their keys from a file name of
// the form transid$name, which the helpers below split. Each importer reports progress, stores its
// content and then tidies up the source, so a failure that leaves an importer early also leaves
// its file in place. Service runs delete what they imported; other runs keep it. ImportListView
// takes Transid and Caption from the structure being imported, so these must be set before it is
// called.
void TImportDiff::ImportListView(const QString& path) {
    const IXMLDocument doc = ImportInternal::LoadUtf8Doc(path);
    const QString status = "Importing ListView for TStruct - " + Transid + " (" + Caption + ")";
    if (!FromService && WriteStatus) WriteStatus(status);
    if (ShowStatus) ShowStatus(status);
    const TXMLNode root = doc->DocumentElement();
    const QString name = root.Attributes("name");
    const QString caption = root.Attributes("caption");
    // This has to precede the store, because it rewrites the date attributes inside the same
    // document that is then saved.
    AdjustImportedDates(doc);
    Qvpro->SetStructure("lviews", name, caption, "all", name, QString(), doc);
    if (FromService) {
        QFile::remove(path);
        // The copy prefixed c__ in FImpDir is kept when IsQvpDefStructure is set; only the source
        // file goes then.
        if (!IsQvpDefStructure) {
            const QString copy = FImpDir + "c__" + QFileInfo(path).fileName();
            if (QFileInfo::exists(copy)) QFile::remove(copy);
        }
    }
}

namespace {
// For "so1$Invoice.prt" this gives "so1"; a name without '$' gives an empty string, not an error.
QString FormatTransid(const QString& path) {
    const QString n = QFileInfo(path).fileName();
    const int d = n.indexOf('$');
    return d < 0 ? QString() : n.left(d).trimmed();
}
// The 4 stands for a dot and a three-letter extension. "so1$Invoice.prt" has 15 characters and '$'
// at 3, so mid(4, 7) gives "Invoice".
QString FormatName(const QString& path) {
    const QString n = QFileInfo(path).fileName();
    const int d = n.indexOf('$');
    return d < 0 ? QString() : n.mid(d + 1, n.size() - 4 - (d + 1));
}
QString ReportOutput(const QString& name) {
    const int d = name.indexOf("$$");
    return d < 0 ? QString() : name.mid(d + 2);
}
} // namespace

// Accepts an empty name because a print format may have no template beside it. Outside a service
// run nothing is deleted.
void TImportDiff::CleanUpImported(const QString& file) {
    if (!FromService || file.isEmpty()) return;
    if (QFileInfo::exists(file)) QFile::remove(file);
    const QString copy = FImpDir + "c__" + QFileInfo(file).fileName();
    if (QFileInfo::exists(copy)) QFile::remove(copy);
}

void TImportDiff::Status(const QString& text) {
    if (!FromService && WriteStatus) WriteStatus(text);
    if (ShowStatus) ShowStatus(text);
}

// Pairs the format with its template, then stores it by doctype. Failures of an RTF format go up
// to the run loop, which lists the file as failed; those of the other two kinds stop here.
void TImportDiff::ImportPrintFormat(const QString& path) {
    const QFileInfo info(path);
    const QString ext = "." + info.suffix();
    QString templ;
    // The template sits in the same folder under the same base name: "so1$Invoice.prt" looks for
    // "so1$Invoice.trt", whatever its case.
    if (ext == ".prt" || ext == ".pdo" || ext == ".pwd") {
        const QString t = ext == ".prt" ? ".trt" : ext == ".pdo" ? ".tdo" : ".twd";
        templ = ImportInternal::FindCaseless(info.path(), info.completeBaseName() + t);
    }
    const QString sname = "t" + FormatTransid(path);
    FXML = ImportInternal::LoadUtf8Doc(path);
    const TXMLNode root = FXML->DocumentElement();
    const QString caption = root.Attributes("caption");
    const QString doctype = root.Attributes("doctype");
    // Whatever is neither D nor M, an empty doctype included, takes the RTF path.
    if (doctype != "D" && doctype != "M") {
        root.SetAttributes("filename", templ);
        Status("Importing RTF Print Format - " + caption);
        WriteLogLine(QString());
        WriteLogLine("Importing RTF Print Format from : " + path);
        Qvpro->SetPrintTemplate(caption, sname, doctype, FXML);
        CleanUpImported(path);
        CleanUpImported(templ);
        return;
    }
    // The flag must be raised before SetPrintTemplate and lowered at the end, which is also
    // reached after a caught exception; otherwise later formats would be stored with it still on.
    Qvpro->bImportPrintDoc = true;
    root.SetAttributes("filename", templ);
    try {
        WriteLogLine(QString());
        if (doctype == "D") {
            Status("Importing MS Word Print Format - " + caption);
            WriteLogLine("Importing MS Word Print Format from : " + path);
        } else {
            Status("Importing Dos Print Format - " + caption);
            WriteLogLine("Importing Dos Print Format from : " + path);
        }
        Qvpro->SetPrintTemplate(caption, sname, doctype, FXML);
        CleanUpImported(path);
        CleanUpImported(templ);
    } catch (const std::exception& e) {
        // A word-processor or text-mode format is left as far as it got; the failure is logged.
        WriteLogLine("Print format " + caption + " of " + path + " not completed: " + ::ErrorMessage(e));
    }
    Qvpro->bImportPrintDoc = false;
}

void TImportDiff::ImportPDFFormat(const QString& path) {
    const QString name = FormatName(path);
    const QString transid = FormatTransid(path);
    FXML = ImportInternal::LoadUtf8Doc(path);
    Status("Importing PDF Print Format - " + name);
    WriteLogLine(QString());
    WriteLogLine("Importing PDF Print Format from : " + path);
    AdjustImportedDates(FXML);
    Qvpro->SetStructure("PDFPRops", name, name, FXML, true);
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    // The store above is given only the name, so the transid is added to the row afterwards; run
    // earlier, this update would find no row for a new format.
    x->SetSqlText("update pdfprops set transid = :t where name = :n");
    x->parambyname("t")->SetAsString(transid);
    x->parambyname("n")->SetAsString(name);
    x->execsql();
    CleanUpImported(path);
}

void TImportDiff::ImportFastReport(const QString& path) {
    QString name = FormatName(path);
    // The output is read from the full name before the caption is cut from it:
    // "so1$Sales$$pdf.fr3" gives the name "Sales$$pdf", output "pdf" and caption "Sales".
    const QString output = ReportOutput(name);
    const QString transid = FormatTransid(path);
    const int d = name.indexOf('$');
    const QString caption = d < 0 ? name : name.left(d);
    WriteLogLine(QString());
    WriteLogLine("Importing Fast Report Format from : " + path);
    const QString L = Qvpro->dbm->gf->SQLLower;
    // The template writer makes or finds the caption's design row itself; a row made here
    // beforehand would stay beside it as a second, empty one.
    Cxds->close();
    try {
        WriteFastReportDefault(*Qvpro, caption, path);
    } catch (const std::exception& e) {
        // Leaving here skips both the link row and the clean-up, so no link is written for a
        // template that was not stored.
        throw EQvError(::ErrorMessage(e));
    }
    Cxds->Submit("caption", caption, "c");
    Cxds->Submit("transid", transid, "c");
    Cxds->Submit("output", output, "c");
    // Both sides are lowered, so a link whose caption or transid differs only in case counts as
    // the same one.
    Cxds->AddOrEdit("Dozurilink", L + "(caption)=:c and " + L + "(transid)=:t",
                    TWhereParams{{"c", caption.toLower()}, {"t", transid.toLower()}});
    Cxds->close();
    CleanUpImported(path);
}
