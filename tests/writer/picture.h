// Pictures for the round-trip tests: decoded PNG files and painted drawings
// as RGB on white, compared after cropping both to what they draw.
#ifndef SVGFLT_TESTS_WRITER_PICTURE_H
#define SVGFLT_TESTS_WRITER_PICTURE_H

#include "tracery.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writer_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // row 0 at the top
};

// Decodes a PNG file; transparent pixels are put on white.
bool LoadPicture(const std::string& path, Picture* picture, std::string* error);
// Paints a finished drawing into a white picture of the given size.
bool PaintDrawing(VectorHandle* drawing, int width, int height, Picture* picture);

struct Difference {
    double meanAbsolute = 255;  // per channel, 0 to 255
    double changedShare = 1;    // share of pixels differing by more than 64 in a channel
    bool bothBlank = false;
};

// Crops each picture to the box of its non-white pixels, resamples both to
// side x side by area averaging and compares them. Position and size do not
// count; shape, placement within the drawing and colour do.
Difference ComparePictures(const Picture& a, const Picture& b, int side = 96);
std::string Describe(const Difference& difference);

}  // namespace writer_test

#endif
