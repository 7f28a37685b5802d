// Text runs to placed glyphs: characters to faces, faces and scripts to
// stretches, stretches shaped with HarfBuzz and set side by side.
//
// A run is one line in one paragraph direction, left to right. Characters
// of no script of their own (spaces, digits, punctuation) join the stretch
// of their neighbours when both sides agree, else the left-to-right flow;
// combining marks stay with the character before them. Stretches of a
// right-to-left script are shaped right to left, and neighbouring ones
// appear in reverse order, which is how one right-to-left embedding in a
// left-to-right line reads. Deeper nesting of directions is not resolved.
#include "shaping.h"

#include "store.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tracery {
namespace {

// Layouts are asked for several times per run (when it is added, when the
// drawing's extent is fixed, when it is painted, when a painter that places
// glyphs itself shapes it), so the last ones are kept: enough for a page of
// labels to be shaped once. They are found by the request, and failing that
// by what the layout depends on once each character's face is chosen (the
// best-matching face, whose metrics it gives, each character's face and the
// characters), so that requests naming families differently that come to
// the same faces shape a run once. Long runs are kept in a slot of their
// own, so that the kept text stays small. Like the font tables they live for
// the process, on the C++ heap.
constexpr size_t kKeptLayouts = 1024;
constexpr size_t kLongestKept = 128;  // characters
constexpr size_t kBuckets = 2 * kKeptLayouts;  // a power of two
constexpr uint32_t kNoSlot = UINT32_MAX;
constexpr uint32_t kSpace = 0x20;

// Control characters have no glyph: they are laid out as spaces.
uint32_t Visible(uint32_t c) { return c < 0x20 || c == 0x7F ? kSpace : c; }

uint64_t Mixed(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

uint64_t HashOf(const FontRequest& font, const uint32_t* characters, size_t count) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : font.families) h = Mixed(h, static_cast<unsigned char>(c));
    h = Mixed(h, static_cast<uint64_t>(font.weight) << 1 | (font.italic ? 1 : 0));
    for (size_t i = 0; i < count; ++i) h = Mixed(h, characters[i]);
    return h ^ count;
}

uint64_t HashOf(const FontFace* primary, const std::vector<const FontFace*>& faces, const uint32_t* characters,
                size_t count) {
    uint64_t h = Mixed(0xcbf29ce484222325ull, reinterpret_cast<uintptr_t>(primary));
    for (size_t i = 0; i < count; ++i)
        h = Mixed(Mixed(h, Visible(characters[i])), reinterpret_cast<uintptr_t>(faces[i]));
    return h ^ count;
}

struct KeptLayout {
    bool used = false;
    uint64_t requestHash = 0, facesHash = 0;
    FontRequest font;
    std::u32string text;
    const FontFace* primary = nullptr;
    std::vector<const FontFace*> faces;  // one per character
    TextLayout layout;

    bool HoldsRequest(uint64_t hash, const FontRequest& other, const uint32_t* characters, size_t count) const {
        return used && requestHash == hash && font == other && text.size() == count &&
               std::equal(text.begin(), text.end(), characters);
    }
    bool HoldsFaces(uint64_t hash, const FontFace* otherPrimary, const std::vector<const FontFace*>& otherFaces,
                    const uint32_t* characters, size_t count) const {
        if (!used || facesHash != hash || primary != otherPrimary || text.size() != count || faces != otherFaces)
            return false;
        for (size_t i = 0; i < count; ++i)
            if (Visible(text[i]) != Visible(characters[i])) return false;
        return true;
    }
};

// The slots of the kept layouts by one of their hashes: a chain through the
// slots for each bucket, held apart from the layouts so that walking it
// touches only these few lines.
class SlotIndex {
public:
    SlotIndex() {
        std::fill(std::begin(heads_), std::end(heads_), kNoSlot);
        std::fill(std::begin(next_), std::end(next_), kNoSlot);
    }

    // The first slot of this hash that holds says so, or kNoSlot.
    template <typename Holds>
    uint32_t Find(uint64_t hash, Holds holds) const {
        for (uint32_t at = heads_[Bucket(hash)]; at != kNoSlot; at = next_[at])
            if (hashes_[at] == hash && holds(at)) return at;
        return kNoSlot;
    }
    void Link(uint32_t slot, uint64_t hash) {
        hashes_[slot] = hash;
        next_[slot] = heads_[Bucket(hash)];
        heads_[Bucket(hash)] = slot;
        linked_[slot] = true;
    }
    void Unlink(uint32_t slot) {
        if (!linked_[slot]) return;
        uint32_t* at = &heads_[Bucket(hashes_[slot])];
        while (*at != slot) at = &next_[*at];
        *at = next_[slot];
        next_[slot] = kNoSlot;
        linked_[slot] = false;
    }

private:
    // FNV's low bits follow only the low bits of what went in (pointers
    // among them), so the bucket is taken from the high ones.
    static size_t Bucket(uint64_t hash) { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> 53); }
    static_assert(kBuckets == size_t{1} << 11, "Bucket takes eleven bits");

    uint32_t heads_[kBuckets];
    uint32_t next_[kKeptLayouts];
    uint64_t hashes_[kKeptLayouts] = {};
    bool linked_[kKeptLayouts] = {};
};

struct LayoutTable {
    KeptLayout layouts[kKeptLayouts];
    KeptLayout longest;  // the last run longer than kLongestKept
    SlotIndex byRequest, byFaces;
    size_t next = 0;
    hb_buffer_t* buffer = nullptr;
};

// Never destroyed, like the font tables it points into.
LayoutTable& Layouts() {
    static LayoutTable* table = new LayoutTable;
    return *table;
}

// UTF-16 to code points; unpaired surrogates become the replacement
// character.
void ToCodePoints(const char16_t* text, Vec<uint32_t>& out) {
    for (size_t i = 0; text[i]; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out.push_back(c);
    }
}

bool IsRightToLeft(hb_script_t script) { return hb_script_get_horizontal_direction(script) == HB_DIRECTION_RTL; }

// What one character is drawn with and how its stretch is shaped.
struct CharacterClass {
    hb_script_t script = HB_SCRIPT_COMMON;
    bool strong = false;  // has a script of its own (or is a mark on such a character)
    bool mark = false;    // a combining mark: it keeps the face of the character before it
    const FontFace* face = nullptr;
    // For a neutral character: the face of the next character with a
    // script of its own, when it is of the stretch's script.
    const FontFace* faceAfter = nullptr;
};

// Scripts per character, with the neutral characters given the script of
// the stretch they read with.
void ResolveScripts(const Vec<uint32_t>& text, Vec<CharacterClass>& classes) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        CharacterClass& c = classes[i];
        c.script = hb_unicode_script(unicode, text[i]);
        if (c.script == HB_SCRIPT_INHERITED) {
            c.mark = true;
            if (i > 0 && classes[i - 1].strong) {
                c.script = classes[i - 1].script;
                c.strong = true;
            }
        } else {
            c.strong = c.script != HB_SCRIPT_COMMON && c.script != HB_SCRIPT_UNKNOWN;
        }
    }
    for (size_t start = 0; start < n;) {
        if (classes[start].strong) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < n && !classes[end].strong) ++end;
        const CharacterClass* before = start > 0 ? &classes[start - 1] : nullptr;
        const CharacterClass* after = end < n ? &classes[end] : nullptr;
        hb_script_t script = HB_SCRIPT_COMMON;  // the left-to-right flow of the line
        const bool agree = before && after && (before->script == after->script ||
                                               IsRightToLeft(before->script) == IsRightToLeft(after->script));
        if (agree)
            script = before->script;
        else if (before && !IsRightToLeft(before->script))
            script = before->script;
        else if (after && !IsRightToLeft(after->script))
            script = after->script;
        for (size_t i = start; i < end; ++i) classes[i].script = script;
        start = end;
    }
}

// The face per character: the first of the sorted list that has it. A
// neutral character or a mark keeps the face of the character it reads
// with when that face has it, so that a space does not cut a word's
// stretch in two and a mark is shaped with its base.
void ChooseFaces(FontList& fonts, const FontFace* primary, const Vec<uint32_t>& text, Vec<CharacterClass>& classes) {
    auto firstWith = [&](uint32_t c) {
        const FontFace* face = FirstFaceWith(fonts, c);
        return face ? face : primary;
    };
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
        if (classes[i].strong && !classes[i].mark) classes[i].face = firstWith(text[i]);
    const CharacterClass* next = nullptr;  // the next character with a script of its own
    for (size_t i = n; i-- > 0;) {
        if (classes[i].strong)
            next = &classes[i];
        else if (next && next->script == classes[i].script)
            classes[i].faceAfter = next->face;
    }
    for (size_t i = 0; i < n; ++i) {
        CharacterClass& c = classes[i];
        if (c.face) continue;
        const FontFace* neighbour = nullptr;
        if (i > 0 && (c.mark || classes[i - 1].script == c.script)) neighbour = classes[i - 1].face;
        if (!neighbour && !c.mark) neighbour = c.faceAfter;
        c.face = FaceHas(neighbour, text[i]) ? neighbour : firstWith(text[i]);
    }
}

struct Stretch {
    size_t start, length;
    const FontFace* face;
    hb_script_t script;
    size_t firstGlyph, glyphCount;  // in the list of shaped glyphs
    double width;
};

void SplitIntoStretches(const Vec<CharacterClass>& classes, Vec<Stretch>& stretches) {
    for (size_t i = 0; i < classes.size(); ++i) {
        if (!stretches.empty()) {
            Stretch& last = stretches.back();
            if (last.face == classes[i].face && last.script == classes[i].script) {
                ++last.length;
                continue;
            }
        }
        stretches.push_back(Stretch{i, 1, classes[i].face, classes[i].script, 0, 0, 0});
    }
}

// A glyph as its stretch placed it, x from the stretch's start.
struct ShapedGlyph {
    PlacedGlyph glyph;
    double advance;
    bool ink;  // drawn for a character other than a space
};

// Shapes one stretch and appends its glyphs.
void ShapeStretch(hb_buffer_t* buffer, const Vec<uint32_t>& text, Stretch& stretch, Vec<ShapedGlyph>& shaped) {
    hb_buffer_clear_contents(buffer);
    // The whole run is the context, so that a stretch's ends join as they
    // would inside the run.
    hb_buffer_add_utf32(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned int>(stretch.start),
                        static_cast<int>(stretch.length));
    hb_buffer_set_script(buffer, stretch.script);
    hb_buffer_set_direction(buffer, IsRightToLeft(stretch.script) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_language(buffer, hb_language_get_default());
    hb_shape(stretch.face->shaper, buffer, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    const double em = 1.0 / stretch.face->unitsPerEm;
    stretch.firstGlyph = shaped.size();
    stretch.glyphCount = count;
    double pen = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // Clusters are indexes into the whole run's characters.
        const bool ink = infos[i].cluster >= text.size() || text[infos[i].cluster] != kSpace;
        shaped.push_back(ShapedGlyph{PlacedGlyph{stretch.face, infos[i].codepoint, (pen + positions[i].x_offset) * em,
                                                 -positions[i].y_offset * em, positions[i].x_advance * em,
                                                 infos[i].cluster},
                                     positions[i].x_advance * em, ink});
        pen += positions[i].x_advance;
    }
    stretch.width = pen * em;
}

// Sets the stretches side by side, left to right in the run's order, but a
// sequence of right-to-left stretches from its last to its first; finds
// the run's advance and its ink span.
void PlaceStretches(const Vec<Stretch>& stretches, const Vec<ShapedGlyph>& shaped, TextLayout& layout) {
    Vec<size_t> order;
    for (size_t i = 0; i < stretches.size();) {
        size_t end = i + 1;
        const bool backwards = IsRightToLeft(stretches[i].script);
        if (backwards)
            while (end < stretches.size() && IsRightToLeft(stretches[end].script)) ++end;
        for (size_t j = 0; j < end - i; ++j) order.push_back(backwards ? end - 1 - j : i + j);
        i = end;
    }
    layout.glyphs.reserve(shaped.size());
    bool inked = false;
    double x = 0;
    for (size_t index : order) {
        const Stretch& stretch = stretches[index];
        double pen = x;
        for (size_t g = stretch.firstGlyph; g < stretch.firstGlyph + stretch.glyphCount; ++g) {
            PlacedGlyph glyph = shaped[g].glyph;
            glyph.x += x;
            layout.glyphs.push_back(glyph);
            const double end = pen + shaped[g].advance;
            if (shaped[g].ink) {
                layout.inkStart = inked ? std::fmin(layout.inkStart, pen) : pen;
                layout.inkEnd = inked ? std::fmax(layout.inkEnd, end) : end;
                inked = true;
            }
            pen = end;
        }
        x += stretch.width;
    }
    layout.advance = x;
}

}  // namespace

int32_t LayOutText(const LogicalFont& font, const char16_t* text, const TextLayout** out) {
    *out = nullptr;
    return Guarded([&] {
        Vec<uint32_t> characters;
        ToCodePoints(text, characters);
        return LayOutCharacters(RequestOf(font), characters.data(), characters.size(), out);
    });
}

namespace {

// Shapes the characters, whose faces are chosen, into the layout.
int32_t Shape(LayoutTable& table, const FontFace* primary, const Vec<uint32_t>& characters,
              const Vec<CharacterClass>& classes, TextLayout& layout) {
    layout.ascent = primary->ascent;
    layout.descent = primary->descent;
    if (primary->underlineThickness > 0) {
        layout.underlinePosition = primary->underlinePosition;
        layout.underlineThickness = primary->underlineThickness;
    }
    layout.strikeoutPosition = primary->strikeoutPosition;
    layout.strikeoutThickness = primary->strikeoutThickness;
    layout.xHeight = primary->xHeight;
    Vec<Stretch> stretches;
    SplitIntoStretches(classes, stretches);
    if (!table.buffer) table.buffer = hb_buffer_create();
    if (!hb_buffer_allocation_successful(table.buffer)) return kNoMemory;
    Vec<ShapedGlyph> shaped;
    for (Stretch& stretch : stretches) {
        ShapeStretch(table.buffer, characters, stretch, shaped);
        if (!hb_buffer_allocation_successful(table.buffer)) return kNoMemory;
    }
    PlaceStretches(stretches, shaped, layout);
    return kOk;
}

}  // namespace

int32_t LayOutCharacters(const FontRequest& font, const uint32_t* text, size_t count, const TextLayout** out) {
    *out = nullptr;
    LayoutTable& table = Layouts();
    const uint64_t requestHash = HashOf(font, text, count);
    const bool longRun = count > kLongestKept;
    auto sameRequest = [&](const KeptLayout& kept) { return kept.HoldsRequest(requestHash, font, text, count); };
    const KeptLayout* found = nullptr;
    if (longRun) {
        if (sameRequest(table.longest)) found = &table.longest;
    } else {
        const uint32_t slot = table.byRequest.Find(requestHash, [&](uint32_t at) { return sameRequest(table.layouts[at]); });
        if (slot != kNoSlot) found = &table.layouts[slot];
    }
    if (found) {
        *out = &found->layout;
        return kOk;
    }
    return Guarded([&] {
        FontList& fonts = FontsFor(font);
        const FontFace* primary = PrimaryFace(fonts);
        Vec<uint32_t> characters;
        Vec<CharacterClass> classes;
        std::vector<const FontFace*> faces;
        if (primary) {
            characters.reserve(count);
            for (size_t i = 0; i < count; ++i) characters.push_back(Visible(text[i]));
            classes.resize(characters.size());
            ResolveScripts(characters, classes);
            ChooseFaces(fonts, primary, characters, classes);
            faces.reserve(count);
            for (const CharacterClass& c : classes) faces.push_back(c.face);
        }
        const uint64_t facesHash = HashOf(primary, faces, text, count);
        auto sameFaces = [&](const KeptLayout& kept) { return kept.HoldsFaces(facesHash, primary, faces, text, count); };
        if (longRun) {
            if (sameFaces(table.longest)) found = &table.longest;
        } else {
            const uint32_t slot = table.byFaces.Find(facesHash, [&](uint32_t at) { return sameFaces(table.layouts[at]); });
            if (slot != kNoSlot) found = &table.layouts[slot];
        }
        TextLayout layout;
        if (found) {
            layout = found->layout;
        } else if (primary) {
            const int32_t status = Shape(table, primary, characters, classes, layout);
            if (status != kOk) return status;
        }
        const uint32_t slot = static_cast<uint32_t>(table.next);
        KeptLayout& kept = longRun ? table.longest : table.layouts[slot];
        if (!longRun) {
            table.byRequest.Unlink(slot);
            table.byFaces.Unlink(slot);
        }
        kept.used = false;
        kept.requestHash = requestHash;
        kept.facesHash = facesHash;
        kept.font = font;
        kept.text.assign(text, text + count);
        kept.primary = primary;
        kept.faces = std::move(faces);
        kept.layout = std::move(layout);
        kept.used = true;
        if (!longRun) {
            table.byRequest.Link(slot, requestHash);
            table.byFaces.Link(slot, facesHash);
            table.next = (table.next + 1) % kKeptLayouts;
        }
        *out = &kept.layout;
        return kOk;
    });
}

}  // namespace tracery
