/*
 * Checks the file functions that follow Windows calling conventions against a real file system:
 * temporary folder, current directory, temporary file names and folder creation. Returned lengths,
 * UTF-16 results and last-error codes are compared with what the C and C++ libraries report. The
 * fixture gives each test a scratch folder, and it saves and restores TMPDIR because that variable
 * is shared by the whole process.
 */
#include "os.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Utf8(const char16_t* text) {
    // The path class does the conversion, taking UTF-16 in and giving the native narrow form out.
    fs::path path(std::u16string{text});
    return path.string();
}

class OsFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.empty());
        wideFolder_ = svgflt_test::Utf16(folder_);
        const char* tmpdir = std::getenv("TMPDIR");
        hadTmpdir_ = tmpdir != nullptr;
        // The text is copied because a later setenv may invalidate the pointer from getenv. The
        // separate flag tells unset from empty, so TearDown can restore either state.
        if (tmpdir) savedTmpdir_ = tmpdir;
    }
    void TearDown() override {
        if (hadTmpdir_) ::setenv("TMPDIR", savedTmpdir_.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

    // Must stay above folder_, which is initialised from it; members are initialised in
    // declaration order.
    svgflt_test::ScratchFolder scratch_{"os-files"};
    const std::string folder_ = scratch_.path();
    std::u16string wideFolder_;
    bool hadTmpdir_ = false;
    std::string savedTmpdir_;
};

TEST_F(OsFilesTest, TempPathHonoursTmpdirAndEndsWithASlash) {
    const struct {
        const char* tmpdir;  // null: unset
        const char* expected;
    } cases[] = {
        {"/var/scratch", "/var/scratch/"},
        {"/var/scratch/", "/var/scratch/"},
        {"", "/tmp/"},
        {nullptr, "/tmp/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
        if (c.tmpdir) ::setenv("TMPDIR", c.tmpdir, 1);
        else ::unsetenv("TMPDIR");
        char16_t buffer[64];
        uint32_t answer = GetTempPathW(64, buffer);
        EXPECT_EQ(answer, std::char_traits<char>::length(c.expected));
        EXPECT_EQ(Utf8(buffer), c.expected);
    }
    // Too small: the units needed with the NUL, and the buffer untouched.
    ::setenv("TMPDIR", "/var/scratch", 1);
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    // "/var/scratch/" has 13 units, and the NUL makes 14. A successful call returns the length
    // without the NUL, so an answer of at least the buffer size means that nothing was written.
    EXPECT_EQ(GetTempPathW(4, small), 14u);
    EXPECT_EQ(small[0], u'x');
    EXPECT_EQ(GetTempPathW(0, nullptr), 14u);
}

TEST_F(OsFilesTest, CurrentDirectoryAnswersLikeTheWindowsCall) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    char16_t buffer[4096];
    uint32_t answer = GetCurrentDirectoryW(4096, buffer);
    EXPECT_EQ(Utf8(buffer), cwd);
    EXPECT_EQ(answer, svgflt_test::Utf16(cwd).size());
    // One unit cannot hold even "/" and its NUL, so the answer is the size needed, one more than
    // the length returned above.
    EXPECT_EQ(GetCurrentDirectoryW(1, buffer), answer + 1);
}

TEST_F(OsFilesTest, TempFileNamesAreNewFilesAndNeverRepeat) {
    std::set<std::u16string> names;
    for (int i = 0; i < 200; ++i) {
        char16_t name[260];
        // Number 0 makes the call pick a number and create an empty file, which keeps that name
        // taken for the later rounds.
        uint32_t unique = GetTempFileNameW(wideFolder_.c_str(), u"svgfoo", 0, name);
        ASSERT_NE(unique, 0u) << GetLastError();
        ASSERT_LE(unique, 0xFFFFu);
        names.insert(name);
        std::string path = Utf8(name);
        char expected[16];
        std::snprintf(expected, sizeof expected, "svg%X.tmp", unique);  // the prefix keeps three characters
        EXPECT_EQ(path, folder_ + "/" + expected);
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(fs::file_size(path), 0u);
    }
    EXPECT_EQ(names.size(), 200u);
}

TEST_F(OsFilesTest, TempFileNameNeverReusesAnExistingFile) {
    // Every name the call could make is taken; it must give up rather than
    // hand out (or empty) one of them.
    for (uint32_t value = 1; value <= 0xFFFF; ++value) {
        char name[32];
        std::snprintf(name, sizeof name, "/t%X.tmp", value);
        std::ofstream(folder_ + name) << "mine";
    }
    char16_t name[260] = {};
    EXPECT_EQ(GetTempFileNameW(svgflt_test::Utf16(folder_ + "/").c_str(), u"t", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // Checking the contents of the first and last names shows that trying a name does not empty
    // the file that holds it.
    EXPECT_EQ(svgflt_test::ReadFile(folder_ + "/t1.tmp"), "mine");
    EXPECT_EQ(svgflt_test::ReadFile(folder_ + "/tFFFF.tmp"), "mine");
}

TEST_F(OsFilesTest, TempFileNameWithAGivenNumberOnlyFormsTheName) {
    char16_t name[260];
    // A nonzero number is used and returned as given, written in upper-case hexadecimal without
    // padding: 0xA1 becomes "svgA1.tmp".
    EXPECT_EQ(GetTempFileNameW(wideFolder_.c_str(), u"svg", 0xA1, name), 0xA1u);
    EXPECT_EQ(Utf8(name), folder_ + "/svgA1.tmp");
    EXPECT_FALSE(fs::exists(folder_ + "/svgA1.tmp"));

    std::u16string deep = wideFolder_ + u"/" + std::u16string(300, u'd');
    EXPECT_EQ(GetTempFileNameW(deep.c_str(), u"svg", 1, name), 0u);  // longer than 260 units
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    // Number 0 requires a file to be created, so the missing folder is noticed here.
    EXPECT_EQ(GetTempFileNameW((wideFolder_ + u"/missing").c_str(), u"svg", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetTempFileNameW(nullptr, u"svg", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(OsFilesTest, CreateDirectoryReportsExistingAndMissingParents) {
    const std::u16string images = wideFolder_ + u"/drawing";
    // Plants an error code so that the check after the successful call proves it was reset.
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_NE(CreateDirectoryW(images.c_str(), nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_directory(folder_ + "/drawing"));
    EXPECT_EQ(CreateDirectoryW(images.c_str(), nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Parents are not created along the way: with "no" missing, "such" cannot be made, and the
    // code differs from the one for an existing folder.
    EXPECT_EQ(CreateDirectoryW((wideFolder_ + u"/no/such").c_str(), nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
