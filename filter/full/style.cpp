// Computed style for the full mode: each element's values from its own
// property block where it states them and from its parent's computed style
// otherwise, as CSS inherits, resolved to user units.
//
// The property block starts as a copy of the parent's for most inherited
// properties and with an "unset" marker for the rest; a value equal to the
// parent's copy is therefore taken as inherited.
#include "full/picture.h"

#include "model/color.h"
#include "model/number.h"
#include "model/properties.h"
#include "model/values.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kDisplayNone = 16;
constexpr uint32_t kVisibilityHidden = 1;
constexpr uint32_t kVisibilityCollapse = 2;

Rgba FromColor(uint32_t bgr) {
    Rgba out;
    out.r = (bgr & 0xFF) / 255.0;
    out.g = ((bgr >> 8) & 0xFF) / 255.0;
    out.b = ((bgr >> 16) & 0xFF) / 255.0;
    return out;
}

double UnitFactor(uint32_t unit, double fontSize) {
    switch (unit) {
        case kUnitInch: return 96.0;
        case kUnitEm: return fontSize;
        case kUnitEx: return fontSize / 2;
        case kUnitPica: return 16.0;
        case kUnitPoint: return 96.0 / 72.0;
        case kUnitCentimetre: return 96.0 / 2.54;
        case kUnitMillimetre: return 96.0 / 25.4;
        default: return 1.0;
    }
}

bool SameLength(const LengthValue& a, const LengthValue& b) {
    return a.unit == b.unit && a.value == b.value && a.isPercent == b.isPercent;
}

// A declaration's value inside a style attribute, found by name.
std::string_view FromStyleAttribute(std::string_view style, std::string_view name, bool* given) {
    size_t start = 0;
    while (start < style.size()) {
        size_t end = style.find(';', start);
        if (end == std::string_view::npos) end = style.size();
        std::string_view declaration = style.substr(start, end - start);
        const size_t colon = declaration.find(':');
        if (colon != std::string_view::npos && EqualsCaseless(TrimBlanks(declaration.substr(0, colon)), name)) {
            *given = true;
            return TrimBlanks(declaration.substr(colon + 1));
        }
        start = end + 1;
    }
    return {};
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One rgb() component: an integer 0-255 or a percentage, clamped.
bool ReadComponent(std::string_view text, double* out) {
    text = TrimBlanks(text);
    size_t consumed = 0;
    const double number = ReadDecimalPrefix(text, &consumed);
    if (consumed == 0) return false;
    std::string_view rest = TrimBlanks(text.substr(consumed));
    double value = number / 255.0;
    if (rest == "%") value = number / 100.0;
    else if (!rest.empty()) return false;
    *out = std::fmin(1.0, std::fmax(0.0, value));
    return true;
}

// A CSS colour as SVG knows it: #rgb, #rrggbb, rgb(), or a colour keyword;
// anything after the colour (an icc-color) is passed over.
bool ParseColour(std::string_view text, Rgba* out) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    if (text[0] == '#') {
        std::string_view digits = text.substr(1);
        const size_t end = digits.find_first_of(" \t\r\n");
        if (end != std::string_view::npos) digits = digits.substr(0, end);
        int v[6];
        if (digits.size() != 3 && digits.size() != 6) return false;
        for (size_t i = 0; i < digits.size(); ++i)
            if ((v[i] = HexValue(digits[i])) < 0) return false;
        if (digits.size() == 3) *out = Rgba{v[0] * 17 / 255.0, v[1] * 17 / 255.0, v[2] * 17 / 255.0, 1};
        else *out = Rgba{(v[0] * 16 + v[1]) / 255.0, (v[2] * 16 + v[3]) / 255.0, (v[4] * 16 + v[5]) / 255.0, 1};
        return true;
    }
    if (StartsWithCaseless(text, "rgb(")) {
        const size_t close = text.find(')');
        if (close == std::string_view::npos) return false;
        std::string_view inside = text.substr(4, close - 4);
        double c[3];
        for (int i = 0; i < 3; ++i) {
            const size_t comma = inside.find(',');
            if ((i < 2) != (comma != std::string_view::npos)) return false;
            if (!ReadComponent(i < 2 ? inside.substr(0, comma) : inside, &c[i])) return false;
            if (i < 2) inside = inside.substr(comma + 1);
        }
        *out = Rgba{c[0], c[1], c[2], 1};
        return true;
    }
    const size_t end = text.find_first_of(" \t\r\n");
    std::string_view name = end == std::string_view::npos ? text : text.substr(0, end);
    ColorValue colour{};
    if (ReadNamedColor(name, &colour) != 1) {
        ReleaseColor(&colour);
        return false;
    }
    uint32_t found = 1;
    const uint32_t bgr = ResolveColor(&colour, &found);
    ReleaseColor(&colour);
    if (!found) return false;
    *out = FromColor(bgr);
    return true;
}

// The colour after a paint reference's ")", e.g. "url(#g) red".
bool ReadFallback(std::string_view text, const Style& style, Rgba* out, bool* none) {
    const size_t close = text.find(')');
    if (close == std::string_view::npos) return false;
    std::string_view rest = TrimBlanks(text.substr(close + 1));
    if (rest.empty()) return false;
    if (rest == "none") {
        *none = true;
        return true;
    }
    if (rest == "currentColor") {
        *out = style.color;
        return true;
    }
    return ParseColour(rest, out);
}

}  // namespace

double StyleResolver::Px(const LengthValue& length, int axis, const Style& style) {
    if (length.isPercent == 1) {
        const double w = style.viewportWidth, h = style.viewportHeight;
        const double base = axis == 0 ? w : axis == 1 ? h : std::sqrt((w * w + h * h) / 2);
        return length.value / 100.0 * base;
    }
    return length.value * UnitFactor(length.unit, style.fontSize);
}

const AdvXMLParser::Element* StyleResolver::Source(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= picture_.sources.size()) return nullptr;
    return picture_.sources[static_cast<size_t>(index)];
}

std::string_view StyleResolver::Attribute(int32_t index, std::string_view name, bool* given) const {
    *given = false;
    const AdvXMLParser::Element* element = Source(index);
    if (!element) return {};
    std::string_view value;
    if (const AdvXMLParser::Attribute* style = element->FindAttribute("style"))
        value = FromStyleAttribute(style->RawValue(), name, given);
    if (*given) return value;
    if (const AdvXMLParser::Attribute* attribute = element->FindAttribute(name)) {
        *given = true;
        return TrimBlanks(attribute->RawValue());
    }
    return {};
}

std::string_view StyleResolver::Property(int32_t index, std::string_view name, bool* given) const {
    *given = false;
    const AdvXMLParser::Element* element = Source(index);
    if (!element) return {};
    std::string_view value;
    if (const AdvXMLParser::Attribute* style = element->FindAttribute("style"))
        value = FromStyleAttribute(style->RawValue(), name, given);
    if (*given || picture_.parse->styleRules) return value;
    if (const AdvXMLParser::Attribute* attribute = element->FindAttribute(name)) {
        *given = true;
        return TrimBlanks(attribute->RawValue());
    }
    return {};
}

bool StyleResolver::ResolvePaint(int32_t index, const PaintValue& value, std::string_view attribute,
                                 const Style& style, Paint* out) const {
    // The text as written, when known, says more than the stored value:
    // inherit, rgb() as CSS reads it, an invalid colour.
    bool given = false;
    std::string_view text = Property(index, attribute, &given);
    if (given && value.kind != kPaintReference && !StartsWithCaseless(text, "url(")) {
        if (text == "inherit") return false;
        if (text == "none") {
            *out = Paint{};
            return true;
        }
        Paint paint;
        paint.kind = Paint::kColor;
        if (text == "currentColor") paint.color = style.color;
        else if (!ParseColour(text, &paint.color)) return false;
        *out = paint;
        return true;
    }
    Paint paint;
    switch (value.kind) {
        case kPaintNone: break;
        case kPaintCurrentColor:
            paint.kind = Paint::kColor;
            paint.color = style.color;
            break;
        case kPaintColor: {
            uint32_t found = 1;
            const uint32_t bgr = ResolveColor(&value.color, &found);
            if (!found) return false;
            paint.kind = Paint::kColor;
            paint.color = FromColor(bgr);
            break;
        }
        case kPaintReference: {
            const int32_t server = value.color.text ? FindId(picture_.parse, value.color.text) : -1;
            bool written = false;
            std::string_view reference = Attribute(index, attribute, &written);
            bool none = false;
            Rgba fallback;
            const bool hasFallback = written && ReadFallback(reference, style, &fallback, &none);
            const uint32_t kind = server >= 0 ? picture_.parse->elements[server].kind : kElementKindCount;
            if (server >= 0 && (IsGradientKind(kind) || kind == kElementPattern)) {
                paint.kind = Paint::kServer;
                paint.server = server;
                paint.hasFallback = hasFallback && !none;
                paint.color = fallback;
            } else if (hasFallback && !none) {
                paint.kind = Paint::kColor;
                paint.color = fallback;
            }
            break;
        }
        default: return false;
    }
    *out = paint;
    return true;
}

void StyleResolver::Compute(int32_t index, const Style& parent, Style* out) const {
    Style& s = *out;
    s = parent;
    s.opacity = 1;
    s.clipPath = -1;
    s.clipPathMissing = false;
    const ParseContext* parse = picture_.parse;
    const PresentationProperties* own = GetElementProperties(parse, index);
    if (!own) return;
    const int32_t parentIndex = parse->elements[index].parentIndex;
    const PresentationProperties* up = parentIndex >= 0 ? GetElementProperties(parse, parentIndex) : nullptr;

    // Font size first: em lengths below refer to it.
    if (!up || !SameLength(own->font.size, up->font.size)) {
        Style base = parent;
        if (own->font.size.isPercent == 1) s.fontSize = parent.fontSize * own->font.size.value / 100.0;
        else if (own->font.size.value > 0) s.fontSize = Px(own->font.size, 1, base);
    }
    bool colourGiven = false;
    std::string_view colourText = Property(index, "color", &colourGiven);
    Rgba parsedColour;
    if (colourGiven && colourText != "inherit" && ParseColour(colourText, &parsedColour)) s.color = parsedColour;
    else if (colourGiven) {
        // inherit, or a colour that cannot be read: the parent's stands.
    } else if (!up || own->color.form != up->color.form || own->color.text != up->color.text ||
        (own->color.text && up->color.text && std::strcmp(own->color.text, up->color.text) != 0) ||
        own->color.red.value != up->color.red.value || own->color.green.value != up->color.green.value ||
        own->color.blue.value != up->color.blue.value) {
        uint32_t found = 1;
        const uint32_t bgr = ResolveColor(&own->color, &found);
        if ((own->color.text || own->color.form == kColorRgb) && found) s.color = FromColor(bgr);
    }

    if (own->fill.kind != kPaintUnset) ResolvePaint(index, own->fill, "fill", s, &s.fill);
    if (own->stroke.kind != kPaintUnset) ResolvePaint(index, own->stroke, "stroke", s, &s.stroke);
    if (own->fillOpacity != kUnsetOpacity) s.fillOpacity = std::fmin(1.0, std::fmax(0.0, own->fillOpacity));
    if (own->strokeOpacity != kUnsetOpacity) s.strokeOpacity = std::fmin(1.0, std::fmax(0.0, own->strokeOpacity));
    if (own->fillRule != kUnsetFillRule) s.evenOddFill = own->fillRule == 1;
    if (own->strokeWidth.isPercent != kUnsetLengthPercent) s.strokeWidth = Px(own->strokeWidth, 2, s);
    if (own->strokeMiterlimit != kUnsetMiterlimit) s.miterLimit = own->strokeMiterlimit;
    if (own->strokeLinecap != kUnsetLinecap)
        s.lineCap = own->strokeLinecap == 1 ? CAIRO_LINE_CAP_ROUND
                    : own->strokeLinecap == 2 ? CAIRO_LINE_CAP_SQUARE
                                              : CAIRO_LINE_CAP_BUTT;
    // A child's join starts as miter, so only another keyword is its own.
    if (own->strokeLinejoin == 1) s.lineJoin = CAIRO_LINE_JOIN_ROUND;
    else if (own->strokeLinejoin == 2) s.lineJoin = CAIRO_LINE_JOIN_BEVEL;
    else if (!up) s.lineJoin = CAIRO_LINE_JOIN_MITER;
    bool given = false;
    std::string_view joinText = Attribute(index, "stroke-linejoin", &given);
    if (given && joinText == "miter") s.lineJoin = CAIRO_LINE_JOIN_MITER;

    if (own->strokeDasharray.state == kDashList) {
        s.dashes.clear();
        double sum = 0;
        bool negative = false;
        for (uint32_t i = 0; i < own->strokeDasharray.lengths.count; ++i) {
            const double d = Px(own->strokeDasharray.lengths.entries[i], 2, s);
            negative = negative || d < 0;
            sum += d;
            s.dashes.push_back(d);
        }
        if (negative || !(sum > 0)) s.dashes.clear();
        else if (s.dashes.size() % 2 == 1) {
            const size_t n = s.dashes.size();
            for (size_t i = 0; i < n; ++i) s.dashes.push_back(s.dashes[i]);
        }
    } else {
        std::string_view dashText = Attribute(index, "stroke-dasharray", &given);
        if (given && dashText == "none") s.dashes.clear();
    }
    if (own->strokeDashoffset.unit != kUnsetLengthUnit && own->strokeDashoffset.isPercent != kUnsetLengthPercent)
        s.dashOffset = Px(own->strokeDashoffset, 2, s);

    if (own->visibility != kUnsetVisibility)
        s.visible = own->visibility != kVisibilityHidden && own->visibility != kVisibilityCollapse;
    s.displayed = own->display != kDisplayNone;

    std::string_view clipRule = Attribute(index, "clip-rule", &given);
    (void)colourGiven;
    if (given) s.evenOddClip = clipRule == "evenodd";

    // opacity is not inherited; the attribute form is read from the tree.
    double opacity = own->opacity;
    if (opacity == 1.0) {
        std::string_view text = Attribute(index, "opacity", &given);
        if (given && !text.empty()) {
            size_t consumed = 0;
            const double number = ReadDecimalPrefix(text, &consumed);
            const std::string_view rest = text.substr(consumed);
            if (consumed > 0 && std::isfinite(number) && (rest.empty() || rest == "%"))
                opacity = rest == "%" ? number / 100 : number;
        }
    }
    s.opacity = std::fmin(1.0, std::fmax(0.0, opacity));

    // clip-path is not inherited: a copy of the parent's reference is not
    // the element's own.
    const bool ownClip = own->clipPath.kind == kClipPathReference && own->clipPath.id &&
                         !(up && up->clipPath.kind == kClipPathReference && up->clipPath.id &&
                           std::strcmp(up->clipPath.id, own->clipPath.id) == 0);
    if (ownClip) {
        const int32_t clip = FindId(parse, own->clipPath.id);
        if (clip >= 0 && parse->elements[clip].kind == kElementClipPath) s.clipPath = clip;
        else s.clipPathMissing = true;
    }
}
