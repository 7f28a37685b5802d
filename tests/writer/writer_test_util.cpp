#include "writer_test_util.h"

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace writer_test {

bool UseCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_ALL, name)) return true;
    }
    std::string folder = "/tmp/svgflt-writer-locale-" + std::to_string(getpid());
    std::string command = "mkdir -p " + folder + " && localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

void UseCLocale() { std::setlocale(LC_ALL, "C"); }

std::string MakeScratchFolder(const std::string& label) {
    std::string pattern = "/tmp/svgflt-writer-" + label + "-XXXXXX";
    std::array<char, 256> name{};
    pattern.copy(name.data(), pattern.size());
    if (!mkdtemp(name.data())) return std::string();
    return std::string(name.data());
}

void RemoveTree(const std::string& path) {
    if (path.rfind("/tmp/svgflt-writer-", 0) != 0) return;
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) return;
}

int RunCommand(const std::string& command, std::string* output) {
    output->clear();
    std::string full = command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> chunk{};
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output->append(chunk.data(), n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace writer_test
