#include "model/properties.h"
#include "model/limits.h"

#include "svgflt/status.h"

namespace {

constexpr std::string_view kFontFamily = "font-family";

// Splits a declaration list at ";", skipping empty pieces. Each list (and
// each entity expanded inside one) has its own cursor, so a nested split
// never disturbs the position of the list around it.
struct DeclarationCursor {
    std::string_view text;
    size_t position;

    bool Next(std::string_view* piece) {
        while (position < text.size() && text[position] == ';') ++position;
        if (position >= text.size()) return false;
        size_t end = text.find(';', position);
        if (end == std::string_view::npos) end = text.size();
        *piece = text.substr(position, end - position);
        position = end;
        return true;
    }
};

// A name or value gathered into a fixed buffer of the longest kept length.
struct BoundedText {
    char bytes[kDeclarationPartMax];
    size_t length;
    bool overflow;

    void Add(char c) {
        if (length < kDeclarationPartMax) {
            bytes[length++] = c;
        } else {
            overflow = true;
        }
    }
    std::string_view View() const { return std::string_view(bytes, length); }
};

enum class SpaceRule { KeepForFontFamily, DropAll };

struct Declaration {
    BoundedText name;
    BoundedText value;
};

// Splits one piece into its name (every non-blank byte before the first
// ":") and value (the rest after leading blanks, without tab, LF and CR, and
// without spaces unless the name is font-family and the rule keeps them).
// False when the piece holds only blanks or a part is too long to keep.
bool SplitDeclaration(std::string_view piece, SpaceRule rule, Declaration* out) {
    out->name.length = 0;
    out->name.overflow = false;
    out->value.length = 0;
    out->value.overflow = false;
    size_t i = 0;
    while (i < piece.size() && IsBlank(piece[i])) ++i;
    if (i == piece.size()) return false;
    for (; i < piece.size() && piece[i] != ':'; ++i) {
        if (!IsBlank(piece[i])) out->name.Add(piece[i]);
    }
    if (i < piece.size()) ++i;  // the ":"
    while (i < piece.size() && IsBlank(piece[i])) ++i;
    const bool keepSpaces = rule == SpaceRule::KeepForFontFamily && EqualsCaseless(out->name.View(), kFontFamily);
    for (; i < piece.size(); ++i) {
        char c = piece[i];
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == ' ' && !keepSpaces) continue;
        out->value.Add(c);
    }
    return !out->name.overflow && !out->value.overflow;
}

}  // namespace

int32_t ParseDeclarations(const DeclarationContext* context, std::string_view text, PresentationProperties* block) {
    if (!context || !block || text.data() == nullptr) return StatusMissingArgument;
    int32_t status = StatusSuccess;
    DeclarationCursor outer{text, 0};
    std::string_view piece;
    Declaration declaration;
    while (outer.Next(&piece)) {
        if (!SplitDeclaration(piece, SpaceRule::KeepForFontFamily, &declaration)) continue;
        std::string_view name = declaration.name.View();
        std::string_view value = declaration.value.View();
        if (!name.empty() && name[0] == '&' && value.empty()) {
            std::string_view replacement;
            if (!context->lookup || !context->lookup(context->document, name.substr(1), &replacement)) continue;
            if (context->entityBytesLeft && !Spend(context->entityBytesLeft, replacement.size()))
                return StatusLimitExceeded;
            // The entity's declarations go straight to SetProperty: a
            // reference inside them is not expanded again, so expansion
            // never recurses.
            DeclarationCursor inner{replacement, 0};
            Declaration nested;
            while (inner.Next(&piece)) {
                if (!SplitDeclaration(piece, SpaceRule::DropAll, &nested)) continue;
                status = SetProperty(block, nested.name.View(), nested.value.View(), context->version);
            }
            continue;
        }
        status = SetProperty(block, name, value, context->version);
    }
    return status;
}
