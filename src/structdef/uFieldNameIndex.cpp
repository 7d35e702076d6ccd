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

size_t TFieldNameIndex::Hash::operator()(const QString& s) const noexcept
{
    // FNV-1a over the characters with 'a'..'z' raised, so names SameText takes as one hash alike.
    quint64 h = 14695981039346656037ULL;
    for (const QChar c : s) {
        h ^= AsciiUpper(c.unicode());
        h *= 1099511628211ULL;
    }
    return size_t(h);
}

bool TFieldNameIndex::Same::operator()(const QString& a, const QString& b) const noexcept
{
    return SameText(a, b);
}

void TFieldNameIndex::Reset() const
{
    fByName.clear();
    fHeld.clear();
}

void TFieldNameIndex::IndexFrom(const TList& flds, size_t from) const
{
    fHeld.reserve(flds.size());
    for (size_t i = from; i < flds.size(); ++i) {
        const TFld* f = flds[i].get();
        fHeld.push_back(f);
        // emplace keeps an earlier field of the same name: the first one is the answer.
        if (f)
            fByName.emplace(f->FieldName, int(i));
    }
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
    const auto it = fByName.find(name);
    if (it == fByName.end())
        return -1;
    const size_t i = size_t(it->second);
    if (flds[i].get() == fHeld[i] && flds[i] && SameText(flds[i]->FieldName, name))
        return int(i);
    // A record replaced or renamed in place: made again from the list as it is.
    Reset();
    IndexFrom(flds, 0);
    const auto again = fByName.find(name);
    return again == fByName.end() ? -1 : again->second;
}
