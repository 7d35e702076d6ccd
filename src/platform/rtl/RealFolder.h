#pragma once
// Folders that other people and programs write (an import folder, a drop folder): what the
// program takes from them and moves inside them is named relative to an open descriptor of a
// real folder, so that a link planted at a name is never followed to a place outside. The rapid
// import's folder and files-to-db's drop folder go through these.

#include <QByteArray>
#include <QString>

#include <ctime>
#include <vector>

// Opens the folder path names (the caller's own path: links on the way are followed) for use
// as the base of the calls below. -1, with why saying so, when it is no folder or cannot be
// opened.
int OpenFolder(const QString& path, QString& why);

// Opens the folder name inside the open folder parent, made first (mkdirat) when it is missing,
// never through a link (O_DIRECTORY | O_NOFOLLOW): it must be a real folder owned by the
// program's user, and writable by it. -1, with why saying what is wrong with it, otherwise.
int OpenOwnSubfolder(int parent, const QString& name, QString& why);

// Which check kept OpenOwnSubfolder from a folder, for a caller that words its own message.
enum class TSubfolderRefusal { None, CannotMake, NotAFolder, NotOwn, NotWritable };
// As above; refusal says which check failed and error the system's error number of the call that
// failed (0 where none did). Without make a missing folder is not made: NotAFolder with ENOENT.
int OpenOwnSubfolder(int parent, const QString& name, TSubfolderRefusal& refusal, int& error, bool make = true);

// The working folder beside Success/ and Fail/ into which a run claims, by one rename, each file
// it takes from a folder others write, before it reads it: whoever renames first owns the file,
// from any program folder or machine sharing the folder. Inside it each run claims into a folder
// of its own, named by NewRunName. A hidden name no feed uses.
inline constexpr char kClaimFolder[] = ".qvp_work";
// A name for this run that no other run takes, on this machine or another: the time, the host,
// the process and a random part ("20250102T101112-host-1234-9f3a0c1d").
QString NewRunName();

// The names of the open folder's entries ("." and ".." aside), in the order of their bytes;
// false, with errno set, when it cannot be listed.
bool ListEntriesAt(int folder, std::vector<QByteArray>& names);

// Removes every entry of the open folder, each subfolder's entries first, every one relative to
// an open folder and never through a link (a link is removed as itself). True when the folder
// is empty afterwards.
bool RemoveEntriesAt(int folder);

// Whether this process can make and remove entries in the open folder.
bool FolderWritable(int folder);

// Opens the entry name of the open folder for reading, once, without following a link at the
// name (and without blocking on a FIFO or taking a terminal): only a regular file is kept. -1,
// with why saying what the entry is, otherwise.
int OpenPlainFileAt(int folder, const QString& name, QString& why);

// The path the system gives for the open descriptor (links resolved), empty when it has none.
QString DescriptorPath(int fd);

// Moves the entry name of the open folder from into the open folder to as toName, replacing a
// file of that name there; a link at name is moved as itself. Empty when it moved or when there
// was no such entry (missing is set then), else the system's reason.
QString MoveEntry(int from, const QString& name, int to, const QString& toName, bool* missing = nullptr);

// Writes bytes as the whole content of path: into a new file beside it (O_CREAT | O_EXCL |
// O_NOFOLLOW), which then replaces the name in one rename, so that a link planted at path is
// replaced itself and its target is never written. Raises EQvError ("Cannot write <path>:
// <reason>") on failure, leaving no temporary behind.
void WriteFileReplacing(const QString& path, const QByteArray& bytes);

// What a run says of a file it leaves under its name because the file looks still written (its
// time within the settle time): that it is still being written, or, when its time lies ahead of
// this machine's clock (a file unpacked from a machine whose clock is ahead), by how much, since
// such a file waits until the clock has caught up with it.
QString LeftUnsettledLine(const QString& shownName, const struct timespec& modified);

// A run as root in a folder another account owns would leave folders of root's there that every
// later run of that account fails on. The refusal naming the owner when this process runs as
// root and owner (the folder's) is another account; empty otherwise.
QString RootInAnotherAccountsFolder(const QString& folder, unsigned owner);
