// What a first user meets in the main window: the address that scripts/run prints, typed key by
// key, signs in; a damaged application list is named with its fault and left as it is; a command
// that fails does not leave the user asked to wait.

#include "WindowTestSupport.h"

#include "uAppTables.h"

#include <QApplication>
#include <QFile>

namespace {

struct TServerCase {
    const char* Prefix; // QV_TEST_<prefix>_*
    const char* Type;   // database type as the list offers it
    const char* Db;     // the db element of an application list entry
};

std::ostream& operator<<(std::ostream& os, const TServerCase& c)
{
    return os << c.Type;
}

const TServerCase kServers[] = {{"PG", "Postgre", "postgre"}, {"MY", "MariaDB", "mariadb"}};

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class FirstUse : public MainWindowTest, public ::testing::WithParamInterface<TServerCase> {
protected:
    QString DbType() const { return QLatin1String(GetParam().Type); }

    // Opens the window afresh on the program folder as it now is.
    void Reopen()
    {
        Window.reset();
        Rec.Clear();
        Window = std::make_unique<TfmQvpmanger>();
        Window->show();
        QApplication::processEvents();
    }
};

TEST_P(FirstUse, TheHostStringTypedKeyByKeySignsIn)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    // scripts/run prints the host string as host:port.
    const QString host = server.Host + u':' + QString::number(server.Port);
    Choose("cbDbtype", DbType());
    for (QChar c : host)
        Type(Edit("ebHost"), c);
    ASSERT_EQ(Edit("ebHost")->text(), host);
    for (QChar c : server.User)
        Type(Edit("ebUsernm"), c);
    Edit("ebPass")->setText(server.Password);
    Button("btnLogin")->click();
    EXPECT_EQ(Texts(), QStringList()) << Texts().join(" | ").toStdString();
    EXPECT_FALSE(Button("btnLogin")->isEnabled());
    EXPECT_TRUE(Button("btnCrappCreate")->isEnabled());
}

TEST_P(FirstUse, ADamagedApplicationListIsNamedAndLeftAsItIs)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    struct Case {
        const char* What;
        QByteArray Bytes;
        const char* Fault; // part of the parser's message
    };
    const Case cases[] = {
        {"an element left open", "<connections><sales><db>postgre</db>", "line 1"},
        {"two top elements", "<connections></connections><more/>", "Only one top level element"},
        {"no XML at all", "sales=postgre,127.0.0.1", "line 1"},
        {"an empty file", "", "line 1"},
        {"a byte order mark before a wrong end tag", "\xEF\xBB\xBF<connections><a></b></connections>", "line 1"},
    };
    const QString path = HomePath(QStringLiteral("qvapps.xml"));
    const QString named = QStringLiteral("The application list file ") + path + QStringLiteral(" is damaged: ");
    for (const Case& c : cases) {
        WriteHomeFile(QStringLiteral("qvapps.xml"), c.Bytes);
        Reopen();
        // The window's session reads the list as the window opens.
        ASSERT_EQ(Texts().size(), 1) << c.What << ": " << Texts().join(" | ").toStdString();
        EXPECT_TRUE(Texts().first().startsWith(named)) << c.What << ": " << Texts().first().toStdString();
        EXPECT_TRUE(Texts().first().contains(QLatin1String(c.Fault))) << c.What << ": " << Texts().first().toStdString();
        // A database sign-in reaches the server, then stops where the list is read, naming it again.
        Rec.Clear();
        SignIn(server, DbType());
        ASSERT_FALSE(Texts().isEmpty()) << c.What;
        EXPECT_TRUE(Texts().last().startsWith(named)) << c.What << ": " << Texts().join(" | ").toStdString();
        EXPECT_FALSE(Button("btnCrappCreate")->isEnabled()) << c.What;
        Window->close();
        Window.reset();
        EXPECT_EQ(ReadFileBytes(path), c.Bytes) << c.What;
    }
}

TEST_P(FirstUse, AFailedRemovalDoesNotLeaveTheUserAskedToWait)
{
    QV_REQUIRE_SERVER(server, GetParam().Prefix);
    // The list names an application whose user the server does not have: the removal fails.
    const QString ghost = UniqueTestName(QStringLiteral("ghost"));
    WriteHomeFile(QStringLiteral("qvapps.xml"),
                  QStringLiteral("<connections><%1><type>db</type><db>%2</db><version/><driver>dbx</driver>"
                                 "<dbcon>%3</dbcon><dbuser>%1</dbuser><structurl/><dataurl/><pwd/></%1></connections>")
                      .arg(ghost, QLatin1String(GetParam().Db), HostPort(server))
                      .toUtf8());
    Reopen();
    Command("Remove Application");
    SignIn(server, DbType());
    ASSERT_TRUE(Button("btnRmvapp")->isEnabled()) << Texts().join(" | ").toStdString();
    Choose("cbRmvapplist", ghost);
    TStatusWatchUI watch(Label("lblRemovestatus"));
    TScopedUI scope(watch);
    watch.QueueAnswer(mrYes);
    Button("btnRmvapp")->click();
    const QStringList texts = watch.Texts();
    ASSERT_GE(texts.size(), 3) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.first(), QStringLiteral("Do you want to remove the application ") + ghost + u'?');
    EXPECT_EQ(texts.last(), "Failed to remove application");
    // The question came while nothing ran; the failure and what follows it no longer ask to wait.
    for (qsizetype i = 1; i < watch.Seen.size(); ++i)
        EXPECT_FALSE(watch.Seen[i].contains(QLatin1String("Please wait"))) << texts.value(i).toStdString();
    EXPECT_EQ(Label("lblRemovestatus")->text(), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, FirstUse, ::testing::ValuesIn(kServers));
