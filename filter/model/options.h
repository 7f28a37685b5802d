// What the host asked of one load beyond the toolkit's records. The entry
// points fill one from the calling thread's options when a load begins; the
// layers below read it from their context and never from anywhere else.
#ifndef SVGFLT_MODEL_OPTIONS_H
#define SVGFLT_MODEL_OPTIONS_H

#include <cstdint>

enum class FrameChoice : uint32_t {
    kExtent = 0,    // the drawing's widened extent
    kDocument = 1,  // the root viewport
};

enum class RenderMode : uint32_t {
    kToolkit = 0,  // the toolkit's reductions, byte for byte
    kFull = 1,     // the picture the document describes
};

enum class LinkedFiles : uint32_t {
    kDocumentFolder = 0,  // regular files in the document's folder or below
    kAnyPath = 1,         // any regular file the process may read
};

struct LoadOptions {
    FrameChoice frame = FrameChoice::kExtent;
    RenderMode mode = RenderMode::kToolkit;
    LinkedFiles linkedFiles = LinkedFiles::kDocumentFolder;
    bool diagnostics = false;  // keep where a load failed
    bool transparent = false;  // a 32-bit raster starts transparent instead of white
    uint32_t paintThreads = 0;  // 0: painted whole on the loading thread; n: in bands on up to n threads
};

// The options of a host that asks for nothing.
inline const LoadOptions& DefaultLoadOptions() {
    static const LoadOptions defaults{};
    return defaults;
}

// What a document kept for the full mode's painter reads by once the load
// that made it is over (the host's own options belong to its thread).
inline const LoadOptions& KeptDocumentOptions() {
    static const LoadOptions kept = [] {
        LoadOptions options;
        options.mode = RenderMode::kFull;
        return options;
    }();
    return kept;
}

#endif
