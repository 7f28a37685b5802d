#include "model/walk.h"

#include "model/payloads.h"
#include "svgflt/status.h"
#include "xml/xml.h"

#include <new>

namespace {

struct DispatchName {
    std::string_view name;
    ElementKind kind;
};

// Compared in this order, byte for byte, the whole name.
constexpr DispatchName kDispatchNames[] = {
    {"svg", kElementSvg},
    {"g", kElementG},
    {"defs", kElementDefs},
    {"desc", kElementDesc},
    {"title", kElementTitle},
    {"symbol", kElementSymbol},
    {"use", kElementUse},
    {"image", kElementImage},
    {"switch", kElementSwitch},
    {"style", kElementStyle},
    {"path", kElementPath},
    {"rect", kElementRect},
    {"circle", kElementCircle},
    {"ellipse", kElementEllipse},
    {"line", kElementLine},
    {"polyline", kElementPolyline},
    {"polygon", kElementPolygon},
    {"text", kElementText},
    {"tspan", kElementTspan},
    {"tref", kElementTref},
    {"textPath", kElementTextPath},
    {"altGlyph", kElementAltGlyph},
    {"altGlyphDef", kElementAltGlyphDef},
    {"altGlyphItem", kElementAltGlyphItem},
    {"glyphRef", kElementGlyphRef},
    {"marker", kElementMarker},
    {"color-profile", kElementColorProfile},
    {"linearGradient", kElementLinearGradient},
    {"radialGradient", kElementRadialGradient},
    {"stop", kElementStop},
    {"pattern", kElementPattern},
    {"clipPath", kElementClipPath},
    {"font", kElementFont},
    {"glyph", kElementGlyph},
    {"missing-glyph", kElementMissingGlyph},
    {"hkern", kElementHkern},
    {"vkern", kElementVkern},
    {"font-face", kElementFontFace},
    {"font-face-src", kElementFontFaceSrc},
    {"font-face-uri", kElementFontFaceUri},
    {"font-face-format", kElementFontFaceFormat},
    {"font-face-name", kElementFontFaceName},
    {"definition-src", kElementDefinitionSrc},
    {"a", kElementA},
};

// Read only while the document version is exactly 1.1, and only after every
// name above has failed to match.
constexpr DispatchName kVersionBoundNames[] = {
    {"div", kElementDiv},       {"p", kElementP},   {"span", kElementSpan},
    {"region", kElementRegion}, {"br", kElementBr}, {"solidColor", kElementSolidColor},
};
constexpr double kVersionBoundVersion = 1.1;

constexpr size_t kDispatchNameCount = sizeof(kDispatchNames) / sizeof(kDispatchNames[0]);
constexpr size_t kVersionBoundCount = sizeof(kVersionBoundNames) / sizeof(kVersionBoundNames[0]);
static_assert(kDispatchNameCount + kVersionBoundCount == kElementKindCount, "every kind has exactly one name");

constexpr bool DispatchNamesMatchKinds() {
    for (const DispatchName& entry : kDispatchNames)
        if (kElementKindNames[entry.kind] != entry.name) return false;
    for (const DispatchName& entry : kVersionBoundNames)
        if (kElementKindNames[entry.kind] != entry.name) return false;
    return true;
}
static_assert(DispatchNamesMatchKinds(), "dispatch names agree with the kind names");

constexpr ElementReaderTable MakePlaceholderTable() {
    ElementReaderTable table{};
    for (uint32_t kind = 0; kind < kElementKindCount; ++kind) table.byKind[kind] = ReadAttributesNotYetSupported;
    return table;
}
constexpr ElementReaderTable kPlaceholderReaders = MakePlaceholderTable();

// The reader refuses documents nested deeper than this already; the walk
// keeps the same bound for trees built some other way.
constexpr uint32_t kMaxWalkDepth = AdvXMLParser::kMaxElementDepth;

bool ResetsPlacement(std::string_view name) { return name == "defs" || name == "clipPath" || name == "pattern"; }

bool KeepsInheritedPlacement(uint32_t parentKind) {
    return parentKind == kElementDefs || parentKind == kElementPattern || parentKind == kElementClipPath;
}

uint32_t PlacementFor(const ParseContext* context, std::string_view name, uint32_t inherited, int32_t parentIndex) {
    if (ResetsPlacement(name)) return 0;
    if (parentIndex != -1 && KeepsInheritedPlacement(context->elements[parentIndex].kind)) return inherited;
    if (name == "path") return 1;
    return inherited;
}

// Takes the last child entry back out of the parent: the child that was
// just announced turned out to have no reader.
void WithdrawLastChild(ParseContext* context, int32_t parentIndex) {
    if (parentIndex == -1) return;
    ElementRecord& parent = context->elements[parentIndex];
    if (parent.childCount == 0) return;
    --parent.childCount;
    parent.children[parent.childCount] = 0;
    --parent.countedChildren;
}

int32_t WalkAt(ParseContext* context, const AdvXMLParser::Element* element, uint32_t inheritedPlacement,
               int32_t parentIndex, uint32_t depth) {
    if (depth > kMaxWalkDepth) return StatusBadFormat;
    std::string_view name(element->Name());
    uint32_t placement = PlacementFor(context, name, inheritedPlacement, parentIndex);

    if (ReserveElementSlot(context) != StatusSuccess) return StatusNoMemory;
    ElementRecord& slot = context->elements[context->elementCount];
    slot.hasChildren = 0;
    slot.placementFlag = placement;
    slot.parentIndex = parentIndex;

    if (context->xmlDocument) AdvXMLParser::SetDocumentPreserve(*context->xmlDocument, context->xmlSpaceMode == 1);

    int32_t status = DispatchElement(context, element);
    if (status != StatusUnknownElement) ++context->elementCount;

    if (name == "g" && status != StatusUnknownElement) {
        ElementRecord& group = context->elements[context->elementCount - 1];
        if (auto* record = PayloadAs<GroupRecord>(&group)) record->savedPlacementFlag = group.placementFlag;
        group.placementFlag = 1;
        placement = 1;
    }

    if (status == StatusUnknownElement) {
        WithdrawLastChild(context, parentIndex);
        return StatusSuccess;
    }
    if (status != StatusSuccess) return status;

    const int32_t own = context->elementCount - 1;
    for (const AdvXMLParser::Node* child : element->Children()) {
        if (!child->IsKind(AdvXMLParser::KindElement)) continue;
        // The array may move while the children are walked: index, never hold.
        ElementRecord& self = context->elements[own];
        if (AppendChildIndex(&self, static_cast<uint32_t>(context->elementCount)) != StatusSuccess)
            return StatusNoMemory;
        self.hasChildren = 1;
        ++self.countedChildren;
        context->currentParent = own;
        status = WalkAt(context, static_cast<const AdvXMLParser::Element*>(child), placement, own, depth + 1);
        if (status != StatusSuccess) return status;
    }
    return StatusSuccess;
}

}  // namespace

const ElementReaderTable& PlaceholderReaderTable() { return kPlaceholderReaders; }

int32_t ElementKindForName(std::string_view name, double version) {
    for (const DispatchName& entry : kDispatchNames)
        if (entry.name == name) return static_cast<int32_t>(entry.kind);
    if (version != kVersionBoundVersion) return -1;
    for (const DispatchName& entry : kVersionBoundNames)
        if (entry.name == name) return static_cast<int32_t>(entry.kind);
    return -1;
}

int32_t ReadAttributesNotYetSupported(ParseContext* context, const AdvXMLParser::Element*) {
    if (!context) return StatusMissingArgument;
    ElementRecord& slot = context->elements[context->elementCount];
    const PresentationProperties* parent =
        slot.parentIndex >= 0 ? GetElementProperties(context, slot.parentIndex) : nullptr;
    return InitPayload(&slot, parent);
}

int32_t DispatchElement(ParseContext* context, const AdvXMLParser::Element* element) {
    if (!context || !element) return StatusMissingArgument;
    int32_t kind = ElementKindForName(std::string_view(element->Name()), context->version);
    if (kind < 0) return StatusUnknownElement;
    context->elements[context->elementCount].kind = static_cast<uint32_t>(kind);
    ElementReader reader = context->readers ? context->readers->byKind[kind] : nullptr;
    if (!reader) reader = ReadAttributesNotYetSupported;
    // Readers work with the tree's own strings, whose allocator throws when
    // memory runs out; no exception may leave the load.
    try {
        return reader(context, element);
    } catch (const AdvXMLParser::ParsingException&) {
        return StatusBadFormat;
    } catch (const std::bad_alloc&) {
        return StatusNoMemory;
    }
}

int32_t WalkElement(ParseContext* context, const AdvXMLParser::Element* element, uint32_t inheritedPlacement,
                    int32_t parentIndex) {
    if (!context || !element) return StatusMissingArgument;
    if (parentIndex < -1 || parentIndex >= context->elementCount) return StatusMissingArgument;
    return WalkAt(context, element, inheritedPlacement, parentIndex, 0);
}

int32_t WalkDocument(ParseContext* context, AdvXMLParser::Document* document) {
    if (!context || !document) return StatusMissingArgument;
    const AdvXMLParser::Element* root = document->Root();
    if (!root || AdvXMLParser::IsNullNode(root)) return StatusNoRootElement;
    context->xmlDocument = document;
    int32_t status = StatusRootNotSvg;
    if (std::string_view(root->Name()) == "svg") {
        AdvXMLParser::SetDocumentPreserve(*document, false);
        status = WalkElement(context, root, 1, -1);
        AdvXMLParser::SetDocumentPreserve(*document, false);
    }
    context->xmlDocument = nullptr;
    return status;
}

int32_t ParseDocument(ParseContext* context, BasaltFile file) {
    if (!context) return StatusMissingArgument;
    AdvXMLParser::FileBuffer buffer;
    int32_t status = AdvXMLParser::LoadFileBuffer(file, &buffer);
    if (status != StatusSuccess) return status;
    AdvXMLParser::Document* document = nullptr;
    status = AdvXMLParser::ReadDocumentStatus(buffer.bytes, buffer.size, &document);
    // The document keeps a copy of the text of its own; the file's bytes
    // would only add their size to what the walk holds.
    AdvXMLParser::ReleaseFileBuffer(&buffer);
    if (status == StatusSuccess) status = WalkDocument(context, document);
    AdvXMLParser::ReleaseDocument(document);
    return status;
}
