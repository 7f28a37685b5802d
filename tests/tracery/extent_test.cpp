/*
 * Tests the extent Tracery measures for a drawing and the raster size it works out from one. The
 * extent tests add objects, run Close and compare both corners with hand-worked numbers through
 * ExpectExtent; several then change the same drawing and measure again, so later numbers build on
 * earlier ones. The raster size test skips measuring and writes the corners into the drawing
 * itself.
 */
#include "records_fixture.h"
#include "test_support.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace fixture;

namespace {

// Runs the closing steps after which the tests read the extent; it may be repeated on one drawing
// after further changes. A failed ASSERT leaves only this helper, so the calling test still goes
// on to its comparison.
void Close(VectorHandle* drawing) {
    ASSERT_EQ(TraceryFinishDrawing(drawing, nullptr), 1);
    ASSERT_EQ(TraceryResetViewState(drawing, nullptr), 1);
    ASSERT_EQ(TracerySetDefaultView(drawing, nullptr), 1);
}

// Takes the low corner, then the high one. The stored fields are compared in full; the answer of
// TraceryGetBounds is sampled with one coordinate from each corner.
void ExpectExtent(VectorHandle* drawing, double x1, double y1, double x2, double y2) {
    const VectorPoint low = drawing->extentMin, high = drawing->extentMax;  // packed fields: copy first
    EXPECT_DOUBLE_EQ(V(low.x), x1);
    EXPECT_DOUBLE_EQ(V(low.y), y1);
    EXPECT_DOUBLE_EQ(V(high.x), x2);
    EXPECT_DOUBLE_EQ(V(high.y), y2);
    VectorPoint min{}, max{};
    ASSERT_EQ(TraceryGetBounds(drawing, &min, &max), 1);
    EXPECT_DOUBLE_EQ(V(min.x), x1);
    EXPECT_DOUBLE_EQ(V(max.y), y2);
}

}  // namespace

TEST(Extent, EmptyDrawingHasBothCornersAtZero) {
    Drawing drawing;
    // With no object to unite, measuring must still write the corners, not leave them as they
    // were.
    drawing->extentMax.x = 99;  // stale values are replaced
    Close(drawing.get());
    ExpectExtent(drawing.get(), 0, 0, 0, 0);
}

TEST(Extent, UnitesDrawnObjectsWidenedByHalfTheirPen) {
    Drawing drawing;
    // Covers -2 to 12 across and -22 to 2 up, so it sets the low corner of the first result.
    auto rect = Rect(0, 0, 10, -20, 4);  // widened by 2 on every side
    Add(drawing.get(), RectObjectKind, &rect);
    // Covers 25 to 35 across and 0 to 10 up, so it sets the high corner.
    auto circle = Circle(30, 5, 5);  // null pen: not widened
    Add(drawing.get(), CircleObjectKind, &circle);
    // Placed far outside the others, like the clip member below, so that counting either by
    // mistake would change the result.
    auto hidden = Rect(-100, -100, -90, -90);
    hidden.header.flags = TRACERY_FLAG_HIDDEN;
    Add(drawing.get(), RectObjectKind, &hidden);
    auto clip = Rect(500, 500, 600, 600);
    clip.header.flags |= TRACERY_FLAG_CLIP_MEMBER;
    Add(drawing.get(), RectObjectKind, &clip);
    auto clipEnd = Prepared<PathObject>(PathObjectKind);  // an empty path covers nothing
    Add(drawing.get(), PathObjectKind, &clipEnd);
    Close(drawing.get());
    ExpectExtent(drawing.get(), -2, -22, 35, 10);

    // A line reaches from either end, also where its end lies above and
    // left of its start.
    auto line = Prepared<LineObject>(LineObjectKind);
    // Half the pen is 1, so the line covers -11 to 41 and -31 to 13, which encloses everything
    // measured before.
    line.start = P(40, 12);
    line.end = P(-10, -30);
    line.pen = Pen(2);
    Add(drawing.get(), LineObjectKind, &line);
    Close(drawing.get());
    ExpectExtent(drawing.get(), -11, -31, 41, 13);
}

TEST(Extent, CurvesCountTheirCurveNotTheirControlPoints) {
    Drawing drawing;
    // Halfway along, the two middle points weigh 3/8 each, so the curve peaks at 0.75 * 10 = 7.5.
    // Using the control points would give 10.
    VectorPoint points[4] = {P(0, 0), P(0, 10), P(10, 10), P(10, 0)};
    auto curve = Prepared<PolylineObject>(BezierObjectKind);
    curve.points = points;
    curve.count = 4;
    // The null pen has a width of 1, so widening by it would show as a low corner of -0.5.
    curve.pen = Pen(1, TRACERY_PEN_NULL);
    Add(drawing.get(), BezierObjectKind, &curve);
    Close(drawing.get());
    ExpectExtent(drawing.get(), 0, 0, 10, 7.5);  // the curve's top is at 3/4 of its controls

    // A drawing of its own keeps the curve above out of the result.
    Drawing arcDrawing;
    auto pie = Prepared<ClosedArcObject>(PieObjectKind);
    pie.centre = P(0, 0);
    pie.radiusX = 4;
    pie.radiusY = 2;
    // The arc runs from 45 to 135 degrees and so passes its top at 90, where y is the full radius
    // 2. Its ends lie at x = 4 * cos 45 = 2.83 on either side, and the pie's centre brings the low
    // y down to 0.
    pie.startAngle = 45;
    pie.sweepAngle = 90;
    pie.pen = Pen(2, TRACERY_PEN_NULL);
    Add(arcDrawing.get(), PieObjectKind, &pie);
    Close(arcDrawing.get());
    const double s = std::sqrt(0.5);
    ExpectExtent(arcDrawing.get(), -4 * s, 0, 4 * s, 2);
}

TEST(Extent, GroupInstancesCountWithTheirGroupsObjects) {
    Drawing drawing;
    GroupDescriptor group{};
    group.size = sizeof(group);
    TraceryRef placed = 0, unplaced = 0;
    ASSERT_EQ(TraceryAddGroup(drawing.get(), &group, &placed, 4), 1);
    ASSERT_EQ(TraceryAddGroup(drawing.get(), &group, &unplaced, 4), 1);
    // Half the pen is 1, so this covers 99 to 111 and 89 to 101 and sets the high corner.
    auto inside = Rect(100, 100, 110, 90, 2);
    ASSERT_EQ(TraceryAddObjectToGroup(drawing.get(), placed, RectObjectKind, &inside, nullptr), 1);
    // Its group is placed only by a hidden instance, so -500 must not show in the result.
    auto never = Rect(-500, -500, -400, -400);
    ASSERT_EQ(TraceryAddObjectToGroup(drawing.get(), unplaced, RectObjectKind, &never, nullptr), 1);
    // Covers -1 to 2 and -2 to 1, and sets the low corner.
    auto top = Rect(0, 0, 1, -1, 2);
    Add(drawing.get(), RectObjectKind, &top);
    auto instance = Prepared<GroupInstanceObject>(GroupInstanceObjectKind);
    instance.group = placed;
    // At scale 1 the group's coordinates count as they are.
    instance.scaleX = instance.scaleY = instance.scaleZ = 1;
    Add(drawing.get(), GroupInstanceObjectKind, &instance);
    auto hiddenInstance = instance;
    hiddenInstance.group = unplaced;
    hiddenInstance.header.flags = TRACERY_FLAG_HIDDEN;
    Add(drawing.get(), GroupInstanceObjectKind, &hiddenInstance);
    Close(drawing.get());
    ExpectExtent(drawing.get(), -1, -2, 111, 101);
}

// The extent is kept between calls while nothing changes; each way of
// changing what is drawn must be seen by the next measure.
TEST(Extent, FollowsEveryChangeSinceItWasLastMeasured) {
    Drawing drawing;
    auto first = Circle(0, 0, 5);
    const ObjectRef firstRef = Add(drawing.get(), CircleObjectKind, &first);
    Close(drawing.get());
    ExpectExtent(drawing.get(), -5, -5, 5, 5);

    drawing->extentMax.x = 99;  // a host's own value is replaced although nothing changed
    Close(drawing.get());
    ExpectExtent(drawing.get(), -5, -5, 5, 5);

    // Reaches from 15 to 25 across, so only the right side moves.
    auto second = Circle(20, 0, 5);
    Add(drawing.get(), CircleObjectKind, &second);
    Close(drawing.get());
    ExpectExtent(drawing.get(), -5, -5, 25, 5);

    // The first circle now spans -15 to -5 up; the second still holds the top at 5.
    const VectorPoint down = P(0, -10);
    ASSERT_EQ(TraceryTranslateObject(drawing.get(), &down, &firstRef, 1), 1);
    Close(drawing.get());
    ExpectExtent(drawing.get(), -5, -15, 25, 5);

    // Scaling about the circle's own centre doubles its radius to 10 and leaves it in place, so it
    // spans -10 to 10 across and -20 to 0 up.
    const VectorPoint twice = P(2, 2);
    const VectorPoint centre = P(0, -10);
    ASSERT_EQ(TraceryScaleObject(drawing.get(), &twice, &firstRef, &centre, 1), 1);
    Close(drawing.get());
    ExpectExtent(drawing.get(), -10, -20, 25, 5);

    GroupDescriptor group{};
    group.size = sizeof(group);
    TraceryRef placed = 0;
    ASSERT_EQ(TraceryAddGroup(drawing.get(), &group, &placed, 4), 1);
    auto instance = Prepared<GroupInstanceObject>(GroupInstanceObjectKind);
    instance.group = placed;
    instance.scaleX = instance.scaleY = instance.scaleZ = 1;
    Add(drawing.get(), GroupInstanceObjectKind, &instance);
    Close(drawing.get());
    ExpectExtent(drawing.get(), -10, -20, 25, 5);  // an empty group covers nothing
    // Added after the instance was placed: the drawing's own objects stay the same, yet the kept
    // extent must be measured again.
    auto inside = Circle(100, 100, 1);
    ASSERT_EQ(TraceryAddObjectToGroup(drawing.get(), placed, CircleObjectKind, &inside, nullptr), 1);
    Close(drawing.get());
    ExpectExtent(drawing.get(), -10, -20, 101, 101);
}

TEST(Extent, TextUsesTheMeasuredBox) {
    Drawing drawing;
    auto text = Prepared<TextObject>(TextObjectKind);
    char16_t letters[] = u"Hi";
    text.text = letters;
    text.anchor = P(10, -10);
    text.height = 20;
    text.pen = Pen(1, TRACERY_PEN_NULL);
    Add(drawing.get(), TextObjectKind, &text);
    Close(drawing.get());
    // The measure of the painting code: whatever it reports, the box holds
    // the anchor and reaches beyond it along the run.
    const VectorPoint low = drawing->extentMin, high = drawing->extentMax;
    // No exact numbers here, since the box depends on how the text is measured. The start may lie
    // on the anchor or before it, but the end must lie beyond it.
    EXPECT_LE(V(low.x), 10);
    EXPECT_GT(V(high.x), 10);
    EXPECT_GT(V(high.y), V(low.y));
}

TEST(RasterSize, ModesAndTheirLimits) {
    struct Case {
        const char* what;
        double x1, y1, x2, y2;  // extent
        // 0 takes the extent's own size, 1 the given size, 2 the largest fit inside the given
        // size, and 3 the given width with a height in proportion; 4 stands for an unknown mode.
        uint32_t mode;
        int32_t width, height;  // given
        // A refusal answers -9 and leaves both sides as given, so those rows want their own input
        // back.
        int32_t status, wantWidth, wantHeight;
    };
    // Natural: -0.5 to 199.6 is 200.1 wide, rounded up to 201. Fit: 200 by 100 in 300 by 300
    // scales by 1.5 to 300 by 150. Width kept: 2000 by 1 at width 100 gives a height of 0.05,
    // raised to 1, while 1 by 2000 at width 30000 would need 60 million, above the limit of 32768.
    // One zero side becomes a single pixel; two make the extent empty, and the given size stays.
    const Case cases[] = {
        {"natural, rounded up", -0.5, -10, 199.6, 0, 0, 640, 480, 1, 201, 10},
        {"natural keeps exact sides", 0, -100, 200, 0, 0, 640, 480, 1, 200, 100},
        {"natural at least one pixel", 0, 0, 0.2, 0.1, 0, 640, 480, 1, 1, 1},
        {"natural of a flat extent", 0, 0, 50, 0, 0, 640, 480, 1, 50, 1},
        {"natural of an empty extent keeps the given size", 0, 0, 0, 0, 0, 640, 480, 1, 640, 480},
        {"natural above the largest side", 0, 0, 40000, 10, 0, 640, 480, -9, 640, 480},
        {"natural exactly the largest side", 0, 0, 32768, 10, 0, 640, 480, 1, 32768, 10},
        {"given", 0, 0, 200, 100, 1, 300, 300, 1, 300, 300},
        {"given too large", 0, 0, 200, 100, 1, 32769, 300, -9, 32769, 300},
        {"given non-positive", 0, 0, 200, 100, 1, 0, 300, -9, 0, 300},
        {"fit, wide", 0, 0, 200, 100, 2, 300, 300, 1, 300, 150},
        {"fit, tall", 0, 0, 100, 200, 2, 300, 300, 1, 150, 300},
        {"fit, flat", 0, 0, 100, 0, 2, 300, 300, 1, 300, 1},
        {"fit of an empty extent", 0, 0, 0, 0, 2, 300, 200, 1, 300, 200},
        {"fit with a negative side", 0, 0, 100, 200, 2, -5, 300, -9, -5, 300},
        {"width kept", 0, 0, 200, 100, 3, 50, 0, 1, 50, 25},
        {"width kept, tiny height", 0, 0, 2000, 1, 3, 100, 0, 1, 100, 1},
        {"width kept, height overflows", 0, 0, 1, 2000, 3, 30000, 0, -9, 30000, 0},
        {"width kept of an empty extent", 0, 0, 0, 0, 3, 50, 40, 1, 50, 40},
        {"unknown mode", 0, 0, 200, 100, 4, 50, 40, -9, 50, 40},
        {"infinite extent", 0, 0, INFINITY, 100, 0, 50, 40, -9, 50, 40},
        {"not a number", 0, 0, NAN, 100, 2, 50, 40, -9, 50, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing drawing;
        // Set directly and not measured, so a row can hold extents that no object produces, such
        // as infinity.
        drawing->extentMin = P(c.x1, c.y1);
        drawing->extentMax = P(c.x2, c.y2);
        // Both go in as the given size and come back as the answer, so each row works on copies.
        int32_t width = c.width, height = c.height;
        EXPECT_EQ(TraceryGetRasterSize(drawing.get(), c.mode, &width, &height), c.status);
        EXPECT_EQ(width, c.wantWidth);
        EXPECT_EQ(height, c.wantHeight);
    }
}
