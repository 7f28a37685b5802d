// TraceryList: a growable array of fixed-size items.
#include "store.h"

#include <climits>
#include <cstring>

namespace {

// The list keeps the complement of its guard word beside it, so that a list
// that was never initialised (or was overwritten) is told from a live one.
uint32_t GuardCheck(const TraceryList& list) {
    uint32_t check;
    std::memcpy(&check, list.reserved16, sizeof(check));
    return check;
}

bool IsLive(const TraceryList& list) { return (list.guard ^ GuardCheck(list)) == 0xFFFFFFFFu && list.itemSize; }

}  // namespace

extern "C" {

TRACERY_API int32_t TraceryListInit(TraceryList* list, uint32_t itemSize, uint32_t growth, uint32_t guard) {
    if (!list) return tracery::kMissingArgument;
    if (itemSize == 0) return tracery::kBadRecord;
    std::memset(list, 0, sizeof(*list));
    list->guard = guard;
    const uint32_t check = ~guard;
    std::memcpy(list->reserved16, &check, sizeof(check));
    list->itemSize = itemSize;
    list->growth = growth ? growth : 1;
    return tracery::kOk;
}

TRACERY_API int32_t TraceryListAppend(TraceryList* list, const void* item, uint32_t itemSize) {
    if (!list || !item) return tracery::kMissingArgument;
    if (!IsLive(*list) || itemSize != list->itemSize) return tracery::kBadRecord;
    if (list->count >= static_cast<uint32_t>(INT32_MAX)) return tracery::kNoMemory;
    if (list->count == list->capacity) {
        uint64_t capacity = uint64_t{list->capacity} + list->growth;
        if (capacity > static_cast<uint64_t>(INT32_MAX)) capacity = static_cast<uint64_t>(INT32_MAX);
        const uint64_t bytes = capacity * list->itemSize;
        if (bytes > SIZE_MAX) return tracery::kNoMemory;
        // An item taken from the list itself must survive the move.
        const auto* source = static_cast<const uint8_t*>(item);
        const uint8_t* oldItems = list->items;
        const bool inside = oldItems && source >= oldItems && source < oldItems + size_t{list->count} * list->itemSize;
        const size_t offset = inside ? static_cast<size_t>(source - oldItems) : 0;
        void* grown = BASALT_REALLOC(list->items, static_cast<size_t>(bytes));
        if (!grown) return tracery::kNoMemory;
        list->items = static_cast<uint8_t*>(grown);
        if (inside) item = list->items + offset;
        list->capacity = static_cast<uint32_t>(capacity);
    }
    std::memcpy(list->items + size_t{list->count} * list->itemSize, item, list->itemSize);
    return static_cast<int32_t>(list->count++);
}

TRACERY_API int32_t TraceryListFree(TraceryList* list) {
    if (!list) return tracery::kMissingArgument;
    if (!IsLive(*list)) {
        // A zero-filled list that was never initialised holds nothing.
        return list->items ? tracery::kBadRecord : tracery::kOk;
    }
    BASALT_FREE(list->items);
    const uint32_t guard = list->guard;
    const uint32_t itemSize = list->itemSize;
    const uint32_t growth = list->growth;
    TraceryListInit(list, itemSize, growth, guard);  // empty and still usable
    return tracery::kOk;
}

}  // extern "C"
