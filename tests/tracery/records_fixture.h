// Small builders for Tracery records, prepared the way the filter prepares
// them: zeroed, TraceryInitObject, size and kind, then the fields.
#ifndef TRACERY_RECORDS_FIXTURE_H
#define TRACERY_RECORDS_FIXTURE_H

#include "tracery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace fixture {

// The records are packed: a field may sit at an address its type would not
// choose, and the test macros bind references. V reads a field by value.
template <typename T>
T V(T value) {
    return value;
}

inline VectorPoint P(double x, double y) {
    VectorPoint point{};
    point.x = x;
    point.y = y;
    return point;
}

inline VectorPen Pen(int32_t width, uint32_t style = TRACERY_PEN_SOLID, uint32_t color = 0) {
    VectorPen pen{};
    pen.size = sizeof(VectorPen);
    pen.style = style;
    pen.width = width;
    pen.fixedWord = 0x10000;
    pen.color = color;
    return pen;
}

inline VectorBrush Brush(uint32_t color, uint32_t style = TRACERY_BRUSH_SOLID) {
    VectorBrush brush{};
    brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
    brush.plain.style = style;
    brush.plain.color = color;
    return brush;
}

template <typename Record>
Record Prepared(uint32_t kind) {
    Record record;
    std::memset(&record, 0, sizeof(record));
    TraceryInitObject(&record);
    record.header.size = sizeof(Record);
    record.header.kind = kind;
    return record;
}

inline RectObject Rect(double x1, double y1, double x2, double y2, int32_t penWidth = 1) {
    auto rect = Prepared<RectObject>(RectObjectKind);
    rect.first = P(x1, y1);
    rect.opposite = P(x2, y2);
    rect.pen = Pen(penWidth);
    rect.brush = Brush(0x0000FF);
    return rect;
}

inline EllipseObject Ellipse(double cx, double cy, double rx, double ry) {
    auto ellipse = Prepared<EllipseObject>(EllipseObjectKind);
    ellipse.centre = P(cx, cy);
    ellipse.pen = Pen(1, TRACERY_PEN_NULL);
    ellipse.brush = Brush(0x00FF00);
    ellipse.radiusX = rx;
    ellipse.radiusY = ry;
    return ellipse;
}

inline CircleObject Circle(double cx, double cy, double r) {
    auto circle = Prepared<CircleObject>(CircleObjectKind);
    circle.centre = P(cx, cy);
    circle.pen = Pen(1, TRACERY_PEN_NULL);
    circle.brush = Brush(0x00FF00);
    circle.radius = r;
    return circle;
}

// A zero-filled drawing, initialised, released at the end of the scope.
struct Drawing {
    VectorHandle handle;
    Drawing() {
        std::memset(&handle, 0, sizeof(handle));
        EXPECT_EQ(TraceryInit(&handle), 1);
    }
    ~Drawing() { TraceryFree(&handle); }
    VectorHandle* operator->() { return &handle; }
    VectorHandle* get() { return &handle; }
};

inline ObjectRef Add(VectorHandle* drawing, uint32_t kind, const void* record) {
    ObjectRef reference{};
    EXPECT_EQ(TraceryAddObject(drawing, nullptr, kind, record, &reference), 1);
    return reference;
}

// Distance of a point from the ellipse (cx, cy, rx, ry) measured along its
// radius, relative to the radius: 0 on the curve.
inline double EllipseError(const VectorPoint& point, double cx, double cy, double rx, double ry) {
    const double u = (point.x - cx) / rx;
    const double v = (point.y - cy) / ry;
    return std::fabs(std::sqrt(u * u + v * v) - 1.0);
}

}  // namespace fixture

#endif
