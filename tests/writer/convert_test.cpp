// The svgflt convert command, run as a user runs it.
#include "test_support.h"
#include "writer_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using writer_test::RunCommand;

// The path is quoted for the shell and the trailing space lets callers append arguments, which
// they must quote themselves.
std::string Command() { return std::string("'") + SVGFLT_COMMAND_PATH + "' convert "; }

TEST(ConvertCommand, RefusesWhatItCannotDo) {
    svgflt_test::ScratchFolder folderScratch("writer-command");
    const std::string folder = folderScratch.path();
    // With an empty folder name the paths below would start at the file system root.
    ASSERT_FALSE(folder.empty());
    // The document stops inside the rect tag, so parsing must fail after a valid start.
    std::ofstream(folder + "/broken.svg") << "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n<!-- "
                                          << std::string(300, 'x') << " -->\n<rect";
    std::ofstream(folder + "/good.svg")
        << "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
           "<rect width=\"5\" height=\"5\"/></svg>\n";
    struct Case {
        std::string arguments;
        int exitStatus;
        const char* message;
    };
    // Status 2 marks a faulty command line; status 1 marks a well-formed command whose reading or
    // writing failed.
    const Case cases[] = {
        {"", 2, "name one input and one output file"},
        {"'" + folder + "/good.svg'", 2, "name one input and one output file"},
        {"--shrink a.svg b.svg", 2, "unknown option --shrink"},
        {"'" + folder + "/missing.svg' '" + folder + "/out.svg'", 1, "missing.svg"},
        {"'" + folder + "/broken.svg' '" + folder + "/out.svg'", 1, "error -9"},
        {"'" + folder + "/good.svg' '" + folder + "/no/such/folder/out.svg'", 1, "error -14"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunCommand(Command() + c.arguments, &output), c.exitStatus) << c.arguments << "\n" << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << "\n" << output;
    }
    std::string output;
    // The option comes after both file names, so it must be accepted in that position too.
    EXPECT_EQ(RunCommand(Command() + "'" + folder + "/good.svg' '" + folder + "/out.svg' --embed-images", &output), 0)
        << output;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(svgflt_test::ReadFile(folder + "/out.svg").rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"", 0), 0u);
}

}  // namespace

TEST(ConvertCommand, ReadsStandardInputAndWritesStandardOutput) {
    svgflt_test::ScratchFolder scratch("writer-piped");
    const std::string folder = scratch.path();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/good.svg")
        << "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
           "<rect width=\"5\" height=\"5\"/></svg>\n";
    std::string output;
    // Running inside the folder means a file literally named "-" would be created there, where the
    // listing below would reveal it.
    ASSERT_EQ(RunCommand("cd '" + folder + "' && " + Command() + "- - < good.svg > piped.svg", &output), 0) << output;
    EXPECT_EQ(svgflt_test::ReadFile(folder + "/piped.svg").rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"", 0), 0u);
    // Nothing named "-", and no temporary file, is left.
    ASSERT_EQ(RunCommand("ls -A '" + folder + "'", &output), 0);
    // The -A option also lists dot files, so a hidden leftover would break this exact match.
    EXPECT_EQ(output, "good.svg\npiped.svg\n");
}
