/*
 * Tests the Qt implementation against real message boxes, input dialogs and progress dialogs, so a
 * QApplication must exist. A dialog call blocks in its own event loop, so a test first creates a
 * TWhenShown, whose timer fires inside that loop, finds the dialog, reads it and answers it. The
 * call then returns, and the test compares its result with the values copied out of the dialog.
 * Progress and status are checked both with a window's handlers installed and without, and one
 * test asks its question from a worker thread.
 */
#include "QtUserInterface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Waits, from the event loop of the dialog under test, for a modal dialog of type T and then
// acts on it. When none appears within a few seconds the test fails and every open dialog is
// rejected, so a broken dialog never hangs the run. Stops when it goes out of scope.
template <class T>
class TWhenShown {
public:
    // Create this before the blocking call: code after that call does not run until the dialog has
    // closed. The timer needs an event loop, which the dialog itself provides.
    explicit TWhenShown(std::function<void(T*)> act) : FAct(std::move(act))
    {
        FClock.start();
        FTimer.setInterval(5);
        // The lambda holds this, but the connection ends with FTimer, so no poll comes after the
        // object is destroyed.
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    // Tells a result that came from a shown dialog apart from one returned without showing any.
    bool Fired() const { return FFired; }

private:
    void Poll()
    {
        // The cast gives null both when no modal widget is open and when it is of another type;
        // polling then goes on.
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before acting, because the action may run events of its own and a second
            // poll would act on the same dialog twice.
            FTimer.stop();
            FFired = true;
            FAct(dialog);
            return;
        }
        if (FClock.elapsed() > 60000) {
            FTimer.stop();
            ADD_FAILURE() << "no dialog was shown";
            // Rejecting makes the blocked call return, so the test can finish and report the
            // failure.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->reject();
        }
    }

    std::function<void(T*)> FAct;
    QTimer FTimer;
    QElapsedTimer FClock;
    bool FFired = false;
};

// Sends the key to the widget with the focus, as the keyboard would; a key that widget ignores
// travels up to the dialog. sendEvent delivers at once, so the effect can be checked on the next
// line.
void PressKey(QWidget* dialog, int key)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// Hidden dialogs are found too, so an empty list means that none exists, not just that none is
// visible.
QList<QProgressDialog*> ProgressDialogs()
{
    QList<QProgressDialog*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w))
            found.append(p);
    return found;
}

// The application name belongs to the whole process, so it is saved and put back around each test.
// GoogleTest builds a new fixture for every test, so handlers set on ui do not carry over.
class QtUserInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("Quvera Manager"));
    }
    void TearDown() override { QCoreApplication::setApplicationName(FSavedName); }

    TQtUserInterface ui;

private:
    QString FSavedName;
};

} // namespace

TEST_F(QtUserInterfaceTest, EnterAnswersTheDefaultButton)
{
    // Return presses the default button, so the result tells which button was made the default.
    // With Abort and Retry and mbRetry requested, the box has 2 buttons and the answer is mrRetry.
    const struct {
        TMsgDlgButtons buttons;
        TMsgDlgBtn requested;
        TModalResult expected;
        int buttonCount;
    } cases[] = {
        {mbYesNoCancel, mbNo, mrNo, 3},
        {mbYesNoCancel, mbCancel, mrCancel, 3},
        {TMsgDlgButtons{mbAbort, mbRetry}, mbRetry, mrRetry, 2},
        {mbYesNo, mbOK, mrYes, 2}, // a default outside the set falls back to Yes
        {TMsgDlgButtons{mbAll, mbNoToAll, mbCancel}, mbAll, mrAll, 3},
        {TMsgDlgButtons{mbYesToAll, mbClose}, mbClose, mrClose, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ModalResultName(c.expected).toStdString());
        QString title;
        QString text;
        int count = 0;
        // Everything is copied out while the box is open, since the box may be gone once
        // MessageDlg has returned.
        TWhenShown<QMessageBox> answer([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            count = int(box->buttons().size());
            PressKey(box, Qt::Key_Return);
        });
        EXPECT_EQ(ui.MessageDlg(QStringLiteral("Do you want to remove the application"), mtConfirmation,
                                c.buttons, c.requested),
                  c.expected);
        EXPECT_TRUE(answer.Fired());
        EXPECT_EQ(title, QStringLiteral("Quvera Manager"));
        EXPECT_EQ(text, QStringLiteral("Do you want to remove the application"));
        EXPECT_EQ(count, c.buttonCount);
    }
}

TEST_F(QtUserInterfaceTest, ClickedButtonGivesItsResult)
{
    // The default asked for is mbRetry, so mrIgnore can only come from the click.
    TWhenShown<QMessageBox> answer([](QMessageBox* box) { box->button(QMessageBox::Ignore)->click(); });
    EXPECT_EQ(ui.MessageDlg(QStringLiteral("x"), mtError, mbAbortRetryIgnore, mbRetry), mrIgnore);
}

TEST_F(QtUserInterfaceTest, EscapeAnswersTheCancelButton)
{
    // Escape picks Cancel when there is one, otherwise No, otherwise a lone OK. In the last row OK
    // and No are both present and No wins. Where the set has Yes it is also the default, so an
    // Escape treated like Return would give mrYes and fail.
    const struct {
        TMsgDlgButtons buttons;
        TMsgDlgBtn requested;
        TModalResult expected;
    } cases[] = {
        {mbYesNoCancel, mbYes, mrCancel},
        {mbYesNo, mbYes, mrNo},
        {TMsgDlgButtons(mbOK), mbOK, mrOk},
        {TMsgDlgButtons{mbOK, mbYes, mbNo}, mbYes, mrNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ModalResultName(c.expected).toStdString());
        TWhenShown<QMessageBox> answer([](QMessageBox* box) { PressKey(box, Qt::Key_Escape); });
        EXPECT_EQ(ui.MessageDlg(QStringLiteral("q"), mtWarning, c.buttons, c.requested), c.expected);
        EXPECT_TRUE(answer.Fired());
    }
}

TEST_F(QtUserInterfaceTest, BoxWithoutCancelButtonIgnoresEscapeAndClose)
{
    bool stillShownAfterEscape = false;
    bool closeRefused = false;
    // Neither Abort nor Retry counts as a cancel answer, so Escape has nothing to return and the
    // box must stay open.
    TWhenShown<QMessageBox> answer([&](QMessageBox* box) {
        PressKey(box, Qt::Key_Escape);
        stillShownAfterEscape = box->isVisible();
        // close() gives false when the dialog refuses the close event, which is what closing it
        // from the title bar would meet.
        closeRefused = !box->close() && box->isVisible();
        // Ends the box through its default button. The poll timer has already stopped, so without
        // this key the call would not return.
        PressKey(box, Qt::Key_Return);
    });
    EXPECT_EQ(ui.MessageDlg(QStringLiteral("DataBase Connection lost due to Network problem."), mtError,
                            TMsgDlgButtons{mbAbort, mbRetry}, mbRetry),
              mrRetry);
    EXPECT_TRUE(stillShownAfterEscape);
    EXPECT_TRUE(closeRefused);
}

TEST_F(QtUserInterfaceTest, BoxShowsTypeAndPlainText)
{
    const struct {
        TMsgDlgType type;
        QMessageBox::Icon icon;
    } cases[] = {
        {mtWarning, QMessageBox::Warning},         {mtError, QMessageBox::Critical},
        {mtInformation, QMessageBox::Information}, {mtConfirmation, QMessageBox::Question},
        {mtCustom, QMessageBox::NoIcon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Starts as AutoText so that PlainText below must have been read from the box.
        Qt::TextFormat format = Qt::AutoText;
        TWhenShown<QMessageBox> answer([&](QMessageBox* box) {
            icon = box->icon();
            format = box->textFormat();
            box->defaultButton()->click();
        });
        // The text carries tags on purpose: automatic detection would show it in bold, while plain
        // text shows the tags as written. This matters for messages containing names or data with
        // a "<" in them.
        EXPECT_EQ(ui.MessageDlg(QStringLiteral("<b>not bold</b>"), c.type, mbOK, mbOK), mrOk);
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(format, Qt::PlainText);
    }
}

TEST_F(QtUserInterfaceTest, ShowMessageIsAnOkBoxWithTheApplicationName)
{
    QString title;
    QString text;
    // These pointers belong to the box, so after the call use the size of the list and do not
    // follow them.
    QList<QAbstractButton*> buttons;
    TWhenShown<QMessageBox> answer([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        buttons = box->buttons();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
        box->defaultButton()->click();
    });
    ui.ShowMessage(QStringLiteral("Application created"));
    EXPECT_TRUE(answer.Fired());
    EXPECT_EQ(title, QStringLiteral("Quvera Manager"));
    EXPECT_EQ(text, QStringLiteral("Application created"));
    EXPECT_EQ(buttons.size(), 1);
}

TEST_F(QtUserInterfaceTest, ABoxShownWhileNoWindowIsActiveOpensOverTheMainWindow)
{
    // A box without a parent could open behind the application. The only candidate here is this
    // visible window, which is not active.
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    // As right after another box closed: no window is active.
    QApplication::setActiveWindow(nullptr);
    QWidget* owner = &main;
    QWidget* parent = nullptr;
    TWhenShown<QMessageBox> answer([&](QMessageBox* box) {
        // Points at main, which outlives the box, so it can still be compared after the call.
        parent = box->parentWidget();
        box->defaultButton()->click();
    });
    ui.ShowMessage(QStringLiteral("Application removed successfully"));
    EXPECT_TRUE(answer.Fired());
    EXPECT_EQ(parent, owner);
}

TEST_F(QtUserInterfaceTest, InputQueryAcceptedGivesTheTypedText)
{
    QString title;
    QString label;
    QString shown;
    // Starts with a mode the dialog should not have, so a value that was never read would show up.
    QLineEdit::EchoMode echo = QLineEdit::NoEcho;
    TWhenShown<QInputDialog> answer([&](QInputDialog* dialog) {
        title = dialog->windowTitle();
        label = dialog->labelText();
        shown = dialog->textValue();
        echo = dialog->textEchoMode();
        dialog->setTextValue(QStringLiteral("newname"));
        dialog->accept();
    });
    // The value goes both ways: "oldname" is offered in the edit field, and "newname" replaces it
    // because the dialog is accepted.
    QString value = QStringLiteral("oldname");
    EXPECT_TRUE(ui.InputQuery(QStringLiteral("Rename"), QStringLiteral("New name"), value));
    EXPECT_EQ(value, QStringLiteral("newname"));
    EXPECT_EQ(title, QStringLiteral("Rename"));
    EXPECT_EQ(label, QStringLiteral("New name"));
    EXPECT_EQ(shown, QStringLiteral("oldname"));
    EXPECT_EQ(echo, QLineEdit::Normal);
}

TEST_F(QtUserInterfaceTest, InputQueryRejectedLeavesTheValue)
{
    TWhenShown<QInputDialog> answer([](QInputDialog* dialog) {
        // Edited before rejecting; otherwise a value written back despite the cancel would look
        // the same as one left alone.
        dialog->setTextValue(QStringLiteral("typed, then cancelled"));
        dialog->reject();
    });
    QString value = QStringLiteral("kept");
    EXPECT_FALSE(ui.InputQuery(QStringLiteral("Rename"), QStringLiteral("New name"), value));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_TRUE(answer.Fired());
}

TEST_F(QtUserInterfaceTest, InputPasswordIsMaskedAndEmptyCaptionIsTheApplicationName)
{
    // Starts as Normal, the opposite of the masked mode expected below.
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString title;
    TWhenShown<QInputDialog> answer([&](QInputDialog* dialog) {
        echo = dialog->textEchoMode();
        title = dialog->windowTitle();
        dialog->setTextValue(QStringLiteral("s3cret"));
        dialog->accept();
    });
    QString value;
    // The null caption is what makes the title fall back to the application name; the prompt is
    // shown in any case.
    EXPECT_TRUE(ui.InputPassword(QString(), QStringLiteral("Password"), value));
    EXPECT_EQ(value, QStringLiteral("s3cret"));
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_EQ(title, QStringLiteral("Quvera Manager"));
}

TEST_F(QtUserInterfaceTest, InputBoxGivesTheDefaultWhenCancelled)
{
    {
        // Cancelling returns the third argument, so a caller of InputBox cannot tell a cancel from
        // a default accepted unchanged.
        TWhenShown<QInputDialog> answer([](QInputDialog* dialog) { dialog->reject(); });
        EXPECT_EQ(ui.InputBox(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("dflt")),
                  QStringLiteral("dflt"));
    }
    {
        // Accepted without typing, which shows that the default was already in the edit field.
        TWhenShown<QInputDialog> answer([](QInputDialog* dialog) { dialog->accept(); });
        EXPECT_EQ(ui.InputBox(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("as shown")),
                  QStringLiteral("as shown"));
    }
}

TEST_F(QtUserInterfaceTest, ProgressDialogLivesFromStartToEnd)
{
    // A dialog left over from elsewhere would spoil the counts below.
    ASSERT_TRUE(ProgressDialogs().isEmpty());
    ui.ProgressPosition(3); // outside a run: nothing is shown
    EXPECT_TRUE(ProgressDialogs().isEmpty());

    ui.ProgressStart(QStringLiteral("Exporting structures"), 10);
    QList<QProgressDialog*> dialogs = ProgressDialogs();
    ASSERT_EQ(dialogs.size(), 1);
    QProgressDialog* p = dialogs.first();
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Quvera Manager"));
    EXPECT_EQ(p->labelText(), QStringLiteral("Exporting structures"));
    EXPECT_EQ(p->maximum(), 10);
    EXPECT_EQ(p->value(), 0);

    ui.ProgressPosition(4);
    EXPECT_EQ(p->value(), 4);
    // Left to itself, a QProgressDialog resets and hides on reaching its maximum, so both the
    // visibility and the value are checked here.
    ui.ProgressPosition(10);
    EXPECT_TRUE(p->isVisible()); // reaching the maximum does not end the run
    EXPECT_EQ(p->value(), 10);

    // A start during a run takes over the open dialog: p is still valid and the count stays at 1.
    // In Qt a maximum of 0 shows a busy bar with no known end.
    ui.ProgressStart(QStringLiteral("Importing"), 0);
    ASSERT_EQ(ProgressDialogs().size(), 1);
    EXPECT_EQ(p->labelText(), QStringLiteral("Importing"));
    EXPECT_EQ(p->maximum(), 0);

    // Ends the dialog itself, so p must not be used from here on.
    ui.ProgressEnd();
    EXPECT_TRUE(ProgressDialogs().isEmpty());
    ui.ProgressEnd(); // a second end is harmless
}

TEST_F(QtUserInterfaceTest, ProgressAndStatusGoToTheWindowsHandlers)
{
    QList<TProgressState> states;
    QStringList statuses;
    // With a handler installed the run is reported to it and no dialog opens. Both handlers refer
    // to locals of this test while ui lives longer, so nothing may be reported after the test body
    // ends.
    ui.SetProgressHandler([&](const TProgressState& s) { states.append(s); });
    ui.SetStatusHandler([&](const QString& text) { statuses.append(text); });

    ui.ShowStatus(QStringLiteral("Please wait..."));
    ui.ProgressStart(QStringLiteral("Upgrading"), 5);
    ui.ProgressPosition(2);
    ui.ProgressEnd();
    // An empty text reaches the handler like any other, so a window can clear its status line.
    ui.ShowStatus(QString());

    EXPECT_TRUE(ProgressDialogs().isEmpty());
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Please wait..."), QString()}));
    // Start, position and end give one state each. The position state repeats the maximum of 5, so
    // a handler can draw from that state without remembering the start.
    ASSERT_EQ(states.size(), 3);
    EXPECT_TRUE(states[0].Running);
    EXPECT_EQ(states[0].Caption, QStringLiteral("Upgrading"));
    EXPECT_EQ(states[0].Max, 5);
    EXPECT_EQ(states[1].Position, 2);
    EXPECT_EQ(states[1].Max, 5);
    EXPECT_FALSE(states[2].Running);
}

TEST_F(QtUserInterfaceTest, StatusWithoutHandlerIsIgnored)
{
    EXPECT_NO_THROW(ui.ShowStatus(QStringLiteral("nobody listens")));
}

TEST_F(QtUserInterfaceTest, ProcessMessagesRunsPendingEvents)
{
    bool ran = false;
    // Queued, so it waits for the event loop even though it is posted from the same thread; that
    // is why ran is still false on the next line.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(ran);
    ui.ProcessMessages();
    EXPECT_TRUE(ran);
}

TEST_F(QtUserInterfaceTest, QuestionFromAnotherThreadIsAskedOnTheWindowThread)
{
    TWhenShown<QMessageBox> answer([](QMessageBox* box) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        // Clicks No although the default is Yes, so mrNo in the worker proves that this answer
        // travelled back.
        box->button(QMessageBox::No)->click();
    });
    // Written by the worker and read here after wait() has succeeded, so the two threads do not
    // touch it at the same time.
    TModalResult result = mrNone;
    QStringList statuses;
    ui.SetStatusHandler([&](const QString& text) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        statuses.append(text);
    });
    std::unique_ptr<QThread> worker(QThread::create([&] {
        ui.ShowStatus(QStringLiteral("from the worker"));
        result = ui.MessageDlg(QStringLiteral("Overwrite?"), mtConfirmation, mbYesNo, mbYes);
    }));
    // This thread has to process events while the worker asks, because the dialog runs here and
    // the worker needs its answer. Simply waiting for the worker would leave both threads stuck.
    QEventLoop loop;
    // Connected before the start, so a worker that finishes quickly cannot be missed.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // Upper limit for a worker that never finishes: the loop ends anyway and the wait below fails
    // the test.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(worker->wait(1000));
    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(statuses, QStringList{QStringLiteral("from the worker")});
}
