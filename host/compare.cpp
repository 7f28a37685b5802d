// svgflt compare: how far two pictures are apart, for render tests and round
// trips. Both are composited on white, so transparent and white agree.
#include "commands.h"
#include "image_codecs.h"

#include "basalt.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace svgflt_host {
namespace {

// A pixel of a decoded bitmap as R, G, B over white.
void PixelOnWhite(BitmapHandle* bitmap, uint32_t x, uint32_t y, int rgb[3]) {
    // Pixels are whole bytes, blue first: x = 10 starts at byte 30 in a 24-bit row and at byte 40
    // in a 32-bit one.
    const uint8_t* px = BasaltBitmapRow(bitmap, y) + x * (bitmap->bitsPerPixel / 8);
    // 24-bit pixels have no fourth byte, so they count as opaque.
    int alpha = bitmap->bitsPerPixel == 32 ? px[3] : 255;
    const int channels[3] = {px[2], px[1], px[0]};
    // Adding 127 before the division rounds to the nearest value. Black at alpha 128 gives (0 +
    // 255 * 127 + 127) / 255 = 127; alpha 0 gives 255 whatever the colour bytes hold, and alpha
    // 255 leaves the channel as it was.
    for (int c = 0; c < 3; ++c) rgb[c] = (channels[c] * alpha + 255 * (255 - alpha) + 127) / 255;
}

// On success the caller owns the bitmap and must free it with BasaltFreeBitmap. A decoder's
// message gets the path put in front, so the user can tell which of two pictures failed.
bool LoadPicture(const std::string& path, BitmapHandle* bitmap, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes, error)) return false;
    if (!DecodeImage(bytes.data(), bytes.size(), bitmap, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace

// False means no measurement: a picture could not be loaded or the sizes differ. The reason is
// then in error and difference is left untouched. Pictures are not scaled to fit each other.
bool ComparePictures(const std::string& first, const std::string& second, PictureDifference* difference,
                     std::string* error) {
    BitmapHandle a{}, b{};
    if (!LoadPicture(first, &a, error)) return false;
    if (!LoadPicture(second, &b, error)) {
        // The first picture is already loaded here and has to be released on this way out too.
        BasaltFreeBitmap(&a);
        return false;
    }
    bool sameSize = a.width == b.width && a.height == b.height;
    if (sameSize) {
        uint64_t total = 0, differing = 0;
        for (uint32_t y = 0; y < a.height; ++y) {
            for (uint32_t x = 0; x < a.width; ++x) {
                int pa[3], pb[3];
                PixelOnWhite(&a, x, y, pa);
                PixelOnWhite(&b, x, y, pb);
                int largest = 0;
                for (int c = 0; c < 3; ++c) {
                    int d = std::abs(pa[c] - pb[c]);
                    total += static_cast<uint64_t>(d);
                    if (d > largest) largest = d;
                }
                // Counts the pixel once, by its worst channel; a difference of exactly 32 does not
                // count.
                if (largest > kDifferingThreshold) ++differing;
            }
        }
        double pixels = static_cast<double>(a.width) * a.height;
        // Two pixels, one equal and one apart by 40, 0 and 20, give a mean of 60 / 6 = 10 and 50 %
        // differing.
        difference->meanAbsolute = static_cast<double>(total) / (3.0 * pixels);
        difference->differingPercent = 100.0 * static_cast<double>(differing) / pixels;
    } else {
        *error = first + " is " + std::to_string(a.width) + " x " + std::to_string(a.height) + " but " + second +
                 " is " + std::to_string(b.width) + " x " + std::to_string(b.height);
    }
    BasaltFreeBitmap(&a);
    BasaltFreeBitmap(&b);
    return sameSize;
}

int RunCompare(CommandContext& context) {
    std::vector<std::string> files;
    // Negative means no limit was asked for: the figures are printed and the exit status does not
    // depend on them.
    double limit = -1.0;
    for (size_t i = 0; i < context.args.size(); ++i) {
        const std::string& arg = context.args[i];
        if (arg == "--max-differing" && i + 1 < context.args.size()) {
            char* end = nullptr;
            limit = std::strtod(context.args[++i].c_str(), &end);
            // Text left over after the number is refused, so "5%" is an error and "5" is not.
            if (!end || *end) {
                PrintError("compare: --max-differing takes a percentage");
                return 2;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            PrintError("compare: unknown option " + arg);
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        PrintError("compare: name two PNG or JPEG pictures");
        return 2;
    }
    PictureDifference difference;
    std::string error;
    if (!ComparePictures(files[0], files[1], &difference, &error)) {
        PrintError("compare: " + error);
        return 1;
    }
    std::printf("mean difference %.2f of 255, %.2f %% of pixels differ by more than %d\n", difference.meanAbsolute,
                difference.differingPercent, kDifferingThreshold);
    // The limit itself still passes: 1.5 % against a limit of 1.5 answers 0. Status 1 also stands
    // for pictures that could not be compared, so scripts need the message to tell the two apart.
    return limit >= 0 && difference.differingPercent > limit ? 1 : 0;
}

}  // namespace svgflt_host
