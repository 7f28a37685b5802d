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
// Writes a whole file; answers whether every byte was written.
bool WriteFile(const std::string& path, const std::string& bytes);

// A fresh folder under /tmp for one test, named after label, removed with
// everything in it at the end of the scope. A test that fails keeps it, so
// its files can be looked at.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& label);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file into the folder; answers its path, empty on failure.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// A document written to a fresh file under /tmp for one test, removed at the
// end of the scope.
struct DocumentFile {
    std::string path;
    explicit DocumentFile(const std::string& text);
    ~DocumentFile();
    DocumentFile(const DocumentFile&) = delete;
    DocumentFile& operator=(const DocumentFile&) = delete;
};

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
// Every SVG document below folder, sorted: the corpus, or the sample of it
// under tests/fixtures/corpus-sample/ that `make test` runs the same checks on.
std::vector<std::string> SvgDocuments(const std::string& folder);

// Switches LC_ALL to a locale whose decimal separator is a comma
// (de_DE.UTF-8, which scripts/setup.sh generates). Where none is installed it
// compiles one into a scratch folder, which needs localedef and the locale
// sources of the `locales` package. UseCLocale switches back. A test that
// cannot switch skips with kNoCommaLocale as its reason.
bool UseCommaLocale();
void UseCLocale();
extern const char kNoCommaLocale[];

// One allocation-failure sweep: `call` runs once to count the Basalt
// allocations it makes, then once for each of them with that one failing.
// Every failed run must answer one of `answers` and, once `cleanUp` has run,
// leave no more blocks and tracked objects alive than before its `setUp`.
struct AllocationSweep {
    std::function<void()> setUp;  // before every run; may be empty
    std::function<int32_t()> call;
    std::function<void()> cleanUp;  // after every run; may be empty
    // The test's own checks of a failed run, before cleanUp; may be empty.
    std::function<void(size_t allocation, int32_t status)> check;
    // What a failed run may answer: -1, unless the call can do without
    // some allocations (then also 1) or reports them otherwise.
    std::vector<int32_t> answers = {-1};
    // The fewest allocations the counting run may make; 0 where some forms
    // of the call need none (the sweep is then empty).
    size_t fewestAllocations = 1;
};
// Runs the sweep; answers how many allocations the call made (the counting
// run must answer 1).
size_t ExpectEachAllocationFailureIsClean(const AllocationSweep& sweep);
// The two-part form: every failed run answers -1.
void ExpectEachAllocationFailureIsClean(const std::function<int32_t()>& call, const std::function<void()>& cleanup);
// Called inside a sweep's call, marks where the allocations that count
// begin: those made before it (set-up the call cannot avoid) are neither
// counted nor failed. Without it they count from the start of the call.
void CountAllocationsFromHere();

// Runs a shell command line with its standard error joined to its standard
// output; answers the exit status (-1 when it did not exit normally) and
// fills output.
int RunShell(const std::string& command, std::string* output);

}  // namespace svgflt_test

#endif
