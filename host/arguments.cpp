#include "arguments.h"

namespace svgflt_host {
namespace {

const OptionSpec* FindLong(const std::vector<OptionSpec>& table, const std::string& name) {
    for (const OptionSpec& spec : table)
        if (name == spec.longName) return &spec;
    return nullptr;
}

const OptionSpec* FindShort(const std::vector<OptionSpec>& table, char name) {
    for (const OptionSpec& spec : table)
        if (spec.shortName && spec.shortName == name) return &spec;
    return nullptr;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& table,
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
        if (arg == "--help") {
            parsed->help = true;
            continue;
        }
        const OptionSpec* spec = nullptr;
        std::string value;
        bool hasValue = false;
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            spec = FindLong(table, arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                hasValue = true;
            }
            if (spec && hasValue && !spec->takesValue) {
                *error = "--" + std::string(spec->longName) + " takes no value";
                return false;
            }
        } else {
            spec = FindShort(table, arg[1]);
            if (spec && arg.size() > 2) {
                // -w400: the rest is the value; flags do not bundle.
                if (!spec->takesValue) spec = nullptr;
                else value = arg.substr(2), hasValue = true;
            }
        }
        if (!spec) {
            *error = "unknown option " + arg;
            return false;
        }
        if (spec->takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            value = args[++i];
        }
        parsed->options.push_back(ParsedOption{spec, value});
    }
    return true;
}

std::string HelpText(const char* synopsis, const char* summary, const std::vector<OptionSpec>& table) {
    std::string text = std::string("usage: svgflt ") + synopsis + "\n\n" + summary + "\n\nOptions:\n";
    for (const OptionSpec& spec : table) {
        std::string names = spec.shortName ? std::string("-") + spec.shortName + ", " : std::string("    ");
        names += "--" + std::string(spec.longName);
        if (spec.takesValue) names += std::string(" ") + spec.valueName;
        if (names.size() < 28) names.resize(28, ' ');
        else names += "\n" + std::string(28, ' ');
        text += "  " + names + " " + spec.help + "\n";
    }
    text += "      --help                   this text\n";
    return text;
}

}  // namespace svgflt_host
