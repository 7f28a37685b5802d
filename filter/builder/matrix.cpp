// Adding records under a transform: the identity adds the record as it is;
// any other matrix moves the record's geometry itself (the matrix
// converter), so that the object shows exactly the record under it.
#include "builder/builder.h"

#include "basalt.h"
#include "svgflt/status.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The matrix in drawing coordinates, where y points up: F·M·F with F the
// flip of y (flipBase is 0 once the root is set up).
AffineMatrix DrawingMatrix(const AffineMatrix& m) { return AffineMatrix{m.a, -m.b, -m.c, m.d, m.e, -m.f}; }

// Both coordinates are read before either is written, because the new y needs the old x. Any z is
// reset to 0.
void Apply(const AffineMatrix& m, VectorPoint* p) {
    const double x = p->x, y = p->y;
    p->x = m.a * x + m.c * y + m.e;
    p->y = m.b * x + m.d * y + m.f;
    p->z = 0;
}

bool Finite(const VectorPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool FinitePoints(const VectorPoint* points, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!Finite(points[i])) return false;
    return true;
}
bool FiniteMatrix(const AffineMatrix& m) {
    const double v[] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (double x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

// Whether the record's geometry can reach the library.
bool FiniteRecord(uint32_t kind, const void* record) {
    switch (kind) {
        case LineObjectKind: {
            auto* r = static_cast<const LineObject*>(record);
            return Finite(r->start) && Finite(r->end);
        }
        case RectObjectKind: {
            auto* r = static_cast<const RectObject*>(record);
            return Finite(r->first) && Finite(r->opposite);
        }
        case PolylineObjectKind: {
            auto* r = static_cast<const PolylineObject*>(record);
            return FinitePoints(r->points, r->count);
        }
        case PolygonObjectKind: {
            auto* r = static_cast<const PolygonObject*>(record);
            return FinitePoints(r->points, r->count);
        }
        case PathObjectKind: {
            auto* r = static_cast<const PathObject*>(record);
            return FinitePoints(r->points, r->count);
        }
        case CircleObjectKind: {
            auto* r = static_cast<const CircleObject*>(record);
            return Finite(r->centre) && std::isfinite(r->radius);
        }
        case EllipseObjectKind: {
            auto* r = static_cast<const EllipseObject*>(record);
            return Finite(r->centre) && std::isfinite(r->radiusX) && std::isfinite(r->radiusY);
        }
        case TextObjectKind: {
            auto* r = static_cast<const TextObject*>(record);
            return Finite(r->anchor) && std::isfinite(r->height);
        }
        case RasterObjectKind: {
            auto* r = static_cast<const RasterObject*>(record);
            return Finite(r->first) && Finite(r->opposite);
        }
        // Kinds without a case pass unchecked.
        default: return true;
    }
}

// Finds the pen by its byte offset in each record layout, so these numbers must change together
// with the record structures. Kinds that have no pen here, such as rasters, give null, and
// AddTransformed then leaves out the width scaling.
VectorPen* PenOf(uint32_t kind, void* record) {
    auto* bytes = static_cast<uint8_t*>(record);
    switch (kind) {
        case LineObjectKind:
        case RectObjectKind:
        case TextObjectKind: return reinterpret_cast<VectorPen*>(bytes + 88);
        case PolylineObjectKind:
        case PolygonObjectKind: return reinterpret_cast<VectorPen*>(bytes + 44);
        case CircleObjectKind:
        case EllipseObjectKind: return reinterpret_cast<VectorPen*>(bytes + 60);
        case PathObjectKind: return reinterpret_cast<VectorPen*>(bytes + 52);
        default: return nullptr;
    }
}

// Every branch of AddTransformed that adds an object ends here, so coordinates that overflowed
// during the transform are caught too. A dropped record reports success and leaves out as
// AddTransformed cleared it, with id 0. Clip members go straight to Tracery without their element
// index; the other route goes through AddObject.
int32_t AddRecord(ConversionContext* context, uint32_t kind, void* record, int32_t index, AddRoute route,
                  ObjectRef* out) {
    if (!FiniteRecord(kind, record)) return StatusSuccess;  // degenerate: no object
    switch (route) {
        case AddRoute::ClipMember: return TraceryAddObject(context->drawing, nullptr, kind, record, out);
        default: return AddObject(context, kind, record, index, out);
    }
}

// An outline (already in drawing coordinates) as a path with the record's
// header, pen and brush.
int32_t AddOutlineAsPath(ConversionContext* context, const ObjectHeader* header, const VectorPen& pen,
                         const VectorBrush& brush, const Outline& outline, const AffineMatrix& d, int32_t index,
                         AddRoute route, ObjectRef* out) {
    PathObject path;
    std::memset(&path, 0, sizeof(path));
    std::memcpy(&path.header, header, sizeof(ObjectHeader));
    TraceryInitObject(&path);
    // Size, kind and flags are written after TraceryInitObject so that they hold whatever that
    // call sets; the copied header still carries the source record's size and kind.
    path.header.size = sizeof(PathObject);
    path.header.kind = PathObjectKind;
    path.header.flags = header->flags;
    path.pen = pen;
    path.brush = brush;
    if (outline.count == 0) return StatusSuccess;
    path.points = static_cast<VectorPoint*>(BASALT_ALLOC(outline.count, sizeof(VectorPoint)));
    path.types = static_cast<uint8_t*>(BASALT_ALLOC(outline.count, 1));
    // Stands as the result if either allocation fails; both arrays then reach the frees below.
    int32_t status = StatusNoMemory;
    if (path.points && path.types) {
        path.count = outline.count;
        for (uint32_t i = 0; i < outline.count; ++i) {
            path.points[i] = outline.points[i];
            // The outline was traced from the untransformed record, so the matrix is applied here,
            // once, to the copy. The caller keeps and frees the outline itself.
            Apply(d, &path.points[i]);
        }
        std::memcpy(path.types, outline.types, outline.count);
        status = AddRecord(context, PathObjectKind, &path, index, route, out);
    }
    BASALT_FREE(path.points);
    BASALT_FREE(path.types);
    return status;
}

// Without rotation or shear the shape stays a circle or ellipse with scaled radii. Any other
// matrix turns it into a path, since these records hold no angle.
int32_t AddEllipseUnder(ConversionContext* context, uint32_t kind, void* record, int32_t index,
                        const AffineMatrix& d, AddRoute route, ObjectRef* out) {
    auto* ellipse = static_cast<EllipseObject*>(record);  // a circle shares centre, pen and brush
    const bool axisAligned = d.b == 0.0 && d.c == 0.0;
    if (axisAligned) {
        Apply(d, &ellipse->centre);
        if (kind == CircleObjectKind) {
            auto* circle = static_cast<CircleObject*>(record);
            // Equal scales keep a circle, even when mirrored: radius 5 under a = 2, d = -2 becomes
            // 10. Under a = 2, d = 3 it becomes an ellipse with radii 10 and 15.
            if (std::fabs(d.a) == std::fabs(d.d)) {
                circle->radius *= std::fabs(d.a);
                return AddRecord(context, kind, record, index, route, out);
            }
            EllipseObject turned;
            std::memset(&turned, 0, sizeof(turned));
            // Copies all that precedes the radius, including the centre already moved above, so
            // the centre must not be transformed again.
            std::memcpy(&turned, circle, offsetof(CircleObject, radius));
            TraceryInitObject(&turned);
            turned.header.size = sizeof(EllipseObject);
            turned.header.kind = EllipseObjectKind;
            turned.header.flags = circle->header.flags;
            turned.header.clipId = circle->header.clipId;
            turned.radiusX = circle->radius * std::fabs(d.a);
            turned.radiusY = circle->radius * std::fabs(d.d);
            return AddRecord(context, EllipseObjectKind, &turned, index, route, out);
        }
        ellipse->radiusX *= std::fabs(d.a);
        ellipse->radiusY *= std::fabs(d.d);
        return AddRecord(context, kind, record, index, route, out);
    }
    // Checked before the library is asked to trace the record; the check in AddRecord would come
    // only after that.
    if (!FiniteRecord(kind, record)) return StatusSuccess;
    Outline outline{};
    int32_t status = TraceryObjectToPolyDraw(record, &outline);
    if (status != StatusSuccess) return status;
    status = AddOutlineAsPath(context, &ellipse->header, ellipse->pen, ellipse->brush, outline, d, index, route, out);
    TraceryFreePolyDraw(&outline);
    return status;
}

// Two opposite corners describe the result only while the sides stay parallel to the axes. With b
// or c non-zero, a quarter turn included, the rectangle is added as a four-point polygon.
int32_t AddRectUnder(ConversionContext* context, RectObject* rect, int32_t index, const AffineMatrix& d,
                     AddRoute route, ObjectRef* out) {
    if (d.b == 0.0 && d.c == 0.0) {
        Apply(d, &rect->first);
        Apply(d, &rect->opposite);
        return AddRecord(context, RectObjectKind, rect, index, route, out);
    }
    // The corners run round the edge, so the polygon does not cross itself: (0, 0) and (4, -2)
    // give (0, 0), (4, 0), (4, -2), (0, -2).
    VectorPoint corners[4] = {};
    corners[0] = rect->first;
    corners[1].x = rect->opposite.x;
    corners[1].y = rect->first.y;
    corners[2] = rect->opposite;
    corners[3].x = rect->first.x;
    corners[3].y = rect->opposite.y;
    for (VectorPoint& corner : corners) {
        corner.spare = 0;
        Apply(d, &corner);
    }
    PolygonObject polygon;
    std::memset(&polygon, 0, sizeof(polygon));
    TraceryInitObject(&polygon);
    polygon.header.size = sizeof(PolygonObject);
    polygon.header.kind = PolygonObjectKind;
    polygon.header.flags = rect->header.flags;
    // Points at the local array, so the polygon record is valid only until this function returns
    // and its points must not be freed.
    polygon.points = corners;
    polygon.count = 4;
    polygon.pen = rect->pen;
    polygon.brush = rect->brush;
    polygon.fillMode = TRACERY_FILL_NONZERO;
    return AddRecord(context, PolygonObjectKind, &polygon, index, route, out);
}

// Text is placed at the moved anchor, turned by the matrix's angle and its
// height scaled by the mean scale; a shear has no text form and is dropped.
int32_t AddTextUnder(ConversionContext* context, TextObject* text, int32_t index, const AffineMatrix& d,
                     double meanScale, AddRoute route, ObjectRef* out) {
    Apply(d, &text->anchor);
    text->height *= meanScale;
    // The angle is that of the transformed x axis, with y up. A matrix with a = 0, b = 1, c = -1,
    // d = 0 arrives here with b = -1, giving -90 degrees and -900 tenths; an escapement of 0
    // becomes 2700.
    const double angle = std::atan2(d.b, d.a) * 180.0 / kPi;
    int32_t tenths = static_cast<int32_t>(std::lround(angle * 10.0));
    auto turn = [tenths](int32_t value) {
        // The remainder takes the sign of the dividend, so negative results are lifted into 0 to
        // 3599.
        int32_t v = (value + tenths) % 3600;
        return v < 0 ? v + 3600 : v;
    };
    if (tenths != 0) {
        text->font.escapement = turn(text->font.escapement);
        text->font.orientation = turn(text->font.orientation);
    }
    return AddRecord(context, TextObjectKind, text, index, route, out);
}

// A raster keeps its upright size scaled by the matrix and is turned about
// its centre by the matrix's angle.
int32_t AddRasterUnder(ConversionContext* context, RasterObject* raster, int32_t index, const AffineMatrix& d,
                       AddRoute route, ObjectRef* out) {
    // sx is the length of the transformed x unit vector, and sy is the area factor divided by it,
    // so the area scales correctly even when a shear is dropped. For a = 2, b = 0, c = 1, d = 3
    // this gives sx 2 and sy 3. A zero sx would divide by zero, hence the guard.
    const double sx = std::hypot(d.a, d.b);
    const double det = d.a * d.d - d.b * d.c;
    const double sy = sx > 0 ? std::fabs(det) / sx : 0.0;
    VectorPoint centre{};
    centre.x = (raster->first.x + raster->opposite.x) / 2;
    centre.y = (raster->first.y + raster->opposite.y) / 2;
    // The half sizes keep their sign, so first and opposite stay in the same relation to each
    // other as before.
    const double halfW = (raster->opposite.x - raster->first.x) / 2 * sx;
    const double halfH = (raster->opposite.y - raster->first.y) / 2 * sy;
    Apply(d, &centre);
    raster->first.x = centre.x - halfW;
    raster->first.y = centre.y - halfH;
    raster->opposite.x = centre.x + halfW;
    raster->opposite.y = centre.y + halfH;
    int32_t status = AddRecord(context, RasterObjectKind, raster, index, route, out);
    const double angle = std::atan2(d.b, d.a) * 180.0 / kPi;
    // The turn acts on an object already in the drawing, so it needs a successful add and a
    // non-zero id; a record dropped as not finite has none. Negligible angles skip the call.
    if (status == StatusSuccess && out->id != 0 && std::fabs(angle) > 1e-9) {
        VectorPoint angles{};
        angles.z = angle;
        status = TraceryRotateObject(context->drawing, &angles, out, &centre, 1);
    }
    return status;
}

}  // namespace

// Works on the record in place: points, including the caller's point arrays, sizes and pen width
// are overwritten, so a record must be refilled before it is added under another matrix. out may
// be null.
int32_t AddTransformed(ConversionContext* context, uint32_t kind, void* record, int32_t elementIndex,
                       const AffineMatrix& matrix, AddRoute route, ObjectRef* out) {
    ObjectRef local{};
    if (!out) out = &local;
    *out = ObjectRef{};
    if (IsIdentity(matrix)) return AddRecord(context, kind, record, elementIndex, route, out);
    // Also protects the pen width below, where converting a value that is not a number to an
    // integer would be undefined.
    if (!FiniteMatrix(matrix)) return StatusSuccess;
    const AffineMatrix d = DrawingMatrix(matrix);
    // The square root of the area factor: scaling by 4 and 9 gives 6. Pen width and text height
    // have a single value and cannot follow two different scales.
    const double meanScale = std::sqrt(std::fabs(d.a * d.d - d.b * d.c));
    if (VectorPen* pen = PenOf(kind, record)) {
        const double width = pen->width * meanScale;
        // Rounds to the nearest integer and clamps to 1 through 1000000: width 3 at scale 1.5 is
        // 4.5 and becomes 5, while 0.4 or a zero width becomes 1. This comes before the switch so
        // that records converted to a polygon, path or ellipse copy the scaled pen.
        pen->width = width < 1.0 ? 1 : (width > 1.0e6 ? 1000000 : static_cast<int32_t>(width + 0.5));
    }
    switch (kind) {
        case LineObjectKind: {
            auto* line = static_cast<LineObject*>(record);
            Apply(d, &line->start);
            Apply(d, &line->end);
            break;
        }
        case PolylineObjectKind:
        case PolygonObjectKind: {
            // Polygons are read through the polyline type too, which relies on count and points
            // lying at the same place in both records.
            auto* poly = static_cast<PolylineObject*>(record);
            for (uint32_t i = 0; i < poly->count; ++i) Apply(d, &poly->points[i]);
            break;
        }
        case PathObjectKind: {
            auto* path = static_cast<PathObject*>(record);
            for (uint32_t i = 0; i < path->count; ++i) Apply(d, &path->points[i]);
            break;
        }
        case RectObjectKind: return AddRectUnder(context, static_cast<RectObject*>(record), elementIndex, d, route, out);
        case CircleObjectKind:
        case EllipseObjectKind: return AddEllipseUnder(context, kind, record, elementIndex, d, route, out);
        case TextObjectKind:
            return AddTextUnder(context, static_cast<TextObject*>(record), elementIndex, d, meanScale, route, out);
        case RasterObjectKind:
            return AddRasterUnder(context, static_cast<RasterObject*>(record), elementIndex, d, route, out);
        default: return StatusSuccess;  // curves of the library's own kinds have no form here
    }
    return AddRecord(context, kind, record, elementIndex, route, out);
}
