/*
 * Reads the small values found in attributes (numbers, percentages, lengths, angles, keywords and
 * references) and manages the strings and lists that records own. Readers take a string view,
 * check it and write their result after the checks, so most failures leave the target alone. Text
 * results pass through one store routine, which copies first and releases the old string
 * afterwards. Lengths keep their written unit until a separate step converts them to user units
 * with the screen resolution and the viewport. One constant string is shared between records, and
 * the release and copy routines recognise it by its address.
 */
#include "model/values.h"

#include "model/context.h"
#include "model/number.h"

#include "basalt.h"
#include "os.h"
#include "svgflt/status.h"

#include <cmath>
#include <cstring>

namespace {

constexpr char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// An empty view that points at real text is not missing; the readers decide for themselves what an
// empty value means.
constexpr bool IsMissing(std::string_view text) { return text.data() == nullptr; }

std::string_view SkipLeadingBlanks(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    return text.substr(start);
}

char* NewOwnedCopy(std::string_view text) {
    // One byte more than the text for the terminator, so an empty text still gives a valid owned
    // string.
    char* copy = static_cast<char*>(BASALT_ALLOC(text.size() + 1, 1));
    if (!copy) return nullptr;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// Unit texts in the order they are tried, with the unit each gives.
struct UnitName {
    std::string_view text;
    LengthUnit unit;
    uint32_t isPercent;
};
constexpr UnitName kUnitNames[] = {
    {"pt", kUnitPoint, 0}, {"mm", kUnitMillimetre, 0}, {"cm", kUnitCentimetre, 0},
    {"px", kUnitPixel, 0}, {"in", kUnitInch, 0},       {"em", kUnitEm, 0},
    {"ex", kUnitEx, 0},    {"pc", kUnitPica, 0},       {"%", kUnitNone, 1},
};

// The position of a text is its AngleUnit value, because ReadAngle stores the keyword index as the
// unit. Reordering the texts would change what stored angles mean.
constexpr std::string_view kAngleUnits[] = {"deg", "grad", "rad"};
static_assert(sizeof(kAngleUnits) / sizeof(kAngleUnits[0]) == kAngleRadian + 1, "one text per angle unit");

constexpr uint32_t kLengthListFirst = 10;
constexpr uint32_t kLengthListStep = 20;
constexpr int32_t kFallbackDpi = 96;

// Horizontal and vertical resolution are asked for separately. Without a device context, or with
// an answer of 0 or less, 96 is used, so lengths do not collapse to 0.
int32_t ScreenDpi(bool vertical) {
    BasaltDeviceContext* dc = BasaltGetDC(0, __LINE__, BASALT_MODULE);
    if (!dc) return kFallbackDpi;
    int32_t dpi = GetDeviceCaps(dc, vertical ? LOGPIXELSY : LOGPIXELSX);
    BasaltReleaseDC(0, dc, __LINE__, BASALT_MODULE);
    return dpi > 0 ? dpi : kFallbackDpi;
}

int32_t AppendLength(LengthList* list, const LengthValue& length) {
    if (list->count == list->capacity) {
        const size_t capacity = GrownCapacity(list->capacity, kLengthListStep);
        if (capacity > UINT32_MAX) return StatusNoMemory;
        // The result goes into its own variable first: on failure the list still owns its old
        // block, with count and capacity unchanged.
        void* grown = BASALT_REALLOC(list->entries, capacity * sizeof(LengthValue));
        if (!grown) return StatusNoMemory;
        list->entries = static_cast<LengthValue*>(grown);
        list->capacity = static_cast<uint32_t>(capacity);
    }
    list->entries[list->count++] = length;
    return StatusSuccess;
}

// A comma must follow a non-blank character that is not itself a comma.
bool CommasWellPlaced(std::string_view text) {
    char previous = ',';  // as if a comma preceded the text: a leading comma is misplaced
    for (char c : text) {
        if (IsBlank(c)) continue;
        if (c == ',' && previous == ',') return false;
        previous = c;
    }
    return true;
}

}  // namespace

// ---- Characters and owned strings ----

std::string_view TrimBlanks(std::string_view text) {
    text = SkipLeadingBlanks(text);
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

// Both views must have the same size: the loop runs over a and indexes b without a check of its
// own.
bool EqualsCaselessSameSize(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

bool StartsWithCaseless(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsCaseless(text.substr(0, prefix.size()), prefix);
}

namespace {
// Read-only memory: a field that wrote into its text would stop here at once
// instead of changing every record's colour.
constexpr char kSharedBlack[] = "black";
}  // namespace

// The const is cast away only to fit the char* fields; nobody may write through the pointer.
char* SharedBlackText() { return const_cast<char*>(kSharedBlack); }

void ReleaseOwnedText(char** field) {
    if (!field || !*field) return;
    // The test is on the address, not the text: a "black" that was copied from a document is an
    // ordinary block and is freed.
    if (*field != kSharedBlack) BASALT_FREE(*field);
    *field = nullptr;
}

// The field is cleared without a release, so it must not own a string on entry; StoreOwnedText is
// the routine for a field in use.
int32_t CopyOwnedText(const char* source, char** field) {
    if (!field) return StatusMissingArgument;
    *field = nullptr;
    if (!source) return StatusSuccess;
    if (source == kSharedBlack) {
        *field = SharedBlackText();
        return StatusSuccess;
    }
    return StoreOwnedText(field, source);
}

int32_t StoreOwnedText(char** field, std::string_view text) {
    if (!field) return StatusMissingArgument;
    // Copying before releasing lets text be a view into the very string that *field holds.
    char* copy = NewOwnedCopy(text);
    if (!copy) return StatusNoMemory;
    ReleaseOwnedText(field);
    *field = copy;
    return StatusSuccess;
}

void ReleaseLengthList(LengthList* list) {
    if (!list) return;
    BASALT_FREE(list->entries);
    list->entries = nullptr;
    list->count = 0;
    list->capacity = 0;
}

// The destination is overwritten without a release, so it must own nothing. The copy gets the
// source's full capacity and can take further entries before it has to grow; only the first count
// entries are filled.
int32_t CopyLengthList(const LengthList* source, LengthList* destination) {
    if (!source || !destination) return StatusMissingArgument;
    *destination = LengthList{};
    if (!source->entries) return StatusSuccess;
    auto* entries = static_cast<LengthValue*>(BASALT_ALLOC(source->capacity, sizeof(LengthValue)));
    if (!entries) return StatusNoMemory;
    if (source->count) std::memcpy(entries, source->entries, source->count * sizeof(LengthValue));
    destination->entries = entries;
    destination->count = source->count;
    destination->capacity = source->capacity;
    return StatusSuccess;
}

// ---- Readers ----

int32_t TrimCopy(std::string_view text, char** out) {
    if (IsMissing(text) || !out) return StatusMissingArgument;
    std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) return StatusBadValue;
    return StoreOwnedText(out, trimmed);
}

// Accepts "-.5" and "12."; refuses "-" and "." for want of a digit, and "+1" and "1e3" for their
// other characters.
int32_t IsPlainNumber(std::string_view text) {
    if (IsMissing(text)) return StatusMissingArgument;
    std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) return StatusBadValue;
    bool point = false;
    bool digit = false;
    for (size_t i = 0; i < trimmed.size(); ++i) {
        char c = trimmed[i];
        if (IsDigit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if (c == '-' && i == 0) {
        } else {
            return StatusBadValue;
        }
    }
    return digit ? StatusSuccess : StatusBadValue;
}

// *index is written only on a match, so a caller can preset a default, as ReadAngle does with
// degrees.
int32_t LookupKeyword(std::string_view text, const std::string_view* keywords, size_t count, uint32_t* index) {
    if (IsMissing(text) || !keywords || !index) return StatusMissingArgument;
    std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) return StatusBadValue;
    for (size_t i = 0; i < count; ++i) {
        if (EqualsCaseless(trimmed, keywords[i])) {
            *index = static_cast<uint32_t>(i);
            return StatusSuccess;
        }
    }
    return StatusBadValue;
}

// Only leading blanks are skipped, and a sign is refused. "50%" gives 50 with isPercent 1, and
// "1.1" gives 1.1 with isPercent 0.
int32_t ReadNumberOrPercent(std::string_view text, NumberOrPercent* out) {
    if (IsMissing(text) || !out) return StatusMissingArgument;
    std::string_view rest = SkipLeadingBlanks(text);
    if (rest.empty()) return StatusBadValue;
    bool point = false;
    size_t percentAt = std::string_view::npos;
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        // After an exponent or a unit letter the rest is not looked at.
        if (c == 'e' || c == 'c' || c == 'C') break;
        if (IsDigit(c)) continue;
        if (c == '.' && !point) {
            point = true;
        } else if (c == '%' && percentAt == std::string_view::npos) {
            percentAt = i;
        } else {
            return StatusBadValue;
        }
    }
    // The number ends before the percent sign; without one, the whole rest is handed to the number
    // reader, including an exponent at which the scan stopped.
    std::string_view number = percentAt == std::string_view::npos ? rest : rest.substr(0, percentAt);
    out->value = ReadDecimalPrefix(number);
    out->isPercent = percentAt != std::string_view::npos ? 1 : 0;
    return StatusSuccess;
}

int32_t ReadLength(std::string_view text, LengthValue* out) {
    if (IsMissing(text) || !out) return StatusMissingArgument;
    std::string_view rest = SkipLeadingBlanks(text);
    if (rest.empty()) return StatusSuccess;
    size_t numberEnd = rest.size();
    while (numberEnd > 0 && !IsDigit(rest[numberEnd - 1])) --numberEnd;
    std::string_view number = rest.substr(0, numberEnd);
    std::string_view unitText = rest.substr(numberEnd);
    // Blanks may follow a number without a unit, but never surround a unit.
    if (!number.empty() && TrimBlanks(unitText).empty()) unitText = {};

    LengthUnit unit = kUnitNone;
    uint32_t isPercent = 0;
    if (!unitText.empty()) {
        bool known = false;
        for (const UnitName& name : kUnitNames) {
            if (EqualsCaseless(unitText, name.text)) {
                unit = name.unit;
                isPercent = name.isPercent;
                known = true;
                break;
            }
        }
        if (!known) return StatusUnclaimedAttribute;
    }
    // Written only once the unit is known, so an unknown unit leaves *out as it was. The specified
    // field is not set here.
    out->unit = unit;
    out->value = ReadDecimalPrefix(number);
    out->isPercent = isPercent;
    return StatusSuccess;
}

int32_t ReadLengthList(std::string_view text, LengthList* list) {
    if (IsMissing(text) || !list) return StatusMissingArgument;
    if (!CommasWellPlaced(text)) return StatusBadValue;
    // Allocated before the old entries are released, so exhaustion or a misplaced comma keeps the
    // former list. A text without tokens ends as an empty list with room for 10.
    auto* entries = static_cast<LengthValue*>(BASALT_ALLOC_ZEROED(kLengthListFirst, sizeof(LengthValue)));
    if (!entries) return StatusNoMemory;
    ReleaseLengthList(list);
    list->entries = entries;
    list->capacity = kLengthListFirst;

    return ForEachToken(text, IsBlankOrComma, [list](std::string_view token) -> int32_t {
        // Zeroed because ReadLength does not set every field, and the whole record is copied into
        // the list.
        LengthValue length{};
        int32_t status = ReadLength(token, &length);
        return status != StatusSuccess ? status : AppendLength(list, length);
    });
}

int32_t ReadAngle(std::string_view text, AngleValue* out) {
    if (IsMissing(text) || !out) return StatusMissingArgument;
    std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) return StatusBadValue;
    size_t end = 0;
    bool point = false;
    bool digit = false;
    for (; end < trimmed.size(); ++end) {
        char c = trimmed[end];
        if (IsDigit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            // A second point ends the number and becomes part of the unit text, which then matches
            // nothing.
            point = true;
        } else if (!(c == '-' && end == 0)) {
            break;
        }
    }
    if (!digit) return StatusBadValue;
    uint32_t unit = kAngleDegree;
    std::string_view unitText = trimmed.substr(end);
    // "45.5grad" splits at 4 into "45.5" and "grad". The lookup trims its text, so "45 deg" is
    // accepted too, while "1e2" leaves "e2" and is refused.
    if (!unitText.empty() && LookupKeyword(unitText, kAngleUnits, &unit) != StatusSuccess) return StatusBadValue;
    out->value = ReadDecimalPrefix(trimmed.substr(0, end));
    out->unit = unit;
    return StatusSuccess;
}

int32_t ExtractReference(std::string_view text, char** out) {
    if (IsMissing(text) || !out) return StatusMissingArgument;
    std::string_view rest = SkipLeadingBlanks(text);
    // "grad1) black" gives "grad1". Since the last parenthesis counts, an earlier one stays in the
    // id: "a)b)" gives "a)b".
    size_t close = rest.rfind(')');
    if (close == std::string_view::npos || close == 0) return StatusBadValue;
    return StoreOwnedText(out, rest.substr(0, close));
}

int32_t CopyText(std::string_view text, bool trim, char** out) {
    if (IsMissing(text) || !out) return StatusMissingArgument;
    if (trim) return TrimCopy(text, out);
    // Without trimming, an empty text is a valid value and is stored as an empty string.
    return StoreOwnedText(out, text);
}

int32_t CopyId(std::string_view text, bool dropHash, char** out) {
    if (IsMissing(text) || !out) return StatusMissingArgument;
    // One "#" is removed at most: "##a" becomes "#a".
    if (dropHash && !text.empty() && text[0] == '#') text.remove_prefix(1);
    return StoreOwnedText(out, text);
}

// The conversion is done in place, and a second call leaves the value alone, since the unit and
// percent mark are cleared at the end.
int32_t ResolveLength(LengthValue* length, bool vertical, int32_t percentMode, int32_t exBase, int32_t viewportWidth,
                      int32_t viewportHeight) {
    if (!length) return StatusMissingArgument;
    const int32_t dpi = ScreenDpi(vertical);
    double value = length->value;
    // Tested before the unit, because a percentage carries kUnitNone and would otherwise keep its
    // bare number.
    if (length->isPercent == 1) {
        if (percentMode != 0) {
            value = value * (vertical ? viewportHeight : viewportWidth) / 100.0;
        } else {
            double w = viewportWidth;
            double h = viewportHeight;
            // A viewport of 300 by 400 has a normalised diagonal of about 353.55, so 10% becomes
            // about 35.36.
            value = value * std::sqrt((w * w + h * h) / 2.0) / 100.0;
        }
    } else {
        switch (length->unit) {
            case kUnitInch: value = value * dpi; break;
            // The factor is whole-number arithmetic: 96 dpi gives 16, and 100 dpi gives 16 as
            // well, where the pica line below gives 16.67. Reordering the terms would change the
            // results.
            case kUnitEm: value = value * (dpi * 12 / 72); break;
            case kUnitEx: value = value * exBase * 0.5; break;
            case kUnitPica: value = value * 12.0 * dpi / 72.0; break;
            // At 96 dpi, 72pt, 1in and 2.54cm all come to 96.
            case kUnitPoint: value = value * dpi / 72.0; break;
            case kUnitCentimetre: value = value / 2.54 * dpi; break;
            case kUnitMillimetre: value = value / 25.4 * dpi; break;
            default: break;  // px, plain numbers and the unset markers keep their value
        }
    }
    length->value = value;
    length->unit = kUnitNone;
    length->isPercent = 0;
    return StatusSuccess;
}
