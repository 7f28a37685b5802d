// svgflt dump: the objects of the drawing a document loads into, one line
// each, in drawing order.
#ifndef SVGFLT_HOST_DUMP_H
#define SVGFLT_HOST_DUMP_H

#include "commands.h"

#include "tracery.h"

#include <string>

namespace svgflt_host {

// One line for the object: kind, id, flags, clip id, key geometry, pen and
// brush (no line end).
std::string DescribeObject(VectorHandle* drawing, const ObjectRef& object);

// dump FILE...
int RunDump(CommandContext& context);

}  // namespace svgflt_host

#endif
