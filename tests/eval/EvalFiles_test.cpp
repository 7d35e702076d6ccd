// The evaluator's file and folder functions on files in a temporary folder, and the functions
// that write query results to text files against the PostgreSQL and the MariaDB of
// scripts/test-servers.

#include "TestLocale.h"
#include "DbTestSupport.h"
#include "DisplaySeparators.h"
#include "IndependentReaders.h"
#include "EvalCalls.h"

#include "Cp1252.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "UParse.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <cerrno>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// File contents in test failures, as text with the line breaks shown.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << QByteArray(bytes).replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The names inside a folder, sorted; subfolders end with "/".
QStringList Listing(const QString& folder)
{
    QStringList names;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                                          QDir::Name))
        names << fi.fileName() + (fi.isDir() ? QStringLiteral("/") : QString());
    return names;
}

// An evaluator without a database session over a settings object whose program folder and
// error file are in a temporary folder; trace lines are collected in memory.
class FileFunctions : public ::testing::Test {
protected:
    FileFunctions() : SavedSettings(FormatSettings()), Scope(Recorder)
    {
        FormatSettings() = TFormatSettings::Invariant();
        Root = Dir.filePath(QStringLiteral("work"));
        QDir().mkpath(Root);
        gf = std::make_unique<TGeneralFunctions>();
        gf->StartPath = Root + u'/';
        gf->Qvp_logstr = QStringLiteral("LOG");
        gf->DoDebug->Qvp_logfname = Dir.filePath(QStringLiteral("errors.txt"));
        gf->DoDebug->debugcomp = QStringLiteral("eval");
        e = std::make_unique<TEVAL>(gf.get());
    }
    ~FileFunctions() override
    {
        e.reset();
        gf.reset();
        FormatSettings() = SavedSettings;
    }

    QString Eval(const QString& expr)
    {
        EXPECT_TRUE(e->Evaluate(expr)) << expr.toStdString() << ": " << e->ErrorMsg.toStdString();
        return e->Value;
    }
    void Chr(const char* name, const QString& value) { e->RegisterVar(QString::fromLatin1(name), u'c', value); }
    QStringList LogLines() const
    {
        QFile f(gf->DoDebug->Qvp_logfname);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return FromCp1252(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    void ClearLog() const { QFile::remove(gf->DoDebug->Qvp_logfname); }
    QStringList TraceLines() const { return ToQStringList(gf->DoDebug->tracefile); }

    QString At(const QString& relative) const { return Root + u'/' + relative; }
    // Evaluates with every "@" standing for the working folder.
    QString Run(const char* expr) { return Eval(QString::fromUtf8(expr).replace(u'@', Root)); }
    QString Fails(const char* expr)
    {
        const QString text = QString::fromUtf8(expr).replace(u'@', Root);
        EXPECT_FALSE(e->Evaluate(text)) << text.toStdString() << " gave " << e->Value.toStdString();
        return e->ErrorMsg;
    }
    // The error-file lines, with the working folder written as "@".
    QStringList Log() const
    {
        QStringList lines = LogLines();
        for (QString& l : lines)
            l.replace(Root, QStringLiteral("@"));
        return lines;
    }

    TFormatSettings SavedSettings;
    QTemporaryDir Dir;
    TRecorderUI Recorder;
    TScopedUI Scope;
    QString Root;
    std::unique_ptr<TGeneralFunctions> gf;
    std::unique_ptr<TEVAL> e;
};

TEST_F(FileFunctions, CreateFileWritesOneLineAndAppendsOnlyOnTrue)
{
    EXPECT_EQ(Run("createfile({@/a.txt}, {first}, {true})"), "");
    EXPECT_EQ(ReadBytes(At("a.txt")), "first\r\n") << "a missing file is created whatever the flag";
    Run("createfile({@/a.txt}, {second}, {TRUE})");
    EXPECT_EQ(ReadBytes(At("a.txt")), "first\r\nsecond\r\n");
    Run("createfile({@/a.txt}, {third}, {yes})");
    EXPECT_EQ(ReadBytes(At("a.txt")), "third\r\n") << "any other flag starts the file anew";
    Run("createfile({@/a.txt}, {fourth}, {})");
    EXPECT_EQ(ReadBytes(At("a.txt")), "fourth\r\n");

    // The text goes out in the 8-bit code page; U+0000 and the five characters the code page
    // leaves undefined are left out (a trace line says so), so iconv and Python read the file.
    Run("createfile({@/b.txt}, {café €5}, {})");
    EXPECT_EQ(ReadBytes(At("b.txt")), QByteArray("caf\xE9 \x80" "5\r\n"));
    Chr("odd", QString("n") + QChar(0) + "u" + QChar(0x81) + QChar(0x9D) + "l");
    Run("createfile({@/c.txt}, odd, {})");
    EXPECT_EQ(ReadBytes(At("c.txt")), "nul\r\n");
    EXPECT_EQ(readers::Cp1252Problems(ReadBytes(At("c.txt"))), "");
    EXPECT_TRUE(TraceLines().contains("createfile: 3 characters (U+0000, or U+0081, U+008D, U+008F, U+0090 or U+009D, "
                                      "which Windows-1252 leaves undefined) were left out of " + At("c.txt")))
        << TraceLines().join(u'\n').toStdString();
    QFile::remove(At("c.txt"));
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
    // Nothing of the replacing write is left beside the file.
    EXPECT_EQ(Listing(Root), QStringList({"a.txt", "b.txt"}));
}

TEST_F(FileFunctions, CreateFileTakesVariablesTheStartFolderAndMakesFolders)
{
    Chr("outfile", At("deep/er/out.txt"));
    Chr("line", QStringLiteral("from a variable"));
    Chr("mode", QStringLiteral("true"));
    Run("createfile({:outfile}, {:line}, {:mode})");
    Run("createfile({:outfile}, {again}, {:mode})");
    EXPECT_EQ(ReadBytes(At("deep/er/out.txt")), "from a variable\r\nagain\r\n");

    // A bare name lands in the program's folder; an unknown variable is an empty text.
    Run("createfile({bare.txt}, {:nosuch}, {})");
    EXPECT_EQ(ReadBytes(At("bare.txt")), "\r\n");
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
}

TEST_F(FileFunctions, CreateFileLeavesAFileInUseAsItIs)
{
    WriteBytes(At("busy.txt"), "kept\r\n");
    const int fd = ::open(QFile::encodeName(At("busy.txt")).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(Run("createfile({@/busy.txt}, {new}, {})"), "") << "the evaluation goes on";
    ::close(fd);
    EXPECT_EQ(ReadBytes(At("busy.txt")), "kept\r\n");
    EXPECT_EQ(Log(), QStringList({"Error in CreateFile : @/busy.txt File is being accessed by some other process."}));
    EXPECT_TRUE(TraceLines().contains(LogLines().value(0)));
}

TEST_F(FileFunctions, CreateFileReportsAFolderThatCannotBeMade)
{
    WriteBytes(At("plain"), "a file, not a folder");
    Run("createfile({@/plain/sub/x.txt}, {x}, {})");
    ASSERT_EQ(Log().size(), 1);
    EXPECT_TRUE(Log()[0].startsWith("Error in CreateFile : ")) << Log()[0].toStdString();
    EXPECT_EQ(ReadBytes(At("plain")), "a file, not a folder");
}

TEST_F(FileFunctions, RemoveFile)
{
    WriteBytes(At("gone.txt"), "x");
    Chr("victim", At("gone.txt"));
    Run("removefile({:victim})");
    EXPECT_FALSE(QFileInfo::exists(At("gone.txt")));
    // A missing file, an empty name and a folder are no errors and remove nothing.
    QDir().mkpath(At("folder"));
    Run("removefile({@/gone.txt})");
    Run("removefile({})");
    Run("removefile({@/folder})");
    EXPECT_TRUE(QFileInfo(At("folder")).isDir());
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
}

TEST_F(FileFunctions, CloneFileCopiesAndOverwritesUnlessAskedNotTo)
{
    WriteBytes(At("src.txt"), "source");
    WriteBytes(At("dst.txt"), "old target");
    Run("clonefile({@/src.txt}, {@/new/sub/dst.txt}, {})");
    EXPECT_EQ(ReadBytes(At("new/sub/dst.txt")), "source") << "the target folder is made";

    Run("clonefile({@/src.txt}, {@/dst.txt}, {True})");
    EXPECT_EQ(ReadBytes(At("dst.txt")), "old target");
    EXPECT_EQ(Log(), QStringList({"Error in CloneFile : " + SystemErrorText(EEXIST)}));
    ClearLog();

    Run("clonefile({@/src.txt}, {@/dst.txt}, {false})");
    EXPECT_EQ(ReadBytes(At("dst.txt")), "source");
    Run("clonefile({@/src.txt}, {@/src.txt}, {})");
    EXPECT_EQ(ReadBytes(At("src.txt")), "source") << "a file copied onto itself stays whole";
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
    EXPECT_EQ(Listing(Root), QStringList({"dst.txt", "new/", "src.txt"})) << "no temporary is left behind";

    Run("clonefile({@/nosuch.txt}, {@/x.txt}, {})");
    EXPECT_EQ(Log(), QStringList({"Error in CloneFile : Source file :@/nosuch.txt deos not exits"}));
}

TEST_F(FileFunctions, CloneFileAllowsTargetPathsOf255Characters)
{
    WriteBytes(At("src.txt"), "source");
    const QString prefix = Root + u'/';
    ASSERT_LT(prefix.size(), 200);
    const QString at255 = prefix + QString(255 - prefix.size(), u'a');
    const QString at256 = prefix + QString(256 - prefix.size(), u'b');
    Chr("t255", at255);
    Chr("t256", at256);
    Run("clonefile({@/src.txt}, {:t255}, {})");
    EXPECT_EQ(ReadBytes(at255), "source");
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
    Run("clonefile({@/src.txt}, {:t256}, {})");
    EXPECT_FALSE(QFileInfo::exists(at256));
    EXPECT_EQ(Log(), QStringList({"Error in CloneFile : The file name (filepath+filename) is larger than is supported "
                                  "by the file system.It should have lesss than 255 characters."}));
}

TEST_F(FileFunctions, CloneDirCopiesTheTopLevelFiles)
{
    WriteBytes(At("from/one.txt"), "1");
    WriteBytes(At("from/.hidden"), "h");
    WriteBytes(At("from/sub/deep.txt"), "d");
    WriteBytes(At("to/one.txt"), "old");
    WriteBytes(At("to/mine.txt"), "mine");
    Run("clonedir({@/from/}, {@/to/})");
    EXPECT_EQ(Listing(At("to")), QStringList({".hidden", "mine.txt", "one.txt"}));
    EXPECT_EQ(ReadBytes(At("to/one.txt")), "1");
    EXPECT_EQ(ReadBytes(At("to/mine.txt")), "mine") << "files that were there stay";
    EXPECT_EQ(Listing(At("from")), QStringList({".hidden", "one.txt", "sub/"})) << "the source stays as it is";

    Run("clonedir({@/from}, {@/made/here})");
    EXPECT_EQ(Listing(At("made/here")), QStringList({".hidden", "one.txt"}));
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
}

TEST_F(FileFunctions, CloneDirFailsTheEvaluationForAMissingSource)
{
    EXPECT_EQ(Fails("clonedir({@/nosuch}, {@/to})"), "Source directory does not found.");
    EXPECT_EQ(Fails("clonedir({}, {@/to})"), "Source directory does not found.");
    EXPECT_FALSE(QFileInfo::exists(At("to")));
}

TEST_F(FileFunctions, CloneDirReportsAFileThatCannotBeCopiedAndKeepsTheTarget)
{
    WriteBytes(At("from/a.txt"), "a");
    WriteBytes(At("from/b.txt"), "b");
    // A folder where the copy of b.txt would go: that one cannot take its place.
    QDir().mkpath(At("to/b.txt"));
    WriteBytes(At("to/b.txt/inside"), "keep");
    Run("clonedir({@/from}, {@/to})");
    ASSERT_EQ(Log().size(), 1);
    EXPECT_TRUE(Log()[0].startsWith("Error in CloneDir : Cannot copy @/from/b.txt to @/to/b.txt : "))
        << Log()[0].toStdString();
    EXPECT_EQ(ReadBytes(At("to/a.txt")), "a");
    EXPECT_EQ(ReadBytes(At("to/b.txt/inside")), "keep");
    EXPECT_EQ(Listing(At("to")), QStringList({"a.txt", "b.txt/"}));
}

TEST_F(FileFunctions, XCopyFileMovesTheFile)
{
    WriteBytes(At("a.txt"), "a");
    Chr("from", At("a.txt"));
    Chr("to", At("moved/into/a2.txt"));
    Run("xcopyfile({:from}, {:to}, {})");
    EXPECT_FALSE(QFileInfo::exists(At("a.txt")));
    EXPECT_EQ(ReadBytes(At("moved/into/a2.txt")), "a");

    // "false" keeps an existing target and says nothing; any other flag replaces it.
    WriteBytes(At("b.txt"), "b");
    WriteBytes(At("c.txt"), "c");
    Run("xcopyfile({@/b.txt}, {@/c.txt}, {FALSE})");
    EXPECT_EQ(ReadBytes(At("b.txt")), "b");
    EXPECT_EQ(ReadBytes(At("c.txt")), "c");
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
    Run("xcopyfile({@/b.txt}, {@/c.txt}, {})");
    EXPECT_FALSE(QFileInfo::exists(At("b.txt")));
    EXPECT_EQ(ReadBytes(At("c.txt")), "b");

    Run("xcopyfile({@/nosuch.txt}, {@/x.txt}, {})");
    EXPECT_EQ(Log(), QStringList({"Error in XCopy : Source file (@/nosuch.txt) does not exists."}));
}

TEST_F(FileFunctions, XCopyFileFailsTheEvaluationWhenTheTargetFolderCannotBeMade)
{
    WriteBytes(At("a.txt"), "a");
    WriteBytes(At("plain"), "p");
    EXPECT_FALSE(Fails("xcopyfile({@/a.txt}, {@/plain/sub/a.txt}, {})").isEmpty());
    EXPECT_EQ(ReadBytes(At("a.txt")), "a");
}

TEST_F(FileFunctions, XCopyDirMovesEveryEntry)
{
    WriteBytes(At("from/one.txt"), "1");
    WriteBytes(At("from/sub/deep.txt"), "d");
    WriteBytes(At("to/one.txt"), "old");
    Run("xcopydir({@/from}, {@/to})");
    EXPECT_EQ(Listing(At("from")), QStringList());
    EXPECT_EQ(Listing(At("to")), QStringList({"one.txt", "sub/"}));
    EXPECT_EQ(ReadBytes(At("to/one.txt")), "1");
    EXPECT_EQ(ReadBytes(At("to/sub/deep.txt")), "d");

    Run("xcopydir({@/to/}, {@/new/target/})");
    EXPECT_EQ(Listing(At("new/target")), QStringList({"one.txt", "sub/"}));
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
}

TEST_F(FileFunctions, XCopyDirReportsEachEntryThatIsNotMovedAndGoesOn)
{
    WriteBytes(At("from/a.txt"), "a");
    WriteBytes(At("from/b/x.txt"), "x");
    WriteBytes(At("from/c.txt"), "c");
    WriteBytes(At("to/b/y.txt"), "y"); // a folder that is not empty is not replaced
    Run("xcopydir({@/from}, {@/to})");
    EXPECT_EQ(Listing(At("from")), QStringList({"b/"}));
    EXPECT_EQ(ReadBytes(At("to/b/y.txt")), "y");
    EXPECT_EQ(ReadBytes(At("to/c.txt")), "c");
    ASSERT_EQ(Log().size(), 1);
    EXPECT_TRUE(Log()[0].startsWith("XCopyDir Error : ")) << Log()[0].toStdString();
    QStringList trace = TraceLines();
    for (QString& l : trace)
        l.replace(Root, QStringLiteral("@"));
    EXPECT_TRUE(trace.contains("@/from/b file is not Moved to @/to/b")) << trace.join(u'\n').toStdString();
}

TEST_F(FileFunctions, XCopyDirChecksItsFolders)
{
    QDir().mkpath(At("from"));
    Run("xcopydir({}, {@/to})");
    Run("xcopydir({@/nosuch}, {@/to})");
    Run("xcopydir({@/from}, {})");
    EXPECT_EQ(Log(), QStringList({"XCopyDir Error : SourceDir () does not exist.",
                                  "XCopyDir Error : SourceDir (@/nosuch) does not exist.",
                                  "XCopyDir Error : TargetDir () does not exist."}));
    QStringList trace = TraceLines();
    for (QString& l : trace)
        l.replace(Root, QStringLiteral("@"));
    EXPECT_TRUE(trace.contains(" file is not Moved to @/to")) << trace.join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(At("to")));
}

TEST_F(FileFunctions, DeleteDirRemovesTheFolderWithItsContent)
{
    WriteBytes(At("tree/a.txt"), "a");
    WriteBytes(At("tree/sub/.hidden"), "h");
    QDir().mkpath(At("empty"));
    Chr("dir", At("tree/"));
    Run("deletedir({:dir})");
    Run("deletedir({@/empty})");
    Run("deletedir({@/nosuch})");
    EXPECT_EQ(Listing(Root), QStringList());
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
}

TEST_F(FileFunctions, DeleteDirOfAnEmptyNameDeletesNothing)
{
    // An empty name, or an unknown variable, must not stand for the current folder.
    WriteBytes(At("keep.txt"), "k");
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Root));
    Run("deletedir({})");
    Run("deletedir({:nosuch})");
    QDir::setCurrent(saved);
    EXPECT_EQ(ReadBytes(At("keep.txt")), "k");
}

TEST_F(FileFunctions, GetCsvHeaderGivesTheFirstLine)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* header;
    };
    const Case cases[] = {
        {"crlf.csv", "code,name\r\nA1,Apple\r\n", "code,name"},
        {"lf.csv", "code;name\nA1;Apple\n", "code;name"},
        {"oneline.csv", "only", "only"},
        {"ansi.csv", "caf\xE9,\x80\r\n1,2", "café,€"},
        {"utf8.csv", "\xEF\xBB\xBF" "caf\xC3\xA9,x\r\n", "café,x"},
        {"utf16.csv", QByteArray("\xFF\xFE" "a\0,\0\xE9\0\r\0\n\0" "b\0", 14), "a,é"},
        {"empty.csv", "", ""},
        {"long.csv", QByteArray(3000, 'x') + "\r\nsecond", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(At(QString::fromLatin1(c.name)), c.bytes);
        const QString expected = c.header ? QString::fromUtf8(c.header) : QString(3000, u'x');
        EXPECT_EQ(Eval(QStringLiteral("GetCsvHeader({%1})").arg(At(QString::fromLatin1(c.name)))), expected);
    }
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();

    EXPECT_EQ(Run("GetCsvHeader({@/nosuch.csv})"), "");
    ASSERT_EQ(Log().size(), 1);
    EXPECT_TRUE(Log()[0].startsWith("GetCsvHeader Error : ")) << Log()[0].toStdString();
}

TEST_F(FileFunctions, GetCsvHeaderReadsALongFirstLineWhole)
{
    // A pattern of one-, two-, three- and four-byte characters, so that pieces of the file end
    // inside characters.
    QString pattern;
    while (pattern.size() < 3000)
        pattern += QString::fromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80,");
    QString longAnsi;
    for (int i = 0; i < 4 * 1024 * 1024; ++i)
        longAnsi += QChar(u'a' + i % 26);
    QByteArray utf16("\xFF\xFE");
    for (QChar c : pattern + QStringLiteral("\r\nnext")) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        QString header;
    };
    const Case cases[] = {
        {"four-mb.csv", longAnsi.toLatin1() + "\r\nsecond", longAnsi},
        {"utf8.csv", "\xEF\xBB\xBF" + pattern.toUtf8() + "\nnext", pattern},
        {"utf16.csv", utf16, pattern},
        {"utf8-nobreak.csv", "\xEF\xBB\xBF" + pattern.toUtf8(), pattern},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(At(QString::fromLatin1(c.name)), c.bytes);
        const QString header = Eval(QStringLiteral("GetCsvHeader({%1})").arg(At(QString::fromLatin1(c.name))));
        EXPECT_EQ(header.size(), c.header.size());
        EXPECT_TRUE(header == c.header);
    }
    EXPECT_TRUE(Log().isEmpty()) << Log().join(u'\n').toStdString();
}

TEST_F(FileFunctions, AnEmptyOrUnknownTargetIsAnErrorAndNeverTheRootFolder)
{
    // A file name nobody else uses, to look for in the root folder afterwards.
    const QString probe = QStringLiteral("qv-target-probe-%1.txt").arg(QCoreApplication::applicationPid());
    WriteBytes(At("from/" + probe), "p");
    WriteBytes(At("src.txt"), "s");
    QDir().mkpath(Dir.filePath(QStringLiteral("cwd")));
    Chr("empty", QString());
    struct Case {
        const char* expr;
        const char* failure; // the evaluation fails with this
        const char* log;     // else the error file holds this line (nothing when null)
    };
    const Case cases[] = {
        {"clonedir({@/from}, {})", "Target directory is not given.", nullptr},
        {"clonedir({@/from}, {:nosuch})", "Target directory is not given: the variable nosuch is empty or unknown.", nullptr},
        {"clonedir({@/from}, {:empty})", "Target directory is not given: the variable empty is empty or unknown.", nullptr},
        {"clonefile({@/src.txt}, {}, {})", nullptr, "Error in CloneFile : Target file is not given."},
        {"clonefile({@/src.txt}, {:nosuch}, {})", nullptr,
         "Error in CloneFile : Target file is not given: the variable nosuch is empty or unknown."},
        {"xcopyfile({@/src.txt}, {:nosuch}, {})", nullptr,
         "Error in XCopy : Target file is not given: the variable nosuch is empty or unknown."},
        {"createfile({}, {x}, {})", nullptr, "Error in CreateFile : File name is not given."},
        {"createfile({:nosuch}, {x}, {})", nullptr,
         "Error in CreateFile : File name is not given: the variable nosuch is empty or unknown."},
        {"xcopydir({@/from}, {:nosuch})", nullptr, "XCopyDir Error : TargetDir () does not exist."},
        {"deletedir({:nosuch})", nullptr, nullptr},
        {"removefile({:nosuch})", nullptr, nullptr},
    };
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Dir.filePath(QStringLiteral("cwd"))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        ClearLog();
        if (c.failure)
            EXPECT_EQ(Fails(c.expr), QString::fromLatin1(c.failure));
        else
            Run(c.expr);
        EXPECT_EQ(Log(), c.log ? QStringList{QString::fromLatin1(c.log)} : QStringList());
    }
    QDir::setCurrent(saved);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/") + probe));
    EXPECT_EQ(Listing(Dir.filePath(QStringLiteral("cwd"))), QStringList());
    EXPECT_EQ(Listing(Root), QStringList({"from/", "src.txt"}));
    EXPECT_EQ(Listing(At("from")), QStringList({probe}));
    EXPECT_EQ(ReadBytes(At("src.txt")), "s");
}

TEST_F(FileFunctions, QueryResultsNeedADatabaseSession)
{
    EXPECT_EQ(Fails("savesqlresult({select 1}, {@/r.txt}, {,})"), "SQL functions need a database session");
    EXPECT_EQ(Fails("exportsql({select 1}, {a~c1}, {@/r.txt}, {,}, {t})"), "SQL functions need a database session");
    EXPECT_EQ(Listing(Root), QStringList());
}

// ---------------------------------------------------------------------------------------------
// Query results to text files

class ResultFiles : public DbOnServerTest, public EvalCalls, public ::testing::WithParamInterface<const char*> {
protected:
    ResultFiles() : SavedSettings(FormatSettings()), Scope(Recorder) { FormatSettings() = TFormatSettings::Invariant(); }
    ~ResultFiles() override { FormatSettings() = SavedSettings; }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        CreateTestDatabase(server, GetParam(), "qvfiles");
        DbAdmin->Exec("create table items (id int primary key, code varchar(20), name varchar(40), "
                      "amount numeric(12,2), made date)");
        DbAdmin->Exec("insert into items values (1, 'A1', 'Apple', 1234.5, '2026-03-15'), "
                      "(2, 'B2', 'Banana split', null, null), (3, 'C3', '', 7, '2026-04-01')");
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Eval_Files_Pw_7"), User);
        Session = ConnectAppSession(GetParam());
        ASSERT_TRUE(Session->Connection) << Session->ErrorStr.toStdString() << LogText().toStdString();
        Session->gf->StartPath = Home() + u'/';
        Session->gf->DoDebug->debugcomp = QStringLiteral("eval");
        e = std::make_unique<TEVAL>(*Session);
    }

    void TearDown() override
    {
        e.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    QString Out(const char* name) const { return HomePath(QString::fromLatin1(name)); }

    TFormatSettings SavedSettings;
    TRecorderUI Recorder;
    TScopedUI Scope;
    std::unique_ptr<TDBManager> Session;
};

TEST_P(ResultFiles, SaveSqlResultWritesEveryColumnOfEveryRow)
{
    struct Case {
        const char* delimiter;
        QByteArray lines;
    };
    const Case cases[] = {
        {"", "1,A1,Apple\r\n2,B2,Banana split\r\n3,C3,\r\n"},
        {"   ", "1,A1,Apple\r\n2,B2,Banana split\r\n3,C3,\r\n"},
        {"'|'", "1|A1|Apple\r\n2|B2|Banana split\r\n3|C3|\r\n"},
        {"' '", "1 A1 Apple\r\n2 B2 Banana split\r\n3 C3 \r\n"},
        {";", "1;A1;Apple\r\n2;B2;Banana split\r\n3;C3;\r\n"},
        // The last character goes, so a two-character delimiter keeps its first at the end.
        {"##", "1##A1##Apple#\r\n2##B2##Banana split#\r\n3##C3###\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delimiter);
        const QString expr = QStringLiteral("savesqlresult({select id, code, name from items order by id}, {%1}, {%2})")
                                 .arg(Out("rows.txt"), QString::fromLatin1(c.delimiter));
        EXPECT_EQ(Eval(expr), "");
        EXPECT_EQ(ReadBytes(Out("rows.txt")), c.lines);
    }
    EXPECT_TRUE(ToQStringList(Session->gf->DoDebug->tracefile).contains("   >>Executing SaveSqlResult"));
}

// A field holding the delimiter or a line break, or beginning with a double quote, is quoted the
// way RFC 4180 quotes it, so Python's csv reads every row with its three fields, also when the
// display writes decimals with a comma ("2,25" under an application's cursep "."). A blank
// delimiter quotes nothing.
TEST_P(ResultFiles, SaveSqlResultQuotesAFieldThatWouldSplitOrShiftItsRow)
{
    DbAdmin->Exec("create table notes (id int, note varchar(40), amount numeric(12,2))");
    DbAdmin->Exec("insert into notes values (1, 'plain', 2.25), (2, 'a,b|c', 1234.5), (3, 'two\nlines', -0.13), "
                  "(4, '\"quoted\" first', 7), (5, 'say \"hi\"', null)");
    const TScopedDotGroupSeparator dot(*Session->gf);
    const QStringList notes = {"plain", "a,b|c", "two\nlines", "\"quoted\" first", "say \"hi\""};
    for (const char* delimiter : {",", "|", ";"}) {
        SCOPED_TRACE(delimiter);
        const QString file = Out("notes.csv");
        EXPECT_EQ(Eval(QStringLiteral("savesqlresult({select id, note, amount from notes order by id}, {%1}, {%2})")
                           .arg(file, QString::fromLatin1(delimiter))),
                  "");
        bool ok = false;
        const QString read = readers::CsvRecords(file, delimiter, "cp1252", &ok);
        ASSERT_TRUE(ok) << read.toStdString();
        const QJsonArray records = QJsonDocument::fromJson(read.toUtf8()).array();
        ASSERT_EQ(records.size(), 5) << read.toStdString();
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(records[r].toArray().size(), 3) << read.toStdString();
            EXPECT_EQ(records[r].toArray()[1].toString(), notes[r]) << read.toStdString();
        }
        EXPECT_EQ(records[0].toArray()[2].toString(), "2,25");
    }
    // A quote inside a field is left as it is; one at its start is doubled inside quotes.
    EXPECT_TRUE(ReadBytes(Out("notes.csv")).contains(";say \"hi\";")) << ReadBytes(Out("notes.csv")).toStdString();
    EXPECT_TRUE(ReadBytes(Out("notes.csv")).contains(";\"\"\"quoted\"\" first\";"));
    EXPECT_EQ(Eval(QStringLiteral("savesqlresult({select note from notes where id = 2}, {%1}, {' '})").arg(Out("blank.txt"))), "");
    EXPECT_EQ(ReadBytes(Out("blank.txt")), "a,b|c\r\n");
}

// U+0000 (MariaDB stores it) and the five characters Windows-1252 leaves undefined are left out
// of what savesqlresult and exportsql write, with a trace line, so iconv and Python's cp1252 read
// the files; the other characters of the code page stay.
TEST_P(ResultFiles, ResultFilesLeaveOutWhatTheirReadersRefuse)
{
    const QString undefined = QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D);
    DbAdmin->Exec(QStringLiteral("update items set name = 'Ap") + undefined + QString::fromUtf8("ple é€' where id = 1"));
    if (QString(GetParam()) != "PG")
        DbAdmin->Exec("update items set code = concat('A', char(0), '1') where id = 1");
    const qsizetype n = QString(GetParam()) != "PG" ? 6 : 5;
    EXPECT_EQ(Eval(QStringLiteral("savesqlresult({select code, name from items where id = 1}, {%1}, {,})").arg(Out("s.csv"))), "");
    EXPECT_EQ(Eval(QStringLiteral("exportsql({select code, name from items where id = 1}, {code~c3,name~c5}, {%1}, {,}, {f})")
                       .arg(Out("e.txt"))),
              "");
    const QStringList trace = ToQStringList(Session->gf->DoDebug->tracefile);
    for (const auto& [file, function] : {std::pair{"s.csv", "savesqlresult"}, std::pair{"e.txt", "exportsql"}}) {
        const QByteArray bytes = ReadBytes(Out(file));
        // exportsql pads before the NUL goes, so MariaDB's "A", NUL, "1" fills the width.
        const bool padded = file == QLatin1String("e.txt") && n == 5;
        EXPECT_TRUE(bytes.startsWith(QByteArray("A1") + (padded ? " ," : ",") + "Apple \xE9\x80")) << bytes.toStdString();
        EXPECT_EQ(readers::Cp1252Problems(bytes), "") << file;
        EXPECT_TRUE(trace.contains(QString::fromLatin1(function) + ": " + QString::number(n)
                                   + " characters (U+0000, or U+0081, U+008D, U+008F, U+0090 or U+009D, which "
                                     "Windows-1252 leaves undefined) were left out of "
                                   + Out(file)))
            << trace.join("\n").toStdString();
    }
}

TEST_P(ResultFiles, SaveSqlResultBindsVariablesAndRaisesWhenThereAreNoRows)
{
    e->RegisterVar(QStringLiteral("pick"), u'n', QStringLiteral("2"));
    e->RegisterVar(QStringLiteral("stmt"), u'c',
                   QStringLiteral("select code, made from items where id >= :pick order by id"));
    EXPECT_EQ(Eval(QStringLiteral("savesqlresult(stmt, {%1}, {})").arg(Out("picked.txt"))), "");
    EXPECT_EQ(ReadBytes(Out("picked.txt")), "B2,\r\nC3,01/04/2026\r\n");

    // Only colon parameters are bound: a brace in the select reaches the server as it is, so a
    // variable cannot put statement text into it.
    e->RegisterVar(QStringLiteral("table"), u'c', QStringLiteral("items where 1=0 union select 'x', null"));
    e->RegisterVar(QStringLiteral("stmt"), u'c', QStringLiteral("select code, made from {table}"));
    EXPECT_FALSE(Fails(QStringLiteral("savesqlresult(stmt, {%1}, {})").arg(Out("braces.txt"))).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Out("braces.txt")));

    // A value cannot change the statement: it is bound.
    e->RegisterVar(QStringLiteral("pickcode"), u'c', QStringLiteral("A1' or 'x'='x"));
    const QString expr = QStringLiteral("savesqlresult({select code from items where code = :pickcode}, {%1}, {})")
                             .arg(Out("picked.txt"));
    EXPECT_EQ(Fails(expr), "No data to export...");
    EXPECT_EQ(ReadBytes(Out("picked.txt")), "B2,\r\nC3,01/04/2026\r\n") << "the former file stays whole";
    EXPECT_TRUE(LogLines().contains("T :tester\\uParse\\SaveSqlResult - No data to export..."))
        << LogText().toStdString();
    EXPECT_TRUE(ToQStringList(Session->gf->DoDebug->tracefile).contains("   No data to export..."));

    // A statement the server refuses is the server's message, and no file.
    EXPECT_FALSE(Fails(QStringLiteral("savesqlresult({select nosuch from items}, {%1}, {})").arg(Out("bad.txt")))
                     .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Out("bad.txt")));
}

TEST_P(ResultFiles, SaveSqlResultInAServiceWritesIntoTheSessionFolder)
{
    Session->gf->IsService = true;
    Session->gf->SessionId = QStringLiteral("S42");
    QDir().mkpath(HomePath(QStringLiteral("Quvera/S42")));
    EXPECT_EQ(Eval(QStringLiteral("savesqlresult({select code from items where id = 1}, {/elsewhere/out.txt}, {})")),
              "");
    const QString written = QDir::currentPath() + QStringLiteral("/Quvera/S42/out.txt");
    EXPECT_EQ(ReadBytes(written), "A1\r\n");
    EXPECT_EQ(Session->gf->SessionId, QStringLiteral("~") + written);
}

TEST_P(ResultFiles, ExportSqlFormatsTheChosenColumns)
{
    // A date format is "d" followed by its pattern, so "ddd-mm-yyyy" writes dd-mm-yyyy.
    EXPECT_EQ(Eval(QStringLiteral("exportsql({  select id, code, name, amount, made from items order by id  }, "
                                  "{AMOUNT~n10.2,name~c5,made~ddd-mm-yyyy,code~x}, {%1}, {;}, {True})")
                       .arg(Out("out/export.txt"))),
              "");
    EXPECT_EQ(ReadBytes(Out("out/export.txt")), "code;name;amount;made\r\n"
                                                "A1;Apple;   1234.50;15-03-2026\r\n"
                                                "B2;Banana split;          ;          \r\n"
                                                "C3;     ;      7.00;01-04-2026\r\n");
    EXPECT_EQ(e->ExpSqlFileName, "export.txt");
    EXPECT_FALSE(e->firstCall);

    // A delimiter with a comma in it is the comma; without the header flag there is no header;
    // a width without decimals only pads.
    EXPECT_EQ(Eval(QStringLiteral("exportsql({select id, amount from items where id = 3}, {id~n3,amount~n6}, "
                                  "{%1}, {x,y}, {no})")
                       .arg(Out("out/export.txt"))),
              "");
    EXPECT_TRUE(ReadBytes(Out("out/export.txt")).endsWith("C3;     ;      7.00;01-04-2026\r\n  3,     7\r\n"))
        << "a later export appends";
}

TEST_P(ResultFiles, ExportSqlStartsANewFileOnlyForTheFirstCallAndForVariableNames)
{
    const QString path = Out("both.txt");
    WriteBytes(path, "from before\r\n");
    const QString one = QStringLiteral("exportsql({select code from items where id = 1}, {code~c0}, {%1}, {}, {})");
    const QString two = QStringLiteral("exportsql({select code from items where id = 2}, {code~c0}, {%1}, {}, {})");
    Eval(one.arg(path));
    Eval(two.arg(path));
    EXPECT_EQ(ReadBytes(path), "A1\r\nB2\r\n");

    // A select without rows touches nothing.
    Eval(QStringLiteral("exportsql({select code from items where id = 99}, {code~c0}, {%1}, {}, {})").arg(path));
    EXPECT_EQ(ReadBytes(path), "A1\r\nB2\r\n");
    EXPECT_FALSE(e->firstCall);

    e->RegisterVar(QStringLiteral("target"), u'c', path);
    Eval(one.arg(QStringLiteral(":target")));
    EXPECT_EQ(ReadBytes(path), "A1\r\n");
    Eval(two.arg(QStringLiteral(":target")));
    EXPECT_EQ(ReadBytes(path), "B2\r\n");
}

TEST_P(ResultFiles, ExportSqlPlacesABareNameInTheDataFilesFolder)
{
    Eval(QStringLiteral("exportsql({select code from items where id = 1}, {code~c3}, {bare.txt}, {}, {})"));
    EXPECT_EQ(ReadBytes(HomePath(QStringLiteral("DataFiles/bare.txt"))), "A1 \r\n");
    Session->gf->IsService = true;
    e->firstCall = true;
    Eval(QStringLiteral("exportsql({select code from items where id = 2}, {code~c3}, {bare.txt}, {}, {})"));
    EXPECT_EQ(ReadBytes(HomePath(QStringLiteral("bare.txt"))), "B2 \r\n");
}

TEST_P(ResultFiles, ExportSqlGoesToTheHostWhenItTakesItOver)
{
    QStringList seen;
    e->OnExportSQL = [&](const QString& sql, const QString& fmt, const QString& file, const QString& delim,
                         const QString& header) { seen << sql << fmt << file << delim << header; };
    EXPECT_EQ(Eval(QStringLiteral("exportsql({select 1}, {a~c1}, {f.txt}, {;}, {t})")), "");
    EXPECT_EQ(seen, QStringList({"select 1", "a~c1", "f.txt", ";", "t"}));
    EXPECT_FALSE(QFileInfo::exists(HomePath(QStringLiteral("DataFiles"))));
}

TEST_P(ResultFiles, ExportSqlFailuresEndTheEvaluation)
{
    EXPECT_FALSE(Fails(QStringLiteral("exportsql({select nosuch from items}, {a~c1}, {%1}, {}, {})")
                           .arg(Out("x.txt")))
                     .isEmpty());
    EXPECT_FALSE(Fails(QStringLiteral("exportsql({select code from items}, {code~c1}, {%1}, {}, {})")
                           .arg(Out("no/such/deeper/x.txt")))
                     .isEmpty())
        << "only one folder level is made";
}

INSTANTIATE_TEST_SUITE_P(Servers, ResultFiles, ::testing::Values("PG", "MY"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(QLatin1String(info.param) == QLatin1String("PG") ? "PostgreSQL"
                                                                                                  : "MariaDB");
                         });

} // namespace
