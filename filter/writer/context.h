// The state of one save, handed to the object writer for every object, and
// the mapping from drawing coordinates to SVG pixels.
#ifndef SVGFLT_WRITER_CONTEXT_H
#define SVGFLT_WRITER_CONTEXT_H

#include "svgflt/svgflt.h"
#include "tracery.h"
#include "writer/output_buffer.h"

#include <cstdint>

namespace svgflt_writer {

// Drawings larger than this many pixels along their longer side are shrunk.
constexpr double kLargestSide = 870.0;

struct WriterContext {
    VectorPoint extentMin{};  // in pixels
    VectorPoint extentMax{};  // in pixels
    double scale = 1.0;
    OutputBuffer* output = nullptr;
    uint32_t format = 0;
    uint32_t imageCount = 0;
    const FilterSaveRecord* saveRecord = nullptr;
    // Pixels per drawing unit, from the drawing's unit code and the screen.
    double pixelsPerUnit = 1.0;
};

// Pixels per drawing unit for a unit code at dpi dots per inch.
double UnitsToPixels(uint32_t unitCode, int32_t dpi);

// 870 over the longer side of the extent (in pixels), at most 1.
double ScaleForExtent(const VectorPoint& min, const VectorPoint& max);

// Converts drawing points in place into SVG pixel coordinates: units to
// pixels, a negative left edge moved to 0, y turned down from the top edge,
// the scale, and dust below 0.00001 made 0. z is left alone.
void MapPoints(const WriterContext& context, VectorPoint* points, uint32_t count);

// A length in drawing units (a radius, a font height) as a pixel magnitude.
double MapLength(const WriterContext& context, double length);

}  // namespace svgflt_writer

#endif
