// A Tracery drawing for the writer's tests, with helpers that add objects
// prepared the way the load path prepares them.
#ifndef SVGFLT_TESTS_WRITER_DRAWING_FIXTURE_H
#define SVGFLT_TESTS_WRITER_DRAWING_FIXTURE_H

#include "tracery.h"

#include <cstring>
#include <string>
#include <vector>

namespace writer_test {

struct ScopedDrawing {
    VectorHandle drawing{};
    TraceryRef layer = 0;
    int32_t status = 0;
    ScopedDrawing();
    ~ScopedDrawing();
    VectorHandle* get() { return &drawing; }
};

VectorPoint Point(double x, double y);
VectorPen SolidPen(uint32_t color, int32_t width = 1, uint32_t style = TRACERY_PEN_SOLID);
VectorPen NoPen();
VectorBrush SolidBrush(uint32_t color);
VectorBrush NoBrush();

// Zeroes the record, has the library set its defaults, then size and kind.
template <typename Record>
Record NewRecord(uint32_t kind) {
    Record record;
    std::memset(&record, 0, sizeof record);
    TraceryInitObject(&record);
    record.header.size = sizeof(Record);
    record.header.kind = kind;
    record.header.clipId = -1;
    return record;
}

int32_t AddRect(VectorHandle* drawing, VectorPoint a, VectorPoint b, const VectorPen& pen, const VectorBrush& brush);
int32_t AddPolyline(VectorHandle* drawing, uint32_t kind, std::vector<VectorPoint> points, const VectorPen& pen);
int32_t AddPolygon(VectorHandle* drawing, std::vector<VectorPoint> points, const VectorPen& pen,
                   const VectorBrush& brush, uint32_t fillMode);
int32_t AddPath(VectorHandle* drawing, std::vector<VectorPoint> points, std::vector<uint8_t> types,
                const VectorPen& pen, const VectorBrush& brush, uint32_t flags = 0);
int32_t AddText(VectorHandle* drawing, VectorPoint anchor, const std::u16string& text, double height,
                const char16_t* face, uint32_t flags, const VectorBrush& brush);
int32_t AddRaster(VectorHandle* drawing, VectorPoint a, VectorPoint b, int32_t width, int32_t height);

}  // namespace writer_test

#endif
