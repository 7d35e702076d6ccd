// Images, files and definition lookups: named pictures from the images folder or table, a
// record's picture file in an image table, file copies, which kind of print format a form name
// is and which extension a report produces, the components of a structure and the page order.
//
// File names built from data (image names, file names of records) are plain names: one that
// holds a path separator or is "." / ".." is refused before any file or row is touched.

#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "ProgramFolder.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

using namespace QvProviderInternal;

namespace {

// Copies source over target; a failed copy is ignored, as callers only ask for a best effort.
// A file copied onto itself stays as it is (removing the target first would delete the source),
// and the target is replaced only once the copy is complete, so a failed copy leaves it whole.
void CopyReplacing(const QString& source, const QString& target)
{
    if (!IsFile(source))
        return;
    const QString canonical = QFileInfo(target).canonicalFilePath();
    if (!canonical.isEmpty() && canonical == QFileInfo(source).canonicalFilePath())
        return;
    const QString partial = target + QStringLiteral(".copying");
    QFile::remove(partial);
    if (!QFile::copy(source, partial)) {
        QFile::remove(partial);
        return;
    }
    if (QFileInfo::exists(target))
        QFile::remove(target);
    if (!QFile::rename(partial, target))
        QFile::remove(partial);
}

// A folder and a file name as the callers give them: the folder ends with its separator, and an
// empty folder leaves the name relative, as plain concatenation would.
QString InFolder(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : IncludeTrailingPathDelimiter(folder) + name;
}

} // namespace

// ---- Named pictures ------------------------------------------------------------------------------

// The local file of a named picture, fetched from the images table when it is not there yet;
// empty when there is none.
static QString PictureFile(TQvProvider& store, const QString& ImgName, QString& s)
{
    if (Trim(ImgName).isEmpty())
        return QString();
    CheckedBaseName(ImgName, QStringLiteral("image name"));
    const QString local = IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("images/") + ImgName;
    if (IsFile(local))
        return local;
    s = store.DownloadImage(ImgName);
    return !s.isEmpty() && IsFile(s) ? s : QString();
}

void TQvProvider::GetImage(const QString& ImgName, QImage& Img)
{
    const QString path = PictureFile(*this, ImgName, s);
    if (path.isEmpty())
        return;
    if (!Img.load(path))
        throw EQvError(QStringLiteral("The picture \"") + path + QStringLiteral("\" cannot be read"));
}

void TQvProvider::GetImage(const QString& ImgName, IImageControl& Img)
{
    const QString path = PictureFile(*this, ImgName, s);
    if (!path.isEmpty())
        Img.LoadPictureFromFile(path);
}

QString TQvProvider::DownloadImage(const QString& ImgName)
{
    TGeneralFunctions& gf = G();
    if (gf.RemoteLogin)
        return RemoteDownloadImage(ImgName);
    CheckedBaseName(ImgName, QStringLiteral("image name"));
    QString result;
    x->close();
    x->SetSqlText(QStringLiteral("select * from images where name=:name"));
    x->AssignParam(0, ImgName, QStringLiteral("c"));
    x->open();
    if (!x->eof()) {
        s = CreatedFolder(gf.StartPath, QStringLiteral("images")) + ImgName;
        dbm->ReadBlob(QStringLiteral("img"), QStringLiteral("images"), QStringLiteral("name=:name"),
                      {{QStringLiteral("name"), ImgName}}, s);
        result = s;
    }
    x->close();
    return result;
}

// ---- A record's picture file and plain copies ----------------------------------------------------

void TQvProvider::SaveImage(const QString& foldername, const QString& filename, const QString& tblname, double recid)
{
    CheckSqlIdentifier(tblname, QStringLiteral("table"));
    CheckedBaseName(filename, QStringLiteral("image file name"));
    const QString source = InFolder(foldername, filename);
    if (!IsFile(source))
        throw EQvError(QStringLiteral("Image file not found: ") + source);
    const QString id = RecordIdText(recid);
    // The record id is a checked number; the file name is bound.
    const QString where = QStringLiteral("recordid=") + id + QStringLiteral(" and filename=:filename");
    const TWhereParams values{{QStringLiteral("filename"), filename}};
    // Row and picture in one transaction: a picture that cannot be written leaves no row of it.
    InOwnTransaction([&] {
        x->close();
        x->ClearEdit();
        x->Submit(QStringLiteral("recordid"), id, QStringLiteral("n"));
        x->Submit(QStringLiteral("blobno"), QStringLiteral("1"), QStringLiteral("n"));
        x->Submit(QStringLiteral("filename"), filename, QStringLiteral("c"));
        // Only the first piece takes the values: updating every piece to blobno 1 would leave the
        // rows of a former, longer picture behind as duplicate first pieces.
        x->AddOrEdit(tblname, where + QStringLiteral(" and blobno=1"), values);
        x->Post();
        dbm->WriteBlob(QStringLiteral("img"), tblname, where, values, source);
    });
}

void TQvProvider::SaveImage(const QString& sFolderName, const QString& sFileName, const QString& tFolderName,
                            const QString& tFileName)
{
    CheckedBaseName(sFileName, QStringLiteral("file name"));
    CheckedBaseName(tFileName, QStringLiteral("file name"));
    CopyReplacing(InFolder(sFolderName, sFileName), InFolder(tFolderName, tFileName));
}

void TQvProvider::CopyFiles(const QString& sFolder, const QString& tFolder)
{
    QDir dir(sFolder);
    // Plain files only: folders are not copied, the copy is not recursive.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries)
        CopyReplacing(IncludeTrailingPathDelimiter(sFolder) + entry, IncludeTrailingPathDelimiter(tFolder) + entry);
}

// ---- Print format kinds and report extensions ---------------------------------------------------

QString TQvProvider::FindPrintSourceFormat(const QString& strans, const QString& formname, bool OnlyPDF)
{
    const QString& L = G().SQLLower;
    QString result;
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->SetBuffered(true);
    if (OnlyPDF) {
        ds->CDS->SetCommandText(QStringLiteral("select distinct caption from pdfprops where ") + L
                                + QStringLiteral("(transid) =") + L + QStringLiteral("(:transid) and ") + L
                                + QStringLiteral("(caption)=") + L + QStringLiteral("(:caption) order by caption"));
        ds->CDS->Params().ParamByName(QStringLiteral("transid"))->SetAsString(strans);
        ds->CDS->Params().ParamByName(QStringLiteral("caption"))->SetAsString(formname);
        ds->open();
        if (!ds->CDS->IsEmpty())
            result = QStringLiteral("pdf");
    } else {
        ds->CDS->SetCommandText(QStringLiteral("select distinct caption from quverareports where ") + L
                                + QStringLiteral("(caption)=") + L + QStringLiteral("(:caption) order by caption"));
        ds->CDS->Params().ParamByName(QStringLiteral("caption"))->SetAsString(formname);
        ds->open();
        if (!ds->CDS->IsEmpty())
            result = QStringLiteral("dozuri");
    }
    ds->close();
    return result;
}

QString TQvProvider::GetFastReportFileExt(const QString& stransid, const QString& Rname)
{
    TGeneralFunctions& gf = G();
    QString result;
    gf.DoDebug->Msg(QStringLiteral("Getting FastReport File extension"));
    if (!TableFound(QStringLiteral("qvfastlink"))) {
        gf.DoDebug->Msg(QStringLiteral("Dozurilink is not avilable."));
        return result;
    }
    const QString& L = gf.SQLLower;
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    try {
        ds->SetBuffered(true);
        ds->CDS->SetCommandText(QStringLiteral("select output from qvfastlink where ") + L
                                + QStringLiteral("(transid) = ") + L + QStringLiteral("(:transid) and ") + L
                                + QStringLiteral("(caption) = ") + L + QStringLiteral("(:caption)"));
        ds->CDS->Params().ParamByName(QStringLiteral("transid"))->SetAsString(stransid.toLower());
        ds->CDS->Params().ParamByName(QStringLiteral("caption"))
            ->SetAsString(ExtractFilenameWithoutExtension(Rname).toLower());
        ds->open();
        if (!ds->CDS->IsEmpty()) {
            ds->CDS->First();
            result = ds->CDS->FieldByName(QStringLiteral("output"))->AsString();
        }
        if (result.toLower() == u"msword")
            result = QStringLiteral("doc");
        else if (result.isEmpty())
            result = QStringLiteral("pdf");
        result = u'.' + result;
    } catch (const EDatabaseError& e) {
        gf.DoDebug->Msg(QStringLiteral("Error while executing GetFastReportFileExt : ") + e.Message());
    }
    ds->close();
    return result;
}

QString TQvProvider::ExtractFilenameWithoutExtension(const QString& FRfileName)
{
    const qsizetype sep = std::max({FRfileName.lastIndexOf(u'\\'), FRfileName.lastIndexOf(u'/'),
                                    FRfileName.lastIndexOf(u':')});
    const qsizetype dot = FRfileName.lastIndexOf(u'.');
    return dot > sep ? FRfileName.left(dot) : FRfileName;
}

// ---- Structure components and the page order ----------------------------------------------------

IXMLDocument TQvProvider::GetTStructComp(const QString& name, const QString& cname)
{
    if (G().RemoteLogin)
        return RemoteGetTStructComp(name, cname);
    xml.reset();
    IXMLDocument result = LoadXMLData(QStringLiteral("<root></root>"));
    const TXMLNode target = result->DocumentElement();
    xml = GetStructure(QStringLiteral("tstructs"), name, QString(), QString());
    if (xml && !xml->DocumentElement().IsNull()) {
        for (const TXMLNode& c : xml->DocumentElement().ChildNodes()) {
            if (c.NodeType() != ntElement)
                continue;
            const QString cat = c.Attributes(QStringLiteral("cat"));
            if (!cname.isEmpty() && cat != cname)
                continue;
            const TXMLNode item = target.AddChild(c.NodeName());
            item.SetAttributes(QStringLiteral("cat"), cat);
            if (!cname.isEmpty() && cat == u"field")
                item.SetAttributes(QStringLiteral("ftype"), c.ChildNodes().FindNode(QStringLiteral("a3")).Text());
            if (cat == u"dc")
                item.SetAttributes(QStringLiteral("grid"), c.ChildNodes().FindNode(QStringLiteral("a6")).Text());
            item.SetText(c.ChildNodes().FindNode(QStringLiteral("a2")).Text());
        }
    }
    xml.reset();
    return result;
}

IXMLDocument TQvProvider::GetAllPages(const QString& /*sname*/)
{
    if (G().RemoteLogin)
        return RemoteGetStructure(QStringLiteral("qvprops"), QStringLiteral("pageorder"), QString(), QString(),
                                  QString());
    return GetStructure(QStringLiteral("qvprops"), QStringLiteral("pageorder"), QString(), QString());
}
