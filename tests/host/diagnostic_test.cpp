// Diagnostics: where a load failed, kept per thread when the host asks for
// them, and nothing kept for hosts that do not.
#include "svgflt/svgflt.h"

#include "basalt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using svgflt_test::DocumentFile;

// fltLoad without a target, as a host that only checks a document.
int32_t Load(const std::string& path) {
    // The record holds only a pointer into this string, so the string has to live until fltLoad
    // returns.
    std::u16string name = svgflt_test::Utf16(path);
    FilterLoadRecord record{};
    record.fileName = name.c_str();
    return fltLoad(&record);
}

// The size field must be filled in before the call, which refuses a record that is too small.
// Having nothing to report is no error: the call still succeeds and the status stays 0, which the
// tests read as "nothing kept".
SvgfltDiagnostic LastDiagnostic() {
    SvgfltDiagnostic diagnostic{};
    diagnostic.size = sizeof(diagnostic);
    EXPECT_EQ(fltGetDiagnostic(&diagnostic), StatusSuccess);
    return diagnostic;
}

// Returns the status instead of checking it, so that a test can also try a value that must be
// refused. The other options go in as zero, so this sets them as well.
int32_t SetDiagnostics(uint32_t on) {
    SvgfltOptions options{};
    options.size = sizeof(options);
    options.diagnostics = on;
    return fltSetOptions(&options);
}

const std::string kOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">\n";

// Options outlast a single load, so each test ends by passing null for them. KeptOnlyWhenAskedFor
// depends on this: it sets nothing and expects diagnostics to be off.
struct DiagnosticTest : ::testing::Test {
    void TearDown() override { fltSetOptions(nullptr); }
};

}  // namespace

// The place is the attribute at fault where there is one. In the first case eight blanks, the nine
// characters of width="1" and one more blank put the second width at column 19. A missing
// attribute is placed at the tag's opening bracket, and a wrong root or a refused probe has no
// place, given as 0 and 0.
TEST_F(DiagnosticTest, SaysWhereEachRuleWasBroken) {
    ASSERT_EQ(SetDiagnostics(1), StatusSuccess);
    struct Case {
        std::string text;
        int32_t status;
        uint32_t line, column;
        std::string element, attribute, rule;
    };
    // In the second case the comment takes 15 columns and the tag name with its bracket 15 more,
    // so after a blank the attribute is at column 32. The <rect> inside the comment must not be
    // taken for the element, and the value is quoted without the blank and line break around it.
    const Case cases[] = {
        {kOpen + "<g>\n  <rect x=\"1\"\n        width=\"1\" width=\"2\" height=\"3\"/>\n</g></svg>", StatusRepeatedAttribute,
         4, 19, "rect", "width", "attribute width given twice"},
        {kOpen + "<!-- <rect> --><linearGradient gradientUnits=\" qwe\n\"/></svg>", StatusBadValue, 2, 32,
         "linearGradient", "gradientUnits", "value \"qwe\" of attribute gradientUnits is outside"},
        {kOpen + "<circle cx=\"1\"/></svg>", StatusMissingAttribute, 2, 1, "circle", "",
         "a required attribute is missing: r"},
        {kOpen + "<polygon points=\"1 2 3\"/></svg>", StatusOddCoordinates, 2, 10, "polygon", "points",
         "odd number of coordinates"},
        {kOpen + "<rect x=\"1\" width=\"2\" height=\"3\">\n</svg>", StatusBadFormat, 3, 5, "", "",
         "XML syntax error: the end tag does not match"},
        {"<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\"/>\n" + std::string(40, ' '),
         StatusRootNotSvg, 0, 0, "", "", "the root element is not svg"},
        {"This is plain text, long enough for the probe to read it and refuse it.", StatusBadFormat, 0, 0, "", "",
         "does not begin as an SVG document"},
    };
    for (const Case& c : cases) {
        DocumentFile document(c.text);
        EXPECT_EQ(Load(document.path), c.status) << c.text;
        SvgfltDiagnostic d = LastDiagnostic();
        // The status kept must be the one the load returned, not merely some failure.
        EXPECT_EQ(d.status, c.status) << c.text;
        EXPECT_EQ(d.line, c.line) << c.text;
        EXPECT_EQ(d.column, c.column) << c.text;
        EXPECT_EQ(std::string(d.element), c.element) << c.text;
        EXPECT_EQ(std::string(d.attribute), c.attribute) << c.text;
        // Only a part of the rule is looked for, so the wording around it may change without
        // breaking the test.
        EXPECT_NE(std::string(d.rule).find(c.rule), std::string::npos) << c.text << "\n" << d.rule;
    }
    // A load that succeeds clears what an earlier one kept.
    DocumentFile good(kOpen + "<rect width=\"2\" height=\"3\"/></svg>");
    EXPECT_EQ(Load(good.path), StatusSuccess);
    EXPECT_EQ(LastDiagnostic().status, 0);
}

// A large document's tree goes while it is read; a failure far into it is
// still placed, after comments that hold markup and in a group of its own.
TEST_F(DiagnosticTest, AFailureLateInALargeDocumentIsPlaced) {
    ASSERT_EQ(SetDiagnostics(1), StatusSuccess);
    std::string text = kOpen;
    uint32_t line = 2;
    for (int i = 0; i < 3000; ++i, ++line)
        text += "<g><!-- <rect> --><rect width=\"1\" height=\"1\"/><circle r=\"1\"/></g>\n";
    text += "<g>\n  <rect x=\"1\" width=\"1\" width=\"2\" height=\"3\"/>\n</g></svg>";
    DocumentFile document(text);
    EXPECT_EQ(Load(document.path), StatusRepeatedAttribute);
    const SvgfltDiagnostic d = LastDiagnostic();
    EXPECT_EQ(d.line, line + 1);
    // Two blanks, <rect, x="1" and the first width, with the blanks between them, fill columns 1
    // to 24.
    EXPECT_EQ(d.column, 25u);
    EXPECT_EQ(std::string(d.element), "rect");
    EXPECT_EQ(std::string(d.attribute), "width");
}

// No options are set here, so the load still returns its failure but leaves nothing behind to ask
// for.
TEST_F(DiagnosticTest, KeptOnlyWhenAskedFor) {
    DocumentFile twice(kOpen + "<rect width=\"1\" width=\"2\" height=\"3\"/></svg>");
    EXPECT_EQ(Load(twice.path), StatusRepeatedAttribute);
    EXPECT_EQ(LastDiagnostic().status, 0);
    SvgfltDiagnostic small{};
    // One byte short is enough for the record to be refused, whether or not a diagnostic exists.
    small.size = sizeof(small) - 1;
    EXPECT_EQ(fltGetDiagnostic(&small), StatusMissingArgument);
    EXPECT_EQ(fltGetDiagnostic(nullptr), StatusMissingArgument);
    // A value other than 0 or 1 is refused, not taken as "on".
    EXPECT_EQ(SetDiagnostics(2), StatusBadFormat);
}

TEST_F(DiagnosticTest, ABudgetSpentIsNamedAsSuch) {
    ASSERT_EQ(SetDiagnostics(1), StatusSuccess);
    // Every tag is closed, so the document is well formed and the depth of 3000 is what has to
    // stop the load. The text is only about 45,000 bytes, which keeps the budget drawn from its
    // size small.
    std::string nested;
    for (int i = 0; i < 3000; ++i) nested += "<tspan>";
    for (int i = 0; i < 3000; ++i) nested += "</tspan>";
    DocumentFile document(kOpen + "<text>" + nested + "</text></svg>");
    EXPECT_EQ(Load(document.path), StatusLimitExceeded);
    const SvgfltDiagnostic d = LastDiagnostic();
    EXPECT_EQ(d.status, StatusLimitExceeded);
    EXPECT_NE(std::string(d.rule).find("more work or memory than its size allows"), std::string::npos) << d.rule;
}

// The full mode's lenient reading keeps what it passed over, with where and
// why, for hosts that asked for diagnostics: the first 32, and the count of
// all of them.
TEST_F(DiagnosticTest, TheLenientReadingKeepsWhatItPassedOver) {
    // Unlike SetDiagnostics this also picks the full mode, in which both faults below are passed
    // over and the load succeeds.
    auto setFull = [](uint32_t diagnostics) {
        SvgfltOptions options{};
        options.size = sizeof(options);
        options.renderMode = SVGFLT_MODE_FULL;
        options.diagnostics = diagnostics;
        return fltSetOptions(&options);
    };
    DocumentFile two(kOpen + "<rect width=\"1\" height=\"1\" stroke-linecap=\"miter\"/>\n<polygon points=\"1 2 3\"/></svg>");
    ASSERT_EQ(setFull(1), StatusSuccess);
    EXPECT_EQ(Load(two.path), StatusSuccess);
    struct Expected {
        int32_t status;
        uint32_t line;
        const char *element, *attribute;
    };
    const Expected expected[] = {{StatusBadValue, 2, "rect", "stroke-linecap"},
                                 {StatusOddCoordinates, 3, "polygon", "points"}};
    uint32_t total = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        SvgfltDiagnostic d{};
        d.size = sizeof(d);
        ASSERT_EQ(fltGetPassedOver(i, &d, &total), StatusSuccess) << i;
        EXPECT_EQ(d.status, expected[i].status) << i;
        EXPECT_EQ(d.line, expected[i].line) << i;
        // Both tags start at column 1, so a larger column shows that the attribute was placed, not
        // its element.
        EXPECT_GT(d.column, 1u) << i;
        EXPECT_EQ(std::string(d.element), expected[i].element) << i;
        EXPECT_EQ(std::string(d.attribute), expected[i].attribute) << i;
    }
    EXPECT_EQ(total, 2u);
    SvgfltDiagnostic beyond{};
    beyond.size = sizeof(beyond);
    // Two entries have the indices 0 and 1, so 2 is the first one refused; the total may be left
    // out with a null pointer.
    EXPECT_EQ(fltGetPassedOver(2, &beyond, nullptr), StatusBadFormat);

    // Many: the first 32 kept, all counted; none kept without diagnostics.
    std::string many = kOpen;
    for (int i = 0; i < 40; ++i) many += "<rect width=\"1\" height=\"1\" stroke-linecap=\"miter\"/>\n";
    DocumentFile forty(many + "</svg>");
    EXPECT_EQ(Load(forty.path), StatusSuccess);
    EXPECT_EQ(fltGetPassedOver(31, &beyond, &total), StatusSuccess);
    EXPECT_EQ(beyond.line, 33u);
    EXPECT_EQ(fltGetPassedOver(32, &beyond, &total), StatusBadFormat);
    EXPECT_EQ(total, 40u);
    ASSERT_EQ(setFull(0), StatusSuccess);
    // The file is loaded again because the option governs what a load keeps.
    EXPECT_EQ(Load(forty.path), StatusSuccess);
    EXPECT_EQ(fltGetPassedOver(0, &beyond, &total), StatusBadFormat);
    // total still held 40 from the calls above, so a 0 here means that the refused call wrote it
    // too.
    EXPECT_EQ(total, 0u);
}
