#include "model/walk.h"

#include "model/diagnostic.h"
#include "model/options.h"
#include "model/packing.h"
#include "model/payloads.h"
#include "model/values.h"
#include "svgflt/status.h"
#include "xml/xml.h"

#include <cassert>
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

// The model knows no reader of its own: the layer above hands its table to
// the context. A walk without one would read nothing and still answer
// success, so it is refused as the caller's mistake it is.
bool HasReaders(const ParseContext* context) {
    assert(context->readers && "set context->readers before walking a document");
    return context->readers != nullptr;
}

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
    std::string_view name = DispatchedName(context, element);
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
        const auto* childElement = static_cast<const AdvXMLParser::Element*>(child);
        // The walk never comes back to what the reader made before this
        // child, which the document may then let go of.
        if (context->xmlDocument) context->xmlDocument->WalkReached(childElement);
        status = WalkAt(context, childElement, placement, own, depth + 1);
        if (status != StatusSuccess) return status;
    }
    // Read with all it holds: its record is next read by the conversion.
    FitRecordArrays(&context->elements[own]);
    PackPayload(context, &context->elements[own]);
    return StatusSuccess;
}

}  // namespace

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// The namespace an element's prefix (empty: the default one) is bound to,
// from the nearest declaration on it or its ancestors; found false when
// none declares it.
std::string_view NamespaceOf(const AdvXMLParser::Element* element, std::string_view prefix, bool* found) {
    char attribute[80] = "xmlns";
    if (!prefix.empty()) {
        if (prefix.size() + 7 > sizeof(attribute)) {
            *found = false;
            return {};
        }
        attribute[5] = ':';
        prefix.copy(attribute + 6, prefix.size());
        attribute[6 + prefix.size()] = 0;
    }
    for (const AdvXMLParser::Node* at = element; at && at->IsKind(AdvXMLParser::KindElement); at = at->Parent()) {
        const auto* e = static_cast<const AdvXMLParser::Element*>(at);
        if (const auto declaration = e->RawValueOf(attribute)) {
            *found = true;
            return TrimBlanks(*declaration);
        }
    }
    *found = false;
    return {};
}

}  // namespace

std::string_view DispatchedName(const ParseContext* context, const AdvXMLParser::Element* element) {
    const std::string_view name(element->Name());
    if (!context->options || context->options->mode != RenderMode::kFull) return name;
    // The full mode reads names as XML namespaces have them: a prefix bound
    // to SVG's namespace names an SVG element, and an element of another
    // namespace is none of SVG's. A document that declares no namespace at
    // all keeps its plain names.
    const size_t colon = name.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    bool found = false;
    const std::string_view space = NamespaceOf(element, prefix, &found);
    if (!found) return prefix.empty() ? name : std::string_view("");
    return space == kSvgNamespace ? local : std::string_view("");
}

int32_t ElementKindForName(std::string_view name, double version) {
    for (const DispatchName& entry : kDispatchNames)
        if (entry.name == name) return static_cast<int32_t>(entry.kind);
    if (version != kVersion11) return -1;
    for (const DispatchName& entry : kVersionBoundNames)
        if (entry.name == name) return static_cast<int32_t>(entry.kind);
    return -1;
}

int32_t DispatchElement(ParseContext* context, const AdvXMLParser::Element* element) {
    if (!context || !element || !HasReaders(context)) return StatusMissingArgument;
    int32_t kind = ElementKindForName(DispatchedName(context, element), context->version);
    if (kind < 0) return StatusUnknownElement;
    context->elements[context->elementCount].kind = static_cast<uint32_t>(kind);
    ElementReader reader = context->readers->byKind[kind];
    assert(reader && "every kind of a reader table has a reader");
    if (!reader) return StatusMissingArgument;
    // An attribute noted by an earlier element that loaded is not this one's.
    if (context->diagnostic) context->diagnostic->attributeNoted = false;
    int32_t status;
    // Readers work with the tree's own strings, whose allocator throws when
    // memory runs out; no exception may leave the load.
    try {
        status = reader(context, element);
    } catch (const AdvXMLParser::ParsingException&) {
        status = StatusBadFormat;
    } catch (const std::bad_alloc&) {
        status = StatusNoMemory;
    }
    if (status != StatusSuccess && status != StatusUnknownElement)
        NoteFailedElement(context->diagnostic, element, element->Name(), status);
    return status;
}

int32_t WalkElement(ParseContext* context, const AdvXMLParser::Element* element, uint32_t inheritedPlacement,
                    int32_t parentIndex) {
    if (!context || !element || !HasReaders(context)) return StatusMissingArgument;
    if (parentIndex < -1 || parentIndex >= context->elementCount) return StatusMissingArgument;
    return WalkAt(context, element, inheritedPlacement, parentIndex, 0);
}

int32_t WalkDocument(ParseContext* context, AdvXMLParser::Document* document) {
    if (!context || !document || !HasReaders(context)) return StatusMissingArgument;
    const AdvXMLParser::Element* root = document->Root();
    if (!root || AdvXMLParser::IsNullNode(root)) return StatusNoRootElement;
    if (DispatchedName(context, root) != "svg") return StatusRootNotSvg;
    // A load's records are packed once read (the full mode's painters then
    // read them through a PackedRecordReading).
    if (context->options) {
        const int32_t started = StartPayloadPacking(context);
        if (started != StatusSuccess) return started;
    }
    context->xmlDocument = document;
    AdvXMLParser::SetDocumentPreserve(*document, false);
    int32_t status = WalkElement(context, root, 1, -1);
    AdvXMLParser::SetDocumentPreserve(*document, false);
    context->xmlDocument = nullptr;
    if (status == StatusSuccess && PayloadPackingRanOut(context)) status = StatusNoMemory;
    return status;
}

int32_t ParseDocument(ParseContext* context, BasaltFile file) {
    if (!context || !HasReaders(context)) return StatusMissingArgument;
    AdvXMLParser::FileBuffer buffer;
    int32_t status = AdvXMLParser::LoadFileBuffer(file, &buffer);
    if (status != StatusSuccess) return status;
    context->budget = BudgetFor(buffer.size);
    AdvXMLParser::Document* document = nullptr;
    AdvXMLParser::ParsingException syntaxError(0, 0, 0);
    // The document takes the file's bytes as its text where it can, else
    // keeps a converted copy of its own; the file's bytes would then only
    // add their size to what the walk holds, unless a diagnostic needs them
    // to say where a failure lies.
    status = AdvXMLParser::ReadDocumentTakingBuffer(&buffer, &document, &syntaxError);
    if (status == StatusBadFormat && syntaxError.Code() != 0)
        NoteXmlError(context->diagnostic, syntaxError.Code(), syntaxError.Line(), syntaxError.Column());
    if (!context->diagnostic) AdvXMLParser::ReleaseFileBuffer(&buffer);
    // This walk reads every element once and keeps only copies, so the tree
    // goes as it is read. Failures are then found through the document's own
    // text, which is the text a diagnostic reads unless the buffer kept the
    // file's bytes beside a converted copy.
    if (status == StatusSuccess && !buffer.bytes) document->SetReleasesRead(true);
    if (status == StatusSuccess) status = WalkDocument(context, document);
    if (status != StatusSuccess && context->diagnostic) {
        const std::string_view text = AdvXMLParser::TextReadFrom(buffer, document);
        LocateFailure(context->diagnostic, document, text.data(), text.size());
        NoteFailure(context->diagnostic, status);
    }
    AdvXMLParser::ReleaseDocument(document);
    AdvXMLParser::ReleaseFileBuffer(&buffer);
    return status;
}
