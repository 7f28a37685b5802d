// Text runs: placement, fonts, anchors, runs of tspans and trefs, and the
// per-character mode.
#include "builder_fixture.h"

#include "model/payloads.h"

#include <gtest/gtest.h>

namespace {

// Each test converts a fragment and checks the text objects it yields, in document order: their
// characters, position, font fields and flags. Texts does the conversion, expects status 1 and
// filters the objects; its optional edit receives the ParseContext, so that a test can alter
// parsed elements. SVG's y axis points down and the drawing's points up, so expected y values are
// negated. Advances are tested only by lower bounds, as they depend on the font.
std::vector<DrawnObject> Texts(const std::string& inner, const std::function<void(ParseContext*)>& edit = nullptr) {
    ConvertedDocument doc(Svg(inner), HostRecordPair{nullptr, nullptr}, edit);
    EXPECT_EQ(doc.status, 1) << inner;
    std::vector<DrawnObject> texts;
    // Other kinds of object are left out, so the counts in the tests are counts of text runs.
    for (const DrawnObject& o : doc.objects)
        if (o.kind == TextObjectKind) texts.push_back(o);
    return texts;
}

TEST(Text, OneWordIsOneObjectAtItsPosition) {
    const auto texts = Texts("<text x='10' y='20'>Hello</text>");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"Hello");
    EXPECT_NEAR(texts[0].points[0].x, 10, 1e-9);
    EXPECT_NEAR(texts[0].points[0].y, -20, 1e-9);
    EXPECT_EQ(texts[0].face, u"Arial");
    EXPECT_EQ(texts[0].textFlags & TRACERY_TEXT_VALIGN_MASK, 8u);  // on the baseline
}

TEST(Text, FontPropertiesReachTheLogicalFont) {
    struct FontCase {
        const char* attributes;
        const char16_t* face;
        int32_t escapement;
        int32_t weight;
        uint32_t anchor;
    };
    // A family list yields its first name with the quotes removed, while the generic sans-serif
    // loses its hyphen. Escapement is in tenths of a degree, counter-clockwise: a clockwise
    // quarter turn is 270 degrees, so 2700, whether it comes from writing-mode or rotate. Weight
    // stays 0 unless the document sets one.
    const FontCase cases[] = {
        {"font-family='sans-serif'", u"sansserif", 0, 0, 0},
        {"font-family=\"'Liberation Serif', serif\" font-weight='bold'", u"Liberation Serif", 0, 700, 0},
        {"writing-mode='tb'", u"Arial", 2700, 0, 0},
        {"text-anchor='middle'", u"Arial", 0, 0, 2},
        {"text-anchor='end'", u"Arial", 0, 0, 1},
        {"rotate='90'", u"Arial", 2700, 0, 0},
    };
    for (const FontCase& c : cases) {
        const auto texts = Texts(std::string("<text x='1' y='1' ") + c.attributes + ">ab</text>");
        // Two characters must stay one object, even with a single rotate value.
        ASSERT_EQ(texts.size(), 1u) << c.attributes;
        EXPECT_EQ(texts[0].face, c.face) << c.attributes;
        EXPECT_EQ(texts[0].escapement, c.escapement) << c.attributes;
        EXPECT_EQ(texts[0].weight, c.weight) << c.attributes;
        EXPECT_EQ(texts[0].textFlags & TRACERY_TEXT_ANCHOR_MASK, c.anchor) << c.attributes;
    }
}

TEST(Text, TspanFollowsThePenUnlessPlaced) {
    const auto texts = Texts("<text x='10' y='20' font-size='20'>Hello <tspan fill='red'>world</tspan>"
                             "<tspan x='5' y='50'>there</tspan></text>");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].text, u"world");
    // Starting at 10, the six characters of "Hello " must advance the pen by more than 20, a bound
    // loose enough not to hang on exact glyph widths.
    EXPECT_GT(texts[1].points[0].x, 10 + 20);  // after "Hello " at 20 px
    EXPECT_NEAR(texts[1].points[0].y, -20, 1e-9);
    EXPECT_EQ(texts[1].brushColor, 0x0000FFu);
    // A tspan with its own x and y ignores where the previous run ended.
    EXPECT_NEAR(texts[2].points[0].x, 5, 1e-9);
    EXPECT_NEAR(texts[2].points[0].y, -50, 1e-9);
}

TEST(Text, ReferencesAreDecodedAndTrefsTakeTheNamedText) {
    const auto texts = Texts("<defs><text id='t'>named</text></defs>"
                             "<text x='1' y='1'>a&amp;b&#x41;&#66;</text><text x='1' y='9'><tref xlink:href='#t'/></text>");
    ASSERT_EQ(texts.size(), 2u);  // the named text in defs is not drawn
    // The first numeric reference is hexadecimal, 0x41 for A, and the second decimal, 66 for B.
    EXPECT_EQ(texts[0].text, u"a&bAB");
    EXPECT_EQ(texts[1].text, u"named");
}

TEST(Text, PerCharacterModeSplitsByCharacters) {
    const auto texts = Texts("<text x='0' y='10' dx='1 2 3'>aé€</text>");
    // The three characters take one, two and three bytes in UTF-8; splitting by bytes would give
    // six pieces.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, u"a");
    EXPECT_EQ(texts[1].text, u"é");
    EXPECT_EQ(texts[2].text, u"€");
    EXPECT_NEAR(texts[0].points[0].x, 1, 1e-9);
    // The second character starts at 1, plus the advance of the first, plus its own dx of 2, so it
    // lies beyond 3.
    EXPECT_GT(texts[1].points[0].x, texts[0].points[0].x + 2);
}

TEST(Text, RunsForMissingElementsAreSkipped) {
    // Markup that names more tspans and trefs than the document holds.
    const auto texts = Texts("<text x='0' y='10'>a<tspan>b</tspan></text>", [](ParseContext* context) {
        for (int32_t i = 0; i < context->elementCount; ++i) {
            // PayloadAs gives null for elements that are not text, and those are left alone.
            if (auto* text = PayloadAs<TextRecord>(&context->elements[i])) {
                // The document has one tspan, but this markup names two and a tref besides.
                const char markup[] =
                    "<STRING>a</STRING><TSPAN><STRING>b</STRING></TSPAN><TSPAN><STRING>c</STRING></TSPAN><TREF></TREF>";
                StoreOwnedText(&text->content, markup);
                // sizeof counts the closing zero byte, so the stored size includes it.
                text->contentSize = sizeof(markup);
            }
        }
    });
    // Only "a" and "b" have elements behind them; "c" and the tref yield no object.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, u"b");
}

TEST(Text, TransformsPlaceScaleAndTurnTheRun) {
    const auto texts = Texts("<g transform='translate(10 10)'><text x='1' y='2' font-size='10' "
                             "transform='rotate(-90) scale(2)'>x</text></g>");
    ASSERT_EQ(texts.size(), 1u);
    // (1,2) scaled to (2,4), turned by -90 on screen to (4,-2), moved to (14,8).
    EXPECT_NEAR(texts[0].points[0].x, 14, 1e-5);
    EXPECT_NEAR(texts[0].points[0].y, -8, 1e-5);
    // The scale of 2 doubles the font size of 10.
    EXPECT_NEAR(texts[0].height, 20, 1e-9);
    // A negative SVG angle turns counter-clockwise, so -90 becomes +900 tenths, where rotate='90'
    // gives 2700.
    EXPECT_EQ(texts[0].escapement, 900);
}

}  // namespace

namespace {

TEST(Text, WhitespaceFromReferencesFollowsTheDefaultRule) {
    const auto texts = Texts("<text x='1' y='1'>&#x9;&#xA;&#xD;&#x20;Te&#x9;&#x9;xt</text>"
                             "<text x='1' y='9' xml:space='preserve'>a&#x9;b</text>");
    ASSERT_EQ(texts.size(), 2u);
    // The four whitespace characters before "Te" vanish, and the two tabs inside the word collapse
    // into one space.
    EXPECT_EQ(texts[0].text, u"Te xt");
    // Under preserve the tab still becomes a space, but it is kept.
    EXPECT_EQ(texts[1].text, u"a b");
}

TEST(Text, SpacesBetweenRunsMoveThePen) {
    const auto apart = Texts("<text x='0' y='10' font-size='20'><tspan>a</tspan> <tspan>b</tspan></text>");
    const auto close = Texts("<text x='0' y='10' font-size='20'><tspan>a</tspan><tspan>b</tspan></text>");
    ASSERT_EQ(apart.size(), 2u);
    ASSERT_EQ(close.size(), 2u);
    // The two inputs differ only in the space between the tspans. It makes no object of its own,
    // yet must push "b" more than 3 units to the right at size 20.
    EXPECT_GT(apart[1].points[0].x, close[1].points[0].x + 3);
}

}  // namespace
