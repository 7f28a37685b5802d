// Font files and the fallback lists that choose among them, for the text
// layout (shaping.cpp) and for painting glyphs (text.cpp). Only painting
// files include this header.
//
// Everything here is process-wide and must be used with FontLock() held:
// fontconfig, FreeType faces and cairo's FreeType faces are not safe on
// several threads at once.
#ifndef TRACERY_FONTS_H
#define TRACERY_FONTS_H

#include "tracery.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <cstdint>
#include <string>

namespace tracery {

// What a font is asked for by: a comma-separated family list (UTF-8, names
// trimmed and unquoted when the list is sorted), a weight and a slant.
struct FontRequest {
    std::string families;
    int32_t weight = 400;  // 1 to 1000
    bool italic = false;

    bool operator==(const FontRequest& other) const {
        return weight == other.weight && italic == other.italic && families == other.families;
    }
};

// The request a logical font makes: its face name (up to the field's last
// unit but one), its weight (400 when not positive, at most 1000) and italic.
FontRequest RequestOf(const LogicalFont& font);

// One opened font (a file and the index of a face in it). Opened once per
// process and never closed, so layouts may keep pointers to it.
struct FontFace {
    cairo_font_face_t* cairoFace = nullptr;  // paints glyphs by their index
    hb_font_t* shaper = nullptr;             // scaled to unitsPerEm: shaping answers font units
    FcCharSet* coverage = nullptr;           // the characters the face has glyphs for
    double unitsPerEm = 1000;
    // Metrics in ems; descent and the underline position count down from
    // the baseline. underlineThickness is 0 when the font gives none.
    double ascent = 0, descent = 0;
    double underlinePosition = 0, underlineThickness = 0;
    // From the OS/2 table: the strike-out's position (up from the baseline)
    // and thickness, and the x-height; 0 when the font gives none.
    double strikeoutPosition = 0, strikeoutThickness = 0, xHeight = 0;
};

// The faces fontconfig sorts for a logical font (family list, weight,
// slant), best first, of which only those a character is taken from are
// opened. Valid until the next FontsFor call.
class FontList;

FontList& FontsFor(const FontRequest& font);

// The best match for the logical font: its metrics are the run's, and it
// draws what no face of the list has (as the font's missing glyph). Null
// only when no font at all is installed.
const FontFace* PrimaryFace(FontList& list);

// The first face of the list that has the character; null when none has.
const FontFace* FirstFaceWith(FontList& list, uint32_t character);

// Whether a face opened through FirstFaceWith or PrimaryFace has it.
bool FaceHas(const FontFace* face, uint32_t character);

}  // namespace tracery

#endif
