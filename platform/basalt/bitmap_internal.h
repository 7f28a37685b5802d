// Pixel coding shared by the bitmap operations and the depth conversion.
#ifndef BASALT_BITMAP_INTERNAL_H
#define BASALT_BITMAP_INTERNAL_H

#include "basalt.h"

#include <cstddef>
#include <cstdint>

namespace basalt_bitmap {

// Bytes of one row: width x bits rounded up to whole 32-bit words. Computed
// in 64 bits, so a side up to BASALT_BITMAP_MAX_SIDE never overflows.
inline uint64_t StrideOf(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

bool IsSupportedDepth(int64_t bits);
inline bool IsIndexedDepth(uint32_t bits) { return bits <= 8; }

// A handle the kernel can work with: the right size, a supported depth, and
// a row size that covers its width.
bool IsUsableHandle(const BitmapHandle* bitmap);
inline bool HasPixels(const BitmapHandle* bitmap) { return IsUsableHandle(bitmap) && bitmap->pixels; }

// Maps a colour to a palette index; context is the mapper's own data.
struct IndexMapper {
    uint8_t (*map)(const void* context, uint8_t blue, uint8_t green, uint8_t red);
    const void* context;
};

// The palette entry nearest to the colour (squared distance in RGB).
uint8_t NearestIndex(const BasaltRgbQuad* palette, uint32_t count, uint8_t blue, uint8_t green, uint8_t red);
IndexMapper NearestMapper(const BitmapHandle* bitmap);

// Decodes a row of the bitmap into width B, G, R, A quadruples. Indices
// outside the palette decode as opaque black; depths without alpha decode
// as opaque.
void DecodeRow(const BitmapHandle* bitmap, const uint8_t* row, uint8_t* bgra);
// Encodes width B, G, R, A quadruples into a row of the given depth; the
// mapper chooses palette indices at 8 bits or fewer.
void EncodeRow(uint32_t bits, uint32_t width, const uint8_t* bgra, uint8_t* row, const IndexMapper& mapper);

}  // namespace basalt_bitmap

#endif
