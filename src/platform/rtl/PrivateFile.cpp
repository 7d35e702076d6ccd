#include "PrivateFile.h"

#include "Errors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& path, int error)
{
    throw EQvError(QStringLiteral("Cannot write file \"%1\". %2")
                       .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

int WriteAllBytes(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno ? errno : EIO;
        }
        p += n;
        left -= n;
    }
    return 0;
}

void WritePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    // A hidden name beside the target, so the rename stays on one file system.
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName())
                      + QByteArrayLiteral(".XXXXXX");
    // mkostemp creates the name exclusively with mode 0600.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(path, errno);
    int error = WriteAllBytes(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno ? errno : EIO;
    if (::close(fd) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error == 0 && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno ? errno : EIO;
    if (error != 0) {
        ::unlink(temp.constData());
        Fail(path, error);
    }
}

bool IsBaseFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
           && !name.contains(u'\\');
}
