// Code-page conversion for the two code pages this platform has: 0, the
// ANSI code page, which is ISO-8859-1 (each byte is the code point of the
// same value), and 65001, UTF-8.
#include "basalt_text.hpp"
#include "os.h"

#include <cstring>

namespace {

// Collects output units, counting them when there is no room to write
// (measuring) and reporting a full buffer when there is some but too little.
template <typename Unit>
struct Output {
    // May be null when capacity is 0, because Put then never touches it.
    Unit* destination;
    int32_t capacity;  // 0: only measure
    // 64 bits wide, since a measured UTF-8 result can need more units than an int32_t counts.
    // Finish checks the total.
    int64_t written = 0;
    bool overflow = false;

    // Takes the units of one character together, so a surrogate pair or UTF-8 sequence is never
    // split. With capacity 3 and 2 written, a pair sets overflow and leaves the third unit alone.
    // Units written earlier stay in the buffer although the call then fails.
    void Put(const Unit* units, size_t count) {
        if (capacity > 0) {
            if (written + static_cast<int64_t>(count) > capacity) {
                overflow = true;
                return;
            }
            for (size_t i = 0; i < count; ++i) destination[written + static_cast<int64_t>(i)] = units[i];
        }
        written += static_cast<int64_t>(count);
    }
};

bool KnownCodePage(uint32_t codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

int32_t Fail(uint32_t error) {
    SetLastError(error);
    return 0;
}

// Turns the collected state into the call's answer and error code. Empty sources are refused
// beforehand and each character yields at least one unit, so 0 always means failure.
template <typename Unit>
int32_t Finish(const Output<Unit>& output) {
    if (output.overflow) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (output.written > INT32_MAX) return Fail(ERROR_INVALID_PARAMETER);
    SetLastError(ERROR_SUCCESS);
    return static_cast<int32_t>(output.written);
}

// Callers have already refused lengths below -1, so a negative one means NUL-terminated: "ab"
// gives 3. With an explicit length a NUL inside the text is converted like any other unit.
template <typename Unit>
size_t LengthOf(const Unit* text, int32_t length) {
    if (length >= 0) return static_cast<size_t>(length);
    size_t n = 0;
    while (text[n]) ++n;
    return n + 1;  // the NUL is converted too
}

}  // namespace

extern "C" {

// The same loop measures and writes, so a measured length is exactly what a second call with the
// same input needs.
int32_t MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int32_t sourceLength,
                            char16_t* destination, int32_t destinationLength) {
    if (!KnownCodePage(codePage) || !source || sourceLength == 0 || sourceLength < -1 || destinationLength < 0 ||
        (destinationLength > 0 && !destination))
        return Fail(ERROR_INVALID_PARAMETER);
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    const size_t length = LengthOf(source, sourceLength);
    Output<char16_t> output{destination, destinationLength};
    for (size_t i = 0; i < length && !output.overflow;) {
        char16_t units[2];
        if (codePage == CP_ACP) {
            // Read through an unsigned pointer, so byte 0xE9 becomes U+00E9 and is not
            // sign-extended.
            units[0] = bytes[i++];
            output.Put(units, 1);
            continue;
        }
        basalt_text::Decoded character = basalt_text::DecodeUtf8(bytes + i, length - i);
        // This applies while measuring too. Without the flag, the decoder's replacement code point
        // is encoded like a valid character.
        if (!character.valid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        output.Put(units, basalt_text::EncodeUtf16(character.codePoint, units));
        i += character.length;
    }
    return Finish(output);
}

int32_t WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int32_t sourceLength,
                            char* destination, int32_t destinationLength, const char* defaultChar,
                            int32_t* usedDefaultChar) {
    if (!KnownCodePage(codePage) || !source || sourceLength == 0 || sourceLength < -1 || destinationLength < 0 ||
        (destinationLength > 0 && !destination))
        return Fail(ERROR_INVALID_PARAMETER);
    // Cleared once the arguments are accepted, so a later failure leaves it 0, while a refused
    // call leaves it untouched.
    if (usedDefaultChar) *usedDefaultChar = 0;
    const size_t length = LengthOf(source, sourceLength);
    const char replacement = defaultChar ? *defaultChar : '?';
    Output<char> output{destination, destinationLength};
    bool usedDefault = false;
    for (size_t i = 0; i < length && !output.overflow;) {
        // A surrogate pair is one character and, when unmappable, takes one
        // default character, not two.
        basalt_text::Decoded character = basalt_text::DecodeUtf16(source + i, length - i);
        // Advanced before the branches below, because the single-byte one leaves through continue.
        i += character.length;
        if (codePage == CP_ACP) {
            char byte = replacement;
            // U+00E9 is written as byte 0xE9, while U+20AC or an unpaired surrogate takes the
            // default character.
            if (character.valid && character.codePoint <= 0xFF) byte = static_cast<char>(character.codePoint);
            else usedDefault = true;
            output.Put(&byte, 1);
            continue;
        }
        if (!character.valid) {
            if (flags & WC_ERR_INVALID_CHARS) return Fail(ERROR_NO_UNICODE_TRANSLATION);
            usedDefault = true;
        }
        unsigned char bytes[4];
        size_t count = basalt_text::EncodeUtf8(character.codePoint, bytes);
        output.Put(reinterpret_cast<const char*>(bytes), count);
    }
    int32_t result = Finish(output);
    // Reported only on success, and for a measuring call as well.
    if (result > 0 && usedDefaultChar) *usedDefaultChar = usedDefault ? 1 : 0;
    return result;
}

}  // extern "C"
