// The servers of scripts/test-servers answer through the same client libraries the program uses:
// QtSql's QPSQL and QMARIADB drivers, and hiredis.

#include "TestServers.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <hiredis/hiredis.h>

namespace {

// One database server to test: Prefix selects its environment variables and also names the test
// instance, Driver is the Qt plugin, and Database is one that must already exist on the server.
struct SqlCase {
    const char* Prefix;
    const char* Driver;
    const char* Database;
};

class ServerSmoke : public ::testing::TestWithParam<SqlCase> {};

// A failed ASSERT returns from this function only, so the calling test records the failure and
// goes on with its next statement.
void Exec(QSqlQuery& q, const QString& sql)
{
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

TEST_P(ServerSmoke, CreateInsertSelectDrop)
{
    const SqlCase c = GetParam();
    QV_REQUIRE_SERVER(server, c.Prefix);
    ASSERT_TRUE(QSqlDatabase::isDriverAvailable(QLatin1String(c.Driver)))
        << "Qt SQL driver " << c.Driver << " is not installed";

    // A random name keeps this connection apart from Qt's default one and from those of other
    // tests.
    const QString connName = QUuid::createUuid().toString();
    {
        // db and the query live in a block of their own because removeDatabase must find no object
        // still using the connection; otherwise Qt warns and the queries stop working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(c.Driver), connName);
        db.setHostName(server.Host);
        db.setPort(server.Port);
        db.setUserName(server.User);
        db.setPassword(server.Password);
        db.setDatabaseName(QLatin1String(c.Database));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();

        const QString table = UniqueTestName(QStringLiteral("smoke"));
        QSqlQuery q(db);
        Exec(q, QStringLiteral("create table %1 (id integer primary key, name varchar(40))").arg(table));
        ASSERT_TRUE(q.prepare(QStringLiteral("insert into %1 (id, name) values (?, ?)").arg(table)));
        q.addBindValue(1);
        // The quote would end a literal pasted into the SQL, and the euro sign takes three bytes
        // in UTF-8, so reading the same text back checks both the binding and the connection's
        // encoding.
        q.addBindValue(QStringLiteral("O'Brien \u20ac"));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        Exec(q, QStringLiteral("select id, name from %1").arg(table));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("O'Brien \u20ac"));
        EXPECT_FALSE(q.next());
        Exec(q, QStringLiteral("drop table %1").arg(table));
        db.close();
    }
    QSqlDatabase::removeDatabase(connName);
}

// The last argument names the instances by prefix, giving
// Servers/ServerSmoke.CreateInsertSelectDrop/PG and the same with /MY.
INSTANTIATE_TEST_SUITE_P(Servers, ServerSmoke,
                         ::testing::Values(SqlCase{"PG", "QPSQL", "postgres"},
                                           SqlCase{"MY", "QMARIADB", "mysql"}),
                         [](const auto& info) { return std::string(info.param.Prefix); });

// Owns one hiredis reply and frees it at the end of the scope, also when a failed ASSERT leaves
// the test early. A null reply is allowed.
struct RedisReply {
    redisReply* r;
    ~RedisReply() { if (r) freeReplyObject(r); }
};

TEST(RedisSmoke, SetGetDelete)
{
    QV_REQUIRE_SERVER(server, "REDIS");
    redisContext* ctx = redisConnect(server.Host.toUtf8().constData(), server.Port);
    ASSERT_NE(ctx, nullptr);
    // hiredis returns a context even for a failed connection and sets err in it; null means that
    // it could not allocate one.
    ASSERT_EQ(ctx->err, 0) << ctx->errstr;
    const QByteArray password = server.Password.toUtf8();
    // A null reply means that the exchange itself failed, while a refused password comes back as
    // an error reply, so both are checked.
    RedisReply auth{static_cast<redisReply*>(redisCommand(ctx, "AUTH %s", password.constData()))};
    ASSERT_NE(auth.r, nullptr);
    ASSERT_NE(auth.r->type, REDIS_REPLY_ERROR) << auth.r->str;

    const QByteArray key = UniqueTestName(QStringLiteral("smoke")).toUtf8();
    // hiredis splits the format at its spaces, not the arguments put into it, so "value 1" is
    // stored as one value.
    RedisReply set{static_cast<redisReply*>(redisCommand(ctx, "SET %s %s", key.constData(), "value 1"))};
    ASSERT_NE(set.r, nullptr);
    EXPECT_EQ(set.r->type, REDIS_REPLY_STATUS);
    RedisReply get{static_cast<redisReply*>(redisCommand(ctx, "GET %s", key.constData()))};
    ASSERT_NE(get.r, nullptr);
    ASSERT_EQ(get.r->type, REDIS_REPLY_STRING);
    EXPECT_EQ(std::string(get.r->str, get.r->len), "value 1");
    RedisReply del{static_cast<redisReply*>(redisCommand(ctx, "DEL %s", key.constData()))};
    ASSERT_NE(del.r, nullptr);
    // DEL answers with the number of keys it removed, here the one just set.
    EXPECT_EQ(del.r->integer, 1);
    RedisReply gone{static_cast<redisReply*>(redisCommand(ctx, "GET %s", key.constData()))};
    ASSERT_NE(gone.r, nullptr);
    EXPECT_EQ(gone.r->type, REDIS_REPLY_NIL);
    // The replies are freed after the context, which is allowed because they do not refer to it.
    redisFree(ctx);
}

} // namespace
