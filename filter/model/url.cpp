/*
 * Reads an image's link value and, when it carries base64 data, decodes that into a buffer the
 * image record owns; otherwise it stores reference text. The value is split at commas and
 * semicolons, and the word "base64" after the first token decides between the two. The reader
 * allocates a buffer large enough for the decoder, which then replaces the capacity in the size
 * field with the number of bytes written. The flag word shared with the caller lets the attribute
 * be read once per record.
 */
#include "model/url.h"

#include "basalt.h"
#include "model/context.h"
#include "model/payloads.h"
#include "model/values.h"
#include "svgflt/status.h"

namespace {

constexpr int8_t kNotBase64 = -1;

// Value of each byte in the base64 alphabet; "=" counts as 63.
struct Base64Table {
    int8_t value[256];
    constexpr Base64Table() : value() {
        for (int i = 0; i < 256; ++i) value[i] = kNotBase64;
        for (int i = 0; i < 26; ++i) {
            value['A' + i] = static_cast<int8_t>(i);
            value['a' + i] = static_cast<int8_t>(26 + i);
        }
        for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<int8_t>(52 + i);
        value[static_cast<unsigned char>('+')] = 62;
        value[static_cast<unsigned char>('/')] = 63;
        // Padding has a value so that it takes its place in a group instead of being skipped as a
        // foreign character; the decoder tests for "=" itself before it emits a byte.
        value[static_cast<unsigned char>('=')] = 63;
    }
};
constexpr Base64Table kBase64;

bool IsHrefSeparator(char c) { return c == ',' || c == ';'; }

struct Token {
    size_t begin;
    size_t end;
};

// The next token at or after position; false when none is left.
bool NextToken(std::string_view value, size_t position, Token* token) {
    while (position < value.size() && IsHrefSeparator(value[position])) ++position;
    // *token is left untouched when no token remains.
    if (position >= value.size()) return false;
    size_t end = position;
    while (end < value.size() && !IsHrefSeparator(value[end])) ++end;
    *token = Token{position, end};
    return true;
}

int32_t StoreReferenceText(ImageRecord* image, std::string_view text) {
    return StoreOwnedText(&image->referenceText, text);
}

}  // namespace

int32_t ReadHrefData(std::string_view value, ImageRecord* image, uint32_t* onceFlags) {
    if (!image || !onceFlags) return StatusMissingArgument;
    // The flag is raised before the value is examined, so a second attribute is refused even when
    // the first one failed.
    if (*onceFlags & kHrefOnceFlag) return StatusRepeatedAttribute;
    *onceFlags |= kHrefOnceFlag;

    Token first{};
    // An empty value, or one made of separators alone, is stored whole.
    if (!NextToken(value, 0, &first)) return StoreReferenceText(image, value);

    // The data is the token after the first "base64" token that follows the
    // first token. A "base64" token with nothing after it carries no data,
    // so the value is kept as a reference like any other.
    Token data{};
    bool haveData = false;
    Token token = first;
    // "data:image/png;base64,QUJD" gives the tokens "data:image/png", "base64" and "QUJD"; the
    // last one is the data.
    while (NextToken(value, token.end, &token)) {
        if (value.substr(token.begin, token.end - token.begin) != "base64") continue;
        haveData = NextToken(value, token.end, &data);
        break;
    }
    if (!haveData) return StoreReferenceText(image, value.substr(0, first.end));

    size_t length = data.end - data.begin;
    // Room for three bytes per started group of four characters, so that a
    // short unpadded tail keeps the bytes it completes.
    size_t capacity = (length + 3) / 4 * 3;
    // The decoder demands a capacity of at least the text length: 8 characters give 6 above and
    // are raised to 8, while 5 characters keep their 6.
    if (capacity < length) capacity = length;
    if (capacity > UINT32_MAX) return StatusNoMemory;
    BASALT_FREE(image->embeddedData);
    // Size and pointer are reset together, so a failed allocation leaves the record with no data
    // rather than a stale size.
    image->embeddedSize = 0;
    image->embeddedData = static_cast<uint8_t*>(BASALT_ALLOC_ZEROED(capacity, 1));
    if (!image->embeddedData) return StatusNoMemory;
    image->embeddedSize = static_cast<uint32_t>(capacity);
    int32_t status = DecodeBase64(value.data() + data.begin, length, image->embeddedData, &image->embeddedSize);
    if (status < StatusSuccess) {
        BASALT_FREE(image->embeddedData);
        image->embeddedData = nullptr;
        image->embeddedSize = 0;
    }
    return status;
}

int32_t DecodeBase64(const char* text, size_t length, uint8_t* output, uint32_t* sizeField) {
    if (!text || !output || !sizeField || *sizeField < length) return StatusMissingArgument;
    const uint32_t capacity = *sizeField;
    uint32_t written = 0;
    auto put = [&](uint32_t byte) {
        // The bound matters for very short texts: one character passes the capacity check with a
        // capacity of 1, yet its completed group yields three bytes.
        if (written < capacity) output[written++] = static_cast<uint8_t>(byte);
    };

    char group[4];
    int filled = 0;
    // Turns four 6-bit values into up to three bytes. "QUJD" has the values 16, 20, 9 and 3, which
    // give 65, 66 and 67; "QUI=" stops after 65 and 66. The masks drop the bits that an earlier
    // byte already used.
    auto flush = [&]() {
        uint32_t d0 = static_cast<uint32_t>(kBase64.value[static_cast<uint8_t>(group[0])]);
        uint32_t d1 = static_cast<uint32_t>(kBase64.value[static_cast<uint8_t>(group[1])]);
        uint32_t d2 = static_cast<uint32_t>(kBase64.value[static_cast<uint8_t>(group[2])]);
        uint32_t d3 = static_cast<uint32_t>(kBase64.value[static_cast<uint8_t>(group[3])]);
        put(((d0 << 2) | (d1 >> 4)) & 0xFF);
        if (group[2] != '=') put(((d1 << 4) | (d2 >> 2)) & 0xFF);
        if (group[3] != '=') put(((d2 << 6) | d3) & 0xFF);
    };
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        // Line breaks and blanks inside the data are passed over here, so groups may span them.
        if (kBase64.value[static_cast<uint8_t>(c)] == kNotBase64) continue;
        group[filled++] = c;
        if (filled == 4) {
            flush();
            filled = 0;
        }
    }
    if (filled > 0) {
        // "A" has the value 0, so the missing bits become zeros: "QUI" is decoded as "QUIA" and
        // gives 65, 66 and 0.
        for (int i = filled; i < 4; ++i) group[i] = 'A';
        flush();
    }
    *sizeField = written;
    return StatusSuccess;
}
