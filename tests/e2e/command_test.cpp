// The svgflt command as a user runs it: output, error sentences and exit
// statuses.
#include "decoded_image.h"
#include "image_codecs.h"
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CommandRun {
    std::string output;
    int exitStatus = -1;
};

CommandRun RunCommand(const std::string& arguments) {
    CommandRun run;
    run.exitStatus = svgflt_test::RunShell(std::string(SVGFLT_COMMAND_PATH) + " " + arguments, &run.output);
    return run;
}

std::string Fixture(const std::string& name) { return svgflt_test::TestData("fixtures/host/" + name); }

TEST(SvgfltInfo, DescribesADocument) {
    CommandRun run = RunCommand("info " + Fixture("minimal.svg"));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("format 247"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("24 bits per pixel"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("extent"), std::string::npos) << run.output;
}

TEST(SvgfltInfo, ExplainsAFailureAndExitsNonZero) {
    CommandRun run = RunCommand("info " + Fixture("minimal.svg") + " " + Fixture("plain.txt"));
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.output.find("plain.txt: error -9: not an SVG document, or an XML syntax error"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("format 247"), std::string::npos) << run.output;
}

TEST(SvgfltInfo, JsonListsEveryFile) {
    CommandRun run = RunCommand("info --json " + Fixture("minimal.svg") + " " + Fixture("plain.txt"));
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.output.find("\"format\": 247"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"status\": -9"), std::string::npos) << run.output;
}

TEST(SvgfltInfo, SaysWhenADescribedDocumentDoesNotLoad) {
    // fltInfo describes it at the fallback size; info must not pass that off
    // as the document's.
    CommandRun run = RunCommand("info " + Fixture("repeated.svg"));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("repeated.svg:1:83: rect: attribute width given twice (-774); described as 640 x 480 "
                              "but does not load"),
              std::string::npos)
        << run.output;
    CommandRun json = RunCommand("info --json " + Fixture("repeated.svg") + " " + Fixture("minimal.svg"));
    EXPECT_NE(json.output.find("\"loads\": false, \"loadStatus\": -774"), std::string::npos) << json.output;
    EXPECT_NE(json.output.find("\"loads\": true"), std::string::npos) << json.output;
}

TEST(SvgfltCommand, UsageErrorsAndPluginErrors) {
    EXPECT_EQ(RunCommand("").exitStatus, 2);
    EXPECT_EQ(RunCommand("--help").exitStatus, 0);
    CommandRun unknown = RunCommand("frobnicate x.svg");
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_NE(unknown.output.find("unknown command"), std::string::npos);
    CommandRun noPlugin = RunCommand("--plugin /nonexistent/libsvgflt.so info " + Fixture("minimal.svg"));
    EXPECT_EQ(noPlugin.exitStatus, 3);
    EXPECT_NE(noPlugin.output.find("cannot load the plug-in"), std::string::npos) << noPlugin.output;
}

}  // namespace

namespace {

// The command, its libraries and the plug-in look for libraries in their
// own folders and the system's, never in the working directory: files there
// named like the libraries they need are not loaded.
TEST(SvgfltCommand, LibrariesInTheWorkingDirectoryAreNotLoaded) {
    svgflt_test::ScratchFolder scratch("foreign-libraries");
    for (const char* name : {"libz.so.1", "libpng16.so.16", "libcairo.so.2", "libharfbuzz.so.0", "libfreetype.so.6",
                             "libstdc++.so.6"})
        ASSERT_FALSE(scratch.Write(name, "not a library\n").empty()) << name;
    std::string output;
    EXPECT_EQ(svgflt_test::RunShell("cd '" + scratch.path() + "' && " + std::string(SVGFLT_COMMAND_PATH) +
                                        " render --width 8 -o picture.png " + Fixture("minimal.svg"),
                                    &output),
              0)
        << output;
}

TEST(SvgfltRender, RefusesADocumentThatDoesNotParse) {
    // fltInfo still describes it; the command must not paint a blank picture
    // and call it done.
    std::string output = "/tmp/svgflt-unparsable-" + std::to_string(::getpid()) + ".png";
    CommandRun run = RunCommand("render -o " + output + " " + svgflt_test::TestData("fixtures/host/repeated.svg"));
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.output.find("repeated.svg:1:83: rect: attribute width given twice (-774)"), std::string::npos)
        << run.output;
    EXPECT_NE(::access(output.c_str(), F_OK), 0) << "no picture is written";
    std::remove(output.c_str());
}

}  // namespace

namespace {

TEST(SvgfltDump, ListsTheDrawingsObjects) {
    CommandRun run = RunCommand("dump " + Fixture("minimal.svg"));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // One black square, its y negated into the drawing's upward axis.
    EXPECT_NE(run.output.find("rect id=1 flags=0x00 clip=-1 (0,0)-(10,-10)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("brush=0/000000"), std::string::npos) << run.output;

    // A character beyond the 16-bit range survives as one character.
    CommandRun text = RunCommand("dump " + Fixture("astral-text.svg"));
    EXPECT_NE(text.output.find("\"a\xF0\x9F\x98\x80" "b\xC3\xA9\""), std::string::npos) << text.output;

    CommandRun failed = RunCommand("dump " + Fixture("repeated.svg"));
    EXPECT_NE(failed.exitStatus, 0);
    EXPECT_NE(failed.output.find("repeated.svg:1:83: rect: attribute width given twice (-774)"), std::string::npos)
        << failed.output;
}

}  // namespace

namespace {

TEST(SvgfltCommand, LinkedImagesAreFoundBesideTheirDocument) {
    // The document names its image relative to itself; the command runs from
    // another folder.
    svgflt_test::ScratchFolder scratch("linked");
    const std::string& folder = scratch.path();
    std::string output;
    ASSERT_EQ(svgflt_test::RunShell(std::string(SVGFLT_COMMAND_PATH) + " render --width 4 -o " + folder +
                                        "/dot.png " + Fixture("minimal.svg"),
                                    &output),
              0)
        << output;
    const std::string document = scratch.Write(
        "linked.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                      "width=\"20\" height=\"20\"><image x=\"2\" y=\"2\" width=\"8\" height=\"8\" "
                      "xlink:href=\"dot.png\"/></svg>\n");
    ASSERT_FALSE(document.empty());

    CommandRun run = RunCommand("dump " + document);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("raster"), std::string::npos) << run.output;
    std::string info;
    EXPECT_EQ(svgflt_test::RunShell("cd / && " + std::string(SVGFLT_COMMAND_PATH) + " info " + document, &info), 0);
    // The image is what the drawing holds, so it sets the extent.
    EXPECT_NE(info.find("extent (1.96, -10.04) to (10.04, -1.96)"), std::string::npos) << info;
}

}  // namespace

namespace {

// The colour at (x, y) of a 24-bit picture as 0xRRGGBB.
uint32_t PixelOf(const std::string& png, uint32_t x, uint32_t y) {
    const svgflt_test::DecodedImage picture = svgflt_test::DecodedImage::FromFile(png);
    return picture.ok ? picture.Rgb(x, y) : 0xFFFFFFFFu;
}

TEST(SvgfltRender, SvgImagesArePaintedAndSelfReferenceEnds) {
    std::string picture = "/tmp/svgflt-svg-image-" + std::to_string(::getpid()) + ".png";
    CommandRun embedded = RunCommand("render --pixel-exact --width 40 --height 40 -o " + picture + " " +
                                     Fixture("embedded-svg.svg"));
    ASSERT_EQ(embedded.exitStatus, 0) << embedded.output;
    EXPECT_EQ(PixelOf(picture, 20, 20), 0xFF0000u);  // the embedded document's red square
    EXPECT_EQ(PixelOf(picture, 3, 3), 0x0000FFu);    // the outer document's blue

    // A document that shows itself nests a few levels and then stops.
    CommandRun itself = RunCommand("render --pixel-exact --width 40 --height 40 -o " + picture + " " +
                                   Fixture("shows-itself.svg"));
    ASSERT_EQ(itself.exitStatus, 0) << itself.output;
    EXPECT_EQ(PixelOf(picture, 3, 3), 0x00FF00u);
    std::remove(picture.c_str());
}

}  // namespace

namespace {

// Linked images outside the document's folder are reached only when the
// user allows any path.
TEST(SvgfltCommand, AllowAnyPathWidensTheLinkedFiles) {
    char pattern[] = "/tmp/svgflt-links-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    const std::string folder = root + "/doc";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    std::vector<uint8_t> png;
    std::string error;
    BitmapHandle bitmap{};
    ASSERT_EQ(BasaltInitBitmap(&bitmap, BASALT_BITMAP_SIZE, 2, 2, 24), 1);
    ASSERT_EQ(BasaltAllocBitmap(&bitmap, 1), 1);
    ASSERT_TRUE(svgflt_host::EncodePng(&bitmap, &png, &error)) << error;
    BasaltFreeBitmap(&bitmap);
    ASSERT_TRUE(svgflt_host::WriteWholeFile(root + "/outside.png", png, &error)) << error;
    std::FILE* document = std::fopen((folder + "/links.svg").c_str(), "wb");
    ASSERT_NE(document, nullptr);
    std::fputs("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
               "<image width=\"10\" height=\"10\" xlink:href=\"../outside.png\"/></svg>",
               document);
    std::fclose(document);
    CommandRun confined = RunCommand("dump " + folder + "/links.svg");
    CommandRun widened = RunCommand("dump --allow-any-path " + folder + "/links.svg");
    CommandRun refused = RunCommand("compare --allow-any-path a.png b.png");
    std::string ignored;
    svgflt_test::RunShell("rm -rf '" + root + "'", &ignored);
    EXPECT_EQ(confined.exitStatus, 0) << confined.output;
    EXPECT_EQ(confined.output.find("raster"), std::string::npos) << confined.output;
    EXPECT_EQ(widened.exitStatus, 0) << widened.output;
    EXPECT_NE(widened.output.find("raster"), std::string::npos) << widened.output;
    EXPECT_EQ(refused.exitStatus, 2);
}

}  // namespace

// A save cut short by the file-size limit fails with its status and leaves
// the previous file as it was, with no partial file beside it.
TEST(SvgfltConvert, ASaveBeyondTheFileSizeLimitKeepsThePreviousFile) {
    svgflt_test::ScratchFolder scratch("convert-limit");
    std::string document = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">";
    for (int i = 0; i < 2000; ++i)
        document += "<rect x=\"" + std::to_string(i % 90) + "\" width=\"5\" height=\"5\" fill=\"#0000ff\"/>";
    const std::string in = scratch.Write("big.svg", document + "</svg>");
    const std::string target = scratch.Write("target.svg", "previous picture\n");
    std::string output;
    const int status = svgflt_test::RunShell("ulimit -f 8; " + std::string(SVGFLT_COMMAND_PATH) + " convert " + in +
                                                 " " + target,
                                             &output);
    EXPECT_EQ(status, 1) << output;
    std::string listing;
    svgflt_test::RunShell("cat " + target + "; ls " + scratch.path(), &listing);
    EXPECT_EQ(listing, "previous picture\nbig.svg\ntarget.svg\n");
}
