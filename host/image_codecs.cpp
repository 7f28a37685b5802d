/*
 * Turns PNG, JPEG and SVG bytes into Basalt bitmaps and bitmaps into PNG or JPEG, and reads and
 * writes the files involved. On loading, the leading bytes choose the PNG or JPEG codec; what
 * neither decodes goes on to DecodeSvgImage, unless it was refused for its number of pixels. On
 * saving, the picture is encoded completely in memory before it reaches a file or a memory handle.
 * Bitmaps of 24 and 32 bits keep their colours as blue, green, red, so both directions swap them.
 * libpng and libjpeg report errors by a long jump into the function that called them, which
 * releases the codec's state and answers false.
 */
#include "image_codecs.h"

#include "png_stripes.h"
#include "svg_image.h"

#include "basalt_text.hpp"
#include "svgflt/svgflt.h"

#include <png.h>
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace svgflt_host {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kPngCompressionLevel = 3;
// The image data is written in chunks of at most this size.
constexpr size_t kPngChunkBytes = size_t{1} << 20;

// A cursor over the caller's bytes, which it does not own. offset stays at or below size, because
// ReadPngBytes checks before it moves on.
struct PngReadSource {
    const uint8_t* bytes;
    size_t size;
    size_t offset;
};

// libpng needs exactly count bytes and cannot be given fewer, so a short remainder is an error.
// png_error does not return but jumps back into DecodePng, so the copy is not reached then. With
// 10 bytes in all and offset 8, a request for 4 fails, as 12 is more than 10.
void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngReadSource*>(png_get_io_ptr(png));
    if (source->offset + count > source->size) png_error(png, "truncated PNG data");
    std::memcpy(out, source->bytes + source->offset, count);
    source->offset += count;
}

// Appends to the vector EncodePng registered as the io pointer, so the chunks libpng writes and
// those EncodePng adds itself land in call order.
void WritePngBytes(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// Needed although it does nothing: without a flush function libpng uses its own, which would take
// the vector for a FILE.
void FlushPng(png_structp) {}

// The codec's own messages become the decoder's error sentence; without
// these it prints them on standard error.
void PngError(png_structp png, png_const_charp message) {
    // The error pointer is the string DecodePng passed when it created the read struct. libpng
    // does not allow this function to return, hence the jump at its end.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = std::string("the PNG data is damaged: ") + message;
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Takes 64-bit sides so that the product of two 32-bit sizes cannot wrap. Exactly 8192 x 8192
// (67108864 pixels) still passes; 8193 x 8192 does not.
bool TooManyPixels(uint64_t width, uint64_t height) { return width * height > kLargestDecodedImage; }

// Decodes the whole picture to 8-bit RGBA first, whatever its PNG colour type, then copies it into
// a 24- or 32-bit bitmap. The refusals of its own go through png_error too, so they share the
// cleanup at the setjmp. On success the allocated pixels are the caller's to release.
bool DecodePng(const uint8_t* bytes, size_t size, BitmapHandle* bitmap, std::string* error, bool* overBudget) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngReadSource source{bytes, size, 0};
    // Everything that owns memory lives outside the jump's reach.
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    // Reached a second time whenever libpng, or a check below, raises an error while the read
    // struct is alive. PngError has normally stored a sentence by then; the general one is only
    // for an empty string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error->empty()) *error = "the PNG data is damaged";
        return false;
    }
    png_set_read_fn(png, &source, ReadPngBytes);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    int colorType = png_get_color_type(png, info);
    // Has to be asked before the transformations are applied: png_set_add_alpha makes every
    // picture look like RGBA afterwards, and an opaque one would then get 32 bits. A tRNS chunk
    // counts as well, since it gives palette, grey or RGB pictures transparency without an alpha
    // channel.
    bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    if (width == 0 || height == 0 || width > BASALT_BITMAP_MAX_SIDE || height > BASALT_BITMAP_MAX_SIDE)
        png_error(png, "unsupported size");
    // Comes before the resize of rgba, so a small file that claims huge sides costs no memory. The
    // flag is set first because png_error does not come back.
    if (TooManyPixels(width, height)) {
        *overBudget = true;
        png_error(png, "more pixels than an image may decode to");
    }
    // These steps together bring each colour type to four bytes per pixel, the size rgba and its
    // row pointers are laid out for: palettes and low depths expand to 8 bits, 16-bit samples lose
    // their low byte, grey becomes RGB, and a missing alpha is filled with 0xFF. Leaving one out
    // would let some files produce rows of another length.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Widened to size_t before multiplying. The pixel limit above holds this to 256 MB.
    rgba.resize(static_cast<size_t>(width) * height * 4);
    rows.resize(height);
    // Pointers into rgba, so it must not be resized from here until the picture is read. All rows
    // are present at once because an interlaced picture is read in several passes over its full
    // height.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so a file cut off after its last pixel still counts as damaged.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    // Past this point the read struct is gone and no jump can happen; failures return plainly.
    int bits = hasAlpha ? 32 : 24;
    BasaltFillMemory(bitmap, 0, sizeof(BitmapHandle));
    if (BasaltInitBitmap(bitmap, BASALT_BITMAP_SIZE, static_cast<int32_t>(width), static_cast<int32_t>(height), bits) !=
            StatusSuccess ||
        BasaltAllocBitmap(bitmap, 1) != StatusSuccess) {
        *error = "no memory for the decoded image";
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        uint8_t* row = BasaltBitmapRow(bitmap, y);
        const uint8_t* in = rgba.data() + static_cast<size_t>(y) * width * 4;
        for (png_uint_32 x = 0; x < width; ++x) {
            // Pixels are 3 or 4 bytes apart in the bitmap but 4 apart in rgba. For x = 2 at 24
            // bits, px is row + 6 while the source starts at in[8]; the alpha byte there is the
            // 0xFF filler and is dropped.
            uint8_t* px = row + x * (bits / 8);
            px[0] = in[4 * x + 2];
            px[1] = in[4 * x + 1];
            px[2] = in[4 * x + 0];
            if (bits == 32) px[3] = in[4 * x + 3];
        }
    }
    return true;
}

// base must stay the first member: libjpeg knows only its address, and JpegFail casts that back to
// the whole struct to find the jump.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's own error_exit, which would end the process. It must not return,
// since libjpeg is not written to go on after an error.
void JpegFail(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

// Warnings about recoverable damage are the codec's to print; the decoder
// prints nothing.
void JpegQuiet(j_common_ptr) {}

// Decodes row by row straight into a 24-bit bitmap, as JPEG has no transparency. Each return after
// jpeg_create_decompress destroys the decompressor first. On success the allocated pixels are the
// caller's to release.
bool DecodeJpeg(const uint8_t* bytes, size_t size, BitmapHandle* bitmap, std::string* error, bool* overBudget) {
    jpeg_decompress_struct info;
    JpegErrorManager manager;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = JpegFail;
    manager.base.output_message = JpegQuiet;
    std::vector<uint8_t> line;
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        *error = "the JPEG data is damaged";
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // The header alone gives the size, so an oversized picture is turned away before any decoding
    // starts or a bitmap is allocated.
    if (TooManyPixels(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        *overBudget = true;
        *error = "the JPEG image has more pixels than an image may decode to";
        return false;
    }
    // Must stand between reading the header, which sets a default, and starting the decompressor,
    // which fixes the choice. Grey pictures then also arrive as three bytes per pixel, as the loop
    // below expects.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    uint32_t width = info.output_width;
    uint32_t height = info.output_height;
    if (width == 0 || height == 0 || width > BASALT_BITMAP_MAX_SIDE || height > BASALT_BITMAP_MAX_SIDE) {
        jpeg_destroy_decompress(&info);
        *error = "the JPEG image has an unsupported size";
        return false;
    }
    BasaltFillMemory(bitmap, 0, sizeof(BitmapHandle));
    if (BasaltInitBitmap(bitmap, BASALT_BITMAP_SIZE, static_cast<int32_t>(width), static_cast<int32_t>(height), 24) !=
            StatusSuccess ||
        BasaltAllocBitmap(bitmap, 1) != StatusSuccess) {
        jpeg_destroy_decompress(&info);
        *error = "no memory for the decoded image";
        return false;
    }
    line.resize(static_cast<size_t>(width) * 3);
    while (info.output_scanline < height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline. The one
        // line buffer is reused for each row.
        uint32_t y = info.output_scanline;
        JSAMPROW rowPointer = line.data();
        jpeg_read_scanlines(&info, &rowPointer, 1);
        uint8_t* row = BasaltBitmapRow(bitmap, y);
        for (uint32_t x = 0; x < width; ++x) {
            row[3 * x + 0] = line[3 * x + 2];
            row[3 * x + 1] = line[3 * x + 1];
            row[3 * x + 2] = line[3 * x + 0];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// PNG, JPEG or SVG bytes into the bitmap, as the loaders answer.
int32_t DecodeAny(const uint8_t* bytes, size_t size, BitmapHandle* bitmap) {
    // The sentence is dropped, as the loaders answer only a status.
    std::string error;
    bool overBudget = false;
    if (DecodeImage(bytes, size, bitmap, &error, &overBudget)) return StatusSuccess;
    // Too many pixels is a final answer and must not fall through to the SVG attempt, whose status
    // would hide the reason. Other failures do fall through, so for a damaged PNG the status is
    // the one DecodeSvgImage gives.
    if (overBudget) return StatusLimitExceeded;
    return DecodeSvgImage(bytes, size, bitmap);
}

}  // namespace

// Chooses by content, not by file name. overBudget is only ever set to true here, never cleared,
// so a caller that passes it starts it at false.
bool DecodeImage(const uint8_t* bytes, size_t size, BitmapHandle* bitmap, std::string* error, bool* overBudget) {
    bool unused = false;
    // Gives the decoders somewhere to write, so they need no null check.
    if (!overBudget) overBudget = &unused;
    if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0)
        return DecodePng(bytes, size, bitmap, error, overBudget);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return DecodeJpeg(bytes, size, bitmap, error, overBudget);
    *error = "the image is neither PNG nor JPEG";
    return false;
}

// Writes header, palette and resolution through libpng, then takes one of two paths: palette rows
// go through png_write_row, colour rows through CompressScanlines with the resulting chunks
// written by hand. out is cleared before writing, and after a failure it may hold part of a
// picture.
bool EncodePng(BitmapHandle* bitmap, std::vector<uint8_t>* out, std::string* error, unsigned threads) {
    uint32_t width = bitmap->width;
    uint32_t height = bitmap->height;
    uint32_t bits = bitmap->bitsPerPixel;
    if (!bitmap->pixels || width == 0 || height == 0) {
        *error = "the bitmap has no pixels";
        return false;
    }
    bool paletted = bits <= 8;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
        *error = "unsupported bits per pixel";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<uint8_t> line;
    std::vector<png_color> palette;
    // The error functions given above are null, so libpng's own handler runs and jumps here. The
    // vectors are declared before this point so that returning from here still destroys them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "PNG encoding failed";
        return false;
    }
    out->clear();
    png_set_write_fn(png, out, WritePngBytes, FlushPng);
    int colorType = paletted ? PNG_COLOR_TYPE_PALETTE : (bits == 32 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB);
    int depth = paletted ? static_cast<int>(bits) : 8;
    png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Rendered pictures are large flat areas and anti-aliased edges. zlib's
    // level 3 keeps the files within a few per cent of level 6 in far less
    // time; every row filtered by its difference from the row above (which
    // turns flat areas into zeros) costs about 6 % in size against choosing
    // a filter row by row, where the choice alone took two thirds of the
    // encoding (png_stripes.cpp filters colour rows so). Palette rows stay
    // unfiltered, as filters only hinder indices.
    png_set_compression_level(png, kPngCompressionLevel);
    // Concerns palette rows only, the ones libpng compresses itself; colour rows never pass
    // through its filters.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (paletted) {
        uint32_t count = bitmap->paletteCount;
        uint32_t limit = 1u << bits;
        // Jumps to the cleanup above, so the caller sees the general sentence and not this text.
        if (count == 0 || !bitmap->palette) png_error(png, "missing palette");
        // PNG allows no more entries than the depth can index: 2, 16 or 256. A 4-bit bitmap with
        // 256 entries has its first 16 written.
        if (count > limit) count = limit;
        palette.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            palette[i].red = bitmap->palette[i].red;
            palette[i].green = bitmap->palette[i].green;
            palette[i].blue = bitmap->palette[i].blue;
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(count));
    }
    // PNG counts pixels per metre and an inch is 0.0254 m, with 0.5 added to round: 96 dpi gives
    // 3779.53 and is stored as 3780. Without both resolutions the chunk is left out.
    if (bitmap->xResolution > 0 && bitmap->yResolution > 0) {
        png_set_pHYs(png, info, static_cast<png_uint_32>(bitmap->xResolution / 0.0254 + 0.5),
                     static_cast<png_uint_32>(bitmap->yResolution / 0.0254 + 0.5), PNG_RESOLUTION_METER);
    }
    // Writes all that must precede the image data, so palette and resolution have to be set by
    // now.
    png_write_info(png, info);
    if (paletted) {
        // Indices are copied as they are packed, since a palette picture keeps the bitmap's depth.
        // libpng takes from the line only the bytes the width needs.
        line.resize(bitmap->bytesPerRow);
        for (uint32_t y = 0; y < height; ++y) {
            std::memcpy(line.data(), BasaltBitmapRow(bitmap, y), line.size());
            png_write_row(png, line.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return true;
    }
    // Colour pictures compress in stripes side by side; the chunks around
    // the image data are libpng's.
    const size_t channels = bits == 32 ? 4 : 3;
    // Converts row y of the bitmap to PNG's byte order in the buffer it is given. It captures only
    // values and changes nothing but that buffer, so rows can be converted on several threads at
    // once; keep shared state and calls to png out of it.
    auto row = [bitmap, width, bits](uint32_t y, uint8_t* converted) {
        const uint8_t* source = BasaltBitmapRow(bitmap, y);
        if (bits == 24) {
            for (uint32_t x = 0; x < width; ++x, source += 3, converted += 3) {
                converted[0] = source[2];
                converted[1] = source[1];
                converted[2] = source[0];
            }
        } else if (bits == 32) {
            for (uint32_t x = 0; x < width; ++x, source += 4, converted += 4) {
                converted[0] = source[2];
                converted[1] = source[1];
                converted[2] = source[0];
                converted[3] = source[3];
            }
        } else {  // 16 bits: 5-6-5
            for (uint32_t x = 0; x < width; ++x, source += 2, converted += 3) {
                // The low byte comes first. Each field is then scaled so that its largest value
                // becomes 255: 0x8410 holds 16, 32 and 16, which gives 16 * 255 / 31 = 131, 32 *
                // 255 / 63 = 129 and 131 again.
                const uint16_t v = static_cast<uint16_t>(source[0] | (source[1] << 8));
                converted[0] = static_cast<uint8_t>(((v >> 11) & 0x1F) * 255 / 31);
                converted[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) * 255 / 63);
                converted[2] = static_cast<uint8_t>((v & 0x1F) * 255 / 31);
            }
        }
    };
    std::vector<uint8_t> data;
    // The second argument is the length of one converted row: 100 pixels take 400 bytes at 32 bits
    // and 300 at 24 or 16.
    if (!CompressScanlines(height, size_t{width} * channels, row, kPngCompressionLevel, threads, &data)) {
        png_destroy_write_struct(&png, &info);
        *error = "out of memory while encoding the PNG picture";
        return false;
    }
    static const png_byte kImageData[5] = "IDAT";
    static const png_byte kImageEnd[5] = "IEND";
    // PNG readers join consecutive IDAT chunks into one stream, so the cuts may fall anywhere. 2.5
    // MB of data becomes two full chunks and one of half the size; png_write_chunk adds each
    // length and checksum.
    for (size_t at = 0; at < data.size(); at += kPngChunkBytes)
        png_write_chunk(png, kImageData, data.data() + at, std::min(kPngChunkBytes, data.size() - at));
    // Written by hand because png_write_end expects the image data to have gone through libpng's
    // own row functions.
    png_write_chunk(png, kImageEnd, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Accepts 24-bit bitmaps only and compresses them row by row into memory that libjpeg allocates
// and enlarges as needed.
bool EncodeJpeg(BitmapHandle* bitmap, int quality, std::vector<uint8_t>* out, std::string* error) {
    const uint32_t width = bitmap->width, height = bitmap->height;
    if (!bitmap->pixels || width == 0 || height == 0 || bitmap->bitsPerPixel != 24) {
        *error = "JPEG pictures are written from 24-bit bitmaps";
        return false;
    }
    jpeg_compress_struct info;
    JpegErrorManager manager;
    info.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
    if (setjmp(manager.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        *error = "JPEG encoding failed";
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Like the density below, this has to follow jpeg_set_defaults, which would overwrite it. TRUE
    // keeps the quantisation values within the 8 bits of baseline JPEG.
    jpeg_set_quality(&info, quality, TRUE);
    // The density fields hold 16 bits, so a larger resolution is left out and not cut short;
    // libjpeg's default, which states no unit, then stays.
    if (bitmap->xResolution > 0 && bitmap->yResolution > 0 && bitmap->xResolution <= 0xFFFF &&
        bitmap->yResolution <= 0xFFFF) {
        info.density_unit = 1;  // dots per inch
        info.X_density = static_cast<UINT16>(bitmap->xResolution);
        info.Y_density = static_cast<UINT16>(bitmap->yResolution);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        const uint8_t* row = BasaltBitmapRow(bitmap, info.next_scanline);
        for (uint32_t x = 0; x < width; ++x) {
            line[3 * x + 0] = row[3 * x + 2];
            line[3 * x + 1] = row[3 * x + 1];
            line[3 * x + 2] = row[3 * x + 0];
        }
        JSAMPROW rowPointer = line.data();
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    // Only now does libjpeg store the final address and length in buffer and size, so they are
    // read after this call. The memory comes from malloc and is this function's to free.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out->assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        *error = "cannot create " + path;
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error, size_t limit) {
    // Opening without blocking and reading only a regular file: a pipe
    // would wait for a writer forever, a device could deliver without end.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + path;
        return false;
    }
    // Asked of the open descriptor and not of the path, so the file checked is the file read, even
    // if the path is replaced in between.
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) *error = path + " is not a regular file";
    else if (static_cast<uint64_t>(info.st_size) > limit) {
        // A file of exactly limit bytes is still accepted.
        ok = false;
        *error = path + " is larger than " + std::to_string(limit) + " bytes";
    }
    if (ok) {
        bytes->resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < bytes->size()) {
            // A read may deliver less than was asked for, so it goes on from got until the size is
            // reached. An interrupted call is repeated.
            ssize_t moved = read(fd, bytes->data() + got, bytes->size() - got);
            if (moved < 0 && errno == EINTR) continue;
            if (moved <= 0) break;
            got += static_cast<size_t>(moved);
        }
        // A file that shrank while it was read is read as it now ends.
        bytes->resize(got);
    }
    close(fd);
    return ok;
}

// Converts up to the terminating zero; a null pointer gives an empty string. Text that is not
// valid UTF-16 does not fail: each invalid place becomes the replacement character.
std::string ToUtf8(const char16_t* text) {
    std::string out;
    if (!text) return out;
    size_t length = 0;
    while (text[length]) ++length;
    for (size_t i = 0; i < length;) {
        basalt_text::Decoded character = basalt_text::DecodeUtf16(text + i, length - i);
        unsigned char bytes[4];
        size_t count = basalt_text::EncodeUtf8(character.valid ? character.codePoint : basalt_text::kReplacement, bytes);
        out.append(reinterpret_cast<const char*>(bytes), count);
        // Moves on by the units the decoder used, so the second half of a surrogate pair is not
        // read again as a character of its own.
        i += character.length;
    }
    return out;
}

int32_t LoadImageFromMemory(const uint8_t* bytes, void* bitmap, uint32_t bitmapSize, uint32_t, uint32_t,
                            uint32_t byteCount, uint32_t, uint32_t) {
    if (!bytes || !bitmap) return StatusMissingArgument;
    // The caller's record must have the size this host was built with, or the cast below would
    // write fields in the wrong places.
    if (bitmapSize != BASALT_BITMAP_SIZE) return StatusBadFormat;
    return DecodeAny(bytes, byteCount, static_cast<BitmapHandle*>(bitmap));
}

int32_t LoadImageFromFile(const char16_t* fileName, void* bitmap, uint32_t bitmapSize, uint32_t, uint32_t, uint32_t,
                          uint32_t) {
    if (!fileName || !bitmap) return StatusMissingArgument;
    if (bitmapSize != BASALT_BITMAP_SIZE) return StatusBadFormat;
    std::vector<uint8_t> bytes;
    std::string error;
    // A missing file, one that is not regular and one above the size limit all give this same
    // status; the sentence is dropped.
    if (!ReadWholeFile(ToUtf8(fileName), &bytes, &error, kLargestImageFile)) return StatusFileRead;
    return DecodeAny(bytes.data(), bytes.size(), static_cast<BitmapHandle*>(bitmap));
}

// Both outputs are set only on success, and the memory handle is then the caller's to free.
int32_t SaveImageToMemory(void** handle, const void* bitmap, uint32_t, uint32_t, uint32_t, uint32_t* byteCount,
                          uint32_t) {
    if (!handle || !bitmap || !byteCount) return StatusMissingArgument;
    std::vector<uint8_t> png;
    std::string error;
    if (!EncodePng(const_cast<BitmapHandle*>(static_cast<const BitmapHandle*>(bitmap)), &png, &error))
        return StatusBadFormat;
    BasaltMemoryHandle memory = BasaltAllocHandle(png.size(), __LINE__, BASALT_MODULE);
    if (!memory) return StatusNoMemory;
    void* target = BasaltLockHandle(memory);
    std::memcpy(target, png.data(), png.size());
    BasaltUnlockHandle(memory);
    *handle = memory;
    *byteCount = static_cast<uint32_t>(png.size());
    return StatusSuccess;
}

// The picture is encoded before the file is opened, so a bitmap that cannot be encoded leaves an
// existing file as it was.
int32_t SaveImageToFile(const char16_t* fileName, const void* bitmap, uint32_t, uint32_t, uint32_t, uint32_t) {
    if (!fileName || !bitmap) return StatusMissingArgument;
    std::vector<uint8_t> png;
    std::string error;
    if (!EncodePng(const_cast<BitmapHandle*>(static_cast<const BitmapHandle*>(bitmap)), &png, &error))
        return StatusBadFormat;
    return WriteWholeFile(ToUtf8(fileName), png, &error) ? StatusSuccess : StatusFileCreate;
}

}  // namespace svgflt_host
