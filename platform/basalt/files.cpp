// Files named in UTF-16, opened with the C run-time's open flags and served
// by the POSIX calls underneath. A BasaltFile is the descriptor itself.
#include "basalt.h"
#include "basalt_text.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough for any path the system accepts; longer names fail to convert.
constexpr size_t kPathCapacity = PATH_MAX;

constexpr uint32_t kAccessMask = BASALT_O_WRONLY | BASALT_O_RDWR;
// Access-pattern hints of the run-time (random 0x10, sequential 0x20, not
// inherited 0x80, short-lived 0x1000) change nothing here: descriptors are
// never inherited by child processes anyway.
constexpr uint32_t kIgnoredHints = 0x0010u | 0x0020u | 0x0080u | 0x1000u;
constexpr uint32_t kKnownFlags = kAccessMask | BASALT_O_APPEND | BASALT_O_CREAT | BASALT_O_TRUNC | BASALT_O_EXCL |
                                 BASALT_O_TEXT | BASALT_O_BINARY | kIgnoredHints;

struct FlagMapping {
    uint32_t runTime;
    int posix;
};

// Access modes are a two-bit number rather than flags; the rest map bit for
// bit. Text and binary mode both read bytes unchanged here, as on any POSIX
// C run-time.
constexpr int kAccessModes[] = {O_RDONLY, O_WRONLY, O_RDWR};
constexpr FlagMapping kFlagMappings[] = {
    {BASALT_O_APPEND, O_APPEND},
    {BASALT_O_CREAT, O_CREAT},
    {BASALT_O_TRUNC, O_TRUNC},
    {BASALT_O_EXCL, O_EXCL},
};

bool ValidDescriptor(BasaltFile file) { return file >= 0 && file <= INT_MAX; }

int Descriptor(BasaltFile file) { return static_cast<int>(file); }

// The permission bits of a new file: always readable (the run-time knows no
// write-only files), writable when the mode asks; the process umask applies.
mode_t PosixMode(uint32_t mode) {
    mode_t bits = S_IRUSR | S_IRGRP | S_IROTH;
    if (mode & BASALT_S_IWRITE) bits |= S_IWUSR | S_IWGRP | S_IWOTH;
    return bits;
}

bool MapOpenFlags(uint32_t flags, int* posix) {
    uint32_t access = flags & kAccessMask;
    if (access > 2) return false;
    // Linux empties a file opened read-only with O_TRUNC; a read-only open
    // must never destroy data.
    if (access == BASALT_O_RDONLY && (flags & BASALT_O_TRUNC)) return false;
    if ((flags & BASALT_O_EXCL) && !(flags & BASALT_O_CREAT)) return false;
    int result = kAccessModes[access] | O_CLOEXEC;
    for (const FlagMapping& mapping : kFlagMappings)
        if (flags & mapping.runTime) result |= mapping.posix;
    *posix = result;
    return true;
}

int OpenPath(const char* path, int posixFlags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, posixFlags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // The run-time refuses to open a folder as a file; so do we, rather than
    // hand out a handle whose every read fails.
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t moved = ::write(fd, bytes, count);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        bytes += moved;
        count -= static_cast<size_t>(moved);
    }
    return true;
}

bool CopyContents(int from, int to) {
    uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, buffer, static_cast<size_t>(got))) return false;
    }
}

// The UTF-16 form of path into out; false when it does not fit.
bool StorePath(const char* path, char16_t* out, uint32_t capacity) {
    return basalt_text::PathToUtf16(path, out, capacity) >= 0;
}

uint32_t KindOf(mode_t mode) {
    if (S_ISREG(mode)) return BASALT_FILE_REGULAR;
    if (S_ISDIR(mode)) return BASALT_FILE_FOLDER;
    return BASALT_FILE_OTHER;
}

}  // namespace

extern "C" {

BasaltFile BasaltOpenFile(const char16_t* name, uint32_t flags, uint32_t mode) {
    char path[kPathCapacity];
    int posixFlags = 0;
    if ((flags & ~kKnownFlags) != 0 || !MapOpenFlags(flags, &posixFlags)) {
        errno = EINVAL;
        return -1;
    }
    if (!basalt_text::PathFromUtf16(name, path, sizeof path)) {
        errno = EINVAL;
        return -1;
    }
    int fd = OpenPath(path, posixFlags, PosixMode(mode));
    return fd < 0 ? -1 : fd;
}

int32_t BasaltCloseFile(BasaltFile file) {
    if (!ValidDescriptor(file)) return BASALT_STATUS_BAD_ARGUMENT;
    // After an interrupted close the descriptor is gone on Linux; retrying
    // could close a descriptor another thread just opened.
    if (::close(Descriptor(file)) != 0 && errno != EINTR) return BASALT_STATUS_BAD_ARGUMENT;
    return BASALT_STATUS_SUCCESS;
}

int64_t BasaltReadFile(BasaltFile file, void* buffer, uint32_t count) {
    if (!ValidDescriptor(file) || (!buffer && count > 0)) return -1;
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    // Pipes and terminals deliver in pieces; callers ask for whole probes.
    while (total < count) {
        ssize_t got = ::read(Descriptor(file), bytes + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return total > 0 ? static_cast<int64_t>(total) : -1;
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(total);
}

int64_t BasaltWriteFile(BasaltFile file, const void* buffer, uint32_t count) {
    if (!ValidDescriptor(file) || (!buffer && count > 0)) return -1;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t total = 0;
    while (total < count) {
        ssize_t moved = ::write(Descriptor(file), bytes + total, count - total);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return total > 0 ? static_cast<int64_t>(total) : -1;
        total += static_cast<size_t>(moved);
    }
    return static_cast<int64_t>(total);
}

int64_t BasaltSeekFile(BasaltFile file, int64_t offset, int32_t origin) {
    constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!ValidDescriptor(file) || origin < 0 || origin > 2) return -1;
    off_t position = ::lseek(Descriptor(file), static_cast<off_t>(offset), kOrigins[origin]);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int32_t BasaltCopyFile(const char16_t* source, const char16_t* destination, uint32_t flags) {
    char from[kPathCapacity];
    char to[kPathCapacity];
    if (!basalt_text::PathFromUtf16(source, from, sizeof from) ||
        !basalt_text::PathFromUtf16(destination, to, sizeof to))
        return 0;
    int in = OpenPath(from, O_RDONLY | O_CLOEXEC, 0);
    if (in < 0) return 0;
    struct stat sourceInfo;
    struct stat destinationInfo;
    if (::fstat(in, &sourceInfo) == 0 && ::stat(to, &destinationInfo) == 0 &&
        sourceInfo.st_dev == destinationInfo.st_dev && sourceInfo.st_ino == destinationInfo.st_ino) {
        // Copying a file onto itself would empty it before the first read.
        ::close(in);
        return flags ? 0 : 1;
    }
    // flags non-zero: fail when the destination exists, never replace it.
    int outFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (flags ? O_EXCL : O_TRUNC);
    int out = OpenPath(to, outFlags, S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH);
    if (out < 0) {
        ::close(in);
        return 0;
    }
    bool copied = CopyContents(in, out);
    ::close(in);
    if (::close(out) != 0) copied = false;
    // A half-written copy is worse than none: the caller would take it for
    // the whole file.
    if (!copied) ::unlink(to);
    return copied ? 1 : 0;
}

int32_t BasaltGetFileFolder(BasaltFile file, char16_t* folder, uint32_t capacity) {
    if (!ValidDescriptor(file) || !folder || capacity == 0) return BASALT_STATUS_BAD_ARGUMENT;
    struct stat opened;
    if (::fstat(Descriptor(file), &opened) != 0) return BASALT_STATUS_BAD_ARGUMENT;
    if (!S_ISREG(opened.st_mode)) return BASALT_STATUS_UNSUPPORTED;
    // The kernel keeps the name a descriptor was opened under; it is only
    // trusted when that name still reaches the very same file.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", Descriptor(file));
    char target[kPathCapacity];
    ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0 || target[0] != '/') return BASALT_STATUS_UNSUPPORTED;
    target[length] = '\0';
    struct stat named;
    if (::stat(target, &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return BASALT_STATUS_UNSUPPORTED;
    char* slash = std::strrchr(target, '/');
    if (slash == target) slash[1] = '\0';  // a file in the root folder
    else *slash = '\0';
    char real[kPathCapacity];
    if (!::realpath(target, real)) return BASALT_STATUS_UNSUPPORTED;
    return StorePath(real, folder, capacity) ? BASALT_STATUS_SUCCESS : BASALT_STATUS_BAD_ARGUMENT;
}

int32_t BasaltResolvePath(const char16_t* name, char16_t* resolved, uint32_t capacity, uint32_t* kind) {
    char path[kPathCapacity];
    if (!resolved || capacity == 0 || !kind || !basalt_text::PathFromUtf16(name, path, sizeof path))
        return BASALT_STATUS_BAD_ARGUMENT;
    char real[kPathCapacity];
    struct stat info;
    if (!::realpath(path, real) || ::stat(real, &info) != 0) return BASALT_STATUS_FILE_READ;
    *kind = KindOf(info.st_mode);
    return StorePath(real, resolved, capacity) ? BASALT_STATUS_SUCCESS : BASALT_STATUS_BAD_ARGUMENT;
}

int32_t BasaltReplaceFile(const char16_t* replacement, const char16_t* target) {
    char from[kPathCapacity];
    char to[kPathCapacity];
    if (!basalt_text::PathFromUtf16(replacement, from, sizeof from) ||
        !basalt_text::PathFromUtf16(target, to, sizeof to))
        return 0;
    struct stat existing;
    if (::stat(to, &existing) == 0 && ::chmod(from, existing.st_mode & 07777) != 0) return 0;
    return ::rename(from, to) == 0 ? 1 : 0;
}

int32_t BasaltRemoveFile(const char16_t* name) {
    char path[kPathCapacity];
    if (!basalt_text::PathFromUtf16(name, path, sizeof path)) return 0;
    return ::unlink(path) == 0 ? 1 : 0;
}

}  // extern "C"
