// Colours and paints, stored as written: a "#" text, the three components
// of an "rgb(" function, or a name. Paints add "none", "currentColor" and
// references to paint servers. ResolveColor turns a stored colour into
// 0x00BBGGRR when the builder needs one.
#ifndef SVGFLT_MODEL_COLOR_H
#define SVGFLT_MODEL_COLOR_H

#include "model/values.h"

#include <cstdint>
#include <string_view>

enum ColorForm : uint32_t {
    kColorHex = 0,   // text keeps its "#"
    kColorRgb = 1,   // red, green, blue hold the components
    kColorName = 2,  // any other text
};

struct ColorValue {
    NumberOrPercent red;
    NumberOrPercent green;
    NumberOrPercent blue;
    uint32_t form;  // ColorForm
    char* text;     // owned: forms 0 and 2, and the id of a paint reference; null for form 1
};

// Kinds of fill and stroke.
enum PaintKind : uint32_t {
    kPaintNone = 0,
    kPaintCurrentColor = 1,
    kPaintColor = 2,
    kPaintReference = 3,  // color.text holds the paint server's id
    kPaintUnset = 4,      // not given on this element; the ancestor's applies
};

// Kinds of stop-color.
enum StopColorKind : uint32_t {
    kStopCurrentColor = 0,
    kStopColor = 1,
};

struct PaintValue {
    ColorValue color;
    uint32_t kind;  // PaintKind, or StopColorKind for stop-color
};

// Rows of the colour name table: 140 colour keywords, then 28 system colours.
constexpr size_t kNamedColorCount = 140;
constexpr size_t kSystemColorCount = 28;
constexpr size_t kColorTableSize = kNamedColorCount + kSystemColorCount;

int32_t ReadHexColor(std::string_view text, ColorValue* color);
int32_t ReadRgbColor(std::string_view text, ColorValue* color);
int32_t ReadNamedColor(std::string_view text, ColorValue* color);
// Hex, then rgb(), then a name: fails only for a missing argument or memory.
int32_t ReadColor(std::string_view text, ColorValue* color);
// fill and stroke. -776 for a "url(#" reference without its ")".
int32_t ReadPaint(std::string_view text, PaintValue* paint);
// stop-color: "currentColor" gives kind 0, any colour kind 1.
int32_t ReadStopColor(std::string_view text, PaintValue* paint);

// 0x00BBGGRR (red in the low byte). found (when given) is 1 for a colour
// name in the table, 0 for an unlisted name; other forms leave it 1.
uint32_t ResolveColor(const ColorValue* color, uint32_t* found = nullptr);

// Releases the owned text (the components stay).
void ReleaseColor(ColorValue* color);
void ReleasePaint(PaintValue* paint);
// Deep copies into a destination that owns nothing. -1 on exhaustion (the
// destination then owns nothing).
int32_t CopyColor(const ColorValue* source, ColorValue* destination);
int32_t CopyPaint(const PaintValue* source, PaintValue* destination);

#endif
