// The kind-specific records that hang off the element slots.
//
// Each slot owns one record, allocated by InitPayload for the slot's kind;
// PayloadLayouts() says, per kind, which record that is, how large it is,
// where its property block sits and how its owned members are released.
// Adding a reader for a kind means giving the kind its record here and its
// row in the layout table; the walk and the dispatch do not change.
#ifndef SVGFLT_MODEL_PAYLOADS_H
#define SVGFLT_MODEL_PAYLOADS_H

#include "model/context.h"
#include "model/properties.h"
#include "model/transform.h"
#include "model/values.h"

#include <cstddef>
#include <cstdint>

// ---- Shared value records of the element readers ----

using FeatureMask = uint32_t;

struct ViewBox {
    double minX;
    double minY;
    double width;  // 0: no view box
    double height;
};

struct AspectRatio {
    uint32_t align;        // index in the align table; 5 is xMidYMid
    uint32_t meetOrSlice;  // 0 meet, 1 slice
};
constexpr uint32_t kAlignXMidYMid = 5;

struct XLinkAttributes {
    uint32_t type;
    uint32_t show;
    uint32_t actuate;
    char* role;       // owned
    char* title;      // owned
    char* nameSpace;  // owned: the value of xmlns:xlink
    char* arcrole;    // owned
};

// ---- Records of the structural kinds ----

struct SvgRecord {
    uint32_t xmlSpace;
    uint32_t externalResourcesRequired;
    LengthValue x;
    LengthValue y;
    LengthValue width;   // 100 % unless given
    LengthValue height;  // 100 % unless given
    ViewBox viewBox;
    uint32_t xmlLang;
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    PresentationProperties properties;  // never inherited
    uint32_t contentStyleType;
    uint32_t contentScriptType;
    uint32_t zoomAndPan;  // 1 (magnify) unless given
    char* xmlBase;        // owned
    XLinkAttributes xlink;
    AspectRatio preserveAspectRatio;
};

// g, defs, switch and a.
struct GroupRecord {
    uint32_t xmlSpace;
    uint32_t externalResourcesRequired;
    uint32_t xmlLang;
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    TransformOp* transform;  // owned list
    PresentationProperties properties;
    char* xmlBase;     // owned
    char* linkTarget;  // owned; a only: its xlink:href
    uint32_t savedPlacementFlag;  // g only: the placement flag the walk found on entry
    uint64_t groupReference;      // g only: the drawing group the builder made for it
};

struct SymbolRecord {
    uint32_t xmlSpace;
    uint32_t externalResourcesRequired;
    uint32_t xmlLang;
    ViewBox viewBox;
    PresentationProperties properties;
    char* xmlBase;  // owned
    AspectRatio preserveAspectRatio;
};

struct UseRecord {
    uint32_t xmlSpace;
    uint32_t externalResourcesRequired;
    LengthValue x;  // each 0 px unless given
    LengthValue y;
    LengthValue width;
    LengthValue height;
    uint32_t xmlLang;
    PresentationProperties properties;
    FeatureMask requiredFeatures;
    char* systemLanguage;    // owned
    TransformOp* transform;  // owned list
    char* referencedId;      // owned: xlink:href without its "#"
    char* xmlBase;           // owned
    XLinkAttributes xlink;
};

// desc and title; their text is not kept.
struct DescriptionRecord {
    uint32_t xmlSpace;
    uint32_t xmlLang;
    PresentationProperties properties;
    char* xmlBase;  // owned
};

struct ImageRecord {
    // First field on purpose: the base64 decoder takes it as capacity in and
    // byte count out.
    uint32_t embeddedSize;
    uint32_t xmlSpace;
    uint32_t externalResourcesRequired;
    LengthValue x;  // 0 px unless given
    LengthValue y;
    LengthValue width;   // required
    LengthValue height;  // required
    uint32_t xmlLang;
    uint8_t* embeddedData;  // owned: the decoded bytes of a data URI
    PresentationProperties properties;
    FeatureMask requiredFeatures;
    char* systemLanguage;    // owned
    TransformOp* transform;  // owned list
    char* referenceText;     // owned: xlink:href when it carries no base64 data
    char* xmlBase;           // owned
    XLinkAttributes xlink;
    AspectRatio preserveAspectRatio;
    char* idText;  // owned copy of the element's own id
};
static_assert(offsetof(ImageRecord, embeddedSize) == 0, "the decoder's size field comes first");

// ---- Stand-in records for kinds whose readers are not written yet ----

// A kind that carries a property block but whose own record is still to be
// defined: the block alone, so that inheritance and the cascade already work.
struct PropertiesOnlyRecord {
    PresentationProperties properties;
};

// A kind without a property block whose own record is still to be defined.
struct BareRecord {
    uint32_t unused;
};

// ---- Layouts ----

enum PayloadLayoutId : uint32_t {
    kLayoutSvg,
    kLayoutGroup,
    kLayoutSymbol,
    kLayoutUse,
    kLayoutDescription,
    kLayoutImage,
    kLayoutPropertiesOnly,
    kLayoutBare,
    kPayloadLayoutCount
};

struct PayloadLayout {
    size_t size;
    // Offset of the PresentationProperties block, or -1 for none.
    ptrdiff_t propertiesOffset;
    // False where the block always starts from the defaults (svg).
    bool inheritsProperties;
    // Sets the defaults after the record was zeroed (lengths, keywords).
    void (*setDefaults)(void* record);
    // Releases the owned members, except the property block.
    void (*releaseMembers)(void* record);
};

// The layout of each layout id, and the layout id of each element kind.
const PayloadLayout& PayloadLayoutFor(PayloadLayoutId layout);
PayloadLayoutId PayloadLayoutOfKind(uint32_t kind);

template <typename Record>
struct PayloadLayoutOfRecord;
template <>
struct PayloadLayoutOfRecord<SvgRecord> {
    static constexpr PayloadLayoutId id = kLayoutSvg;
};
template <>
struct PayloadLayoutOfRecord<GroupRecord> {
    static constexpr PayloadLayoutId id = kLayoutGroup;
};
template <>
struct PayloadLayoutOfRecord<SymbolRecord> {
    static constexpr PayloadLayoutId id = kLayoutSymbol;
};
template <>
struct PayloadLayoutOfRecord<UseRecord> {
    static constexpr PayloadLayoutId id = kLayoutUse;
};
template <>
struct PayloadLayoutOfRecord<DescriptionRecord> {
    static constexpr PayloadLayoutId id = kLayoutDescription;
};
template <>
struct PayloadLayoutOfRecord<ImageRecord> {
    static constexpr PayloadLayoutId id = kLayoutImage;
};
template <>
struct PayloadLayoutOfRecord<PropertiesOnlyRecord> {
    static constexpr PayloadLayoutId id = kLayoutPropertiesOnly;
};
template <>
struct PayloadLayoutOfRecord<BareRecord> {
    static constexpr PayloadLayoutId id = kLayoutBare;
};

// The slot's payload as Record, or null when the slot has no payload or its
// kind keeps another record.
template <typename Record>
Record* PayloadAs(ElementRecord* slot) {
    if (!slot || !slot->payload || slot->kind >= kElementKindCount) return nullptr;
    if (PayloadLayoutOfKind(slot->kind) != PayloadLayoutOfRecord<Record>::id) return nullptr;
    return static_cast<Record*>(slot->payload);
}
template <typename Record>
const Record* PayloadAs(const ElementRecord* slot) {
    return PayloadAs<Record>(const_cast<ElementRecord*>(slot));
}

#endif
