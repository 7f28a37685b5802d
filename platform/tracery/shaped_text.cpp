// Shaped text for painters that place glyphs themselves: the one layout of
// shaping.h handed out as glyphs with their faces, and glyph outlines drawn
// with those faces. Every use of the fonts holds FontLock(), as painting does.
#include "paint.h"
#include "shaping.h"
#include "store.h"
#include "tracery_internal.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace tracery {
namespace {

// Leaves glyphs and count alone; TraceryShapeText fills those itself.
void CopyMetrics(const TextLayout& layout, TraceryShapedText* out) {
    out->advance = layout.advance;
    out->ascent = layout.ascent;
    out->descent = layout.descent;
    out->underlinePosition = layout.underlinePosition;
    out->underlineThickness = layout.underlineThickness;
    out->strikeoutPosition = layout.strikeoutPosition;
    out->strikeoutThickness = layout.strikeoutThickness;
    out->xHeight = layout.xHeight;
}

// Index and position are left out on purpose, so glyphs that differ only in these share one font
// setup. A matrix holding a NaN equals nothing, itself included, and so ends up in a batch of its
// own.
bool SameMatrix(const TraceryGlyphPlacement& a, const TraceryGlyphPlacement& b) {
    return a.face == b.face && a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
}

bool Usable(const TraceryGlyphPlacement& glyph) {
    // The finite test is needed beside the range test, because a NaN compares false with 1e7 and
    // would slip through. As for the determinant, a plain scale of 12 gives 144 and passes, while
    // xx 1, yx 2, xy 2, yy 4 gives 4 - 4 = 0 and is refused.
    const double values[6] = {glyph.xx, glyph.yx, glyph.xy, glyph.yy, glyph.x, glyph.y};
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > 1e7) return false;
    // A singular matrix draws nothing and would put cairo in an error state.
    return std::fabs(glyph.xx * glyph.yy - glyph.yx * glyph.xy) > 1e-12;
}

}  // namespace
}  // namespace tracery

using namespace tracery;

extern "C" {

TRACERY_API int32_t TraceryShapeText(const TraceryFontRequest* font, const uint32_t* characters, uint32_t count,
                                     TraceryShapedText* out) {
    if (!out) return kMissingArgument;
    // Cleared before the other checks, so a failed call leaves an empty result rather than stale
    // pointers.
    std::memset(out, 0, sizeof(*out));
    if (!font || (!characters && count > 0)) return kMissingArgument;
    return Guarded([&] {
        FontRequest request;
        if (font->families) request.families = font->families;
        // Zero or negative means 400, and values above 1000 are capped: 0 becomes 400, 700 stays,
        // 1200 becomes 1000.
        request.weight = font->weight > 0 ? font->weight : 400;
        if (request.weight > 1000) request.weight = 1000;
        request.italic = font->italic != 0;
        // Held until the glyphs are copied out, because the layout lives in a shared table whose
        // slots later calls reuse.
        std::lock_guard<std::mutex> fonts(FontLock());
        const TextLayout* layout = nullptr;
        int32_t status = LayOutCharacters(request, characters, count, &layout);
        if (status != kOk) return status;
        // Built up locally and handed over only at the end, so an early return leaves the caller's
        // struct empty.
        TraceryShapedText shaped;
        std::memset(&shaped, 0, sizeof(shaped));
        CopyMetrics(*layout, &shaped);
        if (!layout->glyphs.empty()) {
            shaped.glyphs = static_cast<TraceryShapedGlyph*>(
                BASALT_ALLOC_ZEROED(layout->glyphs.size(), sizeof(TraceryShapedGlyph)));
            if (!shaped.glyphs) return kNoMemory;
            for (const PlacedGlyph& placed : layout->glyphs) {
                // The count doubles as the write position and ends equal to the number of glyphs.
                TraceryShapedGlyph& glyph = shaped.glyphs[shaped.count++];
                // A borrowed pointer to the font table's face, not freed with the result. Painters
                // hand it back in TraceryGlyphPlacement.
                glyph.face = placed.face;
                glyph.index = placed.index;
                // Index into the characters passed in, which ties a glyph to its text even where a
                // right-to-left stretch reverses the order.
                glyph.cluster = placed.cluster;
                // Positions and advances are in ems from the run's start, so 0.5 means 6 units at
                // a size of 12.
                glyph.x = placed.x;
                glyph.y = placed.y;
                glyph.advance = placed.advance;
            }
        }
        *out = shaped;
        return kOk;
    });
}

TRACERY_API int32_t TraceryFreeShapedText(TraceryShapedText* shaped) {
    if (!shaped) return kMissingArgument;
    if (shaped->glyphs) BASALT_FREE(shaped->glyphs);
    // Also clears the pointer and count, so freeing the same struct again finds nothing to
    // release.
    std::memset(shaped, 0, sizeof(*shaped));
    return kOk;
}

// Adds the outlines to the context's current path and leaves filling or stroking to the caller.
// Neighbouring glyphs with the same face and matrix go to cairo in one call, so sorted input needs
// fewer font changes.
TRACERY_API int32_t TraceryAppendGlyphOutlines(void* context, const TraceryGlyphPlacement* glyphs, uint32_t count) {
    auto* cr = static_cast<cairo_t*>(context);
    if (!cr || (!glyphs && count > 0)) return kMissingArgument;
    // Cairo ignores drawing on a context in an error state. The call still returns kOk, so the
    // caller has to look at the context's own status.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return kOk;
    return Guarded([&] {
        std::lock_guard<std::mutex> fonts(FontLock());
        // The restore drops the context's hold on the fonts, inside the lock;
        // the path survives it.
        cairo_save(cr);
        cairo_font_options_t* options = cairo_font_options_create();
        // Hinting would bend outlines and round metrics to the pixel grid, away from the unhinted
        // shapes wanted here.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        // The inner guard brings its outcome back as a status, so cairo_restore still runs before
        // it is returned.
        const int32_t status = Guarded([&] {
            Vec<cairo_glyph_t> placed;
            for (uint32_t start = 0; start < count;) {
                // Extends the batch over equal neighbours only: faces A, A, B, A make three
                // batches, not two.
                uint32_t end = start + 1;
                while (end < count && SameMatrix(glyphs[start], glyphs[end])) ++end;
                const TraceryGlyphPlacement& first = glyphs[start];
                const auto* face = static_cast<const FontFace*>(first.face);
                if (face && face->cairoFace && Usable(first)) {
                    // The font size is part of this matrix. Its translation stays 0 because each
                    // glyph carries its own position.
                    cairo_matrix_t matrix = {first.xx, first.yx, first.xy, first.yy, 0, 0};
                    cairo_set_font_face(cr, face->cairoFace);
                    cairo_set_font_matrix(cr, &matrix);
                    placed.clear();
                    for (uint32_t i = start; i < end; ++i)
                        if (Usable(glyphs[i]))
                            placed.push_back(cairo_glyph_t{glyphs[i].index, glyphs[i].x, glyphs[i].y});
                    cairo_glyph_path(cr, placed.data(), static_cast<int>(placed.size()));
                }
                // Moves on by at least one glyph even when the batch was skipped, so the loop
                // ends.
                start = end;
            }
            return kOk;
        });
        cairo_restore(cr);
        return status;
    });
}

}  // extern "C"
