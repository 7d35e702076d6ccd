#pragma once
// A session whose connection is described but never opened, with a definition store over it, in
// a fresh program folder: structures are made on it and nothing reaches a server.

#include "uConnect.h"
#include "uDBManager.h"
#include "uQvProvider.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace qvbench {

struct TOfflineStore {
    TOfflineStore()
    {
        qputenv("QVPMANAGER_HOME", QFile::encodeName(Home.path()));
        Conn.ConnectionName = QStringLiteral("app");
        Conn.DbType = QStringLiteral("postgre");
        Conn.Driver = QStringLiteral("dbx");
        Session = std::make_unique<TDBManager>();
        Session->Connection = &Conn;
        Store = std::make_unique<TQvProvider>(Session.get());
    }
    ~TOfflineStore()
    {
        Store.reset();
        Session.reset();
    }
    TOfflineStore(const TOfflineStore&) = delete;
    TOfflineStore& operator=(const TOfflineStore&) = delete;

    QTemporaryDir Home;
    TConnection Conn;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
};

} // namespace qvbench
