#include "os.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(GetSysColor, GivesTheLightGreySchemeAsBlueGreenRed) {
    const struct {
        int32_t index;
        uint32_t colour;  // 0x00BBGGRR
    } cases[] = {
        {15, 0x00C0C0C0},  // button face: silver
        {5, 0x00FFFFFF},   // window: white
        {8, 0x00000000},   // window text: black
        {1, 0x00808000},   // desktop: teal (red 0, green 128, blue 128)
        {2, 0x00800000},   // active caption: navy (blue 128)
        {24, 0x00E1FFFF},  // tooltip background: red 255, green 255, blue 225
        {16, 0x00808080},  // button shadow
        {30, 0x00C0C0C0},  // menu bar, the last index
        {31, 0},
        {-1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetSysColor(c.index), c.colour);
    }
}

TEST(SetRect, FillsTheRectangle) {
    OsRect rect{};
    EXPECT_EQ(SetRect(&rect, 1, 2, 640, 480), 1);
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    EXPECT_EQ(SetRect(nullptr, 0, 0, 1, 1), 0);
}

TEST(GetLastError, BelongsToTheCallingThread) {
    SetLastError(ERROR_ALREADY_EXISTS);
    uint32_t seenElsewhere = 99;
    std::thread other([&] {
        seenElsewhere = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    });
    other.join();
    EXPECT_EQ(seenElsewhere, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

}  // namespace
