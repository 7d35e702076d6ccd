/*
 * Runs upgrade steps against a test application and gives tests what they compare: trace lines,
 * column types and golden texts. SetUp makes the application, Prepare brings it into an old
 * layout, and RunSteps or RunCatalogue passes its arguments to Run, which drives the update
 * manager. Run works on the application's shared TGeneralFunctions: it swaps the debug handler for
 * one that collects the trace and puts the old one back on return or raise, while the version
 * numbers it sets stay.
 */
#include "UpgradeStepsFixture.h"

#include "Errors.h"
#include "TextUtils.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uTransactionHold.h"
#include "uUpdateMgr.h"
#include "uUpdateMgrVerDetails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

QString UpgradeGolden(const QString& name, const QString& actual)
{
    const QString path = QStringLiteral(QV_UPGRADE_GOLDEN_DIR "/") + name;
    // In update mode the file is written and then read back below, so a successful rewrite
    // compares equal to actual.
    if (!qEnvironmentVariableIsEmpty("QV_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(actual.toUtf8());
    }
    QFile f(path);
    // The text returned here makes a comparison fail with the path in its message.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<golden file %1 is missing>").arg(path);
    return QString::fromUtf8(f.readAll());
}

void UpgradeStepsTest::SetUp()
{
    TransferTest::SetUp();
    QV_REQUIRE_SERVER(server, GetParam());
    App = NewApp(server, GetParam());
    ASSERT_NE(App, nullptr);
    // The local definition cache the store writes through, as the window's sign-in leaves it.
    QDir().mkpath(HomePath(QStringLiteral("Structures/") + App->Name));
}

void UpgradeStepsTest::Prepare(const QStringList& statements)
{
    for (const QString& s : statements) {
        // The try is inside the loop, so a failed statement does not keep the later ones from
        // running.
        try {
            Exec(*App, s);
        } catch (const std::exception&) {
        }
    }
}

QString UpgradeStepsTest::Schema() const
{
    // PostgreSQL folds unquoted names to lower case.
    return IsPg() ? LowerCase(App->Name) : App->Name;
}

QStringList UpgradeStepsTest::Rows(const QString& sql)
{
    return TransferTest::Rows(*App, sql);
}

QStringList UpgradeStepsTest::Columns(const QString& table)
{
    // Other applications may share the server, and the schema filter keeps their tables of the
    // same name out.
    const QString schema = IsPg() ? QStringLiteral("current_schema()") : QStringLiteral("database()");
    return Rows(QStringLiteral("select lower(column_name), data_type, character_maximum_length from "
                               "information_schema.columns where table_schema = ")
                + schema + QStringLiteral(" and lower(table_name) = '") + LowerCase(table)
                + QStringLiteral("' order by lower(column_name)"));
}

QString UpgradeStepsTest::ColumnType(const QString& table, const QString& column)
{
    for (const QString& row : Columns(table)) {
        const QStringList parts = row.split(u'|');
        // "password|character varying|200" gives "character varying(200)"; a null length leaves
        // the type alone.
        if (parts.value(0) == LowerCase(column))
            return parts.value(2) == QLatin1String("<null>") ? parts.value(1)
                                                             : parts.value(1) + u'(' + parts.value(2) + u')';
    }
    return QString();
}

QStringList UpgradeStepsTest::RunSteps(const QStringList& steps, const QString& version)
{
    return Run(steps, version, QString());
}

QStringList UpgradeStepsTest::RunCatalogue(const QString& from)
{
    // An empty from would make Run clear the catalogue and add no steps.
    return Run({}, QString(), from);
}

QStringList UpgradeStepsTest::RunCatalogue(const QString& from, const QString& to)
{
    return Run({}, QString(), from, to);
}

QStringList UpgradeStepsTest::Run(const QStringList& steps, const QString& version, const QString& from,
                                  const QString& to)
{
    TDBManager& dbm = *App->Dbm;
    TGeneralFunctions& gf = *dbm.gf;
    QStringList traces;
    const auto previous = gf.DoDebug->Msg;
    // The handler refers to the local traces, so it must be replaced before this method is left.
    gf.DoDebug->Msg = [&traces](const QString& s) { traces << s; };
    const QString connection = dbm.Connection->ConnectionName;
    // Just below the row: the version's last part less one, or the one before it.
    QStringList parts = version.split(u'.');
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    for (int i = 3; i >= 0; --i) {
        if (parts[i].toInt() > 0) {
            parts[i] = QString::number(parts[i].toInt() - 1);
            for (int j = i + 1; j < 4; ++j)
                parts[j] = QStringLiteral("9");
            break;
        }
    }
    gf.appverno = from.isEmpty() ? parts.join(u'.') : from;
    gf.fileverno = QStringLiteral("7.4.3.0");
    gf.exeverno = to;
    {
        TupdateMgr m(App->Store.get());
        // An empty from means single steps: the catalogue's own rows give way to the given ones,
        // all under one version.
        if (from.isEmpty()) {
            m.vd->tv.clear();
            for (const QString& s : steps)
                m.vd->AddRec(version, s, QString());
        }
        if (Progress)
            m.pb = [this, &traces] { Progress(traces); };
        // An item is false once started and true once done, so "cut" means present but still
        // false; an unknown item is neither done nor cut.
        if (Journaled) {
            m.Journal = [this](const QString& item, bool starting, const QString&) { JournalItems[item] = !starting; };
            m.JournalDone = [this](const QString& item) { return JournalItems.value(item, false); };
            m.JournalCut = [this](const QString& item) { return JournalItems.contains(item) && !JournalItems[item]; };
        }
        std::unique_ptr<TTransactionHold> hold;
        if (!dbm.InTransaction())
            dbm.StartTransaction(connection);
        if (IsPg())
            hold = std::make_unique<TTransactionHold>(dbm, connection);
        try {
            // Below 8.0 the driver would convert the storage first; single steps run without it.
            if (from.isEmpty() && UpgradeVersionNumber(gf, gf.appverno) < 8000000)
                gf.exeverno = QStringLiteral("7.99.99.99");
            m.execUpdate();
            // Reached only when the run did not raise; otherwise the count of the previous run
            // stays.
            FailedStatements = m.FailedStatements;
        } catch (...) {
            ADD_FAILURE() << "the run raised; its trace:\n" << traces.join(u'\n').toStdString();
            // The hold goes first, and only a transaction still open after that is rolled back.
            hold.reset();
            if (dbm.InTransaction())
                dbm.RollBack(connection);
            gf.DoDebug->Msg = previous;
            throw;
        }
        if (hold) {
            hold->Commit();
            hold.reset();
        } else if (dbm.InTransaction()) {
            dbm.Commit(connection);
        }
        EXPECT_TRUE(m.UnbuiltSteps.isEmpty()) << m.UnbuiltSteps.join(u',').toStdString();
    }
    gf.DoDebug->Msg = previous;
    return traces;
}
