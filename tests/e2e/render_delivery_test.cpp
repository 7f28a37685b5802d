// DeliverRaster on drawings made through the library's API: the row
// callback's flags and arguments, the early stop, depth conversion with its
// palette, and the bookkeeping on every failure path.
#include "host/raster.h"
#include "test_support.h"

#include "basalt.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Calls DeliverRaster directly and records what reaches the host's row callback. Tests build a
// HalfRed drawing, a Target bitmap that fixes the depth, and a Record that joins the target to
// Collect. Deliver points the shared current at a Delivery for the length of the call, and Collect
// stores each row, its flags and its index there for the test to read afterwards. The record only
// points at the target and the resolution, so both must outlive the call.
constexpr uint64_t kContext = 0xC0FFEE, kUser = 0xBEEF;
// Red is the low byte here, while the delivered rows hold it as the third byte of a pixel.
constexpr uint32_t kRed = 0x0000FF;

struct Delivery {
    void* target = nullptr;
    std::vector<uint32_t> flags, rows;
    std::vector<std::vector<uint8_t>> bytes;
    size_t rowBytes = 0;
    // No row has index -1, so by default nothing stops the delivery.
    int stopAtRow = -1;
    int32_t stopStatus = 0;
    bool argumentsRight = true;
};

// Collect follows this without a null check, so a record that names Collect has to be run through
// Deliver.
Delivery* current = nullptr;

// Copies rowBytes bytes, since the callback is told no row length. One wrong call leaves
// argumentsRight false for good. The row is stored before the answer is chosen, so the row that
// stops the delivery is recorded too.
int32_t Collect(uint64_t context, void* target, const uint8_t* row, uint32_t flags, uint32_t index, uint32_t rowCount,
                uint64_t user) {
    Delivery& delivery = *current;
    delivery.argumentsRight &= context == kContext && user == kUser && rowCount == 1 && target == delivery.target;
    delivery.flags.push_back(flags);
    delivery.rows.push_back(index);
    delivery.bytes.emplace_back(row, row + delivery.rowBytes);
    return int(index) == delivery.stopAtRow ? delivery.stopStatus : 1;
}

// A drawing whose left half is a red rectangle: extent (0, 0)-(100, 100).
struct HalfRed {
    VectorHandle drawing;
    // Uses EXPECT because gtest's ASSERT returns from the function on failure, which a constructor
    // does not allow.
    HalfRed(bool empty = false) {
        std::memset(&drawing, 0, sizeof(drawing));
        EXPECT_EQ(TraceryInit(&drawing), 1);
        if (!empty) {
            RectObject rect;
            std::memset(&rect, 0, sizeof(rect));
            TraceryInitObject(&rect);
            rect.header.size = sizeof(rect);
            rect.header.kind = RectObjectKind;
            rect.first.x = 0, rect.first.y = 0;
            rect.opposite.x = 50, rect.opposite.y = 100;
            rect.pen.size = sizeof(VectorPen);
            rect.pen.style = TRACERY_PEN_NULL;
            rect.brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
            rect.brush.plain.color = kRed;
            EXPECT_EQ(TraceryAddObject(&drawing, nullptr, RectObjectKind, &rect, nullptr), 1);
        }
        EXPECT_EQ(TraceryFinishDrawing(&drawing, nullptr), 1);
        // Set after finishing, so that this is the extent DeliverRaster is given. It is twice as
        // wide as the rectangle, which leaves the right half blank.
        drawing.extentMin = VectorPoint{0, 0, 0, 0};
        drawing.extentMax = VectorPoint{100, 100, 0, 0};
    }
    ~HalfRed() { TraceryFree(&drawing); }
};

struct Target {
    BitmapHandle bitmap;
    explicit Target(int bits) {
        std::memset(&bitmap, 0, sizeof(bitmap));
        EXPECT_EQ(BasaltInitBitmap(&bitmap, 284, 1, 1, bits), 1);
    }
    ~Target() { BasaltFreeBitmap(&bitmap); }
};

FilterLoadRecord Record(Target& target, int width, int height, ResolutionRecord* resolution) {
    FilterLoadRecord record{};
    record.target = &target.bitmap;
    record.lineCallback = Collect;
    record.callbackContext = kContext;
    record.callbackUser = kUser;
    record.rasterWidth = width;
    record.rasterHeight = height;
    record.resolution = resolution;
    return record;
}

int32_t Deliver(FilterLoadRecord& record, VectorHandle* drawing, Delivery& delivery) {
    delivery.target = record.target;
    const auto* target = static_cast<const BitmapHandle*>(record.target);
    // Rows are padded to whole groups of 4 bytes: 19 pixels of 24 bits are 456 bits, which round
    // up to 15 groups or 60 bytes.
    delivery.rowBytes = (size_t(record.rasterWidth) * target->bitsPerPixel + 31) / 32 * 4;
    current = &delivery;
    int32_t status = DeliverRaster(&record, drawing);
    current = nullptr;
    return status;
}

}  // namespace

TEST(DeliverRaster, FlagsMarkTheFirstAndLastRows) {
    struct Case {
        int height;
        std::vector<uint32_t> flags;
    };
    // Every row carries 3; the first adds 4 and the last adds 8. A single row is both, so it gets
    // 3 + 4 + 8 = 15.
    const Case cases[] = {{3, {7, 3, 11}}, {1, {15}}, {4, {7, 3, 3, 11}}};
    for (const Case& c : cases) {
        HalfRed drawing;
        Target target(24);
        // The two axes differ so that a swap would show.
        ResolutionRecord resolution{{}, 150, 72};
        FilterLoadRecord record = Record(target, 10, c.height, &resolution);
        Delivery delivery;
        ASSERT_EQ(Deliver(record, &drawing.drawing, delivery), 1);
        EXPECT_EQ(delivery.flags, c.flags) << c.height << " rows";
        EXPECT_TRUE(delivery.argumentsRight);
        for (size_t i = 0; i < delivery.rows.size(); ++i) EXPECT_EQ(delivery.rows[i], i);
        EXPECT_EQ(target.bitmap.xResolution, 150u);
        EXPECT_EQ(target.bitmap.yResolution, 72u);
    }
}

TEST(DeliverRaster, ACallbackFailureStopsTheRowsAndIsTheAnswer) {
    HalfRed drawing;
    Target target(24);
    ResolutionRecord resolution{{}, 96, 96};
    FilterLoadRecord record = Record(target, 8, 10, &resolution);
    // An answer of 0 counts as a failure just as -13 does, and either comes back as
    // DeliverRaster's own result. Stopping at row 5 leaves six recorded rows.
    for (int32_t answer : {0, -13}) {
        Delivery delivery;
        delivery.stopAtRow = 5;
        delivery.stopStatus = answer;
        EXPECT_EQ(Deliver(record, &drawing.drawing, delivery), answer);
        EXPECT_EQ(delivery.rows, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    }
}

TEST(DeliverRaster, RowsHoldThePaintedDrawingOnWhite) {
    for (bool empty : {false, true}) {
        HalfRed drawing(empty);
        Target target(24);
        ResolutionRecord resolution{{}, 96, 96};
        // 19 pixels: rows of 57 bytes padded to 60.
        FilterLoadRecord record = Record(target, 19, 19, &resolution);
        Delivery delivery;
        ASSERT_EQ(Deliver(record, &drawing.drawing, delivery), 1);
        ASSERT_EQ(delivery.bytes.size(), 19u);
        for (const std::vector<uint8_t>& row : delivery.bytes) {
            // B, G, R: red on the left unless the drawing is empty, white on
            // the right, and the padding zero.
            EXPECT_EQ(row[3 * 2 + 0], empty ? 255 : 0);
            EXPECT_EQ(row[3 * 2 + 2], 255);
            EXPECT_EQ(row[3 * 17 + 0], 255);
            EXPECT_EQ(row[3 * 18 + 1], 255);
            // Pixel 18 ends at byte 56, so 57 and 59 are the first and last bytes of padding.
            EXPECT_EQ(row[57], 0);
            EXPECT_EQ(row[59], 0);
        }
    }
}

TEST(DeliverRaster, PaintsTheExtentTheLoadLeftOrTheOneTheViewFinds) {
    // In a 40 x 20 raster: widened to (-100, 0)-(100, 100), the red
    // rectangle covers pixels 20 to 30; never closed, the drawing's extent is
    // the rectangle itself, fitted to the height and centred: pixels 15 to 25.
    for (bool widened : {true, false}) {
        HalfRed drawing;
        if (widened) drawing.drawing.extentMin.x = -100;
        else drawing.drawing.extentMin = drawing.drawing.extentMax = VectorPoint{0, 0, 0, 0};
        Target target(24);
        ResolutionRecord resolution{{}, 96, 96};
        FilterLoadRecord record = Record(target, 40, 20, &resolution);
        Delivery delivery;
        ASSERT_EQ(Deliver(record, &drawing.drawing, delivery), 1);
        const std::vector<uint8_t>& row = delivery.bytes[10];
        auto red = [&](int x) { return row[3 * x] == 0; };  // no blue: red
        // Pixel 21 lies in both ranges and shows that the rectangle was painted at all; 16 lies
        // only in 15 to 25 and 27 only in 20 to 30, so these two tell which extent was used.
        EXPECT_TRUE(red(21)) << widened;
        EXPECT_EQ(red(16), !widened) << widened;
        EXPECT_EQ(red(27), widened) << widened;
    }
}

TEST(DeliverRaster, IndexedTargetsGetConvertedRowsAndTheConversionPalette) {
    for (int bits : {1, 4, 8}) {
        HalfRed drawing;
        Target target(bits);
        ResolutionRecord resolution{{}, 96, 96};
        FilterLoadRecord record = Record(target, 16, 16, &resolution);
        Delivery delivery;
        ASSERT_EQ(Deliver(record, &drawing.drawing, delivery), 1) << bits;
        ASSERT_GT(target.bitmap.paletteCount, 0u) << bits;
        ASSERT_LE(target.bitmap.paletteCount, 1u << bits) << bits;
        const std::vector<uint8_t>& row = delivery.bytes[8];
        EXPECT_EQ(row.size(), size_t((16 * bits + 31) / 32 * 4)) << bits;
        // Unpacks a palette index, the leftmost pixel being in the highest bits. At 4 bits, pixel
        // 13 is in byte 6 with a shift of (2 - 1 - 1) * 4 = 0, the low half; at 1 bit, pixel 2 is
        // in byte 0 with a shift of 5.
        auto index = [&](int x) {
            const int perByte = 8 / bits;
            return (row[x / perByte] >> ((perByte - 1 - x % perByte) * bits)) & ((1 << bits) - 1);
        };
        const BasaltRgbQuad left = target.bitmap.palette[index(2)];
        const BasaltRgbQuad right = target.bitmap.palette[index(13)];
        EXPECT_EQ(right.red, 255) << bits;
        EXPECT_EQ(right.blue, 255) << bits;
        if (bits > 1) {  // two colours of black and white cannot show red
            EXPECT_GT(left.red, 128) << bits;
            EXPECT_LT(left.blue, 128) << bits;
        }
    }
}

TEST(DeliverRaster, MissingPiecesAndBadSizesAreRefused) {
    HalfRed drawing;
    Target target(24);
    ResolutionRecord resolution{{}, 96, 96};
    FilterLoadRecord record = Record(target, 0, 10, &resolution);
    Delivery delivery;
    // A width of 0 has to be turned down before any row is sent.
    EXPECT_LT(Deliver(record, &drawing.drawing, delivery), 0);
    EXPECT_TRUE(delivery.rows.empty());
    record = Record(target, 10, 10, &resolution);
    record.lineCallback = nullptr;
    // Called without Deliver, which reads the record to work out the row size and so cannot be
    // given a null one.
    EXPECT_EQ(DeliverRaster(&record, &drawing.drawing), StatusMissingArgument);
    EXPECT_EQ(DeliverRaster(nullptr, &drawing.drawing), StatusMissingArgument);
}

TEST(DeliverRaster, EveryFailedAllocationAnswersMinusOneAndLeavesNothing) {
    // The 8-bit target adds the depth conversion and its palette to what is swept.
    for (int bits : {24, 8}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        HalfRed drawing;
        Target target(bits);
        ResolutionRecord resolution{{}, 96, 96};
        FilterLoadRecord record = Record(target, 12, 6, &resolution);
        Delivery delivery;
        svgflt_test::AllocationSweep sweep;
        // Attempts share one Delivery, so it is emptied first; rows kept from an earlier attempt
        // would fail the check.
        sweep.setUp = [&] { delivery = Delivery{}; };
        sweep.call = [&] { return Deliver(record, &drawing.drawing, delivery); };
        // No row reaches the host, and the target's palette is replaced,
        // not added to (the sweep counts the blocks).
        sweep.check = [&](size_t, int32_t) { EXPECT_TRUE(delivery.rows.empty()); };
        svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
    }
}
