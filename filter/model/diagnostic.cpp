/*
 * Keeps the first failure of a load in a LoadDiagnostic: which element and attribute, a sentence
 * for the broken rule and, later, the place in the text. The attribute has to be noted before the
 * element, because a nonzero status closes the record and DescribeRule builds its sentence from
 * the attribute already stored. LocateFailure comes last, while the document tree still exists: it
 * turns the kept element pointer into an offset in the raw text, then into line and column. A
 * PassedOverList runs the same steps once for each kept entry.
 */
#include "model/diagnostic.h"

#include "svgflt/status.h"
#include "xml/xml.h"

namespace {

// Bounds the recursion of OrdinalOf, and with it the stack a deeply nested document can use; an
// element below this depth gets no ordinal.
constexpr uint32_t kDeepestSearch = 4096;

struct XmlCodeRule {
    uint32_t code;
    const char* rule;
};

// A code without a row here keeps the general sentence that NoteXmlError writes before it searches
// the table.
constexpr XmlCodeRule kXmlRules[] = {
    {AdvXMLParser::kCodeEndOfText, "the text ends inside markup"},
    {AdvXMLParser::kCodeMissingEquals, "an attribute lacks its \"=\""},
    {AdvXMLParser::kCodeValueWithoutQuote, "an attribute value lacks its quotes"},
    {AdvXMLParser::kCodeLessThanInValue, "\"<\" inside an attribute value"},
    {AdvXMLParser::kCodeBadReference, "an unknown or malformed entity or character reference"},
    {AdvXMLParser::kCodeHexWithoutDigit, "a hexadecimal character reference without digits"},
    {AdvXMLParser::kCodeDecimalWithoutDigit, "a character reference without digits"},
    {AdvXMLParser::kCodeMissingName, "a name is missing"},
    {AdvXMLParser::kCodeSlashWithoutGreater, "\"/\" not followed by \">\""},
    {AdvXMLParser::kCodeTagNotClosed, "a tag is not closed"},
    {AdvXMLParser::kCodeEndTagMismatch, "the end tag does not match its start tag"},
    {AdvXMLParser::kCodeUnknownMarkup, "unknown markup"},
    {AdvXMLParser::kCodeCDataEndInText, "\"]]>\" in text"},
    {AdvXMLParser::kCodeNoRootElement, "no root element"},
    {AdvXMLParser::kCodeBadVersion, "a bad XML version"},
    {AdvXMLParser::kCodeDeclarationNotClosed, "the XML declaration is not closed"},
    {AdvXMLParser::kCodeEncodingWithoutQuote, "the encoding lacks its quotes"},
    {AdvXMLParser::kCodeBadEncoding, "a bad encoding name"},
    {AdvXMLParser::kCodeStandaloneWithoutQuote, "standalone lacks its quotes"},
    {AdvXMLParser::kCodeBadStandalone, "a bad standalone value"},
    {AdvXMLParser::kCodeDoubleHyphenInComment, "\"--\" inside a comment"},
    {AdvXMLParser::kCodePiWithoutTarget, "a processing instruction without a target"},
    {AdvXMLParser::kCodeReservedPiTarget, "a processing instruction named xml after the start"},
    {AdvXMLParser::kCodeContentAfterRoot, "content after the root element"},
    {AdvXMLParser::kCodeTooDeep, "elements nested too deep"},
};

// Appends to a fixed buffer, cut short when it does not fit.
template <size_t N>
void Append(char (&buffer)[N], std::string_view text) {
    // The end of the present text is found by its NUL, so the buffer must be terminated before the
    // first call; callers set byte 0 to NUL to start afresh. Stopping at N - 1 leaves room for the
    // new terminator.
    size_t length = 0;
    while (length < N - 1 && buffer[length]) ++length;
    for (size_t i = 0; i < text.size() && length < N - 1; ++i) buffer[length++] = text[i];
    buffer[length] = '\0';
}

// Rebuilds the rule from its parts. Status StatusBadValue with attribute width and value abc
// gives: value "abc" of attribute width is outside its syntax or keyword list. A 47-byte value
// with a 63-byte name would make that sentence 170 bytes long, so Append cuts its end at 159.
template <size_t N>
void WriteRule(LoadDiagnostic* d, const char (&before)[N], bool withValue, std::string_view after) {
    d->rule[0] = '\0';
    Append(d->rule, before);
    if (withValue) {
        Append(d->rule, "value \"");
        Append(d->rule, d->value);
        Append(d->rule, "\" of ");
    }
    Append(d->rule, "attribute ");
    Append(d->rule, d->attribute);
    Append(d->rule, after);
}

// The rule a status stands for, with the attribute where one is known.
void DescribeRule(LoadDiagnostic* d) {
    // Decides between a sentence that names the attribute and a general one; it is read once here
    // because the missing-attribute case clears the name.
    const bool attribute = d->attribute[0] != '\0';
    switch (d->status) {
    case StatusRepeatedAttribute:
        if (attribute) return WriteRule(d, "", false, " given twice");
        return CopyDiagnosticText(d->rule, "an attribute given twice");
    case StatusUnclaimedAttribute:
        if (attribute) return WriteRule(d, "", false, " is not allowed here, or its length is malformed");
        return CopyDiagnosticText(d->rule, "an attribute not allowed here, or a malformed length");
    case StatusBadValue:
        if (attribute) return WriteRule(d, "", true, " is outside its syntax or keyword list");
        return CopyDiagnosticText(d->rule, "a value outside its syntax or keyword list");
    case StatusMissingAttribute:
        d->rule[0] = '\0';
        Append(d->rule, "a required attribute is missing");
        // The comma puts both appends under the one condition, and the name must be copied before
        // the next statement erases it.
        if (attribute) Append(d->rule, ": "), Append(d->rule, d->attribute);
        d->attribute[0] = '\0';  // a name the element lacks, not one it has
        return;
    case StatusOddCoordinates:
        if (attribute) return WriteRule(d, "", false, " has an odd number of coordinates");
        return CopyDiagnosticText(d->rule, "a point list with an odd number of coordinates");
    case StatusBadSeparator:
        if (attribute) return WriteRule(d, "", false, " has a misplaced comma");
        return CopyDiagnosticText(d->rule, "a point list with a misplaced comma");
    case StatusMissingArgument:
        if (attribute) return WriteRule(d, "", false, " holds malformed path or base64 data");
        return CopyDiagnosticText(d->rule, "malformed path or base64 data");
    case StatusRootNotSvg:
        return CopyDiagnosticText(d->rule, "the root element is not svg");
    case StatusNoRootElement:
        return CopyDiagnosticText(d->rule, "the document has no root element");
    case StatusNoMemory:
        return CopyDiagnosticText(d->rule, "memory ran out");
    case StatusLimitExceeded:
        return CopyDiagnosticText(d->rule, "the document needs more work or memory than its size allows "
                                           "(entity text, nesting or images beyond the load's budgets)");
    case StatusTooLarge:
        return CopyDiagnosticText(d->rule, "a size beyond the largest raster");
    case StatusBadImage:
        return CopyDiagnosticText(d->rule, "an image the document holds cannot be decoded");
    case StatusBadFormat:
        if (attribute) return WriteRule(d, "", true, " cannot be read");
        return CopyDiagnosticText(d->rule, "not an SVG document the reader takes");
    default:
        if (attribute) return WriteRule(d, "", false, " cannot be read");
        return CopyDiagnosticText(d->rule, "the load failed");
    }
}

// The element's place among all elements in document order (from 1), or 0.
uint32_t OrdinalOf(const AdvXMLParser::Element* target, const AdvXMLParser::Element* element, uint32_t* seen,
                   uint32_t depth) {
    if (depth > kDeepestSearch) return 0;
    // Counting an element before its children numbers them in the order of their start tags, which
    // is what FindStartTag counts in the text: in <a><b/><c/></a>, a is 1, b is 2 and c is 3. The
    // counter is shared by the whole recursion.
    ++*seen;
    if (element == target) return *seen;
    for (const AdvXMLParser::Node* child : element->Children()) {
        // Text, comments and other nodes take no number, since FindStartTag does not count them
        // either.
        if (!child->IsKind(AdvXMLParser::KindElement)) continue;
        uint32_t found = OrdinalOf(target, static_cast<const AdvXMLParser::Element*>(child), seen, depth + 1);
        if (found) return found;
    }
    return 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Skips from text[at] past the first occurrence of end; size when absent.
size_t SkipPast(const char* text, size_t size, size_t at, std::string_view end) {
    for (size_t i = at; i + end.size() <= size; ++i)
        if (std::string_view(text + i, end.size()) == end) return i + end.size();
    // Returning size for an unterminated construct ends the scan in FindStartTag instead of
    // reading its inside as tags.
    return size;
}

// Skips a tag from its "<" to past its ">", stepping over quoted values.
size_t SkipTag(const char* text, size_t size, size_t at) {
    // Holds the quote character that opened the current value, or 0 outside one. Only the same
    // character closes it, so the ">" in title="a>b" does not end the tag.
    char quote = 0;
    for (size_t i = at + 1; i < size; ++i) {
        if (quote) {
            if (text[i] == quote) quote = 0;
        } else if (text[i] == '"' || text[i] == '\'') {
            quote = text[i];
        } else if (text[i] == '>') {
            return i + 1;
        }
    }
    return size;
}

// A document type declaration, with its internal subset in brackets.
size_t SkipDoctype(const char* text, size_t size, size_t at) {
    char quote = 0;
    // Declarations inside the internal subset end in ">" too; only a ">" outside the brackets ends
    // the whole declaration.
    int brackets = 0;
    for (size_t i = at + 2; i < size; ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i + 1;
        }
    }
    return size;
}

// The offset of the ordinal-th start tag's "<", or size.
size_t FindStartTag(const char* text, size_t size, uint32_t ordinal) {
    uint32_t count = 0;
    for (size_t at = 0; at < size;) {
        // A "<" as the very last byte cannot start a tag, and ruling it out here makes reading
        // text[at + 1] below valid.
        if (text[at] != '<' || at + 1 >= size) {
            ++at;
            continue;
        }
        const std::string_view rest(text + at, size - at);
        // Comments, CDATA sections and the DOCTYPE also begin with "<!", so they must be tested
        // before the general "!" branch. Skipping them whole keeps a "<" inside them from being
        // counted as a start tag.
        if (rest.substr(0, 4) == "<!--") at = SkipPast(text, size, at + 4, "-->");
        else if (rest.substr(0, 9) == "<![CDATA[") at = SkipPast(text, size, at + 9, "]]>");
        else if (rest.substr(0, 9) == "<!DOCTYPE") at = SkipDoctype(text, size, at);
        else if (text[at + 1] == '?') at = SkipPast(text, size, at + 2, "?>");
        else if (text[at + 1] == '!' || text[at + 1] == '/') at = SkipTag(text, size, at);
        else {
            if (++count == ordinal) return at;
            at = SkipTag(text, size, at);
        }
    }
    return size;
}

// The offset of the index-th attribute's name in the start tag at tag, or
// the tag's own offset when it has fewer.
size_t FindAttribute(const char* text, size_t size, size_t tag, int32_t index) {
    // Steps over the tag name, then takes one attribute per round, counted from 0. In <a b="1"
    // c="2"> with tag 0 and index 1, the first round passes b and its value, and the second stops
    // at c and returns 9.
    size_t at = tag + 1;
    while (at < size && !IsBlank(text[at]) && text[at] != '>' && text[at] != '/') ++at;
    for (int32_t n = 0; at < size; ++n) {
        while (at < size && IsBlank(text[at])) ++at;
        if (at >= size || text[at] == '>' || text[at] == '/') return tag;
        if (n == index) return at;
        while (at < size && text[at] != '=' && !IsBlank(text[at]) && text[at] != '>') ++at;
        while (at < size && (IsBlank(text[at]) || text[at] == '=')) ++at;
        // Without a quoted value the following attributes cannot be told apart, so the answer
        // falls back to the tag itself.
        if (at >= size || (text[at] != '"' && text[at] != '\'')) return tag;
        const char quote = text[at++];
        while (at < size && text[at] != quote) ++at;
        // Moves past the closing quote. If the value never closed, at is now beyond size, the loop
        // ends and the tag's offset is returned.
        ++at;
    }
    return tag;
}

// Line and column of an offset; CR, LF and CR LF each end a line.
void PositionOf(const char* text, size_t offset, uint32_t* line, uint32_t* column) {
    uint32_t l = 1, c = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < offset && text[i + 1] == '\n') ++i;
            ++l;
            c = 1;
        } else {
            ++c;
        }
    }
    *line = l;
    *column = c;
}

}  // namespace

void NoteFailedAttribute(LoadDiagnostic* d, std::string_view name, std::string_view value, int32_t index) {
    // A null d means nobody asked for diagnostics. The separate flag lets the first note hold even
    // when its name is empty, and the status test keeps attributes read after the failure out of
    // the record.
    if (!d || d->status != 0 || d->attributeNoted) return;
    d->attributeNoted = true;
    CopyDiagnosticText(d->attribute, name);
    CopyDiagnosticText(d->value, value);
    d->attributeIndex = index;
}

void NoteFailedElement(LoadDiagnostic* d, const AdvXMLParser::Element* element, std::string_view name,
                       int32_t status) {
    if (!d || d->status != 0) return;
    // The status goes in first because DescribeRule switches on it. The element pointer is only
    // borrowed, until LocateFailure resolves and clears it.
    d->status = status;
    d->failedElement = element;
    CopyDiagnosticText(d->element, name);
    DescribeRule(d);
}

void NotePassedOver(PassedOverList* list, const AdvXMLParser::Element* element, std::string_view elementName,
                    std::string_view attribute, std::string_view value, int32_t attributeIndex, int32_t status) {
    if (!list) return;
    if (list->count < PassedOverList::kKept) {
        // The entry is reset so that its status is 0 and both notes below are accepted; the
        // attribute must come first, as the element's note closes the entry. With an empty
        // attribute the index stays -1 and the position will be that of the tag.
        LoadDiagnostic* entry = &list->kept[list->count];
        *entry = LoadDiagnostic{};
        if (!attribute.empty()) NoteFailedAttribute(entry, attribute, value, attributeIndex);
        NoteFailedElement(entry, element, elementName, status);
    }
    ++list->count;
}

void LocatePassedOver(PassedOverList* list, const AdvXMLParser::Document* document, const char* text, size_t size) {
    if (!list) return;
    // The count goes on rising after the array is full, so it has to be capped before it serves as
    // an index limit.
    const uint32_t kept = list->count < PassedOverList::kKept ? list->count : PassedOverList::kKept;
    for (uint32_t i = 0; i < kept; ++i) LocateFailure(&list->kept[i], document, text, size);
}

void NoteXmlError(LoadDiagnostic* d, uint32_t code, uint32_t line, uint32_t column) {
    if (!d || d->status != 0) return;
    d->status = StatusBadFormat;
    // The position comes straight from the caller, and with no failed element set LocateFailure
    // will leave it untouched.
    d->line = line;
    d->column = column;
    CopyDiagnosticText(d->rule, "XML syntax error");
    const bool doctype = code >= AdvXMLParser::kCodeDoctypeFirst && code <= AdvXMLParser::kCodeDoctypeLast;
    if (doctype) CopyDiagnosticText(d->rule, "XML syntax error: a malformed document type declaration");
    for (const XmlCodeRule& entry : kXmlRules)
        if (entry.code == code) {
            // A matching row replaces the general sentence; emptying the text first makes Append
            // start at the beginning.
            d->rule[0] = '\0';
            Append(d->rule, "XML syntax error: ");
            Append(d->rule, entry.rule);
        }
}

void NoteFailure(LoadDiagnostic* d, int32_t status) {
    // Since the first failure holds, a call made after a more precise note changes nothing.
    if (!d || d->status != 0 || status == StatusSuccess) return;
    d->status = status;
    DescribeRule(d);
}

void LocateFailure(LoadDiagnostic* d, const AdvXMLParser::Document* document, const char* text, size_t size) {
    if (!d || !d->failedElement || !document || !text) return;
    // The value size stands for "not found" in both ways of searching below.
    size_t tag = size;
    if (document->PartlyReleased()) {
        // The elements before the failed one are gone, but its name still
        // lies in the text, right after its "<".
        const char* name = d->failedElement->Name().data();
        // The pointer is used only if it lies inside text; requiring it to be past the first byte
        // also makes name[-1] readable.
        if (name > text && name < text + size && name[-1] == '<') tag = static_cast<size_t>(name - 1 - text);
    } else {
        const AdvXMLParser::Element* root = document->Root();
        uint32_t seen = 0;
        const uint32_t ordinal =
            root && !AdvXMLParser::IsNullNode(root) ? OrdinalOf(d->failedElement, root, &seen, 0) : 0;
        if (ordinal != 0) tag = FindStartTag(text, size, ordinal);
    }
    // Cleared before the exits below, so no pointer into the tree outlives this call, whether or
    // not a position is found; a second call returns at once.
    d->failedElement = nullptr;
    if (tag >= size) return;
    // The tag found must carry the element's own name, else the count went
    // astray and no position is better than a wrong one.
    const std::string_view name(d->element);
    // The kept name holds at most 31 bytes. For a longer one this compares just the kept start,
    // then the check below meets the next name byte and gives up, leaving the position unknown.
    if (size - tag - 1 < name.size() || std::string_view(text + tag + 1, name.size()) != name) return;
    const size_t after = tag + 1 + name.size();
    // Requires the name to end here, so that an element g is not matched with a tag <glyph>.
    if (after < size && !IsBlank(text[after]) && text[after] != '>' && text[after] != '/') return;
    const size_t at = d->attributeIndex >= 0 ? FindAttribute(text, size, tag, d->attributeIndex) : tag;
    PositionOf(text, at, &d->line, &d->column);
}
