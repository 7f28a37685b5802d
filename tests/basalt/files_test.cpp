/*
 * Runs the file functions against a real folder: opening by flags, reading, writing, seeking,
 * copying, finding an open file's folder, resolving paths, replacing and removing. Tests use short
 * names, which the fixture turns into full paths: UTF-16 for the functions under test, and plain
 * strings for the standard library and POSIX calls that prepare files and check what is left.
 * Refused opens, reads, writes and seeks answer -1; a copy that succeeds answers non-zero, and the
 * remaining calls answer 1.
 */
#include "basalt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything in it.
class FilesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works without its folder.
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }

    std::string PathOf(const std::string& name) const { return scratch_.Path(name); }
    std::u16string NameOf(const std::string& name) const { return svgflt_test::Utf16(PathOf(name)); }
    void Write(const std::string& name, const std::string& bytes) const {
        ASSERT_FALSE(scratch_.Write(name, bytes).empty());
    }
    bool Exists(const std::string& name) const { return fs::exists(PathOf(name)); }
    std::string Contents(const std::string& name) const { return svgflt_test::ReadFile(PathOf(name)); }

    // Declared before folder_, which reads its path: members are initialised in the order of
    // declaration.
    svgflt_test::ScratchFolder scratch_{"basalt-files"};
    const std::string folder_ = scratch_.path();
};

// No access flag is named, and that alone means read-only: a write through such a file answers -1.
constexpr uint32_t kLoad = BASALT_O_BINARY;
constexpr uint32_t kSave = BASALT_O_RDWR | BASALT_O_CREAT | BASALT_O_TRUNC | BASALT_O_BINARY;
constexpr uint32_t kExclusive = BASALT_O_WRONLY | BASALT_O_CREAT | BASALT_O_EXCL;

struct OpenCase {
    const char* label;
    const char* existing;  // null: no file beforehand
    uint32_t flags;
    bool opens;
    int64_t writeAnswer;   // what writing "xy" answers once open
    const char* after;     // the file's contents afterwards; null: no file
};

TEST_F(FilesTest, OpenFlagsMapToTheExpectedPosixBehaviour) {
    const OpenCase cases[] = {
        {"loading reads and cannot write", "hello", kLoad, true, -1, "hello"},
        {"loading a missing file", nullptr, kLoad, false, 0, nullptr},
        {"saving empties an existing file", "hello", kSave, true, 2, "xy"},
        {"saving creates a missing file", nullptr, kSave, true, 2, "xy"},
        {"exclusive create refuses an existing file", "hello", kExclusive, false, 0, "hello"},
        {"exclusive create makes a new file", nullptr, kExclusive, true, 2, "xy"},
        {"append writes at the end", "hello", BASALT_O_WRONLY | BASALT_O_APPEND, true, 2, "helloxy"},
        {"write without create needs the file", nullptr, BASALT_O_WRONLY, false, 0, nullptr},
        {"read-only with truncate would destroy data", "hello", BASALT_O_TRUNC | kLoad, false, 0, "hello"},
        {"exclusive without create", "hello", BASALT_O_RDWR | BASALT_O_EXCL, false, 0, "hello"},
        {"access mode 3 does not exist", "hello", 3u, false, 0, "hello"},
        {"unknown flag (delete on close)", "hello", kLoad | 0x0040u, false, 0, "hello"},
        {"hints are accepted", "hello", kLoad | 0x0020u | 0x0080u, true, -1, "hello"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the case before left, so that cases without existing contents start with no
        // file.
        fs::remove(PathOf("case"));
        if (c.existing) {
            Write("case", c.existing);
        }
        BasaltFile file = BasaltOpenFile(NameOf("case").c_str(), c.flags, BASALT_S_IREAD | BASALT_S_IWRITE);
        ASSERT_EQ(file != -1, c.opens);
        if (file != -1) {
            EXPECT_EQ(BasaltWriteFile(file, "xy", 2), c.writeAnswer);
            EXPECT_EQ(BasaltCloseFile(file), 1);
        }
        // Checked for refused opens too: they must neither create the file nor change what it
        // held.
        ASSERT_EQ(Exists("case"), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(Contents("case"), c.after);
        }
    }
}

TEST_F(FilesTest, PermissionModeDecidesWhetherANewFileIsWritable) {
    // The mode is for the file being created; this handle is still opened for writing. Only the
    // owner's bits are compared below, since a umask commonly clears bits of the group and others.
    BasaltFile file = BasaltOpenFile(NameOf("locked").c_str(), kSave, BASALT_S_IREAD);
    ASSERT_NE(file, -1);
    BasaltCloseFile(file);
    struct stat info;
    ASSERT_EQ(::stat(PathOf("locked").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IWUSR, 0u);
    EXPECT_NE(info.st_mode & S_IRUSR, 0u);
}

TEST_F(FilesTest, NamesAreConvertedFromUtf16AndIllFormedNamesRefused) {
    const std::string name = "caf\xC3\xA9-\xF0\x9F\x98\x80.svg";  // é and an emoji beyond the BMP
    BasaltFile file = BasaltOpenFile(NameOf(name).c_str(), kSave, 0x180);
    ASSERT_NE(file, -1);
    BasaltCloseFile(file);
    EXPECT_TRUE(Exists(name));

    std::u16string broken = NameOf("x");
    // The final x is replaced by half a surrogate pair, which has no valid UTF-8 form.
    broken.back() = u'\xD83D';  // a high surrogate with no partner
    EXPECT_EQ(BasaltOpenFile(broken.c_str(), kSave, 0x180), -1);
    // One entry, the well-formed name: the broken one was not turned into some other name and
    // created.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    EXPECT_EQ(BasaltOpenFile(u"", kLoad, 0), -1);
    EXPECT_EQ(BasaltOpenFile(nullptr, kLoad, 0), -1);
    // POSIX open accepts a folder for reading, so this refusal needs a check of its own.
    EXPECT_EQ(BasaltOpenFile(svgflt_test::Utf16(folder_).c_str(), kLoad, 0), -1);  // a folder is no file
}

struct SeekCase {
    int64_t offset;
    int32_t origin;
    int64_t position;  // -1: refused, position stays 4
    char next;         // the byte read there; 0 at the end
};

TEST_F(FilesTest, SeekOriginsAndReadsAtTheEnd) {
    Write("digits", "0123456789");
    // Origins are 0 for the start, 1 for the current position and 2 for the end. From position 4,
    // an offset of 2 from origin 1 reaches 6; -1 from the end of ten bytes reaches 9; 5 past the
    // end is accepted as 15, where a read finds nothing. -11 from the end would be -1, so it is
    // refused.
    const SeekCase cases[] = {
        {3, 0, 3, '3'},  {2, 1, 6, '6'},   {-1, 1, 3, '3'}, {-1, 2, 9, '9'}, {0, 2, 10, 0},
        {5, 2, 15, 0},   {-1, 0, -1, '4'}, {-11, 2, -1, '4'}, {0, 3, -1, '4'}, {0, -1, -1, '4'},
    };
    BasaltFile file = BasaltOpenFile(NameOf("digits").c_str(), kLoad, 0);
    ASSERT_NE(file, -1);
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        // Starting each case at 4 makes a refused seek visible: the next byte read must still be
        // '4'.
        ASSERT_EQ(BasaltSeekFile(file, 4, 0), 4);
        EXPECT_EQ(BasaltSeekFile(file, c.offset, c.origin), c.position);
        char byte = 0;
        EXPECT_EQ(BasaltReadFile(file, &byte, 1), c.next ? 1 : 0);
        EXPECT_EQ(byte, c.next);
    }
    // A read across the end answers the bytes there were.
    char buffer[8] = {};
    // From 7, three of the ten bytes are left. The zeroed buffer ends the string after them.
    ASSERT_EQ(BasaltSeekFile(file, 7, 0), 7);
    EXPECT_EQ(BasaltReadFile(file, buffer, 8), 3);
    EXPECT_EQ(std::string(buffer), "789");
    EXPECT_EQ(BasaltReadFile(file, nullptr, 1), -1);
    EXPECT_EQ(BasaltCloseFile(file), 1);

    EXPECT_EQ(BasaltReadFile(-1, buffer, 1), -1);
    EXPECT_EQ(BasaltWriteFile(-1, buffer, 1), -1);
    EXPECT_EQ(BasaltSeekFile(-1, 0, 0), -1);
    EXPECT_NE(BasaltCloseFile(-1), 1);
}

TEST_F(FilesTest, CopyAnswersWhetherTheCopyExists) {
    Write("source", std::string(200000, 'a') + "end");  // longer than one copy buffer
    Write("other", "old");
    auto copy = [&](const char* from, const char* to, uint32_t flags) {
        return BasaltCopyFile(NameOf(from).c_str(), NameOf(to).c_str(), flags);
    };
    EXPECT_NE(copy("source", "new", 0), 0);
    EXPECT_EQ(Contents("new"), Contents("source"));
    EXPECT_NE(copy("source", "other", 0), 0);  // flags 0 replaces
    EXPECT_EQ(Contents("other"), Contents("source"));

    Write("kept", "keep me");
    EXPECT_EQ(copy("source", "kept", 1), 0);  // non-zero flags never replace
    EXPECT_EQ(Contents("kept"), "keep me");

    // Emptying the target before reading the source would destroy the file here.
    EXPECT_NE(copy("kept", "kept", 0), 0);  // onto itself: the file survives
    EXPECT_EQ(Contents("kept"), "keep me");

    EXPECT_EQ(copy("missing", "copy-of-missing", 0), 0);
    EXPECT_FALSE(Exists("copy-of-missing"));
    EXPECT_EQ(copy("source", "no-such-folder/copy", 0), 0);
    EXPECT_EQ(BasaltCopyFile(nullptr, NameOf("x").c_str(), 0), 0);
}

}  // namespace

namespace {

std::string Utf8(const char16_t* text) {
    std::string out;
    for (size_t i = 0; text[i]; ++i) out += static_cast<char>(text[i]);  // the test's paths are ASCII
    return out;
}

// The folder of an open file is found from the file itself, and only while
// its name still leads to it; a pipe or a removed file has none.
TEST_F(FilesTest, TheFolderOfAnOpenFile) {
    Write("doc.svg", "x");
    ASSERT_EQ(::mkdir(PathOf("real").c_str(), 0700), 0);
    Write("real/inner.svg", "x");
    // The link's text is relative, so it is resolved from the folder the link lies in.
    ASSERT_EQ(::symlink("real", PathOf("alias").c_str()), 0);
    char16_t folder[4096];
    // The scratch folder may itself be reached through a link, so answers are compared with its
    // real path.
    const std::string real = fs::canonical(folder_).string();
    for (const char* name : {"doc.svg", "alias/inner.svg"}) {
        SCOPED_TRACE(name);
        BasaltFile file = BasaltOpenFile(NameOf(name).c_str(), kLoad, BASALT_S_IREAD);
        ASSERT_NE(file, -1);
        EXPECT_EQ(BasaltGetFileFolder(file, folder, 4096), 1);
        // The second name leads through alias, but the answer must name the folder behind the
        // link.
        EXPECT_EQ(Utf8(folder), std::string(name) == "doc.svg" ? real : real + "/real");
        EXPECT_EQ(BasaltGetFileFolder(file, folder, 4), BASALT_STATUS_BAD_ARGUMENT);  // does not fit
        BasaltCloseFile(file);
    }
    // The file stays open after unlink removes its name, so the handle is still valid while no
    // path leads to it.
    BasaltFile removed = BasaltOpenFile(NameOf("doc.svg").c_str(), kLoad, BASALT_S_IREAD);
    ASSERT_EQ(::unlink(PathOf("doc.svg").c_str()), 0);
    EXPECT_EQ(BasaltGetFileFolder(removed, folder, 4096), BASALT_STATUS_UNSUPPORTED);
    BasaltCloseFile(removed);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(BasaltGetFileFolder(ends[0], folder, 4096), BASALT_STATUS_UNSUPPORTED);
    ::close(ends[0]);
    ::close(ends[1]);
}

// What a path reaches, every link followed, without opening it: a pipe
// without a writer answers at once.
TEST_F(FilesTest, ResolvingAPathTellsWhatIsThere) {
    Write("file.png", "x");
    ASSERT_EQ(::mkfifo(PathOf("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("file.png", PathOf("link.png").c_str()), 0);
    const std::string real = fs::canonical(folder_).string();
    // A null reached leaves the path unchecked: the parent folder lies outside the scratch folder,
    // so it cannot be written as that path plus a suffix.
    struct Case {
        const char* name;
        int32_t status;
        uint32_t kind;
        const char* reached;
    } const cases[] = {
        {"file.png", 1, BASALT_FILE_REGULAR, "/file.png"},
        {"link.png", 1, BASALT_FILE_REGULAR, "/file.png"},
        {"./../", 1, BASALT_FILE_FOLDER, nullptr},
        {"pipe", 1, BASALT_FILE_OTHER, "/pipe"},
        {"missing.png", BASALT_STATUS_FILE_READ, 0, nullptr},
    };
    char16_t resolved[4096];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to 0 for each case, so that a kind left from the case before cannot pass for an
        // answer.
        uint32_t kind = 0;
        EXPECT_EQ(BasaltResolvePath(NameOf(c.name).c_str(), resolved, 4096, &kind), c.status);
        EXPECT_EQ(kind, c.kind);
        if (c.reached) {
            EXPECT_EQ(Utf8(resolved), real + c.reached);
        }
    }
    uint32_t kind = 0;
    // A device, which could be read without end, is neither a regular file nor a folder.
    EXPECT_EQ(BasaltResolvePath(u"/dev/zero", resolved, 4096, &kind), 1);
    EXPECT_EQ(kind, BASALT_FILE_OTHER);
}

// A replacement takes the place and the permissions of the file it replaces.
TEST_F(FilesTest, ReplacingAndRemovingFiles) {
    Write("target", "old");
    // These permissions differ from those a new file commonly gets, so the check below can tell
    // which file they came from.
    ASSERT_EQ(::chmod(PathOf("target").c_str(), 0640), 0);
    Write("new", "new");
    EXPECT_EQ(BasaltReplaceFile(NameOf("new").c_str(), NameOf("target").c_str()), 1);
    EXPECT_EQ(Contents("target"), "new");
    EXPECT_FALSE(Exists("new"));
    struct stat info;
    ASSERT_EQ(::stat(PathOf("target").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Without a replacement to move in, the target must stay as it was.
    EXPECT_EQ(BasaltReplaceFile(NameOf("absent").c_str(), NameOf("target").c_str()), 0);
    EXPECT_EQ(Contents("target"), "new");
    EXPECT_EQ(BasaltRemoveFile(NameOf("target").c_str()), 1);
    EXPECT_FALSE(Exists("target"));
    EXPECT_EQ(BasaltRemoveFile(NameOf("target").c_str()), 0);
    ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0700), 0);
    // A folder, even an empty one, is refused with 0.
    EXPECT_EQ(BasaltRemoveFile(NameOf("folder").c_str()), 0);
}

}  // namespace
