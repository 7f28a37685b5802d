#include "commands.h"

#include <cstdio>
#include <cstring>

namespace svgflt_host {

int RunCommand(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: svgflt COMMAND [OPTIONS] FILE...");
        return argc < 2 ? 2 : 0;
    }
    std::fprintf(stderr, "svgflt: unknown command \"%s\"\n", argv[1]);
    return 2;
}

}  // namespace svgflt_host
