/*
 * Exercises the parse context and what it owns: the id and class tables, the element array with
 * its child lists, the payloads and the transform stack. The tests play the part of the reader, so
 * elementCount is both the number of finished elements and the index under which ids and classes
 * are filed. An element is made by reserving a slot, setting its kind, calling InitPayload and
 * then raising the count by hand. ContextHolder releases everything at the end of its scope, which
 * is where forgotten memory would show.
 */
#include "model/context.h"
#include "model/payloads.h"
#include "model/transform.h"
#include "model/values.h"

#include "basalt.h"
#include "svgflt/status.h"
#include "context_holder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParseContextLifetime, StartsWithVersionOneOneAndFailsCleanly) {
    {
        // The inner scope releases the first context before allocation failures are switched on.
        ContextHolder holder;
        ParseContext* context = holder.context;
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->version, 1.1);
        EXPECT_EQ(context->elementCount, 0);
        EXPECT_EQ(context->styleRules, nullptr);
        EXPECT_EQ(context->referenceCount, 0);
        EXPECT_EQ(context->readers, nullptr);  // the creator supplies them
    }
    // Starts from a pointer that is not null, so the check below proves that a failed creation
    // writes null over it.
    ParseContext* context = reinterpret_cast<ParseContext*>(1);
    BasaltFailAllocationAt(1);
    EXPECT_EQ(CreateParseContext(&context), StatusNoMemory);
    BasaltFailAllocationAt(0);
    EXPECT_EQ(context, nullptr);
    // Releasing null must do nothing, which ContextHolder relies on when creation failed.
    ReleaseParseContext(nullptr);
}

TEST(IdTable, FirstRegistrationWinsAndTextIsTrimmed) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    // Stands in for the position of the element being read; RegisterId stores it with the name.
    context->elementCount = 3;
    EXPECT_EQ(RegisterId(context, "  a \t"), StatusSuccess);
    context->elementCount = 7;
    // A repeated id is no error, but it adds no entry and the first element, 3, stays.
    EXPECT_EQ(RegisterId(context, "a"), StatusSuccess);
    EXPECT_EQ(RegisterId(context, "b"), StatusSuccess);
    // An empty id succeeds without being filed, while one made only of blanks is a bad value.
    EXPECT_EQ(RegisterId(context, ""), StatusSuccess);
    EXPECT_EQ(RegisterId(context, " \n "), StatusBadValue);

    EXPECT_EQ(context->idCount, 2);
    EXPECT_STREQ(context->idTable[0].text, "a");
    EXPECT_STREQ(context->idTable[1].text, "b");
    EXPECT_EQ(FindId(context, "a"), 3);
    EXPECT_EQ(FindId(context, " b\r\n"), 7);
    EXPECT_EQ(FindId(context, "A"), -1);  // byte for byte
    EXPECT_EQ(FindId(context, "c"), -1);
    EXPECT_EQ(FindId(context, ""), -1);
}

TEST(IdTable, ManyIdsResolveAsALinearSearchWould) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    // Every third name repeats an earlier one, which must keep its first element.
    for (int i = 0; i < 3000; ++i) {
        context->elementCount = i;
        // At i = 8 the name is id4, already filed under 4, which must stay. At i = 5 it is id2,
        // which had not appeared before, so it resolves to 5. Names such as id1502 are never
        // registered, so the lookup loop also covers misses.
        int name = i % 3 == 2 ? i / 2 : i;
        ASSERT_EQ(RegisterId(context, "id" + std::to_string(name)), StatusSuccess);
    }
    for (int name = 0; name < 3000; ++name) {
        std::string id = "id" + std::to_string(name);
        int32_t expected = -1;
        // The plain scan from the front is the reference: it stops at the first match and leaves
        // -1 when there is none.
        for (int32_t e = 0; e < context->idCount && expected < 0; ++e)
            if (id == context->idTable[e].text) expected = static_cast<int32_t>(context->idTable[e].elementIndex);
        ASSERT_EQ(FindId(context, id), expected) << id;
    }
    // The names are kept in shared blocks: one longer than a block, and one
    // after it, stay whole beside the rest.
    const std::string longName(40000, 'x');
    context->elementCount = 3000;
    ASSERT_EQ(RegisterId(context, longName), StatusSuccess);
    context->elementCount = 3001;
    ASSERT_EQ(RegisterId(context, "after"), StatusSuccess);
    EXPECT_EQ(FindId(context, longName), 3000);
    EXPECT_EQ(FindId(context, "after"), 3001);
    EXPECT_EQ(FindId(context, "id0"), 0);
    // "after" was filed last, so the long name is the last entry but one.
    EXPECT_EQ(std::string(context->idTable[context->idCount - 2].text), longName);
}

TEST(ClassTable, KeepsFirstOccurrenceOrderAndReadingOrder) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    // Class names are filed under the current elementCount, just as ids are.
    context->elementCount = 1;
    ASSERT_EQ(RegisterClassName(context, "b"), StatusSuccess);
    ASSERT_EQ(RegisterClassName(context, "a"), StatusSuccess);
    context->elementCount = 4;
    ASSERT_EQ(RegisterClassName(context, "a"), StatusSuccess);
    ASSERT_EQ(RegisterClassName(context, "a"), StatusSuccess);  // named twice: filed twice

    // Two distinct names make two entries, in the order they were first seen and not
    // alphabetically, although "a" has three uses.
    ASSERT_EQ(context->classCount, 2);
    EXPECT_STREQ(context->classTable[0].name, "b");
    EXPECT_STREQ(context->classTable[1].name, "a");
    const ClassEntry& a = context->classTable[1];
    ASSERT_EQ(a.elementCount, 3u);
    EXPECT_EQ(a.elements[0], 1u);
    EXPECT_EQ(a.elements[1], 4u);
    EXPECT_EQ(a.elements[2], 4u);
    EXPECT_EQ(a.capacity, 10u);
    EXPECT_EQ(FindClass(context, "a"), 1);
    EXPECT_EQ(FindClass(context, "c"), -1);
}

TEST(ClassTable, ElementListsGrowByTwenty) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    // The first list holds 10 elements, so the eleventh registration enlarges it to 10 + 20 = 30.
    // Reading all eleven back shows that the move kept them.
    for (int i = 0; i < 11; ++i) {
        context->elementCount = i;
        ASSERT_EQ(RegisterClassName(context, "x"), StatusSuccess);
    }
    EXPECT_EQ(context->classTable[0].capacity, 30u);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(context->classTable[0].elements[i], i);
}

TEST(IdAndClassTables, ExhaustionKeepsWhatWasRegistered) {
    // Enough names to grow every table and index at least once.
    svgflt_test::ExpectEachAllocationFailureIsClean(
        [] {
            // The holder lives inside the lambda, so the context is gone before the sweep judges
            // what is left.
            ContextHolder holder;
            ParseContext* context = holder.context;
            // The braces give each return the type int32_t, which a lambda without a declared
            // return type needs.
            if (!context) return int32_t{StatusNoMemory};
            for (int i = 0; i < 40; ++i) {
                context->elementCount = i;
                // The names from i = 25 on repeat earlier ones, so the tables grow through new
                // names while class lists gain further elements.
                std::string name = "n" + std::to_string(i % 25);
                int32_t status = RegisterId(context, name);
                if (status == StatusSuccess) status = RegisterClassName(context, name);
                // Registration may stop between the two tables, with the id filed and the class
                // not. Whatever was filed must still be found, so a failed enlargement may not
                // leave an index that disagrees with its table.
                if (status != StatusSuccess) {
                    // What is in the tables still resolves.
                    for (int32_t e = 0; e < context->idCount; ++e)
                        EXPECT_EQ(FindId(context, context->idTable[e].text),
                                  static_cast<int32_t>(context->idTable[e].elementIndex));
                    for (int32_t e = 0; e < context->classCount; ++e)
                        EXPECT_EQ(FindClass(context, context->classTable[e].name), e);
                    return status;
                }
            }
            return int32_t{StatusSuccess};
        },
        nullptr);
}

TEST(Growth, ElementAndChildArraysGrowInSteps) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 31; ++i) {
        ASSERT_EQ(ReserveElementSlot(context), StatusSuccess);
        // Noted after the reservation and before the count rises, so capacities[10] belongs to the
        // eleventh element.
        capacities.push_back(context->elementCapacity);
        // ReserveElementSlot only makes room; counting the element is left to the caller.
        ++context->elementCount;
    }
    EXPECT_EQ(capacities[9], 10);
    EXPECT_EQ(capacities[10], 30);  // the eleventh element
    EXPECT_EQ(capacities[30], 50);
    // A large array grows by half its size, not by the step: 20,000 elements
    // take a few dozen enlargements instead of a thousand.
    int32_t enlargements = 0;
    for (int i = 31; i < 20000; ++i) {
        int32_t before = context->elementCapacity;
        ASSERT_EQ(ReserveElementSlot(context), StatusSuccess);
        // The comparison adds 1 when the capacity changed and 0 otherwise.
        enlargements += context->elementCapacity != before;
        ++context->elementCount;
    }
    EXPECT_LT(enlargements, 30);

    // The reference is taken only after the array has stopped growing, since an enlargement may
    // move the elements.
    ElementRecord& slot = context->elements[0];
    for (uint32_t child = 1; child <= 6; ++child) ASSERT_EQ(AppendChildIndex(&slot, child), StatusSuccess);
    EXPECT_EQ(slot.childCapacity, 15u);  // the sixth child
    EXPECT_EQ(slot.childCount, 6u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(slot.children[i], i + 1);
    // The unused end of the list must be zero and not leftover memory.
    for (uint32_t i = 6; i < 15; ++i) EXPECT_EQ(slot.children[i], 0u);
}

TEST(Growth, GrowZeroedZeroFillsAndKeepsTheArrayOnFailure) {
    void* none = nullptr;
    // A zero as the last argument is refused with StatusNoMemory.
    EXPECT_EQ(GrowZeroed(&none, 4, 4, 0), StatusNoMemory);

    // Comes from the same allocator that GrowZeroed enlarges it with and BASALT_FREE releases it
    // to.
    auto* values = static_cast<uint32_t*>(BASALT_ALLOC(2, sizeof(uint32_t)));
    ASSERT_NE(values, nullptr);
    values[0] = 7;
    values[1] = 8;
    BasaltFailAllocationAt(1);
    // The array grows from 2 elements to 4. When that fails, the old pointer must stay valid, as
    // the next check reads through it.
    EXPECT_EQ(GrowZeroed(&values, 4, 2), StatusNoMemory);
    BasaltFailAllocationAt(0);
    EXPECT_EQ(values[1], 8u);
    // Half of SIZE_MAX times four bytes does not fit into size_t; a wrapped product would ask for
    // far too small a block.
    EXPECT_EQ(GrowZeroed(&values, SIZE_MAX / 2, 2), StatusNoMemory);  // size overflows
    ASSERT_EQ(GrowZeroed(&values, 4, 2), StatusSuccess);
    EXPECT_EQ(values[0], 7u);
    EXPECT_EQ(values[1], 8u);
    EXPECT_EQ(values[2], 0u);
    EXPECT_EQ(values[3], 0u);
    BASALT_FREE(values);
}

TEST(Payloads, KindsCarryPropertyBlocksAsTheirRecordsSay) {
    // The kinds whose records have no property block. A new kind without one has to be added here,
    // or the loop below fails for it.
    constexpr uint32_t kWithout[] = {kElementStyle,       kElementAltGlyphDef,   kElementAltGlyphItem,
                                     kElementColorProfile, kElementHkern,         kElementVkern,
                                     kElementFontFace,    kElementFontFaceSrc,   kElementFontFaceUri,
                                     kElementFontFaceFormat, kElementFontFaceName, kElementDefinitionSrc,
                                     kElementBr};
    ContextHolder holder;
    ParseContext* context = holder.context;
    // One element is made per kind, in order, so an element's index equals its kind and the later
    // lookups can use the kind as an index.
    for (uint32_t kind = 0; kind < kElementKindCount; ++kind) {
        ASSERT_EQ(ReserveElementSlot(context), StatusSuccess);
        ElementRecord& slot = context->elements[context->elementCount];
        slot.kind = kind;
        ASSERT_EQ(InitPayload(&slot, nullptr), StatusSuccess) << kind;
        ++context->elementCount;
        bool without = false;
        for (uint32_t k : kWithout) without = without || k == kind;
        EXPECT_EQ(GetElementProperties(context, static_cast<int32_t>(kind)) == nullptr, without)
            << kElementKindNames[kind];
    }
    EXPECT_EQ(GetElementProperties(context, -1), nullptr);
    // An index past the last element answers null, just like a negative one.
    EXPECT_EQ(GetElementProperties(context, 1000), nullptr);
    // An a element is stored as a GroupRecord. Asking for a record type that does not fit the kind
    // gives null instead of a wrongly typed pointer.
    EXPECT_NE(PayloadAs<GroupRecord>(&context->elements[kElementA]), nullptr);
    EXPECT_EQ(PayloadAs<GroupRecord>(&context->elements[kElementSvg]), nullptr);
}

TEST(Payloads, DefaultsAndInheritance) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    // Hands back an index and not a reference, because a later reservation may move the array. A
    // parent of -1 has no properties, so the element starts from the defaults.
    auto start = [context](uint32_t kind, int32_t parent) {
        EXPECT_EQ(ReserveElementSlot(context), StatusSuccess);
        ElementRecord& slot = context->elements[context->elementCount];
        slot.kind = kind;
        slot.parentIndex = parent;
        EXPECT_EQ(InitPayload(&slot, GetElementProperties(context, parent)), StatusSuccess);
        return context->elementCount++;
    };
    int32_t root = start(kElementSvg, -1);
    const SvgRecord* svg = PayloadAs<SvgRecord>(&context->elements[root]);
    ASSERT_NE(svg, nullptr);
    EXPECT_EQ(svg->width.value, 100.0);
    EXPECT_EQ(svg->width.isPercent, 1u);
    EXPECT_EQ(svg->x.unit, kUnitNone);
    EXPECT_EQ(svg->zoomAndPan, 1u);
    EXPECT_EQ(svg->preserveAspectRatio.align, kAlignXMidYMid);

    PresentationProperties* rootProperties = GetElementProperties(context, root);
    // Set before the child is made, because InitPayload takes over the parent's values at that
    // moment.
    ASSERT_EQ(StoreOwnedText(&rootProperties->font.family, "Serif"), StatusSuccess);

    int32_t use = start(kElementUse, root);
    const UseRecord* useRecord = PayloadAs<UseRecord>(&context->elements[use]);
    ASSERT_NE(useRecord, nullptr);
    // A use element's width starts in pixels, unlike the root's width, which starts as 100
    // percent.
    EXPECT_EQ(useRecord->width.unit, kUnitPixel);
    const PresentationProperties* inherited = GetElementProperties(context, use);
    ASSERT_NE(inherited->font.family, nullptr);
    EXPECT_STREQ(inherited->font.family, "Serif");
    // Each element frees its own text, so a shared pointer would be freed twice.
    EXPECT_NE(inherited->font.family, rootProperties->font.family);  // duplicated, never shared

    // A nested svg starts from the defaults even under a parent with properties.
    int32_t inner = start(kElementSvg, use);
    EXPECT_EQ(GetElementProperties(context, inner)->font.family, nullptr);
}

TEST(Payloads, FreeElementsReleasesOwnedMembers) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    ASSERT_EQ(ReserveElementSlot(context), StatusSuccess);
    ElementRecord& slot = context->elements[0];
    slot.kind = kElementImage;
    ASSERT_EQ(InitPayload(&slot, nullptr), StatusSuccess);
    // Gives the slot a child list, which is a block of its own beside the payload.
    ASSERT_EQ(AppendChildIndex(&slot, 1), StatusSuccess);
    ++context->elementCount;
    ImageRecord* image = PayloadAs<ImageRecord>(&slot);
    ASSERT_NE(image, nullptr);
    // The owned texts sit at different depths: in the image record itself, in its xlink part and
    // in its properties. With the transform list added, the release has to reach every one of
    // them, as the test frees nothing by hand.
    ASSERT_EQ(StoreOwnedText(&image->referenceText, "a.png"), StatusSuccess);
    ASSERT_EQ(StoreOwnedText(&image->xlink.title, "t"), StatusSuccess);
    ASSERT_EQ(StoreOwnedText(&image->properties.clipPath.id, "c"), StatusSuccess);
    ASSERT_EQ(ReadTransformList("scale(2) translate(1)", &image->transform), StatusSuccess);
    // The listener fails the test if anything above outlives the context.
}

TEST(Payloads, InitPayloadExhaustionLeavesNothing) {
    svgflt_test::ExpectEachAllocationFailureIsClean(
        [] {
            ContextHolder holder;
            ParseContext* context = holder.context;
            if (!context) return int32_t{StatusNoMemory};
            int32_t status = StatusSuccess;
            for (uint32_t kind : {kElementSvg, kElementG}) {
                if ((status = ReserveElementSlot(context)) != StatusSuccess) return status;
                ElementRecord& slot = context->elements[context->elementCount];
                slot.kind = kind;
                // For the first element this is 0 - 1 = -1, so svg has no parent; g then gets svg,
                // at index 0.
                slot.parentIndex = context->elementCount - 1;
                status = InitPayload(&slot, GetElementProperties(context, slot.parentIndex));
                // Counted before the status is looked at, so a payload that failed halfway already
                // belongs to the context and is released with it.
                ++context->elementCount;
                if (status != StatusSuccess) return status;
            }
            PresentationProperties* root = GetElementProperties(context, 0);
            // The root now owns a text, so the rectangle below has to duplicate it, which adds an
            // allocation that can fail inside InitPayload.
            if ((status = StoreOwnedText(&root->font.family, "Serif")) != StatusSuccess) return status;
            if ((status = ReserveElementSlot(context)) != StatusSuccess) return status;
            ElementRecord& slot = context->elements[context->elementCount];
            slot.kind = kElementRect;
            status = InitPayload(&slot, root);
            ++context->elementCount;
            return status;
        },
        nullptr);
}

}  // namespace

namespace {

TEST(ParseContextLifetime, ReleaseTakesWhatTheBuilderLeftOnTheTransformStack) {
    ContextHolder holder;
    ASSERT_NE(holder.context, nullptr);
    TransformOp* list = nullptr;
    ASSERT_EQ(ReadTransformList("translate(5,5)", &list), StatusSuccess);
    // The test keeps its own list and releases it below, while the two pushed entries are never
    // popped and have to go with the context.
    ASSERT_EQ(PushTransform(holder.context, 2, list), StatusSuccess);
    // An entry without any transform is accepted as well.
    ASSERT_EQ(PushTransform(holder.context, 1, nullptr), StatusSuccess);
    ReleaseTransformList(list);
}

TEST(Growth, AReusedSlotStartsEmpty) {
    // A reader that answered the unknown-element status by mistake would
    // leave its payload in a slot that the walk hands out again.
    ContextHolder holder;
    ParseContext* context = holder.context;
    ASSERT_EQ(ReserveElementSlot(context), StatusSuccess);
    ElementRecord& slot = context->elements[0];
    slot.kind = kElementRect;
    ASSERT_EQ(InitPayload(&slot, nullptr), StatusSuccess);
    ASSERT_EQ(AppendChildIndex(&slot, 1), StatusSuccess);
    // elementCount was not raised, so this reservation hands out slot 0 again. It must release the
    // old payload and child list and clear the pointers, or the next element would begin with a
    // stranger's data.
    ASSERT_EQ(ReserveElementSlot(context), StatusSuccess);
    EXPECT_EQ(context->elements[0].payload, nullptr);
    EXPECT_EQ(context->elements[0].children, nullptr);
}

}  // namespace
