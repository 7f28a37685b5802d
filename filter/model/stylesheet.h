// Style sheets, class registration and the cascade.
//
// The rules of every style element land in one list in the parse context,
// newest first; the class attribute files an element under its class names;
// and at the end of every element reader ApplyStyles sets the element's
// properties from the rule for its type, the rules for its classes (in class
// table order) and last its own style attribute. Selectors have no
// specificity beyond that order, and a rule reaches only the elements read
// after it.
#ifndef SVGFLT_MODEL_STYLESHEET_H
#define SVGFLT_MODEL_STYLESHEET_H

#include "model/context.h"
#include "model/properties.h"

#include <cstdint>
#include <optional>
#include <string_view>

// One bit per CSS 2 media type.
enum MediaBit : uint32_t {
    kMediaAural = 1,
    kMediaBraille = 2,
    kMediaEmbossed = 4,
    kMediaHandheld = 8,
    kMediaPrint = 16,
    kMediaProjection = 32,
    kMediaScreen = 64,
    kMediaTty = 128,
    kMediaTv = 256,
    kMediaAll = 511,
};
using MediaMask = uint32_t;

// What the declaration parser needs from this load: the document version and
// the internal entities of the XML document while the walk runs.
DeclarationContext DeclarationsFor(const ParseContext* context);

// Reads the rules of a style sheet into context->styleRules, newest first.
// 1; -776 for a rule whose selector or body holds only blanks; -1 when memory
// runs out. Rules read before a failure stay in the list.
int32_t ReadStyleSheet(ParseContext* context, std::string_view sheet);

// Splits a selector into its element name and class name; either may come
// back null, not both. 1; -776 for a selector of blanks only; -1 on
// exhaustion (then both stay null).
int32_t SplitSelector(std::string_view selector, char** typeSelector, char** classSelector);

// Files the element being read under each class name of a class attribute.
// 1, or -1 on exhaustion.
int32_t RegisterClasses(ParseContext* context, std::string_view value);

// The mask of the media types a media attribute names. 1; -776 for an
// unknown or repeated type (the mask keeps the bits set before it); -13
// without a mask.
int32_t ReadMediaList(std::string_view value, MediaMask* mask);

// The first rule in list order for the class and the element name, the
// element name alone, or the class alone, as given. 1 with an owned copy of
// its declarations in *declarations, 0 when no rule fits, -13 when the copy
// cannot be made.
int32_t FindRule(const ParseContext* context, std::optional<std::string_view> className,
                 std::optional<std::string_view> typeName, char** declarations);

// The cascade for the element being read. 1; the first status other than 1
// of the declaration parser; -13 without properties or when a rule's
// declarations cannot be copied.
int32_t ApplyStyles(ParseContext* context, std::string_view elementName, PresentationProperties* properties,
                    bool hasClasses, std::string_view styleAttribute);

#endif
