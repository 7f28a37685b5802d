// TraceryPaint and TracerySetPan: the drawing's view, the background, the
// walk over the drawn objects and the clip region the clip members build.
//
// Painting option (VectorHandle offset 588): bit 0 set paints without
// anti-aliasing (shapes, text and stretched rasters alike), for pixel-exact
// output; other bits are ignored.
#include "basalt_threads.hpp"
#include "paint.h"
#include "store.h"
#include "tracery_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tracery {
namespace {

constexpr uint32_t kNoAntialiasOption = 0x1u;
// A 24-bit bitmap is painted through a 32-bit tile of at most this size, so
// the extra memory stays bounded however large the bitmap is.
constexpr size_t kMaxBandBytes = size_t{32} << 20;
// cairo's image surfaces stop short of the largest bitmap side.
constexpr size_t kMaxTileSide = 16384;
// Painting on several threads splits a tile into bands of this many rows,
// handed out one at a time so that a band crowded with objects does not
// hold up the rest.
constexpr size_t kBandRows = 64;

struct DeviceBox {
    double left, top, right, bottom;
};

// Past its bounds a stroke reaches at most half the miter limit (cairo's 10)
// times its width, and anti-aliasing one more pixel.
constexpr double kMiterReach = 5.0;
constexpr double kEdgePixels = 2.0;

// Where each drawn object can leave paint, in device pixels of the whole
// picture, in the order the walk visits them; objects whose box misses a
// tile are not painted into it.
struct CullBox {
    DeviceBox box;
    bool always;  // text (measured only by painting it), or bounds that could not be had
};
using CullBoxes = Vec<CullBox>;

// The extent mapped into the view rectangle: one scale for both axes,
// centred, y turned down, then shifted by the pan. False when there is
// nothing to map.
bool DefaultView(const VectorHandle& drawing, ViewMap* view) {
    const double extentWidth = drawing.extentMax.x - drawing.extentMin.x;
    const double extentHeight = drawing.extentMax.y - drawing.extentMin.y;
    const double viewWidth = static_cast<double>(drawing.viewRight) - drawing.viewLeft;
    const double viewHeight = static_cast<double>(drawing.viewBottom) - drawing.viewTop;
    if (!std::isfinite(extentWidth) || !std::isfinite(extentHeight)) return false;
    if (!(viewWidth > 0) || !(viewHeight > 0)) return false;
    const bool wide = extentWidth > 0, tall = extentHeight > 0;
    double scale;
    if (wide && tall) scale = std::fmin(viewWidth / extentWidth, viewHeight / extentHeight);
    else if (wide) scale = viewWidth / extentWidth;
    else if (tall) scale = viewHeight / extentHeight;
    else return false;
    if (!std::isfinite(scale) || !(scale > 0)) return false;
    view->scale = scale;
    view->originX = drawing.viewLeft + (viewWidth - extentWidth * scale) / 2 - drawing.extentMin.x * scale +
                    drawing.pan.x;
    view->originY = drawing.viewTop + (viewHeight - extentHeight * scale) / 2 + drawing.extentMax.y * scale +
                    drawing.pan.y;
    return true;
}

// The region the clip members build: the union of their outlines. One
// member clips through cairo directly; several are rendered into a mask.
struct ClipRegion {
    Vec<cairo_path_t*> members;
    cairo_surface_t* mask = nullptr;
    double left = 0, top = 0, right = 0, bottom = 0;  // union of the members' extents

    void DropMask() {
        if (mask) cairo_surface_destroy(mask);
        mask = nullptr;
    }
    void Clear() {
        for (cairo_path_t* path : members) cairo_path_destroy(path);
        members.clear();
        DropMask();
    }
};

struct PaintWalk {
    cairo_t* cr;
    ViewMap view;
    PaintSettings settings;
    int bandWidth, bandHeight;
    ClipRegion clip;
    const CullBoxes* cull = nullptr;  // null: every object is painted
    size_t visited = 0;               // objects visited so far, the index into cull
    DeviceBox target{};               // the tile in device pixels of the whole picture
};

int32_t AddClipMember(PaintWalk& walk, const DrawnObject& object) {
    cairo_t* cr = walk.cr;
    cairo_new_path(cr);
    int32_t status = AppendRecordPath(cr, object.record, walk.view);
    if (status < 0) return status;
    // An empty member ends clipping; under the replace mode a member starts
    // a new region, under the add mode it joins the one being built.
    if (status == 0 || object.clipMode != TRACERY_CLIP_ADD) walk.clip.Clear();
    if (status == 0) {
        cairo_new_path(cr);
        return kOk;
    }
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    if (path->status != CAIRO_STATUS_SUCCESS) {
        cairo_path_destroy(path);
        return kNoMemory;
    }
    ClipRegion& clip = walk.clip;
    int32_t added = Guarded([&] {
        clip.members.push_back(path);
        return kOk;
    });
    if (added != kOk) {
        cairo_path_destroy(path);
        return added;
    }
    if (clip.members.size() == 1) {
        clip.left = x0, clip.top = y0, clip.right = x1, clip.bottom = y1;
    } else {
        clip.left = std::fmin(clip.left, x0), clip.top = std::fmin(clip.top, y0);
        clip.right = std::fmax(clip.right, x1), clip.bottom = std::fmax(clip.bottom, y1);
    }
    clip.DropMask();
    return kOk;
}

int32_t BuildMask(PaintWalk& walk) {
    ClipRegion& clip = walk.clip;
    clip.mask = cairo_image_surface_create(CAIRO_FORMAT_A8, walk.bandWidth, walk.bandHeight);
    if (cairo_surface_status(clip.mask) != CAIRO_STATUS_SUCCESS) {
        clip.DropMask();
        return kNoMemory;
    }
    cairo_t* maskCr = cairo_create(clip.mask);
    cairo_set_antialias(maskCr, walk.settings.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(maskCr, 0, 0, 0, 1);
    for (cairo_path_t* path : clip.members) {
        cairo_new_path(maskCr);
        cairo_append_path(maskCr, path);
        cairo_fill(maskCr);
    }
    const bool ok = cairo_status(maskCr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(maskCr);
    if (!ok) {
        clip.DropMask();
        return kNoMemory;
    }
    return kOk;
}

int32_t PaintClipped(PaintWalk& walk, const DrawnObject& object) {
    cairo_t* cr = walk.cr;
    ClipRegion& clip = walk.clip;
    const ObjectHeader* record = object.record;
    if (clip.members.empty()) return PaintRecord(cr, record, walk.view, walk.settings, object.fillRule);
    cairo_save(cr);
    int32_t status;
    if (clip.members.size() == 1) {
        cairo_new_path(cr);
        cairo_append_path(cr, clip.members[0]);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
        status = PaintRecord(cr, record, walk.view, walk.settings, object.fillRule);
    } else {
        status = clip.mask ? kOk : BuildMask(walk);
        if (status == kOk) {
            cairo_rectangle(cr, std::floor(clip.left), std::floor(clip.top), std::ceil(clip.right) - std::floor(clip.left),
                            std::ceil(clip.bottom) - std::floor(clip.top));
            cairo_clip(cr);
            cairo_push_group(cr);
            status = PaintRecord(cr, record, walk.view, walk.settings, object.fillRule);
            cairo_pop_group_to_source(cr);
            cairo_mask_surface(cr, clip.mask, 0, 0);
        }
    }
    cairo_restore(cr);
    return status;
}

bool MissesTarget(const PaintWalk& walk, size_t index) {
    if (!walk.cull || index >= walk.cull->size()) return false;
    const CullBox& cull = (*walk.cull)[index];
    if (cull.always) return false;
    return cull.box.right < walk.target.left || cull.box.left > walk.target.right ||
           cull.box.bottom < walk.target.top || cull.box.top > walk.target.bottom;
}

int32_t VisitForPaint(const DrawnObject& object, void* user) {
    auto& walk = *static_cast<PaintWalk*>(user);
    const size_t index = walk.visited++;
    if (object.record->flags & TRACERY_FLAG_CLIP_MEMBER) return AddClipMember(walk, object);
    if (object.record->flags & TRACERY_FLAG_HIDDEN) return kOk;
    if (MissesTarget(walk, index)) return kOk;
    int32_t status = PaintClipped(walk, object);
    if (status == kOk && cairo_status(walk.cr) == CAIRO_STATUS_NO_MEMORY) status = kNoMemory;
    return status;
}

// The device box of one drawn object, widened by what its pen and the
// anti-aliasing may reach.
struct CullWalk {
    ViewMap view;
    CullBoxes* boxes;
};

int32_t AddCullBox(const DrawnObject& object, void* user) {
    auto& walk = *static_cast<CullWalk*>(user);
    const ObjectHeader* record = object.record;
    CullBox cull{{0, 0, 0, 0}, true};
    VectorPoint min{}, max{};
    if (record->kind != TextObjectKind && !(record->flags & (TRACERY_FLAG_HIDDEN | TRACERY_FLAG_CLIP_MEMBER))) {
        const int32_t found = ObjectBounds(record, &min, &max);
        if (found == kNoMemory) return found;
        if (found == kOk && std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) &&
                   std::isfinite(max.y)) {
            double reach = kEdgePixels;
            const int32_t penAt = PenOffset(record->kind);
            if (penAt >= 0) {
                VectorPen pen;
                std::memcpy(&pen, reinterpret_cast<const uint8_t*>(record) + penAt, sizeof(pen));
                reach += kMiterReach * (pen.width > 0 ? pen.width * walk.view.scale : 1.0);
            }
            cull.always = false;
            cull.box = DeviceBox{walk.view.X(min.x) - reach, walk.view.Y(max.y) - reach, walk.view.X(max.x) + reach,
                                 walk.view.Y(min.y) + reach};
        }
    }
    return Guarded([&] {
        walk.boxes->push_back(cull);
        return kOk;
    });
}

int32_t CollectCullBoxes(const VectorHandle* drawing, const ViewMap& view, CullBoxes* boxes) {
    CullWalk walk{view, boxes};
    return WalkDrawnObjects(drawing, AddCullBox, &walk);
}

// Paints the background and the drawn objects into cr inside the box. The
// mask of several clip members covers the band (0, 0)-(bandWidth,
// bandHeight) of cr's device space.
int32_t PaintInBox(cairo_t* cr, const VectorHandle* drawing, const DeviceBox& box, bool mapped, const ViewMap& view,
                   int bandWidth, int bandHeight, const CullBoxes* cull = nullptr, DeviceBox target = {}) {
    PaintWalk walk{cr, view, PaintSettings{}, bandWidth, bandHeight, ClipRegion{}};
    walk.cull = cull;
    walk.target = target;
    walk.settings.antialias = !(drawing->paintOption & kNoAntialiasOption);
    cairo_save(cr);
    cairo_set_antialias(cr, walk.settings.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_clip(cr);
    if (drawing->backgroundSet) {
        SetSourceColour(cr, drawing->backgroundValue & 0xFFFFFFu);
        cairo_paint(cr);
    }
    int32_t status = mapped ? WalkDrawnObjects(drawing, VisitForPaint, &walk) : kOk;
    walk.clip.Clear();
    if (status == kOk && cairo_status(cr) == CAIRO_STATUS_NO_MEMORY) status = kNoMemory;
    cairo_restore(cr);
    return status;
}

// Paints rows [bandTop, bandBottom) of the tile of the bitmap whose top left
// pixel is (left, top), into a surface that holds exactly that tile. Every
// band sees the same device space as the whole tile, so a band holds the
// very pixels the whole tile would; only the clip and the culling narrow.
int32_t PaintTileRows(const VectorHandle* drawing, cairo_surface_t* surface, size_t left, size_t top,
                      size_t bandTop, size_t bandBottom, bool whole, bool mapped, const ViewMap& view,
                      const CullBoxes* cull) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return kNoMemory;
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        return kNoMemory;
    }
    ViewMap tileView = view;
    tileView.originX -= static_cast<double>(left);
    tileView.originY -= static_cast<double>(top);
    // Nothing lands outside the view rectangle.
    const DeviceBox box{static_cast<double>(drawing->viewLeft) - static_cast<double>(left),
                        static_cast<double>(drawing->viewTop) - static_cast<double>(top),
                        static_cast<double>(drawing->viewRight) - static_cast<double>(left),
                        static_cast<double>(drawing->viewBottom) - static_cast<double>(top)};
    const int tileWidth = cairo_image_surface_get_width(surface), tileHeight = cairo_image_surface_get_height(surface);
    const DeviceBox target{static_cast<double>(left), static_cast<double>(top + bandTop),
                           static_cast<double>(left) + tileWidth, static_cast<double>(top + bandBottom)};
    if (!whole) {
        cairo_rectangle(cr, 0, static_cast<double>(bandTop), tileWidth, static_cast<double>(bandBottom - bandTop));
        cairo_clip(cr);
    }
    int32_t status = PaintInBox(cr, drawing, box, mapped, tileView, tileWidth, tileHeight, cull, target);
    cairo_destroy(cr);
    return status;
}

// Whether the tile may be painted in bands: every object has a box to cull
// it by. Text is measured only by painting it and a clip member's mask
// spans the tile, so a band would repeat their whole work.
bool PaintsInBands(const CullBoxes* cull, unsigned threads, size_t tileHeight) {
    if (threads == 0 || !cull || tileHeight <= kBandRows) return false;
    for (const CullBox& box : *cull)
        if (box.always) return false;
    return true;
}

// Paints the tile held by the memory at pixels (format, width x height,
// stride bytes a row): whole on this thread (threads 0), or in bands on up
// to threads threads. A status below zero of any band is the answer.
int32_t PaintTile(const VectorHandle* drawing, uint8_t* pixels, cairo_format_t format, int width, int height,
                  int stride, size_t left, size_t top, bool mapped, const ViewMap& view, const CullBoxes* cull,
                  unsigned threads) {
    const size_t rows = static_cast<size_t>(height);
    if (!PaintsInBands(cull, threads, rows)) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, format, width, height, stride);
        const int32_t status = PaintTileRows(drawing, surface, left, top, 0, rows, true, mapped, view, cull);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return status;
    }
    const size_t bands = (rows + kBandRows - 1) / kBandRows;
    return basalt::EachPieceSideBySide(bands, threads, kOk, [&](size_t band) {
        // Each band its own surface over the shared memory: cairo objects
        // are not shared between threads, and the bands never overlap.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, format, width, height, stride);
        const size_t bandTop = band * kBandRows, bandBottom = std::min(rows, bandTop + kBandRows);
        const int32_t status = PaintTileRows(drawing, surface, left, top, bandTop, bandBottom, false, mapped, view, cull);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return status;
    });
}

void Premultiply(uint8_t* pixel) {
    const uint32_t alpha = pixel[3];
    for (int i = 0; i < 3; ++i) pixel[i] = static_cast<uint8_t>((pixel[i] * alpha + 127) / 255);
}

void Unpremultiply(uint8_t* pixel) {
    const uint32_t alpha = pixel[3];
    if (alpha == 0 || alpha == 255) return;
    for (int i = 0; i < 3; ++i) {
        uint32_t value = (pixel[i] * 255 + alpha / 2) / alpha;
        pixel[i] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
}

// A 32-bit bitmap is B, G, R, A, which is cairo's own byte order; only the
// premultiplication differs, so it is painted in place, tile by tile.
int32_t Paint32(const VectorHandle* drawing, BitmapHandle& bitmap, bool mapped, const ViewMap& view,
                const CullBoxes* cull, unsigned threads) {
    const size_t width = bitmap.width, height = bitmap.height, stride = bitmap.bytesPerRow;
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) Premultiply(bitmap.pixels + y * stride + 4 * x);
    int32_t status = kOk;
    for (size_t top = 0; top < height && status == kOk; top += kMaxTileSide) {
        for (size_t left = 0; left < width && status == kOk; left += kMaxTileSide) {
            status = PaintTile(drawing, bitmap.pixels + top * stride + 4 * left, CAIRO_FORMAT_ARGB32,
                               static_cast<int>(std::min(kMaxTileSide, width - left)),
                               static_cast<int>(std::min(kMaxTileSide, height - top)), static_cast<int>(stride), left,
                               top, mapped, view, cull, threads);
        }
    }
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) Unpremultiply(bitmap.pixels + y * stride + 4 * x);
    return status;
}

// A row of 24-bit pixels (blue, green, red) as cairo's opaque 32-bit ones,
// and back. Four pixels at a time are three words one way and four the
// other, which is what makes these copies cheap next to painting.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "cairo's pixel words hold blue in their first byte");

void WidenRow(const uint8_t* source, uint8_t* target, size_t columns) {
    size_t x = 0;
    for (; x + 4 <= columns; x += 4, source += 12, target += 16) {
        uint32_t a, b, c;
        std::memcpy(&a, source, 4);
        std::memcpy(&b, source + 4, 4);
        std::memcpy(&c, source + 8, 4);
        const uint32_t pixels[4] = {a | 0xFF000000u, (a >> 24) | (b << 8) | 0xFF000000u,
                                    (b >> 16) | (c << 16) | 0xFF000000u, (c >> 8) | 0xFF000000u};
        std::memcpy(target, pixels, 16);
    }
    for (; x < columns; ++x, source += 3, target += 4) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
        target[3] = 0xFF;
    }
}

// The same in place: the row's 24-bit pixels, at its start, become 32-bit
// ones filling four bytes a pixel. Going from the end, every group is read
// before anything is written where it lies.
void WidenRowInPlace(uint8_t* row, size_t columns) {
    const size_t grouped = columns / 4 * 4;
    for (size_t x = columns; x-- > grouped;) {
        const uint8_t blue = row[3 * x], green = row[3 * x + 1], red = row[3 * x + 2];
        row[4 * x] = blue;
        row[4 * x + 1] = green;
        row[4 * x + 2] = red;
        row[4 * x + 3] = 0xFF;
    }
    for (size_t x = grouped; x > 0;) {
        x -= 4;
        uint32_t a, b, c;
        std::memcpy(&a, row + 3 * x, 4);
        std::memcpy(&b, row + 3 * x + 4, 4);
        std::memcpy(&c, row + 3 * x + 8, 4);
        const uint32_t pixels[4] = {a | 0xFF000000u, (a >> 24) | (b << 8) | 0xFF000000u,
                                    (b >> 16) | (c << 16) | 0xFF000000u, (c >> 8) | 0xFF000000u};
        std::memcpy(row + 4 * x, pixels, 16);
    }
}

// Narrowing may also be in place (target == source): each group of four
// pixels is read before its twelve bytes are written, and they land below
// the next group.
void NarrowRow(const uint8_t* source, uint8_t* target, size_t columns) {
    size_t x = 0;
    for (; x + 4 <= columns; x += 4, source += 16, target += 12) {
        uint32_t p[4];
        std::memcpy(p, source, 16);
        const uint32_t words[3] = {(p[0] & 0xFFFFFFu) | (p[1] << 24), ((p[1] >> 8) & 0xFFFFu) | (p[2] << 16),
                                   ((p[2] >> 16) & 0xFFu) | (p[3] << 8)};
        std::memcpy(target, words, 12);
    }
    for (; x < columns; ++x, source += 4, target += 3) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
    }
}

// The tiles a 24-bit bitmap is painted in, row of tiles by row of tiles:
// whole rows of at most kMaxTileSide pixels, as many as fit in
// kMaxBandBytes at 32 bits a pixel. Both ways of painting one use the same
// tiles, and so paint the same pixels.
struct TileShape {
    size_t width, rows;
};

TileShape TileShape24(size_t width, size_t height) {
    const size_t tileWidth = std::min(width, kMaxTileSide);
    return {tileWidth, std::max<size_t>(1, std::min({kMaxBandBytes / (tileWidth * 4), kMaxTileSide, height}))};
}

template <typename EachTile>
int32_t ForEachTile24(size_t width, size_t height, EachTile tile) {
    const TileShape shape = TileShape24(width, height);
    int32_t status = kOk;
    for (size_t top = 0; top < height && status == kOk; top += shape.rows)
        for (size_t left = 0; left < width && status == kOk; left += shape.width)
            status = tile(left, top, std::min(shape.width, width - left), std::min(shape.rows, height - top));
    return status;
}

// A 24-bit bitmap whose rows have room for 32-bit pixels is widened and
// narrowed in place, each tile painted straight in the bitmap's memory.
int32_t Paint24InPlace(const VectorHandle* drawing, BitmapHandle& bitmap, bool mapped, const ViewMap& view,
                       const CullBoxes* cull, unsigned threads) {
    const size_t width = bitmap.width, height = bitmap.height, stride = bitmap.bytesPerRow;
    for (size_t y = 0; y < height; ++y) WidenRowInPlace(bitmap.pixels + y * stride, width);
    const int32_t status = ForEachTile24(width, height, [&](size_t left, size_t top, size_t columns, size_t rows) {
        return PaintTile(drawing, bitmap.pixels + top * stride + 4 * left, CAIRO_FORMAT_RGB24,
                         static_cast<int>(columns), static_cast<int>(rows), static_cast<int>(stride), left, top,
                         mapped, view, cull, threads);
    });
    // Narrowed whatever the answer: the bitmap stays a 24-bit one.
    for (size_t y = 0; y < height; ++y) NarrowRow(bitmap.pixels + y * stride, bitmap.pixels + y * stride, width);
    return status;
}

// Compact rows go through a tile of their own: copied in, painted, copied
// back. Rows of fewer than four pixels are compact even when their padding
// would hold the wide pixels, so their padding stays as it was.
int32_t Paint24(const VectorHandle* drawing, BitmapHandle& bitmap, bool mapped, const ViewMap& view,
                const CullBoxes* cull, unsigned threads) {
    if (bitmap.width >= 4 && bitmap.bytesPerRow >= uint64_t{bitmap.width} * 4)
        return Paint24InPlace(drawing, bitmap, mapped, view, cull, threads);
    const size_t width = bitmap.width, height = bitmap.height;
    const TileShape shape = TileShape24(width, height);
    const size_t tileStride = shape.width * 4;
    auto* tile = static_cast<uint8_t*>(BASALT_ALLOC_PIXELS(shape.rows, tileStride));
    if (!tile) return kNoMemory;
    const int32_t status = ForEachTile24(width, height, [&](size_t left, size_t top, size_t columns, size_t rows) {
        for (size_t y = 0; y < rows; ++y)
            WidenRow(bitmap.pixels + (top + y) * bitmap.bytesPerRow + 3 * left, tile + y * tileStride, columns);
        const int32_t painted = PaintTile(drawing, tile, CAIRO_FORMAT_RGB24, static_cast<int>(columns),
                                          static_cast<int>(rows), static_cast<int>(tileStride), left, top, mapped,
                                          view, cull, threads);
        for (size_t y = 0; y < rows && painted == kOk; ++y)
            NarrowRow(tile + y * tileStride, bitmap.pixels + (top + y) * bitmap.bytesPerRow + 3 * left, columns);
        return painted;
    });
    BASALT_FREE(tile);
    return status;
}

}  // namespace
}  // namespace tracery

using namespace tracery;

extern "C" {

TRACERY_API int32_t TracerySetPan(VectorHandle* drawing, const TraceryPan* pan) {
    if (!StoreOf(drawing) || !pan) return kMissingArgument;
    drawing->pan = *pan;
    return kOk;
}

TRACERY_API int32_t TraceryPaintCairo(struct _cairo* cr, const VectorHandle* drawing, double width, double height) {
    if (!cr || !StoreOf(drawing)) return kMissingArgument;
    if (!(width > 0) || !(height > 0) || !(width <= BASALT_BITMAP_MAX_SIDE) || !(height <= BASALT_BITMAP_MAX_SIDE))
        return kBadRecord;
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return kNoMemory;
    // The drawing's own view rectangle and pan belong to TraceryPaint; here
    // the view is the caller's box, so the drawing is only read.
    VectorHandle framed = *drawing;
    framed.viewLeft = 0;
    framed.viewTop = 0;
    framed.viewRight = static_cast<int32_t>(std::ceil(width));
    framed.viewBottom = static_cast<int32_t>(std::ceil(height));
    std::memset(&framed.pan, 0, sizeof(framed.pan));
    ViewMap view;
    const bool mapped = DefaultView(framed, &view);
    if (mapped) {
        // The box may be a fraction of a unit narrower than the rectangle.
        const double extentWidth = drawing->extentMax.x - drawing->extentMin.x;
        const double extentHeight = drawing->extentMax.y - drawing->extentMin.y;
        const double scale = extentWidth > 0 && extentHeight > 0
                                 ? std::fmin(width / extentWidth, height / extentHeight)
                                 : (extentWidth > 0 ? width / extentWidth : height / extentHeight);
        view.scale = scale;
        view.originX = (width - extentWidth * scale) / 2 - drawing->extentMin.x * scale;
        view.originY = (height - extentHeight * scale) / 2 + drawing->extentMax.y * scale;
    }
    const DeviceBox box{0, 0, width, height};
    return PaintInBox(cr, drawing, box, mapped, view, framed.viewRight, framed.viewBottom);
}

TRACERY_API int32_t TraceryPaint(BasaltDeviceContext* dc, VectorHandle* drawing, uint32_t) {
    return TraceryPaintOnThreads(dc, drawing, 0);
}

TRACERY_API int32_t TraceryPaintOnThreads(BasaltDeviceContext* dc, VectorHandle* drawing, uint32_t threads) {
    if (!dc || !StoreOf(drawing)) return kMissingArgument;
    BitmapHandle* bitmap = BasaltDCBitmap(dc);
    if (!bitmap || !bitmap->pixels || bitmap->width == 0 || bitmap->height == 0) return kBadRecord;
    if (bitmap->width > BASALT_BITMAP_MAX_SIDE || bitmap->height > BASALT_BITMAP_MAX_SIDE) return kBadRecord;
    ViewMap view;
    const bool mapped = DefaultView(*drawing, &view);
    // An empty extent paints no objects; the background is still laid.
    if (!mapped && !drawing->backgroundSet) return kOk;
    // Measuring every object first costs under one per cent of painting, and
    // spares whatever lies outside the picture (a pan, a frame standing in
    // for the extent, tiles of a very large bitmap).
    CullBoxes boxes;
    const CullBoxes* cull = nullptr;
    if (mapped) {
        const int32_t measured = CollectCullBoxes(drawing, view, &boxes);
        if (measured != kOk) return measured;
        cull = &boxes;
    }
    if (bitmap->bitsPerPixel == 32 && bitmap->bytesPerRow >= uint64_t{bitmap->width} * 4)
        return Paint32(drawing, *bitmap, mapped, view, cull, threads);
    if (bitmap->bitsPerPixel == 24 && bitmap->bytesPerRow >= uint64_t{bitmap->width} * 3)
        return Paint24(drawing, *bitmap, mapped, view, cull, threads);
    return kBadRecord;
}

}  // extern "C"
