// Object records: sizes per kind, validation, deep copies and release.
#include "store.h"

#include <cstring>

namespace tracery {
namespace {

// What a record of each kind holds beyond its fixed bytes.
struct KindLayout {
    // Byte size of the whole record. LayoutOf reads 0 as a kind that has no record.
    uint32_t size;
    int16_t pen;      // offset of the VectorPen, -1 none
    int16_t brush;    // offset of the VectorBrush, -1 none
    bool points;      // VectorPoint array at 32, count at 40
    bool types;       // PointType array at 44 (paths)
};

// Kinds run from 0 to 19, and LayoutOf uses this as the bound before it indexes the table.
constexpr uint32_t kKindCount = 20;
// Indexed by kind, so the order of the rows matters. Wherever a row has both offsets, the brush
// follows the pen by 68 bytes: 88 + 68 = 156, 44 + 68 = 112, 60 + 68 = 128, 52 + 68 = 120. The
// path's pen sits at 52 rather than 44 because its types pointer takes the eight bytes before it.
constexpr KindLayout kLayouts[kKindCount] = {
    {0, -1, -1, false, false},      // 0
    {128, 60, -1, false, false},    // 1 point
    {156, 88, -1, false, false},    // 2 line
    {448, 88, 156, false, false},   // 3 rectangle
    {112, 44, -1, true, false},     // 4 polyline
    {112, 44, -1, true, false},     // 5 one cubic curve
    {408, 44, 112, true, false},    // 6 polygon
    {436, 60, 128, false, false},   // 7 ellipse
    {428, 60, 128, false, false},   // 8 circle
    {160, 60, -1, false, false},    // 9 open arc
    {160, 60, -1, false, false},    // 10 arc
    {452, 60, 128, false, false},   // 11 chord
    {452, 60, 128, false, false},   // 12 pie
    {412, 52, 120, true, true},     // 13 path
    {544, 88, 156, false, false},   // 14 text
    {376, -1, -1, false, false},    // 15 raster
    {0, -1, -1, false, false},      // 16 never held
    {488, -1, -1, false, false},    // 17 group instance
    {112, 44, -1, true, false},     // 18 curve points
    {112, 44, -1, true, false},     // 19 closed curve points
};
static_assert(sizeof(kLayouts) / sizeof(kLayouts[0]) == ClosedPolyBezierObjectKind + 1,
              "one layout per kind up to the last");
// The size column drives the header check, the allocation and the memmove of a copy, so a row that
// drifted from its struct would cut records short or run past them.
static_assert(kLayouts[PathObjectKind].size == sizeof(PathObject), "path size");
static_assert(kLayouts[TextObjectKind].size == sizeof(TextObject), "text size");
static_assert(kLayouts[RasterObjectKind].size == sizeof(RasterObject), "raster size");
static_assert(kLayouts[GroupInstanceObjectKind].size == sizeof(GroupInstanceObject), "instance size");
static_assert(kLayouts[ArcObjectKind].size == sizeof(ArcObject), "arc size");
static_assert(kLayouts[PieObjectKind].size == sizeof(ClosedArcObject), "closed arc size");
static_assert(kLayouts[EllipseObjectKind].size == sizeof(EllipseObject), "ellipse size");
static_assert(kLayouts[CircleObjectKind].size == sizeof(CircleObject), "circle size");

// Null for kinds 0 and 16, whose size is 0, and for 20 and above. Callers test for null before
// using the row.
const KindLayout* LayoutOf(uint32_t kind) {
    if (kind >= kKindCount || kLayouts[kind].size == 0) return nullptr;
    return &kLayouts[kind];
}

// The point array and count of kinds 4, 5, 6, 13, 18, 19 sit at the same place.
struct PointArrayView {
    // Present only to push the points to their shared offset.
    ObjectHeader header;
    VectorPoint* points;
    uint32_t count;
};
// Code that casts a record to PointArrayView relies on these offsets, so moving a field in one of
// the checked structs has to stop the build.
static_assert(offsetof(PointArrayView, points) == offsetof(PolylineObject, points), "points");
static_assert(offsetof(PointArrayView, points) == offsetof(PathObject, points), "path points");
static_assert(offsetof(PointArrayView, count) == offsetof(PolygonObject, count), "count");

// Counts UTF-16 units without the terminator, so a surrogate pair counts as two. The text must not
// be null.
size_t TextLength(const char16_t* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}

// A start point plus three points per segment gives 4, 7, 10 and so on. A count of 5 fails, since
// 4 % 3 is 1. A single point would pass the remainder test, which is why the lower bound of 4 is
// there; an empty curve is allowed.
bool CurveCountFits(uint32_t count) { return count == 0 || (count >= 4 && (count - 1) % 3 == 0); }

}  // namespace

// 0 doubles as the answer for a kind without a record, which TraceryFreeObjectRecord uses as its
// test of the kind.
uint32_t RecordSize(uint32_t kind) {
    const KindLayout* layout = LayoutOf(kind);
    return layout ? layout->size : 0;
}

// -1 covers both a kind without a pen and an unknown kind, so callers must check before adding it
// to a record's address.
int32_t PenOffset(uint32_t kind) {
    const KindLayout* layout = LayoutOf(kind);
    return layout ? layout->pen : -1;
}

int32_t BrushOffset(uint32_t kind) {
    const KindLayout* layout = LayoutOf(kind);
    return layout ? layout->brush : -1;
}

bool HasPointArray(uint32_t kind) {
    const KindLayout* layout = LayoutOf(kind);
    return layout && layout->points;
}

// Checks run from the outside in: pointer, kind, header, then the contents that the kind has. A
// null record or a missing array gives kMissingArgument, while a wrong size, kind or count gives
// kBadRecord.
int32_t ValidateRecord(uint32_t kind, const void* record) {
    if (!record) return kMissingArgument;
    const KindLayout* layout = LayoutOf(kind);
    if (!layout) return kBadRecord;
    const auto* header = static_cast<const ObjectHeader*>(record);
    // The kind argument decides which struct the record is cast to further on, so the header has
    // to agree with it first.
    if (header->size != layout->size || header->kind != kind) return kBadRecord;
    if (layout->points) {
        const auto* view = static_cast<const PointArrayView*>(record);
        // With a count of 0 the pointer is not looked at, so an empty array may come with a null
        // pointer.
        if (view->count > 0 && !view->points) return kMissingArgument;
        if (layout->types && view->count > 0 && !static_cast<const PathObject*>(record)->types)
            return kMissingArgument;
        // Curve kinds need a start point and whole segments of three points.
        if ((kind == BezierObjectKind || kind == PolyBezierObjectKind || kind == ClosedPolyBezierObjectKind) &&
            !CurveCountFits(view->count))
            return kBadRecord;
    }
    if (kind == RasterObjectKind) {
        const auto* raster = static_cast<const RasterObject*>(record);
        // DeepCopyRecord passes this same size to the bitmap copy, so a handle of another size is
        // turned away here.
        if (raster->bitmap.structSize != BASALT_BITMAP_SIZE) return kBadRecord;
    }
    return kOk;
}

// Frees what the record points to but not the record's own block, which stays with the caller.
// Freed pointers are set to null, so the record no longer refers to the released storage; the
// point count is left as it was.
void ReleaseRecordContents(uint32_t kind, void* record) {
    if (!record) return;
    const KindLayout* layout = LayoutOf(kind);
    if (!layout) return;
    if (layout->points) {
        auto* view = static_cast<PointArrayView*>(record);
        BASALT_FREE(view->points);
        view->points = nullptr;
        if (layout->types) {
            auto* path = static_cast<PathObject*>(record);
            BASALT_FREE(path->types);
            path->types = nullptr;
        }
    }
    if (kind == TextObjectKind) {
        auto* text = static_cast<TextObject*>(record);
        BASALT_FREE(text->text);
        text->text = nullptr;
    }
    if (kind == RasterObjectKind) {
        auto* raster = static_cast<RasterObject*>(record);
        BasaltFreeBitmap(&raster->bitmap);
        raster->bitmap.pixels = nullptr;
        raster->bitmap.palette = nullptr;
    }
}

// Copies the fixed bytes first, then replaces each owned pointer with a fresh allocation. Source
// and destination may be the same record, which then ends up owning its contents. Whatever the
// destination owned before is overwritten without being freed, so release it first.
int32_t DeepCopyRecord(uint32_t kind, const void* source, void* destination) {
    int32_t status = ValidateRecord(kind, source);
    if (status != kOk) return status;
    if (!destination) return kMissingArgument;
    const KindLayout& layout = *LayoutOf(kind);
    // memmove rather than memcpy, because source and destination may be one record.
    std::memmove(destination, source, layout.size);

    if (layout.points) {
        const auto* from = static_cast<const PointArrayView*>(source);
        auto* to = static_cast<PointArrayView*>(destination);
        // Read before the destination's pointer is cleared: in an in-place copy, from and to are
        // the same memory.
        const VectorPoint* points = from->points;
        const uint32_t count = from->count;
        // Until the new array exists, the destination must not hold the source's pointer, or
        // releasing it would free the source's points.
        to->points = nullptr;
        PathObject* toPath = layout.types ? static_cast<PathObject*>(destination) : nullptr;
        const uint8_t* types = layout.types ? static_cast<const PathObject*>(source)->types : nullptr;
        if (toPath) toPath->types = nullptr;
        if (count > 0) {
            to->points = static_cast<VectorPoint*>(BASALT_ALLOC(count, sizeof(VectorPoint)));
            if (!to->points) return kNoMemory;
            std::memcpy(to->points, points, size_t{count} * sizeof(VectorPoint));
            if (toPath) {
                toPath->types = static_cast<uint8_t*>(BASALT_ALLOC(count, 1));
                if (!toPath->types) {
                    // Frees the points allocated just above; the types pointer is already null
                    // here.
                    ReleaseRecordContents(kind, destination);
                    return kNoMemory;
                }
                // One byte per point, so 7 points take 7 bytes.
                std::memcpy(toPath->types, types, count);
            }
        }
    }
    if (kind == TextObjectKind) {
        const auto* from = static_cast<const TextObject*>(source);
        auto* to = static_cast<TextObject*>(destination);
        const char16_t* text = from->text;
        // A run without text is kept as an empty string, so that every copy
        // handed out points to a terminated string.
        size_t length = text ? TextLength(text) : 0;
        // One unit more for the terminator: two units of text need three, or 6 bytes.
        to->text = static_cast<char16_t*>(BASALT_ALLOC(length + 1, sizeof(char16_t)));
        if (!to->text) return kNoMemory;
        // With no length the source pointer may be null, so memcpy is skipped.
        if (length) std::memcpy(to->text, text, length * sizeof(char16_t));
        to->text[length] = 0;
    }
    if (kind == RasterObjectKind) {
        const auto* from = static_cast<const RasterObject*>(source);
        auto* to = static_cast<RasterObject*>(destination);
        BitmapHandle original = from->bitmap;  // source and destination may be one record
        // Drops the pointers that memmove brought over, which still belong to the source.
        std::memset(&to->bitmap, 0, sizeof(to->bitmap));
        if (original.pixels || original.palette) {
            status = BasaltCopyBitmapHandle(&to->bitmap, &original, BASALT_BITMAP_SIZE);
            if (status != kOk) {
                BasaltFreeBitmap(&to->bitmap);
                std::memset(&to->bitmap, 0, sizeof(to->bitmap));
                // A negative status is passed on as it is; other failures are reported as
                // kNoMemory.
                return status < 0 ? status : kNoMemory;
            }
        } else {
            // Nothing to own, but the handle's remaining fields, structSize among them, were just
            // zeroed and must come back for the copy to pass ValidateRecord.
            to->bitmap = original;
        }
    }
    return kOk;
}

// Out stays null unless the whole copy succeeds. Validation comes before the allocation because
// RecordSize is 0 for an unknown kind. The caller owns the result and ends it with DeleteRecord.
int32_t NewRecordCopy(uint32_t kind, const void* source, ObjectHeader** out) {
    *out = nullptr;
    int32_t status = ValidateRecord(kind, source);
    if (status != kOk) return status;
    // The block needs no clearing, since DeepCopyRecord first overwrites its full size.
    void* block = BASALT_ALLOC(RecordSize(kind), 1);
    if (!block) return kNoMemory;
    status = DeepCopyRecord(kind, source, block);
    if (status != kOk) {
        BASALT_FREE(block);
        return status;
    }
    *out = static_cast<ObjectHeader*>(block);
    return kOk;
}

// Takes the kind from the header, so the contents must go before the block that holds it.
void DeleteRecord(ObjectHeader* record) {
    if (!record) return;
    ReleaseRecordContents(record->kind, record);
    BASALT_FREE(record);
}

}  // namespace tracery

// Releases the contents only; the record's memory remains the caller's.
extern "C" TRACERY_API int32_t TraceryFreeObjectRecord(uint32_t kind, void* record) {
    if (!record) return tracery::kMissingArgument;
    if (!tracery::RecordSize(kind)) return tracery::kBadRecord;
    tracery::ReleaseRecordContents(kind, record);
    return tracery::kOk;
}

// Sets only the library words and clipId. Size and kind, which ValidateRecord checks, are not
// filled in here.
extern "C" TRACERY_API int32_t TraceryInitObject(void* record) {
    if (!record) return tracery::kMissingArgument;
    auto* header = static_cast<ObjectHeader*>(record);
    // Library words: a tag, a reserved word and the raster turn angle
    // (f64 degrees at header offset 16, see tracery::RasterAngle).
    static constexpr uint8_t kTag[4] = {'T', 'r', 'c', '1'};
    std::memcpy(header->library, kTag, sizeof(kTag));
    // Clears everything behind the four tag bytes, so the turn angle starts at 0 degrees.
    std::memset(header->library + 4, 0, sizeof(header->library) - 4);
    header->clipId = -1;
    return tracery::kOk;
}
