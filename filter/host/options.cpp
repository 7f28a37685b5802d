/*
 * Keeps, separately for each thread, the load options a host has set and what loading left behind:
 * a document frame, a diagnostic and the values passed over. The host sets options first, the load
 * entry points read them through ThreadLoadOptions and store results through the Remember
 * functions, and the fltGet functions copy those out. All of this has to happen on one thread,
 * since another thread sees only its own options and results. FrameAsExtent works on a drawing
 * instead, lending it the document's frame as its extent for the length of a scope.
 */
#include "host/options.h"

#include "svgflt/svgflt.h"

#include <climits>
#include <cmath>
#include <cstddef>

namespace {

thread_local LoadOptions tThreadOptions;
thread_local TraceryFrame tLastFrame;
thread_local LoadDiagnostic tLastDiagnostic;
thread_local PassedOverList tPassedOver;

// Holds decides by these offsets what a shorter record contains, so moving a field would misread
// records from hosts built earlier.
static_assert(offsetof(SvgfltOptions, background) == 20, "the background word follows diagnostics");
static_assert(offsetof(SvgfltOptions, paintThreads) == 24, "the paint threads word follows the background");
static_assert(offsetof(SvgfltOptions, reserved) == 28 && sizeof(SvgfltOptions) == 32, "one reserved word ends it");

// The options record grew field by field; a host built against an older
// header passes a shorter record, and what it does not hold keeps its default.
bool Holds(const SvgfltOptions* options, size_t fieldEnd) { return options->size >= fieldEnd; }

// Words this build does not know yet must be zero: a host asking for an
// option the plug-in lacks hears so instead of getting something else.
bool ReservedAreZero(const SvgfltOptions* options) {
    // The size test comes first so that a word outside the record is never read: the first
    // reserved word ends at byte 32, so a 28-byte record passes without it being looked at.
    for (size_t i = 0; i < sizeof(options->reserved) / sizeof(options->reserved[0]); ++i)
        if (Holds(options, offsetof(SvgfltOptions, reserved) + (i + 1) * sizeof(uint32_t)) && options->reserved[i] != 0)
            return false;
    return true;
}

// A kept diagnostic in the host's record.
void CopyOut(const LoadDiagnostic& kept, SvgfltDiagnostic* out) {
    out->status = kept.status;
    out->line = kept.line;
    out->column = kept.column;
    CopyDiagnosticText(out->element, kept.element);
    CopyDiagnosticText(out->attribute, kept.attribute);
    CopyDiagnosticText(out->rule, kept.rule);
}

// Sides beyond what a raster may hold are left to the raster-size check.
int32_t RoundedViewportSide(double side) {
    // Written as a negation so that NaN is caught too; the bound also keeps the cast below within
    // int32_t.
    if (!(side < 1e9)) return INT32_MAX;
    // Halves round up and the result is at least 1: 2.5 gives 3, 0.4 gives 1.
    const double rounded = std::floor(side + 0.5);
    return rounded < 1 ? 1 : static_cast<int32_t>(rounded);
}

}  // namespace

const LoadOptions& ThreadLoadOptions() { return tThreadOptions; }

// A null drawing, passed after a failed parse, stores an empty frame in place of the previous one.
void RememberDocumentFrame(const VectorHandle* drawing) {
    TraceryFrame frame{};
    if (!drawing || TraceryGetDocumentFrame(drawing, &frame) != StatusSuccess) frame = TraceryFrame{};
    tLastFrame = frame;
}

void BeginDiagnostic() {
    tLastDiagnostic = LoadDiagnostic{};
    // Resetting the count is enough, because fltGetPassedOver refuses an index at or beyond it.
    tPassedOver.count = 0;
}

void RememberPassedOver(const PassedOverList& list) {
    // The count may exceed kKept; it is stored whole for the host's total, while only the entries
    // that exist are copied.
    tPassedOver.count = list.count;
    const uint32_t kept = list.count < PassedOverList::kKept ? list.count : PassedOverList::kKept;
    for (uint32_t i = 0; i < kept; ++i) {
        tPassedOver.kept[i] = list.kept[i];
        tPassedOver.kept[i].failedElement = nullptr;  // the tree is gone
    }
}

void RememberDiagnostic(const LoadDiagnostic& diagnostic) {
    tLastDiagnostic = diagnostic;
    tLastDiagnostic.failedElement = nullptr;  // the tree is gone
}

void RememberEarlyFailure(int32_t status) {
    if (!tThreadOptions.diagnostics || status == StatusSuccess) return;
    LoadDiagnostic diagnostic;
    diagnostic.status = status;
    CopyDiagnosticText(diagnostic.rule, status == StatusFileRead
                                            ? "the file cannot be read, or is too short to be probed"
                                            : "the file does not begin as an SVG document: an XML declaration, "
                                              "an SVG document type or an svg start tag");
    tLastDiagnostic = diagnostic;
}

FrameAsExtent::FrameAsExtent(VectorHandle* drawing, const LoadOptions& options) {
    if (!drawing || options.frame != FrameChoice::kDocument) return;
    TraceryFrame frame{};
    if (TraceryGetDocumentFrame(drawing, &frame) != StatusSuccess || !frame.valid) return;
    // Refuses an empty or reversed frame, and one with NaN edges.
    if (!(frame.maxX > frame.minX) || !(frame.maxY > frame.minY)) return;
    // Assigned only after every check has passed: the destructor takes it as the sign that there
    // is an extent to restore.
    drawing_ = drawing;
    savedMin_ = drawing->extentMin;
    savedMax_ = drawing->extentMax;
    drawing->extentMin.x = frame.minX;
    drawing->extentMin.y = frame.minY;
    drawing->extentMax.x = frame.maxX;
    drawing->extentMax.y = frame.maxY;
    viewportWidth_ = RoundedViewportSide(frame.width);
    viewportHeight_ = RoundedViewportSide(frame.height);
}

// Must run while the drawing still exists; changes made to the extent during the scope are
// discarded.
FrameAsExtent::~FrameAsExtent() {
    if (!drawing_) return;
    drawing_->extentMin = savedMin_;
    drawing_->extentMax = savedMax_;
}

extern "C" {

// Choices are gathered in a local copy and stored only at the end, so a refused record leaves the
// thread's earlier options in force. Fields the record does not hold return to their defaults, not
// to the earlier settings.
int32_t fltSetOptions(const SvgfltOptions* options) {
    if (!options) {
        tThreadOptions = LoadOptions{};
        return StatusSuccess;
    }
    if (!Holds(options, offsetof(SvgfltOptions, frame) + sizeof(options->frame))) return StatusBadFormat;
    if (!ReservedAreZero(options)) return StatusBadFormat;
    LoadOptions next;
    if (options->frame > SVGFLT_FRAME_DOCUMENT) return StatusBadFormat;
    next.frame = static_cast<FrameChoice>(options->frame);
    if (Holds(options, offsetof(SvgfltOptions, renderMode) + sizeof(options->renderMode))) {
        if (options->renderMode > SVGFLT_MODE_FULL) return StatusBadFormat;
        next.mode = static_cast<RenderMode>(options->renderMode);
    }
    if (Holds(options, offsetof(SvgfltOptions, linkedFiles) + sizeof(options->linkedFiles))) {
        if (options->linkedFiles > SVGFLT_LINKS_ANY_PATH) return StatusBadFormat;
        next.linkedFiles = static_cast<LinkedFiles>(options->linkedFiles);
    }
    if (Holds(options, offsetof(SvgfltOptions, diagnostics) + sizeof(options->diagnostics))) {
        if (options->diagnostics > 1) return StatusBadFormat;
        next.diagnostics = options->diagnostics == 1;
    }
    // A 20-byte record ends just before this word, which needs 24, so transparent keeps its
    // default.
    if (Holds(options, offsetof(SvgfltOptions, background) + sizeof(options->background))) {
        if (options->background > SVGFLT_BACKGROUND_TRANSPARENT) return StatusBadFormat;
        next.transparent = options->background == SVGFLT_BACKGROUND_TRANSPARENT;
    }
    if (Holds(options, offsetof(SvgfltOptions, paintThreads) + sizeof(options->paintThreads)))
        next.paintThreads = options->paintThreads;
    tThreadOptions = next;
    return StatusSuccess;
}

int32_t fltGetDiagnostic(SvgfltDiagnostic* diagnostic) {
    if (!diagnostic || diagnostic->size < sizeof(SvgfltDiagnostic)) return StatusMissingArgument;
    CopyOut(tLastDiagnostic, diagnostic);
    return StatusSuccess;
}

// The total is written before the diagnostic is checked, so a host can learn it even from a call
// that is refused. Valid indexes end at the kept entries, which may be fewer than the total.
int32_t fltGetPassedOver(uint32_t index, SvgfltDiagnostic* diagnostic, uint32_t* total) {
    if (total) *total = tPassedOver.count;
    if (!diagnostic || diagnostic->size < sizeof(SvgfltDiagnostic)) return StatusMissingArgument;
    const uint32_t kept = tPassedOver.count < PassedOverList::kKept ? tPassedOver.count : PassedOverList::kKept;
    if (index >= kept) return StatusBadFormat;
    CopyOut(tPassedOver.kept[index], diagnostic);
    return StatusSuccess;
}

// Success does not mean there is a frame; the host has to look at valid.
int32_t fltGetDocumentFrame(SvgfltDocumentFrame* frame) {
    if (!frame || frame->size < sizeof(SvgfltDocumentFrame)) return StatusMissingArgument;
    frame->valid = tLastFrame.valid ? 1u : 0u;
    frame->minX = tLastFrame.minX;
    frame->minY = tLastFrame.minY;
    frame->maxX = tLastFrame.maxX;
    frame->maxY = tLastFrame.maxY;
    frame->width = tLastFrame.width;
    frame->height = tLastFrame.height;
    return StatusSuccess;
}

}  // extern "C"
