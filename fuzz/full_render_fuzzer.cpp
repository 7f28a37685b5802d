// The chain a host that asks for the full rendering mode uses to show a
// file: fltInfo with a data slot, then fltLoad painting the kept document
// twice, whole on the loading thread and in bands on two threads, into a
// raster tall enough to hold more than one band.
#include "host_calls.h"

namespace {

constexpr uint32_t kWidth = 40;
constexpr uint32_t kHeight = 150;  // over one band of rows

void SetFullMode(uint32_t paintThreads) {
    SvgfltOptions options{};
    options.size = sizeof options;
    options.frame = SVGFLT_FRAME_DOCUMENT;
    options.renderMode = SVGFLT_MODE_FULL;
    options.paintThreads = paintThreads;
    fltSetOptions(&options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryFile input(data, size);
    if (!input.ok()) return 0;

    SetFullMode(0);
    KeptDocument kept;
    if (DescribeKeeping(input, &kept)) {
        PaintKept(input, &kept, kWidth, kHeight, 24);
        SetFullMode(2);
        PaintKept(input, &kept, kWidth, kHeight, 24);
        ReleaseKept(&kept);
    }
    fltSetOptions(nullptr);
    TrapOnLeftovers();
    return 0;
}
