/*
 * Saves small drawings through the writer and compares the files on disk with expected text, byte
 * for byte where the layout is fixed and by fragments elsewhere. The fixture owns a drawing and a
 * scratch folder; a test adds objects to the drawing, saves it into the folder, then reads the
 * result back. Image encoding goes through fake host callbacks that hand out one constant PNG, so
 * expected image data is known in advance. Several tests also change process-wide state, such as
 * TMPDIR, the working directory, the locale or the allocation failure counter, and put it back
 * before checking most results.
 */
#include "writer/document.h"
#include "writer/writer.h"

#include "basalt.h"
#include "drawing_fixture.h"
#include "test_support.h"
#include "writer_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace svgflt_writer;
using writer_test::AddPath;
using writer_test::AddPolyline;
using writer_test::AddRaster;
using writer_test::AddRect;
using writer_test::AddText;
using writer_test::NoBrush;
using writer_test::NoPen;
using writer_test::Point;
using writer_test::ScopedDrawing;
using writer_test::SolidBrush;
using writer_test::SolidPen;
using svgflt_test::ReadFile;
using svgflt_test::Utf16;

// A 1 x 1 red PNG, what a host's encoder would hand back.
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
    0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18,
    0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Plays the host's in-memory encoder. The pixels are ignored and the answer is a newly allocated
// handle holding kTinyPng, which passes to the caller through the out parameter. Success is 1; a
// format other than 75 gets -9, so a save asking for another encoding shows up as a failed status.
int32_t FakeSaveToMemory(void** handle, const void*, uint32_t format, uint32_t, uint32_t, uint32_t* count, uint32_t) {
    if (format != 75) return -9;
    BasaltMemoryHandle memory = BasaltAllocHandle(sizeof kTinyPng, __LINE__, BASALT_MODULE);
    if (!memory) return -1;
    // The handle has to be locked to get an address to copy to, and unlocked again before it is
    // handed over.
    std::memcpy(BasaltLockHandle(memory), kTinyPng, sizeof kTinyPng);
    BasaltUnlockHandle(memory);
    *handle = memory;
    *count = sizeof kTinyPng;
    return 1;
}

// Plays the host's encoder that writes to a named file. Unlike the memory version it also insists
// on 24 bits, so it pins down both arguments the writer passes.
int32_t FakeSaveToFile(const char16_t* name, const void*, uint32_t format, uint32_t bits, uint32_t, uint32_t) {
    if (format != 75 || bits != 24) return -9;
    // There is no create flag here, so the writer must have made the file before calling; a
    // missing one ends in -7.
    BasaltFile file = BasaltOpenFile(name, BASALT_O_WRONLY | BASALT_O_TRUNC | BASALT_O_BINARY, 0x180);
    if (file < 0) return -7;
    BasaltWriteFile(file, kTinyPng, sizeof kTinyPng);
    BasaltCloseFile(file);
    return 1;
}

// Leaves the handle and the count untouched. The value -42 is used by no other fake, so seeing it
// as the result of a save proves that the callback's own status was passed on.
int32_t FailingSave(void**, const void*, uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t) { return -42; }

// Value initialisation zeroes the fields that are not set here. A test that wants another callback
// changes the returned copy, as the failed-save test does.
FilterSaveRecord HostRecord(uint32_t format) {
    FilterSaveRecord record{};
    record.format = format;
    record.kind = 1;
    record.saveImageToMemory = FakeSaveToMemory;
    record.saveImageToFile = FakeSaveToFile;
    return record;
}

// One full banner line: 120 characters plus CR LF, 122 bytes in all, which is the stride used to
// walk the banner.
std::string Rule() { return std::string(120, '=') + "\r\n"; }

// The hatch definitions expected in a saved document. The empty drawing is compared against them
// too, so they are written whether or not an object refers to them. The ids are what a hatched
// fill names in its url(#...) value.
const char kPatterns[] =
    "\t<defs>\r\n"
    "\t<pattern id=\"brushDiagForward\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" "
    "viewBox=\"0 0 10 10\" >\r\n"
    "\t\t<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"10\" stroke=\"#000000\" stroke-width=\"1\" />\r\n"
    "\t</pattern>\r\n"
    "\t<pattern id=\"brushDiagBack\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" "
    "viewBox=\"0 0 10 10\" >\r\n"
    "\t\t<line x1=\"10\" y1=\"0\" x2=\"0\" y2=\"10\" stroke=\"#000000\" stroke-width=\"1\" />\r\n"
    "\t</pattern>\r\n"
    "\t<pattern id=\"brushHorz\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" "
    "viewBox=\"0 0 10 10\" >\r\n"
    "\t\t<line x1=\"0\" y1=\"10\" x2=\"10\" y2=\"10\" stroke=\"#000000\" stroke-width=\"1\" />\r\n"
    "\t</pattern>\r\n"
    "\t<pattern id=\"brushVert\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" "
    "viewBox=\"0 0 10 10\" >\r\n"
    "\t\t<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"10\" stroke=\"#000000\" stroke-width=\"1\" />\r\n"
    "\t</pattern>\r\n"
    "\t<pattern id=\"brushCross\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" "
    "viewBox=\"0 0 10 10\" >\r\n"
    "\t\t<line x1=\"0\" y1=\"5\" x2=\"10\" y2=\"5\" stroke=\"#000000\" stroke-width=\"1\" />\r\n"
    "\t\t<line x1=\"5\" y1=\"0\" x2=\"5\" y2=\"10\" stroke=\"#000000\" stroke-width=\"1\" />\r\n"
    "\t</pattern>\r\n"
    "\t<pattern id=\"brushDiagCross\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"10\" height=\"10\" "
    "viewBox=\"0 0 10 10\" >\r\n"
    "\t\t<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"10\" stroke=\"#000000\" stroke-width=\"1\" />\r\n"
    "\t\t<line x1=\"10\" y1=\"0\" x2=\"0\" y2=\"10\" stroke=\"#000000\" stroke-width=\"1\" />\r\n"
    "\t</pattern>\r\n"
    "\r\n\t</defs>\r\n";

// Compared byte for byte, including the space before the last line end. The declared ISO-8859-1
// encoding is why text outside ASCII is expected as numeric character references further down.
const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\r\n"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.0//EN\" "
    "\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\"> \r\n";

// The root of a drawing without objects: its size is 1 by 1 rather than 0 by 0, which SVG would
// not render.
const char kRoot[] =
    "<svg version=\"1\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "width=\"1\" height=\"1\" >\r\n";

// Gives each test a fresh drawing and an empty folder, since the test framework builds a new
// fixture object per test. Save and Path keep the tests free of the UTF-16 conversion and of the
// host record.
struct SaveTest : ::testing::Test {
    ScopedDrawing drawing;
    svgflt_test::ScratchFolder scratch{"writer-save"};
    // Initialised from scratch, so it has to stay declared after it; members are constructed in
    // declaration order.
    const std::string folder = scratch.path();
    void SetUp() override {
        // Constructors cannot use fatal assertions, so the status is checked here. A failure in
        // SetUp keeps the test body from running on a half-built drawing.
        ASSERT_EQ(drawing.status, 1);
        ASSERT_FALSE(folder.empty());
    }

    // Saves the fixture's drawing and answers the writer's status, 1 for success. Without a record
    // the standard fake host is used. A caller passing its own record should build it for the same
    // format, because the format also travels as a separate argument.
    int32_t Save(const std::string& name, uint32_t format = 0, const FilterSaveRecord* record = nullptr) {
        FilterSaveRecord host = HostRecord(format);
        std::u16string path = Utf16(name);
        return SaveDrawing(drawing.get(), path.c_str(), format, record ? record : &host, 96);
    }
    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // Checks the file with tools no one here wrote.
    void ExpectWellFormedAndRenderable(const std::string& path) {
        // With --noout the parser reports errors and prints no document. The path is put between
        // single quotes for the shell, so it must not contain one itself.
        std::string output;
        EXPECT_EQ(writer_test::RunCommand("xmllint --noout '" + path + "'", &output), 0) << output;
        // Rendering catches references and values that are well-formed XML but that the renderer
        // rejects. The picture lands beside the document as an extra .png, which matters to a test
        // that lists the folder.
        EXPECT_EQ(writer_test::RunCommand("rsvg-convert -o '" + path + ".png' '" + path + "'", &output),
                  0)
            << output;
        struct stat info;
        EXPECT_EQ(stat((path + ".png").c_str(), &info), 0);
    }
};

TEST_F(SaveTest, AnEmptyDrawingIsTheHeadBannerRootAndPatterns) {
    ASSERT_EQ(Save(Path("empty.svg")), 1);
    std::string text = ReadFile(Path("empty.svg"));

    // The comment opener is followed by a line end and the first rule.
    std::string banner = "<!-- \r\n" + Rule();
    // Everything after the head; offsets below are relative to this string.
    std::string written = text.substr(std::strlen(kHead));
    ASSERT_EQ(text.compare(0, std::strlen(kHead), kHead), 0) << text.substr(0, 200);
    ASSERT_EQ(written.compare(0, banner.size(), banner), 0);
    // The fixed block: a line end and 22 lines of 120 characters.
    std::string block = written.substr(5, 2686);
    // The 5 skipped characters are the comment opener with its space. The block then holds 2 + 22
    // * 122 = 2686 bytes: a line end followed by the rows. Row 21 starts at 2 + 21 * 122 = 2564
    // and ends exactly at 2686.
    EXPECT_EQ(block.substr(0, 2), "\r\n");
    for (int line = 0; line < 22; ++line) {
        std::string row = block.substr(2 + line * 122, 122);
        EXPECT_EQ(row.substr(120), "\r\n") << line;
        if (line == 0 || line == 21) {
            EXPECT_EQ(row.substr(0, 120), std::string(120, '=')) << line;
        } else {
            EXPECT_EQ(row.substr(0, 2), "==") << line;
            EXPECT_EQ(row.substr(118, 2), "==") << line;
            // XML forbids two hyphens in a row inside a comment, so a banner row containing them
            // would make the whole document malformed.
            EXPECT_EQ(row.find("--"), std::string::npos) << line;
        }
    }
    EXPECT_NE(block.find("SVGWriter"), std::string::npos);
    std::string rest = written.substr(5 + 2686);
    // An exact comparison to the end of the file, so stray output after the closing tag fails as
    // well.
    EXPECT_EQ(rest, std::string(" -->\r\n\r\n\r\n") + kRoot + kPatterns + "\r\n</svg>\r\n");
    ExpectWellFormedAndRenderable(Path("empty.svg"));
}

TEST_F(SaveTest, EveryKindMakesAWellFormedRenderableDocument) {
    ASSERT_EQ(AddRect(drawing.get(), Point(0, 0), Point(100, -80), SolidPen(0x000000, 2), SolidBrush(0x00FFFF)), 1);
    // A hatched brush is a solid one with its style and hatch replaced. It should come out as a
    // reference to one of the patterns defined at the top of the document.
    VectorBrush hatch = SolidBrush(0x0000FF);
    hatch.plain.style = TRACERY_BRUSH_HATCHED;
    hatch.plain.hatch = TRACERY_HATCH_DIAGCROSS;
    ASSERT_EQ(AddRect(drawing.get(), Point(10, -10), Point(40, -40), NoPen(), hatch), 1);
    ASSERT_EQ(AddPolyline(drawing.get(), PolylineObjectKind, {Point(0, 0), Point(50, -50), Point(100, 0)},
                          SolidPen(0xFF0000, 3, TRACERY_PEN_DASHDOT)),
              1);
    ASSERT_EQ(AddPath(drawing.get(), {Point(60, -60), Point(90, -60), Point(90, -70), Point(60, -75)},
                      {TRACERY_PT_MOVETO, TRACERY_PT_BEZIERTO, TRACERY_PT_BEZIERTO, TRACERY_PT_BEZIERTO | 1},
                      SolidPen(0), SolidBrush(0x00FF00)),
              1);
    // The text mixes markup characters, a Latin-1 letter and a character outside Latin-1, and the
    // face name contains quotes, so both escaping contexts are exercised by one object.
    ASSERT_EQ(AddText(drawing.get(), Point(5, -70), u"Caf\u00E9 \"<&>\" \u4E2D", 12, u"Liberation \"Sans\"", 0,
                      SolidBrush(0)),
              1);
    ASSERT_EQ(AddRaster(drawing.get(), Point(70, -10), Point(90, -30), 4, 4), 1);
    // The same drawing is saved twice, once with linked images (0) and once with embedded ones
    // (289), so a save must leave the drawing usable.
    for (uint32_t format : {0u, 289u}) {
        std::string name = "kinds" + std::to_string(format) + ".svg";
        ASSERT_EQ(Save(Path(name), format), 1) << format;
        std::string text = ReadFile(Path(name));
        EXPECT_NE(text.find("fill=\"url(#brushDiagCross)\""), std::string::npos);
        // Quotes are escaped inside an attribute, where they would end the value, while the text
        // content checked next keeps them as they are.
        EXPECT_NE(text.find("font-family=\"Liberation &quot;Sans&quot;\""), std::string::npos);
        EXPECT_NE(text.find(">Caf&#xE9; \"&lt;&amp;&gt;\" &#x4E2D;</text>\r\n"), std::string::npos);
        // The letter would be legal as a single byte in the declared encoding, but it is expected
        // as a reference only.
        EXPECT_EQ(text.find('\xE9'), std::string::npos);
        ExpectWellFormedAndRenderable(Path(name));
    }
}

TEST_F(SaveTest, EmbeddedImagesAreNumberedFromOne) {
    // Ten images are needed to get past the one-digit numbers.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(AddRaster(drawing.get(), Point(i * 10, 0), Point(i * 10 + 8, -8), 2, 2), 1);
    ASSERT_EQ(Save(Path("images.svg"), 289), 1);
    std::string text = ReadFile(Path("images.svg"));
    std::vector<std::string> ids;
    // The search string is 11 characters long, so at + 11 is the first character of the id, and
    // the id runs up to the next quote.
    for (size_t at = text.find("<image id=\""); at != std::string::npos; at = text.find("<image id=\"", at + 1))
        ids.push_back(text.substr(at + 11, text.find('"', at + 11) - at - 11));
    // The number is appended to a fixed "Image00" and not padded to a width: the tenth is
    // Image0010, not Image010.
    std::vector<std::string> expected = {"Image001", "Image002", "Image003", "Image004", "Image005",
                                         "Image006", "Image007", "Image008", "Image009", "Image0010"};
    EXPECT_EQ(ids, expected);
    EXPECT_NE(text.find("<image id=\"Image001\" width=\"8\" height=\"8\" xlink:href=\"data:image/png;base64,\r\n"
                        "iVBORw0KGgo"),
              std::string::npos);
    // The image is defined once and then placed by a nested svg element whose use refers to the
    // id. The first raster spans 0 to 8 across and 0 to -8 down, hence the 8 by 8 size at 0, 0.
    EXPECT_NE(text.find("\t<svg version=\"1\" xmlns=\"http://www.w3.org/2000/svg\" x=\"0\" y=\"0\" width=\"8\" "
                        "height=\"8\" >\r\n\t\t<use xlink:href=\"#Image001\" />\r\n\r\n\t</svg>\r\n"),
              std::string::npos);
    ExpectWellFormedAndRenderable(Path("images.svg"));
}

TEST_F(SaveTest, LinkedImagesLandInAFolderBesideTheDocument) {
    svgflt_test::ScratchFolder temporaryScratch("writer-tmp");
    const std::string temporary = temporaryScratch.path();
    ASSERT_FALSE(temporary.empty());
    const char* previous = std::getenv("TMPDIR");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    std::string saved = previous ? previous : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    ASSERT_EQ(AddRaster(drawing.get(), Point(0, 0), Point(20, -10), 2, 2), 1);
    int32_t status = Save(Path("drawing.svg"), 0);
    // Restored before the status is asserted, since a failing assertion leaves the test at once
    // and later tests would inherit the folder.
    if (previous) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    ASSERT_EQ(status, 1);

    std::string text = ReadFile(Path("drawing.svg"));
    size_t at = text.find("xlink:href=\"./drawing/svg");
    ASSERT_NE(at, std::string::npos) << text.substr(text.size() - 400);
    // Skips the 12 characters of the attribute name and opening quote. The reference has the form
    // ./drawing/svg..., where the end of the file name varies.
    std::string reference = text.substr(at + 12, text.find('"', at + 12) - at - 12);
    // Dropping the leading dot leaves /drawing/svg..., which is appended to the folder. The file
    // must hold exactly the bytes the fake encoder wrote.
    EXPECT_EQ(ReadFile(folder + reference.substr(1)),
              std::string(reinterpret_cast<const char*>(kTinyPng), sizeof kTinyPng));
    // The description names the image, never the temporary file it was made in.
    EXPECT_NE(text.find("<image x=\"0\" y=\"0\" width=\"20\" height=\"10\" xlink:href=\"" + reference + "\" >\r\n"
                        "\t\t<desc>\r\n" + reference.substr(2) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find(temporary), std::string::npos);
    // The temporary copy is gone once it is in the image folder.
    std::string output;
    writer_test::RunCommand("ls -A '" + temporary + "'", &output);
    EXPECT_EQ(output, "");
    ExpectWellFormedAndRenderable(Path("drawing.svg"));
}

TEST_F(SaveTest, ImageFoldersFollowTheDocumentsOwnName) {
    ASSERT_EQ(AddRaster(drawing.get(), Point(0, 0), Point(20, -10), 2, 2), 1);
    // The subfolder must exist beforehand, as a save does not create the document's own folder.
    ASSERT_EQ(mkdir(Path("v1.2").c_str(), 0700), 0);
    struct Case {
        const char* document;  // under the scratch folder
        const char* reference; // the start of the image reference
        const char* folder;    // where the image lands
    };
    // The image folder is the document name without its extension. The dot in v1.2 belongs to a
    // folder and is not taken for an extension. A name without an extension gets _files, as the
    // folder would otherwise collide with the document itself. A backslash is an ordinary
    // character here, not a separator.
    const Case cases[] = {
        {"plain.svg", "./plain/svg", "plain"},
        {"v1.2/inner.svg", "./inner/svg", "v1.2/inner"},
        {"no-extension", "./no-extension_files/svg", "no-extension_files"},
        {"back\\slash.svg", "./back\\slash/svg", "back\\slash"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Save(Path(c.document), 0), 1) << c.document;
        std::string text = ReadFile(Path(c.document));
        size_t at = text.find(std::string("xlink:href=\"") + c.reference);
        ASSERT_NE(at, std::string::npos) << c.document;
        std::string reference = text.substr(at + 12, text.find('"', at + 12) - at - 12);
        // The name after the last slash is looked up in the folder the case expects, which ties
        // the reference in the text to a real file on disk.
        std::string name = reference.substr(reference.rfind('/') + 1);
        struct stat info;
        EXPECT_EQ(stat(Path(std::string(c.folder) + "/" + name).c_str(), &info), 0) << c.document;
    }
}

// A save that fails part way answers why and leaves the file it was to
// replace as it was, with nothing of the attempt beside it.
TEST_F(SaveTest, AFailedSaveKeepsThePreviousFile) {
    ASSERT_EQ(AddRect(drawing.get(), Point(0, 0), Point(10, -10), SolidPen(0), SolidBrush(0)), 1);
    ASSERT_EQ(AddRaster(drawing.get(), Point(0, 0), Point(20, -10), 2, 2), 1);
    struct Case {
        const char* name;
        uint32_t format;
        const char* tmpdir;      // TMPDIR during the save, or null to keep it
        const char* takenFolder; // a file made where the image folder goes
        // Each row fails at a different stage: encoding, creating the temporary file, and creating
        // the image folder. In the last one a plain file called kept occupies the name that
        // kept.svg would use for its images.
        int32_t status;
    } const cases[] = {
        {"the encoder fails", 289, nullptr, nullptr, -42},
        {"no temporary folder", 0, "/nonexistent/folder", nullptr, StatusFileCreate},
        {"image folder name taken", 0, nullptr, "kept", StatusFileCreate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Path("kept.svg");
        std::FILE* previous = std::fopen(target.c_str(), "wb");
        ASSERT_NE(previous, nullptr);
        // Known content that a successful or half-finished save would have replaced.
        std::fputs("previous", previous);
        std::fclose(previous);
        if (c.takenFolder) std::fclose(std::fopen(Path(c.takenFolder).c_str(), "wb"));
        FilterSaveRecord host = HostRecord(c.format);
        // Only the embedding case is meant to reach this callback; the linked cases expect
        // StatusFileCreate, so a -42 there would be reported as a mismatch.
        host.saveImageToMemory = FailingSave;
        const char* tmpdir = std::getenv("TMPDIR");
        const std::string savedTmpdir = tmpdir ? tmpdir : "";
        if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1);
        EXPECT_EQ(Save(target, c.format, &host), c.status);
        if (c.tmpdir && tmpdir) setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else if (c.tmpdir) unsetenv("TMPDIR");
        EXPECT_EQ(ReadFile(target), "previous");
        std::string listing;
        writer_test::RunCommand("ls -A '" + folder + "'", &listing);
        // The listing is compared in full, so a leftover temporary document or image folder fails
        // the case even when the target itself is intact.
        EXPECT_EQ(listing, c.takenFolder ? "kept\nkept.svg\n" : "kept.svg\n");
        // The star stands outside the quotes so that the shell expands it. This clears the folder
        // for the next row, whose listing would otherwise contain the file named kept.
        writer_test::RunCommand("rm -f '" + folder + "'/kept*", &listing);
    }
}

TEST_F(SaveTest, FileNamesAndTheirFolders) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    // The status is kept in a variable and checked after the working directory is back, so that a
    // failure does not leave the process in the scratch folder.
    int32_t bare = Save("bare.svg");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(bare, 1);
    EXPECT_FALSE(ReadFile(Path("bare.svg")).empty());

    EXPECT_EQ(Save(Path("missing/folder.svg")), StatusFileCreate);
    EXPECT_EQ(Save(""), StatusFileCreate);

    // 263 units fit with the terminator; one more would be cut and write
    // to another file, so it is refused.
    std::string longest = folder + "/" + std::string(263 - folder.size() - 1 - 4, 'n') + ".svg";
    ASSERT_EQ(longest.size(), 263u);
    EXPECT_EQ(Save(longest), 1);
    std::string tooLong = folder + "/" + std::string(264 - folder.size() - 1 - 4, 'n') + ".svg";
    EXPECT_EQ(Save(tooLong), StatusFileCreate);
    // The name a silent cut would produce, ending in ".sv". No file may exist under it.
    std::string cut = tooLong.substr(0, 263);
    struct stat info;
    EXPECT_NE(stat(cut.c_str(), &info), 0);
}

TEST_F(SaveTest, NumbersStayCLocaleUnderACommaLocale) {
    ASSERT_EQ(AddRect(drawing.get(), Point(0.5, -0.25), Point(10.75, -20.5), NoPen(), SolidBrush(0)), 1);
    if (!svgflt_test::UseCommaLocale()) GTEST_SKIP() << svgflt_test::kNoCommaLocale;
    // The comma locale is active just for the save and is reset before the assertions. Had the
    // writer formatted through the locale, 10.25 would appear as 10,25.
    int32_t status = Save(Path("locale.svg"));
    svgflt_test::UseCLocale();
    ASSERT_EQ(status, 1);
    std::string text = ReadFile(Path("locale.svg"));
    // The values follow from the corners: 10.75 - 0.5 = 10.25 and 20.5 - 0.25 = 20.25.
    EXPECT_NE(text.find("<rect x=\"0.5\" y=\"0\" width=\"10.25\" height=\"20.25\" "), std::string::npos) << text;
}

TEST_F(SaveTest, TheRootHasTheSizeOfTheMappedDrawing) {
    struct Case {
        VectorPoint a, b;
        const char* size;
        const char* rect;
    };
    // A left edge below zero is shifted to 0, so -50 to 50 gives a width of 100. One above zero
    // stays, so 50 to 150 gives a root of 150 with the rectangle at x 50. Large drawings shrink to
    // 870: 870 / 2000 = 0.435, and 1000 * 0.435 = 435.
    const Case cases[] = {
        {Point(0, 0), Point(100, -80), "width=\"100\" height=\"80\"", "x=\"0\" y=\"0\" width=\"100\" height=\"80\""},
        {Point(-50, 10), Point(50, -10), "width=\"100\" height=\"20\"", "x=\"0\" y=\"0\" width=\"100\" height=\"20\""},
        {Point(50, 0), Point(150, -10), "width=\"150\" height=\"10\"", "x=\"50\" y=\"0\" width=\"100\" height=\"10\""},
        {Point(0, 0), Point(2000, -1000), "width=\"870\" height=\"435\"",
         "x=\"0\" y=\"0\" width=\"870\" height=\"435\""},
    };
    for (const Case& c : cases) {
        // A drawing of its own for each case; in the fixture's drawing the rectangles would pile
        // up and widen the extent.
        ScopedDrawing one;
        ASSERT_EQ(AddRect(one.get(), c.a, c.b, NoPen(), SolidBrush(0)), 1);
        FilterSaveRecord host = HostRecord(0);
        std::u16string path = Utf16(Path("size.svg"));
        ASSERT_EQ(SaveDrawing(one.get(), path.c_str(), 0, &host, 96), 1);
        std::string text = ReadFile(Path("size.svg"));
        EXPECT_NE(text.find(std::string("xmlns:xlink=\"http://www.w3.org/1999/xlink\" ") + c.size + " >"),
                  std::string::npos)
            << c.size;
        EXPECT_NE(text.find(std::string("<rect ") + c.rect), std::string::npos) << c.rect;
    }
}

TEST_F(SaveTest, RunningOutOfMemoryNeverReportsALostDocumentAsSaved) {
    ASSERT_EQ(AddRect(drawing.get(), Point(0, 0), Point(10, -10), SolidPen(0), SolidBrush(0)), 1);
    ASSERT_EQ(AddText(drawing.get(), Point(0, 0), std::u16string(3000, u'x'), 10, u"Arial", 0, SolidBrush(0)), 1);
    ASSERT_EQ(AddRaster(drawing.get(), Point(0, 0), Point(20, -10), 2, 2), 1);
    // The reference document is saved before any allocation is made to fail. Embedding matters:
    // linked images would put the document's name into their paths, and full.svg and partial.svg
    // could not be equal.
    ASSERT_EQ(Save(Path("full.svg"), 289), 1);
    const std::string full = ReadFile(Path("full.svg"));
    svgflt_test::AllocationSweep sweep;
    sweep.call = [&] { return Save(Path("partial.svg"), 289); };
    // A save that answers 1 wrote the whole document.
    sweep.answers = {StatusSuccess, StatusNoMemory};
    sweep.check = [&](size_t, int32_t status) {
        if (status == StatusSuccess) {
            EXPECT_EQ(ReadFile(Path("partial.svg")), full);
        }
    };
    svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
}

TEST_F(SaveTest, FlushWritesExactlyTheTextEvenWhenTheTerminatorFindsNoRoom) {
    for (bool failGrowth : {false, true}) {
        OutputBuffer* buffer = CreateOutputBuffer();
        ASSERT_NE(buffer, nullptr);
        // Fills the buffer to its last byte, which leaves no room for a terminator. The different
        // last letter makes a lost or overwritten final byte visible.
        std::string text(kOutputInitialCapacity, 'q');
        text.back() = 'z';
        Append(buffer, text);
        ASSERT_EQ(buffer->free, 0u);
        std::u16string name = Utf16(Path("flush.svg"));
        buffer->file = BasaltOpenFile(name.c_str(), BASALT_O_RDWR | BASALT_O_CREAT | BASALT_O_TRUNC, 0x180);
        ASSERT_GE(buffer->file, 0);
        buffer->open = 1;
        // Makes the next allocation fail, so the flush cannot grow the buffer. It must still write
        // the complete text.
        if (failGrowth) BasaltFailAllocationAt(1);
        EXPECT_EQ(FlushOutput(buffer), 1);
        // Zero switches the injected failure off again, before anything else allocates.
        BasaltFailAllocationAt(0);
        // The flush also closes the file and resets both fields, so the release that follows has
        // no open file left to deal with.
        EXPECT_EQ(buffer->open, 0u);
        EXPECT_EQ(buffer->file, -1);
        ReleaseOutputBuffer(buffer);
        EXPECT_EQ(ReadFile(Path("flush.svg")), text) << failGrowth;
    }
}

// Each required argument is left out in turn, and the null host record comes along in both calls
// without changing the answer.
TEST(SaveEntry, NeedsADrawingAndAName) {
    EXPECT_EQ(WriteSvgDocument(nullptr, u"x.svg", 0, nullptr), StatusMissingArgument);
    ScopedDrawing drawing;
    EXPECT_EQ(WriteSvgDocument(drawing.get(), nullptr, 0, nullptr), StatusMissingArgument);
}

}  // namespace
