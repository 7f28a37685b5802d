/*
 * libbasalt: the toolkit's kernel, as the filter and its hosts use it.
 *
 * Allocation with bookkeeping (every live block and tracked object is
 * recorded with the module and line that made it), files named in UTF-16,
 * memory handles, device contexts, and bitmaps. Status 1 is success.
 */
#ifndef BASALT_H
#define BASALT_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h> /* char16_t, a keyword in C++ */
#endif

#ifdef __cplusplus
#define BASALT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define BASALT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define BASALT_API __attribute__((visibility("default")))

/* Statuses the kernel answers: 1 success, -1 memory exhausted, -9 an
 * argument the kernel does not handle (a wrong structure size, a size or
 * depth out of range, a row outside the bitmap, a bitmap without image
 * memory), -13 a required pointer is null. */
#define BASALT_STATUS_SUCCESS 1
#define BASALT_STATUS_NO_MEMORY (-1)
#define BASALT_STATUS_FILE_READ (-7)
#define BASALT_STATUS_UNSUPPORTED (-9)
#define BASALT_STATUS_BAD_ARGUMENT (-13)

/* The module name every allocation names: the wide form of the source file. */
#define BASALT_MODULE u"" __FILE__

/* ---- Allocation ---- */

/* count x elementSize bytes, not zeroed; null when the product overflows or
 * memory is exhausted. */
BASALT_API void* BasaltAlloc(size_t count, size_t elementSize, int32_t line, const char16_t* file);
BASALT_API void* BasaltAllocZeroed(size_t count, size_t elementSize, int32_t line, const char16_t* file);
/* Zeroed memory for pixels, which are written whole soon after: blocks of
 * megabytes are then backed by huge pages where the system has them. Freed,
 * resized and counted like any other block. */
BASALT_API void* BasaltAllocPixels(size_t count, size_t elementSize, int32_t line, const char16_t* file);
/* Grows or shrinks a block (null block allocates); null on failure with the
 * old block kept. */
BASALT_API void* BasaltRealloc(void* block, size_t newSize, int32_t line, const char16_t* file);
/* Null is accepted and ignored. */
BASALT_API void BasaltFree(void* block, int32_t line, const char16_t* file);

BASALT_API void BasaltFillMemory(void* block, int byte, size_t count);
BASALT_API void BasaltCopyMemory(void* destination, const void* source, size_t count);
/* 0 when the two ranges hold the same bytes. */
BASALT_API int32_t BasaltCompareMemory(const void* a, const void* b, size_t count);

/* Objects made with the language's own creation are announced and withdrawn
 * here, so that the bookkeeping sees them too. Kind 4 is an XML node. */
BASALT_API void BasaltTrackObject(uint32_t kind, const void* object, int32_t line, const char16_t* file);
BASALT_API void BasaltUntrackObject(uint32_t kind, const void* object, int32_t line, const char16_t* file);
/* The same for count objects of one kind from one call site at once (null
 * entries are skipped): each object is announced or withdrawn exactly as by
 * the single calls, at the cost of one pass through the bookkeeping. */
BASALT_API void BasaltTrackObjects(uint32_t kind, const void* const* objects, size_t count, int32_t line,
                                   const char16_t* file);
BASALT_API void BasaltUntrackObjects(uint32_t kind, const void* const* objects, size_t count, int32_t line,
                                     const char16_t* file);

/* Convenience forms that name the call site. */
#define BASALT_ALLOC(count, size) BasaltAlloc((count), (size), __LINE__, BASALT_MODULE)
#define BASALT_ALLOC_ZEROED(count, size) BasaltAllocZeroed((count), (size), __LINE__, BASALT_MODULE)
#define BASALT_ALLOC_PIXELS(count, size) BasaltAllocPixels((count), (size), __LINE__, BASALT_MODULE)
#define BASALT_REALLOC(block, size) BasaltRealloc((block), (size), __LINE__, BASALT_MODULE)
#define BASALT_FREE(block) BasaltFree((block), __LINE__, BASALT_MODULE)
#define BASALT_TRACK(kind, object) BasaltTrackObject((kind), (object), __LINE__, BASALT_MODULE)
#define BASALT_UNTRACK(kind, object) BasaltUntrackObject((kind), (object), __LINE__, BASALT_MODULE)

/* ---- Bookkeeping, for tests and hosts ---- */

BASALT_API size_t BasaltLiveBlockCount(void);
BASALT_API size_t BasaltLiveObjectCount(void);
/* Allocation requests made so far (successful or not); lets a test count the
 * allocations of a call and then fail each one in turn. */
BASALT_API size_t BasaltAllocationCount(void);
/* Makes the n-th allocation request from now fail (1 is the next one);
 * 0 switches failure injection off. */
BASALT_API void BasaltFailAllocationAt(size_t n);
/* Writes a report of every live block and tracked object ("module:line size"
 * per line) into buffer, NUL-terminated and cut to capacity; answers the
 * length the whole report needs. */
BASALT_API size_t BasaltReportLive(char* buffer, size_t capacity);

/* ---- Files ---- */

typedef int64_t BasaltFile; /* -1 is no file */

/* Open flags, as the C run-time's. */
#define BASALT_O_RDONLY 0x0000u
#define BASALT_O_WRONLY 0x0001u
#define BASALT_O_RDWR 0x0002u
#define BASALT_O_APPEND 0x0008u
#define BASALT_O_CREAT 0x0100u
#define BASALT_O_TRUNC 0x0200u
#define BASALT_O_EXCL 0x0400u
#define BASALT_O_TEXT 0x4000u
#define BASALT_O_BINARY 0x8000u
/* Permission modes. */
#define BASALT_S_IREAD 0x0100u
#define BASALT_S_IWRITE 0x0080u

/* name: NUL-terminated UTF-16, converted to a UTF-8 path; a name with an
 * unpaired surrogate or longer than the system's path limit is refused
 * rather than approximated. -1 on failure.
 * flags: the access mode (RDONLY, WRONLY or RDWR) with APPEND, CREAT, TRUNC
 * and EXCL as their POSIX namesakes; TEXT and BINARY both read and write
 * bytes unchanged; the run-time's hints 0x10, 0x20, 0x80 and 0x1000 are
 * accepted and change nothing. Refused: any other bit, access mode 3, TRUNC
 * with read-only access (which would empty the file), EXCL without CREAT.
 * Folders do not open. Descriptors are never inherited by child processes.
 * mode: a new file is readable, and writable when BASALT_S_IWRITE is given;
 * the process umask applies. */
BASALT_API BasaltFile BasaltOpenFile(const char16_t* name, uint32_t flags, uint32_t mode);
BASALT_API int32_t BasaltCloseFile(BasaltFile file);
/* Answers the bytes moved (fewer than count only at the end of the file or
 * when an error follows some bytes), or -1 on an error. */
BASALT_API int64_t BasaltReadFile(BasaltFile file, void* buffer, uint32_t count);
BASALT_API int64_t BasaltWriteFile(BasaltFile file, const void* buffer, uint32_t count);
/* origin 0 start, 1 current, 2 end; answers the new position or -1. */
BASALT_API int64_t BasaltSeekFile(BasaltFile file, int64_t offset, int32_t origin);
/* Copies the whole file; flags 0 replaces an existing destination, any
 * other value leaves it alone and answers 0. Non-zero when the copy exists
 * afterwards; a copy that fails half-way is removed. A file copied onto
 * itself is left as it is. */
BASALT_API int32_t BasaltCopyFile(const char16_t* source, const char16_t* destination, uint32_t flags);

/* Moves the file replacement over target in one step (both in one folder):
 * a reader sees the old file or the new one, never a part of either. When
 * target exists the moved file takes its permission bits. Non-zero on
 * success. */
BASALT_API int32_t BasaltReplaceFile(const char16_t* replacement, const char16_t* target);
/* Removes a file (never a folder); non-zero when it was removed. */
BASALT_API int32_t BasaltRemoveFile(const char16_t* name);

/* What a path reaches, as BasaltResolvePath reports it. */
#define BASALT_FILE_REGULAR 1u
#define BASALT_FILE_FOLDER 2u
#define BASALT_FILE_OTHER 3u /* a device, a pipe or a socket */

/* The folder holding an open file: an absolute path with every symbolic
 * link resolved, NUL-terminated UTF-16 in at most capacity units. Answers 1;
 * -9 when the file is not a named regular file in a folder (a pipe, a memory
 * file, a file removed or renamed since it was opened); -13 for a bad handle
 * or buffer, or a name that does not fit. */
BASALT_API int32_t BasaltGetFileFolder(BasaltFile file, char16_t* folder, uint32_t capacity);
/* The absolute path the name reaches with every symbolic link, "." and ".."
 * resolved, in at most capacity units, and what is there (BASALT_FILE_*).
 * Nothing is opened, so naming a pipe or a device never blocks. Answers 1;
 * -7 when nothing is there or a folder on the way cannot be searched; -13
 * for bad arguments or a path that does not fit. */
BASALT_API int32_t BasaltResolvePath(const char16_t* name, char16_t* resolved, uint32_t capacity, uint32_t* kind);

/* ---- Memory handles ---- */

/* A memory handle is one recorded block (named by the line and file given
 * to BasaltAllocHandle) holding size zero-filled bytes. The bytes never
 * move: locking counts and answers them, unlocking counts down. Null and
 * foreign handles answer size 0 and a null pointer. */
typedef struct BasaltMemoryBlock* BasaltMemoryHandle;

BASALT_API BasaltMemoryHandle BasaltAllocHandle(size_t size, int32_t line, const char16_t* file);
BASALT_API size_t BasaltHandleSize(BasaltMemoryHandle handle);
BASALT_API void* BasaltLockHandle(BasaltMemoryHandle handle);
BASALT_API void BasaltUnlockHandle(BasaltMemoryHandle handle);
BASALT_API void BasaltFreeHandle(BasaltMemoryHandle handle, int32_t line, const char16_t* file);

/* ---- Bitmaps ---- */

/* One palette entry. */
typedef struct BasaltRgbQuad {
    uint8_t blue, green, red, reserved;
} BasaltRgbQuad;

#pragma pack(push, 1)
/*
 * The 284-byte bitmap handle.
 *
 * Layout: rows run top-down from pixels, bytesPerRow apart; every row is
 * width x bitsPerPixel bits rounded up to a multiple of 4 bytes, and the
 * padding is zero after allocation. Pixels are B, G, R (24 bits) or B, G, R,
 * A (32 bits, straight alpha, 255 opaque); 16 bits are a little-endian 5-6-5
 * word with red in the top bits; 1, 4 and 8 bits are palette indices packed
 * most significant bits first. imageBytes is bytesPerRow x height.
 *
 * Ownership: pixels and palette are Basalt blocks owned by the handle and
 * released by BasaltFreeBitmap. A byte copy of a handle shares them; only
 * BasaltCopyBitmapHandle makes an independent one.
 *
 * Fields the kernel sets: structSize, state, width, height, bitsPerPixel,
 * bytesPerRow, imageBytes (BasaltInitBitmap), pixels, palette, paletteCount,
 * memoryKind, lockCount. hostWord is the host's and only copied. The
 * resolution starts at 96 dots per inch and is the caller's to change; the
 * reserved bytes stay zero.
 */
typedef struct BitmapHandle {
    uint32_t structSize;      /* 0: 284 */
    uint32_t state;           /* 4: BASALT_BITMAP_* bits */
    uint8_t* pixels;          /* 8: image memory, owned by the handle */
    uint32_t memoryKind;      /* 16: the kind given to BasaltAllocBitmap */
    uint32_t width;           /* 20: pixels per row */
    uint32_t height;          /* 24: row count */
    uint32_t bitsPerPixel;    /* 28: 1, 4, 8, 16, 24 or 32 */
    uint32_t bytesPerRow;     /* 32 */
    uint64_t imageBytes;      /* 36: bytesPerRow x height */
    uint32_t lockCount;       /* 44 */
    uint8_t reserved48[4];
    uint32_t paletteCount;    /* 52: palette colours */
    BasaltRgbQuad* palette;   /* 56: owned by the handle */
    uint8_t reserved64[4];
    uint32_t hostWord;        /* 68: the host's own word, kept and copied, never interpreted */
    uint8_t reserved72[28];
    uint32_t xResolution;     /* 100: dots per inch */
    uint32_t yResolution;     /* 104 */
    uint8_t reserved108[176];
} BitmapHandle;
#pragma pack(pop)

#define BASALT_BITMAP_SIZE 284u
#define BASALT_BITMAP_INITIALISED 0x1u
#define BASALT_BITMAP_ALLOCATED 0x2u
/* The largest width or height a bitmap accepts. */
#define BASALT_BITMAP_MAX_SIDE 32768u

BASALT_STATIC_ASSERT(sizeof(BasaltRgbQuad) == 4, "palette entry");
BASALT_STATIC_ASSERT(sizeof(BitmapHandle) == 284, "BitmapHandle size");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, pixels) == 8, "pixels");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, width) == 20, "width");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, height) == 24, "row count");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, bitsPerPixel) == 28, "bits per pixel");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, bytesPerRow) == 32, "bytes per row");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, imageBytes) == 36, "image bytes");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, paletteCount) == 52, "palette count");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, palette) == 56, "palette");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, hostWord) == 68, "host word");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, xResolution) == 100, "x resolution");
BASALT_STATIC_ASSERT(offsetof(BitmapHandle, yResolution) == 104, "y resolution");

/* Zero-fills the handle and sets it up (structSize must be 284; sides 1 to
 * BASALT_BITMAP_MAX_SIDE; 1, 4, 8, 16, 24 or 32 bits); no image memory yet.
 * Anything else answers -9 and leaves the handle alone. */
BASALT_API int32_t BasaltInitBitmap(BitmapHandle* bitmap, uint32_t structSize, int32_t width, int32_t height,
                                    int32_t bitsPerPixel);
/* Allocates zeroed image memory. At 8 bits or less a palette set earlier
 * is kept; otherwise the bitmap gets 2^bits grey levels from black to
 * white. Memory allocated before is released. -9 for a handle that was not
 * set up, -1 when memory is exhausted (the handle keeps what it had). */
BASALT_API int32_t BasaltAllocBitmap(BitmapHandle* bitmap, uint32_t memoryKind);
/* Releases image memory and palette; the handle stays initialised. */
BASALT_API void BasaltFreeBitmap(BitmapHandle* bitmap);
/* Deep copy: the destination gets all 284 bytes of the source and its own
 * image memory and palette. What the destination held before is
 * overwritten, not released (it is often a byte copy of the source). On
 * failure the destination is left as it was. */
BASALT_API int32_t BasaltCopyBitmapHandle(BitmapHandle* destination, const BitmapHandle* source, uint32_t size);
/* Fills every pixel with colour 0x00BBGGRR, opaque at 32 bits (nearest
 * palette entry at 8 bits or less); row padding is left alone. */
BASALT_API int32_t BasaltFillBitmap(BitmapHandle* bitmap, uint32_t colour);
/* Converts source to bits per pixel into destination (in place when both are
 * one handle). Any depth converts to any other through B, G, R, A: alpha is
 * 255 where the source has none and is dropped below 32 bits. Indexed
 * results get a fixed palette and each colour its nearest entry, without
 * dithering, whatever the method:
 *   8 bits: a 6 x 6 x 6 cube (index r*36 + g*6 + b, levels 0, 51, ..., 255)
 *           and 40 greys (entry 216 + j at ((j + 1) x 255 + 20) / 41);
 *   4 bits: the 16 standard VGA colours, in their usual order;
 *   1 bit:  black and white; a pixel is white when its luminance
 *           (0.299 R + 0.587 G + 0.114 B) is 128 or more.
 * A separate destination gets the source's other fields (resolution, host
 * word) and, as with a copy, is overwritten rather than released. The same
 * depth copies (or, in place, does nothing). On failure both handles are
 * left as they were. */
BASALT_API int32_t BasaltConvertBitmapDepth(BitmapHandle* destination, BitmapHandle* source, uint32_t size,
                                            int32_t bits, uint32_t method, uint32_t reserved1, uint32_t reserved2,
                                            uint32_t reserved3, uint32_t reserved4, uint32_t reserved5);
/* Copies count palette entries (at most 2^bits) into the bitmap's own
 * palette, replacing the old one; works before image memory exists. Only
 * for 8 bits or less (-9 otherwise). */
BASALT_API int32_t BasaltSetBitmapPalette(BitmapHandle* bitmap, const BasaltRgbQuad* palette, uint32_t count);
/* Image memory never moves, so locking only counts; rows can be read and
 * written with or without a lock. -9 without image memory. */
BASALT_API int32_t BasaltLockBitmap(BitmapHandle* bitmap, uint32_t flags);
/* Copies byteCount bytes (at most a row, else -9) of the given row into buffer. */
BASALT_API int32_t BasaltGetBitmapRow(BitmapHandle* bitmap, void* buffer, uint32_t row, uint32_t byteCount);
/* Copies byteCount bytes from buffer into the given row. */
BASALT_API int32_t BasaltPutBitmapRow(BitmapHandle* bitmap, const void* buffer, uint32_t row, uint32_t byteCount);
/* Answers statusSoFar when it is not 1 (the first failure is the one to
 * report); otherwise 1, or -9 when the bitmap was not locked. */
BASALT_API int32_t BasaltUnlockBitmap(BitmapHandle* bitmap, uint32_t flags, int32_t statusSoFar);
/* The first byte of a row, or null outside the bitmap. */
BASALT_API uint8_t* BasaltBitmapRow(BitmapHandle* bitmap, uint32_t row);

/* ---- Device contexts ---- */

typedef struct BasaltDeviceContext BasaltDeviceContext;

/* window 0 is the screen, which reports 96 dots per inch; there are no
 * other windows (null). The screen's context is shared and allocates
 * nothing, so releasing it is a formality. */
BASALT_API BasaltDeviceContext* BasaltGetDC(uintptr_t window, int32_t line, const char16_t* file);
BASALT_API void BasaltReleaseDC(uintptr_t window, BasaltDeviceContext* dc, int32_t line, const char16_t* file);
/* A context that paints into the bitmap (24 or 32 bits per pixel, with
 * image memory); null otherwise or when memory is exhausted. It reports the
 * screen's 96 dots per inch and must be deleted before the bitmap is freed. */
BASALT_API BasaltDeviceContext* BasaltCreateBitmapDC(BitmapHandle* bitmap);
BASALT_API void BasaltDeleteBitmapDC(BasaltDeviceContext* dc);
/* The bitmap behind a bitmap context; null for the screen. */
BASALT_API BitmapHandle* BasaltDCBitmap(BasaltDeviceContext* dc);
/* Dots per inch of the context, horizontally or vertically. */
BASALT_API int32_t BasaltDCResolution(BasaltDeviceContext* dc, int32_t vertical);

#ifdef __cplusplus
}
#endif

#endif /* BASALT_H */
