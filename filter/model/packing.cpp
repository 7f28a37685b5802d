#include "model/packing.h"

#include "basalt.h"
#include "model/properties.h"
#include "svgflt/status.h"

#include <cassert>
#include <cstring>

// A packed record is one block of 64-bit words: the load's packing, the
// layout, a bit per word of the record (set where it differs from the
// reference record), then the differing words in order.
struct PayloadPacking {
    uint64_t* references[kPayloadLayoutCount];  // owned, made when a kind is first packed
    void* spare[kPayloadLayoutCount];           // owned: a record block given back, or null
    bool ranOut;
    bool readOnly;  // set by PackRecordsForReading: records are then only read
};

namespace {

constexpr size_t kWordBytes = sizeof(uint64_t);
constexpr size_t kHeaderWords = 2;

size_t WordCount(const PayloadLayout& layout) { return layout.size / kWordBytes; }
constexpr size_t BitmapWords(size_t words) { return (words + 63) / 64; }

bool Packable(const PayloadLayout& layout) {
    return layout.size % kWordBytes == 0 && layout.size <= kLargestPackedRecord;
}

// The kind's defaults and the property values a child of the start values
// holds: what most records of the kind keep in most words.
const uint64_t* ReferenceFor(PayloadPacking* packing, PayloadLayoutId id) {
    if (packing->references[id]) return packing->references[id];
    const PayloadLayout& layout = PayloadLayoutFor(id);
    auto* reference = static_cast<uint64_t*>(BASALT_ALLOC_ZEROED(1, layout.size));
    if (!reference) {
        packing->ranOut = true;
        return nullptr;
    }
    layout.setDefaults(reference);
    if (PresentationProperties* properties = RecordProperties(layout, reference)) SetTypicalChildValues(properties);
    packing->references[id] = reference;
    return reference;
}

// The header's second word: the layout, and whether the record names other
// elements (so that a pass looking for references can pass over the rest
// without decoding them).
constexpr uint64_t kLayoutMask = 0xFFFF'FFFF;
constexpr uint64_t kNamesOthers = uint64_t{1} << 32;

struct PackedView {
    PayloadPacking* packing;
    PayloadLayoutId layout;
    bool namesOthers;
    const uint64_t* bitmap;
    const uint64_t* words;
};

PackedView ViewOf(const void* payload) {
    const auto* block = static_cast<const uint64_t*>(payload);
    PackedView view;
    std::memcpy(&view.packing, &block[0], sizeof view.packing);
    view.layout = static_cast<PayloadLayoutId>(block[1] & kLayoutMask);
    view.namesOthers = (block[1] & kNamesOthers) != 0;
    view.bitmap = block + kHeaderWords;
    view.words = view.bitmap + BitmapWords(WordCount(PayloadLayoutFor(view.layout)));
    return view;
}

// Writes the whole record into record (the layout's size).
void Decode(const PackedView& view, void* record) {
    const PayloadLayout& layout = PayloadLayoutFor(view.layout);
    auto* out = static_cast<uint64_t*>(record);
    std::memcpy(out, view.packing->references[view.layout], layout.size);
    const size_t words = WordCount(layout);
    const uint64_t* next = view.words;
    for (size_t group = 0; group < BitmapWords(words); ++group) {
        for (uint64_t bits = view.bitmap[group]; bits; bits &= bits - 1)
            out[group * 64 + static_cast<size_t>(__builtin_ctzll(bits))] = *next++;
    }
}

// Sets bit i of bits for each word i in which record and reference differ.
// Two words are compared at a time, in a vector register where the target
// has one: a record is over a hundred words, and this runs for every
// element of a document.
void MarkDifferingWords(const uint64_t* record, const uint64_t* reference, size_t words, uint64_t* bits) {
    typedef uint64_t Pair __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 2 <= words; i += 2) {
        Pair a, b;
        std::memcpy(&a, record + i, sizeof a);
        std::memcpy(&b, reference + i, sizeof b);
        const Pair differ = a != b;  // all ones in each lane that differs
        const uint64_t two = (differ[0] & 1u) | (differ[1] & 2u);
        bits[i / 64] |= two << (i % 64);
    }
    for (; i < words; ++i) bits[i / 64] |= uint64_t{record[i] != reference[i]} << (i % 64);
}

}  // namespace

int32_t StartPayloadPacking(ParseContext* context) {
    if (!context) return StatusMissingArgument;
    if (context->packing) return StatusSuccess;
    context->packing = static_cast<PayloadPacking*>(BASALT_ALLOC_ZEROED(1, sizeof(PayloadPacking)));
    return context->packing ? StatusSuccess : StatusNoMemory;
}

void* TakeRecordBlock(PayloadPacking* packing, PayloadLayoutId layout, bool zeroed) {
    const size_t size = PayloadLayoutFor(layout).size;
    void* block = packing ? packing->spare[layout] : nullptr;
    if (!block) return zeroed ? BASALT_ALLOC_ZEROED(1, size) : BASALT_ALLOC(1, size);
    packing->spare[layout] = nullptr;
    if (zeroed) std::memset(block, 0, size);
    return block;
}

void GiveBackRecordBlock(PayloadPacking* packing, PayloadLayoutId layout, void* block) {
    if (packing && !packing->spare[layout]) {
        packing->spare[layout] = block;
        return;
    }
    BASALT_FREE(block);
}

void ReleasePayloadPacking(ParseContext* context) {
    if (!context || !context->packing) return;
    for (void* block : context->packing->spare) BASALT_FREE(block);
    for (uint64_t* reference : context->packing->references) BASALT_FREE(reference);
    BASALT_FREE(context->packing);
    context->packing = nullptr;
}

void PackPayload(ParseContext* context, ElementRecord* slot) {
    if (!context || !context->packing || !slot || !slot->payload || slot->packed) return;
    if (slot->kind >= kElementKindCount) return;
    const PayloadLayoutId id = PayloadLayoutOfKind(slot->kind);
    const PayloadLayout& layout = PayloadLayoutFor(id);
    if (!Packable(layout)) return;
    const uint64_t* reference = ReferenceFor(context->packing, id);
    if (!reference) return;

    const auto* record = static_cast<const uint64_t*>(slot->payload);
    const size_t words = WordCount(layout);
    const size_t bitmapWords = BitmapWords(words);
    // One pass finds the differing words; the copy then visits only those.
    uint64_t differs[BitmapWords(kLargestPackedRecord / kWordBytes)] = {};
    MarkDifferingWords(record, reference, words, differs);
    size_t differing = 0;
    for (size_t group = 0; group < bitmapWords; ++group)
        differing += static_cast<size_t>(__builtin_popcountll(differs[group]));
    const size_t packedWords = kHeaderWords + bitmapWords + differing;
    // A record that would shrink by less than a quarter is not worth the
    // unpacking.
    if (packedWords * 4 > words * 3) return;

    auto* block = static_cast<uint64_t*>(BASALT_ALLOC(packedWords, kWordBytes));
    if (!block) {
        context->packing->ranOut = true;
        return;
    }
    std::memcpy(&block[0], &context->packing, sizeof context->packing);
    const char* named[kMostReferencedIds];
    block[1] = static_cast<uint64_t>(id) | (ReferencedIds(*slot, named) ? kNamesOthers : 0);
    uint64_t* bitmap = block + kHeaderWords;
    uint64_t* stored = bitmap + bitmapWords;
    for (size_t group = 0; group < bitmapWords; ++group) {
        bitmap[group] = differs[group];
        for (uint64_t bits = differs[group]; bits; bits &= bits - 1)
            *stored++ = record[group * 64 + static_cast<size_t>(__builtin_ctzll(bits))];
    }
    // The owned members now belong to the packed block.
    GiveBackRecordBlock(context->packing, id, slot->payload);
    slot->payload = block;
    slot->packed = 1;
}

bool UnpackPayload(ElementRecord* slot) {
    if (!slot->packed) return true;
    const PackedView view = ViewOf(slot->payload);
    assert(!view.packing->readOnly && "records read from several threads are read through a PackedRecordReading");
    void* record = TakeRecordBlock(view.packing, view.layout, false);
    if (!record) {
        view.packing->ranOut = true;
        return false;
    }
    Decode(view, record);
    BASALT_FREE(slot->payload);
    slot->payload = record;
    slot->packed = 0;
    return true;
}

void ReleasePackedPayload(ElementRecord* slot) {
    if (!slot->packed) return;
    const PackedView view = ViewOf(slot->payload);
    const PayloadLayout& layout = PayloadLayoutFor(view.layout);
    alignas(16) unsigned char record[kLargestPackedRecord];
    Decode(view, record);
    ReleaseRecordMembers(layout, record);
    BASALT_FREE(slot->payload);
    slot->payload = nullptr;
    slot->packed = 0;
}

bool MayNameOtherElements(const ElementRecord& slot) {
    return !slot.packed || ViewOf(slot.payload).namesOthers;
}

bool PayloadPackingRanOut(const ParseContext* context) {
    return context && context->packing && context->packing->ranOut;
}

PayloadPeek::PayloadPeek(const ElementRecord& slot) : view_(slot) {
    if (!slot.packed) return;
    Decode(ViewOf(slot.payload), record_);
    view_.payload = record_;
    view_.packed = 0;
}

void PackRecordsForReading(ParseContext* context) {
    if (!context || !context->packing) return;
    for (int32_t i = 0; i < context->elementCount; ++i) PackPayload(context, &context->elements[i]);
    context->packing->readOnly = true;
}

void* ReadablePayload(ElementRecord* slot) {
    if (!slot || !slot->payload) return nullptr;
    if (!slot->packed) return slot->payload;
    if (PackedRecordReading* reading = PackedRecordReading::Innermost()) return reading->CopyOf(*slot);
    return UnpackPayload(slot) ? slot->payload : nullptr;
}

// ---- Reading packed records without unpacking them ----

struct PackedRecordReading::Copy {
    Copy* next;
    const void* packed;  // the packed block it was decoded from
    alignas(16) unsigned char record[kLargestPackedRecord];
};

// Copies the thread's readings have closed wait in spares_ for the next
// ones to reuse (a kilobyte is a size malloc serves slowly); the outermost
// reading frees them.
thread_local PackedRecordReading* PackedRecordReading::innermost_ = nullptr;
thread_local PackedRecordReading::Copy* PackedRecordReading::spares_ = nullptr;

namespace {

// A reading looks this far back among its copies and then its outer
// readings' (which outlive it), newest first: an element's reads come close
// together, and its parent's record was read by the reading just outside,
// while a reading held open over a long list of children would otherwise
// search all their copies for each one. A copy not found is made again.
constexpr int kCopiesSearched = 32;

}  // namespace

PackedRecordReading::PackedRecordReading() : outer_(innermost_) { innermost_ = this; }

PackedRecordReading::~PackedRecordReading() {
    while (copies_) {
        Copy* next = copies_->next;
        copies_->next = spares_;
        spares_ = copies_;
        copies_ = next;
    }
    innermost_ = outer_;
    if (outer_) {
        outer_->ranOut_ = outer_->ranOut_ || ranOut_;
        return;
    }
    while (spares_) {
        Copy* next = spares_->next;
        BASALT_FREE(spares_);
        spares_ = next;
    }
}

PackedRecordReading* PackedRecordReading::Innermost() { return innermost_; }

void* PackedRecordReading::CopyOf(const ElementRecord& slot) {
    int searched = 0;
    for (const PackedRecordReading* reading = this; reading && searched < kCopiesSearched; reading = reading->outer_)
        for (Copy* copy = reading->copies_; copy && searched < kCopiesSearched; copy = copy->next, ++searched)
            if (copy->packed == slot.payload) return copy->record;
    const PackedView view = ViewOf(slot.payload);
    Copy* copy = spares_;
    if (copy) {
        spares_ = copy->next;
    } else {
        copy = static_cast<Copy*>(BASALT_ALLOC(1, sizeof(Copy)));
        if (!copy) {
            ranOut_ = true;
            return view.packing->references[view.layout];
        }
    }
    Decode(view, copy->record);
    copy->packed = slot.payload;
    copy->next = copies_;
    copies_ = copy;
    return copy->record;
}
