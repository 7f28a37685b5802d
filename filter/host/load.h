// The load flow shared by fltInfo and fltLoad: drawings the filter owns, the
// parse-and-convert chain, and the widening of the extent.
#ifndef SVGFLT_HOST_LOAD_H
#define SVGFLT_HOST_LOAD_H

#include "basalt.h"
#include "builder/host_records.h"
#include "model/options.h"
#include "tracery.h"

#include <cstdint>

// A zero-filled drawing with the conversion mode word, readied by
// TraceryInit; null when memory is exhausted or the library refuses it.
VectorHandle* CreateDrawing();
// TraceryFree, then the block. Null is accepted.
void ReleaseDrawing(VectorHandle* drawing);

// Reads the document from the file's current position and converts it into
// the drawing, as the options ask.
int32_t ParseAndConvert(BasaltFile file, VectorHandle* drawing, HostRecordPair records, const LoadOptions& options);

// Widens the drawing's extent by 0.5 % of its size on every side.
void WidenExtent(VectorHandle* drawing);

#endif
