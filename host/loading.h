// How the svgflt command loads documents through the plug-in, shared by its
// sub-commands.
#ifndef SVGFLT_HOST_LOADING_H
#define SVGFLT_HOST_LOADING_H

#include "plugin.h"

#include "tracery.h"

#include <string>

namespace svgflt_host {

// A drawing of the host's, made the way the toolkit makes one; null when
// memory runs out or the library refuses it.
VectorHandle* NewHostDrawing();
void FreeHostDrawing(VectorHandle* drawing);

// fltInfo describes a recognised document even when it does not parse; only
// a parsed one gets the extended fields of the record.
bool ParsedByInfo(const FileInfoRecord& info);

// What a sub-command asks of fltInfo besides the document.
struct DescribeRequest {
    VectorHandle* drawing = nullptr;  // the host's drawing, or null for one the filter makes
    FilterDataSlot* slot = nullptr;   // receives the FilterData, or null
    uint32_t backgroundFlag = 0;
    uint32_t backgroundValue = 0;
    uint32_t sizeMode = SVGFLT_SIZE_NATURAL;  // with width and height, as the record's extended fields
    int32_t width = 0;
    int32_t height = 0;
};

// fltInfo on the named document with the command's image loaders, filling an
// extended record (so ParsedByInfo can tell a parsed document).
int32_t DescribeDocument(const Plugin& plugin, const std::u16string& name, const DescribeRequest& request,
                         FileInfoRecord* info);

// The status of loading the document without keeping anything.
int32_t LoadStatusOf(const Plugin& plugin, const std::u16string& name);

// Loads the document into the host's drawing as the toolkit does with a file
// it keeps: fltInfo with the drawing and a data slot, then fltLoad into the
// caller's drawing. A document that does not parse answers its parse status.
// described, when given, receives fltInfo's description.
int32_t LoadIntoDrawing(const Plugin& plugin, const std::string& path, VectorHandle* drawing,
                        FileInfoRecord* described = nullptr);

}  // namespace svgflt_host

#endif
