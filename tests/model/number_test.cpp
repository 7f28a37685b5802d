/*
 * Checks how ReadDecimalPrefix turns the longest number at the start of a text into a double and
 * counts the characters it used. One table pairs value with length, while separate tests cover
 * exact rounding, overflow to infinity and a process locale with a decimal comma. The locale test
 * changes state shared by the whole process, so it puts the C locale back before it ends.
 */
#include "model/number.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

struct DecimalCase {
    const char* text;
    double value;
    // Characters used from the start of text, with sign and exponent; 0 means that no number was
    // found.
    size_t consumed;
};

constexpr DecimalCase kDecimalCases[] = {
    {"1.5", 1.5, 3},
    {"-2.25e2", -225, 7},
    {"+7", 7, 2},
    {"1e2", 100, 3},
    {"1E+2x", 100, 4},
    {"1e-3", 0.001, 4},
    {"3cm", 3, 1},
    {"3em", 3, 1},  // an "e" without exponent digits belongs to the unit
    {"2e+", 2, 1},
    {"5.", 5, 2},
    {".5", 0.5, 2},
    {"-.25", -0.25, 4},
    {"007", 7, 3},
    {"0.1", 0.1, 3},
    {"0.3", 0.3, 3},
    {"2.675", 2.675, 5},
    {"1.7976931348623157e308", 1.7976931348623157e308, 22},
    {"4.9406564584124654e-324", 4.9406564584124654e-324, 23},
    {"1e-400", 0, 6},
    {"45deg", 45, 2},
    {"1..2", 1, 2},
    {"", 0, 0},
    {".", 0, 0},
    {"-", 0, 0},
    {"+.e5", 0, 0},
    {"abc", 0, 0},
    {" 1", 0, 0},  // blanks are the callers' business
};

TEST(DecimalPrefix, ReadsTheLongestNumberPrefix) {
    for (const DecimalCase& c : kDecimalCases) {
        // No row expects 99, so a call that leaves the count unwritten fails even where 0 is
        // expected.
        size_t consumed = 99;
        double value = ReadDecimalPrefix(c.text, &consumed);
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
}

TEST(DecimalPrefix, ShortNumbersAreCorrectlyRounded) {
    // Within the exact fast path every result must be the nearest double.
    EXPECT_EQ(ReadDecimalPrefix("0.1"), 0.1);
    EXPECT_EQ(ReadDecimalPrefix("1.1"), 1.1);
    EXPECT_EQ(ReadDecimalPrefix("123.456"), 123.456);
    EXPECT_EQ(ReadDecimalPrefix("-0.017453292519943295"), -0.017453292519943295);
}

TEST(DecimalPrefix, LongAndExtremeNumbers) {
    EXPECT_DOUBLE_EQ(ReadDecimalPrefix("123456789012345678901234567890"), 1.2345678901234568e29);
    EXPECT_DOUBLE_EQ(ReadDecimalPrefix("0.00000000000000000000000000001234"), 1.234e-29);
    EXPECT_DOUBLE_EQ(ReadDecimalPrefix("3.14159265358979323846264338327950288"), 3.141592653589793);
    EXPECT_EQ(ReadDecimalPrefix("1e400"), std::numeric_limits<double>::infinity());
    // This exponent does not fit in 32 bits; if it wrapped while being read, the result could turn
    // finite.
    EXPECT_EQ(ReadDecimalPrefix("-1e99999999999"), -std::numeric_limits<double>::infinity());
    // A zero stays zero whatever its exponent, although 99999 would overflow any other digit.
    EXPECT_EQ(ReadDecimalPrefix("0e99999"), 0.0);
    std::string manyDigits(100000, '9');
    EXPECT_EQ(ReadDecimalPrefix(manyDigits), std::numeric_limits<double>::infinity());
}

TEST(DecimalPrefix, IgnoresTheProcessLocale) {
    if (!svgflt_test::UseCommaLocale()) GTEST_SKIP() << svgflt_test::kNoCommaLocale;
    char formatted[16];
    // Shows that the comma is in force; otherwise the checks below would pass without testing
    // anything.
    std::snprintf(formatted, sizeof(formatted), "%.1f", 1.5);
    EXPECT_STREQ(formatted, "1,5") << "the locale did not take effect";
    size_t consumed = 0;
    EXPECT_EQ(ReadDecimalPrefix("1.5", &consumed), 1.5);
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(ReadDecimalPrefix("1,5", &consumed), 1.0);
    EXPECT_EQ(consumed, 1u);
    // The EXPECT checks above do not return early, so the locale is restored even after one fails.
    svgflt_test::UseCLocale();
}

}  // namespace
