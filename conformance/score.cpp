/*
 * Compares two pictures pixel by pixel, forgiving small shifts and small colour differences.
 * ComparePixels builds the neighbourhood range of both pictures, then passes a verdict per pixel
 * to a visitor; scoring counts the verdicts and the difference picture colours them. One offset
 * indexes both pictures and their ranges, so both entry points turn away unequal sizes before
 * comparing.
 */
#include "score.h"

#include <algorithm>
#include <cstdlib>

namespace conformance {
namespace {

// Per channel least and greatest value over each pixel's 3 x 3 neighbourhood.
struct Range {
    std::vector<uint8_t> low, high;  // laid out like Picture::rgb
};

// Two passes read at most 3 + 3 values per channel instead of 9, at the price of two temporary
// buffers.
Range NeighbourhoodRange(const Picture& picture) {
    const uint32_t w = picture.width, h = picture.height;
    const size_t n = size_t(w) * h * 3;
    // Rows first, then columns: a 3 x 3 minimum is a 3-wide minimum of 3-tall minima.
    std::vector<uint8_t> rowLow(n), rowHigh(n);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // Clips the window at the edges: x = 0 covers columns 0 and 1, and a picture one pixel
            // wide covers only itself. The pixel itself is always inside, so the starting 255 and
            // 0 below are always replaced.
            const uint32_t x0 = x ? x - 1 : 0, x1 = x + 1 < w ? x + 1 : x;
            for (int c = 0; c < 3; ++c) {
                uint8_t lo = 255, hi = 0;
                for (uint32_t xx = x0; xx <= x1; ++xx) {
                    const uint8_t v = picture.At(xx, y)[c];
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                rowLow[(size_t(y) * w + x) * 3 + c] = lo;
                rowHigh[(size_t(y) * w + x) * 3 + c] = hi;
            }
        }
    }
    Range range{std::vector<uint8_t>(n), std::vector<uint8_t>(n)};
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t y0 = y ? y - 1 : 0, y1 = y + 1 < h ? y + 1 : y;
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                uint8_t lo = 255, hi = 0;
                for (uint32_t yy = y0; yy <= y1; ++yy) {
                    lo = std::min(lo, rowLow[(size_t(yy) * w + x) * 3 + c]);
                    hi = std::max(hi, rowHigh[(size_t(yy) * w + x) * 3 + c]);
                }
                range.low[(size_t(y) * w + x) * 3 + c] = lo;
                range.high[(size_t(y) * w + x) * 3 + c] = hi;
            }
        }
    }
    return range;
}

// value already points at the pixel, while at is that pixel's offset into the range arrays. The
// sums are done in int, so a low of 10 gives a bound of -6 instead of wrapping.
bool WithinRange(const uint8_t* value, const Range& range, size_t at) {
    for (int c = 0; c < 3; ++c) {
        const int v = value[c];
        if (v < range.low[at + c] - kChannelTolerance || v > range.high[at + c] + kChannelTolerance) return false;
    }
    return true;
}

bool WithinTolerance(const uint8_t* a, const uint8_t* b) {
    for (int c = 0; c < 3; ++c) {
        // The limit is inclusive: a difference of 16 passes and 17 fails.
        if (std::abs(int(a[c]) - int(b[c])) > kChannelTolerance) return false;
    }
    return true;
}

// Calls visit(x, y, matches) for every pixel.
template <typename Visit>
void ComparePixels(const Picture& ours, const Picture& reference, Visit visit) {
    const Range ourRange = NeighbourhoodRange(ours);
    const Range referenceRange = NeighbourhoodRange(reference);
    for (uint32_t y = 0; y < ours.height; ++y) {
        for (uint32_t x = 0; x < ours.width; ++x) {
            const size_t at = (size_t(y) * ours.width + x) * 3;
            // A black line only in the reference passes the first test, as our 255 lies within 0
            // to 255, but fails the second, as 0 lies outside our 255 to 255.
            const bool matches = WithinRange(ours.At(x, y), referenceRange, at) &&
                                 WithinRange(reference.At(x, y), ourRange, at);
            visit(x, y, matches);
        }
    }
}

}  // namespace

Score ScorePictures(const Picture& ours, const Picture& reference) {
    Score score;
    const double pixels = double(ours.width) * ours.height;
    // Empty or unequal pictures score 0 for both shares, which also avoids dividing by zero.
    if (pixels == 0 || ours.width != reference.width || ours.height != reference.height) return score;
    size_t matching = 0, strict = 0;
    ComparePixels(ours, reference, [&](uint32_t x, uint32_t y, bool matches) {
        matching += matches;
        // A strict pixel also matches, since each neighbourhood contains the pixel itself, so
        // strict never exceeds similarity.
        strict += WithinTolerance(ours.At(x, y), reference.At(x, y));
    });
    score.similarity = double(matching) / pixels;
    score.strict = double(strict) / pixels;
    return score;
}

Picture DifferencePicture(const Picture& ours, const Picture& reference) {
    Picture difference;
    difference.width = reference.width;
    difference.height = reference.height;
    difference.rgb.assign(reference.rgb.size(), 255);
    // Unequal sizes yield a plain white picture of the reference's size.
    if (ours.width != reference.width || ours.height != reference.height) return difference;
    ComparePixels(ours, reference, [&](uint32_t x, uint32_t y, bool matches) {
        const uint8_t* a = ours.At(x, y);
        const uint8_t* b = reference.At(x, y);
        uint8_t* out = difference.At(x, y);
        if (matches) {
            // The weights add up to 256, so the shift keeps white at 255.
            const int grey = (b[0] * 77 + b[1] * 150 + b[2] * 29) >> 8;
            // Keeps a quarter of the contrast: black becomes 192 and white stays 255.
            out[0] = out[1] = out[2] = uint8_t(255 - (255 - grey) / 4);
            return;
        }
        int largest = 0;
        for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(int(a[c]) - int(b[c])));
        // A failing pixel whose own channels agree still shows, faintly.
        const int depth = std::clamp(largest * 2, 96, 255);
        out[0] = 255;
        // A largest difference of 20 is raised to depth 96 and leaves 159 here; 100 leaves 55, and
        // 128 or more gives pure red.
        out[1] = out[2] = uint8_t(255 - depth);
    });
    return difference;
}

}  // namespace conformance
