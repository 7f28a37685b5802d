/*
 * Turns decoded PNG files and painted drawings into RGB pictures on white and measures how far two
 * such pictures differ. LoadPicture and PaintDrawing both end in FromBitmap, so the two sources
 * share one pixel layout. ComparePictures then crops each picture to its ink, resamples both crops
 * to the same square grid and compares them cell by cell. Because of the crop, the background of
 * both pictures has to be white.
 */
#include "picture.h"

#include "basalt.h"
#include "decoded_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace writer_test {
namespace {

// A pixel is ink when its darkest channel is 230 or less; paler ones, such as faint anti-aliased
// edges, do not widen the crop.
constexpr int kInkThreshold = 24;
constexpr int kChangedThreshold = 64;

// Accepts 24 and 32 bit pixels. The picture is resized and filled with white before the layout is
// checked, so it has changed even when false is returned.
bool FromBitmap(BitmapHandle* bitmap, Picture* picture) {
    picture->width = static_cast<int>(bitmap->width);
    picture->height = static_cast<int>(bitmap->height);
    picture->rgb.assign(static_cast<size_t>(picture->width) * picture->height * 3, 255);
    int bytes = static_cast<int>(bitmap->bitsPerPixel / 8);
    if (bytes != 3 && bytes != 4) return false;
    for (int y = 0; y < picture->height; ++y) {
        const uint8_t* row = BasaltBitmapRow(bitmap, static_cast<uint32_t>(y));
        if (!row) return false;
        for (int x = 0; x < picture->width; ++x) {
            const uint8_t* px = row + x * bytes;
            double alpha = bytes == 4 ? px[3] / 255.0 : 1.0;
            uint8_t* out = &picture->rgb[(static_cast<size_t>(y) * picture->width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                // Source pixels are stored blue first, hence 2 - c. Channels are blended as
                // straight alpha: black with alpha 128 gives 255 * (1 - 128 / 255) = 127.
                double value = px[2 - c] * alpha + 255 * (1 - alpha);
                out[c] = static_cast<uint8_t>(std::lround(value));
            }
        }
    }
    return true;
}

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};

Box InkBox(const Picture& picture) {
    // Starts inside out, so a picture without ink keeps right at 0 and counts as empty.
    Box box{picture.width, picture.height, 0, 0};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* px = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
            if (255 - std::min({px[0], px[1], px[2]}) <= kInkThreshold) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

// Averages the source pixels that fall into each cell. The box must not be empty, since its width
// and height are divisors. Each axis has its own scale: a crop 200 wide on a side of 96 has sx =
// 0.48, so offset 199 gives 95.52 and lands in column 95.
std::vector<double> Resample(const Picture& picture, const Box& box, int side) {
    std::vector<double> sum(static_cast<size_t>(side) * side * 3, 0);
    std::vector<double> weight(static_cast<size_t>(side) * side, 0);
    double sx = static_cast<double>(side) / (box.right - box.left);
    double sy = static_cast<double>(side) / (box.bottom - box.top);
    for (int y = box.top; y < box.bottom; ++y) {
        int ty = std::min(side - 1, static_cast<int>((y - box.top) * sy));
        for (int x = box.left; x < box.right; ++x) {
            int tx = std::min(side - 1, static_cast<int>((x - box.left) * sx));
            size_t cell = static_cast<size_t>(ty) * side + tx;
            const uint8_t* px = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
            for (int c = 0; c < 3; ++c) sum[cell * 3 + c] += px[c];
            weight[cell] += 1;
        }
    }
    // Cells no source pixel fell into (when the crop is smaller than the
    // grid) take their left or upper neighbour.
    for (size_t cell = 0; cell < weight.size(); ++cell) {
        if (weight[cell] > 0) {
            for (int c = 0; c < 3; ++c) sum[cell * 3 + c] /= weight[cell];
        } else {
            // Cells are visited in ascending order, so the neighbour already holds its final
            // average. With a crop 48 wide on a side of 96, offset 1 lands in column 2 and column
            // 1 copies column 0.
            size_t from = cell % side ? cell - 1 : (cell >= static_cast<size_t>(side) ? cell - side : cell);
            for (int c = 0; c < 3; ++c) sum[cell * 3 + c] = from == cell ? 255 : sum[from * 3 + c];
        }
    }
    return sum;
}

}  // namespace

bool LoadPicture(const std::string& path, Picture* picture, std::string* error) {
    svgflt_test::DecodedImage image = svgflt_test::DecodedImage::FromFile(path);
    if (!image.ok) {
        *error = image.error;
        return false;
    }
    if (FromBitmap(&image.bitmap, picture)) return true;
    *error = "unexpected bitmap layout";
    return false;
}

// Replaces the view rectangle of the drawing and does not restore it.
bool PaintDrawing(VectorHandle* drawing, int width, int height, Picture* picture) {
    BitmapHandle bitmap{};
    if (BasaltInitBitmap(&bitmap, BASALT_BITMAP_SIZE, width, height, 24) != 1) return false;
    if (BasaltAllocBitmap(&bitmap, 1) != 1) return false;
    // The 24 bit bitmap has no alpha, so whatever the drawing leaves unpainted must already be
    // white for the crop to work.
    BasaltFillBitmap(&bitmap, 0x00FFFFFF);
    BasaltDeviceContext* dc = BasaltCreateBitmapDC(&bitmap);
    bool ok = dc != nullptr;
    if (ok) {
        drawing->viewLeft = 0;
        drawing->viewTop = 0;
        drawing->viewRight = width;
        drawing->viewBottom = height;
        ok = TraceryPaint(dc, drawing, 1) == 1;
        // The device context goes before the pixels are read and before the bitmap it draws on is
        // freed, also when painting failed.
        BasaltDeleteBitmapDC(dc);
    }
    if (ok) ok = FromBitmap(&bitmap, picture);
    BasaltFreeBitmap(&bitmap);
    return ok;
}

Difference ComparePictures(const Picture& a, const Picture& b, int side) {
    Difference result;
    Box boxA = InkBox(a);
    Box boxB = InkBox(b);
    // When only one picture is blank, the defaults of 255 and 1 stand, which is the worst possible
    // result. Two blank pictures count as equal.
    if (boxA.empty() || boxB.empty()) {
        result.bothBlank = boxA.empty() && boxB.empty();
        if (result.bothBlank) {
            result.meanAbsolute = 0;
            result.changedShare = 0;
        }
        return result;
    }
    std::vector<double> ra = Resample(a, boxA, side);
    std::vector<double> rb = Resample(b, boxB, side);
    double total = 0;
    size_t changed = 0;
    for (size_t cell = 0; cell < static_cast<size_t>(side) * side; ++cell) {
        double worst = 0;
        for (int c = 0; c < 3; ++c) {
            double d = std::fabs(ra[cell * 3 + c] - rb[cell * 3 + c]);
            total += d;
            worst = std::max(worst, d);
        }
        // A cell counts once, judged by its worst channel: differences of 10, 70 and 0 make it
        // changed, exactly 64 does not.
        if (worst > kChangedThreshold) ++changed;
    }
    result.meanAbsolute = total / (static_cast<double>(side) * side * 3);
    result.changedShare = static_cast<double>(changed) / (static_cast<double>(side) * side);
    return result;
}

std::string Describe(const Difference& difference) {
    char text[128];
    std::snprintf(text, sizeof text, "mean difference %.2f / 255, %.2f %% of cells changed%s",
                  difference.meanAbsolute, difference.changedShare * 100, difference.bothBlank ? " (both blank)" : "");
    return text;
}

}  // namespace writer_test
