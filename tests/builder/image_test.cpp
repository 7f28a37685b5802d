// Images: embedded data through the host's memory loader, linked files
// through its file loader, and what a missing file or a failing loader does.
#include "builder_fixture.h"
#include "model/options.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Decodes nothing: the first byte of the data says the depth of a 2 x 1
// bitmap, and "x" makes the loader fail.
int32_t TestMemoryLoader(const uint8_t* bytes, void* bitmap, uint32_t, uint32_t, uint32_t, uint32_t count, uint32_t,
                         uint32_t) {
    if (count == 0 || bytes[0] == 'x') return -9;
    auto* handle = static_cast<BitmapHandle*>(bitmap);
    const int32_t bits = bytes[0] == '4' ? 32 : 24;
    int32_t status = BasaltInitBitmap(handle, BASALT_BITMAP_SIZE, 2, 1, bits);
    if (status == 1) status = BasaltAllocBitmap(handle, 0);
    return status;
}

int32_t TestFileLoader(const char16_t*, void* bitmap, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    const uint8_t depth = '3';
    return TestMemoryLoader(&depth, bitmap, 0, 0, 0, 1, 0, 0);
}

// base64 of "3" and "4" and "x".
constexpr const char* kData24 = "data:image/png;base64,Mw==";
constexpr const char* kData32 = "data:image/png;base64,NA==";
constexpr const char* kDataBad = "data:image/png;base64,eA==";

std::string Image(const char* href, const char* extra = "") {
    return std::string("<image x='10' y='20' width='30' height='40' xlink:href='") + href + "' " + extra + "/>";
}

TEST(Images, EmbeddedDataBecomesARasterOverTheRectangle) {
    FilterLoadRecord load{};
    load.loadImageFromMemory = TestMemoryLoader;
    ConvertedDocument doc(Svg(Image(kData24)), HostRecordPair{nullptr, &load});
    ASSERT_EQ(doc.status, 1);
    ASSERT_EQ(doc.objects.size(), 1u);
    const DrawnObject& o = doc.objects[0];
    EXPECT_EQ(o.kind, RasterObjectKind);
    EXPECT_NEAR(o.points[0].x, 10, 1e-9);
    EXPECT_NEAR(o.points[0].y, -20, 1e-9);
    EXPECT_NEAR(o.points[1].x, 40, 1e-9);
    EXPECT_NEAR(o.points[1].y, -60, 1e-9);
    EXPECT_EQ(o.flags, 0u);

    // 32 bits give flags 32, even where the element is not shown.
    ConvertedDocument deep(Svg(Image(kData32, "visibility='hidden'")), HostRecordPair{nullptr, &load});
    ASSERT_EQ(deep.objects.size(), 1u);
    EXPECT_EQ(deep.objects[0].flags, TRACERY_FLAG_RASTER_32);
}

TEST(Images, FailuresOfLinkedAndEmbeddedImages) {
    FilterInfoRecord info{};
    info.loadImageFromMemory = TestMemoryLoader;
    info.loadImageFromFile = TestFileLoader;
    // A data URI the loader refuses ends the conversion with its status.
    ConvertedDocument bad(Svg(Image(kDataBad)), HostRecordPair{&info, nullptr});
    EXPECT_EQ(bad.status, -9);
    // A linked file that does not exist makes nothing and is no error.
    ConvertedDocument missing(Svg(Image("/nonexistent/picture.png")), HostRecordPair{&info, nullptr});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.objects.empty());
    // A linked file that exists goes to the file loader; without one (a
    // load record) it is skipped.
    const std::string path = ::testing::TempDir() + "builder_image_test.png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not really", file);
    std::fclose(file);
    // A document read from no file has no folder of its own, so only a host
    // that allows any path lets it reach a file.
    ConvertedDocument confined(Svg(Image(path.c_str())), HostRecordPair{&info, nullptr});
    EXPECT_TRUE(confined.objects.empty());
    static LoadOptions anyPath;
    anyPath.linkedFiles = LinkedFiles::kAnyPath;
    ConvertedDocument linked(Svg(Image(path.c_str(), "transform='rotate(30)'")), HostRecordPair{&info, nullptr},
                             [](ParseContext* context) { context->options = &anyPath; });
    EXPECT_EQ(linked.status, 1);
    EXPECT_EQ(linked.objects.size(), 1u);
    FilterLoadRecord load{};
    load.loadImageFromMemory = TestMemoryLoader;
    ConvertedDocument noFileLoader(Svg(Image(path.c_str())), HostRecordPair{nullptr, &load});
    EXPECT_TRUE(noFileLoader.objects.empty());
    std::remove(path.c_str());
}

}  // namespace
