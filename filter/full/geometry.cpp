// Outlines of the shape elements as cairo paths, in the element's own user
// space, with SVG's rules for rounded corners, arcs and smooth curves.
#include "full/picture.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Point {
    double x, y;
};

// One elliptical arc from the current point to (x, y), converted from SVG's
// endpoint form to centre form and drawn as a scaled circular arc.
void AppendArc(cairo_t* cr, Point from, const PathArc& arc, Point to) {
    double rx = std::fabs(arc.rx), ry = std::fabs(arc.ry);
    if ((from.x == to.x && from.y == to.y)) return;
    if (rx == 0 || ry == 0) {
        cairo_line_to(cr, to.x, to.y);
        return;
    }
    const double phi = arc.rotation * kPi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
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
    const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x + to.x) / 2;
    const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y + to.y) / 2;
    const double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    double sweep = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - start;
    if (arc.sweep != 0 && sweep < 0) sweep += 2 * kPi;
    if (arc.sweep == 0 && sweep > 0) sweep -= 2 * kPi;

    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, phi);
    cairo_scale(cr, rx, ry);
    if (sweep > 0) cairo_arc(cr, 0, 0, 1, start, start + sweep);
    else cairo_arc_negative(cr, 0, 0, 1, start, start + sweep);
    cairo_set_matrix(cr, &saved);
    // The arc ends where the document says, whatever rounding did.
    cairo_line_to(cr, to.x, to.y);
}

bool AppendPathData(cairo_t* cr, const PathData& data) {
    Point current{0, 0}, start{0, 0}, lastControl{0, 0};
    uint32_t lastKind = kSegmentMoveto;
    bool open = false;
    for (uint32_t i = 0; i < data.count; ++i) {
        const PathSegment& segment = data.segments[i];
        const bool relative = segment.relative != 0;
        const double ox = relative ? current.x : 0, oy = relative ? current.y : 0;
        switch (segment.kind) {
            case kSegmentMoveto: {
                const PathMoveto& m = segment.operands.moveto;
                current = Point{ox + m.x, oy + m.y};
                start = current;
                cairo_move_to(cr, current.x, current.y);
                open = true;
                break;
            }
            case kSegmentClosepath:
                if (open) cairo_close_path(cr);
                current = start;
                cairo_move_to(cr, current.x, current.y);
                break;
            case kSegmentLine: {
                const PathLine& l = segment.operands.line;
                Point to = current;
                if (l.verticalOnly) to.y = oy + l.y;
                else if (l.horizontalOnly) to.x = ox + l.x;
                else to = Point{ox + l.x, oy + l.y};
                if (!open) cairo_move_to(cr, current.x, current.y);
                cairo_line_to(cr, to.x, to.y);
                current = to;
                open = true;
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
                const Point to{ox + c.x, oy + c.y};
                if (!open) cairo_move_to(cr, current.x, current.y);
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
                lastControl = c2;
                current = to;
                open = true;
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
                const Point to{ox + q.x, oy + q.y};
                if (!open) cairo_move_to(cr, current.x, current.y);
                cairo_curve_to(cr, current.x + 2.0 / 3 * (control.x - current.x),
                               current.y + 2.0 / 3 * (control.y - current.y), to.x + 2.0 / 3 * (control.x - to.x),
                               to.y + 2.0 / 3 * (control.y - to.y), to.x, to.y);
                lastControl = control;
                current = to;
                open = true;
                break;
            }
            case kSegmentArc: {
                const PathArc& a = segment.operands.arc;
                const Point to{ox + a.x, oy + a.y};
                if (!open) cairo_move_to(cr, current.x, current.y);
                AppendArc(cr, current, a, to);
                current = to;
                open = true;
                break;
            }
            default: break;
        }
        lastKind = segment.kind;
    }
    return data.count > 0;
}

void AppendEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_set_matrix(cr, &saved);
}

void AppendRoundedRect(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Each corner a quarter ellipse, drawn as a scaled quarter circle.
    auto corner = [&](double cx, double cy, double from) {
        cairo_matrix_t saved;
        cairo_get_matrix(cr, &saved);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + kPi / 2);
        cairo_set_matrix(cr, &saved);
    };
    cairo_new_sub_path(cr);
    corner(x + w - rx, y + ry, -kPi / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, kPi / 2);
    corner(x + rx, y + ry, kPi);
    cairo_close_path(cr);
}

}  // namespace

void Box::Add(double px, double py) {
    if (empty) {
        x = px, y = py, width = 0, height = 0;
        empty = false;
        return;
    }
    const double right = std::fmax(x + width, px), bottom = std::fmax(y + height, py);
    x = std::fmin(x, px);
    y = std::fmin(y, py);
    width = right - x;
    height = bottom - y;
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
    cairo_path_t* kept = cairo_copy_path(cr);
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
    if (kept) {
        cairo_append_path(cr, kept);
        cairo_path_destroy(kept);
    }
    return box;
}

bool IsShapeKind(uint32_t kind) {
    switch (kind) {
        case kElementPath:
        case kElementRect:
        case kElementCircle:
        case kElementEllipse:
        case kElementLine:
        case kElementPolyline:
        case kElementPolygon: return true;
        default: return false;
    }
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
                     const StyleResolver& resolver) {
    const ElementRecord* slot = &parse->elements[index];
    auto px = [&](const LengthValue& l, int axis) { return StyleResolver::Px(l, axis, style); };
    switch (slot->kind) {
        case kElementPath: {
            const PathRecord* path = PayloadAs<PathRecord>(slot);
            return path && AppendPathData(cr, path->pathData);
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
            cairo_move_to(cr, px(line->x1, 0), px(line->y1, 1));
            cairo_line_to(cr, px(line->x2, 0), px(line->y2, 1));
            return true;
        }
        case kElementPolyline:
        case kElementPolygon: {
            const PolyRecord* poly = PayloadAs<PolyRecord>(slot);
            if (!poly || poly->points.count < 2) return false;
            cairo_move_to(cr, poly->points.points[0].x, poly->points.points[0].y);
            for (uint32_t i = 1; i < poly->points.count; ++i)
                cairo_line_to(cr, poly->points.points[i].x, poly->points.points[i].y);
            if (slot->kind == kElementPolygon) cairo_close_path(cr);
            return true;
        }
        default: return false;
    }
}
