// Shaped runs handed to painters outside the library: glyphs in the order
// they appear, the character each starts at, advances that add up, the
// font's metrics, and memory that goes back to Basalt.
#include "test_support.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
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

struct Shaped {
    std::vector<TraceryShapedGlyph> glyphs;
    double advance = 0;
};

Shaped Shape(const char* families, const std::vector<uint32_t>& codes) {
    const TraceryFontRequest font{families, 400, 0};
    TraceryShapedText shaped;
    EXPECT_EQ(TraceryShapeText(&font, codes.data(), uint32_t(codes.size()), &shaped), 1);
    Shaped out{std::vector<TraceryShapedGlyph>(shaped.glyphs, shaped.glyphs + shaped.count), shaped.advance};
    TraceryFreeShapedText(&shaped);
    return out;
}

void ExpectSame(const Shaped& a, const Shaped& b, const char* what) {
    ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << what;
    EXPECT_EQ(a.advance, b.advance) << what;
    for (size_t i = 0; i < a.glyphs.size(); ++i) {
        EXPECT_EQ(a.glyphs[i].face, b.glyphs[i].face) << what;
        EXPECT_EQ(a.glyphs[i].index, b.glyphs[i].index) << what;
        EXPECT_EQ(a.glyphs[i].cluster, b.glyphs[i].cluster) << what;
        EXPECT_EQ(a.glyphs[i].x, b.glyphs[i].x) << what;
    }
}

// Layouts are kept and shared between requests that come to the same faces;
// whatever was kept or let go, a run is laid out as it was the first time,
// and requests for other faces get their own.
TEST(ShapedText, KeptLayoutsAreTheOnesShapingGives) {
    const char* const families[] = {"sans-serif", "sans-serif,serif", "monospace"};
    const std::vector<uint32_t> texts[] = {Codes("Kept layouts"), Codes("office AVATAR"), Codes("tab\there"),
                                           Codes("tab here")};
    std::vector<Shaped> first;
    for (const char* family : families)
        for (const auto& text : texts) first.push_back(Shape(family, text));
    ExpectSame(first[0], first[4], "two spellings of one face");
    EXPECT_NE(first[0].glyphs[0].face, first[8].glyphs[0].face);
    EXPECT_NE(first[0].advance, first[8].advance);  // monospace has its own
    ExpectSame(first[2], first[3], "a control character is laid out as a space");
    // More runs than are kept push the first ones out; laid out again, in
    // another order, they come out the same.
    for (int i = 0; i < 2100; ++i) Shape(i % 2 ? "serif" : "sans-serif", Codes(("run " + std::to_string(i)).c_str()));
    for (size_t f = std::size(families); f-- > 0;)
        for (size_t t = std::size(texts); t-- > 0;)
            ExpectSame(Shape(families[f], texts[t]), first[f * std::size(texts) + t], "after being let go");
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
