// Readers of the flow text kinds (div, p, span, region, br) and solidColor,
// which the dispatch reaches only under version 1.1.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/values.h"
#include "svgflt/status.h"

namespace {

constexpr std::string_view kDivTransformKeywords[] = {"auto", "exact"};

// The tests div, p, span and region open with.
constexpr auto FlowHead() {
    return Tests<FlowRecord>(CoreTests<FlowRecord>(), FeatureTests<FlowRecord>(Match::Caseless));
}

// What transform is to mean on a div is open; its value is read as a
// keyword so that documents stay strict about it.
constexpr auto kDivTests = Tests<FlowRecord>(
    FlowHead(), StyleTests<FlowRecord>(),
    Once<FlowRecord>("transform", Match::Exact, ReadKeywordInto<&FlowRecord::divTransform, kDivTransformKeywords>),
    ChainTest<FlowRecord, kTextChain>());

constexpr auto kParagraphTests =
    Tests<FlowRecord>(FlowHead(), StyleTests<FlowRecord>(), ChainTest<FlowRecord, kTextChain>());

// A region applies its style attribute at once and takes no class rules.
constexpr auto kRegionTests = Tests<FlowRecord>(
    FlowHead(), Once<FlowRecord>("style", Match::Exact, ReadStyleNowTest<FlowRecord>),
    Once<FlowRecord>("class", Match::Exact, ReadClassTest<FlowRecord>), ChainTest<FlowRecord, kFullChain>());

constexpr auto kBreakTests = Tests<BreakRecord>(BaseCoreTests<BreakRecord>(), FeatureTests<BreakRecord>(Match::Caseless));

// Its properties come only from style and class rules.
constexpr auto kSolidColorTests = Tests<SolidColorRecord>(BaseCoreTests<SolidColorRecord>(), StyleTests<SolidColorRecord>());

}  // namespace

int32_t ReadDivElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementDiv, kDivTests, {nullptr, CascadeOnSuccess<FlowRecord>});
}

int32_t ReadPElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementP, kParagraphTests, {nullptr, CascadeOnSuccess<FlowRecord>});
}

int32_t ReadSpanElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementSpan, kParagraphTests, {nullptr, CascadeOnSuccess<FlowRecord>});
}

int32_t ReadRegionElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementRegion, kRegionTests);
}

int32_t ReadBrElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementBr, kBreakTests);
}

int32_t ReadSolidColorElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementSolidColor, kSolidColorTests,
                           {nullptr, CascadeOnSuccess<SolidColorRecord>});
}
