/*
 * Exercises the drawing store through its C calls: records go in by kind, come back as copies, are
 * visited by enumeration, moved through group instances and released. The calls answer 1 for
 * success, -1 when memory runs out, -9 for arguments or records that do not fit and -13 for a
 * missing pointer, with a few answering an index or a unit instead. AllKinds builds samples that
 * both the round-trip test and the memory test feed to the store, and ExpectSameRecord judges what
 * comes back. A record read with TraceryGetObject may own arrays, so it goes back through
 * TraceryFreeObjectRecord, while the Drawing fixture releases the store itself at the end of the
 * scope.
 */
#include "records_fixture.h"
#include "test_support.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace fixture;

namespace {

// Numbers the spare words upward from 0xC0DE0000, starting again in every call, so a point that is
// lost, swapped or rebuilt from x and y alone shows up in a byte comparison.
std::vector<VectorPoint> Points(std::initializer_list<std::pair<double, double>> list) {
    std::vector<VectorPoint> points;
    uint32_t spare = 0xC0DE0000;
    for (auto [x, y] : list) {
        VectorPoint point = P(x, y);
        point.spare = spare++;  // never interpreted, must survive copies
        points.push_back(point);
    }
    return points;
}

// Every kind the store holds, with what its record points to.
struct Sample {
    // Kept beside the bytes because one record type can stand for several kinds, as PolylineObject
    // does for polylines and both curve kinds.
    uint32_t kind;
    // The raw record. Its array pointers stay null until Record() fills them in.
    std::vector<uint8_t> bytes;
    std::vector<VectorPoint> points;
    std::vector<uint8_t> types;
    std::u16string text;

    // Patches the pointers on every call instead of once, because copying a Sample into a vector
    // gives its arrays new addresses. The result holds until the sample is copied, moved or has
    // its arrays resized.
    void* Record() {
        // Point the record's arrays at this sample's own storage.
        void* record = bytes.data();
        if (kind == TextObjectKind) reinterpret_cast<TextObject*>(record)->text = text.data();
        if (!points.empty()) {
            // Polygons and paths pass through this cast too, so it relies on their points and
            // count fields lying where PolylineObject has them.
            reinterpret_cast<PolylineObject*>(record)->points = points.data();
            reinterpret_cast<PolylineObject*>(record)->count = static_cast<uint32_t>(points.size());
        }
        if (!types.empty()) reinterpret_cast<PathObject*>(record)->types = types.data();
        return record;
    }
};

// Takes the record byte for byte, padding and spare fields included. Arrays are not picked up from
// the record; the caller fills points, types or text afterwards.
template <typename Record>
Sample MakeSample(const Record& record) {
    Sample sample;
    sample.kind = record.header.kind;
    sample.bytes.assign(reinterpret_cast<const uint8_t*>(&record), reinterpret_cast<const uint8_t*>(&record) + sizeof(record));
    return sample;
}

// Text must stay the last sample, since the round-trip test changes it through back(). Rasters and
// group instances are not built here and have tests of their own below.
std::vector<Sample> AllKinds() {
    std::vector<Sample> samples;
    auto point = Prepared<PointObject>(PointObjectKind);
    point.point = P(1, 2);
    // A single point carries its spare word inside the record, so this checks the plain byte copy
    // where the lists check the copied array.
    point.point.spare = 77;
    point.pen = Pen(3);
    samples.push_back(MakeSample(point));

    auto line = Prepared<LineObject>(LineObjectKind);
    line.start = P(0, 0);
    line.end = P(5, -5);
    samples.push_back(MakeSample(line));

    samples.push_back(MakeSample(Rect(10, -20, 40, -60)));

    // Four points suit all three kinds: a curve needs a start and three more points per segment,
    // so 4 is its smallest count.
    for (uint32_t kind : {uint32_t{PolylineObjectKind}, uint32_t{BezierObjectKind}, uint32_t{PolyBezierObjectKind}}) {
        auto poly = Prepared<PolylineObject>(kind);
        poly.pen = Pen(2, TRACERY_PEN_DASH);
        Sample sample = MakeSample(poly);
        sample.points = Points({{0, 0}, {1, 2}, {3, 4}, {5, 0}});
        samples.push_back(sample);
    }

    auto polygon = Prepared<PolygonObject>(PolygonObjectKind);
    polygon.brush = Brush(0x123456);
    polygon.fillMode = TRACERY_FILL_EVENODD;
    Sample polygonSample = MakeSample(polygon);
    polygonSample.points = Points({{0, 0}, {4, 0}, {2, 3}});
    samples.push_back(polygonSample);

    samples.push_back(MakeSample(Ellipse(3, 4, 5, 6)));
    samples.push_back(MakeSample(Circle(-3, -4, 2)));

    auto arc = Prepared<ArcObject>(ArcObjectKind);
    arc.centre = P(1, 1);
    arc.radiusX = 4;
    arc.radiusY = 2;
    arc.startAngle = 30;
    // A negative sweep, to see that the sign survives storage.
    arc.sweepAngle = -120;
    samples.push_back(MakeSample(arc));

    auto pie = Prepared<ClosedArcObject>(PieObjectKind);
    pie.radiusX = pie.radiusY = 3;
    pie.sweepAngle = 90;
    pie.brush = Brush(0xFF);
    samples.push_back(MakeSample(pie));

    auto path = Prepared<PathObject>(PathObjectKind);
    path.pen = Pen(1);
    path.brush = Brush(0xABCDEF);
    Sample pathSample = MakeSample(path);
    pathSample.points = Points({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}});
    // One type per point: a move, a line, then three curve points that form one segment. The close
    // flag is combined with the type of the last point and is not an entry of its own.
    pathSample.types = {TRACERY_PT_MOVETO, TRACERY_PT_LINETO, TRACERY_PT_BEZIERTO, TRACERY_PT_BEZIERTO,
                        TRACERY_PT_BEZIERTO | TRACERY_PT_CLOSE};
    samples.push_back(pathSample);

    auto text = Prepared<TextObject>(TextObjectKind);
    text.anchor = P(5, -10);
    text.height = 12;
    text.flags = 2 | TRACERY_TEXT_ONE_COLOUR;
    text.fontSize = 92;
    text.font.weight = 700;
    // sizeof counts the terminator as well, so the name is copied with its closing zero.
    std::memcpy(text.font.faceName, u"Arial", sizeof(u"Arial"));
    Sample textSample = MakeSample(text);
    // Two letters outside ASCII make sure the text is kept as 16-bit units and not narrowed.
    textSample.text = u"Hello, \u00e9t\u00e9";
    samples.push_back(textSample);
    return samples;
}

// Compares a copy handed out by the store with the original record: the same
// bytes except the pointers, which must point to equal but separate arrays.
void ExpectSameRecord(Sample& sample, const std::vector<uint8_t>& copy) {
    // Called before the bytes are copied below, so that the sample's pointers are set while the
    // points are compared.
    const void* original = sample.Record();
    // An ASSERT in a helper leaves the helper and not the test, so the caller goes on to free the
    // copy.
    ASSERT_EQ(copy.size(), sample.bytes.size());
    std::vector<uint8_t> a(sample.bytes), b(copy);
    // Blanks the same span in both private copies, so the final comparison covers everything but
    // the pointers. The caller's copy keeps its pointers, which it still needs for freeing.
    auto clearPointer = [&](size_t at) {
        std::memset(a.data() + at, 0, sizeof(void*));
        std::memset(b.data() + at, 0, sizeof(void*));
    };
    if (!sample.points.empty()) {
        // Read through PolylineObject for every kind with points, on the same shared layout that
        // Record() uses.
        const auto* got = reinterpret_cast<const PolylineObject*>(copy.data());
        ASSERT_NE(V(got->points), static_cast<const PolylineObject*>(original)->points);
        EXPECT_EQ(std::memcmp(V(got->points), sample.points.data(), sample.points.size() * sizeof(VectorPoint)), 0);
        clearPointer(offsetof(PolylineObject, points));
    }
    if (!sample.types.empty()) {
        const auto* got = reinterpret_cast<const PathObject*>(copy.data());
        EXPECT_EQ(std::memcmp(V(got->types), sample.types.data(), sample.types.size()), 0);
        clearPointer(offsetof(PathObject, types));
    }
    // Chosen by kind and not by an empty array, because Record() sets the pointer of every text
    // record. The copy is read up to its terminator, so the store has to supply one.
    if (sample.kind == TextObjectKind) {
        const auto* got = reinterpret_cast<const TextObject*>(copy.data());
        EXPECT_EQ(std::u16string(V(got->text)), V(sample.text));
        EXPECT_NE(V(got->text), sample.text.data());
        clearPointer(offsetof(TextObject, text));
    }
    EXPECT_EQ(a, b) << "kind " << sample.kind;
}

// Copies the reference out during the visit, so nothing depends on how long the store keeps it.
// The answer 1 asks for the next object.
int32_t CollectRefs(VectorHandle*, const ObjectRef* reference, void* user) {
    static_cast<std::vector<ObjectRef>*>(user)->push_back(*reference);
    return 1;
}

// Gives the references in the order they are visited. A drawing without objects still answers 1
// and yields an empty list.
std::vector<ObjectRef> Enumerate(VectorHandle* drawing) {
    std::vector<ObjectRef> refs;
    EXPECT_EQ(TraceryEnumObjects(drawing, CollectRefs, &refs, 0), 1);
    return refs;
}

// Tests add this same descriptor more than once: groups are told apart by the reference they
// receive, not by name.
GroupDescriptor NamedGroup() {
    GroupDescriptor group{};
    group.size = sizeof(group);
    std::memcpy(group.name, u"My Group", sizeof(u"My Group"));
    return group;
}

}  // namespace

TEST(Store, EveryKindRoundTripsAsADeepCopy) {
    Drawing drawing;
    std::vector<Sample> samples = AllKinds();
    std::vector<ObjectRef> refs;
    // All samples are added before the first is read, so a later add that disturbed an earlier
    // record would be noticed.
    for (Sample& sample : samples) refs.push_back(Add(drawing.get(), sample.kind, sample.Record()));
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples[i].kind);
        EXPECT_EQ(refs[i].kind, samples[i].kind);
        if (i) {
            // Ids grow with each add in a drawing, whatever the kind.
            EXPECT_GT(refs[i].id, refs[i - 1].id);
        }
        // The 0xEE filling reveals bytes the store fails to write, which zeroed memory could hide.
        std::vector<uint8_t> copy(samples[i].bytes.size(), 0xEE);
        ASSERT_EQ(TraceryGetObject(drawing.get(), &refs[i], samples[i].kind, copy.data()), 1);
        ExpectSameRecord(samples[i], copy);
        EXPECT_EQ(TraceryFreeObjectRecord(samples[i].kind, copy.data()), 1);
    }
    // The store kept its own copies: changing the caller's arrays changes nothing.
    samples.back().text[0] = u'J';
    // back() and refs.back() both mean the text sample, the last one AllKinds makes. An 'H' here
    // while the sample now says 'J' proves the text was not shared.
    std::vector<uint8_t> copy(sizeof(TextObject));
    ASSERT_EQ(TraceryGetObject(drawing.get(), &refs.back(), TextObjectKind, copy.data()), 1);
    EXPECT_EQ(reinterpret_cast<TextObject*>(copy.data())->text[0], u'H');
    TraceryFreeObjectRecord(TextObjectKind, copy.data());
}

// Each case spoils one thing and expects the matching code: -13 where a needed pointer is missing,
// -9 where the contents or the named group do not fit.
TEST(Store, RefusesInconsistentRecords) {
    Drawing drawing;
    VectorPoint points[4] = {P(0, 0), P(1, 1), P(2, 2), P(3, 3)};
    struct Case {
        const char* what;
        std::function<int32_t()> add;
        int32_t expected;
    };
    auto rect = Rect(0, 0, 1, 1);
    auto wrongSize = rect;
    // The rest of the record is a valid rectangle, so the size alone causes the refusal.
    wrongSize.header.size = 447;
    auto polyline = Prepared<PolylineObject>(PolylineObjectKind);
    polyline.count = 3;  // no points behind the count
    auto path = Prepared<PathObject>(PathObjectKind);
    path.points = points;
    path.count = 4;  // points, but no types
    auto bezier = Prepared<PolylineObject>(BezierObjectKind);
    bezier.points = points;
    // Curve counts run 4, 7, 10 and so on, a start plus three per segment. Three points fall short
    // of one segment.
    bezier.count = 3;
    auto instance = Prepared<GroupInstanceObject>(GroupInstanceObjectKind);
    // Nothing has been added to this drawing, so no group can have this number.
    instance.group = 12345;
    const std::vector<Case> cases = {
        {"null record", [&] { return TraceryAddObject(drawing.get(), nullptr, RectObjectKind, nullptr, nullptr); }, -13},
        {"size does not match kind", [&] { return TraceryAddObject(drawing.get(), nullptr, RectObjectKind, &wrongSize, nullptr); }, -9},
        {"kind argument differs from record", [&] { return TraceryAddObject(drawing.get(), nullptr, EllipseObjectKind, &rect, nullptr); }, -9},
        {"kind 16", [&] { return TraceryAddObject(drawing.get(), nullptr, 16, &rect, nullptr); }, -9},
        {"count without points", [&] { return TraceryAddObject(drawing.get(), nullptr, PolylineObjectKind, &polyline, nullptr); }, -13},
        {"path without types", [&] { return TraceryAddObject(drawing.get(), nullptr, PathObjectKind, &path, nullptr); }, -13},
        {"curve of three points", [&] { return TraceryAddObject(drawing.get(), nullptr, BezierObjectKind, &bezier, nullptr); }, -9},
        {"instance of no group", [&] { return TraceryAddObject(drawing.get(), nullptr, GroupInstanceObjectKind, &instance, nullptr); }, -9},
        {"group that does not exist", [&] { return TraceryAddObjectToGroup(drawing.get(), 99, RectObjectKind, &rect, nullptr); }, -9},
    };
    // The lambdas hold the drawing and the records by reference, so both have to outlive this
    // loop.
    for (const Case& c : cases) EXPECT_EQ(c.add(), c.expected) << c.what;
    // A refused record must leave no object behind, not even a partly filled one.
    EXPECT_TRUE(Enumerate(drawing.get()).empty());

    // An empty clip path (count 0, no arrays) is a valid record.
    auto clipEnd = Prepared<PathObject>(PathObjectKind);
    clipEnd.header.flags |= TRACERY_FLAG_CLIP_MEMBER;
    EXPECT_EQ(TraceryAddObject(drawing.get(), nullptr, PathObjectKind, &clipEnd, nullptr), 1);
}

TEST(Store, GetObjectRefusesAKindOtherThanTheObjects) {
    Drawing drawing;
    auto circle = Circle(0, 0, 1);
    ObjectRef ref = Add(drawing.get(), CircleObjectKind, &circle);
    std::vector<uint8_t> small(sizeof(CircleObject));
    EXPECT_EQ(TraceryGetObject(drawing.get(), &ref, CircleObjectKind, small.data()), 1);
    // Scaled unevenly the circle becomes an ellipse, 8 bytes longer than the
    // caller's old idea of it: nothing is written into the shorter record.
    VectorPoint factors = P(2, 1);
    // Factors of 2 and 1 turn the radius of 1 into two different radii, which a circle record
    // cannot hold.
    ASSERT_EQ(TraceryScaleObject(drawing.get(), &factors, &ref, nullptr, 1), 1);
    EXPECT_EQ(TraceryGetObject(drawing.get(), &ref, CircleObjectKind, small.data()), -9);
    ObjectRef unknown = ref;
    unknown.id = 999;
    // The kind asked for is now the right one, but the id belongs to no object. The buffer is
    // still circle-sized, so this refusal too must come before anything is written.
    EXPECT_EQ(TraceryGetObject(drawing.get(), &unknown, EllipseObjectKind, small.data()), -9);
}

// Objects added to a group do not show by themselves. They appear at the place in the drawing
// order where an instance of the group stands.
TEST(Store, EnumeratesInDrawingOrderWithGroupsExpanded) {
    Drawing drawing;
    LayerDescriptor layer{};
    layer.size = sizeof(layer);
    layer.one = 1;
    TraceryRef layerRef = 0;
    ASSERT_EQ(TraceryAddLayer(drawing.get(), &layer, &layerRef, 4), 1);
    ASSERT_EQ(TracerySetActiveLayer(drawing.get(), layerRef), 1);
    GroupDescriptor group = NamedGroup();
    TraceryRef groupRef = 0, emptyGroupRef = 0;
    ASSERT_EQ(TraceryAddGroup(drawing.get(), &group, &groupRef, 4), 1);
    ASSERT_EQ(TraceryAddGroup(drawing.get(), &group, &emptyGroupRef, 4), 1);
    EXPECT_NE(groupRef, emptyGroupRef);
    EXPECT_EQ(TracerySetActiveLayer(drawing.get(), groupRef), -9);  // a group is no layer

    auto first = Rect(0, 0, 1, 1);
    ObjectRef a = Add(drawing.get(), RectObjectKind, &first);
    ObjectRef inGroup[2];
    auto circle = Circle(5, 5, 1);
    auto ellipse = Ellipse(6, 6, 1, 2);
    ASSERT_EQ(TraceryAddObjectToGroup(drawing.get(), groupRef, CircleObjectKind, &circle, &inGroup[0]), 1);
    ASSERT_EQ(TraceryAddObjectToGroup(drawing.get(), groupRef, EllipseObjectKind, &ellipse, &inGroup[1]), 1);
    auto instance = Prepared<GroupInstanceObject>(GroupInstanceObjectKind);
    instance.group = groupRef;
    instance.instanceFlags |= 8;
    // A zeroed record would have scales of 0; 1.0 shows the group at its own size.
    instance.scaleX = instance.scaleY = instance.scaleZ = 1.0;
    Add(drawing.get(), GroupInstanceObjectKind, &instance);
    // An instance of a group without members is accepted but adds nothing to the walk.
    auto emptyInstance = instance;
    emptyInstance.group = emptyGroupRef;
    Add(drawing.get(), GroupInstanceObjectKind, &emptyInstance);
    auto last = Rect(2, 2, 3, 3);
    ObjectRef b = Add(drawing.get(), RectObjectKind, &last);
    // The same group placed twice is visited twice.
    Add(drawing.get(), GroupInstanceObjectKind, &instance);

    std::vector<ObjectRef> refs = Enumerate(drawing.get());
    std::vector<uint32_t> ids, kinds;
    for (const ObjectRef& r : refs) {
        ids.push_back(r.id);
        kinds.push_back(r.kind);
    }
    // Traced in the order of adding: rectangle a, the group's circle and ellipse, nothing for the
    // empty group, rectangle b, then circle and ellipse again with the same ids.
    EXPECT_EQ(ids, (std::vector<uint32_t>{a.id, inGroup[0].id, inGroup[1].id, b.id, inGroup[0].id, inGroup[1].id}));
    // 3 is the rectangle, 8 the circle and 7 the ellipse.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{3, 8, 7, 3, 8, 7}));

    // A visited reference reads the group's object back.
    std::vector<uint8_t> record(sizeof(EllipseObject));
    // Index 2 is the ellipse reached through the first instance. Its second radius of 2 shows that
    // the group's own record was found.
    ASSERT_EQ(TraceryGetObject(drawing.get(), &refs[2], EllipseObjectKind, record.data()), 1);
    EXPECT_EQ(V(reinterpret_cast<EllipseObject*>(record.data())->radiusY), 2.0);
    TraceryFreeObjectRecord(EllipseObjectKind, record.data());
}

TEST(Store, CallbackAnswerOtherThanOneEndsTheWalk) {
    Drawing drawing;
    auto rect = Rect(0, 0, 1, 1);
    for (int i = 0; i < 5; ++i) Add(drawing.get(), RectObjectKind, &rect);
    int visits = 0;
    auto stopAtThird = [](VectorHandle*, const ObjectRef*, void* user) -> int32_t {
        // Counts first and compares afterwards, so the third visit answers -776. The walk hands
        // that number back unchanged, and the last two of the five rectangles are not visited.
        return ++*static_cast<int*>(user) == 3 ? -776 : 1;
    };
    EXPECT_EQ(TraceryEnumObjects(drawing.get(), stopAtThird, &visits, 0), -776);
    EXPECT_EQ(visits, 3);
}

TEST(Store, PlacedInstanceHandsOutPlacedObjects) {
    Drawing drawing;
    GroupDescriptor group = NamedGroup();
    TraceryRef groupRef = 0;
    ASSERT_EQ(TraceryAddGroup(drawing.get(), &group, &groupRef, 4), 1);
    auto rect = Rect(0, 0, 2, 1);
    ASSERT_EQ(TraceryAddObjectToGroup(drawing.get(), groupRef, RectObjectKind, &rect, nullptr), 1);
    auto instance = Prepared<GroupInstanceObject>(GroupInstanceObjectKind);
    instance.group = groupRef;
    instance.scaleX = instance.scaleY = instance.scaleZ = 1.0;
    ObjectRef placed = Add(drawing.get(), GroupInstanceObjectKind, &instance);
    VectorPoint offset = P(10, 20);
    // Moves the instance, not the rectangle in the group. The corners (0, 0) and (2, 1) should
    // read as (10, 20) and (12, 21), which the two checks below sample.
    ASSERT_EQ(TraceryTranslateObject(drawing.get(), &offset, &placed, 1), 1);

    std::vector<ObjectRef> refs = Enumerate(drawing.get());
    ASSERT_EQ(refs.size(), 1u);
    RectObject copy;
    ASSERT_EQ(TraceryGetObject(drawing.get(), &refs[0], RectObjectKind, &copy), 1);
    EXPECT_EQ(V(copy.first.x), 10);
    EXPECT_EQ(V(copy.opposite.y), 21);

    // Turned by 30 degrees the instance shows the rectangle as a polygon.
    VectorPoint angles = P(0, 0);
    angles.z = 30;
    // A rectangle record stores just two opposite corners and cannot express a turn, so its four
    // corners have to be handed out as points.
    ASSERT_EQ(TraceryRotateObject(drawing.get(), &angles, &placed, nullptr, 1), 1);
    // The walk is repeated because the earlier reference still names the rectangle kind, and
    // reading needs the kind the object has now.
    refs = Enumerate(drawing.get());
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].kind, uint32_t{PolygonObjectKind});
    PolygonObject polygon;
    ASSERT_EQ(TraceryGetObject(drawing.get(), &refs[0], PolygonObjectKind, &polygon), 1);
    ASSERT_EQ(polygon.count, 4u);
    // Unlike the rectangle above, the polygon copy comes with a points array that has to be given
    // back.
    TraceryFreeObjectRecord(PolygonObjectKind, &polygon);
}

TEST(Store, AddAndGetLeaveNothingBehindWhenMemoryRunsOut) {
    for (Sample& sample : AllKinds()) {
        SCOPED_TRACE(sample.kind);
        Drawing drawing;
        // One object is in place before any allocation fails, so the read further down has
        // something that lived through all the failures.
        Add(drawing.get(), sample.kind, sample.Record());
        // A failed add changes nothing.
        size_t objects = 0;
        svgflt_test::AllocationSweep add;
        // The number of objects is taken before the call and compared in check, so an object left
        // by a failed add would be counted.
        add.setUp = [&] { objects = Enumerate(drawing.get()).size(); };
        add.call = [&] { return TraceryAddObject(drawing.get(), nullptr, sample.kind, sample.Record(), nullptr); };
        add.check = [&](size_t, int32_t) { EXPECT_EQ(Enumerate(drawing.get()).size(), objects); };
        svgflt_test::ExpectEachAllocationFailureIsClean(add);

        // The first reference is the object added before the sweep, as the walk follows the order
        // of adding. It must still match the sample in full.
        std::vector<ObjectRef> refs = Enumerate(drawing.get());
        ASSERT_FALSE(refs.empty());
        std::vector<uint8_t> copy(sample.bytes.size());
        ASSERT_EQ(TraceryGetObject(drawing.get(), &refs[0], sample.kind, copy.data()), 1);
        ExpectSameRecord(sample, copy);
        TraceryFreeObjectRecord(sample.kind, copy.data());
        svgflt_test::AllocationSweep get;
        get.fewestAllocations = 0;  // records without arrays are copied as they are
        get.call = [&] { return TraceryGetObject(drawing.get(), &refs[0], sample.kind, copy.data()); };
        // Freeing the record is harmless after a failure too.
        get.cleanUp = [&] { EXPECT_EQ(TraceryFreeObjectRecord(sample.kind, copy.data()), 1); };
        svgflt_test::ExpectEachAllocationFailureIsClean(get);
    }
}

// Uses a bare handle instead of Drawing, because the first init has to fail and the block count is
// compared after the free, while the handle is still in scope.
TEST(Store, InitAndFreeBalanceTheBookkeeping) {
    const size_t before = BasaltLiveBlockCount();
    VectorHandle handle;
    std::memset(&handle, 0, sizeof(handle));
    // 1 makes the next allocation fail, and 0 further down switches the failures off. A handle
    // whose init failed can be initialised again.
    BasaltFailAllocationAt(1);
    EXPECT_EQ(TraceryInit(&handle), -1);
    BasaltFailAllocationAt(0);
    ASSERT_EQ(TraceryInit(&handle), 1);
    EXPECT_EQ(TraceryInit(&handle), -9);  // a second init would lose the contents
    auto rect = Rect(0, 0, 1, 1);
    Add(&handle, RectObjectKind, &rect);
    auto circle = Circle(0, 0, 3);
    // The test does not free this path. If TraceryFree overlooked it, the block count below would
    // stay above its starting value.
    ASSERT_NE(TraceryObjectToPath(&handle, &circle), nullptr);  // kept by the drawing
    EXPECT_EQ(TraceryFree(&handle), 1);
    // The cleared pointer marks the handle as empty, and the second free at the end still answers
    // 1.
    EXPECT_EQ(V(handle.impl), nullptr);
    EXPECT_EQ(BasaltLiveBlockCount(), before);
    EXPECT_EQ(TraceryFree(&handle), 1);  // freeing twice is harmless
}

TEST(Store, LinksAttachToObjects) {
    Drawing drawing;
    auto rect = Rect(0, 0, 1, 1);
    ObjectRef ref = Add(drawing.get(), RectObjectKind, &rect);
    LinkRecord link{};
    std::memcpy(link.text, u"http://example.org/", sizeof(u"http://example.org/"));
    // An object without a link answers null, so callers have to check before reading the text.
    EXPECT_EQ(TraceryGetObjectLink(drawing.get(), &ref), nullptr);
    ASSERT_EQ(TracerySetObjectLink(drawing.get(), &ref, &link), 1);
    EXPECT_EQ(std::u16string(TraceryGetObjectLink(drawing.get(), &ref)), u"http://example.org/");
    // The builder links elements that made no object with a zeroed reference.
    ObjectRef none{};
    EXPECT_EQ(TracerySetObjectLink(drawing.get(), &none, &link), 1);
    ObjectRef unknown = ref;
    unknown.id = 4242;
    EXPECT_EQ(TracerySetObjectLink(drawing.get(), &unknown, &link), -9);
    // A link text filling the whole field is cut at the field's end.
    for (char16_t& unit : link.text) unit = u'x';
    // Setting a link again replaces the earlier one. With every unit of the field written there is
    // no terminator in it, yet the text comes back as 264 units that end properly.
    ASSERT_EQ(TracerySetObjectLink(drawing.get(), &ref, &link), 1);
    EXPECT_EQ(std::u16string(TraceryGetObjectLink(drawing.get(), &ref)).size(), 264u);
}

TEST(Store, StateUnitsAndBackground) {
    Drawing drawing;
    DrawingState state{};
    ASSERT_EQ(TraceryGetState(drawing.get(), &state), 1);
    EXPECT_EQ(state.clipMode, TRACERY_CLIP_REPLACE);
    state.clipMode = TRACERY_CLIP_ADD;
    // Reserved bytes have no meaning to this test but must come back as they were given.
    state.reserved20[0] = 9;
    ASSERT_EQ(TracerySetState(drawing.get(), &state), 1);
    DrawingState back{};
    TraceryGetState(drawing.get(), &back);
    EXPECT_EQ(back.clipMode, TRACERY_CLIP_ADD);
    EXPECT_EQ(back.reserved20[0], 9);
    // A clip mode the store does not know refuses the state.
    state.clipMode = 3;
    EXPECT_EQ(TracerySetState(drawing.get(), &state), -9);

    UnitRecord units{};
    // The unit is both the answer and a field of the record, so success is not reported as 1 here.
    // A new drawing measures in pixels.
    EXPECT_EQ(TraceryGetUnits(drawing.get(), &units), static_cast<int32_t>(TRACERY_UNIT_PIXEL));
    EXPECT_EQ(units.unit, TRACERY_UNIT_PIXEL);

    EXPECT_EQ(TracerySetBackground(drawing.get(), 0xFFFFFF), 1);
    // The colour can be read straight from the public handle, without a getter.
    EXPECT_EQ(drawing->backgroundValue, 0xFFFFFFu);
}

TEST(Store, InitObjectSetsDefaultsAndLeavesSizeAndKind) {
    RectObject rect;
    // With every byte set to 0x5A, any field that still reads 0x5A5A5A5A was left alone by the
    // init. Size, kind and flags are therefore the caller's to set, which is why new records are
    // zeroed first.
    std::memset(&rect, 0x5A, sizeof(rect));
    TraceryInitObject(&rect);
    EXPECT_EQ(rect.header.size, 0x5A5A5A5Au);
    EXPECT_EQ(rect.header.kind, 0x5A5A5A5Au);
    EXPECT_EQ(rect.header.clipId, -1);
    EXPECT_EQ(rect.header.flags, 0x5A5A5A5Au);  // a copied record keeps its flags
}

TEST(Lists, AppendAnswersIndicesAndGrowsByTheStep) {
    TraceryList list;
    std::memset(&list, 0, sizeof(list));
    uint64_t item = 0;
    EXPECT_EQ(TraceryListAppend(&list, &item, 8), -9);  // never initialised
    // Items of 8 bytes, with room added for 3 at a time.
    ASSERT_EQ(TraceryListInit(&list, 8, 3, 0xAA55AA55), 1);
    for (uint32_t i = 0; i < 7; ++i) {
        // The upper half holds the index and the lower half 100 plus the index, so item 5 reads as
        // the words 105 and 5 on a little-endian machine.
        item = (uint64_t{i} << 32) | (100 + i);
        EXPECT_EQ(TraceryListAppend(&list, &item, 8), static_cast<int32_t>(i));
    }
    EXPECT_EQ(list.count, 7u);
    EXPECT_EQ(list.itemSize, 8u);
    uint32_t words[2];
    std::memcpy(words, list.items + 5 * 8, 8);
    EXPECT_EQ(words[0], 105u);
    EXPECT_EQ(words[1], 5u);
    // The item size is fixed at init, and a different one is refused even when it is smaller.
    EXPECT_EQ(TraceryListAppend(&list, &item, 4), -9);

    BasaltFailAllocationAt(1);  // the growth at the step boundary
    // Seven items in steps of 3 leave room for nine, so these two fit without an allocation and do
    // not use up the planned failure. The tenth has to grow the list and gets -1.
    for (int i = 0; i < 2; ++i) TraceryListAppend(&list, &item, 8);
    EXPECT_EQ(TraceryListAppend(&list, &item, 8), -1);
    BasaltFailAllocationAt(0);
    // The failed growth keeps the nine items and does not count the tenth.
    EXPECT_EQ(list.count, 9u);
    EXPECT_EQ(TraceryListFree(&list), 1);
    EXPECT_EQ(list.count, 0u);
}

TEST(Logical, PensAndBrushesReadAsGdiRecords) {
    VectorPen pen = Pen(4, TRACERY_PEN_DASH | TRACERY_PEN_CAP_FLAT | TRACERY_PEN_JOIN_MITER, 0x00112233);
    LogicalPen logicalPen{};
    ASSERT_EQ(TraceryPenToLogPen(&pen, &logicalPen), 1);
    // Line style, cap and join share one word, which passes through whole.
    EXPECT_EQ(logicalPen.style, TRACERY_PEN_DASH | TRACERY_PEN_CAP_FLAT | TRACERY_PEN_JOIN_MITER);
    EXPECT_EQ(logicalPen.width, 4);
    EXPECT_EQ(logicalPen.color, 0x00112233u);

    struct Case {
        VectorBrush brush;
        LogicalBrush expected;
    };
    VectorBrush hatched = Brush(0xFF, TRACERY_BRUSH_HATCHED);
    hatched.plain.hatch = TRACERY_HATCH_CROSS;
    VectorBrush blend = Brush(0x00FF00);
    // Starts as a plain green brush and then takes the blend size, so the expected 0x0000AA shows
    // that the blend's colours are read and not the plain one.
    blend.blend.size = TRACERY_BRUSH_BLEND_SIZE;
    blend.blend.form = 2;
    blend.blend.firstColor = 0x0000AA;
    blend.blend.secondColor = 0x00BB00;
    blend.blend.level = 255;
    const Case cases[] = {
        {Brush(0x123456), {TRACERY_BRUSH_SOLID, 0x123456, 0}},
        {Brush(0, TRACERY_BRUSH_NULL), {TRACERY_BRUSH_NULL, 0, 0}},
        {hatched, {TRACERY_BRUSH_HATCHED, 0xFF, TRACERY_HATCH_CROSS}},
        {blend, {TRACERY_BRUSH_SOLID, 0x0000AA, 0}},  // two colours read as the first
    };
    for (const Case& c : cases) {
        LogicalBrush got{};
        ASSERT_EQ(TraceryBrushToLogBrush(&c.brush, &got), 1);
        EXPECT_EQ(got.style, c.expected.style);
        EXPECT_EQ(got.color, c.expected.color);
        EXPECT_EQ(V(got.hatch), V(c.expected.hatch));
    }
    // Left zeroed, the brush has neither the plain nor the blend size, so there is no form to read
    // it by.
    VectorBrush unknown{};
    LogicalBrush got{};
    EXPECT_EQ(TraceryBrushToLogBrush(&unknown, &got), -9);
}

TEST(Store, RasterKeepsItsOwnBitmapCopy) {
    BitmapHandle bitmap{};
    ASSERT_EQ(BasaltInitBitmap(&bitmap, BASALT_BITMAP_SIZE, 3, 2, 8), 1);
    ASSERT_EQ(BasaltAllocBitmap(&bitmap, 0), 1);
    // The second pixel names palette entry 7, so the checks below cover the pixel block and the
    // palette together.
    bitmap.pixels[1] = 7;
    bitmap.palette[7].red = 200;
    bitmap.hostWord = 0x1234;
    auto raster = Prepared<RasterObject>(RasterObjectKind);
    raster.first = P(0, 0);
    raster.opposite = P(30, -20);
    raster.bitmapPartSize = 288;
    // A plain structure assignment: the record and the local bitmap point to the same pixels until
    // the store makes its copy.
    raster.bitmap = bitmap;

    Drawing drawing;
    ObjectRef ref = Add(drawing.get(), RasterObjectKind, &raster);
    BasaltFreeBitmap(&bitmap);  // the drawing holds its own copy
    // Counted after the add and after the local bitmap is gone, so reading the raster and freeing
    // the copy must bring the count back to exactly this.
    const size_t live = BasaltLiveBlockCount();
    RasterObject back;
    ASSERT_EQ(TraceryGetObject(drawing.get(), &ref, RasterObjectKind, &back), 1);
    ASSERT_NE(V(back.bitmap.pixels), nullptr);
    EXPECT_EQ(V(back.bitmap.pixels[1]), 7);
    EXPECT_EQ(back.bitmap.palette[7].red, 200);
    EXPECT_EQ(back.bitmap.hostWord, 0x1234u);
    EXPECT_EQ(V(back.opposite.x), 30);
    EXPECT_EQ(TraceryFreeObjectRecord(RasterObjectKind, &back), 1);
    EXPECT_EQ(BasaltLiveBlockCount(), live);
    svgflt_test::ExpectEachAllocationFailureIsClean(
        [&] { return TraceryGetObject(drawing.get(), &ref, RasterObjectKind, &back); },
        [&] { TraceryFreeObjectRecord(RasterObjectKind, &back); });
}

// Enumeration expands instances, so a group that reached itself would never finish. Such a loop is
// refused when the instance is added.
TEST(Store, RefusesGroupsThatPlaceThemselves) {
    Drawing drawing;
    GroupDescriptor group = NamedGroup();
    TraceryRef a = 0, b = 0;
    ASSERT_EQ(TraceryAddGroup(drawing.get(), &group, &a, 4), 1);
    ASSERT_EQ(TraceryAddGroup(drawing.get(), &group, &b, 4), 1);
    auto rect = Rect(0, 0, 1, 1);
    ASSERT_EQ(TraceryAddObjectToGroup(drawing.get(), a, RectObjectKind, &rect, nullptr), 1);
    auto instance = Prepared<GroupInstanceObject>(GroupInstanceObjectKind);
    instance.scaleX = instance.scaleY = instance.scaleZ = 1;
    instance.group = a;
    // The shortest loop, a group holding an instance of itself.
    EXPECT_EQ(TraceryAddObjectToGroup(drawing.get(), a, GroupInstanceObjectKind, &instance, nullptr), -9);
    ASSERT_EQ(TraceryAddObjectToGroup(drawing.get(), b, GroupInstanceObjectKind, &instance, nullptr), 1);  // b places a
    instance.group = b;
    // Would close the longer loop in which a places b and b already places a. Reusing the record
    // is fine, since the store kept its own copy when b received it.
    EXPECT_EQ(TraceryAddObjectToGroup(drawing.get(), a, GroupInstanceObjectKind, &instance, nullptr), -9);
    // Placing b in the drawing shows a's rectangle through two instances.
    Add(drawing.get(), GroupInstanceObjectKind, &instance);
    std::vector<ObjectRef> refs = Enumerate(drawing.get());
    // The walk goes from the instance in the drawing into b, from there into a, and reports the
    // rectangle alone. The instances themselves are not listed.
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].kind, uint32_t{RectObjectKind});
}

TEST(Lists, AppendingAnItemOfTheListItselfSurvivesGrowth) {
    TraceryList list;
    // The list is not zeroed beforehand, so init has to set every field it relies on.
    ASSERT_EQ(TraceryListInit(&list, 8, 1, 0xAA55AA55), 1);
    uint64_t item = 0x1122334455667788ull;
    ASSERT_EQ(TraceryListAppend(&list, &item, 8), 0);
    // The source is the list's own first item, which lies in the block that growth replaces. The
    // append has to read it while it is still valid, or the new entry would hold whatever the old
    // block left behind.
    for (int i = 1; i < 6; ++i) ASSERT_EQ(TraceryListAppend(&list, list.items, 8), i);  // grows every time
    uint64_t last;
    // Item 5 is a copy made after several growths, so equality here means the first item survived
    // them as well.
    std::memcpy(&last, list.items + 5 * 8, 8);
    EXPECT_EQ(last, item);
    TraceryListFree(&list);
}
