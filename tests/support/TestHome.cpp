/*
 * Redirects QVPMANAGER_HOME to a new temporary folder for one test and puts the former setting
 * back afterwards. CurrentHomeTest wraps its change of the working directory around the same
 * steps, so a derived fixture that overrides SetUp or TearDown has to call the base's.
 */
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// Defaulted here, where QTemporaryDir is a complete type: the header only declares it, and the
// unique_ptr's deleter needs the definition.
TempHomeTest::TempHomeTest() = default;
TempHomeTest::~TempHomeTest() = default;

void TempHomeTest::SetUp()
{
    // qgetenv gives an empty value for an unset variable too, so this flag decides between
    // restoring and unsetting.
    FHadHome = qEnvironmentVariableIsSet("QVPMANAGER_HOME");
    FSavedHome = qgetenv("QVPMANAGER_HOME");
    FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qvhome-XXXXXX"));
    ASSERT_TRUE(FDir->isValid()) << "cannot create a temporary program folder";
    qputenv("QVPMANAGER_HOME", FDir->path().toLocal8Bit());
}

void TempHomeTest::TearDown()
{
    if (FHadHome)
        qputenv("QVPMANAGER_HOME", FSavedHome);
    else
        qunsetenv("QVPMANAGER_HOME");
    FDir.reset();
}

QString TempHomeTest::Home() const
{
    return FDir ? FDir->path() : QString();
}

QString TempHomeTest::HomePath(const QString& relative) const
{
    return Home() + QLatin1Char('/') + relative;
}

QString TempHomeTest::WriteHomeFile(const QString& relative, const QByteArray& content) const
{
    const QString path = HomePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    else
        f.write(content);
    return path;
}

void CurrentHomeTest::SetUp()
{
    TempHomeTest::SetUp();
    FSavedCurrent = QDir::currentPath();
    QDir::setCurrent(Home());
}

void CurrentHomeTest::TearDown()
{
    // The process leaves the temporary folder before the base removes it.
    QDir::setCurrent(FSavedCurrent);
    TempHomeTest::TearDown();
}
