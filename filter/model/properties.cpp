/*
 * Turns SVG presentation attributes and style declarations into fields of a PresentationProperties
 * block, and handles that block's start values, inheritance and release. Both routes look a name
 * up in a table to get a PropertyId and end in ReadPropertyValue, which picks the reader and the
 * field. Attributes go through small group tables, match by exact bytes and are refused when
 * repeated; declarations go through one flat table, ignore case and may repeat. A block has to be
 * filled by InitProperties, InheritProperties or SetTypicalChildValues before anything is read
 * into it, because readers release or replace pointers it already holds. ReleaseProperties gives
 * those pointers up at the end.
 */
#include "model/properties.h"

#include "model/number.h"

#include "svgflt/status.h"

#include <cstring>

namespace {

// What a presentation attribute or declaration name reads into.
enum class PropertyId : uint32_t {
    Ignored,  // claimed and stored nowhere
    // Reached only from a declaration: no attribute group lists "font", so the attribute form ends
    // as kNotMine.
    Font,
    FontFamily,
    FontSize,
    FontSizeAdjust,
    FontStretch,
    FontStyle,
    FontVariant,
    FontWeight,
    Direction,
    LetterSpacing,
    TextDecoration,
    UnicodeBidi,
    WordSpacing,
    Fill,
    Stroke,
    StopColor,
    Display,
    Visibility,
    ClipPath,
    Opacity,
    StopOpacity,
    ColorInterpolation,
    ColorInterpolationFilters,
    ColorProfile,
    ColorRendering,
    FillOpacity,
    FillRule,
    ImageRendering,
    Marker,
    MarkerEnd,
    MarkerMid,
    MarkerStart,
    ShapeRendering,
    StrokeDasharray,
    StrokeDashoffset,
    StrokeLinecap,
    StrokeLinejoin,
    StrokeMiterlimit,
    StrokeOpacity,
    StrokeWidth,
    TextRendering,
    AlignmentBaseline,
    BaselineShift,
    DominantBaseline,
    GlyphOrientationHorizontal,
    GlyphOrientationVertical,
    Kerning,
    TextAnchor,
    WritingMode,
    // The four offsets are also declaration-only; none of the attribute groups names them.
    Top,
    Right,
    Bottom,
    Left,
    Color,
};

// Names are kept in lower case because the group lookup compares them byte for byte, while the
// declaration lookup ignores case.
struct PropertyName {
    std::string_view name;
    PropertyId id;
};

// Under version 1.0 only the first eight dominant-baseline keywords exist.
constexpr uint32_t kDominantBaselineVersion10Count = 8;
// Position of a keyword that only version 1.0 accepts; ReadDominantBaseline refuses it for every
// other version.
constexpr uint32_t kAutosenseScript = 1;
// Position of a keyword that is folded into index 0 once it has been read.
constexpr uint32_t kTextAnchorNormal = 3;
// The constants above are positions in keyword tables, so reordering a table would silently change
// their meaning. These checks stop the build instead.
static_assert(kDominantBaselineKeywords[kDominantBaselineVersion10Count - 1] == "mathematical",
              "version 1.0 ends its dominant-baseline keywords at mathematical");
static_assert(kDominantBaselineKeywords[kAutosenseScript] == "autosense-script", "autosense-script index");
static_assert(kTextAnchorKeywords[kTextAnchorNormal] == "normal", "text-anchor normal index");
// Readers cut this prefix off by its length, so "url(#a)" reaches ExtractReference as "a)", with
// the closing bracket still there to mark the end of the id.
constexpr std::string_view kReferencePrefix = "url(#";

// ---- Value readings ----

int32_t ReadKeywordField(std::string_view value, const std::string_view* keywords, size_t count, uint32_t* field) {
    // The lookup goes into a local, so a value that matches no keyword leaves the field with what
    // it held before, such as an unset mark.
    uint32_t index = 0;
    int32_t status = LookupKeyword(value, keywords, count, &index);
    if (status == StatusSuccess) *field = index;
    return status;
}
// Takes the count from the array type, so a table and the length passed with it cannot drift
// apart.
template <size_t N>
int32_t ReadKeywordField(std::string_view value, const std::string_view (&keywords)[N], uint32_t* field) {
    return ReadKeywordField(value, keywords, N, field);
}

// Accepts only a table of exactly one keyword. Any lookup failure counts as "not this keyword",
// which lets callers go on to try the value as a length, number or reference.
bool IsKeyword(std::string_view value, const std::string_view (&keyword)[1]) {
    uint32_t index = 0;
    return LookupKeyword(value, keyword, &index) == StatusSuccess;
}

// A plain decimal (no sign but "-", no exponent), read after trimming.
int32_t ReadPlainNumber(std::string_view value, double* out) {
    // IsPlainNumber answers with a status and not a bool, so its own failure code is what the
    // caller receives. The output is untouched in that case.
    int32_t status = IsPlainNumber(value);
    if (status != StatusSuccess) return status;
    *out = ReadDecimalPrefix(TrimBlanks(value));
    return StatusSuccess;
}

// The number is stored without clamping to 0..1, so "1.5" gives 1.5f and code that uses the field
// meets it as written. A failed read keeps the old opacity.
int32_t ReadOpacity(std::string_view value, float* field) {
    double number = 0;
    int32_t status = ReadPlainNumber(value, &number);
    if (status == StatusSuccess) *field = static_cast<float>(number);
    return status;
}

// "none", or "url(#id)" with everything up to the last ")" as the id.
int32_t ReadReference(std::string_view value, uint32_t* kind, char** id, uint32_t noneKind, uint32_t referenceKind) {
    // An id from an earlier reference is released here, so a kind of "none" is not left with a
    // stale id beside it.
    if (IsKeyword(value, kNoneKeyword)) {
        *kind = noneKind;
        ReleaseOwnedText(id);
        return StatusSuccess;
    }
    if (!StartsWithCaseless(value, kReferencePrefix)) return StatusBadValue;
    int32_t status = ExtractReference(value.substr(kReferencePrefix.size()), id);
    // The kind is changed only after the id was extracted, so a malformed reference does not turn
    // the property into a reference.
    if (status == StatusSuccess) *kind = referenceKind;
    return status;
}

int32_t ReadMarker(std::string_view value, MarkerRef* marker) {
    return ReadReference(value, &marker->kind, &marker->id, kMarkerNone, kMarkerReference);
}

// A form of 0 stands for the keyword. With lengthSetsForm false, as for letter-spacing and
// kerning, a length is stored but form keeps what it held, so form alone does not show that a
// length was read. Only word-spacing passes true and gets form 1.
int32_t ReadSpacing(std::string_view value, const std::string_view (&keyword)[1], SpacingValue* spacing,
                    bool lengthSetsForm) {
    if (IsKeyword(value, keyword)) {
        spacing->form = 0;
        return StatusSuccess;
    }
    int32_t status = ReadLength(value, &spacing->length);
    if (status == StatusSuccess && lengthSetsForm) spacing->form = 1;
    return status;
}

// Form 0 is "auto" and form 1 a length. Reading "auto" does not clear a length stored earlier, so
// form has to be checked before the length is used.
int32_t ReadOffset(std::string_view value, OffsetValue* offset) {
    if (IsKeyword(value, kAutoKeyword)) {
        offset->form = 0;
        return StatusSuccess;
    }
    int32_t status = ReadLength(value, &offset->length);
    if (status == StatusSuccess) offset->form = 1;
    return status;
}

// Tries a keyword, then a length, then a plain number, and records the one that matched in kind.
// The order decides ties: text that ReadLength accepts is never stored as a number. The keyword
// and length paths leave number and numberFlag as they were, so kind is the field that tells which
// form was read last.
int32_t ReadBaselineShift(std::string_view value, BaselineShift* shift) {
    uint32_t index = 0;
    if (LookupKeyword(value, kBaselineShiftKeywords, &index) == StatusSuccess) {
        shift->kind = index;
        return StatusSuccess;
    }
    int32_t status = ReadLength(value, &shift->length);
    if (status == StatusSuccess) {
        shift->kind = kShiftLength;
        return StatusSuccess;
    }
    double number = 0;
    // When no form fits, the caller gets the status of the length attempt, not that of the number
    // attempt.
    if (ReadPlainNumber(value, &number) != StatusSuccess) return status;
    shift->number = number;
    shift->numberFlag = 1;
    shift->kind = kShiftNumber;
    return StatusSuccess;
}

int32_t ReadDominantBaseline(std::string_view value, double version, uint32_t* field) {
    uint32_t index = 0;
    int32_t status = LookupKeyword(value, kDominantBaselineKeywords, &index);
    if (status != StatusSuccess) return status;
    // Index 1, "autosense-script", passes under 1.0 because 1 < 8 and is refused otherwise. Index
    // 7, "mathematical", passes under both; index 8 and above are refused under 1.0 only. The
    // comparison with kVersion10 is exact, so the version must be that very constant's value.
    bool allowed = version == kVersion10 ? index < kDominantBaselineVersion10Count : index != kAutosenseScript;
    if (!allowed) return StatusBadValue;
    *field = index;
    return StatusSuccess;
}

// A list of weights is cut at its first comma. A weight outside the table
// ("regular", 650, 1500) is read as normal: a document is not refused for
// a weight the font table cannot name.
int32_t ReadFontWeight(std::string_view value, uint32_t* field) {
    // For "bold,400" the comma is at 4 and only "bold" is looked up; without the cut the whole
    // list would be looked up as one keyword.
    size_t comma = value.find(',');
    if (comma != std::string_view::npos) value = value.substr(0, comma);
    // Unlike the other keyword readers this one always writes the field and always succeeds, with
    // index 0 as the fallback.
    uint32_t index = 0;
    *field = LookupKeyword(value, kFontWeightKeywords, &index) == StatusSuccess ? index : 0;
    return StatusSuccess;
}

// Tries a keyword, then a reference, and takes whatever is left as a profile name. A keyword
// releases the reference id but leaves a stored name in place, so kind decides which member
// counts; the name stays with the block until it is replaced or ReleaseProperties runs.
int32_t ReadColorProfile(std::string_view value, ColorProfileRef* profile) {
    uint32_t index = 0;
    if (LookupKeyword(value, kColorProfileKeywords, &index) == StatusSuccess) {
        profile->kind = index;
        ReleaseOwnedText(&profile->urlId);
        return StatusSuccess;
    }
    if (StartsWithCaseless(value, kReferencePrefix)) {
        // The result is returned whether or not extraction worked, so text that begins like a
        // reference but is malformed fails here and is not stored as a profile name.
        int32_t status = ExtractReference(value.substr(kReferencePrefix.size()), &profile->urlId);
        if (status == StatusSuccess) profile->kind = kProfileReference;
        return status;
    }
    int32_t status = CopyText(value, true, &profile->name);
    if (status == StatusSuccess) profile->kind = kProfileName;
    return status;
}

// The list and the state move together: "none" gives up the old lengths before the state changes,
// and kDashList is set only once a new list has been read.
int32_t ReadDashArray(std::string_view value, DashArray* dashes) {
    if (IsKeyword(value, kNoneKeyword)) {
        ReleaseLengthList(&dashes->lengths);
        dashes->state = kDashNone;
        return StatusSuccess;
    }
    int32_t status = ReadLengthList(value, &dashes->lengths);
    if (status == StatusSuccess) dashes->state = kDashList;
    return status;
}

// The one place where a PropertyId meets its reader and field, so an attribute and a declaration
// of the same property accept the same values. The switch has no default, which lets the compiler
// warn when a new enumerator has no case. The version matters to dominant-baseline alone.
int32_t ReadPropertyValue(PresentationProperties* block, PropertyId id, std::string_view value, double version) {
    PresentationProperties& p = *block;
    switch (id) {
        case PropertyId::Ignored: return StatusSuccess;
        case PropertyId::Font: {
            // A system font keyword is stored as its index. Any other shorthand is kept as text
            // and does not set size, family, weight or the other font fields.
            uint32_t index = 0;
            if (LookupKeyword(value, kSystemFontKeywords, &index) == StatusSuccess) {
                p.font.systemFont = index;
                return StatusSuccess;
            }
            return CopyText(value, true, &p.font.shorthand);
        }
        case PropertyId::FontFamily: return CopyText(value, true, &p.font.family);
        case PropertyId::FontSize: return ReadLength(value, &p.font.size);
        case PropertyId::FontSizeAdjust: {
            // Form 0 means "none" and form 1 a number. The number goes straight into the field,
            // since ReadPlainNumber writes it only on success.
            if (IsKeyword(value, kNoneKeyword)) {
                p.font.sizeAdjust.form = 0;
                return StatusSuccess;
            }
            int32_t status = ReadPlainNumber(value, &p.font.sizeAdjust.value);
            if (status == StatusSuccess) p.font.sizeAdjust.form = 1;
            return status;
        }
        case PropertyId::FontStretch: return ReadKeywordField(value, kFontStretchKeywords, &p.font.stretch);
        case PropertyId::FontStyle: return ReadKeywordField(value, kFontStyleKeywords, &p.font.style);
        case PropertyId::FontVariant: return ReadKeywordField(value, kFontVariantKeywords, &p.font.variant);
        case PropertyId::FontWeight: return ReadFontWeight(value, &p.font.weight);
        case PropertyId::Direction: return ReadKeywordField(value, kDirectionKeywords, &p.direction);
        case PropertyId::LetterSpacing: return ReadSpacing(value, kNormalKeyword, &p.letterSpacing, false);
        case PropertyId::TextDecoration: return ReadKeywordField(value, kTextDecorationKeywords, &p.textDecoration);
        case PropertyId::UnicodeBidi: return ReadKeywordField(value, kUnicodeBidiKeywords, &p.unicodeBidi);
        case PropertyId::WordSpacing: return ReadSpacing(value, kNormalKeyword, &p.wordSpacing, true);
        case PropertyId::Kerning: return ReadSpacing(value, kAutoKeyword, &p.kerning, false);
        case PropertyId::Fill: return ReadPaint(value, &p.fill);
        case PropertyId::Stroke: return ReadPaint(value, &p.stroke);
        case PropertyId::StopColor: return ReadStopColor(value, &p.stopColor);
        case PropertyId::Color: return ReadColor(value, &p.color);
        case PropertyId::Display: return ReadKeywordField(value, kDisplayKeywords, &p.display);
        case PropertyId::Visibility: return ReadKeywordField(value, kVisibilityKeywords, &p.visibility);
        case PropertyId::ClipPath:
            // Same reader as the markers, but with the clip path's own pair of kind constants.
            return ReadReference(value, &p.clipPath.kind, &p.clipPath.id, kClipPathNone, kClipPathReference);
        case PropertyId::Opacity: return ReadOpacity(value, &p.opacity);
        case PropertyId::StopOpacity: return ReadOpacity(value, &p.stopOpacity);
        case PropertyId::FillOpacity: return ReadOpacity(value, &p.fillOpacity);
        case PropertyId::StrokeOpacity: return ReadOpacity(value, &p.strokeOpacity);
        case PropertyId::ColorInterpolation:
            return ReadKeywordField(value, kColorInterpolationKeywords, &p.colorInterpolation);
        case PropertyId::ColorInterpolationFilters:
            // Shares the keyword table of color-interpolation while storing into a field of its
            // own.
            return ReadKeywordField(value, kColorInterpolationKeywords, &p.colorInterpolationFilters);
        case PropertyId::ColorProfile: return ReadColorProfile(value, &p.colorProfile);
        // This property and image-rendering use one keyword table, so a keyword added to it
        // becomes valid for both.
        case PropertyId::ColorRendering: return ReadKeywordField(value, kQualityRenderingKeywords, &p.colorRendering);
        case PropertyId::ImageRendering: return ReadKeywordField(value, kQualityRenderingKeywords, &p.imageRendering);
        case PropertyId::ShapeRendering: return ReadKeywordField(value, kShapeRenderingKeywords, &p.shapeRendering);
        case PropertyId::TextRendering: return ReadKeywordField(value, kTextRenderingKeywords, &p.textRendering);
        case PropertyId::FillRule: return ReadKeywordField(value, kFillRuleKeywords, &p.fillRule);
        // The shorthand is stored in its own field and is not spread over markerStart, markerMid
        // and markerEnd; code that uses the block has to combine the four.
        case PropertyId::Marker: return ReadMarker(value, &p.marker);
        case PropertyId::MarkerEnd: return ReadMarker(value, &p.markerEnd);
        case PropertyId::MarkerMid: return ReadMarker(value, &p.markerMid);
        case PropertyId::MarkerStart: return ReadMarker(value, &p.markerStart);
        case PropertyId::StrokeDasharray: return ReadDashArray(value, &p.strokeDasharray);
        case PropertyId::StrokeDashoffset: return ReadLength(value, &p.strokeDashoffset);
        case PropertyId::StrokeWidth: return ReadLength(value, &p.strokeWidth);
        case PropertyId::StrokeLinecap: return ReadKeywordField(value, kLinecapKeywords, &p.strokeLinecap);
        case PropertyId::StrokeLinejoin: return ReadKeywordField(value, kLinejoinKeywords, &p.strokeLinejoin);
        // No lower limit is applied here. A value that cannot be read leaves kUnsetMiterlimit, or
        // an earlier limit, in place.
        case PropertyId::StrokeMiterlimit: return ReadPlainNumber(value, &p.strokeMiterlimit);
        case PropertyId::AlignmentBaseline:
            return ReadKeywordField(value, kAlignmentBaselineKeywords, &p.alignmentBaseline);
        case PropertyId::BaselineShift: return ReadBaselineShift(value, &p.baselineShift);
        case PropertyId::DominantBaseline: return ReadDominantBaseline(value, version, &p.dominantBaseline);
        case PropertyId::GlyphOrientationHorizontal: return ReadAngle(value, &p.glyphOrientationHorizontal);
        case PropertyId::GlyphOrientationVertical:
            if (IsKeyword(value, kAutoKeyword)) {
                p.glyphOrientationVertical.form = 0;
                return StatusSuccess;
            }
            return ReadAngle(value, &p.glyphOrientationVertical.angle);
        case PropertyId::TextAnchor: {
            int32_t status = ReadKeywordField(value, kTextAnchorKeywords, &p.textAnchor);
            // "normal" matches at index 3 and is rewritten to 0, so code that uses textAnchor
            // needs no separate case for it. The status test keeps a failed read from touching the
            // field.
            if (status == StatusSuccess && p.textAnchor == kTextAnchorNormal) p.textAnchor = 0;
            return status;
        }
        case PropertyId::WritingMode: return ReadKeywordField(value, kWritingModeKeywords, &p.writingMode);
        case PropertyId::Top: return ReadOffset(value, &p.top);
        case PropertyId::Right: return ReadOffset(value, &p.right);
        case PropertyId::Bottom: return ReadOffset(value, &p.bottom);
        case PropertyId::Left: return ReadOffset(value, &p.left);
    }
    // Each enumerator returns inside the switch, so this is reached only by an id outside the
    // enumeration, which is then treated like an ignored name.
    return StatusSuccess;
}

// ---- Attribute groups ----

// Each group's names in their order; a name's position is its once-flag bit.
constexpr PropertyName kTextGroup[] = {
    {"alignment-baseline", PropertyId::AlignmentBaseline},
    {"baseline-shift", PropertyId::BaselineShift},
    {"direction", PropertyId::Direction},
    {"dominant-baseline", PropertyId::DominantBaseline},
    {"glyph-orientation-horizontal", PropertyId::GlyphOrientationHorizontal},
    {"glyph-orientation-vertical", PropertyId::GlyphOrientationVertical},
    {"kerning", PropertyId::Kerning},
    {"letter-spacing", PropertyId::LetterSpacing},
    {"text-anchor", PropertyId::TextAnchor},
    {"text-decoration", PropertyId::TextDecoration},
    {"unicode-bidi", PropertyId::UnicodeBidi},
    {"word-spacing", PropertyId::WordSpacing},
};
constexpr PropertyName kWritingModeGroup[] = {{"writing-mode", PropertyId::WritingMode}};
// "marker" is the fourth row, so its once-flag is bit 3, value 8. The shorthand and the three
// positions have separate bits and may all appear on one element.
constexpr PropertyName kMarkerGroup[] = {
    {"marker-start", PropertyId::MarkerStart},
    {"marker-mid", PropertyId::MarkerMid},
    {"marker-end", PropertyId::MarkerEnd},
    {"marker", PropertyId::Marker},
};
constexpr PropertyName kColorProfileGroup[] = {{"color-profile", PropertyId::ColorProfile}};
// opacity is stored from the attribute as from a declaration, so that the
// builder's opacity band applies to both forms.
constexpr PropertyName kGeneralGroup[] = {
    {"clip-path", PropertyId::ClipPath},
    {"clip-rule", PropertyId::Ignored},
    {"cursor", PropertyId::Ignored},
    {"display", PropertyId::Display},
    {"filter", PropertyId::Ignored},
    {"image-rendering", PropertyId::ImageRendering},
    {"mask", PropertyId::Ignored},
    {"opacity", PropertyId::Opacity},
    {"pointer-events", PropertyId::Ignored},
    {"shape-rendering", PropertyId::ShapeRendering},
    {"text-rendering", PropertyId::TextRendering},
    {"visibility", PropertyId::Visibility},
};
constexpr PropertyName kStopGroup[] = {
    {"stop-color", PropertyId::StopColor},
    {"stop-opacity", PropertyId::StopOpacity},
};
constexpr PropertyName kFontGroup[] = {
    {"font-family", PropertyId::FontFamily},
    {"font-size", PropertyId::FontSize},
    {"font-size-adjust", PropertyId::FontSizeAdjust},
    {"font-stretch", PropertyId::FontStretch},
    {"font-style", PropertyId::FontStyle},
    {"font-variant", PropertyId::FontVariant},
    {"font-weight", PropertyId::FontWeight},
};
// Being a group of its own lets the chain skip this name as a whole when the version is not 1.1.
constexpr PropertyName kFilterColorSpaceGroup[] = {
    {"color-interpolation-filters", PropertyId::ColorInterpolationFilters}};
constexpr PropertyName kPaintGroup[] = {
    {"fill", PropertyId::Fill},
    {"fill-opacity", PropertyId::FillOpacity},
    {"fill-rule", PropertyId::FillRule},
    {"stroke", PropertyId::Stroke},
    {"stroke-dasharray", PropertyId::StrokeDasharray},
    {"stroke-dashoffset", PropertyId::StrokeDashoffset},
    {"stroke-linecap", PropertyId::StrokeLinecap},
    {"stroke-linejoin", PropertyId::StrokeLinejoin},
    {"stroke-miterlimit", PropertyId::StrokeMiterlimit},
    {"stroke-opacity", PropertyId::StrokeOpacity},
    {"stroke-width", PropertyId::StrokeWidth},
};
// Ignored names are still claimed: any value is accepted without being looked at, but a second use
// of the same name is refused as repeated.
constexpr PropertyName kFloodGroup[] = {{"flood-color", PropertyId::Ignored}, {"flood-opacity", PropertyId::Ignored}};
constexpr PropertyName kColourGroup[] = {
    {"color", PropertyId::Color},
    {"color-interpolation", PropertyId::ColorInterpolation},
    {"color-rendering", PropertyId::ColorRendering},
};
constexpr PropertyName kClipOverflowGroup[] = {{"clip", PropertyId::Ignored}, {"overflow", PropertyId::Ignored}};
constexpr PropertyName kOtherGroup[] = {
    {"enable-background", PropertyId::Ignored},
    {"lighting-color", PropertyId::Ignored},
};

int32_t ReadGroupAttribute(const PropertyName* group, size_t count, PresentationProperties* block,
                           std::string_view name, std::string_view value, uint32_t* onceFlags, double version) {
    // A view with null data counts as a missing argument, while an empty view over real text
    // passes, so an empty value is left for the property's reader to judge.
    if (!block || !onceFlags || name.data() == nullptr || value.data() == nullptr) return StatusMissingArgument;
    for (size_t i = 0; i < count; ++i) {
        // The comparison is exact, so "FILL" is not claimed here although a declaration with that
        // name would be.
        if (name != group[i].name) continue;
        // "stroke" is at index 3 of kPaintGroup, so its bit is 8.
        const uint32_t bit = uint32_t{1} << i;
        // The bit is tested and set before the value is read. A name whose value is refused
        // therefore still counts as used, and a second attempt with a good value returns
        // StatusRepeatedAttribute.
        if (*onceFlags & bit) return StatusRepeatedAttribute;
        *onceFlags |= bit;
        const int32_t status = ReadPropertyValue(block, group[i].id, value, version);
        // The opacity attribute used to be claimed and passed over, so
        // documents whose value cannot be read kept loading; they still do,
        // with the opacity left as it was.
        if (group[i].id == PropertyId::Opacity && status == StatusBadValue) return StatusSuccess;
        return status;
    }
    // Not a failure: it tells the caller that the name may be offered to another group, and
    // neither the block nor the flags have been changed.
    return kNotMine;
}

template <size_t N>
int32_t ReadGroupAttribute(const PropertyName (&group)[N], PresentationProperties* block, std::string_view name,
                           std::string_view value, uint32_t* onceFlags, double version) {
    // Shifting a 32-bit one by 32 or more is undefined, so a group may have 32 names at most. The
    // chain calls the pointer overload directly and bypasses this check; kOtherGroup is used only
    // that way, so its size has to be watched by hand.
    static_assert(N <= 32, "one once-flag bit per name");
    return ReadGroupAttribute(group, N, block, name, value, onceFlags, version);
}

// ---- Declarations ----

// Every property a declaration can set. The CSS 2 box, list, table, aural
// and page properties, and color, fall through to "not listed" and change
// nothing, as do the ignored names.
constexpr PropertyName kDeclarationNames[] = {
    {"font", PropertyId::Font},
    {"font-family", PropertyId::FontFamily},
    {"font-size", PropertyId::FontSize},
    {"font-size-adjust", PropertyId::FontSizeAdjust},
    {"font-stretch", PropertyId::FontStretch},
    {"font-style", PropertyId::FontStyle},
    {"font-variant", PropertyId::FontVariant},
    {"font-weight", PropertyId::FontWeight},
    {"direction", PropertyId::Direction},
    {"letter-spacing", PropertyId::LetterSpacing},
    {"text-decoration", PropertyId::TextDecoration},
    {"unicode-bidi", PropertyId::UnicodeBidi},
    {"word-spacing", PropertyId::WordSpacing},
    {"clip", PropertyId::Ignored},
    {"fill", PropertyId::Fill},
    {"stroke", PropertyId::Stroke},
    {"stop-color", PropertyId::StopColor},
    {"flood-color", PropertyId::Ignored},
    {"lighting-color", PropertyId::Ignored},
    {"cursor", PropertyId::Ignored},
    {"display", PropertyId::Display},
    {"overflow", PropertyId::Ignored},
    {"visibility", PropertyId::Visibility},
    {"clip-path", PropertyId::ClipPath},
    {"clip-rule", PropertyId::Ignored},
    {"mask", PropertyId::Ignored},
    {"opacity", PropertyId::Opacity},
    {"enable-background", PropertyId::Ignored},
    {"filter", PropertyId::Ignored},
    {"flood-opacity", PropertyId::Ignored},
    {"stop-opacity", PropertyId::StopOpacity},
    {"pointer-events", PropertyId::Ignored},
    {"color-interpolation", PropertyId::ColorInterpolation},
    {"color-interpolation-filters", PropertyId::ColorInterpolationFilters},
    {"color-profile", PropertyId::ColorProfile},
    {"color-rendering", PropertyId::ColorRendering},
    {"fill-opacity", PropertyId::FillOpacity},
    {"fill-rule", PropertyId::FillRule},
    {"image-rendering", PropertyId::ImageRendering},
    {"marker", PropertyId::Marker},
    {"marker-end", PropertyId::MarkerEnd},
    {"marker-mid", PropertyId::MarkerMid},
    {"marker-start", PropertyId::MarkerStart},
    {"shape-rendering", PropertyId::ShapeRendering},
    {"stroke-dasharray", PropertyId::StrokeDasharray},
    {"stroke-dashoffset", PropertyId::StrokeDashoffset},
    {"stroke-linecap", PropertyId::StrokeLinecap},
    {"stroke-linejoin", PropertyId::StrokeLinejoin},
    {"stroke-miterlimit", PropertyId::StrokeMiterlimit},
    {"stroke-opacity", PropertyId::StrokeOpacity},
    {"stroke-width", PropertyId::StrokeWidth},
    {"text-rendering", PropertyId::TextRendering},
    {"alignment-baseline", PropertyId::AlignmentBaseline},
    {"baseline-shift", PropertyId::BaselineShift},
    {"dominant-baseline", PropertyId::DominantBaseline},
    {"glyph-orientation-horizontal", PropertyId::GlyphOrientationHorizontal},
    {"glyph-orientation-vertical", PropertyId::GlyphOrientationVertical},
    {"kerning", PropertyId::Kerning},
    {"text-anchor", PropertyId::TextAnchor},
    {"writing-mode", PropertyId::WritingMode},
    {"top", PropertyId::Top},
    {"right", PropertyId::Right},
    {"bottom", PropertyId::Bottom},
    {"left", PropertyId::Left},
};

// ---- Start values ----

void ClearOwnedPointers(PresentationProperties* block) {
    // Nulls the pointers without releasing them, because right after a struct copy they still
    // belong to the parent. A pointer left out here would be held by two blocks and released
    // twice. A new owned field therefore has to be added here and in ReleaseProperties, and in the
    // copy chain of InheritProperties if children take it over.
    block->font.shorthand = nullptr;
    block->font.family = nullptr;
    block->color.text = nullptr;
    block->colorProfile.urlId = nullptr;
    block->colorProfile.name = nullptr;
    block->clipPath.id = nullptr;
    block->fill.color.text = nullptr;
    block->stroke.color.text = nullptr;
    block->strokeDasharray.lengths = LengthList{};
    block->marker.id = nullptr;
    block->markerStart.id = nullptr;
    block->markerMid.id = nullptr;
    block->markerEnd.id = nullptr;
    block->stopColor.color.text = nullptr;
}

// The values that are never passed from parent to child.
void SetUninheritedStart(PresentationProperties* p) {
    // Used both for the start values and for the child reset, so these six fields are the same in
    // a fresh block and in an inherited one.
    p->fillOpacity = kUnsetOpacity;
    p->strokeOpacity = kUnsetOpacity;
    p->strokeMiterlimit = kUnsetMiterlimit;
    p->fillRule = kUnsetFillRule;
    p->strokeLinecap = kUnsetLinecap;
    // Opacity starts at a real value, not at an unset mark as the five fields above do.
    p->opacity = 1.0f;
}

// The start values of an element without a parent, all owned text null.
void SetStartValuesWithoutText(PresentationProperties* block) {
    PresentationProperties& p = *block;
    // Zeroing nulls the owned pointers without releasing them, so text still held by the block
    // would leak. It also supplies the start value of the fields not set below, such as index 0
    // for direction, font weight and text-anchor.
    std::memset(&p, 0, sizeof(p));
    p.kerning.length.unit = kUnitPixel;
    p.wordSpacing.length.unit = kUnitPixel;
    p.letterSpacing.length.unit = kUnitPixel;
    p.baselineShift.length.unit = kUnitPixel;
    p.font.size.value = 12;
    p.font.size.unit = kUnitNone;
    // The kind says unset while the colour form already says "name", which fits the shared text
    // that InitProperties attaches afterwards.
    p.fill.kind = kPaintUnset;
    p.fill.color.form = kColorName;
    p.stroke.kind = kPaintUnset;
    p.strokeWidth.unit = kUnitPixel;
    // For this length isPercent doubles as the mark for "not set", so it has to be compared with
    // kUnsetLengthPercent before it is taken as a yes or no.
    p.strokeWidth.isPercent = kUnsetLengthPercent;
    p.strokeDashoffset.unit = kUnitInch;
    p.strokeDashoffset.isPercent = kUnsetLengthPercent;
    p.strokeLinejoin = kUnsetLinejoin;
    p.strokeDasharray.state = kDashUnset;
    p.marker.kind = kMarkerUnset;
    p.markerStart.kind = kMarkerUnset;
    p.markerMid.kind = kMarkerUnset;
    p.markerEnd.kind = kMarkerUnset;
    p.colorInterpolation = 1;  // sRGB
    p.display = kUnsetDisplay;
    p.visibility = kUnsetVisibility;
    p.stopOpacity = 1.0f;
    p.stopColor.kind = kStopColor;
    p.stopColor.color.form = kColorName;
    SetUninheritedStart(&p);
}

// What a child never takes over from its parent; owned pointers among them
// are left to the caller.
void ResetForChild(PresentationProperties* block) {
    PresentationProperties& p = *block;
    // These assignments drop any pointers in the paint and dash values without releasing them.
    // Both callers arrive with those pointers already null, one through ClearOwnedPointers and the
    // other through the zeroed start values.
    p.fill = PaintValue{};
    p.fill.kind = kPaintUnset;
    p.stroke = PaintValue{};
    p.stroke.kind = kPaintUnset;
    p.strokeWidth = LengthValue{kUnitInch, 0, kUnsetLengthPercent, 0};
    // Here the unit carries the unset mark, whereas the start values put it in isPercent, so a
    // test for an unset dash offset has to know both forms.
    p.strokeDashoffset = LengthValue{kUnsetLengthUnit, 0, 0, 0};
    // A child gets a definite join and, below, a definite kDashNone, where a block from
    // InitProperties holds unset marks for both.
    p.strokeLinejoin = 0;  // miter
    p.strokeDasharray = DashArray{LengthList{}, kDashNone};
    SetUninheritedStart(&p);
}

}  // namespace

// Expects a block that owns nothing yet, or has been released, because whatever it holds is
// overwritten and not freed.
int32_t InitProperties(PresentationProperties* block) {
    if (!block) return StatusMissingArgument;
    SetStartValuesWithoutText(block);
    // Fill and stop colour get the shared text and not a copy. The stroke gets none, so its colour
    // text stays null.
    block->fill.color.text = SharedBlackText();
    block->stopColor.color.text = SharedBlackText();
    return StatusSuccess;
}

int32_t InheritProperties(const PresentationProperties* parent, PresentationProperties* block) {
    if (!parent || !block) return StatusMissingArgument;
    PresentationProperties& p = *block;
    // For a moment the block holds the parent's own pointers, so ClearOwnedPointers has to follow
    // before anything can release them. The two blocks must differ: with the same one passed
    // twice, the parent's text would be lost. Text the target held before is overwritten without
    // being freed.
    p = *parent;
    ClearOwnedPointers(&p);

    // Reset what a child never takes over before copying the strings, so
    // that a failed copy leaves only strings this block owns.
    ResetForChild(&p);

    // The chain stops at the first failed copy, and the pointers after it are still null, so a
    // half-copied block can be released as it stands. Fill, stroke and dash lengths are not copied
    // because ResetForChild has just replaced them.
    const bool copied = CopyOwnedText(parent->font.shorthand, &p.font.shorthand) == StatusSuccess &&
                        CopyOwnedText(parent->font.family, &p.font.family) == StatusSuccess &&
                        CopyOwnedText(parent->color.text, &p.color.text) == StatusSuccess &&
                        CopyOwnedText(parent->colorProfile.urlId, &p.colorProfile.urlId) == StatusSuccess &&
                        CopyOwnedText(parent->clipPath.id, &p.clipPath.id) == StatusSuccess &&
                        CopyOwnedText(parent->marker.id, &p.marker.id) == StatusSuccess &&
                        CopyOwnedText(parent->markerStart.id, &p.markerStart.id) == StatusSuccess &&
                        CopyOwnedText(parent->markerMid.id, &p.markerMid.id) == StatusSuccess &&
                        CopyOwnedText(parent->markerEnd.id, &p.markerEnd.id) == StatusSuccess &&
                        CopyOwnedText(parent->stopColor.color.text, &p.stopColor.color.text) == StatusSuccess;
    if (!copied) {
        // After this the block owns no text, though it still holds the plain values copied from
        // the parent. A failed copy is reported as StatusNoMemory whatever status it returned.
        ReleaseProperties(&p);
        return StatusNoMemory;
    }
    return StatusSuccess;
}

// Builds the block that a child of a start-value parent would have, without needing that parent.
// The order matters: the first call sets strokeLinejoin to its unset mark and the reset then makes
// it 0. Like InitProperties, it must be given a block that owns nothing.
void SetTypicalChildValues(PresentationProperties* block) {
    if (!block) return;
    SetStartValuesWithoutText(block);
    ResetForChild(block);
    // The stop colour a child takes over is the shared start value.
    block->stopColor.color.text = SharedBlackText();
}

// Accepts null, so cleanup paths need no test of their own. It has to cover the same pointers as
// ClearOwnedPointers. Kinds such as clipPath.kind and marker.kind are not reset here, so a block
// has to be set up again before it is reused.
void ReleaseProperties(PresentationProperties* block) {
    if (!block) return;
    ReleaseOwnedText(&block->font.shorthand);
    ReleaseOwnedText(&block->font.family);
    ReleaseColor(&block->color);
    ReleaseOwnedText(&block->colorProfile.urlId);
    ReleaseOwnedText(&block->colorProfile.name);
    ReleaseOwnedText(&block->clipPath.id);
    ReleasePaint(&block->fill);
    ReleasePaint(&block->stroke);
    ReleaseLengthList(&block->strokeDasharray.lengths);
    ReleaseOwnedText(&block->marker.id);
    ReleaseOwnedText(&block->markerStart.id);
    ReleaseOwnedText(&block->markerMid.id);
    ReleaseOwnedText(&block->markerEnd.id);
    ReleasePaint(&block->stopColor);
}

// ---- Attribute groups ----

int32_t ReadTextAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                          uint32_t* onceFlags, double version) {
    // The only group function that takes a version, because dominant-baseline is in this group.
    // The others pass kVersion11 as a fixed value, and none of their properties looks at it.
    return ReadGroupAttribute(kTextGroup, block, name, value, onceFlags, version);
}
int32_t ReadWritingModeAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                 uint32_t* onceFlags) {
    return ReadGroupAttribute(kWritingModeGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadMarkerAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                            uint32_t* onceFlags) {
    return ReadGroupAttribute(kMarkerGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadColorProfileAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                  uint32_t* onceFlags) {
    return ReadGroupAttribute(kColorProfileGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadGeneralAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                             uint32_t* onceFlags) {
    return ReadGroupAttribute(kGeneralGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadStopAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                          uint32_t* onceFlags) {
    return ReadGroupAttribute(kStopGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadFontAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                          uint32_t* onceFlags) {
    return ReadGroupAttribute(kFontGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadFilterColorSpaceAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                      uint32_t* onceFlags) {
    // Applies no version test: a caller that uses this function directly, and not the chain, has
    // to decide for itself whether the name is allowed.
    return ReadGroupAttribute(kFilterColorSpaceGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadPaintAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                           uint32_t* onceFlags) {
    return ReadGroupAttribute(kPaintGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadFloodAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                           uint32_t* onceFlags) {
    return ReadGroupAttribute(kFloodGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadColourAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                            uint32_t* onceFlags) {
    return ReadGroupAttribute(kColourGroup, block, name, value, onceFlags, kVersion11);
}
int32_t ReadClipOverflowAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                  uint32_t* onceFlags) {
    return ReadGroupAttribute(kClipOverflowGroup, block, name, value, onceFlags, kVersion11);
}

namespace {

// The presentation groups in the order the attribute chain offers a name.
struct ChainStep {
    const PropertyName* names;
    size_t count;
    // A pointer to member names the flag word inside whatever PresentationOnceFlags the caller
    // passes, so one constant table serves every element. Each step has a different word, which
    // keeps bit 0 of one group apart from bit 0 of the next.
    uint32_t PresentationOnceFlags::*flags;
    bool onlyVersion11;
};

// Derives the count from the array, so a row added to a group reaches the chain without a change
// here.
template <size_t N>
constexpr ChainStep Step(const PropertyName (&names)[N], uint32_t PresentationOnceFlags::*flags,
                         bool onlyVersion11 = false) {
    return ChainStep{names, N, flags, onlyVersion11};
}

// No name occurs in two of these groups, so the order affects only how many names are compared
// before a match, not the result.
constexpr ChainStep kChain[] = {
    Step(kColourGroup, &PresentationOnceFlags::colour),
    Step(kOtherGroup, &PresentationOnceFlags::other),
    Step(kFloodGroup, &PresentationOnceFlags::flood),
    Step(kPaintGroup, &PresentationOnceFlags::paint),
    Step(kFilterColorSpaceGroup, &PresentationOnceFlags::filterColorSpace, true),
    Step(kFontGroup, &PresentationOnceFlags::font),
    Step(kStopGroup, &PresentationOnceFlags::stop),
    Step(kGeneralGroup, &PresentationOnceFlags::general),
    Step(kColorProfileGroup, &PresentationOnceFlags::colorProfile),
    Step(kMarkerGroup, &PresentationOnceFlags::markers),
    Step(kTextGroup, &PresentationOnceFlags::text),
    Step(kWritingModeGroup, &PresentationOnceFlags::writingMode),
    Step(kClipOverflowGroup, &PresentationOnceFlags::clipOverflow),
};

}  // namespace

int32_t ReadPresentationAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                  PresentationOnceFlags* flags, double version) {
    // Checked here because the loop forms an address inside flags. The block and the two views are
    // checked by ReadGroupAttribute on the first step, which no version test skips.
    if (!flags) return StatusMissingArgument;
    for (const ChainStep& step : kChain) {
        // Under any version but 1.1, color-interpolation-filters thus ends as kNotMine, whereas
        // SetProperty accepts the same name and ignores it.
        if (step.onlyVersion11 && version != kVersion11) continue;
        int32_t status = ReadGroupAttribute(step.names, step.count, block, name, value, &(flags->*step.flags), version);
        // Any other status ends the search, errors included, so a bad or repeated value is
        // reported and not offered to later groups.
        if (status != kNotMine) return status;
    }
    return kNotMine;
}

// ---- Declarations ----

int32_t SetProperty(PresentationProperties* block, std::string_view name, std::string_view value, double version) {
    if (!block || name.data() == nullptr || value.data() == nullptr) return StatusMissingArgument;
    for (const PropertyName& entry : kDeclarationNames) {
        if (!EqualsCaseless(name, entry.name)) continue;
        // Accepted without storing anything, so a style written for 1.1 does not fail under
        // another version.
        if (entry.id == PropertyId::ColorInterpolationFilters && version != kVersion11) return StatusSuccess;
        // No once-flags are involved, so a later declaration of the same property replaces the
        // earlier one. An unreadable opacity is reported as StatusBadValue here; the tolerance for
        // it applies to the attribute only.
        return ReadPropertyValue(block, entry.id, value, version);
    }
    // An unknown property name is a success that changes nothing, so it does not stop the caller
    // from going on to the next declaration.
    return StatusSuccess;
}
