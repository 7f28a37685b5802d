// PNG pictures as the command writes them: colour pictures compress in
// stripes on several threads, and must decode to exactly the bitmap's pixels
// and come out as the same bytes whatever the thread count.
#include "decoded_image.h"
#include "image_codecs.h"

#include "basalt.h"

#include <gtest/gtest.h>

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
        const svgflt_test::DecodedImage decoded(shared);
        ASSERT_TRUE(decoded.ok) << label << ": " << decoded.error;
        ASSERT_EQ(decoded.bitmap.width, uint32_t(c.width)) << label;
        ASSERT_EQ(decoded.bitmap.height, uint32_t(c.height)) << label;
        ASSERT_EQ(decoded.bitmap.bitsPerPixel, uint32_t(c.bits)) << label;
        size_t wrong = 0;  // rows, as blue, green, red (alpha)
        for (uint32_t y = 0; y < decoded.bitmap.height; ++y)
            if (std::memcmp(decoded.Pixel(0, y), BasaltBitmapRow(&bitmap, y), size_t(c.width) * decoded.pixelBytes()))
                ++wrong;
        EXPECT_EQ(wrong, 0u) << label;
        BasaltFreeBitmap(&bitmap);
    }
}

}  // namespace
