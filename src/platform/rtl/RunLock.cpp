#include "RunLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TRunLock::~TRunLock()
{
    Release();
}

void TRunLock::Release()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

TRunLock::TOutcome TRunLock::Take(const QString& path, bool create)
{
    Release();
    const QByteArray name = QFile::encodeName(path);
    // A run that moves the file away when it is done frees the lock after the move: a run that
    // opened the old file in between is granted a lock on a file no longer under the name, and
    // opens the name again (a new file there is new work; no file there is no work).
    for (;;) {
        const int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
        const int fd = ::open(name.constData(), flags, 0600);
        if (fd < 0)
            return TOutcome::NoFile;
        int r;
        do
            r = ::flock(fd, LOCK_EX | LOCK_NB);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            const int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? TOutcome::Held : TOutcome::NoFile;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            FFd = fd;
            return TOutcome::Taken;
        }
        ::close(fd);
        if (::access(name.constData(), F_OK) != 0 && !create)
            return TOutcome::NoFile;
    }
}
