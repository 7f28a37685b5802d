#include "basalt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

size_t NonZeroBytes(const unsigned char* block, size_t bytes) {
    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; ++i) nonZero += block[i] != 0;
    return nonZero;
}

}  // namespace

TEST(Allocation, BlocksAreCountedUntilFreed) {
    size_t before = BasaltLiveBlockCount();
    void* a = BASALT_ALLOC(4, 8);
    void* b = BASALT_ALLOC_ZEROED(16, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BasaltLiveBlockCount(), before + 2);
    EXPECT_EQ(std::memcmp(b, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_NE(svgflt_test::LiveReport().find("allocation_test.cpp"), std::string::npos);
    BASALT_FREE(a);
    BASALT_FREE(b);
    BASALT_FREE(nullptr);
    EXPECT_EQ(BasaltLiveBlockCount(), before);

    // The report sums each call site's live blocks, a resized block counted
    // at the site that resized it with its new size.
    void* pair[2];
    const int line = __LINE__ + 1;
    for (void*& block : pair) block = BASALT_ALLOC(3, 8);
    const std::string site = "allocation_test.cpp:" + std::to_string(line) + " ";
    EXPECT_NE(svgflt_test::LiveReport().find(site + "2 blocks, 48 bytes\n"), std::string::npos)
        << svgflt_test::LiveReport();
    const int resizedAt = __LINE__ + 1;
    pair[1] = BASALT_REALLOC(pair[1], 100);
    ASSERT_NE(pair[1], nullptr);
    const std::string report = svgflt_test::LiveReport();
    EXPECT_NE(report.find(site + "1 block, 24 bytes\n"), std::string::npos) << report;
    EXPECT_NE(report.find("allocation_test.cpp:" + std::to_string(resizedAt) + " 1 block, 100 bytes\n"),
              std::string::npos)
        << report;
    for (void* block : pair) BASALT_FREE(block);
    EXPECT_EQ(svgflt_test::LiveReport().find(site), std::string::npos);
    EXPECT_EQ(BasaltLiveBlockCount(), before);
}

TEST(Allocation, ProductOverflowAnswersNull) {
    EXPECT_EQ(BASALT_ALLOC(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(BASALT_ALLOC_ZEROED(SIZE_MAX, SIZE_MAX), nullptr);
}

TEST(Allocation, ReallocKeepsContentsAndOldBlockOnFailure) {
    char* block = static_cast<char*>(BASALT_ALLOC(1, 4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abc", 4);
    char* grown = static_cast<char*>(BASALT_REALLOC(block, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "abc");
    BasaltFailAllocationAt(1);
    EXPECT_EQ(BASALT_REALLOC(grown, 8192), nullptr);
    EXPECT_STREQ(grown, "abc");
    BASALT_FREE(grown);
}

TEST(Allocation, FailureInjectionHitsExactlyTheNthRequest) {
    BasaltFailAllocationAt(3);
    void* first = BASALT_ALLOC(1, 1);
    void* second = BASALT_ALLOC(1, 1);
    void* third = BASALT_ALLOC(1, 1);
    void* fourth = BASALT_ALLOC(1, 1);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    BASALT_FREE(first);
    BASALT_FREE(second);
    BASALT_FREE(fourth);
}

TEST(Allocation, TrackedObjectsAreCounted) {
    int object = 0;
    size_t before = BasaltLiveObjectCount();
    BASALT_TRACK(4, &object);
    EXPECT_EQ(BasaltLiveObjectCount(), before + 1);
    EXPECT_NE(svgflt_test::LiveReport().find("object kind 4"), std::string::npos);
    BASALT_UNTRACK(4, &object);
    EXPECT_EQ(BasaltLiveObjectCount(), before);
}

// Objects packed densely and announced from one site are kept by page;
// those beside them from another site, unaligned ones and announcements
// repeated must still be counted exactly once each, and withdrawn singly.
TEST(Allocation, TrackedObjectsAreCountedExactlyHoweverTheyLie) {
    const size_t before = BasaltLiveObjectCount();
    constexpr size_t kObjects = 3000;  // several pages, and a table that grows
    std::vector<uint64_t> storage(kObjects + 1);
    std::vector<const void*> dense(kObjects);
    for (size_t i = 0; i < kObjects; ++i) dense[i] = &storage[i];
    const int denseLine = __LINE__ + 1;
    BasaltTrackObjects(4, dense.data(), kObjects, denseLine, BASALT_MODULE);
    EXPECT_EQ(BasaltLiveObjectCount(), before + kObjects);
    BasaltTrackObjects(4, dense.data(), 10, denseLine, BASALT_MODULE);  // again: still once each
    EXPECT_EQ(BasaltLiveObjectCount(), before + kObjects);

    // Between them, from another site: an unaligned address and the last slot.
    const void* others[] = {reinterpret_cast<const char*>(&storage[5]) + 1, &storage[kObjects]};
    BasaltTrackObjects(7, others, 2, __LINE__, BASALT_MODULE);
    EXPECT_EQ(BasaltLiveObjectCount(), before + kObjects + 2);
    const std::string report = svgflt_test::LiveReport();
    EXPECT_NE(report.find("object kind 7"), std::string::npos);
    EXPECT_NE(report.find("allocation_test.cpp:" + std::to_string(denseLine)), std::string::npos);

    // Withdrawn in another order than announced, some twice.
    for (size_t i = kObjects; i-- > 0;)
        if (i % 2) BASALT_UNTRACK(4, dense[i]);
    BASALT_UNTRACK(4, dense[1]);
    EXPECT_EQ(BasaltLiveObjectCount(), before + kObjects / 2 + 2);
    BasaltUntrackObjects(7, others, 2, __LINE__, BASALT_MODULE);
    EXPECT_EQ(BasaltLiveObjectCount(), before + kObjects / 2);
    for (size_t i = 0; i < kObjects; i += 2) BASALT_UNTRACK(4, dense[i]);
    EXPECT_EQ(BasaltLiveObjectCount(), before);
    EXPECT_EQ(svgflt_test::LiveReport().find("object kind 7"), std::string::npos);
}

TEST(Allocation, CompareAndCopyMemory) {
    char a[8] = "abcdefg";
    char b[8] = "abcdefg";
    EXPECT_EQ(BasaltCompareMemory(a, b, 8), 0);
    b[3] = 'X';
    EXPECT_NE(BasaltCompareMemory(a, b, 8), 0);
    BasaltCopyMemory(a + 1, a, 4);  // overlapping ranges move correctly
    EXPECT_EQ(std::memcmp(a, "aabcdfg", 7), 0);
    BasaltFillMemory(a, 'z', 3);
    EXPECT_EQ(std::memcmp(a, "zzzcdfg", 7), 0);
}

// Large blocks freed may be kept for reuse: a block handed out again must
// still honour zeroing, growing and the live count.
TEST(Allocation, LargeBlocksHandedOutAgainBehaveAsNew) {
    constexpr size_t kLarge = 256u << 10;
    size_t before = BasaltLiveBlockCount();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto* dirty = static_cast<unsigned char*>(BASALT_ALLOC(kLarge, 1));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xAB, kLarge);
        BASALT_FREE(dirty);
        EXPECT_EQ(BasaltLiveBlockCount(), before);

        auto* zeroed = static_cast<unsigned char*>(BASALT_ALLOC_ZEROED(kLarge, 1));
        ASSERT_NE(zeroed, nullptr);
        EXPECT_EQ(BasaltLiveBlockCount(), before + 1);
        EXPECT_EQ(NonZeroBytes(zeroed, kLarge), 0u);

        zeroed[kLarge - 1] = 7;
        auto* grown = static_cast<unsigned char*>(BASALT_REALLOC(zeroed, 4 * kLarge));
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(grown[kLarge - 1], 7);
        EXPECT_EQ(BasaltLiveBlockCount(), before + 1);
        BASALT_FREE(grown);
    }
    EXPECT_EQ(BasaltLiveBlockCount(), before);
}

// Pixel blocks of megabytes have mappings of their own; small ones do not.
// Either kind reads as zeros, keeps its bytes when resized either way, is
// counted while live and refused by the failure injection like any block.
TEST(Allocation, PixelBlocksOfAnySizeBehaveAsBlocks) {
    const size_t before = BasaltLiveBlockCount();
    for (size_t bytes : {size_t{4096}, size_t{2} << 20, (size_t{5} << 20) + 3}) {
        SCOPED_TRACE(bytes);
        auto* pixels = static_cast<unsigned char*>(BASALT_ALLOC_PIXELS(bytes, 1));
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(BasaltLiveBlockCount(), before + 1);
        EXPECT_EQ(NonZeroBytes(pixels, bytes), 0u);
        for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<unsigned char>(i * 7);

        auto* grown = static_cast<unsigned char*>(BASALT_REALLOC(pixels, 3 * bytes));
        ASSERT_NE(grown, nullptr);
        size_t changed = 0;
        for (size_t i = 0; i < bytes; ++i) changed += grown[i] != static_cast<unsigned char>(i * 7);
        EXPECT_EQ(changed, 0u);
        grown[3 * bytes - 1] = 1;
        auto* shrunk = static_cast<unsigned char*>(BASALT_REALLOC(grown, bytes / 2));
        ASSERT_NE(shrunk, nullptr);
        EXPECT_EQ(shrunk[bytes / 2 - 1], static_cast<unsigned char>((bytes / 2 - 1) * 7));
        EXPECT_EQ(BasaltLiveBlockCount(), before + 1);
        BASALT_FREE(shrunk);
        EXPECT_EQ(BasaltLiveBlockCount(), before);

        BasaltFailAllocationAt(1);
        EXPECT_EQ(BASALT_ALLOC_PIXELS(bytes, 1), nullptr);
    }
    EXPECT_EQ(BasaltLiveBlockCount(), before);
    // Sizes whose page rounding would wrap are refused, not mapped short.
    EXPECT_EQ(BASALT_ALLOC_PIXELS(1, SIZE_MAX - 4096), nullptr);
    void* large = BASALT_ALLOC_PIXELS(size_t{2} << 20, 1);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(BASALT_REALLOC(large, SIZE_MAX - 4096), nullptr);
    BASALT_FREE(large);
    EXPECT_EQ(BasaltLiveBlockCount(), before);
}
