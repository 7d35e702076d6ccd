#include "QtUserInterface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <type_traits>
#include <utility>

namespace {

// Widgets need a QApplication; a bare QCoreApplication (or none) gets the stderr fallback.
bool HaveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
        && !QCoreApplication::closingDown();
}

bool OnAppThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `f` on the window thread: directly when already there (or when there is no application
// at all), otherwise queued to it while the calling thread waits, since widgets may only be
// touched from that thread.
template <class F>
auto OnGuiThread(F&& f) -> decltype(f())
{
    using R = decltype(f());
    if (!QCoreApplication::instance() || OnAppThread())
        return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { f(); },
                                  Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { result = f(); },
                                  Qt::BlockingQueuedConnection);
        return result;
    }
}

QString AppCaption()
{
    return QCoreApplication::applicationName();
}

void WriteStderr(const QString& line)
{
    QByteArray bytes = line.toLocal8Bit();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton StandardOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QMessageBox::Yes;
    case mbNo: return QMessageBox::No;
    case mbOK: return QMessageBox::Ok;
    case mbCancel: return QMessageBox::Cancel;
    case mbAbort: return QMessageBox::Abort;
    case mbRetry: return QMessageBox::Retry;
    case mbIgnore: return QMessageBox::Ignore;
    case mbNoToAll: return QMessageBox::NoToAll;
    case mbYesToAll: return QMessageBox::YesToAll;
    case mbHelp: return QMessageBox::Help;
    case mbClose: return QMessageBox::Close;
    case mbAll: break; // Qt has no standard "All" button
    }
    return QMessageBox::NoButton;
}

// A box without a cancel-like button must be answered with one of its buttons: Qt would
// otherwise pick an escape button of its own (Abort, say) for Escape and the close button.
class TIgnoreEscape : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return true;
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The window a box belongs to: the active one, or, right after another box closed and before any
// window is active again, the program's own main window (the visible top-level window that is no
// dialog), so that the box opens over it instead of on its own.
QWidget* OwnerOfBox()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window && !qobject_cast<QDialog*>(w))
            return w;
    return nullptr;
}

} // namespace

TQtUserInterface::TQtUserInterface() = default;

TQtUserInterface::~TQtUserInterface()
{
    // The dialog is a widget: it may only be deleted while its QApplication lives.
    if (FProgress && HaveWidgets() && OnAppThread())
        delete FProgress.data();
}

void TQtUserInterface::ShowMessage(const QString& text)
{
    MessageDlg(text, mtCustom, mbOK, mbOK);
}

TModalResult TQtUserInterface::MessageDlg(const QString& text, TMsgDlgType type,
                                          TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
    buttons = EffectiveButtons(buttons);
    defaultButton = EffectiveDefaultButton(buttons, defaultButton);
    if (!HaveWidgets()) {
        const TModalResult answer = ModalResultOf(defaultButton);
        if (buttons == TMsgDlgButtons(mbOK))
            WriteStderr(AppCaption() + QStringLiteral(": ") + text);
        else
            WriteStderr(AppCaption() + QStringLiteral(": ") + text + QStringLiteral(" [")
                        + ModalResultName(answer) + QStringLiteral("]"));
        return answer;
    }
    return OnGuiThread([&] { return ShowBox(text, type, buttons, defaultButton); });
}

TModalResult TQtUserInterface::ShowBox(const QString& text, TMsgDlgType type,
                                       TMsgDlgButtons buttons, TMsgDlgBtn defaultButton)
{
    QMessageBox box(OwnerOfBox());
    box.setWindowTitle(AppCaption());
    // Messages carry raw texts (SQL, server errors with '<'), never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(IconOf(type));

    QHash<QAbstractButton*, TMsgDlgBtn> shown;
    QPushButton* defaultWidget = nullptr;
    QPushButton* cancelWidget = nullptr;
    TMsgDlgBtn cancelButton = mbCancel;
    const bool hasCancel = CancelButtonOf(buttons, cancelButton);
    for (TMsgDlgBtn b : buttons.Buttons()) {
        QPushButton* widget = b == mbAll ? box.addButton(QStringLiteral("&All"), QMessageBox::YesRole)
                                         : box.addButton(StandardOf(b));
        shown.insert(widget, b);
        if (b == defaultButton)
            defaultWidget = widget;
        if (hasCancel && b == cancelButton)
            cancelWidget = widget;
    }
    box.setDefaultButton(defaultWidget);
    TIgnoreEscape ignoreEscape;
    if (cancelWidget)
        box.setEscapeButton(cancelWidget);
    else
        box.installEventFilter(&ignoreEscape);

    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && shown.contains(clicked))
        return ModalResultOf(shown.value(clicked));
    // Closed without a button (the window went away under it): as VCL's form close.
    return hasCancel ? ModalResultOf(cancelButton) : mrCancel;
}

bool TQtUserInterface::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    return Prompt(caption, prompt, value, false);
}

bool TQtUserInterface::InputPassword(const QString& caption, const QString& prompt, QString& value)
{
    return Prompt(caption, prompt, value, true);
}

bool TQtUserInterface::FileDialog(bool save, QString& fileName)
{
    if (!HaveWidgets()) {
        WriteStderr(AppCaption() + (save ? QStringLiteral(": Save [Cancel]") : QStringLiteral(": Open [Cancel]")));
        return false;
    }
    const QString chosen = save ? QFileDialog::getSaveFileName(nullptr, QString(), fileName)
                                : QFileDialog::getOpenFileName(nullptr, QString(), fileName);
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

bool TQtUserInterface::Prompt(const QString& caption, const QString& prompt, QString& value,
                              bool password)
{
    const QString title = caption.isEmpty() ? AppCaption() : caption;
    if (!HaveWidgets()) {
        WriteStderr(title + QStringLiteral(": ") + prompt + QStringLiteral(" [Cancel]"));
        return false;
    }
    return OnGuiThread([&] {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(title);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setLabelText(prompt);
        dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
        dialog.setTextValue(value);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        value = dialog.textValue();
        return true;
    });
}

void TQtUserInterface::ProgressStart(const QString& caption, int max)
{
    FProgressState = TProgressState{true, caption, 0, max};
    UpdateProgress();
}

void TQtUserInterface::ProgressPosition(int position)
{
    FProgressState.Position = position;
    if (FProgressState.Running)
        UpdateProgress();
}

void TQtUserInterface::ProgressEnd()
{
    const bool wasRunning = FProgressState.Running;
    FProgressState = TProgressState{};
    if (wasRunning)
        UpdateProgress();
}

void TQtUserInterface::UpdateProgress()
{
    if (!HaveWidgets() && !FProgressHandler)
        return;
    OnGuiThread([&] {
        if (FProgressHandler) {
            FProgressHandler(FProgressState);
            return;
        }
        if (!FProgressState.Running) {
            delete FProgress.data();
            return;
        }
        if (!FProgress) {
            FProgress = new QProgressDialog(QApplication::activeWindow());
            FProgress->setWindowTitle(AppCaption());
            FProgress->setCancelButton(nullptr);
            // The run ends when the engine says so, not when the bar reaches its maximum.
            FProgress->setAutoClose(false);
            FProgress->setAutoReset(false);
            FProgress->setMinimumDuration(0);
            // The engine runs the command on this thread; ProcessMessages must not let the user
            // start another one meanwhile.
            FProgress->setWindowModality(Qt::ApplicationModal);
        }
        FProgress->setLabelText(FProgressState.Caption);
        FProgress->setRange(0, FProgressState.Max > 0 ? FProgressState.Max : 0);
        FProgress->setValue(FProgressState.Max > 0 ? qBound(0, FProgressState.Position, FProgressState.Max)
                                                   : 0);
        FProgress->show();
    });
}

void TQtUserInterface::ShowStatus(const QString& text)
{
    if (FStatusHandler)
        OnGuiThread([&] { FStatusHandler(text); });
}

void TQtUserInterface::ProcessMessages()
{
    if (OnAppThread())
        QCoreApplication::processEvents();
}

void TQtUserInterface::SetStatusHandler(std::function<void(const QString&)> handler)
{
    FStatusHandler = std::move(handler);
}

void TQtUserInterface::SetProgressHandler(std::function<void(const TProgressState&)> handler)
{
    FProgressHandler = std::move(handler);
}
