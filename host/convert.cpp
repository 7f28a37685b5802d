#include "convert.h"

#include "image_codecs.h"

#include "basalt.h"
#include "tracery.h"

#include <cstring>
#include <string>

namespace svgflt_host {
namespace {

constexpr uint64_t kDrawingModeWord = 0x2002;
constexpr uint32_t kLoadIntoCallersDrawing = 1;
constexpr uint32_t kLoadForRaster = 0;
constexpr uint32_t kSaveKind = 1;
constexpr uint32_t kLinkImages = 0;

// A drawing of the host's, made the way the toolkit makes one.
VectorHandle* NewDrawing() {
    auto* drawing = static_cast<VectorHandle*>(BASALT_ALLOC_ZEROED(1, sizeof(VectorHandle)));
    if (!drawing) return nullptr;
    drawing->modeWord = kDrawingModeWord;
    if (TraceryInit(drawing) != 1) {
        BASALT_FREE(drawing);
        return nullptr;
    }
    return drawing;
}

void FreeDrawing(VectorHandle* drawing) {
    if (!drawing) return;
    TraceryFree(drawing);
    BASALT_FREE(drawing);
}

// fltInfo describes a document even when it does not parse; only a parsed
// one gets the extended fields, so they tell the two apart. The status of a
// failed parse comes from a load that keeps nothing.
int32_t LoadStatusOf(const Plugin& plugin, const std::u16string& name) {
    ResolutionRecord resolution = ScreenResolution();
    FilterLoadRecord record{};
    record.fileName = name.c_str();
    record.loadMode = kLoadForRaster;
    record.resolution = &resolution;
    record.loadImageFromMemory = LoadImageFromMemory;
    return plugin.load(&record);
}

int32_t LoadInto(const Plugin& plugin, const std::u16string& name, VectorHandle* drawing) {
    BasaltFile file = BasaltOpenFile(name.c_str(), BASALT_O_BINARY, BASALT_S_IREAD);
    if (file == -1) return StatusFileRead;
    ResolutionRecord resolution = ScreenResolution();
    FileInfoRecord info{};
    info.size = sizeof(FileInfoRecord);
    FilterDataSlot slot{};
    FilterInfoRecord infoRecord{};
    infoRecord.file = file;
    infoRecord.fileInfo = &info;
    infoRecord.dataSlot = &slot;
    infoRecord.resolution = &resolution;
    infoRecord.drawing = drawing;
    infoRecord.loadImageFromMemory = LoadImageFromMemory;
    infoRecord.loadImageFromFile = LoadImageFromFile;
    int32_t status = plugin.info(&infoRecord);
    BasaltCloseFile(file);
    if (status != StatusSuccess) return status;

    if (info.extWord2212 == 1) {
        FilterLoadRecord loadRecord{};
        loadRecord.fileName = name.c_str();
        loadRecord.dataSlot = &slot;
        loadRecord.drawing = drawing;
        loadRecord.loadMode = kLoadIntoCallersDrawing;
        loadRecord.resolution = &resolution;
        loadRecord.loadImageFromMemory = LoadImageFromMemory;
        status = plugin.load(&loadRecord);
    } else {
        status = LoadStatusOf(plugin, name);
        if (status == StatusSuccess) status = StatusBadFormat;
    }
    plugin.freeData(static_cast<FilterData*>(slot.filterData), 0);
    return status;
}

int32_t SaveFrom(const Plugin& plugin, const std::u16string& name, VectorHandle* drawing, uint32_t format) {
    FilterSaveRecord record{};
    record.fileName = name.c_str();
    record.format = format;
    record.kind = kSaveKind;
    record.drawing = drawing;
    record.saveImageToMemory = SaveImageToMemory;
    record.saveImageToFile = SaveImageToFile;
    return plugin.save(&record);
}

}  // namespace

int RunConvert(CommandContext& context) {
    uint32_t format = kLinkImages;
    std::vector<std::string> files;
    for (const std::string& arg : context.args) {
        if (arg == "--embed-images") format = SVGFLT_SAVE_EMBED_IMAGES;
        else if (arg.size() > 1 && arg[0] == '-') {
            PrintError("convert: unknown option " + arg);
            return 2;
        } else files.push_back(arg);
    }
    if (files.size() != 2) {
        PrintError("convert: name one input and one output file");
        return 2;
    }
    VectorHandle* drawing = NewDrawing();
    if (!drawing) {
        PrintError("convert: " + DescribeStatus(StatusNoMemory));
        return 1;
    }
    int32_t status = LoadInto(context.plugin, ToUtf16(files[0]), drawing);
    if (status != StatusSuccess) {
        PrintError(files[0] + ": " + DescribeStatus(status));
        FreeDrawing(drawing);
        return 1;
    }
    status = SaveFrom(context.plugin, ToUtf16(files[1]), drawing, format);
    FreeDrawing(drawing);
    if (status != StatusSuccess) {
        PrintError(files[1] + ": " + DescribeStatus(status));
        return 1;
    }
    return 0;
}

}  // namespace svgflt_host
