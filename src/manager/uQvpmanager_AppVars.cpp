// The application variables of a definition store's session, loaded for the forms that evaluate
// the application's expressions.

#include "uQvpmanager.h"

#include "UMarvexEVAL.h"
#include "uAppVars.h"

void TfmQvpmanger::DoLoadAppVars(TQvProvider* QvPro)
{
    parser = std::make_unique<TMarvexEVAL>(QvPro);
    struct TFreeParser {
        std::unique_ptr<TMarvexEVAL>& p;
        ~TFreeParser() { p.reset(); }
    } freeParser{parser};
    LoadAppVars(*QvPro, *parser);
}
