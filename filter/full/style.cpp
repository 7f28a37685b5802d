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
#include <utility>

namespace {

// These are values of the stored property block, which Compute compares its display and visibility
// with. ComputeFromText judges the same properties by their keywords as written and has no use for
// them.
constexpr uint32_t kDisplayNone = 16;
constexpr uint32_t kVisibilityHidden = 1;
constexpr uint32_t kVisibilityCollapse = 2;

// The packed colour holds red in its low byte, then green, then blue, so 0x0000FF comes out as r =
// 1 and 0xFF0000 as b = 1. Alpha keeps its default of 1.
Rgba FromColor(uint32_t bgr) {
    Rgba out;
    out.r = (bgr & 0xFF) / 255.0;
    out.g = ((bgr >> 8) & 0xFF) / 255.0;
    out.b = ((bgr >> 16) & 0xFF) / 255.0;
    return out;
}

// Lengths are turned into user units at 96 to the inch, so 72pt gives 72 * 96 / 72 = 96. An ex is
// taken as half the font size. Unknown units and plain numbers count as user units. Percentages
// must be dealt with before calling, as Px and ReadFontSize do.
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

// The comparison is exact on purpose: it is meant to recognise a value copied from the parent's
// block, not two lengths that come to the same size in different units.
bool SameLength(const LengthValue& a, const LengthValue& b) {
    return a.unit == b.unit && a.value == b.value && a.isPercent == b.isPercent;
}

// text without blanks and CSS comments at either end.
std::string_view TrimComments(std::string_view text) {
    // Each turn takes one comment off the front or the back and trims again, so several comments
    // in a row, with blanks between them, all go. A comment inside the text stays.
    for (;;) {
        text = TrimBlanks(text);
        if (text.size() >= 4 && text.compare(0, 2, "/*") == 0) {
            // The search starts behind the opening mark, so that its star is not taken as the
            // start of the closing one. A leading comment that is never closed swallows the rest,
            // leaving an empty text.
            const size_t close = text.find("*/", 2);
            text = close == std::string_view::npos ? std::string_view() : text.substr(close + 2);
        } else if (text.size() >= 4 && text.compare(text.size() - 2, 2, "*/") == 0) {
            const size_t open = text.rfind("/*", text.size() - 3);
            if (open == std::string_view::npos) return text;
            text = text.substr(0, open);
        } else {
            return text;
        }
    }
}

// A declaration's value inside a style attribute, found by name; comments
// around names and values count as nothing.
std::string_view FromStyleAttribute(std::string_view style, std::string_view name, bool* given) {
    size_t start = 0;
    while (start < style.size()) {
        size_t end = style.find(';', start);
        if (end == std::string_view::npos) end = style.size();
        std::string_view declaration = style.substr(start, end - start);
        // Name and value are split at the first colon, so later colons stay in the value. A piece
        // without a colon is passed over.
        const size_t colon = declaration.find(':');
        if (colon != std::string_view::npos && EqualsCaseless(TrimComments(declaration.substr(0, colon)), name)) {
            *given = true;
            return TrimComments(declaration.substr(colon + 1));
        }
        // When no semicolon was left, end is the text's size and this step puts start beyond it,
        // which ends the loop.
        start = end + 1;
    }
    // given is not touched when nothing matches, so callers have to set it to false beforehand.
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
    // 128 gives 128 / 255, about 0.502, and 50% gives 0.5. Values out of range are clamped, so 300
    // becomes 1 and -5 becomes 0, but anything other than a percent sign after the number makes
    // the component unreadable.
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
bool NamedColour(std::string_view name, uint32_t* bgr) {
    // The colour record is released on both ways out, whether or not the name was read. The result
    // goes through ResolveColor, and a zero in found afterwards counts as an unknown name.
    ColorValue colour{};
    if (ReadNamedColor(name, &colour) != 1) {
        ReleaseColor(&colour);
        return false;
    }
    uint32_t found = 1;
    *bgr = ResolveColor(&colour, &found);
    ReleaseColor(&colour);
    return found != 0;
}

// Tries the hash form, then rgb(), then the keyword. out is written only on success, which lets
// callers keep an inherited or default colour when this answers false. The alpha of a colour read
// here is 1.
bool ParseColour(std::string_view text, Rgba* out) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    if (text[0] == '#') {
        std::string_view digits = text.substr(1);
        const size_t end = digits.find_first_of(" \t\r\n");
        if (end != std::string_view::npos) digits = digits.substr(0, end);
        int v[6];
        // The count is checked before the digits are read, as v has room for six. Lengths other
        // than three and six are refused, not padded or cut.
        if (digits.size() != 3 && digits.size() != 6) return false;
        for (size_t i = 0; i < digits.size(); ++i)
            if ((v[i] = HexValue(digits[i])) < 0) return false;
        // A short digit stands for itself doubled, which is the same as times 17: f gives 15 * 17
        // = 255 and 8 gives 136, or 0x88.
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
            // A comma must follow the first two components and must not follow the third. This
            // refuses both "1,2", which lacks one at the second component, and "1,2,3,4", which
            // still has one at the third.
            if ((i < 2) != (comma != std::string_view::npos)) return false;
            if (!ReadComponent(i < 2 ? inside.substr(0, comma) : inside, &c[i])) return false;
            if (i < 2) inside = inside.substr(comma + 1);
        }
        *out = Rgba{c[0], c[1], c[2], 1};
        return true;
    }
    // The name ends at the first blank, which is what lets a keyword be followed by an icc-color.
    const size_t end = text.find_first_of(" \t\r\n");
    std::string_view name = end == std::string_view::npos ? text : text.substr(0, end);
    uint32_t bgr = 0;
    if (NamedColour(name, &bgr)) {
        *out = FromColor(bgr);
        return true;
    }
    // CSS spells every grey both ways; the name table holds one of them.
    const size_t gray = name.find("gray"), grey = name.find("grey");
    const size_t at = gray != std::string_view::npos ? gray : grey;
    char other[32];
    // The bound keeps the copy inside other. Names without gray or grey in them have no second
    // spelling to try and are unknown at this point.
    if (at == std::string_view::npos || name.size() > sizeof other) return false;
    std::memcpy(other, name.data(), name.size());
    // The letter that differs is the third of the word. For "lightgrey" the word starts at 5, so
    // other[7] turns from e to a and "lightgray" is looked up.
    other[at + 2] = gray != std::string_view::npos ? 'e' : 'a';
    if (!NamedColour(std::string_view(other, name.size()), &bgr)) return false;
    *out = FromColor(bgr);
    return true;
}

// The colour after a paint reference's ")", e.g. "url(#g) red".
bool ReadFallback(std::string_view text, Rgba* out, bool* none, bool* currentColor) {
    // none and currentColor are set only when the fallback is that keyword, so the caller
    // initialises them to false. An absent fallback answers false, while an explicit none answers
    // true with none set.
    const size_t close = text.find(')');
    if (close == std::string_view::npos) return false;
    std::string_view rest = TrimBlanks(text.substr(close + 1));
    if (rest.empty()) return false;
    if (rest == "none") {
        *none = true;
        return true;
    }
    if (rest == "currentColor") {
        *currentColor = true;
        return true;
    }
    return ParseColour(rest, out);
}

// font-size as written: keywords, larger and smaller, percentages, em and
// ex of the parent's size, and lengths. False for what cannot be read.
// The paint of a reference "url(#id) fallback" written as text (empty when
// not known): the paint server when server is one, else the fallback colour
// after the reference, else none.
Paint ReferencePaint(const ParseContext* parse, int32_t server, std::string_view text) {
    // With "url(#g) red", a paint server g gives kServer with red kept as its fallback. If g is
    // not found or is some other kind of element, the paint is plain red, and without a fallback
    // it stays kNone. A currentColor fallback is kept as a keyword in either case.
    bool none = false, currentColor = false;
    Rgba fallback;
    const bool hasFallback = !text.empty() && ReadFallback(text, &fallback, &none, &currentColor);
    Paint paint;
    if (server >= 0 && IsPaintServerKind(parse->elements[server].kind)) {
        paint.kind = Paint::kServer;
        paint.server = server;
        paint.hasFallback = hasFallback && !none;
        paint.fallbackIsCurrentColor = currentColor;
        paint.color = fallback;
    } else if (hasFallback && !none) {
        paint.kind = currentColor ? Paint::kCurrentColor : Paint::kColor;
        paint.color = fallback;
    }
    return paint;
}

bool ReadFontSize(std::string_view text, const Style& parent, double* out) {
    // The absolute sizes step by 1.2 from medium at 12, as the widely used
    // renderers draw them.
    static constexpr std::pair<std::string_view, int> kAbsolute[] = {
        {"xx-small", -3}, {"x-small", -2}, {"small", -1}, {"medium", 0},
        {"large", 1},     {"x-large", 2},  {"xx-large", 3}};
    // Each step multiplies by 1.2, so x-large is 12 * 1.44 = 17.28. These sizes do not depend on
    // the parent, unlike larger and smaller below, which make 19.2 and about 13.3 of a parent's
    // 16.
    for (const auto& keyword : kAbsolute)
        if (text == keyword.first) return *out = 12 * std::pow(1.2, keyword.second), true;
    if (text == "larger") return *out = parent.fontSize * 1.2, true;
    if (text == "smaller") return *out = parent.fontSize / 1.2, true;
    LengthValue length{kUnitNone, 0, 0, 0};
    if (text.empty() || ReadLength(text, &length) != 1) return false;
    // The parent's size is the base for relative values because the element's own is what is being
    // worked out: under a parent of 16, 150% gives 24 and 2em gives 32.
    double size = length.isPercent == 1 ? parent.fontSize * length.value / 100.0
                                        : length.value * UnitFactor(length.unit, parent.fontSize);
    // Zero is accepted as a size. A negative or non-finite one is refused with out untouched, so
    // the inherited size stands.
    if (!std::isfinite(size) || size < 0) return false;
    *out = size;
    return true;
}

}  // namespace

// Percentages go by the viewport held in the style, other units by its font size, so that size
// must be settled before any em or ex length is converted. For the diagonal, a viewport of 300 by
// 400 has a base of sqrt(125000), about 353.6, and 10% on axis 2 is about 35.4.
double StyleResolver::Px(const LengthValue& length, int axis, const Style& style) {
    if (length.isPercent == 1) {
        const double w = style.viewportWidth, h = style.viewportHeight;
        const double base = axis == 0 ? w : axis == 1 ? h : std::sqrt((w * w + h * h) / 2);
        return length.value / 100.0 * base;
    }
    return length.value * UnitFactor(length.unit, style.fontSize);
}

// Answers null for an index out of range as well as for an element that was not matched to the
// tree. The readers below take null as nothing written.
const AdvXMLParser::Element* StyleResolver::Source(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= picture_.sources.size()) return nullptr;
    return picture_.sources[static_cast<size_t>(index)];
}

// A declaration in the style attribute wins over an attribute of the same name. Style sheets are
// not consulted here; Property is the reader that takes them into account.
std::string_view StyleResolver::Attribute(int32_t index, std::string_view name, bool* given) const {
    *given = false;
    const AdvXMLParser::Element* element = Source(index);
    if (!element) return {};
    std::string_view value;
    if (const auto style = element->RawValueOf("style"))
        value = FromStyleAttribute(*style, name, given);
    if (*given) return value;
    if (const auto attribute = element->RawValueOf(name)) {
        *given = true;
        return TrimBlanks(*attribute);
    }
    return {};
}

std::string_view StyleResolver::Property(int32_t index, std::string_view name, bool* given) const {
    *given = false;
    const AdvXMLParser::Element* element = Source(index);
    if (!element) return {};
    // The cascade: important declarations of the style attribute, then of
    // the style sheets, then the normal ones in the same order, then the
    // presentation attribute.
    bool styleGiven = false;
    std::string_view styleValue;
    bool styleImportant = false;
    if (const auto style = element->RawValueOf("style")) {
        styleValue = FromStyleAttribute(*style, name, &styleGiven);
        // The important mark is cut off the value and remembered separately, with blanks allowed
        // around the exclamation mark: "red ! important" gives "red". An exclamation mark followed
        // by anything else stays part of the value.
        const size_t bang = styleValue.rfind('!');
        if (styleGiven && bang != std::string_view::npos &&
            EqualsCaseless(TrimBlanks(styleValue.substr(bang + 1)), "important")) {
            styleImportant = true;
            styleValue = TrimBlanks(styleValue.substr(0, bang));
        }
    }
    const CssDeclaration* sheet = nullptr;
    const size_t i = static_cast<size_t>(index);
    // Element i needs both its own entry and the next one as its end. A table too short for that,
    // such as the empty one, means no rule matches.
    if (i + 1 < picture_.cssFirst.size()) {
        // The matches are stored weakest first, so going backwards the first declaration with this
        // name is the strongest and the search can stop there.
        for (uint32_t m = picture_.cssFirst[i + 1]; m > picture_.cssFirst[i]; --m) {
            const CssDeclaration& d = picture_.cssMatches[m - 1];
            if (EqualsCaseless(d.name, name)) {
                sheet = &d;
                break;
            }
        }
    }
    // The order of the returns from here on is the cascade itself, so swapping two of them changes
    // which declaration wins. A normal style declaration, for example, must lose to an important
    // one of a sheet but beat a normal one.
    if (styleGiven && styleImportant) {
        *given = true;
        return styleValue;
    }
    if (sheet && sheet->important) {
        *given = true;
        return sheet->value;
    }
    if (styleGiven) {
        *given = true;
        return styleValue;
    }
    if (sheet) {
        *given = true;
        return sheet->value;
    }
    if (const auto attribute = element->RawValueOf(name)) {
        *given = true;
        return TrimBlanks(*attribute);
    }
    return {};
}

bool StyleResolver::StopColour(int32_t stop, Rgba* out) const {
    const ParseContext* parse = picture_.parse;
    Rgba colour{0, 0, 0, 1};  // the initial value
    // The walk goes up only as long as each element says inherit. A stop with inherit inside a
    // gradient that gives red gets red; if inherit goes on past the root, black is left.
    for (int32_t at = stop; at >= 0 && at < parse->elementCount; at = parse->elements[at].parentIndex) {
        bool given = false;
        const std::string_view text = TrimBlanks(Property(at, "stop-color", &given));
        if (given && text == "inherit") continue;
        if (!given || EqualsCaseless(text, "currentColor") || !ParseColour(text, &colour)) {
            // On the stop itself this leaves the decision to the stored record. On an ancestor
            // reached through inherit the result is black instead, because stop-color is not
            // inherited by itself and an ancestor without one has the initial value.
            if (at == stop) return false;
            colour = Rgba{0, 0, 0, 1};
        }
        break;
    }
    colour.a = 1;
    *out = colour;
    return true;
}

// The parts are cleared first, but a false answer can leave some of them filled, as with a size
// that no family follows. Callers must therefore look at the answer before using them.
bool StyleResolver::FontShorthand(int32_t index, FontShorthandParts* out) const {
    *out = FontShorthandParts{};
    const AdvXMLParser::Element* element = Source(index);
    const auto style = element ? element->RawValueOf("style") : std::nullopt;
    bool given = false;
    std::string_view text = style ? FromStyleAttribute(*style, "font", &given) : std::string_view{};
    if (!given || text.empty()) return false;
    // Style, variant, weight and stretch words come first, in any order,
    // then the size (with an optional line height), then the families.
    while (!text.empty()) {
        size_t end = 0;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        std::string_view word = text.substr(0, end);
        // Only the part before the slash is tried as the size. In "italic bold 20px/1.2 Serif,
        // serif" the third word gives the size 20px, the line height is dropped, and the rest,
        // "Serif, serif", becomes the families.
        const size_t slash = word.find('/');
        const std::string_view size = slash == std::string_view::npos ? word : word.substr(0, slash);
        // This default style serves just to find out whether the word reads as a size; the number
        // is thrown away. The caller reads the returned text again with the real parent, which
        // relative sizes need.
        Style probe;
        double ignored = 0;
        // The weights are tested before the size because a bare number such as 700 may also be
        // read as a length.
        if (word == "italic" || word == "oblique") out->style = word;
        else if (word == "bold" || word == "bolder" || word == "lighter" ||
                 (word.size() == 3 && word[0] >= '1' && word[0] <= '9' && word.substr(1) == "00"))
            out->weight = word;
        else if (ReadFontSize(size, probe, &ignored)) {
            out->size = size;
            out->families = TrimBlanks(text.substr(end));
            return !out->families.empty();
        }
        // normal, small-caps and the stretch keywords change nothing here.
        text = TrimBlanks(text.substr(end));
    }
    return false;
}

bool StyleResolver::ResolvePaint(int32_t index, const PaintValue& value, std::string_view attribute,
                                 Paint* out) const {
    // The text as written, when known, says more than the stored value:
    // inherit, rgb() as CSS reads it, an invalid colour.
    bool given = false;
    std::string_view text = Property(index, attribute, &given);
    // Entity references are expanded by the element readers, not here.
    const bool plain = given && text.find('&') == std::string_view::npos;
    // The text is used when it is complete in itself. References, and texts holding an entity, go
    // on to the stored value below, where the id or the expanded colour is found.
    if (plain && value.kind != kPaintReference && !StartsWithCaseless(text, "url(")) {
        if (text == "inherit") return false;
        if (text == "none") {
            *out = Paint{};
            return true;
        }
        Paint paint;
        paint.kind = Paint::kColor;
        if (text == "currentColor") paint.kind = Paint::kCurrentColor;
        else if (!ParseColour(text, &paint.color)) return false;
        *out = paint;
        return true;
    }
    Paint paint;
    switch (value.kind) {
        case kPaintNone: break;
        case kPaintCurrentColor: paint.kind = Paint::kCurrentColor; break;
        case kPaintColor: {
            uint32_t found = 1;
            const uint32_t bgr = ResolveColor(&value.color, &found);
            if (!found) return false;
            paint.kind = Paint::kColor;
            paint.color = FromColor(bgr);
            break;
        }
        case kPaintReference: {
            // The server is looked up by the stored id, while the fallback comes from the text as
            // written. Without that text an unusable reference ends as no paint.
            const int32_t server = value.color.text ? FindId(picture_.parse, value.color.text) : -1;
            bool written = false;
            const std::string_view reference = Attribute(index, attribute, &written);
            paint = ReferencePaint(picture_.parse, server, written ? reference : std::string_view());
            break;
        }
        // An unset or unknown kind leaves out alone, so the inherited paint goes on.
        default: return false;
    }
    *out = paint;
    return true;
}

// parent must already be computed, as its font size, colours and viewport are the starting point.
// Only elements that have both a source in the tree and a property block are read from text.
void StyleResolver::Compute(int32_t index, const Style& parent, Style* out) const {
    // What the tree says, where the element can be found in it; the stored
    // values otherwise.
    if (Source(index) && GetElementProperties(picture_.parse, index)) {
        ComputeFromText(index, parent, out);
        return;
    }
    // Reached when the tree has no source for the element or there is no property block.
    // Everything is copied from the parent first, so a property whose stored value is unset needs
    // no further step.
    Style& s = *out;
    s = parent;
    s.opacity = 1;
    s.clipPath = -1;
    s.clipPathMissing = false;
    const ParseContext* parse = picture_.parse;
    const PresentationProperties* own = GetElementProperties(parse, index);
    // Without a block the element is the parent's copy with opacity and clip path reset.
    if (!own) return;
    const int32_t parentIndex = parse->elements[index].parentIndex;
    const PresentationProperties* up = parentIndex >= 0 ? GetElementProperties(parse, parentIndex) : nullptr;

    // Font size first: em lengths below refer to it.
    if (!up || !SameLength(own->font.size, up->font.size)) {
        // A size equal to the parent's stored one must not be applied again, or relative sizes
        // would compound: with 50% under 16 the parent has 8, and a child merely holding the copy
        // would shrink to 4.
        Style base = parent;
        if (own->font.size.isPercent == 1) s.fontSize = parent.fontSize * own->font.size.value / 100.0;
        else if (own->font.size.value > 0) s.fontSize = Px(own->font.size, 1, base);
    }
    bool sizeGiven = false;
    std::string_view sizeText = Property(index, "font-size", &sizeGiven);
    FontShorthandParts font;
    if (!sizeGiven && FontShorthand(index, &font)) sizeText = font.size, sizeGiven = true;
    double sizeWritten = 0;
    if (sizeGiven && ReadFontSize(sizeText, parent, &sizeWritten)) s.fontSize = sizeWritten;
    bool colourGiven = false;
    std::string_view colourText = Property(index, "color", &colourGiven);
    Rgba parsedColour;
    if (colourGiven && colourText.find('&') != std::string_view::npos) colourGiven = false;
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

    // The text as written may say what the stored value could not hold.
    bool written = false;
    Property(index, "fill", &written);
    if (own->fill.kind != kPaintUnset || written) ResolvePaint(index, own->fill, "fill", &s.fill);
    Property(index, "stroke", &written);
    if (own->stroke.kind != kPaintUnset || written) ResolvePaint(index, own->stroke, "stroke", &s.stroke);
    // Each unset marker is tested before the value is used, since the marker would otherwise be
    // taken for a number and clamped into a valid opacity.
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
        // cairo refuses a dash array with a negative entry or with all entries zero and puts the
        // context into an error state, so such a list becomes solid. Writing the test as a negated
        // comparison also catches a sum that is not a number.
        if (negative || !(sum > 0)) s.dashes.clear();
        else if (s.dashes.size() % 2 == 1) {
            // An odd list is repeated so that dashes and gaps alternate over a whole period: 5, 3,
            // 2 becomes 5, 3, 2, 5, 3, 2. The count is taken beforehand because the loop makes the
            // list grow.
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
        // An id that is not found, or that names some other kind of element, is recorded as
        // missing, so that a broken reference can be told from having no clip path.
        const int32_t clip = FindId(parse, own->clipPath.id);
        if (clip >= 0 && parse->elements[clip].kind == kElementClipPath) s.clipPath = clip;
        else s.clipPathMissing = true;
    }
}

namespace {

// A number, or a percentage when allowed; false for anything else.
bool ReadNumberText(std::string_view text, bool percentAllowed, double* out) {
    // The number must be the whole text: "0.5" and, where allowed, "50%" both give 0.5, while
    // "2px" is refused. out is written only on success, which is why callers can leave their
    // variable uninitialised.
    text = TrimBlanks(text);
    size_t consumed = 0;
    const double number = ReadDecimalPrefix(text, &consumed);
    if (consumed == 0 || !std::isfinite(number)) return false;
    std::string_view rest = text.substr(consumed);
    if (rest.empty()) {
        *out = number;
        return true;
    }
    if (percentAllowed && rest == "%") {
        *out = number / 100;
        return true;
    }
    return false;
}

bool ReadLengthText(std::string_view text, LengthValue* out) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    LengthValue value{kUnitNone, 0, 0, 0};
    if (ReadLength(text, &value) != 1) return false;
    // ReadLength passes over what follows a known unit; the whole text must
    // be the length.
    size_t consumed = 0;
    // The number is read a second time only to learn where the unit starts. Then "10px" passes,
    // while a text such as "10pxx" is refused although ReadLength may accept it.
    ReadDecimalPrefix(text, &consumed);
    if (consumed == 0) return false;
    std::string_view unit = text.substr(consumed);
    static constexpr std::string_view kUnits[] = {"", "%", "px", "in", "cm", "mm", "pt", "pc", "em", "ex"};
    bool known = false;
    for (std::string_view u : kUnits) known = known || unit == u;
    if (!known) return false;
    *out = value;
    return true;
}

double Clamp01(double v) { return std::fmin(1.0, std::fmax(0.0, v)); }

}  // namespace

// Starts from the parent's style and replaces a value when the element gives one that can be read,
// so an unreadable declaration generally leaves the inherited value. Compute calls this only when
// a property block exists; the paints below rely on that.
void StyleResolver::ComputeFromText(int32_t index, const Style& parent, Style* out) const {
    Style& s = *out;
    s = parent;
    s.opacity = 1;
    s.clipPath = -1;
    s.clipPathMissing = false;
    s.displayed = true;
    bool given = false;
    std::string_view text;
    // Leaves its findings in text and given as well as in the answer. For inherit it answers
    // false, since s already holds the parent's value, but given stays true, so a caller can tell
    // inherit from a property that was not written.
    auto take = [&](std::string_view name) {
        text = Property(index, name, &given);
        // Entity references are expanded by the element readers only: such a
        // value is taken from what they stored instead.
        if (given && text.find('&') != std::string_view::npos) given = false;
        return given && text != "inherit";
    };

    {
        bool sizeGiven = false;
        // This comes before the other properties because the em and ex lengths further down are
        // converted with s.fontSize. The size itself is read against the parent's.
        std::string_view sizeText = Property(index, "font-size", &sizeGiven);
        FontShorthandParts font;
        if (!sizeGiven && FontShorthand(index, &font)) sizeText = font.size, sizeGiven = true;
        double size = 0;
        if (sizeGiven && sizeText != "inherit" && ReadFontSize(sizeText, parent, &size)) s.fontSize = size;
    }
    if (take("color")) {
        Rgba colour;
        if (ParseColour(text, &colour)) s.color = colour;
    } else if (!given) {
        // Stored through an entity or a rule this reader does not see.
        const PresentationProperties* own = GetElementProperties(picture_.parse, index);
        const int32_t up = picture_.parse->elements[index].parentIndex;
        const PresentationProperties* parentBlock = up >= 0 ? GetElementProperties(picture_.parse, up) : nullptr;
        // The stored colour text counts as the element's own only if it differs from the parent's,
        // since a block may hold nothing more than the copy it started with.
        if (own && own->color.text && (!parentBlock || !parentBlock->color.text ||
                                       std::strcmp(own->color.text, parentBlock->color.text) != 0)) {
            uint32_t found = 1;
            const uint32_t bgr = ResolveColor(&own->color, &found);
            if (found) s.color = FromColor(bgr);
        }
    }

    const PresentationProperties* own = GetElementProperties(picture_.parse, index);
    // Paints are read without take because ResolvePaintText deals with inherit itself, by refusing
    // it and leaving the parent's paint in place. A text with an entity in it is resolved from the
    // stored value, if one is set.
    for (int stroke = 0; stroke < 2; ++stroke) {
        const char* name = stroke ? "stroke" : "fill";
        Paint& paint = stroke ? s.stroke : s.fill;
        text = Property(index, name, &given);
        const PaintValue& stored = stroke ? own->stroke : own->fill;
        if (given && text.find('&') != std::string_view::npos) {
            if (stored.kind != kPaintUnset) ResolvePaint(index, stored, name, &paint);
        } else if (given) {
            ResolvePaintText(text, &paint);
        }
    }
    if (take("fill-opacity")) {
        double v;
        if (ReadNumberText(text, true, &v)) s.fillOpacity = Clamp01(v);
    }
    if (take("stroke-opacity")) {
        double v;
        if (ReadNumberText(text, true, &v)) s.strokeOpacity = Clamp01(v);
    }
    if (take("fill-rule")) {
        if (text == "evenodd") s.evenOddFill = true;
        else if (text == "nonzero") s.evenOddFill = false;
    }
    if (take("clip-rule")) {
        if (text == "evenodd") s.evenOddClip = true;
        else if (text == "nonzero") s.evenOddClip = false;
    }
    if (take("stroke-width")) {
        LengthValue width{};
        // A negative width is ignored and the inherited one stands, while zero is accepted.
        // Percentages refer to the viewport's diagonal, and with a font size of 10 a width of 2em
        // is 20.
        if (ReadLengthText(text, &width) && width.value >= 0) s.strokeWidth = Px(width, 2, s);
    }
    if (take("stroke-miterlimit")) {
        double v;
        // A limit below 1 is not valid, since a miter is never shorter than the stroke is wide.
        // The inherited limit then stays.
        if (ReadNumberText(text, false, &v) && v >= 1) s.miterLimit = v;
    }
    if (take("stroke-linecap")) {
        if (text == "butt") s.lineCap = CAIRO_LINE_CAP_BUTT;
        else if (text == "round") s.lineCap = CAIRO_LINE_CAP_ROUND;
        else if (text == "square") s.lineCap = CAIRO_LINE_CAP_SQUARE;
    }
    if (take("stroke-linejoin")) {
        if (text == "miter" || text == "miter-clip" || text == "arcs") s.lineJoin = CAIRO_LINE_JOIN_MITER;
        else if (text == "round") s.lineJoin = CAIRO_LINE_JOIN_ROUND;
        else if (text == "bevel") s.lineJoin = CAIRO_LINE_JOIN_BEVEL;
    }
    if (take("stroke-dasharray")) {
        if (text == "none") {
            s.dashes.clear();
        } else {
            // Released however this ends: a vector below may throw.
            struct OwnedList {
                LengthList list{};
                ~OwnedList() { ReleaseLengthList(&list); }
            } owned;
            LengthList& list = owned.list;
            if (ReadLengthList(text, &list) == 1 && list.count > 0) {
                // The list is built apart from s.dashes, so that the inherited pattern stays when
                // the text cannot be read. Once it is read, the same rules hold as for a stored
                // list: invalid or all-zero becomes solid, and an odd count is doubled.
                FullVector<double> dashes;
                double sum = 0;
                bool negative = false;
                for (uint32_t i = 0; i < list.count; ++i) {
                    const double d = Px(list.entries[i], 2, s);
                    negative = negative || d < 0;
                    sum += d;
                    dashes.push_back(d);
                }
                if (negative || !(sum > 0)) dashes.clear();
                else if (dashes.size() % 2 == 1) {
                    const size_t n = dashes.size();
                    for (size_t i = 0; i < n; ++i) dashes.push_back(dashes[i]);
                }
                s.dashes = dashes;
            }
        }
    }
    if (take("stroke-dashoffset")) {
        LengthValue offset{};
        // Unlike a width, an offset may be negative: it shifts the pattern the other way.
        if (ReadLengthText(text, &offset)) s.dashOffset = Px(offset, 2, s);
    }
    // Visibility is inherited but can be turned back on, so a visible child of a hidden group has
    // its flag set again here.
    if (take("visibility")) {
        if (text == "visible") s.visible = true;
        else if (text == "hidden" || text == "collapse") s.visible = false;
    }
    // The parent's display is not passed on: the flag was set to true above and says only what
    // this element itself gives.
    text = Property(index, "display", &given);
    if (given && text == "none") s.displayed = false;

    text = Property(index, "opacity", &given);
    // Opacity is not inherited by itself, so s.opacity was reset to 1 and the parent's value is
    // taken only when inherit is written. An unreadable value leaves the 1.
    if (given && text == "inherit") s.opacity = parent.opacity;
    else if (given) {
        double v;
        if (ReadNumberText(text, true, &v)) s.opacity = Clamp01(v);
    }
    text = Property(index, "clip-path", &given);
    if (given && text == "inherit") {
        s.clipPath = parent.clipPath;
    } else if (given && StartsWithCaseless(text, "url(")) {
        const size_t close = text.find(')');
        // The id is unwrapped from the outside in: the text between the brackets is trimmed, then
        // loses its quotes, then its hash, so url("#c1") gives c1. A reference without a closing
        // bracket gives an empty id and ends as a missing clip path.
        std::string_view id = close == std::string_view::npos ? std::string_view() : TrimBlanks(text.substr(4, close - 4));
        if (!id.empty() && (id.front() == '"' || id.front() == '\'') && id.size() >= 2) id = id.substr(1, id.size() - 2);
        if (!id.empty() && id.front() == '#') id = id.substr(1);
        const int32_t clip = id.empty() ? -1 : FindId(picture_.parse, id);
        if (clip >= 0 && picture_.parse->elements[clip].kind == kElementClipPath) s.clipPath = clip;
        else s.clipPathMissing = true;
    }
}

// Answers false without touching out for inherit and for text that cannot be read, so the paint
// the caller copied from the parent stands. An explicit none is a success and replaces it.
bool StyleResolver::ResolvePaintText(std::string_view text, Paint* out) const {
    text = TrimBlanks(text);
    if (text == "inherit") return false;
    Paint paint;
    if (text == "none") {
        *out = paint;
        return true;
    }
    if (text == "currentColor") {
        paint.kind = Paint::kCurrentColor;
        *out = paint;
        return true;
    }
    if (StartsWithCaseless(text, "url(")) {
        const size_t close = text.find(')');
        // A reference that is never closed counts as unreadable and keeps the inherited paint.
        // This differs from a closed one whose target is not found, which uses its fallback or
        // paints nothing.
        if (close == std::string_view::npos) return false;
        std::string_view id = TrimBlanks(text.substr(4, close - 4));
        // Quotes are taken off before the hash because the hash stands inside them. The length
        // check keeps a lone quote from being cut as if it were a pair.
        if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'')) id = id.substr(1, id.size() - 2);
        if (!id.empty() && id.front() == '#') id = id.substr(1);
        *out = ReferencePaint(picture_.parse, id.empty() ? -1 : FindId(picture_.parse, id), text);
        return true;
    }
    paint.kind = Paint::kColor;
    if (!ParseColour(text, &paint.color)) return false;
    *out = paint;
    return true;
}
