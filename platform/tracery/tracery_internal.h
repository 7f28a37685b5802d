// What the parts of libtracery share with each other and not with callers.
#ifndef TRACERY_INTERNAL_H
#define TRACERY_INTERNAL_H

#include "tracery.h"

namespace tracery {

// The box a text record covers, in drawing units (y up), as painting would
// draw it: measured with the same fonts. Answers a status.
int32_t MeasureTextBounds(const TextObject& text, VectorPoint* min, VectorPoint* max);

// ---- The store as painting reads it ----

// One stored object. record points into the drawing (valid until the
// drawing changes); its kind is record->kind and its size record->size.
// clipMode is the drawing's clip combine mode (TRACERY_CLIP_REPLACE or
// TRACERY_CLIP_ADD) when the object was added: a clip member (flag 0x10)
// added under 5 starts a new clip region, one added under 2 joins the
// region; an empty clip member under 5 ends clipping.
struct DrawnObject {
    const ObjectHeader* record;
    uint32_t id;
    uint32_t clipMode;
    uint32_t fillRule;
};
typedef int32_t (*DrawnObjectVisitor)(const DrawnObject& object, void* user);

// Visits every object in drawing order, a group instance as the objects of
// its group as the instance places them (hidden objects and clip members
// included: the visitor decides; the objects of a hidden instance are not
// visited). An answer other than 1 ends the walk and is returned.
int32_t WalkDrawnObjects(const VectorHandle* drawing, DrawnObjectVisitor visitor, void* user);

// A turned raster: the bitmap fills the rectangle that the two corners span
// once they are turned back by this angle (degrees, counter-clockwise, y up)
// about their midpoint, and is drawn turned by the angle about that point.
// The angle lives in the record's library words (header bytes 16 to 23, an
// f64) and is 0 for a raster that was never turned.
double RasterAngle(const RasterObject& raster);
// The corners of the picture in drawing units: [0] where the bitmap's first
// row begins (the first corner), [1] the end of the first row, [2] the
// opposite corner, [3] the start of the last row.
void RasterCorners(const RasterObject& raster, VectorPoint corners[4]);

// Bounds of one record as it is drawn, strokes widened by half the pen width
// (not for a null pen). Answers 1, 0 when the record covers nothing (an
// empty path, a group instance), or a negative status.
int32_t ObjectBounds(const ObjectHeader* record, VectorPoint* min, VectorPoint* max);

}  // namespace tracery

#endif
