// Shaped runs handed to painters outside the library: glyphs in the order
// they appear, the character each starts at, advances that add up, the
// font's metrics, and memory that goes back to Basalt.
#include "test_support.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<uint32_t> Codes(const char* ascii) {
    std::vector<uint32_t> codes;
    for (; *ascii; ++ascii) codes.push_back(static_cast<unsigned char>(*ascii));
    return codes;
}

TEST(ShapedText, GlyphsCarryClustersAdvancesAndMetrics) {
    const TraceryFontRequest font{"sans-serif", 400, 0};
    const std::vector<uint32_t> codes = Codes("Hello, world");
    TraceryShapedText shaped;
    ASSERT_EQ(TraceryShapeText(&font, codes.data(), uint32_t(codes.size()), &shaped), 1);
    ASSERT_EQ(shaped.count, codes.size());  // no ligatures in these letters
    double pen = 0;
    for (uint32_t i = 0; i < shaped.count; ++i) {
        const TraceryShapedGlyph& glyph = shaped.glyphs[i];
        EXPECT_EQ(glyph.cluster, i);
        EXPECT_NE(glyph.face, nullptr);
        EXPECT_NEAR(glyph.x, pen, 1e-9);  // left to right, each after the one before
        EXPECT_GT(glyph.advance, 0);
        pen += glyph.advance;
    }
    EXPECT_NEAR(shaped.advance, pen, 1e-9);
    EXPECT_GT(shaped.ascent, 0.5);
    EXPECT_GT(shaped.descent, 0);
    EXPECT_GT(shaped.underlinePosition, 0);  // below the baseline
    EXPECT_GT(shaped.underlineThickness, 0);
    EXPECT_GT(shaped.strikeoutPosition, 0);  // above it
    // A bold request lays the same characters out wider.
    const TraceryFontRequest bold{"sans-serif", 700, 0};
    TraceryShapedText wider;
    ASSERT_EQ(TraceryShapeText(&bold, codes.data(), uint32_t(codes.size()), &wider), 1);
    EXPECT_GT(wider.advance, shaped.advance);
    EXPECT_EQ(TraceryFreeShapedText(&wider), 1);
    EXPECT_EQ(TraceryFreeShapedText(&shaped), 1);
    EXPECT_EQ(shaped.glyphs, nullptr);
}

TEST(ShapedText, RefusalsAndEmptyRuns) {
    const TraceryFontRequest font{"serif", 0, 1};
    TraceryShapedText shaped;
    EXPECT_EQ(TraceryShapeText(&font, nullptr, 0, &shaped), 1);
    EXPECT_EQ(shaped.count, 0u);
    EXPECT_GT(shaped.ascent, 0);  // the metrics still come from the font
    EXPECT_EQ(TraceryFreeShapedText(&shaped), 1);
    EXPECT_EQ(TraceryShapeText(nullptr, nullptr, 0, &shaped), -13);
    EXPECT_EQ(TraceryShapeText(&font, nullptr, 3, &shaped), -13);
    EXPECT_EQ(TraceryShapeText(&font, nullptr, 0, nullptr), -13);
    EXPECT_EQ(TraceryFreeShapedText(nullptr), -13);
    EXPECT_EQ(TraceryAppendGlyphOutlines(nullptr, nullptr, 0), -13);
}

TEST(ShapedText, ExhaustionLeavesNothing) {
    const TraceryFontRequest font{"sans-serif", 400, 0};
    const std::vector<uint32_t> codes = Codes("Exhausted");
    TraceryShapedText shaped;
    // Laid out once first: the layout is kept, so every run below makes the
    // same allocations.
    ASSERT_EQ(TraceryShapeText(&font, codes.data(), uint32_t(codes.size()), &shaped), 1);
    TraceryFreeShapedText(&shaped);
    svgflt_test::ExpectEachAllocationFailureIsClean(
        [&] { return TraceryShapeText(&font, codes.data(), uint32_t(codes.size()), &shaped); },
        [&] { TraceryFreeShapedText(&shaped); });
}

}  // namespace
