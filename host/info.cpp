// svgflt info: what fltInfo reports for each document.
#include "commands.h"
#include "image_codecs.h"
#include "input.h"
#include "loading.h"

#include "basalt.h"

#include <cstdio>
#include <string>

namespace svgflt_host {
namespace {

// All that is known of one document, gathered by Describe and printed by PrintText or JsonObject.
// info and frame mean something only when status is StatusSuccess; where is filled only when
// loadStatus is a failure.
struct Description {
    std::string file;
    int32_t status = 0;
    // A recognised document is described even when it does not parse; then
    // loadStatus is its load's status and where says why.
    int32_t loadStatus = StatusSuccess;
    std::string where;
    FileInfoRecord info{};
    SvgfltDocumentFrame frame{};
};

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // unsigned matters: with a signed char the bytes of UTF-8 sequences would be negative, fall
    // below 0x20 and be escaped.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

// Six significant digits, without trailing zeros: 12.50 prints as 12.5 and 1234567 as 1.23457e+06.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Fills in a Description in up to three steps: the description itself, the document frame, and a
// trial load when the description did not come from parsing. path is what gets opened, label what
// the user is shown; they differ for standard input.
Description Describe(const Plugin& plugin, const std::string& path, const std::string& label) {
    Description result;
    result.file = label;
    std::u16string name = ToUtf16(path);
    result.status = DescribeDocument(plugin, name, DescribeRequest{}, &result.info);
    result.frame.size = sizeof(result.frame);
    // The call names no document, so it comes straight after the description and before the trial
    // load. The function may be absent; the frame then keeps its zeros and is not printed.
    if (result.status == StatusSuccess && plugin.getDocumentFrame) plugin.getDocumentFrame(&result.frame);
    if (result.status == StatusSuccess && !ParsedByInfo(result.info)) {
        result.loadStatus = LoadStatusOf(plugin, name);
        // Even if the load succeeds, the document counts as failed here, so that loadStatus and
        // where always tell the same story.
        if (result.loadStatus == StatusSuccess) result.loadStatus = StatusBadFormat;
        // Must follow the load directly, since it reports the last failure. The fallback below
        // keeps where from being empty.
        result.where = DescribeLastFailure(plugin, label);
        if (result.where.empty()) result.where = label + ": " + DescribeStatus(result.loadStatus);
    }
    return result;
}

// One line for a document that was described. The extent and the frame are added only when their
// records are marked valid.
void PrintText(const Description& d) {
    const FileInfoRecord& i = d.info;
    std::printf("%s: format %u (SVG), %d x %d pixels, %d bits per pixel, image size %llu bytes, "
                "resolution %u x %u dpi",
                d.file.c_str(), i.format, i.width, i.height, i.bitsPerPixel,
                static_cast<unsigned long long>(i.imageSize), i.xResolution, i.yResolution);
    if (i.extentValid == 1) {
        std::printf(", extent (%s, %s) to (%s, %s)", Number(i.extentMin.x).c_str(), Number(i.extentMin.y).c_str(),
                    Number(i.extentMax.x).c_str(), Number(i.extentMax.y).c_str());
    }
    const SvgfltDocumentFrame& f = d.frame;
    if (f.valid == 1) {
        std::printf(", document frame (%s, %s) to (%s, %s) shown at %s x %s", Number(f.minX).c_str(),
                    Number(f.minY).c_str(), Number(f.maxX).c_str(), Number(f.maxY).c_str(), Number(f.width).c_str(),
                    Number(f.height).c_str());
    }
    std::printf("\n");
}

// file and status are always present. The other keys depend on status: the measurements and loads
// on success, otherwise just error. A document that was described but does not load has loads
// false together with loadStatus and error.
std::string JsonObject(const Description& d) {
    const FileInfoRecord& i = d.info;
    std::string out = "{\"file\": " + JsonString(d.file) + ", \"status\": " + std::to_string(d.status);
    if (d.status == StatusSuccess) {
        out += ", \"format\": " + std::to_string(i.format) + ", \"width\": " + std::to_string(i.width) +
               ", \"height\": " + std::to_string(i.height) + ", \"bitsPerPixel\": " + std::to_string(i.bitsPerPixel) +
               ", \"imageSize\": " + std::to_string(i.imageSize) +
               ", \"xResolution\": " + std::to_string(i.xResolution) +
               ", \"yResolution\": " + std::to_string(i.yResolution);
        if (i.extentValid == 1) {
            out += ", \"extent\": [" + Number(i.extentMin.x) + ", " + Number(i.extentMin.y) + ", " +
                   Number(i.extentMax.x) + ", " + Number(i.extentMax.y) + "]";
        }
        out += ", \"loads\": " + std::string(d.loadStatus == StatusSuccess ? "true" : "false");
        if (d.loadStatus != StatusSuccess) {
            out += ", \"loadStatus\": " + std::to_string(d.loadStatus) + ", \"error\": " + JsonString(d.where);
        }
        if (d.frame.valid == 1) {
            out += ", \"documentFrame\": [" + Number(d.frame.minX) + ", " + Number(d.frame.minY) + ", " +
                   Number(d.frame.maxX) + ", " + Number(d.frame.maxY) + "], \"viewport\": [" +
                   Number(d.frame.width) + ", " + Number(d.frame.height) + "]";
        }
    } else {
        out += ", \"error\": " + JsonString(DescribeStatus(d.status));
    }
    return out + "}";
}

}  // namespace

// Answers 2 for wrong usage, 1 when a document failed and 0 otherwise. A document that fails is
// counted and the remaining ones are still described.
int RunInfo(CommandContext& context) {
    bool json = false;
    std::vector<std::string> files;
    for (const std::string& arg : context.args) {
        // The length test lets a lone "-" through as a file, which DocumentInput takes as standard
        // input.
        if (arg == "--json") json = true;
        else if (arg.size() > 1 && arg[0] == '-') {
            PrintError("info: unknown option " + arg);
            return 2;
        } else files.push_back(arg);
    }
    if (files.empty()) {
        PrintError("info: name at least one file");
        return 2;
    }
    int failures = 0;
    // Comes before the first document, so that the reason for a failed load can be asked for
    // later.
    EnableDiagnostics(context.plugin);
    if (json) std::printf("[");
    for (size_t n = 0; n < files.size(); ++n) {
        // Lives for one round of the loop, so a temporary copy of standard input is deleted before
        // the next file is opened.
        DocumentInput input;
        std::string error;
        if (!input.Open(files[n], &error)) {
            PrintError("info: " + error);
            return 1;
        }
        Description d = Describe(context.plugin, input.path(), input.label());
        if (d.status != StatusSuccess) {
            ++failures;
            PrintError(d.file + ": " + DescribeFailure(input.path(), d.status));
        } else if (d.loadStatus != StatusSuccess) {
            // Described, yet it does not load: the description is the
            // toolkit's fallback size, not the document's.
            ++failures;
            PrintError(d.where + "; described as " + std::to_string(d.info.width) + " x " +
                       std::to_string(d.info.height) + " but does not load");
        }
        // The separator goes before each object but the first. In JSON a failed document still
        // gets its object; as text it has only the error line.
        if (json) std::printf("%s%s", n ? ",\n " : "", JsonObject(d).c_str());
        else if (d.status == StatusSuccess) PrintText(d);
    }
    if (json) std::printf("]\n");
    return failures ? 1 : 0;
}

}  // namespace svgflt_host
