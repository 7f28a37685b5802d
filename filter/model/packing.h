// Finished element records kept small until they are read again.
//
// A record is about a kilobyte, most of it a property block that an element
// leaves at the values its parent handed down, and the conversion cannot
// start before the walk has read every element (references may point
// forward), so a large document's records would all be held at their full
// size at once. Once the walk has read an element and everything below it,
// the record is stored as the words that differ from a reference record of
// its kind (the kind's defaults and the property values a child of the
// start values holds); owned members stay owned, their pointers among the
// stored words. Every accessor of a record (PayloadAs, GetElementProperties,
// GetElementTransform, the release) unpacks it first, so readers of the
// records never see the packed form.
//
// The walk and the conversion read records on one thread and unpack them
// in place. Painters that read one load's records from several threads at
// once open a PackedRecordReading first: while one is open on a thread,
// the accessors give a copy of a packed record instead, and the record
// stays packed. A record that packing would not make smaller stays as it
// is. Memory running out while packing or unpacking is
// noted, and the walk and the conversion then end in StatusNoMemory, as
// they do for any other allocation that fails.
#ifndef SVGFLT_MODEL_PACKING_H
#define SVGFLT_MODEL_PACKING_H

#include "model/context.h"
#include "model/payloads.h"

#include <cstddef>
#include <cstdint>

// Starts packing for this load. -1 on exhaustion.
int32_t StartPayloadPacking(ParseContext* context);
// Releases the reference records. The element array, whose packed records
// refer to them, goes first.
void ReleasePayloadPacking(ParseContext* context);

// Record blocks passed on: a block of a record that went (packed, or let go
// of once drawn) is kept for the next record of its layout, so that a large
// document's walk and conversion do not ask malloc for a kilobyte, a size
// whose requests make it sort its free small chunks first, for every
// element. With a null packing these allocate and free as usual.
//
// A block for a record of the layout, zero-filled when asked; null on
// exhaustion.
void* TakeRecordBlock(PayloadPacking* packing, PayloadLayoutId layout, bool zeroed);
// Keeps the block for the next record of its layout, or frees it.
void GiveBackRecordBlock(PayloadPacking* packing, PayloadLayoutId layout, void* block);

// Packs the record of a slot whose element and children the walk has read.
void PackPayload(ParseContext* context, ElementRecord* slot);
// Releases a packed record's owned members and the packed block; the slot
// is then empty. Needs no memory.
void ReleasePackedPayload(ElementRecord* slot);

// False only for a packed record known to name no other element (see
// ReferencedIds): a pass looking for references need not look at it.
bool MayNameOtherElements(const ElementRecord& slot);

// True once memory ran out while packing a record (it stayed as it was) or
// unpacking one (its accessor answered null); the load must then end in
// StatusNoMemory.
bool PayloadPackingRanOut(const ParseContext* context);

// The largest record packing handles; every record is smaller.
constexpr size_t kLargestPackedRecord = 2048;

// Packs every record still held unpacked (those the conversion kept to read
// again), once nothing holds a pointer into them; from then on the records
// are only read, through a PackedRecordReading.
void PackRecordsForReading(ParseContext* context);

// While open on a thread, reading a packed record through PayloadAs,
// GetElementProperties or GetElementTransform decodes a copy that lives
// until the innermost reading on the thread closes, and leaves the record
// packed, so that threads reading the same records never write to them.
// Readings nest: a painter opens one for its whole picture and one for each
// element it paints, so that copies live no longer than what reads them.
// A recent copy is found again, in the innermost reading or the ones around
// it; else it is made anew. Copies go back to a free list the outermost
// reading releases.
class PackedRecordReading {
public:
    PackedRecordReading();
    ~PackedRecordReading();
    PackedRecordReading(const PackedRecordReading&) = delete;
    PackedRecordReading& operator=(const PackedRecordReading&) = delete;

    // The innermost reading open on this thread; null when none is.
    static PackedRecordReading* Innermost();
    // The packed slot's record as a copy that lives as long as this reading.
    // When memory runs out, the layout's reference record (its defaults)
    // stands in, so that readers need no failure path of their own, and
    // the reading notes it.
    void* CopyOf(const ElementRecord& slot);
    // True once a copy could not be made in this reading or in one opened
    // within it: what was read is then not the document, and the painter
    // ends in StatusNoMemory.
    bool RanOut() const { return ranOut_; }

private:
    struct Copy;
    static thread_local PackedRecordReading* innermost_;
    static thread_local Copy* spares_;
    PackedRecordReading* outer_;
    Copy* copies_ = nullptr;  // this reading's, newest first
    bool ranOut_ = false;
};

// A look at a slot's record that leaves a packed record packed and needs no
// memory: a pass over every record reads them without unpacking them all.
class PayloadPeek {
public:
    explicit PayloadPeek(const ElementRecord& slot);
    PayloadPeek(const PayloadPeek&) = delete;
    PayloadPeek& operator=(const PayloadPeek&) = delete;

    // The slot as it would be unpacked; its payload is valid while the peek is.
    const ElementRecord& Slot() const { return view_; }

private:
    ElementRecord view_;
    alignas(16) unsigned char record_[kLargestPackedRecord];
};

#endif
