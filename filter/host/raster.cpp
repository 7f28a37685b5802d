// Raster delivery: the drawing painted into a working bitmap of the host's
// size, converted to the target's depth and handed over row by row.
#include "host/raster.h"

#include "basalt.h"
#include "full/full_mode.h"
#include "host/options.h"
#include "os.h"

#include <cstring>

namespace {

constexpr int32_t kWorkingBits = 24;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kNoDitherMethod = 2;
constexpr uint32_t kRowFlags = 3, kFirstRowFlag = 4, kLastRowFlag = 8;

uint32_t RowFlags(uint32_t row, uint32_t rowCount) {
    uint32_t flags = kRowFlags;
    if (row == 0) flags |= kFirstRowFlag;
    if (row + 1 == rowCount) flags |= kLastRowFlag;
    return flags;
}

int32_t DeliverRows(const FilterLoadRecord* record, BitmapHandle* working) {
    const uint32_t bytesPerRow = working->bytesPerRow;
    auto* buffer = static_cast<uint8_t*>(BASALT_ALLOC(bytesPerRow, 1));
    if (!buffer) return StatusNoMemory;
    BasaltFillMemory(buffer, 0, bytesPerRow);
    int32_t status = BasaltLockBitmap(working, 0);
    if (status != StatusSuccess) {
        BASALT_FREE(buffer);
        return status;
    }
    const uint32_t rowCount = working->height;
    for (uint32_t row = 0; row < rowCount && status == StatusSuccess; ++row) {
        status = BasaltGetBitmapRow(working, buffer, row, bytesPerRow);
        if (status != StatusSuccess) break;
        status = record->lineCallback(record->callbackContext, record->target, buffer, RowFlags(row, rowCount), row,
                                      1, record->callbackUser);
    }
    status = BasaltUnlockBitmap(working, 1, status);
    BASALT_FREE(buffer);
    return status;
}

// A picture of at most this many bytes at 32 bits a pixel is painted with
// room for cairo's pixels in every row, so that the painter works in the
// picture's own memory instead of copying it through a tile: first touching
// the second block of memory was most of a small picture's painting. Larger
// pictures keep compact rows and the painter's bounded tile.
constexpr uint64_t kLargestRoomyPicture = uint64_t{32} << 20;

bool PaintsWithRoomyRows(const BitmapHandle& working) {
    return working.bitsPerPixel == kWorkingBits &&
           uint64_t{working.width} * 4 * working.height <= kLargestRoomyPicture;
}

void MakeRowsRoomy(BitmapHandle* working) {
    working->bytesPerRow = working->width * 4;
    working->imageBytes = uint64_t{working->bytesPerRow} * working->height;
}

// Moves the painted rows back to the compact stride, with the zeros a
// compact row ends in, so that what follows sees the bitmap it always did.
void MakeRowsCompact(BitmapHandle* working, uint32_t compactStride) {
    const size_t roomyStride = working->bytesPerRow, used = size_t{working->width} * 3;
    for (size_t row = 0; row < working->height; ++row) {
        uint8_t* compact = working->pixels + row * compactStride;
        std::memmove(compact, working->pixels + row * roomyStride, used);
        std::memset(compact + used, 0, compactStride - used);
    }
    working->bytesPerRow = compactStride;
    working->imageBytes = uint64_t{compactStride} * working->height;
}

// A 32-bit target asked to start transparent is painted at its own depth
// over the zeroed image memory, so the alpha the drawing leaves arrives as
// it is; every other raster goes through the white 24-bit working bitmap.
bool PaintsTransparent(const FilterLoadRecord* record, const BitmapHandle* target) {
    return ThreadLoadOptions().transparent && target->bitsPerPixel == 32 && record->backgroundFlag == 0;
}

// Paints the drawing over the white working bitmap with the view set to the
// whole raster. The extent the load left (widened by the entry point) is the
// one painted, also when setting the default view recomputes it; a drawing
// that never had one is painted with the extent the view computes.
int32_t PaintWorking(const FilterLoadRecord* record, VectorHandle* drawing, BitmapHandle* working,
                     bool transparent) {
    BasaltDeviceContext* dc = BasaltCreateBitmapDC(working);
    if (!dc) return StatusNoMemory;
    int32_t status = transparent ? StatusSuccess : BasaltFillBitmap(working, kWhite);
    const VectorPoint extentMin = drawing->extentMin;
    const VectorPoint extentMax = drawing->extentMax;
    if (status == StatusSuccess) status = TracerySetDefaultView(drawing, nullptr);
    const bool hadExtent = extentMax.x > extentMin.x || extentMax.y > extentMin.y;
    if (status == StatusSuccess) {
        if (hadExtent) {
            drawing->extentMin = extentMin;
            drawing->extentMax = extentMax;
        }
        OsRect view;
        SetRect(&view, 0, 0, record->rasterWidth, record->rasterHeight);
        drawing->viewLeft = view.left;
        drawing->viewTop = view.top;
        drawing->viewRight = view.right;
        drawing->viewBottom = view.bottom;
        TraceryPan pan;
        std::memset(&pan, 0, sizeof(pan));
        status = TracerySetPan(drawing, &pan);
    }
    if (status == StatusSuccess) {
        if (record->paintOption == 1) drawing->paintOption = 1;
        status = TraceryPaintOnThreads(dc, drawing, ThreadLoadOptions().paintThreads);
    }
    BasaltDeleteBitmapDC(dc);
    return status;
}

}  // namespace

int32_t DeliverRaster(const FilterLoadRecord* record, VectorHandle* drawing) {
    if (!record || !drawing || !record->target || !record->lineCallback) return StatusMissingArgument;
    auto* target = static_cast<BitmapHandle*>(record->target);

    const bool transparent = PaintsTransparent(record, target);
    BitmapHandle working;
    BasaltFillMemory(&working, 0, sizeof(working));
    int32_t status = BasaltInitBitmap(&working, BASALT_BITMAP_SIZE, record->rasterWidth, record->rasterHeight,
                                      transparent ? 32 : kWorkingBits);
    if (status != StatusSuccess) return status;
    working.hostWord = target->hostWord;
    const LoadOptions& options = ThreadLoadOptions();
    const bool full = options.mode == RenderMode::kFull && HasFullDocument(drawing);
    const uint32_t compactStride = working.bytesPerRow;
    const bool roomy = !full && PaintsWithRoomyRows(working);
    if (roomy) MakeRowsRoomy(&working);
    status = BasaltAllocBitmap(&working, 1);
    if (status != StatusSuccess) return status;

    // A raster that could not be painted is not delivered as if it had been.
    {
        FrameAsExtent frame(drawing, options);
        status = full ? PaintFullDocument(drawing, &working, transparent, options.paintThreads)
                      : PaintWorking(record, drawing, &working, transparent);
    }
    if (roomy) MakeRowsCompact(&working, compactStride);
    if (status == StatusSuccess) {
        if (record->resolution) {
            target->xResolution = record->resolution->xResolution;
            target->yResolution = record->resolution->yResolution;
        }
        if (target->bitsPerPixel != working.bitsPerPixel)
            status = BasaltConvertBitmapDepth(&working, &working, BASALT_BITMAP_SIZE,
                                              static_cast<int32_t>(target->bitsPerPixel), kNoDitherMethod, 0, 0, 0,
                                              0, 0);
    }
    if (status == StatusSuccess && target->bitsPerPixel <= 8)
        status = BasaltSetBitmapPalette(target, working.palette, working.paletteCount);
    if (status == StatusSuccess) status = DeliverRows(record, &working);
    BasaltFreeBitmap(&working);
    return status;
}
