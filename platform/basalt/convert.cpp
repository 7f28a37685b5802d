// Depth conversion. Every source row is decoded into B, G, R, A and encoded
// at the new depth; indexed results get a fixed palette that any viewer
// shows correctly, and colours are mapped to their nearest entry without
// dithering.
#include "basalt.h"
#include "bitmap_internal.h"

#include <cstring>

using namespace basalt_bitmap;

namespace {

// 8 bits: a 6 x 6 x 6 colour cube in indices 0 to 215 (index = r * 36 +
// g * 6 + b, levels 0, 51, ..., 255) and a ramp of 40 further greys in 216
// to 255. The cube alone has six greys, so the anti-aliased edges of dark
// shapes on white would turn into tinted steps; with the ramp, greys are
// never more than a few levels off and never tinted.
constexpr uint32_t kLevels = 6;
constexpr uint32_t kCubeSize = kLevels * kLevels * kLevels;
constexpr uint32_t kRampSize = 40;
static_assert(kCubeSize + kRampSize == 256, "the 8-bit palette fills all 256 entries");

uint8_t CubeLevel(uint32_t index) { return static_cast<uint8_t>(index * 51); }
uint32_t NearestCubeLevel(uint8_t value) { return (value + 25u) / 51u; }
// Ramp entry j sits at (j + 1) / 41 of the way from black to white.
uint8_t RampLevel(uint32_t j) { return static_cast<uint8_t>(((j + 1) * 255 + 20) / 41); }

void FillCubePalette(BasaltRgbQuad* palette) {
    for (uint32_t r = 0; r < kLevels; ++r)
        for (uint32_t g = 0; g < kLevels; ++g)
            for (uint32_t b = 0; b < kLevels; ++b)
                palette[r * 36 + g * 6 + b] = BasaltRgbQuad{CubeLevel(b), CubeLevel(g), CubeLevel(r), 0};
    for (uint32_t j = 0; j < kRampSize; ++j) palette[kCubeSize + j] = BasaltRgbQuad{RampLevel(j), RampLevel(j), RampLevel(j), 0};
}

uint32_t SquaredDistance(int32_t b0, int32_t g0, int32_t r0, int32_t b1, int32_t g1, int32_t r1) {
    return static_cast<uint32_t>((b0 - b1) * (b0 - b1) + (g0 - g1) * (g0 - g1) + (r0 - r1) * (r0 - r1));
}

// The cube is a grid, so its nearest entry is found channel by channel; of
// the ramp only the entries around the colour's mean level can be nearer.
uint8_t CubeIndex(const void*, uint8_t blue, uint8_t green, uint8_t red) {
    uint32_t r = NearestCubeLevel(red);
    uint32_t g = NearestCubeLevel(green);
    uint32_t b = NearestCubeLevel(blue);
    uint32_t best = r * 36 + g * 6 + b;
    uint32_t bestDistance = SquaredDistance(blue, green, red, CubeLevel(b), CubeLevel(g), CubeLevel(r));
    uint32_t mean = (uint32_t{red} + green + blue) / 3;
    uint32_t centre = (mean * 41 + 127) / 255;  // the ramp position nearest the mean, counted from 1
    for (uint32_t k = centre > 1 ? centre - 1 : 1; k <= centre + 1 && k <= kRampSize; ++k) {
        uint8_t level = RampLevel(k - 1);
        uint32_t distance = SquaredDistance(blue, green, red, level, level, level);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = kCubeSize + k - 1;
        }
    }
    return static_cast<uint8_t>(best);
}

// 4 bits: the 16 standard VGA colours in their usual order (red, green, blue).
constexpr uint8_t kVgaColours[16][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0}, {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
};

void FillVgaPalette(BasaltRgbQuad* palette) {
    for (uint32_t i = 0; i < 16; ++i)
        palette[i] = BasaltRgbQuad{kVgaColours[i][2], kVgaColours[i][1], kVgaColours[i][0], 0};
}

uint8_t VgaIndex(const void* context, uint8_t blue, uint8_t green, uint8_t red) {
    return NearestIndex(static_cast<const BasaltRgbQuad*>(context), 16, blue, green, red);
}

void FillMonoPalette(BasaltRgbQuad* palette) {
    palette[0] = BasaltRgbQuad{0, 0, 0, 0};
    palette[1] = BasaltRgbQuad{255, 255, 255, 0};
}

// Black or white by luminance (Rec. 601 weights), with the threshold at
// mid-grey: light colours on a white page stay white, dark ones black.
uint8_t MonoIndex(const void*, uint8_t blue, uint8_t green, uint8_t red) {
    uint32_t luminance = 299u * red + 587u * green + 114u * blue;
    return luminance >= 128u * 1000u ? 1 : 0;
}

struct TargetPalette {
    uint32_t bits;
    uint32_t count;
    void (*fill)(BasaltRgbQuad*);
    uint8_t (*map)(const void*, uint8_t, uint8_t, uint8_t);
};

constexpr TargetPalette kTargetPalettes[] = {
    {8, 256, FillCubePalette, CubeIndex},
    {4, 16, FillVgaPalette, VgaIndex},
    {1, 2, FillMonoPalette, MonoIndex},
};

const TargetPalette* PaletteFor(uint32_t bits) {
    for (const TargetPalette& palette : kTargetPalettes)
        if (palette.bits == bits) return &palette;
    return nullptr;
}

// The converted image, built aside so that a failure leaves both handles as
// they were.
struct Converted {
    uint8_t* pixels = nullptr;
    BasaltRgbQuad* palette = nullptr;
    uint32_t paletteCount = 0;
    uint32_t bytesPerRow = 0;
    uint64_t imageBytes = 0;
};

void Release(Converted& converted) {
    BASALT_FREE(converted.pixels);
    BASALT_FREE(converted.palette);
    converted = Converted{};
}

int32_t Convert(const BitmapHandle* source, uint32_t bits, Converted* out) {
    Converted result;
    result.bytesPerRow = static_cast<uint32_t>(StrideOf(source->width, bits));
    result.imageBytes = uint64_t{result.bytesPerRow} * source->height;
    if (result.imageBytes > SIZE_MAX) return BASALT_STATUS_NO_MEMORY;
    result.pixels = static_cast<uint8_t*>(BASALT_ALLOC_PIXELS(static_cast<size_t>(result.imageBytes), 1));
    if (!result.pixels) return BASALT_STATUS_NO_MEMORY;

    IndexMapper mapper{nullptr, nullptr};
    if (const TargetPalette* target = PaletteFor(bits)) {
        result.palette = static_cast<BasaltRgbQuad*>(BASALT_ALLOC_ZEROED(target->count, sizeof(BasaltRgbQuad)));
        if (!result.palette) {
            Release(result);
            return BASALT_STATUS_NO_MEMORY;
        }
        result.paletteCount = target->count;
        target->fill(result.palette);
        mapper = IndexMapper{target->map, result.palette};
    }
    auto* bgra = static_cast<uint8_t*>(BASALT_ALLOC(source->width, 4));
    if (!bgra) {
        Release(result);
        return BASALT_STATUS_NO_MEMORY;
    }
    for (uint32_t row = 0; row < source->height; ++row) {
        DecodeRow(source, source->pixels + size_t{row} * source->bytesPerRow, bgra);
        EncodeRow(bits, source->width, bgra, result.pixels + size_t{row} * result.bytesPerRow, mapper);
    }
    BASALT_FREE(bgra);
    *out = result;
    return BASALT_STATUS_SUCCESS;
}

}  // namespace

extern "C" {

int32_t BasaltConvertBitmapDepth(BitmapHandle* destination, BitmapHandle* source, uint32_t size, int32_t bits,
                                 uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    if (!destination || !source) return BASALT_STATUS_BAD_ARGUMENT;
    if (size != BASALT_BITMAP_SIZE || !HasPixels(source) || !IsSupportedDepth(bits)) return BASALT_STATUS_UNSUPPORTED;
    const auto targetBits = static_cast<uint32_t>(bits);
    if (targetBits == source->bitsPerPixel) {
        // Nothing to convert: in place there is nothing to do, otherwise the
        // destination gets a copy with its own memory.
        return destination == source ? BASALT_STATUS_SUCCESS
                                     : BasaltCopyBitmapHandle(destination, source, BASALT_BITMAP_SIZE);
    }
    Converted converted;
    int32_t status = Convert(source, targetBits, &converted);
    if (status != BASALT_STATUS_SUCCESS) return status;
    if (destination == source) {
        BASALT_FREE(source->pixels);
        BASALT_FREE(source->palette);
    } else {
        // As with a copy, the destination's earlier contents are overwritten
        // and not released.
        std::memcpy(destination, source, sizeof *destination);
        destination->lockCount = 0;
    }
    destination->pixels = converted.pixels;
    destination->palette = converted.palette;
    destination->paletteCount = converted.paletteCount;
    destination->bitsPerPixel = targetBits;
    destination->bytesPerRow = converted.bytesPerRow;
    destination->imageBytes = converted.imageBytes;
    destination->state |= BASALT_BITMAP_INITIALISED | BASALT_BITMAP_ALLOCATED;
    return BASALT_STATUS_SUCCESS;
}

}  // extern "C"
