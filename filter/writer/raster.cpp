// Raster objects: the bitmap encoded by the host, either embedded as a data
// reference or written as a file into a folder beside the document.
#include "os.h"
#include "writer/objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace svgflt_writer {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof(kBase64Alphabet) == 65, "64 characters");

// The bit depth of linked images.
constexpr uint32_t kPngFormat = SVGFLT_IMAGE_FORMAT_PNG;
constexpr uint32_t kLinkedBits = 24;
constexpr size_t kPathUnits = 1024;
constexpr char16_t kTempPrefix[] = u"svg";

size_t Length16(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Only "/" separates folders on this platform; a backslash is part of a name.
bool IsSeparator(char16_t c) { return c == u'/'; }

// The last separator of a path, or npos.
size_t LastSeparator(const char16_t* path, size_t length) {
    for (size_t i = length; i > 0; --i)
        if (IsSeparator(path[i - 1])) return i - 1;
    return static_cast<size_t>(-1);
}

bool AppendUnits(char16_t* out, size_t* length, const char16_t* text, size_t count) {
    if (*length + count + 1 > kPathUnits) return false;
    std::memcpy(out + *length, text, count * sizeof(char16_t));
    *length += count;
    out[*length] = 0;
    return true;
}

// The folder for linked images: the document's path without its extension
// (the part from the last "." of its own name on). A name without an
// extension gets "_files" so that the folder cannot be the document itself.
bool MakeImageFolder(const char16_t* documentPath, char16_t* folder, size_t* folderLength) {
    size_t length = Length16(documentPath);
    size_t nameStart = LastSeparator(documentPath, length) + 1;
    size_t end = length;
    for (size_t i = length; i > nameStart; --i) {
        if (documentPath[i - 1] == u'.') {
            end = i - 1;
            break;
        }
    }
    *folderLength = 0;
    if (!AppendUnits(folder, folderLength, documentPath, end)) return false;
    if (end == length && !AppendUnits(folder, folderLength, u"_files", 6)) return false;
    return *folderLength > nameStart;
}

void RemoveFile(const char16_t* name) {
    char utf8[kPathUnits * 3];
    if (WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, static_cast<int32_t>(sizeof utf8), nullptr, nullptr) > 0)
        std::remove(utf8);
}

struct RasterBox {
    double left, top, width, height;
};

RasterBox MapRasterBox(const WriterContext& context, RasterObject& raster) {
    MapPoints(context, &raster.first, 1);
    MapPoints(context, &raster.opposite, 1);
    RasterBox box;
    box.left = std::fmin(raster.first.x, raster.opposite.x);
    box.top = std::fmin(raster.first.y, raster.opposite.y);
    box.width = std::fmax(raster.first.x, raster.opposite.x) - box.left;
    box.height = std::fmax(raster.first.y, raster.opposite.y) - box.top;
    return box;
}

// True when the image folder exists as a folder (made when missing); a file
// or anything else of that name is not one to put images in.
bool ReadyImageFolder(const char16_t* folder) {
    if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    char16_t resolved[kPathUnits];
    uint32_t kind = 0;
    return BasaltResolvePath(folder, resolved, kPathUnits, &kind) == 1 && kind == BASALT_FILE_FOLDER;
}

// Copies the temporary image into the image folder and writes the image
// element that refers to it. An image that cannot be put there fails the
// save (-14): a document silently missing its pictures is lost data.
int32_t WriteLinkedReference(WriterContext& context, const RasterBox& box, const char16_t* temporary, bool hidden) {
    OutputBuffer* out = context.output;
    char16_t folder[kPathUnits];
    size_t folderLength = 0;
    if (!MakeImageFolder(out->path, folder, &folderLength) || !ReadyImageFolder(folder)) return StatusFileCreate;
    size_t temporaryLength = Length16(temporary);
    size_t separator = LastSeparator(temporary, temporaryLength);
    if (separator == static_cast<size_t>(-1)) return StatusFileCreate;
    char16_t destination[kPathUnits];
    size_t destinationLength = 0;
    if (!AppendUnits(destination, &destinationLength, folder, folderLength) ||
        !AppendUnits(destination, &destinationLength, u"/", 1) ||
        !AppendUnits(destination, &destinationLength, temporary + separator + 1, temporaryLength - separator - 1))
        return StatusFileCreate;
    if (!BasaltCopyFile(temporary, destination, 0)) return StatusFileCreate;

    // The reference is relative to the document: "." and the destination
    // from the separator before the folder's own name on.
    size_t folderSeparator = LastSeparator(folder, folderLength);
    char16_t reference[kPathUnits];
    size_t referenceLength = 0;
    AppendUnits(reference, &referenceLength, u".", 1);
    if (folderSeparator == static_cast<size_t>(-1)) AppendUnits(reference, &referenceLength, u"/", 1);
    size_t from = folderSeparator == static_cast<size_t>(-1) ? 0 : folderSeparator;
    AppendUnits(reference, &referenceLength, destination + from, destinationLength - from);

    Indent(out);
    Append(out, "<image ");
    if (hidden) Append(out, kHiddenAttribute);
    AppendXY(out, box.left, box.top);
    AppendSize(out, box.width, box.height);
    Append(out, "xlink:href=\"");
    AppendEscapedText(out, reference, true);
    Append(out, "\" >");
    AppendLineEnd(out);
    ++out->depth;
    Indent(out);
    Append(out, "<desc>");
    AppendLineEnd(out);
    ++out->depth;
    // The image's own name, not the temporary file's: that one is gone once
    // the save ends, and it tells a reader of the document where it was made.
    const size_t ownName = folderSeparator == static_cast<size_t>(-1) ? 0 : folderSeparator + 1;
    AppendEscapedText(out, destination + ownName, false);
    WriteEndTag(out, "desc");
    WriteEndTag(out, "image");
    return 1;
}

int32_t WriteLinkedRaster(WriterContext& context, RasterObject& raster, bool hidden) {
    const FilterSaveRecord* record = context.saveRecord;
    if (!record || !record->saveImageToFile) return StatusMissingArgument;
    RasterBox box = MapRasterBox(context, raster);
    char16_t folder[kPathUnits];
    char16_t temporary[kPathUnits] = {};
    uint32_t folderLength = GetTempPathW(kPathUnits, folder);
    if (folderLength == 0 || folderLength >= kPathUnits) return StatusFileCreate;
    // The name is made unique and the file created exclusively, so no other
    // file can be overwritten through it.
    if (GetTempFileNameW(folder, kTempPrefix, 0, temporary) == 0) return StatusFileCreate;
    int32_t status = record->saveImageToFile(temporary, &raster.bitmap, kPngFormat, kLinkedBits, 0, 0);
    if (status == 1) status = WriteLinkedReference(context, box, temporary, hidden);
    RemoveFile(temporary);
    return status;
}

int32_t WriteEmbeddedRaster(WriterContext& context, RasterObject& raster, bool hidden) {
    const FilterSaveRecord* record = context.saveRecord;
    if (!record || !record->saveImageToMemory) return StatusMissingArgument;
    OutputBuffer* out = context.output;
    RasterBox box = MapRasterBox(context, raster);
    ++context.imageCount;
    char id[48] = "Image00";
    FormatInt(static_cast<int32_t>(context.imageCount), id + 7);

    void* handle = nullptr;
    uint32_t byteCount = 0;
    int32_t status = record->saveImageToMemory(&handle, &raster.bitmap, kPngFormat, 0, 0, &byteCount, 0);
    if (status != 1) {
        if (handle) BasaltFreeHandle(static_cast<BasaltMemoryHandle>(handle), __LINE__, BASALT_MODULE);
        return status;
    }
    auto memory = static_cast<BasaltMemoryHandle>(handle);
    char* text = nullptr;
    size_t textLength = 0;
    const void* bytes = memory ? BasaltLockHandle(memory) : nullptr;
    if (bytes || byteCount == 0) {
        status = EncodeBase64(static_cast<const uint8_t*>(bytes), byteCount, &text, &textLength);
    } else {
        status = StatusNoMemory;
    }
    if (bytes) BasaltUnlockHandle(memory);
    if (memory) BasaltFreeHandle(memory, __LINE__, BASALT_MODULE);
    if (status != 1) return status;

    WriteDefsStart(out);
    Indent(out);
    Append(out, "<image ");
    AppendAttribute(out, "id", id);
    AppendSize(out, box.width, box.height);
    Append(out, "xlink:href=\"data:image/png;base64,");
    AppendLineEnd(out);
    AppendBytes(out, text, textLength);
    Append(out, "\" />");
    WriteDefsEnd(out);
    BASALT_FREE(text);

    WriterRect rect{box.left, box.top, box.width, box.height};
    WriteSvgStart(out, 1, &rect);
    Indent(out);
    Append(out, "<use ");
    if (hidden) Append(out, kHiddenAttribute);
    Append(out, "xlink:href=\"#");
    Append(out, id);
    Append(out, "\" />");
    AppendLineEnd(out);
    return WriteSvgEnd(out);
}

}  // namespace

int32_t EncodeBase64(const uint8_t* bytes, size_t count, char** text, size_t* length) {
    *text = nullptr;
    *length = 0;
    size_t groups = (count + 2) / 3;
    char* out = static_cast<char*>(BASALT_ALLOC(groups * 4 + 1, 1));
    if (!out) return StatusNoMemory;
    size_t n = 0;
    for (size_t i = 0; i < count; i += 3) {
        uint32_t remaining = static_cast<uint32_t>(count - i < 3 ? count - i : 3);
        uint32_t word = static_cast<uint32_t>(bytes[i]) << 16;
        if (remaining > 1) word |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (remaining > 2) word |= bytes[i + 2];
        out[n++] = kBase64Alphabet[(word >> 18) & 63];
        out[n++] = kBase64Alphabet[(word >> 12) & 63];
        out[n++] = remaining > 1 ? kBase64Alphabet[(word >> 6) & 63] : '=';
        out[n++] = remaining > 2 ? kBase64Alphabet[word & 63] : '=';
    }
    out[n] = '\0';
    *text = out;
    *length = n;
    return 1;
}

int32_t WriteRaster(WriterContext& context, RasterObject& raster, bool hidden) {
    if (context.format == SVGFLT_SAVE_EMBED_IMAGES) return WriteEmbeddedRaster(context, raster, hidden);
    return WriteLinkedRaster(context, raster, hidden);
}

}  // namespace svgflt_writer
