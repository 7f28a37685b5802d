// Readers of the text kinds and their position lists.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/number.h"
#include "model/transform.h"
#include "model/values.h"
#include "svgflt/status.h"

#include "basalt.h"

namespace {

constexpr uint32_t kFirstListEntries = 5;
constexpr uint32_t kListGrowth = 10;

constexpr std::string_view kLengthAdjustKeywords[] = {"spacing", "spacingAndGlyphs"};
constexpr std::string_view kMethodKeywords[] = {"align", "stretch"};
constexpr std::string_view kSpacingKeywords[] = {"auto", "exact"};

bool IsListSeparator(char c) { return c == ',' || IsBlank(c); }

bool IsLengthList(std::string_view value) {
    value = TrimBlanks(value);
    for (char c : value)
        if (IsListSeparator(c)) return true;
    return false;
}

// Reads each token of text with read(token, entry) into a fresh array that
// grows by kListGrowth; the count covers the entries read before an error.
template <typename Entry, typename Read>
int32_t ReadList(std::string_view text, Entry** entries, uint32_t* count, Read&& read) {
    if (text.data() == nullptr || !entries || !count) return StatusMissingArgument;
    BASALT_FREE(*entries);
    *entries = nullptr;
    *count = 0;
    Entry* array = static_cast<Entry*>(BASALT_ALLOC_ZEROED(kFirstListEntries, sizeof(Entry)));
    if (!array) return StatusNoMemory;
    *entries = array;
    uint32_t capacity = kFirstListEntries;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsListSeparator(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !IsListSeparator(text[i])) ++i;
        if (i == start) continue;
        if (*count == capacity) {
            if (GrowZeroed(entries, capacity + kListGrowth, capacity) != StatusSuccess) return StatusNoMemory;
            capacity += kListGrowth;
        }
        int32_t status = read(text.substr(start, i - start), &(*entries)[*count]);
        if (status != StatusSuccess) return status;
        ++*count;
    }
    return StatusSuccess;
}

// A list that the reader starts with: one entry of zero.
template <typename Entry>
int32_t StartList(Entry** entries, uint32_t* count, const Entry& first) {
    *entries = static_cast<Entry*>(BASALT_ALLOC_ZEROED(1, sizeof(Entry)));
    if (!*entries) return StatusNoMemory;
    (*entries)[0] = first;
    *count = 1;
    return StatusSuccess;
}

constexpr LengthValue kZeroNoUnit = {kUnitNone, 0, 0, 0};
constexpr LengthValue kZeroUnspecified = {0, 0, 0, 0};

int32_t StartPositions(TextPositions* p) {
    int32_t status = StartList(&p->x, &p->xCount, kZeroUnspecified);
    if (status == StatusSuccess) status = StartList(&p->y, &p->yCount, kZeroUnspecified);
    if (status == StatusSuccess) status = StartList(&p->dx, &p->dxCount, kZeroNoUnit);
    if (status == StatusSuccess) status = StartList(&p->dy, &p->dyCount, kZeroNoUnit);
    if (status == StatusSuccess) status = StartList(&p->rotate, &p->rotateCount, 0.0);
    return status;
}

// x, y, dx, dy and rotate of tspan, tref and altGlyph; 0 for other names
// (a bad unit in a list answers -775 itself).
enum PositionOwnBit : uint32_t { kPosX, kPosY, kPosDx, kPosDy, kPosRotate, kFirstFreeOwnBit };
constexpr std::string_view kPositionNames[] = {"x", "y", "dx", "dy"};

int32_t ReadPositionAttribute(ReaderState& state, TextPositions* p, std::string_view name, std::string_view value) {
    LengthValue** lists[] = {&p->x, &p->y, &p->dx, &p->dy};
    uint32_t* counts[] = {&p->xCount, &p->yCount, &p->dxCount, &p->dyCount};
    int32_t index = FindName(name, kPositionNames, Match::Exact);
    if (index >= 0) {
        int32_t status = TakeOwnOnce(state, static_cast<uint32_t>(index));
        if (status != StatusSuccess) return status;
        status = ReadTextLengthList(value, lists[index], counts[index]);
        // The first entry of x and y says that a position was given.
        if (status == StatusSuccess && index <= static_cast<int32_t>(kPosY) && *counts[index] > 0) (*lists[index])[0].specified = 1;
        return status;
    }
    if (name == "rotate") {
        int32_t status = TakeOwnOnce(state, kPosRotate);
        return status != StatusSuccess ? status : ReadTextNumberList(value, &p->rotate, &p->rotateCount);
    }
    return 0;
}

// The element's content markup into an owned string; nothing for an empty
// one. The copies are charged to the load's content budget: every tspan
// keeps the markup of all it holds, so deep nesting multiplies them.
int32_t StoreContent(ParseContext* context, const AdvXMLParser::Element* element, char** content, uint64_t* size) {
    AdvXMLParser::String markup;
    element->GetText(markup);
    if (markup.empty()) return StatusSuccess;
    if (!Spend(&context->budget.contentBytesLeft, markup.size())) return StatusLimitExceeded;
    int32_t status = StoreOwnedText(content, std::string_view(markup.data(), markup.size()));
    if (status == StatusSuccess && size) *size = markup.size() + 1;
    return status;
}

}  // namespace

int32_t ReadTextLengthList(std::string_view text, LengthValue** entries, uint32_t* count) {
    return ReadList(text, entries, count, [](std::string_view token, LengthValue* entry) {
        return ReadLength(token, entry);
    });
}

int32_t ReadTextNumberList(std::string_view text, double** entries, uint32_t* count) {
    return ReadList(text, entries, count, [](std::string_view token, double* entry) {
        return ReadPlainDouble(token, entry);
    });
}

int32_t ReadTextElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementText, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<TextRecord>(state);
    status = StartList(&record->dx, &record->dxCount, kZeroNoUnit);
    if (status == StatusSuccess) status = StartList(&record->dy, &record->dyCount, kZeroNoUnit);
    if (status == StatusSuccess) status = StartList(&record->rotate, &record->rotateCount, 0.0);
    if (status == StatusSuccess) status = InheritSwitchTransform(state, &record->transform);
    if (status != StatusSuccess) return status;
    enum : uint32_t { kX, kY, kDx, kDy, kRotate, kTextLength, kLengthAdjust };
    const bool version11 = context->version == kVersion11;
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        if (EqualsCaseless(name, "id")) return ReadIdAttribute(state, value);
        if (EqualsCaseless(name, "enable-background")) return StatusSuccess;
        if (HasPrefix(name, "xml:"))
            return ReadXmlAttribute(state, name.substr(4), value, AllCoreFields(record), Match::Caseless);
        int32_t result = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        if (name == "transform") return ReadTransformAttribute(state, value, &record->transform);
        if (name == "x" || name == "y") {
            LengthValue* field = name == "x" ? &record->x : &record->y;
            result = TakeOwnOnce(state, name == "x" ? kX : kY);
            if (result != StatusSuccess) return result;
            // A text takes one length per coordinate; a list is for tspan.
            if (IsLengthList(value)) return StatusUnclaimedAttribute;
            result = ReadLength(value, field);
            if (result == StatusSuccess) field->specified = 1;
            return result;
        }
        if (version11 && (name == "dx" || name == "dy")) {
            const bool isDx = name == "dx";
            result = TakeOwnOnce(state, isDx ? kDx : kDy);
            if (result != StatusSuccess) return result;
            return isDx ? ReadTextLengthList(value, &record->dx, &record->dxCount)
                        : ReadTextLengthList(value, &record->dy, &record->dyCount);
        }
        if (version11 && name == "rotate") {
            result = TakeOwnOnce(state, kRotate);
            return result != StatusSuccess ? result : ReadTextNumberList(value, &record->rotate, &record->rotateCount);
        }
        if (name == "textLength") return ReadOwnLength(state, kTextLength, value, &record->textLength);
        if (EqualsCaseless(name, "lengthAdjust"))
            return ReadOwnKeyword(state, kLengthAdjust, value, kLengthAdjustKeywords, &record->lengthAdjust);
        if (HasPrefix(name, "xmlns")) return StatusSuccess;
        return OfferToChainOrIgnore(state, &record->properties, name, value, kTextChain | kChainWritingMode);
    });
    if (status != StatusSuccess) return status;
    status = RunCascade(state, &record->properties);
    if (status != StatusSuccess) return status;
    return StoreContent(context, element, &record->content, &record->contentSize);
}

namespace {

enum TspanOwnBit : uint32_t { kTspanTextLength = kFirstFreeOwnBit, kTspanLengthAdjust };

// From "x" onwards, the tests tspan and tref share.
template <typename Record>
int32_t ReadTspanTail(ReaderState& state, Record* record, std::string_view name, std::string_view value) {
    int32_t result = ReadPositionAttribute(state, &record->positions, name, value);
    if (result != 0) return result;
    if (name == "textLength") return ReadOwnLength(state, kTspanTextLength, value, &record->textLength);
    if (EqualsCaseless(name, "lengthAdjust"))
        return ReadOwnKeyword(state, kTspanLengthAdjust, value, kLengthAdjustKeywords, &record->lengthAdjust);
    if (HasPrefix(name, "xmlns")) return StatusSuccess;
    return OfferToChainOrIgnore(state, &record->properties, name, value, kTextChain);
}

}  // namespace

int32_t ReadTspanElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementTspan, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<TspanRecord>(state);
    status = StartPositions(&record->positions);
    if (status != StatusSuccess) return status;
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(record));
        if (result != 0) return result;
        result = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        return ReadTspanTail(state, record, name, value);
    });
    if (status != StatusSuccess) return status;
    status = RunCascade(state, &record->properties);
    if (status != StatusSuccess) return status;
    return StoreContent(context, element, &record->content, &record->contentSize);
}

int32_t ReadTrefElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementTref, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<TrefRecord>(state);
    status = StartPositions(&record->positions);
    if (status != StatusSuccess) return status;
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(record));
        if (result != 0) return result;
        result = ReadLinkAttributes(state, name, value, &record->xlink, &record->referencedId);
        if (result != 0) return result;
        result = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        return ReadTspanTail(state, record, name, value);
    });
    if (status == StatusSuccess) status = RunCascade(state, &record->properties);
    return SharedWasRead(state, kOnceHref) ? status : StatusMissingAttribute;
}

int32_t ReadTextPathElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementTextPath, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<TextPathRecord>(state);
    enum : uint32_t { kStartOffset, kTextLength, kLengthAdjust, kMethod, kSpacing };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(record));
        if (result != 0) return result;
        result = ReadLinkAttributes(state, name, value, &record->xlink, &record->referencedId);
        if (result != 0) return result;
        result = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        if (name == "startOffset") return ReadOwnLength(state, kStartOffset, value, &record->startOffset);
        if (name == "textLength") return ReadOwnLength(state, kTextLength, value, &record->textLength);
        if (EqualsCaseless(name, "lengthAdjust"))
            return ReadOwnKeyword(state, kLengthAdjust, value, kLengthAdjustKeywords, &record->lengthAdjust);
        if (EqualsCaseless(name, "method")) return ReadOwnKeyword(state, kMethod, value, kMethodKeywords, &record->method);
        if (EqualsCaseless(name, "spacing"))
            return ReadOwnKeyword(state, kSpacing, value, kSpacingKeywords, &record->spacing);
        return OfferToChainOrIgnore(state, &record->properties, name, value, kTextChain);
    });
    if (status == StatusSuccess) status = RunCascade(state, &record->properties);
    if (status == StatusSuccess) status = StoreContent(context, element, &record->content, nullptr);
    return SharedWasRead(state, kOnceHref) ? status : StatusMissingAttribute;
}

int32_t ReadAltGlyphElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementAltGlyph, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<AltGlyphRecord>(state);
    status = StartPositions(&record->positions);
    if (status != StatusSuccess) return status;
    enum : uint32_t { kGlyphRef = kFirstFreeOwnBit, kFormat };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(record));
        if (result != 0) return result;
        result = ReadLinkAttributes(state, name, value, &record->xlink, &record->referencedId);
        if (result != 0) return result;
        if (EqualsCaseless(name, "glyphRef")) return ReadOwnText(state, kGlyphRef, value, true, &record->glyphRef);
        if (EqualsCaseless(name, "format")) return ReadOwnText(state, kFormat, value, true, &record->format);
        result = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        result = ReadPositionAttribute(state, &record->positions, name, value);
        if (result != 0) return result;
        return OfferToChainOrIgnore(state, &record->properties, name, value, kTextChain);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

int32_t ReadGlyphRefElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementGlyphRef, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<GlyphRefRecord>(state);
    enum : uint32_t { kGlyphRef, kFormat, kX, kY, kDx, kDy };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        result = ReadLinkAttributes(state, name, value, &record->xlink, &record->referencedId);
        if (result != 0) return result;
        result = ReadStyleAttributes(state, name, value);
        if (result != StatusUnclaimedAttribute) return result;
        if (EqualsCaseless(name, "glyphRef")) return ReadOwnText(state, kGlyphRef, value, true, &record->glyphRef);
        if (EqualsCaseless(name, "format")) return ReadOwnText(state, kFormat, value, true, &record->format);
        if (name == "x") return ReadOwnNumber(state, kX, value, &record->x);
        if (name == "y") return ReadOwnNumber(state, kY, value, &record->y);
        if (name == "dx") return ReadOwnLength(state, kDx, value, &record->dx);
        if (name == "dy") return ReadOwnLength(state, kDy, value, &record->dy);
        // Only the font attributes apply; any other name is refused.
        return OfferToChain(state, &record->properties, name, value, kChainFont);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

namespace {

int32_t ReadAltGlyphDefKind(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kind, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<BaseOnlyRecord>(state);
    return ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        return result != 0 ? result : StatusSuccess;
    });
}

}  // namespace

int32_t ReadAltGlyphDefElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadAltGlyphDefKind(context, element, kElementAltGlyphDef);
}

int32_t ReadAltGlyphItemElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadAltGlyphDefKind(context, element, kElementAltGlyphItem);
}
