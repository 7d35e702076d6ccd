// Companions of a structure: its list view; print formats, PDF formats, report templates,
// pages and the version records are not imported yet, so their files fail with a clear message
// instead of passing as imported.
#include "uImportDiff.h"

#include "Errors.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uDBManager.h"

#include <QFile>
#include <QFileInfo>

namespace {
[[noreturn]] void NotYet(const QString& what, const QString& path) {
    throw EQvError("Importing " + what + " is not available in this version: " + QFileInfo(path).fileName());
}
} // namespace

void TImportDiff::ImportListView(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw EQvError("Cannot open file " + path);
    auto doc = std::make_shared<TXMLDocument>();
    doc->LoadFromUtf8(f.readAll());
    f.close();
    const QString status = "Importing ListView for TStruct - " + Transid + " (" + Caption + ")";
    if (!FromService && WriteStatus) WriteStatus(status);
    if (ShowStatus) ShowStatus(status);
    const TXMLNode root = doc->DocumentElement();
    const QString name = root.Attributes("name");
    const QString caption = root.Attributes("caption");
    AdjustImportedDates(doc);
    Qvpro->SetStructure("lviews", name, caption, "all", name, QString(), doc);
    if (FromService) {
        QFile::remove(path);
        if (!IsQvpDefStructure) {
            const QString copy = FImpDir + "c__" + QFileInfo(path).fileName();
            if (QFileInfo::exists(copy)) QFile::remove(copy);
        }
    }
}

void TImportDiff::ImportPrintFormat(const QString& path) { NotYet("print formats", path); }
void TImportDiff::ImportPDFFormat(const QString& path) { NotYet("PDF formats", path); }
void TImportDiff::ImportFastReport(const QString& path) { NotYet("report templates", path); }
void TImportDiff::ImportPage(const QString& path, const IXMLDocument&) { NotYet("pages", path); }
void TImportDiff::WritePageOrder() { pinfo.reset(); }
void TImportDiff::UpdateVersions() {}
void TImportDiff::UpdateVersionChanges() {}
void TImportDiff::UpdateVersionChangeDetails() {}
