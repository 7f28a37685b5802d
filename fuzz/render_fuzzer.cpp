// Feeds arbitrary bytes through the whole chain a host uses to show a file:
// fltInfo with a data slot, then fltLoad painting the cached drawing into a
// small raster, row by row. Inputs of odd length are framed by the document's
// viewport, as a host may ask, the others by the drawing's extent.
#include "memory_file.h"

#include "svgflt/svgflt.h"

namespace {

int32_t TakeRow(uint64_t, void*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint64_t) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryFile input(data, size);
    if (!input.ok()) return 0;
    SvgfltOptions options{};
    options.size = sizeof options;
    options.frame = size % 2 ? SVGFLT_FRAME_DOCUMENT : SVGFLT_FRAME_EXTENT;
    fltSetOptions(&options);

    BasaltFile file = BasaltOpenFile(input.name(), BASALT_O_BINARY, BASALT_S_IREAD);
    if (file != -1) {
        FileInfoRecord info{};
        info.size = sizeof info;
        ResolutionRecord resolution{};
        FilterDataSlot slot{};
        FilterInfoRecord record{};
        record.file = file;
        record.fileInfo = &info;
        record.dataSlot = &slot;
        record.resolution = &resolution;
        if (fltInfo(&record) == 1) {
            BitmapHandle target{};
            BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, 48, 32, 8);
            FilterLoadRecord load{};
            load.fileName = input.name();
            load.target = &target;
            load.lineCallback = TakeRow;
            load.rasterWidth = 48;
            load.rasterHeight = 32;
            load.dataSlot = &slot;
            load.resolution = &resolution;
            fltLoad(&load);
            BasaltFreeBitmap(&target);
            fltFreeData(static_cast<FilterData*>(slot.filterData), 0);
        }
        BasaltCloseFile(file);
    }
    fltSetOptions(nullptr);
    TrapOnLeftovers();
    return 0;
}
