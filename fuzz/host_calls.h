// The calls a host makes to show a document it was handed: fltInfo keeping
// the drawing in a data slot, then fltLoad painting the kept drawing into a
// raster, row by row. Shared by the targets that paint.
#ifndef SVGFLT_FUZZ_HOST_CALLS_H
#define SVGFLT_FUZZ_HOST_CALLS_H

#include "memory_file.h"

#include "svgflt/svgflt.h"

struct KeptDocument {
    FilterDataSlot slot{};
    ResolutionRecord resolution{};
};

inline int32_t TakeRow(uint64_t, void*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint64_t) { return 1; }

// fltInfo on the input; true when it loaded, its drawing then kept in the
// slot until ReleaseKept.
inline bool DescribeKeeping(const MemoryFile& input, KeptDocument* kept) {
    BasaltFile file = BasaltOpenFile(input.name(), BASALT_O_BINARY, BASALT_S_IREAD);
    if (file == -1) return false;
    FileInfoRecord info{};
    info.size = sizeof info;
    FilterInfoRecord record{};
    record.file = file;
    record.fileInfo = &info;
    record.dataSlot = &kept->slot;
    record.resolution = &kept->resolution;
    const bool loaded = fltInfo(&record) == 1;
    BasaltCloseFile(file);
    return loaded;
}

// fltLoad painting the kept drawing into a raster of the size and depth.
inline void PaintKept(const MemoryFile& input, KeptDocument* kept, uint32_t width, uint32_t height, uint32_t bits) {
    BitmapHandle target{};
    BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, width, height, bits);
    FilterLoadRecord load{};
    load.fileName = input.name();
    load.target = &target;
    load.lineCallback = TakeRow;
    load.rasterWidth = width;
    load.rasterHeight = height;
    load.dataSlot = &kept->slot;
    load.resolution = &kept->resolution;
    fltLoad(&load);
    BasaltFreeBitmap(&target);
}

inline void ReleaseKept(KeptDocument* kept) { fltFreeData(static_cast<FilterData*>(kept->slot.filterData), 0); }

#endif
