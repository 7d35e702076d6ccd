#pragma once
// The set-up of the Go Online window tests: applications made by Create Application on the server
// of each case (dropped again afterwards) and the sign-in of the Go Online form.

#include "TransferTestSupport.h"
#include "WindowTestSupport.h"

#include "uAppTables.h"

#include <utility>
#include <vector>

class OnlineWindowTest : public MainWindowTest, public ::testing::WithParamInterface<TWindowServer> {
protected:
    // Source() begins with SourcePrefix: each suite names its applications apart.
    explicit OnlineWindowTest(const char* SourcePrefix) : FSourcePrefix(SourcePrefix) {}
    bool Pg() const { return QLatin1String(GetParam().Prefix) == QLatin1String("PG"); }
    void TearDown() override
    {
        for (const auto& [kind, name] : Made)
            if (const auto s = FindTestServer(kind))
                DropApplicationUser(*s, kind, name);
        MainWindowTest::TearDown();
    }
    // Create Application of name on the server of kind; the command is left for the next one.
    void MakeApp(const char* kind, const char* type, const QString& name)
    {
        const auto server = FindTestServer(kind);
        ASSERT_TRUE(server);
        DropApplicationUser(*server, kind, name);
        Made.push_back({kind, name});
        Command("Go Online");
        Command("Create Application");
        SignIn(*server, QLatin1String(type));
        Rec.Clear();
        Create(name, name, QStringLiteral("Online_pw1"));
        ASSERT_EQ(Texts(), QStringList({QStringLiteral("Application %1 has been created successfully").arg(name)}));
    }
    void SignInTo(const QString& app)
    {
        Command("Go Online");
        Choose("cbApplist", app);
        Edit("ebAppusername")->setText(QStringLiteral("admin"));
        Edit("ebAppPwd")->setText(TAppTables::DefaultAdminPassword());
        Rec.Clear();
    }
    QString Source() const { return FSource; }
    std::vector<std::pair<const char*, QString>> Made;

private:
    const char* FSourcePrefix;
    // The prefix, this process's id and a count: tests running side by side, in this run and in
    // others on the same servers, make applications of their own, and the definition application
    // named after the source (five characters more) still fits the create panel's fifteen.
    const QString FSource = UniqueAppName(QLatin1String(FSourcePrefix).left(3));
};
