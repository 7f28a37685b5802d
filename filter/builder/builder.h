// The state of one conversion and the converters that share it. Everything
// here is internal to the builder; hosts see only ConvertDocument.
#ifndef SVGFLT_BUILDER_BUILDER_H
#define SVGFLT_BUILDER_BUILDER_H

#include "builder/convert.h"
#include "model/context.h"
#include "model/payloads.h"
#include "model/transform.h"
#include "tracery.h"

#include <cstdint>

// Gradient facts of the current fill, read by MakeBrush.
struct PaintState {
    uint32_t linearGradient;
    uint32_t radialGradient;
    uint32_t firstColor;
    uint32_t secondColor;
    LengthValue x1, x2, y1, y2;
    LengthValue cx, cy, fx, fy;
};

// What an open outermost group needs beside its stack node.
struct GroupFrame {
    TraceryRef groupRef;
    uint32_t placed;  // the g's saved placement flag: 0 makes no instance
};

// A link that an inner a interrupted, restored when the inner one ends.
struct LinkFrame {
    int32_t remaining;
    char* text;
    AffineMatrix matrix;     // the matrix the link's transform was composed into
    StackNode* matrixOwner;  // the group node that matrix belongs to, or null for the link matrix
};

struct ClipCacheEntry {
    PathObject member;  // points and types owned by the entry
};

// How deep use may nest inside use (and g inside the content a use draws)
// before further references are refused.
constexpr int32_t kMaxInstanceDepth = 64;
// How many elements use may convert again in one document: uses of uses
// of groups multiply, and a small file must not grow without bound.
constexpr uint32_t kMaxInstancedElements = 100000;

struct ConversionContext {
    VectorHandle* drawing;
    uint32_t strokeColor;
    uint32_t fillColor;
    VectorPen pen;
    VectorBrush brush;
    uint32_t fillMode;
    double flipBase;
    uint32_t pointCapacity;
    VectorPoint* pointBuffer;
    uint32_t visible;
    uint32_t placed;
    uint32_t inLink;
    ParseContext* parse;
    TraceryList objectMap;
    // For each element slot, the id of the first object the map gives it,
    // plus one (0: none yet): what a clip path's members look up.
    uint32_t* firstObjects;
    int32_t clipObjectId;
    PaintState paint;
    StackNode* groupNode;
    uint32_t inGroup;
    GroupDescriptor groupDescriptor;
    TraceryRef groupRef;
    int32_t rootRect[4];
    int32_t emSize;
    int32_t viewportWidth;
    int32_t viewportHeight;
    uint32_t clipPending;
    LengthValue strokeWidth;
    float opacity;
    ClipCacheEntry* clipCache;
    uint32_t clipCacheCount;
    uint32_t clipCacheCapacity;
    // For each element slot, its outline's entry in clipCache plus one (0:
    // none); made with the first entry.
    uint32_t* clipCacheOf;
    ObjectRef lastObject;
    ObjectRef secondObject;
    DrawingState state;
    HostRecordPair records;

    // Link state: remaining -1 when no link is active.
    int32_t linkRemaining;
    char* linkText;
    LinkFrame* linkFrames;
    uint32_t linkFrameCount;
    uint32_t linkFrameCapacity;
    // An a's transform when no group node is open to compose it into.
    AffineMatrix linkMatrix;
    AffineMatrix linkSavedMatrix;
    StackNode* linkMatrixOwner;

    // One frame per node of the transform stack, innermost last.
    GroupFrame* groupFrames;
    uint32_t groupFrameCount;
    uint32_t groupFrameCapacity;

    // Indices of the use elements being instantiated, outermost first.
    int32_t activeUses[kMaxInstanceDepth];
    int32_t activeUseCount;
    uint32_t instancedElements;
};

// ---- Driver (convert.cpp) ----

// The matrix that places the current element's objects before its own
// transform: the open group's (which holds any link transform), else the
// link matrix outside every group.
AffineMatrix EnclosingMatrix(const ConversionContext* context);
// The matrix of one transform operation, skews included.
AffineMatrix OperationMatrix(const TransformOp* op);
// enclosing × every operation of list in order.
AffineMatrix ElementMatrix(const AffineMatrix& enclosing, const TransformOp* list);

// Stores the clip object id and adds the record to the group or the drawing
// (see the group rule), then files the object in the objectMap.
int32_t AddObject(ConversionContext* context, uint32_t kind, void* record, int32_t elementIndex, ObjectRef* out);
// How AddTransformed hands a record to the drawing.
enum class AddRoute {
    Object,      // AddObject
    ClipMember,  // straight into the drawing, not filed in the objectMap
};

// Adds a finished record so that it shows under matrix (SVG user space):
// as it is for the identity, through the library's own moves, scales and
// turns for matrices that keep right angles, else through the matrix
// converter. Pen widths scale by the matrix's mean scale. Non-finite
// geometry makes no object (status 1, out stays zeroed).
int32_t AddTransformed(ConversionContext* context, uint32_t kind, void* record, int32_t elementIndex,
                       const AffineMatrix& matrix, AddRoute route, ObjectRef* out);
int32_t SetObjectLink(VectorHandle* drawing, const ObjectRef* object, const char* linkText);
// Grows pointBuffer to at least count points (content dropped). -1 on exhaustion.
int32_t ReservePoints(ConversionContext* context, uint32_t count);

// ---- Pens and brushes (style.cpp) ----

int32_t ResolveStyle(ConversionContext* context, ParseContext* parse, int32_t elementIndex);
// The properties of the element completed from its ancestors (and the
// parents the reference stack gives), with the defaults for what stays
// unset. The block owns copies; release with ReleaseProperties.
int32_t CompleteProperties(ConversionContext* context, int32_t elementIndex, PresentationProperties* out);
uint32_t ResolvePaint(ConversionContext* context, const PaintValue* paint, uint32_t* noneFlag, uint32_t stroke);
int32_t MakePen(ConversionContext* context, const PresentationProperties* properties);
int32_t MakeBrush(ConversionContext* context, const PresentationProperties* properties, bool rectOrCircle);
// The id of the element registered under text, or -1.
int32_t FindElementById(const ParseContext* parse, const char* text);

// ---- Shapes and paths (shapes.cpp) ----

// Converts one drawing element (path, rect, circle, ellipse, line, polyline,
// polygon) whose style is resolved, under matrix. first and second report
// the objects (a path may make two).
int32_t ConvertShape(ConversionContext* context, int32_t elementIndex, const AffineMatrix& matrix, ObjectRef* first,
                     ObjectRef* second);
void ReleasePathArrays(PathObject* record);

// ---- Document frame (frame.cpp) ----

// Gives the drawing the rectangle the outermost svg's viewport shows; a
// root without a usable size leaves the drawing without one.
int32_t RecordDocumentFrame(ConversionContext* context, const SvgRecord& svg);

// ---- Clips (clip.cpp) ----

int32_t SetupClip(ConversionContext* context, int32_t elementIndex, const AffineMatrix& matrix);
int32_t EndClip(ConversionContext* context);
void ReleaseClipCache(ConversionContext* context);
// The clip reference of a kind that may be clipped, or null.
const char* ClipPathIdOf(ParseContext* parse, int32_t elementIndex);

// ---- Text, images, instancing ----

int32_t ConvertText(ConversionContext* context, int32_t elementIndex, const AffineMatrix& enclosing,
                    ObjectRef* out);
int32_t ConvertImage(ConversionContext* context, int32_t elementIndex, const AffineMatrix& matrix, ObjectRef* out);
int32_t InstantiateUse(ConversionContext* context, int32_t useIndex, const AffineMatrix& outer);

// ---- Small shared helpers ----

// UTF-8 to a new NUL-terminated UTF-16 buffer (Basalt block); invalid bytes
// become U+FFFD. Null on exhaustion.
char16_t* NewUtf16(const char* text, size_t length);
// UTF-8 into a fixed field of capacity units, NUL included.
void CopyUtf16(const char* text, size_t length, char16_t* field, size_t capacity);
// The length of the UTF-8 character that starts at text[0] (1 for a stray byte).
size_t Utf8CharLength(const char* text, size_t remaining);

// Which converted records the conversion is done with before it ends
// (release.cpp): a flag per slot that some later step may read, or none at
// all when nothing goes early (a small document, a conversion outside a
// load).
struct ReleasePlan {
    uint8_t* keep;
};
void PlanRelease(const ParseContext* parse, ReleasePlan* plan);
// When the slot's record was drawn and the conversion does not read it
// again, lets go of it, or packs it again when the records outlive the
// conversion.
void ReleaseIfDrawn(ParseContext* parse, const ReleasePlan& plan, int32_t index);
void FreeReleasePlan(ReleasePlan* plan);

#endif
