// Pens, brushes and fonts of drawing objects as SVG presentation attributes.
#ifndef SVGFLT_WRITER_STYLES_H
#define SVGFLT_WRITER_STYLES_H

#include "tracery.h"
#include "writer/context.h"
#include "writer/output_buffer.h"

#include <cstdint>

namespace svgflt_writer {

constexpr uint32_t kPaintKind = 1;

constexpr uint32_t kFillRuleUnset = 0;
constexpr uint32_t kFillRuleNonZero = 1;
constexpr uint32_t kFillRuleEvenOdd = 2;

struct FillStyle {
    uint32_t kind = 0;                // 1 paint, anything else none
    const char* patternName = nullptr;  // one of the hatch pattern ids, or null
    uint32_t color = 0;               // 0x00BBGGRR
    uint32_t opacityPercent = 0;      // 0 when not given
    uint32_t rule = kFillRuleUnset;
};

enum LineCap : uint32_t { kCapUnset = 0, kCapButt = 1, kCapRound = 2, kCapSquare = 3 };
enum LineJoin : uint32_t { kJoinUnset = 0, kJoinMiter = 1, kJoinRound = 2, kJoinBevel = 3 };

constexpr uint32_t kMaxDashes = 6;

struct StrokeStyle {
    uint32_t kind = 0;
    const char* patternName = nullptr;
    uint32_t color = 0;
    uint32_t opacityPercent = 0;
    double width = 0;
    uint32_t linecap = kCapUnset;
    uint32_t linejoin = kJoinUnset;
    uint32_t miterLimit = 0;
    uint32_t dashes[kMaxDashes] = {};
    uint32_t dashCount = 0;
    uint32_t dashOffset = 0;
};

constexpr uint32_t kFamilyBytes = 32;

struct FontStyle {
    char16_t family[kFamilyBytes] = {};  // at most 31 units; empty not written
    int32_t size = 0;                  // pixels; 0 not written
    int32_t rotation = 0;              // whole degrees, counter-clockwise
    bool underline = false;
    bool italic = false;
    int32_t weight = 0;                // 100 ... 900, 0 not written
};

// The hatch pattern ids by hatch index, in the order of the GDI hatches.
constexpr const char* kHatchPatternNames[] = {"brushHorz",  "brushVert",  "brushDiagForward",
                                              "brushDiagBack", "brushCross", "brushDiagCross"};
static_assert(sizeof(kHatchPatternNames) / sizeof(kHatchPatternNames[0]) == TRACERY_HATCH_DIAGCROSS + 1,
              "one pattern per hatch");

// polygonFillMode is the PolygonObject's fill mode, 0 for other kinds.
FillStyle BrushToFill(const VectorBrush& brush, uint32_t polygonFillMode);
StrokeStyle PenToStroke(const WriterContext& context, const VectorPen& pen);
FontStyle FontToStyle(const LogicalFont& font);

int32_t WriteFill(OutputBuffer* buffer, const FillStyle& fill);
int32_t WriteStroke(OutputBuffer* buffer, StrokeStyle& stroke);
// x and y are the centre of the text's rotation.
int32_t WriteFont(OutputBuffer* buffer, const FontStyle& font, double x, double y);
int32_t WriteTextAnchor(OutputBuffer* buffer, uint32_t textFlags);

}  // namespace svgflt_writer

#endif
