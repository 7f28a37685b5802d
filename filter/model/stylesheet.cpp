/*
 * Turns style sheet text into a linked list of rules held by the parse context and later lays the
 * matching rules over an element's presentation properties. ReadStyleSheet strips comments, cuts
 * the text at braces and hands each selector and body to AddRule, which puts the finished rule at
 * the head of the list. ApplyStyles then asks FindRule for an owned copy of the first fitting
 * declarations and feeds it to ParseDeclarations. Sheets must therefore be read, and the element's
 * classes registered, before ApplyStyles runs for that element. Rules, class table, document
 * version and entity budget are all shared through the one context.
 */
#include "model/stylesheet.h"

#include "basalt.h"
#include "model/properties.h"
#include "model/values.h"
#include "xml/xml.h"
#include "svgflt/status.h"

namespace {

// The "all" entry carries every type's bit at once, so ReadMediaList handles it ahead of its test
// for repeated bits.
struct MediaName {
    std::string_view name;
    MediaMask bits;
};
constexpr MediaName kMediaNames[] = {
    {"aural", kMediaAural},   {"braille", kMediaBraille},       {"embossed", kMediaEmbossed},
    {"handheld", kMediaHandheld}, {"print", kMediaPrint},       {"projection", kMediaProjection},
    {"screen", kMediaScreen}, {"tty", kMediaTty},               {"tv", kMediaTv},
    {"all", kMediaAll},
};
static_assert(sizeof(kMediaNames) / sizeof(kMediaNames[0]) == 10, "nine media types and all");

// Comments run from "/*" to the next "*/", where the "*" of the opener may
// also close ("/*/" is a whole comment); an unclosed comment runs to the end.
// Outside comments a "/" right after a "*" is dropped. The result is owned.
char* CopyWithoutComments(std::string_view text) {
    // The output never grows past the input, so the input size plus one byte for the terminator is
    // enough.
    char* out = static_cast<char*>(BASALT_ALLOC(text.size() + 1, 1));
    if (!out) return nullptr;
    size_t length = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t j = i + 2;
            while (j < text.size() && !(text[j] == '/' && text[j - 1] == '*')) ++j;
            i = j < text.size() ? j + 1 : text.size();
            continue;
        }
        if (text[i] == '/' && i > 0 && text[i - 1] == '*') {
            ++i;
            continue;
        }
        out[length++] = text[i++];
    }
    out[length] = '\0';
    return out;
}

// Builds the rule completely before linking it, so the list never holds a half-filled rule, even
// when an allocation or the selector fails. Both texts are copied, because the caller's views
// point into a buffer it frees.
int32_t AddRule(ParseContext* context, std::string_view selector, std::string_view body) {
    std::string_view declarations = TrimBlanks(body);
    if (declarations.empty()) return StatusBadValue;
    // Zeroed memory leaves the selector pointers null, so a rule given up early has no stray
    // pointers to release.
    auto* rule = static_cast<StyleRule*>(BASALT_ALLOC_ZEROED(1, sizeof(StyleRule)));
    if (!rule) return StatusNoMemory;
    if (StoreOwnedText(&rule->declarations, declarations) != StatusSuccess) {
        BASALT_FREE(rule);
        return StatusNoMemory;
    }
    int32_t status = SplitSelector(selector, &rule->typeSelector, &rule->classSelector);
    if (status != StatusSuccess) {
        rule->next = nullptr;
        ReleaseStyleRules(rule);
        return status;
    }
    // Inserting at the head makes a later rule hide an earlier one with the same selector, since
    // FindRule stops at the first fit.
    rule->next = context->styleRules;
    context->styleRules = rule;
    return StatusSuccess;
}

// Compares names exactly, case included. A rule with both parts, such as "text.big", fits only
// when both names are asked for; a query by type alone or class alone passes it over. With neither
// name given, nothing fits.
bool RuleFits(const StyleRule& rule, const std::optional<std::string_view>& className,
              const std::optional<std::string_view>& typeName) {
    if (className && typeName)
        return rule.typeSelector && rule.classSelector && *className == rule.classSelector &&
               *typeName == rule.typeSelector;
    if (typeName) return !rule.classSelector && rule.typeSelector && *typeName == rule.typeSelector;
    if (className) return !rule.typeSelector && rule.classSelector && *className == rule.classSelector;
    return false;
}

// Parses a copy of the found declarations into the properties; the copy is
// what the tokenizer may cut up.
int32_t ApplyRule(ParseContext* context, std::optional<std::string_view> className,
                  std::optional<std::string_view> typeName, PresentationProperties* properties, bool* applied) {
    char* declarations = nullptr;
    int32_t found = FindRule(context, className, typeName, &declarations);
    *applied = found == 1;
    // Finding no rule is a success that leaves the properties untouched; the caller tells it apart
    // through the applied flag.
    if (found != 1) return found == 0 ? StatusSuccess : found;
    DeclarationContext declarationContext = DeclarationsFor(context);
    int32_t status = ParseDeclarations(&declarationContext, declarations, properties);
    BASALT_FREE(declarations);
    return status;
}

// Insertion sort in place: 5, 2, 4 becomes 2, 5, 4 and then 2, 4, 5. A count of 0 or 1 changes
// nothing.
void SortAscending(uint32_t* values, uint32_t count) {
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t value = values[i];
        uint32_t j = i;
        for (; j > 0 && values[j - 1] > value; --j) values[j] = values[j - 1];
        values[j] = value;
    }
}

// The replacement is a view of the text in the document's entity table, not a copy, so the
// document must outlive its use.
bool LookUpEntity(const void* document, std::string_view name, std::string_view* replacement) {
    const auto& entities = static_cast<const AdvXMLParser::Document*>(document)->Entities();
    auto found = entities.find(name);
    if (found == entities.end()) return false;
    *replacement = std::string_view(found->second);
    return true;
}

}  // namespace

DeclarationContext DeclarationsFor(const ParseContext* context) {
    DeclarationContext declarations{};
    declarations.version = context ? context->version : 1.1;
    if (context && context->xmlDocument) {
        declarations.lookup = LookUpEntity;
        declarations.document = context->xmlDocument;
    }
    // Points at the context's own counter, so the declaration lists of one load all draw on the
    // same budget instead of each starting afresh.
    if (context) declarations.entityBytesLeft = &context->budget.entityBytesLeft;
    return declarations;
}

int32_t ReadStyleSheet(ParseContext* context, std::string_view sheet) {
    if (!context) return StatusMissingArgument;
    std::string_view trimmed = TrimBlanks(sheet);
    if (trimmed.empty()) return StatusSuccess;
    // Comments go before the search for braces, so a brace inside a comment cannot open or close a
    // rule.
    char* text = CopyWithoutComments(trimmed);
    if (!text) return StatusNoMemory;
    std::string_view rest(text);

    int32_t status = StatusSuccess;
    size_t start = 0;
    while (start < rest.size()) {
        size_t open = rest.find('{', start);
        if (open == std::string_view::npos) break;
        size_t close = rest.find('}', open + 1);
        if (close == std::string_view::npos) break;  // a last rule without its "}" is dropped
        std::string_view selector = rest.substr(start, open - start);
        std::string_view body = rest.substr(open + 1, close - open - 1);
        // Something like "a{}" is skipped here without an error, while a body of blanks reaches
        // AddRule and is refused with StatusBadValue.
        if (!selector.empty() && !body.empty()) {
            status = AddRule(context, selector, body);
            if (status != StatusSuccess) break;
        }
        start = close + 1;
    }
    BASALT_FREE(text);
    return status;
}

int32_t SplitSelector(std::string_view selector, char** typeSelector, char** classSelector) {
    if (!typeSelector || !classSelector) return StatusMissingArgument;
    *typeSelector = nullptr;
    *classSelector = nullptr;
    std::string_view text = TrimBlanks(selector);
    if (text.empty()) return StatusBadValue;

    std::optional<std::string_view> typeName;
    std::optional<std::string_view> className;
    // ".big" gives only the class "big", "text" only a type, and "text.big" both. The split is at
    // the first dot, so "a.b.c" has the type "a" and the class "b.c".
    if (text[0] == '.') {
        className = text.substr(1);
    } else {
        size_t dot = text.find('.', 1);
        if (dot == std::string_view::npos) {
            typeName = text;
        } else {
            typeName = text.substr(0, dot);
            className = text.substr(dot + 1);
        }
    }
    if (typeName) {
        if (StoreOwnedText(typeSelector, *typeName) != StatusSuccess) return StatusNoMemory;
    }
    if (className) {
        if (StoreOwnedText(classSelector, *className) != StatusSuccess) {
            // The type name may already be stored; it is released so that a failed split leaves
            // the caller nothing to own.
            ReleaseOwnedText(typeSelector);
            return StatusNoMemory;
        }
    }
    return StatusSuccess;
}

int32_t RegisterClasses(ParseContext* context, std::string_view value) {
    if (!context) return StatusMissingArgument;
    return ForEachToken(value, IsBlank, [context](std::string_view name) { return RegisterClassName(context, name); });
}

int32_t ReadMediaList(std::string_view value, MediaMask* mask) {
    if (!mask) return StatusMissingArgument;
    *mask = 0;
    auto isSeparator = [](char c) { return IsBlank(c) || c == ','; };
    // "screen, print" gives 64 | 16 = 80. "all" may follow other types and widens the mask to 511,
    // but a single type after "all" counts as a repeat, because its bit is already set.
    return ForEachToken(value, isSeparator, [mask](std::string_view name) {
        for (const MediaName& media : kMediaNames) {
            if (!EqualsCaseless(name, media.name)) continue;
            if (media.bits == kMediaAll) {
                *mask = kMediaAll;
                return static_cast<int32_t>(StatusSuccess);
            }
            if (*mask & media.bits) return static_cast<int32_t>(StatusBadValue);
            *mask |= media.bits;
            return static_cast<int32_t>(StatusSuccess);
        }
        return static_cast<int32_t>(StatusBadValue);
    });
}

// The caller owns the returned copy and must free it, as ApplyRule does.
int32_t FindRule(const ParseContext* context, std::optional<std::string_view> className,
                 std::optional<std::string_view> typeName, char** declarations) {
    if (!context || !declarations) return StatusMissingArgument;
    *declarations = nullptr;
    for (const StyleRule* rule = context->styleRules; rule; rule = rule->next) {
        if (!RuleFits(*rule, className, typeName)) continue;
        return StoreOwnedText(declarations, rule->declarations) == StatusSuccess ? 1 : StatusMissingArgument;
    }
    return 0;
}

int32_t ApplyStyles(ParseContext* context, std::string_view elementName, PresentationProperties* properties,
                    bool hasClasses, std::string_view styleAttribute) {
    if (!context || !properties) return StatusMissingArgument;
    bool applied = false;
    int32_t status = ApplyRule(context, std::nullopt, elementName, properties, &applied);
    if (status != StatusSuccess) return status;

    // The element's own class entries, visited in class table order: the
    // same entries, in the same order, as a walk over the whole table that
    // asks each entry whether it lists the element.
    if (hasClasses && context->classCount > 0 && context->readingClassesOf == context->elementCount) {
        SortAscending(context->readingClasses, context->readingClassCount);
        for (uint32_t i = 0; i < context->readingClassCount; ++i) {
            std::string_view className(context->classTable[context->readingClasses[i]].name);
            status = ApplyRule(context, className, elementName, properties, &applied);
            // A rule for the class alone is a fallback, tried only when no rule names both type
            // and class. For a "rect" of class "big", a "rect.big" rule keeps ".big" from being
            // applied at all.
            if (status == StatusSuccess && !applied)
                status = ApplyRule(context, className, std::nullopt, properties, &applied);
            if (status != StatusSuccess) return status;
        }
    }

    // The style attribute comes last because later declarations overwrite earlier ones; this order
    // is what gives it precedence over the rules.
    if (styleAttribute.empty()) return StatusSuccess;
    DeclarationContext declarationContext = DeclarationsFor(context);
    return ParseDeclarations(&declarationContext, styleAttribute, properties);
}
