// Where a sub-command's documents come from: a named file, or standard input
// ("-"). The plug-in opens documents by name, so standard input is first
// copied into a private temporary file that goes when the input does.
#ifndef SVGFLT_HOST_INPUT_H
#define SVGFLT_HOST_INPUT_H

#include <string>
#include <vector>

namespace svgflt_host {

class DocumentInput {
public:
    DocumentInput() = default;
    ~DocumentInput();
    DocumentInput(const DocumentInput&) = delete;
    DocumentInput& operator=(const DocumentInput&) = delete;

    // Takes the argument as it was given; "-" spools standard input. False
    // with a sentence when standard input cannot be copied.
    bool Open(const std::string& argument, std::string* error);
    // The file to hand to the plug-in.
    const std::string& path() const { return path_; }
    // The name to show in messages.
    const std::string& label() const { return label_; }
    bool fromStandardInput() const { return !spooled_.empty(); }
    // A name for a private temporary file ($TMPDIR, else /tmp), not yet made.
    static std::string TemporaryName();

private:
    std::string path_;
    std::string label_;
    std::string spooled_;  // the temporary copy of standard input, removed at the end
};

// The plug-in judges a short document by what it holds; a file shorter than
// this holds too little to be judged at all.
constexpr long kShortestDocument = 2;

// Why a file the plug-in could not read (error -7) fails, told apart by the
// host: missing, a folder, unreadable, empty, or too short. Empty when none
// of these holds.
std::string ExplainUnreadable(const std::string& path);

// Reads file names, one a line, from a file or "-" for standard input;
// blank lines are skipped. False with a sentence when it cannot be read.
bool ReadFileList(const std::string& source, std::vector<std::string>* files, std::string* error);

}  // namespace svgflt_host

#endif
