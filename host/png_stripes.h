// The image data of a PNG picture, compressed in stripes of rows side by
// side on several threads.
#ifndef SVGFLT_HOST_PNG_STRIPES_H
#define SVGFLT_HOST_PNG_STRIPES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace svgflt_host {

// Writes row y of the picture as the PNG stores it (8-bit channels, RGB or
// RGBA) into out, which holds the row's bytes.
using PngRowSource = std::function<void(uint32_t y, uint8_t* out)>;

// The zlib stream of the picture's scanlines, each filtered by its
// difference from the row above. The rows are compressed in stripes, each
// its own deflate stream flushed to a byte boundary and the stripes joined
// into one stream, so that up to threads stripes compress at once; the
// stripes depend only on the picture, so the bytes are the same whatever
// the thread count. False when memory runs out.
bool CompressScanlines(uint32_t height, size_t rowBytes, const PngRowSource& row, int level, unsigned threads,
                       std::vector<uint8_t>* out);

}  // namespace svgflt_host

#endif
