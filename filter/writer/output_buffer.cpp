/*
 * Builds the document's text in one growing byte block, from raw bytes up to whole start and end
 * tags. Numbers, colours and escaped text are first formatted into small stack arrays, and every
 * write ends in AppendBytes, which asks Reserve for room before it copies. Dropped text does not
 * show in the append results, so the buffer's valid and overflowed fields are what tell a complete
 * document from a damaged one. The tag writers share depth with Indent: a start raises it, an end
 * lowers it, and the two must be paired.
 */
#include "writer/output_buffer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace svgflt_writer {
namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
constexpr std::string_view kLineEnd = "\r\n";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Makes room for count more bytes, growing in whole steps: as many as the
// text needs, in one reallocation.
bool Reserve(OutputBuffer* buffer, size_t count) {
    // The counts satisfy capacity = length + free throughout. With 10 bytes free and 600 wanted,
    // the deficit is 590, which takes two steps of 500: a capacity of 1024 becomes 2024 and free
    // becomes 1010.
    if (!buffer->valid) return false;
    if (count <= buffer->free) return true;
    size_t deficit = count - buffer->free;
    size_t steps = (deficit + buffer->growStep - 1) / buffer->growStep;
    size_t grown = buffer->capacity + steps * buffer->growStep;
    // The sizes are kept in 32 bits, so growth past UINT32_MAX is treated like a failed
    // allocation.
    void* block = grown > UINT32_MAX ? nullptr : BASALT_REALLOC(buffer->data, grown);
    if (!block) {
        // data and capacity still describe the old block here. Later, shorter appends may fit and
        // succeed, so the flag has to stay set until ResetOutputBuffer.
        buffer->overflowed = 1;
        return false;
    }
    buffer->data = static_cast<char*>(block);
    buffer->free += static_cast<uint32_t>(grown - buffer->capacity);
    buffer->capacity = static_cast<uint32_t>(grown);
    return true;
}

// The space after the closing quote lets the next attribute follow directly.
int32_t AppendQuotedNumber(OutputBuffer* buffer, double value) {
    AppendChar(buffer, '"');
    AppendNumber(buffer, value);
    return Append(buffer, "\" ");
}

size_t FormatFloat(double value, std::chars_format format, char* out) {
    // A coordinate that is not a number would make the document unreadable.
    if (!std::isfinite(value)) value = 0;
    // The longest fixed result, the largest double, takes a sign, 309 digits, the point and six
    // decimals: 317 characters. That fits, so the conversion's error code needs no check.
    auto result = std::to_chars(out, out + kNumberTextSize - 1, value, format, 6);
    *result.ptr = '\0';
    return static_cast<size_t>(result.ptr - out);
}

// One UTF-16 code point starting at text[i]; advances i. A lone surrogate
// reads as the replacement character.
uint32_t NextCodePoint(const char16_t* text, size_t* i) {
    uint32_t unit = text[*i];
    ++*i;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // After a high surrogate at the end of the text this reads the terminator, which is no low
        // surrogate and is not consumed, so the caller's loop still stops there.
        uint32_t low = text[*i];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++*i;
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        return 0xFFFD;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return 0xFFFD;
    return unit;
}

// The digits come out lowest first and are copied back in reverse: 0xE9 becomes "&#xE9;".
void AppendCharacterReference(OutputBuffer* buffer, uint32_t codePoint) {
    char text[16];
    size_t n = 0;
    text[n++] = '&';
    text[n++] = '#';
    text[n++] = 'x';
    char digits[8];
    size_t count = 0;
    do {
        digits[count++] = kHexDigits[codePoint & 0xF];
        codePoint >>= 4;
    } while (codePoint);
    while (count) text[n++] = digits[--count];
    text[n++] = ';';
    AppendBytes(buffer, text, n);
}

}  // namespace

size_t FormatInt(int32_t value, char* out) {
    auto result = std::to_chars(out, out + 31, value);
    *result.ptr = '\0';
    return static_cast<size_t>(result.ptr - out);
}

size_t FormatNumber(double value, char* out) { return FormatFloat(value, std::chars_format::general, out); }
size_t FormatFixed(double value, char* out) { return FormatFloat(value, std::chars_format::fixed, out); }

OutputBuffer* CreateOutputBuffer() {
    auto* buffer = new (std::nothrow) OutputBuffer();
    if (!buffer) return nullptr;
    // Tracked before the first block is requested, so ReleaseOutputBuffer can untrack the object
    // whether or not that block was obtained.
    BASALT_TRACK(kOutputTrackKind, buffer);
    buffer->data = static_cast<char*>(BASALT_ALLOC_ZEROED(kOutputInitialCapacity, 1));
    if (buffer->data) {
        buffer->capacity = kOutputInitialCapacity;
        buffer->free = kOutputInitialCapacity;
        buffer->valid = 1;
    }
    return buffer;
}

void ReleaseOutputBuffer(OutputBuffer* buffer) {
    if (!buffer) return;
    BASALT_FREE(buffer->data);
    BASALT_UNTRACK(kOutputTrackKind, buffer);
    delete buffer;
}

// depth and valid keep their values; only the text, its counts and the overflow mark start afresh.
void ResetOutputBuffer(OutputBuffer* buffer) {
    buffer->free = buffer->capacity;
    buffer->length = 0;
    buffer->overflowed = 0;
}

// Answers 1 even when nothing was copied. bytes must not point into the buffer's own block, since
// Reserve may move it. No terminator is written; length alone marks the end.
int32_t AppendBytes(OutputBuffer* buffer, const char* bytes, size_t count) {
    if (count == 0 || !Reserve(buffer, count)) return 1;
    std::memcpy(buffer->data + buffer->length, bytes, count);
    buffer->length += static_cast<uint32_t>(count);
    buffer->free -= static_cast<uint32_t>(count);
    return 1;
}

int32_t Append(OutputBuffer* buffer, std::string_view text) { return AppendBytes(buffer, text.data(), text.size()); }

int32_t AppendChar(OutputBuffer* buffer, char byte) { return AppendBytes(buffer, &byte, 1); }

int32_t AppendInt(OutputBuffer* buffer, int32_t value) {
    char text[32];
    return AppendBytes(buffer, text, FormatInt(value, text));
}

int32_t AppendNumber(OutputBuffer* buffer, double value) {
    char text[kNumberTextSize];
    return AppendBytes(buffer, text, FormatNumber(value, text));
}

int32_t AppendFixed(OutputBuffer* buffer, double value) {
    char text[kNumberTextSize];
    return AppendBytes(buffer, text, FormatFixed(value, text));
}

// The lowest byte is red: 0x336699 is written as "#996633" with its quotes. The top byte is
// ignored. Unlike the other appends, this one reports an invalid buffer.
int32_t AppendColor(OutputBuffer* buffer, uint32_t bgr) {
    if (!buffer->valid) return kStatusBufferInvalid;
    const uint32_t channels[3] = {bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF};
    char text[10] = {'"', '#'};
    for (int i = 0; i < 3; ++i) {
        text[2 + 2 * i] = kHexDigits[channels[i] >> 4];
        text[3 + 2 * i] = kHexDigits[channels[i] & 0xF];
    }
    text[8] = '"';
    text[9] = ' ';
    return AppendBytes(buffer, text, sizeof text);
}

int32_t AppendQuotedInt(OutputBuffer* buffer, int32_t value) {
    AppendChar(buffer, '"');
    AppendInt(buffer, value);
    return Append(buffer, "\" ");
}

int32_t AppendIntList(OutputBuffer* buffer, const uint32_t* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (i) Append(buffer, ", ");
        AppendInt(buffer, static_cast<int32_t>(values[i]));
    }
    return 1;
}

int32_t AppendNumberList(OutputBuffer* buffer, const double* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (i) Append(buffer, ", ");
        AppendNumber(buffer, values[i]);
    }
    return 1;
}

int32_t AppendXY(OutputBuffer* buffer, double x, double y) {
    Append(buffer, "x=");
    AppendQuotedNumber(buffer, x);
    Append(buffer, "y=");
    return AppendQuotedNumber(buffer, y);
}

int32_t AppendSize(OutputBuffer* buffer, double width, double height) {
    Append(buffer, "width=");
    AppendQuotedNumber(buffer, width);
    Append(buffer, "height=");
    return AppendQuotedNumber(buffer, height);
}

int32_t AppendAttribute(OutputBuffer* buffer, std::string_view name, std::string_view value) {
    Append(buffer, name);
    Append(buffer, "=\"");
    Append(buffer, value);
    return Append(buffer, "\" ");
}

int32_t AppendLineEnd(OutputBuffer* buffer) { return Append(buffer, kLineEnd); }

// Writes one tab per level, and nothing when indentation is switched off.
int32_t Indent(OutputBuffer* buffer) {
    if (buffer->indent != 1) return 1;
    for (int32_t level = 0; level < buffer->depth; ++level) AppendChar(buffer, '\t');
    return 1;
}

int32_t AppendEscapedText(OutputBuffer* buffer, const char16_t* text, bool attribute) {
    if (!text) return 1;
    size_t i = 0;
    while (text[i]) {
        uint32_t c = NextCodePoint(text, &i);
        // The continue statements here go on with the while loop; a break falls to the tests
        // below, which is how a double quote in element content is written literally.
        switch (c) {
            case '&': Append(buffer, "&amp;"); continue;
            case '<': Append(buffer, "&lt;"); continue;
            case '>': Append(buffer, "&gt;"); continue;
            case '"':
                if (attribute) {
                    Append(buffer, "&quot;");
                    continue;
                }
                break;
            default: break;
        }
        // 0x7F matches neither branch and is dropped.
        if (c >= 0x20 && c < 0x7F) {
            AppendChar(buffer, static_cast<char>(c));
        } else if (c == '\t' || c == '\n' || c == '\r' || (c > 0x7F && c != 0xFFFE && c != 0xFFFF)) {
            // Line breaks and tabs are kept as references too: inside an
            // attribute a literal one would be read back as a space.
            AppendCharacterReference(buffer, c);
        }
        // Other control characters cannot appear in an XML document at all,
        // not even as references, and are left out.
    }
    return 1;
}

// root and rect each write width and height, and XML forbids a repeated attribute, so a caller
// gives at most one of them.
int32_t WriteSvgStart(OutputBuffer* buffer, double version, const WriterRect* rect, const RootSize* root) {
    Indent(buffer);
    Append(buffer, "<svg ");
    Append(buffer, "version=");
    AppendQuotedNumber(buffer, version);
    AppendAttribute(buffer, "xmlns", kSvgNamespace);
    if (root) {
        AppendAttribute(buffer, "xmlns:xlink", kXlinkNamespace);
        AppendSize(buffer, root->width, root->height);
    }
    if (rect) {
        AppendXY(buffer, rect->x, rect->y);
        AppendSize(buffer, rect->width, rect->height);
    }
    Append(buffer, ">");
    AppendLineEnd(buffer);
    ++buffer->depth;
    return 1;
}

int32_t WriteEndTag(OutputBuffer* buffer, std::string_view name) {
    // Lowered before Indent so that the end tag lines up with its start tag. The line end comes
    // first because the content before it may not have ended its own line.
    --buffer->depth;
    AppendLineEnd(buffer);
    Indent(buffer);
    Append(buffer, "</");
    Append(buffer, name);
    Append(buffer, ">");
    return AppendLineEnd(buffer);
}

int32_t WriteSvgEnd(OutputBuffer* buffer) { return WriteEndTag(buffer, "svg"); }

int32_t WriteDefsStart(OutputBuffer* buffer) {
    Indent(buffer);
    Append(buffer, "<defs>");
    AppendLineEnd(buffer);
    ++buffer->depth;
    return 1;
}

int32_t WriteDefsEnd(OutputBuffer* buffer) { return WriteEndTag(buffer, "defs"); }

}  // namespace svgflt_writer
