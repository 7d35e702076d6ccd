#include "uDoCoreAction.h"
#include "uImport.h"
#include "uMailActions.h"
#include "uMailInstall.h"
#include "uMessages.h"
#include "uQvpmanager.h"
#include "uWorkFlowRuntime.h"

#include "Format.h"
#include "QtUserInterface.h"
#include "UserInterface.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quvera Manager"));
    // Number and date texts follow the user's locale, as the process-wide format settings.
    InitFormatSettingsFromLocale();
    // Every message box and question of the program goes through the window seam.
    SetUI(std::make_unique<TQtUserInterface>());
    // Forms run the actions bound to their events through the action engine.
    InstallActionEngine();
    // The import tasks, the post functions and a form's SQL post run through the data import.
    InstallDataImport();
    // Structures attached to a workflow route their saves and loads through its run time.
    InstallWorkflowRuntime();
    // The workflow mail, the email task and sendemail go out through the mail sender.
    InstallMailSender();
    InstallMailActions();

    TfmQvpmanger window;
    TfmMessages messages(&window);
    window.show();
    const int rc = app.exec();
    SetUI(nullptr);
    return rc;
}
