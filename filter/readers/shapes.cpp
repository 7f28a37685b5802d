// Readers of the basic shapes and the points attribute.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/number.h"
#include "model/values.h"
#include "svgflt/status.h"


#include "basalt.h"

namespace {

// The first allocation holds five points. Later ones take their size from GrownCapacity, with
// kPointGrowth as its argument.
constexpr uint32_t kFirstPoints = 5;
constexpr uint32_t kPointGrowth = 5;

// Rect, circle and ellipse use A. Line, polyline and polygon use B, which adds the marker
// properties.
constexpr uint32_t kShapeChainA = kChainEvents | kChainColour | kChainPaint | kChainGeneral;
constexpr uint32_t kShapeChainB = kShapeChainA | kChainMarkers;

// The tests every shape runs after its opening ones, up to its geometry.
template <typename Record>
constexpr auto ShapeCommonTests() {
    // "xml:" is Repeatable since names such as xml:space and xml:lang share the prefix and may
    // stand on one element.
    return Tests<Record>(Repeatable<Record>("xml:", Match::Prefix, ReadXmlNames<Record>), ConditionalTests<Record>(),
                         StyleTests<Record>(), TransformTest<Record>());
}
template <typename Record>
constexpr AttributeTest<Record> ShapeIdTest() {
    return Once<Record>("id", Match::Caseless, ReadIdValue<Record>);
}
template <typename Record>
constexpr AttributeTest<Record> IgnoredAdobeBlending() {
    return Ignored<Record>("a:adobe-blending-mode", Match::Prefix);
}
// Editors' own attributes.
template <typename Record>
constexpr std::array<AttributeTest<Record>, 2> IgnoredEditorNames() {
    // The "font" prefix takes names such as font-size and font-family too, without reading them.
    // Circle and line use this pair; the other shapes do not.
    return {{Ignored<Record>("i:", Match::Prefix), Ignored<Record>("font", Match::Prefix)}};
}
template <typename Record>
constexpr AttributeTest<Record> IgnoredNamespaces() {
    // The prefix covers both a plain xmlns and any xmlns: declaration.
    return Ignored<Record>("xmlns", Match::Prefix);
}

// FinishRect asks by name whether width, height, rx and ry were read, so renaming one here means
// changing it there as well.
constexpr auto kRectTests = Tests<RectRecord>(
    ShapeIdTest<RectRecord>(), IgnoredAdobeBlending<RectRecord>(), ShapeCommonTests<RectRecord>(),
    Once<RectRecord>("x", Match::Exact, ReadLengthInto<&RectRecord::x>),
    Once<RectRecord>("y", Match::Exact, ReadLengthInto<&RectRecord::y>),
    Once<RectRecord>("width", Match::Exact, ReadLengthInto<&RectRecord::width>),
    Once<RectRecord>("height", Match::Exact, ReadLengthInto<&RectRecord::height>),
    Once<RectRecord>("rx", Match::Exact, ReadLengthInto<&RectRecord::rx>),
    Once<RectRecord>("ry", Match::Exact, ReadLengthInto<&RectRecord::ry>), IgnoredNamespaces<RectRecord>(),
    ChainTest<RectRecord, kShapeChainA>());

constexpr auto kCircleTests = Tests<CircleRecord>(
    ShapeIdTest<CircleRecord>(), IgnoredEditorNames<CircleRecord>(), ShapeCommonTests<CircleRecord>(),
    Once<CircleRecord>("cx", Match::Exact, ReadLengthInto<&CircleRecord::cx>),
    Once<CircleRecord>("cy", Match::Exact, ReadLengthInto<&CircleRecord::cy>),
    Once<CircleRecord>("r", Match::Exact, ReadLengthInto<&CircleRecord::r>), IgnoredNamespaces<CircleRecord>(),
    ChainTest<CircleRecord, kShapeChainA>());

constexpr auto kEllipseTests = Tests<EllipseRecord>(
    ShapeIdTest<EllipseRecord>(), ShapeCommonTests<EllipseRecord>(),
    Once<EllipseRecord>("cx", Match::Exact, ReadLengthInto<&EllipseRecord::cx>),
    Once<EllipseRecord>("cy", Match::Exact, ReadLengthInto<&EllipseRecord::cy>),
    Once<EllipseRecord>("rx", Match::Exact, ReadLengthInto<&EllipseRecord::rx>),
    Once<EllipseRecord>("ry", Match::Exact, ReadLengthInto<&EllipseRecord::ry>), IgnoredNamespaces<EllipseRecord>(),
    ChainTest<EllipseRecord, kShapeChainA>());

constexpr auto kLineTests = Tests<LineRecord>(
    ShapeIdTest<LineRecord>(), IgnoredEditorNames<LineRecord>(), ShapeCommonTests<LineRecord>(),
    Once<LineRecord>("x1", Match::Exact, ReadLengthInto<&LineRecord::x1>),
    Once<LineRecord>("y1", Match::Exact, ReadLengthInto<&LineRecord::y1>),
    Once<LineRecord>("x2", Match::Exact, ReadLengthInto<&LineRecord::x2>),
    Once<LineRecord>("y2", Match::Exact, ReadLengthInto<&LineRecord::y2>), IgnoredNamespaces<LineRecord>(),
    ChainTest<LineRecord, kShapeChainB>());

// Declared ahead because kPolyTests needs its address, while the body depends on ReadPointPairs
// further down.
int32_t ReadPolyPoints(ReaderState& state, PolyRecord& record, std::string_view, std::string_view value);

// Polyline and polygon share this table and PolyRecord; only the kind passed to ReadElementWith
// tells them apart.
constexpr auto kPolyTests = Tests<PolyRecord>(
    ShapeIdTest<PolyRecord>(), IgnoredAdobeBlending<PolyRecord>(), ShapeCommonTests<PolyRecord>(),
    Once<PolyRecord>("points", Match::Exact, ReadPolyPoints),
    IgnoredNamespaces<PolyRecord>(), ChainTest<PolyRecord, kShapeChainB>());

// Corner radii: a missing one copies the other, and each is held to half
// of its side, compared as written.
void SettleCornerRadii(RectRecord* rect, bool hasRx, bool hasRy) {
    // The whole length is copied, unit included, and this comes before the limits so that each
    // radius is then held to its own side. With rx 10 alone on a 30 by 12 rect, ry becomes 10;
    // then rx stays 10 (limit 15) and ry drops to 6.
    if (hasRx && !hasRy) rect->ry = rect->rx;
    if (hasRy && !hasRx) rect->rx = rect->ry;
    // With neither radius given there is nothing to limit, and both fields stay as they were.
    if (!hasRx && !hasRy) return;
    if (rect->rx.value > rect->width.value / 2) rect->rx.value = rect->width.value / 2;
    if (rect->ry.value > rect->height.value / 2) rect->ry.value = rect->height.value / 2;
}

bool IsPointSeparator(char c) {
    // Besides commas and blanks, the characters of unexpanded character
    // references (such as the one for a line break) separate numbers.
    return c == ',' || IsBlank(c) || c == '&' || c == '#' || c == 'x' || c == 'D' || c == ';' || c == 'A';
}

// Refuses a comma with nothing before it and two commas with only blanks between them: ",1 2" and
// "1, ,2" fail, while "1,2," passes. It works on the raw text because commas are no longer visible
// once the text is split into pieces.
int32_t CheckPointCommas(std::string_view text) {
    char lastNonBlank = 0;
    for (char c : text) {
        if (c == ',' && (lastNonBlank == 0 || lastNonBlank == ',')) return StatusBadSeparator;
        // Blanks are not remembered, so a comma still counts as the previous character after a
        // space.
        if (!IsBlank(c)) lastNonBlank = c;
    }
    return StatusSuccess;
}

int32_t AppendPoint(PointList* list, double x, double y) {
    // The list is full when count equals capacity, which also holds for an empty list with no
    // array, where both are 0.
    if (list->count == list->capacity) {
        if (!list->points) {
            list->points = static_cast<ShapePoint*>(BASALT_ALLOC_ZEROED(kFirstPoints, sizeof(ShapePoint)));
            if (!list->points) return StatusNoMemory;
            list->capacity = kFirstPoints;
        } else {
            const size_t capacity = GrownCapacity(list->capacity, kPointGrowth);
            // The capacity field has 32 bits, so a larger size is refused before growing. On
            // failure count and capacity keep their values, and the points already stored remain
            // counted.
            if (capacity > UINT32_MAX || GrowZeroed(&list->points, capacity, list->capacity) != StatusSuccess)
                return StatusNoMemory;
            list->capacity = static_cast<uint32_t>(capacity);
        }
    }
    list->points[list->count++] = ShapePoint{x, y};
    return StatusSuccess;
}

}  // namespace

namespace {

int32_t ReadPointPairs(std::string_view text, PointList* list, bool keepPairs) {
    if (!list) return StatusMissingArgument;
    // A view with no data at all is refused before the list is touched, unlike an empty string,
    // which goes on and replaces the old points.
    if (text.data() == nullptr) return StatusBadSeparator;
    // The old points go before the text is checked, so a misplaced comma leaves an empty list in
    // either mode.
    ReleasePointList(list);
    int32_t status = CheckPointCommas(text);
    if (status != StatusSuccess) return status;
    // Holds an x until its y arrives. It outlives a single piece, so the two numbers of a pair may
    // come from one piece or from two: "10-20 30 40" gives (10,-20) and (30,40).
    double pending = 0;
    bool havePending = false;
    auto takeNumber = [&](std::string_view number) -> int32_t {
        // IsPlainNumber answers with a status, not a bool, so the conversion below sees only text
        // it has accepted.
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
    status = ForEachToken(text, IsPointSeparator, [&](std::string_view piece) -> int32_t {
        // A "-" inside a piece starts the next number: 10-20 is 10 and -20.
        int32_t result = StatusSuccess;
        for (size_t cut = 0; cut < piece.size() && result == StatusSuccess;) {
            // The search starts one past the cut so that a leading minus stays with its number:
            // "-5-6" is cut into "-5" and "-6".
            size_t next = cut + 1;
            while (next < piece.size() && piece[next] != '-') ++next;
            result = takeNumber(piece.substr(cut, next - cut));
            cut = next;
        }
        return result;
    });
    // An unpaired number is reported only if nothing failed earlier, so the first error is the one
    // returned.
    if (status == StatusSuccess && havePending) status = StatusOddCoordinates;
    // keepPairs matters only for an odd count. "1 2 3" stores (1,2) and leaves 3 over: ReadPoints
    // then empties the list, ReadPointsUpToError keeps (1,2), and both return
    // StatusOddCoordinates. After a bad number, the pairs before it stay in both modes.
    if (status == StatusOddCoordinates && !keepPairs) ReleasePointList(list);
    return status;
}

int32_t ReadPolyPoints(ReaderState& state, PolyRecord& record, std::string_view, std::string_view value) {
    // A lenient read keeps the complete pairs of an odd list; the error status is still returned
    // to the caller.
    return ReadPointPairs(value, &record.points, IsLenientRead(state.context));
}

}  // namespace

int32_t ReadPoints(std::string_view text, PointList* list) { return ReadPointPairs(text, list, false); }
int32_t ReadPointsUpToError(std::string_view text, PointList* list) { return ReadPointPairs(text, list, true); }

namespace {

int32_t FinishRect(ReaderState& state, RectRecord& rect, int32_t status) {
    if (status != StatusSuccess) return status;
    // Both sides are mandatory, and the radius limits are derived from them, so the radii are
    // settled only when both were read.
    const bool complete = WasRead(state, kRectTests, "width") && WasRead(state, kRectTests, "height");
    if (complete) SettleCornerRadii(&rect, WasRead(state, kRectTests, "rx"), WasRead(state, kRectTests, "ry"));
    // The cascade runs even for an incomplete rect, but the missing attribute then replaces
    // whatever status it gave. Circle and ellipse return before their cascade instead.
    status = RunCascade(state, &rect.properties);
    return complete ? status : MissingAttribute(state, "width and height");
}

int32_t FinishCircle(ReaderState& state, CircleRecord& circle, int32_t status) {
    if (status != StatusSuccess) return status;
    if (!WasRead(state, kCircleTests, "r")) return MissingAttribute(state, "r");
    return RunCascade(state, &circle.properties);
}

int32_t FinishEllipse(ReaderState& state, EllipseRecord& ellipse, int32_t status) {
    if (status != StatusSuccess) return status;
    // Both radii have to be written; unlike on a rect, one does not stand in for the other.
    if (!WasRead(state, kEllipseTests, "rx") || !WasRead(state, kEllipseTests, "ry")) return MissingAttribute(state, "rx and ry");
    return RunCascade(state, &ellipse.properties);
}

}  // namespace

// Every shape begins with StartWithSwitchTransform, before its attributes are read; the second
// step then checks and completes the record.
int32_t ReadRectElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementRect, kRectTests,
                           {StartWithSwitchTransform<RectRecord>, FinishRect});
}

int32_t ReadCircleElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementCircle, kCircleTests,
                           {StartWithSwitchTransform<CircleRecord>, FinishCircle});
}

int32_t ReadEllipseElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementEllipse, kEllipseTests,
                           {StartWithSwitchTransform<EllipseRecord>, FinishEllipse});
}

// No coordinate is mandatory, so a line has no finishing check of its own and goes straight to the
// cascade.
int32_t ReadLineElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementLine, kLineTests,
                           {StartWithSwitchTransform<LineRecord>, CascadeOnSuccess<LineRecord>});
}

int32_t ReadPolylineElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementPolyline, kPolyTests,
                           {StartWithSwitchTransform<PolyRecord>, CascadeOnSuccess<PolyRecord>});
}

// The points attribute is not checked for presence, so a polygon without one still reads
// successfully.
int32_t ReadPolygonElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementPolygon, kPolyTests,
                           {StartWithSwitchTransform<PolyRecord>, CascadeOnSuccess<PolyRecord>});
}
