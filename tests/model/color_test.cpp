/*
 * Checks how colour and paint text is read into ColorValue and PaintValue and later resolved to a
 * number. Reading sorts the text into a form and may keep an owned copy of it; names are looked up
 * only on resolving, so an unknown name reads successfully and is reported through the found flag.
 * Values that own text must be released, while reading again into the same value replaces its
 * text. The last test arms allocation failures and has to disarm them before it ends.
 */
#include "model/color.h"

#include "basalt.h"
#include "os.h"
#include "svgflt/status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Red sits in the lowest byte, the order GetSysColor uses: Rgb(255, 128, 0) is 0x0080FF.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// Makes a missing text visible as its own string, since building a std::string from a null pointer
// is undefined.
std::string Text(const ColorValue& color) { return color.text ? std::string(color.text) : std::string("<null>"); }

TEST(ResolveColor, EveryFormAsWritten) {
    // With percentages, 50 * 255 / 100 = 127.5 is cut to 127. Once the first component has a
    // percent sign, the plain 128 is scaled too: 326.4 is cut to 326, whose low eight bits are 70.
    // In the same way 300 becomes 44 and 256 becomes 0. "#12" is simply the number 0x12, which
    // lands in blue.
    const struct {
        const char* text;
        uint32_t form;
        uint32_t rgb;
        uint32_t found;
    } cases[] = {
        {"#f00", kColorHex, Rgb(255, 0, 0), 1},
        {"#FF8000", kColorHex, Rgb(255, 128, 0), 1},
        {"#12", kColorHex, Rgb(0, 0, 0x12), 1},
        {"#abz", kColorHex, Rgb(0, 0xaa, 0xbb), 1},   // three characters doubled, read up to the first non-digit
        {"#00ff00zz", kColorHex, Rgb(0, 255, 0), 1},  // digits up to the first non-digit
        {"#", kColorHex, 0, 1},
        {"rgb(100%,50%,0%)", kColorRgb, Rgb(255, 127, 0), 1},
        {"rgb(255,0,0)", kColorRgb, Rgb(255, 0, 0), 1},
        {"RGB( 10, 20,30)", kColorRgb, Rgb(10, 20, 30), 1},
        {"rgb(300,256,1.9)", kColorRgb, Rgb(44, 0, 1), 1},  // truncated, low eight bits
        {"rgb(50%,128,0)", kColorRgb, Rgb(127, 70, 0), 1},  // the first percent flag scales all three
        {"rgb(1e2,0,0)", kColorRgb, Rgb(100, 0, 0), 1},
        {"rgb(1,2,3,4)", kColorName, 0, 0},    // a fourth component makes it a name
        {"rgb(10 ,20,30)", kColorName, 0, 0},  // a blank after a number
        {"rgb()", kColorName, 0, 0},
        {"RED", kColorName, Rgb(255, 0, 0), 1},
        {"aliceblue", kColorName, Rgb(240, 248, 255), 1},
        {"darkgoldenrod", kColorName, Rgb(184, 134, 11), 1},
        {"lightgrey", kColorName, Rgb(211, 211, 211), 1},
        {"yellowgreen", kColorName, Rgb(154, 205, 50), 1},
        {"grey", kColorName, 0, 0},
        {"lightgray", kColorName, 0, 0},
        {"darkslategrey", kColorName, 0, 0},
        {" red", kColorName, 0, 0},  // names are not trimmed
        {"", kColorName, 0, 0},
    };
    for (const auto& c : cases) {
        ColorValue color{};
        ASSERT_EQ(ReadColor(c.text, &color), StatusSuccess) << c.text;
        EXPECT_EQ(color.form, c.form) << c.text;
        // Starts at a value that is neither 0 nor 1, so a flag that was never written is noticed.
        uint32_t found = 9;
        EXPECT_EQ(ResolveColor(&color, &found), c.rgb) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
        // The rgb form keeps its numbers and no text.
        if (c.form == kColorRgb) {
            EXPECT_EQ(color.text, nullptr) << c.text;
        }
        ReleaseColor(&color);
    }
}

// Expected values are asked from the system at run time, so the test holds under any colour
// scheme. The mixed spellings show that case does not matter, and two names may share one index,
// as with 15.
TEST(ResolveColor, SystemColoursComeFromTheDesktopScheme) {
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {{"buttonface", 15}, {"ThreeDLightShadow", 15}, {"Infobackground", 24}, {"windowtext", 8},
                 {"Scrollbar", 0},   {"highlight", 13},         {"graytext", 17}};
    for (const auto& c : cases) {
        ColorValue color{};
        ASSERT_EQ(ReadColor(c.name, &color), StatusSuccess);
        uint32_t found = 0;
        EXPECT_EQ(ResolveColor(&color, &found), GetSysColor(c.index) & 0xFFFFFF) << c.name;
        EXPECT_EQ(found, 1u) << c.name;
        ReleaseColor(&color);
    }
    // The scheme is a light grey one, so the button face is not black.
    EXPECT_NE(GetSysColor(15), 0u);
}

// After rgb(1,2,3), rgb(9) changes only red. In rgb(7,-1,0) the 7 is valid before the -1 fails,
// yet red stays 9, so nothing is stored until the whole text has been accepted.
TEST(ReadRgbColor, FewerComponentsKeepTheOthersAndFailuresStoreNothing) {
    ColorValue color{};
    ASSERT_EQ(ReadRgbColor("rgb(1,2,3)", &color), StatusSuccess);
    ASSERT_EQ(ReadRgbColor("rgb(9)", &color), StatusSuccess);
    EXPECT_EQ(ResolveColor(&color), Rgb(9, 2, 3));
    EXPECT_EQ(ReadRgbColor("rgb(7,-1,0)", &color), StatusBadValue);
    EXPECT_EQ(ReadRgbColor("rgb(7,8,9", &color), StatusBadValue);
    EXPECT_EQ(ReadRgbColor("hsl(7,8,9)", &color), StatusBadValue);
    EXPECT_EQ(ResolveColor(&color), Rgb(9, 2, 3));
}

TEST(ReadPaint, KeywordsColoursAndReferences) {
    const struct {
        const char* text;
        uint32_t kind;
        uint32_t form;
        const char* stored;
    } cases[] = {
        {"none", kPaintNone, kColorName, "<null>"},
        {" CurrentColor ", kPaintCurrentColor, kColorName, "<null>"},
        {"#f00", kPaintColor, kColorHex, "#f00"},
        {"rgb(1,2,3)", kPaintColor, kColorRgb, "<null>"},
        {"url(#grad1)", kPaintReference, kColorName, "grad1"},
        {"URL(#grad1) none", kPaintReference, kColorName, "grad1"},
        {"url(#a) red", kPaintReference, kColorName, "a"},
        {"inherit", kPaintColor, kColorName, "inherit"},
        {"nonee", kPaintColor, kColorName, "nonee"},
        {"url(a)", kPaintColor, kColorName, "url(a)"},
    };
    for (const auto& c : cases) {
        // Start from a paint that owns a text, to see it replaced or released.
        PaintValue paint{};
        // The cases expecting "<null>" would show "old" if the earlier text were kept.
        ASSERT_EQ(ReadNamedColor("old", &paint.color), StatusSuccess);
        EXPECT_EQ(ReadPaint(c.text, &paint), StatusSuccess) << c.text;
        EXPECT_EQ(paint.kind, c.kind) << c.text;
        EXPECT_EQ(paint.color.form, c.form) << c.text;
        EXPECT_EQ(Text(paint.color), c.stored) << c.text;
        ReleasePaint(&paint);
    }
}

TEST(ReadPaint, UnclosedReferenceAndMissingText) {
    PaintValue paint{};
    paint.kind = kPaintUnset;
    EXPECT_EQ(ReadPaint("url(#a", &paint), StatusBadValue);
    EXPECT_EQ(paint.color.text, nullptr);
    // A default string_view has a null data pointer and counts as missing, unlike the empty text
    // "", which reads as a name.
    EXPECT_EQ(ReadPaint(std::string_view(), &paint), StatusMissingArgument);
    EXPECT_EQ(ReadColor(std::string_view(), &paint.color), StatusMissingArgument);
}

TEST(ReadStopColor, OwnKindNumbering) {
    PaintValue stop{};
    // The same value is read into three times without a release between, as each read replaces the
    // text before it.
    ASSERT_EQ(ReadStopColor("currentColor", &stop), StatusSuccess);
    EXPECT_EQ(stop.kind, kStopCurrentColor);
    ASSERT_EQ(ReadStopColor("none", &stop), StatusSuccess);  // no "none" here: just a name
    EXPECT_EQ(stop.kind, kStopColor);
    EXPECT_EQ(Text(stop.color), "none");
    ASSERT_EQ(ReadStopColor("#0000ff", &stop), StatusSuccess);
    EXPECT_EQ(ResolveColor(&stop.color), Rgb(0, 0, 255));
    ReleasePaint(&stop);
}

TEST(ColorMemory, CopiesAreDeepAndExhaustionIsReported) {
    PaintValue source{};
    ASSERT_EQ(ReadPaint("url(#g)", &source), StatusSuccess);
    PaintValue copy{};
    ASSERT_EQ(CopyPaint(&source, &copy), StatusSuccess);
    EXPECT_EQ(copy.kind, kPaintReference);
    // Different pointers with equal text prove a real copy; releasing the copy must leave source
    // usable for the steps below.
    EXPECT_NE(copy.color.text, source.color.text);
    EXPECT_EQ(Text(copy.color), "g");
    ReleasePaint(&copy);

    // Makes the next allocation fail. The setting is used up by that failure, so the loop arms it
    // again for each text, and 0 switches it off.
    BasaltFailAllocationAt(1);
    EXPECT_EQ(CopyPaint(&source, &copy), StatusNoMemory);
    EXPECT_EQ(copy.color.text, nullptr);
    for (const char* text : {"red", "#fff", "url(#x)"}) {
        BasaltFailAllocationAt(1);
        // The target still owns "g", so a read that fails must not have let go of the old text
        // first.
        EXPECT_EQ(ReadPaint(text, &source), StatusNoMemory) << text;
        EXPECT_EQ(Text(source.color), "g") << "the old value stays: " << text;
    }
    BasaltFailAllocationAt(0);
    ReleasePaint(&source);
}

}  // namespace
