// Shapes and paths: the records each element makes, after the y flip.
#include "builder_fixture.h"

#include "model/payloads.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ShapeCase {
    const char* name;
    const char* element;
    uint32_t kind;
    std::vector<std::pair<double, double>> points;  // as stored, y already flipped
};

class ShapeTable : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTable, MakesTheRecordWithFlippedCoordinates) {
    const ShapeCase& c = GetParam();
    ConvertedDocument doc(Svg(c.element));
    ASSERT_EQ(doc.parseStatus, 1);
    ASSERT_EQ(doc.status, 1);
    ASSERT_EQ(doc.objects.size(), 1u);
    const DrawnObject& o = doc.objects[0];
    EXPECT_EQ(o.kind, c.kind);
    ASSERT_EQ(o.points.size(), c.points.size());
    for (size_t i = 0; i < c.points.size(); ++i) {
        // Turns are held in single precision.
        EXPECT_NEAR(o.points[i].x, c.points[i].first, 1e-6) << i;
        EXPECT_NEAR(o.points[i].y, c.points[i].second, 1e-6) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTable,
    ::testing::Values(
        ShapeCase{"rect", "<rect x='10' y='20' width='30' height='40'/>", RectObjectKind, {{10, -20}, {40, -60}}},
        ShapeCase{"negativeRadiiArePlain", "<rect width='5' height='5' rx='-2' ry='-2'/>", RectObjectKind,
                  {{0, 0}, {5, -5}}},
        ShapeCase{"circle", "<circle cx='5' cy='6' r='2'/>", CircleObjectKind, {{5, -6}}},
        ShapeCase{"ellipse", "<ellipse cx='5' cy='6' rx='2' ry='3'/>", EllipseObjectKind, {{5, -6}}},
        ShapeCase{"line", "<line x1='1' y1='2' x2='3' y2='4' stroke='red'/>", LineObjectKind, {{1, -2}, {3, -4}}},
        ShapeCase{"polyline", "<polyline points='0,0 10,0 10,10' fill='none'/>", PolylineObjectKind,
                  {{0, 0}, {10, 0}, {10, -10}}},
        ShapeCase{"filledPolylineIsPolygon", "<polyline points='0,0 10,0 10,10' fill='blue'/>", PolygonObjectKind,
                  {{0, 0}, {10, 0}, {10, -10}}},
        ShapeCase{"polygon", "<polygon points='1,1 2,1 2,2'/>", PolygonObjectKind, {{1, -1}, {2, -1}, {2, -2}}},
        ShapeCase{"translated", "<rect x='1' y='1' width='2' height='2' transform='translate(10 20)'/>",
                  RectObjectKind, {{11, -21}, {13, -23}}},
        ShapeCase{"scaledCircle", "<circle cx='1' cy='1' r='1' transform='scale(3)'/>", CircleObjectKind, {{3, -3}}},
        ShapeCase{"turnedRectIsPolygon", "<rect width='10' height='10' transform='rotate(90)'/>", PolygonObjectKind,
                  {{0, 0}, {0, -10}, {-10, -10}, {-10, 0}}}),
    [](const ::testing::TestParamInfo<ShapeCase>& param) { return std::string(param.param.name); });

TEST(Shapes, DegenerateInputMakesNoObject) {
    // A zero-length line, a negative size or radius, an empty point list
    // and numbers beyond f64 make nothing; a zero-size rect is still an
    // object.
    for (const char* element : {"<line x1='3' y1='3' x2='3' y2='3' stroke='red'/>",
                                "<rect width='-5' height='5'/>",
                                "<rect width='5' height='-5' rx='1'/>",
                                "<circle r='-1' stroke='red'/>",
                                "<ellipse rx='2' ry='-3'/>",
                                "<ellipse rx='-2%' ry='3'/>",
                                "<rect width='1e400' height='5'/>",
                                "<path d='M 0 0 L 1e400 0'/>",
                                "<circle r='1' transform='scale(1e200) scale(1e200)'/>"}) {
        ConvertedDocument doc(Svg(element));
        EXPECT_EQ(doc.status, 1) << element;
        EXPECT_TRUE(doc.objects.empty()) << element;
    }
    ConvertedDocument zero(Svg("<rect width='0' height='0'/>"));
    EXPECT_EQ(zero.objects.size(), 1u);
    // A view box without width places the symbol unscaled.
    ConvertedDocument flatBox(
        Svg("<symbol id='s' viewBox='0 0 10 10'><rect width='1' height='1'/></symbol><use xlink:href='#s'/>"),
        HostRecordPair{nullptr, nullptr}, [](ParseContext* context) {
            for (int32_t i = 0; i < context->elementCount; ++i)
                if (auto* symbol = PayloadAs<SymbolRecord>(&context->elements[i])) symbol->viewBox.width = 0;
        });
    ASSERT_EQ(flatBox.objects.size(), 1u);
    EXPECT_NEAR(flatBox.objects[0].points[1].x, 1, 1e-9);
    // Radii too small to square become a straight line to the end point.
    ConvertedDocument tiny(Svg("<path d='M0 0 A1e-320 1e-320 0 0 1 10 0' fill='none' stroke='red'/>"));
    ASSERT_EQ(tiny.objects.size(), 1u);
    for (const DrawnPoint& p : tiny.objects[0].points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(Shapes, RoundedRectIsClosedPathWithCornersInside) {
    ConvertedDocument doc(Svg("<rect x='0' y='0' width='20' height='10' rx='50' ry='50'/>"));
    ASSERT_EQ(doc.objects.size(), 1u);
    const DrawnObject& o = doc.objects[0];
    EXPECT_EQ(o.kind, PathObjectKind);
    EXPECT_EQ(o.points.front().type, TRACERY_PT_MOVETO);
    EXPECT_TRUE(o.points.back().type & TRACERY_PT_CLOSE);
    // Radii past the middle of a side are held at half of it: every point
    // on the outline (not the control points) stays inside the box.
    int curvePoint = 0;
    for (const DrawnPoint& p : o.points) {
        if (p.type & TRACERY_PT_BEZIERTO && (p.type & ~TRACERY_PT_CLOSE) == TRACERY_PT_BEZIERTO) {
            if (++curvePoint % 3 != 0) continue;
        }
        EXPECT_GE(p.x, -1e-9);
        EXPECT_LE(p.x, 20 + 1e-9);
        EXPECT_LE(p.y, 1e-9);
        EXPECT_GE(p.y, -10 - 1e-9);
    }
}

TEST(Paths, FilledClosedPathIsOneObjectOpenOneIsTwo) {
    ConvertedDocument closed(Svg("<path d='M0 0 L10 0 L10 10 Z' fill='red' stroke='blue'/>"));
    ASSERT_EQ(closed.objects.size(), 1u);
    EXPECT_EQ(closed.objects[0].penStyle & TRACERY_PEN_STYLE_MASK, TRACERY_PEN_SOLID);
    EXPECT_TRUE(closed.objects[0].points.back().type & TRACERY_PT_CLOSE);

    ConvertedDocument open(Svg("<path d='M0 0 L10 0 L10 10' fill='red' stroke='blue'/>"));
    ASSERT_EQ(open.objects.size(), 2u);
    // The filled copy has no outline; the outline follows, open.
    EXPECT_EQ(open.objects[0].penStyle & TRACERY_PEN_STYLE_MASK, TRACERY_PEN_NULL);
    EXPECT_TRUE(open.objects[0].points.back().type & TRACERY_PT_CLOSE);
    EXPECT_EQ(open.objects[1].penStyle & TRACERY_PEN_STYLE_MASK, TRACERY_PEN_SOLID);
    EXPECT_FALSE(open.objects[1].points.back().type & TRACERY_PT_CLOSE);

    ConvertedDocument unfilled(Svg("<path d='M0 0 L10 0' fill='none' stroke='blue'/>"));
    EXPECT_EQ(unfilled.objects.size(), 1u);
}

TEST(Paths, SegmentsGiveTheirPoints) {
    // Relative commands after a closepath start from the subpath's start;
    // H and V keep the other coordinate; a quadratic is raised to a cubic
    // and T reflects its control point.
    ConvertedDocument doc(Svg("<path d='M10 10 h10 v10 z l5 5 Q 30 0 40 10 T 60 10' fill='none' stroke='red'/>"));
    ASSERT_EQ(doc.objects.size(), 1u);
    const std::vector<DrawnPoint>& p = doc.objects[0].points;
    ASSERT_EQ(p.size(), 11u);
    const double expected[][2] = {{10, -10}, {20, -10}, {20, -20}, {10, -10}, {15, -15}, {15 + 2 * 15 / 3.0, -(15 - 2 * 15 / 3.0)},
                                  {30 + 10 / 3.0, -(10 / 3.0)}, {40, -10}, {40 + 2 * 10 / 3.0, -(10 + 2 * 10 / 3.0)},
                                  {50 + 10 / 3.0, -(20 - 10 / 3.0)}, {60, -10}};
    for (size_t i = 0; i < p.size(); ++i) {
        EXPECT_NEAR(p[i].x, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(p[i].y, expected[i][1], 1e-9) << i;
    }
    EXPECT_EQ(p[5].type, TRACERY_PT_BEZIERTO);
}

// The largest distance of the path's points from a centre, and the
// smallest: an arc of a circle keeps both at the radius.
void ExpectOnCircle(const std::vector<DrawnPoint>& points, size_t from, double cx, double cy, double r) {
    for (size_t i = from; i < points.size(); i += 3) {
        const double d = std::hypot(points[i].x - cx, points[i].y - cy);
        EXPECT_NEAR(d, r, 1e-6) << i;
    }
}

TEST(Paths, ArcsRunOnTheSideTheFlagsChoose) {
    struct ArcCase {
        const char* d;
        double cx, cy;  // drawing coordinates
    };
    // From (0,0) to (20,0) with radius 10 the centre is (10,0); the flags
    // pick the half above or below the chord.
    const ArcCase cases[] = {{"M0 0 A10 10 0 0 1 20 0", 10, 0}, {"M0 0 A10 10 0 0 0 20 0", 10, 0}};
    double sideSign[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        ConvertedDocument doc(Svg(std::string("<path d='") + cases[k].d + "' fill='none' stroke='red'/>"));
        ASSERT_EQ(doc.objects.size(), 1u);
        const std::vector<DrawnPoint>& p = doc.objects[0].points;
        ASSERT_GE(p.size(), 4u);
        EXPECT_NEAR(p.back().x, 20, 1e-9);
        EXPECT_NEAR(p.back().y, 0, 1e-9);
        ExpectOnCircle(p, 3, cases[k].cx, cases[k].cy, 10);
        sideSign[k] = p[3].y;  // the first curve end lies on the chosen half
    }
    // sweep 1 turns clockwise on screen: with y down the arc passes through
    // negative SVG y, which is positive drawing y.
    EXPECT_GT(sideSign[0], 0);
    EXPECT_LT(sideSign[1], 0);

    // An end point out of reach scales the radii up; a zero radius is a line.
    ConvertedDocument far(Svg("<path d='M0 0 A1 1 0 0 1 20 0' fill='none' stroke='red'/>"));
    ExpectOnCircle(far.objects.at(0).points, 3, 10, 0, 10);
    ConvertedDocument flat(Svg("<path d='M0 0 A0 5 0 0 1 20 0' fill='none' stroke='red'/>"));
    EXPECT_EQ(flat.objects.at(0).points.size(), 2u);
}

TEST(Paths, RotatedArcKeepsItsEnds) {
    ConvertedDocument doc(Svg("<path d='M0 0 A20 10 30 1 1 15 5' fill='none' stroke='red'/>"));
    ASSERT_EQ(doc.objects.size(), 1u);
    const std::vector<DrawnPoint>& p = doc.objects[0].points;
    EXPECT_NEAR(p.back().x, 15, 1e-9);
    EXPECT_NEAR(p.back().y, -5, 1e-9);
    // The first curve starts at the current point: its first control point
    // leaves (0,0) along the ellipse's tangent, not from somewhere else.
    EXPECT_LT(std::hypot(p[1].x, p[1].y), 20);
}

}  // namespace

namespace {

TEST(Shapes, SkewsShearTheShape) {
    ConvertedDocument doc(Svg("<g transform='skewX(45)'><rect y='10' width='10' height='10'/></g>"));
    ASSERT_EQ(doc.objects.size(), 1u);
    const DrawnObject& o = doc.objects[0];
    EXPECT_EQ(o.kind, PolygonObjectKind);
    ASSERT_EQ(o.points.size(), 4u);
    EXPECT_NEAR(o.points[0].x, 10, 1e-9);  // (0,10) moves right by 10
    EXPECT_NEAR(o.points[2].x, 30, 1e-9);  // (10,20) by 20
    EXPECT_NEAR(o.points[2].y, -20, 1e-9);
}

}  // namespace

namespace {

TEST(Paths, EvenOddPathsKeepTheirRule) {
    ConvertedDocument star(Svg("<path d='M 100 15 l 50 160 l -130 -100 l 160 0 z' fill-rule='evenodd'/>"));
    ASSERT_EQ(star.objects.size(), 1u);
    EXPECT_EQ(star.objects[0].kind, PolygonObjectKind);
    EXPECT_EQ(star.objects[0].fillMode, TRACERY_FILL_EVENODD);
    // Curves and several figures stay paths, with the rule beside them;
    // an open path gives both its filled copy and its outline the rule.
    for (const char* d : {"M0 0 Q 5 5 10 0 z M 20 0 L 30 0 L 30 10 z", "M0 0 L 10 0 L 10 10 M 2 2 L 8 2 L 8 8"}) {
        ConvertedDocument curved(Svg(std::string("<path d='") + d + "' fill-rule='evenodd' stroke='red'/>"));
        ASSERT_FALSE(curved.objects.empty()) << d;
        for (const DrawnObject& o : curved.objects) {
            EXPECT_EQ(o.kind, PathObjectKind) << d;
            EXPECT_EQ(o.fillRule, TRACERY_FILL_EVENODD) << d;
        }
    }
    ConvertedDocument nonZero(Svg("<path d='M0 0 Q 5 5 10 0 z M 20 0 L 30 0 L 30 10 z'/>"));
    ASSERT_EQ(nonZero.objects.size(), 1u);
    EXPECT_EQ(nonZero.objects[0].fillRule, TRACERY_FILL_NONZERO);
}

}  // namespace
