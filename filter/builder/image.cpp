// Images: the host's loaders decode an embedded data URI or a linked file
// into a bitmap, which becomes a raster object stretched over the element's
// rectangle.
#include "builder/builder.h"

#include "basalt.h"
#include "model/context.h"
#include "model/linked_files.h"
#include "model/options.h"
#include "model/values.h"
#include "svgflt/svgflt.h"

#include <cstring>

namespace {

// The info record wins if both are set. The result is null when neither record is there or its
// loader field is unset, and ConvertImage then drops an embedded image without an error.
SvgfltLoadImageFromMemory MemoryLoader(const HostRecordPair& records) {
    if (records.info) return records.info->loadImageFromMemory;
    if (records.load) return records.load->loadImageFromMemory;
    return nullptr;
}

// Only the info record is asked for a file loader. With the load record alone this gives null, so
// LoadLinked returns 0 and linked images are left out of the drawing.
SvgfltLoadImageFromFile FileLoader(const HostRecordPair& records) {
    return records.info ? records.info->loadImageFromFile : nullptr;
}

// 1 when the linked file was decoded into bitmap; 0 when it is to be
// skipped; a negative status when memory runs out.
int32_t LoadLinked(ConversionContext* context, const char* name, BitmapHandle* bitmap) {
    // Without a loader nothing is looked at, let alone opened.
    SvgfltLoadImageFromFile loader = FileLoader(context->records);
    if (!loader) return 0;
    char16_t* resolved = nullptr;
    int32_t found = ResolveLinkedFile(context->parse, name, &resolved);
    // Anything but 1 goes back unchanged: 0 skips the image, a negative status ends ConvertImage.
    // The loader has not touched the bitmap by then, so the caller has nothing to free on a
    // negative result.
    if (found != 1) return found;
    // A loader failure becomes 0, so an undecodable linked file costs only its own image; the
    // embedded branch of ConvertImage passes the loader's status on instead.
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
    // Odd indexes, y and height, resolve against the vertical side. ResolveLength writes its
    // result into the length, hence the copy v.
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
        // The record gets a handle of its own, so the loader's bitmap can be freed at once,
        // whether or not the copy succeeded.
        status = BasaltCopyBitmapHandle(&record.bitmap, &decoded, BASALT_BITMAP_SIZE);
        BasaltFreeBitmap(&decoded);
        if (status != StatusSuccess) {
            BasaltFreeBitmap(&record.bitmap);
            return status;
        }
    } else {
        return StatusSuccess;
    }
    // With flipBase 0, x 10, y 20, width 100 and height 50 give the corners (10, -20) and (110,
    // -70).
    record.first.x = values[0];
    record.first.y = context->flipBase - values[1];
    record.opposite.x = values[0] + values[2];
    record.opposite.y = context->flipBase - (values[1] + values[3]);
    if (record.bitmap.bitsPerPixel == 32) record.header.flags = TRACERY_FLAG_RASTER_32;
    int32_t status = AddTransformed(context, RasterObjectKind, &record, elementIndex, matrix, AddRoute::Object, out);
    // The bitmap still belongs to this function after the call, so it is freed on success and
    // failure alike.
    BasaltFreeBitmap(&record.bitmap);
    return status;
}
