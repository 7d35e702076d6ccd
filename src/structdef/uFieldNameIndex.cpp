#include "uFieldNameIndex.h"

#include "TextUtils.h"
#include "uStructDef.h"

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
    fFirst.Clear();
    fHeld.clear();
}

void TFieldNameIndex::Insert(const TList& flds, size_t i) const
{
    const TFld* f = flds[i].get();
    fHeld.push_back(f);
    // an earlier field of the same name: the first one is the answer
    fFirst.Add(f ? Hash(f->FieldName) : 0, f != nullptr,
               [&](size_t k) { return flds[k] && SameText(flds[k]->FieldName, f->FieldName); });
}

void TFieldNameIndex::IndexFrom(const TList& flds, size_t from) const
{
    fHeld.reserve(flds.size());
    fFirst.Reserve(flds.size());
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
    return fFirst.Find(hash, [&](size_t i) {
        if (flds[i].get() == fHeld[i] && flds[i] && SameText(flds[i]->FieldName, name))
            return true;
        stale = true;
        return false;
    });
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
