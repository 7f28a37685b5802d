// Text runs: fonts found through fontconfig, anchor and placement bits,
// escapement, the measured extent against the painted pixels, colours,
// shaping and the faces characters are drawn from.
#include "records_fixture.h"
#include "test_support.h"
#include "tracery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace fixture;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kBlue = 0xFF0000;

TextObject Text(const char16_t* text, double x, double y, double height, uint32_t flags,
                const char16_t* face = u"Arial") {
    auto record = Prepared<TextObject>(TextObjectKind);
    record.anchor = P(x, y);
    record.text = const_cast<char16_t*>(text);
    record.flags = flags;
    record.height = height;
    record.pen = Pen(1, TRACERY_PEN_NULL, kRed);
    record.brush = Brush(kRed);
    record.fontSize = 92;
    record.font.weight = 400;
    record.font.charSet = 1;
    std::u16string name(face);
    std::memcpy(record.font.faceName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    return record;
}

struct Box {
    double x0, y0, x1, y1;
};

Box Extent(VectorHandle* drawing, const ObjectRef& reference, uint32_t flags) {
    VectorPoint first{}, second{};
    EXPECT_EQ(TraceryGetTextExtent(drawing, &reference, &first, &second, flags), 1);
    return {first.x, first.y, second.x, second.y};
}

// Extent (0, 0)-(200, 200) painted 1:1 into 200 x 200: pixel (x, 200 - y).
struct Painted {
    BitmapHandle bitmap;
    // exact: without anti-aliasing, so that two paintings of the same
    // glyphs at the same places agree pixel for pixel.
    explicit Painted(VectorHandle* drawing, bool exact = false) {
        std::memset(&bitmap, 0, sizeof(bitmap));
        if (exact) drawing->paintOption = 1;
        EXPECT_EQ(BasaltInitBitmap(&bitmap, 284, 200, 200, 24), 1);
        EXPECT_EQ(BasaltAllocBitmap(&bitmap, 1), 1);
        EXPECT_EQ(BasaltFillBitmap(&bitmap, kWhite), 1);
        EXPECT_EQ(TraceryFinishDrawing(drawing, nullptr), 1);
        drawing->extentMin = P(0, 0);
        drawing->extentMax = P(200, 200);
        drawing->viewRight = 200;
        drawing->viewBottom = 200;
        BasaltDeviceContext* dc = BasaltCreateBitmapDC(&bitmap);
        EXPECT_EQ(TraceryPaint(dc, drawing, 1), 1);
        BasaltDeleteBitmapDC(dc);
    }
    ~Painted() { BasaltFreeBitmap(&bitmap); }
    uint32_t At(int x, int y) const {
        const uint8_t* p = bitmap.pixels + size_t(y) * bitmap.bytesPerRow + size_t(x) * 3;
        return uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
    }
    // The box of every pixel that is not white, in drawing units (y up).
    Box Ink() const {
        Box ink{1e9, 1e9, -1e9, -1e9};
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (At(x, y) != kWhite) {
                    ink.x0 = std::fmin(ink.x0, x);
                    ink.x1 = std::fmax(ink.x1, x + 1);
                    ink.y0 = std::fmin(ink.y0, 200 - (y + 1));
                    ink.y1 = std::fmax(ink.y1, 200 - y);
                }
        return ink;
    }
};

// How many pixels of two paintings differ.
int Differing(const Painted& a, const Painted& b) {
    int count = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) count += a.At(x, y) != b.At(x, y);
    return count;
}

void ExpectInside(const Box& ink, const Box& box, double slack) {
    EXPECT_GE(ink.x0, box.x0 - slack);
    EXPECT_LE(ink.x1, box.x1 + slack);
    EXPECT_GE(ink.y0, box.y0 - slack);
    EXPECT_LE(ink.y1, box.y1 + slack);
}

}  // namespace

TEST(TextPaint, PaintedRunLiesInItsMeasuredBoxAndFillsItsWidth) {
    Drawing drawing;
    auto text = Text(u"Hamburg", 20, 100, 30, 4 | TRACERY_TEXT_ONE_COLOUR);
    ObjectRef reference = Add(drawing.get(), TextObjectKind, &text);
    const Box box = Extent(drawing.get(), reference, 0);
    EXPECT_NEAR(box.x0, 20, 2.5);        // starts at the anchor (the H's side bearing aside)
    EXPECT_GT(box.x1 - box.x0, 90);      // seven letters of a 30-unit font
    EXPECT_LT(box.y0, 100);              // the baseline is at the anchor: descent below,
    EXPECT_NEAR(box.y1 - 100, 27, 2);    // ascent above
    Painted painted(drawing.get());
    const Box ink = painted.Ink();
    ExpectInside(ink, box, 1);
    EXPECT_NEAR(ink.x1, box.x1, 3);      // the g ends where the run ends
    EXPECT_NEAR(ink.y0, 100 - 6, 2);     // the g's descender
    EXPECT_EQ(painted.At(20 + 3, 200 - 110), kRed);  // the H's stem
}

TEST(TextPaint, AnchorBitsAndVerticalPlacement) {
    Drawing drawing;
    auto start = Text(u"Wide", 100, 100, 20, 4);
    const Box startBox = Extent(drawing.get(), Add(drawing.get(), TextObjectKind, &start), 0);
    const double width = startBox.x1 - startBox.x0;
    struct Case {
        uint32_t flags;
        double dx;      // box start relative to the start-anchored run's
        double top;     // box top relative to the anchor
    };
    const double ascent = startBox.y1 - 100;
    const Case cases[] = {
        {8, 0, ascent},              // baseline at the anchor, as 4
        {4 | 1, -width, ascent},     // ends at the anchor
        {8 | 2, -width / 2, ascent}, // centred on it
        {0, 0, 0},                   // hangs below the anchor
    };
    for (const Case& c : cases) {
        auto text = Text(u"Wide", 100, 100, 20, c.flags);
        const Box box = Extent(drawing.get(), Add(drawing.get(), TextObjectKind, &text), 0);
        EXPECT_NEAR(box.x0 - startBox.x0, c.dx, 0.01) << "flags " << c.flags;
        EXPECT_NEAR(box.y1 - 100, c.top, 0.01) << "flags " << c.flags;
        EXPECT_NEAR(box.x1 - box.x0, width, 0.01) << "flags " << c.flags;
    }
}

TEST(TextPaint, EscapementTurnsTheRunAboutItsAnchor) {
    Drawing drawing;
    auto text = Text(u"Upward", 100, 20, 24, 4);
    text.font.escapement = 900;
    ObjectRef reference = Add(drawing.get(), TextObjectKind, &text);
    const Box upright = Extent(drawing.get(), reference, 0);
    const Box turned = Extent(drawing.get(), reference, 1);
    // Flag 0 measures the run as if it were not turned: its width is its advance.
    EXPECT_NEAR(upright.x0, 100, 2);
    EXPECT_GT(upright.x1 - upright.x0, 60);
    // Flag 1 is the box it covers: turned a quarter, the run rises from the
    // anchor with its ascent to the left.
    EXPECT_NEAR(turned.y1 - turned.y0, upright.x1 - upright.x0 + (upright.x0 - 100), 0.01);
    EXPECT_NEAR(turned.x1 - turned.x0, upright.y1 - upright.y0, 0.01);
    EXPECT_LT(turned.x0, 100);
    EXPECT_GT(turned.x1, 100);
    EXPECT_NEAR(turned.y0, 20 + (upright.x0 - 100), 0.01);
    Painted painted(drawing.get());
    const Box ink = painted.Ink();
    ExpectInside(ink, turned, 1);
    EXPECT_GT(ink.y1 - ink.y0, 2.5 * (ink.x1 - ink.x0));  // tall, not wide
}

TEST(TextPaint, FacesResolveThroughFontconfig) {
    Drawing drawing;
    auto width = [&](const char16_t* face, int32_t weight) {
        auto text = Text(u"Measure this", 0, 0, 50, 4, face);
        text.font.weight = weight;
        const Box box = Extent(drawing.get(), Add(drawing.get(), TextObjectKind, &text), 0);
        return box.x1 - box.x0;
    };
    // "Arial" finds its metric-compatible face.
    EXPECT_DOUBLE_EQ(width(u"Arial", 400), width(u"Liberation Sans", 400));
    EXPECT_GT(width(u"Arial", 700), width(u"Arial", 400) * 1.02);
    // A family list is tried in order; the generic name the builder writes works.
    EXPECT_DOUBLE_EQ(width(u"NoSuchFace, Arial", 400), width(u"Arial", 400));
    EXPECT_DOUBLE_EQ(width(u"sansserif", 400), width(u"sans-serif", 400));
    EXPECT_NE(width(u"Courier New", 400), width(u"Arial", 400));
}

TEST(TextPaint, SpacesAtTheEndsAreNotPartOfTheMeasuredWidth) {
    Drawing drawing;
    auto bare = Text(u"ab", 0, 0, 40, 4);
    auto padded = Text(u"  ab ", 0, 0, 40, 4);
    const Box bareBox = Extent(drawing.get(), Add(drawing.get(), TextObjectKind, &bare), 0);
    const Box paddedBox = Extent(drawing.get(), Add(drawing.get(), TextObjectKind, &padded), 0);
    EXPECT_NEAR(paddedBox.x1 - paddedBox.x0, bareBox.x1 - bareBox.x0, 1e-9);
    EXPECT_GT(paddedBox.x0, 15);  // two spaces of a 40-unit font before the a
}

TEST(TextPaint, ColourFlagsChooseTheOutline) {
    struct Case {
        uint32_t flags;
        uint32_t penStyle;
        uint32_t brushStyle;
        bool red, blue;  // colours the painted run shows
    };
    const Case cases[] = {
        {TRACERY_TEXT_ONE_COLOUR, TRACERY_PEN_NULL, TRACERY_BRUSH_SOLID, true, false},
        {TRACERY_TEXT_TWO_COLOURS, TRACERY_PEN_SOLID, TRACERY_BRUSH_SOLID, true, true},
        {TRACERY_TEXT_TWO_COLOURS, TRACERY_PEN_SOLID, TRACERY_BRUSH_NULL, false, true},  // outline only
        {TRACERY_TEXT_ONE_COLOUR, TRACERY_PEN_SOLID, TRACERY_BRUSH_SOLID, true, false},  // outline in the fill's colour
    };
    for (const Case& c : cases) {
        Drawing drawing;
        auto text = Text(u"OO", 10, 60, 80, 4 | c.flags);
        text.pen = Pen(3, c.penStyle, kBlue);
        text.brush = Brush(kRed, c.brushStyle);
        Add(drawing.get(), TextObjectKind, &text);
        Painted painted(drawing.get());
        bool red = false, blue = false;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                red |= painted.At(x, y) == kRed;
                blue |= painted.At(x, y) == kBlue;
            }
        EXPECT_EQ(red, c.red) << "flags " << c.flags;
        EXPECT_EQ(blue, c.blue) << "flags " << c.flags;
    }
}

TEST(TextPaint, UnderlineRunsUnderTheWholeRun) {
    Drawing drawing;
    auto text = Text(u"a    b", 20, 100, 40, 4);
    text.font.underline = 1;
    Add(drawing.get(), TextObjectKind, &text);
    Painted painted(drawing.get());
    // Between the letters only the underline is painted, just below the baseline.
    int rows = 0;
    for (int y = 90; y < 120; ++y) rows += painted.At(60, y) != kWhite;
    EXPECT_GE(rows, 2);
    EXPECT_LE(rows, 5);
    EXPECT_EQ(painted.At(60, 200 - 110), kWhite);
}

TEST(TextPaint, DrawingsOnSeveralThreadsMeasureAlike) {
    // More faces than the font table keeps, so threads replace entries that
    // others are still using.
    const char16_t* faces[] = {u"Arial", u"Liberation Serif", u"Courier New", u"DejaVu Sans", u"sansserif"};
    auto measureAll = [&](std::vector<double>* widths) {
        Drawing drawing;
        for (int weight = 100; weight <= 900; weight += 100)
            for (const char16_t* face : faces)
                for (int italic = 0; italic < 2; ++italic) {
                    auto text = Text(u"Threads", 0, 0, 30, 4, face);
                    text.font.weight = weight;
                    text.font.italic = uint8_t(italic);
                    const Box box = Extent(drawing.get(), Add(drawing.get(), TextObjectKind, &text), 0);
                    widths->push_back(box.x1 - box.x0);
                }
    };
    std::vector<double> alone;
    measureAll(&alone);
    std::vector<std::vector<double>> together(4);
    std::vector<std::thread> threads;
    for (auto& widths : together) threads.emplace_back(measureAll, &widths);
    for (auto& thread : threads) thread.join();
    for (const auto& widths : together) EXPECT_EQ(widths, alone);
}

TEST(TextPaint, PairsAreKernedAndPaintedWhereTheyAreMeasured) {
    struct Case {
        const char* name;
        const char16_t* face;
        const char16_t *pair, *first, *second;
    };
    const Case cases[] = {
        {"Te in Noto Sans", u"Noto Sans", u"Te", u"T", u"e"},
        {"AV in Liberation Sans", u"Liberation Sans", u"AV", u"A", u"V"},
    };
    for (const Case& c : cases) {
        Drawing measuring;
        auto width = [&](const char16_t* text) {
            auto run = Text(text, 0, 0, 64, 4, c.face);
            const Box box = Extent(measuring.get(), Add(measuring.get(), TextObjectKind, &run), 0);
            return box.x1 - box.x0;
        };
        // The font's kerning pulls the pair closer than its letters' own advances.
        const double pair = width(c.pair), apart = width(c.first) + width(c.second);
        EXPECT_LT(pair, apart - 0.03 * 64) << c.name;

        // Painted, the pair is the first letter at the anchor and the second
        // ending where the pair's measured box ends.
        Drawing together, separate;
        auto whole = Text(c.pair, 20, 100, 64, 4, c.face);
        const Box box = Extent(together.get(), Add(together.get(), TextObjectKind, &whole), 0);
        auto first = Text(c.first, 20, 100, 64, 4, c.face);
        auto second = Text(c.second, box.x1, 100, 64, 4 | 1, c.face);
        Add(separate.get(), TextObjectKind, &first);
        Add(separate.get(), TextObjectKind, &second);
        Painted a(together.get(), true), b(separate.get(), true);
        EXPECT_LE(Differing(a, b), 4) << c.name;
    }
}

TEST(TextPaint, CharactersTheFaceLacksComeFromAFaceThatHasThem) {
    // U+0378 is assigned to nothing, so every face draws its missing glyph.
    const char16_t* nowhere = u"\u0378\u0378\u0378";
    struct Script {
        const char* name;
        const char16_t* text;
    };
    const Script scripts[] = {
        {"Hebrew", u"\u05E9\u05DC\u05D5"},
        {"Arabic", u"\u0633\u0644\u0645"},
        {"Devanagari", u"\u0915\u092E\u0932"},
    };
    Drawing boxes;
    auto missing = Text(nowhere, 20, 100, 50, 4, u"Noto Sans");
    Add(boxes.get(), TextObjectKind, &missing);
    Painted boxesPainted(boxes.get(), true);
    for (const Script& script : scripts) {
        Drawing drawing;
        auto run = Text(script.text, 20, 100, 50, 4, u"Noto Sans");
        Add(drawing.get(), TextObjectKind, &run);
        Painted painted(drawing.get(), true);
        EXPECT_GT(Differing(painted, boxesPainted), 200) << script.name;
    }
    // The fallback face is the one the run is shaped with too: Devanagari's
    // conjunct and vowel sign come out as in a face made for the script.
    auto devanagari = [](const char16_t* face) {
        Drawing drawing;
        auto run = Text(u"\u0915\u094D\u0937\u093F", 20, 100, 50, 4, face);  // k-ssa with the i sign
        Add(drawing.get(), TextObjectKind, &run);
        return std::make_unique<Painted>(drawing.get(), true);
    };
    auto fallen = devanagari(u"Noto Sans");
    auto sans = devanagari(u"Noto Sans Devanagari"), serif = devanagari(u"Noto Serif Devanagari");
    EXPECT_TRUE(Differing(*fallen, *sans) == 0 || Differing(*fallen, *serif) == 0);
}

TEST(TextPaint, RightToLeftRunsReadFromTheRight) {
    // Hebrew alef then bet: the alef is drawn on the right, the bet at the start.
    const char16_t* pair = u"\u05D0\u05D1";
    Drawing together, separate;
    auto whole = Text(pair, 20, 100, 60, 4, u"Noto Sans Hebrew");
    const Box box = Extent(together.get(), Add(together.get(), TextObjectKind, &whole), 0);
    auto bet = Text(u"\u05D1", 20, 100, 60, 4, u"Noto Sans Hebrew");
    auto alef = Text(u"\u05D0", box.x1, 100, 60, 4 | 1, u"Noto Sans Hebrew");
    Add(separate.get(), TextObjectKind, &bet);
    Add(separate.get(), TextObjectKind, &alef);
    Painted a(together.get(), true), b(separate.get(), true);
    EXPECT_LE(Differing(a, b), 4);
}
