#pragma once
// A signed-in application session on a benchmark database: the sign-in file in a program
// folder of its own, the session connected as application "app" with its local folders made.

#include "BenchServers.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QDir>

#include <memory>

namespace qvbench {

inline std::unique_ptr<TDBManager> OpenAppSession(const QString& home, const Server& s, const QString& db, bool pg)
{
    WriteSignIn(home, s, db, pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"), pg ? s.Password : QString());
    auto session = std::make_unique<TDBManager>();
    session->gf->exepath = home;
    session->remoteOpen = false;
    session->SetDefaultValues = false;
    session->ConnectToDatabase(QStringLiteral("app"));
    QDir().mkpath(home + QStringLiteral("/Structures/app"));
    session->gf->StartPath = home + QStringLiteral("/");
    session->gf->AppName = QStringLiteral("app");
    session->gf->connectionname = QStringLiteral("app");
    session->gf->userroles = QStringLiteral("default");
    return session;
}

} // namespace qvbench
