#pragma once
// A fresh database on one test server (PG or MY) holding the definition tables the store reads
// and writes, an application session on it with its cache folder, and the store of that session.

#include "DbTestSupport.h"

#include "XmlDoc.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TDBManager;
class TQvProvider;

class StoreTest : public DbHomeTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override;
    void TearDown() override;

    // A further application session on the same database, with its own connection number.
    std::unique_ptr<TDBManager> NewAppSession();
    // The joined props bytes of a definition's rows, in blobno order, through the session.
    QByteArray StoredBytes(const QString& table, const QString& name, const QString& column = "props");
    int RowCount(const QString& table, const QString& where);
    QString CachePath(const QString& file) const;
    QByteArray CacheBytes(const QString& file) const;

    // A definition document with the given number of field elements.
    static IXMLDocument Definition(const QString& marker, int fields = 3);

    TestServer Server;
    std::unique_ptr<TAdminConnection> Admin, DbAdmin;
    QString Db;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQvProvider> store;
};
