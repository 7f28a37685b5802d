// Readers of the SVG font kinds. They record the font description as
// written; nothing here matches glyphs to text.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/properties.h"
#include "model/values.h"
#include "svgflt/status.h"

#include <iterator>

namespace {

constexpr std::string_view kOrientationKeywords[] = {"h", "v"};
constexpr std::string_view kArabicFormKeywords[] = {"initial", "medial", "terminal", "isolated"};
constexpr uint32_t kFontChain = kFullChain & ~kChainEvents;

// Plain-number attributes by caseless name; the own bit is the table index
// plus firstBit. -775 when the name is not in the table.
int32_t ReadNumberTable(ReaderState& state, std::string_view name, std::string_view value,
                        const std::string_view* names, double* const* fields, size_t count, uint32_t firstBit) {
    int32_t index = FindName(name, names, count, Match::Caseless);
    if (index < 0) return StatusUnclaimedAttribute;
    return ReadOwnNumber(state, firstBit + static_cast<uint32_t>(index), value, fields[index]);
}

constexpr std::string_view kGlyphMetricNames[] = {"horiz-adv-x", "vert-origin-x", "vert-origin-y", "vert-adv-y"};

template <typename Record>
int32_t ReadGlyphMetrics(ReaderState& state, Record* record, std::string_view name, std::string_view value,
                         uint32_t firstBit) {
    double* const fields[] = {&record->horizAdvX, &record->vertOriginX, &record->vertOriginY, &record->vertAdvY};
    return ReadNumberTable(state, name, value, kGlyphMetricNames, fields, std::size(fields), firstBit);
}

// The numeric descriptors of font-face, in record order.
constexpr std::string_view kFontFaceDescriptorNames[] = {
    "stemv",        "stemh",          "accent-height",  "cap-height",     "ascent",
    "descent",      "slope",          "units-per-em",   "x-height",       "ideographic",
    "alphabetic",   "mathematical",   "hanging",        "v-ideographic",  "v-alphabetic",
    "v-mathematical", "v-hanging",    "underline-position", "underline-thickness", "strikethrough-position",
    "strikethrough-thickness", "overline-position", "overline-thickness",
};
static_assert(std::size(kFontFaceDescriptorNames) == kFontFaceDescriptorCount, "one name per descriptor");
static_assert(kFontFaceDescriptorNames[kFontFaceUnitsPerEm] == "units-per-em", "units-per-em index");

constexpr std::string_view kDefaultPanose = "0 0 0 0 0 0 0 0 0 0";
constexpr std::string_view kDefaultUnicodeRange = "U+0-10FFFF";

}  // namespace

int32_t ReadFontElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementFont, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<FontRecord>(state);
    constexpr std::string_view kNames[] = {"horiz-origin-x", "horiz-origin-y", "horiz-adv-x",
                                           "vert-adv-y",     "vert-origin-x",  "vert-origin-y"};
    double* const fields[] = {&record->horizOriginX, &record->horizOriginY, &record->horizAdvX,
                              &record->vertAdvY,     &record->vertOriginX,  &record->vertOriginY};
    constexpr uint32_t kHorizAdvXBit = 2;
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        if (HasPrefix(name, "fullFontName") || HasPrefix(name, "fontVariant") || HasPrefix(name, "fontWeight"))
            return StatusSuccess;
        ConditionalFields conditional{nullptr, nullptr, &record->externalResourcesRequired};
        result = ReadConditionalAndStyle(state, name, value, conditional, Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        result = ReadNumberTable(state, name, value, kNames, fields, std::size(kNames), 0);
        if (result != StatusUnclaimedAttribute) return result;
        return OfferToChainOrIgnore(state, &record->properties, name, value, kFontChain);
    });
    if (status != StatusSuccess) return status;
    status = RunCascade(state, &record->properties);
    if (!OwnWasRead(state, kHorizAdvXBit)) record->horizAdvX = 1.0;
    return status;
}

int32_t ReadGlyphElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementGlyph, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<GlyphRecord>(state);
    enum : uint32_t { kUnicode, kGlyphName, kD, kOrientation, kArabicForm, kLang, kFirstMetric };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        result = ReadStyleAttributes(state, name, value);
        if (result != StatusUnclaimedAttribute) return result;
        // A glyph for a blank keeps its blank.
        if (name == "unicode") return ReadOwnText(state, kUnicode, value, false, &record->unicode);
        if (name == "glyph-name") return ReadOwnNameList(state, kGlyphName, value, &record->glyphName);
        if (name == "d") return ReadOwnValue(state, kD, value, &record->path, ReadPathData);
        if (EqualsCaseless(name, "orientation"))
            return ReadOwnKeyword(state, kOrientation, value, kOrientationKeywords, &record->orientation);
        if (EqualsCaseless(name, "arabic-form"))
            return ReadOwnKeyword(state, kArabicForm, value, kArabicFormKeywords, &record->arabicForm);
        if (name == "lang") return ReadOwnNameList(state, kLang, value, &record->lang);
        result = ReadGlyphMetrics(state, record, name, value, kFirstMetric);
        if (result != StatusUnclaimedAttribute) return result;
        return OfferToChainOrIgnore(state, &record->properties, name, value, kFontChain);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

int32_t ReadMissingGlyphElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementMissingGlyph, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<MissingGlyphRecord>(state);
    enum : uint32_t { kD, kFirstMetric };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        result = ReadStyleAttributes(state, name, value);
        if (result != StatusUnclaimedAttribute) return result;
        if (name == "d") return ReadOwnValue(state, kD, value, &record->path, ReadPathData);
        result = ReadGlyphMetrics(state, record, name, value, kFirstMetric);
        if (result != StatusUnclaimedAttribute) return result;
        return OfferToChainOrIgnore(state, &record->properties, name, value, kFontChain);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

namespace {

int32_t ReadKernKind(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kind, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<KernRecord>(state);
    constexpr std::string_view kNames[] = {"u1", "g1", "u2", "g2"};
    char** lists[] = {&record->u1, &record->g1, &record->u2, &record->g2};
    constexpr uint32_t kKBit = 4;
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        int32_t index = FindName(name, kNames, Match::Exact);
        if (index >= 0) return ReadOwnNameList(state, static_cast<uint32_t>(index), value, lists[index]);
        if (name == "k") return ReadOwnNumber(state, kKBit, value, &record->k);
        return StatusUnclaimedAttribute;
    });
    if (status != StatusSuccess) return status;
    return OwnWasRead(state, kKBit) ? StatusSuccess : MissingAttribute(state, "k");
}

}  // namespace

int32_t ReadHkernElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadKernKind(context, element, kElementHkern);
}

int32_t ReadVkernElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadKernKind(context, element, kElementVkern);
}

int32_t ReadFontFaceElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementFontFace, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<FontFaceRecord>(state);
    status = StoreOwnedText(&record->panose1, kDefaultPanose);
    if (status == StatusSuccess) status = StoreOwnedText(&record->unicodeRange, kDefaultUnicodeRange);
    if (status != StatusSuccess) return status;
    enum : uint32_t {
        kFamily = kFontFaceDescriptorCount,
        kStyle,
        kVariant,
        kWeight,
        kStretch,
        kSize,
        kUnicodeRange,
        kPanose,
        kWidths,
        kBbox,
    };
    double* descriptors[kFontFaceDescriptorCount];
    for (uint32_t i = 0; i < kFontFaceDescriptorCount; ++i) descriptors[i] = &record->descriptors[i];
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        if (EqualsCaseless(name, "font-family")) return ReadOwnText(state, kFamily, value, true, &record->fontFamily);
        if (EqualsCaseless(name, "font-style"))
            return ReadOwnKeyword(state, kStyle, value, kFontStyleKeywords, &record->fontStyle);
        if (EqualsCaseless(name, "font-variant"))
            return ReadOwnKeyword(state, kVariant, value, kFontVariantKeywords, &record->fontVariant);
        if (EqualsCaseless(name, "font-weight"))
            return ReadOwnKeyword(state, kWeight, value, kFontWeightKeywords, &record->fontWeight);
        if (EqualsCaseless(name, "font-stretch"))
            return ReadOwnKeyword(state, kStretch, value, kFontStretchKeywords, &record->fontStretch);
        if (EqualsCaseless(name, "font-size")) return ReadOwnLength(state, kSize, value, &record->fontSize);
        if (name == "unicode-range") return ReadOwnNameList(state, kUnicodeRange, value, &record->unicodeRange);
        if (name == "panose-1") return ReadOwnNameList(state, kPanose, value, &record->panose1);
        if (EqualsCaseless(name, "widths")) return ReadOwnText(state, kWidths, value, true, &record->widths);
        if (EqualsCaseless(name, "bbox")) return ReadOwnText(state, kBbox, value, true, &record->bbox);
        return ReadNumberTable(state, name, value, kFontFaceDescriptorNames, descriptors, kFontFaceDescriptorCount, 0);
    });
    return status;
}

int32_t ReadFontFaceSrcElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementFontFaceSrc, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<BaseOnlyRecord>(state);
    return ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        return result != 0 ? result : StatusUnclaimedAttribute;
    });
}

namespace {

int32_t ReadFontFaceUriKind(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kind, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<FontFaceUriRecord>(state);
    return ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        result = ReadLinkAttributes(state, name, value, &record->xlink, &record->referencedId);
        return result != 0 ? result : StatusUnclaimedAttribute;
    });
}

int32_t ReadFontFaceNameKind(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind,
                             std::string_view valueName) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kind, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<FontFaceNameRecord>(state);
    return ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        if (name == valueName) return ReadOwnText(state, 0, value, false, &record->value);
        return StatusUnclaimedAttribute;
    });
}

}  // namespace

int32_t ReadFontFaceUriElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadFontFaceUriKind(context, element, kElementFontFaceUri);
}

int32_t ReadDefinitionSrcElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadFontFaceUriKind(context, element, kElementDefinitionSrc);
}

int32_t ReadFontFaceFormatElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadFontFaceNameKind(context, element, kElementFontFaceFormat, "string");
}

int32_t ReadFontFaceNameElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadFontFaceNameKind(context, element, kElementFontFaceName, "name");
}
