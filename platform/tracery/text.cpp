// Text measurement. Placeholder measure until the font code lands: a run is
// 0.6 em per character wide and one em high, starting at its anchor.
#include "tracery_internal.h"

namespace tracery {

int32_t MeasureTextBounds(const TextObject& text, VectorPoint* min, VectorPoint* max) {
    if (!min || !max) return -13;
    size_t length = 0;
    if (text.text)
        while (text.text[length]) ++length;
    double width = 0.6 * text.height * static_cast<double>(length);
    *min = text.anchor;
    *max = text.anchor;
    min->y -= 0.25 * text.height;
    max->x += width;
    max->y += 0.75 * text.height;
    return 1;
}

}  // namespace tracery
