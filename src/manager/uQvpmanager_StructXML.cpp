// The launchers of "Create Structure XML" and "Update Structure Properties".

#include "uQvpmanager.h"

#include "UserInterface.h"
#include "uCreateStructXMLForm.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uUpdateStructProps.h"

#include <QLineEdit>
#include <QProgressBar>

#include <exception>

void TfmQvpmanger::ShowCreateStructXML()
{
    CreateProvider();
    Dbm->gf->username = ebAppusername->text();
    {
        auto form = std::make_unique<TfmCreateStructXMLForm>(this);
        form->Qvpro = Qvpro.get();
        form->LoadAppVars = [this](TQvProvider* p) { DoLoadAppVars(p); };
        if (ShowModalForm)
            ShowModalForm(*form);
        else
            form->exec();
    }
    FreeSession();
    ShowAppLoginPanel();
}

void TfmQvpmanger::UpdateStructProperties()
{
    CreateProvider();
    Dbm->gf->username = ebAppusername->text();
    std::exception_ptr failure;
    {
        TProgressSteps steps;
        QProgressBar* bar = ProgressBar;
        steps.Reset = [bar] {
            if (bar)
                bar->setValue(bar->minimum());
        };
        steps.Step = [bar] {
            if (bar)
                bar->setValue(std::min(bar->value() + 1, bar->maximum()));
        };
        try {
            TUpdateStructProps updater(Qvpro.get());
            updater.pb = &steps;
            updater.UpdateProperties();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    FreeSession();
    ShowAppLoginPanel();
    ShowMessage(QStringLiteral("Updating structure properties - Completed"));
    if (failure)
        std::rethrow_exception(failure);
}
