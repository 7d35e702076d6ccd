#pragma once
// Files that hold secrets (passwords, keys, the application list): readable and writable by
// their owner only.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// Writes bytes as the whole content of path, mode 0600. The bytes go into a new file beside it
// (created exclusively, so never an existing name or link), which then replaces path in one
// rename: a symlink planted at path is replaced itself, its target is never written or changed,
// and a failed write leaves the former file whole. Raises EQvError ("Cannot write file "<path>".
// <reason>") on failure.
void WritePrivateFile(const QString& path, const QByteArray& bytes);

// Writes all of bytes to the open descriptor fd, repeating short and interrupted writes; 0, or
// the system's error number of the write that failed.
int WriteAllBytes(int fd, const QByteArray& bytes);

// Whether name can stand as a file's base name: not empty, not "." or "..", and without a
// folder separator ("/" or "\").
bool IsBaseFileName(const QString& name);

// Whether a file, named by its resolved path (links already followed), is one that must never
// leave the machine as a copy (a mail attachment, say): the files WritePrivateFile writes
// (qvinstall.ini, qvapps.xml, Qvprops.xml, the <user>.pwd files, the service request's .LDS
// file, a user's exported .usr and .uwr rows) and its temporaries beside them ("." + name +
// ".XXXXXX"), the traces (tracemsg.txt, dLog*.txt, dataupd.txt, iviewtbl*.txt,
// RunPatchesTrace_*.txt), anything below the Structures, Errorslog, QvScriptTrace,
// RapidImportTraces or RapidImportLog folder of one of programFolders, and the files of logFiles
// (the trace and the error log). Names compare without case.
bool IsPrivateFile(const QString& resolved, const QStringList& programFolders, const QStringList& logFiles);

// What a check of an open file counts as private: the program's and the platform's folders,
// the session's trace and error log, and the folders the program made for the request at hand
// (below temp/, which holds other requests' files).
struct TPrivateFiles {
    QStringList ProgramFolders, LogFiles, OwnFolders;
};

// Why a file opened by OpenResolved must not be taken as a copy (a gathered image or upload, a
// mail attachment), if at all. Private: IsPrivateFile, anything below the temp folder of a
// program folder other than OwnFolders, or a hard link of a private file (same device and inode
// as qvinstall.ini, qvapps.xml, Qvprops.xml, a .pwd or .LDS file of a program folder). HardLink:
// any other file with more than one link, wherever its names lie: a hard link carries no sign of
// where its other names are (one to the settings cache below Structures/ looks like any file of
// the folder it was made in), and finding them would mean walking trees that can change meanwhile.
// Each program folder is listed for its private files once, and again only when it has changed
// since (its modification or change time moved), so a check costs the same in a folder of many
// files.
enum class TOpenFileRefusal { None, Private, HardLink };
TOpenFileRefusal OpenFileRefusal(int fd, const QString& resolved, const TPrivateFiles& p);

// Whether OpenFileRefusal refuses the file, for either reason.
bool IsPrivateOpenFile(int fd, const QString& resolved, const TPrivateFiles& p);

// Whether the resolved path lies inside the folder (or is the folder), once the folder's own
// links are resolved; false when the folder does not exist.
bool ResolvedLiesBelow(const QString& resolved, const QString& folder);

// Opens path once for reading, links followed, and gives the path the system resolved for that
// open descriptor (read back from /proc/self/fd): what a check of that path finds is what a
// read of the descriptor gets, whatever the name points to afterwards. -1 (and resolved empty)
// when the name does not open or is not a regular file. The caller closes the descriptor.
int OpenResolved(const QString& path, QString& resolved);

// Copies the whole content of the open descriptor fd, from its start, into target, a new file
// created exclusively with mode 0600 (O_CREAT | O_EXCL | O_NOFOLLOW): an existing name (or a
// link at its place) is never written. The holes of a sparse file stay holes in the copy. 0, or
// the system's error number: EEXIST when the target exists, else that of the read or write that
// failed (a partial target is removed).
int CopyDescriptorTo(int fd, const QString& target);
// CopyDescriptorTo's result as a success.
bool CopyDescriptor(int fd, const QString& target);

// Opens file (by its file name) for writing as a trace or log file: created or emptied with mode
// 0600, a file left wider narrowed, a link at the name never written through. Empty when it is
// open, else the system's reason.
QString OpenOwnerOnly(QFile& file);

// Narrows a file to its owner (0600) or a folder (0700) when it grants anything to group or
// others; a link at the place is left alone. Nothing happens when the name does not exist.
void NarrowToOwner(const QString& path);

// Creates folder (with its missing parents, the new ones mode 0700) and narrows the folder
// itself to 0700.
bool MakePrivateFolder(const QString& folder);

// An open descriptor owned by one holder: closed when the holder goes.
class TOwnedFd {
public:
    explicit TOwnedFd(int fd = -1) : Fd(fd) {}
    ~TOwnedFd();
    TOwnedFd(TOwnedFd&& other) noexcept : Fd(other.Fd) { other.Fd = -1; }
    TOwnedFd& operator=(TOwnedFd&& other) noexcept;
    TOwnedFd(const TOwnedFd&) = delete;
    TOwnedFd& operator=(const TOwnedFd&) = delete;
    int Get() const { return Fd; }

private:
    int Fd;
};
