// UTF-8 text into the UTF-16 fields and buffers of the drawing records.
#include "builder/builder.h"

#include "basalt.h"

#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at text[0] and its length in bytes; invalid or cut
// sequences give U+FFFD over one byte.
char32_t DecodeOne(const unsigned char* text, size_t remaining, size_t* length) {
    const unsigned char lead = text[0];
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    *length = 1;
    if (n == 0 || n > remaining) return lead < 0x80 ? lead : kReplacement;
    char32_t code = n == 1 ? lead : (lead & (0x7F >> n));
    for (size_t i = 1; i < n; ++i) {
        if ((text[i] & 0xC0) != 0x80) return kReplacement;
        code = (code << 6) | (text[i] & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[n] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return kReplacement;
    *length = n;
    return code;
}

// Writes the UTF-16 units of text into out (when given) and answers their
// number, stopping before capacity units.
size_t Convert(const char* text, size_t length, char16_t* out, size_t capacity) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t units = 0;
    for (size_t i = 0; i < length;) {
        size_t used = 1;
        const char32_t code = DecodeOne(bytes + i, length - i, &used);
        const size_t needed = code >= 0x10000 ? 2 : 1;
        if (units + needed > capacity) break;
        if (out) {
            if (needed == 2) {
                out[units] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                out[units + 1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                out[units] = static_cast<char16_t>(code);
            }
        }
        units += needed;
        i += used;
    }
    return units;
}

}  // namespace

char16_t* NewUtf16(const char* text, size_t length) {
    if (!text) length = 0;
    const size_t units = Convert(text, length, nullptr, static_cast<size_t>(-1));
    auto* buffer = static_cast<char16_t*>(BASALT_ALLOC(units + 1, sizeof(char16_t)));
    if (!buffer) return nullptr;
    Convert(text, length, buffer, units);
    buffer[units] = 0;
    return buffer;
}

void CopyUtf16(const char* text, size_t length, char16_t* field, size_t capacity) {
    if (capacity == 0) return;
    const size_t units = text ? Convert(text, length, field, capacity - 1) : 0;
    field[units] = 0;
}

size_t Utf8CharLength(const char* text, size_t remaining) {
    if (remaining == 0) return 0;
    size_t length = 1;
    DecodeOne(reinterpret_cast<const unsigned char*>(text), remaining, &length);
    return length;
}
