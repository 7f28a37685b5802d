// The parts of the save driver that tests and the entry point reach.
#ifndef SVGFLT_WRITER_DOCUMENT_H
#define SVGFLT_WRITER_DOCUMENT_H

#include "svgflt/svgflt.h"
#include "tracery.h"
#include "writer/output_buffer.h"

#include <cstdint>

namespace svgflt_writer {

// The banner comment and the blank lines after it.
void AppendBanner(OutputBuffer* buffer);
// The defs block with the six hatch patterns that hatched fills refer to.
void AppendHatchPatterns(OutputBuffer* buffer);
// Writes the text to the open file in one call and closes it.
int32_t FlushOutput(OutputBuffer* buffer);
// WriteSvgDocument with the screen resolution given.
int32_t SaveDrawing(VectorHandle* drawing, const char16_t* fileName, uint32_t format,
                    const FilterSaveRecord* record, int32_t dpi);

}  // namespace svgflt_writer

#endif
