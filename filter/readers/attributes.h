// The pieces every element reader is built from: the reader skeleton (a
// table of tests per kind and the one loop that applies it), the ways of
// matching an attribute name, the once-flags, the shared attribute groups
// (core, conditional and resources, style attributes, transform, the xlink:
// set, event attributes), the presentation attribute chain and the viewBox
// and preserveAspectRatio syntaxes.
//
// A reader walks the element's attributes in document order and hands each
// name to its kind's tests in table order; the first test that claims the
// name decides, and the first status other than 1 ends the reader. A name
// that no test claims is refused with kNotMine (model/properties.h), the
// answer by which every test and chained parser passes a name by; kinds that
// tolerate other names end their table with a test that claims the rest.
#ifndef SVGFLT_READERS_ATTRIBUTES_H
#define SVGFLT_READERS_ATTRIBUTES_H

#include "model/context.h"
#include "model/diagnostic.h"
#include "model/options.h"
#include "model/payloads.h"
#include "model/properties.h"
#include "model/transform.h"
#include "model/values.h"
#include "svgflt/status.h"
#include "xml/xml.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Name matching ----

// Exact: whole name byte for byte. Caseless: whole name with A to Z folded.
// Prefix: only the first test.size() bytes, byte for byte. Any: every name
// (the last test of a kind that tolerates names it does not read).
enum class Match { Exact, Caseless, Prefix, Any };

// Inline: every attribute of a document is offered to the tests of its
// kind's table one after another, most of them for a name of another length.
inline bool NameMatches(std::string_view name, std::string_view test, Match mode) {
    switch (mode) {
    case Match::Exact:
        return name == test;
    case Match::Caseless:
        return EqualsCaseless(name, test);
    case Match::Prefix:
        return name.substr(0, test.size()) == test;
    case Match::Any:
        return true;
    }
    return false;
}

// ---- Once-flags ----

// The names inside the shared groups that a single test of a table claims
// by prefix (xml:, xlink:, xmlns:) or as a group (the chain), one bit each.
// The tests of a kind's table have the bits of the reader's own word.
enum SharedOnceBit : uint32_t {
    kOnceXmlBase,
    kOnceXmlLang,
    kOnceXmlSpace,
    kOnceXlinkType,
    kOnceXlinkRole,
    kOnceXlinkArcrole,
    kOnceXlinkTitle,
    kOnceXlinkShow,
    kOnceXlinkActuate,
    kOnceHref,
    kOnceXmlnsXlink,
    kOnceEnableBackground,
    kOnceLightingColor,
    kOnceFirstEvent,  // the event attributes follow, in table order
};

// The state of one reader call: the slot, the once-flags, and what the
// cascade needs after the loop.
struct ReaderState {
    ParseContext* context = nullptr;
    ElementRecord* slot = nullptr;
    const AdvXMLParser::Element* element = nullptr;
    std::string_view elementName;
    uint64_t once = 0;  // SharedOnceBit
    uint64_t own = 0;   // one bit per test of the kind's table, by position
    PresentationOnceFlags presentation{};
    bool hasClasses = false;
    AdvXMLParser::String style;  // the kept style attribute, empty when none
    int32_t attributeIndex = -1;  // of the one being read, among the element's attributes
};

// Marks a shared name as read: -774 when it was read before.
int32_t TakeOnce(ReaderState& state, uint32_t bit);
bool SharedWasRead(const ReaderState& state, uint32_t bit);

// ---- The reader skeleton ----

enum class Repeat : uint8_t {
    Once,     // a second occurrence answers -774 before its value is looked at
    Allowed,  // any number of times (prefix tests check their names themselves)
};

// Reads a claimed attribute into the record. name is the whole name, so that
// a prefix test sees the rest.
template <typename Record>
using FieldReader = int32_t (*)(ReaderState& state, Record& record, std::string_view name, std::string_view value);

// One test of a kind's table. The answer of a test that claims a name is the
// attribute's result, whatever it is.
template <typename Record>
struct AttributeTest {
    std::string_view name;  // the name, or the prefix for Match::Prefix
    Match match = Match::Exact;
    Repeat repeat = Repeat::Allowed;
    FieldReader<Record> read = nullptr;                   // null: claimed and ignored
    bool (*applies)(const ReaderState& state) = nullptr;  // null: always; else the test is passed by when false
};

template <typename Record>
constexpr AttributeTest<Record> Once(std::string_view name, Match match, FieldReader<Record> read) {
    return {name, match, Repeat::Once, read, nullptr};
}
template <typename Record>
constexpr AttributeTest<Record> Repeatable(std::string_view name, Match match, FieldReader<Record> read) {
    return {name, match, Repeat::Allowed, read, nullptr};
}
// Claimed any number of times and not read.
template <typename Record>
constexpr AttributeTest<Record> Ignored(std::string_view name, Match match) {
    return {name, match, Repeat::Allowed, nullptr, nullptr};
}
// Claimed once and not read.
template <typename Record>
constexpr AttributeTest<Record> IgnoredOnce(std::string_view name, Match match) {
    return {name, match, Repeat::Once, nullptr, nullptr};
}
template <typename Record>
constexpr AttributeTest<Record> OnlyWhen(bool (*applies)(const ReaderState&), AttributeTest<Record> test) {
    test.applies = applies;
    return test;
}
inline bool UnderVersion11(const ReaderState& state) { return state.context->version == kVersion11; }

// A kind's table from single tests and groups of tests, in order.
template <typename Piece>
struct TestCount {
    static constexpr size_t value = 1;
};
template <typename Record, size_t N>
struct TestCount<std::array<AttributeTest<Record>, N>> {
    static constexpr size_t value = N;
};
template <typename Record, size_t N>
constexpr void AppendTests(std::array<AttributeTest<Record>, N>& table, size_t& at, const AttributeTest<Record>& test) {
    table[at++] = test;
}
template <typename Record, size_t N, size_t M>
constexpr void AppendTests(std::array<AttributeTest<Record>, N>& table, size_t& at,
                           const std::array<AttributeTest<Record>, M>& tests) {
    for (size_t i = 0; i < M; ++i) table[at++] = tests[i];
}
template <typename Record, typename... Pieces>
constexpr auto Tests(const Pieces&... pieces) {
    std::array<AttributeTest<Record>, (TestCount<Pieces>::value + ... + 0)> table{};
    size_t at = 0;
    (AppendTests(table, at, pieces), ...);
    return table;
}

// The first test that claims the name reads the attribute; kNotMine when
// none does.
template <typename Record>
int32_t ApplyTests(ReaderState& state, Record& record, const AttributeTest<Record>* tests, size_t count,
                   std::string_view name, std::string_view value) {
    for (size_t i = 0; i < count; ++i) {
        const AttributeTest<Record>& test = tests[i];
        if (test.applies && !test.applies(state)) continue;
        if (!NameMatches(name, test.name, test.match)) continue;
        if (test.repeat == Repeat::Once) {
            const uint64_t bit = uint64_t{1} << i;
            if (state.own & bit) return StatusRepeatedAttribute;
            state.own |= bit;
        }
        return test.read ? test.read(state, record, name, value) : StatusSuccess;
    }
    return kNotMine;
}

// Whether the once test for name (exactly as the table spells it) claimed
// an attribute of the element.
template <typename Record, size_t N>
bool WasRead(const ReaderState& state, const std::array<AttributeTest<Record>, N>& tests, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (tests[i].repeat == Repeat::Once && tests[i].name == name) return (state.own >> i) & 1u;
    return false;
}

// What a kind does around its attributes. start runs before them (lists and
// values the record begins with); finish receives their status and answers
// the reader's (required attributes, the cascade, the content).
template <typename Record>
struct ReaderSteps {
    int32_t (*start)(ReaderState& state, Record& record) = nullptr;
    int32_t (*finish)(ReaderState& state, Record& record, int32_t status) = nullptr;  // null: the status as it is
};

// Stamps the kind, starts the slot's payload (from the parent's properties
// where the kind inherits them) and fills state. 1 or -1.
int32_t BeginReader(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind,
                    ReaderState* state);

// The full rendering mode reads as SVG's error rules and current renderers
// do: a value that cannot be read is passed over (the property keeps its
// inherited or initial value), an attribute the kind does not know is
// ignored, and an element missing what it needs stays in the tree and is
// not drawn. What the XML itself gets wrong and exhausted memory still end
// the load.
inline bool IsLenientRead(const ParseContext* context) {
    return context->options && context->options->mode == RenderMode::kFull;
}
inline bool IsForgiven(int32_t status) {
    switch (status) {
        case StatusUnclaimedAttribute:
        case StatusBadValue:
        case StatusMissingAttribute:
        case StatusOddCoordinates:
        case StatusMissingArgument: return true;
        default: return false;
    }
}

// Answers -778, noting for the diagnostic which attributes the element
// lacks ("width and height").
inline int32_t MissingAttribute(ReaderState& state, std::string_view names) {
    NoteFailedAttribute(state.context->diagnostic, names, "", -1);
    return StatusMissingAttribute;
}

// The reader skeleton: begin, start, every attribute through the table in
// document order (value as the tree delivers it, blanks at both ends
// removed) until one answers other than 1, then finish.
template <typename Record, size_t N>
int32_t ReadElementWith(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind,
                        const std::array<AttributeTest<Record>, N>& tests, ReaderSteps<Record> steps = {}) {
    static_assert(N <= 64, "each test of a table has a bit of the reader's own once word");
    ReaderState state;
    int32_t status = BeginReader(context, element, kind, &state);
    if (status != StatusSuccess) return status;
    Record& record = *static_cast<Record*>(state.slot->payload);
    if (steps.start) {
        status = steps.start(state, record);
        if (status != StatusSuccess) return status;
    }
    AdvXMLParser::String scratch;
    const bool lenient = IsLenientRead(context);
    const size_t count = element->AttributeCount();
    for (size_t at = 0; at < count; ++at) {
        const int32_t index = static_cast<int32_t>(at);
        const std::string_view name = element->AttributeNameAt(at);
        const std::string_view value = element->AttributeTextAt(at, scratch);
        state.attributeIndex = index;
        status = ApplyTests(state, record, tests.data(), N, name, value);
        if (lenient && IsForgiven(status)) {
            NotePassedOver(context->passedOver, element, element->Name(), name, value, index, status);
            status = StatusSuccess;
        }
        if (status != StatusSuccess) {
            NoteFailedAttribute(context->diagnostic, name, value, index);
            break;
        }
    }
    status = steps.finish ? steps.finish(state, record, status) : status;
    if (!lenient || !IsForgiven(status)) return status;
    NotePassedOver(context->passedOver, element, element->Name(), {}, {}, -1, status);
    return StatusSuccess;
}

// ---- Where a record keeps the shared fields ----

// The shapes keep the core, conditional and transform fields in their
// ShapeCommon, clipPath in its GroupRecord; every other record in itself.
template <typename Record>
Record& SharedPart(Record& record) {
    return record;
}
inline ShapeCommon& SharedPart(RectRecord& record) { return record.common; }
inline ShapeCommon& SharedPart(CircleRecord& record) { return record.common; }
inline ShapeCommon& SharedPart(EllipseRecord& record) { return record.common; }
inline ShapeCommon& SharedPart(LineRecord& record) { return record.common; }
inline ShapeCommon& SharedPart(PolyRecord& record) { return record.common; }
inline GroupRecord& SharedPart(ClipPathRecord& record) { return record.group; }

template <typename Record>
PresentationProperties* PropertiesOf(Record& record) {
    return &record.properties;
}
inline PresentationProperties* PropertiesOf(ClipPathRecord& record) { return &record.group.properties; }

// The cascade for the element: type rule, class rules, style attribute.
int32_t RunCascade(ReaderState& state, PresentationProperties* properties);

// The finish of most kinds: the cascade once every attribute was read.
template <typename Record>
int32_t CascadeOnSuccess(ReaderState& state, Record& record, int32_t status) {
    return status == StatusSuccess ? RunCascade(state, PropertiesOf(record)) : status;
}

// A parent switch hands its transform list to the element being read.
int32_t InheritSwitchTransform(const ReaderState& state, TransformOp** list);
template <typename Record>
int32_t StartWithSwitchTransform(ReaderState& state, Record& record) {
    return InheritSwitchTransform(state, &SharedPart(record).transform);
}

// ---- Core attributes ----

// Registers the slot under the id (the first element keeps a repeated id);
// an empty value registers nothing.
int32_t RegisterElementId(ReaderState& state, std::string_view value);

// The fields an element keeps for xml:base, xml:lang and xml:space; a null
// field makes that name unknown on the element.
struct CoreFields {
    char** xmlBase = nullptr;
    uint32_t* xmlLang = nullptr;
    uint32_t* xmlSpace = nullptr;
    bool documentSpace = false;  // svg: xml:space also sets the document's mode
};
// rest is the name after "xml:". kNotMine, which ends the element, for any
// rest that is not claimed.
int32_t ReadXmlAttribute(ReaderState& state, std::string_view rest, std::string_view value, const CoreFields& fields,
                         Match restMatch);

template <typename Record>
int32_t ReadIdValue(ReaderState& state, Record&, std::string_view, std::string_view value) {
    return RegisterElementId(state, value);
}
template <typename Record, Match RestMatch = Match::Caseless>
int32_t ReadXmlNames(ReaderState& state, Record& record, std::string_view name, std::string_view value) {
    auto& shared = SharedPart(record);
    CoreFields fields{&shared.xmlBase, &shared.xmlLang, &shared.xmlSpace};
    return ReadXmlAttribute(state, name.substr(4), value, fields, RestMatch);
}
template <typename Record>
int32_t ReadXmlBaseOnly(ReaderState& state, Record& record, std::string_view name, std::string_view value) {
    return ReadXmlAttribute(state, name.substr(4), value, CoreFields{&record.xmlBase}, Match::Caseless);
}

// id (caseless), then the xml: names (rest caseless) into all three fields.
template <typename Record>
constexpr std::array<AttributeTest<Record>, 2> CoreTests() {
    return {{Once<Record>("id", Match::Caseless, ReadIdValue<Record>),
             Repeatable<Record>("xml:", Match::Prefix, ReadXmlNames<Record>)}};
}
// The same for records that keep only xml:base.
template <typename Record>
constexpr std::array<AttributeTest<Record>, 2> BaseCoreTests() {
    return {{Once<Record>("id", Match::Caseless, ReadIdValue<Record>),
             Repeatable<Record>("xml:", Match::Prefix, ReadXmlBaseOnly<Record>)}};
}

// ---- Conditional processing and resources ----

int32_t ReadFeatureMask(std::string_view value, FeatureMask* mask);
int32_t ReadSystemLanguage(std::string_view value, char** field);
extern const std::string_view kExternalResourcesKeywords[2];
int32_t ReadExternalResources(std::string_view value, uint32_t* field);

template <typename Record>
int32_t ReadRequiredFeatures(ReaderState&, Record& record, std::string_view, std::string_view value) {
    return ReadFeatureMask(value, &SharedPart(record).requiredFeatures);
}
template <typename Record>
int32_t ReadSystemLanguageValue(ReaderState&, Record& record, std::string_view, std::string_view value) {
    return ReadSystemLanguage(value, &SharedPart(record).systemLanguage);
}
template <typename Record>
int32_t ReadExternalResourcesValue(ReaderState&, Record& record, std::string_view, std::string_view value) {
    return ReadExternalResources(value, &SharedPart(record).externalResourcesRequired);
}

// requiredFeatures, requiredExtensions (accepted, not read) and
// systemLanguage.
template <typename Record>
constexpr std::array<AttributeTest<Record>, 3> FeatureTests(Match match) {
    return {{Once<Record>("requiredFeatures", match, ReadRequiredFeatures<Record>),
             IgnoredOnce<Record>("requiredExtensions", match),
             Once<Record>("systemLanguage", match, ReadSystemLanguageValue<Record>)}};
}
template <typename Record>
constexpr AttributeTest<Record> ExternalResourcesTest(Match match = Match::Caseless) {
    return Once<Record>("externalResourcesRequired", match, ReadExternalResourcesValue<Record>);
}
// The feature tests, then externalResourcesRequired.
template <typename Record>
constexpr auto ConditionalTests(Match match = Match::Caseless) {
    return Tests<Record>(FeatureTests<Record>(match), ExternalResourcesTest<Record>(match));
}

// ---- Style attributes and transform ----

// class: registers the element under each class name. style: kept for the
// cascade after the loop.
int32_t ReadClassValue(ReaderState& state, std::string_view value);
int32_t KeepStyleValue(ReaderState& state, std::string_view value);
// style read into the properties at once (title, region).
int32_t ReadStyleValueNow(ReaderState& state, std::string_view value, PresentationProperties* properties);

template <typename Record>
int32_t ReadClassTest(ReaderState& state, Record&, std::string_view, std::string_view value) {
    return ReadClassValue(state, value);
}
template <typename Record>
int32_t ReadStyleTest(ReaderState& state, Record&, std::string_view, std::string_view value) {
    return KeepStyleValue(state, value);
}
template <typename Record>
int32_t ReadStyleNowTest(ReaderState& state, Record& record, std::string_view, std::string_view value) {
    return ReadStyleValueNow(state, value, PropertiesOf(record));
}
template <typename Record>
int32_t ReadTransformTest(ReaderState&, Record& record, std::string_view, std::string_view value) {
    return ReadTransformList(value, &SharedPart(record).transform);
}

// "class" and "style" (exact, once each).
template <typename Record>
constexpr std::array<AttributeTest<Record>, 2> StyleTests() {
    return {{Once<Record>("class", Match::Exact, ReadClassTest<Record>),
             Once<Record>("style", Match::Exact, ReadStyleTest<Record>)}};
}
template <typename Record>
constexpr AttributeTest<Record> TransformTest() {
    return Once<Record>("transform", Match::Exact, ReadTransformTest<Record>);
}

// ---- xlink ----

// rest is the name after "xlink:". kNotMine for a name the set does not know.
int32_t ReadXLinkAttribute(ReaderState& state, std::string_view rest, std::string_view value,
                           XLinkAttributes* xlink);
// xlink:href into an id field, once; one "#" in front is dropped.
int32_t ReadHrefAttribute(ReaderState& state, std::string_view value, char** field);
// xmlns:xlink, once, trimmed.
int32_t ReadXmlnsXlink(ReaderState& state, std::string_view value, XLinkAttributes* xlink);

// xmlns: with the rest "xlink" is the namespace; any other rest is refused,
// or ignored where the kind tolerates it.
template <typename Record, bool IgnoreOtherNames = false>
int32_t ReadXmlnsNames(ReaderState& state, Record& record, std::string_view name, std::string_view value) {
    if (EqualsCaseless(name.substr(6), "xlink")) return ReadXmlnsXlink(state, value, &record.xlink);
    return IgnoreOtherNames ? StatusSuccess : kNotMine;
}
// xlink: the set, then href into referencedId; any other rest is refused.
template <typename Record>
int32_t ReadXlinkNamesAndHref(ReaderState& state, Record& record, std::string_view name, std::string_view value) {
    const std::string_view rest = name.substr(6);
    int32_t status = ReadXLinkAttribute(state, rest, value, &record.xlink);
    if (status != kNotMine) return status;
    if (EqualsCaseless(rest, "href")) return ReadHrefAttribute(state, value, &record.referencedId);
    return kNotMine;
}
// xlink: the set alone (kinds without href).
template <typename Record>
int32_t ReadXlinkNames(ReaderState& state, Record& record, std::string_view name, std::string_view value) {
    return ReadXLinkAttribute(state, name.substr(6), value, &record.xlink);
}

// The usual xmlns:/xlink: pair of kinds with an href.
template <typename Record>
constexpr std::array<AttributeTest<Record>, 2> LinkTests() {
    return {{Repeatable<Record>("xmlns:", Match::Prefix, ReadXmlnsNames<Record>),
             Repeatable<Record>("xlink:", Match::Prefix, ReadXlinkNamesAndHref<Record>)}};
}

// ---- Event attributes ----

// The element events, and with documentEvents also the document events of
// svg. 1 (accepted once, value not examined), -774, or kNotMine.
int32_t ReadEventAttribute(ReaderState& state, std::string_view name, bool documentEvents);

// ---- The presentation attribute chain ----

enum ChainGroup : uint32_t {
    kChainEvents = 1u << 0,
    kChainDocumentEvents = 1u << 1,
    kChainColour = 1u << 2,  // color, color-interpolation, color-rendering
    kChainEnableBackground = 1u << 3,
    kChainFlood = 1u << 4,
    kChainPaint = 1u << 5,             // fill and stroke
    kChainFilterColorSpace = 1u << 6,  // version 1.1 only
    kChainFont = 1u << 7,
    kChainStop = 1u << 8,
    kChainGeneral = 1u << 9,
    kChainColorProfile = 1u << 10,
    kChainLightingColor = 1u << 11,
    kChainMarkers = 1u << 12,
    kChainText = 1u << 13,
    kChainWritingMode = 1u << 14,
    kChainClipOverflow = 1u << 15,
};
constexpr uint32_t kFullChain = 0xFFFFu & ~kChainDocumentEvents;
constexpr uint32_t kTextChain = kChainEvents | kChainColour | kChainPaint | kChainFont | kChainGeneral | kChainText;

// Offers the name to the chosen groups in chain order. 1 when one claimed
// it, its error, or kNotMine when none did (most readers then ignore the
// name).
int32_t OfferToChain(ReaderState& state, PresentationProperties* properties, std::string_view name,
                     std::string_view value, uint32_t groups);
// OfferToChain with an unclaimed name ignored.
int32_t OfferToChainOrIgnore(ReaderState& state, PresentationProperties* properties, std::string_view name,
                             std::string_view value, uint32_t groups);

template <typename Record, uint32_t Groups>
int32_t ReadChainOrIgnore(ReaderState& state, Record& record, std::string_view name, std::string_view value) {
    return OfferToChainOrIgnore(state, PropertiesOf(record), name, value, Groups);
}
// Every name the tests before did not claim goes down the chain; what no
// parser of it claims is ignored.
template <typename Record, uint32_t Groups>
constexpr AttributeTest<Record> ChainTest() {
    return Repeatable<Record>("", Match::Any, ReadChainOrIgnore<Record, Groups>);
}
// Every name the tests before did not claim is ignored.
template <typename Record>
constexpr AttributeTest<Record> IgnoreTheRest() {
    return Ignored<Record>("", Match::Any);
}

// ---- Values ----

// min-x, min-y, width, height; width and height positive. -776 otherwise.
int32_t ReadViewBox(std::string_view value, ViewBox* viewBox);
// Align keyword and meet or slice. -775 for an empty value, -776 otherwise.
int32_t ReadAspectRatio(std::string_view value, AspectRatio* ratio);
// A plain decimal ("-" first, digits, one "."), converted. -776 otherwise.
int32_t ReadPlainDouble(std::string_view value, double* out);
// Tokens separated by commas and blanks, joined by single spaces.
int32_t ReadNameList(std::string_view value, char** field);

// The record type of a pointer to one of its members.
template <typename Member>
struct MemberOf;
template <typename Record, typename Field>
struct MemberOf<Field Record::*> {
    using RecordType = Record;
};
template <auto Field>
using RecordWith = typename MemberOf<decltype(Field)>::RecordType;

// The field read with read(value, &field): lengths, numbers, view boxes,
// transform lists, path data.
template <auto Field, auto Read>
int32_t ReadInto(ReaderState&, RecordWith<Field>& record, std::string_view, std::string_view value) {
    return Read(value, &(record.*Field));
}
template <auto Field>
int32_t ReadLengthInto(ReaderState&, RecordWith<Field>& record, std::string_view, std::string_view value) {
    return ReadLength(value, &(record.*Field));
}
template <auto Field>
int32_t ReadNumberInto(ReaderState&, RecordWith<Field>& record, std::string_view, std::string_view value) {
    return ReadPlainDouble(value, &(record.*Field));
}
// The index of the value in the keyword table.
template <auto Field, const auto& Keywords>
int32_t ReadKeywordInto(ReaderState&, RecordWith<Field>& record, std::string_view, std::string_view value) {
    return LookupKeyword(value, Keywords, &(record.*Field));
}
template <auto Field>
int32_t ReadNameListInto(ReaderState&, RecordWith<Field>& record, std::string_view, std::string_view value) {
    return ReadNameList(value, &(record.*Field));
}
// The value trimmed into an owned string.
template <auto Field>
int32_t ReadTrimmedTextInto(ReaderState&, RecordWith<Field>& record, std::string_view, std::string_view value) {
    return StoreOwnedText(&(record.*Field), TrimBlanks(value));
}
// The value exactly as written between the quotes, into an owned string.
int32_t StoreRawValue(const ReaderState& state, std::string_view value, char** field);
template <auto Field>
int32_t ReadRawTextInto(ReaderState& state, RecordWith<Field>& record, std::string_view, std::string_view value) {
    return StoreRawValue(state, value, &(record.*Field));
}

#endif
