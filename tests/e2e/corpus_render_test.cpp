// Every document of the shared corpus, and of the sample of it kept with the
// tests, goes through the whole chain a host uses to show a file, with the
// command's image codecs: it either paints every row or fails with a load
// status, and leaves nothing allocated. Most documents must come out as
// drawings with objects that leave ink on the raster, as their reference
// pictures do.
#include "decoded_image.h"
#include "image_codecs.h"
#include "test_support.h"

#include "basalt.h"
#include "svgflt/svgflt.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 48;
constexpr uint32_t kHeight = 40;
constexpr uint32_t kBytesPerPixel = 3;

// Of the documents whose reference shows something, 642 of 754 are drawn
// today (11 of the 12 of the sample kept with the tests); the others are the malformed ones a strict load refuses (an empty
// drawing, or no description at all). A share well below that means the
// chain lost documents it used to draw.
constexpr size_t kMinimumDrawnPercent = 80;

struct Rows {
    uint32_t delivered = 0;
    std::vector<uint8_t> first;  // the first pixel delivered
    bool inked = false;          // some pixel differs from the first
};

int32_t CountRow(uint64_t, void*, const uint8_t* row, uint32_t, uint32_t, uint32_t, uint64_t user) {
    auto* rows = reinterpret_cast<Rows*>(user);
    if (rows->first.empty()) rows->first.assign(row, row + kBytesPerPixel);
    for (uint32_t x = 0; x < kWidth && !rows->inked; ++x)
        rows->inked = std::memcmp(row + x * kBytesPerPixel, rows->first.data(), kBytesPerPixel) != 0;
    ++rows->delivered;
    return StatusSuccess;
}

int32_t CountObject(VectorHandle*, const ObjectRef*, void* user) {
    ++*static_cast<size_t*>(user);
    return StatusSuccess;
}

struct Painting {
    int32_t status = 0;
    size_t objects = 0;  // in the drawing fltInfo parsed
    Rows rows;
};

// fltInfo with a data slot, then fltLoad painting the cached drawing, as the
// render command does; the status is the first other than 1.
Painting PaintDocument(const std::string& path) {
    Painting painting;
    std::u16string name = svgflt_test::Utf16(path);
    BasaltFile file = BasaltOpenFile(name.c_str(), BASALT_O_BINARY, BASALT_S_IREAD);
    if (file == -1) {
        painting.status = StatusFileRead;
        return painting;
    }
    ResolutionRecord resolution{};
    FileInfoRecord info{};
    info.size = sizeof info;
    FilterDataSlot slot{};
    FilterInfoRecord record{};
    record.file = file;
    record.fileInfo = &info;
    record.dataSlot = &slot;
    record.resolution = &resolution;
    record.loadImageFromMemory = svgflt_host::LoadImageFromMemory;
    record.loadImageFromFile = svgflt_host::LoadImageFromFile;
    painting.status = fltInfo(&record);
    BasaltCloseFile(file);
    if (painting.status != StatusSuccess) return painting;

    auto* data = static_cast<FilterData*>(slot.filterData);
    TraceryEnumObjects(static_cast<VectorHandle*>(data->drawing), CountObject, &painting.objects, 0);
    BitmapHandle target{};
    painting.status = BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, kWidth, kHeight, kBytesPerPixel * 8);
    if (painting.status == StatusSuccess) {
        FilterLoadRecord load{};
        load.fileName = name.c_str();
        load.target = &target;
        load.lineCallback = CountRow;
        load.callbackUser = reinterpret_cast<uint64_t>(&painting.rows);
        load.rasterWidth = kWidth;
        load.rasterHeight = kHeight;
        load.dataSlot = &slot;
        load.resolution = &resolution;
        painting.status = fltLoad(&load);
    }
    fltFreeData(data, 0);
    BasaltFreeBitmap(&target);
    return painting;
}

// Whether the reference picture beside the document shows anything: some
// pixel not fully transparent (or, without transparency, not white).
bool ReferenceShowsSomething(const std::string& document) {
    const svgflt_test::DecodedImage reference =
        svgflt_test::DecodedImage::FromFile(document.substr(0, document.size() - 4) + ".png");
    if (!reference.ok) return false;
    for (uint32_t y = 0; y < reference.bitmap.height; ++y) {
        for (uint32_t x = 0; x < reference.bitmap.width; ++x) {
            const uint8_t* pixel = reference.Pixel(x, y);
            if (reference.pixelBytes() == 4 ? pixel[3] != 0 : (pixel[0] & pixel[1] & pixel[2]) != 0xFF) return true;
        }
    }
    return false;
}

void ExpectDocumentsPaintOrLoadWithAStatus(const std::vector<std::string>& files) {
    // What fltInfo describes it paints; a document it cannot describe names
    // a file or format fault. Painting itself never fails.
    const std::set<int32_t> describeFailures = {StatusFileRead, StatusBadFormat};
    size_t painted = 0;
    size_t withReference = 0;
    size_t drawn = 0;  // of those with a reference that shows something
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const Painting painting = PaintDocument(path);
        if (painting.status == StatusSuccess) {
            EXPECT_EQ(painting.rows.delivered, kHeight);
            ++painted;
        } else {
            EXPECT_TRUE(describeFailures.count(painting.status)) << "status " << painting.status;
        }
        if (!ReferenceShowsSomething(path)) continue;
        ++withReference;
        if (painting.status == StatusSuccess && painting.objects > 0 && painting.rows.inked) ++drawn;
        else if (std::getenv("SVGFLT_CORPUS_REPORT"))
            std::printf("not drawn: %s (status %d, %zu objects, %s)\n", path.c_str(), painting.status,
                        painting.objects, painting.rows.inked ? "ink" : "no ink");
    }
    std::printf("%zu documents, %zu painted; %zu with a reference that shows something, %zu of them "
                "drawn with objects and ink\n",
                files.size(), painted, withReference, drawn);
    // Most of the corpus is painted; the rest begins with a comment.
    EXPECT_GT(painted, files.size() * 9 / 10);
    // The references are the corpus's own pictures; nearly all show something.
    EXPECT_GT(withReference, files.size() * 9 / 10);
    EXPECT_GE(drawn * 100, withReference * kMinimumDrawnPercent)
        << drawn << " of " << withReference << " documents were drawn with objects that leave ink";
}

TEST(CorpusRender, EveryDocumentPaintsOrLoadsWithAStatus) {
    const std::vector<std::string> files = svgflt_test::CorpusDocuments();
    ASSERT_FALSE(files.empty()) << svgflt_test::CorpusMissing();
    ExpectDocumentsPaintOrLoadWithAStatus(files);
}

// The same on the sample of the corpus kept with the tests.
TEST(SampleRender, EveryDocumentPaintsOrLoadsWithAStatus) {
    const std::vector<std::string> files = svgflt_test::SvgDocuments(svgflt_test::TestData("fixtures/corpus-sample"));
    ASSERT_EQ(files.size(), 12u);
    ExpectDocumentsPaintOrLoadWithAStatus(files);
}

}  // namespace
