// Basic shapes and paths to vector objects.
#include "builder/builder.h"

#include "basalt.h"
#include "model/properties.h"
#include "model/values.h"
#include "svgflt/status.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns the record of one shape element into objects of the drawing. ConvertShape picks a
// converter by element kind; the converter resolves lengths, flips y through Drawn, fills a
// library record with the pen and brush waiting in the context, and hands it to AddTransformed.
// The style must therefore be in the context before a shape is converted. Paths and rounded
// rectangles first gather their points in a GrowingPath, whose arrays the converter owns and
// releases itself. A shape that has nothing to draw returns success without adding an object.
constexpr double kPi = 3.14159265358979323846;

// A point in the document's own coordinates, y pointing down. Drawn turns it into a drawing point
// when it is stored.
struct Point2 {
    double x, y;
};

// The length comes in by value, so resolving it leaves the element record as it was parsed. The
// result is written even on failure, which is why the converters look at the status before they
// use any number.
int32_t Resolve(ConversionContext* context, LengthValue length, bool vertical, int32_t percentMode, double* out) {
    int32_t status = ResolveLength(&length, vertical, percentMode, context->emSize, context->viewportWidth,
                                   context->viewportHeight);
    *out = length.value;
    return status;
}

// The order matters: the clearing would wipe what TraceryInitObject sets, so it comes first, and
// size and kind are written last. The record has to begin with an ObjectHeader.
void Prepare(void* record, uint32_t size, uint32_t kind) {
    std::memset(record, 0, size);
    TraceryInitObject(record);
    auto* header = static_cast<ObjectHeader*>(record);
    header->size = size;
    header->kind = kind;
}

// Assigns the flags instead of adding to them, so it has to run before any other flag is set;
// ConvertPath adds its even-odd flag afterwards. A hidden shape still becomes an object.
void MarkHidden(const ConversionContext* context, ObjectHeader* header) {
    if (!context->visible || !context->placed) header->flags = TRACERY_FLAG_HIDDEN;
}

// Flips y, which grows downwards in the document and upwards in the drawing: with a flipBase of
// 100, y 30 becomes 70. A point must pass through here once only, since a second pass would undo
// the flip.
VectorPoint Drawn(const ConversionContext* context, double x, double y) {
    VectorPoint p{};
    p.x = x;
    p.y = context->flipBase - y;
    return p;
}

// A path record filled point by point. Its arrays grow by half again when
// full, so that a path of a million points is not copied over again for
// each one; capacity is how many points they hold.
struct GrowingPath : PathObject {
    // Raised only after both arrays have grown, so it never promises more than the shorter one
    // holds.
    uint32_t capacity = 0;
};

// Clears and sizes just the PathObject part. The header then gives the size of the library's own
// record, and capacity keeps its initial 0, which makes the first append allocate.
void PreparePath(GrowingPath* path) { Prepare(static_cast<PathObject*>(path), sizeof(PathObject), PathObjectKind); }

// Makes room for count more points at the end; the count grows by them.
int32_t GrowPathPoints(GrowingPath* record, uint32_t count) {
    // Added as size_t because the sum of two 32-bit counts could wrap around in uint32_t and pass
    // the limit below as a small number.
    const size_t total = static_cast<size_t>(record->count) + count;
    if (total > 0x7FFFFFFFu) return StatusNoMemory;
    if (total > record->capacity) {
        // At least total, so that a large request is met in one step, and never above the limit
        // checked before, so that the cast to uint32_t further down loses nothing.
        const size_t capacity = std::min<size_t>(0x7FFFFFFFu, std::max(total, GrownCapacity(record->capacity, 16)));
        void* points = record->points ? BASALT_REALLOC(record->points, capacity * sizeof(VectorPoint))
                                      : BASALT_ALLOC(capacity, sizeof(VectorPoint));
        if (!points) return StatusNoMemory;
        // Stored at once, before the types are tried: a successful reallocation may have moved the
        // block, and the old pointer must not be freed later. If the types then fail, the points
        // merely have more room than capacity tells.
        record->points = static_cast<VectorPoint*>(points);
        void* types = record->types ? BASALT_REALLOC(record->types, capacity) : BASALT_ALLOC(capacity, 1);
        if (!types) return StatusNoMemory;
        record->types = static_cast<uint8_t*>(types);
        record->capacity = static_cast<uint32_t>(capacity);
    }
    // Memory from a reallocation is not cleared, so the new entries are zeroed here before a
    // caller fills them.
    std::memset(record->points + record->count, 0, count * sizeof(VectorPoint));
    std::memset(record->types + record->count, 0, count);
    record->count = static_cast<uint32_t>(total);
    return StatusSuccess;
}

// Appends through GrowPathPoints, so the count has already moved on when the point is written at
// count - 1. On failure the earlier points stay in place and the caller still has to release them.
int32_t AppendPoint(GrowingPath* record, const VectorPoint& point, uint8_t type) {
    int32_t status = GrowPathPoints(record, 1);
    if (status != StatusSuccess) return status;
    record->points[record->count - 1] = point;
    record->types[record->count - 1] = type;
    return StatusSuccess;
}

// Arc sections of at most 90 degrees as cubic curves through the arc at a
// quarter and three quarters of each section; angles in degrees, measured
// clockwise in drawing coordinates (y of the centre already flipped).
int32_t AppendArcCurves(GrowingPath* record, VectorPoint centre, double rx, double ry, double start, double sweep) {
    while (start < 0.0) start += 360.0;
    while (start > 360.0) start -= 360.0;
    // The pieces are computed with rising angles whatever the sign of the sweep: start 90 with
    // sweep -90 gives from 0 and to 90.
    double from = sweep > 0 ? start : start + sweep;
    double to = sweep > 0 ? start + sweep : start;
    // An angle of 0 lies to the right of the centre and 90 lies below it, since y is subtracted in
    // a space where y points up.
    auto at = [&](double degrees) {
        const double t = degrees * kPi / 180.0;
        VectorPoint p{};
        p.x = centre.x + rx * std::cos(t);
        p.y = centre.y - ry * std::sin(t);
        return p;
    };
    // Four pieces of three points each, which is the limit the loop below keeps to.
    VectorPoint generated[12];
    uint32_t count = 0;
    // The small tolerance stops rounding in the angles from adding a last piece of almost no
    // length.
    for (int piece = 0; piece < 4 && from < to - 1e-12; ++piece) {
        const double b = std::fmin(to, from + 90.0);
        const VectorPoint p0 = at(from), p3 = at(b);
        const VectorPoint q1 = at(from + (b - from) / 4), q3 = at(from + 3 * (b - from) / 4);
        VectorPoint c2{}, c1{};
        // Solves the cubic's equations at t = 1/4 and t = 3/4 for its two control points. At 1/4
        // the curve is (27 p0 + 27 c1 + 9 c2 + p3) / 64, and at 3/4 it is (p0 + 9 c1 + 27 c2 + 27
        // p3) / 64. Eliminating c1 gives c2, so c2 has to be computed before c1, which uses it.
        c2.x = (192 * q3.x + 24 * p0.x - 80 * p3.x - 64 * q1.x) / 72;
        c2.y = (192 * q3.y + 24 * p0.y - 80 * p3.y - 64 * q1.y) / 72;
        c1.x = (64 * q1.x - 27 * p0.x - 9 * c2.x - p3.x) / 27;
        c1.y = (64 * q1.y - 27 * p0.y - 9 * c2.y - p3.y) / 27;
        generated[count++] = c1;
        generated[count++] = c2;
        generated[count++] = p3;
        from = b;
    }
    if (sweep < -1.0)
        for (uint32_t i = 0; i < count / 2; ++i) std::swap(generated[i], generated[count - 1 - i]);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t status = AppendPoint(record, generated[i], TRACERY_PT_BEZIERTO);
        if (status != StatusSuccess) return status;
    }
    return StatusSuccess;
}

// A negative width, height or radius is an error in the document's value,
// and a shape with one is not drawn (a zero size still makes an object).
bool HasNegativeSize(double horizontal, double vertical) { return horizontal < 0.0 || vertical < 0.0; }

// Makes a plain rectangle object when the corners are sharp, else a path of four lines and four
// corner arcs. A negative width or height ends in success with out left alone.
int32_t ConvertRect(ConversionContext* context, int32_t index, const RectRecord* rect, const AffineMatrix& matrix,
                    ObjectRef* out) {
    double x, y, w, h, rx, ry;
    int32_t status = Resolve(context, rect->x, false, 1, &x);
    if (status == StatusSuccess) status = Resolve(context, rect->y, true, 1, &y);
    if (status == StatusSuccess) status = Resolve(context, rect->width, false, 1, &w);
    if (status == StatusSuccess) status = Resolve(context, rect->height, true, 1, &h);
    if (status == StatusSuccess) status = Resolve(context, rect->rx, false, 0, &rx);
    if (status == StatusSuccess) status = Resolve(context, rect->ry, true, 0, &ry);
    if (status != StatusSuccess) return status;
    if (HasNegativeSize(w, h)) return StatusSuccess;
    const VectorPoint first = Drawn(context, x, y), opposite = Drawn(context, x + w, y + h);
    // A negative radius is no radius.
    if (!(rx > 0.0)) rx = 0.0;
    // Written as a negated comparison so that a NaN also becomes 0. One zero radius is enough for
    // sharp corners: rx 5 with ry 0 gives the plain rectangle below.
    if (!(ry > 0.0)) ry = 0.0;
    if (rx == 0.0 || ry == 0.0) {
        RectObject record;
        Prepare(&record, sizeof(record), RectObjectKind);
        record.first = first;
        record.opposite = opposite;
        record.pen = context->pen;
        record.brush = context->brush;
        MarkHidden(context, &record.header);
        return AddTransformed(context, RectObjectKind, &record, index, matrix, AddRoute::Object, out);
    }
    // Corners never reach past the middle of a side.
    rx = std::fmin(rx, std::fabs(w) / 2);
    // With a height of 10, an ry of 8 becomes 5, and the straight part of the left and right sides
    // shrinks to nothing.
    ry = std::fmin(ry, std::fabs(h) / 2);
    // From here on the record may own arrays, so failures are carried in status down to the
    // release at the end instead of returning early.
    GrowingPath record;
    PreparePath(&record);
    record.pen = context->pen;
    record.brush = context->brush;
    MarkHidden(context, &record.header);
    status = AppendPoint(&record, Drawn(context, x + rx, y), TRACERY_PT_MOVETO);
    struct Side {
        double lx, ly;    // line end
        double cx, cy;    // corner centre
        // Where the corner arc begins, in the degrees AppendArcCurves takes; it brings negative
        // values into range itself.
        double start;
    };
    // Top, right, bottom and left side, each followed by the corner it leads into. The angles make
    // each arc begin where its line ends: -90 becomes 270, the top of the upper right corner's
    // ellipse, and a sweep of 90 ends at its right edge, where the next side starts. One moveto
    // and four times a line and three curve points make 17 points.
    const Side sides[4] = {
        {x + w - rx, y, x + w - rx, y + ry, -90},
        {x + w, y + h - ry, x + w - rx, y + h - ry, 0},
        {x + rx, y + h, x + rx, y + h - ry, -270},
        {x, y + ry, x + rx, y + ry, 180},
    };
    for (const Side& side : sides) {
        if (status == StatusSuccess) status = AppendPoint(&record, Drawn(context, side.lx, side.ly), TRACERY_PT_LINETO);
        if (status == StatusSuccess)
            status = AppendArcCurves(&record, Drawn(context, side.cx, side.cy), rx, ry, side.start, 90);
    }
    if (status == StatusSuccess) {
        // The last arc has come back to the first point, so the figure needs no further line, just
        // the mark that joins its ends.
        record.types[record.count - 1] |= TRACERY_PT_CLOSE;
        status = AddTransformed(context, PathObjectKind, static_cast<PathObject*>(&record), index, matrix,
                                AddRoute::Object, out);
    }
    // Reached after success and after a failed append alike, so the arrays are freed on both ways
    // out.
    ReleasePathArrays(&record);
    return status;
}

// The radius has no axis of its own, so it is resolved as a horizontal length and with a percent
// mode different from the centre's. The same value serves for both sides of the size check.
int32_t ConvertCircle(ConversionContext* context, int32_t index, const CircleRecord* circle,
                      const AffineMatrix& matrix, ObjectRef* out) {
    double cx, cy, r;
    int32_t status = Resolve(context, circle->cx, false, 1, &cx);
    if (status == StatusSuccess) status = Resolve(context, circle->cy, true, 1, &cy);
    if (status == StatusSuccess) status = Resolve(context, circle->r, false, 0, &r);
    if (status != StatusSuccess) return status;
    if (HasNegativeSize(r, r)) return StatusSuccess;
    CircleObject record;
    Prepare(&record, sizeof(record), CircleObjectKind);
    record.centre = Drawn(context, cx, cy);
    record.radius = r;
    record.pen = context->pen;
    record.brush = context->brush;
    MarkHidden(context, &record.header);
    return AddTransformed(context, CircleObjectKind, &record, index, matrix, AddRoute::Object, out);
}

// Unlike a circle's radius, the two radii belong to an axis each and are resolved in the same
// percent mode as the centre.
int32_t ConvertEllipse(ConversionContext* context, int32_t index, const EllipseRecord* ellipse,
                       const AffineMatrix& matrix, ObjectRef* out) {
    double cx, cy, rx, ry;
    int32_t status = Resolve(context, ellipse->cx, false, 1, &cx);
    if (status == StatusSuccess) status = Resolve(context, ellipse->cy, true, 1, &cy);
    if (status == StatusSuccess) status = Resolve(context, ellipse->rx, false, 1, &rx);
    if (status == StatusSuccess) status = Resolve(context, ellipse->ry, true, 1, &ry);
    if (status != StatusSuccess) return status;
    if (HasNegativeSize(rx, ry)) return StatusSuccess;
    EllipseObject record;
    Prepare(&record, sizeof(record), EllipseObjectKind);
    record.centre = Drawn(context, cx, cy);
    record.radiusX = rx;
    record.radiusY = ry;
    record.pen = context->pen;
    record.brush = context->brush;
    MarkHidden(context, &record.header);
    return AddTransformed(context, EllipseObjectKind, &record, index, matrix, AddRoute::Object, out);
}

// A line encloses nothing, so its record takes the pen and no brush.
int32_t ConvertLine(ConversionContext* context, int32_t index, const LineRecord* line, const AffineMatrix& matrix,
                    ObjectRef* out) {
    double x1, y1, x2, y2;
    int32_t status = Resolve(context, line->x1, false, 1, &x1);
    if (status == StatusSuccess) status = Resolve(context, line->y1, true, 1, &y1);
    if (status == StatusSuccess) status = Resolve(context, line->x2, false, 1, &x2);
    if (status == StatusSuccess) status = Resolve(context, line->y2, true, 1, &y2);
    if (status != StatusSuccess) return status;
    // Compared after resolving, so ends written in different units count as one point when they
    // come to the same value. Such a line makes no object, whatever its caps.
    if (x1 == x2 && y1 == y2) return StatusSuccess;
    LineObject record;
    Prepare(&record, sizeof(record), LineObjectKind);
    record.start = Drawn(context, x1, y1);
    record.end = Drawn(context, x2, y2);
    record.pen = context->pen;
    MarkHidden(context, &record.header);
    return AddTransformed(context, LineObjectKind, &record, index, matrix, AddRoute::Object, out);
}

// Gathers the flipped points in the context's shared pointBuffer and sends them out as a polygon
// or a polyline. The polyline record is given no brush, so a polyline that has a fill must go out
// as a polygon to show it.
int32_t ConvertPoly(ConversionContext* context, int32_t index, const PolyRecord* poly, bool polygon,
                    const AffineMatrix& matrix, ObjectRef* out) {
    const uint32_t count = poly->points.count;
    if (count < 1 || !poly->points.points) return StatusSuccess;
    // Room has to be made before the loop writes. The buffer belongs to the context and the next
    // poly shape overwrites it, so nothing here frees it.
    int32_t status = ReservePoints(context, count);
    if (status != StatusSuccess) return status;
    for (uint32_t i = 0; i < count; ++i)
        context->pointBuffer[i] = Drawn(context, poly->points.points[i].x, poly->points.points[i].y);
    // Two points enclose no area, so a polyline needs at least three before its fill matters. If
    // the brush cannot be read back as a solid one, the shape stays a polyline.
    if (!polygon && count > 2) {
        LogicalBrush brush{};
        if (TraceryBrushToLogBrush(&context->brush, &brush) == StatusSuccess && brush.style == TRACERY_BRUSH_SOLID)
            polygon = true;
    }
    if (polygon) {
        PolygonObject record;
        Prepare(&record, sizeof(record), PolygonObjectKind);
        record.points = context->pointBuffer;
        record.count = count;
        record.pen = context->pen;
        record.brush = context->brush;
        record.fillMode = context->fillMode;
        MarkHidden(context, &record.header);
        return AddTransformed(context, PolygonObjectKind, &record, index, matrix, AddRoute::Object, out);
    }
    PolylineObject record;
    Prepare(&record, sizeof(record), PolylineObjectKind);
    record.points = context->pointBuffer;
    record.count = count;
    record.pen = context->pen;
    MarkHidden(context, &record.header);
    return AddTransformed(context, PolylineObjectKind, &record, index, matrix, AddRoute::Object, out);
}

// ---- Paths ----

struct PathWalk {
    // The end of the last segment, from which relative coordinates are counted.
    Point2 current;
    // The last control point of the previous curve, which a smooth curve reflects. After other
    // segments it equals current.
    Point2 control;
    // The point of the latest moveto, to which a closepath returns.
    Point2 start;
    uint32_t previousKind;
    // Set by the first closepath and not cleared by a later moveto, so it speaks for the path as a
    // whole and not for its latest figure.
    bool closed;
};

// The signed angle from u to v in radians, between -pi and pi. A vector of no length gives 0.
double VectorAngle(double ux, double uy, double vx, double vy) {
    const double dot = ux * vx + uy * vy;
    const double len = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    double c = len > 0 ? dot / len : 1.0;
    // Rounding can carry the quotient just past 1 or -1, where acos would return NaN.
    c = std::fmax(-1.0, std::fmin(1.0, c));
    double angle = std::acos(c);
    // The cross product gives the direction: from (1, 0) to (0, 1) it is positive and the angle is
    // pi/2, to (0, -1) it is negative and the angle is -pi/2.
    if (ux * vy - uy * vx < 0) angle = -angle;
    return angle;
}

// The endpoint arc from the current point to end, as library arc outline
// points (drawing coordinates) turned by the x-axis rotation.
int32_t AppendPathArc(ConversionContext* context, GrowingPath* record, Point2 from, const PathArc& arc, Point2 end) {
    // The signs of the radii are dropped. Neither may be zero, because both are divided by below;
    // WalkSegment draws such an arc as a line and does not call here.
    double rx = std::fabs(arc.rx), ry = std::fabs(arc.ry);
    if (from.x == end.x && from.y == end.y) return StatusSuccess;
    double phi = std::fmod(arc.rotation, 360.0);
    if (phi < 0) phi += 360.0;
    const double phiRad = phi * kPi / 180.0;
    const double cosPhi = std::cos(phiRad), sinPhi = std::sin(phiRad);
    const double dx = (from.x - end.x) / 2, dy = (from.y - end.y) / 2;
    // Half the chord, turned into the ellipse's own axes, where the remaining steps need not
    // consider the rotation.
    const double x1p = cosPhi * dx + sinPhi * dy;
    const double y1p = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // Above 1 the ellipse is too small to reach both ends, so both radii grow by the same factor
    // until it just does. From (0, 0) to (10, 0) with radii of 3, lambda is 25/9, the factor 5/3
    // and the new radius 5, with the centre halfway at (5, 0).
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After such a scaling num should be 0 but may come out slightly negative, and its square root
    // would be NaN.
    double coef = den > 0 ? std::sqrt(std::fmax(0.0, num / den)) : 0.0;
    // Two ellipses pass through both ends, with centres on either side of the chord; the two flags
    // together choose one. From (10, 0) to (0, 10) with radii 10, a small arc with sweep set keeps
    // coef at 1, which puts the centre at (0, 0), theta1 at 0 and delta at 90 degrees.
    if ((arc.largeArc != 0) == (arc.sweep != 0)) coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x + end.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y + end.y) / 2;
    const double theta1 = VectorAngle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double delta = VectorAngle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // VectorAngle returns the shorter way round, so a full turn is added or taken off when the
    // sweep flag asks for the other direction: 90 degrees with sweep 0 becomes -270.
    if (arc.sweep == 0 && delta > 0) delta -= 2 * kPi;
    if (arc.sweep != 0 && delta < 0) delta += 2 * kPi;
    const VectorPoint drawnEnd = Drawn(context, end.x, end.y);
    // Very large operands can overflow to infinity or NaN on the way here. A straight line to the
    // end then keeps the path connected.
    const double values[] = {rx, ry, cx, cy, theta1, delta};
    for (double v : values)
        if (!std::isfinite(v)) return AppendPoint(record, drawnEnd, TRACERY_PT_LINETO);

    // Angles measured with y down turn the other way once y points up.
    ArcObject shape;
    Prepare(&shape, sizeof(shape), ArcObjectKind);
    shape.centre = Drawn(context, cx, cy);
    shape.radiusX = rx;
    shape.radiusY = ry;
    shape.startAngle = -theta1 * 180.0 / kPi;
    shape.sweepAngle = -delta * 180.0 / kPi;
    Outline outline{};
    int32_t status = TraceryObjectToPolyDraw(&shape, &outline);
    if (status != StatusSuccess) return status;
    // Taken before the array grows, so it is the index of the first point this arc adds.
    const uint32_t base = record->count;
    // The outline's first point is the arc's start, which the path already holds as its current
    // point, so it is left out here and in the loop.
    if (outline.count > 1) status = GrowPathPoints(record, outline.count - 1);
    if (status == StatusSuccess && outline.count > 1) {
        // The arc object was filled in without a rotation, so its points are turned about the
        // centre here. The angle is negated because y points up: with phi 90, a point right of the
        // centre moves to below it.
        const double c = std::cos(-phiRad), s = std::sin(-phiRad);
        for (uint32_t i = 1; i < outline.count; ++i) {
            VectorPoint p = outline.points[i];
            const double ox = p.x - shape.centre.x, oy = p.y - shape.centre.y;
            p.x = shape.centre.x + c * ox - s * oy;
            p.y = shape.centre.y + s * ox + c * oy;
            p.z = 0;
            record->points[base + i - 1] = p;
            // A close mark from the library's outline would join up the figure in the middle of
            // the path.
            record->types[base + i - 1] = static_cast<uint8_t>(outline.types[i] & ~TRACERY_PT_CLOSE);
        }
        // Replaces the computed last point by the exact end, so that rounding leaves no gap before
        // the next segment.
        record->points[record->count - 1] = drawnEnd;
    }
    TraceryFreePolyDraw(&outline);
    return status;
}

// Relative operands count from walk.current, so a segment must have worked out its points before
// it moves current.
Point2 Offset(const PathWalk& walk, const PathSegment& segment, double x, double y) {
    return segment.relative ? Point2{walk.current.x + x, walk.current.y + y} : Point2{x, y};
}

// Appends one segment to the record and moves the walk to its end. The walk stays in document
// coordinates, and only the points added are flipped, so that reflections and relative offsets
// need no sign changes.
int32_t WalkSegment(ConversionContext* context, GrowingPath* record, PathWalk& walk, const PathSegment& segment) {
    int32_t status = StatusSuccess;
    auto add = [&](Point2 p, uint8_t type) { return AppendPoint(record, Drawn(context, p.x, p.y), type); };
    switch (segment.kind) {
        case kSegmentMoveto: {
            const Point2 p = Offset(walk, segment, segment.operands.moveto.x, segment.operands.moveto.y);
            status = add(p, TRACERY_PT_MOVETO);
            walk.current = walk.control = walk.start = p;
            break;
        }
        case kSegmentClosepath:
            // Goes back to the start as a real line. The close mark is left to ConvertPath, which
            // sets it on the filled copy.
            status = add(walk.start, TRACERY_PT_LINETO);
            walk.closed = true;
            walk.current = walk.control = walk.start;
            break;
        case kSegmentLine: {
            const PathLine& line = segment.operands.line;
            Point2 p = Offset(walk, segment, line.x, line.y);
            // A horizontal or vertical line carries one coordinate that counts; the other is taken
            // from the current point, for absolute and relative segments alike.
            if (line.horizontalOnly) p.y = walk.current.y;
            if (line.verticalOnly) p.x = walk.current.x;
            status = add(p, TRACERY_PT_LINETO);
            walk.current = walk.control = p;
            break;
        }
        case kSegmentCubic: {
            const PathCubic& cubic = segment.operands.cubic;
            Point2 c1 = Offset(walk, segment, cubic.x1, cubic.y1);
            // Mirrors the previous cubic's second control point at the current point: with current
            // (10, 0) and control (8, 4) the new one is (12, -4). After any other kind of segment
            // there is nothing to mirror and the current point itself serves.
            if (cubic.smooth)
                c1 = walk.previousKind == kSegmentCubic
                         ? Point2{2 * walk.current.x - walk.control.x, 2 * walk.current.y - walk.control.y}
                         : walk.current;
            const Point2 c2 = Offset(walk, segment, cubic.x2, cubic.y2);
            const Point2 end = Offset(walk, segment, cubic.x, cubic.y);
            status = add(c1, TRACERY_PT_BEZIERTO);
            if (status == StatusSuccess) status = add(c2, TRACERY_PT_BEZIERTO);
            if (status == StatusSuccess) status = add(end, TRACERY_PT_BEZIERTO);
            walk.current = end;
            walk.control = c2;
            break;
        }
        case kSegmentQuadratic: {
            const PathQuadratic& quad = segment.operands.quadratic;
            Point2 q = Offset(walk, segment, quad.x1, quad.y1);
            if (quad.smooth)
                q = walk.previousKind == kSegmentQuadratic
                        ? Point2{2 * walk.current.x - walk.control.x, 2 * walk.current.y - walk.control.y}
                        : walk.current;
            const Point2 end = Offset(walk, segment, quad.x, quad.y);
            const Point2 p0 = walk.current;
            // Writes the quadratic as an equal cubic, its control points two thirds of the way
            // from either end to q. With p0 (0, 0), q (3, 6) and end (6, 0) they are (2, 4) and
            // (4, 4).
            const Point2 c1{p0.x + 2 * (q.x - p0.x) / 3, p0.y + 2 * (q.y - p0.y) / 3};
            const Point2 c2{q.x + (end.x - q.x) / 3, q.y + (end.y - q.y) / 3};
            status = add(c1, TRACERY_PT_BEZIERTO);
            if (status == StatusSuccess) status = add(c2, TRACERY_PT_BEZIERTO);
            if (status == StatusSuccess) status = add(end, TRACERY_PT_BEZIERTO);
            walk.current = end;
            // Keeps the quadratic's own control point, not the cubic's c2, because a smooth
            // quadratic that follows has to mirror q.
            walk.control = q;
            break;
        }
        case kSegmentArc: {
            const PathArc& arc = segment.operands.arc;
            const Point2 end = Offset(walk, segment, arc.x, arc.y);
            // An arc without a radius is a straight line, and AppendPathArc would divide by zero.
            if (arc.rx == 0.0 || arc.ry == 0.0)
                status = add(end, TRACERY_PT_LINETO);
            else
                status = AppendPathArc(context, record, walk.current, arc, end);
            walk.current = walk.control = end;
            break;
        }
        default: break;
    }
    // Set last, since the smooth cases above still need the kind of the segment before this one.
    walk.previousKind = segment.kind;
    return status;
}

// One figure of straight lines carries the even-odd rule as a polygon; other
// even-odd paths are given the rule beside their records.
bool IsSingleStraightFigure(const PathObject& path) {
    // A second moveto or any curve point fails the test, and fewer than three points enclose
    // nothing. The close mark is masked off because the filled copy carries it on its last point.
    if (path.count < 3 || path.types[0] != TRACERY_PT_MOVETO) return false;
    for (uint32_t i = 1; i < path.count; ++i)
        if ((path.types[i] & ~TRACERY_PT_CLOSE) != TRACERY_PT_LINETO) return false;
    return true;
}

// Borrows the path's arrays for the call; they remain the caller's to release.
int32_t AddAsEvenOddPolygon(ConversionContext* context, const PathObject& path, int32_t index,
                            const AffineMatrix& matrix, ObjectRef* out) {
    PolygonObject polygon;
    Prepare(&polygon, sizeof(polygon), PolygonObjectKind);
    // ConvertPath sets this flag on even-odd paths. The polygon states the rule in fillMode, so
    // the flag is dropped while the others, such as hidden, are kept.
    polygon.header.flags = path.header.flags & ~0x20u;
    polygon.points = path.points;
    polygon.count = path.count;
    polygon.pen = path.pen;
    polygon.brush = path.brush;
    polygon.fillMode = TRACERY_FILL_EVENODD;
    return AddTransformed(context, PolygonObjectKind, &polygon, index, matrix, AddRoute::Object, out);
}

// Makes up to two objects. A filled path with a closepath goes out once, in first, with fill and
// outline together. A filled path without one goes out in first with a null pen, and its open
// outline in second. An unfilled path gives second alone.
int32_t ConvertPath(ConversionContext* context, int32_t index, const PathRecord* path, const AffineMatrix& matrix,
                    ObjectRef* first, ObjectRef* second) {
    *first = ObjectRef{};
    *second = ObjectRef{};
    GrowingPath record;
    PreparePath(&record);
    record.pen = context->pen;
    record.brush = context->brush;
    MarkHidden(context, &record.header);
    PathWalk walk{};
    // Lets a smooth curve at the very beginning find no curve before it to mirror.
    walk.previousKind = kSegmentMoveto;
    int32_t status = StatusSuccess;
    for (uint32_t i = 0; i < path->pathData.count && status == StatusSuccess; ++i)
        status = WalkSegment(context, &record, walk, path->pathData.segments[i]);
    if (status != StatusSuccess || record.count == 0) {
        ReleasePathArrays(&record);
        return status;
    }
    PresentationProperties p;
    // A fill that is still unset counts as filled, because it resolves to black.
    const bool filled = CompleteProperties(context, index, &p) == StatusSuccess && p.fill.kind != kPaintNone;
    const bool evenOdd = p.fillRule == 1;
    if (evenOdd) record.header.flags |= 0x20;
    GrowingPath copy;
    // The copy is released at the end even when the path is not filled, so its pointers need a
    // defined value from the start.
    copy.points = nullptr;
    copy.types = nullptr;
    bool copyMade = false;
    if (filled) {
        copy = record;
        // The assignment above made both records point to the same arrays. They are detached at
        // once, or both releases would free the same memory; count and capacity go to 0 so that
        // the copy allocates its own.
        copy.points = nullptr;
        copy.types = nullptr;
        copy.count = 0;
        copy.capacity = 0;
        std::memcpy(&copy.brush, &context->brush, context->brush.size == TRACERY_BRUSH_PLAIN_SIZE
                                                      ? TRACERY_BRUSH_PLAIN_SIZE
                                                      : sizeof(VectorBrush));
        status = GrowPathPoints(&copy, record.count);
        if (status == StatusSuccess) {
            std::memcpy(copy.points, record.points, record.count * sizeof(VectorPoint));
            std::memcpy(copy.types, record.types, record.count);
            copy.types[copy.count - 1] |= TRACERY_PT_CLOSE;
            // The copy is closed to be filled, but the document's outline is open. Without the
            // null pen, the edge that closes it would be stroked too.
            if (!walk.closed) copy.pen.style = (copy.pen.style & ~TRACERY_PEN_STYLE_MASK) | TRACERY_PEN_NULL;
            copyMade = true;
            status = evenOdd && IsSingleStraightFigure(copy)
                         ? AddAsEvenOddPolygon(context, copy, index, matrix, first)
                         : AddTransformed(context, PathObjectKind, static_cast<PathObject*>(&copy), index, matrix,
                                          AddRoute::Object, first);
        }
    }
    // Left out when the copy has already drawn the outline with its own pen.
    if (status == StatusSuccess && !(copyMade && walk.closed))
        status = AddTransformed(context, PathObjectKind, static_cast<PathObject*>(&record), index, matrix,
                                AddRoute::Object, second);
    // The records have no field for the rule; the drawing keeps it beside
    // the objects (an even-odd polygon carries its own).
    if (evenOdd) {
        for (const ObjectRef* made : {first, second}) {
            if (status == StatusSuccess && made->kind == PathObjectKind)
                status = TracerySetObjectFillRule(context->drawing, made, TRACERY_FILL_EVENODD);
        }
    }
    ReleasePathArrays(&copy);
    ReleasePathArrays(&record);
    return status;
}

}  // namespace

// Frees the arrays and empties the record. It sees just the PathObject part, so a GrowingPath
// keeps its old capacity and must not be appended to afterwards: the growth step would take the
// arrays to be large enough.
void ReleasePathArrays(PathObject* record) {
    BASALT_FREE(record->points);
    BASALT_FREE(record->types);
    record->points = nullptr;
    record->types = nullptr;
    record->count = 0;
}

// Sends the shape to its converter. Only ConvertPath clears both references first; the other
// converters leave second alone and write nothing to first when there is nothing to draw, so the
// caller should pass both in a known state. A kind not listed, or a slot without the expected
// payload, counts as success.
int32_t ConvertShape(ConversionContext* context, int32_t index, const AffineMatrix& matrix, ObjectRef* first,
                     ObjectRef* second) {
    ElementRecord* slot = &context->parse->elements[index];
    switch (slot->kind) {
        case kElementPath:
            if (auto* path = PayloadAs<PathRecord>(slot)) return ConvertPath(context, index, path, matrix, first, second);
            break;
        case kElementRect:
            if (auto* rect = PayloadAs<RectRecord>(slot)) return ConvertRect(context, index, rect, matrix, first);
            break;
        case kElementCircle:
            if (auto* circle = PayloadAs<CircleRecord>(slot)) return ConvertCircle(context, index, circle, matrix, first);
            break;
        case kElementEllipse:
            if (auto* ellipse = PayloadAs<EllipseRecord>(slot))
                return ConvertEllipse(context, index, ellipse, matrix, first);
            break;
        case kElementLine:
            if (auto* line = PayloadAs<LineRecord>(slot)) return ConvertLine(context, index, line, matrix, first);
            break;
        case kElementPolyline:
        case kElementPolygon:
            if (auto* poly = PayloadAs<PolyRecord>(slot))
                return ConvertPoly(context, index, poly, slot->kind == kElementPolygon, matrix, first);
            break;
        default: break;
    }
    return StatusSuccess;
}
