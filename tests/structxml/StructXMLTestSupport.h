#pragma once
// The fixture of the builder's tests on both servers: an application with the designer's views.

#include "TransferTestSupport.h"

#include <gtest/gtest.h>

struct TStructXMLServer {
    const char* Prefix;
};
inline std::ostream& operator<<(std::ostream& os, const TStructXMLServer& c) { return os << c.Prefix; }
inline const TStructXMLServer kStructXMLServers[] = {{"PG"}, {"MY"}};

class StructXMLTest : public TransferTest, public ::testing::WithParamInterface<TStructXMLServer> {
protected:
    // A new application with the designer's views, signed in as "admin", its local folders made.
    TTransferApp* App(const TestServer& server);
    bool Pg() const { return QLatin1String(GetParam().Prefix) == u"PG"; }
    // The fixture "sales" described and built; false (with a failure) when the build failed.
    static bool BuildSales(TTransferApp& app);
    // The text of the file in the program folder, "" when missing.
    QString HomeFile(const QString& name) const;
};
