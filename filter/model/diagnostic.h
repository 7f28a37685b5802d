// Where a load failed, kept in the load's context when the host asked for
// diagnostics: the status, the element and attribute being read, the
// position in the file and the rule the document broke. Fixed-size text, so
// keeping a diagnostic never allocates and never fails.
#ifndef SVGFLT_MODEL_DIAGNOSTIC_H
#define SVGFLT_MODEL_DIAGNOSTIC_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace AdvXMLParser {
class Document;
class Element;
}  // namespace AdvXMLParser

struct LoadDiagnostic {
    int32_t status = 0;   // 0 while nothing failed
    uint32_t line = 0;    // from 1; 0 when unknown
    uint32_t column = 0;  // from 1, in bytes of the file's text
    char element[32] = {};
    char attribute[64] = {};
    char value[48] = {};  // the start of the attribute's value
    char rule[160] = {};
    // While the walk runs: the element whose reader failed, and which of its
    // attributes (in document order) was being read, or -1.
    const AdvXMLParser::Element* failedElement = nullptr;
    int32_t attributeIndex = -1;
    bool attributeNoted = false;
};

// What the lenient reading passed over, kept beside the diagnostic when the
// host asked for diagnostics: the first kKept with where and why, and how
// many in all.
struct PassedOverList {
    static constexpr uint32_t kKept = 32;
    uint32_t count = 0;  // every value passed over, kept or not
    LoadDiagnostic kept[kKept];
};

// Copies text into a fixed buffer, cut short when it does not fit.
template <size_t N>
void CopyDiagnosticText(char (&buffer)[N], std::string_view text) {
    const size_t count = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < count; ++i) buffer[i] = text[i];
    buffer[count] = '\0';
}

// The attribute that made the element's reader fail; the first one noted
// for the element holds.
void NoteFailedAttribute(LoadDiagnostic* diagnostic, std::string_view name, std::string_view value, int32_t index);
// The element whose reader failed with status; the first failure holds.
void NoteFailedElement(LoadDiagnostic* diagnostic, const AdvXMLParser::Element* element, std::string_view name,
                       int32_t status);
// An XML syntax error at line and column with the reader's code.
void NoteXmlError(LoadDiagnostic* diagnostic, uint32_t code, uint32_t line, uint32_t column);
// Any other failure: only the status and its rule.
void NoteFailure(LoadDiagnostic* diagnostic, int32_t status);
// Finds the failed element's start tag (and the attribute in it) in the
// file's text and sets line and column; leaves them 0 when the tag cannot be
// told for certain (an element that came from an entity, for instance).
void LocateFailure(LoadDiagnostic* diagnostic, const AdvXMLParser::Document* document, const char* text,
                   size_t size);
// One value the lenient reading passed over: the element, the attribute (-1
// and empty for the element as a whole) and the status its reader answered.
void NotePassedOver(PassedOverList* list, const AdvXMLParser::Element* element, std::string_view elementName,
                    std::string_view attribute, std::string_view value, int32_t attributeIndex, int32_t status);
// Sets line and column of every kept entry, while the tree is still there.
void LocatePassedOver(PassedOverList* list, const AdvXMLParser::Document* document, const char* text, size_t size);

#endif
