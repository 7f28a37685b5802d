// The presentation property block that most element records carry, the
// presentation attribute parsers (each group claims its own names once per
// element) and the declaration reader behind the style attribute and
// style-sheet rules. Values are stored as written; unset markers say that an
// ancestor's value applies, and the builder completes them.
#ifndef SVGFLT_MODEL_PROPERTIES_H
#define SVGFLT_MODEL_PROPERTIES_H

#include "model/color.h"
#include "model/values.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Keyword tables (index order is stored, so it never changes) ----

inline constexpr std::string_view kWritingModeKeywords[] = {"lr-tb", "rl-tb", "tb-rl", "lr", "rl", "tb"};
inline constexpr std::string_view kDirectionKeywords[] = {"ltr", "rtl"};
inline constexpr std::string_view kUnicodeBidiKeywords[] = {"normal", "embed", "bidi-override"};
inline constexpr std::string_view kTextAnchorKeywords[] = {"start", "middle", "end", "normal"};
inline constexpr std::string_view kBaselineShiftKeywords[] = {"baseline", "sub", "super"};
inline constexpr std::string_view kDominantBaselineKeywords[] = {
    "auto",       "autosense-script", "no-change",        "reset-size", "ideographic",
    "alphabetic", "hanging",          "mathematical",     "use-script", "central",
    "middle",     "text-after-edge",  "text-before-edge", "text-top",   "text-bottom"};
inline constexpr std::string_view kAlignmentBaselineKeywords[] = {
    "auto",        "baseline",   "before-edge", "text-before-edge", "middle", "after-edge", "text-after-edge",
    "ideographic", "alphabetic", "hanging",     "mathematical"};
inline constexpr std::string_view kTextDecorationKeywords[] = {"none", "underline", "overline", "line-through",
                                                               "blink"};
inline constexpr std::string_view kAutoKeyword[] = {"auto"};
inline constexpr std::string_view kNormalKeyword[] = {"normal"};
inline constexpr std::string_view kNoneKeyword[] = {"none"};
inline constexpr std::string_view kFontStyleKeywords[] = {"normal", "italic", "oblique"};
inline constexpr std::string_view kFontVariantKeywords[] = {"normal", "small-caps"};
inline constexpr std::string_view kFontWeightKeywords[] = {"normal", "bold", "bolder", "lighter", "100", "200", "300",
                                                           "400",    "500",  "600",    "700",     "800", "900"};
inline constexpr std::string_view kFontStretchKeywords[] = {
    "normal",         "wider",         "narrower", "ultra-condensed", "extra-condensed", "condensed",
    "semi-condensed", "semi-expanded", "expanded", "extra-expanded",  "ultra-expanded"};
inline constexpr std::string_view kSystemFontKeywords[] = {"caption",     "icon",          "menu",
                                                           "message-box", "small-caption", "status-bar"};
inline constexpr std::string_view kFillRuleKeywords[] = {"nonzero", "evenodd"};
inline constexpr std::string_view kLinecapKeywords[] = {"butt", "round", "square"};
inline constexpr std::string_view kLinejoinKeywords[] = {"miter", "round", "bevel"};
inline constexpr std::string_view kColorProfileKeywords[] = {"auto", "sRGB"};
inline constexpr std::string_view kDisplayKeywords[] = {"inline",
                                                        "block",
                                                        "list-item",
                                                        "run-in",
                                                        "compact",
                                                        "marker",
                                                        "table",
                                                        "inline-table",
                                                        "table-row-group",
                                                        "table-header-group",
                                                        "table-footer-group",
                                                        "table-row",
                                                        "table-column-group",
                                                        "table-column",
                                                        "table-cell",
                                                        "table-caption",
                                                        "none"};
inline constexpr std::string_view kVisibilityKeywords[] = {"visible", "hidden", "collapse"};
inline constexpr std::string_view kTextRenderingKeywords[] = {"auto", "optimizeSpeed", "optimizeLegibility",
                                                              "geometricPrecision"};
inline constexpr std::string_view kShapeRenderingKeywords[] = {"auto", "optimizeSpeed", "crispEdges",
                                                               "geometricPrecision"};
// image-rendering and color-rendering.
inline constexpr std::string_view kQualityRenderingKeywords[] = {"auto", "optimizeSpeed", "optimizeQuality"};
// color-interpolation and color-interpolation-filters.
inline constexpr std::string_view kColorInterpolationKeywords[] = {"auto", "sRGB", "linearRGB"};

template <typename T, size_t N>
constexpr size_t KeywordCount(const T (&)[N]) {
    return N;
}

// ---- Unset markers and other stored values ----

constexpr float kUnsetOpacity = -1.0f;  // fill-opacity, stroke-opacity
constexpr double kUnsetMiterlimit = -1.0;
constexpr uint32_t kUnsetFillRule = 2;
constexpr uint32_t kUnsetLinecap = 3;
constexpr uint32_t kUnsetLinejoin = 3;
constexpr uint32_t kUnsetLengthPercent = 2;  // isPercent of stroke-width and of a default stroke-dashoffset
constexpr uint32_t kUnsetLengthUnit = 9;     // unit of an inherited stroke-dashoffset
constexpr uint32_t kUnsetDisplay = 17;
constexpr uint32_t kUnsetVisibility = 3;
static_assert(KeywordCount(kDisplayKeywords) == kUnsetDisplay, "display unset marker is one past its table");
static_assert(KeywordCount(kVisibilityKeywords) == kUnsetVisibility, "visibility unset marker");
static_assert(KeywordCount(kLinecapKeywords) == kUnsetLinecap, "linecap unset marker");
static_assert(KeywordCount(kFillRuleKeywords) == kUnsetFillRule, "fill-rule unset marker");

enum DashArrayState : uint32_t { kDashNone = 0, kDashList = 1, kDashUnset = 2 };
enum MarkerKind : uint32_t { kMarkerNone = 0, kMarkerReference = 1, kMarkerUnset = 2 };
enum ClipPathKind : uint32_t { kClipPathNone = 0, kClipPathReference = 1 };
enum ColorProfileKind : uint32_t { kProfileAuto = 0, kProfileSrgb = 1, kProfileReference = 2, kProfileName = 3 };
enum BaselineShiftKind : uint32_t {
    kShiftBaseline = 0,
    kShiftSub = 1,
    kShiftSuper = 2,
    kShiftNumber = 3,
    kShiftLength = 4,
};

// ---- The block and its sub-records ----

struct SpacingValue {
    LengthValue length;
    uint32_t form;  // 0 the keyword ("auto" or "normal"); 1 a length (word-spacing only)
};

struct BaselineShift {
    double number;
    uint32_t numberFlag;
    LengthValue length;
    uint32_t kind;  // BaselineShiftKind
};

struct OrientationValue {
    AngleValue angle;
    uint32_t form;  // 0 after "auto"
};

struct FontSizeAdjust {
    double value;
    uint32_t form;  // 0 "none", 1 a number
};

struct FontBlock {
    uint32_t systemFont;  // index into kSystemFontKeywords
    char* shorthand;      // owned: a font value that is not a system font, unsplit
    LengthValue size;
    uint32_t style;    // kFontStyleKeywords
    uint32_t weight;   // kFontWeightKeywords
    char* family;      // owned
    uint32_t variant;  // kFontVariantKeywords
    uint32_t stretch;  // kFontStretchKeywords
    FontSizeAdjust sizeAdjust;
};

struct ColorProfileRef {
    char* urlId;    // owned
    char* name;     // owned
    uint32_t kind;  // ColorProfileKind
};

struct ClipPathRef {
    char* id;       // owned
    uint32_t kind;  // ClipPathKind
};

struct DashArray {
    LengthList lengths;
    uint32_t state;  // DashArrayState
};

struct MarkerRef {
    uint32_t kind;  // MarkerKind
    char* id;       // owned
};

struct OffsetValue {
    LengthValue length;
    uint32_t form;  // 0 "auto", 1 a length
};

struct PresentationProperties {
    SpacingValue kerning;
    SpacingValue wordSpacing;
    SpacingValue letterSpacing;
    uint32_t writingMode;
    uint32_t direction;
    uint32_t unicodeBidi;
    uint32_t textAnchor;  // "normal" is stored as 0
    BaselineShift baselineShift;
    uint32_t dominantBaseline;
    uint32_t alignmentBaseline;
    uint32_t textDecoration;
    OrientationValue glyphOrientationVertical;
    AngleValue glyphOrientationHorizontal;
    FontBlock font;
    ColorValue color;
    ColorProfileRef colorProfile;
    ClipPathRef clipPath;
    PaintValue fill;
    float fillOpacity;
    uint32_t fillRule;
    PaintValue stroke;
    LengthValue strokeWidth;
    LengthValue strokeDashoffset;
    float strokeOpacity;
    double strokeMiterlimit;
    uint32_t strokeLinecap;
    uint32_t strokeLinejoin;
    DashArray strokeDasharray;
    MarkerRef marker;
    MarkerRef markerStart;
    MarkerRef markerMid;
    MarkerRef markerEnd;
    uint32_t textRendering;
    uint32_t colorRendering;
    uint32_t shapeRendering;
    uint32_t imageRendering;
    uint32_t colorInterpolation;
    uint32_t colorInterpolationFilters;
    uint32_t display;
    uint32_t visibility;
    float stopOpacity;
    PaintValue stopColor;  // StopColorKind numbering
    OffsetValue top;
    OffsetValue right;
    OffsetValue bottom;
    OffsetValue left;
    float opacity;
};

// ---- Start values and release ----

// The start values of an element without a parent property set. The block
// is overwritten, not released; its colours are the shared start text, so
// this needs no memory.
int32_t InitProperties(PresentationProperties* block);
// A child's start values from its parent's block; strings are duplicated.
// -1 on exhaustion (the block then owns nothing).
int32_t InheritProperties(const PresentationProperties* parent, PresentationProperties* block);
// Releases every owned member; the block may be reused after InitProperties.
void ReleaseProperties(PresentationProperties* block);
// What a child of an element with start values holds, without its owned
// text (every pointer null but the shared start colour) and without
// allocating: the reference that finished records are stored against.
void SetTypicalChildValues(PresentationProperties* block);

// ---- Presentation attributes ----

// One once-flag word per attribute group, kept by the element reader for
// one element and zero when it starts.
struct PresentationOnceFlags {
    uint32_t text;
    uint32_t writingMode;
    uint32_t markers;
    uint32_t colorProfile;
    uint32_t general;
    uint32_t stop;
    uint32_t font;
    uint32_t filterColorSpace;
    uint32_t paint;
    uint32_t flood;
    uint32_t colour;
    uint32_t clipOverflow;
    uint32_t other;  // enable-background, lighting-color
};

// The answer of a chained attribute parser (these group parsers, and the
// tests and groups of the element readers) for a name that is not its own,
// so that the next one may try it. A reader whose tests all pass a name by
// refuses the attribute with the same answer.
constexpr int32_t kNotMine = StatusUnclaimedAttribute;

// The group parsers. Each compares the name exactly with its own names and
// answers 1 (claimed; stored unless the name is ignored), kNotMine (not one
// of its names), -774 (its name given again on this element) or the value
// reader's error. version is the document's SVG version.
int32_t ReadTextAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                          uint32_t* onceFlags, double version);
int32_t ReadWritingModeAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                 uint32_t* onceFlags);
int32_t ReadMarkerAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                            uint32_t* onceFlags);
int32_t ReadColorProfileAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                  uint32_t* onceFlags);
int32_t ReadGeneralAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                             uint32_t* onceFlags);
int32_t ReadStopAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                          uint32_t* onceFlags);
int32_t ReadFontAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                          uint32_t* onceFlags);
int32_t ReadFilterColorSpaceAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                      uint32_t* onceFlags);
int32_t ReadPaintAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                           uint32_t* onceFlags);
int32_t ReadFloodAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                           uint32_t* onceFlags);
int32_t ReadColourAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                            uint32_t* onceFlags);
int32_t ReadClipOverflowAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                  uint32_t* onceFlags);

// The presentation part of the attribute chain, after the element's own and
// event attributes: "color" and its hints, "enable-background", flood, fill
// and stroke, "color-interpolation-filters" (version 1.1 only), font, stop,
// general, "color-profile", "lighting-color", markers, text, "writing-mode",
// "clip" and "overflow". kNotMine when no group claims the name (the reader
// then ignores the attribute).
int32_t ReadPresentationAttribute(PresentationProperties* block, std::string_view name, std::string_view value,
                                  PresentationOnceFlags* flags, double version);

// ---- Declarations ----

// One property declaration (name caseless). Unknown and ignored names
// answer 1 and change nothing; a later declaration overwrites an earlier one.
int32_t SetProperty(PresentationProperties* block, std::string_view name, std::string_view value, double version);

// Looks up the replacement text of an internal entity of the document by its
// name (without "&" and ";"). Answers false when the document declares none.
using EntityLookup = bool (*)(const void* document, std::string_view name, std::string_view* replacement);

// What a declaration list needs from the load: the document version and the
// document's internal entities. lookup may be null (no document).
struct DeclarationContext {
    double version;
    EntityLookup lookup;
    const void* document;
    uint64_t* entityBytesLeft;  // the load's entity budget; null for none
};

// The longest declaration name or value kept; longer declarations are
// passed over.
constexpr size_t kDeclarationPartMax = 255;

// A ";"-separated declaration list (a style attribute or a rule body).
// "&name;" on its own expands the entity's declarations in place, spending
// the entity budget (StatusLimitExceeded once it is gone). A failing
// declaration does not stop the list: the answer is the status of the last
// declaration handled, 1 when there was none.
int32_t ParseDeclarations(const DeclarationContext* context, std::string_view text, PresentationProperties* block);

#endif
