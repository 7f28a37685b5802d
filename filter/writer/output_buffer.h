// The writer's output text: one growable byte buffer that receives the whole
// document and is written to the file in a single write at the end, with the
// small formatting operations every element is written from.
#ifndef SVGFLT_WRITER_OUTPUT_BUFFER_H
#define SVGFLT_WRITER_OUTPUT_BUFFER_H

#include "basalt.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace svgflt_writer {

constexpr uint32_t kOutputInitialCapacity = 1024;
constexpr uint32_t kOutputGrowStep = 500;
// UTF-16 units the buffer keeps of the output path, its terminator included.
constexpr uint32_t kOutputPathUnits = 264;
// Tracking kind under which the buffer object is announced to Basalt.
constexpr uint32_t kOutputTrackKind = 4;

constexpr int32_t kStatusBufferInvalid = -30;

struct OutputBuffer {
    char* data = nullptr;
    uint32_t capacity = 0;
    uint32_t free = 0;
    uint32_t length = 0;
    uint32_t growStep = kOutputGrowStep;
    uint32_t valid = 0;
    int32_t depth = 0;
    uint32_t indent = 1;
    uint32_t flags[3] = {0, 0, 0};
    uint32_t open = 0;
    BasaltFile file = -1;
    char16_t path[kOutputPathUnits] = {};
    // Set when a growth failed and text was dropped: the document is
    // incomplete, and the save must not report success.
    uint32_t overflowed = 0;
};

// Creates the buffer object (tracked by Basalt) with its first block; null
// when the object itself cannot be made. A buffer whose first block failed
// comes back with valid 0.
OutputBuffer* CreateOutputBuffer();
void ReleaseOutputBuffer(OutputBuffer* buffer);
// Empties the text without releasing the block.
void ResetOutputBuffer(OutputBuffer* buffer);

int32_t AppendBytes(OutputBuffer* buffer, const char* bytes, size_t count);
int32_t Append(OutputBuffer* buffer, std::string_view text);
int32_t AppendChar(OutputBuffer* buffer, char byte);
int32_t AppendInt(OutputBuffer* buffer, int32_t value);
int32_t AppendNumber(OutputBuffer* buffer, double value);
// Six decimals, as "%f".
int32_t AppendFixed(OutputBuffer* buffer, double value);
int32_t AppendColor(OutputBuffer* buffer, uint32_t bgr);
int32_t AppendQuotedInt(OutputBuffer* buffer, int32_t value);
int32_t AppendIntList(OutputBuffer* buffer, const uint32_t* values, uint32_t count);
int32_t AppendNumberList(OutputBuffer* buffer, const double* values, uint32_t count);
int32_t AppendXY(OutputBuffer* buffer, double x, double y);
int32_t AppendSize(OutputBuffer* buffer, double width, double height);
// name="value" followed by a space; the value as it stands.
int32_t AppendAttribute(OutputBuffer* buffer, std::string_view name, std::string_view value);
int32_t AppendLineEnd(OutputBuffer* buffer);
int32_t Indent(OutputBuffer* buffer);

// UTF-16 text made safe for XML content or a double-quoted attribute value:
// "&", "<", ">" (and in attributes the double quote) as entity references,
// everything outside printable ASCII as a numeric character reference, so
// the document stays plain ASCII whatever its declared encoding.
int32_t AppendEscapedText(OutputBuffer* buffer, const char16_t* text, bool attribute);

struct WriterRect {
    double x, y, width, height;
};
// What only the document's root says: its size in pixels.
struct RootSize {
    double width, height;
};
// An svg start tag with version and namespace, and with the rectangle's
// position and size when one is given. The root also declares the xlink
// namespace, which image and use references need to be well-formed, and the
// document's size, without which some renderers refuse it.
int32_t WriteSvgStart(OutputBuffer* buffer, double version, const WriterRect* rect, const RootSize* root = nullptr);
int32_t WriteSvgEnd(OutputBuffer* buffer);
int32_t WriteDefsStart(OutputBuffer* buffer);
int32_t WriteDefsEnd(OutputBuffer* buffer);
// Ends an element opened with WriteElementStart-like code: depth - 1, a line
// end, indentation and the end tag.
int32_t WriteEndTag(OutputBuffer* buffer, std::string_view name);

// The numbers as the C formats write them, whatever locale the process has
// set: "%d", "%g" and "%f". The text goes into out (at least 32 bytes) and
// its length is answered.
size_t FormatInt(int32_t value, char* out);
size_t FormatNumber(double value, char* out);
size_t FormatFixed(double value, char* out);
constexpr size_t kNumberTextSize = 352;

}  // namespace svgflt_writer

#endif
