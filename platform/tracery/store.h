// The object store behind VectorHandle.impl, shared by the files of the
// library that read or change stored objects.
#ifndef TRACERY_STORE_H
#define TRACERY_STORE_H

#include "basalt_allocator.hpp"
#include "tracery.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace tracery {

constexpr int32_t kOk = 1;
constexpr int32_t kNoMemory = -1;
constexpr int32_t kBadRecord = -9;
constexpr int32_t kMissingArgument = -13;

template <typename T>
using Vec = std::vector<T, basalt::Allocator<T>>;
using U16String = std::basic_string<char16_t, std::char_traits<char16_t>, basalt::Allocator<char16_t>>;

// Layer and group references carry their sort in the high word so that one
// cannot be mistaken for the other.
constexpr uint64_t kLayerTag = 0x4C00000000000000ull;
constexpr uint64_t kGroupTag = 0x4700000000000000ull;
constexpr uint64_t kTagMask = 0xFF00000000000000ull;

// Group instances may sit inside groups; this bounds how deep placing a
// group inside a group may go before the walk stops (and refuses cycles).
constexpr int kMaxInstanceDepth = 16;

struct StoredObject {
    uint32_t id = 0;
    uint32_t layer = 0;     // layer number of a top-level object, else 0
    uint32_t group = 0;     // group number of a grouped object, else 0
    uint32_t clipMode = TRACERY_CLIP_REPLACE; // drawing's clip combine mode when added
    uint32_t fillRule = TRACERY_FILL_NONZERO;  // TracerySetObjectFillRule, beside the record
    ObjectHeader* record = nullptr;  // deep copy owned by the store; kind in record->kind
    U16String link;
};

struct Container {
    uint32_t number = 0;
    char16_t name[64] = {};
    Vec<uint32_t> objects;  // object ids in drawing order
};

struct Store {
    Vec<Container> layers;
    Vec<Container> groups;
    // Ids are handed out one after another from 1 and objects are never
    // taken out, so the object with id n is objects[n - 1]: found without
    // hashing, and walked in the order made.
    Vec<StoredObject> objects;
    uint32_t activeLayer = 0;  // 0: none yet; the first top-level object makes layer 1
    DrawingState state{};
    Vec<Outline*> keptOutlines;  // outlines handed out by TraceryObjectToPath
    TraceryFrame documentFrame{};
    void* attachment = nullptr;
    TraceryReleaseFn releaseAttachment = nullptr;
    // Every change to what is drawn counts up (Changed), so that a drawing
    // unchanged since its extent was measured answers that extent again:
    // the builder closes a drawing and sets its view one call after the
    // other, and painting sets the view once more.
    uint64_t revision = 1;
    uint64_t measuredRevision = 0;  // 0: not measured
    VectorPoint measuredMin{}, measuredMax{};
};

// Called by every entry point that adds to what is drawn or moves it.
inline void Changed(Store& store) { ++store.revision; }

Store* StoreOf(const VectorHandle* drawing);
StoredObject* FindObject(Store& store, uint32_t id);
Container* FindGroup(Store& store, TraceryRef reference);

// ---- Records (records.cpp) ----

// Size of a record of the kind, 0 for a kind the library does not hold.
uint32_t RecordSize(uint32_t kind);
// Checks size, kind and the counts and pointers a record of the kind carries.
int32_t ValidateRecord(uint32_t kind, const void* record);
// Copies the record's bytes into destination (RecordSize bytes) and gives it
// its own copies of what the source points to. On failure destination
// points to nothing.
int32_t DeepCopyRecord(uint32_t kind, const void* source, void* destination);
// A new Basalt block holding a deep copy.
int32_t NewRecordCopy(uint32_t kind, const void* source, ObjectHeader** out);
// Releases what a record points to and clears the pointers.
void ReleaseRecordContents(uint32_t kind, void* record);
// Releases a block made by NewRecordCopy.
void DeleteRecord(ObjectHeader* record);

// Offsets of a kind's pen and brush, -1 when it has none.
int32_t PenOffset(uint32_t kind);
int32_t BrushOffset(uint32_t kind);
// True for the kinds whose geometry is a point array at 32 with its count at 40.
bool HasPointArray(uint32_t kind);

// Runs an entry point's body, turning exhaustion into status -1.
template <typename Body>
int32_t Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

}  // namespace tracery

#endif
