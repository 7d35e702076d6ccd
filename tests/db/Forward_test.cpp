// Forward reading of a buffered dataset against the PostgreSQL and MariaDB of scripts/test-servers:
// the rows stay in the query and come one at a time, each value in the stored form the buffered
// fill gives it, with the text a buffered read gives.

#include "DbTestSupport.h"

#include "ClientDataSet.h"
#include "uDBManager.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <memory>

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
