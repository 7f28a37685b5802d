// Readers of the SVG font kinds. They record the font description as
// written; nothing here matches glyphs to text.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/properties.h"
#include "model/values.h"
#include "svgflt/status.h"

#include <iterator>
#include <utility>

namespace {

// The keyword arrays go to ReadKeywordInto as template arguments, so they must keep static storage
// at namespace scope; an ordinary local array could not be passed that way.
constexpr std::string_view kOrientationKeywords[] = {"h", "v"};
constexpr std::string_view kArabicFormKeywords[] = {"initial", "medial", "terminal", "isolated"};
// Used by font, glyph and missing-glyph. Only the kChainEvents bits are cleared, so a group added
// to kFullChain later reaches these three kinds as well.
constexpr uint32_t kFontChain = kFullChain & ~kChainEvents;

// The metrics glyph and missing-glyph share, by caseless name.
template <typename Record>
constexpr std::array<AttributeTest<Record>, 4> GlyphMetricTests() {
    // The outer braces are for std::array and the inner ones for the array inside it. A fifth test
    // needs the size in the return type raised too, or the code does not compile. Record must have
    // all four members under these names, since the tests are built from member pointers.
    return {{Once<Record>("horiz-adv-x", Match::Caseless, ReadNumberInto<&Record::horizAdvX>),
             Once<Record>("vert-origin-x", Match::Caseless, ReadNumberInto<&Record::vertOriginX>),
             Once<Record>("vert-origin-y", Match::Caseless, ReadNumberInto<&Record::vertOriginY>),
             Once<Record>("vert-adv-y", Match::Caseless, ReadNumberInto<&Record::vertAdvY>)}};
}

// The numeric descriptors of font-face, in record order.
constexpr std::string_view kFontFaceDescriptorNames[] = {
    "stemv",        "stemh",          "accent-height",  "cap-height",     "ascent",
    "descent",      "slope",          "units-per-em",   "x-height",       "ideographic",
    "alphabetic",   "mathematical",   "hanging",        "v-ideographic",  "v-alphabetic",
    "v-mathematical", "v-hanging",    "underline-position", "underline-thickness", "strikethrough-position",
    "strikethrough-thickness", "overline-position", "overline-thickness",
};
// DescriptorTests walks the indices 0 to kFontFaceDescriptorCount - 1. With fewer names it would
// index past the end of the list, and with more the last names would get no test.
static_assert(std::size(kFontFaceDescriptorNames) == kFontFaceDescriptorCount, "one name per descriptor");
// The position in the list is also the slot in FontFaceRecord::descriptors, and units-per-em is
// slot 7. Only this one position is checked: two other names swapped by mistake would still
// compile, and each value would land in the other's slot.
static_assert(kFontFaceDescriptorNames[kFontFaceUnitsPerEm] == "units-per-em", "units-per-em index");

constexpr std::string_view kDefaultPanose = "0 0 0 0 0 0 0 0 0 0";
constexpr std::string_view kDefaultUnicodeRange = "U+0-10FFFF";

// ---- font ----

constexpr auto kFontTests = Tests<FontRecord>(
    BaseCoreTests<FontRecord>(),
    // Editors' own attributes.
    Ignored<FontRecord>("fullFontName", Match::Prefix), Ignored<FontRecord>("fontVariant", Match::Prefix),
    Ignored<FontRecord>("fontWeight", Match::Prefix), ExternalResourcesTest<FontRecord>(),
    StyleTests<FontRecord>(),
    Once<FontRecord>("horiz-origin-x", Match::Caseless, ReadNumberInto<&FontRecord::horizOriginX>),
    Once<FontRecord>("horiz-origin-y", Match::Caseless, ReadNumberInto<&FontRecord::horizOriginY>),
    Once<FontRecord>("horiz-adv-x", Match::Caseless, ReadNumberInto<&FontRecord::horizAdvX>),
    Once<FontRecord>("vert-adv-y", Match::Caseless, ReadNumberInto<&FontRecord::vertAdvY>),
    Once<FontRecord>("vert-origin-x", Match::Caseless, ReadNumberInto<&FontRecord::vertOriginX>),
    Once<FontRecord>("vert-origin-y", Match::Caseless, ReadNumberInto<&FontRecord::vertOriginY>),
    ChainTest<FontRecord, kFontChain>());

// A font advances by one unit unless it says otherwise.
int32_t FinishFont(ReaderState& state, FontRecord& record, int32_t status) {
    // After a failed read neither the cascade nor the default below is applied.
    if (status != StatusSuccess) return status;
    // The status is kept rather than tested here, so the default advance is set even when the
    // cascade fails, and the failure is still returned.
    status = RunCascade(state, &record.properties);
    // Asks whether the attribute was read, not what it holds: horiz-adv-x="0" keeps 0, and only a
    // font without the attribute gets 1. The name must stay the one used in kFontTests.
    if (!WasRead(state, kFontTests, "horiz-adv-x")) record.horizAdvX = 1.0;
    return status;
}

// ---- glyph, missing-glyph ----

constexpr auto kGlyphTests = Tests<GlyphRecord>(
    BaseCoreTests<GlyphRecord>(), StyleTests<GlyphRecord>(),
    // A glyph for a blank keeps its blank.
    Once<GlyphRecord>("unicode", Match::Exact, ReadRawTextInto<&GlyphRecord::unicode>),
    Once<GlyphRecord>("glyph-name", Match::Exact, ReadNameListInto<&GlyphRecord::glyphName>),
    Once<GlyphRecord>("d", Match::Exact, ReadInto<&GlyphRecord::path, ReadPathData>),
    Once<GlyphRecord>("orientation", Match::Caseless,
                      ReadKeywordInto<&GlyphRecord::orientation, kOrientationKeywords>),
    Once<GlyphRecord>("arabic-form", Match::Caseless, ReadKeywordInto<&GlyphRecord::arabicForm, kArabicFormKeywords>),
    Once<GlyphRecord>("lang", Match::Exact, ReadNameListInto<&GlyphRecord::lang>), GlyphMetricTests<GlyphRecord>(),
    ChainTest<GlyphRecord, kFontChain>());

// The glyph table without unicode, glyph-name, orientation, arabic-form and lang. The metrics come
// from the same GlyphMetricTests, so a change there alters both kinds.
constexpr auto kMissingGlyphTests = Tests<MissingGlyphRecord>(
    BaseCoreTests<MissingGlyphRecord>(), StyleTests<MissingGlyphRecord>(),
    Once<MissingGlyphRecord>("d", Match::Exact, ReadInto<&MissingGlyphRecord::path, ReadPathData>),
    GlyphMetricTests<MissingGlyphRecord>(), ChainTest<MissingGlyphRecord, kFontChain>());

// ---- hkern, vkern ----

constexpr auto kKernTests = Tests<KernRecord>(
    BaseCoreTests<KernRecord>(), Once<KernRecord>("u1", Match::Exact, ReadNameListInto<&KernRecord::u1>),
    Once<KernRecord>("g1", Match::Exact, ReadNameListInto<&KernRecord::g1>),
    Once<KernRecord>("u2", Match::Exact, ReadNameListInto<&KernRecord::u2>),
    Once<KernRecord>("g2", Match::Exact, ReadNameListInto<&KernRecord::g2>),
    Once<KernRecord>("k", Match::Exact, ReadNumberInto<&KernRecord::k>));

// Serves hkern and vkern alike. The record is not needed because only the presence of k is
// checked, and no cascade runs because kKernTests has no style or chain tests.
int32_t FinishKern(ReaderState& state, KernRecord&, int32_t status) {
    // An earlier failure is reported as it is, ahead of a missing k.
    if (status != StatusSuccess) return status;
    // Only k is required; u1, g1, u2 and g2 may all be absent without an error here. A written
    // k="0" counts as present.
    return WasRead(state, kKernTests, "k") ? StatusSuccess : MissingAttribute(state, "k");
}

// ---- font-face and its parts ----

int32_t StartFontFace(ReaderState&, FontFaceRecord& record) {
    // Both texts are set in the start hook, before the attributes, so an element without panose-1
    // or unicode-range still has a value in each field. The attribute tests write to these same
    // fields. If the first text cannot be stored, the second is not tried and the element starts
    // with that error.
    int32_t status = StoreOwnedText(&record.panose1, kDefaultPanose);
    return status != StatusSuccess ? status : StoreOwnedText(&record.unicodeRange, kDefaultUnicodeRange);
}

// Index is fixed at compile time, so each descriptor has a reader of its own and the attribute
// name can be ignored. For example, units-per-em is read by ReadDescriptor<7>, which writes
// descriptors[7].
template <size_t Index>
int32_t ReadDescriptor(ReaderState&, FontFaceRecord& record, std::string_view, std::string_view value) {
    return ReadPlainDouble(value, &record.descriptors[Index]);
}
// Expands the index pack into one test per descriptor name, pairing name number Index with
// ReadDescriptor<Index>. The argument carries no data; it only lets the compiler deduce the
// indices.
template <size_t... Index>
constexpr std::array<AttributeTest<FontFaceRecord>, sizeof...(Index)> DescriptorTests(std::index_sequence<Index...>) {
    return {{Once<FontFaceRecord>(kFontFaceDescriptorNames[Index], Match::Caseless, ReadDescriptor<Index>)...}};
}

// There are no style or chain tests here: font-family, font-weight and the like describe the face
// and go into fields of FontFaceRecord, not into cascaded properties. That is why the reader of
// font-face has no finish hook.
constexpr auto kFontFaceTests = Tests<FontFaceRecord>(
    BaseCoreTests<FontFaceRecord>(),
    Once<FontFaceRecord>("font-family", Match::Caseless, ReadTrimmedTextInto<&FontFaceRecord::fontFamily>),
    Once<FontFaceRecord>("font-style", Match::Caseless, ReadKeywordInto<&FontFaceRecord::fontStyle, kFontStyleKeywords>),
    Once<FontFaceRecord>("font-variant", Match::Caseless,
                         ReadKeywordInto<&FontFaceRecord::fontVariant, kFontVariantKeywords>),
    Once<FontFaceRecord>("font-weight", Match::Caseless,
                         ReadKeywordInto<&FontFaceRecord::fontWeight, kFontWeightKeywords>),
    Once<FontFaceRecord>("font-stretch", Match::Caseless,
                         ReadKeywordInto<&FontFaceRecord::fontStretch, kFontStretchKeywords>),
    Once<FontFaceRecord>("font-size", Match::Caseless, ReadLengthInto<&FontFaceRecord::fontSize>),
    Once<FontFaceRecord>("unicode-range", Match::Exact, ReadNameListInto<&FontFaceRecord::unicodeRange>),
    Once<FontFaceRecord>("panose-1", Match::Exact, ReadNameListInto<&FontFaceRecord::panose1>),
    Once<FontFaceRecord>("widths", Match::Caseless, ReadTrimmedTextInto<&FontFaceRecord::widths>),
    Once<FontFaceRecord>("bbox", Match::Caseless, ReadTrimmedTextInto<&FontFaceRecord::bbox>),
    DescriptorTests(std::make_index_sequence<kFontFaceDescriptorCount>()));

// Takes the base attributes and nothing of its own.
constexpr auto kFontFaceSrcTests = Tests<BaseOnlyRecord>(BaseCoreTests<BaseOnlyRecord>());
// Shared by font-face-uri and definition-src, so a test added here applies to both.
constexpr auto kFontFaceUriTests = Tests<FontFaceUriRecord>(BaseCoreTests<FontFaceUriRecord>(),
                                                            LinkTests<FontFaceUriRecord>());
// This table and the next fill the same field, FontFaceNameRecord::value, and differ only in the
// attribute they take it from: string here, name there. Both take the text raw, as glyph does for
// unicode.
constexpr auto kFontFaceFormatTests = Tests<FontFaceNameRecord>(
    BaseCoreTests<FontFaceNameRecord>(),
    Once<FontFaceNameRecord>("string", Match::Exact, ReadRawTextInto<&FontFaceNameRecord::value>));
constexpr auto kFontFaceNameTests = Tests<FontFaceNameRecord>(
    BaseCoreTests<FontFaceNameRecord>(),
    Once<FontFaceNameRecord>("name", Match::Exact, ReadRawTextInto<&FontFaceNameRecord::value>));

}  // namespace

// FinishFont runs the cascade itself, so CascadeOnSuccess is not passed as well.
int32_t ReadFontElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementFont, kFontTests, {nullptr, FinishFont});
}

int32_t ReadGlyphElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementGlyph, kGlyphTests, {nullptr, CascadeOnSuccess<GlyphRecord>});
}

int32_t ReadMissingGlyphElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementMissingGlyph, kMissingGlyphTests,
                           {nullptr, CascadeOnSuccess<MissingGlyphRecord>});
}

// Differs from the vkern reader only in the element kind; the direction of the kerning is not
// stored by the tests or by FinishKern.
int32_t ReadHkernElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementHkern, kKernTests, {nullptr, FinishKern});
}

int32_t ReadVkernElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementVkern, kKernTests, {nullptr, FinishKern});
}

// The one font reader with a start hook, which puts the default texts in place before any
// attribute can replace them.
int32_t ReadFontFaceElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementFontFace, kFontFaceTests, {StartFontFace, nullptr});
}

int32_t ReadFontFaceSrcElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementFontFaceSrc, kFontFaceSrcTests);
}

int32_t ReadFontFaceUriElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementFontFaceUri, kFontFaceUriTests);
}

// Stored in a FontFaceUriRecord like font-face-uri, so the element kind is what tells the two
// apart.
int32_t ReadDefinitionSrcElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementDefinitionSrc, kFontFaceUriTests);
}

int32_t ReadFontFaceFormatElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementFontFaceFormat, kFontFaceFormatTests);
}

int32_t ReadFontFaceNameElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementFontFaceName, kFontFaceNameTests);
}
