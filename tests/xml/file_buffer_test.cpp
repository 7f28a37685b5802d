/*
 * Tests LoadFileBuffer against real files: what it reads from the current position, and what it
 * answers for empty input or a failed allocation. The fixture writes a temporary file, opens it
 * through Basalt, and closes and removes it after the test.
 */
#include "basalt.h"
#include "test_support.h"
#include "xml/xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace AdvXMLParser;

namespace {

class FileBufferTest : public ::testing::Test {
protected:
    void Write(const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened for reading.
        std::ofstream(path_, std::ios::binary) << bytes;
        file_ = BasaltOpenFile(svgflt_test::Utf16(path_).c_str(), BASALT_O_RDONLY | BASALT_O_BINARY, 0);
        ASSERT_GE(file_, 0);
    }
    void TearDown() override {
        if (file_ >= 0) BasaltCloseFile(file_);
        std::remove(path_.c_str());
    }

    std::string path_ = "/tmp/svgflt_xml_buffer_" + std::to_string(getpid()) + ".svg";
    BasaltFile file_ = -1;
};

TEST_F(FileBufferTest, ReadsFromTheCurrentPositionIntoAZeroEndedBlock) {
    // The length is given because of the inner zero: 3 mark bytes, 5, 1 and 6 make 15. Seeking
    // past the mark leaves 12 to load.
    Write(std::string("\xEF\xBB\xBF<svg>\0</svg>", 15));
    ASSERT_EQ(BasaltSeekFile(file_, 3, 0), 3);
    FileBuffer buffer;
    ASSERT_EQ(LoadFileBuffer(file_, &buffer), 1);
    ASSERT_EQ(buffer.size, 12u);
    EXPECT_EQ(std::string(buffer.bytes, 13), std::string("<svg>\0</svg>\0", 13));
    ReleaseFileBuffer(&buffer);
    EXPECT_EQ(buffer.bytes, nullptr);
}

TEST_F(FileBufferTest, EmptyFileIsUnreadableAndExhaustionIsReported) {
    Write("");
    FileBuffer buffer;
    EXPECT_EQ(LoadFileBuffer(file_, &buffer), -7);
    EXPECT_EQ(buffer.bytes, nullptr);

    // Write replaces file_, so the first handle must be closed here; TearDown closes only the last
    // one.
    BasaltCloseFile(file_);
    Write("<svg/>");
    BasaltFailAllocationAt(1);
    EXPECT_EQ(LoadFileBuffer(file_, &buffer), -1);
    EXPECT_EQ(buffer.bytes, nullptr);
    // The failed attempt left the position where it was.
    EXPECT_EQ(BasaltSeekFile(file_, 0, 1), 0);
}

TEST_F(FileBufferTest, PositionAtTheEndReadsNothing) {
    Write("<svg/>");
    ASSERT_EQ(BasaltSeekFile(file_, 0, 2), 6);
    FileBuffer buffer;
    EXPECT_EQ(LoadFileBuffer(file_, &buffer), -7);
    EXPECT_EQ(buffer.bytes, nullptr);
}

}  // namespace
