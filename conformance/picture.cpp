/*
 * Reads image files into RGB pictures over white and writes such pictures as PNG, with a Basalt
 * bitmap between file and picture both ways. Reading decodes the whole file, then blends and
 * reorders each pixel; writing reorders into a 24-bit bitmap and encodes that.
 */
#include "picture.h"

#include "image_codecs.h"

#include "basalt.h"
#include "svgflt/status.h"

#include <cstring>

namespace conformance {
namespace {

// Owns a Basalt bitmap for the length of one read or write.
class Bitmap {
public:
    // Zeroed so that the destructor passes on a defined handle even when a read or write stops
    // early.
    Bitmap() { std::memset(&handle_, 0, sizeof(handle_)); }
    ~Bitmap() { BasaltFreeBitmap(&handle_); }
    // A copy would free the same bitmap twice.
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    BitmapHandle* get() { return &handle_; }

private:
    BitmapHandle handle_;
};

}  // namespace

bool ReadPicture(const std::string& path, Picture* picture, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!svgflt_host::ReadWholeFile(path, &bytes, error)) return false;
    Bitmap bitmap;
    if (!svgflt_host::DecodeImage(bytes.data(), bytes.size(), bitmap.get(), error)) {
        *error = path + ": " + *error;
        return false;
    }
    BitmapHandle* handle = bitmap.get();
    // The decoder answers 24 bits (B, G, R) or 32 bits (B, G, R, straight alpha).
    const uint32_t step = handle->bitsPerPixel / 8;
    if (step != 3 && step != 4) {
        *error = path + ": decoded to an unexpected depth";
        return false;
    }
    *picture = Picture(handle->width, handle->height);
    for (uint32_t y = 0; y < handle->height; ++y) {
        const uint8_t* row = BasaltBitmapRow(handle, y);
        for (uint32_t x = 0; x < handle->width; ++x) {
            const uint8_t* px = row + size_t(x) * step;
            const unsigned alpha = step == 4 ? px[3] : 255;
            uint8_t* out = picture->At(x, y);
            // Adding 127 rounds to nearest: value 100 at alpha 128 gives (12800 + 32385 + 127) /
            // 255 = 177. Alpha 255 returns the value unchanged and alpha 0 gives 255.
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t((px[2 - c] * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
    return true;
}

bool WritePicture(const std::string& path, const Picture& picture, std::string* error) {
    Bitmap bitmap;
    BitmapHandle* handle = bitmap.get();
    if (BasaltInitBitmap(handle, BASALT_BITMAP_SIZE, int32_t(picture.width), int32_t(picture.height), 24) !=
            StatusSuccess ||
        BasaltAllocBitmap(handle, 1) != StatusSuccess) {
        *error = path + ": no memory for the picture";
        return false;
    }
    for (uint32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = BasaltBitmapRow(handle, y);
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* px = picture.At(x, y);
            // Indexing from each row's own start leaves any row padding out of the pixels.
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = px[2 - c];
        }
    }
    std::vector<uint8_t> png;
    if (!svgflt_host::EncodePng(handle, &png, error) || !svgflt_host::WriteWholeFile(path, png, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace conformance
