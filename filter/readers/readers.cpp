/*
 * Maps each element kind to the function that reads it. A hand-written list of kind and reader
 * pairs is checked at compile time, then flattened into a table indexed by kind, and
 * SvgElementReaders hands out a reference to that table. The table is constant, so loads can share
 * it, and a lookup is a plain array access.
 */
#include "readers/readers.h"

namespace {

// The kind stands beside its reader only so that the order can be checked; the finished table
// keeps the reader alone.
struct KindReader {
    ElementKind kind;
    ElementReader reader;
};

constexpr KindReader kKindReaders[] = {
    {kElementSvg, ReadSvgElement},
    {kElementG, ReadGElement},
    {kElementDefs, ReadDefsElement},
    {kElementDesc, ReadDescElement},
    {kElementTitle, ReadTitleElement},
    {kElementSymbol, ReadSymbolElement},
    {kElementUse, ReadUseElement},
    {kElementImage, ReadImageElement},
    {kElementSwitch, ReadSwitchElement},
    {kElementStyle, ReadStyleElement},
    {kElementPath, ReadPathElement},
    {kElementRect, ReadRectElement},
    {kElementCircle, ReadCircleElement},
    {kElementEllipse, ReadEllipseElement},
    {kElementLine, ReadLineElement},
    {kElementPolyline, ReadPolylineElement},
    {kElementPolygon, ReadPolygonElement},
    {kElementText, ReadTextElement},
    {kElementTspan, ReadTspanElement},
    {kElementTref, ReadTrefElement},
    {kElementTextPath, ReadTextPathElement},
    {kElementAltGlyph, ReadAltGlyphElement},
    {kElementAltGlyphDef, ReadAltGlyphDefElement},
    {kElementAltGlyphItem, ReadAltGlyphItemElement},
    {kElementGlyphRef, ReadGlyphRefElement},
    {kElementMarker, ReadMarkerElement},
    {kElementColorProfile, ReadColorProfileElement},
    {kElementLinearGradient, ReadLinearGradientElement},
    {kElementRadialGradient, ReadRadialGradientElement},
    {kElementStop, ReadStopElement},
    {kElementPattern, ReadPatternElement},
    {kElementClipPath, ReadClipPathElement},
    {kElementFont, ReadFontElement},
    {kElementGlyph, ReadGlyphElement},
    {kElementMissingGlyph, ReadMissingGlyphElement},
    {kElementHkern, ReadHkernElement},
    {kElementVkern, ReadVkernElement},
    {kElementFontFace, ReadFontFaceElement},
    {kElementFontFaceSrc, ReadFontFaceSrcElement},
    {kElementFontFaceUri, ReadFontFaceUriElement},
    {kElementFontFaceFormat, ReadFontFaceFormatElement},
    {kElementFontFaceName, ReadFontFaceNameElement},
    {kElementDefinitionSrc, ReadDefinitionSrcElement},
    {kElementDiv, ReadDivElement},
    {kElementP, ReadPElement},
    {kElementSpan, ReadSpanElement},
    {kElementRegion, ReadRegionElement},
    {kElementBr, ReadBrElement},
    {kElementSolidColor, ReadSolidColorElement},
    {kElementA, ReadAElement},
};
// The array takes its length from its initialiser, so a kind added without a reader stops the
// build here.
static_assert(sizeof(kKindReaders) / sizeof(kKindReaders[0]) == kElementKindCount, "one reader per element kind");

// Entry i must carry kind i, because MakeTable indexes by position. Swapping the rect and circle
// entries would fail this check. The function beside the kind is not compared, so that pairing has
// to be right in the list itself.
constexpr bool ReadersInKindOrder() {
    for (uint32_t i = 0; i < kElementKindCount; ++i)
        if (kKindReaders[i].kind != i) return false;
    return true;
}
static_assert(ReadersInKindOrder(), "the reader list follows the kind numbering");

constexpr ElementReaderTable MakeTable() {
    ElementReaderTable table{};
    for (uint32_t i = 0; i < kElementKindCount; ++i) table.byKind[i] = kKindReaders[i].reader;
    return table;
}
// Built during compilation with static storage, so the reference returned below stays valid for
// the whole run and needs no set-up call.
constexpr ElementReaderTable kReaders = MakeTable();

}  // namespace

const ElementReaderTable& SvgElementReaders() { return kReaders; }
