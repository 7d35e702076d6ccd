/*
 * Drives the real main window from tests by finding its controls by object name and sending them
 * text, clicks and key events. SetUp builds the folders, the message recorder and the window in
 * that order, and the helpers work on that window until TearDown drops it. Messages collect in Rec
 * and requested URLs in Opened, so tests read the outcome there or from files under the home
 * folder.
 */
#include "WindowTestSupport.h"

#include <QApplication>
#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTreeWidgetItemIterator>

QString UniqueAppName(const QString& stem)
{
    // The process id and the counter are written in base 36 to stay short: stem "OrderEntry" in
    // process 46655 gives "orderentzzz0" on the first call, then "orderentzzz1".
    static QAtomicInteger<int> counter;
    return stem.toLower().left(8) + QString::number(QCoreApplication::applicationPid(), 36)
           + QString::number(counter.fetchAndAddRelaxed(1), 36);
}

MainWindowTest::MainWindowTest() = default;
MainWindowTest::~MainWindowTest() = default;

void MainWindowTest::SetUp()
{
    CurrentHomeTest::SetUp();
    for (const char* sub : {"Oracle", "MySQL", "MS SQL", "Postgre"})
        for (const char* which : {"BeforeStructImport", "AfterStructImport"})
            QDir().mkpath(PatchFolder(QLatin1String(sub), QLatin1String(which)));
    Scope = std::make_unique<TScopedUI>(Rec);
    Window = std::make_unique<TfmQvpmanger>();
    // Links the window opens through this hook land in Opened, where a test can check them.
    Window->OpenUrl = [this](const QString& url) { Opened << url; };
    Window->show();
    QApplication::processEvents();
}

void MainWindowTest::TearDown()
{
    // The window goes first, while the UI scope and the home folder it was built on still exist.
    Window.reset();
    Scope.reset();
    CurrentHomeTest::TearDown();
}

bool MainWindowTest::Shown(const char* name) const
{
    // Unlike Find, an unknown name gives false without a test failure, so a misspelt name looks
    // like a hidden control.
    QWidget* w = Window->findChild<QWidget*>(QLatin1String(name));
    return w && w->isVisibleTo(Window.get());
}

void MainWindowTest::Choose(const char* combo, const QString& text)
{
    QComboBox* c = Combo(combo);
    // A failed ASSERT leaves only this helper; the caller, such as SignIn, carries on.
    ASSERT_NE(c, nullptr);
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << "no entry " << text.toStdString() << " in " << combo;
    c->setCurrentIndex(i);
}

QTreeWidgetItem* MainWindowTest::CommandItem(const QString& caption) const
{
    auto* tree = Find<QTreeWidget>("CategoryButton");
    // The iterator also visits nested items, and the first one with this caption wins.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == caption)
            return *it;
    return nullptr;
}

void MainWindowTest::Command(const QString& caption)
{
    QTreeWidgetItem* item = CommandItem(caption);
    ASSERT_NE(item, nullptr) << caption.toStdString();
    auto* tree = Find<QTreeWidget>("CategoryButton");
    // Emitting the signal runs the directly connected handlers before this returns, without any
    // mouse event.
    emit tree->itemClicked(item, 0);
}

void MainWindowTest::Type(QWidget* w, QChar c)
{
    // Only backspace gets a key code; other characters are carried by the event's text alone.
    const int key = c == QChar(8) ? int(Qt::Key_Backspace) : 0;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
}

void MainWindowTest::SignIn(const QString& type, const QString& host, const QString& user, const QString& password,
                            const QString& version)
{
    // An empty type or version leaves that list at its current entry.
    if (!type.isEmpty())
        Choose("cbDbtype", type);
    if (!version.isEmpty())
        Choose("cbdbverno", version);
    Edit("ebHost")->setText(host);
    Edit("ebUsernm")->setText(user);
    Edit("ebPass")->setText(password);
    Button("btnLogin")->click();
}

void MainWindowTest::SignIn(const TestServer& server, const QString& type, const QString& user,
                            const QString& password)
{
    // Empty arguments fall back to the server's own account, so signing in with an empty password
    // needs the other overload.
    SignIn(type, HostPort(server), user.isEmpty() ? server.User : user,
           password.isEmpty() ? server.Password : password);
}

void MainWindowTest::Create(const QString& name, const QString& title, const QString& password)
{
    Edit("ebCrappname")->setText(name);
    Edit("ebCrapptitle")->setText(title);
    Edit("ebCrappdbpwd")->setText(password);
    Button("btnCrappCreate")->click();
}

QString MainWindowTest::PatchFolder(const QString& sub, const QString& which) const
{
    return HomePath(QStringLiteral("QvpDefStructs/") + sub + QStringLiteral("/Patches/") + which + u'/');
}

QString MainWindowTest::ReadHomeFile(const QString& relative) const
{
    QFile f(HomePath(relative));
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString MainWindowTest::AllWrittenText() const
{
    QString all;
    QDirIterator it(Home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The installation settings are where the program's own secrets live.
        if (QFileInfo(path).fileName() == QLatin1String("qvinstall.ini"))
            continue;
        QFile f(path);
        // The newline keeps the end of one file from joining the start of the next into a false
        // match.
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll()) + u'\n';
    }
    return all;
}

QString MainWindowTest::LastText() const
{
    const QStringList t = Rec.Texts();
    return t.isEmpty() ? QString() : t.last();
}
