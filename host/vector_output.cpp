/*
 * Paints one drawing through cairo as a PDF or SVG page collected in a byte vector. Drawing and
 * background are laid out in pixels, and a single scale turns them into points for PDF. The vector
 * holds a complete document only when the function returns true.
 */
#include "vector_output.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

namespace svgflt_host {
namespace {

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool PaintVectorPicture(const VectorHandle* drawing, PictureFormat format, double width, double height, double dpi,
                        const Background& background, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    // At 96 dpi a PDF page 800 pixels wide becomes 800 * 0.75 = 600 points. A dpi of 0 or less
    // keeps one point per pixel.
    const double pointsPerPixel = format == PictureFormat::kPdf && dpi > 0 ? 72.0 / dpi : 1.0;
    cairo_surface_t* surface = nullptr;
    if (format == PictureFormat::kPdf) {
        surface = cairo_pdf_surface_create_for_stream(Append, out, width * pointsPerPixel, height * pointsPerPixel);
    } else {
        surface = cairo_svg_surface_create_for_stream(Append, out, width, height);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
            cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
    }
    // A surface that failed to open still gives a context, one in an error state that draws
    // nothing; the status check after finishing reports it.
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pointsPerPixel, pointsPerPixel);
    if (background.set) {
        const uint32_t bgr = background.bgr;
        // Red is the low byte: 0x0080FF gives red 1.0, green about 0.5 and blue 0.
        cairo_set_source_rgb(cr, (bgr & 0xFF) / 255.0, ((bgr >> 8) & 0xFF) / 255.0, ((bgr >> 16) & 0xFF) / 255.0);
        cairo_paint(cr);
    }
    int32_t status = TraceryPaintCairo(cr, drawing, width, height);
    cairo_destroy(cr);
    // Finishing sends the remaining bytes through Append, so the status is read after it and
    // before the surface is destroyed.
    cairo_surface_finish(surface);
    const bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (status != 1 || !finished) {
        *error = "the drawing cannot be painted as " + std::string(format == PictureFormat::kPdf ? "PDF" : "SVG") +
                 " (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

}  // namespace svgflt_host
