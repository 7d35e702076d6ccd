// The record's own files as mail attachments: images of its image fields (path fields, an image
// folder or image tables), images it references from other records, and uploaded files. The
// files are copied into a temporary folder under QuveraPath + "temp/".
#include "uDoCoreAction.h"
#include "uDoCoreActionPrivate.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TextUtils.h"
#include "UMarvexEVAL.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStoreData.h"
#include "uStructDef.h"
#include "uXDS.h"
#include "uPrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace ActionJobs;

namespace {

QString Slashed(QString s)
{
    s.replace(u'\\', u'/');
    if (!s.isEmpty() && !s.endsWith(u'/'))
        s += u'/';
    return s;
}

// A name taken from a value becomes a file name only as a plain name.
bool BaseName(const QString& s)
{
    return !s.isEmpty() && !s.contains(u'/') && !s.contains(u'\\') && s != QLatin1String(".")
           && s != QLatin1String("..");
}

// Table names built from data: company (schema and dot) and a plain identifier.
bool TableName(const QString& s)
{
    static const QRegularExpression ok(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*\\.)?[A-Za-z_][A-Za-z0-9_]*$"));
    return ok.match(s).hasMatch();
}

bool Number(const QString& s)
{
    double d = 0;
    return !Trim(s).isEmpty() && TryStrToFloat(Trim(s), d);
}

// A reference piece "sub,rid(file1,file2)": sub, rid and the file list.
void SplitReference(const QString& piece, QString& sub, QString& rid, QString& files)
{
    const int comma = piece.indexOf(u',');
    sub = comma < 0 ? piece : piece.left(comma);
    const QString rest = comma < 0 ? QString() : piece.mid(comma + 1);
    const int open = rest.indexOf(u'(');
    rid = open < 0 ? rest : rest.left(open);
    const int last = piece.lastIndexOf(u'('), close = piece.indexOf(u')');
    files = last >= 0 && close > last ? piece.mid(last + 1, close - last - 1) : QString();
}

} // namespace

bool TDoCoreAction::AttachPatternMatches(const QString& name, const QString& pattern)
{
    const QString v = LowerCase(name);
    const QString p = LowerCase(pattern);
    const QLatin1String all("*.*");
    if (p.startsWith(all))
        return true;
    if (p.endsWith(all)) {
        QString q = p;
        q.remove(all);
        return Trim(q).isEmpty() || v.startsWith(q);
    }
    if (p.contains(all))
        return true;
    return v == p;
}

QString TDoCoreAction::GetImageServer()
{
    const QString s = Trim(CoreParser->GetVarValue(QStringLiteral("QvpImageServer")));
    return Slashed(s);
}

QString TDoCoreAction::GetImagePath()
{
    return Slashed(CoreParser->GetVarValue(QStringLiteral("QvpImagePath")));
}

QString TDoCoreAction::AttachTempRoot()
{
    TGeneralFunctions& g = gf();
    if (g.QuveraPath.isEmpty())
        g.QuveraPath = g.StartPath;
    return Slashed(g.QuveraPath) + QStringLiteral("temp/");
}

QString TDoCoreAction::GetImageFileType(const QString& RecId, const QString& Table)
{
    std::unique_ptr<TXDS> x(qvp->dbm->GetXDS(nullptr));
    OpenBuffered(*x, QStringLiteral("Select Ftype from ") + Table + QStringLiteral(" Where RecordId = :rid"),
                 {{RecId, QStringLiteral("n")}});
    return x->CDS->RecordCount() > 0 ? Col(*x, "ftype") : QString();
}

void TDoCoreAction::CollectFiles(const QString& Folder, const QString& Names, const QString& RecId,
                                 const QString& Pattern, const QString& Mode)
{
    for (const QString& n : Names.split(u',')) {
        if (n.isEmpty() || !AttachPatternMatches(n, Pattern))
            continue;
        if (!BaseName(n))
            continue;
        if (Mode == QLatin1String("imagepath") || Mode == QLatin1String("upload")) {
            File_List << Folder + n;
        } else if (Mode == QLatin1String("qvppath-r")) {
            File_List << Folder + RecId + u'-' + n;
        } else if (Mode == QLatin1String("table-r")) {
            const int comma = Folder.indexOf(u',');
            const QString table = Folder.left(comma), target = Folder.mid(comma + 1);
            qvp->dbm->ReadBlob(QStringLiteral("img"), table,
                               QStringLiteral("RecordId = ") + RecId + QStringLiteral(" And Lower(FileName) = :fname"),
                               {{QStringLiteral("fname"), LowerCase(n)}}, target + n);
            File_List << target + n;
        }
    }
}

QString TDoCoreAction::CopyGathered(const QString& F, const QMap<QString, QString>& renames)
{
    const QString root = AttachTempRoot();
    // Only a checked file is copied, from the descriptor its check read, never opened again by
    // name: a name that was not checked (or did not pass) is not taken.
    for (qsizetype i = File_List.size() - 1; i >= 0; --i)
        if (!File_Opened.count(File_List[i]))
            File_List.removeAt(i);
    const auto copy = [this, &renames](const QString& src, const QString& folder) {
        const QString target = folder + renames.value(src, QFileInfo(src).fileName());
        if (BeforeGatheredCopy)
            BeforeGatheredCopy(src);
        // A file already there is kept: nothing is overwritten.
        CopyDescriptor(File_Opened.find(src)->second.Get(), target);
        return target;
    };
    if (File_List.size() == 1)
        return copy(File_List.first(), root);
    const QString folder = root + F + u'/';
    QDir().mkpath(folder);
    for (const QString& f : File_List)
        copy(f, folder);
    return folder;
}

QString TDoCoreAction::RequestFolderName()
{
    const QString F = CoreParser->GetVarValue(QStringLiteral("Qvp_EmailFiles"));
    return F.isEmpty() ? StoreData->TransType() + u'_' + FloatToStr(StoreData->LastSavedRecordId) : F;
}

bool TDoCoreAction::PrepareAttachRequest(QString& F)
{
    if (!StoreData || StoreData->LastSavedRecordId == 0) {
        Trace(QStringLiteral("Transaction is not saved to handle image attachment."));
        return false;
    }
    F = RequestFolderName();
    if (!BaseName(F))
        throw EQvError(QStringLiteral("The attachment folder is not a plain name: ") + F);
    QDir().mkpath(AttachTempRoot() + F);
    File_List.clear();
    File_Opened.clear();
    return true;
}

void TDoCoreAction::KeepChecked(qsizetype from, const QString& root, const QString& field, const QString& why,
                                const QString& routine)
{
    const auto refuse = [&](qsizetype i, const QString& reason) {
        const QString line = QStringLiteral("The file ") + File_List[i] + QStringLiteral(" named by the field ") + field
                             + u' ' + reason + QStringLiteral(" and is not attached");
        Trace(line);
        Log(routine, line);
        File_List.removeAt(i);
    };
    // The request's own folder under temp/ is the program's; another request's files there are not.
    const TPrivateFiles privates = SessionPrivateFiles(gf(), {AttachTempRoot() + RequestFolderName()});
    for (qsizetype i = File_List.size() - 1; i >= from; --i) {
        const QString name = File_List[i];
        // Taken by an earlier field of this request: checked then.
        if (File_Opened.count(name))
            continue;
        if (root.isEmpty()) {
            refuse(i, why);
            continue;
        }
        // Opened once; the check and the later copy both see this open file, so a link swapped
        // in at the name afterwards changes nothing. A name that does not open is dropped now.
        QString resolved;
        TOwnedFd fd(OpenResolved(name, resolved));
        if (fd.Get() < 0)
            File_List.removeAt(i);
        else if (!ResolvedLiesBelow(resolved, root))
            refuse(i, QStringLiteral("lies outside the image folder ") + root);
        else if (IsPrivateOpenFile(fd.Get(), resolved, privates))
            refuse(i, QStringLiteral("is one of the program's private files"));
        else
            File_Opened.emplace(name, std::move(fd));
    }
}

namespace {

// Ends a request: the list cleared, an empty request folder with an extension removed, the
// trailing "/" dropped.
QString EndRequest(QStringList& list, const QString& root, const QString& F, QString text)
{
    list.clear();
    if (!QFileInfo(F).suffix().isEmpty())
        QDir().rmdir(root + F);
    if (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

} // namespace

QString TDoCoreAction::GetImagesForAttachment(const QString& AttachedImgs, const QString& RefferedImgs)
{
    Trace(QStringLiteral("GetImagesForAttachment starts"));
    if (AttachedImgs.isEmpty() && RefferedImgs.isEmpty())
        return QString();
    QString F, text;
    if (PrepareAttachRequest(F)) {
        TStructDef* def = StoreData->structdef;
        if (def && def->HasImgPath)
            text = GetPathFieldImages(F, AttachedImgs, RefferedImgs);
        else if (!GetImagePath().isEmpty())
            text = GetFolderImages(F, AttachedImgs, RefferedImgs);
        else
            text = GetTableImages(F, AttachedImgs, RefferedImgs);
        text = EndRequest(File_List, AttachTempRoot(), F, text);
        File_Opened.clear();
    }
    Trace(QStringLiteral("GetImagesForAttachment ends"));
    return text;
}

namespace {

struct TImgFld {
    TFld* f = nullptr;
    QString kind;
};

// The image fields of the definition in order; false when one is not known.
bool ImageFields(TStructDef& def, QList<TImgFld>& out)
{
    for (int i = 0; def.ImgFldList && i < def.ImgFldList->Count(); ++i) {
        const QString entry = def.ImgFldList->Strings(i);
        const int eq = entry.indexOf(u'=');
        TFld* f = def.GetField(eq < 0 ? entry : entry.left(eq));
        if (!f)
            return false;
        out.append({f, eq < 0 ? QString() : entry.mid(eq + 1)});
    }
    return true;
}

// The own pieces of an image field's value: after the last ")" the text from its second
// character on; a kind "i" field without a piece stands for its record.
QStringList OwnPieces(QString value, const TImgFld& f, const QString& rid)
{
    const int close = value.lastIndexOf(u')');
    if (close >= 0)
        value = value.mid(close + 2);
    QStringList pieces = value.split(u',');
    if (pieces.value(0).isEmpty() && f.kind == QLatin1String("i"))
        pieces = {rid};
    return pieces;
}

} // namespace

QString TDoCoreAction::GetPathFieldImages(const QString& F, const QString& AttachedImgs, const QString& RefferedImgs)
{
    TStructDef& def = *StoreData->structdef;
    QList<TImgFld> fields;
    if (!ImageFields(def, fields))
        return QString();
    const QString server = GetImageServer();
    // The folders come from the record's values: only files below the image server are taken,
    // so a value cannot mail any file the program may read. Without an image server nothing is
    // taken: the program's own folder holds its passwords and keys.
    const QString why = QStringLiteral("is refused while no image server (QvpImageServer) is set");
    const auto keepInside = [this, &server, &why](qsizetype from, const QString& field) {
        KeepChecked(from, server, field, why, QStringLiteral("GetPathFieldImages"));
    };
    const QString own = LowerCase(AttachedImgs.mid(3)), ref = LowerCase(RefferedImgs.mid(3));
    for (const TImgFld& f : fields) {
        const int rows = StoreData->GetRowCount(f.f->FrameNo);
        const QString pathField = f.f->FieldName + QStringLiteral("Path");
        const QString refField = QStringLiteral("dc") + QString::number(f.f->FrameNo) + QStringLiteral("_referimages");
        for (int r = 1; r <= rows; ++r) {
            if (AttachedImgs.startsWith(QLatin1String("i__"))) {
                const qsizetype from = File_List.size();
                const QString folder = server + Slashed(StoreData->GetFieldValue(pathField, r));
                CollectFiles(folder, StoreData->GetFieldValue(f.f->FieldName, r), QString(), own,
                             QStringLiteral("imagepath"));
                keepInside(from, pathField);
            }
            if (RefferedImgs.startsWith(QLatin1String("r__"))) {
                const QStringList pieces = StoreData->GetFieldValue(refField, r).split(u'@');
                for (int k = 1; k < pieces.size(); ++k) {
                    const qsizetype from = File_List.size();
                    const QString p = QString(pieces[k]).replace(u'\\', u'/');
                    const int slash = p.lastIndexOf(u'/');
                    CollectFiles(server + Slashed(slash < 0 ? QString() : p.left(slash)),
                                 LowerCase(slash < 0 ? p : p.mid(slash + 1)), QString(), ref,
                                 QStringLiteral("imagepath"));
                    keepInside(from, refField);
                }
            }
        }
    }
    return CopyGathered(F);
}

QString TDoCoreAction::GetFolderImages(const QString& F, const QString& AttachedImgs, const QString& RefferedImgs)
{
    TStructDef& def = *StoreData->structdef;
    QList<TImgFld> fields;
    if (!ImageFields(def, fields))
        return QString();
    const QString server = GetImageServer(), imgpath = GetImagePath();
    // The names are built from the record's values: only files below the image folder are taken.
    const QString root = server + imgpath;
    const QString why = QStringLiteral("is refused while no image folder (QvpImagePath) is set");
    const QString rid = FloatToStr(StoreData->LastSavedRecordId);
    const QString own = LowerCase(AttachedImgs.mid(3)), ref = LowerCase(RefferedImgs.mid(3));
    QMap<QString, QString> renames;
    for (const TImgFld& f : fields) {
        const QString folder = server + imgpath + StoreData->TransType() + u'/' + f.f->FieldName + u'/';
        const int rows = StoreData->GetRowCount(f.f->FrameNo);
        for (int r = 1; r <= rows; ++r) {
            const QString value = StoreData->GetFieldValue(f.f->FieldName, r);
            if (AttachedImgs.startsWith(QLatin1String("i__")))
                for (const QString& piece : OwnPieces(value, f, rid)) {
                    if (!AttachPatternMatches(piece, own) || !BaseName(piece))
                        continue;
                    QString file;
                    if (f.kind == QLatin1String("c")) {
                        file = folder + rid + u'-' + piece;
                    } else {
                        const QStringList found = QDir(folder).entryList({rid + QStringLiteral(".*")}, QDir::Files, QDir::Name);
                        if (found.isEmpty())
                            continue;
                        file = folder + found.first();
                        renames.insert(file, f.f->FieldName + u'.' + QFileInfo(file).suffix());
                    }
                    const qsizetype from = File_List.size();
                    File_List << file;
                    KeepChecked(from, root, f.f->FieldName, why, QStringLiteral("GetFolderImages"));
                }
            if (RefferedImgs.startsWith(QLatin1String("r__"))) {
                const QStringList pieces = value.split(u'@');
                for (int k = 1; k < pieces.size(); ++k) {
                    QString sub, prid, files;
                    SplitReference(pieces[k], sub, prid, files);
                    if (!BaseName(sub) || !Number(prid))
                        continue;
                    const qsizetype from = File_List.size();
                    CollectFiles(server + imgpath + Slashed(sub), files, Trim(prid), ref, QStringLiteral("qvppath-r"));
                    KeepChecked(from, root, f.f->FieldName, why, QStringLiteral("GetFolderImages"));
                }
            }
        }
    }
    return CopyGathered(F, renames);
}

QString TDoCoreAction::GetTableImages(const QString& F, const QString& AttachedImgs, const QString& RefferedImgs)
{
    TStructDef& def = *StoreData->structdef;
    QList<TImgFld> fields;
    if (!ImageFields(def, fields))
        return QString();
    const QString target = AttachTempRoot() + F + u'/';
    const QString rid = FloatToStr(StoreData->LastSavedRecordId);
    const QString own = LowerCase(AttachedImgs.mid(3)), ref = LowerCase(RefferedImgs.mid(3));
    for (const TImgFld& f : fields) {
        const QString table = StoreData->CompanyName() + StoreData->TransType() + f.f->FieldName;
        if (!TableName(table))
            throw EQvError(QStringLiteral("Invalid image table name: ") + table);
        const int rows = StoreData->GetRowCount(f.f->FrameNo);
        for (int r = 1; r <= rows; ++r) {
            const QString value = StoreData->GetFieldValue(f.f->FieldName, r);
            if (AttachedImgs.startsWith(QLatin1String("i__")))
                for (const QString& piece : OwnPieces(value, f, rid)) {
                    if (!AttachPatternMatches(piece, own))
                        continue;
                    QString name, where = QStringLiteral("RecordId = ") + rid;
                    TWhereParams values;
                    if (f.kind == QLatin1String("i")) {
                        const QString ftype = Trim(GetImageFileType(rid, table));
                        if (ftype.isEmpty())
                            continue;
                        name = f.f->FieldName + u'.' + ftype;
                    } else {
                        name = piece;
                        where += QStringLiteral(" And ") + gf().SQLLower + QStringLiteral("(FileName) = :fname");
                        values.append({QStringLiteral("fname"), LowerCase(piece)});
                    }
                    if (!BaseName(name))
                        continue;
                    qvp->dbm->ReadBlob(QStringLiteral("img"), table, where, values, target + name);
                    File_List << target + name;
                }
            if (RefferedImgs.startsWith(QLatin1String("r__")) && value.contains(u'@')) {
                const QStringList pieces = value.split(u'@');
                for (int k = 1; k < pieces.size(); ++k) {
                    QString sub, prid, files;
                    SplitReference(pieces[k], sub, prid, files);
                    if (!TableName(sub))
                        throw EQvError(QStringLiteral("Invalid image table name: ") + sub);
                    if (!Number(prid))
                        throw EQvError(QStringLiteral("Invalid record id of a referenced image: ") + prid);
                    CollectFiles(sub + u',' + target, files, Trim(prid), ref, QStringLiteral("table-r"));
                }
            }
        }
    }
    return File_List.size() == 1 ? File_List.first() : target;
}

QString TDoCoreAction::GetUploadedFiles(const QString& UploadItem, TFld* Field)
{
    Trace(QStringLiteral("GetUploadedFiles starts"));
    QString item = UploadItem, pattern = QStringLiteral("*.*");
    const int sep = item.indexOf(QLatin1String("__"));
    if (sep >= 0) {
        pattern = item.mid(sep + 2);
        item = item.left(sep);
    }
    const QString pathField = QStringLiteral("qvpfilepath_") + item.mid(8);
    TStructDef* def = StoreData->structdef;
    TFld* f = Field ? Field : (def ? def->GetField(item) : nullptr);
    if (!f)
        return QString();
    // The folder comes from the record: only files below the image server, else below the image
    // folder, are taken; with neither set, none.
    const QString server = GetImageServer();
    const QString root = server.isEmpty() ? GetImagePath() : server;
    const QString why =
        QStringLiteral("is refused while neither an image server (QvpImageServer) nor an image folder (QvpImagePath) is set");
    const int rows = StoreData->GetRowCount(f->FrameNo);
    for (int r = 1; r <= rows; ++r) {
        QString folder = StoreData->GetFieldValue(pathField, r);
        if (folder.isEmpty())
            folder = CoreParser->GetVarValue(QStringLiteral("QvpImagePath"));
        folder.replace(u'\\', u'/');
        // The folder part of the path: a name after the last "/" is a file's.
        const int slash = folder.lastIndexOf(u'/');
        folder = slash < 0 ? QString() : folder.left(slash + 1);
        const qsizetype from = File_List.size();
        CollectFiles(folder, StoreData->GetFieldValue(f->FieldName, r), QString(), pattern, QStringLiteral("upload"));
        KeepChecked(from, root, pathField, why, QStringLiteral("GetUploadedFiles"));
    }
    const QString result = CopyGathered(RequestFolderName());
    Trace(QStringLiteral("GetUploadedFiles ends"));
    return result;
}

QString TDoCoreAction::GetUploadedFilesForAttachment(const QString& AttachStr)
{
    Trace(QStringLiteral("GetUploadedFilesForAttachment starts"));
    if (AttachStr.isEmpty())
        return QString();
    QString F, text;
    if (PrepareAttachRequest(F)) {
        TStructDef* def = StoreData->structdef;
        if (AttachStr == QLatin1String("*.*")) {
            if (def)
                for (const auto& up : def->flds)
                    if (LowerCase(up->FieldName).startsWith(QLatin1String("qvpfile_")))
                        text = GetUploadedFiles(up->FieldName, up.get());
        } else {
            text = GetUploadedFiles(AttachStr, nullptr);
        }
        text = EndRequest(File_List, AttachTempRoot(), F, text);
        File_Opened.clear();
    }
    Trace(QStringLiteral("GetUploadedFilesForAttachment ends"));
    return text;
}
