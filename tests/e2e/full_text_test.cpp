// Text in the full rendering mode, as svgflt render --mode full draws it:
// where the ink of a text element lands for anchors over whole chunks,
// per-character lists, spacing and white space, and text in clip paths.
#include "image_codecs.h"
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The box of the pixels that are not white, and whether a colour is seen.
struct Ink {
    bool rendered = false;
    int left = -1, right = -1, top = -1, bottom = -1;
    int red = 0;  // pixels of a strong red
    uint32_t cornerRgb = 0;
};

// The picture of an SVG body (200 x 100 in the full mode's frame) as red,
// green, blue bytes a pixel, width pixels a row; empty when it could not be
// rendered.
std::vector<uint8_t> RenderRgb(const svgflt_test::ScratchFolder& scratch, const std::string& body,
                               const std::string& mode = "full", const std::string& declaration = "",
                               int* width = nullptr) {
    static int serial = 0;
    const std::string base = scratch.path() + "/t" + std::to_string(++serial);
    FILE* file = std::fopen((base + ".svg").c_str(), "wb");
    const std::string svg = declaration + "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                            "width=\"200\" height=\"100\" "
                            "font-family=\"sans-serif\" font-size=\"20\">" +
                            body + "</svg>";
    std::fwrite(svg.data(), 1, svg.size(), file);
    std::fclose(file);
    std::vector<uint8_t> rgb;
    std::string output;
    const std::string command = std::string(SVGFLT_COMMAND_PATH) + " render --mode " + mode + " -o " + base +
                                ".png " + base + ".svg";
    if (svgflt_test::RunShell(command, &output) != 0) return rgb;
    std::vector<uint8_t> png;
    std::string error;
    if (!svgflt_host::ReadWholeFile(base + ".png", &png, &error)) return rgb;
    BitmapHandle bitmap;
    std::memset(&bitmap, 0, sizeof(bitmap));
    if (!svgflt_host::DecodeImage(png.data(), png.size(), &bitmap, &error)) return rgb;
    const size_t step = bitmap.bitsPerPixel / 8;
    if (width) *width = int(bitmap.width);
    for (int y = 0; y < int(bitmap.height); ++y)
        for (int x = 0; x < int(bitmap.width); ++x) {
            const uint8_t* p = bitmap.pixels + size_t(y) * bitmap.bytesPerRow + size_t(x) * step;
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    BasaltFreeBitmap(&bitmap);
    return rgb;
}

// Renders the SVG body and measures its ink.
Ink Render(const svgflt_test::ScratchFolder& scratch, const std::string& body, const std::string& mode = "full",
           const std::string& declaration = "") {
    Ink ink;
    int width = 0;
    const std::vector<uint8_t> rgb = RenderRgb(scratch, body, mode, declaration, &width);
    if (rgb.empty() || width <= 0) return ink;
    ink.rendered = true;
    const int height = int(rgb.size() / 3 / size_t(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            const int r = p[0], g = p[1], b = p[2];
            if (x == 0 && y == 0) ink.cornerRgb = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
            if (r > 200 && g < 80 && b < 80) ++ink.red;
            if (r + g + b > 3 * 200) continue;
            if (ink.left < 0 || x < ink.left) ink.left = x;
            if (x > ink.right) ink.right = x;
            if (ink.top < 0 || y < ink.top) ink.top = y;
            if (y > ink.bottom) ink.bottom = y;
        }
    return ink;
}

TEST(FullModeText, PaintsGlyphOutlinesWithFillAndStroke) {
    svgflt_test::ScratchFolder scratch("text");
    const Ink filled = Render(scratch, "<text x=\"20\" y=\"60\" fill=\"red\">Text</text>");
    ASSERT_TRUE(filled.rendered);
    EXPECT_GT(filled.red, 20);
    EXPECT_GE(filled.left, 19);
    EXPECT_LE(filled.bottom, 61);  // no descenders in "Text": the ink ends at the baseline
    EXPECT_GT(filled.bottom, 50);
    // Stroked only: the outline, thinner than the filled glyphs.
    const Ink stroked = Render(scratch, "<text x=\"20\" y=\"60\" fill=\"none\" stroke=\"red\" stroke-width=\"0.5\">Text</text>");
    ASSERT_TRUE(stroked.rendered);
    EXPECT_GT(stroked.red, 0);
    EXPECT_LT(stroked.red, filled.red);
    // The default mode draws its own reduction of the same text in the same place.
    const Ink reduced = Render(scratch, "<text x=\"20\" y=\"60\" fill=\"red\">Text</text>", "toolkit");
    ASSERT_TRUE(reduced.rendered);
    EXPECT_GT(reduced.red, 0);
}

TEST(FullModeText, AnchorsMoveWholeChunks) {
    svgflt_test::ScratchFolder scratch("text");
    const std::string spans = "><tspan>Wide</tspan><tspan fill=\"blue\">Words</tspan></text>";
    const Ink middle = Render(scratch, "<text x=\"100\" y=\"60\" text-anchor=\"middle\"" + spans);
    const Ink end = Render(scratch, "<text x=\"100\" y=\"60\" text-anchor=\"end\"" + spans);
    const Ink start = Render(scratch, "<text x=\"100\" y=\"60\"" + spans);
    ASSERT_TRUE(middle.rendered && end.rendered && start.rendered);
    const int width = start.right - start.left;
    ASSERT_GT(width, 60);
    // Anchored per tspan, each word would be centred (or ended) at 100 on its own.
    EXPECT_NEAR((middle.left + middle.right) / 2.0, 100, 3);
    EXPECT_NEAR(end.right, 100, 3);
    EXPECT_NEAR(end.right - end.left, width, 1);
    EXPECT_NEAR(start.left, 100, 3);
    // A tspan with an x of its own starts a chunk anchored on its own.
    const Ink chunks = Render(scratch, "<text x=\"100\" y=\"60\" text-anchor=\"end\">Wide"
                                       "<tspan x=\"190\">Words</tspan></text>");
    ASSERT_TRUE(chunks.rendered);
    EXPECT_NEAR(chunks.right, 190, 3);
    EXPECT_LT(chunks.left, 100 - 30);
}

// How one change of the markup moves the ink's right edge against a plain
// "AB" at x 20 (or the edge given).
TEST(FullModeText, PositionsAndSpacingMoveCharacters) {
    svgflt_test::ScratchFolder scratch("text");
    const Ink plain = Render(scratch, "<text x=\"20\" y=\"60\">AB</text>");
    ASSERT_TRUE(plain.rendered);
    struct Case {
        const char* body;
        double leftShift, rightShift, downShift;
    } cases[] = {
        {"<text x=\"20\" y=\"60\" dx=\"0 30\">AB</text>", 0, 30, 0},
        {"<text x=\"20\" y=\"60\"><tspan dx=\"5\">A</tspan>B</text>", 5, 5, 0},
        {"<text x=\"20\" y=\"60\"><tspan x=\"20 80\">AB</tspan></text>", 0, 80 - 20 - 13, 0},  // B at 80, not after A
        {"<text x=\"20\" y=\"60\" dy=\"0 10\">AB</text>", 0, 0, 10},
        {"<text x=\"20\" y=\"60\" letter-spacing=\"15\">AB</text>", 0, 15, 0},
        {"<text x=\"20\" y=\"60\" word-spacing=\"40\">A B</text>", 0, 40 + 6, 0},  // and the space itself, about 6
        {"<text x=\"20\" y=\"60\">\n   A  \n   B   </text>", 0, 6, 0},              // collapsed to "A B"
        {"<text x=\"20\" y=\"60\" xml:space=\"preserve\">A   B</text>", 0, 18, 0},  // three spaces kept
        {"<text x=\"20\" y=\"60\"><tspan baseline-shift=\"10\">AB</tspan></text>", 0, 0, -10},
    };
    for (const Case& c : cases) {
        const Ink moved = Render(scratch, c.body);
        EXPECT_TRUE(moved.rendered) << c.body;
        EXPECT_NEAR(moved.left - plain.left, c.leftShift, 2) << c.body;
        EXPECT_NEAR(moved.right - plain.right, c.rightShift, 3) << c.body;
        EXPECT_NEAR(moved.bottom - plain.bottom, c.downShift, 2) << c.body;
    }
}

TEST(FullModeText, TextPathSetsGlyphsAlongItsPath) {
    svgflt_test::ScratchFolder scratch("text");
    // Down a vertical line: the glyphs stand turned, one under the other.
    const std::string path = "<path id=\"p\" d=\"M 100 0 L 100 100\" fill=\"none\"/>";
    const Ink down = Render(scratch, path + "<text><textPath xlink:href=\"#p\">Down</textPath></text>");
    ASSERT_TRUE(down.rendered);
    EXPECT_GT(down.bottom - down.top, 2 * (down.right - down.left));
    EXPECT_GE(down.left, 99);  // the baseline is the path; turned a quarter, the glyphs' tops face right
    EXPECT_LE(down.top, 2);
    // startOffset moves the start along the path.
    const Ink later = Render(scratch, path + "<text><textPath xlink:href=\"#p\" startOffset=\"40%\">Down</textPath></text>");
    ASSERT_TRUE(later.rendered);
    EXPECT_NEAR(later.top - down.top, 40, 2);
    // A path that does not exist draws nothing.
    const Ink missing = Render(scratch, "<text><textPath xlink:href=\"#none\">Down</textPath></text>");
    ASSERT_TRUE(missing.rendered);
    EXPECT_EQ(missing.left, -1);
}

TEST(FullModeText, TextLengthSpreadsOrStretches) {
    svgflt_test::ScratchFolder scratch("text");
    const Ink spread = Render(scratch, "<text x=\"20\" y=\"60\" textLength=\"150\">AHA</text>");
    const Ink stretched =
        Render(scratch, "<text x=\"20\" y=\"60\" textLength=\"150\" lengthAdjust=\"spacingAndGlyphs\">AHA</text>");
    // One glyph: spacing has nothing to spread, stretching widens the glyph.
    const Ink single = Render(scratch, "<text x=\"20\" y=\"60\" textLength=\"150\">H</text>");
    const Ink wide =
        Render(scratch, "<text x=\"20\" y=\"60\" textLength=\"150\" lengthAdjust=\"spacingAndGlyphs\">H</text>");
    ASSERT_TRUE(spread.rendered && stretched.rendered && single.rendered && wide.rendered);
    EXPECT_NEAR(spread.right, 170, 3);
    EXPECT_NEAR(stretched.right, 170, 3);
    EXPECT_LT(single.right - single.left, 20);
    EXPECT_GT(wide.right - wide.left, 90);  // the side bearings stretch too
}

TEST(FullModeText, CharacterDataAsTheDocumentWritesIt) {
    svgflt_test::ScratchFolder scratch("text");
    // "Мир" in UTF-8, as a character reference and in a declared Windows-1251.
    const Ink utf8 = Render(scratch, "<text x=\"20\" y=\"60\">\xD0\x9C\xD0\xB8\xD1\x80</text>");
    const Ink referenced = Render(scratch, "<text x=\"20\" y=\"60\">&#x41C;&#1080;\xD1\x80</text>");
    const Ink windows = Render(scratch, "<text x=\"20\" y=\"60\">\xCC\xE8\xF0</text>", "full",
                               "<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    ASSERT_TRUE(utf8.rendered && referenced.rendered && windows.rendered);
    EXPECT_GT(utf8.right - utf8.left, 20);
    for (const Ink* other : {&referenced, &windows}) {
        EXPECT_EQ(other->left, utf8.left);
        EXPECT_EQ(other->right, utf8.right);
        EXPECT_EQ(other->top, utf8.top);
    }
    // References inside attribute values count as their characters too.
    const Ink mono = Render(scratch, "<text x=\"20\" y=\"60\" font-family=\"monospace\">iiii</text>");
    const Ink quoted = Render(scratch, "<text x=\"20\" y=\"60\" font-family=\"&quot;monospace&quot;\">iiii</text>");
    const Ink sans = Render(scratch, "<text x=\"20\" y=\"60\">iiii</text>");
    ASSERT_TRUE(mono.rendered && quoted.rendered && sans.rendered);
    EXPECT_NE(mono.right, sans.right);
    EXPECT_EQ(quoted.right, mono.right);
    // Content in another namespace than SVG's is not text.
    const Ink foreign = Render(scratch, "<text x=\"20\" y=\"60\"><a xmlns=\"http://example.org/other\">No</a></text>");
    ASSERT_TRUE(foreign.rendered);
    EXPECT_EQ(foreign.left, -1);
}

TEST(FullModeText, FontShorthandInTheStyleAttribute) {
    svgflt_test::ScratchFolder scratch("text");
    const Ink longhands = Render(scratch, "<text x=\"20\" y=\"60\" font-style=\"italic\" font-weight=\"bold\" "
                                          "font-size=\"30\" font-family=\"serif\">Font</text>");
    const Ink shorthand =
        Render(scratch, "<text x=\"20\" y=\"60\" style=\"font: italic bold 30px/2 serif\">Font</text>");
    // As an attribute it is no property, and the text keeps its plain font.
    const Ink plain = Render(scratch, "<text x=\"20\" y=\"60\">Font</text>");
    const Ink attribute = Render(scratch, "<text x=\"20\" y=\"60\" font=\"italic bold 30px serif\">Font</text>");
    ASSERT_TRUE(longhands.rendered && shorthand.rendered && plain.rendered && attribute.rendered);
    EXPECT_GT(longhands.right - longhands.left, plain.right - plain.left + 10);
    EXPECT_EQ(shorthand.left, longhands.left);
    EXPECT_EQ(shorthand.right, longhands.right);
    EXPECT_EQ(shorthand.top, longhands.top);
    EXPECT_EQ(attribute.right, plain.right);
}

TEST(FullModeText, TextClipsAsAClipPathMember) {
    svgflt_test::ScratchFolder scratch("text");
    const Ink clipped = Render(scratch,
                               "<clipPath id=\"c\"><text x=\"20\" y=\"60\" font-size=\"40\">Text</text></clipPath>"
                               "<rect width=\"200\" height=\"100\" fill=\"red\" clip-path=\"url(#c)\"/>");
    ASSERT_TRUE(clipped.rendered);
    EXPECT_EQ(clipped.cornerRgb, 0xFFFFFFu);  // outside the glyphs nothing is painted
    EXPECT_GT(clipped.red, 100);
    EXPECT_GE(clipped.left, 19);
    EXPECT_LE(clipped.bottom, 61);
}

// Filled text goes through glyph coverage kept for the picture; with the
// evenodd rule (the same picture for these glyphs) it is filled as outlines.
// The two agree to within the fraction of a pixel the coverage is placed by,
// at fractional positions, sizes, turns, under group opacity and where a
// glyph is cut by the picture's edge or a viewport.
TEST(FullModeText, GlyphCoverageDrawsWhatTheOutlinesDo) {
    svgflt_test::ScratchFolder scratch("text");
    const char* const cases[] = {
        "<text x='10.3' y='30.6' font-size='13' fill='#800'>alpha delta glyph</text>"
        "<text x='12.8' y='62.1' font-size='9' fill='navy'>picture gamma beta line alpha</text>",
        "<text x='20.4' y='80.2' font-size='31' fill='teal' transform='rotate(-8 20 80)'>Wavy ok</text>",
        "<g opacity='0.5'><text x='5.1' y='50.3' font-size='17' fill='green'>half seen text</text></g>",
        // Glyphs cut by the picture's right edge and by a viewport's clip.
        "<text x='150.3' y='40.2' font-size='24'>cut at the edge</text>"
        "<svg width='50.5' height='100'><text x='8.6' y='80.4' font-size='40'>WWW</text></svg>",
    };
    for (const char* body : cases) {
        std::string outlines = body;
        for (size_t at = 0; (at = outlines.find("<text ", at)) != std::string::npos; at += 6)
            outlines.insert(at + 6, "fill-rule='evenodd' ");
        const std::vector<uint8_t> coverage = RenderRgb(scratch, body), filled = RenderRgb(scratch, outlines);
        ASSERT_EQ(coverage.size(), 200u * 100u * 3u) << body;
        ASSERT_EQ(filled.size(), coverage.size()) << body;
        long inked = 0, difference = 0;
        for (size_t i = 0; i < coverage.size(); ++i) {
            inked += 255 - filled[i];
            difference += std::abs(int(coverage[i]) - int(filled[i]));
        }
        ASSERT_GT(inked, 0) << body;
        // Placed to a quarter pixel across and half a pixel down, small
        // glyphs differ by a fifth of their ink at most; a glyph a
        // pixel out of place differs by all of it.
        EXPECT_LT(double(difference) / double(inked), 0.3) << body;
    }
}

}  // namespace
