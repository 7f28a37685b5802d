/*
 * Builds drawings in memory for the writer's tests. The constructor prepares a drawing with one
 * active layer, and each Add helper fills a record, hands it to the library and returns the
 * library's status, 1 for success. Pens and brushes are plain values made by small factories.
 * Records point into local copies of points and text, which stay alive until the add call has
 * returned.
 */
#include "drawing_fixture.h"

#include "basalt.h"

namespace writer_test {

// Stops at the first step that fails and keeps its answer in status. Tests have to check for 1
// before they add objects.
ScopedDrawing::ScopedDrawing() {
    status = TraceryInit(&drawing);
    if (status != 1) return;
    LayerDescriptor descriptor{};
    descriptor.size = sizeof(LayerDescriptor);
    descriptor.one = 1;
    // Copies the terminator too: six units, 12 bytes.
    std::memcpy(descriptor.name, u"Layer", sizeof(u"Layer"));
    status = TraceryAddLayer(&drawing, &descriptor, &layer, 4);
    if (status == 1) status = TracerySetActiveLayer(&drawing, layer);
}

ScopedDrawing::~ScopedDrawing() { TraceryFree(&drawing); }

VectorPoint Point(double x, double y) {
    VectorPoint point{};
    point.x = x;
    point.y = y;
    return point;
}

// Only style, width and colour vary. The colour has red in its low byte, so 0x0000FF is written as
// #FF0000.
VectorPen SolidPen(uint32_t color, int32_t width, uint32_t style) {
    VectorPen pen{};
    pen.size = sizeof(VectorPen);
    pen.style = style;
    pen.width = width;
    pen.fixedWord = 0x10000;
    pen.color = color;
    return pen;
}

VectorPen NoPen() { return SolidPen(0, 1, TRACERY_PEN_NULL); }

VectorBrush SolidBrush(uint32_t color) {
    VectorBrush brush{};
    brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
    brush.plain.style = TRACERY_BRUSH_SOLID;
    brush.plain.color = color;
    return brush;
}

// Reuses the solid brush for its size field and then replaces the style.
VectorBrush NoBrush() {
    VectorBrush brush = SolidBrush(0);
    brush.plain.style = TRACERY_BRUSH_NULL;
    return brush;
}

int32_t AddRect(VectorHandle* drawing, VectorPoint a, VectorPoint b, const VectorPen& pen, const VectorBrush& brush) {
    auto rect = NewRecord<RectObject>(RectObjectKind);
    rect.first = a;
    rect.opposite = b;
    rect.pen = pen;
    rect.brush = brush;
    return TraceryAddObject(drawing, nullptr, RectObjectKind, &rect, nullptr);
}

// The points are taken by value because the record needs a pointer to modifiable data, which a
// const reference could not give.
int32_t AddPolyline(VectorHandle* drawing, uint32_t kind, std::vector<VectorPoint> points, const VectorPen& pen) {
    auto line = NewRecord<PolylineObject>(kind);
    line.points = points.data();
    line.count = static_cast<uint32_t>(points.size());
    line.pen = pen;
    return TraceryAddObject(drawing, nullptr, kind, &line, nullptr);
}

int32_t AddPolygon(VectorHandle* drawing, std::vector<VectorPoint> points, const VectorPen& pen,
                   const VectorBrush& brush, uint32_t fillMode) {
    auto polygon = NewRecord<PolygonObject>(PolygonObjectKind);
    polygon.points = points.data();
    polygon.count = static_cast<uint32_t>(points.size());
    polygon.pen = pen;
    polygon.brush = brush;
    polygon.fillMode = fillMode;
    return TraceryAddObject(drawing, nullptr, PolygonObjectKind, &polygon, nullptr);
}

// The count comes from the points alone, so types must have at least as many entries.
int32_t AddPath(VectorHandle* drawing, std::vector<VectorPoint> points, std::vector<uint8_t> types,
                const VectorPen& pen, const VectorBrush& brush, uint32_t flags) {
    auto path = NewRecord<PathObject>(PathObjectKind);
    path.header.flags = flags;
    path.points = points.data();
    path.count = static_cast<uint32_t>(points.size());
    path.types = types.data();
    path.pen = pen;
    path.brush = brush;
    return TraceryAddObject(drawing, nullptr, PathObjectKind, &path, nullptr);
}

int32_t AddText(VectorHandle* drawing, VectorPoint anchor, const std::u16string& text, double height,
                const char16_t* face, uint32_t flags, const VectorBrush& brush) {
    auto record = NewRecord<TextObject>(TextObjectKind);
    std::u16string copy = text;
    record.anchor = anchor;
    record.text = copy.data();
    record.flags = flags;
    record.height = height;
    record.pen = NoPen();
    record.brush = brush;
    record.fontSize = sizeof(LogicalFont);
    record.font.weight = 400;
    record.font.charSet = 1;
    // The terminator is not copied, so the name ends where the array was already zero. The face
    // must be shorter than the array.
    std::memcpy(record.font.faceName, face, std::char_traits<char16_t>::length(face) * sizeof(char16_t));
    return TraceryAddObject(drawing, nullptr, TextObjectKind, &record, nullptr);
}

int32_t AddRaster(VectorHandle* drawing, VectorPoint a, VectorPoint b, int32_t width, int32_t height) {
    auto raster = NewRecord<RasterObject>(RasterObjectKind);
    raster.first = a;
    raster.opposite = b;
    raster.bitmapPartSize = 288;
    // Each step runs only if the one before answered 1, so the first failure is the status
    // returned.
    int32_t status = BasaltInitBitmap(&raster.bitmap, BASALT_BITMAP_SIZE, width, height, 24);
    if (status == 1) status = BasaltAllocBitmap(&raster.bitmap, 0);
    if (status == 1) status = BasaltFillBitmap(&raster.bitmap, 0x0000FF);
    if (status == 1) status = TraceryAddObject(drawing, nullptr, RasterObjectKind, &raster, nullptr);
    // Reached on every path, whether or not the object was added.
    BasaltFreeBitmap(&raster.bitmap);
    return status;
}

}  // namespace writer_test
