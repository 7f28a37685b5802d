// Readers of the structural kinds: svg, g, defs, switch, a, symbol, use,
// desc and title.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/transform.h"
#include "model/values.h"
#include "svgflt/status.h"

#include <iterator>

namespace {

constexpr std::string_view kZoomAndPanKeywords[] = {"disable", "magnify", "zoom"};
constexpr uint32_t kZoomIndex = 2;
constexpr std::string_view kContentScriptTypeKeywords[] = {"text/ecmascript"};
constexpr std::string_view kContentStyleTypeKeywords[] = {"text/css"};

// ---- svg ----

enum SvgOwnBit : uint32_t {
    kSvgViewBox,
    kSvgAspectRatio,
    kSvgZoomAndPan,
    kSvgVersion,
    kSvgX,
    kSvgY,
    kSvgWidth,
    kSvgHeight,
    kSvgContentScriptType,
    kSvgContentStyleType,
};

int32_t ReadSvgAttribute(ReaderState& state, SvgRecord* record, std::string_view name, std::string_view value) {
    if (EqualsCaseless(name, "xmlns")) return TakeOnce(state, kOnceXmlns);
    if (HasPrefix(name, "xmlns:")) {
        if (EqualsCaseless(name.substr(6), "xlink")) return ReadXmlnsXlink(state, value, &record->xlink);
        return StatusSuccess;
    }
    // Editors' own namespaces and attributes.
    if (HasPrefix(name, "i:") || HasPrefix(name, "d1p1:") || HasPrefix(name, "title")) return StatusSuccess;
    if (HasPrefix(name, "xlink:")) return ReadXLinkAttribute(state, name.substr(6), value, &record->xlink);
    // xml:space on the root also sets the document's mode.
    CoreFields core{&record->xmlBase, &record->xmlLang, &record->xmlSpace, true};
    int32_t status = ReadCoreAttributes(state, name, value, core);
    if (status != 0) return status;
    status = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), Match::Caseless);
    if (status != StatusUnclaimedAttribute) return status;

    if (name == "viewBox") return ReadOwnViewBox(state, kSvgViewBox, value, &record->viewBox);
    if (name == "preserveAspectRatio")
        return ReadOwnAspectRatio(state, kSvgAspectRatio, value, &record->preserveAspectRatio);
    if (EqualsCaseless(name, "zoomAndPan")) {
        status = ReadOwnKeyword(state, kSvgZoomAndPan, value, kZoomAndPanKeywords, &record->zoomAndPan);
        if (status == StatusSuccess && state.context->version == kVersion11 && record->zoomAndPan == kZoomIndex)
            return StatusBadValue;
        return status;
    }
    if (EqualsCaseless(name, "version")) {
        status = TakeOwnOnce(state, kSvgVersion);
        if (status != StatusSuccess) return status;
        NumberOrPercent version{};
        status = ReadNumberOrPercent(value, &version);
        if (status != StatusSuccess) return status;
        state.context->version = version.value;
        state.context->versionIsPercent = version.isPercent;
        return StatusSuccess;
    }
    if (name == "x") return ReadOwnLength(state, kSvgX, value, &record->x);
    if (name == "y") return ReadOwnLength(state, kSvgY, value, &record->y);
    if (name == "width") return ReadOwnLength(state, kSvgWidth, value, &record->width);
    if (name == "height") return ReadOwnLength(state, kSvgHeight, value, &record->height);
    if (name == "contentScriptType")
        return ReadOwnKeyword(state, kSvgContentScriptType, value, kContentScriptTypeKeywords,
                              &record->contentScriptType);
    if (name == "contentStyleType")
        return ReadOwnKeyword(state, kSvgContentStyleType, value, kContentStyleTypeKeywords,
                              &record->contentStyleType);
    return OfferToChainOrIgnore(state, &record->properties, name, value, kFullChain | kChainDocumentEvents);
}

// ---- g, defs, switch, a ----

struct GroupRules {
    Match idMatch;
    const std::string_view* ignoredPrefixes;
    size_t ignoredPrefixCount;
    bool isLink;             // a: xlink:href and its companions
    bool ignoresXmlns;       // defs
    bool ignoresKeyfield;    // g and a: "keyfield" and "name"
};

constexpr std::string_view kGroupIgnoredPrefixes[] = {"i:", "onmouseup", "adobe:", "a:", "r", "count"};
constexpr std::string_view kSwitchIgnoredPrefixes[] = {"i:"};
constexpr std::string_view kLinkIgnoredNames[] = {"xlink:type", "xlink:actuate", "xlink:show", "xmlns:xlink"};

int32_t ReadGroupAttribute(ReaderState& state, GroupRecord* record, const GroupRules& rules, std::string_view name,
                           std::string_view value) {
    const Match groupMatch = rules.isLink ? Match::Exact : Match::Caseless;
    if (NameMatches(name, "id", rules.idMatch)) return ReadIdAttribute(state, value);
    for (size_t i = 0; i < rules.ignoredPrefixCount; ++i)
        if (HasPrefix(name, rules.ignoredPrefixes[i])) return StatusSuccess;
    if (rules.isLink) {
        // A link may name its target any number of times; the last one wins.
        if (name == "xlink:href") return StoreOwnedText(&record->linkTarget, value);
        if (FindName(name, kLinkIgnoredNames, Match::Exact) >= 0) return StatusSuccess;
    }
    if (HasPrefix(name, "xml:"))
        return ReadXmlAttribute(state, name.substr(4), value, AllCoreFields(record), groupMatch);
    if (rules.ignoresXmlns && HasPrefix(name, "xmlns:")) return StatusSuccess;
    int32_t status = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), groupMatch);
    if (status != StatusUnclaimedAttribute) return status;
    if (name == "transform") return ReadTransformAttribute(state, value, &record->transform);
    if (rules.ignoresKeyfield && (name == "keyfield" || name == "name")) return StatusSuccess;
    return OfferToChainOrIgnore(state, &record->properties, name, value, kFullChain);
}

int32_t ReadGroupKind(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind,
                      const GroupRules& rules) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kind, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<GroupRecord>(state);
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        return ReadGroupAttribute(state, record, rules, name, value);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

// ---- use ----

enum UseOwnBit : uint32_t { kUseX, kUseY, kUseWidth, kUseHeight };

int32_t ReadUseAttribute(ReaderState& state, UseRecord* record, std::string_view name, std::string_view value) {
    int32_t status = ReadCoreAttributes(state, name, value, AllCoreFields(record));
    if (status != 0) return status;
    status = ReadLinkAttributes(state, name, value, &record->xlink, &record->referencedId);
    if (status != 0) return status;
    status = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), Match::Caseless);
    if (status != StatusUnclaimedAttribute) return status;
    if (name == "transform") return ReadTransformAttribute(state, value, &record->transform);
    if (name == "x") return ReadOwnLength(state, kUseX, value, &record->x);
    if (name == "y") return ReadOwnLength(state, kUseY, value, &record->y);
    if (name == "width") return ReadOwnLength(state, kUseWidth, value, &record->width);
    if (name == "height") return ReadOwnLength(state, kUseHeight, value, &record->height);
    return OfferToChainOrIgnore(state, &record->properties, name, value, kFullChain);
}

bool TakesSymbolTransform(uint32_t kind) {
    constexpr uint32_t kKinds[] = {kElementImage,   kElementPath,     kElementRect,    kElementCircle, kElementEllipse,
                                   kElementLine,    kElementPolyline, kElementPolygon, kElementText};
    for (uint32_t candidate : kKinds)
        if (candidate == kind) return true;
    return false;
}

}  // namespace

// The first drawing child of a symbol takes the transform of a use that
// names the symbol. A child that has its own list keeps it and gets a copy
// of the use's operations after its own, so that no operation is lost and
// no node is shared between two records.
int32_t HandSymbolTransform(ParseContext* context, const UseRecord* use) {
    if (!use->transform || !use->referencedId) return StatusSuccess;
    const int32_t symbol = FindId(context, use->referencedId);
    if (symbol < 0 || symbol + 1 >= context->elementCount) return StatusSuccess;
    const ElementRecord& symbolSlot = context->elements[symbol];
    if (symbolSlot.kind != kElementSymbol || symbolSlot.childCount == 0) return StatusSuccess;
    ElementRecord* child = &context->elements[symbol + 1];
    if (child->parentIndex != symbol || !TakesSymbolTransform(child->kind)) return StatusSuccess;
    TransformOp** list = GetElementTransform(child);
    if (!list) return StatusSuccess;
    TransformOp* copy = nullptr;
    if (CopyTransformList(use->transform, &copy) != StatusSuccess) return StatusNoMemory;
    TransformOp** end = list;
    while (*end) end = &(*end)->next;
    *end = copy;
    return StatusSuccess;
}

int32_t ReadSvgElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementSvg, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<SvgRecord>(state);
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        return ReadSvgAttribute(state, record, name, value);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

int32_t ReadGElement(ParseContext* context, const AdvXMLParser::Element* element) {
    static constexpr GroupRules kRules{Match::Caseless, kGroupIgnoredPrefixes, std::size(kGroupIgnoredPrefixes),
                                       false, false, true};
    return ReadGroupKind(context, element, kElementG, kRules);
}

int32_t ReadDefsElement(ParseContext* context, const AdvXMLParser::Element* element) {
    static constexpr GroupRules kRules{Match::Caseless, nullptr, 0, false, true, false};
    return ReadGroupKind(context, element, kElementDefs, kRules);
}

int32_t ReadSwitchElement(ParseContext* context, const AdvXMLParser::Element* element) {
    static constexpr GroupRules kRules{Match::Caseless, kSwitchIgnoredPrefixes, std::size(kSwitchIgnoredPrefixes),
                                       false, false, false};
    return ReadGroupKind(context, element, kElementSwitch, kRules);
}

int32_t ReadAElement(ParseContext* context, const AdvXMLParser::Element* element) {
    static constexpr GroupRules kRules{Match::Exact, nullptr, 0, true, false, true};
    return ReadGroupKind(context, element, kElementA, kRules);
}

int32_t ReadSymbolElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementSymbol, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<SymbolRecord>(state);
    enum : uint32_t { kViewBox, kAspectRatio };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(record));
        if (result != 0) return result;
        ConditionalFields conditional{nullptr, nullptr, &record->externalResourcesRequired};
        result = ReadConditionalAndStyle(state, name, value, conditional, Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        if (name == "viewBox") return ReadOwnViewBox(state, kViewBox, value, &record->viewBox);
        if (name == "preserveAspectRatio")
            return ReadOwnAspectRatio(state, kAspectRatio, value, &record->preserveAspectRatio);
        return OfferToChainOrIgnore(state, &record->properties, name, value, kFullChain);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

int32_t ReadUseElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementUse, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<UseRecord>(state);
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        return ReadUseAttribute(state, record, name, value);
    });
    if (status == StatusSuccess) status = RunCascade(state, &record->properties);
    // The hand-over happens whether or not the attributes were read cleanly.
    int32_t handed = HandSymbolTransform(context, record);
    return status == StatusSuccess ? handed : status;
}

namespace {

int32_t ReadDescriptionKind(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kind, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<DescriptionRecord>(state);
    const bool isTitle = kind == kElementTitle;
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(record));
        if (result != 0) return result;
        if (isTitle && name == "style") return ReadStyleAttributeNow(state, value, &record->properties);
        return ReadStyleAttributes(state, name, value);  // anything else is refused
    });
    if (status != StatusSuccess || isTitle) return status;
    return RunCascade(state, &record->properties);
}

}  // namespace

int32_t ReadDescElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadDescriptionKind(context, element, kElementDesc);
}

int32_t ReadTitleElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadDescriptionKind(context, element, kElementTitle);
}
