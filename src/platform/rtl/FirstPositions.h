#pragma once
// The first position of each key of a list, placed by the key's hash: a table of positions only,
// with each position's hash kept once, so a big list's lookups touch two small arrays and the
// keys being compared, not a node per key holding a copy of it. The caller owns the keys and
// says when two are the same (same(k) for an earlier position k of an equal hash).

#include <algorithm>
#include <cstddef>
#include <vector>

class TFirstPositions {
public:
    void Clear()
    {
        FSlots.clear();
        FHashes.clear();
        FFirsts = 0;
    }
    // Room for that many positions, so an empty table is not made again as it fills.
    void Reserve(std::size_t positions)
    {
        FHashes.reserve(positions);
        if (FSlots.empty()) {
            std::size_t size = 16;
            while (size < 2 * positions)
                size *= 2;
            FSlots.assign(size, -1);
        }
    }
    // The next position, of that hash; it is found unless same(k) holds for an earlier position
    // k of an equal hash, which stays the answer. A position that is no key (keyed false) is
    // counted, and never found.
    template <class Same>
    void Add(std::size_t hash, bool keyed, Same same)
    {
        const std::size_t i = FHashes.size();
        FHashes.push_back(hash);
        if (!keyed)
            return;
        // Kept at most half full; a larger table takes the first positions again by their hashes.
        if (2 * (FFirsts + 1) > FSlots.size()) {
            std::vector<int> held(std::max<std::size_t>(16, 2 * FSlots.size()), -1);
            held.swap(FSlots);
            const std::size_t mask = FSlots.size() - 1;
            for (const int k : held)
                if (k >= 0) {
                    std::size_t at = FHashes[std::size_t(k)] & mask;
                    while (FSlots[at] >= 0)
                        at = (at + 1) & mask;
                    FSlots[at] = k;
                }
        }
        const std::size_t mask = FSlots.size() - 1;
        std::size_t at = hash & mask;
        for (; FSlots[at] >= 0; at = (at + 1) & mask) {
            const std::size_t k = std::size_t(FSlots[at]);
            if (FHashes[k] == hash && same(k))
                return;
        }
        FSlots[at] = int(i);
        ++FFirsts;
    }
    // The first position k of that hash for which same(k) holds; -1 when none. same is asked
    // only of positions of an equal hash.
    template <class Same>
    int Find(std::size_t hash, Same same) const
    {
        if (FSlots.empty())
            return -1;
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t at = hash & mask; FSlots[at] >= 0; at = (at + 1) & mask) {
            const std::size_t k = std::size_t(FSlots[at]);
            if (FHashes[k] == hash && same(k))
                return int(k);
        }
        return -1;
    }
    // The hash position k was added with.
    std::size_t HashAt(std::size_t k) const { return FHashes[k]; }

private:
    std::vector<int> FSlots; // a first position, or -1 for a free place
    std::vector<std::size_t> FHashes; // by position
    std::size_t FFirsts = 0; // positions in FSlots
};
