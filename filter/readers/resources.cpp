// Readers of clipPath, marker, color-profile and the style element.
#include "readers/attributes.h"
#include "readers/readers.h"

#include "model/number.h"
#include "model/stylesheet.h"
#include "model/values.h"
#include "svgflt/status.h"

namespace {

constexpr std::string_view kClipPathUnitsKeywords[] = {"userSpaceOnUse", "objectBoundingBox"};
constexpr std::string_view kMarkerUnitsKeywords[] = {"strokeWidth", "userSpaceOnUse"};
// "absolue" is the spelling documents have always been read with.
constexpr std::string_view kRenderingIntentKeywords[] = {"auto", "perceptual", "relative-colorimetric", "saturation",
                                                         "absolue-colorimetric"};
constexpr std::string_view kStyleTypeKeywords[] = {"text/css"};
constexpr std::string_view kStyleSpaceKeywords[] = {"preserve"};

constexpr uint32_t kClipPathChain =
    kChainColour | kChainPaint | kChainFont | kChainGeneral | kChainText | kChainWritingMode;

// The style sheet of a style element: its first CDATA section, else its
// character data with the document's entities put back in place, so that a
// sheet built from declared entities reads as its author wrote it.
int32_t StyleSheetText(const ParseContext* context, const AdvXMLParser::Element* element,
                       AdvXMLParser::String& text) {
    for (const AdvXMLParser::Node* child : element->Children()) {
        if (child->IsKind(AdvXMLParser::KindCData)) {
            child->GetValue(text);
            return StatusSuccess;
        }
    }
    AdvXMLParser::String piece;
    for (const AdvXMLParser::Node* child : element->Children()) {
        if (child->IsKind(AdvXMLParser::KindText)) {
            child->GetValue(piece);
            text.append(piece);
        } else if (child->IsKind(AdvXMLParser::KindReference)) {
            if (child->Name().empty()) {
                child->GetValue(piece);
                text.append(piece);
            } else if (context->xmlDocument) {
                const AdvXMLParser::EntityTable& entities = context->xmlDocument->Entities();
                auto found = entities.find(std::string_view(child->Name()));
                if (found == entities.end()) continue;
                if (!Spend(&context->budget.entityBytesLeft, found->second.size())) return StatusLimitExceeded;
                text.append(found->second);
            }
        }
    }
    return StatusSuccess;
}

}  // namespace

int32_t ReadClipPathElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementClipPath, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<ClipPathRecord>(state);
    GroupRecord* group = &record->group;
    enum : uint32_t { kUnits };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(group));
        if (result != 0) return result;
        result = ReadConditionalAndStyle(state, name, value, AllConditionalFields(group), Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        if (name == "transform") return ReadTransformAttribute(state, value, &group->transform);
        if (name == "clipPathUnits")
            return ReadOwnKeyword(state, kUnits, value, kClipPathUnitsKeywords, &record->clipPathUnits);
        return OfferToChainOrIgnore(state, &group->properties, name, value, kClipPathChain);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &group->properties);
}

int32_t ReadMarkerElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementMarker, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<MarkerRecord>(state);
    enum : uint32_t { kViewBox, kAspectRatio, kRefX, kRefY, kUnits, kWidth, kHeight, kOrient };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, AllCoreFields(record));
        if (result != 0) return result;
        ConditionalFields conditional{nullptr, nullptr, &record->externalResourcesRequired};
        result = ReadConditionalAndStyle(state, name, value, conditional, Match::Caseless);
        if (result != StatusUnclaimedAttribute) return result;
        if (name == "viewBox") return ReadOwnViewBox(state, kViewBox, value, &record->viewBox);
        if (name == "preserveAspectRatio")
            return ReadOwnAspectRatio(state, kAspectRatio, value, &record->preserveAspectRatio);
        if (name == "refX") return ReadOwnLength(state, kRefX, value, &record->refX);
        if (name == "refY") return ReadOwnLength(state, kRefY, value, &record->refY);
        if (name == "markerUnits")
            return ReadOwnKeyword(state, kUnits, value, kMarkerUnitsKeywords, &record->markerUnits);
        if (name == "markerWidth") return ReadOwnLength(state, kWidth, value, &record->markerWidth);
        if (name == "markerHeight") return ReadOwnLength(state, kHeight, value, &record->markerHeight);
        if (name == "orient") {
            result = TakeOwnOnce(state, kOrient);
            if (result != StatusSuccess) return result;
            if (EqualsCaseless(TrimBlanks(value), "auto")) {
                record->orientKind = 0;
                return StatusSuccess;
            }
            // Angles are read without a unit; "45deg" is refused.
            result = ReadPlainDouble(value, &record->orientAngle);
            if (result == StatusSuccess) record->orientAngleUnit = 0;
            return result;
        }
        return OfferToChainOrIgnore(state, &record->properties, name, value, kFullChain & ~kChainEvents);
    });
    if (status != StatusSuccess) return status;
    return RunCascade(state, &record->properties);
}

int32_t ReadColorProfileElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementColorProfile, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<ColorProfileRecord>(state);
    enum : uint32_t { kLocal, kName, kIntent };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        int32_t result = ReadCoreAttributes(state, name, value, CoreFields{&record->xmlBase});
        if (result != 0) return result;
        if (HasPrefix(name, "xmlns:"))
            return EqualsCaseless(name.substr(6), "xlink") ? ReadXmlnsXlink(state, value, &record->xlink)
                                                           : StatusSuccess;
        result = ReadLinkAttributes(state, name, value, &record->xlink, &record->referencedId);
        if (result != 0) return result;
        if (name == "local") return ReadOwnText(state, kLocal, value, true, &record->local);
        if (name == "name") return ReadOwnText(state, kName, value, true, &record->name);
        if (name == "rendering-intent")
            return ReadOwnKeyword(state, kIntent, value, kRenderingIntentKeywords, &record->renderingIntent);
        return StatusSuccess;
    });
    if (status != StatusSuccess) return status;
    return OwnWasRead(state, kName) ? StatusSuccess : StatusMissingAttribute;
}

int32_t ReadStyleElement(ParseContext* context, const AdvXMLParser::Element* element) {
    ReaderState state;
    int32_t status = BeginReader(context, element, kElementStyle, &state);
    if (status != StatusSuccess) return status;
    auto* record = RecordOf<StyleRecord>(state);
    enum : uint32_t { kType, kMedia, kTitle };
    status = ForEachAttribute(state, element, [&](std::string_view name, std::string_view value) -> int32_t {
        if (EqualsCaseless(name, "id")) return ReadIdAttribute(state, value);
        if (HasPrefix(name, "xml:")) {
            std::string_view rest = name.substr(4);
            if (EqualsCaseless(rest, "space")) {
                int32_t result = TakeOnce(state, kOnceXmlSpace);
                return result != StatusSuccess ? result : LookupKeyword(value, kStyleSpaceKeywords, &record->xmlSpace);
            }
            return ReadXmlAttribute(state, rest, value, CoreFields{&record->xmlBase}, Match::Caseless);
        }
        if (name == "type") return ReadOwnKeyword(state, kType, value, kStyleTypeKeywords, &record->type);
        if (name == "media") return ReadOwnValue(state, kMedia, value, &record->media, ReadMediaList);
        if (name == "title") return TakeOwnOnce(state, kTitle);
        return StatusUnclaimedAttribute;
    });
    if (status != StatusSuccess) return status;
    if (!OwnWasRead(state, kType)) return StatusMissingAttribute;
    AdvXMLParser::String content;
    element->GetText(content);
    status = StoreOwnedText(&record->content, std::string_view(content.data(), content.size()));
    if (status != StatusSuccess) return status;
    AdvXMLParser::String sheet;
    status = StyleSheetText(context, element, sheet);
    if (status != StatusSuccess) return status;
    return ReadStyleSheet(context, std::string_view(sheet.data(), sheet.size()));
}
