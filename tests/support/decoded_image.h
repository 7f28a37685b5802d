// A PNG or JPEG picture decoded by the command's image codecs, for the tests
// that link them (writer, host, e2e): the pictures the command renders and
// the corpus's reference pictures.
#ifndef SVGFLT_TESTS_DECODED_IMAGE_H
#define SVGFLT_TESTS_DECODED_IMAGE_H

#include "basalt.h"
#include "image_codecs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace svgflt_test {

struct DecodedImage {
    BitmapHandle bitmap{};
    bool ok = false;
    std::string error;  // why it could not be decoded

    explicit DecodedImage(const std::vector<uint8_t>& bytes) {
        ok = svgflt_host::DecodeImage(bytes.data(), bytes.size(), &bitmap, &error);
    }
    static DecodedImage FromFile(const std::string& path) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!svgflt_host::ReadWholeFile(path, &bytes, &error)) bytes.clear();
        DecodedImage image(bytes);
        if (!error.empty()) image.error = error;
        return image;
    }
    ~DecodedImage() { BasaltFreeBitmap(&bitmap); }
    DecodedImage(DecodedImage&& other) noexcept : bitmap(other.bitmap), ok(other.ok), error(std::move(other.error)) {
        other.bitmap = BitmapHandle{};
        other.ok = false;
    }
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;
    DecodedImage& operator=(DecodedImage&&) = delete;

    // 3 bytes a pixel (blue, green, red) or 4 with alpha last.
    uint32_t pixelBytes() const { return bitmap.bitsPerPixel / 8; }
    const uint8_t* Pixel(uint32_t x, uint32_t y) const {
        return bitmap.pixels + size_t{y} * bitmap.bytesPerRow + size_t{x} * pixelBytes();
    }
    // 0x00RRGGBB, for reading in tests.
    uint32_t Rgb(uint32_t x, uint32_t y) const {
        const uint8_t* p = Pixel(x, y);
        return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    // 0xAARRGGBB; alpha 255 for pictures without it.
    uint32_t Argb(uint32_t x, uint32_t y) const {
        const uint32_t alpha = pixelBytes() == 4 ? Pixel(x, y)[3] : 255;
        return (alpha << 24) | Rgb(x, y);
    }
};

}  // namespace svgflt_test

#endif
