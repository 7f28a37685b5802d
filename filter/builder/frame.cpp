// The document frame: the rectangle of the drawing that the root viewport
// shows. The toolkit's drawing keeps the root's user space as it is (the
// view box is not applied to the objects), so the frame is the part of that
// user space which the viewport's width, height, view box and
// preserveAspectRatio put on screen. Tracery keeps it beside the records.
#include "builder/builder.h"

#include "model/values.h"
#include "svgflt/status.h"

#include <cmath>

namespace {

// A root length in pixels; 0 when it has no usable size. A percentage of
// the outermost viewport has nothing to refer to but the view box.
double RootSide(LengthValue length, bool vertical, const ViewBox& box, int32_t emSize) {
    if (length.isPercent == 1) {
        const double side = vertical ? box.height : box.width;
        return side > 0 ? side * length.value / 100.0 : 0.0;
    }
    if (ResolveLength(&length, vertical, 1, emSize, 0, 0) != StatusSuccess) return 0.0;
    return std::isfinite(length.value) && length.value > 0 ? length.value : 0.0;
}

// Where a side of the view box sits within the visible span: 0 at the
// start, 0.5 centred, 1 at the end.
double AlignFraction(uint32_t position) { return position * 0.5; }

}  // namespace

int32_t RecordDocumentFrame(ConversionContext* context, const SvgRecord& svg) {
    const ViewBox& box = svg.viewBox;
    const bool hasBox = box.width > 0 && box.height > 0;
    TraceryFrame frame{};
    frame.width = RootSide(svg.width, false, box, context->emSize);
    frame.height = RootSide(svg.height, true, box, context->emSize);
    if (!(frame.width > 0 && frame.height > 0)) return StatusSuccess;

    // The visible part of user space, y down.
    double left = 0, top = 0, spanX = frame.width, spanY = frame.height;
    if (hasBox) {
        left = box.minX;
        top = box.minY;
        spanX = box.width;
        spanY = box.height;
        const uint32_t align = svg.preserveAspectRatio.align;
        if (align != 0) {
            const double scaleX = frame.width / box.width, scaleY = frame.height / box.height;
            const double scale =
                svg.preserveAspectRatio.meetOrSlice == 1 ? std::fmax(scaleX, scaleY) : std::fmin(scaleX, scaleY);
            spanX = frame.width / scale;
            spanY = frame.height / scale;
            left -= (spanX - box.width) * AlignFraction((align - 1) % 3);
            top -= (spanY - box.height) * AlignFraction((align - 1) / 3);
        }
    }
    if (!(std::isfinite(left) && std::isfinite(top) && std::isfinite(spanX) && std::isfinite(spanY)))
        return StatusSuccess;
    frame.valid = 1;
    frame.minX = left;
    frame.maxX = left + spanX;
    frame.minY = context->flipBase - (top + spanY);
    frame.maxY = context->flipBase - top;
    return TracerySetDocumentFrame(context->drawing, &frame);
}
