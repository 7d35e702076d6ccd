#pragma once
// The program's message window: a stay-on-top window with a memo, created once at start and
// shown modally by whoever has a report of several lines for the user.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfmMessages : public QDialog {
    Q_OBJECT
public:
    explicit TfmMessages(QWidget* parent = nullptr);
    ~TfmMessages() override;

    // The memo; users set the caption and font size, add lines and call exec().
    QPlainTextEdit* msg = nullptr;
    void SetFontSize(int size);
    // Writes the memo's text to "msg.txt" in the working directory, replacing it.
    void SaveMessage();

private:
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
};

// The window created at start; nullptr before that and after it is gone.
extern TfmMessages* fmMessages;
