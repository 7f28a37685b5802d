/*
 * Covers the path from an href value to the contents of an image record. ReadHrefData splits the
 * value into tokens and stores either decoded bytes or a reference text, while a flag makes it
 * refuse a second href. DecodeBase64 does the decoding into a buffer the caller provides, with one
 * size variable carrying the capacity in and the byte count out. The record's buffers belong to
 * the caller, so the tests free them.
 */
#include "model/payloads.h"
#include "model/url.h"

#include "basalt.h"
#include "svgflt/status.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(const uint8_t* data, uint32_t size) {
    // The explicit size keeps zero bytes, and the null check avoids building a string from a null
    // pointer.
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

struct DecodeCase {
    const char* text;
    std::string expected;
};

TEST(DecodeBase64, DecodesGroupsPaddingGapsAndUnpaddedTails) {
    // "QUJDRA" ends in an incomplete group, "RA", which is read as "RAAA" and gives "D" and two
    // zeros. In "QQ=A" the pad in third place drops the second byte only; the third byte is still
    // written, and as the pad counts 63 it becomes 0xC0. The expected text with zeros needs its
    // length spelled out, or it would end at the first one.
    const DecodeCase cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QU JD", "ABC"},                  // a blank inside is skipped
        {"Q\r\nU*J-D", "ABC"},             // so is anything outside the alphabet
        {"QUJDRA", std::string("ABCD\0\0", 6)},  // completed with "A": zero bytes
        {"QQ=A", "A\xC0"},                  // the two pad tests are independent
        {"", ""},
        {"  \n", ""},
        {"/+==", "\xFF"},                   // "=" counts 63 in the first byte
    };
    for (const DecodeCase& c : cases) {
        std::string text(c.text);
        // Filled with 0xEE so that a byte never written cannot pass for a decoded zero.
        std::vector<uint8_t> buffer(text.size() + 8, 0xEE);
        uint32_t size = static_cast<uint32_t>(buffer.size());
        ASSERT_EQ(DecodeBase64(text.data(), text.size(), buffer.data(), &size), StatusSuccess) << c.text;
        EXPECT_EQ(Bytes(buffer.data(), size), c.expected) << c.text;
    }
}

TEST(DecodeBase64, NeverWritesPastTheCapacity) {
    // One or two collected characters make a whole group of three bytes;
    // with a capacity of exactly the text length only that many may land.
    for (const char* text : {"Q", "QU", "QUJDR"}) {
        size_t length = std::string(text).size();
        auto* buffer = static_cast<uint8_t*>(BASALT_ALLOC(length, 1));  // exact size: ASan sees any overrun
        ASSERT_NE(buffer, nullptr);
        uint32_t size = static_cast<uint32_t>(length);
        EXPECT_EQ(DecodeBase64(text, length, buffer, &size), StatusSuccess);
        // "Q" would decode to three bytes, but the capacity is 1, so the reported size is cut to 1
        // as well. "QUJDR" likewise yields 5 of its 6 bytes.
        EXPECT_EQ(size, length) << text;
        BASALT_FREE(buffer);
    }
}

TEST(DecodeBase64, RefusesMissingArgumentsAndTooSmallCapacity) {
    uint8_t buffer[8] = {};
    uint32_t size = 8;
    EXPECT_EQ(DecodeBase64(nullptr, 4, buffer, &size), StatusMissingArgument);
    EXPECT_EQ(DecodeBase64("QUJD", 4, nullptr, &size), StatusMissingArgument);
    // Three bytes would hold the decoded "ABC", yet the call is refused: the capacity must be at
    // least the length of the text, here 4.
    size = 3;
    EXPECT_EQ(DecodeBase64("QUJD", 4, buffer, &size), StatusMissingArgument);
    EXPECT_EQ(size, 3u);
}

struct HrefCase {
    const char* value;
    std::string data;       // decoded bytes, when data is expected
    const char* reference;  // reference text, or null when data is expected
};

TEST(ReadHrefData, SplitsDataUrisFromReferences) {
    // Tokens are separated by runs of ";" and ",". The token after an exact, lower-case "base64"
    // is the data, and later ones are ignored. Without a marker, or without data after it, the
    // first token becomes the reference. A value with no token at all, such as ";,", is kept
    // whole.
    const HrefCase cases[] = {
        {"data:image/png;base64,QUJD", "ABC", nullptr},
        {"data:image/svg+xml;charset=utf-8;base64,QUJD", "ABC", nullptr},
        {"data:image/png;base64,QUJD;more", "ABC", nullptr},
        {"data:image/png;base64,QU JD", "ABC", nullptr},
        {"data:image/png;base64,,;QUJD", "ABC", nullptr},  // a run of separators is one
        {"base64,QUJD", "", "base64"},                   // the first token is never the marker
        {"picture.png", "", "picture.png"},
        {"#pic", "", "#pic"},
        {"a.png;x", "", "a.png"},
        {"data:image/png;BASE64,QUJD", "", "data:image/png"},
        {"data:image/png;base64", "", "data:image/png"},  // no data after the marker
        {";;a.png,b", "", ";;a.png"},                      // the value as it stands up to its first token
        {";,", "", ";,"},
        {"", "", ""},
    };
    for (const HrefCase& c : cases) {
        ImageRecord image{};
        uint32_t flags = 0;
        ASSERT_EQ(ReadHrefData(c.value, &image, &flags), StatusSuccess) << c.value;
        // Set for references and embedded data alike, so either kind blocks a second href.
        EXPECT_EQ(flags & kHrefOnceFlag, kHrefOnceFlag);
        if (c.reference) {
            ASSERT_NE(image.referenceText, nullptr) << c.value;
            EXPECT_STREQ(image.referenceText, c.reference) << c.value;
            EXPECT_EQ(image.embeddedData, nullptr) << c.value;
            EXPECT_EQ(image.embeddedSize, 0u) << c.value;
        } else {
            EXPECT_EQ(image.referenceText, nullptr) << c.value;
            EXPECT_EQ(Bytes(image.embeddedData, image.embeddedSize), c.data) << c.value;
        }
        // One of the two pointers is null in every row, so both can be freed without asking which
        // kind it was.
        BASALT_FREE(image.embeddedData);
        BASALT_FREE(image.referenceText);
    }
}

TEST(ReadHrefData, ShortUnpaddedDataKeepsItsWholeGroup) {
    ImageRecord image{};
    uint32_t flags = 0;
    ASSERT_EQ(ReadHrefData("data:,base64,QQ", &image, &flags), StatusSuccess);
    // "QQ" is completed to "QQAA", which makes three bytes from two characters. The buffer must
    // therefore be larger than the text, or the result would be cut as in the capacity test above.
    EXPECT_EQ(Bytes(image.embeddedData, image.embeddedSize), std::string("A\0\0", 3));
    BASALT_FREE(image.embeddedData);
}

TEST(ReadHrefData, SecondHrefAndMissingArgumentsAreRefused) {
    ImageRecord image{};
    uint32_t flags = 0;
    EXPECT_EQ(ReadHrefData("a.png", nullptr, &flags), StatusMissingArgument);
    EXPECT_EQ(ReadHrefData("a.png", &image, nullptr), StatusMissingArgument);
    // Refused calls leave the flag clear; otherwise the valid call below would count as a repeat.
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(ReadHrefData("a.png", &image, &flags), StatusSuccess);
    EXPECT_EQ(ReadHrefData("data:x;base64,QUJD", &image, &flags), StatusRepeatedAttribute);
    EXPECT_STREQ(image.referenceText, "a.png");
    EXPECT_EQ(image.embeddedData, nullptr);
    BASALT_FREE(image.referenceText);
}

TEST(ReadHrefData, ExhaustionLeavesNothingBehind) {
    for (const char* value : {"data:image/png;base64,QUJD", "picture.png"}) {
        SCOPED_TRACE(value);
        ImageRecord image{};
        uint32_t flags = 0;
        svgflt_test::AllocationSweep sweep;
        sweep.setUp = [&] {
            image = ImageRecord{};
            // Without this reset, a pass after a successful call would stop at
            // StatusRepeatedAttribute and never reach an allocation.
            flags = 0;
        };
        sweep.call = [&] { return ReadHrefData(value, &image, &flags); };
        // A failed call must leave no pointer behind, nor a size without its data.
        sweep.check = [&](size_t, int32_t) {
            EXPECT_EQ(image.embeddedData, nullptr);
            EXPECT_EQ(image.embeddedSize, 0u);
            EXPECT_EQ(image.referenceText, nullptr);
        };
        sweep.cleanUp = [&] {
            BASALT_FREE(image.embeddedData);
            BASALT_FREE(image.referenceText);
        };
        svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
    }
}

}  // namespace
