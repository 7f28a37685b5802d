/*
 * Puts finished bytes or pictures in place and works out where they belong. A file is first made
 * under a temporary name in the target's own folder and then renamed over the target, so readers
 * see the old file or the complete new one. The temporary name is registered in one process-wide
 * slot while it is pending, which lets the signal handler remove it; there is room for one such
 * file at a time. The remaining functions map names to formats and documents to paths, and create
 * folders.
 */
#include "output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace svgflt_host {
namespace {

// The one temporary file this process is writing, for the signal handler;
// empty when none. A plain character array, since a handler may read it.
char gPending[4096];
// Guards gPending: the name may be read only while this is true.
std::atomic<bool> gHasPending{false};

void OnSignal(int signalNumber) {
    if (gHasPending.load()) unlink(gPending);
    // With the default action restored, raising the signal again ends the process by that signal,
    // so its parent sees the true cause.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void SetPending(const std::string& path) {
    // The flag goes down before the copy and up after it, so a signal arriving in between cannot
    // unlink a half-written name.
    gHasPending = false;
    // A name too long for the array stays unregistered; the ordinary clean-up still removes it,
    // but the signal handler does not.
    if (path.size() >= sizeof gPending) return;
    std::memcpy(gPending, path.c_str(), path.size() + 1);
    gHasPending = true;
}

void ClearPending() { gHasPending = false; }

std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A new, empty file beside path, readable as a finished picture would be
// unless it is to stay private (mkstemp's owner-only mode).
std::string MakeTemporaryBeside(const std::string& path, int* fd, bool privateFile = false) {
    // For "out/a.png" the pattern becomes "out/.a.png.svgflt-XXXXXX". Staying in the target's
    // folder keeps both names on one file system, which rename needs.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".svgflt-XXXXXX";
    *fd = mkstemp(pattern.data());
    if (*fd < 0) return "";
    if (privateFile) return pattern;
    // mkstemp's 0600 would outlive the rename; give the file the mode a
    // file created by open would have.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // file gets mode 0644.
    umask(mask);
    fchmod(*fd, 0666 & ~mask);
    return pattern;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    // One write may take only part of the bytes, so the loop goes on from where it stopped; an
    // interrupted call is simply tried again.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool FormatFromName(const std::string& name, PictureFormat* format) {
    const std::string lowered = Lowered(name);
    if (lowered == "png") *format = PictureFormat::kPng;
    else if (lowered == "jpeg" || lowered == "jpg") *format = PictureFormat::kJpeg;
    else if (lowered == "pdf") *format = PictureFormat::kPdf;
    else if (lowered == "svg") *format = PictureFormat::kSvg;
    else return false;
    return true;
}

bool FormatFromExtension(const std::string& path, PictureFormat* format) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "v1.2/picture" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return FormatFromName(path.substr(dot + 1), format);
}

const char* ExtensionOf(PictureFormat format) {
    switch (format) {
    case PictureFormat::kPng: return ".png";
    case PictureFormat::kJpeg: return ".jpg";
    case PictureFormat::kPdf: return ".pdf";
    case PictureFormat::kSvg: return ".svg";
    }
    return ".png";
}

bool IsVectorFormat(PictureFormat format) { return format == PictureFormat::kPdf || format == PictureFormat::kSvg; }

PendingFile::PendingFile(const std::string& path, bool privateFile) : path_(path) {
    int fd = -1;
    temporary_ = MakeTemporaryBeside(path, &fd, privateFile);
    // Only the name is needed from here on, as the writer opens the file itself.
    if (fd >= 0) close(fd);
    if (!temporary_.empty()) SetPending(temporary_);
}

PendingFile::~PendingFile() {
    // Empty after a successful Commit or when creation failed; either way there is nothing to
    // remove.
    if (temporary_.empty()) return;
    ClearPending();
    unlink(temporary_.c_str());
}

bool PendingFile::Commit(std::string* error) {
    // The constructor cannot report a failure, so it surfaces here unless the caller asked ok()
    // first.
    if (temporary_.empty()) {
        *error = "cannot create a file beside " + path_;
        return false;
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        *error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    ClearPending();
    // Tells the destructor that the file now lives under its final name.
    temporary_.clear();
    return true;
}

bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    if (path == "-") {
        if (!WriteAll(STDOUT_FILENO, bytes)) {
            *error = "cannot write to standard output";
            return false;
        }
        return true;
    }
    int fd = -1;
    const std::string temporary = MakeTemporaryBeside(path, &fd);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    SetPending(temporary);
    bool ok = WriteAll(fd, bytes);
    // Some write errors are reported only at close, so a failed close also stops the rename.
    if (close(fd) != 0) ok = false;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
    }
    ClearPending();
    return ok;
}

void RemovePendingFilesOnSignals() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) std::signal(signalNumber, OnSignal);
}

std::string PictureInFolder(const std::string& folder, const std::string& input, PictureFormat format) {
    // Standard input has no path, so it leaves no parts and takes the fixed name further down.
    std::string relative = input == "-" ? std::string() : input;
    bool outside = false;
    if (!input.empty() && input[0] == '/') {
        char* current = getcwd(nullptr, 0);
        const std::string prefix = current ? std::string(current) + "/" : std::string();
        std::free(current);
        // In /home/work, "/home/work/a/b.svg" becomes "a/b.svg". With the root as current folder
        // the prefix is "//", and an absolute input counts as outside.
        if (!prefix.empty() && prefix != "//" && input.compare(0, prefix.size(), prefix) == 0)
            relative = input.substr(prefix.size());
        else outside = true;
    }
    std::vector<std::string> parts;
    for (size_t at = 0; at <= relative.size();) {
        size_t slash = relative.find('/', at);
        if (slash == std::string::npos) slash = relative.size();
        const std::string part = relative.substr(at, slash - at);
        if (part == "..") {
            // Climbing above the start marks the document as outside for good: "a/../../b/c.svg"
            // keeps only its name and lands as "c" plus the extension directly in folder.
            if (parts.empty()) outside = true;
            else parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string name = parts.empty() ? "standard-input" : parts.back();
    const size_t dot = name.rfind('.');
    // A leading dot is part of the name, so ".svg" becomes ".svg.png" rather than a bare
    // extension.
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    if (!outside)
        for (size_t i = 0; i + 1 < parts.size(); ++i) out += parts[i] + "/";
    return out + name + ExtensionOf(format);
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolders(const std::string& path) {
    if (path.empty() || IsDirectory(path)) return true;
    // The search starts before a trailing slash, so the parent of "a/b/" is "a" and not "a/b".
    const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
    // Something else may create the folder between the check above and this call, so EEXIST is no
    // failure.
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace svgflt_host
