// Print templates, attachments and record pictures: the file companions of definitions and
// records, kept in blob columns of the application's tables (prints, the attachment and image
// tables a caller names, pdfimage) and handed to callers as local files.
//
// Writers check their input file before they touch a row, and run inside the caller's open
// transaction or their own, so a failure leaves the stored format, attachment or picture as it
// was. File names built from data are plain names, refused when they hold a separator.

#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QFile>
#include <QFileInfo>

using namespace QvProviderInternal;

namespace {

QString DocsFolder(const TGeneralFunctions& gf)
{
    return CreatedFolder(gf.StartPath, QStringLiteral("docs"));
}

void RequireFile(const QString& path, const QString& what)
{
    if (!IsFile(path))
        throw EQvError(what + QStringLiteral(" not found: ") + path);
}

// Deletes a temporary file when the operation ends, however it ends.
struct TRemoveOnExit {
    QString path;
    ~TRemoveOnExit()
    {
        if (!path.isEmpty() && QFileInfo::exists(path))
            QFile::remove(path);
    }
};

} // namespace

void TQvProvider::InOwnTransaction(const std::function<void()>& work)
{
    TGeneralFunctions& gf = G();
    const bool own = !dbm->InTransaction();
    if (own)
        dbm->StartTransaction(gf.connectionname);
    try {
        work();
        if (own)
            dbm->Commit(gf.connectionname);
    } catch (...) {
        if (own)
            dbm->RollBack(gf.connectionname);
        throw;
    }
}

// ---- Print templates -----------------------------------------------------------------------------

QString TQvProvider::GetPrintTemplate(const QString& sname, const QString& pname, const QString& fname)
{
    TGeneralFunctions& gf = G();
    // A format without a template file has nothing to fetch.
    if (Trim(fname).isEmpty())
        return QString();
    const QString path = DocsFolder(gf) + CheckedBaseName(fname, QStringLiteral("template file name"));
    if (IsFile(path))
        return QString();
    if (gf.RemoteLogin) {
        RemoteGetPrintTemplate(sname, pname, fname);
        return QString();
    }
    if (readlocal && !Trim(gf.structURL).isEmpty())
        RemoteFetchPrintTemplate(sname, pname, fname);
    const QString where = gf.SQLLower + QStringLiteral("(name)=:name");
    const TWhereParams values{{QStringLiteral("name"), pname.toLower()}};
    if (!readlocal)
        dbm->ReadBlob(QStringLiteral("template"), QStringLiteral("prints"), where, values, path);
    if (!IsFile(path))
        dbm->ReadBlob(QStringLiteral("template"), QStringLiteral("prints"), where, values, path);
    return QString();
}

void TQvProvider::WritePrintRows(const QString& name, const QString& sname, const QString& printdoctype,
                                 const QString& file)
{
    TGeneralFunctions& gf = G();
    const QString where = BoundNameCondition(gf);
    const TWhereParams values = BoundName(name);
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->SetSqlText(QStringLiteral("delete from prints where ") + gf.SQLLower + QStringLiteral("(name)=:name"));
    ds->AssignParam(0, name.toLower(), QStringLiteral("c"));
    ds->execsql();
    ds->close();
    ds->ClearEdit();
    ds->Submit(QStringLiteral("name"), name, QStringLiteral("c"));
    ds->Submit(QStringLiteral("caption"), name, QStringLiteral("c"));
    ds->Submit(QStringLiteral("sname"), sname, QStringLiteral("c"));
    ds->Submit(QStringLiteral("printdoctype"), printdoctype.toUpper(), QStringLiteral("c"));
    ds->Submit(QStringLiteral("blobno"), QStringLiteral("1"), QStringLiteral("n"));
    ds->AddOrEdit(QStringLiteral("prints"), where, values);
    dbm->WriteBlob(QStringLiteral("template"), QStringLiteral("prints"), where, values, file);
}

void TQvProvider::SetPrintTemplate(const QString& name, const QString& sname, const QString& printdoctype,
                                   const IXMLDocument& PropsXML)
{
    TGeneralFunctions& gf = G();
    if (!PropsXML || PropsXML->DocumentElement().IsNull())
        throw EQvError(QStringLiteral("No print format document to save for printprops [") + name + u']');
    const TXMLNode root = PropsXML->DocumentElement();
    QString file;
    if (!bImportPrintDoc) {
        file = DocsFolder(gf)
               + CheckedBaseName(FileNamePart(root.Attributes(QStringLiteral("filename"))),
                                 QStringLiteral("template file name"));
    } else {
        // The imported template is "<structure>$<format>.<ext>"; the format keeps "<format>".
        const QString full = root.Attributes(QStringLiteral("filename"));
        QString base = FileNamePart(full);
        const qsizetype dollar = base.indexOf(u'$');
        if (dollar < 0)
            return;
        base = base.mid(dollar + 1);
        base.chop(4);
        root.SetAttributes(QStringLiteral("filename"), base);
        file = full;
    }
    if (gf.RemoteLogin) {
        SetStructure(QStringLiteral("printprops"), name, name, PropsXML, false);
        RemoteSetPrintTemplate(name, sname, printdoctype, file);
        return;
    }
    RequireFile(file, QStringLiteral("Template file"));
    InOwnTransaction([&] {
        SetStructure(QStringLiteral("printprops"), name, name, PropsXML, false);
        WritePrintRows(name, sname, printdoctype, file);
    });
}

void TQvProvider::DeletePrintForm(const QString& sname, const QString& name)
{
    DeleteStrucutre(sname, name, QString());
    DeleteStrucutre(QStringLiteral("prints"), name, QString());
}

// ---- Attachments ---------------------------------------------------------------------------------

void TQvProvider::SetAttachments(const QString& sname, const QString& recordid, const QString& filename)
{
    const QString base = CheckedBaseName(FileNamePart(filename), QStringLiteral("attachment file name"));
    if (G().RemoteLogin) {
        RemoteSetAttachments(sname, recordid, filename);
        return;
    }
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    RequireFile(filename, QStringLiteral("Attachment file"));
    const QString recid = recordid + u'$' + base;
    const QString where = QStringLiteral("recid =:recid");
    const TWhereParams values{{QStringLiteral("recid"), recid}};
    InOwnTransaction([&] {
        std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
        ds->ClearEdit();
        ds->Submit(QStringLiteral("recordid"), recordid, QStringLiteral("c"));
        ds->Submit(QStringLiteral("recid"), recid, QStringLiteral("c"));
        ds->Submit(QStringLiteral("filename"), base, QStringLiteral("c"));
        ds->AddOrEdit(sname, where, values);
        dbm->WriteBlob(QStringLiteral("template"), sname, where, values, filename);
    });
}

// temp/ of the program folder is shared by every session run from it: a file of the same name
// there could be read, replaced or linked elsewhere by another session while this one mails it.
// Each store writes its attachments into a folder of its own that only the owner may open, under
// the attachment's own name (the mail attaches it by that name).
QString TQvProvider::AttachmentPath(const QString& filename)
{
    const QString name = CheckedBaseName(filename, QStringLiteral("attachment file name"));
    if (!FAttachFolder || !FAttachFolder->isValid() || !QFileInfo(FAttachFolder->path()).isDir()) {
        const QString base = TempFolder(G());
        FAttachFolder = std::make_unique<QTemporaryDir>(base + QStringLiteral("attach-XXXXXX"));
        if (!FAttachFolder->isValid())
            throw EQvError(QStringLiteral("Cannot create a folder for the attachments under ") + base + QStringLiteral(": ")
                           + FAttachFolder->errorString());
        QFile::setPermissions(FAttachFolder->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return FAttachFolder->path() + u'/' + name;
}

QString TQvProvider::ViewAttachment(const QString& sname, const QString& recordid, const QString& filename)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteViewAttachment(sname, recordid, filename);
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    const QString path = AttachmentPath(filename);
    const QString key = recordid + u'$' + filename.toLower();
    dbm->ReadBlob(QStringLiteral("template"), sname, gf.SQLLower + QStringLiteral("(recid)=:recid"),
                  {{QStringLiteral("recid"), key}}, path);
    return path;
}

// ---- Record pictures -----------------------------------------------------------------------------

void TQvProvider::SaveImage(const QString& sname, const QString& ftype, double recid, IImageControl& Img)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin) {
        RemoteSaveImage(sname, ftype, recid, Img);
        return;
    }
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    // ftype becomes a file extension when the picture is loaded again.
    CheckedBaseName(QStringLiteral("img.") + ftype, QStringLiteral("picture file type"));
    const QString id = RecordIdText(recid);
    const QString where = QStringLiteral("recordid=") + id;
    // The picture goes to its file first: one that cannot be saved leaves the stored one.
    TRemoveOnExit file{TempFolder(gf) + QStringLiteral("img") + gf.GetNumber()};
    Img.SavePictureToFile(file.path);
    RequireFile(file.path, QStringLiteral("Picture file"));
    InOwnTransaction([&] {
        RunOnQ(QStringLiteral("delete from ") + sname + QStringLiteral(" where ") + where);
        x->close();
        x->ClearEdit();
        x->Submit(QStringLiteral("recordid"), id, QStringLiteral("n"));
        x->Submit(QStringLiteral("blobno"), QStringLiteral("1"), QStringLiteral("n"));
        x->Submit(QStringLiteral("ftype"), ftype, QStringLiteral("c"));
        x->AddOrEdit(sname, where);
        x->Post();
        dbm->WriteBlob(QStringLiteral("img"), sname, where, file.path);
    });
}

void TQvProvider::LoadImage(const QString& sname, double recid, IImageControl& Img)
{
    TGeneralFunctions& gf = G();
    CheckSqlIdentifier(sname, QStringLiteral("table"));
    const QString id = RecordIdText(recid);
    const QString where = QStringLiteral("recordid=") + id;
    {
        // A dataset of its own: forcds stays unbuffered for the audit reads of the writers.
        std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
        ds->SetBuffered(true);
        ds->CDS->SetCommandText(QStringLiteral("select ftype from ") + sname + QStringLiteral(" where ") + where);
        ds->open();
        const bool found = !ds->CDS->IsEmpty();
        if (found)
            GetImgExtn = ds->CDS->FieldByName(QStringLiteral("ftype"))->AsString();
        ds->close();
        if (!found)
            return;
    }
    TRemoveOnExit file;
    if (gf.RemoteLogin) {
        const QString name = RemoteReadBlob(QStringLiteral("img"), sname, where);
        if (Trim(name).isEmpty())
            return;
        // The server names the file: it is fetched into the store's own folder, never into the
        // shared temp/, where a file or link of that name may be another session's.
        const QString fetched = AttachmentPath(CheckedBaseName(name, QStringLiteral("picture file name")));
        file.path = AttachmentPath(CheckedBaseName(name + u'.' + GetImgExtn, QStringLiteral("picture file name")));
        DownLoadFile(QStringLiteral("quvera\\") + gf.SessionId + u'\\' + name, fetched);
        QFile::remove(file.path);
        QFile::rename(fetched, file.path);
    } else {
        file.path = TempFolder(gf)
                    + CheckedBaseName(QStringLiteral("img") + gf.GetNumber() + u'.' + GetImgExtn,
                                      QStringLiteral("picture file name"));
        dbm->ReadBlob(QStringLiteral("img"), sname, where, file.path);
    }
    if (IsFile(file.path))
        Img.LoadPictureFromFile(file.path);
}

void TQvProvider::SavePDFImages(const QString& imgname, const QString& pdfname, const QString& filename)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin) {
        s = UploadFile(QStringLiteral("temp"), filename);
        RemoteSavePDFImages(imgname, pdfname, s);
        return;
    }
    RequireFile(filename, QStringLiteral("Picture file"));
    const QString where = gf.SQLLower + QStringLiteral("(pdfname)=:pdfname and ") + gf.SQLLower
                          + QStringLiteral("(name)=:name");
    const TWhereParams values{{QStringLiteral("pdfname"), pdfname.toLower()}, {QStringLiteral("name"), imgname.toLower()}};
    InOwnTransaction([&] {
        q->close();
        q->ClearEdit();
        q->Submit(QStringLiteral("name"), imgname, QStringLiteral("c"));
        q->Submit(QStringLiteral("pdfname"), pdfname, QStringLiteral("c"));
        q->AddOrEdit(QStringLiteral("pdfimage"), where, values);
        dbm->WriteBlob(QStringLiteral("img"), QStringLiteral("pdfimage"), where, values, filename);
    });
    QFile::remove(filename);
}

QString TQvProvider::CreatePDF(const QString& transid, const QString& formname, const QString& filename,
                               const QString& temppth, double recid, const TStringList* RecidList)
{
    if (G().RemoteLogin)
        return RemoteCreatePDF(transid, formname, filename, temppth, recid, RecidList);
    return QString();
}

bool TQvProvider::ValidateTransCheck()
{
    return true;
}
