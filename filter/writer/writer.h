/*
 * The SVG writer: a Tracery drawing saved as an SVG 1.0 document.
 */
#ifndef SVGFLT_WRITER_WRITER_H
#define SVGFLT_WRITER_WRITER_H

#include "svgflt/svgflt.h"
#include "tracery.h"

#include <stdint.h>

/*
 * Writes every object of the drawing into fileName (UTF-16; a name without a
 * folder separator goes into the current directory). format 289 embeds raster
 * images; any other value links them as files in a folder beside the document.
 * The record supplies the host's image-saving functions.
 */
int32_t WriteSvgDocument(VectorHandle* drawing, const char16_t* fileName, uint32_t format,
                         const FilterSaveRecord* record);

#endif
