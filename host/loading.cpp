/*
 * Has the plug-in describe a document and then load it, either for its status alone or into a
 * drawing the host owns. LoadIntoDrawing is the full path: it describes first, and the description
 * decides which kind of load follows. A data slot carries the filter's data from the first call to
 * the second and is released here at the end. The records point at locals such as the resolution,
 * so they hold only for the call they are passed to.
 */
#include "loading.h"

#include "commands.h"
#include "image_codecs.h"
#include "svg_image.h"

#include "basalt.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace svgflt_host {
namespace {

constexpr uint32_t kLoadForRaster = 0;
constexpr uint32_t kLoadIntoCallersDrawing = 1;

}  // namespace

VectorHandle* NewHostDrawing() {
    auto* drawing = static_cast<VectorHandle*>(BASALT_ALLOC_ZEROED(1, sizeof(VectorHandle)));
    if (!drawing) return nullptr;
    drawing->modeWord = TRACERY_MODE_WORD_CONVERSION;
    // A drawing that failed to initialise gets only its memory back; TraceryFree is kept for those
    // that TraceryInit accepted.
    if (TraceryInit(drawing) != StatusSuccess) {
        BASALT_FREE(drawing);
        return nullptr;
    }
    return drawing;
}

void FreeHostDrawing(VectorHandle* drawing) {
    if (!drawing) return;
    TraceryFree(drawing);
    BASALT_FREE(drawing);
}

bool ParsedByInfo(const FileInfoRecord& info) { return info.extentValid == 1; }

int32_t DescribeDocument(const Plugin& plugin, const std::u16string& name, const DescribeRequest& request,
                         FileInfoRecord* info) {
    StartSvgImageBudget();
    BasaltFile file = BasaltOpenFile(name.c_str(), BASALT_O_BINARY, BASALT_S_IREAD);
    if (file == -1) return StatusFileRead;
    ResolutionRecord resolution = ScreenResolution();
    info->size = sizeof(FileInfoRecord);
    FilterInfoRecord record{};
    record.file = file;
    record.fileInfo = info;
    record.dataSlot = request.slot;
    record.resolution = &resolution;
    record.drawing = request.drawing;
    record.loadImageFromMemory = LoadImageFromMemory;
    record.loadImageFromFile = LoadImageFromFile;
    record.backgroundFlag = request.backgroundFlag;
    record.backgroundValue = request.backgroundValue;
    record.extSizeMode = request.sizeMode;
    record.extWidth = request.width;
    record.extHeight = request.height;
    int32_t status = plugin.info(&record);
    // The handle in the record is closed whatever the status, so the later load goes by file name
    // instead.
    BasaltCloseFile(file);
    return status;
}

int32_t LoadStatusOf(const Plugin& plugin, const std::u16string& name) {
    StartSvgImageBudget();
    ResolutionRecord resolution = ScreenResolution();
    FilterLoadRecord record{};
    record.fileName = name.c_str();
    record.loadMode = kLoadForRaster;
    record.resolution = &resolution;
    record.loadImageFromMemory = LoadImageFromMemory;
    return plugin.load(&record);
}

int32_t LoadIntoDrawing(const Plugin& plugin, const std::string& path, VectorHandle* drawing,
                        FileInfoRecord* described) {
    std::u16string name = ToUtf16(path);
    FileInfoRecord info{};
    FilterDataSlot slot{};
    DescribeRequest request;
    request.drawing = drawing;
    request.slot = &slot;
    int32_t status = DescribeDocument(plugin, name, request, &info);
    // Copied before the status check, so the caller receives the record even when describing
    // failed.
    if (described) *described = info;
    if (status != StatusSuccess) return status;

    ResolutionRecord resolution = ScreenResolution();
    if (ParsedByInfo(info)) {
        FilterLoadRecord loadRecord{};
        loadRecord.fileName = name.c_str();
        loadRecord.dataSlot = &slot;
        loadRecord.drawing = drawing;
        loadRecord.loadMode = kLoadIntoCallersDrawing;
        loadRecord.resolution = &resolution;
        loadRecord.loadImageFromMemory = LoadImageFromMemory;
        status = plugin.load(&loadRecord);
    } else {
        // The description succeeded without a parse, so this second load, which is given no
        // drawing, is run for its error status.
        status = LoadStatusOf(plugin, name);
        // Nothing was put into the caller's drawing on this branch, so a success here must not be
        // passed on as one.
        if (status == StatusSuccess) status = StatusBadFormat;
    }
    plugin.freeData(static_cast<FilterData*>(slot.filterData), 0);
    return status;
}

}  // namespace svgflt_host
