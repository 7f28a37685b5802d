// svgflt convert: loads a document into a drawing of the host's and saves
// that drawing again as SVG through the plug-in.
#ifndef SVGFLT_HOST_CONVERT_H
#define SVGFLT_HOST_CONVERT_H

#include "commands.h"

namespace svgflt_host {

// convert IN.svg OUT.svg [--embed-images]
int RunConvert(CommandContext& context);

}  // namespace svgflt_host

#endif
