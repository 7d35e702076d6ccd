// Connection strings and dialect strings of the database types that cannot run here (Microsoft
// SQL Server, Oracle, Access) and of the others, as text; and how their connects fail without a
// server or driver.

#include "DbTestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "uDBManager.h"
#include "uDbDrivers.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"
#include "uXDS.h"

#include <QSysInfo>

namespace {

// Fixture for tests that need a session but no database. SessionOn registers a description without
// connecting, so a test can call one routine such as OracleConnect or MsSqlConnectionString
// directly instead of going through ConnectToDatabase.
class ConnectionText : public DbHomeTest {
protected:
    // A session whose current connection is registered from a connection XML.
    std::unique_ptr<TDBManager> SessionOn(const TConnDesc& d)
    {
        // The order matters: the XML has to be in the session and in Connect before AddConnection,
        // which is handed nothing but the name "app". The session's own Connection is then pointed
        // at the entry just registered. Nothing is opened here.
        auto dbm = NewSession();
        dbm->conXML = LoadXMLData(ConnXml("connection", d));
        dbm->Connect->conXML = dbm->conXML;
        dbm->Connect->AddConnection("app");
        dbm->Connection = dbm->Connect->Connection;
        return dbm;
    }
};

// Held as a QString so that joining it with string literals gives a QString.
const QString DQ = QStringLiteral("\"");

} // namespace

// Quoting happens on demand: a value that cannot be misread stays bare, which keeps ordinary
// connection strings in their familiar form.
TEST(ConnectionValues, QuotedInBracesWhenTheyCouldChangeTheString)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Inside braces a closing brace is doubled and an opening one is not: a}b becomes {a}}b},
    // while {x becomes {{x}. Separators, an equals sign, a single quote and blanks at either end
    // call for braces. A backslash does not, so host\inst stays as it is, and an empty value stays
    // empty.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"p;UID=sa", "{p;UID=sa}"},
        {"a}b", "{a}}b}"},
        {"{x", "{{x}"},
        {" lead", "{ lead}"},
        {"trail ", "{trail }"},
        {"a=b", "{a=b}"},
        {"it's", "{it's}"},
        {"host\\inst", "host\\inst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(QuoteConnectionValue(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
    }
}

TEST(ConnectionValues, ParsingReadsEveryQuotingBack)
{
    // One string with each quoting style: braces with a doubled closing brace, double quotes
    // around a value that has its own semicolons, and single quotes with a doubled quote. It also
    // has blanks around an equals sign, which must not end up in the key or the value.
    const QString text = QStringLiteral(
        "Provider=SQLNCLI11;Persist Security Info=False;User ID={we;ird};pwd={a}}b;c};"
        "Extended Properties=\"DSN=x;Trusted_Connection=Yes;\"; Data Source = srv ;Initial Catalog='q''s'");
    const auto pairs = ParseConnectionString(text);
    // Keys come back in lower case, values keep their case, and the pairs keep the order of the
    // text, since the vectors are compared element by element.
    const std::vector<std::pair<QString, QString>> expected = {
        {"provider", "SQLNCLI11"},
        {"persist security info", "False"},
        {"user id", "we;ird"},
        {"pwd", "a}b;c"},
        {"extended properties", "DSN=x;Trusted_Connection=Yes;"},
        {"data source", "srv"},
        {"initial catalog", "q's"},
    };
    EXPECT_EQ(pairs, expected);
}

TEST(ConnectionValues, AdoStringsBecomeOdbcStrings)
{
    struct Case {
        const char* label;
        QString ado, driver, odbc;
    };
    // The output order is fixed as server, port, user, password, database, although the ADO text
    // names the data source last. Provider and Persist Security Info have no counterpart and are
    // dropped. For ::1 a split at the last colon would give host ":" and port 1, so an address
    // with several colons stays whole. Extended properties are passed on unchanged, trailing
    // semicolon included, and the driver argument is then not used.
    const Case cases[] = {
        {"database login on FreeTDS",
         "Provider=SQLNCLI11;Persist Security Info=False;User ID=app;pwd=secret;Initial Catalog=app;Data "
         "Source=dbsrv\\inst",
         "FreeTDS", "DRIVER={FreeTDS};SERVER=dbsrv\\inst;UID=app;PWD=secret;DATABASE=app"},
        {"host and port",
         "Provider=SQLNCLI10.1;Persist Security Info=False;User ID=sa;pwd=x;Initial Catalog=master;Data "
         "Source=10.0.0.5,1433",
         "FreeTDS", "DRIVER={FreeTDS};SERVER=10.0.0.5;PORT=1433;UID=sa;PWD=x;DATABASE=master"},
        {"host:port as the window takes it",
         "Provider=SQLNCLI11;Persist Security Info=False;User ID=sa;pwd=x;Initial Catalog=master;Data "
         "Source=127.0.0.1:1433",
         "FreeTDS", "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=1433;UID=sa;PWD=x;DATABASE=master"},
        {"an IPv6 address without a port",
         "Provider=SQLNCLI11;Persist Security Info=False;User ID=sa;pwd=x;Initial Catalog=master;Data "
         "Source=::1",
         "FreeTDS", "DRIVER={FreeTDS};SERVER=::1;UID=sa;PWD=x;DATABASE=master"},
        {"a password cannot add attributes",
         "Provider=SQLNCLI11;Persist Security Info=False;User ID=app;pwd={p;UID=sa;x};Initial Catalog=app;Data "
         "Source=srv",
         "FreeTDS", "DRIVER={FreeTDS};SERVER=srv;UID=app;PWD={p;UID=sa;x};DATABASE=app"},
        {"windows login",
         "Provider=SQLNCLI11;Persist Security Info=False;Initial Catalog=master;Data Source=srv; Integrated "
         "Security=SSPI;",
         "FreeTDS", "DRIVER={FreeTDS};SERVER=srv;Trusted_Connection=Yes;DATABASE=master"},
        {"a data source name",
         "Provider=MSDASQL.1;Persist Security Info=False;Data Source=MarvexAccessDSN", "", "DSN=MarvexAccessDSN"},
        {"extended properties are an ODBC string already",
         "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DSN=mydsn;Trusted_Connection=Yes;"
         "DATABASE=master;\"",
         "FreeTDS", "DSN=mydsn;Trusted_Connection=Yes;DATABASE=master;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AdoToOdbcConnectionString(c.ado, c.driver), c.odbc);
    }
}

// A suffix counts as a port when it is a number in range; otherwise the whole text is the host and
// the port is 0, meaning none was given.
TEST(ConnectionValues, HostAndPortSplit)
{
    struct Case {
        const char* in;
        const char* host;
        int port;
    };
    // 99999 lies above the highest TCP port, 65535, so h:99999 is kept as a host name. A bare
    // trailing colon is likewise left in the host.
    const Case cases[] = {{"127.0.0.1:5432", "127.0.0.1", 5432}, {"dbhost", "dbhost", 0},
                          {"dbhost:", "dbhost:", 0},          {"dbhost:abc", "dbhost:abc", 0},
                          {"h:99999", "h:99999", 0},          {"srv\\inst", "srv\\inst", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        QString host;
        // Starts at a value no case expects, so a result of 0 shows that the function wrote the
        // port itself.
        int port = -1;
        SplitHostPort(QString::fromLatin1(c.in), host, port);
        EXPECT_EQ(host, QString::fromLatin1(c.host));
        EXPECT_EQ(port, c.port);
    }
}

TEST_F(ConnectionText, MsSqlConnectionStringsPerLogin)
{
    // The description is positional: database type, host, user, driver, password, version, and
    // optionally a URL as seventh entry.
    auto dbm = SessionOn({"ms sql", "DBSRV", "appuser", "ado", "pw", "2012"});
    // MsSqlConnect is not called here, so the login fields are filled by hand. The builder reads
    // these and not the description: the password is s3cret, not pw. LoginDatabase becomes the
    // data source, not the catalog.
    dbm->LoginUser = "appuser";
    dbm->LoginPassword = "s3cret";
    dbm->LoginDatabase = "dbsrv";
    const QString head = "Provider=SQLNCLI11;Persist Security Info=False;";
    // The second argument selects the Windows login, the third the master catalog.
    EXPECT_EQ(dbm->MsSqlConnectionString("SQLNCLI11", false, true),
              head + "User ID=appuser;pwd=s3cret;Initial Catalog=master;Data Source=dbsrv");
    // Without the master flag a database login gets the catalog named like its user.
    EXPECT_EQ(dbm->MsSqlConnectionString("SQLNCLI11", false, false),
              head + "User ID=appuser;pwd=s3cret;Initial Catalog=appuser;Data Source=dbsrv");
    // A Windows login carries neither user nor password, and it goes to master even though the
    // last argument is false.
    EXPECT_EQ(dbm->MsSqlConnectionString("SQLNCLI11", true, false),
              head + "Initial Catalog=master;Data Source=dbsrv; Integrated Security=SSPI;");
    // For this version text and the MSDASQL provider the builder writes a complete ODBC string
    // into the extended properties. WSID is the name of the machine running the test, so the
    // expected text is put together at run time.
    dbm->Connection->MsDBverno = "Above 2012";
    EXPECT_EQ(dbm->MsSqlConnectionString("MSDASQL.1", true, false),
              "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=" + DQ
                  + "DSN=dbsrv;Trusted_Connection=Yes;APP=Enterprise;WSID=" + QSysInfo::machineHostName()
                  + ";DATABASE=master;" + DQ);

    // This password holds both a separator and a closing brace. It must come through two steps
    // unchanged: a;b}c is written as {a;b}}c}, read back by the ODBC conversion and quoted again
    // the same way. If either step lost the quoting, the part after the semicolon would become an
    // attribute.
    dbm->LoginPassword = "a;b}c";
    const QString s = dbm->MsSqlConnectionString("SQLNCLI11", false, true);
    EXPECT_EQ(s, head + "User ID=appuser;pwd={a;b}}c};Initial Catalog=master;Data Source=dbsrv");
    EXPECT_EQ(AdoToOdbcConnectionString(s, "FreeTDS"),
              "DRIVER={FreeTDS};SERVER=dbsrv;UID=appuser;PWD={a;b}}c};DATABASE=master");
}

TEST_F(ConnectionText, DialectStringsPerDatabaseType)
{
    struct Case {
        const char* type;
        bool remote;
        QString currency, lower, forupdate, sqlnull, nullcds, dateformat, datestring, timequery;
    };
    // These blanks set the width of the row that the null query returns: 101 on the local paths,
    // and 44 plus the seven letters of ListVal, so 51, on the remote ones.
    const QString b101(101, u' ');
    const QString b44(44, u' ');
    const QString q1 = DQ + "currency" + DQ;
    // The remote flag can change the dialect within one type: postgre uses to_timestamp locally
    // and format remotely, and mariadb goes from ifnull to nvl. For ms sql both rows are the same.
    // Access has no null query of its own, so its row expects the value that was there before.
    const Case cases[] = {
        {"access", false, q1, "lcase", " for update ", "nvl", "(kept)", "dd/mm/yyyy",
         "format(':value', 'dd/mm/yyyy hh:nn:ss')", "Select now() as sdt from dual"},
        {"ms sql", false, q1, "lower", " with(holdlock,rowlock) ", "isnull", "select lval from dual with(nolock)",
         "mm/dd/yyyy", "CONVERT(VARCHAR(23), ':value', 101)", "SELECT GETDATE()as [sdt]"},
        {"oracle", false, "currency", "lower", " for update ", "nvl", "select lpad(' ', 250, ' ') LVAL from dual",
         "dd-mmm-yyyy", "to_date(':value','dd/mm/yyyy hh24:mi:ss')", "Select sysdate as sdt from dual"},
        {"mysql", false, "currency", "lower", " for update ", "ifnull", "select '" + b101 + "' as lval from dual",
         "YYYY-MM-DD", "date_format(':value', '%Y-%m-%d %T')", "Select sysdate() as sdt "},
        {"mariadb", false, "currency", "lower", " for update ", "ifnull", "select '" + b101 + "' as lval from dual",
         "YYYY-MM-DD", "date_format(':value', '%Y-%m-%d %T')", "Select sysdate() as sdt "},
        {"postgre", false, "currency", "lower", " for update ", "coalesce",
         "select '" + b101 + "'::varchar(250) as lval", "dd/mm/yyyy",
         "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')", "Select now() as sdt "},
        {"postgre", true, "currency", "lower", " for update ", "coalesce",
         "select '" + b44 + "ListVal'::varchar(250) LVal from dual", "dd/mm/yyyy",
         "format(':value', 'dd/mm/yyyy hh:nn:ss')", "Select now() as sdt "},
        {"mariadb", true, "currency", "lower", " for update ", "nvl", "select '" + b44 + "ListVal' LVal from dual",
         "YYYY-MM-DD", "date_format(':value', '%Y-%m-%d %T')", "Select sysdate() as sdt "},
        {"ms sql", true, q1, "lower", " with(holdlock,rowlock) ", "isnull", "select lval from dual with(nolock)",
         "mm/dd/yyyy", "CONVERT(VARCHAR(23), ':value', 101)", "SELECT GETDATE()as [sdt]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 remote=%2").arg(c.type).arg(c.remote).toStdString());
        // A new session for each row, since a dialect may leave a setting alone and a value from
        // the row before would then hide it.
        auto dbm = NewSession();
        // A marker text: it must survive for access and be overwritten for the other types.
        dbm->gf->nullcds = "(kept)";
        EXPECT_EQ(dbm->SetDialect(c.type, c.remote), c.timequery);
        TGeneralFunctions& gf = *dbm->gf;
        EXPECT_EQ(gf.currencytable, c.currency);
        EXPECT_EQ(gf.SQLLower, c.lower);
        EXPECT_EQ(gf.forupdate, c.forupdate);
        EXPECT_EQ(gf.SqlNull, c.sqlnull);
        EXPECT_EQ(gf.nullcds, c.nullcds);
        EXPECT_EQ(gf.dbdateformat, c.dateformat);
        EXPECT_EQ(gf.DbDateString, c.datestring);
    }
    auto dbm = NewSession();
    // An unknown type gives an empty time query and must leave the settings as they were; the
    // marker shows that.
    dbm->gf->SQLLower = "untouched";
    EXPECT_EQ(dbm->SetDialect("sybase", false), "");
    EXPECT_EQ(dbm->gf->SQLLower, "untouched");
}

TEST_F(ConnectionText, OracleDateTemplateFollowsTheLocalSetting)
{
    struct Case {
        const char* entry;
        QString expected;
    };
    // The entry is placed inside an SQL literal, so its single quotes are doubled: dd"'"mm turns
    // into dd"''"mm. Without that the quote would end the literal early. An empty entry falls back
    // to the default format.
    const Case cases[] = {
        {"yyyy-mm-dd hh24:mi:ss", "to_date(':value','yyyy-mm-dd hh24:mi:ss')"},
        {"dd\"'\"mm", "to_date(':value','dd\"''\"mm')"},
        {"", "to_date(':value','dd/mm/yyyy hh24:mi:ss')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        auto dbm = NewSession();
        // The settings have to be in place before SetDialect, which reads the entry while it
        // builds the template. LocalProps refers to the root of the document held in QvProps.
        dbm->gf->QvProps = NewXMLDocument();
        TXMLNode root = dbm->gf->QvProps->CreateDocumentElement("qvprops");
        root.AddChild("oradatestring").SetText(QString::fromLatin1(c.entry));
        dbm->gf->LocalProps = root;
        dbm->SetDialect("oracle", false);
        EXPECT_EQ(dbm->gf->DbDateString, c.expected);
    }
}

// Oracle, Microsoft SQL Server and Access connect through ODBC data sources or drivers that are
// not configured here: the connect writes the dialect, then fails with the driver's own reason.
TEST_F(ConnectionText, ConnectsWithoutTheirServersFailWithAClearText)
{
    struct Case {
        const char* label;
        TConnDesc desc;
        QString dateString;
        QString expectInMessage;
    };
    // Both descriptions are complete enough to pass the checks on user and host, so the failure
    // comes from the driver manager. Access is accepted without a host, because its data source
    // name is fixed.
    const Case cases[] = {
        {"oracle without the data source", {"oracle", "NoSuchOracleDsn", "scott", "dbx", "tiger", ""},
         "to_date(':value','dd/mm/yyyy hh24:mi:ss')", "data source name not found"},
        {"access without MarvexAccessDSN", {"access", "", "app", "ado", "", ""},
         "format(':value', 'dd/mm/yyyy hh:nn:ss')", "data source name not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto dbm = NewSession();
        dbm->gf->dbmflag = "qvpman";
        dbm->conXML = LoadXMLData(ConnXml("connection", c.desc));
        try {
            dbm->ConnectToDatabase("app");
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError& e) {
            // Compared in lower case, since the wording comes from the ODBC driver manager and not
            // from this program.
            EXPECT_TRUE(e.Message().toLower().contains(c.expectInMessage)) << e.Message().toStdString();
        }
        // The dialect is set before the connect is tried, so the date template and the type are
        // there even after the exception.
        EXPECT_EQ(dbm->gf->DbDateString, c.dateString);
        EXPECT_EQ(dbm->gf->dbase, c.desc.db);
    }
}

TEST_F(ConnectionText, OracleConnectLeavesItsFailureInErrorStr)
{
    // Called directly, OracleConnect does not raise: the caller has to look at ErrorStr.
    // MsSqlConnect differs, as it raises.
    auto dbm = SessionOn({"oracle", "NoSuchOracleDsn", "scott", "dbx", "tiger", ""});
    dbm->gf->dbmflag = "qvpman";
    EXPECT_NO_THROW(dbm->OracleConnect());
    EXPECT_FALSE(dbm->ErrorStr.isEmpty());
    EXPECT_EQ(dbm->Connection->DbPwd, "tiger");
    EXPECT_TRUE(LogText().contains("\\uDBManager\\OracleConnect - ")) << LogText().toStdString();

    // A missing user is reported as the project name and a missing host as the database name.
    auto empty = SessionOn({"oracle", "dsn", "", "dbx", "", ""});
    EXPECT_NO_THROW(empty->OracleConnect());
    EXPECT_EQ(empty->ErrorStr, "Improper Project Name");
    auto noHost = SessionOn({"oracle", "", "scott", "dbx", "", ""});
    noHost->OracleConnect();
    EXPECT_EQ(noHost->ErrorStr, "Improper Database Name");
}

TEST_F(ConnectionText, MsSqlConnectBuildsItsStringAndNamesAMissingDriver)
{
    // Names a driver that does not exist, so the connect fails in the driver manager whatever is
    // installed on this machine.
    SetInstallSetting("MsSqlOdbcDriver", "NoSuchSqlServerDriver");
    struct Case {
        const char* version;
        const char* hint;
    };
    // The version of the description selects the provider and with it the hint that is added to
    // the end of the driver's message.
    const Case cases[] = {
        {"", " - ODBC Driver for SQL Server needs to bo installed in this system"},
        {"2008", " - SQL Server Native Client 10.0 needs to be installed in this system"},
        {"2012", " - SQL Server Native Client 11.0 needs to be installed in this system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The password holds a semicolon so that its quoting shows in the built string. It must
        // not appear in the error message, which users and logs may see.
        auto dbm = SessionOn({"ms sql", "127.0.0.1,1", "sa", "ado", "pa;ss", QString::fromLatin1(c.version)});
        dbm->gf->dbmflag = "qvpman";
        try {
            dbm->MsSqlConnect();
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().endsWith(QLatin1String(c.hint))) << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains("pa;ss"));
        }
        // Timeout and connection string are set before the open, so they can be checked after the
        // failure. The string holds the password in braces, LoginPassword the plain one.
        EXPECT_EQ(dbm->Connection->dbtimeout, 30);
        EXPECT_TRUE(dbm->Connection->ado->ConnectionString.contains("pwd={pa;ss}"));
        EXPECT_EQ(dbm->LoginPassword, "pa;ss");
    }
    // Without a user the connect is refused by both an exception and ErrorStr.
    auto dbm = SessionOn({"ms sql", "srv", "", "ado", "", ""});
    EXPECT_THROW(dbm->MsSqlConnect(), EDatabaseError);
    EXPECT_EQ(dbm->ErrorStr, "Improper Project Name");
}

TEST_F(ConnectionText, BadDescriptionsAreRefusedByName)
{
    struct Case {
        const char* label;
        TConnDesc desc;
        const char* message;
    };
    // Each row breaks one part of an otherwise complete description. Port 1 stands in for a
    // server, so a check that let a row pass would end in a connect error with another message.
    const Case cases[] = {
        {"no user", {"postgre", "127.0.0.1:1", "", "dbx", "x", ""}, "Improper Project Name"},
        {"no host", {"postgre", "", "u", "dbx", "x", ""}, "Improper Database Name"},
        {"unknown driver", {"postgre", "127.0.0.1:1", "u", "jdbc", "x", ""}, "Improper Driver"},
        {"unknown type", {"sybase", "127.0.0.1:1", "u", "dbx", "x", ""}, "Improper Database Type"},
        {"mariadb without user", {"mariadb", "127.0.0.1:1", "", "dbx", "x", ""}, "Improper Project Name"},
        {"access without user", {"access", "", "", "ado", "", ""}, "Improper Project Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto dbm = NewSession();
        dbm->conXML = LoadXMLData(ConnXml("connection", c.desc));
        try {
            dbm->ConnectToDatabase("app");
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // The same text is raised and kept, so callers may use either.
        EXPECT_EQ(dbm->ErrorStr, c.message);
    }
}

TEST_F(ConnectionText, AnEmptyNameConnectsNothing)
{
    auto dbm = NewSession();
    // A value left from an earlier connect: it must be reset to 0 even though no connect takes
    // place.
    dbm->gf->dbtimetaken = 77;
    EXPECT_FALSE(dbm->ConnectToDatabase(""));
    EXPECT_EQ(dbm->Connect->Count(), 0);
    EXPECT_EQ(dbm->gf->dbtimetaken, 0);
}

TEST_F(ConnectionText, TheLocalDatasetPathTakesTheRemoteDialectAndTheLocalClock)
{
    auto dbm = NewSession();
    // Switches ConnectToDatabase to the path that works on local datasets instead of a database
    // connection.
    dbm->gf->QvpLocalDB = true;
    // Settings held from an earlier connection: the local path loads the settings row, and
    // without local datasets to read it from it keeps this document instead of failing.
    dbm->gf->AppXML = LoadXMLData(QStringLiteral("<root/>"));
    // The seventh entry is the service URL, which must arrive in the session as written.
    dbm->conXML = LoadXMLData(ConnXml("connection", {"postgre", "h", "u", "dbx", "", "", "http://svc/q"}));
    const TDateTime before = Now();
    // Blanks around the name are ignored: " app " finds the connection.
    EXPECT_TRUE(dbm->ConnectToDatabase(" app "));
    EXPECT_EQ(dbm->gf->remotedbType, "postgre");
    EXPECT_EQ(dbm->gf->URL, "http://svc/q");
    // This is the remote postgre template; a direct connection would have got to_timestamp.
    EXPECT_EQ(dbm->gf->DbDateString, "format(':value', 'dd/mm/yyyy hh:nn:ss')");
    EXPECT_EQ(dbm->wdt->CDS->CommandText(), "Select now() as sdt ");
    EXPECT_EQ(dbm->wdt->Name(), "nolds_Login_ServerDateTime");
    // Date values count in days, so 2.0 / 86400 is a tolerance of two seconds. The time query is
    // put into the dataset, but the clock value is this machine's.
    EXPECT_NEAR(dbm->ServerDateTime, before, 2.0 / 86400);
    EXPECT_TRUE(dbm->Connection->Driver.isEmpty());
}
