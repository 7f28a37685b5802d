// Painting of shapes, pens, brushes, clips, rasters and the view, checked at
// sample pixels of drawings made through the library's own API.
#include "records_fixture.h"
#include "test_support.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

using namespace fixture;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// A bitmap filled white, read back as 0x00BBGGRR.
struct Canvas {
    BitmapHandle bitmap;
    Canvas(int width, int height, int bits = 24) {
        std::memset(&bitmap, 0, sizeof(bitmap));
        EXPECT_EQ(BasaltInitBitmap(&bitmap, 284, width, height, bits), 1);
        EXPECT_EQ(BasaltAllocBitmap(&bitmap, 1), 1);
        EXPECT_EQ(BasaltFillBitmap(&bitmap, kWhite), 1);
    }
    ~Canvas() { BasaltFreeBitmap(&bitmap); }
    const uint8_t* Pixel(int x, int y) const {
        return bitmap.pixels + size_t(y) * bitmap.bytesPerRow + size_t(x) * (bitmap.bitsPerPixel / 8);
    }
    uint32_t At(int x, int y) const {
        const uint8_t* p = Pixel(x, y);
        return uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
    }
};

// Closes the drawing, then fixes its extent so that one drawing unit is one
// pixel: drawing (x, y) lands on pixel (x, 100 - y) of a 100 x 100 canvas.
void FixExtent(VectorHandle* drawing, double x1, double y1, double x2, double y2) {
    ASSERT_EQ(TraceryFinishDrawing(drawing, nullptr), 1);
    ASSERT_EQ(TraceryResetViewState(drawing, nullptr), 1);
    ASSERT_EQ(TracerySetDefaultView(drawing, nullptr), 1);
    drawing->extentMin = P(x1, y1);
    drawing->extentMax = P(x2, y2);
}

void SetView(VectorHandle* drawing, const Canvas& canvas) {
    drawing->viewLeft = 0;
    drawing->viewTop = 0;
    drawing->viewRight = int32_t(canvas.bitmap.width);
    drawing->viewBottom = int32_t(canvas.bitmap.height);
}

int32_t PaintInto(VectorHandle* drawing, Canvas& canvas) {
    SetView(drawing, canvas);
    BasaltDeviceContext* dc = BasaltCreateBitmapDC(&canvas.bitmap);
    EXPECT_NE(dc, nullptr);
    int32_t status = TraceryPaint(dc, drawing, 1);
    BasaltDeleteBitmapDC(dc);
    return status;
}

void Paint100(VectorHandle* drawing, Canvas& canvas) {
    FixExtent(drawing, 0, 0, 100, 100);
    ASSERT_EQ(PaintInto(drawing, canvas), 1);
}

RectObject FilledRect(double x1, double y1, double x2, double y2, uint32_t colour) {
    auto rect = Rect(x1, y1, x2, y2);
    rect.pen = Pen(1, TRACERY_PEN_NULL);
    rect.brush = Brush(colour);
    return rect;
}

LineObject Line(double x1, double y1, double x2, double y2, VectorPen pen) {
    auto line = Prepared<LineObject>(LineObjectKind);
    line.start = P(x1, y1);
    line.end = P(x2, y2);
    line.pen = pen;
    return line;
}

void AddClipMember(VectorHandle* drawing, const std::vector<VectorPoint>& corners, uint32_t mode) {
    DrawingState state{};
    ASSERT_EQ(TraceryGetState(drawing, &state), 1);
    state.clipMode = mode;
    ASSERT_EQ(TracerySetState(drawing, &state), 1);
    auto path = Prepared<PathObject>(PathObjectKind);
    path.header.flags |= TRACERY_FLAG_CLIP_MEMBER;
    std::vector<VectorPoint> points = corners;
    std::vector<uint8_t> types(points.size(), TRACERY_PT_LINETO);
    if (!types.empty()) {
        types.front() = TRACERY_PT_MOVETO;
        types.back() |= TRACERY_PT_CLOSE;
    }
    path.points = points.data();
    path.types = types.data();
    path.count = uint32_t(points.size());
    path.pen = Pen(1, TRACERY_PEN_NULL);
    path.brush = Brush(0, TRACERY_BRUSH_NULL);
    Add(drawing, PathObjectKind, &path);
}

std::vector<VectorPoint> Square(double x1, double y1, double x2, double y2) {
    return {P(x1, y1), P(x2, y1), P(x2, y2), P(x1, y2)};
}

}  // namespace

TEST(PaintView, OneScaleCentredYDownAndPanShifts) {
    Drawing drawing;
    auto rect = FilledRect(0, 0, 10, 10, kRed);
    Add(drawing.get(), RectObjectKind, &rect);
    FixExtent(drawing.get(), 0, 0, 100, 50);  // half as tall as wide: centred with 25 pixels above
    {
        Canvas canvas(100, 100);
        ASSERT_EQ(PaintInto(drawing.get(), canvas), 1);
        EXPECT_EQ(canvas.At(5, 70), kRed);   // drawing y 0..10 is device rows 65..75
        EXPECT_EQ(canvas.At(5, 60), kWhite);
        EXPECT_EQ(canvas.At(5, 80), kWhite);
        EXPECT_EQ(canvas.At(15, 70), kWhite);
    }
    TraceryPan pan{10, -20};
    ASSERT_EQ(TracerySetPan(drawing.get(), &pan), 1);
    Canvas panned(100, 100);
    ASSERT_EQ(PaintInto(drawing.get(), panned), 1);
    EXPECT_EQ(panned.At(15, 50), kRed);
    EXPECT_EQ(panned.At(5, 70), kWhite);
}

// Objects are measured before painting and those that cannot reach the
// picture are skipped; what reaches it, if only by a miter or by straddling
// the edge, still paints.
TEST(PaintView, ObjectsOutsideThePictureAreSkippedButWhatReachesItPaints) {
    Drawing drawing;
    auto outside = FilledRect(-60, 40, -20, 60, kBlue);
    Add(drawing.get(), RectObjectKind, &outside);
    auto straddling = FilledRect(-10, 10, 10, 20, kRed);
    Add(drawing.get(), RectObjectKind, &straddling);
    // A sharp turn at x = -5: the outline and half the pen end at x = -3, the
    // miter's tip reaches past x = 6.
    std::vector<VectorPoint> points = {P(-33, 45), P(-5, 50), P(-33, 55)};
    auto turn = Prepared<PolylineObject>(PolylineObjectKind);
    turn.points = points.data();
    turn.count = uint32_t(points.size());
    turn.pen = Pen(4, TRACERY_PEN_SOLID | TRACERY_PEN_JOIN_MITER, kGreen);
    Add(drawing.get(), PolylineObjectKind, &turn);
    Canvas canvas(100, 100);
    Paint100(drawing.get(), canvas);
    EXPECT_EQ(canvas.At(5, 85), kRed);    // the part of the straddling rectangle inside
    EXPECT_NE(canvas.At(2, 50), kWhite);  // the miter's tip
    EXPECT_EQ(canvas.At(2, 45), kWhite);
}

TEST(PaintView, EmptyExtentPaintsNoObjectsButTheBackground) {
    Drawing drawing;
    auto rect = FilledRect(0, 0, 10, 10, kRed);
    Add(drawing.get(), RectObjectKind, &rect);
    FixExtent(drawing.get(), 5, 5, 5, 5);
    Canvas canvas(20, 20);
    ASSERT_EQ(PaintInto(drawing.get(), canvas), 1);
    EXPECT_EQ(canvas.At(10, 10), kWhite);
    ASSERT_EQ(TracerySetBackground(drawing.get(), kGreen), 1);
    ASSERT_EQ(PaintInto(drawing.get(), canvas), 1);
    EXPECT_EQ(canvas.At(10, 10), kGreen);
}

TEST(PaintShapes, FillInsideStrokeCentredOnTheEdge) {
    Drawing drawing;
    auto rect = Rect(20, 20, 80, 80);
    rect.pen = Pen(4, TRACERY_PEN_SOLID, kRed);
    rect.brush = Brush(kGreen);
    Add(drawing.get(), RectObjectKind, &rect);
    Canvas canvas(100, 100);
    Paint100(drawing.get(), canvas);
    EXPECT_EQ(canvas.At(50, 50), kGreen);
    EXPECT_EQ(canvas.At(10, 50), kWhite);
    EXPECT_EQ(canvas.At(18, 50), kRed);  // the 4-unit pen covers x 18 to 22
    EXPECT_EQ(canvas.At(21, 50), kRed);
    EXPECT_EQ(canvas.At(23, 50), kGreen);
    EXPECT_EQ(canvas.At(17, 50), kWhite);
}

TEST(PaintShapes, EveryGeometryKindLandsWhereItsRecordSays) {
    Drawing drawing;
    auto circle = Circle(25, 75, 10);
    circle.brush = Brush(kRed);
    Add(drawing.get(), CircleObjectKind, &circle);
    auto ellipse = Ellipse(75, 75, 20, 5);
    ellipse.brush = Brush(kBlue);
    Add(drawing.get(), EllipseObjectKind, &ellipse);
    // A closed triangle as a path: move, line, line with the close bit.
    std::vector<VectorPoint> triangle = {P(10, 10), P(40, 10), P(10, 40)};
    std::vector<uint8_t> types = {TRACERY_PT_MOVETO, TRACERY_PT_LINETO, TRACERY_PT_LINETO | TRACERY_PT_CLOSE};
    auto path = Prepared<PathObject>(PathObjectKind);
    path.points = triangle.data();
    path.types = types.data();
    path.count = 3;
    path.pen = Pen(1, TRACERY_PEN_NULL);
    path.brush = Brush(kGreen);
    Add(drawing.get(), PathObjectKind, &path);
    // A Bezier from (60, 10) to (90, 10) bulging up to y = 25 at its middle.
    std::vector<VectorPoint> curve = {P(60, 10), P(60, 30), P(90, 30), P(90, 10)};
    auto bezier = Prepared<BezierObject>(BezierObjectKind);
    bezier.points = curve.data();
    bezier.count = 4;
    bezier.pen = Pen(3, TRACERY_PEN_SOLID, kRed);
    Add(drawing.get(), BezierObjectKind, &bezier);
    auto point = Prepared<PointObject>(PointObjectKind);
    point.point = P(50, 50);
    point.pen = Pen(4, TRACERY_PEN_SOLID, kBlue);
    Add(drawing.get(), PointObjectKind, &point);
    Canvas canvas(100, 100);
    Paint100(drawing.get(), canvas);

    EXPECT_EQ(canvas.At(25, 25), kRed);     // circle centre
    EXPECT_EQ(canvas.At(25, 37), kWhite);   // beyond its radius
    EXPECT_EQ(canvas.At(90, 25), kBlue);    // inside the flat ellipse
    EXPECT_EQ(canvas.At(75, 33), kWhite);   // above its y radius
    EXPECT_EQ(canvas.At(15, 85), kGreen);   // inside the triangle
    EXPECT_EQ(canvas.At(35, 65), kWhite);   // beyond its hypotenuse
    EXPECT_EQ(canvas.At(75, 100 - 25), kRed);  // the curve's top
    EXPECT_EQ(canvas.At(75, 100 - 15), kWhite);  // not filled below it
    EXPECT_EQ(canvas.At(50, 50), kBlue);    // the point, as wide as its pen
}

TEST(PaintShapes, CurvedKindsPaintTheirOutline) {
    Drawing drawing;
    // A pie of a quarter turn from 0 degrees: the upper right quarter (y up).
    auto pie = Prepared<ClosedArcObject>(PieObjectKind);
    pie.centre = P(50, 50);
    pie.pen = Pen(1, TRACERY_PEN_NULL);
    pie.brush = Brush(kGreen);
    pie.radiusX = pie.radiusY = 40;
    pie.startAngle = 0;
    pie.sweepAngle = 90;
    Add(drawing.get(), PieObjectKind, &pie);
    // An open arc has no brush: only its pen, along the lower half.
    auto arc = Prepared<ArcObject>(OpenArcObjectKind);
    arc.centre = P(50, 50);
    arc.pen = Pen(4, TRACERY_PEN_SOLID, kRed);
    arc.radiusX = arc.radiusY = 30;
    arc.startAngle = 180;
    arc.sweepAngle = 180;
    Add(drawing.get(), OpenArcObjectKind, &arc);
    Canvas canvas(100, 100);
    Paint100(drawing.get(), canvas);
    EXPECT_EQ(canvas.At(70, 30), kGreen);   // upper right
    EXPECT_EQ(canvas.At(30, 30), kWhite);   // upper left
    EXPECT_EQ(canvas.At(50, 80), kRed);     // the arc's lowest point
    EXPECT_EQ(canvas.At(50, 70), kWhite);   // not filled inside it
}

TEST(PaintShapes, FillModeAndFillRuleDecideTheHole) {
    // Outer and inner squares traced the same way round: the inner one is a
    // hole under even-odd only. A polygon carries the rule in its record, a
    // path beside it.
    std::vector<VectorPoint> points = {P(10, 10), P(90, 10), P(90, 90), P(10, 90), P(10, 10),
                                       P(30, 30), P(70, 30), P(70, 70), P(30, 70), P(30, 30)};
    std::vector<uint8_t> types = {TRACERY_PT_MOVETO, TRACERY_PT_LINETO, TRACERY_PT_LINETO, TRACERY_PT_LINETO,
                                  TRACERY_PT_LINETO | TRACERY_PT_CLOSE, TRACERY_PT_MOVETO, TRACERY_PT_LINETO,
                                  TRACERY_PT_LINETO, TRACERY_PT_LINETO, TRACERY_PT_LINETO | TRACERY_PT_CLOSE};
    struct Case {
        uint32_t kind;
        uint32_t rule;
        uint32_t centre;
    };
    for (Case c : {Case{PolygonObjectKind, TRACERY_FILL_EVENODD, kWhite},
                   Case{PolygonObjectKind, TRACERY_FILL_NONZERO, kRed}, Case{PathObjectKind, 0, kRed},
                   Case{PathObjectKind, TRACERY_FILL_EVENODD, kWhite},
                   Case{PathObjectKind, TRACERY_FILL_NONZERO, kRed}}) {
        Drawing drawing;
        ObjectRef added{};
        if (c.kind == PolygonObjectKind) {
            auto polygon = Prepared<PolygonObject>(PolygonObjectKind);
            polygon.points = points.data();
            polygon.count = uint32_t(points.size());
            polygon.pen = Pen(1, TRACERY_PEN_NULL);
            polygon.brush = Brush(kRed);
            polygon.fillMode = c.rule;
            added = Add(drawing.get(), PolygonObjectKind, &polygon);
        } else {
            auto path = Prepared<PathObject>(PathObjectKind);
            path.points = points.data();
            path.types = types.data();
            path.count = uint32_t(points.size());
            path.pen = Pen(1, TRACERY_PEN_NULL);
            path.brush = Brush(kRed);
            added = Add(drawing.get(), PathObjectKind, &path);
            uint32_t rule = 0;
            ASSERT_EQ(TraceryGetObjectFillRule(drawing.get(), &added, &rule), 1);
            EXPECT_EQ(rule, TRACERY_FILL_NONZERO) << "the rule a path starts with";
            if (c.rule) {
                ASSERT_EQ(TracerySetObjectFillRule(drawing.get(), &added, c.rule), 1);
            }
        }
        Canvas canvas(100, 100);
        Paint100(drawing.get(), canvas);
        EXPECT_EQ(canvas.At(50, 50), c.centre) << "kind " << c.kind << ", rule " << c.rule;
        EXPECT_EQ(canvas.At(20, 50), kRed) << "kind " << c.kind << ", rule " << c.rule;
        EXPECT_EQ(TracerySetObjectFillRule(drawing.get(), &added, 3), -9);
    }
}

// The lengths of the first dashes and gaps along row 50, from the first
// painted pixel on.
std::vector<int> Runs(const Canvas& canvas, size_t count) {
    std::vector<int> runs;
    int x = 0;
    while (x < 100 && canvas.At(x, 50) == kWhite) ++x;
    while (x < 100 && runs.size() < count) {
        const bool painted = canvas.At(x, 50) != kWhite;
        int length = 0;
        while (x < 100 && (canvas.At(x, 50) != kWhite) == painted) ++x, ++length;
        runs.push_back(length);
    }
    return runs;
}

TEST(PaintPens, DashesGrowWithTheWidthAndKeepTheirGapsWhateverTheCap) {
    struct Case {
        uint32_t style;
        int32_t width;
        std::vector<int> runs;  // dash, gap, dash, gap
    };
    const Case cases[] = {
        {TRACERY_PEN_DASH | TRACERY_PEN_CAP_FLAT, 2, {9, 3, 9, 3}},  // a unit is never below 3 pixels
        {TRACERY_PEN_DASH | TRACERY_PEN_CAP_FLAT, 6, {18, 6, 18, 6}},
        {TRACERY_PEN_DASH | TRACERY_PEN_CAP_SQUARE, 6, {18, 6, 18, 6}},
        {TRACERY_PEN_DOT | TRACERY_PEN_CAP_FLAT, 4, {4, 4, 4, 4}},
        {TRACERY_PEN_DASHDOT | TRACERY_PEN_CAP_FLAT, 4, {12, 4, 4, 4}},
        {TRACERY_PEN_DASHDOT | TRACERY_PEN_CAP_SQUARE, 4, {12, 4, 4, 4}},  // the dot is all cap
        {TRACERY_PEN_DASHDOTDOT | TRACERY_PEN_CAP_SQUARE, 4, {12, 4, 4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        Drawing drawing;
        auto line = Line(20, 50, 100, 50, Pen(c.width, c.style, 0));
        Add(drawing.get(), LineObjectKind, &line);
        Canvas canvas(100, 100);
        Paint100(drawing.get(), canvas);
        // Square caps start half the width before the line's start.
        const int reach = (c.style & TRACERY_PEN_CAP_MASK) == TRACERY_PEN_CAP_SQUARE ? c.width / 2 : 0;
        EXPECT_NE(canvas.At(20 - reach, 50), kWhite);
        EXPECT_EQ(canvas.At(20 - reach - 1, 50), kWhite);
        const std::vector<int> runs = Runs(canvas, c.runs.size());
        ASSERT_EQ(runs.size(), c.runs.size()) << "style " << c.style;
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_NEAR(runs[i], c.runs[i], 1) << "style " << c.style << " width " << c.width << " run " << i;
    }
}

TEST(PaintPens, CapsReachPastTheEndsAndANullPenDrawsNothing) {
    struct Case {
        uint32_t style;
        bool pastEnd;   // (83, 50): 3 beyond the end on the centre line
        bool corner;    // (84, 46): inside a square cap, outside a round one
    };
    const Case cases[] = {
        {TRACERY_PEN_CAP_FLAT, false, false},
        {TRACERY_PEN_CAP_SQUARE, true, true},
        {TRACERY_PEN_CAP_ROUND, true, false},
        {TRACERY_PEN_NULL | TRACERY_PEN_CAP_SQUARE, false, false},
    };
    for (const Case& c : cases) {
        Drawing drawing;
        auto line = Line(20, 50, 80, 50, Pen(10, c.style, kBlue));
        Add(drawing.get(), LineObjectKind, &line);
        Canvas canvas(100, 100);
        Paint100(drawing.get(), canvas);
        EXPECT_EQ(canvas.At(83, 50) == kBlue, c.pastEnd) << "style " << c.style;
        EXPECT_EQ(canvas.At(84, 46) == kBlue, c.corner) << "style " << c.style;
        EXPECT_EQ(canvas.At(50, 50) == kBlue, (c.style & TRACERY_PEN_STYLE_MASK) != TRACERY_PEN_NULL);
    }
}

TEST(PaintBrushes, HatchesDrawDeviceLinesAndLeaveWhatIsUnderneath) {
    // The 8-pixel tile repeats from the bitmap's corner: horizontal lines on
    // rows 4, 12, ..., vertical ones on columns 4, 12, ..., diagonals where
    // x = y or x = 7 - y within the tile.
    struct Case {
        uint64_t hatch;
        int onX, onY, offX, offY;
    };
    const Case cases[] = {
        {TRACERY_HATCH_HORIZONTAL, 41, 44, 41, 45},
        {TRACERY_HATCH_VERTICAL, 44, 41, 45, 41},
        {TRACERY_HATCH_FDIAGONAL, 42, 42, 42, 43},
        {TRACERY_HATCH_BDIAGONAL, 42, 45, 42, 42},
        {TRACERY_HATCH_CROSS, 44, 41, 42, 42},
        {TRACERY_HATCH_DIAGCROSS, 43, 44, 42, 44},
    };
    for (const Case& c : cases) {
        Drawing drawing;
        auto under = FilledRect(0, 0, 100, 100, kBlue);
        Add(drawing.get(), RectObjectKind, &under);
        auto hatched = FilledRect(10, 10, 90, 90, kRed);
        hatched.brush.plain.style = TRACERY_BRUSH_HATCHED;
        hatched.brush.plain.hatch = c.hatch;
        Add(drawing.get(), RectObjectKind, &hatched);
        Canvas canvas(100, 100);
        Paint100(drawing.get(), canvas);
        EXPECT_EQ(canvas.At(c.onX, c.onY), kRed) << "hatch " << c.hatch;
        EXPECT_EQ(canvas.At(c.offX, c.offY), kBlue) << "hatch " << c.hatch;
        EXPECT_EQ(canvas.At(4, 4), kBlue) << "hatch " << c.hatch;  // outside the rectangle
    }
}

VectorBrush Blend(uint32_t first, uint32_t second, uint32_t code) {
    VectorBrush brush = Brush(0);
    brush.blend.size = TRACERY_BRUSH_BLEND_SIZE;
    brush.blend.form = 2;
    brush.blend.firstColor = first;
    brush.blend.secondColor = second;
    brush.blend.level = 255;
    brush.blend.pattern = code;
    return brush;
}

// How far a pixel is from red (0) toward blue (1).
double BlueShare(uint32_t colour) {
    const double red = colour & 0xFF, blue = (colour >> 16) & 0xFF;
    return blue / (red + blue);
}

TEST(PaintBrushes, StraightBlendsRunFromTheFirstColourToTheSecond) {
    // Device points (in the 100 x 100 box) where each code starts and ends.
    struct Case {
        uint32_t code;
        int startX, startY, endX, endY;
    };
    const Case cases[] = {
        {0, 2, 50, 97, 50}, {1, 97, 50, 2, 50}, {2, 50, 2, 50, 97}, {3, 50, 97, 50, 2},
        {4, 2, 2, 97, 97},  {5, 2, 97, 97, 2},  {6, 97, 2, 2, 97},  {7, 97, 97, 2, 2},
    };
    for (const Case& c : cases) {
        Drawing drawing;
        auto rect = FilledRect(0, 0, 100, 100, 0);
        rect.brush = Blend(kRed, kBlue, c.code);
        Add(drawing.get(), RectObjectKind, &rect);
        Canvas canvas(100, 100);
        Paint100(drawing.get(), canvas);
        EXPECT_LT(BlueShare(canvas.At(c.startX, c.startY)), 0.1) << "code " << c.code;
        EXPECT_GT(BlueShare(canvas.At(c.endX, c.endY)), 0.9) << "code " << c.code;
        EXPECT_NEAR(BlueShare(canvas.At(50, 50)), 0.5, 0.06) << "code " << c.code;
    }
}

TEST(PaintBrushes, CentredBlends) {
    struct Case {
        uint32_t code;
        double centre, nearRim, corner;  // blue share at (50, 50), (50, 3), (0, 0)
    };
    // 30: first colour at the centre, second on the inscribed ellipse.
    // 29: second colour over the inscribed ellipse, the first toward the corners.
    const Case cases[] = {{30, 0.0, 0.94, 1.0}, {29, 1.0, 1.0, 0.0}};
    for (const Case& c : cases) {
        Drawing drawing;
        auto rect = FilledRect(0, 0, 100, 100, 0);
        rect.brush = Blend(kRed, kBlue, c.code);
        Add(drawing.get(), RectObjectKind, &rect);
        Canvas canvas(100, 100);
        Paint100(drawing.get(), canvas);
        EXPECT_NEAR(BlueShare(canvas.At(50, 50)), c.centre, 0.05) << "code " << c.code;
        EXPECT_NEAR(BlueShare(canvas.At(50, 3)), c.nearRim, 0.05) << "code " << c.code;
        EXPECT_NEAR(BlueShare(canvas.At(0, 0)), c.corner, 0.05) << "code " << c.code;
    }
}

TEST(PaintClip, MembersClipWhatFollowsUntilAnEmptyMember) {
    Drawing drawing;
    AddClipMember(drawing.get(), Square(20, 20, 40, 40), TRACERY_CLIP_REPLACE);
    AddClipMember(drawing.get(), Square(60, 60, 80, 80), TRACERY_CLIP_ADD);  // joins the region
    auto clipped = FilledRect(0, 0, 100, 100, kRed);
    Add(drawing.get(), RectObjectKind, &clipped);
    AddClipMember(drawing.get(), {}, TRACERY_CLIP_REPLACE);  // ends clipping
    auto after = FilledRect(0, 45, 100, 55, kBlue);
    Add(drawing.get(), RectObjectKind, &after);
    // A replacing member starts a new region.
    AddClipMember(drawing.get(), Square(20, 20, 40, 40), TRACERY_CLIP_REPLACE);
    AddClipMember(drawing.get(), Square(30, 0, 35, 100), TRACERY_CLIP_REPLACE);
    auto replaced = FilledRect(0, 0, 100, 100, kGreen);
    Add(drawing.get(), RectObjectKind, &replaced);
    Canvas canvas(100, 100);
    Paint100(drawing.get(), canvas);

    EXPECT_EQ(canvas.At(25, 70), kRed);    // inside the first member
    EXPECT_EQ(canvas.At(70, 30), kRed);    // inside the second
    EXPECT_EQ(canvas.At(70, 70), kWhite);  // in neither
    EXPECT_EQ(canvas.At(5, 50), kBlue);    // after the end: unclipped
    EXPECT_EQ(canvas.At(32, 10), kGreen);  // only the last member clips the green
    EXPECT_EQ(canvas.At(22, 75), kRed);
}

TEST(PaintObjects, HiddenObjectsAreSkippedAndGroupInstancesPaintTheirGroup) {
    Drawing drawing;
    auto hidden = FilledRect(0, 0, 50, 100, kRed);
    hidden.header.flags = TRACERY_FLAG_HIDDEN;
    Add(drawing.get(), RectObjectKind, &hidden);
    GroupDescriptor descriptor{};
    descriptor.size = sizeof(descriptor);
    TraceryRef group = 0;
    ASSERT_EQ(TraceryAddGroup(drawing.get(), &descriptor, &group, 4), 1);
    auto member = FilledRect(60, 60, 90, 90, kBlue);
    ASSERT_EQ(TraceryAddObjectToGroup(drawing.get(), group, RectObjectKind, &member, nullptr), 1);
    auto instance = Prepared<GroupInstanceObject>(GroupInstanceObjectKind);
    instance.group = group;
    instance.instanceFlags |= 8;
    instance.scaleX = instance.scaleY = instance.scaleZ = 1.0;
    Add(drawing.get(), GroupInstanceObjectKind, &instance);
    auto moved = instance;  // a second placement of the same group, 50 units lower
    moved.origin = P(0, -50);
    Add(drawing.get(), GroupInstanceObjectKind, &moved);
    Canvas canvas(100, 100);
    Paint100(drawing.get(), canvas);
    EXPECT_EQ(canvas.At(25, 50), kWhite);
    EXPECT_EQ(canvas.At(75, 25), kBlue);
    EXPECT_EQ(canvas.At(75, 75), kBlue);
    EXPECT_EQ(canvas.At(75, 50), kWhite);
}

// A 2 x 2 bitmap: blue, green on the first row; red, and a fourth colour
// (transparent in the 32-bit case) on the second.
void FillQuadrants(BitmapHandle& bitmap, uint8_t lastAlpha) {
    const uint32_t colours[4] = {kBlue, kGreen, kRed, 0x00FFFF};
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = bitmap.pixels + (i / 2) * bitmap.bytesPerRow + (i % 2) * (bitmap.bitsPerPixel / 8);
        p[0] = uint8_t(colours[i] >> 16);
        p[1] = uint8_t(colours[i] >> 8);
        p[2] = uint8_t(colours[i]);
        if (bitmap.bitsPerPixel == 32) p[3] = i == 3 ? lastAlpha : 255;
    }
}

TEST(PaintRaster, StretchedIntoItsRectangleFirstRowAtTheTopAlphaComposited) {
    for (int bits : {24, 32}) {
        Drawing drawing;
        auto under = FilledRect(0, 0, 100, 100, kBlue);
        Add(drawing.get(), RectObjectKind, &under);
        auto raster = Prepared<RasterObject>(RasterObjectKind);
        raster.first = P(20, 80);  // the corner where the first row begins
        raster.opposite = P(80, 20);
        raster.bitmapPartSize = 288;
        ASSERT_EQ(BasaltInitBitmap(&raster.bitmap, 284, 2, 2, bits), 1);
        ASSERT_EQ(BasaltAllocBitmap(&raster.bitmap, 1), 1);
        FillQuadrants(raster.bitmap, 0);
        if (bits == 32) raster.header.flags = TRACERY_FLAG_RASTER_32;
        Add(drawing.get(), RasterObjectKind, &raster);
        BasaltFreeBitmap(&raster.bitmap);
        Canvas canvas(100, 100);
        Paint100(drawing.get(), canvas);
        EXPECT_EQ(canvas.At(25, 25), kBlue) << bits;
        EXPECT_EQ(canvas.At(75, 25), kGreen) << bits;
        EXPECT_EQ(canvas.At(25, 75), kRed) << bits;
        EXPECT_EQ(canvas.At(75, 75), bits == 32 ? kBlue : 0x00FFFFu) << bits;  // transparent: what lies under
        EXPECT_EQ(canvas.At(50, 10), kBlue) << bits;  // outside the rectangle
        // Smooth filtering blends neighbouring pixels at the middle.
        const uint32_t middle = canvas.At(50, 25);
        EXPECT_NE(middle, kBlue);
        EXPECT_NE(middle, kGreen);
    }
}

TEST(PaintRaster, IndexedBitmapsShowTheirPaletteColours) {
    // 1 bit, 64 pixels a row in 8 bytes: rows set, clear, set from the top;
    // the palette maps 0 to red and 1 to green.
    Drawing drawing;
    auto raster = Prepared<RasterObject>(RasterObjectKind);
    raster.first = P(0, 90);
    raster.opposite = P(30, 0);
    raster.bitmapPartSize = 288;
    ASSERT_EQ(BasaltInitBitmap(&raster.bitmap, 284, 64, 3, 1), 1);
    ASSERT_EQ(BasaltAllocBitmap(&raster.bitmap, 1), 1);
    const BasaltRgbQuad palette[2] = {{0, 0, 255, 0}, {0, 255, 0, 0}};
    ASSERT_EQ(BasaltSetBitmapPalette(&raster.bitmap, palette, 2), 1);
    for (uint32_t y = 0; y < 3; ++y)
        std::memset(raster.bitmap.pixels + y * raster.bitmap.bytesPerRow, y == 1 ? 0x00 : 0xFF, 8);
    Add(drawing.get(), RasterObjectKind, &raster);
    BasaltFreeBitmap(&raster.bitmap);
    drawing->paintOption = 1;  // nearest pixels: the colours stay exact
    Canvas canvas(100, 100);
    Paint100(drawing.get(), canvas);
    EXPECT_EQ(canvas.At(25, 25), kGreen);
    EXPECT_EQ(canvas.At(25, 55), kRed);
    EXPECT_EQ(canvas.At(5, 85), kGreen);
}

TEST(PaintRaster, BitmapsLongerThanASurfaceAreStillPainted) {
    // A 24-bit strip of the largest width: red on its left half, blue on its right.
    const uint32_t widest = BASALT_BITMAP_MAX_SIDE;
    Drawing drawing;
    auto raster = Prepared<RasterObject>(RasterObjectKind);
    raster.first = P(0, 60);
    raster.opposite = P(100, 40);
    raster.bitmapPartSize = 288;
    ASSERT_EQ(BasaltInitBitmap(&raster.bitmap, 284, int32_t(widest), 1, 24), 1);
    ASSERT_EQ(BasaltAllocBitmap(&raster.bitmap, 1), 1);
    for (uint32_t x = 0; x < widest; ++x) raster.bitmap.pixels[3 * x + (x < widest / 2 ? 2 : 0)] = 255;
    Add(drawing.get(), RasterObjectKind, &raster);
    BasaltFreeBitmap(&raster.bitmap);
    Canvas canvas(100, 100);
    Paint100(drawing.get(), canvas);
    EXPECT_EQ(canvas.At(25, 50), kRed);
    EXPECT_EQ(canvas.At(75, 50), kBlue);
    EXPECT_EQ(canvas.At(50, 30), kWhite);
}

TEST(PaintOption, BitZeroPaintsWithoutAntialiasing) {
    auto colours = [](uint32_t option) {
        Drawing drawing;
        auto circle = Circle(50, 50, 37.3);
        circle.brush = Brush(kRed);
        Add(drawing.get(), CircleObjectKind, &circle);
        drawing->paintOption = option;
        Canvas canvas(100, 100);
        Paint100(drawing.get(), canvas);
        std::set<uint32_t> seen;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) seen.insert(canvas.At(x, y));
        return seen.size();
    };
    EXPECT_EQ(colours(1), 2u);
    EXPECT_GT(colours(0), 2u);
}

TEST(PaintTarget, ThirtyTwoBitBitmapsKeepStraightAlpha) {
    Drawing drawing;
    auto rect = FilledRect(0, 0, 50, 100, kRed);
    Add(drawing.get(), RectObjectKind, &rect);
    Canvas canvas(100, 100, 32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) const_cast<uint8_t*>(canvas.Pixel(x, y))[3] = 128;
    Paint100(drawing.get(), canvas);
    EXPECT_EQ(canvas.At(25, 50), kRed);
    EXPECT_EQ(canvas.Pixel(25, 50)[3], 255);
    EXPECT_EQ(canvas.At(75, 50), kWhite);  // half-transparent white stays white
    EXPECT_EQ(canvas.Pixel(75, 50)[3], 128);
}

TEST(PaintTarget, TheWidestBitmapsArePaintedToTheirLastColumn) {
    // Wider than one cairo surface may be: painted in tiles, the clip and
    // the view mapped into each.
    constexpr int kWidest = int(BASALT_BITMAP_MAX_SIDE);
    for (int bits : {24, 32}) {
        Drawing drawing;
        AddClipMember(drawing.get(), Square(1000, -10, kWidest, 10), TRACERY_CLIP_REPLACE);
        auto rect = FilledRect(0, 0, kWidest, 2, kRed);
        Add(drawing.get(), RectObjectKind, &rect);
        FixExtent(drawing.get(), 0, 0, kWidest, 2);
        Canvas canvas(kWidest, 2, bits);
        ASSERT_EQ(PaintInto(drawing.get(), canvas), 1) << bits;
        for (int x : {1500, 16383, 16384, kWidest - 1}) EXPECT_EQ(canvas.At(x, 1), kRed) << bits << " bits, x " << x;
        EXPECT_EQ(canvas.At(500, 1), kWhite) << bits;
    }
}

TEST(PaintBookkeeping, ExhaustedMemoryAnswersMinusOneAndLeavesNothing) {
    Drawing drawing;
    AddClipMember(drawing.get(), Square(10, 10, 40, 40), TRACERY_CLIP_REPLACE);
    AddClipMember(drawing.get(), Square(50, 50, 90, 90), TRACERY_CLIP_ADD);
    auto raster = Prepared<RasterObject>(RasterObjectKind);
    raster.first = P(0, 100);
    raster.opposite = P(100, 0);
    raster.bitmapPartSize = 288;
    ASSERT_EQ(BasaltInitBitmap(&raster.bitmap, 284, 2, 2, 24), 1);
    ASSERT_EQ(BasaltAllocBitmap(&raster.bitmap, 1), 1);
    Add(drawing.get(), RasterObjectKind, &raster);
    BasaltFreeBitmap(&raster.bitmap);
    FixExtent(drawing.get(), 0, 0, 100, 100);
    Canvas canvas(100, 100);
    SetView(drawing.get(), canvas);
    BasaltDeviceContext* dc = BasaltCreateBitmapDC(&canvas.bitmap);
    ASSERT_NE(dc, nullptr);

    svgflt_test::ExpectEachAllocationFailureIsClean([&] { return TraceryPaint(dc, drawing.get(), 1); }, nullptr);
    BasaltDeleteBitmapDC(dc);
}

// A 24-bit bitmap whose rows have room for four bytes a pixel is painted in
// its own memory: the same pixels as compact rows painted through a tile,
// over what the bitmap held before (widened and narrowed in place), with
// widths that end in a part of a group of four pixels, one wider than a
// tile, and on threads. Compact rows keep their padding, also where it
// would hold the wide pixels (two pixels in eight bytes).
TEST(Paint24, RoomyRowsPaintWhatCompactRowsDo) {
    struct Case {
        int width, height;
        uint32_t threads;
    };
    for (const Case c : {Case{13, 70, 0}, Case{301, 90, 3}, Case{16390, 2, 0}, Case{2, 9, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.threads);
        Drawing drawing;
        for (int i = 0; i < 12; ++i) {
            const double x = (i * 37) % c.width, y = (i * 13) % c.height;
            auto rect = FilledRect(x, y, x + 9.5, y + 7.25, uint32_t(0x1F3F7F * (i + 1)) & 0xFFFFFF);
            Add(drawing.get(), RectObjectKind, &rect);
            auto line = Line(x, 0, c.width - x, c.height, Pen(1 + i % 3, TRACERY_PEN_SOLID, kGreen));
            Add(drawing.get(), LineObjectKind, &line);
        }
        FixExtent(drawing.get(), 0, 0, c.width, c.height);
        auto paint = [&](bool roomy) {
            auto canvas = std::make_unique<Canvas>(1, 1);
            BasaltFreeBitmap(&canvas->bitmap);
            EXPECT_EQ(BasaltInitBitmap(&canvas->bitmap, 284, c.width, c.height, 24), 1);
            if (roomy) {
                canvas->bitmap.bytesPerRow = uint32_t(c.width) * 4;
                canvas->bitmap.imageBytes = uint64_t(canvas->bitmap.bytesPerRow) * uint32_t(c.height);
            }
            EXPECT_EQ(BasaltAllocBitmap(&canvas->bitmap, 1), 1);
            // A background that differs from pixel to pixel.
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width * 3; ++x)
                    canvas->bitmap.pixels[size_t(y) * canvas->bitmap.bytesPerRow + size_t(x)] = uint8_t(x * 7 + y);
            SetView(drawing.get(), *canvas);
            BasaltDeviceContext* dc = BasaltCreateBitmapDC(&canvas->bitmap);
            EXPECT_EQ(TraceryPaintOnThreads(dc, drawing.get(), c.threads), 1);
            BasaltDeleteBitmapDC(dc);
            std::vector<uint8_t> rows;
            for (int y = 0; y < c.height; ++y) {
                const uint8_t* row = canvas->bitmap.pixels + size_t(y) * canvas->bitmap.bytesPerRow;
                rows.insert(rows.end(), row, row + size_t(c.width) * 3);
                if (!roomy) {
                    for (size_t x = size_t(c.width) * 3; x < canvas->bitmap.bytesPerRow; ++x)
                        EXPECT_EQ(row[x], 0) << "padding of row " << y;
                }
            }
            return rows;
        };
        const std::vector<uint8_t> compact = paint(false), roomy = paint(true);
        ASSERT_EQ(compact.size(), roomy.size());
        EXPECT_TRUE(compact == roomy);
    }
}

// Painting in bands: the same bytes whatever the number of threads, within
// a unit of the whole painting, every band painted (objects that cross
// bands, and ones that lie in one band only), and a failing object's
// status still the answer.
TEST(PaintThreads, BandsGiveOnePictureWhateverTheThreadCount) {
    constexpr int kSide = 300;  // several bands of rows
    Drawing drawing;
    for (int i = 0; i < 40; ++i) {
        const double x = (i * 37) % 260, y = (i * 53) % 260;
        auto rect = FilledRect(x, y, x + 40, y + 25, uint32_t(0x1F3F7F * (i + 1)) & 0xFFFFFF);
        if (i % 3 == 0) rect.brush = Blend(kRed, kBlue, uint32_t(i % 8));
        Add(drawing.get(), RectObjectKind, &rect);
        auto line = Line(x, 0, 300 - x, 300, Pen(1 + i % 3, TRACERY_PEN_SOLID, kGreen));
        Add(drawing.get(), LineObjectKind, &line);
    }
    FixExtent(drawing.get(), 0, 0, kSide, kSide);
    auto paint = [&](uint32_t threads, int bits) {
        auto canvas = std::make_unique<Canvas>(kSide, kSide, bits);
        SetView(drawing.get(), *canvas);
        BasaltDeviceContext* dc = BasaltCreateBitmapDC(&canvas->bitmap);
        EXPECT_EQ(TraceryPaintOnThreads(dc, drawing.get(), threads), 1) << threads;
        BasaltDeleteBitmapDC(dc);
        return canvas;
    };
    auto bytes = [](const Canvas& canvas) {
        return std::vector<uint8_t>(canvas.bitmap.pixels,
                                    canvas.bitmap.pixels + size_t(canvas.bitmap.bytesPerRow) * canvas.bitmap.height);
    };
    for (int bits : {24, 32}) {
        const auto whole = paint(0, bits);
        const auto one = paint(1, bits);
        for (uint32_t threads : {2u, 3u, 16u}) EXPECT_EQ(bytes(*paint(threads, bits)), bytes(*one)) << threads;
        const std::vector<uint8_t> a = bytes(*whole), b = bytes(*one);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 1) << bits << " bits";
    }

    // An object beyond the painted-point bound fails the painting in bands
    // as it does whole.
    std::vector<VectorPoint> points(TRACERY_MOST_PAINTED_POINTS + 1, P(150, 150));
    std::vector<uint8_t> types(points.size(), TRACERY_PT_LINETO);
    types.front() = TRACERY_PT_MOVETO;
    points.back() = P(160, 160);
    auto path = Prepared<PathObject>(PathObjectKind);
    path.points = points.data();
    path.types = types.data();
    path.count = uint32_t(points.size());
    path.pen = Pen(1, TRACERY_PEN_SOLID, kRed);
    path.brush = Brush(0, TRACERY_BRUSH_NULL);
    Drawing heavy;
    Add(heavy.get(), PathObjectKind, &path);
    FixExtent(heavy.get(), 0, 0, kSide, kSide);
    Canvas canvas(kSide, kSide);
    SetView(heavy.get(), canvas);
    BasaltDeviceContext* dc = BasaltCreateBitmapDC(&canvas.bitmap);
    EXPECT_EQ(TraceryPaintOnThreads(dc, heavy.get(), 4), TRACERY_STATUS_TOO_MANY_POINTS);
    BasaltDeleteBitmapDC(dc);
}
