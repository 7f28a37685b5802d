// Feeds arbitrary bytes to fltInfo and fltLoad as a file, the way a host
// would hand over a document it does not trust.
#include "memory_file.h"

#include "svgflt/svgflt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryFile input(data, size);
    if (!input.ok()) return 0;

    BasaltFile file = BasaltOpenFile(input.name(), BASALT_O_BINARY, BASALT_S_IREAD);
    if (file != -1) {
        FileInfoRecord info{};
        info.size = sizeof info;
        ResolutionRecord resolution{};
        FilterInfoRecord record{};
        record.file = file;
        record.fileInfo = &info;
        record.resolution = &resolution;
        fltInfo(&record);
        BasaltCloseFile(file);
    }

    FilterLoadRecord load{};
    load.fileName = input.name();
    fltLoad(&load);
    TrapOnLeftovers();
    return 0;
}
