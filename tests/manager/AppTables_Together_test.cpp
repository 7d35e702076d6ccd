// Applications created and removed together on one PostgreSQL server: every creation grants its
// role rights on the shared default database and every removal takes them back, so the sessions
// change the same catalogue row at the same moment, as two administrators working at once do.

#include "AppTablesTestSupport.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QDir>
#include <QFile>

#include <barrier>
#include <exception>
#include <thread>
#include <vector>

namespace {

constexpr int kTogether = 6;
constexpr int kRounds = 4;
const QString kDefaultDatabase = QStringLiteral("vazedida");

class AppTablesTogether : public AppTablesTest {
protected:
    void TearDown() override
    {
        if (Server) {
            for (const QString& role : Roles) {
                try {
                    TPlainConnection inDb(*Server, "PG", kDefaultDatabase);
                    inDb.TryExec(QStringLiteral("drop schema if exists \"%1\" cascade").arg(role));
                    inDb.TryExec(QStringLiteral("drop owned by \"%1\"").arg(role));
                    TPlainConnection admin(*Server, "PG");
                    admin.TryExec(QStringLiteral("drop role if exists \"%1\"").arg(role));
                } catch (const std::exception&) {
                }
            }
        }
        AppTablesTest::TearDown();
    }

    // What one administrator's run ended with: empty, or the failure's text.
    static QString Outcome(const std::function<void()>& work)
    {
        try {
            work();
            return QString();
        } catch (const EQvError& e) {
            return e.Message();
        } catch (const std::exception& e) {
            return QString::fromLocal8Bit(e.what());
        }
    }

    std::optional<TestServer> Server;
    QStringList Roles;
};

// Each run in a thread of its own with its own sessions, the creations let go together, then the
// removals: on every round every one of them succeeds.
TEST_F(AppTablesTogether, CreationsAndRemovalsStartedTogetherOnOneServerAllSucceed)
{
    QV_REQUIRE_SERVER(server, "PG");
    Server = server;
    const QString pwd = QStringLiteral("Together-pw1");
    // Each administrator works in a program folder of their own, as two administrators at two
    // machines do: what is tried here is the server's side, not one application list written by
    // six sessions at once.
    std::vector<QString> folders(kTogether);
    // (the sessions' connection registry reads the list of the current folder, made at the first
    // start: made here, before the six sessions start together)
    {
        QFile list(QDir::current().filePath(QStringLiteral("qvapps.xml")));
        if (!list.exists()) {
            ASSERT_TRUE(list.open(QIODevice::WriteOnly));
            list.write("<connections></connections>");
        }
    }
    for (int i = 0; i < kTogether; ++i) {
        folders[i] = Home() + QStringLiteral("/admin%1/").arg(i);
        ASSERT_TRUE(QDir().mkpath(folders[i]));
        QFile list(folders[i] + QStringLiteral("qvapps.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("<connections></connections>");
    }
    for (int round = 0; round < kRounds; ++round) {
        QStringList roles;
        for (int i = 0; i < kTogether; ++i)
            roles << UniqueTestName(QStringLiteral("qvtog%1_").arg(i));
        Roles += roles;

        std::vector<QString> created(kTogether), removed(kTogether);
        std::barrier<> startCreating(kTogether), startRemoving(kTogether);
        std::vector<std::thread> runs;
        for (int i = 0; i < kTogether; ++i) {
            runs.emplace_back([&, i] {
                const QString role = roles[i];
                const QString app = QStringLiteral("Tog") + role;
                std::unique_ptr<TDBManager> dbm;
                std::unique_ptr<TAppTables> a;
                created[i] = Outcome([&] {
                    dbm = AdminSession(server, QStringLiteral("postgre"));
                    dbm->gf->StartPath = folders[i];
                    a = NewAppTables(*dbm, QStringLiteral("postgre"), role, app);
                    if (!a->ValidateUser(role, QStringLiteral("User")))
                        throw EQvError(QStringLiteral("the name was not checked"));
                });
                startCreating.arrive_and_wait();
                if (created[i].isEmpty())
                    created[i] = Outcome([&] {
                        if (!a->CreateDBUser(role, pwd) || !a->CreateTables())
                            throw EQvError(QStringLiteral("the creation reported no success"));
                    });
                a.reset();
                dbm.reset();
                std::unique_ptr<TDBManager> dbm2;
                std::unique_ptr<TAppTables> b;
                removed[i] = Outcome([&] {
                    dbm2 = AdminSession(server, QStringLiteral("postgre"));
                    dbm2->gf->StartPath = folders[i];
                    b = NewAppTables(*dbm2, QStringLiteral("postgre"), role, app);
                });
                startRemoving.arrive_and_wait();
                if (removed[i].isEmpty())
                    removed[i] = Outcome([&] {
                        if (!b->DropUser(role, app))
                            throw EQvError(QStringLiteral("the removal reported no success"));
                    });
                b.reset();
                dbm2.reset();
            });
        }
        for (std::thread& t : runs)
            t.join();

        for (int i = 0; i < kTogether; ++i) {
            EXPECT_EQ(created[i], QString()) << "round " << round << ", creation of " << roles[i].toStdString();
            EXPECT_EQ(removed[i], QString()) << "round " << round << ", removal of " << roles[i].toStdString();
        }
        TPlainConnection admin(server, "PG");
        EXPECT_EQ(admin.Scalar(QStringLiteral("select count(*) from pg_roles where rolname in ('%1')")
                                   .arg(roles.join(QStringLiteral("', '")))),
                  QStringLiteral("0"))
            << "round " << round;
        if (HasFailure())
            break;
    }
}

} // namespace
