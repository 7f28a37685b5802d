// UTF-8 and UTF-16 coding shared by Basalt's file names and the portable
// text-conversion calls. Header-only so that the OS calls, which live in a
// library of their own, code text exactly as the kernel does.
#ifndef BASALT_TEXT_HPP
#define BASALT_TEXT_HPP

#include <cstddef>
#include <cstdint>

namespace basalt_text {

constexpr char32_t kReplacement = 0xFFFD;

// One decoded character: its code point and the code units it spans. An
// ill-formed sequence has valid false and spans its maximal ill-formed
// subpart, so that a decoder that replaces it resumes where the Unicode
// standard says it should.
struct Decoded {
    char32_t codePoint;
    size_t length;
    bool valid;
};

inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The accepted range of the second byte after a lead byte; the ranges keep
// out overlong forms, encoded surrogates and code points above U+10FFFF.
struct LeadRule {
    unsigned char low, high;
    size_t length;
    char32_t bits;
};

inline LeadRule RuleOf(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {0x80, 0xBF, 2, lead & 0x1Fu};
    if (lead == 0xE0) return {0xA0, 0xBF, 3, 0};
    if (lead == 0xED) return {0x80, 0x9F, 3, 0x0D};
    if (lead >= 0xE1 && lead <= 0xEF) return {0x80, 0xBF, 3, lead & 0x0Fu};
    if (lead == 0xF0) return {0x90, 0xBF, 4, 0};
    if (lead == 0xF4) return {0x80, 0x8F, 4, 4};
    if (lead >= 0xF1 && lead <= 0xF3) return {0x80, 0xBF, 4, lead & 0x07u};
    return {0, 0, 0, 0};
}

// Decodes the character at text[0]; length is the number of bytes available
// (at least 1).
inline Decoded DecodeUtf8(const unsigned char* text, size_t length) {
    unsigned char lead = text[0];
    if (lead < 0x80) return {lead, 1, true};
    LeadRule rule = RuleOf(lead);
    if (rule.length == 0) return {kReplacement, 1, false};
    if (length < 2 || text[1] < rule.low || text[1] > rule.high) return {kReplacement, 1, false};
    char32_t codePoint = (rule.bits << 6) | (text[1] & 0x3Fu);
    for (size_t i = 2; i < rule.length; ++i) {
        if (i >= length || !IsContinuation(text[i])) return {kReplacement, i, false};
        codePoint = (codePoint << 6) | (text[i] & 0x3Fu);
    }
    return {codePoint, rule.length, true};
}

// Writes the UTF-8 form of a code point (at most U+10FFFF, no surrogate)
// into out and answers its byte count.
inline size_t EncodeUtf8(char32_t codePoint, unsigned char out[4]) {
    if (codePoint < 0x80) {
        out[0] = static_cast<unsigned char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    return 4;
}

inline bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the character at text[0] (a surrogate pair or a single unit); a
// surrogate without its partner is ill-formed.
inline Decoded DecodeUtf16(const char16_t* text, size_t length) {
    char32_t unit = text[0];
    if (IsHighSurrogate(unit)) {
        if (length >= 2 && IsLowSurrogate(text[1]))
            return {0x10000 + ((unit - 0xD800) << 10) + (text[1] - 0xDC00u), 2, true};
        return {kReplacement, 1, false};
    }
    if (IsLowSurrogate(unit)) return {kReplacement, 1, false};
    return {unit, 1, true};
}

// Writes the UTF-16 form of a code point into out and answers its unit count.
inline size_t EncodeUtf16(char32_t codePoint, char16_t out[2]) {
    if (codePoint < 0x10000) {
        out[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    codePoint -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    return 2;
}

// Converts a NUL-terminated UTF-16 file name into a NUL-terminated UTF-8
// path. Refuses (answers false) a name that is empty, holds an unpaired
// surrogate or does not fit: a name that cannot be converted exactly must
// not open some other file.
inline bool PathFromUtf16(const char16_t* name, char* out, size_t capacity) {
    if (!name || !name[0] || capacity == 0) return false;
    size_t length = 0;
    while (name[length]) ++length;
    size_t written = 0;
    for (size_t i = 0; i < length;) {
        Decoded character = DecodeUtf16(name + i, length - i);
        if (!character.valid) return false;
        unsigned char bytes[4];
        size_t count = EncodeUtf8(character.codePoint, bytes);
        if (written + count >= capacity) return false;
        for (size_t k = 0; k < count; ++k) out[written++] = static_cast<char>(bytes[k]);
        i += character.length;
    }
    out[written] = '\0';
    return true;
}

// Converts a NUL-terminated UTF-8 path into NUL-terminated UTF-16; answers
// the units written without the NUL, or -1 when the path is not valid UTF-8
// or does not fit. With a null out, answers the units needed.
inline int64_t PathToUtf16(const char* path, char16_t* out, size_t capacity) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(path);
    size_t length = 0;
    while (bytes[length]) ++length;
    size_t written = 0;
    for (size_t i = 0; i < length;) {
        Decoded character = DecodeUtf8(bytes + i, length - i);
        if (!character.valid) return -1;
        char16_t units[2];
        size_t count = EncodeUtf16(character.codePoint, units);
        if (out) {
            if (written + count >= capacity) return -1;
            for (size_t k = 0; k < count; ++k) out[written + k] = units[k];
        }
        written += count;
        i += character.length;
    }
    if (out) out[written] = 0;
    return static_cast<int64_t>(written);
}

}  // namespace basalt_text

#endif
