// The object writer: every object of a drawing as one SVG element.
#ifndef SVGFLT_WRITER_OBJECTS_H
#define SVGFLT_WRITER_OBJECTS_H

#include "tracery.h"
#include "writer/context.h"
#include "writer/output_buffer.h"
#include "writer/styles.h"

#include <cstdint>

namespace svgflt_writer {

enum PathCommand : uint8_t { kMove = 0, kLine = 1, kCubic = 2, kQuadratic = 3, kClose = 4 };

// Pairs of each command, in order.
constexpr uint32_t kPairsPerCommand[] = {1, 1, 3, 2, 0};
constexpr char kCommandLetters[] = {'M', 'L', 'C', 'Q', 'Z'};
static_assert(sizeof(kPairsPerCommand) / sizeof(kPairsPerCommand[0]) == kClose + 1, "pairs per command");
static_assert(sizeof(kCommandLetters) == kClose + 1, "command letters");

struct PathCommands {
    double* pairs = nullptr;  // x, y of each pair
    uint32_t pairCount = 0;
    uint8_t* codes = nullptr;
    uint32_t codeCount = 0;
};

// The enumeration callback of the save: writes one object; 1 goes on.
int32_t WriteObject(VectorHandle* drawing, const ObjectRef* object, void* context);

// Commands from already mapped points and their GDI point types. Answers -1
// when the arrays cannot be allocated; no command gives an empty result.
int32_t CommandsFromPointTypes(const VectorPoint* points, const uint8_t* types, uint32_t count,
                               PathCommands* out);
void ReleasePathCommands(PathCommands* commands);

// fill null writes no fill attribute at all. An unknown command code leaves
// the element unfinished and answers -13.
int32_t WritePath(OutputBuffer* buffer, const double* pairs, const uint8_t* codes, uint32_t codeCount,
                  const FillStyle* fill, StrokeStyle& stroke, bool hidden = false);

// Standard base64 with "=" padding; text is NUL-terminated and released
// with BASALT_FREE. Answers -1 when it cannot be allocated.
int32_t EncodeBase64(const uint8_t* bytes, size_t count, char** text, size_t* length);

// The raster object in its linked or embedded form.
int32_t WriteRaster(WriterContext& context, RasterObject& raster, bool hidden);

// An attribute that keeps a hidden object (or a clip member) from being
// drawn while keeping it in the document.
constexpr std::string_view kHiddenAttribute = "display=\"none\" ";

}  // namespace svgflt_writer

#endif
