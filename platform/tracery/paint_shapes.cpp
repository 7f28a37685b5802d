// Painting of single records: outlines in device space, pens, brushes
// (solid, hatched, two-colour blends) and stretched rasters.
#include "geometry.h"
#include "paint.h"
#include "store.h"
#include "tracery_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tracery {
namespace {

// cairo keeps coordinates in 24.8 fixed point; anything further out than
// this wraps around, so far-away points are pinned well outside any bitmap.
constexpr double kDeviceLimit = TRACERY_DEVICE_LIMIT;

// Each axis is pinned on its own, so a point far out on one axis keeps its other coordinate: with
// limit L, (3L, 5) becomes (L, 5). A line to such a point therefore changes its slope a little.
double Pin(double value) {
    // Negated on purpose: comparisons with NaN are false, so a plain "value <= -kDeviceLimit"
    // would let NaN slip through both tests and on to cairo.
    if (!(value > -kDeviceLimit)) return -kDeviceLimit;  // also NaN
    if (value > kDeviceLimit) return kDeviceLimit;
    return value;
}

// A pinned position in device pixels, kept apart from VectorPoint, which holds drawing units.
struct DevicePoint {
    double x, y;
};

// The path helpers below map their points here, so the flip of y and the pinning happen in one
// place. With scale 2 and origin (10, 100), drawing point (5, 20) lands on (20, 60).
DevicePoint ToDevice(const ViewMap& view, const VectorPoint& point) {
    return {Pin(view.X(point.x)), Pin(view.Y(point.y))};
}

void MoveTo(cairo_t* cr, const ViewMap& view, const VectorPoint& point) {
    DevicePoint p = ToDevice(view, point);
    cairo_move_to(cr, p.x, p.y);
}

void LineTo(cairo_t* cr, const ViewMap& view, const VectorPoint& point) {
    DevicePoint p = ToDevice(view, point);
    cairo_line_to(cr, p.x, p.y);
}

// Reads points[0] to points[2], two control points and the end point, so the caller must have
// checked that three are left. The segment starts at cairo's current point.
void CurveTo(cairo_t* cr, const ViewMap& view, const VectorPoint* points) {
    DevicePoint a = ToDevice(view, points[0]);
    DevicePoint b = ToDevice(view, points[1]);
    DevicePoint c = ToDevice(view, points[2]);
    cairo_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
}

// Answers 1 as soon as something was added, even for a single point, and 0 with the path untouched
// when there are no points.
int32_t AppendPolyline(cairo_t* cr, const ViewMap& view, const VectorPoint* points, uint32_t count, bool closed) {
    if (!points || count == 0) return 0;
    MoveTo(cr, view, points[0]);
    for (uint32_t i = 1; i < count; ++i) LineTo(cr, view, points[i]);
    if (closed) cairo_close_path(cr);
    return 1;
}

// A start point followed by whole cubic segments.
int32_t AppendCurves(cairo_t* cr, const ViewMap& view, const VectorPoint* points, uint32_t count, bool closed) {
    // Fewer than four points do not make one whole segment, so not even the start point is added.
    if (!points || count < 4) return 0;
    MoveTo(cr, view, points[0]);
    // Left-over points that do not fill a segment are dropped: of 9 points, 1-3 and 4-6 make
    // curves, while 7 and 8 are ignored because 7 + 2 < 9 fails.
    for (uint32_t i = 1; i + 2 < count; i += 3) CurveTo(cr, view, points + i);
    if (closed) cairo_close_path(cr);
    return 1;
}

// Points with GDI point types: move, line, three curve points, close bit.
int32_t AppendTyped(cairo_t* cr, const ViewMap& view, const VectorPoint* points, const uint8_t* types,
                    size_t count) {
    if (!points || !types || count == 0) return 0;
    for (size_t i = 0; i < count; ++i) {
        // The close bit belongs to the last point of a segment; for a curve this is replaced below
        // by the type of its third point.
        uint8_t last = types[i];
        switch (types[i] & TRACERY_PT_MOVETO) {
        case TRACERY_PT_MOVETO:
            MoveTo(cr, view, points[i]);
            break;
        case TRACERY_PT_LINETO:
            LineTo(cr, view, points[i]);
            break;
        case TRACERY_PT_BEZIERTO:
            // What was added before the broken curve stays in the path and is still painted, hence
            // 1 and not 0.
            if (i + 2 >= count) return 1;  // an unfinished curve ends the figure
            CurveTo(cr, view, points + i);
            // Together with the loop's own step this passes all three curve points.
            i += 2;
            last = types[i];
            break;
        default:
            // Goes on to the next point, past the close test as well, so a point of unknown type
            // has no effect at all.
            continue;
        }
        if (last & TRACERY_PT_CLOSE) cairo_close_path(cr);
    }
    return 1;
}

int32_t AppendEllipse(cairo_t* cr, const ViewMap& view, const VectorPoint& centre, double rx, double ry) {
    const double deviceRx = std::fabs(rx) * view.scale;
    const double deviceRy = std::fabs(ry) * view.scale;
    // The negated tests also turn away NaN. An oversized ellipse is left out whole, since pinning
    // its radii would change its shape.
    if (!(deviceRx > 0) || !(deviceRy > 0) || deviceRx > kDeviceLimit || deviceRy > kDeviceLimit) return 0;
    DevicePoint c = ToDevice(view, centre);
    // cairo transforms path points as they are added, so a unit circle under a moved and scaled
    // matrix becomes the ellipse in device space. The matrix must be back before any stroke, or
    // the pen would be stretched with it.
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, deviceRx, deviceRy);
    // Without a new sub-path cairo_arc would draw a line from the current point to the start of
    // the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_set_matrix(cr, &saved);
    return 1;
}

int32_t AppendBuiltOutline(cairo_t* cr, const ViewMap& view, const ObjectHeader* record) {
    return Guarded([&] {
        OutlineBuilder outline;
        int32_t status = BuildOutline(record, outline);
        // A record whose outline cannot be built counts as having none, so PaintRecord skips it
        // without an error; other failures are passed on to the caller.
        if (status != kOk) return status == kBadRecord ? 0 : status;
        return AppendTyped(cr, view, outline.points.data(), outline.types.data(), outline.points.size());
    });
}

// ---- Pens ----

// Dash patterns in units of the pen's device width (at least kMinDashUnit),
// as lengths that are seen: the caps are taken out of the dashes below, so
// a pattern looks the same whatever its caps.
struct DashPattern {
    // Even entries are dashes and odd ones gaps, the order cairo expects.
    double lengths[6];
    // Number of entries in use; 0 means an unbroken line.
    int count;
};
// Indexed by the pen's style bits, so the order of the rows must follow the style values.
constexpr DashPattern kDashPatterns[] = {
    {{0}, 0},                     // solid
    {{3, 1}, 2},                  // dash
    {{1, 1}, 2},                  // dot
    {{3, 1, 1, 1}, 4},            // dash dot
    {{3, 1, 1, 1, 1, 1}, 6},      // dash dot dot
};
// IsDrawnPen lets through styles below TRACERY_PEN_NULL, so this equality keeps StrokeWithPen's
// index inside the table.
static_assert(sizeof(kDashPatterns) / sizeof(kDashPatterns[0]) == TRACERY_PEN_NULL,
              "one dash pattern per drawn pen style");
// Keeps the patterns of thin pens readable: a one-pixel pen's 3:1 dash shows as 9 pixels on and 3
// off instead of 3 and 1.
constexpr double kMinDashUnit = 3.0;
// A dash that is all cap: cairo leaves out the caps of a dash of length 0
// inside a pattern, so it keeps a trace of length.
constexpr double kShortestDash = 0.01;

// Values other than square and flat give round caps. StrokeWithPen also asks this function whether
// the dashes need correcting for caps.
cairo_line_cap_t CapOf(uint32_t style) {
    switch (style & TRACERY_PEN_CAP_MASK) {
    case TRACERY_PEN_CAP_SQUARE: return CAIRO_LINE_CAP_SQUARE;
    case TRACERY_PEN_CAP_FLAT: return CAIRO_LINE_CAP_BUTT;
    default: return CAIRO_LINE_CAP_ROUND;
    }
}

cairo_line_join_t JoinOf(uint32_t style) {
    switch (style & TRACERY_PEN_JOIN_MASK) {
    case TRACERY_PEN_JOIN_BEVEL: return CAIRO_LINE_JOIN_BEVEL;
    case TRACERY_PEN_JOIN_MITER: return CAIRO_LINE_JOIN_MITER;
    default: return CAIRO_LINE_JOIN_ROUND;
    }
}

// Covers the null style and every style value above it; StrokeWithPen relies on this before it
// looks up the dash pattern.
bool IsDrawnPen(const VectorPen& pen) { return (pen.style & TRACERY_PEN_STYLE_MASK) < TRACERY_PEN_NULL; }

// ---- Brushes ----

constexpr int kHatchTile = 8;

// Which pixels of the 8 x 8 tile a hatch sets.
bool HatchCovers(uint64_t hatch, int x, int y) {
    // The straight lines run through row 4 and column 4, one each per tile. The diagonals run from
    // corner to corner, so they continue unbroken into the next tile: after (7, 7) comes (0, 0) of
    // the tile below and to the right.
    const bool horizontal = y == kHatchTile / 2;
    const bool vertical = x == kHatchTile / 2;
    const bool forward = x == y;                    // top left to bottom right
    const bool backward = x == kHatchTile - 1 - y;  // bottom left to top right
    switch (hatch) {
    case TRACERY_HATCH_HORIZONTAL: return horizontal;
    case TRACERY_HATCH_VERTICAL: return vertical;
    case TRACERY_HATCH_FDIAGONAL: return forward;
    case TRACERY_HATCH_BDIAGONAL: return backward;
    case TRACERY_HATCH_CROSS: return horizontal || vertical;
    case TRACERY_HATCH_DIAGCROSS: return forward || backward;
    default: return false;
    }
}

bool SetHatchSource(cairo_t* cr, uint32_t colour, uint64_t hatch) {
    // An unknown hatch is refused here, so PaintRecord skips the fill and goes on to the outline.
    if (hatch > TRACERY_HATCH_DIAGCROSS) return false;
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kHatchTile, kHatchTile);
    if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        return false;
    }
    // cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards;
    // otherwise it may work from stale contents.
    cairo_surface_flush(tile);
    unsigned char* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    // Swaps red and blue, since the colour is 0x00BBGGRR and cairo's pixel is 0xAARRGGBB:
    // 0x00112233 becomes 0xFF332211. At full alpha the premultiplied value equals the plain one.
    const uint32_t pixel = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    for (int y = 0; y < kHatchTile; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        // Pixels off the hatch lines are fully transparent, so whatever was painted before shows
        // between them.
        for (int x = 0; x < kHatchTile; ++x) row[x] = HatchCovers(hatch, x, y) ? pixel : 0u;
    }
    cairo_surface_mark_dirty(tile);
    // The tile repeats in device space from the bitmap's corner, so hatches
    // of neighbouring objects line up.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern);
    // cr now holds its own reference to the pattern, and the pattern one to the tile, so dropping
    // both references here does not free what the fill still needs.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(tile);
    return true;
}

// Straight blends: where the first colour starts and the second ends, in the
// unit square of the object's box (x to the right, y down the screen).
struct BlendLine {
    double x0, y0, x1, y1;
};
// Indexed by the blend's pattern number, so the rows must keep their order.
constexpr BlendLine kStraightBlends[] = {
    {0, 0, 1, 0},  // 0 left to right
    {1, 0, 0, 0},  // 1 right to left
    {0, 0, 0, 1},  // 2 top to bottom
    {0, 1, 0, 0},  // 3 bottom to top
    {0, 0, 1, 1},  // 4 top left to bottom right
    {0, 1, 1, 0},  // 5 bottom left to top right
    {1, 0, 0, 1},  // 6 top right to bottom left
    {1, 1, 0, 0},  // 7 bottom right to top left
};
constexpr uint32_t kStraightBlendCount = sizeof(kStraightBlends) / sizeof(kStraightBlends[0]);
static_assert(kStraightBlendCount == 8, "eight straight blend directions");
// Blend whose first colour lies at the outside and whose second fills the middle.
constexpr uint32_t kRimBlend = 29;
// Blend that runs from the first colour in the middle to the second at the edges.
constexpr uint32_t kCentreBlend = 30;

void AddStop(cairo_pattern_t* pattern, double offset, uint32_t colour) {
    cairo_pattern_add_color_stop_rgb(pattern, offset, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                                     ((colour >> 16) & 0xFF) / 255.0);
}

// Patterns are built in the unit square and then stretched over the box, which turns the radial
// circles into ellipses. It answers true in every case, because an unknown pattern number falls
// back to a solid fill in the first colour.
bool SetBlendSource(cairo_t* cr, const VectorBrushBlend& blend, double x0, double y0, double x1, double y1) {
    cairo_pattern_t* pattern = nullptr;
    if (blend.pattern < kStraightBlendCount) {
        const BlendLine& line = kStraightBlends[blend.pattern];
        pattern = cairo_pattern_create_linear(line.x0, line.y0, line.x1, line.y1);
        AddStop(pattern, 0, blend.firstColor);
        AddStop(pattern, 1, blend.secondColor);
    } else if (blend.pattern == kCentreBlend) {
        // Radius 0.5 reaches the middle of each side of the box; the corners lie further out and
        // take the second colour through the padding set below.
        pattern = cairo_pattern_create_radial(0.5, 0.5, 0, 0.5, 0.5, 0.5);
        AddStop(pattern, 0, blend.firstColor);
        AddStop(pattern, 1, blend.secondColor);
    } else if (blend.pattern == kRimBlend) {
        // Out to the box's corners; the second colour fills the ellipse
        // inscribed in the box.
        const double cornerRadius = std::sqrt(0.5);
        pattern = cairo_pattern_create_radial(0.5, 0.5, 0, 0.5, 0.5, cornerRadius);
        AddStop(pattern, 0, blend.secondColor);
        // The corners are sqrt(0.5), about 0.707, from the centre and the ellipse is at 0.5, so
        // this stop sits at 0.5 / 0.707, about 0.707. Up to it both stops have the second colour;
        // only beyond it does the blend begin.
        AddStop(pattern, 0.5 / cornerRadius, blend.secondColor);
        AddStop(pattern, 1, blend.firstColor);
    } else {
        SetSourceColour(cr, blend.firstColor);
        return true;
    }
    // The path of a straight horizontal or vertical figure has a box without height or width; 1
    // stands in so that the matrix below does not divide by zero.
    const double width = x1 - x0 > 1e-9 ? x1 - x0 : 1.0;
    const double height = y1 - y0 > 1e-9 ? y1 - y0 : 1.0;
    cairo_matrix_t toUnit;
    // A cairo pattern matrix leads from user space to the pattern, not the other way. For a box
    // from x = 100 to 300, x = 200 gives 200 / 200 - 100 / 200 = 0.5, the middle of the unit
    // square.
    cairo_matrix_init(&toUnit, 1.0 / width, 0, 0, 1.0 / height, -x0 / width, -y0 / height);
    cairo_pattern_set_matrix(pattern, &toUnit);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    return true;
}

// ---- Rasters ----

uint32_t Premultiplied(uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha) {
    // Adding 127 rounds to the nearest value: channel 10 at alpha 200 is 7.84 and gives 2127 / 255
    // = 8, where plain division would give 7.
    auto scale = [alpha](uint8_t channel) { return (uint32_t{channel} * alpha + 127) / 255; };
    return (uint32_t{alpha} << 24) | (scale(red) << 16) | (scale(green) << 8) | scale(blue);
}

uint32_t Opaque(uint8_t blue, uint8_t green, uint8_t red) {
    return 0xFF000000u | (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
}

// DecodeBitmap and IndexedPixel do no checks of their own on depth or row length, so a bitmap has
// to pass here first.
bool IsPaintableBitmap(const BitmapHandle& bitmap) {
    if (!bitmap.pixels || bitmap.width == 0 || bitmap.height == 0) return false;
    if (bitmap.width > BASALT_BITMAP_MAX_SIDE || bitmap.height > BASALT_BITMAP_MAX_SIDE) return false;
    const uint32_t bits = bitmap.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // The least row length, rounded up to whole 32-bit words: 10 pixels of 24 bits are 240 bits,
    // so 8 words or 32 bytes. Longer rows are accepted, as decoding steps by bytesPerRow. The
    // 64-bit product cannot wrap.
    const uint64_t stride = (uint64_t{bitmap.width} * bits + 31) / 32 * 4;
    return bitmap.bytesPerRow >= stride;
}

uint32_t IndexedPixel(const BitmapHandle& bitmap, const uint8_t* row, uint32_t x) {
    const uint32_t bits = bitmap.bitsPerPixel;
    const uint32_t perByte = 8 / bits;
    // For 4 bits and x = 5, perByte is 2, the byte is row[2] and the shift is (2 - 1 - 1) * 4 = 0,
    // the low half. An even x takes the high half.
    const uint32_t shift = (perByte - 1 - x % perByte) * bits;  // most significant bits first
    const uint32_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
    // An index without a palette entry paints black instead of reading past the palette.
    if (!bitmap.palette || index >= bitmap.paletteCount) return Opaque(0, 0, 0);
    const BasaltRgbQuad& entry = bitmap.palette[index];
    return Opaque(entry.blue, entry.green, entry.red);
}

// cairo's image surfaces hold fewer pixels a side than the largest bitmap;
// a longer bitmap is read with every second (or n-th) pixel.
constexpr uint32_t kMaxImageSide = 16384;

// The sampling distance in source pixels and the size of the image that results from it.
struct Decoded {
    uint32_t step, width, height;
};

// Both divisions round up. A side of 20001 gives step 2 and 10001 samples, the last at 10000 * 2 =
// 20000, still inside the bitmap. Sides up to kMaxImageSide keep step 1, and both axes share the
// step.
Decoded DecodedSize(const BitmapHandle& bitmap) {
    const uint32_t longest = std::max(bitmap.width, bitmap.height);
    const uint32_t step = (longest + kMaxImageSide - 1) / kMaxImageSide;
    return {step, (bitmap.width + step - 1) / step, (bitmap.height + step - 1) / step};
}

// The bitmap as cairo's premultiplied 32-bit pixels.
void DecodeBitmap(const BitmapHandle& bitmap, bool useAlpha, const Decoded& size, uint32_t* out) {
    for (uint32_t decodedY = 0; decodedY < size.height; ++decodedY) {
        // Starting the product with size_t keeps the row offset from wrapping in 32 bits for large
        // bitmaps.
        const uint8_t* row = bitmap.pixels + size_t{decodedY} * size.step * bitmap.bytesPerRow;
        uint32_t* target = out + size_t{decodedY} * size.width;
        for (uint32_t decodedX = 0; decodedX < size.width; ++decodedX) {
            const uint32_t x = decodedX * size.step;
            uint32_t& pixel = target[decodedX];
            switch (bitmap.bitsPerPixel) {
            case 32: {
                const uint8_t* p = row + 4 * x;
                // Without useAlpha the fourth byte is ignored, so a bitmap that leaves it at 0
                // does not vanish.
                pixel = useAlpha ? Premultiplied(p[0], p[1], p[2], p[3]) : Opaque(p[0], p[1], p[2]);
                break;
            }
            case 24: {
                const uint8_t* p = row + 3 * x;
                pixel = Opaque(p[0], p[1], p[2]);
                break;
            }
            case 16: {
                // Put together byte by byte, low byte first, so the result does not depend on the
                // machine's byte order or on alignment.
                const uint32_t value = row[2 * x] | (uint32_t{row[2 * x + 1]} << 8);
                const uint32_t r = value >> 11, g = (value >> 5) & 0x3F, b = value & 0x1F;
                // The top bits are repeated below to spread 5 or 6 bits over the full range: 31
                // becomes 248 | 7 = 255 and 0 stays 0. A plain shift would leave white at 248.
                pixel = Opaque(static_cast<uint8_t>((b << 3) | (b >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                                   static_cast<uint8_t>((r << 3) | (r >> 2)));
                break;
            }
            default:
                // Depths 1, 4 and 8; IsPaintableBitmap has turned away everything else.
                pixel = IndexedPixel(bitmap, row, x);
            }
        }
    }
}

int32_t PaintRaster(cairo_t* cr, const RasterObject& raster, const ViewMap& view, const PaintSettings& settings) {
    const BitmapHandle& bitmap = raster.bitmap;
    // A bitmap that cannot be painted is skipped and not reported as an error.
    if (!IsPaintableBitmap(bitmap)) return kOk;
    VectorPoint corners[4];
    RasterCorners(raster, corners);
    DevicePoint d[4];
    for (int i = 0; i < 4; ++i) d[i] = ToDevice(view, corners[i]);
    const Decoded size = DecodedSize(bitmap);
    const double w = size.width, h = size.height;
    cairo_matrix_t imageToDevice;
    // Image x runs from corner 0 to corner 1 and image y from corner 0 to corner 3, so turned or
    // mirrored rasters need no special case. Dividing by the decoded size makes a thinned bitmap
    // still fill its rectangle: 100 samples over 200 pixels give 2 pixels each.
    cairo_matrix_init(&imageToDevice, (d[1].x - d[0].x) / w, (d[1].y - d[0].y) / w, (d[3].x - d[0].x) / h,
                      (d[3].y - d[0].y) / h, d[0].x, d[0].y);
    cairo_matrix_t deviceToImage = imageToDevice;
    if (cairo_matrix_invert(&deviceToImage) != CAIRO_STATUS_SUCCESS) return kOk;  // a flat rectangle

    auto* pixels = static_cast<uint32_t*>(BASALT_ALLOC_PIXELS(size_t{size.width} * size.height, sizeof(uint32_t)));
    if (!pixels) return kNoMemory;
    DecodeBitmap(bitmap, (raster.header.flags & TRACERY_FLAG_RASTER_32) != 0, size, pixels);
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32,
                                            static_cast<int>(size.width), static_cast<int>(size.height),
                                            static_cast<int>(size.width * 4));
    int32_t status = kOk;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
        cairo_pattern_set_matrix(pattern, &deviceToImage);
        // Padding keeps the rectangle's edges crisp; the fill below bounds it.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // Smooth scaling follows the antialias setting; without it each device pixel takes the
        // nearest sample unmixed.
        cairo_pattern_set_filter(pattern, settings.antialias ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_set_source(cr, pattern);
        cairo_move_to(cr, d[0].x, d[0].y);
        for (int i = 1; i < 4; ++i) cairo_line_to(cr, d[i].x, d[i].y);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    } else {
        status = kNoMemory;
    }
    cairo_surface_destroy(image);
    BASALT_FREE(pixels);
    return status;
}

int32_t PaintPoint(cairo_t* cr, const PointObject& point, const ViewMap& view) {
    if (!IsDrawnPen(point.pen)) return kOk;
    DevicePoint p = ToDevice(view, point.point);
    // The pen's width is the dot's diameter, at least one pixel so that a point stays visible at
    // small scales.
    const double diameter = std::fmax(point.pen.width * view.scale, 1.0);
    SetSourceColour(cr, point.pen.color);
    // Dropping the old path also drops the current point, from which cairo_arc would otherwise
    // draw a line to the circle.
    cairo_new_path(cr);
    cairo_arc(cr, p.x, p.y, diameter / 2, 0, 2 * M_PI);
    cairo_fill(cr);
    return kOk;
}

// The cast checks nothing, so the caller must have matched the record's kind to T first.
template <typename T>
const T& As(const ObjectHeader* record) {
    return *reinterpret_cast<const T*>(record);
}

template <typename T>
T FieldAt(const ObjectHeader* record, int32_t offset) {
    T value;
    // Copying the bytes works for any offset, even one that is not aligned for T.
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(record) + offset, sizeof(value));
    return value;
}

// The points a record's outline is built from; 0 for kinds of fixed size.
uint32_t PointCount(const ObjectHeader* record) {
    switch (record->kind) {
    case PolylineObjectKind: return As<PolylineObject>(record).count;
    case PolygonObjectKind: return As<PolygonObject>(record).count;
    case BezierObjectKind:
    case PolyBezierObjectKind:
    case ClosedPolyBezierObjectKind: return As<PolyBezierObject>(record).count;
    case PathObjectKind: return As<PathObject>(record).count;
    default: return 0;
    }
}

}  // namespace

int32_t AppendRecordPath(cairo_t* cr, const ObjectHeader* record, const ViewMap& view) {
    // Checked before anything is added, so a refused record leaves the path as it was. Exactly the
    // limit is still accepted.
    if (PointCount(record) > TRACERY_MOST_PAINTED_POINTS) return TRACERY_STATUS_TOO_MANY_POINTS;
    switch (record->kind) {
    case LineObjectKind: {
        const auto& line = As<LineObject>(record);
        MoveTo(cr, view, line.start);
        LineTo(cr, view, line.end);
        return 1;
    }
    case RectObjectKind: {
        const auto& rect = As<RectObject>(record);
        // Starts with each given corner twice, then swaps in the other x: first (0, 0) and
        // opposite (4, 3) give (0, 0), (4, 0), (4, 3), (0, 3).
        VectorPoint corners[4] = {rect.first, rect.first, rect.opposite, rect.opposite};
        corners[1].x = rect.opposite.x;
        corners[3].x = rect.first.x;
        return AppendPolyline(cr, view, corners, 4, true);
    }
    case PolylineObjectKind: {
        const auto& polyline = As<PolylineObject>(record);
        return AppendPolyline(cr, view, polyline.points, polyline.count, false);
    }
    case PolygonObjectKind: {
        const auto& polygon = As<PolygonObject>(record);
        return AppendPolyline(cr, view, polygon.points, polygon.count, true);
    }
    case BezierObjectKind:
    case PolyBezierObjectKind:
    case ClosedPolyBezierObjectKind: {
        const auto& curves = As<PolyBezierObject>(record);
        return AppendCurves(cr, view, curves.points, curves.count, record->kind == ClosedPolyBezierObjectKind);
    }
    case EllipseObjectKind: {
        const auto& ellipse = As<EllipseObject>(record);
        return AppendEllipse(cr, view, ellipse.centre, ellipse.radiusX, ellipse.radiusY);
    }
    case CircleObjectKind: {
        const auto& circle = As<CircleObject>(record);
        return AppendEllipse(cr, view, circle.centre, circle.radius, circle.radius);
    }
    case PathObjectKind: {
        const auto& path = As<PathObject>(record);
        return AppendTyped(cr, view, path.points, path.types, path.count);
    }
    case OpenArcObjectKind:
    case ArcObjectKind:
    case ChordObjectKind:
    case PieObjectKind:
        return AppendBuiltOutline(cr, view, record);
    default:
        return 0;
    }
}

bool StrokeWithPen(cairo_t* cr, const VectorPen& pen, const ViewMap& view, int64_t colourOverride) {
    if (!IsDrawnPen(pen)) return false;
    // A width of 0 or less is a one-pixel line, whatever the scale.
    const double width = pen.width > 0 ? pen.width * view.scale : 1.0;
    // Catches a pen that a zero or NaN scale leaves without a usable width, and one too wide for
    // cairo's coordinates. Nothing is stroked then.
    if (!(width > 0) || width > kDeviceLimit) return false;
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CapOf(pen.style));
    cairo_set_line_join(cr, JoinOf(pen.style));
    const DashPattern& pattern = kDashPatterns[pen.style & TRACERY_PEN_STYLE_MASK];
    if (pattern.count > 0) {
        // Patterns grow with the pen once it is wider than kMinDashUnit pixels.
        const double unit = std::fmax(width, kMinDashUnit);
        const bool capped = CapOf(pen.style) != CAIRO_LINE_CAP_BUTT;
        double dashes[6];
        for (int i = 0; i < pattern.count; ++i) {
            const double seen = pattern.lengths[i] * unit;
            // Caps reach half the width past both ends of every dash.
            const bool on = i % 2 == 0;
            // For a 4-pixel round pen, the 3:1 dash should show 12 on and 4 off. It is set as 8
            // and 8, and caps of 2 pixels at each end make up the rest. A dot comes out as 4 - 4 =
            // 0 and is raised to kShortestDash.
            dashes[i] = capped ? (on ? std::fmax(seen - width, kShortestDash) : seen + width) : seen;
        }
        cairo_set_dash(cr, dashes, pattern.count, 0);
    } else {
        // The dash setting stays in cr from one stroke to the next, so a solid pen has to clear
        // it.
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    // The override is 64 bits wide so that every 32-bit colour, black included, differs from the
    // negative "none".
    SetSourceColour(cr, colourOverride >= 0 ? static_cast<uint32_t>(colourOverride) : pen.color);
    cairo_stroke_preserve(cr);
    return true;
}

bool SetBrushSource(cairo_t* cr, const VectorBrush& brush, double x0, double y0, double x1, double y1) {
    // The size field tells which form of brush is held, so it must be tested before either blend
    // or plain is read.
    if (brush.size == TRACERY_BRUSH_BLEND_SIZE) return SetBlendSource(cr, brush.blend, x0, y0, x1, y1);
    if (brush.size != TRACERY_BRUSH_PLAIN_SIZE) return false;
    switch (brush.plain.style) {
    case TRACERY_BRUSH_SOLID:
        SetSourceColour(cr, brush.plain.color);
        return true;
    case TRACERY_BRUSH_HATCHED:
        return SetHatchSource(cr, brush.plain.color, brush.plain.hatch);
    default:
        return false;
    }
}

int32_t PaintRecord(cairo_t* cr, const ObjectHeader* record, const ViewMap& view, const PaintSettings& settings,
                    uint32_t fillRule) {
    switch (record->kind) {
    case PointObjectKind: return PaintPoint(cr, As<PointObject>(record), view);
    case TextObjectKind: return PaintText(cr, As<TextObject>(record), view, settings);
    case RasterObjectKind: return PaintRaster(cr, As<RasterObject>(record), view, settings);
    case GroupInstanceObjectKind: return kOk;  // the walk visits the group's objects instead
    default: break;
    }
    cairo_new_path(cr);
    int32_t status = AppendRecordPath(cr, record, view);
    if (status != 1) {
        // Leaves no partial path behind for the next painter. A status of 0 just means nothing to
        // draw and counts as success.
        cairo_new_path(cr);
        return status < 0 ? status : kOk;
    }
    const int32_t brushAt = BrushOffset(record->kind);
    if (brushAt >= 0) {
        const auto brush = FieldAt<VectorBrush>(record, brushAt);
        double x0, y0, x1, y1;
        // With cairo's matrix at the identity these extents are device pixels, as SetBrushSource
        // expects. They leave out the pen's width, so a blend spans the outline itself.
        cairo_path_extents(cr, &x0, &y0, &x1, &y1);
        if (SetBrushSource(cr, brush, x0, y0, x1, y1)) {
            const uint32_t rule =
                record->kind == PolygonObjectKind ? As<PolygonObject>(record).fillMode : fillRule;
            const bool evenOdd = rule == TRACERY_FILL_EVENODD;
            cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            // Keeps the path for the pen, which goes on after the fill so that the inner half of
            // the line is not covered.
            cairo_fill_preserve(cr);
        }
    }
    const int32_t penAt = PenOffset(record->kind);
    // A null pen is no error, so the answer is not looked at.
    if (penAt >= 0) StrokeWithPen(cr, FieldAt<VectorPen>(record, penAt), view);
    cairo_new_path(cr);
    return kOk;
}

}  // namespace tracery
