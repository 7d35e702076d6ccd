// The password rule of the connect routines: typed, stored in a .pwd file or the pwd element,
// or the installation's DefaultDbPassword.

#include "DbTestSupport.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uInstallSettings.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

class Passwords : public DbHomeTest {
protected:
    std::unique_ptr<TDBManager> SessionWith(const QString& pwd, bool withConXml)
    {
        auto dbm = NewSession();
        const TConnDesc d{"postgre", "h", "app1", "dbx", pwd, ""};
        if (withConXml) {
            dbm->conXML = LoadXMLData(ConnXml("connection", d));
            dbm->Connect->conXML = dbm->conXML;
        } else {
            WriteApps({{"app", d}});
        }
        dbm->Connect->AddConnection("app");
        dbm->Connection = dbm->Connect->Connection;
        dbm->LoginUser = "app1";
        return dbm;
    }
};

} // namespace

TEST_F(Passwords, StoredFormsDecodeBack)
{
    auto dbm = NewSession();
    const QString passwords[] = {"xyz", "S3cret!", "a", "long password with blanks", QString::fromUtf8("p\xc3\xa4ss")};
    for (const QString& p : passwords) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_EQ(dbm->DecodeStoredPassword(ScramblePassword(p)), p);
        EXPECT_EQ(dbm->DecodeStoredPassword(ScramblePassword(p, "12")), p) << "a key shorter than the password";
    }
    EXPECT_EQ(dbm->DecodeStoredPassword(""), "");
    EXPECT_THROW(dbm->DecodeStoredPassword("00x1"), EConvertError);
    EXPECT_THROW(dbm->DecodeStoredPassword("0001ab120000"), EConvertError);
    // Get_Password subtracts the key's codes position by position.
    EXPECT_EQ(dbm->Get_Password("11", "01500150"), "ee");
}

TEST_F(Passwords, TheRuleChoosesTheSourceByMode)
{
    SetInstallSetting("DefaultDbPassword", "factory-default");
    const QString stored = ScramblePassword("from-pwd-element");
    const QString filed = ScramblePassword("from-file");
    struct Case {
        const char* label;
        QString dbmflag;
        bool service, restDll, conXml, fileFirst;
        QString pwd;
        std::optional<QByteArray> fileText; // none: no file
        QString expected;
        QString dbpwd;
    };
    const Case cases[] = {
        {"server login takes the typed password", "qvpman", false, false, false, false, "typed", filed.toLatin1(),
         "typed", ""},
        {"letters and no file give the default", "", false, false, false, false, "letters", std::nullopt,
         "factory-default", ""},
        {"a digit pwd element is decoded", "", false, false, false, false, stored, std::nullopt, "from-pwd-element", ""},
        {"the file comes before the pwd element", "", false, false, false, false, stored, filed.toLatin1(),
         "from-file", ""},
        {"an empty file gives an empty password", "", false, false, false, false, stored, QByteArray(""), "", ""},
        {"with a connection XML the file is not read", "", false, false, true, false, "letters", filed.toLatin1(),
         "factory-default", ""},
        {"with a connection XML a digit pwd is decoded", "", false, false, true, false, stored, filed.toLatin1(),
         "from-pwd-element", ""},
        {"MariaDB reads the file first even with a connection XML", "", false, false, true, true, stored,
         filed.toLatin1(), "from-file", ""},
        {"service without the rest setting decodes pwd", "", true, false, false, false, stored, filed.toLatin1(),
         "from-pwd-element", stored},
        {"service with the rest setting reads the file", "", true, true, false, false, stored, filed.toLatin1(),
         "from-file", filed},
        {"service without any stored form takes the default", "", true, true, false, false, stored, std::nullopt,
         "factory-default", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(HomePath("app1.pwd"));
        if (c.fileText)
            WriteHomeFile("app1.pwd", QByteArray("  ") + *c.fileText + "\r\n");
        auto dbm = SessionWith(c.pwd, c.conXml);
        dbm->gf->dbmflag = c.dbmflag;
        dbm->gf->IsService = c.service;
        dbm->gf->ConnectRestDll = c.restDll;
        dbm->SettlePassword("app1", c.fileFirst);
        EXPECT_EQ(dbm->LoginPassword, c.expected);
        EXPECT_EQ(dbm->dbpwd, c.dbpwd);
    }
}

TEST_F(Passwords, APasswordFileIsNamedByABaseNameOnly)
{
    auto dbm = NewSession();
    EXPECT_EQ(QFileInfo(dbm->PasswordFile("app1")).absoluteFilePath(), QFileInfo(HomePath("app1.pwd")).absoluteFilePath());
    for (const char* name : {"../x", "a/b", "", "..", ".", "/x", "a\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(dbm->PasswordFile(name), EQvError);
    }
    // The password rule refuses such a user before it reads any file; with a connection XML,
    // which does not read the file, the name is no obstacle.
    auto byList = SessionWith("letters", false);
    EXPECT_THROW(byList->SettlePassword("../x", false), EQvError);
    EXPECT_THROW(byList->SettlePassword("a/b", true), EQvError);
    auto byXml = SessionWith("letters", true);
    EXPECT_NO_THROW(byXml->SettlePassword("a/b", false));
    EXPECT_EQ(byXml->LoginPassword, DefaultDbPassword());
}

TEST_F(Passwords, TheFactoryDefaultMovedToAnInstallationSetting)
{
    auto dbm = SessionWith("letters", false);
    dbm->SettlePassword("app1", false);
    const QString factory = InstallSettingFactory("DefaultDbPassword");
    ASSERT_FALSE(factory.isEmpty());
    EXPECT_EQ(dbm->LoginPassword, factory);
    EXPECT_EQ(GetInstallSetting("DefaultDbPassword", "other"), factory) << "written with its factory value";
    SetInstallSetting("DefaultDbPassword", "Site_pw");
    dbm->SettlePassword("app1", false);
    EXPECT_EQ(dbm->LoginPassword, DefaultDbPassword()) << "the session reads the one installation setting";
    EXPECT_EQ(dbm->LoginPassword, "Site_pw");
}

// The file is named, and nothing of what it holds goes into the message.
TEST_F(Passwords, ABrokenStoredFormFailsTheConnect)
{
    WriteHomeFile("app1.pwd", "12ab");
    auto dbm = SessionWith("", false);
    try {
        dbm->SettlePassword("app1", false);
        ADD_FAILURE() << "the broken form was taken";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("The password file ") && e.Message().contains("app1.pwd is not in the form"))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("12ab")) << e.Message().toStdString();
    }
}
