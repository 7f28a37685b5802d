/*
 * Gives the writer tests scratch folders under /tmp and a way to run shell commands.
 */
#include "writer_test_util.h"

#include "test_support.h"

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace writer_test {

std::string MakeScratchFolder(const std::string& label) {
    std::string pattern = "/tmp/svgflt-writer-" + label + "-XXXXXX";
    std::array<char, 256> name{};
    // copy adds no terminator; the zeroed array supplies it, so the pattern must stay under 256
    // characters. mkdtemp then replaces the X characters in place.
    pattern.copy(name.data(), pattern.size());
    if (!mkdtemp(name.data())) return std::string();
    return std::string(name.data());
}

void RemoveTree(const std::string& path) {
    // Only paths with the prefix used by MakeScratchFolder get as far as rm -rf.
    if (path.rfind("/tmp/svgflt-writer-", 0) != 0) return;
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) return;
}

int RunCommand(const std::string& command, std::string* output) { return svgflt_test::RunShell(command, output); }

}  // namespace writer_test
