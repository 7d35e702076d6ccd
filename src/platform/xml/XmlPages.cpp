// The memory pages of the XML trees. pugixml takes its nodes and their strings from pages of
// 32 KB, which a document frees when it goes. A definition of a few hundred columns takes a few
// MB of them, and built again and again, each time on pages the heap has just handed back to the
// system: every node then lands on memory that faults in and misses the caches. The pages are
// kept here instead, in slabs that stay with the process, and a freed page is the next one given
// out, still warm. Only the page size is pooled; any other block (a long text, a parse buffer)
// goes to the heap as before, and so does a page once the slabs are full.

#include "XmlPrivate.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// The block pugixml asks for a page (PUGIXML_MEMORY_PAGE_SIZE of the library as built).
constexpr std::size_t kPageSize = 32768;
constexpr std::size_t kPagesPerSlab = 64;             // 2 MB
constexpr std::size_t kSlabBytes = kPageSize * kPagesPerSlab;
constexpr std::size_t kMaxSlabs = 16;                 // at most 32 MB kept

class TPagePool {
public:
    void* Allocate(std::size_t size)
    {
        if (size == kPageSize) {
            std::lock_guard<std::mutex> lock(FMutex);
            if (FFree) {
                FreePage* p = FFree;
                FFree = p->Next;
                return p;
            }
            if (FCarved == kPagesPerSlab && FSlabs < kMaxSlabs && NewSlab())
                FCarved = 0;
            if (FCarved < kPagesPerSlab)
                return FSlab[FSlabs - 1] + kPageSize * FCarved++;
        }
        return std::malloc(size);
    }

    void Deallocate(void* ptr)
    {
        if (!ptr)
            return;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (Owns(ptr)) {
                // Last in, first out: the page just freed is the one still in the caches.
                FreePage* p = static_cast<FreePage*>(ptr);
                p->Next = FFree;
                FFree = p;
                return;
            }
        }
        std::free(ptr);
    }

private:
    struct FreePage {
        FreePage* Next;
    };

    bool NewSlab()
    {
        void* s = std::malloc(kSlabBytes);
        if (!s)
            return false;
        FSlab[FSlabs++] = static_cast<char*>(s);
        return true;
    }

    bool Owns(const void* ptr) const noexcept
    {
        const auto p = reinterpret_cast<std::uintptr_t>(ptr);
        for (std::size_t i = 0; i < FSlabs; ++i) {
            const auto b = reinterpret_cast<std::uintptr_t>(FSlab[i]);
            if (p >= b && p < b + kSlabBytes)
                return true;
        }
        return false;
    }

    std::mutex FMutex;
    std::array<char*, kMaxSlabs> FSlab{};
    std::size_t FSlabs = 0;
    std::size_t FCarved = kPagesPerSlab; // pages given out of the newest slab
    FreePage* FFree = nullptr;
};

// Never destroyed: documents held by other static objects may free their pages at exit.
TPagePool& Pool()
{
    static TPagePool* pool = new TPagePool;
    return *pool;
}

[[maybe_unused]] void* AllocatePage(std::size_t size)
{
    return Pool().Allocate(size);
}

[[maybe_unused]] void DeallocatePage(void* ptr)
{
    Pool().Deallocate(ptr);
}

} // namespace

void UseXmlPagePool()
{
    // Set once, before main, while one thread runs (see XmlDoc.cpp). A block the heap gave out
    // before goes back to the heap: the pool takes back only addresses of its own slabs.
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the pages stay with the heap, whose quarantine catches a node handle
    // used after its document is gone; a page handed on at once from the pool would hide it.
    return;
#else
    pugi::set_memory_management_functions(AllocatePage, DeallocatePage);
#endif
}
