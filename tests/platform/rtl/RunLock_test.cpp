// The run lock's file is opened without following a link: a link planted at the lock file's own
// name (to a file of the account's, to a name not there yet, or a second hard link) refuses the
// take and leaves the link and what it leads to as they were.
#include "CallDeadline.h"
#include "RunLock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class RunLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Work = Dir.filePath("work.txt");
        QFile f(Work);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("work");
    }
    // The lock file's path that a take of Work reaches.
    QString LockPath() const
    {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(Work).constData(), &st), 0);
        return TRunLock::LockFolder(Dir.path()) + u'/' + TRunLock::LockName("job", st.st_dev, st.st_ino);
    }
    QTemporaryDir Dir;
    QString Work;
};

TEST_F(RunLockTest, ATakeHoldsTheLockAndASecondRunFindsItHeld)
{
    TRunLock first, second;
    ASSERT_EQ(first.Take(Dir.path(), "job", Work), TRunLock::TOutcome::Taken) << first.Refusal().toStdString();
    EXPECT_TRUE(QFileInfo(LockPath()).isFile());
    EXPECT_EQ(second.Take(Dir.path(), "job", Work), TRunLock::TOutcome::Held);
    first.Release();
    EXPECT_FALSE(QFileInfo::exists(LockPath()));
    EXPECT_EQ(second.Take(Dir.path(), "job", Work), TRunLock::TOutcome::Taken);
}

TEST_F(RunLockTest, ALinkPlantedAtTheLockFilesNameIsRefusedAndLeftAsItWas)
{
    enum class TPlant { LinkToAFile, LinkToANameNotThere, HardLink };
    for (const TPlant plant : {TPlant::LinkToAFile, TPlant::LinkToANameNotThere, TPlant::HardLink}) {
        SCOPED_TRACE(int(plant));
        const QString lock = LockPath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(lock).path()));
        ASSERT_TRUE(QFile::setPermissions(QFileInfo(lock).path(),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString target = Dir.filePath("target.txt");
        QFile::remove(target);
        QFile::remove(lock);
        if (plant != TPlant::LinkToANameNotThere) {
            QFile t(target);
            ASSERT_TRUE(t.open(QIODevice::WriteOnly));
            t.write("kept");
        }
        const QByteArray from = QFile::encodeName(target), at = QFile::encodeName(lock);
        ASSERT_EQ(plant == TPlant::HardLink ? ::link(from.constData(), at.constData())
                                            : ::symlink(from.constData(), at.constData()),
                  0);

        // A take waits on nothing (a lock held elsewhere is Held at once); one that opened the
        // link's target would find the name leading elsewhere and look again without end.
        TRunLock run;
        const TRunLock::TOutcome taken = EndsWithin(std::chrono::seconds(0), std::chrono::seconds(20),
                                                    "the take of the run lock at a planted link",
                                                    [&] { return run.Take(Dir.path(), "job", Work); });
        EXPECT_EQ(taken, TRunLock::TOutcome::Refused);
        EXPECT_FALSE(run.Holds());
        EXPECT_TRUE(run.Refusal().contains(lock)) << run.Refusal().toStdString();
        run.Release();

        // The link is still there and what it leads to is untouched, or not made.
        struct stat st {};
        ASSERT_EQ(::lstat(at.constData(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), plant != TPlant::HardLink);
        if (plant == TPlant::LinkToANameNotThere) {
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            QFile t(target);
            ASSERT_TRUE(t.open(QIODevice::ReadOnly));
            EXPECT_EQ(t.readAll(), "kept");
            EXPECT_EQ(QFileInfo(target).size(), 4);
        }
        QFile::remove(lock);
    }
}

} // namespace
