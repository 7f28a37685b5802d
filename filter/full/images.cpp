// Images in the full mode: the host's loaders decode each image element's
// data URI or linked file once, when the document is kept; painting places
// the picture in the element's viewport by preserveAspectRatio and clips it
// there. An image of an SVG document is read here instead, and painted as
// vectors at the resolution it is shown at.
#include "full/picture.h"

#include "basalt_text.hpp"
#include "model/linked_files.h"
#include "model/properties.h"
#include "model/walk.h"
#include "svgflt/status.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kNoDither = 2;
constexpr uint32_t kOptimizeSpeed = 1;  // image-rendering

// Frees a decoder's bitmap however far the decoder got.
class DecodedBitmap {
public:
    DecodedBitmap() { std::memset(&bitmap_, 0, sizeof(bitmap_)); }
    ~DecodedBitmap() { BasaltFreeBitmap(&bitmap_); }
    DecodedBitmap(const DecodedBitmap&) = delete;
    DecodedBitmap& operator=(const DecodedBitmap&) = delete;
    BitmapHandle* get() { return &bitmap_; }

private:
    BitmapHandle bitmap_;
};

// The name a linked image is opened by, in UTF-16 as the host's loader
// and Basalt take it. The one place the full mode makes such a name: it
// follows the rule the conversion opens linked files by.
// The name a linked image is read by, under the same rule as the toolkit's
// conversion: resolved against the document's folder, a regular file, and
// inside that folder unless the host widened the rule.
bool LinkedImageName(const ParseContext* parse, const char* reference, FullVector<char16_t>* name) {
    if (!reference || !reference[0]) return false;
    char16_t* resolved = nullptr;
    const int32_t found = ResolveLinkedFile(parse, reference, &resolved);
    if (found == StatusNoMemory) throw std::bad_alloc();
    if (found != 1) return false;
    size_t length = 0;
    while (resolved[length]) ++length;
    try {
        name->assign(resolved, resolved + length + 1);
    } catch (...) {
        BASALT_FREE(resolved);
        throw;
    }
    BASALT_FREE(resolved);
    return true;
}

bool DecodeLinked(const ImageLoaders& loaders, const FullVector<char16_t>& wide, BitmapHandle* bitmap) {
    return loaders.fromFile && loaders.fromFile(wide.data(), bitmap, BASALT_BITMAP_SIZE, 0, 1, 0, 0) == StatusSuccess;
}

bool DecodeEmbedded(const ImageLoaders& loaders, const ImageRecord* image, BitmapHandle* bitmap) {
    if (!loaders.fromMemory) return false;
    return loaders.fromMemory(image->embeddedData, bitmap, BASALT_BITMAP_SIZE, 0, 1, image->embeddedSize, 0, 0) ==
           StatusSuccess;
}

// Markup rather than a picture format: the first byte after a byte order
// mark and blanks opens a tag.
bool LooksLikeMarkup(const uint8_t* bytes, size_t size) {
    size_t i = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return i < size && bytes[i] == '<';
}

// Documents inside documents stop here.
constexpr int32_t kDeepestDocument = 3;

// The document in kept's buffer, parsed as the loaded one was, with its own
// images; null when it cannot be read. kept belongs to the answer (or is
// released). Images inside it load only from data URIs: a document of its
// own reaches no other file.
FullPicture* ReadDocument(const FullPicture& outer, FullDocument* kept, const ImageLoaders& loaders) {
    ParseContext* context = nullptr;
    if (CreateParseContext(&context) != StatusSuccess) {
        ReleaseFullDocument(kept);
        throw std::bad_alloc();
    }
    context->options = outer.parse->options;
    context->readers = outer.parse->readers;
    int32_t status = AdvXMLParser::ReadDocumentStatus(kept->buffer.bytes, kept->buffer.size, &kept->tree);
    if (status == StatusSuccess) status = WalkDocument(context, kept->tree);
    if (status == StatusSuccess && (context->elementCount <= 0 || context->elements[0].kind != kElementSvg))
        status = StatusBadFormat;
    auto* picture = status == StatusSuccess ? static_cast<FullPicture*>(BASALT_ALLOC(1, sizeof(FullPicture))) : nullptr;
    if (!picture) {
        ReleaseParseContext(context);
        ReleaseFullDocument(kept);
        if (status == StatusSuccess || status == StatusNoMemory) throw std::bad_alloc();
        return nullptr;
    }
    new (picture) FullPicture();
    picture->parse = context;
    picture->kept = kept;
    picture->nesting = outer.nesting + 1;
    try {
        MatchSources(picture);
        ImageLoaders embeddedOnly;
        embeddedOnly.fromMemory = loaders.fromMemory;
        DecodeImages(picture, embeddedOnly);
    } catch (...) {
        ReleaseFullPicture(picture);
        throw;
    }
    return picture;
}

FullDocument* NewKeptDocument() {
    auto* kept = static_cast<FullDocument*>(BASALT_ALLOC(1, sizeof(FullDocument)));
    if (!kept) throw std::bad_alloc();
    return new (kept) FullDocument();
}

// The image's bytes when they are an SVG document, in a kept document of
// their own; null for anything else.
FullDocument* DocumentBytes(const ImageRecord* image, const FullVector<char16_t>& wide) {
    if (image->referenceText) {
        BasaltFile file = BasaltOpenFile(wide.data(), BASALT_O_BINARY, BASALT_S_IREAD);
        if (file == -1) return nullptr;
        // A look at the first bytes keeps pictures from being read twice.
        uint8_t start[64];
        const int64_t got = BasaltReadFile(file, start, sizeof(start));
        if (got <= 0 || !LooksLikeMarkup(start, static_cast<size_t>(got)) || BasaltSeekFile(file, 0, 0) != 0) {
            BasaltCloseFile(file);
            return nullptr;
        }
        FullDocument* kept = NewKeptDocument();
        const int32_t status = AdvXMLParser::LoadFileBuffer(file, &kept->buffer);
        BasaltCloseFile(file);
        if (status == StatusSuccess) return kept;
        ReleaseFullDocument(kept);
        if (status == StatusNoMemory) throw std::bad_alloc();
        return nullptr;
    }
    if (!image->embeddedData || !LooksLikeMarkup(image->embeddedData, image->embeddedSize)) return nullptr;
    FullDocument* kept = NewKeptDocument();
    kept->buffer.bytes = static_cast<char*>(BASALT_ALLOC_ZEROED(static_cast<size_t>(image->embeddedSize) + 1, 1));
    if (!kept->buffer.bytes) {
        ReleaseFullDocument(kept);
        throw std::bad_alloc();
    }
    std::memcpy(kept->buffer.bytes, image->embeddedData, image->embeddedSize);
    kept->buffer.size = image->embeddedSize;
    return kept;
}

// The size a document shows at: its root's width and height, else its view
// box's, else 100 by 100.
void DocumentSize(const FullPicture& document, double* width, double* height) {
    const SvgRecord* root = PayloadAs<SvgRecord>(&document.parse->elements[0]);
    *width = *height = 100;
    if (!root) return;
    Style base;
    base.viewportWidth = base.viewportHeight = 100;
    const ViewBox& box = root->viewBox;
    if (root->width.isPercent != 1) *width = StyleResolver::Px(root->width, 0, base);
    else if (box.width > 0) *width = box.width;
    if (root->height.isPercent != 1) *height = StyleResolver::Px(root->height, 1, base);
    else if (box.height > 0) *height = box.height;
}

// Bitmap rows (top-down, B G R or B G R A with straight alpha) into cairo's
// premultiplied ARGB32. Other depths go through 24 bits first.
bool ToCairoPixels(BitmapHandle* bitmap, DecodedImage* out) {
    if (!bitmap->pixels || bitmap->width == 0 || bitmap->height == 0) return false;
    if (bitmap->bitsPerPixel != 24 && bitmap->bitsPerPixel != 32 &&
        BasaltConvertBitmapDepth(bitmap, bitmap, BASALT_BITMAP_SIZE, 24, kNoDither, 0, 0, 0, 0, 0) != StatusSuccess)
        return false;
    const int width = static_cast<int>(bitmap->width), height = static_cast<int>(bitmap->height);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0) return false;
    out->width = width;
    out->height = height;
    out->stride = stride;
    out->pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
    const bool alpha = bitmap->bitsPerPixel == 32;
    const size_t step = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = bitmap->pixels + static_cast<size_t>(y) * bitmap->bytesPerRow;
        auto* to = reinterpret_cast<uint32_t*>(out->pixels.data() + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x, from += step) {
            const uint32_t a = alpha ? from[3] : 255;
            auto scaled = [a](uint8_t c) { return (c * a + 127) / 255; };
            to[x] = (a << 24) | (scaled(from[2]) << 16) | (scaled(from[1]) << 8) | scaled(from[0]);
        }
    }
    return true;
}

}  // namespace

void DecodeImages(FullPicture* picture, const ImageLoaders& loaders) {
    const ParseContext* parse = picture->parse;
    picture->images.clear();
    for (int32_t i = 0; i < parse->elementCount; ++i) {
        const ImageRecord* image = PayloadAs<ImageRecord>(&parse->elements[i]);
        if (!image) continue;
        FullVector<char16_t> wide;
        // As the conversion does: a linked file is handed to the host only
        // when it opens.
        if (image->referenceText && (!loaders.fromFile || !LinkedImageName(parse, image->referenceText, &wide))) continue;
        DecodedImage kept;
        kept.element = i;
        if (FullDocument* bytes = picture->nesting < kDeepestDocument ? DocumentBytes(image, wide) : nullptr) {
            picture->documents.reserve(picture->documents.size() + 1);
            FullPicture* document = ReadDocument(*picture, bytes, loaders);
            if (!document) continue;
            picture->documents.push_back(document);
            kept.document = document;
            DocumentSize(*document, &kept.documentWidth, &kept.documentHeight);
            picture->images.push_back(std::move(kept));
            continue;
        }
        DecodedBitmap bitmap;
        bool decoded = false;
        if (image->referenceText) {
            BasaltFile file = BasaltOpenFile(wide.data(), BASALT_O_BINARY, BASALT_S_IREAD);
            if (file == -1) continue;
            BasaltCloseFile(file);
            decoded = DecodeLinked(loaders, wide, bitmap.get());
        } else if (image->embeddedData) {
            decoded = DecodeEmbedded(loaders, image, bitmap.get());
        }
        if (decoded && ToCairoPixels(bitmap.get(), &kept)) picture->images.push_back(std::move(kept));
    }
}

const DecodedImage* FindDecodedImage(const FullPicture& picture, int32_t element) {
    auto found = std::lower_bound(picture.images.begin(), picture.images.end(), element,
                                  [](const DecodedImage& image, int32_t index) { return image.element < index; });
    return found != picture.images.end() && found->element == element ? &*found : nullptr;
}

// The image's viewport: a width or height it does not give follows from
// the other and the picture's own proportions, or is the picture's own.
void Painter::ImageSize(int32_t index, const ImageRecord& image, const DecodedImage* decoded, const Style& style,
                        double* width, double* height) const {
    *width = StyleResolver::Px(image.width, 0, style);
    *height = StyleResolver::Px(image.height, 1, style);
    if (!decoded) return;
    bool widthGiven = false, heightGiven = false;
    resolver_.Attribute(index, "width", &widthGiven);
    resolver_.Attribute(index, "height", &heightGiven);
    if (widthGiven && heightGiven) return;
    const double ownWidth = decoded->document ? decoded->documentWidth : static_cast<double>(decoded->width);
    const double ownHeight = decoded->document ? decoded->documentHeight : static_cast<double>(decoded->height);
    if (!(ownWidth > 0 && ownHeight > 0)) return;
    if (widthGiven) *height = *width * ownHeight / ownWidth;
    else if (heightGiven) *width = *height * ownWidth / ownHeight;
    else *width = ownWidth, *height = ownHeight;
}

void Painter::PaintImage(int32_t index, const Style& style) {
    if (!style.visible) return;
    const ParseContext* parse = picture_.parse;
    const ImageRecord* image = PayloadAs<ImageRecord>(&parse->elements[index]);
    const DecodedImage* decoded = FindDecodedImage(picture_, index);
    if (!image || !decoded) return;
    const double x = StyleResolver::Px(image->x, 0, style), y = StyleResolver::Px(image->y, 1, style);
    double w, h;
    ImageSize(index, *image, decoded, style, &w, &h);
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;

    cairo_save(cr_);
    // The viewport clips a sliced picture.
    cairo_rectangle(cr_, x, y, w, h);
    cairo_clip(cr_);
    cairo_translate(cr_, x, y);
    const ViewBox own{0, 0, decoded->document ? decoded->documentWidth : static_cast<double>(decoded->width),
                      decoded->document ? decoded->documentHeight : static_cast<double>(decoded->height)};
    cairo_matrix_t placement = ToCairo(ViewBoxMatrix(own, image->preserveAspectRatio, w, h));
    cairo_transform(cr_, &placement);
    cairo_rectangle(cr_, 0, 0, own.width, own.height);
    cairo_clip(cr_);
    if (decoded->document) PaintDocument(*decoded->document, own.width, own.height);
    else PaintPicture(*decoded, parse, index);
    cairo_restore(cr_);
}

// An image's box is its viewport, drawn or not.
Box Painter::ImageBounds(int32_t index, const Style& style) const {
    Box box;
    const ImageRecord* image = PayloadAs<ImageRecord>(&picture_.parse->elements[index]);
    if (!image) return box;
    const double x = StyleResolver::Px(image->x, 0, style), y = StyleResolver::Px(image->y, 1, style);
    double w, h;
    ImageSize(index, *image, FindDecodedImage(picture_, index), style, &w, &h);
    if (!(w > 0 && h > 0)) return box;
    box.Add(x, y);
    box.Add(x + w, y + h);
    return box;
}

void Painter::PaintPicture(const DecodedImage& decoded, const ParseContext* parse, int32_t index) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(decoded.pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, decoded.width, decoded.height,
                                                                   decoded.stride);
    cairo_pattern_t* picture = cairo_pattern_create_for_surface(surface);
    // Padding keeps a smoothed picture's edges as sharp as its placement.
    cairo_pattern_set_extend(picture, CAIRO_EXTEND_PAD);
    const PresentationProperties* properties = GetElementProperties(parse, index);
    const bool pixelated = properties && properties->imageRendering == kOptimizeSpeed;
    cairo_pattern_set_filter(picture, pixelated ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_source(cr_, picture);
    cairo_paint(cr_);
    cairo_pattern_destroy(picture);
    cairo_surface_destroy(surface);
}

// A document an image shows, its root viewport filling width by height.
void Painter::PaintDocument(const FullPicture& document, double width, double height) {
    const SvgRecord* root = PayloadAs<SvgRecord>(&document.parse->elements[0]);
    if (!root || !(width > 0 && height > 0)) return;
    cairo_matrix_t view = ToCairo(ViewBoxMatrix(root->viewBox, root->preserveAspectRatio, width, height));
    cairo_transform(cr_, &view);
    Painter inner(document, cr_);
    inner.PaintRoot(width, height);
}
