// Finished records are held packed between the walk and the conversion:
// every accessor gives them back whole, a pass can read them in place,
// painters on several threads read copies, and memory running out while
// unpacking is noted instead of passed over.
#include "reader_fixture.h"
#include "test_support.h"

#include "basalt.h"
#include "model/options.h"
#include "model/packing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kDocument = Svg(
    "<g font-family='Serif' transform='translate(1 2)'>"
    "<rect id='r' x='1' y='2' width='3' height='4' fill='#123456' stroke='teal' stroke-width='1.5' "
    "stroke-dasharray='6 3' transform='rotate(10)'/>"
    "<path d='M0 0 L5 5 C1 2 3 4 5 6z' opacity='0.5'/>"
    "<text x='1' y='2'>abc<tspan fill='red'>d</tspan></text></g>"
    "<linearGradient id='lg' x2='50%'><stop offset='0.5' stop-color='blue'/></linearGradient>"
    "<use xlink:href='#r' x='5'/><polyline points='1 2 3 4 5 6'/>",
    "xmlns:xlink='http://www.w3.org/1999/xlink'");

size_t RecordSize(const ElementRecord& slot) { return PayloadLayoutFor(PayloadLayoutOfKind(slot.kind)).size; }

int32_t IndexOfKind(const ParsedDocument& doc, uint32_t kind) {
    for (int32_t i = 0; i < doc.count(); ++i)
        if (doc.slot(i).kind == kind) return i;
    return -1;
}

TEST(Packing, FinishedRecordsAreHeldPackedAndReadBackWhole) {
    ParsedDocument doc(kDocument);
    ASSERT_EQ(doc.status, StatusSuccess);
    ASSERT_EQ(doc.count(), 10);
    for (int32_t i = 0; i < doc.count(); ++i) {
        const ElementRecord& slot = doc.slot(i);
        // Every record here has a property block, which packing shrinks.
        EXPECT_EQ(slot.packed, 1u) << kElementKindNames[slot.kind];
        const PayloadPeek peek(slot);
        EXPECT_EQ(slot.packed, 1u) << "a peek leaves the record packed";
        ASSERT_NE(RecordProperties(PayloadLayoutFor(PayloadLayoutOfKind(slot.kind)), peek.Slot().payload), nullptr);
        // The accessor unpacks in place; the peek saw the same bytes.
        ASSERT_TRUE(UnpackPayload(&doc.context->elements[i]));
        EXPECT_EQ(slot.packed, 0u);
        EXPECT_EQ(std::memcmp(peek.Slot().payload, slot.payload, RecordSize(slot)), 0) << kElementKindNames[slot.kind];
    }

    const RectRecord* rect = doc.record<RectRecord>(IndexOfKind(doc, kElementRect));
    ASSERT_NE(rect, nullptr);
    EXPECT_DOUBLE_EQ(rect->x.value, 1);
    EXPECT_DOUBLE_EQ(rect->height.value, 4);
    EXPECT_STREQ(rect->properties.fill.color.text, "#123456");
    EXPECT_STREQ(rect->properties.stroke.color.text, "teal");
    EXPECT_DOUBLE_EQ(rect->properties.strokeWidth.value, 1.5);
    ASSERT_EQ(rect->properties.strokeDasharray.lengths.count, 2u);
    EXPECT_DOUBLE_EQ(rect->properties.strokeDasharray.lengths.entries[1].value, 3);
    ASSERT_NE(rect->common.transform, nullptr);
    EXPECT_EQ(rect->common.transform->kind, kTransformRotate);
    EXPECT_STREQ(rect->properties.font.family, "Serif");  // the group's, copied down

    const PathRecord* path = doc.record<PathRecord>(IndexOfKind(doc, kElementPath));
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->pathData.count, 4u);
    EXPECT_EQ(path->pathData.segments[2].kind, kSegmentCubic);
    EXPECT_DOUBLE_EQ(path->pathData.segments[2].operands.cubic.y, 6);
    EXPECT_DOUBLE_EQ(path->pathData.segments[2].operands.cubic.x2, 3);
    EXPECT_FLOAT_EQ(path->properties.opacity, 0.5f);

    // Packing notes which records name others, for the pass that looks for
    // references (unpacked records are always looked at).
    ParsedDocument packed(kDocument);
    EXPECT_TRUE(MayNameOtherElements(packed.slot(IndexOfKind(packed, kElementUse))));
    EXPECT_FALSE(MayNameOtherElements(packed.slot(IndexOfKind(packed, kElementPolyline))));

    // The arrays a record grew while it was read hold no spare room.
    EXPECT_EQ(path->pathData.capacity, 4u);
    EXPECT_EQ(rect->properties.strokeDasharray.lengths.capacity, 2u);
    const PolyRecord* polyline = doc.record<PolyRecord>(IndexOfKind(doc, kElementPolyline));
    ASSERT_NE(polyline, nullptr);
    ASSERT_EQ(polyline->points.count, 3u);
    EXPECT_EQ(polyline->points.capacity, 3u);
    EXPECT_DOUBLE_EQ(polyline->points.points[2].y, 6);

    EXPECT_STREQ(doc.record<TspanRecord>(IndexOfKind(doc, kElementTspan))->properties.fill.color.text, "red");
    EXPECT_STREQ(doc.record<StopRecord>(IndexOfKind(doc, kElementStop))->properties.stopColor.color.text, "blue");
    EXPECT_STREQ(doc.record<UseRecord>(IndexOfKind(doc, kElementUse))->referencedId, "r");
    EXPECT_EQ(doc.record<LinearGradientRecord>(IndexOfKind(doc, kElementLinearGradient))->x2.isPercent, 1u);
}

TEST(Packing, RunningOutWhileUnpackingIsNotedAndLeavesTheRecordPacked) {
    // The first record of a layout unpacks into the block the walk passed
    // on, asking for no memory; the second needs a block of its own.
    ParsedDocument doc(Svg("<rect width='1' height='2' stroke='navy'/><rect width='3' height='4' stroke='teal'/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const int32_t index = 2;
    ASSERT_EQ(doc.slot(index).packed, 1u);
    const size_t requests = BasaltAllocationCount();
    ASSERT_NE(doc.record<RectRecord>(1), nullptr);
    EXPECT_EQ(BasaltAllocationCount(), requests);
    EXPECT_FALSE(PayloadPackingRanOut(doc.context));

    BasaltFailAllocationAt(1);
    EXPECT_EQ(doc.record<RectRecord>(index), nullptr);
    BasaltFailAllocationAt(0);
    EXPECT_EQ(doc.slot(index).packed, 1u);
    EXPECT_TRUE(PayloadPackingRanOut(doc.context));

    // Still whole, and released with the rest (the leak check follows).
    const RectRecord* rect = doc.record<RectRecord>(index);
    ASSERT_NE(rect, nullptr);
    EXPECT_STREQ(rect->properties.stroke.color.text, "teal");
}

// The document's records as the full mode's load leaves them for its
// painters: walked (and so packed) with the full mode's options.
struct FullModeRecords {
    FullModeRecords() {
        full.mode = RenderMode::kFull;
        if (CreateParseContext(&context) != StatusSuccess) return;
        context->options = &full;
        context->readers = &SvgElementReaders();
        AdvXMLParser::Document* document = nullptr;
        walked = AdvXMLParser::ReadDocumentStatus(kDocument.data(), kDocument.size(), &document) == StatusSuccess &&
                 WalkDocument(context, document) == StatusSuccess;
        AdvXMLParser::ReleaseDocument(document);
    }
    ~FullModeRecords() { ReleaseParseContext(context); }
    LoadOptions full;
    ParseContext* context = nullptr;
    bool walked = false;
};

TEST(Packing, ReadingsFindTheirOutersCopiesAndReuseClosedOnes) {
    FullModeRecords records;
    ASSERT_TRUE(records.walked);
    ParseContext* context = records.context;
    PackRecordsForReading(context);
    {
        const PackedRecordReading picture;
        const PresentationProperties* group = GetElementProperties(context, 1);
        ASSERT_NE(group, nullptr);
        const size_t live = BasaltLiveBlockCount();
        // A painter reads each child in a reading of its own: the parent's
        // copy is found outside it, and the children's copies are reused.
        for (int round = 0; round < 50; ++round) {
            for (int32_t child = 2; child < context->elementCount; ++child) {
                const PackedRecordReading element;
                EXPECT_EQ(GetElementProperties(context, 1), group);
                EXPECT_NE(GetElementProperties(context, child), nullptr);
            }
        }
        EXPECT_LE(BasaltLiveBlockCount(), live + 1);
    }
}

TEST(Packing, PaintersOnSeveralThreadsReadPackedRecordsWithoutUnpackingThem) {
    FullModeRecords records;
    ASSERT_TRUE(records.walked);
    ParseContext* context = records.context;
    // One record read in place, as a conversion reads a referenced one,
    // goes back to its packed form.
    const int32_t rect = 2;
    ASSERT_EQ(context->elements[rect].kind, kElementRect);
    ASSERT_NE(PayloadAs<RectRecord>(&context->elements[rect]), nullptr);
    ASSERT_EQ(context->elements[rect].packed, 0u);
    PackRecordsForReading(context);

    const int32_t count = context->elementCount;
    ASSERT_EQ(count, 10);
    std::vector<std::vector<unsigned char>> expected(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const ElementRecord& slot = context->elements[i];
        ASSERT_EQ(slot.packed, 1u) << kElementKindNames[slot.kind];
        const PayloadPeek peek(slot);
        const auto* bytes = static_cast<const unsigned char*>(peek.Slot().payload);
        expected[static_cast<size_t>(i)].assign(bytes, bytes + RecordSize(slot));
    }

    std::atomic<int> mismatches{0};
    auto paint = [&] {
        for (int round = 0; round < 200; ++round) {
            const PackedRecordReading picture;
            for (int32_t i = 0; i < count; ++i) {
                const PackedRecordReading element;
                ElementRecord* slot = &context->elements[i];
                const PresentationProperties* properties = GetElementProperties(context, i);
                const void* record = ReadablePayload(slot);
                const PayloadLayout& layout = PayloadLayoutFor(PayloadLayoutOfKind(slot->kind));
                // Within one reading, every accessor sees the same copy.
                if (properties != RecordProperties(layout, const_cast<void*>(record))) ++mismatches;
                if (std::memcmp(record, expected[static_cast<size_t>(i)].data(), layout.size) != 0) ++mismatches;
                TransformOp** transform = GetElementTransform(slot);
                if (layout.transformOffset >= 0 &&
                    reinterpret_cast<const char*>(transform) != static_cast<const char*>(record) + layout.transformOffset)
                    ++mismatches;
            }
        }
    };
    std::vector<std::thread> painters;
    for (int t = 0; t < 4; ++t) painters.emplace_back(paint);
    for (std::thread& painter : painters) painter.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(context->elements[i].packed, 1u) << i;
    {
        const PackedRecordReading reading;
        const RectRecord* read = PayloadAs<RectRecord>(&context->elements[rect]);
        ASSERT_NE(read, nullptr);
        EXPECT_DOUBLE_EQ(read->width.value, 3);
        EXPECT_STREQ(read->properties.stroke.color.text, "teal");
    }

    // Memory running out while copying is noted up to the outermost
    // reading, and the layout's defaults stand in for the record.
    {
        const PackedRecordReading picture;
        {
            const PackedRecordReading element;
            BasaltFailAllocationAt(1);
            const RectRecord* stand = PayloadAs<RectRecord>(&context->elements[rect]);
            BasaltFailAllocationAt(0);
            ASSERT_NE(stand, nullptr);
            EXPECT_DOUBLE_EQ(stand->width.value, 0);
            EXPECT_TRUE(element.RanOut());
        }
        EXPECT_TRUE(picture.RanOut());
    }
    BasaltFailAllocationAt(0);
}

}  // namespace
