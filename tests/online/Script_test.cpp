// The designer script on the PostgreSQL definition application: file, load through COPY from
// the session, the run by pr_executescript_new and the read-back of failed statements.
#include "OnlineFixture.h"

#include "Errors.h"
#include "StringList.h"
#include "uDesignerScript.h"
#include "uGeneralFunctions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

class Script : public OnlineTest {
protected:
    QStringList ScriptFiles() const { return QDir(ScriptDir).entryList(QDir::Files); }
};

TEST(EscapeScriptText, EscapesBackslashesAndLineBreaksOnce)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\temp", "C:\\\\temp"},
        {"a\r\nb", "a\\\r\\\nb"},
        {"x\ty", "x\\\ty"},
        {"^\\d{6}$", "^\\\\d{6}$"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeScriptText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST_P(Script, RunLeavesTheFileAndDropsTheLoadTable)
{
    DefAdmin->Exec("create table t1 (v text)");
    TStringList stmts;
    stmts.Add("delete from qvpdef_tstruct where ntransid ='abc'");
    stmts.Add(" alter table t1 add w text;");
    // Values a record keeps as they are: a pattern, a backslash and a line break.
    stmts.Add("insert into t1 (v) values ('^\\d{6}$');");
    stmts.Add("insert into t1 (v) values ('A\\B');");
    stmts.Add("insert into t1 (v) values ('two\r\nlines');");
    TDesignerScript s(DefStore.get(), "uStructInTable");
    s.RunDesignerScript("abc", stmts);
    ASSERT_TRUE(s.QryTableName.startsWith("abc")) << s.QryTableName.toStdString();
    EXPECT_EQ(DefScalar("select count(*) from pg_class where relname = '" + s.QryTableName.toLower() + "'"), "0");
    const QStringList files = ScriptFiles();
    ASSERT_EQ(files, QStringList{s.QryTableName + ".txt"});
    QFile f(ScriptDir + "/" + files.front());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" "delete from qvpdef_tstruct where ntransid ='abc'\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 5);
    EXPECT_EQ(bytes.count("two\\\r\\\nlines"), 1);
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(DefSelect("select v from t1 order by v"),
              (QList<QStringList>{{"A\\B"}, {"^\\d{6}$"}, {"two\r\nlines"}}));
    EXPECT_EQ(DefScalar("select count(*) from information_schema.columns where table_name = 't1' and column_name = 'w'"), "1");
    TStringList errs;
    EXPECT_FALSE(s.ReadConversionErrors(s.QryTableName, errs));
    EXPECT_EQ(errs.Count(), 0);
}

TEST_P(Script, TwoFailuresGiveSixEntries)
{
    TStringList stmts;
    stmts.Add("insert into nosuch1 (a) values (1);");
    stmts.Add("insert into qvtoolbar (name) values ('ok');");
    stmts.Add("insert into nosuch2 (a) values (2);");
    TDesignerScript s(DefStore.get(), "uStructInTable");
    s.RunDesignerScript("two", stmts);
    TStringList errs;
    ASSERT_TRUE(s.ReadConversionErrors(s.QryTableName, errs));
    ASSERT_EQ(errs.Count(), 6) << errs.Text().toStdString();
    EXPECT_EQ(errs.Strings(0), " ");
    EXPECT_TRUE(errs.Strings(1).contains("nosuch1"));
    EXPECT_EQ(errs.Strings(2), "insert into nosuch1 (a) values (1);");
    EXPECT_EQ(errs.Strings(3), " ");
    EXPECT_EQ(errs.Strings(5), "insert into nosuch2 (a) values (2);");
}

// The log may keep rows of another script (a routine that empties only its own table's rows
// leaves them); the read-back of a script gives its own rows alone, in any case of its name.
TEST_P(Script, ReadBackGivesOnlyThisScriptsFailures)
{
    TStringList stmts;
    stmts.Add("insert into nosuch3 (a) values (3);");
    TDesignerScript s(DefStore.get(), "uStructInTable");
    s.RunDesignerScript("mine", stmts);
    DefAdmin->Exec("insert into qvonlineconvlog (script, tablename, errmsg) values "
                   "('insert into other (a) values (1);', 'other123', 'relation \"other\" does not exist')");
    const struct {
        QString Table;
        int Entries;
    } cases[] = {
        {s.QryTableName, 3},
        {s.QryTableName.toUpper(), 3},
        {"other123", 3},
        {"nosuchscript", 0},
    };
    for (const auto& c : cases) {
        TStringList errs;
        EXPECT_EQ(s.ReadConversionErrors(c.Table, errs), c.Entries > 0) << c.Table.toStdString();
        ASSERT_EQ(errs.Count(), c.Entries) << c.Table.toStdString() << errs.Text().toStdString();
        if (c.Entries && c.Table != "other123") {
            EXPECT_EQ(errs.Strings(2), "insert into nosuch3 (a) values (3);");
        }
    }
}

TEST_P(Script, EmptyListWritesNothing)
{
    TStringList stmts;
    TDesignerScript s(DefStore.get(), "uStructInTable");
    s.QryTableName = "before";
    s.RunDesignerScript("abc", stmts);
    EXPECT_EQ(s.QryTableName, "before");
    EXPECT_TRUE(ScriptFiles().isEmpty());
}

TEST_P(Script, RefusedNamesAndFolder)
{
    TStringList stmts;
    stmts.Add("insert into qvtoolbar (name) values ('x');");
    TDesignerScript s(DefStore.get(), "uStructInTable");
    for (const char* bad : {"a/b", "..", "a\\b", "a~b", ""}) {
        try {
            s.RunDesignerScript(QString::fromLatin1(bad), stmts);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EQvError& e) {
            EXPECT_TRUE(e.Message().contains("is not a plain file name")) << e.Message().toStdString();
        }
    }
    EXPECT_TRUE(ScriptFiles().isEmpty());
    EXPECT_EQ(DefScalar("select count(*) from qvtoolbar"), "0");
}

TEST_P(Script, WithoutAFolderSetTheScriptGoesToTheProgramsOwn)
{
    TStringList stmts;
    stmts.Add("insert into qvtoolbar (name) values ('x');");
    TDesignerScript s(DefStore.get(), "uStructInTable");
    for (const char* unset : {"", "  "}) {
        dgf->QvpDbDirPath = QString::fromLatin1(unset);
        QDir(HomePath("QvpDbDir")).removeRecursively();
        s.RunDesignerScript("abc", stmts);
        EXPECT_EQ(s.LastScriptPath, HomePath("QvpDbDir/") + s.QryTableName + ".txt");
        EXPECT_TRUE(QFile::exists(s.LastScriptPath));
    }
    EXPECT_TRUE(ScriptFiles().isEmpty());
    EXPECT_EQ(DefScalar("select count(*) from qvtoolbar"), "2");
}

TEST_P(Script, QuotedLoadTableKeepsItsCase)
{
    TStringList stmts;
    stmts.Add("insert into qvtoolbar (name) values ('Mixed');");
    TDesignerScript s(DefStore.get(), "uStructInTable");
    s.RunDesignerScript("MixedCase", stmts);
    EXPECT_EQ(DefScalar("select name from qvtoolbar"), "Mixed");
    EXPECT_EQ(DefScalar("select count(*) from pg_class where lower(relname) like 'mixedcase%'"), "0");
}

TEST_P(Script, ABackendKilledMidScriptChangesNothing)
{
    DefAdmin->Exec("create table t2 (v text)");
    TStringList stmts;
    stmts.Add("insert into t2 (v) values ('before');");
    stmts.Add("insert into t2 (v) select 'x' from pg_terminate_backend(pg_backend_pid());");
    stmts.Add("insert into t2 (v) values ('after');");
    const QString cn = Def->Connection->ConnectionName;
    Def->StartTransaction(cn);
    TDesignerScript s(DefStore.get(), "uStructInTable");
    EXPECT_THROW(s.RunDesignerScript("kill", stmts), std::exception);
    try {
        Def->RollBack(cn);
    } catch (...) {
    }
    EXPECT_EQ(DefAdmin->Scalar("select count(*) from t2"), "0");
}

INSTANTIATE_TEST_SUITE_P(Servers, Script, ::testing::Values("PG"));

} // namespace
