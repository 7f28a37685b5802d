// Images in the full mode: the host's loaders decode each image element's
// data URI or linked file once, when the document is kept; painting places
// the picture in the element's viewport by preserveAspectRatio and clips it
// there.
#include "full/picture.h"

#include "basalt_text.hpp"
#include "svgflt/status.h"
#include "model/properties.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

bool DecodeLinked(const ImageLoaders& loaders, const char* name, BitmapHandle* bitmap) {
    if (!loaders.fromFile || !name || !name[0]) return false;
    const int64_t units = basalt_text::PathToUtf16(name, nullptr, 0);
    if (units < 0) return false;
    FullVector<char16_t> wide(static_cast<size_t>(units) + 1);
    if (basalt_text::PathToUtf16(name, wide.data(), wide.size()) < 0) return false;
    // As the conversion does: only a file that opens is handed to the host.
    BasaltFile file = BasaltOpenFile(wide.data(), BASALT_O_BINARY, BASALT_S_IREAD);
    if (file == -1) return false;
    BasaltCloseFile(file);
    return loaders.fromFile(wide.data(), bitmap, BASALT_BITMAP_SIZE, 0, 1, 0, 0) == StatusSuccess;
}

bool DecodeEmbedded(const ImageLoaders& loaders, const ImageRecord* image, BitmapHandle* bitmap) {
    if (!loaders.fromMemory) return false;
    return loaders.fromMemory(image->embeddedData, bitmap, BASALT_BITMAP_SIZE, 0, 1, image->embeddedSize, 0, 0) ==
           StatusSuccess;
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
        DecodedBitmap bitmap;
        const bool decoded = image->referenceText ? DecodeLinked(loaders, image->referenceText, bitmap.get())
                             : image->embeddedData ? DecodeEmbedded(loaders, image, bitmap.get())
                                                   : false;
        DecodedImage kept;
        kept.element = i;
        if (decoded && ToCairoPixels(bitmap.get(), &kept)) picture->images.push_back(std::move(kept));
    }
}

const DecodedImage* FindDecodedImage(const FullPicture& picture, int32_t element) {
    auto found = std::lower_bound(picture.images.begin(), picture.images.end(), element,
                                  [](const DecodedImage& image, int32_t index) { return image.element < index; });
    return found != picture.images.end() && found->element == element ? &*found : nullptr;
}

void Painter::PaintImage(int32_t index, const Style& style) {
    if (!style.visible) return;
    const ParseContext* parse = picture_.parse;
    const ImageRecord* image = PayloadAs<ImageRecord>(&parse->elements[index]);
    const DecodedImage* decoded = FindDecodedImage(picture_, index);
    if (!image || !decoded) return;
    const double x = StyleResolver::Px(image->x, 0, style), y = StyleResolver::Px(image->y, 1, style);
    const double w = StyleResolver::Px(image->width, 0, style), h = StyleResolver::Px(image->height, 1, style);
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;

    cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(decoded->pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, decoded->width,
                                                                   decoded->height, decoded->stride);
    cairo_pattern_t* picture = cairo_pattern_create_for_surface(surface);
    // Padding keeps a smoothed picture's edges as sharp as its placement.
    cairo_pattern_set_extend(picture, CAIRO_EXTEND_PAD);
    const PresentationProperties* properties = GetElementProperties(parse, index);
    const bool pixelated = properties && properties->imageRendering == kOptimizeSpeed;
    cairo_pattern_set_filter(picture, pixelated ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);

    cairo_save(cr_);
    // The viewport clips a sliced picture.
    cairo_rectangle(cr_, x, y, w, h);
    cairo_clip(cr_);
    cairo_translate(cr_, x, y);
    const ViewBox own{0, 0, static_cast<double>(decoded->width), static_cast<double>(decoded->height)};
    cairo_matrix_t placement = ToCairo(ViewBoxMatrix(own, image->preserveAspectRatio, w, h));
    cairo_transform(cr_, &placement);
    cairo_rectangle(cr_, 0, 0, own.width, own.height);
    cairo_clip(cr_);
    cairo_set_source(cr_, picture);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(picture);
    cairo_surface_destroy(surface);
}
