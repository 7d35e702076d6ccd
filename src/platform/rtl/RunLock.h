#pragma once
// A lock that one run of the program holds on a file for as long as the object lives, so that
// a second run of the same work (a timer that overlaps itself, two timers on one folder) leaves
// it alone instead of doing it again. It is an exclusive flock on an open descriptor of the
// file: the kernel frees it when the descriptor closes, also when the run dies.

#include <QString>

class TRunLock {
public:
    enum class TOutcome {
        Taken, // this object holds the lock now
        Held,  // another open of the file (of any process) holds it
        NoFile // the file does not exist (or cannot be opened); nothing is held
    };

    TRunLock() = default;
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    // Tries once, without waiting. With create, a missing file is made (mode 0600), so the lock
    // file of a folder needs no set-up. A taken lock stays on the file that path names when the
    // lock is granted: a file moved away or replaced meanwhile is opened again under its name.
    TOutcome Take(const QString& path, bool create);
    bool Holds() const { return FFd >= 0; }
    // Frees the lock at once (the destructor does the same).
    void Release();

private:
    int FFd = -1;
};
