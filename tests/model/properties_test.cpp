/*
 * Follows a block of presentation properties through its life: start values, inheritance into a
 * child, changes by declaration or attribute, and release. Block holds a started block for a test,
 * and Text makes nullable strings comparable. SetProperty takes a single name and value,
 * ReadPresentationAttribute adds flags that refuse a repeated name, and ParseDeclarations splits a
 * style text, looks up entities through FindEntity and answers with the status of the last
 * declaration. A block has to be started or inherited into before it is used, and released
 * afterwards because it can own strings. Two tests also make allocations fail to see what is left.
 */
#include "model/properties.h"

#include "basalt.h"
#include "model/color.h"
#include "svgflt/status.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

// Building a std::string from a null pointer is undefined, so null becomes a visible marker and a
// failed comparison prints it instead of crashing.
std::string Text(const char* text) { return text ? std::string(text) : std::string("<null>"); }

// A block started with the defaults and released when the test ends.
struct Block {
    // Tests write to this directly; whatever strings it holds at the end of the scope go to
    // ReleaseProperties.
    PresentationProperties p;
    // A constructor cannot use ASSERT_EQ, which returns from the function, so a failed start is
    // recorded and the test goes on.
    Block() { EXPECT_EQ(InitProperties(&p), StatusSuccess); }
    ~Block() { ReleaseProperties(&p); }
    // A copy would hold the same string pointers, and both destructors would then release them.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

using svgflt_test::ExpectEachAllocationFailureIsClean;

// Unset is mostly told by a number outside the ones that readings store: fill-rule starts at 2
// while evenodd stores 1, and display starts at 17 while none stores 16. Changing such a number
// changes how a property that nobody set is recognised.
TEST(StartValues, DefaultsCarryTheUnsetMarkers) {
    Block b;
    const PresentationProperties& p = b.p;
    EXPECT_EQ(p.fill.kind, kPaintUnset);
    // Kind and colour are separate: the fill counts as unset and still carries black, while the
    // stroke below is unset with no colour text at all.
    EXPECT_EQ(p.fill.color.form, kColorName);
    EXPECT_EQ(Text(p.fill.color.text), "black");
    EXPECT_EQ(p.stroke.kind, kPaintUnset);
    EXPECT_EQ(p.stroke.color.text, nullptr);
    // Unlike fill and stroke, the stop colour starts as a real colour and has no unset kind here.
    EXPECT_EQ(p.stopColor.kind, kStopColor);
    EXPECT_EQ(Text(p.stopColor.color.text), "black");
    EXPECT_EQ(p.fillOpacity, -1.0f);
    EXPECT_EQ(p.strokeOpacity, -1.0f);
    EXPECT_EQ(p.strokeMiterlimit, -1.0);
    EXPECT_EQ(p.fillRule, 2u);
    EXPECT_EQ(p.strokeLinecap, 3u);
    EXPECT_EQ(p.strokeLinejoin, 3u);
    EXPECT_EQ(p.strokeWidth.unit, kUnitPixel);
    // A third state besides 0 and 1: a percentage such as 5% stores 1, so 2 can mark a length that
    // was not given.
    EXPECT_EQ(p.strokeWidth.isPercent, 2u);
    EXPECT_EQ(p.strokeDashoffset.unit, 0u);
    EXPECT_EQ(p.strokeDashoffset.isPercent, 2u);
    EXPECT_EQ(p.strokeDasharray.state, kDashUnset);
    EXPECT_EQ(p.markerEnd.kind, kMarkerUnset);
    EXPECT_EQ(p.display, 17u);
    EXPECT_EQ(p.visibility, 3u);
    EXPECT_EQ(p.colorInterpolation, 1u);
    EXPECT_EQ(p.font.size.value, 12);
    EXPECT_EQ(p.font.size.unit, kUnitNone);
    EXPECT_EQ(p.kerning.length.unit, kUnitPixel);
    EXPECT_EQ(p.baselineShift.length.unit, kUnitPixel);
    EXPECT_EQ(p.stopOpacity, 1.0f);
    EXPECT_EQ(p.opacity, 1.0f);
}

TEST(StartValues, AChildTakesOverWhatIsInheritedAndNothingElse) {
    Block parent;
    PresentationProperties& p = parent.p;
    // The version handed to SetProperty, which decides which keywords and names are accepted.
    const double v = 1.1;
    // The map hands the pairs over sorted by name, not in the order written, so font is set before
    // font-family and font-size. Each inherited or dropped property needs a value that differs
    // from its start value, or the checks on the child could not tell the two cases apart.
    for (auto [name, value] : std::map<std::string, std::string>{{"fill", "red"},
                                                                 {"stroke", "blue"},
                                                                 {"stroke-linejoin", "bevel"},
                                                                 {"stroke-dasharray", "5,5"},
                                                                 {"display", "none"},
                                                                 {"clip-path", "url(#c)"},
                                                                 {"color-profile", "url(#u)"},
                                                                 {"font-family", "Serif"},
                                                                 {"font", "12px x"},
                                                                 {"marker-end", "url(#m)"},
                                                                 {"stop-color", "green"},
                                                                 {"visibility", "hidden"},
                                                                 {"stroke-width", "3"},
                                                                 {"fill-opacity", "0.5"},
                                                                 {"opacity", "0.5"},
                                                                 {"stroke-dashoffset", "2"},
                                                                 {"font-size", "20px"}}) {
        ASSERT_EQ(SetProperty(&p, name, value, v), StatusSuccess) << name;
    }
    // The declaration above filled only the reference form of the profile. A name is stored by
    // hand next to it, so that one block shows urlId being passed on and name being dropped. The
    // old text is released first because the store would otherwise overwrite its pointer.
    ReleaseOwnedText(&p.colorProfile.name);
    ASSERT_EQ(StoreOwnedText(&p.colorProfile.name, "named"), StatusSuccess);
    // SetProperty accepts color but stores nothing for it, so the field has to be filled through
    // ReadColor.
    ASSERT_EQ(ReadColor("#123", &p.color), StatusSuccess);

    // No InitProperties call comes first: InheritProperties has to fill the whole block itself,
    // including the fields it does not take from the parent.
    PresentationProperties child;
    ASSERT_EQ(InheritProperties(&p, &child), StatusSuccess);
    // Not passed on: paints, opacities, stroke geometry, the dash list.
    EXPECT_EQ(child.fill.kind, kPaintUnset);
    // What a child does not inherit is not simply reset to the start values. A started block has
    // the name form with the text black here, a child has the hex form with no text.
    EXPECT_EQ(child.fill.color.form, kColorHex);
    EXPECT_EQ(child.fill.color.text, nullptr);
    EXPECT_EQ(child.stroke.kind, kPaintUnset);
    EXPECT_EQ(child.stroke.color.text, nullptr);
    // The parent said bevel and a started block holds 3, yet the child gets 0. The dash list
    // likewise becomes none instead of unset, so code that looks for the unset markers sees a
    // child differently from a root.
    EXPECT_EQ(child.strokeLinejoin, 0u);
    EXPECT_EQ(child.strokeDasharray.state, kDashNone);
    EXPECT_EQ(child.strokeDasharray.lengths.count, 0u);
    EXPECT_EQ(child.strokeWidth.unit, 0u);
    EXPECT_EQ(child.strokeWidth.isPercent, 2u);
    // A started block has unit 0 with isPercent 2 for this field, a child has unit 9 with
    // isPercent 0. Neither comes from the parent's value of 2.
    EXPECT_EQ(child.strokeDashoffset.unit, 9u);
    EXPECT_EQ(child.strokeDashoffset.isPercent, 0u);
    EXPECT_EQ(child.fillOpacity, -1.0f);
    EXPECT_EQ(child.opacity, 1.0f);
    EXPECT_EQ(child.colorProfile.name, nullptr);
    // Passed on, with strings of the child's own.
    EXPECT_EQ(child.display, 16u);
    EXPECT_EQ(child.visibility, 1u);
    EXPECT_EQ(child.clipPath.kind, kClipPathReference);
    EXPECT_EQ(Text(child.clipPath.id), "c");
    // Equal text at a different address: parent and child are released separately, so a shared
    // pointer would be released twice.
    EXPECT_NE(child.clipPath.id, p.clipPath.id);
    EXPECT_EQ(Text(child.colorProfile.urlId), "u");
    EXPECT_EQ(Text(child.font.family), "Serif");
    EXPECT_EQ(Text(child.font.shorthand), "12px x");
    // The parent's 20px, not the start size of 12.
    EXPECT_EQ(child.font.size.value, 20);
    EXPECT_EQ(Text(child.markerEnd.id), "m");
    EXPECT_EQ(Text(child.stopColor.color.text), "green");
    EXPECT_EQ(Text(child.color.text), "#123");
    // The sweep below inherits into this same variable again, which would overwrite the pointers
    // to the strings it still holds.
    ReleaseProperties(&child);

    // Inheriting copies several strings, so a failure can strike when some of them are already
    // stored. The second function releases the child between runs.
    ExpectEachAllocationFailureIsClean([&] { return InheritProperties(&p, &child); },
                                       [&] { ReleaseProperties(&child); });
}

// Every element takes over the start stop colour; it is shared, so a root
// and its children hold it without memory of their own, and releasing or
// overwriting one of them leaves the others' colour as it was.
TEST(StartValues, TheStartColoursAreSharedNotCopied) {
    PresentationProperties root, child, grandchild;
    // Taken before the root is started, so the comparison below covers all three calls: no
    // allocation may happen between the two readings.
    const size_t before = BasaltAllocationCount();
    ASSERT_EQ(InitProperties(&root), StatusSuccess);
    ASSERT_EQ(InheritProperties(&root, &child), StatusSuccess);
    ASSERT_EQ(InheritProperties(&child, &grandchild), StatusSuccess);
    EXPECT_EQ(BasaltAllocationCount(), before);
    EXPECT_EQ(Text(grandchild.stopColor.color.text), "black");
    // Black resolves to 0, so the shared text is also usable as a colour and not just readable.
    EXPECT_EQ(ResolveColor(&grandchild.stopColor.color), 0u);

    // Overwriting the child's colour must replace its pointer and leave the shared text alone,
    // since root and grandchild still refer to it.
    ASSERT_EQ(ReadStopColor("lime", &child.stopColor), StatusSuccess);
    // The root goes first on purpose: the grandchild's black has to outlive the block it was
    // inherited from.
    ReleaseProperties(&root);
    EXPECT_EQ(Text(grandchild.stopColor.color.text), "black");
    EXPECT_EQ(ResolveColor(&child.stopColor.color), 0x00FF00u);
    PaintValue copy{};
    // The same rule for a copy of a single paint: it must stay readable after the grandchild it
    // was taken from has been released.
    ASSERT_EQ(CopyPaint(&grandchild.stopColor, &copy), StatusSuccess);
    ReleaseProperties(&grandchild);
    EXPECT_EQ(Text(copy.color.text), "black");
    ReleasePaint(&copy);
    ReleaseProperties(&child);
}

// One declaration on a fresh block, then a look at the field it sets.
struct Reading {
    const char* name;
    const char* value;
    // In the rows, 1 means that the value was taken or ignored, -775 that a length could not be
    // read, as in "1 px" with its inner blank, and -776 that the value was refused otherwise.
    int32_t status;
    // Runs after a refusal too, where it mostly checks that the field still has its start value:
    // "50%" leaves fillOpacity at -1.
    std::function<bool(const PresentationProperties&)> stored;
    // Rows that leave this out run as 1.1; the others give a version because the reading depends
    // on it.
    double version = 1.1;
};

// Drives SetProperty from a table, so a new keyword or property needs just one more row. Both the
// status and the stored field are checked, since a call can succeed without storing anything, as
// cursor does with any value.
TEST(SetProperty, EachPropertyReading) {
    using P = const PresentationProperties&;
    // Keywords are stored as small numbers, so the rows pin the numbering: font-weight bold gives
    // 1 and 900 gives 12. Version matters in both directions: autosense-script is read in 1.0 and
    // refused in 1.1, use-script the other way round. color-interpolation-filters answers success
    // in 1.0 but leaves its field at 0. Spacing forms differ as well: a length of 3px sets form 1
    // for word-spacing and form 0 for letter-spacing.
    const Reading readings[] = {
        {"fill-opacity", "0.5", 1, [](P p) { return p.fillOpacity == 0.5f; }},
        {"fill-opacity", "50%", -776, [](P p) { return p.fillOpacity == -1.0f; }},
        {"stroke-opacity", "2", 1, [](P p) { return p.strokeOpacity == 2.0f; }},  // no range check
        {"stroke-miterlimit", " 4.5 ", 1, [](P p) { return p.strokeMiterlimit == 4.5; }},
        {"stroke-miterlimit", "1e1", -776, [](P p) { return p.strokeMiterlimit == -1.0; }},
        {"opacity", "0.25", 1, [](P p) { return p.opacity == 0.25f; }},
        {"font-weight", "bold,700", 1, [](P p) { return p.font.weight == 1; }},
        {"font-weight", "Regular", 1, [](P p) { return p.font.weight == 0; }},
        {"font-weight", "900", 1, [](P p) { return p.font.weight == 12; }},
        {"dominant-baseline", "autosense-script", -776, [](P p) { return p.dominantBaseline == 0; }},
        {"dominant-baseline", "autosense-script", 1, [](P p) { return p.dominantBaseline == 1; }, 1.0},
        {"dominant-baseline", "use-script", -776, [](P p) { return p.dominantBaseline == 0; }, 1.0},
        {"dominant-baseline", "use-script", 1, [](P p) { return p.dominantBaseline == 8; }},
        {"dominant-baseline", "mathematical", 1, [](P p) { return p.dominantBaseline == 7; }, 1.0},
        {"text-anchor", "normal", 1, [](P p) { return p.textAnchor == 0; }},
        {"text-anchor", "end", 1, [](P p) { return p.textAnchor == 2; }},
        {"baseline-shift", "super", 1, [](P p) { return p.baselineShift.kind == kShiftSuper; }},
        {"baseline-shift", "5px", 1,
         [](P p) { return p.baselineShift.kind == kShiftLength && p.baselineShift.length.value == 5; }},
        {"baseline-shift", "high", -775, [](P p) { return p.baselineShift.kind == kShiftBaseline; }},
        {"word-spacing", "3px", 1, [](P p) { return p.wordSpacing.form == 1 && p.wordSpacing.length.value == 3; }},
        {"word-spacing", "normal", 1, [](P p) { return p.wordSpacing.form == 0; }},
        {"letter-spacing", "3px", 1,
         [](P p) { return p.letterSpacing.form == 0 && p.letterSpacing.length.value == 3; }},
        {"kerning", "auto", 1, [](P p) { return p.kerning.form == 0; }},
        {"kerning", "1 px", -775, [](P p) { return p.kerning.length.value == 0; }},
        {"glyph-orientation-vertical", "90", 1, [](P p) { return p.glyphOrientationVertical.angle.value == 90; }},
        {"glyph-orientation-vertical", "auto", 1, [](P p) { return p.glyphOrientationVertical.form == 0; }},
        {"glyph-orientation-horizontal", "1rad", 1,
         [](P p) { return p.glyphOrientationHorizontal.unit == kAngleRadian; }},
        {"glyph-orientation-horizontal", "auto", -776, [](P) { return true; }},
        {"marker-start", "url(#m1)", 1,
         [](P p) { return p.markerStart.kind == kMarkerReference && Text(p.markerStart.id) == "m1"; }},
        {"marker", "none", 1, [](P p) { return p.marker.kind == kMarkerNone; }},
        {"marker-mid", "m1", -776, [](P p) { return p.markerMid.kind == kMarkerUnset; }},
        {"clip-path", "url(#c)", 1, [](P p) { return p.clipPath.kind == 1 && Text(p.clipPath.id) == "c"; }},
        {"clip-path", "url(#c", -776, [](P p) { return p.clipPath.kind == 0; }},
        {"color-profile", "sRGB", 1, [](P p) { return p.colorProfile.kind == kProfileSrgb; }},
        {"color-profile", "url(#p)", 1,
         [](P p) { return p.colorProfile.kind == kProfileReference && Text(p.colorProfile.urlId) == "p"; }},
        {"color-profile", "vendor", 1,
         [](P p) { return p.colorProfile.kind == kProfileName && Text(p.colorProfile.name) == "vendor"; }},
        {"stroke-dasharray", "none", 1, [](P p) { return p.strokeDasharray.state == kDashNone; }},
        {"stroke-dasharray", "5,2.5", 1,
         [](P p) {
             // The count is tested before entries[1] is read, so a list that came out too short
             // fails the row instead of being read past its end.
             return p.strokeDasharray.state == kDashList && p.strokeDasharray.lengths.count == 2 &&
                    p.strokeDasharray.lengths.entries[1].value == 2.5;
         }},
        {"stroke-dasharray", "5,,5", -776, [](P p) { return p.strokeDasharray.state == kDashUnset; }},
        {"font", "menu", 1, [](P p) { return p.font.systemFont == 2 && p.font.shorthand == nullptr; }},
        {"font", "bold 12px serif", 1, [](P p) { return Text(p.font.shorthand) == "bold 12px serif"; }},
        {"font-family", " Times New Roman ", 1, [](P p) { return Text(p.font.family) == "Times New Roman"; }},
        {"font-size", "10pt", 1, [](P p) { return p.font.size.unit == kUnitPoint && p.font.size.value == 10; }},
        {"font-size-adjust", "0.5", 1,
         [](P p) { return p.font.sizeAdjust.form == 1 && p.font.sizeAdjust.value == 0.5; }},
        {"font-stretch", "ultra-expanded", 1, [](P p) { return p.font.stretch == 10; }},
        {"font-style", "oblique", 1, [](P p) { return p.font.style == 2; }},
        {"font-variant", "small-caps", 1, [](P p) { return p.font.variant == 1; }},
        {"display", "none", 1, [](P p) { return p.display == 16; }},
        {"display", "flex", -776, [](P p) { return p.display == 17; }},
        {"visibility", "collapse", 1, [](P p) { return p.visibility == 2; }},
        {"stroke-linecap", "Square", 1, [](P p) { return p.strokeLinecap == 2; }},
        {"stroke-linejoin", "round", 1, [](P p) { return p.strokeLinejoin == 1; }},
        {"fill-rule", "evenodd", 1, [](P p) { return p.fillRule == 1; }},
        {"stroke-width", "2mm", 1, [](P p) { return p.strokeWidth.unit == kUnitMillimetre; }},
        {"stroke-dashoffset", "5%", 1, [](P p) { return p.strokeDashoffset.isPercent == 1; }},
        {"writing-mode", "tb", 1, [](P p) { return p.writingMode == 5; }},
        {"direction", "rtl", 1, [](P p) { return p.direction == 1; }},
        {"unicode-bidi", "bidi-override", 1, [](P p) { return p.unicodeBidi == 2; }},
        {"text-decoration", "blink", 1, [](P p) { return p.textDecoration == 4; }},
        {"alignment-baseline", "mathematical", 1, [](P p) { return p.alignmentBaseline == 10; }},
        {"text-rendering", "geometricPrecision", 1, [](P p) { return p.textRendering == 3; }},
        {"shape-rendering", "crispEdges", 1, [](P p) { return p.shapeRendering == 2; }},
        {"image-rendering", "optimizeQuality", 1, [](P p) { return p.imageRendering == 2; }},
        {"color-rendering", "optimizeSpeed", 1, [](P p) { return p.colorRendering == 1; }},
        {"color-interpolation", "linearRGB", 1, [](P p) { return p.colorInterpolation == 2; }},
        {"color-interpolation-filters", "linearRGB", 1, [](P p) { return p.colorInterpolationFilters == 2; }},
        {"color-interpolation-filters", "linearRGB", 1, [](P p) { return p.colorInterpolationFilters == 0; }, 1.0},
        {"color-interpolation-filters", "bogus", 1, [](P) { return true; }, 1.2},
        {"stop-color", "currentColor", 1, [](P p) { return p.stopColor.kind == kStopCurrentColor; }},
        {"stop-opacity", "0", 1, [](P p) { return p.stopOpacity == 0.0f; }},
        {"fill", "url(#g) red", 1,
         [](P p) { return p.fill.kind == kPaintReference && Text(p.fill.color.text) == "g"; }},
        {"STROKE", "none", 1, [](P p) { return p.stroke.kind == kPaintNone; }},
        {"top", "auto", 1, [](P p) { return p.top.form == 0; }},
        {"left", "5px", 1, [](P p) { return p.left.form == 1 && p.left.length.value == 5; }},
        {"bottom", "5 px", -775, [](P p) { return p.bottom.form == 0; }},
        // Ignored and unlisted names change nothing, whatever the value.
        {"color", "red", 1, [](P p) { return p.color.text == nullptr; }},
        {"cursor", "$$", 1, [](P) { return true; }},
        {"margin-top", "$$", 1, [](P) { return true; }},
        {"mask", "url(#m", 1, [](P) { return true; }},
    };
    for (const Reading& r : readings) {
        // A new block for each row; otherwise a value left by an earlier row could make a later
        // one pass.
        Block b;
        EXPECT_EQ(SetProperty(&b.p, r.name, r.value, r.version), r.status) << r.name << ": " << r.value;
        EXPECT_TRUE(r.stored(b.p)) << r.name << ": " << r.value;
    }
}

TEST(SetProperty, AWeightOutsideTheTableIsNormal) {
    for (const char* weight : {"650", "1500", "heavy"}) {
        Block b;
        // Bold stores 1, so the 0 expected below has to come from the weight under test and not
        // from the start value.
        ASSERT_EQ(SetProperty(&b.p, "font-weight", "bold", 1.1), StatusSuccess);
        EXPECT_EQ(SetProperty(&b.p, "font-weight", weight, 1.1), StatusSuccess) << weight;
        EXPECT_EQ(b.p.font.weight, 0u) << weight;
        // Cleared in every round, because a second font-weight with the same flags would be
        // refused as a repeat before its value is read.
        PresentationOnceFlags flags{};
        EXPECT_EQ(ReadPresentationAttribute(&b.p, "font-weight", weight, &flags, 1.1), StatusSuccess) << weight;
    }
}

// Covers string to string, string to none, and list to shorter list. In each case the earlier
// memory has to be given up, and no part of the old value may remain visible.
TEST(SetProperty, ALaterValueReplacesTheEarlierString) {
    Block b;
    ASSERT_EQ(SetProperty(&b.p, "marker-end", "url(#a)", 1.1), StatusSuccess);
    ASSERT_EQ(SetProperty(&b.p, "marker-end", "url(#b)", 1.1), StatusSuccess);
    EXPECT_EQ(Text(b.p.markerEnd.id), "b");
    ASSERT_EQ(SetProperty(&b.p, "marker-end", "none", 1.1), StatusSuccess);
    // Changing the kind alone would not be enough: the id of the former reference has to go as
    // well.
    EXPECT_EQ(b.p.markerEnd.id, nullptr);
    ASSERT_EQ(SetProperty(&b.p, "stroke-dasharray", "1 2 3", 1.1), StatusSuccess);
    ASSERT_EQ(SetProperty(&b.p, "stroke-dasharray", "4", 1.1), StatusSuccess);
    // A later list replaces the earlier one. Three lengths followed by one leave a count of 1,
    // where appending would leave 4.
    EXPECT_EQ(b.p.strokeDasharray.lengths.count, 1u);
    // A default string_view has no data pointer, which stands for a missing argument. Name and
    // value are both checked, and the answer differs from that for an unreadable value.
    EXPECT_EQ(SetProperty(&b.p, std::string_view(), "x", 1.1), StatusMissingArgument);
    EXPECT_EQ(SetProperty(&b.p, "fill", std::string_view(), 1.1), StatusMissingArgument);
}

// Every presentation attribute name, with a value its reader accepts.
constexpr std::pair<const char*, const char*> kAttributeNames[] = {
    {"color", "red"},
    {"color-interpolation", "auto"},
    {"color-rendering", "auto"},
    {"enable-background", "new"},
    {"flood-color", "red"},
    {"flood-opacity", "1"},
    {"fill", "red"},
    {"fill-opacity", "1"},
    {"fill-rule", "evenodd"},
    {"stroke", "red"},
    {"stroke-dasharray", "1"},
    {"stroke-dashoffset", "1"},
    {"stroke-linecap", "butt"},
    {"stroke-linejoin", "miter"},
    {"stroke-miterlimit", "4"},
    {"stroke-opacity", "1"},
    {"stroke-width", "1"},
    {"color-interpolation-filters", "auto"},
    {"font-family", "serif"},
    {"font-size", "1"},
    {"font-size-adjust", "none"},
    {"font-stretch", "normal"},
    {"font-style", "normal"},
    {"font-variant", "normal"},
    {"font-weight", "bold"},
    {"stop-color", "red"},
    {"stop-opacity", "1"},
    {"clip-path", "none"},
    {"clip-rule", "x"},
    {"cursor", "x"},
    {"display", "inline"},
    {"filter", "x"},
    {"image-rendering", "auto"},
    {"mask", "x"},
    {"opacity", "0.5"},
    {"pointer-events", "x"},
    {"shape-rendering", "auto"},
    {"text-rendering", "auto"},
    {"visibility", "visible"},
    {"color-profile", "auto"},
    {"lighting-color", "x"},
    {"marker-start", "none"},
    {"marker-mid", "none"},
    {"marker-end", "none"},
    {"marker", "none"},
    {"alignment-baseline", "auto"},
    {"baseline-shift", "sub"},
    {"direction", "ltr"},
    {"dominant-baseline", "auto"},
    {"glyph-orientation-horizontal", "0"},
    {"glyph-orientation-vertical", "auto"},
    {"kerning", "auto"},
    {"letter-spacing", "normal"},
    {"text-anchor", "start"},
    {"text-decoration", "none"},
    {"unicode-bidi", "normal"},
    {"word-spacing", "normal"},
    {"writing-mode", "lr"},
    {"clip", "x"},
    {"overflow", "x"},
};

TEST(PresentationAttributes, EveryNameIsClaimedOncePerElement) {
    Block b;
    PresentationOnceFlags flags{};
    // All names share one set of flags, so two names that used the same flag by mistake would show
    // up here: the second would be answered as a repeat.
    for (auto [name, value] : kAttributeNames) {
        EXPECT_EQ(ReadPresentationAttribute(&b.p, name, value, &flags, 1.1), StatusSuccess) << name;
    }
    // A repeat is refused before its value is looked at.
    for (auto [name, value] : kAttributeNames) {
        EXPECT_EQ(ReadPresentationAttribute(&b.p, name, "\x01 bad", &flags, 1.1), StatusRepeatedAttribute) << name;
    }
    // A new element starts with clear flags.
    PresentationOnceFlags next{};
    // The block is still the one filled above, with fill already red. The flags alone decide what
    // counts as a repeat, so the caller has to supply clear ones for each element.
    EXPECT_EQ(ReadPresentationAttribute(&b.p, "fill", "blue", &next, 1.1), StatusSuccess);
}

TEST(PresentationAttributes, NamesAreExactAndSomeAreNotStored) {
    Block b;
    PresentationOnceFlags flags{};
    // Stricter than SetProperty, which takes STROKE in capitals and also knows font and top. As
    // attributes these names stay unclaimed, whatever their value.
    for (const char* name : {"FILL", "Fill", "foo", "style", "font", "top"}) {
        EXPECT_EQ(ReadPresentationAttribute(&b.p, name, "red", &flags, 1.1), StatusUnclaimedAttribute) << name;
    }
    // The name passes the 1.1 run of the table above, but 1.0 does not claim it. SetProperty
    // answers success for the same name in 1.0.
    EXPECT_EQ(ReadPresentationAttribute(&b.p, "color-interpolation-filters", "auto", &flags, 1.0),
              StatusUnclaimedAttribute);
    EXPECT_EQ(ReadPresentationAttribute(&b.p, "opacity", "0.5", &flags, 1.1), StatusSuccess);
    EXPECT_EQ(b.p.opacity, 0.5f) << "the attribute form of opacity is stored like the declaration";
    // Opacity is already marked in flags, so using those again would give the repeat status and
    // the unreadable value would not be reached.
    PresentationOnceFlags other{};
    // A value it cannot read refuses nothing: documents with one always loaded.
    EXPECT_EQ(ReadPresentationAttribute(&b.p, "opacity", "0.1mm", &other, 1.1), StatusSuccess);
    // The unreadable value leaves the earlier 0.5 in place instead of resetting it to 1.
    EXPECT_EQ(b.p.opacity, 0.5f);
    // Not every opacity is lenient: here a value that cannot be read is reported.
    EXPECT_EQ(ReadPresentationAttribute(&b.p, "fill-opacity", "50%", &flags, 1.1), StatusBadValue);
    // The version reaches the attribute path too; the same keyword is accepted for 1.1.
    EXPECT_EQ(ReadPresentationAttribute(&b.p, "dominant-baseline", "use-script", &flags, 1.0), StatusBadValue);
    EXPECT_EQ(ReadPresentationAttribute(&b.p, "stroke-width", "1 px", &flags, 1.1), StatusUnclaimedAttribute)
        << "a bad length answers -775, which the element reader passes on";

    // The group parsers claim only their own names.
    uint32_t once = 0;
    // A group parser answers unclaimed for a name of another group, which lets a caller try the
    // groups in turn. The same flag word then goes to the font parser, which must still be able to
    // claim the name once.
    EXPECT_EQ(ReadPaintAttribute(&b.p, "font-size", "1", &once), StatusUnclaimedAttribute);
    EXPECT_EQ(ReadFontAttribute(&b.p, "font-size", "1", &once), StatusSuccess);
    EXPECT_EQ(ReadFontAttribute(&b.p, "font-size", "1", &once), StatusRepeatedAttribute);
}

// Entities of a pretend document: name to replacement text.
bool FindEntity(const void* document, std::string_view name, std::string_view* replacement) {
    // The pointer arrives without a type, so this cast has to name exactly the type of
    // Declarations::entities, comparator included. Changing one without the other would be
    // undefined behaviour.
    const auto& entities = *static_cast<const std::map<std::string, std::string, std::less<>>*>(document);
    // The transparent comparator std::less<> lets the map be searched by string_view without
    // building a std::string.
    auto found = entities.find(name);
    if (found == entities.end()) return false;
    *replacement = found->second;
    return true;
}

// Bundles entities, context and target block for a parse. The context points at the entities
// member of the same object, so a copy would still look into the original; the deleted copy of
// Block rules that out.
struct Declarations {
    std::map<std::string, std::string, std::less<>> entities;
    DeclarationContext context{1.1, FindEntity, &entities, nullptr};
    Block b;
    // Writes into the same block on every call, so later calls in a test see what earlier ones
    // stored.
    int32_t Parse(std::string_view text) { return ParseDeclarations(&context, text, &b.p); }
};

TEST(ParseDeclarations, TheLastDeclarationDecidesTheStatus) {
    {
        Declarations d;
        // The fill is stored although the whole call answers with a failure: declarations are
        // applied one by one and not undone.
        EXPECT_EQ(d.Parse("fill:red;fill-rule:bogus"), StatusBadValue);
        EXPECT_EQ(Text(d.b.p.fill.color.text), "red");
    }
    {
        Declarations d;
        // The same two declarations reversed. The later success hides the refusal, which shows
        // only in fillRule still being 2, its start value.
        EXPECT_EQ(d.Parse("fill-rule:bogus;fill:red"), StatusSuccess);
        EXPECT_EQ(d.b.p.fillRule, 2u);
        EXPECT_EQ(d.b.p.fill.kind, kPaintColor);
    }
    {
        Declarations d;
        EXPECT_EQ(d.Parse("fill-rule:bogus;;  ;"), StatusBadValue) << "empty pieces are not declarations";
        // The answer starts from success in every call, so the bad value of the call before does
        // not carry over.
        EXPECT_EQ(d.Parse(""), StatusSuccess);
        EXPECT_EQ(d.Parse(" ; ;"), StatusSuccess);
    }
}

TEST(ParseDeclarations, NamesAndValuesLoseTheirBlanks) {
    Declarations d;
    // Blanks vanish inside names and most values: " FI ll " is matched as fill and "re\td" becomes
    // red. A font family keeps its inner blanks and loses only the outer ones.
    EXPECT_EQ(d.Parse(" FI ll : \n re\td ; stroke-dasharray: 5 5; font-family:  Times New Roman "), StatusSuccess);
    EXPECT_EQ(Text(d.b.p.fill.color.text), "red");
    ASSERT_EQ(d.b.p.strokeDasharray.lengths.count, 1u);
    // With the blank dropped, "5 5" is the single length 55. SetProperty called directly with "1 2
    // 3" does not drop blanks first.
    EXPECT_EQ(d.b.p.strokeDasharray.lengths.entries[0].value, 55);
    EXPECT_EQ(Text(d.b.p.font.family), "Times New Roman");
    EXPECT_EQ(d.Parse("stroke-dasharray:5, 5"), StatusSuccess);
    // A comma survives the dropping of blanks, so this form still gives two lengths.
    EXPECT_EQ(d.b.p.strokeDasharray.lengths.count, 2u);
    EXPECT_EQ(d.Parse("opacity:0.5"), StatusSuccess);
    EXPECT_EQ(d.b.p.opacity, 0.5f);
}

TEST(ParseDeclarations, EntityReferencesExpandInPlace) {
    Declarations d;
    // The text ends with a reference to its own entity and no closing semicolon. Parsing must
    // still come to an end and answer success.
    d.entities["st0"] = "fill:red; stroke : blue;font-family:Times New Roman;&st0";
    d.entities["bad"] = "fill-rule:bogus";
    // The text after the reference is parsed as a declaration of its own, so stroke-width is set
    // along with the properties from the entity.
    EXPECT_EQ(d.Parse("&st0;stroke-width:3"), StatusSuccess);
    EXPECT_EQ(Text(d.b.p.fill.color.text), "red");
    EXPECT_EQ(Text(d.b.p.stroke.color.text), "blue");
    EXPECT_EQ(Text(d.b.p.font.family), "TimesNewRoman") << "an entity's values lose every blank";
    EXPECT_EQ(d.b.p.strokeWidth.value, 3);

    // A failure inside an entity counts like one in the text itself. With &missing; after it the
    // status stays bad, because nothing new was declared, while fill:blue after it turns the
    // answer into success.
    EXPECT_EQ(d.Parse("&bad;"), StatusBadValue);
    EXPECT_EQ(d.Parse("&bad;&missing;"), StatusBadValue) << "an undeclared entity is not a declaration";
    EXPECT_EQ(d.Parse("&bad;fill:blue"), StatusSuccess);
    EXPECT_EQ(Text(d.b.p.fill.color.text), "blue");

    // A context without a lookup function passes over the reference. If st0 were still expanded,
    // fill would turn from blue to red.
    DeclarationContext noDocument{1.1, nullptr, nullptr, nullptr};
    EXPECT_EQ(ParseDeclarations(&noDocument, "&st0;", &d.b.p), StatusSuccess);
    EXPECT_EQ(Text(d.b.p.fill.color.text), "blue");
}

TEST(ParseDeclarations, OverlongDeclarationsArePassedOver) {
    Declarations d;
    // Exactly at the bound is still accepted; one character more is not.
    std::string kept(kDeclarationPartMax, 'a');
    std::string overlong(kDeclarationPartMax + 1, 'b');
    EXPECT_EQ(d.Parse("font-family:" + kept), StatusSuccess);
    EXPECT_EQ(Text(d.b.p.font.family), kept);
    // The overlong piece does not count as a declaration, so the refusal before it remains the
    // answer, and the family keeps the value of the previous call.
    EXPECT_EQ(d.Parse("fill-rule:bogus;font-family:" + overlong), StatusBadValue);
    EXPECT_EQ(Text(d.b.p.font.family), kept);
    // Dropped blanks do not count towards the bound.
    EXPECT_EQ(d.Parse("font-size:" + std::string(400, ' ') + "7"), StatusSuccess);
    EXPECT_EQ(d.b.p.font.size.value, 7);
    std::string longName(kDeclarationPartMax + 1, 'x');
    // The overlong name runs on into fill. Had its tail been read as fill:red, the answer would be
    // success, so the bad status shows that the whole piece was skipped.
    EXPECT_EQ(d.Parse("fill-rule:bogus;" + longName + "fill:red"), StatusBadValue);
}

TEST(ParseDeclarations, ExhaustionLeavesNothingBehind) {
    Declarations d;
    d.entities["e"] = "fill:red;stroke:url(#s)";
    const std::string text = "&e;font-family:A B";
    // Three values need memory of their own: red and the id s from the entity, then the family A
    // B.
    constexpr size_t kAllocations = 3;
    // The fixture has already started this block. The sweep starts it anew before each run, so it
    // is emptied first.
    ReleaseProperties(&d.b.p);
    svgflt_test::AllocationSweep sweep;
    sweep.setUp = [&] { ASSERT_EQ(InitProperties(&d.b.p), StatusSuccess); };
    sweep.call = [&] { return d.Parse(text); };
    // Only the last declaration's failure is the answer.
    sweep.answers = {StatusSuccess, StatusNoMemory};
    sweep.check = [&](size_t allocation, int32_t status) {
        // Failing the first or second allocation spoils a declaration from the entity, and the
        // font-family that follows still succeeds and sets the answer. With the third, font-family
        // itself fails, so StatusNoMemory comes out.
        EXPECT_EQ(status, allocation == kAllocations ? StatusNoMemory : StatusSuccess);
    };
    sweep.cleanUp = [&] { ReleaseProperties(&d.b.p); };
    // The returned count guards the numbering above: if parsing needed more or fewer allocations,
    // the third would no longer belong to the last declaration.
    EXPECT_EQ(ExpectEachAllocationFailureIsClean(sweep), kAllocations);
    // The sweep ends with a released block, while the destructor of Block will release it once
    // more, so it is started again here.
    ASSERT_EQ(InitProperties(&d.b.p), StatusSuccess);
}

}  // namespace
