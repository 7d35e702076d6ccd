// The statement lists that cannot run here (Microsoft SQL Server, Oracle) as golden texts, the
// choice of the list, the settings document of the "app" row and the administrator's digest.

#include "AppTablesTestSupport.h"

#include "Errors.h"
#include "MessageDigest_5.h"
#include "StringList.h"
#include "TextUtils.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

namespace {

// Checks statements as text, for the servers that no test connects to. ListFor prepares a list on
// a session that has just a connection record, and the tests compare it whole with a golden file
// or count the statements that match a pattern. The settings document and the administrator's
// digest are checked both by themselves and inside the lists that carry them. A second fixture
// further down records what the user and password methods would send, with made-up answers in
// place of a server's. Installation settings must be set before a list is prepared, since their
// values become part of the statement text.
class AppTablesLists : public AppTablesTest {
protected:
    // The list the object prepares for dbType, on a session whose connection has that type.
    QStringList ListFor(const QString& dbType, const QString& sessionType, const QString& unicode = QStringLiteral("no"))
    {
        // The session's type is a parameter of its own, so a test can vary the key of the object
        // while the connection stays the same. The user "system" reappears in Oracle's grants.
        auto dbm = BareSession(sessionType, QStringLiteral("system"));
        auto a = NewAppTables(*dbm, dbType, QStringLiteral("SALES"), QStringLiteral("App"));
        a->MsSQLUnicodeSupport = unicode;
        // Prepares the list without running it, which is why no server is needed.
        TAppTablesProbe::Prepare(*a);
        const TStringList& tl = TAppTablesProbe::List(*a);
        QStringList out;
        // The statements are copied out because the object that holds the list ends with this
        // call.
        for (int i = 0; i < tl.Count(); ++i)
            out << tl.Strings(i);
        return out;
    }

    static QString Joined(const QStringList& list)
    {
        QString s;
        // The number is the statement's index in the list, counted from 0. A statement that is
        // added or moved therefore shows in the golden file by its position as well as by its
        // text.
        for (int i = 0; i < list.size(); ++i)
            s += QStringLiteral("-- %1\n").arg(i) + list[i] + u'\n';
        return s;
    }

    static int CountMatching(const QStringList& list, const QString& pattern)
    {
        // "^" stands for the start of the whole statement, and "." does not match a line break. A
        // pattern with ".*" therefore needs both of its ends on the same line of the statement.
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        int n = 0;
        for (const QString& s : list)
            if (re.match(s).hasMatch())
                ++n;
        return n;
    }

    static QString Md5Hex(const QString& s)
    {
        // Computed with Qt alone, as 32 lower-case hex digits, so that PasswordDigest is compared
        // with a value it did not produce itself.
        return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex());
    }
};

// The seeded administrator's digest in the golden lists is that of a password set here, so the
// files depend on no factory value.
TEST_F(AppTablesLists, MicrosoftSqlServerListMatchesItsGoldenText)
{
    // Must come before ListFor, because the digest is put into the seed statement while the list
    // is being prepared.
    SetInstallSetting(QStringLiteral("DefaultAdminPassword"), QStringLiteral("golden-admin"));
    const QString actual = Joined(ListFor(QStringLiteral("ms sql"), QStringLiteral("ms sql")));
    // The actual text is passed along because GoldenText may write it to the file first. In such
    // an updating run the comparison holds by construction and proves nothing.
    EXPECT_EQ(actual, GoldenText(QStringLiteral("list_mssql.sql"), actual));
}

TEST_F(AppTablesLists, OracleListMatchesItsGoldenText)
{
    SetInstallSetting(QStringLiteral("DefaultAdminPassword"), QStringLiteral("golden-admin"));
    const QString actual = Joined(ListFor(QStringLiteral("oracle"), QStringLiteral("oracle")));
    EXPECT_EQ(actual, GoldenText(QStringLiteral("list_oracle.sql"), actual));
}

TEST_F(AppTablesLists, ChoosesTheListByTheLowerCasedKey)
{
    // The two spellings of the MS SQL key must give the same list. A key that is not known, such
    // as sybase, ends at the Oracle list instead of raising an error.
    struct {
        const char* Key;
        const char* FirstStatementStart;
    } cases[] = {
        {"ms sql", "create table [SALES].searchdef("},
        {"MS SQL", "create table [SALES].searchdef("},
        {"oracle", "CREATE OR REPLACE procedure SALES.pr_executescript_thread_new"},
        {"", "CREATE OR REPLACE procedure SALES.pr_executescript_thread_new"},
        {"sybase", "CREATE OR REPLACE procedure SALES.pr_executescript_thread_new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        const QStringList list = ListFor(QLatin1String(c.Key), QStringLiteral("oracle"));
        // first() may not be called on an empty list, so this check has to end the test before the
        // next line.
        ASSERT_FALSE(list.isEmpty());
        EXPECT_TRUE(list.first().startsWith(QLatin1String(c.FirstStatementStart))) << list.first().toStdString();
    }
}

TEST_F(AppTablesLists, EachTypeGetsItsOwnObjectsOnly)
{
    const QStringList ms = ListFor(QStringLiteral("ms sql"), QStringLiteral("ms sql"));
    const QStringList ora = ListFor(QStringLiteral("oracle"), QStringLiteral("oracle"));
    // No sequence on MS SQL, no dual table on Oracle.
    EXPECT_EQ(CountMatching(ms, QStringLiteral("^create sequence")), 0);
    EXPECT_EQ(CountMatching(ora, QStringLiteral("\\.dual\\b")), 0);
    // The counterpart of the check before: the dual table, absent from Oracle's list, is created
    // exactly once on MS SQL.
    EXPECT_EQ(CountMatching(ms, QStringLiteral("^create table \\[SALES\\]\\.dual\\(")), 1);
    // The job tables: ten each, in their order, with the long texts per type.
    for (const QStringList* list : {&ms, &ora}) {
        // The order of this array is the order required in both lists.
        const QStringList names = {"QvExportjobs", "QvExportJobsException", "QVIMPORTDEF", "QVIMPORTJOBS", "QVPRINTJOBS",
                                   "QVSCRIPTJOBS", "QVSCRIPTDEF", "QVP_MAILJOBS", "QvRepostGenmaps",
                                   "QvRepostGenmapsRecDetails"};
        // Holds the place of the previous table. A table that is not found leaves "at" at -1, and
        // -1 is not greater than any value "last" can have, so the one comparison below checks
        // presence and order together.
        int last = -1;
        for (const QString& n : names) {
            // The bracket after the name is needed: without it QvRepostGenmaps would also match
            // QvRepostGenmapsRecDetails. Unlike in CountMatching the case of the name counts here,
            // so the names are spelled as the lists spell them.
            const QRegularExpression re(QStringLiteral("^(create|CREATE|Create) (table|TABLE) \\[?SALES\\]?\\.") + n
                                        + QStringLiteral("\\("));
            int at = -1;
            // The loop goes on after a hit, so "at" ends as the last match.
            for (int i = 0; i < list->size(); ++i)
                if (re.match(list->at(i)).hasMatch())
                    at = i;
            EXPECT_GT(at, last) << n.toStdString();
            last = at;
        }
    }
    // The same column in both lists: the script text is varchar(max) on MS SQL and a CLOB on
    // Oracle.
    EXPECT_EQ(CountMatching(ms, QStringLiteral("QVSCRIPTDEF\\(.*SCRIPT varchar\\(max\\)")), 1);
    EXPECT_EQ(CountMatching(ora, QStringLiteral("QVSCRIPTDEF\\(.*SCRIPT CLOB")), 1);
    EXPECT_EQ(CountMatching(ms, QStringLiteral("QvRepostGenmaps\\(.*RecCnt NUMERIC\\(6,0\\)")), 1);
    // The routines: the MS SQL procedures in brackets, Oracle's with the work table.
    for (const char* p : {"\\[SP_CreateLog\\]", "\\[sp_getchoices\\]", "\\[sp_GetIviewStructure\\]", "\\[GetIview\\]"})
        EXPECT_EQ(CountMatching(ms, QStringLiteral("^CREATE procedure \\[SALES\\]\\.") + QLatin1String(p)), 1) << p;
    // Oracle's names stand without brackets, so the pattern ends with the opening parenthesis of
    // the parameters to match the whole name.
    for (const char* p : {"SP_CreateLog", "SP_GETCHOICES", "sp_GetIviewStructure", "GetIview"})
        EXPECT_EQ(CountMatching(ora, QStringLiteral("^CREATE OR REPLACE (procedure|PROCEDURE) SALES\\.") + QLatin1String(p)
                                         + QStringLiteral("\\(")),
                  1)
            << p;
    EXPECT_EQ(CountMatching(ora, QStringLiteral("^CREATE TABLE SALES\\.QVIVIEW_STRUCTURE ")), 1);
    // Oracle grants to the server user that signed in.
    EXPECT_TRUE(ora.contains(QStringLiteral("grant create any table to system")));
    EXPECT_TRUE(ora.contains(QStringLiteral("grant execute any procedure to system")));
}

TEST_F(AppTablesLists, MsSqlUnicodeChoiceIsExactlyYes)
{
    // The choice is compared exactly: "Yes" with a capital does not switch the columns to
    // nvarchar.
    struct {
        const char* Choice;
        bool Unicode;
    } cases[] = {{"yes", true}, {"no", false}, {"Yes", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Choice);
        const QStringList ms = ListFor(QStringLiteral("ms sql"), QStringLiteral("ms sql"), QLatin1String(c.Choice));
        // One pattern covers three columns in their order, so a list in which just some of them
        // became nvarchar gives 0.
        const int n = CountMatching(ms, QStringLiteral("^create table \\[SALES\\]\\.qvlanguage\\(.*compcaption nvarchar\\(300\\), "
                                                       "comphint nvarchar\\(300\\), dispname nvarchar\\(75\\)"));
        EXPECT_EQ(n, c.Unicode ? 1 : 0);
        // The settings document carries the choice as it was given.
        EXPECT_EQ(CountMatching(ms, QStringLiteral("appverno=\"11\\.0\\.0\\.0\" unicode=\"") + QLatin1String(c.Choice)
                                        + u'"'),
                  1);
    }
}

TEST_F(AppTablesLists, SettingsDocumentIsOneLineInItsFixedForm)
{
    // The second case covers what the first leaves out: an ampersand in the caption, which must
    // become &amp;amp; while the parentheses stay, an image name and the unicode attribute.
    struct {
        const char* Version;
        const char* Caption;
        const char* Image;
        const char* Unicode; // nullptr: no attribute
        const char* Expected;
    } cases[] = {
        {"11.0.0.0", "Sales App", "", nullptr,
         "<root updatedon=\"\" name=\"\" caption=\"\" appverno=\"11.0.0.0\"><props LocalNum=\"1\">"
         "<app color=\"$00EBF5F4\" font=\"Tahoma,8\"/><head font=\"Tahoma,12,tfff\" color=\"$00DDE8E7\"/>"
         "<gridhead color=\"$00FFE8E8\" font=\"\"/><gridrow oddrowcolor=\"$00FEFCFA\" evenrowcolor=\"$00FEF3ED\">"
         "</gridrow><imgsfolder>images\\</imgsfolder><container color=\"$00E8F1F0\"/><name>Sales App</name>"
         "<img></img><envvar><currency>INR</currency></envvar><currencies><INR></INR></currencies></props></root>"},
        {"10.2.1.3", "A&B (x)", "logo.png", "yes",
         "<root updatedon=\"\" name=\"\" caption=\"\" appverno=\"10.2.1.3\" unicode=\"yes\"><props LocalNum=\"1\">"
         "<app color=\"$00EBF5F4\" font=\"Tahoma,8\"/><head font=\"Tahoma,12,tfff\" color=\"$00DDE8E7\"/>"
         "<gridhead color=\"$00FFE8E8\" font=\"\"/><gridrow oddrowcolor=\"$00FEFCFA\" evenrowcolor=\"$00FEF3ED\">"
         "</gridrow><imgsfolder>images\\</imgsfolder><container color=\"$00E8F1F0\"/><name>A&amp;B (x)</name>"
         "<img>logo.png</img><envvar><currency>INR</currency></envvar><currencies><INR></INR></currencies></props>"
         "</root>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Caption);
        // A null choice leaves the unicode attribute out altogether. The caption argument ends up
        // in the name element, while the caption attribute of the root stays empty.
        const QString doc = TAppTables::AppSettingsXml(QLatin1String(c.Version), QLatin1String(c.Caption),
                                                       QLatin1String(c.Image),
                                                       c.Unicode ? QLatin1String(c.Unicode) : QString());
        EXPECT_EQ(doc, QLatin1String(c.Expected));
        // It is well-formed XML.
        EXPECT_NO_THROW(LoadXMLData(doc));
    }
}

TEST_F(AppTablesLists, AdministratorPasswordIsTheInstallationSetting)
{
    // The factory value, written to the installation settings on first use.
    const QString factory = InstallSettingFactory(QStringLiteral("DefaultAdminPassword"));
    ASSERT_FALSE(factory.isEmpty());
    EXPECT_EQ(TAppTables::DefaultAdminPassword(), factory);
    // "other" is the fallback for a setting that is not there. Getting the factory value instead
    // proves that the call before stored it.
    EXPECT_EQ(GetInstallSetting(QStringLiteral("DefaultAdminPassword"), QStringLiteral("other")), factory);
    // The second password has a letter outside ASCII. Its digest matches only when the text is
    // hashed as UTF-8, where that letter takes two bytes.
    for (const QString& setting : {factory, QStringLiteral("S3cret-\u00e9")}) {
        SCOPED_TRACE(setting.toStdString());
        SetInstallSetting(QStringLiteral("DefaultAdminPassword"), setting);
        const QString digest = Md5Hex(setting);
        EXPECT_EQ(TAppTables::PasswordDigest(setting), digest);
        const QStringList ms = ListFor(QStringLiteral("ms sql"), QStringLiteral("ms sql"));
        // The digest is matched between the user name and the group, so a count of 1 also shows
        // that a newly prepared list follows the current setting.
        EXPECT_EQ(CountMatching(ms, QStringLiteral("^insert into \\[SALES\\]\\.qvusers \\(.*\\) values \\('admin','")
                                        + digest + QStringLiteral("','default',2,")),
                  1);
    }
}

} // namespace

namespace {

// The user, database and password statements of the types that cannot run here, as text.
class AppTablesUserStatements : public AppTablesTest {};

TEST_F(AppTablesUserStatements, MsSqlAndOracleStatementsMatchTheirGoldenText)
{
    // Oracle runs twice, with OraVerNo 11 and 12, so that the statements for both stand in the
    // golden text.
    struct {
        const char* Title;
        const char* DbType;
        int OraVerNo;
    } cases[] = {{"ms sql", "ms sql", 0}, {"oracle 11", "oracle", 11}, {"oracle 12", "oracle", 12}};
    // Collects the sections of all three cases; the comparison with the single golden file comes
    // after the loop.
    QString actual;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        auto dbm = BareSession(QLatin1String(c.DbType));
        auto a = NewAppTables(*dbm, QLatin1String(c.DbType), QStringLiteral("SALES"), QStringLiteral("Sales"));
        a->OraVerNo = c.OraVerNo;
        QStringList run;
        // The sink keeps a reference to this list, so clearing it between the calls is enough to
        // start a new section.
        TAppTablesProbe::RecordStatements(*a, run);
        // The server knows the user when asked before its removal; its default tablespace is USERS.
        bool known = false;
        // The first function tells whether a query finds rows, the second gives a single value.
        // "known" is captured by reference, so changing it later changes the answers without
        // setting them again.
        TAppTablesProbe::AnswerQueries(
            *a, [&known](const QString&) { return known; },
            [](const QString& q) { return q.contains(QLatin1String("default_tablespace")) ? QStringLiteral("USERS") : QString(); });
        // Has to follow each call at once: it writes out what was recorded since the last section
        // and empties the list, so that a section holds the statements of one call.
        auto section = [&](const char* what) {
            actual += QStringLiteral("## %1: %2\n").arg(QLatin1String(c.Title), QLatin1String(what));
            for (const QString& s : run)
                actual += s + u'\n';
            run.clear();
        };
        ASSERT_TRUE(a->ValidateUser(QStringLiteral("Sales"), QStringLiteral("User")));
        section("ValidateUser");
        // The apostrophe shows in the golden text how a password is quoted inside a statement, and
        // below whether it survives the way through the password file.
        ASSERT_TRUE(a->CreateDBUser(QStringLiteral("SALES"), QStringLiteral("it's")));
        section("CreateDBUser");
        // The password file is written as for the other types.
        EXPECT_EQ(dbm->gf->GetPassword(Trim(QString::fromLatin1([&] {
                      // The file holds an encoded password that GetPassword turns back. When the
                      // file cannot be opened the lambda gives no bytes, and the comparison fails
                      // instead of the read.
                      QFile f(HomePath(QStringLiteral("SALES.pwd")));
                      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                  }()))),
                  QStringLiteral("it's"));
        ASSERT_TRUE(a->ChangeDBUserassword(QStringLiteral("SALES"), QStringLiteral("n'ew")));
        section("ChangeDBUserassword");
        // DropUnfinished has not been set yet, so this section shows the removal of a complete
        // application.
        ASSERT_TRUE(a->DropUser(QStringLiteral("SALES"), QStringLiteral("Sales")));
        section("DropUser");
        // An application whose creation stopped half-way: each part is dropped only when the
        // server has it.
        a->DropUnfinished = true;
        // The same call runs with both answers; the difference between the two sections is what
        // depends on the server having the part.
        known = true;
        ASSERT_TRUE(a->DropUser(QStringLiteral("SALES"), QStringLiteral("Sales")));
        section("DropUser, unfinished, the server has it");
        known = false;
        ASSERT_TRUE(a->DropUser(QStringLiteral("SALES"), QStringLiteral("Sales")));
        section("DropUser, unfinished, the server has none of it");
    }
    EXPECT_EQ(actual, GoldenText(QStringLiteral("users_mssql_oracle.sql"), actual));
}

} // namespace
