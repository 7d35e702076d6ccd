#pragma once
// Small pieces the main window's source files share.

#include "uAppTables.h"
#include "uQvpmanager.h"

#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// The step of the progress bar: the control's default.
inline constexpr int kProgressStep = 10;

// One step of a bar, starting again at the beginning after its end; lets the window repaint.
void StepProgressBar(QProgressBar* bar);
// Lets the window repaint and take input: at once, or (now false) when the last time was more
// than kRefreshMs ago.
inline constexpr int kRefreshMs = 50;
void RefreshWindow(bool now);
// Whether the last repaint is more than kRefreshMs ago.
bool RefreshDue();
// True while a long run lets the window repaint (RefreshWindow): the handlers do not take the
// input that arrives meanwhile.
bool WindowBusy();

// A working copy of a shipped default-structure folder under the program's temp/ folder, made
// with the stem ("defstructs-XXXXXX"): its files with their dates (the import orders them by
// date) and its folders empty. The compressed files are inflated and the imported ones deleted
// there, so the shipped folder, perhaps read-only, is only read. Raises when the copy cannot be
// made; the copy goes with the object.
std::unique_ptr<class QTemporaryDir> DefaultStructuresWorkingCopy(const QString& startPath, const QString& folder,
                                                                 const QString& stem);

// Controls of the form at fixed positions, each with its design name.
struct TfmForm {
    static QLabel* Label(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h = 20);
    // A hint beside a field, wrapped on up to two lines.
    static QLabel* Hint(QWidget* parent, const char* name, const QString& caption, int x, int y, int w);
    static QLineEdit* Edit(QWidget* parent, const char* name, int x, int y, int w, bool masked = false,
                           bool readOnly = false);
    static QComboBox* Combo(QWidget* parent, const char* name, int x, int y, int w);
    static QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w);
    static QWidget* Panel(QWidget* parent, const char* name, int x, int y, int w, int h);
};

// The window's controls as the engine's small interfaces.
struct TfmQvpmanger::TWidgetAdapters {
    struct Label : IAppStatusLabel {
        QLabel* l = nullptr;
        void SetCaption(const QString& text) override;
    };
    struct Bar : IAppProgressBar {
        QProgressBar* b = nullptr;
        void StepIt() override;
    };
    Label status;
    Bar progress;
};
