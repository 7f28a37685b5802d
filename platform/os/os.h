/*
 * Portable versions of the few operating-system calls the filter makes,
 * with the names, arguments and answers of the Windows calls it was written
 * against. Paths use "/" and are UTF-8 underneath; the ANSI code page (0)
 * is ISO-8859-1.
 */
#ifndef SVGFLT_OS_H
#define SVGFLT_OS_H

#include "basalt.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LOGPIXELSX 88
#define LOGPIXELSY 90

#define CP_ACP 0u
#define CP_UTF8 65001u

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_GEN_FAILURE 31u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BUFFER_OVERFLOW 111u
#define ERROR_DISK_FULL 112u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_NO_UNICODE_TRANSLATION 1113u

/* Conversion flags: fail on ill-formed input instead of replacing it. */
#define MB_ERR_INVALID_CHARS 0x8u
#define WC_ERR_INVALID_CHARS 0x80u

typedef struct OsRect {
    int32_t left, top, right, bottom;
} OsRect;

/* Dots per inch of the context for LOGPIXELSX or LOGPIXELSY; 0 for other indices. */
int32_t GetDeviceCaps(BasaltDeviceContext* dc, int32_t index);
/* The colour (0x00BBGGRR) of a system colour index 0 to 30, from a fixed
 * light-grey desktop scheme; 0 for other indices. As red, green, blue:
 *   0 scroll bar 192,192,192     16 button shadow 128,128,128
 *   1 desktop 0,128,128          17 grey text 128,128,128
 *   2 active caption 0,0,128     18 button text 0,0,0
 *   3 inactive caption 128,128,128  19 inactive caption text 192,192,192
 *   4 menu 192,192,192           20 button highlight 255,255,255
 *   5 window 255,255,255         21 3-D dark shadow 0,0,0
 *   6 window frame 0,0,0         22 3-D light 223,223,223
 *   7 menu text 0,0,0            23 tooltip text 0,0,0
 *   8 window text 0,0,0          24 tooltip background 255,255,225
 *   9 caption text 255,255,255   25 (none) 0,0,0
 *  10 active border 192,192,192  26 hot-tracked item 0,0,255
 *  11 inactive border 192,192,192  27 active caption gradient 16,132,208
 *  12 app workspace 128,128,128  28 inactive caption gradient 181,181,181
 *  13 highlight 0,0,128          29 menu highlight 0,0,128
 *  14 highlight text 255,255,255  30 menu bar 192,192,192
 *  15 button face 192,192,192 */
uint32_t GetSysColor(int32_t index);
int32_t SetRect(OsRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);

/* Text conversion. Lengths are in units; -1 means NUL-terminated (the NUL is
 * converted and counted). A zero output length answers the length needed.
 * Answers 0 on failure: another code page, a null or zero-length source, a
 * negative output length (ERROR_INVALID_PARAMETER), an output too small
 * (ERROR_INSUFFICIENT_BUFFER), ill-formed input under the strict flags
 * (ERROR_NO_UNICODE_TRANSLATION).
 * To UTF-16: code page 0 maps each byte to the code point of its value;
 * in UTF-8 each ill-formed part (its maximal ill-formed subpart) becomes
 * U+FFFD, characters beyond U+FFFF become surrogate pairs.
 * From UTF-16: code page 0 writes characters up to U+00FF as one byte and
 * any other character (a surrogate pair counts as one) as the default
 * character, *defaultChar or "?", and sets *usedDefaultChar; there is no
 * best-fit mapping. UTF-8 writes an unpaired surrogate as U+FFFD and also
 * reports that in *usedDefaultChar; defaultChar is not used. */
int32_t MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int32_t sourceLength,
                            char16_t* destination, int32_t destinationLength);
int32_t WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int32_t sourceLength,
                            char* destination, int32_t destinationLength, const char* defaultChar,
                            int32_t* usedDefaultChar);

/* Files and folders. Lengths in UTF-16 units including the NUL. The two
 * folder queries answer the units written without the NUL or, when buffer
 * is null or shorter than the answer needs, the units needed with the NUL
 * (buffer untouched); 0 on failure (a folder name that is not UTF-8 gives
 * ERROR_NO_UNICODE_TRANSLATION). */
uint32_t GetCurrentDirectoryW(uint32_t length, char16_t* buffer);
/* The temporary folder with a trailing "/": TMPDIR when set and not empty
 * (and the program is not set-user-ID), else /tmp/. The folder need not
 * exist. */
uint32_t GetTempPathW(uint32_t length, char16_t* buffer);
/* With unique 0: creates a new empty file path/prefixXXXX.tmp exclusively
 * (never reusing or emptying an existing file; mode 0600), XXXX being the
 * unique number, 1 to FFFF, in upper-case hexadecimal without leading
 * zeros, and writes its name into out (room for 260 units). Only the first
 * three characters of prefix are used; "/" is added after path when it has
 * none. Answers the number, or 0 on failure: ERROR_FILE_EXISTS when every
 * number is taken, ERROR_BUFFER_OVERFLOW for a name of 260 units or more,
 * ERROR_PATH_NOT_FOUND for a missing folder.
 * With unique not 0: only forms the name from its low 16 bits, creates
 * nothing and answers unique. */
uint32_t GetTempFileNameW(const char16_t* path, const char16_t* prefix, uint32_t unique, char16_t* out);
/* Non-zero when the folder was made; 0 with ERROR_ALREADY_EXISTS when the
 * name exists, ERROR_PATH_NOT_FOUND when a parent is missing. security is
 * ignored; the folder's mode is 0777 less the umask. */
int32_t CreateDirectoryW(const char16_t* path, void* security);
/* The error code of the calling thread's last call above; each call sets
 * it, ERROR_SUCCESS when it succeeded. */
uint32_t GetLastError(void);
void SetLastError(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
