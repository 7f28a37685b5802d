// The drawing's store: lifecycle, layers, groups, objects, links, state.
#include "geometry.h"
#include "store.h"
#include "tracery_internal.h"

#include <cstring>

namespace tracery {

// Null both for a null drawing and for one that was never initialised or has been freed, so the
// single check that entry points make on the result covers all three cases.
Store* StoreOf(const VectorHandle* drawing) {
    return drawing ? static_cast<Store*>(drawing->impl) : nullptr;
}

// The pointer leads into store.objects and holds only until the next object is added, since growth
// may move the array. Id 0 means no object and must be turned away before the subtraction.
StoredObject* FindObject(Store& store, uint32_t id) {
    return id == 0 || id > store.objects.size() ? nullptr : &store.objects[id - 1];
}

namespace {

// The top byte of a reference must equal the tag, and the rest is a number counted from 1. With
// kGroupTag, 0x4700000000000002 gives containers[1], while a layer's reference or a number past
// the end gives null. As with FindObject, the pointer lasts only until the list grows.
Container* FindContainer(Vec<Container>& containers, TraceryRef reference, uint64_t tag) {
    if ((reference & kTagMask) != tag) return nullptr;
    const uint64_t number = reference & ~kTagMask;
    if (number == 0 || number > containers.size()) return nullptr;
    return &containers[number - 1];
}

void CopyName(char16_t (&to)[64], const char16_t (&from)[64]) {
    std::memcpy(to, from, sizeof(to));
    // The source may fill all 64 units without a terminator; the last one is given up for it, so a
    // name keeps at most 63.
    to[63] = 0;
}

// Makes a layer when none is active, even if layers exist, because TraceryAddLayer does not
// activate what it adds. After two such layers the one begun here is number 3.
Container& ActiveLayer(Store& store) {
    if (store.activeLayer == 0) {
        Container layer;
        layer.number = static_cast<uint32_t>(store.layers.size() + 1);
        store.layers.push_back(std::move(layer));
        // Set only after push_back has succeeded: if that throws, activeLayer is still 0, and
        // AddInto can tell from this that there is no new layer to remove.
        store.activeLayer = store.layers.back().number;
    }
    return store.layers[store.activeLayer - 1];
}

// Up to three instance ids ride in the reference, outermost first, so that
// TraceryGetObject hands out a grouped object as its instances place it.
constexpr int kRefInstances = 3;
constexpr size_t kFirstContainerRoom = 8;

// The kind is passed in because a placed object may differ in kind from its stored record. The
// layer is passed too: a walk gives the layer it started from, even for grouped objects, whose own
// layer field is 0.
void FillRef(const StoredObject& object, uint32_t kind, const uint32_t* instances, int count, uint32_t layer,
             ObjectRef* out) {
    std::memset(out, 0, sizeof(*out));
    out->size = sizeof(ObjectRef);
    out->kind = kind;
    out->id = object.id;
    out->group = object.group;
    out->layer = layer;
    if (count > kRefInstances) count = kRefInstances;
    // AddInto passes a null array with a count of 0, hence the guard. Unused slots keep the zero
    // from the memset, which RefInstances takes as the end of the list.
    if (count > 0) std::memcpy(out->reserved, instances, sizeof(uint32_t) * static_cast<size_t>(count));
}

// Object ids start at 1, so the first zero ends the list: {7, 12, 0} counts 2. A reference filled
// by AddInto counts 0 and so stands for the object as stored.
int RefInstances(const ObjectRef& reference, uint32_t instances[kRefInstances]) {
    std::memcpy(instances, reference.reserved, sizeof(uint32_t) * kRefInstances);
    int count = 0;
    while (count < kRefInstances && instances[count]) ++count;
    return count;
}

// True when group `placed`, or a group it places through its instances,
// is `target`. Nesting is bounded; a chain deeper than the bound counts as
// reaching the target, so that it is refused too.
bool PlacesGroup(Store& store, const Container& placed, const Container& target, int depth) {
    // The comparison is by address, which works because both containers are elements of
    // store.groups and no group is added during the search.
    if (&placed == &target || depth >= kMaxInstanceDepth) return true;
    for (uint32_t id : placed.objects) {
        const StoredObject* object = FindObject(store, id);
        if (!object || object->record->kind != GroupInstanceObjectKind) continue;
        const Container* inner =
            FindGroup(store, reinterpret_cast<const GroupInstanceObject*>(object->record)->group);
        if (inner && PlacesGroup(store, *inner, target, depth + 1)) return true;
    }
    return false;
}

// An instance must name a group, and one inside a group must not place
// that group again (directly or further down), which would never end.
int32_t CheckReferences(Store& store, const Container* into, uint32_t kind, const void* record) {
    if (kind != GroupInstanceObjectKind) return kOk;
    const auto* instance = static_cast<const GroupInstanceObject*>(record);
    const Container* placed = FindGroup(store, instance->group);
    if (!placed) return kBadRecord;
    // Suppose group A holds an instance of B. Adding an instance of A to B searches A, meets B and
    // is refused. Top-level instances skip the search, since no group can place a layer.
    if (into && PlacesGroup(store, *placed, *into, 0)) return kBadRecord;
    return kOk;
}

// Shared by the two add entry points; a null group means the active layer. The record is checked
// and copied before either list is touched, so failures up to that point have nothing to undo. The
// caller keeps its own record, and the store owns the copy.
int32_t AddInto(VectorHandle* drawing, Container* group, uint32_t kind, const void* record, ObjectRef* out) {
    Store* store = StoreOf(drawing);
    if (!store || !record) return kMissingArgument;
    int32_t status = ValidateRecord(kind, record);
    if (status == kOk) status = CheckReferences(*store, group, kind, record);
    if (status != kOk) return status;
    // The new id is the size plus one; at UINT32_MAX that would wrap to 0, the id that means no
    // object.
    if (store->objects.size() >= UINT32_MAX) return kNoMemory;  // ids used up
    // Counting up before the add has succeeded costs at most a needless new measurement of the
    // extent.
    Changed(*store);

    ObjectHeader* copy = nullptr;
    status = NewRecordCopy(kind, record, &copy);
    if (status != kOk) return status;

    StoredObject object;
    // Must match the position the object is about to take, because FindObject computes the index
    // from the id.
    object.id = static_cast<uint32_t>(store->objects.size() + 1);
    object.record = copy;
    // Fixed at the time of adding: a later TracerySetState affects only objects added after it.
    object.clipMode = store->state.clipMode;
    // Noted before ActiveLayer can begin a layer, so that the failure path knows whether the layer
    // is this call's own.
    const bool hadLayer = store->activeLayer != 0;
    try {
        Container& container = group ? *group : ActiveLayer(*store);
        if (group)
            object.group = group->number;
        else
            object.layer = container.number;
        // Most groups hold a few objects: room for several at once spares
        // a large document's groups the growths from one, two and four.
        if (container.objects.capacity() == 0) container.objects.reserve(kFirstContainerRoom);
        // The id goes in first and is taken back if storing the object fails. Left behind, it
        // would name whichever object next received that id, and the container would draw that one
        // as well.
        container.objects.push_back(object.id);
        try {
            store->objects.push_back(std::move(object));
        } catch (...) {
            container.objects.pop_back();
            throw;
        }
    } catch (const std::bad_alloc&) {
        // Until the object is in the store, nothing else owns the copy: StoredObject holds a plain
        // pointer and does not release it.
        DeleteRecord(copy);
        // A failed add leaves the drawing as it was, without the default
        // layer it may have begun.
        if (!group && !hadLayer && store->activeLayer) {
            // The layer begun by this call is the last in the list, so removing the last element
            // removes just that one.
            store->layers.pop_back();
            store->activeLayer = 0;
        }
        return kNoMemory;
    }
    // Read back from the store because the local object has been moved from.
    const StoredObject& stored = store->objects.back();
    if (out) FillRef(stored, stored.record->kind, nullptr, 0, stored.layer, out);
    return kOk;
}

// Resolves a reference to its stored object, refusing one of another drawing
// or a zeroed one.
int32_t Resolve(VectorHandle* drawing, const ObjectRef* reference, StoredObject** out) {
    Store* store = StoreOf(drawing);
    if (!store || !reference) return kMissingArgument;
    StoredObject* object = FindObject(*store, reference->id);
    if (!object) return kBadRecord;
    *out = object;
    return kOk;
}

// The group instances through which an object is reached, outermost first.
struct WalkFrame {
    bool drawnOnly = false;
    uint32_t layer = 0;
    int depth = 0;
    uint32_t instances[kMaxInstanceDepth] = {};
};

// Walks one layer or group. Containers are read by index on every step, so a
// visitor that adds objects, layers or groups leaves the walk sound.
template <typename Visit>
int32_t WalkContainer(Store& store, bool isGroup, size_t index, const WalkFrame& frame, Visit& visit) {
    for (size_t i = 0;; ++i) {
        const Vec<Container>& containers = isGroup ? store.groups : store.layers;
        // The size is read afresh at each step, so objects that a visitor appends to this
        // container are visited in the same walk.
        if (i >= containers[index].objects.size()) break;
        const StoredObject* object = FindObject(store, containers[index].objects[i]);
        if (!object) continue;
        if (object->record->kind == GroupInstanceObjectKind) {
            // An instance stands for the objects of its group; nesting deeper
            // than the bound (which includes a group placing itself) is skipped.
            const auto* instance = reinterpret_cast<const GroupInstanceObject*>(object->record);
            const Container* group = FindGroup(store, instance->group);
            // The depth test also protects the array: instances has kMaxInstanceDepth slots, and
            // the write below uses index 15 at most.
            if (!group || frame.depth >= kMaxInstanceDepth) continue;
            // A hidden instance draws nothing; enumeration still lists its objects.
            if (frame.drawnOnly && (instance->header.flags & (TRACERY_FLAG_HIDDEN | TRACERY_FLAG_CLIP_MEMBER)))
                continue;
            // Each nested walk gets its own copy of the frame, so the objects that follow the
            // instance still see the path of their own level.
            WalkFrame inner = frame;
            inner.instances[inner.depth++] = object->id;
            int32_t status = WalkContainer(store, true, group->number - 1, inner, visit);
            if (status != kOk) return status;
            continue;
        }
        // Any status other than kOk ends the whole walk and is handed up through every level to
        // the caller.
        int32_t status = visit(*object, frame);
        if (status != kOk) return status;
    }
    return kOk;
}

// Instance ids may come from a caller's reference, so an id that names no object, or an object of
// another kind, gives null and is passed over by the callers.
const GroupInstanceObject* InstanceRecord(Store& store, uint32_t id) {
    const StoredObject* object = FindObject(store, id);
    if (!object || object->record->kind != GroupInstanceObjectKind) return nullptr;
    return reinterpret_cast<const GroupInstanceObject*>(object->record);
}

// Lets WithPlacedRecord use the stored record directly, sparing a deep copy when every instance on
// the path leaves its group where it is.
bool NeedsPlacement(Store& store, const uint32_t* instances, int count) {
    for (int i = 0; i < count; ++i) {
        const GroupInstanceObject* instance = InstanceRecord(store, instances[i]);
        if (instance && !IsIdentityPlacement(*instance)) return true;
    }
    return false;
}

// A copy of a grouped object as its instances place it, innermost first.
int32_t PlacedCopy(Store& store, const StoredObject& object, const uint32_t* instances, int count,
                   ObjectHeader** out) {
    int32_t status = NewRecordCopy(object.record->kind, object.record, out);
    // For instances {5, 9}, where 9 lies in the group that 5 places, 9 is applied first and 5 to
    // its result. PlaceRecord receives the address of the pointer, so later steps and the caller
    // go on with whatever record it leaves there.
    for (int i = count - 1; i >= 0 && status == kOk; --i) {
        const GroupInstanceObject* instance = InstanceRecord(store, instances[i]);
        if (instance) status = PlaceRecord(*instance, out);
    }
    if (status != kOk) {
        DeleteRecord(*out);
        *out = nullptr;
    }
    return status;
}

// Runs use on the object as drawn: the stored record, or a placed copy.
template <typename Use>
int32_t WithPlacedRecord(Store& store, const StoredObject& object, const uint32_t* instances, int count, Use&& use) {
    // The record may be the store's own or a temporary copy that is deleted once use returns, so
    // use must neither change it nor keep the pointer.
    if (!NeedsPlacement(store, instances, count)) return use(object.record);
    ObjectHeader* copy = nullptr;
    int32_t status = PlacedCopy(store, object, instances, count, &copy);
    if (status != kOk) return status;
    status = use(copy);
    DeleteRecord(copy);
    return status;
}

// Layers are walked in the order they were added. Groups are reached only through their instances:
// a group placed twice has its objects visited twice, and one never placed is not visited.
template <typename Visit>
int32_t WalkDrawing(Store& store, bool drawnOnly, Visit&& visit) {
    for (size_t i = 0; i < store.layers.size(); ++i) {
        WalkFrame frame;
        frame.drawnOnly = drawnOnly;
        frame.layer = store.layers[i].number;
        int32_t status = WalkContainer(store, false, i, frame, visit);
        if (status != kOk) return status;
    }
    return kOk;
}

}  // namespace

Container* FindGroup(Store& store, TraceryRef reference) {
    return FindContainer(store.groups, reference, kGroupTag);
}

// Objects inside hidden or clip-member instances are left out, but the flags of an object itself
// are for the visitor to check. The record may be a temporary copy, so the visitor must not keep
// it after returning.
int32_t WalkDrawnObjects(const VectorHandle* drawing, DrawnObjectVisitor visitor, void* user) {
    Store* store = StoreOf(drawing);
    if (!store || !visitor) return kMissingArgument;
    return Guarded([&] {
        return WalkDrawing(*store, true, [&](const StoredObject& object, const WalkFrame& frame) {
            return WithPlacedRecord(*store, object, frame.instances, frame.depth, [&](const ObjectHeader* record) {
                DrawnObject drawn{record, object.id, object.clipMode, object.fillRule};
                return visitor(drawn, user);
            });
        });
    });
}

}  // namespace tracery

using namespace tracery;

extern "C" {

TRACERY_API int32_t TraceryInit(VectorHandle* drawing) {
    if (!drawing) return kMissingArgument;
    if (drawing->impl) return kBadRecord;  // already initialised: its contents would be lost
    void* block = BASALT_ALLOC(1, sizeof(Store));
    if (!block) return kNoMemory;
    // Built in place in a Basalt block, which is why TraceryFree calls the destructor itself
    // before giving the block back.
    Store* store = new (block) Store();
    store->state.size = sizeof(DrawingState);
    store->state.clipMode = TRACERY_CLIP_REPLACE;
    drawing->impl = store;
    return kOk;
}

TRACERY_API int32_t TraceryFree(VectorHandle* drawing) {
    Store* store = StoreOf(drawing);
    if (!drawing) return kMissingArgument;
    // A drawing never initialised, or already freed, has nothing to release and counts as success;
    // only a null handle is an error.
    if (!store) return kOk;
    // The store holds records and kept outlines as plain pointers, which its destructor would not
    // release, so both lists are emptied of their blocks first.
    for (StoredObject& object : store->objects) DeleteRecord(object.record);
    for (Outline* outline : store->keptOutlines) {
        TraceryFreePolyDraw(outline);
        BASALT_FREE(outline);
    }
    if (store->attachment && store->releaseAttachment) store->releaseAttachment(store->attachment);
    store->~Store();
    BASALT_FREE(store);
    // Allows a second TraceryFree to do nothing and TraceryInit to be called again on the same
    // handle.
    drawing->impl = nullptr;
    return kOk;
}

TRACERY_API int32_t TracerySetBackground(VectorHandle* drawing, uint32_t value) {
    if (!StoreOf(drawing)) return kMissingArgument;
    drawing->backgroundSet = 1;
    drawing->backgroundValue = value;
    return kOk;
}

TRACERY_API int32_t TracerySetDocumentFrame(VectorHandle* drawing, const TraceryFrame* frame) {
    Store* store = StoreOf(drawing);
    if (!store || !frame) return kMissingArgument;
    store->documentFrame = *frame;
    return kOk;
}

TRACERY_API int32_t TraceryGetDocumentFrame(const VectorHandle* drawing, TraceryFrame* frame) {
    Store* store = StoreOf(drawing);
    if (!store || !frame) return kMissingArgument;
    *frame = store->documentFrame;
    return kOk;
}

TRACERY_API int32_t TracerySetAttachment(VectorHandle* drawing, void* attachment, TraceryReleaseFn release) {
    Store* store = StoreOf(drawing);
    if (!store) return kMissingArgument;
    // Setting the same pointer again only replaces its release function; releasing it here would
    // leave the store holding a dead attachment. A null attachment releases the old one and leaves
    // none.
    if (store->attachment && store->releaseAttachment && store->attachment != attachment)
        store->releaseAttachment(store->attachment);
    store->attachment = attachment;
    store->releaseAttachment = release;
    return kOk;
}

TRACERY_API void* TraceryGetAttachment(const VectorHandle* drawing) {
    Store* store = StoreOf(drawing);
    return store ? store->attachment : nullptr;
}

// On success the answer is the unit itself rather than kOk; failures can be told apart by their
// negative status.
TRACERY_API int32_t TraceryGetUnits(VectorHandle* drawing, UnitRecord* units) {
    if (!StoreOf(drawing) || !units) return kMissingArgument;
    std::memset(units, 0, sizeof(*units));
    units->size = sizeof(UnitRecord);
    units->unit = TRACERY_UNIT_PIXEL;
    return static_cast<int32_t>(units->unit);
}

// The new layer does not become active: objects go to it only after TracerySetActiveLayer. The
// third layer's reference is 0x4C00000000000003.
TRACERY_API int32_t TraceryAddLayer(VectorHandle* drawing, const LayerDescriptor* layer, TraceryRef* out,
                                    uint32_t) {
    Store* store = StoreOf(drawing);
    if (!store || !layer || !out) return kMissingArgument;
    if (layer->size != sizeof(LayerDescriptor)) return kBadRecord;
    Changed(*store);
    return Guarded([&] {
        Container added;
        added.number = static_cast<uint32_t>(store->layers.size() + 1);
        CopyName(added.name, layer->name);
        store->layers.push_back(std::move(added));
        *out = kLayerTag | store->layers.back().number;
        return kOk;
    });
}

TRACERY_API int32_t TraceryAddGroup(VectorHandle* drawing, const GroupDescriptor* group, TraceryRef* out,
                                    uint32_t) {
    Store* store = StoreOf(drawing);
    if (!store || !group || !out) return kMissingArgument;
    if (group->size != sizeof(GroupDescriptor)) return kBadRecord;
    Changed(*store);
    return Guarded([&] {
        Container added;
        added.number = static_cast<uint32_t>(store->groups.size() + 1);
        CopyName(added.name, group->name);
        store->groups.push_back(std::move(added));
        *out = kGroupTag | store->groups.back().number;
        return kOk;
    });
}

TRACERY_API int32_t TracerySetActiveLayer(VectorHandle* drawing, TraceryRef layer) {
    Store* store = StoreOf(drawing);
    if (!store) return kMissingArgument;
    Container* found = FindContainer(store->layers, layer, kLayerTag);
    if (!found) return kBadRecord;
    store->activeLayer = found->number;
    return kOk;
}

TRACERY_API int32_t TraceryAddObject(VectorHandle* drawing, void* reserved, uint32_t kind, const void* record,
                                     ObjectRef* out) {
    if (reserved) return kBadRecord;
    return Guarded([&] { return AddInto(drawing, nullptr, kind, record, out); });
}

TRACERY_API int32_t TraceryAddObjectToGroup(VectorHandle* drawing, TraceryRef group, uint32_t kind,
                                            const void* record, ObjectRef* out) {
    Store* store = StoreOf(drawing);
    if (!store) return kMissingArgument;
    Container* target = FindGroup(*store, group);
    if (!target) return kBadRecord;
    // The target pointer stays good throughout AddInto, which adds no groups and so cannot move
    // the list it points into.
    return Guarded([&] { return AddInto(drawing, target, kind, record, out); });
}

TRACERY_API int32_t TracerySetObjectLink(VectorHandle* drawing, const ObjectRef* object, const LinkRecord* link) {
    if (!StoreOf(drawing) || !object || !link) return kMissingArgument;
    // The builder links every element of an anchor, also those that made no
    // object; a zeroed reference names nothing and is accepted as such.
    if (object->id == 0) return kOk;
    StoredObject* stored = nullptr;
    int32_t status = Resolve(drawing, object, &stored);
    if (status != kOk) return status;
    return Guarded([&] {
        // The text need not be terminated: the count stops at the array's end if no zero comes
        // before it. Empty text clears an earlier link.
        size_t length = 0;
        const size_t capacity = sizeof(link->text) / sizeof(link->text[0]);
        while (length < capacity && link->text[length]) ++length;
        stored->link.assign(link->text, length);
        return kOk;
    });
}

// Null stands for an unresolved reference as well as for an object without a link. The text
// belongs to the store, and setting the link again or adding an object may invalidate the pointer,
// so copy it if it must last.
TRACERY_API const char16_t* TraceryGetObjectLink(VectorHandle* drawing, const ObjectRef* object) {
    StoredObject* stored = nullptr;
    if (Resolve(drawing, object, &stored) != kOk || stored->link.empty()) return nullptr;
    return stored->link.c_str();
}

TRACERY_API int32_t TracerySetObjectFillRule(VectorHandle* drawing, const ObjectRef* object, uint32_t fillRule) {
    if (!StoreOf(drawing) || !object) return kMissingArgument;
    if (fillRule != TRACERY_FILL_EVENODD && fillRule != TRACERY_FILL_NONZERO) return kBadRecord;
    // Accepted as in TracerySetObjectLink, though only after the rule itself has been checked. The
    // getter below does refuse a zeroed reference, having no rule to answer.
    if (object->id == 0) return kOk;
    StoredObject* stored = nullptr;
    int32_t status = Resolve(drawing, object, &stored);
    if (status != kOk) return status;
    stored->fillRule = fillRule;
    return kOk;
}

TRACERY_API int32_t TraceryGetObjectFillRule(VectorHandle* drawing, const ObjectRef* object, uint32_t* fillRule) {
    if (!fillRule) return kMissingArgument;
    StoredObject* stored = nullptr;
    int32_t status = Resolve(drawing, object, &stored);
    if (status != kOk) return status;
    *fillRule = stored->fillRule;
    return kOk;
}

TRACERY_API int32_t TraceryEnumObjects(VectorHandle* drawing, TraceryEnumCallback callback, void* user,
                                       uint32_t) {
    Store* store = StoreOf(drawing);
    if (!store || !callback) return kMissingArgument;
    return Guarded([&] {
        return WalkDrawing(*store, false, [&](const StoredObject& object, const WalkFrame& frame) {
            // A placement may change the kind (a turned rectangle is a polygon).
            uint32_t kind = object.record->kind;
            int32_t status = WithPlacedRecord(*store, object, frame.instances, frame.depth,
                                              [&](const ObjectHeader* record) {
                                                  kind = record->kind;
                                                  return kOk;
                                              });
            if (status != kOk) return status;
            ObjectRef reference;
            FillRef(object, kind, frame.instances, frame.depth, frame.layer, &reference);
            // The reference is a local copy and the stored object is not read after this call, so
            // the callback may add objects even though that can move the store's array.
            return callback(drawing, &reference, user);
        });
    });
}

// On success the caller owns what the filled record points to and releases it with
// TraceryFreeObjectRecord, as TraceryGetTextExtent does. For an enumerated object, ask for the
// kind given in its reference, which already allows for placement.
TRACERY_API int32_t TraceryGetObject(VectorHandle* drawing, const ObjectRef* object, uint32_t kind, void* record) {
    if (!record) return kMissingArgument;
    StoredObject* stored = nullptr;
    int32_t status = Resolve(drawing, object, &stored);
    if (status != kOk) return status;
    // The record is sized for the kind asked for; an object whose kind has
    // changed (a turned rectangle is a polygon) is not written into it.
    Store& store = *StoreOf(drawing);
    uint32_t instances[kRefInstances];
    const int count = RefInstances(*object, instances);
    return Guarded([&] {
        return WithPlacedRecord(store, *stored, instances, count, [&](const ObjectHeader* source) {
            if (source->kind != kind) return kBadRecord;
            return DeepCopyRecord(kind, source, record);
        });
    });
}

TRACERY_API int32_t TraceryGetState(VectorHandle* drawing, DrawingState* state) {
    Store* store = StoreOf(drawing);
    if (!store || !state) return kMissingArgument;
    *state = store->state;
    return kOk;
}

// Only the clip mode is checked; the other fields are stored as given.
TRACERY_API int32_t TracerySetState(VectorHandle* drawing, const DrawingState* state) {
    Store* store = StoreOf(drawing);
    if (!store || !state) return kMissingArgument;
    if (state->clipMode != TRACERY_CLIP_REPLACE && state->clipMode != TRACERY_CLIP_ADD) return kBadRecord;
    store->state = *state;
    // The caller's size field is not relied on: the store writes its own, so TraceryGetState
    // reports the true size.
    store->state.size = sizeof(DrawingState);
    return kOk;
}

}  // extern "C"
