// The step that rewrites every stored definition to the current property templates.

#include "uUpdateMgr.h"

#include "Errors.h"
#include "uDBManager.h"
#include "uDoDebug.h"
#include "uGeneralFunctions.h"
#include "uQvProvider.h"
#include "uStructUpgrade.h"

void TupdateMgr::upgradetstruct()
{
    // However many catalogue rows name the step, the rewrite runs once per run when it succeeds;
    // after a failure the next row that names it tries again.
    if (structureUpgraded)
        return;
    Trace(QStringLiteral("Executing upgradeTstruct"));
    try {
        TStructUpgrade su;
        su.qvp = qvp;
        if (pb)
            su.pb = pb;
        su.Execute();
        structureUpgraded = true;
    } catch (const EQvError& e) {
        structureUpgraded = false;
        if (IsFatal(e))
            throw;
    } catch (const std::exception&) {
        structureUpgraded = false;
    }
}
