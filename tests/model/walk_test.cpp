#include "model/context.h"
#include "model/payloads.h"
#include "model/values.h"
#include "model/walk.h"
#include "xml/xml.h"

#include "basalt.h"
#include "svgflt/status.h"
#include "context_holder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds the tree and walks it; the document is released before returning,
// as ParseDocument does.
int32_t WalkText(ParseContext* context, const std::string& text) {
    AdvXMLParser::Document* document = nullptr;
    int32_t status = AdvXMLParser::ReadDocumentStatus(text.data(), text.size(), &document);
    if (status == StatusSuccess) status = WalkDocument(context, document);
    // Reached after a failed parse or walk too. Tests inspect the slots only after this point, so
    // anything in them that still pointed into the tree would dangle.
    AdvXMLParser::ReleaseDocument(document);
    return status;
}

std::vector<uint32_t> Children(const ElementRecord& slot) {
    // A slot without children has a null array, which becomes an empty vector here. Copying lets a
    // test compare order and content in one expectation.
    return slot.children ? std::vector<uint32_t>(slot.children, slot.children + slot.childCount)
                         : std::vector<uint32_t>();
}

// ---- Readers that let a test see what the walk does ----

std::string AttributeValue(const AdvXMLParser::Element* element, std::string_view name) {
    const AdvXMLParser::Attribute* attribute = element->FindAttribute(name);
    // An absent attribute and an empty one both come back as an empty string, so callers cannot
    // tell them apart.
    if (!attribute) return std::string();
    AdvXMLParser::String value;
    attribute->GetText(value);
    return std::string(value.c_str());
}

// Starts the slot's payload (defaults, or the parent's properties) and
// reads no attribute: what the walk needs of a reader, and nothing more.
int32_t StartPayloadOnly(ParseContext* context, const AdvXMLParser::Element*) {
    // While a reader runs, elementCount is still the index of the slot being filled; the walk
    // raises it afterwards, even if the reader fails.
    ElementRecord& slot = context->elements[context->elementCount];
    // The root has parent index -1 and starts from defaults. The test keeps that -1 from being
    // used as an index.
    const PresentationProperties* parent =
        slot.parentIndex >= 0 ? GetElementProperties(context, slot.parentIndex) : nullptr;
    return InitPayload(&slot, parent);
}

ElementReaderTable StartPayloadOnlyTable() {
    ElementReaderTable table{};
    // Each kind gets a reader, so a recognised name never meets a null entry in this table.
    for (ElementReader& reader : table.byKind) reader = StartPayloadOnly;
    return table;
}
// Static storage keeps the table valid for any context that points at it. Tests that need a
// different reader change a copy.
const ElementReaderTable kStartPayloadOnly = StartPayloadOnlyTable();

// A context whose readers only start payloads; tests that watch or fail a
// kind put a table of their own in its place.
struct ContextHolder {
    ParseContext* context = nullptr;
    ContextHolder() {
        CreateParseContext(&context);
        // If creation leaves the pointer null, the constructor still finishes, so a test can
        // assert on the pointer itself as the allocation sweep does.
        if (context) context->readers = &kStartPayloadOnly;
    }
    ~ContextHolder() { ReleaseParseContext(context); }
    // A copy would release the same context a second time.
    ContextHolder(const ContextHolder&) = delete;
    ContextHolder& operator=(const ContextHolder&) = delete;
};

// The svg stand-in reads the two attributes the walk depends on: version,
// into the document version, and xml:space, into the document's mode.
int32_t ReadSvgForTest(ParseContext* context, const AdvXMLParser::Element* element) {
    int32_t status = StartPayloadOnly(context, element);
    if (status != StatusSuccess) return status;
    std::string version = AttributeValue(element, "version");
    if (!version.empty()) {
        NumberOrPercent number{};
        status = ReadNumberOrPercent(version, &number);
        if (status != StatusSuccess) return status;
        // The version is kept as a number, so "1.10" and "1.1" are the same to the dispatch.
        // Without the attribute the context keeps the value it already has, which the dispatch
        // tests show to act as 1.1.
        context->version = number.value;
    }
    if (AttributeValue(element, "xml:space") == "preserve") context->xmlSpaceMode = 1;
    return StatusSuccess;
}

// A snapshot of the state during a reader call. It has to be taken then, because currentParent
// moves on with the walk and xmlDocument is null again once the walk ends.
struct Observation {
    int32_t slot;
    int32_t currentParent;
    int32_t parentIndex;
    bool documentPreserve;
};
// Readers receive only the context and the element, so the snapshots go into a shared vector. A
// test must clear it before its walk.
std::vector<Observation> observations;

int32_t ObserveForTest(ParseContext* context, const AdvXMLParser::Element* element) {
    const ElementRecord& slot = context->elements[context->elementCount];
    // Recorded before the payload is started, so it shows the state as the walk prepared it. A
    // missing document counts as not preserving instead of crashing the test.
    observations.push_back({context->elementCount, context->currentParent, slot.parentIndex,
                            context->xmlDocument && context->xmlDocument->DocumentPreserve()});
    return StartPayloadOnly(context, element);
}

int32_t FailWithMissingAttribute(ParseContext* context, const AdvXMLParser::Element* element) {
    // The payload is started before the failure is reported, so a test can check that a failing
    // slot keeps it. If starting it fails, that status is passed on instead.
    int32_t status = StartPayloadOnly(context, element);
    return status == StatusSuccess ? StatusMissingAttribute : status;
}

// Leaves by exception and not by status, which is the case the walk has to translate for its
// caller.
int32_t ThrowOutOfMemory(ParseContext*, const AdvXMLParser::Element*) { throw std::bad_alloc(); }

ElementReaderTable TestReaders() {
    // With the plain table the root's version and xml:space have no effect, so tests that depend
    // on either start from this one.
    ElementReaderTable table = kStartPayloadOnly;
    table.byKind[kElementSvg] = ReadSvgForTest;
    return table;
}

// ---- Slot layout ----

TEST(Walk, EmptyRootIsOneSlot) {
    ContextHolder holder;
    ASSERT_EQ(WalkText(holder.context, "<svg/>"), StatusSuccess);
    ASSERT_EQ(holder.context->elementCount, 1);
    const ElementRecord& root = holder.context->elements[0];
    EXPECT_EQ(root.kind, kElementSvg);
    EXPECT_EQ(root.parentIndex, -1);
    EXPECT_EQ(root.childCount, 0u);
    EXPECT_EQ(root.countedChildren, 0);
    EXPECT_EQ(root.hasChildren, 0u);
    EXPECT_EQ(root.children, nullptr);
    EXPECT_EQ(holder.context->xmlDocument, nullptr);  // borrowed only while walking
}

TEST(Walk, ElementsWithoutReaderAreTakenOutWithTheirSubtree) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    // Unknown foo disappears together with the rect inside it, the comment and the texts take no
    // slot, and "svg:rect" is unknown because the prefix belongs to the compared name. That leaves
    // the root and one rect.
    ASSERT_EQ(WalkText(context, "<svg> <foo><rect/></foo> <!--c--> <rect/>text<svg:rect/></svg>"), StatusSuccess);
    ASSERT_EQ(context->elementCount, 2);
    const ElementRecord& root = context->elements[0];
    EXPECT_EQ(root.childCount, 1u);
    EXPECT_EQ(root.countedChildren, 1);
    EXPECT_EQ(root.hasChildren, 1u);  // it did meet child elements
    EXPECT_EQ(Children(root), std::vector<uint32_t>{1});
    EXPECT_EQ(context->elements[1].kind, kElementRect);
    EXPECT_EQ(context->elements[1].parentIndex, 0);
}

TEST(Walk, SubtreesOccupyConsecutiveSlotsInDocumentOrder) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    ASSERT_EQ(WalkText(context,
                       "<svg><g><rect/><circle/></g><text><tspan/></text>"
                       "<rect/><rect/><rect/><rect/><rect/><rect/></svg>"),
              StatusSuccess);
    // Slots follow document order: g is 1 with its children at 2 and 3, text is 4 with its tspan
    // at 5, and the six rects fill 6 to 11. Child lists hold slot indices, so the root's list
    // skips from 1 to 4 to 6 across the descendants in between.
    ASSERT_EQ(context->elementCount, 12);
    const uint32_t kinds[] = {kElementSvg,  kElementG,    kElementRect, kElementCircle,
                              kElementText, kElementTspan, kElementRect, kElementRect,
                              kElementRect, kElementRect, kElementRect, kElementRect};
    const int32_t parents[] = {-1, 0, 1, 1, 0, 4, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(context->elements[i].kind, kinds[i]) << i;
        EXPECT_EQ(context->elements[i].parentIndex, parents[i]) << i;
    }
    EXPECT_EQ(Children(context->elements[0]), (std::vector<uint32_t>{1, 4, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(context->elements[0].childCapacity, 15u);  // eight children: 5, then 10 more
    EXPECT_EQ(Children(context->elements[1]), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(context->elements[1].countedChildren, 2);
}

TEST(Walk, DeepNestingKeepsParentsBeforeChildren) {
    std::string text = "<svg>";
    for (int i = 0; i < 10; ++i) text += "<g>";
    text += "<rect/>";
    for (int i = 0; i < 10; ++i) text += "</g>";
    text += "</svg>";
    ContextHolder holder;
    ParseContext* context = holder.context;
    ASSERT_EQ(WalkText(context, text), StatusSuccess);
    // The root, ten groups and one rect form a single chain, so each slot's parent is the slot
    // directly before it.
    ASSERT_EQ(context->elementCount, 12);
    for (int32_t i = 1; i < context->elementCount; ++i) EXPECT_EQ(context->elements[i].parentIndex, i - 1);
}

// ---- Placement flags ----

TEST(Walk, PlacementFlagsFollowDefsClipPathsPatternsAndGroups) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    ASSERT_EQ(WalkText(context,
                       "<svg>"
                       "<defs><path/><symbol><path/><rect/></symbol><g><rect/></g><rect/></defs>"  // 1-8
                       "<path/><g><rect/></g>"                                                     // 9-11
                       "<clipPath><rect/><path/></clipPath>"                                       // 12-14
                       "<pattern><g><circle/></g></pattern>"                                       // 15-17
                       "<symbol><rect/></symbol>"                                                  // 18-19
                       "</svg>"),
              StatusSuccess);
    struct Expected {
        uint32_t kind;
        uint32_t placement;
    };
    // Under defs, clipPath and pattern the flag is 0 for the container and its direct shapes. A g
    // raises it to 1 for itself and its content, and the earlier value returns afterwards: the
    // rect at 8 follows a g in defs and is 0 again. In the symbol inside defs, the path at 4 has 1
    // but the rect at 5 has 0.
    const Expected expected[] = {
        {kElementSvg, 1},      {kElementDefs, 0},   {kElementPath, 0},   {kElementSymbol, 0},
        {kElementPath, 1},     {kElementRect, 0},   {kElementG, 1},      {kElementRect, 1},
        {kElementRect, 0},     {kElementPath, 1},   {kElementG, 1},      {kElementRect, 1},
        {kElementClipPath, 0}, {kElementRect, 0},   {kElementPath, 0},   {kElementPattern, 0},
        {kElementG, 1},        {kElementCircle, 1}, {kElementSymbol, 1}, {kElementRect, 1},
    };
    ASSERT_EQ(context->elementCount, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(context->elements[i].kind, expected[i].kind) << i;
        EXPECT_EQ(context->elements[i].placementFlag, expected[i].placement) << i;
    }
    // A g keeps the flag it was entered with in its payload.
    EXPECT_EQ(PayloadAs<GroupRecord>(&context->elements[6])->savedPlacementFlag, 0u);
    // The g at 10 is entered directly under svg with the flag at 1, the one at 16 inside a pattern
    // with it at 0. Both are flagged 1 themselves, so the saved value is what tells them apart.
    EXPECT_EQ(PayloadAs<GroupRecord>(&context->elements[10])->savedPlacementFlag, 1u);
    EXPECT_EQ(PayloadAs<GroupRecord>(&context->elements[16])->savedPlacementFlag, 0u);
}

// ---- Dispatch ----

TEST(Dispatch, NamesAreMatchedWholeAndCaseSensitive) {
    // A name's position in the table must equal its kind number, so reordering one without the
    // other fails here. Version 1.1 is passed because some names are recognised under that version
    // alone.
    for (uint32_t kind = 0; kind < kElementKindCount; ++kind)
        EXPECT_EQ(ElementKindForName(kElementKindNames[kind], 1.1), static_cast<int32_t>(kind));
    for (const char* name : {"Rect", "rect ", "svg:rect", "", "foreignObject", "animate", "solidcolor"})
        EXPECT_EQ(ElementKindForName(name, 1.1), -1) << name;
}

TEST(Dispatch, FlowTextNamesNeedVersionOneOneExactly) {
    struct Case {
        const char* root;
        int32_t solidColorSlots;
    };
    const Case cases[] = {
        {"<svg>", 1},
        {"<svg version='1.1'>", 1},
        {"<svg version='1.10'>", 1},
        {"<svg version='1.2'>", 0},
        {"<svg version='1.0'>", 0},
    };
    // Declared before the holders and outside the loop, because each context stores only the
    // table's address.
    ElementReaderTable readers = TestReaders();
    for (const Case& c : cases) {
        ContextHolder holder;
        holder.context->readers = &readers;
        ASSERT_EQ(WalkText(holder.context, std::string(c.root) + "<solidColor/><div><p/></div></svg>"), StatusSuccess)
            << c.root;
        // The solidColor, div and p elements come and go together: with version 1.1 there are 1 +
        // 3 = 4 slots, with 1.2 just the root.
        EXPECT_EQ(holder.context->elementCount, 1 + 3 * c.solidColorSlots) << c.root;
        if (c.solidColorSlots) {
            EXPECT_EQ(holder.context->elements[1].kind, kElementSolidColor);
        }
    }
}

TEST(Dispatch, ReadersSeeTheirParentAndThePublishedSpaceMode) {
    ElementReaderTable readers = TestReaders();
    readers.byKind[kElementRect] = ObserveForTest;
    readers.byKind[kElementCircle] = ObserveForTest;
    observations.clear();
    ContextHolder holder;
    holder.context->readers = &readers;
    ASSERT_EQ(WalkText(holder.context, "<svg xml:space='preserve'><g><rect/></g><circle/></svg>"), StatusSuccess);
    // The slots are svg 0, g 1, rect 2 and circle 3. The current parent is 1 for the rect and must
    // be back at 0 for the circle once the g has been left. The mode read from the root is already
    // visible through the document when the rect's reader runs.
    ASSERT_EQ(observations.size(), 2u);
    EXPECT_EQ(observations[0].slot, 2);
    EXPECT_EQ(observations[0].currentParent, 1);
    EXPECT_EQ(observations[0].parentIndex, 1);
    EXPECT_TRUE(observations[0].documentPreserve);
    EXPECT_EQ(observations[1].slot, 3);
    EXPECT_EQ(observations[1].currentParent, 0);
    EXPECT_EQ(observations[1].parentIndex, 0);
}

TEST(Dispatch, AReaderFailureStopsTheWalkAndKeepsTheSlotsRead) {
    ElementReaderTable readers = kStartPayloadOnly;
    readers.byKind[kElementRect] = FailWithMissingAttribute;
    ContextHolder holder;
    holder.context->readers = &readers;
    // Slots exist for svg, g, circle and rect. Neither the path beside the rect nor the line
    // outside the g is visited, so the failure has to stop both levels of the walk.
    EXPECT_EQ(WalkText(holder.context, "<svg><g><circle/><rect/><path/></g><line/></svg>"), StatusMissingAttribute);
    ASSERT_EQ(holder.context->elementCount, 4);  // the failing rect is counted, nothing after it is read
    EXPECT_EQ(holder.context->elements[3].kind, kElementRect);
    EXPECT_NE(holder.context->elements[3].payload, nullptr);
}

TEST(Dispatch, ExhaustionInsideAReaderBecomesAStatus) {
    ElementReaderTable readers = kStartPayloadOnly;
    readers.byKind[kElementRect] = ThrowOutOfMemory;
    ContextHolder holder;
    holder.context->readers = &readers;
    // If the exception escaped the walk, WalkText would never reach its release call and the tree
    // would leak.
    EXPECT_EQ(WalkText(holder.context, "<svg><rect/></svg>"), StatusNoMemory);
}

TEST(Dispatch, AContextWithoutReadersIsRefusedBeforeAnythingIsRead) {
    ContextHolder holder;
    // With assertions enabled the process stops at the missing table, and the death test looks for
    // "readers" in the message. With NDEBUG a status comes back, and the zero count shows that not
    // even the root was stored.
    holder.context->readers = nullptr;
#ifdef NDEBUG
    EXPECT_EQ(WalkText(holder.context, "<svg><rect/></svg>"), StatusMissingArgument);
    EXPECT_EQ(holder.context->elementCount, 0);
#else
    EXPECT_DEATH(WalkText(holder.context, "<svg><rect/></svg>"), "readers");
#endif
}

// ---- Documents and files ----

TEST(ParseDocumentRoot, RootMustBeAnElementNamedSvg) {
    struct Case {
        const char* text;
        int32_t status;
    };
    // The root name is compared whole and with its case, and an svg deeper in the tree does not
    // help. An unclosed root or a second root is a format error, not a wrong root.
    const Case cases[] = {
        {"<svg/>", StatusSuccess},
        {"<svg:svg/>", StatusRootNotSvg},
        {"<SVG/>", StatusRootNotSvg},
        {"<html><svg/></html>", StatusRootNotSvg},
        {"<svg>", StatusBadFormat},
        {"<svg></svg><svg/>", StatusBadFormat},
    };
    for (const Case& c : cases) {
        ContextHolder holder;
        EXPECT_EQ(WalkText(holder.context, c.text), c.status) << c.text;
    }
    // An empty document built by hand bypasses the parser and reaches the walk's own check for a
    // root. The walk does not take ownership, so the test releases it.
    AdvXMLParser::Document* empty = AdvXMLParser::NewNode<AdvXMLParser::Document>();
    ContextHolder holder;
    EXPECT_EQ(WalkDocument(holder.context, empty), StatusNoRootElement);
    EXPECT_EQ(holder.context->elementCount, 0);
    AdvXMLParser::ReleaseDocument(empty);
}

class ParseDocumentFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name is part of the path, so tests of this fixture do not overwrite
        // each other's file.
        path_ = ::testing::TempDir() + "walk_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                ".svg";
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // Parses the text through a file, as a load does. In an allocation
    // sweep only ParseDocument's allocations count.
    int32_t Parse(ParseContext* context, const std::string& text, int64_t startAt = 0) {
        {
            // The inner scope closes the stream, which writes out the buffered text before the
            // file is opened for reading.
            std::ofstream out(path_, std::ios::binary);
            out << text;
        }
        std::u16string name = svgflt_test::Utf16(path_);
        BasaltFile file = BasaltOpenFile(name.c_str(), BASALT_O_RDONLY | BASALT_O_BINARY, 0);
        // A failed EXPECT does not leave the function, and ASSERT cannot be used in one that
        // returns a value, so the next line does the return.
        EXPECT_GE(file, 0);
        if (file < 0) return StatusFileRead;
        BasaltSeekFile(file, startAt, 0);
        svgflt_test::CountAllocationsFromHere();
        int32_t status = ParseDocument(context, file);
        // Closing the handle stays with this function, whether or not the parse succeeded.
        BasaltCloseFile(file);
        return status;
    }

    std::string path_;
};

TEST_F(ParseDocumentFile, ReadsFromWhereDetectionLeftTheFile) {
    // The mark takes three bytes, so a start of 3 puts the file position on the "<" of the root.
    ContextHolder holder;
    // A UTF-8 byte-order mark that detection stepped over.
    ASSERT_EQ(Parse(holder.context, "\xEF\xBB\xBF<svg><rect/></svg>", 3), StatusSuccess);
    EXPECT_EQ(holder.context->elementCount, 2);
    EXPECT_EQ(holder.context->xmlDocument, nullptr);
}

TEST_F(ParseDocumentFile, EmptyFileAndSyntaxErrors) {
    ContextHolder holder;
    // A file with no bytes is a read failure, not a format error. The same context is then used
    // again for the second parse.
    EXPECT_EQ(Parse(holder.context, ""), StatusFileRead);
    EXPECT_EQ(Parse(holder.context, "<svg><rect></svg>"), StatusBadFormat);
}

TEST_F(ParseDocumentFile, ExhaustionAnywhereLeavesNothingBehind) {
    // The root gets twelve children, defs and eleven circles. That exceeds the first five places
    // of its child list, so the sweep also reaches the enlargement.
    const std::string text = "<?xml version='1.0'?><svg><defs><g><rect/><rect/></g></defs>"
                             "<circle/><circle/><circle/><circle/><circle/><circle/><circle/><circle/>"
                             "<circle/><circle/><circle/></svg>";
    // ContextHolder can be neither copied nor assigned, so an optional is used to destroy it and
    // build a new one for each round.
    std::optional<ContextHolder> holder;
    svgflt_test::AllocationSweep sweep;
    sweep.setUp = [&] {
        holder.emplace();
        ASSERT_NE(holder->context, nullptr);
    };
    sweep.call = [&] { return Parse(holder->context, text); };
    sweep.cleanUp = [&] { holder.reset(); };
    // Requiring more than 10 keeps a sweep that met hardly any allocations from passing unnoticed.
    EXPECT_GT(svgflt_test::ExpectEachAllocationFailureIsClean(sweep), 10u);
}

}  // namespace
