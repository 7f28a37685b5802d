/*
 * Checks the text buffer that the SVG writer appends to, from number formatting to growth when
 * memory runs out. Cases write into a fresh buffer, usually one owned by ScopedBuffer, and compare
 * its whole text with the exact bytes expected, trailing spaces included. The growth tests also
 * look at the bookkeeping fields beside the text. Allocation failures are armed just before the
 * call that should meet them.
 */
#include "writer/output_buffer.h"

#include "basalt.h"
#include "test_support.h"
#include "writer_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace svgflt_writer;
using writer_test::ScopedBuffer;

struct NumberCase {
    double value;
    const char* text;
};

// Six significant digits are kept, so 0.1 + 0.2, held as 0.30000000000000004, comes out as 0.3.
// 100000 has exponent 5 and stays plain, while 1e6 reaches exponent 6 and switches to the
// scientific form.
TEST(OutputNumbers, FormatLikeTheCPercentG) {
    const NumberCase cases[] = {
        {0.1 + 0.2, "0.3"},   {1.5, "1.5"},          {2, "2"},          {-3.25, "-3.25"},
        {1e21, "1e+21"},      {1.234567e-7, "1.23457e-07"}, {123456789, "1.23457e+08"},
        {870, "870"},         {0.000125, "0.000125"}, {100000, "100000"}, {1e6, "1e+06"},
    };
    for (const NumberCase& c : cases) {
        ScopedBuffer out;
        AppendNumber(out.buffer, c.value);
        EXPECT_EQ(out.Text(), c.text) << c.value;
        // Checks the table itself against the C library. This needs a locale with a decimal point,
        // which is why the locale test below has to restore one.
        char printed[64];
        std::snprintf(printed, sizeof printed, "%g", c.value);
        EXPECT_EQ(out.Text(), printed) << "differs from the C run-time for " << c.value;
    }
}

TEST(OutputNumbers, NotANumberIsWrittenAsZero) {
    ScopedBuffer out;
    AppendNumber(out.buffer, 0.0 / 0.0);
    AppendChar(out.buffer, ' ');
    // Infinity takes the same path as NaN: SVG has no spelling for either, so both become 0.
    AppendNumber(out.buffer, 1.0 / 0.0);
    EXPECT_EQ(out.Text(), "0 0");
}

TEST(OutputNumbers, IgnoreTheProcessLocale) {
    if (!svgflt_test::UseCommaLocale()) GTEST_SKIP() << svgflt_test::kNoCommaLocale;
    char printed[16];
    std::snprintf(printed, sizeof printed, "%g", 1.5);
    // Without this check the test would prove nothing if the locale had silently stayed unchanged.
    EXPECT_STREQ(printed, "1,5") << "the locale did not take effect";
    ScopedBuffer out;
    AppendNumber(out.buffer, 1.5);
    AppendChar(out.buffer, ' ');
    AppendFixed(out.buffer, 2.25);
    // The locale belongs to the whole process, so it is put back before later tests run. The check
    // above is an EXPECT, which does not return early, so this line is still reached when it
    // fails.
    svgflt_test::UseCLocale();
    EXPECT_EQ(out.Text(), "1.5 2.250000");
}

TEST(OutputText, ColoursListsAndAttributes) {
    struct Case {
        void (*write)(OutputBuffer*);
        const char* text;
    };
    // Colours keep red in the lowest byte, so 0x0000FF is written as #FF0000 and 0x00A0B0C0 as
    // #C0B0A0.
    const Case cases[] = {
        {[](OutputBuffer* b) { AppendColor(b, 0x0000FF); }, "\"#FF0000\" "},
        {[](OutputBuffer* b) { AppendColor(b, 0x00A0B0C0); }, "\"#C0B0A0\" "},
        {[](OutputBuffer* b) { AppendQuotedInt(b, -7); }, "\"-7\" "},
        {[](OutputBuffer* b) {
             const double values[] = {1.5, 2, 3};
             AppendNumberList(b, values, 3);
         },
         "1.5, 2, 3"},
        {[](OutputBuffer* b) {
             const uint32_t values[] = {5};
             AppendIntList(b, values, 1);
         },
         "5"},
        {[](OutputBuffer* b) { AppendXY(b, 0, 80); }, "x=\"0\" y=\"80\" "},
        {[](OutputBuffer* b) { AppendSize(b, 10, 20.5); }, "width=\"10\" height=\"20.5\" "},
        {[](OutputBuffer* b) {
             b->depth = 3;
             Indent(b);
         },
         "\t\t\t"},
        {[](OutputBuffer* b) {
             b->depth = 3;
             // With indent at 0 no tabs are written, whatever the depth.
             b->indent = 0;
             Indent(b);
         },
         ""},
        {[](OutputBuffer* b) {
             // The last two values go out unchanged as width and height; they are not right and
             // bottom edges, which would have given 2 and 2.
             WriterRect rect{1, 2, 3, 4};
             WriteSvgStart(b, 1, &rect);
             WriteSvgEnd(b);
         },
         "<svg version=\"1\" xmlns=\"http://www.w3.org/2000/svg\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" >\r\n"
         "\r\n</svg>\r\n"},
    };
    for (const Case& c : cases) {
        ScopedBuffer out;
        c.write(out.buffer);
        EXPECT_EQ(out.Text(), c.text);
    }
}

TEST(OutputText, AppendColorNeedsAValidBuffer) {
    OutputBuffer invalid;
    EXPECT_EQ(AppendColor(&invalid, 0xFF), kStatusBufferInvalid);
    EXPECT_EQ(invalid.length, 0u);
}

TEST(OutputText, EscapesMarkupAndEverythingOutsideAscii) {
    struct Case {
        const char16_t* text;
        bool attribute;
        const char* written;
    };
    // Quotes are escaped only inside attributes, where they would end the value. Tab and line feed
    // become references there because an XML parser turns the bare characters into spaces. The
    // bell is dropped, as XML 1.0 cannot hold it even as a reference. A surrogate pair is joined
    // into one code point, and a lone half becomes U+FFFD.
    const Case cases[] = {
        {u"a<b & c", false, "a&lt;b &amp; c"},
        {u"x > \"y\"", false, "x &gt; \"y\""},
        {u"Say \"<hi>\"", true, "Say &quot;&lt;hi&gt;&quot;"},
        {u"caf\u00E9 \u4E2D", false, "caf&#xE9; &#x4E2D;"},
        {u"\U0001F600", false, "&#x1F600;"},
        {u"a\tb\nc", true, "a&#x9;b&#xA;c"},
        {u"bell\u0007!", false, "bell!"},
        {u"lone \xD800 half", false, "lone &#xFFFD; half"},
        {u"", false, ""},
    };
    for (const Case& c : cases) {
        ScopedBuffer out;
        AppendEscapedText(out.buffer, c.text, c.attribute);
        EXPECT_EQ(out.Text(), c.written);
    }
}

TEST(OutputGrowth, KeepsEveryByteAcrossGrowths) {
    ScopedBuffer out;
    std::string big(2000, 'x');
    big[0] = 'a';
    big[1999] = 'z';
    Append(out.buffer, "head ");
    // The text needs 5 + 2000 = 2005 bytes; one step would give only 1524, so a second is taken.
    Append(out.buffer, big);
    EXPECT_EQ(out.Text(), "head " + big);
    EXPECT_GE(out.buffer->capacity, out.buffer->length);
    EXPECT_EQ(out.buffer->capacity - out.buffer->free, out.buffer->length);
    EXPECT_EQ(out.buffer->capacity, 2024u);  // two steps of 500 beyond the first 1024 bytes
    EXPECT_EQ(out.buffer->overflowed, 0u);
}

TEST(OutputGrowth, AFailedGrowthKeepsTheTextAndIsRemembered) {
    ScopedBuffer out;
    Append(out.buffer, "kept");
    // Armed after the buffer has its first block, so the failure hits the growth and not the
    // creation.
    BasaltFailAllocationAt(1);
    // Append returns 1 even though the text was dropped; the loss shows only in overflowed.
    EXPECT_EQ(Append(out.buffer, std::string(5000, 'y')), 1);
    EXPECT_EQ(out.Text(), "kept");
    EXPECT_EQ(out.buffer->overflowed, 1u);
    // The first block still has room for one more byte, so no growth is needed and the append
    // works.
    Append(out.buffer, "!");
    EXPECT_EQ(out.Text(), "kept!");
}

TEST(OutputGrowth, ABufferWithoutItsFirstBlockIsInvalid) {
    BasaltFailAllocationAt(1);
    OutputBuffer* buffer = CreateOutputBuffer();
    // The object itself exists although its text block could not be allocated, so callers must
    // look at valid and not only at the pointer.
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->valid, 0u);
    Append(buffer, "nothing");
    EXPECT_EQ(buffer->length, 0u);
    ReleaseOutputBuffer(buffer);
}

}  // namespace
