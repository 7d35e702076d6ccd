// The launchers of "Create Structure XML" and "Update Structure Properties".

#include "uQvpmanager.h"

#include "UserInterface.h"
#include "uCreateStructXMLForm.h"
#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uUpdateStructProps.h"
#include "uXDS.h"

#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// The rows of qvstructprops with that status; -1 when they cannot be counted.
int RowsWithStatus(TDBManager& dbm, const QString& status)
{
    try {
        std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
        q->SetSqlText(QStringLiteral("select count(*) as n from qvstructprops where status = '") + status
                      + QStringLiteral("'"));
        q->open();
        const int n = q->fieldbyname(QStringLiteral("n"))->AsInteger();
        q->close();
        return n;
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace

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
    // The rows of this run are those pending when it starts; the updater marks each of them.
    const int erredBefore = RowsWithStatus(*Dbm, QStringLiteral("Error"));
    const int doneBefore = RowsWithStatus(*Dbm, QStringLiteral("Completed"));
    int erred = 0;
    int done = 0;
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
        if (erredBefore >= 0 && doneBefore >= 0) {
            erred = std::max(0, RowsWithStatus(*Dbm, QStringLiteral("Error")) - erredBefore);
            done = std::max(0, RowsWithStatus(*Dbm, QStringLiteral("Completed")) - doneBefore);
        }
    }
    FreeSession();
    ShowAppLoginPanel();
    // A row that ended in error is not a completed update: how many, and where each one's reason is.
    if (erred > 0)
        ShowMessage(QStringLiteral("Updating structure properties - Completed with errors: %1 of %2 rows failed. "
                                   "The reason of each is in the column ErrMsg of its row in qvstructprops "
                                   "(status \"Error\"), the import's own log in import.txt.")
                        .arg(erred)
                        .arg(erred + done));
    else
        ShowMessage(QStringLiteral("Updating structure properties - Completed"));
    if (failure)
        std::rethrow_exception(failure);
}
