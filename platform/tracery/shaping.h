// The layout of a text run: shaped glyphs placed on the baseline, the one
// layout that both measuring and painting use, so the measured box is the
// box painting covers. Only painting files include this header.
#ifndef TRACERY_SHAPING_H
#define TRACERY_SHAPING_H

#include "fonts.h"
#include "tracery.h"

#include <cstdint>
#include <vector>

namespace tracery {

// Lengths in ems of the run's font size, from the run's start on its
// baseline, y down.
struct PlacedGlyph {
    const FontFace* face;
    uint32_t index;  // the glyph's index in its face
    double x, y;
    double advance;
    uint32_t cluster;  // the first of the run's characters (code points) the glyph draws
};

struct TextLayout {
    // Left to right; the glyphs of one face come one after another.
    std::vector<PlacedGlyph> glyphs;
    double advance = 0;   // from the run's start to its end
    double inkStart = 0;  // the leftmost start of a glyph of a character other than a space
    double inkEnd = 0;    // the rightmost end of one
    // From the run's best-matching face; descent and the underline
    // position count down from the baseline.
    double ascent = 0, descent = 0;
    double underlinePosition = 0.1, underlineThickness = 1.0 / 18.0;
    // 0 when the face gives none.
    double strikeoutPosition = 0, strikeoutThickness = 0, xHeight = 0;
};

// Lays the text (UTF-16, NUL-terminated) out with the logical font's faces:
// each character is drawn from the first face of the font's sorted list that
// has it, and each stretch of one face and one script is shaped with
// HarfBuzz in that script's direction, so kerning, ligatures and joining
// forms are the font's own. Hold FontLock(); the layout stays valid until
// the next call. Answers a status.
int32_t LayOutText(const LogicalFont& font, const char16_t* text, const TextLayout** layout);

// The same for code points and a font request; control characters are laid
// out as spaces.
int32_t LayOutCharacters(const FontRequest& font, const uint32_t* characters, size_t count,
                         const TextLayout** layout);

}  // namespace tracery

#endif
