// The launchers of the transfer commands: "Export Structures", "Export Resp, Roles, Users" and
// "Import Resp, Roles, Users".

#include "uQvpmanager.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uExportDef.h"
#include "uExportRRU.h"
#include "uGeneralFunctions.h"
#include "uImportRRU.h"
#include "uQvProviderInternal.h"

#include <QDir>

#include <QLineEdit>

namespace {

// Runs the form modally as the window's hook says, then frees it.
template <class TForm>
void RunForm(TfmQvpmanger& window, TQvProvider* store, const std::function<void(QDialog&)>& show,
             const std::function<void()>& created = nullptr)
{
    auto form = std::make_unique<TForm>(&window);
    if (created)
        created();
    form->Qvpro = store;
    if constexpr (std::is_same_v<TForm, TfmImportRRU>)
        form->ShowModalForm = show;
    if (show)
        show(*form);
    else
        form->exec();
}

} // namespace

void TfmQvpmanger::ShowExportRRU()
{
    CreateProvider();
    Dbm->gf->username = ebAppusername->text();
    RunForm<TfmExportRRU>(*this, Qvpro.get(), ShowModalForm);
    FreeSession();
    ShowAppLoginPanel();
}

void TfmQvpmanger::ShowImportRRU()
{
    CreateProvider();
    Dbm->gf->username = ebAppusername->text();
    RunForm<TfmImportRRU>(*this, Qvpro.get(), ShowModalForm);
    FreeSession();
    ShowAppLoginPanel();
}

void TfmQvpmanger::ShowExportStructures()
{
    CreateProvider();
    TGeneralFunctions& gf = *Dbm->gf;
    gf.username = ebAppusername->text();
    MakeLocalFolders(gf);
    gf.dbmflag = QStringLiteral("qvpman");
    RunForm<TfmExportDef>(*this, Qvpro.get(), ShowModalForm, [this] { StepProgress(); });
    FreeSession();
    ShowAppLoginPanel();
}
