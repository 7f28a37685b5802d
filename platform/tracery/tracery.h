/*
 * libtracery: the toolkit's vector library, as the filter and its hosts use it.
 *
 * A drawing (VectorHandle) owns layers, groups and objects. Objects are
 * exchanged as fixed-layout records: the caller fills a record and the
 * library copies it, with everything it points to; a record handed out by
 * TraceryGetObject is a deep copy released with TraceryFreeObjectRecord.
 * Coordinates are f64 drawing units with the y axis pointing up. Colours are
 * 0x00BBGGRR; pen and brush styles and path point types use the GDI numbers.
 * Status 1 is success; -1 memory exhausted, -13 a missing argument, -9 a
 * record the library does not handle.
 */
#ifndef TRACERY_H
#define TRACERY_H

#include "basalt.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TRACERY_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define TRACERY_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define TRACERY_API __attribute__((visibility("default")))

/* ---- Object kinds ---- */
enum {
    PointObjectKind = 1,
    LineObjectKind = 2,
    RectObjectKind = 3,
    PolylineObjectKind = 4,
    BezierObjectKind = 5,
    PolygonObjectKind = 6,
    EllipseObjectKind = 7,
    CircleObjectKind = 8,
    OpenArcObjectKind = 9,      /* curved, no brush: elliptic arc by centre and radii */
    ArcObjectKind = 10,         /* curved, no brush: the arc record the path builder hands over */
    ChordObjectKind = 11,       /* closed curved, brush at 128 */
    PieObjectKind = 12,         /* closed curved, brush at 128 */
    PathObjectKind = 13,
    TextObjectKind = 14,
    RasterObjectKind = 15,
    GroupInstanceObjectKind = 17,
    PolyBezierObjectKind = 18,  /* curve points, as kind 5 but any number of segments */
    ClosedPolyBezierObjectKind = 19
};

/* Object flags. */
#define TRACERY_FLAG_HIDDEN 0x2u
#define TRACERY_FLAG_CLIP_MEMBER 0x10u
#define TRACERY_FLAG_RASTER_32 0x20u

/* Path point types. */
#define TRACERY_PT_CLOSE 0x01u
#define TRACERY_PT_LINETO 0x02u
#define TRACERY_PT_BEZIERTO 0x04u
#define TRACERY_PT_MOVETO 0x06u

/* Pen styles, caps and joins. */
#define TRACERY_PEN_SOLID 0u
#define TRACERY_PEN_DASH 1u
#define TRACERY_PEN_DOT 2u
#define TRACERY_PEN_DASHDOT 3u
#define TRACERY_PEN_DASHDOTDOT 4u
#define TRACERY_PEN_NULL 5u
#define TRACERY_PEN_STYLE_MASK 0xFu
#define TRACERY_PEN_CAP_ROUND 0x000u
#define TRACERY_PEN_CAP_SQUARE 0x100u
#define TRACERY_PEN_CAP_FLAT 0x200u
#define TRACERY_PEN_CAP_MASK 0xF00u
#define TRACERY_PEN_JOIN_ROUND 0x0000u
#define TRACERY_PEN_JOIN_BEVEL 0x1000u
#define TRACERY_PEN_JOIN_MITER 0x2000u
#define TRACERY_PEN_JOIN_MASK 0xF000u

/* Brush styles (plain form) and hatches. */
#define TRACERY_BRUSH_SOLID 0u
#define TRACERY_BRUSH_NULL 1u
#define TRACERY_BRUSH_HATCHED 2u
#define TRACERY_HATCH_HORIZONTAL 0u
#define TRACERY_HATCH_VERTICAL 1u
#define TRACERY_HATCH_FDIAGONAL 2u
#define TRACERY_HATCH_BDIAGONAL 3u
#define TRACERY_HATCH_CROSS 4u
#define TRACERY_HATCH_DIAGCROSS 5u

#define TRACERY_BRUSH_PLAIN_SIZE 292u
#define TRACERY_BRUSH_BLEND_SIZE 16u

/* Text flags. */
#define TRACERY_TEXT_ANCHOR_MASK 0x3u   /* 0 start, 1 end, 2 centre */
#define TRACERY_TEXT_VALIGN_MASK 0xCu   /* 0, 4 or 8 */
#define TRACERY_TEXT_TWO_COLOURS 0x20u
#define TRACERY_TEXT_ONE_COLOUR 0x100u

#pragma pack(push, 1)

typedef struct VectorPoint {
    double x, y, z;
    uint32_t spare; /* never interpreted; copied unchanged */
} VectorPoint;

typedef struct ObjectHeader {
    uint32_t size;
    uint32_t kind;
    uint8_t library[16]; /* set by TraceryInitObject */
    uint32_t flags;
    int32_t clipId;      /* id of the object that clips this one, or -1 */
} ObjectHeader;

typedef struct VectorPen {
    uint32_t size;   /* 68 */
    uint32_t style;  /* style | cap | join */
    int32_t width;   /* drawing units, at least 1 */
    uint32_t fixedWord; /* 0x10000 */
    uint32_t color;
    uint8_t zero[48];
} VectorPen;

typedef struct VectorBrushPlain {
    uint32_t size;   /* 292 */
    uint32_t zero;
    uint32_t style;  /* solid, null, hatched */
    uint32_t color;
    uint64_t hatch;
    uint8_t rest[268];
} VectorBrushPlain;

/*
 * Two-colour blend. It spans the box of the object's outline on the device
 * (a text run: the box of its advance, ascent and descent), with the first
 * colour at the start and the second at the end, padded beyond them:
 *   0 left to right            1 right to left
 *   2 top to bottom            3 bottom to top
 *   4 top left to bottom right 5 bottom left to top right
 *   6 top right to bottom left 7 bottom right to top left
 * (diagonals run corner to corner of the box, their lines of one colour
 * parallel to the other diagonal);
 *   30 centred: the first colour at the centre, the second on the ellipse
 *      inscribed in the box and beyond it;
 *   29 centred: the second colour over the whole inscribed ellipse, passing
 *      to the first colour toward the box's corners (the half-transparent
 *      fills the builder makes with a white first colour stay even).
 * Any other code paints the first colour alone.
 */
typedef struct VectorBrushBlend {
    uint32_t size;   /* 16 */
    uint32_t form;   /* 2 */
    uint32_t firstColor;
    uint32_t secondColor;
    uint32_t level;  /* 255 */
    uint32_t pattern;/* 0-7 straight blends, 29 and 30 centred blends */
    uint8_t rest[268];
} VectorBrushBlend;

typedef union VectorBrush {
    uint32_t size;   /* tells the forms apart: 292 plain, 16 two-colour */
    VectorBrushPlain plain;
    VectorBrushBlend blend;
} VectorBrush;

typedef struct PointObject {
    ObjectHeader header;
    VectorPoint point;
    VectorPen pen;
} PointObject;

typedef struct LineObject {
    ObjectHeader header;
    VectorPoint start;
    VectorPoint end;
    VectorPen pen;
} LineObject;

typedef struct RectObject {
    ObjectHeader header;
    VectorPoint first;
    VectorPoint opposite;
    VectorPen pen;
    VectorBrush brush;
} RectObject;

/* Kinds 4 (polyline) and 5 (one cubic curve: start, two controls, end). */
typedef struct PolylineObject {
    ObjectHeader header;
    VectorPoint* points;
    uint32_t count;
    VectorPen pen;
} PolylineObject;
typedef PolylineObject BezierObject;

#define TRACERY_FILL_EVENODD 1u
#define TRACERY_FILL_NONZERO 2u

typedef struct PolygonObject {
    ObjectHeader header;
    VectorPoint* points;
    uint32_t count;
    VectorPen pen;
    VectorBrush brush;
    uint32_t fillMode;
} PolygonObject;

typedef struct EllipseObject {
    ObjectHeader header;
    VectorPoint centre;
    VectorPen pen;
    VectorBrush brush;
    double radiusX;
    double radiusY;
} EllipseObject;

typedef struct CircleObject {
    ObjectHeader header;
    VectorPoint centre;
    VectorPen pen;
    VectorBrush brush;
    double radius;
} CircleObject;

/* Kinds 9 and 10: an elliptic arc, unrotated, from startAngle through sweep
 * (degrees, counter-clockwise positive in drawing coordinates). The angles
 * are the ellipse's parameter: the point at angle t is
 * (centre.x + radiusX cos t, centre.y + radiusY sin t), as in SVG's centre
 * parametrisation of arcs carried out with y up. A sweep beyond one turn is
 * drawn as one turn. TraceryObjectToPolyDraw gives a move to the start and
 * cubic segments of at most 90 degrees. */
typedef struct ArcObject {
    ObjectHeader header;
    VectorPoint centre;
    VectorPen pen;
    double radiusX;     /* 128 */
    double radiusY;     /* 136 */
    double startAngle;  /* 144 */
    double sweepAngle;  /* 152 */
} ArcObject;

/* Kinds 11 (chord) and 12 (pie): the arc closed by a chord or through the
 * centre, angles as for kinds 9 and 10. */
typedef struct ClosedArcObject {
    ObjectHeader header;
    VectorPoint centre;
    VectorPen pen;
    VectorBrush brush;  /* 128 */
    double radiusX;     /* 420 */
    double radiusY;     /* 428 */
    double startAngle;  /* 436 */
    double sweepAngle;  /* 444 */
} ClosedArcObject;

typedef struct PathObject {
    ObjectHeader header;
    VectorPoint* points;
    uint32_t count;
    uint8_t* types;     /* one point type per point */
    VectorPen pen;
    VectorBrush brush;
} PathObject;

/* The GDI LOGFONTW layout. */
typedef struct LogicalFont {
    int32_t height;
    int32_t width;
    int32_t escapement;   /* tenths of a degree, counter-clockwise */
    int32_t orientation;
    int32_t weight;       /* 400 normal, 700 bold */
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    uint8_t outPrecision;
    uint8_t clipPrecision;
    uint8_t quality;
    uint8_t pitchAndFamily;
    char16_t faceName[32];
} LogicalFont;

typedef struct TextObject {
    ObjectHeader header;
    VectorPoint anchor;
    char16_t* text;       /* NUL-terminated UTF-16 */
    uint32_t flags;
    double height;        /* font height in drawing units */
    uint8_t zero80[8];
    VectorPen pen;
    VectorBrush brush;
    uint32_t fontSize;    /* 92 */
    LogicalFont font;
} TextObject;

typedef struct RasterObject {
    ObjectHeader header;
    VectorPoint first;
    VectorPoint opposite;
    uint32_t bitmapPartSize; /* 288 */
    BitmapHandle bitmap;
} RasterObject;

typedef uint64_t TraceryRef; /* a layer or group reference */

typedef struct GroupInstanceObject {
    ObjectHeader header;
    VectorPoint origin;   /* 32 */
    TraceryRef group;     /* 60 */
    uint32_t instanceFlags; /* 68: 8 is or-ed in by the filter */
    uint8_t library72[360];
    double scaleX;        /* 432 */
    double scaleY;        /* 440 */
    double scaleZ;        /* 448 */
    uint8_t library456[32];
} GroupInstanceObject;

/* Kinds 18 and 19: any number of cubic segments after a start point. */
typedef struct PolyBezierObject {
    ObjectHeader header;
    VectorPoint* points;
    uint32_t count;
    VectorPen pen;
} PolyBezierObject;

typedef struct Outline {
    uint32_t count;
    VectorPoint* points;
    uint8_t* types;
} Outline;

typedef struct ObjectRef {
    uint32_t size;     /* 32 */
    uint32_t kind;
    uint32_t id;
    uint32_t group;    /* 0 outside groups, else the group's number */
    uint32_t layer;
    uint8_t reserved[12];
} ObjectRef;

typedef struct TraceryList {
    uint32_t guard;    /* 0 */
    uint32_t count;    /* 4 */
    uint32_t capacity; /* 8 */
    uint32_t growth;   /* 12 */
    uint8_t reserved16[8];
    uint32_t itemSize; /* 24 */
    uint32_t reserved28;
    uint8_t* items;    /* 32 */
} TraceryList;

typedef struct GroupDescriptor {
    uint32_t size;     /* 136 */
    char16_t name[64];
    uint32_t zero;
} GroupDescriptor;

typedef struct LayerDescriptor {
    uint32_t size;     /* 144 */
    char16_t name[64];
    uint32_t one;      /* 1 */
    uint8_t zero[8];
} LayerDescriptor;

typedef struct LinkRecord {
    uint32_t zero;
    char16_t text[264];
    uint64_t zero2;
} LinkRecord;

/* clipMode 5 makes the next clip member replace the clip region, 2 adds;
 * TracerySetState refuses other modes with -9. A new drawing starts at 5. */
typedef struct DrawingState {
    uint32_t size;     /* 64 */
    uint8_t reserved4[12];
    uint32_t clipMode; /* 16 */
    uint8_t reserved20[44];
} DrawingState;

#define TRACERY_CLIP_REPLACE 5u
#define TRACERY_CLIP_ADD 2u

/* unit: 0 inch, 1 foot, 2 yard, 3 mile, 4 micrometre, 5 millimetre,
 * 6 centimetre, 7 metre, 8 kilometre, 9 twenty pixels, other: pixel. */
typedef struct UnitRecord {
    uint32_t size;     /* 16 */
    uint32_t unit;
    uint8_t reserved[8];
} UnitRecord;

#define TRACERY_UNIT_PIXEL 10u

typedef struct LogicalPen {
    uint32_t style;
    int32_t width;
    uint32_t reserved;
    uint32_t color;
} LogicalPen;

typedef struct LogicalBrush {
    uint32_t style;
    uint32_t color;
    uint64_t hatch;
} LogicalBrush;

typedef struct TraceryPan {
    int32_t x, y;      /* device pixels */
} TraceryPan;

/*
 * The drawing. The filter touches only the named public fields; the rest
 * is the library's.
 */
typedef struct VectorHandle {
    void* impl;              /* 0: the library's store */
    uint8_t reserved8[8];
    int32_t viewLeft;        /* 16: the view rectangle painted into */
    int32_t viewTop;
    int32_t viewRight;
    int32_t viewBottom;
    TraceryPan pan;          /* 32 */
    uint32_t backgroundSet;  /* 40 */
    uint32_t backgroundValue;/* 44: 0x00BBGGRR painted under the drawing */
    uint8_t reserved48[540];
    uint32_t paintOption;    /* 588: bit 0 paints without anti-aliasing (pixel-exact shapes, text and
                                nearest-neighbour rasters); other bits are ignored */
    uint8_t reserved592[40];
    VectorPoint extentMin;   /* 632 */
    VectorPoint extentMax;   /* 660 */
    uint8_t reserved688[360];
    uint64_t modeWord;       /* 1048: TRACERY_MODE_WORD_CONVERSION while a document is converted into the
                                drawing, and in every drawing made to receive one */
    uint8_t reserved1056[36];
} VectorHandle;

#pragma pack(pop)

/* The mode word of a drawing that receives a converted document. */
#define TRACERY_MODE_WORD_CONVERSION 0x2002u

TRACERY_STATIC_ASSERT(sizeof(VectorPoint) == 28, "VectorPoint");
TRACERY_STATIC_ASSERT(sizeof(ObjectHeader) == 32, "ObjectHeader");
TRACERY_STATIC_ASSERT(offsetof(ObjectHeader, flags) == 24, "header flags");
TRACERY_STATIC_ASSERT(offsetof(ObjectHeader, clipId) == 28, "header clip id");
TRACERY_STATIC_ASSERT(sizeof(VectorPen) == 68, "VectorPen");
TRACERY_STATIC_ASSERT(offsetof(VectorPen, width) == 8, "pen width");
TRACERY_STATIC_ASSERT(offsetof(VectorPen, color) == 16, "pen colour");
TRACERY_STATIC_ASSERT(sizeof(VectorBrush) == 292, "VectorBrush");
TRACERY_STATIC_ASSERT(offsetof(VectorBrushPlain, style) == 8, "brush style");
TRACERY_STATIC_ASSERT(offsetof(VectorBrushPlain, color) == 12, "brush colour");
TRACERY_STATIC_ASSERT(offsetof(VectorBrushPlain, hatch) == 16, "brush hatch");
TRACERY_STATIC_ASSERT(offsetof(VectorBrushBlend, pattern) == 20, "blend pattern");
TRACERY_STATIC_ASSERT(sizeof(VectorBrushBlend) == 292, "blend size");
TRACERY_STATIC_ASSERT(sizeof(PointObject) == 128, "PointObject");
TRACERY_STATIC_ASSERT(offsetof(PointObject, pen) == 60, "point pen");
TRACERY_STATIC_ASSERT(sizeof(LineObject) == 156, "LineObject");
TRACERY_STATIC_ASSERT(offsetof(LineObject, end) == 60, "line end");
TRACERY_STATIC_ASSERT(offsetof(LineObject, pen) == 88, "line pen");
TRACERY_STATIC_ASSERT(sizeof(RectObject) == 448, "RectObject");
TRACERY_STATIC_ASSERT(offsetof(RectObject, pen) == 88, "rect pen");
TRACERY_STATIC_ASSERT(offsetof(RectObject, brush) == 156, "rect brush");
TRACERY_STATIC_ASSERT(sizeof(PolylineObject) == 112, "PolylineObject");
TRACERY_STATIC_ASSERT(offsetof(PolylineObject, count) == 40, "polyline count");
TRACERY_STATIC_ASSERT(offsetof(PolylineObject, pen) == 44, "polyline pen");
TRACERY_STATIC_ASSERT(sizeof(PolygonObject) == 408, "PolygonObject");
TRACERY_STATIC_ASSERT(offsetof(PolygonObject, brush) == 112, "polygon brush");
TRACERY_STATIC_ASSERT(offsetof(PolygonObject, fillMode) == 404, "polygon fill mode");
TRACERY_STATIC_ASSERT(sizeof(EllipseObject) == 436, "EllipseObject");
TRACERY_STATIC_ASSERT(offsetof(EllipseObject, brush) == 128, "ellipse brush");
TRACERY_STATIC_ASSERT(offsetof(EllipseObject, radiusX) == 420, "ellipse rx");
TRACERY_STATIC_ASSERT(offsetof(EllipseObject, radiusY) == 428, "ellipse ry");
TRACERY_STATIC_ASSERT(sizeof(CircleObject) == 428, "CircleObject");
TRACERY_STATIC_ASSERT(offsetof(CircleObject, radius) == 420, "circle radius");
TRACERY_STATIC_ASSERT(sizeof(ArcObject) == 160, "ArcObject");
TRACERY_STATIC_ASSERT(offsetof(ArcObject, radiusX) == 128, "arc rx");
TRACERY_STATIC_ASSERT(offsetof(ArcObject, startAngle) == 144, "arc start");
TRACERY_STATIC_ASSERT(offsetof(ArcObject, sweepAngle) == 152, "arc sweep");
TRACERY_STATIC_ASSERT(offsetof(ClosedArcObject, brush) == 128, "closed arc brush");
TRACERY_STATIC_ASSERT(sizeof(ClosedArcObject) == 452, "ClosedArcObject");
TRACERY_STATIC_ASSERT(sizeof(PathObject) == 412, "PathObject");
TRACERY_STATIC_ASSERT(offsetof(PathObject, types) == 44, "path types");
TRACERY_STATIC_ASSERT(offsetof(PathObject, pen) == 52, "path pen");
TRACERY_STATIC_ASSERT(offsetof(PathObject, brush) == 120, "path brush");
TRACERY_STATIC_ASSERT(sizeof(LogicalFont) == 92, "LOGFONTW");
TRACERY_STATIC_ASSERT(offsetof(LogicalFont, italic) == 20, "font italic");
TRACERY_STATIC_ASSERT(offsetof(LogicalFont, faceName) == 28, "font face");
TRACERY_STATIC_ASSERT(sizeof(TextObject) == 544, "TextObject");
TRACERY_STATIC_ASSERT(offsetof(TextObject, text) == 60, "text string");
TRACERY_STATIC_ASSERT(offsetof(TextObject, flags) == 68, "text flags");
TRACERY_STATIC_ASSERT(offsetof(TextObject, height) == 72, "text height");
TRACERY_STATIC_ASSERT(offsetof(TextObject, pen) == 88, "text pen");
TRACERY_STATIC_ASSERT(offsetof(TextObject, brush) == 156, "text brush");
TRACERY_STATIC_ASSERT(offsetof(TextObject, fontSize) == 448, "text font size");
TRACERY_STATIC_ASSERT(offsetof(TextObject, font) == 452, "text font");
TRACERY_STATIC_ASSERT(sizeof(RasterObject) == 376, "RasterObject");
TRACERY_STATIC_ASSERT(offsetof(RasterObject, bitmapPartSize) == 88, "raster part size");
TRACERY_STATIC_ASSERT(offsetof(RasterObject, bitmap) == 92, "raster bitmap");
TRACERY_STATIC_ASSERT(sizeof(GroupInstanceObject) == 488, "GroupInstanceObject");
TRACERY_STATIC_ASSERT(offsetof(GroupInstanceObject, group) == 60, "instance group");
TRACERY_STATIC_ASSERT(offsetof(GroupInstanceObject, instanceFlags) == 68, "instance flags");
TRACERY_STATIC_ASSERT(offsetof(GroupInstanceObject, scaleX) == 432, "instance scale x");
TRACERY_STATIC_ASSERT(offsetof(GroupInstanceObject, scaleZ) == 448, "instance scale z");
TRACERY_STATIC_ASSERT(sizeof(PolyBezierObject) == 112, "PolyBezierObject");
TRACERY_STATIC_ASSERT(sizeof(Outline) == 20, "Outline");
TRACERY_STATIC_ASSERT(offsetof(Outline, points) == 4, "outline points");
TRACERY_STATIC_ASSERT(offsetof(Outline, types) == 12, "outline types");
TRACERY_STATIC_ASSERT(sizeof(ObjectRef) == 32, "ObjectRef");
TRACERY_STATIC_ASSERT(offsetof(ObjectRef, kind) == 4, "ref kind");
TRACERY_STATIC_ASSERT(offsetof(ObjectRef, id) == 8, "ref id");
TRACERY_STATIC_ASSERT(offsetof(TraceryList, count) == 4, "list count");
TRACERY_STATIC_ASSERT(offsetof(TraceryList, itemSize) == 24, "list item size");
TRACERY_STATIC_ASSERT(offsetof(TraceryList, items) == 32, "list items");
TRACERY_STATIC_ASSERT(sizeof(GroupDescriptor) == 136, "GroupDescriptor");
TRACERY_STATIC_ASSERT(offsetof(GroupDescriptor, zero) == 132, "group word");
TRACERY_STATIC_ASSERT(sizeof(LayerDescriptor) == 144, "LayerDescriptor");
TRACERY_STATIC_ASSERT(offsetof(LayerDescriptor, one) == 132, "layer word");
TRACERY_STATIC_ASSERT(sizeof(LinkRecord) == 540, "LinkRecord");
TRACERY_STATIC_ASSERT(offsetof(LinkRecord, zero2) == 532, "link tail");
TRACERY_STATIC_ASSERT(offsetof(DrawingState, clipMode) == 16, "clip mode");
TRACERY_STATIC_ASSERT(offsetof(UnitRecord, unit) == 4, "unit");
TRACERY_STATIC_ASSERT(sizeof(LogicalPen) == 16, "LogicalPen");
TRACERY_STATIC_ASSERT(offsetof(LogicalPen, color) == 12, "log pen colour");
TRACERY_STATIC_ASSERT(sizeof(LogicalBrush) == 16, "LogicalBrush");
TRACERY_STATIC_ASSERT(offsetof(LogicalBrush, hatch) == 8, "log brush hatch");
TRACERY_STATIC_ASSERT(sizeof(VectorHandle) == 1092, "VectorHandle");
TRACERY_STATIC_ASSERT(offsetof(VectorHandle, viewLeft) == 16, "view rectangle");
TRACERY_STATIC_ASSERT(offsetof(VectorHandle, paintOption) == 588, "painting option");
TRACERY_STATIC_ASSERT(offsetof(VectorHandle, extentMin) == 632, "extent min");
TRACERY_STATIC_ASSERT(offsetof(VectorHandle, extentMax) == 660, "extent max");
TRACERY_STATIC_ASSERT(offsetof(VectorHandle, modeWord) == 1048, "mode word");

/* ---- Drawing lifecycle ---- */
TRACERY_API int32_t TraceryInit(VectorHandle* drawing);
/* Releases the drawing's contents, not the handle's block. */
TRACERY_API int32_t TraceryFree(VectorHandle* drawing);
TRACERY_API int32_t TracerySetBackground(VectorHandle* drawing, uint32_t value);

/* ---- Document frame ----
 * Kept beside the records and never written into them: the rectangle, in
 * drawing units (y up, like the extent), that a document's root viewport
 * shows, and the viewport's size in pixels. A drawing that was never given
 * one answers valid 0. TraceryFree forgets it. */
typedef struct TraceryFrame {
    uint32_t valid;
    double minX, minY, maxX, maxY;
    double width, height;
} TraceryFrame;
TRACERY_API int32_t TracerySetDocumentFrame(VectorHandle* drawing, const TraceryFrame* frame);
TRACERY_API int32_t TraceryGetDocumentFrame(const VectorHandle* drawing, TraceryFrame* frame);

/* ---- Attachment ----
 * One block a caller hangs on a drawing, outside the records, and the
 * function that releases it. TraceryFree releases it; setting another
 * releases the one before. The library never looks inside. */
typedef void (*TraceryReleaseFn)(void* attachment);
TRACERY_API int32_t TracerySetAttachment(VectorHandle* drawing, void* attachment, TraceryReleaseFn release);
/* The block, or null when the drawing carries none. */
TRACERY_API void* TraceryGetAttachment(const VectorHandle* drawing);
/*
 * Raster size for the drawing's extent (see the modes in the library's
 * documentation): 0 natural size, 1 the given size, 2 fit inside the given
 * size keeping the aspect ratio, 3 the given width and the matching height.
 * Sides above BASALT_BITMAP_MAX_SIDE answer -9.
 *
 * The extent is extentMin/extentMax of the handle as they stand (the closing
 * calls set them; a caller may widen them first). One pixel per drawing unit.
 *  0: the extent's sides rounded up (noise below 1e-9 of a side ignored), at
 *     least 1 x 1; an empty extent (no positive side) keeps the given size.
 *  1: the given size.
 *  2: the largest size inside the given one with the extent's aspect ratio,
 *     sides rounded to the nearest pixel, at least 1; an extent flat on one
 *     axis gives 1 pixel on that axis and the given side on the other; an
 *     empty extent keeps the given size.
 *  3: the given width and the height that keeps the aspect ratio (rounded,
 *     at least 1); without an extent width the given height stands.
 * A given side that is used must lie in 1..32768, and so must every side
 * answered; otherwise -9 and width and height stay as they were. A
 * non-finite extent, or a mode above 3, answers -9.
 */
TRACERY_API int32_t TraceryGetRasterSize(VectorHandle* drawing, uint32_t mode, int32_t* width, int32_t* height);
/* The extent computed afresh (as TraceryFinishDrawing does), without
 * touching the handle: see the closing calls. */
TRACERY_API int32_t TraceryGetBounds(VectorHandle* drawing, VectorPoint* min, VectorPoint* max);
/* Answers the unit code and fills the record. Drawings work in pixels, so
 * the answer is TRACERY_UNIT_PIXEL (10), a positive value, not 1. */
TRACERY_API int32_t TraceryGetUnits(VectorHandle* drawing, UnitRecord* units);

/* ---- Layers, groups, objects ----
 * Layer and group references carry their sort in the top byte (0x4C layer,
 * 0x47 group) and their number (from 1) below; one is never taken for the
 * other. The flags argument (4) is accepted and not interpreted. Objects
 * added before any layer go to a layer of their own, made with the first.
 * Object ids start at 1 and increase across the whole drawing (groups
 * included); id 0 names no object. In an ObjectRef the library fills size
 * (32), group (the group's number, 0 outside groups), layer, and in the
 * reserved bytes up to three ids of the group instances (outermost first)
 * through which TraceryEnumObjects reached the object. */
TRACERY_API int32_t TraceryAddLayer(VectorHandle* drawing, const LayerDescriptor* layer, TraceryRef* out, uint32_t flags);
TRACERY_API int32_t TraceryAddGroup(VectorHandle* drawing, const GroupDescriptor* group, TraceryRef* out, uint32_t flags);
TRACERY_API int32_t TracerySetActiveLayer(VectorHandle* drawing, TraceryRef layer);
/* reserved must be null. out may be null. */
TRACERY_API int32_t TraceryAddObject(VectorHandle* drawing, void* reserved, uint32_t kind, const void* record, ObjectRef* out);
TRACERY_API int32_t TraceryAddObjectToGroup(VectorHandle* drawing, TraceryRef group, uint32_t kind, const void* record, ObjectRef* out);
/* A reference with id 0 (no object was made) is accepted and ignored; the
 * link text is read up to its NUL or the field's 264 units. */
TRACERY_API int32_t TracerySetObjectLink(VectorHandle* drawing, const ObjectRef* object, const LinkRecord* link);
/* The object's link text, or null when it has none; owned by the drawing. */
TRACERY_API const char16_t* TraceryGetObjectLink(VectorHandle* drawing, const ObjectRef* object);
/* The fill rule of an object, kept beside its record and never written into
 * it: TRACERY_FILL_EVENODD or TRACERY_FILL_NONZERO (the default). It decides
 * how paths and the other filled kinds are painted; a polygon is filled by
 * the fill mode of its record instead. Any other value answers -9. A
 * reference with id 0 (no object was made) is accepted and ignored. */
TRACERY_API int32_t TracerySetObjectFillRule(VectorHandle* drawing, const ObjectRef* object, uint32_t fillRule);
TRACERY_API int32_t TraceryGetObjectFillRule(VectorHandle* drawing, const ObjectRef* object, uint32_t* fillRule);

/*
 * Transforms change the object in place and keep its id; only the id of the
 * reference is read. Every kind keeps its exact figure: a rectangle under a
 * turn other than a quarter becomes a PolygonObject (fill mode non-zero); an
 * ellipse, chord, pie or arc that is no longer an axis-aligned ellipse
 * becomes a PathObject (arcs without a brush get a null brush); a circle
 * stays a circle under turns and uniform scales and becomes an
 * EllipseObject under uneven ones. The header words (flags, clip id,
 * library words), pen and brush are kept; a reference's old kind no longer
 * reads the object (TraceryGetObject answers -9), so enumerate again.
 * Text: the anchor moves, a turn adds to escapement and orientation (tenths
 * of a degree, brought into 0..3599), a scale multiplies the height by |y|.
 * Raster: the corners move; a turn adds to the raster's angle (an f64 in
 * degrees at header offset 16, in the library words), which painting reads
 * (tracery::RasterCorners). An uneven scale of a turned raster would shear
 * the picture, which the record cannot hold: the corners move and the
 * picture stays a turned rectangle through them.
 * Group instance: the origin moves, scales multiply scaleX and scaleY (a
 * scale field of 0 reads as 1, an instance that was never scaled), turns
 * add to an angle kept like a raster's; the group's objects are drawn,
 * enumerated and read through the instance as placed (scale, then turn,
 * then origin). Non-finite vectors or pivots answer -9.
 *
 * angles: degrees about x, y and z (only z turns a flat drawing, counter-
 * clockwise with y up); pivot null turns about the origin.
 */
TRACERY_API int32_t TraceryRotateObject(VectorHandle* drawing, const VectorPoint* angles, const ObjectRef* object,
                                        const VectorPoint* pivot, uint32_t flags);
/* factors on x, y and z; pivot null scales about the origin. */
TRACERY_API int32_t TraceryScaleObject(VectorHandle* drawing, const VectorPoint* factors, const ObjectRef* object,
                                       const VectorPoint* pivot, uint32_t flags);
TRACERY_API int32_t TraceryTranslateObject(VectorHandle* drawing, const VectorPoint* offset, const ObjectRef* object,
                                           uint32_t flags);

/* Corners of a text object's box, in drawing units (y up), measured with
 * the fonts painting uses. flags 0: the run as if it were not turned by its
 * escapement, lower left then upper right, from the start of its first
 * character that is not a space to the end of its last one (second.x -
 * first.x is the width a following run advances by); flags bit 0: the box
 * the turned run covers. The anchor bits (0 start, 1 end, 2 centre) and the
 * vertical placement (0: the anchor on the ascent line, 4 and 8: on the
 * baseline, 12: halfway between ascent and descent) place the box; the
 * escapement turns it about the anchor. */
TRACERY_API int32_t TraceryGetTextExtent(VectorHandle* drawing, const ObjectRef* object, VectorPoint* first,
                                         VectorPoint* second, uint32_t flags);

/* The callback answers 1 to go on; any other answer ends the walk and is
 * returned. A group instance is visited as the objects of its group. */
typedef int32_t (*TraceryEnumCallback)(VectorHandle* drawing, const ObjectRef* object, void* user);
TRACERY_API int32_t TraceryEnumObjects(VectorHandle* drawing, TraceryEnumCallback callback, void* user, uint32_t flags);

/* Copies the object into record (of the given kind's size); what it points
 * to is a fresh copy, released with TraceryFreeObjectRecord. A kind other
 * than the object's current one answers -9 and writes nothing. On a failure
 * the record's pointers are null, so freeing it is harmless. */
TRACERY_API int32_t TraceryGetObject(VectorHandle* drawing, const ObjectRef* object, uint32_t kind, void* record);
TRACERY_API int32_t TraceryFreeObjectRecord(uint32_t kind, void* record);
/* Defaults for a zero-filled record before the caller writes size and kind:
 * the library words (a tag, then zero, including the turn angle) and clip id
 * -1. Size, kind, flags and the fields are left alone. */
TRACERY_API int32_t TraceryInitObject(void* record);

TRACERY_API int32_t TraceryPenToLogPen(const VectorPen* pen, LogicalPen* out);
TRACERY_API int32_t TraceryBrushToLogBrush(const VectorBrush* brush, LogicalBrush* out);

/* The outline of a record: ellipses, circles and arcs as cubic curves;
 * polylines, polygons and paths as they are. Release with TraceryFreePolyDraw. */
TRACERY_API int32_t TraceryObjectToPolyDraw(const void* record, Outline* out);
/* As TraceryObjectToPolyDraw, into an Outline the drawing keeps; its arrays
 * are released with TraceryFreePolyDraw. Null on failure. */
TRACERY_API Outline* TraceryObjectToPath(VectorHandle* drawing, const void* record);
TRACERY_API int32_t TraceryFreePolyDraw(Outline* outline);

TRACERY_API int32_t TraceryGetState(VectorHandle* drawing, DrawingState* state);
TRACERY_API int32_t TracerySetState(VectorHandle* drawing, const DrawingState* state);

/* The closing calls, in this order; then extentMin and extentMax are valid.
 * The extent is the union of the bounds of the objects that are drawn (not
 * hidden (flag 2), not clip members (flag 0x10)), group instances counting
 * with their group's objects as placed; curves by their exact extremes,
 * strokes widened by half the pen width (a null pen widens nothing), text by
 * its measured box, rasters by their (turned) corners. An empty drawing has
 * both corners at (0, 0, 0). TraceryFinishDrawing and TracerySetDefaultView
 * store the extent; TraceryResetViewState sets the pan back to (0, 0). */
TRACERY_API int32_t TraceryFinishDrawing(VectorHandle* drawing, void* reserved);
TRACERY_API int32_t TraceryResetViewState(VectorHandle* drawing, void* reserved);
TRACERY_API int32_t TracerySetDefaultView(VectorHandle* drawing, void* reserved);

/* ---- Painting ---- */
/* The pan moves the painted drawing right and down by that many pixels. */
TRACERY_API int32_t TracerySetPan(VectorHandle* drawing, const TraceryPan* pan);
/*
 * Paints the drawing over what the bitmap behind dc holds (24 or 32 bits per
 * pixel; a 24-bit bitmap of at least 4 pixels whose rows hold 4 bytes a
 * pixel is painted in place, using the room after each row's pixels, which
 * it leaves undefined), inside the view rectangle: the extent mapped into the rectangle
 * with one scale for both axes, centred, y turned down, then panned. A
 * background set with TracerySetBackground is laid first; an empty extent
 * paints nothing else. Hidden objects are skipped. Clip members build the
 * clip region for the objects after them: one added while the drawing's
 * clip mode was 5 replaces the region, one added under 2 joins it (union);
 * a member without outline ends clipping. Pens: width in drawing units
 * scaled with the view (0 or less: one pixel); dash, dot, dash-dot and
 * dash-dot-dot in steps of the pen's width, at least 3 pixels, gaps kept
 * whatever the caps. Hatches are 8-pixel device tiles, see-through between
 * their lines. Polygons fill by their fill mode, the other kinds by the rule
 * TracerySetObjectFillRule gave them (non-zero unless told). Text: the
 * logical font's face name (families separated by commas) through
 * fontconfig, with weight, italic, underline, strike-out and escapement;
 * filled with the brush, outlined with the pen unless the pen is null, the
 * outline in the fill's colour when flag 0x100 is set without 0x20. Rasters
 * are stretched with smooth filtering, 32-bit ones (flag 0x20) composited
 * with their alpha. An object of more than TRACERY_MOST_PAINTED_POINTS points
 * is not painted: painting stops there and answers -790, since the time the
 * rasteriser takes grows faster than the point count (two million points of
 * a zigzag take minutes to fill or stroke; a one-path map of a quarter
 * million commands still paints in seconds).
 */
#define TRACERY_MOST_PAINTED_POINTS 1000000u
/* cairo holds device coordinates in 24.8 fixed point and wraps what lies
 * beyond about 8.4 million pixels. Painting pins every point further out
 * than TRACERY_DEVICE_LIMIT device pixels (either way, on either axis) to
 * it, far outside any bitmap, and leaves out an ellipse or a pen wider. */
#define TRACERY_DEVICE_LIMIT 4.0e6
#define TRACERY_STATUS_TOO_MANY_POINTS (-790)
TRACERY_API int32_t TraceryPaint(BasaltDeviceContext* dc, VectorHandle* drawing, uint32_t flags);
/*
 * Paints as TraceryPaint does (threads 0), or in bands of rows on up to
 * threads threads. A drawing whose every object has bounds is painted in
 * bands, each band on one thread at a time and each object only into the
 * bands its bounds reach; the picture is the same byte for byte whatever
 * the number of threads, and may differ from TraceryPaint's by a unit of a
 * colour channel where an edge or a gradient meets a band's first row (the
 * rasteriser steps edges from the top of what it paints). A drawing with
 * text or clip members is painted whole on the calling thread.
 */
TRACERY_API int32_t TraceryPaintOnThreads(BasaltDeviceContext* dc, VectorHandle* drawing, uint32_t threads);
/*
 * Paints the drawing as TraceryPaint does, into a cairo context of the
 * caller's (any surface: image, PDF, SVG), inside the box (0, 0)-(width,
 * height) of the context's user space, which is taken as device pixels: the
 * extent mapped with one scale, centred, y turned down. The drawing's view
 * rectangle and pan are neither read nor changed. The context's state is
 * restored before the call returns. Answers -13 for a null context or
 * drawing, -9 for a box without area or beyond the largest bitmap side.
 */
struct _cairo;
TRACERY_API int32_t TraceryPaintCairo(struct _cairo* cr, const VectorHandle* drawing, double width, double height);

/* ---- Shaped text, for painters that place glyphs themselves ----
 * The layout and fonts of text painting (font fallback per character,
 * HarfBuzz shaping) without a drawing. Lengths are in ems of the font size,
 * y down; descent and the underline position count down from the baseline,
 * the strike-out position up from it. */
typedef struct TraceryFontRequest {
    const char* families; /* UTF-8, comma-separated; generic names as fontconfig knows them */
    int32_t weight;       /* 1 to 1000; 0 or less reads as 400 */
    uint32_t italic;      /* non-zero: italic, else upright */
} TraceryFontRequest;

typedef struct TraceryShapedGlyph {
    const void* face;     /* the face that draws it, valid until the process ends */
    uint32_t index;       /* the glyph's index in its face */
    uint32_t cluster;     /* the first of the characters it draws (an index into them) */
    double x, y;          /* its origin, from the run's start on its baseline */
    double advance;
} TraceryShapedGlyph;

typedef struct TraceryShapedText {
    TraceryShapedGlyph* glyphs; /* left to right as they appear; Basalt memory */
    uint32_t count;
    double advance;
    /* The best-matching face's metrics; strike-out and x-height 0 when the
     * face gives none. */
    double ascent, descent;
    double underlinePosition, underlineThickness;
    double strikeoutPosition, strikeoutThickness;
    double xHeight;
} TraceryShapedText;

/* Shapes count code points as one line. On success out holds the glyphs
 * (none when no font is installed), released with TraceryFreeShapedText;
 * on failure out is empty. */
TRACERY_API int32_t TraceryShapeText(const TraceryFontRequest* font, const uint32_t* characters, uint32_t count,
                                     TraceryShapedText* out);
TRACERY_API int32_t TraceryFreeShapedText(TraceryShapedText* shaped);

/* A glyph of a shaped run placed in a cairo context's user space: the
 * matrix (xx, yx, xy, yy as cairo orders them) maps the glyph's em square,
 * y down, and (x, y) is where its origin goes. */
typedef struct TraceryGlyphPlacement {
    const void* face;
    uint32_t index;
    double xx, yx, xy, yy;
    double x, y;
} TraceryGlyphPlacement;

/* Appends the glyphs' outlines, unhinted, to the current path of the
 * cairo_t given as context; the context's font and path otherwise are left
 * as they were. */
TRACERY_API int32_t TraceryAppendGlyphOutlines(void* context, const TraceryGlyphPlacement* glyphs, uint32_t count);

/* ---- Lists ----
 * The guard word is kept at offset 0 with its complement in the reserved
 * bytes; a list whose two disagree (never initialised, overwritten) is
 * refused with -9. The list grows by the growth step (in items). */
TRACERY_API int32_t TraceryListInit(TraceryList* list, uint32_t itemSize, uint32_t growth, uint32_t guard);
/* Answers the new item's index, or a negative status. */
TRACERY_API int32_t TraceryListAppend(TraceryList* list, const void* item, uint32_t itemSize);
TRACERY_API int32_t TraceryListFree(TraceryList* list);

#ifdef __cplusplus
}
#endif

#endif /* TRACERY_H */
