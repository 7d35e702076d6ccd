#pragma once
// A fresh database on one test server (PG or MY) holding the definition tables and the iview
// tables of the application schema, an application session on it with a user, roles, global
// properties and application settings, and the definition store of that session.

#include "DbTestSupport.h"

#include "XmlDoc.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TDBManager;
class TQvProvider;

class IviewTest : public DbHomeTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override;
    void TearDown() override;

    // The designer tables (zir_) with the columns the designer rows are written with.
    void CreateDesignerTables();
    // The rows of a query through the session, every value as text (null as "").
    QList<QStringList> Select(const QString& sql, const QStringList& values = {});
    // The first value of a query, "" when it returns no row.
    QString Value(const QString& sql, const QStringList& values = {});
    int Count(const QString& sql, const QStringList& values = {});
    // Tracing on, the trace lines collected in Trace.
    void Tracing();

    TestServer Server;
    std::unique_ptr<TAdminConnection> Admin, DbAdmin;
    QString Db;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQvProvider> store;
    IXMLDocument Globals;
    QStringList Trace;
};
