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

bool UseCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"}) {
        if (std::setlocale(LC_ALL, name)) return true;
    }
    // One compiled locale serves every run; each run builds its own copy
    // first and moves it into place, so parallel runs never see half a one.
    // The C library remembers a locale it failed to find, so the folder must
    // be complete before the first attempt.
    const std::string shared = "/tmp/svgflt-writer-locale";
    struct stat info;
    if (stat((shared + "/de_DE.UTF-8").c_str(), &info) != 0) {
        std::string own = shared + "-" + std::to_string(getpid());
        std::string command =
            "mkdir -p " + own + " && localedef -i de_DE -f UTF-8 " + own + "/de_DE.UTF-8 >/dev/null 2>&1";
        bool built = std::system(command.c_str()) == 0;
        if (!built || std::rename(own.c_str(), shared.c_str()) != 0) RemoveTree(own);
    }
    setenv("LOCPATH", shared.c_str(), 1);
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

int RunCommand(const std::string& command, std::string* output) { return svgflt_test::RunShell(command, output); }

}  // namespace writer_test
