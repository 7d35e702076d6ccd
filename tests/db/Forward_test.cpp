// Forward reading of a buffered dataset against the PostgreSQL and MariaDB of scripts/test-servers:
// the rows stay in the query and come one at a time, each value in the stored form the buffered
// fill gives it, with the text a buffered read gives.

#include "DbTestSupport.h"

#include "ClientDataSet.h"
#include "uDBManager.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class ForwardRead : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), "qvfwd");
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Forward_Read_Pw_3"), User);
        Session = ConnectAppSession(GetParam());
        ASSERT_TRUE(Session && Session->ErrorStr.isEmpty());
    }
    void TearDown() override
    {
        Session.reset();
        DbOnServerTest::TearDown();
    }

    std::unique_ptr<TXDS> Dataset(const QString& sql, bool forward)
    {
        std::unique_ptr<TXDS> ds(Session->GetXDS(nullptr));
        ds->SetBuffered(true);
        ds->SetForward(forward);
        ds->CDS->SetCommandText(sql);
        if (TParam* low = ds->CDS->Params().FindParam(QStringLiteral("low")))
            low->SetAsInteger(0);
        ds->open();
        return ds;
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
};

INSTANTIATE_TEST_SUITE_P(Servers, ForwardRead, ::testing::Values("PG", "MY"));

TEST_P(ForwardRead, RowsComeOneAtATimeAsTheBufferHoldsThem)
{
    DbAdmin->Exec(QStringLiteral("create table typed (id int, big bigint, amount numeric(30,10), note varchar(20), at %1, "
                                 "ratio double precision, missing varchar(5))")
                      .arg(Pg ? "timestamp" : "datetime"));
    DbAdmin->Exec("insert into typed values (1, 9007199254740993, 12345678901234.5678901234, 'it''s', '2026-12-14 10:30:05', "
                  "0.1, null), (2, -5, -0.125, '', '2026-01-02 00:00:00', 1e20, null), (3, 0, 0, 'x', null, -2.5, 'y')");
    // plain text, and a bound value (a prepared statement on MariaDB)
    for (const char* where : {"", "where id > :low "}) {
        SCOPED_TRACE(where);
        const QString sql = QStringLiteral("select id, big, amount, note, at, ratio, missing from typed %1order by id").arg(where);
        auto buffered = Dataset(sql, false);
        auto forward = Dataset(sql, true);
        EXPECT_FALSE(buffered->Forward());
        ASSERT_TRUE(forward->Forward());
        EXPECT_EQ(forward->ForwardRecordCount(), 3);
        TClientDataSet& b = *buffered->CDS;
        TClientDataSet& f = *forward->CDS;
        EXPECT_TRUE(f.Active());
        EXPECT_EQ(f.RecordCount(), 0) << "the rows stay in the query";
        ASSERT_EQ(f.FieldCount(), b.FieldCount());
        for (int i = 0; i < b.FieldCount(); ++i) {
            EXPECT_EQ(f.Fields(i)->FieldName(), b.Fields(i)->FieldName());
            EXPECT_EQ(f.Fields(i)->DataType(), b.Fields(i)->DataType());
        }
        int rows = 0;
        for (b.First(); !b.Eof(); b.Next(), forward->ForwardNext(), ++rows) {
            ASSERT_FALSE(forward->ForwardEof());
            for (int i = 0; i < b.FieldCount(); ++i) {
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(rows).arg(b.Fields(i)->FieldName()).toStdString());
                const QVariant v = forward->ForwardValue(i);
                const QVariant& expected = b.Fields(i)->StoredValue();
                EXPECT_EQ(v.metaType().id(), expected.metaType().id());
                EXPECT_EQ(v, expected);
                EXPECT_EQ(f.Fields(i)->StoredText(v), b.Fields(i)->AsString());
            }
        }
        EXPECT_EQ(rows, 3);
        EXPECT_TRUE(forward->ForwardEof());
        EXPECT_FALSE(forward->ForwardValue(0).isValid());
        // the flag holds for the next open until it is set off; a close ends the forward reading
        forward->close();
        EXPECT_FALSE(forward->Forward());
        forward->open();
        EXPECT_TRUE(forward->Forward());
        forward->SetForward(false);
        forward->open();
        EXPECT_FALSE(forward->Forward());
        EXPECT_EQ(f.RecordCount(), 3);
    }
}

// The forward reads and the buffered fill read the same type numbers from the server's text,
// each with its own conditions: the forward reads leave dates, MariaDB's short integers and its
// unsigned columns to the driver; the fill reads MariaDB's short integers and dates from the
// text too, and leaves its unsigned columns to the driver.
TEST_P(ForwardRead, DatesShortAndUnsignedIntegersAreTheDriversInForwardReads)
{
    DbAdmin->Exec(Pg ? "create table kinds (s smallint, d date, u int)"
                     : "create table kinds (s smallint, d date, u int unsigned)");
    DbAdmin->Exec("insert into kinds values (7, '2026-12-14', 5)");
    using K = TXDS::TForwardRaw;
    const struct {
        const char* column;
        K pg, my;
        bool myFillFromText;
    } cases[] = {{"s", K::Number, K::None, true}, {"d", K::None, K::None, true}, {"u", K::Number, K::None, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const QString sql = QStringLiteral("select %1 from kinds").arg(QLatin1String(c.column));
        auto forward = Dataset(sql, true);
        ASSERT_TRUE(forward->Forward());
        ASSERT_FALSE(forward->ForwardEof());
        EXPECT_EQ(forward->ForwardRawKind(0), Pg ? c.pg : c.my);
        auto buffered = Dataset(sql, false);
        EXPECT_EQ(buffered->AllColumnsFromText(), !Pg && c.myFillFromText);
        EXPECT_EQ(buffered->CDS->RecordCount(), 1);
    }
}

// The server's own bytes of a value, where a reader may take them instead of the driver's value:
// a text decodes to the text the driver gives, a number's digits are its value, a null has none;
// reading them leaves every row and value the driver reads after them as they were. On both
// servers a statement sent as text has them for its character and number columns; a bound one
// on MariaDB (a prepared statement) has none, and reads the same through the driver.
TEST_P(ForwardRead, TheServersOwnBytesReadAsTheDriversValues)
{
    DbAdmin->Exec(QStringLiteral("create table raw (id int, big bigint, whole numeric(10,0), part numeric(10,2), "
                                 "note varchar(20), fixed char(4), missing varchar(5))"));
    const QString notes[] = {QStringLiteral("it's"), QString(), QStringLiteral("Gr\u00fc\u00dfe \u20ac \U0001F600"),
                             QStringLiteral("a\r\nb")};
    DbAdmin->Exec(QStringLiteral("insert into raw values (1, 9007199254740993, 12, 12.50, '%1', 'ab', null), "
                                 "(2, -5, -7, -0.25, '%2', '', null), (3, 0, 0, 0, '%3', 'xyz', 'y'), "
                                 "(4, null, null, null, '%4', null, '')")
                      .arg(QString(notes[0]).replace(u'\'', QStringLiteral("''")), notes[1], notes[2], notes[3]));
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "as text");
        const QString sql = QStringLiteral("select id, big, whole, part, note, fixed, missing from raw %1order by id")
                                .arg(bound ? "where id > :low " : "");
        auto buffered = Dataset(sql, false);
        auto forward = Dataset(sql, true);
        ASSERT_TRUE(forward->Forward());
        TClientDataSet& b = *buffered->CDS;
        const int n = b.FieldCount();
        std::vector<TXDS::TForwardRaw> kinds;
        for (int i = 0; i < n; ++i)
            kinds.push_back(forward->ForwardRawKind(i));
        using K = TXDS::TForwardRaw;
        if (bound && !Pg) {
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(kinds[size_t(i)], K::None) << "column " << i;
        } else {
            // id, big, whole: digits; part: digits and a point; note, fixed, missing: text
            const K expected[] = {K::Number, K::Number, K::Number, K::Number, K::Text, K::Text, K::Text};
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(kinds[size_t(i)], expected[i]) << "column " << i;
        }
        int rows = 0;
        for (b.First(); !b.Eof(); b.Next(), forward->ForwardNext(), ++rows) {
            ASSERT_FALSE(forward->ForwardEof());
            // the bytes first, then the driver's values of the same row
            std::vector<std::pair<bool, QByteArray>> bytes;
            for (int i = 0; i < n; ++i) {
                const char* d = nullptr;
                int size = 0;
                const bool has = kinds[size_t(i)] != K::None && forward->ForwardRaw(i, d, size);
                EXPECT_EQ(has, kinds[size_t(i)] != K::None) << "row " << rows << " column " << i;
                bytes.emplace_back(has && d, d ? QByteArray(d, size) : QByteArray());
                if (has && !d) {
                    EXPECT_TRUE(b.Fields(i)->IsNull()) << "row " << rows << " column " << i;
                }
            }
            for (int i = 0; i < n; ++i) {
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(rows).arg(b.Fields(i)->FieldName()).toStdString());
                EXPECT_EQ(forward->ForwardValue(i), b.Fields(i)->StoredValue());
                EXPECT_EQ(forward->ForwardText(i), b.Fields(i)->AsString());
                if (!bytes[size_t(i)].first)
                    continue;
                const QByteArray& raw = bytes[size_t(i)].second;
                if (kinds[size_t(i)] == K::Text)
                    EXPECT_EQ(QString::fromUtf8(raw), b.Fields(i)->AsString());
                else
                    EXPECT_EQ(raw.toDouble(), b.Fields(i)->AsFloat()) << raw.constData();
            }
        }
        EXPECT_EQ(rows, 4);
        EXPECT_TRUE(forward->ForwardEof());
    }
}

TEST_P(ForwardRead, AnEmptyResultIsAtItsEndAtOnce)
{
    DbAdmin->Exec("create table nothing (id int)");
    auto forward = Dataset(QStringLiteral("select id from nothing"), true);
    ASSERT_TRUE(forward->Forward());
    EXPECT_EQ(forward->ForwardRecordCount(), 0);
    EXPECT_TRUE(forward->ForwardEof());
    forward->ForwardNext();
    EXPECT_TRUE(forward->ForwardEof());
}

} // namespace
