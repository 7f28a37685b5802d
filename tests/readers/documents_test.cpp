// Whole documents: a typical drawing-program export, one document per
// failure status, and a load that runs out of memory at every step.
#include "reader_fixture.h"
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Fixture(const std::string& name) { return svgflt_test::ReadFile(svgflt_test::TestData("fixtures/readers/" + name)); }

TEST(Documents, DrawingProgramExportLoadsWithItsEntityStyles) {
    const std::string text = Fixture("drawing.svg");
    ASSERT_FALSE(text.empty());
    ParsedDocument doc(text);
    ASSERT_EQ(doc.status, StatusSuccess);
    // svg, defs, linearGradient, two stops, g, rect, path, polygon, text: the
    // editor's elements and metadata have no slot.
    ASSERT_EQ(doc.count(), 10);
    // Slots follow document order with the root at 0, so the indexes used below come from this
    // table: 6 is the rect, 7 the path, 8 the polygon and 9 the text.
    const uint32_t kinds[] = {kElementSvg, kElementDefs, kElementLinearGradient, kElementStop, kElementStop,
                              kElementG,   kElementRect, kElementPath,           kElementPolygon, kElementText};
    for (int32_t i = 0; i < doc.count(); ++i) EXPECT_EQ(doc.slot(i).kind, kinds[i]) << i;
    EXPECT_EQ(doc.context->xmlSpaceMode, 1u);
    const RectRecord* rect = doc.record<RectRecord>(6);
    EXPECT_STREQ(rect->properties.fill.color.text, "#FF0000");
    EXPECT_DOUBLE_EQ(rect->properties.strokeWidth.value, 2);
    const PathRecord* path = doc.record<PathRecord>(7);
    EXPECT_EQ(path->properties.fill.kind, kPaintNone);
    EXPECT_EQ(path->pathData.count, 4u);
    EXPECT_EQ(doc.record<PolyRecord>(8)->properties.fill.kind, kPaintReference);
    EXPECT_STREQ(doc.record<PolyRecord>(8)->properties.fill.color.text, "fade");
    const TextRecord* label = doc.record<TextRecord>(9);
    // The content is kept as marked-up runs, so the bare word "Label" would not match.
    EXPECT_STREQ(label->content, "<STRING>Label</STRING>");
    ASSERT_NE(label->transform, nullptr);
    EXPECT_EQ(label->transform->kind, kTransformMatrix);
}

TEST(Documents, EachFailureEndsTheLoadWithItsStatus) {
    const struct {
        const char* file;
        int32_t status;
    } cases[] = {
        {"fail-repeated.svg", StatusRepeatedAttribute}, {"fail-unclaimed.svg", StatusUnclaimedAttribute},
        {"fail-bad-value.svg", StatusBadValue},         {"fail-missing.svg", StatusMissingAttribute},
        {"fail-odd.svg", StatusOddCoordinates},         {"fail-separator.svg", StatusBadSeparator},
    };
    // Each file must end with its own status, so an earlier failure of another sort in the same
    // document would show up here.
    for (const auto& c : cases) {
        const std::string text = Fixture(c.file);
        ASSERT_FALSE(text.empty()) << c.file;
        EXPECT_EQ(StatusOf(text), c.status) << c.file;
    }
}

TEST(Documents, EveryKindReadsAndReleasesItsOwnedValues) {
    ParsedDocument doc(Fixture("every-kind.svg"));
    ASSERT_EQ(doc.status, StatusSuccess);
    // Indexed by element kind, so one fixture has to hold at least one element of each kind; a
    // kind added to the enumeration fails the last loop by name until the fixture has it too.
    bool seen[kElementKindCount] = {};
    for (int32_t i = 0; i < doc.count(); ++i) {
        seen[doc.slot(i).kind] = true;
        EXPECT_NE(doc.slot(i).payload, nullptr) << i;
    }
    for (uint32_t kind = 0; kind < kElementKindCount; ++kind) EXPECT_TRUE(seen[kind]) << kElementKindNames[kind];
}

// Every allocation of a whole load fails once in turn; each run ends with
// success or exhaustion and leaves nothing behind.
class Exhaustion : public testing::TestWithParam<const char*> {};

TEST_P(Exhaustion, AtAnyStepLeavesNothingBehind) {
    const std::string text = Fixture(GetParam());
    ASSERT_FALSE(text.empty());
    size_t failures = 0;
    svgflt_test::AllocationSweep sweep;
    sweep.call = [&] { return StatusOf(text); };
    sweep.answers = {StatusSuccess, StatusNoMemory, StatusMissingArgument};
    // Counts the runs whose failed allocation reached the caller as a status; a run may also
    // succeed, since StatusSuccess is among the accepted answers.
    sweep.check = [&](size_t, int32_t status) { failures += status != StatusSuccess; };
    const size_t allocations = svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
    // A floor on the work done: a load that stopped early would make few allocations and pass the
    // sweep without testing much.
    EXPECT_GT(allocations, 20u);
    // More than half of the failures must surface. With 41 allocations the division gives 20, so
    // at least 21 runs have to end in something other than success.
    EXPECT_GT(failures, allocations / 2);
}
INSTANTIATE_TEST_SUITE_P(Documents, Exhaustion, testing::Values("drawing.svg", "every-kind.svg"),
                         [](const testing::TestParamInfo<const char*>& instance) {
                             // Test names in googletest may hold only letters, digits and
                             // underscores, so the dot in "drawing.svg" cannot be passed on as it
                             // is.
                             return svgflt_test::TestName(instance.param);
                         });

}  // namespace
