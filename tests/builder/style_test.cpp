// Pens and brushes: paint, stroke properties, opacity and gradients.
#include "builder_fixture.h"

#include <gtest/gtest.h>

namespace {

// Each test wraps an SVG fragment with Svg, converts it through ConvertedDocument and compares the
// pen and brush fields of the resulting objects with fixed values. Fragments that draw one object
// go through Only, which also checks the status and the object count; the others keep the whole
// document and index its objects. Colours are compared with red in the low byte and blue in the
// high one, so red is 0x0000FF and blue is 0xFF0000. Pen styles are masked before comparison,
// because line style and cap share one field.
DrawnObject Only(const std::string& inner) {
    ConvertedDocument doc(Svg(inner));
    EXPECT_EQ(doc.status, 1) << inner;
    EXPECT_EQ(doc.objects.size(), 1u) << inner;
    // The count check above does not stop the test, so an empty result must not be indexed; the
    // caller then compares a default object and reports its own mismatches too.
    return doc.objects.empty() ? DrawnObject{} : doc.objects[0];
}

TEST(Style, DefaultsAreBlackFillAndNoOutline) {
    const DrawnObject o = Only("<rect width='5' height='5'/>");
    EXPECT_EQ(o.brushSize, TRACERY_BRUSH_PLAIN_SIZE);
    EXPECT_EQ(o.brushStyle, TRACERY_BRUSH_SOLID);
    EXPECT_EQ(o.brushColor, 0u);
    EXPECT_EQ(o.penStyle & TRACERY_PEN_STYLE_MASK, TRACERY_PEN_NULL);
}

TEST(Style, InheritsFillAndStrokeThroughGroups) {
    ConvertedDocument doc(Svg("<g fill='#00ff00' stroke='blue'><g><rect width='5' height='5'/></g></g>"));
    // The count has to stop the test on failure, since the lines after it index the list.
    ASSERT_EQ(doc.objects.size(), 1u);
    EXPECT_EQ(doc.objects[0].brushColor, 0x00FF00u);
    // Blue tells the byte order apart, which the pure green fill cannot: 0x00FF00 reads the same
    // both ways.
    EXPECT_EQ(doc.objects[0].penColor, 0xFF0000u);
    EXPECT_EQ(doc.objects[0].penStyle & TRACERY_PEN_STYLE_MASK, TRACERY_PEN_SOLID);
}

TEST(Style, PenWidthsAndStyles) {
    struct PenCase {
        const char* attributes;
        int32_t width;
        uint32_t style;
    };
    // Widths come out as whole numbers of at least 1: 0.4 gives 1 and 2.5 gives 3. A stroke of
    // width 0 also stores 1, so only the null style shows that nothing is drawn. For dashes the
    // lengths matter as well as their count: '5 2' is a dash and '2 2' a dot, but '1 2' falls back
    // to solid, while four lengths give dash-dot.
    const PenCase cases[] = {
        {"stroke-width='0.4'", 1, TRACERY_PEN_SOLID},
        {"stroke-width='2.5'", 3, TRACERY_PEN_SOLID},
        {"stroke-width='0'", 1, TRACERY_PEN_NULL},  // no width draws no outline
        {"stroke-dasharray='5 2'", 1, TRACERY_PEN_DASH},
        {"stroke-dasharray='2 2'", 1, TRACERY_PEN_DOT},
        {"stroke-dasharray='1 2'", 1, TRACERY_PEN_SOLID},
        {"stroke-dasharray='1 2 3 4'", 1, TRACERY_PEN_DASHDOT},
        {"stroke-opacity='0.2'", 1, TRACERY_PEN_NULL},
    };
    for (const PenCase& c : cases) {
        // The red stroke is part of every case because a shape without a stroke gets a null pen,
        // which would hide the style under test.
        const DrawnObject o = Only(std::string("<rect width='5' height='5' stroke='red' ") + c.attributes + "/>");
        EXPECT_EQ(o.penWidth, c.width) << c.attributes;
        EXPECT_EQ(o.penStyle & TRACERY_PEN_STYLE_MASK, c.style) << c.attributes;
    }
    // The cap sits in other bits of penStyle than the line style, hence the second mask.
    EXPECT_EQ(Only("<line x2='5' stroke='red' stroke-linecap='butt'/>").penStyle & TRACERY_PEN_CAP_MASK,
              TRACERY_PEN_CAP_FLAT);
    EXPECT_EQ(Only("<line x2='5' stroke='red' stroke-linecap='square'/>").penStyle & TRACERY_PEN_CAP_MASK,
              TRACERY_PEN_CAP_SQUARE);
}

TEST(Style, HalfOpacityLightensRectsIntoABlend) {
    // Opacity has to work both as a style property and as a plain attribute, with the same result.
    for (const char* opacity : {"style='opacity:0.5'", "opacity='0.5'"}) {
        const DrawnObject rect = Only(std::string("<rect width='5' height='5' fill='red' ") + opacity + "/>");
        EXPECT_EQ(rect.brushSize, TRACERY_BRUSH_BLEND_SIZE) << opacity;
        EXPECT_EQ(rect.brushColor, 0xFFFFFFu) << opacity;
        // Half of red over white: red stays 255, while green and blue become 255 x 0.5 = 127.5,
        // stored as 127 (0x7F). White is the first colour of the blend and this lightened red the
        // second.
        EXPECT_EQ(rect.brushSecond, 0x7F7FFFu) << opacity;
        EXPECT_EQ(rect.brushPattern, 29u) << opacity;
    }
    // The same opacity on a path makes no blend: the brush stays plain and the red keeps its full
    // strength.
    const DrawnObject path = Only("<path d='M0 0 L5 0 L5 5 Z' fill='red' style='opacity:0.5'/>");
    EXPECT_EQ(path.brushSize, TRACERY_BRUSH_PLAIN_SIZE);
    EXPECT_EQ(path.brushColor, 0x0000FFu);
    // A nearly transparent fill is dropped altogether, much as a stroke opacity of 0.2 leaves a
    // null pen.
    EXPECT_EQ(Only("<rect width='5' height='5' fill='red' fill-opacity='0.1'/>").brushStyle, TRACERY_BRUSH_NULL);
}

TEST(Style, GradientsBecomeTwoColourBlends) {
    struct GradientCase {
        const char* gradient;
        const char* shape;
        uint32_t pattern;
        uint32_t first, second;
    };
    const char* stops = "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";
    // For the linear cases the pattern follows the direction of the vector: left to right gives 0,
    // bottom to top 3, and corner to corner downwards 4. A radial gradient with its default centre
    // on a rect gives 30, and one centred at 0.1, 0.1 gives 29. The colours do not depend on
    // direction here: the stop at offset 0 is first and the stop at 1 second in each case.
    const GradientCase cases[] = {
        {"<linearGradient id='g' x1='0%' y1='0%' x2='100%' y2='0%'>%s</linearGradient>", "path", 0, 0xFF, 0xFF0000},
        {"<linearGradient id='g' x1='0' y1='1' x2='0' y2='0'>%s</linearGradient>", "path", 3, 0xFF, 0xFF0000},
        {"<linearGradient id='g' x1='0' y1='0' x2='1' y2='1'>%s</linearGradient>", "path", 4, 0xFF, 0xFF0000},
        {"<radialGradient id='g'>%s</radialGradient>", "rect", 30, 0xFF, 0xFF0000},
        {"<radialGradient id='g' fx='0.9' fy='0.1'>%s</radialGradient>", "path", 6, 0xFF, 0xFF0000},
        // Stops borrowed from a linear gradient keep the radial's centre.
        {"<linearGradient id='l'>%s</linearGradient><radialGradient id='g' xlink:href='#l'/>", "rect", 30, 0xFF,
         0xFF0000},
        {"<linearGradient id='l'>%s</linearGradient><radialGradient id='g' xlink:href='#l' cx='0.1' cy='0.1'/>",
         "rect", 29, 0xFF, 0xFF0000},
    };
    for (const GradientCase& c : cases) {
        std::string gradient = c.gradient;
        // Each template needs its %s: without one, find returns npos and replace throws.
        gradient.replace(gradient.find("%s"), 2, stops);
        // The text is compared through std::string, since comparing two char pointers would
        // compare addresses.
        const std::string shape = std::string(c.shape) == "rect" ? "<rect width='5' height='5' fill='url(#g)'/>"
                                                                 : "<path d='M0 0 L5 0 L5 5 Z' fill='url(#g)'/>";
        const DrawnObject o = Only("<defs>" + gradient + "</defs>" + shape);
        EXPECT_EQ(o.brushSize, TRACERY_BRUSH_BLEND_SIZE) << c.gradient;
        EXPECT_EQ(o.brushPattern, c.pattern) << c.gradient;
        EXPECT_EQ(o.brushColor, c.first) << c.gradient;
        EXPECT_EQ(o.brushSecond, c.second) << c.gradient;
    }
}

TEST(Style, AGradientStrokeTakesTheColourBetweenItsStops) {
    const DrawnObject o = Only(
        "<defs><linearGradient id='g'><stop offset='0' stop-color='white'/><stop offset='1' stop-color='blue'/>"
        "</linearGradient></defs><rect width='5' height='5' fill='url(#g)' stroke='url(#g)'/>");
    // A pen holds one colour, so the stops are averaged: white and blue give red and green of
    // 127.5, stored here as 128 (0x80), and blue stays 255. The half-opacity blend stores its
    // 127.5 as 0x7F, so the two roundings differ.
    EXPECT_EQ(o.penColor, 0xFF8080u);
    EXPECT_EQ(o.penStyle & TRACERY_PEN_STYLE_MASK, TRACERY_PEN_SOLID);
    // The fill keeps both stops.
    EXPECT_EQ(o.brushSize, TRACERY_BRUSH_BLEND_SIZE);
    EXPECT_EQ(o.brushColor, 0xFFFFFFu);
    EXPECT_EQ(o.brushSecond, 0xFF0000u);
}

TEST(Style, GradientReferencesFollowHrefOnceEach) {
    const char* stops = "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>";
    // b names a, which holds the stops.
    const DrawnObject linked = Only(std::string("<defs><linearGradient id='a'>") + stops +
                                    "</linearGradient><linearGradient id='b' xlink:href='#a'/></defs>"
                                    "<rect width='5' height='5' fill='url(#b)'/>");
    // Gradient b has no stops of its own, so a blend here proves that the link to a was followed.
    EXPECT_EQ(linked.brushSize, TRACERY_BRUSH_BLEND_SIZE);
    // A chain that comes back to itself ends, and fills black.
    const DrawnObject looped = Only(
        "<defs><linearGradient id='a' xlink:href='#b'/><linearGradient id='b' xlink:href='#a'/></defs>"
        "<rect width='5' height='5' fill='url(#a)'/>");
    EXPECT_EQ(looped.brushSize, TRACERY_BRUSH_PLAIN_SIZE);
    // Neither gradient in the loop has stops, so there is no colour to take from them.
    EXPECT_EQ(looped.brushColor, 0u);
    // One stop is not enough for a blend.
    const DrawnObject single = Only(
        "<defs><linearGradient id='a'><stop offset='0' stop-color='red'/></linearGradient></defs>"
        "<rect width='5' height='5' fill='url(#a)'/>");
    EXPECT_EQ(single.brushSize, TRACERY_BRUSH_PLAIN_SIZE);
    // The lone red stop is not used as a flat colour either; the fill is black, as for a gradient
    // without stops.
    EXPECT_EQ(single.brushColor, 0u);
}

TEST(Style, HiddenAndUndisplayedElementsAreMarked) {
    ConvertedDocument doc(Svg("<rect width='5' height='5' visibility='hidden'/>"
                              "<g display='none'><rect width='5' height='5'/></g>"
                              "<rect width='5' height='5'/>"));
    // Hidden elements still produce objects, in document order, so the visible rect is the third
    // and not the first.
    ASSERT_EQ(doc.objects.size(), 3u);
    EXPECT_EQ(doc.objects[0].flags, TRACERY_FLAG_HIDDEN);
    EXPECT_EQ(doc.objects[0].brushStyle, TRACERY_BRUSH_NULL);
    // The display setting stands on the group, and its child carries the flag.
    EXPECT_EQ(doc.objects[1].flags, TRACERY_FLAG_HIDDEN);
    EXPECT_EQ(doc.objects[2].flags, 0u);
}

}  // namespace
