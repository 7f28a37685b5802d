/*
 * Exercises the helpers that turn attribute text into values: trimming, keyword lookup, numbers,
 * lengths, length lists, angles, id and reference copies, and conversion of lengths to pixels.
 * Many of the tests run a table of inputs through one function and compare the returned status
 * and, for accepted text, the stored fields. Outputs are often seeded with values no row expects,
 * or carried over from an earlier call, so that an unwanted or missing store shows up. Copied
 * texts and lists belong to the test until the matching release function is called.
 */
#include "model/values.h"

#include "basalt.h"
#include "svgflt/status.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// Turns null into a visible marker, because building a std::string from a null pointer is
// undefined. An empty copy and no copy at all therefore compare as different.
std::string Owned(const char* text) { return text ? std::string(text) : std::string("<null>"); }

using svgflt_test::ExpectEachAllocationFailureIsClean;

TEST(TrimCopy, CopiesWithoutOuterBlanks) {
    // One pointer runs through all the calls below, so each check of its text depends on the last
    // successful call before it.
    char* out = nullptr;
    EXPECT_EQ(TrimCopy(" \t a b \r\n", &out), StatusSuccess);
    EXPECT_EQ(Owned(out), "a b");
    EXPECT_EQ(TrimCopy("x", &out), StatusSuccess);  // replaces and releases the old copy
    EXPECT_EQ(Owned(out), "x");
    EXPECT_EQ(TrimCopy(" \r\n\t", &out), StatusBadValue);
    EXPECT_EQ(TrimCopy("", &out), StatusBadValue);
    EXPECT_EQ(Owned(out), "x");  // a failure keeps the old value
    // A default string_view has a null data pointer, unlike the empty literal above, and counts as
    // an absent argument instead of a bad value.
    EXPECT_EQ(TrimCopy(std::string_view(), &out), StatusMissingArgument);
    EXPECT_EQ(TrimCopy("a", nullptr), StatusMissingArgument);
    // Makes the next allocation fail. The old "x" must survive this, which requires the new copy
    // to be obtained before the old one is released.
    BasaltFailAllocationAt(1);
    EXPECT_EQ(TrimCopy("y", &out), StatusNoMemory);
    EXPECT_EQ(Owned(out), "x");
    ReleaseOwnedText(&out);
    EXPECT_EQ(out, nullptr);
}

TEST(IsPlainNumber, AcceptsOnlyDigitsOnePointAndALeadingMinus) {
    // Blanks may surround the number but not split it, and the point may lead or trail as long as
    // there is a digit. Exponents and percent signs are refused here although ReadNumberOrPercent
    // accepts both: "1e2" is 100 there.
    const struct {
        const char* text;
        int32_t status;
    } cases[] = {
        {"12", 1},     {" -.5 ", 1},  {"5.", 1},    {"007", 1},   {"-0.25", 1},  {"+1", -776},
        {"1e2", -776}, {"1,5", -776}, {".", -776},  {"-", -776},  {"1 2", -776}, {"1.2.3", -776},
        {"2-", -776},  {"", -776},    {"  ", -776}, {"1%", -776},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPlainNumber(c.text), c.status) << c.text;
}

TEST(LookupKeyword, TrimsAndComparesCaseless) {
    constexpr std::string_view caps[] = {"butt", "round", "square"};
    uint32_t index = 99;
    EXPECT_EQ(LookupKeyword(" Square\t", caps, &index), StatusSuccess);
    EXPECT_EQ(index, 2u);
    constexpr std::string_view repeated[] = {"a", "A"};
    EXPECT_EQ(LookupKeyword("a", repeated, &index), StatusSuccess);
    EXPECT_EQ(index, 0u);  // the first match wins
    // Set outside the three-entry table, so the final check proves that none of the three misses
    // stored an index.
    index = 99;
    EXPECT_EQ(LookupKeyword("squares", caps, &index), StatusBadValue);
    EXPECT_EQ(LookupKeyword("", caps, &index), StatusBadValue);
    EXPECT_EQ(LookupKeyword("sq uare", caps, &index), StatusBadValue);
    EXPECT_EQ(index, 99u);
}

TEST(ReadNumberOrPercent, Table) {
    // What may follow the number is not uniform: "3cm" and "2C" give 3 and 2 with the suffix
    // dropped and "50%5" stops at the percent sign, yet "12px", "5%%" and "50 " are refused. A
    // leading minus is refused too, unlike in ReadLength.
    const struct {
        const char* text;
        int32_t status;
        double value;
        uint32_t isPercent;
    } cases[] = {
        {"1.1", 1, 1.1, 0},  {"50%", 1, 50, 1},    {"  7", 1, 7, 0},      {"1e2", 1, 100, 0},  {"1e-5", 1, 1e-5, 0},
        {"3cm", 1, 3, 0},    {"2C", 1, 2, 0},      {"5.", 1, 5, 0},       {"50%5", 1, 50, 1},  {"-1", -776, 0, 0},
        {"50 ", -776, 0, 0}, {"+1", -776, 0, 0},   {"1.2.3", -776, 0, 0}, {"5%%", -776, 0, 0}, {"", -776, 0, 0},
        {"   ", -776, 0, 0}, {"12px", -776, 0, 0},
    };
    for (const auto& c : cases) {
        NumberOrPercent out{-9, 9};
        EXPECT_EQ(ReadNumberOrPercent(c.text, &out), c.status) << c.text;
        if (c.status != 1) continue;
        EXPECT_DOUBLE_EQ(out.value, c.value) << c.text;
        EXPECT_EQ(out.isPercent, c.isPercent) << c.text;
    }
}

TEST(ReadLength, UnitsAndMalformedLengths) {
    // A blank may follow a bare number but not a unit: "12 " is 12, while "10px " and "10 px"
    // fail. A unit or percent sign without digits counts as zero, so "px" gives 0 pixels. "5px5"
    // keeps the 5 and drops the unit.
    const struct {
        const char* text;
        int32_t status;
        double value;
        uint32_t unit;
        uint32_t isPercent;
    } cases[] = {
        {"12", 1, 12, kUnitNone, 0},    {" 2.5cm", 1, 2.5, kUnitCentimetre, 0},
        {"50%", 1, 50, kUnitNone, 1},   {"12 ", 1, 12, kUnitNone, 0},
        {"10PX", 1, 10, kUnitPixel, 0}, {"1e3px", 1, 1000, kUnitPixel, 0},
        {"5px5", 1, 5, kUnitNone, 0},   {"-3.5mm", 1, -3.5, kUnitMillimetre, 0},
        {"1in", 1, 1, kUnitInch, 0},    {"2em", 1, 2, kUnitEm, 0},
        {"2Ex", 1, 2, kUnitEx, 0},      {"3pc", 1, 3, kUnitPica, 0},
        {"4pt", 1, 4, kUnitPoint, 0},   {"px", 1, 0, kUnitPixel, 0},
        {"%", 1, 0, kUnitNone, 1},      {"10 px", -775, 0, 0, 0},
        {"10px ", -775, 0, 0, 0},       {"10pix", -775, 0, 0, 0},
        {"10%%", -775, 0, 0, 0},        {"auto", -775, 0, 0, 0},
        {"px ", -775, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The members are unit, value, isPercent and specified. The last is seeded with 5 and must
        // still be 5 after success and failure alike, so setting it is left to the caller.
        LengthValue out{77, -1, 77, 5};
        EXPECT_EQ(ReadLength(c.text, &out), c.status) << c.text;
        EXPECT_EQ(out.specified, 5u) << c.text;
        if (c.status != 1) {
            EXPECT_EQ(out.unit, 77u) << "a failed read stores nothing: " << c.text;
            continue;
        }
        EXPECT_DOUBLE_EQ(out.value, c.value) << c.text;
        EXPECT_EQ(out.unit, c.unit) << c.text;
        EXPECT_EQ(out.isPercent, c.isPercent) << c.text;
    }
}

TEST(ReadLength, EmptyTextLeavesTheFieldUntouched) {
    // Blank text succeeds without storing anything, so a default set beforehand, here 4 pixels,
    // stays in force.
    for (const char* text : {"", "  \t"}) {
        LengthValue out{kUnitPixel, 4, 0, 0};
        EXPECT_EQ(ReadLength(text, &out), StatusSuccess);
        EXPECT_EQ(out.unit, kUnitPixel);
        EXPECT_EQ(out.value, 4);
    }
}

TEST(ReadLengthList, SplitsAtBlanksAndCommas) {
    LengthList list{};
    // One trailing comma is accepted and adds no entry. The misplaced forms further down fail
    // because a comma there has no entry in front of it.
    ASSERT_EQ(ReadLengthList(" 5, 10px\t15%,", &list), StatusSuccess);
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.capacity, 10u);
    EXPECT_EQ(list.entries[0].value, 5);
    EXPECT_EQ(list.entries[1].unit, kUnitPixel);
    EXPECT_EQ(list.entries[2].isPercent, 1u);

    ASSERT_EQ(ReadLengthList("   ", &list), StatusSuccess);  // replaces the old list
    EXPECT_EQ(list.count, 0u);

    for (const char* misplaced : {",5", " , 5", "5,,3", "5, ,3"}) {
        EXPECT_EQ(ReadLengthList(misplaced, &list), StatusBadValue) << misplaced;
    }

    ASSERT_EQ(ReadLengthList("1 2x 3", &list), StatusUnclaimedAttribute);
    ASSERT_EQ(list.count, 1u) << "entries read before the error stay";
    EXPECT_EQ(list.entries[0].value, 1);
    ReleaseLengthList(&list);
}

TEST(ReadLengthList, GrowsByTwentyAndSurvivesExhaustion) {
    std::string text;
    for (int i = 1; i <= 31; ++i) text += std::to_string(i) + " ";
    LengthList list{};
    ASSERT_EQ(ReadLengthList(text, &list), StatusSuccess);
    ASSERT_EQ(list.count, 31u);
    // The capacity goes 10, 30, 50. Thirty-one is the first count that no longer fits into 30,
    // which is why the text holds that many numbers.
    EXPECT_EQ(list.capacity, 50u);
    for (uint32_t i = 0; i < list.count; ++i) EXPECT_EQ(list.entries[i].value, i + 1.0);

    LengthList copy{};
    ASSERT_EQ(CopyLengthList(&list, &copy), StatusSuccess);
    EXPECT_EQ(copy.count, 31u);
    // The copy has an array of its own, so each list needs its own release.
    EXPECT_NE(copy.entries, list.entries);
    EXPECT_EQ(copy.entries[30].value, 31);
    ReleaseLengthList(&copy);

    // With 31 entries the list has to be enlarged twice, so failures are also tried at the
    // enlargements, where entries already read must not leak.
    ExpectEachAllocationFailureIsClean([&] { return ReadLengthList(text, &list); }, [&] { ReleaseLengthList(&list); });
}

TEST(ReadAngle, Table) {
    // The number is stored as written, with no conversion: "100grad" stays 100 with the grad unit.
    // A missing unit means degrees, and a blank before the unit is allowed, unlike in ReadLength.
    const struct {
        const char* text;
        int32_t status;
        double value;
        uint32_t unit;
    } cases[] = {
        {"90", 1, 90, kAngleDegree},
        {"90deg", 1, 90, kAngleDegree},
        {"100grad", 1, 100, kAngleGrad},
        {"1.5RAD", 1, 1.5, kAngleRadian},
        {" -45 ", 1, -45, kAngleDegree},
        {"30 deg", 1, 30, kAngleDegree},
        {"90 x", -776, 0, 0},
        {"deg", -776, 0, 0},
        {"-deg", -776, 0, 0},
        {"1.2.3", -776, 0, 0},
        {"", -776, 0, 0},
        {"9-0", -776, 0, 0},
    };
    for (const auto& c : cases) {
        AngleValue out{-1, 9};
        EXPECT_EQ(ReadAngle(c.text, &out), c.status) << c.text;
        if (c.status != 1) continue;
        EXPECT_EQ(out.value, c.value) << c.text;
        EXPECT_EQ(out.unit, c.unit) << c.text;
    }
}

TEST(TextCopies, ReferencesTextsAndIds) {
    char* out = nullptr;
    // The last closing parenthesis ends the name, so " a)b) " gives "a)b". Text after it is
    // dropped, and without any parenthesis the call fails.
    EXPECT_EQ(ExtractReference(" a)b) ", &out), StatusSuccess);
    EXPECT_EQ(Owned(out), "a)b");
    EXPECT_EQ(ExtractReference("grad1) none", &out), StatusSuccess);
    EXPECT_EQ(Owned(out), "grad1");
    EXPECT_EQ(ExtractReference(")", &out), StatusBadValue);
    EXPECT_EQ(ExtractReference("  )", &out), StatusBadValue);
    EXPECT_EQ(ExtractReference("abc", &out), StatusBadValue);
    EXPECT_EQ(Owned(out), "grad1");

    EXPECT_EQ(CopyText(" keep ", false, &out), StatusSuccess);
    EXPECT_EQ(Owned(out), " keep ");
    EXPECT_EQ(CopyText(" keep ", true, &out), StatusSuccess);
    EXPECT_EQ(Owned(out), "keep");
    EXPECT_EQ(CopyText("  ", true, &out), StatusBadValue);
    // Without trimming, empty text is valid and yields an owned empty string, not null; with
    // trimming, text that shrinks to nothing is an error.
    EXPECT_EQ(CopyText("", false, &out), StatusSuccess);
    EXPECT_EQ(Owned(out), "");

    EXPECT_EQ(CopyId("#a", true, &out), StatusSuccess);
    EXPECT_EQ(Owned(out), "a");
    EXPECT_EQ(CopyId("#a", false, &out), StatusSuccess);
    EXPECT_EQ(Owned(out), "#a");
    // Only a leading mark is removed, so the one at the end stays.
    EXPECT_EQ(CopyId("b#", true, &out), StatusSuccess);
    EXPECT_EQ(Owned(out), "b#");
    ReleaseOwnedText(&out);

    ExpectEachAllocationFailureIsClean([&] { return ExtractReference("x)", &out); }, [&] { ReleaseOwnedText(&out); });
}

TEST(ResolveLength, At96Dpi) {
    // The viewport is 640 by 480: 50% is 320 across and 240 when vertical. An em is 16 pixels even
    // though the ex base passed in is 10, and the unknown unit 9 passes through like pixels.
    const struct {
        LengthValue length;
        bool vertical;
        int32_t percentMode;
        double expected;
    } cases[] = {
        {{kUnitInch, 1, 0, 0}, false, 1, 96},
        {{kUnitPoint, 72, 0, 0}, true, 1, 96},
        {{kUnitCentimetre, 2.54, 0, 0}, false, 1, 96},
        {{kUnitMillimetre, 25.4, 0, 0}, false, 1, 96},
        {{kUnitPica, 1, 0, 0}, false, 1, 16},
        {{kUnitEm, 1, 0, 0}, false, 1, 16},
        {{kUnitEm, 1.5, 0, 0}, false, 1, 24},
        {{kUnitEx, 2, 0, 0}, false, 1, 10},  // half of the 10 px ex base, twice
        {{kUnitPixel, 7, 0, 0}, false, 1, 7},
        {{kUnitNone, 7, 0, 0}, false, 1, 7},
        {{9, 7, 0, 0}, false, 1, 7},
        {{kUnitNone, 50, 1, 0}, false, 1, 320},
        {{kUnitNone, 50, 1, 0}, true, 1, 240},
        {{kUnitPixel, 50, 1, 0}, true, 1, 240},  // a percentage ignores the unit field
    };
    for (const auto& c : cases) {
        // The call rewrites its argument in place, so each row is copied and the failure message
        // can still show the original unit and value.
        LengthValue length = c.length;
        EXPECT_EQ(ResolveLength(&length, c.vertical, c.percentMode, 10, 640, 480), StatusSuccess);
        EXPECT_DOUBLE_EQ(length.value, c.expected) << "unit " << c.length.unit << " value " << c.length.value;
        EXPECT_EQ(length.unit, kUnitNone);
        EXPECT_EQ(length.isPercent, 0u);
    }
    // Mode 0 relates a percentage to the diagonal divided by the square root of 2: the diagonal of
    // 300 by 400 is 500, 500 / 1.4142 is 353.55, and half of that is 176.78.
    LengthValue diagonal{kUnitNone, 50, 1, 0};
    ResolveLength(&diagonal, false, 0, 10, 300, 400);
    EXPECT_NEAR(diagonal.value, 176.78, 0.005);
}

TEST(Characters, CaselessComparisonFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(EqualsCaseless("Fill-Rule", "fill-rule"));
    EXPECT_FALSE(EqualsCaseless("fill", "fil"));
    // These bytes differ by 0x20, just as "A" and "a" do, and so do "[" and "{" below. A fold that
    // merely flipped that bit would match both pairs.
    EXPECT_FALSE(EqualsCaseless("\xC9", "\xE9"));  // Latin-1 capitals are not folded
    EXPECT_FALSE(EqualsCaseless("[", "{"));
    EXPECT_TRUE(StartsWithCaseless("URL(#a)", "url(#"));
    EXPECT_FALSE(StartsWithCaseless("url", "url(#"));
    EXPECT_EQ(TrimBlanks(" \t x y \r\n"), "x y");
    EXPECT_EQ(TrimBlanks("\v"), "\v");  // only the four blanks are trimmed
}

}  // namespace
