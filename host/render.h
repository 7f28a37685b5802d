// svgflt render: documents to PNG pictures through fltInfo and fltLoad.
#ifndef SVGFLT_HOST_RENDER_H
#define SVGFLT_HOST_RENDER_H

#include "commands.h"

namespace svgflt_host {

// render [--width N] [--height N] [--bpp 1|4|8|16|24|32] [--background RRGGBB]
//        [--pixel-exact] [--frame document|extent] [--mode toolkit|full]
//        -o OUT.png|-|DIR/ FILE...
int RunRender(CommandContext& context);

}  // namespace svgflt_host

#endif
