#include "PrivateFile.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                         | QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;

class PrivateFileTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return Dir.filePath(QString::fromLatin1(name)); }
    // Nothing but the named files is left in the folder (no temporary file behind).
    QStringList Entries() const
    {
        return QDir(Dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }
    QTemporaryDir Dir;
};

TEST_F(PrivateFileTest, TheFileIsWrittenWholeAndOwnerOnly)
{
    for (const QByteArray& bytes : {QByteArray("first"), QByteArray(), QByteArray(70000, 'x')}) {
        WritePrivateFile(Path("secret.pwd"), bytes);
        EXPECT_EQ(ReadAll(Path("secret.pwd")), bytes);
        EXPECT_EQ(QFile::permissions(Path("secret.pwd")) & kOthers, 0);
    }
    // A file that was readable by others before is replaced by an owner-only one.
    Write(Path("open.xml"), "old");
    QFile::setPermissions(Path("open.xml"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    WritePrivateFile(Path("open.xml"), "new");
    EXPECT_EQ(ReadAll(Path("open.xml")), QByteArray("new"));
    EXPECT_EQ(QFile::permissions(Path("open.xml")) & kOthers, 0);
    EXPECT_EQ(Entries(), (QStringList{"open.xml", "secret.pwd"}));
}

TEST_F(PrivateFileTest, ALinkAtThePlaceIsReplacedAndItsTargetLeftAlone)
{
    QTemporaryDir other;
    const QString target = QDir(other.path()).filePath(QStringLiteral("victim.txt"));
    Write(target, "the victim's text");
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    const auto mode = QFileInfo(target).permissions();
    const QString missing = QDir(other.path()).filePath(QStringLiteral("not yet there"));
    const struct {
        const char* name;
        QString target;
    } cases[] = {{"qvapps.xml", target}, {"user.pwd", missing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::link(c.target, Path(c.name)));
        WritePrivateFile(Path(c.name), "secret");
        EXPECT_FALSE(QFileInfo(Path(c.name)).isSymLink());
        EXPECT_EQ(ReadAll(Path(c.name)), QByteArray("secret"));
        EXPECT_EQ(QFile::permissions(Path(c.name)) & kOthers, 0);
    }
    EXPECT_EQ(ReadAll(target), QByteArray("the victim's text"));
    EXPECT_EQ(QFileInfo(target).permissions(), mode);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(PrivateFileTest, AFailedWriteKeepsTheFormerFileAndLeavesNothingBehind)
{
    Write(Path("kept.pwd"), "former");
    // A folder at the place cannot be replaced by a file.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("folder.pwd")));
    try {
        WritePrivateFile(Path("folder.pwd"), "new");
        ADD_FAILURE() << "no error";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot write file \"") + Path("folder.pwd") + QStringLiteral("\". ")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(Entries(), (QStringList{"folder.pwd", "kept.pwd"}));
    // A folder that cannot be written (unless the tests run as root, who may write anyway).
    if (::geteuid() != 0) {
        QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_THROW(WritePrivateFile(Path("kept.pwd"), "new"), EQvError);
        QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(ReadAll(Path("kept.pwd")), QByteArray("former"));
    }
    EXPECT_THROW(WritePrivateFile(Path("no such folder/x.pwd"), "new"), EQvError);
}

TEST(BaseFileName, OnlyAPlainNameIsOne)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {{"sales", true}, {"a..b", true}, {".hidden", true}, {"user name", true}, {"", false}, {".", false},
                 {"..", false}, {"../x", false}, {"a/b", false}, {"/abs", false}, {"a\\b", false}, {"x/", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsBaseFileName(QString::fromLatin1(c.name)), c.ok);
    }
}

} // namespace

TEST_F(PrivateFileTest, ACheckedCopyReadsTheFileThatWasOpenedAndWritesOnlyANewFile)
{
    QTemporaryDir other;
    Write(Path("a.jpg"), "inside");
    const QString outside = QDir(other.path()).filePath(QStringLiteral("secret.txt"));
    Write(outside, "outside");
    ASSERT_TRUE(QFile::link(outside, Path("link.jpg")));
    QString resolved;
    const TOwnedFd link(OpenResolved(Path("link.jpg"), resolved));
    ASSERT_GE(link.Get(), 0);
    EXPECT_EQ(resolved, QFileInfo(outside).canonicalFilePath()) << "the open file's own path, link followed";
    const TOwnedFd fd(OpenResolved(Path("a.jpg"), resolved));
    ASSERT_GE(fd.Get(), 0);
    EXPECT_EQ(resolved, QFileInfo(Path("a.jpg")).canonicalFilePath());
    EXPECT_TRUE(ResolvedLiesBelow(resolved, Dir.path()));
    EXPECT_FALSE(ResolvedLiesBelow(QFileInfo(outside).canonicalFilePath(), Dir.path()));
    // The name now points elsewhere: the copy still reads what was opened, from its start.
    ASSERT_TRUE(QFile::remove(Path("a.jpg")));
    ASSERT_TRUE(QFile::link(outside, Path("a.jpg")));
    ASSERT_TRUE(CopyDescriptor(fd.Get(), Path("copy.jpg")));
    EXPECT_EQ(ReadAll(Path("copy.jpg")), QByteArray("inside"));
    EXPECT_EQ(QFile::permissions(Path("copy.jpg")) & kOthers, 0);
    ASSERT_TRUE(CopyDescriptor(fd.Get(), Path("again.jpg")));
    EXPECT_EQ(ReadAll(Path("again.jpg")), QByteArray("inside"));
    // An existing target, or a link at its place, is never written.
    EXPECT_FALSE(CopyDescriptor(link.Get(), Path("copy.jpg")));
    EXPECT_EQ(ReadAll(Path("copy.jpg")), QByteArray("inside"));
    ASSERT_TRUE(QFile::link(QDir(other.path()).filePath(QStringLiteral("new.txt")), Path("planted.jpg")));
    EXPECT_FALSE(CopyDescriptor(fd.Get(), Path("planted.jpg")));
    EXPECT_FALSE(QFile::exists(QDir(other.path()).filePath(QStringLiteral("new.txt"))));
    // A folder or a missing name does not open.
    EXPECT_EQ(OpenResolved(Dir.path(), resolved), -1);
    EXPECT_EQ(OpenResolved(Path("none"), resolved), -1);
    EXPECT_TRUE(resolved.isEmpty());
}

TEST_F(PrivateFileTest, TheProgramsPrivateFilesAreKnownByTheirResolvedPath)
{
    const QString home = Dir.path();
    for (const char* folder : {"/Structures/app", "/Errorslog", "/QvScriptTrace", "/temp/mail1_2", "/RapidImportTraces",
                               "/RapidImportLog"})
        QDir().mkpath(home + QLatin1String(folder));
    const QString trace = home + QStringLiteral("/QvScriptTrace/j1.txt"), log = home + QStringLiteral("/elsewhere/log.txt");
    for (const char* name :
         {"qvinstall.ini", "QVAPPS.XML", "Qvprops.xml", "app.pwd", "ServiceRequest.LDS", "c__a.usr", "b.uwr",
          "Structures/app/a.tstructs", ".qvinstall.ini.Ab12Cd", ".Qvprops.xml.000000", ".admin.pwd.zZ9yY8",
          ".c__a.usr.q1w2e3", "tracemsg.txt", "dLog20261228.txt", "dataupd.txt", "iviewtbl.txt", "iviewtbl12.txt",
          "RunPatchesTrace_ASImport.txt", "runpatchestrace_bsimport.txt", "Errorslog/qvpmgrerrorlog.txt",
          "Errorslog/any.csv", "QvScriptTrace/j1.txt", "pics/tracemsg.txt", "RapidImportTraces/tracemsg_J1_1.txt",
          "RapidImportLog/errorlog_J1_1.txt", "RapidImportLog/any.csv"})
        EXPECT_TRUE(IsPrivateFile(home + u'/' + QLatin1String(name), {home}, {})) << name;
    EXPECT_TRUE(IsPrivateFile(trace, {}, {trace, log}));
    EXPECT_TRUE(IsPrivateFile(log, {}, {QStringLiteral("nothing"), log}));
    for (const char* name : {"a.jpg", "pwd.jpg", "qvapps.xml.jpg", "Structuresx/a.tstructs", ".a.jpg.Ab12Cd",
                             ".qvinstall.ini.Ab12C", ".qvinstall.ini.Ab12Cd.jpg", "Errorslogs/x.txt", "mylog.txt",
                             "dlog.csv", "temp/mail1_2/x.pdf", "RapidImport/x.txt", "RapidImportLogs/x.txt"})
        EXPECT_FALSE(IsPrivateFile(home + u'/' + QLatin1String(name), {home}, {log})) << name;
}

// For a file a copy is taken from, also anything under a program folder's temp/ but the
// request's own folders, and a hard link: of a private file by its device and inode, of any
// other file by its count of links, wherever its other names lie (a hard link to the settings
// cache deep below Structures/ is found that way).
TEST_F(PrivateFileTest, AnOpenFileIsAlsoKnownByItsInodeItsLinksAndTheTempFolder)
{
    const QString home = Dir.path();
    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/temp/mail1_2")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/temp/po_5")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Structures/app")));
    ASSERT_TRUE(QDir().mkpath(other.filePath(QStringLiteral("att"))));
    for (const char* name : {"qvinstall.ini", "admin.pwd", "ServiceRequest.LDS", "temp/mail1_2/a.pdf", "temp/po_5/b.jpg",
                             "ok.jpg", "Structures/app/app.qvprops", "twice.jpg"})
        Write(home + u'/' + QLatin1String(name), name);
    const auto hard = [&](const QString& target, const char* name) {
        const QString at = other.filePath(QLatin1String(name));
        EXPECT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
        return at;
    };
    const auto inHome = [&](const char* name) { return home + u'/' + QLatin1String(name); };
    // Both names of this one lie in the same folder: it is still a file with a second name.
    Write(other.filePath(QStringLiteral("att/a.jpg")), "a");
    const QString sibling = other.filePath(QStringLiteral("att/b.jpg"));
    ASSERT_EQ(::link(QFile::encodeName(other.filePath(QStringLiteral("att/a.jpg"))).constData(),
                     QFile::encodeName(sibling).constData()),
              0);
    const TPrivateFiles p{{home}, {}, {home + QStringLiteral("/temp/po_5")}};
    using R = TOpenFileRefusal;
    const struct {
        QString path;
        R refusal;
    } cases[] = {
        {hard(inHome("qvinstall.ini"), "a.jpg"), R::Private},
        {hard(inHome("admin.pwd"), "b.jpg"), R::Private},
        {hard(inHome("ServiceRequest.LDS"), "c.jpg"), R::Private},
        {hard(inHome("Structures/app/app.qvprops"), "d.jpg"), R::HardLink},
        {hard(inHome("twice.jpg"), "e.jpg"), R::HardLink},
        {inHome("twice.jpg"), R::HardLink},
        {sibling, R::HardLink},
        {inHome("temp/mail1_2/a.pdf"), R::Private},
        {inHome("temp/po_5/b.jpg"), R::None},
        {inHome("ok.jpg"), R::None},
        {inHome("qvinstall.ini"), R::Private},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString resolved;
        const TOwnedFd fd(OpenResolved(c.path, resolved));
        ASSERT_GE(fd.Get(), 0);
        EXPECT_EQ(OpenFileRefusal(fd.Get(), resolved, p), c.refusal);
        EXPECT_EQ(IsPrivateOpenFile(fd.Get(), resolved, p), c.refusal != R::None);
        // The name rules alone know neither the temp folder nor the links.
        if (!c.path.endsWith(QLatin1String("qvinstall.ini"))) {
            EXPECT_FALSE(IsPrivateFile(resolved, p.ProgramFolders, p.LogFiles));
        }
    }
}

// The program folder is listed once for its private files and again when it changes: a private
// file made there after a check, one written over an existing name (a new inode under it), and a
// link made there to a private file elsewhere are refused by the next check, whether the folder
// had long been as it was (its time set an hour back) or had just changed.
TEST_F(PrivateFileTest, APrivateFileMadeInTheFolderAfterACheckIsStillRefused)
{
    for (const bool settled : {true, false}) {
        SCOPED_TRACE(settled ? "a folder that had not changed for an hour" : "a folder that had just changed");
        QTemporaryDir home, other;
        const QString h = home.path();
        Write(h + QStringLiteral("/qvinstall.ini"), "first");
        Write(other.filePath(QStringLiteral("elsewhere.pwd")), "secret");
        // The folder's times an hour back after each change, as in a folder that had not changed
        // for long before the check.
        // (Each time another second: the kernel gave the change its own time, which the setting
        // back replaces.)
        int back = 3600;
        const auto settle = [&] {
            if (!settled)
                return;
            const time_t at = ::time(nullptr) - back--;
            const timespec times[2] = {{at, 0}, {at, 0}};
            EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(h).constData(), times, 0), 0);
        };
        settle();
        const TPrivateFiles p{{h}, {}, {}};
        const auto refusal = [&](const QString& path) {
            QString resolved;
            const TOwnedFd fd(OpenResolved(path, resolved));
            EXPECT_GE(fd.Get(), 0) << path.toStdString();
            return OpenFileRefusal(fd.Get(), resolved, p);
        };
        // A file with two names outside the folder, known to no check yet.
        const auto linked = [&](const QString& target, const char* name) {
            const QString at = other.filePath(QLatin1String(name));
            EXPECT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
            return at;
        };
        Write(other.filePath(QStringLiteral("plain.jpg")), "plain");
        EXPECT_EQ(refusal(other.filePath(QStringLiteral("plain.jpg"))), TOpenFileRefusal::None);
        EXPECT_EQ(refusal(linked(h + QStringLiteral("/qvinstall.ini"), "a.jpg")), TOpenFileRefusal::Private);

        // Made after the first checks.
        Write(h + QStringLiteral("/jobs.pwd"), "new");
        settle();
        EXPECT_EQ(refusal(linked(h + QStringLiteral("/jobs.pwd"), "b.jpg")), TOpenFileRefusal::Private);
        WritePrivateFile(h + QStringLiteral("/qvinstall.ini"), "second");
        settle();
        EXPECT_EQ(refusal(linked(h + QStringLiteral("/qvinstall.ini"), "c.jpg")), TOpenFileRefusal::Private);
        ASSERT_EQ(::symlink(QFile::encodeName(other.filePath(QStringLiteral("elsewhere.pwd"))).constData(),
                            QFile::encodeName(h + QStringLiteral("/linked.pwd")).constData()),
                  0);
        settle();
        EXPECT_EQ(refusal(linked(other.filePath(QStringLiteral("elsewhere.pwd")), "d.jpg")), TOpenFileRefusal::Private);
        // The link's target written anew where it lies, which changes nothing in the folder.
        WritePrivateFile(other.filePath(QStringLiteral("elsewhere.pwd")), "secret2");
        EXPECT_EQ(refusal(linked(other.filePath(QStringLiteral("elsewhere.pwd")), "f.jpg")), TOpenFileRefusal::Private);
        // A file with a second name that is no private file stays a hard link, and a plain one
        // stays plain.
        EXPECT_EQ(refusal(linked(other.filePath(QStringLiteral("plain.jpg")), "e.jpg")), TOpenFileRefusal::HardLink);
        Write(other.filePath(QStringLiteral("later.jpg")), "later");
        EXPECT_EQ(refusal(other.filePath(QStringLiteral("later.jpg"))), TOpenFileRefusal::None);
    }
}

// The copy of a sparse file is sparse too, with the same bytes; an existing target is reported
// as such and left as it was.
TEST_F(PrivateFileTest, ACopyKeepsTheHolesAndNamesAnExistingTarget)
{
    const qint64 size = 64 << 20;
    {
        QFile f(Path("sparse.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("head");
        ASSERT_TRUE(f.seek(size / 2));
        f.write("middle");
        ASSERT_TRUE(f.resize(size));
    }
    QString resolved;
    const TOwnedFd fd(OpenResolved(Path("sparse.bin"), resolved));
    ASSERT_GE(fd.Get(), 0);
    ASSERT_EQ(CopyDescriptorTo(fd.Get(), Path("copy.bin")), 0);
    EXPECT_EQ(ReadAll(Path("copy.bin")), ReadAll(Path("sparse.bin")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("copy.bin")).constData(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    // Where the folder's file system holds holes, the copy takes no more disk than the original.
    struct stat original {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("sparse.bin")).constData(), &original), 0);
    EXPECT_LE(st.st_blocks, original.st_blocks + 64);
    Write(Path("taken.bin"), "kept");
    EXPECT_EQ(CopyDescriptorTo(fd.Get(), Path("taken.bin")), EEXIST);
    EXPECT_EQ(ReadAll(Path("taken.bin")), QByteArray("kept"));
    // A file that ends in a hole, and an empty one.
    Write(Path("empty.bin"), "");
    QFile tail(Path("tail.bin"));
    ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
    tail.write("start");
    ASSERT_TRUE(tail.resize(1 << 20));
    tail.close();
    for (const char* name : {"empty.bin", "tail.bin"}) {
        SCOPED_TRACE(name);
        const TOwnedFd in(OpenResolved(Path(name), resolved));
        ASSERT_GE(in.Get(), 0);
        const QString copy = Path(name) + QStringLiteral(".copy");
        ASSERT_EQ(CopyDescriptorTo(in.Get(), copy), 0);
        EXPECT_EQ(ReadAll(copy), ReadAll(Path(name)));
    }
}

// A trace is written owner-only: a new file, one an earlier run left wider, never through a link.
TEST_F(PrivateFileTest, TraceFilesAreTheOwnersOnly)
{
    Write(Path("old.txt"), "earlier run, a longer text");
    QFile::setPermissions(Path("old.txt"), QFile::permissions(Path("old.txt")) | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    QTemporaryDir other;
    const QString target = other.filePath(QStringLiteral("target.txt"));
    Write(target, "kept");
    ASSERT_TRUE(QFile::link(target, Path("link.txt")));
    for (const char* name : {"new.txt", "old.txt"}) {
        SCOPED_TRACE(name);
        QFile f(Path(name));
        ASSERT_EQ(OpenOwnerOnly(f), QString());
        f.write("line");
        f.close();
        EXPECT_EQ(ReadAll(Path(name)), QByteArray("line"));
        EXPECT_EQ(QFile::permissions(Path(name)) & kOthers, 0);
    }
    QFile l(Path("link.txt"));
    EXPECT_FALSE(OpenOwnerOnly(l).isEmpty());
    EXPECT_EQ(ReadAll(target), QByteArray("kept"));
}

TEST_F(PrivateFileTest, WiderModesAreNarrowedToTheOwner)
{
    Write(Path("f"), "x");
    QDir().mkpath(Path("d"));
    QFile::setPermissions(Path("f"), QFile::permissions(Path("f")) | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    NarrowToOwner(Path("f"));
    NarrowToOwner(Path("d"));
    EXPECT_EQ(QFile::permissions(Path("f")) & kOthers, 0);
    EXPECT_EQ(QFile::permissions(Path("d")) & kOthers, 0);
    ASSERT_TRUE(MakePrivateFolder(Path("p/q")));
    EXPECT_EQ(QFile::permissions(Path("p/q")) & kOthers, 0);
    EXPECT_EQ(QFile::permissions(Path("p")) & kOthers, 0);
}
