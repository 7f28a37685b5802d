#include "model/payloads.h"

#include "basalt.h"

namespace {

constexpr uint32_t kUnitPx = 3;
constexpr uint32_t kUnitNone = 8;

void SetLength(LengthValue* length, uint32_t unit, double value, uint32_t isPercent) {
    length->unit = unit;
    length->value = value;
    length->isPercent = isPercent;
}

void ReleaseXLink(XLinkAttributes* xlink) {
    BASALT_FREE(xlink->role);
    BASALT_FREE(xlink->title);
    BASALT_FREE(xlink->nameSpace);
    BASALT_FREE(xlink->arcrole);
}

// ---- Defaults ----

void SetSvgDefaults(void* payload) {
    auto* record = static_cast<SvgRecord*>(payload);
    SetLength(&record->x, kUnitNone, 0, 0);
    SetLength(&record->y, kUnitNone, 0, 0);
    SetLength(&record->width, kUnitNone, 100, 1);
    SetLength(&record->height, kUnitNone, 100, 1);
    record->zoomAndPan = 1;
    record->preserveAspectRatio.align = kAlignXMidYMid;
}

void SetSymbolDefaults(void* payload) {
    static_cast<SymbolRecord*>(payload)->preserveAspectRatio.align = kAlignXMidYMid;
}

void SetUseDefaults(void* payload) {
    auto* record = static_cast<UseRecord*>(payload);
    SetLength(&record->x, kUnitPx, 0, 0);
    SetLength(&record->y, kUnitPx, 0, 0);
    SetLength(&record->width, kUnitPx, 0, 0);
    SetLength(&record->height, kUnitPx, 0, 0);
}

void SetImageDefaults(void* payload) {
    auto* record = static_cast<ImageRecord*>(payload);
    SetLength(&record->x, kUnitPx, 0, 0);
    SetLength(&record->y, kUnitPx, 0, 0);
    record->preserveAspectRatio.align = kAlignXMidYMid;
}

void NoDefaults(void*) {}

// ---- Owned members ----

void ReleaseSvgMembers(void* payload) {
    auto* record = static_cast<SvgRecord*>(payload);
    BASALT_FREE(record->systemLanguage);
    BASALT_FREE(record->xmlBase);
    ReleaseXLink(&record->xlink);
}

void ReleaseGroupMembers(void* payload) {
    auto* record = static_cast<GroupRecord*>(payload);
    BASALT_FREE(record->systemLanguage);
    ReleaseTransformList(record->transform);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->linkTarget);
}

void ReleaseSymbolMembers(void* payload) { BASALT_FREE(static_cast<SymbolRecord*>(payload)->xmlBase); }

void ReleaseUseMembers(void* payload) {
    auto* record = static_cast<UseRecord*>(payload);
    BASALT_FREE(record->systemLanguage);
    ReleaseTransformList(record->transform);
    BASALT_FREE(record->referencedId);
    BASALT_FREE(record->xmlBase);
    ReleaseXLink(&record->xlink);
}

void ReleaseDescriptionMembers(void* payload) { BASALT_FREE(static_cast<DescriptionRecord*>(payload)->xmlBase); }

void ReleaseImageMembers(void* payload) {
    auto* record = static_cast<ImageRecord*>(payload);
    BASALT_FREE(record->embeddedData);
    BASALT_FREE(record->systemLanguage);
    ReleaseTransformList(record->transform);
    BASALT_FREE(record->referenceText);
    BASALT_FREE(record->xmlBase);
    ReleaseXLink(&record->xlink);
    BASALT_FREE(record->idText);
}

void NoMembers(void*) {}

constexpr ptrdiff_t kNoProperties = -1;

const PayloadLayout kPayloadLayouts[] = {
    {sizeof(SvgRecord), offsetof(SvgRecord, properties), false, SetSvgDefaults, ReleaseSvgMembers},
    {sizeof(GroupRecord), offsetof(GroupRecord, properties), true, NoDefaults, ReleaseGroupMembers},
    {sizeof(SymbolRecord), offsetof(SymbolRecord, properties), true, SetSymbolDefaults, ReleaseSymbolMembers},
    {sizeof(UseRecord), offsetof(UseRecord, properties), true, SetUseDefaults, ReleaseUseMembers},
    {sizeof(DescriptionRecord), offsetof(DescriptionRecord, properties), true, NoDefaults,
     ReleaseDescriptionMembers},
    {sizeof(ImageRecord), offsetof(ImageRecord, properties), true, SetImageDefaults, ReleaseImageMembers},
    {sizeof(PropertiesOnlyRecord), offsetof(PropertiesOnlyRecord, properties), true, NoDefaults, NoMembers},
    {sizeof(BareRecord), kNoProperties, false, NoDefaults, NoMembers},
};
static_assert(sizeof(kPayloadLayouts) / sizeof(kPayloadLayouts[0]) == kPayloadLayoutCount,
              "one layout per layout id");

// The kinds without a property block: style, altGlyphDef, altGlyphItem,
// color-profile, hkern, vkern, the font-face family, definition-src and br.
constexpr PayloadLayoutId kLayoutOfKind[] = {
    kLayoutSvg,             // svg
    kLayoutGroup,           // g
    kLayoutGroup,           // defs
    kLayoutDescription,     // desc
    kLayoutDescription,     // title
    kLayoutSymbol,          // symbol
    kLayoutUse,             // use
    kLayoutImage,           // image
    kLayoutGroup,           // switch
    kLayoutBare,            // style
    kLayoutPropertiesOnly,  // path
    kLayoutPropertiesOnly,  // rect
    kLayoutPropertiesOnly,  // circle
    kLayoutPropertiesOnly,  // ellipse
    kLayoutPropertiesOnly,  // line
    kLayoutPropertiesOnly,  // polyline
    kLayoutPropertiesOnly,  // polygon
    kLayoutPropertiesOnly,  // text
    kLayoutPropertiesOnly,  // tspan
    kLayoutPropertiesOnly,  // tref
    kLayoutPropertiesOnly,  // textPath
    kLayoutPropertiesOnly,  // altGlyph
    kLayoutBare,            // altGlyphDef
    kLayoutBare,            // altGlyphItem
    kLayoutPropertiesOnly,  // glyphRef
    kLayoutPropertiesOnly,  // marker
    kLayoutBare,            // color-profile
    kLayoutPropertiesOnly,  // linearGradient
    kLayoutPropertiesOnly,  // radialGradient
    kLayoutPropertiesOnly,  // stop
    kLayoutPropertiesOnly,  // pattern
    kLayoutPropertiesOnly,  // clipPath
    kLayoutPropertiesOnly,  // font
    kLayoutPropertiesOnly,  // glyph
    kLayoutPropertiesOnly,  // missing-glyph
    kLayoutBare,            // hkern
    kLayoutBare,            // vkern
    kLayoutBare,            // font-face
    kLayoutBare,            // font-face-src
    kLayoutBare,            // font-face-uri
    kLayoutBare,            // font-face-format
    kLayoutBare,            // font-face-name
    kLayoutBare,            // definition-src
    kLayoutPropertiesOnly,  // div
    kLayoutPropertiesOnly,  // p
    kLayoutPropertiesOnly,  // span
    kLayoutPropertiesOnly,  // region
    kLayoutBare,            // br
    kLayoutPropertiesOnly,  // solidColor
    kLayoutGroup,           // a
};
static_assert(sizeof(kLayoutOfKind) / sizeof(kLayoutOfKind[0]) == kElementKindCount, "one layout per element kind");

}  // namespace

const PayloadLayout& PayloadLayoutFor(PayloadLayoutId layout) { return kPayloadLayouts[layout]; }

PayloadLayoutId PayloadLayoutOfKind(uint32_t kind) {
    return kind < kElementKindCount ? kLayoutOfKind[kind] : kLayoutBare;
}
