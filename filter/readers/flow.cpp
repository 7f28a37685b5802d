// Readers of the flow text kinds (div, p, span, region, br) and solidColor,
// which the dispatch reaches only under version 1.1.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/values.h"
#include "svgflt/status.h"

namespace {

constexpr std::string_view kDivTransformKeywords[] = {"auto", "exact"};

enum class FlowKind { Div, Paragraph, Region };

int32_t ReadFlowKind(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind, FlowKind flow) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kind, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<FlowRecord>(state);
    enum : uint32_t { kTransform };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(record));
        if (result != 0) return result;
        ConditionalFields conditional{&record->requiredFeatures, &record->systemLanguage};
        result = ReadConditionalAttribute(state, name, value, conditional, Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        // A region applies its style attribute at once and takes no class rules.
        if (flow == FlowKind::Region && name == "style")
            return ReadStyleAttributeNow(state, value, &record->properties);
        result = ReadStyleAttributes(state, name, value);
        if (result != StatusUnclaimedAttribute) return result;
        // What transform is to mean on a div is open; its value is read as a
        // keyword so that documents stay strict about it.
        if (flow == FlowKind::Div && name == "transform")
            return ReadOwnKeyword(state, kTransform, value, kDivTransformKeywords, &record->divTransform);
        return OfferToChainOrIgnore(state, &record->properties, name, value,
                                    flow == FlowKind::Region ? kFullChain : kTextChain);
    });
    if (status != StatusSuccess || flow == FlowKind::Region) return status;
    return RunCascade(state, &record->properties);
}

}  // namespace

int32_t ReadDivElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadFlowKind(context, element, kElementDiv, FlowKind::Div);
}

int32_t ReadPElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadFlowKind(context, element, kElementP, FlowKind::Paragraph);
}

int32_t ReadSpanElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadFlowKind(context, element, kElementSpan, FlowKind::Paragraph);
}

int32_t ReadRegionElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadFlowKind(context, element, kElementRegion, FlowKind::Region);
}

int32_t ReadBrElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementBr, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<BreakRecord>(state);
    return ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        ConditionalFields conditional{&record->requiredFeatures, &record->systemLanguage};
        return ReadConditionalAttribute(state, name, value, conditional, Match::Caseless);
    });
}

int32_t ReadSolidColorElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementSolidColor, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<SolidColorRecord>(state);
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        // Its properties come only from style and class rules.
        return ReadStyleAttributes(state, name, value);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}
