// Where the command's results go: the picture formats, files written under
// a temporary name and renamed when complete (so an interrupted run leaves
// no half file), standard output, and the names of pictures in a folder.
#ifndef SVGFLT_HOST_OUTPUT_H
#define SVGFLT_HOST_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace svgflt_host {

enum class PictureFormat { kPng, kJpeg, kPdf, kSvg };

// "png", "jpeg" (or "jpg"), "pdf", "svg", any case.
bool FormatFromName(const std::string& name, PictureFormat* format);
// By the file name's extension; false for a name without a known one.
bool FormatFromExtension(const std::string& path, PictureFormat* format);
const char* ExtensionOf(PictureFormat format);
bool IsVectorFormat(PictureFormat format);

// Writes bytes to path through a temporary file in the same folder, renamed
// over path once it is complete; "-" writes to standard output. False with a
// sentence when it fails; nothing is left behind then.
bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// A temporary name beside path for a writer that creates the file itself;
// registered so an interrupt removes it. Commit renames it over path;
// without Commit the file goes when the object does.
class PendingFile {
public:
    // privateFile keeps the file readable by its owner alone, for a copy
    // that is never renamed into place (standard output's spool).
    explicit PendingFile(const std::string& path, bool privateFile = false);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    bool ok() const { return !temporary_.empty(); }
    const std::string& temporary() const { return temporary_; }
    bool Commit(std::string* error);

private:
    std::string path_;
    std::string temporary_;
};

// Removes the pending temporary file on SIGINT, SIGTERM and SIGHUP, then
// ends the process as the signal would have.
void RemovePendingFilesOnSignals();

// The picture's place under folder, with the format's extension: a document
// inside the current folder keeps its folders relative to it (lexically
// normalised, so the picture stays inside folder); one outside keeps its
// name alone. Two documents that land on one name are the caller's to find.
std::string PictureInFolder(const std::string& folder, const std::string& input, PictureFormat format);

bool IsDirectory(const std::string& path);
// Makes the folder and its missing parents.
bool MakeFolders(const std::string& path);

}  // namespace svgflt_host

#endif
