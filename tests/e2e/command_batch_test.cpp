// svgflt render over many documents: pictures that keep their documents'
// folders, worker processes, failures counted by status, and a batch driven
// from outside (GNU parallel) with output names that depend only on the input.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSquare[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
    "<rect width=\"20\" height=\"20\" fill=\"#008000\"/></svg>";

// Documents in a folder tree, two of them with the same name, and two that
// fail: one not SVG, one with an attribute given twice.
struct Tree {
    std::string folder;
    Tree() {
        char pattern[] = "/tmp/svgflt-batch-XXXXXX";
        folder = mkdtemp(pattern);
        for (const char* sub : {"/docs", "/docs/a", "/docs/b"}) mkdir((folder + sub).c_str(), 0777);
        Write("docs/a/same.svg", kSquare);
        Write("docs/b/same.svg", kSquare);
        Write("docs/top.svg", kSquare);
        Write("docs/b/text.svg", "This file is plain text and no SVG document at all, long enough to be probed.");
        Write("docs/b/twice.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
              "<rect width=\"1\" width=\"2\" height=\"3\"/></svg>");
    }
    ~Tree() { std::system(("rm -rf " + folder).c_str()); }
    void Write(const std::string& name, const std::string& text) const {
        FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    bool Exists(const std::string& name) const { return access((folder + "/" + name).c_str(), F_OK) == 0; }
    // Runs a shell command line inside the tree.
    int Run(const std::string& command, std::string* output) const {
        return svgflt_test::RunShell("cd " + folder + " && " + command, output);
    }
};

std::string Svgflt() { return SVGFLT_COMMAND_PATH; }

}  // namespace

TEST(SvgfltBatch, KeepsFoldersCountsFailuresAndNeverOverwrites) {
    Tree tree;
    const std::string files = "docs/a/same.svg docs/b/same.svg docs/b/text.svg docs/b/twice.svg docs/top.svg";
    for (const char* jobs : {"1", "3"}) {
        std::string output;
        tree.Run("rm -rf out", &output);
        EXPECT_EQ(tree.Run(Svgflt() + " render -k -j " + jobs + " " + files + " -o out/", &output), 1) << output;
        EXPECT_NE(output.find("5 file(s): 3 ok, 2 failed (1 with -774, 1 with -9)"), std::string::npos)
            << jobs << ": " << output;
        EXPECT_NE(output.find("docs/b/twice.svg:1:80: rect: attribute width given twice (-774)"), std::string::npos)
            << output;
        for (const char* picture : {"out/docs/a/same.png", "out/docs/b/same.png", "out/docs/top.png"})
            EXPECT_TRUE(tree.Exists(picture)) << jobs << ": " << picture;
        EXPECT_FALSE(tree.Exists("out/docs/b/text.png"));
        // No temporary file is left beside the pictures.
        EXPECT_EQ(tree.Run("find out -name '.*' | grep -q .", &output), 1) << output;
    }
    // A second run refuses to replace the pictures unless asked.
    std::string output;
    EXPECT_EQ(tree.Run(Svgflt() + " render -k docs/top.svg docs/a/same.svg -o out/", &output), 1);
    EXPECT_NE(output.find("out/docs/top.png exists"), std::string::npos) << output;
    EXPECT_EQ(tree.Run(Svgflt() + " render --overwrite docs/top.svg docs/a/same.svg -o out/", &output), 0) << output;

    // Without --keep-going no document starts after the first failure; the
    // names come from a list on standard input.
    EXPECT_EQ(tree.Run("printf 'docs/b/text.svg\\n\\ndocs/top.svg\\n' | " + Svgflt() +
                           " render -j 1 --files-from - -o fresh/",
                       &output),
              1);
    EXPECT_NE(output.find("2 file(s): 0 ok, 1 failed (1 with -9), 1 not started"), std::string::npos) << output;
    EXPECT_FALSE(tree.Exists("fresh/docs/top.png"));
}

TEST(SvgfltBatch, TwoDocumentsOfOneNameInOneFolderAreRefused) {
    Tree tree;
    std::string output;
    // Outside the current folder a document keeps its name alone.
    EXPECT_EQ(tree.Run("cd docs/a && " + Svgflt() + " render -k ../a/same.svg ../b/same.svg -o ../../out/", &output), 1);
    EXPECT_NE(output.find("out/same.png is already the picture of ../a/same.svg"), std::string::npos) << output;
    EXPECT_TRUE(tree.Exists("out/same.png"));
}

TEST(SvgfltBatch, RunsUnderGnuParallel) {
    Tree tree;
    std::string output;
    if (tree.Run("command -v parallel", &output) != 0) GTEST_SKIP() << "GNU parallel is missing";
    // Each task names its own output; the exit status counts the failures.
    const int status = tree.Run("find docs -name '*.svg' | sort | parallel --will-cite -j 2 " + Svgflt() +
                                    " render {} -o out/ 2>&1; echo exit=$?",
                                &output);
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("exit=2"), std::string::npos) << output;  // two documents failed
    for (const char* picture : {"out/docs/a/same.png", "out/docs/b/same.png", "out/docs/top.png"})
        EXPECT_TRUE(tree.Exists(picture)) << picture << ": " << output;
}
