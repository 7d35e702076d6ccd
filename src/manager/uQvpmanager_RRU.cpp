// The launchers of "Export Resp, Roles, Users" and "Import Resp, Roles, Users".

#include "uQvpmanager.h"

#include "uDBManager.h"
#include "uExportRRU.h"
#include "uGeneralFunctions.h"
#include "uImportRRU.h"

#include <QLineEdit>

namespace {

// Runs the form modally as the window's hook says, then frees it.
template <class TForm>
void RunForm(TfmQvpmanger& window, TQvProvider* store, const std::function<void(QDialog&)>& show)
{
    auto form = std::make_unique<TForm>(&window);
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
