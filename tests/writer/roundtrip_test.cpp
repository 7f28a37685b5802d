// Round trips through renderers: what the writer saves must look like what
// it was given.
#include "writer/document.h"

#include "basalt.h"
#include "drawing_fixture.h"
#include "picture.h"
#include "test_support.h"
#include "writer_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace writer_test;
using svgflt_test::ReadFile;
using svgflt_test::Utf16;

// Closest matches still differ by anti-aliasing and, for text, by the two
// renderers' glyph placement.
constexpr double kMaxMeanDifference = 6.0;
// On the default grid of 96 x 96 = 9216 cells, this lets at most 368 cells change.
constexpr double kMaxChangedShare = 0.04;

// Each step runs only if the one before returned 1, so the result is the status of the first step
// that failed. Call it after the last object has been added.
int32_t FinishDrawing(VectorHandle* drawing) {
    int32_t status = TraceryFinishDrawing(drawing, nullptr);
    if (status == 1) status = TraceryResetViewState(drawing, nullptr);
    if (status == 1) status = TracerySetDefaultView(drawing, nullptr);
    return status;
}

// Reads width="W" height="H" from the saved root.
bool RootSize(const std::string& text, int* width, int* height) {
    // A search that starts at npos finds nothing, so one check after all three is enough. The
    // first width and height after the tag are taken, so the root must carry both itself. Parsing
    // stops at the closing quote, and fractions round up: 300.2 becomes 301.
    size_t root = text.find("<svg ");
    size_t w = text.find("width=\"", root);
    size_t h = text.find("height=\"", root);
    if (root == std::string::npos || w == std::string::npos || h == std::string::npos) return false;
    *width = static_cast<int>(std::ceil(std::stod(text.substr(w + 7))));
    *height = static_cast<int>(std::ceil(std::stod(text.substr(h + 8))));
    return *width > 0 && *height > 0;
}

TEST(RoundTrip, TheSavedDocumentLooksLikeThePaintedDrawing) {
    svgflt_test::ScratchFolder folderScratch("writer-round");
    const std::string folder = folderScratch.path();
    ASSERT_FALSE(folder.empty());
    ScopedDrawing drawing;
    ASSERT_EQ(drawing.status, 1);
    VectorHandle* d = drawing.get();
    // This rectangle encloses all the other shapes and so sets the crop in both pictures. Even its
    // pale fill counts as ink: the blue channel is 0xE0 = 224, which is 31 below white and over
    // the threshold of 24.
    ASSERT_EQ(AddRect(d, Point(0, 0), Point(300, -200), SolidPen(0x000000, 4), SolidBrush(0x00E0FFFF)), 1);
    ASSERT_EQ(AddRect(d, Point(20, -20), Point(120, -90), SolidPen(0x800000, 2), SolidBrush(0x000080FF)), 1);
    ASSERT_EQ(AddPolygon(d, {Point(150, -20), Point(280, -60), Point(170, -110)}, SolidPen(0x008000, 3),
                         SolidBrush(0x0000C000), TRACERY_FILL_EVENODD),
              1);
    // There is one type for each point. The three BEZIERTO points form a single cubic curve, two
    // controls and an end, and the close flag on the last point leads back to the start.
    ASSERT_EQ(AddPath(d, {Point(30, -180), Point(80, -110), Point(130, -200), Point(180, -150), Point(220, -150),
                          Point(260, -190)},
                      {TRACERY_PT_MOVETO, TRACERY_PT_BEZIERTO, TRACERY_PT_BEZIERTO, TRACERY_PT_BEZIERTO,
                       TRACERY_PT_LINETO, TRACERY_PT_LINETO | TRACERY_PT_CLOSE},
                      SolidPen(0xFF0000, 3), SolidBrush(0x00FFC0C0)),
              1);
    ASSERT_EQ(AddPolyline(d, PolylineObjectKind, {Point(10, -195), Point(150, -130), Point(290, -195)},
                          SolidPen(0x0000FF, 2, TRACERY_PEN_DASH)),
              1);
    auto ellipse = NewRecord<EllipseObject>(EllipseObjectKind);
    ellipse.centre = Point(240, -150);
    ellipse.pen = SolidPen(0x404040, 2);
    ellipse.brush = SolidBrush(0x00FF8080);
    ellipse.radiusX = 40;
    ellipse.radiusY = 25;
    ASSERT_EQ(TraceryAddObject(d, nullptr, EllipseObjectKind, &ellipse, nullptr), 1);
    ASSERT_EQ(FinishDrawing(d), 1);

    std::string path = folder + "/round.svg";
    FilterSaveRecord host{};
    host.kind = 1;
    std::u16string name = Utf16(path);
    ASSERT_EQ(svgflt_writer::SaveDrawing(d, name.c_str(), 0, &host, 96), 1);
    // The painter gets the size of the saved root, so both pictures have about the same resolution
    // and their edges blur alike when resampled.
    int width = 0, height = 0;
    ASSERT_TRUE(RootSize(ReadFile(path), &width, &height));

    std::string output;
    // Needs rsvg-convert on the path; if it is absent the command fails, and so does the test.
    ASSERT_EQ(RunCommand("rsvg-convert -o '" + path + ".png' '" + path + "'", &output), 0) << output;
    Picture saved, painted;
    std::string error;
    ASSERT_TRUE(LoadPicture(path + ".png", &saved, &error)) << error;
    // Painting comes after saving because it overwrites the view rectangle that FinishDrawing has
    // set up.
    ASSERT_TRUE(PaintDrawing(d, width, height, &painted));
    Difference difference = ComparePictures(painted, saved);
    EXPECT_LT(difference.meanAbsolute, kMaxMeanDifference) << Describe(difference);
    EXPECT_LT(difference.changedShare, kMaxChangedShare) << Describe(difference);
    // Printed on success too, so a slow drift towards the limits can be seen.
    std::printf("[ measure  ] writer against painter: %s\n", Describe(difference).c_str());
}

}  // namespace
