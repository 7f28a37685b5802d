// Raster delivery: the loaded drawing painted into a bitmap of the size the
// host asked for and handed to the host's row callback one row at a time.
#ifndef SVGFLT_HOST_RASTER_H
#define SVGFLT_HOST_RASTER_H

#include "svgflt/svgflt.h"
#include "tracery.h"

#include <cstdint>

// Paints the drawing into a 24-bit working bitmap (white under the drawing),
// converts it to the target's depth (with the conversion's palette at 8 bits
// or fewer), writes the record's resolution into the target and delivers the
// rows top-down through record->lineCallback with flags 3, plus 4 on the
// first row and 8 on the last. A callback answer other than 1 stops the
// delivery and is the answer. Needs record->target and record->lineCallback.
int32_t DeliverRaster(const FilterLoadRecord* record, VectorHandle* drawing);

#endif
