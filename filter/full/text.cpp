// Text in the full mode: a text element's characters gathered from the
// tree with the style of the element each comes from, white space handled
// as xml:space says, cut into chunks at every absolute position, shaped by
// Tracery run by run (a run: characters of one font), then placed cluster
// by cluster with the per-character dx, dy and rotate lists, letter- and
// word-spacing and baseline-shift, and each chunk moved by its anchor.
#include "full/picture.h"

#include "model/number.h"
#include "model/values.h"
#include "tracery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kMaxTextDepth = 64;
constexpr uint32_t kSpace = 0x20;
constexpr double kDegrees = M_PI / 180.0;

bool IsTextContentKind(uint32_t kind) {
    return kind == kElementTspan || kind == kElementTref || kind == kElementA || kind == kElementTextPath;
}

// The encodings the XML declaration may name for character data; anything
// else is read as UTF-8.
enum class Encoding { kUtf8, kLatin1, kWindows1252, kWindows1251 };

Encoding EncodingNamed(std::string_view name) {
    if (EqualsCaseless(name, "iso-8859-1") || EqualsCaseless(name, "latin1")) return Encoding::kLatin1;
    if (EqualsCaseless(name, "windows-1252")) return Encoding::kWindows1252;
    if (EqualsCaseless(name, "windows-1251")) return Encoding::kWindows1251;
    return Encoding::kUtf8;
}

// The characters of bytes 0x80 to 0xBF in Windows-1251 (0xC0 to 0xFF are
// U+0410 to U+044F in order).
constexpr uint16_t kWindows1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
// Bytes 0x80 to 0x9F in Windows-1252; the rest are Latin-1's.
constexpr uint16_t kWindows1252Controls[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

uint32_t SingleByte(unsigned char byte, Encoding encoding) {
    if (byte < 0x80 || encoding == Encoding::kLatin1) return byte;
    if (encoding == Encoding::kWindows1252) return byte < 0xA0 ? kWindows1252Controls[byte - 0x80] : byte;
    return byte >= 0xC0 ? 0x0410u + (byte - 0xC0u) : kWindows1251High[byte - 0x80];
}

// Appends the code points of the text in its encoding; in UTF-8 a
// malformed sequence is one replacement character.
void AppendUtf8(std::string_view text, FullVector<uint32_t>& out, Encoding encoding = Encoding::kUtf8) {
    if (encoding != Encoding::kUtf8) {
        for (char c : text) out.push_back(SingleByte(static_cast<unsigned char>(c), encoding));
        return;
    }
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t c = lead;
        size_t length = 1;
        if (lead >= 0xF0) c = lead & 0x07, length = 4;
        else if (lead >= 0xE0) c = lead & 0x0F, length = 3;
        else if (lead >= 0xC0) c = lead & 0x1F, length = 2;
        else if (lead >= 0x80) length = 0;
        bool good = length > 0 && i + length <= text.size();
        for (size_t k = 1; good && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            good = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(good ? c : 0xFFFD);
        i += good ? length : 1;
    }
}

// Character data as the tree keeps it, with character references and the
// predefined entities still written out: the references become their
// characters.
void AppendCharacterData(std::string_view text, FullVector<uint32_t>& out, Encoding encoding) {
    static constexpr std::pair<std::string_view, uint32_t> kPredefined[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') continue;
        uint32_t code = 0;
        size_t length = 0;
        if (text.compare(i, 2, "&#") == 0) {
            const size_t semicolon = text.find(';', i);
            const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
            size_t k = i + (hex ? 3 : 2);
            uint64_t value = 0;
            bool digits = semicolon != std::string_view::npos && k < semicolon;
            for (; digits && k < semicolon; ++k) {
                const char c = text[k];
                const int digit = c >= '0' && c <= '9' ? c - '0'
                                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                : -1;
                if (digit < 0) digits = false;
                else value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
                if (value > 0x10FFFF) digits = false;
            }
            if (digits) code = static_cast<uint32_t>(value), length = semicolon + 1 - i;
        } else {
            for (const auto& entity : kPredefined)
                if (text.compare(i, entity.first.size(), entity.first) == 0) code = entity.second, length = entity.first.size();
        }
        if (length == 0) continue;
        AppendUtf8(text.substr(plain, i - plain), out, encoding);
        out.push_back(code);
        i += length - 1;
        plain = i + 1;
    }
    AppendUtf8(text.substr(plain), out, encoding);
}

// An attribute's text with its references replaced, in UTF-8.
FullString WithoutReferences(std::string_view text) {
    FullString out;
    if (text.find('&') == std::string_view::npos) return out.assign(text.begin(), text.end()), out;
    FullVector<uint32_t> codes;
    AppendCharacterData(text, codes, Encoding::kUtf8);
    for (uint32_t c : codes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Lengths or numbers separated by blanks and commas.
FullVector<std::string_view> SplitList(std::string_view text) {
    FullVector<std::string_view> items;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (IsBlank(text[i]) || text[i] == ',')) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i]) && text[i] != ',') ++i;
        if (i > start) items.push_back(text.substr(start, i - start));
    }
    return items;
}

}  // namespace

// ---- Gathering ----

struct TextBuilder {
    const FullPicture& picture;
    const StyleResolver& resolver;
    TextPicture& out;
    FullVector<TextCharacter>& characters;
    Encoding encoding = Encoding::kUtf8;  // of the document's bytes

    // The element's own characters and those of its children, in order.
    void Gather(int32_t index, const AdvXMLParser::Element* element, int32_t span, bool preserve, int32_t depth);
    void GatherData(const AdvXMLParser::Node* node, int32_t span, bool preserve, int32_t depth);
    void AddSpan(int32_t index, const Style& style, const TextStyle& text, int32_t parentSpan);
    void ApplyPositions(int32_t span);
    // The flattened path a textPath names, in the text's user space; its
    // index in out.paths, or -1 when the path draws nothing.
    int32_t AddPathLine(int32_t textPath);
    TextStyle Inherited(int32_t index, const Style& style);
};

namespace {

bool PreserveOf(const AdvXMLParser::Element* element, bool inherited) {
    if (!element) return inherited;
    if (const auto space = element->RawValueOf("xml:space")) {
        const std::string_view value = TrimBlanks(*space);
        if (value == "preserve") return true;
        if (value == "default") return false;
    }
    return inherited;
}

// An element that moves its default namespace away from SVG's is not an
// SVG element, whatever its name.
bool OutsideSvgNamespace(const AdvXMLParser::Element* element) {
    const auto space = element->RawValueOf("xmlns");
    return space && TrimBlanks(*space) != "http://www.w3.org/2000/svg";
}

double ReadFontWeight(std::string_view text, int32_t parent) {
    if (text == "normal") return 400;
    if (text == "bold") return 700;
    // Bolder and lighter step through the weights as CSS's table does.
    if (text == "bolder") return parent < 350 ? 400 : parent < 550 ? 700 : 900;
    if (text == "lighter") return parent < 550 ? 100 : parent < 750 ? 400 : 700;
    size_t consumed = 0;
    const double number = ReadDecimalPrefix(text, &consumed);
    if (consumed == text.size() && consumed > 0 && number >= 1 && number <= 1000) return number;
    return parent;
}

// One of the decoration keywords in a list; the declaring span paints it.
void ReadDecoration(std::string_view text, int32_t span, TextStyle* style) {
    for (std::string_view word : SplitList(text)) {
        if (word == "none") style->underline = style->overline = style->lineThrough = -1;
        else if (word == "underline") style->underline = span;
        else if (word == "overline") style->overline = span;
        else if (word == "line-through") style->lineThrough = span;
    }
}

// letter- and word-spacing: a length, "normal" being 0.
bool ReadSpacing(std::string_view text, const Style& style, double* out) {
    if (text == "normal") {
        *out = 0;
        return true;
    }
    LengthValue length{kUnitNone, 0, 0, 0};
    if (text.empty() || ReadLength(text, &length) != 1) return false;
    // A percentage, as the widely used renderers read it, of the viewport's width.
    *out = StyleResolver::Px(length, 0, style);
    return std::isfinite(*out);
}

// baseline-shift, up from the parent's baseline.
double ReadBaselineShift(std::string_view text, const Style& style) {
    if (text == "sub") return -0.2 * style.fontSize;
    if (text == "super") return 0.4 * style.fontSize;
    LengthValue length{kUnitNone, 0, 0, 0};
    if (text.empty() || text == "baseline" || ReadLength(text, &length) != 1) return 0;
    const double shift = length.isPercent == 1 ? length.value / 100 * style.fontSize : StyleResolver::Px(length, 1, style);
    return std::isfinite(shift) ? shift : 0;
}

}  // namespace

void TextBuilder::AddSpan(int32_t index, const Style& style, const TextStyle& parent, int32_t parentSpan) {
    TextSpan span;
    span.element = index;
    span.style = style;
    span.text = parent;
    span.parent = parentSpan;
    span.path = parentSpan >= 0 ? out.spans[static_cast<size_t>(parentSpan)].path : -1;
    TextStyle& t = span.text;
    const int32_t self = static_cast<int32_t>(out.spans.size());
    // The font shorthand first; the longhands the element states win over it.
    FontShorthandParts font;
    if (resolver.FontShorthand(index, &font)) {
        t.families = WithoutReferences(font.families);
        t.italic = !font.style.empty();
        t.weight = font.weight.empty() ? 400 : static_cast<int32_t>(ReadFontWeight(font.weight, parent.weight));
    }
    bool given = false;
    std::string_view value = resolver.Property(index, "font-family", &given);
    if (given && !value.empty() && value != "inherit") t.families = WithoutReferences(value);
    value = resolver.Property(index, "font-weight", &given);
    if (given) t.weight = static_cast<int32_t>(ReadFontWeight(value, parent.weight));
    value = resolver.Property(index, "font-style", &given);
    if (given) {
        if (value == "italic" || value == "oblique") t.italic = true;
        else if (value == "normal") t.italic = false;
    }
    value = resolver.Property(index, "text-anchor", &given);
    if (given) {
        if (value == "start") t.anchor = 0;
        else if (value == "middle") t.anchor = 1;
        else if (value == "end") t.anchor = 2;
    }
    double spacing = 0;
    value = resolver.Property(index, "letter-spacing", &given);
    if (given && ReadSpacing(value, style, &spacing)) t.letterSpacing = spacing;
    value = resolver.Property(index, "word-spacing", &given);
    if (given && ReadSpacing(value, style, &spacing)) t.wordSpacing = spacing;
    value = resolver.Property(index, "text-decoration", &given);
    if (given) ReadDecoration(value, self, &t);
    // baseline-shift is not inherited: each level adds to its parent's.
    value = resolver.Property(index, "baseline-shift", &given);
    if (given) t.baselineShift = parent.baselineShift + ReadBaselineShift(value, style);
    out.spans.push_back(span);
}

int32_t TextBuilder::AddPathLine(int32_t textPath) {
    const ParseContext* parse = picture.parse;
    const TextPathRecord* record = PayloadAs<TextPathRecord>(&parse->elements[textPath]);
    const int32_t target = record && record->referencedId ? FindId(parse, record->referencedId) : -1;
    if (target < 0 || !IsShapeKind(parse->elements[target].kind)) return -1;
    const CairoOwned<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    const CairoOwned<cairo_t> owned(cairo_create(surface.get()));
    cairo_t* cr = owned.get();
    // The path's own transform places it in the text's space.
    const TransformOp* const* list = GetElementTransform(const_cast<ElementRecord*>(&parse->elements[target]));
    AffineMatrix m = kIdentityMatrix;
    for (const TransformOp* op = list ? *list : nullptr; op; op = op->next) m = MultiplyMatrix(m, OperationMatrixOf(op));
    const cairo_matrix_t matrix = ToCairo(m);
    cairo_set_matrix(cr, &matrix);
    Style pathStyle;
    resolver.Compute(target, out.spans[0].style, &pathStyle);
    TextPathLine line;
    if (AppendShapePath(cr, parse, target, pathStyle, resolver)) {
        cairo_identity_matrix(cr);
        const CairoOwned<cairo_path_t> flat(cairo_copy_path_flat(cr));
        double along = 0;
        for (int k = 0; flat && k < flat->num_data; k += flat->data[k].header.length) {
            const cairo_path_data_t& data = flat->data[k];
            if (data.header.type == CAIRO_PATH_CLOSE_PATH || data.header.length < 2) continue;
            const double px = flat->data[k + 1].point.x, py = flat->data[k + 1].point.y;
            // A move starts a new piece without a length between the two.
            if (data.header.type == CAIRO_PATH_LINE_TO && !line.x.empty())
                along += std::hypot(px - line.x.back(), py - line.y.back());
            line.x.push_back(px);
            line.y.push_back(py);
            line.distance.push_back(along);
        }
    }
    if (!(line.Length() > 0)) return -1;
    out.paths.push_back(line);
    return static_cast<int32_t>(out.paths.size()) - 1;
}

bool TextPathLine::At(double along, double* px, double* py, double* angle) const {
    if (distance.size() < 2 || along < 0 || along > Length()) return false;
    size_t hi = 1;
    while (hi + 1 < distance.size() && (distance[hi] < along || distance[hi] == distance[hi - 1])) ++hi;
    const size_t lo = hi - 1;
    const double span = distance[hi] - distance[lo];
    const double t = span > 0 ? (along - distance[lo]) / span : 0;
    *px = x[lo] + (x[hi] - x[lo]) * t;
    *py = y[lo] + (y[hi] - y[lo]) * t;
    *angle = std::atan2(y[hi] - y[lo], x[hi] - x[lo]);
    return true;
}

void TextBuilder::GatherData(const AdvXMLParser::Node* node, int32_t span, bool preserve, int32_t depth) {
    if (depth > kMaxTextDepth) return;
    FullVector<uint32_t> codes;
    if (node->IsKind(AdvXMLParser::KindText)) {
        AppendCharacterData(static_cast<const AdvXMLParser::ValueNode*>(node)->Value(), codes, encoding);
    } else if (node->IsKind(AdvXMLParser::KindCData)) {
        AppendUtf8(static_cast<const AdvXMLParser::ValueNode*>(node)->Value(), codes, encoding);
    } else if (node->IsKind(AdvXMLParser::KindReference)) {
        const uint8_t byte = static_cast<const AdvXMLParser::Reference*>(node)->Character();
        if (byte) codes.push_back(byte);
    } else if (node->IsKind(AdvXMLParser::KindElement)) {
        // A tref takes the character data of the whole element it names.
        for (const AdvXMLParser::Node* child : static_cast<const AdvXMLParser::Element*>(node)->Children())
            GatherData(child, span, preserve, depth + 1);
        return;
    }
    for (uint32_t c : codes) characters.push_back(TextCharacter{c, span, preserve});
}

void TextBuilder::Gather(int32_t index, const AdvXMLParser::Element* element, int32_t span, bool preserve,
                         int32_t depth) {
    if (!element || depth > kMaxTextDepth) return;
    const ParseContext* parse = picture.parse;
    const ElementRecord& slot = parse->elements[index];
    out.spans[static_cast<size_t>(span)].first = characters.size();
    if (slot.kind == kElementTref) {
        const TrefRecord* tref = PayloadAs<TrefRecord>(&slot);
        const int32_t target = tref && tref->referencedId ? FindId(parse, tref->referencedId) : -1;
        const AdvXMLParser::Element* source = resolver.Source(target);
        if (source) GatherData(source, span, preserve, depth + 1);
        out.spans[static_cast<size_t>(span)].end = characters.size();
        return;
    }
    uint32_t nextChild = 0;  // the record's children come in the tree's order
    for (const AdvXMLParser::Node* node : element->Children()) {
        if (!node->IsKind(AdvXMLParser::KindElement)) {
            GatherData(node, span, preserve, depth + 1);
            continue;
        }
        int32_t child = -1;
        for (uint32_t k = nextChild; k < slot.childCount; ++k) {
            const int32_t candidate = static_cast<int32_t>(slot.children[k]);
            if (candidate > index && candidate < parse->elementCount && resolver.Source(candidate) == node) {
                child = candidate;
                nextChild = k + 1;
                break;
            }
        }
        if (child < 0 || !IsTextContentKind(parse->elements[child].kind)) continue;
        // What the child's records hold is copied into its span.
        const PackedRecordReading reading;
        if (OutsideSvgNamespace(static_cast<const AdvXMLParser::Element*>(node)) || !ConditionsHold(parse, child))
            continue;
        const bool onPath = parse->elements[child].kind == kElementTextPath;
        // A text path inside another is not drawn; one without a path to follow neither.
        int32_t line = -1;
        if (onPath && (out.spans[static_cast<size_t>(span)].path >= 0 || (line = AddPathLine(child)) < 0)) continue;
        const TextSpan& parentSpan = out.spans[static_cast<size_t>(span)];
        Style style;
        resolver.Compute(child, parentSpan.style, &style);
        if (!style.displayed) continue;
        const TextStyle parentText = parentSpan.text;
        AddSpan(child, style, parentText, span);
        const int32_t childSpan = static_cast<int32_t>(out.spans.size()) - 1;
        if (onPath) out.spans.back().path = line;
        Gather(child, static_cast<const AdvXMLParser::Element*>(node), childSpan, PreserveOf(resolver.Source(child), preserve),
               depth + 1);
    }
    out.spans[static_cast<size_t>(span)].end = characters.size();
}

namespace {

// xml:space: by default new lines go, tabs become spaces, runs of spaces
// become one and the text's ends lose theirs; preserve keeps every
// character, new lines and tabs as spaces.
void HandleWhiteSpace(FullVector<TextCharacter>& characters) {
    bool afterSpace = true;  // the start counts as a space
    for (TextCharacter& c : characters) {
        const bool newLine = c.code == '\n' || c.code == '\r';
        if (c.code == '\t' || (c.preserve && newLine)) c.code = kSpace;
        if (c.preserve) {
            afterSpace = c.code == kSpace;
            continue;
        }
        if (newLine || (c.code == kSpace && afterSpace)) {
            c.removed = true;
            continue;
        }
        afterSpace = c.code == kSpace;
    }
    for (size_t i = characters.size(); i-- > 0;) {
        TextCharacter& c = characters[i];
        if (c.removed) continue;
        if (c.code == kSpace && !c.preserve) c.removed = true;
        break;
    }
}

bool ReadLengthItem(std::string_view item, int axis, const Style& style, double* out) {
    LengthValue length{kUnitNone, 0, 0, 0};
    if (ReadLength(item, &length) != 1) return false;
    *out = StyleResolver::Px(length, axis, style);
    return std::isfinite(*out);
}

}  // namespace

// The element's x, y, dx, dy and rotate lists, given to its characters in
// order (the kept ones); an inner element's lists, applied later, win.
void TextBuilder::ApplyPositions(int32_t spanIndex) {
    const TextSpan& span = out.spans[static_cast<size_t>(spanIndex)];
    const AdvXMLParser::Element* element = resolver.Source(span.element);
    if (!element) return;
    const char* const names[5] = {"x", "y", "dx", "dy", "rotate"};
    for (int which = 0; which < 5; ++which) {
        const auto attribute = element->RawValueOf(names[which]);
        if (!attribute) continue;
        const FullVector<std::string_view> items = SplitList(*attribute);
        if (items.empty()) continue;
        size_t k = 0;
        for (size_t i = span.first; i < span.end; ++i) {
            TextCharacter& c = characters[i];
            if (c.removed) continue;
            // The last rotation holds for the characters beyond the list.
            if (k >= items.size() && which != 4) break;
            const std::string_view item = items[k < items.size() ? k : items.size() - 1];
            ++k;
            double value = 0;
            switch (which) {
                case 0:
                    if (ReadLengthItem(item, 0, span.style, &value)) c.x = value, c.hasX = true;
                    break;
                case 1:
                    if (ReadLengthItem(item, 1, span.style, &value)) c.y = value, c.hasY = true;
                    break;
                case 2:
                    if (ReadLengthItem(item, 0, span.style, &value)) c.dx = value;
                    break;
                case 3:
                    if (ReadLengthItem(item, 1, span.style, &value)) c.dy = value;
                    break;
                default: {
                    size_t consumed = 0;
                    value = ReadDecimalPrefix(item, &consumed);
                    if (consumed == item.size() && std::isfinite(value)) c.rotate = value;
                    break;
                }
            }
        }
    }
}

// ---- Placing ----

namespace {

struct Cluster {
    size_t character;  // the first character it draws
    size_t characterEnd;
    size_t firstGlyph, glyphEnd;  // in the run's shaped glyphs
    double advance;               // user units
};

// A chunk's placed clusters, before the anchor moves them.
struct PlacedCluster {
    size_t character;
    int32_t span;
    double x, y, angle, size, advance;
    const TraceryShapedText* run;
    size_t firstGlyph, glyphEnd;
    double originEm;  // the cluster's start in the run, in ems
    double stretch = 1;  // along the baseline, from textLength with spacingAndGlyphs
};

// The cosine and sine of a cluster's turn; most clusters have none.
void TurnOf(const PlacedCluster& cluster, double* c, double* s) {
    if (cluster.angle == 0) {
        *c = 1, *s = 0;
        return;
    }
    *c = std::cos(cluster.angle), *s = std::sin(cluster.angle);
}

TraceryGlyphPlacement PlaceGlyph(const PlacedCluster& cluster, const TraceryShapedGlyph& glyph) {
    double c, s;
    TurnOf(cluster, &c, &s);
    const double ox = (glyph.x - cluster.originEm) * cluster.size * cluster.stretch, oy = glyph.y * cluster.size;
    TraceryGlyphPlacement placed;
    placed.face = glyph.face;
    placed.index = glyph.index;
    placed.xx = cluster.size * cluster.stretch * c;
    placed.yx = cluster.size * cluster.stretch * s;
    placed.xy = -cluster.size * s;
    placed.yy = cluster.size * c;
    placed.x = cluster.x + ox * c - oy * s;
    placed.y = cluster.y + ox * s + oy * c;
    return placed;
}

// A band along the cluster from top to bottom (down from its baseline).
TextQuad Band(const PlacedCluster& cluster, double top, double bottom) {
    double c, s;
    TurnOf(cluster, &c, &s);
    TextQuad quad;
    const double xs[4] = {0, cluster.advance, cluster.advance, 0};
    const double ys[4] = {top, top, bottom, bottom};
    for (int i = 0; i < 4; ++i) {
        quad.x[i] = cluster.x + xs[i] * c - ys[i] * s;
        quad.y[i] = cluster.y + xs[i] * s + ys[i] * c;
    }
    return quad;
}

// A band that continues the piece's last one (same line, touching) lengthens
// it, so that a decoration is one band, stroked once, across its clusters.
void AddBand(TextPiece& piece, const TextQuad& quad) {
    if (!piece.quads.empty()) {
        TextQuad& last = piece.quads.back();
        auto near = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
        if (near(last.y[0], quad.y[0]) && near(last.y[1], quad.y[1]) && near(last.y[2], quad.y[2]) &&
            near(last.y[3], quad.y[3]) && near(last.y[0], last.y[1]) && near(last.x[1], quad.x[0]) &&
            near(last.x[2], quad.x[3])) {
            last.x[1] = quad.x[1];
            last.x[2] = quad.x[2];
            return;
        }
    }
    piece.quads.push_back(quad);
}

// Runs are shaped in ems, so characters of one face at different sizes
// shape together and keep the kerning between them.
bool SameFace(const TextStyle& a, const TextStyle& b) {
    return a.families == b.families && a.weight == b.weight && a.italic == b.italic;
}

}  // namespace

TextPicture::~TextPicture() {
    for (TraceryShapedText& run : runs) TraceryFreeShapedText(&run);
}

TextPiece& TextPicture::PieceFor(int32_t span, TextPiece::Layer layer) {
    // A span's glyphs are one piece and its bands another, so each fills
    // and strokes once and gradients span them whole.
    for (size_t i = pieces.size(); i-- > 0;)
        if (pieces[i].span == span && pieces[i].layer == layer) return pieces[i];
    TextPiece piece;
    piece.span = span;
    piece.layer = layer;
    pieces.push_back(piece);
    return pieces.back();
}

namespace {

// Shapes the characters [begin, end) of one font into clusters.
bool ShapeRun(TextPicture& picture, const FullVector<TextCharacter>& characters, size_t begin, size_t end,
              FullVector<Cluster>& clusters, const TraceryShapedText** shapedOut) {
    const TextSpan& span = picture.spans[static_cast<size_t>(characters[begin].span)];
    FullVector<uint32_t> codes;
    FullVector<size_t> indexes;  // code to character
    codes.reserve(end - begin);
    indexes.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        if (!characters[i].removed) {
            codes.push_back(characters[i].code);
            indexes.push_back(i);
        }
    if (codes.empty()) return false;
    TraceryFontRequest request;
    // A list none of whose families is installed falls back to the
    // initial family, as the widely used renderers do, rather than to
    // fontconfig's own default.
    FullString families = span.text.families;
    families += ",serif";
    request.families = families.c_str();
    request.weight = span.text.weight;
    request.italic = span.text.italic ? 1 : 0;
    TraceryShapedText shaped;
    if (TraceryShapeText(&request, codes.data(), static_cast<uint32_t>(codes.size()), &shaped) != 1) return false;
    try {
        picture.runs.push_back(shaped);
    } catch (...) {
        TraceryFreeShapedText(&shaped);  // the picture does not hold it yet
        throw;
    }
    const TraceryShapedText& run = picture.runs.back();
    *shapedOut = &run;
    // The clusters in logical order, so that each finds where the next starts.
    FullVector<uint32_t> starts;
    starts.reserve(run.count);
    for (uint32_t k = 0; k < run.count; ++k) starts.push_back(run.glyphs[k].cluster);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    if (clusters.empty()) clusters.reserve(starts.size());
    for (uint32_t g = 0; g < run.count;) {
        uint32_t next = g + 1;
        while (next < run.count && run.glyphs[next].cluster == run.glyphs[g].cluster) ++next;
        double advance = 0;
        for (uint32_t k = g; k < next; ++k) advance += run.glyphs[k].advance;
        const uint32_t cluster = run.glyphs[g].cluster < codes.size() ? run.glyphs[g].cluster : 0;
        // The characters up to the next cluster in logical order.
        const auto following = std::upper_bound(starts.begin(), starts.end(), cluster);
        const uint32_t clusterEnd = following != starts.end() && *following < codes.size()
                                        ? *following
                                        : static_cast<uint32_t>(codes.size());
        const double size = picture.spans[static_cast<size_t>(characters[indexes[cluster]].span)].style.fontSize;
        clusters.push_back(Cluster{indexes[cluster], clusterEnd < codes.size() ? indexes[clusterEnd] : end, g, next,
                                   advance * size});
        g = next;
    }
    return true;
}

}  // namespace

namespace {

// textLength: the clusters of each element that gives one are spread (or
// with spacingAndGlyphs also stretched) so that they span that length; the
// clusters after them move along. Answers how far the chunk's end moved.
double FitToTextLength(const StyleResolver& resolver, const TextPicture& text, FullVector<PlacedCluster>& placed) {
    double moved = 0;
    for (size_t s = 0; s < text.spans.size() && !placed.empty(); ++s) {
        const TextSpan& span = text.spans[s];
        const AdvXMLParser::Element* element = resolver.Source(span.element);
        const auto attribute = element ? element->RawValueOf("textLength") : std::nullopt;
        if (!attribute) continue;
        LengthValue length{kUnitNone, 0, 0, 0};
        if (ReadLength(TrimBlanks(*attribute), &length) != 1) continue;
        const double wanted = StyleResolver::Px(length, 0, span.style);
        size_t first = placed.size(), last = 0;
        for (size_t k = 0; k < placed.size(); ++k)
            if (placed[k].character >= span.first && placed[k].character < span.end) {
                if (first == placed.size()) first = k;
                last = k;
            }
        if (first == placed.size() || !(wanted > 0) || !std::isfinite(wanted)) continue;
        const double start = placed[first].x;
        const double natural = placed[last].x + placed[last].advance - start;
        if (!(natural > 0)) continue;
        const auto adjust = element->RawValueOf("lengthAdjust");
        const bool glyphs = adjust && TrimBlanks(*adjust) == "spacingAndGlyphs";
        const double change = wanted - natural;
        const size_t count = last - first + 1;
        for (size_t k = first; k < placed.size(); ++k) {
            PlacedCluster& p = placed[k];
            if (k <= last && glyphs) {
                const double factor = wanted / natural;
                p.x = start + (p.x - start) * factor;
                p.advance *= factor;
                p.stretch *= factor;
            } else if (k <= last) {
                p.x += count > 1 ? change * static_cast<double>(k - first) / static_cast<double>(count - 1) : 0;
            } else {
                p.x += change;
            }
        }
        moved += change;
    }
    return moved;
}

// startOffset: a length along the path, or a percentage of its length.
double StartOffset(const StyleResolver& resolver, int32_t spanIndex, const TextPicture& text,
                   const TextPathLine& line) {
    // The text path is the outermost span on this path.
    int32_t at = spanIndex;
    while (text.spans[static_cast<size_t>(at)].parent >= 0 &&
           text.spans[static_cast<size_t>(text.spans[static_cast<size_t>(at)].parent)].path ==
               text.spans[static_cast<size_t>(at)].path)
        at = text.spans[static_cast<size_t>(at)].parent;
    const TextSpan& span = text.spans[static_cast<size_t>(at)];
    const AdvXMLParser::Element* element = resolver.Source(span.element);
    const auto attribute = element ? element->RawValueOf("startOffset") : std::nullopt;
    if (!attribute) return 0;
    LengthValue length{kUnitNone, 0, 0, 0};
    if (ReadLength(TrimBlanks(*attribute), &length) != 1) return 0;
    const double offset =
        length.isPercent == 1 ? length.value / 100 * line.Length() : StyleResolver::Px(length, 0, span.style);
    return std::isfinite(offset) ? offset : 0;
}

}  // namespace

namespace {

struct Pen {
    double x = 0, y = 0;
};

// Places the characters [begin, end) of a chunk run by run from the pen,
// which ends after them; *trailing receives the spacing after the last.
void PlaceRuns(TextPicture& out, const FullVector<TextCharacter>& characters, size_t begin, size_t end, Pen& pen,
               double* trailing, FullVector<PlacedCluster>& placed) {
    for (size_t runStart = begin; runStart < end;) {
        const TextSpan& first = out.spans[static_cast<size_t>(characters[runStart].span)];
        size_t runEnd = runStart + 1;
        while (runEnd < end && SameFace(first.text, out.spans[static_cast<size_t>(characters[runEnd].span)].text))
            ++runEnd;
        FullVector<Cluster> clusters;
        const TraceryShapedText* run = nullptr;
        if (ShapeRun(out, characters, runStart, runEnd, clusters, &run)) {
            for (const Cluster& cluster : clusters) {
                const TextCharacter& c = characters[cluster.character];
                const TextSpan& span = out.spans[static_cast<size_t>(c.span)];
                if (!(span.style.fontSize > 0)) continue;  // a zero size draws and takes nothing
                for (size_t k = cluster.character; k < cluster.characterEnd && k < characters.size(); ++k)
                    if (!characters[k].removed) pen.x += characters[k].dx, pen.y += characters[k].dy;
                PlacedCluster p;
                p.character = cluster.character;
                p.span = c.span;
                p.x = pen.x;
                p.y = pen.y - span.text.baselineShift;
                p.angle = c.rotate * kDegrees;
                p.size = span.style.fontSize;
                p.advance = cluster.advance;
                p.run = run;
                p.firstGlyph = cluster.firstGlyph;
                p.glyphEnd = cluster.glyphEnd;
                p.originEm = run->glyphs[cluster.firstGlyph].x;
                placed.push_back(p);
                pen.x += cluster.advance + span.text.letterSpacing;
                *trailing = span.text.letterSpacing;
                if (c.code == kSpace) pen.x += span.text.wordSpacing;
            }
        }
        runStart = runEnd;
    }
}

// Moves a cluster from its straight baseline onto the path: its middle on
// the path, turned with it, its offset from the baseline along the normal.
// False for a cluster beyond either end, which is not drawn.
bool OntoPath(const TextPathLine& line, PlacedCluster& p) {
    double px, py, angle;
    if (!line.At(p.x + p.advance / 2, &px, &py, &angle)) return false;
    const double c = std::cos(angle), s = std::sin(angle);
    const double normal = p.y;
    p.x = px - p.advance / 2 * c - normal * s;
    p.y = py - p.advance / 2 * s + normal * c;
    p.angle += angle;
    return true;
}

// A placed cluster's glyphs and the bands of its decorations.
void EmitCluster(TextPicture& out, const PlacedCluster& p) {
    const TextSpan& span = out.spans[static_cast<size_t>(p.span)];
    TextPiece& glyphs = out.PieceFor(p.span, TextPiece::kGlyphs);
    if (glyphs.glyphs.empty()) glyphs.glyphs.reserve(p.run->count);
    if (out.boxes.empty()) out.boxes.reserve(p.run->count);
    for (size_t g = p.firstGlyph; g < p.glyphEnd; ++g) glyphs.glyphs.push_back(PlaceGlyph(p, p.run->glyphs[g]));
    const TraceryShapedText& run = *p.run;
    out.boxes.push_back(Band(p, -run.ascent * p.size, run.descent * p.size));
    const double lineHalf = run.underlineThickness * p.size / 2;
    if (span.text.underline >= 0) {
        // The position the font's table states (FreeType's, half a
        // thickness higher) is where the widely used renderers centre it.
        const double at = (run.underlinePosition - run.underlineThickness / 2) * p.size;
        AddBand(out.PieceFor(span.text.underline, TextPiece::kUnder), Band(p, at - lineHalf, at + lineHalf));
    }
    if (span.text.overline >= 0) {
        const double at = -run.ascent * p.size;
        AddBand(out.PieceFor(span.text.overline, TextPiece::kUnder), Band(p, at - lineHalf, at + lineHalf));
    }
    if (span.text.lineThrough >= 0) {
        const double half = (run.strikeoutThickness > 0 ? run.strikeoutThickness : run.underlineThickness) * p.size / 2;
        const double at = -(run.strikeoutPosition > 0 ? run.strikeoutPosition : 0.3 * run.ascent) * p.size;
        AddBand(out.PieceFor(span.text.lineThrough, TextPiece::kOver), Band(p, at - half, at + half));
    }
}

// xml:space as the nearest element that states it says; default otherwise.
bool InheritedPreserve(const AdvXMLParser::Element* element) {
    for (const AdvXMLParser::Node* node = element; node && node->IsKind(AdvXMLParser::KindElement);
         node = node->Parent()) {
        const auto* at = static_cast<const AdvXMLParser::Element*>(node);
        if (const auto space = at->RawValueOf("xml:space")) {
            const std::string_view value = TrimBlanks(*space);
            if (value == "preserve" || value == "default") return value == "preserve";
        }
    }
    return false;
}

}  // namespace

// The text properties the text's ancestors pass on. Shifts start at the
// text element; an ancestor's decoration is painted as the text's own (the
// ancestors are read while no span is made, so they name span 0).
TextStyle TextBuilder::Inherited(int32_t index, const Style& style) {
    TextStyle base;
    FullVector<int32_t> ancestors;
    for (int32_t up = picture.parse->elements[index].parentIndex; up >= 0 && ancestors.size() < 4096;
         up = picture.parse->elements[up].parentIndex)
        ancestors.push_back(up);
    for (size_t k = ancestors.size(); k-- > 0;) {
        AddSpan(ancestors[k], style, base, -1);
        base = out.spans.back().text;
        out.spans.pop_back();
    }
    base.baselineShift = 0;
    return base;
}

void LayOutText(const FullPicture& picture, const StyleResolver& resolver, int32_t index, const Style& style,
                TextPicture* out) {
    const AdvXMLParser::Element* element = resolver.Source(index);
    if (!element) return;
    FullVector<TextCharacter> characters;
    TextBuilder builder{picture, resolver, *out, characters};
    if (picture.kept && picture.kept->tree) {
        const auto& name = picture.kept->tree->Encoding();
        builder.encoding = EncodingNamed(std::string_view(name.data(), name.size()));
    }
    builder.AddSpan(index, style, builder.Inherited(index, style), -1);
    builder.Gather(index, element, 0, InheritedPreserve(element), 0);
    HandleWhiteSpace(characters);
    for (size_t s = 0; s < out->spans.size(); ++s) builder.ApplyPositions(static_cast<int32_t>(s));

    auto pathOf = [&](size_t k) { return out->spans[static_cast<size_t>(characters[k].span)].path; };
    // Chunks start at the first character, at each one given x or y, and
    // where a text path's characters start or end.
    Pen pen;
    size_t i = 0;
    while (i < characters.size() && characters[i].removed) ++i;
    while (i < characters.size()) {
        const int32_t path = pathOf(i);
        size_t chunkEnd = i + 1;
        while (chunkEnd < characters.size() &&
               (characters[chunkEnd].removed ||
                (!(characters[chunkEnd].hasX || characters[chunkEnd].hasY) && pathOf(chunkEnd) == path)))
            ++chunkEnd;
        const TextPathLine* line = path >= 0 ? &out->paths[static_cast<size_t>(path)] : nullptr;
        if (line && (i == 0 || pathOf(i - 1) != path)) {
            // A text path starts at its startOffset, on the path itself.
            pen.x = StartOffset(resolver, characters[i].span, *out, *line);
            pen.y = 0;
        }
        if (characters[i].hasX) pen.x = characters[i].x;
        if (characters[i].hasY && !line) pen.y = characters[i].y;
        const double chunkStart = pen.x;
        // The spacing after the chunk's last letter is not part of its width.
        double trailing = 0;
        FullVector<PlacedCluster> placed;
        placed.reserve(chunkEnd - i);
        PlaceRuns(*out, characters, i, chunkEnd, pen, &trailing, placed);
        pen.x += FitToTextLength(resolver, *out, placed);
        // The anchor of the chunk's first character moves the whole chunk.
        const int anchor = out->spans[static_cast<size_t>(characters[i].span)].text.anchor;
        const double width = pen.x - chunkStart - trailing;
        const double shift = anchor == 1 ? -width / 2 : anchor == 2 ? -width : 0;
        pen.x += shift;
        const PlacedCluster* last = nullptr;
        for (PlacedCluster& p : placed) {
            p.x += shift;
            if (line && !OntoPath(*line, p)) continue;
            EmitCluster(*out, p);
            last = &p;
        }
        // Text after a text path goes on from where its last glyph ended.
        const bool pathEnds = chunkEnd >= characters.size() || pathOf(chunkEnd) != path;
        if (line && last && pathEnds) {
            pen.x = last->x + last->advance * std::cos(last->angle);
            pen.y = last->y + last->advance * std::sin(last->angle);
        }
        i = chunkEnd;
    }
    // Underlines and overlines lie beneath the glyphs, line-through above.
    std::stable_sort(out->pieces.begin(), out->pieces.end(),
                     [](const TextPiece& a, const TextPiece& b) { return a.layer < b.layer; });
}

void AppendTextPiecePath(cairo_t* cr, const TextPiece& piece) {
    if (!piece.glyphs.empty())
        TraceryAppendGlyphOutlines(cr, piece.glyphs.data(), static_cast<uint32_t>(piece.glyphs.size()));
    for (const TextQuad& quad : piece.quads) {
        cairo_move_to(cr, quad.x[0], quad.y[0]);
        for (int k = 1; k < 4; ++k) cairo_line_to(cr, quad.x[k], quad.y[k]);
        cairo_close_path(cr);
    }
}

Box TextBounds(const TextPicture& text) {
    Box box;
    for (const TextQuad& quad : text.boxes)
        for (int k = 0; k < 4; ++k) box.Add(quad.x[k], quad.y[k]);
    return box;
}
