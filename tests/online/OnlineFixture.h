#pragma once
// Going online between two databases: a source application (the test's parameter, PostgreSQL
// "PG" or MariaDB "MY") with the definition tables and the classic structure tables, and a
// PostgreSQL definition application with the designer kit installed, each with its own session
// and definition store. Both sessions take a connection number.

#include "DbTestSupport.h"

#include "XmlDoc.h"
#include "uDBManager.h"
#include "uQvProvider.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TGeneralFunctions;

class OnlineTest : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }
    void SetUp() override;
    void TearDown() override;
    void DropMore(TAdminConnection& admin) override;

    // Stores a fixture of tests/data/structures (or a text) as a structure of the source.
    IXMLDocument StoreFixture(const QString& file, const QString& name);
    void StoreText(const QString& name, const QString& xml);
    // The classic re-save of a source structure (fills qvpflds).
    void ClassicSave(const QString& name);

    // Rows of the definition database, every value as text, null as "<null>".
    QList<QStringList> DefSelect(const QString& sql, const QStringList& values = {});
    QString DefScalar(const QString& sql);

    // Every kit table's rows as sorted text lines, ids as ordinals, times and users masked.
    QString KitListing();
    QString KitListing(const QStringList& tables);

    TestServer PgServer;
    std::unique_ptr<TAdminConnection> DefServerAdmin, DefAdmin;
    QString DefDb;
    std::unique_ptr<TDBManager> Src, Def;
    std::unique_ptr<TQvProvider> SrcStore, DefStore;
    TGeneralFunctions* sgf = nullptr;
    TGeneralFunctions* dgf = nullptr;
    QString ScriptDir;
};

// The kit's tables in the order the listing shows them.
extern const char* const kKitTables[13];

// A structure of select fields (each kind of select mode and list) and one "Select" field that is none.
extern const char* const kSelectFieldsStructure;
