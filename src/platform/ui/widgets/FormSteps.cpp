/*
 * Runs form handlers behind an error box, paces progress bars with a timed wait per step, and
 * words the outcome of a run over listed items. Filling a bar repeats the single step until the
 * maximum is reached.
 */
#include "FormSteps.h"

#include "Errors.h"
#include "UserInterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QThread>

#include <algorithm>

void RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        MessageDlg(ErrorMessage(e), mtError, TMsgDlgButtons(mbOK));
    }
}

void StepProgressBar(QProgressBar* bar, int waitMs)
{
    if (waitMs > 0) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < waitMs) {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, waitMs);
            // Naps are at most 10 ms and never longer than the time left: with 4 ms to go it
            // sleeps 4.
            QThread::msleep(std::min<qint64>(10, std::max<qint64>(0, waitMs - t.elapsed())));
        }
    }
    // A reset bar stands one below its minimum, so on a range from 0 the first step goes from -1
    // to 1.
    if (bar->value() < bar->maximum())
        bar->setValue(std::max(bar->value(), bar->minimum()) + 1);
}

void FillProgressBar(QProgressBar* bar, int waitMs)
{
    while (bar->value() < bar->maximum())
        StepProgressBar(bar, waitMs);
}

QString ItemsFailedText(int failed, int count)
{
    return QStringLiteral("%1 of %2 items failed").arg(failed).arg(count);
}

QString RunEndText(int failed, int count, const QString& completed)
{
    return failed > 0 ? ItemsFailedText(failed, count) : completed;
}
