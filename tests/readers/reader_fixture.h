// Parses documents through the readers table the way a load does, and
// gives the tests the element slots and their records.
#ifndef SVGFLT_TESTS_READER_FIXTURE_H
#define SVGFLT_TESTS_READER_FIXTURE_H

#include "model/context.h"
#include "model/payloads.h"
#include "model/walk.h"
#include "readers/readers.h"
#include "xml/xml.h"

#include "svgflt/svgflt.h"

#include <string>

struct ParsedDocument {
    ParseContext* context = nullptr;
    int32_t status = 0;

    explicit ParsedDocument(const std::string& text) {
        status = CreateParseContext(&context);
        if (status != StatusSuccess) return;
        context->readers = &SvgElementReaders();
        AdvXMLParser::Document* document = nullptr;
        status = AdvXMLParser::ReadDocumentStatus(text.data(), text.size(), &document);
        if (status == StatusSuccess) status = WalkDocument(context, document);
        AdvXMLParser::ReleaseDocument(document);
    }
    ~ParsedDocument() { ReleaseParseContext(context); }
    ParsedDocument(const ParsedDocument&) = delete;
    ParsedDocument& operator=(const ParsedDocument&) = delete;

    int32_t count() const { return context ? context->elementCount : 0; }
    const ElementRecord& slot(int32_t index) const { return context->elements[index]; }
    template <typename Record>
    const Record* record(int32_t index) const {
        return index < count() ? PayloadAs<Record>(&context->elements[index]) : nullptr;
    }
};

// A root svg around inner, with rootAttributes on the root.
inline std::string Svg(const std::string& inner, const std::string& rootAttributes = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + (rootAttributes.empty() ? "" : " " + rootAttributes) + ">" +
           inner + "</svg>";
}

inline int32_t StatusOf(const std::string& text) { return ParsedDocument(text).status; }

// A row of the readers' status tables: a document and the status its parse
// answers. The tables name their tests after `what` (svgflt_test::NamedBy).
struct StatusCase {
    const char* what;
    std::string document;
    int32_t status;
};

#endif
