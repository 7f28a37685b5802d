// Format detection: a cheap textual test of the first bytes. An XML
// declaration, an SVG document type declaration or an svg start tag is
// taken once a byte-order mark, white space, comments and processing
// instructions in front of it are passed over; HTML and annotation files
// that merely start like XML are turned away.
#include "host/detect.h"

#include "svgflt/svgflt.h"

#include <cstring>

namespace {

constexpr uint32_t kProbeSize = 70;
// How much text in front of the document's first markup is followed through
// comments and processing instructions. A prelude longer than this is not
// judged and the file is refused.
constexpr uint32_t kHeadSize = 4096;
constexpr uint32_t kMarkerWindowSize = 256;
constexpr uint32_t kUtf8MarkSize = 3;

constexpr char kXmlDeclaration[] = "<?xml";
constexpr char kHtmlTag[] = "<html>";
constexpr char kAnnotationsTag[] = "<Annotations>";
constexpr char kSvgDoctype[] = "<!DOCTYPE svg";
constexpr char kSvgTag[] = "<svg";
constexpr char kAnnotationMarker[] = "VELT XML Annotation File";
constexpr char kCommentStart[] = "<!--";
constexpr char kCommentEnd[] = "-->";
constexpr char kPiStart[] = "<?";
constexpr char kPiEnd[] = "?>";

// Text as the detector reads it: 8-bit bytes, UTF-16 narrowed to the low
// byte of each code unit.
struct Text {
    const uint8_t* bytes;
    size_t size;
};

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Searches a buffer as text: up to its first NUL byte or its end.
bool ContainsText(Text text, const char* needle) {
    size_t textLength = 0;
    while (textLength < text.size && text.bytes[textLength] != 0) ++textLength;
    size_t needleLength = std::strlen(needle);
    if (needleLength > textLength) return false;
    for (size_t at = 0; at + needleLength <= textLength; ++at) {
        if (BasaltCompareMemory(text.bytes + at, needle, needleLength) == 0) return true;
    }
    return false;
}

bool HasTextAt(Text text, size_t offset, const char* needle) {
    size_t length = std::strlen(needle);
    return offset + length <= text.size && BasaltCompareMemory(text.bytes + offset, needle, length) == 0;
}

// The offset just past the first needle at or after from, or 0 when there
// is none.
size_t PastNext(Text text, size_t from, const char* needle) {
    size_t length = std::strlen(needle);
    for (size_t at = from; at + length <= text.size; ++at) {
        if (BasaltCompareMemory(text.bytes + at, needle, length) == 0) return at + length;
    }
    return 0;
}

// The prelude ends at a processing instruction whose target is "xml" in
// any case: the XML declaration, or a reserved target the reader refuses.
// xml-stylesheet and its like only share the first bytes and are passed over.
bool IsXmlTargetAt(Text text, size_t offset) {
    constexpr char kTarget[] = "xml";
    size_t at = offset + std::strlen(kPiStart);
    for (size_t i = 0; kTarget[i]; ++i, ++at) {
        if (at >= text.size) return false;
        uint8_t c = text.bytes[at];
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
        if (c != static_cast<uint8_t>(kTarget[i])) return false;
    }
    return at == text.size || IsBlank(text.bytes[at]) || text.bytes[at] == '?';
}

// Reads up to count bytes; answers how many arrived.
size_t ReadUpTo(BasaltFile file, uint8_t* buffer, size_t count) {
    size_t received = 0;
    while (received < count) {
        int64_t got = BasaltReadFile(file, buffer + received, static_cast<uint32_t>(count - received));
        if (got <= 0) break;
        received += static_cast<size_t>(got);
    }
    return received;
}

// The head of the file as text; answers -7 when not even the two bytes of
// the mark can be read. A UTF-16 head starts after its mark.
int32_t ReadHead(BasaltFile file, uint8_t (&head)[kHeadSize], Text* text, bool* utf16) {
    uint8_t mark[2];
    if (ReadUpTo(file, mark, sizeof(mark)) != sizeof(mark)) return StatusFileRead;
    bool littleEndian = mark[0] == 0xFF && mark[1] == 0xFE;
    bool bigEndian = mark[0] == 0xFE && mark[1] == 0xFF;
    *utf16 = littleEndian || bigEndian;
    if (*utf16) {
        uint8_t units[2 * kHeadSize];
        size_t count = ReadUpTo(file, units, sizeof(units)) / 2;
        // Only the low byte of each code unit is kept.
        size_t lowByte = littleEndian ? 0 : 1;
        for (size_t i = 0; i < count; ++i) head[i] = units[2 * i + lowByte];
        *text = Text{head, count};
        return StatusSuccess;
    }
    BasaltSeekFile(file, 0, 0);
    *text = Text{head, ReadUpTo(file, head, kHeadSize)};
    return StatusSuccess;
}

// Where the document's first markup that decides begins: past a UTF-8
// byte-order mark, white space, comments and processing instructions other
// than the XML declaration. False when the head ends inside that prelude.
bool SkipPrelude(Text text, bool utf16, size_t* start, bool* utf8Mark) {
    size_t at = 0;
    *utf8Mark = !utf16 && HasTextAt(text, 0, "\xEF\xBB\xBF");
    if (*utf8Mark) at = kUtf8MarkSize;
    while (true) {
        while (at < text.size && IsBlank(text.bytes[at])) ++at;
        const char* end = nullptr;
        if (HasTextAt(text, at, kCommentStart)) {
            end = kCommentEnd;
            at += std::strlen(kCommentStart);
        } else if (HasTextAt(text, at, kPiStart) && !IsXmlTargetAt(text, at)) {
            end = kPiEnd;
            at += std::strlen(kPiStart);
        } else {
            *start = at;
            return true;
        }
        at = PastNext(text, at, end);
        if (at == 0) return false;
    }
}

bool IsSvgDoctypeAt(Text text, size_t offset) {
    if (!HasTextAt(text, offset, kSvgDoctype)) return false;
    size_t after = offset + std::strlen(kSvgDoctype);
    if (after >= text.size) return false;
    uint8_t next = text.bytes[after];
    return IsBlank(next) || next == '[' || next == '>';
}

// The decision on the probe, the text from where the prelude ends (the
// first 70 characters, or fewer when the file ends sooner); sets skip to 3
// when the reader has to start three bytes in.
int32_t JudgeProbe(Text head, size_t start, bool utf8Mark, uint32_t* skip) {
    Text probe{head.bytes + start, head.size - start < kProbeSize ? head.size - start : kProbeSize};
    const bool refusedAsXml = ContainsText(probe, kHtmlTag) || ContainsText(probe, kAnnotationsTag);
    const uint32_t markSkip = utf8Mark ? kUtf8MarkSize : 0;
    if (!refusedAsXml) {
        if (HasTextAt(probe, 0, kXmlDeclaration)) {
            *skip = markSkip;
            return StatusSuccess;
        }
        // Any three bytes before the declaration at the very start are
        // passed over unexamined.
        if (start == 0 && HasTextAt(probe, 3, kXmlDeclaration)) {
            *skip = 3;
            return StatusSuccess;
        }
    }
    *skip = markSkip;
    if (IsSvgDoctypeAt(probe, 0) || HasTextAt(probe, 0, kSvgTag)) return StatusSuccess;
    return StatusBadFormat;
}

}  // namespace

int32_t DetectSvg(BasaltFile file) {
    int64_t entry = BasaltSeekFile(file, 0, 1);
    if (entry < 0) return StatusFileRead;

    uint8_t head[kHeadSize];
    Text text{};
    bool utf16 = false;
    int32_t status = ReadHead(file, head, &text, &utf16);
    if (status != StatusSuccess) return status;

    uint32_t skip = 0;
    size_t start = 0;
    bool utf8Mark = false;
    status = SkipPrelude(text, utf16, &start, &utf8Mark) ? JudgeProbe(text, start, utf8Mark, &skip)
                                                         : StatusBadFormat;

    // The marker is looked for in the first 256 bytes, or in all a shorter
    // file holds.
    uint8_t window[kMarkerWindowSize];
    BasaltSeekFile(file, 0, 0);
    size_t windowSize = ReadUpTo(file, window, kMarkerWindowSize);
    if (ContainsText(Text{window, windowSize}, kAnnotationMarker)) status = StatusBadFormat;

    BasaltSeekFile(file, entry, 0);
    if (status == StatusSuccess && skip > 0) BasaltSeekFile(file, skip, 1);
    return status;
}
