/*
 * Turns drawing records into point and type arrays through the library and checks counts, type
 * codes and positions. Most tests go through Convert, which copies the result into vectors and
 * releases the library's arrays, so the checks never touch freed memory. Curves are then measured
 * against the ideal ellipse, stepping three points at a time because a cubic adds two control
 * points and an end. The remaining tests cover refused records, outlines held by a drawing and
 * failing allocations.
 */
#include "records_fixture.h"
#include "test_support.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace fixture;

namespace {

struct Got {
    std::vector<VectorPoint> points;
    std::vector<uint8_t> types;
};

Got Convert(const void* record) {
    Outline outline{};
    Got got;
    EXPECT_EQ(TraceryObjectToPolyDraw(record, &outline), 1);
    got.points.assign(outline.points, outline.points + outline.count);
    got.types.assign(outline.types, outline.types + outline.count);
    EXPECT_EQ(TraceryFreePolyDraw(&outline), 1);
    const VectorPoint* released = outline.points;  // packed field: copy before comparing
    EXPECT_EQ(released, nullptr);
    return got;
}

// Evaluates the cubic at its halfway parameter, where the four points weigh 1, 3, 3 and 1 eighths.
// For x values 0, 0, 4, 4 that gives (12 + 4) / 8 = 2. q must point at four readable points.
VectorPoint CubicMiddle(const VectorPoint* q) {
    return P((q[0].x + 3 * q[1].x + 3 * q[2].x + q[3].x) / 8, (q[0].y + 3 * q[1].y + 3 * q[2].y + q[3].y) / 8);
}

// Dividing by the radii first turns the ellipse into a circle, so this is the angle parameter of
// the arc, not the angle seen from the centre. The result lies within -180 to 180, so callers
// compare it modulo 360.
double AngleOf(const VectorPoint& p, double cx, double cy, double rx, double ry) {
    return std::atan2((p.y - cy) / ry, (p.x - cx) / rx) * 180 / M_PI;
}

// Segment ends on the ellipse, segment middles within the cubic error.
void ExpectOnEllipse(const Got& got, size_t first, double cx, double cy, double rx, double ry) {
    for (size_t i = first; i < got.points.size(); i += 3) EXPECT_LT(EllipseError(V(got.points[i]), cx, cy, rx, ry), 1e-12) << i;
    // The bound i + 3 keeps CubicMiddle inside the array: 13 points give segments starting at 0,
    // 3, 6 and 9. A lone point gives none.
    for (size_t i = first; i + 3 < got.points.size(); i += 3)
        EXPECT_LT(EllipseError(CubicMiddle(&got.points[i]), cx, cy, rx, ry), 3e-4) << i;
}

}  // namespace

TEST(Outline, EllipsesAndCirclesAreFourClosedCubics) {
    auto ellipse = Ellipse(3, -4, 10, 5);
    Got got = Convert(&ellipse);
    // One starting point plus four cubics of three points each.
    ASSERT_EQ(got.points.size(), 13u);
    EXPECT_EQ(V(got.types[0]), TRACERY_PT_MOVETO);
    for (size_t i = 1; i < 12; ++i) EXPECT_EQ(V(got.types[i]), TRACERY_PT_BEZIERTO) << i;
    EXPECT_EQ(V(got.types[12]), TRACERY_PT_BEZIERTO | TRACERY_PT_CLOSE);
    ExpectOnEllipse(got, 0, 3, -4, 10, 5);
    EXPECT_DOUBLE_EQ(V(got.points[3].x), 3);   // a quarter turn on: the top
    EXPECT_DOUBLE_EQ(V(got.points[3].y), 1);

    auto circle = Circle(0, 0, 7);
    got = Convert(&circle);
    ASSERT_EQ(got.points.size(), 13u);
    ExpectOnEllipse(got, 0, 0, 0, 7, 7);
}

TEST(Outline, ArcsRunFromTheirStartThroughTheirSweep) {
    struct Case {
        double start, sweep;
        size_t segments;
    };
    // The expected count is one cubic per quarter turn begun: 120 degrees needs 2, 270.5 needs 4.
    // A sweep of 400 is held to 360 and needs 4, while a zero sweep leaves only the starting
    // point.
    const Case cases[] = {{30, -120, 2}, {-90, 90, 1}, {350, 45, 1}, {0, 270.5, 4}, {10, 400, 4}, {15, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " through " << c.sweep);
        auto arc = Prepared<ArcObject>(ArcObjectKind);
        arc.centre = P(1, 2);
        arc.radiusX = 4;
        arc.radiusY = 3;
        arc.startAngle = c.start;
        arc.sweepAngle = c.sweep;
        Got got = Convert(&arc);
        ASSERT_EQ(got.points.size(), 1 + 3 * c.segments);
        EXPECT_EQ(V(got.types[0]), TRACERY_PT_MOVETO);
        for (size_t i = 1; i < got.types.size(); ++i) EXPECT_EQ(V(got.types[i]), TRACERY_PT_BEZIERTO);
        ExpectOnEllipse(got, 0, 1, 2, 4, 3);
        // remainder removes whole turns: a start of 350 comes back from AngleOf as about -10, and
        // the difference of -360 counts as 0.
        EXPECT_NEAR(std::remainder(AngleOf(got.points.front(), 1, 2, 4, 3) - c.start, 360), 0, 1e-9);
        const double sweep = std::fmax(-360, std::fmin(360, c.sweep));
        EXPECT_NEAR(std::remainder(AngleOf(got.points.back(), 1, 2, 4, 3) - (c.start + sweep), 360), 0, 1e-9);
        // Without a segment there is a single point, too few for CubicMiddle.
        if (c.segments) {
            // The curve leaves the start in the sweep's direction.
            const double middle = AngleOf(CubicMiddle(&got.points[0]), 1, 2, 4, 3);
            // The product is positive when the turn and the sweep share a sign, so negative sweeps
            // need no separate check.
            EXPECT_GT(std::remainder(middle - c.start, 360) * c.sweep, 0);
        }
    }
}

TEST(Outline, ClosedArcsCloseThroughTheCentreOrTheChord) {
    auto pie = Prepared<ClosedArcObject>(PieObjectKind);
    pie.centre = P(5, 5);
    pie.radiusX = pie.radiusY = 2;
    pie.sweepAngle = 90;
    Got got = Convert(&pie);
    // The centre, a line to the arc's start at (7, 5), then three points for the quarter turn's
    // cubic.
    ASSERT_EQ(got.points.size(), 5u);
    EXPECT_EQ(V(got.types[0]), TRACERY_PT_MOVETO);
    EXPECT_DOUBLE_EQ(V(got.points[0].x), 5);
    EXPECT_EQ(V(got.types[1]), TRACERY_PT_LINETO);
    EXPECT_DOUBLE_EQ(V(got.points[1].x), 7);
    EXPECT_EQ(V(got.types[4]), TRACERY_PT_BEZIERTO | TRACERY_PT_CLOSE);

    // The same record becomes a chord by its kind alone. The centre drops out, leaving four points
    // that begin on the arc.
    pie.header.kind = ChordObjectKind;
    got = Convert(&pie);
    ASSERT_EQ(got.points.size(), 4u);
    EXPECT_EQ(V(got.types[0]), TRACERY_PT_MOVETO);
    EXPECT_DOUBLE_EQ(V(got.points[0].x), 7);
    EXPECT_EQ(V(got.types[3]), TRACERY_PT_BEZIERTO | TRACERY_PT_CLOSE);
}

TEST(Outline, PointKindsComeOutAsTheyAre) {
    VectorPoint points[4] = {P(0, 0), P(1, 2), P(3, 2), P(4, 0)};
    // A marker value, checked below to show that this field survives the conversion too.
    points[2].spare = 99;
    uint8_t types[4] = {6, 4, 4, 4 | 1};
    struct Case {
        uint32_t kind;
        std::vector<uint8_t> types;
    };
    const Case cases[] = {
        {PolylineObjectKind, {6, 2, 2, 2}},
        {PolygonObjectKind, {6, 2, 2, 3}},
        {BezierObjectKind, {6, 4, 4, 4}},
        {PolyBezierObjectKind, {6, 4, 4, 4}},
        {ClosedPolyBezierObjectKind, {6, 4, 4, 5}},
        {PathObjectKind, {6, 4, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<uint8_t> record(sizeof(PathObject), 0);
        auto* header = reinterpret_cast<ObjectHeader*>(record.data());
        TraceryInitObject(header);
        header->kind = c.kind;
        // The size has to agree with the kind; a record with the wrong size is refused with -9, as
        // a later test shows.
        header->size = c.kind == PathObjectKind ? 412 : c.kind == PolygonObjectKind ? 408 : 112;
        // Filling each kind through PolylineObject relies on points and count lying at the same
        // offsets in all these records.
        auto* poly = reinterpret_cast<PolylineObject*>(record.data());
        poly->points = points;
        poly->count = 4;
        // Only the path brings its own types. For the other kinds the expected codes follow from
        // the kind, with the low bit added to the last point of closed ones (2 becomes 3, 4
        // becomes 5).
        if (c.kind == PathObjectKind) reinterpret_cast<PathObject*>(record.data())->types = types;
        Got got = Convert(record.data());
        ASSERT_EQ(got.points.size(), 4u);
        EXPECT_EQ(V(got.types), V(c.types));
        EXPECT_EQ(got.points[2].spare, 99u);
        EXPECT_EQ(V(got.points[3].x), 4);
    }
}

TEST(Outline, RefusesKindsWithoutAnOutlineAndKeepsPathOutlinesInTheDrawing) {
    auto text = Prepared<TextObject>(TextObjectKind);
    Outline outline{};
    EXPECT_EQ(TraceryObjectToPolyDraw(&text, &outline), -9);
    EXPECT_EQ(TraceryObjectToPolyDraw(nullptr, &outline), -13);
    auto wrong = Ellipse(0, 0, 1, 1);
    // A supported kind with a wrong size gets the same answer as an unsupported kind.
    wrong.header.size = 100;
    EXPECT_EQ(TraceryObjectToPolyDraw(&wrong, &outline), -9);

    Drawing drawing;
    auto arc = Prepared<ClosedArcObject>(ChordObjectKind);
    arc.radiusX = 3;
    arc.radiusY = 1;
    arc.sweepAngle = 180;
    Outline* kept = TraceryObjectToPath(drawing.get(), &arc);
    ASSERT_NE(kept, nullptr);
    // Read before the release below, so the check does not depend on what that call leaves in the
    // block.
    const uint32_t count = kept->count;
    // A half turn is two cubics, 1 + 2 * 3 points, and a chord adds no centre.
    EXPECT_EQ(count, 7u);
    TraceryFreePolyDraw(kept);  // the arrays go; the block stays with the drawing
    // This call reports refusal as a null pointer, not as a status code.
    EXPECT_EQ(TraceryObjectToPath(drawing.get(), &text), nullptr);
}

TEST(Outline, RunningOutOfMemoryLeavesNothingBehind) {
    Drawing drawing;
    auto ellipse = Ellipse(0, 0, 3, 2);
    Outline outline{};
    svgflt_test::AllocationSweep toPolyDraw;
    toPolyDraw.setUp = [&] { outline = Outline{}; };
    toPolyDraw.call = [&] { return TraceryObjectToPolyDraw(&ellipse, &outline); };
    toPolyDraw.check = [&](size_t, int32_t) { EXPECT_EQ(V(outline.points), nullptr); };
    toPolyDraw.cleanUp = [&] { TraceryFreePolyDraw(&outline); };
    svgflt_test::ExpectEachAllocationFailureIsClean(toPolyDraw);

    // The outline a drawing keeps stays with it; a failed one leaves nothing.
    svgflt_test::AllocationSweep toPath;
    toPath.call = [&] { return TraceryObjectToPath(drawing.get(), &ellipse) ? int32_t{1} : int32_t{-1}; };
    svgflt_test::ExpectEachAllocationFailureIsClean(toPath);
}
