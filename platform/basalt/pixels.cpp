// Reading and writing pixels of every supported depth through one common
// form, a row of B, G, R, A bytes.
#include "bitmap_internal.h"

namespace basalt_bitmap {
namespace {

// Bits per pixel that the rows can have. DecodeRow and EncodeRow treat any depth other than 16, 24
// and 32 as palette indices, so a colour depth added here also needs a case in both.
constexpr int64_t kDepths[] = {1, 4, 8, 16, 24, 32};

// Adapts NearestIndex to the untyped callback of IndexMapper. The context must point to a
// BitmapHandle, which is what NearestMapper pairs it with.
uint8_t NearestInPalette(const void* context, uint8_t blue, uint8_t green, uint8_t red) {
    const auto* bitmap = static_cast<const BitmapHandle*>(context);
    return NearestIndex(bitmap->palette, bitmap->paletteCount, blue, green, red);
}

// Works for depths that divide 8. At 4 bits, x = 3 gives two pixels per byte, byte 1 and shift 0,
// so the low half of the second byte is read.
uint8_t IndexAt(const uint8_t* row, uint32_t x, uint32_t bits) {
    if (bits == 8) return row[x];
    uint32_t perByte = 8 / bits;
    uint32_t shift = (perByte - 1 - x % perByte) * bits;  // most significant bits first
    return static_cast<uint8_t>((row[x / perByte] >> shift) & ((1u << bits) - 1));
}

// Counterpart of IndexAt. Below 8 bits the byte is read, changed and written back, so the
// neighbouring pixels in it survive. An index too large for the depth loses its upper bits: 0x13
// at 4 bits is stored as 3.
void PutIndex(uint8_t* row, uint32_t x, uint32_t bits, uint8_t index) {
    if (bits == 8) {
        row[x] = index;
        return;
    }
    uint32_t perByte = 8 / bits;
    uint32_t shift = (perByte - 1 - x % perByte) * bits;
    uint8_t mask = static_cast<uint8_t>(((1u << bits) - 1) << shift);
    row[x / perByte] = static_cast<uint8_t>((row[x / perByte] & ~mask) | ((index << shift) & mask));
}

// 5-6-5 channels widened by repeating their top bits, so that full
// intensity stays 255.
uint8_t Widen5(uint32_t value) { return static_cast<uint8_t>((value << 3) | (value >> 2)); }
// 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130.
uint8_t Widen6(uint32_t value) { return static_cast<uint8_t>((value << 2) | (value >> 4)); }

}  // namespace

bool IsSupportedDepth(int64_t bits) {
    for (int64_t depth : kDepths)
        if (bits == depth) return true;
    return false;
}

// The null test must come before any field is read, and the depth and side limits come before
// StrideOf so that it gets only values within range. A missing palette does not fail the test,
// since DecodeRow copes with one.
bool IsUsableHandle(const BitmapHandle* bitmap) {
    if (!bitmap || bitmap->structSize != BASALT_BITMAP_SIZE || !IsSupportedDepth(bitmap->bitsPerPixel)) return false;
    if (bitmap->width == 0 || bitmap->height == 0 || bitmap->width > BASALT_BITMAP_MAX_SIDE ||
        bitmap->height > BASALT_BITMAP_MAX_SIDE)
        return false;
    // Longer rows pass, so padding at the end of a row is allowed.
    return bitmap->bytesPerRow >= StrideOf(bitmap->width, bitmap->bitsPerPixel);
}

// Compares squared distances, which are at most 3 * 255 * 255 = 195075 and so fit both integer
// types. On a tie the lowest index wins. An empty palette answers 0 without being read.
uint8_t NearestIndex(const BasaltRgbQuad* palette, uint32_t count, uint8_t blue, uint8_t green, uint8_t red) {
    uint32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    // The answer is one byte, so entries past 255 could not be named.
    for (uint32_t i = 0; i < count && i < 256; ++i) {
        int32_t db = palette[i].blue - blue;
        int32_t dg = palette[i].green - green;
        int32_t dr = palette[i].red - red;
        uint32_t distance = static_cast<uint32_t>(db * db + dg * dg + dr * dr);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return static_cast<uint8_t>(best);
}

// The mapper refers to the bitmap itself, so the bitmap must outlive it.
IndexMapper NearestMapper(const BitmapHandle* bitmap) { return {NearestInPalette, bitmap}; }

// Needs room for width * 4 bytes in bgra. Only 32-bit rows carry alpha; the other depths come out
// opaque.
void DecodeRow(const BitmapHandle* bitmap, const uint8_t* row, uint8_t* bgra) {
    const uint32_t width = bitmap->width;
    switch (bitmap->bitsPerPixel) {
    case 32:
        for (uint32_t x = 0; x < width * 4; ++x) bgra[x] = row[x];
        return;
    case 24:
        for (uint32_t x = 0; x < width; ++x, row += 3, bgra += 4) {
            bgra[0] = row[0];
            bgra[1] = row[1];
            bgra[2] = row[2];
            bgra[3] = 255;
        }
        return;
    case 16:
        for (uint32_t x = 0; x < width; ++x, row += 2, bgra += 4) {
            // Joined byte by byte, low byte first, so neither the host's byte order nor the row's
            // alignment matters. Bytes 00 F8 give 0xF800, full red.
            uint32_t value = row[0] | (uint32_t{row[1]} << 8);
            bgra[0] = Widen5(value & 0x1F);
            bgra[1] = Widen6((value >> 5) & 0x3F);
            bgra[2] = Widen5(value >> 11);
            bgra[3] = 255;
        }
        return;
    default:
        for (uint32_t x = 0; x < width; ++x, bgra += 4) {
            uint8_t index = IndexAt(row, x, bitmap->bitsPerPixel);
            // An index without a palette entry decodes as opaque black instead of reading past the
            // table.
            if (bitmap->palette && index < bitmap->paletteCount) {
                const BasaltRgbQuad& entry = bitmap->palette[index];
                bgra[0] = entry.blue;
                bgra[1] = entry.green;
                bgra[2] = entry.red;
            } else {
                bgra[0] = bgra[1] = bgra[2] = 0;
            }
            bgra[3] = 255;
        }
        return;
    }
}

// The mapper is called only for the indexed depths. Alpha is dropped except at 32 bits.
void EncodeRow(uint32_t bits, uint32_t width, const uint8_t* bgra, uint8_t* row, const IndexMapper& mapper) {
    switch (bits) {
    case 32:
        for (uint32_t x = 0; x < width * 4; ++x) row[x] = bgra[x];
        return;
    case 24:
        for (uint32_t x = 0; x < width; ++x, row += 3, bgra += 4) {
            row[0] = bgra[0];
            row[1] = bgra[1];
            row[2] = bgra[2];
        }
        return;
    case 16:
        for (uint32_t x = 0; x < width; ++x, row += 2, bgra += 4) {
            // The low bits are cut off, not rounded. Red 200 is stored as 25, which DecodeRow
            // widens to 206.
            uint32_t value = ((uint32_t{bgra[2]} >> 3) << 11) | ((uint32_t{bgra[1]} >> 2) << 5) | (bgra[0] >> 3);
            row[0] = static_cast<uint8_t>(value);
            row[1] = static_cast<uint8_t>(value >> 8);
        }
        return;
    default: {
        // Drawings repeat colours along a row; remembering the last mapping
        // spares most palette searches.
        uint32_t lastColour = UINT32_MAX;
        // Never used before it is set: a colour has 24 bits and cannot equal UINT32_MAX, so the
        // first pixel always calls the mapper.
        uint8_t lastIndex = 0;
        for (uint32_t x = 0; x < width; ++x, bgra += 4) {
            // Alpha is left out, so pixels that differ only in alpha share one mapping.
            uint32_t colour = bgra[0] | (uint32_t{bgra[1]} << 8) | (uint32_t{bgra[2]} << 16);
            if (colour != lastColour) {
                lastIndex = mapper.map(mapper.context, bgra[0], bgra[1], bgra[2]);
                lastColour = colour;
            }
            PutIndex(row, x, bits, lastIndex);
        }
        return;
    }
    }
}

}  // namespace basalt_bitmap
