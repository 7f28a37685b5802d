// Small value readers shared by all attribute and property readers:
// trimming, the plain-number check, keyword lookup, numbers with an optional
// percent sign, lengths with units, length lists, angles, references and
// text copies, and the late conversion of a stored length to user units.
//
// Texts come in as string views; a view whose data() is null is a missing
// argument (-13). Owned strings are NUL-terminated Basalt blocks; a reader
// that stores into an owned-string field releases what the field held, and
// only does so once the new value is complete.
#ifndef SVGFLT_MODEL_VALUES_H
#define SVGFLT_MODEL_VALUES_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "svgflt/status.h"

// ---- Document versions ----

// The versions that names and values depend on; the document's version is
// compared with them for exact equality, as its version attribute gives it.
constexpr double kVersion10 = 1.0;
constexpr double kVersion11 = 1.1;

// ---- Characters ----

// Space, tab, LF and CR.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The separators of most value lists: a blank or a comma.
constexpr bool IsBlankOrComma(char c) { return IsBlank(c) || c == ','; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// text without the blanks at either end (no copy).
std::string_view TrimBlanks(std::string_view text);
// Whole-text comparison folding only A to Z. Inline: names are looked up
// among tables of keywords, most of another length.
bool EqualsCaselessSameSize(std::string_view a, std::string_view b);
inline bool EqualsCaseless(std::string_view a, std::string_view b) {
    return a.size() == b.size() && EqualsCaselessSameSize(a, b);
}
bool StartsWithCaseless(std::string_view text, std::string_view prefix);

// Calls visit(token) for each non-empty run of characters between
// separators, in order; the first status other than 1 ends the walk and is
// answered.
template <typename IsSeparator, typename Visit>
int32_t ForEachToken(std::string_view text, IsSeparator isSeparator, Visit&& visit) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !isSeparator(text[i])) ++i;
        if (i > start) {
            const int32_t status = visit(text.substr(start, i - start));
            if (status != StatusSuccess) return status;
        }
    }
    return StatusSuccess;
}

// ---- Owned strings ----

// Releases *field and sets it to null. Null field or *field are accepted.
void ReleaseOwnedText(char** field);
// Stores a fresh NUL-terminated copy of text into *field, releasing what it
// held before. -1 when memory is exhausted (*field then keeps its value).
int32_t StoreOwnedText(char** field, std::string_view text);
// A copy of source (null for null) into *field, which owns nothing yet.
// -1 when memory is exhausted (*field is then null).
int32_t CopyOwnedText(const char* source, char** field);

// The start value of a colour that every element takes over from its
// parent ("black"), held once for the process instead of copied into each
// element's record: a field may hold it as if it owned it, releasing it
// lets go without freeing and copying it copies the pointer.
char* SharedBlackText();

// ---- Value records ----

enum LengthUnit : uint32_t {
    kUnitInch = 0,
    kUnitEm = 1,
    kUnitEx = 2,
    kUnitPixel = 3,
    kUnitPica = 4,
    kUnitPoint = 5,
    kUnitCentimetre = 6,
    kUnitMillimetre = 7,
    kUnitNone = 8,  // a plain number in user units, or a percentage
};

struct LengthValue {
    uint32_t unit;       // LengthUnit
    double value;        // the number as written
    uint32_t isPercent;  // 1 only for "%"
    uint32_t specified;  // raised by the text position readers; untouched here
};

struct NumberOrPercent {
    double value;
    uint32_t isPercent;
};

enum AngleUnit : uint32_t { kAngleDegree = 0, kAngleGrad = 1, kAngleRadian = 2 };

struct AngleValue {
    double value;   // as written
    uint32_t unit;  // AngleUnit
};

// A list of lengths (stroke-dasharray): starts with 10 entries, grows by 20.
struct LengthList {
    uint32_t count;
    uint32_t capacity;
    LengthValue* entries;  // owned
};

// Releases the entries; count and capacity go back to 0.
void ReleaseLengthList(LengthList* list);
// Deep copy into an empty destination. -1 on exhaustion (destination empty).
int32_t CopyLengthList(const LengthList* source, LengthList* destination);

// ---- Readers ----

// An owned copy of text without its outer blanks into *out. -776 when
// nothing remains.
int32_t TrimCopy(std::string_view text, char** out);
// 1 when the trimmed text is digits with at most one "." and a "-" only in
// front, holding at least one digit; -776 otherwise.
int32_t IsPlainNumber(std::string_view text);
// Index of the trimmed text among the keywords, compared caseless; the
// first match wins. -776 when none matches.
int32_t LookupKeyword(std::string_view text, const std::string_view* keywords, size_t count, uint32_t* index);
template <size_t N>
int32_t LookupKeyword(std::string_view text, const std::string_view (&keywords)[N], uint32_t* index) {
    return LookupKeyword(text, keywords, N, index);
}
// A non-negative number with an optional "%" (document version, pathLength,
// rgb() components). -776 for anything else.
int32_t ReadNumberOrPercent(std::string_view text, NumberOrPercent* out);
// A number and a unit directly after its last digit. An empty or all-blank
// text answers 1 and leaves *out unchanged; an unknown unit answers -775.
int32_t ReadLength(std::string_view text, LengthValue* out);
// Lengths separated by blanks and commas, replacing what the list held.
// -776 for a misplaced comma; the first error of ReadLength is answered with
// the entries read before it kept.
int32_t ReadLengthList(std::string_view text, LengthList* list);
// A plain number followed by nothing, "deg", "grad" or "rad". -776 otherwise.
int32_t ReadAngle(std::string_view text, AngleValue* out);
// The text up to its last ")" (leading blanks skipped), as written after
// "url(#". -776 when no ")" follows the first character.
int32_t ExtractReference(std::string_view text, char** out);
// An owned copy of text, trimmed first when trim is set (-776 when nothing
// remains then).
int32_t CopyText(std::string_view text, bool trim, char** out);
// An owned copy of text, without a leading "#" when dropHash is set.
int32_t CopyId(std::string_view text, bool dropHash, char** out);

// Turns a stored length into user units at the screen's resolution: unit
// becomes kUnitNone and isPercent 0. Percentages take the viewport height
// (vertical) or width with a non-zero percentMode, else the viewport's
// normalised diagonal; "ex" is half of exBase (the font size in pixels).
int32_t ResolveLength(LengthValue* length, bool vertical, int32_t percentMode, int32_t exBase, int32_t viewportWidth,
                      int32_t viewportHeight);

#endif
