// The buffered fill against the PostgreSQL and MariaDB of scripts/test-servers: a value is
// converted when something first reads it, and whatever reads it - a field, a search, an edit, a
// saved packet, a copy - sees what a fill that converted every value at once gives. The
// reference is the forward reading of the same statement, which converts each value as it
// comes.

#include "DbTestSupport.h"

#include "ClientDataSet.h"
#include "Format.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uXDS.h"

#include <QDate>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class BufferedFill : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), "qvfill");
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Buffered_Fill_Pw_5"), User);
        Session = ConnectAppSession(GetParam());
        ASSERT_TRUE(Session && Session->ErrorStr.isEmpty());
        DbAdmin->Exec(QStringLiteral("create table typed (i int, s smallint, b bigint, n numeric(20,6), f double precision, "
                                     "v varchar(20), c char(5), t %1, d date, ts %2, tm time)")
                          .arg(Pg ? "text" : "longtext", Pg ? "timestamp" : "datetime"));
        const QString longText = QString(300, u'q');
        DbAdmin->Exec(QStringLiteral("insert into typed values "
                                     "(1, 7, 9007199254740993, 12345678.123456, 0.1, 'it''s', 'ab', 'Grüße €', "
                                     "'2026-12-14', '2026-12-14 10:30:05', '10:30:05'), "
                                     "(2, -3, -5, -0.5, -2.5, '', '', '', '1900-01-01', '2026-01-02 00:00:00', '00:00:00'), "
                                     "(3, null, null, null, null, null, null, null, null, null, null), "
                                     "(4, 0, 0, 0, 0, 'x', 'xyzzy', '%1', '2000-02-29', '1999-12-31 23:59:59', '23:59:59')")
                          .arg(longText));
    }
    void TearDown() override
    {
        Session.reset();
        FormatSettings() = Saved;
        DbOnServerTest::TearDown();
    }

    std::unique_ptr<TXDS> Open(const QString& sql, bool forward, bool plainLiterals = false)
    {
        std::unique_ptr<TXDS> ds(Session->GetXDS(nullptr));
        ds->SetBuffered(true);
        ds->SetForward(forward);
        ds->Dbx->PlainLiterals = plainLiterals;
        ds->CDS->SetCommandText(sql);
        if (TParam* low = ds->CDS->Params().FindParam(QStringLiteral("low")))
            low->SetAsInteger(0);
        ds->open();
        return ds;
    }

    // Every row's values as the forward reading gives them: the stored form of each value.
    std::vector<QVariantList> Reference(const QString& sql)
    {
        auto forward = Open(sql, true);
        std::vector<QVariantList> rows;
        EXPECT_TRUE(forward->Forward());
        for (; !forward->ForwardEof(); forward->ForwardNext()) {
            QVariantList row;
            for (int i = 0; i < forward->CDS->FieldCount(); ++i)
                row.append(forward->ForwardValue(i));
            rows.push_back(row);
        }
        return rows;
    }

    static void ExpectSame(const QVariant& actual, const QVariant& expected, const TField& f)
    {
        EXPECT_EQ(actual.metaType().id(), expected.metaType().id());
        EXPECT_EQ(actual, expected);
        EXPECT_EQ(f.StoredText(actual), f.StoredText(expected));
    }

    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    TFormatSettings Saved = FormatSettings();
};

INSTANTIATE_TEST_SUITE_P(Servers, BufferedFill, ::testing::Values("PG", "MY"));

const QString kSelect = QStringLiteral("select i, s, b, n, f, v, c, t, d, ts, tm from typed order by i");
const QString kSelectBound = QStringLiteral("select i, s, b, n, f, v, c, t, d, ts, tm from typed where i > :low order by i");

TEST_P(BufferedFill, EveryValueReadsAsTheConvertingFillGivesItWhicheverIsReadFirstOrTwice)
{
    struct TSettings {
        const char* name;
        QChar decimal, dateSeparator;
        const char* shortDate;
    };
    const TSettings settings[] = {{"invariant", u'.', u'/', "dd/mm/yyyy"}, {"comma and dots", u',', u'.', "dd.mm.yyyy"}};
    for (const TSettings& s : settings) {
        for (const QString& sql : {kSelect, kSelectBound}) {
            SCOPED_TRACE(s.name + std::string(" ") + sql.toStdString());
            FormatSettings().DecimalSeparator = s.decimal;
            FormatSettings().DateSeparator = s.dateSeparator;
            FormatSettings().ShortDateFormat = QString::fromLatin1(s.shortDate);
            const std::vector<QVariantList> expected = Reference(sql);
            ASSERT_EQ(expected.size(), 4u);
            auto ds = Open(sql, false);
            TClientDataSet& cds = *ds->CDS;
            ASSERT_EQ(cds.RecordCount(), 4);
            const int n = cds.FieldCount();
            // Row r reads the columns from r on, some of them twice, and leaves the others to
            // the whole-row readers below.
            int r = 0;
            for (cds.First(); !cds.Eof(); cds.Next(), ++r) {
                for (int i = r; i < n; i += 1 + r % 2) {
                    SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(i).toStdString());
                    const TField& f = *cds.Fields(i);
                    ExpectSame(f.StoredValue(), expected[size_t(r)][i], f);
                    EXPECT_EQ(f.AsString(), f.StoredText(expected[size_t(r)][i]));
                    ExpectSame(f.StoredValue(), expected[size_t(r)][i], f);
                    EXPECT_EQ(f.IsNull(), !expected[size_t(r)][i].isValid());
                }
            }
            for (int row = 0; row < 4; ++row)
                for (int i = 0; i < n; ++i) {
                    SCOPED_TRACE(QStringLiteral("whole row %1 column %2").arg(row).arg(i).toStdString());
                    ExpectSame(cds.RowData(row)[i], expected[size_t(row)][i], *cds.Fields(i));
                }
        }
    }
}

TEST_P(BufferedFill, UnreadValuesServeSearchesEditsPacketsAndCopies)
{
    const std::vector<QVariantList> expected = Reference(kSelect);
    ASSERT_EQ(expected.size(), 4u);
    auto ds = Open(kSelect, false);
    TClientDataSet& cds = *ds->CDS;
    TField& text = *cds.FieldByName(QStringLiteral("v"));
    TField& date = *cds.FieldByName(QStringLiteral("d"));

    // searches on columns nobody has read
    ASSERT_TRUE(cds.Locate(QStringLiteral("v"), QStringLiteral("X"), loCaseInsensitive));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("i"))->AsInteger(), 4);
    EXPECT_EQ(cds.Lookup(QStringLiteral("t"), QStringLiteral("Grüße €"), QStringLiteral("d")),
              QVariant(QDate(2026, 12, 14)));
    ASSERT_TRUE(cds.Locate(QStringLiteral("d"), QVariant(QDate(1900, 1, 1))));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("i"))->AsInteger(), 2);

    // an edit of a row none of whose values was read: the edited values stay, the others are the
    // server's
    cds.First();
    cds.Edit();
    text.SetAsString(QStringLiteral("edited"));
    date.SetAsDateTime(EncodeDate(2030, 5, 6));
    EXPECT_EQ(text.AsString(), QStringLiteral("edited"));
    cds.Post();
    cds.Next();
    cds.First();
    EXPECT_EQ(text.AsString(), QStringLiteral("edited"));
    EXPECT_EQ(date.AsDateTime(), EncodeDate(2030, 5, 6));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("t"))->AsString(), QStringLiteral("Grüße €"));
    ExpectSame(cds.FieldByName(QStringLiteral("n"))->StoredValue(), expected[0][3], *cds.FieldByName(QStringLiteral("n")));

    // what the other rows hold reaches a saved packet and a copy as the server sent it
    QVariantList first = expected[0];
    first[text.Index()] = text.StoredValue();
    first[date.Index()] = date.StoredValue();
    std::vector<QVariantList> now = expected;
    now[0] = first;
    for (TDataPacketFormat format : {dfBinary, dfXML}) {
        TClientDataSet loaded;
        loaded.LoadFromBytes(cds.SaveToBytes(format));
        TClientDataSet copy;
        copy.AssignData(loaded);
        for (TClientDataSet* target : {&loaded, &copy}) {
            ASSERT_EQ(target->RecordCount(), 4);
            for (int row = 0; row < 4; ++row)
                for (int i = 0; i < cds.FieldCount(); ++i) {
                    SCOPED_TRACE(QStringLiteral("format %1 row %2 column %3").arg(int(format)).arg(row).arg(i).toStdString());
                    EXPECT_EQ(target->RowData(row)[i], now[size_t(row)][i]);
                }
        }
    }

    // a copy of the dataset itself, before anything else was read, and a refill after a close
    auto again = Open(kSelect, false);
    TClientDataSet copy;
    copy.AssignData(*again->CDS);
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < copy.FieldCount(); ++i)
            EXPECT_EQ(copy.RowData(row)[i], expected[size_t(row)][i]) << row << " " << i;
    again->close();
    again->open();
    again->CDS->Last();
    ExpectSame(again->CDS->FieldByName(QStringLiteral("t"))->StoredValue(), expected[3][7],
               *again->CDS->FieldByName(QStringLiteral("t")));
    again->CDS->EmptyDataSet();
    EXPECT_TRUE(again->CDS->IsEmpty());
}

// A table whose every column is of a kind the fill reads from the server's text itself
// (integers of every width, a decimal, texts, a date): on PostgreSQL the rows come straight from
// the whole libpq result, on MariaDB from the client library's rows of the text protocol (a
// statement without bound values, or sent with literals). Each way gives what the forward
// reading of the driver's values gives, and only those ways say the columns read the same as
// text; a table with a floating-point, date-time, time or long-text column never does.
TEST_P(BufferedFill, ColumnsReadFromTheServersTextGiveWhatTheDriverGivesWhicheverWayTheStatementWent)
{
    DbAdmin->Exec(QStringLiteral("create table plain (i int, s smallint, m %1, b bigint, n numeric(20,6), v varchar(20), "
                                 "c char(5), d date)")
                      .arg(Pg ? "int" : "mediumint"));
    DbAdmin->Exec(QStringLiteral("insert into plain values "
                                 "(1, 7, 8388607, 9007199254740993, 12345678.123456, 'it''s', 'ab', '2026-12-14'), "
                                 "(2, -3, -8388608, -5, -0.5, '', '', '1900-01-01'), "
                                 "(3, null, null, null, null, null, null, null), "
                                 "(4, 0, 0, 0, 0, 'Grüße €', 'xyzzy', '2000-02-29')"));
    const QString all = QStringLiteral("select i, s, m, b, n, v, c, d from plain order by i");
    const QString bound = QStringLiteral("select i, s, m, b, n, v, c, d from plain where i > :low order by i");
    const struct {
        QString sql;
        bool plain;
        bool fromText; // on MariaDB
    } cases[] = {{all, false, true}, {bound, false, false}, {bound, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql.toStdString() + (c.plain ? " with literals" : ""));
        const std::vector<QVariantList> expected = Reference(c.sql);
        ASSERT_EQ(expected.size(), 4u);
        auto ds = Open(c.sql, false, c.plain);
        EXPECT_EQ(ds->AllColumnsFromText(), !Pg && c.fromText);
        TClientDataSet& cds = *ds->CDS;
        ASSERT_EQ(cds.RecordCount(), 4);
        int r = 0;
        for (cds.First(); !cds.Eof(); cds.Next(), ++r)
            for (int i = 0; i < cds.FieldCount(); ++i) {
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(i).toStdString());
                const TField& f = *cds.Fields(i);
                ExpectSame(f.StoredValue(), expected[size_t(r)][i], f);
                EXPECT_EQ(f.AsString(), f.StoredText(expected[size_t(r)][i]));
            }
        // a dataset moved on before it was read, and one read whole
        auto moved = Open(c.sql, false, c.plain);
        moved->CDS->Last();
        EXPECT_EQ(moved->CDS->FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("Grüße €"));
        for (int row = 0; row < 4; ++row)
            for (int i = 0; i < moved->CDS->FieldCount(); ++i)
                ExpectSame(moved->CDS->RowData(row)[i], expected[size_t(row)][i], *moved->CDS->Fields(i));
    }
    // one column of another kind, and the driver's values are the way for the whole result
    for (const QString& sql : {kSelect, kSelectBound}) {
        auto typed = Open(sql, false, true);
        EXPECT_FALSE(typed->AllColumnsFromText()) << sql.toStdString();
    }
}

} // namespace
