// PNG pictures as the command writes them: colour pictures compress in
// stripes on several threads, and must decode to exactly the bitmap's pixels
// and come out as the same bytes whatever the thread count.
#include "image_codecs.h"

#include "basalt.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A bitmap of flat areas, gradients and noise, as pictures have.
void FillPattern(BitmapHandle* bitmap) {
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < bitmap->height; ++y) {
        uint8_t* row = BasaltBitmapRow(bitmap, y);
        for (uint32_t x = 0; x < bitmap->bytesPerRow; ++x) {
            noise = noise * 1103515245u + 12345u;
            row[x] = y < bitmap->height / 3 ? 0xC8 : y < 2 * bitmap->height / 3 ? uint8_t(x + y) : uint8_t(noise >> 24);
        }
    }
}

// The picture's pixels as RGBA, decoded by libpng.
std::vector<uint8_t> DecodeRgba(const std::vector<uint8_t>& png, uint32_t* width, uint32_t* height) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> pixels;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return pixels;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    *width = image.width;
    *height = image.height;
    return pixels;
}

TEST(PngEncoding, StripedPicturesDecodeToTheirPixelsWhateverTheThreads) {
    struct Case {
        int width, height, bits;
    };
    // Several stripes, one stripe, a single row, a single tall column.
    const Case cases[] = {{517, 1500, 24}, {300, 900, 32}, {64, 40, 24}, {700, 1, 32}, {3, 30000, 32}};
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.bits);
        BitmapHandle bitmap{};
        ASSERT_EQ(BasaltInitBitmap(&bitmap, BASALT_BITMAP_SIZE, c.width, c.height, c.bits), 1) << label;
        ASSERT_EQ(BasaltAllocBitmap(&bitmap, 1), 1) << label;
        FillPattern(&bitmap);
        std::vector<uint8_t> alone, shared;
        std::string error;
        ASSERT_TRUE(svgflt_host::EncodePng(&bitmap, &alone, &error, 1)) << label << ": " << error;
        ASSERT_TRUE(svgflt_host::EncodePng(&bitmap, &shared, &error, 6)) << label << ": " << error;
        EXPECT_EQ(alone, shared) << label;
        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> rgba = DecodeRgba(shared, &width, &height);
        ASSERT_EQ(width, uint32_t(c.width)) << label;
        ASSERT_EQ(height, uint32_t(c.height)) << label;
        ASSERT_FALSE(rgba.empty()) << label;
        size_t wrong = 0;
        const uint32_t step = uint32_t(c.bits) / 8;
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = BasaltBitmapRow(&bitmap, y);
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* source = row + x * step;  // blue, green, red (alpha)
                const uint8_t* decoded = &rgba[(size_t(y) * width + x) * 4];
                const uint8_t alpha = c.bits == 32 ? source[3] : 0xFF;
                if (decoded[0] != source[2] || decoded[1] != source[1] || decoded[2] != source[0] ||
                    decoded[3] != alpha)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u) << label;
        BasaltFreeBitmap(&bitmap);
    }
}

}  // namespace
