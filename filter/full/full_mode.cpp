#include "full/full_mode.h"

#include "basalt_threads.hpp"
#include "full/picture.h"
#include "model/diagnostic.h"
#include "model/limits.h"
#include "model/options.h"
#include "model/packing.h"
#include "model/walk.h"
#include "svgflt/status.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

void ReleaseAttachment(void* attachment) { ReleaseFullPicture(static_cast<FullPicture*>(attachment)); }

// What painters on several threads read from now on, of the picture and of
// the documents its images show: the records, packed, and the transforms
// uses hand to symbols.
void SettleForPainters(FullPicture* picture) {
    NoteHandedTransforms(picture);
    PackRecordsForReading(picture->parse);
    for (FullPicture* document : picture->documents) SettleForPainters(document);
}

const FullPicture* PictureOf(const VectorHandle* drawing) {
    return static_cast<const FullPicture*>(TraceryGetAttachment(drawing));
}

// The background the toolkit's painting lays: white, or the host's colour
// (0x00BBGGRR).
void LayBackground(const VectorHandle* drawing, cairo_t* cr) {
    const uint32_t value = drawing->backgroundSet ? drawing->backgroundValue : kWhite;
    cairo_set_source_rgb(cr, (value & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, ((value >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
}

}  // namespace

namespace {

// A document whose internal entities stand for values or markup is read
// again from its text with them expanded.
int32_t ReadExpandedEntities(FullDocument* document) {
    AdvXMLParser::FileBuffer expanded;
    int32_t status = ExpandInternalEntities(*document->tree, AdvXMLParser::TextReadFrom(document->buffer, document->tree),
                                            &expanded);
    if (status != StatusSuccess || !expanded.bytes) return status;
    AdvXMLParser::Document* tree = nullptr;
    status = AdvXMLParser::ReadDocumentStatus(expanded.bytes, expanded.size, &tree);
    if (status != StatusSuccess) {
        AdvXMLParser::ReleaseFileBuffer(&expanded);
        return status;
    }
    AdvXMLParser::ReleaseDocument(document->tree);
    AdvXMLParser::ReleaseFileBuffer(&document->buffer);
    document->tree = tree;
    document->buffer = expanded;
    return StatusSuccess;
}

}  // namespace

int32_t ParseDocumentKeepingTree(ParseContext* context, BasaltFile file, FullDocument** kept) {
    if (!context || !kept) return StatusMissingArgument;
    *kept = nullptr;
    auto* document = static_cast<FullDocument*>(BASALT_ALLOC(1, sizeof(FullDocument)));
    if (!document) return StatusNoMemory;
    new (document) FullDocument();
    int32_t status = AdvXMLParser::LoadFileBuffer(file, &document->buffer);
    AdvXMLParser::ParsingException syntaxError(0, 0, 0);
    if (status == StatusSuccess) context->budget = BudgetFor(document->buffer.size);
    if (status == StatusSuccess) {
        status = AdvXMLParser::ReadDocumentTakingBuffer(&document->buffer, &document->tree, &syntaxError);
        if (status == StatusBadFormat && syntaxError.Code() != 0)
            NoteXmlError(context->diagnostic, syntaxError.Code(), syntaxError.Line(), syntaxError.Column());
    }
    if (status == StatusSuccess) status = ReadExpandedEntities(document);
    if (status == StatusSuccess) status = WalkDocument(context, document->tree);
    const std::string_view text = AdvXMLParser::TextReadFrom(document->buffer, document->tree);
    if (!text.empty()) LocatePassedOver(context->passedOver, document->tree, text.data(), text.size());
    if (status != StatusSuccess && context->diagnostic && !text.empty()) {
        LocateFailure(context->diagnostic, document->tree, text.data(), text.size());
        NoteFailure(context->diagnostic, status);
    }
    if (status != StatusSuccess) {
        ReleaseFullDocument(document);
        return status;
    }
    *kept = document;
    return StatusSuccess;
}

void ReleaseFullDocument(FullDocument* kept) {
    if (!kept) return;
    AdvXMLParser::ReleaseDocument(kept->tree);
    AdvXMLParser::ReleaseFileBuffer(&kept->buffer);
    kept->~FullDocument();
    BASALT_FREE(kept);
}

int32_t AttachFullDocument(VectorHandle* drawing, ParseContext* context, FullDocument* kept,
                           const ImageLoaders& loaders) {
    auto* picture = static_cast<FullPicture*>(BASALT_ALLOC(1, sizeof(FullPicture)));
    if (!picture) {
        ReleaseParseContext(context);
        ReleaseFullDocument(kept);
        return StatusNoMemory;
    }
    new (picture) FullPicture();
    picture->parse = context;
    picture->kept = kept;
    try {
        MatchSources(picture);
        MatchStyleSheets(picture);
        DecodeImages(picture, loaders);
    } catch (const std::bad_alloc&) {
        ReleaseAttachment(picture);
        return StatusNoMemory;
    }
    // The host's options belong to its thread and this load; what the kept
    // document is read by from now on does not change, and neither does its
    // tree, which painters on several threads read at once.
    context->options = &KeptDocumentOptions();
    try {
        SettleForPainters(picture);
    } catch (const std::bad_alloc&) {
        ReleaseAttachment(picture);
        return StatusNoMemory;
    }
    if (kept && kept->tree) kept->tree->FreezeForReading();
    int32_t status = TracerySetAttachment(drawing, picture, ReleaseAttachment);
    if (status != StatusSuccess) ReleaseAttachment(picture);
    return status;
}

void ReleaseFullPicture(FullPicture* picture) {
    if (!picture) return;
    for (FullPicture* document : picture->documents) ReleaseFullPicture(document);
    ReleaseParseContext(picture->parse);
    ReleaseFullDocument(picture->kept);
    picture->~FullPicture();
    BASALT_FREE(picture);
}

bool HasFullDocument(const VectorHandle* drawing) { return PictureOf(drawing) != nullptr; }

namespace {

// Rows a band of the picture holds.
constexpr int kBandRows = 128;

// What a painter of the picture is asked to do: paint it all, paint one
// band of it, or measure the rows its shapes reach.
struct PaintJob {
    int top = 0, bottom = 0;             // the band, when rows is given
    const RowTable* rows = nullptr;      // paint only what may reach the band
    RowTable* measuring = nullptr;       // note the rows instead of painting
};

// Paints the picture into the surface, which spans the whole picture, as
// the job asks.
int32_t PaintRows(const VectorHandle* drawing, const FullPicture& picture, cairo_surface_t* surface, bool transparent,
                  int width, int height, const PaintJob& job) {
    cairo_t* cr = cairo_create(surface);
    if (job.rows) {
        cairo_rectangle(cr, 0, job.top, width, job.bottom - job.top);
        cairo_clip(cr);
    }
    if (!transparent) LayBackground(drawing, cr);
    // The extent (y up) onto the whole raster: x from minX, y from -maxY.
    const double spanX = drawing->extentMax.x - drawing->extentMin.x;
    const double spanY = drawing->extentMax.y - drawing->extentMin.y;
    int32_t status = StatusSuccess;
    if (spanX > 0 && spanY > 0) {
        cairo_scale(cr, width / spanX, height / spanY);
        cairo_translate(cr, -drawing->extentMin.x, drawing->extentMax.y);
        try {
            Painter painter(picture, cr);
            if (job.measuring) painter.MeasureInto(job.measuring);
            if (job.rows) painter.PaintRowsOnly(job.rows, job.top, job.bottom);
            painter.PaintRoot(spanX, spanY);
            if (painter.RanOutOfMemory()) status = StatusNoMemory;
        } catch (const std::bad_alloc&) {
            status = StatusNoMemory;
        }
    }
    cairo_destroy(cr);
    return status;
}

// Text is laid out by each band that paints it, one band at a time under
// the font lock: a picture with text is painted whole.
bool HasText(const FullPicture& picture) {
    const ParseContext* parse = picture.parse;
    for (int32_t i = 0; i < parse->elementCount; ++i)
        if (parse->elements[i].kind == kElementText) return true;
    for (const FullPicture* document : picture.documents)
        if (HasText(*document)) return true;
    return false;
}

// The rows each shape of the picture reaches, measured once for all bands.
int32_t MeasureRows(const VectorHandle* drawing, const FullPicture& picture, int width, int height, RowTable* rows) {
    try {
        rows->assign(static_cast<size_t>(picture.parse->elementCount), PaintedRows{});
    } catch (const std::bad_alloc&) {
        return StatusNoMemory;
    }
    // Nothing is drawn, not even the background: a one-pixel transparent
    // surface holds the matrix.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    PaintJob job;
    job.measuring = rows;
    int32_t status = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS
                         ? PaintRows(drawing, picture, surface, true, width, height, job)
                         : StatusNoMemory;
    cairo_surface_destroy(surface);
    return status;
}

// Paints the picture in bands of kBandRows rows, on up to threads threads,
// each with its own surface over the shared pixels; the bands never overlap,
// and each passes over the shapes that cannot reach it instead of leaving
// cairo to clip them away. A band is the same whatever the number of
// threads.
int32_t PaintInBands(const VectorHandle* drawing, const FullPicture& picture, uint8_t* pixels, cairo_format_t format,
                     int width, int height, int stride, bool transparent, unsigned threads) {
    RowTable rows;
    int32_t status = MeasureRows(drawing, picture, width, height, &rows);
    if (status != StatusSuccess) return status;
    const size_t bands = static_cast<size_t>((height + kBandRows - 1) / kBandRows);
    return basalt::EachPieceSideBySide(bands, threads, StatusSuccess, [&](size_t band) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, format, width, height, stride);
        PaintJob job;
        job.top = static_cast<int>(band) * kBandRows;
        job.bottom = std::min(height, job.top + kBandRows);
        job.rows = &rows;
        const int32_t painted = PaintRows(drawing, picture, surface, transparent, width, height, job);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return painted;
    });
}

}  // namespace

namespace {

// cairo's pixels to the bitmap's in the same block, row by row from the
// top: each row and pixel is read before anything is written over it, as
// the bitmap's rows are never longer than cairo's. Padding past a row's
// pixels is cleared.
void NarrowInPlace(uint8_t* pixels, int width, int height, size_t cairoStride, size_t bitmapStride, bool transparent) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = pixels + static_cast<size_t>(y) * cairoStride;
        uint8_t* to = pixels + static_cast<size_t>(y) * bitmapStride;
        for (int x = 0; x < width; ++x) {
            const uint8_t b = from[4 * x + 0], g = from[4 * x + 1], r = from[4 * x + 2], alpha = from[4 * x + 3];
            if (!transparent) {
                to[3 * x + 0] = b;
                to[3 * x + 1] = g;
                to[3 * x + 2] = r;
                continue;
            }
            // cairo keeps premultiplied alpha; the bitmap keeps it straight.
            const uint8_t channels[3] = {b, g, r};
            for (int c = 0; c < 3; ++c)
                to[4 * x + c] = alpha ? static_cast<uint8_t>((channels[c] * 255u + alpha / 2u) / alpha) : 0;
            to[4 * x + 3] = alpha;
        }
        const size_t used = static_cast<size_t>(width) * (transparent ? 4 : 3);
        if (bitmapStride > used) std::memset(to + used, 0, bitmapStride - used);
    }
}

}  // namespace

int32_t PaintFullDocument(const VectorHandle* drawing, BitmapHandle* working, bool transparent, unsigned threads) {
    const FullPicture* picture = PictureOf(drawing);
    const uint32_t bits = transparent ? 32 : 24;
    if (!picture || !working || !working->pixels || working->bitsPerPixel != bits) return StatusMissingArgument;
    const int width = static_cast<int>(working->width), height = static_cast<int>(working->height);
    const cairo_format_t format = transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    const int stride = cairo_format_stride_for_width(format, width);
    const size_t bitmapStride = working->bytesPerRow;
    if (bitmapStride < static_cast<size_t>(width) * (bits / 8) || bitmapStride > static_cast<size_t>(stride))
        return StatusMissingArgument;
    // cairo paints into a block of its own that then becomes the bitmap's
    // pixels: the bitmap's zeros are let go first, so that the picture is
    // never held twice.
    BASALT_FREE(working->pixels);
    working->pixels = nullptr;
    auto* pixels = static_cast<uint8_t*>(BASALT_ALLOC_PIXELS(static_cast<size_t>(stride), static_cast<size_t>(height)));
    if (!pixels) return StatusNoMemory;
    int32_t status;
    if (threads > 1 && height > kBandRows && !HasText(*picture)) {
        status = PaintInBands(drawing, *picture, pixels, format, width, height, stride, transparent, threads);
    } else {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, format, width, height, stride);
        status = PaintRows(drawing, *picture, surface, transparent, width, height, PaintJob{});
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
    }
    if (status != StatusSuccess) {
        BASALT_FREE(pixels);
        return status;
    }
    NarrowInPlace(pixels, width, height, static_cast<size_t>(stride), bitmapStride, transparent);
    const size_t bytes = bitmapStride * static_cast<size_t>(height);
    if (void* fitted = BASALT_REALLOC(pixels, bytes)) pixels = static_cast<uint8_t*>(fitted);
    working->pixels = pixels;  // a failed shrink leaves the larger block, which holds the same rows
    return StatusSuccess;
}

void MatchSources(FullPicture* picture) {
    const ParseContext* parse = picture->parse;
    picture->sources.assign(static_cast<size_t>(parse->elementCount), nullptr);
    if (!picture->kept || !picture->kept->tree) return;
    const AdvXMLParser::Element* root = picture->kept->tree->Root();
    if (!root || AdvXMLParser::IsNullNode(root)) return;
    // The walk gives a slot to every element whose name has a reader, in
    // document order, and passes over the subtree of any other element.
    FullVector<const AdvXMLParser::Element*> pending;
    pending.push_back(root);
    int32_t next = 0;
    while (!pending.empty() && next < parse->elementCount) {
        const AdvXMLParser::Element* element = pending.back();
        pending.pop_back();
        const int32_t kind = ElementKindForName(DispatchedName(parse, element), parse->version);
        if (kind < 0) continue;
        if (static_cast<uint32_t>(kind) != parse->elements[next].kind) {
            // The replay went astray (a version attribute changed the
            // names midway): no element keeps a source rather than a wrong one.
            picture->sources.assign(static_cast<size_t>(parse->elementCount), nullptr);
            return;
        }
        picture->sources[static_cast<size_t>(next++)] = element;
        const auto& children = element->Children();
        for (size_t i = children.size(); i-- > 0;) {
            const AdvXMLParser::Node* child = children[i];
            if (child->IsKind(AdvXMLParser::KindElement)) pending.push_back(static_cast<const AdvXMLParser::Element*>(child));
        }
    }
}
