// The image codecs the host offers the plug-in: PNG and JPEG decoding into a
// Basalt bitmap for embedded and linked images, and PNG encoding of a
// bitmap for saved drawings and rendered pictures.
#ifndef SVGFLT_HOST_IMAGE_CODECS_H
#define SVGFLT_HOST_IMAGE_CODECS_H

#include "basalt.h"

#include <cstdint>
#include <string>
#include <vector>

namespace svgflt_host {

// Decodes PNG or JPEG bytes into an initialised, allocated bitmap: 32 bits
// per pixel when the image has transparency, otherwise 24.
// An image of more than kLargestDecodedImage pixels is refused before its
// pixels are decoded, with *overBudget set when given.
bool DecodeImage(const uint8_t* bytes, size_t size, BitmapHandle* bitmap, std::string* error,
                 bool* overBudget = nullptr);

// The most pixels an image is decoded to: 8192 x 8192, a 256 MB bitmap.
constexpr uint64_t kLargestDecodedImage = uint64_t{8192} * 8192;
// The largest linked image file read.
constexpr size_t kLargestImageFile = size_t{128} << 20;

// Encodes a bitmap as PNG: 24 bits as RGB, 32 as RGBA, 16 (5-6-5) expanded to
// RGB, 8 bits and fewer as a palette image of the same depth. A colour
// picture's data compresses on up to threads threads, to the same bytes
// whatever their number.
bool EncodePng(BitmapHandle* bitmap, std::vector<uint8_t>* out, std::string* error, unsigned threads = 1);

// Encodes a 24-bit bitmap as baseline JPEG of the quality (1 to 100).
bool EncodeJpeg(BitmapHandle* bitmap, int quality, std::vector<uint8_t>* out, std::string* error);

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
// Reads a regular file of at most limit bytes; never blocks on a pipe.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   size_t limit = SIZE_MAX);
std::string ToUtf8(const char16_t* text);

// The host functions in the shape the plug-in calls them through the records.
// The arguments the filter passes as constants are not read.
int32_t LoadImageFromMemory(const uint8_t* bytes, void* bitmap, uint32_t bitmapSize, uint32_t options,
                            uint32_t imageIndex, uint32_t byteCount, uint32_t reserved1, uint32_t reserved2);
int32_t LoadImageFromFile(const char16_t* fileName, void* bitmap, uint32_t bitmapSize, uint32_t options,
                          uint32_t imageIndex, uint32_t reserved1, uint32_t reserved2);
// Answers a Basalt memory handle holding the PNG bytes.
int32_t SaveImageToMemory(void** handle, const void* bitmap, uint32_t format, uint32_t options, uint32_t reserved1,
                          uint32_t* byteCount, uint32_t reserved2);
int32_t SaveImageToFile(const char16_t* fileName, const void* bitmap, uint32_t format, uint32_t bits,
                        uint32_t options, uint32_t reserved);

}  // namespace svgflt_host

#endif
