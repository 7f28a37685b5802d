// Clip paths: the outlines of a clipPath's children, already in the drawing
// as hidden objects, are copied into clip members before the clipped
// element's objects; an empty member after them ends the clip.
#include "builder/builder.h"

#include "basalt.h"
#include "basalt_allocator.hpp"
#include "model/properties.h"
#include "svgflt/status.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Copies the outlines of a clipPath's children into the drawing as clip members ahead of an
// element's own objects, and closes the clip after them. ClipPathIdOf tells whether an element
// names a clip path; SetupClip then finds it, works out its placement and has AddClipMembers add
// the outlines, and EndClip must follow once the element is drawn. Outlines are read back from the
// objects noted in firstObjects, so the children have to be converted before the element they
// clip. Where memory allows, outlines stay in the context's cache, unplaced, until
// ReleaseClipCache.
constexpr uint32_t kClipKinds[] = {kElementG,        kElementImage,   kElementPath,    kElementRect,
                                   kElementCircle,   kElementEllipse, kElementLine,    kElementPolyline,
                                   kElementPolygon,  kElementText,    kElementTspan,   kElementTref};

template <typename T>
using ClipVector = std::vector<T, basalt::Allocator<T>>;

// How many of the clip path's members, from the first, have an object:
// the first one without ends the clip path there.
uint32_t MembersWithObjects(const ConversionContext* context, const ElementRecord& clip) {
    uint32_t members = 0;
    // The child index is checked against elementCount before firstObjects is read with it, so the
    // order of the conditions matters. If the children's entries are 5, 9, 0 and 12 the result is
    // 2: the fourth is not reached although it has an object.
    while (members < clip.childCount && clip.children[members] < static_cast<uint32_t>(context->parse->elementCount) &&
           context->firstObjects[clip.children[members]] != 0)
        ++members;
    return members;
}

// Objects looked for by id in one walk of the drawing, ascending by id:
// the first visit of each, as a walk per object found it.
struct WantedObject {
    uint32_t id;
    // Set on the first visit; until then found holds nothing to use.
    bool seen;
    ObjectRef found;
};
using ObjectSearch = ClipVector<WantedObject>;

// A binary search, so the list must already be sorted by id; AddClipMembers sees to that. The
// pointer returned leads into the vector and lasts only while nothing is added or erased.
WantedObject* FindWanted(ObjectSearch& search, uint32_t id) {
    const auto at = std::lower_bound(search.begin(), search.end(), id,
                                     [](const WantedObject& wanted, uint32_t key) { return wanted.id < key; });
    return at != search.end() && at->id == id ? &*at : nullptr;
}

int32_t MatchObject(VectorHandle*, const ObjectRef* object, void* user) {
    WantedObject* wanted = FindWanted(*static_cast<ObjectSearch*>(user), object->id);
    // A later visit with the same id must not replace the first reference.
    if (wanted && !wanted->seen) {
        wanted->found = *object;
        wanted->seen = true;
    }
    return StatusSuccess;
}

// A member record over copies of the outline's points and types.
int32_t MakeMemberRecord(const VectorPoint* points, const uint8_t* types, uint32_t count, PathObject* member) {
    // Zeroing leaves both arrays null and the count 0. That is the state an empty outline is
    // returned in, and it lets the failure path below release a half-made record.
    std::memset(member, 0, sizeof(*member));
    TraceryInitObject(member);
    member->header.size = sizeof(PathObject);
    member->header.kind = PathObjectKind;
    member->header.flags |= TRACERY_FLAG_CLIP_MEMBER;
    member->pen.size = sizeof(VectorPen);
    member->pen.style = TRACERY_PEN_NULL;
    member->pen.width = 1;
    member->pen.fixedWord = 0x10000;
    member->brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
    member->brush.plain.style = TRACERY_BRUSH_NULL;
    if (count == 0) return StatusSuccess;
    // Points and types are copies owned by the member, so it outlives the arrays it was made from
    // and has to be given to ReleasePathArrays in the end.
    member->points = static_cast<VectorPoint*>(BASALT_ALLOC(count, sizeof(VectorPoint)));
    member->types = static_cast<uint8_t*>(BASALT_ALLOC(count, 1));
    if (!member->points || !member->types) {
        ReleasePathArrays(member);
        return StatusNoMemory;
    }
    for (uint32_t i = 0; i < count; ++i) {
        member->points[i] = points[i];
        // The outline is kept flat, whatever z the source points had.
        member->points[i].z = 0;
    }
    std::memcpy(member->types, types, count);
    // Or-ing keeps the last point's own type and adds the close bit, so an open outline is closed
    // too. The count is at least 1 here, so the index cannot wrap.
    member->types[count - 1] |= TRACERY_PT_CLOSE;
    member->count = count;
    return StatusSuccess;
}

// Adds a copy of the member, to the drawing itself, under the matrix that
// places the clip path's user space.
int32_t AddMember(ConversionContext* context, const PathObject& member, int32_t elementIndex,
                  const AffineMatrix& matrix) {
    // AddTransformed is handed a writable record, while the caller's member may be a cache entry
    // that must keep its unplaced points for the next element. Hence a copy.
    PathObject copy;
    int32_t status = MakeMemberRecord(member.points, member.types, member.count, &copy);
    if (status != StatusSuccess) return status;
    // AddObject puts records into the current group while inGroup is set, and clipPending is not
    // yet raised while members are being added, so the flag is lowered here. It is put back on
    // failure too.
    const uint32_t savedInGroup = context->inGroup;
    context->inGroup = 0;
    ObjectRef added{};
    status = AddTransformed(context, PathObjectKind, &copy, elementIndex, matrix, AddRoute::ClipMember, &added);
    context->inGroup = savedInGroup;
    ReleasePathArrays(&copy);
    return status;
}

// Keeps the element's outline for the next element the clip path clips.
void CacheMember(ConversionContext* context, uint32_t element, const PathObject& member) {
    // clipCacheOf has one number per element: 0 for no entry, otherwise the entry's index plus 1.
    // The first outline kept goes to index 0 and is noted as 1.
    if (!context->clipCacheOf) {
        context->clipCacheOf = static_cast<uint32_t*>(
            BASALT_ALLOC_ZEROED(static_cast<size_t>(context->parse->elementCount) + 1, sizeof(uint32_t)));
        if (!context->clipCacheOf) return;  // not kept: only searched again next time
    }
    // The capacity goes 8, 16, 32 and so on. The block may move, so no pointer to an entry may be
    // held across this call.
    if (context->clipCacheCount == context->clipCacheCapacity) {
        const uint32_t capacity = context->clipCacheCapacity ? context->clipCacheCapacity * 2 : 8;
        void* block = BASALT_REALLOC(context->clipCache, capacity * sizeof(ClipCacheEntry));
        if (!block) return;  // an entry that cannot be kept is only searched again next time
        context->clipCache = static_cast<ClipCacheEntry*>(block);
        context->clipCacheCapacity = capacity;
    }
    ClipCacheEntry& entry = context->clipCache[context->clipCacheCount];
    // The count rises only when the record is complete. After a failure the slot stays unused and
    // the next outline overwrites it.
    if (MakeMemberRecord(member.points, member.types, member.count, &entry.member) == StatusSuccess)
        context->clipCacheOf[element] = ++context->clipCacheCount;
}

// The outline of the object the walk found as a member record.
int32_t OutlineOfObject(ConversionContext* context, const ObjectRef& found, PathObject* member, bool* usable) {
    *usable = false;
    // One buffer for whichever kind the object has, since that is known only at run time.
    union {
        RectObject rect;
        PathObject path;
        TextObject text;
        GroupInstanceObject instance;
        uint8_t bytes[600];
    } record;
    std::memset(&record, 0, sizeof(record));
    const uint32_t kind = found.kind;
    // An object that cannot be read is no error: success with usable false tells the caller to
    // pass over it, and the member must then be neither read nor released. When usable is true the
    // caller owns the member's arrays.
    if (TraceryGetObject(context->drawing, &found, kind, &record) != StatusSuccess) return StatusSuccess;
    int32_t status = StatusSuccess;
    if (kind == RectObjectKind) {
        const VectorPoint& a = record.rect.first;
        const VectorPoint& b = record.rect.opposite;
        VectorPoint points[5] = {};
        // Goes round the four corners and back to the first: corners (0,0) and (10,5) give (0,0),
        // (10,0), (10,5), (0,5), (0,0).
        const double xs[5] = {a.x, b.x, b.x, a.x, a.x}, ys[5] = {a.y, a.y, b.y, b.y, a.y};
        for (int i = 0; i < 5; ++i) {
            points[i].x = xs[i];
            points[i].y = ys[i];
        }
        const uint8_t types[5] = {6, 2, 2, 2, 3};
        status = MakeMemberRecord(points, types, 5, member);
        *usable = status == StatusSuccess;
    } else if (kind == PathObjectKind) {
        // A path whose flags are exactly the clip-member flag was itself added as part of a clip
        // and is not taken as an outline.
        if (record.path.header.flags != TRACERY_FLAG_CLIP_MEMBER) {
            status = MakeMemberRecord(record.path.points, record.path.types, record.path.count, member);
            *usable = status == StatusSuccess && record.path.count > 0;
            if (!*usable) ReleasePathArrays(member);
        }
    } else {
        // The library turns the remaining kinds into points; one it cannot turn is left unusable.
        Outline outline{};
        if (TraceryObjectToPolyDraw(&record, &outline) == StatusSuccess) {
            status = MakeMemberRecord(outline.points, outline.types, outline.count, member);
            *usable = status == StatusSuccess && outline.count > 0;
            if (!*usable) ReleasePathArrays(member);
            TraceryFreePolyDraw(&outline);
        }
    }
    // The member holds its own copies by now, so whatever the record holds can go.
    TraceryFreeObjectRecord(kind, &record);
    return status;
}

// The length is taken by value, so resolving it leaves the element's stored length as written.
double Resolved(const ConversionContext* context, LengthValue length, bool vertical) {
    ResolveLength(&length, vertical, 1, context->emSize, context->viewportWidth, context->viewportHeight);
    return length.value;
}

struct Box {
    double left, top, right, bottom;
    // False until the first point, which sets all four sides. Without it the zeros of a fresh box
    // would count as a point, and a shape from 10 to 20 would get a box from 0 to 20.
    bool any;
    void Add(double x, double y) {
        if (!any) {
            left = right = x;
            top = bottom = y;
            any = true;
            return;
        }
        // fmin and fmax pass over a NaN when the other value is a number, so one such coordinate
        // does not spoil the box.
        left = std::fmin(left, x);
        right = std::fmax(right, x);
        top = std::fmin(top, y);
        bottom = std::fmax(bottom, y);
    }
};

// The element's box in its own user space, for clip paths in bounding-box
// units: the geometry as written (a path by its points, control points
// included). False for kinds whose box is not known before conversion.
bool UserSpaceBox(const ConversionContext* context, ElementRecord* slot, Box* box) {
    *box = Box{};
    if (auto* r = PayloadAs<RectRecord>(slot)) {
        const double x = Resolved(context, r->x, false), y = Resolved(context, r->y, true);
        box->Add(x, y);
        box->Add(x + Resolved(context, r->width, false), y + Resolved(context, r->height, true));
    } else if (auto* c = PayloadAs<CircleRecord>(slot)) {
        const double cx = Resolved(context, c->cx, false), cy = Resolved(context, c->cy, true);
        // This does not go through Resolved, which passes 1 where this call passes 0.
        LengthValue radius = c->r;
        ResolveLength(&radius, false, 0, context->emSize, context->viewportWidth, context->viewportHeight);
        box->Add(cx - radius.value, cy - radius.value);
        box->Add(cx + radius.value, cy + radius.value);
    } else if (auto* e = PayloadAs<EllipseRecord>(slot)) {
        const double cx = Resolved(context, e->cx, false), cy = Resolved(context, e->cy, true);
        const double rx = Resolved(context, e->rx, false), ry = Resolved(context, e->ry, true);
        box->Add(cx - rx, cy - ry);
        box->Add(cx + rx, cy + ry);
    } else if (auto* l = PayloadAs<LineRecord>(slot)) {
        box->Add(Resolved(context, l->x1, false), Resolved(context, l->y1, true));
        box->Add(Resolved(context, l->x2, false), Resolved(context, l->y2, true));
    } else if (auto* poly = PayloadAs<PolyRecord>(slot)) {
        // A list without points leaves any false, and the return below then reports no box.
        for (uint32_t i = 0; i < poly->points.count; ++i) box->Add(poly->points.points[i].x, poly->points.points[i].y);
    } else if (auto* image = PayloadAs<ImageRecord>(slot)) {
        const double x = Resolved(context, image->x, false), y = Resolved(context, image->y, true);
        box->Add(x, y);
        box->Add(x + Resolved(context, image->width, false), y + Resolved(context, image->height, true));
    } else if (auto* path = PayloadAs<PathRecord>(slot)) {
        // cx, cy is the current point and sx, sy the start of the subpath, to which a closepath
        // returns. After a moveto to (10,10), a relative line of (5,0) starts from that origin and
        // ends at (15,10).
        double cx = 0, cy = 0, sx = 0, sy = 0;
        for (uint32_t i = 0; i < path->pathData.count; ++i) {
            const PathSegment& seg = path->pathData.segments[i];
            const double ox = seg.relative ? cx : 0, oy = seg.relative ? cy : 0;
            double x = cx, y = cy;
            switch (seg.kind) {
                case kSegmentMoveto: x = ox + seg.operands.moveto.x, y = oy + seg.operands.moveto.y, sx = x, sy = y; break;
                case kSegmentClosepath: x = sx, y = sy; break;
                case kSegmentLine:
                    // A vertical line keeps the current x and a horizontal one the current y,
                    // whatever the unused operand holds.
                    x = seg.operands.line.verticalOnly ? cx : ox + seg.operands.line.x;
                    y = seg.operands.line.horizontalOnly ? cy : oy + seg.operands.line.y;
                    break;
                case kSegmentCubic:
                    box->Add(ox + seg.operands.cubic.x2, oy + seg.operands.cubic.y2);
                    // A smooth segment has no first control point written, so only the second one
                    // and the end point count.
                    if (!seg.operands.cubic.smooth) box->Add(ox + seg.operands.cubic.x1, oy + seg.operands.cubic.y1);
                    x = ox + seg.operands.cubic.x, y = oy + seg.operands.cubic.y;
                    break;
                case kSegmentQuadratic:
                    if (!seg.operands.quadratic.smooth)
                        box->Add(ox + seg.operands.quadratic.x1, oy + seg.operands.quadratic.y1);
                    x = ox + seg.operands.quadratic.x, y = oy + seg.operands.quadratic.y;
                    break;
                case kSegmentArc: x = ox + seg.operands.arc.x, y = oy + seg.operands.arc.y; break;
                default: break;
            }
            box->Add(x, y);
            cx = x, cy = y;
        }
    } else {
        return false;
    }
    // Such sides would go straight into the placement matrix, so a box that is not finite counts
    // as unknown.
    return box->any && std::isfinite(box->left) && std::isfinite(box->right) && std::isfinite(box->top) &&
           std::isfinite(box->bottom);
}

int32_t SetClipMode(ConversionContext* context, uint32_t mode) {
    // The state is read afresh before it is written back, so that only the clip mode changes and a
    // stale copy does not undo other settings.
    int32_t status = TraceryGetState(context->drawing, &context->state);
    if (status != StatusSuccess) return status;
    context->state.clipMode = mode;
    return TracerySetState(context->drawing, &context->state);
}

// Adds the members of the clip path, in order, each from the cache when
// its outline was made before; a member without an object ends them.
int32_t AddClipMembers(ConversionContext* context, const ElementRecord& clip, int32_t elementIndex,
                       const AffineMatrix& placement) {
    const uint32_t members = MembersWithObjects(context, clip);
    auto cacheEntry = [context](uint32_t element) { return context->clipCacheOf ? context->clipCacheOf[element] : 0; };
    auto objectOf = [context](uint32_t element) { return context->firstObjects[element] - 1; };
    // The objects whose outlines are not cached, found in one walk.
    ObjectSearch search;
    // Elements with a cached outline are left out, so when all of them are cached there is no walk
    // at all.
    for (uint32_t j = 0; j < members; ++j)
        if (!cacheEntry(clip.children[j])) search.push_back(WantedObject{objectOf(clip.children[j]), false, {}});
    std::sort(search.begin(), search.end(), [](const WantedObject& a, const WantedObject& b) { return a.id < b.id; });
    // std::unique compares neighbours only, hence the sort before it. MatchObject marks one entry
    // per id, so the entries are cut down to one each.
    search.erase(std::unique(search.begin(), search.end(),
                             [](const WantedObject& a, const WantedObject& b) { return a.id == b.id; }),
                 search.end());
    // A failed walk does not fail the conversion: its partial finds are dropped and the uncached
    // members are passed over.
    if (!search.empty() && TraceryEnumObjects(context->drawing, MatchObject, &search, 0) != StatusSuccess)
        for (WantedObject& wanted : search) wanted.seen = false;

    for (uint32_t j = 0; j < members; ++j) {
        const uint32_t element = clip.children[j];
        // Looked up again here, since an earlier turn of this loop may have cached the same
        // element.
        if (const uint32_t entry = cacheEntry(element)) {
            if (AddMember(context, context->clipCache[entry - 1].member, elementIndex, placement) != StatusSuccess)
                return StatusSuccess;
        } else {
            const WantedObject* wanted = FindWanted(search, objectOf(element));
            if (!wanted || !wanted->seen) continue;
            PathObject member;
            bool usable = false;
            int32_t status = OutlineOfObject(context, wanted->found, &member, &usable);
            if (status != StatusSuccess) return status;
            if (!usable) continue;
            status = AddMember(context, member, elementIndex, placement);
            // The member is still unplaced, because AddMember works on its own copy. The same clip
            // path under another matrix can therefore reuse it.
            if (status == StatusSuccess) CacheMember(context, element, member);
            ReleasePathArrays(&member);
            if (status != StatusSuccess) return status;
        }
        // SetupClip left the mode at replace for the first member. Of three members, the first
        // starts the clip and the other two add to it. A member passed over above does not reach
        // this line, so the next one still starts the clip.
        const int32_t status = SetClipMode(context, TRACERY_CLIP_ADD);
        if (status != StatusSuccess) return status;
    }
    return StatusSuccess;
}

}  // namespace

const char* ClipPathIdOf(ParseContext* parse, int32_t elementIndex) {
    const uint32_t kind = parse->elements[elementIndex].kind;
    bool clippable = false;
    for (uint32_t k : kClipKinds) clippable = clippable || k == kind;
    if (!clippable) return nullptr;
    // The id returned still belongs to these properties; the caller must not free it.
    const PresentationProperties* p = GetElementProperties(parse, elementIndex);
    if (!p || p->clipPath.kind != kClipPathReference || !p->clipPath.id) return nullptr;
    return p->clipPath.id;
}

int32_t SetupClip(ConversionContext* context, int32_t elementIndex, const AffineMatrix& matrix) {
    ParseContext* parse = context->parse;
    const int32_t clip = FindElementById(parse, ClipPathIdOf(parse, elementIndex));
    // A reference that leads to no element, or to one that is not a clipPath, leaves the element
    // unclipped and is no error.
    if (clip < 0) return StatusSuccess;
    const ClipPathRecord* record = PayloadAs<ClipPathRecord>(&parse->elements[clip]);
    if (!record) return StatusSuccess;
    int32_t status = SetClipMode(context, TRACERY_CLIP_REPLACE);
    if (status != StatusSuccess) return status;
    // In bounding-box units the clip path's unit square spans the element's
    // box. An element whose box is not known before it is converted (text)
    // is left unclipped rather than clipped away.
    AffineMatrix placement = matrix;
    if (record->clipPathUnits == 1) {
        Box box;
        if (!UserSpaceBox(context, &parse->elements[elementIndex], &box)) return StatusSuccess;
        // A box from (10,20) to (110,70) gives scales of 100 and 50 and offsets of 10 and 20, so
        // the clip path's point (0.5,0.5) lands at (60,45) before the element's matrix is applied.
        const AffineMatrix unitBox{box.right - box.left, 0, 0, box.bottom - box.top, box.left, box.top};
        placement = MultiplyMatrix(matrix, unitBox);
    }
    // The search vector reports lack of memory by exception, while the callers expect a status.
    try {
        return AddClipMembers(context, parse->elements[clip], elementIndex, placement);
    } catch (const std::bad_alloc&) {
        return StatusNoMemory;
    }
}

int32_t EndClip(ConversionContext* context) {
    // Cleared before anything can fail, so the clip is not ended twice. The empty member goes
    // directly to the library, past AddObject, and gets no entry in the object map.
    context->clipPending = 0;
    int32_t status = SetClipMode(context, TRACERY_CLIP_REPLACE);
    if (status != StatusSuccess) return status;
    PathObject empty;
    std::memset(&empty, 0, sizeof(empty));
    TraceryInitObject(&empty);
    empty.header.size = sizeof(PathObject);
    empty.header.kind = PathObjectKind;
    empty.header.flags |= TRACERY_FLAG_CLIP_MEMBER;
    return TraceryAddObject(context->drawing, nullptr, PathObjectKind, &empty, nullptr);
}

void ReleaseClipCache(ConversionContext* context) {
    // Only the first clipCacheCount entries hold finished records. Pointers and counts are reset
    // afterwards, so a second call finds nothing to free.
    for (uint32_t i = 0; i < context->clipCacheCount; ++i) ReleasePathArrays(&context->clipCache[i].member);
    BASALT_FREE(context->clipCache);
    context->clipCache = nullptr;
    BASALT_FREE(context->clipCacheOf);
    context->clipCacheOf = nullptr;
    context->clipCacheCount = 0;
    context->clipCacheCapacity = 0;
}
