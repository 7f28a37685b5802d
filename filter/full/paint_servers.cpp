// Gradients with every stop: units, transform, spread method, the focal
// point, and what an xlink:href chain lends to the gradient that names it.
#include "full/picture.h"

#include "model/color.h"
#include "model/properties.h"

#include <cmath>

namespace {

// Turns a linear or radial gradient element into a cairo pattern for one painted shape. The href
// chain is walked first, and the list it yields then decides separately where the stops, the
// shared attributes and the coordinates come from, so one pattern can draw on several elements.
// Geometry is built in gradient space and the stops are added to it. The matrix is set last,
// carrying the result to the shape's box or to user space. No state outlives a call: results pass
// through the chain list, the Common record and out parameters.
constexpr size_t kMaxChain = 64;

// The gradient and the gradients its xlink:href chain reaches, each once.
FullVector<int32_t> Chain(const ParseContext* parse, int32_t index) {
    FullVector<int32_t> chain;
    // Nearest first: the gradient itself heads the list, so searches from the front let it
    // override what it references. A missing id gives -1 and ends the walk.
    for (int32_t at = index; at >= 0 && chain.size() < kMaxChain;) {
        // A loop of references ends here: A naming B naming A yields A, B. The scan is over at
        // most 64 entries.
        for (int32_t seen : chain)
            if (seen == at) return chain;
        chain.push_back(at);
        const ElementRecord* slot = &parse->elements[at];
        const char* next = nullptr;
        if (auto* l = PayloadAs<LinearGradientRecord>(slot)) next = l->referencedId;
        if (auto* r = PayloadAs<RadialGradientRecord>(slot)) next = r->referencedId;
        at = next ? FindId(parse, next) : -1;
        // A reference to something other than a gradient lends nothing, and the walk does not go
        // through it.
        if (at >= 0 && !IsGradientKind(parse->elements[at].kind)) break;
    }
    return chain;
}

// The first gradient of the chain that states the attribute itself (and is
// of the kind, when kind is not kElementKindCount), or -1.
int32_t Stating(const StyleResolver& resolver, const ParseContext* parse, const FullVector<int32_t>& chain,
                std::string_view name, uint32_t kind) {
    for (int32_t at : chain) {
        if (kind != kElementKindCount && parse->elements[at].kind != kind) continue;
        // The source element is asked because a record's field holds a value whether or not the
        // attribute was written; reading the record alone would let a default hide what a later
        // gradient states.
        const AdvXMLParser::Element* element = resolver.Source(at);
        if (element && element->RawValueOf(name)) return at;
    }
    return -1;
}

// Looks at direct children only, and one stop is enough: stops are taken whole from a single
// gradient, not merged along the chain.
bool HasStops(const ParseContext* parse, int32_t index) {
    const ElementRecord& slot = parse->elements[index];
    for (uint32_t i = 0; i < slot.childCount; ++i)
        if (parse->elements[slot.children[i]].kind == kElementStop) return true;
    return false;
}

// The initial values stand for whatever no gradient in the chain states.
struct Common {
    uint32_t units = 1;  // objectBoundingBox
    uint32_t spread = 0;
    // Borrowed from the record that states it, so it is not released here.
    const TransformOp* transform = nullptr;
};

// Called for both record types on the same element; the payload of the wrong type is null and
// leaves the result alone.
template <typename Record>
void TakeCommon(const Record* r, Common* common, bool units, bool spread, bool transform) {
    if (!r) return;
    if (units) common->units = r->gradientUnits;
    if (spread) common->spread = r->spreadMethod;
    if (transform) common->transform = r->gradientTransform;
}

void ReadCommon(const StyleResolver& resolver, const ParseContext* parse, const FullVector<int32_t>& chain,
                Common* common) {
    const int32_t units = Stating(resolver, parse, chain, "gradientUnits", kElementKindCount);
    const int32_t spread = Stating(resolver, parse, chain, "spreadMethod", kElementKindCount);
    const int32_t transform = Stating(resolver, parse, chain, "gradientTransform", kElementKindCount);
    // The three sources may differ. If the first gradient states spreadMethod and the second
    // gradientUnits, each gives just that field, and the flags keep its other values out. An index
    // that appears twice only repeats the same copies.
    for (int32_t at : {units, spread, transform}) {
        if (at < 0) continue;
        const ElementRecord* slot = &parse->elements[at];
        TakeCommon(PayloadAs<LinearGradientRecord>(slot), common, at == units, at == spread, at == transform);
        TakeCommon(PayloadAs<RadialGradientRecord>(slot), common, at == units, at == spread, at == transform);
    }
}

// A gradient coordinate: a fraction of the box (or a plain number) in
// bounding-box units, a length in user space otherwise.
double Coordinate(const LengthValue& value, int axis, bool boxUnits, const Style& style) {
    // 50% becomes 0.5 of the box here, on either axis, because the box's size enters later through
    // the matrix.
    if (boxUnits) return value.isPercent == 1 ? value.value / 100.0 : StyleResolver::Px(value, axis, style);
    return StyleResolver::Px(value, axis, style);
}

// Adds the owner's stops in document order, and reports their number and the final colour so the
// caller can replace a gradient with a plain colour.
void AddStops(cairo_pattern_t* pattern, const FullPicture& picture, const StyleResolver& resolver, int32_t owner,
              double opacity, const Style& style, int* count, Rgba* last) {
    const ParseContext* parse = picture.parse;
    const ElementRecord& slot = parse->elements[owner];
    double previous = 0;
    for (uint32_t i = 0; i < slot.childCount; ++i) {
        const ElementRecord* child = &parse->elements[slot.children[i]];
        const PackedRecordReading reading;
        const StopRecord* stop = PayloadAs<StopRecord>(child);
        if (!stop) continue;
        // offset takes a number or a percentage; a length is not one.
        double offset = stop->offset.isPercent == 1 ? stop->offset.value / 100.0
                        : stop->offset.unit == kUnitNone ? stop->offset.value
                                                         : 0.0;
        // Offsets are held to 0..1 and may not go backwards: 0.5 followed by 0.3 gives 0.5 twice,
        // a sharp edge, and 120% gives 1.
        offset = std::fmin(1.0, std::fmax(previous, offset));
        previous = offset;
        const PresentationProperties& p = stop->properties;
        // currentColor is the stop's own colour property, which it takes
        // from the gradient.
        Rgba colour = style.color;
        // This must come before the stop colour is settled, since it supplies the starting value;
        // a colour that does not resolve leaves the gradient's in place.
        if (p.color.text || p.color.form == kColorRgb) {
            uint32_t found = 1;
            const uint32_t bgr = ResolveColor(&p.color, &found);
            if (found) colour = Rgba{(bgr & 0xFF) / 255.0, ((bgr >> 8) & 0xFF) / 255.0, ((bgr >> 16) & 0xFF) / 255.0, 1};
        }
        if (resolver.StopColour(static_cast<int32_t>(slot.children[i]), &colour)) {
            // as written, or taken from the gradient or further up
        } else if (p.stopColor.kind == kStopColor) {
            // Red sits in the low byte: 0x0080FF reads as red 255, green 128, blue 0.
            const uint32_t bgr = ResolveColor(&p.stopColor.color);
            colour.r = (bgr & 0xFF) / 255.0;
            colour.g = ((bgr >> 8) & 0xFF) / 255.0;
            colour.b = ((bgr >> 16) & 0xFF) / 255.0;
        }
        // The stop's opacity is clamped before the caller's is multiplied in, so 1.5 under 0.5
        // gives 0.5, not 0.75. This also replaces any alpha the colour had.
        colour.a = std::fmin(1.0, std::fmax(0.0, static_cast<double>(p.stopOpacity))) * opacity;
        cairo_pattern_add_color_stop_rgba(pattern, offset, colour.r, colour.g, colour.b, colour.a);
        *last = colour;
        ++*count;
    }
}

}  // namespace

bool IsGradientKind(uint32_t kind) { return kind == kElementLinearGradient || kind == kElementRadialGradient; }

bool IsPaintServerKind(uint32_t kind) { return IsGradientKind(kind) || kind == kElementPattern; }

// The caller owns the returned pattern and must destroy it. Null means nothing can be painted from
// this gradient, and SetPaint then turns to the paint's fallback colour, if it has one.
cairo_pattern_t* MakeGradientPattern(const FullPicture& picture, const StyleResolver& resolver, int32_t index,
                                     const Box& bounds, double opacity, const Style& style) {
    const ParseContext* parse = picture.parse;
    const FullVector<int32_t> chain = Chain(parse, index);
    int32_t stopOwner = -1;
    for (int32_t at : chain)
        if (HasStops(parse, at)) {
            stopOwner = at;
            break;
        }
    if (stopOwner < 0) return nullptr;  // no stops: the paint is none
    Common common;
    ReadCommon(resolver, parse, chain, &common);
    const bool boxUnits = common.units == 1;
    // A flat box, such as that of a horizontal line, has no area to scale the gradient to. The
    // negated tests also catch NaN.
    if (boxUnits && (bounds.empty || !(bounds.width > 0) || !(bounds.height > 0))) return nullptr;

    // Coordinates: each from the first gradient of the right kind stating it.
    const uint32_t kind = parse->elements[index].kind;
    // Only gradients of the same kind are searched, which lets member read the typed payload
    // directly; a radial gradient may still borrow stops from a linear one.
    auto length = [&](std::string_view name, LengthValue fallback, auto member) {
        const int32_t at = Stating(resolver, parse, chain, name, kind);
        if (at < 0) return fallback;
        return member(&parse->elements[at]);
    };
    cairo_pattern_t* pattern = nullptr;
    if (kind == kElementLinearGradient) {
        using R = LinearGradientRecord;
        // Percentages, so the defaults suit both unit systems: x2 at 100% is 1 in box units and
        // the full viewport width in user space.
        const LengthValue zero{kUnitNone, 0, 1, 0}, full{kUnitNone, 100, 1, 0};
        const double x1 = Coordinate(length("x1", zero, [](const ElementRecord* s) { return PayloadAs<R>(s)->x1; }), 0,
                                     boxUnits, style);
        const double y1 = Coordinate(length("y1", zero, [](const ElementRecord* s) { return PayloadAs<R>(s)->y1; }), 1,
                                     boxUnits, style);
        const double x2 = Coordinate(length("x2", full, [](const ElementRecord* s) { return PayloadAs<R>(s)->x2; }), 0,
                                     boxUnits, style);
        const double y2 = Coordinate(length("y2", zero, [](const ElementRecord* s) { return PayloadAs<R>(s)->y2; }), 1,
                                     boxUnits, style);
        pattern = cairo_pattern_create_linear(x1, y1, x2, y2);
    } else {
        using R = RadialGradientRecord;
        const LengthValue half{kUnitNone, 50, 1, 0};
        const LengthValue cxValue = length("cx", half, [](const ElementRecord* s) { return PayloadAs<R>(s)->cx; });
        const LengthValue cyValue = length("cy", half, [](const ElementRecord* s) { return PayloadAs<R>(s)->cy; });
        const double cx = Coordinate(cxValue, 0, boxUnits, style);
        const double cy = Coordinate(cyValue, 1, boxUnits, style);
        const double r = Coordinate(length("r", half, [](const ElementRecord* s) { return PayloadAs<R>(s)->r; }), 2,
                                    boxUnits, style);
        // The fallback is the centre found above, even an inherited one, so a gradient with no
        // focal point stays concentric.
        double fx = Coordinate(length("fx", cxValue, [](const ElementRecord* s) { return PayloadAs<R>(s)->fx; }), 0,
                               boxUnits, style);
        double fy = Coordinate(length("fy", cyValue, [](const ElementRecord* s) { return PayloadAs<R>(s)->fy; }), 1,
                               boxUnits, style);
        if (!(r > 0)) {
            // A zero radius paints the last stop's colour.
            int count = 0;
            Rgba last;
            cairo_pattern_t* probe = cairo_pattern_create_rgba(0, 0, 0, 0);
            AddStops(probe, picture, resolver, stopOwner, opacity, style, &count, &last);
            cairo_pattern_destroy(probe);
            return cairo_pattern_create_rgba(last.r, last.g, last.b, last.a);
        }
        // A focal point outside the circle moves onto it, just inside.
        const double dx = fx - cx, dy = fy - cy, distance = std::hypot(dx, dy);
        // With centre 0, radius 10 and fx 20, the distance 20 exceeds 9.99 and fx becomes 9.99. As
        // r is positive here, the division never meets a zero distance.
        if (distance > r * 0.999) {
            fx = cx + dx * r * 0.999 / distance;
            fy = cy + dy * r * 0.999 / distance;
        }
        // The focal point is a circle of radius 0 where offset 0 lies; offset 1 lies on the outer
        // circle.
        pattern = cairo_pattern_create_radial(fx, fy, 0, cx, cy, r);
    }

    int count = 0;
    Rgba last;
    AddStops(pattern, picture, resolver, stopOwner, opacity, style, &count, &last);
    // A single stop is one flat colour whatever its offset, so geometry, spread and matrix no
    // longer matter.
    if (count == 1) {
        cairo_pattern_destroy(pattern);
        return cairo_pattern_create_rgba(last.r, last.g, last.b, last.a);
    }
    cairo_pattern_set_extend(pattern, common.spread == 1   ? CAIRO_EXTEND_REFLECT
                                      : common.spread == 2 ? CAIRO_EXTEND_REPEAT
                                                           : CAIRO_EXTEND_PAD);
    // Pattern space to user space: the box (in box units), then the
    // gradient's own transform; cairo wants the inverse.
    AffineMatrix toUser = boxUnits ? AffineMatrix{bounds.width, 0, 0, bounds.height, bounds.x, bounds.y}
                                   : kIdentityMatrix;
    // Operations multiply on the right, as for element transforms, so they act inside the box's
    // coordinates: in a box 200 wide, a translation by 0.5 shifts the gradient by 100 user units.
    for (const TransformOp* op = common.transform; op; op = op->next)
        toUser = MultiplyMatrix(toUser, OperationMatrixOf(op));
    cairo_matrix_t matrix = ToCairo(toUser);
    // A transform such as scale(0) has no inverse to give cairo, so the pattern is released and
    // nothing is painted from it.
    if (cairo_matrix_invert(&matrix) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    cairo_pattern_set_matrix(pattern, &matrix);
    return pattern;
}
