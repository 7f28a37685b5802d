// Readers of linearGradient, radialGradient, stop, pattern and image.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/url.h"
#include "model/values.h"
#include "svgflt/status.h"

namespace {

constexpr std::string_view kUnitsKeywords[] = {"userSpaceOnUse", "objectBoundingBox"};
constexpr std::string_view kSpreadMethodKeywords[] = {"pad", "reflect", "repeat"};

// The colour group is read only under version 1.1; the stop group always.
uint32_t GradientChain(const ReaderState& state) {
    return (state.context->version == kVersion11 ? kChainColour : 0u) | kChainStop;
}

// The attributes both gradient kinds share, in their order up to the
// geometry; 0 when the name is left to the geometry tests.
template <typename Record>
int32_t ReadGradientCommon(ReaderState& state, Record* record, std::string_view name, std::string_view value,
                           uint32_t unitsBit, uint32_t transformBit) {
    int32_t status = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
    if (status != 0) return status;
    status = ReadLinkAttributes(state, name, value, &record->xlink, &record->referencedId);
    if (status != 0) return status;
    ConditionalFields conditional{nullptr, nullptr, &record->externalResourcesRequired};
    status = ReadConditionalAndStyle(state, name, value, conditional, Match::Caseless);
    if (status != StatusUnclaimedAttribute) return status;
    if (name == "gradientUnits") return ReadOwnKeyword(state, unitsBit, value, kUnitsKeywords, &record->gradientUnits);
    if (name == "gradientTransform") return ReadOwnTransform(state, transformBit, value, &record->gradientTransform);
    return 0;
}

enum LinearOwnBit : uint32_t { kLinearX1, kLinearY1, kLinearX2, kLinearY2, kLinearUnits, kLinearTransform, kLinearSpread };
constexpr std::string_view kLinearNames[] = {"x1", "y1", "x2", "y2"};

enum RadialOwnBit : uint32_t { kRadialCx, kRadialCy, kRadialR, kRadialFx, kRadialFy, kRadialUnits, kRadialTransform,
                               kRadialSpread };
constexpr std::string_view kRadialNames[] = {"cx", "cy", "r", "fx", "fy"};

}  // namespace

int32_t ReadLinearGradientElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementLinearGradient, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<LinearGradientRecord>(state);
    LengthValue* geometry[] = {&record->x1, &record->y1, &record->x2, &record->y2};
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadGradientCommon(state, record, name, value, kLinearUnits, kLinearTransform);
        if (result != 0) return result;
        int32_t index = FindName(name, kLinearNames, Match::Exact);
        if (index >= 0) return ReadOwnLength(state, static_cast<uint32_t>(index), value, geometry[index]);
        if (name == "spreadMethod")
            return ReadOwnKeyword(state, kLinearSpread, value, kSpreadMethodKeywords, &record->spreadMethod);
        return OfferToChainOrIgnore(state, &record->properties, name, value, GradientChain(state));
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

int32_t ReadRadialGradientElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementRadialGradient, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<RadialGradientRecord>(state);
    LengthValue* geometry[] = {&record->cx, &record->cy, &record->r, &record->fx, &record->fy};
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadGradientCommon(state, record, name, value, kRadialUnits, kRadialTransform);
        if (result != 0) return result;
        int32_t index = FindName(name, kRadialNames, Match::Exact);
        if (index >= 0) {
            result = ReadOwnLength(state, static_cast<uint32_t>(index), value, geometry[index]);
            // The focal point follows the centre until it is given itself.
            if (result == StatusSuccess && index == kRadialCx && !OwnWasRead(state, kRadialFx)) record->fx = record->cx;
            if (result == StatusSuccess && index == kRadialCy && !OwnWasRead(state, kRadialFy)) record->fy = record->cy;
            return result;
        }
        if (name == "spreadMethod")
            return ReadOwnKeyword(state, kRadialSpread, value, kSpreadMethodKeywords, &record->spreadMethod);
        return OfferToChainOrIgnore(state, &record->properties, name, value, GradientChain(state));
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

int32_t ReadStopElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementStop, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<StopRecord>(state);
    enum : uint32_t { kOffset };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        result = ReadStyleAttributes(state, name, value);
        if (result != StatusUnclaimedAttribute) return result;
        if (name == "offset") return ReadOwnLength(state, kOffset, value, &record->offset);
        return OfferToChainOrIgnore(state, &record->properties, name, value, GradientChain(state));
    });
    if (status != StatusSuccess) return status;
    status = RunCascade(state, &record->properties);
    return OwnWasRead(state, kOffset) ? status : MissingAttribute(state, "offset");
}

int32_t ReadPatternElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementPattern, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<PatternRecord>(state);
    enum : uint32_t { kX, kY, kWidth, kHeight, kViewBox, kAspectRatio, kUnits, kContentUnits, kTransform };
    constexpr std::string_view kGeometryNames[] = {"x", "y", "width", "height"};
    LengthValue* geometry[] = {&record->x, &record->y, &record->width, &record->height};
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(record));
        if (result != 0) return result;
        result = ReadLinkAttributes(state, name, value, &record->xlink, &record->referencedId);
        if (result != 0) return result;
        result = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        if (name == "viewBox") return ReadOwnViewBox(state, kViewBox, value, &record->viewBox);
        if (name == "preserveAspectRatio")
            return ReadOwnAspectRatio(state, kAspectRatio, value, &record->preserveAspectRatio);
        if (name == "patternUnits") return ReadOwnKeyword(state, kUnits, value, kUnitsKeywords, &record->patternUnits);
        if (name == "patternContentUnits")
            return ReadOwnKeyword(state, kContentUnits, value, kUnitsKeywords, &record->patternContentUnits);
        if (name == "patternTransform") return ReadOwnTransform(state, kTransform, value, &record->patternTransform);
        int32_t index = FindName(name, kGeometryNames, Match::Exact);
        if (index >= 0) return ReadOwnLength(state, static_cast<uint32_t>(index), value, geometry[index]);
        return OfferToChainOrIgnore(state, &record->properties, name, value, kFullChain | kChainDocumentEvents);
    });
    if (status != StatusSuccess) return status;
    status = RunCascade(state, &record->properties);
    const bool sized = OwnWasRead(state, kWidth) && OwnWasRead(state, kHeight);
    return sized || SharedWasRead(state, kOnceHref) ? status : MissingAttribute(state, "width and height, or xlink:href");
}

int32_t ReadImageElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementImage, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<ImageRecord>(state);
    status = InheritSwitchTransform(state, &record->transform);
    if (status != StatusSuccess) return status;
    enum : uint32_t { kX, kY, kWidth, kHeight, kAspectRatio };
    constexpr std::string_view kGeometryNames[] = {"x", "y", "width", "height"};
    constexpr uint32_t kImageChain = kChainEvents | kChainColour | kChainGeneral | kChainColorProfile |
                                     kChainClipOverflow;
    LengthValue* geometry[] = {&record->x, &record->y, &record->width, &record->height};
    uint32_t hrefFlags = 0;
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        if (EqualsCaseless(name, "id")) {
            int32_t result = StoreOwnedText(&record->idText, value);
            return result != StatusSuccess ? result : ReadIdAttribute(state, value);
        }
        if (HasPrefix(name, "a:adobe-blending-mode") || HasPrefix(name, "a:adobe-opacity-share")) return StatusSuccess;
        if (HasPrefix(name, "xml:"))
            return ReadXmlAttribute(state, name.substr(4), value, AllCoreFields(record), Match::Caseless);
        if (HasPrefix(name, "xlink:")) {
            std::string_view rest = name.substr(6);
            int32_t result = ReadXLinkAttribute(state, rest, value, &record->xlink);
            if (result != StatusUnclaimedAttribute) return result;
            if (!EqualsCaseless(rest, "href")) return StatusUnclaimedAttribute;
            result = ReadHrefData(value, record, &hrefFlags);
            return result;
        }
        int32_t result = ReadLinkAttributes(state, name, value, &record->xlink, nullptr);
        if (result != 0) return result;
        result = ReadConditionalAndStyle(state, name, value, AllConditionalFields(record), Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        if (name == "transform") return ReadTransformAttribute(state, value, &record->transform);
        if (name == "preserveAspectRatio")
            return ReadOwnAspectRatio(state, kAspectRatio, value, &record->preserveAspectRatio);
        int32_t index = FindName(name, kGeometryNames, Match::Exact);
        if (index >= 0) return ReadOwnLength(state, static_cast<uint32_t>(index), value, geometry[index]);
        return OfferToChainOrIgnore(state, &record->properties, name, value, kImageChain);
    });
    if (status == StatusSuccess) status = RunCascade(state, &record->properties);
    const bool complete = (hrefFlags & kHrefOnceFlag) && OwnWasRead(state, kWidth) && OwnWasRead(state, kHeight);
    return complete ? status : MissingAttribute(state, "xlink:href, width and height");
}
