// svgflt render: each document is described with fltInfo, which keeps the
// parsed drawing in a FilterData block, then painted by fltLoad from that
// block into a bitmap of the chosen size and depth; the rows arrive through
// the line callback and the picture is written as PNG or JPEG. PDF and SVG
// pictures are painted by Tracery from the drawing the document loads into.
#include "render.h"

#include "arguments.h"
#include "batch.h"
#include "colour.h"
#include "image_codecs.h"
#include "input.h"
#include "loading.h"
#include "output.h"
#include "vector_output.h"

#include "basalt.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace svgflt_host {
namespace {

constexpr int32_t kDepths[] = {1, 4, 8, 16, 24, 32};
constexpr uint32_t kMaxSide = BASALT_BITMAP_MAX_SIDE;
// The longest side of a picture whose size the document alone decides: a
// document may state any size up to the largest raster (a 107-byte file
// asking for 30,000 x 30,000 pixels would cost gigabytes), so larger ones are
// painted smaller, saying so, unless a size is asked for.
constexpr int32_t kLongestUnaskedSide = 4096;
constexpr int kDefaultJpegQuality = 90;
constexpr uint32_t kScreenDpi = 96;
constexpr uint64_t kLargePicturePixels = uint64_t{16} << 20;

const std::vector<OptionEntry>& RenderOptionTable() {
    static const std::vector<OptionEntry> table = {
        {'w', "width", true, "N", "picture width in pixels"},
        {'h', "height", true, "N", "picture height in pixels"},
        {'z', "zoom", true, "FACTOR", "scale the document's own size (without -w and -h)"},
        {'a', "keep-aspect-ratio", false, "", "with -w and -h: the largest picture inside that keeps the aspect"},
        {'b', "background-color", true, "COLOUR", "CSS name, #rgb, #rrggbb or none (default: white, transparent at --bpp 32)"},
        {0, "background", true, "COLOUR", "the same as -b"},
        {'f', "format", true, "FORMAT", "png, jpeg, pdf or svg (default: from -o's extension, else png)"},
        {'o', "output", true, "FILE|DIR/|-", "the picture, a folder for several, or - for standard output"},
        {'q', "quality", true, "1-100", "JPEG quality (default 90)"},
        {'d', "dpi-x", true, "DPI", "horizontal resolution recorded in the picture (default 96)"},
        {'p', "dpi-y", true, "DPI", "vertical resolution recorded in the picture (default 96)"},
        {0, "dpi", true, "DPI", "both resolutions"},
        {0, "bpp", true, "BITS", "PNG depth: 1, 4, 8, 16, 24 (default) or 32"},
        {0, "frame", true, "MODE", "extent (default: the drawing's bounds) or document (the root viewport)"},
        {0, "mode", true, "MODE", "toolkit (default: the toolkit's pens and brushes) or full (what the document describes)"},
        {0, "pixel-exact", false, "", "paint without anti-aliasing"},
        {0, "threads", true, "N|auto", "paint each picture in bands on N threads (auto: the processors; "
                                       "pictures may differ from the one-thread default by a unit of colour, "
                                       "and where a curve with a nearly vanishing end tangent crosses a band's edge)"},
        {0, "timing", false, "", "say on standard error where each document's time went"},
        {'j', "jobs", true, "N", "worker processes for several documents (default: the processors)"},
        {'k', "keep-going", false, "", "render every document even after a failure"},
        {0, "files-from", true, "FILE|-", "read document names, one a line, from FILE or standard input"},
        {0, "overwrite", false, "", "replace pictures that already exist in the output folder"},
    };
    return table;
}

constexpr char kSynopsis[] = "render [OPTIONS] [FILE...]";
constexpr char kSummary[] =
    "Paints SVG documents into PNG, JPEG, PDF or SVG pictures. Without a FILE, or with -, the document\n"
    "is read from standard input; without -o the picture goes to standard output unless that is a\n"
    "terminal. Exit status: 0 every picture written, 1 a document or picture failed, 2 a usage error.";

struct RenderOptions {
    int32_t width = 0;  // 0: from the document
    int32_t height = 0;
    double zoom = 0;  // 0: none
    bool keepAspect = false;
    int32_t bits = 24;
    bool bitsGiven = false;
    Background background;
    bool backgroundGiven = false;
    bool pixelExact = false;
    bool timing = false;  // say where each document's time went
    uint32_t frame = SVGFLT_FRAME_EXTENT;
    bool frameGiven = false;
    uint32_t mode = SVGFLT_MODE_TOOLKIT;
    PictureFormat format = PictureFormat::kPng;
    bool formatGiven = false;
    int quality = kDefaultJpegQuality;
    bool qualityGiven = false;
    uint32_t dpiX = kScreenDpi, dpiY = kScreenDpi;
    unsigned jobs = 0;  // 0: the processors
    unsigned encodeThreads = 1;  // threads compressing each PNG picture
    uint32_t paintThreads = 0;  // 0: each picture painted whole on one thread
    bool paintThreadsAuto = false;  // --threads auto: the processors, shared among the workers
    bool tellLargePictures = false;  // one document, standard error a terminal
    bool listFromStandardInput = false;  // --files-from -
    bool keepGoing = false;
    bool overwrite = false;
    std::string output;
    std::vector<std::string> files;
};

// Digits only, without the C locale's number reading.
bool ReadWhole(const std::string& text, uint32_t lowest, uint32_t highest, uint32_t* out) {
    if (text.empty() || text.size() > 9) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value < lowest || value > highest) return false;
    *out = value;
    return true;
}

// A positive decimal number: digits with at most one point.
bool ReadFactor(const std::string& text, double* out) {
    double value = 0, scale = 1;
    bool point = false, digits = false;
    for (char c : text) {
        if (c == '.' && !point) point = true;
        else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) scale /= 10, value += (c - '0') * scale;
            else value = value * 10 + (c - '0');
        } else return false;
    }
    if (!digits || !(value > 0) || value > kMaxSide) return false;
    *out = value;
    return true;
}

bool ReadDepth(const std::string& text, int32_t* out) {
    for (int32_t depth : kDepths)
        if (text == std::to_string(depth)) {
            *out = depth;
            return true;
        }
    return false;
}

// One option's value into the options; false with a sentence.
bool ApplyOption(const ParsedOption& option, RenderOptions* options, std::string* error) {
    const std::string name = option.entry->longName;
    const std::string& text = option.value;
    uint32_t number = 0;
    if (name == "width" || name == "height") {
        if (!ReadWhole(text, 1, kMaxSide, &number)) {
            *error = "--" + name + " takes a whole number of pixels from 1 to " + std::to_string(kMaxSide);
            return false;
        }
        (name == "width" ? options->width : options->height) = static_cast<int32_t>(number);
    } else if (name == "zoom") {
        if (!ReadFactor(text, &options->zoom)) {
            *error = "--zoom takes a positive factor such as 2 or 0.5";
            return false;
        }
    } else if (name == "keep-aspect-ratio") {
        options->keepAspect = true;
    } else if (name == "background-color" || name == "background") {
        if (!ReadBackground(text, &options->background)) {
            *error = "--" + name + " takes a colour: a CSS name, #rgb, #rrggbb, or none";
            return false;
        }
        options->backgroundGiven = true;
    } else if (name == "format") {
        if (!FormatFromName(text, &options->format)) {
            *error = "--format takes png, jpeg, pdf or svg";
            return false;
        }
        options->formatGiven = true;
    } else if (name == "output") {
        options->output = text;
    } else if (name == "quality") {
        if (!ReadWhole(text, 1, 100, &number)) {
            *error = "--quality takes a whole number from 1 to 100";
            return false;
        }
        options->quality = static_cast<int>(number);
        options->qualityGiven = true;
    } else if (name == "dpi-x" || name == "dpi-y" || name == "dpi") {
        if (!ReadWhole(text, 1, 100000, &number)) {
            *error = "--" + name + " takes a whole number of dots per inch";
            return false;
        }
        if (name != "dpi-y") options->dpiX = number;
        if (name != "dpi-x") options->dpiY = number;
    } else if (name == "bpp") {
        if (!ReadDepth(text, &options->bits)) {
            *error = "--bpp takes 1, 4, 8, 16, 24 or 32";
            return false;
        }
        options->bitsGiven = true;
    } else if (name == "frame") {
        if (text == "extent") options->frame = SVGFLT_FRAME_EXTENT;
        else if (text == "document") options->frame = SVGFLT_FRAME_DOCUMENT;
        else {
            *error = "--frame takes document or extent";
            return false;
        }
        options->frameGiven = true;
    } else if (name == "mode") {
        if (text == "toolkit") options->mode = SVGFLT_MODE_TOOLKIT;
        else if (text == "full") options->mode = SVGFLT_MODE_FULL;
        else {
            *error = "--mode takes toolkit or full";
            return false;
        }
        // The full picture is framed as browsers frame it, unless asked otherwise.
        if (options->mode == SVGFLT_MODE_FULL && !options->frameGiven) options->frame = SVGFLT_FRAME_DOCUMENT;
    } else if (name == "pixel-exact") {
        options->pixelExact = true;
    } else if (name == "timing") {
        options->timing = true;
    } else if (name == "threads") {
        options->paintThreadsAuto = text == "auto";
        if (options->paintThreadsAuto) number = ProcessorCount();
        else if (!ReadWhole(text, 1, 1024, &number)) {
            *error = "--threads takes auto or a whole number from 1 to 1024";
            return false;
        }
        options->paintThreads = number;
    } else if (name == "jobs") {
        if (!ReadWhole(text, 1, 4096, &number)) {
            *error = "--jobs takes a whole number from 1";
            return false;
        }
        options->jobs = number;
    } else if (name == "keep-going") {
        options->keepGoing = true;
    } else if (name == "files-from") {
        if (!ReadFileList(text, &options->files, error)) return false;
        if (text == "-") options->listFromStandardInput = true;
    } else if (name == "overwrite") {
        options->overwrite = true;
    }
    return true;
}

// The format and the combinations of options it allows.
bool SettleFormat(RenderOptions* options, bool toFolder, std::string* error) {
    if (!options->formatGiven && !toFolder && options->output != "-" &&
        !FormatFromExtension(options->output, &options->format)) {
        *error = "cannot tell the picture format of " + options->output +
                 ": name it .png, .jpg, .jpeg, .pdf or .svg, or give --format";
        return false;
    }
    if (options->format != PictureFormat::kPng && options->bitsGiven &&
        !(options->format == PictureFormat::kJpeg && options->bits == 24)) {
        *error = "--bpp applies to PNG pictures";
        return false;
    }
    if (options->format != PictureFormat::kJpeg && options->qualityGiven) {
        *error = "--quality applies to JPEG pictures";
        return false;
    }
    if (options->zoom > 0 && (options->width || options->height)) {
        *error = "--zoom goes with neither --width nor --height";
        return false;
    }
    return true;
}

// Answers 0 when the arguments are good, else the exit status.
int ParseRenderArguments(const std::vector<std::string>& args, RenderOptions* options) {
    ParsedArguments parsed;
    std::string error;
    if (!ParseArguments(args, RenderOptionTable(), &parsed, &error)) {
        PrintError("render: " + error + " (see svgflt render --help)");
        return 2;
    }
    if (parsed.help) {
        std::printf("%s", HelpText(kSynopsis, kSummary, RenderOptionTable()).c_str());
        return -1;
    }
    for (const ParsedOption& option : parsed.options)
        if (!ApplyOption(option, options, &error)) {
            PrintError("render: " + error);
            return 2;
        }
    options->files.insert(options->files.end(), parsed.files.begin(), parsed.files.end());
    if (options->files.empty()) {
        if (isatty(STDIN_FILENO) || options->listFromStandardInput) {
            PrintError("render: name at least one file, or pipe a document in");
            return 2;
        }
        options->files.push_back("-");
    }
    size_t fromStandardInput = options->listFromStandardInput ? 1 : 0;
    for (const std::string& file : options->files) fromStandardInput += file == "-";
    if (fromStandardInput > 1) {
        PrintError("render: standard input can be read once");
        return 2;
    }
    if (options->output.empty()) {
        if (isatty(STDOUT_FILENO)) {
            PrintError("render: name the picture with -o OUT.png, - or DIR/ (standard output is a terminal)");
            return 2;
        }
        options->output = "-";
    }
    return 0;
}

// The rows as they arrive, copied into the host's bitmap.
struct RowCollector {
    BitmapHandle* target;
    uint32_t rows = 0;
    bool sawFirst = false, sawLast = false;
};

int32_t CollectRow(uint64_t, void* targetBitmap, const uint8_t* row, uint32_t flags, uint32_t rowIndex, uint32_t,
                   uint64_t user) {
    auto* collector = reinterpret_cast<RowCollector*>(static_cast<uintptr_t>(user));
    auto* target = static_cast<BitmapHandle*>(targetBitmap);
    if (target != collector->target) return StatusMissingArgument;
    int32_t status = BasaltPutBitmapRow(target, row, rowIndex, target->bytesPerRow);
    if (status != StatusSuccess) return status;
    ++collector->rows;
    if (flags & 4) collector->sawFirst = true;
    if (flags & 8) collector->sawLast = true;
    return StatusSuccess;
}

int32_t Side(double length) {
    double rounded = length + 0.5;
    if (!(rounded >= 1)) return 1;
    if (rounded > kMaxSide) return static_cast<int32_t>(kMaxSide);
    return static_cast<int32_t>(rounded);
}

// The picture's size: both sides as given (or, keeping the aspect, the
// largest size inside them), one side with the other from the document's
// aspect ratio, or the document's own size, zoomed. The aspect ratio is the
// frame's when the document is framed by its viewport (frameAspect > 0),
// else the extent's.
void ChooseSize(const RenderOptions& options, const FileInfoRecord& info, double frameAspect, int32_t* width,
                int32_t* height) {
    *width = info.width;
    *height = info.height;
    const double extentWidth = info.extentMax.x - info.extentMin.x;
    const double extentHeight = info.extentMax.y - info.extentMin.y;
    double aspect = 1.0;
    if (frameAspect > 0) aspect = frameAspect;
    else if (extentWidth > 0 && extentHeight > 0) aspect = extentHeight / extentWidth;
    else if (info.width > 0 && info.height > 0) aspect = static_cast<double>(info.height) / info.width;
    if (options.width && options.height) {
        *width = options.width;
        *height = options.height;
        if (options.keepAspect) {
            if (options.width * aspect <= options.height) *height = Side(options.width * aspect);
            else *width = Side(options.height / aspect);
        }
    } else if (options.width) {
        *width = options.width;
        *height = Side(options.width * aspect);
    } else if (options.height) {
        *height = options.height;
        *width = Side(options.height / aspect);
    } else if (options.zoom > 0) {
        *width = Side(info.width * options.zoom);
        *height = Side(info.height * options.zoom);
    }
}

ResolutionRecord PictureResolution(const RenderOptions& options) {
    ResolutionRecord resolution = ScreenResolution();
    resolution.xResolution = options.dpiX;
    resolution.yResolution = options.dpiY;
    return resolution;
}

int32_t DescribeInBox(const Plugin& plugin, const std::string& path, const RenderOptions& options,
                      FilterDataSlot* slot, FileInfoRecord* info, uint32_t sizeMode, int32_t boxSide) {
    std::u16string name = ToUtf16(path);
    DescribeRequest request;
    request.slot = slot;
    request.backgroundFlag = options.background.set ? 1 : 0;
    request.backgroundValue = options.background.bgr;
    request.sizeMode = sizeMode;
    request.width = boxSide;
    request.height = boxSide;
    *info = FileInfoRecord{};
    return DescribeDocument(plugin, name, request, info);
}

// fltInfo at the document's own size. A size beyond the largest raster, or
// beyond kLongestUnaskedSide when no size is asked for, is described again
// fitted into a square box: the asked size is then taken from its aspect.
int32_t Describe(const Plugin& plugin, const std::string& path, const RenderOptions& options, FilterDataSlot* slot,
                 FileInfoRecord* info) {
    int32_t status = DescribeInBox(plugin, path, options, slot, info, SVGFLT_SIZE_NATURAL, 0);
    const bool sizeAsked = options.width || options.height || options.zoom > 0;
    const bool tooLarge = status == StatusTooLarge;
    const bool largerThanUnasked = status == StatusSuccess && ParsedByInfo(*info) && !sizeAsked &&
                                   (info->width > kLongestUnaskedSide || info->height > kLongestUnaskedSide);
    if (!tooLarge && !largerThanUnasked) return status;
    const std::string stated = tooLarge ? std::string("beyond the largest raster")
                                        : std::to_string(info->width) + " x " + std::to_string(info->height) + " pixels";
    plugin.freeData(static_cast<FilterData*>(slot->filterData), 0);
    slot->filterData = nullptr;
    const int32_t box = sizeAsked ? static_cast<int32_t>(kMaxSide) : kLongestUnaskedSide;
    status = DescribeInBox(plugin, path, options, slot, info, SVGFLT_SIZE_FIT, box);
    if (status == StatusSuccess && !sizeAsked)
        PrintError(path + ": the document's own size is " + stated + "; painted at " +
                   std::to_string(info->width) + " x " + std::to_string(info->height) +
                   " (ask for a size with --width or --height)");
    return status;
}

int32_t Paint(const Plugin& plugin, const std::string& path, const RenderOptions& options, FilterDataSlot* slot,
              BitmapHandle* target, bool* complete) {
    std::u16string name = ToUtf16(path);
    ResolutionRecord resolution = PictureResolution(options);
    RowCollector collector{target};
    FilterLoadRecord record{};
    record.fileName = name.c_str();
    record.target = target;
    record.lineCallback = CollectRow;
    record.callbackUser = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&collector));
    record.rasterWidth = static_cast<int32_t>(target->width);
    record.rasterHeight = static_cast<int32_t>(target->height);
    record.dataSlot = slot;
    record.paintOption = options.pixelExact ? 1 : 0;
    record.loadMode = SVGFLT_LOAD_FOR_RASTER;
    record.resolution = &resolution;
    record.loadImageFromMemory = LoadImageFromMemory;
    record.backgroundFlag = options.background.set ? 1 : 0;
    record.backgroundValue = options.background.bgr;
    int32_t status = plugin.load(&record);
    *complete = collector.rows == target->height && collector.sawFirst && collector.sawLast;
    return status;
}

std::string OutputName(const std::string& output) { return output == "-" ? "standard output" : output; }

// The frame the last load on this thread found, when the options frame by
// the document and it gave one.
bool DocumentFrame(const Plugin& plugin, const RenderOptions& options, SvgfltDocumentFrame* frame) {
    if (options.frame != SVGFLT_FRAME_DOCUMENT || !plugin.getDocumentFrame) return false;
    frame->size = sizeof(*frame);
    return plugin.getDocumentFrame(frame) == StatusSuccess && frame->valid == 1 && frame->width > 0 &&
           frame->height > 0 && frame->maxX > frame->minX && frame->maxY > frame->minY;
}

// Renders one document into a PNG or JPEG picture; answers 1 or the
// failure's status, having said why.
// Milliseconds of each step of one render, for --timing.
class PhaseClock {
public:
    void lap(double* milliseconds) {
        const auto now = std::chrono::steady_clock::now();
        *milliseconds = std::chrono::duration<double, std::milli>(now - start_).count();
        start_ = now;
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

struct RenderTimes {
    double describe = 0, paint = 0, encode = 0;
};

// One line on standard error. The plug-in splits the description into
// parsing and conversion when it can say how long each took.
void PrintTimes(const Plugin& plugin, const std::string& label, const RenderTimes& times) {
    SvgfltPhaseTimes phases{};
    phases.size = sizeof(phases);
    char line[256];
    if (plugin.getPhaseTimes && plugin.getPhaseTimes(&phases) == StatusSuccess)
        std::snprintf(line, sizeof line, "parse %.3f ms, convert %.3f ms", phases.parseSeconds * 1000,
                      phases.convertSeconds * 1000);
    else
        std::snprintf(line, sizeof line, "describe %.3f ms", times.describe);
    std::fprintf(stderr, "%s: %s, paint %.3f ms, encode %.3f ms, total %.3f ms\n", label.c_str(), line, times.paint,
                 times.encode, times.describe + times.paint + times.encode);
}

int32_t RenderRaster(const Plugin& plugin, const DocumentInput& input, const std::string& output,
                     const RenderOptions& options) {
    const std::string& path = input.path();
    FilterDataSlot slot{};
    FileInfoRecord info{};
    PhaseClock clock;
    RenderTimes times;
    int32_t status = Describe(plugin, path, options, &slot, &info);
    if (status != StatusSuccess) {
        PrintError(input.label() + ": " + DescribeFailure(path, status));
        return status;
    }
    // fltInfo describes a recognised document even when it does not parse,
    // and then leaves the extended fields unwritten. Rather than paint an
    // empty picture as if all were well, say why the document does not load.
    if (!ParsedByInfo(info)) {
        plugin.freeData(static_cast<FilterData*>(slot.filterData), 0);
        int32_t loadStatus = LoadStatusOf(plugin, ToUtf16(path));
        if (loadStatus == StatusSuccess) loadStatus = StatusBadFormat;
        const std::string where = DescribeLastFailure(plugin, input.label());
        PrintError(where.empty() ? input.label() + ": " + DescribeFailure(path, loadStatus) : where);
        return loadStatus;
    }
    SvgfltDocumentFrame frame{};
    const double frameAspect = DocumentFrame(plugin, options, &frame) ? frame.height / frame.width : 0;
    int32_t width = 0, height = 0;
    ChooseSize(options, info, frameAspect, &width, &height);
    const int32_t bits = options.format == PictureFormat::kJpeg ? 24 : options.bits;
    BitmapHandle target;
    std::memset(&target, 0, sizeof(target));
    status = BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, width, height, bits);
    if (status == StatusSuccess) status = BasaltAllocBitmap(&target, 1);
    bool complete = false;
    // A large picture takes seconds to paint and encode; on a terminal, say
    // what is going on meanwhile.
    const bool tell = options.tellLargePictures && uint64_t(width) * uint64_t(height) >= kLargePicturePixels;
    if (tell) std::fprintf(stderr, "svgflt: %s: painting %d x %d pixels...", input.label().c_str(), width, height);
    clock.lap(&times.describe);
    if (status == StatusSuccess) status = Paint(plugin, path, options, &slot, &target, &complete);
    clock.lap(&times.paint);
    if (tell) std::fprintf(stderr, "\r\033[K");
    plugin.freeData(static_cast<FilterData*>(slot.filterData), 0);
    if (status != StatusSuccess) PrintError(input.label() + ": " + DescribeStatus(status));
    else if (!complete) {
        PrintError(input.label() + ": the plug-in answered success without delivering every row");
        status = StatusBadFormat;
    }
    if (status == StatusSuccess) {
        std::vector<uint8_t> picture;
        std::string error;
        const bool encoded = options.format == PictureFormat::kJpeg
                                 ? EncodeJpeg(&target, options.quality, &picture, &error)
                                 : EncodePng(&target, &picture, &error, options.encodeThreads);
        clock.lap(&times.encode);
        if (encoded && options.timing) PrintTimes(plugin, input.label(), times);
        if (!encoded || !WriteOutputFile(output, picture, &error)) {
            PrintError(input.label() + ": " + OutputName(output) + ": " + error);
            status = StatusFileCreate;
        }
    }
    BasaltFreeBitmap(&target);
    return status;
}

// Renders one document into a PDF or SVG picture painted from the drawing
// it loads into.
int32_t RenderVector(const Plugin& plugin, const DocumentInput& input, const std::string& output,
                     const RenderOptions& options) {
    std::unique_ptr<VectorHandle, void (*)(VectorHandle*)> drawing(NewHostDrawing(), FreeHostDrawing);
    if (!drawing) {
        PrintError(input.label() + ": " + DescribeStatus(StatusNoMemory));
        return StatusNoMemory;
    }
    FileInfoRecord info{};
    int32_t status = LoadIntoDrawing(plugin, input.path(), drawing.get(), &info);
    if (status != StatusSuccess) {
        const std::string where = status == StatusFileRead ? "" : DescribeLastFailure(plugin, input.label());
        PrintError(where.empty() ? input.label() + ": " + DescribeFailure(input.path(), status) : where);
        return status;
    }
    SvgfltDocumentFrame frame{};
    double frameAspect = 0;
    if (DocumentFrame(plugin, options, &frame)) {
        // The host's drawing is its own: framing by the document is setting
        // its extent to the frame.
        drawing->extentMin.x = frame.minX;
        drawing->extentMin.y = frame.minY;
        drawing->extentMax.x = frame.maxX;
        drawing->extentMax.y = frame.maxY;
        frameAspect = frame.height / frame.width;
    }
    int32_t width = 0, height = 0;
    ChooseSize(options, info, frameAspect, &width, &height);
    std::vector<uint8_t> picture;
    std::string error;
    if (!PaintVectorPicture(drawing.get(), options.format, width, height, options.dpiX, options.background,
                            &picture, &error)) {
        PrintError(input.label() + ": " + error);
        return StatusBadFormat;
    }
    if (!WriteOutputFile(output, picture, &error)) {
        PrintError(input.label() + ": " + OutputName(output) + ": " + error);
        return StatusFileCreate;
    }
    return StatusSuccess;
}

int32_t RenderOne(const Plugin& plugin, const std::string& file, const std::string& output,
                  const RenderOptions& options) {
    DocumentInput input;
    std::string error;
    if (!input.Open(file, &error)) {
        PrintError(error);
        return StatusFileRead;
    }
    return IsVectorFormat(options.format) ? RenderVector(plugin, input, output, options)
                                          : RenderRaster(plugin, input, output, options);
}

// Options beyond the toolkit's records change the picture only when asked
// for; diagnostics only tell where a document that does not load failed.
bool SetPluginOptions(const Plugin& plugin, const RenderOptions& options) {
    SvgfltOptions pluginOptions{};
    pluginOptions.size = sizeof(pluginOptions);
    pluginOptions.frame = options.frame;
    pluginOptions.renderMode = options.mode;
    const bool transparent = options.format == PictureFormat::kPng && options.bits == 32 && !options.background.set;
    pluginOptions.background = transparent ? SVGFLT_BACKGROUND_TRANSPARENT : SVGFLT_BACKGROUND_WHITE;
    pluginOptions.diagnostics = plugin.getDiagnostic ? 1 : 0;
    pluginOptions.paintThreads = options.paintThreads;
    if (!plugin.setOptions) {
        if (options.frame == SVGFLT_FRAME_EXTENT && options.mode == SVGFLT_MODE_TOOLKIT && !transparent &&
            options.paintThreads == 0)
            return true;
        PrintError("render: the plug-in lacks fltSetOptions, which --frame, --mode, --threads and transparent "
                   "pictures need");
        return false;
    }
    std::string error;
    if (!ApplyOptions(plugin, pluginOptions, &error)) {
        PrintError("render: " + error);
        return false;
    }
    return true;
}

// The pictures of a batch into a folder: each named after its document,
// none written over another or over an existing file unless asked.
std::vector<std::string> FolderOutputs(const RenderOptions& options, std::vector<std::string>* refusals) {
    std::vector<std::string> outputs;
    std::map<std::string, size_t> taken;
    for (size_t i = 0; i < options.files.size(); ++i) {
        const std::string output = PictureInFolder(options.output, options.files[i], options.format);
        outputs.push_back(output);
        auto found = taken.find(output);
        if (found != taken.end()) {
            (*refusals)[i] = output + " is already the picture of " + options.files[found->second];
        } else {
            taken[output] = i;
            if (!options.overwrite && access(output.c_str(), F_OK) == 0)
                (*refusals)[i] = output + " exists (--overwrite replaces it)";
        }
    }
    return outputs;
}

}  // namespace

int RunRender(CommandContext& context) {
    RenderOptions options;
    int usage = ParseRenderArguments(context.args, &options);
    if (usage < 0) return 0;
    if (usage) return usage;
    const bool toFolder = options.output.back() == '/' || IsDirectory(options.output);
    std::string error;
    if (!SettleFormat(&options, toFolder, &error)) {
        PrintError("render: " + error);
        return 2;
    }
    if (!toFolder && options.files.size() > 1) {
        PrintError("render: several documents need a folder: -o DIR/");
        return 2;
    }
    // A folder named with its final "/" is made when it is missing (its
    // parent must exist); the documents' own folders are made inside it.
    // Tasks started side by side (GNU parallel) may make it at once.
    if (toFolder && mkdir(options.output.c_str(), 0777) != 0 && !IsDirectory(options.output)) {
        PrintError("render: cannot make the folder " + options.output);
        return 1;
    }
    const unsigned workers = std::max<size_t>(1, std::min<size_t>(options.files.size(),
                                                                   options.jobs ? options.jobs : ProcessorCount()));
    if (options.paintThreadsAuto) options.paintThreads = std::max(1u, ProcessorCount() / workers);
    // The processors the documents rendered side by side leave for encoding.
    options.encodeThreads = std::max(1u, ProcessorCount() / workers);
    // Painted on one thread, a picture's other threads are the encoder's,
    // and each would keep a malloc arena of its own to the end: sharing the
    // main one took a sixth off the peak memory of a page of text at no
    // measurable cost. Threaded painting allocates too often to share one.
    if (options.paintThreads <= 1) mallopt(M_ARENA_MAX, 1);
    if (!SetPluginOptions(context.plugin, options)) return 1;
    RemovePendingFilesOnSignals();

    std::vector<std::string> refusals(options.files.size());
    const std::vector<std::string> outputs =
        toFolder ? FolderOutputs(options, &refusals) : std::vector<std::string>{options.output};
    BatchSettings settings;
    settings.workers = options.jobs ? options.jobs : ProcessorCount();
    settings.keepGoing = options.keepGoing;
    settings.progress = isatty(STDERR_FILENO) != 0;
    options.tellLargePictures = settings.progress && options.files.size() == 1;
    BatchResult result = RunBatch(options.files.size(), settings, [&](size_t index) -> int32_t {
        if (!refusals[index].empty()) {
            PrintError(options.files[index] + ": " + refusals[index]);
            return StatusFileCreate;
        }
        const std::string& output = outputs[index];
        const size_t slash = output.rfind('/');
        if (toFolder && slash != std::string::npos && !MakeFolders(output.substr(0, slash))) {
            PrintError(options.files[index] + ": cannot make the folder " + output.substr(0, slash));
            return StatusFileCreate;
        }
        return RenderOne(context.plugin, options.files[index], output, options);
    });
    if (options.files.size() > 1) PrintSummary(result);
    return result.failed || result.notStarted ? 1 : 0;
}

}  // namespace svgflt_host
