// The database kind of a type key and the facts of each kind: every spelling the descriptions,
// the application list and the login form hold reads as its kind, and the kind gives back the
// stored key and the caption byte for byte.

#include "uDbKind.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

TEST(DbKind, EverySpellingReadsAsItsKindAndBackAsTheStoredText)
{
    // Blanks around the key and its letter case are ignored, but the inside has to match exactly:
    // " ms sql " reads as MsSql, while "ms  sql" with two blanks and "mssql" with none read as
    // Unknown.
    struct Case {
        const char* key;
        TDbKind kind;
        const char* stored;
        const char* caption;
    } const cases[] = {
        {"oracle", TDbKind::Oracle, "oracle", "Oracle"},
        {"Oracle", TDbKind::Oracle, "oracle", "Oracle"},
        {"ms sql", TDbKind::MsSql, "ms sql", "MS SQL"},
        {"MS SQL", TDbKind::MsSql, "ms sql", "MS SQL"},
        {" ms sql ", TDbKind::MsSql, "ms sql", "MS SQL"},
        {"mysql", TDbKind::MySql, "mysql", "MySQL"},
        {"MySQL", TDbKind::MySql, "mysql", "MySQL"},
        {"mariadb", TDbKind::MariaDb, "mariadb", "MariaDB"},
        {"MariaDB", TDbKind::MariaDb, "mariadb", "MariaDB"},
        {"postgre", TDbKind::Postgre, "postgre", "Postgre"},
        {"Postgre", TDbKind::Postgre, "postgre", "Postgre"},
        {"postgre ", TDbKind::Postgre, "postgre", "Postgre"},
        {"access", TDbKind::Access, "access", "Access"},
        // Nothing else is a kind, however close: no key widens into another's branch.
        {"", TDbKind::Unknown, "", ""},
        {"   ", TDbKind::Unknown, "", ""},
        {"postgresql", TDbKind::Unknown, "", ""},
        {"mssql", TDbKind::Unknown, "", ""},
        {"ms  sql", TDbKind::Unknown, "", ""},
        {"sql server", TDbKind::Unknown, "", ""},
    };
    for (const Case& c : cases) {
        // The quotes make leading and trailing blanks of the key visible in the failure output.
        SCOPED_TRACE(std::string("\"") + c.key + "\"");
        const TDbKind kind = DbKindOf(QString::fromLatin1(c.key));
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(DbKindKey(kind), QString::fromLatin1(c.stored));
        EXPECT_EQ(DbKindCaption(kind), QString::fromLatin1(c.caption));
        // The stored key and the caption read back as the same kind.
        if (kind != TDbKind::Unknown) {
            // Guarded because Unknown has no key or caption of its own to read back. For the
            // others the trip closes: MsSql gives ms sql and MS SQL, and both lead to MsSql again.
            EXPECT_EQ(DbKindOf(DbKindKey(kind)), kind);
            EXPECT_EQ(DbKindOf(DbKindCaption(kind)), kind);
        }
    }
}

TEST(DbKind, TheStoredFormTakesOnlyTheKeyAsStored)
{
    // Unlike DbKindOf, the stored form neither trims nor ignores letter case. Each caption differs
    // from its key in letter case alone, as Oracle from oracle, so the captions serve here as
    // wrongly cased keys.
    for (const TDbKind kind : {TDbKind::Oracle, TDbKind::MsSql, TDbKind::MySql, TDbKind::MariaDb, TDbKind::Postgre,
                               TDbKind::Access}) {
        SCOPED_TRACE(DbKindKey(kind).toStdString());
        EXPECT_EQ(DbKindOfStored(DbKindKey(kind)), kind);
        EXPECT_EQ(DbKindOfStored(DbKindCaption(kind)), TDbKind::Unknown);
        EXPECT_EQ(DbKindOfStored(DbKindKey(kind) + u' '), TDbKind::Unknown);
    }
    EXPECT_EQ(DbKindOfStored(QString()), TDbKind::Unknown);
}

TEST(DbKind, FactsOfEachKind)
{
    // The expected facts of a kind, filled by position. The member quoted is the name app in the
    // quotes of that kind. MySql and MariaDb have equal rows apart from the kind itself.
    struct Case {
        TDbKind kind;
        bool ddlCommits;
        bool savepoints;
        const char* quoted;
        const char* lock;
        const char* now;
        TDbRowLockAt rowLock;
        bool mySqlFamily;
    } const cases[] = {
        {TDbKind::Oracle, true, false, "\"app\"", "DBMS_LOCK", "sysdate", TDbRowLockAt::End, false},
        {TDbKind::MsSql, false, false, "[app]", "sp_getapplock", "getdate()", TDbRowLockAt::BeforeWhere, false},
        {TDbKind::MySql, true, false, "`app`", "GET_LOCK", "now()", TDbRowLockAt::End, true},
        {TDbKind::MariaDb, true, false, "`app`", "GET_LOCK", "now()", TDbRowLockAt::End, true},
        {TDbKind::Postgre, false, true, "\"app\"", "", "now()", TDbRowLockAt::End, false},
        {TDbKind::Access, false, false, "[app]", "", "", TDbRowLockAt::None, false},
        {TDbKind::Unknown, false, false, "\"app\"", "", "", TDbRowLockAt::End, false},
    };
    for (const Case& c : cases) {
        // The kind is traced as its number in the enumeration.
        SCOPED_TRACE(int(c.kind));
        const TDbFacts& f = DbFacts(c.kind);
        EXPECT_EQ(f.DdlCommitsImplicitly, c.ddlCommits);
        EXPECT_EQ(f.StatementSavepoints, c.savepoints);
        EXPECT_EQ(DbQuoted(c.kind, QStringLiteral("app")), QString::fromLatin1(c.quoted));
        // EXPECT_STREQ compares the characters; EXPECT_EQ would compare two pointers. It also
        // tells a null pointer from an empty text, so a kind without such a function must hold ""
        // and not null.
        EXPECT_STREQ(f.LockFunction, c.lock);
        EXPECT_STREQ(f.NowFunction, c.now);
        EXPECT_EQ(f.RowLockAt, c.rowLock);
        EXPECT_EQ(DbMySqlFamily(c.kind), c.mySqlFamily);
    }
}

// MariaDB names itself in its version text; a MySQL server does not.
TEST(DbKind, TheVersionTextTellsMariaDbFromMySql)
{
    // The name decides, wherever it stands and in any letter case: 5.5.5-10.6.12-mariadb-log is
    // MariaDb, and a text without the name, even a null one, is MySql.
    EXPECT_EQ(DbKindOfMySqlVersion(QStringLiteral("10.11.6-MariaDB-0+deb12u1")), TDbKind::MariaDb);
    EXPECT_EQ(DbKindOfMySqlVersion(QStringLiteral("5.5.5-10.6.12-mariadb-log")), TDbKind::MariaDb);
    EXPECT_EQ(DbKindOfMySqlVersion(QStringLiteral("8.0.36")), TDbKind::MySql);
    EXPECT_EQ(DbKindOfMySqlVersion(QString()), TDbKind::MySql);
}

} // namespace
