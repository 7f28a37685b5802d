// Text runs to text objects: the content markup of a text element is cut
// into runs (its own characters, those of its tspans, those its trefs
// name), and each run becomes one object, or one per character when the
// position lists place characters one by one. A pen position, advanced by
// the measured width of each run, carries the runs along the line.
#include "builder/builder.h"

#include "basalt.h"
#include "model/properties.h"
#include "model/values.h"
#include "svgflt/status.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kOpenString = "<STRING>";
constexpr std::string_view kCloseString = "</STRING>";
constexpr std::string_view kOpenTspan = "<TSPAN>";
constexpr std::string_view kCloseTspan = "</TSPAN>";
constexpr std::string_view kOpenTref = "<TREF>";
constexpr uint32_t kMaxTspanNesting = 64;
constexpr uint32_t kWritingModeTb = 5;
constexpr double kSpaceWidth = 0.28;  // of the font height

enum RunKind : uint32_t { kOwnRun = 17, kTspanRun = 18, kTrefRun = 19 };

struct Point2 {
    double x, y;
};

// An owned byte buffer that grows as text is appended.
struct Bytes {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

int32_t Append(Bytes* bytes, const char* text, size_t length) {
    // The extra 1 keeps room for the terminator, so even an append of length 0 to an empty buffer
    // allocates. Capacity starts at 64 and doubles: 60 bytes held plus 10 more need 71, which
    // gives 128.
    if (bytes->size + length + 1 > bytes->capacity) {
        size_t capacity = bytes->capacity ? bytes->capacity * 2 : 64;
        while (capacity < bytes->size + length + 1) capacity *= 2;
        void* block = BASALT_REALLOC(bytes->data, capacity);
        // A failed reallocation leaves the old block valid and still owned by bytes, so the caller
        // releases it as usual.
        if (!block) return StatusNoMemory;
        bytes->data = static_cast<char*>(block);
        bytes->capacity = capacity;
    }
    if (length) std::memcpy(bytes->data + bytes->size, text, length);
    bytes->size += length;
    bytes->data[bytes->size] = '\0';
    return StatusSuccess;
}

void Release(Bytes* bytes) {
    BASALT_FREE(bytes->data);
    *bytes = Bytes{};
}

// Encodes one code point in one to four bytes by its range. 0xE9 takes the second branch: 0xC0 | 3
// and 0x80 | 0x29 give C3 A9. Nothing is checked here; DecodeReferences replaces surrogates and
// values from 0x110000 up before it calls.
int32_t AppendUtf8(Bytes* out, uint32_t code) {
    char buffer[4];
    size_t n = 0;
    if (code < 0x80) {
        buffer[n++] = static_cast<char>(code);
    } else if (code < 0x800) {
        buffer[n++] = static_cast<char>(0xC0 | (code >> 6));
        buffer[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        buffer[n++] = static_cast<char>(0xE0 | (code >> 12));
        buffer[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        buffer[n++] = static_cast<char>(0xF0 | (code >> 18));
        buffer[n++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        buffer[n++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    return Append(out, buffer, n);
}

struct Entity {
    // The name holds both the ampersand and the semicolon, so one comparison matches the whole
    // reference and its size is the number of bytes to skip.
    std::string_view name;
    char value;
};
constexpr Entity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Character references and the five predefined entities as characters.
int32_t DecodeReferences(std::string_view text, Bytes* out) {
    // The empty append makes data non-null even when the text is empty. The text is then read
    // once, left to right, and output is not read again: "&amp;lt;" becomes "&lt;" and stays so.
    int32_t status = Append(out, "", 0);
    size_t i = 0;
    while (i < text.size() && status == StatusSuccess) {
        if (text[i] == '&' && i + 2 < text.size() && text[i + 1] == '#') {
            const bool hex = text[i + 2] == 'x';
            size_t j = i + (hex ? 3 : 2);
            uint32_t code = 0;
            size_t digits = 0;
            while (j < text.size() && (hex ? HexValue(text[j]) >= 0 : (text[j] >= '0' && text[j] <= '9'))) {
                // Accumulation stops once the value has left the Unicode range, which keeps a long
                // row of digits from wrapping around: the largest value still multiplied is
                // 0x10FFFF, and 16 times that fits in 32 bits. The remaining digits are still
                // consumed.
                if (code < 0x110000) code = code * (hex ? 16 : 10) + static_cast<uint32_t>(hex ? HexValue(text[j]) : text[j] - '0');
                ++j;
                ++digits;
            }
            // A reference needs at least one digit, but its semicolon may be absent. Without
            // digits, as in "&#;", control falls through and the ampersand is copied as an
            // ordinary character.
            if (digits > 0) {
                if (j < text.size() && text[j] == ';') ++j;
                // Zero, surrogates and values beyond Unicode become U+FFFD, the replacement
                // character. A zero in particular would otherwise end the text early for code that
                // reads it as a C string.
                if (code == 0 || code >= 0x110000 || (code >= 0xD800 && code < 0xE000)) code = 0xFFFD;
                status = AppendUtf8(out, code);
                i = j;
                continue;
            }
        }
        bool replaced = false;
        if (text[i] == '&') {
            for (const Entity& entity : kEntities) {
                if (text.substr(i, entity.name.size()) == entity.name) {
                    status = Append(out, &entity.value, 1);
                    i += entity.name.size();
                    replaced = true;
                    break;
                }
            }
        }
        // An ampersand that starts no known reference is kept literally, as is every other byte,
        // so multi-byte UTF-8 sequences pass through unchanged.
        if (!replaced) status = Append(out, &text[i++], 1);
    }
    return status;
}

struct Run {
    uint32_t kind;
    int32_t element;  // -1 when the markup names more tspans or trefs than the document holds
    // A view into the markup, not a copy, so it is valid only as long as the record's content. It
    // is empty for trefs, whose characters ConvertOneRun fetches from the element they name.
    std::string_view text;
};

// The descendants of the text element of one kind, in document order.
// The descendants of one kind of a text element, one after another in
// document order: each call goes on from where the last one stopped, so the
// runs of a text with many spans are matched to their elements in one pass.
class DescendantCursor {
public:
    DescendantCursor(const ParseContext* parse, int32_t textIndex, uint32_t kind)
        : parse_(parse), textIndex_(textIndex), kind_(kind), next_(textIndex + 1) {}

    // The next descendant of the kind; -1 once there are no more.
    int32_t Next() {
        for (; next_ < parse_->elementCount; ++next_) {
            const int32_t i = next_;
            int32_t ancestor = parse_->elements[i].parentIndex;
            int32_t steps = 0;
            // Climbs from the element until it reaches the text element or an index before it.
            // This relies on parents standing before their children in the element array. The step
            // limit ends the climb if the parent links form a loop.
            while (ancestor > textIndex_ && steps++ < parse_->elementCount)
                ancestor = parse_->elements[ancestor].parentIndex;
            // In document order a subtree is one unbroken stretch, so the first element outside it
            // ends the search. Setting next_ to the count makes later calls answer -1 at once.
            if (ancestor != textIndex_) {  // past the text element's subtree
                next_ = parse_->elementCount;
                break;
            }
            if (parse_->elements[i].kind == kind_) {
                // The cursor moves on before returning because the return skips the loop's own
                // increment; otherwise the next call would find the same element again.
                ++next_;
                return i;
            }
        }
        return -1;
    }

private:
    const ParseContext* parse_;
    int32_t textIndex_;
    uint32_t kind_;
    int32_t next_;
};

bool StartsAt(std::string_view text, size_t at, std::string_view marker) {
    return text.substr(at, marker.size()) == marker;
}

// Calls visit for every run of the markup, in markup order.
template <typename Visit>
int32_t ForEachRun(const ParseContext* parse, int32_t textIndex, std::string_view markup, Visit visit) {
    // A stack of the open tspans' element indexes, whose top names the element that a string
    // belongs to. For "<STRING>a</STRING><TSPAN><STRING>b</STRING></TSPAN><STRING>c</STRING>", a
    // is an own run, b belongs to the first tspan, and c is an own run again.
    int32_t open[kMaxTspanNesting];
    uint32_t depth = 0;
    DescendantCursor tspans(parse, textIndex, kElementTspan), trefs(parse, textIndex, kElementTref);
    size_t i = 0;
    while (i < markup.size()) {
        if (StartsAt(markup, i, kOpenString)) {
            const size_t start = i + kOpenString.size();
            size_t end = markup.find(kCloseString, start);
            // An unclosed string reaches to the end of the markup. The position set below then
            // lies past the end, which the loop condition handles. Closed strings are skipped
            // whole, so an opening marker inside one is not acted on.
            if (end == std::string_view::npos) end = markup.size();
            Run run{kOwnRun, textIndex, markup.substr(start, end - start)};
            if (depth > 0) {
                run.kind = kTspanRun;
                run.element = open[depth - 1];
            }
            int32_t status = visit(run);
            if (status != StatusSuccess) return status;
            i = end + kCloseString.size();
        } else if (StartsAt(markup, i, kOpenTspan)) {
            // Every opening marker takes one element from the cursor, even when the stack is full
            // or the tspan holds no text. Skipping one would pair all later tspans with the wrong
            // elements.
            const int32_t element = tspans.Next();
            if (depth < kMaxTspanNesting) open[depth] = element;
            ++depth;
            i += kOpenTspan.size();
        } else if (StartsAt(markup, i, kCloseTspan)) {
            if (depth > 0) --depth;
            i += kCloseTspan.size();
        } else if (StartsAt(markup, i, kOpenTref)) {
            Run run{kTrefRun, trefs.Next(), std::string_view()};
            int32_t status = visit(run);
            if (status != StatusSuccess) return status;
            i += kOpenTref.size();
        } else {
            ++i;
        }
        // Keeps depth - 1 a valid index into open after an opening marker beyond the limit.
        if (depth > kMaxTspanNesting) depth = kMaxTspanNesting;
    }
    return StatusSuccess;
}

// Also true for empty text, so empty strings are dropped too. Spaces don't count here, because a
// run of spaces still has to move the pen.
bool OnlyLineBreaksAndTabs(std::string_view text) {
    for (char c : text)
        if (c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// The positions of a run: single entries, or one per character.
struct Positions {
    // The lists are borrowed from the parsed records and not freed here. A zeroed Positions means
    // that no list is given.
    const LengthValue* x;
    const LengthValue* y;
    const LengthValue* dx;
    const LengthValue* dy;
    const double* rotate;
    uint32_t xCount, yCount, dxCount, dyCount, rotateCount;
};

struct TextStyle {
    LogicalFont font;
    // The font height in user units; it is finite and positive after MakeTextStyle, which puts 12
    // in place of anything else.
    double height;
    uint32_t writingMode;
    uint32_t textAnchor;
    uint32_t dominantBaseline;
};

void FaceName(const char* family, char16_t* face) {
    // A list such as " 'Open Sans', serif" is cut at the comma, trimmed, and stripped of its
    // matching quotes, giving Open Sans. A null family or an empty result falls back to Arial.
    std::string_view name = family ? std::string_view(family) : std::string_view();
    // The first family of a list, without its quotes.
    const size_t comma = name.find(',');
    if (comma != std::string_view::npos) name = name.substr(0, comma);
    name = TrimBlanks(name);
    if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') && name.back() == name.front())
        name = name.substr(1, name.size() - 2);
    if (name.empty()) name = "Arial";
    if (name == "sans-serif") name = "sansserif";
    CopyUtf16(name.data(), name.size(), face, 32);
}

constexpr uint32_t kBoldWeights[] = {1, 2, 9, 10, 11, 12};  // bold, bolder, 600 to 900

int32_t MakeTextStyle(ConversionContext* context, int32_t styleElement, TextStyle* style) {
    PresentationProperties p;
    int32_t status = CompleteProperties(context, styleElement, &p);
    if (status != StatusSuccess) return status;
    std::memset(style, 0, sizeof(*style));
    style->writingMode = p.writingMode;
    style->textAnchor = p.textAnchor;
    style->dominantBaseline = p.dominantBaseline;
    LogicalFont& font = style->font;
    // Angles are in tenths of a degree, so vertical text is turned by 270 degrees. EscapementFor
    // adds a character's own rotation to this base.
    font.escapement = p.writingMode == kWritingModeTb ? 2700 : 0;
    font.orientation = font.escapement;
    font.charSet = 1;
    FaceName(p.font.family, font.faceName);
    font.italic = (p.font.style == 1 || p.font.style == 2) ? 1 : 0;
    font.underline = p.textDecoration == 1 ? 1 : 0;
    font.strikeOut = p.textDecoration == 3 ? 1 : 0;
    // The weight is an enumeration value, not a number of hundreds. Values outside the table leave
    // the font weight at the zero set by the memset above.
    for (uint32_t bold : kBoldWeights)
        if (p.font.weight == bold) font.weight = 700;
    // The size is resolved on a copy, since ResolveLength writes its result into the value it is
    // given.
    LengthValue size = p.font.size;
    status = ResolveLength(&size, false, 1, context->emSize, context->viewportWidth, context->viewportHeight);
    style->height = std::isfinite(size.value) && size.value > 0 ? size.value : 12.0;
    return status;
}

// Combines a vertical choice (0, 4 or 8) with a horizontal one (2 for middle, 1 for end). An own
// run takes its vertical part from the baseline: middle with an unlisted baseline gives 8 | 2 =
// 10. Tspan and tref runs ignore the baseline, so middle gives 6 and end gives 5 whatever it is.
uint32_t AnchorFlags(uint32_t runKind, const TextStyle& style) {
    const uint32_t anchor = style.textAnchor;  // start, middle, end, normal
    if (runKind == kOwnRun) {
        uint32_t flags;
        switch (style.dominantBaseline) {
            case 12: flags = 0; break;      // text-before-edge
            case 11: flags = 4; break;      // text-after-edge
            case 9: case 10: flags = 8; break;  // central, middle
            default: flags = (anchor == 0 || anchor == 1) ? 8 : 4; break;
        }
        if (anchor == 1) flags |= 2;
        if (anchor == 2) flags |= 1;
        return flags;
    }
    if (anchor == 1) return 6;
    if (anchor == 2) return 5;
    return (runKind == kTspanRun && anchor == 0) ? 8 : 4;
}

void ColourFlags(TextObject* record) {
    LogicalPen pen{};
    LogicalBrush brush{};
    TraceryPenToLogPen(&record->pen, &pen);
    TraceryBrushToLogBrush(&record->brush, &brush);
    // Compares the colours after conversion to logical form. With a null pen the pen's colour has
    // no say, so it takes the brush's and the text still counts as one colour. Only a real pen of
    // a different colour makes it two.
    if (pen.color == brush.color) {
        record->flags |= TRACERY_TEXT_ONE_COLOUR;
    } else if ((record->pen.style & TRACERY_PEN_NULL) == TRACERY_PEN_NULL) {
        record->pen.color = brush.color;
        record->flags |= TRACERY_TEXT_ONE_COLOUR;
    } else {
        record->flags |= TRACERY_TEXT_TWO_COLOURS;
    }
}

int32_t EscapementFor(double rotate, int32_t base) {
    // Rotation is given clockwise in degrees while the escapement runs the other way in tenths:
    // rotate 90 with base 0 gives 2700, and with the vertical base of 2700 gives 5400, which
    // reduces to 1800. A rotate of 400 gives -400, which the last line lifts to 3200.
    double tenths = base + (360.0 - rotate) * 10.0;
    if (!std::isfinite(tenths)) return base;
    // Whole turns go first, so that a huge angle stays within an integer;
    // the remainder is the one the integer's would be.
    int64_t value = static_cast<int64_t>(std::fmod(tenths, 3600.0));
    return static_cast<int32_t>(value < 0 ? value + 3600 : value);
}

// Adds one object for text (UTF-8) at position (user space) and answers
// its advance in user units.
int32_t AddTextObject(ConversionContext* context, int32_t elementIndex, uint32_t runKind, const TextStyle& style,
                      std::string_view text, Point2 position, const double* rotate, const AffineMatrix& matrix,
                      double* advance) {
    *advance = 0;
    TextObject record;
    std::memset(&record, 0, sizeof(record));
    TraceryInitObject(&record);
    record.header.size = sizeof(TextObject);
    record.header.kind = TextObjectKind;
    // A hidden object is still added and measured, so the runs after it keep the places they would
    // have if it were visible.
    if (!context->visible || !context->placed) record.header.flags = TRACERY_FLAG_HIDDEN;
    record.pen = context->pen;
    record.brush = context->brush;
    record.fontSize = sizeof(LogicalFont);
    record.font = style.font;
    // A null rotate keeps the style's angle. Orientation follows escapement so that the glyphs
    // turn together with the baseline.
    if (rotate) {
        record.font.escapement = EscapementFor(*rotate, style.font.escapement);
        record.font.orientation = record.font.escapement;
    }
    record.anchor.x = position.x;
    // User space has y growing downwards, so it is mirrored about flipBase. The pen itself stays
    // in user space, and only the record gets the mirrored value.
    record.anchor.y = context->flipBase - position.y;
    record.height = style.height;
    record.flags = AnchorFlags(runKind, style);
    ColourFlags(&record);
    record.text = NewUtf16(text.data(), text.size());
    if (!record.text) return StatusNoMemory;
    ObjectRef ref{};
    int32_t status = AddTransformed(context, TextObjectKind, &record, elementIndex, matrix, AddRoute::Object, &ref);
    // This function owns the UTF-16 copy, so it is freed before the status is looked at, and no
    // later return has to deal with it.
    BASALT_FREE(record.text);
    // An id of zero with a success status means there is no object to measure; the run then
    // succeeds with an advance of 0.
    if (status != StatusSuccess || ref.id == 0) return status;
    // Only the first object of an own run is kept as the text's object. ConvertText clears
    // lastObject beforehand so that this test can succeed.
    if (runKind == kOwnRun && context->lastObject.id == 0) context->lastObject = ref;
    VectorPoint first{}, second{};
    // A run that cannot be measured leaves the pen where it was; when memory
    // ran out the next runs would be drawn over this one, so the conversion
    // fails instead.
    const int32_t measured = TraceryGetTextExtent(context->drawing, &ref, &first, &second, 0);
    if (measured == StatusNoMemory) return measured;
    if (measured != StatusSuccess) return StatusSuccess;
    // The measured width includes the matrix's scaling while the pen works before it, so the width
    // is divided by the root of the determinant. A uniform scale of 2 has determinant 4, so a
    // measured 100 becomes 50. A matrix with determinant 0 skips the division.
    const double scale = std::sqrt(std::fabs(matrix.a * matrix.d - matrix.b * matrix.c));
    double width = second.x - first.x;
    if (scale > 0) width /= scale;
    // The measured box leaves out the spaces at the ends of the run; each
    // counts with the width of a space of the common faces.
    size_t lead = 0, trail = 0;
    while (lead < text.size() && text[lead] == ' ') ++lead;
    while (trail < text.size() - lead && text[text.size() - 1 - trail] == ' ') ++trail;
    // For example, two end spaces at height 10 add 2 * 0.28 * 10 = 5.6 units. In text made of
    // spaces alone the leading loop takes them all and the trailing loop none, so no space is
    // counted twice.
    width += static_cast<double>(lead + trail) * kSpaceWidth * style.height;
    *advance = std::isfinite(width) ? width : 0;
    return StatusSuccess;
}

double ResolvedEntry(ConversionContext* context, const LengthValue* list, uint32_t count, uint32_t i, bool vertical,
                     bool* given) {
    *given = false;
    if (!list || i >= count) return 0;
    // Works on a copy, so the parsed list keeps its original units. An entry beyond the list
    // leaves given false, whereas one that resolves to a non-finite number counts as given with
    // value 0.
    LengthValue v = list[i];
    ResolveLength(&v, vertical, 1, context->emSize, context->viewportWidth, context->viewportHeight);
    *given = true;
    return std::isfinite(v.value) ? v.value : 0;
}

struct TextPen {
    Point2 position;
};

// One run: a single object, or one per character when a list holds more
// than one entry. The pen ends after the run.
int32_t ConvertRun(ConversionContext* context, int32_t styleElement, uint32_t runKind, std::string_view text,
                   const Positions& positions, bool ownStart, TextPen* pen, const AffineMatrix& matrix) {
    TextStyle style;
    int32_t status = MakeTextStyle(context, styleElement, &style);
    if (status != StatusSuccess) return status;
    const bool vertical = style.writingMode == kWritingModeTb;
    // Lists of one entry don't split the run: a single dx shifts the whole run, and a single
    // rotate turns it as one object.
    const bool perCharacter = positions.xCount > 1 || positions.yCount > 1 || positions.dxCount > 1 ||
                              positions.dyCount > 1 || positions.rotateCount > 1;
    Point2 at = pen->position;
    bool given = false;
    // The first x and y replace the pen's coordinates only if they were specified; otherwise the
    // run continues where the last one ended. Own runs skip this, because ConvertText has already
    // put the element's x and y in the pen.
    if (!ownStart) {
        double x = ResolvedEntry(context, positions.x, positions.xCount, 0, false, &given);
        if (given && positions.x[0].specified) at.x = x;
        double y = ResolvedEntry(context, positions.y, positions.yCount, 0, true, &given);
        if (given && positions.y[0].specified) at.y = y;
    }
    if (!perCharacter) {
        at.x += ResolvedEntry(context, positions.dx, positions.dxCount, 0, false, &given);
        at.y += ResolvedEntry(context, positions.dy, positions.dyCount, 0, true, &given);
        const double* rotate = positions.rotateCount > 0 ? positions.rotate : nullptr;
        double advance = 0;
        status = AddTextObject(context, styleElement, runKind, style, text, at, rotate, matrix, &advance);
        if (vertical)
            at.y += advance;
        else
            at.x += advance;
        pen->position = at;
        return status;
    }
    uint32_t index = 0;
    for (size_t i = 0; i < text.size() && status == StatusSuccess; ++index) {
        // List entries are counted by character and not by byte, so a two-byte UTF-8 character
        // uses up one index while i moves by two.
        const size_t length = Utf8CharLength(text.data() + i, text.size() - i);
        // The first character's x and y were applied above, so only later entries are absolute
        // moves here. With x "10 20" and text "abc", a stands at 10, b at 20, and c follows b by
        // its advance because the list has run out.
        if (index > 0 || ownStart) {
            double x = ResolvedEntry(context, positions.x, positions.xCount, index, false, &given);
            if (given && index > 0) at.x = x;
            double y = ResolvedEntry(context, positions.y, positions.yCount, index, true, &given);
            if (given && index > 0) at.y = y;
        }
        // The shifts are added to the pen itself, so each one carries on to all the characters
        // that follow.
        at.x += ResolvedEntry(context, positions.dx, positions.dxCount, index, false, &given);
        at.y += ResolvedEntry(context, positions.dy, positions.dyCount, index, true, &given);
        const double* rotate = nullptr;
        // When the rotate list is shorter than the text, its last angle holds for the remaining
        // characters. The other lists simply stop having an effect.
        if (positions.rotateCount > 0)
            rotate = &positions.rotate[index < positions.rotateCount ? index : positions.rotateCount - 1];
        double advance = 0;
        status = AddTextObject(context, styleElement, runKind, style, text.substr(i, length), at, rotate, matrix,
                               &advance);
        if (vertical)
            at.y += advance;
        else
            at.x += advance;
        i += length;
    }
    pen->position = at;
    return status;
}

// Either the document-wide mode or the element's own value is enough to keep the spaces.
bool PreservesSpace(const ParseContext* parse, uint32_t ownXmlSpace) { return parse->xmlSpaceMode == 1 || ownXmlSpace == 1; }

// The default whitespace rule over characters that references produced
// (the markup itself is normalised when it is read): line breaks go, tabs
// become spaces, runs of spaces become one, and the text element's first
// run loses its leading spaces.
void NormaliseDecoded(Bytes* text, bool firstRun) {
    size_t out = 0;
    // Starting as if a space had just been seen is what drops the leading spaces of the first run.
    // With firstRun set, " a\t b\n" becomes "a b": the tab turns into the one space kept, and the
    // space after it is dropped.
    bool lastWasSpace = firstRun;
    for (size_t i = 0; i < text->size; ++i) {
        char c = text->data[i];
        if (c == '\n' || c == '\r') continue;
        if (c == '\t') c = ' ';
        if (c == ' ' && lastWasSpace) continue;
        lastWasSpace = c == ' ';
        // Writing in place works because out never overtakes i; the text can only shrink.
        text->data[out++] = c;
    }
    text->size = out;
    if (text->data) text->data[out] = '\0';
}

// The counterpart for preserved space. Each character is replaced one for one, so the length stays
// the same and "\r\n" becomes two spaces.
void SpacesForBreaks(Bytes* text) {
    for (size_t i = 0; i < text->size; ++i)
        if (text->data[i] == '\n' || text->data[i] == '\t' || text->data[i] == '\r') text->data[i] = ' ';
}

// The characters of a text element's own strings, for a tref naming it.
int32_t CollectStrings(std::string_view markup, Bytes* out) {
    int32_t status = Append(out, "", 0);
    size_t i = 0;
    // Searches for string markers alone and passes over the others, so strings inside nested
    // tspans are joined in as well, with nothing put between them.
    while (status == StatusSuccess && (i = markup.find(kOpenString, i)) != std::string_view::npos) {
        const size_t start = i + kOpenString.size();
        size_t end = markup.find(kCloseString, start);
        if (end == std::string_view::npos) end = markup.size();
        status = Append(out, markup.data() + start, end - start);
        i = end;
    }
    return status;
}

struct TextJob {
    ConversionContext* context;
    int32_t textIndex;
    const TextRecord* text;
    AffineMatrix matrix;
    TextPen pen;
    // Set once the first own run is reached, since the element's dx, dy and rotate lists are
    // handed to that run alone.
    bool ownRunSeen;
    bool anyRunDrawn;
};

int32_t ConvertOneRun(TextJob* job, const Run& run) {
    ConversionContext* context = job->context;
    ParseContext* parse = context->parse;
    if (run.element < 0) return StatusSuccess;  // the markup names an element the document lacks
    // Tested on the raw markup, before references are decoded, so "&#10;" is not dropped here. It
    // also comes before ownRunSeen is set, so a skipped string doesn't use up the element's
    // position lists.
    if (run.kind != kTrefRun && OnlyLineBreaksAndTabs(run.text)) return StatusSuccess;
    Bytes decoded;
    int32_t status = StatusSuccess;
    Positions positions{};
    uint32_t xmlSpace = 0;
    bool ownStart = false;
    if (run.kind == kOwnRun) {
        const TextRecord* text = job->text;
        status = DecodeReferences(run.text, &decoded);
        if (!job->ownRunSeen) {
            positions.dx = text->dx;
            positions.dxCount = text->dxCount;
            positions.dy = text->dy;
            positions.dyCount = text->dyCount;
            positions.rotate = text->rotate;
            positions.rotateCount = text->rotateCount;
        }
        job->ownRunSeen = true;
        ownStart = true;
        xmlSpace = text->xmlSpace;
    } else if (run.kind == kTspanRun) {
        const TspanRecord* tspan = PayloadAs<TspanRecord>(&parse->elements[run.element]);
        if (!tspan) return StatusSuccess;
        status = DecodeReferences(run.text, &decoded);
        const TextPositions& p = tspan->positions;
        positions = Positions{p.x, p.y, p.dx, p.dy, p.rotate, p.xCount, p.yCount, p.dxCount, p.dyCount, p.rotateCount};
        xmlSpace = tspan->xmlSpace;
    } else {
        const TrefRecord* tref = PayloadAs<TrefRecord>(&parse->elements[run.element]);
        if (!tref) return StatusSuccess;
        const int32_t target = FindElementById(parse, tref->referencedId);
        const TextRecord* named = target >= 0 ? PayloadAs<TextRecord>(&parse->elements[target]) : nullptr;
        if (!named || !named->content) return StatusSuccess;
        Bytes strings;
        status = CollectStrings(named->content, &strings);
        // The strings are joined while still encoded and decoded once here, like the text of the
        // other kinds of run.
        if (status == StatusSuccess) status = DecodeReferences(std::string_view(strings.data, strings.size), &decoded);
        Release(&strings);
        const TextPositions& p = tref->positions;
        positions = Positions{p.x, p.y, p.dx, p.dy, p.rotate, p.xCount, p.yCount, p.dxCount, p.dyCount, p.rotateCount};
        xmlSpace = tref->xmlSpace;
    }
    if (status == StatusSuccess && decoded.data) {
        if (PreservesSpace(parse, xmlSpace))
            SpacesForBreaks(&decoded);
        else
            NormaliseDecoded(&decoded, !job->anyRunDrawn);
        job->anyRunDrawn = true;
    }
    // The view points into decoded, so Release has to wait until ConvertRun has returned.
    const std::string_view content(decoded.data ? decoded.data : "", decoded.size);
    // A run of spaces alone makes no object but still moves the pen.
    const bool spacesOnly = !content.empty() && content.find_first_not_of(' ') == std::string_view::npos;
    if (status == StatusSuccess && spacesOnly) {
        TextStyle style;
        status = ResolveStyle(context, parse, run.element);
        if (status == StatusSuccess) status = MakeTextStyle(context, run.element, &style);
        if (status == StatusSuccess) {
            const double advance = static_cast<double>(content.size()) * kSpaceWidth * style.height;
            if (style.writingMode == kWritingModeTb)
                job->pen.position.y += advance;
            else
                job->pen.position.x += advance;
        }
    }
    if (status == StatusSuccess && !content.empty() && !spacesOnly) {
        status = ResolveStyle(context, parse, run.element);
        const bool clipped = status == StatusSuccess && ClipPathIdOf(parse, run.element) != nullptr;
        if (clipped) {
            status = SetupClip(context, run.element, job->matrix);
            if (status == StatusSuccess) context->clipPending = 1;
        }
        if (status == StatusSuccess)
            status = ConvertRun(context, run.element, run.kind, content, positions, ownStart, &job->pen, job->matrix);
        // The clip is closed even when ConvertRun failed, provided it is still pending. An earlier
        // error is kept in preference to the one from EndClip.
        if (clipped && context->clipPending) {
            const int32_t ended = EndClip(context);
            if (status == StatusSuccess) status = ended;
        }
    }
    Release(&decoded);
    return status;
}

}  // namespace

int32_t ConvertText(ConversionContext* context, int32_t elementIndex, const AffineMatrix& enclosing,
                    ObjectRef* out) {
    ParseContext* parse = context->parse;
    const TextRecord* text = PayloadAs<TextRecord>(&parse->elements[elementIndex]);
    // Text without content is not an error: the call succeeds, adds nothing and leaves out
    // untouched.
    if (!text || !text->content) return StatusSuccess;
    TextJob job{context, elementIndex, text, ElementMatrix(enclosing, text->transform), TextPen{}, false, false};
    int32_t status = ResolveStyle(context, parse, elementIndex);
    if (status != StatusSuccess) return status;
    // The start is resolved on copies, and a non-finite coordinate becomes 0. The pen in job then
    // passes from run to run, so each starts where the previous one ended.
    LengthValue x = text->x, y = text->y;
    ResolveLength(&x, false, 1, context->emSize, context->viewportWidth, context->viewportHeight);
    ResolveLength(&y, true, 1, context->emSize, context->viewportWidth, context->viewportHeight);
    job.pen.position = Point2{std::isfinite(x.value) ? x.value : 0, std::isfinite(y.value) ? y.value : 0};
    // Clearing lastObject lets AddTextObject recognise the first object of this text. If it is
    // still zero at the end, out receives the object that was last before the call.
    const ObjectRef saved = context->lastObject;
    context->lastObject = ObjectRef{};
    status = ForEachRun(parse, elementIndex, std::string_view(text->content),
                        [&job](const Run& run) { return ConvertOneRun(&job, run); });
    if (out) *out = context->lastObject.id ? context->lastObject : saved;
    return status;
}
