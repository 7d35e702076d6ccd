#pragma once
// The main window under test: a fresh program folder that is also the current directory, the
// default-structure folders, a recorder answering every message box, and the real form shown
// offscreen, with helpers that find its controls by their names and work them as a user would.

#include "AppTablesTestSupport.h"
#include "UserInterface.h"
#include "uQvpmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <ostream>

// A recorder that also notes what a status line showed whenever the user was shown a message.
class TStatusWatchUI : public TRecorderUI {
public:
    explicit TStatusWatchUI(QLabel* status) : FStatus(status) {}
    void ShowMessage(const QString& text) override
    {
        Seen << FStatus->text();
        TRecorderUI::ShowMessage(text);
    }
    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            TMsgDlgBtn defaultButton) override
    {
        Seen << FStatus->text();
        return TRecorderUI::MessageDlg(text, type, buttons, defaultButton);
    }
    // The status at each message, in order.
    QStringList Seen;

private:
    QLabel* FStatus;
};

// A name for an application a window test creates on a shared server: the stem (its first eight
// characters), then this process's id and a count, so tests running side by side, in this run and
// in others on the same servers, never make or drop each other's application. Lower-case letters,
// digits and underscores, at most the fifteen characters the create panel takes.
QString UniqueAppName(const QString& stem);

class MainWindowTest : public CurrentHomeTest {
protected:
    MainWindowTest();
    ~MainWindowTest() override;
    void SetUp() override;
    void TearDown() override;

    template <class T>
    T* Find(const char* name) const
    {
        T* w = Window->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << "no control " << name;
        return w;
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QComboBox* Combo(const char* name) const { return Find<QComboBox>(name); }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    QLabel* Label(const char* name) const { return Find<QLabel>(name); }
    QWidget* Panel(const char* name) const { return Find<QWidget>(name); }
    // Shown within the window (whatever the offscreen window itself).
    bool Shown(const char* name) const;

    // Chooses a list entry as the user does (the lists take no typing).
    void Choose(const char* combo, const QString& text);
    // Clicks the item of the command panel with that caption.
    void Command(const QString& caption);
    QTreeWidgetItem* CommandItem(const QString& caption) const;
    // Types one character into a control through its key filter.
    void Type(QWidget* w, QChar c);
    // Fills the sign-in panel and presses Connect.
    void SignIn(const QString& type, const QString& host, const QString& user, const QString& password,
                const QString& version = QString());
    void SignIn(const TestServer& server, const QString& type, const QString& user = QString(),
                const QString& password = QString());
    // Fills the create panel and presses Create.
    void Create(const QString& name, const QString& title, const QString& password);

    // The folder QvpDefStructs/<sub>/Patches/<which>/ of the program folder.
    QString PatchFolder(const QString& sub, const QString& which) const;
    QString ReadHomeFile(const QString& relative) const;
    // Every file the program wrote under its folder but the installation settings, as one text
    // (for leaks of secrets).
    QString AllWrittenText() const;
    QStringList Texts() const { return Rec.Texts(); }
    // The last message shown, or "" when none.
    QString LastText() const;

    TRecorderUI Rec;
    std::unique_ptr<TScopedUI> Scope;
    std::unique_ptr<TfmQvpmanger> Window;
    QStringList Opened;
};

// A server of the window tests that run on both: its variable prefix ("PG", "MY") and the
// database type chosen in the sign-in ("Postgre", "MariaDB").
struct TWindowServer {
    const char* Prefix;
    const char* Type;
};
inline std::ostream& operator<<(std::ostream& os, const TWindowServer& c)
{
    return os << c.Type;
}
inline constexpr TWindowServer kWindowServers[] = {{"PG", "Postgre"}, {"MY", "MariaDB"}};
