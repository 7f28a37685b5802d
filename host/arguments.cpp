/*
 * Turns argument strings into matched options and file names, and builds the help text from the
 * same kind of option table. ParseArguments makes one pass from left to right, looks names up with
 * FindLong or FindShort, and stops at the first fault. What it stored before the fault stays in
 * the result. The parsed options point into the caller's table, so the table must outlive them.
 */
#include "arguments.h"

namespace svgflt_host {
namespace {

// The name must match in full: "wid" does not find "width".
const OptionEntry* FindLong(const std::vector<OptionEntry>& table, const std::string& name) {
    for (const OptionEntry& entry : table)
        if (name == entry.longName) return &entry;
    return nullptr;
}

// The first test keeps entries without a short form, whose shortName is 0, out of the comparison.
const OptionEntry* FindShort(const std::vector<OptionEntry>& table, char name) {
    for (const OptionEntry& entry : table)
        if (entry.shortName && entry.shortName == name) return &entry;
    return nullptr;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionEntry>& table,
                    ParsedArguments* parsed, std::string* error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            parsed->files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Handled ahead of the table, and parsing goes on, so a later fault still makes the call
        // fail.
        if (arg == "--help") {
            parsed->help = true;
            continue;
        }
        const OptionEntry* entry = nullptr;
        std::string value;
        // Kept apart from value because "--width=" gives an empty value that must not pull in the
        // next argument.
        bool hasValue = false;
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            // For "--width=400" the equals sign is at 7, so the name is the 5 characters from 2
            // and the value is "400".
            entry = FindLong(table, arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                hasValue = true;
            }
            if (entry && hasValue && !entry->takesValue) {
                *error = "--" + std::string(entry->longName) + " takes no value";
                return false;
            }
        } else {
            entry = FindShort(table, arg[1]);
            if (entry && arg.size() > 2) {
                // -w400: the rest is the value; flags do not bundle.
                if (!entry->takesValue) entry = nullptr;
                else value = arg.substr(2), hasValue = true;
            }
        }
        if (!entry) {
            *error = "unknown option " + arg;
            return false;
        }
        if (entry->takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            // Taken as it stands, even when it begins with a dash, so "-w -5" gives "-5".
            value = args[++i];
        }
        parsed->options.push_back(ParsedOption{entry, value});
    }
    return true;
}

std::string HelpText(const char* synopsis, const char* summary, const std::vector<OptionEntry>& table) {
    std::string text = std::string("usage: svgflt ") + synopsis + "\n\n" + summary + "\n\nOptions:\n";
    for (const OptionEntry& entry : table) {
        std::string names = entry.shortName ? std::string("-") + entry.shortName + ", " : std::string("    ");
        names += "--" + std::string(entry.longName);
        if (entry.takesValue) names += std::string(" ") + entry.valueName;
        if (names.size() < 28) names.resize(28, ' ');
        else names += "\n" + std::string(28, ' ');
        text += "  " + names + " " + entry.help + "\n";
    }
    text += "      --help                   this text\n";
    return text;
}

}  // namespace svgflt_host
