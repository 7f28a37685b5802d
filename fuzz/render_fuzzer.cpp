// Feeds arbitrary bytes through the whole chain a host uses to show a file:
// fltInfo with a data slot, then fltLoad painting the cached drawing into a
// small raster, row by row. Inputs of odd length are framed by the document's
// viewport, as a host may ask, the others by the drawing's extent.
#include "host_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryFile input(data, size);
    if (!input.ok()) return 0;
    SvgfltOptions options{};
    options.size = sizeof options;
    options.frame = size % 2 ? SVGFLT_FRAME_DOCUMENT : SVGFLT_FRAME_EXTENT;
    fltSetOptions(&options);

    KeptDocument kept;
    if (DescribeKeeping(input, &kept)) {
        PaintKept(input, &kept, 48, 32, 8);
        ReleaseKept(&kept);
    }
    fltSetOptions(nullptr);
    TrapOnLeftovers();
    return 0;
}
