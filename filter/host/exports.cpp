// The plug-in's four entry points. Each takes one record of the host's,
// reads its inputs at fixed offsets, and answers a status; the first status
// other than 1 ends the call and reaches the host unchanged.
#include "svgflt/svgflt.h"

#include "basalt.h"
#include "host/detect.h"
#include "host/load.h"
#include "host/options.h"
#include "host/raster.h"
#include "tracery.h"
#include "writer/writer.h"

namespace {

constexpr int32_t kDefaultWidth = 640;
constexpr int32_t kDefaultHeight = 480;
constexpr int32_t kDefaultBits = 24;
constexpr uint32_t kFixedSizeMode = 1;

// Bytes of an uncompressed raster: rows padded to 32 bits, the stride in
// unsigned 32-bit arithmetic, the total in 64 bits.
uint64_t ImageSize(int32_t bits, int32_t width, int32_t height) {
    uint32_t stride = ((static_cast<uint32_t>(bits) * static_cast<uint32_t>(width) + 31u) >> 3) & ~3u;
    return static_cast<uint64_t>(stride) * static_cast<uint64_t>(static_cast<uint32_t>(height));
}

void ReleaseFilterData(FilterData* data) {
    if (!data) return;
    if (data->ownsDrawing == 1) ReleaseDrawing(static_cast<VectorHandle*>(data->drawing));
    BASALT_FREE(data);
}

uint32_t MapExtendedSizeMode(uint32_t mode) { return (mode == 1 || mode == 2 || mode == 3) ? mode : 0; }

SvgfltPoint ToHostPoint(const VectorPoint& point) {
    SvgfltPoint out;
    out.x = point.x;
    out.y = point.y;
    out.z = point.z;
    out.spare = point.spare;
    return out;
}

}  // namespace

extern "C" {

int32_t fltInfo(FilterInfoRecord* record) {
    if (!record) return StatusMissingArgument;
    auto* fileInfo = static_cast<FileInfoRecord*>(record->fileInfo);
    if (!fileInfo) return StatusMissingArgument;

    BeginDiagnostic();
    BasaltSeekFile(record->file, 0, 0);
    int32_t status = DetectSvg(record->file);
    if (status != StatusSuccess) {
        RememberEarlyFailure(status);
        return status;
    }

    auto* data = static_cast<FilterData*>(BASALT_ALLOC_ZEROED(1, sizeof(FilterData)));
    if (!data) return StatusNoMemory;
    if (record->drawing) {
        data->drawing = record->drawing;
        data->ownsDrawing = 0;
    } else {
        data->drawing = CreateDrawing();
        if (!data->drawing) {
            BASALT_FREE(data);
            return StatusNoMemory;
        }
        data->ownsDrawing = 1;
    }
    auto* drawing = static_cast<VectorHandle*>(data->drawing);

    const LoadOptions& options = ThreadLoadOptions();
    int32_t parsed = ParseAndConvert(record->file, drawing, HostRecordPair{record, nullptr}, options);
    RememberDocumentFrame(parsed == StatusSuccess ? drawing : nullptr);

    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    int32_t bits = kDefaultBits;
    uint32_t mode = 0;
    if (parsed == StatusSuccess) {
        WidenExtent(drawing);
        width = record->width > 0 ? record->width : kDefaultWidth;
        height = record->height > 0 ? record->height : kDefaultHeight;
        mode = record->sizeMode;
        if (fileInfo->size >= SVGFLT_FILE_INFO_EXTENDED_SIZE) {
            fileInfo->extentValid = 1;
            fileInfo->coordinateBits = 64;
            fileInfo->extentMin = ToHostPoint(drawing->extentMin);
            fileInfo->extentMax = ToHostPoint(drawing->extentMax);
            fileInfo->extentEnd = -1;
            bits = record->extBits > 0 ? record->extBits : kDefaultBits;
            width = record->extWidth > 0 ? record->extWidth : kDefaultWidth;
            height = record->extHeight > 0 ? record->extHeight : kDefaultHeight;
            if (record->backgroundFlag != 0) TracerySetBackground(drawing, record->backgroundValue);
            mode = MapExtendedSizeMode(record->extSizeMode);
        }
    }

    if (!(parsed == StatusSuccess && mode == kFixedSizeMode)) {
        {
            FrameAsExtent frame(drawing, options);
            // A framed document's own size is its viewport's, as browsers show it.
            if (frame.active() && mode == 0) {
                width = frame.viewportWidth();
                height = frame.viewportHeight();
                mode = kFixedSizeMode;
            }
            status = TraceryGetRasterSize(drawing, mode, &width, &height);
            // The library refuses a size beyond the largest raster as a bad
            // record; for a drawing that parsed, that is the only reason
            // left, and the host is told it rather than "not an SVG document".
            if (status == StatusBadFormat && parsed == StatusSuccess) status = StatusTooLarge;
        }  // the frame gives the drawing its extent back before it may be released
        if (status != StatusSuccess) {
            ReleaseFilterData(data);
            return status;
        }
    }

    fileInfo->format = SVGFLT_FORMAT_SVG;
    fileInfo->documentKind = 4;
    fileInfo->pageCount = 1;
    fileInfo->width = width;
    fileInfo->height = height;
    if (record->resolution) {
        fileInfo->xResolution = record->resolution->xResolution;
        fileInfo->yResolution = record->resolution->yResolution;
    }
    fileInfo->bitsPerPixel = bits;
    fileInfo->imageSize = ImageSize(bits, width, height);

    if (record->dataSlot) record->dataSlot->filterData = data;
    else ReleaseFilterData(data);
    return StatusSuccess;
}

int32_t fltLoad(FilterLoadRecord* record) {
    if (!record) return StatusMissingArgument;
    FilterData* cached = record->dataSlot ? static_cast<FilterData*>(record->dataSlot->filterData) : nullptr;

    VectorHandle* drawing = nullptr;
    bool ownsDrawing = false;
    uint64_t savedModeWord = 0;
    switch (record->loadMode) {
    case 0:
        if (cached) {
            // The document was parsed by fltInfo; paint that drawing again.
            if (!record->target) return StatusSuccess;
            return DeliverRaster(record, static_cast<VectorHandle*>(cached->drawing));
        }
        drawing = CreateDrawing();
        if (!drawing) return StatusNoMemory;
        ownsDrawing = true;
        break;
    case 1:
        // A cached drawing that is the caller's own already holds the
        // document. One the filter made for itself in fltInfo does not: the
        // caller's drawing would stay empty, so the document is loaded into
        // it below.
        if (cached && cached->drawing == record->drawing && record->drawing) return StatusSuccess;
        if (!record->drawing) return StatusMissingArgument;
        drawing = static_cast<VectorHandle*>(record->drawing);
        savedModeWord = drawing->modeWord;
        break;
    default:
        return StatusBadFormat;
    }

    if (record->backgroundFlag != 0) TracerySetBackground(drawing, record->backgroundValue);

    BeginDiagnostic();
    int32_t status = StatusFileRead;
    BasaltFile file = record->fileName ? BasaltOpenFile(record->fileName, BASALT_O_BINARY, BASALT_S_IREAD) : -1;
    if (file == -1) RememberEarlyFailure(status);
    if (file != -1) {
        status = DetectSvg(file);
        if (status == StatusSuccess)
            status = ParseAndConvert(file, drawing, HostRecordPair{nullptr, record}, ThreadLoadOptions());
        else RememberEarlyFailure(status);
        BasaltCloseFile(file);
        RememberDocumentFrame(status == StatusSuccess ? drawing : nullptr);
        if (status == StatusSuccess) {
            WidenExtent(drawing);
            if (record->target) status = DeliverRaster(record, drawing);
        }
    }

    if (ownsDrawing) ReleaseDrawing(drawing);
    else drawing->modeWord = savedModeWord;
    return status;
}

int32_t fltSave(FilterSaveRecord* record) {
    if (!record) return StatusMissingArgument;
    if (record->kind != 1) return StatusBadFormat;
    if (!record->drawing) return StatusMissingArgument;
    return WriteSvgDocument(static_cast<VectorHandle*>(record->drawing), record->fileName, record->format, record);
}

int32_t fltFreeData(FilterData* data, uint32_t flag) {
    if (flag != 0) return StatusSuccess;
    ReleaseFilterData(data);
    return StatusSuccess;
}

}  // extern "C"
