#pragma once
// The row store's private load state, for its tests.
#include "uStructDef.h"

struct TRowStoreAccess {
    static void SetLoading(TStructDef& s, bool on) { s.Loading = on; }
    static bool Loading(const TStructDef& s) { return s.Loading; }
    // The table group being loaded and the first table of the load.
    static void SetGroup(TStructDef& s, const QString& table, const QString& first)
    {
        s.TableName = table;
        s.FirstTableName = first;
    }
};
