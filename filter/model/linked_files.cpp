#include "model/linked_files.h"

#include "basalt.h"
#include "basalt_text.hpp"
#include "model/options.h"
#include "svgflt/status.h"

#include <cstring>

namespace {

// Long enough for any path the system accepts.
constexpr size_t kLongestPath = 4096;

size_t Length(const char16_t* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}

// True when path is folder itself or lies below it; both are resolved
// absolute paths, so comparing names is comparing places.
bool InsideFolder(const char16_t* path, const char16_t* folder) {
    size_t length = Length(folder);
    for (size_t i = 0; i < length; ++i)
        if (path[i] != folder[i]) return false;
    // The root folder ends in "/" already; any other is followed by one.
    return (length > 0 && folder[length - 1] == u'/') || path[length] == u'/';
}

}  // namespace

// The name the host's loader is given for a linked file: the reference
// resolved against the document's own folder (never the process's working
// folder), every symbolic link followed. 1 with *resolved owned; 0 when the
// file is to be skipped: nothing is there, it is not a regular file (a
// device or a pipe would never end or never answer), or the load's rule
// keeps it from the document; -1 when memory runs out.
int32_t ResolveLinkedFile(const ParseContext* parse, const char* reference, char16_t** resolved) {
    *resolved = nullptr;
    const char16_t* folder = parse->documentFolder;
    const bool absolute = reference[0] == '/';
    if (!absolute && !folder) return 0;
    const int64_t units = basalt_text::PathToUtf16(reference, nullptr, 0);
    if (units < 0) return 0;  // not a name the system could have
    auto* wide = static_cast<char16_t*>(BASALT_ALLOC(static_cast<size_t>(units) + 1, sizeof(char16_t)));
    if (!wide) return StatusNoMemory;
    basalt_text::PathToUtf16(reference, wide, static_cast<size_t>(units) + 1);
    char16_t* candidate = wide;
    if (!absolute) {
        const size_t folderLength = Length(folder);
        const size_t wideLength = Length(wide);
        candidate = static_cast<char16_t*>(BASALT_ALLOC(folderLength + 1 + wideLength + 1, sizeof(char16_t)));
        if (!candidate) {
            BASALT_FREE(wide);
            return StatusNoMemory;
        }
        std::memcpy(candidate, folder, folderLength * sizeof(char16_t));
        candidate[folderLength] = u'/';
        std::memcpy(candidate + folderLength + 1, wide, (wideLength + 1) * sizeof(char16_t));
        BASALT_FREE(wide);
    }
    auto* real = static_cast<char16_t*>(BASALT_ALLOC(kLongestPath, sizeof(char16_t)));
    if (!real) {
        BASALT_FREE(candidate);
        return StatusNoMemory;
    }
    uint32_t kind = 0;
    bool allowed = BasaltResolvePath(candidate, real, kLongestPath, &kind) == StatusSuccess &&
                   kind == BASALT_FILE_REGULAR;
    BASALT_FREE(candidate);
    if (allowed && parse->options->linkedFiles == LinkedFiles::kDocumentFolder)
        allowed = folder && InsideFolder(real, folder);
    if (!allowed) {
        BASALT_FREE(real);
        return 0;
    }
    *resolved = real;
    return 1;
}

