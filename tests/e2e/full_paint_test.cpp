// svgflt render --mode full on what the toolkit's records cannot carry:
// pattern tiles, images placed by preserveAspectRatio, and markers.
#include "decoded_image.h"
#include "image_codecs.h"
#include "test_support.h"

#include "basalt.h"
#include "svgflt/status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Renders the document in the full mode into out.png of the scratch folder.
bool RenderFull(const svgflt_test::ScratchFolder& scratch, const std::string& document, const std::string& options = "") {
    const std::string in = scratch.Write("in.svg", document);
    std::string output;
    const std::string command = std::string(SVGFLT_COMMAND_PATH) + " render --mode full " + options + " " + in +
                                " -o " + scratch.path() + "/out.png";
    const int status = svgflt_test::RunShell(command, &output);
    EXPECT_EQ(status, 0) << output;
    return status == 0;
}

bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

std::string Svg(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" "
           "height=\"100\">" +
           body + "</svg>";
}

struct Probe {
    int x, y;
    uint32_t rgb;
};

constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF, kPink = 0xFF8080;

std::string Base64(const std::vector<uint8_t>& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t remaining = bytes.size() - i;
        const uint32_t group = (uint32_t(bytes[i]) << 16) | (remaining > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                               (remaining > 2 ? bytes[i + 2] : 0);
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += remaining > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += remaining > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

// A 4 x 2 picture: the left half opaque red, the right half navy at half
// alpha (0x7F7FBF over white, which a picture left unpremultiplied misses),
// as PNG.
std::vector<uint8_t> HalvesPng() {
    BitmapHandle bitmap;
    std::memset(&bitmap, 0, sizeof(bitmap));
    EXPECT_EQ(BasaltInitBitmap(&bitmap, BASALT_BITMAP_SIZE, 4, 2, 32), StatusSuccess);
    EXPECT_EQ(BasaltAllocBitmap(&bitmap, 1), StatusSuccess);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = bitmap.pixels + size_t(y) * bitmap.bytesPerRow + size_t(x) * 4;
            const bool left = x < 2;
            p[0] = left ? 0 : 128;    // B
            p[1] = 0;                 // G
            p[2] = left ? 255 : 0;    // R
            p[3] = left ? 255 : 128;  // A, straight
        }
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(svgflt_host::EncodePng(&bitmap, &png, &error)) << error;
    BasaltFreeBitmap(&bitmap);
    return png;
}

constexpr uint32_t kLightBlue = 0x7F7FBF;

}  // namespace

TEST(FullPaint, PatternTilesRepeatSharplyAndInherit) {
    const std::string square = "<rect width=\"5\" height=\"5\" fill=\"#ff0000\"/>";
    const std::string whole = "width=\"100\" height=\"100\" fill=\"url(#p)\"";
    struct Case {
        const char* name;
        std::string defs;
        std::string rect;  // the painted rect's attributes
        std::vector<Probe> probes;  // in user units
        std::vector<Probe> pixels = {};  // in device pixels
    };
    const Case cases[] = {
        {"user space tile",
         "<pattern id=\"p\" width=\"10\" height=\"10\" patternUnits=\"userSpaceOnUse\">" + square + "</pattern>",
         whole,
         {{2, 2, kRed}, {7, 7, kWhite}, {7, 2, kWhite}, {52, 32, kRed}, {97, 97, kWhite}, {92, 92, kRed}},
         // The square's edge at x = 5 falls between device pixels 19 and 20.
         {{19, 8, kRed}, {20, 8, kWhite}, {59, 48, kRed}, {60, 48, kWhite}}},
        {"href lends size, units and content; x moves the tiles",
         "<pattern id=\"base\" width=\"10\" height=\"10\" patternUnits=\"userSpaceOnUse\">" + square +
             "</pattern><pattern id=\"p\" xlink:href=\"#base\" x=\"5\" y=\"5\"/>",
         whole,
         {{7, 7, kRed}, {2, 2, kWhite}, {57, 37, kRed}, {52, 32, kWhite}}},
        {"bounding-box units for tile and content",
         "<pattern id=\"p\" width=\"0.5\" height=\"0.5\" patternContentUnits=\"objectBoundingBox\">"
         "<rect width=\"0.25\" height=\"0.25\" fill=\"#ff0000\"/></pattern>",
         "x=\"20\" y=\"20\" width=\"40\" height=\"40\" fill=\"url(#p)\"",
         {{25, 25, kRed}, {35, 35, kWhite}, {45, 45, kRed}, {45, 25, kRed}, {55, 55, kWhite}, {10, 10, kWhite}}},
        {"patternTransform turns the tiles",
         "<pattern id=\"p\" width=\"10\" height=\"10\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(90)\">" +
             square + "</pattern>",
         whole,
         {{7, 2, kRed}, {2, 2, kWhite}, {2, 7, kWhite}}},
        {"a view box scales the content to the tile",
         "<pattern id=\"p\" width=\"10\" height=\"10\" patternUnits=\"userSpaceOnUse\" viewBox=\"0 0 2 2\">"
         "<rect width=\"1\" height=\"1\" fill=\"#ff0000\"/></pattern>",
         whole,
         {{2, 2, kRed}, {7, 7, kWhite}, {12, 12, kRed}}},
        {"fill-opacity reaches the tile",
         "<pattern id=\"p\" width=\"10\" height=\"10\" patternUnits=\"userSpaceOnUse\">" + square + "</pattern>",
         whole + " fill-opacity=\"0.5\"",
         {{2, 2, kPink}, {7, 7, kWhite}}},
        {"a pattern inside its own tile draws nothing more",
         "<pattern id=\"p\" width=\"10\" height=\"10\" patternUnits=\"userSpaceOnUse\">"
         "<rect width=\"5\" height=\"5\" fill=\"#ff0000\"/><rect x=\"5\" width=\"5\" height=\"5\" fill=\"url(#p)\"/>"
         "</pattern>",
         whole,
         {{2, 2, kRed}, {7, 2, kWhite}}},
    };
    svgflt_test::ScratchFolder scratch("full");
    for (const Case& c : cases) {
        // Four device pixels per unit: a tile drawn at the user space's
        // resolution and scaled up would blur the squares' edges.
        ASSERT_TRUE(RenderFull(scratch,
                               Svg("<defs>" + c.defs + "</defs><rect " + c.rect + "/>"),
                               "--width 400 --height 400"))
            << c.name;
        const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
        ASSERT_TRUE(picture.ok) << c.name;
        for (const Probe& p : c.probes)
            EXPECT_TRUE(Near(picture.Rgb(p.x * 4, p.y * 4), p.rgb))
                << c.name << " at " << p.x << "," << p.y << ": " << std::hex << picture.Rgb(p.x * 4, p.y * 4);
        for (const Probe& p : c.pixels)
            EXPECT_EQ(picture.Rgb(p.x, p.y), p.rgb) << c.name << " at pixel " << p.x << "," << p.y;
    }
}

TEST(FullPaint, ImagesFollowPreserveAspectRatioInTheirViewport) {
    svgflt_test::ScratchFolder scratch("full");
    const std::vector<uint8_t> png = HalvesPng();
    std::string error;
    ASSERT_TRUE(svgflt_host::WriteWholeFile(scratch.path() + "/halves.png", png, &error)) << error;
    const std::string embedded = "data:image/png;base64," + Base64(png);
    auto svg = [](const std::string& text) {
        return "data:image/svg+xml;base64," + Base64(std::vector<uint8_t>(text.begin(), text.end()));
    };
    // Two units square, its left half red: drawn as vectors, the edge stays
    // sharp however far the image scales it.
    const std::string document = svg(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 2\"><rect width=\"1\" height=\"2\" "
        "fill=\"#ff0000\"/></svg>");
    // A document in a data URI has no place of its own to find files from.
    const std::string linking = svg(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\" "
        "height=\"2\"><image width=\"4\" height=\"2\" xlink:href=\"halves.png\"/></svg>");
    struct Case {
        const char* attributes;
        std::string href;
        std::vector<Probe> probes;
    };
    // The 4 x 2 picture in the viewport (20, 20) to (80, 80).
    const Case cases[] = {
        // Meet: 60 x 30 at the bottom of the viewport.
        {"preserveAspectRatio=\"xMaxYMax meet\"", embedded,
         {{50, 35, kWhite}, {35, 65, kRed}, {65, 65, kLightBlue}, {50, 85, kWhite}}},
        {"preserveAspectRatio=\"xMinYMin meet\"", embedded, {{35, 35, kRed}, {65, 35, kLightBlue}, {50, 65, kWhite}}},
        {"", embedded, {{35, 50, kRed}, {50, 30, kWhite}, {50, 70, kWhite}}},
        // Slice: 120 x 60, the viewport shows one half (the probes keep
        // clear of where smoothing blends the halves).
        {"preserveAspectRatio=\"xMinYMin slice\"", embedded,
         {{30, 30, kRed}, {30, 70, kRed}, {90, 50, kWhite}, {10, 50, kWhite}}},
        {"preserveAspectRatio=\"xMaxYMax slice\"", embedded,
         {{50, 30, kLightBlue}, {70, 70, kLightBlue}, {90, 50, kWhite}}},
        {"preserveAspectRatio=\"none\"", embedded, {{35, 25, kRed}, {35, 75, kRed}, {65, 50, kLightBlue}}},
        {"preserveAspectRatio=\"none\" opacity=\"0.5\"", embedded, {{35, 50, kPink}, {10, 10, kWhite}}},
        {"preserveAspectRatio=\"xMaxYMax meet\"", "halves.png", {{50, 35, kWhite}, {35, 65, kRed}}},
        {"", document, {{21, 50, kRed}, {49, 50, kRed}, {50, 50, kWhite}, {79, 50, kWhite}}},
        {"", linking, {{35, 50, kWhite}, {65, 50, kWhite}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(RenderFull(scratch, Svg(std::string("<image x=\"20\" y=\"20\" width=\"60\" height=\"60\" ") +
                                            c.attributes + " xlink:href=\"" + c.href + "\"/>")))
            << c.attributes;
        const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
        ASSERT_TRUE(picture.ok) << c.attributes;
        for (const Probe& p : c.probes)
            EXPECT_TRUE(Near(picture.Rgb(p.x, p.y), p.rgb))
                << c.attributes << " " << c.href.substr(0, 10) << " at " << p.x << "," << p.y << ": " << std::hex
                << picture.Rgb(p.x, p.y);
    }

    // A size not given follows from the other and the picture's
    // proportions (2 : 1), or is the picture's own (4 x 2).
    const Case unsized[] = {
        {"width=\"60\"", embedded, {{30, 45, kRed}, {30, 55, kWhite}}},
        {"height=\"30\"", embedded, {{30, 45, kRed}, {70, 45, kLightBlue}, {90, 45, kWhite}}},
        {"", embedded, {{21, 21, kRed}, {23, 21, kLightBlue}, {21, 24, kWhite}}},
    };
    for (const Case& c : unsized) {
        ASSERT_TRUE(RenderFull(scratch, Svg(std::string("<image x=\"20\" y=\"20\" ") + c.attributes +
                                            " xlink:href=\"" + c.href + "\"/>")));
        const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
        ASSERT_TRUE(picture.ok) << c.attributes;
        for (const Probe& p : c.probes)
            EXPECT_TRUE(Near(picture.Rgb(p.x, p.y), p.rgb, 40))
                << c.attributes << " at " << p.x << "," << p.y << ": " << std::hex << picture.Rgb(p.x, p.y);
    }
}

TEST(FullPaint, MarkersSitOnTheVerticesTurnedAlongThePath) {
    // A red band to the left of the way the outline runs, 10 long and 4
    // wide; m in user units and clipped to 10 x 10, s scaled by the stroke.
    const std::string document = Svg(
        "<marker id=\"m\" markerUnits=\"userSpaceOnUse\" markerWidth=\"10\" markerHeight=\"10\" refY=\"5\" "
        "orient=\"auto\"><rect width=\"20\" height=\"4\" fill=\"#ff0000\"/></marker>"
        "<marker id=\"s\" markerWidth=\"10\" markerHeight=\"10\" refY=\"5\"><rect width=\"10\" height=\"4\" "
        "fill=\"#ff0000\"/></marker>"
        "<path d=\"M 10 20 L 50 20 L 50 80\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\" "
        "marker-start=\"url(#s)\" marker-mid=\"url(#m)\" marker-end=\"url(#m)\"/>"
        // The shorthand is CSS's alone: as an attribute it names nothing.
        "<path d=\"M 70 40 L 90 40\" style=\"marker: url(#m)\"/><path d=\"M 70 60 L 90 60\" marker=\"url(#m)\"/>");
    svgflt_test::ScratchFolder scratch("full");
    ASSERT_TRUE(RenderFull(scratch, document));
    const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
    ASSERT_TRUE(picture.ok);
    const Probe probes[] = {
        // The end runs down: the band turns a quarter clockwise, to x 51..55
        // and y 80..90, and what passes the marker's viewport is cut off.
        {53, 85, kRed},
        {47, 85, kWhite},
        {55, 77, kWhite},
        {53, 95, kWhite},
        // The corner halves the turn: 45 degrees.
        {56, 21, kRed},
        {55, 16, kWhite},
        // The start keeps its angle and doubles with the stroke width.
        {25, 13, kRed},
        {25, 7, kWhite},
        {75, 37, kRed},
        {75, 57, kWhite},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(picture.Rgb(p.x, p.y), p.rgb))
            << "at " << p.x << "," << p.y << ": " << std::hex << picture.Rgb(p.x, p.y);
}

// Style sheets: each rect is 10 px wide in a row; each case names the
// colour the cascade must give it. The rules are tried by what their last
// compound needs (an id, a class, a name, nothing), so the cases mix keys
// on one element and rely on source order and specificity across them.
TEST(FullPaint, StyleSheetRulesCascadeBySpecificityAndOrder) {
    svgflt_test::ScratchFolder scratch("full");
    const std::string css =
        "<style>"
        "rect { fill: red }"
        "* { stroke: none }"
        ".b { fill: lime }"
        ".a.b { fill: blue }"
        "#c { fill: blue }"
        ".c { fill: red }"
        "g > rect.d { fill: blue }"
        "svg rect.e { fill: blue }"
        "rect[data-x] { fill: blue }"
        ".f { fill: blue !important }"
        "#f { fill: red }"
        ".g { fill: red } .h { fill: blue }"
        "rect.i, .other { fill: blue }"
        "</style>";
    const char* const rects[] = {
        "class='b a'",            // .a.b beats .b
        "id='c' class='c'",       // the id beats the later class
        "class='d'",              // child of the g
        "class='e'",              // descendant of the root
        "data-x='1'",             // attribute present
        "id='f' class='f'",       // !important beats the id
        "class='g  h'",           // the later rule of equal weight
        "class='i'",              // one selector of a list
        "class='nothing'",        // only the type rule: red
    };
    std::string body = css + "<g>";
    for (size_t i = 0; i < sizeof rects / sizeof rects[0]; ++i)
        body += "<rect x='" + std::to_string(i * 10) + "' width='10' height='10' " + rects[i] + "/>";
    body += "</g>";
    ASSERT_TRUE(RenderFull(scratch, Svg(body)));
    const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
    ASSERT_TRUE(picture.ok);
    const uint32_t expected[] = {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF,
                                 0x0000FF, 0x0000FF, 0x0000FF, kRed};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
        EXPECT_TRUE(Near(picture.Rgb(int(i * 10 + 5), 5), expected[i]))
            << "rect " << i << " (" << rects[i] << "): " << std::hex << picture.Rgb(int(i * 10 + 5), 5);
}

// Stop colours as written: every spelling of the greys, and inherit taken
// from the gradient (black when it gives none).
TEST(FullPaint, StopColoursInheritAndTakeEitherGreySpelling) {
    struct Case {
        const char* gradientAttributes;
        const char* stopColour;
        uint32_t rgb;
    };
    const Case cases[] = {
        {"", "lightgray", 0xD3D3D3},
        {"", "darkslategrey", 0x2F4F4F},
        {"stop-color='green'", "inherit", 0x008000},
        {"", "inherit", 0x000000},
    };
    for (const Case& c : cases) {
        svgflt_test::ScratchFolder scratch("full");
        const std::string stop = std::string("<stop offset='0' stop-color='") + c.stopColour + "'/>";
        ASSERT_TRUE(RenderFull(scratch, Svg(std::string("<linearGradient id='g' ") + c.gradientAttributes + ">" + stop +
                                            stop + "</linearGradient><rect width='100' height='100' fill='url(#g)'/>")));
        const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
        ASSERT_TRUE(picture.ok);
        EXPECT_TRUE(Near(picture.Rgb(50, 50), c.rgb)) << c.stopColour << ": " << std::hex << picture.Rgb(50, 50);
    }
}

// A root that fails its conditions, or has no area, draws nothing.
TEST(FullPaint, ARootWithoutAreaOrFailingItsConditionsDrawsNothing) {
    struct Case {
        const char* rootAttributes;
        uint32_t rgb;
    };
    const Case cases[] = {
        {"width='100' height='100'", kRed},
        {"width='0' height='100'", kWhite},
        {"width='100' height='-5'", kWhite},
        {"width='100' height='100' systemLanguage='xx'", kWhite},
    };
    for (const Case& c : cases) {
        svgflt_test::ScratchFolder scratch("full");
        const std::string document = std::string("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100' ") +
                                     c.rootAttributes + "><rect width='100' height='100' fill='red'/></svg>";
        ASSERT_TRUE(RenderFull(scratch, document, "-w 100 -h 100"));
        const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
        ASSERT_TRUE(picture.ok);
        EXPECT_TRUE(Near(picture.Rgb(50, 50), c.rgb)) << c.rootAttributes << ": " << std::hex << picture.Rgb(50, 50);
    }
}

// A transform given by a style sheet or the style attribute takes the
// place of the transform attribute.
TEST(FullPaint, StyledTransformsTakeThePlaceOfTheAttribute) {
    const char* const rects[] = {
        "<style>#r { transform: scale(2) }</style><rect id='r' width='40' height='40' fill='red'/>",
        "<rect style='transform: translate(40px, 40px) scale(2) translate(-20px, -20px)' width='40' height='40' "
        "fill='red' transform='translate(-1000 0)'/>",
        "<rect style='transform: scale(2)' width='40' height='40' fill='red'/>",
    };
    for (const char* body : rects) {
        svgflt_test::ScratchFolder scratch("full");
        ASSERT_TRUE(RenderFull(scratch, Svg(body)));
        const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
        ASSERT_TRUE(picture.ok);
        EXPECT_TRUE(Near(picture.Rgb(70, 70), kRed)) << body << ": " << std::hex << picture.Rgb(70, 70);
    }
}

// The records give a symbol's first child the transforms of the uses that
// name the symbol; each instance is placed by its own use alone.
TEST(FullPaint, EachInstanceOfASymbolIsPlacedByItsOwnUse) {
    svgflt_test::ScratchFolder scratch("full");
    ASSERT_TRUE(RenderFull(scratch, Svg("<symbol id='s'><rect width='20' height='20' fill='red'/></symbol>"
                                        "<use xlink:href='#s' transform='translate(10 10)'/>"
                                        "<use xlink:href='#s' transform='translate(60 60)'/>"
                                        "<use xlink:href='#s' x='60' transform='scale(0.5)'/>")));
    const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
    ASSERT_TRUE(picture.ok);
    const Probe probes[] = {{15, 15, kRed},   {28, 28, kRed},   {65, 65, kRed},   {78, 78, kRed},
                            {32, 2, kRed},    {5, 5, kWhite},   {35, 35, kWhite}, {50, 50, kWhite},
                            {85, 85, kWhite}, {95, 95, kWhite}, {45, 2, kWhite}};
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(picture.Rgb(p.x, p.y), p.rgb)) << p.x << "," << p.y << ": " << std::hex << picture.Rgb(p.x, p.y);
}

// A clip path that reaches itself, through a member or its own clip-path,
// has that reference passed over: the rest of the clip still applies.
TEST(FullPaint, AClipReferenceBackToItselfIsPassedOver) {
    const char* const clips[] = {
        // the member names its own clip path
        "<clipPath id='a'><rect width='50' height='100' clip-path='url(#a)'/></clipPath>",
        // two clip paths name each other
        "<clipPath id='a' clip-path='url(#b)'><rect width='50' height='100'/></clipPath>"
        "<clipPath id='b' clip-path='url(#a)'><rect width='100' height='50'/></clipPath>",
    };
    const Probe probes[2][3] = {
        {{25, 75, kRed}, {75, 25, kWhite}, {25, 25, kRed}},
        {{25, 25, kRed}, {25, 75, kWhite}, {75, 25, kWhite}},
    };
    for (size_t i = 0; i < 2; ++i) {
        svgflt_test::ScratchFolder scratch("full");
        ASSERT_TRUE(RenderFull(scratch, Svg(std::string(clips[i]) +
                                            "<rect width='100' height='100' fill='red' clip-path='url(#a)'/>")));
        const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
        ASSERT_TRUE(picture.ok);
        for (const Probe& p : probes[i])
            EXPECT_TRUE(Near(picture.Rgb(p.x, p.y), p.rgb)) << clips[i] << " at " << p.x << "," << p.y;
    }
}

// A transform without an inverse draws nothing of its element and leaves
// what follows drawn.
TEST(FullPaint, ASingularTransformDrawsNothingAndStopsNothingElse) {
    svgflt_test::ScratchFolder scratch("full");
    ASSERT_TRUE(RenderFull(scratch, Svg("<g transform='matrix(0 0 0 0 0 0)'><rect width='100' height='100' "
                                        "fill='red'/></g>"
                                        "<clipPath id='c' transform='scale(0)'><rect width='100' height='100'/>"
                                        "</clipPath><rect width='100' height='50' fill='red' clip-path='url(#c)'/>"
                                        "<rect y='50' width='100' height='50' fill='red'/>")));
    const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
    ASSERT_TRUE(picture.ok);
    EXPECT_TRUE(Near(picture.Rgb(50, 25), kWhite)) << std::hex << picture.Rgb(50, 25);
    EXPECT_TRUE(Near(picture.Rgb(50, 75), kRed)) << std::hex << picture.Rgb(50, 75);
}

// Outlines that reach far beyond the picture, past what cairo's fixed-point
// device coordinates hold, are drawn where they cross the picture instead of
// wrapping round into other places (or into millions of edges: a circle of
// radius 1e40 took a minute and a gigabyte).
TEST(FullPaint, OutlinesReachingFarBeyondThePictureAreDrawnWhereTheyCrossIt) {
    struct Case {
        const char* shape;
        std::vector<Probe> probes;
    };
    const std::vector<Probe> rightBand = {{90, 50, kRed}, {40, 50, kWhite}, {90, 10, kWhite}, {90, 90, kWhite}};
    const Case cases[] = {
        {"<circle cx='50' cy='50' r='1e9' fill='red'/>", {{50, 50, kRed}, {2, 2, kRed}, {97, 97, kRed}}},
        {"<ellipse cx='50' cy='50' rx='20' ry='1e9' fill='red'/>",
         {{50, 5, kRed}, {50, 95, kRed}, {20, 50, kWhite}, {80, 50, kWhite}}},
        // the upper half of that ellipse, as an arc of a path
        {"<path d='M 30 50 A 20 1e9 0 0 1 70 50 z' fill='red'/>", {{50, 25, kRed}, {50, 75, kWhite}, {20, 25, kWhite}}},
        {"<path d='M 60 20 L 1e9 50 L 60 80 z' fill='red'/>", rightBand},
        {"<rect x='60' y='20' width='1e9' height='60' fill='red'/>", rightBand},
        {"<rect x='60' y='20' width='1e9' height='60' rx='5' fill='red'/>", rightBand},
        {"<polygon points='60,20 1000000000,50 60,80' fill='red'/>", rightBand},
        {"<line x1='60' y1='50' x2='1e9' y2='50' stroke='red' stroke-width='20'/>", rightBand},
        {"<circle cx='50' cy='50' r='1e40' fill='red'/>", {{50, 50, kRed}, {2, 97, kRed}}},
    };
    for (const Case& c : cases) {
        svgflt_test::ScratchFolder scratch("full");
        ASSERT_TRUE(RenderFull(scratch, Svg(c.shape)));
        const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
        ASSERT_TRUE(picture.ok);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(Near(picture.Rgb(p.x, p.y), p.rgb))
                << c.shape << " at " << p.x << "," << p.y << ": " << std::hex << picture.Rgb(p.x, p.y);
    }
}

// Internal entities stand for what they replace: a value, or markup, and a
// value with quotes inside an attribute stays one value.
TEST(FullPaint, InternalEntitiesAreExpandedWhereTheyAreNamed) {
    const std::string subset = "<!DOCTYPE svg [<!ENTITY red \"red\"><!ENTITY square \"<rect x='50' width='50' "
                               "height='50' fill='&red;'/>\"><!ENTITY named 'url(\"#g\")'>]>";
    svgflt_test::ScratchFolder scratch("full");
    ASSERT_TRUE(RenderFull(scratch, subset + Svg("<linearGradient id='g'><stop offset='0' stop-color='&red;'/>"
                                                 "</linearGradient><!-- &square; -->"
                                                 "<rect width='50' height='50' fill='&red;'/>&square;"
                                                 "<rect y='50' width='50' height='50' fill='&named;'/>")));
    const auto picture = svgflt_test::DecodedImage::FromFile(scratch.path() + "/out.png");
    ASSERT_TRUE(picture.ok);
    const Probe probes[] = {{25, 25, kRed}, {75, 25, kRed}, {25, 75, kRed}, {75, 75, kWhite}};
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(picture.Rgb(p.x, p.y), p.rgb)) << p.x << "," << p.y << ": " << std::hex << picture.Rgb(p.x, p.y);
}

// Painted in bands on several threads (--threads), each band passing over
// what cannot reach it, a picture is the same whatever their number, every
// band is painted, and it stays within a unit or two of the picture painted
// whole. Pens reaching into a band from pieces that lie outside it (a thick
// zigzag's miters just above and below the band edges at rows 128 and 256,
// a shape used again lower down, long undashed outlines through every band)
// are drawn in that band.
TEST(FullPaint, BandsGiveOnePictureWhateverTheThreadCount) {
    const std::string shapes =
        "<linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
        "</linearGradient><clipPath id='c'><circle cx='150' cy='150' r='120'/></clipPath>"
        "<pattern id='p' width='16' height='16' patternUnits='userSpaceOnUse'>"
        "<rect width='8' height='8' fill='green'/></pattern>"
        "<rect x='10' y='10' width='280' height='280' fill='url(#g)' clip-path='url(#c)'/>"
        "<g opacity='0.5'><rect x='40' y='60' width='200' height='170' fill='url(#p)' stroke='black' "
        "stroke-width='7'/><circle cx='200' cy='120' r='70' fill='orange'/></g>"
        "<path d='M5 295 L150 5 L295 295' fill='none' stroke='navy' stroke-width='3' stroke-dasharray='9 4'/>"
        "<path d='M20 60 L40 118 L60 60 L80 118 L100 60' fill='none' stroke='purple' stroke-width='14'/>"
        "<path d='M20 330 L40 266 L60 330 L80 266 L100 330' fill='none' stroke='purple' stroke-width='14'/>"
        "<path d='M150 20 C 290 60 10 100 150 140 S 290 220 150 260 Q 60 300 20 200 T 120 120' fill='none' "
        "stroke='teal' stroke-width='2'/>"
        "<polygon points='160,20 290,150 200,290 180,40 120,280' fill='gold' fill-opacity='0.6' stroke='maroon'/>"
        "<use xlink:href='#zig' x='150' y='100'/><polyline id='zig' points='20,100 40,160 60,100' fill='none' "
        "stroke='olive' stroke-width='9'/>";
    const std::string root =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='300' height='300'>";
    const std::string document = root + shapes + "</svg>";
    svgflt_test::ScratchFolder scratch("bands");
    auto picture = [&](const std::string& options) {
        EXPECT_TRUE(RenderFull(scratch, document, options));
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(svgflt_host::ReadWholeFile(scratch.path() + "/out.png", &bytes, &error)) << error;
        return bytes;
    };
    const std::vector<uint8_t> whole = picture(""), two = picture("--threads 2"), seven = picture("--threads 7");
    EXPECT_EQ(two, seven);
    const svgflt_test::DecodedImage a(whole), b(seven);
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.bitmap.width, b.bitmap.width);
    ASSERT_EQ(a.bitmap.height, b.bitmap.height);
    int worst = 0;
    for (uint32_t y = 0; y < a.bitmap.height; ++y)
        for (uint32_t x = 0; x < a.bitmap.width * a.pixelBytes(); ++x)
            worst = std::max(worst, std::abs(int(a.Pixel(0, y)[x]) - int(b.Pixel(0, y)[x])));
    EXPECT_LE(worst, 2);
}
