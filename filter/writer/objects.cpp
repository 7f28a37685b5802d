/*
 * Writes drawing objects as SVG elements, one per call of WriteObject. That function skips kinds
 * that are not written, has the library fill a local record, lets WriteRecord pick the writer by
 * kind and then frees the record. The writers map points to pixels in place, so each point is
 * mapped once and before it is printed. Curves, arcs and paths go through WritePointTypePath,
 * where CommandsFromPointTypes turns point types into command codes and WritePath prints them.
 * Status 1 means success, also for objects that produce no output.
 */
#include "writer/objects.h"

#include <cmath>
#include <cstring>

namespace svgflt_writer {
namespace {

// Room for a copy of any object record; the text object is the largest.
constexpr size_t kRecordBytes = 544;
// WriteObject passes a buffer of kRecordBytes to the library as a bare pointer, so a larger record
// would be written past its end. This check stops the build instead.
static_assert(sizeof(TextObject) <= kRecordBytes && sizeof(RectObject) <= kRecordBytes &&
                  sizeof(PolygonObject) <= kRecordBytes && sizeof(EllipseObject) <= kRecordBytes &&
                  sizeof(ClosedArcObject) <= kRecordBytes && sizeof(RasterObject) <= kRecordBytes &&
                  sizeof(PathObject) <= kRecordBytes,
              "record room");

// Either flag is enough. A hidden object is still written, with kHiddenAttribute in its start tag.
constexpr uint32_t kHiddenFlags = TRACERY_FLAG_HIDDEN | TRACERY_FLAG_CLIP_MEMBER;
// Two control points and an end point; the curve starts at the current point, which is why a lone
// curve needs four.
constexpr uint32_t kCurvePoints = 3;
constexpr uint32_t kBezierPoints = 4;

// Leaves the start tag open after a blank. The attribute writers here end in a blank too, so they
// can follow in sequence, but the caller must close the tag.
void StartElement(OutputBuffer* buffer, std::string_view name, bool hidden) {
    Indent(buffer);
    AppendChar(buffer, '<');
    Append(buffer, name);
    AppendChar(buffer, ' ');
    if (hidden) Append(buffer, kHiddenAttribute);
}

void EndEmptyElement(OutputBuffer* buffer) {
    Append(buffer, "/>");
    AppendLineEnd(buffer);
}

void AppendNumberAttribute(OutputBuffer* buffer, std::string_view name, double value) {
    Append(buffer, name);
    Append(buffer, "=\"");
    AppendNumber(buffer, value);
    Append(buffer, "\" ");
}

void AppendPoints(OutputBuffer* buffer, const VectorPoint* points, uint32_t count) {
    Append(buffer, "points=\"");
    for (uint32_t i = 0; i < count; ++i) {
        // The separator goes before each point but the first, so the list does not end in a comma.
        if (i) Append(buffer, ", ");
        AppendNumber(buffer, points[i].x);
        Append(buffer, ", ");
        AppendNumber(buffer, points[i].y);
    }
    Append(buffer, "\" ");
}

int32_t WritePointObject(WriterContext& context, PointObject& point, bool hidden) {
    OutputBuffer* out = context.output;
    MapPoints(context, &point.point, 1);
    StrokeStyle stroke = PenToStroke(context, point.pen);
    StartElement(out, "circle", hidden);
    AppendNumberAttribute(out, "cx", point.point.x);
    AppendNumberAttribute(out, "cy", point.point.y);
    AppendNumberAttribute(out, "r", 0);
    // A point has a pen but no brush, so a stroke is written and no fill.
    WriteStroke(out, stroke);
    EndEmptyElement(out);
    return 1;
}

int32_t WriteLineObject(WriterContext& context, LineObject& line, bool hidden) {
    OutputBuffer* out = context.output;
    MapPoints(context, &line.start, 1);
    MapPoints(context, &line.end, 1);
    StrokeStyle stroke = PenToStroke(context, line.pen);
    StartElement(out, "line", hidden);
    AppendNumberAttribute(out, "x1", line.start.x);
    AppendNumberAttribute(out, "y1", line.start.y);
    AppendNumberAttribute(out, "x2", line.end.x);
    AppendNumberAttribute(out, "y2", line.end.y);
    WriteStroke(out, stroke);
    EndEmptyElement(out);
    return 1;
}

int32_t WriteRectObject(WriterContext& context, RectObject& rect, bool hidden) {
    OutputBuffer* out = context.output;
    MapPoints(context, &rect.first, 1);
    MapPoints(context, &rect.opposite, 1);
    FillStyle fill = BrushToFill(rect.brush, 0);
    StrokeStyle stroke = PenToStroke(context, rect.pen);
    // The two corners may come in any order, and mapping turns y over, so left and top are picked
    // after it. With factors of 1 and a top edge of 20, corners (0,0) and (10,5) map to y 20 and
    // 15, which gives top 15 and height 5.
    double left = std::fmin(rect.first.x, rect.opposite.x);
    double top = std::fmin(rect.first.y, rect.opposite.y);
    StartElement(out, "rect", hidden);
    AppendXY(out, left, top);
    AppendSize(out, std::fmax(rect.first.x, rect.opposite.x) - left, std::fmax(rect.first.y, rect.opposite.y) - top);
    WriteFill(out, fill);
    WriteStroke(out, stroke);
    EndEmptyElement(out);
    return 1;
}

int32_t WritePointList(WriterContext& context, std::string_view name, VectorPoint* points, uint32_t count,
                       const FillStyle& fill, const VectorPen& pen, bool hidden) {
    // Too few points is not an error: nothing is written and the save goes on.
    if (count < 2 || !points) return 1;
    OutputBuffer* out = context.output;
    MapPoints(context, points, count);
    StrokeStyle stroke = PenToStroke(context, pen);
    StartElement(out, name, hidden);
    AppendPoints(out, points, count);
    WriteFill(out, fill);
    WriteStroke(out, stroke);
    EndEmptyElement(out);
    return 1;
}

// Circles (one radius) and ellipses; radii are read by value, since the
// packed records do not align them.
int32_t WriteRoundObject(WriterContext& context, const VectorPoint& centreIn, const VectorPen& pen,
                         const VectorBrush& brush, double radiusX, double radiusY, bool isEllipse, bool hidden) {
    OutputBuffer* out = context.output;
    // The input is const, so a copy is mapped and the record keeps its centre in drawing units.
    VectorPoint centre = centreIn;
    MapPoints(context, &centre, 1);
    FillStyle fill = BrushToFill(brush, 0);
    StrokeStyle stroke = PenToStroke(context, pen);
    StartElement(out, isEllipse ? "ellipse" : "circle", hidden);
    AppendNumberAttribute(out, "cx", centre.x);
    AppendNumberAttribute(out, "cy", centre.y);
    // A circle uses radiusX alone, and WriteRecord passes 0 for the other. MapLength drops the
    // sign, so a negative radius comes out positive.
    if (isEllipse) {
        AppendNumberAttribute(out, "rx", MapLength(context, radiusX));
        AppendNumberAttribute(out, "ry", MapLength(context, radiusY));
    } else {
        AppendNumberAttribute(out, "r", MapLength(context, radiusX));
    }
    WriteFill(out, fill);
    WriteStroke(out, stroke);
    EndEmptyElement(out);
    return 1;
}

// A path from points and GDI point types; the points are mapped in place.
int32_t WritePointTypePath(WriterContext& context, VectorPoint* points, const uint8_t* types, uint32_t count,
                           const FillStyle& fill, const VectorPen& pen, bool hidden) {
    if (!points || !types || count == 0) return 1;
    MapPoints(context, points, count);
    PathCommands commands;
    int32_t status = CommandsFromPointTypes(points, types, count, &commands);
    // The commands can be empty although there are points, as when a path begins with a curve that
    // lacks its three points. No element is written then.
    if (status == 1 && commands.codeCount) {
        StrokeStyle stroke = PenToStroke(context, pen);
        status = WritePath(context.output, commands.pairs, commands.codes, commands.codeCount, &fill, stroke, hidden);
    }
    // Reached on failure too. CommandsFromPointTypes has then already released and cleared the
    // struct, so null pointers are left here.
    ReleasePathCommands(&commands);
    return status;
}

int32_t WriteBezierObject(WriterContext& context, BezierObject& bezier, bool hidden) {
    if (!bezier.points || bezier.count < kBezierPoints) return 1;
    // These types describe one curve, so four points are written even when the object holds more.
    static constexpr uint8_t kTypes[kBezierPoints] = {TRACERY_PT_MOVETO, TRACERY_PT_BEZIERTO, TRACERY_PT_BEZIERTO,
                                                      TRACERY_PT_BEZIERTO};
    return WritePointTypePath(context, bezier.points, kTypes, kBezierPoints, FillStyle{}, bezier.pen, hidden);
}

// Kinds whose outline the library works out: arcs, chords, pies and
// poly-Bézier curves.
int32_t WriteOutlineObject(WriterContext& context, VectorHandle* drawing, uint32_t kind, void* record,
                           const VectorPen& pen, const FillStyle& fill, bool hidden) {
    // Poly-Béziers fill this local outline, while the other kinds get a pointer from the library.
    // The variable outline covers both, so the code below need not know which it has.
    Outline local{};
    Outline* outline = nullptr;
    if (kind == PolyBezierObjectKind || kind == ClosedPolyBezierObjectKind) {
        int32_t status = TraceryObjectToPolyDraw(record, &local);
        if (status != 1) {
            TraceryFreePolyDraw(&local);
            return status;
        }
        outline = &local;
    } else {
        outline = TraceryObjectToPath(drawing, record);
        // No outline counts as nothing to draw, not as a failure.
        if (!outline) return 1;
    }
    // The outline was made from the unmapped record, so the mapping inside this call is the first
    // one its points get.
    int32_t status = WritePointTypePath(context, outline->points, outline->types, outline->count, fill, pen, hidden);
    TraceryFreePolyDraw(outline);
    return status;
}

int32_t WriteTextObject(WriterContext& context, TextObject& text, bool hidden) {
    OutputBuffer* out = context.output;
    MapPoints(context, &text.anchor, 1);
    // The height is cut to whole pixels before scaling and again after it, so MapLength would give
    // other sizes. A height of 21.9 pixels at scale 0.9 becomes 21, then 18.9, then 18; scaling
    // first would give 19.
    double height = std::trunc(std::fabs(text.height * context.pixelsPerUnit));
    int32_t size = static_cast<int32_t>(std::trunc(height * context.scale));
    StrokeStyle stroke = PenToStroke(context, text.pen);
    FillStyle fill = BrushToFill(text.brush, 0);
    FontStyle font = FontToStyle(text.font);
    // Set after FontToStyle, so the mapped height replaces any size the style came with.
    font.size = size;
    StartElement(out, "text", hidden);
    AppendXY(out, text.anchor.x, text.anchor.y);
    // The drawing turns a run about its anchor whatever its vertical
    // placement, and so does an SVG rotation about the text position.
    WriteFont(out, font, text.anchor.x, text.anchor.y);
    WriteFill(out, fill);
    WriteStroke(out, stroke);
    WriteTextAnchor(out, text.flags);
    // The characters follow the start tag and precede the end tag directly:
    // a line break around them would be read back as a leading or trailing
    // blank by readers that keep the blanks at the ends of a text's markup.
    Append(out, ">");
    AppendEscapedText(out, text.text, false);
    Append(out, "</text>");
    AppendLineEnd(out);
    return 1;
}

int32_t WriteRecord(WriterContext& context, VectorHandle* drawing, uint32_t kind, void* record) {
    // The flags are read through ObjectHeader before the kind is known, so each record type must
    // begin with that header.
    bool hidden = (static_cast<ObjectHeader*>(record)->flags & kHiddenFlags) != 0;
    switch (kind) {
        case PointObjectKind: return WritePointObject(context, *static_cast<PointObject*>(record), hidden);
        case LineObjectKind: return WriteLineObject(context, *static_cast<LineObject*>(record), hidden);
        case RectObjectKind: return WriteRectObject(context, *static_cast<RectObject*>(record), hidden);
        case PolylineObjectKind: {
            auto& polyline = *static_cast<PolylineObject*>(record);
            return WritePointList(context, "polyline", polyline.points, polyline.count, FillStyle{}, polyline.pen,
                                  hidden);
        }
        case BezierObjectKind: return WriteBezierObject(context, *static_cast<BezierObject*>(record), hidden);
        // The polygon is the one kind here that passes its own fill mode; the other brushes are
        // converted with 0.
        case PolygonObjectKind: {
            auto& polygon = *static_cast<PolygonObject*>(record);
            return WritePointList(context, "polygon", polygon.points, polygon.count,
                                  BrushToFill(polygon.brush, polygon.fillMode), polygon.pen, hidden);
        }
        case EllipseObjectKind: {
            auto& ellipse = *static_cast<EllipseObject*>(record);
            return WriteRoundObject(context, ellipse.centre, ellipse.pen, ellipse.brush, ellipse.radiusX,
                                    ellipse.radiusY, true, hidden);
        }
        case CircleObjectKind: {
            auto& circle = *static_cast<CircleObject*>(record);
            return WriteRoundObject(context, circle.centre, circle.pen, circle.brush, circle.radius, 0, false, hidden);
        }
        case OpenArcObjectKind:
        case ArcObjectKind:
            return WriteOutlineObject(context, drawing, kind, record, static_cast<ArcObject*>(record)->pen,
                                      FillStyle{}, hidden);
        // Chord and pie share one record type, which has a brush besides the pen. The arcs above
        // have no fill of their own and pass an empty style.
        case ChordObjectKind:
        case PieObjectKind: {
            auto& closed = *static_cast<ClosedArcObject*>(record);
            return WriteOutlineObject(context, drawing, kind, record, closed.pen, BrushToFill(closed.brush, 0),
                                      hidden);
        }
        case PathObjectKind: {
            auto& path = *static_cast<PathObject*>(record);
            return WritePointTypePath(context, path.points, path.types, path.count, BrushToFill(path.brush, 0),
                                      path.pen, hidden);
        }
        case TextObjectKind: return WriteTextObject(context, *static_cast<TextObject*>(record), hidden);
        case RasterObjectKind: return WriteRaster(context, *static_cast<RasterObject*>(record), hidden);
        case PolyBezierObjectKind:
        case ClosedPolyBezierObjectKind:
            return WriteOutlineObject(context, drawing, kind, record, static_cast<PolyBezierObject*>(record)->pen,
                                      FillStyle{}, hidden);
        // An unknown kind reports success, so it does not stop the save.
        default: return 1;
    }
}

// WriteObject asks this before fetching a record, so a kind added to the switch in WriteRecord
// must pass this test as well.
bool IsWrittenKind(uint32_t kind) {
    return kind >= PointObjectKind && kind <= ClosedPolyBezierObjectKind && kind != 16 &&
           kind != GroupInstanceObjectKind;
}

}  // namespace

// Fills out with command codes and the coordinates they use, in arrays the caller frees with
// ReleasePathCommands. Whatever out held is overwritten, not freed. Move, line and line with close
// become the codes move, line, line, close with three pairs.
int32_t CommandsFromPointTypes(const VectorPoint* points, const uint8_t* types, uint32_t count, PathCommands* out) {
    *out = PathCommands{};
    if (count == 0) return 1;
    // At most one pair per point, and a close after any of them.
    out->pairs = static_cast<double*>(BASALT_ALLOC(static_cast<size_t>(count) * 2, sizeof(double)));
    out->codes = static_cast<uint8_t*>(BASALT_ALLOC(static_cast<size_t>(count) * 2, 1));
    // One allocation may succeed while the other fails; the release frees whichever there is.
    if (!out->pairs || !out->codes) {
        ReleasePathCommands(out);
        return StatusNoMemory;
    }
    // There is no bounds check: it holds because each input point is added at most once.
    auto addPair = [out](const VectorPoint& point) {
        out->pairs[2 * out->pairCount] = point.x;
        out->pairs[2 * out->pairCount + 1] = point.y;
        ++out->pairCount;
    };
    uint32_t i = 0;
    while (i < count) {
        uint8_t type = types[i];
        uint8_t last = type;
        // The move value contains both the line and the curve bit, so masking with it drops the
        // close bit. In GDI terms 3, a line that closes, gives 2, a line.
        switch (type & TRACERY_PT_MOVETO) {
            case TRACERY_PT_MOVETO:
                out->codes[out->codeCount++] = kMove;
                addPair(points[i]);
                ++i;
                break;
            case TRACERY_PT_LINETO:
                out->codes[out->codeCount++] = kLine;
                addPair(points[i]);
                ++i;
                break;
            case TRACERY_PT_BEZIERTO:
                // A curve without its three points ends the path here.
                if (count - i < kCurvePoints) return 1;
                out->codes[out->codeCount++] = kCubic;
                for (uint32_t k = 0; k < kCurvePoints; ++k) addPair(points[i + k]);
                // The close bit of a curve is taken from its third point, so last is replaced
                // before the test below.
                last = types[i + kCurvePoints - 1];
                i += kCurvePoints;
                break;
            default:
                // A point with neither bit is skipped, and continue passes over the close test
                // too.
                ++i;
                continue;
        }
        // Closing adds a code but no pair, which is why the codes need twice the room.
        if (last & TRACERY_PT_CLOSE) out->codes[out->codeCount++] = kClose;
    }
    return 1;
}

// Clears the struct after freeing, so a second release finds null pointers.
void ReleasePathCommands(PathCommands* commands) {
    BASALT_FREE(commands->pairs);
    BASALT_FREE(commands->codes);
    *commands = PathCommands{};
}

int32_t WritePath(OutputBuffer* buffer, const double* pairs, const uint8_t* codes, uint32_t codeCount,
                  const FillStyle* fill, StrokeStyle& stroke, bool hidden) {
    StartElement(buffer, "path", hidden);
    Append(buffer, "d=\"");
    // Runs on across the commands, each using the next kPairsPerCommand pairs: after a move has
    // used pair 0, a curve takes pairs 1 to 3.
    uint32_t pair = 0;
    for (uint32_t c = 0; c < codeCount; ++c) {
        uint8_t code = codes[c];
        // Checked before the code serves as an index into the two command tables.
        if (code > kClose) return StatusMissingArgument;
        AppendChar(buffer, kCommandLetters[code]);
        for (uint32_t k = 0; k < kPairsPerCommand[code]; ++k, ++pair) {
            AppendNumber(buffer, pairs[2 * pair]);
            AppendChar(buffer, ',');
            AppendNumber(buffer, pairs[2 * pair + 1]);
            AppendChar(buffer, ' ');
        }
    }
    Append(buffer, "\" ");
    // A null fill writes no fill attributes.
    if (fill) WriteFill(buffer, *fill);
    WriteStroke(buffer, stroke);
    EndEmptyElement(buffer);
    return 1;
}

int32_t WriteObject(VectorHandle* drawing, const ObjectRef* object, void* user) {
    auto* context = static_cast<WriterContext*>(user);
    if (!object || !context) return StatusMissingArgument;
    uint32_t kind = object->kind;
    if (!IsWrittenKind(kind)) return 1;
    // Aligned for the doubles and pointers in the records, and zeroed so that fields the library
    // leaves alone read as zero.
    alignas(8) unsigned char record[kRecordBytes] = {};
    int32_t status = TraceryGetObject(drawing, object, kind, record);
    // No record was handed over, so there is nothing to free on this way out.
    if (status != 1) return status;
    status = WriteRecord(*context, drawing, kind, record);
    // Runs whatever WriteRecord returned. The writers may change the points a record refers to,
    // but must leave its pointers alone, since they are released here.
    TraceryFreeObjectRecord(kind, record);
    return status;
}

}  // namespace svgflt_writer
