// Every document of the shared corpus goes through the whole chain a host
// uses to show a file, with the command's image codecs: it either paints
// every row or fails with a load status, and leaves nothing allocated.
#include "image_codecs.h"
#include "test_support.h"

#include "basalt.h"
#include "svgflt/svgflt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

struct Rows {
    uint32_t delivered = 0;
};

int32_t CountRow(uint64_t, void*, const uint8_t*, uint32_t, uint32_t, uint32_t, uint64_t user) {
    ++reinterpret_cast<Rows*>(user)->delivered;
    return StatusSuccess;
}

// fltInfo with a data slot, then fltLoad painting the cached drawing, as the
// render command does; answers the first status other than 1.
int32_t PaintDocument(const std::string& path, uint32_t* rows) {
    std::u16string name = svgflt_test::Utf16(path);
    BasaltFile file = BasaltOpenFile(name.c_str(), BASALT_O_BINARY, BASALT_S_IREAD);
    if (file == -1) return StatusFileRead;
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
    int32_t status = fltInfo(&record);
    BasaltCloseFile(file);
    if (status != StatusSuccess) return status;

    BitmapHandle target{};
    Rows counted;
    status = BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, 48, 40, 24);
    if (status == StatusSuccess) {
        FilterLoadRecord load{};
        load.fileName = name.c_str();
        load.target = &target;
        load.lineCallback = CountRow;
        load.callbackUser = reinterpret_cast<uint64_t>(&counted);
        load.rasterWidth = 48;
        load.rasterHeight = 40;
        load.dataSlot = &slot;
        load.resolution = &resolution;
        status = fltLoad(&load);
    }
    fltFreeData(static_cast<FilterData*>(slot.filterData), 0);
    BasaltFreeBitmap(&target);
    *rows = counted.delivered;
    return status;
}

TEST(CorpusRender, EveryDocumentPaintsOrLoadsWithAStatus) {
    const std::filesystem::path root = std::filesystem::path(SVGFLT_SHARED_DIR) / "corpus";
    std::vector<std::string> files;
    if (std::filesystem::is_directory(root)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().extension() == ".svg") files.push_back(entry.path().string());
    }
    if (files.empty()) GTEST_SKIP() << "no corpus beside the repository";
    std::sort(files.begin(), files.end());

    // What fltInfo describes it paints; a document it cannot describe names
    // a file or format fault. Painting itself never fails.
    const std::set<int32_t> describeFailures = {StatusFileRead, StatusBadFormat};
    size_t painted = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        uint32_t rows = 0;
        int32_t status = PaintDocument(path, &rows);
        if (status == StatusSuccess) {
            EXPECT_EQ(rows, 40u);
            ++painted;
        } else {
            EXPECT_TRUE(describeFailures.count(status)) << "status " << status;
        }
    }
    // Most of the corpus is drawn; the rest begins with a comment.
    EXPECT_GT(painted, files.size() * 9 / 10);
}

}  // namespace
