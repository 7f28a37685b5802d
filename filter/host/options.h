// The extension interface's state: the options a host set on its thread and
// the frame of the last document loaded there. Nothing here is shared between
// threads, so hosts that load on several threads never see each other's.
#ifndef SVGFLT_HOST_OPTIONS_H
#define SVGFLT_HOST_OPTIONS_H

#include "model/diagnostic.h"
#include "model/options.h"
#include "tracery.h"

// The options the calling thread's loads run with.
const LoadOptions& ThreadLoadOptions();

// Remembers the drawing's document frame for fltGetDocumentFrame.
void RememberDocumentFrame(const VectorHandle* drawing);

// The calling thread's last diagnostic: cleared when a load begins, kept by
// the parse when the options ask for diagnostics, and set for failures found
// before the parse (the file cannot be read, or is not SVG).
void BeginDiagnostic();
void RememberDiagnostic(const LoadDiagnostic& diagnostic);
// What the full mode's lenient reading of the thread's last load passed
// over, kept with the diagnostic (cleared by BeginDiagnostic too).
void RememberPassedOver(const PassedOverList& list);
void RememberEarlyFailure(int32_t status);

// While it lives, the drawing's extent is the document frame, when the
// options ask for that frame and the document gave one; otherwise it changes
// nothing. Raster sizes and painting then follow the frame without widening.
class FrameAsExtent {
public:
    FrameAsExtent(VectorHandle* drawing, const LoadOptions& options);
    ~FrameAsExtent();
    FrameAsExtent(const FrameAsExtent&) = delete;
    FrameAsExtent& operator=(const FrameAsExtent&) = delete;

    // True when the frame stands in for the extent.
    bool active() const { return drawing_ != nullptr; }
    // The viewport's size in pixels, rounded, at least 1; only when active.
    int32_t viewportWidth() const { return viewportWidth_; }
    int32_t viewportHeight() const { return viewportHeight_; }

private:
    VectorHandle* drawing_ = nullptr;
    VectorPoint savedMin_{};
    VectorPoint savedMax_{};
    int32_t viewportWidth_ = 0;
    int32_t viewportHeight_ = 0;
};

#endif
