#include "host/load.h"

#include "builder/convert.h"
#include "full/full_mode.h"
#include "model/context.h"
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

int32_t ParseAndConvert(BasaltFile file, VectorHandle* drawing, HostRecordPair records, const LoadOptions& options) {
    ParseContext* context = nullptr;
    int32_t status = CreateParseContext(&context);
    if (status != StatusSuccess) return status;
    context->options = &options;
    context->readers = &SvgElementReaders();
    // The full mode keeps the tree and the element array for its painter.
    const bool full = options.mode == RenderMode::kFull;
    FullDocument* kept = nullptr;
    status = full ? ParseDocumentKeepingTree(context, file, &kept) : ParseDocument(context, file);
    if (status == StatusSuccess) {
        // The drawing carries the conversion mode word only while the
        // document is converted into it.
        uint64_t savedModeWord = drawing->modeWord;
        drawing->modeWord = TRACERY_MODE_WORD_CONVERSION;
        status = ConvertDocument(context, drawing, records);
        drawing->modeWord = savedModeWord;
    }
    if (full && status == StatusSuccess) {
        context->options = &DefaultLoadOptions();  // the thread's options do not travel with the drawing
        // The full painter decodes images itself, through the same loaders
        // the conversion used.
        ImageLoaders loaders;
        loaders.fromMemory = records.info ? records.info->loadImageFromMemory
                             : records.load ? records.load->loadImageFromMemory
                                            : nullptr;
        loaders.fromFile = records.info ? records.info->loadImageFromFile : nullptr;
        return AttachFullDocument(drawing, context, kept, loaders);
    }
    ReleaseFullDocument(kept);
    ReleaseParseContext(context);
    return status;
}
