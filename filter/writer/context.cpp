/*
 * Turns drawing coordinates and lengths into SVG pixels. UnitsToPixels and ScaleForExtent compute
 * the two factors kept in WriterContext, which must be set, along with the extent in pixels,
 * before MapPoints or MapLength runs. MapPoints overwrites its input, so a point must be mapped
 * just once.
 */
#include "writer/context.h"

#include <cmath>

namespace svgflt_writer {
namespace {

constexpr double kDust = 0.00001;

double WithoutDust(double value) { return std::fabs(value) < kDust ? 0.0 : value; }

}  // namespace

double UnitsToPixels(uint32_t unitCode, int32_t dpi) {
    const double inch = dpi;
    switch (unitCode) {
        case 0: return inch;
        // Feet, yards and miles are whole multiples of an inch, computed in
        // 32-bit integers as the toolkit does.
        case 1: return static_cast<double>(dpi * 12);
        case 2: return static_cast<double>(dpi * 36);
        // Multiplied in 64 bits, because a dpi above 33893 would overflow a 32-bit product.
        case 3: return static_cast<double>(static_cast<int32_t>(static_cast<int64_t>(dpi) * 63360));
        case 4: return inch / 25400.0;
        case 5: return inch / 25.4;
        case 6: return inch / 2.54;
        case 7: return inch * 1000.0 / 25.4;
        case 8: return inch * 1e6 / 25.4;
        case 9: return 20.0;
        default: return 1.0;
    }
}

double ScaleForExtent(const VectorPoint& min, const VectorPoint& max) {
    double side = std::fmax(max.y - min.y, max.x - min.x);
    // The negated test also catches NaN, so an empty or undefined extent keeps scale 1.
    if (!(side > 0)) return 1.0;
    double scale = kLargestSide / side;
    return scale > 1.0 ? 1.0 : scale;
}

void MapPoints(const WriterContext& context, VectorPoint* points, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        double x = points[i].x * context.pixelsPerUnit;
        double y = points[i].y * context.pixelsPerUnit;
        // With a left edge of -50, x = -50 becomes 0; a positive edge is not moved.
        if (context.extentMin.x < 0) x -= context.extentMin.x;
        y = context.extentMax.y - y;
        points[i].x = WithoutDust(x * context.scale);
        points[i].y = WithoutDust(y * context.scale);
    }
}

double MapLength(const WriterContext& context, double length) {
    return std::fabs(length * context.pixelsPerUnit * context.scale);
}

}  // namespace svgflt_writer
