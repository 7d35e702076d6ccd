// Local-dataset mode of the settings object: folders, list files, config.ini's thin-client
// section and the archive purge.

#include "ClientDataSet.h"
#include "DateTime.h"
#include "Errors.h"
#include "Format.h"
#include "StringList.h"
#include "TestHome.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Turns a raised EQvError into its text so that it can be compared. "<no error>" marks a normal
// return and matches none of the expected messages; exceptions of other types pass through and
// fail the test.
QString Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EQvError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Latin-1 maps each byte to one character, so comparing the strings compares the bytes. A missing
// file reads as an empty string.
QString ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

// The process's current directory is the work folder of the test; the program folder lies
// beside it, so that the one path built from StartPath can be told from the others.
class LdsTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The current directory belongs to the whole process, so the old one is remembered before
        // it is changed and restored in TearDown.
        FSavedCwd = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("work"))));
        ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("prog"))));
        ASSERT_TRUE(QDir::setCurrent(HomePath(QStringLiteral("work"))));
        // Read back from the system instead of reusing HomePath: if the temporary folder lies
        // behind a symbolic link, the two spellings differ, and the tests compare full path texts.
        Work = QDir::currentPath();
        gf.StartPath = HomePath(QStringLiteral("prog")) + QLatin1Char('/');
    }
    void TearDown() override
    {
        // Goes back first, so that the base class does its own tear down while the process no
        // longer stands inside the test's work folder.
        QDir::setCurrent(FSavedCwd);
        TempHomeTest::TearDown();
    }
    QString WorkPath(const QString& rel) const { return Work + QLatin1Char('/') + rel; }
    // Creates the parent folders as well, since opening a QFile does not. A failed ASSERT leaves
    // just this helper, not the test that called it.
    void WriteWork(const QString& rel, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(WorkPath(rel)).path());
        QFile f(WorkPath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void WriteConfig(const QByteArray& bytes) const { WriteWork(QStringLiteral("config.ini"), bytes); }

    QString Work;
    TGeneralFunctions gf;

private:
    QString FSavedCwd;
};

TEST_F(LdsTest, FoldersAreBuiltAndCreated)
{
    gf.IntializeLDSObjects(QStringLiteral("shop"));
    const QString app = Work + QStringLiteral("/LDS/shop/");
    // The table holds pointers to the fields, not copies, and the comparison reads through them. A
    // trailing slash in the path marks a folder, and a path without one marks a list file.
    struct Case {
        const char* name;
        const QString* field;
        QString path;
    } cases[] = {
        {"LDSLocalPath", &gf.LDSLocalPath, app + QStringLiteral("Local/")},
        {"LDSDownloadPath", &gf.LDSDownloadPath, app + QStringLiteral("Download/")},
        {"LDSUploadPath", &gf.LDSUploadPath, app + QStringLiteral("Upload/")},
        {"LDSHoldPath", &gf.LDSHoldPath, app + QStringLiteral("Hold/")},
        {"LDSArchivePath", &gf.LDSArchivePath, app + QStringLiteral("Archive/")},
        {"LDSConfigPath", &gf.LDSConfigPath, app + QStringLiteral("Config/")},
        // The one folder under the program's folder, not the current directory.
        {"ATSPingPath", &gf.ATSPingPath, HomePath(QStringLiteral("prog/LDS/shop/Ping/"))},
        {"ATSDownloadPath", &gf.ATSDownloadPath, app + QStringLiteral("ATSCDSDownload/")},
        {"ATSUploadPath", &gf.ATSUploadPath, app + QStringLiteral("ATSCDSUpload/")},
        {"ATSRequestFilePath", &gf.ATSRequestFilePath, app + QStringLiteral("ATSCDSRequest/")},
        {"LocalDataSet", &gf.LocalDataSet, app + QStringLiteral("Local/LocalDataSets.LDS")},
        {"LocalDataSetDTime", &gf.LocalDataSetDTime, app + QStringLiteral("Local/LocalDataSetsDTime.LDS")},
        {"LDSAutoGen", &gf.LDSAutoGen, app + QStringLiteral("Local/LocalAutoGen.LDS")},
        {"LDSUniqueStructFields", &gf.LDSUniqueStructFields, app + QStringLiteral("Config/LDSUniqueStructFields.LDS")},
        {"LDSTstructData", &gf.LDSTstructData, app + QStringLiteral("Local/LDSTstructData.LDS")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*c.field, c.path);
        // For example ".../Local/" must exist as a folder, while ".../Local/LocalDataSets.LDS"
        // must still be absent after the call.
        if (c.path.endsWith(QLatin1Char('/')))
            EXPECT_TRUE(QFileInfo(c.path).isDir());
        else
            EXPECT_FALSE(QFileInfo::exists(c.path)); // list files are only read, never made
    }
}

TEST_F(LdsTest, WithoutConfigTheSwitchesKeepTheirDefaults)
{
    // Must be set before the call, because the trace line checked at the end is produced during
    // it.
    gf.DoDebug->debugcomp = QStringLiteral("on"); // collect the trace in memory
    gf.IntializeLDSObjects(QStringLiteral("shop"));
    EXPECT_FALSE(gf.bStartATSWithQuveraThinClient);
    // Compare the 300000 expected in ConfigSwitchesAreRead when the file exists but has no
    // interval key: the default is applied by reading the file, not by creating the object.
    EXPECT_EQ(gf.nATSInterval, 0); // only a read file sets the interval
    EXPECT_TRUE(gf.bDoATSPingCheck);
    EXPECT_FALSE(gf.bSilentATSStart);
    EXPECT_FALSE(gf.bEnablePOSLog);
    // IndexOf gives the position of the line, counted from 0, and a negative number when it is
    // absent, so "at least 0" means the line was traced.
    EXPECT_GE(gf.DoDebug->tracefile.IndexOf(QStringLiteral("config.ini config file is missing.")), 0);
}

TEST_F(LdsTest, ConfigSwitchesAreRead)
{
    // The last five members are the expected switches. Leaving out atspingcheck gives true, but
    // any value other than "true" gives false, so a missing key and an unrecognized value are
    // different cases.
    struct Case {
        const char* name;
        QByteArray ini;
        bool start;
        int interval;
        bool ping, silent, poslog;
    } cases[] = {
        {"all true, any case",
         "[thinclient]\r\nstartatswithquvera=TRUE\r\ninterval=60000\r\natspingcheck=True\r\n"
         "silentatsstart=true\r\nposlog=tRuE\r\n",
         true, 60000, true, true, true},
        {"only true counts as true",
         "[thinclient]\r\nstartatswithquvera=yes\r\natspingcheck=false\r\nsilentatsstart=1\r\nposlog=on\r\n", false,
         300000, false, false, false},
        {"missing keys give their defaults", "[thinclient]\r\n", false, 300000, true, false, false},
        {"missing section gives the defaults", "[other]\r\nposlog=true\r\n", false, 300000, true, false, false},
        {"section and key names ignore case", "[ThinClient]\r\nPosLog=true\r\nInterval=5\r\n", false, 5, true, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.ini);
        // A new object for each case, so that a switch turned on by one file cannot pass for the
        // result of the next one. It needs StartPath copied over, since SetUp filled it in gf
        // alone.
        TGeneralFunctions g;
        g.StartPath = gf.StartPath;
        g.IntializeLDSObjects(QStringLiteral("shop"));
        EXPECT_EQ(g.bStartATSWithQuveraThinClient, c.start);
        EXPECT_EQ(g.nATSInterval, c.interval);
        EXPECT_EQ(g.bDoATSPingCheck, c.ping);
        EXPECT_EQ(g.bSilentATSStart, c.silent);
        EXPECT_EQ(g.bEnablePOSLog, c.poslog);
    }
}

TEST_F(LdsTest, ListFilesReplaceTheirLists)
{
    const QString local = QStringLiteral("LDS/shop/Local/");
    struct Case {
        const char* name;
        QString file;
        // A pointer to member, because the object that owns the list is created inside the loop.
        std::unique_ptr<TStringList> TGeneralFunctions::*list;
    } cases[] = {
        {"LocalDataSets", local + QStringLiteral("LocalDataSets.LDS"), &TGeneralFunctions::localDataSetNames},
        {"LocalDataSetsDTime", local + QStringLiteral("LocalDataSetsDTime.LDS"),
         &TGeneralFunctions::LocalDataSetNamesWithDTime},
        {"LocalAutoGen", local + QStringLiteral("LocalAutoGen.LDS"), &TGeneralFunctions::LDSAutoGenList},
        {"LDSUniqueStructFields", QStringLiteral("LDS/shop/Config/LDSUniqueStructFields.LDS"),
         &TGeneralFunctions::LDSUniqueStructFieldList},
        {"LDSTstructData written today", local + QStringLiteral("LDSTstructData.LDS"),
         &TGeneralFunctions::LDSTstructDataList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list under test gets the line "earlier" before loading; if the file were appended
        // instead of replacing the content, that line would still be there.
        TGeneralFunctions g;
        g.StartPath = gf.StartPath;
        (g.*c.list)->Add(QStringLiteral("earlier"));
        // The case name is part of the first line, so the text also tells which file ended up in
        // the list: LocalAutoGen gives "LocalAutoGen$$01/02/2024 10:00:00".
        WriteWork(c.file, QByteArray(c.name) + "$$01/02/2024 10:00:00\r\nsecond line\r\n");
        g.IntializeLDSObjects(QStringLiteral("shop"));
        EXPECT_EQ((g.*c.list)->Text(), QString::fromLatin1(c.name) + QStringLiteral("$$01/02/2024 10:00:00\r\nsecond line\r\n"));
        // The other lists stay as they were.
        for (const Case& other : cases) {
            // Just one list file exists in each round, so a non-empty list here would mean that a
            // file was loaded into the wrong one.
            if (other.list != c.list) {
                EXPECT_EQ((g.*other.list)->Count(), 0) << other.name;
            }
        }
        // Without this the next round would find the file again, and the list it fills would break
        // the check that the others are empty.
        QFile::remove(WorkPath(c.file));
    }
}

TEST_F(LdsTest, StructDataOfAnEarlierDayIsDeleted)
{
    const QString rel = QStringLiteral("LDS/shop/Local/LDSTstructData.LDS");
    // The content carries no date, so the decision can rest on the modification time of the file
    // alone.
    WriteWork(rel, "row1\r\n");
    {
        // setFileTime needs an open file, and ReadWrite opens it without cutting the content. The
        // block closes it before the call under test runs.
        QFile f(WorkPath(rel));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // One calendar day back is always an earlier date, whatever the time of day the test runs
        // at.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    }
    gf.IntializeLDSObjects(QStringLiteral("shop"));
    EXPECT_FALSE(QFileInfo::exists(WorkPath(rel)));
    // The old rows must not reach the list either: the file is dropped, not loaded and then
    // removed.
    EXPECT_EQ(gf.LDSTstructDataList->Count(), 0);
}

TEST_F(LdsTest, NamesThatLeaveTheirFolderAreRefused)
{
    // The backslash is refused although it is an ordinary character in a Linux file name, and
    // "x.." although it names no parent folder. Single dots, as in "my app.v2" below, are
    // accepted.
    const QString names[] = {QStringLiteral(".."), QStringLiteral("../escape"), QStringLiteral("a/b"),
                             QStringLiteral("a\\b"), QStringLiteral("x.."), QStringLiteral("/abs")};
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        const QString m = Message([&] { gf.IntializeLDSObjects(n); });
        EXPECT_TRUE(m.contains(QStringLiteral("\"%1\"").arg(n))) << m.toStdString();
        // The refusal has to come before anything is done: no folder is made and no path field is
        // set. As gf is shared by all rounds, an effect of an earlier name would show here too.
        EXPECT_FALSE(QFileInfo::exists(WorkPath(QStringLiteral("LDS"))));
        EXPECT_FALSE(QFileInfo::exists(HomePath(QStringLiteral("escape"))));
        EXPECT_TRUE(gf.LDSLocalPath.isEmpty());
    }
    // Dots and blanks inside a name are fine.
    gf.IntializeLDSObjects(QStringLiteral("my app.v2"));
    // The same object is used again after six refusals, so they must leave it fit for a good name.
    EXPECT_TRUE(QFileInfo(WorkPath(QStringLiteral("LDS/my app.v2/Local"))).isDir());
}

TEST_F(LdsTest, FolderThatCannotBeCreatedIsRaised)
{
    // A plain file under the name of a folder makes its creation fail. Writing it also creates
    // LDS/shop, so the setup starts with part of the tree in place.
    WriteWork(QStringLiteral("LDS/shop/Hold"), "a file where a folder belongs");
    const QString m = Message([&] { gf.IntializeLDSObjects(QStringLiteral("shop")); });
    EXPECT_EQ(m, QStringLiteral("Cannot create the folder \"%1\"").arg(WorkPath(QStringLiteral("LDS/shop/Hold/"))));
    // The folders before it in the tree were made.
    EXPECT_TRUE(QFileInfo(WorkPath(QStringLiteral("LDS/shop/Upload"))).isDir());
}

TEST_F(LdsTest, ServiceSettingsAreRead)
{
    struct Case {
        const char* name;
        QByteArray ini;
        // The address the object holds before the call. A non-empty one wins over the url key of
        // the file.
        QString urlBefore;
        QString url;
        int timeout;
        QString project;
    } cases[] = {
        {"all keys", "[thinclient]\r\nurl=http://pos.local/ats\r\nhttptimeout=15000\r\nremoteproject=shop1\r\n",
         QString(), QStringLiteral("http://pos.local/ats"), 15000, QStringLiteral("shop1")},
        {"a session address is kept", "[thinclient]\r\nurl=http://other\r\nhttptimeout=10\r\n",
         QStringLiteral("http://mine"), QStringLiteral("http://mine"), 10, QString()},
        {"missing keys", "[thinclient]\r\n", QString(), QString(), 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.ini);
        TGeneralFunctions g;
        g.URL = c.urlBefore;
        // Unlike the address, the project is always overwritten: when the file has no
        // remoteproject key, "earlier" must give way to an empty text.
        g.RemoteProject = QStringLiteral("earlier");
        EXPECT_TRUE(g.InitPOSHTTPRIO());
        EXPECT_EQ(g.URL, c.url);
        // A missing httptimeout leaves 0 here, without a built-in default such as the interval
        // has.
        EXPECT_EQ(g.iHTTPReceiveTimeoutInMs, c.timeout);
        EXPECT_EQ(g.RemoteProject, c.project);
    }
}

TEST_F(LdsTest, ServiceSettingsWithoutConfigRaise)
{
    gf.DoDebug->debugcomp = QStringLiteral("on");
    // This method needs the file and raises without it, whereas IntializeLDSObjects in the same
    // situation traces a line and goes on with the defaults.
    EXPECT_EQ(Message([&] { gf.InitPOSHTTPRIO(); }), QStringLiteral("Config.ini config file is missing."));
    // The traced line holds the same message with the name of the method in front, so the failure
    // is both raised and logged.
    EXPECT_GE(gf.DoDebug->tracefile.IndexOf(
                  QStringLiteral("GeneralFunction/InitPOSHTTPRIO Error : Config.ini config file is missing.")),
              0);
}

// The purge looks at today's weekday folder only.
TEST_F(LdsTest, ArchivePurgeTouchesOnlyTodaysFolder)
{
    const QString today = gf.GetDayOf(Date());
    // Tomorrow always falls on another weekday, so the two folder names differ.
    const QString other = gf.GetDayOf(Date() + 1);
    const QString otherFile = QStringLiteral("LDS/shop/Archive/%1/old.LDS").arg(other);
    // The content is no data packet on purpose: opening this file would stop the purge with an
    // error, as the second half of the test shows for today's folder.
    WriteWork(otherFile, "not a packet");
    WriteWork(QStringLiteral("LDS/shop/Archive/%1/thumbs.db").arg(today), "x");
    // Neither this file nor thumbs.db is a data packet. They lie in today's folder, so the purge
    // has to pass them over by name to get through.
    WriteWork(QStringLiteral("LDS/shop/Archive/%1/notes.txt").arg(today), "x");
    const QDateTime before = QFileInfo(WorkPath(otherFile)).lastModified();
    gf.IntializeLDSObjects(QStringLiteral("shop"));
    EXPECT_EQ(ReadFile(WorkPath(otherFile)), QStringLiteral("not a packet"));
    // The time stamp catches a rewrite with equal bytes, which comparing the content would miss.
    EXPECT_EQ(QFileInfo(WorkPath(otherFile)).lastModified(), before);

    // A damaged archive file in today's folder (either case of the extension) stops the purge
    // with its name and is left as it was.
    for (const char* name : {"sales.LDS", "lower.lds"}) {
        SCOPED_TRACE(name);
        const QString rel = QStringLiteral("LDS/shop/Archive/%1/%2").arg(today, QString::fromLatin1(name));
        WriteWork(rel, "packet");
        // A new object that has not been set up before, so the error comes from its first pass
        // over the folders.
        TGeneralFunctions g;
        g.StartPath = gf.StartPath;
        const QString m = Message([&] { g.IntializeLDSObjects(QStringLiteral("shop")); });
        EXPECT_EQ(m, QStringLiteral("Invalid data packet: not a data packet (file \"%1\")").arg(WorkPath(rel)));
        EXPECT_EQ(ReadFile(WorkPath(rel)), QStringLiteral("packet"));
        // If sales.LDS stayed, it could stop the second round before lower.lds is reached, and the
        // message would name the wrong file.
        QFile::remove(WorkPath(rel));
    }
}

// Calls the row purge directly on datasets in memory and passes the current time as an argument,
// so no folders or files are needed and the results do not depend on the day of the run.
class LdsPurgeRowsTest : public ::testing::Test {
protected:
    // One dataset with the stamp column as text (as a packet of strings holds it) or as a
    // date-time column, plus an id column to see which rows stay.
    void Fill(TClientDataSet& cds, TFieldType stampType, const std::vector<QString>& stamps)
    {
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        cds.FieldDefs().Add(QStringLiteral("QVLDSDATADATETIME"), stampType, stampType == ftString ? 30 : 0);
        cds.CreateDataSet();
        // Ids count the rows from 1 in the order given, so the expected lists can name rows by
        // position.
        int id = 1;
        for (const QString& s : stamps) {
            // Stays an invalid QVariant for an empty text, which leaves the stamp without a value
            // in both column types.
            QVariant stamp;
            if (!s.isEmpty())
                stamp = stampType == ftString ? QVariant(s) : QVariant(StrToDateTime(s));
            cds.AppendRow({id++, stamp});
        }
    }
    static std::vector<int> Ids(TClientDataSet& cds)
    {
        std::vector<int> ids;
        // Moves the cursor of the dataset to its end, so it is called after the purge and not
        // between steps that rely on the current row.
        for (cds.First(); !cds.Eof(); cds.Next())
            ids.push_back(cds.FieldByName(QStringLiteral("id"))->AsInteger());
        return ids;
    }
    // A stamp text d days (and a few hours) before now.
    QString Ago(double d) const { return DateTimeToStr(Now0 - d); }

    // Noon on 15 March 2024. A TDateTime counts days with the time as fraction, so 0.05 is 72
    // minutes: Ago(30.05) is 14 February 10:48 and Ago(29.95) is 14 February 13:12. Both lie on
    // the same date, so the limit must take the time of day into account.
    TDateTime Now0 = EncodeDate(2024, 3, 15) + EncodeTime(12, 0, 0, 0);
    TGeneralFunctions gf;
};

TEST_F(LdsPurgeRowsTest, RowsOlderThanThirtyDaysGo)
{
    // Third case, from the bottom: row 5 is 2 days old and stays, empty row 4 takes its date and
    // stays, row 3 is 40 days old and goes, empty row 2 takes that date and goes, row 1 stays; {1,
    // 4, 5} are left. In the fourth case rows 3 and 2 are visited before any date is known, so
    // they stay.
    struct Case {
        const char* name;
        std::vector<QString> stamps; // "" for an empty stamp
        std::vector<int> left;
    } cases[] = {
        {"31 days go, 29 stay", {Ago(31), Ago(29), Ago(45)}, {2}},
        {"30 days and an hour go, 29 days 23 hours stay", {Ago(30.05), Ago(29.95)}, {2}},
        // Visited from the last row up: an empty stamp takes the date of the row below it.
        {"empty stamp follows the row below", {Ago(1), QString(), Ago(40), QString(), Ago(2)}, {1, 4, 5}},
        {"empty stamps below every date stay", {Ago(40), QString(), QString()}, {2, 3}},
        {"all recent", {Ago(0), Ago(10)}, {1, 2}},
        {"all old", {Ago(100), QString(), Ago(31)}, {}},
    };
    // Each case runs with both column types, which must give the same rows: the text form has to
    // be converted before it can be compared, the date-time form does not.
    for (TFieldType type : {ftString, ftDateTime}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (type == ftString ? " (text)" : " (date-time)"));
            TClientDataSet cds;
            Fill(cds, type, c.stamps);
            const int deleted = gf.PurgeLDSArchiveRows(&cds, Now0);
            EXPECT_EQ(Ids(cds), c.left);
            // The returned count includes the empty rows that went with a dated one: in the third
            // case 5 stamps less 3 rows left makes 2.
            EXPECT_EQ(deleted, int(c.stamps.size() - c.left.size()));
        }
    }
}

TEST_F(LdsPurgeRowsTest, DatasetWithoutTheStampColumnStays)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    cds.CreateDataSet();
    cds.AppendRow({1});
    cds.AppendRow({2});
    EXPECT_EQ(gf.PurgeLDSArchiveRows(&cds, Now0), 0);
    EXPECT_EQ(cds.RecordCount(), 2);
    // Never given fields or created, so it is not open. Like the null pointer below, it counts as
    // having nothing to purge and raises no error.
    TClientDataSet closed;
    EXPECT_EQ(gf.PurgeLDSArchiveRows(&closed, Now0), 0);
    EXPECT_EQ(gf.PurgeLDSArchiveRows(nullptr, Now0), 0);
}

TEST_F(LdsPurgeRowsTest, StampThatIsNoDateRaises)
{
    TClientDataSet cds;
    // The bad text stands in the last row, the first one visited. It must raise instead of being
    // treated like an empty stamp, which would keep or delete the row by its neighbour.
    Fill(cds, ftString, {Ago(1), QStringLiteral("yesterday")});
    EXPECT_THROW(gf.PurgeLDSArchiveRows(&cds, Now0), EConvertError);
}

// The purge of today's archive folder over real data-packet files.
TEST_F(LdsTest, ArchivePurgeRewritesTheFilesOfTodaysFolder)
{
    // The purge runs as part of setting up the folders.
    gf.IntializeLDSObjects(QStringLiteral("demo"));
    // LDSArchivePath already ends in a slash, so the weekday name can follow directly.
    const QString day = gf.LDSArchivePath + gf.GetDayOf(Date()) + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(day));
    // Ages are in days before the real clock, not before a fixed time, because the purge started
    // by IntializeLDSObjects is given no time to work with.
    auto packet = [&](const QString& name, TDataPacketFormat format, const QList<double>& ages) {
        TClientDataSet cds;
        cds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        // Written in lower case here, while the row tests above use capitals: the purge must find
        // the stamp column either way.
        cds.FieldDefs().Add(QStringLiteral("qvldsdatadatetime"), ftString, 30);
        cds.CreateDataSet();
        int id = 1;
        for (double age : ages)
            cds.AppendRow({id++, DateTimeToStr(Now() - age)});
        cds.SaveToFile(day + name, format);
    };
    auto ids = [&](const QString& name) {
        TClientDataSet cds;
        // Loads either format without being told which, so the helper works on a file before and
        // after its rewrite.
        cds.LoadFromFile(day + name);
        std::vector<int> result;
        for (cds.First(); !cds.Eof(); cds.Next())
            result.push_back(cds.FieldByName(QStringLiteral("id"))->AsInteger());
        return result;
    };
    auto bytes = [&](const QString& name) {
        QFile f(day + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Row 1 is 40 days old and row 3 is 31, so only id 2 is left. In b.lds row 1 is 2 days old and
    // stays, and row 2 with 60 days goes.
    packet(QStringLiteral("a.LDS"), dfBinary, {40, 1, 31});
    packet(QStringLiteral("b.lds"), dfXML, {2, 60});
    packet(QStringLiteral("empty.LDS"), dfBinary, {});
    // Holds a 90-day-old row, so a purge that ignored the extension would change this file.
    packet(QStringLiteral("other.cds"), dfBinary, {90});
    const QByteArray emptyBefore = bytes(QStringLiteral("empty.LDS"));
    const QByteArray otherBefore = bytes(QStringLiteral("other.cds"));

    // The second call finds the folders in place and runs the purge over the files written since
    // the first one.
    gf.IntializeLDSObjects(QStringLiteral("demo"));

    EXPECT_EQ(ids(QStringLiteral("a.LDS")), std::vector<int>{2});
    // Both files end up as XML: a.LDS was saved as binary, and the next check shows that the purge
    // does not keep that format.
    EXPECT_EQ(ids(QStringLiteral("b.lds")), std::vector<int>{1});
    EXPECT_TRUE(bytes(QStringLiteral("a.LDS")).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
        << "written back as an XML packet";
    EXPECT_EQ(bytes(QStringLiteral("empty.LDS")), emptyBefore) << "a file without rows is not rewritten";
    EXPECT_EQ(bytes(QStringLiteral("other.cds")), otherBefore) << "only .LDS files are purged";

    // An archive file that is no data packet stops the purge with its name.
    QFile bad(day + QStringLiteral("bad.LDS"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a packet");
    // Closed before the purge, so that the bytes are on disk and not still in the buffer of the
    // QFile.
    bad.close();
    EXPECT_TRUE(Message([&] { gf.IntializeLDSObjects(QStringLiteral("demo")); }).contains(QStringLiteral("bad.LDS")));
}

} // namespace
