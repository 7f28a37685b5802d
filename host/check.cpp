// svgflt check: loads each document as a host would for a raster, without
// painting it, and reports whether it loads. Tells apart documents that
// fltInfo can still describe but that do not parse.
#include "commands.h"
#include "input.h"
#include "loading.h"

#include "basalt.h"

#include <cstdio>
#include <map>

namespace svgflt_host {

int RunCheck(CommandContext& context) {
    bool quiet = false;
    std::vector<std::string> files;
    for (const std::string& arg : context.args) {
        if (arg == "--quiet") quiet = true;
        else if (arg.size() > 1 && arg[0] == '-') {
            PrintError("check: unknown option " + arg);
            return 2;
        } else files.push_back(arg);
    }
    if (files.empty()) {
        PrintError("check: name at least one file");
        return 2;
    }
    std::map<int32_t, size_t> counts;
    size_t leaking = 0;
    // Where a document fails is asked for here only: other hosts never pay
    // for it.
    EnableDiagnostics(context.plugin);
    for (const std::string& file : files) {
        DocumentInput input;
        std::string error;
        if (!input.Open(file, &error)) {
            PrintError("check: " + error);
            return 1;
        }
        const std::string& path = input.label();
        size_t blocksBefore = BasaltLiveBlockCount();
        size_t objectsBefore = BasaltLiveObjectCount();
        int32_t status = LoadStatusOf(context.plugin, ToUtf16(input.path()));
        ++counts[status];
        if (status == StatusSuccess) {
            if (!quiet)
                for (const std::string& line : DescribePassedOver(context.plugin, path)) std::printf("%s\n", line.c_str());
            if (!quiet) std::printf("%s: loads\n", path.c_str());
        } else {
            // The host tells the faults of -7 apart; the plug-in tells where
            // a document broke a rule.
            std::string where = status == StatusFileRead ? "" : DescribeLastFailure(context.plugin, path);
            if (where.empty()) where = path + ": " + DescribeFailure(input.path(), status);
            std::printf("%s\n", where.c_str());
        }
        // A load owns everything it allocates; whatever outlives it is a leak.
        size_t blocksLeft = BasaltLiveBlockCount() - blocksBefore;
        size_t objectsLeft = BasaltLiveObjectCount() - objectsBefore;
        if (blocksLeft || objectsLeft) {
            ++leaking;
            std::printf("%s: the load left %zu block(s) and %zu object(s) behind\n", path.c_str(), blocksLeft,
                        objectsLeft);
        }
    }
    size_t failed = files.size() - counts[StatusSuccess];
    std::printf("%zu file(s): %zu load, %zu fail, %zu leak", files.size(), counts[StatusSuccess], failed, leaking);
    for (const auto& entry : counts)
        if (entry.first != StatusSuccess) std::printf("; %zu with %d", entry.second, entry.first);
    std::printf("\n");
    return failed || leaking ? 1 : 0;
}

}  // namespace svgflt_host
