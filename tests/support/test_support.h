// Shared helpers for the tests. Every test is checked for Basalt blocks and
// tracked objects it leaves behind (see test_support.cpp); a test that keeps
// something alive on purpose says so with KeepLeftovers().
#ifndef SVGFLT_TEST_SUPPORT_H
#define SVGFLT_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace svgflt_test {

std::string LiveReport();
// Skips the leak check at the end of the current test.
void KeepLeftovers();
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
std::u16string Utf16(const std::string& utf8);
// Path of a file under tests/.
std::string TestData(const std::string& relative);

// A test name made of a case's description: letters and digits kept, every
// other run of characters one underscore ("r twice" gives "r_twice").
std::string TestName(const std::string& description);

// Names the instances of a parameterised table after a text field of its
// rows, so names say which case ran and stay the same from run to run:
//   INSTANTIATE_TEST_SUITE_P(Shapes, ShapeStatus, testing::ValuesIn(kCases),
//                            svgflt_test::NamedBy<&StatusCase::what>());
template <auto Field>
struct NamedBy {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& instance) const {
        return TestName(instance.param.*Field);
    }
};

// The shared corpus beside the clone (../shared/corpus). Tests that read it
// belong to suites named Corpus*, which carry the CTest label `corpus`; they
// fail, not skip, when it is missing. CorpusDocuments answers the path of
// every SVG document below it, sorted; CorpusMissing the sentence to fail
// with when there are none.
std::string CorpusFolder();
std::vector<std::string> CorpusDocuments();
std::string CorpusMissing();

// Switches LC_ALL to a locale whose decimal separator is a comma
// (de_DE.UTF-8, which scripts/setup.sh generates). Where none is installed it
// compiles one into a scratch folder, which needs localedef and the locale
// sources of the `locales` package. UseCLocale switches back. A test that
// cannot switch skips with kNoCommaLocale as its reason.
bool UseCommaLocale();
void UseCLocale();
extern const char kNoCommaLocale[];

// Runs call once to count its allocations, then fails each of them in turn:
// every run must answer -1 and, after cleanup, leave nothing behind.
void ExpectEachAllocationFailureIsClean(const std::function<int32_t()>& call, const std::function<void()>& cleanup);

// Runs a shell command line with its standard error joined to its standard
// output; answers the exit status (-1 when it did not exit normally) and
// fills output.
int RunShell(const std::string& command, std::string* output);

}  // namespace svgflt_test

#endif
