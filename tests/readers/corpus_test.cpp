// Every document of the public corpus goes through the XML reader and the
// element readers: none may crash or leave a block behind, and every answer
// is one of the statuses a parse can give.
#include "reader_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    const std::filesystem::path root = std::filesystem::path(SVGFLT_SHARED_DIR) / "corpus";
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
        if (entry.is_regular_file() && entry.path().extension() == ".svg") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The text as detection leaves it: after a UTF-8 byte-order mark.
std::string DocumentText(const std::string& path) {
    std::string text = svgflt_test::ReadFile(path);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

TEST(Corpus, EveryDocumentParsesOrFailsWithAParseStatus) {
    const std::vector<std::string> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus beside the repository";
    const int32_t known[] = {StatusSuccess,          StatusNoMemory,         StatusBadFormat,
                             StatusMissingArgument,  StatusRootNotSvg,       StatusNoRootElement,
                             StatusRepeatedAttribute, StatusUnclaimedAttribute, StatusBadValue,
                             StatusMissingAttribute, StatusOddCoordinates,   StatusBadSeparator};
    std::map<int32_t, int> tally;
    for (const std::string& path : files) {
        int32_t status = ParsedDocument(DocumentText(path)).status;
        ++tally[status];
        EXPECT_NE(std::find(std::begin(known), std::end(known), status), std::end(known)) << path << ": " << status;
        if (std::getenv("SVGFLT_CORPUS_REPORT") && status != StatusSuccess)
            std::printf("%d %s\n", status, path.c_str());
    }
    std::string summary;
    for (const auto& [status, count] : tally) summary += " " + std::to_string(status) + ":" + std::to_string(count);
    std::printf("corpus: %zu files;%s\n", files.size(), summary.c_str());
}

}  // namespace
