// Readers of clipPath, marker, color-profile and the style element.
#include "readers/attributes.h"
#include "readers/readers.h"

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

// Unlike the chains of the shapes, this one has no event group and no marker group.
constexpr uint32_t kClipPathChain =
    kChainColour | kChainPaint | kChainFont | kChainGeneral | kChainText | kChainWritingMode;

// The style sheet of a style element: its first CDATA section, else its
// character data with the document's entities put back in place, so that a
// sheet built from declared entities reads as its author wrote it.
int32_t StyleSheetText(const ParseContext* context, const AdvXMLParser::Element* element,
                       AdvXMLParser::String& text) {
    // The first CDATA section is the whole sheet: text before or after it, and later sections, are
    // not used. A style holding "a", a CDATA section "b" and then "c" gives just "b".
    for (const AdvXMLParser::Node* child : element->Children()) {
        if (child->IsKind(AdvXMLParser::KindCData)) {
            child->GetValue(text);
            return StatusSuccess;
        }
    }
    // Reached only when there is no CDATA section. Pieces are appended in document order, so text
    // and references keep their places relative to each other.
    AdvXMLParser::String piece;
    for (const AdvXMLParser::Node* child : element->Children()) {
        if (child->IsKind(AdvXMLParser::KindText)) {
            child->GetValue(piece);
            text.append(piece);
        } else if (child->IsKind(AdvXMLParser::KindReference)) {
            // A reference without a name supplies its text itself; a named one has to be looked up
            // in the document's entity table.
            if (child->Name().empty()) {
                child->GetValue(piece);
                text.append(piece);
            } else if (context->xmlDocument) {
                const AdvXMLParser::EntityTable& entities = context->xmlDocument->Entities();
                auto found = entities.find(std::string_view(child->Name()));
                // An undeclared entity adds nothing and reading goes on. Named references are
                // likewise passed over when the context has no document.
                if (found == entities.end()) continue;
                // The size is charged before the text is copied, and for each use rather than each
                // declaration: ten references to a 1000-byte entity ask for 10000 bytes. The
                // budget lives in the context, so separate style elements draw on the same
                // allowance.
                if (!Spend(&context->budget.entityBytesLeft, found->second.size())) return StatusLimitExceeded;
                text.append(found->second);
            }
        }
    }
    return StatusSuccess;
}

}  // namespace

namespace {

// Besides the common groups, clipPathUnits is the one attribute this kind has of its own.
constexpr auto kClipPathTests = Tests<ClipPathRecord>(
    CoreTests<ClipPathRecord>(), ConditionalTests<ClipPathRecord>(), StyleTests<ClipPathRecord>(),
    TransformTest<ClipPathRecord>(),
    Once<ClipPathRecord>("clipPathUnits", Match::Exact,
                         ReadKeywordInto<&ClipPathRecord::clipPathUnits, kClipPathUnitsKeywords>),
    ChainTest<ClipPathRecord, kClipPathChain>());

// "auto", or an angle written without a unit ("45deg" is refused).
int32_t ReadOrient(ReaderState&, MarkerRecord& record, std::string_view, std::string_view value) {
    // The word is accepted in any letter case and with blanks around it. The angle fields are not
    // touched on this path.
    if (EqualsCaseless(TrimBlanks(value), "auto")) {
        record.orientKind = 0;
        return StatusSuccess;
    }
    // The unit is set only after the number has been read, so a refused value passes its status on
    // and leaves the unit as it was.
    int32_t status = ReadPlainDouble(value, &record.orientAngle);
    if (status == StatusSuccess) record.orientAngleUnit = 0;
    return status;
}

// The chain is the full one less the event group, so event attributes are not taken through it.
// There are no conditional tests and no transform test for this kind either.
constexpr auto kMarkerTests = Tests<MarkerRecord>(
    CoreTests<MarkerRecord>(), ExternalResourcesTest<MarkerRecord>(), StyleTests<MarkerRecord>(),
    Once<MarkerRecord>("viewBox", Match::Exact, ReadInto<&MarkerRecord::viewBox, ReadViewBox>),
    Once<MarkerRecord>("preserveAspectRatio", Match::Exact,
                       ReadInto<&MarkerRecord::preserveAspectRatio, ReadAspectRatio>),
    Once<MarkerRecord>("refX", Match::Exact, ReadLengthInto<&MarkerRecord::refX>),
    Once<MarkerRecord>("refY", Match::Exact, ReadLengthInto<&MarkerRecord::refY>),
    Once<MarkerRecord>("markerUnits", Match::Exact,
                       ReadKeywordInto<&MarkerRecord::markerUnits, kMarkerUnitsKeywords>),
    Once<MarkerRecord>("markerWidth", Match::Exact, ReadLengthInto<&MarkerRecord::markerWidth>),
    Once<MarkerRecord>("markerHeight", Match::Exact, ReadLengthInto<&MarkerRecord::markerHeight>),
    Once<MarkerRecord>("orient", Match::Exact, ReadOrient), ChainTest<MarkerRecord, kFullChain & ~kChainEvents>());

// The xmlns: names are taken before the link tests see them: any rest but
// "xlink" is ignored here.
constexpr auto kColorProfileTests = Tests<ColorProfileRecord>(
    BaseCoreTests<ColorProfileRecord>(),
    Repeatable<ColorProfileRecord>("xmlns:", Match::Prefix, ReadXmlnsNames<ColorProfileRecord, true>),
    LinkTests<ColorProfileRecord>(),
    Once<ColorProfileRecord>("local", Match::Exact, ReadTrimmedTextInto<&ColorProfileRecord::local>),
    Once<ColorProfileRecord>("name", Match::Exact, ReadTrimmedTextInto<&ColorProfileRecord::name>),
    Once<ColorProfileRecord>("rendering-intent", Match::Exact,
                             ReadKeywordInto<&ColorProfileRecord::renderingIntent, kRenderingIntentKeywords>),
    IgnoreTheRest<ColorProfileRecord>());

// An earlier failure is returned first, so a missing name is reported only when all else was read.
// The name is looked up in kColorProfileTests, so the text here must match the one in that table.
int32_t FinishColorProfile(ReaderState& state, ColorProfileRecord&, int32_t status) {
    if (status != StatusSuccess) return status;
    return WasRead(state, kColorProfileTests, "name") ? StatusSuccess : MissingAttribute(state, "name");
}

// xml:space of a style element knows only "preserve"; base is read as
// elsewhere and lang is not a name of this kind.
int32_t ReadStyleXml(ReaderState& state, StyleRecord& record, std::string_view name, std::string_view value) {
    // The Prefix match on "xml:" guarantees these four characters, so "xml:space" leaves "space".
    const std::string_view rest = name.substr(4);
    if (EqualsCaseless(rest, "space")) {
        // The test for "xml:" is Repeatable because several names share the prefix, so a second
        // xml:space has to be caught here through its own once flag.
        int32_t status = TakeOnce(state, kOnceXmlSpace);
        return status != StatusSuccess ? status : LookupKeyword(value, kStyleSpaceKeywords, &record.xmlSpace);
    }
    // Only the field for base is supplied; space has already been dealt with above.
    return ReadXmlAttribute(state, rest, value, CoreFields{&record.xmlBase}, Match::Caseless);
}

// The type and media names must match exactly, while id is taken in any letter case. A title is
// accepted but not kept.
constexpr auto kStyleTests = Tests<StyleRecord>(
    Once<StyleRecord>("id", Match::Caseless, ReadIdValue<StyleRecord>),
    Repeatable<StyleRecord>("xml:", Match::Prefix, ReadStyleXml),
    Once<StyleRecord>("type", Match::Exact, ReadKeywordInto<&StyleRecord::type, kStyleTypeKeywords>),
    Once<StyleRecord>("media", Match::Exact, ReadInto<&StyleRecord::media, ReadMediaList>),
    IgnoredOnce<StyleRecord>("title", Match::Exact));

// The content is kept and read as a style sheet once the attributes are.
int32_t FinishStyle(ReaderState& state, StyleRecord& record, int32_t status) {
    if (status != StatusSuccess) return status;
    // The type is mandatory, and without it neither the content is stored nor the sheet read.
    if (!WasRead(state, kStyleTests, "type")) return MissingAttribute(state, "type");
    const AdvXMLParser::Element* element = state.element;
    AdvXMLParser::String content;
    element->GetText(content);
    // The element's text is stored in the record before the sheet is built, so it remains there
    // even if an entity exceeds the budget or the sheet cannot be read.
    status = StoreOwnedText(&record.content, std::string_view(content.data(), content.size()));
    if (status != StatusSuccess) return status;
    AdvXMLParser::String sheet;
    // The sheet is collected separately from the stored content, because here CDATA takes
    // precedence and entities are expanded by StyleSheetText.
    status = StyleSheetText(state.context, element, sheet);
    if (status != StatusSuccess) return status;
    // The view points into a local string that ends with this function. The status of the sheet
    // becomes the status of the element.
    return ReadStyleSheet(state.context, std::string_view(sheet.data(), sheet.size()));
}

}  // namespace

// The last argument pairs a step run before the attributes with one run after them. There is
// nothing to prepare here, and the cascade follows only a clean read.
int32_t ReadClipPathElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementClipPath, kClipPathTests,
                           {nullptr, CascadeOnSuccess<ClipPathRecord>});
}

int32_t ReadMarkerElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementMarker, kMarkerTests, {nullptr, CascadeOnSuccess<MarkerRecord>});
}

// The finishing step only checks for the name; no cascade is run for a profile.
int32_t ReadColorProfileElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementColorProfile, kColorProfileTests,
                           {nullptr, FinishColorProfile});
}

int32_t ReadStyleElement(ParseContext* context, const AdvXMLParser::Element* element) {
    return ReadElementWith(context, element, kElementStyle, kStyleTests, {nullptr, FinishStyle});
}
