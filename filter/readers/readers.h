// The element readers of every SVG kind and the table the dispatch calls.
//
// A load sets context->readers = &SvgElementReaders() before ParseDocument.
// Each reader fills the payload of the slot at context->elementCount from the
// element's attributes and answers 1 or the status that ends the load.
#ifndef SVGFLT_READERS_READERS_H
#define SVGFLT_READERS_READERS_H

#include "model/context.h"
#include "model/payloads.h"

#include <cstdint>
#include <string_view>

// The reader of every element kind, by kind.
const ElementReaderTable& SvgElementReaders();

// ---- Value readers of the drawing kinds ----

// Path data into segments appended to data. 1; -13 for a syntax error (the
// segments before it stay) or a missing argument; -1 on exhaustion.
int32_t ReadPathData(std::string_view text, PathData* data);
// The same by SVG's path grammar, where an arc flag is the one character 0
// or 1 and needs no separator after it; any other flag is malformed.
int32_t ReadSvgPathData(std::string_view text, PathData* data);

// The points attribute into list (replacing what it held). 1; -781 for a
// misplaced comma, -776 for a piece that is not a plain number, -780 for an
// odd count of numbers (the list is then emptied); -1 on exhaustion.
int32_t ReadPoints(std::string_view text, PointList* list);
// The same, keeping the pairs read before an error or an odd last number
// (the full mode draws a list up to its first error).
int32_t ReadPointsUpToError(std::string_view text, PointList* list);

// The text position lists: *entries is replaced by a new array of the
// value's entries, *count their number. -1 on exhaustion; the length
// reader's status, or -776 for a bad rotate number, with the entries before
// it kept.
int32_t ReadTextLengthList(std::string_view text, LengthValue** entries, uint32_t* count);
int32_t ReadTextNumberList(std::string_view text, double** entries, uint32_t* count);

// ---- The readers ----

int32_t ReadSvgElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadGElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadDefsElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadSwitchElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadAElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadSymbolElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadUseElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadDescElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadTitleElement(ParseContext* context, const AdvXMLParser::Element* element);

int32_t ReadPathElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadRectElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadCircleElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadEllipseElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadLineElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadPolylineElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadPolygonElement(ParseContext* context, const AdvXMLParser::Element* element);

int32_t ReadImageElement(ParseContext* context, const AdvXMLParser::Element* element);

int32_t ReadLinearGradientElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadRadialGradientElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadStopElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadPatternElement(ParseContext* context, const AdvXMLParser::Element* element);

int32_t ReadTextElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadTspanElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadTrefElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadTextPathElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadAltGlyphElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadAltGlyphDefElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadAltGlyphItemElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadGlyphRefElement(ParseContext* context, const AdvXMLParser::Element* element);

int32_t ReadClipPathElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadMarkerElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadColorProfileElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadStyleElement(ParseContext* context, const AdvXMLParser::Element* element);

int32_t ReadFontElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadGlyphElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadMissingGlyphElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadHkernElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadVkernElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadFontFaceElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadFontFaceSrcElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadFontFaceUriElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadFontFaceFormatElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadFontFaceNameElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadDefinitionSrcElement(ParseContext* context, const AdvXMLParser::Element* element);

int32_t ReadDivElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadPElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadSpanElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadRegionElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadBrElement(ParseContext* context, const AdvXMLParser::Element* element);
int32_t ReadSolidColorElement(ParseContext* context, const AdvXMLParser::Element* element);

// The first drawing child of the symbol a use names takes a copy of the
// use's transform list. 1, or -1 when the copy cannot be made.
int32_t HandSymbolTransform(ParseContext* context, const UseRecord* use);

#endif
