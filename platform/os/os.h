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
 * light-grey desktop scheme; 0 for other indices. */
uint32_t GetSysColor(int32_t index);
int32_t SetRect(OsRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);

/* Text conversion. Lengths are in units; -1 means NUL-terminated (the NUL is
 * converted and counted). A zero output length answers the length needed.
 * Answers 0 on failure. */
int32_t MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source, int32_t sourceLength,
                            char16_t* destination, int32_t destinationLength);
int32_t WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* source, int32_t sourceLength,
                            char* destination, int32_t destinationLength, const char* defaultChar,
                            int32_t* usedDefaultChar);

/* Files and folders. Lengths in UTF-16 units including the NUL. */
uint32_t GetCurrentDirectoryW(uint32_t length, char16_t* buffer);
/* The temporary folder with a trailing "/". */
uint32_t GetTempPathW(uint32_t length, char16_t* buffer);
/* Creates a new empty file path/prefixXXXX.tmp exclusively and writes its
 * name (at most 260 units) into out; answers the unique number, 0 on failure. */
uint32_t GetTempFileNameW(const char16_t* path, const char16_t* prefix, uint32_t unique, char16_t* out);
int32_t CreateDirectoryW(const char16_t* path, void* security);
/* The error code of the calling thread's last call above; each call sets
 * it, ERROR_SUCCESS when it succeeded. */
uint32_t GetLastError(void);
void SetLastError(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
