// The attachment list of a mail and the attachments it generates: stored attachments, print
// forms, PDF forms, report templates, image and uploaded-file fields, the iview and plain files.

#include "uXSMTP.h"

#include "Errors.h"
#include "Format.h"
#include "PrivateFile.h"
#include "RealFolder.h"
#include "Spreadsheet.h"
#include "TextForFiles.h"
#include "UConvSGridToHtml.h"
#include "UMarvexEVAL.h"
#include "UParse.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDisplayTypes.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uMarvexQuery.h"
#include "uPrivateFiles.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"
#include "uWorkflowSql.h"
#include "uXDS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QDateTime>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace WorkflowSql;

namespace {

// Items of an attach text: ";"-separated, trimmed, up to the first empty one.
QStringList Items(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(u';')) {
        const QString t = part.trimmed();
        if (t.isEmpty())
            break;
        out << t;
    }
    return out;
}

// The text without its extension: cut after the last "." that follows the last separator.
QString WithoutExt(const QString& s)
{
    const qsizetype sep = std::max({s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'), s.lastIndexOf(u':')});
    const qsizetype dot = s.lastIndexOf(u'.');
    return dot > sep ? s.left(dot) : s;
}

QString ExtOf(const QString& s)
{
    const QString w = WithoutExt(s);
    return s.mid(w.size());
}

bool HasExt(const QString& s)
{
    return !ExtOf(s).isEmpty();
}

QString LikePattern(QString p)
{
    return p.replace(u'*', u'%');
}

// A name that the item puts into a path: a plain file name, nothing that climbs out of the folder.
QString BaseName(const QString& name)
{
    return QvProviderInternal::CheckedBaseName(name, QStringLiteral("attachment"));
}

} // namespace

// ---- The attachment list --------------------------------------------------------------------

void TXSMTP::LoadAttachmentList(int rowno)
{
    Trace(QStringLiteral("LoadAttachmentList function starts"));
    Attachxml = IXMLDocument();
    if (LoadAttach)
        return;
    DelimFiles.clear();
    Attachxml = LoadXMLData(QStringLiteral("<root></root>"));
    const bool tstruct = StructType == QLatin1String("tstruct");
    if (!tstruct && AssTStruct.isEmpty())
        return;
    const QString owner = tstruct ? StructName : AssTStruct;
    const QString lattach = attach.toLower();
    Trace(QStringLiteral("Attachments ") + lattach);
    ChkAttach = HasAttachTable();
    TXMLNode root = Attachxml->DocumentElement();
    const QStringList items = Items(lattach);
    auto images = [&](const QString& item) {
        if (item == QLatin1String("*.*")) {
            Trace(QStringLiteral("Load Attachements *.* starts"));
            if (OnGetImagesForAttachment)
                CollectPath(OnGetImagesForAttachment(QStringLiteral("i__*.*"), QStringLiteral("r__*.*")));
            if (OnGetUploadedFilesForAttachment)
                CollectPath(OnGetUploadedFilesForAttachment(QStringLiteral("*.*")));
            Trace(QStringLiteral("Load Attachements *.* ends"));
        } else if (item.startsWith(QLatin1String("i__")) || item.startsWith(QLatin1String("r__"))
                   || item.startsWith(QLatin1String(":qvpfile_"))) {
            Trace(QStringLiteral("Load Attachements i__filename / r__filename / qvpfiles_fieldname starts"));
            if (item.startsWith(QLatin1String("i__")) && OnGetImagesForAttachment)
                CollectPath(OnGetImagesForAttachment(item, QString()));
            else if (item.startsWith(QLatin1String("r__")) && OnGetImagesForAttachment)
                CollectPath(OnGetImagesForAttachment(QString(), item));
            else if (item.startsWith(QLatin1String(":qvpfile_")) && OnGetUploadedFilesForAttachment)
                CollectPath(OnGetUploadedFilesForAttachment(item.mid(1)));
            Trace(QStringLiteral("Load Attachements i__filename / r__filename/ qvpfiles_fieldname ends"));
        }
    };
    if (lattach == QLatin1String("*.*") || !lattach.contains(u'*')) {
        Trace(QStringLiteral("Preparing Attachment xml for") + owner);
        AddPrintFormsList(QStringLiteral("t") + owner, QString(), root);
        AddPdfFormsList(owner, QString(), root);
        AddFastReportsList(owner, QString(), QString(), root);
        if (ChkAttach)
            AddAttachmentList(rowno, root, QString());
        if (tstruct && AttachImg)
            for (const QString& item : items)
                images(item);
    } else {
        for (const QString& item : items) {
            const QString prefix = item.left(3);
            const QString rest = item.mid(3);
            QString pattern = item.startsWith(u'*') ? item : rest.trimmed();
            QString output;
            if ((prefix == QLatin1String("w__") || prefix == QLatin1String("p__")) && rest.startsWith(u'*'))
                pattern.clear();
            if (prefix == QLatin1String("f__")) {
                QString ext = ExtOf(rest);
                if (rest.startsWith(u'*')) {
                    pattern.clear();
                } else {
                    pattern = WithoutExt(pattern);
                    if (ext.isEmpty())
                        ext = Qvpro->GetFastReportFileExt(owner, rest);
                }
                if (ext == QLatin1String(".*"))
                    output = QStringLiteral("*");
            }
            pattern = LikePattern(pattern);
            if (prefix == QLatin1String("w__")) {
                AddPrintFormsList(QStringLiteral("t") + owner, tstruct ? pattern : QString(), root);
            } else if (prefix == QLatin1String("p__")) {
                AddPdfFormsList(owner, pattern, root);
            } else if (prefix == QLatin1String("f__")) {
                AddFastReportsList(owner, pattern, output, root);
            } else if (prefix == QLatin1String("a__")) {
                if (ChkAttach)
                    AddAttachmentList(rowno, root, pattern);
            } else if (prefix == QLatin1String("i__") || prefix == QLatin1String("r__")
                       || item.startsWith(QLatin1String(":qvpfile_"))) {
                if (tstruct && AttachImg)
                    images(item);
            } else {
                AddPrintFormsList(QStringLiteral("t") + owner, tstruct ? pattern : QString(), root);
                AddPdfFormsList(owner, pattern, root);
                if (ChkAttach)
                    AddAttachmentList(rowno, root, pattern);
            }
        }
    }
    if (DelimFiles.startsWith(u';'))
        DelimFiles.remove(0, 1);
    Trace(QStringLiteral("LoadAttachmentList function starts"));
}

bool TXSMTP::HasAttachTable()
{
    Trace(QStringLiteral("Checking Attach files"));
    const QString name = StructType == QLatin1String("tstruct") ? StructName : AssTStruct;
    if (name.isEmpty() || !Qvpro)
        return false;
    const IXMLDocument d = Qvpro->GetStructure(QStringLiteral("tstructs"), name, QString(), QString());
    if (!d || !d->DocumentElement())
        return false;
    const TXMLNode first = d->DocumentElement().ChildNodes().First();
    if (!first)
        return false;
    const TXMLNode a18 = first.ChildNodes().FindNode(QStringLiteral("a18"));
    return a18 && a18.Text().toLower() == QLatin1String("true");
}

void TXSMTP::AddListEntry(TXMLNode root, const QString& element, const QString& text)
{
    static const QRegularExpression xmlName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    const QString el = xmlName.match(element).hasMatch() ? element : QStringLiteral("afn");
    root.AddChild(el).SetText(text);
    DelimFiles += u';' + text;
}

void TXSMTP::AddFormsOfKind(const QString& select, const QString& keyColumn, const QString& onlyFirstPiece,
                            const QString& key, const QString& pattern, const QString& setName, const QString& prefix, TXMLNode root)
{
    const QString& L = gf()->SQLLower;
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    QString sql = select + QStringLiteral(" where ") + L + u'(' + keyColumn + QStringLiteral(") = :") + keyColumn;
    if (!onlyFirstPiece.isEmpty())
        sql += QStringLiteral(" and ") + onlyFirstPiece;
    QStringList values{key.toLower()};
    if (!pattern.isEmpty()) {
        sql += QStringLiteral(" and ") + L + QStringLiteral("(name) like :pattern");
        values << pattern.toLower();
    }
    sql += QStringLiteral(" order by caption");
    OpenBuffered(*x, setName, sql, values);
    for (First(*x); !Eof(*x); Next(*x))
        AddListEntry(root, Str(*x, QStringLiteral("name")), prefix + Str(*x, QStringLiteral("caption")).toLower());
    x->close();
}

void TXSMTP::AddPrintFormsList(const QString& sname, const QString& pattern, TXMLNode root)
{
    Trace(QStringLiteral("Getting PrintForms List"));
    AddFormsOfKind(QStringLiteral("select distinct caption, name, printdoctype from prints"), QStringLiteral("sname"),
                   QStringLiteral("blobno = 1"), sname, pattern, QStringLiteral("printforms"), QStringLiteral("w__"), root);
}

void TXSMTP::AddPdfFormsList(const QString& transid, const QString& pattern, TXMLNode root)
{
    Trace(QStringLiteral("Getting PDFs List"));
    AddFormsOfKind(QStringLiteral("select distinct caption, name from pdfprops"), QStringLiteral("transid"), QString(), transid,
                   pattern, QStringLiteral("pdfforms"), QStringLiteral("p__"), root);
}

void TXSMTP::AddFastReportsList(const QString& transid, const QString& pattern, const QString& output, TXMLNode root)
{
    Trace(QStringLiteral("Getting FastReports List"));
    if (!Qvpro->TableFound(QStringLiteral("qvfastlink"))) {
        if (!gf()->IsService)
            ShowMessage(QStringLiteral("Dozurilinktable not found"));
        Trace(QStringLiteral("Getting FastReports List"));
        return;
    }
    const QString& L = gf()->SQLLower;
    std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
    QString sql = QStringLiteral("select distinct caption, output from qvfastlink where ") + L
                + QStringLiteral("(transid) = ") + L + QStringLiteral("(:transid)");
    QStringList values{transid};
    if (!pattern.isEmpty()) {
        sql += QStringLiteral(" and ") + L + QStringLiteral("(caption) like :pattern");
        values << pattern.toLower();
    }
    if (!output.isEmpty()) {
        sql += QStringLiteral(" and ") + L + QStringLiteral("(output) = :output");
        values << output;
    }
    sql += QStringLiteral(" order by caption");
    OpenBuffered(*x, QStringLiteral("fastreports"), sql, values);
    for (First(*x); !Eof(*x); Next(*x)) {
        const QString cap = Str(*x, QStringLiteral("caption"));
        const QString out = Str(*x, QStringLiteral("output"));
        AddListEntry(root, cap + u'.' + out, QStringLiteral("f__") + cap.toLower() + u'.' + out);
    }
    x->close();
}

void TXSMTP::AddAttachmentList(int rowno, TXMLNode root, const QString& pattern)
{
    Trace(QStringLiteral("AddAttachmentList function starts"));
    const bool tstruct = StructType == QLatin1String("tstruct");
    const QString owner = tstruct ? StructName : AssTStruct;
    if (owner.isEmpty())
        return;
    if (!tstruct)
        RecId = gf()->RemoveSeparator(GetRowRecordId(rowno));
    Trace(QStringLiteral("Getting AttachmentList"));
    if (!QvpAttPath.isEmpty()) {
        AddAttachFolderList(QvpAttPath + u'/' + BaseName(owner) + u'/', root);
    } else {
        const QString table = owner + QStringLiteral("Attach");
        QvProviderInternal::CheckSqlIdentifier(table, QStringLiteral("table"));
        const QString& L = gf()->SQLLower;
        std::unique_ptr<TXDS> x(Qvpro->dbm->GetXDS(nullptr));
        QString sql = QStringLiteral("select filename from ") + table
                    + QStringLiteral(" where blobno = 1 and recordid = :recordid");
        QStringList values{RecId.trimmed()};
        if (!pattern.isEmpty()) {
            sql += QStringLiteral(" and ") + L + QStringLiteral("(filename) like :pattern");
            values << pattern.toLower();
        }
        OpenBuffered(*x, QStringLiteral("attachlist"), sql, values);
        for (First(*x); !Eof(*x); Next(*x))
            AddListEntry(root, QStringLiteral("afn"), QStringLiteral("a__") + Str(*x, QStringLiteral("filename")).toLower());
        x->close();
    }
    Trace(QStringLiteral("AddAttachmentList function ends"));
}

void TXSMTP::AddAttachFolderList(const QString& folder, TXMLNode root)
{
    const QString prefix = RecId.trimmed() + u'-';
    const QStringList names = QDir(folder).entryList({prefix + QStringLiteral("*.*")}, QDir::Files, QDir::Name);
    for (const QString& n : names)
        AddListEntry(root, QStringLiteral("afn"), QStringLiteral("a__") + n.mid(n.indexOf(u'-') + 1));
}

bool TXSMTP::FindInAttachmentList(const QString& item)
{
    Trace(QStringLiteral("Is file in the list"));
    if (!Attachxml || !Attachxml->DocumentElement())
        return false;
    const QString want = WithoutExt(item).toLower();
    const TXMLNodeList list = Attachxml->DocumentElement().ChildNodes();
    for (int i = 0; i < list.Count(); ++i) {
        const QString t = WithoutExt(list[i].Text()).toLower();
        Trace(t);
        if (t == want)
            return true;
    }
    return false;
}

// ---- Collecting files -----------------------------------------------------------------------

void TXSMTP::Collect(const QString& file)
{
    FileList << file;
    DelFileList << file;
}

void TXSMTP::CollectPath(const QString& path)
{
    if (path.isEmpty())
        return;
    if (HasExt(path) || Compress) {
        if (!FileList.contains(path))
            Collect(path);
    } else {
        AddFolderFiles(path);
    }
}

void TXSMTP::AddFolderFiles(const QString& folder)
{
    QDir d(folder);
    for (const QString& n : d.entryList(QDir::Files, QDir::Name)) {
        const QString f = d.filePath(n);
        if (QFile::exists(f) && !FileList.contains(f))
            Collect(f);
    }
}

namespace {

// The file of a send folder its send holds locked while it lasts. A dot name: no listing of the
// folder's files takes it for an attachment.
const char* const kSendLock = ".send.lock";

bool IsSendFolderName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^\\.?mail[0-9]+_[0-9]+$"));
    return re.match(name).hasMatch();
}

} // namespace

// Stored attachments are copied into a folder of this send only: a file of the same name in the
// working folder (another record's attachment, or the program's own settings file) is never
// taken instead. The folder goes with the send's other temporary files.
//
// The folder is made under a dot name, its lock file made and locked in it, and only then given
// its name: a run that removes the folders of ended sends (RemoveEndedSendFolders) never finds
// one of a live send unlocked. Should such a run remove the dot-named folder in the moment
// between the lock file's making and its lock, the rename fails and another name is tried.
QString TXSMTP::SendFolder()
{
    if (FSendFolder.isEmpty()) {
        TGeneralFunctions* g = gf();
        const QString base = (g ? g->StartPath : QDir::tempPath() + u'/') + QStringLiteral("temp/");
        QDir().mkpath(base);
        for (int i = 0; i < 1000 && FSendFolder.isEmpty(); ++i) {
            const QString name = QStringLiteral("mail%1_%2")
                                     .arg(QDateTime::currentMSecsSinceEpoch())
                                     .arg(QRandomGenerator::global()->bounded(1000000));
            const QString making = base + u'.' + name;
            if (!QDir(base).mkdir(u'.' + name))
                continue;
            TOwnedFd lock(::open(QFile::encodeName(making + u'/' + QLatin1String(kSendLock)).constData(),
                                 O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (lock.Get() >= 0 && ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0
                && ::rename(QFile::encodeName(making).constData(), QFile::encodeName(base + name).constData()) == 0) {
                FSendLock = std::move(lock);
                FSendFolder = base + name + u'/';
            } else {
                QDir(making).removeRecursively();
            }
        }
        if (FSendFolder.isEmpty())
            throw EQvError(QStringLiteral("Cannot create a folder for the attachments under ") + base);
    }
    return FSendFolder;
}

void TXSMTP::RemoveEndedSendFolders(const QString& base)
{
    // Worked relative to open folders, never by path: a folder swapped for a link between its
    // listing and its removal is then never followed, and what is emptied is the folder whose
    // lock was taken.
    const TOwnedFd baseFd(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<QByteArray> names;
    if (baseFd.Get() < 0 || !ListEntriesAt(baseFd.Get(), names))
        return;
    for (const QByteArray& name : names) {
        if (!IsSendFolderName(QFile::decodeName(name)))
            continue;
        const TOwnedFd folder(::openat(baseFd.Get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (folder.Get() < 0 || ::fstat(folder.Get(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        // A folder without its lock file is none this program made (or one still being made).
        const TOwnedFd lock(::openat(folder.Get(), kSendLock, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
        struct stat held {};
        if (lock.Get() < 0 || ::fstat(lock.Get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid())
            continue;
        if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
            continue; // its send goes on
        if (RemoveEntriesAt(folder.Get()))
            ::unlinkat(baseFd.Get(), name.constData(), AT_REMOVEDIR); // fails, harmlessly, if the name moved on
    }
}

// A stored attachment is copied into the send's folder from one open descriptor, as a plain file
// is: one of the attachment folder must lie below that folder once its links are followed, and
// is never a private file or a hard link. The copy is made only under a name not taken; a file
// already there under that name is attached as it is (and not deleted as a copy made here).
void TXSMTP::PrepareAttachFile(const QString& name, const QString& owner, const QString& recid)
{
    Trace(QStringLiteral("Preparing Attach file ") + name);
    const QString base = BaseName(name);
    const bool fromFolder = !QvpAttPath.isEmpty();
    QString source, target;
    if (fromFolder) {
        source = QvpAttPath + u'/' + BaseName(owner) + u'/' + BaseName(recid.trimmed() + u'-' + base);
        target = SendFolder() + base;
    } else {
        source = Qvpro->ViewAttachment(owner + QStringLiteral("Attach"), recid.trimmed(), base);
        DelFileList << source;
        target = SendFolder() + QFileInfo(source).fileName();
    }
    if (FileList.contains(target))
        return;
    QString resolved;
    TOwnedFd fd(OpenResolved(source, resolved));
    // The database's copy is the store's own file, written just now: only a file of the
    // attachment folder, which others write, is checked.
    if (fd.Get() >= 0 && fromFolder)
        CheckTakenFile(fd.Get(), resolved, source, QvpAttPath.trimmed());
    // The target is listed even when the copy fails, so the send fails on the missing file
    // rather than going out without the attachment; only a copy made here is deleted afterwards.
    FileList << target;
    const int error = fd.Get() < 0 ? ENOENT : CopyDescriptorTo(fd.Get(), target);
    if (error == 0) {
        DelFileList << target;
    } else if (error == EEXIST) {
        struct stat st {};
        if (::lstat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            rStr = QStringLiteral("Cannot copy the attachment ") + source + QStringLiteral(": ") + target
                   + QStringLiteral(" is not a file");
            throw EQvError(rStr);
        }
    } else {
        Trace(QStringLiteral("Cannot copy the attachment ") + source);
    }
}

QString TXSMTP::GetGridCell(const QString& name, int row) const
{
    if (!sg)
        return QString();
    qsizetype idx = -1;
    for (qsizetype i = 0; i < ColNames.size(); ++i)
        if (ColNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    if (idx < 0)
        return QString();
    return sg->Cells(int(idx) + 1, row).trimmed();
}

QString TXSMTP::GetRowRecordId(int row)
{
    QString r;
    const QString pcol = AssPTable + QStringLiteral("id");
    if (!AssPTable.isEmpty() && ColNames.contains(pcol, Qt::CaseInsensitive))
        r = GetGridCell(pcol, row);
    else
        r = GetGridCell(QStringLiteral("recordid"), row);
    if (r.isEmpty()) {
        rStr = QStringLiteral("Recordid column is not found");
        throw EQvError(rStr);
    }
    return r;
}

// Every plain file goes out as a copy in the send's own folder, read from the one descriptor its
// check looked at: a link swapped in after the check changes nothing, and no name is opened
// twice. A file named by a value (a record's or a variable's) must lie below the attachment
// folder, against which a relative name is read; with no attachment folder no file is taken
// from a value. A written name may be any path. The program's private files are never taken.
QString TXSMTP::PlainPath(const QString& item, bool fromValue)
{
    if (!fromValue)
        return item;
    const QString root = QvpAttPath.trimmed();
    if (root.isEmpty()) {
        rStr = QStringLiteral("The file ") + item
               + QStringLiteral(" named by a value is not attached: no attachment folder (QvpAttachmentPath) is set");
        throw EQvError(rStr);
    }
    return QFileInfo(item).isRelative() ? QDir(root).filePath(item) : item;
}

QString TXSMTP::TakePlainFile(const QString& item, bool fromValue)
{
    const QString path = PlainPath(item, fromValue);
    const QString root = QvpAttPath.trimmed();
    QString resolved;
    TOwnedFd fd(OpenResolved(path, resolved));
    if (fd.Get() < 0) {
        rStr = QStringLiteral("Cannot find file ") + item;
        throw EQvError(rStr);
    }
    CheckTakenFile(fd.Get(), resolved, item, fromValue ? root : QString());
    // The copy keeps the file's name; a second file of that name goes into a numbered folder.
    const QString name = QFileInfo(path).fileName();
    QString target = SendFolder() + name;
    for (int n = 1; QFileInfo::exists(target) || FileList.contains(target); ++n) {
        const QString folder = SendFolder() + QString::number(n) + u'/';
        QDir().mkpath(folder);
        target = folder + name;
    }
    if (!CopyDescriptor(fd.Get(), target)) {
        rStr = QStringLiteral("Cannot copy the file ") + item;
        throw EQvError(rStr);
    }
    DelFileList << target;
    return target;
}

void TXSMTP::CheckTakenFile(int fd, const QString& resolved, const QString& shown, const QString& root)
{
    if (!root.isEmpty() && !ResolvedLiesBelow(resolved, root)) {
        rStr = QStringLiteral("The file ") + shown + QStringLiteral(" is not in the attachment folder ") + root;
        throw EQvError(rStr);
    }
    TGeneralFunctions* g = gf();
    const TPrivateFiles privates = g ? SessionPrivateFiles(*g, {SendFolder()}) : TPrivateFiles{};
    switch (OpenFileRefusal(fd, resolved, privates)) {
    case TOpenFileRefusal::None:
        return;
    case TOpenFileRefusal::Private:
        rStr = QStringLiteral("The file ") + shown + QStringLiteral(" is one of the program's private files and is not attached");
        break;
    case TOpenFileRefusal::HardLink:
        rStr = QStringLiteral("The file ") + shown + QStringLiteral(" has more than one link (a hard link) and is not attached");
        break;
    }
    throw EQvError(rStr);
}

// The files of a folder named as a plain item, each taken as a plain file, into one folder of
// this send under the folder's name (for the archive of the folder).
QString TXSMTP::TakePlainFolder(const QString& item, bool fromValue)
{
    QString folder = PlainPath(item, fromValue);
    while (folder.endsWith(u'/'))
        folder.chop(1);
    const QString target = SendFolder() + QFileInfo(folder).fileName() + u'/';
    QDir().mkpath(target);
    for (const QString& n : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        const QString copy = TakePlainFile(QDir(folder).filePath(n), fromValue);
        const QString at = target + n;
        if (!QFile::exists(at) && QFile::rename(copy, at))
            DelFileList[DelFileList.indexOf(copy)] = at;
    }
    DelFileList << target;
    return target;
}

// ---- Generating the attachments -------------------------------------------------------------

void TXSMTP::SubmitAttachments(int row)
{
    Trace(QStringLiteral("Submitting attachments"));
    QString text = attach;
    const bool fromRef = text.startsWith(u':');
    if (fromRef)
        text = ReplaceFieldRefs(text);
    QString list = text;
    if (text.contains(u'*')) {
        for (const QString& item : Items(text)) {
            const QString l = item.toLower();
            if (item.contains(u'*') || l.contains(QLatin1String("a__")) || l.contains(QLatin1String("w__"))
                || l.contains(QLatin1String("p__")) || l.contains(QLatin1String("f__"))
                || (!IsEmailClient && l.contains(QLatin1String(":qvpfile_"))))
                continue;
            DelimFiles += u';' + item;
        }
        list = DelimFiles;
    }
    const bool tstruct = StructType == QLatin1String("tstruct");
    if (!tstruct && list.startsWith(u';'))
        list.remove(0, 1);
    QString prevExt;
    bool firstReport = true;
    if (tstruct) {
        for (const QString& item : Items(list)) {
            const QString l = item.toLower();
            if (FindInAttachmentList(item)) {
                const QString name = item.mid(3);
                if (l.startsWith(QLatin1String("w__"))) {
                    Trace(QStringLiteral("Generating Print Document ") + name);
                    const QString file = PathName + BaseName(name);
                    if (OnPrintDocForm)
                        OnPrintDocForm(false, QStringLiteral("R"), name, file);
                    Trace(QStringLiteral("Attaching Print Document ") + file);
                    Collect(file);
                } else if (l.startsWith(QLatin1String("a__"))) {
                    PrepareAttachFile(name, StructName, RecId);
                } else if (l.startsWith(QLatin1String("p__"))) {
                    Trace(IsEmailClient ? QStringLiteral("Generating PDF") : QStringLiteral("Generating PDF ") + name);
                    QDir().mkpath(PathName + QStringLiteral("PDF"));
                    const QString file = PathName + QStringLiteral("PDF/") + BaseName(name);
                    if (OnPrintPDF)
                        OnPrintPDF(name, file);
                    else if (OnPrintPDFaws)
                        OnPrintPDFaws(RecId.toDouble(), name, file);
                    Trace(QStringLiteral("Attaching PDF ") + file);
                    Collect(file);
                } else if (l.startsWith(QLatin1String("f__"))) {
                    if (firstReport)
                        prevExt = QStringLiteral("\x01");
                    firstReport = false;
                    SubmitReportItem(name, RecId, false, prevExt);
                }
            } else if (l.startsWith(QLatin1String("i__")) || l.startsWith(QLatin1String("r__"))
                       || l.startsWith(QLatin1String("qvpfile_")) || l.startsWith(QLatin1String(":qvpfile_"))) {
                continue;
            } else {
                Trace(QStringLiteral("Attaching file ") + item);
                FileList << TakePlainFile(item, fromRef);
            }
        }
    } else if (list.startsWith(u'>')) {
        const QStringList parts = list.mid(1).split(u';');
        const QString transid = parts.value(0).trimmed();
        const QString recid = parts.value(1).trimmed();
        QStringList doclist;
        for (int i = 2; i < parts.size(); ++i) {
            const QString form = parts[i].trimmed();
            if (form.isEmpty())
                continue;
            const QString file = PathName + BaseName(form);
            doclist << transid << recid << form << file;
            Trace(QStringLiteral("Generating Print Document ") + form);
            if (OnPrintDocForMail)
                OnPrintDocForMail(false, row, doclist);
            Trace(QStringLiteral("Attaching Print Document ") + file);
            Collect(file);
        }
    } else {
        for (const QString& item : Items(list))
            SubmitIviewItem(item, row, fromRef);
    }
    if (TGeneralFunctions* g = gf())
        g->CallGetOutputFormat = false;
    Trace(QStringLiteral("All files attached"));
}

void TXSMTP::SubmitReportItem(const QString& name0, const QString& recid, bool forIview, QString& prevExt)
{
    QString name = name0;
    QString ext = ExtOf(name);
    if (!ext.isEmpty())
        name = WithoutExt(name);
    else
        ext = Qvpro->GetFastReportFileExt(forIview ? AssTStruct : StructName, name);
    if (ext.isEmpty())
        ext = QStringLiteral(".pdf");
    name = BaseName(name);
    Trace(forIview ? QStringLiteral("Generating Fastreports ") + name
                   : (IsEmailClient ? QStringLiteral("Generating FastReport using outlook")
                                    : QStringLiteral("Generating fast report ") + name));
    const QString wr = Var(QStringLiteral("qvp_fastreportwithrecid")).toLower();
    const bool withrec = !forIview && (wr == QLatin1String("t") || wr == QLatin1String("true"));
    QString folder = QStringLiteral("FastAttachments/");
    if (!OnPrintPDF && ext.toLower() != QLatin1String(".pdf")) {
        folder = QStringLiteral("PDF/");
        ext = QStringLiteral(".pdf");
    }
    const QString prefix = withrec ? recid.trimmed() + u'-' : QString();
    QString file = PathName + folder + prefix + name + ext;
    QDir().mkpath(PathName + QStringLiteral("FastAttachments"));
    QDir().mkpath(PathName + QStringLiteral("PDF"));
    TGeneralFunctions* g = gf();
    if (OnPrintPDF) {
        const QString target = PathName + QStringLiteral("FastAttachments/") + name + (forIview ? QString() : ext);
        OnPrintPDF(name, target);
        Trace(QStringLiteral("Attaching Fastreport ") + folder + name);
        Collect(file);
        DelFileList << PathName + QStringLiteral("FastAttachments/") + name + QStringLiteral(".fr3");
        return;
    }
    if (g)
        g->CallGetOutputFormat = prevExt != QLatin1String("\x01") && ext.toLower() == prevExt.toLower();
    prevExt = ext;
    if (!forIview && ext.toLower() == QLatin1String(".pdf") && OnFastReportPrint) {
        OnFastReportPrint(recid.toDouble(), name + ext, PathName + QStringLiteral("FastAttachments/") + name + ext,
                          QString());
    } else if (OnPrintPDFaws) {
        OnPrintPDFaws(recid.toDouble(), name, PathName + QStringLiteral("PDF/") + name);
        if (forIview)
            file = PathName + QStringLiteral("PDF/") + name + QStringLiteral(".pdf");
    }
    Trace((forIview ? QStringLiteral("Attaching Fastreports ") : QStringLiteral("Attaching Fastreport ")) + folder
          + name);
    Collect(file);
    DelFileList << (ext.toLower() == QLatin1String(".pdf") ? PathName + QStringLiteral("PDF/") + name + QStringLiteral(".fr3")
                                                           : PathName + QStringLiteral("FastAttachments/") + name
                                                                 + QStringLiteral(".fr3"));
}

void TXSMTP::SubmitIviewItem(const QString& item, int row, bool fromValue)
{
    const QString up = item.toUpper();
    if (up == QLatin1String("IVIEW AS HTML")) {
        IviewToHtmlFile(false);
        return;
    }
    if (up == QLatin1String("IVIEW AS MS EXCEL")) {
        IviewToHtmlFile(true);
        IviewToExcelFile(PathName + BaseName(StructName) + QStringLiteral(".htm"));
        return;
    }
    if (up == QLatin1String("IVIEW AS PDF")) {
        IviewToPdfFile();
        return;
    }
    if (up == QLatin1String("IVIEW AS WORDDOC")) {
        IviewToWordFile();
        return;
    }
    const QString l = item.toLower();
    if (FindInAttachmentList(item)) {
        const QString name = item.mid(3);
        if (l.startsWith(QLatin1String("w__"))) {
            const QString recid = gf()->RemoveSeparator(GetRowRecordId(row));
            const QString file = PathName + BaseName(name);
            QStringList doclist{AssTStruct, recid, name, file};
            Trace(QStringLiteral("Generating Print Document ") + name);
            if (OnPrintDocForMail)
                OnPrintDocForMail(false, row, doclist);
            Trace(QStringLiteral("Attaching Print Document ") + file);
            Collect(file);
        } else if (l.startsWith(QLatin1String("a__"))) {
            const QString recid = IsEmailClient ? RecId : gf()->RemoveSeparator(GetRowRecordId(row));
            PrepareAttachFile(name, AssTStruct, recid);
        } else if (l.startsWith(QLatin1String("p__"))) {
            Trace(QStringLiteral("Generating PDF ") + name);
            QDir().mkpath(PathName + QStringLiteral("PDF"));
            const QString file = PathName + QStringLiteral("PDF/") + BaseName(name);
            if (OnPrintPDF)
                OnPrintPDF(name, file);
            else if (OnPrintPDFaws)
                OnPrintPDFaws(RecId.toDouble(), name, file);
            Trace(QStringLiteral("Attaching PDF ") + file);
            Collect(file);
        } else if (l.startsWith(QLatin1String("f__"))) {
            QString prev = QStringLiteral("\x01");
            SubmitReportItem(name, RecId, true, prev);
        }
        return;
    }
    Trace(QStringLiteral("Attaching File ") + item);
    // A folder is taken only to be archived, as the archive of the files it holds.
    const bool folder = Compress && !IsEmailClient && ExtOf(item).isEmpty() && QFileInfo(PlainPath(item, fromValue)).isDir();
    QString file = folder ? TakePlainFolder(item, fromValue) : TakePlainFile(item, fromValue);
    if (IsEmailClient) {
        FileList << file;
        return;
    }
    if (Compress)
        file = ZipFile(file, -100);
    DirectFiles << file;
}

// ---- The iview's own outputs ----------------------------------------------------------------

void TXSMTP::LoadIviewProps()
{
    if (!iview)
        return;
    auto child = [&](const char* name) {
        if (!iview->XMaster)
            return QString();
        const TXMLNode n = iview->XMaster.ChildNodes().FindNode(QString::fromLatin1(name));
        return n ? n.Text() : QString();
    };
    // The headings name columns ("{region}") as the iview's own page heads do. Heading1..3 are
    // the texts (for the PDF, the word-processor document and the sheet); x__headtext1..3 the
    // same headings for the HTML page, with the values put in escaped.
    auto heading = [&](const char* name, bool html) {
        const QString t = child(name);
        if (t.isEmpty())
            return t;
        return html ? iview->RePlaceCaptionHtml(QStringLiteral("headercaption"), t)
                    : iview->RePlaceCaption(QStringLiteral("headercaption"), t);
    };
    Heading1 = heading("b9", false);
    Heading2 = heading("b10", false);
    Heading3 = heading("b11", false);
    x__headtext1 = heading("b9", true);
    x__headtext2 = heading("b10", true);
    x__headtext3 = heading("b11", true);
    StructCaption = iview->QueryCaption;
    chkdetailsfooter = child("b35").toLower() == QLatin1String("true");
    x__Foottext1 = child("b15");
    x__Foottext2 = child("b16");
}

void TXSMTP::IviewToHtmlFile(bool forExcel)
{
    Trace(QStringLiteral("Generating HTML file"));
    const QString file = PathName + BaseName(StructName) + QStringLiteral(".htm");
    if (iview && iview->ShowAsHtml && !iview->StringGrid()) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EQvError(QStringLiteral("Cannot create file ") + file);
        // U+0000 of a value is left out (it cuts the page for many readers), as the page writers do.
        qsizetype nuls = 0;
        const QString page = WithoutNul(iview->HTML.join(QStringLiteral("\r\n")), &nuls);
        f.write(ToUtf8Replacing(TMarvexQuery::WithCharsetMeta(page, QStringLiteral("utf-8"))));
        f.close();
        if (nuls > 0)
            Trace(QStringLiteral("The page ") + file + QStringLiteral(": ")
                  + CharactersLeftOut(nuls, QStringLiteral("U+0000 of its values")));
    } else {
        // The grid through the query outputs' page writer, on a copy of the grid with its
        // wrapped records joined.
        TConvertStrGridToHTML w;
        // The headings as loaded for the page (values escaped); ones the caller gave as they are.
        const bool loaded = iview && iview->XMaster;
        w.Heading1 = loaded ? x__headtext1 : Heading1;
        w.Heading2 = loaded ? x__headtext2 : Heading2;
        w.Heading3 = loaded ? x__headtext3 : Heading3;
        w.iview = iview;
        w.QvProvider = Qvpro;
        if (sg)
            w.StringGrid = gf()->GridConvert(*sg);
        w.BorderSize = 0;
        w.QueryCaption = StructCaption;
        w.pivot = pivot;
        w.ColumnsDatatype = ColumnsDatatype;
        w.ForMail = true;
        w.SaveAsHtmlFile(StructName, file);
    }
    if (forExcel)
        return;
    if (IviewAsHtmlAsBodyContent)
        IviewHTMLFile = file;
    else
        Collect(file);
}

// The grid as a workbook by the spreadsheet layer (always the version-12 format, .xlsx); the
// intermediate HTML file is deleted.
void TXSMTP::IviewToExcelFile(const QString& htmlFile)
{
    TGeneralFunctions* g = gf();
    try {
        const QString folder = g->StartPath + QStringLiteral("printdocs/");
        QDir().mkpath(folder);
        const QString qname = iview ? iview->QueryName() : StructName;
        QString name = QStringLiteral("IVW") + QString::number(g->SesCount) + qname;
        if (QFile::exists(folder + name + QStringLiteral(".xlsx")) || QFile::exists(folder + name + QStringLiteral(".xls")))
            name = QStringLiteral("IVW") + g->NowString() + qname;
        const QString target = folder + BaseName(name) + QStringLiteral(".xlsx");
        if (htmlFile.isEmpty())
            return;
        TSheetRows rows;
        // A numeric column's values become number cells, as a spreadsheet program types them
        // when it opens the page.
        TSheetNumbers numbers = iview ? iview->ShownNumbers() : TSheetNumbers();
        if (iview && iview->ShowAsHtml && !iview->StringGrid()) {
            // The iview ran as HTML (the mail asked for its HTML or spreadsheet): its grid stays
            // empty, so the sheet takes the rows of the page's table.
            rows = TMarvexQuery::PageTableRows(iview->HTML.join(QStringLiteral("\n")), &numbers.ValueRows);
        } else if (sg) {
            // The visible columns; the hidden ones (width -1, the marker column among them) stay out.
            numbers.NumericColumns.clear();
            numbers.DateColumns.clear();
            for (int c = 1; c < sg->ColCount(); ++c)
                if (sg->ColWidths(c) >= 0) {
                    const QChar type = iview && iview->pivot < 0 && c - 1 < iview->ColTypes.size() ? iview->ColTypes.at(c - 1)
                                                                                                 : QChar();
                    numbers.NumericColumns << (type == u'N');
                    numbers.DateColumns << (type == u'D');
                }
            for (int r = 0; r < sg->RowCount(); ++r) {
                QStringList cells, all;
                for (int c = 1; c < sg->ColCount(); ++c) {
                    all << sg->Cells(c, r);
                    if (sg->ColWidths(c) >= 0)
                        cells << sg->Cells(c, r);
                }
                // (the grand total's label may stand in a hidden column)
                numbers.ValueRows << (r >= sg->FixedRows()
                                      && (TMarvexQuery::IsValueRowMarker(sg->Cells(sg->ColCount() - 1, r))
                                          || TMarvexQuery::IsGrandTotalRow(all)));
                rows << cells;
            }
        }
        WriteXlsx(target, rows, QString(), [this](const QString& line) { Trace(line); }, numbers);
        QFile::remove(htmlFile);
        Collect(target);
    } catch (const std::exception& e) {
        Trace(QString::fromUtf8(e.what()));
    }
}

void TXSMTP::IviewToPdfFile()
{
    Trace(QStringLiteral("Generating PDF file"));
    const TIviewPdfWriter& writer = IviewPdfWriter();
    if (!writer || !sg) {
        Trace(QStringLiteral("The iview PDF writer is not available: no file"));
        return;
    }
    TIviewPdfRequest r;
    r.Qvp = Qvpro;
    r.Grid = sg;
    r.RowHeight = sg->RowHeights(0) - 6;
    r.Caption = iview ? iview->QueryCaption : StructCaption;
    r.Head1 = Heading1;
    r.Head2 = Heading2;
    r.Head3 = Heading3;
    r.FileName = PathName + BaseName(StructName) + QStringLiteral(".pdf");
    r.ColNames = iview ? iview->ColNames : ColNames;
    r.AlignList = iview ? iview->AlignmentList : AlignList;
    if (iview && iview->XMaster) {
        auto child = [&](const char* name) {
            const TXMLNode n = iview->XMaster.ChildNodes().FindNode(QString::fromLatin1(name));
            return n ? n.Text().toLower() : QString();
        };
        r.HdrAlign = child("b36");
        r.FtrAlign = child("b37");
    }
    r.Cols = iview ? &iview->Cols : cols;
    r.Foot1 = x__Foottext1;
    r.Foot2 = x__Foottext2;
    if (chkdetailsfooter && Qvpro && Qvpro->dbm) {
        r.ShowDetails = true;
        r.Details = gf()->username + u' ' + DateTimeToStr(Qvpro->dbm->GetServerDateTime());
    }
    writer(r);
    Trace(QStringLiteral("PDF file is generated"));
    if (QFileInfo::exists(r.FileName))
        Collect(r.FileName);
}

TIviewWordWriter& TXSMTP::IviewWordWriter()
{
    static TIviewWordWriter writer;
    return writer;
}

void TXSMTP::IviewToWordFile()
{
    Trace(QStringLiteral("Generating Word File"));
    if (!IviewWordWriter()) {
        Trace(QStringLiteral("The word-processor writer is not available: no file"));
        return;
    }
    TIviewWordDoc d;
    d.SG = sg;
    d.Head1 = Heading1;
    d.Head2 = Heading2;
    d.Head3 = Heading3;
    d.TransDesc = StructName;
    d.AlignList = AlignList;
    d.ColNames = ColNames;
    d.SaveFile = PathName + BaseName(StructName);
    d.dbm = Qvpro ? Qvpro->dbm : nullptr;
    IviewWordWriter()(d);
    // The file named as the writer names it is attached; one it could not write fails the send.
    Collect(d.SaveFile + QStringLiteral(".doc"));
}
