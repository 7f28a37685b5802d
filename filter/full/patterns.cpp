// Patterns as paint: the tile's content drawn once into a surface at the
// resolution it will be shown at, then repeated by cairo across the shape.
// An xlink:href chain lends the tile's geometry, units, view box and
// transform attribute by attribute, and its content as a whole.
#include "full/picture.h"

#include <cmath>

namespace {

constexpr size_t kMaxChain = 64;
// The largest tile surface drawn, in pixels; a bigger tile is drawn at a
// lower resolution and scaled up.
constexpr double kMaxTileSide = 8192;
constexpr double kMaxTilePixels = 16.0 * 1024 * 1024;

const PatternRecord* PatternAt(const ParseContext* parse, int32_t index) {
    return PayloadAs<PatternRecord>(&parse->elements[index]);
}

// The pattern and the patterns its xlink:href chain reaches, each once.
FullVector<int32_t> Chain(const ParseContext* parse, int32_t index) {
    FullVector<int32_t> chain;
    for (int32_t at = index; at >= 0 && chain.size() < kMaxChain;) {
        for (int32_t seen : chain)
            if (seen == at) return chain;
        const PatternRecord* pattern = PatternAt(parse, at);
        if (!pattern) break;
        chain.push_back(at);
        at = pattern->referencedId ? FindId(parse, pattern->referencedId) : -1;
    }
    return chain;
}

// The first pattern of the chain that states the attribute, or null.
const PatternRecord* Stating(const StyleResolver& resolver, const ParseContext* parse,
                             const FullVector<int32_t>& chain, std::string_view name) {
    for (int32_t at : chain) {
        const AdvXMLParser::Element* element = resolver.Source(at);
        if (element && element->RawValueOf(name)) return PatternAt(parse, at);
    }
    return nullptr;
}

bool IsDescriptive(uint32_t kind) { return kind == kElementDesc || kind == kElementTitle; }

// The first pattern of the chain with content of its own, or -1.
int32_t ContentOwner(const ParseContext* parse, const FullVector<int32_t>& chain) {
    for (int32_t at : chain) {
        const ElementRecord& slot = parse->elements[at];
        for (uint32_t i = 0; i < slot.childCount; ++i)
            if (!IsDescriptive(parse->elements[slot.children[i]].kind)) return at;
    }
    return -1;
}

// A tile coordinate: a fraction of the box (or a plain number) in
// bounding-box units, a length in user space otherwise.
double Coordinate(const LengthValue& value, int axis, bool boxUnits, const Style& style) {
    if (boxUnits) return value.isPercent == 1 ? value.value / 100.0 : StyleResolver::Px(value, axis, style);
    return StyleResolver::Px(value, axis, style);
}

struct Tile {
    double x = 0, y = 0, width = 0, height = 0;  // in pattern space
    ViewBox viewBox{};
    AspectRatio aspect{kAlignXMidYMid, 0};
    bool contentInBox = false;
    AffineMatrix transform = kIdentityMatrix;  // pattern space to user space
};

// The tile from the chain's attributes over an object with the given
// bounds; false when it paints nothing.
bool ReadTile(const StyleResolver& resolver, const ParseContext* parse, const FullVector<int32_t>& chain,
              const Box& bounds, const Style& style, Tile* tile) {
    const PatternRecord* units = Stating(resolver, parse, chain, "patternUnits");
    const bool boxUnits = units ? units->patternUnits == 1 : true;
    if (const PatternRecord* r = Stating(resolver, parse, chain, "patternContentUnits"))
        tile->contentInBox = r->patternContentUnits == 1;
    if (const PatternRecord* r = Stating(resolver, parse, chain, "viewBox")) tile->viewBox = r->viewBox;
    if (const PatternRecord* r = Stating(resolver, parse, chain, "preserveAspectRatio"))
        tile->aspect = r->preserveAspectRatio;
    if (const PatternRecord* r = Stating(resolver, parse, chain, "patternTransform"))
        for (const TransformOp* op = r->patternTransform; op; op = op->next)
            tile->transform = MultiplyMatrix(tile->transform, OperationMatrixOf(op));
    const LengthValue zero{kUnitNone, 0, 0, 0};
    auto length = [&](std::string_view name, LengthValue PatternRecord::*member) {
        const PatternRecord* r = Stating(resolver, parse, chain, name);
        return r ? r->*member : zero;
    };
    tile->x = Coordinate(length("x", &PatternRecord::x), 0, boxUnits, style);
    tile->y = Coordinate(length("y", &PatternRecord::y), 1, boxUnits, style);
    tile->width = Coordinate(length("width", &PatternRecord::width), 0, boxUnits, style);
    tile->height = Coordinate(length("height", &PatternRecord::height), 1, boxUnits, style);
    const bool needsBox = boxUnits || (tile->contentInBox && !(tile->viewBox.width > 0 && tile->viewBox.height > 0));
    if (needsBox && (bounds.empty || !(bounds.width > 0) || !(bounds.height > 0))) return false;
    if (boxUnits) {
        tile->x = bounds.x + tile->x * bounds.width;
        tile->y = bounds.y + tile->y * bounds.height;
        tile->width *= bounds.width;
        tile->height *= bounds.height;
    }
    return tile->width > 0 && tile->height > 0 && std::isfinite(tile->width) && std::isfinite(tile->height);
}

}  // namespace

cairo_pattern_t* Painter::MakeTilePattern(int32_t index, const Box& bounds, double opacity, const Style& style) {
    const ParseContext* parse = picture_.parse;
    const FullVector<int32_t> chain = Chain(parse, index);
    Tile tile;
    if (chain.empty() || !ReadTile(resolver_, parse, chain, bounds, style, &tile)) return nullptr;
    const int32_t owner = ContentOwner(parse, chain);
    if (owner < 0) return cairo_pattern_create_rgba(0, 0, 0, 0);  // an empty tile paints nothing

    // The tile's size on the device decides its surface's, so that the
    // repeated content is as sharp as if drawn in place.
    cairo_matrix_t toDevice, userToDevice;
    cairo_get_matrix(cr_, &userToDevice);
    const cairo_matrix_t patternToUser = ToCairo(tile.transform);
    cairo_matrix_multiply(&toDevice, &patternToUser, &userToDevice);
    double scaleX = std::hypot(toDevice.xx, toDevice.yx) * tile.width;
    double scaleY = std::hypot(toDevice.xy, toDevice.yy) * tile.height;
    if (!(scaleX > 0 && scaleY > 0) || !std::isfinite(scaleX) || !std::isfinite(scaleY)) return nullptr;
    const double shrink = std::fmin(1.0, std::fmin(kMaxTileSide / std::fmax(scaleX, scaleY),
                                                   std::sqrt(kMaxTilePixels / (scaleX * scaleY))));
    const int surfaceWidth = static_cast<int>(std::ceil(scaleX * shrink - 1e-6));
    const int surfaceHeight = static_cast<int>(std::ceil(scaleY * shrink - 1e-6));
    const int width = surfaceWidth > 0 ? surfaceWidth : 1, height = surfaceHeight > 0 ? surfaceHeight : 1;

    if (resourceBudget_ == 0 || !EnterResource(index)) return nullptr;
    --resourceBudget_;
    const CairoOwned<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    {
        const CairoOwned<cairo_t> tileCr(cairo_create(surface.get()));
        // Tile space: the tile's corner at the origin, in pattern units.
        cairo_scale(tileCr.get(), width / tile.width, height / tile.height);
        if (tile.viewBox.width > 0 && tile.viewBox.height > 0) {
            cairo_matrix_t view = ToCairo(ViewBoxMatrix(tile.viewBox, tile.aspect, tile.width, tile.height));
            cairo_transform(tileCr.get(), &view);
        } else if (tile.contentInBox) {
            cairo_scale(tileCr.get(), bounds.width, bounds.height);
        }
        Style content = ResourceStyle(owner, style);
        // The tile's content is painted with the tile's context; the
        // painter's own comes back however the painting ends.
        struct Restore {
            Painter* painter;
            cairo_t* outer;
            ~Restore() {
                painter->cr_ = outer;
                painter->LeaveResource();
            }
        } restore{this, cr_};
        cr_ = tileCr.get();
        cairo_push_group(cr_);
        PaintChildren(owner, content, 0);
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, opacity);
    }

    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // User space to surface: into pattern space, to the tile's corner, then
    // the surface's scale.
    cairo_matrix_t userToPattern = patternToUser;
    if (cairo_matrix_invert(&userToPattern) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pattern);
        return nullptr;
    }
    cairo_matrix_t toTile, toSurface, matrix;
    cairo_matrix_init_translate(&toTile, -tile.x, -tile.y);
    cairo_matrix_init_scale(&toSurface, width / tile.width, height / tile.height);
    cairo_matrix_multiply(&matrix, &userToPattern, &toTile);
    cairo_matrix_multiply(&matrix, &matrix, &toSurface);
    cairo_pattern_set_matrix(pattern, &matrix);
    return pattern;
}

Style Painter::ResourceStyle(int32_t index, const Style& referencing) const {
    const ParseContext* parse = picture_.parse;
    FullVector<int32_t> ancestors;
    for (int32_t at = index; at >= 0 && ancestors.size() < static_cast<size_t>(parse->elementCount);
         at = parse->elements[at].parentIndex)
        ancestors.push_back(at);
    Style style;
    style.fill.kind = Paint::kColor;  // black
    style.viewportWidth = referencing.viewportWidth;
    style.viewportHeight = referencing.viewportHeight;
    for (size_t i = ancestors.size(); i-- > 0;) {
        Style next;
        resolver_.Compute(ancestors[i], style, &next);
        style = next;
    }
    return style;
}

bool Painter::EnterResource(int32_t index) {
    constexpr int32_t kDeepest = static_cast<int32_t>(sizeof(activeResources_) / sizeof(activeResources_[0]));
    if (activeResourceCount_ >= kDeepest) return false;
    for (int32_t i = 0; i < activeResourceCount_; ++i)
        if (activeResources_[i] == index) return false;
    activeResources_[activeResourceCount_++] = index;
    return true;
}
