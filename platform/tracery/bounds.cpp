// Bounds of single records: exact for curves (cubic extrema, not control
// points), strokes widened by half the pen width.
#include "geometry.h"
#include "tracery_internal.h"

#include <cmath>
#include <cstring>

namespace tracery {
namespace {

// Grows to hold the points added. The zeros are no point of the box: while empty is set they mean
// nothing, and the first Add replaces them.
struct Box {
    bool empty = true;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    void Add(double x, double y) {
        if (empty) {
            minX = maxX = x;
            minY = maxY = y;
            empty = false;
            return;
        }
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
    }
};

// The curve in its Bernstein form: t = 0 gives p0 and t = 1 gives p3.
double CubicAt(double p0, double p1, double p2, double p3, double t) {
    const double u = 1.0 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// Parameters in (0, 1) where one coordinate of a cubic turns.
int CubicTurns(double p0, double p1, double p2, double p3, double turns[2]) {
    // Coefficients of a*t*t + b*t + c, the derivative divided by 3. For 0, 1, 1, 0 they are 0, -2
    // and 1, so the curve turns at t = 0.5, where CubicAt gives 0.75 although the control points
    // reach 1.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    int found = 0;
    auto keep = [&](double t) {
        // The ends are left out because the box gets them as points. At most two values arrive
        // here, which is the room turns has.
        if (t > 0.0 && t < 1.0) turns[found++] = t;
    };
    // With almost no square term the derivative is a straight line, and dividing by 2 * a would
    // blow up. If b is tiny as well, there is no turn to find.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) keep(-c / b);
        return found;
    }
    const double discriminant = b * b - 4 * a * c;
    // The derivative has no real root, so the coordinate runs one way and its ends bound it.
    if (discriminant < 0) return 0;
    const double root = std::sqrt(discriminant);
    keep((-b + root) / (2 * a));
    keep((-b - root) / (2 * a));
    return found;
}

// Does not add p0: AddTypedPoints has already added it, as a plain point or as the end of the
// curve before.
void AddCubic(Box& box, const VectorPoint& p0, const VectorPoint& p1, const VectorPoint& p2, const VectorPoint& p3) {
    box.Add(p3.x, p3.y);
    double turns[2];
    int count = CubicTurns(p0.x, p1.x, p2.x, p3.x, turns);
    // The whole point at a turn in x is added. It lies on the curve, so its y cannot make the box
    // too large.
    for (int i = 0; i < count; ++i) box.Add(CubicAt(p0.x, p1.x, p2.x, p3.x, turns[i]), CubicAt(p0.y, p1.y, p2.y, p3.y, turns[i]));
    count = CubicTurns(p0.y, p1.y, p2.y, p3.y, turns);
    for (int i = 0; i < count; ++i) box.Add(CubicAt(p0.x, p1.x, p2.x, p3.x, turns[i]), CubicAt(p0.y, p1.y, p2.y, p3.y, turns[i]));
}

// typeAt(i) gives the point type of point i.
template <typename TypeAt>
void AddTypedPoints(Box& box, const VectorPoint* points, size_t count, TypeAt typeAt) {
    for (size_t i = 0; i < count; ++i) {
        // Keeps only the bits TRACERY_PT_MOVETO has, so other bits in the type byte do not hide a
        // curve point.
        const uint8_t type = typeAt(i) & TRACERY_PT_MOVETO;
        // A curve needs the point before it and two after it; points that cannot form one are
        // added as they are. Of five points in a curve run, 0 to 3 make a cubic and 4 counts
        // alone.
        if (type == TRACERY_PT_BEZIERTO && i > 0 && i + 2 < count) {
            AddCubic(box, points[i - 1], points[i], points[i + 1], points[i + 2]);
            // Together with the loop's own step this passes all three points of the curve.
            i += 2;
            continue;
        }
        box.Add(points[i].x, points[i].y);
    }
}

void AddOutline(Box& box, const VectorPoint* points, const uint8_t* types, size_t count) {
    AddTypedPoints(box, points, count, [types](size_t i) { return types[i]; });
}

// A run of points as BuildOutline gives it (a move, then restType), read in
// place instead of copied into an outline first.
void AddPointRun(Box& box, const VectorPoint* points, size_t count, uint8_t restType) {
    AddTypedPoints(box, points, count, [restType](size_t i) { return i == 0 ? uint8_t{TRACERY_PT_MOVETO} : restType; });
}

// Both differences are taken before point changes, since each new coordinate depends on both old
// ones. Negating the sine turns the other way, which RasterCorners uses to undo a rotation.
void RotateAbout(VectorPoint& point, const VectorPoint& centre, double cosine, double sine) {
    const double dx = point.x - centre.x;
    const double dy = point.y - centre.y;
    point.x = centre.x + dx * cosine - dy * sine;
    point.y = centre.y + dx * sine + dy * cosine;
}

}  // namespace

// The angle lives as the raw bytes of a double inside the header's library field, 8 bytes in,
// where SetRasterAngle puts it. It is copied out because that place need not be aligned for a
// double. Infinity or NaN there counts as no rotation.
double RasterAngle(const RasterObject& raster) {
    double angle;
    std::memcpy(&angle, raster.header.library + 8, sizeof(angle));
    return std::isfinite(angle) ? angle : 0.0;
}

void SetRasterAngle(RasterObject& raster, double degrees) {
    // fmod keeps the sign of its input, so -90 stays -90 and the next line makes it 270; 725
    // becomes 5. Infinite input stores NaN, which RasterAngle reads as 0.
    double turned = std::fmod(degrees, 360.0);
    if (turned < 0) turned += 360.0;
    std::memcpy(raster.header.library + 8, &turned, sizeof(turned));
}

// The record holds two opposite corners of the turned image. They are turned back about their
// midpoint, which rotation leaves in place, the upright rectangle is completed, and all four
// corners are turned forward again. For (0,0) and (2,4) at 90 degrees this gives (0,0), (0,4),
// (2,4), (2,0).
void RasterCorners(const RasterObject& raster, VectorPoint corners[4]) {
    VectorPoint centre{};
    centre.x = (raster.first.x + raster.opposite.x) / 2;
    centre.y = (raster.first.y + raster.opposite.y) / 2;
    double cosine, sine;
    CosSinDegrees(RasterAngle(raster), &cosine, &sine);
    VectorPoint first = raster.first;
    VectorPoint opposite = raster.opposite;
    RotateAbout(first, centre, cosine, -sine);
    RotateAbout(opposite, centre, cosine, -sine);
    // Each missing corner takes x from one known corner and y from the other, which is right only
    // while the rectangle is upright. The order follows the edge around.
    corners[0] = first;
    corners[1] = first;
    corners[1].x = opposite.x;
    corners[2] = opposite;
    corners[3] = opposite;
    corners[3].x = first.x;
    for (int i = 0; i < 4; ++i) {
        corners[i].z = 0;
        corners[i].spare = 0;
        RotateAbout(corners[i], centre, cosine, sine);
    }
}

// The kind decides which record type the header is read as, so it must match the memory behind it.
// min and max are written only at the very end, and every earlier return leaves them untouched.
int32_t ObjectBounds(const ObjectHeader* record, VectorPoint* min, VectorPoint* max) {
    if (!record || !min || !max) return kMissingArgument;
    Box box;
    switch (record->kind) {
    case GroupInstanceObjectKind:
        return 0;
    case TextObjectKind: {
        VectorPoint low{}, high{};
        int32_t status = MeasureTextBounds(*reinterpret_cast<const TextObject*>(record), &low, &high);
        if (status != kOk) return status;
        box.Add(low.x, low.y);
        box.Add(high.x, high.y);
        break;
    }
    case RasterObjectKind: {
        VectorPoint corners[4];
        // The turned corners are used, as the two stored points alone need not span a rotated
        // image.
        RasterCorners(*reinterpret_cast<const RasterObject*>(record), corners);
        for (const VectorPoint& corner : corners) box.Add(corner.x, corner.y);
        break;
    }
    case EllipseObjectKind:
    case CircleObjectKind: {
        const auto* ellipse = reinterpret_cast<const EllipseObject*>(record);
        // A radius may be negative: -3 around x = 10 still gives 7 to 13. A circle uses radiusX
        // for both directions.
        const double rx = std::fabs(ellipse->radiusX);
        const double ry = record->kind == CircleObjectKind ? rx : std::fabs(ellipse->radiusY);
        box.Add(ellipse->centre.x - rx, ellipse->centre.y - ry);
        box.Add(ellipse->centre.x + rx, ellipse->centre.y + ry);
        break;
    }
    // A line's outline is its two ends, a rectangle's its four corners:
    // their box is that of the two points the record holds.
    case LineObjectKind: {
        const auto* line = reinterpret_cast<const LineObject*>(record);
        box.Add(line->start.x, line->start.y);
        box.Add(line->end.x, line->end.y);
        break;
    }
    case RectObjectKind: {
        const auto* rect = reinterpret_cast<const RectObject*>(record);
        box.Add(rect->first.x, rect->first.y);
        box.Add(rect->opposite.x, rect->opposite.y);
        break;
    }
    case PathObjectKind: {
        const auto* path = reinterpret_cast<const PathObject*>(record);
        AddOutline(box, path->points, path->types, path->count);
        break;
    }
    case PolylineObjectKind:
    case PolygonObjectKind: {
        const auto* poly = reinterpret_cast<const PolylineObject*>(record);
        AddPointRun(box, poly->points, poly->count, TRACERY_PT_LINETO);
        break;
    }
    case BezierObjectKind:
    case PolyBezierObjectKind:
    case ClosedPolyBezierObjectKind: {
        const auto* curve = reinterpret_cast<const PolyBezierObject*>(record);
        AddPointRun(box, curve->points, curve->count, TRACERY_PT_BEZIERTO);
        break;
    }
    default: {
        // Kinds without a case above are expanded by BuildOutline first, and the box is filled
        // only if that succeeded.
        int32_t status = Guarded([&] {
            OutlineBuilder outline;
            int32_t built = BuildOutline(record, outline);
            if (built == kOk) AddOutline(box, outline.points.data(), outline.types.data(), outline.points.size());
            return built;
        });
        if (status != kOk) return status;
    }
    }
    // Must come before the pen is applied, or a record without points would get a box around
    // (0,0).
    if (box.empty) return 0;

    const int32_t penAt = PenOffset(record->kind);
    if (penAt >= 0) {
        VectorPen pen;
        // Copied because the pen is found by byte offset, and reading it through a cast pointer
        // would rely on its alignment.
        std::memcpy(&pen, reinterpret_cast<const uint8_t*>(record) + penAt, sizeof(pen));
        if ((pen.style & TRACERY_PEN_STYLE_MASK) != TRACERY_PEN_NULL && pen.width > 0) {
            // A line from (0,0) to (10,0) with a pen of width 3 gets a box from (-1.5,-1.5) to
            // (11.5,1.5).
            const double half = pen.width / 2.0;
            box.minX -= half;
            box.minY -= half;
            box.maxX += half;
            box.maxY += half;
        }
    }
    // Clears the members that a flat box does not set, such as z and spare.
    std::memset(min, 0, sizeof(*min));
    std::memset(max, 0, sizeof(*max));
    min->x = box.minX;
    min->y = box.minY;
    max->x = box.maxX;
    max->y = box.maxY;
    return kOk;
}

}  // namespace tracery
