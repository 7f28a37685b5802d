// Logical fonts to font faces, through fontconfig's sorted list of the
// installed fonts for the font's families, weight and slant.
//
// Sorting is slow next to laying out a run, so the sorted lists of the
// logical fonts last used are kept in a small table, and every font file
// that a character was taken from stays open for the rest of the process:
// a run never opens a file that an earlier run opened. Both tables are
// process-wide behind FontLock(). They are the library's own cache, not a
// drawing's, so they take their memory from the C++ heap rather than from
// Basalt, whose bookkeeping counts what a drawing or a load leaves behind.
#include "fonts.h"
#include "paint.h"

#include <cairo-ft.h>
#include <fontconfig/fcfreetype.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tracery {
namespace {

constexpr size_t kFaceNameUnits = sizeof(LogicalFont::faceName) / sizeof(char16_t);
constexpr size_t kCachedLists = 32;

// Face names are UTF-16; fontconfig takes UTF-8. They are converted one
// unit at a time, a surrogate unit becoming "?".
void AppendUtf8(std::string& out, char16_t unit) {
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        out += '?';
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// Names the builder or documents use for the generic families.
struct FamilyAlias {
    const char* name;
    const char* family;
};
constexpr FamilyAlias kFamilyAliases[] = {
    {"sansserif", "sans-serif"},
    {"sans", "sans-serif"},
    {"mono", "monospace"},
};

bool EqualsCaseless(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// Adds each family of a comma-separated list, trimmed and unquoted.
void AddFamilies(FcPattern* pattern, const std::string& list) {
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        size_t first = start, last = end;
        auto blank = [](char c) { return c == ' ' || c == '\'' || c == '"'; };
        while (first < last && blank(list[first])) ++first;
        while (last > first && blank(list[last - 1])) --last;
        std::string family = list.substr(first, last - first);
        const char* chosen = family.c_str();
        for (const FamilyAlias& alias : kFamilyAliases)
            if (EqualsCaseless(chosen, alias.name)) chosen = alias.family;
        if (*chosen) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(chosen));
        start = end + 1;
    }
}

// ---- Opened font files ----

// What tells two opened faces apart: fontconfig may ask for a face to be
// emboldened or slanted when the family lacks a bold or italic member.
struct FaceIdentity {
    std::string file;
    int index = 0;
    bool emboldened = false;
    bool slanted = false;

    bool operator==(const FaceIdentity& other) const {
        return index == other.index && emboldened == other.emboldened && slanted == other.slanted &&
               file == other.file;
    }
};

struct OpenedFace {
    FaceIdentity identity;
    FontFace face;
};

struct FaceTable {
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<OpenedFace>> faces;
};

// The tables are made once and never destroyed: cairo's own caches may hold
// the faces until the process ends, and a teardown at exit would pull them
// from under a thread that is still painting.
FaceTable& Faces() {
    static FaceTable* table = new FaceTable;
    return *table;
}

bool IdentityOf(FcPattern* font, FaceIdentity* identity) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    identity->file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(font, FC_INDEX, 0, &identity->index) != FcResultMatch) identity->index = 0;
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) identity->emboldened = embolden != FcFalse;
    FcMatrix* matrix = nullptr;
    identity->slanted = FcPatternGetMatrix(font, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix && matrix->xy != 0;
    return true;
}

// Reads the file once: HarfBuzz shapes from the bytes and FreeType, which
// cairo draws the glyphs with, reads the same bytes from memory.
std::unique_ptr<OpenedFace> OpenFace(const FaceIdentity& identity, FcPattern* font, FT_Library library) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(identity.file.c_str());
    if (!blob) return nullptr;
    unsigned int length = 0;
    const char* bytes = hb_blob_get_data(blob, &length);
    FT_Face ftFace = nullptr;
    if (!bytes || FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes), static_cast<FT_Long>(length),
                                     identity.index, &ftFace) != 0) {
        hb_blob_destroy(blob);
        return nullptr;
    }
    if (!FT_IS_SCALABLE(ftFace) || ftFace->units_per_EM == 0) {
        FT_Done_Face(ftFace);
        hb_blob_destroy(blob);
        return nullptr;
    }
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(ftFace);
        hb_blob_destroy(blob);
        return nullptr;
    }
    unsigned int synthesis = 0;
    if (identity.emboldened) synthesis |= CAIRO_FT_SYNTHESIZE_BOLD;
    if (identity.slanted) synthesis |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
    if (synthesis) cairo_ft_font_face_set_synthesize(cairoFace, synthesis);

    auto opened = std::make_unique<OpenedFace>();
    opened->identity = identity;
    FontFace& face = opened->face;
    face.cairoFace = cairoFace;
    hb_face_t* shapingFace = hb_face_create(blob, static_cast<unsigned int>(identity.index));
    face.shaper = hb_font_create(shapingFace);  // holds the face, which holds the bytes
    hb_face_destroy(shapingFace);
    const int upem = ftFace->units_per_EM;
    hb_font_set_scale(face.shaper, upem, upem);
    face.unitsPerEm = upem;
    face.ascent = ftFace->ascender / face.unitsPerEm;
    face.descent = -ftFace->descender / face.unitsPerEm;
    if (ftFace->underline_thickness > 0) {
        face.underlinePosition = -ftFace->underline_position / face.unitsPerEm;
        face.underlineThickness = ftFace->underline_thickness / face.unitsPerEm;
    }
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2))) {
        if (os2->version != 0xFFFFu && os2->yStrikeoutSize > 0) {
            face.strikeoutPosition = os2->yStrikeoutPosition / face.unitsPerEm;
            face.strikeoutThickness = os2->yStrikeoutSize / face.unitsPerEm;
        }
        if (os2->version >= 2 && os2->sxHeight > 0) face.xHeight = os2->sxHeight / face.unitsPerEm;
    }
    FcCharSet* coverage = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &coverage) == FcResultMatch && coverage)
        face.coverage = FcCharSetCopy(coverage);
    else
        face.coverage = FcFreeTypeCharSet(ftFace, nullptr);
    // The blob's own reference is never given back: FreeType reads the
    // glyphs from its bytes for as long as the face is open, which is the
    // rest of the process.
    return opened;
}

// The face for one entry of a sorted list, opened on first use; null when
// the file cannot be read.
const FontFace* FaceFor(FcPattern* request, FcPattern* sortedFont) {
    FcPattern* font = FcFontRenderPrepare(nullptr, request, sortedFont);
    if (!font) return nullptr;
    const FontFace* found = nullptr;
    FaceIdentity identity;
    if (IdentityOf(font, &identity)) {
        FaceTable& table = Faces();
        for (const auto& opened : table.faces)
            if (opened->identity == identity) found = &opened->face;
        if (!found) {
            if (!table.library && FT_Init_FreeType(&table.library) != 0) table.library = nullptr;
            std::unique_ptr<OpenedFace> opened = table.library ? OpenFace(identity, font, table.library) : nullptr;
            if (opened) {
                found = &opened->face;
                table.faces.push_back(std::move(opened));
            }
        }
    }
    FcPatternDestroy(font);
    return found;
}

}  // namespace

// ---- Sorted lists ----

class FontList {
public:
    FontList() = default;
    FontList(const FontList&) = delete;
    FontList& operator=(const FontList&) = delete;
    ~FontList() { Clear(); }

    bool Holds(const FontRequest& key) const { return used_ && key_ == key; }

    void Sort(const FontRequest& key) {
        Clear();
        key_ = key;
        used_ = true;
        request_ = FcPatternCreate();
        if (!request_) return;
        AddFamilies(request_, key.families);
        FcPatternAddInteger(request_, FC_WEIGHT, FcWeightFromOpenType(key.weight));
        FcPatternAddInteger(request_, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, request_, FcMatchPattern);
        FcDefaultSubstitute(request_);
        FcResult result = FcResultNoMatch;
        // Trimming drops the fonts that add no character the ones before
        // them lack, which never changes the first font that has a character.
        sorted_ = FcFontSort(nullptr, request_, FcTrue, nullptr, &result);
        if (sorted_) entries_.assign(static_cast<size_t>(sorted_->nfont), Entry{});
    }

    const FontFace* Primary() {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (const FontFace* face = Face(i)) return face;
        return nullptr;
    }

    const FontFace* FirstWith(uint32_t character) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            const FcCharSet* coverage = Coverage(i);
            if (!coverage || !FcCharSetHasChar(coverage, character)) continue;
            if (const FontFace* face = Face(i)) return face;
        }
        return nullptr;
    }

private:
    struct Entry {
        bool tried = false;
        const FontFace* face = nullptr;
        bool coverageRead = false;
        FcCharSet* coverage = nullptr;  // the sorted set's, which holds it
    };

    // Found once: a pattern is searched element by element, and every
    // character of every run asks.
    const FcCharSet* Coverage(size_t i) {
        Entry& entry = entries_[i];
        if (!entry.coverageRead) {
            entry.coverageRead = true;
            if (FcPatternGetCharSet(sorted_->fonts[i], FC_CHARSET, 0, &entry.coverage) != FcResultMatch)
                entry.coverage = nullptr;
        }
        return entry.coverage;
    }

    const FontFace* Face(size_t i) {
        Entry& entry = entries_[i];
        if (!entry.tried) {
            entry.tried = true;
            entry.face = FaceFor(request_, sorted_->fonts[i]);
        }
        return entry.face;
    }

    void Clear() {
        if (sorted_) FcFontSetDestroy(sorted_);
        if (request_) FcPatternDestroy(request_);
        sorted_ = nullptr;
        request_ = nullptr;
        entries_.clear();
        used_ = false;
    }

    FontRequest key_;
    bool used_ = false;
    FcPattern* request_ = nullptr;
    FcFontSet* sorted_ = nullptr;
    std::vector<Entry> entries_;  // one per font of sorted_
};

namespace {

struct ListTable {
    FontList lists[kCachedLists];
    size_t next = 0;  // the list the next new logical font replaces
};

ListTable& Lists() {
    static ListTable* table = new ListTable;
    return *table;
}

}  // namespace

std::mutex& FontLock() {
    static std::mutex lock;
    return lock;
}

FontRequest RequestOf(const LogicalFont& font) {
    FontRequest request;
    for (size_t i = 0; i + 1 < kFaceNameUnits && font.faceName[i]; ++i) AppendUtf8(request.families, font.faceName[i]);
    request.weight = font.weight > 0 ? font.weight : 400;
    if (request.weight > 1000) request.weight = 1000;
    request.italic = font.italic != 0;
    return request;
}

FontList& FontsFor(const FontRequest& key) {
    ListTable& table = Lists();
    for (FontList& list : table.lists)
        if (list.Holds(key)) return list;
    FontList& list = table.lists[table.next];
    table.next = (table.next + 1) % kCachedLists;
    list.Sort(key);
    return list;
}

const FontFace* PrimaryFace(FontList& list) { return list.Primary(); }

const FontFace* FirstFaceWith(FontList& list, uint32_t character) { return list.FirstWith(character); }

bool FaceHas(const FontFace* face, uint32_t character) {
    return face && face->coverage && FcCharSetHasChar(face->coverage, character);
}

}  // namespace tracery

#if defined(__SANITIZE_ADDRESS__)
// fontconfig loses a block while it reads its configuration files, once per
// process, before any font is matched. Sanitizer builds of every program
// that loads this library would otherwise fail their leak check on it. The
// library is built without frame pointers, so the leak's stack ends in its
// own module and only the module's name can select it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
