#include "RunLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

TRunLock::~TRunLock()
{
    Release();
}

void TRunLock::Release()
{
    if (FFd >= 0) {
        // Removed while still held: a run that opened the file meanwhile finds, once granted the
        // lock, that the name no longer leads to it and opens the name again; so no two runs
        // hold locks on two files of one name.
        ::unlinkat(FDirFd, FName.constData(), 0);
        ::close(FFd);
    }
    FFd = -1;
    if (FDirFd >= 0)
        ::close(FDirFd);
    FDirFd = -1;
}

QString TRunLock::LockFolder(const QString& programFolder)
{
    // No folder given is the current one, as for the program's other files below it.
    QString folder = programFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral(".qvp_locks");
}

QString TRunLock::LockName(const QString& kind, unsigned long long device, unsigned long long inode)
{
    return QStringLiteral("%1-%2-%3.lock").arg(kind).arg(device).arg(inode);
}

TRunLock::TOutcome TRunLock::Refuse(const QString& why)
{
    Release();
    FRefusal = why;
    return TOutcome::Refused;
}

TRunLock::TOutcome TRunLock::Take(const QString& programFolder, const QString& kind, const QString& path)
{
    Release();
    FRefusal.clear();
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        struct stat before {};
        if (::stat(name.constData(), &before) != 0)
            return TOutcome::NoFile;
        const TOutcome taken =
            TakeNamed(LockFolder(programFolder), LockName(kind, before.st_dev, before.st_ino));
        if (taken != TOutcome::Taken)
            return taken;
        struct stat now {};
        if (::stat(name.constData(), &now) == 0 && now.st_dev == before.st_dev && now.st_ino == before.st_ino)
            return TOutcome::Taken;
        // The file was moved or replaced before the lock was granted: look again.
        Release();
    }
}

TRunLock::TOutcome TRunLock::TakeNamed(const QString& folder, const QString& name)
{
    const QByteArray dir = QFile::encodeName(folder);
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return Refuse(QStringLiteral("The lock folder ") + folder + QStringLiteral(" cannot be made: ")
                      + SystemReason(errno));
    FDirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat d {};
    if (FDirFd < 0 || ::fstat(FDirFd, &d) != 0)
        return Refuse(QStringLiteral("The lock folder ") + folder + QStringLiteral(" cannot be opened as a folder: ")
                      + SystemReason(errno));
    if (d.st_uid != ::geteuid() || (d.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Refuse(QStringLiteral("The lock folder ") + folder
                      + QStringLiteral(" is not a folder of this account that only it may write (it must be "
                                       "mode 0700)"));
    FName = QFile::encodeName(name);
    const QString file = folder + u'/' + name;
    for (;;) {
        const int fd = ::openat(FDirFd, FName.constData(),
                                O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0)
            return Refuse(QStringLiteral("The lock file ") + file + QStringLiteral(" cannot be opened: ")
                          + SystemReason(errno));
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid() || held.st_nlink != 1) {
            ::close(fd);
            return Refuse(QStringLiteral("The lock file ") + file
                          + QStringLiteral(" is not a plain file of this account with one link"));
        }
        int r;
        do
            r = ::flock(fd, LOCK_EX | LOCK_NB);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) {
                ::close(FDirFd);
                FDirFd = -1;
                return TOutcome::Held;
            }
            return Refuse(QStringLiteral("The lock file ") + file + QStringLiteral(" cannot be locked: ")
                          + SystemReason(err));
        }
        // Granted: the file must still be the one of its name (the run that held it removes it
        // when it is done).
        struct stat named {};
        if (::fstatat(FDirFd, FName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino) {
            FFd = fd;
            return TOutcome::Taken;
        }
        ::close(fd);
    }
}
