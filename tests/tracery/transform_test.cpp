/*
 * Moves drawing objects through the Tracery rotate, scale and translate calls and checks the
 * result against matrix arithmetic worked out separately here. An object goes into a fresh drawing
 * as a raw record, an operation is applied by reference, and the stored record is read back,
 * possibly under another kind. Shapes are compared by outline: the points from before the
 * operation are mapped by the matrix, and both outlines are sampled densely and measured against
 * each other. Further tests pin down the kind after an operation, the fields carried over, the
 * error codes and the state after a failed allocation. Records read back own memory and are
 * released with TraceryFreeObjectRecord under the kind they were read as.
 */
#include "records_fixture.h"
#include "test_support.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace fixture;

namespace {

// The test's own reading of each operation, as a matrix:
// x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
    double a, b, c, d, e, f;
    VectorPoint Map(const VectorPoint& p) const { return P(a * p.x + c * p.y + e, b * p.x + d * p.y + f); }
};

// One transformation in two forms: ToMatrix gives the expected mapping and Apply makes the library
// call. The two must agree on units, sign and pivot, or the outline comparison means nothing.
struct Operation {
    const char* name;
    enum { Rotate, Scale, Translate } kind;
    double x, y;  // angle in x for rotations
    // When false, Apply passes a null pivot and ToMatrix works about the origin, so the tests also
    // require that a null pivot means (0, 0).
    bool pivot;
    VectorPoint about;

    Matrix ToMatrix() const {
        const VectorPoint p = pivot ? about : P(0, 0);
        if (kind == Translate) return {1, 0, 0, 1, x, y};
        // The offset keeps the pivot fixed. Scaling by -1.5 about (4, 4) gives e = 4 + 6 = 10, so
        // x = 4 maps to -6 + 10 = 4.
        if (kind == Scale) return {x, 0, 0, y, p.x - x * p.x, p.y - y * p.y};
        const double r = x * M_PI / 180.0;
        const double cs = std::cos(r), sn = std::sin(r);
        // Positive angles turn the x axis towards the y axis: with 90 degrees and no pivot, (1, 0)
        // maps to (0, 1). The last two terms again leave the pivot where it was.
        return {cs, sn, -sn, cs, p.x - cs * p.x + sn * p.y, p.y - sn * p.x - cs * p.y};
    }

    int32_t Apply(VectorHandle* drawing, const ObjectRef& ref) const {
        VectorPoint vector = P(0, 0);
        const VectorPoint* pivotPoint = pivot ? &about : nullptr;
        switch (kind) {
        case Rotate:
            // The rotation angle travels in z, in degrees; x and y stay zero.
            vector.z = x;
            return TraceryRotateObject(drawing, &vector, &ref, pivotPoint, 1);
        case Scale:
            vector = P(x, y);
            vector.z = 1;
            return TraceryScaleObject(drawing, &vector, &ref, pivotPoint, 1);
        default:
            vector = P(x, y);
            return TraceryTranslateObject(drawing, &vector, &ref, 1);
        }
    }
};

// Other tests pick entries by index (0, 1, 4, 5 and 6), so add new operations at the end;
// inserting or reordering changes what those tests check.
const Operation kOperations[] = {
    {"rotate 30 about (2, 3)", Operation::Rotate, 30, 0, true, P(2, 3)},
    {"rotate 90", Operation::Rotate, 90, 0, false, {}},
    {"rotate -180 about (1, -1)", Operation::Rotate, -180, 0, true, P(1, -1)},
    {"rotate 45", Operation::Rotate, 45, 0, false, {}},
    {"scale 2, -1", Operation::Scale, 2, -1, false, {}},
    {"scale -1.5 about (4, 4)", Operation::Scale, -1.5, -1.5, true, P(4, 4)},
    {"scale -1, 2 about (1, 0)", Operation::Scale, -1, 2, true, P(1, 0)},
    {"translate 3, -4", Operation::Translate, 3, -4, false, {}},
};

// A record as raw bytes together with the arrays it points to. Holding the bytes untyped lets one
// list mix records of different sizes.
struct Shape {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<VectorPoint> points;
    std::vector<uint8_t> types;
    // Points the record at this Shape's own vectors on each call, because copying a Shape copies
    // the bytes but gives the vectors new storage. Call it on the final copy; the result is good
    // only while that Shape lives and its vectors are not resized.
    void* Record() {
        // Polygon, path and curve records are all written through PolylineObject, which relies on
        // points and count lying at the same offsets in each of them.
        auto* poly = reinterpret_cast<PolylineObject*>(bytes.data());
        if (!points.empty()) {
            poly->points = points.data();
            poly->count = static_cast<uint32_t>(points.size());
        }
        if (!types.empty()) reinterpret_cast<PathObject*>(bytes.data())->types = types.data();
        return bytes.data();
    }
    uint32_t Kind() const { return reinterpret_cast<const ObjectHeader*>(bytes.data())->kind; }
};

template <typename Record>
Shape MakeShape(const char* name, const Record& record) {
    Shape shape{name, {}, {}, {}};
    // A bytewise copy, so Record must be a plain structure; any pointer inside is copied as it
    // stands.
    shape.bytes.assign(reinterpret_cast<const uint8_t*>(&record), reinterpret_cast<const uint8_t*>(&record) + sizeof(record));
    return shape;
}

std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    shapes.push_back(MakeShape("rectangle", Rect(1, 2, 6, -1)));
    shapes.push_back(MakeShape("ellipse", Ellipse(2, -3, 4, 1.5)));
    shapes.push_back(MakeShape("circle", Circle(-1, 2, 2.5)));
    auto arc = Prepared<ArcObject>(ArcObjectKind);
    arc.centre = P(1, 1);
    arc.radiusX = 3;
    arc.radiusY = 2;
    arc.startAngle = 20;
    arc.sweepAngle = 200;
    arc.pen = Pen(1);
    shapes.push_back(MakeShape("elliptic arc", arc));
    // Equal radii make the arc circular, and the negative sweep covers the opposite drawing
    // direction.
    auto round = arc;
    round.radiusY = 3;
    round.sweepAngle = -75;
    shapes.push_back(MakeShape("circular arc", round));
    auto pie = Prepared<ClosedArcObject>(PieObjectKind);
    pie.centre = P(-2, 0);
    pie.radiusX = 2;
    pie.radiusY = 5;
    pie.startAngle = -45;
    pie.sweepAngle = 130;
    shapes.push_back(MakeShape("pie", pie));
    // Pie and chord share one record type, so changing the kind in the header is enough.
    auto chord = pie;
    chord.header.kind = ChordObjectKind;
    shapes.push_back(MakeShape("chord", chord));
    auto line = Prepared<LineObject>(LineObjectKind);
    line.start = P(0, 1);
    line.end = P(4, 7);
    shapes.push_back(MakeShape("line", line));
    auto polygon = Prepared<PolygonObject>(PolygonObjectKind);
    Shape polygonShape = MakeShape("polygon", polygon);
    polygonShape.points = {P(0, 0), P(3, 1), P(1, 4)};
    shapes.push_back(polygonShape);
    auto path = Prepared<PathObject>(PathObjectKind);
    Shape pathShape = MakeShape("path", path);
    pathShape.points = {P(0, 0), P(2, 0), P(2, 2), P(3, 3), P(0, 4)};
    // Bits 2 and 4 (mask 6) select the segment and bit 1 closes the figure: a move to (0, 0), a
    // line to (2, 0), then a cubic through controls (2, 2) and (3, 3) ending at (0, 4), where 5 =
    // 4 | 1 closes it.
    pathShape.types = {6, 2, 4, 4, 5};
    shapes.push_back(pathShape);
    auto bezier = Prepared<PolylineObject>(BezierObjectKind);
    Shape bezierShape = MakeShape("curve", bezier);
    bezierShape.points = {P(0, 0), P(1, 3), P(3, 3), P(4, 0)};
    shapes.push_back(bezierShape);
    return shapes;
}

struct OutlinePoints {
    std::vector<VectorPoint> points;
    std::vector<uint8_t> types;
};

// Copies the points and types into vectors before the library's outline is freed, so the result
// outlives it.
OutlinePoints OutlineOf(const void* record) {
    Outline outline{};
    OutlinePoints result;
    EXPECT_EQ(TraceryObjectToPolyDraw(record, &outline), 1);
    result.points.assign(outline.points, outline.points + outline.count);
    result.types.assign(outline.types, outline.types + outline.count);
    TraceryFreePolyDraw(&outline);
    return result;
}

// Finds the object by enumeration instead of by the old reference, since an operation may have
// changed its kind. Expects exactly one object, so a conversion that left the old one beside the
// new would show. With no object it returns an empty vector and leaves kind untouched; otherwise
// the caller frees the record.
std::vector<uint8_t> StoredRecord(VectorHandle* drawing, uint32_t* kind) {
    std::vector<ObjectRef> refs;
    TraceryEnumObjects(
        drawing,
        [](VectorHandle*, const ObjectRef* r, void* user) -> int32_t {
            static_cast<std::vector<ObjectRef>*>(user)->push_back(*r);
            return 1;
        },
        &refs, 0);
    EXPECT_EQ(refs.size(), 1u);
    if (refs.empty()) return {};
    *kind = refs[0].kind;
    // Larger than the record needs, because the kind is known only at run time; it has to hold the
    // biggest record type read here.
    std::vector<uint8_t> record(1024);
    EXPECT_EQ(TraceryGetObject(drawing, &refs[0], refs[0].kind, record.data()), 1);
    return record;
}

// Dense samples of an outline: its segments at many parameters.
std::vector<VectorPoint> Samples(const OutlinePoints& outline) {
    std::vector<VectorPoint> samples;
    const auto& p = outline.points;
    auto line = [&](const VectorPoint& from, const VectorPoint& to) {
        // Starts at 1 because the segment's start was already sampled as the end of the one
        // before.
        for (int k = 1; k <= 64; ++k) {
            const double t = k / 64.0;
            samples.push_back(P(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)));
        }
    };
    VectorPoint figureStart = P(0, 0);
    for (size_t i = 0; i < p.size(); ++i) {
        // Drops the closing bit, so that a closing line or curve point is still recognised by its
        // segment type.
        const uint8_t type = outline.types[i] & 6;
        if (type == 6) figureStart = p[i];
        // A cubic uses the previous point as its start and the next three as two controls and the
        // end; the bounds check keeps a cut-off group from reading past the array.
        if (type == 4 && i > 0 && i + 2 < p.size()) {
            for (int k = 1; k <= 64; ++k) {
                const double t = k / 64.0, u = 1 - t;
                samples.push_back(P(u * u * u * p[i - 1].x + 3 * u * u * t * p[i].x + 3 * u * t * t * p[i + 1].x + t * t * t * p[i + 2].x,
                                    u * u * u * p[i - 1].y + 3 * u * u * t * p[i].y + 3 * u * t * t * p[i + 1].y + t * t * t * p[i + 2].y));
            }
            // Moves i to the curve's end point, so the closing test below reads that point's flag
            // and the next segment starts from it.
            i += 2;
        } else if (type == 2 && i > 0) {
            line(p[i - 1], p[i]);
        } else {
            samples.push_back(p[i]);
        }
        if (outline.types[i] & 1) line(p[i], figureStart);  // the figure closes
    }
    return samples;
}

// The largest distance from a point of one list to the other's polyline, in one direction only. An
// empty first list gives 0, while a second list of fewer than two points gives infinity for any
// point measured.
double Farthest(const std::vector<VectorPoint>& from, const std::vector<VectorPoint>& to) {
    double worst = 0;
    // Distance to the polyline through the other's samples.
    for (const VectorPoint& a : from) {
        double best = INFINITY;
        for (size_t i = 0; i + 1 < to.size(); ++i) {
            const double dx = to[i + 1].x - to[i].x, dy = to[i + 1].y - to[i].y;
            const double length = dx * dx + dy * dy;
            // Repeated samples give a segment of zero length; t = 0 then measures to its start
            // instead of dividing by zero.
            double t = length > 0 ? ((a.x - to[i].x) * dx + (a.y - to[i].y) * dy) / length : 0;
            // Keeps the nearest point within the segment. For (0, 0) to (4, 0) and the point (6,
            // 0), t = 1.5 becomes 1 and the distance is 2.
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(a.x - to[i].x - t * dx, a.y - to[i].y - t * dy));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

// The two outlines draw the same figure: every sample of each lies close to
// the other (the same circle split at other angles differs by the cubic
// approximation's error only).
void ExpectSameFigure(const OutlinePoints& got, const OutlinePoints& want, double tolerance) {
    std::vector<VectorPoint> a = Samples(got), b = Samples(want);
    // Both directions are needed: an outline that lost a piece still lies wholly on the other, and
    // only the reverse measurement notices the gap.
    EXPECT_LT(Farthest(a, b), tolerance);
    EXPECT_LT(Farthest(b, a), tolerance);
}

}  // namespace

// Every operation on every kind draws exactly what the operation makes of
// the original outline, whether the object keeps its kind or changes it.
TEST(Transform, OutlineFollowsTheOperationForEveryKind) {
    for (const Operation& op : kOperations) {
        for (Shape& shape : Shapes()) {
            SCOPED_TRACE(std::string(shape.name) + ", " + op.name);
            Drawing drawing;
            ObjectRef ref = Add(drawing.get(), shape.Kind(), shape.Record());
            // Taken from the test's own record before the operation runs, as the reference that
            // the matrix is applied to.
            OutlinePoints before = OutlineOf(shape.Record());
            ASSERT_EQ(op.Apply(drawing.get(), ref), 1);
            uint32_t kind = 0;
            std::vector<uint8_t> record = StoredRecord(drawing.get(), &kind);
            ASSERT_FALSE(record.empty());
            OutlinePoints after = OutlineOf(record.data());
            OutlinePoints expected = before;
            // Mapping the control points is enough, because an affine map of a Bezier curve is the
            // curve of its mapped control points.
            for (VectorPoint& p : expected.points) p = op.ToMatrix().Map(p);
            ExpectSameFigure(after, expected, 0.01);
            // Closing flags are counted separately because samples can miss them: when the last
            // point already equals the figure's start, the closing line has no length and losing
            // the flag moves nothing.
            EXPECT_EQ(std::count(after.types.begin(), after.types.end(), 4 | 1) +
                          std::count(after.types.begin(), after.types.end(), 2 | 1),
                      std::count(before.types.begin(), before.types.end(), 4 | 1) +
                          std::count(before.types.begin(), before.types.end(), 2 | 1));
            TraceryFreeObjectRecord(kind, record.data());
        }
    }
}

TEST(Transform, KindsChangeOnlyWhereTheRecordCannotExpressTheResult) {
    struct Case {
        const char* what;
        std::function<Shape()> shape;
        Operation op;
        // Under these operations a rectangle keeps kind 3 when turned by 90 degrees or mirrored,
        // but gets 6 when turned by 30. A circle keeps 8 when turned or scaled by -1.5 both ways,
        // and takes the ellipse's 7 once the factors differ in size, as with 2 and -1.
        uint32_t kindAfter;
    };
    const Case cases[] = {
        {"rectangle turned 30", [] { return MakeShape("r", Rect(0, 0, 4, -2)); }, kOperations[0], 6},
        {"rectangle turned 90", [] { return MakeShape("r", Rect(0, 0, 4, -2)); }, kOperations[1], 3},
        {"rectangle mirrored", [] { return MakeShape("r", Rect(0, 0, 4, -2)); }, kOperations[4], 3},
        {"ellipse turned 30", [] { return MakeShape("e", Ellipse(0, 0, 4, 2)); }, kOperations[0], 13},
        {"ellipse turned 90", [] { return MakeShape("e", Ellipse(0, 0, 4, 2)); }, kOperations[1], 7},
        {"circle turned 30", [] { return MakeShape("c", Circle(1, 1, 2)); }, kOperations[0], 8},
        {"circle scaled 2, -1", [] { return MakeShape("c", Circle(1, 1, 2)); }, kOperations[4], 7},
        {"circle scaled -1.5", [] { return MakeShape("c", Circle(1, 1, 2)); }, kOperations[5], 8},
        {"ellipse mirrored", [] { return MakeShape("e", Ellipse(0, 0, 4, 2)); }, kOperations[6], 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing drawing;
        Shape shape = c.shape();
        ObjectRef ref = Add(drawing.get(), shape.Kind(), shape.Record());
        ASSERT_EQ(c.op.Apply(drawing.get(), ref), 1);
        uint32_t kind = 0;
        std::vector<uint8_t> record = StoredRecord(drawing.get(), &kind);
        EXPECT_EQ(kind, c.kindAfter);
        const auto* header = reinterpret_cast<const ObjectHeader*>(record.data());
        EXPECT_EQ(header->clipId, -1);
        // The object keeps its id: later operations still reach it.
        VectorPoint offset = P(1, 1);
        EXPECT_EQ(TraceryTranslateObject(drawing.get(), &offset, &ref, 1), 1);
        TraceryFreeObjectRecord(kind, record.data());
    }
}

TEST(Transform, TurnedRectangleBecomesAPolygonAtTheTurnedCorners) {
    Drawing drawing;
    auto rect = Rect(0, 0, 4, -2, 3);
    // Hidden flag, clip id and pen width are set to distinctive values so that the checks below
    // prove the new record inherits them.
    rect.header.flags = TRACERY_FLAG_HIDDEN;
    rect.header.clipId = 17;
    ObjectRef ref = Add(drawing.get(), RectObjectKind, &rect);
    VectorPoint angles = P(0, 0);
    angles.z = 30;
    ASSERT_EQ(TraceryRotateObject(drawing.get(), &angles, &ref, nullptr, 1), 1);
    ObjectRef turned = ref;
    turned.kind = PolygonObjectKind;
    PolygonObject polygon;
    ASSERT_EQ(TraceryGetObject(drawing.get(), &turned, PolygonObjectKind, &polygon), 1);
    ASSERT_EQ(polygon.count, 4u);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // The corners (0, 0), (4, 0), (4, -2) and (0, -2) turned by 30 degrees; the third lands near
    // (4.46, 0.27). Comparison is by index, so the corner order is fixed as well.
    const VectorPoint corners[4] = {P(0, 0), P(4 * c, 4 * s), P(4 * c + 2 * s, 4 * s - 2 * c), P(2 * s, -2 * c)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(V(polygon.points[i].x), V(corners[i].x), 1e-12) << i;
        EXPECT_NEAR(V(polygon.points[i].y), V(corners[i].y), 1e-12) << i;
    }
    // The size must be that of the new record type, not the rectangle's carried over with the rest
    // of the header.
    EXPECT_EQ(polygon.header.size, sizeof(PolygonObject));
    EXPECT_EQ(polygon.header.flags, TRACERY_FLAG_HIDDEN);
    EXPECT_EQ(polygon.header.clipId, 17);
    EXPECT_EQ(polygon.pen.width, 3);
    EXPECT_EQ(polygon.brush.plain.color, 0x0000FFu);
    EXPECT_EQ(polygon.fillMode, TRACERY_FILL_NONZERO);
    TraceryFreeObjectRecord(PolygonObjectKind, &polygon);
}

TEST(Transform, TurnedEllipseIsAPathOnTheTurnedEllipse) {
    Drawing drawing;
    auto ellipse = Ellipse(5, -2, 6, 2);
    ObjectRef ref = Add(drawing.get(), EllipseObjectKind, &ellipse);
    VectorPoint angles = P(0, 0);
    angles.z = 30;
    const VectorPoint pivot = P(5, -2);
    ASSERT_EQ(TraceryRotateObject(drawing.get(), &angles, &ref, &pivot, 1), 1);
    // The reference goes in unchanged and only the kind argument asks for a path, unlike the
    // rectangle test, which updates the reference too.
    ObjectRef turned = ref;
    PathObject path;
    ASSERT_EQ(TraceryGetObject(drawing.get(), &turned, PathObjectKind, &path), 1);
    // One starting point plus three points for each of four cubics, so indexes 0, 3, 6, 9 and 12
    // are the segment ends.
    ASSERT_EQ(path.count, 13u);
    EXPECT_EQ(path.brush.plain.color, 0x00FF00u);
    // Every segment end lies on the ellipse once turned back about its centre,
    // and every segment's middle within the cubic approximation's error.
    const double c = std::cos(-M_PI / 6), s = std::sin(-M_PI / 6);
    auto back = [&](const VectorPoint& p) {
        const double dx = p.x - 5, dy = p.y + 2;
        return P(5 + dx * c - dy * s, -2 + dx * s + dy * c);
    };
    for (uint32_t i = 0; i < path.count; i += 3) EXPECT_LT(EllipseError(back(V(path.points[i])), 5, -2, 6, 2), 1e-12) << i;
    for (uint32_t i = 0; i + 3 < path.count; i += 3) {
        const VectorPoint* q = path.points + i;
        // The cubic at t = 1/2, where the weights are 1, 3, 3 and 1 over 8.
        VectorPoint middle = P((q[0].x + 3 * q[1].x + 3 * q[2].x + q[3].x) / 8, (q[0].y + 3 * q[1].y + 3 * q[2].y + q[3].y) / 8);
        EXPECT_LT(EllipseError(back(middle), 5, -2, 6, 2), 3e-4) << i;
    }
    EXPECT_EQ(V(path.types[0]), TRACERY_PT_MOVETO);
    EXPECT_EQ(V(path.types[12]), TRACERY_PT_BEZIERTO | TRACERY_PT_CLOSE);
    TraceryFreeObjectRecord(PathObjectKind, &path);
}

TEST(Transform, TextTurnsItsAnchorAndEscapementAndScalesItsHeight) {
    Drawing drawing;
    auto text = Prepared<TextObject>(TextObjectKind);
    char16_t letters[] = u"Ab";
    text.text = letters;
    text.anchor = P(10, 0);
    text.height = 12;
    text.font.escapement = 3500;
    ObjectRef ref = Add(drawing.get(), TextObjectKind, &text);
    VectorPoint angles = P(0, 0);
    angles.z = 30;
    ASSERT_EQ(TraceryRotateObject(drawing.get(), &angles, &ref, nullptr, 1), 1);
    VectorPoint factors = P(2, -3);
    // The order shows in the anchor: turning (10, 0) and then scaling by 2, -3 gives (20 cos 30,
    // -30 sin 30), about (17.32, -15). Scaling first would give a y of +10.
    ASSERT_EQ(TraceryScaleObject(drawing.get(), &factors, &ref, nullptr, 1), 1);
    TextObject back;
    ASSERT_EQ(TraceryGetObject(drawing.get(), &ref, TextObjectKind, &back), 1);
    EXPECT_NEAR(V(back.anchor.x), 2 * 10 * std::cos(M_PI / 6), 1e-12);
    EXPECT_NEAR(V(back.anchor.y), -3 * 10 * std::sin(M_PI / 6), 1e-12);
    EXPECT_EQ(back.font.escapement, 200);  // 350 + 30 degrees, in tenths, within a turn
    // The height follows the size of the y factor without its sign: 12 * 3 = 36.
    EXPECT_DOUBLE_EQ(V(back.height), 36);
    TraceryFreeObjectRecord(TextObjectKind, &back);
}

TEST(Transform, TurnedRasterKeepsItsAngleAndCoversTheTurnedRectangle) {
    Drawing drawing;
    auto raster = Prepared<RasterObject>(RasterObjectKind);
    raster.first = P(0, 0);
    raster.opposite = P(10, -4);
    raster.bitmapPartSize = 288;
    raster.bitmap.structSize = BASALT_BITMAP_SIZE;
    ObjectRef ref = Add(drawing.get(), RasterObjectKind, &raster);
    VectorPoint angles = P(0, 0);
    angles.z = 90;
    ASSERT_EQ(TraceryRotateObject(drawing.get(), &angles, &ref, nullptr, 1), 1);
    VectorPoint min{}, max{};
    ASSERT_EQ(TraceryGetBounds(drawing.get(), &min, &max), 1);
    // The quarter turn sends (10, 0) to (0, 10) and (0, -4) to (4, 0), so the bounds are 0 to 4
    // across and 0 to 10 up.
    EXPECT_DOUBLE_EQ(V(min.x), 0);
    EXPECT_DOUBLE_EQ(V(max.x), 4);
    EXPECT_DOUBLE_EQ(V(min.y), 0);
    EXPECT_DOUBLE_EQ(V(max.y), 10);
    angles.z = -60;  // now turned by 30 degrees in all
    ASSERT_EQ(TraceryRotateObject(drawing.get(), &angles, &ref, nullptr, 1), 1);
    RasterObject back;
    ASSERT_EQ(TraceryGetObject(drawing.get(), &ref, RasterObjectKind, &back), 1);
    double angle;
    // The raster's angle is kept in the header's library bytes, starting at offset 8; memcpy reads
    // it without assuming alignment for a double.
    std::memcpy(&angle, back.header.library + 8, sizeof(angle));
    EXPECT_DOUBLE_EQ(angle, 30);
    TraceryFreeObjectRecord(RasterObjectKind, &back);
    // The corners of the picture are the original ones turned by 30 degrees.
    ASSERT_EQ(TraceryGetBounds(drawing.get(), &min, &max), 1);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // Roughly (0, 0), (8.66, 5), (10.66, 1.54) and (2, -3.46), so the lowest and highest values
    // come from different corners.
    const double xs[4] = {0, 10 * c, 10 * c + 4 * s, 4 * s};
    const double ys[4] = {0, 10 * s, 10 * s - 4 * c, -4 * c};
    EXPECT_NEAR(V(min.x), *std::min_element(xs, xs + 4), 1e-9);
    EXPECT_NEAR(V(max.x), *std::max_element(xs, xs + 4), 1e-9);
    EXPECT_NEAR(V(min.y), *std::min_element(ys, ys + 4), 1e-9);
    EXPECT_NEAR(V(max.y), *std::max_element(ys, ys + 4), 1e-9);
}

// Null arguments give -13, while an id that is not in the drawing and a NaN coordinate both give
// -9.
TEST(Transform, RefusesMissingAndUnknownArguments) {
    Drawing drawing;
    auto rect = Rect(0, 0, 1, 1);
    ObjectRef ref = Add(drawing.get(), RectObjectKind, &rect);
    VectorPoint vector = P(1, 1);
    EXPECT_EQ(TraceryTranslateObject(drawing.get(), nullptr, &ref, 1), -13);
    EXPECT_EQ(TraceryScaleObject(drawing.get(), &vector, nullptr, nullptr, 1), -13);
    ObjectRef unknown = ref;
    unknown.id = 77;
    EXPECT_EQ(TraceryRotateObject(drawing.get(), &vector, &unknown, nullptr, 1), -9);
    VectorPoint bad = P(NAN, 0);
    EXPECT_EQ(TraceryTranslateObject(drawing.get(), &bad, &ref, 1), -9);
}

TEST(Transform, ConversionsThatRunOutOfMemoryLeaveTheObjectAsItWas) {
    struct Case {
        const char* what;
        std::function<Shape()> shape;
        Operation op;
    };
    // Each case is one where the operation changes the kind, so the call has to build a new
    // record. None has point arrays, which is what lets the check below compare raw bytes.
    const Case cases[] = {
        {"rectangle turned 30", [] { return MakeShape("r", Rect(0, 0, 4, -2)); }, kOperations[0]},
        {"ellipse turned 30", [] { return MakeShape("e", Ellipse(0, 0, 4, 2)); }, kOperations[0]},
        {"circle scaled 2, -1", [] { return MakeShape("c", Circle(1, 1, 2)); }, kOperations[4]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shape shape = c.shape();
        // A fresh drawing for every run: the run that counts converts the object.
        std::optional<Drawing> drawing;
        ObjectRef ref{};
        size_t live = 0;
        svgflt_test::AllocationSweep sweep;
        sweep.setUp = [&] {
            drawing.emplace();
            ref = Add(drawing->get(), shape.Kind(), shape.Record());
            // Counted after the object is added, so the baseline includes the drawing and its
            // object and any surplus comes from the failed call.
            live = BasaltLiveBlockCount();
        };
        sweep.call = [&] { return c.op.Apply(drawing->get(), ref); };
        sweep.check = [&](size_t, int32_t) {
            // Compared before the record is read back, since that read may hold blocks of its own
            // until it is freed.
            EXPECT_EQ(BasaltLiveBlockCount(), live) << "a failed conversion keeps nothing in the drawing";
            uint32_t kind = 0;
            std::vector<uint8_t> record = StoredRecord(drawing->get(), &kind);
            EXPECT_EQ(kind, shape.Kind());
            EXPECT_EQ(std::memcmp(record.data(), shape.bytes.data(), shape.bytes.size()), 0);
            TraceryFreeObjectRecord(kind, record.data());
        };
        sweep.cleanUp = [&] { drawing.reset(); };
        svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
    }
}
