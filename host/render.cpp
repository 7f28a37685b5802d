// svgflt render: each document is described with fltInfo, which keeps the
// parsed drawing in a FilterData block, then painted by fltLoad from that
// block into a bitmap of the chosen size and depth; the rows arrive through
// the line callback and the picture is written as PNG.
#include "render.h"

#include "image_codecs.h"
#include "loading.h"

#include "basalt.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace svgflt_host {
namespace {

constexpr int32_t kDepths[] = {1, 4, 8, 16, 24, 32};
constexpr uint32_t kMaxSide = BASALT_BITMAP_MAX_SIDE;

struct RenderOptions {
    int32_t width = 0;   // 0: from the document
    int32_t height = 0;
    int32_t bits = 24;
    bool background = false;
    uint32_t backgroundValue = 0;  // 0x00BBGGRR
    bool pixelExact = false;
    bool timing = false;  // say where each document's time went
    uint32_t frame = SVGFLT_FRAME_EXTENT;
    std::string output;
    std::vector<std::string> files;
};

// Digits only, without the C locale's number reading.
bool ReadSide(const std::string& text, int32_t* out) {
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > kMaxSide) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RRGGBB or #RRGGBB to 0x00BBGGRR.
bool ReadColour(const std::string& text, uint32_t* out) {
    std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (digits.size() != 6) return false;
    uint32_t rgb = 0;
    for (char c : digits) {
        int digit = HexDigit(c);
        if (digit < 0) return false;
        rgb = rgb << 4 | static_cast<uint32_t>(digit);
    }
    *out = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16);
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

// Answers 0 when the arguments are good, else the exit status.
int ParseArguments(const std::vector<std::string>& args, RenderOptions* options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                PrintError("render: " + arg + " needs a value");
                return false;
            }
            *out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--width" || arg == "--height") {
            if (!value(&text)) return 2;
            if (!ReadSide(text, arg == "--width" ? &options->width : &options->height)) {
                PrintError("render: " + arg + " takes a whole number of pixels from 1 to " + std::to_string(kMaxSide));
                return 2;
            }
        } else if (arg == "--bpp") {
            if (!value(&text)) return 2;
            if (!ReadDepth(text, &options->bits)) {
                PrintError("render: --bpp takes 1, 4, 8, 16, 24 or 32");
                return 2;
            }
        } else if (arg == "--background") {
            if (!value(&text)) return 2;
            if (!ReadColour(text, &options->backgroundValue)) {
                PrintError("render: --background takes a colour as RRGGBB");
                return 2;
            }
            options->background = true;
        } else if (arg == "--frame") {
            if (!value(&text)) return 2;
            if (text == "extent") options->frame = SVGFLT_FRAME_EXTENT;
            else if (text == "document") options->frame = SVGFLT_FRAME_DOCUMENT;
            else {
                PrintError("render: --frame takes document or extent");
                return 2;
            }
        } else if (arg == "--pixel-exact") {
            options->pixelExact = true;
        } else if (arg == "--timing") {
            options->timing = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(&options->output)) return 2;
        } else if (arg.size() > 1 && arg[0] == '-') {
            PrintError("render: unknown option " + arg);
            return 2;
        } else {
            options->files.push_back(arg);
        }
    }
    if (options->files.empty()) {
        PrintError("render: name at least one file");
        return 2;
    }
    if (options->output.empty()) {
        PrintError("render: name the picture with -o OUT.png, - or DIR/");
        return 2;
    }
    return 0;
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// DIR/ plus the document's own name (never its folders) with .png.
std::string PictureInFolder(const std::string& folder, const std::string& document) {
    size_t slash = document.rfind('/');
    std::string name = slash == std::string::npos ? document : document.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    std::string prefix = folder;
    if (prefix.back() != '/') prefix += '/';
    return prefix + name + ".png";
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

// The picture's size: both sides as given, one side with the other from the
// document's aspect ratio, or the document's own size. The aspect ratio is
// the frame's when the document is framed by its viewport (frameAspect > 0),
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
    auto side = [](double length) {
        double rounded = length + 0.5;
        if (!(rounded >= 1)) return int32_t{1};
        if (rounded > kMaxSide) return static_cast<int32_t>(kMaxSide);
        return static_cast<int32_t>(rounded);
    };
    if (options.width && options.height) {
        *width = options.width;
        *height = options.height;
    } else if (options.width) {
        *width = options.width;
        *height = side(options.width * aspect);
    } else if (options.height) {
        *height = options.height;
        *width = side(options.height / aspect);
    }
}

int32_t Describe(const Plugin& plugin, const std::string& path, const RenderOptions& options, FilterDataSlot* slot,
                 FileInfoRecord* info) {
    // The parse loads linked images, named relative to the document.
    InDocumentFolder folder(path);
    std::u16string name = ToUtf16(folder.document());
    DescribeRequest request;
    request.slot = slot;
    request.backgroundFlag = options.background ? 1 : 0;
    request.backgroundValue = options.backgroundValue;
    return DescribeDocument(plugin, name, request, info);
}

int32_t Paint(const Plugin& plugin, const std::string& path, const RenderOptions& options, FilterDataSlot* slot,
              BitmapHandle* target, bool* complete) {
    std::u16string name = ToUtf16(path);
    ResolutionRecord resolution = ScreenResolution();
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
    record.loadMode = 0;
    record.resolution = &resolution;
    record.loadImageFromMemory = LoadImageFromMemory;
    record.backgroundFlag = options.background ? 1 : 0;
    record.backgroundValue = options.backgroundValue;
    int32_t status = plugin.load(&record);
    *complete = collector.rows == target->height && collector.sawFirst && collector.sawLast;
    return status;
}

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
void PrintTimes(const Plugin& plugin, const std::string& path, const RenderTimes& times) {
    SvgfltPhaseTimes phases{};
    phases.size = sizeof(phases);
    char line[256];
    if (plugin.getPhaseTimes && plugin.getPhaseTimes(&phases) == StatusSuccess)
        std::snprintf(line, sizeof line, "parse %.3f ms, convert %.3f ms", phases.parseSeconds * 1000,
                      phases.convertSeconds * 1000);
    else
        std::snprintf(line, sizeof line, "describe %.3f ms", times.describe);
    std::fprintf(stderr, "%s: %s, paint %.3f ms, encode %.3f ms, total %.3f ms\n", path.c_str(), line, times.paint,
                 times.encode, times.describe + times.paint + times.encode);
}

bool WriteOutput(const std::string& output, const std::vector<uint8_t>& png, std::string* error) {
    if (output == "-") {
        if (std::fwrite(png.data(), 1, png.size(), stdout) != png.size() || std::fflush(stdout) != 0) {
            *error = "cannot write to standard output";
            return false;
        }
        return true;
    }
    return WriteWholeFile(output, png, error);
}

// Renders one document; answers true on success, having said why otherwise.
bool RenderOne(const Plugin& plugin, const std::string& path, const std::string& output,
               const RenderOptions& options) {
    FilterDataSlot slot{};
    FileInfoRecord info{};
    PhaseClock clock;
    RenderTimes times;
    int32_t status = Describe(plugin, path, options, &slot, &info);
    clock.lap(&times.describe);
    if (status != StatusSuccess) {
        PrintError(path + ": " + DescribeStatus(status));
        return false;
    }
    // fltInfo describes a recognised document even when it does not parse,
    // and then leaves the extended fields unwritten. Rather than paint an
    // empty picture as if all were well, say why the document does not load.
    if (!ParsedByInfo(info)) {
        plugin.freeData(static_cast<FilterData*>(slot.filterData), 0);
        int32_t loadStatus = LoadStatusOf(plugin, ToUtf16(path));
        PrintError(path + ": " + DescribeStatus(loadStatus == StatusSuccess ? StatusBadFormat : loadStatus));
        return false;
    }
    double frameAspect = 0;
    if (options.frame == SVGFLT_FRAME_DOCUMENT && plugin.getDocumentFrame) {
        SvgfltDocumentFrame frame{};
        frame.size = sizeof(frame);
        if (plugin.getDocumentFrame(&frame) == StatusSuccess && frame.valid == 1 && frame.width > 0 &&
            frame.height > 0)
            frameAspect = frame.height / frame.width;
    }
    int32_t width = 0, height = 0;
    ChooseSize(options, info, frameAspect, &width, &height);
    BitmapHandle target;
    std::memset(&target, 0, sizeof(target));
    status = BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, width, height, options.bits);
    if (status == StatusSuccess) status = BasaltAllocBitmap(&target, 1);
    bool complete = false;
    if (status == StatusSuccess) {
        double setUp = 0;
        clock.lap(&setUp);  // making the raster counts with the description
        times.describe += setUp;
        status = Paint(plugin, path, options, &slot, &target, &complete);
        clock.lap(&times.paint);
    }
    plugin.freeData(static_cast<FilterData*>(slot.filterData), 0);
    bool ok = status == StatusSuccess && complete;
    if (status != StatusSuccess) PrintError(path + ": " + DescribeStatus(status));
    else if (!complete) PrintError(path + ": the plug-in answered success without delivering every row");
    if (ok) {
        std::vector<uint8_t> png;
        std::string error;
        ok = EncodePng(&target, &png, &error);
        clock.lap(&times.encode);
        ok = ok && WriteOutput(output, png, &error);
        if (ok && options.timing) PrintTimes(plugin, path, times);
        if (!ok) PrintError(path + ": " + (output == "-" ? std::string("standard output") : output) + ": " + error);
    }
    BasaltFreeBitmap(&target);
    return ok;
}

}  // namespace

int RunRender(CommandContext& context) {
    RenderOptions options;
    int usage = ParseArguments(context.args, &options);
    if (usage) return usage;
    const bool toFolder = options.output.back() == '/' || IsDirectory(options.output);
    // A folder named with its final "/" is made when it is missing (its
    // parent must exist).
    if (toFolder && !IsDirectory(options.output) && mkdir(options.output.c_str(), 0777) != 0) {
        PrintError("render: cannot make the folder " + options.output);
        return 1;
    }
    if (!toFolder && options.files.size() > 1) {
        PrintError("render: several documents need a folder: -o DIR/");
        return 2;
    }
    // Options beyond the toolkit's records are set only when asked for, so
    // a plain render drives the plug-in exactly as the toolkit does.
    if (options.frame != SVGFLT_FRAME_EXTENT) {
        SvgfltOptions pluginOptions{};
        pluginOptions.size = sizeof(pluginOptions);
        pluginOptions.frame = options.frame;
        std::string error;
        if (!ApplyOptions(context.plugin, pluginOptions, &error)) {
            PrintError("render: " + error);
            return 1;
        }
    }
    int failures = 0;
    for (const std::string& path : options.files) {
        const std::string output = toFolder ? PictureInFolder(options.output, path) : options.output;
        if (!RenderOne(context.plugin, path, output, options)) ++failures;
    }
    return failures ? 1 : 0;
}

}  // namespace svgflt_host
