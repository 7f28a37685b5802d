/*
 * Runs the test program and backs its tests with leak checking, scratch files, sample documents,
 * locale switching and allocation-failure sweeps. main registers a listener that notes the live
 * Basalt counts when a test starts and compares them when it ends. A sweep first counts the
 * allocations of a call, then repeats the call with a different one failing each time; a mark made
 * inside the call reaches the sweep through the shared sweepRun. Sweep and listener both set
 * Basalt's allocation failure, and each clears it with 0. This state is global, which suits tests
 * that run one after another in a process.
 */
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace svgflt_test {
namespace {

// Holds for the running test alone: OnTestStart clears it, so the next test is checked again.
bool keepLeftovers = false;

// Fails any test that ends with more live Basalt blocks or tracked objects
// than it started with.
class LeakCheck : public ::testing::EmptyTestEventListener {
    size_t blocks = 0;
    size_t objects = 0;

    // Clears what the previous test may have left set before taking the counts, so neither a
    // pending allocation failure nor a waived check carries over.
    void OnTestStart(const ::testing::TestInfo&) override {
        keepLeftovers = false;
        BasaltFailAllocationAt(0);
        blocks = BasaltLiveBlockCount();
        objects = BasaltLiveObjectCount();
    }
    // googletest has destroyed the fixture object by now, so whatever its destructor frees counts
    // as released. The failure setting is cleared before the early return, so a waived test cannot
    // pass it on either.
    void OnTestEnd(const ::testing::TestInfo& info) override {
        BasaltFailAllocationAt(0);
        if (keepLeftovers) return;
        size_t nowBlocks = BasaltLiveBlockCount();
        size_t nowObjects = BasaltLiveObjectCount();
        // A lower count fails the test too, as when it frees something that was alive before it
        // began.
        if (nowBlocks != blocks || nowObjects != objects) {
            ADD_FAILURE() << info.test_suite_name() << "." << info.name() << " left " << (nowBlocks - blocks)
                          << " block(s) and " << (nowObjects - objects) << " tracked object(s):\n"
                          << LiveReport();
        }
    }
};

}  // namespace

// The first call, with no buffer, only asks for the length. The extra byte leaves room for the
// terminator and keeps the buffer non-empty when the length is 0.
std::string LiveReport() {
    size_t needed = BasaltReportLive(nullptr, 0);
    std::vector<char> buffer(needed + 1);
    BasaltReportLive(buffer.data(), buffer.size());
    return std::string(buffer.data());
}

void KeepLeftovers() { keepLeftovers = true; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Expects well-formed UTF-8 and takes one code point per pass, which gives one unit or a surrogate
// pair.
std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t n;
        // The lead byte's high bits give the sequence length, its low bits the top of the code
        // point. C3 A9 has lead bits 110, so n is 2 and cp starts at 3; the next byte adds 29 hex,
        // giving E9.
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        // The second bound keeps a sequence cut off at the end of the string from reading past it.
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            // U+1F600 becomes F600 here; its upper ten bits, 3D, give D83D and its lower ten, 200,
            // give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string TestData(const std::string& relative) { return std::string(SVGFLT_TEST_DATA) + "/" + relative; }

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // tested below.
    out.close();
    return static_cast<bool>(out);
}

// mkdtemp replaces the X's in place, so it needs a writable, terminated copy of the pattern. On
// failure path_ stays empty, which the destructor takes as nothing to remove.
ScratchFolder::ScratchFolder(const std::string& label) {
    std::string pattern = "/tmp/svgflt-" + label + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) path_ = name.data();
    EXPECT_FALSE(path_.empty()) << "cannot make a scratch folder " << pattern;
}

// Only failures recorded before this point keep the folder. Outside a running test there is no
// test info, and the folder is removed.
ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test && test->result()->Failed()) {
        std::printf("kept %s for the failed test\n", path_.c_str());
        return;
    }
    // The overload with an error code reports failure without throwing, which matters in a
    // destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    return WriteFile(path, bytes) ? path : std::string();
}

DocumentFile::DocumentFile(const std::string& text) {
    char pattern[] = "/tmp/svgflt-document-XXXXXX";
    const int descriptor = mkstemp(pattern);
    // Copied only after mkstemp has put the real name in place of the X's.
    path = pattern;
    if (descriptor >= 0) {
        EXPECT_EQ(write(descriptor, text.data(), text.size()), ssize_t(text.size()));
        close(descriptor);
    }
}

DocumentFile::~DocumentFile() { std::remove(path.c_str()); }

// A gap is only remembered, and written once another letter or digit follows, so leading and
// trailing punctuation leaves no underscore. Descriptions differing only in punctuation give the
// same name, which googletest refuses within one parameterised suite.
std::string TestName(const std::string& description) {
    std::string name;
    bool gap = false;
    for (unsigned char c : description) {
        if (std::isalnum(c)) {
            if (gap && !name.empty()) name += '_';
            name += static_cast<char>(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

std::string CorpusFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(SVGFLT_SHARED_DIR) / "corpus";
    // Resolves links and ".." as far as the path exists, so a missing corpus still gets a readable
    // path for CorpusMissing.
    std::filesystem::path plain = std::filesystem::weakly_canonical(folder, error);
    return (error ? folder : plain).string();
}

std::vector<std::string> SvgDocuments(const std::string& folder) {
    std::vector<std::string> documents;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return documents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".svg") documents.push_back(entry.path().string());
    // Directory iteration has no fixed order; sorting keeps the order of cases the same between
    // runs.
    std::sort(documents.begin(), documents.end());
    return documents;
}

std::vector<std::string> CorpusDocuments() { return SvgDocuments(CorpusFolder()); }

std::string CorpusMissing() {
    return "no SVG documents under " + CorpusFolder() +
           ": the corpus tests (make test-corpus) need the shared folder beside the clone, as ../shared";
}

const char kNoCommaLocale[] =
    "no locale with a comma decimal separator: scripts/setup.sh generates de_DE.UTF-8 (package locales)";

bool UseCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name)) return true;
    }
    // One compiled locale serves every run; each run builds its own copy
    // first and moves it into place, so parallel runs never see half a one.
    // The C library remembers a locale it failed to find, so the folder must
    // be complete before the first attempt.
    const std::filesystem::path shared = "/tmp/svgflt-test-locale";
    std::error_code error;
    if (!std::filesystem::exists(shared / "de_DE.UTF-8", error)) {
        const std::string own = shared.string() + "-" + std::to_string(getpid());
        const std::string command =
            "mkdir -p " + own + " && localedef -i de_DE -f UTF-8 " + own + "/de_DE.UTF-8 >/dev/null 2>&1";
        const bool built = std::system(command.c_str()) == 0;
        // The rename fails when another run has already put a filled folder there; this run then
        // drops its own copy and uses that one.
        if (!built || std::rename(own.c_str(), shared.c_str()) != 0) std::filesystem::remove_all(own, error);
    }
    // The C library looks for locales in LOCPATH, so it must be set before the next setlocale.
    setenv("LOCPATH", shared.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// Drops LOCPATH as well, so later lookups and child processes no longer search the test folder.
void UseCLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

namespace {

// The sweep under way, for CountAllocationsFromHere.
struct SweepRun {
    bool active = false;
    bool counting = false;   // the first run, which counts
    bool marked = false;     // the call marked where counting begins
    size_t markedAt = 0;     // the allocation count at the mark
    size_t failAt = 0;       // the allocation a failing run fails
};
SweepRun sweepRun;

}  // namespace

// The counting run notes where to start; a failing run arms its failure only here. With 2
// allocations before the mark and 3 after it, the sweep counts 3 and fails each of those in turn.
void CountAllocationsFromHere() {
    if (!sweepRun.active) return;
    sweepRun.marked = true;
    if (sweepRun.counting) sweepRun.markedAt = BasaltAllocationCount();
    else BasaltFailAllocationAt(sweepRun.failAt);
}

size_t ExpectEachAllocationFailureIsClean(const AllocationSweep& sweep) {
    auto setUp = [&] { if (sweep.setUp) sweep.setUp(); };
    auto cleanUp = [&] { if (sweep.cleanUp) sweep.cleanUp(); };

    sweepRun = SweepRun{true, true};
    setUp();
    // Taken after setUp, so the allocations of setUp are not counted.
    const size_t before = BasaltAllocationCount();
    const int32_t counted = sweep.call();
    const size_t allocations = BasaltAllocationCount() - (sweepRun.marked ? sweepRun.markedAt : before);
    const bool marked = sweepRun.marked;
    cleanUp();
    sweepRun = SweepRun{};
    EXPECT_EQ(counted, 1) << "the run without failures";
    EXPECT_GE(allocations, sweep.fewestAllocations) << "the call allocates less than it should";
    // A call that fails unaided would make every later run meaningless.
    if (counted != 1) return allocations;

    for (size_t n = 1; n <= allocations; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << allocations);
        // Taken before setUp and compared after cleanUp, so cleanUp must release what setUp made.
        // Each round has its own baseline, so a leak is reported only for the allocation that
        // caused it.
        const size_t blocks = BasaltLiveBlockCount();
        const size_t objects = BasaltLiveObjectCount();
        setUp();
        sweepRun = SweepRun{true, false, false, 0, n};
        // With a mark in the call, arming here would fail the set-up before the mark instead.
        if (!marked) BasaltFailAllocationAt(n);
        const int32_t status = sweep.call();
        // Disarmed before check and cleanUp, which may allocate themselves.
        BasaltFailAllocationAt(0);
        sweepRun = SweepRun{};
        EXPECT_NE(std::find(sweep.answers.begin(), sweep.answers.end(), status), sweep.answers.end())
            << "answered " << status;
        if (sweep.check) sweep.check(n, status);
        cleanUp();
        EXPECT_EQ(BasaltLiveBlockCount(), blocks) << LiveReport();
        EXPECT_EQ(BasaltLiveObjectCount(), objects);
    }
    return allocations;
}

void ExpectEachAllocationFailureIsClean(const std::function<int32_t()>& call, const std::function<void()>& cleanup) {
    AllocationSweep sweep;
    sweep.call = call;
    sweep.cleanUp = cleanup;
    ExpectEachAllocationFailureIsClean(sweep);
}

int RunShell(const std::string& command, std::string* output) {
    output->clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, n);
    // The loop above reads to the end of the output first, so the command cannot block on a full
    // pipe while pclose waits for it.
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace svgflt_test

// googletest owns the listener and calls end events in reverse order of registration, so LeakCheck
// adds its failure before the default printer reports the test's result.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new svgflt_test::LeakCheck);
    return RUN_ALL_TESTS();
}
