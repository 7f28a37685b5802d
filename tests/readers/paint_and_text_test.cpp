// Gradients, stops, patterns, images and the text kinds.
#include "reader_fixture.h"
#include "test_support.h"

#include "basalt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Parses small documents and checks how the paint and text readers answer, first by status and
// then by the values they store. Svg wraps a fragment in a root, ParsedDocument walks it through
// the readers table, and the tests fetch records by slot. Slot 0 is the root and nested elements
// follow in document order; character data takes no slot. Records belong to the context, so
// pointers taken from them last as long as the ParsedDocument. The list test is the exception: it
// calls the list readers directly and frees the arrays itself.
class PaintTextStatus : public testing::TestWithParam<StatusCase> {};

// StatusOf parses into a temporary that is destroyed once the status is read, so no row sees ids,
// styles or a version left by another.
TEST_P(PaintTextStatus, AnswersItsStatus) {
    EXPECT_EQ(StatusOf(GetParam().document), GetParam().status) << GetParam().what;
}

// Rows come in contrasting pairs, so change one with its partner in view. A pattern with no height
// fails with StatusMissingAttribute, yet passes once it has an xlink:href. Two numbers in x fail
// on text but form a list on tspan. The XML layer lets a repeated attribute through, as the
// enable-background row shows, so StatusRepeatedAttribute is the element reader's own answer.
// Names can clash without regard to case: id and Id on one image count as the same attribute
// twice.
const StatusCase kCases[] = {
    {"gradient with xml:lang", Svg("<linearGradient xml:lang=\"en\"/>"), StatusUnclaimedAttribute},
    {"gradient with xml:space", Svg("<radialGradient xml:space=\"preserve\"/>"), StatusUnclaimedAttribute},
    {"gradient with another namespace", Svg("<linearGradient xmlns:foo=\"x\"/>"), StatusUnclaimedAttribute},
    {"spread method outside its table", Svg("<linearGradient spreadMethod=\"mirror\"/>"), StatusBadValue},
    {"x1 twice", Svg("<linearGradient x1=\"0\" x1=\"1\"/>"), StatusRepeatedAttribute},
    {"gradient ignores unknown names", Svg("<linearGradient fill=\"red\" bogus=\"1\"/>"), StatusSuccess},
    {"stop without offset", Svg("<stop stop-color=\"red\"/>"), StatusMissingAttribute},
    {"stop with xml:lang", Svg("<stop offset=\"0\" xml:lang=\"en\"/>"), StatusUnclaimedAttribute},
    {"pattern without height", Svg("<pattern width=\"5\"/>"), StatusMissingAttribute},
    {"pattern without height but with a reference", Svg("<pattern width=\"5\" xlink:href=\"#p\"/>"),
     StatusSuccess},
    {"pattern with an unknown xlink name", Svg("<pattern xlink:bogus=\"1\" width=\"1\" height=\"1\"/>"),
     StatusUnclaimedAttribute},
    {"image without height", Svg("<image width=\"1\" xlink:href=\"a.png\"/>"), StatusMissingAttribute},
    {"image without reference", Svg("<image width=\"1\" height=\"1\"/>"), StatusMissingAttribute},
    {"image href twice", Svg("<image width=\"1\" height=\"1\" xlink:href=\"a\" xlink:href=\"b\"/>"),
     StatusRepeatedAttribute},
    {"image id twice", Svg("<image width=\"1\" height=\"1\" xlink:href=\"a\" id=\"a\" Id=\"b\"/>"),
     StatusRepeatedAttribute},
    {"image ignores adobe attributes", Svg("<image width=\"1\" height=\"1\" xlink:href=\"a\" "
                                           "a:adobe-blending-mode=\"x\" a:adobe-opacity-share=\"y\"/>"),
     StatusSuccess},
    {"image missing attribute wins over a bad one",
     Svg("<image width=\"1\" xlink:href=\"a\" preserveAspectRatio=\"bogus\"/>"), StatusMissingAttribute},
    {"text x with two numbers", Svg("<text x=\"10 20\">a</text>"), StatusUnclaimedAttribute},
    {"tspan x with two numbers", Svg("<text><tspan x=\"10 20\">a</tspan></text>"), StatusSuccess},
    {"tspan with a bad unit in a list", Svg("<text><tspan dx=\"1 2qq\">a</tspan></text>"), StatusUnclaimedAttribute},
    {"gradient with an unknown xlink name", Svg("<linearGradient xlink:bogus=\"1\"/>"), StatusUnclaimedAttribute},
    {"tref without reference", Svg("<text><tref x=\"1\"/></text>"), StatusMissingAttribute},
    {"textPath without reference", Svg("<text><textPath>a</textPath></text>"), StatusMissingAttribute},
    {"rotate with a word", Svg("<text rotate=\"10 x 20\">a</text>"), StatusBadValue},
    {"glyphRef with an exponent", Svg("<glyphRef x=\"1e3\"/>"), StatusBadValue},
    {"glyphRef with a fill", Svg("<glyphRef fill=\"red\"/>"), StatusUnclaimedAttribute},
    {"glyphRef with a font size", Svg("<glyphRef font-size=\"12\"/>"), StatusSuccess},
    {"altGlyphDef with xml:lang", Svg("<altGlyphDef xml:lang=\"en\"/>"), StatusUnclaimedAttribute},
    {"altGlyphItem ignores unknown names", Svg("<altGlyphDef><altGlyphItem bogus=\"1\"/></altGlyphDef>"),
     StatusSuccess},
    {"lengthAdjust outside its table", Svg("<text lengthAdjust=\"squash\">a</text>"), StatusBadValue},
    {"text ignores enable-background any number of times",
     Svg("<text enable-background=\"a\" enable-background=\"b\">a</text>"), StatusSuccess},
};
// The labels become test names, and googletest requires those to be unique within a suite, so a
// new row needs a label of its own.
INSTANTIATE_TEST_SUITE_P(PaintAndText, PaintTextStatus, testing::ValuesIn(kCases),
                         svgflt_test::NamedBy<&StatusCase::what>());

// An omitted focus follows the centre. With cx="30%" alone, fx becomes 30% while fy stays at 0.5,
// because cy was not given. In the third gradient fx="10" stands before cx="30%", which proves
// that the later centre does not overwrite a focus already read.
TEST(GradientReaders, KeepDefaultsAndFollowTheCentreWithTheFocus) {
    ParsedDocument doc(Svg("<radialGradient/><radialGradient cx=\"30%\"/><radialGradient fx=\"10\" cx=\"30%\"/>"
                           "<linearGradient gradientTransform=\"rotate(9)\" spreadMethod=\"Reflect\" "
                           "xlink:href=\"#base\" gradientUnits=\"userSpaceOnUse\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const RadialGradientRecord* plain = doc.record<RadialGradientRecord>(1);
    // The defaults differ in form: the centre is the bare fraction 0.5 with no unit, while the
    // radius is 50 with the percent flag set. Code that uses them has to look at the flag before
    // scaling.
    EXPECT_DOUBLE_EQ(plain->cx.value, 0.5);
    EXPECT_EQ(plain->cx.unit, kUnitNone);
    EXPECT_DOUBLE_EQ(plain->r.value, 50);
    EXPECT_EQ(plain->r.isPercent, 1u);
    EXPECT_EQ(plain->gradientUnits, 1u);
    const RadialGradientRecord* followed = doc.record<RadialGradientRecord>(2);
    EXPECT_DOUBLE_EQ(followed->fx.value, 30);
    EXPECT_EQ(followed->fx.isPercent, 1u);
    EXPECT_DOUBLE_EQ(followed->fy.value, 0.5);
    const RadialGradientRecord* own = doc.record<RadialGradientRecord>(3);
    EXPECT_DOUBLE_EQ(own->fx.value, 10);
    EXPECT_EQ(own->fx.isPercent, 0u);
    const LinearGradientRecord* linear = doc.record<LinearGradientRecord>(4);
    EXPECT_DOUBLE_EQ(linear->x2.value, 100);
    EXPECT_EQ(linear->x2.isPercent, 1u);
    // "Reflect" with a capital still matches its table entry, so these keywords are compared
    // without regard to case.
    EXPECT_EQ(linear->spreadMethod, 1u);
    // Here userSpaceOnUse is 0 and the default seen on the plain gradient is 1, so a zeroed record
    // would not carry the default.
    EXPECT_EQ(linear->gradientUnits, 0u);
    EXPECT_STREQ(linear->referencedId, "base");
    ASSERT_NE(linear->gradientTransform, nullptr);
}

TEST(GradientReaders, ColourGroupOnlyUnderVersion11) {
    ParsedDocument v11(Svg("<linearGradient color=\"red\" color=\"blue\"/>"));
    EXPECT_EQ(v11.status, StatusRepeatedAttribute);
    ParsedDocument v10(Svg("<linearGradient color=\"red\" color=\"blue\"/>", "version=\"1.0\""));
    EXPECT_EQ(v10.status, StatusSuccess);
}

// An offset of 1.5 lies beyond the end of the gradient but is stored unclamped, so whoever uses
// the record has to deal with values outside 0 to 1. The stop is in slot 2 because its gradient
// takes slot 1.
TEST(StopReader, KeepsTheOffsetAsWrittenAndItsStopColour) {
    ParsedDocument doc(Svg("<linearGradient><stop offset=\"1.5\" stop-color=\"red\"/></linearGradient>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const StopRecord* stop = doc.record<StopRecord>(2);
    EXPECT_DOUBLE_EQ(stop->offset.value, 1.5);
    EXPECT_EQ(stop->properties.stopColor.kind, kStopColor);
}

TEST(PatternReader, StoresItsBox) {
    ParsedDocument doc(Svg("<pattern x=\"1\" width=\"5\" height=\"6\" patternUnits=\"objectBoundingBox\" "
                           "viewBox=\"0 0 1 1\" patternTransform=\"skewX(3)\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const PatternRecord* pattern = doc.record<PatternRecord>(1);
    EXPECT_DOUBLE_EQ(pattern->width.value, 5);
    // y is absent from the document, so this checks its default, which is a percentage, unlike the
    // plain numbers given for the other lengths.
    EXPECT_EQ(pattern->y.isPercent, 1u);
    EXPECT_EQ(pattern->patternUnits, 1u);
    EXPECT_DOUBLE_EQ(pattern->viewBox.width, 1);
    ASSERT_NE(pattern->patternTransform, nullptr);
}

// An image ends up with either decoded bytes or a reference text, and the other pointer stays
// null. The first image takes the data: path and the second the link path.
TEST(ImageReader, DecodesDataAndKeepsReferences) {
    ParsedDocument doc(Svg("<image id=\"pic\" width=\"1\" height=\"1\" xml:lang=\"ja\" "
                           "xlink:href=\"data:image/png;base64,iVBORw0K\"/>"
                           "<image width=\"1\" height=\"1\" xlink:href=\"a.png;x\" fill=\"red\" fill=\"red\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const ImageRecord* embedded = doc.record<ImageRecord>(1);
    ASSERT_NE(embedded->embeddedData, nullptr);
    EXPECT_EQ(embedded->referenceText, nullptr);
    // Eight base64 characters without padding decode to 8 / 4 * 3 = 6 bytes: the four compared
    // below, then a carriage return and a line feed. The size must be checked before those four
    // bytes are read, since the data is not a terminated string.
    ASSERT_EQ(embedded->embeddedSize, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(embedded->embeddedData), 4), "\x89PNG");
    EXPECT_STREQ(embedded->idText, "pic");
    EXPECT_EQ(embedded->xmlLang, 3u);
    const ImageRecord* linked = doc.record<ImageRecord>(2);
    // The reference is cut at the semicolon, so "a.png;x" is kept as "a.png".
    EXPECT_STREQ(linked->referenceText, "a.png");
    EXPECT_EQ(linked->embeddedData, nullptr);
    // The repeated fill neither fails the parse nor sets a colour, which shows that the image
    // reader passes over fill.
    EXPECT_NE(linked->properties.fill.kind, kPaintColor);
}

// Drops units and flags so that a list can be compared in one expression. A null pointer is fine
// when count is 0, because the loop then reads nothing.
std::vector<double> Values(const LengthValue* entries, uint32_t count) {
    std::vector<double> values;
    for (uint32_t i = 0; i < count; ++i) values.push_back(entries[i].value);
    return values;
}

// Calls the list readers without a document. Entries read before a bad token remain in the array
// and are counted, so "1 2qq 3" gives an error status together with the list {1}. The row of
// sixteen numbers makes the array grow.
TEST(TextLists, ReadTokensGrowAndKeepWhatCameBeforeAnError) {
    struct Case {
        const char* text;
        int32_t status;
        std::vector<double> values;
    };
    const Case lengths[] = {
        {"1,2 3", StatusSuccess, {1, 2, 3}},
        {"5px,,6", StatusSuccess, {5, 6}},
        {"", StatusSuccess, {}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", StatusSuccess,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"1 2qq 3", StatusUnclaimedAttribute, {1}},
    };
    for (const Case& c : lengths) {
        LengthValue* entries = nullptr;
        // Starts at a value that no row expects, so the row with empty text passes only if the
        // reader itself writes 0.
        uint32_t count = 99;
        EXPECT_EQ(ReadTextLengthList(c.text, &entries, &count), c.status) << c.text;
        EXPECT_EQ(Values(entries, count), c.values) << c.text;
        // The caller owns the array after a failure too, since the entries before the bad token
        // are still handed over.
        BASALT_FREE(entries);
    }
    double* rotate = nullptr;
    uint32_t count = 0;
    // A bad token in a number list answers StatusBadValue, whereas a bad length in the rows above
    // answers StatusUnclaimedAttribute.
    EXPECT_EQ(ReadTextNumberList("10 x 20", &rotate, &count), StatusBadValue);
    ASSERT_EQ(count, 1u);
    EXPECT_DOUBLE_EQ(rotate[0], 10);
    BASALT_FREE(rotate);
}

// The content of a text is a flat markup string: each run of characters is wrapped in STRING and
// each child in its upper-case tag, with the child's own content nested inside. Blanks next to a
// child survive, as in "Hello " and " world".
TEST(TextReaders, StoreContentMarkupAndPositions) {
    ParsedDocument doc(Svg("<text x=\"5\" dx=\"1 2\" rotate=\"30\">Hello <tspan x=\"1 2\" dy=\"3\">big</tspan> "
                           "world<tref xlink:href=\"#t\"/></text>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const TextRecord* text = doc.record<TextRecord>(1);
    ASSERT_NE(text->content, nullptr);
    // The reader keeps the empty character data before the end tag too.
    EXPECT_STREQ(text->content, "<STRING>Hello </STRING><TSPAN><STRING>big</STRING></TSPAN><STRING> world</STRING>"
                                "<TREF></TREF><STRING></STRING>");
    // The stored size includes the terminating zero.
    EXPECT_EQ(text->contentSize, std::strlen(text->content) + 1);
    EXPECT_EQ(text->x.specified, 1u);
    EXPECT_EQ(text->y.specified, 0u);
    EXPECT_EQ(Values(text->dx, text->dxCount), (std::vector<double>{1, 2}));
    // An absent list is not empty: it holds one default entry of 0. The specified flag tells such
    // an entry from a written one, as the checks on the tspan's x and y show.
    EXPECT_EQ(Values(text->dy, text->dyCount), (std::vector<double>{0}));
    ASSERT_EQ(text->rotateCount, 1u);
    EXPECT_DOUBLE_EQ(text->rotate[0], 30);
    const TspanRecord* tspan = doc.record<TspanRecord>(2);
    EXPECT_STREQ(tspan->content, "<STRING>big</STRING>");
    EXPECT_EQ(Values(tspan->positions.x, tspan->positions.xCount), (std::vector<double>{1, 2}));
    EXPECT_EQ(tspan->positions.x[0].specified, 1u);
    EXPECT_EQ(tspan->positions.y[0].specified, 0u);
    EXPECT_EQ(Values(tspan->positions.dy, tspan->positions.dyCount), (std::vector<double>{3}));
    EXPECT_STREQ(doc.record<TrefRecord>(3)->referencedId, "t");
}

// The word in rotate would answer StatusBadValue under 1.1, so success here proves that the
// attribute is not parsed under 1.0. dx likewise keeps its single default entry and not the two
// written numbers.
TEST(TextReaders, PositionListsOfTextBelongToVersion11) {
    ParsedDocument doc(Svg("<text dx=\"1 2\" rotate=\"bogus\">a</text>", "version=\"1.0\""));
    ASSERT_EQ(doc.status, StatusSuccess);
    const TextRecord* text = doc.record<TextRecord>(1);
    EXPECT_EQ(Values(text->dx, text->dxCount), (std::vector<double>{0}));
    EXPECT_EQ(text->dx[0].unit, kUnitNone);
}

// The switch is slot 1 and the texts are 2 and 3. The first text has no transform and receives the
// scale of the switch.
TEST(TextReaders, TextInASwitchTakesItsTransformUntilItHasItsOwn) {
    ParsedDocument doc(Svg("<switch transform=\"scale(2)\"><text>a</text><text transform=\"rotate(4)\">b</text>"
                           "</switch>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const TextRecord* inherited = doc.record<TextRecord>(2);
    ASSERT_NE(inherited->transform, nullptr);
    EXPECT_EQ(inherited->transform->kind, kTransformScale);
    const TextRecord* own = doc.record<TextRecord>(3);
    ASSERT_NE(own->transform, nullptr);
    EXPECT_EQ(own->transform->kind, kTransformRotate);
    // A null next shows that the text's own rotate replaced the inherited scale and was not
    // appended to it.
    EXPECT_EQ(own->transform->next, nullptr);
}

// References lose their leading # and the glyphRef name loses its surrounding blanks. On the
// glyphRef element x is a bare number, which may have a sign and a fraction but no exponent, while
// dx is a length with a unit.
TEST(TextReaders, TextPathAltGlyphAndGlyphRefKeepTheirValues) {
    ParsedDocument doc(Svg("<text><textPath xlink:href=\"#p\" startOffset=\"10%\" method=\"Stretch\">on a path"
                           "</textPath><altGlyph glyphRef=\" g1 \" format=\"svg\" xlink:href=\"#a\">x</altGlyph>"
                           "</text><glyphRef x=\"-1.5\" dx=\"2mm\" glyphRef=\"g\"/>"));
    ASSERT_EQ(doc.status, StatusSuccess);
    const TextPathRecord* path = doc.record<TextPathRecord>(2);
    EXPECT_STREQ(path->referencedId, "p");
    EXPECT_EQ(path->method, 1u);
    EXPECT_EQ(path->startOffset.isPercent, 1u);
    EXPECT_STREQ(path->content, "<STRING>on a path</STRING>");
    const AltGlyphRecord* alt = doc.record<AltGlyphRecord>(3);
    EXPECT_STREQ(alt->glyphRef, "g1");
    EXPECT_STREQ(alt->referencedId, "a");
    const GlyphRefRecord* glyph = doc.record<GlyphRefRecord>(4);
    EXPECT_DOUBLE_EQ(glyph->x, -1.5);
    EXPECT_EQ(glyph->dx.unit, kUnitMillimetre);
}

}  // namespace
