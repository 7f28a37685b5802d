// Recognising an SVG document from the first bytes of an open file.
#ifndef SVGFLT_HOST_DETECT_H
#define SVGFLT_HOST_DETECT_H

#include "basalt.h"

#include <cstdint>

// 1 when the file is taken, -9 when it is not an SVG document, -7 when not
// even two bytes can be read. A byte-order mark, white space, comments and
// processing instructions before the first markup are passed over, and a
// file shorter than the probe is judged by what it holds. On 1 the file is
// positioned where the XML reader begins: the entry position, or 3 bytes
// past it after a UTF-8 byte-order mark (or any three bytes directly before
// the XML declaration).
int32_t DetectSvg(BasaltFile file);

#endif
