// The full rendering mode through the entry points: what it paints where
// the toolkit reduces, and that the records a host reads stay the same.
#include "svgflt/svgflt.h"

#include "basalt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using svgflt_test::DocumentFile;

// Whoever makes a Rows must set width before the load starts. Collect takes its copy length from
// it, and with width left at 0 it would store empty rows that Rgb then reads past.
struct Rows {
    uint32_t width = 0;
    std::vector<std::vector<uint8_t>> rows;  // B G R per pixel
    // 0x00RRGGBB
    uint32_t Rgb(uint32_t x, uint32_t y) const {
        // No bounds are checked here: x must lie below width and y below the number of delivered
        // rows. That is why tests assert the row count before they ask for a pixel.
        const uint8_t* p = rows[y].data() + 3 * x;
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
};

// The line callback gets its Rows back through the integer user value that LoadInto put in
// callbackUser. It copies exactly 3 * width bytes per row, so padding at the end of a row never
// reaches a comparison, and the copy stays readable after the callback returns.
int32_t Collect(uint64_t, void*, const uint8_t* row, uint32_t, uint32_t, uint32_t, uint64_t user) {
    Rows* rows = reinterpret_cast<Rows*>(user);
    rows->rows.emplace_back(row, row + 3 * rows->width);
    return 1;
}

// The document frame is chosen together with the mode, so a 100 x 100 root painted at 100 x 100
// puts one drawing unit on one pixel and the tests can name (50, 50) directly. A failed ASSERT
// leaves only this function, and the calling test goes on.
void SetMode(uint32_t mode) {
    SvgfltOptions options{};
    options.size = sizeof(options);
    options.frame = SVGFLT_FRAME_DOCUMENT;
    options.renderMode = mode;
    ASSERT_EQ(fltSetOptions(&options), StatusSuccess);
}

// A load record that delivers the named file's rows into rows, through a
// 24-bit target as large as the raster.
FilterLoadRecord LoadInto(const std::u16string& name, BitmapHandle* target, ResolutionRecord* resolution,
                          Rows* rows) {
    // The record holds only pointers to name, target, resolution and rows, so all four must
    // outlive the load. The raster size is read from target, which therefore has to be initialised
    // before this function is called.
    FilterLoadRecord record{};
    record.fileName = name.c_str();
    record.target = target;
    record.lineCallback = Collect;
    record.callbackUser = reinterpret_cast<uint64_t>(rows);
    record.rasterWidth = int32_t(target->width);
    record.rasterHeight = int32_t(target->height);
    record.resolution = resolution;
    return record;
}

// fltLoad straight into a 24-bit raster of the given size.
Rows Paint(const std::string& path, uint32_t width, uint32_t height) {
    // Failures here are EXPECT and not ASSERT because a fatal assertion needs a function that
    // returns void. After a failed load the caller gets whatever rows arrived, possibly none.
    Rows rows;
    rows.width = width;
    BitmapHandle target{};
    EXPECT_EQ(BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, width, height, 24), StatusSuccess);
    ResolutionRecord resolution{};
    const std::u16string name = svgflt_test::Utf16(path);
    FilterLoadRecord record = LoadInto(name, &target, &resolution, &rows);
    EXPECT_EQ(fltLoad(&record), StatusSuccess);
    BasaltFreeBitmap(&target);
    return rows;
}

uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

// The root element stays open: each test appends its body and then the closing tag.
const char kHead[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">";

// Options outlast the test that set them, so they are put back to the default after each one, even
// when an assertion ended it early.
struct FullMode : ::testing::Test {
    void TearDown() override { fltSetOptions(nullptr); }
};

}  // namespace

TEST_F(FullMode, PaintsWhatTheToolkitReduces) {
    // Each document shows at (50, 50) what the full mode must draw there.
    struct Case {
        const char* what;
        std::string body;
        // The margin of 12 takes up edge smoothing and rounding, yet stays far below the gap to a
        // wrong result. In the gradient case the pixel centre lies at 50.5 / 100 = 0.505, just
        // past the green stop, which gives about (0, 252, 3), while a plain blend of red and blue
        // has no green at all.
        uint32_t expected;  // 0x00RRGGBB, within 12 per channel
    };
    // Half-opaque blue over white gives 0.5 * 255 = 0x80 in red and green; applying the opacity to
    // both rectangles separately would give 0x40. Both clip squares run the same way round, so a
    // nonzero rule would fill the hole. Black at 0.25 leaves 0.75 * 255 = 0xBF. The nested view
    // box scales by 50 / 10 = 5, so its unit square covers 50 to 55. currentColor has to be looked
    // up at the rectangle, since the outer group has no green to offer.
    const Case cases[] = {
        {"the middle stop of three",
         "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"0.5\" "
         "stop-color=\"#00ff00\"/><stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>"
         "<rect width=\"100\" height=\"100\" fill=\"url(#g)\"/>",
         0x00FF00},
        {"a group's opacity over its overlapping members, as one layer",
         "<g opacity=\"0.5\"><rect width=\"100\" height=\"100\" fill=\"#0000ff\"/>"
         "<rect x=\"25\" y=\"25\" width=\"50\" height=\"50\" fill=\"#0000ff\"/></g>",
         0x8080FF},
        {"an even-odd clip's hole",
         "<clipPath id=\"c\"><path clip-rule=\"evenodd\" d=\"M0 0H100V100H0Z M25 25H75V75H25Z\"/></clipPath>"
         "<rect width=\"100\" height=\"100\" fill=\"#000000\" clip-path=\"url(#c)\"/>",
         0xFFFFFF},
        {"a fill-opacity as alpha",
         "<rect width=\"100\" height=\"100\" fill=\"#000000\" fill-opacity=\"0.25\"/>", 0xBFBFBF},
        {"currentColor resolved where the colour is set",
         "<g fill=\"currentColor\"><g color=\"#00ff00\"><rect width=\"100\" height=\"100\"/></g></g>", 0x00FF00},
        {"a nested viewport's view box",
         "<svg x=\"50\" y=\"50\" width=\"50\" height=\"50\" viewBox=\"0 0 10 10\">"
         "<rect width=\"1\" height=\"1\" fill=\"#ff0000\"/></svg>",
         0xFF0000},
    };
    for (const Case& c : cases) {
        DocumentFile document(std::string(kHead) + c.body + "</svg>");
        SetMode(SVGFLT_MODE_FULL);
        Rows rows = Paint(document.path, 100, 100);
        // This must be fatal, because reading row 50 of a short picture would run off the vector.
        ASSERT_EQ(rows.rows.size(), 100u) << c.what;
        const uint32_t got = rows.Rgb(50, 50);
        // Channels are compared one by one, since a small error in red would look huge in the
        // packed number. The casts to double keep the unsigned values from wrapping when they are
        // subtracted.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(double(Channel(got, shift)), double(Channel(c.expected, shift)), 12.0)
                << c.what << ": got " << std::hex << got;
    }
}

TEST_F(FullMode, RecordsAndTheToolkitsPictureStayTheSame) {
    DocumentFile document(std::string(kHead) +
                          "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"0.5\" "
                          "stop-color=\"#00ff00\"/><stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>"
                          "<g opacity=\"0.5\"><rect width=\"100\" height=\"100\" fill=\"url(#g)\"/></g></svg>");
    // Each call opens and closes the file anew, so both modes read from the start of the document.
    // The record's size is filled in before fltInfo sees it.
    auto describe = [&](FileInfoRecord* info) {
        std::u16string name = svgflt_test::Utf16(document.path);
        BasaltFile file = BasaltOpenFile(name.c_str(), BASALT_O_BINARY, BASALT_S_IREAD);
        FilterInfoRecord record{};
        info->size = sizeof(FileInfoRecord);
        record.file = file;
        record.fileInfo = info;
        EXPECT_EQ(fltInfo(&record), StatusSuccess);
        BasaltCloseFile(file);
    };
    // Both records start zeroed, so a field that fltInfo leaves alone cannot make the byte
    // comparison below fail.
    FileInfoRecord toolkit{}, full{};
    SetMode(SVGFLT_MODE_TOOLKIT);
    describe(&toolkit);
    const Rows toolkitPicture = Paint(document.path, 100, 100);
    SetMode(SVGFLT_MODE_FULL);
    describe(&full);
    const Rows fullPicture = Paint(document.path, 100, 100);
    EXPECT_EQ(std::memcmp(&toolkit, &full, sizeof(FileInfoRecord)), 0);
    // The toolkit's two-colour reduction and the full picture differ in the middle.
    EXPECT_NE(toolkitPicture.Rgb(50, 50), fullPicture.Rgb(50, 50));
    // Back in the toolkit's mode, its picture comes back byte for byte.
    SetMode(SVGFLT_MODE_TOOLKIT);
    // This third picture shows that a full-mode load leaves nothing behind that changes later
    // loads in the toolkit's mode.
    const Rows again = Paint(document.path, 100, 100);
    EXPECT_EQ(again.rows, toolkitPicture.rows);
}

// Each document is loaded twice: in the toolkit's mode it must fail with a given status, in the
// full mode it must paint. Leniency ends at XML that is not well formed.
TEST_F(FullMode, ReadsLenientlyButStillRefusesBrokenXml) {
    struct Case {
        const char* what;
        std::string body;
        int32_t toolkitStatus;
        // Compared exactly, without a margin, because each case paints a flat, opaque colour over
        // the pixel.
        uint32_t expected;  // at (50, 50) in the full mode
    };
    // The polygon has nine numbers; without the last 5 they form the four corners of the whole
    // square. Both gradient stops share one green, so the colour does not depend on interpolation.
    // In the second case a red pixel would mean that the rectangle without a width was drawn after
    // all.
    const Case cases[] = {
        {"a keyword outside its table is passed over",
         "<rect width=\"100\" height=\"100\" fill=\"#00ff00\" stroke-linecap=\"miter\"/>", StatusBadValue, 0x00FF00},
        {"a shape without its size is not drawn, the rest is",
         "<rect width=\"100\" height=\"100\" fill=\"#00ff00\"/><rect height=\"100\" fill=\"#ff0000\"/>",
         StatusMissingAttribute, 0x00FF00},
        {"a stop without offset sits at 0",
         "<linearGradient id=\"g\"><stop stop-color=\"#00ff00\"/><stop offset=\"1\" stop-color=\"#00ff00\"/>"
         "</linearGradient><rect width=\"100\" height=\"100\" fill=\"url(#g)\"/>",
         StatusMissingAttribute, 0x00FF00},
        {"an odd point list drops its last number",
         "<polygon points=\"0 0 100 0 100 100 0 100 5\" fill=\"#00ff00\"/>", StatusOddCoordinates, 0x00FF00},
    };
    for (const Case& c : cases) {
        DocumentFile document(std::string(kHead) + c.body + "</svg>");
        SetMode(SVGFLT_MODE_TOOLKIT);
        std::u16string name = svgflt_test::Utf16(document.path);
        FilterLoadRecord probe{};
        // The toolkit refuses the document...
        BitmapHandle target{};
        // A small target is enough, as this load is expected to be refused.
        ASSERT_EQ(BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, 10, 10, 24), StatusSuccess);
        Rows ignored;
        ignored.width = 10;
        probe.fileName = name.c_str();
        probe.target = &target;
        probe.lineCallback = Collect;
        probe.callbackUser = reinterpret_cast<uint64_t>(&ignored);
        probe.rasterWidth = probe.rasterHeight = 10;
        ResolutionRecord resolution{};
        probe.resolution = &resolution;
        EXPECT_EQ(fltLoad(&probe), c.toolkitStatus) << c.what;
        // The probe's target is released before Paint builds its own.
        BasaltFreeBitmap(&target);
        // ...which the full mode draws.
        SetMode(SVGFLT_MODE_FULL);
        // Paint itself expects StatusSuccess, so this also checks the status of the full mode's
        // load.
        Rows rows = Paint(document.path, 100, 100);
        ASSERT_EQ(rows.rows.size(), 100u) << c.what;
        EXPECT_EQ(rows.Rgb(50, 50), c.expected) << c.what;
    }
    // The rectangle is never closed, so the end tag of the root does not match it.
    DocumentFile broken(std::string(kHead) + "<rect width=\"1\"></svg>");
    SetMode(SVGFLT_MODE_FULL);
    std::u16string name = svgflt_test::Utf16(broken.path);
    // Only the file name is filled in, with neither target nor callback, and the answer must still
    // be the format error.
    FilterLoadRecord record{};
    record.fileName = name.c_str();
    EXPECT_EQ(fltLoad(&record), StatusBadFormat);
}

// A full-mode load that runs out of memory anywhere, in the reading, the
// conversion or the painting (glyph coverage, layers, gradients, patterns,
// markers, clips),
// delivers no row when it fails and leaves nothing behind.
TEST_F(FullMode, EveryFailedAllocationEndsCleanly) {
    // One drawing gathers the features that allocate: a gradient, a clipped half-opaque group, a
    // dashed stroke, a pattern, text at fractional positions, and a marker. The polyline needs its
    // three points, since marker-mid draws only at inner vertices, here (30, 95).
    DocumentFile document(std::string(kHead) +
                          "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" "
                          "stop-color=\"blue\"/></linearGradient><clipPath id=\"c\"><circle cx=\"50\" cy=\"50\" "
                          "r=\"40\"/></clipPath><g opacity=\"0.5\" clip-path=\"url(#c)\"><rect width=\"100\" "
                          "height=\"60\" fill=\"url(#g)\" stroke=\"navy\" stroke-dasharray=\"3 1\"/></g>"
                          "<pattern id=\"p\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\"><rect "
                          "width=\"2\" height=\"2\" fill=\"green\"/></pattern><marker id=\"m\" markerWidth=\"4\" "
                          "markerHeight=\"4\"><circle cx=\"2\" cy=\"2\" r=\"2\"/></marker>"
                          "<polyline points=\"5 90 30 95 60 90\" fill=\"url(#p)\" stroke=\"black\" "
                          "marker-mid=\"url(#m)\"/>"
                          "<text x=\"10.3\" y=\"80.6\" font-size=\"13\">Hi there</text></svg>");
    SetMode(SVGFLT_MODE_FULL);
    std::u16string name = svgflt_test::Utf16(document.path);
    BitmapHandle target{};
    // The sweep's lambdas hold these locals by reference, so they are declared outside and live as
    // long as the sweep. The width must match the 40 pixels of the target.
    Rows rows;
    rows.width = 40;
    ResolutionRecord resolution{};
    FilterLoadRecord record{};
    svgflt_test::AllocationSweep sweep;
    // Old rows are cleared so that none from an earlier load can pass for output of this one. The
    // record is built last because LoadInto copies the size out of the fresh target.
    sweep.setUp = [&] {
        rows.rows.clear();
        ASSERT_EQ(BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, 40, 40, 24), StatusSuccess);
        record = LoadInto(name, &target, &resolution, &rows);
    };
    sweep.call = [&] { return fltLoad(&record); };
    // As in the toolkit's mode, a few blocks are ones the load can do
    // without (the drawing's named layer); a load that fails delivers nothing.
    sweep.answers = {StatusSuccess, StatusNoMemory};
    // A success is accepted without looking at the picture; what matters is that a failed load has
    // not handed out part of one.
    sweep.check = [&](size_t, int32_t status) {
        if (status != StatusSuccess) {
            EXPECT_TRUE(rows.rows.empty());
        }
    };
    // Gives back the bitmap that setUp made, so the two have to stay paired.
    sweep.cleanUp = [&] { BasaltFreeBitmap(&target); };
    svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
}
