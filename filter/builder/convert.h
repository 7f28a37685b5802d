// The drawing builder: the parsed element records of one document become the
// objects of a Tracery drawing.
#ifndef SVGFLT_BUILDER_CONVERT_H
#define SVGFLT_BUILDER_CONVERT_H

#include "builder/host_records.h"
#include "tracery.h"

#include <cstdint>

struct ParseContext;

// Converts every element of the parsed document, in document order, into
// the drawing, then runs the three closing calls that fix its extent. The
// host's image loaders are taken from whichever record of the pair is set.
int32_t ConvertDocument(ParseContext* context, VectorHandle* drawing, HostRecordPair records);

#endif
