/*
 * Checks memory handles and device contexts from creation to release. A test takes a resource,
 * compares what the accessors answer, and gives it back before it ends; null arguments are tried
 * beside live ones. Failures are provoked by arming BasaltFailAllocationAt just before the call
 * that must then answer null, so the order of those two lines matters.
 */
#include "basalt.h"
#include "os.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MemoryHandle, HoldsZeroedBytesUntilFreed) {
    // Taken as a baseline because other blocks may already be live; the checks below compare with
    // live + 1 and then live, not with 1 and 0.
    const size_t live = BasaltLiveBlockCount();
    BasaltMemoryHandle handle = BasaltAllocHandle(100, __LINE__, BASALT_MODULE);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(BasaltLiveBlockCount(), live + 1);
    EXPECT_NE(svgflt_test::LiveReport().find("handles_test.cpp"), std::string::npos);  // names the caller
    EXPECT_EQ(BasaltHandleSize(handle), 100u);
    auto* bytes = static_cast<uint8_t*>(BasaltLockHandle(handle));
    ASSERT_NE(bytes, nullptr);
    const uint8_t zero[100] = {};
    EXPECT_EQ(std::memcmp(bytes, zero, 100), 0);
    std::memset(bytes, 0x5A, 100);
    BasaltUnlockHandle(handle);
    EXPECT_EQ(static_cast<uint8_t*>(BasaltLockHandle(handle))[99], 0x5A);  // the bytes stay put
    BasaltUnlockHandle(handle);
    BasaltFreeHandle(handle, __LINE__, BASALT_MODULE);
    EXPECT_EQ(BasaltLiveBlockCount(), live);

    BasaltFreeHandle(nullptr, __LINE__, BASALT_MODULE);
    EXPECT_EQ(BasaltHandleSize(nullptr), 0u);
    EXPECT_EQ(BasaltLockHandle(nullptr), nullptr);
}

TEST(MemoryHandle, ExhaustionAnswersNull) {
    BasaltFailAllocationAt(1);
    EXPECT_EQ(BasaltAllocHandle(16, __LINE__, BASALT_MODULE), nullptr);
    // Leaves only 8 bytes before size_t wraps: if more than that were added to the request, the
    // sum would come out tiny, so it has to be refused.
    EXPECT_EQ(BasaltAllocHandle(SIZE_MAX - 8, __LINE__, BASALT_MODULE), nullptr);
}

TEST(DeviceContext, TheScreenReportsNinetySixDotsPerInch) {
    BasaltDeviceContext* screen = BasaltGetDC(0, __LINE__, BASALT_MODULE);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(screen, 8), 0);  // other indices are not known
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
    EXPECT_EQ(BasaltDCBitmap(screen), nullptr);
    BasaltReleaseDC(0, screen, __LINE__, BASALT_MODULE);
    EXPECT_EQ(BasaltGetDC(42, __LINE__, BASALT_MODULE), nullptr);  // there are no windows
}

TEST(DeviceContext, BitmapContextsNeedTwentyFourOrThirtyTwoBitImageMemory) {
    struct Case {
        int32_t bits;
        bool allocate;
        bool made;
    };
    // The last row has an accepted depth but no image memory, so depth alone does not earn a
    // context.
    const Case cases[] = {{24, true, true}, {32, true, true}, {8, true, false}, {16, true, false}, {24, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, allocated " << c.allocate);
        BitmapHandle bitmap{};
        ASSERT_EQ(BasaltInitBitmap(&bitmap, 284, 4, 4, c.bits), 1);
        if (c.allocate) {
            ASSERT_EQ(BasaltAllocBitmap(&bitmap, 1), 1);
        }
        BasaltDeviceContext* dc = BasaltCreateBitmapDC(&bitmap);
        EXPECT_EQ(dc != nullptr, c.made);
        if (dc) {
            EXPECT_EQ(BasaltDCBitmap(dc), &bitmap);
            EXPECT_EQ(BasaltDCResolution(dc, 1), 96);
            BasaltDeleteBitmapDC(dc);
        }
        // Freed after the context is deleted, because the context points at this very bitmap, not
        // at a copy.
        BasaltFreeBitmap(&bitmap);
    }
    EXPECT_EQ(BasaltCreateBitmapDC(nullptr), nullptr);

    BitmapHandle bitmap{};
    ASSERT_EQ(BasaltInitBitmap(&bitmap, 284, 4, 4, 24), 1);
    ASSERT_EQ(BasaltAllocBitmap(&bitmap, 1), 1);
    // Armed once the bitmap has its memory, so the failure strikes the creation of the context.
    BasaltFailAllocationAt(1);
    EXPECT_EQ(BasaltCreateBitmapDC(&bitmap), nullptr);
    BasaltFreeBitmap(&bitmap);
}

}  // namespace
