// The parse context of one load and its flat array of element records.
//
// The tree walk appends one ElementRecord per known element, in document
// order, and the element readers fill each slot's payload; the drawing
// builder later reads the array by index. Beside the array the context keeps
// the id table, the class table and the style rules, each with what the
// readers and the builder look up in them.
#ifndef SVGFLT_MODEL_CONTEXT_H
#define SVGFLT_MODEL_CONTEXT_H

#include "model/limits.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace AdvXMLParser {
class Document;
class Element;
}  // namespace AdvXMLParser

struct PresentationProperties;
struct StackNode;
struct ParseContext;
struct LoadOptions;
struct LoadDiagnostic;
struct PassedOverList;
struct PayloadPacking;

// ---- Element kinds ----

enum ElementKind : uint32_t {
    kElementSvg = 0,
    kElementG = 1,
    kElementDefs = 2,
    kElementDesc = 3,
    kElementTitle = 4,
    kElementSymbol = 5,
    kElementUse = 6,
    kElementImage = 7,
    kElementSwitch = 8,
    kElementStyle = 9,
    kElementPath = 10,
    kElementRect = 11,
    kElementCircle = 12,
    kElementEllipse = 13,
    kElementLine = 14,
    kElementPolyline = 15,
    kElementPolygon = 16,
    kElementText = 17,
    kElementTspan = 18,
    kElementTref = 19,
    kElementTextPath = 20,
    kElementAltGlyph = 21,
    kElementAltGlyphDef = 22,
    kElementAltGlyphItem = 23,
    kElementGlyphRef = 24,
    kElementMarker = 25,
    kElementColorProfile = 26,
    kElementLinearGradient = 27,
    kElementRadialGradient = 28,
    kElementStop = 29,
    kElementPattern = 30,
    kElementClipPath = 31,
    kElementFont = 32,
    kElementGlyph = 33,
    kElementMissingGlyph = 34,
    kElementHkern = 35,
    kElementVkern = 36,
    kElementFontFace = 37,
    kElementFontFaceSrc = 38,
    kElementFontFaceUri = 39,
    kElementFontFaceFormat = 40,
    kElementFontFaceName = 41,
    kElementDefinitionSrc = 42,
    kElementDiv = 43,
    kElementP = 44,
    kElementSpan = 45,
    kElementRegion = 46,
    kElementBr = 47,
    kElementSolidColor = 48,
    kElementA = 49,
};
constexpr uint32_t kElementKindCount = 50;

// The element name of each kind, in kind order.
constexpr std::string_view kElementKindNames[] = {
    "svg",          "g",
    "defs",         "desc",
    "title",        "symbol",
    "use",          "image",
    "switch",       "style",
    "path",         "rect",
    "circle",       "ellipse",
    "line",         "polyline",
    "polygon",      "text",
    "tspan",        "tref",
    "textPath",     "altGlyph",
    "altGlyphDef",  "altGlyphItem",
    "glyphRef",     "marker",
    "color-profile", "linearGradient",
    "radialGradient", "stop",
    "pattern",      "clipPath",
    "font",         "glyph",
    "missing-glyph", "hkern",
    "vkern",        "font-face",
    "font-face-src", "font-face-uri",
    "font-face-format", "font-face-name",
    "definition-src", "div",
    "p",            "span",
    "region",       "br",
    "solidColor",   "a",
};
static_assert(sizeof(kElementKindNames) / sizeof(kElementKindNames[0]) == kElementKindCount,
              "one name per element kind");

// The basic shapes and path, the kinds drawn from their own geometry.
inline bool IsShapeKind(uint32_t kind) {
    switch (kind) {
        case kElementPath:
        case kElementRect:
        case kElementCircle:
        case kElementEllipse:
        case kElementLine:
        case kElementPolyline:
        case kElementPolygon: return true;
        default: return false;
    }
}

// ---- Element records ----

struct ElementRecord {
    int32_t parentIndex;     // -1 for the root
    uint32_t childCount;     // entries in use in children
    uint32_t childCapacity;  // entries allocated in children
    uint32_t* children;      // slot indices of the children that got a slot; null until the first
    uint32_t placementFlag;  // 0 inside defs, clipPath and pattern (see the walk)
    uint32_t hasChildren;    // 1 once the walk met a child element of any kind
    // The kind's own record (payloads.h), allocated by InitPayload and owned
    // by the slot; null until the reader starts it.
    void* payload;
    uint32_t kind;            // ElementKind, stamped before the reader runs
    int32_t countedChildren;  // children that got a slot; the transform stack counts down from it
    // 1 while payload holds the record packed (packing.h); every accessor
    // of the record unpacks it first.
    uint32_t packed;
};

// ---- Tables beside the element array ----

struct IdEntry {
    uint32_t elementIndex;
    char* text;  // trimmed; in the context's id names
};

// Zero-terminated copies kept until the context is released, made one after
// another in blocks of their own: a large document registers an id for
// every element, and a block apiece would cost more than the names.
struct NameBlock;

struct ClassEntry {
    uint32_t elementCount;
    uint32_t capacity;
    uint32_t* elements;  // owned, indices in the order the elements were read
    char* name;          // owned
};

struct StyleRule {
    char* typeSelector;   // owned or null
    char* classSelector;  // owned or null
    char* declarations;   // owned, trimmed rule body
    StyleRule* next;      // the rule read before this one
};

// Open-addressing hash index over the entries of one table: each slot holds
// an entry index plus one (0 is empty). It answers which entry carries a
// name, so lookups cost O(1) on average while the table keeps its order.
struct NameIndex {
    // 0 for an empty slot, else the name's hash in the high half and the
    // entry's index plus one in the low half: a probe compares the hashes
    // before it reads a name, and growing never reads the names again.
    uint64_t* slots;
    uint32_t capacity;  // a power of two, or 0 before the first entry
    uint32_t used;
};

struct ReferenceEntry {
    int32_t elementIndex;
    int32_t savedParent;     // the parent index the slot had
    int32_t overrideParent;  // the parent index to use meanwhile
};
constexpr int32_t kReferenceStackSize = 1000;

// The readers by kind, which the dispatch calls. The model has none of its
// own: whoever creates a context for a walk sets context->readers (the load
// sets the readers layer's table).
using ElementReader = int32_t (*)(ParseContext* context, const AdvXMLParser::Element* element);
struct ElementReaderTable {
    ElementReader byKind[kElementKindCount];
};

struct ParseContext {
    int32_t elementCount;  // slots in use; also the index of the next element
    int32_t idCount;
    int32_t classCount;
    int32_t elementCapacity;
    int32_t idCapacity;
    int32_t classCapacity;
    double version;             // 1.1 until an svg element's version attribute is read
    uint32_t versionIsPercent;  // kept beside the version by the number reader; not used further
    AdvXMLParser::Document* xmlDocument;  // borrowed, only while the walk runs
    ElementRecord* elements;
    ClassEntry* classTable;
    IdEntry* idTable;
    StackNode* transformStack;  // top of the builder's transform stack; null when empty
    uint32_t stackInUse;
    int32_t currentParent;  // the parent of the element whose reader runs
    uint32_t xmlSpaceMode;  // the root's xml:space keyword index: 0 default, 1 preserve
    StyleRule* styleRules;  // newest first
    ReferenceEntry referenceStack[kReferenceStackSize];
    int32_t referenceCount;

    NameIndex idIndex;
    NameIndex classIndex;
    NameBlock* idNames;  // owned: the texts of the id table
    // The class entries that the element being read (readingClassesOf) was
    // filed under, so that the cascade visits only those instead of every
    // class of the document.
    uint32_t* readingClasses;
    uint32_t readingClassCount;
    uint32_t readingClassCapacity;
    int32_t readingClassesOf;
    const ElementReaderTable* readers;  // null until the creator sets it; the walk refuses to run without
    const LoadOptions* options;         // the host's options for this load; never null
    LoadDiagnostic* diagnostic;         // where the load failed; null unless the host asked for it
    PassedOverList* passedOver;         // what the lenient reading passed over; null unless asked for
    // Spent by readers that only see the context as const, hence mutable.
    mutable LoadBudget budget;  // set from the document's size when it is read
    // The real folder of the document, where its linked files are looked
    // for; owned, null when the document is not a named file in a folder.
    char16_t* documentFolder;
    // How finished records are packed until they are read again; owned,
    // null when they stay as they are (packing.h).
    PayloadPacking* packing;
    // Set when the records are read again after the conversion (by the full
    // mode's painter): the conversion then packs a record it is done with
    // instead of letting go of it.
    bool recordsOutliveConversion;
};

// ---- Context lifetime ----

// A zero-filled context with version 1.1, no rules, no references and no
// readers yet. -1 when memory is exhausted (*context stays null).
int32_t CreateParseContext(ParseContext** context);
// Releases, in this order, the element array, the class table, the id table,
// the style rules and the context itself. Null is accepted.
void ReleaseParseContext(ParseContext* context);

// ---- Growth ----

// Enlarges the owned array *array from oldCount to newCount entries of
// elementSize bytes and zero-fills the added entries. -1 when *array is
// still null, the size overflows or the reallocation fails; the old array is
// then kept as it was.
int32_t GrowZeroed(void** array, size_t newCount, size_t elementSize, size_t oldCount);

// The next capacity of a full array: its step while it is small and half
// its size once that is more, so that filling it with n entries copies a
// multiple of n entries in all, not of n squared.
inline size_t GrownCapacity(size_t capacity, size_t step) {
    return capacity + (capacity / 2 > step ? capacity / 2 : step);
}

template <typename T>
int32_t GrowZeroed(T** array, size_t newCount, size_t oldCount) {
    void* block = *array;
    int32_t status = GrowZeroed(&block, newCount, sizeof(T), oldCount);
    *array = static_cast<T*>(block);
    return status;
}

// Makes room for the slot at index elementCount (first 10 slots; a full
// array grows by 20, or by half its size once that is more). The slot is
// zero; -1 on exhaustion.
int32_t ReserveElementSlot(ParseContext* context);
// Appends childIndex to the slot's children (first 5 entries; then 10 more,
// or half as many again once that is more).
int32_t AppendChildIndex(ElementRecord* slot, uint32_t childIndex);

// ---- Ids and classes ----

// Registers the element being read (index elementCount) under the trimmed
// value. An empty value registers nothing; one of blanks only is -776; an id
// registered before keeps its first element. -1 on exhaustion.
int32_t RegisterId(ParseContext* context, std::string_view value);
// The element registered under the trimmed text, or -1.
int32_t FindId(const ParseContext* context, std::string_view text);

// Adds the element being read to the class named name, creating the class
// entry at the end of the table when it is new. -1 on exhaustion.
int32_t RegisterClassName(ParseContext* context, std::string_view name);
// The class table entry for name, or -1.
int32_t FindClass(const ParseContext* context, std::string_view name);

// ---- Payloads ----

// The property block in the payload of the slot, or null when the index is
// out of range, the slot has no payload yet or its kind carries none.
PresentationProperties* GetElementProperties(ParseContext* context, int32_t slotIndex);
const PresentationProperties* GetElementProperties(const ParseContext* context, int32_t slotIndex);

// Starts the payload of slot for its kind: allocates the kind's record
// zeroed (releasing one the slot held), sets the defaults of its length
// fields and starts its property block as a copy of parentProperties, or
// with the defaults when there is none. -1 on exhaustion.
int32_t InitPayload(ElementRecord* slot, const PresentationProperties* parentProperties);
// InitPayload with a record block the context's packing passed on, when it
// holds one (packing.h).
int32_t InitPayloadWithin(ParseContext* context, ElementRecord* slot, const PresentationProperties* parentProperties);

// Lets go of the slot's payload before the array goes, for a reader of the
// array that will not look at it again; the slot keeps its kind and links.
void ReleaseElementPayload(ParseContext* context, int32_t slotIndex);
// Releases every slot's payload and children, in index order, then the array.
void FreeElements(ElementRecord* elements, int32_t count);

// Releases every rule of the list and its strings.
void ReleaseStyleRules(StyleRule* rules);

#endif
