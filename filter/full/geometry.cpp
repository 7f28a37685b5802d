// Outlines of the shape elements as cairo paths, in the element's own user
// space, with SVG's rules for rounded corners, arcs and smooth curves.
#include "full/picture.h"

#include "tracery.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Point {
    double x, y;
};

// cairo wraps device coordinates beyond its fixed-point reach: a far point
// comes back as a wild one, and an outline of such points (a circle of
// radius 1e40) as millions of edges that took a minute and a gigabyte to
// fill. A point beyond Tracery's limit is pinned to it, far outside any
// picture, as the toolkit's painting pins its points; points within it are
// handed over untouched.
constexpr double kDeviceLimit = TRACERY_DEVICE_LIMIT;

double Pin(double value) {
    if (!(value > -kDeviceLimit)) return -kDeviceLimit;  // also NaN
    return value > kDeviceLimit ? kDeviceLimit : value;
}

// Maps the points of an outline in the current user space to points cairo
// can hold: each one as it is unless the current matrix takes it beyond the
// limit, where it becomes the user point of its pinned device point.
class DevicePins {
public:
    explicit DevicePins(cairo_t* cr) {
        cairo_get_matrix(cr, &matrix_);
        inverse_ = matrix_;
        invertible_ = cairo_matrix_invert(&inverse_) == CAIRO_STATUS_SUCCESS;
    }

    bool Within(Point user) const {
        const Point device = Device(user);
        return std::fabs(device.x) <= kDeviceLimit && std::fabs(device.y) <= kDeviceLimit;
    }

    Point operator()(Point user) const {
        Point device = Device(user);
        if (std::fabs(device.x) <= kDeviceLimit && std::fabs(device.y) <= kDeviceLimit) return user;
        if (!invertible_) return user;  // the outline is flat: cairo draws nothing of it
        double x = Pin(device.x), y = Pin(device.y);
        cairo_matrix_transform_point(&inverse_, &x, &y);
        return Point{x, y};
    }

    // Whether the ellipse of centre (cx, cy) and radii rx and ry (in the
    // user space turned by phi) lies within the limit.
    bool Holds(double cx, double cy, double rx, double ry, double phi) const {
        cairo_matrix_t arc = matrix_;
        cairo_matrix_translate(&arc, cx, cy);
        cairo_matrix_rotate(&arc, phi);
        cairo_matrix_scale(&arc, rx, ry);
        const double reachX = std::hypot(arc.xx, arc.xy), reachY = std::hypot(arc.yx, arc.yy);
        return std::fabs(arc.x0) + reachX <= kDeviceLimit && std::fabs(arc.y0) + reachY <= kDeviceLimit;
    }

    double Reach(double rx, double ry) const {
        const double scale = std::fmax(std::hypot(matrix_.xx, matrix_.yx), std::hypot(matrix_.xy, matrix_.yy));
        return std::fmax(std::fabs(rx), std::fabs(ry)) * scale;
    }

private:
    Point Device(Point user) const {
        cairo_matrix_transform_point(&matrix_, &user.x, &user.y);
        return user;
    }

    cairo_matrix_t matrix_{};
    cairo_matrix_t inverse_{};
    bool invertible_ = false;
};

void MoveTo(cairo_t* cr, const DevicePins& pins, Point p) {
    const Point q = pins(p);
    cairo_move_to(cr, q.x, q.y);
}

void LineTo(cairo_t* cr, const DevicePins& pins, Point p) {
    const Point q = pins(p);
    cairo_line_to(cr, q.x, q.y);
}

void CurveTo(cairo_t* cr, const DevicePins& pins, Point a, Point b, Point c) {
    const Point p = pins(a), q = pins(b), r = pins(c);
    cairo_curve_to(cr, p.x, p.y, q.x, q.y, r.x, r.y);
}

// How far a cubic piece of a unit circle of this angle strays from it.
double ArcPieceError(double angle) {
    return 2.0 / 27.0 * std::pow(std::sin(angle / 4), 6) / std::pow(std::cos(angle / 4), 2);
}

// An elliptical arc of centre (cx, cy), radii rx and ry, from angle start
// through sweep (negative: the other way round); a path's arcs are turned by
// phi, the shapes' are not (turned false). cairo draws it when it lies
// within the limit; an arc beyond it is drawn here in pieces fine enough for
// the tolerance at its size (at most cairo's own thousand to a half turn),
// its points pinned.
void AppendEllipticArc(cairo_t* cr, double cx, double cy, double rx, double ry, bool turned, double phi,
                       double start, double sweep) {
    const DevicePins pins(cr);
    if (pins.Holds(cx, cy, rx, ry, phi)) {
        cairo_matrix_t saved;
        cairo_get_matrix(cr, &saved);
        cairo_translate(cr, cx, cy);
        if (turned) cairo_rotate(cr, phi);
        cairo_scale(cr, rx, ry);
        if (sweep > 0) cairo_arc(cr, 0, 0, 1, start, start + sweep);
        else cairo_arc_negative(cr, 0, 0, 1, start, start + sweep);
        cairo_set_matrix(cr, &saved);
        return;
    }
    const double allowed = cairo_get_tolerance(cr) / std::fmax(pins.Reach(rx, ry), 1e-300);
    int divisions = 1;
    while (divisions < 1000 && ArcPieceError(kPi / divisions) > allowed) ++divisions;
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / divisions))));
    const double step = sweep / pieces, handle = 4.0 / 3.0 * std::tan(step / 4);
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    auto onEllipse = [&](double u, double v) {
        return Point{cx + cosPhi * rx * u - sinPhi * ry * v, cy + sinPhi * rx * u + cosPhi * ry * v};
    };
    const Point first = onEllipse(std::cos(start), std::sin(start));
    if (cairo_has_current_point(cr)) LineTo(cr, pins, first);
    else MoveTo(cr, pins, first);
    for (int i = 0; i < pieces; ++i) {
        const double a = start + step * i, b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        CurveTo(cr, pins, onEllipse(ca - handle * sa, sa + handle * ca), onEllipse(cb + handle * sb, sb - handle * cb),
                onEllipse(cb, sb));
    }
}

// One elliptical arc from the current point to (x, y).
void AppendArc(cairo_t* cr, const DevicePins& pins, Point from, const PathArc& arc, Point to) {
    ArcCentre c;
    if (!ArcToCentre(from.x, from.y, arc, to.x, to.y, &c)) {
        if (from.x != to.x || from.y != to.y) LineTo(cr, pins, to);
        return;
    }
    AppendEllipticArc(cr, c.cx, c.cy, c.rx, c.ry, true, c.phi, c.start, c.sweep);
    // The arc ends where the document says, whatever rounding did.
    LineTo(cr, pins, to);
}

// Pieces of a path that a band of rows does not need, by their points in
// device rows: the window's own rows widened by its margin.
class RowCulling {
public:
    RowCulling(cairo_t* cr, const RowWindow* window) : cr_(cr), window_(window) {
        if (window_) cairo_get_matrix(cr, &matrix_);
    }

    // True when every point of a piece lies on one side of the window,
    // beyond its margin; the piece, which ends at the last point, is then
    // left for a line to there.
    bool Passes(std::initializer_list<Point> points) {
        if (!window_) return false;
        bool above = true, below = true;
        for (const Point& point : points) {
            const double row = matrix_.yx * point.x + matrix_.yy * point.y + matrix_.y0;
            above = above && row < window_->top - window_->margin;
            below = below && row > window_->bottom + window_->margin;
        }
        if (!above && !below) return false;
        pending_ = true;
        pendingEnd_ = *(points.end() - 1);
        return true;
    }

    // Draws the line that stands for the pieces passed since the last
    // piece drawn.
    void Flush(const DevicePins& pins) {
        if (!pending_) return;
        LineTo(cr_, pins, pendingEnd_);
        pending_ = false;
    }

private:
    cairo_t* cr_;
    const RowWindow* window_;
    cairo_matrix_t matrix_{};
    bool pending_ = false;
    Point pendingEnd_{0, 0};
};

bool AppendPathData(cairo_t* cr, const PathData& data, const RowWindow* window) {
    const FullVector<PathPiece> pieces = AbsolutePath(data);
    RowCulling culling(cr, window);
    const DevicePins pins(cr);
    bool open = false;
    for (const PathPiece& piece : pieces) {
        const Point from{piece.fromX, piece.fromY}, to{piece.x, piece.y};
        if (piece.kind == PathPiece::kMove) {
            culling.Flush(pins);
            MoveTo(cr, pins, to);
            open = true;
            continue;
        }
        if (piece.kind == PathPiece::kClose) {
            culling.Flush(pins);
            if (open) cairo_close_path(cr);
            MoveTo(cr, pins, to);
            continue;
        }
        if (!open) MoveTo(cr, pins, from);
        open = true;
        switch (piece.kind) {
            case PathPiece::kLine:
                if (culling.Passes({from, to})) continue;
                culling.Flush(pins);
                LineTo(cr, pins, to);
                break;
            case PathPiece::kCubic:
                if (culling.Passes({from, {piece.x1, piece.y1}, {piece.x2, piece.y2}, to})) continue;
                culling.Flush(pins);
                CurveTo(cr, pins, {piece.x1, piece.y1}, {piece.x2, piece.y2}, to);
                break;
            case PathPiece::kQuadratic:
                if (culling.Passes({from, {piece.x1, piece.y1}, to})) continue;
                culling.Flush(pins);
                CurveTo(cr, pins,
                        {piece.fromX + 2.0 / 3 * (piece.x1 - piece.fromX), piece.fromY + 2.0 / 3 * (piece.y1 - piece.fromY)},
                        {piece.x + 2.0 / 3 * (piece.x1 - piece.x), piece.y + 2.0 / 3 * (piece.y1 - piece.y)}, to);
                break;
            case PathPiece::kArc:
                // An arc bulges past its end points: always drawn.
                culling.Flush(pins);
                AppendArc(cr, pins, from, piece.arc, to);
                break;
            default: break;
        }
    }
    culling.Flush(pins);
    return data.count > 0;
}

void AppendEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_new_sub_path(cr);
    AppendEllipticArc(cr, cx, cy, rx, ry, false, 0, 0, 2 * kPi);
    cairo_close_path(cr);
}

void AppendRoundedRect(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    const DevicePins pins(cr);
    if (rx <= 0 || ry <= 0) {
        const Point corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        if (std::all_of(std::begin(corners), std::end(corners), [&](Point p) { return pins.Within(p); })) {
            cairo_rectangle(cr, x, y, w, h);
            return;
        }
        MoveTo(cr, pins, corners[0]);
        for (int i = 1; i < 4; ++i) LineTo(cr, pins, corners[i]);
        cairo_close_path(cr);
        return;
    }
    // Each corner a quarter ellipse.
    auto corner = [&](double cx, double cy, double from) { AppendEllipticArc(cr, cx, cy, rx, ry, false, 0, from, kPi / 2); };
    cairo_new_sub_path(cr);
    corner(x + w - rx, y + ry, -kPi / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, kPi / 2);
    corner(x + rx, y + ry, kPi);
    cairo_close_path(cr);
}

}  // namespace

FullVector<PathPiece> AbsolutePath(const PathData& data) {
    FullVector<PathPiece> pieces;
    pieces.reserve(data.count);
    Point current{0, 0}, start{0, 0}, lastControl{0, 0};
    uint32_t lastKind = kSegmentMoveto;
    for (uint32_t i = 0; i < data.count; ++i) {
        const PathSegment& segment = data.segments[i];
        const bool relative = segment.relative != 0;
        const double ox = relative ? current.x : 0, oy = relative ? current.y : 0;
        PathPiece piece{};
        piece.fromX = current.x;
        piece.fromY = current.y;
        switch (segment.kind) {
            case kSegmentMoveto: {
                const PathMoveto& m = segment.operands.moveto;
                current = Point{ox + m.x, oy + m.y};
                start = current;
                piece.kind = PathPiece::kMove;
                break;
            }
            case kSegmentClosepath:
                current = start;
                piece.kind = PathPiece::kClose;
                break;
            case kSegmentLine: {
                const PathLine& l = segment.operands.line;
                Point to = current;
                if (l.verticalOnly) to.y = oy + l.y;
                else if (l.horizontalOnly) to.x = ox + l.x;
                else to = Point{ox + l.x, oy + l.y};
                current = to;
                piece.kind = PathPiece::kLine;
                break;
            }
            case kSegmentCubic: {
                const PathCubic& c = segment.operands.cubic;
                Point c1{ox + c.x1, oy + c.y1};
                if (c.smooth) {
                    c1 = lastKind == kSegmentCubic ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y}
                                                   : current;
                }
                const Point c2{ox + c.x2, oy + c.y2};
                piece.kind = PathPiece::kCubic;
                piece.x1 = c1.x, piece.y1 = c1.y, piece.x2 = c2.x, piece.y2 = c2.y;
                lastControl = c2;
                current = Point{ox + c.x, oy + c.y};
                break;
            }
            case kSegmentQuadratic: {
                const PathQuadratic& q = segment.operands.quadratic;
                Point control{ox + q.x1, oy + q.y1};
                if (q.smooth) {
                    control = lastKind == kSegmentQuadratic
                                  ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y}
                                  : current;
                }
                piece.kind = PathPiece::kQuadratic;
                piece.x1 = control.x, piece.y1 = control.y;
                lastControl = control;
                current = Point{ox + q.x, oy + q.y};
                break;
            }
            case kSegmentArc: {
                const PathArc& a = segment.operands.arc;
                piece.kind = PathPiece::kArc;
                piece.arc = a;
                current = Point{ox + a.x, oy + a.y};
                break;
            }
            default: lastKind = segment.kind; continue;
        }
        piece.x = current.x;
        piece.y = current.y;
        pieces.push_back(piece);
        lastKind = segment.kind;
    }
    return pieces;
}

// SVG's endpoint form to centre form: the radii grow when they cannot span
// the ends, and the flags choose one of the four candidate arcs.
bool ArcToCentre(double fromX, double fromY, const PathArc& arc, double toX, double toY, ArcCentre* out) {
    double rx = std::fabs(arc.rx), ry = std::fabs(arc.ry);
    if (fromX == toX && fromY == toY) return false;
    if (rx == 0 || ry == 0) return false;
    const double phi = arc.rotation * kPi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (fromX - toX) / 2, dy = (fromY - toY) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double factor = denominator > 0 ? std::sqrt(std::fmax(0.0, numerator / denominator)) : 0;
    if ((arc.largeArc != 0) == (arc.sweep != 0)) factor = -factor;
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    const double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    double sweep = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - start;
    if (arc.sweep != 0 && sweep < 0) sweep += 2 * kPi;
    if (arc.sweep == 0 && sweep > 0) sweep -= 2 * kPi;
    *out = ArcCentre{cosPhi * cx1 - sinPhi * cy1 + (fromX + toX) / 2, sinPhi * cx1 + cosPhi * cy1 + (fromY + toY) / 2,
                     rx, ry, phi, start, sweep};
    return true;
}

// The transform that puts a view box into a viewport of the given size,
// following preserveAspectRatio.
AffineMatrix ViewBoxMatrix(const ViewBox& box, const AspectRatio& aspect, double width, double height) {
    if (!(box.width > 0 && box.height > 0)) return kIdentityMatrix;
    double sx = width / box.width, sy = height / box.height;
    double tx = 0, ty = 0;
    if (aspect.align != 0) {
        const double scale = aspect.meetOrSlice == 1 ? std::fmax(sx, sy) : std::fmin(sx, sy);
        sx = sy = scale;
        const double fx = ((aspect.align - 1) % 3) * 0.5, fy = ((aspect.align - 1) / 3) * 0.5;
        tx = (width - box.width * scale) * fx;
        ty = (height - box.height * scale) * fy;
    }
    return AffineMatrix{sx, 0, 0, sy, tx - box.minX * sx, ty - box.minY * sy};
}

void Box::Add(const Box& other) {
    if (other.empty) return;
    Add(other.x, other.y);
    Add(other.x + other.width, other.y + other.height);
}

Box ShapeBounds(cairo_t* cr, const ParseContext* parse, int32_t index, const Style& style,
                const StyleResolver& resolver) {
    // cairo measures a path in device space and maps the box back, which
    // widens it under a rotation; measured with the identity, the box is
    // the user space's own.
    const CairoOwned<cairo_path_t> kept(cairo_copy_path(cr));
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    Box box;
    if (AppendShapePath(cr, parse, index, style, resolver)) {
        double x1, y1, x2, y2;
        cairo_path_extents(cr, &x1, &y1, &x2, &y2);
        box.Add(x1, y1);
        box.Add(x2, y2);
    }
    cairo_new_path(cr);
    cairo_set_matrix(cr, &saved);
    if (kept) cairo_append_path(cr, kept.get());
    return box;
}

AffineMatrix OperationMatrixOf(const TransformOp* op) {
    const double* v = op->operands;
    const double radians = v[0] * kPi / 180.0;
    switch (op->kind) {
        case kTransformTranslate: return AffineMatrix{1, 0, 0, 1, v[0], v[1]};
        case kTransformScale: return AffineMatrix{v[0], 0, 0, v[1], 0, 0};
        case kTransformRotate: {
            const double c = std::cos(radians), s = std::sin(radians);
            const double cx = v[1], cy = v[2];
            return AffineMatrix{c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
        }
        case kTransformSkewX: return AffineMatrix{1, 0, std::tan(radians), 1, 0, 0};
        case kTransformSkewY: return AffineMatrix{1, std::tan(radians), 0, 1, 0, 0};
        case kTransformMatrix: return AffineMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
        default: return kIdentityMatrix;
    }
}

cairo_matrix_t ToCairo(const AffineMatrix& m) {
    cairo_matrix_t out;
    cairo_matrix_init(&out, m.a, m.b, m.c, m.d, m.e, m.f);
    return out;
}

bool AppendShapePath(cairo_t* cr, const ParseContext* parse, int32_t index, const Style& style,
                     const StyleResolver& resolver, const RowWindow* window) {
    const ElementRecord* slot = &parse->elements[index];
    auto px = [&](const LengthValue& l, int axis) { return StyleResolver::Px(l, axis, style); };
    switch (slot->kind) {
        case kElementPath: {
            const PathRecord* path = PayloadAs<PathRecord>(slot);
            // The rasteriser's time grows faster than the points it is
            // given; past the painter's bound a path is not drawn, as the
            // toolkit's painting refuses it (a curve counts three points).
            if (path && uint64_t{path->pathData.count} * 3 > TRACERY_MOST_PAINTED_POINTS) return false;
            return path && AppendPathData(cr, path->pathData, window);
        }
        case kElementRect: {
            const RectRecord* rect = PayloadAs<RectRecord>(slot);
            if (!rect) return false;
            const double w = px(rect->width, 0), h = px(rect->height, 1);
            if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return false;
            bool rxGiven = false, ryGiven = false;
            resolver.Attribute(index, "rx", &rxGiven);
            resolver.Attribute(index, "ry", &ryGiven);
            double rx = rxGiven ? px(rect->rx, 0) : 0, ry = ryGiven ? px(rect->ry, 1) : 0;
            if (rxGiven && !ryGiven) ry = rx;
            if (ryGiven && !rxGiven) rx = ry;
            if (rx < 0) rx = ryGiven && ry > 0 ? ry : 0;
            if (ry < 0) ry = rx;
            rx = std::fmin(rx, w / 2);
            ry = std::fmin(ry, h / 2);
            AppendRoundedRect(cr, px(rect->x, 0), px(rect->y, 1), w, h, rx, ry);
            return true;
        }
        case kElementCircle: {
            const CircleRecord* circle = PayloadAs<CircleRecord>(slot);
            if (!circle) return false;
            const double r = px(circle->r, 2);
            if (!(r > 0)) return false;
            AppendEllipse(cr, px(circle->cx, 0), px(circle->cy, 1), r, r);
            return true;
        }
        case kElementEllipse: {
            const EllipseRecord* ellipse = PayloadAs<EllipseRecord>(slot);
            if (!ellipse) return false;
            const double rx = px(ellipse->rx, 0), ry = px(ellipse->ry, 1);
            if (!(rx > 0 && ry > 0)) return false;
            AppendEllipse(cr, px(ellipse->cx, 0), px(ellipse->cy, 1), rx, ry);
            return true;
        }
        case kElementLine: {
            const LineRecord* line = PayloadAs<LineRecord>(slot);
            if (!line) return false;
            const DevicePins pins(cr);
            MoveTo(cr, pins, {px(line->x1, 0), px(line->y1, 1)});
            LineTo(cr, pins, {px(line->x2, 0), px(line->y2, 1)});
            return true;
        }
        case kElementPolyline:
        case kElementPolygon: {
            const PolyRecord* poly = PayloadAs<PolyRecord>(slot);
            if (!poly || poly->points.count < 2 || poly->points.count > TRACERY_MOST_PAINTED_POINTS) return false;
            // Point lists are drawn whole: their pieces seldom lie outside a
            // band, and chords for them moved anti-aliased pixels inside it
            // by a few units, which whole outlines do not.
            const DevicePins pins(cr);
            MoveTo(cr, pins, {poly->points.points[0].x, poly->points.points[0].y});
            for (uint32_t i = 1; i < poly->points.count; ++i)
                LineTo(cr, pins, {poly->points.points[i].x, poly->points.points[i].y});
            if (slot->kind == kElementPolygon) cairo_close_path(cr);
            return true;
        }
        default: return false;
    }
}
