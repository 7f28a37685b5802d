// Pictures for the conformance runner: PNG files read into 8-bit RGB over
// white, and written back out, through the host's image codecs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace conformance {

// Rows top-down, three bytes a pixel (R, G, B), no padding.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;

    Picture() = default;
    Picture(uint32_t w, uint32_t h, uint8_t fill = 255) : width(w), height(h), rgb(size_t(w) * h * 3, fill) {}

    const uint8_t* At(uint32_t x, uint32_t y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
    uint8_t* At(uint32_t x, uint32_t y) { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// A PNG or JPEG picture composited over white: c' = (c * a + 255 * (255 - a) + 127) / 255.
bool ReadPicture(const std::string& path, Picture* picture, std::string* error);
bool WritePicture(const std::string& path, const Picture& picture, std::string* error);

}  // namespace conformance
