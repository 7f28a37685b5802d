/*
 * Prints a drawing as text, one line per object. RunDump loads each document into a fresh host
 * drawing and enumerates it; CollectLine receives each object and appends the line DescribeObject
 * builds for it. DescribeObject reads the object's record, writes the fields common to the kinds,
 * and leaves the rest to Geometry and its small formatters. The lines are held in a string until
 * enumeration has succeeded, so a document that fails prints no partial list.
 */
#include "dump.h"

#include "image_codecs.h"
#include "input.h"
#include "loading.h"

#include "basalt.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace svgflt_host {
namespace {

struct KindName {
    uint32_t kind;
    const char* name;
};
// Kinds absent here are listed as "unknown". Having a name does not imply details: arcs and pies,
// for example, have no case in Geometry.
constexpr KindName kKindNames[] = {
    {PointObjectKind, "point"},     {LineObjectKind, "line"},       {RectObjectKind, "rect"},
    {PolylineObjectKind, "polyline"}, {BezierObjectKind, "bezier"}, {PolygonObjectKind, "polygon"},
    {EllipseObjectKind, "ellipse"}, {CircleObjectKind, "circle"},   {OpenArcObjectKind, "open-arc"},
    {ArcObjectKind, "arc"},         {ChordObjectKind, "chord"},     {PieObjectKind, "pie"},
    {PathObjectKind, "path"},       {TextObjectKind, "text"},       {RasterObjectKind, "raster"},
    {GroupInstanceObjectKind, "group-instance"}, {PolyBezierObjectKind, "polybezier"},
    {ClosedPolyBezierObjectKind, "closed-polybezier"},
};

// Takes two numbers whatever the format uses; surplus arguments to snprintf are ignored, so a
// format with one %g can be given a dummy second value. %g keeps six significant digits: 1234567
// prints as 1.23457e+06.
std::string Format(const char* format, double a, double b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Point(const VectorPoint& p) { return Format("(%g,%g)", p.x, p.y); }

// Pass null types for shapes that have none. With types 0 and 1, two points print as "points=2
// (0,0):0,(5,0):1"; an empty list prints "points=0".
std::string Points(const VectorPoint* points, uint32_t count, const uint8_t* types) {
    std::string out = "points=" + std::to_string(count);
    for (uint32_t i = 0; i < count; ++i) {
        out += i == 0 ? " " : ",";
        out += Point(points[i]);
        if (types) out += ":" + std::to_string(types[i]);
    }
    return out;
}

// digits is a minimum, padded with zeros: 255 with 6 digits is 0000FF, and a larger value is
// printed whole rather than cut. A 32-bit value needs at most 8 digits, so keep digits below 16 to
// fit the buffer.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Prints style/flags/width/colour. The masked style is decimal, and the style word without its
// lowest four bits is hex: 0x0102 shows 0x0100 in the second field.
std::string Pen(const VectorPen& pen) {
    return " pen=" + std::to_string(pen.style & TRACERY_PEN_STYLE_MASK) + "/0x" + Hex(pen.style & ~0xFu, 4) + "/" +
           std::to_string(pen.width) + "/" + Hex(pen.color, 6);
}

std::string Brush(const VectorBrush& brush) {
    // The size tells which member of the brush is in use, so it must be tested before either is
    // read.
    if (brush.size == TRACERY_BRUSH_BLEND_SIZE)
        return " brush=blend/" + Hex(brush.blend.firstColor, 6) + "/" + Hex(brush.blend.secondColor, 6) + "/" +
               std::to_string(brush.blend.pattern);
    return " brush=" + std::to_string(brush.plain.style) + "/" + Hex(brush.plain.color, 6) + "/" +
           std::to_string(brush.plain.hatch);
}

// The record must have been filled for this same kind, since the casts check nothing. Kinds
// without a case answer an empty string, and their line then ends with the common fields.
std::string Geometry(uint32_t kind, const void* record) {
    switch (kind) {
        case LineObjectKind: {
            auto* r = static_cast<const LineObject*>(record);
            return Point(r->start) + "-" + Point(r->end) + Pen(r->pen);
        }
        case RectObjectKind: {
            auto* r = static_cast<const RectObject*>(record);
            return Point(r->first) + "-" + Point(r->opposite) + Pen(r->pen) + Brush(r->brush);
        }
        case PolylineObjectKind:
        // Beziers are read through the polyline record, so their control points are listed like
        // plain vertices.
        case BezierObjectKind: {
            auto* r = static_cast<const PolylineObject*>(record);
            return Points(r->points, r->count, nullptr) + Pen(r->pen);
        }
        case PolygonObjectKind: {
            auto* r = static_cast<const PolygonObject*>(record);
            return Points(r->points, r->count, nullptr) + " fill-mode=" + std::to_string(r->fillMode) + Pen(r->pen) +
                   Brush(r->brush);
        }
        case EllipseObjectKind: {
            auto* r = static_cast<const EllipseObject*>(record);
            return Point(r->centre) + Format(" r=%g,%g", r->radiusX, r->radiusY) + Pen(r->pen) + Brush(r->brush);
        }
        case CircleObjectKind: {
            auto* r = static_cast<const CircleObject*>(record);
            // The 0.0 fills Format's second argument and is not printed.
            return Point(r->centre) + Format(" r=%g", r->radius, 0.0) + Pen(r->pen) + Brush(r->brush);
        }
        case PathObjectKind: {
            auto* r = static_cast<const PathObject*>(record);
            return Points(r->points, r->count, r->types) + Pen(r->pen) + Brush(r->brush);
        }
        case TextObjectKind: {
            auto* r = static_cast<const TextObject*>(record);
            return Point(r->anchor) + " \"" + ToUtf8(r->text) + "\" face=\"" + ToUtf8(r->font.faceName) + "\"" +
                   Format(" height=%g escapement=%g", r->height, r->font.escapement) + " weight=" +
                   std::to_string(r->font.weight) + " text-flags=0x" + Hex(r->flags, 3) + Pen(r->pen) +
                   Brush(r->brush);
        }
        case RasterObjectKind: {
            auto* r = static_cast<const RasterObject*>(record);
            // Describes the bitmap as width x height x bits per pixel; its pixels are not dumped.
            return Point(r->first) + "-" + Point(r->opposite) + " bitmap=" + std::to_string(r->bitmap.width) + "x" +
                   std::to_string(r->bitmap.height) + "x" + std::to_string(r->bitmap.bitsPerPixel);
        }
        default: return "";
    }
}

// user is the string RunDump passed to the enumeration. An object that cannot be read still gets a
// line and success is still answered, so one bad object does not fail the document.
int32_t CollectLine(VectorHandle* drawing, const ObjectRef* object, void* user) {
    static_cast<std::string*>(user)->append(DescribeObject(drawing, *object) + "\n");
    return StatusSuccess;
}

}  // namespace

std::string DescribeObject(VectorHandle* drawing, const ObjectRef& object) {
    const char* name = "unknown";
    for (const KindName& entry : kKindNames)
        if (entry.kind == object.kind) name = entry.name;
    std::string line = std::string(name) + " id=" + std::to_string(object.id);
    // One buffer for whichever kind is asked for. The byte array keeps it at 640 bytes or more,
    // and header reads the common fields, which relies on records beginning with an ObjectHeader.
    // A larger record type needs a larger buffer.
    union {
        ObjectHeader header;
        TextObject text;
        GroupInstanceObject instance;
        ClosedArcObject arc;
        uint8_t bytes[640];
    } record;
    std::memset(&record, 0, sizeof(record));
    // The line then stops at the name and id, as in "path id=7 unreadable".
    if (TraceryGetObject(drawing, &object, object.kind, &record) != StatusSuccess) return line + " unreadable";
    line += " flags=0x" + Hex(record.header.flags, 2) + " clip=" + std::to_string(record.header.clipId);
    // Group 0 means the object is in no group, and the field is left out.
    if (object.group) line += " group=" + std::to_string(object.group);
    const std::string geometry = Geometry(object.kind, &record);
    if (!geometry.empty()) line += " " + geometry;
    if (const char16_t* link = TraceryGetObjectLink(drawing, &object)) line += " link=\"" + ToUtf8(link) + "\"";
    // Must come after Geometry, which follows pointers in the record such as its points; the line
    // holds copies by now.
    TraceryFreeObjectRecord(object.kind, &record);
    return line;
}

int RunDump(CommandContext& context) {
    if (context.args.empty()) {
        PrintError("dump: name at least one file");
        return 2;
    }
    int result = 0;
    // Switched on before the first load, since DescribeLastFailure is asked about loads made
    // below.
    EnableDiagnostics(context.plugin);
    for (const std::string& file : context.args) {
        DocumentInput input;
        std::string error;
        // A file that cannot be opened ends the whole run, whereas one that fails to load is
        // reported and the next is tried.
        if (!input.Open(file, &error)) {
            PrintError("dump: " + error);
            return 1;
        }
        const std::string& path = input.label();
        VectorHandle* drawing = NewHostDrawing();
        if (!drawing) {
            PrintError("dump: " + DescribeStatus(StatusNoMemory));
            return 1;
        }
        int32_t status = LoadIntoDrawing(context.plugin, input.path(), drawing);
        // Asked right after the load, while the last failure is still this document's. A read
        // failure is skipped because DescribeFailure can explain it from the file itself.
        const std::string where = status == StatusSuccess || status == StatusFileRead
                                      ? std::string()
                                      : DescribeLastFailure(context.plugin, path);
        std::string lines;
        // Reuses status, so a failed enumeration is reported like a failed load; where is empty in
        // that case and DescribeFailure supplies the text.
        if (status == StatusSuccess) status = TraceryEnumObjects(drawing, CollectLine, &lines, 0);
        if (status != StatusSuccess) {
            PrintError(where.empty() ? path + ": " + DescribeFailure(input.path(), status) : where);
            result = 1;
        } else {
            // With a single file the name is left out and the output is purely the object lines.
            if (context.args.size() > 1) std::printf("%s:\n", path.c_str());
            std::fputs(lines.c_str(), stdout);
        }
        FreeHostDrawing(drawing);
    }
    return result;
}

}  // namespace svgflt_host
