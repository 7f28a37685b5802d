// Readers of the basic shapes and the points attribute.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/number.h"
#include "model/values.h"
#include "svgflt/status.h"

#include <iterator>

#include "basalt.h"

namespace {

constexpr uint32_t kFirstPoints = 5;
constexpr uint32_t kPointGrowth = 5;

constexpr uint32_t kShapeChainA = kChainEvents | kChainColour | kChainPaint | kChainGeneral;
constexpr uint32_t kShapeChainB = kShapeChainA | kChainMarkers;

// What distinguishes one shape reader from another.
struct ShapeRules {
    const std::string_view* geometryNames;
    size_t geometryCount;
    bool ignoresAdobeBlending;  // "a:adobe-blending-mode..."
    bool ignoresEditorPrefixes;  // "i:" and "font..."
    uint32_t chain;
};

// The geometry lengths of each record, in the order of its name table.
constexpr std::string_view kRectNames[] = {"x", "y", "width", "height", "rx", "ry"};
constexpr std::string_view kCircleNames[] = {"cx", "cy", "r"};
constexpr std::string_view kEllipseNames[] = {"cx", "cy", "rx", "ry"};
constexpr std::string_view kLineNames[] = {"x1", "y1", "x2", "y2"};
constexpr std::string_view kPolyNames[] = {"points"};
enum RectGeometry : uint32_t { kRectX, kRectY, kRectWidth, kRectHeight, kRectRx, kRectRy };
enum CircleGeometry : uint32_t { kCircleCx, kCircleCy, kCircleR };
enum EllipseGeometry : uint32_t { kEllipseCx, kEllipseCy, kEllipseRx, kEllipseRy };
static_assert(std::size(kRectNames) == kRectRy + 1, "rect names");
static_assert(std::size(kCircleNames) == kCircleR + 1, "circle names");
static_assert(std::size(kEllipseNames) == kEllipseRy + 1, "ellipse names");

LengthValue* RectGeometryField(RectRecord* r, uint32_t i) {
    LengthValue* fields[] = {&r->x, &r->y, &r->width, &r->height, &r->rx, &r->ry};
    return fields[i];
}
LengthValue* CircleGeometryField(CircleRecord* c, uint32_t i) {
    LengthValue* fields[] = {&c->cx, &c->cy, &c->r};
    return fields[i];
}
LengthValue* EllipseGeometryField(EllipseRecord* e, uint32_t i) {
    LengthValue* fields[] = {&e->cx, &e->cy, &e->rx, &e->ry};
    return fields[i];
}
LengthValue* LineGeometryField(LineRecord* l, uint32_t i) {
    LengthValue* fields[] = {&l->x1, &l->y1, &l->x2, &l->y2};
    return fields[i];
}

// Reads one attribute of a shape; geometry(index, value) reads the kind's
// own names, whose once-flags are the own bits of their table index.
template <typename Geometry>
int32_t ReadShapeAttribute(ReaderState& state, ShapeCommon* common, PresentationProperties* properties,
                           const ShapeRules& rules, std::string_view name, std::string_view value,
                           Geometry&& geometry) {
    if (EqualsCaseless(name, "id")) return ReadIdAttribute(state, value);
    if (rules.ignoresAdobeBlending && HasPrefix(name, "a:adobe-blending-mode")) return StatusSuccess;
    if (rules.ignoresEditorPrefixes && (HasPrefix(name, "i:") || HasPrefix(name, "font"))) return StatusSuccess;
    if (HasPrefix(name, "xml:"))
        return ReadXmlAttribute(state, name.substr(4), value, AllCoreFields(common), Match::Caseless);
    int32_t status = ReadConditionalAndStyle(state, name, value, AllConditionalFields(common), Match::Caseless);
    if (status != StatusUnclaimedAttribute) return status;
    if (name == "transform") return ReadTransformAttribute(state, value, &common->transform);
    int32_t index = FindName(name, rules.geometryNames, rules.geometryCount, Match::Exact);
    if (index >= 0) {
        status = TakeOwnOnce(state, static_cast<uint32_t>(index));
        return status != StatusSuccess ? status : geometry(static_cast<uint32_t>(index), value);
    }
    if (HasPrefix(name, "xmlns")) return StatusSuccess;
    return OfferToChainOrIgnore(state, properties, name, value, rules.chain);
}

// Stamps the kind, starts the record, takes a switch parent's transform and
// reads the attributes. The caller checks what is required and runs the
// cascade.
template <typename Record, typename Geometry>
int32_t ReadShapeAttributes(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind,
                            const ShapeRules& rules, ReaderState* state, Geometry&& geometry) {
    int32_t status = BeginReader(context, element, kind, state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<Record>(*state);
    status = InheritSwitchTransform(*state, &record->common.transform);
    if (status != StatusSuccess) return status;
    return ForEachAttribute(*state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        return ReadShapeAttribute(*state, &record->common, &record->properties, rules, name, value,
                                  [&](uint32_t index, std::string_view text) { return geometry(record, index, text); });
    });
}

// Corner radii: a missing one copies the other, and each is held to half
// of its side, compared as written.
void SettleCornerRadii(RectRecord* rect, bool hasRx, bool hasRy) {
    if (hasRx && !hasRy) rect->ry = rect->rx;
    if (hasRy && !hasRx) rect->rx = rect->ry;
    if (!hasRx && !hasRy) return;
    if (rect->rx.value > rect->width.value / 2) rect->rx.value = rect->width.value / 2;
    if (rect->ry.value > rect->height.value / 2) rect->ry.value = rect->height.value / 2;
}

bool IsPointSeparator(char c) {
    // Besides commas and blanks, the characters of unexpanded character
    // references (such as the one for a line break) separate numbers.
    return c == ',' || IsBlank(c) || c == '&' || c == '#' || c == 'x' || c == 'D' || c == ';' || c == 'A';
}

int32_t CheckPointCommas(std::string_view text) {
    char lastNonBlank = 0;
    for (char c : text) {
        if (c == ',' && (lastNonBlank == 0 || lastNonBlank == ',')) return StatusBadSeparator;
        if (!IsBlank(c)) lastNonBlank = c;
    }
    return StatusSuccess;
}

int32_t AppendPoint(PointList* list, double x, double y) {
    if (list->count == list->capacity) {
        if (!list->points) {
            list->points = static_cast<ShapePoint*>(BASALT_ALLOC_ZEROED(kFirstPoints, sizeof(ShapePoint)));
            if (!list->points) return StatusNoMemory;
            list->capacity = kFirstPoints;
        } else {
            if (GrowZeroed(&list->points, list->capacity + kPointGrowth, list->capacity) != StatusSuccess)
                return StatusNoMemory;
            list->capacity += kPointGrowth;
        }
    }
    list->points[list->count++] = ShapePoint{x, y};
    return StatusSuccess;
}

}  // namespace

int32_t ReadPoints(std::string_view text, PointList* list) {
    if (!list) return StatusMissingArgument;
    if (text.data() == nullptr) return StatusBadSeparator;
    ReleasePointList(list);
    int32_t status = CheckPointCommas(text);
    if (status != StatusSuccess) return status;
    double pending = 0;
    bool havePending = false;
    auto takeNumber = [&](std::string_view number) -> int32_t {
        int32_t result = IsPlainNumber(number);
        if (result != StatusSuccess) return result;
        double value = ReadDecimalPrefix(number);
        if (!havePending) {
            pending = value;
            havePending = true;
            return StatusSuccess;
        }
        havePending = false;
        return AppendPoint(list, pending, value);
    };
    size_t i = 0;
    while (i < text.size() && status == StatusSuccess) {
        while (i < text.size() && IsPointSeparator(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !IsPointSeparator(text[i])) ++i;
        // A "-" inside a piece starts the next number: 10-20 is 10 and -20.
        for (size_t cut = start; cut < i && status == StatusSuccess;) {
            size_t next = cut + 1;
            while (next < i && text[next] != '-') ++next;
            status = takeNumber(text.substr(cut, next - cut));
            cut = next;
        }
    }
    if (status == StatusSuccess && havePending) status = StatusOddCoordinates;
    if (status == StatusOddCoordinates) ReleasePointList(list);
    return status;
}

int32_t ReadRectElement(ParseContext* context, const AdvXMLParser::Element* element) {
    static constexpr ShapeRules kRules{kRectNames, std::size(kRectNames), true, false, kShapeChainA};
    ReaderState state;
    int32_t status = ReadShapeAttributes<RectRecord>(
        context, element, kElementRect, kRules, &state,
        [](RectRecord* r, uint32_t i, std::string_view v) { return ReadLength(v, RectGeometryField(r, i)); });
    if (status != StatusSuccess) return status;
    auto* rect = RecordOf<RectRecord>(state);
    const bool complete = OwnWasRead(state, kRectWidth) && OwnWasRead(state, kRectHeight);
    if (complete) SettleCornerRadii(rect, OwnWasRead(state, kRectRx), OwnWasRead(state, kRectRy));
    status = RunCascade(state, &rect->properties);
    return complete ? status : MissingAttribute(state, "width and height");
}

int32_t ReadCircleElement(ParseContext* context, const AdvXMLParser::Element* element) {
    static constexpr ShapeRules kRules{kCircleNames, std::size(kCircleNames), false, true, kShapeChainA};
    ReaderState state;
    int32_t status = ReadShapeAttributes<CircleRecord>(
        context, element, kElementCircle, kRules, &state,
        [](CircleRecord* c, uint32_t i, std::string_view v) { return ReadLength(v, CircleGeometryField(c, i)); });
    if (status != StatusSuccess) return status;
    if (!OwnWasRead(state, kCircleR)) return MissingAttribute(state, "r");
    return RunCascade(state, &RecordOf<CircleRecord>(state)->properties);
}

int32_t ReadEllipseElement(ParseContext* context, const AdvXMLParser::Element* element) {
    static constexpr ShapeRules kRules{kEllipseNames, std::size(kEllipseNames), false, false, kShapeChainA};
    ReaderState state;
    int32_t status = ReadShapeAttributes<EllipseRecord>(
        context, element, kElementEllipse, kRules, &state,
        [](EllipseRecord* e, uint32_t i, std::string_view v) { return ReadLength(v, EllipseGeometryField(e, i)); });
    if (status != StatusSuccess) return status;
    if (!OwnWasRead(state, kEllipseRx) || !OwnWasRead(state, kEllipseRy)) return MissingAttribute(state, "rx and ry");
    return RunCascade(state, &RecordOf<EllipseRecord>(state)->properties);
}

int32_t ReadLineElement(ParseContext* context, const AdvXMLParser::Element* element) {
    static constexpr ShapeRules kRules{kLineNames, std::size(kLineNames), false, true, kShapeChainB};
    ReaderState state;
    int32_t status = ReadShapeAttributes<LineRecord>(
        context, element, kElementLine, kRules, &state,
        [](LineRecord* l, uint32_t i, std::string_view v) { return ReadLength(v, LineGeometryField(l, i)); });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &RecordOf<LineRecord>(state)->properties);
}

namespace {

int32_t ReadPolyKind(ParseContext* context, const AdvXMLParser::Element* element, uint32_t kind) {
    static constexpr ShapeRules kRules{kPolyNames, std::size(kPolyNames), true, false, kShapeChainB};
    ReaderState state;
    int32_t status = ReadShapeAttributes<PolyRecord>(
        context, element, kind, kRules, &state,
        [](PolyRecord* p, uint32_t, std::string_view v) { return ReadPoints(v, &p->points); });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &RecordOf<PolyRecord>(state)->properties);
}

}  // namespace

int32_t ReadPolylineElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadPolyKind(context, element, kElementPolyline);
}

int32_t ReadPolygonElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadPolyKind(context, element, kElementPolygon);
}
