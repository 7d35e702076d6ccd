#include "uDoCoreAction.h"
#include "uHeadlessJob.h"
#include "uImport.h"
#include "uMailActions.h"
#include "uMailInstall.h"
#include "uMailPdfInstall.h"
#include "uMessages.h"
#include "uPrintDocsInstall.h"
#include "uQvImport.h"
#include "uQvpmanager.h"
#include "uWorkFlowRuntime.h"

#include "Format.h"
#include "QtUserInterface.h"
#include "UserInterface.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

#ifdef __SANITIZE_ADDRESS__
// In a sanitizer build: glibc keeps the names of a locale it loaded from LOCPATH for the
// process's life, which the leak check would report at every exit under such a locale.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

// Nothing about that on standard error, which a job run's caller reads.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

namespace {

// The engine's parts that one another reach through factories, for both ways the program runs.
void InstallEngines()
{
    // Forms run the actions bound to their events through the action engine.
    InstallActionEngine();
    // The import tasks, the post functions and a form's SQL post run through the data import.
    InstallDataImport();
    // qvimport runs rapid import jobs; their workers post through the data import's rapid post.
    InstallRapidImport();
    // Structures attached to a workflow route their saves and loads through its run time.
    InstallWorkflowRuntime();
    // The workflow mail, the email task and sendemail go out through the mail sender.
    InstallMailSender();
    InstallMailActions();
    // An iview attached to a mail as PDF is written by the iview PDF writer.
    InstallMailIviewPdf();
    // Print, preview, PDF, report and bulk-print tasks and the print attachments of mails.
    InstallPrintDocs();
}

} // namespace

int main(int argc, char** argv)
{
    // A scheduled job runs without windows (and without a display).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (IsHeadlessJob(args)) {
        // The process-wide format settings stay the program's own: dates the jobs write as
        // text are read back with them, whatever the locale of the account the timer runs as.
        QCoreApplication core(argc, argv);
        KeepCNumbersInTheCLibrary();
        InstallEngines();
        return RunHeadlessJob(args);
    }
    QApplication app(argc, argv);
    KeepCNumbersInTheCLibrary();
    QApplication::setApplicationName(QStringLiteral("Quvera Manager"));
    // Number and date texts follow the user's locale, as the process-wide format settings.
    InitFormatSettingsFromLocale();
    // Every message box and question of the program goes through the window seam.
    SetUI(std::make_unique<TQtUserInterface>());
    InstallEngines();

    TfmQvpmanger window;
    TfmMessages messages(&window);
    window.show();
    const int rc = app.exec();
    SetUI(nullptr);
    return rc;
}
