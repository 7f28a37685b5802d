// svgflt render with the habits users bring from other converters: short
// options, standard input and output, picture formats chosen by name or
// extension, transparent pictures, and the refusals that go with them.
#include "decoded_image.h"
#include "image_codecs.h"
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The tests run the svgflt command through a shell, as a user would, and judge it by exit status,
// printed text and the files it leaves. Most are tables of command lines checked in a loop, each
// test working in its own scratch folder. The statuses checked are 0 for success, 1 when a
// document fails and 2 when the command line itself is refused. Pictures are decoded and sampled
// at points that are known to be red or empty in kLeftSquare.
std::string Svgflt() { return SVGFLT_COMMAND_PATH; }

// Returns the status from RunShell. Callers that do not care about the output may leave it out;
// the text then goes into a local string and is dropped.
int Shell(const std::string& command, std::string* output = nullptr) {
    std::string ignored;
    return svgflt_test::RunShell(command, output ? output : &ignored);
}

// A red square on the left half of a 40 x 20 canvas; the right half is empty.
const char kLeftSquare[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff0000\"/>"
    "<rect x=\"39\" y=\"19\" width=\"1\" height=\"1\" fill=\"none\" stroke=\"none\"/></svg>";


}  // namespace

TEST(SvgfltHabits, OptionsStandardInputAndOutput) {
    svgflt_test::ScratchFolder scratch("habits");
    const std::string in = scratch.Write("square.svg", kLeftSquare);
    struct Case {
        std::string command;  // OUT is the picture
        uint32_t width, height;
    };
    // Without a size option the 40 x 20 canvas gives 41 x 21 pixels, and zoom works from that: 2
    // gives 82 x 42, and 0.5 gives 20.5 x 10.5, rounded up to 21 x 11. A single -w or -h takes the
    // other side from the canvas ratio instead, so -w 80 gives 40 rows. With both sides set the
    // picture is stretched to 30 x 30, unless -a keeps the ratio and makes it 30 x 15.
    const Case cases[] = {
        {Svgflt() + " render " + in + " > OUT", 41, 21},  // standard output when it is not a terminal
        {Svgflt() + " render < " + in + " > OUT", 41, 21},  // no file: standard input
        {"cat " + in + " | " + Svgflt() + " render - -o OUT", 41, 21},
        {Svgflt() + " render -w 80 " + in + " -o OUT", 80, 40},
        {Svgflt() + " render -w80 " + in + " -oOUT", 80, 40},
        {Svgflt() + " render --width=80 " + in + " --output=OUT", 80, 40},
        {Svgflt() + " render -h 10 " + in + " -o OUT", 20, 10},
        {Svgflt() + " render -w 30 -h 30 " + in + " -o OUT", 30, 30},
        {Svgflt() + " render -a -w 30 -h 30 " + in + " -o OUT", 30, 15},
        {Svgflt() + " render -z 2 " + in + " -o OUT", 82, 42},
        {Svgflt() + " render -z 0.5 -d 192 -p 192 " + in + " -o OUT", 21, 11},
        {Svgflt() + " render " + in + " -o OUT -- ", 41, 21},
    };
    for (const Case& c : cases) {
        const std::string out = scratch.Path("out.png");
        // The cases share one output name, so the last picture is removed first; otherwise a
        // command that wrote nothing could pass on an old file of the right size.
        std::remove(out.c_str());
        std::string command = c.command, output;
        // Only the first OUT is replaced, so a case can name its picture once.
        command.replace(command.find("OUT"), 3, out);
        ASSERT_EQ(Shell(command, &output), 0) << command << ": " << output;
        const auto picture = svgflt_test::DecodedImage::FromFile(out);
        ASSERT_TRUE(picture.ok) << command;
        EXPECT_EQ(picture.bitmap.width, c.width) << command;
        EXPECT_EQ(picture.bitmap.height, c.height) << command;
        // An eighth of the way across at half height lies in the red half at each size in the
        // table: (5, 10) for 41 x 21 and (3, 15) for 30 x 30.
        EXPECT_EQ(picture.Argb(int(c.width) / 8, int(c.height) / 2), 0xFFFF0000u) << command;
    }
    // No temporary copy of standard input stays behind.
    std::string left;
    // TMPDIR points at the scratch folder, so a leftover copy would show up in the listing. The
    // semicolon makes ls run even if the render fails.
    Shell("TMPDIR=" + scratch.path() + " " + Svgflt() + " render < " + in + " > /dev/null; ls " + scratch.path(), &left);
    EXPECT_EQ(left.find("svgflt-stdin"), std::string::npos) << left;
}

TEST(SvgfltHabits, HelpAndRefusals) {
    svgflt_test::ScratchFolder scratch("habits");
    const std::string in = scratch.Write("square.svg", kLeftSquare);
    std::string help;
    ASSERT_EQ(Shell(Svgflt() + " render --help", &help), 0);
    for (const char* option : {"-w, --width", "-b, --background-color", "-f, --format", "--jobs", "--files-from"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    ASSERT_EQ(Shell(Svgflt() + " info --help", &help), 0);
    EXPECT_NE(help.find("usage: svgflt info"), std::string::npos) << help;

    struct Case {
        std::string arguments;
        std::string said;
    };
    // The second field is a fragment the message must contain, usually the option or file at
    // fault. A -w without a number takes the path after it as its value, so the complaint is about
    // --width. An output name with no extension gives no format, so the message points to
    // --format. Naming standard input twice is refused because it can be read only once.
    const Case cases[] = {
        {in + " -o " + scratch.Path("out.gif"), "out.gif"},  // never silently PNG
        {in + " -o " + scratch.Path("picture"), "--format"},
        {"-f tiff " + in + " -o " + scratch.Path("out.png"), "--format"},
        {"--quality 50 " + in + " -o " + scratch.Path("out.png"), "JPEG"},
        {"--bpp 8 " + in + " -o " + scratch.Path("out.pdf"), "PNG"},
        {"-z 2 -w 10 " + in + " -o " + scratch.Path("out.png"), "--zoom"},
        {"-b chartreux " + in + " -o " + scratch.Path("out.png"), "colour"},
        {"-w " + in + " -o " + scratch.Path("out.png"), "--width"},
        {"-x " + in + " -o " + scratch.Path("out.png"), "unknown option -x"},
        {"--pixel-exact=1 " + in + " -o " + scratch.Path("out.png"), "takes no value"},
        {"--threads 0 " + in + " -o " + scratch.Path("out.png"), "--threads"},
        {"- - -o " + scratch.Path("out/"), "once"},
    };
    for (const Case& c : cases) {
        std::string output;
        // Input comes from /dev/null, so a case that did read standard input would meet its end at
        // once instead of waiting.
        EXPECT_EQ(Shell(Svgflt() + " render " + c.arguments + " < /dev/null", &output), 2) << c.arguments;
        EXPECT_NE(output.find(c.said), std::string::npos) << c.arguments << ": " << output;
    }
    EXPECT_EQ(Shell("ls " + scratch.path(), &help), 0);
    // The listing is compared whole: the input file alone may be there after all the refusals.
    EXPECT_EQ(help, "square.svg\n");  // nothing written by a refusal
}

TEST(SvgfltHabits, ErrorMinusSevenSaysWhichFault) {
    svgflt_test::ScratchFolder scratch("habits");
    scratch.Write("empty.svg", "");
    scratch.Write("short.svg", "<");  // one byte: too little to judge
    const std::string locked = scratch.Write("locked.svg", kLeftSquare);
    // With no permission bits the file exists but an ordinary user cannot open it, which must be
    // told apart from a missing file.
    chmod(locked.c_str(), 0);
    const bool asRoot = geteuid() == 0;  // root reads whatever the mode says
    struct Case {
        std::string file, said;
    };
    // The empty name makes scratch.Path yield the folder itself. All of these faults share the
    // number -7, so only the words after it tell them apart.
    const Case cases[] = {
        {"missing.svg", "error -7: no such file"},
        {"", "error -7: a folder"},
        {"empty.svg", "error -7: empty"},
        {"short.svg", "error -7: too short"},
        {"locked.svg", "error -7: not readable"},
    };
    for (const Case& c : cases) {
        if (asRoot && c.file == "locked.svg") continue;
        std::string output;
        // The status is 1 and not 2, because the command line is valid and it is the document that
        // fails.
        EXPECT_EQ(Shell(Svgflt() + " render " + scratch.Path(c.file) + " -o " + scratch.Path("out.png"), &output), 1)
            << c.file;
        EXPECT_NE(output.find(c.said), std::string::npos) << c.file << ": " << output;
    }
    // check tells the same, and where a document that loads no further broke a rule.
    scratch.Write("twice.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">\n"
                               "  <rect width=\"1\" width=\"2\" height=\"3\"/>\n</svg>\n");
    std::string output;
    // Running inside the folder keeps the names in the messages short enough to match exactly.
    EXPECT_EQ(Shell("cd " + scratch.path() + " && " + Svgflt() + " check twice.svg empty.svg", &output), 1);
    // The position counts lines and columns from 1 and points at the second width: two spaces, the
    // tag name, a space and width="1" with its space fill columns 1 to 18. Both messages are
    // matched as one text, which also checks that empty.svg is still examined after the first
    // document fails.
    EXPECT_NE(output.find("twice.svg:2:19: rect: attribute width given twice (-774)\nempty.svg: error -7: empty\n"),
              std::string::npos)
        << output;
}

TEST(SvgfltHabits, FormatsByNameAndExtension) {
    svgflt_test::ScratchFolder scratch("habits");
    const std::string in = scratch.Write("square.svg", kLeftSquare);
    ASSERT_EQ(Shell(Svgflt() + " render " + in + " -o " + scratch.Path("a.jpg")), 0);
    // Standard output has no name to take a format from, so -f has to give it; the .out extension
    // belongs to the shell's redirection.
    ASSERT_EQ(Shell(Svgflt() + " render -f jpeg -q 95 " + in + " > " + scratch.Path("b.out")), 0);
    for (const char* name : {"a.jpg", "b.out"}) {
        const auto jpeg = svgflt_test::DecodedImage::FromFile(scratch.Path(name));
        ASSERT_TRUE(jpeg.ok) << name;
        EXPECT_EQ(jpeg.bitmap.width, 41u) << name;
        const uint32_t red = jpeg.Argb(5, 10);
        // JPEG loses precision, so the red is checked within limits rather than for an exact
        // value.
        EXPECT_GT((red >> 16) & 0xFF, 0xF0u) << name;
        EXPECT_LT(red & 0xFF, 0x10u) << name;
    }
    // PDF pages are measured in points: 41 x 21 pixels at 96 dpi.
    ASSERT_EQ(Shell(Svgflt() + " render " + in + " -o " + scratch.Path("c.pdf")), 0);
    const std::string pdf = svgflt_test::ReadFile(scratch.Path("c.pdf"));
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    // A point is 1/72 inch, so 41 pixels become 41 x 72 / 96 = 30.75 points and 21 become 15.75.
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 30.75 15.75 ]"), std::string::npos);
    EXPECT_EQ(pdf.find("/Image"), std::string::npos);  // shapes, not a bitmap
    // SVG pictures keep the shapes as paths, in pixels.
    ASSERT_EQ(Shell(Svgflt() + " render -f svg " + in + " -o " + scratch.Path("d.svg")), 0);
    const std::string svg = svgflt_test::ReadFile(scratch.Path("d.svg"));
    EXPECT_NE(svg.find("width=\"41px\" height=\"21px\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<path"), std::string::npos) << svg;
    EXPECT_NE(svg.find("fill:rgb(100%,0%,0%)"), std::string::npos) << svg;
    // An embedded image would mean that the shapes had been turned into pixels on the way.
    EXPECT_EQ(svg.find("<image"), std::string::npos) << svg;
    // The picture written as SVG loads again.
    EXPECT_EQ(Shell(Svgflt() + " render " + scratch.Path("d.svg") + " -o " + scratch.Path("e.png")), 0);
}

TEST(SvgfltHabits, BackgroundsAndTransparency) {
    svgflt_test::ScratchFolder scratch("habits");
    const std::string in = scratch.Write("square.svg", kLeftSquare);
    struct Case {
        std::string options;
        uint32_t empty;  // the right half, 0xAARRGGBB
    };
    // The default background is white at 24 bits and transparent at 32, and a named colour fills
    // it in both. Colours may be names, three or six digits, and the six digits also work without
    // the hash sign. Values that start with # are quoted, since the shell would otherwise take the
    // rest of the line as a comment.
    const Case cases[] = {
        {"", 0xFFFFFFFFu},
        {"--bpp 32", 0x00000000u},  // transparent, with straight alpha
        {"--bpp 32 -b none", 0x00000000u},
        {"--bpp 32 -b '#0f0'", 0xFF00FF00u},
        {"-b navy", 0xFF000080u},
        {"-b '#00ff00'", 0xFF00FF00u},
        {"--background 00ff00", 0xFF00FF00u},
        {"-b none", 0xFFFFFFFFu},  // a 24-bit picture has no alpha
    };
    for (const Case& c : cases) {
        const std::string out = scratch.Path("out.png");
        std::string output;
        ASSERT_EQ(Shell(Svgflt() + " render " + c.options + " " + in + " -o " + out, &output), 0) << c.options << output;
        const auto picture = svgflt_test::DecodedImage::FromFile(out);
        ASSERT_TRUE(picture.ok) << c.options;
        // The point (30, 10) lies in the empty right half and (10, 10) in the red square, whose
        // colour no background option may change.
        EXPECT_EQ(picture.Argb(30, 10), c.empty) << c.options;
        EXPECT_EQ(picture.Argb(10, 10), 0xFFFF0000u) << c.options;
    }
    // The anti-aliased rim of a red disc on a transparent picture stays pure
    // red with partial alpha: straight, not premultiplied.
    const std::string disc = scratch.Write(
        "disc.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                    "<circle cx=\"20\" cy=\"20\" r=\"15\" fill=\"#ff0000\"/></svg>");
    ASSERT_EQ(Shell(Svgflt() + " render --bpp 32 " + disc + " -o " + scratch.Path("disc.png")), 0);
    const auto picture = svgflt_test::DecodedImage::FromFile(scratch.Path("disc.png"));
    ASSERT_TRUE(picture.ok);
    int partial = 0;
    // One row through the centre is enough, as it crosses the rim of the disc at both sides.
    for (int x = 0; x < int(picture.bitmap.width); ++x) {
        const uint32_t argb = picture.Argb(x, int(picture.bitmap.height) / 2);
        const uint32_t alpha = argb >> 24;
        // Fully clear and fully opaque pixels say nothing about how colour and alpha are combined.
        if (alpha == 0 || alpha == 255) continue;
        ++partial;
        // Premultiplied storage would darken the rim: at alpha 128 the red would read 0x800000
        // instead of 0xFF0000.
        EXPECT_EQ(argb & 0xFFFFFF, 0xFF0000u) << x << " alpha " << alpha;
    }
    // Without this the loop could pass by meeting no partly covered pixel at all.
    EXPECT_GT(partial, 0);
}
