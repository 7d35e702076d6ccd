// The launcher of "Resave components".

#include "uQvpmanager.h"

#include "uDBManager.h"
#include "uGeneralFunctions.h"
#include "uIViewTables.h"
#include "uSaveTstruct.h"

#include <QLineEdit>

void TfmQvpmanger::ShowResaveStructures()
{
    CreateProvider();
    Dbm->gf->username = ebAppusername->text();
    {
        auto form = std::make_unique<TfmSaveTstruct>(this);
        TQvProvider* store = Qvpro.get();
        form->Qvpro = store;
        form->LoadAppVars = [this](TQvProvider* p) { DoLoadAppVars(p); };
        // One iview writer serves every iview of the form's runs.
        auto iviews = std::make_shared<std::unique_ptr<TIViewTables>>();
        form->IviewWriter = [store, iviews](const TXMLNode& enode, bool forZIR) {
            if (!*iviews)
                *iviews = std::make_unique<TIViewTables>(store);
            TIViewTables& w = **iviews;
            w.ForZIR = forZIR;
            w.enode = enode;
            w.InsertIntoIViewTables();
            return w.ErrorMsg;
        };
        if (ShowModalForm)
            ShowModalForm(*form);
        else
            form->exec();
    }
    FreeSession();
    ShowAppLoginPanel();
}
