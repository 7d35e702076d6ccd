#pragma once
// The platform evaluator on an application session of a fresh database on one test server (PG
// or MY), with its definition store; the program folder is the session's StartPath.

#include "DbTestSupport.h"
#include "EvalCalls.h"

#include "Format.h"
#include "StringList.h"
#include "UMarvexEVAL.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <QFile>

#include <memory>

class MarvexServer : public DbOnServerTest, public EvalCalls, public ::testing::WithParamInterface<const char*> {
protected:
    MarvexServer() : SavedSettings(FormatSettings()), Scope(Recorder) { FormatSettings() = TFormatSettings::Invariant(); }
    ~MarvexServer() override { FormatSettings() = SavedSettings; }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), DatabasePrefix());
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Marvex_Pw_7"), User);
        Session = ConnectAppSession(GetParam());
        ASSERT_TRUE(Session && Session->ErrorStr.isEmpty()) << (Session ? Session->ErrorStr.toStdString() : "");
        Session->gf->DoDebug->debugcomp = QStringLiteral("eval");
        Session->gf->Qvp_logstr = QStringLiteral("LOG");
        Session->gf->StartPath = Home() + u'/';
        Session->gf->connectionname = Session->Connection->ConnectionName;
        Store = std::make_unique<TQvProvider>(Session.get());
        e = std::make_unique<TMarvexEVAL>(Store.get());
        M = static_cast<TMarvexEVAL*>(e.get());
    }
    void TearDown() override
    {
        e.reset();
        Store.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    virtual const char* DatabasePrefix() const { return "qvmx"; }
    QString Blob() const { return Pg ? QStringLiteral("bytea") : QStringLiteral("longblob"); }
    QStringList TraceLines() const { return ToQStringList(Session->gf->DoDebug->tracefile); }
    QByteArray FileBytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }

    TFormatSettings SavedSettings;
    TRecorderUI Recorder;
    TScopedUI Scope;
    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    TMarvexEVAL* M = nullptr;
};

