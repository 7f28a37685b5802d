#include "commands.h"
#include "convert.h"
#include "input.h"
#include "dump.h"
#include "render.h"
#include "svg_image.h"

#include <cstdio>
#include <cstring>

namespace svgflt_host {
namespace {

struct Command {
    const char* name;
    int (*run)(CommandContext&);
    const char* usage;
};

constexpr Command kCommands[] = {
    {"dump", RunDump, "dump FILE...               list the drawing's objects: kind, id, flags, clip, geometry, pen, brush"},
    {"info", RunInfo, "info [--json] FILE...      describe documents: format, size, bits, image size, extent"},
    {"check", RunCheck, "check [--quiet] FILE...    load documents and report each one's status"},
    {"convert", RunConvert, "convert IN.svg OUT.svg [--embed-images]   load a document and save it again as SVG 1.0"},
    {"compare", RunCompare, "compare [--max-differing PERCENT] A.png B.png   how far two pictures are apart"},
    {"render", RunRender, "render [-w N] [-h N] [-z F] [-a] [-b COLOUR] [-f png|jpeg|pdf|svg] [-j N] [-k]\n"
                          "         [-o OUT|-|DIR/] [FILE...]   paint documents into pictures (render --help)"},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: svgflt [--plugin PATH] COMMAND [OPTIONS] FILE...\n"
                 "\n"
                 "Commands:\n");
    for (const Command& command : kCommands) std::fprintf(out, "  %s\n", command.usage);
    std::fprintf(out,
                 "\n"
                 "Options:\n"
                 "  --plugin PATH   the plug-in to load (default: $SVGFLT_PLUGIN, else libsvgflt.so\n"
                 "                  next to this program)\n"
                 "  --allow-any-path  dump, info, check, convert, render: linked images may be any\n"
                 "                  regular file, not only those in the document's folder or below\n"
                 "  --mode toolkit|full  check, info, dump, convert: read as the toolkit does (the\n"
                 "                  default) or leniently, as the full rendering mode reads\n"
                 "  --help          this text; COMMAND --help tells of one command\n"
                 "  --version       the program's version\n"
                 "\n"
                 "Exit status: 0 success, 1 a document or an output failed, 2 a usage error,\n"
                 "3 the plug-in cannot be loaded.\n");
}

// Sub-commands that load documents, and so follow their linked files.
bool ReadsLinkedFiles(const Command& command) {
    for (const char* name : {"dump", "info", "check", "convert", "render"})
        if (std::strcmp(command.name, name) == 0) return true;
    return false;
}

// Commands that tell of their options themselves.
bool HasOwnHelp(const Command& command) { return std::strcmp(command.name, "render") == 0; }

bool AsksForHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--help") return true;
    }
    return false;
}

}  // namespace

namespace {
bool gProgressOnScreen = false;
}  // namespace

void SetProgressOnScreen(bool shown) { gProgressOnScreen = shown; }

void PrintError(const std::string& message) {
    // A progress bar shares the line: clear it, and the bar is drawn again
    // below the message.
    std::fprintf(stderr, "%ssvgflt: %s\n", gProgressOnScreen ? "\r\033[K" : "", message.c_str());
}

std::string DescribeFailure(const std::string& path, int32_t status) {
    if (status == StatusFileRead) {
        const std::string reason = ExplainUnreadable(path);
        if (!reason.empty()) return "error -7: " + reason;
    }
    return DescribeStatus(status);
}

ResolutionRecord ScreenResolution() {
    ResolutionRecord resolution{};
    resolution.xResolution = 96;
    resolution.yResolution = 96;
    return resolution;
}

SvgfltOptions CommandOptions(const CommandContext& context) {
    SvgfltOptions options{};
    options.size = sizeof(options);
    if (context.allowAnyPath) options.linkedFiles = SVGFLT_LINKS_ANY_PATH;
    if (context.fullMode) options.renderMode = SVGFLT_MODE_FULL;
    return options;
}

bool ApplyCommandOptions(const CommandContext& context) {
    if (!context.allowAnyPath && !context.fullMode) return true;
    // Every later setting of options keeps the widened rule and the mode.
    if (context.allowAnyPath) KeepLinkedFilesRule(SVGFLT_LINKS_ANY_PATH);
    if (context.fullMode) KeepRenderMode(SVGFLT_MODE_FULL);
    std::string error;
    if (ApplyOptions(context.plugin, CommandOptions(context), &error)) return true;
    PrintError(error);
    return false;
}

int RunCommand(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string pluginPath;
    const Command* chosen = nullptr;
    CommandContext context;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--plugin") {
            if (i + 1 >= args.size()) {
                PrintError("--plugin needs a path");
                return 2;
            }
            pluginPath = args[++i];
        } else if (!chosen && (arg == "--help" || arg == "-h")) {
            PrintUsage(stdout);
            return 0;
        } else if (arg == "--allow-any-path") {
            context.allowAnyPath = true;
        } else if (chosen && std::strcmp(chosen->name, "render") != 0 && (arg == "--mode" || arg.rfind("--mode=", 0) == 0)) {
            // render reads --mode itself: there it also chooses the frame.
            std::string mode = arg == "--mode" ? (i + 1 < args.size() ? args[++i] : "") : arg.substr(7);
            if (mode != "toolkit" && mode != "full") {
                PrintError("--mode takes toolkit or full");
                return 2;
            }
            context.fullMode = mode == "full";
        } else if (!chosen && arg == "--version") {
            std::printf("svgflt %s\n", SVGFLT_VERSION);
            return 0;
        } else if (!chosen) {
            for (const Command& command : kCommands)
                if (arg == command.name) chosen = &command;
            if (!chosen) {
                PrintError("unknown command \"" + arg + "\" (see svgflt --help)");
                return 2;
            }
        } else {
            context.args.push_back(arg);
        }
    }
    if (!chosen) {
        PrintUsage(stderr);
        return 2;
    }
    if (!HasOwnHelp(*chosen) && AsksForHelp(context.args)) {
        std::printf("usage: svgflt %s\n", chosen->usage);
        return 0;
    }
    if (context.allowAnyPath && !ReadsLinkedFiles(*chosen)) {
        PrintError(std::string(chosen->name) + " reads no linked files; --allow-any-path does not apply");
        return 2;
    }
    std::string error;
    if (!LoadPlugin(ChoosePluginPath(pluginPath), &context.plugin, &error)) {
        PrintError(error);
        return 3;
    }
    UseForSvgImages(&context.plugin);
    int exitStatus = ApplyCommandOptions(context) ? chosen->run(context) : 1;
    UseForSvgImages(nullptr);
    UnloadPlugin(&context.plugin);
    return exitStatus;
}

}  // namespace svgflt_host
