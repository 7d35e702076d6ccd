#pragma once
// A session signed in to a fresh database of its own on the PostgreSQL or the MariaDB of
// scripts/test-servers (the test's parameter, "PG" or "MY"), with a definition store over it.

#include "DbTestSupport.h"

#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

class StructDefServerTest : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    // prefix names the database (a test name is added).
    void StartSession(const QString& prefix)
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), prefix);
        CreateConnectionNumbers(*DbAdmin, GetParam());
        WriteHomeFile(Server.User + ".pwd", ScramblePassword(Server.Password).toLatin1());
        WriteApps({{"app", {Pg ? "postgre" : "mariadb", HostPort(Server), Server.User + "\\" + Db, "dbx", "", ""}}});
        Session = NewSession();
        Session->SetDefaultValues = false;
        Session->ConnectToDatabase("app");
        ASSERT_GE(Session->Connection->ConnectNo, 0) << LogText().toStdString();
        gf = Session->gf;
        // The display's marks, as the window's sign-in takes them (the settings load is left out).
        gf->QvpGetLocaleInfo();
        gf->Qvp_logstr = QStringLiteral("LOG");
        gf->username = QStringLiteral("tester");
        gf->userroles = QStringLiteral("default"); // sees every definition
        gf->StartPath = Home() + QLatin1Char('/');
        gf->AppName = QStringLiteral("app");
        gf->connectionname = Conn();
        QDir().mkpath(HomePath(QStringLiteral("Structures/app"))); // the store's cache folder
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    void TearDown() override
    {
        Store.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }
    QString Conn() const { return Session->Connection->ConnectionName; }

    bool Pg = false;
    TGeneralFunctions* gf = nullptr;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
};
