// Helpers shared by the XML reader tests: reading a text, and a compact
// description of a node's children to compare trees with.
#ifndef SVGFLT_TESTS_XML_UTIL_H
#define SVGFLT_TESTS_XML_UTIL_H

#include "xml/xml.h"

#include <string>

namespace xml_test {

struct ReadResult {
    AdvXMLParser::DocumentHolder document;
    uint32_t code = 0;  // 0 when the text was read
    uint32_t line = 0;
    uint32_t column = 0;
};

inline ReadResult Read(const std::string& text) {
    ReadResult result;
    try {
        result.document.reset(AdvXMLParser::ReadDocument(text.data(), text.size()));
    } catch (const AdvXMLParser::ParsingException& error) {
        result.code = error.Code();
        result.line = error.Line();
        result.column = error.Column();
    }
    return result;
}

// The same text as UTF-16 behind its byte-order mark, one unit per byte.
inline std::string Utf16Bytes(const std::string& text, bool bigEndian) {
    std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char c : text) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

inline std::string Str(const AdvXMLParser::String& s) { return std::string(s.data(), s.size()); }
inline std::string Str(std::string_view s) { return std::string(s); }

// Children as: T(text) E<name>[children] C(cdata) !(comment) ?target(data)
// &entity #byte, separated by spaces.
inline std::string Describe(const AdvXMLParser::NodeContainer& container) {
    using namespace AdvXMLParser;
    std::string out;
    for (const Node* child : container.Children()) {
        if (!out.empty()) out += ' ';
        String value;
        child->GetValue(value);
        if (child->IsKind(KindText)) {
            out += "T(" + Str(value) + ")";
        } else if (child->IsKind(KindElement)) {
            out += "E<" + Str(child->Name()) + ">[" + Describe(*static_cast<const Element*>(child)) + "]";
        } else if (child->IsKind(KindCData)) {
            out += "C(" + Str(value) + ")";
        } else if (child->IsKind(KindComment)) {
            out += "!(" + Str(value) + ")";
        } else if (child->IsKind(KindPi)) {
            out += "?" + Str(child->Name()) + "(" + Str(value) + ")";
        } else if (child->IsKind(KindReference)) {
            out += child->Name().empty() ? "#" + Str(value) : "&" + Str(child->Name());
        } else {
            out += "?unknown";
        }
    }
    return out;
}

}  // namespace xml_test

#endif
