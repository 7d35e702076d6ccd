#pragma once
// Old-version applications for the step tests: a new application made with TAppTables on a test
// server, the objects of the steps under test dropped or put back into their old layouts by the
// test's statements, the stored version set just below the steps' catalogue row, and the driver
// run from there in one transaction as the "Upgrade Version" command holds it.

#include "TransferTestSupport.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

// The golden file beside the tests with this name (rewritten with actual under QV_UPDATE_GOLDEN=1),
// or a text saying it is missing.
QString UpgradeGolden(const QString& name, const QString& actual);

class UpgradeStepsTest : public TransferTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool IsPg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }
    void SetUp() override;

    // Statements on the application, each allowed to fail (an object already gone).
    void Prepare(const QStringList& statements);
    // Runs the steps as catalogue rows of version, the stored version just below it, inside one
    // transaction that is committed afterwards. Answers the trace lines of the run.
    QStringList RunSteps(const QStringList& steps, const QString& version);
    // Runs the whole catalogue from the stored version `from` to the tool's, as the "Upgrade
    // Version" command does (the storage conversion first when `from` is below 8.0).
    QStringList RunCatalogue(const QString& from);
    // The same with the tool at version `to` in place of its own.
    QStringList RunCatalogue(const QString& from, const QString& to);
    // "column:type" of a table's columns in the application's schema, by column name in lower
    // case: the type is information_schema's data type, with its length for character types.
    QStringList Columns(const QString& table);
    // The type of one column ("" when it does not exist).
    QString ColumnType(const QString& table, const QString& column);
    QStringList Rows(const QString& sql);
    QString Schema() const;

    TTransferApp* App = nullptr;
    // The statements of the last run that failed and were counted as failed.
    int FailedStatements = 0;
    // While set, the runs keep their journal here as the window's journal table keeps it, by
    // item: true once done, false while started and not done. A run resumes from what it holds.
    bool Journaled = false;
    QMap<QString, bool> JournalItems;
    // The progress step of the next runs, given the traces of the run so far.
    std::function<void(const QStringList& traces)> Progress;

private:
    QStringList Run(const QStringList& steps, const QString& version, const QString& from,
                    const QString& to = QStringLiteral("11.0.0.0"));
};
