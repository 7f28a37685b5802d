// Outlines: every curved kind as cubic Bézier segments with GDI point types.
#include "geometry.h"

#include <cmath>
#include <cstring>

namespace tracery {

// Reduces the angle to [0, 360) and answers multiples of 90 from tables, since std::cos(M_PI / 2)
// gives about 6e-17 instead of 0. For example, -90 becomes 270, quarter 3, giving (0, -1).
void CosSinDegrees(double degrees, double* cosine, double* sine) {
    double turned = std::fmod(degrees, 360.0);
    if (turned < 0) turned += 360.0;
    static constexpr double kQuarterCos[4] = {1.0, 0.0, -1.0, 0.0};
    static constexpr double kQuarterSin[4] = {0.0, 1.0, 0.0, -1.0};
    if (std::fmod(turned, 90.0) == 0.0) {
        // A tiny negative angle such as -1e-20 rounds to exactly 360 once 360 is added, which
        // gives quarter 4; the modulo wraps it to entry 0 instead of reading past the tables.
        const int quarter = static_cast<int>(turned / 90.0) % 4;
        *cosine = kQuarterCos[quarter];
        *sine = kQuarterSin[quarter];
        return;
    }
    const double radians = turned * (M_PI / 180.0);
    *cosine = std::cos(radians);
    *sine = std::sin(radians);
}

// points and types run in parallel, so whatever appends to one must append to the other.
void OutlineBuilder::Add(double x, double y, uint8_t type) {
    VectorPoint point{};
    point.x = x;
    point.y = y;
    points.push_back(point);
    types.push_back(type);
}

// The close flag is ORed in, so the last point keeps its line or Bézier type. An empty outline,
// such as a polygon of no points, is left alone.
void OutlineBuilder::CloseLast() {
    if (!types.empty()) types.back() |= TRACERY_PT_CLOSE;
}

// Angles are parametric: a point is (cx + rx cos, cy + ry sin), and a positive sweep turns from +x
// towards +y. A startType of zero adds no start point, so the curve continues from the point
// already last in the outline.
void AppendEllipseArc(OutlineBuilder& outline, double cx, double cy, double rx, double ry, double startDegrees,
                      double sweepDegrees, uint8_t startType) {
    // More than a turn would retrace the ellipse; the clamp also holds the arc to four pieces,
    // which kFullEllipsePoints counts on.
    if (sweepDegrees > 360.0) sweepDegrees = 360.0;
    if (sweepDegrees < -360.0) sweepDegrees = -360.0;
    double c0, s0;
    CosSinDegrees(startDegrees, &c0, &s0);
    if (startType) outline.Add(cx + rx * c0, cy + ry * s0, startType);
    if (sweepDegrees == 0.0) return;
    // Pieces of at most a quarter turn; each cubic leaves and meets the
    // ellipse along its tangents, with handles k = 4/3 tan(piece / 4).
    const int pieces = static_cast<int>(std::ceil(std::fabs(sweepDegrees) / 90.0 - 1e-9));
    // The piece keeps the sign of the sweep, and k takes it too, so the handles point the way the
    // arc runs. A sweep of -200 gives three pieces of about -66.7 degrees.
    const double piece = sweepDegrees / pieces;
    // For a quarter turn k is about 0.5523: on a unit circle from (1, 0) to (0, 1) the handles are
    // (1, 0.5523) and (0.5523, 1).
    const double k = 4.0 / 3.0 * std::tan(piece * (M_PI / 180.0) / 4.0);
    for (int i = 0; i < pieces; ++i) {
        double ca, sa, cb, sb;
        CosSinDegrees(startDegrees + piece * i, &ca, &sa);
        // The last end point comes from the whole sweep, not from summed pieces, so rounding
        // cannot shift it. A full turn from 0 ends at 360, which reduces to 0 and meets the start
        // point exactly.
        CosSinDegrees(i + 1 == pieces ? startDegrees + sweepDegrees : startDegrees + piece * (i + 1), &cb, &sb);
        outline.Add(cx + rx * (ca - k * sa), cy + ry * (sa + k * ca), TRACERY_PT_BEZIERTO);
        outline.Add(cx + rx * (cb + k * sb), cy + ry * (sb - k * cb), TRACERY_PT_BEZIERTO);
        outline.Add(cx + rx * cb, cy + ry * sb, TRACERY_PT_BEZIERTO);
    }
}

namespace {

// Room for count more points at once: outlines are built for every object
// an extent or a picture visits, and growing them point by point cost more
// allocations than the rest of those visits.
void Reserve(OutlineBuilder& outline, size_t count) {
    outline.points.reserve(outline.points.size() + count);
    outline.types.reserve(outline.types.size() + count);
}

// A whole turn in quarter pieces: the start point and three per piece.
constexpr size_t kFullEllipsePoints = 13;

void AddPointRun(OutlineBuilder& outline, const VectorPoint* points, uint32_t count, uint8_t restType) {
    Reserve(outline, count);
    for (uint32_t i = 0; i < count; ++i) {
        outline.points.push_back(points[i]);
        outline.types.push_back(i == 0 ? TRACERY_PT_MOVETO : restType);
    }
}

}  // namespace

// The kind alone decides which struct the record is read as, so the record must have been
// validated first. A kind without an outline here gives kBadRecord.
int32_t BuildOutline(const ObjectHeader* record, OutlineBuilder& outline) {
    switch (record->kind) {
    case PointObjectKind: {
        const auto* point = reinterpret_cast<const PointObject*>(record);
        outline.points.push_back(point->point);
        outline.types.push_back(TRACERY_PT_MOVETO);
        return kOk;
    }
    case LineObjectKind: {
        const auto* line = reinterpret_cast<const LineObject*>(record);
        Reserve(outline, 2);
        outline.points.push_back(line->start);
        outline.types.push_back(TRACERY_PT_MOVETO);
        outline.points.push_back(line->end);
        outline.types.push_back(TRACERY_PT_LINETO);
        return kOk;
    }
    case RectObjectKind: {
        const auto* rect = reinterpret_cast<const RectObject*>(record);
        const VectorPoint& a = rect->first;
        const VectorPoint& b = rect->opposite;
        Reserve(outline, 4);
        // The corners may be given in any order. With (0, 0) and (4, 3) the walk is (0, 0), (4,
        // 0), (4, 3), (0, 3), and the close flag supplies the fourth side.
        outline.Add(a.x, a.y, TRACERY_PT_MOVETO);
        outline.Add(b.x, a.y, TRACERY_PT_LINETO);
        outline.Add(b.x, b.y, TRACERY_PT_LINETO);
        outline.Add(a.x, b.y, TRACERY_PT_LINETO);
        outline.CloseLast();
        return kOk;
    }
    case PolylineObjectKind:
    case PolygonObjectKind: {
        const auto* poly = reinterpret_cast<const PolylineObject*>(record);
        AddPointRun(outline, poly->points, poly->count, TRACERY_PT_LINETO);
        if (record->kind == PolygonObjectKind) outline.CloseLast();
        return kOk;
    }
    case BezierObjectKind:
    case PolyBezierObjectKind:
    case ClosedPolyBezierObjectKind: {
        const auto* curve = reinterpret_cast<const PolyBezierObject*>(record);
        AddPointRun(outline, curve->points, curve->count, TRACERY_PT_BEZIERTO);
        if (record->kind == ClosedPolyBezierObjectKind) outline.CloseLast();
        return kOk;
    }
    case PathObjectKind: {
        const auto* path = reinterpret_cast<const PathObject*>(record);
        // A path carries its own point types, so they are taken as stored; assign replaces what
        // the builder held, where the other kinds append.
        outline.points.assign(path->points, path->points + path->count);
        outline.types.assign(path->types, path->types + path->count);
        return kOk;
    }
    case EllipseObjectKind:
    case CircleObjectKind: {
        const auto* ellipse = reinterpret_cast<const EllipseObject*>(record);
        const double rx = std::fabs(ellipse->radiusX);
        // A circle takes both radii from radiusX; its radiusY is not read.
        const double ry = record->kind == CircleObjectKind ? rx : std::fabs(ellipse->radiusY);
        Reserve(outline, kFullEllipsePoints);
        AppendEllipseArc(outline, ellipse->centre.x, ellipse->centre.y, rx, ry, 0.0, 360.0, TRACERY_PT_MOVETO);
        outline.CloseLast();
        return kOk;
    }
    case OpenArcObjectKind:
    case ArcObjectKind: {
        const auto* arc = reinterpret_cast<const ArcObject*>(record);
        Reserve(outline, kFullEllipsePoints);
        AppendEllipseArc(outline, arc->centre.x, arc->centre.y, std::fabs(arc->radiusX), std::fabs(arc->radiusY),
                         arc->startAngle, arc->sweepAngle, TRACERY_PT_MOVETO);
        return kOk;
    }
    case ChordObjectKind:
    case PieObjectKind: {
        const auto* arc = reinterpret_cast<const ClosedArcObject*>(record);
        uint8_t startType = TRACERY_PT_MOVETO;
        Reserve(outline, kFullEllipsePoints + 1);
        // A pie starts at the centre and draws a line to the arc, hence the one extra point
        // reserved; closing returns to the centre. A chord starts on the arc, so closing joins its
        // two ends.
        if (record->kind == PieObjectKind) {
            outline.Add(arc->centre.x, arc->centre.y, TRACERY_PT_MOVETO);
            startType = TRACERY_PT_LINETO;
        }
        AppendEllipseArc(outline, arc->centre.x, arc->centre.y, std::fabs(arc->radiusX), std::fabs(arc->radiusY),
                         arc->startAngle, arc->sweepAngle, startType);
        outline.CloseLast();
        return kOk;
    }
    default:
        return kBadRecord;
    }
}

// Overwrites out without freeing arrays it already held. An empty outline succeeds with null
// arrays and a count of zero.
int32_t StoreOutline(const OutlineBuilder& built, Outline* out) {
    std::memset(out, 0, sizeof(*out));
    const size_t count = built.points.size();
    if (count == 0) return kOk;
    if (count > UINT32_MAX) return kNoMemory;
    out->points = static_cast<VectorPoint*>(BASALT_ALLOC(count, sizeof(VectorPoint)));
    out->types = static_cast<uint8_t*>(BASALT_ALLOC(count, 1));
    if (!out->points || !out->types) {
        // One of the two allocations may have succeeded; out is cleared afterwards so that a later
        // TraceryFreePolyDraw finds no stale pointers.
        BASALT_FREE(out->points);
        BASALT_FREE(out->types);
        std::memset(out, 0, sizeof(*out));
        return kNoMemory;
    }
    std::memcpy(out->points, built.points.data(), count * sizeof(VectorPoint));
    std::memcpy(out->types, built.types.data(), count);
    out->count = static_cast<uint32_t>(count);
    return kOk;
}

}  // namespace tracery

using namespace tracery;

extern "C" {

// On success the caller owns the two arrays and releases them with TraceryFreePolyDraw. If
// validation or building fails, out is not written.
TRACERY_API int32_t TraceryObjectToPolyDraw(const void* record, Outline* out) {
    if (!record || !out) return kMissingArgument;
    const auto* header = static_cast<const ObjectHeader*>(record);
    int32_t status = ValidateRecord(header->kind, record);
    if (status != kOk) return status;
    return Guarded([&] {
        OutlineBuilder built;
        int32_t result = BuildOutline(header, built);
        if (result != kOk) return result;
        return StoreOutline(built, out);
    });
}

TRACERY_API Outline* TraceryObjectToPath(VectorHandle* drawing, const void* record) {
    Store* store = StoreOf(drawing);
    if (!store) return nullptr;
    // Zeroed because a failure before StoreOutline leaves the struct untouched, and the cleanup
    // below still reads its pointers.
    auto* outline = static_cast<Outline*>(BASALT_ALLOC_ZEROED(1, sizeof(Outline)));
    if (!outline) return nullptr;
    int32_t status = TraceryObjectToPolyDraw(record, outline);
    if (status == kOk) {
        status = Guarded([&] {
            // The store keeps the same pointer that is returned, so the caller must not free the
            // struct itself.
            store->keptOutlines.push_back(outline);
            return kOk;
        });
    }
    if (status != kOk) {
        TraceryFreePolyDraw(outline);
        BASALT_FREE(outline);
        return nullptr;
    }
    return outline;
}

// Frees the arrays but not the struct, which may belong to the caller or be kept by a store.
// Clearing it keeps a second call from freeing the same arrays again.
TRACERY_API int32_t TraceryFreePolyDraw(Outline* outline) {
    if (!outline) return kMissingArgument;
    BASALT_FREE(outline->points);
    BASALT_FREE(outline->types);
    std::memset(outline, 0, sizeof(*outline));
    return kOk;
}

}  // extern "C"
