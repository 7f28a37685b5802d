/*
 * Checks the SVG text produced for single drawing objects, and below that the helpers behind it:
 * path commands, path output, Base64 and coordinate mapping. The object tests add records to a
 * drawing, enumerate it with WriteObject as the callback and compare what collects in an output
 * buffer. All of them share a context whose extent is 100 by 100, and since y grows upwards in the
 * drawing and downwards in SVG, a drawing y comes out as 100 - y. The helper tests call their
 * functions directly, without a drawing.
 */
#include "writer/objects.h"

#include "basalt.h"
#include "drawing_fixture.h"
#include "test_support.h"
#include "writer_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace svgflt_writer;
using writer_test::AddPath;
using writer_test::AddPolygon;
using writer_test::AddPolyline;
using writer_test::AddRect;
using writer_test::AddText;
using writer_test::NoBrush;
using writer_test::NoPen;
using writer_test::Point;
using writer_test::ScopedBuffer;
using writer_test::ScopedDrawing;
using writer_test::SolidBrush;
using writer_test::SolidPen;

// Writes every object of the drawing as a save of a drawing whose extent is
// (0, 0) to (100, 100) pixels would.
struct ObjectWriterTest : ::testing::Test {
    ScopedDrawing drawing;
    ScopedBuffer out;
    WriterContext context;

    // The context borrows the buffer owned by out, so both must live equally long; as members of
    // the fixture they do.
    void SetUp() override {
        ASSERT_EQ(drawing.status, 1);
        context.extentMin = Point(0, 0);
        context.extentMax = Point(100, 100);
        context.output = out.buffer;
    }
    // Clears the buffer first, so the result holds just this run, however often a test calls it.
    // WriteObject answers 1 to let the enumeration go on, which is why 1 is also expected at the
    // end.
    std::string WriteAll() {
        out.Clear();
        int32_t status = TraceryEnumObjects(drawing.get(), WriteObject, &context, 0);
        EXPECT_EQ(status, 1);
        return out.Text();
    }
};

TEST_F(ObjectWriterTest, RectanglesFromTheirMappedCorners) {
    // The corners are given in reverse to show that they are put in order: x runs from 0 to 10,
    // and y 20 becomes 100 - 20 = 80 for the top edge. In the colour value the low byte is red, so
    // 0x0000FF turns into #FF0000.
    ASSERT_EQ(AddRect(drawing.get(), Point(10, 20), Point(0, 0), SolidPen(0x000000), SolidBrush(0x0000FF)), 1);
    EXPECT_EQ(WriteAll(),
              "<rect x=\"0\" y=\"80\" width=\"10\" height=\"20\" fill=\"#FF0000\" stroke=\"#000000\" "
              "stroke-width=\"1\" />\r\n");
}

TEST_F(ObjectWriterTest, PolylinesAndPolygons) {
    // A line of one point has nothing to draw and is expected to leave no element; the output
    // below starts with the second polyline.
    ASSERT_EQ(AddPolyline(drawing.get(), PolylineObjectKind, {Point(3, 3)}, SolidPen(0)), 1);
    ASSERT_EQ(AddPolyline(drawing.get(), PolylineObjectKind, {Point(0, 0), Point(5, 5)}, SolidPen(0)), 1);
    ASSERT_EQ(AddPolygon(drawing.get(), {Point(0, 0), Point(10, 0), Point(5, 5)}, NoPen(), SolidBrush(0xFF),
                         TRACERY_FILL_EVENODD),
              1);
    EXPECT_EQ(WriteAll(),
              "<polyline points=\"0, 100, 5, 95\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" />\r\n"
              "<polygon points=\"0, 100, 10, 100, 5, 95\" fill=\"#FF0000\" fill-rule=\"evenodd\" "
              "stroke=\"none\" />\r\n");
}

TEST_F(ObjectWriterTest, PathCommandsFromPointTypes) {
    // The close bit comes together with a line type, so the last point yields both a line and a Z.
    ASSERT_EQ(AddPath(drawing.get(), {Point(0, 100), Point(10, 95), Point(20, 100)},
                      {TRACERY_PT_MOVETO, TRACERY_PT_LINETO, TRACERY_PT_LINETO | TRACERY_PT_CLOSE}, NoPen(),
                      SolidBrush(0)),
              1);
    EXPECT_EQ(WriteAll(), "<path d=\"M0,0 L10,5 L20,0 Z\" fill=\"#000000\" stroke=\"none\" />\r\n");
}

TEST_F(ObjectWriterTest, ABezierIsNeverFilled) {
    // A filled rectangle first: its fill must not leak into the curve.
    ASSERT_EQ(AddRect(drawing.get(), Point(0, 0), Point(1, 1), NoPen(), SolidBrush(0xFF)), 1);
    // Four points make one curve: the first is the start, the next three are the two controls and
    // the end.
    ASSERT_EQ(AddPolyline(drawing.get(), BezierObjectKind, {Point(0, 100), Point(10, 90), Point(20, 90), Point(30, 100)},
                          SolidPen(0x00FF00, 2)),
              1);
    std::string text = WriteAll();
    EXPECT_NE(text.find("<path d=\"M0,0 C10,10 20,10 30,0 \" fill=\"none\" stroke=\"#00FF00\" stroke-width=\"2\" />"),
              std::string::npos)
        << text;
}

TEST_F(ObjectWriterTest, TextIsEscapedBetweenItsTags) {
    // The flags select the anchor: 2 gives middle, and 0 in the second text gives start.
    ASSERT_EQ(AddText(drawing.get(), Point(10, 50), u"a<b & c", 12, u"Arial", 2, SolidBrush(0)), 1);
    ASSERT_EQ(AddText(drawing.get(), Point(0, 0), u"\u00E9t\u00E9 \u4E2D", 10, u"Liberation Sans", 0, SolidBrush(0)),
              1);
    EXPECT_EQ(WriteAll(),
              "<text x=\"10\" y=\"50\" font-family=\"Arial\" font-size=\"12\" font-weight=\"400\" fill=\"#000000\" "
              "stroke=\"none\" text-anchor=\"middle\" >a&lt;b &amp; c</text>\r\n"
              "<text x=\"0\" y=\"100\" font-family=\"Liberation Sans\" font-size=\"10\" font-weight=\"400\" "
              "fill=\"#000000\" stroke=\"none\" text-anchor=\"start\" >&#xE9;t&#xE9; &#x4E2D;</text>\r\n");
}

TEST_F(ObjectWriterTest, FontSizesAndRadiiFollowTheScale) {
    // Halves everything that is mapped, and font sizes and radii too, which are lengths and not
    // points.
    context.scale = 0.5;
    ASSERT_EQ(AddText(drawing.get(), Point(0, 100), u"x", 25.9, u"Arial", 0, SolidBrush(0)), 1);
    auto circle = writer_test::NewRecord<CircleObject>(CircleObjectKind);
    circle.centre = Point(50, 50);
    circle.pen = NoPen();
    circle.brush = NoBrush();
    // A negative radius counts by its size: 8 * 0.5 = 4. The centre maps to (100 - 50) * 0.5 = 25.
    circle.radius = -8;
    ASSERT_EQ(TraceryAddObject(drawing.get(), nullptr, CircleObjectKind, &circle, nullptr), 1);
    std::string text = WriteAll();
    // trunc(trunc(25.9) * 0.5) = 12
    EXPECT_NE(text.find("font-size=\"12\""), std::string::npos) << text;
    EXPECT_NE(text.find("<circle cx=\"25\" cy=\"25\" r=\"4\" fill=\"none\" stroke=\"none\" />"), std::string::npos)
        << text;
}

TEST_F(ObjectWriterTest, HiddenObjectsStayInTheDocumentUndrawn) {
    // The clip member flag adds display="none", while the rest of the element is written as usual.
    ASSERT_EQ(AddPath(drawing.get(), {Point(0, 0), Point(1, 1)}, {TRACERY_PT_MOVETO, TRACERY_PT_LINETO}, SolidPen(0),
                      NoBrush(), TRACERY_FLAG_CLIP_MEMBER),
              1);
    EXPECT_EQ(WriteAll(),
              "<path display=\"none\" d=\"M0,100 L1,99 \" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\" />\r\n");
}

TEST_F(ObjectWriterTest, KindsWithoutAnElementWriteNothing) {
    ObjectRef reference{};
    reference.size = sizeof reference;
    for (uint32_t kind : {0u, 16u, 17u, 20u, 99u}) {
        reference.kind = kind;
        // Called directly, without a stored object behind the reference. The answer has to be 1,
        // or one such object would end the enumeration and drop those after it.
        EXPECT_EQ(WriteObject(drawing.get(), &reference, &context), 1) << kind;
    }
    EXPECT_EQ(out.Text(), "");
}

TEST_F(ObjectWriterTest, AFailingCopyIsAnswered) {
    ObjectRef reference{};
    reference.size = sizeof reference;
    reference.kind = RectObjectKind;
    // The drawing is empty, so no object has this id and fetching it fails before any text is
    // written.
    reference.id = 12345;
    EXPECT_NE(WriteObject(drawing.get(), &reference, &context), 1);
    EXPECT_EQ(out.Text(), "");
}

TEST_F(ObjectWriterTest, OutlineKindsBecomePaths) {
    auto arc = writer_test::NewRecord<ClosedArcObject>(PieObjectKind);
    arc.centre = Point(50, 50);
    arc.pen = SolidPen(0);
    arc.brush = SolidBrush(0xFF);
    arc.radiusX = 10;
    arc.radiusY = 10;
    arc.startAngle = 0;
    arc.sweepAngle = 90;
    ASSERT_EQ(TraceryAddObject(drawing.get(), nullptr, PieObjectKind, &arc, nullptr), 1);
    std::vector<VectorPoint> points = {Point(0, 0), Point(1, 1), Point(2, 1), Point(3, 0)};
    auto curve = writer_test::NewRecord<PolyBezierObject>(PolyBezierObjectKind);
    curve.points = points.data();
    curve.count = 4;
    curve.pen = SolidPen(0x00FF00);
    ASSERT_EQ(TraceryAddObject(drawing.get(), nullptr, PolyBezierObjectKind, &curve, nullptr), 1);
    std::string text = WriteAll();
    // Matches at position 0 only, so it tests how the text begins. The quarter circle runs from
    // (60, 50) to (50, 40) after the flip; its control points lie 10 * 0.55228 = 5.5228 from the
    // ends, giving 50 - 5.5228 = 44.4772 and 50 + 5.5228 = 55.5228.
    EXPECT_EQ(text.rfind("<path d=\"M50,50 L60,50 C60,44.4772 55.5228,40 50,40 Z\" ", 0), 0u) << text;
    EXPECT_NE(text.find("Z\" fill=\"#FF0000\" stroke=\"#000000\""), std::string::npos) << text;
    // The curve follows a red pie and must not take over its fill.
    EXPECT_NE(text.find("<path d=\"M0,100 C1,99 2,99 3,100 \" fill=\"none\" stroke=\"#00FF00\""), std::string::npos)
        << text;
}

TEST_F(ObjectWriterTest, RunningOutOfMemoryLeavesNothingBehind) {
    ASSERT_EQ(AddPath(drawing.get(), {Point(0, 0), Point(1, 1), Point(2, 2), Point(3, 3)},
                      {TRACERY_PT_MOVETO, TRACERY_PT_BEZIERTO, TRACERY_PT_BEZIERTO, TRACERY_PT_BEZIERTO}, SolidPen(0),
                      NoBrush()),
              1);
    svgflt_test::AllocationSweep sweep;
    // Runs before each attempt. Text left by an earlier successful run would otherwise look like
    // output of a failed one.
    sweep.setUp = [&] { out.Clear(); };
    sweep.call = [&] { return TraceryEnumObjects(drawing.get(), WriteObject, &context, 0); };
    // Some allocations the writer can do without; a run that fails writes
    // nothing.
    sweep.answers = {StatusSuccess, StatusNoMemory};
    sweep.check = [&](size_t, int32_t status) {
        if (status != StatusSuccess) {
            EXPECT_EQ(out.Text(), "");
        }
    };
    svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
}

// The point types given as input and the command codes expected from them.
struct CommandCase {
    const char* name;
    std::vector<uint8_t> types;
    std::vector<uint8_t> codes;
};

TEST(PathCommands, FromPointTypes) {
    const uint8_t M = TRACERY_PT_MOVETO, L = TRACERY_PT_LINETO, C = TRACERY_PT_BEZIERTO, Z = TRACERY_PT_CLOSE;
    // Three curve points collapse into one cubic command, and the close bit counts only on the
    // last of them. Input that cannot be continued ends the path at the last complete command:
    // after move and line, two curve points are too few and are dropped, and an unknown type
    // discards what follows it.
    const CommandCase cases[] = {
        {"move, line, closing line", {M, L, L | Z}, {kMove, kLine, kLine, kClose}},
        {"curve closed on its end point", {M, C, C, C | Z}, {kMove, kCubic, kClose}},
        {"close bit on a control point is not the end", {M, C | Z, C, C}, {kMove, kCubic}},
        {"curve without its three points stops the path", {M, L, C, C}, {kMove, kLine}},
        {"type without move, line or curve bits", {M, 0, L}, {kMove, kLine}},
        {"two figures", {M, L | Z, M, L}, {kMove, kLine, kClose, kMove, kLine}},
    };
    for (const CommandCase& c : cases) {
        std::vector<VectorPoint> points(c.types.size());
        for (size_t i = 0; i < points.size(); ++i) points[i] = Point(static_cast<double>(i), 0);
        PathCommands commands;
        // The answer is 1 for the shortened paths as well; stopping early is not an error.
        ASSERT_EQ(CommandsFromPointTypes(points.data(), c.types.data(), static_cast<uint32_t>(c.types.size()),
                                         &commands),
                  1);
        EXPECT_EQ(std::vector<uint8_t>(commands.codes, commands.codes + commands.codeCount), c.codes) << c.name;
        ReleasePathCommands(&commands);
    }
}

TEST(PathCommands, WritePathForms) {
    // Commands use up pairs from the front: one for a move or line, two for a quadratic, three for
    // a cubic, none for a close. Move and cubic therefore take 0,0 and then 10,5 1,2 3,4.
    const double pairs[] = {0, 0, 10, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Left as constructed, both styles are written as "none".
    StrokeStyle stroke;
    FillStyle fill;
    struct Case {
        std::vector<uint8_t> codes;
        const char* d;
    };
    const Case cases[] = {
        {{kMove, kLine}, "M0,0 L10,5 "},
        {{kMove, kLine, kClose}, "M0,0 L10,5 Z"},
        {{kMove, kCubic}, "M0,0 C10,5 1,2 3,4 "},
        {{kMove, kQuadratic}, "M0,0 Q10,5 1,2 "},
    };
    for (const Case& c : cases) {
        ScopedBuffer out;
        EXPECT_EQ(WritePath(out.buffer, pairs, c.codes.data(), static_cast<uint32_t>(c.codes.size()), &fill, stroke), 1);
        EXPECT_EQ(out.Text(), std::string("<path d=\"") + c.d + "\" fill=\"none\" stroke=\"none\" />\r\n");
    }
    ScopedBuffer out;
    // A code outside the known set is refused with a status instead of being skipped.
    const uint8_t unknown[] = {kMove, 9};
    EXPECT_EQ(WritePath(out.buffer, pairs, unknown, 2, nullptr, stroke), StatusMissingArgument);
}

TEST(Base64, StandardAlphabetWithPadding) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // Covers each remainder of the length by three. The bytes 0xFF 0xFE 0xFD split into 63, 63,
    // 59, 61, which is "//79", and would go wrong if bytes were read as signed. The zero bytes
    // need an explicit length, as the literal would otherwise end at the first.
    const Case cases[] = {
        {"", ""},       {"A", "QQ=="},     {"AB", "QUI="},         {"ABC", "QUJD"},
        {"ABCD", "QUJDRA=="}, {"\xFF\xFE\xFD", "//79"}, {std::string("\0\0\0\x3E", 4), "AAAAPg=="},
    };
    for (const Case& c : cases) {
        char* text = nullptr;
        size_t length = 0;
        ASSERT_EQ(EncodeBase64(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &text, &length), 1);
        EXPECT_EQ(std::string(text, length), c.text);
        EXPECT_EQ(text[length], '\0');
        // Four characters for each started group of three bytes, without the terminator: 4 bytes
        // give (4 + 2) / 3 * 4 = 8.
        EXPECT_EQ(length, (c.bytes.size() + 2) / 3 * 4);
        BASALT_FREE(text);
    }
    char* text = nullptr;
    size_t length = 0;
    BasaltFailAllocationAt(1);
    EXPECT_EQ(EncodeBase64(reinterpret_cast<const uint8_t*>("ABC"), 3, &text, &length), StatusNoMemory);
    // A failed call leaves the pointer null, so the caller has nothing to release.
    EXPECT_EQ(text, nullptr);
}

TEST(Mapping, UnitsScaleAndShift) {
    struct UnitCase {
        uint32_t code;
        double factor;
    };
    // Pixels per unit at a resolution of 96: code 1 is 12 * 96 = 1152 and code 2 is 36 * 96 =
    // 3456. The unknown code 77 falls back to a factor of 1.
    const UnitCase units[] = {{0, 96},          {1, 1152},       {2, 3456},        {3, 6082560},
                              {4, 96 / 25400.0}, {5, 96 / 25.4}, {6, 96 / 2.54},   {7, 96000 / 25.4},
                              {8, 96e6 / 25.4}, {9, 20},         {10, 1},          {77, 1}};
    for (const UnitCase& u : units) EXPECT_DOUBLE_EQ(UnitsToPixels(u.code, 96), u.factor) << u.code;

    // Wider than 870 is scaled down, 870 / 2000 = 0.435. A smaller drawing is not enlarged, and an
    // empty extent gives 1 instead of dividing by zero.
    EXPECT_DOUBLE_EQ(ScaleForExtent(Point(0, 0), Point(2000, 100)), 0.435);
    EXPECT_DOUBLE_EQ(ScaleForExtent(Point(0, 0), Point(500, 300)), 1);
    EXPECT_DOUBLE_EQ(ScaleForExtent(Point(0, 0), Point(0, 0)), 1);

    WriterContext context;
    context.extentMax = Point(100, 100);
    VectorPoint points[] = {Point(-50, 100), Point(50, 0)};
    // The negative left edge is moved to 0, so x -50 becomes 0 and 50 becomes 100.
    context.extentMin = Point(-50, 0);
    MapPoints(context, points, 2);
    EXPECT_DOUBLE_EQ(points[0].x, 0);
    EXPECT_DOUBLE_EQ(points[0].y, 0);
    EXPECT_DOUBLE_EQ(points[1].x, 100);
    EXPECT_DOUBLE_EQ(points[1].y, 100);

    VectorPoint unshifted[] = {Point(60, 100)};
    // A positive left edge causes no shift: 60 * 20 * 0.5 = 600. The extent is in pixels, so y is
    // (2000 - 100 * 20) * 0.5 = 0.
    context.extentMin = Point(50, 0);
    context.pixelsPerUnit = 20;
    context.extentMax = Point(2000, 2000);
    context.scale = 0.5;
    MapPoints(context, unshifted, 1);
    EXPECT_DOUBLE_EQ(unshifted[0].x, 600);
    EXPECT_DOUBLE_EQ(unshifted[0].y, 0);
    // Both coordinates map to about 0.000001 and must snap to exactly 0, which is why the checks
    // below compare without tolerance.
    VectorPoint dust[] = {Point(0.0000001, 2000 / 20.0 - 0.0000001)};
    MapPoints(context, dust, 1);
    EXPECT_EQ(dust[0].x, 0);
    EXPECT_EQ(dust[0].y, 0);
}

}  // namespace
