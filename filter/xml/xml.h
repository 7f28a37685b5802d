// The XML reader and its document tree.
//
// ReadDocument turns the bytes of a file into a tree of nodes: a strict
// reader (any syntax error throws ParsingException) that keeps character
// data and attribute values exactly as written. Only references to entities
// other than the five predefined ones are split out as EntityRef nodes, and
// the internal entities of the document type declaration land in the
// document's entity table.
//
// Every node made by the reader or by Clone is announced to the Basalt
// bookkeeping (kind 4) once and withdrawn once before it is deleted;
// ReleaseDocument withdraws and deletes a whole document. The reader's nodes
// live in the document's arena, borrow their names and values from the
// document's copy of the text, and are announced and withdrawn in batches;
// an element's attributes stay spans of that text until their nodes are
// asked for.
// Strings and lists allocate through Basalt, and exhausted memory surfaces
// as std::bad_alloc.
#ifndef SVGFLT_XML_XML_H
#define SVGFLT_XML_XML_H

#include "basalt.h"
#include "basalt_allocator.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace AdvXMLParser {

// Byte strings as the reader delivered them.
using String = std::basic_string<char, std::char_traits<char>, basalt::Allocator<char>>;

// The numbers IsKind answers true for. 6 is not used.
enum NodeKind : uint32_t {
    KindElement = 1,
    KindAttribute = 2,
    KindText = 3,
    KindCData = 4,
    KindReference = 5,
    KindPi = 7,
    KindComment = 8,
    KindDocument = 9
};

// The tracker kind under which every node is announced.
constexpr uint32_t kNodeTrackKind = 4;

// The deepest element nesting the reader accepts; one level more is refused
// with kCodeTooDeep, so that no caller walking the tree can run out of stack.
constexpr uint32_t kMaxElementDepth = 5000;

class Exception {
public:
    virtual ~Exception() = default;
};

// Error codes of the reader. 2 and 9 are not used.
enum ParsingCode : uint32_t {
    kCodeEndOfText = 1,
    kCodeMissingEquals = 3,
    kCodeValueWithoutQuote = 4,
    kCodeLessThanInValue = 5,
    kCodeBadReference = 6,
    kCodeHexWithoutDigit = 7,
    kCodeDecimalWithoutDigit = 8,
    kCodeMissingName = 10,
    kCodeSlashWithoutGreater = 11,
    kCodeTagNotClosed = 12,
    kCodeEndTagMismatch = 13,
    kCodeUnknownMarkup = 14,
    kCodeCDataEndInText = 15,
    kCodeNoRootElement = 16,
    kCodeBadVersion = 17,
    kCodeDeclarationNotClosed = 18,
    kCodeEncodingWithoutQuote = 19,
    kCodeBadEncoding = 20,
    kCodeStandaloneWithoutQuote = 21,
    kCodeBadStandalone = 22,
    kCodeDoubleHyphenInComment = 23,
    kCodePiWithoutTarget = 24,
    kCodeReservedPiTarget = 25,
    kCodeDoctypeFirst = 26,  // 26 to 42: document type declaration
    kCodeDoctypeLast = 42,
    kCodeContentAfterRoot = 43,
    kCodeTooDeep = 44  // nesting beyond kMaxElementDepth
};

class ParsingException : public Exception {
public:
    ParsingException(uint32_t code, uint32_t line, uint32_t column) : code_(code), line_(line), column_(column) {}
    uint32_t Code() const { return code_; }
    // Line (from 1) and column of the cursor when the error was found; a CR,
    // an LF and a CR LF pair each count as one line break.
    uint32_t Line() const { return line_; }
    uint32_t Column() const { return column_; }

private:
    uint32_t code_;
    uint32_t line_;
    uint32_t column_;
};

class Node;
class NodeContainer;
class Element;
class Attribute;
class Document;
class ElementReader;
class NodeReleaseBatch;

// An ordered list of owned node pointers. The reader hands a finished list
// its final array in the document's arena, which the list only borrows
// (capacity 0); a list that grows beyond it moves into a Basalt block of its
// own. Growing throws std::bad_alloc when no block can be had.
template <typename T>
class NodePointerList {
public:
    NodePointerList() = default;
    NodePointerList(const NodePointerList&) = delete;
    NodePointerList& operator=(const NodePointerList&) = delete;
    ~NodePointerList() {
        if (capacity_) BASALT_FREE(data_);
    }

    T* const* begin() const { return data_; }
    T* const* end() const { return data_ + size_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* operator[](size_t index) const { return data_[index]; }
    T* front() const { return data_[0]; }
    T* back() const { return data_[size_ - 1]; }
    size_t capacity() const { return capacity_; }

    // Room for at least count pointers in a block this list owns.
    void reserve(size_t count) {
        if (capacity_ && count <= capacity_) return;
        if (count < size_ || count > UINT32_MAX) throw std::bad_alloc();
        T** grown = static_cast<T**>(BASALT_ALLOC(count, sizeof(T*)));
        if (!grown) throw std::bad_alloc();
        for (uint32_t i = 0; i < size_; ++i) grown[i] = data_[i];
        if (capacity_) BASALT_FREE(data_);
        data_ = grown;
        capacity_ = static_cast<uint32_t>(count);
    }
    void push_back(T* node) {
        if (!capacity_ || size_ == capacity_) reserve(size_ < 2 ? 4 : size_ * size_t{2});
        data_[size_++] = node;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }

    // Takes count pointers in memory the list does not own (an arena's); the
    // list must be empty and own no block.
    void Borrow(T** data, size_t count) {
        data_ = data;
        size_ = static_cast<uint32_t>(count);
    }

private:
    T** data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;  // 0: nothing owned (empty, or borrowed)
};

using NodeList = NodePointerList<Node>;
using AttributeList = NodePointerList<Attribute>;

// An attribute as the reader found it: its name and its value as written
// between the quotes, both in the document's text. A large document has
// several attributes to an element, and most are only ever read once: kept
// in this form they cost no node, no announcement and no withdrawal.
struct AttributeSpan {
    std::string_view name;
    std::string_view value;
};

struct BorrowedBytes;

// Memory for the nodes the reader makes for one document: handed out in
// order from large Basalt blocks, and returned all at once with the
// document. Nodes in it are destroyed in place, never deleted.
class NodeArena {
public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena();

    // Nodes hold pointers and sizes only: pointer alignment is all they
    // need, and saves memory over the C library's general one.
    static constexpr size_t kAlignment = alignof(void*);

    // size bytes aligned for any node; std::bad_alloc when no block can be had.
    void* Allocate(size_t size) {
        size = (size + kAlignment - 1) / kAlignment * kAlignment;
        if (static_cast<size_t>(end_ - next_) < size) return AllocateInNewBlock(size);
        void* result = next_;
        next_ += size;
        return result;
    }

    // The arena records every node made in it, in the order made, so that
    // the document can release them in memory order (far faster for a large
    // tree than following its pointers) and announces them to the
    // bookkeeping in batches. MakeRoom comes before a node is made (it may
    // throw std::bad_alloc); Record then cannot fail. Flush passes on the
    // announcements not yet passed on, and must run before any node made
    // here is withdrawn (the document does it before releasing its nodes,
    // the reader when it has finished).
    void MakeRoom() {
        if (!last_ || last_->count == kChunkNodes) AddChunk();
    }
    void Record(Node* node) {
        last_->nodes[last_->count++] = node;
        if (last_->count - announced_ == kAnnounceBatch) Flush();
    }
    void Flush();

    // Visits every recorded node not yet released, the kept ones first and
    // then the rest in the order made; with readAhead the nodes themselves
    // are asked for ahead of the visit.
    template <typename Visit>
    void ForEachNode(Visit visit, bool readAhead) const {
        for (size_t i = 0; i < keptCount_; ++i) visit(kept_[i]);
        // The nodes are asked for a little ahead: a large document is far
        // bigger than the caches, and each visit would otherwise wait on
        // memory.
        constexpr size_t kAhead = 32;
        for (const NodeChunk* chunk = first_; chunk; chunk = chunk->next) {
            for (size_t i = chunk == first_ ? consumed_ : 0; i < chunk->count; ++i) {
                if (readAhead && i + kAhead < chunk->count) __builtin_prefetch(chunk->nodes[i + kAhead]);
                visit(chunk->nodes[i]);
            }
        }
    }

private:
    static constexpr size_t kChunkNodes = 1024;
    static constexpr size_t kAnnounceBatch = 256;
    static_assert(kChunkNodes % kAnnounceBatch == 0, "a chunk fills at a batch boundary");
    struct NodeChunk {
        NodeChunk* next;
        size_t count;
        Node* nodes[kChunkNodes];
    };
    struct Block {
        Block* next;  // the one made after this
        char* end;
        bool pinned;  // holds a kept node: stays to the end
    };
    // What a walk has read is released in the order made (see
    // Document::WalkReached): the nodes before a point are withdrawn, but
    // for those kept, whose blocks then stay pinned to the end.
    friend class NodeReleaseBatch;
    void* AllocateInNewBlock(size_t size);
    void AddChunk();
    // The block the address lies in, or null.
    Block* BlockHolding(const void* address) const;
    void Pin(const void* address);

    NodeChunk* first_ = nullptr;
    NodeChunk* last_ = nullptr;
    size_t announced_ = 0;  // of last_'s nodes
    size_t consumed_ = 0;   // of first_'s nodes, released or kept
    Block* firstBlock_ = nullptr;
    Block* lastBlock_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    Node** kept_ = nullptr;  // a Basalt block
    size_t keptCount_ = 0;
    size_t keptCapacity_ = 0;
};

// Bytes a node reads from: either borrowed from its document's copy of the
// input (the reader's nodes), or copied into a Basalt block of the node's
// own (every other node; the copy throws std::bad_alloc when no block can
// be had).
struct BorrowedBytes {
    std::string_view bytes;
};

class NodeBytes {
public:
    NodeBytes() : size_(0), owned_(0) {}
    explicit NodeBytes(BorrowedBytes borrowed)
        : data_(borrowed.bytes.empty() ? "" : borrowed.bytes.data()), size_(borrowed.bytes.size()), owned_(0) {}
    explicit NodeBytes(std::string_view bytes) : size_(0), owned_(0) { Assign(bytes); }
    NodeBytes(const NodeBytes&) = delete;
    NodeBytes& operator=(const NodeBytes&) = delete;
    ~NodeBytes() { Release(); }

    std::string_view View() const { return std::string_view(data_, size_); }
    bool Owned() const { return owned_ != 0; }
    void Assign(std::string_view bytes) {
        char* copy = nullptr;
        if (!bytes.empty()) {
            copy = static_cast<char*>(BASALT_ALLOC(bytes.size(), 1));
            if (!copy) throw std::bad_alloc();
            std::memcpy(copy, bytes.data(), bytes.size());
        }
        Release();
        data_ = copy ? copy : "";
        size_ = bytes.size();
        owned_ = copy != nullptr;
    }

private:
    void Release() {
        if (owned_) BASALT_FREE(const_cast<char*>(data_));
        owned_ = 0;
    }

    // Sixteen bytes: nodes are many, and their size is what a large
    // document costs in memory.
    const char* data_ = "";
    size_t size_ : 63;
    size_t owned_ : 1;
};

class Node {
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // The five virtual operations, in this slot order.
    virtual ~Node() = default;
    virtual void GetValue(String& out) const = 0;
    virtual void GetText(String& out) const = 0;
    virtual bool IsKind(uint32_t kind) const = 0;
    // A tracked copy of this node and its children with the given parent.
    virtual Node* Clone(Node* newParent) const = 0;

    std::string_view Name() const { return name_.View(); }
    String GetName() const { return String(name_.View()); }
    Node* Parent() const { return parent_; }
    // GetText into a fresh string.
    String TextString() const;

protected:
    friend class NodeContainer;
    friend class Element;
    friend void ReleaseNode(Node* node);
    friend class NodeReleaseBatch;
    template <typename T, typename... Args>
    friend T* NewNodeIn(NodeArena& arena, Args&&... args);

    // name: a std::string_view to copy, or BorrowedBytes that outlive the node.
    template <typename Name>
    Node(Name name, Node* parent, NodeKind kind) : name_(name), parent_(parent), kind_(static_cast<uint8_t>(kind)) {}
    // Runs the destructor, and frees the memory unless it lies in an arena.
    static void Destroy(Node* node);

    NodeBytes name_;
    Node* parent_;
    uint8_t kind_;  // what IsKind answers true for, for the tree's own walks
    bool inArena_ = false;
    // Kept here, where they take no room of their own: an attribute's Text
    // child still held as its value, and an element's preserveSpace.
    mutable bool pendingText_ = false;
    uint8_t preserveSpace_ = 0xFF;
    // Set on a container once a node not made in an arena is added to it, so
    // that releasing an arena looks at the children of those only.
    mutable bool holdsForeign_ = false;
};

class NodeContainer : public Node {
public:
    // An attribute's Text child is made the first time its children are
    // asked for, so these may throw std::bad_alloc for an attribute.
    const NodeList& Children() const {
        if (pendingText_) MakePendingText();
        return children_;
    }
    size_t ChildCount() const { return Children().size(); }
    Node* Child(size_t index) const { return Children()[index]; }

    // Takes ownership of a tracked node. When the list cannot grow the node
    // is released and std::bad_alloc passed on.
    void AddChild(Node* node);

protected:
    friend class ElementReader;
    friend class NodeReleaseBatch;
    // The reader's two-step AddChild: ReserveChild makes room (it may throw,
    // and nothing is lost then); AdoptChild appends and cannot fail.
    void ReserveChild();
    void AdoptChild(Node* node) {
        children_.push_back(node);
        node->parent_ = this;
        if (!node->inArena_) holdsForeign_ = true;
    }

    using Node::Node;
    // Releases every node below (children, and attributes of elements),
    // withdrawing each from the bookkeeping, without recursing once per
    // level. The concrete containers call it from their destructors, while
    // the whole object is still alive.
    void ReleaseBelow();
    // Appends clones of this container's children below copy.
    void CloneChildrenInto(NodeContainer* copy) const;
    void MakePendingText() const;
    // Tells this container's document that a node of its arena changed
    // after reading (it gained nodes or a list of its own), so that its
    // release looks at every node.
    void NoteChangeAfterReading() const;

    mutable NodeList children_;
};

class Element : public NodeContainer {
public:
    // preserveSpace values; kPreserveUnrecorded for elements that are
    // neither text nor tspan.
    static constexpr uint8_t kPreserveOff = 0;
    static constexpr uint8_t kPreserveOn = 1;
    static constexpr uint8_t kPreserveUnrecorded = 0xFF;

    template <typename Name>
    Element(Name name, Node* parent) : NodeContainer(name, parent, KindElement) {}
    ~Element() override;

    void GetValue(String& out) const override;
    // The content markup: "<STRING>", "<TSPAN>" and "<TREF>" sections built
    // from the children, white space normalised unless preserved.
    void GetText(String& out) const override;
    bool IsKind(uint32_t kind) const override { return kind == KindElement; }
    // The copy has the children but no attributes.
    Node* Clone(Node* newParent) const override;

    // The attributes as nodes. The reader keeps a start tag's attributes as
    // AttributeSpans, and their nodes are made (and announced) the first
    // time they are asked for here, so this may throw std::bad_alloc, and it
    // changes the element. The readers of a document go through
    // AttributeCount, AttributeNameAt, AttributeTextAt and RawValueOf, which
    // change nothing: several threads may read one tree with them (the full
    // mode's painter does), never with Attributes or FindAttribute.
    const AttributeList& Attributes() const {
        if (spans_) MakeAttributeNodes();
        return attributes_;
    }
    // Takes ownership of a tracked attribute, appended in document order
    // (repetitions are kept). Releases it and passes on std::bad_alloc when
    // the list cannot grow.
    void AddAttribute(Attribute* attribute);
    // The first attribute with exactly this name, or null (made as a node,
    // as by Attributes).
    const Attribute* FindAttribute(std::string_view name) const;

    // The attributes in document order without making nodes of them.
    size_t AttributeCount() const { return spans_ ? spanCount_ : attributes_.size(); }
    std::string_view AttributeNameAt(size_t index) const;
    // The value exactly as written between the quotes.
    std::string_view AttributeRawValueAt(size_t index) const;
    // The value as Attribute::GetText gives it (blanks at both ends
    // removed); scratch holds it when it has to be put together from an
    // attribute node's several children.
    std::string_view AttributeTextAt(size_t index, String& scratch) const;
    // The value as written of the first attribute with exactly this name,
    // when there is one.
    std::optional<std::string_view> RawValueOf(std::string_view name) const;

    uint8_t PreserveSpace() const { return preserveSpace_; }
    void SetPreserveSpace(uint8_t flag) { preserveSpace_ = flag; }

private:
    friend class NodeContainer;
    friend class ElementReader;
    friend class NodeReleaseBatch;

    void MakeAttributeNodes() const;

    mutable AttributeList attributes_;
    // The reader's attributes in the document's arena, until they are made
    // nodes (then null, and spanCount_ no longer counts).
    mutable const AttributeSpan* spans_ = nullptr;
    uint32_t spanCount_ = 0;
};

class Attribute : public NodeContainer {
public:
    template <typename Name>
    Attribute(Name name, Node* parent) : NodeContainer(name, parent, KindAttribute) {}
    // An attribute with one Text child holding value (made when first asked
    // for: most attributes are only ever read through GetText or RawValue).
    template <typename Name, typename Value>
    Attribute(Name name, Value value, Node* parent) : NodeContainer(name, parent, KindAttribute), value_(value) {
        pendingText_ = true;
    }
    ~Attribute() override;

    void GetValue(String& out) const override { GetText(out); }
    // The value with space, tab, CR and LF removed at both ends; nothing else
    // is changed (references stay as written).
    void GetText(String& out) const override;
    bool IsKind(uint32_t kind) const override { return kind == KindAttribute; }
    Node* Clone(Node* newParent) const override;

    // The value exactly as written between the quotes (its first Text child).
    std::string_view RawValue() const;
    // Whether GetText is RawValue with the blanks at both ends removed: the
    // value is the one Text child, or there is none.
    bool HoldsOneValue() const {
        return pendingText_ || children_.empty() || (children_.size() == 1 && children_[0]->IsKind(KindText));
    }

private:
    friend class NodeContainer;
    friend class NodeReleaseBatch;

    NodeBytes value_;
};

inline std::string_view Element::AttributeNameAt(size_t index) const {
    return spans_ ? spans_[index].name : attributes_[index]->Name();
}

// Text, CData, Comment and Pi carry a value string.
class ValueNode : public Node {
public:
    void GetValue(String& out) const override { out = value_.View(); }
    void GetText(String& out) const override { out = value_.View(); }
    std::string_view Value() const { return value_.View(); }

protected:
    template <typename Name, typename Bytes>
    ValueNode(Name name, Bytes value, Node* parent, NodeKind kind) : Node(name, parent, kind), value_(value) {}

    friend class NodeReleaseBatch;

    NodeBytes value_;
};

class Text : public ValueNode {
public:
    Text(std::string_view value, Node* parent) : ValueNode(BorrowedBytes{"#text"}, value, parent, KindText) {}
    Text(BorrowedBytes value, Node* parent) : ValueNode(BorrowedBytes{"#text"}, value, parent, KindText) {}
    bool IsKind(uint32_t kind) const override { return kind == KindText; }
    Node* Clone(Node* newParent) const override;
};

class CData : public ValueNode {
public:
    CData(std::string_view value, Node* parent)
        : ValueNode(BorrowedBytes{"#cdata-section"}, value, parent, KindCData) {}
    CData(BorrowedBytes value, Node* parent) : ValueNode(BorrowedBytes{"#cdata-section"}, value, parent, KindCData) {}
    bool IsKind(uint32_t kind) const override { return kind == KindCData; }
    Node* Clone(Node* newParent) const override;
};

class Comment : public ValueNode {
public:
    Comment(std::string_view value, Node* parent) : ValueNode(BorrowedBytes{"#comment"}, value, parent, KindComment) {}
    Comment(BorrowedBytes value, Node* parent) : ValueNode(BorrowedBytes{"#comment"}, value, parent, KindComment) {}
    bool IsKind(uint32_t kind) const override { return kind == KindComment; }
    Node* Clone(Node* newParent) const override;
};

// The name is the target, the value the data.
class Pi : public ValueNode {
public:
    template <typename Name, typename Value>
    Pi(Name target, Value data, Node* parent) : ValueNode(target, data, parent, KindPi) {}
    bool IsKind(uint32_t kind) const override { return kind == KindPi; }
    Node* Clone(Node* newParent) const override;
};

class Reference : public Node {
public:
    // A one-character string of the node's byte.
    void GetValue(String& out) const override { out.assign(1, static_cast<char>(character_)); }
    void GetText(String& out) const override { GetValue(out); }
    bool IsKind(uint32_t kind) const override { return kind == KindReference; }
    uint8_t Character() const { return character_; }

protected:
    template <typename Name>
    Reference(Name name, uint8_t character, Node* parent)
        : Node(name, parent, KindReference), character_(character) {}

    uint8_t character_;
};

// A character reference, kept as one byte (the code modulo 256).
class CharRef : public Reference {
public:
    CharRef(uint8_t character, Node* parent) : Reference(BorrowedBytes{}, character, parent) {}
    Node* Clone(Node* newParent) const override;
};

// A reference to an entity other than the five predefined ones; its byte is 0.
class EntityRef : public Reference {
public:
    template <typename Name>
    EntityRef(Name name, Node* parent) : Reference(name, 0, parent) {}
    Node* Clone(Node* newParent) const override;
};

// Entity name to replacement text, ordered by name.
using EntityTable =
    std::map<String, String, std::less<>, basalt::Allocator<std::pair<const String, String>>>;

class Document : public NodeContainer {
public:
    // A new document's parent is the static empty element.
    Document();
    explicit Document(Node* parent);
    ~Document() override;

    void GetValue(String& out) const override { out.clear(); }
    // All children's text with each run of white space made one space and
    // the ends trimmed.
    void GetText(String& out) const override;
    bool IsKind(uint32_t kind) const override { return kind == KindDocument; }
    // Default version, encoding and standalone, no root, no entities.
    Node* Clone(Node* newParent) const override;

    const String& Version() const { return version_; }
    const String& Encoding() const { return encoding_; }
    uint8_t Standalone() const { return standalone_; }
    void SetVersion(std::string_view version) { version_ = version; }
    void SetEncoding(std::string_view encoding) { encoding_ = encoding; }
    void SetStandalone(uint8_t standalone) { standalone_ = standalone; }

    // The root element, or the static empty element when there is none.
    const Element* Root() const;
    Element* MutableRoot() { return root_; }
    void SetRoot(Element* root) { root_ = root; }

    const EntityTable& Entities() const { return entities_; }
    EntityTable& Entities() { return entities_; }

    // Where the reader makes this document's nodes; they must not outlive it.
    NodeArena& Arena() { return arena_; }
    // Takes the Basalt block of the text the reader read: the reader's nodes
    // borrow their names and values from it. Freed with the document.
    void AdoptText(char* text, size_t size) {
        text_ = text;
        textSize_ = size;
    }
    // The text the nodes were read from (after a byte-order mark, UTF-16
    // narrowed to bytes).
    std::string_view Text() const { return text_ ? std::string_view(text_, textSize_) : std::string_view(); }

    // Whitespace state of this load. GroupPreserve is the reader's group
    // flag (1 after a g with xml:space "preserve", 0 after any other value on
    // a g); DocumentPreserve is published by the tree walk when the root's
    // xml:space is "preserve". The content accessor reads both.
    uint8_t GroupPreserve() const { return groupPreserve_; }
    void SetGroupPreserve(uint8_t flag) { groupPreserve_ = flag; }
    bool DocumentPreserve() const { return documentPreserve_; }
    void SetDocumentPreserve(bool preserve) { documentPreserve_ = preserve; }

    // Releasing what a walk has read. A walk that reads each element once,
    // in document order, and never comes back (the toolkit's) switches it on;
    // WalkReached then tells that the walk is about to read next, a child of
    // svg or g elements only, and from time to time everything the reader
    // made before next goes: all but next's ancestors, their attributes and
    // the document's own children. Only a document unchanged since reading
    // releases; one that has released must not be changed, and the nodes
    // before the point must not be asked for again.
    void SetReleasesRead(bool releases) { releasesRead_ = releases; }
    // A tree that several threads read at once (the full mode's painter)
    // must not change from then on: no node added, no attribute made a node,
    // no attribute's Text child made. Debug builds assert it.
    void FreezeForReading() { frozen_ = true; }
    bool FrozenForReading() const { return frozen_; }
    void WalkReached(const Element* next);
    bool PartlyReleased() const { return partlyReleased_; }

private:
    friend class NodeReleaseBatch;
    friend class NodeContainer;

    // Declared first so that it is destroyed last, after every node in it.
    NodeArena arena_;
    char* text_ = nullptr;
    size_t textSize_ = 0;
    String version_{"1.0"};
    String encoding_{"UTF-8"};
    uint8_t standalone_ = 1;
    Element* root_ = nullptr;
    EntityTable entities_;
    uint8_t groupPreserve_ = 0;
    bool documentPreserve_ = false;
    // Untouched, the arena's nodes own nothing and hold only one another.
    bool arenaChanged_ = false;
    bool releasesRead_ = false;
    bool partlyReleased_ = false;
    bool frozen_ = false;
    uint32_t reachedSinceRelease_ = 0;
};

// The document-wide preserve switch, as the tree walk publishes it.
inline void SetDocumentPreserve(Document& document, bool preserve) { document.SetDocumentPreserve(preserve); }

// ---- Making and releasing nodes ----

// Creates a node with new and announces it to the bookkeeping.
template <typename T, typename... Args>
T* NewNode(Args&&... args) {
    T* node = new T(std::forward<Args>(args)...);
    BASALT_TRACK(kNodeTrackKind, node);
    return node;
}

// The same for a node placed in a document's arena (the reader's nodes).
template <typename T, typename... Args>
T* NewNodeIn(NodeArena& arena, Args&&... args) {
    arena.MakeRoom();
    T* node = new (arena.Allocate(sizeof(T))) T(std::forward<Args>(args)...);
    node->inArena_ = true;
    arena.Record(node);
    return node;
}

// Withdraws a node from the bookkeeping and deletes it with everything below.
void ReleaseNode(Node* node);
// ReleaseNode for a whole document; null is ignored.
void ReleaseDocument(Document* document);

struct DocumentDeleter {
    void operator()(Document* document) const { ReleaseDocument(document); }
};
using DocumentHolder = std::unique_ptr<Document, DocumentDeleter>;

// Appends a new Text node with the given value to the container.
Text* AddText(NodeContainer& container, std::string_view value);

// ---- Queries ----

// The five static empty nodes (attribute, element, comment, processing
// instruction, CDATA) that stand for the absence of a node.
const Attribute& EmptyAttribute();
const Element& EmptyElement();
const Comment& EmptyComment();
const Pi& EmptyPi();
const CData& EmptyCData();
// True exactly for the five static empty nodes.
bool IsNullNode(const Node* node);

// The value of the element's first child when it is a Text, CData, Comment
// or Pi node; empty otherwise.
String FirstChildValue(const Element& element);

// Replaces each run of space, tab, CR and LF by one space, then trims the
// ends (a string of white space only becomes empty).
void NormaliseWhitespace(String& text);
void NormaliseWhitespace(std::string& text);

// ---- Reading ----

// Reads length bytes (the file from where format detection left it: an
// 8-bit text, or UTF-16 behind its FF FE / FE FF mark, of which only the low
// byte of each unit is kept) into a new Document owned by the caller. All
// reader state lives in a context on this call's stack. Throws
// ParsingException on malformed input and std::bad_alloc when memory runs
// out; either way every node made so far has been released.
Document* ReadDocument(const char* bytes, size_t length);

// ReadDocument answering a status: 1 with *document set, -9 for malformed
// input (the exception copied to *error when given), -1 when memory ran out.
int32_t ReadDocumentStatus(const char* bytes, size_t length, Document** document,
                           ParsingException* error = nullptr);

struct FileBuffer;
// ReadDocumentStatus over a file's buffer that takes the buffer's block as
// the document's text when the text needs no conversion (8-bit, without a
// byte-order mark), so that a large file is not held twice: the buffer is
// then empty, and Document::Text() holds its bytes. Otherwise the document
// reads a copy and the buffer keeps its bytes.
int32_t ReadDocumentTakingBuffer(FileBuffer* buffer, Document** document, ParsingException* error = nullptr);

// The whole file from its current position, in one Basalt block one byte
// longer than the file and zero-filled first, so that the text always ends
// in a zero byte.
struct FileBuffer {
    char* bytes = nullptr;
    size_t size = 0;  // bytes read (the file's size less the starting position)
};
// -7 when the file is empty or cannot be read, -1 when the block cannot be
// allocated; on failure nothing is kept.
int32_t LoadFileBuffer(BasaltFile file, FileBuffer* buffer);
void ReleaseFileBuffer(FileBuffer* buffer);
// The text a document read through ReadDocumentTakingBuffer came from: the
// buffer's bytes when it kept them, else the document's own text (empty
// without either).
std::string_view TextReadFrom(const FileBuffer& buffer, const Document* document);

}  // namespace AdvXMLParser

#endif
