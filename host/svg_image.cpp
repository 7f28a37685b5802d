/*
 * Decodes an SVG image by handing it back to the plug-in: the bytes become a memory file with a
 * path, the plug-in describes it, and the data parsed then feeds the load that delivers rows into
 * the bitmap. Depth and remaining paints are kept per thread, while the plug-in pointer is shared
 * by all threads and has to be set first.
 */
#include "svg_image.h"

#include "commands.h"
#include "image_codecs.h"
#include "loading.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace svgflt_host {
namespace {

const Plugin* svgPlugin = nullptr;
thread_local int nesting = 0;
thread_local int paintsLeft = kMostSvgImagePaints;

int32_t PutRow(uint64_t, void* target, const uint8_t* row, uint32_t, uint32_t index, uint32_t, uint64_t) {
    auto* bitmap = static_cast<BitmapHandle*>(target);
    return BasaltPutBitmapRow(bitmap, row, index, bitmap->bytesPerRow);
}

// The image document as a file the plug-in can open by name.
struct MemoryDocument {
    int fd = -1;
    std::u16string name;
    MemoryDocument(const uint8_t* bytes, size_t size) {
        fd = memfd_create("svgflt-image", MFD_CLOEXEC);
        // A short write counts as failure too; fd goes back to -1, which DecodeSvgImage checks
        // before painting.
        if (fd >= 0 && write(fd, bytes, size) != static_cast<ssize_t>(size)) {
            close(fd);
            fd = -1;
        }
        // Opening this path starts reading at offset 0, although the write left fd at the end. The
        // name works only while fd stays open.
        name = ToUtf16("/proc/self/fd/" + std::to_string(fd));
    }
    ~MemoryDocument() {
        if (fd >= 0) close(fd);
    }
};

// Keeps the natural size, shrunk to fit kLargestSvgImageSide.
void LimitSize(int32_t* width, int32_t* height) {
    int32_t largest = *width > *height ? *width : *height;
    if (largest <= kLargestSvgImageSide) return;
    *width = static_cast<int32_t>(static_cast<int64_t>(*width) * kLargestSvgImageSide / largest);
    *height = static_cast<int32_t>(static_cast<int64_t>(*height) * kLargestSvgImageSide / largest);
    // Division can round a thin side to nothing: 10000 x 2 gives 2048 x 0, raised here to 2048 x
    // 1.
    if (*width < 1) *width = 1;
    if (*height < 1) *height = 1;
}

bool Paint(const Plugin& plugin, const MemoryDocument& document, BitmapHandle* bitmap) {
    FileInfoRecord info{};
    FilterDataSlot slot{};
    DescribeRequest request;
    request.slot = &slot;
    int32_t status = DescribeDocument(plugin, document.name, request, &info);
    if (status != StatusSuccess) return false;

    bool painted = false;
    int32_t width = info.width, height = info.height;
    LimitSize(&width, &height);
    if (ParsedByInfo(info) && BasaltInitBitmap(bitmap, BASALT_BITMAP_SIZE, width, height, 24) == StatusSuccess &&
        BasaltAllocBitmap(bitmap, 1) == StatusSuccess) {
        ResolutionRecord resolution = ScreenResolution();
        FilterLoadRecord load{};
        load.fileName = document.name.c_str();
        load.target = bitmap;
        load.lineCallback = PutRow;
        load.rasterWidth = width;
        load.rasterHeight = height;
        // The slot DescribeDocument filled spares the load a second parse.
        load.dataSlot = &slot;
        load.resolution = &resolution;
        painted = plugin.load(&load) == StatusSuccess;
        if (!painted) BasaltFreeBitmap(bitmap);
    }
    // Released only after the load, which paints from it, and also when no load was made.
    plugin.freeData(static_cast<FilterData*>(slot.filterData), 0);
    return painted;
}

}  // namespace

void UseForSvgImages(const Plugin* plugin) { svgPlugin = plugin; }

void StartSvgImageBudget() {
    // A reset inside a nested image would refill the budget its outer load is spending.
    if (nesting == 0) paintsLeft = kMostSvgImagePaints;
}

int SvgImagePaintsLeft() { return paintsLeft; }

int32_t DecodeSvgImage(const uint8_t* bytes, size_t size, BitmapHandle* bitmap) {
    if (!svgPlugin || nesting >= kDeepestSvgImage) return StatusBadImage;
    if (paintsLeft <= 0) return StatusLimitExceeded;
    MemoryDocument document(bytes, size);
    if (document.fd < 0) return StatusBadImage;
    // Charged before painting, so failed images count and nested ones see the reduced number.
    --paintsLeft;
    ++nesting;
    BasaltFillMemory(bitmap, 0, sizeof(BitmapHandle));
    bool painted = Paint(*svgPlugin, document, bitmap);
    --nesting;
    if (painted) return StatusSuccess;
    // An image whose own images spent the paints fails for that reason.
    return paintsLeft <= 0 ? StatusLimitExceeded : StatusBadImage;
}

}  // namespace svgflt_host
