#pragma once
// The database and Redis servers that scripts/test-servers starts. Their addresses come from the
// environment it exports (QV_TEST_PG_*, QV_TEST_MY_*, QV_TEST_REDIS_*). Without them a test is
// skipped, except under CI, where a missing server is a failure.

#include <gtest/gtest.h>

#include <QString>
#include <optional>

struct TestServer {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
};

// prefix is "PG", "MY" or "REDIS".
std::optional<TestServer> FindTestServer(const char* prefix);
bool RunningUnderCI();

// Unique, lower-case names for objects a test creates on a shared server.
QString UniqueTestName(const QString& stem);

// A loopback port where nothing listens: one the system gave a socket, which is closed again.
int ClosedLoopbackPort();

#define QV_REQUIRE_SERVER(var, prefix)                                                             \
    const std::optional<TestServer> var##_opt = FindTestServer(prefix);                           \
    if (!var##_opt) {                                                                              \
        if (RunningUnderCI())                                                                      \
            FAIL() << "test server " << prefix << " is not running (scripts/test-servers start)"; \
        else                                                                                       \
            GTEST_SKIP() << "test server " << prefix << " is not running";                        \
    }                                                                                              \
    const TestServer& var = *var##_opt
