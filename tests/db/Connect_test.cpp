// The connection registry: reading qvapps.xml or a connection XML into records.

#include "DbTestSupport.h"

#include "Errors.h"
#include "UserInterface.h"
#include "uConnect.h"
#include "uDbDrivers.h"

#include <QFile>

namespace {

class Registry : public DbHomeTest {};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST_F(Registry, FirstStartWritesAnEmptyApplicationList)
{
    ASSERT_FALSE(QFile::exists(HomePath("qvapps.xml")));
    TPConnect reg;
    EXPECT_EQ(ReadAll(HomePath("qvapps.xml")), QByteArray("<connections></connections>"));
    ASSERT_TRUE(reg.xml);
    EXPECT_EQ(reg.xml->DocumentElement().NodeName(), "connections");
}

TEST_F(Registry, AddConnectionFillsTheRecordFromTheEntry)
{
    struct Case {
        const char* label;
        TConnDesc desc;
        QString DbType, Driver, DbName, ProjectName, PWord, MsDBverno;
        bool dbx, ado;
        QString error;
    };
    const Case cases[] = {
        {"postgresql becomes postgre",
         {"PostgreSQL", "DBHost:5432", "App1\\Sales\\Crm", "DBX", "Secret", " 2012 "},
         "postgre", "dbx", "dbhost:5432", "App1\\Sales\\Crm", "Secret", "2012", true, false, ""},
        {"ms sql with an instance name",
         {"MS SQL", "SERVER\\SQLEXPRESS", "AppUser", "ado", "PwD", "Above 2012"},
         "ms sql", "ado", "server\\sqlexpress", "AppUser", "PwD", "Above 2012", false, true, ""},
        {"mariadb", {"MariaDB", "localhost", "u\\d", "dbx", "", ""}, "mariadb", "dbx", "localhost", "u\\d", "",
         "", true, false, ""},
        {"unknown driver", {"oracle", "orcl", "scott", "odbc", "tiger", ""}, "oracle", "odbc", "orcl", "scott",
         "tiger", "", false, false, "Improper Driver"},
    };
    int n = 0;
    std::map<QString, TConnDesc> entries;
    for (const Case& c : cases)
        entries[QStringLiteral("c%1").arg(n++)] = c.desc;
    WriteApps(entries);
    TPConnect reg;
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        reg.ErrorStr.clear();
        const QString name = QStringLiteral("c%1").arg(n++);
        reg.AddConnection(name);
        ASSERT_NE(reg.Connection, nullptr);
        const TConnection& r = *reg.Connection;
        EXPECT_EQ(r.ConnectionName, name);
        EXPECT_EQ(r.DbType, c.DbType);
        EXPECT_EQ(r.DescribedDbType, c.DbType);
        EXPECT_EQ(r.Driver, c.Driver);
        EXPECT_EQ(r.DBDriver, c.Driver);
        EXPECT_EQ(r.DbName, c.DbName);
        EXPECT_EQ(r.ProjectName, c.ProjectName);
        EXPECT_EQ(r.PWord, c.PWord);
        EXPECT_EQ(r.MsDBverno, c.MsDBverno);
        EXPECT_EQ(r.ConnectNo, -1);
        EXPECT_EQ(bool(r.dbx), c.dbx);
        EXPECT_EQ(bool(r.ado), c.ado);
        EXPECT_EQ(reg.ErrorStr, c.error);
    }
    EXPECT_EQ(reg.Count(), 4);
}

TEST_F(Registry, AddingARegisteredNameRefreshesOnlyThePassword)
{
    WriteApps({{"app", {"postgre", "h1", "u1", "dbx", "first", ""}}});
    TPConnect reg;
    reg.AddConnection("app");
    TDbxConnection* driverObject = reg.Connection->dbx.get();
    WriteApps({{"app", {"oracle", "h2", "u2", "ado", "second", ""}}});
    reg.AddConnection("app");
    EXPECT_EQ(reg.Count(), 1);
    EXPECT_EQ(reg.Connection->PWord, "second");
    EXPECT_EQ(reg.Connection->DbType, "postgre");
    EXPECT_EQ(reg.Connection->DbName, "h1");
    EXPECT_EQ(reg.Connection->dbx.get(), driverObject);
    EXPECT_EQ(reg.Connection->ado, nullptr);
}

TEST_F(Registry, LookUpTrimsBlanksAndComparesCase)
{
    WriteApps({{"Sales", {"postgre", "h", "u", "dbx", "", ""}}, {"crm", {"postgre", "h", "u", "dbx", "", ""}}});
    TPConnect reg;
    reg.AddConnection("Sales");
    reg.AddConnection("crm");
    struct Case {
        const char* name;
        int index;
    };
    const Case cases[] = {{"Sales", 0}, {"  Sales ", 0}, {"sales", -1}, {"crm", 1}, {"nothere", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int index = 99;
        const pConnection p = reg.GetConnectionRecord(c.name, index);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(p != nullptr, c.index >= 0);
    }
    reg.RemoveConnection(" Sales");
    EXPECT_EQ(reg.Connection, nullptr);
    EXPECT_EQ(reg.Count(), 1);
    reg.RemoveConnection("unknown");
    EXPECT_EQ(reg.Count(), 1);
}

TEST_F(Registry, ANameTheFileDoesNotHoldGivesAnEmptyRecord)
{
    WriteApps({{"app", {"postgre", "h", "u", "dbx", "", ""}}});
    const QByteArray before = ReadAll(HomePath("qvapps.xml"));
    TPConnect reg;
    reg.AddConnection("missing");
    ASSERT_NE(reg.Connection, nullptr);
    EXPECT_TRUE(reg.Connection->DbType.isEmpty());
    EXPECT_TRUE(reg.Connection->ProjectName.isEmpty());
    EXPECT_EQ(reg.ErrorStr, "Improper Driver");
    EXPECT_EQ(ReadAll(HomePath("qvapps.xml")), before) << "nothing is written back";
}

TEST_F(Registry, AConnectionXmlTakesThePlaceOfTheFile)
{
    WriteApps({{"app", {"postgre", "filehost", "fileuser", "dbx", "", ""}}});
    TPConnect reg;
    reg.conXML = LoadXMLData(ConnXml("whatever", {"MS SQL", "XmlHost", "xmluser", "ado", "pw", ""}));
    reg.AddConnection("app");
    EXPECT_EQ(reg.Connection->ConnectionName, "app");
    EXPECT_EQ(reg.Connection->DbType, "ms sql");
    EXPECT_EQ(reg.Connection->DbName, "xmlhost");
    EXPECT_EQ(reg.Connection->ProjectName, "xmluser");
}

TEST_F(Registry, AdoTimeOutOfTheRegistryGoesToNewRecords)
{
    WriteApps({{"a", {"ms sql", "h", "u", "ado", "", ""}}, {"b", {"ms sql", "h", "u", "ado", "", ""}}});
    TPConnect reg;
    reg.AddConnection("a");
    EXPECT_EQ(reg.Connection->dbtimeout, 0);
    reg.dbtimeout = 45;
    reg.AddConnection("b");
    EXPECT_EQ(reg.Connection->dbtimeout, 45);
    EXPECT_EQ(reg.Connection->ado->ConnectionTimeout, 45);
    EXPECT_EQ(reg.Connection->ado->CommandTimeout, 45);
}

TEST_F(Registry, CallbacksAreCopiedByAddConnectionOnly)
{
    WriteApps({{"a", {"postgre", "h", "u", "dbx", "", "", "http://remote/x"}},
               {"b", {"PostgreSQL", "h", "u", "dbx", "", "", "http://remote/y"}}});
    TPConnect reg;
    int reconnects = 0;
    reg.ReConnectToDatabase = [&] { return ++reconnects > 0; };
    reg.ServerDateTime = [] { return 46000.5; };
    reg.AddConnection("a");
    ASSERT_TRUE(reg.Connection->ReConnectToDatabase);
    EXPECT_TRUE(reg.Connection->ReConnectToDatabase());
    EXPECT_EQ(reg.Connection->ServerDateTime(), 46000.5);
    EXPECT_TRUE(reg.Connection->URL.isEmpty());

    reg.ErrorStr = "kept";
    reg.RemoteConnect("b");
    EXPECT_FALSE(reg.Connection->ReConnectToDatabase);
    EXPECT_FALSE(reg.Connection->ServerDateTime);
    EXPECT_EQ(reg.Connection->DbType, "postgresql") << "only lower-cased on the remote path";
    EXPECT_EQ(reg.Connection->URL, "http://remote/y");
    EXPECT_EQ(reg.Connection->dbx, nullptr);
    EXPECT_EQ(reg.ErrorStr, "kept");
}

TEST_F(Registry, LocalDatasetModeKeepsTheDriverAsReadOnly)
{
    WriteApps({{"a", {"postgre", "h", "u", "DBX", "", ""}}});
    TPConnect reg;
    reg.QvpLocalDB = true;
    reg.AddConnection("a");
    EXPECT_TRUE(reg.Connection->Driver.isEmpty());
    EXPECT_EQ(reg.Connection->DBDriver, "dbx");
    EXPECT_EQ(reg.Connection->dbx, nullptr);
    EXPECT_EQ(reg.ErrorStr, "Improper Driver");
}

TEST_F(Registry, AnUnreadableApplicationListIsShownAndEndsTheApplication)
{
    const QByteArray damaged = "<connections><a>";
    WriteHomeFile("qvapps.xml", damaged);
    const QString named = "The application list file " + HomePath("qvapps.xml") + " is damaged: XML parse error at line 1";
    TRecorderUI rec;
    TScopedUI scope(rec);
    TPConnect reg;
    EXPECT_FALSE(reg.xml);
    ASSERT_EQ(rec.Count(ukMessage), 1);
    EXPECT_TRUE(rec.Last().text.startsWith(named)) << rec.Last().text.toStdString();
    // A connection looked up in the list meets the same fault, named the same way.
    try {
        reg.AddConnection("a");
        ADD_FAILURE() << "no error";
    } catch (const EQvError& e) {
        EXPECT_TRUE(e.Message().startsWith(named)) << e.Message().toStdString();
    }
    EXPECT_EQ(ReadAll(HomePath("qvapps.xml")), damaged);
}

TEST_F(Registry, AnApplicationListWithoutByteOrderMarkIsWindows1252)
{
    QByteArray text = "<connections><a><db>postgre</db><dbuser>Jos\xe9</dbuser><driver>dbx</driver></a></connections>";
    WriteHomeFile("qvapps.xml", text);
    TPConnect reg;
    reg.AddConnection("a");
    EXPECT_EQ(reg.Connection->ProjectName, QString::fromUtf8("Jos\xc3\xa9"));
}
