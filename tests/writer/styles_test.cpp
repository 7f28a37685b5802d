/*
 * Checks how pens, brushes, fonts and alignment flags become SVG attributes. Pens, brushes and
 * fonts go through two stages: a conversion to a style value, then a writer that puts this value
 * into a buffer. The helpers StrokeText, FillText and FontText run both stages and return the
 * text, so the tables can compare input with output directly. Attributes that would say nothing
 * are expected to be absent, not written with a default.
 */
#include "writer/styles.h"

#include "drawing_fixture.h"
#include "test_support.h"
#include "writer_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace svgflt_writer;
using writer_test::ScopedBuffer;

// Builds the plain form of a brush. The size field has to be set with it: a brush left all zero is
// written as fill none, as the table below shows.
VectorBrush MakeBrush(uint32_t style, uint32_t color, uint64_t hatch) {
    VectorBrush brush{};
    brush.plain.size = TRACERY_BRUSH_PLAIN_SIZE;
    brush.plain.style = style;
    brush.plain.color = color;
    brush.plain.hatch = hatch;
    return brush;
}

std::string StrokeText(const VectorPen& pen, double scale, double pixelsPerUnit = 1) {
    WriterContext context;
    context.scale = scale;
    context.pixelsPerUnit = pixelsPerUnit;
    StrokeStyle stroke = PenToStroke(context, pen);
    ScopedBuffer out;
    WriteStroke(out.buffer, stroke);
    return out.Text();
}

std::string FillText(const VectorBrush& brush, uint32_t fillMode = 0) {
    ScopedBuffer out;
    WriteFill(out.buffer, BrushToFill(brush, fillMode));
    return out.Text();
}

TEST(StyleWriter, PensBecomeStrokes) {
    struct Case {
        uint32_t style;
        int32_t width;
        double scale;
        const char* text;
    };
    // Widths are scaled and rounded to one decimal: 3 * 0.435 = 1.305 becomes 1.3. Width 1 stays 1
    // instead of shrinking to 0.435, and width 0 writes no stroke-width. A null pen drops its
    // width and cap as well, and the unknown style 7 is drawn as a solid line.
    const Case cases[] = {
        {TRACERY_PEN_SOLID, 1, 0.435, "stroke=\"#FF0000\" stroke-width=\"1\" "},
        {TRACERY_PEN_SOLID, 3, 0.435, "stroke=\"#FF0000\" stroke-width=\"1.3\" "},
        {TRACERY_PEN_SOLID, 0, 0.5, "stroke=\"#FF0000\" "},
        {TRACERY_PEN_DASH, 2, 1, "stroke=\"#FF0000\" stroke-width=\"2\" stroke-dasharray=\"5, 5\" "},
        {TRACERY_PEN_DOT, 2, 1, "stroke=\"#FF0000\" stroke-width=\"2\" stroke-dasharray=\"2, 2\" "},
        {TRACERY_PEN_DASHDOT, 1, 1, "stroke=\"#FF0000\" stroke-width=\"1\" stroke-dasharray=\"5, 3, 2, 3\" "},
        {TRACERY_PEN_DASHDOTDOT, 1, 1,
         "stroke=\"#FF0000\" stroke-width=\"1\" stroke-dasharray=\"5, 3, 2, 3, 2, 3\" "},
        {TRACERY_PEN_NULL | TRACERY_PEN_CAP_FLAT, 4, 1, "stroke=\"none\" "},
        {TRACERY_PEN_SOLID | TRACERY_PEN_CAP_SQUARE | TRACERY_PEN_JOIN_BEVEL, 2, 1,
         "stroke=\"#FF0000\" stroke-width=\"2\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\" "},
        {TRACERY_PEN_SOLID | TRACERY_PEN_CAP_FLAT | TRACERY_PEN_JOIN_MITER, 2, 1,
         "stroke=\"#FF0000\" stroke-width=\"2\" stroke-linecap=\"butt\" stroke-linejoin=\"miter\" "},
        {7, 2, 1, "stroke=\"#FF0000\" stroke-width=\"2\" "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrokeText(writer_test::SolidPen(0x0000FF, c.width, c.style), c.scale), c.text) << "style " << c.style;
}

TEST(StyleWriter, WideStrokesFollowTheDrawingUnit) {
    // Width 3 in a unit of 20 pixels at scale 0.435: 26.1 pixels, like the
    // coordinates; a hairline stays 1.
    EXPECT_EQ(StrokeText(writer_test::SolidPen(0, 3, 0), 0.435, 20), "stroke=\"#000000\" stroke-width=\"26.1\" ");
    EXPECT_EQ(StrokeText(writer_test::SolidPen(0, 1, 0), 0.435, 20), "stroke=\"#000000\" stroke-width=\"1\" ");
}

// WriteStroke changes the stroke it is given: afterwards width holds the 1.3 from the text and no
// longer 1.305. Code that reads the width after writing gets the rounded value.
TEST(StyleWriter, WrittenWidthReplacesTheStoredOne) {
    WriterContext context;
    context.scale = 0.435;
    StrokeStyle stroke = PenToStroke(context, writer_test::SolidPen(0, 3, 0));
    ScopedBuffer out;
    WriteStroke(out.buffer, stroke);
    EXPECT_DOUBLE_EQ(stroke.width, 1.3);
}

TEST(StyleWriter, BrushesBecomeFills) {
    struct Case {
        VectorBrush brush;
        uint32_t fillMode;
        const char* text;
    };
    // A hatched brush refers to a pattern by its id, so its own colour does not show in the fill.
    // Hatch 9 has no pattern and falls back to the plain colour. Nonzero is the default rule in
    // SVG, so only evenodd is written out.
    const Case cases[] = {
        {MakeBrush(TRACERY_BRUSH_SOLID, 0x0000FF, 0), 0, "fill=\"#FF0000\" "},
        {MakeBrush(TRACERY_BRUSH_NULL, 0x0000FF, 0), 0, "fill=\"none\" "},
        {MakeBrush(TRACERY_BRUSH_HATCHED, 0x0000FF, TRACERY_HATCH_CROSS), 0, "fill=\"url(#brushCross)\" "},
        {MakeBrush(TRACERY_BRUSH_HATCHED, 0, TRACERY_HATCH_HORIZONTAL), 0, "fill=\"url(#brushHorz)\" "},
        {MakeBrush(TRACERY_BRUSH_HATCHED, 0x00FF00, 9), 0, "fill=\"#00FF00\" "},
        {MakeBrush(TRACERY_BRUSH_SOLID, 0xFF0000, 0), TRACERY_FILL_EVENODD,
         "fill=\"#0000FF\" fill-rule=\"evenodd\" "},
        {MakeBrush(TRACERY_BRUSH_SOLID, 0xFF0000, 0), TRACERY_FILL_NONZERO, "fill=\"#0000FF\" "},
        {VectorBrush{}, 0, "fill=\"none\" "},
    };
    for (const Case& c : cases) EXPECT_EQ(FillText(c.brush, c.fillMode), c.text);

    VectorBrush blend{};
    blend.blend.size = TRACERY_BRUSH_BLEND_SIZE;
    blend.blend.form = 2;
    // A blend is written as its first colour alone; with red in the low byte, 0x00336699 becomes
    // #996633.
    blend.blend.firstColor = 0x00336699;
    EXPECT_EQ(FillText(blend), "fill=\"#996633\" ");
}

LogicalFont MakeFont(const char16_t* face, int32_t weight) {
    LogicalFont font{};
    font.weight = weight;
    font.charSet = 1;
    // Copies no terminator; the zeroed struct supplies it, so a face may have at most 31 units.
    std::memcpy(font.faceName, face, std::char_traits<char16_t>::length(face) * sizeof(char16_t));
    return font;
}

std::string FontText(const LogicalFont& logical, int32_t size, double x, double y) {
    FontStyle font = FontToStyle(logical);
    // The size is set on the style after the conversion, and 0 leaves font-size out. x and y serve
    // only as the centre of rotation.
    font.size = size;
    ScopedBuffer out;
    WriteFont(out.buffer, font, x, y);
    return out.Text();
}

TEST(StyleWriter, FontsBecomeFontAttributes) {
    EXPECT_EQ(FontText(MakeFont(u"Arial", 500), 12, 0, 0),
              "font-family=\"Arial\" font-size=\"12\" font-weight=\"500\" ");
    // 550 is not a full hundred and is left out, as is weight 0 in the next case.
    EXPECT_EQ(FontText(MakeFont(u"Arial", 550), 12, 0, 0), "font-family=\"Arial\" font-size=\"12\" ");
    EXPECT_EQ(FontText(MakeFont(u"Arial", 0), 0, 0, 0), "font-family=\"Arial\" ");

    LogicalFont styled = MakeFont(u"Liberation Serif", 700);
    styled.italic = 1;
    styled.underline = 1;
    // Escapement is in tenths of a degree and counts anticlockwise, while a positive SVG rotation
    // turns clockwise. So 2700 becomes 270 degrees and then -270.
    styled.escapement = 2700;
    EXPECT_EQ(FontText(styled, 20, 10.5, 30),
              "font-family=\"Liberation Serif\" font-size=\"20\" transform=\"rotate(-270,10.500000,30.000000)\" "
              "text-decoration=\"underline\" font-style=\"italic\" font-weight=\"700\" ");

    // Tenths of a degree are dropped toward zero.
    LogicalFont tilted = MakeFont(u"", 400);
    // -455 / 10 is cut to -45 and the sign flips to 45; rounding down would have given 46.
    tilted.escapement = -455;
    EXPECT_EQ(FontText(tilted, 0, 1, 2), "transform=\"rotate(45,1.000000,2.000000)\" font-weight=\"400\" ");
}

TEST(StyleWriter, FamilyNamesCannotBreakTheDocument) {
    // The name sits inside a quoted attribute, so a bare quote would end it and a bare < or &
    // would make the XML malformed.
    EXPECT_EQ(FontText(MakeFont(u"A\"B<C&D", 0), 0, 0, 0), "font-family=\"A&quot;B&lt;C&amp;D\" ");
    EXPECT_EQ(FontText(MakeFont(u"Caf\u00E9", 0), 0, 0, 0), "font-family=\"Caf&#xE9;\" ");

    // A face name that fills all 32 units without a terminator is cut at 31.
    LogicalFont full{};
    for (char16_t& unit : full.faceName) unit = u'x';
    EXPECT_EQ(FontText(full, 0, 0, 0), "font-family=\"" + std::string(31, 'x') + "\" ");
}

TEST(StyleWriter, TextAnchorsFromTheAlignmentBits) {
    const char* expected[] = {"start", "end", "middle", "start"};
    for (uint32_t flags = 0; flags < 4; ++flags) {
        ScopedBuffer out;
        // The extra 0x100 shows that only the two lowest bits choose the anchor: 0x102 still gives
        // middle. The value 3 falls back to start.
        WriteTextAnchor(out.buffer, flags | 0x100);
        EXPECT_EQ(out.Text(), std::string("text-anchor=\"") + expected[flags] + "\" ");
    }
}

}  // namespace
