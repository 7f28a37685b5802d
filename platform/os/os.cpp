// The device, colour and rectangle calls, and the per-thread error code.
#include "os.h"

namespace {

// Each thread has its own copy, so a failure in one thread cannot replace the code another is
// about to read.
thread_local uint32_t lastError = ERROR_SUCCESS;

// The role only labels the row for readers; GetSysColor uses just the three channels.
struct SystemColour {
    const char* role;
    uint8_t red, green, blue;
};

// A light-grey desktop: silver faces, menus and borders, navy captions and
// selection, white windows with black text, grey shadows and disabled text,
// pale yellow tooltips, a teal desktop. Index 25 names no colour.
constexpr SystemColour kSystemColours[] = {
    {"scroll bar", 192, 192, 192},              // 0
    {"desktop", 0, 128, 128},                   // 1
    {"active caption", 0, 0, 128},              // 2
    {"inactive caption", 128, 128, 128},        // 3
    {"menu", 192, 192, 192},                    // 4
    {"window", 255, 255, 255},                  // 5
    {"window frame", 0, 0, 0},                  // 6
    {"menu text", 0, 0, 0},                     // 7
    {"window text", 0, 0, 0},                   // 8
    {"caption text", 255, 255, 255},            // 9
    {"active border", 192, 192, 192},           // 10
    {"inactive border", 192, 192, 192},         // 11
    {"application workspace", 128, 128, 128},   // 12
    {"highlight", 0, 0, 128},                   // 13
    {"highlight text", 255, 255, 255},          // 14
    {"button face", 192, 192, 192},             // 15
    {"button shadow", 128, 128, 128},           // 16
    {"grey text", 128, 128, 128},               // 17
    {"button text", 0, 0, 0},                   // 18
    {"inactive caption text", 192, 192, 192},   // 19
    {"button highlight", 255, 255, 255},        // 20
    {"3-D dark shadow", 0, 0, 0},               // 21
    {"3-D light", 223, 223, 223},               // 22
    {"tooltip text", 0, 0, 0},                  // 23
    {"tooltip background", 255, 255, 225},      // 24
    {"(none)", 0, 0, 0},                        // 25
    {"hot-tracked item", 0, 0, 255},            // 26
    {"active caption gradient", 16, 132, 208},  // 27
    {"inactive caption gradient", 181, 181, 181},  // 28
    {"menu highlight", 0, 0, 128},              // 29
    {"menu bar", 192, 192, 192},                // 30
};
// A colour's index is its position in the table, so a row added or dropped would shift those after
// it. This stops the build on a changed count, but two swapped rows would still pass.
static_assert(sizeof kSystemColours / sizeof kSystemColours[0] == 31, "system colour indices 0 to 30");

}  // namespace

extern "C" {

// The second argument of BasaltDCResolution picks the axis, 0 for X and 1 for Y.
int32_t GetDeviceCaps(BasaltDeviceContext* dc, int32_t index) {
    if (index == LOGPIXELSX) return BasaltDCResolution(dc, 0);
    if (index == LOGPIXELSY) return BasaltDCResolution(dc, 1);
    return 0;
}

// Red goes into the lowest byte. Index 27, with 16, 132, 208, gives 0xD08410. An index out of
// range gives 0, which a caller cannot tell from a black entry such as index 7.
uint32_t GetSysColor(int32_t index) {
    constexpr int32_t count = static_cast<int32_t>(sizeof kSystemColours / sizeof kSystemColours[0]);
    // Both ends are tested because the index is signed and a negative one would read before the
    // table.
    if (index < 0 || index >= count) return 0;
    const SystemColour& colour = kSystemColours[index];
    return uint32_t{colour.red} | (uint32_t{colour.green} << 8) | (uint32_t{colour.blue} << 16);
}

// The edges are stored as given, without swapping, so left may exceed right. A null rect answers 0
// and nothing is written.
int32_t SetRect(OsRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!rect) return 0;
    *rect = OsRect{left, top, right, bottom};
    return 1;
}

// Reading does not clear the code; it stays until the thread's next SetLastError.
uint32_t GetLastError(void) { return lastError; }

void SetLastError(uint32_t code) { lastError = code; }

}  // extern "C"
