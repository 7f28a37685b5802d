// Markers: the marker elements named by marker-start, marker-mid and
// marker-end (or the marker shorthand) drawn at the vertices of a path,
// line, polyline or polygon, turned along the outline when orient is auto.
#include "full/picture.h"

#include "model/properties.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kUnitsStrokeWidth = 0;  // markerUnits
constexpr uint32_t kOrientAuto = 0;

struct Direction {
    double dx = 0, dy = 0;
    bool Known() const { return dx != 0 || dy != 0; }
};

Direction Between(double fromX, double fromY, double toX, double toY) { return Direction{toX - fromX, toY - fromY}; }

// A piece of outline with the directions it leaves its start and reaches
// its end in; unknown for a piece of no length.
struct Edge {
    Direction start, end;
};

Edge EdgeOf(const PathPiece& p) {
    Edge edge;
    switch (p.kind) {
        case PathPiece::kLine:
        case PathPiece::kClose: edge.start = edge.end = Between(p.fromX, p.fromY, p.x, p.y); break;
        case PathPiece::kCubic:
            edge.start = Between(p.fromX, p.fromY, p.x1, p.y1);
            if (!edge.start.Known()) edge.start = Between(p.fromX, p.fromY, p.x2, p.y2);
            if (!edge.start.Known()) edge.start = Between(p.fromX, p.fromY, p.x, p.y);
            edge.end = Between(p.x2, p.y2, p.x, p.y);
            if (!edge.end.Known()) edge.end = Between(p.x1, p.y1, p.x, p.y);
            if (!edge.end.Known()) edge.end = Between(p.fromX, p.fromY, p.x, p.y);
            break;
        case PathPiece::kQuadratic:
            edge.start = Between(p.fromX, p.fromY, p.x1, p.y1);
            if (!edge.start.Known()) edge.start = Between(p.fromX, p.fromY, p.x, p.y);
            edge.end = Between(p.x1, p.y1, p.x, p.y);
            if (!edge.end.Known()) edge.end = Between(p.fromX, p.fromY, p.x, p.y);
            break;
        case PathPiece::kArc: {
            ArcCentre c;
            if (!ArcToCentre(p.fromX, p.fromY, p.arc, p.x, p.y, &c)) {
                edge.start = edge.end = Between(p.fromX, p.fromY, p.x, p.y);
                break;
            }
            // The ellipse's tangent at an angle, turned by phi, along the sweep.
            const double sign = c.sweep >= 0 ? 1 : -1;
            auto tangent = [&](double angle) {
                const double tx = -c.rx * std::sin(angle) * sign, ty = c.ry * std::cos(angle) * sign;
                return Direction{tx * std::cos(c.phi) - ty * std::sin(c.phi), tx * std::sin(c.phi) + ty * std::cos(c.phi)};
            };
            edge.start = tangent(c.start);
            edge.end = tangent(c.start + c.sweep);
            break;
        }
        default: break;
    }
    return edge;
}

struct Vertex {
    double x, y;
    double angle;  // radians, for orient auto
};

double AngleOf(const Direction& d) { return std::atan2(d.dy, d.dx); }

// The direction halfway between the way in and the way out.
double Bisect(const Direction& in, const Direction& out) {
    if (!in.Known()) return out.Known() ? AngleOf(out) : 0;
    if (!out.Known()) return AngleOf(in);
    const double a = AngleOf(in);
    double b = AngleOf(out);
    if (b - a > kPi) b -= 2 * kPi;
    else if (a - b > kPi) b += 2 * kPi;
    return (a + b) / 2;
}

// Every vertex of the outline: the start of each subpath and the end of
// each command. A piece of no length takes its neighbours' directions.
FullVector<Vertex> VerticesOf(const FullVector<PathPiece>& pieces) {
    const size_t n = pieces.size();
    FullVector<Edge> edges(n);
    for (size_t i = 0; i < n; ++i) edges[i] = EdgeOf(pieces[i]);
    Direction last;
    for (size_t i = 0; i < n; ++i) {
        if (pieces[i].kind == PathPiece::kMove) continue;
        if (!edges[i].start.Known()) edges[i].start = last;
        if (!edges[i].end.Known()) edges[i].end = edges[i].start;
        if (edges[i].end.Known()) last = edges[i].end;
    }
    Direction next;
    for (size_t i = n; i-- > 0;) {
        if (pieces[i].kind == PathPiece::kMove) continue;
        if (!edges[i].end.Known()) edges[i].end = next;
        if (!edges[i].start.Known()) edges[i].start = edges[i].end;
        if (edges[i].start.Known()) next = edges[i].start;
    }

    FullVector<Vertex> vertices;
    vertices.reserve(n);
    size_t subpathStart = 0;
    for (size_t i = 0; i < n; ++i) {
        const PathPiece& piece = pieces[i];
        if (piece.kind == PathPiece::kMove) subpathStart = i;
        const bool followed = i + 1 < n && pieces[i + 1].kind != PathPiece::kMove;
        Direction in, out;
        if (piece.kind == PathPiece::kMove) {
            // A closed subpath comes back into its start along its closing line.
            for (size_t j = i + 1; j < n && pieces[j].kind != PathPiece::kMove; ++j)
                if (pieces[j].kind == PathPiece::kClose) {
                    in = edges[j].end;
                    break;
                }
        } else {
            in = edges[i].end;
        }
        if (followed) out = edges[i + 1].start;
        else if (piece.kind == PathPiece::kClose && subpathStart + 1 < n) out = edges[subpathStart + 1].start;
        vertices.push_back(Vertex{piece.x, piece.y, Bisect(in, out)});
    }
    return vertices;
}

FullVector<PathPiece> PiecesOf(const ParseContext* parse, int32_t index, const Style& style) {
    FullVector<PathPiece> pieces;
    const ElementRecord* slot = &parse->elements[index];
    auto add = [&](PathPiece::Kind kind, double x, double y) {
        PathPiece piece{};
        piece.kind = kind;
        piece.fromX = pieces.empty() ? x : pieces.back().x;
        piece.fromY = pieces.empty() ? y : pieces.back().y;
        piece.x = kind == PathPiece::kClose ? pieces.front().x : x;
        piece.y = kind == PathPiece::kClose ? pieces.front().y : y;
        pieces.push_back(piece);
    };
    if (const PathRecord* path = PayloadAs<PathRecord>(slot)) return AbsolutePath(path->pathData);
    if (const LineRecord* line = PayloadAs<LineRecord>(slot)) {
        add(PathPiece::kMove, StyleResolver::Px(line->x1, 0, style), StyleResolver::Px(line->y1, 1, style));
        add(PathPiece::kLine, StyleResolver::Px(line->x2, 0, style), StyleResolver::Px(line->y2, 1, style));
    } else if (const PolyRecord* poly = PayloadAs<PolyRecord>(slot)) {
        for (uint32_t i = 0; i < poly->points.count; ++i)
            add(i == 0 ? PathPiece::kMove : PathPiece::kLine, poly->points.points[i].x, poly->points.points[i].y);
        if (slot->kind == kElementPolygon && !pieces.empty()) add(PathPiece::kClose, 0, 0);
    }
    return pieces;
}

bool SameReference(const MarkerRef& a, const MarkerRef& b) {
    if (a.kind != b.kind) return false;
    if (!a.id || !b.id) return a.id == b.id;
    return std::strcmp(a.id, b.id) == 0;
}

// The marker shorthand is a property of CSS only: written as an attribute
// it names nothing, as the common renderers read it. With style sheets in
// the document the value may be a rule's, and is kept.
bool ShorthandOnlyAsAttribute(const StyleResolver& resolver, const ParseContext* parse, int32_t index) {
    const AdvXMLParser::Element* element = resolver.Source(index);
    if (!element || !element->RawValueOf("marker") || parse->styleRules) return false;
    const auto style = element->RawValueOf("style");
    if (!style) return true;
    // A declaration "marker:" (not marker-start and the like) in the style attribute.
    const std::string_view text = *style;
    for (size_t at = text.find("marker"); at != std::string_view::npos; at = text.find("marker", at + 1)) {
        size_t next = at + 6;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
        if (next < text.size() && text[next] == ':') return false;
    }
    return true;
}

// The marker an element draws at one kind of vertex. Blocks start as copies
// of the parent's, so a value equal to the parent's is inherited; of the
// element's own values the position's own property outranks the shorthand.
int32_t MarkerFor(const StyleResolver& resolver, const ParseContext* parse, int32_t index,
                  MarkerRef PresentationProperties::*position) {
    for (int32_t at = index, steps = 0; at >= 0 && steps < parse->elementCount; ++steps) {
        const PresentationProperties* own = GetElementProperties(parse, at);
        if (!own) return -1;
        const int32_t parent = parse->elements[at].parentIndex;
        const PresentationProperties* up = parent >= 0 ? GetElementProperties(parse, parent) : nullptr;
        const bool shorthand = !ShorthandOnlyAsAttribute(resolver, parse, at);
        const MarkerRef* chosen = nullptr;
        if (!up) chosen = (own->*position).kind != kMarkerUnset ? &(own->*position) : shorthand ? &own->marker : nullptr;
        else if (!SameReference(own->*position, up->*position)) chosen = &(own->*position);
        else if (shorthand && !SameReference(own->marker, up->marker)) chosen = &own->marker;
        if (chosen) {
            if (chosen->kind != kMarkerReference || !chosen->id) return -1;
            const int32_t marker = FindId(parse, chosen->id);
            return marker >= 0 && parse->elements[marker].kind == kElementMarker ? marker : -1;
        }
        at = parent;
    }
    return -1;
}

bool TakesMarkers(uint32_t kind) {
    return kind == kElementPath || kind == kElementLine || kind == kElementPolyline || kind == kElementPolygon;
}

}  // namespace

bool Painter::DrawsMarkers(int32_t index) const {
    const ParseContext* parse = picture_.parse;
    if (!TakesMarkers(parse->elements[index].kind)) return false;
    return MarkerFor(resolver_, parse, index, &PresentationProperties::markerStart) >= 0 ||
           MarkerFor(resolver_, parse, index, &PresentationProperties::markerMid) >= 0 ||
           MarkerFor(resolver_, parse, index, &PresentationProperties::markerEnd) >= 0;
}

void Painter::PaintMarkers(int32_t index, const Style& style) {
    const ParseContext* parse = picture_.parse;
    if (!TakesMarkers(parse->elements[index].kind)) return;
    const int32_t start = MarkerFor(resolver_, parse, index, &PresentationProperties::markerStart);
    const int32_t mid = MarkerFor(resolver_, parse, index, &PresentationProperties::markerMid);
    const int32_t end = MarkerFor(resolver_, parse, index, &PresentationProperties::markerEnd);
    if (start < 0 && mid < 0 && end < 0) return;
    const FullVector<Vertex> vertices = VerticesOf(PiecesOf(parse, index, style));
    if (vertices.empty()) return;
    // What a marker draws lies at each vertex, not where its elements stand.
    struct InsideMarkers {
        int32_t& depth;
        explicit InsideMarkers(int32_t& d) : depth(d) { ++depth; }
        ~InsideMarkers() { --depth; }
    } inside(insideResource_);
    // display does not apply to a marker element: its content is drawn.
    if (start >= 0) {
        const Style content = ResourceStyle(start, style);
        PaintMarker(start, vertices.front().x, vertices.front().y, vertices.front().angle, style, content);
    }
    if (mid >= 0 && vertices.size() > 2) {
        const Style content = ResourceStyle(mid, style);
        for (size_t i = 1; i + 1 < vertices.size(); ++i)
            PaintMarker(mid, vertices[i].x, vertices[i].y, vertices[i].angle, style, content);
    }
    if (end >= 0) {
        const Style content = ResourceStyle(end, style);
        PaintMarker(end, vertices.back().x, vertices.back().y, vertices.back().angle, style, content);
    }
}

void Painter::PaintMarker(int32_t marker, double x, double y, double angle, const Style& style,
                          const Style& markerStyle) {
    const MarkerRecord* record = PayloadAs<MarkerRecord>(&picture_.parse->elements[marker]);
    if (!record) return;
    Style content = markerStyle;
    const double width = StyleResolver::Px(record->markerWidth, 0, style);
    const double height = StyleResolver::Px(record->markerHeight, 1, style);
    const double scale = record->markerUnits == kUnitsStrokeWidth ? style.strokeWidth : 1.0;
    if (!(width > 0 && height > 0 && scale > 0) || !std::isfinite(width * height * scale)) return;
    if (resourceBudget_ == 0 || !EnterResource(marker)) return;
    --resourceBudget_;

    const AffineMatrix view = ViewBoxMatrix(record->viewBox, record->preserveAspectRatio, width, height);
    // The reference point, in the content's coordinates, lands on the vertex.
    const double refX = StyleResolver::Px(record->refX, 0, content), refY = StyleResolver::Px(record->refY, 1, content);
    const double anchorX = view.a * refX + view.c * refY + view.e, anchorY = view.b * refX + view.d * refY + view.f;
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    cairo_rotate(cr_, record->orientKind == kOrientAuto ? angle : record->orientAngle * kPi / 180.0);
    cairo_scale(cr_, scale, scale);
    cairo_translate(cr_, -anchorX, -anchorY);
    // overflow is hidden on markers unless the document says not.
    bool given = false;
    const std::string_view overflow = resolver_.Attribute(marker, "overflow", &given);
    if (!(given && (overflow == "visible" || overflow == "auto"))) {
        cairo_rectangle(cr_, 0, 0, width, height);
        cairo_clip(cr_);
    }
    cairo_matrix_t matrix = ToCairo(view);
    cairo_transform(cr_, &matrix);
    if (record->viewBox.width > 0 && record->viewBox.height > 0) {
        content.viewportWidth = record->viewBox.width;
        content.viewportHeight = record->viewBox.height;
    }
    PaintChildren(marker, content, 0);
    cairo_restore(cr_);
    LeaveResource();
}
