// Images of transactions written to files, image references, documents and programs opened for
// the user, and the file dialogs.

#include "UMarvexEVAL.h"
#include "UMarvexEVALPrivate.h"
#include "UParseDatasets.h"

#include "Errors.h"
#include "TextUtils.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProviderInternal.h"
#include "uXDS.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <zip.h>

using namespace qvmarvex;

namespace {

// The parts of an empty word-processing document (Office Open XML).
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
const char kRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";
const char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body><w:p/></w:body></w:document>";

void WriteEmptyDocx(const QString& FileName)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(FileName).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!z)
        throw EQvError(QStringLiteral("Cannot create the document ") + FileName);
    auto Add = [&](const char* name, const char* text, std::size_t size) {
        zip_source_t* src = zip_source_buffer(z, text, size, 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) < 0) {
            if (src)
                zip_source_free(src);
            return false;
        }
        return true;
    };
    const bool ok = Add("[Content_Types].xml", kContentTypes, sizeof kContentTypes - 1) &&
                    Add("_rels/.rels", kRels, sizeof kRels - 1) &&
                    Add("word/document.xml", kDocument, sizeof kDocument - 1);
    if (!ok) {
        zip_discard(z);
        throw EQvError(QStringLiteral("Cannot create the document ") + FileName);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        QFile::remove(FileName);
        throw EQvError(QStringLiteral("Cannot create the document ") + FileName);
    }
}

} // namespace

void TMarvexEVAL::SaveImage(const QString& transid, const QString& fieldname, double recordid,
                            const QString& filename)
{
    Trace(QStringLiteral("   Executing SaveImage Procedure"));
    try {
        const QString table = Trim(transid) + Trim(fieldname);
        QvProviderInternal::CheckSqlIdentifier(table, QStringLiteral("image table"));
        const QString condition = QStringLiteral("recordid=") + QvProviderInternal::RecordIdText(recordid);
        TDBManager* dbm = Session();
        if (!dbm || !dbm->Connection)
            throw EQvError(QStringLiteral("saveimage needs a database session"));
        qveval::TCallDataset q(dbm->GetXDS(nullptr), QStringLiteral("MarvexEval_SaveImage"));
        qveval::SetStatement(*q, QStringLiteral("select ftype from ") + table + QStringLiteral(" where ") + condition);
        q->open();
        TClientDataSet& cds = *q->CDS;
        if (cds.Eof())
            return;
        const QString ftype = CellText(cds.Fields(0));
        const QString folder = ExtractFilePath(filename);
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            Trace(QStringLiteral("     Error in SaveImage. Filepath '") + folder + QStringLiteral("' does not exist."));
            return;
        }
        // The extension comes from the table: a name part only, never a path.
        const QString file = folder + ExtractFileName(filename) + u'.' +
                             QvProviderInternal::CheckedBaseName(ftype, QStringLiteral("image type"));
        dbm->ReadBlob(QStringLiteral("img"), table, condition, file);
        Trace(QStringLiteral("     Image has been saved to ") + file);
    } catch (const EQvError& e) {
        LogFailure(QStringLiteral("SaveImage"), e.Message());
        Trace(QStringLiteral("     Error in SaveImage. ") + e.Message());
    }
}

QString TMarvexEVAL::GetSourceImage(const QString& Transid, const QString& ImgFldName, double Recid)
{
    RecordName(ImgFldName);
    const QString rec = Trim(RealText(Recid));
    if (!Trim(GetVarValue(QStringLiteral("QvpImagePath"))).isEmpty())
        return Transid + u'\\' + ImgFldName + u',' + rec;
    return Transid + ImgFldName + u',' + rec;
}

void TMarvexEVAL::XRun(const QString& Command)
{
    if (gf->IsService) {
        gf->SessionId = u'~' + Command;
        return;
    }
    if (Command.isEmpty())
        return;
    QString failure;
    const qsizetype p = Command.indexOf(u'%');
    if (p < 0) {
        const QFileInfo info(Command);
        // A program starts; anything else opens in the program the desktop associates with it.
        const bool started = info.isFile() && info.isExecutable() ? StartProgram && StartProgram(Command, {})
                                                                  : OpenDocument && OpenDocument(Command);
        if (!started)
            failure = QStringLiteral("Cannot open ") + Command;
    } else {
        const QString file = Trim(Command.left(p));
        const QString params = Trim(Command.mid(p + 1).left(5000));
        // The parameters are split as a command line is, but no shell ever sees them.
        if (!StartProgram || !StartProgram(file, QProcess::splitCommand(params)))
            failure = QStringLiteral("Cannot start ") + file;
    }
    if (!failure.isEmpty()) {
        LogFailure(QStringLiteral("XRun"), failure);
        ShowMessage(failure);
    }
}

void TMarvexEVAL::CreateWordDoc(const QString& FileName)
{
    if (!QFile::exists(FileName))
        WriteEmptyDocx(FileName);
    if (OpenDocument)
        OpenDocument(FileName);
}

QString TMarvexEVAL::PromptFile(bool Save)
{
    QString name;
    return FileDialog(Save, name) ? name : QString();
}
