/*
 * Converts small bitmaps between depths and checks the resulting pixels and palettes. MakeSource
 * paints six known colours into two mirrored rows; BasaltConvertBitmapDepth turns them into
 * another depth, either in a second handle or in place; RowOf and PackIndices then give the actual
 * and the expected rows. Refused arguments and failed allocations must leave no pixels in the
 * target, and a failed allocation must leave the source as it was.
 */
#include "basalt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Rgb {
    uint8_t red, green, blue;
};

// Colours whose place in every target palette is known: black, white, red,
// mid grey (an anti-aliasing shade), a dark blue and a light grey.
const Rgb kColours[] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {128, 128, 128}, {0, 0, 139}, {200, 200, 200}};
constexpr uint32_t kWidth = sizeof kColours / sizeof kColours[0];

// Row 0 holds the colours left to right, row 1 right to left, so that a
// conversion that mixes up rows or strides shows.
void MakeSource(BitmapHandle* bitmap, int32_t bits) {
    ASSERT_EQ(BasaltInitBitmap(bitmap, BASALT_BITMAP_SIZE, kWidth, 2, bits), 1);
    ASSERT_EQ(BasaltAllocBitmap(bitmap, 1), 1);
    // 3 or 4 bytes a pixel: the loop below writes three colour channels, so only 24 and 32 bits
    // fit here.
    const uint32_t step = static_cast<uint32_t>(bits) / 8;
    for (uint32_t row = 0; row < 2; ++row) {
        uint8_t* pixels = BasaltBitmapRow(bitmap, row);
        for (uint32_t x = 0; x < kWidth; ++x) {
            const Rgb& c = kColours[row == 0 ? x : kWidth - 1 - x];
            pixels[x * step + 0] = c.blue;
            pixels[x * step + 1] = c.green;
            pixels[x * step + 2] = c.red;
            // Alpha follows the column, not the colour, so column 5 has 50 in both rows.
            if (step == 4) pixels[x * step + 3] = static_cast<uint8_t>(10 * x);
        }
    }
}

std::vector<uint8_t> RowOf(BitmapHandle* bitmap, uint32_t row) {
    const uint8_t* bytes = BasaltBitmapRow(bitmap, row);
    // When there is no such row, the empty vector makes a comparison fail instead of reading
    // through null.
    return bytes ? std::vector<uint8_t>(bytes, bytes + bitmap->bytesPerRow) : std::vector<uint8_t>{};
}

// The row a left-to-right index sequence makes at 1, 4 or 8 bits.
std::vector<uint8_t> PackIndices(const std::vector<uint8_t>& indices, uint32_t bits, uint32_t stride) {
    std::vector<uint8_t> row(stride, 0);
    for (size_t x = 0; x < indices.size(); ++x) {
        // Pixels fill each byte from its high end. At 4 bits, pixel 1 starts at bit 4 and shifts
        // by 8 - 4 - 4 = 0, into the low half; at 1 bit, pixel 5 shifts by 8 - 1 - 5 = 2. The
        // 4-bit indices 0, 15, 9, 8, 4, 7 thus give 0F 98 47 and a zero padding byte.
        size_t bit = x * bits;
        row[bit / 8] |= static_cast<uint8_t>(indices[x] << (8 - bits - bit % 8));
    }
    return row;
}

// The two vectors run parallel to kColours: the third index belongs to red, and so does the third
// shown colour.
struct IndexedCase {
    int32_t bits;
    uint32_t paletteCount;
    std::vector<uint8_t> indices;  // of kColours
    std::vector<Rgb> shown;        // the palette colour each index shows
};

TEST(ConvertDepth, TwentyFourBitsDownToIndexedDepthsPicksTheExpectedEntries) {
    // The cube's channel levels are 51 apart, so blue 139 goes to 153, which is nearer than 102.
    // Grey 128 finds 131 in the ramp, nearer than either cube level, and 200 finds 199. At 1 bit,
    // red is too dark to count as light and turns black.
    const IndexedCase cases[] = {
        // 6 x 6 x 6 cube plus a grey ramp: greys stay grey.
        {8, 256, {0, 215, 180, 236, 3, 247},
         {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {131, 131, 131}, {0, 0, 153}, {199, 199, 199}}},
        // The 16 VGA colours.
        {4, 16, {0, 15, 9, 8, 4, 7},
         {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {128, 128, 128}, {0, 0, 128}, {192, 192, 192}}},
        // Black and white by luminance; mid grey is just light enough.
        {1, 2, {0, 1, 0, 1, 0, 1},
         {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}}},
    };
    for (const IndexedCase& c : cases) {
        SCOPED_TRACE(c.bits);
        BitmapHandle source{};
        BitmapHandle target{};
        MakeSource(&source, 24);
        ASSERT_EQ(BasaltConvertBitmapDepth(&target, &source, 284, c.bits, 2, 0, 0, 0, 0, 0), 1);
        EXPECT_EQ(target.bitsPerPixel, static_cast<uint32_t>(c.bits));
        ASSERT_EQ(target.paletteCount, c.paletteCount);
        // Six pixels take 48, 24 or 6 bits, which round up to rows of 8, 4 and 4 bytes.
        EXPECT_EQ(target.bytesPerRow, 4u * ((kWidth * c.bits + 31) / 32));
        EXPECT_EQ(RowOf(&target, 0), PackIndices(c.indices, c.bits, target.bytesPerRow));
        std::vector<uint8_t> reversed(c.indices.rbegin(), c.indices.rend());
        EXPECT_EQ(RowOf(&target, 1), PackIndices(reversed, c.bits, target.bytesPerRow));
        for (size_t x = 0; x < kWidth; ++x) {
            const BasaltRgbQuad& entry = target.palette[c.indices[x]];
            EXPECT_EQ(entry.red, c.shown[x].red) << x;
            EXPECT_EQ(entry.green, c.shown[x].green) << x;
            EXPECT_EQ(entry.blue, c.shown[x].blue) << x;
        }
        EXPECT_EQ(source.bitsPerPixel, 24u);  // a separate source is left as it was
        BasaltFreeBitmap(&target);
        BasaltFreeBitmap(&source);
    }
}

TEST(ConvertDepth, DirectDepthsKeepOrPackTheChannels) {
    BitmapHandle source{};
    MakeSource(&source, 24);
    BitmapHandle wide{};
    ASSERT_EQ(BasaltConvertBitmapDepth(&wide, &source, 284, 32, 2, 0, 0, 0, 0, 0), 1);
    BitmapHandle packed{};
    ASSERT_EQ(BasaltConvertBitmapDepth(&packed, &source, 284, 16, 2, 0, 0, 0, 0, 0), 1);
    // 5-6-5, little-endian: red in the top five bits.
    const uint16_t expected565[kWidth] = {0x0000, 0xFFFF, 0xF800, 0x8410, 0x0011, 0xCE59};
    for (uint32_t x = 0; x < kWidth; ++x) {
        SCOPED_TRACE(x);
        const uint8_t* px = BasaltBitmapRow(&wide, 0) + 4 * x;
        EXPECT_EQ(px[0], kColours[x].blue);
        EXPECT_EQ(px[1], kColours[x].green);
        EXPECT_EQ(px[2], kColours[x].red);
        EXPECT_EQ(px[3], 255);  // opaque
        const uint8_t* half = BasaltBitmapRow(&packed, 0) + 2 * x;
        // Grey 128 becomes 16 of 31 in red and blue and 32 of 63 in green: 16 << 11 | 32 << 5 | 16
        // is 0x8410.
        EXPECT_EQ(half[0] | (half[1] << 8), expected565[x]);
    }
    EXPECT_EQ(packed.palette, nullptr);
    EXPECT_EQ(packed.bytesPerRow, 12u);

    // Back up to 24 bits: 32 drops alpha, 16 widens 5 and 6 bits so that
    // full intensity stays full.
    BitmapHandle fromWide{};
    ASSERT_EQ(BasaltConvertBitmapDepth(&fromWide, &wide, 284, 24, 2, 0, 0, 0, 0, 0), 1);
    // The whole row is compared, so the alpha bytes must be gone and the row back to 20 bytes with
    // zero padding.
    EXPECT_EQ(RowOf(&fromWide, 1), RowOf(&source, 1));
    BitmapHandle fromPacked{};
    ASSERT_EQ(BasaltConvertBitmapDepth(&fromPacked, &packed, 284, 24, 2, 0, 0, 0, 0, 0), 1);
    // Column 2 is red: 31 of 31 must come back as 255, not as 31 << 3 = 248.
    const uint8_t* redPixel = BasaltBitmapRow(&fromPacked, 0) + 3 * 2;
    EXPECT_EQ(redPixel[2], 255);
    EXPECT_EQ(redPixel[0], 0);
    const uint8_t* greyPixel = BasaltBitmapRow(&fromPacked, 0) + 3 * 3;
    EXPECT_EQ(greyPixel[1], 130);  // 32 of 63 widened

    for (BitmapHandle* bitmap : {&source, &wide, &packed, &fromWide, &fromPacked}) BasaltFreeBitmap(bitmap);
}

TEST(ConvertDepth, ThirtyTwoToTwentyFourKeepsTheColoursOfTranslucentPixels) {
    BitmapHandle source{};
    MakeSource(&source, 32);
    BitmapHandle target{};
    ASSERT_EQ(BasaltConvertBitmapDepth(&target, &source, 284, 24, 2, 0, 0, 0, 0, 0), 1);
    // Column 5 is grey 200. Multiplying by its alpha would give about 39; the colour must come
    // through unchanged.
    const uint8_t* px = BasaltBitmapRow(&target, 0) + 3 * 5;  // alpha 50 in the source
    EXPECT_EQ(px[0], 200);
    EXPECT_EQ(px[2], 200);
    BasaltFreeBitmap(&target);
    BasaltFreeBitmap(&source);
}

TEST(ConvertDepth, InPlaceReplacesTheImageAndKeepsTheHandleFields) {
    BitmapHandle bitmap{};
    MakeSource(&bitmap, 24);
    bitmap.hostWord = 77;
    bitmap.xResolution = 72;
    // Source and destination are the same handle, so the new depth, row size and palette replace
    // the old ones, while the host word and resolution stay. Six 8-bit pixels make rows of 8
    // bytes, and two rows 16.
    ASSERT_EQ(BasaltConvertBitmapDepth(&bitmap, &bitmap, 284, 8, 2, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(bitmap.bitsPerPixel, 8u);
    EXPECT_EQ(bitmap.bytesPerRow, 8u);
    EXPECT_EQ(uint64_t{bitmap.imageBytes}, 16u);
    EXPECT_EQ(bitmap.paletteCount, 256u);
    EXPECT_EQ(bitmap.hostWord, 77u);
    EXPECT_EQ(bitmap.xResolution, 72u);
    EXPECT_EQ(BasaltBitmapRow(&bitmap, 0)[2], 180);
    // And back: indexed sources read through their palette.
    ASSERT_EQ(BasaltConvertBitmapDepth(&bitmap, &bitmap, 284, 24, 2, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(bitmap.palette, nullptr);
    EXPECT_EQ(bitmap.paletteCount, 0u);
    const uint8_t* grey = BasaltBitmapRow(&bitmap, 0) + 3 * 3;
    // Grey 128 became 131 on the way to the palette, and the way back cannot undo that.
    EXPECT_EQ(grey[0], 131);
    EXPECT_EQ(grey[1], 131);
    EXPECT_EQ(grey[2], 131);
    // The same depth converts to nothing new.
    uint8_t* before = bitmap.pixels;
    ASSERT_EQ(BasaltConvertBitmapDepth(&bitmap, &bitmap, 284, 24, 2, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(bitmap.pixels, before);
    BasaltFreeBitmap(&bitmap);
}

TEST(ConvertDepth, RefusesWhatItCannotConvert) {
    BitmapHandle source{};
    MakeSource(&source, 24);
    BitmapHandle target{};
    EXPECT_EQ(BasaltConvertBitmapDepth(&target, &source, 284, 2, 2, 0, 0, 0, 0, 0), -9);
    EXPECT_EQ(BasaltConvertBitmapDepth(&target, &source, 283, 8, 2, 0, 0, 0, 0, 0), -9);
    EXPECT_EQ(BasaltConvertBitmapDepth(nullptr, &source, 284, 8, 2, 0, 0, 0, 0, 0), -13);
    BitmapHandle empty{};
    ASSERT_EQ(BasaltInitBitmap(&empty, 284, 2, 2, 24), 1);
    EXPECT_EQ(BasaltConvertBitmapDepth(&empty, &empty, 284, 8, 2, 0, 0, 0, 0, 0), -9);
    EXPECT_EQ(target.pixels, nullptr);
    BasaltFreeBitmap(&source);
}

TEST(ConvertDepth, AllocationFailuresLeaveTheSourceIntactAndNothingBehind) {
    const int32_t depths[] = {32, 16, 8, 4, 1};
    for (int32_t bits : depths) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, in place " << inPlace);
            BitmapHandle source{};
            BitmapHandle target{};
            // In place, the handle being converted is also the one that must survive a failure, so
            // its old pixels may go only once the conversion has all the memory it needs.
            BitmapHandle* destination = inPlace ? &source : &target;
            MakeSource(&source, 24);
            const std::vector<uint8_t> row = RowOf(&source, 0);
            // Only the row is kept for comparison; the bitmap is freed because setUp makes the
            // source anew.
            BasaltFreeBitmap(&source);
            svgflt_test::AllocationSweep sweep;
            sweep.setUp = [&] { MakeSource(&source, 24); };
            sweep.call = [&] { return BasaltConvertBitmapDepth(destination, &source, 284, bits, 2, 0, 0, 0, 0, 0); };
            sweep.check = [&](size_t, int32_t) {
                EXPECT_EQ(source.bitsPerPixel, 24u);
                EXPECT_EQ(RowOf(&source, 0), row);
                EXPECT_EQ(target.pixels, nullptr);
            };
            sweep.cleanUp = [&] {
                BasaltFreeBitmap(&target);
                BasaltFreeBitmap(&source);
            };
            svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
        }
    }
}

}  // namespace
