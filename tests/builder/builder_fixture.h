// Parses a document through the element readers, converts it into a fresh
// drawing and lists the drawing's objects in order, as plain values.
#ifndef SVGFLT_TESTS_BUILDER_FIXTURE_H
#define SVGFLT_TESTS_BUILDER_FIXTURE_H

#include "builder/convert.h"
#include "model/context.h"
#include "model/walk.h"
#include "readers/readers.h"
#include "xml/xml.h"

#include "basalt.h"
#include "svgflt/svgflt.h"
#include "tracery.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct DrawnPoint {
    double x, y;
    uint8_t type;
};

// One flat form for every kind of object. Fields a kind does not have keep their defaults, so
// check kind, hasPen or hasBrush before reading the rest. Strings and points are copies and
// outlive the record they came from.
struct DrawnObject {
    uint32_t kind = 0;
    uint32_t id = 0;
    uint32_t flags = 0;
    int32_t clipId = -1;
    uint32_t group = 0;
    std::vector<DrawnPoint> points;  // corners, centre, points or anchor, in drawing coordinates
    double radiusX = 0, radiusY = 0;
    bool hasPen = false;
    uint32_t penStyle = 0;
    int32_t penWidth = 0;
    uint32_t penColor = 0;
    bool hasBrush = false;
    uint32_t brushSize = 0;
    uint32_t brushStyle = 0;  // plain form
    uint32_t brushColor = 0;  // plain form, or the first colour of a blend
    uint32_t brushSecond = 0;
    uint32_t brushPattern = 0;
    uint32_t fillMode = 0;
    uint32_t fillRule = 0;  // kept beside the record
    std::u16string text;
    uint32_t textFlags = 0;
    double height = 0;
    int32_t escapement = 0;
    int32_t weight = 0;
    std::u16string face;
    uint32_t bitsPerPixel = 0;
    std::string link;
};

// hasPen says the record carries a pen, not that an outline shows: the filled copy of an open path
// has one of style TRACERY_PEN_NULL.
inline void TakePen(DrawnObject* o, const VectorPen& pen) {
    o->hasPen = true;
    o->penStyle = pen.style;
    o->penWidth = pen.width;
    o->penColor = pen.color;
}

// The size field tells which form the brush holds. Both forms write brushColor, so a test that
// must tell a blend from a plain fill looks at brushSize.
inline void TakeBrush(DrawnObject* o, const VectorBrush& brush) {
    o->hasBrush = true;
    o->brushSize = brush.size;
    if (brush.size == TRACERY_BRUSH_BLEND_SIZE) {
        o->brushColor = brush.blend.firstColor;
        o->brushSecond = brush.blend.secondColor;
        o->brushPattern = brush.blend.pattern;
    } else {
        o->brushStyle = brush.plain.style;
        o->brushColor = brush.plain.color;
    }
}

inline void TakePoint(DrawnObject* o, const VectorPoint& p, uint8_t type = 0) { o->points.push_back({p.x, p.y, type}); }

// Reads one object into a zeroed record, copies out what its kind has, then frees the record.
// Rectangles give two opposite corners: x=10 y=20 width=30 height=40 is stored as (10,-20) and
// (40,-60).
inline DrawnObject Describe(VectorHandle* drawing, const ObjectRef& ref) {
    DrawnObject o;
    o.kind = ref.kind;
    o.id = ref.id;
    o.group = ref.group;
    union {
        ObjectHeader header;
        LineObject line;
        RectObject rect;
        PolylineObject poly;
        PolygonObject polygon;
        EllipseObject ellipse;
        CircleObject circle;
        PathObject path;
        TextObject text;
        RasterObject raster;
        GroupInstanceObject instance;
        // Keeps the union at least 640 bytes long, whatever the size of the records listed above.
        uint8_t bytes[640];
    } r;
    std::memset(&r, 0, sizeof(r));
    // An object that cannot be read still yields an entry, holding just kind, id and group, with
    // clipId left at -1.
    if (TraceryGetObject(drawing, &ref, ref.kind, &r) != 1) return o;
    // Read through header whatever the kind, which relies on each record beginning with an
    // ObjectHeader.
    o.flags = r.header.flags;
    o.clipId = r.header.clipId;
    TraceryGetObjectFillRule(drawing, &ref, &o.fillRule);
    switch (ref.kind) {
        case LineObjectKind:
            TakePoint(&o, r.line.start);
            TakePoint(&o, r.line.end);
            TakePen(&o, r.line.pen);
            break;
        case RectObjectKind:
            TakePoint(&o, r.rect.first);
            TakePoint(&o, r.rect.opposite);
            TakePen(&o, r.rect.pen);
            TakeBrush(&o, r.rect.brush);
            break;
        case PolylineObjectKind:
            for (uint32_t i = 0; i < r.poly.count; ++i) TakePoint(&o, r.poly.points[i]);
            TakePen(&o, r.poly.pen);
            break;
        case PolygonObjectKind:
            for (uint32_t i = 0; i < r.polygon.count; ++i) TakePoint(&o, r.polygon.points[i]);
            TakePen(&o, r.polygon.pen);
            TakeBrush(&o, r.polygon.brush);
            o.fillMode = r.polygon.fillMode;
            break;
        case EllipseObjectKind:
            TakePoint(&o, r.ellipse.centre);
            o.radiusX = r.ellipse.radiusX;
            o.radiusY = r.ellipse.radiusY;
            TakePen(&o, r.ellipse.pen);
            TakeBrush(&o, r.ellipse.brush);
            break;
        case CircleObjectKind:
            TakePoint(&o, r.circle.centre);
            // A circle has a single radius; filling both fields lets tests treat it like an
            // ellipse.
            o.radiusX = o.radiusY = r.circle.radius;
            TakePen(&o, r.circle.pen);
            TakeBrush(&o, r.circle.brush);
            break;
        case PathObjectKind:
            for (uint32_t i = 0; i < r.path.count; ++i) TakePoint(&o, r.path.points[i], r.path.types[i]);
            TakePen(&o, r.path.pen);
            TakeBrush(&o, r.path.brush);
            break;
        case TextObjectKind:
            TakePoint(&o, r.text.anchor);
            // Assigning a null pointer to a u16string is undefined, so a record without text
            // leaves o.text empty.
            if (r.text.text) o.text = r.text.text;
            o.textFlags = r.text.flags;
            o.height = r.text.height;
            o.escapement = r.text.font.escapement;
            o.weight = r.text.font.weight;
            o.face = r.text.font.faceName;
            TakePen(&o, r.text.pen);
            TakeBrush(&o, r.text.brush);
            break;
        case RasterObjectKind:
            TakePoint(&o, r.raster.first);
            TakePoint(&o, r.raster.opposite);
            o.bitsPerPixel = r.raster.bitmap.bitsPerPixel;
            break;
        default: break;
    }
    // Copied one char16_t at a time into a narrow string, which keeps ASCII links as they are; an
    // object without a link leaves o.link empty.
    if (const char16_t* link = TraceryGetObjectLink(drawing, &ref))
        for (; *link; ++link) o.link.push_back(static_cast<char>(*link));
    // Has to come after all the copying above, since the points, types and text are reached
    // through pointers in the record.
    TraceryFreeObjectRecord(ref.kind, &r);
    return o;
}

// What an enumeration of the drawing visits, group objects as placed.
inline std::vector<DrawnObject> DescribeObjects(VectorHandle* drawing) {
    std::vector<DrawnObject> objects;
    // The lambda captures nothing so that it can become a plain function pointer; the vector
    // travels through the user argument instead.
    TraceryEnumObjects(
        drawing,
        [](VectorHandle* d, const ObjectRef* ref, void* user) -> int32_t {
            static_cast<std::vector<DrawnObject>*>(user)->push_back(Describe(d, *ref));
            return 1;
        },
        &objects, 0);
    return objects;
}

// The objects as stored: group instances as themselves, not their groups'
// objects, so the flat list follows the order of adding.
struct ConvertedDocument {
    ParseContext* context = nullptr;
    VectorHandle drawing{};
    int32_t parseStatus = 0;
    // Stays 0 when parsing fails, because the conversion is then not run; look at parseStatus
    // first.
    int32_t status = 0;
    std::vector<DrawnObject> objects;  // what an enumeration visits, group objects as placed

    bool partlyReleased = false;  // the tree went while it was read

    // edit, when given, changes the parsed records before the conversion;
    // releasesRead lets the tree go while it is read, as a load's parse does.
    explicit ConvertedDocument(const std::string& text, HostRecordPair records = HostRecordPair{nullptr, nullptr},
                               const std::function<void(ParseContext*)>& edit = nullptr, bool releasesRead = false) {
        std::memset(&drawing, 0, sizeof(drawing));
        drawing.modeWord = 0x2002;
        // Done before anything can fail, so the destructor has an initialised drawing to free even
        // after an early return.
        TraceryInit(&drawing);
        parseStatus = CreateParseContext(&context);
        if (parseStatus != StatusSuccess) return;
        context->readers = &SvgElementReaders();
        AdvXMLParser::Document* document = nullptr;
        parseStatus = AdvXMLParser::ReadDocumentStatus(text.data(), text.size(), &document);
        if (parseStatus == StatusSuccess) {
            // Must be set before the walk, which is when the tree is read.
            document->SetReleasesRead(releasesRead);
            parseStatus = WalkDocument(context, document);
            // Asked here because the document is released just below.
            partlyReleased = document->PartlyReleased();
        }
        // Runs on success and failure alike; document may still be null if reading failed. The
        // conversion needs only the records the walk left in context.
        AdvXMLParser::ReleaseDocument(document);
        if (parseStatus != StatusSuccess) return;
        // The gap between parsing and converting: tests use it to start counting allocations, so
        // that only the conversion's fail, or to set values such as a view box width of 0.
        if (edit) edit(context);
        status = ConvertDocument(context, &drawing, records);
        // Done whatever status says. An allocation failure armed in edit may still be pending
        // here, so exhaustion tests switch it off and describe the drawing again.
        objects = DescribeObjects(&drawing);
    }
    ~ConvertedDocument() {
        ReleaseParseContext(context);
        TraceryFree(&drawing);
    }
    // The destructor releases context and drawing, so a copy would release both twice.
    ConvertedDocument(const ConvertedDocument&) = delete;
    ConvertedDocument& operator=(const ConvertedDocument&) = delete;

    // The objects that are drawn: neither hidden nor clip members.
    std::vector<DrawnObject> drawn() const {
        std::vector<DrawnObject> out;
        for (const DrawnObject& o : objects)
            if (!(o.flags & (TRACERY_FLAG_HIDDEN | TRACERY_FLAG_CLIP_MEMBER))) out.push_back(o);
        return out;
    }
};

// Wraps a fragment in a root element that declares the xlink prefix, so that xlink:href works
// inside it. Passing rootAttributes replaces the default 200 by 100 size rather than adding to it.
inline std::string Svg(const std::string& inner, const std::string& rootAttributes = "width=\"200\" height=\"100\"") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
           rootAttributes + ">" + inner + "</svg>";
}

#endif
