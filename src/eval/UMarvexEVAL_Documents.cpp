// Images of transactions written to files, image references, documents and programs opened for
// the user, and the file dialogs.

#include "UMarvexEVAL.h"
#include "UMarvexEVALPrivate.h"
#include "UParseDatasets.h"

#include "DocxDocument.h"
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


using namespace qvmarvex;

namespace {

// An empty word-processing document, written through the program's Office Open XML layer.
void WriteEmptyDocx(const QString& FileName)
{
    qvdocx::TDocxDocument doc;
    doc.NewEmpty();
    doc.SaveAs(FileName);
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
