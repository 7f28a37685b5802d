// clipPath, marker, color-profile, style, the SVG font kinds, the flow
// kinds and solidColor.
#include "reader_fixture.h"
#include "test_support.h"

#include "model/stylesheet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Parses documents with resource, font and flow elements and checks the status of each parse, the
// defaults a record starts with and the values stored over them. The style tests go further: a
// sheet read from one element has to show up in the properties of a later one, so the order of
// elements in those documents matters. Records are fetched by document order with the root at 0,
// which means that adding an element to a test document shifts the slots after it.
class ResourceStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ResourceStatus, AnswersItsStatus) {
    EXPECT_EQ(StatusOf(GetParam().document), GetParam().status) << GetParam().what;
}

// An attribute counts as ignored when a value that would otherwise fail, or a repeated one, still
// succeeds; that is why the marker and clipPath rows use "bogus" and double events. The rendering
// intent keyword is matched in the spelling absolue-colorimetric, and the usual spelling answers
// StatusBadValue. A div accepts a transform keyword but not a list, and under version 1.2 the same
// list passes because the flow kinds are then not read.
const StatusCase kCases[] = {
    {"orient with a unit", Svg("<marker orient=\"45deg\"/>"), StatusBadValue},
    {"orient twice", Svg("<marker orient=\"1\" orient=\"2\"/>"), StatusRepeatedAttribute},
    {"marker ignores transform", Svg("<marker transform=\"bogus\" requiredFeatures=\"bogus\"/>"), StatusSuccess},
    {"clipPath ignores events", Svg("<clipPath onclick=\"a\" onclick=\"b\"/>"), StatusSuccess},
    {"clipPath units outside the table", Svg("<clipPath clipPathUnits=\"page\"/>"), StatusBadValue},
    {"profile without name", Svg("<color-profile local=\"x\"/>"), StatusMissingAttribute},
    {"profile intent spelt right", Svg("<color-profile name=\"p\" rendering-intent=\"absolute-colorimetric\"/>"),
     StatusBadValue},
    {"profile intent as documents spell it",
     Svg("<color-profile name=\"p\" rendering-intent=\"absolue-colorimetric\"/>"), StatusSuccess},
    {"profile ignores other namespaces", Svg("<color-profile name=\"p\" xmlns:foo=\"x\" bogus=\"1\"/>"),
     StatusSuccess},
    {"style with type and title", Svg("<style type=\"text/css\" title=\"t\"/>"), StatusSuccess},
    {"style without type", Svg("<style/>"), StatusMissingAttribute},
    {"style with xml:space default", Svg("<style type=\"text/css\" xml:space=\"default\"/>"), StatusBadValue},
    {"style with an unknown attribute", Svg("<style type=\"text/css\" bogus=\"1\"/>"), StatusUnclaimedAttribute},
    {"style with an unknown medium", Svg("<style type=\"text/css\" media=\"paper\"/>"), StatusBadValue},
    {"style with a blank rule", Svg("<style type=\"text/css\">rect {  }</style>"), StatusBadValue},
    {"hkern without k", Svg("<font><hkern u1=\"a\"/></font>"), StatusMissingAttribute},
    {"hkern with an exponent", Svg("<font><hkern k=\"2e1\"/></font>"), StatusBadValue},
    {"vkern with an unknown name", Svg("<font><vkern k=\"1\" bogus=\"1\"/></font>"), StatusUnclaimedAttribute},
    {"font-face with an unknown name", Svg("<font-face bogus=\"1\"/>"), StatusUnclaimedAttribute},
    {"glyph ignores an unknown name", Svg("<font><glyph bogus=\"1\"/></font>"), StatusSuccess},
    {"orientation outside its table", Svg("<font><glyph orientation=\"x\"/></font>"), StatusBadValue},
    {"font with xml:lang", Svg("<font xml:lang=\"en\"/>"), StatusUnclaimedAttribute},
    {"font-face-src with anything", Svg("<font-face><font-face-src name=\"x\"/></font-face>"),
     StatusUnclaimedAttribute},
    {"font-face-uri with another namespace", Svg("<font-face-uri xmlns:foo=\"x\"/>"), StatusUnclaimedAttribute},
    {"font-face-name with its name", Svg("<font-face-name name=\" Arial \"/>"), StatusSuccess},
    {"font-face-format with a name", Svg("<font-face-format name=\"x\"/>"), StatusUnclaimedAttribute},
    {"div with a transform list", Svg("<div transform=\"translate(1)\"/>"), StatusBadValue},
    {"div with a transform keyword", Svg("<div transform=\"auto\"/>"), StatusSuccess},
    {"solidColor with a fill", Svg("<solidColor fill=\"red\"/>"), StatusUnclaimedAttribute},
    {"br with an unknown name", Svg("<br x=\"1\"/>"), StatusUnclaimedAttribute},
    {"flow kinds are unknown under version 1.2", Svg("<div transform=\"translate(1)\"><p bogus=\"1\"/></div>",
                                                     "version=\"1.2\""),
     StatusSuccess},
};
// Each label must be unique in this suite, as googletest rejects two parameterised tests of the
// same name.
INSTANTIATE_TEST_SUITE_P(Resources, ResourceStatus, testing::ValuesIn(kCases),
                         svgflt_test::NamedBy<&StatusCase::what>());

// orientKind is 0 for auto and 1 for an angle. A marker without orient has 1, so a missing
// attribute means an angle and not auto.
TEST(MarkerReader, KeepsDefaultsAndReadsOrient) {
    ParsedDocument doc(Svg("<marker/><marker orient=\"Auto\"/><marker orient=\"45\" markerUnits=\"userSpaceOnUse\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const MarkerRecord* plain = doc.record<MarkerRecord>(1);
    EXPECT_DOUBLE_EQ(plain->markerWidth.value, 3);
    // The default size is 3 pixels with the unit stored, not a bare number.
    EXPECT_EQ(plain->markerHeight.unit, kUnitPixel);
    EXPECT_EQ(plain->markerUnits, 0u);
    EXPECT_EQ(plain->orientKind, 1u);
    EXPECT_EQ(doc.record<MarkerRecord>(2)->orientKind, 0u);
    const MarkerRecord* angled = doc.record<MarkerRecord>(3);
    EXPECT_DOUBLE_EQ(angled->orientAngle, 45);
    EXPECT_EQ(angled->orientKind, 1u);
    // userSpaceOnUse is 1 here and 0 is the default; the gradient records number the same keyword
    // the other way round, so the values cannot be shared between kinds.
    EXPECT_EQ(angled->markerUnits, 1u);
}

// A clipPath keeps its transform in the embedded group fields, registers its id under its own slot
// and has properties that can be found by that slot.
TEST(ClipPathReader, StoresItsUnitsAndGroupFields) {
    ParsedDocument doc(Svg("<clipPath id=\"c\" clipPathUnits=\"objectBoundingBox\" transform=\"scale(2)\" "
                           "clip-rule=\"evenodd\"><rect width=\"1\" height=\"1\"/></clipPath>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const ClipPathRecord* clip = doc.record<ClipPathRecord>(1);
    EXPECT_EQ(clip->clipPathUnits, 1u);
    ASSERT_NE(clip->group.transform, nullptr);
    EXPECT_EQ(FindId(doc.context, "c"), 1);
    EXPECT_NE(GetElementProperties(doc.context, 1), nullptr);
}

TEST(ColorProfileReader, StoresItsNames) {
    ParsedDocument doc(Svg("<color-profile name=\" p \" local=\"l\" xlink:href=\"#prof\" "
                           "rendering-intent=\"absolue-colorimetric\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const ColorProfileRecord* profile = doc.record<ColorProfileRecord>(1);
    // Blanks around the name are trimmed, so a lookup by name has to use the trimmed form.
    EXPECT_STREQ(profile->name, "p");
    EXPECT_STREQ(profile->referencedId, "prof");
    EXPECT_EQ(profile->renderingIntent, 4u);
}

// The two sheets add up: the rect takes its fill from the class rule in the first and its stroke
// from the type rule in the second. The first sheet is wrapped in CDATA and the second is plain
// text, so both ways of holding the content are covered. Both stand before the rect, which is slot
// 3.
TEST(StyleReader, ReadsTheSheetFromCDataOrTextAndAppliesItToLaterElements) {
    ParsedDocument doc(Svg("<style type=\"text/css\" media=\"screen, print\"><![CDATA[ .a { fill: red } ]]></style>"
                           "<style type=\"text/css\">rect { stroke: blue }</style>"
                           "<rect class=\"a\" width=\"1\" height=\"1\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const StyleRecord* style = doc.record<StyleRecord>(1);
    // The media list is stored as one bit for each medium, so "screen, print" sets two bits.
    EXPECT_EQ(style->media, uint32_t{kMediaScreen | kMediaPrint});
    ASSERT_NE(style->content, nullptr);
    const RectRecord* rect = doc.record<RectRecord>(3);
    EXPECT_STREQ(rect->properties.fill.color.text, "red");
    EXPECT_STREQ(rect->properties.stroke.color.text, "blue");
}

// The reference &red; stands for a whole rule, not a colour. If it were dropped from the text the
// rect would lose its fill but keep its stroke, and the two checks tell those cases apart. The
// document type takes no slot, so the rect is still slot 2.
TEST(StyleReader, PutsDeclaredEntitiesBackIntoTheSheet) {
    ParsedDocument doc("<!DOCTYPE svg [ <!ENTITY red \".r { fill: red }\"> ]>" +
                       Svg("<style type=\"text/css\">&red; .b { stroke: blue }</style>"
                           "<rect class=\"r b\" width=\"1\" height=\"1\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const RectRecord* rect = doc.record<RectRecord>(2);
    EXPECT_STREQ(rect->properties.fill.color.text, "red");
    EXPECT_STREQ(rect->properties.stroke.color.text, "blue");
}

// The slots are font 1, font-face 2, glyph 3, hkern 4 and the second font 5. The font-face is
// empty on purpose, so its checks read defaults: 1000 units per em, a size of 12 and the full
// Unicode range.
TEST(FontReaders, StoreTheFontDescription) {
    ParsedDocument doc(Svg("<font horiz-adv-x=\"500\"><font-face/><glyph unicode=\" \" glyph-name=\"a, b  c\" "
                           "orientation=\"V\" d=\"M0 0L1 1\"/><hkern k=\"-20\" u1=\"a,b\"/></font><font/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    EXPECT_DOUBLE_EQ(doc.record<FontRecord>(1)->horizAdvX, 500);
    const FontFaceRecord* face = doc.record<FontFaceRecord>(2);
    EXPECT_DOUBLE_EQ(face->descriptors[kFontFaceUnitsPerEm], 1000);
    EXPECT_STREQ(face->panose1, "0 0 0 0 0 0 0 0 0 0");
    EXPECT_STREQ(face->unicodeRange, "U+0-10FFFF");
    EXPECT_DOUBLE_EQ(face->fontSize.value, 12);
    const GlyphRecord* glyph = doc.record<GlyphRecord>(3);
    EXPECT_STREQ(glyph->unicode, " ");  // the glyph of the blank keeps its blank
    // Names are lists: commas and runs of blanks shrink to one blank, so "a, b  c" becomes "a b
    // c". The same holds for u1 of the kern.
    EXPECT_STREQ(glyph->glyphName, "a b c");
    EXPECT_EQ(glyph->orientation, 1u);
    // The move and the line each count as one path command.
    EXPECT_EQ(glyph->path.count, 2u);
    const KernRecord* kern = doc.record<KernRecord>(4);
    EXPECT_DOUBLE_EQ(kern->k, -20);
    EXPECT_STREQ(kern->u1, "a b");
    // The second font gives no advance and falls back to 1.
    EXPECT_DOUBLE_EQ(doc.record<FontRecord>(5)->horizAdvX, 1.0);
}

TEST(FontFaceReader, ReadsDescriptorsAndFontValues) {
    ParsedDocument doc(Svg("<font-face font-family=\" Sans \" font-weight=\"bold\" units-per-em=\"2048\" "
                           "ascent=\"1.5\" panose-1=\"2 0 5\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const FontFaceRecord* face = doc.record<FontFaceRecord>(1);
    EXPECT_STREQ(face->fontFamily, "Sans");
    EXPECT_EQ(face->fontWeight, 1u);
    EXPECT_DOUBLE_EQ(face->descriptors[kFontFaceUnitsPerEm], 2048);
    // Indexes the ascent by number, so reordering the descriptor array breaks this check even if
    // the named constants are updated.
    EXPECT_DOUBLE_EQ(face->descriptors[4], 1.5);
    // A short panose value is kept as written and not filled up to the ten numbers of the default.
    EXPECT_STREQ(face->panose1, "2 0 5");
}

// The region has both a class with a matching rule and a style attribute. Its fill comes from the
// style attribute, while the stroke from the class rule must stay unset. solidColor reads its
// style attribute in the same way, although a fill attribute on it is rejected in the status
// table.
TEST(FlowReaders, RegionAppliesItsStyleAtOnceWithoutClassRules) {
    ParsedDocument doc(Svg("<style type=\"text/css\">.c { stroke: green }</style>"
                           "<region class=\"c\" style=\"fill:blue\"/><solidColor style=\"fill:red\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const FlowRecord* region = doc.record<FlowRecord>(2);
    EXPECT_STREQ(region->properties.fill.color.text, "blue");
    EXPECT_NE(region->properties.stroke.kind, kPaintColor);
    EXPECT_STREQ(doc.record<SolidColorRecord>(3)->properties.fill.color.text, "red");
}

}  // namespace
