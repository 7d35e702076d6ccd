// The message window: its look, and "Save Message" replacing msg.txt each time.

#include "TestHome.h"
#include "UserInterface.h"
#include "uMessages.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The message window saves into the current directory: the program folder of the test.
using MessageWindow = CurrentHomeTest;

// The caption must match exactly, including the ampersand that marks the shortcut letter. Returns
// null if no button has it, so the tests that click the result at once depend on these captions
// staying as they are.
QPushButton* ButtonWithText(QWidget& w, const QString& text)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST_F(MessageWindow, StaysOnTopWithItsMemoAndTwoButtons)
{
    TfmMessages w;
    // Creating the window also sets the global fmMessages to it, which lets other code reach the
    // window without being given a pointer.
    EXPECT_EQ(fmMessages, &w);
    EXPECT_EQ(w.windowTitle(), "Messages");
    EXPECT_EQ(w.size(), QSize(499, 314));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.msg->objectName(), "msg");
    EXPECT_EQ(w.msg->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_NE(ButtonWithText(w, "&Save Message"), nullptr);
    EXPECT_NE(ButtonWithText(w, "&Close"), nullptr);
}

TEST_F(MessageWindow, SaveMessageReplacesTheFileEachTime)
{
    TRecorderUI rec;
    // Declared after the recorder it refers to, and so destroyed before it.
    TScopedUI scope(rec);
    TfmMessages w;
    w.msg->setPlainText("first line\nsecond line");
    ButtonWithText(w, "&Save Message")->click();
    // Shorter than the first text on purpose: appending would keep both texts, and overwriting
    // without truncating would leave the tail of the first.
    w.msg->setPlainText("other");
    ButtonWithText(w, "&Save Message")->click();
    QFile f(HomePath("msg.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "other");
    EXPECT_EQ(rec.Texts(), QStringList({"Messages saved in msg.txt file...", "Messages saved in msg.txt file..."}));
}

// Return saves nothing and closes nothing: no button is the window's default.
TEST_F(MessageWindow, ReturnRunsNoButton)
{
    TRecorderUI rec;
    TScopedUI scope(rec);
    TfmMessages w;
    w.show();
    w.msg->setPlainText(QStringLiteral("a line"));
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        // Both flags matter: Return runs a dialog's default button, and a button with autoDefault
        // also reacts to Return when it has the focus.
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
    }
    // Return is sent to the window, and then straight to the save button as if it had the focus.
    for (QWidget* target : {static_cast<QWidget*>(&w), static_cast<QWidget*>(ButtonWithText(w, "&Save Message"))}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(QFile::exists(HomePath("msg.txt")));
    EXPECT_TRUE(rec.Texts().isEmpty()) << rec.Texts().join(" | ").toStdString();
}
