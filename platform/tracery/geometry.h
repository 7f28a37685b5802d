// Geometry shared by outlines, transforms and bounds.
#ifndef TRACERY_GEOMETRY_H
#define TRACERY_GEOMETRY_H

#include "store.h"

namespace tracery {

// Cosine and sine of an angle in degrees, exact at multiples of 90 degrees
// so that quarter turns keep coordinates and kinds exact.
void CosSinDegrees(double degrees, double* cosine, double* sine);

// Points and types of an outline being built.
struct OutlineBuilder {
    Vec<VectorPoint> points;
    Vec<uint8_t> types;
    void Add(double x, double y, uint8_t type);
    void CloseLast();
};

// Appends the elliptic arc E(t) = (cx + rx cos t, cy + ry sin t) from start
// through sweep (degrees, positive counter-clockwise; at most one turn) as
// cubic segments. The start point is added first with startType (a move or
// a line) unless startType is 0.
void AppendEllipseArc(OutlineBuilder& outline, double cx, double cy, double rx, double ry, double startDegrees,
                      double sweepDegrees, uint8_t startType);

// The outline of any record that has one (kinds 1 to 13, 18, 19); -9 for
// the others.
int32_t BuildOutline(const ObjectHeader* record, OutlineBuilder& outline);

// Moves a built outline into Basalt blocks.
int32_t StoreOutline(const OutlineBuilder& built, Outline* out);

// Applies a group instance's placement (its scale, then its turn, then its
// origin) to a record copy made by NewRecordCopy; the block may be replaced
// by one of another kind.
int32_t PlaceRecord(const GroupInstanceObject& instance, ObjectHeader** record);
bool IsIdentityPlacement(const GroupInstanceObject& instance);

// Stores a raster's turn angle (degrees, brought into [0, 360)).
void SetRasterAngle(RasterObject& raster, double degrees);

}  // namespace tracery

#endif
