// The kind-specific records that hang off the element slots.
//
// Each slot owns one record, allocated by InitPayload for the slot's kind;
// PayloadLayoutFor(PayloadLayoutOfKind(kind)) says which record that is,
// how large it is, where its property block and transform list sit and how
// its owned members are released, so that the walk, the dispatch and the
// release of the element array need no case per kind.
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

// ---- Records of the drawing, paint-server, text and resource kinds ----

// One command of path data, operands as written (relative or absolute).
enum PathSegmentKind : uint32_t {
    kSegmentMoveto = 0,
    kSegmentClosepath = 1,
    kSegmentLine = 2,
    kSegmentCubic = 3,
    kSegmentQuadratic = 4,
    kSegmentArc = 5,
};
struct PathMoveto {
    double x, y;
};
struct PathLine {
    uint32_t verticalOnly;    // V v: x is 0
    uint32_t horizontalOnly;  // H h: y is 0
    double x, y;
};
struct PathCubic {
    uint32_t smooth;  // S s: x1 and y1 are 0
    double x, y, x1, y1, x2, y2;
};
struct PathQuadratic {
    uint32_t smooth;  // T t: x1 and y1 are 0
    double x, y, x1, y1;
};
struct PathArc {
    uint32_t sweep;
    uint32_t largeArc;
    double x, y, rx, ry;
    double rotation;  // degrees
};
struct PathSegment {
    uint32_t relative;  // 1 for a lower-case command letter
    union Operands {
        PathMoveto moveto;
        PathLine line;
        PathCubic cubic;
        PathQuadratic quadratic;
        PathArc arc;
    } operands;
    uint32_t kind;  // PathSegmentKind
};
struct PathData {
    uint32_t count;
    uint32_t capacity;
    PathSegment* segments;  // owned
};
// Releases the segments; the record is empty afterwards.
void ReleasePathData(PathData* data);

struct PathRecord {
    uint32_t xmlSpace;
    NumberOrPercent pathLength;
    uint32_t externalResourcesRequired;
    uint32_t xmlLang;
    PathData pathData;
    FeatureMask requiredFeatures;
    char* systemLanguage;    // owned
    TransformOp* transform;  // owned list
    PresentationProperties properties;
    char* xmlBase;  // owned
};

struct ShapePoint {
    double x, y;
};
struct PointList {
    uint32_t count;
    uint32_t capacity;
    ShapePoint* points;  // owned
};
void ReleasePointList(PointList* list);

// The core, conditional and transform fields that every basic shape has.
struct ShapeCommon {
    uint32_t xmlSpace;
    uint32_t externalResourcesRequired;
    uint32_t xmlLang;
    TransformOp* transform;  // owned list
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    char* xmlBase;         // owned
};

struct RectRecord {
    ShapeCommon common;
    LengthValue width, height, rx, ry, x, y;
    PresentationProperties properties;
};
struct CircleRecord {
    ShapeCommon common;
    LengthValue r, cx, cy;
    PresentationProperties properties;
};
struct EllipseRecord {
    ShapeCommon common;
    LengthValue rx, ry, cx, cy;
    PresentationProperties properties;
};
struct LineRecord {
    ShapeCommon common;
    LengthValue x1, y1, x2, y2;
    PresentationProperties properties;
};
// polyline and polygon.
struct PolyRecord {
    ShapeCommon common;
    PointList points;
    PresentationProperties properties;
};

// The position lists of the text kinds; each list is an owned array and its
// count, and a list the reader starts holds one zero entry.
struct TextPositions {
    uint32_t xCount, yCount, dxCount, dyCount, rotateCount;
    LengthValue* x;  // owned
    LengthValue* y;
    LengthValue* dx;
    LengthValue* dy;
    double* rotate;  // owned
};

struct TextRecord {
    uint32_t xmlSpace;
    uint32_t dxCount, dyCount, rotateCount;
    LengthValue x;  // its specified flag is raised when given
    LengthValue y;
    LengthValue textLength;
    uint32_t externalResourcesRequired;
    LengthValue* dx;  // owned
    LengthValue* dy;  // owned
    uint32_t xmlLang;
    double* rotate;          // owned
    TransformOp* transform;  // owned list
    PresentationProperties properties;
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    uint32_t lengthAdjust;
    char* xmlBase;         // owned
    char* content;         // owned content markup
    uint64_t contentSize;  // length of content plus one
};

struct TspanRecord {
    TextPositions positions;
    uint32_t xmlSpace;
    uint32_t externalResourcesRequired;
    LengthValue textLength;
    uint32_t xmlLang;
    PresentationProperties properties;
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    uint32_t lengthAdjust;
    char* xmlBase;         // owned
    char* content;         // owned content markup
    uint64_t contentSize;  // length of content plus one
};

struct TrefRecord {
    TextPositions positions;
    uint32_t xmlSpace;
    uint32_t externalResourcesRequired;
    LengthValue textLength;
    uint32_t xmlLang;
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    PresentationProperties properties;
    uint32_t lengthAdjust;
    char* xmlBase;       // owned
    char* referencedId;  // owned: xlink:href without its "#"
    XLinkAttributes xlink;
};

struct TextPathRecord {
    uint32_t xmlSpace;
    LengthValue startOffset;
    uint32_t method;
    uint32_t externalResourcesRequired;
    LengthValue textLength;
    uint32_t xmlLang;
    uint32_t spacing;
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    PresentationProperties properties;
    uint32_t lengthAdjust;
    char* xmlBase;       // owned
    char* referencedId;  // owned
    char* content;       // owned content markup
    XLinkAttributes xlink;
};

struct AltGlyphRecord {
    TextPositions positions;
    uint32_t xmlSpace;
    uint32_t externalResourcesRequired;
    uint32_t xmlLang;
    PresentationProperties properties;
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    char* xmlBase;         // owned
    char* referencedId;    // owned
    char* glyphRef;        // owned
    char* format;          // owned
    XLinkAttributes xlink;
};

struct GlyphRefRecord {
    LengthValue dx, dy;
    double x, y;
    PresentationProperties properties;
    char* xmlBase;       // owned
    char* referencedId;  // owned
    char* glyphRef;      // owned
    char* format;        // owned
    XLinkAttributes xlink;
};

// altGlyphDef and altGlyphItem; also font-face-src.
struct BaseOnlyRecord {
    char* xmlBase;  // owned
};

struct LinearGradientRecord {
    LengthValue x1, y1, x2, y2;  // 0 %, 0 %, 100 %, 0 % unless given
    uint32_t externalResourcesRequired;
    PresentationProperties properties;
    TransformOp* gradientTransform;  // owned list
    uint32_t spreadMethod;
    char* xmlBase;       // owned
    char* referencedId;  // owned
    uint32_t gradientUnits;  // 1 (objectBoundingBox) unless given
    XLinkAttributes xlink;
};

struct RadialGradientRecord {
    LengthValue cx, cy, fx, fy;  // 0.5 without unit unless given
    LengthValue r;               // 50 % unless given
    uint32_t externalResourcesRequired;
    PresentationProperties properties;
    TransformOp* gradientTransform;  // owned list
    uint32_t spreadMethod;
    char* xmlBase;       // owned
    char* referencedId;  // owned
    uint32_t gradientUnits;  // 1 (objectBoundingBox) unless given
    XLinkAttributes xlink;
};

struct StopRecord {
    LengthValue offset;
    PresentationProperties properties;
    char* xmlBase;  // owned
};

struct PatternRecord {
    uint32_t xmlSpace;
    LengthValue x, y;  // 0 % unless given
    LengthValue width, height;
    uint32_t externalResourcesRequired;
    uint32_t xmlLang;
    ViewBox viewBox;
    PresentationProperties properties;
    FeatureMask requiredFeatures;
    char* systemLanguage;           // owned
    TransformOp* patternTransform;  // owned list
    char* xmlBase;                  // owned
    char* referencedId;             // owned
    uint32_t patternUnits;
    XLinkAttributes xlink;
    uint32_t patternContentUnits;
    AspectRatio preserveAspectRatio;
};

struct ClipPathRecord {
    GroupRecord group;
    uint32_t clipPathUnits;
};

struct MarkerRecord {
    uint32_t xmlSpace;
    LengthValue refX, refY;                   // 0 px unless given
    LengthValue markerWidth, markerHeight;    // 3 px unless given
    uint32_t externalResourcesRequired;
    double orientAngle;
    uint32_t orientAngleUnit;
    uint32_t orientKind;  // 0 auto, 1 angle
    uint32_t xmlLang;
    ViewBox viewBox;
    PresentationProperties properties;
    uint32_t markerUnits;
    char* xmlBase;  // owned
    AspectRatio preserveAspectRatio;
};

struct ColorProfileRecord {
    char* referencedId;  // owned
    char* name;          // owned
    char* xmlBase;       // owned
    char* local;         // owned
    XLinkAttributes xlink;
    uint32_t renderingIntent;
};

struct StyleRecord {
    uint32_t media;  // MediaMask
    uint32_t xmlSpace;
    uint32_t type;
    char* xmlBase;  // owned
    char* content;  // owned
};

struct FontRecord {
    uint32_t externalResourcesRequired;
    double horizOriginX, horizOriginY, horizAdvX;  // horizAdvX 1 unless given
    double vertOriginX, vertOriginY, vertAdvY;
    PresentationProperties properties;
    char* xmlBase;  // owned
};

struct GlyphRecord {
    PathData path;
    double horizAdvX, vertOriginX, vertOriginY, vertAdvY;
    PresentationProperties properties;
    uint32_t orientation;
    uint32_t arabicForm;
    char* xmlBase;    // owned
    char* lang;       // owned name list
    char* unicode;    // owned, untrimmed
    char* glyphName;  // owned name list
};

struct MissingGlyphRecord {
    PathData path;
    double horizAdvX, vertOriginX, vertOriginY, vertAdvY;
    PresentationProperties properties;
    char* xmlBase;  // owned
};

// hkern and vkern.
struct KernRecord {
    double k;
    char* u1;  // owned name lists
    char* g1;
    char* u2;
    char* g2;
    char* xmlBase;  // owned
};

// The numeric descriptors of font-face, in the order of kFontFaceDescriptorNames.
constexpr uint32_t kFontFaceDescriptorCount = 23;
constexpr uint32_t kFontFaceUnitsPerEm = 7;
struct FontFaceRecord {
    double descriptors[kFontFaceDescriptorCount];  // units-per-em 1000 unless given
    LengthValue fontSize;                          // 12 without unit unless given
    uint32_t fontStyle;
    char* fontFamily;  // owned, trimmed
    uint32_t fontWeight;
    uint32_t fontVariant;
    uint32_t fontStretch;
    char* xmlBase;       // owned
    char* bbox;          // owned, trimmed
    char* panose1;       // owned name list; "0 0 0 0 0 0 0 0 0 0" unless given
    char* widths;        // owned, trimmed
    char* unicodeRange;  // owned name list; "U+0-10FFFF" unless given
};

// font-face-uri and definition-src.
struct FontFaceUriRecord {
    char* xmlBase;       // owned
    char* referencedId;  // owned
    XLinkAttributes xlink;
};

// font-face-format (its string) and font-face-name (its name).
struct FontFaceNameRecord {
    char* xmlBase;  // owned
    char* value;    // owned, untrimmed
};

// div, p, span and region.
struct FlowRecord {
    uint32_t xmlSpace;
    uint32_t xmlLang;
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    PresentationProperties properties;
    char* xmlBase;           // owned
    uint32_t divTransform;   // div only: index of its transform keyword
};

struct BreakRecord {
    FeatureMask requiredFeatures;
    char* systemLanguage;  // owned
    char* xmlBase;         // owned
};

struct SolidColorRecord {
    PresentationProperties properties;
    char* xmlBase;  // owned
};

// ---- The record of no kind ----

// What the layouts answer for a kind number outside the enumeration, so that
// such a slot is started and released like any other and holds nothing.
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
    kLayoutBare,
    kLayoutPath,
    kLayoutRect,
    kLayoutCircle,
    kLayoutEllipse,
    kLayoutLine,
    kLayoutPoly,
    kLayoutText,
    kLayoutTspan,
    kLayoutTref,
    kLayoutTextPath,
    kLayoutAltGlyph,
    kLayoutGlyphRef,
    kLayoutBaseOnly,
    kLayoutLinearGradient,
    kLayoutRadialGradient,
    kLayoutStop,
    kLayoutPattern,
    kLayoutClipPath,
    kLayoutMarker,
    kLayoutColorProfile,
    kLayoutStyle,
    kLayoutFont,
    kLayoutGlyph,
    kLayoutMissingGlyph,
    kLayoutKern,
    kLayoutFontFace,
    kLayoutFontFaceUri,
    kLayoutFontFaceName,
    kLayoutFlow,
    kLayoutBreak,
    kLayoutSolidColor,
    kPayloadLayoutCount
};

struct PayloadLayout {
    size_t size;
    // Offset of the PresentationProperties block, or -1 for none.
    ptrdiff_t propertiesOffset;
    // False where the block always starts from the defaults (svg).
    bool inheritsProperties;
    // Offset of the record's own transform list (a TransformOp pointer), or
    // -1 for a kind without a transform attribute.
    ptrdiff_t transformOffset;
    // Sets the defaults after the record was zeroed (lengths, keywords).
    void (*setDefaults)(void* record);
    // Releases the owned members, except the property block.
    void (*releaseMembers)(void* record);
};

// The layout of each layout id, and the layout id of each element kind.
const PayloadLayout& PayloadLayoutFor(PayloadLayoutId layout);
PayloadLayoutId PayloadLayoutOfKind(uint32_t kind);

// The property block inside a record of layout, or null for a layout
// without one.
PresentationProperties* RecordProperties(const PayloadLayout& layout, void* record);
// Releases a record's owned members, its property block's among them; the
// record's own block stays.
void ReleaseRecordMembers(const PayloadLayout& layout, void* record);

// The ids a record names: its paint servers, clip path, markers and colour
// profile, and its kind's own reference (a use's, a gradient's template).
// Fills ids and answers how many; the record must not be packed (a peek's
// view will do).
constexpr size_t kMostReferencedIds = 9;
size_t ReferencedIds(const ElementRecord& slot, const char* (&ids)[kMostReferencedIds]);

// Shrinks the arrays a finished element's record grew while it was read
// (path segments, points, dash lengths) to what they hold: from here on
// they are only read, and a large document keeps every record until its
// conversion.
void FitRecordArrays(ElementRecord* slot);

// The slot's own transform list field, or null when the slot has no payload
// or its kind keeps no transform.
TransformOp** GetElementTransform(ElementRecord* slot);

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
struct PayloadLayoutOfRecord<BareRecord> {
    static constexpr PayloadLayoutId id = kLayoutBare;
};

template <>
struct PayloadLayoutOfRecord<PathRecord> {
    static constexpr PayloadLayoutId id = kLayoutPath;
};
template <>
struct PayloadLayoutOfRecord<RectRecord> {
    static constexpr PayloadLayoutId id = kLayoutRect;
};
template <>
struct PayloadLayoutOfRecord<CircleRecord> {
    static constexpr PayloadLayoutId id = kLayoutCircle;
};
template <>
struct PayloadLayoutOfRecord<EllipseRecord> {
    static constexpr PayloadLayoutId id = kLayoutEllipse;
};
template <>
struct PayloadLayoutOfRecord<LineRecord> {
    static constexpr PayloadLayoutId id = kLayoutLine;
};
template <>
struct PayloadLayoutOfRecord<PolyRecord> {
    static constexpr PayloadLayoutId id = kLayoutPoly;
};
template <>
struct PayloadLayoutOfRecord<TextRecord> {
    static constexpr PayloadLayoutId id = kLayoutText;
};
template <>
struct PayloadLayoutOfRecord<TspanRecord> {
    static constexpr PayloadLayoutId id = kLayoutTspan;
};
template <>
struct PayloadLayoutOfRecord<TrefRecord> {
    static constexpr PayloadLayoutId id = kLayoutTref;
};
template <>
struct PayloadLayoutOfRecord<TextPathRecord> {
    static constexpr PayloadLayoutId id = kLayoutTextPath;
};
template <>
struct PayloadLayoutOfRecord<AltGlyphRecord> {
    static constexpr PayloadLayoutId id = kLayoutAltGlyph;
};
template <>
struct PayloadLayoutOfRecord<GlyphRefRecord> {
    static constexpr PayloadLayoutId id = kLayoutGlyphRef;
};
template <>
struct PayloadLayoutOfRecord<BaseOnlyRecord> {
    static constexpr PayloadLayoutId id = kLayoutBaseOnly;
};
template <>
struct PayloadLayoutOfRecord<LinearGradientRecord> {
    static constexpr PayloadLayoutId id = kLayoutLinearGradient;
};
template <>
struct PayloadLayoutOfRecord<RadialGradientRecord> {
    static constexpr PayloadLayoutId id = kLayoutRadialGradient;
};
template <>
struct PayloadLayoutOfRecord<StopRecord> {
    static constexpr PayloadLayoutId id = kLayoutStop;
};
template <>
struct PayloadLayoutOfRecord<PatternRecord> {
    static constexpr PayloadLayoutId id = kLayoutPattern;
};
template <>
struct PayloadLayoutOfRecord<ClipPathRecord> {
    static constexpr PayloadLayoutId id = kLayoutClipPath;
};
template <>
struct PayloadLayoutOfRecord<MarkerRecord> {
    static constexpr PayloadLayoutId id = kLayoutMarker;
};
template <>
struct PayloadLayoutOfRecord<ColorProfileRecord> {
    static constexpr PayloadLayoutId id = kLayoutColorProfile;
};
template <>
struct PayloadLayoutOfRecord<StyleRecord> {
    static constexpr PayloadLayoutId id = kLayoutStyle;
};
template <>
struct PayloadLayoutOfRecord<FontRecord> {
    static constexpr PayloadLayoutId id = kLayoutFont;
};
template <>
struct PayloadLayoutOfRecord<GlyphRecord> {
    static constexpr PayloadLayoutId id = kLayoutGlyph;
};
template <>
struct PayloadLayoutOfRecord<MissingGlyphRecord> {
    static constexpr PayloadLayoutId id = kLayoutMissingGlyph;
};
template <>
struct PayloadLayoutOfRecord<KernRecord> {
    static constexpr PayloadLayoutId id = kLayoutKern;
};
template <>
struct PayloadLayoutOfRecord<FontFaceRecord> {
    static constexpr PayloadLayoutId id = kLayoutFontFace;
};
template <>
struct PayloadLayoutOfRecord<FontFaceUriRecord> {
    static constexpr PayloadLayoutId id = kLayoutFontFaceUri;
};
template <>
struct PayloadLayoutOfRecord<FontFaceNameRecord> {
    static constexpr PayloadLayoutId id = kLayoutFontFaceName;
};
template <>
struct PayloadLayoutOfRecord<FlowRecord> {
    static constexpr PayloadLayoutId id = kLayoutFlow;
};
template <>
struct PayloadLayoutOfRecord<BreakRecord> {
    static constexpr PayloadLayoutId id = kLayoutBreak;
};
template <>
struct PayloadLayoutOfRecord<SolidColorRecord> {
    static constexpr PayloadLayoutId id = kLayoutSolidColor;
};

// Restores a packed record (packing.h) in its slot; true when the slot's
// record is unpacked, false when memory ran out (the slot stays packed).
bool UnpackPayload(ElementRecord* slot);
// The slot's record, unpacked: in its slot, or while a PackedRecordReading
// is open on the thread, a copy that leaves the slot packed. Null when the
// slot has none or memory ran out unpacking it in place (a reading notes
// running out instead).
void* ReadablePayload(ElementRecord* slot);

// The slot's payload as Record, or null when the slot has no payload or its
// kind keeps another record (or its packed record could not be unpacked).
template <typename Record>
Record* PayloadAs(ElementRecord* slot) {
    if (!slot || !slot->payload || slot->kind >= kElementKindCount) return nullptr;
    if (PayloadLayoutOfKind(slot->kind) != PayloadLayoutOfRecord<Record>::id) return nullptr;
    return static_cast<Record*>(ReadablePayload(slot));
}
template <typename Record>
const Record* PayloadAs(const ElementRecord* slot) {
    return PayloadAs<Record>(const_cast<ElementRecord*>(slot));
}

#endif
