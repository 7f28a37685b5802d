// What the full mode keeps of a document and the painter that draws it.
// Internal to the full mode's files.
#ifndef SVGFLT_FULL_PICTURE_H
#define SVGFLT_FULL_PICTURE_H

#include "basalt_allocator.hpp"
#include "full/full_mode.h"
#include "model/context.h"
#include "model/packing.h"
#include "model/payloads.h"
#include "model/transform.h"
#include "tracery.h"
#include "xml/xml.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

template <typename T>
using FullVector = std::vector<T, basalt::Allocator<T>>;

// A cairo object released when it goes out of scope, however the scope ends:
// the vectors the painter fills throw when memory runs out.
struct CairoRelease {
    void operator()(cairo_path_t* path) const { cairo_path_destroy(path); }
    void operator()(cairo_t* context) const { cairo_destroy(context); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
template <typename T>
using CairoOwned = std::unique_ptr<T, CairoRelease>;

// A declaration of a style sheet rule, viewing FullPicture::cssText.
struct CssDeclaration {
    std::string_view name;
    std::string_view value;
    bool important = false;
};

struct FullDocument {
    AdvXMLParser::FileBuffer buffer;
    AdvXMLParser::Document* tree = nullptr;
};

struct FullPicture;

// ---- Internal entities (entities.cpp) ----

// The document's text with the internal entities its tree declares expanded
// where content and attribute values name them, in a new buffer; out stays
// empty when nothing names one (or the text is UTF-16). -790 when the
// expansion goes beyond the entity budget, -1 when memory runs out.
int32_t ExpandInternalEntities(const AdvXMLParser::Document& tree, std::string_view text,
                               AdvXMLParser::FileBuffer* out);

// An image element's picture as the host decoded it, kept in cairo's
// premultiplied ARGB32 layout so that painting only wraps it; or the SVG
// document it shows, kept to be painted at the resolution it is shown at.
struct DecodedImage {
    int32_t element = -1;
    int width = 0, height = 0, stride = 0;
    FullVector<uint8_t> pixels;
    const FullPicture* document = nullptr;  // one of the picture's documents
    double documentWidth = 0, documentHeight = 0;
};

// The drawing's attachment: the element array, the tree, and for each
// element slot the XML element it was read from (null when the two could
// not be matched).
struct FullPicture {
    ParseContext* parse = nullptr;
    FullDocument* kept = nullptr;
    FullVector<const AdvXMLParser::Element*> sources;
    // The style sheets' text, and for element i the declarations that match
    // it in cssMatches[cssFirst[i], cssFirst[i + 1]), weakest first.
    FullVector<char> cssText;
    FullVector<uint32_t> cssFirst;
    FullVector<CssDeclaration> cssMatches;
    FullVector<DecodedImage> images;  // by element index, ascending
    FullVector<FullPicture*> documents;  // owned: the SVG documents images show
    int32_t nesting = 0;                 // 0 for the loaded document, 1 for one an image of it shows, ...
    // For a symbol's first child, the transform operations the uses of the
    // symbol after it appended to its list: (child, count), by child.
    FullVector<std::pair<int32_t, uint32_t>> handedTransforms;
};

// Releases the picture with its parse context, tree and documents.
void ReleaseFullPicture(FullPicture* picture);

// Builds picture.sources by replaying the walk over the tree.
void MatchSources(FullPicture* picture);
// Fills picture.handedTransforms (painter.cpp); throws std::bad_alloc when
// memory runs out.
void NoteHandedTransforms(FullPicture* picture);
// Reads the document's style sheets and matches them against the tree (css.cpp).
void MatchStyleSheets(FullPicture* picture);

// ---- Computed style (style.cpp) ----

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

struct Paint {
    // currentColor stays a keyword until painted, so a colour set further
    // down the tree still applies.
    enum Kind { kNone, kColor, kCurrentColor, kServer } kind = kNone;
    Rgba color;          // kColor; also the fallback of kServer
    bool hasFallback = false;
    bool fallbackIsCurrentColor = false;
    int32_t server = -1;  // kServer: the paint server's element index
};

// Values an element passes on to its children, resolved to user units.
struct Style {
    Paint fill;
    Paint stroke;
    double fillOpacity = 1;
    double strokeOpacity = 1;
    bool evenOddFill = false;
    bool evenOddClip = false;
    double strokeWidth = 1;
    double miterLimit = 4;
    cairo_line_cap_t lineCap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t lineJoin = CAIRO_LINE_JOIN_MITER;
    FullVector<double> dashes;  // empty: solid
    double dashOffset = 0;
    bool visible = true;
    bool displayed = true;
    Rgba color;  // currentColor
    double fontSize = 16;
    // Not inherited:
    double opacity = 1;
    int32_t clipPath = -1;  // element index of the clipPath
    bool clipPathMissing = false;
    // The viewport percentages refer to.
    double viewportWidth = 0, viewportHeight = 0;
};

// The parts of a font shorthand ("italic bold 20px/1.2 Serif, serif"),
// views into the declaration; each empty when not given.
struct FontShorthandParts {
    std::string_view style, weight, size, families;
};

class StyleResolver {
public:
    explicit StyleResolver(const FullPicture& picture) : picture_(picture) {}
    // The element's style from its own values and its parent's style.
    void Compute(int32_t index, const Style& parent, Style* out) const;
    // A length in user units under the style's viewport and font size.
    // axis: 0 horizontal, 1 vertical, 2 other (the normalised diagonal).
    static double Px(const LengthValue& length, int axis, const Style& style);
    const AdvXMLParser::Element* Source(int32_t index) const;
    // The attribute's value as written (trimmed), also when given in the
    // element's style attribute; empty when neither says.
    std::string_view Attribute(int32_t index, std::string_view name, bool* given) const;
    // A property's text as the cascade gives it, when the painter can know
    // it: the style attribute, else the presentation attribute of a
    // document without style sheets (whose rules would outrank it).
    std::string_view Property(int32_t index, std::string_view name, bool* given) const;
    // The stop-color of a stop as written, read as CSS reads colours; inherit
    // takes the parent's, up the tree (black when none is given). False,
    // and out untouched, when the stop gives none, gives currentColor or
    // one that cannot be read: its record's value then stands.
    bool StopColour(int32_t stop, Rgba* out) const;
    // The font shorthand of the element's style attribute (it is no
    // presentation attribute), split; false when there is none or it
    // cannot be read.
    bool FontShorthand(int32_t index, FontShorthandParts* out) const;

private:
    void ComputeFromText(int32_t index, const Style& parent, Style* out) const;
    // A paint as written; false for one that cannot be read (the inherited
    // paint then stands).
    bool ResolvePaintText(std::string_view text, Paint* out) const;
    // False when the value is not one the painter can use ("inherit", an
    // unknown colour): the inherited paint then stands.
    bool ResolvePaint(int32_t index, const PaintValue& value, std::string_view attribute, Paint* out) const;
    const FullPicture& picture_;
};

// ---- Geometry (geometry.cpp) ----

struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    bool empty = true;
    // A point that is not a number is left out. Inline, as a text adds the
    // corners of every glyph.
    void Add(double px, double py) {
        if (empty) {
            x = px, y = py, width = 0, height = 0;
            empty = false;
            return;
        }
        const double right = Larger(x + width, px), bottom = Larger(y + height, py);
        x = Smaller(x, px);
        y = Smaller(y, py);
        width = right - x;
        height = bottom - y;
    }
    void Add(const Box& other);

private:
    // std::fmin and std::fmax, which are calls into the maths library.
    static double Smaller(double a, double b) { return a != a ? b : (b < a ? b : a); }
    static double Larger(double a, double b) { return a != a ? b : (b > a ? b : a); }
};

// The device rows a band paints. A path drawn for them only replaces each
// run of pieces lying wholly more than margin rows above or below them by
// one straight line to where the run ends: what the fill covers and the pen
// draws inside the rows stays the same, as long as the margin holds the
// pen's reach and no dash pattern counts the length.
struct RowWindow {
    double top = 0, bottom = 0, margin = 0;
};

// Appends the outline of a shape element to cr's path, in its user space.
// Answers false for a shape that is not rendered (missing or non-positive
// size, an empty path).
bool AppendShapePath(cairo_t* cr, const ParseContext* parse, int32_t index, const Style& style,
                     const StyleResolver& resolver, const RowWindow* window = nullptr);
// The shape's bounding box in its own user space (strokes left out); cr's
// path and matrix are kept as they were.
Box ShapeBounds(cairo_t* cr, const ParseContext* parse, int32_t index, const Style& style,
                const StyleResolver& resolver);
AffineMatrix OperationMatrixOf(const TransformOp* op);
cairo_matrix_t ToCairo(const AffineMatrix& m);
// The transform that puts a view box into a viewport of the given size,
// following preserveAspectRatio.
AffineMatrix ViewBoxMatrix(const ViewBox& box, const AspectRatio& aspect, double width, double height);

// One command of path data in absolute coordinates: smooth curves' first
// controls resolved, H and V as lines, a close ending at its subpath's start.
struct PathPiece {
    enum Kind { kMove, kClose, kLine, kCubic, kQuadratic, kArc } kind;
    double fromX, fromY;  // the current point before the command
    double x, y;          // the current point after it
    double x1, y1;        // cubic: first control; quadratic: the control
    double x2, y2;        // cubic: second control
    PathArc arc;          // kArc: radii, rotation and flags
};
FullVector<PathPiece> AbsolutePath(const PathData& data);

// An elliptical arc of path data in centre form: the arc runs from angle
// start through sweep (radians, negative counter-clockwise) of the ellipse
// with radii rx, ry turned by phi about (cx, cy).
struct ArcCentre {
    double cx, cy, rx, ry, phi, start, sweep;
};
// False when the arc is a straight line (a zero radius) or nothing (its
// ends coincide).
bool ArcToCentre(double fromX, double fromY, const PathArc& arc, double toX, double toY, ArcCentre* out);

// ---- Paint servers (paint_servers.cpp) ----

// A cairo pattern for the gradient at index over an object with the given
// bounds, its colours multiplied by opacity; null when the gradient paints
// nothing. *solid receives a single colour when the gradient reduces to one.
cairo_pattern_t* MakeGradientPattern(const FullPicture& picture, const StyleResolver& resolver, int32_t index,
                                     const Box& bounds, double opacity, const Style& style);
bool IsGradientKind(uint32_t kind);
// The kinds a paint may name: the gradients, and patterns once they paint.
bool IsPaintServerKind(uint32_t kind);

// ---- Text (text.cpp) ----

using FullString = std::basic_string<char, std::char_traits<char>, basalt::Allocator<char>>;

// The text properties a text element passes on to its content.
struct TextStyle {
    FullString families = "serif";
    int32_t weight = 400;
    bool italic = false;
    int anchor = 0;  // start, middle, end
    double letterSpacing = 0, wordSpacing = 0;
    double baselineShift = 0;  // up from the text's baseline
    // The span whose fill and stroke paint each decoration; -1: none.
    int32_t underline = -1, overline = -1, lineThrough = -1;
};

// The path a textPath sets its glyphs on, flattened, with the distance
// along it at each point.
struct TextPathLine {
    FullVector<double> x, y, distance;
    double Length() const { return distance.empty() ? 0 : distance.back(); }
    // The point at a distance along the line and the line's direction there.
    bool At(double along, double* px, double* py, double* angle) const;
};

// A text element or one of its content elements.
struct TextSpan {
    int32_t element = -1;
    int32_t parent = -1;
    int32_t path = -1;  // the TextPathLine its characters follow, or -1
    Style style;
    TextStyle text;
    size_t first = 0, end = 0;  // its characters
};

struct TextCharacter {
    uint32_t code;
    int32_t span;
    bool preserve;
    bool removed = false;
    bool hasX = false, hasY = false;
    double x = 0, y = 0, dx = 0, dy = 0, rotate = 0;
};

struct TextQuad {
    double x[4], y[4];
};

// What one span paints in one layer: glyphs, or decoration bands.
struct TextPiece {
    enum Layer { kUnder, kGlyphs, kOver } layer = kGlyphs;
    int32_t span = -1;
    FullVector<TraceryGlyphPlacement> glyphs;
    FullVector<TextQuad> quads;
};

struct TextPicture {
    TextPicture() = default;
    TextPicture(const TextPicture&) = delete;
    TextPicture& operator=(const TextPicture&) = delete;
    ~TextPicture();
    FullVector<TextSpan> spans;  // the text element first
    FullVector<TextPiece> pieces;
    FullVector<TextPathLine> paths;
    // Each drawn cluster's box: its advance by the font's ascent and descent.
    FullVector<TextQuad> boxes;
    std::deque<TraceryShapedText, basalt::Allocator<TraceryShapedText>> runs;  // owned, freed with the picture
    TextPiece& PieceFor(int32_t span, TextPiece::Layer layer);
};

// Lays out the text element at index, whose computed style is given, in
// its user space.
void LayOutText(const FullPicture& picture, const StyleResolver& resolver, int32_t index, const Style& style,
                TextPicture* out);
// The piece's outlines appended to cr's path.
void AppendTextPiecePath(cairo_t* cr, const TextPiece& piece);
// The text's bounding box in its own user space: the boxes of its drawn
// clusters, each its advance by the font's ascent and descent, as the
// widely used renderers measure text for paint servers and clip units.
Box TextBounds(const TextPicture& text);

// ---- Glyph coverage (glyph_masks.cpp) ----

// Glyph coverage kept while a picture is painted, for filling text the way
// filling its outlines would, by the nonzero rule.
class GlyphMasks {
public:
    GlyphMasks() = default;
    GlyphMasks(const GlyphMasks&) = delete;
    GlyphMasks& operator=(const GlyphMasks&) = delete;
    ~GlyphMasks();
    // Whether these glyphs, placed in cr's user space, go through coverage:
    // one turn for them all, not too large, anti-aliased, into a raster.
    // Text along a path and large glyphs are filled as outlines.
    static bool Suits(cairo_t* cr, const TraceryGlyphPlacement* glyphs, size_t count);
    // Paints cr's source through the glyphs' coverage (glyphs that Suits).
    void Fill(cairo_t* cr, const TraceryGlyphPlacement* glyphs, size_t count);

private:
    // Positions of a glyph within a pixel it is kept at.
    static constexpr int kPositions = 8;
    // A glyph's coverage at one position: a box from its origin's pixel,
    // whose rows are padded with zeros to a multiple of sixteen bytes.
    struct Coverage {
        int32_t left = 0, top = 0, width = 0, height = 0;
        int32_t stride = 0;
        size_t offset = 0;  // of its first row in the glyph's bytes
    };
    // A glyph at one size and turn on the device, at every position.
    struct SizedGlyph {
        Coverage at[kPositions];
        FullVector<uint8_t> bytes;
    };
    // Where a glyph at a size is kept: its key and its place in sized_.
    struct SizedSlot {
        bool used = false;
        size_t hash = 0;
        const void* face = nullptr;
        uint32_t index = 0;
        uint32_t em = 0;      // in ems_
        uint32_t stored = 0;  // in sized_
    };
    // The ems glyphs are kept at, each once.
    struct EmSlot {
        bool used = false;
        size_t hash = 0;
        cairo_matrix_t em{};
        uint32_t id = 0;
    };
    // A glyph's outline at the reference size, kept for every size and
    // turn it is drawn at.
    struct Shape {
        bool used = false;
        size_t hash = 0;
        const void* face = nullptr;
        uint32_t index = 0;
        FullVector<cairo_path_data_t> data;  // empty for a glyph with no ink
    };
    // A glyph's outline on the device, its origin at (0, 0).
    struct Outline {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the box of its points
        FullVector<cairo_path_data_t> data;
    };
    const Shape& ShapeOf(const void* face, uint32_t index);
    static void OnDevice(const Shape& shape, const cairo_matrix_t& em, Outline* out);
    bool DrawerFits(int32_t width, int32_t height);
    bool RasteriserReady();
    static Coverage BoxAt(const Outline& outline, double dx, double dy);
    uint32_t EmId(const cairo_matrix_t& em);
    const SizedGlyph& SizedGlyphOf(const void* face, uint32_t index, const cairo_matrix_t& em, uint32_t emId);
    static void LayOutBoxes(const Outline& outline, SizedGlyph* glyph);
    void RasteriseSteps(const Outline& outline, SizedGlyph* glyph);
    struct FixedOutline;  // an outline as FreeType takes it
    static bool ToFixed(const Outline& outline, FixedOutline* out);
    bool RasteriseWithFreeType(FixedOutline& fixed, const Outline& outline, SizedGlyph* glyph);
    void RasteriseWithCairo(const Outline& outline, SizedGlyph* glyph);
    static bool SameShape(const Shape& a, const Shape& b);

    // Open-addressing tables, a power of two long.
    FullVector<SizedSlot> sizedSlots_;
    FullVector<EmSlot> emSlots_;
    FullVector<Shape> shapes_;
    size_t emCount_ = 0, shapeCount_ = 0;
    FullVector<SizedGlyph> sized_;
    size_t keptBytes_ = 0;
    cairo_surface_t* scratchSurface_ = nullptr;
    cairo_t* scratch_ = nullptr;  // takes shapes from the faces
    cairo_surface_t* drawerSurface_ = nullptr;
    cairo_t* drawer_ = nullptr;  // fills them when FreeType cannot
    int32_t drawerWidth_ = 0, drawerHeight_ = 0;
    struct FT_LibraryRec_* rasteriser_ = nullptr;
    struct FT_MemoryRec_* rasteriserMemory_ = nullptr;
    bool rasteriserFailed_ = false;
};

// ---- Images (images.cpp) ----

// Decodes every image element's data URI or linked file through the
// host's loaders into picture.images. An image the host cannot decode is
// left out (it draws nothing); throws std::bad_alloc when memory runs out.
void DecodeImages(FullPicture* picture, const ImageLoaders& loaders);
const DecodedImage* FindDecodedImage(const FullPicture& picture, int32_t element);

// ---- Painter (painter.cpp) ----

// Whether the element's systemLanguage holds (the user's language is
// English); a switch draws its first child for which it does, and text
// leaves out the content elements for which it does not.
bool ConditionsHold(const ParseContext* parse, int32_t index);

// The device rows each element of a picture may paint, as far as they are
// known: a band of the picture passes over the elements that cannot reach
// it. Rows are in the picture's device pixels; an element never measured
// (text, images, shapes with markers, anything inside a resource) is
// always painted.
struct PaintedRows {
    double top = HUGE_VAL, bottom = -HUGE_VAL;
    bool Known() const { return top <= bottom; }
};
using RowTable = FullVector<PaintedRows>;

class Painter {
public:
    Painter(const FullPicture& picture, cairo_t* cr) : picture_(picture), resolver_(picture), cr_(cr), main_(cr) {}
    void PaintRoot(double viewportWidth, double viewportHeight);
    // Instead of painting, notes in rows (one entry per element) the device
    // rows each shape drawn at the picture's own level may reach.
    void MeasureInto(RowTable* rows) { measured_ = rows; }
    // Paints only what may reach the device rows [top, bottom), by the rows
    // a measuring painter noted.
    void PaintRowsOnly(const RowTable* rows, double top, double bottom) {
        culledBy_ = rows;
        bandTop_ = top;
        bandBottom_ = bottom;
    }
    // True when a record could not be read for want of memory: the
    // painting is then not the document's.
    bool RanOutOfMemory() const { return reading_.RanOut(); }

private:
    void PaintElement(int32_t index, const Style& parent, int32_t depth);
    void PaintContent(int32_t index, const Style& style, int32_t depth);
    void PaintChildren(int32_t index, const Style& style, int32_t depth);
    void PaintShape(int32_t index, const Style& style);
    void PaintText(int32_t index, const Style& style);
    // Fills (when fillable) and strokes cr's path with the style's paints.
    void FillAndStroke(const Style& style, const Box& bounds, bool fillable);
    void PaintUse(int32_t index, const Style& style, int32_t depth);
    void PaintNestedViewport(int32_t index, const Style& style, int32_t depth, int32_t instancingUse);
    bool SetPaint(const Paint& paint, double opacity, const Box& bounds, const Style& style);
    cairo_pattern_t* ClipMask(int32_t clipIndex, int32_t clippedIndex, const Style& clippedStyle, int32_t depth);
    cairo_pattern_t* BuildClipMask(const ClipPathRecord* clip, int32_t clipIndex, int32_t clippedIndex,
                                   const Style& clippedStyle, const Style& clipStyle, int32_t depth);
    cairo_pattern_t* EmptyMask();
    void CompositeLayer(cairo_pattern_t* content, cairo_pattern_t* mask, double opacity);
    bool IsActiveClip(int32_t clipIndex) const;
    // The element's style as its ancestors in the document give it.
    Style StyleInDocument(int32_t index, const Style& base);
    bool ApplyTransform(int32_t index);
    bool StyledTransform(int32_t index, AffineMatrix* out) const;
    // The element's own transform: the styled one, else its attribute's.
    AffineMatrix ElementMatrix(int32_t index) const;
    bool ConditionsHold(int32_t index) const;
    Box Bounds(int32_t index, const Style& parent, int32_t depth);

    // Patterns (patterns.cpp), markers (markers.cpp) and images (images.cpp).
    cairo_pattern_t* MakeTilePattern(int32_t index, const Box& bounds, double opacity, const Style& style);
    bool DrawsMarkers(int32_t index) const;
    // Makes the shape's outline cr_'s only path; false, with no path left,
    // when it has none.
    bool StartShapePath(int32_t index, const Style& style, const RowWindow* window = nullptr);
    // True when the shape paints at most one of its fill and its stroke.
    bool PaintsOnce(int32_t index, const Style& style) const;
    // Clips to the device pixels a shape's fill and stroke can reach, so
    // that its layer is no larger than the shape.
    void ClipToPaintedArea(int32_t index, const Style& style);
    void PaintMarkers(int32_t index, const Style& style);
    void PaintMarker(int32_t marker, double x, double y, double angle, const Style& style,
                     const Style& markerStyle);
    void PaintImage(int32_t index, const Style& style);
    Box ImageBounds(int32_t index, const Style& style) const;
    void ImageSize(int32_t index, const ImageRecord& image, const DecodedImage* decoded, const Style& style,
                   double* width, double* height) const;
    void PaintPicture(const DecodedImage& decoded, const ParseContext* parse, int32_t index);
    void PaintDocument(const FullPicture& document, double width, double height);
    // The computed style of a resource element (pattern, marker), which
    // takes its values from its own ancestors, not from what references it.
    Style ResourceStyle(int32_t index, const Style& referencing) const;
    bool EnterResource(int32_t index);
    void LeaveResource() { --activeResourceCount_; }

    // Measuring and culling apply to what is drawn straight into the
    // picture: inside a marker or a pattern tile the same element is drawn
    // in other places.
    bool AtPictureLevel() const { return cr_ == main_ && insideResource_ == 0; }
    bool OutsideRows(int32_t index) const;
    void MeasureShape(int32_t index, const Style& style);
    double PenReach(const Style& style) const;  // in device rows
    static constexpr double kSpareRows = 2;     // for the anti-aliasing's reach

    // Painters on several threads read the same records: the painter reads
    // them through this reading, and each element through one of its own.
    PackedRecordReading reading_;
    const FullPicture& picture_;
    StyleResolver resolver_;
    cairo_t* cr_;
    GlyphMasks glyphMasks_;
    int32_t activeUses_[64] = {};
    int32_t activeUseCount_ = 0;
    static constexpr int32_t kMaxActiveClips = 64;
    int32_t activeClips_[kMaxActiveClips] = {};
    int32_t activeClipCount_ = 0;
    // Patterns and markers being painted, innermost last: one that reaches
    // itself draws nothing more, and the nesting is bounded.
    int32_t activeResources_[8] = {};
    int32_t activeResourceCount_ = 0;
    uint32_t resourceBudget_ = 100000;  // pattern tiles and marker instances per picture
    cairo_t* main_;                  // the picture's own context
    int32_t insideResource_ = 0;     // markers being painted
    RowTable* measured_ = nullptr;   // measuring instead of painting
    const RowTable* culledBy_ = nullptr;
    double bandTop_ = 0, bandBottom_ = 0;
};

#endif
