// The configuration a local-dataset session copies into local files, against the real servers.
// The session's service exchange is a test transport that runs each statement on the same
// database, as the companion service would.

#include "DbTestSupport.h"

#include "ClientDataSet.h"
#include "Errors.h"
#include "XmlDoc.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uXDS.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Logs an application session into a fresh database holding two small configuration tables, then
// answers its service exchange in-process. The tests switch QvpLocalDB, call LoadQvConfigs or
// SetDefaults, and read back the files left under Config and Local. Gf, taken from the session,
// carries the flags and paths both sides share, so a test has to set them before the call. Each
// test runs once per server type.
class LocalConfig : public DbOnServerTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter is a char pointer, so both sides are wrapped to compare the texts and not the
    // addresses.
    bool Pg() const { return QLatin1String(GetParam()) == QLatin1String("PG"); }

    void SetUp() override
    {
        DbHomeTest::SetUp();
        QV_REQUIRE_SERVER(server, GetParam());
        CreateTestDatabase(server, GetParam(), "qvlcfg");
        // Only the first two rows pair asprops "local dataset" with props "lds", in either letter
        // case. Row x fails on asprops and row y on props, so a copy holds amount and qty.
        DbAdmin->Exec("create table qvpstructconfig (stype varchar(10), structname varchar(30), sfield varchar(30), "
                      "asprops varchar(30), props varchar(30))");
        DbAdmin->Exec("insert into qvpstructconfig values ('s', 'sales', 'amount', 'Local Dataset', 'LDS'), "
                      "('s', 'sales', 'qty', 'local dataset', 'lds'), ('s', 'sales', 'x', 'other', 'lds'), "
                      "('s', 'sales', 'y', 'local dataset', 'no')");
        DbAdmin->Exec("create table qvimportdef (name varchar(30), def varchar(100), n int)");
        DbAdmin->Exec("insert into qvimportdef values ('a', '<map/>', 1), ('b', null, 2)");
        WriteAppLogin(server, GetParam(), *Admin, Db, "Cfg-pw1", User);
        Dbm = ConnectAppSession(GetParam());
        // A fatal failure here keeps the test body from running, so no test meets the null Gf.
        ASSERT_TRUE(Dbm->ErrorStr.isEmpty()) << Dbm->ErrorStr.toStdString();
        Gf = Dbm->gf;
        // The trailing slash matters: file names are appended to these paths directly.
        Gf->LDSConfigPath = HomePath("Config") + u'/';
        Gf->LDSLocalPath = HomePath("Local") + u'/';
        QDir().mkpath(Gf->LDSConfigPath);
        QDir().mkpath(Gf->LDSLocalPath);
        // Runs the statement of ds on the session's own connection and hands the rows back in its
        // CDS. QvpLocalDB is off meanwhile, so the inner open reads the database instead of coming
        // back to this transport.
        Dbm->Connection->LDSService = [this](TXDS& ds) {
            ++Calls;
            struct Flag {
                bool& f;
                // Runs on a throw as well, so a failed statement leaves the session a local one.
                // It sets true rather than a remembered value.
                ~Flag() { f = true; }
            } restore{Gf->QvpLocalDB};
            Gf->QvpLocalDB = false;
            std::unique_ptr<TXDS> live(new TXDS("live", Dbm->Connection, Gf));
            live->SetBuffered(true);
            // Only the text is carried over; a statement with bound values would arrive here
            // without them.
            live->CDS->SetCommandText(ds.CDS->CommandText());
            live->open();
            ds.CDS->AssignData(*live->CDS);
        };
    }

    void TearDown() override
    {
        // The session ends before the base class tears down. Gf came from it and must not be used
        // after this.
        Dbm.reset();
        DbOnServerTest::TearDown();
    }

    static std::unique_ptr<TClientDataSet> Load(const QString& path)
    {
        auto cds = std::make_unique<TClientDataSet>();
        cds->LoadFromFile(path);
        return cds;
    }
    static QStringList Names(const TClientDataSet& cds)
    {
        // Names are lowered so that the lists compare alike whatever case a server reports.
        QStringList names;
        for (int i = 0; i < cds.FieldCount(); ++i)
            names << cds.Fields(i)->FieldName().toLower();
        return names;
    }

    std::unique_ptr<TDBManager> Dbm;
    TGeneralFunctions* Gf = nullptr;
    // Counted on entry to the transport, so an exchange whose statement fails counts too.
    int Calls = 0;
};

} // namespace

TEST_P(LocalConfig, OnlyALocalDatasetSessionCopiesAnything)
{
    Gf->QvpLocalDB = false;
    Dbm->LoadQvConfigs();
    EXPECT_EQ(Calls, 0);
    EXPECT_TRUE(QDir(Gf->LDSConfigPath).isEmpty());
}

TEST_P(LocalConfig, TheLocalDatasetRowsAndTheImportDefinitionsAreCopied)
{
    Gf->QvpLocalDB = true;
    Dbm->LoadQvConfigs();
    // One exchange for the configuration rows and one for the import definitions.
    EXPECT_EQ(Calls, 2);
    TClientDataSet& mem = *Gf->LDS_Config_CDS;
    ASSERT_TRUE(mem.Active());
    EXPECT_EQ(Names(mem), QStringList({"stype", "structname", "sfield", "asprops", "props"}));
    QStringList fields;
    for (mem.First(); !mem.Eof(); mem.Next())
        fields << mem.FieldByName("sfield")->AsString();
    // Sorted because the test relies on no row order.
    fields.sort();
    EXPECT_EQ(fields, QStringList({"amount", "qty"}));

    auto file = Load(Gf->LDSConfigPath + "LDSConfig.LDS");
    EXPECT_EQ(file->RecordCount(), 2);
    EXPECT_EQ(Names(*file), Names(mem));
    auto imports = Load(Gf->LDSConfigPath + "qvimportdef.LDS");
    EXPECT_EQ(Names(*imports), QStringList({"name", "def", "n"}));
    ASSERT_EQ(imports->RecordCount(), 2);
    // Moves to row b, which the next two checks read: its null has to survive the file as a null,
    // not turn into an empty text.
    ASSERT_TRUE(imports->Locate("name", "b"));
    EXPECT_TRUE(imports->FieldByName("def")->IsNull());
    EXPECT_EQ(imports->FieldByName("n")->AsInteger(), 2);

    // No selected rows: an empty packet that still has the five columns.
    DbAdmin->Exec("delete from qvpstructconfig");
    Dbm->LoadQvConfigs();
    file = Load(Gf->LDSConfigPath + "LDSConfig.LDS");
    EXPECT_EQ(file->RecordCount(), 0);
    EXPECT_EQ(Names(*file).size(), 5);
}

TEST_P(LocalConfig, AMissingConfigurationTableIsLoggedAndTheImportsStillCopied)
{
    Gf->QvpLocalDB = true;
    // The statement now throws inside the transport. LoadQvConfigs has to log that and go on to
    // the second table.
    DbAdmin->Exec("drop table qvpstructconfig");
    EXPECT_NO_THROW(Dbm->LoadQvConfigs());
    EXPECT_TRUE(LogText().contains("LoadLDSConfig ")) << LogText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Gf->LDSConfigPath + "LDSConfig.LDS"));
    EXPECT_EQ(Load(Gf->LDSConfigPath + "qvimportdef.LDS")->RecordCount(), 2);
    EXPECT_FALSE(Gf->LDS_Config_CDS->Active()) << "the in-memory copy keeps what it had";
}

TEST_P(LocalConfig, SetDefaultsOfALocalSessionWritesTheServiceRequest)
{
    if (Pg())
        DbAdmin->Exec("create table qvprops (name varchar(30), props text, blobno int)");
    else
        DbAdmin->Exec("create table qvprops (name varchar(30), props longtext, blobno int)");
    DbAdmin->Exec("insert into qvprops values ('app', '<root><props><envvar/></props></root>', 1)");
    DbAdmin->Exec("create table qvconstraints (constraint_name varchar(100))");
    Gf->QvProps = LoadXMLData(QStringLiteral("<QvProps><lang>en</lang></QvProps>"));
    Gf->username = "anna";
    // An empty password must still produce its attribute in the request, as checked below.
    Gf->pwd = "";
    Gf->QvpLocalDB = true;
    Dbm->gf->dbmflag = "app";
    Dbm->SetDefaults();
    const QString path = Gf->LDSLocalPath + "ServiceRequest.LDS";
    ASSERT_TRUE(QFileInfo::exists(path)) << LogText().toStdString();
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0)
        << "the file holds the password: owner only";
    TXMLDocument doc;
    doc.LoadFromFile(path);
    const TXMLNode root = doc.DocumentElement();
    ASSERT_EQ(root.NodeName(), "Transaction");
    QStringList names;
    for (int i = 0; i < root.AttributeCount(); ++i)
        names << root.AttributeName(i);
    // The lists compare in order, so the sequence of the attributes is fixed as well as their
    // names.
    EXPECT_EQ(names, QStringList({"username", "qvpapp", "sessionid", "password", "lds", "validate", "trace"}));
    EXPECT_EQ(root.Attributes("username"), "anna");
    EXPECT_EQ(root.Attributes("qvpapp"), Dbm->Connection->ProjectName);
    EXPECT_FALSE(root.Attributes("sessionid").isEmpty());
    EXPECT_EQ(root.Attributes("password"), "");
    EXPECT_EQ(root.Attributes("trace"), "false");
    // The settings document set above travels whole, as the last child of the request.
    EXPECT_EQ(root.ChildNodes().Last().XML(), "<QvProps><lang>en</lang></QvProps>");
    EXPECT_TRUE(QFileInfo::exists(Gf->LDSConfigPath + "qvimportdef.LDS"));

    // A link planted at the request's place is replaced by the next request, not written through.
    const QString victim = WriteHomeFile("elsewhere/victim.txt", "untouched");
    // QFile::link does not overwrite an existing file, so the first request has to go before the
    // link can take its name.
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(victim, path));
    Dbm->SetDefaults();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Had the request been written through the link, its XML would stand here.
        EXPECT_EQ(f.readAll(), QByteArray("untouched"));
    }

    // Without the local settings document the load fails, and so does a local session.
    Gf->QvProps.reset();
    EXPECT_THROW(Dbm->SetDefaults(), EQvError);
}

// The parameter doubles as the suffix of the test names, so a failure shows which server it came
// from.
INSTANTIATE_TEST_SUITE_P(Servers, LocalConfig, ::testing::Values("PG", "MY"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
