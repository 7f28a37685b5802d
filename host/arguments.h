// The command line of a sub-command: options in the forms users bring from
// other converters (-w 400, -w400, --width 400, --width=400, flags alone),
// "--" to end the options, and "-" as a file that means standard input.
#ifndef SVGFLT_HOST_ARGUMENTS_H
#define SVGFLT_HOST_ARGUMENTS_H

#include <string>
#include <vector>

namespace svgflt_host {

struct OptionEntry {
    char shortName;        // 0 when the option has no short form
    const char* longName;  // without the leading "--"
    bool takesValue;
    const char* valueName;  // for the help text, e.g. "N"
    const char* help;
};

struct ParsedOption {
    const OptionEntry* entry;
    std::string value;
};

struct ParsedArguments {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> files;
    bool help = false;  // --help was given
};

// Splits args by the table; on a fault answers false with a sentence in
// error ("unknown option -x", "--width needs a value").
bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionEntry>& table,
                    ParsedArguments* parsed, std::string* error);

// "usage: svgflt SYNOPSIS", the summary, then one line per option.
std::string HelpText(const char* synopsis, const char* summary, const std::vector<OptionEntry>& table);

}  // namespace svgflt_host

#endif
