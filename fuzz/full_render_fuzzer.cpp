// The chain a host that asks for the full rendering mode uses to show a
// file: fltInfo with a data slot, then fltLoad painting the kept document
// twice, whole on the loading thread and in bands on two threads, into a
// raster tall enough to hold more than one band.
#include "memory_file.h"

#include "svgflt/svgflt.h"

namespace {

int32_t TakeRow(uint64_t, void*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint64_t) { return 1; }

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

void Paint(const MemoryFile& input, FilterDataSlot* slot, ResolutionRecord* resolution) {
    BitmapHandle target{};
    BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, kWidth, kHeight, 24);
    FilterLoadRecord load{};
    load.fileName = input.name();
    load.target = &target;
    load.lineCallback = TakeRow;
    load.rasterWidth = kWidth;
    load.rasterHeight = kHeight;
    load.dataSlot = slot;
    load.resolution = resolution;
    fltLoad(&load);
    BasaltFreeBitmap(&target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryFile input(data, size);
    if (!input.ok()) return 0;

    SetFullMode(0);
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
            Paint(input, &slot, &resolution);
            SetFullMode(2);
            Paint(input, &slot, &resolution);
            fltFreeData(static_cast<FilterData*>(slot.filterData), 0);
        }
        BasaltCloseFile(file);
    }
    fltSetOptions(nullptr);
    TrapOnLeftovers();
    return 0;
}
