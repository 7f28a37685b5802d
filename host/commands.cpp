/*
 * Turns a command line into the run of one sub-command. RunCommand matches the first word to a row
 * of kCommands, gathers what follows in a CommandContext, loads the plug-in into that same context
 * and calls the row's function. The plug-in stays loaded for exactly that call. Exit status 2
 * means the command line was wrong and 1 that the plug-in did not load; otherwise the
 * sub-command's own status is passed on.
 */
#include "commands.h"
#include "convert.h"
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

// Serves both the lookup and the usage text, so a new row appears in --help by itself, in this
// order. A usage text that needs a second line carries its own newline and indent, as render's
// does.
constexpr Command kCommands[] = {
    {"dump", RunDump, "dump FILE...               list the drawing's objects: kind, id, flags, clip, geometry, pen, brush"},
    {"info", RunInfo, "info [--json] FILE...      describe documents: format, size, bits, image size, extent"},
    {"check", RunCheck, "check [--quiet] FILE...    load documents and report each one's status"},
    {"convert", RunConvert, "convert IN.svg OUT.svg [--embed-images]   load a document and save it again as SVG 1.0"},
    {"compare", RunCompare, "compare [--max-differing PERCENT] A.png B.png   how far two pictures are apart"},
    {"render", RunRender, "render [--width N] [--height N] [--bpp 1|4|8|16|24|32] [--background RRGGBB]\n"
                          "         [--pixel-exact] [--timing] -o OUT.png|-|DIR/ FILE...   paint documents into PNG pictures"},
};

// The stream depends on the caller: standard output when --help asked for it, standard error when
// no command was named.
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
                 "  --help          this text\n"
                 "  --version       the program's version\n");
}

}  // namespace

void PrintError(const std::string& message) { std::fprintf(stderr, "svgflt: %s\n", message.c_str()); }

// The braces zero the record first, so any field not set here is 0.
ResolutionRecord ScreenResolution() {
    ResolutionRecord resolution{};
    resolution.xResolution = 96;
    resolution.yResolution = 96;
    return resolution;
}

int RunCommand(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string pluginPath;
    const Command* chosen = nullptr;
    CommandContext context;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before the command is known and after, so --plugin works on either side of the
        // command name and never reaches a sub-command. If repeated, the last path wins.
        if (arg == "--plugin") {
            if (i + 1 >= args.size()) {
                PrintError("--plugin needs a path");
                return 2;
            }
            pluginPath = args[++i];
        } else if (!chosen && (arg == "--help" || arg == "-h")) {
            PrintUsage(stdout);
            return 0;
        } else if (!chosen && arg == "--version") {
            std::printf("svgflt %s\n", SVGFLT_VERSION);
            return 0;
        } else if (!chosen) {
            // Before a command is chosen, any other word must be its name; afterwards even --help
            // goes to the sub-command as an argument.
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
    std::string error;
    if (!LoadPlugin(ChoosePluginPath(pluginPath), &context.plugin, &error)) {
        PrintError(error);
        return 1;
    }
    UseForSvgImages(&context.plugin);
    int exitStatus = chosen->run(context);
    // Clears the pointer before the plug-in is unloaded and before context, which holds it, goes
    // out of scope.
    UseForSvgImages(nullptr);
    UnloadPlugin(&context.plugin);
    return exitStatus;
}

}  // namespace svgflt_host
