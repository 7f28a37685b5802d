// Text filled through glyph coverage kept for the whole picture. A line's
// glyphs repeat, so each glyph is rasterised once for its face, its size and
// turn on the device, and its position within a pixel (to a quarter pixel
// across, half a pixel down, as text mostly runs across); a piece of text is
// then the sum of its glyphs' coverage, one mask the paint goes through.
// Filling the outlines themselves draws the same picture to within that
// fraction of a pixel, at several times the cost. A glyph's outline is
// taken from its face once and transformed to each size and turn; each
// position is rasterised by FreeType's anti-aliasing rasteriser, which takes
// a small outline at a fraction of what a cairo fill costs (should it fail,
// cairo fills the positions side by side instead).
#include "full/picture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Positions per pixel across and down: a glyph lands at most an eighth of a
// pixel across, a quarter down, from where its outline would.
constexpr int kStepsX = 4;
constexpr int kStepsY = 2;
// The position within a pixel that (stepX, stepY) names.
int PositionOf(int32_t stepX, int32_t stepY) { return stepX * kStepsY + stepY; }
// Rows of kept coverage are padded to this, so that they are summed in
// whole vectors.
constexpr int32_t kRowAlign = 16;
// Glyphs whose em is larger than this on the device are few and cheap to
// fill as outlines; their coverage would cost more memory than it saves.
constexpr double kLargestEm = 256;
// The em, in pixels, glyph shapes are taken at: fine enough that FreeType's
// 64ths of a pixel there are far below what any kept size shows.
constexpr double kReferenceEm = 1024;
// Kept coverage beyond this is let go before the next piece of text.
constexpr size_t kKeptBytes = size_t{32} << 20;
// A piece whose mask would be larger than this is filled as outlines.
constexpr double kLargestMask = double{1 << 24};

bool Finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e7; }

// The glyph's em square on the device, without translation.
cairo_matrix_t DeviceEm(const cairo_matrix_t& ctm, const TraceryGlyphPlacement& glyph) {
    const cairo_matrix_t em = {glyph.xx, glyph.yx, glyph.xy, glyph.yy, 0, 0};
    cairo_matrix_t linear = ctm;
    linear.x0 = linear.y0 = 0;
    cairo_matrix_t out;
    cairo_matrix_multiply(&out, &em, &linear);
    return out;
}

bool SameEm(const cairo_matrix_t& a, const cairo_matrix_t& b) {
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
}

bool SameTurn(const TraceryGlyphPlacement& a, const TraceryGlyphPlacement& b) {
    return SameEm(cairo_matrix_t{a.xx, a.yx, a.xy, a.yy, 0, 0}, cairo_matrix_t{b.xx, b.yx, b.xy, b.yy, 0, 0});
}

// to[i] += from[i], held at 255: where glyphs overlap they cover the pixel.
// Sixteen at a time where the processor can, as a piece sums thousands.
void AddSaturating(uint8_t* to, const uint8_t* from, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_adds_epu8(a, b));
    }
#endif
    for (; i < count; ++i) {
        const unsigned total = unsigned{to[i]} + from[i];
        to[i] = static_cast<uint8_t>(total > 255 ? 255 : total);
    }
}

// The whole pixel and the step within it of a device coordinate.
void Split(double v, int perPixel, int32_t* whole, int32_t* step) {
    const double steps = std::floor(v * perPixel + 0.5);
    const double pixel = std::floor(steps / perPixel);
    *whole = static_cast<int32_t>(pixel);
    *step = static_cast<int32_t>(steps - pixel * perPixel);
}

size_t HashOf(const void* face, uint32_t index, const cairo_matrix_t& em, int32_t step) {
    uint64_t h = reinterpret_cast<uintptr_t>(face) * 0x9E3779B97F4A7C15ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(index);
    const double values[4] = {em.xx, em.yx, em.xy, em.yy};
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        mix(bits);
    }
    mix(static_cast<uint64_t>(step));
    return static_cast<size_t>(h ^ (h >> 29));
}

// Open addressing in a table a power of two long, less than three quarters
// full: the slot that holds the key, or the free one where it would go.
template <typename Slot, typename Same>
Slot* Probe(FullVector<Slot>& slots, size_t hash, Same same) {
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
        if (!slots[i].used || (slots[i].hash == hash && same(slots[i]))) return &slots[i];
}

// Grows the table so that more keys fit without moving it again.
template <typename Slot, typename Same>
void Reserve(FullVector<Slot>& slots, size_t used, size_t more, Same same) {
    size_t size = slots.empty() ? 256 : slots.size();
    while ((used + more) * 4 > size * 3) size *= 2;
    if (size == slots.size()) return;
    FullVector<Slot> old;
    old.swap(slots);
    slots.resize(size);
    for (Slot& slot : old)
        if (slot.used) *Probe(slots, slot.hash, [&](const Slot& other) { return same(other, slot); }) = std::move(slot);
}

// FreeType's own blocks come from Basalt like every other.
void* FreeTypeAlloc(FT_Memory, long size) { return BasaltAlloc(static_cast<size_t>(size), 1, __LINE__, BASALT_MODULE); }
void FreeTypeFree(FT_Memory, void* block) { BasaltFree(block, __LINE__, BASALT_MODULE); }
void* FreeTypeRealloc(FT_Memory, long, long size, void* block) {
    return BasaltRealloc(block, static_cast<size_t>(size), __LINE__, BASALT_MODULE);
}

}  // namespace

GlyphMasks::~GlyphMasks() {
    if (scratch_) cairo_destroy(scratch_);
    if (scratchSurface_) cairo_surface_destroy(scratchSurface_);
    if (drawer_) cairo_destroy(drawer_);
    if (drawerSurface_) cairo_surface_destroy(drawerSurface_);
    if (rasteriser_) FT_Done_Library(rasteriser_);
    BASALT_FREE(rasteriserMemory_);
}

// An outline in FreeType's 26.6 units, y up, its origin where the glyph's
// is: cairo's path with its contours ended where cairo closes them.
struct GlyphMasks::FixedOutline {
    FullVector<FT_Vector> points;
    FullVector<char> tags;
    FullVector<short> ends;
};

bool GlyphMasks::ToFixed(const Outline& outline, FixedOutline* out) {
    const FullVector<cairo_path_data_t>& data = outline.data;
    auto add = [&](const cairo_path_data_t& point, char tag) {
        out->points.push_back(FT_Vector{std::lround(point.point.x * 64), std::lround(-point.point.y * 64)});
        out->tags.push_back(tag);
    };
    size_t contourStart = 0;
    auto end = [&] {
        if (out->points.size() > contourStart) out->ends.push_back(static_cast<short>(out->points.size() - 1));
        contourStart = out->points.size();
    };
    cairo_path_data_t last{};
    for (size_t i = 0; i < data.size(); i += static_cast<size_t>(data[i].header.length)) {
        const cairo_path_data_t& header = data[i];
        if (header.header.length < 1 || i + static_cast<size_t>(header.header.length) > data.size()) return false;
        switch (header.header.type) {
        case CAIRO_PATH_MOVE_TO:
            end();
            add(data[i + 1], FT_CURVE_TAG_ON);
            last = data[i + 1];
            break;
        case CAIRO_PATH_LINE_TO:
            if (out->points.size() == contourStart) add(last, FT_CURVE_TAG_ON);
            add(data[i + 1], FT_CURVE_TAG_ON);
            last = data[i + 1];
            break;
        case CAIRO_PATH_CURVE_TO:
            if (out->points.size() == contourStart) add(last, FT_CURVE_TAG_ON);
            add(data[i + 1], FT_CURVE_TAG_CUBIC);
            add(data[i + 2], FT_CURVE_TAG_CUBIC);
            add(data[i + 3], FT_CURVE_TAG_ON);
            last = data[i + 3];
            break;
        case CAIRO_PATH_CLOSE_PATH:
            end();
            break;
        }
        // FreeType counts points and contours in shorts.
        if (out->points.size() > 32767) return false;
    }
    end();
    return !out->ends.empty();
}

// A FreeType library of this painter's own (a library is used by one thread
// at a time), made when the first glyph is rasterised.
bool GlyphMasks::RasteriserReady() {
    if (rasteriser_) return true;
    if (rasteriserFailed_) return false;
    rasteriserFailed_ = true;
    rasteriserMemory_ = static_cast<FT_MemoryRec_*>(BASALT_ALLOC_ZEROED(1, sizeof(FT_MemoryRec_)));
    if (!rasteriserMemory_) return false;
    rasteriserMemory_->alloc = FreeTypeAlloc;
    rasteriserMemory_->free = FreeTypeFree;
    rasteriserMemory_->realloc = FreeTypeRealloc;
    if (FT_New_Library(rasteriserMemory_, &rasteriser_) != 0) {
        rasteriser_ = nullptr;
        return false;
    }
    FT_Add_Default_Modules(rasteriser_);
    rasteriserFailed_ = false;
    return true;
}

bool GlyphMasks::SameShape(const Shape& a, const Shape& b) { return a.face == b.face && a.index == b.index; }

bool GlyphMasks::Suits(cairo_t* cr, const TraceryGlyphPlacement* glyphs, size_t count) {
    if (count == 0 || cairo_get_antialias(cr) == CAIRO_ANTIALIAS_NONE) return false;
    // A mask painted into a recording (PDF, SVG) would outlive its bytes
    // there, and outlines keep such a picture sharp.
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    for (size_t i = 1; i < count; ++i)
        if (!SameTurn(glyphs[0], glyphs[i])) return false;  // text along a path or rotated glyph by glyph
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    const cairo_matrix_t first = DeviceEm(ctm, glyphs[0]);
    const double across = std::hypot(first.xx, first.yx), down = std::hypot(first.xy, first.yy);
    if (!(across > 0 && across <= kLargestEm && down > 0 && down <= kLargestEm)) return false;
    return std::fabs(first.xx * first.yy - first.yx * first.xy) > 1e-12;
}

// The glyph's outline with an em of kReferenceEm pixels, taken from its
// face once: outlines are not hinted, so at any other size or turn it is
// this one transformed (faces emboldened for a bold request grow with the
// em too).
const GlyphMasks::Shape& GlyphMasks::ShapeOf(const void* face, uint32_t index) {
    Shape key;
    key.face = face;
    key.index = index;
    key.hash = ::HashOf(face, index, cairo_matrix_t{}, -1);
    Shape* shape = Probe(shapes_, key.hash, [&](const Shape& s) { return SameShape(s, key); });
    if (shape->used) return *shape;
    *shape = std::move(key);
    shape->used = true;
    ++shapeCount_;
    if (!scratch_) {
        scratchSurface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        scratch_ = cairo_create(scratchSurface_);
    }
    const TraceryGlyphPlacement placed{face, index, kReferenceEm, 0, 0, kReferenceEm, 0, 0};
    cairo_new_path(scratch_);
    TraceryAppendGlyphOutlines(scratch_, &placed, 1);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_path_extents(scratch_, &x1, &y1, &x2, &y2);
    const CairoOwned<cairo_path_t> path(cairo_copy_path(scratch_));
    if (path->status == CAIRO_STATUS_SUCCESS && x2 > x1 && y2 > y1)
        shape->data.assign(path->data, path->data + path->num_data);
    cairo_new_path(scratch_);
    keptBytes_ += shape->data.size() * sizeof(cairo_path_data_t);
    return *shape;
}

// The shape with the em square em on the device.
void GlyphMasks::OnDevice(const Shape& shape, const cairo_matrix_t& em, Outline* out) {
    out->data = shape.data;
    const double xx = em.xx / kReferenceEm, yx = em.yx / kReferenceEm;
    const double xy = em.xy / kReferenceEm, yy = em.yy / kReferenceEm;
    bool first = true;
    for (size_t i = 0; i < out->data.size(); i += static_cast<size_t>(out->data[i].header.length)) {
        const int length = out->data[i].header.length;
        if (length < 1 || i + static_cast<size_t>(length) > out->data.size()) {
            out->data.clear();  // not as cairo writes paths
            return;
        }
        for (int k = 1; k < length; ++k) {
            auto& point = out->data[i + static_cast<size_t>(k)].point;
            const double x = xx * point.x + xy * point.y, y = yx * point.x + yy * point.y;
            point.x = x, point.y = y;
            if (first) out->x1 = out->x2 = x, out->y1 = out->y2 = y;
            out->x1 = std::min(out->x1, x), out->x2 = std::max(out->x2, x);
            out->y1 = std::min(out->y1, y), out->y2 = std::max(out->y2, y);
            first = false;
        }
    }
    if (!(out->x2 > out->x1 && out->y2 > out->y1)) out->data.clear();
}

// Room on the drawing surface for a glyph's box.
bool GlyphMasks::DrawerFits(int32_t width, int32_t height) {
    if (drawer_ && width <= drawerWidth_ && height <= drawerHeight_) return true;
    if (drawer_) cairo_destroy(drawer_);
    if (drawerSurface_) cairo_surface_destroy(drawerSurface_);
    drawerWidth_ = std::max(width, drawerWidth_);
    drawerHeight_ = std::max(height, drawerHeight_);
    drawerSurface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, drawerWidth_, drawerHeight_);
    drawer_ = cairo_create(drawerSurface_);
    cairo_set_fill_rule(drawer_, CAIRO_FILL_RULE_WINDING);
    return cairo_status(drawer_) == CAIRO_STATUS_SUCCESS;
}

// The box on the device, from the origin's pixel, that the outline covers
// when its origin is (dx, dy) into that pixel.
GlyphMasks::Coverage GlyphMasks::BoxAt(const Outline& outline, double dx, double dy) {
    Coverage box;
    box.left = static_cast<int32_t>(std::floor(outline.x1 + dx));
    box.top = static_cast<int32_t>(std::floor(outline.y1 + dy));
    box.width = static_cast<int32_t>(std::ceil(outline.x2 + dx)) - box.left;
    box.height = static_cast<int32_t>(std::ceil(outline.y2 + dy)) - box.top;
    return box;
}

// The em's number among those glyphs are kept at.
uint32_t GlyphMasks::EmId(const cairo_matrix_t& em) {
    Reserve(emSlots_, emCount_, 1, [](const EmSlot& a, const EmSlot& b) { return SameEm(a.em, b.em); });
    const size_t hash = ::HashOf(nullptr, 0, em, -2);
    EmSlot* slot = Probe(emSlots_, hash, [&](const EmSlot& s) { return SameEm(s.em, em); });
    if (!slot->used) {
        slot->used = true;
        slot->hash = hash;
        slot->em = em;
        slot->id = static_cast<uint32_t>(emCount_++);
    }
    return slot->id;
}

// The glyph at the em (the em emId names), rasterised at every position
// the first time it is asked for. The reference lasts until the next piece.
const GlyphMasks::SizedGlyph& GlyphMasks::SizedGlyphOf(const void* face, uint32_t index, const cairo_matrix_t& em,
                                                       uint32_t emId) {
    const size_t hash = ::HashOf(face, index, cairo_matrix_t{}, static_cast<int32_t>(emId));
    SizedSlot* slot = Probe(sizedSlots_, hash, [&](const SizedSlot& s) {
        return s.face == face && s.index == index && s.em == emId;
    });
    if (slot->used) return sized_[slot->stored];
    SizedGlyph glyph;
    Outline outline;
    OnDevice(ShapeOf(face, index), em, &outline);
    RasteriseSteps(outline, &glyph);
    keptBytes_ += glyph.bytes.size() + sizeof(SizedGlyph);
    sized_.push_back(std::move(glyph));
    slot->used = true;
    slot->hash = hash;
    slot->face = face;
    slot->index = index;
    slot->em = emId;
    slot->stored = static_cast<uint32_t>(sized_.size() - 1);
    return sized_.back();
}

// The outline at every position within a pixel, each kept as the coverage
// of its own device box.
void GlyphMasks::RasteriseSteps(const Outline& outline, SizedGlyph* glyph) {
    if (outline.data.empty()) return;  // a space: every box empty
    FixedOutline fixed;
    if (!RasteriserReady() || !ToFixed(outline, &fixed) || !RasteriseWithFreeType(fixed, outline, glyph))
        RasteriseWithCairo(outline, glyph);
}

// The boxes of every position, their rows padded, in one block of zeros.
void GlyphMasks::LayOutBoxes(const Outline& outline, SizedGlyph* glyph) {
    static_assert(kPositions == kStepsX * kStepsY, "a coverage for every position");
    // Fill keeps pointers to the bytes while sized_ grows.
    static_assert(std::is_nothrow_move_constructible<SizedGlyph>::value, "kept bytes move, never copy");
    size_t total = 0;
    for (int32_t sx = 0; sx < kStepsX; ++sx)
        for (int32_t sy = 0; sy < kStepsY; ++sy) {
            Coverage& c = glyph->at[PositionOf(sx, sy)];
            c = BoxAt(outline, double(sx) / kStepsX, double(sy) / kStepsY);
            c.stride = (c.width + kRowAlign - 1) / kRowAlign * kRowAlign;
            c.offset = total;
            total += size_t(c.stride) * size_t(c.height);
        }
    glyph->bytes.assign(total, 0);
}

bool GlyphMasks::RasteriseWithFreeType(FixedOutline& fixed, const Outline& outline, SizedGlyph* glyph) {
    FT_Outline source{};
    source.n_contours = static_cast<short>(fixed.ends.size());
    source.n_points = static_cast<short>(fixed.points.size());
    source.points = fixed.points.data();
    source.tags = fixed.tags.data();
    source.contours = fixed.ends.data();
    source.flags = FT_OUTLINE_NONE;  // non-zero winding, as glyphs are filled
    LayOutBoxes(outline, glyph);
    for (int32_t sx = 0; sx < kStepsX; ++sx)
        for (int32_t sy = 0; sy < kStepsY; ++sy) {
            const Coverage& c = glyph->at[PositionOf(sx, sy)];
            // FreeType's bitmap has its origin at the bottom left and its
            // first row at the top: the box's bottom left goes to (0, 0).
            const FT_Pos moveX = sx * (64 / kStepsX) - FT_Pos{c.left} * 64;
            const FT_Pos moveY = FT_Pos{c.top + c.height} * 64 - sy * (64 / kStepsY);
            FT_Bitmap target{};
            target.rows = static_cast<unsigned>(c.height);
            target.width = static_cast<unsigned>(c.width);
            target.pitch = c.stride;
            target.buffer = glyph->bytes.data() + c.offset;
            target.num_grays = 256;
            target.pixel_mode = FT_PIXEL_MODE_GRAY;
            FT_Outline_Translate(&source, moveX, moveY);
            const FT_Error error = FT_Outline_Get_Bitmap(rasteriser_, &source, &target);
            FT_Outline_Translate(&source, -moveX, -moveY);
            if (error != 0) {
                std::fill(glyph->bytes.begin(), glyph->bytes.end(), uint8_t{0});
                return false;
            }
        }
    return true;
}

// Every position filled side by side at once (one fill of many small
// copies costs little more than one of a single copy).
void GlyphMasks::RasteriseWithCairo(const Outline& outline, SizedGlyph* glyph) {
    const int32_t cellWidth = static_cast<int32_t>(std::ceil(outline.x2 - outline.x1)) + 2;
    const int32_t cellHeight = static_cast<int32_t>(std::ceil(outline.y2 - outline.y1)) + 2;
    if (!DrawerFits(cellWidth * kStepsX, cellHeight * kStepsY)) return;  // nothing drawn, as a space
    uint8_t* pixels = cairo_image_surface_get_data(drawerSurface_);
    const int drawerStride = cairo_image_surface_get_stride(drawerSurface_);
    for (int32_t y = 0; y < cellHeight * kStepsY; ++y)
        std::memset(pixels + size_t(y) * drawerStride, 0, size_t(cellWidth) * kStepsX);
    cairo_surface_mark_dirty(drawerSurface_);
    // Copy (sx, sy) has its origin at the step within the cell's pixel grid;
    // the cell's own origin is its top left less the outline's.
    const double originX = -std::floor(outline.x1), originY = -std::floor(outline.y1);
    cairo_path_t path{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(outline.data.data()),
                      static_cast<int>(outline.data.size())};
    cairo_new_path(drawer_);
    for (int32_t sx = 0; sx < kStepsX; ++sx)
        for (int32_t sy = 0; sy < kStepsY; ++sy) {
            cairo_identity_matrix(drawer_);
            cairo_translate(drawer_, sx * cellWidth + originX + double(sx) / kStepsX,
                            sy * cellHeight + originY + double(sy) / kStepsY);
            cairo_append_path(drawer_, &path);
        }
    cairo_identity_matrix(drawer_);
    cairo_fill(drawer_);
    cairo_surface_flush(drawerSurface_);
    if (cairo_status(drawer_) != CAIRO_STATUS_SUCCESS) return;
    LayOutBoxes(outline, glyph);
    for (int32_t sx = 0; sx < kStepsX; ++sx)
        for (int32_t sy = 0; sy < kStepsY; ++sy) {
            const Coverage& c = glyph->at[PositionOf(sx, sy)];
            // The box's top left pixel within the drawer.
            const int64_t fromX = sx * int64_t{cellWidth} + c.left + static_cast<int64_t>(originX);
            const int64_t fromY = sy * int64_t{cellHeight} + c.top + static_cast<int64_t>(originY);
            for (int32_t y = 0; y < c.height; ++y)
                std::memcpy(glyph->bytes.data() + c.offset + size_t(y) * size_t(c.stride),
                            pixels + size_t(fromY + y) * drawerStride + size_t(fromX), size_t(c.width));
        }
}

void GlyphMasks::Fill(cairo_t* cr, const TraceryGlyphPlacement* glyphs, size_t count) {
    if (keptBytes_ > kKeptBytes) {
        sizedSlots_.clear();
        sized_.clear();
        emSlots_.clear();
        shapes_.clear();
        emCount_ = shapeCount_ = keptBytes_ = 0;
    }
    // The tables do not move while this piece refers to their slots.
    Reserve(sizedSlots_, sized_.size(), count, [](const SizedSlot& a, const SizedSlot& b) {
        return a.face == b.face && a.index == b.index && a.em == b.em;
    });
    Reserve(shapes_, shapeCount_, count, SameShape);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // The glyphs share their turn and size (Suits), so mostly their em on
    // the device; a glyph of another is looked up for itself.
    const cairo_matrix_t firstEm = DeviceEm(ctm, glyphs[0]);
    const uint32_t firstEmId = EmId(firstEm);
    // Each glyph's coverage and where it lands, and the box of them all.
    // The bytes stay where they are as sized_ grows.
    struct Landed {
        Coverage coverage;
        const uint8_t* bytes;
        int32_t x, y;
    };
    FullVector<Landed> landed;
    landed.reserve(count);
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (size_t i = 0; i < count; ++i) {
        double deviceX = glyphs[i].x, deviceY = glyphs[i].y;
        cairo_matrix_transform_point(&ctm, &deviceX, &deviceY);
        if (!Finite(deviceX) || !Finite(deviceY)) continue;
        int32_t x = 0, y = 0, stepX = 0, stepY = 0;
        Split(deviceX, kStepsX, &x, &stepX);
        Split(deviceY, kStepsY, &y, &stepY);
        cairo_matrix_t em = firstEm;
        uint32_t emId = firstEmId;
        if (!SameTurn(glyphs[0], glyphs[i])) {
            em = DeviceEm(ctm, glyphs[i]);
            emId = EmId(em);
        }
        const SizedGlyph& glyph = SizedGlyphOf(glyphs[i].face, glyphs[i].index, em, emId);
        const Coverage& c = glyph.at[PositionOf(stepX, stepY)];
        if (c.width == 0) continue;  // a space, or nothing could be drawn
        landed.push_back(Landed{c, glyph.bytes.data() + c.offset, x, y});
        left = std::min<int64_t>(left, int64_t{x} + c.left);
        top = std::min<int64_t>(top, int64_t{y} + c.top);
        right = std::max<int64_t>(right, int64_t{x} + c.left + c.width);
        bottom = std::max<int64_t>(bottom, int64_t{y} + c.top + c.height);
    }
    if (landed.empty()) return;
    // Only what the clip lets through needs a mask.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    left = std::max<int64_t>(left, static_cast<int64_t>(std::floor(cx1)));
    top = std::max<int64_t>(top, static_cast<int64_t>(std::floor(cy1)));
    right = std::min<int64_t>(right, static_cast<int64_t>(std::ceil(cx2)));
    bottom = std::min<int64_t>(bottom, static_cast<int64_t>(std::ceil(cy2)));
    if (right <= left || bottom <= top) {
        cairo_restore(cr);
        return;
    }
    if (double(right - left) * double(bottom - top) > kLargestMask) {
        cairo_restore(cr);
        cairo_new_path(cr);
        TraceryAppendGlyphOutlines(cr, glyphs, static_cast<uint32_t>(count));
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        return;
    }
    const int width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);
    // Room past the mask's width for a glyph's padded row: the mask ends
    // at width, so what lands beyond it is never painted.
    const int stride = (width + 2 * kRowAlign - 1) / kRowAlign * kRowAlign;
    FullVector<uint8_t> sum(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    for (const Landed& glyph : landed) {
        const Coverage& c = glyph.coverage;
        // The glyph's rows and columns inside the mask.
        const int64_t gx = int64_t{glyph.x} + c.left - left, gy = int64_t{glyph.y} + c.top - top;
        const int64_t x0 = std::max<int64_t>(0, gx), x1 = std::min<int64_t>(width, gx + c.width);
        const int64_t y0 = std::max<int64_t>(0, gy), y1 = std::min<int64_t>(height, gy + c.height);
        if (x1 <= x0) continue;  // beyond the clip
        // Whole padded rows, as far as the mask's row has room.
        const size_t length = static_cast<size_t>(std::min<int64_t>(c.stride - (x0 - gx), stride - x0));
        for (int64_t y = y0; y < y1; ++y)
            AddSaturating(sum.data() + y * stride + x0, glyph.bytes + (y - gy) * c.stride + (x0 - gx), length);
    }
    cairo_surface_t* mask = cairo_image_surface_create_for_data(sum.data(), CAIRO_FORMAT_A8, width, height, stride);
    cairo_mask_surface(cr, mask, static_cast<double>(left), static_cast<double>(top));
    cairo_surface_destroy(mask);
    cairo_restore(cr);
}
