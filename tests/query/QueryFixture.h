#pragma once
// A fresh database on one test server (PG or MY) with the definition tables, an application
// session on it and its definition store; queries made on it with a recorder bound to the XML
// family, which is what a query binds when no family flag is set.

#include "DbTestSupport.h"
#include "uMarvexQuery.h"

#include "XmlDoc.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TDBManager;
class TQvProvider;

// What the bound family was asked to write, one line per call.
struct TWriterLog {
    QStringList lines;
    QStringList Only(const QString& prefix) const;
};

// Binds a recorder to every writer of the family the query binds without flags.
void BindRecorder(TMarvexQuery& q, TWriterLog& log);

class QueryTest : public DbHomeTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override;
    void TearDown() override;

    void Exec(const QString& sql);
    QString Value(const QString& sql, const QStringList& values = {});
    bool TableExists(const QString& table);
    // A query on the store, its session set, the recorder bound, the definition given as text.
    std::unique_ptr<TMarvexQuery> NewQuery(const QString& definition);
    // Tracing on, trace lines into Trace.
    void Tracing();
    // The sales table: id, region, city, amount (numeric 12,2), given rows of region, city, amount.
    void CreateSales(const QList<QStringList>& rows);

    TestServer Server;
    std::unique_ptr<TAdminConnection> Admin, DbAdmin;
    QString Db;
    std::unique_ptr<TDBManager> dbm;
    std::unique_ptr<TQvProvider> store;
    IXMLDocument Globals;
    QStringList Trace;
    TWriterLog Log;
};

// Definition text helpers: the iview element, an SQL, a query column, a sub-total, a parameter.
QString IviewEl(const QString& extra = QString());
QString SqlEl(const QString& name, const QString& text, const QString& type = QStringLiteral("ReportSql"),
              const QString& extra = QString());
QString ColEl(const QString& name, const QString& type, int decimals = 0, const QString& extra = QString(),
              const QString& sql = QStringLiteral("s1"), const QString& cat = QStringLiteral("querycol"));
QString SubtotalEl(const QString& node, const QString& column, const QString& order);
QString ParamEl(const QString& name, const QString& type, const QString& extra = QString());
QString Definition(const QStringList& elements);
// XML-escaped text.
QString Esc(const QString& s);
inline IXMLDocument Xml(const QString& s)
{
    return LoadXMLData(s);
}
