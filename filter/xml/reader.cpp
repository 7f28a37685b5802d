// The XML reader: XML declaration, prolog, elements and their content.
//
// Elements are read with an explicit stack of open elements instead of one
// call per nesting level, so a deeply nested file cannot exhaust the
// stack; nesting beyond kMaxElementDepth is refused outright because the
// tree walk and the content accessor after us recurse per level.
#include "xml/parser.h"

#include <cstring>
#include <new>

namespace AdvXMLParser {

void Parser::Fail(uint32_t code) const {
    uint32_t line = 1;
    uint32_t column = 0;
    for (const char* at = begin_; at < current_; ++at) {
        if (*at == '\n' || (*at == '\r' && at[1] != '\n')) {
            ++line;
            column = 0;
        } else if (*at != '\r') {
            ++column;
        }
    }
    throw ParsingException(code, line, column);
}

namespace {

constexpr std::string_view kPreserve = "preserve";

bool IsReservedTarget(std::string_view target) {
    if (target.size() != 3) return false;
    constexpr char kLower[] = "xml";
    for (size_t i = 0; i < 3; ++i) {
        char c = target[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kLower[i]) return false;
    }
    return true;
}

// The references that stay inside character data as written.
constexpr std::string_view kInlineReferences[] = {"&#", "&amp;", "&lt;", "&gt;", "&apos;", "&quot;"};

}  // namespace

class ElementReader {
public:
    explicit ElementReader(Parser& parser)
        : parser_(parser), document_(*parser.GetDocument()), arena_(document_.Arena()) {}
    ElementReader(const ElementReader&) = delete;
    ElementReader& operator=(const ElementReader&) = delete;

    void ReadMisc(NodeContainer& container) {
        while (true) {
            parser_.SkipBlanks();
            if (parser_.Match("<!--")) {
                ReadComment(container);
            } else if (parser_.Peek() == '<' && parser_.Peek(1) == '?') {
                parser_.Advance(2);
                ReadPi(container);
            } else {
                return;
            }
        }
    }

    void ReadXmlDeclaration();
    Element* ReadRootElement();

private:
    void ReadComment(NodeContainer& container) {
        const char* start = parser_.Position();
        while (true) {
            char c = parser_.Peek();
            if (c == '\0') parser_.Fail(kCodeEndOfText);
            if (c == '-' && parser_.Peek(1) == '-') break;
            parser_.Advance();
        }
        std::string_view value(start, static_cast<size_t>(parser_.Position() - start));
        parser_.Advance(2);
        if (!parser_.Match('>')) parser_.Fail(kCodeDoubleHyphenInComment);
        Append<Comment>(container, BorrowedBytes{value}, &container);
    }

    // After "<?".
    void ReadPi(NodeContainer& container) {
        std::string_view target = parser_.ReadName();
        if (target.empty()) parser_.Fail(kCodePiWithoutTarget);
        if (IsReservedTarget(target)) parser_.Fail(kCodeReservedPiTarget);
        parser_.SkipBlanks();
        std::string_view data = parser_.ReadUntil("?>");
        Append<Pi>(container, BorrowedBytes{target}, BorrowedBytes{data}, &container);
    }

    void ReadCData(NodeContainer& container) {
        std::string_view value = parser_.ReadUntil("]]>");
        Append<CData>(container, BorrowedBytes{value}, &container);
    }

    // The start tag at "<" (a Name is known to follow). Answers whether the
    // element has content to read.
    bool ReadStartTag(NodeContainer& parent, Element** made);
    void ReadAttribute(Element& element);
    void ApplyPreserveRule(Element& element, std::string_view name, std::string_view rawValue);

    // Makes a node in the arena and appends it to the container. Room is
    // made first; a node made but never appended (the read failed) is
    // released with the arena all the same, as the arena records every node.
    //
    // The children of open elements wait on a stack until their element
    // closes, and the attributes of a start tag until its end; each list
    // then gets one array of its final size in the arena. The document's
    // own few children are appended directly.
    template <typename T, typename... Args>
    T* Append(NodeContainer& container, Args&&... args) {
        if (&container == &document_) {
            document_.ReserveChild();
            T* node = NewNodeIn<T>(arena_, std::forward<Args>(args)...);
            document_.AdoptChild(node);
            return node;
        }
        MakeRoom(waitingChildren_);
        T* node = NewNodeIn<T>(arena_, std::forward<Args>(args)...);
        waitingChildren_.push_back(node);
        return node;
    }

    template <typename List>
    static void MakeRoom(List& list) {
        if (list.size() == list.capacity()) list.reserve(list.empty() ? 64 : list.size() * 2);
    }

    // Moves the waiting nodes from first on into an arena array for list.
    template <typename T, typename Waiting>
    void Settle(NodePointerList<T>& list, Waiting& waiting, size_t first) {
        size_t count = waiting.size() - first;
        if (!count) return;
        T** array = static_cast<T**>(arena_.Allocate(count * sizeof(T*)));
        for (size_t i = 0; i < count; ++i) array[i] = static_cast<T*>(waiting[first + i]);
        list.Borrow(array, count);
        waiting.resize(first);
    }

    // The start tag's attributes, as spans in one arena array.
    void SettleAttributes(Element& element) {
        const size_t count = waitingAttributes_.size();
        if (!count) return;
        if (count > UINT32_MAX) throw std::bad_alloc();
        auto* spans = static_cast<AttributeSpan*>(arena_.Allocate(count * sizeof(AttributeSpan)));
        for (size_t i = 0; i < count; ++i) new (&spans[i]) AttributeSpan(waitingAttributes_[i]);
        element.spans_ = spans;
        element.spanCount_ = static_cast<uint32_t>(count);
        waitingAttributes_.clear();
    }

    // Adds a Text child made in the arena.
    void AddTextChild(NodeContainer& container, std::string_view value) {
        Append<Text>(container, BorrowedBytes{value}, &container);
    }

    Parser& parser_;
    Document& document_;
    NodeArena& arena_;
    std::vector<Node*, basalt::Allocator<Node*>> waitingChildren_;
    std::vector<AttributeSpan, basalt::Allocator<AttributeSpan>> waitingAttributes_;
};

void ElementReader::ReadXmlDeclaration() {
    // Only "<?xml" followed by white space is the declaration: a processing
    // instruction such as xml-stylesheet merely starts with the same bytes.
    const char* start = parser_.Position();
    if (!parser_.Match("<?xml") || !chars::Is(parser_.Peek(), chars::kBlank)) {
        parser_.SetPosition(start);
        return;
    }
    parser_.SkipBlanks();
    if (!parser_.Match("version")) parser_.Fail(kCodeBadVersion);
    parser_.ReadEquals();
    char quote = parser_.Peek();
    if (quote != '"' && quote != '\'') parser_.Fail(kCodeBadVersion);
    parser_.Advance();
    std::string_view version = parser_.ReadRun(chars::kVersion);
    if (version.empty() || !parser_.Match(quote)) parser_.Fail(kCodeBadVersion);
    document_.SetVersion(version);

    const char* beforeBlank = parser_.Position();
    if (parser_.SkipBlanks() && parser_.Match("encoding")) {
        parser_.ReadEquals();
        quote = parser_.Peek();
        if (quote != '"' && quote != '\'') parser_.Fail(kCodeEncodingWithoutQuote);
        parser_.Advance();
        const char* nameStart = parser_.Position();
        if (!((parser_.Peek() >= 'A' && parser_.Peek() <= 'Z') || (parser_.Peek() >= 'a' && parser_.Peek() <= 'z'))) {
            parser_.Fail(kCodeBadEncoding);
        }
        while (true) {
            char c = parser_.Peek();
            bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (!letterOrDigit && c != '.' && c != '_' && c != '-') break;
            parser_.Advance();
        }
        std::string_view encoding(nameStart, static_cast<size_t>(parser_.Position() - nameStart));
        if (!parser_.Match(quote)) parser_.Fail(kCodeBadEncoding);
        document_.SetEncoding(encoding);
        beforeBlank = parser_.Position();
    } else {
        parser_.SetPosition(beforeBlank);
    }

    if (parser_.SkipBlanks() && parser_.Match("standalone")) {
        parser_.ReadEquals();
        quote = parser_.Peek();
        if (quote != '"' && quote != '\'') parser_.Fail(kCodeStandaloneWithoutQuote);
        parser_.Advance();
        uint8_t standalone = 0;
        if (parser_.Match("yes")) standalone = 1;
        else if (!parser_.Match("no")) parser_.Fail(kCodeBadStandalone);
        if (!parser_.Match(quote)) parser_.Fail(kCodeBadStandalone);
        document_.SetStandalone(standalone);
    } else {
        parser_.SetPosition(beforeBlank);
    }

    parser_.SkipBlanks();
    if (!parser_.Match("?>")) parser_.Fail(kCodeDeclarationNotClosed);
}

void ElementReader::ReadAttribute(Element& element) {
    std::string_view name = parser_.ReadName();
    parser_.ReadEquals();
    char quote = parser_.Peek();
    if (quote != '"' && quote != '\'') parser_.Fail(kCodeValueWithoutQuote);
    parser_.Advance();
    const char* start = parser_.Position();
    // The value runs to the closing quote; a "<" or the text's final zero
    // before it is an error at that byte. (strcspn also stops at the zero.)
    const char stops[] = {quote, '<', '\0'};
    parser_.Advance(std::strcspn(start, stops));
    if (parser_.Peek() == '\0') parser_.Fail(kCodeEndOfText);
    if (parser_.Peek() == '<') parser_.Fail(kCodeLessThanInValue);
    std::string_view value(start, static_cast<size_t>(parser_.Position() - start));
    parser_.Advance();
    MakeRoom(waitingAttributes_);
    waitingAttributes_.push_back(AttributeSpan{name, value});
    ApplyPreserveRule(element, name, value);
}

// xml:space on a g switches the group flag, which outlives the g; text and
// tspan record their own value, or the group flag when they have none
// (recorded once the whole start tag has been read).
void ElementReader::ApplyPreserveRule(Element& element, std::string_view attributeName, std::string_view rawValue) {
    if (attributeName != "xml:space") return;
    uint8_t preserve = Trimmed(rawValue) == kPreserve ? 1 : 0;
    std::string_view name = element.Name();
    if (name == "g") {
        document_.SetGroupPreserve(preserve);
    } else if (name == "text" || name == "tspan") {
        element.SetPreserveSpace(preserve);
    }
}

bool ElementReader::ReadStartTag(NodeContainer& parent, Element** made) {
    parser_.Advance();  // "<"
    std::string_view name = parser_.ReadName();
    Element* element = Append<Element>(parent, BorrowedBytes{name}, &parent);  // owned by the tree from here on
    *made = element;
    while (parser_.SkipBlanks()) {
        if (!chars::Is(parser_.Peek(), chars::kNameStart)) break;
        ReadAttribute(*element);
    }
    SettleAttributes(*element);
    if ((name == "text" || name == "tspan") && element->PreserveSpace() == Element::kPreserveUnrecorded) {
        element->SetPreserveSpace(document_.GroupPreserve());
    }
    if (parser_.Match('/')) {
        if (!parser_.Match('>')) parser_.Fail(kCodeSlashWithoutGreater);
        return false;
    }
    if (!parser_.Match('>')) parser_.Fail(kCodeTagNotClosed);
    return true;
}

// Content is read in one loop for the whole subtree: a start tag with
// content pushes its element, the matching end tag pops it. Character data
// is cut into a Text child at every markup and every split-out reference,
// also when it is empty.
Element* ElementReader::ReadRootElement() {
    Element* root = nullptr;
    if (!ReadStartTag(document_, &root)) return root;

    // Each open element with where its children start among the waiting.
    struct OpenElement {
        Element* element;
        size_t firstChild;
    };
    std::vector<OpenElement, basalt::Allocator<OpenElement>> open;
    open.push_back(OpenElement{root, 0});
    Element* current = root;
    const char* mark = parser_.Position();
    auto cutText = [&]() {
        AddTextChild(*current, std::string_view(mark, static_cast<size_t>(parser_.Position() - mark)));
    };

    while (true) {
        while (!chars::Is(parser_.Peek(), chars::kTextStop)) parser_.Advance();
        switch (parser_.Peek()) {
        case '\0':
            parser_.Fail(kCodeEndOfText);
        case ']':
            if (parser_.Peek(1) == ']' && parser_.Peek(2) == '>') parser_.Fail(kCodeCDataEndInText);
            parser_.Advance();
            continue;
        case '&': {
            bool inlineReference = false;
            for (std::string_view reference : kInlineReferences) {
                if (parser_.Match(reference)) {
                    inlineReference = true;
                    break;
                }
            }
            if (inlineReference) continue;
            cutText();
            parser_.Advance();
            std::string_view name = parser_.ReadName();
            if (name.empty() || !parser_.Match(';')) parser_.Fail(kCodeBadReference);
            Append<EntityRef>(*current, BorrowedBytes{name}, current);
            mark = parser_.Position();
            continue;
        }
        default:
            break;  // "<"
        }

        cutText();
        if (parser_.Peek(1) == '/') {
            parser_.Advance(2);
            std::string_view name = parser_.ReadName();
            if (name.empty()) parser_.Fail(kCodeMissingName);
            if (name != std::string_view(current->Name())) parser_.Fail(kCodeEndTagMismatch);
            parser_.SkipBlanks();
            if (!parser_.Match('>')) parser_.Fail(kCodeTagNotClosed);
            Settle(current->children_, waitingChildren_, open.back().firstChild);
            open.pop_back();
            if (open.empty()) return root;
            current = open.back().element;
        } else if (parser_.Match("<!--")) {
            ReadComment(*current);
        } else if (parser_.Match("<![CDATA[")) {
            ReadCData(*current);
        } else if (parser_.Peek(1) == '?') {
            parser_.Advance(2);
            ReadPi(*current);
        } else if (chars::Is(parser_.Peek(1), chars::kNameStart)) {
            if (open.size() >= kMaxElementDepth) parser_.Fail(kCodeTooDeep);
            Element* child = nullptr;
            if (ReadStartTag(*current, &child)) {
                open.push_back(OpenElement{child, waitingChildren_.size()});
                current = child;
            }
        } else {
            parser_.Fail(kCodeUnknownMarkup);
        }
        mark = parser_.Position();
    }
}

namespace {

// The text to read: a zero-terminated 8-bit copy of the input, UTF-16
// narrowed to the low byte of each unit.
struct TextBuffer {
    char* bytes = nullptr;
    size_t size = 0;
    ~TextBuffer() { BASALT_FREE(bytes); }
};

// The byte-order marks the input may start with.
struct Marks {
    bool littleEndian, bigEndian, utf8;
    explicit Marks(const char* input, size_t length) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(input);
        littleEndian = length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
        bigEndian = length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
        utf8 = length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    }
    bool Any() const { return littleEndian || bigEndian || utf8; }
};

void PrepareText(const char* input, size_t length, TextBuffer& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(input);
    const Marks marks(input, length);
    const bool bigEndian = marks.bigEndian;
    if (marks.littleEndian || bigEndian) {
        // An odd last byte still holds the low byte of a little-endian unit;
        // in big-endian order its low byte lies past the end and reads as 0.
        size_t units = (length - 2 + 1) / 2;
        text.bytes = static_cast<char*>(BASALT_ALLOC(units + 1, 1));
        if (!text.bytes) throw std::bad_alloc();
        for (size_t i = 0; i < units; ++i) {
            size_t at = 2 + 2 * i + (bigEndian ? 1 : 0);
            text.bytes[i] = at < length ? static_cast<char>(bytes[at]) : '\0';
        }
        text.bytes[units] = '\0';
        text.size = units;
        return;
    }
    // A UTF-8 byte-order mark is normally passed over by format detection;
    // skip it too when a caller hands over the whole file.
    if (marks.utf8) {
        input += 3;
        length -= 3;
    }
    text.bytes = static_cast<char*>(BASALT_ALLOC(length + 1, 1));
    if (!text.bytes) throw std::bad_alloc();
    if (length) std::memcpy(text.bytes, input, length);
    text.bytes[length] = '\0';
    text.size = length;
}

// Reads the document from the prepared text, which it takes.
Document* ReadPreparedText(TextBuffer& text) {
    DocumentHolder document(NewNode<Document>());
    const char* begin = text.bytes;
    document->AdoptText(text.bytes, text.size);
    text.bytes = nullptr;
    Parser parser(begin, document.get());
    ElementReader reader(parser);

    reader.ReadXmlDeclaration();
    reader.ReadMisc(*document);
    if (ReadDoctype(*document, parser)) reader.ReadMisc(*document);
    parser.SkipBlanks();
    if (parser.Peek() != '<') parser.Fail(kCodeNoRootElement);
    if (!chars::Is(parser.Peek(1), chars::kNameStart)) {
        parser.Advance();
        parser.Fail(kCodeMissingName);
    }
    document->SetRoot(reader.ReadRootElement());
    reader.ReadMisc(*document);
    if (!parser.AtEnd()) parser.Fail(kCodeContentAfterRoot);
    document->Arena().Flush();
    return document.release();
}

template <typename Read>
int32_t ReadAnsweringStatus(Document** document, ParsingException* error, Read read) {
    *document = nullptr;
    try {
        *document = read();
        return 1;
    } catch (const ParsingException& exception) {
        if (error) *error = exception;
        return -9;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace

Document* ReadDocument(const char* bytes, size_t length) {
    TextBuffer text;
    PrepareText(bytes, length, text);
    return ReadPreparedText(text);
}

int32_t ReadDocumentStatus(const char* bytes, size_t length, Document** document, ParsingException* error) {
    return ReadAnsweringStatus(document, error, [&] { return ReadDocument(bytes, length); });
}

int32_t ReadDocumentTakingBuffer(FileBuffer* buffer, Document** document, ParsingException* error) {
    if (Marks(buffer->bytes, buffer->size).Any())
        return ReadDocumentStatus(buffer->bytes, buffer->size, document, error);
    return ReadAnsweringStatus(document, error, [&] {
        // The block is zero-filled one byte past the file, so it ends as a
        // prepared text does.
        TextBuffer text;
        text.bytes = buffer->bytes;
        text.size = buffer->size;
        buffer->bytes = nullptr;
        buffer->size = 0;
        return ReadPreparedText(text);
    });
}

std::string_view TextReadFrom(const FileBuffer& buffer, const Document* document) {
    if (buffer.bytes) return std::string_view(buffer.bytes, buffer.size);
    return document ? document->Text() : std::string_view();
}

int32_t LoadFileBuffer(BasaltFile file, FileBuffer* buffer) {
    buffer->bytes = nullptr;
    buffer->size = 0;
    int64_t position = BasaltSeekFile(file, 0, 1);
    if (position < 0) return -7;
    int64_t last = BasaltSeekFile(file, -1, 2);
    unsigned char probe = 0;
    if (last < 0 || BasaltReadFile(file, &probe, 1) != 1) return -7;
    int64_t fileSize = BasaltSeekFile(file, 0, 1);
    if (fileSize <= 0 || BasaltSeekFile(file, position, 0) != position) return -7;
    size_t size = static_cast<size_t>(fileSize);
    char* block = static_cast<char*>(BASALT_ALLOC_ZEROED(size + 1, 1));
    if (!block) return -1;
    // Reads in pieces: one read moves at most 4 GiB less a byte.
    size_t received = 0;
    while (received < size) {
        size_t want = size - received;
        if (want > 0x7FFFFFFFu) want = 0x7FFFFFFFu;
        int64_t got = BasaltReadFile(file, block + received, static_cast<uint32_t>(want));
        if (got <= 0) break;
        received += static_cast<size_t>(got);
    }
    if (received == 0) {
        BASALT_FREE(block);
        return -7;
    }
    buffer->bytes = block;
    buffer->size = received;
    return 1;
}

void ReleaseFileBuffer(FileBuffer* buffer) {
    BASALT_FREE(buffer->bytes);
    buffer->bytes = nullptr;
    buffer->size = 0;
}

}  // namespace AdvXMLParser
