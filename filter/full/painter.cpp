// The full mode's painter: the element tree drawn with cairo as the
// document describes it. Opacity composites a group as one layer, clip paths
// are masks built from their members, nested viewports and instances get
// their own coordinate systems.
#include "full/picture.h"

#include "model/properties.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Deeper nesting than this (groups, instances, clips of clips) is not drawn.
constexpr int32_t kMaxDepth = 256;

const TransformOp* TransformOf(const ParseContext* parse, int32_t index) {
    TransformOp** list = GetElementTransform(const_cast<ElementRecord*>(&parse->elements[index]));
    return list ? *list : nullptr;
}

uint32_t ListLength(const TransformOp* list) {
    uint32_t n = 0;
    for (; list && n < 100000; list = list->next) ++n;
    return n;
}

// The element readers hand transforms down in two places, for the
// toolkit's drawing: a switch's children start with the switch's list, and
// a symbol's first drawing child gets the transforms of the uses that name
// the symbol appended. The painter applies those where they belong, so it
// reads only the element's own operations.
uint32_t SkippedLeading(const ParseContext* parse, int32_t index) {
    const int32_t parent = parse->elements[index].parentIndex;
    if (parent >= 0 && parse->elements[parent].kind == kElementSwitch) return ListLength(TransformOf(parse, parent));
    return 0;
}

uint32_t HandedTrailing(const FullPicture& picture, int32_t index) {
    const auto& handed = picture.handedTransforms;
    const auto at = std::lower_bound(handed.begin(), handed.end(), std::make_pair(index, uint32_t{0}));
    return at != handed.end() && at->first == index ? at->second : 0;
}

AffineMatrix OwnMatrix(const FullPicture& picture, int32_t index) {
    const ParseContext* parse = picture.parse;
    const TransformOp* list = TransformOf(parse, index);
    const uint32_t total = ListLength(list);
    const uint32_t skip = SkippedLeading(parse, index);
    const uint32_t handed = HandedTrailing(picture, index);
    const uint32_t end = handed <= total ? total - handed : total;
    AffineMatrix m = kIdentityMatrix;
    uint32_t n = 0;
    for (const TransformOp* op = list; op && n < end; op = op->next, ++n)
        if (n >= skip) m = MultiplyMatrix(m, OperationMatrixOf(op));
    return m;
}

// Widens box by the corners of inner carried through matrix.
void AddCorners(Box* box, const Box& inner, const cairo_matrix_t& matrix) {
    const double xs[2] = {inner.x, inner.x + inner.width};
    const double ys[2] = {inner.y, inner.y + inner.height};
    for (double px : xs)
        for (double py : ys) {
            double tx = px, ty = py;
            cairo_matrix_transform_point(&matrix, &tx, &ty);
            box->Add(tx, ty);
        }
}

bool IsNeverPainted(uint32_t kind) {
    switch (kind) {
        case kElementDefs:
        case kElementSymbol:
        case kElementClipPath:
        case kElementLinearGradient:
        case kElementRadialGradient:
        case kElementStop:
        case kElementPattern:
        case kElementMarker:
        case kElementStyle:
        case kElementDesc:
        case kElementTitle:
        case kElementFont:
        case kElementFontFace:
        case kElementColorProfile:
        case kElementAltGlyphDef: return true;
        default: return false;
    }
}

// The user's language is English: a systemLanguage list holds when it names
// "en" or a tag beginning "en-".
bool LanguageMatches(std::string_view list) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view tag = TrimBlanks(list.substr(start, end - start));
        if (EqualsCaseless(tag, "en") || StartsWithCaseless(tag, "en-")) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// The painter leaves out, at the end of a symbol's first child's list, what
// each use of the symbol after it appended. Found once for the picture: a
// scan of the uses for each instance cost the square of their number.
void NoteHandedTransforms(FullPicture* picture) {
    const ParseContext* parse = picture->parse;
    auto& handed = picture->handedTransforms;
    handed.clear();
    for (int32_t i = 0; i < parse->elementCount; ++i) {
        if (parse->elements[i].kind != kElementUse) continue;
        const PackedRecordReading reading;
        const UseRecord* use = PayloadAs<UseRecord>(&parse->elements[i]);
        if (reading.RanOut()) throw std::bad_alloc();
        if (!use || !use->transform || !use->referencedId) continue;
        const int32_t symbol = FindId(parse, use->referencedId);
        const int32_t child = symbol + 1;
        if (symbol < 0 || parse->elements[symbol].kind != kElementSymbol || child >= parse->elementCount ||
            parse->elements[child].parentIndex != symbol || i <= child)
            continue;
        handed.emplace_back(child, ListLength(use->transform));
    }
    std::sort(handed.begin(), handed.end());
    size_t kept = 0;
    for (size_t k = 0; k < handed.size(); ++k) {
        if (kept > 0 && handed[kept - 1].first == handed[k].first) handed[kept - 1].second += handed[k].second;
        else handed[kept++] = handed[k];
    }
    handed.resize(kept);
}

bool ConditionsHold(const ParseContext* parse, int32_t index) {
    const ElementRecord* slot = &parse->elements[index];
    const char* language = nullptr;
    if (auto* g = PayloadAs<GroupRecord>(slot)) language = g->systemLanguage;
    else if (auto* u = PayloadAs<UseRecord>(slot)) language = u->systemLanguage;
    else if (auto* t = PayloadAs<TextRecord>(slot)) language = t->systemLanguage;
    else if (auto* i = PayloadAs<ImageRecord>(slot)) language = i->systemLanguage;
    else if (auto* span = PayloadAs<TspanRecord>(slot)) language = span->systemLanguage;
    else if (auto* tref = PayloadAs<TrefRecord>(slot)) language = tref->systemLanguage;
    else if (auto* path = PayloadAs<TextPathRecord>(slot)) language = path->systemLanguage;
    else if (auto* p = PayloadAs<PathRecord>(slot)) language = p->systemLanguage;
    else if (auto* r = PayloadAs<RectRecord>(slot)) language = r->common.systemLanguage;
    else if (auto* c = PayloadAs<CircleRecord>(slot)) language = c->common.systemLanguage;
    else if (auto* e = PayloadAs<EllipseRecord>(slot)) language = e->common.systemLanguage;
    else if (auto* l = PayloadAs<LineRecord>(slot)) language = l->common.systemLanguage;
    else if (auto* q = PayloadAs<PolyRecord>(slot)) language = q->common.systemLanguage;
    return !language || LanguageMatches(language);
}

// Conditional processing: an element whose conditions fail is not drawn,
// inside a switch or anywhere else. No extension is supported; feature
// strings are taken as supported, as current renderers do.
bool Painter::ConditionsHold(int32_t index) const {
    bool given = false;
    std::string_view language = resolver_.Attribute(index, "systemLanguage", &given);
    if (given && !LanguageMatches(language)) return false;
    resolver_.Attribute(index, "requiredExtensions", &given);
    if (given) return false;
    std::string_view features = resolver_.Attribute(index, "requiredFeatures", &given);
    if (given && TrimBlanks(features).empty()) return false;
    return true;
}

// The transform a style sheet or the style attribute gives the element,
// which takes the place of its transform attribute; false when neither
// gives one that reads.
bool Painter::StyledTransform(int32_t index, AffineMatrix* out) const {
    bool given = false;
    const std::string_view text = resolver_.Property(index, "transform", &given);
    if (!given) return false;
    // The attribute itself is what the records already hold.
    const AdvXMLParser::Element* source = resolver_.Source(index);
    const auto own = source ? source->RawValueOf("transform") : std::nullopt;
    if (own && text.data() == TrimBlanks(*own).data()) return false;
    TransformOp* list = nullptr;
    if (ReadTransformList(text, &list) != StatusSuccess) return false;
    AffineMatrix m = kIdentityMatrix;
    for (const TransformOp* op = list; op; op = op->next) m = MultiplyMatrix(m, OperationMatrixOf(op));
    ReleaseTransformList(list);
    *out = m;
    return true;
}

AffineMatrix Painter::ElementMatrix(int32_t index) const {
    AffineMatrix m;
    return StyledTransform(index, &m) ? m : OwnMatrix(picture_, index);
}

bool Painter::ApplyTransform(int32_t index) {
    const AffineMatrix m = ElementMatrix(index);
    if (IsIdentity(m)) return true;
    cairo_matrix_t matrix = ToCairo(m);
    // A matrix without an inverse flattens the element to nothing; given
    // to cairo it would stop every drawing after it.
    cairo_matrix_t inverse = matrix;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return false;
    cairo_transform(cr_, &matrix);
    return true;
}

void Painter::PaintRoot(double viewportWidth, double viewportHeight) {
    const ParseContext* parse = picture_.parse;
    if (parse->elementCount <= 0 || parse->elements[0].kind != kElementSvg) return;
    Style base;
    base.viewportWidth = viewportWidth;
    base.viewportHeight = viewportHeight;
    base.fill.kind = Paint::kColor;  // black
    // The font size before any element sets one, as the widely used
    // renderers start from ("medium").
    base.fontSize = 12;
    // Percentages inside the root refer to its own viewport.
    if (const SvgRecord* svg = PayloadAs<SvgRecord>(&parse->elements[0])) {
        const ViewBox& box = svg->viewBox;
        if (box.width > 0 && box.height > 0) {
            base.viewportWidth = box.width;
            base.viewportHeight = box.height;
        } else {
            if (svg->width.isPercent != 1) base.viewportWidth = StyleResolver::Px(svg->width, 0, base);
            if (svg->height.isPercent != 1) base.viewportHeight = StyleResolver::Px(svg->height, 1, base);
        }
    }
    // A root whose conditions fail, or whose width or height is zero or
    // negative, draws nothing.
    if (!ConditionsHold(0)) return;
    if (const SvgRecord* svg = PayloadAs<SvgRecord>(&parse->elements[0]))
        if (!(svg->width.value > 0) || !(svg->height.value > 0)) return;
    Style style;
    resolver_.Compute(0, base, &style);
    if (!style.displayed) return;
    const bool layered = !measured_ && (style.opacity < 1 || style.clipPath >= 0);
    if (layered) cairo_push_group(cr_);
    PaintChildren(0, style, 0);
    if (layered) {
        cairo_pattern_t* content = cairo_pop_group(cr_);
        CompositeLayer(content, style.clipPath >= 0 ? ClipMask(style.clipPath, 0, style, 0) : nullptr, style.opacity);
        cairo_pattern_destroy(content);
    }
}

// Paints a layer's content with the opacity, through the mask when there is
// one (which it releases).
void Painter::CompositeLayer(cairo_pattern_t* content, cairo_pattern_t* mask, double opacity) {
    if (mask) {
        cairo_push_group(cr_);
        cairo_set_source(cr_, content);
        cairo_mask(cr_, mask);
        cairo_pattern_t* clipped = cairo_pop_group(cr_);
        cairo_set_source(cr_, clipped);
        cairo_paint_with_alpha(cr_, opacity);
        cairo_pattern_destroy(clipped);
        cairo_pattern_destroy(mask);
        return;
    }
    cairo_set_source(cr_, content);
    cairo_paint_with_alpha(cr_, opacity);
}

void Painter::PaintChildren(int32_t index, const Style& style, int32_t depth) {
    const ParseContext* parse = picture_.parse;
    const ElementRecord& slot = parse->elements[index];
    const bool isSwitch = slot.kind == kElementSwitch;
    for (uint32_t i = 0; i < slot.childCount; ++i) {
        const int32_t child = static_cast<int32_t>(slot.children[i]);
        if (child <= index || child >= parse->elementCount) continue;
        if (isSwitch) {
            const uint32_t kind = parse->elements[child].kind;
            bool holds = false;
            if (!IsNeverPainted(kind)) {
                const PackedRecordReading probe;
                holds = ConditionsHold(child);
            }
            if (!holds) continue;
            PaintElement(child, style, depth + 1);
            return;
        }
        PaintElement(child, style, depth + 1);
    }
}

void Painter::PaintElement(int32_t index, const Style& parent, int32_t depth) {
    if (depth > kMaxDepth) return;
    const PackedRecordReading reading;
    const ParseContext* parse = picture_.parse;
    const uint32_t kind = parse->elements[index].kind;
    if (IsNeverPainted(kind) || OutsideRows(index) || !ConditionsHold(index)) return;
    Style style;
    resolver_.Compute(index, parent, &style);
    if (!style.displayed) return;
    // A clip path that cannot be found is left out; the element is drawn.

    cairo_save(cr_);
    if (!ApplyTransform(index)) {
        cairo_restore(cr_);
        return;
    }
    if (measured_) {
        if (IsShapeKind(kind)) MeasureShape(index, style);
        else if (kind != kElementText && kind != kElementImage) PaintContent(index, style, depth);
        cairo_restore(cr_);
        return;
    }
    bool layered = style.opacity < 1 || style.clipPath >= 0;
    // A shape that paints once (only its fill, or only its stroke) looks
    // the same drawn with its opacity as alpha as composited as a layer.
    if (layered && style.clipPath < 0 && IsShapeKind(kind) && PaintsOnce(index, style) && !DrawsMarkers(index)) {
        Style alpha = style;
        alpha.fillOpacity *= style.opacity;
        alpha.strokeOpacity *= style.opacity;
        alpha.opacity = 1;
        PaintContent(index, alpha, depth);
        cairo_restore(cr_);
        return;
    }
    if (!layered) {
        PaintContent(index, style, depth);
        cairo_restore(cr_);
        return;
    }
    // A shape's layer need not be larger than what it paints: a layer the
    // size of the picture for each translucent shape costs more than
    // painting the shape itself.
    if (IsShapeKind(kind) && !DrawsMarkers(index)) ClipToPaintedArea(index, style);
    cairo_push_group(cr_);
    PaintContent(index, style, depth);
    cairo_pattern_t* content = cairo_pop_group(cr_);
    cairo_pattern_t* mask = style.clipPath >= 0 ? ClipMask(style.clipPath, index, style, depth) : nullptr;
    if (style.clipPath >= 0 && !mask) {
        cairo_pattern_destroy(content);
        cairo_restore(cr_);
        return;
    }
    CompositeLayer(content, mask, style.opacity);
    cairo_pattern_destroy(content);
    cairo_restore(cr_);
}

void Painter::PaintContent(int32_t index, const Style& style, int32_t depth) {
    const uint32_t kind = picture_.parse->elements[index].kind;
    switch (kind) {
        case kElementG:
        case kElementA:
        case kElementSwitch: PaintChildren(index, style, depth); break;
        case kElementSvg: PaintNestedViewport(index, style, depth, -1); break;
        case kElementUse: PaintUse(index, style, depth); break;
        case kElementText: PaintText(index, style); break;
        case kElementImage: PaintImage(index, style); break;
        default:
            if (IsShapeKind(kind)) PaintShape(index, style);
            break;
    }
}

bool Painter::SetPaint(const Paint& paint, double opacity, const Box& bounds, const Style& style) {
    switch (paint.kind) {
        case Paint::kNone: return false;
        case Paint::kColor:
            cairo_set_source_rgba(cr_, paint.color.r, paint.color.g, paint.color.b, paint.color.a * opacity);
            return true;
        case Paint::kCurrentColor:
            cairo_set_source_rgba(cr_, style.color.r, style.color.g, style.color.b, style.color.a * opacity);
            return true;
        case Paint::kServer: {
            cairo_pattern_t* pattern =
                picture_.parse->elements[paint.server].kind == kElementPattern
                    ? MakeTilePattern(paint.server, bounds, opacity, style)
                    : MakeGradientPattern(picture_, resolver_, paint.server, bounds, opacity, style);
            if (!pattern) {
                if (!paint.hasFallback) return false;
                const Rgba& c = paint.fallbackIsCurrentColor ? style.color : paint.color;
                cairo_set_source_rgba(cr_, c.r, c.g, c.b, opacity);
                return true;
            }
            cairo_set_source(cr_, pattern);
            cairo_pattern_destroy(pattern);
            return true;
        }
    }
    return false;
}

bool Painter::StartShapePath(int32_t index, const Style& style, const RowWindow* window) {
    cairo_new_path(cr_);
    if (AppendShapePath(cr_, picture_.parse, index, style, resolver_, window)) return true;
    cairo_new_path(cr_);
    return false;
}

void Painter::PaintShape(int32_t index, const Style& style) {
    if (!style.visible) return;
    Box bounds;
    if (style.fill.kind == Paint::kServer || style.stroke.kind == Paint::kServer)
        bounds = ShapeBounds(cr_, picture_.parse, index, style, resolver_);
    // A band draws only the pieces of a long path that can reach it; a
    // dash pattern counts the whole length, so a dashed outline is whole.
    RowWindow window;
    const bool culled = culledBy_ && cr_ == main_ && style.dashes.empty();
    if (culled) {
        window.top = bandTop_;
        window.bottom = bandBottom_;
        window.margin = PenReach(style) + kSpareRows;
    }
    if (!StartShapePath(index, style, culled ? &window : nullptr)) return;
    const uint32_t kind = picture_.parse->elements[index].kind;
    FillAndStroke(style, bounds, kind != kElementLine);
    cairo_new_path(cr_);
    PaintMarkers(index, style);
}

bool Painter::OutsideRows(int32_t index) const {
    if (!culledBy_ || !AtPictureLevel() || static_cast<size_t>(index) >= culledBy_->size()) return false;
    const PaintedRows& rows = (*culledBy_)[static_cast<size_t>(index)];
    return rows.Known() && (rows.bottom < bandTop_ || rows.top > bandBottom_);
}

namespace {

// The device box holding a user-space box's corners through cr's matrix.
struct DeviceBox {
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    bool Finite() const {
        return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
    }
};

DeviceBox ToDevice(cairo_t* cr, double x1, double y1, double x2, double y2) {
    DeviceBox box;
    const double xs[2] = {x1, x2}, ys[2] = {y1, y2};
    for (double x : xs)
        for (double y : ys) {
            double dx = x, dy = y;
            cairo_user_to_device(cr, &dx, &dy);
            box.left = std::fmin(box.left, dx), box.right = std::fmax(box.right, dx);
            box.top = std::fmin(box.top, dy), box.bottom = std::fmax(box.bottom, dy);
        }
    return box;
}

// The farthest the style's pen draws from the outline, in its user space:
// half its width, as far as the miter limit lets a corner go, or a square
// cap's corner. Zero when nothing is stroked.
double PenReachInUserSpace(const Style& style) {
    if (!(style.strokeWidth > 0) || style.stroke.kind == Paint::kNone) return 0;
    double farthest = 1;
    if (style.lineJoin == CAIRO_LINE_JOIN_MITER) farthest = std::fmax(farthest, style.miterLimit);
    if (style.lineCap == CAIRO_LINE_CAP_SQUARE) farthest = std::fmax(farthest, M_SQRT2);
    return style.strokeWidth / 2 * farthest;
}

}  // namespace

// The same in device rows: a user-space distance r moves a point by at most
// r times the length of the matrix's row for y.
double Painter::PenReach(const Style& style) const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return PenReachInUserSpace(style) * std::hypot(m.yx, m.yy);
}

// The rows a shape's fill and stroke can reach: the outline's box widened
// by the pen's reach, through the current matrix, with rows to spare for
// the anti-aliasing. Dashes only take from the whole stroke.
void Painter::MeasureShape(int32_t index, const Style& style) {
    if (!AtPictureLevel() || !style.visible || DrawsMarkers(index)) return;
    if (!StartShapePath(index, style)) return;
    double x1, y1, x2, y2;
    cairo_path_extents(cr_, &x1, &y1, &x2, &y2);
    cairo_new_path(cr_);
    const double reach = PenReachInUserSpace(style);
    const DeviceBox box = ToDevice(cr_, x1 - reach, y1 - reach, x2 + reach, y2 + reach);
    if (!box.Finite()) return;  // left unknown: always painted
    PaintedRows& rows = (*measured_)[static_cast<size_t>(index)];
    rows.top = std::fmin(rows.top, box.top - kSpareRows);
    rows.bottom = std::fmax(rows.bottom, box.bottom + kSpareRows);
}

bool Painter::PaintsOnce(int32_t index, const Style& style) const {
    const bool filled = picture_.parse->elements[index].kind != kElementLine && style.fill.kind != Paint::kNone;
    const bool stroked = style.strokeWidth > 0 && style.stroke.kind != Paint::kNone;
    return !(filled && stroked);
}

void Painter::ClipToPaintedArea(int32_t index, const Style& style) {
    if (!StartShapePath(index, style)) return;
    double x1, y1, x2, y2;
    cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
    if (style.strokeWidth > 0 && style.stroke.kind != Paint::kNone) {
        cairo_set_line_width(cr_, style.strokeWidth);
        cairo_set_line_cap(cr_, style.lineCap);
        cairo_set_line_join(cr_, style.lineJoin);
        cairo_set_miter_limit(cr_, style.miterLimit >= 1 ? style.miterLimit : 1);
        cairo_set_dash(cr_, nullptr, 0, 0);  // the whole stroke holds every dash
        double s1, t1, s2, t2;
        cairo_stroke_extents(cr_, &s1, &t1, &s2, &t2);
        if (s2 > s1 || t2 > t1) {
            x1 = std::fmin(x1, s1), y1 = std::fmin(y1, t1);
            x2 = std::fmax(x2, s2), y2 = std::fmax(y2, t2);
        }
    }
    cairo_new_path(cr_);
    if (!(x2 > x1) && !(y2 > y1)) return;
    // The box in device pixels, rounded out with a pixel to spare, so the
    // clip's own edge never falls on a painted pixel.
    const DeviceBox box = ToDevice(cr_, x1, y1, x2, y2);
    if (!box.Finite()) return;
    cairo_matrix_t saved;
    cairo_get_matrix(cr_, &saved);
    cairo_identity_matrix(cr_);
    cairo_rectangle(cr_, std::floor(box.left) - 1, std::floor(box.top) - 1,
                    std::ceil(box.right) - std::floor(box.left) + 2, std::ceil(box.bottom) - std::floor(box.top) + 2);
    cairo_clip(cr_);
    cairo_set_matrix(cr_, &saved);
}

void Painter::FillAndStroke(const Style& style, const Box& bounds, bool fillable) {
    if (fillable && SetPaint(style.fill, style.fillOpacity, bounds, style)) {
        cairo_set_fill_rule(cr_, style.evenOddFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill_preserve(cr_);
    }
    if (style.strokeWidth > 0 && SetPaint(style.stroke, style.strokeOpacity, bounds, style)) {
        cairo_set_line_width(cr_, style.strokeWidth);
        cairo_set_line_cap(cr_, style.lineCap);
        cairo_set_line_join(cr_, style.lineJoin);
        cairo_set_miter_limit(cr_, style.miterLimit >= 1 ? style.miterLimit : 1);
        if (!style.dashes.empty())
            cairo_set_dash(cr_, style.dashes.data(), static_cast<int>(style.dashes.size()), style.dashOffset);
        else cairo_set_dash(cr_, nullptr, 0, 0);
        cairo_stroke_preserve(cr_);
    }
}

void Painter::PaintText(int32_t index, const Style& style) {
    TextPicture text;
    LayOutText(picture_, resolver_, index, style, &text);
    if (text.pieces.empty()) return;
    const Box bounds = TextBounds(text);
    for (const TextPiece& piece : text.pieces) {
        const TextSpan& span = text.spans[static_cast<size_t>(piece.span)];
        if (!span.style.visible) continue;
        cairo_new_path(cr_);
        // Glyphs fill through their kept coverage; strokes and decorations
        // are drawn from outlines.
        const bool throughCoverage = !span.style.evenOddFill && piece.quads.empty() &&
                                     GlyphMasks::Suits(cr_, piece.glyphs.data(), piece.glyphs.size());
        if (throughCoverage && SetPaint(span.style.fill, span.style.fillOpacity, bounds, span.style))
            glyphMasks_.Fill(cr_, piece.glyphs.data(), piece.glyphs.size());
        if (!throughCoverage || (span.style.strokeWidth > 0 && span.style.stroke.kind != Paint::kNone)) {
            AppendTextPiecePath(cr_, piece);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
            FillAndStroke(span.style, bounds, !throughCoverage);
        }
        cairo_new_path(cr_);
    }
}

void Painter::PaintNestedViewport(int32_t index, const Style& style, int32_t depth, int32_t instancingUse) {
    const ParseContext* parse = picture_.parse;
    const ElementRecord* slot = &parse->elements[index];
    LengthValue x{kUnitNone, 0, 0, 0}, y = x;
    LengthValue width{kUnitNone, 100, 1, 0}, height = width;
    ViewBox box{};
    AspectRatio aspect{kAlignXMidYMid, 0};
    if (const SvgRecord* svg = PayloadAs<SvgRecord>(slot)) {
        x = svg->x, y = svg->y, width = svg->width, height = svg->height;
        box = svg->viewBox;
        aspect = svg->preserveAspectRatio;
    } else if (const SymbolRecord* symbol = PayloadAs<SymbolRecord>(slot)) {
        box = symbol->viewBox;
        aspect = symbol->preserveAspectRatio;
    } else {
        return;
    }
    // A use that instantiates an svg or a symbol gives its width and height.
    if (instancingUse >= 0) {
        const UseRecord* use = PayloadAs<UseRecord>(&parse->elements[instancingUse]);
        bool given = false;
        resolver_.Attribute(instancingUse, "width", &given);
        if (use && given) width = use->width;
        resolver_.Attribute(instancingUse, "height", &given);
        if (use && given) height = use->height;
        if (slot->kind == kElementSymbol) x = y = LengthValue{kUnitNone, 0, 0, 0};
    }
    const double w = StyleResolver::Px(width, 0, style), h = StyleResolver::Px(height, 1, style);
    if (!(w > 0 && h > 0)) return;
    const double vx = StyleResolver::Px(x, 0, style), vy = StyleResolver::Px(y, 1, style);
    cairo_save(cr_);
    // A transform on an inner svg applies before its viewport, as current
    // renderers read it; the element readers keep none for svg.
    bool transformGiven = false;
    std::string_view transformText = resolver_.Attribute(index, "transform", &transformGiven);
    if (slot->kind == kElementSvg && index > 0 && transformGiven) {
        TransformOp* list = nullptr;
        if (ReadTransformList(transformText, &list) == 1) {
            AffineMatrix m = kIdentityMatrix;
            for (const TransformOp* op = list; op; op = op->next) m = MultiplyMatrix(m, OperationMatrixOf(op));
            cairo_matrix_t matrix = ToCairo(m);
            cairo_transform(cr_, &matrix);
        }
        ReleaseTransformList(list);
    }
    cairo_translate(cr_, vx, vy);
    // overflow is hidden on inner viewports unless the document says not.
    bool given = false;
    std::string_view overflow = resolver_.Attribute(index, "overflow", &given);
    if (!(given && (overflow == "visible" || overflow == "auto"))) {
        cairo_rectangle(cr_, 0, 0, w, h);
        cairo_clip(cr_);
    }
    const AffineMatrix m = ViewBoxMatrix(box, aspect, w, h);
    cairo_matrix_t matrix = ToCairo(m);
    cairo_transform(cr_, &matrix);
    Style inner = style;
    inner.viewportWidth = box.width > 0 ? box.width : w;
    inner.viewportHeight = box.height > 0 ? box.height : h;
    PaintChildren(index, inner, depth);
    cairo_restore(cr_);
}

void Painter::PaintUse(int32_t index, const Style& style, int32_t depth) {
    const ParseContext* parse = picture_.parse;
    const UseRecord* use = PayloadAs<UseRecord>(&parse->elements[index]);
    if (!use || !use->referencedId) return;
    const int32_t target = FindId(parse, use->referencedId);
    if (target < 0) return;
    for (int32_t i = 0; i < activeUseCount_; ++i)
        if (activeUses_[i] == index) return;  // a use that reaches itself draws nothing more
    if (activeUseCount_ == static_cast<int32_t>(sizeof(activeUses_) / sizeof(activeUses_[0]))) return;
    // The referenced element may not contain the use.
    for (int32_t up = parse->elements[index].parentIndex; up >= 0; up = parse->elements[up].parentIndex)
        if (up == target) return;
    activeUses_[activeUseCount_++] = index;
    cairo_save(cr_);
    cairo_translate(cr_, StyleResolver::Px(use->x, 0, style), StyleResolver::Px(use->y, 1, style));
    const uint32_t kind = parse->elements[target].kind;
    if (kind == kElementSymbol || kind == kElementSvg) {
        Style symbolStyle;
        resolver_.Compute(target, style, &symbolStyle);
        if (symbolStyle.displayed && ConditionsHold(target)) {
            // The instanced viewport composites as one layer under its opacity.
            const bool layered = symbolStyle.opacity < 1;
            if (layered) cairo_push_group(cr_);
            PaintNestedViewport(target, symbolStyle, depth + 1, index);
            if (layered) {
                cairo_pop_group_to_source(cr_);
                cairo_paint_with_alpha(cr_, symbolStyle.opacity);
            }
        }
    } else {
        PaintElement(target, style, depth + 1);
    }
    cairo_restore(cr_);
    --activeUseCount_;
}

// The mask of a clip path for the element clipped: each member's outline
// filled by its clip-rule, in clipPathUnits, the clip path's own clip
// intersected, and an empty clip path clipping everything away.
cairo_pattern_t* Painter::ClipMask(int32_t clipIndex, int32_t clippedIndex, const Style& clippedStyle,
                                   int32_t depth) {
    if (depth > kMaxDepth) return nullptr;
    const ParseContext* parse = picture_.parse;
    const ClipPathRecord* clip = PayloadAs<ClipPathRecord>(&parse->elements[clipIndex]);
    if (!clip) return nullptr;
    // A clip path inherits from where it stands in the document, not from
    // the element it clips.
    Style clipStyle = StyleInDocument(clipIndex, clippedStyle);
    for (int32_t i = 0; i < activeClipCount_; ++i)
        if (activeClips_[i] == clipIndex) return EmptyMask();  // a clip that reaches itself clips everything
    if (activeClipCount_ == kMaxActiveClips) return EmptyMask();
    activeClips_[activeClipCount_++] = clipIndex;
    cairo_pattern_t* mask = BuildClipMask(clip, clipIndex, clippedIndex, clippedStyle, clipStyle, depth);
    --activeClipCount_;
    return mask;
}

bool Painter::IsActiveClip(int32_t clipIndex) const {
    for (int32_t i = 0; i < activeClipCount_; ++i)
        if (activeClips_[i] == clipIndex) return true;
    return false;
}

cairo_pattern_t* Painter::EmptyMask() {
    cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
    return cairo_pop_group(cr_);
}

Style Painter::StyleInDocument(int32_t index, const Style& base) {
    const ParseContext* parse = picture_.parse;
    int32_t chain[kMaxDepth];
    int32_t count = 0;
    for (int32_t up = parse->elements[index].parentIndex; up >= 0 && count < kMaxDepth;
         up = parse->elements[up].parentIndex)
        chain[count++] = up;
    // The root starts from the initial values, in the viewport of base.
    Style style;
    style.fill.kind = Paint::kColor;
    style.viewportWidth = base.viewportWidth;
    style.viewportHeight = base.viewportHeight;
    Style next;
    while (count-- > 0) {
        resolver_.Compute(chain[count], style, &next);
        style = next;
    }
    resolver_.Compute(index, style, &next);
    return next;
}

cairo_pattern_t* Painter::BuildClipMask(const ClipPathRecord* clip, int32_t clipIndex, int32_t clippedIndex,
                                        const Style& clippedStyle, const Style& clipStyle, int32_t depth) {
    const ParseContext* parse = picture_.parse;

    cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
    cairo_save(cr_);
    // The clip path's transform comes first, then its units; one without
    // an inverse leaves nothing to clip to.
    if (!ApplyTransform(clipIndex)) {
        cairo_restore(cr_);
        return cairo_pop_group(cr_);
    }
    if (clip->clipPathUnits == 1) {
        const Box bounds = Bounds(clippedIndex, clippedStyle, depth + 1);
        if (bounds.empty || !(bounds.width > 0) || !(bounds.height > 0)) {
            cairo_restore(cr_);
            return cairo_pop_group(cr_);  // nothing to clip to
        }
        cairo_translate(cr_, bounds.x, bounds.y);
        cairo_scale(cr_, bounds.width, bounds.height);
    }
    const ElementRecord& slot = parse->elements[clipIndex];
    for (uint32_t i = 0; i < slot.childCount; ++i) {
        const int32_t member = static_cast<int32_t>(slot.children[i]);
        if (member <= clipIndex || member >= parse->elementCount) continue;
        int32_t shape = member;
        const PackedRecordReading memberReading;
        cairo_save(cr_);
        Style memberStyle;
        resolver_.Compute(member, clipStyle, &memberStyle);
        if (!ApplyTransform(member)) {
            cairo_restore(cr_);
            continue;
        }
        // A use inside a clip path stands for the shape it names.
        if (parse->elements[member].kind == kElementUse) {
            const UseRecord* use = PayloadAs<UseRecord>(&parse->elements[member]);
            shape = use && use->referencedId ? FindId(parse, use->referencedId) : -1;
            if (use) cairo_translate(cr_, StyleResolver::Px(use->x, 0, memberStyle), StyleResolver::Px(use->y, 1, memberStyle));
            if (shape >= 0) {
                Style shapeStyle;
                resolver_.Compute(shape, memberStyle, &shapeStyle);
                memberStyle = shapeStyle;
                if (!ApplyTransform(shape)) shape = -1;
            }
        }
        const bool text = shape >= 0 && parse->elements[shape].kind == kElementText;
        if (shape < 0 || !(text || IsShapeKind(parse->elements[shape].kind)) || !memberStyle.displayed ||
            !memberStyle.visible) {
            cairo_restore(cr_);
            continue;
        }
        // A reference back to a clip path being built is passed over, as
        // the widely used renderers do: the member is then unclipped.
        const bool clippedMember = memberStyle.clipPath >= 0 && !IsActiveClip(memberStyle.clipPath);
        if (clippedMember) cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
        cairo_new_path(cr_);
        if (text) {
            TextPicture layout;
            LayOutText(picture_, resolver_, shape, memberStyle, &layout);
            for (const TextPiece& piece : layout.pieces)
                if (layout.spans[static_cast<size_t>(piece.span)].style.visible) AppendTextPiecePath(cr_, piece);
            cairo_set_fill_rule(cr_, memberStyle.evenOddClip ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_set_source_rgba(cr_, 0, 0, 0, 1);
            cairo_fill(cr_);
        } else if (AppendShapePath(cr_, parse, shape, memberStyle, resolver_)) {
            cairo_set_fill_rule(cr_, memberStyle.evenOddClip ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_set_source_rgba(cr_, 0, 0, 0, 1);
            cairo_fill(cr_);
        }
        cairo_new_path(cr_);
        if (clippedMember) {
            cairo_pattern_t* outline = cairo_pop_group(cr_);
            cairo_pattern_t* memberMask = ClipMask(memberStyle.clipPath, shape, memberStyle, depth + 1);
            if (memberMask) {
                cairo_set_source(cr_, outline);
                cairo_mask(cr_, memberMask);
                cairo_pattern_destroy(memberMask);
            }
            cairo_pattern_destroy(outline);
        }
        cairo_restore(cr_);
    }
    cairo_restore(cr_);
    cairo_pattern_t* mask = cairo_pop_group(cr_);
    if (clipStyle.clipPath >= 0 && !IsActiveClip(clipStyle.clipPath)) {
        cairo_pattern_t* outer = ClipMask(clipStyle.clipPath, clippedIndex, clippedStyle, depth + 1);
        cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
        if (outer) {
            cairo_set_source(cr_, mask);
            cairo_mask(cr_, outer);
            cairo_pattern_destroy(outer);
        }
        cairo_pattern_destroy(mask);
        mask = cairo_pop_group(cr_);
    }
    return mask;
}

// The bounding box of an element's geometry (strokes left out) in the user
// space its own transform starts from... measured in the current user space
// of cr, which is the element's.
Box Painter::Bounds(int32_t index, const Style& parent, int32_t depth) {
    Box box;
    if (depth > kMaxDepth) return box;
    const PackedRecordReading reading;
    const ParseContext* parse = picture_.parse;
    const uint32_t kind = parse->elements[index].kind;
    Style style;
    resolver_.Compute(index, parent, &style);
    if (IsShapeKind(kind)) return ShapeBounds(cr_, parse, index, style, resolver_);
    if (kind == kElementText) {
        TextPicture text;
        LayOutText(picture_, resolver_, index, style, &text);
        return TextBounds(text);
    }
    if (kind == kElementImage) return ImageBounds(index, style);
    if (kind == kElementG || kind == kElementA || kind == kElementSwitch || kind == kElementUse) {
        const ElementRecord& slot = parse->elements[index];
        cairo_matrix_t saved;
        cairo_get_matrix(cr_, &saved);
        if (kind == kElementUse) {
            const UseRecord* use = PayloadAs<UseRecord>(&slot);
            const int32_t target = use && use->referencedId ? FindId(parse, use->referencedId) : -1;
            if (target >= 0 && target != index) {
                cairo_translate(cr_, StyleResolver::Px(use->x, 0, style), StyleResolver::Px(use->y, 1, style));
                Box inner = ApplyTransform(target) ? Bounds(target, style, depth + 1) : Box{};
                // Back in the use's space: the corners through the matrix.
                cairo_matrix_t now;
                cairo_get_matrix(cr_, &now);
                cairo_set_matrix(cr_, &saved);
                if (!inner.empty) {
                    cairo_matrix_t relative = now;
                    cairo_matrix_t inverse = saved;
                    if (cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
                        cairo_matrix_multiply(&relative, &now, &inverse);
                        AddCorners(&box, inner, relative);
                    }
                }
            }
            return box;
        }
        for (uint32_t i = 0; i < slot.childCount; ++i) {
            const int32_t child = static_cast<int32_t>(slot.children[i]);
            if (child <= index || child >= parse->elementCount) continue;
            if (IsNeverPainted(parse->elements[child].kind)) continue;
            const PackedRecordReading childReading;
            Style childStyle;
            resolver_.Compute(child, style, &childStyle);
            if (!childStyle.displayed) continue;  // what is not displayed has no bounds
            cairo_matrix_t childMatrix = ToCairo(ElementMatrix(child));
            Box inner = Bounds(child, style, depth + 1);
            if (!inner.empty) AddCorners(&box, inner, childMatrix);
        }
        cairo_set_matrix(cr_, &saved);
    }
    return box;
}
