/*
 * Supplies the steps element readers share for taking in attributes, from setting up a reader's
 * state to storing single values. BeginReader ties a ReaderState to the slot the walk has
 * reserved; functions that choose by attribute name then answer kNotMine for a name they do not
 * handle, so the caller can offer it elsewhere. Repeats are caught through bits in state.once, or
 * through the flags in state.presentation for the presentation groups. Class and style findings
 * wait in the state until RunCascade applies them, so that call belongs after the attributes have
 * been read.
 */
#include "readers/attributes.h"

#include "model/number.h"
#include "model/stylesheet.h"
#include "model/transform.h"
#include "model/values.h"
#include "svgflt/status.h"


namespace {

// A keyword's position is the value that gets stored, so the order matters: "preserve" is 1, the
// number WalkAt compares xmlSpaceMode with.
constexpr std::string_view kXmlSpaceKeywords[] = {"default", "preserve"};
constexpr std::string_view kXmlLangKeywords[] = {"en", "en-GB", "en-US", "ja"};
// "simple" has to stay first: ReadXLinkAttribute tests for index 0 when it limits version 1.1.
constexpr std::string_view kXlinkTypeKeywords[] = {"simple", "extended", "locator", "arc"};
constexpr std::string_view kXlinkShowKeywords[] = {"embed", "other"};
constexpr std::string_view kXlinkActuateKeywords[] = {"onRequest", "onLoad"};
// "none" has to stay at 0, because ReadAspectRatio takes a nonzero index to mean that a second
// keyword may follow.
constexpr std::string_view kAlignKeywords[] = {"none",     "xMinYMin", "xMidYMin", "xMaxYMin", "xMinYMid",
                                               "xMidYMid", "xMaxYMid", "xMinYMax", "xMidYMax", "xMaxYMax"};
constexpr std::string_view kMeetOrSliceKeywords[] = {"meet", "slice"};
static_assert(kAlignKeywords[kAlignXMidYMid] == "xMidYMid", "default align index");

// Each string sets its bit, 1 << position.
constexpr std::string_view kFeatureStrings[] = {
    "org.w3c.svg",        "org.w3c.svg.lang",        "org.w3c.svg.static",
    "org.w3c.svg.dynamic", "org.w3c.svg.animation",  "org.w3c.svg.all",
    "org.w3c.dom.svg",    "org.w3c.dom.svg.static",  "org.w3c.dom.svg.dynamic",
    "org.w3c.dom.svg.animation", "org.w3c.dom.svg.all",
};

// An event's position here is its offset from kOnceFirstEvent; the document events are numbered on
// from the end of this table.
constexpr std::string_view kElementEvents[] = {"onfocusin",   "onfocusout", "onactivate", "onclick",
                                               "onmousedown", "onmouseup",  "onmouseover", "onmousemove",
                                               "onmouseout",  "onload"};
constexpr std::string_view kDocumentEvents[] = {"onunload", "onabort", "onerror", "onresize", "onscroll", "onzoom"};
constexpr uint32_t kElementEventCount = sizeof(kElementEvents) / sizeof(kElementEvents[0]);
// The two tables take 10 + 6 = 16 bits, so kOnceFirstEvent may be at most 48. Adding an event name
// uses up another bit of the word.
static_assert(kOnceFirstEvent + kElementEventCount + sizeof(kDocumentEvents) / sizeof(kDocumentEvents[0]) <= 64,
              "the shared once-flags fit one word");

// Answers the position of the first match, or -1. Callers turn the position into a flag number, so
// reordering a table changes which bit a name takes.
int32_t FindName(std::string_view name, const std::string_view* table, size_t count, Match mode) {
    for (size_t i = 0; i < count; ++i)
        if (NameMatches(name, table[i], mode)) return static_cast<int32_t>(i);
    return -1;
}
template <size_t N>
int32_t FindName(std::string_view name, const std::string_view (&table)[N], Match mode) {
    return FindName(name, table, N, mode);
}

}  // namespace

const std::string_view kExternalResourcesKeywords[2] = {"FALSE", "TRUE"};

// ---- Once-flags ----

int32_t TakeOnce(ReaderState& state, uint32_t bit) {
    // The 1 is widened before the shift because flags go beyond bit 31; bit itself must be below
    // 64, or the shift is undefined.
    const uint64_t mask = uint64_t{1} << bit;
    if (state.once & mask) return StatusRepeatedAttribute;
    state.once |= mask;
    return StatusSuccess;
}

// Tells that the attribute was met, not that its value was good: the readers here take the flag
// before they look at the value.
bool SharedWasRead(const ReaderState& state, uint32_t bit) { return (state.once >> bit) & 1u; }

// ---- Frame ----

int32_t BeginReader(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind,
                    ReaderState* state) {
    // The state's once-flags, style text and class mark are not reset here, so the caller has to
    // pass a fresh state for each element.
    if (!context || !element || !state || !context->elements) return StatusMissingArgument;
    // This is the slot WalkAt reserved and has not counted yet; its parentIndex is already set.
    // The array may move once children are walked, so the pointer kept in the state is good only
    // while this element is being read.
    ElementRecord* slot = &context->elements[context->elementCount];
    slot->kind = kind;
    // The root has parentIndex -1 and so starts from no parent properties.
    const PresentationProperties* parent =
        slot->parentIndex >= 0 ? GetElementProperties(context, slot->parentIndex) : nullptr;
    state->context = context;
    state->slot = slot;
    state->element = element;
    state->elementName = std::string_view(element->Name());
    return InitPayloadWithin(context, slot, parent);
}

// Works on what ReadClassValue and KeepStyleValue left in the state; run before those attributes
// are read, it would miss them.
int32_t RunCascade(ReaderState& state, PresentationProperties* properties) {
    return ApplyStyles(state.context, state.elementName, properties, state.hasClasses,
                       std::string_view(state.style.data(), state.style.size()));
}

int32_t InheritSwitchTransform(const ReaderState& state, TransformOp** list) {
    return TakeSwitchTransform(state.context, state.slot->parentIndex, list);
}

// ---- Core ----

int32_t RegisterElementId(ReaderState& state, std::string_view value) {
    // A blank id is accepted but not registered, so it does not fail the document. The test trims,
    // yet the value is handed on as written.
    if (TrimBlanks(value).empty()) return StatusSuccess;
    return RegisterId(state.context, value);
}

// Here rest is the name after its "xml:" prefix. A null pointer in fields means the element does
// not take that attribute, and the name then falls through to kNotMine.
int32_t ReadXmlAttribute(ReaderState& state, std::string_view rest, std::string_view value, const CoreFields& fields,
                         Match restMatch) {
    // xml:base belongs to version 1.1; elsewhere it is an unknown xml: name.
    if (fields.xmlBase && state.context->version == kVersion11 && NameMatches(rest, "base", restMatch)) {
        // The flag is taken before the value is stored, so a repeated attribute fails and leaves
        // the first value in place.
        int32_t status = TakeOnce(state, kOnceXmlBase);
        if (status != StatusSuccess) return status;
        return StoreOwnedText(fields.xmlBase, value);
    }
    if (fields.xmlLang && NameMatches(rest, "lang", restMatch)) {
        int32_t status = TakeOnce(state, kOnceXmlLang);
        if (status != StatusSuccess) return status;
        return LookupKeyword(value, kXmlLangKeywords, fields.xmlLang);
    }
    if (fields.xmlSpace && NameMatches(rest, "space", restMatch)) {
        int32_t status = TakeOnce(state, kOnceXmlSpace);
        if (status != StatusSuccess) return status;
        status = LookupKeyword(value, kXmlSpaceKeywords, fields.xmlSpace);
        // Only elements that supply documentSpace change the mode for the document. WalkAt passes
        // the mode to the XML document before each dispatch, so the change reaches the elements
        // walked after this one.
        if (status == StatusSuccess && fields.documentSpace) state.context->xmlSpaceMode = *fields.xmlSpace;
        return status;
    }
    return kNotMine;
}

// ---- Conditional and resources ----

int32_t ReadFeatureMask(std::string_view value, FeatureMask* mask) {
    FeatureMask result = 0;
    // "org.w3c.svg org.w3c.svg.static" sets bits 0 and 2, which gives a mask of 5.
    int32_t status = ForEachToken(value, IsBlank, [&](std::string_view token) -> int32_t {
        for (size_t bit = 0; bit < sizeof(kFeatureStrings) / sizeof(kFeatureStrings[0]); ++bit) {
            const FeatureMask flag = FeatureMask{1} << bit;
            // A string named twice finds its bit already set, matches nothing else and ends as
            // StatusBadValue, just like an unknown one.
            if (!(result & flag) && EqualsCaseless(token, kFeatureStrings[bit])) {
                result |= flag;
                return StatusSuccess;
            }
        }
        return StatusBadValue;
    });
    *mask = result;
    return status;
}

// Turns a comma-separated list into one separated by single spaces, dropping blank entries: "en,
// ,fr" becomes "en fr".
int32_t ReadSystemLanguage(std::string_view value, char** field) {
    // Released up front because a list without entries returns below without storing anything, and
    // the earlier text would otherwise remain.
    ReleaseOwnedText(field);
    AdvXMLParser::String joined;
    size_t start = 0;
    // The last entry has no comma after it: comma is then set to the size and start to size + 1,
    // which ends the loop. An empty value passes through once with an empty entry.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        std::string_view entry = TrimBlanks(value.substr(start, comma - start));
        if (!entry.empty()) {
            if (!joined.empty()) joined.push_back(' ');
            joined.append(entry.data(), entry.size());
        }
        start = comma + 1;
    }
    if (joined.empty()) return StatusSuccess;
    return StoreOwnedText(field, std::string_view(joined.data(), joined.size()));
}

int32_t ReadExternalResources(std::string_view value, uint32_t* field) {
    uint32_t index = 0;
    int32_t status = LookupKeyword(value, kExternalResourcesKeywords, &index);
    // The field is written only on a match, so a bad value leaves the caller's default. The
    // keyword order makes "FALSE" 0 and "TRUE" 1.
    if (status == StatusSuccess) *field = index != 0 ? 1 : 0;
    return status;
}

// ---- Style attributes ----

int32_t ReadClassValue(ReaderState& state, std::string_view value) {
    int32_t status = RegisterClasses(state.context, value);
    // RunCascade passes this mark on to ApplyStyles; it is set only once the classes have been
    // registered.
    if (status == StatusSuccess) state.hasClasses = true;
    return status;
}

// Copies the text rather than parsing it, so that the declarations can be applied in RunCascade
// together with the stylesheet's rules. ReadStyleValueNow is the way to parse them at once.
int32_t KeepStyleValue(ReaderState& state, std::string_view value) {
    state.style.assign(value.data(), value.size());
    return StatusSuccess;
}

int32_t ReadStyleValueNow(ReaderState& state, std::string_view value, PresentationProperties* properties) {
    DeclarationContext declarations = DeclarationsFor(state.context);
    return ParseDeclarations(&declarations, value, properties);
}

// ---- xlink ----

int32_t ReadXLinkAttribute(ReaderState& state, std::string_view rest, std::string_view value,
                           XLinkAttributes* xlink) {
    const double version = state.context->version;
    int32_t status = kNotMine;
    if (EqualsCaseless(rest, "type")) {
        if ((status = TakeOnce(state, kOnceXlinkType)) != StatusSuccess) return status;
        status = LookupKeyword(value, kXlinkTypeKeywords, &xlink->type);
        // Version 1.1 takes only "simple", index 0; other versions take all four keywords. The
        // field already holds the refused index when this returns.
        if (status == StatusSuccess && version == kVersion11 && xlink->type != 0) return StatusBadValue;
        return status;
    }
    if (EqualsCaseless(rest, "role")) {
        if ((status = TakeOnce(state, kOnceXlinkRole)) != StatusSuccess) return status;
        return StoreOwnedText(&xlink->role, value);
    }
    if (EqualsCaseless(rest, "arcrole")) {
        if ((status = TakeOnce(state, kOnceXlinkArcrole)) != StatusSuccess) return status;
        return StoreOwnedText(&xlink->arcrole, value);
    }
    if (EqualsCaseless(rest, "title")) {
        if ((status = TakeOnce(state, kOnceXlinkTitle)) != StatusSuccess) return status;
        // The title is trimmed before it is stored, while role and arcrole are passed on as they
        // stand.
        return StoreOwnedText(&xlink->title, TrimBlanks(value));
    }
    if (EqualsCaseless(rest, "show")) {
        if ((status = TakeOnce(state, kOnceXlinkShow)) != StatusSuccess) return status;
        status = LookupKeyword(value, kXlinkShowKeywords, &xlink->show);
        // Version 1.0 allows only "embed"; 1.1 documents use both keywords.
        if (status == StatusSuccess && version == kVersion10 && xlink->show != 0) return StatusBadValue;
        return status;
    }
    if (EqualsCaseless(rest, "actuate")) {
        if ((status = TakeOnce(state, kOnceXlinkActuate)) != StatusSuccess) return status;
        return LookupKeyword(value, kXlinkActuateKeywords, &xlink->actuate);
    }
    return kNotMine;
}

int32_t ReadHrefAttribute(ReaderState& state, std::string_view value, char** field) {
    int32_t status = TakeOnce(state, kOnceHref);
    return status != StatusSuccess ? status : CopyId(value, true, field);
}

int32_t ReadXmlnsXlink(ReaderState& state, std::string_view value, XLinkAttributes* xlink) {
    int32_t status = TakeOnce(state, kOnceXmlnsXlink);
    return status != StatusSuccess ? status : StoreOwnedText(&xlink->nameSpace, TrimBlanks(value));
}

// ---- Events ----

int32_t ReadEventAttribute(ReaderState& state, std::string_view name, bool documentEvents) {
    // Event values are not passed in at all: a known name is only claimed and checked for a
    // repeat.
    int32_t index = FindName(name, kElementEvents, Match::Exact);
    if (index < 0 && documentEvents) {
        index = FindName(name, kDocumentEvents, Match::Exact);
        // Moves document events past the element events: "onzoom" is 5 in its own table and
        // becomes 15, so it cannot share a bit with "onmouseup", which is also 5.
        if (index >= 0) index += static_cast<int32_t>(kElementEventCount);
    }
    if (index < 0) return kNotMine;
    return TakeOnce(state, kOnceFirstEvent + static_cast<uint32_t>(index));
}

// ---- Chain ----

int32_t OfferToChain(ReaderState& state, PresentationProperties* properties, std::string_view name,
                     std::string_view value, uint32_t groups) {
    // The presentation groups keep their repeat flags here, apart from the bits in state.once.
    PresentationOnceFlags& flags = state.presentation;
    const double version = state.context->version;
    int32_t status = kNotMine;
    // Runs a group's reader only if the caller asked for the group and no earlier one claimed the
    // name. An error counts as a claim, so it stops the chain and becomes the answer.
    auto offer = [&](uint32_t group, auto&& read) {
        if (status == kNotMine && (groups & group)) status = read();
    };
    // Either flag opens this step, but the six document events are looked up only with
    // kChainDocumentEvents.
    offer(kChainEvents | kChainDocumentEvents,
          [&] { return ReadEventAttribute(state, name, (groups & kChainDocumentEvents) != 0); });
    offer(kChainColour, [&] { return ReadColourAttribute(properties, name, value, &flags.colour); });
    // Claims the name and refuses a repeat; the value is not read in this step.
    offer(kChainEnableBackground, [&] {
        return name == "enable-background" ? TakeOnce(state, kOnceEnableBackground) : kNotMine;
    });
    offer(kChainFlood, [&] { return ReadFloodAttribute(properties, name, value, &flags.flood); });
    offer(kChainPaint, [&] { return ReadPaintAttribute(properties, name, value, &flags.paint); });
    // In other versions this step is skipped and the name goes on to the groups below.
    if (version == kVersion11)
        offer(kChainFilterColorSpace,
              [&] { return ReadFilterColorSpaceAttribute(properties, name, value, &flags.filterColorSpace); });
    offer(kChainFont, [&] { return ReadFontAttribute(properties, name, value, &flags.font); });
    offer(kChainStop, [&] { return ReadStopAttribute(properties, name, value, &flags.stop); });
    offer(kChainGeneral, [&] { return ReadGeneralAttribute(properties, name, value, &flags.general); });
    offer(kChainColorProfile, [&] { return ReadColorProfileAttribute(properties, name, value, &flags.colorProfile); });
    offer(kChainLightingColor, [&] {
        return name == "lighting-color" ? TakeOnce(state, kOnceLightingColor) : kNotMine;
    });
    offer(kChainMarkers, [&] { return ReadMarkerAttribute(properties, name, value, &flags.markers); });
    offer(kChainText, [&] { return ReadTextAttribute(properties, name, value, &flags.text, version); });
    offer(kChainWritingMode, [&] { return ReadWritingModeAttribute(properties, name, value, &flags.writingMode); });
    offer(kChainClipOverflow, [&] { return ReadClipOverflowAttribute(properties, name, value, &flags.clipOverflow); });
    return status;
}

int32_t OfferToChainOrIgnore(ReaderState& state, PresentationProperties* properties, std::string_view name,
                             std::string_view value, uint32_t groups) {
    int32_t status = OfferToChain(state, properties, name, value, groups);
    // Only an unclaimed name is forgiven; a bad value or a repeat still comes back as an error.
    return status == kNotMine ? StatusSuccess : status;
}

// ---- Values ----

int32_t ReadViewBox(std::string_view value, ViewBox* viewBox) {
    double numbers[4] = {};
    size_t count = 0;
    int32_t status = ForEachToken(value, IsBlankOrComma, [&](std::string_view token) -> int32_t {
        // The count is tested first, so a fifth number is refused before it could be written past
        // the end of the array.
        if (count == 4 || IsPlainNumber(token) != StatusSuccess) return StatusBadValue;
        numbers[count++] = ReadDecimalPrefix(token);
        return StatusSuccess;
    });
    // Too few numbers fail here: "0 0 100" leaves count at 3. The caller's viewBox is written only
    // after all checks pass.
    if (status != StatusSuccess || count != 4) return StatusBadValue;
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(numbers[2] > 0) || !(numbers[3] > 0)) return StatusBadValue;
    *viewBox = ViewBox{numbers[0], numbers[1], numbers[2], numbers[3]};
    return StatusSuccess;
}

int32_t ReadAspectRatio(std::string_view value, AspectRatio* ratio) {
    // A blank value gets a status of its own and leaves ratio untouched, so the caller can tell it
    // from a bad keyword.
    if (TrimBlanks(value).empty()) return StatusUnclaimedAttribute;
    size_t position = 0;
    uint32_t align = 0;
    uint32_t meetOrSlice = 0;
    // "xMinYMax slice" gives align 7 and meetOrSlice 1; "xMinYMax" alone keeps meetOrSlice at 0,
    // which is "meet".
    int32_t status = ForEachToken(value, IsBlankOrComma, [&](std::string_view token) -> int32_t {
        ++position;
        if (position == 1) return LookupKeyword(token, kAlignKeywords, &align);
        if (position == 2 && align != 0) return LookupKeyword(token, kMeetOrSliceKeywords, &meetOrSlice);
        return StatusSuccess;  // anything after "none" or the second token is ignored
    });
    if (status != StatusSuccess) return status;
    // Both parts were collected in locals, so a bad second keyword does not leave a half-changed
    // ratio.
    ratio->align = align;
    ratio->meetOrSlice = meetOrSlice;
    return StatusSuccess;
}

int32_t ReadPlainDouble(std::string_view value, double* out) {
    // The whole value must pass as a number first, since ReadDecimalPrefix by its use here reads a
    // leading part; out stays unchanged on failure.
    int32_t status = IsPlainNumber(value);
    if (status != StatusSuccess) return status;
    *out = ReadDecimalPrefix(TrimBlanks(value));
    return StatusSuccess;
}

int32_t ReadNameList(std::string_view value, char** field) {
    AdvXMLParser::String joined;
    // Blanks and commas both separate names, so "a, b c" is stored as "a b c". The status is not
    // looked at because the callback has no failing path.
    ForEachToken(value, IsBlankOrComma, [&](std::string_view token) -> int32_t {
        if (!joined.empty()) joined.push_back(' ');
        joined.append(token.data(), token.size());
        return StatusSuccess;
    });
    return StoreOwnedText(field, std::string_view(joined.data(), joined.size()));
}

int32_t StoreRawValue(const ReaderState& state, std::string_view value, char** field) {
    // With an attribute index set, the element's raw text at that index is stored and value is
    // ignored; a negative index means there is no such attribute to go back to, so value itself is
    // kept.
    if (state.attributeIndex < 0) return StoreOwnedText(field, value);
    return StoreOwnedText(field, state.element->AttributeRawValueAt(static_cast<size_t>(state.attributeIndex)));
}
