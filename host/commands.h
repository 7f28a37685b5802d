// The svgflt command's sub-commands.
#ifndef SVGFLT_HOST_COMMANDS_H
#define SVGFLT_HOST_COMMANDS_H

#include "plugin.h"

#include <string>
#include <vector>

namespace svgflt_host {

// Runs the whole command line; answers the process exit status.
int RunCommand(int argc, char** argv);

// What every sub-command receives: its own arguments (after the command
// name, with --plugin already taken out) and the loaded plug-in.
struct CommandContext {
    std::vector<std::string> args;
    Plugin plugin;
    bool allowAnyPath = false;  // --allow-any-path: linked files outside the document's folder
    bool fullMode = false;      // --mode full (render reads its own --mode)
};

// The plug-in options every load of the command starts from: the defaults,
// widened by --allow-any-path. A sub-command sets its own on top and applies
// them with ApplyOptions.
SvgfltOptions CommandOptions(const CommandContext& context);
// Applies CommandOptions when they differ from the defaults, so that a plain
// command drives the plug-in exactly as the toolkit does; false when the
// plug-in refuses them (said on standard error).
bool ApplyCommandOptions(const CommandContext& context);

// Prints "svgflt: MESSAGE" on standard error.
void PrintError(const std::string& message);
// While a progress bar is on the terminal, messages clear its line first.
void SetProgressOnScreen(bool shown);

// DescribeStatus, with the reason for -7 that the host can tell: the file
// is missing, a folder, unreadable, empty or too short.
std::string DescribeFailure(const std::string& path, int32_t status);

// A resolution record of 96 x 96 dots per inch, the screen's.
ResolutionRecord ScreenResolution();

int RunInfo(CommandContext& context);
int RunCheck(CommandContext& context);
int RunCompare(CommandContext& context);

// How far two pictures are apart, both composited on white: the mean absolute
// channel difference (0 to 255) and the share of pixels where some channel
// differs by more than kDifferingThreshold.
struct PictureDifference {
    double meanAbsolute = 0;
    double differingPercent = 0;
};
constexpr int kDifferingThreshold = 32;
bool ComparePictures(const std::string& first, const std::string& second, PictureDifference* difference,
                     std::string* error);

}  // namespace svgflt_host

#endif
