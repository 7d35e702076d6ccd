#pragma once
// A lookup of a structure's fields by name, ignoring the case of 'A'..'Z' as SameText does.
// A structure loads its fields one by one and looks up the dependents of each as it goes, and
// a saved row looks up every field by name: a scan per lookup made loading and saving cost the
// square of the fields. The index follows flds without being told of appends; it answers the
// first field of a name, as the scan did.

#include "FirstPositions.h"

#include <QString>

#include <memory>
#include <vector>

struct TFld;

class TFieldNameIndex {
public:
    using TList = std::vector<std::unique_ptr<TFld>>;

    // Index in flds of the first field of that name; -1 when none.
    int Find(const TList& flds, const QString& name) const;
    // To be called after flds was reordered, had records inserted or removed other than at its
    // end, or had a field renamed in place: the next lookup indexes flds afresh. (A stale entry
    // of a lookup that hits is noticed anyway and the index made again.)
    void Reset() const;

private:
    static size_t Hash(const QString& s) noexcept;
    void IndexFrom(const TList& flds, size_t from) const;
    void Insert(const TList& flds, size_t i) const;
    bool Current(const TList& flds) const;
    // The position whose hash and name are those asked for; -1 when none. stale is set when a
    // position of that hash holds another name now (renamed or replaced since it was indexed).
    int Probe(const TList& flds, const QString& name, size_t hash, bool& stale) const;

    // The first position of each name, by the name's hash.
    mutable TFirstPositions fFirst;
    // The record at each indexed position, to notice a list changed behind the index's back.
    mutable std::vector<const TFld*> fHeld;
};
