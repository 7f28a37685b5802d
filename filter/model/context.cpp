/*
 * Builds up and tears down the state of one load: the element array, the id and class tables
 * beside it, and the payload record each slot owns. The element being read sits at index
 * elementCount and is not counted yet, so a slot has to be reserved before its ids, classes and
 * payload are filed under that index. Names are found through hash indexes that hold only entry
 * numbers, which stay valid when a table is reallocated. Functions that can fail report a status
 * and leave what was already stored owned by the context, so that releasing the context frees it.
 */
#include "model/context.h"

#include "basalt.h"
#include "model/options.h"
#include "model/packing.h"
#include "model/payloads.h"
#include "model/transform.h"
#include "model/values.h"
#include "svgflt/status.h"

#include <cstddef>
#include <cstring>

// The header and its text share one allocation, sized from the offset of bytes, so the declared
// length of 1 is only a placeholder. A block never moves once made, which lets id entries keep
// plain pointers into it.
struct NameBlock {
    NameBlock* next;  // the block filled before this one
    size_t used;
    size_t size;
    char bytes[1];  // size bytes
};

namespace {

constexpr size_t kFirstElementSlots = 10;
constexpr size_t kElementGrowth = 20;
constexpr size_t kFirstChildEntries = 5;
constexpr size_t kChildGrowth = 10;
constexpr size_t kFirstIdEntries = 10;
constexpr size_t kIdGrowth = 20;
constexpr size_t kFirstClassEntries = 5;
constexpr size_t kClassGrowth = 10;
constexpr size_t kFirstClassElements = 10;
constexpr size_t kClassElementGrowth = 20;

constexpr uint32_t kFirstIndexSlots = 16;

// Releases the slot's record; the block of an unpacked one goes on to the
// next record of its layout when packing is given (packing.h).
void ReleasePayload(ElementRecord* slot, PayloadPacking* packing = nullptr);

// ---- Hash index ----

uint32_t HashName(std::string_view name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : name) {
        // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed;
        // otherwise they would flip the upper 24 bits as well and the hash would depend on the
        // platform.
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

uint32_t EntryOf(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }
uint32_t HashOf(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
// The plus one keeps every used slot nonzero, even for entry 0 with hash 0. Entry 4 with hash 0xAB
// becomes 0x000000AB00000005, from which EntryOf gives 4 and HashOf gives 0xAB.
uint64_t SlotFor(uint32_t hash, uint32_t entry) { return (uint64_t{hash} << 32) | (uint64_t{entry} + 1); }

// Answers the index slot that holds the entry named name (whose hash is
// hash), or the empty slot where it would go. nameOf(entry) gives the name
// of a table entry.
template <typename NameOf>
uint32_t ProbeIndex(const NameIndex& index, std::string_view name, uint32_t hash, NameOf nameOf) {
    // Works as a modulo only because the capacity is a power of two. With capacity 0 the mask
    // would wrap to all ones, so callers must rule out an empty index first.
    const uint32_t mask = index.capacity - 1;
    uint32_t position = hash & mask;
    // Linear probing that wraps at the end of the table. It ends because ReserveIndexSlot keeps at
    // least half of the slots empty, and an empty slot proves the name absent because entries are
    // never removed one by one.
    for (uint64_t slot; (slot = index.slots[position]) != 0; position = (position + 1) & mask)
        if (HashOf(slot) == hash && nameOf(EntryOf(slot)) == name) return position;
    return position;
}

// The first empty slot from a hash's home: where an entry known to be new goes.
uint32_t FreeSlotFor(const NameIndex& index, uint32_t hash) {
    const uint32_t mask = index.capacity - 1;
    uint32_t position = hash & mask;
    while (index.slots[position] != 0) position = (position + 1) & mask;
    return position;
}

template <typename NameOf>
int32_t LookUpIndex(const NameIndex& index, std::string_view name, NameOf nameOf) {
    if (index.capacity == 0) return -1;
    const uint64_t slot = index.slots[ProbeIndex(index, name, HashName(name), nameOf)];
    return slot == 0 ? -1 : static_cast<int32_t>(EntryOf(slot));
}

// Makes sure one more entry fits below half load, moving the entries into a
// table twice the size when it has to grow. On exhaustion the old index
// stays in use.
int32_t ReserveIndexSlot(NameIndex* index) {
    // With 16 slots the eighth entry still fits (8 * 2 = 16), while the ninth (18) makes the table
    // grow to 32.
    if ((index->used + 1) * 2 <= index->capacity) return StatusSuccess;
    const uint32_t capacity = index->capacity == 0 ? kFirstIndexSlots : index->capacity * 2;
    // Doubling 2^31 wraps to 0 in 32 bits, which is treated as exhaustion.
    if (capacity == 0) return StatusNoMemory;
    auto* slots = static_cast<uint64_t*>(BASALT_ALLOC_ZEROED(capacity, sizeof(uint64_t)));
    if (!slots) return StatusNoMemory;
    NameIndex grown{slots, capacity, index->used};
    // Each entry gets a new home because the mask is wider, but its slot value is carried over
    // unchanged. The stored hash is enough to place it, and no two entries share a name, so
    // nothing has to be compared.
    for (uint32_t i = 0; i < index->capacity; ++i)
        if (const uint64_t slot = index->slots[i]) grown.slots[FreeSlotFor(grown, HashOf(slot))] = slot;
    BASALT_FREE(index->slots);
    *index = grown;
    return StatusSuccess;
}

// The caller has reserved room and knows that name is not in the index.
void InsertIndex(NameIndex* index, uint32_t entry, std::string_view name) {
    const uint32_t hash = HashName(name);
    index->slots[FreeSlotFor(*index, hash)] = SlotFor(hash, entry);
    ++index->used;
}

void ReleaseIndex(NameIndex* index) {
    BASALT_FREE(index->slots);
    *index = NameIndex{};
}

// Makes room for one more entry at index count of an owned table.
template <typename T>
int32_t ReserveTableEntry(T** table, int32_t count, int32_t* capacity, size_t first, size_t growth) {
    // Growth may move the table, so pointers and references to its entries do not survive this
    // call; indices do. A table that starts at 10 with a step of 20 goes 10, 30, 50, then 75,
    // since half of 50 is more than the step.
    if (count < *capacity) return StatusSuccess;
    if (!*table) {
        *table = static_cast<T*>(BASALT_ALLOC_ZEROED(first, sizeof(T)));
        if (!*table) return StatusNoMemory;
        *capacity = static_cast<int32_t>(first);
        return StatusSuccess;
    }
    size_t newCapacity = GrownCapacity(static_cast<size_t>(*capacity), growth);
    // Counts and capacities of these tables are int32_t, so a larger capacity could not be stored.
    if (newCapacity > INT32_MAX) return StatusNoMemory;
    if (GrowZeroed(table, newCapacity, static_cast<size_t>(*capacity)) != StatusSuccess) return StatusNoMemory;
    *capacity = static_cast<int32_t>(newCapacity);
    return StatusSuccess;
}

void ReleaseClassTable(ParseContext* context) {
    // Only counted entries are visited. RegisterClassName raises classCount after both the name
    // and the element list are in place, so each entry seen here owns the two.
    for (int32_t i = 0; i < context->classCount; ++i) {
        BASALT_FREE(context->classTable[i].elements);
        BASALT_FREE(context->classTable[i].name);
    }
    BASALT_FREE(context->classTable);
    context->classTable = nullptr;
    context->classCount = 0;
    context->classCapacity = 0;
    ReleaseIndex(&context->classIndex);
    BASALT_FREE(context->readingClasses);
    context->readingClasses = nullptr;
    context->readingClassCount = 0;
    context->readingClassCapacity = 0;
    context->readingClassesOf = -1;
}

// Notes that the element being read is filed under class entry.
int32_t NoteReadingClass(ParseContext* context, uint32_t entry) {
    // The list is emptied lazily, on the first class of a new element: if it was last filled for
    // element 6 and elementCount is now 7, the old entries are dropped but the allocation is
    // reused. Whoever reads the list must therefore compare readingClassesOf with the element in
    // question, as an element without classes leaves the previous list standing.
    if (context->readingClassesOf != context->elementCount) {
        context->readingClassCount = 0;
        context->readingClassesOf = context->elementCount;
    }
    // A class named twice on one element is noted once.
    for (uint32_t i = 0; i < context->readingClassCount; ++i)
        if (context->readingClasses[i] == entry) return StatusSuccess;
    if (!context->readingClasses) {
        context->readingClasses = static_cast<uint32_t*>(BASALT_ALLOC_ZEROED(kFirstClassEntries, sizeof(uint32_t)));
        if (!context->readingClasses) return StatusNoMemory;
        context->readingClassCapacity = kFirstClassEntries;
    } else if (context->readingClassCount >= context->readingClassCapacity) {
        size_t newCapacity = GrownCapacity(context->readingClassCapacity, kClassGrowth);
        if (newCapacity > UINT32_MAX) return StatusNoMemory;
        if (GrowZeroed(&context->readingClasses, newCapacity, context->readingClassCapacity) != StatusSuccess)
            return StatusNoMemory;
        context->readingClassCapacity = static_cast<uint32_t>(newCapacity);
    }
    context->readingClasses[context->readingClassCount++] = entry;
    return StatusSuccess;
}

namespace {

constexpr size_t kNameBlockBytes = 16u << 10;

// A copy of text in the pool, or null when memory runs out.
char* CopyIntoPool(NameBlock** pool, std::string_view text) {
    // One byte more than the text, for the terminator: an id of 4 characters uses 5 bytes of the
    // block.
    const size_t needed = text.size() + 1;
    NameBlock* block = *pool;
    if (!block || block->size - block->used < needed) {
        // A text too long for a standard block gets one of exactly its own size. Either way the
        // new block becomes the head, and space left in the earlier one is not used again, as only
        // the head is tried.
        const size_t size = needed > kNameBlockBytes ? needed : kNameBlockBytes;
        block = static_cast<NameBlock*>(BASALT_ALLOC(1, offsetof(NameBlock, bytes) + size));
        if (!block) return nullptr;
        block->next = *pool;
        block->used = 0;
        block->size = size;
        *pool = block;
    }
    char* copy = block->bytes + block->used;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    block->used += needed;
    return copy;
}

void ReleasePool(NameBlock** pool) {
    while (NameBlock* block = *pool) {
        *pool = block->next;
        BASALT_FREE(block);
    }
}

}  // namespace

void ReleaseIdTable(ParseContext* context) {
    // The texts belong to the pool's blocks, so they must not be freed entry by entry as the class
    // names are.
    ReleasePool(&context->idNames);
    BASALT_FREE(context->idTable);
    context->idTable = nullptr;
    context->idCount = 0;
    context->idCapacity = 0;
    ReleaseIndex(&context->idIndex);
}

}  // namespace

// ---- Context lifetime ----

int32_t CreateParseContext(ParseContext** context) {
    if (!context) return StatusMissingArgument;
    *context = nullptr;
    auto* made = static_cast<ParseContext*>(BASALT_ALLOC_ZEROED(1, sizeof(ParseContext)));
    if (!made) return StatusNoMemory;
    made->version = kVersion11;
    made->versionIsPercent = 0;
    made->styleRules = nullptr;
    made->referenceCount = 0;
    // Index 0 is a real element, so the zero fill cannot stand for "none" here or in
    // readingClassesOf.
    made->currentParent = -1;
    made->readingClassesOf = -1;
    made->options = &DefaultLoadOptions();
    made->budget = BudgetFor(0);
    *context = made;
    return StatusSuccess;
}

void ReleaseParseContext(ParseContext* context) {
    if (!context) return;
    // This must come before the packing is released below, because freeing a packed record still
    // goes through it.
    FreeElements(context->elements, context->elementCount);
    context->elements = nullptr;
    context->elementCount = 0;
    context->elementCapacity = 0;
    ReleaseClassTable(context);
    ReleaseIdTable(context);
    ReleaseStyleRules(context->styleRules);
    context->styleRules = nullptr;
    // Nodes the builder left on the transform stack go with the context.
    ReleaseTransformStack(&context->transformStack);
    // The packed records that referred to it went with the element array.
    ReleasePayloadPacking(context);
    BASALT_FREE(context->documentFolder);
    BASALT_FREE(context);
}

// ---- Growth ----

int32_t GrowZeroed(void** array, size_t newCount, size_t elementSize, size_t oldCount) {
    // A null array is refused rather than allocated, so callers make the first block themselves.
    // The order test also keeps the subtraction in the memset from wrapping.
    if (!array || !*array || newCount < oldCount) return StatusNoMemory;
    if (elementSize != 0 && newCount > SIZE_MAX / elementSize) return StatusNoMemory;
    void* grown = BASALT_REALLOC(*array, newCount * elementSize);
    if (!grown) return StatusNoMemory;
    std::memset(static_cast<char*>(grown) + oldCount * elementSize, 0, (newCount - oldCount) * elementSize);
    *array = grown;
    return StatusSuccess;
}

// May move the whole array: an ElementRecord pointer taken earlier is invalid afterwards, while
// slot indices still hold.
int32_t ReserveElementSlot(ParseContext* context) {
    int32_t status = ReserveTableEntry(&context->elements, context->elementCount, &context->elementCapacity,
                                       kFirstElementSlots, kElementGrowth);
    if (status != StatusSuccess) return status;
    // A slot that was handed out and not counted (its element had no reader)
    // is handed out again; it must not carry anything into the next element.
    ElementRecord& slot = context->elements[context->elementCount];
    // The release has to precede the reset, since it picks the record's layout from the slot's
    // kind and checks its packed flag.
    ReleasePayload(&slot);
    BASALT_FREE(slot.children);
    // Zero also means kind 0 (svg) and parent 0, so the slot describes its element only after the
    // caller has stamped both.
    slot = ElementRecord{};
    return StatusSuccess;
}

int32_t AppendChildIndex(ElementRecord* slot, uint32_t childIndex) {
    if (!slot->children) {
        slot->children = static_cast<uint32_t*>(BASALT_ALLOC_ZEROED(kFirstChildEntries, sizeof(uint32_t)));
        if (!slot->children) return StatusNoMemory;
        slot->childCapacity = kFirstChildEntries;
    } else if (slot->childCount >= slot->childCapacity) {
        size_t newCapacity = GrownCapacity(slot->childCapacity, kChildGrowth);
        if (newCapacity > UINT32_MAX) return StatusNoMemory;
        if (GrowZeroed(&slot->children, newCapacity, slot->childCapacity) != StatusSuccess) return StatusNoMemory;
        slot->childCapacity = static_cast<uint32_t>(newCapacity);
    }
    slot->children[slot->childCount++] = childIndex;
    return StatusSuccess;
}

// ---- Ids ----

int32_t RegisterId(ParseContext* context, std::string_view value) {
    if (!context) return StatusMissingArgument;
    if (value.empty()) return StatusSuccess;
    std::string_view id = TrimBlanks(value);
    if (id.empty()) return StatusBadValue;
    auto nameOf = [context](uint32_t entry) { return std::string_view(context->idTable[entry].text); };
    // The first element with an id keeps it; a duplicate counts as success and changes nothing.
    if (LookUpIndex(context->idIndex, id, nameOf) >= 0) return StatusSuccess;

    // Everything that can fail happens before the entry is written. If memory runs out midway, the
    // index and the table may have spare room, but no half-made entry can be found.
    if (ReserveIndexSlot(&context->idIndex) != StatusSuccess) return StatusNoMemory;
    if (ReserveTableEntry(&context->idTable, context->idCount, &context->idCapacity, kFirstIdEntries, kIdGrowth) !=
        StatusSuccess)
        return StatusNoMemory;
    char* text = CopyIntoPool(&context->idNames, id);
    if (!text) return StatusNoMemory;
    IdEntry& entry = context->idTable[context->idCount];
    entry.elementIndex = static_cast<uint32_t>(context->elementCount);
    entry.text = text;
    // The entry number is the count before it is raised, so the index and the table agree: the
    // first id is stored as entry 0.
    InsertIndex(&context->idIndex, static_cast<uint32_t>(context->idCount), id);
    ++context->idCount;
    return StatusSuccess;
}

int32_t FindId(const ParseContext* context, std::string_view text) {
    if (!context) return -1;
    // Blank text trims to an empty name, which RegisterId never stores, so the lookup answers -1.
    std::string_view id = TrimBlanks(text);
    auto nameOf = [context](uint32_t entry) { return std::string_view(context->idTable[entry].text); };
    int32_t entry = LookUpIndex(context->idIndex, id, nameOf);
    return entry < 0 ? -1 : static_cast<int32_t>(context->idTable[entry].elementIndex);
}

// ---- Classes ----

int32_t RegisterClassName(ParseContext* context, std::string_view name) {
    if (!context) return StatusMissingArgument;
    // Captures the context and not the table pointer, so that names are read from the current
    // table even after it has been moved by growth.
    auto nameOf = [context](uint32_t entry) { return std::string_view(context->classTable[entry].name); };
    auto element = static_cast<uint32_t>(context->elementCount);

    int32_t found = LookUpIndex(context->classIndex, name, nameOf);
    if (found >= 0) {
        ClassEntry& entry = context->classTable[found];
        if (entry.elementCount >= entry.capacity) {
            size_t newCapacity = GrownCapacity(entry.capacity, kClassElementGrowth);
            if (newCapacity > UINT32_MAX) return StatusNoMemory;
            if (GrowZeroed(&entry.elements, newCapacity, entry.capacity) != StatusSuccess) return StatusNoMemory;
            entry.capacity = static_cast<uint32_t>(newCapacity);
        }
        entry.elements[entry.elementCount++] = element;
        // The element is already in the class's list at this point, so a failure here reports
        // exhaustion without taking it out again.
        return NoteReadingClass(context, static_cast<uint32_t>(found));
    }

    if (ReserveIndexSlot(&context->classIndex) != StatusSuccess) return StatusNoMemory;
    if (ReserveTableEntry(&context->classTable, context->classCount, &context->classCapacity, kFirstClassEntries,
                          kClassGrowth) != StatusSuccess)
        return StatusNoMemory;
    char* copy = nullptr;
    // The name and the element list are held in locals until both exist; the table entry is
    // touched only after that, which is why the failure below has just the copy to free.
    if (StoreOwnedText(&copy, name) != StatusSuccess) return StatusNoMemory;
    auto* elements = static_cast<uint32_t*>(BASALT_ALLOC_ZEROED(kFirstClassElements, sizeof(uint32_t)));
    if (!elements) {
        BASALT_FREE(copy);
        return StatusNoMemory;
    }
    ClassEntry& entry = context->classTable[context->classCount];
    entry.name = copy;
    entry.elements = elements;
    entry.capacity = kFirstClassElements;
    entry.elements[0] = element;
    entry.elementCount = 1;
    InsertIndex(&context->classIndex, static_cast<uint32_t>(context->classCount), name);
    ++context->classCount;
    return NoteReadingClass(context, static_cast<uint32_t>(context->classCount - 1));
}

// Unlike FindId, this answers a position in classTable rather than an element index, and it
// compares the name as given, without trimming.
int32_t FindClass(const ParseContext* context, std::string_view name) {
    if (!context) return -1;
    auto nameOf = [context](uint32_t entry) { return std::string_view(context->classTable[entry].name); };
    return LookUpIndex(context->classIndex, name, nameOf);
}

// ---- Style rules ----

void ReleaseStyleRules(StyleRule* rules) {
    while (rules) {
        // Read before the rule is freed, as the link lives inside it.
        StyleRule* next = rules->next;
        BASALT_FREE(rules->typeSelector);
        BASALT_FREE(rules->classSelector);
        BASALT_FREE(rules->declarations);
        BASALT_FREE(rules);
        rules = next;
    }
}

// ---- Payloads ----

namespace {

PresentationProperties* PropertiesInPayload(ElementRecord& slot) {
    // The range check on kind comes first because the kind selects the layout.
    if (!slot.payload || slot.kind >= kElementKindCount) return nullptr;
    const PayloadLayout& layout = PayloadLayoutFor(PayloadLayoutOfKind(slot.kind));
    // A negative offset marks a layout without a property block.
    if (layout.propertiesOffset < 0) return nullptr;
    void* record = ReadablePayload(&slot);
    return record ? RecordProperties(layout, record) : nullptr;
}

// The layout is derived from the slot's current kind, so the kind must not change while a payload
// is attached; otherwise the wrong members would be released. A slot without a payload is left
// alone, which makes repeated calls harmless.
void ReleasePayload(ElementRecord* slot, PayloadPacking* packing) {
    if (!slot->payload) return;
    if (slot->packed) return ReleasePackedPayload(slot);
    const PayloadLayoutId id = PayloadLayoutOfKind(slot->kind);
    ReleaseRecordMembers(PayloadLayoutFor(id), slot->payload);
    GiveBackRecordBlock(packing, id, slot->payload);
    slot->payload = nullptr;
}

}  // namespace

PresentationProperties* GetElementProperties(ParseContext* context, int32_t slotIndex) {
    // Checked against the capacity and not the count, because a reader asks for the properties of
    // its own element at index elementCount before that slot is counted.
    if (!context || slotIndex < 0 || slotIndex >= context->elementCapacity || !context->elements) return nullptr;
    return PropertiesInPayload(context->elements[slotIndex]);
}

const PresentationProperties* GetElementProperties(const ParseContext* context, int32_t slotIndex) {
    // Casts const away because reading a packed record unpacks it, which changes the slot though
    // not what the record says.
    return GetElementProperties(const_cast<ParseContext*>(context), slotIndex);
}

int32_t InitPayload(ElementRecord* slot, const PresentationProperties* parentProperties) {
    return InitPayloadWithin(nullptr, slot, parentProperties);
}

int32_t InitPayloadWithin(ParseContext* context, ElementRecord* slot, const PresentationProperties* parentProperties) {
    if (!slot || slot->kind >= kElementKindCount) return StatusMissingArgument;
    PayloadPacking* packing = context ? context->packing : nullptr;
    // Done before parentProperties is read, so that pointer must not lead into this slot's own
    // payload. Giving the old block back first also lets the packing offer it again for the new
    // record.
    ReleasePayload(slot, packing);
    const PayloadLayoutId id = PayloadLayoutOfKind(slot->kind);
    const PayloadLayout& layout = PayloadLayoutFor(id);
    void* record = TakeRecordBlock(packing, id, true);
    if (!record) return StatusNoMemory;
    layout.setDefaults(record);
    // Owned by the slot from here, so that a failure below is released with
    // the element array.
    slot->payload = record;
    PresentationProperties* properties = PropertiesInPayload(*slot);
    // A kind without a property block is complete once its defaults are set.
    if (!properties) return StatusSuccess;
    if (parentProperties && layout.inheritsProperties) return InheritProperties(parentProperties, properties);
    return InitProperties(properties);
}

void ReleaseElementPayload(ParseContext* context, int32_t slotIndex) {
    // Bounded by elementCount, unlike GetElementProperties: the slot of an element still being
    // read is out of reach here.
    if (!context || slotIndex < 0 || slotIndex >= context->elementCount || !context->elements) return;
    ReleasePayload(&context->elements[slotIndex], context->packing);
}

void FreeElements(ElementRecord* elements, int32_t count) {
    if (!elements) return;
    for (int32_t i = 0; i < count; ++i) {
        // No packing is passed, so blocks of unpacked records are not kept for later records.
        ReleasePayload(&elements[i]);
        BASALT_FREE(elements[i].children);
    }
    BASALT_FREE(elements);
}
