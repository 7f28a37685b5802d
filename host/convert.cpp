#include "convert.h"

#include "image_codecs.h"
#include "loading.h"

#include "basalt.h"
#include "tracery.h"

#include <cstring>
#include <string>

namespace svgflt_host {
namespace {

constexpr uint32_t kSaveKind = 1;
constexpr uint32_t kLinkImages = 0;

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
    VectorHandle* drawing = NewHostDrawing();
    if (!drawing) {
        PrintError("convert: " + DescribeStatus(StatusNoMemory));
        return 1;
    }
    int32_t status = LoadIntoDrawing(context.plugin, files[0], drawing);
    if (status != StatusSuccess) {
        PrintError(files[0] + ": " + DescribeStatus(status));
        FreeHostDrawing(drawing);
        return 1;
    }
    status = SaveFrom(context.plugin, ToUtf16(files[1]), drawing, format);
    FreeHostDrawing(drawing);
    if (status != StatusSuccess) {
        PrintError(files[1] + ": " + DescribeStatus(status));
        return 1;
    }
    return 0;
}

}  // namespace svgflt_host
