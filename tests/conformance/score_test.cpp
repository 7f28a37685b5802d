// The conformance measure: a pixel matches when each picture lies within 16
// of the other's 3 x 3 range, so an edge may sit one pixel off but a colour
// 17 away, or a line one side lacks, counts against the score.
#include "picture.h"
#include "score.h"

#include "basalt.h"
#include "image_codecs.h"
#include "svgflt/status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using conformance::Picture;

constexpr uint32_t kSide = 20;

// White with black pixels where inside(x, y) holds.
Picture Drawn(const std::function<bool(uint32_t, uint32_t)>& inside, uint8_t ink = 0) {
    Picture picture(kSide, kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            if (inside(x, y)) std::memset(picture.At(x, y), ink, 3);
    return picture;
}

// A 10 x 10 square at (5 + shift, 5).
Picture Square(uint32_t shift = 0) {
    return Drawn([shift](uint32_t x, uint32_t y) { return x >= 5 + shift && x < 15 + shift && y >= 5 && y < 15; });
}

Picture SquareWithRed(uint8_t red) {
    Picture picture = Square();
    for (uint32_t y = 5; y < 15; ++y)
        for (uint32_t x = 5; x < 15; ++x) picture.At(x, y)[0] = red;
    return picture;
}

Picture VerticalLine() {
    return Drawn([](uint32_t x, uint32_t) { return x == 10; });
}

TEST(ConformanceScore, SlackOfOnePixelAndSixteenLevels) {
    struct Case {
        const char* what;
        Picture ours, reference;
        double similarity;
    };
    const Picture blank(kSide, kSide);
    const Case cases[] = {
        {"identical", Square(), Square(), 1.0},
        {"edge one pixel off", Square(1), Square(), 1.0},
        // Two columns at each side of the square fail, but for the four
        // pixels whose neighbourhood reaches the white above or below:
        // 4 x 10 - 4 of 400 pixels.
        {"edge two pixels off", Square(2), Square(), 0.91},
        {"one channel 16 away", SquareWithRed(16), Square(), 1.0},
        // Every pixel of the square fails, its edge pixels too: the
        // reference's black lies 17 below our range there.
        {"one channel 17 away", SquareWithRed(17), Square(), 0.75},
        {"a line only the reference has", blank, VerticalLine(), 0.95},
        {"a line only ours has", VerticalLine(), blank, 0.95},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(conformance::ScorePictures(c.ours, c.reference).similarity, c.similarity, 1e-9) << c.what;
    }
    // Pictures of different sizes do not compare.
    EXPECT_EQ(conformance::ScorePictures(Picture(kSide, kSide + 1), blank).similarity, 0.0);
}

TEST(ConformanceScore, DifferenceShowsFailingPixelsInRed) {
    const Picture difference = conformance::DifferencePicture(VerticalLine(), Picture(kSide, kSide));
    const uint8_t* failing = difference.At(10, 3);
    EXPECT_EQ(failing[0], 255);
    EXPECT_LT(failing[1], 200);
    const uint8_t* matching = difference.At(3, 3);
    EXPECT_EQ(matching[0], matching[1]);
}

// The references are RGBA with a transparent background: read over white.
TEST(ConformancePicture, TransparencyIsReadOverWhite) {
    BitmapHandle bitmap;
    std::memset(&bitmap, 0, sizeof(bitmap));
    ASSERT_EQ(BasaltInitBitmap(&bitmap, BASALT_BITMAP_SIZE, 2, 1, 32), StatusSuccess);
    ASSERT_EQ(BasaltAllocBitmap(&bitmap, 1), StatusSuccess);
    const uint8_t row[8] = {0, 0, 255, 128, /* half-covered red */ 0, 0, 0, 0 /* transparent black */};
    std::memcpy(BasaltBitmapRow(&bitmap, 0), row, sizeof(row));
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(svgflt_host::EncodePng(&bitmap, &png, &error)) << error;
    BasaltFreeBitmap(&bitmap);

    char path[] = "/tmp/svgflt-conformance-XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    ASSERT_TRUE(svgflt_host::WriteWholeFile(path, png, &error)) << error;
    Picture picture;
    const bool read = conformance::ReadPicture(path, &picture, &error);
    std::remove(path);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(picture.width, 2u);
    const uint8_t* red = picture.At(0, 0);
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 127);
    EXPECT_EQ(red[2], 127);
    const uint8_t* clear = picture.At(1, 0);
    EXPECT_EQ(clear[0], 255);
    EXPECT_EQ(clear[2], 255);
}

}  // namespace
