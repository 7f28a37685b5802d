// Pens and brushes: SVG paint, stroke properties, opacity and two-stop
// gradients reduced to the drawing's GDI-style pen and brush.
#include "builder/builder.h"

#include "model/color.h"
#include "model/properties.h"
#include "model/values.h"
#include "svgflt/status.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The parent an element takes its inherited values from: the instancing
// element while a use converts it again, else its parent in the document.
int32_t InheritanceParentOf(const ParseContext* parse, int32_t index) {
    // Searched from the latest entry back, so that when an element is being instanced more than
    // once, the innermost use provides the parent.
    for (int32_t i = parse->referenceCount - 1; i >= 0; --i)
        if (parse->referenceStack[i].elementIndex == index) return parse->referenceStack[i].overrideParent;
    return parse->elements[index].parentIndex;
}

// Fills every field of block that still holds its unset marker from from.
void TakeUnsetFrom(PresentationProperties* block, const PresentationProperties& from) {
    // Called for the nearest ancestor first, so a value once found is not replaced by one from
    // further out. Where from is unset as well, the marker stays and the next ancestor gets its
    // turn.
    PresentationProperties& p = *block;
    if (p.fill.kind == kPaintUnset) p.fill = from.fill;
    if (p.fillOpacity == kUnsetOpacity) p.fillOpacity = from.fillOpacity;
    if (p.fillRule == kUnsetFillRule) p.fillRule = from.fillRule;
    if (p.stroke.kind == kPaintUnset) p.stroke = from.stroke;
    // A length as a whole has no unset state; the marker sits in one of its fields, isPercent here
    // and unit for the dash offset.
    if (p.strokeWidth.isPercent == kUnsetLengthPercent) p.strokeWidth = from.strokeWidth;
    if (p.strokeDashoffset.unit == kUnsetLengthUnit) p.strokeDashoffset = from.strokeDashoffset;
    if (p.strokeMiterlimit == kUnsetMiterlimit) p.strokeMiterlimit = from.strokeMiterlimit;
    if (p.strokeLinecap == kUnsetLinecap) p.strokeLinecap = from.strokeLinecap;
    if (p.display == kUnsetDisplay) p.display = from.display;
    if (p.visibility == kUnsetVisibility) p.visibility = from.visibility;
}

// Must run after the ancestors have been asked, because a default filled in earlier would look
// like a set value and block inheritance.
void ApplyDefaults(PresentationProperties* block) {
    PresentationProperties& p = *block;
    if (p.fillOpacity == kUnsetOpacity) p.fillOpacity = 1.0f;
    if (p.fillRule == kUnsetFillRule) p.fillRule = 0;
    if (p.fill.kind == kPaintUnset) {
        p.fill = PaintValue{};
        p.fill.kind = kPaintUnset;  // resolves to black
    }
    if (p.stroke.kind == kPaintUnset) {
        p.stroke = PaintValue{};
        p.stroke.kind = kPaintNone;
    }
    if (p.strokeWidth.isPercent == kUnsetLengthPercent) p.strokeWidth = LengthValue{kUnitNone, 1.0, 0, 0};
    if (p.strokeOpacity == kUnsetOpacity) p.strokeOpacity = 1.0f;
    if (p.strokeMiterlimit == kUnsetMiterlimit) p.strokeMiterlimit = 4.0;
    if (p.strokeLinecap == kUnsetLinecap) p.strokeLinecap = 0;
    if (p.display == kUnsetDisplay) p.display = 0;
    if (p.visibility == kUnsetVisibility) p.visibility = 0;
}

uint32_t Lighten(uint32_t colour, float opacity) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        double c = static_cast<double>((colour >> shift) & 0xFF) + (1.0 - opacity) * 255.0;
        uint32_t channel = c >= 255.0 ? 255u : static_cast<uint32_t>(c);
        result |= channel << shift;
    }
    return result;
}

// The average of each channel, halves rounded up: 0 and 255 give 128.
uint32_t MeanColour(uint32_t first, uint32_t second) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((((first >> shift) & 0xFF) + ((second >> shift) & 0xFF) + 1) / 2) << shift;
    return result;
}

// Both limits are excluded. Outside this range the opacity does not change the colour of pen or
// brush.
bool HalfTransparent(float opacity) { return opacity > 0.3f && opacity < 0.7f; }

bool IsGradientKind(uint32_t kind) { return kind == kElementLinearGradient || kind == kElementRadialGradient; }

constexpr uint32_t kMaxGradientChain = 64;
// The position of none in the table of display keywords. The assertion below stops the build if
// the table's length changes without this number.
constexpr uint32_t kDisplayNone = 16;
static_assert(kDisplayNone + 1 == KeywordCount(kDisplayKeywords), "none is the last display keyword");

// Reads the two stops of the gradient at index (following xlink:href while
// a gradient has no children, each gradient at most once).
uint32_t ResolveGradient(ConversionContext* context, int32_t index, uint32_t* noneFlag) {
    // Leaves its result in context->paint and returns the first stop's colour. The gradient flags
    // there are set only once two stops have been read; ResolvePaint has cleared them before.
    ParseContext* parse = context->parse;
    PaintState& paint = context->paint;
    // The default axis runs from left to right, 0 to 100 percent. It stays in place when the
    // gradient named is a radial one.
    paint.x1 = LengthValue{kUnitNone, 0, 1, 0};
    paint.y1 = LengthValue{kUnitNone, 0, 1, 0};
    paint.y2 = LengthValue{kUnitNone, 0, 1, 0};
    paint.x2 = LengthValue{kUnitNone, 100, 1, 0};
    if (auto* linear = PayloadAs<LinearGradientRecord>(&parse->elements[index])) {
        paint.x1 = linear->x1;
        paint.x2 = linear->x2;
        paint.y1 = linear->y1;
        paint.y2 = linear->y2;
    }
    int32_t visited[kMaxGradientChain];
    uint32_t visitedCount = 0;
    int32_t reached = index;
    while (parse->elements[reached].childCount == 0) {
        // Cannot run past the array: the loop ends as soon as visitedCount reaches the limit,
        // before another entry would be written.
        visited[visitedCount++] = reached;
        // Stays null when the gradient names no other, and FindElementById answers that with -1,
        // which ends the search.
        const char* next = nullptr;
        if (auto* l = PayloadAs<LinearGradientRecord>(&parse->elements[reached])) next = l->referencedId;
        if (auto* r = PayloadAs<RadialGradientRecord>(&parse->elements[reached])) next = r->referencedId;
        const int32_t target = FindElementById(parse, next);
        if (target < 0 || !IsGradientKind(parse->elements[target].kind)) break;
        bool seen = false;
        for (uint32_t i = 0; i < visitedCount; ++i) seen = seen || visited[i] == target;
        if (seen || visitedCount == kMaxGradientChain) break;
        reached = target;
    }
    if (auto* linear = PayloadAs<LinearGradientRecord>(&parse->elements[reached])) {
        // The gradient that holds the stops may be a different one from the gradient named. Its
        // coordinates count only where they differ from the defaults, so that a default there does
        // not replace a value set on the named gradient.
        if (linear->x1.value != 0.0) paint.x1 = linear->x1;
        if (linear->x2.value != 100.0) paint.x2 = linear->x2;
        if (linear->y1.value != 0.0) paint.y1 = linear->y1;
        if (linear->y2.value != 0.0) paint.y2 = linear->y2;
    }
    const bool radial = parse->elements[index].kind == kElementRadialGradient;
    // The centre and focus come from the gradient whose stops are used; when
    // that one is linear, from the radial gradient the paint names, so that
    // stops borrowed from a linear gradient keep the radial's own centre.
    const RadialGradientRecord* r = PayloadAs<RadialGradientRecord>(&parse->elements[reached]);
    if (!r) r = PayloadAs<RadialGradientRecord>(&parse->elements[index]);
    if (r) {
        paint.cx = r->cx;
        paint.cy = r->cy;
        paint.fx = r->fx;
        paint.fy = r->fy;
    }
    const ElementRecord& gradient = parse->elements[reached];
    uint32_t colours[2] = {0, 0};
    uint32_t read = 0;
    // Two stops are all the brush can hold, so later ones are not read.
    for (uint32_t i = 0; i < gradient.childCount && read < 2; ++i) {
        const int32_t child = static_cast<int32_t>(gradient.children[i]);
        if (child < 0 || child >= parse->elementCount) break;
        const StopRecord* stop = PayloadAs<StopRecord>(&parse->elements[child]);
        // A child that is not a stop ends the reading instead of being passed over.
        if (!stop) break;
        const PresentationProperties& sp = stop->properties;
        uint32_t colour = sp.stopColor.kind == kStopColor ? ResolveColor(&sp.stopColor.color) : 0;
        if (sp.stopOpacity == 0.0f && colour >= 0xF8F8F9) {
            *noneFlag = 1;
            // Returns before a gradient flag is set, so MakeBrush takes its plain branch and, with
            // the none flag, makes a null brush.
            return 0;
        }
        colours[read++] = colour;
    }
    // With fewer than two stops there is no gradient, and the paint becomes plain colour 0.
    if (read < 2) return 0;
    if (radial)
        paint.radialGradient = 1;
    else
        paint.linearGradient = 1;
    paint.firstColor = colours[0];
    paint.secondColor = colours[1];
    return colours[0];
}

// Reduces the axis to one of eight directions by comparing its ends; lengths and angles are lost.
// From (0, 0) to (100, 100) the code is 4. At most one rule can hold, so their order is free, and
// an axis of no length matches none and gets 0.
uint32_t LinearCode(const PaintState& p) {
    const double x1 = p.x1.value, x2 = p.x2.value, y1 = p.y1.value, y2 = p.y2.value;
    struct Rule {
        bool holds;
        uint32_t code;
    };
    const Rule rules[] = {
        {x2 > x1 && y1 == y2, 0}, {x1 > x2 && y1 == y2, 1}, {y2 > y1 && x1 == x2, 2}, {y1 > y2 && x1 == x2, 3},
        {x2 > x1 && y2 > y1, 4},  {x1 > x2 && y2 > y1, 6},  {x2 > x1 && y1 > y2, 5},  {x1 > x2 && y1 > y2, 7},
    };
    for (const Rule& rule : rules)
        if (rule.holds) return rule.code;
    return 0;
}

// A radial position as a fraction of the box: percentages count per hundred.
double Fraction(const LengthValue& v) { return v.isPercent == 1 ? v.value / 100.0 : v.value; }

// Rectangles and circles are judged by the gradient's centre, other shapes by its focus. A centre
// at 0.1, 0.1 gives 29, while 0.1, 0.9 gives 30, because both coordinates must lie near the same
// end.
uint32_t RadialCode(const PaintState& p, bool rectOrCircle) {
    if (rectOrCircle) {
        const double cx = Fraction(p.cx), cy = Fraction(p.cy);
        return ((cx < 0.25 && cy < 0.25) || (cx > 0.75 && cy > 0.75)) ? 29 : 30;
    }
    const double fx = Fraction(p.fx), fy = Fraction(p.fy);
    // The limits are strict here, but band counts 0.75 as middle. A focus at 0.75, 0.5 therefore
    // gets past this line and takes the table's middle entry, 3.
    if (fx > 0.25 && fx < 0.75 && fy > 0.25 && fy < 0.75) return 30;
    auto band = [](double v) { return v <= 0.25 ? 0 : (v > 0.75 ? 2 : 1); };  // low, middle, high
    // Rows fx low, middle, high; columns fy low, middle, high.
    constexpr uint32_t kCodes[3][3] = {{4, 0, 5}, {2, 3, 3}, {6, 1, 7}};
    return kCodes[band(fx)][band(fy)];
}

// Indexed by the keyword's position, so the order must follow the keyword tables. The assertions
// below compare the lengths alone and would not notice two entries swapped.
constexpr uint32_t kCapByLinecap[] = {TRACERY_PEN_CAP_FLAT, TRACERY_PEN_CAP_ROUND, TRACERY_PEN_CAP_SQUARE};
constexpr uint32_t kJoinByLinejoin[] = {TRACERY_PEN_JOIN_MITER, TRACERY_PEN_JOIN_ROUND, TRACERY_PEN_JOIN_BEVEL};
static_assert(sizeof(kCapByLinecap) / sizeof(kCapByLinecap[0]) == KeywordCount(kLinecapKeywords), "caps");
static_assert(sizeof(kJoinByLinejoin) / sizeof(kJoinByLinejoin[0]) == KeywordCount(kLinejoinKeywords), "joins");

}  // namespace

// Returns -1 for a null or empty id, an unknown one and an index outside the elements, so callers
// need to test only the sign.
int32_t FindElementById(const ParseContext* parse, const char* text) {
    if (!text || !*text) return -1;
    const int32_t index = FindId(parse, text);
    return (index >= 0 && index < parse->elementCount) ? index : -1;
}

// Starts from the element's own values, fills the gaps from its ancestors, nearest first, and ends
// with the defaults. An ancestor without properties is passed over. Fails only when the element
// itself has none.
int32_t CompleteProperties(ConversionContext* context, int32_t elementIndex, PresentationProperties* out) {
    ParseContext* parse = context->parse;
    const PresentationProperties* own = GetElementProperties(parse, elementIndex);
    if (!own) return StatusMissingArgument;
    // A view: the pointers stay the element records', nothing is owned.
    *out = *own;
    int32_t ancestor = InheritanceParentOf(parse, elementIndex);
    // Parents given by the reference stack could lead back to an element already visited. The
    // bound ends such a walk, while leaving enough steps for a real chain of ancestors.
    const int32_t bound = parse->elementCount + parse->referenceCount + 1;
    // display none on any ancestor hides the element whatever its own
    // display says.
    bool ancestorUndisplayed = false;
    for (int32_t steps = 0; ancestor >= 0 && ancestor < parse->elementCount && steps < bound; ++steps) {
        if (const PresentationProperties* from = GetElementProperties(parse, ancestor)) {
            TakeUnsetFrom(out, *from);
            ancestorUndisplayed = ancestorUndisplayed || from->display == kDisplayNone;
        }
        ancestor = InheritanceParentOf(parse, ancestor);
    }
    ApplyDefaults(out);
    // Comes after the inherited and default values, as it has to win over both.
    if (ancestorUndisplayed) out->display = kDisplayNone;
    return StatusSuccess;
}

// Returns the colour and also keeps it in the context. The gradient flags are cleared on entry, so
// context->paint describes the latest call alone and has to be read before the next paint is
// resolved.
uint32_t ResolvePaint(ConversionContext* context, const PaintValue* paint, uint32_t* noneFlag, uint32_t stroke) {
    context->paint.linearGradient = 0;
    context->paint.radialGradient = 0;
    *noneFlag = 0;
    // Holds the colour last resolved for a stroke or a fill, kept apart from each other. None and
    // currentColor return it unchanged.
    uint32_t& slot = stroke ? context->strokeColor : context->fillColor;
    uint32_t colour = 0;
    switch (paint->kind) {
        case kPaintNone:
            *noneFlag = 1;
            colour = slot;
            break;
        case kPaintCurrentColor: colour = slot; break;
        case kPaintColor: {
            uint32_t found = 1;
            colour = ResolveColor(&paint->color, &found);
            // A colour that cannot be resolved is treated like none.
            if (!found) *noneFlag = 1;
            break;
        }
        case kPaintReference: {
            const int32_t target = FindElementById(context->parse, paint->color.text);
            if (target >= 0 && IsGradientKind(context->parse->elements[target].kind))
                colour = ResolveGradient(context, target, noneFlag);
            // A pen has a single colour: a gradient stroke takes the colour
            // halfway between its stops, which stands for the whole stroke
            // better than its first stop (often white on white).
            const PaintState& gradient = context->paint;
            // Without this test, a reference that set no gradient would mix in colours left behind
            // by an earlier one.
            if (stroke && (gradient.linearGradient || gradient.radialGradient))
                colour = MeanColour(gradient.firstColor, gradient.secondColor);
            break;
        }
        default: colour = 0; break;
    }
    slot = colour;
    return colour;
}

// Builds the pen in context->pen: colour first, then dash style with caps and joins, then width.
// The lightened colour goes into the pen alone, and strokeColor keeps the resolved one.
int32_t MakePen(ConversionContext* context, const PresentationProperties* p) {
    uint32_t none = 0;
    ResolvePaint(context, &p->stroke, &none, 1);
    VectorPen& pen = context->pen;
    pen.color = context->strokeColor;
    uint32_t style = TRACERY_PEN_SOLID;
    if (none) {
        style = TRACERY_PEN_NULL;
    } else if (p->strokeDasharray.state == kDashList) {
        // The pen has fixed dash styles, so the number of entries picks one, and for a pair the
        // length of the first dash: 5 gives dashes, 2 gives dots and 1 a solid line. Other counts
        // stay solid.
        const LengthList& dashes = p->strokeDasharray.lengths;
        if (dashes.count == 6) style = TRACERY_PEN_DASHDOTDOT;
        if (dashes.count == 4) style = TRACERY_PEN_DASHDOT;
        if (dashes.count == 2 && dashes.entries) {
            const double first = dashes.entries[0].value;
            style = first >= 5.0 ? TRACERY_PEN_DASH : (first >= 2.0 ? TRACERY_PEN_DOT : TRACERY_PEN_SOLID);
        }
    }
    // A value outside the table, such as an unset marker, adds no bits here or in the next line.
    if (p->strokeLinecap < KeywordCount(kLinecapKeywords)) style |= kCapByLinecap[p->strokeLinecap];
    if (p->strokeLinejoin < KeywordCount(kLinejoinKeywords)) style |= kJoinByLinejoin[p->strokeLinejoin];
    if (HalfTransparent(context->opacity)) pen.color = Lighten(pen.color, context->opacity);

    LengthValue width = p->strokeWidth;
    if (width.isPercent == kUnsetLengthPercent) width.isPercent = 0;
    int32_t status = ResolveLength(&width, true, 0, context->emSize, context->viewportWidth, context->viewportHeight);
    if (status != StatusSuccess) return status;
    context->strokeWidth = width;
    const double w = width.value;
    // Widths are whole numbers from 1 up: 2.4 becomes 2 and 2.5 becomes 3. Very large values are
    // cut off before the cast, which is undefined for a double that does not fit in int32_t.
    if (!std::isfinite(w) || w <= 1.0)
        pen.width = 1;
    else
        pen.width = w >= 1.0e6 ? 1000000 : static_cast<int32_t>(w + 0.5);
    // A stroke of no width, or one almost transparent, is not drawn.
    if (!(w > 0.0) || p->strokeOpacity < 0.3f) style = (style & ~TRACERY_PEN_STYLE_MASK) | TRACERY_PEN_NULL;
    pen.style = style;
    return StatusSuccess;
}

// Fills context->brush in its blend form for a gradient and in its plain form for a single colour
// or none. The size field tells later readers which of the two forms is in place.
int32_t MakeBrush(ConversionContext* context, const PresentationProperties* p, bool rectOrCircle) {
    uint32_t none = 0;
    ResolvePaint(context, &p->fill, &none, 0);
    VectorBrush& brush = context->brush;
    const PaintState& paint = context->paint;
    if (paint.linearGradient || paint.radialGradient) {
        brush.blend.size = TRACERY_BRUSH_BLEND_SIZE;
        brush.blend.form = 2;
        brush.blend.firstColor = paint.firstColor;
        brush.blend.secondColor = paint.secondColor;
        brush.blend.level = 255;
        brush.blend.pattern = paint.linearGradient ? LinearCode(paint) : RadialCode(paint, rectOrCircle);
    } else {
        brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
        brush.plain.zero = 0;
        brush.plain.color = context->fillColor;
        brush.plain.hatch = 0;
        // An almost transparent fill is left out, as an almost transparent
        // stroke is.
        brush.plain.style = (none || p->fillOpacity < 0.3f) ? TRACERY_BRUSH_NULL : TRACERY_BRUSH_SOLID;
        // The plain brush has no opacity, so a half transparent rectangle or circle gets a blend
        // from white to its lightened colour instead. Other shapes keep the solid colour.
        if (rectOrCircle && brush.plain.style == TRACERY_BRUSH_SOLID && HalfTransparent(context->opacity)) {
            const uint32_t lightened = Lighten(context->fillColor, context->opacity);
            brush.blend.size = TRACERY_BRUSH_BLEND_SIZE;
            brush.blend.form = 2;
            brush.blend.firstColor = 0xFFFFFF;
            brush.blend.secondColor = lightened;
            brush.blend.level = 255;
            brush.blend.pattern = 29;
        }
    }
    context->fillMode = p->fillRule == 1 ? TRACERY_FILL_EVENODD : TRACERY_FILL_NONZERO;
    if (p->visibility == 1) {
        // The null style is a field of the plain form, so a brush in blend form has to be
        // rewritten completely before the style can be set.
        if (brush.size != TRACERY_BRUSH_PLAIN_SIZE) {
            brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
            brush.plain.zero = 0;
            brush.plain.color = context->fillColor;
            brush.plain.hatch = 0;
        }
        brush.plain.style = TRACERY_BRUSH_NULL;
    }
    return StatusSuccess;
}

// Puts the element's style into the context, where the shape converters pick it up, so it has to
// run before them. An element without properties returns success and leaves the previous style
// standing.
int32_t ResolveStyle(ConversionContext* context, ParseContext* parse, int32_t elementIndex) {
    PresentationProperties p;
    if (CompleteProperties(context, elementIndex, &p) != StatusSuccess) return StatusSuccess;
    context->opacity = p.opacity;
    // Done before MakePen, which resolves the stroke width against emSize. The size is cut to a
    // whole number, 12.8 to 12, and one that is out of range leaves the earlier emSize in place.
    if (p.font.size.value > 0.0) {
        LengthValue size = p.font.size;
        ResolveLength(&size, true, 0, 0, 0, 0);
        const double v = size.value;
        context->emSize = (std::isfinite(v) && v < 1.0e6) ? static_cast<int32_t>(v) : context->emSize;
    }
    const uint32_t kind = parse->elements[elementIndex].kind;
    int32_t status = MakePen(context, &p);
    if (status == StatusSuccess) status = MakeBrush(context, &p, kind == kElementRect || kind == kElementCircle);
    if (status != StatusSuccess) return status;
    context->visible = (p.display != kDisplayNone && p.visibility != 1) ? 1 : 0;
    // Reset for each element, so that the clip of an earlier one does not carry over.
    context->clipObjectId = -1;
    if (p.clipPath.kind == kClipPathReference) {
        const int32_t clip = FindElementById(parse, p.clipPath.id);
        if (clip >= 0 && parse->elements[clip].childCount > 0) {
            // The clip's first child alone is considered, and only if it is a path.
            const uint32_t first = parse->elements[clip].children[0];
            if (first < static_cast<uint32_t>(parse->elementCount) && parse->elements[first].kind == kElementPath) {
                // The table holds the object's number plus one, which leaves 0 to mean no object:
                // an entry of 1 stands for object 0. The clip's path must therefore have been
                // converted before an element that uses it.
                if (context->firstObjects[first] != 0)
                    context->clipObjectId = static_cast<int32_t>(context->firstObjects[first] - 1);
            }
        }
    }
    return StatusSuccess;
}
