// Format detection: a cheap textual test of the first bytes. An XML
// declaration, an SVG document type declaration or an svg start tag at the
// very start is taken; HTML and annotation files that merely start like XML
// are turned away.
#include "host/detect.h"

#include "svgflt/svgflt.h"

#include <cstring>

namespace {

constexpr uint32_t kProbeSize = 70;
constexpr uint32_t kUtf16ProbeBytes = 2 * kProbeSize;
constexpr uint32_t kMarkerWindowSize = 256;

constexpr char kXmlDeclaration[] = "<?xml";
constexpr char kHtmlTag[] = "<html>";
constexpr char kAnnotationsTag[] = "<Annotations>";
constexpr char kSvgDoctype[] = "<!DOCTYPE svg PUBLIC";
constexpr char kSvgTag[] = "<svg";
constexpr char kAnnotationMarker[] = "VELT XML Annotation File";

// Searches a buffer as text: up to its first NUL byte or its end.
bool ContainsText(const uint8_t* buffer, size_t size, const char* needle) {
    size_t textLength = 0;
    while (textLength < size && buffer[textLength] != 0) ++textLength;
    size_t needleLength = std::strlen(needle);
    if (needleLength > textLength) return false;
    for (size_t at = 0; at + needleLength <= textLength; ++at) {
        if (BasaltCompareMemory(buffer + at, needle, needleLength) == 0) return true;
    }
    return false;
}

bool HasTextAt(const uint8_t* buffer, size_t size, size_t offset, const char* text) {
    size_t length = std::strlen(text);
    return offset + length <= size && BasaltCompareMemory(buffer + offset, text, length) == 0;
}

bool ReadExactly(BasaltFile file, uint8_t* buffer, uint32_t count) {
    return BasaltReadFile(file, buffer, count) == static_cast<int64_t>(count);
}

// Fills the probe; answers -7 when the file is too short.
int32_t ReadProbe(BasaltFile file, uint8_t (&probe)[kProbeSize]) {
    uint8_t mark[2];
    if (!ReadExactly(file, mark, 2)) return StatusFileRead;
    bool littleEndian = mark[0] == 0xFF && mark[1] == 0xFE;
    bool bigEndian = mark[0] == 0xFE && mark[1] == 0xFF;
    if (littleEndian || bigEndian) {
        uint8_t units[kUtf16ProbeBytes];
        if (!ReadExactly(file, units, kUtf16ProbeBytes)) return StatusFileRead;
        // Only the low byte of each code unit is kept.
        size_t lowByte = littleEndian ? 0 : 1;
        for (uint32_t i = 0; i < kProbeSize; ++i) probe[i] = units[2 * i + lowByte];
        return StatusSuccess;
    }
    BasaltSeekFile(file, 0, 0);
    if (!ReadExactly(file, probe, kProbeSize)) return StatusFileRead;
    return StatusSuccess;
}

// The decision on the probe alone; sets skip to 3 when the declaration
// follows a three-byte prefix.
int32_t JudgeProbe(const uint8_t (&probe)[kProbeSize], uint32_t* skip) {
    bool refusedAsXml = ContainsText(probe, kProbeSize, kHtmlTag) || ContainsText(probe, kProbeSize, kAnnotationsTag);
    if (!refusedAsXml) {
        if (HasTextAt(probe, kProbeSize, 0, kXmlDeclaration)) return StatusSuccess;
        if (HasTextAt(probe, kProbeSize, 3, kXmlDeclaration)) {
            *skip = 3;
            return StatusSuccess;
        }
    }
    if (HasTextAt(probe, kProbeSize, 0, kSvgDoctype)) return StatusSuccess;
    if (HasTextAt(probe, kProbeSize, 0, kSvgTag)) return StatusSuccess;
    return StatusBadFormat;
}

}  // namespace

int32_t DetectSvg(BasaltFile file) {
    int64_t entry = BasaltSeekFile(file, 0, 1);
    if (entry < 0) return StatusFileRead;

    uint8_t probe[kProbeSize];
    int32_t status = ReadProbe(file, probe);
    if (status != StatusSuccess) return status;

    uint32_t skip = 0;
    status = JudgeProbe(probe, &skip);

    // A file too short to fill the marker window cannot carry the marker
    // there; it is judged by the probe alone, so small documents load.
    uint8_t window[kMarkerWindowSize];
    BasaltSeekFile(file, 0, 0);
    if (ReadExactly(file, window, kMarkerWindowSize) && ContainsText(window, kMarkerWindowSize, kAnnotationMarker))
        status = StatusBadFormat;

    BasaltSeekFile(file, entry, 0);
    if (status == StatusSuccess && skip == 3) BasaltSeekFile(file, 3, 1);
    return status;
}
