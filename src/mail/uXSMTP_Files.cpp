// Renaming the collected files, archiving them, attaching them and deleting the temporary ones.
// Archives are written in process by libzip: base + ".zip" beside a file of this send, in the
// per-send folder for a user's own file, a folder's files under the folder's name; no batch
// file, no other program and no change of the current folder.

#include "uXSMTP.h"

#include "Errors.h"
#include "UParse.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProviderInternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace {

QString ExtOf(const QString& s)
{
    const qsizetype sep = std::max({s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'), s.lastIndexOf(u':')});
    const qsizetype dot = s.lastIndexOf(u'.');
    return dot > sep ? s.mid(dot) : QString();
}

QString FolderOf(const QString& file)
{
    const qsizetype sep = file.lastIndexOf(u'/');
    return sep >= 0 ? file.left(sep + 1) : QString();
}

// An archive already, by its lower-case extension: attached as it is, never packed again.
bool IsArchiveExtension(const QString& ext)
{
    return ext == QLatin1String(".zip") || ext == QLatin1String(".rar");
}

QString LinesText(const QStringList& lines)
{
    QString t;
    for (const QString& l : lines)
        t += l + QStringLiteral("\r\n");
    return t;
}

// Writes the archive with the given entries (file on disk, name in the archive). Raises with
// libzip's message on failure; a half-written archive is not left behind.
void WriteZip(const QString& archive, const QList<QPair<QString, QString>>& entries)
{
    int errorp = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorp);
    if (!z) {
        zip_error_t err;
        zip_error_init_with_code(&err, errorp);
        const QString msg = QString::fromUtf8(zip_error_strerror(&err));
        zip_error_fini(&err);
        throw EQvError(QStringLiteral("Cannot create ") + archive + QStringLiteral(": ") + msg);
    }
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_file(z, QFile::encodeName(e.first).constData(), 0, -1);
        if (!src || zip_file_add(z, e.second.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (src)
                zip_source_free(src);
            const QString msg = QString::fromUtf8(zip_strerror(z));
            zip_discard(z);
            throw EQvError(QStringLiteral("Cannot add ") + e.first + QStringLiteral(" to ") + archive
                           + QStringLiteral(": ") + msg);
        }
    }
    if (zip_close(z) < 0) {
        const QString msg = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        QFile::remove(archive);
        throw EQvError(QStringLiteral("Cannot write ") + archive + QStringLiteral(": ") + msg);
    }
}

} // namespace

qint64 TXSMTP::AttachFileSize(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isFile() ? fi.size() : -1;
}

void TXSMTP::DoAttachments()
{
    Trace(QStringLiteral("Executing DoAttachments..."));
    const QStringList renames = attachrenamelist.split(u';');
    try {
        for (int i = 0; i < FileList.size(); ++i) {
            const QString file = FileList[i];
            QString nw = i < renames.size() ? renames[i].trimmed() : QString();
            if (nw.startsWith(u':') && Parser)
                nw = Var(nw.mid(1)).trimmed();
            if (!nw.isEmpty()) {
                // A new name is a file name only: it never moves the file to another folder.
                const bool plainName = !nw.contains(u'/') && !nw.contains(u'\\') && !nw.contains(u':')
                                    && nw != QLatin1String(".") && nw != QLatin1String("..");
                if (ExtOf(nw).isEmpty())
                    nw += ExtOf(file);
                if (!plainName) {
                    Trace(QStringLiteral("Failed to rename the file from ") + file + QStringLiteral(" to ") + nw);
                    nw = file;
                } else if (DelFileList.contains(file)) {
                    nw = FolderOf(file) + nw;
                    if (!QFile::exists(nw) && QFile::rename(file, nw)) {
                        FileList[i] = nw;
                        DelFileList[DelFileList.indexOf(file)] = nw;
                    } else {
                        Trace(QStringLiteral("Failed to rename the file from ") + file + QStringLiteral(" to ") + nw);
                        nw = file;
                    }
                } else {
                    // Not a file of this send (a plain file named by path): a copy under the new
                    // name goes out, the file keeps its own name.
                    const QString copy = SendFolder() + nw;
                    if (!QFile::exists(copy) && QFile::copy(file, copy)) {
                        FileList[i] = copy;
                        DelFileList << copy;
                        nw = copy;
                    } else {
                        Trace(QStringLiteral("Failed to rename the file from ") + file + QStringLiteral(" to ") + nw);
                        nw = file;
                    }
                }
            } else {
                nw = file;
            }
            if (IsEmailClient) {
                if (Compress)
                    nw = ZipFile(nw, i);
                if (!nw.isEmpty() && Client)
                    Client->Attachments.push_back({nw, 1, int(LinesText(sl).size()) + 1, QStringLiteral("Test")});
                continue;
            }
            const QString ext = ExtOf(nw).toLower();
            // An archive already (often the user's own file) goes as it is: packing it again
            // would truncate it into itself, and the result would be deleted after the send.
            const bool archive = IsArchiveExtension(ext);
            if ((Compress && !archive)
                || (StructType == QLatin1String("iview") && (ext == QLatin1String(".htm") || ext == QLatin1String(".html"))
                    && AttachFileSize(nw) > kHtmlZipThreshold)) {
                const QString base = QFileInfo(nw).completeBaseName();
                const QString folder = ArchiveFolder(nw);
                ZipHtmlFile(nw, base);
                nw = folder + base + QStringLiteral(".zip");
                FileList[i] = nw;
                DelFileList << nw;
            }
            Msg.Attachments.push_back({nw, QString()});
        }
    } catch (const std::exception& e) {
        Trace(QStringLiteral("DoAttachments : ") + QString::fromUtf8(e.what()));
    }
}

QString TXSMTP::ArchiveFolder(const QString& source)
{
    return DelFileList.contains(source) ? FolderOf(source) : SendFolder();
}

void TXSMTP::ZipHtmlFile(const QString& file, const QString& base)
{
    try {
        WriteZip(ArchiveFolder(file) + base + QStringLiteral(".zip"), {{file, base + ExtOf(file)}});
    } catch (const std::exception& e) {
        Trace(QStringLiteral("ZipFile error : ") + QString::fromUtf8(e.what()));
    }
}

QString TXSMTP::ZipFile(const QString& path, int index)
{
    Trace(QStringLiteral("ZipFile function starts"));
    QString result;
    bool made = false;
    const QString ext = ExtOf(path).toLower();
    if (!ext.isEmpty()) {
        if (IsArchiveExtension(ext)) {
            result = path;
        } else {
            const QFileInfo fi(path);
            const QString base = fi.completeBaseName();
            result = ArchiveFolder(path) + base + QStringLiteral(".zip");
            try {
                WriteZip(result, {{path, fi.fileName()}});
                Trace(u'"' + base + QStringLiteral("\"  file was compressed SuccessFully."));
            } catch (const std::exception& e) {
                Trace(QStringLiteral("ZipFile error : ") + QString::fromUtf8(e.what()));
            }
            made = true;
        }
    } else {
        QString folder = path;
        while (folder.endsWith(u'/'))
            folder.chop(1);
        QDir d(folder);
        const QStringList names = d.entryList(QDir::Files, QDir::Name);
        if (names.isEmpty()) {
            result.clear();
        } else {
            const QString name = QFileInfo(folder).fileName();
            Trace(name + QStringLiteral("  folder compressing ....."));
            QList<QPair<QString, QString>> entries;
            for (const QString& n : names)
                entries.push_back({d.filePath(n), name + u'/' + n});
            result = (DelFileList.contains(path) ? folder + QStringLiteral(".zip") : SendFolder() + name + QStringLiteral(".zip"));
            try {
                WriteZip(result, entries);
                Trace(name + QStringLiteral("  DIRECTORY was compressed SuccessFully."));
            } catch (const std::exception& e) {
                Trace(QStringLiteral("ZipFile error : ") + QString::fromUtf8(e.what()));
            }
            made = true;
        }
    }
    if (index >= 0 && index < FileList.size())
        FileList[index] = result;
    if (made)
        DelFileList << result;
    Trace(QStringLiteral("ZipFile function ends"));
    return result;
}

void TXSMTP::DeleteTempFiles()
{
    for (const QString& f : DelFileList)
        if (!f.isEmpty())
            QFile::remove(f);
    if (!IviewHTMLFile.isEmpty())
        QFile::remove(IviewHTMLFile);
    if (!FSendFolder.isEmpty()) {
        // Removed while its lock is held, so no other run removes it beside this one.
        QDir(FSendFolder).removeRecursively();
        FSendFolder.clear();
    }
    FSendLock = TOwnedFd();
}
