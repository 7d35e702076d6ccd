/*
 * Exercises the trace and log writer TDoDebug and the function WriteTraceLine against real files
 * in a temporary home folder. The fixture points trace and log at two separate paths there; the
 * tests set fields on the object, send lines through Msg or Log, and compare the exact bytes on
 * disk, CR LF included. Msg is a callable member that a host can rebind; its default target
 * writes, collects or drops a line depending on the object's state. SetActive(true) itself creates
 * the trace file, so several tests delete it first, and a file found afterwards proves a write by
 * Msg.
 */
#include "uDoDebug.h"

#include "TestHome.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so tests that
// expect no file check QFile::exists instead.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DoDebugTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        trace = HomePath(QStringLiteral("trace.txt"));
        log = HomePath(QStringLiteral("Errorslog/qvpmgrerrorlog.txt"));
        // The log sits in a subfolder that is made up front, so a log file missing later means
        // that no line was written, not that its folder was absent.
        QDir().mkpath(HomePath(QStringLiteral("Errorslog")));
        d.filename = trace;
        d.Qvp_logfname = log;
    }
    QString trace, log;
    TDoDebug d;
};

TEST_F(DoDebugTest, InactiveTraceTouchesNoFileAndCollectsOnlyWhenAsked)
{
    d.Msg(QStringLiteral("dropped"));
    EXPECT_FALSE(QFile::exists(trace));
    EXPECT_EQ(d.tracefile.Count(), 0);
    // A non-empty debugcomp turns on collecting in tracefile; the trace is still inactive, so no
    // file appears.
    d.debugcomp = QStringLiteral("x");
    d.Msg(QStringLiteral("kept"));
    EXPECT_FALSE(QFile::exists(trace));
    ASSERT_EQ(d.tracefile.Count(), 1);
    EXPECT_EQ(d.tracefile[0], QStringLiteral("kept"));
}

// Tracing tells whether a line would go anywhere, so callers can skip building it: never while
// the default collector would drop it, always while active or rebound by a host.
TEST_F(DoDebugTest, TracingIsOffOnlyWhileLinesWouldBeDropped)
{
    EXPECT_FALSE(d.Tracing());
    d.debugcomp = QStringLiteral("x");
    EXPECT_TRUE(d.Tracing());
    // isservice outweighs debugcomp: a service object collects nothing, so its lines would be
    // dropped.
    d.isservice = true;
    EXPECT_FALSE(d.Tracing());
    d.isservice = false;
    d.debugcomp.clear();
    d.SetActive(true);
    EXPECT_TRUE(d.Tracing());
    d.SetActive(false);
    EXPECT_FALSE(d.Tracing());
    QStringList seen;
    d.Msg = [&seen](const QString& s) { seen << s; };
    EXPECT_TRUE(d.Tracing());
    // Assigning nullptr brings the default collector back. It also lets go of the lambda, which
    // refers to the local list seen, while d lives on until the fixture ends.
    d.Msg = nullptr;
    EXPECT_FALSE(d.Tracing());
}

TEST_F(DoDebugTest, SwitchingOnStartsANewFileWithTheDetailsLine)
{
    WriteHomeFile(QStringLiteral("trace.txt"), "old lines\r\n");
    d.exedetails = QStringLiteral("Quvera Manager 11.0");
    d.SetActive(true);
    d.Msg(QStringLiteral("step"));
    EXPECT_EQ(ReadFile(trace), QByteArray("Quvera Manager 11.0\r\nstep\r\n"));
    d.SetActive(true);
    // Switching on an object that is already active starts the file again, so "step" is gone. An
    // empty exedetails still writes its line, which leaves a bare CR LF.
    d.exedetails.clear();
    d.SetActive(true);
    EXPECT_EQ(ReadFile(trace), QByteArray("\r\n"));
}

TEST_F(DoDebugTest, StepTextsGetAnEmptyLineBefore)
{
    d.SetActive(true);
    // Only text that begins with >> gets the empty line; a leading space or a >> further along
    // does not count.
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {">>Executing x", "\r\n>>Executing x\r\n"},
        {" >>not a step", " >>not a step\r\n"},
        {"a >> b", "a >> b\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // SetActive has already put the details line in the trace, and each round adds more, so
        // both files are removed to leave one message's bytes to compare.
        QFile::remove(trace);
        d.Msg(QString::fromLatin1(c.text));
        EXPECT_EQ(ReadFile(trace), QByteArray(c.written));
        QFile::remove(log);
        d.Log(QString::fromLatin1(c.text));
        EXPECT_EQ(ReadFile(log), QByteArray(c.written));
    }
}

TEST_F(DoDebugTest, ConnectionNumberStatementsAreNeverTracedButAreLogged)
{
    d.SetActive(true);
    QFile::remove(trace);
    d.Msg(QStringLiteral("update ConnectInfo set x = 1"));
    EXPECT_FALSE(QFile::exists(trace));
    d.Log(QStringLiteral("update ConnectInfo set x = 1"));
    EXPECT_EQ(ReadFile(log), QByteArray("update ConnectInfo set x = 1\r\n"));
}

TEST_F(DoDebugTest, WriteFlagOffLeavesTheTraceAlone)
{
    d.SetActive(true);
    QFile::remove(trace);
    d.bWriteFlag = false;
    d.Msg(QStringLiteral("nothing"));
    EXPECT_FALSE(QFile::exists(trace));
}

TEST_F(DoDebugTest, ServiceObjectKeepsItsTraceFileAndLogsOnlyWhenRapidPosting)
{
    // With isservice set, SetActive(true) does not start the file anew, so the old content must
    // survive.
    WriteHomeFile(QStringLiteral("trace.txt"), "old\r\n");
    d.isservice = true;
    d.SetActive(true);
    EXPECT_EQ(ReadFile(trace), QByteArray("old\r\n"));
    d.Log(QStringLiteral("not written"));
    EXPECT_FALSE(QFile::exists(log));
    d.IsRapidPost = true;
    d.Log(QStringLiteral("written"));
    EXPECT_EQ(ReadFile(log), QByteArray("written\r\n"));
}

TEST_F(DoDebugTest, LinesAreWindows1252)
{
    // The euro sign is byte 0x80 in Windows-1252 and absent from Latin-1, so it tells the two
    // encodings apart; the accented e is 0xE9 in both.
    d.Log(QStringLiteral("\u20ac caf\u00e9"));
    EXPECT_EQ(ReadFile(log), QByteArray("\x80 caf\xe9\r\n"));
}

TEST_F(DoDebugTest, EmptyLogNameFallsBackToTheTraceFileName)
{
    const QString cwd = QDir::currentPath();
    // The fallback name is relative and resolves against the current folder. That folder belongs
    // to the whole process, so it is put back at the end.
    QDir::setCurrent(Home());
    TDoDebug fresh;
    fresh.Log(QStringLiteral("x"));
    EXPECT_EQ(fresh.Qvp_logfname, QStringLiteral("tracemsg.txt"));
    EXPECT_EQ(ReadFile(HomePath(QStringLiteral("tracemsg.txt"))), QByteArray("x\r\n"));
    // Switching the trace on starts the shared file anew.
    fresh.SetActive(true);
    EXPECT_EQ(ReadFile(HomePath(QStringLiteral("tracemsg.txt"))), QByteArray("\r\n"));
    QDir::setCurrent(cwd);
}

TEST_F(DoDebugTest, AnUnwritableLogReturnsNormally)
{
    // A path below a plain file cannot be created, whoever runs the test.
    WriteHomeFile(QStringLiteral("plainfile"), "x");
    d.Qvp_logfname = HomePath(QStringLiteral("plainfile/log.txt"));
    d.filename = HomePath(QStringLiteral("plainfile/trace.txt"));
    d.Log(QStringLiteral("lost"));
    d.SetActive(true);
    d.Msg(QStringLiteral("lost too"));
    // Reached only if none of the three calls threw; an exception would have failed the test
    // before this point.
    SUCCEED();
}

TEST_F(DoDebugTest, TraceAndLogAreOwnerOnlyAndNeverWrittenThroughALink)
{
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                            | QFileDevice::WriteOther;
    // The mode does not depend on the process's file creation mask.
    const mode_t mask = ::umask(0);
    // With a mask of 0 nothing is stripped at creation, so group or other access bits in the
    // requested mode would show up in the checks below.
    d.SetActive(true);
    d.Msg(QStringLiteral("step"));
    d.Log(QStringLiteral("failure"));
    ::umask(mask);
    for (const QString& path : {trace, log}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(QFile::permissions(path) & others, 0);
        EXPECT_TRUE(QFile::permissions(path) & QFileDevice::WriteOwner);
    }

    // A link planted at either place: the line is not written through it.
    const QString victim = WriteHomeFile(QStringLiteral("victim.txt"), "untouched\r\n");
    // QFile::link fails when the name is already taken, so the real file has to go first.
    QFile::remove(trace);
    ASSERT_TRUE(QFile::link(victim, trace));
    d.Msg(QStringLiteral("through the link?"));
    EXPECT_EQ(ReadFile(victim), QByteArray("untouched\r\n"));
    // The failed trace line is noted in the log, as any failure of the trace writer.
    const QByteArray logged = ReadFile(log);
    EXPECT_TRUE(logged.contains("Trace message through the link?\r\nWriteMsg failed with error ")) << logged.constData();

    QFile::remove(log);
    ASSERT_TRUE(QFile::link(victim, log));
    d.Log(QStringLiteral("into the link?"));
    EXPECT_EQ(ReadFile(victim), QByteArray("untouched\r\n"));
    // The link is still there: Log neither followed it nor replaced it with a file of its own.
    EXPECT_TRUE(QFileInfo(log).isSymLink());
}

TEST_F(DoDebugTest, DayTraceIsWrittenOnlyWithItsMarkerFile)
{
    // The name carries today's date as two digits each for year, month and day: 31 January 2024
    // gives dLog240131.txt.
    const QString day = HomePath(QStringLiteral("dLog") + QDate::currentDate().toString(QStringLiteral("yyMMdd")) +
                                 QStringLiteral(".txt"));
    WriteTraceLine(QStringLiteral("no marker"));
    EXPECT_FALSE(QFile::exists(day));
    // The marker is empty; its presence alone turns the day trace on.
    WriteHomeFile(QStringLiteral("traceequaltotrue.txt"), "");
    WriteTraceLine(QStringLiteral(">>step"));
    EXPECT_EQ(ReadFile(day), QByteArray("\r\n>>step\r\n"));
}

} // namespace
