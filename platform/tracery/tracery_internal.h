// What the parts of libtracery share with each other and not with callers.
#ifndef TRACERY_INTERNAL_H
#define TRACERY_INTERNAL_H

#include "tracery.h"

namespace tracery {

// The box a text record covers, in drawing units (y up), as painting would
// draw it: measured with the same fonts. Answers a status.
int32_t MeasureTextBounds(const TextObject& text, VectorPoint* min, VectorPoint* max);

}  // namespace tracery

#endif
