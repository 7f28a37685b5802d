// Where a linked file of a document may be read from: the reference
// resolved against the document's own folder, under the load's rule. The
// toolkit's conversion and the full mode's painter both ask here.
#ifndef SVGFLT_MODEL_LINKED_FILES_H
#define SVGFLT_MODEL_LINKED_FILES_H

#include "model/context.h"

#include <cstdint>

// 1 with *resolved an owned Basalt block holding the file's real name; 0
// when the file is to be skipped (nothing there, not a regular file, kept
// from the document by the rule); -1 when memory runs out.
int32_t ResolveLinkedFile(const ParseContext* parse, const char* reference, char16_t** resolved);

#endif
