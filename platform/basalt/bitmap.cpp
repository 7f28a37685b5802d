// Bitmap handles: set-up, image memory, palettes, rows, copies and fills.
// The layout is described in basalt.h.
#include "basalt.h"
#include "bitmap_internal.h"

#include <cstring>

using namespace basalt_bitmap;

namespace {

// A bitmap without a resolution of its own reads as the screen's.
constexpr uint32_t kDefaultDpi = 96;

// The entries are zeroed, and the result is null when memory runs out, so each caller tests it
// before filling or copying.
BasaltRgbQuad* NewPalette(uint32_t count) {
    return static_cast<BasaltRgbQuad*>(BASALT_ALLOC_ZEROED(count, sizeof(BasaltRgbQuad)));
}

// Grey levels from black to white, evenly spaced: what an indexed bitmap
// shows before anyone sets its palette.
void FillGreyPalette(BasaltRgbQuad* palette, uint32_t count) {
    // Integer division still ends exactly on white: 16 entries step by 17 (0, 17, ..., 255), 2
    // entries give 0 and 255, and 256 entries give level i for entry i. The test for count > 1
    // avoids dividing by zero.
    for (uint32_t i = 0; i < count; ++i) {
        auto level = static_cast<uint8_t>(count > 1 ? i * 255 / (count - 1) : 0);
        palette[i] = BasaltRgbQuad{level, level, level, 0};
    }
}

// 1 bit gives 2 entries, 8 bits give 256. Shifting by 32 or more is undefined, so callers
// establish that the depth is indexed before calling.
uint32_t PaletteCapacity(uint32_t bits) { return 1u << bits; }

}  // namespace

extern "C" {

// Describes the bitmap without giving it image memory, which BasaltAllocBitmap does from the sizes
// stored here. The handle is written only after every check has passed, so a refused call leaves
// it untouched.
int32_t BasaltInitBitmap(BitmapHandle* bitmap, uint32_t structSize, int32_t width, int32_t height,
                         int32_t bitsPerPixel) {
    if (!bitmap) return BASALT_STATUS_BAD_ARGUMENT;
    if (structSize != BASALT_BITMAP_SIZE) return BASALT_STATUS_UNSUPPORTED;
    if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > BASALT_BITMAP_MAX_SIDE ||
        static_cast<uint32_t>(height) > BASALT_BITMAP_MAX_SIDE || !IsSupportedDepth(bitsPerPixel))
        return BASALT_STATUS_UNSUPPORTED;
    // A width of 10 at 24 bits needs 240 bits, which round up to 8 words, or 32 bytes per row.
    uint64_t stride = StrideOf(static_cast<uint64_t>(width), static_cast<uint64_t>(bitsPerPixel));
    // The handle may hold arbitrary bytes on entry, so nothing in it is read or released. One that
    // already owns memory has to go through BasaltFreeBitmap first, because its pointers are lost
    // here.
    std::memset(bitmap, 0, sizeof *bitmap);
    bitmap->structSize = BASALT_BITMAP_SIZE;
    bitmap->state = BASALT_BITMAP_INITIALISED;
    bitmap->width = static_cast<uint32_t>(width);
    bitmap->height = static_cast<uint32_t>(height);
    bitmap->bitsPerPixel = static_cast<uint32_t>(bitsPerPixel);
    bitmap->bytesPerRow = static_cast<uint32_t>(stride);
    bitmap->imageBytes = stride * static_cast<uint64_t>(height);
    bitmap->xResolution = kDefaultDpi;
    bitmap->yResolution = kDefaultDpi;
    return BASALT_STATUS_SUCCESS;
}

// Both blocks are obtained before the handle changes, so running out of memory leaves the bitmap
// with its earlier pixels and palette.
int32_t BasaltAllocBitmap(BitmapHandle* bitmap, uint32_t memoryKind) {
    if (!bitmap) return BASALT_STATUS_BAD_ARGUMENT;
    if (!IsUsableHandle(bitmap)) return BASALT_STATUS_UNSUPPORTED;
    uint64_t bytes = uint64_t{bitmap->bytesPerRow} * bitmap->height;
    // Matters where size_t is narrower than 64 bits: the cast below would cut the size short and
    // later row writes would run past the block.
    if (bytes > SIZE_MAX) return BASALT_STATUS_NO_MEMORY;
    auto* pixels = static_cast<uint8_t*>(BASALT_ALLOC_PIXELS(static_cast<size_t>(bytes), 1));
    if (!pixels) return BASALT_STATUS_NO_MEMORY;
    // A palette set before the image memory is kept; otherwise an indexed
    // bitmap starts with grey levels.
    BasaltRgbQuad* palette = nullptr;
    bool needsPalette = IsIndexedDepth(bitmap->bitsPerPixel) && !(bitmap->palette && bitmap->paletteCount > 0);
    if (needsPalette) {
        uint32_t count = PaletteCapacity(bitmap->bitsPerPixel);
        palette = NewPalette(count);
        if (!palette) {
            // The handle does not own this block yet, so nobody else would release it.
            BASALT_FREE(pixels);
            return BASALT_STATUS_NO_MEMORY;
        }
        FillGreyPalette(palette, count);
    }
    // Allocating again replaces the old image memory rather than leaking it.
    BASALT_FREE(bitmap->pixels);
    bitmap->pixels = pixels;
    if (needsPalette) {
        // A palette pointer with a count of zero counts as no palette above, yet its block still
        // has to be released.
        BASALT_FREE(bitmap->palette);
        bitmap->palette = palette;
        bitmap->paletteCount = PaletteCapacity(bitmap->bitsPerPixel);
    }
    bitmap->imageBytes = bytes;
    bitmap->memoryKind = memoryKind;
    bitmap->lockCount = 0;
    bitmap->state |= BASALT_BITMAP_INITIALISED | BASALT_BITMAP_ALLOCATED;
    return BASALT_STATUS_SUCCESS;
}

// Size, depth and row length stay, so BasaltAllocBitmap can give the same handle new memory. The
// cleared pointers leave a second call nothing to release.
void BasaltFreeBitmap(BitmapHandle* bitmap) {
    if (!bitmap) return;
    BASALT_FREE(bitmap->pixels);
    BASALT_FREE(bitmap->palette);
    bitmap->pixels = nullptr;
    bitmap->palette = nullptr;
    bitmap->paletteCount = 0;
    bitmap->lockCount = 0;
    bitmap->state &= ~BASALT_BITMAP_ALLOCATED;
}

int32_t BasaltCopyBitmapHandle(BitmapHandle* destination, const BitmapHandle* source, uint32_t size) {
    if (!destination || !source) return BASALT_STATUS_BAD_ARGUMENT;
    if (size != BASALT_BITMAP_SIZE || source->structSize != BASALT_BITMAP_SIZE) return BASALT_STATUS_UNSUPPORTED;
    // Going on would replace the handle's own pointers with the new blocks and lose the old ones.
    if (destination == source) return BASALT_STATUS_SUCCESS;
    // A source without pixels skips this test, so a mere description can be copied too.
    if (source->pixels && !IsUsableHandle(source)) return BASALT_STATUS_UNSUPPORTED;
    if (source->palette && source->paletteCount > 256) return BASALT_STATUS_UNSUPPORTED;

    uint8_t* pixels = nullptr;
    BasaltRgbQuad* palette = nullptr;
    uint64_t bytes = uint64_t{source->bytesPerRow} * source->height;
    if (source->pixels) {
        if (bytes > SIZE_MAX) return BASALT_STATUS_NO_MEMORY;
        pixels = static_cast<uint8_t*>(BASALT_ALLOC_PIXELS(static_cast<size_t>(bytes), 1));
        if (!pixels) return BASALT_STATUS_NO_MEMORY;
        std::memcpy(pixels, source->pixels, static_cast<size_t>(bytes));
    }
    if (source->palette && source->paletteCount > 0) {
        palette = NewPalette(source->paletteCount);
        if (!palette) {
            BASALT_FREE(pixels);
            return BASALT_STATUS_NO_MEMORY;
        }
        std::memcpy(palette, source->palette, size_t{source->paletteCount} * sizeof(BasaltRgbQuad));
    }
    // The destination's earlier contents are overwritten, not released: it is
    // often a byte copy of the source, whose memory is not the destination's
    // to free.
    std::memcpy(destination, source, sizeof *destination);
    // The byte copy above brought over the source's pointers. They must be replaced, even by null,
    // or two handles would release the same memory.
    destination->pixels = pixels;
    destination->palette = palette;
    destination->paletteCount = palette ? source->paletteCount : 0;
    destination->lockCount = 0;
    if (pixels) destination->imageBytes = bytes;
    // The allocated bit follows the pixels really copied, not the source's flag; the other state
    // bits carry over.
    destination->state = (source->state & ~BASALT_BITMAP_ALLOCATED) | (pixels ? BASALT_BITMAP_ALLOCATED : 0u);
    return BASALT_STATUS_SUCCESS;
}

int32_t BasaltFillBitmap(BitmapHandle* bitmap, uint32_t colour) {
    if (!bitmap) return BASALT_STATUS_BAD_ARGUMENT;
    if (!HasPixels(bitmap)) return BASALT_STATUS_UNSUPPORTED;
    // The first row is encoded from a short run of the colour in the common
    // form, then repeated; nothing is allocated, so a fill cannot fail on
    // memory. 0x00BBGGRR has no alpha: a fill is opaque.
    constexpr uint32_t kRun = 64;  // whole bytes at every depth
    uint8_t bgra[kRun * 4];
    for (uint32_t x = 0; x < kRun; ++x) {
        // For 0x00FF8000 this stores blue 255, green 128, red 0.
        bgra[4 * x + 0] = static_cast<uint8_t>(colour >> 16);
        bgra[4 * x + 1] = static_cast<uint8_t>(colour >> 8);
        bgra[4 * x + 2] = static_cast<uint8_t>(colour);
        bgra[4 * x + 3] = 255;
    }
    const uint32_t width = bitmap->width;
    const uint32_t bits = bitmap->bitsPerPixel;
    uint8_t* first = bitmap->pixels;
    const IndexMapper mapper = NearestMapper(bitmap);
    for (uint32_t x = 0; x < width; x += kRun) {
        // A width of 150 is encoded in runs of 64, 64 and 22 pixels. Since only the last run can
        // be short, each one starts on a byte boundary: x = 64 is byte 8 at 1 bit and byte 192 at
        // 24 bits.
        uint32_t count = width - x < kRun ? width - x : kRun;
        EncodeRow(bits, count, bgra, first + size_t{x} * bits / 8, mapper);
    }
    for (uint32_t row = 1; row < bitmap->height; ++row)
        std::memcpy(first + size_t{row} * bitmap->bytesPerRow, first, bitmap->bytesPerRow);
    return BASALT_STATUS_SUCCESS;
}

// A count of zero removes the palette, and the pointer may then be null. Pixel values are not
// remapped, so existing indices take on the new colours.
int32_t BasaltSetBitmapPalette(BitmapHandle* bitmap, const BasaltRgbQuad* palette, uint32_t count) {
    if (!bitmap || (!palette && count > 0)) return BASALT_STATUS_BAD_ARGUMENT;
    // The depth tests must come before PaletteCapacity, which is only defined for small depths.
    if (bitmap->structSize != BASALT_BITMAP_SIZE || !IsSupportedDepth(bitmap->bitsPerPixel) ||
        !IsIndexedDepth(bitmap->bitsPerPixel) || count > PaletteCapacity(bitmap->bitsPerPixel))
        return BASALT_STATUS_UNSUPPORTED;
    BasaltRgbQuad* copy = nullptr;
    if (count > 0) {
        copy = NewPalette(count);
        if (!copy) return BASALT_STATUS_NO_MEMORY;
        std::memcpy(copy, palette, size_t{count} * sizeof(BasaltRgbQuad));
    }
    // Released only after the copy is made, so the caller may pass the bitmap's own palette, and a
    // failed allocation keeps the old one.
    BASALT_FREE(bitmap->palette);
    bitmap->palette = copy;
    bitmap->paletteCount = count;
    return BASALT_STATUS_SUCCESS;
}

// A lock is only a count: the pixels neither move nor change, and each lock needs its own unlock.
int32_t BasaltLockBitmap(BitmapHandle* bitmap, uint32_t) {
    if (!bitmap) return BASALT_STATUS_BAD_ARGUMENT;
    if (!HasPixels(bitmap)) return BASALT_STATUS_UNSUPPORTED;
    ++bitmap->lockCount;
    return BASALT_STATUS_SUCCESS;
}

// The unlock is attempted even when statusSoFar is already a failure, so a caller can pass its
// status through and still balance its lock.
int32_t BasaltUnlockBitmap(BitmapHandle* bitmap, uint32_t, int32_t statusSoFar) {
    int32_t status = BASALT_STATUS_SUCCESS;
    if (!bitmap) status = BASALT_STATUS_BAD_ARGUMENT;
    else if (!HasPixels(bitmap) || bitmap->lockCount == 0) status = BASALT_STATUS_UNSUPPORTED;
    else --bitmap->lockCount;
    // The first failure of the caller's sequence is the one it reports.
    return statusSoFar != BASALT_STATUS_SUCCESS ? statusSoFar : status;
}

// Copies raw bytes at the bitmap's own depth, from the left edge; byteCount may stop short of the
// row or take in its padding.
int32_t BasaltGetBitmapRow(BitmapHandle* bitmap, void* buffer, uint32_t row, uint32_t byteCount) {
    if (!bitmap || !buffer) return BASALT_STATUS_BAD_ARGUMENT;
    if (!HasPixels(bitmap) || row >= bitmap->height || byteCount > bitmap->bytesPerRow)
        return BASALT_STATUS_UNSUPPORTED;
    // Widening row first keeps the offset from wrapping at 32 bits in a large image.
    std::memcpy(buffer, bitmap->pixels + size_t{row} * bitmap->bytesPerRow, byteCount);
    return BASALT_STATUS_SUCCESS;
}

// Bytes of the row beyond byteCount keep their earlier values.
int32_t BasaltPutBitmapRow(BitmapHandle* bitmap, const void* buffer, uint32_t row, uint32_t byteCount) {
    if (!bitmap || !buffer) return BASALT_STATUS_BAD_ARGUMENT;
    if (!HasPixels(bitmap) || row >= bitmap->height || byteCount > bitmap->bytesPerRow)
        return BASALT_STATUS_UNSUPPORTED;
    std::memcpy(bitmap->pixels + size_t{row} * bitmap->bytesPerRow, buffer, byteCount);
    return BASALT_STATUS_SUCCESS;
}

// The pointer leads into the bitmap's own memory and lasts until that is freed, allocated again or
// converted in place to another depth.
uint8_t* BasaltBitmapRow(BitmapHandle* bitmap, uint32_t row) {
    if (!HasPixels(bitmap) || row >= bitmap->height) return nullptr;
    return bitmap->pixels + size_t{row} * bitmap->bytesPerRow;
}

}  // extern "C"
