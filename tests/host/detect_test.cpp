/*
 * Checks which opening bytes make DetectSvg accept a file and where it leaves the file position.
 * Each labelled byte string in a table goes into a temporary file, is opened through the Basalt
 * calls and judged, and the position is then read back, since the reader that follows goes on from
 * there. Helpers pad the text or recode it as UTF-16, so that one SVG snippet can serve many
 * cases. A second test enters with the position away from the start and expects to find it there
 * again.
 */
#include "host/detect.h"

#include "svgflt/svgflt.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Fills up with blanks to reach size, so a 5-byte "<svg>" becomes 300 bytes; text that is already
// longer is returned whole, never cut.
std::string Padded(std::string text, size_t size = 300) {
    if (text.size() < size) text += std::string(size - text.size(), ' ');
    return text;
}

// The low bytes of text as UTF-16 in either byte order, after the mark.
std::string Utf16Bytes(const std::string& text, bool littleEndian) {
    std::string out = littleEndian ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
    // Each char gets a zero high byte, which is right for ASCII text only. 200 characters become
    // 402 bytes with the mark, so the padding in the UTF-16 cases counts characters, not bytes.
    for (char c : text) {
        if (littleEndian) out += c, out += '\0';
        else out += '\0', out += c;
    }
    return out;
}

// Owns a file on disk for the length of a scope. The bytes are written and the descriptor closed
// before Open is called, so the code under test gets a handle of its own.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        // mkstemp writes the chosen name over the X's, so this must be a writable array, and path_
        // can be set only after the call.
        char name[] = "/tmp/svgflt-detect-XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    // The caller must close the handle; the destructor only removes the file.
    BasaltFile Open() const {
        std::u16string name = svgflt_test::Utf16(path_);
        return BasaltOpenFile(name.c_str(), BASALT_O_BINARY, BASALT_S_IREAD);
    }

private:
    std::string path_;
};

struct DetectCase {
    const char* label;
    std::string bytes;
    int32_t status;
    // A position of -1 leaves the check out, as for files too short to be read.
    int64_t position;  // after detection, when the status is 1 or -9
};

// Where three bytes stand before the markup, the expected position is 3, so the reader starts
// behind them; a UTF-16 mark is left in place and the position stays 0.
TEST(DetectSvg, JudgesTheFirstBytes) {
    // This tag is 40 bytes long, hence the 41 of the self-closed document in the table.
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    const std::string xml = "<?xml version=\"1.0\"?>";
    const std::string bom = "\xEF\xBB\xBF";
    // 5 + 100 + 4 = 109 bytes, so the svg tag after it lies well behind the first bytes.
    const std::string comment = "<!-- " + std::string(100, 'c') + " -->";
    const DetectCase cases[] = {
        {"svg start tag", Padded(svg), StatusSuccess, 0},
        {"xml declaration", Padded(xml + svg), StatusSuccess, 0},
        {"utf-8 byte-order mark", Padded(bom + xml + svg), StatusSuccess, 3},
        {"any three bytes before the declaration", Padded("abc" + xml + svg), StatusSuccess, 3},
        {"doctype first", Padded("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">" + svg), StatusSuccess, 0},
        {"doctype with an internal subset", Padded("<!DOCTYPE svg [<!ENTITY a \"b\">]>" + svg), StatusSuccess, 0},
        {"doctype with a system identifier", Padded("<!DOCTYPE svg SYSTEM \"svg11.dtd\">" + svg), StatusSuccess, 0},
        {"doctype of another name", Padded("<!DOCTYPE svgx>" + svg), StatusBadFormat, 0},
        {"utf-16 little-endian", Utf16Bytes(Padded(xml + svg, 200), true), StatusSuccess, 0},
        {"utf-16 big-endian", Utf16Bytes(Padded(xml + svg, 200), false), StatusSuccess, 0},
        // What comes before the first markup is passed over.
        {"byte-order mark before svg", Padded(bom + svg), StatusSuccess, 3},
        {"line break and blanks before svg", Padded("\n  \t" + svg), StatusSuccess, 0},
        {"comment longer than the probe", Padded(comment + "\n" + svg), StatusSuccess, 0},
        {"mark, comment and stylesheet", Padded(bom + "<!--a-->\n<?xml-stylesheet href=\"a.css\"?>" + svg),
         StatusSuccess, 3},
        {"comment before the doctype", Padded("<!-- a --><!DOCTYPE svg [ ]>" + svg), StatusSuccess, 0},
        {"utf-16 comment first", Utf16Bytes(Padded(comment + svg, 200), true), StatusSuccess, 0},
        {"comment that never ends", Padded("<!-- " + svg), StatusBadFormat, 0},
        {"prelude longer than the head", Padded("<!--" + std::string(5000, 'c') + "-->" + svg, 5200),
         StatusBadFormat, 0},
        // Files shorter than the probe are judged by what they hold.
        {"complete document of 41 bytes", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", StatusSuccess, 0},
        {"short utf-16 document", Utf16Bytes("<svg/>", true), StatusSuccess, 0},
        {"40 blanks", std::string(40, ' '), StatusBadFormat, 0},
        {"one byte", "<", StatusFileRead, -1},
        {"empty", "", StatusFileRead, -1},
        // HTML and annotation files stay refused.
        {"capital declaration", Padded("<?XML version=\"1.0\"?>" + svg), StatusBadFormat, 0},
        {"capital svg", Padded("<SVG>"), StatusBadFormat, 0},
        {"html inside the probe", Padded(xml + "<html><body>" + svg), StatusBadFormat, 0},
        {"comment before html", Padded("<!-- page -->\n<html><body>" + svg), StatusBadFormat, 0},
        {"comment before a declaration and html", Padded("<!-- a -->" + xml + "<html>" + svg), StatusBadFormat, 0},
        {"annotations inside the probe", Padded(xml + "<Annotations>"), StatusBadFormat, 0},
        {"html past the probe", Padded(xml + std::string(60, ' ') + "<html>"), StatusSuccess, 0},
        {"annotation marker in the window", Padded(svg + "<!-- VELT XML Annotation File -->"), StatusBadFormat, 0},
        {"annotation marker in a short file", svg + "<!-- VELT XML Annotation File -->", StatusBadFormat, 0},
        {"annotation marker past the window", Padded(Padded(svg, 300) + "<!-- VELT XML Annotation File -->", 400),
         StatusSuccess, 0},
        {"small file judged by its probe", Padded(svg, 100), StatusSuccess, 0},
        {"plain text", Padded("hello world"), StatusBadFormat, 0},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempFile temp(c.bytes);
        BasaltFile file = temp.Open();
        // A failed ASSERT leaves the whole test, so the cases after it do not run.
        ASSERT_NE(file, -1);
        EXPECT_EQ(DetectSvg(file), c.status);
        if (c.position >= 0) {
            // Moving by 0 from the current position changes nothing and returns where the file
            // stands.
            EXPECT_EQ(BasaltSeekFile(file, 0, 1), c.position);
        }
        BasaltCloseFile(file);
    }
}

TEST(DetectSvg, RestoresTheEntryPosition) {
    TempFile temp(Padded("<svg>"));
    BasaltFile file = temp.Open();
    ASSERT_NE(file, -1);
    // The probe is always read from the start, but the reader goes on from
    // wherever the caller stood.
    ASSERT_EQ(BasaltSeekFile(file, 10, 0), 10);
    // Offset 10 lies in the blanks after the 5-byte tag, and blanks alone are refused, so success
    // here means the start of the file was read.
    EXPECT_EQ(DetectSvg(file), StatusSuccess);
    EXPECT_EQ(BasaltSeekFile(file, 0, 1), 10);
    BasaltCloseFile(file);
}

}  // namespace
