/*
 * Turns colour and paint text into stored values and, separately, stored values into packed
 * numbers. Reading tries the narrowest syntax first and moves on only when a reader answers
 * StatusBadValue, so another failure ends the chain at once. A name is stored without being looked
 * up; only ResolveColor finds out whether it is known. The form field tells ResolveColor whether
 * the text or the three components count, so each reader sets it once its data is in place. The
 * text is owned, which is why the release and copy functions at the end go through the owned-text
 * helpers.
 */
#include "model/color.h"

#include "model/values.h"

#include "os.h"
#include "svgflt/status.h"

#include <cmath>

namespace {

struct ColorRow {
    std::string_view name;
    uint8_t red, green, blue;
};

// The colour keywords, alphabetical. Of the names that exist with both
// "gray" and "grey" only the gray form is here, except lightgrey, which
// is only here with grey; documents have always resolved grey to black.
constexpr ColorRow kNamedColors[] = {
    {"aliceblue", 240, 248, 255},
    {"antiquewhite", 250, 235, 215},
    {"aqua", 0, 255, 255},
    {"aquamarine", 127, 255, 212},
    {"azure", 240, 255, 255},
    {"beige", 245, 245, 220},
    {"bisque", 255, 228, 196},
    {"black", 0, 0, 0},
    {"blanchedalmond", 255, 235, 205},
    {"blue", 0, 0, 255},
    {"blueviolet", 138, 43, 226},
    {"brown", 165, 42, 42},
    {"burlywood", 222, 184, 135},
    {"cadetblue", 95, 158, 160},
    {"chartreuse", 127, 255, 0},
    {"chocolate", 210, 105, 30},
    {"coral", 255, 127, 80},
    {"cornflowerblue", 100, 149, 237},
    {"cornsilk", 255, 248, 220},
    {"crimson", 220, 20, 60},
    {"cyan", 0, 255, 255},
    {"darkblue", 0, 0, 139},
    {"darkcyan", 0, 139, 139},
    {"darkgoldenrod", 184, 134, 11},
    {"darkgray", 169, 169, 169},
    {"darkgreen", 0, 100, 0},
    {"darkkhaki", 189, 183, 107},
    {"darkmagenta", 139, 0, 139},
    {"darkolivegreen", 85, 107, 47},
    {"darkorange", 255, 140, 0},
    {"darkorchid", 153, 50, 204},
    {"darkred", 139, 0, 0},
    {"darksalmon", 233, 150, 122},
    {"darkseagreen", 143, 188, 143},
    {"darkslateblue", 72, 61, 139},
    {"darkslategray", 47, 79, 79},
    {"darkturquoise", 0, 206, 209},
    {"darkviolet", 148, 0, 211},
    {"deeppink", 255, 20, 147},
    {"deepskyblue", 0, 191, 255},
    {"dimgray", 105, 105, 105},
    {"dodgerblue", 30, 144, 255},
    {"firebrick", 178, 34, 34},
    {"floralwhite", 255, 250, 240},
    {"forestgreen", 34, 139, 34},
    {"fuchsia", 255, 0, 255},
    {"gainsboro", 220, 220, 220},
    {"ghostwhite", 248, 248, 255},
    {"gold", 255, 215, 0},
    {"goldenrod", 218, 165, 32},
    {"gray", 128, 128, 128},
    {"green", 0, 128, 0},
    {"greenyellow", 173, 255, 47},
    {"honeydew", 240, 255, 240},
    {"hotpink", 255, 105, 180},
    {"indianred", 205, 92, 92},
    {"indigo", 75, 0, 130},
    {"ivory", 255, 255, 240},
    {"khaki", 240, 230, 140},
    {"lavender", 230, 230, 250},
    {"lavenderblush", 255, 240, 245},
    {"lawngreen", 124, 252, 0},
    {"lemonchiffon", 255, 250, 205},
    {"lightblue", 173, 216, 230},
    {"lightcoral", 240, 128, 128},
    {"lightcyan", 224, 255, 255},
    {"lightgoldenrodyellow", 250, 250, 210},
    {"lightgreen", 144, 238, 144},
    {"lightgrey", 211, 211, 211},
    {"lightpink", 255, 182, 193},
    {"lightsalmon", 255, 160, 122},
    {"lightseagreen", 32, 178, 170},
    {"lightskyblue", 135, 206, 250},
    {"lightslategray", 119, 136, 153},
    {"lightsteelblue", 176, 196, 222},
    {"lightyellow", 255, 255, 224},
    {"lime", 0, 255, 0},
    {"limegreen", 50, 205, 50},
    {"linen", 250, 240, 230},
    {"magenta", 255, 0, 255},
    {"maroon", 128, 0, 0},
    {"mediumaquamarine", 102, 205, 170},
    {"mediumblue", 0, 0, 205},
    {"mediumorchid", 186, 85, 211},
    {"mediumpurple", 147, 112, 219},
    {"mediumseagreen", 60, 179, 113},
    {"mediumslateblue", 123, 104, 238},
    {"mediumspringgreen", 0, 250, 154},
    {"mediumturquoise", 72, 209, 204},
    {"mediumvioletred", 199, 21, 133},
    {"midnightblue", 25, 25, 112},
    {"mintcream", 245, 255, 250},
    {"mistyrose", 255, 228, 225},
    {"moccasin", 255, 228, 181},
    {"navajowhite", 255, 222, 173},
    {"navy", 0, 0, 128},
    {"oldlace", 253, 245, 230},
    {"olive", 128, 128, 0},
    {"olivedrab", 107, 142, 35},
    {"orange", 255, 165, 0},
    {"orangered", 255, 69, 0},
    {"orchid", 218, 112, 214},
    {"palegoldenrod", 238, 232, 170},
    {"palegreen", 152, 251, 152},
    {"paleturquoise", 175, 238, 238},
    {"palevioletred", 219, 112, 147},
    {"papayawhip", 255, 239, 213},
    {"peachpuff", 255, 218, 185},
    {"peru", 205, 133, 63},
    {"pink", 255, 192, 203},
    {"plum", 221, 160, 221},
    {"powderblue", 176, 224, 230},
    {"purple", 128, 0, 128},
    {"red", 255, 0, 0},
    {"rosybrown", 188, 143, 143},
    {"royalblue", 65, 105, 225},
    {"saddlebrown", 139, 69, 19},
    {"salmon", 250, 128, 114},
    {"sandybrown", 244, 164, 96},
    {"seagreen", 46, 139, 87},
    {"seashell", 255, 245, 238},
    {"sienna", 160, 82, 45},
    {"silver", 192, 192, 192},
    {"skyblue", 135, 206, 235},
    {"slateblue", 106, 90, 205},
    {"slategray", 112, 128, 144},
    {"snow", 255, 250, 250},
    {"springgreen", 0, 255, 127},
    {"steelblue", 70, 130, 180},
    {"tan", 210, 180, 140},
    {"teal", 0, 128, 128},
    {"thistle", 216, 191, 216},
    {"tomato", 255, 99, 71},
    {"turquoise", 64, 224, 208},
    {"violet", 238, 130, 238},
    {"wheat", 245, 222, 179},
    {"white", 255, 255, 255},
    {"whitesmoke", 245, 245, 245},
    {"yellow", 255, 255, 0},
    {"yellowgreen", 154, 205, 50},
};
// ResolveName walks the array itself, so this only keeps the count published in the header in step
// with the rows.
static_assert(sizeof(kNamedColors) / sizeof(kNamedColors[0]) == kNamedColorCount, "140 colour keywords");

struct SystemColorRow {
    std::string_view name;
    int32_t index;  // system colour index
};

// A row's position here is also its position in the cached values, so ResolveName can match a name
// and take the colour at the same index. Several names share one system index, such as buttonface
// and threedface with 15.
constexpr SystemColorRow kSystemColors[] = {
    {"activeborder", 10},   {"activecaption", 2},    {"appworkspace", 12},
    {"background", 1},      {"buttonface", 15},      {"buttonhighlight", 20},
    {"buttonshadow", 16},   {"buttontext", 18},      {"captiontext", 9},
    {"graytext", 17},       {"highlight", 13},       {"highlighttext", 14},
    {"inactiveborder", 11}, {"inactivecaption", 3},  {"inactivecaptiontext", 19},
    {"infobackground", 24}, {"infotext", 23},        {"menu", 4},
    {"menutext", 7},        {"scrollbar", 0},        {"threeddarkshadow", 21},
    {"threedface", 15},     {"threedhighlight", 20}, {"threedlightshadow", 15},
    {"threedshadow", 16},   {"window", 5},           {"windowframe", 6},
    {"windowtext", 8},
};
// kSystemColorCount bounds both the cache and the loops over this table, so a missing row would
// leave an empty name and an extra one would never be reached.
static_assert(sizeof(kSystemColors) / sizeof(kSystemColors[0]) == kSystemColorCount, "28 system colours");

// ReadPaint stores the matched position directly as the paint's kind, so the order must follow
// PaintKind: "none" at 0 and "currentColor" at 1. The assertion below checks the count, not the
// order.
constexpr std::string_view kPaintKeywords[] = {"none", "currentColor"};
static_assert(sizeof(kPaintKeywords) / sizeof(kPaintKeywords[0]) == kPaintCurrentColor + 1, "paint keywords");
constexpr std::string_view kStopColorKeywords[] = {"currentColor"};

// Red goes into the low byte and blue into the third. Each argument is masked to 8 bits, so
// callers may pass a shifted number with higher bits still set; 0xAA, 0xBB, 0xCC gives 0x00CCBBAA.
constexpr uint32_t PackRgb(uint32_t red, uint32_t green, uint32_t blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

// The system rows are read once per process; a function-local static is
// filled exactly once even when two loads start together.
const uint32_t* SystemColorValues() {
    struct Values {
        uint32_t rgb[kSystemColorCount];
        Values() {
            // GetSysColor already has red in the low byte, so the value needs no repacking to
            // match PackRgb; the mask keeps the top byte zero.
            for (size_t i = 0; i < kSystemColorCount; ++i) rgb[i] = GetSysColor(kSystemColors[i].index) & 0xFFFFFF;
        }
    };
    // Filled on the first call, which ResolveName makes only after a colour keyword has failed to
    // match. A system colour changed later in the process is not picked up.
    static const Values values;
    return values.rgb;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the text after its first character as one hexadecimal number and takes red, green and blue
// from its low 24 bits. Fewer than six digits therefore fill from the blue end: "#12" gives red 0,
// green 0, blue 0x12, which packs to 0x00120000.
uint32_t ResolveHex(std::string_view text) {
    char doubled[6];
    std::string_view digits;
    if (text.size() == 4) {
        // The three-digit form doubles each digit before parsing: "#abc" becomes "aabbcc", so red
        // is 0xAA, green 0xBB and blue 0xCC.
        for (size_t i = 0; i < 3; ++i) doubled[2 * i] = doubled[2 * i + 1] = text[1 + i];
        digits = std::string_view(doubled, sizeof(doubled));
    } else {
        digits = text.empty() ? text : text.substr(1);
    }
    uint32_t number = 0;  // longer runs keep their last eight digits
    for (char c : digits) {
        int digit = HexDigit(c);
        // Parsing ends at the first character that is not a hex digit and keeps what came before
        // it, so "#1g2", doubled to "11gg22", yields the number 0x11 and hence only blue.
        if (digit < 0) break;
        number = (number << 4) | static_cast<uint32_t>(digit);
    }
    return PackRgb(number >> 16, number >> 8, number);
}

// The low 8 bits of the truncated component, so 300 gives 44.
uint32_t ComponentByte(double value) {
    // Infinities and NaN have no remainder to take, so they count as 0.
    if (!std::isfinite(value)) return 0;
    // The remainder is taken while the value is still a double, because converting an out-of-range
    // double to an integer is undefined.
    double truncated = std::fmod(std::trunc(value), 256.0);
    // fmod keeps the sign of its first operand, so negatives are moved up into 0 to 255: -1 gives
    // 255, while -0.5 truncates to zero first and gives 0.
    if (truncated < 0) truncated += 256.0;
    return static_cast<uint32_t>(truncated);
}

// Scans the colour keywords, then the system colours, ignoring case. The found flag is needed
// because 0 is also the value of black. It is written without a null check, so callers must pass a
// real address; ResolveColor passes a local.
uint32_t ResolveName(std::string_view name, uint32_t* found) {
    for (const ColorRow& row : kNamedColors) {
        if (EqualsCaseless(name, row.name)) {
            *found = 1;
            return PackRgb(row.red, row.green, row.blue);
        }
    }
    const uint32_t* system = SystemColorValues();
    for (size_t i = 0; i < kSystemColorCount; ++i) {
        if (EqualsCaseless(name, kSystemColors[i].name)) {
            *found = 1;
            return system[i];
        }
    }
    *found = 0;
    return 0;
}

}  // namespace

// Only the leading "#" is checked here; the digits are looked at when ResolveHex runs. Thus "#xyz"
// is accepted as a hex colour and later resolves to 0.
int32_t ReadHexColor(std::string_view text, ColorValue* color) {
    if (text.data() == nullptr || !color) return StatusMissingArgument;
    if (text.empty() || text[0] != '#') return StatusBadValue;
    int32_t status = StoreOwnedText(&color->text, text);
    if (status != StatusSuccess) return status;
    // The form changes only after the text has been stored, so a failed store leaves the earlier
    // form in place.
    color->form = kColorHex;
    return StatusSuccess;
}

// Splits the text between "rgb(" and the end at commas and closing brackets, reading one to three
// components. A wrong shape gives StatusBadValue, on which ReadColor and ReadPaint go on to try
// other syntaxes.
int32_t ReadRgbColor(std::string_view text, ColorValue* color) {
    if (text.data() == nullptr || !color) return StatusMissingArgument;
    constexpr std::string_view kOpening = "rgb(";
    if (!StartsWithCaseless(text, kOpening) || text.back() != ')') return StatusBadValue;
    // Work happens on copies of the present components, so an error midway leaves the colour
    // unchanged. It also means that components not given keep their earlier values: "rgb(10)"
    // replaces red alone.
    NumberOrPercent components[3] = {color->red, color->green, color->blue};
    size_t pieces = 0;
    std::string_view rest = text.substr(kOpening.size());
    size_t i = 0;
    // Each pass skips a run of separators and then takes the piece up to the next one. For
    // "rgb(255, 0,0)" the pieces are "255", " 0" and "0"; repeated commas count as one.
    while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == ',' || rest[i] == ')')) ++i;
        size_t start = i;
        while (i < rest.size() && rest[i] != ',' && rest[i] != ')') ++i;
        // An empty piece means the separators ran to the end of the text, as the final ")" does
        // after the last component.
        if (i == start) break;
        // Tested before the read, since a fourth piece would be written past the end of the array.
        if (pieces == 3) return StatusBadValue;
        int32_t status = ReadNumberOrPercent(rest.substr(start, i - start), &components[pieces]);
        if (status != StatusSuccess) return status;
        ++pieces;
    }
    if (pieces == 0) return StatusBadValue;
    color->red = components[0];
    color->green = components[1];
    color->blue = components[2];
    color->form = kColorRgb;
    // This form lives in the components alone, so text left from an earlier hex or name value is
    // given up.
    ReleaseOwnedText(&color->text);
    return StatusSuccess;
}

// Accepts any text, the empty one included, which makes it the last resort of the readers. An
// unknown name shows up only when ResolveColor reports it as not found.
int32_t ReadNamedColor(std::string_view text, ColorValue* color) {
    if (text.data() == nullptr || !color) return StatusMissingArgument;
    int32_t status = StoreOwnedText(&color->text, text);
    if (status != StatusSuccess) return status;
    color->form = kColorName;
    return StatusSuccess;
}

int32_t ReadColor(std::string_view text, ColorValue* color) {
    if (text.data() == nullptr || !color) return StatusMissingArgument;
    int32_t status = ReadHexColor(text, color);
    if (status == StatusBadValue) status = ReadRgbColor(text, color);
    if (status == StatusBadValue) status = ReadNamedColor(text, color);
    return status;
}

// Tries the keywords, then hex and rgb(), then a reference, and finally takes the text as a name.
// The kind is set to kPaintColor before the text is checked, so a null text or a failed reference
// leaves that kind behind.
int32_t ReadPaint(std::string_view text, PaintValue* paint) {
    if (!paint) return StatusMissingArgument;
    paint->kind = kPaintColor;
    if (text.data() == nullptr) return StatusMissingArgument;
    uint32_t keyword = 0;
    if (LookupKeyword(text, kPaintKeywords, &keyword) == StatusSuccess) {
        paint->kind = keyword;
        // A keyword needs no text, so an earlier colour's or reference's text is released.
        ReleaseOwnedText(&paint->color.text);
        return StatusSuccess;
    }
    int32_t status = ReadHexColor(text, &paint->color);
    if (status == StatusBadValue) status = ReadRgbColor(text, &paint->color);
    // Success and hard failures both end here; only text that is neither hex nor rgb() goes on.
    if (status != StatusBadValue) return status;
    constexpr std::string_view kReference = "url(#";
    // The "#" belongs to the prefix, so "url(" followed by anything else is stored as a name.
    if (!StartsWithCaseless(text, kReference)) return ReadNamedColor(text, &paint->color);
    // The id ends at the value's last ")": a fallback after it is not kept.
    status = ExtractReference(text.substr(kReference.size()), &paint->color.text);
    if (status != StatusSuccess) return status;
    // Set last, so the paint becomes a reference only once its id has been stored.
    paint->kind = kPaintReference;
    return StatusSuccess;
}

int32_t ReadStopColor(std::string_view text, PaintValue* paint) {
    if (!paint) return StatusMissingArgument;
    paint->kind = kStopColor;
    if (text.data() == nullptr) return StatusMissingArgument;
    uint32_t keyword = 0;
    if (LookupKeyword(text, kStopColorKeywords, &keyword) == StatusSuccess) {
        paint->kind = kStopCurrentColor;
        ReleaseOwnedText(&paint->color.text);
        return StatusSuccess;
    }
    return ReadColor(text, &paint->color);
}

// Never fails: a null colour, or a hex colour without text, resolves to 0 with found still 1. Only
// the name branch can clear found, so callers can tell an unlisted name from real black.
uint32_t ResolveColor(const ColorValue* color, uint32_t* found) {
    uint32_t foundName = 1;
    uint32_t rgb = 0;
    if (color) {
        std::string_view text = color->text ? std::string_view(color->text) : std::string_view();
        switch (color->form) {
            case kColorHex:
                if (!text.empty()) rgb = ResolveHex(text);
                break;
            case kColorRgb: {
                // The first component's flag decides for all three.
                bool percent = color->red.isPercent == 1;
                auto component = [percent](double value) {
                    // Percentages scale so that 100 gives 255; 50 gives 127.5, which ComponentByte
                    // cuts to 127.
                    return ComponentByte(percent ? value * 255.0 / 100.0 : value);
                };
                rgb = PackRgb(component(color->red.value), component(color->green.value), component(color->blue.value));
                break;
            }
            // Takes names and any form value outside the enum; without text there is nothing to
            // look up, so found becomes 0.
            default:
                if (!text.empty()) {
                    rgb = ResolveName(text, &foundName);
                } else {
                    foundName = 0;
                }
                break;
        }
    }
    if (found) *found = foundName;
    return rgb;
}

void ReleaseColor(ColorValue* color) {
    if (color) ReleaseOwnedText(&color->text);
}

void ReleasePaint(PaintValue* paint) {
    if (paint) ReleaseColor(&paint->color);
}

int32_t CopyColor(const ColorValue* source, ColorValue* destination) {
    if (!source || !destination) return StatusMissingArgument;
    *destination = *source;
    // Must come after the structure copy, which left the destination holding the source's own text
    // pointer. This call puts a separate copy there, so that each colour can release its text
    // independently.
    return CopyOwnedText(source->text, &destination->text);
}

// The kind is written before the colour is copied, so it is already the source's kind even when
// copying the text fails.
int32_t CopyPaint(const PaintValue* source, PaintValue* destination) {
    if (!source || !destination) return StatusMissingArgument;
    destination->kind = source->kind;
    return CopyColor(&source->color, &destination->color);
}
