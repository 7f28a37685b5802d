// The fuzz input as a file the plug-in can open by name, the way a host hands
// over a document: an anonymous memory file reached through /proc/self/fd.
#ifndef SVGFLT_FUZZ_MEMORY_FILE_H
#define SVGFLT_FUZZ_MEMORY_FILE_H

#include "basalt.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) {
        fd_ = memfd_create("svgflt-fuzz", 0);
        if (fd_ >= 0 && write(fd_, data, size) != static_cast<ssize_t>(size)) {
            close(fd_);
            fd_ = -1;
        }
        std::string path = "/proc/self/fd/" + std::to_string(fd_);
        name_.assign(path.begin(), path.end());
    }
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    const char16_t* name() const { return name_.c_str(); }

private:
    int fd_ = -1;
    std::u16string name_;
};

// Whatever a call leaves allocated in Basalt is a leak: stop the fuzzer there.
inline void TrapOnLeftovers() {
    if (BasaltLiveBlockCount() != 0 || BasaltLiveObjectCount() != 0) {
        std::fprintf(stderr, "a load left Basalt blocks or objects behind\n");
        __builtin_trap();
    }
}

#endif
