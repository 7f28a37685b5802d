// Logical fonts to cairo font faces, matched through fontconfig.
//
// Matching is slow next to painting a glyph run, so matched faces are kept
// in a small process-wide table guarded by a mutex: drawings on different
// threads share it safely. The table is fixed in size and holds only cairo
// references, so it allocates nothing of its own.
#include "paint.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <mutex>

namespace tracery {
namespace {

constexpr size_t kFaceNameUnits = sizeof(LogicalFont::faceName) / sizeof(char16_t);
constexpr size_t kCachedFaces = 32;

struct FaceKey {
    char16_t name[kFaceNameUnits];
    int32_t weight;
    bool italic;
};

struct CachedFace {
    FaceKey key;
    cairo_font_face_t* face;  // null: the slot is free
};

struct FaceCache {
    std::mutex lock;
    CachedFace slots[kCachedFaces] = {};
    size_t next = 0;  // the slot the next new face replaces
};

FaceCache& Cache() {
    static FaceCache cache;
    return cache;
}

FaceKey KeyOf(const LogicalFont& font) {
    FaceKey key{};
    for (size_t i = 0; i + 1 < kFaceNameUnits && font.faceName[i]; ++i) key.name[i] = font.faceName[i];
    key.weight = font.weight > 0 ? font.weight : 400;
    if (key.weight > 1000) key.weight = 1000;
    key.italic = font.italic != 0;
    return key;
}

bool SameKey(const FaceKey& a, const FaceKey& b) {
    return a.weight == b.weight && a.italic == b.italic && std::memcmp(a.name, b.name, sizeof(a.name)) == 0;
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
void AddFamilies(FcPattern* pattern, const char16_t* name) {
    char family[kFaceNameUnits * 3 + 1];
    size_t length = 0;
    auto flush = [&] {
        size_t start = 0, end = length;
        while (start < end && (family[start] == ' ' || family[start] == '\'' || family[start] == '"')) ++start;
        while (end > start && (family[end - 1] == ' ' || family[end - 1] == '\'' || family[end - 1] == '"')) --end;
        family[end] = 0;
        const char* chosen = family + start;
        for (const FamilyAlias& alias : kFamilyAliases)
            if (EqualsCaseless(chosen, alias.name)) chosen = alias.family;
        if (*chosen) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(chosen));
        length = 0;
    };
    for (size_t i = 0; i < kFaceNameUnits && name[i]; ++i) {
        const char16_t unit = name[i];
        if (unit == u',') {
            flush();
            continue;
        }
        // Face names are UTF-16; fontconfig takes UTF-8.
        if (unit < 0x80) {
            family[length++] = static_cast<char>(unit);
        } else if (unit < 0x800) {
            family[length++] = static_cast<char>(0xC0 | (unit >> 6));
            family[length++] = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            family[length++] = '?';
        } else {
            family[length++] = static_cast<char>(0xE0 | (unit >> 12));
            family[length++] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            family[length++] = static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    flush();
}

cairo_font_face_t* MatchFace(const FaceKey& key) {
    FcPattern* pattern = FcPatternCreate();
    cairo_font_face_t* face = nullptr;
    if (pattern) {
        AddFamilies(pattern, key.name);
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(key.weight));
        FcPatternAddInteger(pattern, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match) {
            face = cairo_ft_font_face_create_for_pattern(match);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        if (face) cairo_font_face_destroy(face);
        // Without fontconfig's help cairo still has its own choice.
        face = cairo_toy_font_face_create("sans-serif", key.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                          key.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }
    return face;
}

}  // namespace

std::mutex& FontLock() {
    static std::mutex lock;
    return lock;
}

cairo_font_face_t* AcquireFontFace(const LogicalFont& font) {
    const FaceKey key = KeyOf(font);
    FaceCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    for (CachedFace& slot : cache.slots)
        if (slot.face && SameKey(slot.key, key)) return cairo_font_face_reference(slot.face);
    cairo_font_face_t* face = MatchFace(key);
    CachedFace& slot = cache.slots[cache.next];
    cache.next = (cache.next + 1) % kCachedFaces;
    if (slot.face) cairo_font_face_destroy(slot.face);  // runs still using it hold their own reference
    slot.key = key;
    slot.face = face;
    return cairo_font_face_reference(face);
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
