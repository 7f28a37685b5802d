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

/* ---- Host callbacks ---- */

/* Row delivery: (callbackContext, target bitmap, row bytes, flags, row, 1,
 * callbackUser). flags is 3, plus 4 on the first row and 8 on the last. */
typedef int32_t (*SvgfltLineCallback)(uint64_t context, void* targetBitmap, const uint8_t* row,
                                      uint32_t flags, uint32_t rowIndex, uint32_t one, uint64_t user);
/* Decode an embedded image: (bytes, out bitmap, 284, 0, 1, byte count, 0, 0). */
typedef int32_t (*SvgfltLoadImageFromMemory)(const uint8_t* bytes, void* bitmap, uint32_t bitmapSize,
                                             uint32_t a, uint32_t b, uint32_t byteCount,
                                             uint32_t c, uint32_t d);
/* Decode a linked image file: (UTF-16 name, out bitmap, 284, 0, 1, 0, 0). */
typedef int32_t (*SvgfltLoadImageFromFile)(const char16_t* fileName, void* bitmap, uint32_t bitmapSize,
                                           uint32_t a, uint32_t b, uint32_t c, uint32_t d);
/* Encode a bitmap into a memory handle: (out handle, bitmap, 75, 0, 0, out
 * byte count, 0). The handle is a Basalt memory handle. */
typedef int32_t (*SvgfltSaveImageToMemory)(void** handle, const void* bitmap, uint32_t quality,
                                           uint32_t a, uint32_t b, uint32_t* byteCount, uint32_t c);
/* Encode a bitmap into a file: (UTF-16 name, bitmap, 75, 24, 0, 0). */
typedef int32_t (*SvgfltSaveImageToFile)(const char16_t* fileName, const void* bitmap, uint32_t quality,
                                         uint32_t bits, uint32_t a, uint32_t b);

#pragma pack(push, 1)

/* A record of the host's from which the filter reads two values. */
typedef struct ResolutionRecord {
    uint8_t reserved0[4];
    uint32_t xResolution; /* 4 */
    uint32_t yResolution; /* 8 */
} ResolutionRecord;

/* Holds the FilterData of an earlier fltInfo at offset 12. */
typedef struct FilterDataSlot {
    uint8_t reserved0[12];
    void* filterData; /* 12 */
} FilterDataSlot;

/* The filter's own block linking fltInfo to later fltLoad calls. */
typedef struct FilterData {
    void* drawing;        /* 0: the VectorHandle holding the parsed document */
    uint32_t ownsDrawing; /* 8: 1 when the filter created the drawing */
    uint32_t reserved;    /* 12 */
} FilterData;

typedef struct FilterInfoRecord {
    uint8_t reserved0[12];
    int64_t file;            /* 12: open file handle (Basalt) */
    void* fileInfo;          /* 20: FileInfoRecord to fill */
    FilterDataSlot* dataSlot;/* 28 */
    uint8_t reserved36[20];
    ResolutionRecord* resolution; /* 56 */
    uint8_t reserved64[12];
    int32_t width;           /* 76 */
    int32_t height;          /* 80 */
    uint32_t sizeMode;       /* 84 */
    void* drawing;           /* 88: VectorHandle to parse into, or null */
    uint8_t reserved96[872];
    SvgfltLoadImageFromMemory loadImageFromMemory; /* 968 */
    SvgfltLoadImageFromFile loadImageFromFile;     /* 976 */
    uint8_t reserved984[216];
    int32_t extWidth;        /* 1200 */
    int32_t extHeight;       /* 1204 */
    uint32_t extSizeMode;    /* 1208 */
    int32_t extBits;         /* 1212 */
    uint32_t backgroundFlag; /* 1216 */
    uint32_t backgroundValue;/* 1220 */
    uint8_t reserved1224[8];
} FilterInfoRecord;

/* One point of a drawing: x, y, z and a spare word. */
typedef struct SvgfltPoint {
    double x, y, z;
    uint32_t spare;
} SvgfltPoint;

typedef struct FileInfoRecord {
    uint32_t size;           /* 0: declared by the host; 2280 or more is extended */
    uint32_t format;         /* 4: 247 */
    uint8_t reserved8[1024];
    int32_t width;           /* 1032 */
    int32_t height;          /* 1036 */
    int32_t bitsPerPixel;    /* 1040 */
    uint8_t reserved1044[8];
    uint64_t imageSize;      /* 1052 */
    uint8_t reserved1060[40];
    uint32_t fixedWord1100;  /* 1100: 4 */
    uint32_t fixedWord1104;  /* 1104: 1 */
    uint8_t reserved1108[8];
    uint32_t xResolution;    /* 1116 */
    uint32_t yResolution;    /* 1120 */
    uint8_t reserved1124[1088];
    uint32_t extWord2212;    /* 2212: 1 */
    uint32_t extWord2216;    /* 2216: 64 */
    SvgfltPoint extentMin;   /* 2220 */
    SvgfltPoint extentMax;   /* 2248 */
    int32_t extWord2276;     /* 2276: -1 */
} FileInfoRecord;

#define SVGFLT_FILE_INFO_EXTENDED_SIZE 2280u

typedef struct FilterLoadRecord {
    const char16_t* fileName;        /* 0 */
    void* target;                    /* 8: BitmapHandle for the raster, or null */
    uint8_t reserved16[4];
    SvgfltLineCallback lineCallback; /* 20 */
    uint64_t callbackUser;           /* 28 */
    uint8_t reserved36[28];
    int32_t rasterWidth;             /* 64 */
    int32_t rasterHeight;            /* 68 */
    uint64_t callbackContext;        /* 72 */
    FilterDataSlot* dataSlot;        /* 80 */
    uint8_t reserved88[24];
    uint32_t paintOption;            /* 112 */
    void* drawing;                   /* 116 */
    uint8_t reserved124[1964];
    uint32_t loadMode;               /* 2088 */
    uint8_t reserved2092[12];
    ResolutionRecord* resolution;    /* 2104 */
    uint8_t reserved2112[48];
    SvgfltLoadImageFromMemory loadImageFromMemory; /* 2160 */
    uint8_t reserved2168[260];
    uint32_t backgroundFlag;         /* 2428 */
    uint32_t backgroundValue;        /* 2432 */
    uint8_t reserved2436[4];
} FilterLoadRecord;

typedef struct FilterSaveRecord {
    const char16_t* fileName;        /* 0 */
    uint8_t reserved8[12];
    uint32_t format;                 /* 20 */
    uint8_t reserved24[72];
    uint32_t kind;                   /* 96: must be 1 */
    uint8_t reserved100[16];
    void* drawing;                   /* 116 */
    uint8_t reserved124[876];
    SvgfltSaveImageToMemory saveImageToMemory; /* 1000 */
    uint8_t reserved1008[8];
    SvgfltSaveImageToFile saveImageToFile;     /* 1016 */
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
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, fixedWord1100) == 1100, "fileInfo.1100");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, fixedWord1104) == 1104, "fileInfo.1104");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, xResolution) == 1116, "fileInfo.xResolution");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, yResolution) == 1120, "fileInfo.yResolution");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, extWord2212) == 2212, "fileInfo.2212");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, extWord2216) == 2216, "fileInfo.2216");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, extentMin) == 2220, "fileInfo.extentMin");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, extentMax) == 2248, "fileInfo.extentMax");
SVGFLT_STATIC_ASSERT(offsetof(FileInfoRecord, extWord2276) == 2276, "fileInfo.2276");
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
