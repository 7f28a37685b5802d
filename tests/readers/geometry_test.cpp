// Path data, point lists and the readers of path and the basic shapes.
#include "reader_fixture.h"
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A segment written compactly: kind, relative, then the operands the kind
// uses, in the order of the record.
struct Seg {
    uint32_t kind;
    // 1 for a lower-case command letter, 0 for an upper-case one; "z" and "Z" differ in this too.
    uint32_t relative;
    std::vector<double> values;
};

// Flattens a segment into the order of Seg::values, with flags turned into 0 or 1, so that one
// vector comparison covers all its operands. Only the operand member that the kind selects is
// read.
std::vector<double> Operands(const PathSegment& s) {
    const auto& o = s.operands;
    switch (s.kind) {
    case kSegmentMoveto: return {o.moveto.x, o.moveto.y};
    case kSegmentClosepath: return {};
    case kSegmentLine:
        // The vertical flag comes before the horizontal one, and the axis a command leaves out
        // stays 0: "V5" gives {1, 0, 0, 5} and "h10" gives {0, 1, 10, 0}.
        return {double(o.line.verticalOnly), double(o.line.horizontalOnly), o.line.x, o.line.y};
    // The end point stands before the control points, unlike in the text: "C1 2 3 4 5 6" gives {0,
    // 5, 6, 1, 2, 3, 4}. A smooth curve leaves its first control point at 0, so "s1 2 3 4" gives
    // {1, 3, 4, 0, 0, 1, 2}.
    case kSegmentCubic: return {double(o.cubic.smooth), o.cubic.x, o.cubic.y, o.cubic.x1, o.cubic.y1, o.cubic.x2,
                                o.cubic.y2};
    case kSegmentQuadratic:
        return {double(o.quadratic.smooth), o.quadratic.x, o.quadratic.y, o.quadratic.x1, o.quadratic.y1};
    // Sweep precedes large-arc here, while the text has them the other way round: "A10 20 30 1 0
    // 40 50" gives {0, 1, 40, 50, 10, 20, 30}. A kind added without a case of its own would be
    // read as an arc.
    default: return {double(o.arc.sweep), double(o.arc.largeArc), o.arc.x, o.arc.y, o.arc.rx, o.arc.ry,
                     o.arc.rotation};
    }
}

struct PathCase {
    const char* text;
    int32_t status;
    // What the reader must leave in the data, also when the status is a failure.
    std::vector<Seg> segments;
};

// The rules of ReadPathData, which differ from the SVG grammar in the next table. Data need not
// start with a moveto ("V5" is read), a missing last coordinate counts as 0 ("M1 2 L3" ends in a
// line to 3,0), and an arc flag is any number, with nonzero read as 1 (2 and 7 both give 1).
// Further pairs after a moveto become lines that keep its relative flag. An exponent needs a small
// "e", and a leading plus sign is refused.
const PathCase kPathCases[] = {
    {"M10,20L30,40Z", StatusSuccess,
     {{kSegmentMoveto, 0, {10, 20}}, {kSegmentLine, 0, {0, 0, 30, 40}}, {kSegmentClosepath, 0, {}}}},
    {"M0 0 10 0 10 10z", StatusSuccess,
     {{kSegmentMoveto, 0, {0, 0}},
      {kSegmentLine, 0, {0, 0, 10, 0}},
      {kSegmentLine, 0, {0, 0, 10, 10}},
      {kSegmentClosepath, 1, {}}}},
    {"m1 2 3 4", StatusSuccess, {{kSegmentMoveto, 1, {1, 2}}, {kSegmentLine, 1, {0, 0, 3, 4}}}},
    {"h10 20 30", StatusSuccess,
     {{kSegmentLine, 1, {0, 1, 10, 0}}, {kSegmentLine, 1, {0, 1, 20, 0}}, {kSegmentLine, 1, {0, 1, 30, 0}}}},
    {"V5", StatusSuccess, {{kSegmentLine, 0, {1, 0, 0, 5}}}},
    {"A10 20 30 1 0 40 50", StatusSuccess, {{kSegmentArc, 0, {0, 1, 40, 50, 10, 20, 30}}}},
    {"a10 20 30 2 7 40 50", StatusSuccess, {{kSegmentArc, 1, {1, 1, 40, 50, 10, 20, 30}}}},
    {"C1 2 3 4 5 6 7 8 9 10 11 12", StatusSuccess,
     {{kSegmentCubic, 0, {0, 5, 6, 1, 2, 3, 4}}, {kSegmentCubic, 0, {0, 11, 12, 7, 8, 9, 10}}}},
    {"s1 2 3 4", StatusSuccess, {{kSegmentCubic, 1, {1, 3, 4, 0, 0, 1, 2}}}},
    {"Q1 2 3 4T5 6", StatusSuccess,
     {{kSegmentQuadratic, 0, {0, 3, 4, 1, 2}}, {kSegmentQuadratic, 0, {1, 5, 6, 0, 0}}}},
    {"M1.5.5", StatusSuccess, {{kSegmentMoveto, 0, {1.5, 0.5}}}},
    {"M10-20", StatusSuccess, {{kSegmentMoveto, 0, {10, -20}}}},
    {"M1e2 3", StatusSuccess, {{kSegmentMoveto, 0, {100, 3}}}},
    {"M1e-1,2e+1", StatusSuccess, {{kSegmentMoveto, 0, {0.1, 20}}}},
    {"M1e2-3", StatusMissingArgument, {}},
    {"M1E2", StatusMissingArgument, {}},
    {"M+5", StatusMissingArgument, {}},
    {"M--5", StatusMissingArgument, {}},
    {"M. 5", StatusMissingArgument, {}},
    {"M1 -L2 2", StatusMissingArgument, {{kSegmentMoveto, 0, {1, 0}}}},
    {"M1 2 Z 3", StatusMissingArgument, {{kSegmentMoveto, 0, {1, 2}}, {kSegmentClosepath, 0, {}}}},
    {"10 20", StatusMissingArgument, {}},
    {"M1 2&#xD;3 4", StatusMissingArgument, {{kSegmentMoveto, 0, {1, 2}}}},
    {"M1 2 L3 4 !", StatusMissingArgument, {{kSegmentMoveto, 0, {1, 2}}, {kSegmentLine, 0, {0, 0, 3, 4}}}},
    {"M1 2 L3", StatusSuccess, {{kSegmentMoveto, 0, {1, 2}}, {kSegmentLine, 0, {0, 0, 3, 0}}}},
    {"", StatusSuccess, {}},
};

// The lenient reading's SVG grammar: compact arc flags, white-space
// references, a moveto first, and the data kept up to its last whole
// segment when it breaks.
const PathCase kSvgPathCases[] = {
    {"M0 0a25 25 0 10-25 25", StatusSuccess,
     {{kSegmentMoveto, 0, {0, 0}}, {kSegmentArc, 1, {0, 1, -25, 25, 25, 25, 0}}}},
    {"M0 0a25 25 0 1125 25", StatusSuccess,
     {{kSegmentMoveto, 0, {0, 0}}, {kSegmentArc, 1, {1, 1, 25, 25, 25, 25, 0}}}},
    {"M0 0a25 25 0 -1 0 25 25", StatusMissingArgument, {{kSegmentMoveto, 0, {0, 0}}}},
    {"M0 0a25 25 0 1 2 25 25", StatusMissingArgument, {{kSegmentMoveto, 0, {0, 0}}}},
    {"M1&#x20;2&#9;L3 4", StatusSuccess, {{kSegmentMoveto, 0, {1, 2}}, {kSegmentLine, 0, {0, 0, 3, 4}}}},
    {"M1 2 L3 4 L5#6", StatusMissingArgument, {{kSegmentMoveto, 0, {1, 2}}, {kSegmentLine, 0, {0, 0, 3, 4}}}},
    {"M1 2 L3", StatusMissingArgument, {{kSegmentMoveto, 0, {1, 2}}}},
    {"M1 2 L3 Z", StatusMissingArgument, {{kSegmentMoveto, 0, {1, 2}}}},
    {"A5 5 0 0 1 50 50", StatusMissingArgument, {}},
    {"M10,20L30,40Z", StatusSuccess,
     {{kSegmentMoveto, 0, {10, 20}}, {kSegmentLine, 0, {0, 0, 30, 40}}, {kSegmentClosepath, 0, {}}}},
};

void ExpectSegments(const PathData& data, const PathCase& c) {
    // The loop indexes both arrays, so the counts must agree first. A fatal failure leaves only
    // this helper, and the caller still goes on to release the data.
    ASSERT_EQ(data.count, c.segments.size()) << c.text;
    for (uint32_t i = 0; i < data.count; ++i) {
        EXPECT_EQ(data.segments[i].kind, c.segments[i].kind) << c.text << " #" << i;
        EXPECT_EQ(data.segments[i].relative, c.segments[i].relative) << c.text << " #" << i;
        // Operands of different kinds have different layouts, so comparing them would only add
        // noise to the kind mismatch already reported.
        if (data.segments[i].kind == c.segments[i].kind) {
            EXPECT_EQ(Operands(data.segments[i]), c.segments[i].values) << c.text << " #" << i;
        }
    }
}

TEST(ReadPathData, SvgGrammarReadsEachCaseAsTheTableSays) {
    for (const PathCase& c : kSvgPathCases) {
        PathData data{};
        EXPECT_EQ(ReadSvgPathData(c.text, &data), c.status) << c.text;
        ExpectSegments(data, c);
        // Needed after a failure as well, because the segments read before the break still belong
        // to the data.
        ReleasePathData(&data);
    }
}

TEST(ReadPathData, ReadsEachCaseAsTheTableSays) {
    for (const PathCase& c : kPathCases) {
        PathData data{};
        EXPECT_EQ(ReadPathData(c.text, &data), c.status) << c.text;
        ExpectSegments(data, c);
        ReleasePathData(&data);
    }
}

TEST(ReadPathData, CutsLongNumbersAtThirtyOneCharacters) {
    PathData data{};
    // 40 digits: the value is that of the first 31.
    const std::string digits = "1234567890123456789012345678901234567890";
    // The nine digits past the cut must be dropped, not read as a number of their own. Otherwise
    // 234567890 would become y and the final 0 would start a line, giving two segments instead of
    // one.
    ASSERT_EQ(ReadPathData("M" + digits + " 0", &data), StatusSuccess);
    ASSERT_EQ(data.count, 1u);
    EXPECT_DOUBLE_EQ(data.segments[0].operands.moveto.x, 1234567890123456789012345678901.0);
    ReleasePathData(&data);
}

TEST(ReadPathData, GrowsPastItsFirstBlockAndSurvivesExhaustion) {
    std::string text = "M0 0";
    for (int i = 0; i < 40; ++i) text += " L" + std::to_string(i) + " 1";
    PathData data{};
    ASSERT_EQ(ReadPathData(text, &data), StatusSuccess);
    EXPECT_EQ(data.count, 41u);
    // Segment 0 is the moveto, so segment 40 is the last line, "L39 1".
    EXPECT_DOUBLE_EQ(data.segments[40].operands.line.x, 39);
    ReleasePathData(&data);
    // The third block fails: the segments of the first two stay.
    PathData partial{};
    BasaltFailAllocationAt(3);
    EXPECT_EQ(ReadPathData(text, &partial), StatusNoMemory);
    BasaltFailAllocationAt(0);
    // Two blocks hold the moveto and the lines L0 to L33, 35 segments in all. The number follows
    // from how the array grows, so a change of the growth steps changes it.
    EXPECT_EQ(partial.count, 35u);
    ReleasePathData(&partial);
}

struct PointsCase {
    const char* text;
    int32_t status;
    std::vector<double> coordinates;
};

TEST(ReadPoints, ReadsEachCaseAsTheTableSays) {
    // A minus sign starts a new number without a separator, so "-5-6-7 8" is two points. One
    // trailing comma is accepted, but a leading or doubled one is a bad separator. Exponents,
    // which path data takes, are bad values here.
    const PointsCase cases[] = {
        {"0,0 10,10 20,0", StatusSuccess, {0, 0, 10, 10, 20, 0}},
        {"10-20 30-40", StatusSuccess, {10, -20, 30, -40}},
        {"-5-6-7 8", StatusSuccess, {-5, -6, -7, 8}},
        {"1&#xD;&#xA;2", StatusSuccess, {1, 2}},
        {"1,2,", StatusSuccess, {1, 2}},
        {"   ", StatusSuccess, {}},
        {"0,0 10", StatusOddCoordinates, {}},
        {",0 0", StatusBadSeparator, {}},
        {"0, ,0", StatusBadSeparator, {}},
        {"0 1e2", StatusBadValue, {0}},
        {"0 +1", StatusBadValue, {0}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14", StatusSuccess, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    };
    for (const PointsCase& c : cases) {
        PointList list{};
        EXPECT_EQ(ReadPoints(c.text, &list), c.status) << c.text;
        std::vector<double> got;
        for (uint32_t i = 0; i < list.count; ++i) {
            got.push_back(list.points[i].x);
            got.push_back(list.points[i].y);
        }
        if (c.status == StatusSuccess) {
            EXPECT_EQ(got, c.coordinates) << c.text;
        }
        // "0,0 10" holds one whole point, yet an odd count must leave no array at all, unlike path
        // data, which keeps what it read.
        if (c.status == StatusOddCoordinates) {
            EXPECT_EQ(list.points, nullptr) << c.text;
        }
        ReleasePointList(&list);
    }
    PointList list{};
    // A view with no data is refused, whereas a text of blanks succeeds with an empty list.
    EXPECT_EQ(ReadPoints(std::string_view(), &list), StatusBadSeparator);
}

class ShapeStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ShapeStatus, AnswersItsStatus) {
    // Runs the whole document, so a shape reader's failure has to come through as the status of
    // the load.
    EXPECT_EQ(StatusOf(GetParam().document), GetParam().status) << GetParam().what;
}

// Repeating an attribute fails only where the reader takes it: "r" twice is an error, "i:flag"
// twice on a circle is not. The status also tells how a value was refused: an unknown unit leaves
// the attribute unclaimed, while a negative pathLength is a bad value. Each description also
// serves as the test's name, so it must be unique.
const StatusCase kShapeCases[] = {
    {"rect without height", Svg("<rect width=\"10\"/>"), StatusMissingAttribute},
    {"rect without width", Svg("<rect height=\"10\"/>"), StatusMissingAttribute},
    {"circle without r", Svg("<circle cx=\"1\"/>"), StatusMissingAttribute},
    {"ellipse without ry", Svg("<ellipse rx=\"1\"/>"), StatusMissingAttribute},
    {"line and polyline need nothing", Svg("<line/><polyline/><polygon/>"), StatusSuccess},
    {"r twice", Svg("<circle r=\"1\" r=\"2\"/>"), StatusRepeatedAttribute},
    {"points twice", Svg("<polygon points=\"1 2\" points=\"1 2\"/>"), StatusRepeatedAttribute},
    {"bad unit", Svg("<circle r=\"1zz\"/>"), StatusUnclaimedAttribute},
    {"odd points", Svg("<polyline points=\"0,0 10\"/>"), StatusOddCoordinates},
    {"comma first", Svg("<polyline points=\",0 0\"/>"), StatusBadSeparator},
    {"i: on circle is ignored", Svg("<circle r=\"1\" i:flag=\"a\" i:flag=\"b\"/>"), StatusSuccess},
    {"i: on rect goes down the chain", Svg("<rect width=\"1\" height=\"1\" i:x=\"1\"/>"), StatusSuccess},
    {"adobe blending on rect", Svg("<rect width=\"1\" height=\"1\" a:adobe-blending-mode=\"x\" "
                                   "a:adobe-blending-mode=\"y\"/>"),
     StatusSuccess},
    {"fill twice on a shape", Svg("<line fill=\"red\" fill=\"red\"/>"), StatusRepeatedAttribute},
    {"font attribute on rect is not read", Svg("<rect width=\"1\" height=\"1\" font-weight=\"heavy\"/>"),
     StatusSuccess},
    {"path without d", Svg("<path fill=\"red\"/>"), StatusMissingAttribute},
    {"path d twice", Svg("<path d=\"M0 0\" d=\"M0 0\"/>"), StatusRepeatedAttribute},
    {"path with bad data", Svg("<path d=\"M0 0 L+1 1\"/>"), StatusMissingArgument},
    {"path with bad pathLength", Svg("<path d=\"M0 0\" pathLength=\"-3\"/>"), StatusBadValue},
    {"path ignores editor prefixes", Svg("<path d=\"M0 0\" i:x=\"1\" fontx=\"1\" a:b=\"c\" title=\"t\"/>"),
     StatusSuccess},
};
INSTANTIATE_TEST_SUITE_P(Shapes, ShapeStatus, testing::ValuesIn(kShapeCases),
                         svgflt_test::NamedBy<&StatusCase::what>());

TEST(RectReader, SettlesCornerRadii) {
    ParsedDocument doc(Svg("<rect width=\"100\" height=\"50\" rx=\"80\"/>"
                           "<rect width=\"100\" height=\"50\" ry=\"10%\"/>"
                           "<rect width=\"100\" height=\"50\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const RectRecord* clipped = doc.record<RectRecord>(1);
    // rx is capped at half the width, 80 to 50. The missing ry follows rx and is capped at half
    // the height, 25.
    EXPECT_DOUBLE_EQ(clipped->rx.value, 50);
    EXPECT_DOUBLE_EQ(clipped->ry.value, 25);
    const RectRecord* percent = doc.record<RectRecord>(2);
    // The missing rx takes over the percentage as written, 10 with its percent flag, and not a
    // length worked out from the rect.
    EXPECT_DOUBLE_EQ(percent->rx.value, 10);
    EXPECT_EQ(percent->rx.isPercent, 1u);
    const RectRecord* square = doc.record<RectRecord>(3);
    EXPECT_DOUBLE_EQ(square->rx.value, 0);
    EXPECT_EQ(square->x.unit, kUnitPixel);
}

// The same marker is stored on the line, as the bare id without "url(#)", and passed over on the
// rect, where it must not fail the load either.
TEST(ShapeReaders, MarkersOnlyThroughTheLongerChain) {
    ParsedDocument doc(Svg("<line marker-end=\"url(#m)\"/><rect width=\"1\" height=\"1\" marker-end=\"url(#m)\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    EXPECT_EQ(doc.record<LineRecord>(1)->properties.markerEnd.kind, kMarkerReference);
    EXPECT_STREQ(doc.record<LineRecord>(1)->properties.markerEnd.id, "m");
    EXPECT_NE(doc.record<RectRecord>(2)->properties.markerEnd.kind, kMarkerReference);
}

TEST(ShapeReaders, StoreGeometryAndTakeASwitchTransform) {
    ParsedDocument doc(Svg("<switch transform=\"scale(3)\"><circle r=\"4\" cx=\"1in\"/>"
                           "<path d=\"M1 2\" transform=\"translate(5)\"/></switch>"
                           "<polygon points=\"1 2 3 4\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const CircleRecord* circle = doc.record<CircleRecord>(2);
    EXPECT_DOUBLE_EQ(circle->r.value, 4);
    EXPECT_EQ(circle->cx.unit, kUnitInch);
    // The circle has no transform of its own, so it gets the scale of the switch around it.
    ASSERT_NE(circle->common.transform, nullptr);
    EXPECT_EQ(circle->common.transform->kind, kTransformScale);
    const PathRecord* path = doc.record<PathRecord>(3);
    ASSERT_NE(path->transform, nullptr);
    EXPECT_EQ(path->transform->kind, kTransformTranslate);  // its own replaces the inherited one
    // A null next shows that the switch's scale was not chained behind the path's translate.
    EXPECT_EQ(path->transform->next, nullptr);
    EXPECT_EQ(path->pathData.count, 1u);
    const PolyRecord* polygon = doc.record<PolyRecord>(4);
    // Polygons and polylines share PolyRecord, so only the slot's kind tells them apart.
    EXPECT_EQ(doc.slot(4).kind, kElementPolygon);
    EXPECT_EQ(polygon->points.count, 2u);
}

}  // namespace
