// The extension interface: options per thread, the document frame the
// builder records, and a host that never asks seeing the toolkit's records.
#include "svgflt/svgflt.h"

#include "basalt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A document in a file of its own, removed at the end.
using svgflt_test::DocumentFile;

// Keeps the status beside both records, so a test can check a refusal and still look at what was
// reported.
struct Described {
    int32_t status = 0;
    FileInfoRecord info{};
    SvgfltDocumentFrame frame{};
};

// fltInfo with an extended record and the natural size, then the frame.
Described Describe(const std::string& path) {
    Described out;
    std::u16string name = svgflt_test::Utf16(path);
    BasaltFile file = BasaltOpenFile(name.c_str(), BASALT_O_BINARY, BASALT_S_IREAD);
    // BasaltOpenFile answers -1 when it cannot open the file.
    EXPECT_NE(file, -1);
    FilterInfoRecord record{};
    out.info.size = sizeof(FileInfoRecord);
    record.file = file;
    record.fileInfo = &out.info;
    out.status = fltInfo(&record);
    BasaltCloseFile(file);
    // The frame is asked for after the file is closed, and on the same thread that called fltInfo.
    // The request must succeed even when fltInfo refused the document; whether there is a frame is
    // told by its valid field.
    out.frame.size = sizeof(out.frame);
    EXPECT_EQ(fltGetDocumentFrame(&out.frame), StatusSuccess);
    return out;
}

SvgfltOptions FramedByDocument() {
    SvgfltOptions options{};
    options.size = sizeof(options);
    options.frame = SVGFLT_FRAME_DOCUMENT;
    return options;
}

// Returns the status so that callers can assert on it. The record lives only for this call, while
// the tests expect the setting to last beyond it.
int32_t SetFramedByDocument() {
    SvgfltOptions options = FramedByDocument();
    return fltSetOptions(&options);
}

// The rectangle spans 10 to 40 both ways, so the drawing's own extent is 30 x 30 whatever viewport
// the attributes describe. That keeps the two frames easy to tell apart.
std::string Root(const std::string& attributes) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes +
           "><rect x=\"10\" y=\"10\" width=\"30\" height=\"30\"/></svg>";
}

// Options are cleared after each test, so each one starts on this thread as a host that never
// asked.
struct OptionsTest : ::testing::Test {
    void TearDown() override { fltSetOptions(nullptr); }
};

}  // namespace

TEST_F(OptionsTest, FrameFollowsTheRootViewport) {
    struct Case {
        const char* attributes;
        // SVG counts y downwards, so a viewport from 20 to 60 becomes -60 to -20 here.
        double minX, minY, maxX, maxY;  // drawing units, y up
        int32_t width, height;          // the natural raster when framed
    };
    // In the second case the scale is min(200 / 100, 100 / 100) = 1, and the 100 spare units are
    // split, giving -50 to 150. With slice the scale is max = 2, so 100 x 50 units show, and YMax
    // keeps the lower half, -100 to -50. One inch is 96 pixels: at scale 1 that leaves 48 spare
    // units, 24 on each side of the 48-unit box.
    const Case cases[] = {
        {"width=\"50\" height=\"40\"", 0, -40, 50, 0, 50, 40},
        {"width=\"200\" height=\"100\" viewBox=\"0 0 100 100\"", -50, -100, 150, 0, 200, 100},
        {"width=\"200\" height=\"100\" viewBox=\"0 0 100 100\" preserveAspectRatio=\"xMinYMin\"", 0, -100, 200, 0,
         200, 100},
        {"width=\"200\" height=\"100\" viewBox=\"0 0 100 100\" preserveAspectRatio=\"xMaxYMax slice\"", 0, -100,
         100, -50, 200, 100},
        {"viewBox=\"10 20 30 40\"", 10, -60, 40, -20, 30, 40},
        {"width=\"1in\" height=\"48\" viewBox=\"0 0 48 48\"", -24, -48, 72, 0, 96, 48},
    };
    ASSERT_EQ(SetFramedByDocument(), StatusSuccess);
    for (const Case& c : cases) {
        DocumentFile document(Root(c.attributes));
        Described d = Describe(document.path);
        ASSERT_EQ(d.status, StatusSuccess) << c.attributes;
        EXPECT_EQ(d.frame.valid, 1u) << c.attributes;
        EXPECT_DOUBLE_EQ(d.frame.minX, c.minX) << c.attributes;
        EXPECT_DOUBLE_EQ(d.frame.minY, c.minY) << c.attributes;
        EXPECT_DOUBLE_EQ(d.frame.maxX, c.maxX) << c.attributes;
        EXPECT_DOUBLE_EQ(d.frame.maxY, c.maxY) << c.attributes;
        EXPECT_EQ(d.info.width, c.width) << c.attributes;
        EXPECT_EQ(d.info.height, c.height) << c.attributes;
    }
}

TEST_F(OptionsTest, WithoutOptionsTheRecordsStayTheToolkits) {
    // The second root has no width, height or view box, which leads to the branch without a valid
    // frame.
    const std::string documents[] = {Root("width=\"200\" height=\"100\" viewBox=\"0 0 100 100\""),
                                     Root("")};
    for (const std::string& text : documents) {
        DocumentFile document(text);
        // This reading has to come before any option is set, since it is the reference for the
        // others.
        Described never = Describe(document.path);
        ASSERT_EQ(SetFramedByDocument(), StatusSuccess);
        Described framed = Describe(document.path);
        SvgfltOptions extent = FramedByDocument();
        extent.frame = SVGFLT_FRAME_EXTENT;
        ASSERT_EQ(fltSetOptions(&extent), StatusSuccess);
        Described asked = Describe(document.path);
        ASSERT_EQ(fltSetOptions(nullptr), StatusSuccess);
        Described reset = Describe(document.path);
        // Widened, 30 becomes 30.3, which the record reports as 31.
        ASSERT_EQ(never.status, StatusSuccess);
        // The drawing's extent is 30 x 30 widened by 0.5 % on every side.
        EXPECT_EQ(never.info.width, 31) << text;
        // Asking for the extent explicitly and resetting with null must both match the first
        // reading byte for byte.
        EXPECT_EQ(std::memcmp(&never.info, &asked.info, sizeof(FileInfoRecord)), 0) << text;
        EXPECT_EQ(std::memcmp(&never.info, &reset.info, sizeof(FileInfoRecord)), 0) << text;
        // A root without a usable size has no frame; the extent stands in.
        if (framed.frame.valid == 0) EXPECT_EQ(std::memcmp(&never.info, &framed.info, sizeof(FileInfoRecord)), 0);
        else EXPECT_EQ(framed.info.width, 200);
    }
}

TEST_F(OptionsTest, AFramedDocumentTooLargeToPaintIsRefusedAndReleased) {
    // The viewport's size is refused as a raster, after the frame stood in
    // for the drawing's extent: the drawing goes only once the extent is back.
    ASSERT_EQ(SetFramedByDocument(), StatusSuccess);
    // The width is a 2 followed by 78 zeros, written without an exponent. This root gives no width
    // or height, so its size comes from the view box, while the other document states 5e9, more
    // than a signed 32-bit width can hold.
    const std::string wide = "viewBox=\"0 0 2" + std::string(78, '0') + " 200\"";
    for (const std::string& attributes : {std::string("width=\"5e9\" height=\"10\""), wide}) {
        DocumentFile document(Root(attributes));
        Described d = Describe(document.path);
        EXPECT_EQ(d.status, StatusTooLarge) << attributes;
    }
}

TEST_F(OptionsTest, RefusesWhatItDoesNotKnow) {
    struct Case {
        uint32_t size, frame, renderMode, reserved0;
        int32_t status;
    };
    // The size field decides how much of the record is looked at. Eight bytes cover size and
    // frame, so the 7s behind them must not matter; four bytes cover only size and are refused.
    const Case cases[] = {
        {sizeof(SvgfltOptions), SVGFLT_FRAME_DOCUMENT, SVGFLT_MODE_TOOLKIT, 0, StatusSuccess},
        {8, SVGFLT_FRAME_DOCUMENT, 7, 7, StatusSuccess},  // an older host's record: only size and frame
        {4, SVGFLT_FRAME_EXTENT, 0, 0, StatusBadFormat},
        {sizeof(SvgfltOptions), 2, 0, 0, StatusBadFormat},
        {sizeof(SvgfltOptions), 0, 2, 0, StatusBadFormat},
        {sizeof(SvgfltOptions), 0, 0, 1, StatusBadFormat},  // an option this build lacks
    };
    for (const Case& c : cases) {
        SvgfltOptions options{};
        options.size = c.size;
        options.frame = c.frame;
        options.renderMode = c.renderMode;
        options.reserved[0] = c.reserved0;
        EXPECT_EQ(fltSetOptions(&options), c.status) << c.size << " " << c.frame << " " << c.renderMode;
    }
    // Null is a valid argument that restores the defaults, also after the refusals above.
    EXPECT_EQ(fltSetOptions(nullptr), StatusSuccess);
    SvgfltDocumentFrame frame{};
    // One byte short is refused in the same way as a null pointer.
    frame.size = sizeof(frame) - 1;
    EXPECT_EQ(fltGetDocumentFrame(&frame), StatusMissingArgument);
    EXPECT_EQ(fltGetDocumentFrame(nullptr), StatusMissingArgument);
}

TEST_F(OptionsTest, ThreadsKeepTheirOwnOptions) {
    DocumentFile document(Root("width=\"200\" height=\"100\" viewBox=\"0 0 100 100\""));
    ASSERT_EQ(SetFramedByDocument(), StatusSuccess);
    int32_t otherWidth = 0;
    // The new thread never sets options and must see the defaults, although this thread set the
    // document frame before starting it. Twenty rounds on each side give the calls a chance to
    // overlap.
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) otherWidth = Describe(document.path).info.width;
    });
    int32_t ownWidth = 0;
    for (int i = 0; i < 20; ++i) ownWidth = Describe(document.path).info.width;
    // otherWidth is written by the other thread, so it may be read only after the join.
    other.join();
    EXPECT_EQ(ownWidth, 200);
    EXPECT_EQ(otherWidth, 31);
}
