// The shared attribute groups and the structural readers: svg, g, defs,
// switch, a, symbol, use, desc and title.
#include "reader_fixture.h"
#include "test_support.h"

#include "model/transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the attribute groups that many elements share and the readers that give a document its
// structure. The table covers which attributes each kind accepts, rejects or passes over; the
// tests after it inspect records, the id and class lookups, and the transform that a use hands to
// the content of a symbol. Order is a theme throughout: the version takes effect when it is read,
// a use sees just the symbols before it, and a style attribute wins wherever it is written. Slots
// count elements in document order from the root at 0.
class DocumentStatus : public testing::TestWithParam<StatusCase> {};

// Prints the document as well as the label, because many rows differ by a single attribute.
TEST_P(DocumentStatus, AnswersItsStatus) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(StatusOf(c.document), c.status) << c.what << ": " << c.document;
}

// Attributes are handled in the order written: zoomAndPan="zoom" passes after version="1.0" but
// fails before it, since 1.1 rules hold until the version is read. An empty value has no common
// meaning: width keeps its default, viewBox answers StatusBadValue and preserveAspectRatio
// StatusUnclaimedAttribute. An id may recur on another element but not on the same one, except
// that a lets ID and repeated links pass. A view box needs exactly four numbers, with positive
// width and height and no exponents.
const StatusCase kStructureCases[] = {
    {"empty width keeps the default", Svg("", "width=\"\""), StatusSuccess},
    {"zero view box height", Svg("", "viewBox=\"0 0 100 0\""), StatusBadValue},
    {"negative view box width", Svg("", "viewBox=\"0,0,-5,10\""), StatusBadValue},
    {"three view box numbers", Svg("", "viewBox=\"0 0 10\""), StatusBadValue},
    {"five view box numbers", Svg("", "viewBox=\"0 0 1 1 1\""), StatusBadValue},
    {"view box with exponent", Svg("", "viewBox=\"0 0 1e2 5\""), StatusBadValue},
    {"empty view box", Svg("", "viewBox=\"\""), StatusBadValue},
    {"view box with runs of separators", Svg("", "viewBox=\" 0 ,, 0\t10 , 10 \""), StatusSuccess},
    {"unknown meet or slice", Svg("", "preserveAspectRatio=\"xMidYMid defer\""), StatusBadValue},
    {"unknown align", Svg("", "preserveAspectRatio=\"middle\""), StatusBadValue},
    {"empty aspect ratio", Svg("", "preserveAspectRatio=\"\""), StatusUnclaimedAttribute},
    {"g swallows requiredFeatures by its r prefix", Svg("<g requiredFeatures=\"bogus\"/>"), StatusSuccess},
    {"defs reads requiredFeatures", Svg("<defs requiredFeatures=\"bogus\"/>"), StatusBadValue},
    {"feature named twice", Svg("<defs requiredFeatures=\"org.w3c.svg.static org.w3c.svg.static\"/>"),
     StatusBadValue},
    {"language outside the table", Svg("<g xml:lang=\"fr\"/>"), StatusBadValue},
    {"unknown xml: name", Svg("<g xml:foo=\"1\"/>"), StatusUnclaimedAttribute},
    {"xml:base under version 1.0", Svg("<g xml:base=\"http://example.org/a/\"/>", "version=\"1.0\""),
     StatusUnclaimedAttribute},
    {"xml:base URL under 1.1", Svg("<g xml:base=\"http://example.org/a/\"/>"), StatusSuccess},
    {"xml:base after an explicit version 1.1", Svg("<g xml:base=\"a/\"/><solidColor/>", "version=\"1.1\""),
     StatusSuccess},
    {"zoom under 1.1", Svg("", "zoomAndPan=\"zoom\""), StatusBadValue},
    {"zoom after version 1.0", Svg("", "version=\"1.0\" zoomAndPan=\"zoom\""), StatusSuccess},
    {"zoom before version 1.0", Svg("", "zoomAndPan=\"zoom\" version=\"1.0\""), StatusBadValue},
    {"unknown xlink: name on svg", Svg("", "xlink:foo=\"1\""), StatusUnclaimedAttribute},
    {"extended link under 1.1", Svg("", "xlink:type=\"extended\""), StatusBadValue},
    {"show other under 1.0", Svg("", "version=\"1.0\" xlink:show=\"other\""), StatusBadValue},
    {"show embed under 1.1", Svg("", "xlink:show=\"embed\""), StatusSuccess},
    {"unknown attribute on g", Svg("<g bogus=\"1\"/>"), StatusSuccess},
    {"fill on title", Svg("<title fill=\"red\"/>"), StatusUnclaimedAttribute},
    {"fill on desc", Svg("<desc fill=\"red\"/>"), StatusUnclaimedAttribute},
    {"class twice on desc", Svg("<desc class=\"a\" class=\"b\"/>"), StatusRepeatedAttribute},
    {"style twice", Svg("<g style=\"fill:red\" style=\"fill:blue\"/>"), StatusRepeatedAttribute},
    {"transform twice", Svg("<g transform=\"scale(2)\" transform=\"scale(3)\"/>"), StatusRepeatedAttribute},
    {"event twice", Svg("<g onclick=\"a()\" onclick=\"b()\"/>"), StatusRepeatedAttribute},
    {"document event on g is ignored", Svg("<g onzoom=\"a()\" onzoom=\"b()\"/>"), StatusSuccess},
    {"document event twice on svg", Svg("", "onzoom=\"a()\" onzoom=\"b()\""), StatusRepeatedAttribute},
    {"enable-background twice", Svg("<defs enable-background=\"new\" enable-background=\"new\"/>"),
     StatusRepeatedAttribute},
    {"presentation attribute twice", Svg("<g fill=\"red\" fill=\"blue\"/>"), StatusRepeatedAttribute},
    {"bad keyword of a presentation attribute", Svg("<g fill-rule=\"odd\"/>"), StatusBadValue},
    {"same id on two elements", Svg("<g id=\"a\"/><g id=\"a\"/>"), StatusSuccess},
    {"id twice on one element", Svg("<g id=\"a\" ID=\"b\"/>"), StatusRepeatedAttribute},
    {"use with another namespace", Svg("<use xmlns:foo=\"x\"/>"), StatusUnclaimedAttribute},
    {"use with an unknown xlink name", Svg("<use xlink:bogus=\"x\"/>"), StatusUnclaimedAttribute},
    {"use href twice", Svg("<use xlink:href=\"#a\" xlink:href=\"#b\"/>"), StatusRepeatedAttribute},
    {"a takes its href any number of times", Svg("<a xlink:href=\"x\" xlink:href=\"y\"/>"), StatusSuccess},
    {"a with ID goes down the chain", Svg("<a ID=\"x\" ID=\"y\"/>"), StatusSuccess},
    {"a with a caseless xml: rest", Svg("<a xml:LANG=\"en\"/>"), StatusUnclaimedAttribute},
    {"malformed length", Svg("", "width=\"10qq\""), StatusUnclaimedAttribute},
    {"symbol ignores transform", Svg("<symbol transform=\"bogus(\"/>"), StatusSuccess},
};
// googletest needs distinct names within a suite, and these come from the labels.
INSTANTIATE_TEST_SUITE_P(Structure, DocumentStatus, testing::ValuesIn(kStructureCases),
                         svgflt_test::NamedBy<&StatusCase::what>());

// The version comes first in the attribute text and ends up in the context, not in the record. The
// same goes for xml:space, while lengths, view box and aspect ratio belong to the svg record. The
// view box shows that a negative or fractional origin is allowed, although a negative size is
// rejected.
TEST(SvgReader, StoresRootValuesAndTheDocumentState) {
    ParsedDocument doc(Svg("", "version=\"1.0\" x=\"5\" width=\"200\" height=\"50%\" viewBox=\"-1 2.5 300 150\" "
                               "preserveAspectRatio=\"xMinYMax slice\" xml:space=\"preserve\" "
                               "xmlns:xlink=\" http://www.w3.org/1999/xlink \""));
    ASSERT_EQ(doc.status, StatusSuccess);
    const SvgRecord* svg = doc.record<SvgRecord>(0);
    ASSERT_NE(svg, nullptr);
    EXPECT_DOUBLE_EQ(doc.context->version, 1.0);
    EXPECT_EQ(doc.context->xmlSpaceMode, 1u);
    EXPECT_DOUBLE_EQ(svg->x.value, 5);
    EXPECT_DOUBLE_EQ(svg->width.value, 200);
    // The percent flag separates 200 from 50%; the number alone would not tell them apart.
    EXPECT_EQ(svg->width.isPercent, 0u);
    EXPECT_EQ(svg->height.isPercent, 1u);
    EXPECT_DOUBLE_EQ(svg->viewBox.minX, -1);
    EXPECT_DOUBLE_EQ(svg->viewBox.minY, 2.5);
    EXPECT_DOUBLE_EQ(svg->viewBox.width, 300);
    EXPECT_DOUBLE_EQ(svg->viewBox.height, 150);
    EXPECT_EQ(svg->preserveAspectRatio.align, 7u);
    EXPECT_EQ(svg->preserveAspectRatio.meetOrSlice, 1u);
    // The namespace is stored without the blanks around it.
    EXPECT_STREQ(svg->xlink.nameSpace, "http://www.w3.org/1999/xlink");
}

// An empty width is no error and leaves the default of 100% in place. The version stands before
// zoomAndPan because the keyword would fail under 1.1 rules, and its capitals show that case does
// not matter.
TEST(SvgReader, EmptyWidthKeepsHundredPercentAndZoomIsStoredUnder10) {
    ParsedDocument doc(Svg("", "width=\"\" version=\"1.0\" zoomAndPan=\"ZOOM\""));
    ASSERT_EQ(doc.status, StatusSuccess);
    const SvgRecord* svg = doc.record<SvgRecord>(0);
    EXPECT_DOUBLE_EQ(svg->width.value, 100);
    EXPECT_EQ(svg->width.isPercent, 1u);
    EXPECT_EQ(svg->zoomAndPan, 2u);
}

// "slice" alone would set meetOrSlice to 1, as the test of the root values shows. After "none" it
// stays 0, so the second word has no effect on the record.
TEST(SvgReader, NoneIgnoresWhatFollowsIt) {
    ParsedDocument doc(Svg("", "preserveAspectRatio=\"none slice\""));
    ASSERT_EQ(doc.status, StatusSuccess);
    EXPECT_EQ(doc.record<SvgRecord>(0)->preserveAspectRatio.align, 0u);
    EXPECT_EQ(doc.record<SvgRecord>(0)->preserveAspectRatio.meetOrSlice, 0u);
}

// Uses defs because g passes over requiredFeatures without reading it, so the same attributes on a
// g would leave the mask untested.
TEST(GroupReader, ReadsTheSharedGroups) {
    ParsedDocument doc(Svg("<defs requiredFeatures=\"ORG.W3C.SVG.STATIC org.w3c.dom.svg\" systemLanguage=\" en , fr \" "
                           "xml:lang=\"EN-us\" externalResourcesRequired=\"true\" xml:base=\"http://example.org/a/\" "
                           "transform=\"translate(3 4)\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const GroupRecord* defs = doc.record<GroupRecord>(1);
    ASSERT_NE(defs, nullptr);
    // Each recognised feature sets one bit, and 0x44 is 0x40 | 0x04 for the two named here. The
    // upper-case name matches too. Naming one feature twice is an error, not a harmless repeat of
    // its bit.
    EXPECT_EQ(defs->requiredFeatures, 0x44u);
    // The list is stored with single blanks: " en , fr " loses its outer blanks and its comma.
    EXPECT_STREQ(defs->systemLanguage, "en fr");
    EXPECT_EQ(defs->xmlLang, 2u);
    EXPECT_EQ(defs->externalResourcesRequired, 1u);
    EXPECT_STREQ(defs->xmlBase, "http://example.org/a/");
    ASSERT_NE(defs->transform, nullptr);
    EXPECT_EQ(defs->transform->kind, kTransformTranslate);
}

// Both elements carry the id "first", and the lookup answers slot 1, so the earlier element keeps
// the id. Class with a capital is not taken as class, hence the -1 for a name that is not
// registered.
TEST(GroupReader, CaselessIdRegistersButCaselessClassDoesNot) {
    ParsedDocument doc(Svg("<g ID=\"first\" Class=\"c\"/><g id=\"first\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    EXPECT_EQ(FindId(doc.context, "first"), 1);
    EXPECT_EQ(FindClass(doc.context, "c"), -1);
}

// Each xlink:href on a link replaces the one before, so the second remains. Its # is kept, unlike
// in the references of use, because a link target may also be an ordinary address.
TEST(GroupReader, LinkKeepsItsLastTargetAsWritten) {
    ParsedDocument doc(Svg("<a xlink:href=\"one\" xlink:href=\"#two\" fill=\"red\"><g/></a>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const GroupRecord* link = doc.record<GroupRecord>(1);
    EXPECT_STREQ(link->linkTarget, "#two");
    EXPECT_EQ(link->properties.fill.kind, kPaintColor);
}

// The style stands before the fill in the text and still wins, so it cannot be applied at the
// point where it is met. Applying it in attribute order would leave red here.
TEST(GroupReader, StyleAttributeOverridesPresentationAttributesWhateverTheOrder) {
    ParsedDocument doc(Svg("<g style=\"fill:blue\" fill=\"red\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    EXPECT_STREQ(doc.record<GroupRecord>(1)->properties.fill.color.text, "blue");
}

TEST(UseReader, StoresItsReferenceAndLengths) {
    ParsedDocument doc(Svg("<use xlink:href=\"#shape\" x=\"3\" height=\"2cm\" xlink:title=\" t \"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const UseRecord* use = doc.record<UseRecord>(1);
    EXPECT_STREQ(use->referencedId, "shape");
    EXPECT_DOUBLE_EQ(use->x.value, 3);
    // y is not in the document, so this is the unit of the default; height shows a unit that was
    // written.
    EXPECT_EQ(use->y.unit, kUnitPixel);
    EXPECT_EQ(use->height.unit, kUnitCentimetre);
    EXPECT_STREQ(use->xlink.title, "t");
}

// The slots are symbol 1, rect 2 and use 3. When the use is read, the symbol and its rect already
// have records, so the transform can be placed on the rect directly.
TEST(UseReader, HandsItsTransformToTheFirstChildOfAnEarlierSymbol) {
    ParsedDocument doc(Svg("<symbol id=\"s\"><rect width=\"1\" height=\"1\"/></symbol>"
                           "<use xlink:href=\"#s\" transform=\"scale(2)\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const RectRecord* rect = doc.record<RectRecord>(2);
    ASSERT_NE(rect, nullptr);
    ASSERT_NE(rect->common.transform, nullptr);
    EXPECT_EQ(rect->common.transform->kind, kTransformScale);
    EXPECT_DOUBLE_EQ(rect->common.transform->operands[0], 2);
    // The list has one entry: the rect had no transform of its own, so nothing comes before or
    // after the scale.
    EXPECT_EQ(rect->common.transform->next, nullptr);
    // The use keeps its own list: the two records share no node.
    EXPECT_NE(doc.record<UseRecord>(3)->transform, rect->common.transform);
}

// The scale of the use is appended to the list of the rect and does not replace it or go in front.
TEST(UseReader, ChildWithItsOwnTransformKeepsItAndGetsTheUseAfterIt) {
    ParsedDocument doc(Svg("<symbol id=\"s\"><rect transform=\"translate(1) rotate(5)\" width=\"1\" height=\"1\"/>"
                           "</symbol><use xlink:href=\"#s\" transform=\"scale(2)\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const TransformOp* op = doc.record<RectRecord>(2)->common.transform;
    std::string kinds;
    for (; op; op = op->next) kinds += std::to_string(op->kind);
    // Each digit is the kind of one entry in list order: 1 for translate, 3 for rotate and 2 for
    // scale. The first two are the rect's own and the last comes from the use. Putting the use
    // first would give "213".
    EXPECT_EQ(kinds, "132");
}

// The slots are use 1, symbol 2, rect 3, symbol 4, g 5 and use 6. The first use is read before the
// id "late" is registered, and it is not revisited later. The second finds its symbol but passes
// over a first child that is a group.
TEST(UseReader, LeavesOtherTargetsAlone) {
    // A symbol defined after the use, and a symbol whose first child is a group.
    ParsedDocument doc(Svg("<use xlink:href=\"#late\" transform=\"scale(2)\"/>"
                           "<symbol id=\"late\"><rect width=\"1\" height=\"1\"/></symbol>"
                           "<symbol id=\"g\"><g/></symbol><use xlink:href=\"#g\" transform=\"scale(2)\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    EXPECT_EQ(doc.record<RectRecord>(3)->common.transform, nullptr);
    EXPECT_EQ(doc.record<GroupRecord>(5)->transform, nullptr);
}

// The title has its own style and also matches a type rule in the sheet. Its stroke comes from the
// style attribute, and the fill stays unset because rules of the sheet are not applied to it. This
// differs from a rect, which takes values from earlier sheets.
TEST(TitleReader, ParsesItsStyleAtOnceWithoutTheCascade) {
    ParsedDocument doc(Svg("<style type=\"text/css\">title { fill: green }</style>"
                           "<title style=\"stroke:red\"/><desc/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const DescriptionRecord* title = doc.record<DescriptionRecord>(2);
    EXPECT_STREQ(title->properties.stroke.color.text, "red");
    EXPECT_NE(title->properties.fill.kind, kPaintColor);
}

}  // namespace
