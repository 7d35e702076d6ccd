// Definition rows are found by lower(name). On MariaDB the store adds "name in (...)" so that the
// table's key narrows the rows first; that part must never change which rows are found: names
// that differ only in case, accents, trailing blanks, or by the signs whose lower case is another
// letter (Kelvin, Ohm, Angstrom), on the collations the part is taken for, and none on others.
#include "StoreFixture.h"

#include "uDBManager.h"
#include "uQvProvider.h"
#include "uQvProviderInternal.h"

#include <QSet>

#include <gtest/gtest.h>

using QvProviderInternal::NameKeyVariants;

namespace {

const QString kKelvin = QString(QChar(0x212A)), kOhm = QString(QChar(0x2126)), kAngstrom = QString(QChar(0x212B));

// Stored names: case, accents, trailing blanks, the three signs, a name longer than a probe.
QStringList StoredNames()
{
    return {QStringLiteral("kunde"),  QStringLiteral("Kunde"),  kKelvin + QStringLiteral("unde"),
            QStringLiteral("kúnde"),  QStringLiteral("kunde "), QStringLiteral("kunden"),
            QStringLiteral("Ωmega"),  kOhm + QStringLiteral("mega"), QStringLiteral("ωmega"),
            QStringLiteral("åsa"),    kAngstrom + QStringLiteral("sa"), QStringLiteral("Asa"),
            QStringLiteral("bs0001"), QStringLiteral("BS0001"), QStringLiteral("straße"),
            QStringLiteral("strasse"), QStringLiteral("İdris"), QStringLiteral("idris")};
}

QStringList Probes()
{
    QStringList p = StoredNames();
    p << QStringLiteral("KUNDE") << QStringLiteral("kunde  ") << QStringLiteral("ASA") << QStringLiteral("ÅSA")
      << QStringLiteral("ΩMEGA") << QStringLiteral("missing") << QStringLiteral("kakakaka") << QString();
    return p;
}

class NameLookupTest : public StoreTest {
protected:
    // A table of the definition tables' shape with the given collation on name (MariaDB).
    void MakeTable(const QString& table, const QString& collation)
    {
        DbAdmin->Exec(QStringLiteral("create table ") + table + QStringLiteral(" (name varchar(50) ")
                      + (collation.isEmpty() ? QString()
                                             : QStringLiteral("character set ") + collation.section(u'_', 0, 0)
                                                   + QStringLiteral(" collate ") + collation)
                      + QStringLiteral(", blobno numeric(3), tag varchar(10), primary key (name, blobno))"));
        int n = 0;
        for (const QString& name : StoredNames())
            DbAdmin->Exec(QStringLiteral("insert into %1 values ('%2', %3, '%3')").arg(table, name).arg(++n));
    }
    // The tags of the rows a condition finds, the probe bound first and the key values after it.
    QSet<QString> Found(const QString& table, const QString& condition, const QString& probe,
                        const QStringList& keys = {})
    {
        QSet<QString> tags;
        for (const QStringList& row : SelectRows(*dbm, QStringLiteral("select tag from ") + table
                                                           + QStringLiteral(" where ") + condition,
                                                 QStringList{probe} + keys))
            tags << row.value(0);
        return tags;
    }
    // For every probe, in both forms the store uses, the rows with the key part are the rows
    // without it; answers how many probes got a key part.
    int ExpectSameRows(const QString& table)
    {
        int keyed = 0;
        for (const QString& p : Probes()) {
            for (const bool lowerProbe : {true, false}) {
                SCOPED_TRACE((table + u' ' + p + (lowerProbe ? " lowered" : " as given")).toStdString());
                const QString probe = lowerProbe ? p.toLower() : p;
                const QString own = lowerProbe ? QStringLiteral("lower(name) = :p") : QStringLiteral("lower(name) = lower(:p)");
                QStringList keys;
                const QString part = store->NameKeyPart(table, probe, keys);
                keyed += part.isEmpty() ? 0 : 1;
                EXPECT_EQ(Found(table, own + part, probe, keys), Found(table, own, probe));
            }
        }
        return keyed;
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, NameLookupTest, ::testing::Values("PG", "MY"));

TEST(NameKeyVariants, EachPlaceThatASignCouldStandInTriesTheSign)
{
    EXPECT_EQ(NameKeyVariants(QStringLiteral("bs0001")), QStringList{QStringLiteral("bs0001")});
    EXPECT_EQ(NameKeyVariants(QString()), QStringList{QString()});
    EXPECT_EQ(NameKeyVariants(QStringLiteral("ok")), QStringList({QStringLiteral("ok"), QStringLiteral("o") + kKelvin}));
    EXPECT_EQ(NameKeyVariants(kKelvin), QStringList({kKelvin, QStringLiteral("k")}));
    EXPECT_EQ(NameKeyVariants(QStringLiteral("ǻω")).size(), 4);
    EXPECT_EQ(NameKeyVariants(QStringLiteral("kakak")).size(), 32);
    EXPECT_TRUE(NameKeyVariants(QStringLiteral("kakaka")).isEmpty());
}

TEST_P(NameLookupTest, TheKeyPartFindsExactlyTheRowsOfTheLowerCaseRule)
{
    if (IsPg()) {
        MakeTable(QStringLiteral("lookups"), QString());
        EXPECT_EQ(ExpectSameRows(QStringLiteral("lookups")), 0) << "PostgreSQL has its index on lower(name)";
        return;
    }
    // Create Application's character set, the server's default, and two that fold no case or
    // fold it otherwise: there the store keeps the lookup as it was.
    const struct {
        const char* collation;
        bool keyed;
    } cases[] = {{"utf8mb3_general_ci", true},
                 {"utf8mb4_general_ci", true},
                 {"utf8mb4_bin", false},
                 {"utf8mb4_unicode_ci", false}};
    int n = 0;
    for (const auto& c : cases) {
        const QString table = QStringLiteral("lookups%1").arg(++n);
        MakeTable(table, QLatin1String(c.collation));
        const int keyed = ExpectSameRows(table);
        if (c.keyed)
            EXPECT_GT(keyed, 0) << c.collation;
        else
            EXPECT_EQ(keyed, 0) << c.collation;
    }
}

// What the variants rest on, asked of the server for every character of the Basic Multilingual
// Plane: under the admitted collations a character compares equal to its lower case except the
// three signs, and every character equal to a, k or omega is one NameKeyVariants tries the sign for.
TEST_P(NameLookupTest, TheCollationsFoldCaseAsTheVariantsAssume)
{
    if (IsPg())
        GTEST_SKIP() << "MariaDB's collations";
    for (const char* cs : {"utf8mb3", "utf8mb4"}) {
        SCOPED_TRACE(cs);
        const QString table = QStringLiteral("bmp_") + QLatin1String(cs);
        DbAdmin->Exec(QStringLiteral("create table ") + table + QStringLiteral(" (cp int primary key, c varchar(2)) "
                                                                              "character set ")
                      + QLatin1String(cs) + QStringLiteral(" collate ") + QLatin1String(cs)
                      + QStringLiteral("_general_ci"));
        DbAdmin->Exec(QStringLiteral("insert into ") + table
                      + QStringLiteral(" select seq, convert(char(seq using ucs2) using ") + QLatin1String(cs)
                      + QStringLiteral(") from seq_1_to_65535 where seq < 55296 or seq > 57343"));
        QStringList unlike;
        for (const QStringList& row :
             SelectRows(*dbm, QStringLiteral("select cp from ") + table + QStringLiteral(" where c <> lower(c) order by cp")))
            unlike << row.value(0);
        EXPECT_EQ(unlike, QStringList({QStringLiteral("8486"), QStringLiteral("8490"), QStringLiteral("8491")}));
        int family = 0;
        for (const QStringList& row :
             SelectRows(*dbm, QStringLiteral("select cp from ") + table
                                  + QStringLiteral(" where c = 'a' or c = 'k' or c = _utf8mb3 x'cf89'"))) {
            const QString c = QString(QChar(char16_t(row.value(0).toInt())));
            EXPECT_EQ(NameKeyVariants(c).size(), 2) << row.value(0).toStdString();
            ++family;
        }
        EXPECT_GT(family, 100);
    }
}

TEST_P(NameLookupTest, AMariaDbLookupByNameTakesTheKey)
{
    if (IsPg())
        GTEST_SKIP() << "PostgreSQL has its index on lower(name)";
    MakeTable(QStringLiteral("keyed"), QStringLiteral("utf8mb3_general_ci"));
    QStringList keys;
    const QString part = store->NameKeyPart(QStringLiteral("keyed"), QStringLiteral("bs0001"), keys);
    ASSERT_EQ(keys, QStringList{QStringLiteral("bs0001")});
    QString plan;
    for (const QStringList& row : SelectRows(*dbm, QStringLiteral("explain select tag from keyed where lower(name) = "
                                                                  "'bs0001' and name in ('bs0001')")))
        plan += row.join(u' ') + u'\n';
    EXPECT_TRUE(plan.contains(QLatin1String("PRIMARY"))) << plan.toStdString();
    EXPECT_TRUE(part.startsWith(QLatin1String(" and name in (:nk0"))) << part.toStdString();
}

// Through the store: a definition stored under the Kelvin sign is read by the plain letter, as the
// lower-case rule always found it.
TEST_P(NameLookupTest, AStructureStoredUnderASignIsReadByItsPlainLetter)
{
    if (IsPg())
        GTEST_SKIP() << "the key part is MariaDB's";
    store->SetStructure(QStringLiteral("tstructs"), kKelvin + QStringLiteral("unde"), QStringLiteral("Customers"),
                        Definition(QStringLiteral("signed")), false);
    const IXMLDocument doc = store->GetStructure(QStringLiteral("tstructs"), QStringLiteral("kunde"), QString(), QString());
    ASSERT_TRUE(doc && !doc->DocumentElement().IsNull());
    EXPECT_TRUE(doc->XML().contains(QLatin1String("signed"))) << doc->XML().toStdString();
}

// A save replaces the rows the lower-case rule finds: the structure stored under the sign is
// replaced by a save under the plain letter, not kept beside it.
TEST_P(NameLookupTest, ASaveByThePlainLetterReplacesTheStructureStoredUnderASign)
{
    if (IsPg())
        GTEST_SKIP() << "the key part is MariaDB's";
    store->SetStructure(QStringLiteral("tstructs"), kKelvin + QStringLiteral("unde"), QStringLiteral("Customers"),
                        Definition(QStringLiteral("first")), false);
    store->SetStructure(QStringLiteral("tstructs"), QStringLiteral("kunde"), QStringLiteral("Customers"),
                        Definition(QStringLiteral("second")), false);
    const QList<QStringList> rows = SelectRows(*dbm, QStringLiteral("select name from tstructs where lower(name) = 'kunde'"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().value(0), QStringLiteral("kunde"));
}
