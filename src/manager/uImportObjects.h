#pragma once
// The import engine's store seams bound to the writers this program carries: dependency rows
// (one TStoreDependencies per engine, reused for every structure), the relational definition
// tables (a TstructInTable per stored structure) and the versions a comparison loads, which come
// through a data-entry object's structure and maps (the stored one read past its cache file, the
// imported one from its document in sxml). Every place that makes an import engine binds it here.

class TImportDiff;
class TQvProvider;

void BindImportWriters(TImportDiff& engine, TQvProvider* store, bool fromService);
