#pragma once
// A session whose current connection is described but never opened, with a definition store over
// it: a structure's datasets are made on it and nothing reaches a server. The session takes the
// display's decimal and digit-group marks as a sign-in in the window takes them, so they agree
// with the process-wide format record under any locale (a session that never signs in keeps "."
// and "," beside a record made from a locale that writes "1.234,5").

#include "TestHome.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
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
        Session->gf->QvpGetLocaleInfo();
        Session->gf->QvpGetLocaleInfo();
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
