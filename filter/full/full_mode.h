// The full rendering mode's one seam with the toolkit's path.
//
// In the toolkit's mode a load parses the document, converts it into the
// drawing's records and releases everything else. In the full mode the load
// does the same (hosts reading the records see the same objects), but keeps
// what the records cannot carry: the element array with every value as
// written, and the XML tree for what the element readers pass over. Both
// hang on the drawing as its attachment; raster delivery then paints the
// picture from them with cairo instead of painting the records.
#ifndef SVGFLT_FULL_FULL_MODE_H
#define SVGFLT_FULL_FULL_MODE_H

#include "basalt.h"
#include "model/context.h"
#include "svgflt/svgflt.h"
#include "tracery.h"

#include <cstdint>

struct FullDocument;

// ParseDocument that keeps the XML tree: on success *kept holds it (and the
// file's bytes it borrows from). Same statuses as ParseDocument; on failure
// *kept stays null.
int32_t ParseDocumentKeepingTree(ParseContext* context, BasaltFile file, FullDocument** kept);

// The image decoders the host handed the load; either may be null.
struct ImageLoaders {
    SvgfltLoadImageFromMemory fromMemory = nullptr;
    SvgfltLoadImageFromFile fromFile = nullptr;
};

// Hangs the parse context and the kept tree on the drawing, with the
// document's images decoded through the loaders; context and tree belong to
// the drawing afterwards, whatever the answer (-1 when memory runs out, and
// then both are released).
int32_t AttachFullDocument(VectorHandle* drawing, ParseContext* context, FullDocument* kept,
                           const ImageLoaders& loaders);

// Releases a kept tree that was never attached. Null is accepted.
void ReleaseFullDocument(FullDocument* kept);

// True when the drawing carries a document kept for the full mode.
bool HasFullDocument(const VectorHandle* drawing);

// Paints the kept document into the working bitmap: the drawing's extent
// (in drawing units, y up) fills the whole bitmap. A 24-bit bitmap (B G R)
// is painted over white or the drawing's background; a transparent one
// (32 bits, B G R A with straight alpha) over nothing. With more than one
// thread a picture without text is painted in bands of 128 rows side by
// side, the same picture whatever the number of threads (it may differ from
// the one painted whole by a unit of a colour channel, and where cairo
// strokes a curve whose end tangent nearly vanishes across a band's edge).
int32_t PaintFullDocument(const VectorHandle* drawing, BitmapHandle* working, bool transparent, unsigned threads = 0);

#endif
