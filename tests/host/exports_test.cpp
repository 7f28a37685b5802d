/*
 * Drives the filter's exported calls as a host would, through the records a host fills in. The
 * info tests check the described size, the fallback when sizes are unusable, and who owns the
 * drawing left in a data slot; the load and save tests check the refusals, the caller's mode word
 * and the reuse of a cached drawing. The slot links the two halves: fltInfo puts a FilterData
 * there, fltLoad may paint from it, and fltFreeData has to release it afterwards. The last test
 * follows that whole path with the file deleted in between.
 */
#include "svgflt/svgflt.h"

#include "basalt.h"
#include "host/load.h"
#include "test_support.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

const std::string kMinimal = svgflt_test::TestData("fixtures/host/minimal.svg");
const std::string kPlainText = svgflt_test::TestData("fixtures/host/plain.txt");

BasaltFile OpenForReading(const std::string& path) {
    std::u16string name = svgflt_test::Utf16(path);
    return BasaltOpenFile(name.c_str(), BASALT_O_BINARY, BASALT_S_IREAD);
}

// An info call on a file, with records the way a host fills them.
struct InfoCall {
    // record points at the members beside it, so an InfoCall must stay where it was built; a copy
    // would still point into the old object.
    FilterInfoRecord record{};
    FileInfoRecord fileInfo{};
    ResolutionRecord resolution{};
    FilterDataSlot slot{};
    BasaltFile file = -1;

    // infoSize is the size the host claims for its record, which lets a test pose as a host with a
    // shorter one.
    explicit InfoCall(const std::string& path, uint32_t infoSize = sizeof(FileInfoRecord)) {
        file = OpenForReading(path);
        fileInfo.size = infoSize;
        // The two resolutions differ so that a mix-up of the axes would show.
        resolution.xResolution = 72;
        resolution.yResolution = 150;
        record.file = file;
        record.fileInfo = &fileInfo;
        record.resolution = &resolution;
    }
    // Closes the file only. What a call leaves in the data slot has to be given to fltFreeData by
    // the test.
    ~InfoCall() {
        if (file != -1) BasaltCloseFile(file);
    }
    int32_t Run() { return fltInfo(&record); }
};

TEST(FltInfo, DescribesARecognisedDocumentWithTheGivenSize) {
    InfoCall call(kMinimal, SVGFLT_FILE_INFO_EXTENDED_SIZE - 1);
    // Neither a zero width nor a negative height is usable, so the answer is 640 by 480 at 24
    // bits: 640 * 3 = 1920 bytes a row, and 1920 * 480 = 921600.
    call.record.width = 0;
    call.record.height = -5;
    call.record.sizeMode = 1;
    ASSERT_EQ(call.Run(), StatusSuccess);
    const FileInfoRecord& info = call.fileInfo;
    EXPECT_EQ(info.format, 247u);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.bitsPerPixel, 24);
    // The braces make a copy, because the EXPECT macros bind their arguments to references and the
    // field may be unaligned.
    EXPECT_EQ(uint64_t{info.imageSize}, 921600u);
    EXPECT_EQ(info.documentKind, 4u);
    EXPECT_EQ(info.pageCount, 1u);
    EXPECT_EQ(info.xResolution, 72u);
    EXPECT_EQ(info.yResolution, 150u);
    // A record of 2279 bytes is not extended.
    EXPECT_EQ(info.extentValid, 0u);
    EXPECT_EQ(info.extentEnd, 0);
}

TEST(FltInfo, ImageSizePadsRowsToFourBytes) {
    struct SizeCase {
        int32_t width, height, bits;
        uint64_t imageSize;
    };
    // A row is rounded up to whole bytes and then to four. 641 pixels of 24 bits take 1923 bytes,
    // padded to 1924; 33 pixels of one bit take 5, padded to 8; 5 pixels of 32 bits take 20 and
    // need no padding.
    const SizeCase cases[] = {
        {641, 480, 24, 1924ull * 480},
        {640, 480, 24, 921600},
        {3, 2, 1, 4ull * 2},
        {33, 1, 1, 8},
        {5, 5, 32, 100},
        {1, 1, 8, 4},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.width);
        InfoCall call(kMinimal);
        call.record.extWidth = c.width;
        call.record.extHeight = c.height;
        call.record.extBits = c.bits;
        call.record.extSizeMode = 1;
        ASSERT_EQ(call.Run(), StatusSuccess);
        EXPECT_EQ(call.fileInfo.width, c.width);
        EXPECT_EQ(call.fileInfo.bitsPerPixel, c.bits);
        EXPECT_EQ(uint64_t{call.fileInfo.imageSize}, c.imageSize);
    }
}

// Both sets of size fields are filled with usable values, so 300 by 200 in the answer can only
// come from the extended set.
TEST(FltInfo, ExtendedRecordReplacesTheSizeFields) {
    InfoCall call(kMinimal);
    call.record.width = 10;
    call.record.height = 10;
    call.record.sizeMode = 1;
    call.record.extWidth = 300;
    call.record.extHeight = 200;
    call.record.extBits = 32;
    call.record.extSizeMode = 1;
    ASSERT_EQ(call.Run(), StatusSuccess);
    EXPECT_EQ(call.fileInfo.width, 300);
    EXPECT_EQ(call.fileInfo.height, 200);
    EXPECT_EQ(call.fileInfo.bitsPerPixel, 32);
    EXPECT_EQ(call.fileInfo.extentValid, 1u);
    EXPECT_EQ(call.fileInfo.coordinateBits, 64u);
    EXPECT_EQ(call.fileInfo.extentEnd, -1);
}

TEST(FltInfo, RefusesWhatIsNotSvgAndNullRecords) {
    InfoCall call(kPlainText);
    EXPECT_EQ(call.Run(), StatusBadFormat);
    // The record started out zeroed, so a format of 0 shows that a refused file was not described.
    EXPECT_EQ(call.fileInfo.format, 0u);
    EXPECT_EQ(fltInfo(nullptr), StatusMissingArgument);
}

// With no drawing given, the filter makes its own and marks it as owned. The fields must be read
// before the call with flag 0, which is the one that releases the data.
TEST(FltInfo, DataSlotKeepsTheDrawingUntilFreed) {
    InfoCall call(kMinimal);
    call.record.dataSlot = &call.slot;
    ASSERT_EQ(call.Run(), StatusSuccess);
    auto* data = static_cast<FilterData*>(call.slot.filterData);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->drawing, nullptr);
    EXPECT_EQ(data->ownsDrawing, 1u);
    EXPECT_EQ(uint64_t{static_cast<VectorHandle*>(data->drawing)->modeWord}, uint64_t{0x2002});
    // A non-zero flag releases nothing.
    EXPECT_EQ(fltFreeData(data, 1), StatusSuccess);
    EXPECT_EQ(fltFreeData(data, 0), StatusSuccess);
    EXPECT_EQ(fltFreeData(nullptr, 0), StatusSuccess);
}

TEST(FltInfo, CallersDrawingIsUsedAndNeverReleased) {
    VectorHandle drawing{};
    ASSERT_EQ(TraceryInit(&drawing), StatusSuccess);
    {
        InfoCall call(kMinimal);
        call.record.drawing = &drawing;
        call.record.dataSlot = &call.slot;
        ASSERT_EQ(call.Run(), StatusSuccess);
        auto* data = static_cast<FilterData*>(call.slot.filterData);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->drawing, &drawing);
        EXPECT_EQ(data->ownsDrawing, 0u);
        // Frees the filter's data but must leave the drawing alone, since ownsDrawing is 0; the
        // test frees it itself below.
        EXPECT_EQ(fltFreeData(data, 0), StatusSuccess);
    }
    EXPECT_EQ(TraceryFree(&drawing), StatusSuccess);
}

TEST(FltInfo, EveryAllocationFailureIsAnsweredAndReleased) {
    std::optional<InfoCall> call;
    svgflt_test::AllocationSweep sweep;
    // Each attempt needs a new call, with the file freshly opened and an empty slot. emplace
    // builds it in place, which keeps its inner pointers right.
    sweep.setUp = [&] {
        call.emplace(kMinimal);
        call->record.dataSlot = &call->slot;
    };
    sweep.call = [&] { return call->Run(); };
    // A document that cannot be parsed is still described, at the default size.
    sweep.answers = {StatusSuccess, StatusNoMemory};
    sweep.check = [&](size_t, int32_t status) {
        // A failed call must leave the slot empty, so that the host has nothing to release and
        // cleanUp passes only a null pointer.
        if (status != StatusSuccess) {
            EXPECT_EQ(call->slot.filterData, nullptr);
        }
    };
    sweep.cleanUp = [&] {
        // The slot lives inside call, so its data has to be freed before reset destroys it.
        fltFreeData(static_cast<FilterData*>(call->slot.filterData), 0);
        call.reset();
    };
    svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
}

TEST(WidenExtent, GrowsHalfAPercentOnEverySide) {
    VectorHandle drawing{};
    drawing.extentMin = VectorPoint{0, 0, 0, 7};
    drawing.extentMax = VectorPoint{100, 200, 0, 9};
    // Half a percent of each axis's own length is added on both sides: 100 gives 0.5 and 200 gives
    // 1. The differing spare values 7 and 9 show that nothing else in the points is touched.
    WidenExtent(&drawing);
    // Copies: the packed record's fields are not aligned for references.
    const VectorPoint min = drawing.extentMin;
    const VectorPoint max = drawing.extentMax;
    EXPECT_DOUBLE_EQ(double{min.x}, -0.5);
    EXPECT_DOUBLE_EQ(double{min.y}, -1.0);
    EXPECT_DOUBLE_EQ(double{max.x}, 100.5);
    EXPECT_DOUBLE_EQ(double{max.y}, 201.0);
    EXPECT_EQ(uint32_t{min.spare}, 7u);
    EXPECT_EQ(uint32_t{max.spare}, 9u);
}

// The mode is judged first: 2 is refused although the rest of the record is empty as well. Mode 1
// then lacks its drawing, and mode 0 gets as far as opening the file.
TEST(FltLoad, RefusesBadRecords) {
    EXPECT_EQ(fltLoad(nullptr), StatusMissingArgument);
    FilterLoadRecord record{};
    record.loadMode = 2;
    EXPECT_EQ(fltLoad(&record), StatusBadFormat);
    record.loadMode = 1;
    EXPECT_EQ(fltLoad(&record), StatusMissingArgument);
    record.loadMode = 0;
    std::u16string missing = svgflt_test::Utf16("/nonexistent/svgflt/none.svg");
    record.fileName = missing.c_str();
    EXPECT_EQ(fltLoad(&record), StatusFileRead);
}

TEST(FltLoad, LoadsWithoutATargetAndRestoresTheModeWord) {
    std::u16string name = svgflt_test::Utf16(kMinimal);
    FilterLoadRecord record{};
    record.fileName = name.c_str();
    EXPECT_EQ(fltLoad(&record), StatusSuccess);

    VectorHandle drawing{};
    // An arbitrary value, set before TraceryInit, that must come through both loads, the one that
    // succeeds and the one that fails.
    drawing.modeWord = 77;
    ASSERT_EQ(TraceryInit(&drawing), StatusSuccess);
    record.loadMode = 1;
    record.drawing = &drawing;
    EXPECT_EQ(fltLoad(&record), StatusSuccess);
    EXPECT_EQ(uint64_t{drawing.modeWord}, 77u);
    std::u16string text = svgflt_test::Utf16(kPlainText);
    record.fileName = text.c_str();
    EXPECT_EQ(fltLoad(&record), StatusBadFormat);
    EXPECT_EQ(uint64_t{drawing.modeWord}, 77u);
    TraceryFree(&drawing);
}

// The cached drawing counts only when it is the very one the caller passes. The first load finds
// the same pointer in both places; the second finds another one and goes to the file.
TEST(FltLoad, CachedDrawingOfTheCallerIsNotLoadedAgain) {
    VectorHandle drawing{};
    ASSERT_EQ(TraceryInit(&drawing), StatusSuccess);
    FilterData data{};
    data.drawing = &drawing;
    FilterDataSlot slot{};
    slot.filterData = &data;
    FilterLoadRecord record{};
    record.loadMode = 1;
    record.drawing = &drawing;
    record.dataSlot = &slot;
    // No file name: answering 1 shows the file was not opened.
    EXPECT_EQ(fltLoad(&record), StatusSuccess);

    // A cached drawing the filter made for itself does not hold the caller's
    // document: the call loads the file, here a missing one.
    VectorHandle own{};
    ASSERT_EQ(TraceryInit(&own), StatusSuccess);
    data.drawing = &own;
    std::u16string missing = svgflt_test::Utf16("/nonexistent/svgflt/none.svg");
    record.fileName = missing.c_str();
    EXPECT_EQ(fltLoad(&record), StatusFileRead);
    TraceryFree(&own);
    TraceryFree(&drawing);
}

// As with loading, the kind is judged before the missing fields: 0 is refused as a bad format,
// while 1 is accepted and the empty record is what fails.
TEST(FltSave, RefusesBadRecords) {
    EXPECT_EQ(fltSave(nullptr), StatusMissingArgument);
    FilterSaveRecord record{};
    record.kind = 0;
    EXPECT_EQ(fltSave(&record), StatusBadFormat);
    record.kind = 1;
    EXPECT_EQ(fltSave(&record), StatusMissingArgument);
}

}  // namespace

namespace {

// Gathers what the row callback sees, so the test can judge the painting after the load has
// returned.
struct RowSink {
    uint32_t rows = 0;
    uint32_t lastFlags = 0;
    uint32_t middlePixel = 0;  // of the first row
};

// Gets the sink's address back from the integer user value, so the sink must outlive the load.
int32_t CollectRow(uint64_t, void*, const uint8_t* row, uint32_t flags, uint32_t index, uint32_t, uint64_t user) {
    auto* sink = reinterpret_cast<RowSink*>(user);
    // At three bytes a pixel, bytes 12 to 14 are pixel 4 of the 8 in a row, just right of the
    // centre.
    if (index == 0) sink->middlePixel = static_cast<uint32_t>(row[12] | (row[13] << 8) | (row[14] << 16));
    ++sink->rows;
    sink->lastFlags = flags;
    return StatusSuccess;
}

TEST(FltLoad, CachedDrawingIsPaintedWithoutTheFile) {
    // The document lives in a copy that is deleted between info and load.
    std::string copy = "/tmp/svgflt-cached-" + std::to_string(::getpid()) + ".svg";
    {
        std::string text = svgflt_test::ReadFile(kMinimal);
        FILE* out = std::fopen(copy.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    // Declared outside the block because it has to outlive the InfoCall, whose end closes the file
    // before it is removed.
    FilterDataSlot slot{};
    {
        InfoCall call(copy);
        call.record.dataSlot = &slot;
        ASSERT_EQ(call.Run(), StatusSuccess);
    }
    std::remove(copy.c_str());

    BitmapHandle target{};
    ASSERT_EQ(BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, 8, 4, 24), StatusSuccess);
    ResolutionRecord resolution{};
    RowSink sink;
    std::u16string name = svgflt_test::Utf16(copy);
    FilterLoadRecord record{};
    // The name now leads nowhere, so a load that went to the file would fail instead of painting.
    record.fileName = name.c_str();
    record.target = &target;
    record.lineCallback = CollectRow;
    record.callbackUser = reinterpret_cast<uint64_t>(&sink);
    record.rasterWidth = 8;
    record.rasterHeight = 4;
    record.dataSlot = &slot;
    record.resolution = &resolution;
    EXPECT_EQ(fltLoad(&record), StatusSuccess);
    EXPECT_EQ(sink.rows, 4u);
    EXPECT_EQ(sink.lastFlags, 3u | 8u);
    // The document's only object, a black square, is its extent: the view
    // centres it, so the middle of the first row is black.
    for (int shift : {0, 8, 16}) EXPECT_LT((sink.middlePixel >> shift) & 0xFF, 0x20u);
    // Only now may the cached drawing go, since the load above paints from it.
    fltFreeData(static_cast<FilterData*>(slot.filterData), 0);
    BasaltFreeBitmap(&target);
}

}  // namespace
