/*
 * Turns pens, brushes and fonts of a drawing into SVG presentation attributes in two steps. The
 * conversion functions unpack a drawing object into a plain style struct, and the Write functions
 * append that struct to an output buffer as attribute text. Between the two steps a caller can
 * adjust the struct. A field left at its default mostly means that its attribute is not written,
 * whereas a style whose kind is not kPaintKind is written as "none". Attributes are separated by
 * the trailing space that each piece of text brings along.
 */
#include "writer/styles.h"

#include <cmath>

namespace svgflt_writer {
namespace {

// Only the first count values are meaningful; the rest are zero.
struct DashPattern {
    uint32_t count;
    uint32_t values[kMaxDashes];
};

// Dash lengths by GDI pen style: solid, dash, dot, dash-dot, dash-dot-dot.
constexpr DashPattern kDashPatterns[] = {
    {0, {}},
    {2, {5, 5}},
    {2, {2, 2}},
    {4, {5, 3, 2, 3}},
    {6, {5, 3, 2, 3, 2, 3}},
};
// PenToStroke indexes the table with any style below TRACERY_PEN_NULL, so a missing row would mean
// a read past the end.
static_assert(sizeof(kDashPatterns) / sizeof(kDashPatterns[0]) == TRACERY_PEN_NULL, "one pattern per dashed style");

// Indexed by LineCap and LineJoin. Entry 0 is the unset value and has no name, so WriteStroke
// tests for non-zero before looking one up.
constexpr const char* kCapNames[] = {nullptr, "butt", "round", "square"};
constexpr const char* kJoinNames[] = {nullptr, "miter", "round", "bevel"};
static_assert(sizeof(kCapNames) / sizeof(kCapNames[0]) == kCapSquare + 1, "cap names");
static_assert(sizeof(kJoinNames) / sizeof(kJoinNames[0]) == kJoinBevel + 1, "join names");

// Indexed by the masked text flags; 0 and 3 both give "start".
constexpr const char* kAnchorNames[] = {"start", "end", "middle", "start"};
static_assert(sizeof(kAnchorNames) / sizeof(kAnchorNames[0]) == TRACERY_TEXT_ANCHOR_MASK + 1, "anchor names");

// Follows an attribute name and "=" already in the buffer. A pattern takes precedence, and the
// colour is then not written.
void AppendPaint(OutputBuffer* buffer, const char* patternName, uint32_t color) {
    if (patternName) {
        Append(buffer, "\"url(#");
        Append(buffer, patternName);
        Append(buffer, ")\" ");
    } else {
        AppendColor(buffer, color);
    }
}

// Dividing by 100.0 keeps the fraction: 50 becomes 0.5, where integer division would give 0.
void AppendOpacity(OutputBuffer* buffer, std::string_view name, uint32_t percent) {
    Append(buffer, name);
    Append(buffer, "=\"");
    AppendNumber(buffer, percent / 100.0);
    Append(buffer, "\" ");
}

}  // namespace

FillStyle BrushToFill(const VectorBrush& brush, uint32_t polygonFillMode) {
    FillStyle fill;
    LogicalBrush logical{};
    // A failed conversion and a null brush both return the default style, whose kind 0 makes
    // WriteFill write "none".
    if (TraceryBrushToLogBrush(&brush, &logical) != 1) return fill;
    if (logical.style == TRACERY_BRUSH_NULL) return fill;
    fill.kind = kPaintKind;
    fill.color = logical.color;
    // A hatch index beyond the table leaves patternName null, so the brush is painted in its plain
    // colour.
    if (logical.style == TRACERY_BRUSH_HATCHED && logical.hatch <= TRACERY_HATCH_DIAGCROSS)
        fill.patternName = kHatchPatternNames[logical.hatch];
    if (polygonFillMode == TRACERY_FILL_EVENODD) fill.rule = kFillRuleEvenOdd;
    return fill;
}

StrokeStyle PenToStroke(const WriterContext& context, const VectorPen& pen) {
    StrokeStyle stroke;
    LogicalPen logical{};
    if (TraceryPenToLogPen(&pen, &logical) != 1) return stroke;
    // The same word also carries the cap and join bits, which must be masked off before the value
    // can serve as a table index.
    uint32_t style = logical.style & TRACERY_PEN_STYLE_MASK;
    if (style == TRACERY_PEN_NULL) return stroke;
    // Styles above TRACERY_PEN_NULL have no pattern and keep a dash count of 0, which draws a
    // solid line.
    if (style < TRACERY_PEN_NULL) {
        stroke.dashCount = kDashPatterns[style].count;
        for (uint32_t i = 0; i < stroke.dashCount; ++i) stroke.dashes[i] = kDashPatterns[style].values[i];
    }
    // Any other cap stays unset and WriteStroke leaves the attribute out; joins below work the
    // same way.
    switch (logical.style & TRACERY_PEN_CAP_MASK) {
        case TRACERY_PEN_CAP_SQUARE: stroke.linecap = kCapSquare; break;
        case TRACERY_PEN_CAP_FLAT: stroke.linecap = kCapButt; break;
        default: break;
    }
    switch (logical.style & TRACERY_PEN_JOIN_MASK) {
        case TRACERY_PEN_JOIN_BEVEL: stroke.linejoin = kJoinBevel; break;
        case TRACERY_PEN_JOIN_MITER: stroke.linejoin = kJoinMiter; break;
        default: break;
    }
    stroke.kind = kPaintKind;
    stroke.color = logical.color;
    // Widths of 0 and 1 are hairlines and stay as they are; wider pens are
    // drawing lengths and follow the coordinates into pixels.
    stroke.width = logical.width;
    if (stroke.width > 1) stroke.width = MapLength(context, stroke.width);
    return stroke;
}

FontStyle FontToStyle(const LogicalFont& font) {
    FontStyle style;
    // Stops after 31 units, so the zero-initialised last unit always ends the name.
    for (uint32_t i = 0; i + 1 < kFamilyBytes && font.faceName[i]; ++i) style.family[i] = font.faceName[i];
    // Tenths of a degree become whole degrees, the remainder dropped: 455 gives 45.
    style.rotation = font.escapement / 10;
    style.underline = font.underline != 0;
    style.italic = font.italic != 0;
    // Other weights, such as 450, stay 0 and are not written.
    if (font.weight >= 100 && font.weight <= 900 && font.weight % 100 == 0) style.weight = font.weight;
    return style;
}

int32_t WriteFill(OutputBuffer* buffer, const FillStyle& fill) {
    Append(buffer, "fill=");
    if (fill.kind != kPaintKind) return Append(buffer, "\"none\" ");
    AppendPaint(buffer, fill.patternName, fill.color);
    if (fill.rule == kFillRuleNonZero) AppendAttribute(buffer, "fill-rule", "nonzero");
    if (fill.rule == kFillRuleEvenOdd) AppendAttribute(buffer, "fill-rule", "evenodd");
    if (fill.opacityPercent) AppendOpacity(buffer, "fill-opacity", fill.opacityPercent);
    return 1;
}

// The stroke is not const because its width is rounded in place, which the caller sees afterwards.
int32_t WriteStroke(OutputBuffer* buffer, StrokeStyle& stroke) {
    Append(buffer, "stroke=");
    if (stroke.kind != kPaintKind) return Append(buffer, "\"none\" ");
    AppendPaint(buffer, stroke.patternName, stroke.color);
    if (stroke.width != 0) {
        // Cuts to one decimal without rounding up: 2.37 becomes 23.7, then 23, then 2.3.
        stroke.width = std::trunc(stroke.width * 10) / 10;
        Append(buffer, "stroke-width=\"");
        AppendNumber(buffer, stroke.width);
        Append(buffer, "\" ");
    }
    if (stroke.linecap && stroke.linecap <= kCapSquare) AppendAttribute(buffer, "stroke-linecap", kCapNames[stroke.linecap]);
    if (stroke.linejoin && stroke.linejoin <= kJoinBevel)
        AppendAttribute(buffer, "stroke-linejoin", kJoinNames[stroke.linejoin]);
    if (stroke.opacityPercent) AppendOpacity(buffer, "stroke-opacity", stroke.opacityPercent);
    if (stroke.miterLimit) {
        Append(buffer, "stroke-miterlimit=");
        AppendQuotedInt(buffer, static_cast<int32_t>(stroke.miterLimit));
    }
    if (stroke.dashCount) {
        Append(buffer, "stroke-dasharray=\"");
        AppendIntList(buffer, stroke.dashes, stroke.dashCount);
        Append(buffer, "\" ");
    }
    if (stroke.dashOffset) {
        Append(buffer, "stroke-dashoffset=");
        AppendQuotedInt(buffer, static_cast<int32_t>(stroke.dashOffset));
    }
    return 1;
}

int32_t WriteFont(OutputBuffer* buffer, const FontStyle& font, double x, double y) {
    if (font.family[0]) {
        Append(buffer, "font-family=\"");
        AppendEscapedText(buffer, font.family, true);
        Append(buffer, "\" ");
    }
    if (font.size > 0) {
        Append(buffer, "font-size=");
        AppendQuotedInt(buffer, font.size);
    }
    // A rotation of 90 gives rotate(-90,x,y), which turns the text about its own point rather than
    // the origin.
    if (font.rotation != 0) {
        // The drawing turns counter-clockwise with y up; SVG turns clockwise
        // with y down, so the angle changes sign.
        Append(buffer, "transform=\"rotate(");
        AppendInt(buffer, -font.rotation);
        AppendChar(buffer, ',');
        AppendFixed(buffer, x);
        AppendChar(buffer, ',');
        AppendFixed(buffer, y);
        Append(buffer, ")\" ");
    }
    if (font.underline) AppendAttribute(buffer, "text-decoration", "underline");
    if (font.italic) AppendAttribute(buffer, "font-style", "italic");
    if (font.weight) {
        Append(buffer, "font-weight=");
        AppendQuotedInt(buffer, font.weight);
    }
    return 1;
}

// The mask keeps the index between 0 and 3, whatever other flags are set.
int32_t WriteTextAnchor(OutputBuffer* buffer, uint32_t textFlags) {
    return AppendAttribute(buffer, "text-anchor", kAnchorNames[textFlags & TRACERY_TEXT_ANCHOR_MASK]);
}

}  // namespace svgflt_writer
