#pragma once
// A signed-in application session on a benchmark database: the sign-in file in a program
// folder of its own, the session connected as application "app" with its local folders made.

#include "BenchServers.h"
#include "uConnect.h"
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

// A signed-in session that numbers records as a data-entry form does: the sign-in without a
// password from a program folder at home, record ids of 15 digits from site 1, and table names
// folded to lower case on MariaDB, as the server keeps them.
inline std::unique_ptr<TDBManager> OpenNumberingSession(const QString& home, const Server& s, const QString& db, bool pg)
{
    UseProgramFolder(home);
    WriteSignIn(home, s, db, pg ? QStringLiteral("postgre") : QStringLiteral("mariadb"), QString());
    auto session = std::make_unique<TDBManager>();
    session->SetDefaultValues = false;
    session->ConnectToDatabase(QStringLiteral("app"));
    TGeneralFunctions* gf = session->gf;
    gf->MaxRecid = 15;
    gf->MaxLastNo = 99999999;
    gf->lowercase_tablenames = !pg;
    session->Connection->SiteNo = 1;
    return session;
}

// The session's local folders under home: the start path, and the structure folder of its
// application ("app" when the sign-in names none).
inline void UseLocalFolders(TDBManager& session, const QString& home)
{
    TGeneralFunctions* gf = session.gf;
    gf->StartPath = home + u'/';
    gf->connectionname = session.Connection->ConnectionName;
    if (gf->AppName.isEmpty())
        gf->AppName = QStringLiteral("app");
    QDir().mkpath(gf->StartPath + QStringLiteral("Structures/") + gf->AppName);
}

} // namespace qvbench
