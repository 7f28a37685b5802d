// Feeds arbitrary bytes to fltInfo and fltLoad as a file, the way a host
// would hand over a document it does not trust.
#include "svgflt/svgflt.h"

#include "basalt.h"

#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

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
        FilterInfoRecord record{};
        record.file = file;
        record.fileInfo = &info;
        record.resolution = &resolution;
        fltInfo(&record);
        BasaltCloseFile(file);
    }

    FilterLoadRecord load{};
    load.fileName = name.c_str();
    fltLoad(&load);
    close(fd);
    if (BasaltLiveBlockCount() != 0 || BasaltLiveObjectCount() != 0) {
        std::fprintf(stderr, "a load left Basalt blocks or objects behind\n");
        __builtin_trap();
    }
    return 0;
}
