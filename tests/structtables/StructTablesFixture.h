#pragma once
// A fresh database on one test server (PG or MY) with the definition tables, the nine classic
// structure tables and qvrelations, an application session on it and its definition store; the
// structure fixtures of tests/data/structures and their expected rows.

#include "DbTestSupport.h"
#include "StructureRows.h"

#include "XmlDoc.h"
#include "uDBManager.h"
#include "uQvProvider.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TGeneralFunctions;

class StructTablesTest : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }
    void SetUp() override;
    void TearDown() override;

    // Stores a fixture as the definition of name (its a1), answering the document.
    IXMLDocument StoreFixture(const QString& file, const QString& name);
    // Stores a definition text.
    void StoreText(const QString& name, const QString& xml);

    // The rows of a query through the session, every value as text, null as "<null>".
    QList<QStringList> Select(const QString& sql, const QStringList& values = {});
    int Count(const QString& sql, const QStringList& values = {});
    // The structure's rows against the expected rows file beside its fixture.
    void ExpectRows(const QString& file, const QString& name);
    // The row count of a structure in every classic table together.
    int ClassicRowCount(const QString& name);

    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    TGeneralFunctions* gf = nullptr;
};
