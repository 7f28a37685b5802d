// Text runs: layout with the logical font, measurement and painting.
//
// A run is laid out on its baseline from its anchor. The anchor bits
// (flags & 3) place the anchor at the run's start (0), end (1) or centre
// (2). The vertical placement (flags & 0xC): 0 puts the anchor on the run's
// ascent line (the text hangs below it), 4 and 8 put it on the baseline,
// which is where SVG places ordinary text, and 12 halfway between ascent
// and descent. The escapement turns the run about its anchor. Measuring
// and painting use one layout (shaping.h), in ems and unhinted, so a run
// measures the same at every scale and the measured box is the box that
// painting covers.
#include "paint.h"
#include "shaping.h"
#include "store.h"
#include "tracery_internal.h"

#include <cmath>
#include <cstring>

namespace tracery {
namespace {

// Painted runs smaller than this many pixels would show nothing.
constexpr double kSmallestDeviceSize = 0.1;
constexpr double kLargestDeviceSize = 1.0e5;

constexpr uint32_t kAnchorEnd = 1, kAnchorCentre = 2;
constexpr uint32_t kPlaceAscent = 0x0, kPlaceCentre = 0xC;

// Where the anchor lies in a layout, in ems.
struct Anchoring {
    double alignX;     // the anchor's distance from the run's start
    double shiftDown;  // the baseline's distance below the anchor
};

Anchoring AnchoringOf(const TextLayout& layout, uint32_t flags) {
    Anchoring anchoring{0, 0};
    switch (flags & TRACERY_TEXT_ANCHOR_MASK) {
    case kAnchorEnd: anchoring.alignX = layout.advance; break;
    case kAnchorCentre: anchoring.alignX = layout.advance / 2; break;
    default: break;
    }
    switch (flags & TRACERY_TEXT_VALIGN_MASK) {
    case kPlaceAscent: anchoring.shiftDown = layout.ascent; break;
    case kPlaceCentre: anchoring.shiftDown = (layout.ascent - layout.descent) / 2; break;
    default: break;
    }
    return anchoring;
}

double EscapementRadians(const TextObject& text) { return text.font.escapement * M_PI / 1800.0; }

// The run's box in its own upright frame, relative to the anchor, in
// drawing units with y up.
struct FrameBox {
    double x0, y0, x1, y1;
};

int32_t MeasureFrame(const TextObject& text, FrameBox* box) {
    *box = FrameBox{0, 0, 0, 0};
    const double height = std::fabs(text.height);
    if (!text.text || !text.text[0] || !(height > 0) || !std::isfinite(height)) return kOk;
    std::lock_guard<std::mutex> fonts(FontLock());
    const TextLayout* layout = nullptr;
    int32_t status = LayOutText(text.font, text.text, &layout);
    if (status != kOk) return status;
    const Anchoring anchoring = AnchoringOf(*layout, text.flags);
    const double baseline = -anchoring.shiftDown * height;
    box->x0 = (layout->inkStart - anchoring.alignX) * height;
    box->x1 = (layout->inkEnd - anchoring.alignX) * height;
    box->y0 = baseline - layout->descent * height;
    box->y1 = baseline + layout->ascent * height;
    return kOk;
}

// The bounds of the frame box once turned by angle (counter-clockwise, y up).
void TurnedBounds(const FrameBox& box, double angle, double* minX, double* minY, double* maxX, double* maxY) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double xs[4] = {box.x0, box.x1, box.x1, box.x0};
    const double ys[4] = {box.y0, box.y0, box.y1, box.y1};
    *minX = *maxX = *minY = *maxY = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i] * c - ys[i] * s;
        const double y = xs[i] * s + ys[i] * c;
        if (i == 0 || x < *minX) *minX = x;
        if (i == 0 || x > *maxX) *maxX = x;
        if (i == 0 || y < *minY) *minY = y;
        if (i == 0 || y > *maxY) *maxY = y;
    }
}

void SetPoint(VectorPoint* point, double x, double y) {
    std::memset(point, 0, sizeof(*point));
    point->x = x;
    point->y = y;
}

// Device placement of a point of the upright layout (ems, y down).
struct Placement {
    double anchorX, anchorY, c, s, size;
    Anchoring anchoring;
    void Map(double x, double y, double* dx, double* dy) const {
        const double u = (x - anchoring.alignX) * size, v = (y + anchoring.shiftDown) * size;
        *dx = anchorX + u * c + v * s;
        *dy = anchorY - u * s + v * c;
    }
};

void AppendBand(cairo_t* cr, const Placement& place, double x0, double x1, double top, double bottom) {
    double x, y;
    place.Map(x0, top, &x, &y);
    cairo_move_to(cr, x, y);
    place.Map(x1, top, &x, &y);
    cairo_line_to(cr, x, y);
    place.Map(x1, bottom, &x, &y);
    cairo_line_to(cr, x, y);
    place.Map(x0, bottom, &x, &y);
    cairo_line_to(cr, x, y);
    cairo_close_path(cr);
}

void AppendDecorations(cairo_t* cr, const TextObject& text, const Placement& place, const TextLayout& layout) {
    const double half = layout.underlineThickness / 2;
    if (text.font.underline)
        AppendBand(cr, place, 0, layout.advance, layout.underlinePosition - half, layout.underlinePosition + half);
    if (text.font.strikeOut) {
        const double middle = -0.3 * layout.ascent;
        AppendBand(cr, place, 0, layout.advance, middle - half, middle + half);
    }
}

uint32_t BrushColour(const VectorBrush& brush) {
    return brush.size == TRACERY_BRUSH_BLEND_SIZE ? brush.blend.firstColor : brush.plain.color;
}

// The laid-out glyphs in device space, with the turned fonts of their faces.
class DeviceGlyphs {
public:
    DeviceGlyphs(const TextLayout& layout, const Placement& place, double angle, bool antialias) {
        glyphs_.reserve(layout.glyphs.size());  // the one step that may throw, before anything is held
        options_ = cairo_font_options_create();
        cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options_, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_matrix_init_rotate(&fontMatrix_, -angle);
        cairo_matrix_scale(&fontMatrix_, place.size, place.size);
        for (const PlacedGlyph& placed : layout.glyphs) {
            cairo_glyph_t glyph;
            glyph.index = placed.index;
            place.Map(placed.x, placed.y, &glyph.x, &glyph.y);
            glyphs_.push_back(glyph);
        }
    }
    ~DeviceGlyphs() { cairo_font_options_destroy(options_); }
    DeviceGlyphs(const DeviceGlyphs&) = delete;
    DeviceGlyphs& operator=(const DeviceGlyphs&) = delete;

    // Calls draw(cr, glyphs, count) for each stretch of glyphs of one face
    // with that face's font set on cr; false when a font cannot be made.
    template <typename Draw>
    bool ForEachFace(cairo_t* cr, const TextLayout& layout, Draw&& draw) {
        const cairo_matrix_t identity = {1, 0, 0, 1, 0, 0};
        for (size_t start = 0; start < glyphs_.size();) {
            const FontFace* face = layout.glyphs[start].face;
            size_t end = start + 1;
            while (end < glyphs_.size() && layout.glyphs[end].face == face) ++end;
            cairo_scaled_font_t* font = cairo_scaled_font_create(face->cairoFace, &fontMatrix_, &identity, options_);
            const bool made = cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS;
            if (made) {
                cairo_set_scaled_font(cr, font);
                draw(cr, &glyphs_[start], static_cast<int>(end - start));
            }
            cairo_scaled_font_destroy(font);
            if (!made) return false;
            start = end;
        }
        return true;
    }

private:
    cairo_font_options_t* options_;
    cairo_matrix_t fontMatrix_;
    Vec<cairo_glyph_t> glyphs_;
};

int32_t PaintLaidOut(cairo_t* cr, const TextObject& text, const ViewMap& view, const PaintSettings& settings,
                     const TextLayout& layout, double size) {
    if (layout.glyphs.empty()) return kOk;
    const double angle = EscapementRadians(text);
    const Placement place{view.X(text.anchor.x), view.Y(text.anchor.y), std::cos(angle), std::sin(angle), size,
                          AnchoringOf(layout, text.flags)};
    if (!std::isfinite(place.anchorX) || !std::isfinite(place.anchorY) || std::fabs(place.anchorX) > 4e6 ||
        std::fabs(place.anchorY) > 4e6)
        return kOk;
    DeviceGlyphs glyphs(layout, place, angle, settings.antialias);

    // The brush spans the run's box, as it spans a shape's.
    cairo_new_path(cr);
    AppendBand(cr, place, 0, layout.advance, -layout.ascent, layout.descent);
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_new_path(cr);
    const bool filled = SetBrushSource(cr, text.brush, x0, y0, x1, y1);
    if (filled) {
        if (!glyphs.ForEachFace(cr, layout, cairo_show_glyphs)) return kNoMemory;
        cairo_new_path(cr);
        AppendDecorations(cr, text, place, layout);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    // In one colour (0x100) the outline takes the fill's colour.
    if ((text.pen.style & TRACERY_PEN_STYLE_MASK) < TRACERY_PEN_NULL) {
        cairo_new_path(cr);
        if (!glyphs.ForEachFace(cr, layout, cairo_glyph_path)) return kNoMemory;
        AppendDecorations(cr, text, place, layout);
        const bool oneColour = (text.flags & TRACERY_TEXT_ONE_COLOUR) && !(text.flags & TRACERY_TEXT_TWO_COLOURS);
        StrokeWithPen(cr, text.pen, view, oneColour ? int64_t{BrushColour(text.brush)} : -1);
        cairo_new_path(cr);
    }
    return kOk;
}

}  // namespace

int32_t MeasureTextBounds(const TextObject& text, VectorPoint* min, VectorPoint* max) {
    if (!min || !max) return kMissingArgument;
    FrameBox box;
    int32_t status = MeasureFrame(text, &box);
    if (status != kOk) return status;
    double minX, minY, maxX, maxY;
    TurnedBounds(box, EscapementRadians(text), &minX, &minY, &maxX, &maxY);
    SetPoint(min, text.anchor.x + minX, text.anchor.y + minY);
    SetPoint(max, text.anchor.x + maxX, text.anchor.y + maxY);
    return kOk;
}

int32_t PaintText(cairo_t* cr, const TextObject& text, const ViewMap& view, const PaintSettings& settings) {
    if (!text.text || !text.text[0]) return kOk;
    const double size = std::fabs(text.height) * view.scale;
    if (!(size >= kSmallestDeviceSize) || size > kLargestDeviceSize) return kOk;
    return Guarded([&] {
        std::lock_guard<std::mutex> fonts(FontLock());
        const TextLayout* layout = nullptr;
        int32_t status = LayOutText(text.font, text.text, &layout);
        if (status != kOk) return status;
        // The restore drops the context's hold on the scaled fonts, inside the lock.
        cairo_save(cr);
        status = Guarded([&] { return PaintLaidOut(cr, text, view, settings, *layout, size); });
        cairo_restore(cr);
        return status;
    });
}

}  // namespace tracery

using namespace tracery;

extern "C" {

// flags 0: the corners of the run's box as if it were not turned (lower left
// and upper right, so that second.x - first.x is the run's width without
// the spaces at its ends); flags bit 0: the corners of the box that the
// turned run covers, as the drawing's extent counts it.
TRACERY_API int32_t TraceryGetTextExtent(VectorHandle* drawing, const ObjectRef* object, VectorPoint* first,
                                         VectorPoint* second, uint32_t flags) {
    if (!StoreOf(drawing) || !object || !first || !second) return kMissingArgument;
    TextObject text;
    std::memset(&text, 0, sizeof(text));
    int32_t status = TraceryGetObject(drawing, object, TextObjectKind, &text);
    if (status != kOk) return status;
    if (flags & 1u) {
        status = MeasureTextBounds(text, first, second);
    } else {
        FrameBox box;
        status = MeasureFrame(text, &box);
        if (status == kOk) {
            SetPoint(first, text.anchor.x + box.x0, text.anchor.y + box.y0);
            SetPoint(second, text.anchor.x + box.x1, text.anchor.y + box.y1);
        }
    }
    TraceryFreeObjectRecord(TextObjectKind, &text);
    return status;
}

}  // extern "C"
