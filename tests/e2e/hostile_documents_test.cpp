// Documents written to hurt: links out of their folder or into devices and
// pipes, entities and nesting that multiply, images and sizes far beyond
// what a picture needs. Each is answered at once with the status of the
// limit it meets, through the plug-in and the command's own image loaders.
#include "image_codecs.h"
#include "loading.h"
#include "svg_image.h"
#include "test_support.h"

#include "basalt.h"
#include "svgflt/svgflt.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using svgflt_host::Plugin;

// Hands out the entry points linked into this test binary, so DescribeDocument and LoadStatusOf
// run the same code as the direct fltLoad, fltFreeData and fltSetOptions calls in Load and
// PaintSmall. No library has to be found or opened at run time.
Plugin LinkedPlugin() {
    Plugin plugin;
    plugin.info = fltInfo;
    plugin.load = fltLoad;
    plugin.save = fltSave;
    plugin.freeData = fltFreeData;
    plugin.setOptions = fltSetOptions;
    plugin.getDocumentFrame = fltGetDocumentFrame;
    return plugin;
}

// ---- Small PNG files, made here rather than kept as fixtures ----

uint32_t Crc32(const std::string& bytes) {
    // The register starts as all ones and is inverted at the end, as PNG's CRC demands; without
    // either step a decoder would reject the chunks.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // Subtracting the low bit from zero gives a mask of all ones when that bit is 1 and zero
        // when it is 0, so the polynomial is mixed in exactly when a 1 is shifted out, without a
        // branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, the order PNG and the zlib checksum use: 258 becomes the bytes 0,
// 0, 1, 2. The braces build a string of exactly four characters, so zero bytes are kept.
std::string BigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// The length counts the data alone, while the CRC covers type and data together. Empty data, as in
// IEND, gives a length of 0 and a CRC over the four type letters.
std::string Chunk(const std::string& type, const std::string& data) {
    return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// Image data in one stored (uncompressed) deflate block.
std::string StoredZlib(const std::string& raw) {
    // The two running sums of Adler-32, kept modulo 65521. The first starts at 1, so an empty
    // input has the checksum 1 rather than 0.
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so raw may hold at most 65535 bytes. The 2 x 2 image
    // needs 14: two rows of a filter byte and six colour bytes.
    const auto length = static_cast<uint16_t>(raw.size());
    // Two bytes of zlib header, then the byte that marks a final, stored block.
    std::string out = "\x78\x01\x01";
    // The length goes low byte first, followed by its complement in the same order, unlike the
    // checksum at the end. For 14 bytes that is 0E 00 F1 FF.
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    return out + raw + BigEndian((b << 16) | a);
}

// An RGB PNG whose header states width x height; its pixels are all there
// only when the image is small (a large one is refused before they are read).
std::string Png(uint32_t width, uint32_t height) {
    // Width and height are followed by 8 bits a channel, colour type RGB, and zeros for
    // compression, filter and interlace. The explicit size of 5 matters: without it the string
    // would end at the first zero byte.
    std::string header = BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    std::string rows;
    // The product is taken in 64 bits so that large sizes do not wrap into small ones. A 2 x 2
    // image gives 12 and gets its rows, each a zero filter byte and black pixels; 30000 x 30000
    // gives 2,700,000,000, so its data chunk holds an empty stream.
    if (uint64_t{width} * 3 * height < 1000)
        for (uint32_t y = 0; y < height; ++y) rows += std::string(1 + 3 * width, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", StoredZlib(rows)) +
           Chunk("IEND", "");
}

// Turns three bytes into four characters. Bytes missing from the last group count as zero and show
// as '=': the single byte 'A' (0x41) splits into 16 and 16 and gives "QQ==".
std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char keeps bytes above 127 from being sign-extended over the other
        // bits of the word.
        uint32_t word = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) word |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) word |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[word >> 18 & 63];
        out += kAlphabet[word >> 12 & 63];
        out += i + 1 < bytes.size() ? kAlphabet[word >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[word & 63] : '=';
    }
    return out;
}

// ---- Documents ----

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A failed assertion leaves this function but not its caller, which goes on without the file;
    // the macro also needs the function to return void.
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The parts are pasted in unescaped, so callers must pass well-formed markup. The doctype goes
// between the XML declaration and the root element, the place where entities have to be declared.
std::string Svg(const std::string& body, const std::string& rootAttributes = "width=\"100\" height=\"100\"",
                const std::string& doctype = "") {
    return "<?xml version=\"1.0\"?>\n" + doctype + "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
           rootAttributes + ">" + body + "</svg>";
}

// The reference may be a path or a whole data URI, as long as it has no double quote to end the
// attribute.
std::string Image(const std::string& reference) {
    return "<image x=\"0\" y=\"0\" width=\"10\" height=\"10\" xlink:href=\"" + reference + "\"/>";
}

std::string Repeated(const std::string& text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) out += text;
    return out;
}

// A small file that grows when its entity is expanded: 10000 bytes named 200 times make 2,000,000
// characters, named 5 times 50,000.
std::string EntityInStyle(size_t entityBytes, size_t uses) {
    return Svg("<style type=\"text/css\">" + Repeated("&e;", uses) + "</style>", "width=\"100\" height=\"100\"",
               "<!DOCTYPE svg [<!ENTITY e \"" + std::string(entityBytes, 'a') + "\">]>");
}

// All the opening tags come before the first closing one, so the elements nest to the given depth
// instead of following one another, and each level has text of its own.
std::string NestedTspans(size_t depth) {
    return Svg("<text x=\"1\" y=\"10\">" + Repeated("<tspan>a ", depth) + Repeated("</tspan>", depth) + "</text>");
}

// The opening M is the first point and the loop starts at 1, so the path has exactly the number of
// points asked for. The remainders keep coordinates within 0 to 999 however long the path gets.
std::string ZigzagPath(size_t points) {
    std::string data = "M0 0";
    for (size_t i = 1; i < points; ++i)
        data += " L" + std::to_string(i * 7 % 1000) + " " + std::to_string(i * 13 % 1000);
    return Svg("<path d=\"" + data + "\" fill=\"none\" stroke=\"black\" stroke-width=\"3\" "
               "stroke-linejoin=\"round\"/>");
}

// A scratch tree: root/doc holds the documents and what they may reach,
// root/secret what they may not.
struct Scratch {
    std::string root;
    std::string doc;
    Scratch() {
        // mkdtemp writes the name it chose over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/svgflt-hostile-XXXXXX";
        root = ::mkdtemp(pattern);
        doc = root + "/doc";
        ::mkdir(doc.c_str(), 0700);
        ::mkdir((root + "/secret").c_str(), 0700);
        ::mkdir((doc + "/sub").c_str(), 0700);
        // The forbidden image is as valid as the permitted one, so a raster count of 0 comes from
        // the link being refused and not from a picture that could not be decoded.
        WriteFile(root + "/secret/secret.png", Png(2, 2));
        WriteFile(doc + "/inside.png", Png(2, 2));
        ::mkfifo((doc + "/fifo.png").c_str(), 0600);
        // One link stays inside the folder, one leads out of it.
        ::symlink("inside.png", (doc + "/alias.png").c_str());
        ::symlink("../secret/secret.png", (doc + "/escape.png").c_str());
    }
    // rm removes the symbolic links and the pipe themselves without following or opening them.
    ~Scratch() {
        std::string ignored;
        svgflt_test::RunShell("rm -rf '" + root + "'", &ignored);
    }
};

// The table writes success as 1, so a painted left at 0 cannot be mistaken for a painting that
// succeeded.
struct Answer {
    int32_t status = 0;
    int rasters = 0;       // raster objects in the drawing
    int32_t painted = 0;   // the status of painting it, when it loaded
    std::string stderrText;
};

// Load passes the address of Answer::rasters as user, so the cast here has to match that field's
// type.
int32_t CountRaster(VectorHandle*, const ObjectRef* object, void* user) {
    if (object->kind == RasterObjectKind) ++*static_cast<int*>(user);
    return StatusSuccess;
}

// The target is the BitmapHandle that PaintSmall put in the load record; the row's size is taken
// from that bitmap and not from the callback's arguments.
int32_t PutRow(uint64_t, void* target, const uint8_t* row, uint32_t, uint32_t index, uint32_t, uint64_t) {
    auto* bitmap = static_cast<BitmapHandle*>(target);
    return BasaltPutBitmapRow(bitmap, row, index, bitmap->bytesPerRow);
}

// The slot must still hold the data left by the describing call, so Load calls this before
// fltFreeData. The pixels are not looked at: the status is the whole result.
int32_t PaintSmall(const std::u16string& name, FilterDataSlot* slot) {
    BitmapHandle target{};
    int32_t status = BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, 64, 64, 24);
    if (status == StatusSuccess) status = BasaltAllocBitmap(&target, 1);
    if (status != StatusSuccess) return status;
    FilterLoadRecord load{};
    load.fileName = name.c_str();
    load.target = &target;
    load.lineCallback = PutRow;
    load.rasterWidth = 64;
    load.rasterHeight = 64;
    load.dataSlot = slot;
    status = fltLoad(&load);
    BasaltFreeBitmap(&target);
    return status;
}

// fltInfo with the command's image loaders, then a small painting of what
// it made; standard error is kept aside meanwhile.
Answer Load(const Plugin& plugin, const std::string& path, uint32_t linkedFiles) {
    SvgfltOptions options{};
    options.size = sizeof(options);
    options.linkedFiles = linkedFiles;
    fltSetOptions(&options);
    std::string errors = path + ".stderr";
    // Text already buffered has to reach the real standard error before the descriptor is
    // switched, or it would be counted as the document's output.
    std::fflush(stderr);
    // The redirection works on descriptor 2 itself, so it also catches what C libraries print. The
    // duplicate is kept to restore it.
    int savedStderr = ::dup(2);
    int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(errorFile, 2);

    Answer answer;
    FileInfoRecord info{};
    FilterDataSlot slot{};
    svgflt_host::DescribeRequest request;
    request.slot = &slot;
    const std::u16string name = svgflt_test::Utf16(path);
    answer.status = svgflt_host::DescribeDocument(plugin, name, request, &info);
    // fltInfo describes a document it cannot parse; the load says why.
    if (answer.status == StatusSuccess && !svgflt_host::ParsedByInfo(info))
        answer.status = svgflt_host::LoadStatusOf(plugin, name);
    // With no filter data, rasters and painted keep their zeros.
    if (answer.status == StatusSuccess && slot.filterData) {
        auto* drawing = static_cast<VectorHandle*>(static_cast<FilterData*>(slot.filterData)->drawing);
        TraceryEnumObjects(drawing, CountRaster, &answer.rasters, 0);
        answer.painted = PaintSmall(name, &slot);
    }
    // Freed after the drawing was counted and painted, and while standard error is still
    // redirected, so messages from freeing are caught too.
    fltFreeData(static_cast<FilterData*>(slot.filterData), 0);

    // Flushed again before switching back, so that buffered messages land in the file read below.
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(errorFile);
    answer.stderrText = svgflt_test::ReadFile(errors);
    fltSetOptions(nullptr);
    return answer;
}

// Status and raster count together tell a dropped link from a refused document: a forbidden link
// expects success with 0 rasters, an exceeded limit its own status.
struct HostileCase {
    const char* name;
    std::string document;
    uint32_t linkedFiles;
    int32_t status;
    int rasters;
    int32_t painted;  // 0 when the load is refused
};

TEST(HostileDocuments, EachIsAnsweredWithinItsLimit) {
    Scratch scratch;
    Plugin plugin = LinkedPlugin();
    svgflt_host::UseForSvgImages(&plugin);
    const std::string secret = scratch.root + "/secret/secret.png";
    const uint32_t kFolder = SVGFLT_LINKS_DOCUMENT_FOLDER;
    const uint32_t kAny = SVGFLT_LINKS_ANY_PATH;
    // Several cases come in pairs, one on each side of a limit or rule, so that a limit refusing
    // everything would fail too. The damaged PNG is cut at 40 bytes: signature and header chunk
    // take 33, leaving 7 bytes of the data chunk. The long path has one point too many and still
    // loads; its limit shows in the painted status alone.
    const HostileCase cases[] = {
        {"link in the folder", Svg(Image("inside.png")), kFolder, 1, 1, 1},
        {"symbolic link staying inside", Svg(Image("alias.png")), kFolder, 1, 1, 1},
        {"link to the parent folder", Svg(Image("../secret/secret.png")), kFolder, 1, 0, 1},
        {"parent folder, any path allowed", Svg(Image("../secret/secret.png")), kAny, 1, 1, 1},
        {"absolute link elsewhere", Svg(Image(secret)), kFolder, 1, 0, 1},
        {"symbolic link leading out", Svg(Image("escape.png")), kFolder, 1, 0, 1},
        {"system file", Svg(Image("/etc/passwd")), kAny, 1, 0, 1},
        {"endless device", Svg(Image("/dev/zero")), kAny, 1, 0, 1},
        {"pipe without a writer", Svg(Image("fifo.png")), kAny, 1, 0, 1},
        {"folder", Svg(Image("sub")), kAny, 1, 0, 1},
        {"entity named thousands of times", EntityInStyle(10000, 200), kFolder, StatusLimitExceeded, 0, 0},
        {"entity named a few times", EntityInStyle(10000, 5), kFolder, 1, 0, 1},
        {"entity named in thousands of style attributes",
         Svg(Repeated("<rect width=\"1\" height=\"1\" style=\"&e;\"/>", 200), "width=\"100\" height=\"100\"",
             "<!DOCTYPE svg [<!ENTITY e \"fill:red;" + std::string(10000, ' ') + "\">]>"),
         kFolder, StatusLimitExceeded, 0, 0},
        {"tspans nested 3000 deep", NestedTspans(3000), kFolder, StatusLimitExceeded, 0, 0},
        {"tspans nested 40 deep", NestedTspans(40), kFolder, 1, 0, 1},
        {"30000 x 30000 PNG", Svg(Image("data:image/png;base64," + Base64(Png(30000, 30000)))), kFolder,
         StatusLimitExceeded, 0, 0},
        {"damaged PNG", Svg(Image("data:image/png;base64," + Base64(Png(2, 2).substr(0, 40)))), kFolder,
         StatusBadImage, 0, 0},
        {"stroke-width 1e30", Svg("<rect width=\"10\" height=\"10\" stroke=\"black\" stroke-width=\"1e30\"/>"),
         kFolder, StatusTooLarge, 0, 0},
        {"r 1e300", Svg("<circle cx=\"5\" cy=\"5\" r=\"1e300\"/>"), kFolder, StatusTooLarge, 0, 0},
        {"font-size 1e30", Svg("<text x=\"1\" y=\"10\" font-size=\"1e30\">A</text>"), kFolder, StatusTooLarge, 0, 0},
        {"rotate of seventy digits",
         Svg("<text x=\"10\" y=\"50\" rotate=\"" + std::string(70, '9') + "\">Text</text>"), kFolder, 1, 0, 1},
        {"32768 wide", Svg("<rect width=\"32768\" height=\"10\"/>", "width=\"32768\" height=\"10\""), kFolder,
         StatusTooLarge, 0, 0},
        {"path beyond the points painted", ZigzagPath(TRACERY_MOST_PAINTED_POINTS + 1), kFolder, 1, 0,
         TRACERY_STATUS_TOO_MANY_POINTS},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.doc + "/case.svg";
        // Each case overwrites the same file in the doc folder, so relative links such as
        // "inside.png" resolve there.
        WriteFile(path, c.document);
        Answer answer = Load(plugin, path, c.linkedFiles);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.rasters, c.rasters);
        EXPECT_EQ(answer.painted, c.painted);
        // Codec messages reach the host as statuses only.
        EXPECT_EQ(answer.stderrText, "");
    }

    // SVG images six to a level, three levels deep, would be 258 paints;
    // the load stops when its paints are spent.
    std::string nested = Svg("<rect width=\"5\" height=\"5\"/>");
    // Each round wraps the previous document in six copies, giving 6 + 36 + 216 = 258 images in
    // all. Base64 adds a third, so the text grows about eightfold a round.
    for (int level = 0; level < 3; ++level)
        nested = Svg(Repeated(Image("data:image/svg+xml;base64," + Base64(nested)), 6));
    WriteFile(scratch.doc + "/fan.svg", nested);
    Answer fanned = Load(plugin, scratch.doc + "/fan.svg", kFolder);
    EXPECT_EQ(fanned.status, StatusLimitExceeded);
    // Other limits answer with the same status; the spent count shows that it was the paints that
    // ran out.
    EXPECT_EQ(svgflt_host::SvgImagePaintsLeft(), 0);
    // The registered plugin is a local of this test, so the registration is withdrawn before it
    // goes out of scope.
    svgflt_host::UseForSvgImages(nullptr);
}

// The width of the one raster object's bitmap, or 0.
int32_t RasterWidth(VectorHandle* drawing) {
    struct Found {
        VectorHandle* drawing;
        int32_t width = 0;
    } found{drawing};
    // The callback captures nothing, so it can be passed as a plain function pointer, and the
    // width comes back through user. Were there several rasters, the last one visited would count.
    TraceryEnumObjects(
        drawing,
        [](VectorHandle* d, const ObjectRef* ref, void* user) -> int32_t {
            if (ref->kind != RasterObjectKind) return StatusSuccess;
            RasterObject raster{};
            // The record is freed only if it was filled, and its width is copied out first.
            if (TraceryGetObject(d, ref, RasterObjectKind, &raster) == StatusSuccess) {
                static_cast<Found*>(user)->width = static_cast<int32_t>(raster.bitmap.width);
                TraceryFreeObjectRecord(RasterObjectKind, &raster);
            }
            return StatusSuccess;
        },
        &found, 0);
    return found.width;
}

// Two threads load documents of two folders that link images of one name;
// each finds its own folder's image, never the other's or none.
TEST(HostileDocuments, ThreadsLoadingFromTwoFoldersFindTheirOwnImages) {
    Scratch scratch;
    Plugin plugin = LinkedPlugin();
    const std::string folders[2] = {scratch.root + "/one", scratch.root + "/two"};
    for (int i = 0; i < 2; ++i) {
        ::mkdir(folders[i].c_str(), 0700);
        // The widths differ, 2 in the first folder and 3 in the second, so the width alone tells
        // whose image was loaded.
        WriteFile(folders[i] + "/picture.png", Png(2 + i, 2));
        WriteFile(folders[i] + "/document.svg", Svg(Image("picture.png")));
    }
    // Each thread counts in its own element and the test reads both after the joins, so no lock is
    // needed.
    int wrong[2] = {0, 0};
    auto loadMany = [&](int which) {
        const std::u16string name = svgflt_test::Utf16(folders[which] + "/document.svg");
        for (int round = 0; round < 25; ++round) {
            // Record and slot are new in each round, so no result of an earlier load can hide a
            // failure.
            FileInfoRecord info{};
            FilterDataSlot slot{};
            svgflt_host::DescribeRequest request;
            request.slot = &slot;
            int32_t status = svgflt_host::DescribeDocument(plugin, name, request, &info);
            auto* data = static_cast<FilterData*>(slot.filterData);
            // The null check comes before the drawing is reached. A width of 0, meaning no raster
            // was found, counts as wrong just like the other folder's width.
            if (status != StatusSuccess || !data ||
                RasterWidth(static_cast<VectorHandle*>(data->drawing)) != 2 + which)
                ++wrong[which];
            fltFreeData(data, 0);
        }
    };
    std::thread first(loadMany, 0);
    std::thread second(loadMany, 1);
    // The lambda refers to locals of this test, so both threads must have ended before it returns.
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

}  // namespace
