// What the painting files of libtracery share: the view mapping and the
// cairo-side painters. Only painting files include this header, so cairo,
// FreeType and fontconfig stay behind it.
#ifndef TRACERY_PAINT_H
#define TRACERY_PAINT_H

#include "tracery.h"

#include <cairo.h>

#include <cstdint>
#include <mutex>

namespace tracery {

// Drawing units (y up) to device pixels (y down): one scale for both axes.
// Painting keeps cairo's matrix at the identity and maps every coordinate
// itself, so pen widths, dashes and hatches are plain device pixels.
struct ViewMap {
    double scale = 1.0;    // device pixels per drawing unit
    double originX = 0.0;  // device position of drawing point (0, 0)
    double originY = 0.0;
    double X(double x) const { return originX + x * scale; }
    double Y(double y) const { return originY - y * scale; }
};

struct PaintSettings {
    bool antialias = true;  // painting option bit 0 switches it off
};

// Paints one record that is neither hidden nor a clip member; fillRule is
// the rule kept beside it (a polygon fills by its own fill mode).
int32_t PaintRecord(cairo_t* cr, const ObjectHeader* record, const ViewMap& view, const PaintSettings& settings,
                    uint32_t fillRule = TRACERY_FILL_NONZERO);

// Appends the record's outline to cr's path in device space; answers 1, 0
// when the record has no outline (a text, a raster, an empty path), or a
// negative status (-790 beyond TRACERY_MOST_PAINTED_POINTS).
int32_t AppendRecordPath(cairo_t* cr, const ObjectHeader* record, const ViewMap& view);

// Makes the brush cr's source for a fill of the device box (x0, y0)-(x1, y1);
// false for a null brush or one that paints nothing.
bool SetBrushSource(cairo_t* cr, const VectorBrush& brush, double x0, double y0, double x1, double y1);

// Strokes cr's current path with the pen (keeping the path); false for a
// null pen. colourOverride >= 0 replaces the pen's colour.
bool StrokeWithPen(cairo_t* cr, const VectorPen& pen, const ViewMap& view, int64_t colourOverride = -1);

// Serialises text work across threads: fontconfig, the FreeType faces
// cairo draws glyphs with (and the library that loads them) and the font
// tables of fonts.h must not be used from two threads at once.
std::mutex& FontLock();

// A text run (text.cpp).
int32_t PaintText(cairo_t* cr, const TextObject& text, const ViewMap& view, const PaintSettings& settings);

// Colour 0x00BBGGRR as cairo's channels.
inline void SetSourceColour(cairo_t* cr, uint32_t colour) {
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}

}  // namespace tracery

#endif
