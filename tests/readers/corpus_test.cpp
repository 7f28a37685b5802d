// Every document of the public corpus, and of the sample of it kept with the
// tests, goes through the XML reader and the element readers: none may crash
// or leave a block behind, every answer is one of the statuses a parse can
// give, and most of them parse.
#include "reader_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The corpus holds deliberately malformed documents (tagged invalid-input)
// beside well-formed ones; nine in ten of the whole parse today (697 of
// 762, and 11 of the 12 of the sample kept with the tests). A share
// well below that means the readers lost a kind or started refusing what
// they read before.
constexpr size_t kMinimumParsedPercent = 85;

// The text as detection leaves it: after a UTF-8 byte-order mark.
std::string DocumentText(const std::string& path) {
    std::string text = svgflt_test::ReadFile(path);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

void ExpectDocumentsParseOrFailWithAParseStatus(const std::vector<std::string>& files) {
    const int32_t known[] = {StatusSuccess,          StatusNoMemory,         StatusBadFormat,
                             StatusMissingArgument,  StatusRootNotSvg,       StatusNoRootElement,
                             StatusRepeatedAttribute, StatusUnclaimedAttribute, StatusBadValue,
                             StatusMissingAttribute, StatusOddCoordinates,   StatusBadSeparator};
    std::map<int32_t, size_t> tally;
    for (const std::string& path : files) {
        const ParsedDocument document(DocumentText(path));
        ++tally[document.status];
        EXPECT_NE(std::find(std::begin(known), std::end(known), document.status), std::end(known))
            << path << ": " << document.status;
        // A parsed document holds at least its root element.
        if (document.status == StatusSuccess) {
            EXPECT_GT(document.count(), 0) << path;
        }
        if (std::getenv("SVGFLT_CORPUS_REPORT") && document.status != StatusSuccess)
            std::printf("%d %s\n", document.status, path.c_str());
    }
    std::string summary;
    for (const auto& [status, count] : tally) summary += " " + std::to_string(status) + ":" + std::to_string(count);
    std::printf("%zu files;%s\n", files.size(), summary.c_str());
    EXPECT_GE(tally[StatusSuccess] * 100, files.size() * kMinimumParsedPercent)
        << tally[StatusSuccess] << " of " << files.size() << " documents parse;" << summary;
}

TEST(Corpus, EveryDocumentParsesOrFailsWithAParseStatus) {
    const std::vector<std::string> files = svgflt_test::CorpusDocuments();
    ASSERT_FALSE(files.empty()) << svgflt_test::CorpusMissing();
    ExpectDocumentsParseOrFailWithAParseStatus(files);
}

// The same on the sample of the corpus kept with the tests.
TEST(SampleParse, EveryDocumentParsesOrFailsWithAParseStatus) {
    const std::vector<std::string> files = svgflt_test::SvgDocuments(svgflt_test::TestData("fixtures/corpus-sample"));
    ASSERT_EQ(files.size(), 12u);
    ExpectDocumentsParseOrFailWithAParseStatus(files);
}

}  // namespace
