#pragma once
// What the modal forms share around their handlers: an error that escapes a handler is shown,
// and a progress bar advances in steps that let the window repaint.

#include <QString>

#include <functional>

class QProgressBar;

// Runs a form's handler: an error that escapes is shown in an error box.
void RunGuarded(const std::function<void()>& handler);

// Waits waitMs (letting the window repaint) and advances the bar by one.
void StepProgressBar(QProgressBar* bar, int waitMs);
// Steps until the bar is full.
void FillProgressBar(QProgressBar* bar, int waitMs);

// "<failed> of <count> items failed", as a run over listed items says it.
QString ItemsFailedText(int failed, int count);
// The status bar's last text of a run over listed items: a run whose items failed does not call
// itself completed, it says how many failed (ItemsFailedText); otherwise the command's own text.
QString RunEndText(int failed, int count, const QString& completed);
