// The document tree: ownership, copies and the text accessors.
#include "xml/xml.h"
#include "xml/parser.h"

#include <cassert>
#include <cstddef>

namespace AdvXMLParser {

namespace {

bool IsContainerKind(uint8_t kind) { return kind == KindElement || kind == KindAttribute || kind == KindDocument; }

bool IsContainer(const Node* node) {
    return node->IsKind(KindElement) || node->IsKind(KindAttribute) || node->IsKind(KindDocument);
}

// Nodes on their way out: withdrawn from the bookkeeping together, then
// destroyed, so that releasing a large tree takes the bookkeeping's lock
// once per batch rather than once per node. A node is withdrawn before its
// memory is given back, as for a single release.
}  // namespace

class NodeReleaseBatch {
public:
    NodeReleaseBatch() = default;
    NodeReleaseBatch(const NodeReleaseBatch&) = delete;
    NodeReleaseBatch& operator=(const NodeReleaseBatch&) = delete;
    ~NodeReleaseBatch() { Flush(); }

    // Withdraws the node, then destroys it.
    void Add(Node* node) {
        Withdraw(node);
        nodes_[destroyCount_++] = node;
    }
    // Withdraws an arena node whose destructor would have nothing to do.
    void Withdraw(const Node* node) {
        if (count_ == kRoom) Flush();
        addresses_[count_++] = node;
    }

    void Flush() {
        if (!count_) return;
        BasaltUntrackObjects(kNodeTrackKind, addresses_, count_, __LINE__, BASALT_MODULE);
        for (size_t i = 0; i < destroyCount_; ++i) {
            // An arena node that owns no memory has nothing for its
            // destructor to do: its storage goes with the arena.
            if (!nodes_[i]->inArena_ || OwnsMemory(nodes_[i])) Node::Destroy(nodes_[i]);
        }
        count_ = 0;
        destroyCount_ = 0;
    }

    // Withdraws and releases every node made in the document's arena, in
    // the order made, and whatever was added below them from elsewhere. The
    // reader's nodes are each in the tree once (or, after a failed read,
    // waiting to be), and nodes made elsewhere never hold arena nodes.
    static void ReleaseArenaNodes(Document& document) {
        document.arena_.Flush();
        ReleaseForeign(document.children_);
        NodeReleaseBatch batch;
        if (!document.arenaChanged_) {
            // Nothing to look at in the nodes: withdrawing them is all.
            document.arena_.ForEachNode([&batch](const Node* node) { batch.Withdraw(node); }, false);
            return;
        }
        document.arena_.ForEachNode([&batch](Node* node) {
            if (!node->holdsForeign_) {
                // Lists of arena nodes only: emptied unread.
                if (node->kind_ == KindElement) {
                    static_cast<Element*>(node)->children_.clear();
                    static_cast<Element*>(node)->attributes_.clear();
                } else if (node->kind_ == KindAttribute) {
                    static_cast<Attribute*>(node)->children_.clear();
                }
            } else if (node->kind_ == KindElement) {
                Element* element = static_cast<Element*>(node);
                ReleaseForeign(element->children_);
                ReleaseForeign(element->attributes_);
            } else if (node->kind_ == KindAttribute) {
                ReleaseForeign(static_cast<Attribute*>(node)->children_);
            }
            batch.Add(node);
        }, true);
    }

    // Withdraws what the reader made before boundary but the nodes that
    // stay (see Document::WalkReached), then frees the blocks that held only
    // those withdrawn.
    static void ReleaseReadBefore(Document& document, const Element* boundary);

private:
    // Releases the nodes of the list not made in an arena and empties it.
    template <typename T>
    static void ReleaseForeign(NodePointerList<T>& list) {
        for (T* node : list) {
            if (!node->inArena_) ReleaseNode(node);
        }
        list.clear();
    }

    // Whether the node's destructor would free anything (once its lists
    // have been emptied by the release walk).
    static bool OwnsMemory(const Node* node) {
        if (node->name_.Owned()) return true;
        switch (node->kind_) {
        case KindElement: {
            const Element* element = static_cast<const Element*>(node);
            return element->children_.capacity() || element->attributes_.capacity();
        }
        case KindAttribute: {
            const Attribute* attribute = static_cast<const Attribute*>(node);
            return attribute->children_.capacity() || attribute->value_.Owned();
        }
        case KindText:
        case KindCData:
        case KindComment:
        case KindPi:
            return static_cast<const ValueNode*>(node)->value_.Owned();
        case KindReference:
            return false;
        default:
            return true;  // a document: always destroyed
        }
    }

    static constexpr size_t kRoom = 256;
    Node* nodes_[kRoom];
    const void* addresses_[kRoom];
    size_t count_ = 0;
    size_t destroyCount_ = 0;
};

namespace {

constexpr size_t kFirstChildRoom = 4;
constexpr size_t kFirstAttributeRoom = 8;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Collapses white-space runs to one space and trims both ends, in place;
// answers the new length.
size_t NormaliseInPlace(char* text, size_t length) {
    size_t out = 0;
    size_t in = 0;
    while (in < length && IsBlank(text[in])) ++in;
    while (in < length) {
        if (IsBlank(text[in])) {
            while (in < length && IsBlank(text[in])) ++in;
            if (in < length) text[out++] = ' ';
        } else {
            text[out++] = text[in++];
        }
    }
    return out;
}

// A copy of a container without its children (an element's copy also
// without its attributes; a document's with the default header values).
NodeContainer* ShallowCopy(const NodeContainer& source, Node* parent) {
    if (source.IsKind(KindElement)) return NewNode<Element>(source.Name(), parent);
    if (source.IsKind(KindAttribute)) return NewNode<Attribute>(source.Name(), parent);
    return parent ? NewNode<Document>(parent) : NewNode<Document>();
}

}  // namespace

String Node::TextString() const {
    String text;
    GetText(text);
    return text;
}

// Releasing walks down to a node without children, deletes it and climbs
// back through the parent pointers, so that no depth of tree can exhaust the
// stack and no memory is needed while releasing.
void NodeContainer::ReleaseBelow() {
    NodeReleaseBatch batch;
    NodeContainer* current = this;
    while (true) {
        Node* next = nullptr;
        if (!current->children_.empty()) {
            next = current->children_.back();
            current->children_.pop_back();
        } else if (current->kind_ == KindElement) {
            AttributeList& attributes = static_cast<Element*>(current)->attributes_;
            if (!attributes.empty()) {
                next = attributes.back();
                attributes.pop_back();
            }
        }
        if (next) {
            if (IsContainerKind(next->kind_)) {
                // Make sure the climb comes back here, whatever the node says.
                next->parent_ = current;
                current = static_cast<NodeContainer*>(next);
            } else {
                batch.Add(next);
            }
            continue;
        }
        if (current == this) break;
        NodeContainer* parent = static_cast<NodeContainer*>(current->parent_);
        batch.Add(current);  // now empty: its own destructor does nothing
        current = parent;
    }
}

void NodeContainer::NoteChangeAfterReading() const {
    if (!inArena_) return;
    for (const Node* at = parent_; at; at = at->parent_) {
        if (at->kind_ == KindDocument) {
            Document* document = const_cast<Document*>(static_cast<const Document*>(at));
            assert(!document->frozen_ && "a tree read by several threads changed");
            document->arenaChanged_ = true;
            return;
        }
    }
}

void NodeContainer::ReserveChild() {
    // Most elements have a handful of children: start with room for them
    // instead of growing one by one.
    // A list the reader made is borrowed (capacity 0): it moves into a block
    // of its own on the first addition.
    size_t size = children_.size();
    if (children_.capacity() == 0) children_.reserve(size < kFirstChildRoom ? kFirstChildRoom : size * 2);
    else if (size == children_.capacity()) children_.reserve(size * 2);
}

void NodeContainer::MakePendingText() const {
    const Attribute* attribute = static_cast<const Attribute*>(this);
    NodeContainer* self = const_cast<NodeContainer*>(this);
    Text* text = NewNode<Text>(attribute->value_.View(), self);
    try {
        children_.push_back(text);
    } catch (...) {
        ReleaseNode(text);
        throw;
    }
    holdsForeign_ = true;
    pendingText_ = false;
    NoteChangeAfterReading();
}

void NodeContainer::AddChild(Node* node) {
    if (pendingText_) {
        try {
            MakePendingText();
        } catch (...) {
            ReleaseNode(node);
            throw;
        }
    }
    try {
        // Most elements have a handful of children: start with room for
        // them instead of growing one by one.
        ReserveChild();
        children_.push_back(node);
    } catch (...) {
        ReleaseNode(node);
        throw;
    }
    node->parent_ = this;
    if (!node->inArena_) holdsForeign_ = true;
    NoteChangeAfterReading();
}

// Copies iteratively for the same reason the destructor releases
// iteratively.
void NodeContainer::CloneChildrenInto(NodeContainer* copy) const {
    struct Frame {
        const NodeContainer* source;
        NodeContainer* copy;
        size_t next;
    };
    std::vector<Frame, basalt::Allocator<Frame>> stack;
    stack.push_back(Frame{this, copy, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.source->children_.size()) {
            stack.pop_back();
            continue;
        }
        const Node* child = frame.source->children_[frame.next++];
        NodeContainer* target = frame.copy;
        if (IsContainer(child)) {
            const NodeContainer* sourceContainer = static_cast<const NodeContainer*>(child);
            NodeContainer* childCopy = ShallowCopy(*sourceContainer, target);
            target->AddChild(childCopy);
            stack.push_back(Frame{sourceContainer, childCopy, 0});
        } else {
            target->AddChild(child->Clone(target));
        }
    }
}

Element::~Element() { ReleaseBelow(); }
Attribute::~Attribute() { ReleaseBelow(); }
Document::~Document() {
    NodeReleaseBatch::ReleaseArenaNodes(*this);
    ReleaseBelow();  // a document made by hand or by Clone
    BASALT_FREE(text_);  // after the nodes that borrow from it
}

void Element::GetValue(String& out) const { out.clear(); }

void Element::MakeAttributeNodes() const {
    // All or nothing: the spans stay until every node is made.
    Element* self = const_cast<Element*>(this);
    attributes_.reserve(spanCount_);
    for (uint32_t i = 0; i < spanCount_; ++i) {
        try {
            attributes_.push_back(NewNode<Attribute>(BorrowedBytes{spans_[i].name}, BorrowedBytes{spans_[i].value}, self));
        } catch (...) {
            for (Attribute* made : attributes_) ReleaseNode(made);
            attributes_.clear();
            throw;
        }
    }
    spans_ = nullptr;
    holdsForeign_ = true;
    NoteChangeAfterReading();
}

std::string_view Element::AttributeRawValueAt(size_t index) const {
    return spans_ ? spans_[index].value : attributes_[index]->RawValue();
}

std::string_view Element::AttributeTextAt(size_t index, String& scratch) const {
    if (spans_) return Trimmed(spans_[index].value);
    const Attribute* attribute = attributes_[index];
    if (attribute->HoldsOneValue()) return Trimmed(attribute->RawValue());
    attribute->GetText(scratch);
    return std::string_view(scratch);
}

std::optional<std::string_view> Element::RawValueOf(std::string_view name) const {
    const size_t count = AttributeCount();
    for (size_t i = 0; i < count; ++i)
        if (AttributeNameAt(i) == name) return AttributeRawValueAt(i);
    return std::nullopt;
}

void Element::AddAttribute(Attribute* attribute) {
    try {
        if (spans_) MakeAttributeNodes();
        if (attributes_.capacity() == 0) {
            size_t size = attributes_.size();
            attributes_.reserve(size < kFirstAttributeRoom ? kFirstAttributeRoom : size * 2);
        }
        attributes_.push_back(attribute);
    } catch (...) {
        ReleaseNode(attribute);
        throw;
    }
    attribute->parent_ = this;
    if (!attribute->inArena_) holdsForeign_ = true;
    NoteChangeAfterReading();
}

const Attribute* Element::FindAttribute(std::string_view name) const {
    for (const Attribute* attribute : Attributes()) {
        if (std::string_view(attribute->Name()) == name) return attribute;
    }
    return nullptr;
}

namespace {

struct WhitespaceState {
    bool documentPreserve = false;
    uint8_t groupPreserve = 0;
};

WhitespaceState StateOf(const Node* node) {
    // Parent chains end at a document, or at a detached node.
    for (const Node* at = node; at; at = at->Parent()) {
        if (at->IsKind(KindDocument)) {
            const Document* document = static_cast<const Document*>(at);
            return WhitespaceState{document->DocumentPreserve(), document->GroupPreserve()};
        }
        if (IsNullNode(at)) break;
    }
    return WhitespaceState{};
}

bool Preserves(const Element& element, const WhitespaceState& state) {
    if (state.documentPreserve) return true;
    uint8_t flag = element.PreserveSpace();
    if (flag == Element::kPreserveUnrecorded) return state.groupPreserve == 1;
    return flag == Element::kPreserveOn;
}

constexpr std::string_view kStringOpen = "<STRING>";
constexpr std::string_view kStringClose = "</STRING>";
constexpr std::string_view kTspanOpen = "<TSPAN>";
constexpr std::string_view kTspanClose = "</TSPAN>";
constexpr std::string_view kTrefMarkup = "<TREF></TREF>";
constexpr std::string_view kAposPrefix = " '";

// Appends text with every run of white space made one space.
void AppendCollapsed(std::string_view text, String& out) {
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        out.append(text.substr(start, i - start));
        if (i == text.size()) break;
        out.append(std::string_view(" ", 1));
        while (i < text.size() && IsBlank(text[i])) ++i;
    }
}

// Appends the element's content markup to out. Nested tspans deeper than
// the reader's nesting limit contribute nothing, which bounds the recursion
// for trees made by other means than the reader.
//
// Normalising an element's markup collapses white-space runs and trims its
// ends. Every piece of markup begins with "<" and ends with ">", so the
// trimming never removes anything, and runs can only lie inside character
// data. Normalising a subtree and then every ancestor's whole markup again
// therefore collapses exactly the character data below the first element on
// the way down that does not preserve white space: collapsing while the
// text is appended gives the same bytes in one pass over the subtree.
void AppendMarkup(const Element& element, const WhitespaceState& state, uint32_t depth, bool collapse,
                  String& out) {
    collapse = collapse || !Preserves(element, state);
    bool aposPending = false;
    for (const Node* child : element.Children()) {
        std::string_view name = child->Name();
        if (child->IsKind(KindText)) {
            out.append(kStringOpen);
            if (aposPending) out.append(kAposPrefix);
            aposPending = false;
            std::string_view value = static_cast<const Text*>(child)->Value();
            if (collapse) AppendCollapsed(value, out);
            else out.append(value);
            out.append(kStringClose);
        } else if (name == "apos") {
            aposPending = true;
        } else if (child->IsKind(KindElement) && name == "tspan") {
            out.append(kTspanOpen);
            if (depth < kMaxElementDepth) {
                AppendMarkup(*static_cast<const Element*>(child), state, depth + 1, collapse, out);
            }
            out.append(kTspanClose);
        } else if (child->IsKind(KindElement) && name == "tref") {
            out.append(kTrefMarkup);
        }
    }
}

}  // namespace

void Element::GetText(String& out) const {
    out.clear();
    AppendMarkup(*this, StateOf(this), 0, false, out);
}

Node* Element::Clone(Node* newParent) const {
    Element* copy = NewNode<Element>(Name(), newParent);
    try {
        CloneChildrenInto(copy);
    } catch (...) {
        ReleaseNode(copy);
        throw;
    }
    return copy;
}



void Attribute::GetText(String& out) const {
    out.clear();
    if (pendingText_) out = value_.View();
    String part;
    for (const Node* child : children_) {
        child->GetText(part);
        out.append(part);
    }
    size_t begin = 0;
    size_t end = out.size();
    while (begin < end && IsBlank(out[begin])) ++begin;
    while (end > begin && IsBlank(out[end - 1])) --end;
    out.erase(end);
    out.erase(0, begin);
}

std::string_view Attribute::RawValue() const {
    if (pendingText_) return value_.View();
    if (children_.empty() || !children_.front()->IsKind(KindText)) return {};
    return static_cast<const Text*>(children_.front())->Value();
}

Node* Attribute::Clone(Node* newParent) const {
    Attribute* copy = NewNode<Attribute>(Name(), newParent);
    try {
        copy->value_.Assign(value_.View());
        copy->pendingText_ = pendingText_;
        CloneChildrenInto(copy);
    } catch (...) {
        ReleaseNode(copy);
        throw;
    }
    return copy;
}

Node* Text::Clone(Node* newParent) const { return NewNode<Text>(value_.View(), newParent); }
Node* CData::Clone(Node* newParent) const { return NewNode<CData>(value_.View(), newParent); }
Node* Comment::Clone(Node* newParent) const { return NewNode<Comment>(value_.View(), newParent); }
Node* Pi::Clone(Node* newParent) const { return NewNode<Pi>(Name(), value_.View(), newParent); }
Node* CharRef::Clone(Node* newParent) const { return NewNode<CharRef>(character_, newParent); }
Node* EntityRef::Clone(Node* newParent) const { return NewNode<EntityRef>(Name(), newParent); }

Document::Document() : Document(const_cast<Element*>(&EmptyElement())) {}
Document::Document(Node* parent) : NodeContainer(BorrowedBytes{"#document"}, parent, KindDocument) {}

void Document::GetText(String& out) const {
    out.clear();
    String part;
    for (const Node* child : children_) {
        child->GetText(part);
        out.append(part);
    }
    NormaliseWhitespace(out);
}

Node* Document::Clone(Node* newParent) const {
    NodeContainer* copy = ShallowCopy(*this, newParent);
    try {
        CloneChildrenInto(copy);
    } catch (...) {
        ReleaseNode(copy);
        throw;
    }
    return copy;
}

const Element* Document::Root() const { return root_ ? root_ : &EmptyElement(); }

void ReleaseNode(Node* node) {
    if (!node || IsNullNode(node)) return;
    BASALT_UNTRACK(kNodeTrackKind, node);
    Node::Destroy(node);
}

void NodeArena::AddChunk() {
    // Records live apart from the nodes, so that a block of nodes released
    // takes no record of later nodes with it.
    auto* chunk = static_cast<NodeChunk*>(BASALT_ALLOC(1, sizeof(NodeChunk)));
    if (!chunk) throw std::bad_alloc();
    chunk->next = nullptr;
    chunk->count = 0;
    if (last_) last_->next = chunk;
    else first_ = chunk;
    last_ = chunk;
    announced_ = 0;
}

void NodeArena::Flush() {
    if (!last_ || last_->count == announced_) return;
    static_assert(sizeof(Node*) == sizeof(const void*), "node addresses pass as plain addresses");
    const void* addresses[kAnnounceBatch];
    size_t count = last_->count - announced_;
    for (size_t i = 0; i < count; ++i) addresses[i] = last_->nodes[announced_ + i];
    BasaltTrackObjects(kNodeTrackKind, addresses, count, __LINE__, BASALT_MODULE);
    announced_ = last_->count;
}

void Node::Destroy(Node* node) {
    if (node->inArena_) {
        node->~Node();
    } else {
        delete node;
    }
}

namespace {
constexpr size_t kArenaAlignment = NodeArena::kAlignment;
static_assert(alignof(Element) <= kArenaAlignment && alignof(Attribute) <= kArenaAlignment &&
                  alignof(Text) <= kArenaAlignment && alignof(Document) <= kArenaAlignment,
              "arena nodes need no more than pointer alignment");
constexpr size_t kArenaBlockBytes = 256u << 10;
}  // namespace

void* NodeArena::AllocateInNewBlock(size_t size) {
    constexpr size_t kArenaHeader = (sizeof(Block) + kAlignment - 1) / kAlignment * kAlignment;
    size_t bytes = size + kArenaHeader > kArenaBlockBytes ? size + kArenaHeader : kArenaBlockBytes;
    char* memory = static_cast<char*>(BASALT_ALLOC(bytes, 1));
    if (!memory) throw std::bad_alloc();
    Block* block = new (memory) Block{nullptr, memory + bytes, false};
    if (lastBlock_) lastBlock_->next = block;
    else firstBlock_ = block;
    lastBlock_ = block;
    next_ = memory + kArenaHeader + size;
    end_ = memory + bytes;
    return memory + kArenaHeader;
}

NodeArena::~NodeArena() {
    while (firstBlock_) {
        Block* next = firstBlock_->next;
        BASALT_FREE(firstBlock_);
        firstBlock_ = next;
    }
    while (first_) {
        NodeChunk* next = first_->next;
        BASALT_FREE(first_);
        first_ = next;
    }
    BASALT_FREE(kept_);
}

NodeArena::Block* NodeArena::BlockHolding(const void* address) const {
    const char* at = static_cast<const char*>(address);
    for (Block* block = firstBlock_; block; block = block->next)
        if (at >= reinterpret_cast<const char*>(block) && at < block->end) return block;
    return nullptr;
}

void NodeArena::Pin(const void* address) {
    if (Block* block = BlockHolding(address)) block->pinned = true;
}

namespace {

// How many elements the walk reaches between two releases: each release
// looks at the blocks, so it should free a good number of them.
constexpr uint32_t kReleaseEvery = 2048;
// Releasing stops at ancestors this deep; deeper structure is rare.
constexpr size_t kMostReleaseAncestors = 64;

bool IsStructure(const Node* node) {
    if (!node->IsKind(KindElement)) return false;
    const std::string_view name = node->Name();
    return name == "svg" || name == "g";
}

}  // namespace

void Document::WalkReached(const Element* next) {
    if (!releasesRead_ || ++reachedSinceRelease_ < kReleaseEvery) return;
    reachedSinceRelease_ = 0;
    NodeReleaseBatch::ReleaseReadBefore(*this, next);
}

void NodeReleaseBatch::ReleaseReadBefore(Document& document, const Element* boundary) {
    if (document.arenaChanged_ || !boundary || !boundary->inArena_) return;
    // The ancestors, nearest first; the walk may still read them and their
    // attributes. Below anything but svg and g a reader may look at what
    // came before (text reads its spans), so only those release.
    const Node* ancestors[kMostReleaseAncestors];
    size_t depth = 0;
    size_t keepers = document.children_.size();
    const Node* at = boundary->parent_;
    for (; at && at != &document; at = at->parent_) {
        if (!IsStructure(at) || !at->inArena_ || depth == kMostReleaseAncestors) return;
        ancestors[depth++] = at;
        ++keepers;
    }
    if (at != &document) return;
    NodeArena& arena = document.arena_;
    // Room for every node that may stay, so that nothing fails half way.
    if (arena.keptCount_ + keepers > arena.keptCapacity_) {
        const size_t capacity = (arena.keptCount_ + keepers) * 2;
        auto* grown = static_cast<Node**>(BASALT_REALLOC(arena.kept_, capacity * sizeof(Node*)));
        if (!grown) return;
        arena.kept_ = grown;
        arena.keptCapacity_ = capacity;
    }
    // Each block must be known before anything goes: the one boundary lies in
    // stays with all after it.
    NodeArena::Block* const boundaryBlock = arena.BlockHolding(boundary);
    if (!boundaryBlock) return;

    auto stays = [&](const Node* node) {
        if (node->parent_ == &document) return true;
        for (size_t i = 0; i < depth; ++i)
            if (ancestors[i] == node) return true;
        return false;
    };
    arena.Flush();  // every node announced before any is withdrawn
    {
        NodeReleaseBatch batch;
        while (arena.first_) {
            NodeArena::NodeChunk* chunk = arena.first_;
            bool met = false;
            for (; arena.consumed_ < chunk->count; ++arena.consumed_) {
                Node* node = chunk->nodes[arena.consumed_];
                if (node == boundary) {
                    met = true;
                    break;
                }
                if (!stays(node)) {
                    // An unchanged arena's nodes own nothing: withdrawing is all.
                    batch.Withdraw(node);
                    continue;
                }
                arena.kept_[arena.keptCount_++] = node;
                arena.Pin(node);
                // Its attributes stay with it (an unchanged arena's elements
                // hold them as spans).
                if (node->kind_ == KindElement) {
                    const Element* element = static_cast<const Element*>(node);
                    if (element->spans_) arena.Pin(element->spans_);
                }
            }
            if (met || chunk == arena.last_) break;
            arena.first_ = chunk->next;
            arena.consumed_ = 0;
            BASALT_FREE(chunk);
        }
    }  // the batch withdraws the rest before the memory goes
    for (NodeArena::Block** link = &arena.firstBlock_; *link != boundaryBlock;) {
        NodeArena::Block* block = *link;
        if (block->pinned) {
            link = &block->next;
            continue;
        }
        *link = block->next;
        BASALT_FREE(block);
    }
    document.partlyReleased_ = true;
}

void ReleaseDocument(Document* document) { ReleaseNode(document); }

Text* AddText(NodeContainer& container, std::string_view value) {
    Text* text = NewNode<Text>(value, &container);
    container.AddChild(text);
    return text;
}

// The empty nodes are never tracked: they live for the whole process.
const Attribute& EmptyAttribute() {
    static const Attribute node("", nullptr);
    return node;
}
const Element& EmptyElement() {
    static const Element node("", nullptr);
    return node;
}
const Comment& EmptyComment() {
    static const Comment node("", nullptr);
    return node;
}
const Pi& EmptyPi() {
    static const Pi node("", "", nullptr);
    return node;
}
const CData& EmptyCData() {
    static const CData node("", nullptr);
    return node;
}

bool IsNullNode(const Node* node) {
    return node == &EmptyAttribute() || node == &EmptyElement() || node == &EmptyComment() ||
           node == &EmptyPi() || node == &EmptyCData();
}

String FirstChildValue(const Element& element) {
    String value;
    if (element.Children().empty()) return value;
    const Node* first = element.Children().front();
    if (first->IsKind(KindText) || first->IsKind(KindCData) || first->IsKind(KindComment) || first->IsKind(KindPi)) {
        first->GetValue(value);
    }
    return value;
}

void NormaliseWhitespace(String& text) { text.resize(NormaliseInPlace(text.data(), text.size())); }
void NormaliseWhitespace(std::string& text) { text.resize(NormaliseInPlace(text.data(), text.size())); }

}  // namespace AdvXMLParser
