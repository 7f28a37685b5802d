/*
 * A minimal host of the svgflt plug-in, built from the installed files
 * alone:
 *
 *   cc host.c $(pkg-config --cflags --libs svgflt) -o host
 *   ./host drawing.svg drawing.ppm [PLUGIN]
 *
 * It loads the plug-in as the toolkit does (dlopen and the exports by
 * name), asks fltInfo for the document's size, keeping the parsed drawing in
 * the data slot, has fltLoad paint that drawing into a 24-bit bitmap row by
 * row, and writes the rows as a binary PPM picture.
 */
#include <svgflt/svgflt.h>
#include <svgflt/basalt.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef SVGFLT_PLUGIN_PATH
#define SVGFLT_PLUGIN_PATH "libsvgflt.so"
#endif

/* UTF-16 names for the plug-in and the kernel; ASCII paths only, for brevity. */
static char16_t* Utf16(const char* text) {
    size_t length = strlen(text);
    char16_t* out = malloc((length + 1) * sizeof(char16_t));
    for (size_t i = 0; out && i <= length; ++i) out[i] = (unsigned char)text[i];
    return out;
}

/* Each row arrives in the target's depth: B, G, R per pixel, rows padded to
 * 32 bits, from the top. The callback keeps it in the target bitmap. */
static int32_t KeepRow(uint64_t context, void* target, const uint8_t* row, uint32_t flags, uint32_t rowIndex,
                       uint32_t rowCount, uint64_t user) {
    (void)context, (void)flags, (void)rowCount, (void)user;
    BitmapHandle* bitmap = target;
    return BasaltPutBitmapRow(bitmap, row, rowIndex, bitmap->bytesPerRow);
}

static int WritePpm(const char* path, BitmapHandle* bitmap) {
    FILE* out = fopen(path, "wb");
    if (!out) return 0;
    fprintf(out, "P6\n%u %u\n255\n", bitmap->width, bitmap->height);
    for (uint32_t y = 0; y < bitmap->height; ++y) {
        const uint8_t* row = BasaltBitmapRow(bitmap, y);
        for (uint32_t x = 0; x < bitmap->width; ++x) {
            const uint8_t rgb[3] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
            fwrite(rgb, 1, 3, out);
        }
    }
    return fclose(out) == 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s IN.svg OUT.ppm [PLUGIN]\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argc > 3 ? argv[3] : SVGFLT_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    SvgfltInfoFn info = (SvgfltInfoFn)dlsym(library, "fltInfo");
    SvgfltLoadFn load = (SvgfltLoadFn)dlsym(library, "fltLoad");
    SvgfltFreeDataFn freeData = (SvgfltFreeDataFn)dlsym(library, "fltFreeData");
    if (!info || !load || !freeData) {
        fprintf(stderr, "the plug-in lacks its exports\n");
        return 3;
    }

    char16_t* name = Utf16(argv[1]);
    ResolutionRecord resolution = {{0}, 96, 96};
    FilterDataSlot slot = {{0}, NULL};
    /* Records are large and mostly the toolkit's own: zero them, then name
     * the fields this host uses. */
    FilterInfoRecord* infoRecord = calloc(1, sizeof *infoRecord);
    FileInfoRecord* described = calloc(1, sizeof *described);
    FilterLoadRecord* loadRecord = calloc(1, sizeof *loadRecord);
    BitmapHandle target;
    memset(&target, 0, sizeof target);
    int exitStatus = 1;

    /* fltInfo reads a file the host opened through the kernel. */
    BasaltFile file = BasaltOpenFile(name, BASALT_O_BINARY, BASALT_S_IREAD);
    if (file == -1) {
        fprintf(stderr, "%s: cannot be opened\n", argv[1]);
        goto done;
    }
    described->size = SVGFLT_FILE_INFO_EXTENDED_SIZE; /* extended: extentValid tells a parsed document */
    infoRecord->file = file;
    infoRecord->fileInfo = described;
    infoRecord->dataSlot = &slot; /* keep the parsed drawing for fltLoad */
    infoRecord->resolution = &resolution;
    int32_t status = info(infoRecord);
    BasaltCloseFile(file);
    if (status == StatusSuccess && described->extentValid != 1) {
        /* Recognised but not parsed: fltLoad tells why. */
        loadRecord->fileName = name;
        loadRecord->resolution = &resolution;
        status = load(loadRecord);
        if (status == StatusSuccess) status = StatusBadFormat;
    }
    if (status != StatusSuccess) {
        fprintf(stderr, "%s: error %d\n", argv[1], status);
        goto done;
    }

    /* The raster: the size fltInfo computed, 24 bits per pixel. */
    status = BasaltInitBitmap(&target, BASALT_BITMAP_SIZE, described->width, described->height, 24);
    if (status == StatusSuccess) status = BasaltAllocBitmap(&target, 1);
    if (status == StatusSuccess) {
        loadRecord->fileName = name;
        loadRecord->target = &target;
        loadRecord->lineCallback = KeepRow;
        loadRecord->rasterWidth = described->width;
        loadRecord->rasterHeight = described->height;
        loadRecord->dataSlot = &slot; /* paints the kept drawing without reading the file again */
        loadRecord->loadMode = SVGFLT_LOAD_FOR_RASTER;
        loadRecord->resolution = &resolution;
        status = load(loadRecord);
    }
    if (status != StatusSuccess) {
        fprintf(stderr, "%s: error %d\n", argv[1], status);
    } else if (!WritePpm(argv[2], &target)) {
        fprintf(stderr, "%s: cannot be written\n", argv[2]);
    } else {
        printf("%s: %d x %d pixels\n", argv[2], described->width, described->height);
        exitStatus = 0;
    }

done:
    if (slot.filterData) freeData((FilterData*)slot.filterData, 0);
    BasaltFreeBitmap(&target);
    free(loadRecord);
    free(described);
    free(infoRecord);
    free(name);
    dlclose(library);
    return exitStatus;
}
