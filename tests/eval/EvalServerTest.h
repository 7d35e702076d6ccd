#pragma once
// An evaluator test on a fresh database of one test server ("PG" or "MY", the test parameter):
// the invariant format settings (dd/mm/yyyy), a recording user interface, a session signed in to
// the database with its trace collected in memory, and an evaluator over it.

#include "DbTestSupport.h"

#include "DateTime.h"
#include "Format.h"
#include "UParse.h"
#include "UserInterface.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"

#include <memory>

class EvalServerTest : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    EvalServerTest() : SavedSettings(FormatSettings()), Scope(Recorder)
    {
        FormatSettings() = TFormatSettings::Invariant();
    }
    ~EvalServerTest() override { FormatSettings() = SavedSettings; }

    // Makes the database (named from prefix) and signs the session in; tables are made by the
    // caller through DbAdmin.
    void Start(const TestServer& server, const char* prefix)
    {
        Pg = QLatin1String(GetParam()) == QLatin1String("PG");
        CreateTestDatabase(server, GetParam(), QString::fromLatin1(prefix));
        WriteAppLogin(Server, GetParam(), *Admin, Db, QStringLiteral("Eval_Srv_Pw_7"), User);
        Session = ConnectAppSession(GetParam());
        ASSERT_TRUE(Session->ErrorStr.isEmpty()) << Session->ErrorStr.toStdString();
        Session->gf->Qvp_logstr = QStringLiteral("LOG");
        // Trace lines are collected in memory while this is set.
        Session->gf->DoDebug->debugcomp = QStringLiteral("eval");
        // What an application's settings say on a server whose table names are case-sensitive.
        Session->gf->lowercase_tablenames = !Pg;
        e = std::make_unique<TEVAL>(*Session);
    }

    void TearDown() override
    {
        e.reset();
        Store.reset();
        Session.reset();
        DbOnServerTest::TearDown();
    }

    // The settings row "bom" of qvprops holds xml; the evaluator gets a definition store.
    void BomSettings(const QString& xml)
    {
        DbAdmin->Exec(QString("create table qvprops (name varchar(30), caption varchar(50), props %1, blobno int)")
                          .arg(Pg ? "text" : "longtext"));
        QString quoted = xml;
        quoted.replace("'", "''");
        DbAdmin->Exec("insert into qvprops values ('bom', 'Bill of materials', '" + quoted + "', 1)");
        Store = std::make_unique<TQvProvider>(Session.get());
        e = std::make_unique<TEVAL>(*Session, Store.get());
    }

    // Day d of March 2026.
    static TDateTime Day(int d) { return EncodeDate(2026, 3, 1) + (d - 1); }

    QStringList TraceLines() const { return ToQStringList(Session->gf->DoDebug->tracefile); }
    void ClearTrace() const { Session->gf->DoDebug->tracefile.Clear(); }

    TFormatSettings SavedSettings;
    TRecorderUI Recorder;
    TScopedUI Scope;
    bool Pg = false;
    std::unique_ptr<TDBManager> Session;
    std::unique_ptr<TQvProvider> Store;
    std::unique_ptr<TEVAL> e;
};

// Runs Start in SetUp, skipping (locally) or failing (under CI) without the server.
#define QV_EVAL_SERVER_SETUP(prefix)                                                               \
    void SetUp() override                                                                         \
    {                                                                                             \
        DbHomeTest::SetUp();                                                                      \
        QV_REQUIRE_SERVER(server, GetParam());                                                    \
        Start(server, prefix);                                                                    \
    }
