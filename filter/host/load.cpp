#include "host/load.h"

#include "host/phase_times.h"

#include "builder/convert.h"
#include "full/full_mode.h"
#include "host/options.h"
#include "model/context.h"
#include "model/diagnostic.h"
#include "model/walk.h"
#include "readers/readers.h"
#include "svgflt/svgflt.h"

VectorHandle* CreateDrawing() {
    auto* drawing = static_cast<VectorHandle*>(BASALT_ALLOC(1, sizeof(VectorHandle)));
    if (!drawing) return nullptr;
    BasaltFillMemory(drawing, 0, sizeof(VectorHandle));
    drawing->modeWord = TRACERY_MODE_WORD_CONVERSION;
    if (TraceryInit(drawing) != StatusSuccess) {
        BASALT_FREE(drawing);
        return nullptr;
    }
    return drawing;
}

void ReleaseDrawing(VectorHandle* drawing) {
    if (!drawing) return;
    TraceryFree(drawing);
    BASALT_FREE(drawing);
}

void WidenExtent(VectorHandle* drawing) {
    VectorPoint& min = drawing->extentMin;
    VectorPoint& max = drawing->extentMax;
    double dx = (max.x - min.x) * 0.005;
    double dy = (max.y - min.y) * 0.005;
    min.x -= dx;
    max.x += dx;
    min.y -= dy;
    max.y += dy;
}

namespace {

constexpr uint32_t kLongestFolder = 4096;

// Linked files are looked for beside the document. Both entry points have
// the document open, and fltInfo has nothing else (its record names no
// file), so the folder comes from the open file itself. A document that is
// no named file (a pipe, a memory file) has no folder: its relative links
// are skipped, never looked for in the process's working folder.
int32_t NoteDocumentFolder(ParseContext* context, BasaltFile file) {
    auto* folder = static_cast<char16_t*>(BASALT_ALLOC(kLongestFolder, sizeof(char16_t)));
    if (!folder) return StatusNoMemory;
    if (BasaltGetFileFolder(file, folder, kLongestFolder) != StatusSuccess) {
        BASALT_FREE(folder);
        return StatusSuccess;
    }
    context->documentFolder = folder;
    return StatusSuccess;
}

}  // namespace

int32_t ParseAndConvert(BasaltFile file, VectorHandle* drawing, HostRecordPair records, const LoadOptions& options) {
    ParseContext* context = nullptr;
    int32_t status = CreateParseContext(&context);
    if (status != StatusSuccess) return status;
    context->options = &options;
    context->readers = &SvgElementReaders();
    LoadDiagnostic diagnostic;
    if (options.diagnostics) context->diagnostic = &diagnostic;
    // Only the lenient reading passes values over.
    PassedOverList passedOver;
    if (options.diagnostics && options.mode == RenderMode::kFull) context->passedOver = &passedOver;
    status = NoteDocumentFolder(context, file);
    if (status != StatusSuccess) {
        ReleaseParseContext(context);
        return status;
    }
    // The full mode keeps the tree and the element array for its painter.
    const bool full = options.mode == RenderMode::kFull;
    context->recordsOutliveConversion = full;
    FullDocument* kept = nullptr;
    Stopwatch stopwatch;
    status = full ? ParseDocumentKeepingTree(context, file, &kept) : ParseDocument(context, file);
    const double parseSeconds = stopwatch.lap();
    if (status == StatusSuccess) {
        // The drawing carries the conversion mode word only while the
        // document is converted into it.
        uint64_t savedModeWord = drawing->modeWord;
        drawing->modeWord = TRACERY_MODE_WORD_CONVERSION;
        status = ConvertDocument(context, drawing, records);
        drawing->modeWord = savedModeWord;
    }
    if (full && status == StatusSuccess) {
        // Neither the thread's options nor this call's diagnostic travel
        // with the drawing (AttachFullDocument lets go of the options once
        // it has read the document's images by them).
        context->diagnostic = nullptr;
        context->passedOver = nullptr;
        // The full painter decodes images itself, through the same loaders
        // the conversion used.
        ImageLoaders loaders;
        loaders.fromMemory = records.info ? records.info->loadImageFromMemory
                             : records.load ? records.load->loadImageFromMemory
                                            : nullptr;
        loaders.fromFile = records.info ? records.info->loadImageFromFile : nullptr;
        status = AttachFullDocument(drawing, context, kept, loaders);
    } else {
        ReleaseFullDocument(kept);
        ReleaseParseContext(context);
    }
    if (options.diagnostics) {
        NoteFailure(&diagnostic, status);
        RememberDiagnostic(diagnostic);
        RememberPassedOver(passedOver);
    }
    RememberPhaseTimes(parseSeconds, stopwatch.lap());
    return status;
}
