// Readers of linearGradient, radialGradient, stop, pattern and image.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/url.h"
#include "model/values.h"
#include "svgflt/status.h"

namespace {

// Shared by gradientUnits, patternUnits and patternContentUnits, so a change to the list or its
// order affects gradients and patterns together.
constexpr std::string_view kUnitsKeywords[] = {"userSpaceOnUse", "objectBoundingBox"};
constexpr std::string_view kSpreadMethodKeywords[] = {"pad", "reflect", "repeat"};

// The colour group is read only under version 1.1; the stop group always.
template <typename Record>
int32_t ReadGradientChain(ReaderState& state, Record& record, std::string_view name, std::string_view value) {
    // The mask is worked out for each attribute because the version is known only at run time,
    // while ChainTest takes its mask as a template argument. Version 1.1 gives kChainColour |
    // kChainStop, any other version kChainStop alone.
    const uint32_t groups = (state.context->version == kVersion11 ? kChainColour : 0u) | kChainStop;
    return OfferToChainOrIgnore(state, &record.properties, name, value, groups);
}
// Match::Any accepts whatever name gets this far, so the test stands last in each table that uses
// it; placed earlier it would stand in the way of the named tests after it. It is repeatable
// because many different attributes pass through this one entry.
template <typename Record>
constexpr AttributeTest<Record> GradientChainTest() {
    return Repeatable<Record>("", Match::Any, ReadGradientChain<Record>);
}

// The tests both gradient kinds run before their geometry.
template <typename Record>
constexpr auto GradientTests() {
    // Record needs gradientUnits and gradientTransform members. spreadMethod is also common to
    // both gradients but is listed in each table after the geometry, so a change to it has to be
    // made twice.
    return Tests<Record>(BaseCoreTests<Record>(), LinkTests<Record>(), ExternalResourcesTest<Record>(),
                         StyleTests<Record>(),
                         Once<Record>("gradientUnits", Match::Exact,
                                      ReadKeywordInto<&Record::gradientUnits, kUnitsKeywords>),
                         Once<Record>("gradientTransform", Match::Exact,
                                      ReadInto<&Record::gradientTransform, ReadTransformList>));
}

constexpr auto kLinearGradientTests = Tests<LinearGradientRecord>(
    GradientTests<LinearGradientRecord>(),
    Once<LinearGradientRecord>("x1", Match::Exact, ReadLengthInto<&LinearGradientRecord::x1>),
    Once<LinearGradientRecord>("y1", Match::Exact, ReadLengthInto<&LinearGradientRecord::y1>),
    Once<LinearGradientRecord>("x2", Match::Exact, ReadLengthInto<&LinearGradientRecord::x2>),
    Once<LinearGradientRecord>("y2", Match::Exact, ReadLengthInto<&LinearGradientRecord::y2>),
    Once<LinearGradientRecord>("spreadMethod", Match::Exact,
                               ReadKeywordInto<&LinearGradientRecord::spreadMethod, kSpreadMethodKeywords>),
    GradientChainTest<LinearGradientRecord>());

// FinishRadialGradient looks up fx and fy in this table, so the names here and there must change
// together.
constexpr auto kRadialGradientTests = Tests<RadialGradientRecord>(
    GradientTests<RadialGradientRecord>(),
    Once<RadialGradientRecord>("cx", Match::Exact, ReadLengthInto<&RadialGradientRecord::cx>),
    Once<RadialGradientRecord>("cy", Match::Exact, ReadLengthInto<&RadialGradientRecord::cy>),
    Once<RadialGradientRecord>("r", Match::Exact, ReadLengthInto<&RadialGradientRecord::r>),
    Once<RadialGradientRecord>("fx", Match::Exact, ReadLengthInto<&RadialGradientRecord::fx>),
    Once<RadialGradientRecord>("fy", Match::Exact, ReadLengthInto<&RadialGradientRecord::fy>),
    Once<RadialGradientRecord>("spreadMethod", Match::Exact,
                               ReadKeywordInto<&RadialGradientRecord::spreadMethod, kSpreadMethodKeywords>),
    GradientChainTest<RadialGradientRecord>());

// The focal point is the centre unless it is given itself (both start at
// the same default).
int32_t FinishRadialGradient(ReaderState& state, RadialGradientRecord& record, int32_t status) {
    // After a failure the focal point is left as it was and no cascade runs.
    if (status != StatusSuccess) return status;
    // Done once all attributes are in, so it does not matter in which order they were written.
    // Each axis is decided on its own: cx="40" cy="60" fx="10" gives a focal point of 10, 60.
    // WasRead is used instead of a comparison with the default, so an fx that happens to equal the
    // default is still kept.
    if (!WasRead(state, kRadialGradientTests, "fx")) record.fx = record.cx;
    if (!WasRead(state, kRadialGradientTests, "fy")) record.fy = record.cy;
    return RunCascade(state, &record.properties);
}

// Uses the same chain test as the gradients, so a stop also takes the colour group only under
// version 1.1.
constexpr auto kStopTests = Tests<StopRecord>(
    BaseCoreTests<StopRecord>(), StyleTests<StopRecord>(),
    Once<StopRecord>("offset", Match::Exact, ReadLengthInto<&StopRecord::offset>), GradientChainTest<StopRecord>());

// Differs from FinishImage in its order of errors: a failed attribute is returned at once, even if
// offset is missing too.
int32_t FinishStop(ReaderState& state, StopRecord& record, int32_t status) {
    if (status != StatusSuccess) return status;
    status = RunCascade(state, &record.properties);
    // A missing offset replaces whatever status the cascade gave; with offset present, the
    // cascade's status is the result. Presence is what counts, so offset="0" passes.
    return WasRead(state, kStopTests, "offset") ? status : MissingAttribute(state, "offset");
}

// FinishPattern looks up width and height here by name. Unlike the gradients, a pattern takes the
// conditional tests, and its chain mask is fixed for all versions, with the document events added
// to the full chain.
constexpr auto kPatternTests = Tests<PatternRecord>(
    CoreTests<PatternRecord>(), LinkTests<PatternRecord>(), ConditionalTests<PatternRecord>(),
    StyleTests<PatternRecord>(),
    Once<PatternRecord>("viewBox", Match::Exact, ReadInto<&PatternRecord::viewBox, ReadViewBox>),
    Once<PatternRecord>("preserveAspectRatio", Match::Exact,
                        ReadInto<&PatternRecord::preserveAspectRatio, ReadAspectRatio>),
    Once<PatternRecord>("patternUnits", Match::Exact, ReadKeywordInto<&PatternRecord::patternUnits, kUnitsKeywords>),
    Once<PatternRecord>("patternContentUnits", Match::Exact,
                        ReadKeywordInto<&PatternRecord::patternContentUnits, kUnitsKeywords>),
    Once<PatternRecord>("patternTransform", Match::Exact,
                        ReadInto<&PatternRecord::patternTransform, ReadTransformList>),
    Once<PatternRecord>("x", Match::Exact, ReadLengthInto<&PatternRecord::x>),
    Once<PatternRecord>("y", Match::Exact, ReadLengthInto<&PatternRecord::y>),
    Once<PatternRecord>("width", Match::Exact, ReadLengthInto<&PatternRecord::width>),
    Once<PatternRecord>("height", Match::Exact, ReadLengthInto<&PatternRecord::height>),
    ChainTest<PatternRecord, kFullChain | kChainDocumentEvents>());

// A pattern needs a size of its own or another pattern to take it from.
int32_t FinishPattern(ReaderState& state, PatternRecord& record, int32_t status) {
    // A failed attribute is reported ahead of a missing size.
    if (status != StatusSuccess) return status;
    status = RunCascade(state, &record.properties);
    // Both are needed: a width without a height does not count as a size.
    const bool sized = WasRead(state, kPatternTests, "width") && WasRead(state, kPatternTests, "height");
    // The || binds before the ?:, so this reads as (sized or href) ? status : error. A pattern
    // with only a width and no href is refused, while one with only an href passes. Whether the
    // href leads to a pattern that has a size is not checked here.
    return sized || SharedWasRead(state, kOnceHref) ? status : MissingAttribute(state, "width and height, or xlink:href");
}

// ---- image ----

// The image keeps its own copy of the id beside the id table's.
int32_t ReadImageId(ReaderState& state, ImageRecord& record, std::string_view, std::string_view value) {
    // The copy is made first, so an id that could not be stored is not registered either.
    int32_t status = StoreOwnedText(&record.idText, value);
    return status != StatusSuccess ? status : RegisterElementId(state, value);
}

// The xlink: set, then href, whose value is either embedded data or a
// reference.
int32_t ReadImageXlink(ReaderState& state, ImageRecord& record, std::string_view name, std::string_view value) {
    // Drops the six characters of "xlink:", so "xlink:href" leaves "href". The prefix match in
    // kImageTests guarantees that they are there; with a shorter name substr would throw.
    const std::string_view rest = name.substr(6);
    int32_t status = ReadXLinkAttribute(state, rest, value, &record.xlink);
    // ReadXLinkAttribute has the first say, and its result stands unless it declines the name with
    // kNotMine. Of the declined names only href, in any case, is handled below; the others pass
    // kNotMine on to the caller.
    if (status != kNotMine || !EqualsCaseless(rest, "href")) return status;
    // The test for "xlink:" is repeatable, since one prefix covers several attributes, so the
    // table cannot refuse a second href. That is done here with kOnceHref, the same mark
    // FinishImage asks about.
    status = TakeOnce(state, kOnceHref);
    if (status != StatusSuccess) return status;
    // Needed only as a place for ReadHrefData to write to; the flags are dropped on return.
    uint32_t hrefFlags = 0;
    return ReadHrefData(value, &record, &hrefFlags);
}

// The groups are listed one by one instead of being taken from kFullChain, so a group added there
// does not reach images. kChainPaint, which a path takes, is not among them.
constexpr uint32_t kImageChain =
    kChainEvents | kChainColour | kChainGeneral | kChainColorProfile | kChainClipOverflow;

// The id has its own test here, in place of the shared core tests, so that ReadImageId can keep
// the copy. The "xml:" and "xmlns:" prefixes cannot take each other's names, because the colon
// falls in a different place: "xmlns:xlink" does not start with "xml:".
constexpr auto kImageTests = Tests<ImageRecord>(
    Once<ImageRecord>("id", Match::Caseless, ReadImageId),
    Ignored<ImageRecord>("a:adobe-blending-mode", Match::Prefix),
    Ignored<ImageRecord>("a:adobe-opacity-share", Match::Prefix),
    Repeatable<ImageRecord>("xml:", Match::Prefix, ReadXmlNames<ImageRecord>),
    Repeatable<ImageRecord>("xlink:", Match::Prefix, ReadImageXlink),
    Repeatable<ImageRecord>("xmlns:", Match::Prefix, ReadXmlnsNames<ImageRecord>), ConditionalTests<ImageRecord>(),
    StyleTests<ImageRecord>(), TransformTest<ImageRecord>(),
    Once<ImageRecord>("preserveAspectRatio", Match::Exact,
                      ReadInto<&ImageRecord::preserveAspectRatio, ReadAspectRatio>),
    Once<ImageRecord>("x", Match::Exact, ReadLengthInto<&ImageRecord::x>),
    Once<ImageRecord>("y", Match::Exact, ReadLengthInto<&ImageRecord::y>),
    Once<ImageRecord>("width", Match::Exact, ReadLengthInto<&ImageRecord::width>),
    Once<ImageRecord>("height", Match::Exact, ReadLengthInto<&ImageRecord::height>),
    ChainTest<ImageRecord, kImageChain>());

// An image without its reference or its size is refused, even when an
// attribute failed before.
int32_t FinishImage(ReaderState& state, ImageRecord& record, int32_t status) {
    // The status is not returned early, because the check below must run in either case.
    status = CascadeOnSuccess(state, record, status);
    // All three are required, and unlike in a pattern an href does not make up for a missing size.
    // x, y and preserveAspectRatio may be left out.
    const bool complete = SharedWasRead(state, kOnceHref) && WasRead(state, kImageTests, "width") &&
                          WasRead(state, kImageTests, "height");
    // A complete image still returns an earlier failure; an incomplete one reports the missing
    // attributes in its place.
    return complete ? status : MissingAttribute(state, "xlink:href, width and height");
}

}  // namespace

// A linear gradient has no required attribute and no value derived from another, so the plain
// cascade is enough to finish it.
int32_t ReadLinearGradientElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementLinearGradient, kLinearGradientTests,
                           {nullptr, CascadeOnSuccess<LinearGradientRecord>});
}

// The finish hook runs the cascade itself, after settling the focal point.
int32_t ReadRadialGradientElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementRadialGradient, kRadialGradientTests,
                           {nullptr, FinishRadialGradient});
}

int32_t ReadStopElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementStop, kStopTests, {nullptr, FinishStop});
}

int32_t ReadPatternElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementPattern, kPatternTests, {nullptr, FinishPattern});
}

// The only reader of this group with a start hook, and the only one whose table includes
// TransformTest.
int32_t ReadImageElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementImage, kImageTests,
                           {StartWithSwitchTransform<ImageRecord>, FinishImage});
}
