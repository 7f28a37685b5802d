// Folders and temporary files. Names are UTF-16 on the outside and UTF-8
// paths underneath; a name that does not convert exactly is refused rather
// than mapped to some other file.
#include "basalt_text.hpp"
#include "os.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest name GetTempFileNameW writes, NUL included.
constexpr size_t kMaxTempName = 260;
constexpr uint32_t kUniqueValues = 0xFFFF;  // four hexadecimal digits, 0 excluded

struct ErrnoMapping {
    int error;
    uint32_t code;
};

constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, ERROR_PATH_NOT_FOUND},        {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},         {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},          {EEXIST, ERROR_ALREADY_EXISTS},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},             {ERANGE, ERROR_INSUFFICIENT_BUFFER},
};

uint32_t CodeOf(int error) {
    for (const ErrnoMapping& mapping : kErrnoMappings)
        if (mapping.error == error) return mapping.code;
    return ERROR_GEN_FAILURE;
}

uint32_t Fail(uint32_t code) {
    SetLastError(code);
    return 0;
}

// Copies a UTF-8 path into a caller's UTF-16 buffer with the answers of the
// Windows calls: the units written without the NUL, or, when the buffer is
// too small, the units it needs with the NUL.
uint32_t AnswerPath(const char* path, uint32_t length, char16_t* buffer) {
    int64_t units = basalt_text::PathToUtf16(path, nullptr, 0);
    if (units < 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    uint64_t needed = static_cast<uint64_t>(units) + 1;
    if (!buffer || length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<uint32_t>(needed);
    }
    basalt_text::PathToUtf16(path, buffer, length);
    SetLastError(ERROR_SUCCESS);
    return static_cast<uint32_t>(units);
}

// The next number to try for a temporary name; different in every process
// and call, so that two savers seldom walk the same sequence.
uint32_t FirstCandidate() {
    static std::atomic<uint32_t> calls{0};
    uint32_t seed = static_cast<uint32_t>(std::time(nullptr)) * 2654435761u;
    seed ^= static_cast<uint32_t>(::getpid()) * 40503u;
    seed += calls.fetch_add(1) * 7919u;
    return seed % kUniqueValues;
}

// Appends text to a NUL-terminated UTF-8 buffer; false when it does not fit.
bool Append(char* buffer, size_t capacity, const char* text) {
    size_t used = std::strlen(buffer);
    size_t extra = std::strlen(text);
    if (used + extra >= capacity) return false;
    std::memcpy(buffer + used, text, extra + 1);
    return true;
}

// The name folder/prefix<hex>.tmp in UTF-8.
bool TempName(const char* folder, const char* prefix, uint32_t value, char* out, size_t capacity) {
    char number[16];
    static constexpr char kHex[] = "0123456789ABCDEF";
    int digits = 0;
    char reversed[8];
    do {
        reversed[digits++] = kHex[value & 0xF];
        value >>= 4;
    } while (value && digits < 8);
    for (int i = 0; i < digits; ++i) number[i] = reversed[digits - 1 - i];
    number[digits] = '\0';
    out[0] = '\0';
    size_t folderLength = std::strlen(folder);
    return Append(out, capacity, folder) &&
           (folderLength == 0 || folder[folderLength - 1] == '/' || Append(out, capacity, "/")) &&
           Append(out, capacity, prefix) && Append(out, capacity, number) && Append(out, capacity, ".tmp");
}

// The first three characters of the prefix (a surrogate pair counts as one).
bool PrefixOf(const char16_t* prefix, char* out, size_t capacity) {
    char16_t shortened[7] = {};
    size_t units = 0;
    for (int characters = 0; prefix && prefix[units] && characters < 3; ++characters)
        units += basalt_text::IsHighSurrogate(prefix[units]) && basalt_text::IsLowSurrogate(prefix[units + 1]) ? 2 : 1;
    for (size_t i = 0; i < units; ++i) shortened[i] = prefix[i];
    if (units == 0) {
        out[0] = '\0';
        return true;
    }
    return basalt_text::PathFromUtf16(shortened, out, capacity);
}

}  // namespace

extern "C" {

uint32_t GetCurrentDirectoryW(uint32_t length, char16_t* buffer) {
    char path[PATH_MAX];
    if (!::getcwd(path, sizeof path)) return Fail(CodeOf(errno));
    return AnswerPath(path, length, buffer);
}

uint32_t GetTempPathW(uint32_t length, char16_t* buffer) {
    // secure_getenv ignores TMPDIR in set-user-ID programs, where it is the
    // invoking user's to choose and not the program's.
    const char* folder = ::secure_getenv("TMPDIR");
    if (!folder || !folder[0]) folder = "/tmp";
    char path[PATH_MAX];
    path[0] = '\0';
    size_t folderLength = std::strlen(folder);
    if (!Append(path, sizeof path, folder) || (folder[folderLength - 1] != '/' && !Append(path, sizeof path, "/")))
        return Fail(ERROR_FILENAME_EXCED_RANGE);
    return AnswerPath(path, length, buffer);
}

uint32_t GetTempFileNameW(const char16_t* path, const char16_t* prefix, uint32_t unique, char16_t* out) {
    if (!path || !out) return Fail(ERROR_INVALID_PARAMETER);
    char folder[PATH_MAX];
    char shortPrefix[16];
    if (path[0] == 0) folder[0] = '\0';
    else if (!basalt_text::PathFromUtf16(path, folder, sizeof folder)) return Fail(ERROR_INVALID_PARAMETER);
    if (!PrefixOf(prefix, shortPrefix, sizeof shortPrefix)) return Fail(ERROR_INVALID_PARAMETER);

    char name[PATH_MAX];
    char16_t wide[kMaxTempName];
    int64_t wideLength = 0;
    auto formName = [&](uint32_t value) -> bool {
        if (!TempName(folder, shortPrefix, value, name, sizeof name)) return false;
        wideLength = basalt_text::PathToUtf16(name, wide, kMaxTempName);
        return wideLength >= 0;
    };
    auto answerName = [&](uint32_t value) -> uint32_t {
        std::memcpy(out, wide, static_cast<size_t>(wideLength + 1) * sizeof(char16_t));
        SetLastError(ERROR_SUCCESS);
        return value;
    };

    if (unique != 0) {
        // A given number only forms the name; the caller creates the file.
        if (!formName(unique & kUniqueValues)) return Fail(ERROR_BUFFER_OVERFLOW);
        return answerName(unique);
    }
    uint32_t start = FirstCandidate();
    for (uint32_t attempt = 0; attempt < kUniqueValues; ++attempt) {
        uint32_t value = (start + attempt) % kUniqueValues + 1;
        if (!formName(value)) return Fail(ERROR_BUFFER_OVERFLOW);
        // Exclusive creation: an existing file is never reused or emptied,
        // and the name is ours once the call answers.
        int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::close(fd);
            return answerName(value);
        }
        if (errno != EEXIST && errno != EINTR) return Fail(CodeOf(errno));
    }
    return Fail(ERROR_FILE_EXISTS);
}

int32_t CreateDirectoryW(const char16_t* path, void*) {
    char folder[PATH_MAX];
    if (!basalt_text::PathFromUtf16(path, folder, sizeof folder)) return static_cast<int32_t>(Fail(ERROR_PATH_NOT_FOUND));
    if (::mkdir(folder, S_IRWXU | S_IRWXG | S_IRWXO) != 0) return static_cast<int32_t>(Fail(CodeOf(errno)));
    SetLastError(ERROR_SUCCESS);
    return 1;
}

}  // extern "C"
