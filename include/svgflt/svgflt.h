/*
 * svgflt: the SVG file-format filter, as a host sees it.
 *
 * The plug-in libsvgflt.so exports four functions with C linkage. Each takes
 * one record owned by the host; the filter reads its inputs at fixed byte
 * offsets and writes its answers into records the host points to, and keeps
 * no pointer to any of them once the call returns. Every field is
 * little-endian, pointers are 8 bytes, and fields may be unaligned, so the
 * records are declared packed with their gaps spelled out. Bytes not named
 * here belong to the host.
 */
#ifndef SVGFLT_SVGFLT_H
#define SVGFLT_SVGFLT_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
#define SVGFLT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define SVGFLT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(SVGFLT_BUILDING_PLUGIN)
#define SVGFLT_EXPORT __attribute__((visibility("default")))
#else
#define SVGFLT_EXPORT
#endif

#include "svgflt/status.h"

/* The format number of SVG documents in FileInfoRecord.format. */
#define SVGFLT_FORMAT_SVG 247u
/* FilterSaveRecord.format value that embeds raster images in the document. */
#define SVGFLT_SAVE_EMBED_IMAGES 289u

/* Format codes the filter hands to the host's encoders: the toolkit's code of
 * PNG, the format in which a drawing's raster objects are written out. */
#define SVGFLT_IMAGE_FORMAT_PNG 75u
/* Size in bytes of the toolkit's bitmap handle, passed to every decoder. */
#define SVGFLT_BITMAP_HANDLE_SIZE 284u

/* ---- Host callbacks ----
 * Every callback answers a status: 1 for success, anything else stops the
 * work that asked for it. Arguments the filter always passes as the same
 * constant are named after what the host's toolkit uses them for; a host
 * written for this filter may ignore them. */

/* Row delivery during fltLoad, once per row from the top:
 * (callbackContext, target bitmap, row bytes in the target's depth, flags,
 * row index, rowCount = 1, callbackUser). flags is 3, plus 4 on the first row
 * and 8 on the last. An answer other than 1 stops the delivery and becomes
 * fltLoad's answer. */
typedef int32_t (*SvgfltLineCallback)(uint64_t context, void* targetBitmap, const uint8_t* row,
                                      uint32_t flags, uint32_t rowIndex, uint32_t rowCount, uint64_t user);
/* Decode an embedded image into the bitmap handle:
 * (bytes, out bitmap, SVGFLT_BITMAP_HANDLE_SIZE, options = 0, imageIndex = 1,
 * byteCount, reserved = 0, reserved = 0). */
typedef int32_t (*SvgfltLoadImageFromMemory)(const uint8_t* bytes, void* bitmap, uint32_t bitmapSize,
                                             uint32_t options, uint32_t imageIndex, uint32_t byteCount,
                                             uint32_t reserved1, uint32_t reserved2);
/* Decode a linked image file: (UTF-16 name, out bitmap,
 * SVGFLT_BITMAP_HANDLE_SIZE, options = 0, imageIndex = 1, reserved = 0,
 * reserved = 0). */
typedef int32_t (*SvgfltLoadImageFromFile)(const char16_t* fileName, void* bitmap, uint32_t bitmapSize,
                                           uint32_t options, uint32_t imageIndex, uint32_t reserved1,
                                           uint32_t reserved2);
/* Encode a bitmap into a new Basalt memory handle: (out handle, bitmap,
 * format = SVGFLT_IMAGE_FORMAT_PNG, options = 0, reserved = 0, out byte count,
 * reserved = 0). The filter releases the handle. */
typedef int32_t (*SvgfltSaveImageToMemory)(void** handle, const void* bitmap, uint32_t format,
                                           uint32_t options, uint32_t reserved1, uint32_t* byteCount,
                                           uint32_t reserved2);
/* Encode a bitmap into a file: (UTF-16 name, bitmap,
 * format = SVGFLT_IMAGE_FORMAT_PNG, bits = 24, options = 0, reserved = 0). */
typedef int32_t (*SvgfltSaveImageToFile)(const char16_t* fileName, const void* bitmap, uint32_t format,
                                         uint32_t bits, uint32_t options, uint32_t reserved);

#pragma pack(push, 1)

/* A record of the host's from which the filter copies two values, the
 * horizontal and vertical resolution in dots per inch: into the
 * FileInfoRecord (fltInfo) and into the target bitmap (fltLoad). */
typedef struct ResolutionRecord {
    uint8_t reserved0[4];
    uint32_t xResolution; /* 4 */
    uint32_t yResolution; /* 8 */
} ResolutionRecord;

/* The data slot: a host record through which a parsed document is kept
 * between calls. fltInfo stores its FilterData here (instead of releasing
 * it); a later fltLoad that finds one paints that drawing again without
 * reading the file (load mode 0), or answers 1 at once when the drawing is
 * the caller's own (load mode 1). The host releases it with fltFreeData. */
typedef struct FilterDataSlot {
    uint8_t reserved0[12];
    void* filterData; /* 12: FilterData*, or null */
} FilterDataSlot;

/* The filter's own block linking fltInfo to later fltLoad calls. */
typedef struct FilterData {
    void* drawing;        /* 0: the VectorHandle holding the parsed document */
    uint32_t ownsDrawing; /* 8: 1 when the filter created the drawing and releases it */
    uint32_t reserved;    /* 12 */
} FilterData;

/* The argument of fltInfo. */
typedef struct FilterInfoRecord {
    uint8_t reserved0[12];
    int64_t file;            /* 12: the document, opened by the host (Basalt file handle); read from where
                                the detection leaves it, left open */
    void* fileInfo;          /* 20: FileInfoRecord to fill */
    FilterDataSlot* dataSlot;/* 28: receives the FilterData, or null to release it before returning */
    uint8_t reserved36[20];
    ResolutionRecord* resolution; /* 56 */
    uint8_t reserved64[12];
    int32_t width;           /* 76: width for the size computation; 0 or less means 640 */
    int32_t height;          /* 80: height; 0 or less means 480 */
    uint32_t sizeMode;       /* 84: SVGFLT_SIZE_* below; a short FileInfoRecord passes any value on */
    void* drawing;           /* 88: VectorHandle to parse into, or null for one the filter makes */
    uint8_t reserved96[872];
    SvgfltLoadImageFromMemory loadImageFromMemory; /* 968: decodes embedded images, or null */
    SvgfltLoadImageFromFile loadImageFromFile;     /* 976: decodes linked image files, or null */
    uint8_t reserved984[216];
    /* Read only when the FileInfoRecord is extended (its size is at least
     * SVGFLT_FILE_INFO_EXTENDED_SIZE); they replace width, height and
     * sizeMode. */
    int32_t extWidth;        /* 1200 */
    int32_t extHeight;       /* 1204 */
    uint32_t extSizeMode;    /* 1208: 1, 2 or 3 as below; any other value is 0 */
    int32_t extBits;         /* 1212: bits per pixel to report; 0 or less means 24 */
    uint32_t backgroundFlag; /* 1216: non-zero lays backgroundValue under the drawing */
    uint32_t backgroundValue;/* 1220: 0x00BBGGRR */
    uint8_t reserved1224[8];
} FilterInfoRecord;

/* Size modes: how fltInfo turns the drawing's extent into a pixel size. */
#define SVGFLT_SIZE_NATURAL 0u    /* the extent at one pixel per unit, rounded up */
#define SVGFLT_SIZE_GIVEN 1u      /* the given width and height as they are */
#define SVGFLT_SIZE_FIT 2u        /* the largest size inside the given one with the extent's aspect */
#define SVGFLT_SIZE_WIDTH 3u      /* the given width, the height following the aspect */

/* One point of a drawing: x, y, z and a spare word. In a drawing the y axis
 * points up: a document whose content lies at positive SVG y has an extent
 * at negative y (extentMin.y is the bottom, extentMax.y the top). z is 0. */
typedef struct SvgfltPoint {
    double x, y, z;
    uint32_t spare;
} SvgfltPoint;

/* Filled by fltInfo. The values at 1100, 1104, 2212, 2216 and 2276 are
 * constants of the toolkit's file-description record; their names give the
 * reading of this repository's host. */
typedef struct FileInfoRecord {
    uint32_t size;           /* 0: declared by the host; SVGFLT_FILE_INFO_EXTENDED_SIZE or more is extended */
    uint32_t format;         /* 4: SVGFLT_FORMAT_SVG */
    uint8_t reserved8[1024];
    int32_t width;           /* 1032: computed width in pixels */
    int32_t height;          /* 1036: computed height in pixels */
    int32_t bitsPerPixel;    /* 1040: 24, or the positive extBits of an extended record */
    uint8_t reserved1044[8];
    uint64_t imageSize;      /* 1052: bytes of an uncompressed raster, rows padded to 32 bits */
    uint8_t reserved1060[40];
    uint32_t documentKind;   /* 1100: 4, a vector document */
    uint32_t pageCount;      /* 1104: 1 */
    uint8_t reserved1108[8];
    uint32_t xResolution;    /* 1116: copied from the info record's ResolutionRecord */
    uint32_t yResolution;    /* 1120 */
    uint8_t reserved1124[1088];
    /* Written only in an extended record, and only when the document was
     * parsed: a host that zero-fills the record reads extentValid == 1 as
     * "the document loads". A recognised document that does not parse is
     * still described (640 x 480) with these left as they were. */
    uint32_t extentValid;    /* 2212: 1 */
    uint32_t coordinateBits; /* 2216: 64, the coordinates are doubles */
    SvgfltPoint extentMin;   /* 2220: the drawing's extent, widened by 0.5 % on every side */
    SvgfltPoint extentMax;   /* 2248 */
    int32_t extentEnd;       /* 2276: -1 */
} FileInfoRecord;

#define SVGFLT_FILE_INFO_EXTENDED_SIZE 2280u

/* Load modes of FilterLoadRecord.loadMode; any other value answers -9. */
#define SVGFLT_LOAD_FOR_RASTER 0u   /* the filter makes its own drawing, paints it into target when one is given */
#define SVGFLT_LOAD_INTO_DRAWING 1u /* the document is added to the caller's drawing */

/* The argument of fltLoad. */
typedef struct FilterLoadRecord {
    const char16_t* fileName;        /* 0: NUL-terminated UTF-16 path of the document */
    void* target;                    /* 8: BitmapHandle that receives the raster, or null for none */
    uint8_t reserved16[4];
    SvgfltLineCallback lineCallback; /* 20: receives the target's rows */
    uint64_t callbackUser;           /* 28: the callback's last argument */
    uint8_t reserved36[28];
    int32_t rasterWidth;             /* 64: size of the raster painted */
    int32_t rasterHeight;            /* 68 */
    uint64_t callbackContext;        /* 72: the callback's first argument */
    FilterDataSlot* dataSlot;        /* 80: the data slot of an earlier fltInfo, or null */
    uint8_t reserved88[24];
    uint32_t paintOption;            /* 112: 1 paints without anti-aliasing */
    void* drawing;                   /* 116: the caller's VectorHandle in SVGFLT_LOAD_INTO_DRAWING */
    uint8_t reserved124[1964];
    uint32_t loadMode;               /* 2088: SVGFLT_LOAD_* */
    uint8_t reserved2092[12];
    ResolutionRecord* resolution;    /* 2104: copied into the target bitmap */
    uint8_t reserved2112[48];
    SvgfltLoadImageFromMemory loadImageFromMemory; /* 2160: decodes embedded images, or null */
    uint8_t reserved2168[260];
    uint32_t backgroundFlag;         /* 2428: non-zero lays backgroundValue under the drawing */
    uint32_t backgroundValue;        /* 2432: 0x00BBGGRR */
    uint8_t reserved2436[4];
} FilterLoadRecord;

/* The argument of fltSave. */
typedef struct FilterSaveRecord {
    const char16_t* fileName;        /* 0: NUL-terminated UTF-16 path of the document to write */
    uint8_t reserved8[12];
    uint32_t format;                 /* 20: SVGFLT_SAVE_EMBED_IMAGES, or anything else to write raster
                                        objects as image files in a folder beside the document */
    uint8_t reserved24[72];
    uint32_t kind;                   /* 96: must be 1 */
    uint8_t reserved100[16];
    void* drawing;                   /* 116: the VectorHandle to write */
    uint8_t reserved124[876];
    SvgfltSaveImageToMemory saveImageToMemory; /* 1000: used for embedded images */
    uint8_t reserved1008[8];
    SvgfltSaveImageToFile saveImageToFile;     /* 1016: used for image files */
    uint8_t reserved1024[8];
} FilterSaveRecord;

#pragma pack(pop)

SVGFLT_STATIC_ASSERT(sizeof(ResolutionRecord) == 12, "ResolutionRecord size");
SVGFLT_STATIC_ASSERT(offsetof(ResolutionRecord, xResolution) == 4, "xResolution");
SVGFLT_STATIC_ASSERT(offsetof(ResolutionRecord, yResolution) == 8, "yResolution");
SVGFLT_STATIC_ASSERT(offsetof(FilterDataSlot, filterData) == 12, "FilterDataSlot.filterData");
SVGFLT_STATIC_ASSERT(sizeof(FilterData) == 16, "FilterData size");
SVGFLT_STATIC_ASSERT(offsetof(FilterData, ownsDrawing) == 8, "FilterData.ownsDrawing");
SVGFLT_STATIC_ASSERT(sizeof(SvgfltPoint) == 28, "point size");

SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, file) == 12, "info.file");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, fileInfo) == 20, "info.fileInfo");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, dataSlot) == 28, "info.dataSlot");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, resolution) == 56, "info.resolution");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, width) == 76, "info.width");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, height) == 80, "info.height");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, sizeMode) == 84, "info.sizeMode");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, drawing) == 88, "info.drawing");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, loadImageFromMemory) == 968, "info.loadImageFromMemory");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, loadImageFromFile) == 976, "info.loadImageFromFile");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, extWidth) == 1200, "info.extWidth");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, extHeight) == 1204, "info.extHeight");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, extSizeMode) == 1208, "info.extSizeMode");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, extBits) == 1212, "info.extBits");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, backgroundFlag) == 1216, "info.backgroundFlag");
SVGFLT_STATIC_ASSERT(offsetof(FilterInfoRecord, backgroundValue) == 1220, "info.backgroundValue");
SVGFLT_STATIC_ASSERT(sizeof(FilterInfoRecord) == 1232, "FilterInfoRecord size");

SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, format) == 4, "fileInfo.format");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, width) == 1032, "fileInfo.width");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, height) == 1036, "fileInfo.height");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, bitsPerPixel) == 1040, "fileInfo.bitsPerPixel");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, imageSize) == 1052, "fileInfo.imageSize");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, documentKind) == 1100, "fileInfo.1100");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, pageCount) == 1104, "fileInfo.1104");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, xResolution) == 1116, "fileInfo.xResolution");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, yResolution) == 1120, "fileInfo.yResolution");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, extentValid) == 2212, "fileInfo.2212");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, coordinateBits) == 2216, "fileInfo.2216");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, extentMin) == 2220, "fileInfo.extentMin");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, extentMax) == 2248, "fileInfo.extentMax");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, extentEnd) == 2276, "fileInfo.2276");
SVGFLT_STATIC_ASSERT(sizeof(FileInfoRecord) == 2280, "FileInfoRecord size");

SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, target) == 8, "load.target");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, lineCallback) == 20, "load.lineCallback");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, callbackUser) == 28, "load.callbackUser");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, rasterWidth) == 64, "load.rasterWidth");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, rasterHeight) == 68, "load.rasterHeight");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, callbackContext) == 72, "load.callbackContext");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, dataSlot) == 80, "load.dataSlot");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, paintOption) == 112, "load.paintOption");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, drawing) == 116, "load.drawing");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, loadMode) == 2088, "load.loadMode");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, resolution) == 2104, "load.resolution");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, loadImageFromMemory) == 2160, "load.loadImageFromMemory");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, backgroundFlag) == 2428, "load.backgroundFlag");
SVGFLT_STATIC_ASSERT(offsetof(FilterLoadRecord, backgroundValue) == 2432, "load.backgroundValue");
SVGFLT_STATIC_ASSERT(sizeof(FilterLoadRecord) == 2440, "FilterLoadRecord size");

SVGFLT_STATIC_ASSERT(offsetof(FilterSaveRecord, format) == 20, "save.format");
SVGFLT_STATIC_ASSERT(offsetof(FilterSaveRecord, kind) == 96, "save.kind");
SVGFLT_STATIC_ASSERT(offsetof(FilterSaveRecord, drawing) == 116, "save.drawing");
SVGFLT_STATIC_ASSERT(offsetof(FilterSaveRecord, saveImageToMemory) == 1000, "save.saveImageToMemory");
SVGFLT_STATIC_ASSERT(offsetof(FilterSaveRecord, saveImageToFile) == 1016, "save.saveImageToFile");
SVGFLT_STATIC_ASSERT(sizeof(FilterSaveRecord) == 1032, "FilterSaveRecord size");

/* ---- Extensions ----
 * Options beyond the toolkit's records. A host that never calls
 * fltSetOptions gets the toolkit's behaviour unchanged. Options hold for the
 * loads (fltInfo, fltLoad) that follow on the calling thread, so hosts that
 * load on several threads set them per thread and never see each other's. */

/* What a painted raster shows. */
#define SVGFLT_FRAME_EXTENT 0u   /* the drawing's extent, widened by 0.5 % (the toolkit's framing) */
#define SVGFLT_FRAME_DOCUMENT 1u /* the root viewport: width, height, viewBox and preserveAspectRatio,
                                    as browsers frame a document; the extent when the root has no usable
                                    size */

/* How the document is read and painted. */
#define SVGFLT_MODE_TOOLKIT 0u /* the toolkit's pens and brushes: two-colour gradients, opacity
                                  bands, whole-unit pens, strict refusals */
#define SVGFLT_MODE_FULL 1u    /* the picture the document describes, as common renderers draw it */

/* Which linked files (images) a document may reach. data: URIs always work. */
#define SVGFLT_LINKS_DOCUMENT_FOLDER 0u /* regular files in the document's folder or below */
#define SVGFLT_LINKS_ANY_PATH 1u        /* any regular file the process may read */

/* What a painted raster starts from when the load record lays no background. */
#define SVGFLT_BACKGROUND_WHITE 0u       /* white, the toolkit's */
#define SVGFLT_BACKGROUND_TRANSPARENT 1u /* a 32-bit target starts transparent and receives straight
                                            (not premultiplied) alpha in B, G, R, A order; other depths
                                            stay on white */

typedef struct SvgfltOptions {
    uint32_t size;        /* sizeof(SvgfltOptions) as the host was built; older, shorter records stay valid */
    uint32_t frame;       /* SVGFLT_FRAME_* */
    uint32_t renderMode;  /* SVGFLT_MODE_* */
    uint32_t linkedFiles; /* SVGFLT_LINKS_* */
    uint32_t diagnostics; /* 1: keep where a load failed, for fltGetDiagnostic */
    uint32_t background;  /* SVGFLT_BACKGROUND_* */
    uint32_t paintThreads; /* 0: rasters are painted whole on the loading thread. n >= 1: a drawing of
                              shapes is painted in bands of rows on up to n threads; the picture is the
                              same whatever n, and may differ from the whole one by a unit of a colour
                              channel where an edge meets a band's first row */
    uint32_t reserved[1]; /* zero; later options */
} SvgfltOptions;

/* The frame of the last document loaded on this thread, in drawing units
 * (y up, as the extent). */
typedef struct SvgfltDocumentFrame {
    uint32_t size;       /* sizeof(SvgfltDocumentFrame), set by the host */
    uint32_t valid;      /* 1 when the root gave a viewport; 0 leaves the rest zero */
    double minX, minY;   /* the frame's corners in drawing units */
    double maxX, maxY;
    double width;        /* the viewport's size in pixels at 96 dpi */
    double height;
} SvgfltDocumentFrame;

/* Where the last load on this thread failed, kept when the options ask for
 * diagnostics. Text fields are NUL-terminated and empty when unknown. */
typedef struct SvgfltDiagnostic {
    uint32_t size;       /* sizeof(SvgfltDiagnostic), set by the host */
    int32_t status;      /* the failure's status; 0 when the last load failed nowhere (it loaded, or
                            diagnostics were off) */
    uint32_t line;       /* from 1; 0 when unknown */
    uint32_t column;     /* from 1, in bytes of the line */
    char element[32];    /* the element being read, e.g. "rect" */
    char attribute[64];  /* the attribute being read, e.g. "width" */
    char rule[160];      /* the rule the document broke, e.g. "attribute width given twice" */
} SvgfltDiagnostic;

/* Copies the options for the calling thread; null puts the defaults back.
 * Answers -9 for a size below the first two fields or an unknown value. */
SVGFLT_EXPORT int32_t fltSetOptions(const SvgfltOptions* options);
/* The document frame the last successful fltInfo or fltLoad on this thread
 * found; -13 for a null record or a size too small. */
SVGFLT_EXPORT int32_t fltGetDocumentFrame(SvgfltDocumentFrame* frame);
/* The diagnostic of the last fltInfo or fltLoad that read a file on this
 * thread; -13 for a null record or a size too small. */
SVGFLT_EXPORT int32_t fltGetDiagnostic(SvgfltDiagnostic* diagnostic);
/* What the full mode's lenient reading of the last fltInfo or fltLoad on
 * this thread passed over (an invalid value, an element missing what it
 * needs), kept when the options ask for diagnostics: entry index (from 0)
 * of the first 32, with status the reader answered for it. *total, when not
 * null, gets how many were passed over in all. -13 for a null record or a
 * size too small, -9 for an index beyond the kept entries. */
SVGFLT_EXPORT int32_t fltGetPassedOver(uint32_t index, SvgfltDiagnostic* diagnostic, uint32_t* total);

typedef int32_t (*SvgfltSetOptionsFn)(const SvgfltOptions*);
typedef int32_t (*SvgfltGetDocumentFrameFn)(SvgfltDocumentFrame*);
typedef int32_t (*SvgfltGetDiagnosticFn)(SvgfltDiagnostic*);
typedef int32_t (*SvgfltGetPassedOverFn)(uint32_t, SvgfltDiagnostic*, uint32_t*);

/* Where the last fltInfo or fltLoad on this thread that read a document
 * spent its time, in seconds: reading the file into element records (the
 * XML and the element readers), and turning the records into the drawing. */
typedef struct SvgfltPhaseTimes {
    uint32_t size;       /* sizeof(SvgfltPhaseTimes), set by the host */
    uint32_t reserved;
    double parseSeconds;
    double convertSeconds;
} SvgfltPhaseTimes;

/* -13 for a null record or a size too small. */
SVGFLT_EXPORT int32_t fltGetPhaseTimes(SvgfltPhaseTimes* times);
typedef int32_t (*SvgfltGetPhaseTimesFn)(SvgfltPhaseTimes*);

/* ---- The four exports ---- */
SVGFLT_EXPORT int32_t fltInfo(FilterInfoRecord* record);
SVGFLT_EXPORT int32_t fltLoad(FilterLoadRecord* record);
SVGFLT_EXPORT int32_t fltSave(FilterSaveRecord* record);
SVGFLT_EXPORT int32_t fltFreeData(FilterData* data, uint32_t flag);

typedef int32_t (*SvgfltInfoFn)(FilterInfoRecord*);
typedef int32_t (*SvgfltLoadFn)(FilterLoadRecord*);
typedef int32_t (*SvgfltSaveFn)(FilterSaveRecord*);
typedef int32_t (*SvgfltFreeDataFn)(FilterData*, uint32_t);

#ifdef __cplusplus
}
#endif

#endif /* SVGFLT_SVGFLT_H */
