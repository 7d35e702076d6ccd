// The folders the program makes in a folder others write: the working folder of the claims and
// each run's folder in it are the program account's alone whatever the umask; Success/ and
// Fail/ keep the umask's mode, for the share's group to read.

#include "RealFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
}

// The process's umask for the guard's life.
struct TUmask {
    mode_t Before;
    explicit TUmask(mode_t m) : Before(::umask(m)) {}
    ~TUmask() { ::umask(Before); }
};

} // namespace

TEST(RealFolder, TheClaimFoldersAreTheAccountsOwnUnderAGroupUmask)
{
    QTemporaryDir drop;
    ASSERT_TRUE(drop.isValid());
    const TUmask umask(002);
    QString why;
    const int dropFd = OpenFolder(drop.path(), why);
    ASSERT_GE(dropFd, 0) << why.toStdString();
    const int work = OpenOwnSubfolder(dropFd, QLatin1String(kClaimFolder), why);
    ASSERT_GE(work, 0) << why.toStdString();
    const int run = OpenOwnSubfolder(work, QStringLiteral("run1"), why);
    ASSERT_GE(run, 0) << why.toStdString();
    const int success = OpenOwnSubfolder(dropFd, QStringLiteral("Success"), why);
    ASSERT_GE(success, 0) << why.toStdString();
    EXPECT_EQ(ModeOf(drop.path() + "/.qvp_work"), mode_t(0700));
    EXPECT_EQ(ModeOf(drop.path() + "/.qvp_work/run1"), mode_t(0700));
    EXPECT_EQ(ModeOf(drop.path() + "/Success"), mode_t(0775));
    for (int fd : {run, work, success})
        ::close(fd);

    // Found wider (an earlier build's, or one made under another umask), they are narrowed, and
    // the run goes on; Success/ is left as it is.
    ASSERT_EQ(::chmod(QFile::encodeName(drop.path() + "/.qvp_work").constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(drop.path() + "/.qvp_work/run1").constData(), 0770), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(drop.path() + "/Success").constData(), 0777), 0);
    const int again = OpenOwnSubfolder(dropFd, QLatin1String(kClaimFolder), why);
    ASSERT_GE(again, 0) << why.toStdString();
    const int runAgain = OpenOwnSubfolder(again, QStringLiteral("run1"), why);
    ASSERT_GE(runAgain, 0) << why.toStdString();
    const int successAgain = OpenOwnSubfolder(dropFd, QStringLiteral("Success"), why);
    ASSERT_GE(successAgain, 0) << why.toStdString();
    EXPECT_EQ(ModeOf(drop.path() + "/.qvp_work"), mode_t(0700));
    EXPECT_EQ(ModeOf(drop.path() + "/.qvp_work/run1"), mode_t(0700));
    EXPECT_EQ(ModeOf(drop.path() + "/Success"), mode_t(0777));
    for (int fd : {runAgain, again, successAgain, dropFd})
        ::close(fd);
}
