// The application list qvapps.xml: loading, the name check, the new element and its file.

#include "AppTablesTestSupport.h"

#include "Errors.h"
#include "uConnect.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"

#include <QFile>
#include <QFileInfo>

namespace {

class AppTablesAppList : public AppTablesTest {
protected:
    void WriteList(const QByteArray& text) { WriteHomeFile(QStringLiteral("qvapps.xml"), text); }

    QString ListText() const
    {
        QFile f(HomePath(QStringLiteral("qvapps.xml")));
        // A file that cannot be opened gives a null string, so a test that expects markup fails at
        // its own comparison.
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        QByteArray b = f.readAll();
        // The UTF-8 byte order mark takes three bytes. It is cut before decoding, so that the
        // expected texts can start at the first tag; a file without it passes unchanged.
        if (b.startsWith("\xEF\xBB\xBF"))
            b.remove(0, 3);
        return QString::fromUtf8(b);
    }
};

TEST_F(AppTablesAppList, ChecksANewNameWithoutRegardToCase)
{
    WriteList("<connections><Sales><db>postgre</db></Sales><erp><db>mysql</db></erp></connections>");
    auto dbm = BareSession();
    auto a = NewAppTables(*dbm, QStringLiteral("postgre"), QStringLiteral("u"), QString());
    // The list holds Sales and erp. The names sale and erp2 differ from an entry by one character
    // at the end and must pass, so the match has to be on the whole name.
    struct {
        const char* Name;
        bool Free;
    } cases[] = {{"sales", false}, {"SALES", false}, {"Erp", false}, {"erp2", true}, {"sale", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        a->appName = QLatin1String(c.Name);
        if (c.Free) {
            EXPECT_TRUE(a->ValidateCreateAppEntry());
        } else {
            // The message is compared too, which EXPECT_THROW cannot do, so a call that returns
            // normally has to be reported by hand.
            try {
                a->ValidateCreateAppEntry();
                ADD_FAILURE() << "accepted";
            } catch (const EQvError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Application Name already exists"));
            }
        }
    }
}

TEST_F(AppTablesAppList, AddsTheApplicationElementAndWritesAnOwnerOnlyFile)
{
    WriteList("<connections><Other><db>mysql</db></Other></connections>");
    auto dbm = BareSession();
    dbm->gf->structURL = QStringLiteral("http://s/");
    // Both names contain a backslash but are treated differently: the user name goes whole into
    // dbuser, while the application name loses the part from the backslash on.
    auto a = NewAppTables(*dbm, QStringLiteral("postgre"), QStringLiteral("sales\\erp"), QStringLiteral("Erp\\x"),
                          QStringLiteral("localhost:5432"));
    a->MsDbverno = QString();
    a->AddAppNode();

    // The application name is cut at its backslash, the password element stays empty.
    EXPECT_EQ(a->appName, QStringLiteral("Erp"));
    // Other stays in front and unchanged: the new element is appended to the list that was loaded,
    // and the whole document is written without line breaks.
    EXPECT_EQ(ListText(), QStringLiteral("<connections><Other><db>mysql</db></Other><Erp><type>db</type>"
                                         "<db>postgre</db><version/><driver>dbx</driver><dbcon>localhost:5432</dbcon>"
                                         "<dbuser>sales\\erp</dbuser><structurl>http://s/</structurl><dataurl/><pwd/>"
                                         "</Erp></connections>"));
    const QFile::Permissions perms = QFile::permissions(HomePath(QStringLiteral("qvapps.xml")));
    // The mask keeps the read and write bits of the group and of others; the owner's bits take no
    // part in the comparison.
    EXPECT_EQ(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // The session's connection registry reads the element back.
    TPConnect registry;
    registry.AddConnection(QStringLiteral("Erp"));
    ASSERT_NE(registry.Connection, nullptr);
    // The registry takes ProjectName from dbuser, DbType from db and DbName from dbcon.
    EXPECT_EQ(registry.Connection->ProjectName, QStringLiteral("sales\\erp"));
    EXPECT_EQ(registry.Connection->DbType, QStringLiteral("postgre"));
    EXPECT_EQ(registry.Connection->DbName, QStringLiteral("localhost:5432"));

    // A later check of the same name in another case is refused.
    auto b = NewAppTables(*dbm, QStringLiteral("postgre"), QStringLiteral("u"), QStringLiteral("erp"));
    EXPECT_THROW(b->ValidateCreateAppEntry(), EQvError);
}

TEST_F(AppTablesAppList, ALinkPlantedAtTheListsPlaceIsReplacedNotFollowed)
{
    const QString victim = WriteHomeFile(QStringLiteral("elsewhere/victim.xml"), "<victim/>");
    auto dbm = BareSession();
    // QFile::link does not overwrite an existing file, so a list already in the folder has to go
    // first.
    QFile::remove(HomePath(QStringLiteral("qvapps.xml")));
    ASSERT_TRUE(QFile::link(victim, HomePath(QStringLiteral("qvapps.xml"))));
    auto a = NewAppTables(*dbm, QStringLiteral("postgre"), QStringLiteral("u"), QStringLiteral("Linked"));
    a->AddAppNode();
    // Three checks belong together: the list is a plain file now, it holds the new element, and
    // the former target still has its old bytes.
    EXPECT_FALSE(QFileInfo(HomePath(QStringLiteral("qvapps.xml"))).isSymLink());
    EXPECT_TRUE(ListText().contains(QStringLiteral("<Linked>")));
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("<victim/>"));
}

TEST_F(AppTablesAppList, KeepsNonAsciiNamesThroughTheRegistry)
{
    WriteList("<connections/>");
    auto dbm = BareSession();
    auto a = NewAppTables(*dbm, QStringLiteral("mariadb"), QStringLiteral("u"), QStringLiteral("Caf\u00e9"));
    a->AddAppNode();
    TPConnect registry;
    // The accented letter takes two bytes in UTF-8, so the lookup succeeds only when writing and
    // reading agree on the encoding.
    registry.AddConnection(QStringLiteral("Caf\u00e9"));
    ASSERT_NE(registry.Connection, nullptr);
    EXPECT_EQ(registry.Connection->ProjectName, QStringLiteral("u"));
}

TEST_F(AppTablesAppList, RefusesAnApplicationNameThatIsNoElementName)
{
    WriteList("<connections/>");
    auto dbm = BareSession();
    auto a = NewAppTables(*dbm, QStringLiteral("postgre"), QStringLiteral("u"), QStringLiteral("1 bad<name"));
    // An XML element name may not start with a digit or contain a space or "<". The list must be
    // unchanged afterwards, so the refusal has to come before the file is rewritten.
    EXPECT_THROW(a->AddAppNode(), EQvError);
    EXPECT_EQ(ListText(), QStringLiteral("<connections/>"));
}

TEST_F(AppTablesAppList, LoadingAMissingOrDamagedListRaises)
{
    auto dbm = BareSession();
    // The session's registry writes an empty list when there is none; take it away again.
    QFile::remove(HomePath(QStringLiteral("qvapps.xml")));
    // Set up by hand with just its session, so that LoadAppXML is called directly and its
    // exception reaches the test.
    TAppTables a;
    a.dbm = dbm.get();
    EXPECT_THROW(a.LoadAppXML(), EQvError);
    // The inner element is not closed: the file exists this time, but cannot be parsed.
    WriteList("<connections><a></connections>");
    EXPECT_THROW(a.LoadAppXML(), EQvError);
}

} // namespace
