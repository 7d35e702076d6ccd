#include "uFieldNameIndex.h"

#include "TextUtils.h"
#include "uStructDef.h"

#include <algorithm>

namespace {

// Below this many fields a scan is as quick as a hash and keeps nothing.
constexpr size_t kScanUpTo = 8;

inline char16_t AsciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

int Scan(const TFieldNameIndex::TList& flds, const QString& name)
{
    for (size_t i = 0; i < flds.size(); ++i)
        if (flds[i] && SameText(flds[i]->FieldName, name))
            return int(i);
    return -1;
}

} // namespace

size_t TFieldNameIndex::Hash(const QString& s) noexcept
{
    // FNV-1a over the characters with 'a'..'z' raised, so names SameText takes as one hash alike.
    quint64 h = 14695981039346656037ULL;
    for (const QChar c : s) {
        h ^= AsciiUpper(c.unicode());
        h *= 1099511628211ULL;
    }
    return size_t(h);
}

void TFieldNameIndex::Reset() const
{
    fSlots.clear();
    fHashes.clear();
    fFirsts = 0;
    fHeld.clear();
}

void TFieldNameIndex::Insert(const TList& flds, size_t i) const
{
    const TFld* f = flds[i].get();
    fHeld.push_back(f);
    fHashes.push_back(f ? Hash(f->FieldName) : 0);
    if (!f)
        return;
    // Kept at most half full; a larger table takes the first positions again by their hashes.
    if (2 * (fFirsts + 1) > fSlots.size()) {
        std::vector<int> held(std::max<size_t>(16, 2 * fSlots.size()), -1);
        held.swap(fSlots);
        const size_t mask = fSlots.size() - 1;
        for (const int k : held)
            if (k >= 0) {
                size_t at = fHashes[size_t(k)] & mask;
                while (fSlots[at] >= 0)
                    at = (at + 1) & mask;
                fSlots[at] = k;
            }
    }
    const size_t mask = fSlots.size() - 1;
    const size_t hash = fHashes[i];
    size_t at = hash & mask;
    for (; fSlots[at] >= 0; at = (at + 1) & mask) {
        const size_t k = size_t(fSlots[at]);
        if (fHashes[k] == hash && flds[k] && SameText(flds[k]->FieldName, f->FieldName))
            return; // an earlier field of the same name: the first one is the answer
    }
    fSlots[at] = int(i);
    ++fFirsts;
}

void TFieldNameIndex::IndexFrom(const TList& flds, size_t from) const
{
    fHeld.reserve(flds.size());
    fHashes.reserve(flds.size());
    for (size_t i = from; i < flds.size(); ++i)
        Insert(flds, i);
}

bool TFieldNameIndex::Current(const TList& flds) const
{
    // What was indexed is still in place at both ends (an insertion or a sort moves them); the
    // records added at the end since are indexed now.
    if (flds.size() < fHeld.size())
        return false;
    if (!fHeld.empty() && (flds.front().get() != fHeld.front() || flds[fHeld.size() - 1].get() != fHeld.back()))
        return false;
    if (flds.size() > fHeld.size())
        IndexFrom(flds, fHeld.size());
    return true;
}

int TFieldNameIndex::Probe(const TList& flds, const QString& name, size_t hash, bool& stale) const
{
    stale = false;
    if (fSlots.empty())
        return -1;
    const size_t mask = fSlots.size() - 1;
    for (size_t at = hash & mask; fSlots[at] >= 0; at = (at + 1) & mask) {
        const size_t i = size_t(fSlots[at]);
        if (fHashes[i] != hash)
            continue;
        if (flds[i].get() == fHeld[i] && flds[i] && SameText(flds[i]->FieldName, name))
            return int(i);
        stale = true;
    }
    return -1;
}

int TFieldNameIndex::Find(const TList& flds, const QString& name) const
{
    if (flds.size() <= kScanUpTo) {
        if (!fHeld.empty())
            Reset();
        return Scan(flds, name);
    }
    if (!Current(flds)) {
        Reset();
        IndexFrom(flds, 0);
    }
    const size_t hash = Hash(name);
    bool stale = false;
    const int found = Probe(flds, name, hash, stale);
    if (found >= 0 || !stale)
        return found;
    // A record replaced or renamed in place: made again from the list as it is.
    Reset();
    IndexFrom(flds, 0);
    return Probe(flds, name, hash, stale);
}
