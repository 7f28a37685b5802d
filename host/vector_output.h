// PDF and SVG pictures: the drawing painted by Tracery onto cairo's vector
// surfaces, so shapes and text stay shapes and text.
#ifndef SVGFLT_HOST_VECTOR_OUTPUT_H
#define SVGFLT_HOST_VECTOR_OUTPUT_H

#include "colour.h"
#include "output.h"

#include "tracery.h"

#include <cstdint>
#include <string>
#include <vector>

namespace svgflt_host {

// A page of width x height pixels at dpi dots per inch (PDF pages are
// measured in points, 72 to the inch; SVG documents in pixels), the
// background laid first when it is set.
bool PaintVectorPicture(const VectorHandle* drawing, PictureFormat format, double width, double height, double dpi,
                        const Background& background, std::vector<uint8_t>* out, std::string* error);

}  // namespace svgflt_host

#endif
