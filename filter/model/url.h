// Embedded data in references: the xlink:href of an image may carry its
// picture as a base64 data URI, which is decoded while the document is read.
// Every other reference is stored as id text and resolved by the builder
// through FindId (context.h).
#ifndef SVGFLT_MODEL_URL_H
#define SVGFLT_MODEL_URL_H

#include <cstddef>
#include <cstdint>
#include <string_view>

struct ImageRecord;

// Bit of the image reader's once-flags that xlink:href owns.
constexpr uint32_t kHrefOnceFlag = 0x1;

// Splits an image's xlink:href value at "," and ";". When a token after the
// first is exactly "base64", the token after it is decoded into
// embeddedData / embeddedSize; otherwise the value up to the end of its
// first token becomes referenceText. 1; -13 without record or flags; -774
// when the href flag is already set; -1 on exhaustion; or the decoder's
// status (the record then holds no data).
int32_t ReadHrefData(std::string_view value, ImageRecord* image, uint32_t* onceFlags);

// Decodes the base64 characters among the first length characters of text
// into output. *sizeField holds the capacity of output on entry and the bytes
// written on return; nothing is written past the capacity. Characters outside
// the alphabet are skipped; a last group of fewer than four is completed with
// "A". 1; -13 when text or output is missing or the capacity is below length.
int32_t DecodeBase64(const char* text, size_t length, uint8_t* output, uint32_t* sizeField);

#endif
