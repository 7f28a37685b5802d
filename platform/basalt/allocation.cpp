// Allocation with bookkeeping. Every block carries a small header naming its
// call site, and the live blocks are counted per site, so that a test can
// ask what a call left behind and where it was allocated.
#include "basalt.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// What a header's state word says: a live block from malloc, a live block
// with a mapping of its own (see kMappedBlockBytes), or a freed one.
constexpr uint32_t kLiveBlock = 0xB10C'A11C;
constexpr uint32_t kLiveMappedBlock = 0xB10C'3A9D;
constexpr uint32_t kFreedBlock = 0xB10C'DEAD;

// Sixteen bytes: a large document has over half a million blocks live at
// once. The bookkeeping counts live blocks per call site instead of linking
// them into a list, so that freeing a block touches its own header alone and
// not the headers of its neighbours in the list, which by then lie anywhere
// in a heap far larger than the caches.
struct alignas(16) BlockHeader {
    size_t size;
    uint32_t site;   // in Bookkeeping::blockSites; UINT32_MAX when it could not be stored
    uint32_t state;  // kLiveBlock, kLiveMappedBlock or kFreedBlock
};
static_assert(sizeof(BlockHeader) == 16, "a block's header is two words");
static_assert(sizeof(BlockHeader) % 16 == 0, "blocks stay 16-byte aligned");

// Pixel blocks of megabytes (a picture, a tile painted through) are mapped
// on their own and aligned to 2 MB, asking the kernel to back them with
// huge pages: first touching a 4 MB picture page by page took ten times as
// long as faulting it in as two huge pages, and it was most of a small
// document's painting. The mapping ends where the block does, so resident
// memory is not rounded up. Other blocks stay with malloc: arrays that grow
// are touched only as far as they are filled, and huge pages would round
// them up.
constexpr size_t kHugePageBytes = size_t{2} << 20;
constexpr size_t kMappedBlockBytes = kHugePageBytes;  // at least one whole huge page

size_t PageRounded(size_t bytes) {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Mappings are asked with room to align them; no block comes near this.
constexpr size_t kLargestMapping = SIZE_MAX / 2;

// A mapping of at least `bytes` whose start is a huge page boundary;
// nullptr when the address space is exhausted.
void* MapAligned(size_t bytes) {
    if (bytes > kLargestMapping) return nullptr;
    const size_t length = PageRounded(bytes);
    void* raw = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(uintptr_t{kHugePageBytes} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t tail = start + length + kHugePageBytes - (aligned + length);
    if (tail) munmap(reinterpret_cast<void*>(aligned + length), tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void Unmap(void* start, size_t bytes) { munmap(start, PageRounded(bytes)); }

enum class Fill { kAsFound, kZeroed, kPixels };

// Fresh memory for a block and its header.
void* RawBlock(size_t bytes, Fill fill, bool* mapped) {
    *mapped = fill == Fill::kPixels && bytes >= kMappedBlockBytes;
    if (*mapped) {
        // The memory malloc holds free (a document's tree, just released)
        // goes back first: a fresh mapping does not reuse it as a block from
        // the heap would, and both would count as resident.
        malloc_trim(0);
        return MapAligned(bytes);  // a fresh mapping reads as zeros
    }
    return fill == Fill::kAsFound ? std::malloc(bytes) : std::calloc(1, bytes);
}

// Where objects were announced: kind and call site. Few distinct ones exist,
// so each is stored once and the table of objects holds its number, which
// keeps a slot at 8 bytes (announcing a large document walks the table in
// step with memory bandwidth).
struct TrackSite {
    uint32_t kind;
    int32_t line;
    const char16_t* file;
};

class SiteTable {
public:
    ~SiteTable() {
        std::free(sites_);
        std::free(index_);
    }

    // The number of the site, stored on first use; UINT32_MAX when memory
    // runs out.
    uint32_t find(uint32_t kind, int32_t line, const char16_t* file) {
        if (last_ < count_ && same(sites_[last_], kind, line, file)) return last_;
        if ((count_ + 1) * 2 > indexCapacity_ && !growIndex()) return UINT32_MAX;
        size_t mask = indexCapacity_ - 1;
        for (size_t slot = hash(kind, line, file) & mask;; slot = (slot + 1) & mask) {
            uint32_t at = index_[slot];
            if (at == 0) break;  // numbers are stored plus one; 0 is a free slot
            if (same(sites_[at - 1], kind, line, file)) return last_ = at - 1;
        }
        if (count_ == capacity_) {
            size_t grown = capacity_ ? capacity_ * 2 : 64;
            auto* fresh = static_cast<TrackSite*>(std::realloc(sites_, grown * sizeof(TrackSite)));
            if (!fresh) return UINT32_MAX;
            sites_ = fresh;
            capacity_ = grown;
        }
        sites_[count_] = TrackSite{kind, line, file};
        place(count_);
        return last_ = count_++;
    }

    const TrackSite& operator[](uint32_t number) const { return sites_[number]; }

private:
    static bool same(const TrackSite& site, uint32_t kind, int32_t line, const char16_t* file) {
        return site.kind == kind && site.line == line && site.file == file;
    }
    static size_t hash(uint32_t kind, int32_t line, const char16_t* file) {
        uint64_t x = reinterpret_cast<uintptr_t>(file) ^ (uint64_t{kind} << 40) ^ static_cast<uint32_t>(line);
        return static_cast<size_t>((x * 0x9E37'79B9'7F4A'7C15ull) >> 32);
    }
    void place(uint32_t number) {
        size_t mask = indexCapacity_ - 1;
        const TrackSite& site = sites_[number];
        size_t slot = hash(site.kind, site.line, site.file) & mask;
        while (index_[slot]) slot = (slot + 1) & mask;
        index_[slot] = number + 1;
    }
    bool growIndex() {
        size_t grown = indexCapacity_ ? indexCapacity_ * 2 : 128;
        auto* fresh = static_cast<uint32_t*>(std::calloc(grown, sizeof(uint32_t)));
        if (!fresh) return false;
        std::free(index_);
        index_ = fresh;
        indexCapacity_ = grown;
        for (uint32_t i = 0; i < count_; ++i) place(i);
        return true;
    }

    TrackSite* sites_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
    uint32_t* index_ = nullptr;
    size_t indexCapacity_ = 0;
    uint32_t last_ = 0;
};

// One slot of the object table: the object's address and its site number in
// one word. A large document announces a node for every element, attribute
// and run of text, so the table's size is a good part of a load's peak
// memory; user-space addresses of the supported 64-bit systems fit in 48
// bits, leaving 16 for the site.
class TrackedObject {
public:
    static constexpr uint32_t kManySites = 0xFFFF;  // every site from this number on

    TrackedObject() = default;
    TrackedObject(const void* object, uint32_t site) {
        const uint64_t address = reinterpret_cast<uintptr_t>(object);
        if (address >> kAddressBits) {
            std::fprintf(stderr, "basalt: object %p lies beyond the addresses the table holds\n", object);
            std::abort();
        }
        word_ = address | uint64_t{site < kManySites ? site : kManySites} << kAddressBits;
    }

    const void* object() const { return reinterpret_cast<const void*>(static_cast<uintptr_t>(word_ & kAddressMask)); }
    uint32_t site() const { return static_cast<uint32_t>(word_ >> kAddressBits); }

private:
    static constexpr unsigned kAddressBits = 48;
    static constexpr uint64_t kAddressMask = (uint64_t{1} << kAddressBits) - 1;
    uint64_t word_ = 0;
};
static_assert(sizeof(void*) == 8, "the object table packs 64-bit addresses");
static_assert(sizeof(TrackedObject) == 8, "one table slot is 8 bytes");

// Takes the entry at hole out of a linear-probing table of capacity slots (a
// power of two), moving later entries of its run back so that no tombstones
// pile up; answers the slot left free, which the caller clears. hashOf(slot)
// gives an entry's hash, or nothing for a free slot.
template <typename Slot, typename HashOf>
size_t CloseHole(Slot* slots, size_t capacity, size_t hole, HashOf hashOf) {
    const size_t mask = capacity - 1;
    for (size_t next = (hole + 1) & mask;; next = (next + 1) & mask) {
        const std::optional<size_t> hash = hashOf(slots[next]);
        if (!hash) return hole;
        // An entry may fill the hole when its home slot does not lie in the
        // cyclic range (hole, next].
        const size_t home = *hash & mask;
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            slots[hole] = slots[next];
            hole = next;
        }
    }
}

// Tracked objects kept one by one (those TrackedObjects below cannot keep by
// page), in an open-addressing table: linear probing over a power-of-two
// capacity kept below half full; withdrawing shifts the rest of the run
// back, so no tombstones pile up.
class ObjectTable {
public:
    size_t size() const { return live_; }

    bool insert(const TrackedObject& entry) {
        if ((live_ + 1) * 2 > capacity_ && !rehash(capacity_ ? capacity_ * 2 : kSmallestCapacity)) return false;
        size_t slot = find(entry.object());
        if (!slots_[slot].object()) ++live_;
        slots_[slot] = entry;
        return true;
    }

    bool contains(const void* object) const { return capacity_ && slots_[find(object)].object() == object; }

    void erase(const void* object) {
        if (!capacity_) return;
        const size_t found = find(object);
        if (slots_[found].object() != object) return;
        const size_t hole = CloseHole(slots_, capacity_, found, [](const TrackedObject& slot) {
            return slot.object() ? std::optional<size_t>(hash(slot.object())) : std::nullopt;
        });
        slots_[hole] = TrackedObject{};
        --live_;
        // A released document withdraws hundreds of thousands of nodes; the
        // table gives the room back instead of holding it for the rest of the
        // process (a failed shrink keeps the larger table, which still works).
        if (capacity_ > kSmallestCapacity && live_ * 8 < capacity_)
            rehash(capacity_ / 4 > kSmallestCapacity ? capacity_ / 4 : kSmallestCapacity);
    }

    template <typename Visit>
    void forEach(Visit visit) const {
        for (size_t i = 0; i < capacity_; ++i)
            if (slots_[i].object()) visit(slots_[i]);
    }

private:
    static constexpr size_t kSmallestCapacity = 1024;

    // Every address scattered over the whole table by a multiplicative
    // hash. Keeping neighbouring objects in neighbouring slots, for the
    // processor's prefetching, crowds a region of densely packed nodes into
    // one run of slots, and two such regions landing on the same run make
    // probe runs of hundreds of slots: withdrawing a 200,000-node document
    // then cost 185 probes a node against under one scattered, and the
    // scattered table is faster at every size measured (20,000 to 700,000).
    static size_t hash(const void* object) {
        const uint64_t x = reinterpret_cast<uintptr_t>(object);
        return static_cast<size_t>(((x >> 3) * 0x9E37'79B9'7F4A'7C15ull) >> 20);
    }

    // The slot holding object, or the empty slot where it would go.
    size_t find(const void* object) const {
        size_t mask = capacity_ - 1;
        size_t slot = hash(object) & mask;
        while (slots_[slot].object() && slots_[slot].object() != object) slot = (slot + 1) & mask;
        return slot;
    }

    bool rehash(size_t capacity) {
        auto* fresh = static_cast<TrackedObject*>(std::calloc(capacity, sizeof(TrackedObject)));
        if (!fresh) return false;
        TrackedObject* old = slots_;
        size_t oldCapacity = capacity_;
        slots_ = fresh;
        capacity_ = capacity;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].object()) slots_[find(old[i].object())] = old[i];
        std::free(old);
        return true;
    }

    TrackedObject* slots_ = nullptr;
    size_t capacity_ = 0;
    size_t live_ = 0;
};

// The live blocks of one call site, for the report of what was left behind.
struct SiteBlocks {
    size_t live;
    size_t bytes;
};

// SiteBlocks by site number, and one entry for blocks whose site could not
// be stored.
class BlockCounts {
public:
    ~BlockCounts() { std::free(counts_); }

    // Makes room for a site number; false when the table cannot grow (the
    // block is then counted under the catch-all entry).
    bool reserve(uint32_t site) {
        if (site == UINT32_MAX) return false;
        if (site < capacity_) return true;
        size_t grown = capacity_ ? capacity_ * 2 : 64;
        while (grown <= site) grown *= 2;
        auto* fresh = static_cast<SiteBlocks*>(std::realloc(counts_, grown * sizeof(SiteBlocks)));
        if (!fresh) return false;
        std::memset(fresh + capacity_, 0, (grown - capacity_) * sizeof(SiteBlocks));
        counts_ = fresh;
        capacity_ = grown;
        return true;
    }
    // The entry of a reserved site number, or the catch-all one.
    SiteBlocks& operator[](uint32_t site) { return site == UINT32_MAX ? unknown_ : counts_[site]; }

    template <typename Visit>
    void forEachLive(Visit visit) const {
        for (size_t i = 0; i < capacity_; ++i)
            if (counts_[i].live) visit(static_cast<uint32_t>(i), counts_[i]);
        if (unknown_.live) visit(UINT32_MAX, unknown_);
    }

private:
    SiteBlocks* counts_ = nullptr;
    size_t capacity_ = 0;
    SiteBlocks unknown_{0, 0};
};

// The tracked objects, most of them by page. A document's nodes are made
// one after another in the reader's arena and announced from one call site,
// so the objects of a 4 KB page are kept as one entry with a bit for each
// 8-byte slot: a large document's nodes then need a few thousand entries
// that stay in the caches, where a table of the objects themselves took a
// cache miss for every announcement and every withdrawal. An object that
// does not fit that form (not 8-byte aligned, or announced from another
// site than the objects beside it) is kept in an ObjectTable of its own.
class TrackedObjects {
public:
    size_t size() const { return live_ + exact_.size(); }

    void insertAll(const void* const* objects, size_t count, uint32_t site) {
        for (size_t i = 0; i < count; ++i)
            if (objects[i]) insert(objects[i], site);
    }
    void eraseAll(const void* const* objects, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (objects[i]) erase(objects[i]);
    }

    // visit(object, site) for every tracked object.
    template <typename Visit>
    void forEach(Visit visit) const {
        for (size_t i = 0; i < capacity_; ++i) {
            const PageEntry& entry = pages_[i];
            if (!entry.page) continue;
            for (size_t word = 0; word < kBitWords; ++word)
                for (uint64_t bits = entry.bits[word]; bits; bits &= bits - 1) {
                    const uint64_t slot = word * 64 + static_cast<uint64_t>(__builtin_ctzll(bits));
                    visit(reinterpret_cast<const void*>(static_cast<uintptr_t>(((entry.page - 1) << kPageBits) | (slot << kSlotBits))),
                          entry.site);
                }
        }
        exact_.forEach([&visit](const TrackedObject& entry) { visit(entry.object(), entry.site()); });
    }

private:
    static constexpr unsigned kPageBits = 12;
    static constexpr unsigned kSlotBits = 3;
    static constexpr size_t kBitWords = (size_t{1} << (kPageBits - kSlotBits)) / 64;
    static constexpr size_t kSmallestCapacity = 64;
    struct PageEntry {
        uint64_t page;  // address >> kPageBits, plus one; 0: a free entry
        uint32_t site;
        uint32_t count;  // bits set
        uint64_t bits[kBitWords];
    };

    static bool alignedToSlot(uintptr_t address) { return (address & ((uintptr_t{1} << kSlotBits) - 1)) == 0; }
    static uint64_t pageOf(uintptr_t address) { return (address >> kPageBits) + 1; }
    static size_t slotOf(uintptr_t address) { return (address & ((uintptr_t{1} << kPageBits) - 1)) >> kSlotBits; }
    static size_t hash(uint64_t page) { return static_cast<size_t>((page * 0x9E37'79B9'7F4A'7C15ull) >> 32); }

    // The entry holding page, or the free entry where it would go.
    size_t find(uint64_t page) const {
        const size_t mask = capacity_ - 1;
        size_t at = hash(page) & mask;
        while (pages_[at].page && pages_[at].page != page) at = (at + 1) & mask;
        return at;
    }
    // The entry of page, or null.
    PageEntry* existing(uint64_t page) {
        if (last_ && last_->page == page) return last_;
        if (!capacity_) return nullptr;
        PageEntry& entry = pages_[find(page)];
        return entry.page == page ? (last_ = &entry) : nullptr;
    }

    // The entry of page, made when absent; null when the table cannot grow.
    PageEntry* entryFor(uint64_t page, uint32_t site) {
        if (PageEntry* entry = existing(page)) return entry;
        if ((used_ + 1) * 2 > capacity_ && !rehash(capacity_ ? capacity_ * 2 : kSmallestCapacity)) return nullptr;
        PageEntry& entry = pages_[find(page)];
        entry = PageEntry{page, site, 0, {}};
        ++used_;
        return last_ = &entry;
    }
    void insert(const void* object, uint32_t site) {
        const auto address = reinterpret_cast<uintptr_t>(object);
        // Announced before as an exact object: it stays one.
        if (exact_.size() && exact_.contains(object)) {
            exact_.insert(TrackedObject(object, site));
            return;
        }
        PageEntry* entry = alignedToSlot(address) ? entryFor(pageOf(address), site) : nullptr;
        if (!entry) {
            exact_.insert(TrackedObject(object, site));
            return;
        }
        const size_t slot = slotOf(address);
        const uint64_t bit = uint64_t{1} << (slot % 64);
        if (entry->bits[slot / 64] & bit) return;  // announced before: tracked once
        if (entry->site != site) {
            exact_.insert(TrackedObject(object, site));
            return;
        }
        entry->bits[slot / 64] |= bit;
        ++entry->count;
        ++live_;
    }

    void erase(const void* object) {
        const auto address = reinterpret_cast<uintptr_t>(object);
        if (alignedToSlot(address)) {
            if (PageEntry* entry = existing(pageOf(address))) {
                const size_t slot = slotOf(address);
                const uint64_t bit = uint64_t{1} << (slot % 64);
                if (entry->bits[slot / 64] & bit) {
                    entry->bits[slot / 64] &= ~bit;
                    --live_;
                    if (--entry->count == 0) remove(entry);
                    return;
                }
            }
        }
        exact_.erase(object);
    }

    // Frees an entry, shifting the rest of its run back (no tombstones), and
    // gives the room back once the table is mostly empty.
    void remove(PageEntry* entry) {
        last_ = nullptr;
        const size_t hole = CloseHole(pages_, capacity_, static_cast<size_t>(entry - pages_), [](const PageEntry& slot) {
            return slot.page ? std::optional<size_t>(hash(slot.page)) : std::nullopt;
        });
        pages_[hole].page = 0;
        --used_;
        if (capacity_ > kSmallestCapacity && used_ * 8 < capacity_)
            rehash(capacity_ / 4 > kSmallestCapacity ? capacity_ / 4 : kSmallestCapacity);
    }

    bool rehash(size_t capacity) {
        auto* fresh = static_cast<PageEntry*>(std::calloc(capacity, sizeof(PageEntry)));
        if (!fresh) return false;
        PageEntry* old = pages_;
        const size_t oldCapacity = capacity_;
        pages_ = fresh;
        capacity_ = capacity;
        last_ = nullptr;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (old[i].page) pages_[find(old[i].page)] = old[i];
        std::free(old);
        return true;
    }

    PageEntry* pages_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
    size_t live_ = 0;  // objects kept by page
    PageEntry* last_ = nullptr;  // the entry met last: announcements come page by page
    ObjectTable exact_;
};

struct Bookkeeping {
    std::mutex mutex;  // the block counts and the request count
    std::mutex objectMutex;  // the object table, apart so that allocating and announcing do not queue together
    size_t liveBlocks = 0;
    BlockCounts blockCounts;  // under mutex
    TrackedObjects objects;
    SiteTable sites;  // with objects, under objectMutex
    SiteTable blockSites;  // the blocks' call sites (kind 0), under mutex
    // Requests are counted under mutex while the block is counted, which the
    // request takes anyway; only while a test has armed a failure does a
    // request take the lock beforehand to see whether it is the one to fail.
    size_t requests = 0;
    size_t failAt = 0;  // the request number that fails; 0: none
    std::atomic<bool> armed{false};
};

Bookkeeping& book() {
    static Bookkeeping* instance = new Bookkeeping;  // never destroyed: blocks may be freed at exit
    return *instance;
}

// Whether this request is the one a test asked to fail. Off the hot path: a
// request only reads one flag unless a failure is armed. *counted tells the
// caller that the request was counted here, so that counting the block does
// not count it again.
bool injectedFailure(bool* counted) {
    *counted = false;
    Bookkeeping& b = book();
    if (!b.armed.load(std::memory_order_relaxed)) return false;
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!b.armed.load(std::memory_order_relaxed)) return false;
    *counted = true;
    if (++b.requests != b.failAt) return false;
    b.failAt = 0;
    b.armed.store(false, std::memory_order_relaxed);
    return true;
}

// Counts a live block whose header holds its site and size; the lock is held.
void countLiveLocked(Bookkeeping& b, BlockHeader* header, bool counted) {
    if (!b.blockCounts.reserve(header->site)) header->site = UINT32_MAX;
    SiteBlocks& site = b.blockCounts[header->site];
    ++site.live;
    site.bytes += header->size;
    ++b.liveBlocks;
    if (!counted) ++b.requests;
}

// Counts a block allocated or moved at this call site.
void countLive(BlockHeader* header, bool counted, int32_t line, const char16_t* file) {
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    header->site = b.blockSites.find(0, line, file);
    countLiveLocked(b, header, counted);
}

// Counts a block again where it was, after a resize that failed.
void countLiveAgain(BlockHeader* header, bool counted) {
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    countLiveLocked(b, header, counted);
}

void uncountLive(BlockHeader* header) {
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    SiteBlocks& site = b.blockCounts[header->site];
    --site.live;
    site.bytes -= header->size;
    --b.liveBlocks;
}

BlockHeader* headerOf(void* block) {
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->state != kLiveBlock && header->state != kLiveMappedBlock) {
        std::fprintf(stderr, "basalt: block %p was not allocated here or is already freed\n", block);
        std::abort();
    }
    return header;
}

// A request refused before a block is counted still counts as one.
void countRefused(bool counted) {
    if (counted) return;
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    ++b.requests;
}

void* allocate(size_t count, size_t elementSize, int32_t line, const char16_t* file, Fill fill) {
    bool counted = false;
    if (injectedFailure(&counted)) return nullptr;
    if (elementSize != 0 && count > (SIZE_MAX - sizeof(BlockHeader)) / elementSize) {
        countRefused(counted);
        return nullptr;
    }
    size_t size = count * elementSize;
    bool mapped = false;
    void* raw = RawBlock(sizeof(BlockHeader) + size, fill, &mapped);
    if (!raw) {
        countRefused(counted);
        return nullptr;
    }
    BlockHeader* header = static_cast<BlockHeader*>(raw);
    header->size = size;
    header->state = mapped ? kLiveMappedBlock : kLiveBlock;
    countLive(header, counted, line, file);
    return header + 1;
}

std::string narrow(const char16_t* text) {
    std::string out;
    if (!text) return "?";
    for (; *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

}  // namespace

extern "C" {

void* BasaltAlloc(size_t count, size_t elementSize, int32_t line, const char16_t* file) {
    return allocate(count, elementSize, line, file, Fill::kAsFound);
}

void* BasaltAllocZeroed(size_t count, size_t elementSize, int32_t line, const char16_t* file) {
    return allocate(count, elementSize, line, file, Fill::kZeroed);
}

void* BasaltAllocPixels(size_t count, size_t elementSize, int32_t line, const char16_t* file) {
    return allocate(count, elementSize, line, file, Fill::kPixels);
}

void* BasaltRealloc(void* block, size_t newSize, int32_t line, const char16_t* file) {
    if (!block) return allocate(1, newSize, line, file, Fill::kAsFound);
    BlockHeader* header = headerOf(block);
    bool counted = false;
    if (injectedFailure(&counted)) return nullptr;
    const bool mapped = header->state == kLiveMappedBlock;
    if (newSize > SIZE_MAX - sizeof(BlockHeader) || (mapped && newSize > kLargestMapping)) {
        countRefused(counted);
        return nullptr;
    }
    // Uncounted before realloc moves the header, counted again as whatever
    // realloc answers.
    // A mapped block is remapped, which moves its pages instead of copying.
    uncountLive(header);
    void* raw = mapped ? mremap(header, PageRounded(sizeof(BlockHeader) + header->size),
                                PageRounded(sizeof(BlockHeader) + newSize), MREMAP_MAYMOVE)
                       : std::realloc(header, sizeof(BlockHeader) + newSize);
    if (raw == MAP_FAILED) raw = nullptr;
    if (!raw) {
        countLiveAgain(header, counted);
        return nullptr;
    }
    header = static_cast<BlockHeader*>(raw);
    header->size = newSize;
    countLive(header, counted, line, file);
    return header + 1;
}

void BasaltFree(void* block, int32_t, const char16_t*) {
    if (!block) return;
    BlockHeader* header = headerOf(block);
    uncountLive(header);
    const bool mapped = header->state == kLiveMappedBlock;
    header->state = kFreedBlock;
    if (mapped)
        Unmap(header, sizeof(BlockHeader) + header->size);
    else
        std::free(header);
}

void BasaltFillMemory(void* block, int byte, size_t count) {
    if (count) std::memset(block, byte, count);
}

void BasaltCopyMemory(void* destination, const void* source, size_t count) {
    if (count) std::memmove(destination, source, count);
}

int32_t BasaltCompareMemory(const void* a, const void* b, size_t count) {
    if (!count) return 0;
    int result = std::memcmp(a, b, count);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void BasaltTrackObject(uint32_t kind, const void* object, int32_t line, const char16_t* file) {
    BasaltTrackObjects(kind, &object, 1, line, file);
}

void BasaltUntrackObject(uint32_t kind, const void* object, int32_t line, const char16_t* file) {
    BasaltUntrackObjects(kind, &object, 1, line, file);
}

void BasaltTrackObjects(uint32_t kind, const void* const* objects, size_t count, int32_t line,
                        const char16_t* file) {
    if (!objects || !count) return;
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.objectMutex);
    uint32_t site = b.sites.find(kind, line, file);
    if (site == UINT32_MAX) return;  // out of memory: as when the table cannot grow
    b.objects.insertAll(objects, count, site);
}

void BasaltUntrackObjects(uint32_t, const void* const* objects, size_t count, int32_t, const char16_t*) {
    if (!objects || !count) return;
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.objectMutex);
    b.objects.eraseAll(objects, count);
}

size_t BasaltLiveBlockCount(void) {
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.liveBlocks;
}

size_t BasaltLiveObjectCount(void) {
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.objectMutex);
    return b.objects.size();
}

size_t BasaltAllocationCount(void) {
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.requests;
}

void BasaltFailAllocationAt(size_t n) {
    Bookkeeping& b = book();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.failAt = n == 0 ? 0 : b.requests + n;
    b.armed.store(n != 0, std::memory_order_relaxed);
}

size_t BasaltReportLive(char* buffer, size_t capacity) {
    Bookkeeping& b = book();
    std::string report;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        b.blockCounts.forEachLive([&report, &b](uint32_t number, const SiteBlocks& blocks) {
            const TrackSite site = number == UINT32_MAX ? TrackSite{0, 0, nullptr} : b.blockSites[number];
            report += "block " + narrow(site.file) + ":" + std::to_string(site.line) + " " +
                      std::to_string(blocks.live) + (blocks.live == 1 ? " block, " : " blocks, ") +
                      std::to_string(blocks.bytes) + " bytes\n";
        });
    }
    {
        std::lock_guard<std::mutex> lock(b.objectMutex);
        b.objects.forEach([&report, &b](const void*, uint32_t number) {
            if (number == TrackedObject::kManySites) {
                report += "object (one of the sites beyond the first 65,535)\n";
                return;
            }
            const TrackSite& site = b.sites[number];
            report += "object kind " + std::to_string(site.kind) + " " + narrow(site.file) + ":" +
                      std::to_string(site.line) + "\n";
        });
    }
    if (buffer && capacity) {
        size_t n = report.size() < capacity - 1 ? report.size() : capacity - 1;
        std::memcpy(buffer, report.data(), n);
        buffer[n] = '\0';
    }
    return report.size();
}

}  // extern "C"
