/*
 * Makes a command's file arguments usable as paths, explains why a path cannot be read, and reads
 * lists of file names. Standard input, named "-", is copied to a temporary file so that code
 * needing a path can open it; the DocumentInput owns that file and deletes it when destroyed, so
 * it must outlive all use of the path.
 */
#include "input.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace svgflt_host {
namespace {

// An empty TMPDIR counts as unset.
std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// Copies until a read gives 0, the end of the input. Interrupted calls are repeated.
bool CopyAll(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t count = read(from, buffer, sizeof buffer);
        if (count == 0) return true;
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the buffer, so the rest is offered again.
        for (ssize_t done = 0; done < count;) {
            ssize_t written = write(to, buffer + done, static_cast<size_t>(count - done));
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += written;
        }
    }
}

}  // namespace

std::string DocumentInput::TemporaryName() { return TemporaryFolder() + "/svgflt-output"; }

DocumentInput::~DocumentInput() {
    // Set only for a copy made by Open, so a file the user named is never deleted.
    if (!spooled_.empty()) unlink(spooled_.c_str());
}

bool DocumentInput::Open(const std::string& argument, std::string* error) {
    if (argument != "-") {
        path_ = label_ = argument;
        return true;
    }
    label_ = "standard input";
    // mkstemp makes the file readable by its owner alone.
    std::string pattern = TemporaryFolder() + "/svgflt-stdin-XXXXXX";
    // Replaces the X characters in pattern itself, which is the file's real name afterwards.
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot make a temporary file in " + TemporaryFolder() + " for standard input";
        return false;
    }
    // Stored before copying, so the file is deleted even when the copy fails.
    spooled_ = path_ = pattern;
    bool copied = CopyAll(STDIN_FILENO, fd);
    if (close(fd) != 0) copied = false;
    if (!copied) *error = "cannot read standard input";
    return copied;
}

// Answers an empty string when it finds no cause. The order matters: permission is tested before
// size, and size only for regular files.
std::string ExplainUnreadable(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return "no such file";
        return std::string("cannot be reached: ") + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) return "a folder, not a file";
    if (access(path.c_str(), R_OK) != 0) return "not readable (permission denied)";
    if (!S_ISREG(info.st_mode)) return "";
    if (info.st_size == 0) return "empty";
    if (info.st_size < kShortestDocument)
        return "too short to be an SVG document (" + std::to_string(info.st_size) + " bytes)";
    return "";
}

bool ReadFileList(const std::string& source, std::vector<std::string>* files, std::string* error) {
    std::ifstream file;
    if (source != "-") {
        file.open(source);
        if (!file) {
            *error = "cannot read the file list " + source;
            return false;
        }
    }
    std::istream& in = source == "-" ? std::cin : file;
    std::string line;
    while (std::getline(in, line)) {
        // Lists with Windows line ends work too: "a.svg\r" becomes "a.svg". Empty lines are
        // skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) files->push_back(line);
    }
    return true;
}

}  // namespace svgflt_host
