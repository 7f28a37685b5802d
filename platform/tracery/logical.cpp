// Pens and brushes read as the logical pen and brush of the GDI.
#include "store.h"

#include <cstring>

extern "C" {

TRACERY_API int32_t TraceryPenToLogPen(const VectorPen* pen, LogicalPen* out) {
    if (!pen || !out) return tracery::kMissingArgument;
    std::memset(out, 0, sizeof(*out));
    out->style = pen->style;
    out->width = pen->width;
    out->color = pen->color;
    return tracery::kOk;
}

TRACERY_API int32_t TraceryBrushToLogBrush(const VectorBrush* brush, LogicalBrush* out) {
    if (!brush || !out) return tracery::kMissingArgument;
    std::memset(out, 0, sizeof(*out));
    if (brush->size == TRACERY_BRUSH_BLEND_SIZE) {
        // A two-colour blend reads as a solid brush of its first colour.
        out->style = TRACERY_BRUSH_SOLID;
        out->color = brush->blend.firstColor;
        return tracery::kOk;
    }
    if (brush->size != TRACERY_BRUSH_PLAIN_SIZE) return tracery::kBadRecord;
    if (brush->plain.style > TRACERY_BRUSH_HATCHED) return tracery::kBadRecord;
    out->style = brush->plain.style;
    out->color = brush->plain.color;
    out->hatch = brush->plain.hatch;
    return tracery::kOk;
}

}  // extern "C"
