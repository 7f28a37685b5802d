// svgflt render as a user runs it: pictures of the chosen size and depth,
// standard output, a folder for several documents, and its refusals.
#include "decoded_image.h"
#include "image_codecs.h"
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the built svgflt command through a shell and judges it by its exit status, its printed
// words and the PNG files it leaves. A test writes documents into a ScratchFolder, passes their
// paths to RunSvgflt and loads the result with ReadBytes. Colour type, depth and width come
// straight from the header bytes, while pixel checks go through Picture, whose Rgb answers
// 0xRRGGBB. Status 0 is success, 2 a refused command line and 1 work that failed.
struct CommandRun {
    std::string output;
    int exitStatus = -1;
};

// The output is kept beside the status so that failed assertions can quote it. Callers pass false
// when standard output must arrive unmixed, as with a PNG written to it, or when only the status
// matters.
CommandRun RunSvgflt(const std::string& arguments, bool withErrors = true) {
    CommandRun run;
    std::string command = std::string(SVGFLT_COMMAND_PATH) + " " + arguments;
    // Without errors, standard error goes away before RunShell joins it.
    if (!withErrors) command = "{ " + command + " 2>/dev/null; }";
    run.exitStatus = svgflt_test::RunShell(command, &run.output);
    return run;
}


// Left half red, right half blue, on a 40 x 20 canvas.
const char kHalves[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff0000\"/>"
    "<rect x=\"20\" y=\"0\" width=\"20\" height=\"20\" fill=\"#0000ff\"/></svg>";

using Picture = svgflt_test::DecodedImage;

// The result and message of ReadWholeFile are dropped, so a failed read shows only in the bytes;
// callers have to check for emptiness, for a -1 from the header readers or for a Picture that is
// not ok.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    svgflt_host::ReadWholeFile(path, &bytes, &error);
    return bytes;
}

// The PNG header's colour type: 2 RGB, 3 palette, 6 RGBA.
int ColourType(const std::vector<uint8_t>& png) { return png.size() > 25 ? png[25] : -1; }
// Eight signature bytes, eight for the first chunk's length and name, and eight for width and
// height put the depth at byte 24. It counts bits per channel or palette index, so a 24-bit
// picture has 8. A file too short gives -1, which matches no case.
int BitDepth(const std::vector<uint8_t>& png) { return png.size() > 24 ? png[24] : -1; }

}  // namespace

TEST(SvgfltRender, PaintsTheBundledExample) {
    svgflt_test::ScratchFolder scratch("render");
    const std::string out = scratch.Path("shapes.png");
    CommandRun run = RunSvgflt("render " + svgflt_test::TestData("../examples/shapes.svg") + " -o " + out);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    Picture picture(ReadBytes(out));
    ASSERT_TRUE(picture.ok);
    // The document's own 400 x 300, widened by 0.5 % on every side.
    EXPECT_EQ(picture.bitmap.width, 404u);
    EXPECT_EQ(picture.bitmap.height, 303u);
    // The colour checks leave a margin instead of asking for equality: the sun's blue of 0x3F only
    // has to stay under 0x80, and the grass's green of 0x9D has to pass its red plus 0x30, which
    // is 0x6C.
    const uint32_t sun = picture.Rgb(322, 72);  // #ffd23f
    EXPECT_GT(sun >> 16, 0xE0u);
    EXPECT_LT(sun & 0xFF, 0x80u);
    const uint32_t grass = picture.Rgb(20, 290);  // #3c9d4e
    EXPECT_GT((grass >> 8) & 0xFF, (grass >> 16) + 0x30);
}

TEST(SvgfltRender, SizeDepthAndBackground) {
    svgflt_test::ScratchFolder scratch("render");
    const std::string in = scratch.Write("halves.svg", kHalves);
    struct Case {
        std::string options;
        uint32_t width, height;
        int colourType, depth;
    };
    // One dimension alone sets the other by the drawing's 2 to 1 shape, so --height 10 gives 20 x
    // 10. Two together are taken as they stand, even when the shape differs.
    const Case cases[] = {
        {"", 41, 21, 2, 8},  // 40 x 20 widened by 0.5 % on every side, rounded up
        {"--width 80", 80, 40, 2, 8},
        {"--height 10", 20, 10, 2, 8},
        {"--width 30 --height 30", 30, 30, 2, 8},
        {"--width 40 --bpp 8", 40, 20, 3, 8},
        {"--width 40 --bpp 4", 40, 20, 3, 4},
        {"--width 40 --bpp 1", 40, 20, 3, 1},
        {"--width 40 --bpp 32", 40, 20, 6, 8},
    };
    for (const Case& c : cases) {
        const std::string out = scratch.Path("out.png");
        CommandRun run = RunSvgflt("render " + c.options + " " + in + " -o " + out);
        ASSERT_EQ(run.exitStatus, 0) << c.options << ": " << run.output;
        std::vector<uint8_t> png = ReadBytes(out);
        EXPECT_EQ(ColourType(png), c.colourType) << c.options;
        EXPECT_EQ(BitDepth(png), c.depth) << c.options;
        Picture picture(png);
        ASSERT_TRUE(picture.ok) << c.options;
        EXPECT_EQ(picture.bitmap.width, c.width) << c.options;
        EXPECT_EQ(picture.bitmap.height, c.height) << c.options;
        // Exact colours are asked for only where the drawing fills the raster and the depth can
        // hold red and blue. This passes over 41 x 21, as 41 is not 42, the 30 x 30 square and the
        // one-bit picture. At 80 x 40 the points are (20, 20) and (60, 20), the middles of the
        // halves.
        if (c.depth >= 4 && c.width == 2 * c.height) {
            EXPECT_EQ(picture.Rgb(int(c.width / 4), int(c.height / 2)), 0xFF0000u) << c.options;
            EXPECT_EQ(picture.Rgb(int(3 * c.width / 4), int(c.height / 2)), 0x0000FFu) << c.options;
        }
    }
    // Square output of a wide drawing: the background fills the bands.
    const std::string out = scratch.Path("square.png");
    // At width 40 the drawing is 20 rows high and centred in rows 10 to 29, so row 2 lies in the
    // upper band and row 20 crosses the drawing.
    ASSERT_EQ(RunSvgflt("render --width 40 --height 40 --background 00ff00 " + in + " -o " + out).exitStatus, 0);
    Picture square(ReadBytes(out));
    ASSERT_TRUE(square.ok);
    EXPECT_EQ(square.Rgb(20, 2), 0x00FF00u);
    EXPECT_EQ(square.Rgb(10, 20), 0xFF0000u);
}

TEST(SvgfltRender, StandardOutputAndAFolderForSeveralDocuments) {
    svgflt_test::ScratchFolder scratch("render");
    const std::string first = scratch.Write("first.svg", kHalves);
    const std::string second = scratch.Write("second.svg", kHalves);
    CommandRun piped = RunSvgflt("render " + first + " -o -", false);
    ASSERT_EQ(piped.exitStatus, 0);
    // These eight bytes are the PNG signature. A shorter output compares unequal and does not
    // throw, because the position is 0.
    EXPECT_EQ(piped.output.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);

    // The folder is made when it is missing.
    CommandRun run = RunSvgflt("render " + first + " " + second + " -o " + scratch.Path("pictures/"));
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_FALSE(ReadBytes(scratch.Path("pictures/first.png")).empty());
    EXPECT_FALSE(ReadBytes(scratch.Path("pictures/second.png")).empty());
}

// --timing: one line per document on standard error, with the plug-in's
// own parse and convert times beside the host's paint and encode times.
TEST(SvgfltRender, TimingNamesThePhasesOfEveryDocument) {
    svgflt_test::ScratchFolder scratch("render-timing");
    const std::string first = scratch.Write("first.svg", kHalves);
    const std::string second = scratch.Write("second.svg", kHalves);
    CommandRun run = RunSvgflt("render --timing " + first + " " + second + " -o " + scratch.Path("pictures/"));
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    // regex_match needs the whole line to fit, so a missing phase, another order or a time without
    // exactly three decimals leaves the document out of the list.
    const std::regex timing("(.+): parse [0-9]+\\.[0-9]{3} ms, convert [0-9]+\\.[0-9]{3} ms, paint [0-9]+\\.[0-9]{3} ms, "
                            "encode [0-9]+\\.[0-9]{3} ms, total [0-9]+\\.[0-9]{3} ms");
    std::vector<std::string> timed;
    std::istringstream lines(run.output);
    std::smatch match;
    // match points into text, which the next getline overwrites, so the path is copied out at
    // once.
    for (std::string text; std::getline(lines, text);)
        if (std::regex_match(text, match, timing)) timed.push_back(match[1]);
    // Documents of a batch render side by side, each line said as its
    // document ends.
    std::sort(timed.begin(), timed.end());
    // Comparing whole vectors catches a document timed twice as well as one left out.
    EXPECT_EQ(timed, (std::vector<std::string>{first, second})) << run.output;
    EXPECT_FALSE(ReadBytes(scratch.Path("pictures/first.png")).empty());
}

TEST(SvgfltRender, RefusalsSayWhy) {
    svgflt_test::ScratchFolder scratch("render");
    const std::string in = scratch.Write("halves.svg", kHalves);
    const std::string out = scratch.Path("out.png");
    struct Case {
        std::string arguments;
        int exitStatus;
        std::string said;
    };
    // The first five fail on their arguments alone and answer 2; the last three get as far as the
    // files and answer 1. A single missing folder would be made, but no/such/ also lacks its
    // parent, and that is refused.
    const Case cases[] = {
        {"render --bpp 3 " + in + " -o " + out, 2, "--bpp"},
        {"render --width 0 " + in + " -o " + out, 2, "--width"},
        {"render --background reddish " + in + " -o " + out, 2, "--background"},
        {"render --mode fast " + in + " -o " + out, 2, "--mode takes toolkit or full"},
        {"render " + in + " " + in + " -o " + out, 2, "folder"},
        {"render " + scratch.Path("missing.svg") + " -o " + out, 1, "missing.svg: error -7"},
        {"render " + in + " -o " + scratch.Path("no/such/dir/out.png"), 1, "out.png"},
        {"render " + in + " -o " + scratch.Path("no/such/"), 1, "cannot make the folder"},
    };
    for (const Case& c : cases) {
        CommandRun run = RunSvgflt(c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.arguments << ": " << run.output;
    }
}

TEST(SvgfltRender, DocumentFrameShowsTheRootViewport) {
    svgflt_test::ScratchFolder scratch("render");
    // A 100 x 100 viewport onto the view box (0 0 50 50): the blue square
    // fills the top-left quarter, the dot sits near the bottom-right corner.
    const std::string in = scratch.Write(
        "framed.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 50 50\">"
        "<rect width=\"25\" height=\"25\" fill=\"#0000ff\"/><circle cx=\"40\" cy=\"40\" r=\"5\"/></svg>");
    struct Case {
        std::string options;
        uint32_t side;
    };
    const Case cases[] = {{"", 100}, {"--width 300", 300}, {"--height 50", 50}};
    for (const Case& c : cases) {
        const std::string out = scratch.Path("framed.png");
        CommandRun run = RunSvgflt("render --frame document " + c.options + " " + in + " -o " + out);
        ASSERT_EQ(run.exitStatus, 0) << c.options << ": " << run.output;
        Picture picture(ReadBytes(out));
        ASSERT_TRUE(picture.ok) << c.options;
        EXPECT_EQ(picture.bitmap.width, c.side) << c.options;
        EXPECT_EQ(picture.bitmap.height, c.side) << c.options;
        // The view box is scaled by side / 50. At side 100 the square ends at pixel 50 and the
        // dot's centre lands at (80, 80), 4/5 of the side; probing by fractions hits the same
        // spots at 300 and 50.
        const int s = int(c.side);
        EXPECT_EQ(picture.Rgb(s / 4, s / 4), 0x0000FFu) << c.options;
        EXPECT_EQ(picture.Rgb(s * 3 / 4, s / 4), 0xFFFFFFu) << c.options;
        EXPECT_EQ(picture.Rgb(s * 4 / 5, s * 4 / 5), 0x000000u) << c.options;
    }
    // Framed by the extent, the picture is the drawing's bounds instead.
    const std::string out = scratch.Path("extent.png");
    ASSERT_EQ(RunSvgflt("render --frame extent " + in + " -o " + out).exitStatus, 0);
    Picture extent(ReadBytes(out));
    ASSERT_TRUE(extent.ok);
    // The dot's right edge is at 40 + 5 = 45 units; widened by 0.5 % on both sides that is 45.45,
    // rounded up to 46.
    EXPECT_EQ(extent.bitmap.width, 46u);
    EXPECT_EQ(RunSvgflt("render --frame page " + in + " -o " + out).exitStatus, 2);
    // The full mode reaches the plug-in through the same options.
    CommandRun full = RunSvgflt("render --frame document --mode full " + in + " -o " + out);
    EXPECT_EQ(full.exitStatus, 0) << full.output;
}

namespace {

// Takes the big-endian width from the header, so a 4096 x 4096 picture needs no decoding. The
// casts come before the shifts because a byte promoted to int could overflow when moved up 24
// bits. A cut-off header gives 0, which no case expects.
uint32_t PngWidth(const std::vector<uint8_t>& png) {
    if (png.size() < 24) return 0;
    return uint32_t(png[16]) << 24 | uint32_t(png[17]) << 16 | uint32_t(png[18]) << 8 | png[19];
}

}  // namespace

// A document may state any size up to the largest raster, or one beyond it;
// unasked, the picture's long side is capped and the command says so.
TEST(SvgfltRender, HugeStatedSizesAreCappedUnlessASizeIsAsked) {
    svgflt_test::ScratchFolder scratch("render-huge");
    const std::string huge = scratch.Write(
        "huge.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"30000\" height=\"30000\"/></svg>");
    const std::string beyond = scratch.Write(
        "beyond.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"10\" height=\"10\" stroke=\"black\" "
                      "stroke-width=\"1e30\"/></svg>");
    // The first message names the widened size: 30000 plus 0.5 % on each side is 30300. With
    // --width given there is neither cap nor message, and the output must be empty.
    struct Case {
        std::string arguments;
        uint32_t width;
        const char* said;  // on standard error, or empty for nothing
    } const cases[] = {
        {huge, 4096, "the document's own size is 30300 x 30300 pixels; painted at 4096 x 4096"},
        {beyond, 4096, "the document's own size is beyond the largest raster; painted at 4096 x 4096"},
        {"--width 100 " + beyond, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = scratch.Path("out.png");
        CommandRun run = RunSvgflt("render -o " + out + " " + c.arguments);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_EQ(PngWidth(ReadBytes(out)), c.width);
        if (*c.said) EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        else EXPECT_EQ(run.output, "");
        // The loop goes on after a failed expectation and reuses the path, so a picture left here
        // could pass for the next case's result.
        std::remove(out.c_str());
    }
}

TEST(SvgfltRender, FullModeOnTheCommandLine) {
    svgflt_test::ScratchFolder scratch("render-full");
    // Toolkit refuses the missing width; the full mode passes it over and
    // paints the middle stop of three.
    const std::string in = scratch.Write(
        "full.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"20\"><linearGradient id=\"g\">"
        "<stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"0.5\" stop-color=\"#00ff00\"/>"
        "<stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>"
        "<rect width=\"100\" height=\"20\" fill=\"url(#g)\"/><rect height=\"5\"/></svg>");
    // Status 1 is the answer for a document that fails the check, unlike the 2 below for a mode
    // that does not exist.
    EXPECT_EQ(RunSvgflt("check " + in, false).exitStatus, 1);
    EXPECT_EQ(RunSvgflt("check --mode full " + in).exitStatus, 0);
    EXPECT_EQ(RunSvgflt("info --mode=full " + in).exitStatus, 0);
    EXPECT_EQ(RunSvgflt("check --mode fancy " + in, false).exitStatus, 2);
    const std::string out = scratch.Path("full.png");
    CommandRun run = RunSvgflt("render --mode full " + in + " -o " + out);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    Picture picture(ReadBytes(out));
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.bitmap.width, 100u);  // framed by the document
    // Offset 0.5 falls at x 50, where the gradient is pure green. Painted from the first and last
    // stops alone, this pixel would mix red and blue and hold no green.
    const uint32_t middle = picture.Rgb(50, 10);
    EXPECT_GT((middle >> 8) & 0xFF, 0xE0u) << std::hex << middle;
    EXPECT_LT(middle >> 16, 0x20u) << std::hex << middle;
}
