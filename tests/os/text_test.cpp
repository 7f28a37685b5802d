/*
 * Holds MultiByteToWideChar and WideCharToMultiByte to exact results in the ANSI and UTF-8 code
 * pages. Two tables give inputs, flags and expected output, and the loop over each converts every
 * row twice: first with no buffer, to ask for the size, then into 16 units, so both answers must
 * agree. The last test covers terminated input, buffers that are too small and arguments that are
 * refused. Failures are told apart through the last error, which is read before another conversion
 * can change it.
 */
#include "os.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ToWideCase {
    const char* label;
    uint32_t codePage;
    uint32_t flags;
    std::string input;
    bool terminated;  // pass -1 and let the NUL be converted
    std::u16string expected;
    // Count of UTF-16 units, so a surrogate pair counts as two and a converted NUL as one; 0 when
    // the call fails.
    int32_t answer;
    uint32_t error;
};

TEST(MultiByteToWideChar, ConvertsBothCodePages) {
    const ToWideCase cases[] = {
        {"ANSI bytes are their own code points", CP_ACP, 0, "A\xE9\xFF", false, u"A\u00E9\u00FF", 3, 0},
        {"a terminated text converts its NUL", CP_ACP, 0, "ab", true, std::u16string(u"ab\0", 3), 3, 0},
        {"UTF-8 two-byte form", CP_UTF8, 0, "caf\xC3\xA9", false, u"caf\u00E9", 4, 0},
        {"UTF-8 beyond the BMP becomes a surrogate pair", CP_UTF8, 0, "\xF0\x9F\x98\x80", false, u"\xD83D\xDE00", 2,
         0},
        {"a stray byte becomes one replacement", CP_UTF8, 0, "a\xFF" "b", false, u"a\uFFFD" "b", 3, 0},
        {"a cut-off sequence is one replacement", CP_UTF8, 0, "\xE2\x82", false, u"\uFFFD", 1, 0},
        {"an overlong form is refused byte by byte", CP_UTF8, 0, "\xC0\xAF", false, u"\uFFFD\uFFFD", 2, 0},
        {"an encoded surrogate is refused", CP_UTF8, 0, "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD", 3, 0},
        {"strict mode fails on ill-formed input", CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", false, u"", 0,
         ERROR_NO_UNICODE_TRANSLATION},
        {"other code pages are not available", 1252, 0, "a", false, u"", 0, ERROR_INVALID_PARAMETER},
    };
    for (const ToWideCase& c : cases) {
        SCOPED_TRACE(c.label);
        // With -1 the converter finds the end itself and counts the NUL: "ab" answers 3, not 2.
        const int32_t length = c.terminated ? -1 : static_cast<int32_t>(c.input.size());
        EXPECT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.input.c_str(), length, nullptr, 0), c.answer);
        std::vector<char16_t> out(16, u'#');
        // No row expects this value, so a successful conversion has to reset the last error to 0
        // itself to pass the check below.
        SetLastError(12345);
        ASSERT_EQ(MultiByteToWideChar(c.codePage, c.flags, c.input.c_str(), length, out.data(), 16), c.answer);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(std::u16string(out.data(), static_cast<size_t>(c.answer)), c.expected);
    }
}

struct ToNarrowCase {
    const char* label;
    uint32_t codePage;
    uint32_t flags;
    std::u16string input;
    const char* defaultChar;
    std::string expected;
    int32_t answer;
    // 1 once a character was replaced, which includes U+FFFD written in UTF-8; the strict failure
    // answers 0.
    int32_t usedDefault;
    uint32_t error;
};

TEST(WideCharToMultiByte, ConvertsBothCodePagesAndReportsDefaults) {
    const ToNarrowCase cases[] = {
        {"Latin-1 maps unchanged", CP_ACP, 0, u"A\u00E9", nullptr, "A\xE9", 2, 0, 0},
        {"unmappable takes '?'", CP_ACP, 0, u"A\u20AC", nullptr, "A?", 2, 1, 0},
        {"unmappable takes the given default", CP_ACP, 0, u"A\u20AC", "#", "A#", 2, 1, 0},
        {"a surrogate pair is one character", CP_ACP, 0, u"x\xD83D\xDE00y", nullptr, "x?y", 3, 1, 0},
        {"an unpaired surrogate is unmappable", CP_ACP, 0, u"\xDC00", nullptr, "?", 1, 1, 0},
        {"UTF-8 two-byte form", CP_UTF8, 0, u"\u00E9", nullptr, "\xC3\xA9", 2, 0, 0},
        {"UTF-8 from a surrogate pair", CP_UTF8, 0, u"\xD83D\xDE00", nullptr, "\xF0\x9F\x98\x80", 4, 0, 0},
        {"UTF-8 replaces an unpaired surrogate", CP_UTF8, 0, u"a\xD800", nullptr, "a\xEF\xBF\xBD", 4, 1, 0},
        {"strict UTF-8 fails on an unpaired surrogate", CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xD800", nullptr, "", 0, 0,
         ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const ToNarrowCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto length = static_cast<int32_t>(c.input.size());
        int32_t used = -7;
        EXPECT_EQ(WideCharToMultiByte(c.codePage, c.flags, c.input.c_str(), length, nullptr, 0, c.defaultChar, &used),
                  c.answer);
        std::vector<char> out(16, '#');
        // Set back to a value that is neither 0 nor 1, so the check below sees what the converting
        // call wrote and not what the size query left.
        used = -7;
        ASSERT_EQ(WideCharToMultiByte(c.codePage, c.flags, c.input.c_str(), length, out.data(), 16, c.defaultChar,
                                      &used),
                  c.answer);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(used, c.usedDefault);
        EXPECT_EQ(std::string(out.data(), static_cast<size_t>(c.answer)), c.expected);
    }
}

TEST(TextConversion, TerminatedInputAndShortBuffers) {
    char narrow[8] = {};
    // Three letters and the NUL make 4, which is why the result can be compared as a C string.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"svg", -1, narrow, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "svg");
    char small[2] = {'x', 'x'};
    // Four bytes are needed and two are there: the answer is 0, not the count that would have
    // fitted.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"svg", -1, small, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char16_t wide[2];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, wide, 1), 0);  // a pair does not fit in one
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    // Each row breaks one argument: null source, zero length, a negative length other than -1,
    // null destination with a capacity, negative capacity. A null destination is accepted only as
    // the size query, with capacity 0.
    const struct {
        const char* source;
        int32_t length;
        char16_t* destination;
        int32_t capacity;
    } invalid[] = {{nullptr, 1, wide, 2}, {"a", 0, wide, 2}, {"a", -2, wide, 2}, {"a", 1, nullptr, 2}, {"a", 1, wide, -1}};
    for (const auto& c : invalid) {
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, c.source, c.length, c.destination, c.capacity), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

}  // namespace
