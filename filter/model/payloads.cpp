/*
 * Knows the memory shape of each element record: where its property block and transform list sit,
 * which values it starts with and which allocations it owns. An element kind picks a layout id,
 * the id picks a row of kPayloadLayouts, and the functions after the tables work from that row, so
 * packing and releasing need no switch over record types. Defaults go into a zero-filled block,
 * and releasing frees what a record owns but leaves the block itself to the caller. Collecting
 * references and trimming arrays need an unpacked record, while GetElementTransform gets a
 * readable one for itself.
 */
#include "model/payloads.h"

#include "basalt.h"

namespace {

// Codes stored in LengthValue::unit. Neither is zero, so a length no default touches keeps a unit
// that differs from both. A percentage has no code of its own: it is marked by isPercent beside
// either unit, as in the svg width (100, kUnitNone, 1) and the linear gradient's x2 (100, kUnitPx,
// 1).
constexpr uint32_t kUnitPx = 3;
constexpr uint32_t kUnitNone = 8;

// A percentage is stored as written, not as a fraction: 100% is value 100 with isPercent 1.
void SetLength(LengthValue* length, uint32_t unit, double value, uint32_t isPercent) {
    length->unit = unit;
    length->value = value;
    length->isPercent = isPercent;
}

// Frees the strings only; the struct is embedded in its record and goes with the record's block.
void ReleaseXLink(XLinkAttributes* xlink) {
    BASALT_FREE(xlink->role);
    BASALT_FREE(xlink->title);
    BASALT_FREE(xlink->nameSpace);
    BASALT_FREE(xlink->arcrole);
}

// ---- Defaults ----

void SetSvgDefaults(void* payload) {
    // Like the other default setters, this writes only what differs from zero and relies on a
    // zero-filled block, as ReferenceFor in packing.cpp allocates it. A length of 0 still has to
    // be set, because its unit is not zero. The size defaults to 100% by 100%.
    auto* record = static_cast<SvgRecord*>(payload);
    SetLength(&record->x, kUnitNone, 0, 0);
    SetLength(&record->y, kUnitNone, 0, 0);
    SetLength(&record->width, kUnitNone, 100, 1);
    SetLength(&record->height, kUnitNone, 100, 1);
    record->zoomAndPan = 1;
    record->preserveAspectRatio.align = kAlignXMidYMid;
}

// Only the alignment differs from the zero fill.
void SetSymbolDefaults(void* payload) {
    static_cast<SymbolRecord*>(payload)->preserveAspectRatio.align = kAlignXMidYMid;
}

// Width and height are set to 0 px here, whereas the svg record starts at 100%.
void SetUseDefaults(void* payload) {
    auto* record = static_cast<UseRecord*>(payload);
    SetLength(&record->x, kUnitPx, 0, 0);
    SetLength(&record->y, kUnitPx, 0, 0);
    SetLength(&record->width, kUnitPx, 0, 0);
    SetLength(&record->height, kUnitPx, 0, 0);
}

// Gives only the position a default length; no size is set, so nothing here stands in for a width
// or height the document leaves out.
void SetImageDefaults(void* payload) {
    auto* record = static_cast<ImageRecord*>(payload);
    SetLength(&record->x, kUnitPx, 0, 0);
    SetLength(&record->y, kUnitPx, 0, 0);
    record->preserveAspectRatio.align = kAlignXMidYMid;
}

// Sets the position and corner radii but no size. The circle and ellipse setters likewise set only
// the centre and leave the radii as the block came.
void SetRectDefaults(void* payload) {
    auto* record = static_cast<RectRecord*>(payload);
    SetLength(&record->x, kUnitPx, 0, 0);
    SetLength(&record->y, kUnitPx, 0, 0);
    SetLength(&record->rx, kUnitPx, 0, 0);
    SetLength(&record->ry, kUnitPx, 0, 0);
}

void SetCircleDefaults(void* payload) {
    auto* record = static_cast<CircleRecord*>(payload);
    SetLength(&record->cx, kUnitPx, 0, 0);
    SetLength(&record->cy, kUnitPx, 0, 0);
}

void SetEllipseDefaults(void* payload) {
    auto* record = static_cast<EllipseRecord*>(payload);
    SetLength(&record->cx, kUnitPx, 0, 0);
    SetLength(&record->cy, kUnitPx, 0, 0);
}

void SetLineDefaults(void* payload) {
    auto* record = static_cast<LineRecord*>(payload);
    SetLength(&record->x1, kUnitPx, 0, 0);
    SetLength(&record->y1, kUnitPx, 0, 0);
    SetLength(&record->x2, kUnitPx, 0, 0);
    SetLength(&record->y2, kUnitPx, 0, 0);
}

// Unlike the shapes' coordinates, these start with kUnitNone. They are single lengths held in the
// record, while a tspan keeps its positions in allocated arrays.
void SetTextDefaults(void* payload) {
    auto* record = static_cast<TextRecord*>(payload);
    SetLength(&record->x, kUnitNone, 0, 0);
    SetLength(&record->y, kUnitNone, 0, 0);
}

// The default vector runs from (0%, 0%) to (100%, 0%), that is, straight across from left to
// right. All four ends carry isPercent, the zeros too, so they are resolved the same way as x2.
void SetLinearGradientDefaults(void* payload) {
    auto* record = static_cast<LinearGradientRecord*>(payload);
    SetLength(&record->x1, kUnitPx, 0, 1);
    SetLength(&record->y1, kUnitPx, 0, 1);
    SetLength(&record->x2, kUnitPx, 100, 1);
    SetLength(&record->y2, kUnitPx, 0, 1);
    record->gradientUnits = 1;
}

// Two notations meet here: the centre and focus are the plain number 0.5 with isPercent 0, the
// radius is 50 with isPercent 1. Both stand for one half, so a reader must look at isPercent for
// each field; dividing all of them by 100 would put the centre at 0.005.
void SetRadialGradientDefaults(void* payload) {
    auto* record = static_cast<RadialGradientRecord*>(payload);
    SetLength(&record->cx, kUnitNone, 0.5, 0);
    SetLength(&record->cy, kUnitNone, 0.5, 0);
    SetLength(&record->fx, kUnitNone, 0.5, 0);
    SetLength(&record->fy, kUnitNone, 0.5, 0);
    SetLength(&record->r, kUnitNone, 50, 1);
    record->gradientUnits = 1;
}

// The origin is 0%, flagged as a percentage like the linear gradient's ends; no tile size is set.
void SetPatternDefaults(void* payload) {
    auto* record = static_cast<PatternRecord*>(payload);
    SetLength(&record->x, kUnitPx, 0, 1);
    SetLength(&record->y, kUnitPx, 0, 1);
    record->preserveAspectRatio.align = kAlignXMidYMid;
}

// An unsized marker is 3 by 3 with its reference point at the origin.
void SetMarkerDefaults(void* payload) {
    auto* record = static_cast<MarkerRecord*>(payload);
    SetLength(&record->refX, kUnitPx, 0, 0);
    SetLength(&record->refY, kUnitPx, 0, 0);
    SetLength(&record->markerWidth, kUnitPx, 3, 0);
    SetLength(&record->markerHeight, kUnitPx, 3, 0);
    record->orientKind = 1;
    record->preserveAspectRatio.align = kAlignXMidYMid;
}

// A face that states no units per em is measured on a 1000-unit square, so an advance of 500 is
// half an em. The other descriptors stay as the block came.
void SetFontFaceDefaults(void* payload) {
    auto* record = static_cast<FontFaceRecord*>(payload);
    record->descriptors[kFontFaceUnitsPerEm] = 1000;
    SetLength(&record->fontSize, kUnitNone, 12, 0);
}

// Fills the setDefaults column for layouts whose zero fill already is the default, since
// ReferenceFor calls the pointer without testing it.
void NoDefaults(void*) {}

// ---- Owned members ----

void ReleaseSvgMembers(void* payload) {
    // Each release function frees the allocations its record type adds and nothing else: the
    // property block is left to ReleaseRecordMembers and the record's block to the caller. A
    // record type that gains an owned pointer needs a line in its function, or that memory leaks
    // for every element of the kind. The same functions serve packed records, which are decoded
    // into a temporary copy first.
    auto* record = static_cast<SvgRecord*>(payload);
    BASALT_FREE(record->systemLanguage);
    BASALT_FREE(record->xmlBase);
    ReleaseXLink(&record->xlink);
}

// Also serves clipPath, whose record embeds a GroupRecord. The transform is a list of operations,
// so it goes through ReleaseTransformList instead of a single free.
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

// Covers the members that rect, circle, ellipse, line and the poly shapes keep in their common
// part. A path holds the same three directly in its record and frees them itself.
void ReleaseShapeCommon(ShapeCommon* common) {
    ReleaseTransformList(common->transform);
    BASALT_FREE(common->systemLanguage);
    BASALT_FREE(common->xmlBase);
}

// Shared by tspan, tref and altGlyph, which hold all five position lists as allocations.
void ReleasePositions(TextPositions* positions) {
    BASALT_FREE(positions->x);
    BASALT_FREE(positions->y);
    BASALT_FREE(positions->dx);
    BASALT_FREE(positions->dy);
    BASALT_FREE(positions->rotate);
}

void ReleasePathMembers(void* payload) {
    auto* record = static_cast<PathRecord*>(payload);
    ReleasePathData(&record->pathData);
    BASALT_FREE(record->systemLanguage);
    ReleaseTransformList(record->transform);
    BASALT_FREE(record->xmlBase);
}

// One instance per record type, because the cast to Record is what finds common at the right
// offset. It suits only shapes that own nothing outside common; polylines and polygons also own
// points and have their own function.
template <typename Record>
void ReleaseShapeMembers(void* payload) {
    ReleaseShapeCommon(&static_cast<Record*>(payload)->common);
}

void ReleasePolyMembers(void* payload) {
    auto* record = static_cast<PolyRecord*>(payload);
    ReleaseShapeCommon(&record->common);
    ReleasePointList(&record->points);
}

// Frees dx, dy and rotate but not x and y, which are plain lengths inside the record (see
// SetTextDefaults).
void ReleaseTextMembers(void* payload) {
    auto* record = static_cast<TextRecord*>(payload);
    BASALT_FREE(record->dx);
    BASALT_FREE(record->dy);
    BASALT_FREE(record->rotate);
    ReleaseTransformList(record->transform);
    BASALT_FREE(record->systemLanguage);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->content);
}

void ReleaseTspanMembers(void* payload) {
    auto* record = static_cast<TspanRecord*>(payload);
    ReleasePositions(&record->positions);
    BASALT_FREE(record->systemLanguage);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->content);
}

void ReleaseTrefMembers(void* payload) {
    auto* record = static_cast<TrefRecord*>(payload);
    ReleasePositions(&record->positions);
    BASALT_FREE(record->systemLanguage);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->referencedId);
    ReleaseXLink(&record->xlink);
}

void ReleaseTextPathMembers(void* payload) {
    auto* record = static_cast<TextPathRecord*>(payload);
    BASALT_FREE(record->systemLanguage);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->referencedId);
    BASALT_FREE(record->content);
    ReleaseXLink(&record->xlink);
}

void ReleaseAltGlyphMembers(void* payload) {
    auto* record = static_cast<AltGlyphRecord*>(payload);
    ReleasePositions(&record->positions);
    BASALT_FREE(record->systemLanguage);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->referencedId);
    BASALT_FREE(record->glyphRef);
    BASALT_FREE(record->format);
    ReleaseXLink(&record->xlink);
}

void ReleaseGlyphRefMembers(void* payload) {
    auto* record = static_cast<GlyphRefRecord*>(payload);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->referencedId);
    BASALT_FREE(record->glyphRef);
    BASALT_FREE(record->format);
    ReleaseXLink(&record->xlink);
}

void ReleaseBaseOnlyMembers(void* payload) { BASALT_FREE(static_cast<BaseOnlyRecord*>(payload)->xmlBase); }

// Works for both gradient types because they use the same member names. The gradientTransform
// freed here is not the element transform of the layout table, where gradients have kNoTransform.
template <typename Record>
void ReleaseGradientMembers(void* payload) {
    auto* record = static_cast<Record*>(payload);
    ReleaseTransformList(record->gradientTransform);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->referencedId);
    ReleaseXLink(&record->xlink);
}

void ReleaseStopMembers(void* payload) { BASALT_FREE(static_cast<StopRecord*>(payload)->xmlBase); }

void ReleasePatternMembers(void* payload) {
    auto* record = static_cast<PatternRecord*>(payload);
    BASALT_FREE(record->systemLanguage);
    ReleaseTransformList(record->patternTransform);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->referencedId);
    ReleaseXLink(&record->xlink);
}

// Passes the address of the embedded group, not the payload pointer, so it stays right even if the
// group is not the first member.
void ReleaseClipPathMembers(void* payload) { ReleaseGroupMembers(&static_cast<ClipPathRecord*>(payload)->group); }

void ReleaseMarkerMembers(void* payload) { BASALT_FREE(static_cast<MarkerRecord*>(payload)->xmlBase); }

void ReleaseColorProfileMembers(void* payload) {
    auto* record = static_cast<ColorProfileRecord*>(payload);
    BASALT_FREE(record->referencedId);
    BASALT_FREE(record->name);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->local);
    ReleaseXLink(&record->xlink);
}

void ReleaseStyleMembers(void* payload) {
    auto* record = static_cast<StyleRecord*>(payload);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->content);
}

void ReleaseFontMembers(void* payload) { BASALT_FREE(static_cast<FontRecord*>(payload)->xmlBase); }

void ReleaseGlyphMembers(void* payload) {
    auto* record = static_cast<GlyphRecord*>(payload);
    ReleasePathData(&record->path);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->lang);
    BASALT_FREE(record->unicode);
    BASALT_FREE(record->glyphName);
}

void ReleaseMissingGlyphMembers(void* payload) {
    auto* record = static_cast<MissingGlyphRecord*>(payload);
    ReleasePathData(&record->path);
    BASALT_FREE(record->xmlBase);
}

void ReleaseKernMembers(void* payload) {
    auto* record = static_cast<KernRecord*>(payload);
    BASALT_FREE(record->u1);
    BASALT_FREE(record->g1);
    BASALT_FREE(record->u2);
    BASALT_FREE(record->g2);
    BASALT_FREE(record->xmlBase);
}

void ReleaseFontFaceMembers(void* payload) {
    auto* record = static_cast<FontFaceRecord*>(payload);
    BASALT_FREE(record->fontFamily);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->bbox);
    BASALT_FREE(record->panose1);
    BASALT_FREE(record->widths);
    BASALT_FREE(record->unicodeRange);
}

// Serves both font-face-uri and definition-src, which share this record type.
void ReleaseFontFaceUriMembers(void* payload) {
    auto* record = static_cast<FontFaceUriRecord*>(payload);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->referencedId);
    ReleaseXLink(&record->xlink);
}

void ReleaseFontFaceNameMembers(void* payload) {
    auto* record = static_cast<FontFaceNameRecord*>(payload);
    BASALT_FREE(record->xmlBase);
    BASALT_FREE(record->value);
}

void ReleaseFlowMembers(void* payload) {
    auto* record = static_cast<FlowRecord*>(payload);
    BASALT_FREE(record->systemLanguage);
    BASALT_FREE(record->xmlBase);
}

void ReleaseBreakMembers(void* payload) {
    auto* record = static_cast<BreakRecord*>(payload);
    BASALT_FREE(record->systemLanguage);
    BASALT_FREE(record->xmlBase);
}

void ReleaseSolidColorMembers(void* payload) { BASALT_FREE(static_cast<SolidColorRecord*>(payload)->xmlBase); }

// Fills the releaseMembers column of the bare layout, since ReleaseRecordMembers calls the pointer
// without testing it.
void NoMembers(void*) {}

// Absence is -1 because 0 is a valid offset: a block could be the first member of its record.
// Readers therefore test for an offset below zero.
constexpr ptrdiff_t kNoProperties = -1;
constexpr ptrdiff_t kNoTransform = -1;
// The transform lies inside common, so its place in the record is the sum of both offsets: with
// common at 16 and transform at 8 within it, 24.
template <typename Record>
constexpr ptrdiff_t kShapeTransform = offsetof(Record, common) + offsetof(ShapeCommon, transform);

// Indexed by PayloadLayoutId, so the rows must stand in the order of that enum. Offsets count from
// the start of the record; the clipPath row adds the offset of its embedded group to those within
// it. Gradients and patterns have transforms of their own kind but no element transform, hence
// kNoTransform in their rows.
const PayloadLayout kPayloadLayouts[] = {
    {sizeof(SvgRecord), offsetof(SvgRecord, properties), false, kNoTransform, SetSvgDefaults, ReleaseSvgMembers},
    {sizeof(GroupRecord), offsetof(GroupRecord, properties), true, offsetof(GroupRecord, transform), NoDefaults,
     ReleaseGroupMembers},
    {sizeof(SymbolRecord), offsetof(SymbolRecord, properties), true, kNoTransform, SetSymbolDefaults,
     ReleaseSymbolMembers},
    {sizeof(UseRecord), offsetof(UseRecord, properties), true, offsetof(UseRecord, transform), SetUseDefaults,
     ReleaseUseMembers},
    {sizeof(DescriptionRecord), offsetof(DescriptionRecord, properties), true, kNoTransform, NoDefaults,
     ReleaseDescriptionMembers},
    {sizeof(ImageRecord), offsetof(ImageRecord, properties), true, offsetof(ImageRecord, transform),
     SetImageDefaults, ReleaseImageMembers},
    {sizeof(BareRecord), kNoProperties, false, kNoTransform, NoDefaults, NoMembers},
    {sizeof(PathRecord), offsetof(PathRecord, properties), true, offsetof(PathRecord, transform), NoDefaults,
     ReleasePathMembers},
    {sizeof(RectRecord), offsetof(RectRecord, properties), true, kShapeTransform<RectRecord>, SetRectDefaults,
     ReleaseShapeMembers<RectRecord>},
    {sizeof(CircleRecord), offsetof(CircleRecord, properties), true, kShapeTransform<CircleRecord>,
     SetCircleDefaults, ReleaseShapeMembers<CircleRecord>},
    {sizeof(EllipseRecord), offsetof(EllipseRecord, properties), true, kShapeTransform<EllipseRecord>,
     SetEllipseDefaults, ReleaseShapeMembers<EllipseRecord>},
    {sizeof(LineRecord), offsetof(LineRecord, properties), true, kShapeTransform<LineRecord>, SetLineDefaults,
     ReleaseShapeMembers<LineRecord>},
    {sizeof(PolyRecord), offsetof(PolyRecord, properties), true, kShapeTransform<PolyRecord>, NoDefaults,
     ReleasePolyMembers},
    {sizeof(TextRecord), offsetof(TextRecord, properties), true, offsetof(TextRecord, transform), SetTextDefaults,
     ReleaseTextMembers},
    {sizeof(TspanRecord), offsetof(TspanRecord, properties), true, kNoTransform, NoDefaults, ReleaseTspanMembers},
    {sizeof(TrefRecord), offsetof(TrefRecord, properties), true, kNoTransform, NoDefaults, ReleaseTrefMembers},
    {sizeof(TextPathRecord), offsetof(TextPathRecord, properties), true, kNoTransform, NoDefaults,
     ReleaseTextPathMembers},
    {sizeof(AltGlyphRecord), offsetof(AltGlyphRecord, properties), true, kNoTransform, NoDefaults,
     ReleaseAltGlyphMembers},
    {sizeof(GlyphRefRecord), offsetof(GlyphRefRecord, properties), true, kNoTransform, NoDefaults,
     ReleaseGlyphRefMembers},
    {sizeof(BaseOnlyRecord), kNoProperties, false, kNoTransform, NoDefaults, ReleaseBaseOnlyMembers},
    {sizeof(LinearGradientRecord), offsetof(LinearGradientRecord, properties), true, kNoTransform,
     SetLinearGradientDefaults, ReleaseGradientMembers<LinearGradientRecord>},
    {sizeof(RadialGradientRecord), offsetof(RadialGradientRecord, properties), true, kNoTransform,
     SetRadialGradientDefaults, ReleaseGradientMembers<RadialGradientRecord>},
    {sizeof(StopRecord), offsetof(StopRecord, properties), true, kNoTransform, NoDefaults, ReleaseStopMembers},
    {sizeof(PatternRecord), offsetof(PatternRecord, properties), true, kNoTransform, SetPatternDefaults,
     ReleasePatternMembers},
    {sizeof(ClipPathRecord), offsetof(ClipPathRecord, group) + offsetof(GroupRecord, properties), true,
     offsetof(ClipPathRecord, group) + offsetof(GroupRecord, transform), NoDefaults, ReleaseClipPathMembers},
    {sizeof(MarkerRecord), offsetof(MarkerRecord, properties), true, kNoTransform, SetMarkerDefaults,
     ReleaseMarkerMembers},
    {sizeof(ColorProfileRecord), kNoProperties, false, kNoTransform, NoDefaults, ReleaseColorProfileMembers},
    {sizeof(StyleRecord), kNoProperties, false, kNoTransform, NoDefaults, ReleaseStyleMembers},
    {sizeof(FontRecord), offsetof(FontRecord, properties), true, kNoTransform, NoDefaults, ReleaseFontMembers},
    {sizeof(GlyphRecord), offsetof(GlyphRecord, properties), true, kNoTransform, NoDefaults, ReleaseGlyphMembers},
    {sizeof(MissingGlyphRecord), offsetof(MissingGlyphRecord, properties), true, kNoTransform, NoDefaults,
     ReleaseMissingGlyphMembers},
    {sizeof(KernRecord), kNoProperties, false, kNoTransform, NoDefaults, ReleaseKernMembers},
    {sizeof(FontFaceRecord), kNoProperties, false, kNoTransform, SetFontFaceDefaults, ReleaseFontFaceMembers},
    {sizeof(FontFaceUriRecord), kNoProperties, false, kNoTransform, NoDefaults, ReleaseFontFaceUriMembers},
    {sizeof(FontFaceNameRecord), kNoProperties, false, kNoTransform, NoDefaults, ReleaseFontFaceNameMembers},
    {sizeof(FlowRecord), offsetof(FlowRecord, properties), true, kNoTransform, NoDefaults, ReleaseFlowMembers},
    {sizeof(BreakRecord), kNoProperties, false, kNoTransform, NoDefaults, ReleaseBreakMembers},
    {sizeof(SolidColorRecord), offsetof(SolidColorRecord, properties), true, kNoTransform, NoDefaults,
     ReleaseSolidColorMembers},
};
// Catches a missing or extra row, but not two rows in the wrong order: those would compile and
// apply one record type's offsets and release function to another.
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
    kLayoutStyle,  // style
    kLayoutPath,  // path
    kLayoutRect,  // rect
    kLayoutCircle,  // circle
    kLayoutEllipse,  // ellipse
    kLayoutLine,  // line
    kLayoutPoly,  // polyline
    kLayoutPoly,  // polygon
    kLayoutText,  // text
    kLayoutTspan,  // tspan
    kLayoutTref,  // tref
    kLayoutTextPath,  // textPath
    kLayoutAltGlyph,  // altGlyph
    kLayoutBaseOnly,  // altGlyphDef
    kLayoutBaseOnly,  // altGlyphItem
    kLayoutGlyphRef,  // glyphRef
    kLayoutMarker,  // marker
    kLayoutColorProfile,  // color-profile
    kLayoutLinearGradient,  // linearGradient
    kLayoutRadialGradient,  // radialGradient
    kLayoutStop,  // stop
    kLayoutPattern,  // pattern
    kLayoutClipPath,  // clipPath
    kLayoutFont,  // font
    kLayoutGlyph,  // glyph
    kLayoutMissingGlyph,  // missing-glyph
    kLayoutKern,  // hkern
    kLayoutKern,  // vkern
    kLayoutFontFace,  // font-face
    kLayoutBaseOnly,  // font-face-src
    kLayoutFontFaceUri,  // font-face-uri
    kLayoutFontFaceName,  // font-face-format
    kLayoutFontFaceName,  // font-face-name
    kLayoutFontFaceUri,  // definition-src
    kLayoutFlow,  // div
    kLayoutFlow,  // p
    kLayoutFlow,  // span
    kLayoutFlow,  // region
    kLayoutBreak,  // br
    kLayoutSolidColor,  // solidColor
    kLayoutGroup,           // a
};
// Checks the length only. An entry's position is its kind's value, so a kind added in the middle
// of the enum needs its entry at the same place here; otherwise the kinds after it are read as the
// wrong record type.
static_assert(sizeof(kLayoutOfKind) / sizeof(kLayoutOfKind[0]) == kElementKindCount, "one layout per element kind");

}  // namespace

// Does not check the id, which must be below kPayloadLayoutCount. The row is a constant that lives
// as long as the program, so callers may keep the reference.
const PayloadLayout& PayloadLayoutFor(PayloadLayoutId layout) { return kPayloadLayouts[layout]; }

// A kind outside the table gets the bare layout, which has no properties, no transform and nothing
// to release, so callers can use the answer without a check of their own.
PayloadLayoutId PayloadLayoutOfKind(uint32_t kind) {
    return kind < kElementKindCount ? kLayoutOfKind[kind] : kLayoutBare;
}

// The result points into the given record, which must be in its unpacked form, and lasts only as
// long as that block: packing or unpacking the slot moves the record elsewhere.
PresentationProperties* RecordProperties(const PayloadLayout& layout, void* record) {
    if (layout.propertiesOffset < 0) return nullptr;
    return reinterpret_cast<PresentationProperties*>(static_cast<char*>(record) + layout.propertiesOffset);
}

// Frees everything the record owns, first the members of its type and then what the property block
// holds, if it has one. The block itself is not freed, which lets ReleasePackedPayload pass a
// decoded copy on its stack.
void ReleaseRecordMembers(const PayloadLayout& layout, void* record) {
    layout.releaseMembers(record);
    if (PresentationProperties* properties = RecordProperties(layout, record)) ReleaseProperties(properties);
}

namespace {

// The id a kind's own record refers to, or null.
const char* OwnReferenceOf(const ElementRecord& slot) {
    // At most one of these casts fits the slot's kind, so the order does not matter. A record type
    // that gains a referencedId must be added to the chain, or PackPayload would mark its records
    // as naming no other element and a pass looking for references would skip them.
    if (auto* use = PayloadAs<UseRecord>(&slot)) return use->referencedId;
    if (auto* tref = PayloadAs<TrefRecord>(&slot)) return tref->referencedId;
    if (auto* path = PayloadAs<TextPathRecord>(&slot)) return path->referencedId;
    if (auto* glyph = PayloadAs<AltGlyphRecord>(&slot)) return glyph->referencedId;
    if (auto* glyph = PayloadAs<GlyphRefRecord>(&slot)) return glyph->referencedId;
    if (auto* linear = PayloadAs<LinearGradientRecord>(&slot)) return linear->referencedId;
    if (auto* radial = PayloadAs<RadialGradientRecord>(&slot)) return radial->referencedId;
    if (auto* pattern = PayloadAs<PatternRecord>(&slot)) return pattern->referencedId;
    if (auto* profile = PayloadAs<ColorProfileRecord>(&slot)) return profile->referencedId;
    if (auto* uri = PayloadAs<FontFaceUriRecord>(&slot)) return uri->referencedId;
    return nullptr;
}

}  // namespace

// Fills ids from the front and returns how many were written; nothing is written past that count.
// The array must hold nine: fill, stroke, clip path, four markers, colour profile and the record's
// own reference. Repeats are kept, so a rect whose fill and stroke both name the same gradient
// gives 2. The pointers belong to the record and are valid only while it stays in place.
size_t ReferencedIds(const ElementRecord& slot, const char* (&ids)[kMostReferencedIds]) {
    size_t count = 0;
    auto note = [&](const char* id) {
        if (id) ids[count++] = id;
    };
    // A packed payload is a header, a bitmap and loose words, so the layout's offsets mean nothing
    // in it. Such a slot answers 0 here; callers with packed records go through a PayloadPeek or
    // MayNameOtherElements.
    if (slot.payload && !slot.packed && slot.kind < kElementKindCount) {
        const PayloadLayout& layout = PayloadLayoutFor(PayloadLayoutOfKind(slot.kind));
        if (const PresentationProperties* p = RecordProperties(layout, slot.payload)) {
            // The kind is tested before the text is read, because only a reference paint makes
            // that text the id of another element.
            if (p->fill.kind == kPaintReference) note(p->fill.color.text);
            if (p->stroke.kind == kPaintReference) note(p->stroke.color.text);
            if (p->clipPath.kind == kClipPathReference) note(p->clipPath.id);
            // The shorthand and the three specific markers are noted separately, since each may
            // name a different element.
            for (const MarkerRef* marker : {&p->marker, &p->markerStart, &p->markerMid, &p->markerEnd})
                if (marker->kind == kMarkerReference) note(marker->id);
            if (p->colorProfile.kind == kProfileReference) note(p->colorProfile.urlId);
        }
        note(OwnReferenceOf(slot));
    }
    return count;
}

namespace {

// Gives back the room an array grew into beyond what it holds. A failed
// reallocation keeps the larger block, which holds everything all the same.
template <typename T>
void FitArray(T** array, uint32_t count, uint32_t* capacity) {
    // An empty array keeps its block, because a reallocation to zero bytes may free it and return
    // null, which would look like a failure and leave a dangling pointer. An array that is already
    // full has nothing to give back.
    if (!*array || count == 0 || count >= *capacity) return;
    // With 5 entries in room for 8, the block shrinks to 5 and capacity becomes 5 as well, so
    // capacity still tells the true size of the block. Widening count first keeps the product from
    // wrapping at 32 bits.
    void* fitted = BASALT_REALLOC(*array, size_t{count} * sizeof(T));
    if (!fitted) return;
    *array = static_cast<T*>(fitted);
    *capacity = count;
}

void FitPathData(PathData* data) { FitArray(&data->segments, data->count, &data->capacity); }

}  // namespace

// Has to run before the record is packed, since a packed slot is left alone. The arrays may move,
// so no pointer into them may be held across the call. An unknown kind maps to the bare layout and
// falls through without any change.
void FitRecordArrays(ElementRecord* slot) {
    if (!slot || !slot->payload || slot->packed) return;
    const PayloadLayoutId id = PayloadLayoutOfKind(slot->kind);
    void* record = slot->payload;
    switch (id) {
    case kLayoutPath: FitPathData(&static_cast<PathRecord*>(record)->pathData); break;
    case kLayoutPoly: {
        PointList& list = static_cast<PolyRecord*>(record)->points;
        FitArray(&list.points, list.count, &list.capacity);
        break;
    }
    case kLayoutGlyph: FitPathData(&static_cast<GlyphRecord*>(record)->path); break;
    case kLayoutMissingGlyph: FitPathData(&static_cast<MissingGlyphRecord*>(record)->path); break;
    default: break;
    }
    // The dash list lives in the property block, so it is trimmed for every kind that has one, not
    // just for the four layouts above.
    if (PresentationProperties* properties = RecordProperties(PayloadLayoutFor(id), record)) {
        LengthList& dashes = properties->strokeDasharray.lengths;
        FitArray(&dashes.entries, dashes.count, &dashes.capacity);
    }
}

// Returns the address of the list's head pointer inside the record, so a caller can read the list
// or replace it. Null means no record, a kind without an element transform, or no memory to
// unpack. While a PackedRecordReading is open on the thread, a packed slot gives an address inside
// a copy: it ends with that reading, and changes made there do not reach the record.
TransformOp** GetElementTransform(ElementRecord* slot) {
    if (!slot || !slot->payload) return nullptr;
    const PayloadLayout& layout = PayloadLayoutFor(PayloadLayoutOfKind(slot->kind));
    // Tested before the record is asked for, so a kind without a transform is not unpacked for
    // nothing.
    if (layout.transformOffset < 0) return nullptr;
    void* record = ReadablePayload(slot);
    if (!record) return nullptr;
    return reinterpret_cast<TransformOp**>(static_cast<char*>(record) + layout.transformOffset);
}

// Leaves an empty list behind, with no stale pointer or capacity, so the struct can be filled
// again.
void ReleasePathData(PathData* data) {
    if (!data) return;
    BASALT_FREE(data->segments);
    data->segments = nullptr;
    data->count = 0;
    data->capacity = 0;
}

// Resets the list in the same way as ReleasePathData; the points themselves own nothing further.
void ReleasePointList(PointList* list) {
    if (!list) return;
    BASALT_FREE(list->points);
    list->points = nullptr;
    list->count = 0;
    list->capacity = 0;
}
