#pragma once
// The seam's implementation for the windows: Qt message boxes, input dialogs and a progress
// dialog. The program installs it at start (SetUI(std::make_unique<TQtUserInterface>())) after
// creating its QApplication and setting the application name, which every message box carries
// as its caption.
//
// Calls from another thread run on the window thread and wait for the answer. Without a
// QApplication (a tool run before the window exists, or after it is gone) messages go to stderr,
// questions take their default button and prompts are cancelled.

#include "UserInterface.h"

#include <QPointer>

#include <functional>

class QProgressDialog;

// What a window that shows progress itself (in its own progress bar) is told.
struct TProgressState {
    bool Running = false; // false once ProgressEnd was called
    QString Caption;
    int Position = 0;
    int Max = 0;          // <= 0: no known end
};

class TQtUserInterface : public TUserInterface {
public:
    TQtUserInterface();
    ~TQtUserInterface() override;

    // Message boxes: caption the application name, Qt's standard buttons (plus "&All"), the
    // effective default button answers Enter, and Escape or closing the box answers the VCL
    // cancel button (Cancel, else No, else OK); a box with none of them ignores both.
    void ShowMessage(const QString& text) override;
    TModalResult MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                            TMsgDlgBtn defaultButton) override;
    // Input dialogs; an empty caption becomes the application name.
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool InputPassword(const QString& caption, const QString& prompt, QString& value) override;
    bool FileDialog(bool save, QString& fileName) override;

    // With a progress handler the window shows the run itself; without one an application-modal
    // progress dialog without a cancel button is shown from ProgressStart to ProgressEnd.
    void ProgressStart(const QString& caption, int max) override;
    void ProgressPosition(int position) override;
    void ProgressEnd() override;

    // Status goes to the status handler; without one it is not shown.
    void ShowStatus(const QString& text) override;
    // QCoreApplication::processEvents(), on the window thread only.
    void ProcessMessages() override;

    void SetStatusHandler(std::function<void(const QString&)> handler);
    void SetProgressHandler(std::function<void(const TProgressState&)> handler);

private:
    TModalResult ShowBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                         TMsgDlgBtn defaultButton);
    bool Prompt(const QString& caption, const QString& prompt, QString& value, bool password);
    void UpdateProgress();

    std::function<void(const QString&)> FStatusHandler;
    std::function<void(const TProgressState&)> FProgressHandler;
    TProgressState FProgressState;
    QPointer<QProgressDialog> FProgress;
};
