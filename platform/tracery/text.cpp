// Text runs: layout with the logical font, measurement and painting.
//
// A run is laid out on its baseline from its anchor. The anchor bits
// (flags & 3) place the anchor at the run's start (0), end (1) or centre
// (2). The vertical placement (flags & 0xC): 0 puts the anchor on the run's
// ascent line (the text hangs below it), 4 and 8 put it on the baseline,
// which is where SVG places ordinary text, and 12 halfway between ascent
// and descent. The escapement turns the run about its anchor. Metrics are
// unhinted, so a run measures the same at every scale and the measured box
// is the box that painting covers.
#include "paint.h"
#include "store.h"
#include "tracery_internal.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

namespace tracery {
namespace {

// Runs are measured at this size in font units and scaled to their height.
constexpr double kReferenceSize = 64.0;
// Painted runs smaller than this many pixels would show nothing.
constexpr double kSmallestDeviceSize = 0.1;
constexpr double kLargestDeviceSize = 1.0e5;

constexpr uint32_t kAnchorEnd = 1, kAnchorCentre = 2;
constexpr uint32_t kPlaceAscent = 0x0, kPlaceCentre = 0xC;

struct Utf8Run {
    Vec<char> bytes;
    size_t characters = 0;
    size_t leadingSpaces = 0;
    size_t trailingSpaces = 0;
};

void AppendCodePoint(Vec<char>& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 to UTF-8; control characters become spaces (they have no glyph)
// and unpaired surrogates the replacement character.
void ToUtf8(const char16_t* text, Utf8Run& run) {
    bool seenInk = false;
    size_t spacesSinceInk = 0;
    for (size_t i = 0; text[i]; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        } else if (c < 0x20 || c == 0x7F) {
            c = ' ';
        }
        AppendCodePoint(run.bytes, c);
        ++run.characters;
        if (c == ' ') {
            if (seenInk) ++spacesSinceInk;
            else ++run.leadingSpaces;
        } else {
            seenInk = true;
            spacesSinceInk = 0;
        }
    }
    run.trailingSpaces = spacesSinceInk;
    run.bytes.push_back(0);
}

cairo_font_options_t* NewFontOptions(bool antialias) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    return options;
}

// angle: radians, counter-clockwise on the screen.
cairo_scaled_font_t* NewScaledFont(cairo_font_face_t* face, double size, double angle,
                                   const cairo_font_options_t* options) {
    cairo_matrix_t fontMatrix, identity;
    cairo_matrix_init_rotate(&fontMatrix, -angle);
    cairo_matrix_scale(&fontMatrix, size, size);
    cairo_matrix_init_identity(&identity);
    return cairo_scaled_font_create(face, &fontMatrix, &identity, options);
}

// A run laid out upright at one size, in that size's units (y down).
struct Layout {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    double advance = 0;    // from the start to the end of the run
    double inkStart = 0;   // where the first character that is not a space starts
    double inkEnd = 0;     // where the last one ends
    double ascent = 0, descent = 0;
    double alignX = 0;     // the anchor's distance from the run's start
    double shiftDown = 0;  // the baseline's distance below the anchor

    ~Layout() {
        if (glyphs) cairo_glyph_free(glyphs);
    }
};

int32_t LayOut(cairo_scaled_font_t* font, const Utf8Run& run, uint32_t flags, Layout* layout) {
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return kNoMemory;
    cairo_status_t status =
        cairo_scaled_font_text_to_glyphs(font, 0, 0, run.bytes.data(), static_cast<int>(run.bytes.size() - 1),
                                         &layout->glyphs, &layout->count, nullptr, nullptr, nullptr);
    if (status == CAIRO_STATUS_NO_MEMORY) return kNoMemory;
    if (status != CAIRO_STATUS_SUCCESS) {
        layout->glyphs = nullptr;
        layout->count = 0;
    }
    cairo_font_extents_t fontExtents;
    cairo_scaled_font_extents(font, &fontExtents);
    layout->ascent = fontExtents.ascent;
    layout->descent = fontExtents.descent;
    if (layout->count > 0) {
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(font, layout->glyphs, layout->count, &extents);
        layout->advance = extents.x_advance;
    }
    // One glyph per character (cairo does not shape), so the spaces at both
    // ends can be found by index.
    const size_t count = static_cast<size_t>(layout->count);
    size_t leading = run.leadingSpaces, trailing = run.trailingSpaces;
    if (count != run.characters) leading = trailing = 0;
    if (leading >= count) {
        layout->inkStart = layout->inkEnd = 0;
    } else {
        layout->inkStart = layout->glyphs[leading].x;
        layout->inkEnd = trailing > 0 ? layout->glyphs[count - trailing].x : layout->advance;
    }
    switch (flags & TRACERY_TEXT_ANCHOR_MASK) {
    case kAnchorEnd: layout->alignX = layout->advance; break;
    case kAnchorCentre: layout->alignX = layout->advance / 2; break;
    default: layout->alignX = 0;
    }
    switch (flags & TRACERY_TEXT_VALIGN_MASK) {
    case kPlaceAscent: layout->shiftDown = layout->ascent; break;
    case kPlaceCentre: layout->shiftDown = (layout->ascent - layout->descent) / 2; break;
    default: layout->shiftDown = 0;
    }
    return kOk;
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
    return Guarded([&] {
        Utf8Run run;
        ToUtf8(text.text, run);
        std::lock_guard<std::mutex> fonts(FontLock());
        cairo_font_face_t* face = AcquireFontFace(text.font);
        cairo_font_options_t* options = NewFontOptions(true);
        cairo_scaled_font_t* font = NewScaledFont(face, kReferenceSize, 0, options);
        Layout layout;
        int32_t status = LayOut(font, run, text.flags, &layout);
        cairo_scaled_font_destroy(font);
        cairo_font_options_destroy(options);
        cairo_font_face_destroy(face);
        if (status != kOk) return status;
        const double k = height / kReferenceSize;
        const double baseline = -layout.shiftDown * k;
        box->x0 = (layout.inkStart - layout.alignX) * k;
        box->x1 = (layout.inkEnd - layout.alignX) * k;
        box->y0 = baseline - layout.descent * k;
        box->y1 = baseline + layout.ascent * k;
        return kOk;
    });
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

struct LineMetrics {
    double underlinePosition;  // below the baseline
    double thickness;
};

LineMetrics DecorationMetrics(cairo_scaled_font_t* font, double size) {
    LineMetrics metrics{0.1 * size, size / 18.0};
    if (cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT) return metrics;
    FT_Face face = cairo_ft_scaled_font_lock_face(font);
    if (face) {
        if (FT_IS_SCALABLE(face) && face->units_per_EM > 0 && face->underline_thickness > 0) {
            metrics.underlinePosition = -face->underline_position * size / face->units_per_EM;
            metrics.thickness = face->underline_thickness * size / face->units_per_EM;
        }
        cairo_ft_scaled_font_unlock_face(font);
    }
    return metrics;
}

// Device placement of a point of the upright layout (y down).
struct Placement {
    double anchorX, anchorY, c, s, alignX, shiftDown;
    void Map(double x, double y, double* dx, double* dy) const {
        const double u = x - alignX, v = y + shiftDown;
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

void AppendDecorations(cairo_t* cr, const TextObject& text, const Placement& place, const Layout& layout,
                       const LineMetrics& metrics) {
    const double half = metrics.thickness / 2;
    if (text.font.underline)
        AppendBand(cr, place, 0, layout.advance, metrics.underlinePosition - half, metrics.underlinePosition + half);
    if (text.font.strikeOut) {
        const double middle = -0.3 * layout.ascent;
        AppendBand(cr, place, 0, layout.advance, middle - half, middle + half);
    }
}

uint32_t BrushColour(const VectorBrush& brush) {
    return brush.size == TRACERY_BRUSH_BLEND_SIZE ? brush.blend.firstColor : brush.plain.color;
}

int32_t PaintLaidOut(cairo_t* cr, const TextObject& text, const ViewMap& view, const PaintSettings& settings,
                     cairo_font_face_t* face, const Utf8Run& run, double size) {
    cairo_font_options_t* options = NewFontOptions(settings.antialias);
    cairo_scaled_font_t* upright = NewScaledFont(face, size, 0, options);
    Layout layout;
    int32_t status = LayOut(upright, run, text.flags, &layout);
    const LineMetrics metrics = DecorationMetrics(upright, size);
    cairo_scaled_font_destroy(upright);
    if (status != kOk || layout.count == 0) {
        cairo_font_options_destroy(options);
        return status;
    }
    const double angle = EscapementRadians(text);
    Placement place{view.X(text.anchor.x), view.Y(text.anchor.y), std::cos(angle), std::sin(angle),
                    layout.alignX, layout.shiftDown};
    if (!std::isfinite(place.anchorX) || !std::isfinite(place.anchorY) || std::fabs(place.anchorX) > 4e6 ||
        std::fabs(place.anchorY) > 4e6) {
        cairo_font_options_destroy(options);
        return kOk;
    }
    for (int i = 0; i < layout.count; ++i) {
        double x, y;
        place.Map(layout.glyphs[i].x, layout.glyphs[i].y, &x, &y);
        layout.glyphs[i].x = x;
        layout.glyphs[i].y = y;
    }
    cairo_scaled_font_t* turned = NewScaledFont(face, size, angle, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(turned) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(turned);
        return kNoMemory;
    }
    cairo_set_scaled_font(cr, turned);

    // The brush spans the run's box, as it spans a shape's.
    cairo_new_path(cr);
    AppendBand(cr, place, 0, layout.advance, -layout.ascent, layout.descent);
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_new_path(cr);
    const bool filled = SetBrushSource(cr, text.brush, x0, y0, x1, y1);
    if (filled) {
        cairo_show_glyphs(cr, layout.glyphs, layout.count);
        cairo_new_path(cr);
        AppendDecorations(cr, text, place, layout, metrics);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    // In one colour (0x100) the outline takes the fill's colour.
    if ((text.pen.style & TRACERY_PEN_STYLE_MASK) < TRACERY_PEN_NULL) {
        cairo_new_path(cr);
        cairo_glyph_path(cr, layout.glyphs, layout.count);
        AppendDecorations(cr, text, place, layout, metrics);
        const bool oneColour = (text.flags & TRACERY_TEXT_ONE_COLOUR) && !(text.flags & TRACERY_TEXT_TWO_COLOURS);
        StrokeWithPen(cr, text.pen, view, oneColour ? int64_t{BrushColour(text.brush)} : -1);
        cairo_new_path(cr);
    }
    cairo_scaled_font_destroy(turned);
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
        Utf8Run run;
        ToUtf8(text.text, run);
        std::lock_guard<std::mutex> fonts(FontLock());
        cairo_font_face_t* face = AcquireFontFace(text.font);
        // The restore drops the context's hold on the scaled font, inside the lock.
        cairo_save(cr);
        int32_t status = PaintLaidOut(cr, text, view, settings, face, run, size);
        cairo_restore(cr);
        cairo_font_face_destroy(face);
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
