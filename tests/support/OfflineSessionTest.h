#pragma once
// A session whose current connection is described but never opened, with a definition store over
// it: a structure's datasets are made on it and nothing reaches a server.

#include "TestHome.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"

#include <memory>

class OfflineSessionTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Conn.ConnectionName = QStringLiteral("app");
        Conn.DbType = QStringLiteral("postgre");
        Conn.Driver = QStringLiteral("dbx");
        Session = std::make_unique<TDBManager>();
        Session->Connection = &Conn;
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    void TearDown() override
    {
        Store.reset();
        Session.reset();
        TempHomeTest::TearDown();
    }

    TConnection Conn;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
};
