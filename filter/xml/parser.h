// The reader's cursor over one load's buffer, shared by the element reader
// and the document type declaration reader.
//
// The buffer is always 8-bit and ends in a zero byte: UTF-16 input has been
// narrowed to the low byte of each unit before reading starts, so a zero
// byte, wherever it stands, is the end of the text. The cursor never moves
// past that zero. A CR, or a CR LF pair, is one line break for the line
// count, which is worked out only when an error is reported; the bytes
// themselves are never changed, so extracted text keeps CR LF as written.
#ifndef SVGFLT_XML_PARSER_H
#define SVGFLT_XML_PARSER_H

#include "xml/xml.h"

#include <cstdint>
#include <string_view>

namespace AdvXMLParser {

namespace chars {

enum : uint8_t {
    kBlank = 1,      // space, tab, CR, LF
    kNameStart = 2,  // A-Z, a-z, "_", ":"
    kName = 4,       // name characters, Latin-1 letters and 0xB7 included
    kVersion = 8,    // version number characters
    kHex = 16,
    kPubid = 32,     // public identifier characters other than the apostrophe
    kTextStop = 64   // bytes that end a run of character data: 0 & < ]
};

struct ClassTable {
    uint8_t bits[256];
};

constexpr ClassTable MakeClassTable() {
    ClassTable table{};
    auto set = [&table](int c, uint8_t bit) { table.bits[c] = static_cast<uint8_t>(table.bits[c] | bit); };
    for (int c : {' ', '\t', '\r', '\n'}) set(c, kBlank);
    for (int c = 'A'; c <= 'Z'; ++c) set(c, kNameStart | kName | kVersion | kPubid);
    for (int c = 'a'; c <= 'z'; ++c) set(c, kNameStart | kName | kVersion | kPubid);
    for (int c = '0'; c <= '9'; ++c) set(c, kName | kVersion | kHex | kPubid);
    for (int c = 'A'; c <= 'F'; ++c) set(c, kHex);
    for (int c = 'a'; c <= 'f'; ++c) set(c, kHex);
    set('_', kNameStart | kName | kVersion);
    set(':', kNameStart | kName | kVersion);
    set('.', kName | kVersion);
    set('-', kName | kVersion);
    set(0xB7, kName);
    for (int c = 0xC0; c <= 0xFF; ++c) {
        if (c != 0xD7 && c != 0xF7) set(c, kName);
    }
    for (char c : std::string_view(" \r\n-()+,./:=?;!*#@$_%")) set(static_cast<unsigned char>(c), kPubid);
    for (int c : {int{0}, int{'&'}, int{'<'}, int{']'}}) set(c, kTextStop);
    return table;
}

inline constexpr ClassTable kClasses = MakeClassTable();

inline bool Is(char c, uint8_t bit) { return (kClasses.bits[static_cast<unsigned char>(c)] & bit) != 0; }

}  // namespace chars

// The value without the blanks (space, tab, CR, LF) at either end.
inline std::string_view Trimmed(std::string_view value) {
    while (!value.empty() && chars::Is(value.front(), chars::kBlank)) value.remove_prefix(1);
    while (!value.empty() && chars::Is(value.back(), chars::kBlank)) value.remove_suffix(1);
    return value;
}

// One load's reading state. Lives on the stack of ReadDocument.
class Parser {
public:
    Parser(const char* begin, Document* document) : begin_(begin), current_(begin), document_(document) {}

    const char* Position() const { return current_; }
    void SetPosition(const char* position) { current_ = position; }
    char Peek(size_t ahead = 0) const { return current_[ahead]; }
    bool AtEnd() const { return *current_ == '\0'; }
    void Advance(size_t count = 1) { current_ += count; }
    Document* GetDocument() const { return document_; }

    // Consumes the literal when the text at the cursor starts with it; the
    // cursor stays put otherwise.
    bool Match(std::string_view literal) {
        for (size_t i = 0; i < literal.size(); ++i) {
            if (current_[i] != literal[i]) return false;  // also stops at the final zero
        }
        current_ += literal.size();
        return true;
    }
    bool Match(char c) {
        if (*current_ != c) return false;
        ++current_;
        return true;
    }

    // S: answers whether at least one blank was skipped.
    bool SkipBlanks() {
        const char* start = current_;
        while (chars::Is(*current_, chars::kBlank)) ++current_;
        return current_ != start;
    }

    // Eq = S? "=" S?; code 3 when "=" is missing.
    void ReadEquals() {
        SkipBlanks();
        if (!Match('=')) Fail(kCodeMissingEquals);
        SkipBlanks();
    }

    // A Name, or an empty view (cursor unmoved) when none starts here.
    std::string_view ReadName() {
        if (!chars::Is(*current_, chars::kNameStart)) return {};
        const char* start = current_++;
        while (chars::Is(*current_, chars::kName)) ++current_;
        return std::string_view(start, static_cast<size_t>(current_ - start));
    }

    // Characters of one class from the cursor (possibly none).
    std::string_view ReadRun(uint8_t bit) {
        const char* start = current_;
        while (chars::Is(*current_, bit)) ++current_;
        return std::string_view(start, static_cast<size_t>(current_ - start));
    }

    // Moves to the first occurrence of the delimiter and answers the text
    // before it, leaving the cursor after the delimiter; code 1 when the
    // text ends first.
    std::string_view ReadUntil(std::string_view delimiter) {
        const char* start = current_;
        while (true) {
            char c = *current_;
            if (c == '\0') Fail(kCodeEndOfText);
            if (c == delimiter[0] && Match(delimiter)) {
                return std::string_view(start, static_cast<size_t>(current_ - delimiter.size() - start));
            }
            ++current_;
        }
    }

    // A quoted literal whose characters are not checked; code 1 when the
    // text ends inside. Answers false (cursor unmoved) without an opening
    // quote.
    bool ReadQuoted(std::string_view* value) {
        char quote = *current_;
        if (quote != '"' && quote != '\'') return false;
        const char* start = ++current_;
        while (*current_ != quote) {
            if (*current_ == '\0') Fail(kCodeEndOfText);
            ++current_;
        }
        *value = std::string_view(start, static_cast<size_t>(current_ - start));
        ++current_;
        return true;
    }

    // Throws the exception with the cursor's line and column.
    [[noreturn]] void Fail(uint32_t code) const;

private:
    const char* begin_;
    const char* current_;
    Document* document_;
};

// The document type declaration at the cursor: false (cursor unmoved) when
// the text there is not "<!DOCTYPE"; true after a complete declaration.
bool ReadDoctype(Document& document, Parser& parser);

}  // namespace AdvXMLParser

#endif
