#pragma once
// An application whose settings row holds <cursep>.</cursep>: "." is its digit-group separator,
// so the process-wide format record writes decimals with a comma. The scope sets it on a
// session and, at its end, gives the separators back as the next application's session does.

#include "uGeneralFunctions.h"

class TScopedDotGroupSeparator {
public:
    explicit TScopedDotGroupSeparator(TGeneralFunctions& gf) : FGf(gf)
    {
        FGf.CurrencySeparator = QStringLiteral(".");
        FGf.QvpGetLocaleInfo();
    }
    ~TScopedDotGroupSeparator()
    {
        FGf.CurrencySeparator.clear();
        FGf.QvpGetLocaleInfo();
    }
    TScopedDotGroupSeparator(const TScopedDotGroupSeparator&) = delete;
    TScopedDotGroupSeparator& operator=(const TScopedDotGroupSeparator&) = delete;

private:
    TGeneralFunctions& FGf;
};
