/*
 * Takes bitmap handles through their whole life: set up with a size and depth, given pixels,
 * filled, copied, given a palette, read and written by row, locked and released. Order matters: a
 * handle must be set up before it can be allocated, and filling or locking one without pixels is
 * refused. Statuses are compared as plain numbers: 1 for success, -9 for arguments or handles that
 * do not fit the call, -13 for a null pointer and -1 for a failed allocation.
 */
#include "basalt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <vector>

namespace {

// A handle made by BasaltInitBitmap and BasaltAllocBitmap; released at the
// end of the scope.
struct Bitmap {
    BitmapHandle handle{};
    // Uses EXPECT because a fatal assertion returns from the function, which a constructor does
    // not allow; a failed set-up is recorded and the test goes on.
    Bitmap(int32_t width, int32_t height, int32_t bits) {
        EXPECT_EQ(BasaltInitBitmap(&handle, BASALT_BITMAP_SIZE, width, height, bits), 1);
        EXPECT_EQ(BasaltAllocBitmap(&handle, 1), 1);
    }
    ~Bitmap() { BasaltFreeBitmap(&handle); }
    // Answers a copy of the whole padded row, so comparisons with it cover the padding bytes as
    // well as the pixels.
    std::vector<uint8_t> Row(uint32_t row) {
        std::vector<uint8_t> bytes(handle.bytesPerRow);
        EXPECT_EQ(BasaltGetBitmapRow(&handle, bytes.data(), row, handle.bytesPerRow), 1);
        return bytes;
    }
};

// One call of BasaltInitBitmap and its outcome. The two sizes are compared only when the status is
// 1; refused cases carry zeros there.
struct InitCase {
    const char* label;
    uint32_t structSize;
    int32_t width, height, bits;
    int32_t status;
    uint32_t bytesPerRow;
    uint64_t imageBytes;
};

// A row takes 4 * ceil(width * bits / 32) bytes: at 1 bit, 33 pixels need two words, so 8 bytes a
// row and 16 for two rows. The largest case has rows of 32768 * 4 = 131072 bytes, and 32768 of
// them make 2^32, one more than 32 bits can hold.
TEST(Bitmap, InitChecksArgumentsAndPadsRowsToWords) {
    const InitCase cases[] = {
        {"1 bit, one pixel", 284, 1, 1, 1, 1, 4, 4},
        {"1 bit, 33 pixels need a second word", 284, 33, 2, 1, 1, 8, 16},
        {"4 bits, 9 pixels", 284, 9, 1, 4, 1, 8, 8},
        {"8 bits", 284, 5, 3, 8, 1, 8, 24},
        {"16 bits", 284, 3, 1, 16, 1, 8, 8},
        {"24 bits", 284, 3, 2, 24, 1, 12, 24},
        {"32 bits", 284, 3, 2, 32, 1, 12, 24},
        {"largest sides: image size beyond 32 bits", 284, 32768, 32768, 32, 1, 131072, 4294967296ull},
        {"wrong structure size", 283, 1, 1, 24, -9, 0, 0},
        {"zero width", 284, 0, 1, 24, -9, 0, 0},
        {"negative height", 284, 1, -1, 24, -9, 0, 0},
        {"width above the limit", 284, 32769, 1, 24, -9, 0, 0},
        {"height above the limit", 284, 1, 32769, 8, -9, 0, 0},
        {"2 bits per pixel", 284, 1, 1, 2, -9, 0, 0},
        {"0 bits per pixel", 284, 1, 1, 0, -9, 0, 0},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.label);
        BitmapHandle bitmap{};
        ASSERT_EQ(BasaltInitBitmap(&bitmap, c.structSize, c.width, c.height, c.bits), c.status);
        if (c.status != 1) continue;
        EXPECT_EQ(bitmap.structSize, 284u);
        EXPECT_EQ(bitmap.width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(bitmap.height, static_cast<uint32_t>(c.height));
        EXPECT_EQ(bitmap.bitsPerPixel, static_cast<uint32_t>(c.bits));
        EXPECT_EQ(bitmap.bytesPerRow, c.bytesPerRow);
        EXPECT_EQ(uint64_t{bitmap.imageBytes}, c.imageBytes);  // a packed field: compare a copy
        EXPECT_EQ(bitmap.pixels, nullptr);
    }
    EXPECT_EQ(BasaltInitBitmap(nullptr, 284, 1, 1, 24), -13);
}

TEST(Bitmap, AllocGivesZeroedMemoryAndGreyPalettesToIndexedDepths) {
    const int32_t depths[] = {1, 4, 8, 16, 24, 32};
    for (int32_t bits : depths) {
        SCOPED_TRACE(bits);
        Bitmap bitmap(7, 3, bits);
        ASSERT_NE(bitmap.handle.pixels, nullptr);
        std::vector<uint8_t> zero(bitmap.handle.imageBytes, 0);
        EXPECT_EQ(std::memcmp(bitmap.handle.pixels, zero.data(), zero.size()), 0);
        if (bits <= 8) {
            // An indexed depth gets one entry for each value a pixel can hold: 2, 16 or 256. They
            // run from black at index 0 to white at the last.
            ASSERT_EQ(bitmap.handle.paletteCount, 1u << bits);
            const BasaltRgbQuad& last = bitmap.handle.palette[bitmap.handle.paletteCount - 1];
            EXPECT_EQ(bitmap.handle.palette[0].red, 0);
            EXPECT_EQ(last.red, 255);
            EXPECT_EQ(last.green, 255);
            EXPECT_EQ(last.blue, 255);
        } else {
            EXPECT_EQ(bitmap.handle.palette, nullptr);
            EXPECT_EQ(bitmap.handle.paletteCount, 0u);
        }
    }
}

TEST(Bitmap, AllocRefusesHandlesThatWereNotSetUpAndReplacesEarlierMemory) {
    BitmapHandle blank{};
    EXPECT_EQ(BasaltAllocBitmap(&blank, 1), -9);
    EXPECT_EQ(BasaltAllocBitmap(nullptr, 1), -13);

    Bitmap bitmap(4, 4, 8);
    EXPECT_EQ(BasaltAllocBitmap(&bitmap.handle, 1), 1);  // the leak check shows the first block went
}

// A 4-bit image needs a palette as well as pixels, so the second request can fail after the first
// has succeeded. The handle must then hold neither pointer, not a half-built bitmap.
TEST(Bitmap, AllocReleasesWhatItHadWhenAnAllocationFails) {
    BitmapHandle bitmap{};
    svgflt_test::AllocationSweep sweep;
    sweep.setUp = [&] { ASSERT_EQ(BasaltInitBitmap(&bitmap, 284, 5, 5, 4), 1); };
    sweep.call = [&] { return BasaltAllocBitmap(&bitmap, 1); };
    sweep.check = [&](size_t, int32_t) {
        EXPECT_EQ(bitmap.pixels, nullptr);
        EXPECT_EQ(bitmap.palette, nullptr);
    };
    sweep.cleanUp = [&] { BasaltFreeBitmap(&bitmap); };
    EXPECT_EQ(svgflt_test::ExpectEachAllocationFailureIsClean(sweep), 2u);  // the pixels and the palette
}

struct FillCase {
    int32_t bits;
    std::vector<uint8_t> row;  // the whole padded row
};

// At 16 bits, red 0xEE becomes 29 of 31, green 0xDD 55 of 63 and blue 0xCC 25 of 31; packed, that
// is 0xEEF9, stored low byte first as F9 EE. At 4 bits and 1 bit the three pixels end inside a
// byte, so 0xD0 and 0xE0 also show that its unused bits stay clear.
TEST(Bitmap, FillWritesTheColourAtEveryDepthAndLeavesPaddingAlone) {
    // 0x00CCDDEE: red 0xEE, green 0xDD, blue 0xCC. Indexed depths use the
    // nearest entry of their grey palette (8 bits: level 221; 4 bits: level
    // 13 of 15; 1 bit: white).
    const FillCase cases[] = {
        {32, {0xCC, 0xDD, 0xEE, 0xFF, 0xCC, 0xDD, 0xEE, 0xFF, 0xCC, 0xDD, 0xEE, 0xFF}},
        {24, {0xCC, 0xDD, 0xEE, 0xCC, 0xDD, 0xEE, 0xCC, 0xDD, 0xEE, 0, 0, 0}},
        {16, {0xF9, 0xEE, 0xF9, 0xEE, 0xF9, 0xEE, 0, 0}},
        {8, {0xDD, 0xDD, 0xDD, 0}},
        {4, {0xDD, 0xD0, 0, 0}},
        {1, {0xE0, 0, 0, 0}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.bits);
        Bitmap bitmap(3, 2, c.bits);
        ASSERT_EQ(BasaltFillBitmap(&bitmap.handle, 0x00CCDDEE), 1);
        EXPECT_EQ(bitmap.Row(0), c.row);
        EXPECT_EQ(bitmap.Row(1), c.row);
    }
    // Rows longer than the run the fill encodes at a time.
    Bitmap mono(130, 2, 1);
    ASSERT_EQ(BasaltFillBitmap(&mono.handle, 0x00FFFFFF), 1);
    // 130 pixels at 1 bit are 16 full bytes and two bits, 0xC0, in a row of five words, 20 bytes.
    std::vector<uint8_t> monoRow(20, 0);
    std::fill(monoRow.begin(), monoRow.begin() + 16, 0xFF);
    monoRow[16] = 0xC0;
    EXPECT_EQ(mono.Row(1), monoRow);
    Bitmap wide(130, 1, 24);
    ASSERT_EQ(BasaltFillBitmap(&wide.handle, 0x00010203), 1);
    const std::vector<uint8_t> row = wide.Row(0);
    // 130 pixels of 3 bytes end at byte 390 of a 392-byte row, so the tail from 387 is the last
    // pixel, in blue, green, red order, and two untouched padding bytes.
    EXPECT_EQ(std::vector<uint8_t>(row.begin() + 387, row.end()), (std::vector<uint8_t>{1, 2, 3, 0, 0}));

    BitmapHandle noMemory{};
    ASSERT_EQ(BasaltInitBitmap(&noMemory, 284, 3, 2, 24), 1);
    EXPECT_EQ(BasaltFillBitmap(&noMemory, 0), -9);
}

TEST(Bitmap, CopyIsDeepAndKeepsTheHostWordAndResolution) {
    Bitmap source(3, 2, 8);
    source.handle.hostWord = 0xABCD1234;
    source.handle.xResolution = 300;
    source.handle.yResolution = 150;
    BasaltRgbQuad palette[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    ASSERT_EQ(BasaltSetBitmapPalette(&source.handle, palette, 2), 1);
    source.handle.pixels[1] = 1;

    BitmapHandle copy;
    std::memcpy(&copy, &source.handle, sizeof copy);  // a byte copy, as records carry them
    // The destination still holds the source's own pointers here. The call must overwrite them
    // without releasing them; freeing them would take the source's memory away.
    ASSERT_EQ(BasaltCopyBitmapHandle(&copy, &source.handle, 284), 1);
    EXPECT_NE(copy.pixels, source.handle.pixels);
    EXPECT_NE(copy.palette, source.handle.palette);
    EXPECT_EQ(std::memcmp(copy.pixels, source.handle.pixels, source.handle.imageBytes), 0);
    ASSERT_EQ(copy.paletteCount, 2u);
    EXPECT_EQ(copy.palette[1].red, 6);
    EXPECT_EQ(copy.hostWord, 0xABCD1234u);
    EXPECT_EQ(copy.xResolution, 300u);
    EXPECT_EQ(copy.yResolution, 150u);
    copy.pixels[1] = 7;
    EXPECT_EQ(source.handle.pixels[1], 1);
    BasaltFreeBitmap(&copy);

    EXPECT_EQ(BasaltCopyBitmapHandle(&copy, &source.handle, 283), -9);
    EXPECT_EQ(BasaltCopyBitmapHandle(nullptr, &source.handle, 284), -13);
}

TEST(Bitmap, CopyOfAPaletteWithoutPixels) {
    BitmapHandle source{};
    ASSERT_EQ(BasaltInitBitmap(&source, 284, 2, 2, 4), 1);
    // Three entries are fewer than the 16 that 4 bits can index, and the copy keeps that count
    // instead of filling the palette up.
    BasaltRgbQuad palette[3] = {{9, 9, 9, 0}, {8, 8, 8, 0}, {7, 7, 7, 0}};
    ASSERT_EQ(BasaltSetBitmapPalette(&source, palette, 3), 1);
    BitmapHandle copy{};
    ASSERT_EQ(BasaltCopyBitmapHandle(&copy, &source, 284), 1);
    EXPECT_EQ(copy.pixels, nullptr);
    ASSERT_EQ(copy.paletteCount, 3u);
    EXPECT_EQ(copy.palette[2].blue, 7);
    BasaltFreeBitmap(&copy);
    BasaltFreeBitmap(&source);
}

TEST(Bitmap, FailedCopyReleasesWhatItTookAndLeavesTheDestinationAlone) {
    Bitmap source(4, 4, 8);
    BitmapHandle copy{};
    svgflt_test::AllocationSweep sweep;
    // Starts from a blank destination, so that the null pointers checked below show that nothing
    // half copied was stored.
    sweep.setUp = [&] { copy = BitmapHandle{}; };
    sweep.call = [&] { return BasaltCopyBitmapHandle(&copy, &source.handle, 284); };
    sweep.check = [&](size_t, int32_t) {
        EXPECT_EQ(copy.pixels, nullptr);
        EXPECT_EQ(copy.palette, nullptr);
    };
    sweep.cleanUp = [&] { BasaltFreeBitmap(&copy); };
    EXPECT_EQ(svgflt_test::ExpectEachAllocationFailureIsClean(sweep), 2u);
}

TEST(Bitmap, PaletteIsSetOnIndexedDepthsOnlyAndSurvivesAlloc) {
    BitmapHandle bitmap{};
    ASSERT_EQ(BasaltInitBitmap(&bitmap, 284, 2, 2, 1), 1);
    BasaltRgbQuad two[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
    BasaltRgbQuad three[3] = {};
    EXPECT_EQ(BasaltSetBitmapPalette(&bitmap, three, 3), -9);  // more entries than 1 bit can index
    ASSERT_EQ(BasaltSetBitmapPalette(&bitmap, two, 2), 1);
    ASSERT_EQ(BasaltAllocBitmap(&bitmap, 1), 1);
    ASSERT_EQ(bitmap.paletteCount, 2u);
    // Red 255 at index 0 shows that the caller's palette was kept; the default grey one begins
    // with black.
    EXPECT_EQ(bitmap.palette[0].red, 255);
    BasaltFailAllocationAt(1);
    // The new entries need memory of their own before the old ones can go, so a refused request
    // leaves both old entries in place.
    EXPECT_EQ(BasaltSetBitmapPalette(&bitmap, two, 1), -1);
    EXPECT_EQ(bitmap.paletteCount, 2u);  // the old palette is kept
    EXPECT_EQ(BasaltSetBitmapPalette(&bitmap, nullptr, 2), -13);
    BasaltFreeBitmap(&bitmap);

    Bitmap direct(2, 2, 24);
    EXPECT_EQ(BasaltSetBitmapPalette(&direct.handle, two, 2), -9);
}

TEST(Bitmap, RowsAreCopiedInAndOutWithinTheirBounds) {
    Bitmap bitmap(3, 2, 24);
    // Three 24-bit pixels fill 9 of the 12 bytes; the last three are padding and are copied along
    // with them.
    const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(BasaltPutBitmapRow(&bitmap.handle, bytes, 1, 12), 1);
    EXPECT_EQ(bitmap.Row(1), std::vector<uint8_t>(bytes, bytes + 12));
    EXPECT_EQ(BasaltBitmapRow(&bitmap.handle, 1), bitmap.handle.pixels + 12);
    EXPECT_EQ(bitmap.Row(0), std::vector<uint8_t>(12, 0));

    uint8_t buffer[16];
    EXPECT_EQ(BasaltGetBitmapRow(&bitmap.handle, buffer, 2, 12), -9);   // past the last row
    // The buffer has 16 bytes, so 13 would fit in it; the limit that refuses the call is the row's
    // 12.
    EXPECT_EQ(BasaltGetBitmapRow(&bitmap.handle, buffer, 0, 13), -9);   // more than a row
    EXPECT_EQ(BasaltPutBitmapRow(&bitmap.handle, buffer, 0, 13), -9);
    EXPECT_EQ(BasaltGetBitmapRow(&bitmap.handle, nullptr, 0, 12), -13);
    EXPECT_EQ(BasaltBitmapRow(&bitmap.handle, 2), nullptr);
    EXPECT_EQ(BasaltBitmapRow(nullptr, 0), nullptr);
}

// Locks are counted: two locks need two unlocks. An unlock that succeeds answers the status it was
// given. The second one is given 0, answers 0 and still gives its lock back, which is why the
// third finds nothing locked and turns a 1 into -9.
TEST(Bitmap, UnlockPassesOnTheStatusSoFar) {
    Bitmap bitmap(2, 2, 24);
    ASSERT_EQ(BasaltLockBitmap(&bitmap.handle, 0), 1);
    ASSERT_EQ(BasaltLockBitmap(&bitmap.handle, 0), 1);
    EXPECT_EQ(BasaltUnlockBitmap(&bitmap.handle, 1, 1), 1);
    EXPECT_EQ(BasaltUnlockBitmap(&bitmap.handle, 1, 0), 0);
    // Not locked any more: the unlock itself fails, unless an earlier
    // failure is already being reported.
    EXPECT_EQ(BasaltUnlockBitmap(&bitmap.handle, 1, 1), -9);
    EXPECT_EQ(BasaltUnlockBitmap(&bitmap.handle, 1, -5), -5);

    BitmapHandle noMemory{};
    ASSERT_EQ(BasaltInitBitmap(&noMemory, 284, 2, 2, 24), 1);
    EXPECT_EQ(BasaltLockBitmap(&noMemory, 0), -9);
}

}  // namespace
