// Readers of the structural kinds: svg, g, defs, switch, a, symbol, use,
// desc and title.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/transform.h"
#include "model/values.h"
#include "svgflt/status.h"


namespace {

// LookupKeyword stores the position of the word, so the order of this list fixes the values kept
// in the record.
constexpr std::string_view kZoomAndPanKeywords[] = {"disable", "magnify", "zoom"};
// Has to remain the position of "zoom" in the list above; ReadZoomAndPan compares the stored value
// with it.
constexpr uint32_t kZoomIndex = 2;
constexpr std::string_view kContentScriptTypeKeywords[] = {"text/ecmascript"};
constexpr std::string_view kContentStyleTypeKeywords[] = {"text/css"};

// ---- svg ----

int32_t ReadRootXml(ReaderState& state, SvgRecord& record, std::string_view name, std::string_view value) {
    // xml:space on the root also sets the document's mode.
    CoreFields core{&record.xmlBase, &record.xmlLang, &record.xmlSpace, true};
    // The first four characters are the "xml:" that the Prefix test has already matched.
    return ReadXmlAttribute(state, name.substr(4), value, core, Match::Caseless);
}

int32_t ReadZoomAndPan(ReaderState& state, SvgRecord& record, std::string_view, std::string_view value) {
    int32_t status = LookupKeyword(value, kZoomAndPanKeywords, &record.zoomAndPan);
    // "zoom" is a known word but is refused under version 1.1. The version compared is the one in
    // the context at this moment, which ReadDocumentVersion replaces when it reads the version
    // attribute. The field has already been written when the value is refused.
    if (status == StatusSuccess && state.context->version == kVersion11 && record.zoomAndPan == kZoomIndex)
        return StatusBadValue;
    return status;
}

int32_t ReadDocumentVersion(ReaderState& state, SvgRecord&, std::string_view, std::string_view value) {
    // Parsed into a local first, so a bad value leaves the context's version and its percent flag
    // unchanged.
    NumberOrPercent version{};
    int32_t status = ReadNumberOrPercent(value, &version);
    if (status != StatusSuccess) return status;
    // The version is kept in the context rather than in the record, so that code handling other
    // attributes, such as ReadZoomAndPan, can consult it.
    state.context->version = version.value;
    state.context->versionIsPercent = version.isPercent;
    return StatusSuccess;
}

// Tests that claim a whole prefix stand before the chain, so what they take does not reach it. The
// svg kind is the only one here that adds the document events to the full chain.
constexpr auto kSvgTests = Tests<SvgRecord>(
    IgnoredOnce<SvgRecord>("xmlns", Match::Caseless),
    Repeatable<SvgRecord>("xmlns:", Match::Prefix, ReadXmlnsNames<SvgRecord, true>),
    // Editors' own namespaces and attributes.
    Ignored<SvgRecord>("i:", Match::Prefix), Ignored<SvgRecord>("d1p1:", Match::Prefix),
    Ignored<SvgRecord>("title", Match::Prefix),
    Repeatable<SvgRecord>("xlink:", Match::Prefix, ReadXlinkNames<SvgRecord>),
    Once<SvgRecord>("id", Match::Caseless, ReadIdValue<SvgRecord>),
    Repeatable<SvgRecord>("xml:", Match::Prefix, ReadRootXml),
    ConditionalTests<SvgRecord>(), StyleTests<SvgRecord>(),
    Once<SvgRecord>("viewBox", Match::Exact, ReadInto<&SvgRecord::viewBox, ReadViewBox>),
    Once<SvgRecord>("preserveAspectRatio", Match::Exact,
                    ReadInto<&SvgRecord::preserveAspectRatio, ReadAspectRatio>),
    Once<SvgRecord>("zoomAndPan", Match::Caseless, ReadZoomAndPan),
    Once<SvgRecord>("version", Match::Caseless, ReadDocumentVersion),
    Once<SvgRecord>("x", Match::Exact, ReadLengthInto<&SvgRecord::x>),
    Once<SvgRecord>("y", Match::Exact, ReadLengthInto<&SvgRecord::y>),
    Once<SvgRecord>("width", Match::Exact, ReadLengthInto<&SvgRecord::width>),
    Once<SvgRecord>("height", Match::Exact, ReadLengthInto<&SvgRecord::height>),
    Once<SvgRecord>("contentScriptType", Match::Exact,
                    ReadKeywordInto<&SvgRecord::contentScriptType, kContentScriptTypeKeywords>),
    Once<SvgRecord>("contentStyleType", Match::Exact,
                    ReadKeywordInto<&SvgRecord::contentStyleType, kContentStyleTypeKeywords>),
    ChainTest<SvgRecord, kFullChain | kChainDocumentEvents>());

// ---- g, defs, switch, a ----

// The tests the four group kinds share after their own opening ones.
constexpr auto GroupTail(Match match) {
    // The match mode reaches only the conditional tests; the style and transform tests are the
    // same for all four kinds. The a element asks for Exact, the other three for Caseless.
    return Tests<GroupRecord>(ConditionalTests<GroupRecord>(match), StyleTests<GroupRecord>(),
                              TransformTest<GroupRecord>());
}

// Order matters: the ignored prefixes come before GroupTail and the chain. Thus onmouseup is
// dropped although the full chain includes events, and moving "r" below GroupTail would bring the
// two required lists back into use.
constexpr auto kGTests = Tests<GroupRecord>(
    Once<GroupRecord>("id", Match::Caseless, ReadIdValue<GroupRecord>),
    // Editors' own attributes. "r" also claims requiredFeatures and
    // requiredExtensions, which a g therefore ignores.
    Ignored<GroupRecord>("i:", Match::Prefix), Ignored<GroupRecord>("onmouseup", Match::Prefix),
    Ignored<GroupRecord>("adobe:", Match::Prefix), Ignored<GroupRecord>("a:", Match::Prefix),
    Ignored<GroupRecord>("r", Match::Prefix), Ignored<GroupRecord>("count", Match::Prefix),
    Repeatable<GroupRecord>("xml:", Match::Prefix, ReadXmlNames<GroupRecord>), GroupTail(Match::Caseless),
    Ignored<GroupRecord>("keyfield", Match::Exact), Ignored<GroupRecord>("name", Match::Exact),
    ChainTest<GroupRecord, kFullChain>());

// Takes the common core names and ignores namespace declarations, with none of the editor prefixes
// that a g lets through.
constexpr auto kDefsTests = Tests<GroupRecord>(
    CoreTests<GroupRecord>(), Ignored<GroupRecord>("xmlns:", Match::Prefix), GroupTail(Match::Caseless),
    ChainTest<GroupRecord, kFullChain>());

constexpr auto kSwitchTests = Tests<GroupRecord>(
    Once<GroupRecord>("id", Match::Caseless, ReadIdValue<GroupRecord>), Ignored<GroupRecord>("i:", Match::Prefix),
    Repeatable<GroupRecord>("xml:", Match::Prefix, ReadXmlNames<GroupRecord>), GroupTail(Match::Caseless),
    ChainTest<GroupRecord, kFullChain>());

// A link may name its target any number of times; the last one wins.
int32_t ReadLinkTarget(ReaderState&, GroupRecord& record, std::string_view, std::string_view value) {
    return StoreOwnedText(&record.linkTarget, value);
}

// Names are matched exactly wherever this table chooses the mode, including those behind "xml:".
// Of the xlink names, href is kept and type, actuate and show are accepted without being stored.
constexpr auto kATests = Tests<GroupRecord>(
    Once<GroupRecord>("id", Match::Exact, ReadIdValue<GroupRecord>),
    Repeatable<GroupRecord>("xlink:href", Match::Exact, ReadLinkTarget),
    Ignored<GroupRecord>("xlink:type", Match::Exact), Ignored<GroupRecord>("xlink:actuate", Match::Exact),
    Ignored<GroupRecord>("xlink:show", Match::Exact), Ignored<GroupRecord>("xmlns:xlink", Match::Exact),
    Repeatable<GroupRecord>("xml:", Match::Prefix, ReadXmlNames<GroupRecord, Match::Exact>),
    GroupTail(Match::Exact), Ignored<GroupRecord>("keyfield", Match::Exact),
    Ignored<GroupRecord>("name", Match::Exact), ChainTest<GroupRecord, kFullChain>());

// ---- symbol, use, desc, title ----

constexpr auto kSymbolTests = Tests<SymbolRecord>(
    CoreTests<SymbolRecord>(), ExternalResourcesTest<SymbolRecord>(), StyleTests<SymbolRecord>(),
    Once<SymbolRecord>("viewBox", Match::Exact, ReadInto<&SymbolRecord::viewBox, ReadViewBox>),
    Once<SymbolRecord>("preserveAspectRatio", Match::Exact,
                       ReadInto<&SymbolRecord::preserveAspectRatio, ReadAspectRatio>),
    ChainTest<SymbolRecord, kFullChain>());

// The link tests supply the reference and TransformTest the list that HandSymbolTransform later
// copies into the symbol's child.
constexpr auto kUseTests = Tests<UseRecord>(
    CoreTests<UseRecord>(), LinkTests<UseRecord>(), ConditionalTests<UseRecord>(), StyleTests<UseRecord>(),
    TransformTest<UseRecord>(), Once<UseRecord>("x", Match::Exact, ReadLengthInto<&UseRecord::x>),
    Once<UseRecord>("y", Match::Exact, ReadLengthInto<&UseRecord::y>),
    Once<UseRecord>("width", Match::Exact, ReadLengthInto<&UseRecord::width>),
    Once<UseRecord>("height", Match::Exact, ReadLengthInto<&UseRecord::height>),
    ChainTest<UseRecord, kFullChain>());

int32_t FinishUse(ReaderState& state, UseRecord& record, int32_t status) {
    // The cascade runs only if the attributes were read successfully, and its result replaces
    // status.
    status = CascadeOnSuccess(state, record, status);
    // The hand-over happens whether or not the attributes were read cleanly.
    int32_t handed = HandSymbolTransform(state.context, &record);
    // An error from reading or from the cascade outranks one from the hand-over, which is reported
    // only when all before it succeeded.
    return status == StatusSuccess ? handed : status;
}

// These two take no presentation attributes: any other name is refused.
constexpr auto kDescTests = Tests<DescriptionRecord>(CoreTests<DescriptionRecord>(), StyleTests<DescriptionRecord>());
// A title applies its style attribute at once and runs no cascade.
constexpr auto kTitleTests = Tests<DescriptionRecord>(
    CoreTests<DescriptionRecord>(), Once<DescriptionRecord>("style", Match::Exact, ReadStyleNowTest<DescriptionRecord>),
    Once<DescriptionRecord>("class", Match::Exact, ReadClassTest<DescriptionRecord>));

// Groups are not in the list, so a symbol whose first child is a g passes no transform on, even if
// shapes lie inside that g.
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
    // Nothing to hand over without both a transform and a target. This and the other cases that do
    // not apply count as success; only a failed copy is an error.
    if (!use->transform || !use->referencedId) return StatusSuccess;
    const int32_t symbol = FindId(context, use->referencedId);
    // The slot at elementCount is the one still being filled, so the child must lie below it. With
    // the symbol at 4 and elementCount at 5, index 5 is not yet a finished element and nothing is
    // done. A symbol that comes after the use is therefore not reached from here.
    if (symbol < 0 || symbol + 1 >= context->elementCount) return StatusSuccess;
    const ElementRecord& symbolSlot = context->elements[symbol];
    // The id may belong to an element of another kind, so the kind is checked as well.
    if (symbolSlot.kind != kElementSymbol || symbolSlot.childCount == 0) return StatusSuccess;
    ElementRecord* child = &context->elements[symbol + 1];
    // A first child directly follows its parent in the array; the parent index confirms that this
    // slot really is that child. A first child of an unsuitable kind ends the attempt, and later
    // children are not searched.
    if (child->parentIndex != symbol || !TakesSymbolTransform(child->kind)) return StatusSuccess;
    // Yields the address of the child's list head, so that an empty list can be given its first
    // operation in place.
    TransformOp** list = GetElementTransform(child);
    if (!list) return StatusSuccess;
    TransformOp* copy = nullptr;
    // The copy is made in full before anything is linked, so running out of memory leaves the
    // child's own list as it was.
    if (CopyTransformList(use->transform, &copy) != StatusSuccess) return StatusNoMemory;
    // Walks the links themselves rather than the nodes, so an empty list needs no special case. A
    // child with operation A and a use with B end up as A followed by a copy of B; the use keeps
    // its own B.
    TransformOp** end = list;
    while (*end) end = &(*end)->next;
    *end = copy;
    return StatusSuccess;
}

// No step is needed before the attributes: the version and the space mode reach the context while
// they are being read.
int32_t ReadSvgElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementSvg, kSvgTests, {nullptr, CascadeOnSuccess<SvgRecord>});
}

// The g, defs, switch and a readers all fill a GroupRecord and differ only in the kind and the
// attribute table they pass.
int32_t ReadGElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementG, kGTests, {nullptr, CascadeOnSuccess<GroupRecord>});
}

int32_t ReadDefsElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementDefs, kDefsTests, {nullptr, CascadeOnSuccess<GroupRecord>});
}

int32_t ReadSwitchElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementSwitch, kSwitchTests, {nullptr, CascadeOnSuccess<GroupRecord>});
}

int32_t ReadAElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementA, kATests, {nullptr, CascadeOnSuccess<GroupRecord>});
}

int32_t ReadSymbolElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementSymbol, kSymbolTests, {nullptr, CascadeOnSuccess<SymbolRecord>});
}

// FinishUse takes the place of the plain cascade step because the symbol's child can be given the
// transform only once the use's own attributes are known.
int32_t ReadUseElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementUse, kUseTests, {nullptr, FinishUse});
}

int32_t ReadDescElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementDesc, kDescTests, {nullptr, CascadeOnSuccess<DescriptionRecord>});
}

// No steps are passed at all, so the status of reading the attributes is not followed by a cascade
// as it is for desc.
int32_t ReadTitleElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementTitle, kTitleTests);
}
