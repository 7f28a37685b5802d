// Readers of the text kinds and their position lists.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/transform.h"
#include "model/values.h"
#include "svgflt/status.h"

#include "basalt.h"

namespace {

// The first growth comes with the sixth entry, so shorter lists need one allocation.
constexpr uint32_t kFirstListEntries = 5;
constexpr uint32_t kListGrowth = 10;

// The keyword tables are passed to ReadKeywordInto as template arguments, so they need static
// storage; an automatic array inside a function could not be used there.
constexpr std::string_view kLengthAdjustKeywords[] = {"spacing", "spacingAndGlyphs"};
constexpr std::string_view kMethodKeywords[] = {"align", "stretch"};
constexpr std::string_view kSpacingKeywords[] = {"auto", "exact"};

// Tells a list from a single value by looking for a separator inside it. "10 20" and "10,20" are
// lists, while " 10 " is not, since the outer blanks are trimmed first. An empty value gives
// false.
bool IsLengthList(std::string_view value) {
    value = TrimBlanks(value);
    for (char c : value)
        if (IsBlankOrComma(c)) return true;
    return false;
}

// Reads each token of text with read(token, entry) into a fresh array that
// grows by kListGrowth; the count covers the entries read before an error.
template <typename Entry, typename Read>
int32_t ReadList(std::string_view text, Entry** entries, uint32_t* count, Read&& read) {
    // A default-made string_view has a null data pointer and is refused here, with the old list
    // untouched. Empty text with a real pointer goes on and replaces the list.
    if (text.data() == nullptr || !entries || !count) return StatusMissingArgument;
    // Frees the list held so far, such as the one-entry list from StartList, so the pointer must
    // be null or a block from this allocator. Pointer and count are cleared before allocating, so
    // that running out of memory leaves an empty list and not a dangling one.
    BASALT_FREE(*entries);
    *entries = nullptr;
    *count = 0;
    // The array exists before the first token is read, so text without tokens ends with a non-null
    // array and a count of 0. Code that reads entry 0 must look at the count first.
    Entry* array = static_cast<Entry*>(BASALT_ALLOC_ZEROED(kFirstListEntries, sizeof(Entry)));
    if (!array) return StatusNoMemory;
    *entries = array;
    uint32_t capacity = kFirstListEntries;
    return ForEachToken(text, IsBlankOrComma, [&](std::string_view token) -> int32_t {
        // Room is made before the read, because read writes straight into the slot at the count.
        // With a capacity of 5, the sixth token arrives at count 5 and triggers the growth.
        if (*count == capacity) {
            const size_t grown = GrownCapacity(capacity, kListGrowth);
            // The limit keeps the cast to uint32_t below from losing bits. Growing goes through
            // entries, so that the caller's pointer follows the array when it moves.
            if (grown > UINT32_MAX || GrowZeroed(entries, grown, capacity) != StatusSuccess) return StatusNoMemory;
            capacity = static_cast<uint32_t>(grown);
        }
        // The slot is looked up through *entries each time; the local array pointer may be stale
        // after a growth.
        int32_t status = read(token, &(*entries)[*count]);
        // The count rises after a good read, so the slot of a failed token lies outside the list
        // even if read has written to it.
        if (status == StatusSuccess) ++*count;
        return status;
    });
}

// A list that the reader starts with: one entry of zero.
template <typename Entry>
int32_t StartList(Entry** entries, uint32_t* count, const Entry& first) {
    *entries = static_cast<Entry*>(BASALT_ALLOC_ZEROED(1, sizeof(Entry)));
    // The old pointer was overwritten without being freed, so the target must not own a list yet.
    // On failure the count keeps its earlier value.
    if (!*entries) return StatusNoMemory;
    (*entries)[0] = first;
    *count = 1;
    return StatusSuccess;
}

// Start value of the dx and dy lists, with kUnitNone as its first member.
constexpr LengthValue kZeroNoUnit = {kUnitNone, 0, 0, 0};
// Start value of the x and y lists. Its specified mark is 0 until ReadPositionList sets it, which
// is how a given x="0" differs from an absent x.
constexpr LengthValue kZeroUnspecified = {0, 0, 0, 0};

// Gives the five lists their single starting entry. The first failure stops the chain, and the
// lists made before it stay in p for the owner of the record to release.
int32_t StartPositions(TextPositions* p) {
    int32_t status = StartList(&p->x, &p->xCount, kZeroUnspecified);
    if (status == StatusSuccess) status = StartList(&p->y, &p->yCount, kZeroUnspecified);
    if (status == StatusSuccess) status = StartList(&p->dx, &p->dxCount, kZeroNoUnit);
    if (status == StatusSuccess) status = StartList(&p->dy, &p->dyCount, kZeroNoUnit);
    if (status == StatusSuccess) status = StartList(&p->rotate, &p->rotateCount, 0.0);
    return status;
}

// The element's content markup into an owned string; nothing for an empty
// one. The copies are charged to the load's content budget: every tspan
// keeps the markup of all it holds, so deep nesting multiplies them.
int32_t StoreContent(ParseContext* context, const AdvXMLParser::Element* element, char** content, uint64_t* size) {
    AdvXMLParser::String markup;
    element->GetText(markup);
    // Success with content and size left as they were, so both need their empty values beforehand.
    if (markup.empty()) return StatusSuccess;
    // The budget is charged before the copy is made, so markup over the limit is never duplicated.
    if (!Spend(&context->budget.contentBytesLeft, markup.size())) return StatusLimitExceeded;
    int32_t status = StoreOwnedText(content, std::string_view(markup.data(), markup.size()));
    // The size is one more than the markup's length: 3 bytes of markup give 4. Callers that keep
    // no size pass null.
    if (status == StatusSuccess && size) *size = markup.size() + 1;
    return status;
}

}  // namespace

// Replaces the list held in entries. The old one is freed before the first token is read, so after
// a bad token the caller holds the new, shorter list: "1 2 ?" leaves two entries together with the
// error.
int32_t ReadTextLengthList(std::string_view text, LengthValue** entries, uint32_t* count) {
    return ReadList(text, entries, count, [](std::string_view token, LengthValue* entry) {
        return ReadLength(token, entry);
    });
}

// Same replacement rules as ReadTextLengthList, but the entries are plain doubles without a unit
// or a specified mark.
int32_t ReadTextNumberList(std::string_view text, double** entries, uint32_t* count) {
    return ReadList(text, entries, count, [](std::string_view token, double* entry) {
        return ReadPlainDouble(token, entry);
    });
}

namespace {

// ---- text ----

int32_t StartText(ReaderState& state, TextRecord& record) {
    // A text keeps x and y as single lengths, so just dx, dy and rotate need a starting list here.
    int32_t status = StartList(&record.dx, &record.dxCount, kZeroNoUnit);
    if (status == StatusSuccess) status = StartList(&record.dy, &record.dyCount, kZeroNoUnit);
    if (status == StatusSuccess) status = StartList(&record.rotate, &record.rotateCount, 0.0);
    // Runs last, so it is skipped when one of the lists could not be allocated.
    if (status == StatusSuccess) status = InheritSwitchTransform(state, &record.transform);
    return status;
}

// A text takes one length per coordinate; a list, which is for tspan, is
// refused.
template <LengthValue TextRecord::*Field>
int32_t ReadTextCoordinate(ReaderState&, TextRecord& record, std::string_view, std::string_view value) {
    // Refused before the record is touched: x="10 20" leaves the field at its earlier value.
    if (IsLengthList(value)) return StatusUnclaimedAttribute;
    LengthValue* field = &(record.*Field);
    int32_t status = ReadLength(value, field);
    // Marked after the read succeeded, so an unreadable value does not count as given.
    if (status == StatusSuccess) field->specified = 1;
    return status;
}
// The one-entry list from StartText is freed and replaced by the list given in the attribute.
int32_t ReadTextDx(ReaderState&, TextRecord& record, std::string_view, std::string_view value) {
    return ReadTextLengthList(value, &record.dx, &record.dxCount);
}
int32_t ReadTextDy(ReaderState&, TextRecord& record, std::string_view, std::string_view value) {
    return ReadTextLengthList(value, &record.dy, &record.dyCount);
}
// Rotations are bare numbers, hence the number reader where dx and dy use the length reader.
int32_t ReadTextRotate(ReaderState&, TextRecord& record, std::string_view, std::string_view value) {
    return ReadTextNumberList(value, &record.rotate, &record.rotateCount);
}

// dx, dy and rotate of a text belong to version 1.1; under any other they
// go down the chain and are ignored.
constexpr auto kTextTests = Tests<TextRecord>(
    Once<TextRecord>("id", Match::Caseless, ReadIdValue<TextRecord>),
    Ignored<TextRecord>("enable-background", Match::Caseless),
    Repeatable<TextRecord>("xml:", Match::Prefix, ReadXmlNames<TextRecord>), ConditionalTests<TextRecord>(),
    StyleTests<TextRecord>(), TransformTest<TextRecord>(),
    Once<TextRecord>("x", Match::Exact, ReadTextCoordinate<&TextRecord::x>),
    Once<TextRecord>("y", Match::Exact, ReadTextCoordinate<&TextRecord::y>),
    OnlyWhen(UnderVersion11, Once<TextRecord>("dx", Match::Exact, ReadTextDx)),
    OnlyWhen(UnderVersion11, Once<TextRecord>("dy", Match::Exact, ReadTextDy)),
    OnlyWhen(UnderVersion11, Once<TextRecord>("rotate", Match::Exact, ReadTextRotate)),
    Once<TextRecord>("textLength", Match::Exact, ReadLengthInto<&TextRecord::textLength>),
    Once<TextRecord>("lengthAdjust", Match::Caseless,
                     ReadKeywordInto<&TextRecord::lengthAdjust, kLengthAdjustKeywords>),
    Ignored<TextRecord>("xmlns", Match::Prefix), ChainTest<TextRecord, kTextChain | kChainWritingMode>());

// The content markup is kept once the attributes and the cascade are read.
template <typename Record>
int32_t CascadeThenContent(ReaderState& state, Record& record, int32_t status) {
    // Any error that comes back from this step ends the read, so no markup is copied or charged to
    // the budget for it.
    status = CascadeOnSuccess(state, record, status);
    if (status != StatusSuccess) return status;
    return StoreContent(state.context, state.element, &record.content, &record.contentSize);
}

// ---- tspan, tref, textPath, altGlyph ----

template <typename Record>
int32_t StartWithPositions(ReaderState&, Record& record) {
    // Works for each record type that keeps its lists in a member called positions, which is how
    // tspan, tref and altGlyph share it.
    return StartPositions(&record.positions);
}

// One of the position lists x, y, dx, dy (0 to 3).
template <typename Record, size_t Which>
int32_t ReadPositionList(ReaderState&, Record& record, std::string_view, std::string_view value) {
    TextPositions& p = record.positions;
    // The order of both tables must match the numbers PositionTests passes as Which. Swapping two
    // entries in one table alone would pair a list with another list's count.
    LengthValue** lists[] = {&p.x, &p.y, &p.dx, &p.dy};
    uint32_t* counts[] = {&p.xCount, &p.yCount, &p.dxCount, &p.dyCount};
    // Frees the starting entry and puts the given list in its place. For x="5 10" the count
    // becomes 2, and the mark set below goes to entry 0 alone.
    int32_t status = ReadTextLengthList(value, lists[Which], counts[Which]);
    // The first entry of x and y says that a position was given.
    if (status == StatusSuccess && Which <= 1 && *counts[Which] > 0) (*lists[Which])[0].specified = 1;
    return status;
}
// Kept apart from ReadPositionList because rotate holds doubles, not LengthValue entries, and so
// has no specified mark to set.
template <typename Record>
int32_t ReadRotateList(ReaderState&, Record& record, std::string_view, std::string_view value) {
    return ReadTextNumberList(value, &record.positions.rotate, &record.positions.rotateCount);
}
// The second template argument picks the list inside ReadPositionList. Unlike the tests of text,
// dx, dy and rotate carry no version condition here.
template <typename Record>
constexpr std::array<AttributeTest<Record>, 5> PositionTests() {
    return {{Once<Record>("x", Match::Exact, ReadPositionList<Record, 0>),
             Once<Record>("y", Match::Exact, ReadPositionList<Record, 1>),
             Once<Record>("dx", Match::Exact, ReadPositionList<Record, 2>),
             Once<Record>("dy", Match::Exact, ReadPositionList<Record, 3>),
             Once<Record>("rotate", Match::Exact, ReadRotateList<Record>)}};
}

// From the positions onwards, the tests tspan and tref share.
template <typename Record>
constexpr auto TspanTail() {
    // Works for record types that have textLength and lengthAdjust members besides positions.
    return Tests<Record>(PositionTests<Record>(),
                         Once<Record>("textLength", Match::Exact, ReadLengthInto<&Record::textLength>),
                         Once<Record>("lengthAdjust", Match::Caseless,
                                      ReadKeywordInto<&Record::lengthAdjust, kLengthAdjustKeywords>),
                         Ignored<Record>("xmlns", Match::Prefix), ChainTest<Record, kTextChain>());
}

// A tspan takes no link attributes, which is the one difference between this table and that of
// tref.
constexpr auto kTspanTests = Tests<TspanRecord>(CoreTests<TspanRecord>(), ConditionalTests<TspanRecord>(),
                                                StyleTests<TspanRecord>(), TspanTail<TspanRecord>());

// LinkTests supplies the reference whose presence FinishTref checks through kOnceHref.
constexpr auto kTrefTests = Tests<TrefRecord>(CoreTests<TrefRecord>(), LinkTests<TrefRecord>(),
                                              ConditionalTests<TrefRecord>(), StyleTests<TrefRecord>(),
                                              TspanTail<TrefRecord>());

// A tref is refused without its reference, even when an attribute failed.
int32_t FinishTref(ReaderState& state, TrefRecord& record, int32_t status) {
    status = CascadeOnSuccess(state, record, status);
    // Without the reference, the result of MissingAttribute takes the place of the earlier status.
    // A tref with a bad x and no xlink:href is thus reported for the missing reference.
    return SharedWasRead(state, kOnceHref) ? status : MissingAttribute(state, "xlink:href");
}

// There are no position tests, so the record needs no starting lists and ReadTextPathElement
// passes no start function.
constexpr auto kTextPathTests = Tests<TextPathRecord>(
    CoreTests<TextPathRecord>(), LinkTests<TextPathRecord>(), ConditionalTests<TextPathRecord>(),
    StyleTests<TextPathRecord>(),
    Once<TextPathRecord>("startOffset", Match::Exact, ReadLengthInto<&TextPathRecord::startOffset>),
    Once<TextPathRecord>("textLength", Match::Exact, ReadLengthInto<&TextPathRecord::textLength>),
    Once<TextPathRecord>("lengthAdjust", Match::Caseless,
                         ReadKeywordInto<&TextPathRecord::lengthAdjust, kLengthAdjustKeywords>),
    Once<TextPathRecord>("method", Match::Caseless, ReadKeywordInto<&TextPathRecord::method, kMethodKeywords>),
    Once<TextPathRecord>("spacing", Match::Caseless, ReadKeywordInto<&TextPathRecord::spacing, kSpacingKeywords>),
    ChainTest<TextPathRecord, kTextChain>());

// A textPath is refused without its reference, even when an attribute failed.
int32_t FinishTextPath(ReaderState& state, TextPathRecord& record, int32_t status) {
    status = CascadeOnSuccess(state, record, status);
    // The content is stored before the reference is checked, so a textPath refused on the next
    // line has already used up content budget. No size is kept for it.
    if (status == StatusSuccess) status = StoreContent(state.context, state.element, &record.content, nullptr);
    return SharedWasRead(state, kOnceHref) ? status : MissingAttribute(state, "xlink:href");
}

// Takes the position lists but neither textLength nor lengthAdjust, so TspanTail does not fit
// here.
constexpr auto kAltGlyphTests = Tests<AltGlyphRecord>(
    CoreTests<AltGlyphRecord>(), LinkTests<AltGlyphRecord>(),
    Once<AltGlyphRecord>("glyphRef", Match::Caseless, ReadTrimmedTextInto<&AltGlyphRecord::glyphRef>),
    Once<AltGlyphRecord>("format", Match::Caseless, ReadTrimmedTextInto<&AltGlyphRecord::format>),
    ConditionalTests<AltGlyphRecord>(), StyleTests<AltGlyphRecord>(), PositionTests<AltGlyphRecord>(),
    ChainTest<AltGlyphRecord, kTextChain>());

// ---- glyphRef, altGlyphDef, altGlyphItem ----

// Only the font attributes apply; any other name is refused.
int32_t ReadGlyphRefFont(ReaderState& state, GlyphRefRecord& record, std::string_view name, std::string_view value) {
    // kChainFont narrows what the chain may claim, and its status is returned unchanged, so a
    // refusal by the chain is a refusal of the attribute.
    return OfferToChain(state, &record.properties, name, value, kChainFont);
}

// Here x and y are single numbers and dx and dy single lengths, not lists. The Match::Any entry
// stands after the named tests and takes the names they leave.
constexpr auto kGlyphRefTests = Tests<GlyphRefRecord>(
    BaseCoreTests<GlyphRefRecord>(), LinkTests<GlyphRefRecord>(), StyleTests<GlyphRefRecord>(),
    Once<GlyphRefRecord>("glyphRef", Match::Caseless, ReadTrimmedTextInto<&GlyphRefRecord::glyphRef>),
    Once<GlyphRefRecord>("format", Match::Caseless, ReadTrimmedTextInto<&GlyphRefRecord::format>),
    Once<GlyphRefRecord>("x", Match::Exact, ReadNumberInto<&GlyphRefRecord::x>),
    Once<GlyphRefRecord>("y", Match::Exact, ReadNumberInto<&GlyphRefRecord::y>),
    Once<GlyphRefRecord>("dx", Match::Exact, ReadLengthInto<&GlyphRefRecord::dx>),
    Once<GlyphRefRecord>("dy", Match::Exact, ReadLengthInto<&GlyphRefRecord::dy>),
    Repeatable<GlyphRefRecord>("", Match::Any, ReadGlyphRefFont));

// Serves both altGlyphDef and altGlyphItem, which keep nothing beyond the base attributes.
constexpr auto kAltGlyphDefTests = Tests<BaseOnlyRecord>(BaseCoreTests<BaseOnlyRecord>(),
                                                         IgnoreTheRest<BaseOnlyRecord>());

}  // namespace

// The pair in braces holds the start and the finish step. StartText sets up the defaults that the
// attribute readers replace, and the finish step receives the status of that reading.
int32_t ReadTextElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementText, kTextTests, {StartText, CascadeThenContent<TextRecord>});
}

int32_t ReadTspanElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementTspan, kTspanTests,
                           {StartWithPositions<TspanRecord>, CascadeThenContent<TspanRecord>});
}

// Ends in FinishTref and not CascadeThenContent, so a tref keeps no content markup.
int32_t ReadTrefElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementTref, kTrefTests, {StartWithPositions<TrefRecord>, FinishTref});
}

int32_t ReadTextPathElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementTextPath, kTextPathTests, {nullptr, FinishTextPath});
}

// Needs the starting lists but stores no markup, so it finishes with the cascade alone.
int32_t ReadAltGlyphElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementAltGlyph, kAltGlyphTests,
                           {StartWithPositions<AltGlyphRecord>, CascadeOnSuccess<AltGlyphRecord>});
}

int32_t ReadGlyphRefElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementGlyphRef, kGlyphRefTests,
                           {nullptr, CascadeOnSuccess<GlyphRefRecord>});
}

int32_t ReadAltGlyphDefElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementAltGlyphDef, kAltGlyphDefTests);
}

// Shares its tests with altGlyphDef; the element kind is what sets the two apart.
int32_t ReadAltGlyphItemElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementAltGlyphItem, kAltGlyphDefTests);
}
