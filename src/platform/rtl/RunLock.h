#pragma once
// A lock that one run of the program holds for as long as the object lives, so that a second run
// of the same work (a timer that overlaps itself, two timers on one folder) leaves it alone
// instead of doing it again. It is an exclusive flock on an open descriptor of a lock file: the
// kernel frees it when the descriptor closes, also when the run dies, and it holds across
// applications and over NFS.
//
// The lock files lie in a folder of the program's own, "<program folder>/.qvp_locks/" (mode
// 0700), never in a folder others write: there another account could take the lock first (an
// flock needs only read access to the file, and anyone may make a file in a shared folder) and
// every run would leave the work undone, or plant a link at the lock's name.

#include <QString>

class TRunLock {
public:
    enum class TOutcome {
        Taken,   // this object holds the lock now
        Held,    // another run (an open of the lock file, of any process) holds it
        NoFile,  // the file whose lock was asked for is not there; nothing is held
        Refused  // the lock folder or file is not the program's own (Refusal says why)
    };

    TRunLock() = default;
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // The lock of the file or folder at path, tried once without waiting: the lock file
    // "<kind>-<device>-<inode>.lock" of the program folder's lock folder, so a path that names
    // the same file another way shares it. A taken lock stays on the file path names when the
    // lock is granted: a file moved away or replaced meanwhile is looked up again (a new file
    // there is new work; no file there is no work).
    TOutcome Take(const QString& programFolder, const QString& kind, const QString& path);
    bool Holds() const { return FFd >= 0; }
    // Why the last Take was refused.
    const QString& Refusal() const { return FRefusal; }
    // The lock folder of a program folder.
    static QString LockFolder(const QString& programFolder);
    // The lock file's name for a file's device and inode.
    static QString LockName(const QString& kind, unsigned long long device, unsigned long long inode);
    // Frees the lock at once (the destructor does the same) and removes its lock file.
    void Release();

private:
    // The lock file name of the lock folder: Taken, Held or Refused.
    TOutcome TakeNamed(const QString& folder, const QString& name);
    TOutcome Refuse(const QString& why);

    int FDirFd = -1;
    int FFd = -1;
    QByteArray FName;
    QString FRefusal;
};
