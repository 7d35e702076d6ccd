/*
 * Drives the file, folder, network path, process and identity helpers of TGeneralFunctions against
 * real files, locks and child processes. The fixture makes a temporary home the program folder,
 * sends the log to a file there and rebinds the trace callback to a list in memory, so a test can
 * check the return value, the disk, the log text and the traced lines together. Many tests loop
 * over a table of cases, with SCOPED_TRACE naming the row that failed. Times, locks and user data
 * come from POSIX and Linux calls, so the code needs a platform that has them.
 */
#include "uGeneralFunctions.h"

#include "Errors.h"
#include "Format.h"
#include "TestHome.h"
#include "uCompress.h"
#include "uDoDebug.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FilesTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // StartPath carries a trailing slash here, and the rapid-import test keeps to that when it
        // sets another one.
        gf.StartPath = Home() + QLatin1Char('/');
        gf.Qvp_logstr = QStringLiteral("01/02/2024 10:00:00 :admin");
        gf.DoDebug->Qvp_logfname = HomePath(QStringLiteral("errors.log"));
        // Traced lines land in the fixture's list, in order, instead of a file. Capturing this is
        // sound because gf and trace are members of the same fixture.
        gf.DoDebug->Msg = [this](const QString& s) { trace << s; };
    }

    // Empty when the log does not exist, so an empty result means that nothing was logged. Latin-1
    // is enough for decoding because the texts looked for are plain ASCII.
    QString LogText() const
    {
        QFile f(HomePath(QStringLiteral("errors.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // Creates the folder with any missing parents and returns its full path; a folder that already
    // exists is left as it is.
    QString Folder(const QString& relative) const
    {
        QDir().mkpath(HomePath(relative));
        return HomePath(relative);
    }

    // Sets the last-write time of a file or folder, in seconds since 1970.
    static void SetTime(const QString& path, qint64 secs)
    {
        // Entry 0 is the access time and entry 1 the modification time; both get the same whole
        // second. A failed ASSERT leaves only this helper, and the calling test goes on with the
        // time unset.
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(secs);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
    }

    TGeneralFunctions gf;
    QStringList trace;
};

// ---- Names and small files -------------------------------------------------------------------

TEST_F(FilesTest, CompressedFileNamesStartWithLowerCaseMark)
{
    // The mark counts only at the start of the last path part. "/c__data/orders.xml" has it in a
    // folder name and "xc__orders.xml" one letter in, so both are false.
    const struct {
        const char* name;
        bool compressed;
    } cases[] = {
        {"/data/c__orders.xml", true}, {"/data/C__orders.xml", false}, {"c__orders.xml", true},
        {"c__", true},                 {"/c__data/orders.xml", false}, {"/data/xc__orders.xml", false},
        {"/data/c_orders.xml", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gf.CheckIfCompressedFile(QString::fromLatin1(c.name)), c.compressed);
    }
}

TEST_F(FilesTest, DeCompressFileWritesThePlainFileBesideIt)
{
    const QByteArray plain = "<root><a>orders</a></root>";
    const QString packed = WriteHomeFile(QStringLiteral("in/c__orders.xml"), TCompress::Compress(plain));
    const QString target = gf.DeCompressFile(packed);
    EXPECT_EQ(target, HomePath(QStringLiteral("in/orders.xml")));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), plain);
    EXPECT_TRUE(QFile::exists(packed)); // left in place

    const QString missing = HomePath(QStringLiteral("in/c__missing.xml"));
    // With nothing to unpack the argument comes back unchanged, and no empty target is left
    // behind.
    EXPECT_EQ(gf.DeCompressFile(missing), missing);
    EXPECT_FALSE(QFile::exists(HomePath(QStringLiteral("in/missing.xml"))));
}

TEST_F(FilesTest, DeCompressFileOfADamagedFileLeavesNoStaleTarget)
{
    // The explicit length keeps the zero bytes, at the first of which the text would otherwise
    // end: 4 leading bytes, 15 of text and the literal's closing zero make 20.
    const QString packed = WriteHomeFile(QStringLiteral("in/c__bad.xml"), QByteArray("\x10\0\0\0not zlib at all", 20));
    const QString stale = WriteHomeFile(QStringLiteral("in/bad.xml"), "an older bad.xml");
    // The target name is returned even though unpacking fails; the absent file and the log entry
    // are what show the failure. The older target must go, or a caller would read it as the fresh
    // result.
    EXPECT_EQ(gf.DeCompressFile(packed), stale);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(LogText().contains(gf.Qvp_logstr + QStringLiteral("\\uGeneralFunctions\\DeCompressFile - ")));
}

TEST_F(FilesTest, ReadFileNameSplitsAtTheLastSeparator)
{
    // Either slash can separate, and the later one wins. A separator in the last position is not a
    // split point: "/home/q/" splits before "q/", giving folder "/home/". If that leaves no
    // earlier separator, as in "a/", the name is empty and the folder argument is not written.
    const struct {
        const char* path;
        const char* name;
        const char* folder; // "<kept>" when the argument is left alone
    } cases[] = {
        {"C:\\data\\a.txt", "a.txt", "C:\\data\\"},
        {"a.txt", "a.txt", "<kept>"},
        {"C:\\data\\", "data\\", "C:\\"},
        {"/home/q/a.txt", "a.txt", "/home/q/"},
        {"/home/q/", "q/", "/home/"},
        {"/data\\mixed/a.txt", "a.txt", "/data\\mixed/"},
        {"a/", "", "<kept>"},
        {"/", "", "<kept>"},
        {"", "", "<kept>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The marker text shows whether the call wrote to its output argument at all; an empty
        // start value could not tell "untouched" from "set to empty".
        QString folder = QStringLiteral("<kept>");
        EXPECT_EQ(gf.ReadFileName(QString::fromLatin1(c.path), folder), QString::fromLatin1(c.name));
        EXPECT_EQ(folder, QString::fromLatin1(c.folder));
    }
}

TEST_F(FilesTest, ReadListFileFindsTheFirstLineOfAKey)
{
    // Keys ignore case and the first match wins, so "alpha" gives 1 and not 3. The line is cut at
    // its first equals sign, so "beta=two=2" gives "two=2". A line without one yields an empty
    // value, the same as an unknown key.
    const QString path = WriteHomeFile(QStringLiteral("list.txt"), "Alpha=1\r\nbeta=two=2\r\nalpha=3\r\nnoequals\r\n");
    const struct {
        const char* key;
        const char* value;
    } cases[] = {{"alpha", "1"}, {"BETA", "two=2"}, {"gamma", ""}, {"noequals", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(gf.ReadListFile(path, QString::fromLatin1(c.key)), QString::fromLatin1(c.value));
    }
    EXPECT_EQ(gf.ReadListFile(HomePath(QStringLiteral("none.txt")), QStringLiteral("alpha")), QString());
}

TEST_F(FilesTest, IniValuesLiveInTheProgramFolder)
{
    gf.IWrite(QStringLiteral("my.ini"), QStringLiteral("Context"), QStringLiteral("Key"), QStringLiteral("value 1"));
    EXPECT_TRUE(QFile::exists(HomePath(QStringLiteral("my.ini"))));
    // Section and key are matched without regard to case: written as Context and Key, read back as
    // context and KEY.
    EXPECT_EQ(gf.IRead(QStringLiteral("my.ini"), QStringLiteral("context"), QStringLiteral("KEY")),
              QStringLiteral("value 1"));
    EXPECT_EQ(gf.IRead(QStringLiteral("my.ini"), QStringLiteral("context"), QStringLiteral("other")), QString());
    EXPECT_EQ(gf.IRead(QStringLiteral("none.ini"), QStringLiteral("context"), QStringLiteral("KEY")), QString());

    // This file really holds k=v, so an empty answer for "sub/x.ini" shows that the name was
    // refused and not that the value was missing.
    WriteHomeFile(QStringLiteral("sub/x.ini"), "[c]\r\nk=v\r\n");
    // Only a bare file name is accepted, which keeps ini files inside the program folder. For
    // other names writing throws, while reading quietly gives an empty string.
    for (const char* name : {"../x.ini", "sub/x.ini", "/etc/x.ini", "", ".", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(gf.IWrite(QString::fromLatin1(name), QStringLiteral("c"), QStringLiteral("k"), QStringLiteral("w")),
                     EQvError);
        EXPECT_EQ(gf.IRead(QString::fromLatin1(name), QStringLiteral("c"), QStringLiteral("k")), QString());
    }
}

// ---- Sizes and lists --------------------------------------------------------------------------

TEST_F(FilesTest, FileSizeSumsTheMatchingFiles)
{
    // The sizes differ so that each sum names its files: 35 is 10 + 20 + 5, hidden file included,
    // and the 40 bytes in the subfolder would show at once if they were counted.
    WriteHomeFile(QStringLiteral("f/a.txt"), QByteArray(10, 'a'));
    WriteHomeFile(QStringLiteral("f/b.dat"), QByteArray(20, 'b'));
    WriteHomeFile(QStringLiteral("f/.hidden"), QByteArray(5, 'h'));
    WriteHomeFile(QStringLiteral("f/sub/c.txt"), QByteArray(40, 'c'));
    const struct {
        const char* relative;
        qint64 size;
    } cases[] = {
        {"f", 35},          // a folder: the files directly inside it
        {"f/", 35},
        {"f/*.*", 35},
        {"f/*.TXT", 10},    // patterns ignore case
        {"f/a.txt", 10},
        {"f/?.dat", 20},
        {"f/*.zip", 0},
        {"missing", 0},
        {"f/a.txt/", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(gf.FileSize(HomePath(QString::fromLatin1(c.relative))), c.size);
    }
}

TEST_F(FilesTest, FileSizeCountsBeyondTwoGigabytes)
{
    const QString path = WriteHomeFile(QStringLiteral("big/a.bin"), QByteArray());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The cast comes before the shift because 3 << 30, or 3221225472, does not fit a 32-bit int,
    // whose largest value is 2147483647. Resizing an empty file normally makes it sparse, so
    // little disk space is used.
    const qint64 three = qint64(3) << 30;
    if (!f.resize(three))
        GTEST_SKIP() << "the file system cannot hold a sparse file of 3 GiB";
    f.close();
    // A second small file checks that the running total is 64-bit too, and not only the size of a
    // single file.
    WriteHomeFile(QStringLiteral("big/b.bin"), QByteArray(7, 'b'));
    EXPECT_EQ(gf.FileSize(HomePath(QStringLiteral("big"))), three + 7);
}

TEST_F(FilesTest, SortedFileListIsOldestFirstToTwoSeconds)
{
    // Being even, base opens a 2-second step: 1700000000 and 1700000001 both halve to 850000000.
    // So a.sql, one second newer than b.sql, ties with it and goes first by name.
    const qint64 base = 1700000000; // an even second
    const struct {
        const char* name;
        qint64 offset;
    } files[] = {{"b.sql", 0}, {"a.sql", 1}, {"c.sql", -500}, {"D.sql", 1000}, {"x.txt", -900}, {"readme", 2000}};
    for (const auto& f : files) {
        const QString path = WriteHomeFile(QStringLiteral("s/") + QString::fromLatin1(f.name), "x");
        SetTime(path, base + f.offset);
    }
    QDir().mkpath(HomePath(QStringLiteral("s/sub")));
    // The folder gets its own place in the time order, between b.sql and D.sql, since folders are
    // listed along with files. Its time is set last because creating it stamps it with the
    // present.
    SetTime(HomePath(QStringLiteral("s/sub")), base + 500);

    // Both "*.*" and "readme.*" also match names without a dot, and matching ignores case, so
    // "*.SQL" finds the lower-case files.
    const struct {
        const char* pattern;
        const char* names;
    } cases[] = {
        // a.sql and b.sql fall into one 2-second step and keep name order.
        {"s/*.*", "x.txt,c.sql,a.sql,b.sql,sub,D.sql,readme"},
        {"s/*", "x.txt,c.sql,a.sql,b.sql,sub,D.sql,readme"},
        {"s/*.SQL", "c.sql,a.sql,b.sql,D.sql"},
        {"s/readme.*", "readme"},
        {"s/sub", "sub"},
        {"s/nothing*", ""},
        {"missing/*.*", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        TStringList fl;
        // A leftover entry shows that the list is cleared on each call, even when the pattern
        // matches nothing or the folder is missing.
        fl.Add(QStringLiteral("stale"));
        gf.GetSortedFileList(fl, HomePath(QString::fromLatin1(c.pattern)));
        EXPECT_EQ(fl.CommaText(), QString::fromLatin1(c.names));
    }
}

// ---- Deleting ---------------------------------------------------------------------------------

TEST_F(FilesTest, IsDirectoryEmptyIgnoresAndRemovesThumbsDb)
{
    // Thumbs.db is recognised in either spelling and does not make a folder count as filled; a
    // hidden file or a subfolder does.
    const struct {
        const char* name;
        std::vector<const char*> files;
        const char* folder; // a subfolder to create, or nullptr
        bool empty;
    } cases[] = {
        {"nothing", {}, nullptr, true},
        {"only thumbs", {"Thumbs.db"}, nullptr, true},
        {"thumbs and a file", {"thumbs.db", "x.txt"}, nullptr, false},
        {"hidden file", {".x"}, nullptr, false},
        {"subfolder", {}, "sub", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = Folder(QStringLiteral("e/") + QString::fromLatin1(c.name));
        for (const char* f : c.files)
            WriteHomeFile(QStringLiteral("e/%1/%2").arg(QString::fromLatin1(c.name), QString::fromLatin1(f)), "x");
        if (c.folder)
            QDir().mkpath(dir + QLatin1Char('/') + QString::fromLatin1(c.folder));
        EXPECT_EQ(gf.IsDirectoryEmpty(dir), c.empty);
        // For folders reported empty, the disk is checked as well: the ignored Thumbs.db must be
        // gone, or removing the folder afterwards would fail. The Hidden and System flags are
        // needed because QDir otherwise passes over dot files.
        if (c.empty) {
            EXPECT_TRUE(QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        }
    }
    EXPECT_TRUE(gf.IsDirectoryEmpty(HomePath(QStringLiteral("missing"))));
}

TEST_F(FilesTest, DeleteDirectoriesClimbsWhileFoldersAreEmpty)
{
    // The climb goes on through each parent that has become empty. Without this file the home
    // folder would be empty once "a" is gone, and could be removed too.
    WriteHomeFile(QStringLiteral("keep.txt"), "the program folder is not empty");

    Folder(QStringLiteral("a/b/c"));
    gf.DeleteDirectories(HomePath(QStringLiteral("a/b/c")));
    EXPECT_FALSE(QFileInfo::exists(HomePath(QStringLiteral("a"))));
    EXPECT_TRUE(QFileInfo::exists(Home()));

    Folder(QStringLiteral("p/q/r"));
    WriteHomeFile(QStringLiteral("p/other.txt"), "x");
    // A trailing slash makes no difference. The climb removes r and then q, and stops at p because
    // of other.txt.
    gf.DeleteDirectories(HomePath(QStringLiteral("p/q/r/")));
    EXPECT_FALSE(QFileInfo::exists(HomePath(QStringLiteral("p/q"))));
    EXPECT_TRUE(QFileInfo::exists(HomePath(QStringLiteral("p/other.txt"))));

    WriteHomeFile(QStringLiteral("m/n/file.txt"), "x");
    gf.DeleteDirectories(HomePath(QStringLiteral("m/n")));
    EXPECT_TRUE(QFileInfo::exists(HomePath(QStringLiteral("m/n/file.txt"))));

    // A missing folder and an empty path must simply return.
    gf.DeleteDirectories(HomePath(QStringLiteral("missing/x")));
    gf.DeleteDirectories(QString());
}

TEST_F(FilesTest, DeleteFilesFromFolderByPatternKeepsFolders)
{
    for (const char* f : {"d/a.tmp", "d/B.TMP", "d/c.txt", "d/sub.tmp/inner.txt"})
        WriteHomeFile(QString::fromLatin1(f), "x");
    // B.TMP goes as well, since case is ignored. The folder sub.tmp matches the pattern but stays,
    // with the file inside it.
    gf.DeleteFilesFromFolder(HomePath(QStringLiteral("d/*.tmp")));
    TStringList left;
    gf.GetSortedFileList(left, HomePath(QStringLiteral("d/*")));
    // The list arrives ordered by time, and entries created moments apart could come in either
    // order, so it is sorted by name before comparing.
    left.Sort();
    EXPECT_EQ(left.CommaText(), QStringLiteral("c.txt,sub.tmp"));

    gf.DeleteFilesFromFolder(HomePath(QStringLiteral("d/c.txt")));
    EXPECT_FALSE(QFile::exists(HomePath(QStringLiteral("d/c.txt"))));
    // Named outright instead of matched by a pattern, a folder is removed together with its
    // content.
    gf.DeleteFilesFromFolder(HomePath(QStringLiteral("d/sub.tmp")));
    EXPECT_FALSE(QFileInfo::exists(HomePath(QStringLiteral("d/sub.tmp"))));
    gf.DeleteFilesFromFolder(HomePath(QStringLiteral("missing/*.*")));
    EXPECT_TRUE(QFileInfo::exists(HomePath(QStringLiteral("d"))));
}

TEST_F(FilesTest, DeleteStructureResourceRemovesResAndClsOfTheApplication)
{
    for (const char* f : {"Structures/sales/a.res", "Structures/sales/b.cls", "Structures/sales/C.RES",
                          "Structures/sales/d.xml", "Structures/sales/e.res.bak", "Structures/other/f.res",
                          "top.res"})
        WriteHomeFile(QString::fromLatin1(f), "x");
    // A folder whose name ends in .res must survive, as only files are deleted. Likewise e.res.bak
    // stays, because .res is not its final extension.
    QDir().mkpath(HomePath(QStringLiteral("Structures/sales/g.res")));
    gf.AppName = QStringLiteral("sales");
    gf.DeleteStructureResource();
    TStringList left;
    gf.GetSortedFileList(left, HomePath(QStringLiteral("Structures/sales/*.*")));
    left.Sort();
    EXPECT_EQ(left.CommaText(), QStringLiteral("d.xml,e.res.bak,g.res"));
    EXPECT_TRUE(QFile::exists(HomePath(QStringLiteral("Structures/other/f.res"))));

    // A name that leaves the Structures folder deletes nothing.
    for (const char* name : {"..", ".", "", "../Structures/other"}) {
        SCOPED_TRACE(name);
        // The two files checked below are witnesses: ".." would lead to top.res in the home
        // folder, and "../Structures/other" to f.res in another application's folder.
        gf.AppName = QString::fromLatin1(name);
        gf.DeleteStructureResource();
        EXPECT_TRUE(QFile::exists(HomePath(QStringLiteral("top.res"))));
        EXPECT_TRUE(QFile::exists(HomePath(QStringLiteral("Structures/other/f.res"))));
    }
}

TEST_F(FilesTest, ReadOnlyFiles)
{
    const QString writable = WriteHomeFile(QStringLiteral("w.txt"), "x");
    const QString readOnly = WriteHomeFile(QStringLiteral("r.txt"), "x");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QString missing = HomePath(QStringLiteral("missing.txt"));

    EXPECT_FALSE(gf.FileIsReadOnly(writable));
    EXPECT_TRUE(gf.FileIsReadOnly(readOnly));
    // A missing file is reported as read-only, which DeleteReadOnlyFile goes by as well.
    // RemoveReadOnly tells the cases apart: false for a missing file, true for one that was
    // writable all along.
    EXPECT_TRUE(gf.FileIsReadOnly(missing));

    EXPECT_TRUE(gf.RemoveReadOnly(writable));
    EXPECT_FALSE(gf.RemoveReadOnly(missing));
    EXPECT_TRUE(gf.RemoveReadOnly(readOnly));
    EXPECT_FALSE(gf.FileIsReadOnly(readOnly));
    // The other permissions are kept.
    EXPECT_TRUE(QFileInfo(readOnly).permissions() & QFileDevice::ReadOther);
    // Write access is not handed to everyone when the read-only state is lifted.
    EXPECT_FALSE(QFileInfo(readOnly).permissions() & QFileDevice::WriteOther);
}

TEST_F(FilesTest, DeleteReadOnlyFileTracesEachStep)
{
    const QString readOnly = WriteHomeFile(QStringLiteral("r.txt"), "x");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    gf.DeleteReadOnlyFile(readOnly);
    EXPECT_FALSE(QFile::exists(readOnly));
    // The whole list is compared, so both the order of the steps and the absence of further lines
    // are checked.
    EXPECT_EQ(trace, QStringList({QStringLiteral("Removing ReadOnly mode from the file"),
                                  QStringLiteral("Deleting the file again"),
                                  QStringLiteral("File has been deleted successfully.")}));

    // A writable file is not the business of this routine.
    trace.clear();
    const QString writable = WriteHomeFile(QStringLiteral("w.txt"), "x");
    gf.DeleteReadOnlyFile(writable);
    EXPECT_TRUE(QFile::exists(writable));
    EXPECT_TRUE(trace.isEmpty());

    // A missing file counts as read-only, so its failed delete is traced and logged.
    trace.clear();
    const QString missing = HomePath(QStringLiteral("missing.txt"));
    gf.DeleteReadOnlyFile(missing);
    // The first two steps are traced as for a real file, then two lines report the failure, which
    // makes four. The ASSERT guards the at() calls, which need those positions to exist.
    ASSERT_EQ(trace.size(), 4);
    EXPECT_EQ(trace.at(2), QStringLiteral("Error while deleting file ") + missing);
    EXPECT_TRUE(trace.at(3).startsWith(QStringLiteral("Error : ")));
    // This entry opens with the routine's name, without the Qvp_logstr prefix that the
    // DeCompressFile and ConnectMap entries carry.
    EXPECT_TRUE(LogText().startsWith(QStringLiteral("uGeneralFunction\\DeleteReadOnlyFile - Error : ")));
}

TEST_F(FilesTest, IsFileInUseSeesExclusiveLocks)
{
    const QString path = WriteHomeFile(QStringLiteral("locked.dat"), "x");
    const QByteArray native = QFile::encodeName(path);
    EXPECT_FALSE(gf.IsFileInUse(HomePath(QStringLiteral("missing.dat"))));
    EXPECT_FALSE(gf.IsFileInUse(path));

    // Another open of the file holding it exclusively, as a program writing it does.
    const int holder = ::open(native.constData(), O_RDWR);
    ASSERT_GE(holder, 0);
    EXPECT_FALSE(gf.IsFileInUse(path)); // open, but shared
    // A flock lock belongs to the open file description, not to the process. IsFileInUse opens the
    // file anew, so it meets the lock although both run in this one process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_TRUE(gf.IsFileInUse(path));
    ::flock(holder, LOCK_UN);
    EXPECT_FALSE(gf.IsFileInUse(path));

    // The word struct is required because the function flock hides the type of the same name.
    // Zeroed start and length fields mean the whole file from its beginning.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // An open-file-description lock is used because a classic F_SETLK lock is owned by the process
    // and would not conflict with a check made from the same process.
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    EXPECT_TRUE(gf.IsFileInUse(path));
    ::close(holder); // releases the lock
    EXPECT_FALSE(gf.IsFileInUse(path));

    // A folder cannot be opened for writing.
    EXPECT_TRUE(gf.IsFileInUse(Home()));
}

// ---- Network drives ---------------------------------------------------------------------------

TEST_F(FilesTest, AccessiblePathWithoutCredentialsIsTrueAndSilent)
{
    // Mapping takes both a user name and a password. If either is empty the answer is true at
    // once, so true does not prove that the path can be reached.
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{"", ""}, {"user", ""}, {"", "secret"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        gf.sMapUserName = QString::fromLatin1(c.user);
        gf.sMapPassword = QString::fromLatin1(c.password);
        EXPECT_TRUE(gf.IsAccessiblePath(QStringLiteral("//server/share/reports")));
    }
    EXPECT_TRUE(trace.isEmpty());
    EXPECT_TRUE(LogText().isEmpty());
}

TEST_F(FilesTest, PathsNeedingAMappingFailClearly)
{
    // With both credentials set the path is really examined, unlike in the test above.
    gf.sMapUserName = QStringLiteral("reports");
    gf.sMapPassword = QStringLiteral("S3cr3t-pw");

    // Reachable as it stands (a local folder or a share the system has mounted).
    EXPECT_TRUE(gf.IsAccessiblePath(Home() + QLatin1Char('/')));
    EXPECT_TRUE(LogText().isEmpty());

    // Covers a share in either slash style and a plain absolute path that does not exist; each
    // needs a mapping and ends in the same error.
    for (const char* path : {"//server/share/reports/", "\\\\server\\share", "/no/such/mount"}) {
        SCOPED_TRACE(path);
        try {
            gf.IsAccessiblePath(QString::fromLatin1(path));
            // Runs only if the call returned without throwing. An exception of another type is not
            // caught here and fails the test by itself.
            ADD_FAILURE() << "no error raised";
        } catch (const EQvError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Network drive mapping is not supported on this platform"));
        }
    }
    // The log names ConnectMap although the test called IsAccessiblePath: the inner routine writes
    // its entry, and the error then still reaches the caller.
    EXPECT_TRUE(LogText().contains(gf.Qvp_logstr + QStringLiteral(
                                                       "\\uGeneralFunctions\\ConnectMap - Network drive mapping is "
                                                       "not supported on this platform")));
    EXPECT_TRUE(trace.contains(QStringLiteral("IsAccessiblePath - Connecting to Network Drive Starts.")));
    // The password must show up in neither the log nor the trace, even when connecting fails.
    EXPECT_FALSE(LogText().contains(QStringLiteral("S3cr3t-pw")));
    EXPECT_FALSE(trace.join(QLatin1Char('\n')).contains(QStringLiteral("S3cr3t-pw")));

    // Nothing was mapped, so nothing is removed.
    trace.clear();
    EXPECT_FALSE(gf.DisconnectMap(QStringLiteral("//server/share"), false));
    EXPECT_FALSE(gf.DisconnectMap(QStringLiteral("//server/share"), true));
    EXPECT_TRUE(trace.isEmpty());
}

// ---- Program file and processes ---------------------------------------------------------------

TEST_F(FilesTest, VersionOfTheProgramFile)
{
    const QString exe = gf.GetRealExeName();
    EXPECT_EQ(exe, QCoreApplication::applicationFilePath());
    // The "Compiled on" text is built from the file's last modification time, so the expected
    // value is taken from the same source.
    const TDateTime written = QDateTimeToDateTime(QFileInfo(exe).lastModified());
    const QString compiled = QStringLiteral("[Compiled on ") + DateToStr(written) + QLatin1Char(' ') + TimeToStr(written);

    gf.AppVarComments = QStringLiteral("before");
    EXPECT_EQ(gf.GetVersion(exe),
              compiled + QStringLiteral("] [File Version : 11.0.0.0] [Product Version : 11.0.0.0][]"));
    // GetVersion also fills fields as a side effect: exeverno gets the file version, and
    // AppVarComments is overwritten with the empty comment seen in the final brackets.
    EXPECT_EQ(gf.exeverno, QStringLiteral("11.0.0.0"));
    EXPECT_EQ(gf.AppVarComments, QString());

    // Any other file has no version block: its date alone, and the fields keep their values.
    gf.exeverno = QStringLiteral("keep");
    gf.AppVarComments = QStringLiteral("keep");
    const QString other = WriteHomeFile(QStringLiteral("tool.bin"), "x");
    SetTime(other, 1700000000);
    const TDateTime otherWritten = QDateTimeToDateTime(QFileInfo(other).lastModified());
    EXPECT_EQ(gf.GetVersion(other),
              QStringLiteral("[Compiled on ") + DateToStr(otherWritten) + QLatin1Char(' ') + TimeToStr(otherWritten));
    // A missing file gives an empty text, without even the date part.
    EXPECT_EQ(gf.GetVersion(HomePath(QStringLiteral("missing.bin"))), QString());
    EXPECT_EQ(gf.exeverno, QStringLiteral("keep"));
    EXPECT_EQ(gf.AppVarComments, QStringLiteral("keep"));
}

TEST_F(FilesTest, ShellExecuteWaitsForTheProgramAndPassesArgumentsUnchanged)
{
    // False means that the program could not be started; how a started program ends does not
    // matter, as the last case shows.
    EXPECT_FALSE(gf.ShellExecute_WithInfo(HomePath(QStringLiteral("missing.sh"))));

    const QString out = HomePath(QStringLiteral("out.txt"));
    // The pause makes an early return visible, since out.txt would not exist yet when it is opened
    // below. The script writes its first two arguments, split by a bar, to the file named by the
    // third.
    const QString script =
        WriteHomeFile(QStringLiteral("run.sh"), "#!/bin/sh\nsleep 0.3\nprintf '%s|%s' \"$1\" \"$2\" > \"$3\"\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Nothing in an argument reaches a shell.
    const QString tricky = QStringLiteral("$(touch ") + HomePath(QStringLiteral("x")) + QStringLiteral("); c");
    EXPECT_TRUE(gf.ShellExecute_WithInfo(script, {QStringLiteral("a b"), tricky, out}));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "returned before the program ended";
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("a b|") + tricky);
    // Had a shell expanded the argument, its touch command would have created this file.
    EXPECT_FALSE(QFile::exists(HomePath(QStringLiteral("x"))));

    // The result does not depend on how the program ended.
    const QString failing = WriteHomeFile(QStringLiteral("fail.sh"), "#!/bin/sh\nexit 3\n");
    QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(gf.ShellExecute_WithInfo(failing));
}

TEST_F(FilesTest, ProcessExistsFindsRunningPrograms)
{
    // The test's own program is certain to be running, so no helper process is needed. It is found
    // by bare name, in other letter case and by full path; an empty name matches nothing.
    const QString exe = gf.GetRealExeName();
    const QString name = QFileInfo(exe).fileName();
    const struct {
        QString name;
        bool running;
    } cases[] = {
        {name, true},
        {name.toUpper(), true},
        {exe, true},
        {QStringLiteral("no-such-program-qv"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(gf.processExists(c.name), c.running);
    }
    gf.TrimAppMemorySize(); // never fails
}

// ---- Identity ---------------------------------------------------------------------------------

TEST_F(FilesTest, MachineAndUserIdentity)
{
    // The effective user id decides, not the real one; the two differ under a set-user-ID program.
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    const QString user = gf.GetUserFromWindows();
    EXPECT_EQ(user, QString::fromLocal8Bit(pw->pw_name));
    // A name copied from a fixed buffer could bring its closing zero along, which would spoil
    // later comparisons and joins.
    EXPECT_FALSE(user.contains(QChar(0)));

    EXPECT_EQ(gf.GetLocalSystemName(), QSysInfo::machineHostName().trimmed());
    EXPECT_FALSE(gf.GetLocalSystemName().isEmpty());

    // Checks the shape only: four groups of one to three digits, with no upper limit of 255 on a
    // group.
    const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    const QString ip = gf.GetIP();
    const QString address = gf.GetIPAddress();
    // Whether the machine has an address is not known beforehand, so both outcomes are accepted,
    // but the two functions must agree: an empty GetIP goes with the fixed text, otherwise both
    // give the same address.
    if (ip.isEmpty()) {
        EXPECT_EQ(address, QStringLiteral("No. IP Address"));
    } else {
        EXPECT_TRUE(dotted.match(ip).hasMatch()) << ip.toStdString();
        EXPECT_EQ(address, ip);
    }
}

// ---- Rapid-import day file --------------------------------------------------------------------

TEST_F(FilesTest, RapidImportDayFileHoldsTheLatestMessage)
{
    gf.IsDBErrMessage(QStringLiteral("first message"));
    gf.IsDBErrMessage(QStringLiteral("second message"));
    const QDate d = QDate::currentDate();
    // Month and day are not padded with zeros, so 5 March 2024 gives a name ending in 202435.log.
    QFile f(HomePath(QStringLiteral("RapidImportLog/QvpRapidImport_RapidImportError_%1%2%3.log")
                         .arg(d.year())
                         .arg(d.month())
                         .arg(d.day())));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    EXPECT_TRUE(content.endsWith(" : second message\r\n"));
    // A single line break shows that the second message replaced the first instead of being added
    // after it.
    EXPECT_EQ(content.count('\n'), 1);

    // A program folder that cannot hold the log folder loses the message quietly.
    gf.StartPath = WriteHomeFile(QStringLiteral("plainfile"), "x") + QLatin1Char('/');
    // StartPath now leads below a plain file, so the log folder cannot be created there. The call
    // must still return its answer instead of throwing.
    EXPECT_TRUE(gf.IsDBErrMessage(QStringLiteral("this connection has been closed")));
}

} // namespace
