/*
 * Loads a document into a drawing owned by the host, then has the plug-in save that drawing under
 * a target name. The target is a temporary file when images are embedded, and the output path
 * itself when they are linked. A temporary file is put in place, or copied to standard output,
 * after the save has succeeded. The drawing must live until the save returns and is freed on each
 * way out.
 */
#include "convert.h"

#include "image_codecs.h"
#include "input.h"
#include "output.h"
#include "loading.h"

#include "basalt.h"
#include "tracery.h"

#include <cstring>
#include <memory>
#include <string>

namespace svgflt_host {
namespace {

constexpr uint32_t kSaveKind = 1;
// The format unless --embed-images or standard output replaces it.
constexpr uint32_t kLinkImages = 0;

// The record borrows the name's characters and the drawing, so both must outlive the call. Both
// image callbacks are supplied whatever the format.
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
        PrintError("convert: name one input and one output file (- for standard input or output)");
        return 2;
    }
    DocumentInput input;
    std::string error;
    if (!input.Open(files[0], &error)) {
        PrintError("convert: " + error);
        return 1;
    }
    VectorHandle* drawing = NewHostDrawing();
    if (!drawing) {
        PrintError("convert: " + DescribeStatus(StatusNoMemory));
        return 1;
    }
    int32_t status = LoadIntoDrawing(context.plugin, input.path(), drawing);
    if (status != StatusSuccess) {
        // The message shows the label, while the cause is looked up at the path that was really
        // loaded.
        PrintError(input.label() + ": " + DescribeFailure(input.path(), status));
        FreeHostDrawing(drawing);
        return 1;
    }
    const bool toStandardOutput = files[1] == "-";
    // Linked images go into a folder named after the document, so only a
    // document that embeds them can be written under a temporary name; on
    // standard output there is no folder beside it, so images are embedded.
    if (toStandardOutput) format = SVGFLT_SAVE_EMBED_IMAGES;
    // Comes before the first PendingFile is made, so none exists without this in place.
    RemovePendingFilesOnSignals();
    std::unique_ptr<PendingFile> pending;
    std::string target = files[1];
    if (toStandardOutput) {
        // The plug-in saves to a named file, so output for standard output is spooled in one and
        // copied from there; this PendingFile is never committed.
        const std::string spool = DocumentInput::TemporaryName();
        pending = std::make_unique<PendingFile>(spool, true);
        target = pending->temporary();
    } else if (format == SVGFLT_SAVE_EMBED_IMAGES) {
        pending = std::make_unique<PendingFile>(files[1]);
        target = pending->temporary();
    }
    // With linked images pending stays null and target is still the user's path, so there is
    // nothing to test.
    if (pending && !pending->ok()) {
        PrintError("convert: cannot create a file beside " + files[1]);
        FreeHostDrawing(drawing);
        return 1;
    }
    status = SaveFrom(context.plugin, ToUtf16(target), drawing, format);
    // Freed before the status is looked at, which covers success and failure alike.
    FreeHostDrawing(drawing);
    if (status != StatusSuccess) {
        PrintError((toStandardOutput ? std::string("standard output") : files[1]) + ": " + DescribeStatus(status));
        return 1;
    }
    // Stays true for linked images, where the save already wrote the final file.
    bool written = true;
    if (toStandardOutput) {
        std::vector<uint8_t> bytes;
        written = ReadWholeFile(target, &bytes, &error) && WriteOutputFile("-", bytes, &error);
    } else if (pending) {
        // Reached after a successful save, so a failed one never commits its partial output.
        written = pending->Commit(&error);
    }
    if (!written) {
        PrintError("convert: " + error);
        return 1;
    }
    return 0;
}

}  // namespace svgflt_host
