#pragma once
// A fresh database on one test server (PG or MY) holding the definition tables the store reads
// and writes, an application session on it with its cache folder, and the store of that session.

#include "DbTestSupport.h"

#include "XmlDoc.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDBManager;
class TQvProvider;

// The message of the EQvError that f raises, after prefix; empty when f raises nothing.
QString RaisedMessage(const std::function<void()>& f, const QString& prefix = QString());

class StoreTest : public DbHomeTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override;
    void TearDown() override;

    // A further application session on the same database, with its own connection number.
    std::unique_ptr<TDBManager> NewAppSession();
    // The joined props bytes of a definition's rows, in blobno order, through the session.
    QByteArray StoredBytes(const QString& table, const QString& name, const QString& column = "props");
    // The joined pieces of one column of the rows matching where, in blobno order; values are
    // bound to where's parameters in order.
    QByteArray Blob(const QString& table, const QString& column, const QString& where,
                    const QStringList& values = {});
    int RowCount(const QString& table, const QString& where);
    QString CachePath(const QString& file) const;
    QByteArray CacheBytes(const QString& file) const;

    // A definition document with the given number of field elements.
    static IXMLDocument Definition(const QString& marker, int fields = 3);

    // Tracing on, with the trace lines collected in Trace.
    void Tracing();
    // The store's remote exchange recorded here: each builder and request is collected, the
    // reply is the next of Replies (empty when none is left).
    void RecordExchange();
    QStringList Builders, Requests, Replies, Trace;

    TestServer Server;
    std::unique_ptr<TAdminConnection> Admin, DbAdmin;
    QString Db;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQvProvider> store;
};
