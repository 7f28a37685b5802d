// Images: the host's loaders decode an embedded data URI or a linked file
// into a bitmap, which becomes a raster object stretched over the element's
// rectangle.
#include "builder/builder.h"

#include "basalt.h"
#include "model/context.h"
#include "model/options.h"
#include "model/values.h"
#include "svgflt/svgflt.h"

#include <cstring>

namespace {

SvgfltLoadImageFromMemory MemoryLoader(const HostRecordPair& records) {
    if (records.info) return records.info->loadImageFromMemory;
    if (records.load) return records.load->loadImageFromMemory;
    return nullptr;
}

SvgfltLoadImageFromFile FileLoader(const HostRecordPair& records) {
    return records.info ? records.info->loadImageFromFile : nullptr;
}

// Long enough for any path the system accepts.
constexpr size_t kLongestPath = 4096;

size_t Length(const char16_t* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}

// True when path is folder itself or lies below it; both are resolved
// absolute paths, so comparing names is comparing places.
bool InsideFolder(const char16_t* path, const char16_t* folder) {
    size_t length = Length(folder);
    for (size_t i = 0; i < length; ++i)
        if (path[i] != folder[i]) return false;
    // The root folder ends in "/" already; any other is followed by one.
    return (length > 0 && folder[length - 1] == u'/') || path[length] == u'/';
}

// The name the host's loader is given for a linked file: the reference
// resolved against the document's own folder (never the process's working
// folder), every symbolic link followed. 1 with *resolved owned; 0 when the
// file is to be skipped: nothing is there, it is not a regular file (a
// device or a pipe would never end or never answer), or the load's rule
// keeps it from the document; -1 when memory runs out.
int32_t ResolveLinkedFile(const ConversionContext* context, const char* reference, char16_t** resolved) {
    *resolved = nullptr;
    const char16_t* folder = context->parse->documentFolder;
    const bool absolute = reference[0] == '/';
    if (!absolute && !folder) return 0;
    const size_t referenceLength = std::strlen(reference);
    char16_t* wide = NewUtf16(reference, referenceLength);
    if (!wide) return StatusNoMemory;
    char16_t* candidate = wide;
    if (!absolute) {
        const size_t folderLength = Length(folder);
        const size_t wideLength = Length(wide);
        candidate = static_cast<char16_t*>(BASALT_ALLOC(folderLength + 1 + wideLength + 1, sizeof(char16_t)));
        if (!candidate) {
            BASALT_FREE(wide);
            return StatusNoMemory;
        }
        std::memcpy(candidate, folder, folderLength * sizeof(char16_t));
        candidate[folderLength] = u'/';
        std::memcpy(candidate + folderLength + 1, wide, (wideLength + 1) * sizeof(char16_t));
        BASALT_FREE(wide);
    }
    auto* real = static_cast<char16_t*>(BASALT_ALLOC(kLongestPath, sizeof(char16_t)));
    if (!real) {
        BASALT_FREE(candidate);
        return StatusNoMemory;
    }
    uint32_t kind = 0;
    bool allowed = BasaltResolvePath(candidate, real, kLongestPath, &kind) == StatusSuccess &&
                   kind == BASALT_FILE_REGULAR;
    BASALT_FREE(candidate);
    if (allowed && context->parse->options->linkedFiles == LinkedFiles::kDocumentFolder)
        allowed = folder && InsideFolder(real, folder);
    if (!allowed) {
        BASALT_FREE(real);
        return 0;
    }
    *resolved = real;
    return 1;
}

// 1 when the linked file was decoded into bitmap; 0 when it is to be
// skipped; a negative status when memory runs out.
int32_t LoadLinked(ConversionContext* context, const char* name, BitmapHandle* bitmap) {
    // Without a loader nothing is looked at, let alone opened.
    SvgfltLoadImageFromFile loader = FileLoader(context->records);
    if (!loader) return 0;
    char16_t* resolved = nullptr;
    int32_t found = ResolveLinkedFile(context, name, &resolved);
    if (found != 1) return found;
    int32_t loaded = loader(resolved, bitmap, BASALT_BITMAP_SIZE, 0, 1, 0, 0) == StatusSuccess ? 1 : 0;
    BASALT_FREE(resolved);
    return loaded;
}

}  // namespace

int32_t ConvertImage(ConversionContext* context, int32_t elementIndex, const AffineMatrix& matrix, ObjectRef* out) {
    const ImageRecord* image = PayloadAs<ImageRecord>(&context->parse->elements[elementIndex]);
    if (!image) return StatusSuccess;
    double values[4];
    const LengthValue lengths[4] = {image->x, image->y, image->width, image->height};
    for (int i = 0; i < 4; ++i) {
        LengthValue v = lengths[i];
        int32_t status =
            ResolveLength(&v, i % 2 == 1, 1, context->emSize, context->viewportWidth, context->viewportHeight);
        if (status != StatusSuccess) return status;
        values[i] = v.value;
    }
    RasterObject record;
    std::memset(&record, 0, sizeof(record));
    if (TraceryInitObject(&record) != StatusSuccess) return StatusSuccess;
    record.header.size = sizeof(RasterObject);
    record.header.kind = RasterObjectKind;
    record.bitmapPartSize = 288;
    if (image->referenceText) {
        int32_t loaded = LoadLinked(context, image->referenceText, &record.bitmap);
        if (loaded < 0) return loaded;
        if (loaded == 0) {
            BasaltFreeBitmap(&record.bitmap);
            return StatusSuccess;
        }
    } else if (image->embeddedData) {
        SvgfltLoadImageFromMemory loader = MemoryLoader(context->records);
        if (!loader) return StatusSuccess;
        BitmapHandle decoded;
        std::memset(&decoded, 0, sizeof(decoded));
        int32_t status = loader(image->embeddedData, &decoded, BASALT_BITMAP_SIZE, 0, 1, image->embeddedSize, 0, 0);
        if (status != StatusSuccess) {
            BasaltFreeBitmap(&decoded);
            return status;
        }
        status = BasaltCopyBitmapHandle(&record.bitmap, &decoded, BASALT_BITMAP_SIZE);
        BasaltFreeBitmap(&decoded);
        if (status != StatusSuccess) {
            BasaltFreeBitmap(&record.bitmap);
            return status;
        }
    } else {
        return StatusSuccess;
    }
    record.first.x = values[0];
    record.first.y = context->flipBase - values[1];
    record.opposite.x = values[0] + values[2];
    record.opposite.y = context->flipBase - (values[1] + values[3]);
    if (record.bitmap.bitsPerPixel == 32) record.header.flags = TRACERY_FLAG_RASTER_32;
    int32_t status = AddTransformed(context, RasterObjectKind, &record, elementIndex, matrix, AddRoute::Object, out);
    BasaltFreeBitmap(&record.bitmap);
    return status;
}
