// Feeds arbitrary bytes through the whole chain a host uses to show a file:
// fltInfo with a data slot, then fltLoad painting the cached drawing into a
// small raster, row by row.
#include "svgflt/svgflt.h"

#include "basalt.h"

#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int32_t TakeRow(uint64_t, void*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint64_t) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("svgflt-fuzz", 0);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::u16string name(path.begin(), path.end());

    BasaltFile file = BasaltOpenFile(name.c_str(), BASALT_O_BINARY, BASALT_S_IREAD);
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
            load.fileName = name.c_str();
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
    close(fd);
    if (BasaltLiveBlockCount() != 0 || BasaltLiveObjectCount() != 0) {
        std::fprintf(stderr, "a load left Basalt blocks or objects behind\n");
        __builtin_trap();
    }
    return 0;
}
