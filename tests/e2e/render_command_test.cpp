// svgflt render as a user runs it: pictures of the chosen size and depth,
// standard output, a folder for several documents, and its refusals.
#include "image_codecs.h"
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct CommandRun {
    std::string output;
    int exitStatus = -1;
};

CommandRun RunSvgflt(const std::string& arguments, bool withErrors = true) {
    CommandRun run;
    std::string command = std::string(SVGFLT_COMMAND_PATH) + " " + arguments;
    // Without errors, standard error goes away before RunShell joins it.
    if (!withErrors) command = "{ " + command + " 2>/dev/null; }";
    run.exitStatus = svgflt_test::RunShell(command, &run.output);
    return run;
}

// A folder of its own for each test, removed at the end.
struct Scratch {
    std::string folder;
    Scratch() {
        char pattern[] = "/tmp/svgflt-render-XXXXXX";
        folder = mkdtemp(pattern);
    }
    ~Scratch() { std::system(("rm -rf " + folder).c_str()); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::string path = folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        return path;
    }
};

// Left half red, right half blue, on a 40 x 20 canvas.
const char kHalves[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff0000\"/>"
    "<rect x=\"20\" y=\"0\" width=\"20\" height=\"20\" fill=\"#0000ff\"/></svg>";

struct Picture {
    BitmapHandle bitmap;
    bool ok = false;
    explicit Picture(const std::vector<uint8_t>& png) {
        std::memset(&bitmap, 0, sizeof(bitmap));
        std::string error;
        ok = svgflt_host::DecodeImage(png.data(), png.size(), &bitmap, &error);
    }
    ~Picture() { BasaltFreeBitmap(&bitmap); }
    // 0x00RRGGBB, for reading in tests.
    uint32_t Rgb(int x, int y) const {
        const uint8_t* p = bitmap.pixels + size_t(y) * bitmap.bytesPerRow + size_t(x) * (bitmap.bitsPerPixel / 8);
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    svgflt_host::ReadWholeFile(path, &bytes, &error);
    return bytes;
}

// The PNG header's colour type: 2 RGB, 3 palette, 6 RGBA.
int ColourType(const std::vector<uint8_t>& png) { return png.size() > 25 ? png[25] : -1; }
int BitDepth(const std::vector<uint8_t>& png) { return png.size() > 24 ? png[24] : -1; }

}  // namespace

TEST(SvgfltRender, PaintsTheBundledExample) {
    Scratch scratch;
    const std::string out = scratch.folder + "/shapes.png";
    CommandRun run = RunSvgflt("render " + svgflt_test::TestData("../examples/shapes.svg") + " -o " + out);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    Picture picture(ReadBytes(out));
    ASSERT_TRUE(picture.ok);
    // The document's own 400 x 300, widened by 0.5 % on every side.
    EXPECT_EQ(picture.bitmap.width, 404u);
    EXPECT_EQ(picture.bitmap.height, 303u);
    const uint32_t sun = picture.Rgb(322, 72);  // #ffd23f
    EXPECT_GT(sun >> 16, 0xE0u);
    EXPECT_LT(sun & 0xFF, 0x80u);
    const uint32_t grass = picture.Rgb(20, 290);  // #3c9d4e
    EXPECT_GT((grass >> 8) & 0xFF, (grass >> 16) + 0x30);
}

TEST(SvgfltRender, SizeDepthAndBackground) {
    Scratch scratch;
    const std::string in = scratch.Write("halves.svg", kHalves);
    struct Case {
        std::string options;
        uint32_t width, height;
        int colourType, depth;
    };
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
        const std::string out = scratch.folder + "/out.png";
        CommandRun run = RunSvgflt("render " + c.options + " " + in + " -o " + out);
        ASSERT_EQ(run.exitStatus, 0) << c.options << ": " << run.output;
        std::vector<uint8_t> png = ReadBytes(out);
        EXPECT_EQ(ColourType(png), c.colourType) << c.options;
        EXPECT_EQ(BitDepth(png), c.depth) << c.options;
        Picture picture(png);
        ASSERT_TRUE(picture.ok) << c.options;
        EXPECT_EQ(picture.bitmap.width, c.width) << c.options;
        EXPECT_EQ(picture.bitmap.height, c.height) << c.options;
        if (c.depth >= 4 && c.width == 2 * c.height) {
            EXPECT_EQ(picture.Rgb(int(c.width / 4), int(c.height / 2)), 0xFF0000u) << c.options;
            EXPECT_EQ(picture.Rgb(int(3 * c.width / 4), int(c.height / 2)), 0x0000FFu) << c.options;
        }
    }
    // Square output of a wide drawing: the background fills the bands.
    const std::string out = scratch.folder + "/square.png";
    ASSERT_EQ(RunSvgflt("render --width 40 --height 40 --background 00ff00 " + in + " -o " + out).exitStatus, 0);
    Picture square(ReadBytes(out));
    ASSERT_TRUE(square.ok);
    EXPECT_EQ(square.Rgb(20, 2), 0x00FF00u);
    EXPECT_EQ(square.Rgb(10, 20), 0xFF0000u);
}

TEST(SvgfltRender, StandardOutputAndAFolderForSeveralDocuments) {
    Scratch scratch;
    const std::string first = scratch.Write("first.svg", kHalves);
    const std::string second = scratch.Write("second.svg", kHalves);
    CommandRun piped = RunSvgflt("render " + first + " -o -", false);
    ASSERT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.output.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);

    // The folder is made when it is missing.
    CommandRun run = RunSvgflt("render " + first + " " + second + " -o " + scratch.folder + "/pictures/");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_FALSE(ReadBytes(scratch.folder + "/pictures/first.png").empty());
    EXPECT_FALSE(ReadBytes(scratch.folder + "/pictures/second.png").empty());
}

// --timing: one line per document on standard error, with the plug-in's
// own parse and convert times beside the host's paint and encode times.
TEST(SvgfltRender, TimingNamesThePhasesOfEveryDocument) {
    Scratch scratch;
    const std::string first = scratch.Write("first.svg", kHalves);
    const std::string second = scratch.Write("second.svg", kHalves);
    CommandRun run = RunSvgflt("render --timing " + first + " " + second + " -o " + scratch.folder + "/");
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::regex timing("(.+): parse [0-9]+\\.[0-9]{3} ms, convert [0-9]+\\.[0-9]{3} ms, paint [0-9]+\\.[0-9]{3} ms, "
                            "encode [0-9]+\\.[0-9]{3} ms, total [0-9]+\\.[0-9]{3} ms");
    std::vector<std::string> timed;
    std::istringstream lines(run.output);
    std::smatch match;
    for (std::string text; std::getline(lines, text);)
        if (std::regex_match(text, match, timing)) timed.push_back(match[1]);
    EXPECT_EQ(timed, (std::vector<std::string>{first, second})) << run.output;
    EXPECT_FALSE(ReadBytes(scratch.folder + "/first.png").empty());
}

TEST(SvgfltRender, RefusalsSayWhy) {
    Scratch scratch;
    const std::string in = scratch.Write("halves.svg", kHalves);
    const std::string out = scratch.folder + "/out.png";
    struct Case {
        std::string arguments;
        int exitStatus;
        std::string said;
    };
    const Case cases[] = {
        {"render " + in, 2, "-o"},
        {"render --bpp 3 " + in + " -o " + out, 2, "--bpp"},
        {"render --width 0 " + in + " -o " + out, 2, "--width"},
        {"render --background red " + in + " -o " + out, 2, "--background"},
        {"render " + in + " " + in + " -o " + out, 2, "folder"},
        {"render " + scratch.folder + "/missing.svg -o " + out, 1, "missing.svg: error -7"},
        {"render " + in + " -o " + scratch.folder + "/no/such/dir/out.png", 1, "out.png"},
        {"render " + in + " -o " + scratch.folder + "/no/such/", 1, "cannot make the folder"},
    };
    for (const Case& c : cases) {
        CommandRun run = RunSvgflt(c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.arguments << ": " << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << c.arguments << ": " << run.output;
    }
}

TEST(SvgfltRender, DocumentFrameShowsTheRootViewport) {
    Scratch scratch;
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
        const std::string out = scratch.folder + "/framed.png";
        CommandRun run = RunSvgflt("render --frame document " + c.options + " " + in + " -o " + out);
        ASSERT_EQ(run.exitStatus, 0) << c.options << ": " << run.output;
        Picture picture(ReadBytes(out));
        ASSERT_TRUE(picture.ok) << c.options;
        EXPECT_EQ(picture.bitmap.width, c.side) << c.options;
        EXPECT_EQ(picture.bitmap.height, c.side) << c.options;
        const int s = int(c.side);
        EXPECT_EQ(picture.Rgb(s / 4, s / 4), 0x0000FFu) << c.options;
        EXPECT_EQ(picture.Rgb(s * 3 / 4, s / 4), 0xFFFFFFu) << c.options;
        EXPECT_EQ(picture.Rgb(s * 4 / 5, s * 4 / 5), 0x000000u) << c.options;
    }
    // Framed by the extent, the picture is the drawing's bounds instead.
    const std::string out = scratch.folder + "/extent.png";
    ASSERT_EQ(RunSvgflt("render --frame extent " + in + " -o " + out).exitStatus, 0);
    Picture extent(ReadBytes(out));
    ASSERT_TRUE(extent.ok);
    EXPECT_EQ(extent.bitmap.width, 46u);
    EXPECT_EQ(RunSvgflt("render --frame page " + in + " -o " + out).exitStatus, 2);
}
