// Memory running out at any allocation of a conversion ends it with a
// status and leaves no block or tracked object behind.
#include "builder_fixture.h"
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

const char* kRichDocument =
    "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
    "</linearGradient><clipPath id='c'><circle cx='5' cy='5' r='5'/><rect width='3' height='3'/></clipPath>"
    "<symbol id='s' viewBox='0 0 10 10'><path d='M0 0 A5 5 0 0 1 10 10 Q 5 0 0 5 z'/></symbol></defs>"
    "<g transform='rotate(10)'><rect width='5' height='5' rx='1' fill='url(#g)'/>"
    "<a xlink:href='http://example.com'><polyline points='0,0 5,5 9,1' fill='red'/></a></g>"
    "<rect width='9' height='9' clip-path='url(#c)'/><rect x='20' width='9' height='9' clip-path='url(#c)'/>"
    "<use xlink:href='#s' width='20' height='20'/>"
    "<text x='1' y='30' dx='1 2 3'>abc<tspan fill='red'>def</tspan></text>";

TEST(Exhaustion, EveryFailedAllocationEndsCleanly) {
    // The document is parsed whole every time; the conversion's allocations
    // fail. One the conversion can do without may still end in success.
    svgflt_test::AllocationSweep sweep;
    sweep.call = [] {
        ConvertedDocument doc(Svg(kRichDocument), HostRecordPair{nullptr, nullptr},
                              [](ParseContext*) { svgflt_test::CountAllocationsFromHere(); });
        return doc.status;
    };
    sweep.answers = {StatusSuccess, StatusNoMemory};
    EXPECT_GT(svgflt_test::ExpectEachAllocationFailureIsClean(sweep), 10u);
}

// What a conversion drew, one line per object, read with failures off.
std::string DrawingOf(VectorHandle* drawing) {
    std::ostringstream out;
    for (const DrawnObject& o : DescribeObjects(drawing)) {
        out << o.kind << ' ' << o.flags << ' ' << o.text.size() << ' ' << o.penColor << ' ' << o.brushColor;
        for (const DrawnPoint& p : o.points) out << ' ' << p.x << ',' << p.y;
        out << '\n';
    }
    return out.str();
}

TEST(Exhaustion, TextThatConvertsAtAllStandsWhereItShould) {
    // Each run is measured to place the next; a run that could not be
    // measured for lack of memory would leave the rest drawn over it.
    const std::string text = Svg("<text x='1' y='30'>abc<tspan fill='red'>def</tspan> ghi</text>");
    ConvertedDocument reference(text);
    ASSERT_EQ(reference.status, StatusSuccess);
    const std::string whole = DrawingOf(&reference.drawing);
    std::string drawn;
    svgflt_test::AllocationSweep sweep;
    sweep.call = [&] {
        ConvertedDocument doc(text, HostRecordPair{nullptr, nullptr},
                              [](ParseContext*) { svgflt_test::CountAllocationsFromHere(); });
        BasaltFailAllocationAt(0);
        drawn = DrawingOf(&doc.drawing);
        return doc.status;
    };
    sweep.answers = {StatusSuccess, StatusNoMemory};
    sweep.check = [&](size_t, int32_t status) {
        if (status == StatusSuccess) {
            EXPECT_EQ(drawn, whole);
        }
    };
    EXPECT_GT(svgflt_test::ExpectEachAllocationFailureIsClean(sweep), 10u);
}

TEST(Exhaustion, ARecordThatCouldNotBeUnpackedFailsTheConversion) {
    // Its accessor answered null, which the converters take for a missing
    // record; the conversion must not then answer success.
    // (The first rect unpacks into the block the walk passed on; the second
    // needs one of its own.)
    ConvertedDocument doc(Svg("<rect width='5' height='5'/><rect width='6' height='6'/><circle r='3'/>"),
                          HostRecordPair{nullptr, nullptr}, [](ParseContext* parse) {
                              ASSERT_EQ(parse->elements[2].packed, 1u);
                              ASSERT_NE(PayloadAs<RectRecord>(&parse->elements[1]), nullptr);
                              BasaltFailAllocationAt(1);
                              EXPECT_EQ(PayloadAs<RectRecord>(&parse->elements[2]), nullptr);
                              BasaltFailAllocationAt(0);
                          });
    ASSERT_EQ(doc.parseStatus, StatusSuccess);
    EXPECT_EQ(doc.status, StatusNoMemory);
}

}  // namespace
