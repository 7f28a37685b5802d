// Rotating, scaling and moving stored objects. Every kind keeps its exact
// shape: where its record cannot express the result (a rectangle turned by
// 30 degrees, a turned ellipse), the object becomes a polygon or a path with
// the same id, header words, pen and brush.
#include "geometry.h"
#include "tracery_internal.h"

#include <cmath>
#include <cstring>

namespace tracery {
namespace {

// x' = a x + c y + e, y' = b x + d y + f
struct Affine {
    // The columns are the images of the unit vectors, (a, b) for x and (c, d) for y, and (e, f) is
    // the shift. Aggregate initialisers elsewhere rely on this field order.
    double a, b, c, d, e, f;
    void Map(VectorPoint& point) const {
        // Both coordinates are copied first because the second formula needs the old x after
        // point.x has been overwritten. z is left alone.
        const double x = point.x, y = point.y;
        point.x = a * x + c * y + e;
        point.y = b * x + d * y + f;
    }
};

enum class OpKind { Rotate, Scale, Translate };

// Shapes made of points or conics need only the matrix. Text, rasters and group instances store an
// angle or scale factors of their own, so the operation also carries the numbers that its matrix
// was built from.
struct Op {
    OpKind kind;
    double angle;        // rotation, degrees counter-clockwise
    double sx, sy;       // scale factors
    Affine matrix;
};

Op RotateOp(double degrees, const VectorPoint& pivot) {
    double cosine, sine;
    // KeepsAxes and SwapsAxes compare with exact zero, so a turn by a multiple of 90 degrees keeps
    // a rectangle a rectangle only when the sine or cosine comes out here as exactly 0.
    CosSinDegrees(degrees, &cosine, &sine);
    Op op{OpKind::Rotate, degrees, 1, 1, {}};
    // The shift is pivot minus turned pivot, which leaves the pivot where it is. With 90 degrees
    // about (2, 0), e is 2 and f is -2, so (3, 0) goes to (2, 1).
    op.matrix = {cosine, sine, -sine, cosine, pivot.x - cosine * pivot.x + sine * pivot.y,
                 pivot.y - sine * pivot.x - cosine * pivot.y};
    return op;
}

Op ScaleOp(double sx, double sy, const VectorPoint& pivot) {
    Op op{OpKind::Scale, 0, sx, sy, {}};
    // The shift again holds the pivot still: with sx 2 and pivot x 3, e is -3, so x 5 goes to 7
    // and its distance from the pivot grows from 2 to 4. Factors may be negative, which mirrors.
    op.matrix = {sx, 0, 0, sy, pivot.x - sx * pivot.x, pivot.y - sy * pivot.y};
    return op;
}

Op TranslateOp(double tx, double ty) {
    Op op{OpKind::Translate, 0, 1, 1, {}};
    op.matrix = {1, 0, 0, 1, tx, ty};
    return op;
}

// The tolerance is relative for large values and absolute below 1, so rounding in a sine and
// cosine does not stop a turn from counting as a similarity.
bool Near(double x, double y) { return std::fabs(x - y) <= 1e-12 * std::fmax(1.0, std::fmax(std::fabs(x), std::fabs(y))); }

// The matrix keeps axis-aligned boxes axis-aligned without swapping axes.
bool KeepsAxes(const Affine& m) { return m.b == 0 && m.c == 0; }
// The matrix swaps the axes (a quarter turn, possibly with scaling).
bool SwapsAxes(const Affine& m) { return m.a == 0 && m.d == 0; }
// A turn and a uniform scale, possibly mirrored: circles stay circles.
bool IsSimilarity(const Affine& m) {
    // The two columns must have equal length and be perpendicular.
    return Near(m.a * m.a + m.b * m.b, m.c * m.c + m.d * m.d) && Near(m.a * m.c + m.b * m.d, 0.0);
}

// Negative when the matrix mirrors, as with factors (-1, 1); TransformConic then reverses the
// direction of sweeps.
double Determinant(const Affine& m) { return m.a * m.d - m.b * m.c; }

// A PathObject in a fresh block, with the source's header words, pen and
// brush (a null brush when the source has none).
int32_t NewPathFrom(const ObjectHeader* source, const OutlineBuilder& outline, const Affine& m,
                    ObjectHeader** out) {
    *out = nullptr;
    auto* path = static_cast<PathObject*>(BASALT_ALLOC_ZEROED(1, sizeof(PathObject)));
    if (!path) return kNoMemory;
    // The whole header is copied, then size and kind are put right, since they still describe the
    // source record.
    path->header = *source;
    path->header.size = sizeof(PathObject);
    path->header.kind = PathObjectKind;
    const int32_t penAt = PenOffset(source->kind);
    // A negative offset means that the kind has no such member; the pen then stays zeroed from the
    // allocation.
    if (penAt >= 0) std::memcpy(&path->pen, reinterpret_cast<const uint8_t*>(source) + penAt, sizeof(VectorPen));
    const int32_t brushAt = BrushOffset(source->kind);
    if (brushAt >= 0) {
        std::memcpy(&path->brush, reinterpret_cast<const uint8_t*>(source) + brushAt, sizeof(VectorBrush));
    } else {
        path->brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
        path->brush.plain.style = TRACERY_BRUSH_NULL;
    }
    Outline stored{};
    int32_t status = StoreOutline(outline, &stored);
    if (status != kOk) {
        BASALT_FREE(path);
        return status;
    }
    // The path takes over the stored arrays. The matrix is applied to this copy, so the caller's
    // outline stays untransformed.
    path->points = stored.points;
    path->types = stored.types;
    path->count = stored.count;
    for (uint32_t i = 0; i < path->count; ++i) m.Map(path->points[i]);
    *out = &path->header;
    return kOk;
}

// Fallback for results that the object's own kind cannot express. The old record is deleted only
// once the path is complete, because its header, pen and brush are copied from it, and so that a
// failure leaves the object as it was.
int32_t ConvertToPath(StoredObject& object, const Affine& m) {
    return Guarded([&] {
        OutlineBuilder outline;
        int32_t status = BuildOutline(object.record, outline);
        if (status != kOk) return status;
        ObjectHeader* path = nullptr;
        status = NewPathFrom(object.record, outline, m, &path);
        if (status != kOk) return status;
        DeleteRecord(object.record);
        object.record = path;
        return kOk;
    });
}

// Both blocks are allocated before anything changes, so running out of memory leaves the rectangle
// in place.
int32_t RectToPolygon(StoredObject& object, const Affine& m) {
    const auto* rect = reinterpret_cast<const RectObject*>(object.record);
    auto* polygon = static_cast<PolygonObject*>(BASALT_ALLOC_ZEROED(1, sizeof(PolygonObject)));
    if (!polygon) return kNoMemory;
    polygon->points = static_cast<VectorPoint*>(BASALT_ALLOC_ZEROED(4, sizeof(VectorPoint)));
    if (!polygon->points) {
        BASALT_FREE(polygon);
        return kNoMemory;
    }
    polygon->header = rect->header;
    polygon->header.size = sizeof(PolygonObject);
    polygon->header.kind = PolygonObjectKind;
    polygon->count = 4;
    const VectorPoint& p = rect->first;
    const VectorPoint& q = rect->opposite;
    // The corners run around the rectangle, each sharing one coordinate with the next: (0, 0) and
    // (4, 2) give (0, 0), (4, 0), (4, 2), (0, 2). They must be mapped after this, since a turned
    // rectangle can't be rebuilt from two mapped corners.
    polygon->points[0] = p;
    polygon->points[1] = p;
    polygon->points[1].x = q.x;
    polygon->points[2] = q;
    polygon->points[3] = q;
    polygon->points[3].x = p.x;
    for (int i = 0; i < 4; ++i) m.Map(polygon->points[i]);
    polygon->pen = rect->pen;
    polygon->brush = rect->brush;
    polygon->fillMode = TRACERY_FILL_NONZERO;
    // rect, p and q all point into the old record, so nothing may read them after this.
    DeleteRecord(object.record);
    object.record = &polygon->header;
    return kOk;
}

// Expects a centre and radii that are already transformed. The centre must not refer into the
// circle's record, which is deleted here; TransformConic passes its local copy.
int32_t CircleToEllipse(StoredObject& object, double rx, double ry, const VectorPoint& centre) {
    const auto* circle = reinterpret_cast<const CircleObject*>(object.record);
    auto* ellipse = static_cast<EllipseObject*>(BASALT_ALLOC_ZEROED(1, sizeof(EllipseObject)));
    if (!ellipse) return kNoMemory;
    ellipse->header = circle->header;
    ellipse->header.size = sizeof(EllipseObject);
    ellipse->header.kind = EllipseObjectKind;
    ellipse->centre = centre;
    ellipse->pen = circle->pen;
    ellipse->brush = circle->brush;
    ellipse->radiusX = rx;
    ellipse->radiusY = ry;
    DeleteRecord(object.record);
    object.record = &ellipse->header;
    return kOk;
}

// Where the parameter angle t of an axis-aligned ellipse goes under a
// matrix that keeps or swaps the axes, or is a similarity (circles only).
double MapArcAngle(const Affine& m, double t) {
    if (KeepsAxes(m)) {
        // The point at t is (rx cos t, ry sin t) from the centre, so a negative a flips the cosine
        // and a negative d the sine. Stretching changes only the radii: an arc from 0 sweeping 90
        // keeps both numbers under factors (2, 1).
        if (m.a < 0 && m.d < 0) return t + 180.0;
        if (m.a < 0) return 180.0 - t;
        if (m.d < 0) return -t;
        return t;
    }
    if (SwapsAxes(m)) {
        // Swapping the axes exchanges sine and cosine, which is 90 - t; the signs of c and b are
        // then applied as above. For a quarter turn counter-clockwise (b = 1, c = -1), t = 30
        // gives 60, then 120.
        double mapped = 90.0 - t;
        if (m.c < 0) mapped = 180.0 - mapped;
        if (m.b < 0) mapped = -mapped;
        return mapped;
    }
    double cosine, sine;
    CosSinDegrees(t, &cosine, &sine);
    // On a circle the parameter is the true direction, so the mapped direction can be measured.
    // The answer lies between -180 and 180 degrees.
    return std::atan2(m.b * cosine + m.d * sine, m.a * cosine + m.c * sine) * (180.0 / M_PI);
}

// The geometry of the conic kinds, read and written by value: the records
// are packed, so their f64 fields may sit at addresses a pointer to double
// must not have.
struct Conic {
    VectorPoint centre;
    double rx = 0, ry = 0, start = 0, sweep = 0;
};

// Radii are read as absolute values, so a negative stored radius becomes positive once the record
// is written back. The default case reads the record as a ClosedArcObject, which is how chords and
// pies arrive; no other kind may be passed.
Conic ReadConic(const ObjectHeader* record) {
    Conic conic;
    switch (record->kind) {
    case EllipseObjectKind: {
        const auto* e = reinterpret_cast<const EllipseObject*>(record);
        conic.centre = e->centre;
        conic.rx = std::fabs(e->radiusX);
        conic.ry = std::fabs(e->radiusY);
        break;
    }
    case CircleObjectKind: {
        const auto* c = reinterpret_cast<const CircleObject*>(record);
        conic.centre = c->centre;
        conic.rx = conic.ry = std::fabs(c->radius);
        break;
    }
    case OpenArcObjectKind:
    case ArcObjectKind: {
        const auto* arc = reinterpret_cast<const ArcObject*>(record);
        conic.centre = arc->centre;
        conic.rx = std::fabs(arc->radiusX);
        conic.ry = std::fabs(arc->radiusY);
        conic.start = arc->startAngle;
        conic.sweep = arc->sweepAngle;
        break;
    }
    default: {
        const auto* arc = reinterpret_cast<const ClosedArcObject*>(record);
        conic.centre = arc->centre;
        conic.rx = std::fabs(arc->radiusX);
        conic.ry = std::fabs(arc->radiusY);
        conic.start = arc->startAngle;
        conic.sweep = arc->sweepAngle;
    }
    }
    return conic;
}

void WriteConic(ObjectHeader* record, const Conic& conic) {
    switch (record->kind) {
    case EllipseObjectKind: {
        auto* e = reinterpret_cast<EllipseObject*>(record);
        e->centre = conic.centre;
        e->radiusX = conic.rx;
        e->radiusY = conic.ry;
        break;
    }
    case CircleObjectKind: {
        auto* c = reinterpret_cast<CircleObject*>(record);
        c->centre = conic.centre;
        // A circle has room for one radius, so TransformConic must have sent unequal radii to
        // CircleToEllipse before this.
        c->radius = conic.rx;
        break;
    }
    case OpenArcObjectKind:
    case ArcObjectKind: {
        auto* arc = reinterpret_cast<ArcObject*>(record);
        arc->centre = conic.centre;
        arc->radiusX = conic.rx;
        arc->radiusY = conic.ry;
        arc->startAngle = conic.start;
        arc->sweepAngle = conic.sweep;
        break;
    }
    default: {
        auto* arc = reinterpret_cast<ClosedArcObject*>(record);
        arc->centre = conic.centre;
        arc->radiusX = conic.rx;
        arc->radiusY = conic.ry;
        arc->startAngle = conic.start;
        arc->sweepAngle = conic.sweep;
    }
    }
}

// Ellipses, circles and the arc kinds: the centre moves; the radii (and the
// angles of arcs) follow when the result is still an axis-aligned ellipse.
int32_t TransformConic(StoredObject& object, const Affine& m) {
    const uint32_t kind = object.record->kind;
    const Conic before = ReadConic(object.record);
    Conic after = before;
    // The order matters: the first two tests work for any radii, the third only for equal ones.
    // Scales and moves pass the first test, so only turns reach the others. An ellipse with radii
    // 4 and 2 becomes 2 and 4 after a quarter turn, and a path after 30 degrees.
    if (KeepsAxes(m)) {
        after.rx = std::fabs(m.a) * before.rx;
        after.ry = std::fabs(m.d) * before.ry;
    } else if (SwapsAxes(m)) {
        after.rx = std::fabs(m.c) * before.ry;
        after.ry = std::fabs(m.b) * before.rx;
    } else if (before.rx == before.ry && IsSimilarity(m)) {
        after.rx = after.ry = before.rx * std::sqrt(m.a * m.a + m.b * m.b);
    } else {
        return ConvertToPath(object, m);
    }
    m.Map(after.centre);
    // A circle of radius 3 scaled by (2, 1) has radii 6 and 3 and needs the ellipse record.
    if (kind == CircleObjectKind && after.rx != after.ry) return CircleToEllipse(object, after.rx, after.ry, after.centre);
    const bool hasAngles = kind != EllipseObjectKind && kind != CircleObjectKind;
    if (hasAngles) {
        after.start = MapArcAngle(m, before.start);
        // The sweep is signed, so a mirrored arc must run the other way from its mapped start to
        // cover the same piece of curve.
        after.sweep = Determinant(m) < 0 ? -before.sweep : before.sweep;
    }
    WriteConic(object.record, after);
    return kOk;
}

int32_t TransformText(StoredObject& object, const Op& op) {
    auto* text = reinterpret_cast<TextObject*>(object.record);
    op.matrix.Map(text->anchor);
    if (op.kind == OpKind::Rotate) {
        // Escapement and orientation are tenths of a degree.
        const long turned = std::lround(std::fmod(op.angle, 360.0) * 10.0);
        auto add = [turned](int32_t tenths) {
            // The result is kept from 0 to 3599: 3500 plus 300 gives 200, and 100 minus 300 gives
            // 3400.
            long sum = (static_cast<long>(tenths) + turned) % 3600;
            return static_cast<int32_t>(sum < 0 ? sum + 3600 : sum);
        };
        text->font.escapement = add(text->font.escapement);
        text->font.orientation = add(text->font.orientation);
    } else if (op.kind == OpKind::Scale) {
        // Only the vertical factor reaches the letters, without its sign; sx just moves the
        // anchor.
        text->height *= std::fabs(op.sy);
    }
    return kOk;
}

int32_t TransformRaster(StoredObject& object, const Op& op) {
    auto* raster = reinterpret_cast<RasterObject*>(object.record);
    op.matrix.Map(raster->first);
    op.matrix.Map(raster->opposite);
    // The corners are stored turned about their midpoint, so a turn must both map them and add to
    // the angle. A raster from (0, 0) to (4, 2) turned by 90 about the origin stores (0, 0) and
    // (-2, 4); turned back about (-1, 2) they span 4 by 2 again.
    if (op.kind == OpKind::Rotate) SetRasterAngle(*raster, RasterAngle(*raster) + op.angle);
    return kOk;
}

int32_t TransformInstance(StoredObject& object, const Op& op) {
    auto* instance = reinterpret_cast<GroupInstanceObject*>(object.record);
    op.matrix.Map(instance->origin);
    if (op.kind == OpKind::Scale) {
        // A stored factor of 0 stands for 1, as PlaceRecord also reads it, so it is replaced
        // before multiplying.
        instance->scaleX = (instance->scaleX == 0 ? 1.0 : instance->scaleX) * op.sx;
        instance->scaleY = (instance->scaleY == 0 ? 1.0 : instance->scaleY) * op.sy;
        return kOk;
    }
    if (op.kind == OpKind::Rotate) {
        // A placement is a scale, then a turn, then the origin; a turn
        // after a non-uniform scale cannot be folded into it.
        double angle;
        // The angle is an f64 in the header's library bytes from offset 8, copied with memcpy
        // because the packed record promises no alignment. A value that is not finite counts as no
        // turn. Sums are not reduced to one turn.
        std::memcpy(&angle, instance->header.library + 8, sizeof(angle));
        angle = std::isfinite(angle) ? angle + op.angle : op.angle;
        std::memcpy(instance->header.library + 8, &angle, sizeof(angle));
    }
    return kOk;
}

int32_t TransformPoints(StoredObject& object, const Affine& m) {
    ObjectHeader* record = object.record;
    switch (record->kind) {
    case PointObjectKind:
        m.Map(reinterpret_cast<PointObject*>(record)->point);
        return kOk;
    case LineObjectKind: {
        auto* line = reinterpret_cast<LineObject*>(record);
        m.Map(line->start);
        m.Map(line->end);
        return kOk;
    }
    // Every kind without its own case in ApplyOp or here is read as a PolylineObject, so it must
    // keep its points and count in the same places. A new kind with another layout needs a case of
    // its own.
    default: {
        auto* poly = reinterpret_cast<PolylineObject*>(record);
        for (uint32_t i = 0; i < poly->count; ++i) m.Map(poly->points[i]);
        return kOk;
    }
    }
}

// May replace object.record with a block of another kind, so pointers into the old record must not
// be used afterwards.
int32_t ApplyOp(StoredObject& object, const Op& op) {
    const Affine& m = op.matrix;
    switch (object.record->kind) {
    case RectObjectKind:
        // Two opposite corners are enough while the sides stay parallel to the axes. They are not
        // sorted: a quarter turn of (0, 0) to (4, 2) stores (0, 0) and (-2, 4).
        if (KeepsAxes(m) || SwapsAxes(m)) {
            auto* rect = reinterpret_cast<RectObject*>(object.record);
            m.Map(rect->first);
            m.Map(rect->opposite);
            return kOk;
        }
        return RectToPolygon(object, m);
    case EllipseObjectKind:
    case CircleObjectKind:
    case OpenArcObjectKind:
    case ArcObjectKind:
    case ChordObjectKind:
    case PieObjectKind:
        return TransformConic(object, m);
    case TextObjectKind:
        return TransformText(object, op);
    case RasterObjectKind:
        return TransformRaster(object, op);
    case GroupInstanceObjectKind:
        return TransformInstance(object, op);
    default:
        return TransformPoints(object, m);
    }
}

bool Finite(const VectorPoint* point) {
    // A null point passes because the pivot is optional. z is checked too, since a rotation takes
    // its angle from there.
    return !point || (std::isfinite(point->x) && std::isfinite(point->y) && std::isfinite(point->z));
}

// Shared path of the three entry points: it checks the arguments, finds the object and applies the
// operation that make builds. A missing pivot means the origin.
int32_t Run(VectorHandle* drawing, const ObjectRef* reference, const VectorPoint* vector, const VectorPoint* pivot,
            Op (*make)(const VectorPoint&, const VectorPoint&)) {
    Store* store = StoreOf(drawing);
    if (!store || !reference || !vector) return kMissingArgument;
    if (!Finite(vector) || !Finite(pivot)) return kBadRecord;
    StoredObject* object = FindObject(*store, reference->id);
    if (!object) return kBadRecord;
    VectorPoint origin{};
    // Called before the record is touched, and so also when the operation then fails.
    Changed(*store);
    return ApplyOp(*object, make(*vector, pivot ? *pivot : origin));
}

}  // namespace

// Applies the placement of a group instance (scale, then turn, then its
// origin) to a stand-alone record copy in a Basalt block, which may be
// replaced by a block of another kind.
int32_t PlaceRecord(const GroupInstanceObject& instance, ObjectHeader** record) {
    // ApplyOp works on a StoredObject, so the bare record is wrapped in one for the duration of
    // the call.
    StoredObject temporary;
    temporary.record = *record;
    const double sx = instance.scaleX == 0 ? 1.0 : instance.scaleX;
    const double sy = instance.scaleY == 0 ? 1.0 : instance.scaleY;
    double angle;
    std::memcpy(&angle, instance.header.library + 8, sizeof(angle));
    if (!std::isfinite(angle)) angle = 0;
    VectorPoint origin{};
    int32_t status = kOk;
    // Scale, turn and move run in this order about the origin. With factor 2, a turn of 90 and
    // origin (10, 0), the point (1, 0) goes to (2, 0), (0, 2) and then (10, 2). Steps that would
    // change nothing are skipped, which also avoids needless conversions.
    if (sx != 1.0 || sy != 1.0) status = ApplyOp(temporary, ScaleOp(sx, sy, origin));
    if (status == kOk && std::fmod(angle, 360.0) != 0.0) status = ApplyOp(temporary, RotateOp(angle, origin));
    if (status == kOk && (instance.origin.x != 0 || instance.origin.y != 0))
        status = ApplyOp(temporary, TranslateOp(instance.origin.x, instance.origin.y));
    *record = temporary.record;
    // The record is handed back on failure too, because an earlier step may already have replaced
    // the block. Clearing the temporary leaves the caller's pointer as the only holder.
    temporary.record = nullptr;
    return status;
}

// True exactly when PlaceRecord would skip all three steps, so both must keep reading zero
// factors, whole turns and angles that are not finite in the same way.
bool IsIdentityPlacement(const GroupInstanceObject& instance) {
    double angle;
    std::memcpy(&angle, instance.header.library + 8, sizeof(angle));
    const bool turned = std::isfinite(angle) && std::fmod(angle, 360.0) != 0.0;
    return !turned && instance.origin.x == 0 && instance.origin.y == 0 &&
           (instance.scaleX == 1.0 || instance.scaleX == 0) && (instance.scaleY == 1.0 || instance.scaleY == 0);
}

}  // namespace tracery

using namespace tracery;

extern "C" {

// The angle is the z of the vector, in degrees counter-clockwise. x and y are not used but must
// still be finite.
TRACERY_API int32_t TraceryRotateObject(VectorHandle* drawing, const VectorPoint* angles, const ObjectRef* object,
                                        const VectorPoint* pivot, uint32_t) {
    return Guarded([&] {
        return Run(drawing, object, angles, pivot,
                   [](const VectorPoint& vector, const VectorPoint& about) { return RotateOp(vector.z, about); });
    });
}

// Factors are taken from x and y; z has no effect.
TRACERY_API int32_t TraceryScaleObject(VectorHandle* drawing, const VectorPoint* factors, const ObjectRef* object,
                                       const VectorPoint* pivot, uint32_t) {
    return Guarded([&] {
        return Run(drawing, object, factors, pivot, [](const VectorPoint& vector, const VectorPoint& about) {
            return ScaleOp(vector.x, vector.y, about);
        });
    });
}

// A move needs no pivot, so none is passed on, and only x and y of the offset count.
TRACERY_API int32_t TraceryTranslateObject(VectorHandle* drawing, const VectorPoint* offset, const ObjectRef* object,
                                           uint32_t) {
    return Guarded([&] {
        return Run(drawing, object, offset, nullptr,
                   [](const VectorPoint& vector, const VectorPoint&) { return TranslateOp(vector.x, vector.y); });
    });
}

}  // extern "C"
