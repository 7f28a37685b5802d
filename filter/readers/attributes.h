// The pieces every element reader is built from: the three ways of matching
// an attribute name, the per-element once-flags, the shared attribute groups
// (core, conditional and resources, style attributes, transform, the xlink:
// set, event attributes), the presentation attribute chain and the viewBox
// and preserveAspectRatio syntaxes.
//
// A reader walks the element's attributes in document order and hands each
// name to its kind's tests in a fixed order; the first test that claims the
// name decides, and the first status other than 1 ends the reader. Handlers
// answer -775 when a name is not theirs, so that the next test may try it.
#ifndef SVGFLT_READERS_ATTRIBUTES_H
#define SVGFLT_READERS_ATTRIBUTES_H

#include "model/context.h"
#include "model/diagnostic.h"
#include "model/payloads.h"
#include "model/properties.h"
#include "svgflt/status.h"
#include "xml/xml.h"

#include <cstdint>
#include <string_view>

// The document version under which the version-bound names and values are
// read (compared for exact equality, as the version attribute is read).
constexpr double kVersion11 = 1.1;

// ---- Name matching ----

enum class Match { Exact, Caseless, Prefix };

// Exact: whole name byte for byte. Caseless: whole name with A to Z folded.
// Prefix: only the first test.size() bytes, byte for byte.
bool NameMatches(std::string_view name, std::string_view test, Match mode);
inline bool IsExactly(std::string_view name, std::string_view test) { return name == test; }
inline bool HasPrefix(std::string_view name, std::string_view prefix) {
    return name.substr(0, prefix.size()) == prefix;
}

// ---- Once-flags ----

// One bit per attribute of the shared groups. Kind-specific attributes use
// the reader's own word (ReaderState::own), one bit per entry of its table.
enum SharedOnceBit : uint32_t {
    kOnceId,
    kOnceXmlBase,
    kOnceXmlLang,
    kOnceXmlSpace,
    kOnceRequiredFeatures,
    kOnceRequiredExtensions,
    kOnceSystemLanguage,
    kOnceExternalResources,
    kOnceClass,
    kOnceStyle,
    kOnceTransform,
    kOnceXlinkType,
    kOnceXlinkRole,
    kOnceXlinkArcrole,
    kOnceXlinkTitle,
    kOnceXlinkShow,
    kOnceXlinkActuate,
    kOnceHref,
    kOnceXmlnsXlink,
    kOnceXmlns,
    kOnceEnableBackground,
    kOnceLightingColor,
    kOnceFirstEvent,  // the event attributes follow, in table order
};

// The state of one reader call: the slot, the once-flags, and what the
// cascade needs after the loop.
struct ReaderState {
    ParseContext* context = nullptr;
    ElementRecord* slot = nullptr;
    std::string_view elementName;
    uint64_t once = 0;
    uint64_t own = 0;
    PresentationOnceFlags presentation{};
    bool hasClasses = false;
    AdvXMLParser::String style;  // the kept style attribute, empty when none
    const AdvXMLParser::Attribute* attribute = nullptr;  // the one being read
};

// Marks a shared attribute as read: -774 when it was read before.
int32_t TakeOnce(ReaderState& state, uint32_t bit);
// The same for bit n of the reader's own word.
int32_t TakeOwnOnce(ReaderState& state, uint32_t bit);
bool OwnWasRead(const ReaderState& state, uint32_t bit);
bool SharedWasRead(const ReaderState& state, uint32_t bit);

// ---- Reader frame ----

// Stamps the kind, starts the slot's payload (from the parent's properties
// where the kind inherits them) and fills state. 1 or -1.
int32_t BeginReader(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind,
                    ReaderState* state);

template <typename Record>
Record* RecordOf(const ReaderState& state) {
    return static_cast<Record*>(state.slot->payload);
}

// Calls test(name, value) for each attribute in document order, value as
// the tree delivers it (blanks at both ends removed); the first status
// other than 1 is answered.
template <typename Test>
int32_t ForEachAttribute(ReaderState& state, const AdvXMLParser::Element* element, Test&& test) {
    AdvXMLParser::String value;
    int32_t index = 0;
    for (const AdvXMLParser::Attribute* attribute : element->Attributes()) {
        state.attribute = attribute;
        attribute->GetText(value);
        int32_t status = test(std::string_view(attribute->Name()), std::string_view(value));
        if (status != 1) {
            NoteFailedAttribute(state.context->diagnostic, attribute->Name(), std::string_view(value), index);
            return status;
        }
        ++index;
    }
    return 1;
}

// Answers -778, noting for the diagnostic which attributes the element
// lacks ("width and height").
inline int32_t MissingAttribute(ReaderState& state, std::string_view names) {
    NoteFailedAttribute(state.context->diagnostic, names, "", -1);
    return StatusMissingAttribute;
}

// The cascade for the element: type rule, class rules, style attribute.
int32_t RunCascade(ReaderState& state, PresentationProperties* properties);

// A parent switch hands its transform list to the element being read.
int32_t InheritSwitchTransform(const ReaderState& state, TransformOp** list);

// ---- Core attributes ----

// Registers the slot under the id (the first element keeps a repeated id).
int32_t ReadIdAttribute(ReaderState& state, std::string_view value);

// The fields an element keeps for xml:base, xml:lang and xml:space; a null
// field makes that name unknown on the element (-775).
struct CoreFields {
    char** xmlBase = nullptr;
    uint32_t* xmlLang = nullptr;
    uint32_t* xmlSpace = nullptr;
    bool documentSpace = false;  // svg: xml:space also sets the document's mode
};
// All three fields, for records that keep them under these names.
template <typename Record>
CoreFields AllCoreFields(Record* record) {
    return CoreFields{&record->xmlBase, &record->xmlLang, &record->xmlSpace};
}
// rest is the name after "xml:". -775 for any rest that is not claimed.
int32_t ReadXmlAttribute(ReaderState& state, std::string_view rest, std::string_view value, const CoreFields& fields,
                         Match restMatch);
// id (caseless), then the xml: names (rest caseless): the opening tests of
// most readers. 0 when the name is neither, so that -775 from an unknown
// xml: name still ends the reader.
int32_t ReadCoreAttributes(ReaderState& state, std::string_view name, std::string_view value,
                           const CoreFields& fields);

// ---- Conditional processing and resources ----

// A null field leaves that name unclaimed (-775); requiredExtensions is
// claimed where requiredFeatures is.
struct ConditionalFields {
    FeatureMask* requiredFeatures = nullptr;
    char** systemLanguage = nullptr;
    uint32_t* externalResourcesRequired = nullptr;
};
int32_t ReadConditionalAttribute(ReaderState& state, std::string_view name, std::string_view value,
                                 const ConditionalFields& fields, Match match);

// All three fields, for records that keep them under these names.
template <typename Record>
ConditionalFields AllConditionalFields(Record* record) {
    return ConditionalFields{&record->requiredFeatures, &record->systemLanguage, &record->externalResourcesRequired};
}

// The conditional names, then class and style: the run that follows the
// core names in most readers. -775 when neither claims the name.
int32_t ReadConditionalAndStyle(ReaderState& state, std::string_view name, std::string_view value,
                                const ConditionalFields& fields, Match match);

int32_t ReadFeatureMask(std::string_view value, FeatureMask* mask);
int32_t ReadSystemLanguage(std::string_view value, char** field);

// ---- Style attributes and transform ----

// "class" and "style" (exact). -775 for any other name.
int32_t ReadStyleAttributes(ReaderState& state, std::string_view name, std::string_view value);
// "style" read into the properties at once (title, region).
int32_t ReadStyleAttributeNow(ReaderState& state, std::string_view value, PresentationProperties* properties);
int32_t ReadTransformAttribute(ReaderState& state, std::string_view value, TransformOp** list);

// ---- xlink ----

// rest is the name after "xlink:". -775 for a name the set does not know.
int32_t ReadXLinkAttribute(ReaderState& state, std::string_view rest, std::string_view value,
                           XLinkAttributes* xlink);
// xlink:href into an id field, once; one "#" in front is dropped.
int32_t ReadHrefAttribute(ReaderState& state, std::string_view value, char** field);
// xmlns:xlink, once, trimmed.
int32_t ReadXmlnsXlink(ReaderState& state, std::string_view value, XLinkAttributes* xlink);
// The usual xmlns:/xlink: pair of kinds with an href: rest "xlink" of
// xmlns: is the namespace and any other rest -775; the xlink set, then href,
// else -775. Answers 0 when the name is neither prefix.
int32_t ReadLinkAttributes(ReaderState& state, std::string_view name, std::string_view value,
                           XLinkAttributes* xlink, char** href);

// ---- Event attributes ----

// The element events, and with documentEvents also the document events of
// svg. 1 (accepted once, value not examined), -774, or -775.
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
// it, its error, or -775 when none did (most readers then ignore the name).
int32_t OfferToChain(ReaderState& state, PresentationProperties* properties, std::string_view name,
                     std::string_view value, uint32_t groups);
// OfferToChain with an unclaimed name ignored.
int32_t OfferToChainOrIgnore(ReaderState& state, PresentationProperties* properties, std::string_view name,
                             std::string_view value, uint32_t groups);

// ---- Values ----

extern const std::string_view kExternalResourcesKeywords[2];

// min-x, min-y, width, height; width and height positive. -776 otherwise.
int32_t ReadViewBox(std::string_view value, ViewBox* viewBox);
// Align keyword and meet or slice. -775 for an empty value, -776 otherwise.
int32_t ReadAspectRatio(std::string_view value, AspectRatio* ratio);
// A plain decimal ("-" first, digits, one "."), converted. -776 otherwise.
int32_t ReadPlainDouble(std::string_view value, double* out);
// A keyword of the table into *field, once (own bit).
int32_t ReadOwnKeyword(ReaderState& state, uint32_t bit, std::string_view value, const std::string_view* keywords,
                       size_t count, uint32_t* field);
template <size_t N>
int32_t ReadOwnKeyword(ReaderState& state, uint32_t bit, std::string_view value,
                       const std::string_view (&keywords)[N], uint32_t* field) {
    return ReadOwnKeyword(state, bit, value, keywords, N, field);
}
// A value read with read(value, field) into *field, once (own bit); the
// helpers below are this for the value types many kinds share.
template <typename Field>
int32_t ReadOwnValue(ReaderState& state, uint32_t bit, std::string_view value, Field* field,
                     int32_t (*read)(std::string_view, Field*)) {
    int32_t status = TakeOwnOnce(state, bit);
    return status != StatusSuccess ? status : read(value, field);
}
// viewBox, preserveAspectRatio and a transform list of the kind's own
// (gradientTransform, patternTransform) into their fields, once (own bit).
int32_t ReadOwnViewBox(ReaderState& state, uint32_t bit, std::string_view value, ViewBox* field);
int32_t ReadOwnAspectRatio(ReaderState& state, uint32_t bit, std::string_view value, AspectRatio* field);
int32_t ReadOwnTransform(ReaderState& state, uint32_t bit, std::string_view value, TransformOp** list);
// A length into *field, once (own bit).
int32_t ReadOwnLength(ReaderState& state, uint32_t bit, std::string_view value, LengthValue* field);
// A plain number into *field, once (own bit).
int32_t ReadOwnNumber(ReaderState& state, uint32_t bit, std::string_view value, double* field);
// Tokens separated by commas and blanks, joined by single spaces, once.
int32_t ReadOwnNameList(ReaderState& state, uint32_t bit, std::string_view value, char** field);
// The value (trimmed, or exactly as written between the quotes) into an
// owned string, once.
int32_t ReadOwnText(ReaderState& state, uint32_t bit, std::string_view value, bool trim, char** field);

// The index of name in table (compared with mode), or -1.
int32_t FindName(std::string_view name, const std::string_view* table, size_t count, Match mode);
template <size_t N>
int32_t FindName(std::string_view name, const std::string_view (&table)[N], Match mode) {
    return FindName(name, table, N, mode);
}

#endif
