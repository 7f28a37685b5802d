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

struct LoadOptions {
    FrameChoice frame = FrameChoice::kExtent;
};

// The options of a host that asks for nothing.
inline const LoadOptions& DefaultLoadOptions() {
    static const LoadOptions defaults{};
    return defaults;
}

#endif
