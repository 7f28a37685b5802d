// Style sheets for the full mode: the rules of every style element, with
// type, universal, id, class and attribute selectors, :first-child,
// descendant and child combinators, specificity, source order and
// !important, matched against the kept XML tree once per document.
#include "full/picture.h"

#include "model/values.h"

#include <algorithm>

namespace {

using AdvXMLParser::Element;

// One compound of a selector, such as rect.big[x]. The views point into the picture's cssText, so
// they hold only while that buffer is neither changed nor freed. ParseSelector leaves type empty
// for a "*", and MatchesCompound relies on that, since it skips the name test only for an empty
// type.
struct SimpleSelector {
    std::string_view type;  // empty or "*": any
    FullVector<std::string_view> ids;
    FullVector<std::string_view> classes;
    struct AttributeTest {
        std::string_view name, value;
        // False for a test such as [x], which asks only that the attribute is present. [x=""] sets
        // it and asks for an empty value.
        bool hasValue;
    };
    FullVector<AttributeTest> attributes;
    bool firstChild = false;
    // Kept on the right-hand compound of a pair: in "a > b", b holds '>' and a holds 0.
    char combinator = 0;  // to the compound on the left: ' ' descendant, '>' child, 0 none
};

struct Selector {
    FullVector<SimpleSelector> compounds;  // left to right
    uint32_t specificity = 0;
};

// The cast is needed because char may be signed. Bytes from 0x80 up count as name characters, so a
// name in UTF-8 is not cut in the middle of a character.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// Leaves *at on the first character that is not part of the name. If there is none at *at, the
// result is empty and *at does not move.
std::string_view ReadName(std::string_view text, size_t* at) {
    const size_t start = *at;
    while (*at < text.size() && IsNameChar(text[*at])) ++*at;
    return text.substr(start, *at - start);
}

// Only a matching pair of quotes is taken off. The size test keeps a lone quote character from
// being treated as both ends of a pair.
std::string_view Unquote(std::string_view value) {
    value = TrimBlanks(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// One selector of a list; false for one this reader does not know, which
// then matches nothing.
bool ParseSelector(std::string_view text, Selector* out) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    size_t at = 0;
    char pending = 0;
    uint32_t ids = 0, classes = 0, types = 0;
    while (at < text.size()) {
        SimpleSelector compound;
        // The combinator was read at the end of the previous pass, because it stands before the
        // compound it belongs to. The first compound has nothing on its left and gets 0.
        compound.combinator = out->compounds.empty() ? 0 : pending;
        bool any = false;
        if (text[at] == '*') {
            ++at;
            any = true;
        } else if (IsNameChar(text[at])) {
            compound.type = ReadName(text, &at);
            ++types;
            any = true;
        }
        while (at < text.size()) {
            const char c = text[at];
            if (c == '#') {
                ++at;
                compound.ids.push_back(ReadName(text, &at));
                ++ids;
            } else if (c == '.') {
                ++at;
                compound.classes.push_back(ReadName(text, &at));
                ++classes;
            } else if (c == '[') {
                const size_t close = text.find(']', at);
                if (close == std::string_view::npos) return false;
                std::string_view inside = text.substr(at + 1, close - at - 1);
                const size_t equals = inside.find('=');
                SimpleSelector::AttributeTest test;
                test.hasValue = equals != std::string_view::npos;
                test.name = TrimBlanks(test.hasValue ? inside.substr(0, equals) : inside);
                test.value = test.hasValue ? Unquote(inside.substr(equals + 1)) : std::string_view();
                // In [class~=a] the text before the equals sign is "class~", which does not end in
                // a name character. The whole selector is refused, rather than matched as a plain
                // equality.
                if (test.hasValue && !test.name.empty() && !IsNameChar(test.name.back())) return false;  // ~= |= ...
                compound.attributes.push_back(test);
                ++classes;
                at = close + 1;
            } else if (c == ':') {
                ++at;
                std::string_view pseudo = ReadName(text, &at);
                if (pseudo != "first-child") return false;
                compound.firstChild = true;
                ++classes;
            } else {
                break;
            }
            any = true;
        }
        // Each pass has to consume a part of a compound, or the loop would never move on. This
        // also refuses "a + b": the blank is taken as a descendant combinator, and the next pass
        // then starts at '+', which opens no compound.
        if (!any) return false;
        out->compounds.push_back(compound);
        // The combinator to the next compound.
        bool blank = false;
        while (at < text.size() && IsBlank(text[at])) {
            ++at;
            blank = true;
        }
        if (at >= text.size()) break;
        // Tested before the blank, so that "a > b" gives a child combinator although blanks stand
        // around the sign.
        if (text[at] == '>') {
            pending = '>';
            ++at;
            while (at < text.size() && IsBlank(text[at])) ++at;
        } else if (blank) {
            pending = ' ';
        } else {
            return false;  // + ~ and anything else
        }
    }
    // An id outweighs classes and a class outweighs element names as long as the two lower counts
    // stay below 100. "#a .b rect" gives 10000 + 100 + 1 = 10101. Attribute tests were counted
    // with the classes.
    out->specificity = ids * 10000 + classes * 100 + types;
    return !out->compounds.empty();
}

// Compares whole blank-separated words, so class="big red" has the class red but not re.
bool HasClass(const Element* element, std::string_view name) {
    const auto attribute = element->RawValueOf("class");
    if (!attribute) return false;
    std::string_view list = *attribute;
    size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && IsBlank(list[at])) ++at;
        const size_t start = at;
        while (at < list.size() && !IsBlank(list[at])) ++at;
        if (list.substr(start, at - start) == name) return true;
    }
    return false;
}

// Null once the parent is not an element, which ends the climb in Matches at the root element.
const Element* ParentElement(const Element* element) {
    const AdvXMLParser::Node* parent = element->Parent();
    if (!parent || !parent->IsKind(AdvXMLParser::KindElement)) return nullptr;
    return static_cast<const Element*>(parent);
}

// Only element nodes count, so text or a comment ahead of the element does not stop it from being
// the first child.
bool IsFirstChild(const Element* element) {
    const AdvXMLParser::Node* parent = element->Parent();
    if (!parent) return false;
    const auto* container = static_cast<const AdvXMLParser::NodeContainer*>(parent);
    for (const AdvXMLParser::Node* child : container->Children())
        if (child->IsKind(AdvXMLParser::KindElement)) return child == element;
    return false;
}

// Every test has to hold. An element has one id value, so "#a#b" matches nothing. The id is
// trimmed before it is compared, while attribute values are compared exactly as RawValueOf gives
// them.
bool MatchesCompound(const SimpleSelector& s, const Element* element) {
    if (!s.type.empty() && element->Name() != s.type) return false;
    for (std::string_view id : s.ids) {
        const auto attribute = element->RawValueOf("id");
        if (!attribute || TrimBlanks(*attribute) != id) return false;
    }
    for (std::string_view name : s.classes)
        if (!HasClass(element, name)) return false;
    for (const SimpleSelector::AttributeTest& test : s.attributes) {
        const auto attribute = element->RawValueOf(test.name);
        if (!attribute) return false;
        if (test.hasValue && *attribute != test.value) return false;
    }
    if (s.firstChild && !IsFirstChild(element)) return false;
    return true;
}

// Right to left: the last compound on the element, then each combinator
// towards the root.
bool Matches(const Selector& selector, size_t last, const Element* element) {
    if (!MatchesCompound(selector.compounds[last], element)) return false;
    if (last == 0) return true;
    const char combinator = selector.compounds[last].combinator;
    // With a descendant combinator, an ancestor that fits its compound but fails further left is
    // not the end: the climb goes on to the next one. For "a > b c", a nearer b whose parent is
    // not a is passed over for a b higher up. A child combinator allows just the direct parent.
    for (const Element* up = ParentElement(element); up; up = ParentElement(up)) {
        if (Matches(selector, last - 1, up)) return true;
        if (combinator == '>') return false;
    }
    return false;
}

// A rule holds one selector. The selectors of a comma list become separate rules that share one
// run of declarations, given by its first index and its count.
struct Rule {
    Selector selector;
    uint32_t firstDeclaration, declarationCount;
    uint32_t order;
};

// Text with the CSS comments and the CDATA-like markers left out.
void AppendWithoutComments(std::string_view text, FullVector<char>* out) {
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "/*") == 0) {
            const size_t close = text.find("*/", i + 2);
            // A comment that is not closed swallows the rest of this text.
            i = close == std::string_view::npos ? text.size() : close + 2;
            out->push_back(' ');
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            i += 4;
            continue;
        }
        if (text.compare(i, 3, "-->") == 0) {
            i += 3;
            continue;
        }
        out->push_back(text[i++]);
    }
}

// Appends to out without clearing it; the caller finds the size of the new run by comparing sizes.
// The last declaration needs no semicolon, since a missing one is taken to be at the end of the
// body.
void ParseDeclarations(std::string_view body, FullVector<CssDeclaration>* out) {
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find(';', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view declaration = body.substr(start, end - start);
        start = end + 1;
        // The first colon divides name from value, so further colons stay in the value. A piece
        // without any colon is dropped.
        const size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        CssDeclaration d;
        d.name = TrimBlanks(declaration.substr(0, colon));
        std::string_view value = TrimBlanks(declaration.substr(colon + 1));
        // Searching from the end and trimming what follows accepts "red ! important" as well,
        // leaving the value "red". Any other word after the mark leaves the value as it was
        // written.
        const size_t bang = value.rfind('!');
        if (bang != std::string_view::npos && EqualsCaseless(TrimBlanks(value.substr(bang + 1)), "important")) {
            d.important = true;
            value = TrimBlanks(value.substr(0, bang));
        }
        d.value = value;
        if (!d.name.empty()) out->push_back(d);
    }
}

// The rules sorted by what their last compound needs of an element: an
// id, a class, an element name, or nothing. An element is then tried only
// against the rules it could match, instead of against every rule of
// every sheet; the rules it is tried against keep their source order.
class RuleIndex {
public:
    // Each rule goes into exactly one list, under one key that an element must have to match:
    // "rect.b#a" is filed under the id a. The remaining tests are left to Matches. Calling back()
    // needs at least one compound, which ParseSelector ensures whenever it returns true.
    explicit RuleIndex(const FullVector<Rule>& rules) {
        for (uint32_t r = 0; r < rules.size(); ++r) {
            const SimpleSelector& last = rules[r].selector.compounds.back();
            if (!last.ids.empty()) byId_.push_back({last.ids.front(), r});
            else if (!last.classes.empty()) byClass_.push_back({last.classes.front(), r});
            else if (!last.type.empty() && last.type != "*") byType_.push_back({last.type, r});
            else anyElement_.push_back(r);
        }
        for (FullVector<Keyed>* list : {&byId_, &byClass_, &byType_}) std::sort(list->begin(), list->end());
    }

    // The rules that could match element, in source order, each once.
    void Candidates(const Element* element, FullVector<uint32_t>* out) const {
        out->assign(anyElement_.begin(), anyElement_.end());
        AddKeyed(byType_, element->Name(), out);
        // The id is trimmed just as in MatchesCompound. If the two differed, the index would hide
        // rules that do match.
        if (!byId_.empty())
            if (const auto id = element->RawValueOf("id"))
                AddKeyed(byId_, TrimBlanks(*id), out);
        if (!byClass_.empty())
            if (const auto classes = element->RawValueOf("class")) {
                const std::string_view list = *classes;
                size_t at = 0;
                while (at < list.size()) {
                    while (at < list.size() && IsBlank(list[at])) ++at;
                    const size_t start = at;
                    while (at < list.size() && !IsBlank(list[at])) ++at;
                    if (at > start) AddKeyed(byClass_, list.substr(start, at - start), out);
                }
            }
        // The candidates were gathered list by list, so sorting the rule numbers restores source
        // order. Repeats come from a word given twice, as in class="a a", and unique can remove
        // them only once they are neighbours.
        std::sort(out->begin(), out->end());
        out->erase(std::unique(out->begin(), out->end()), out->end());
    }

private:
    struct Keyed {
        std::string_view key;
        uint32_t rule;
        bool operator<(const Keyed& other) const {
            return key != other.key ? key < other.key : rule < other.rule;
        }
    };

    // The search compares keys alone and so lands on the first entry of a run of equal keys; the
    // loop then takes the whole run. The list has to be sorted already, as the constructor leaves
    // it.
    static void AddKeyed(const FullVector<Keyed>& list, std::string_view key, FullVector<uint32_t>* out) {
        auto at = std::lower_bound(list.begin(), list.end(), key,
                                   [](const Keyed& entry, std::string_view k) { return entry.key < k; });
        for (; at != list.end() && at->key == key; ++at) out->push_back(at->rule);
    }

    FullVector<Keyed> byId_, byClass_, byType_;
    FullVector<uint32_t> anyElement_;
};

}  // namespace

// Fills cssMatches with the declarations of all elements one after another. Those of element i lie
// from cssFirst[i] up to, but not including, cssFirst[i + 1]. Without style text or a usable rule
// it returns early and leaves both as they were. The sources are indexed by element number, like
// the parse elements.
void MatchStyleSheets(FullPicture* picture) {
    const ParseContext* parse = picture->parse;
    picture->cssText.clear();
    // Every style element's text first, so the views below stay put.
    for (int32_t i = 0; i < parse->elementCount; ++i) {
        if (parse->elements[i].kind != kElementStyle || !picture->sources[static_cast<size_t>(i)]) continue;
        const auto type = picture->sources[static_cast<size_t>(i)]->RawValueOf("type");
        // A missing or blank type is taken as CSS; any other type than text/css leaves the
        // element's text out.
        if (type && !TrimBlanks(*type).empty() && TrimBlanks(*type) != "text/css") continue;
        for (const AdvXMLParser::Node* child : picture->sources[static_cast<size_t>(i)]->Children()) {
            if (child->IsKind(AdvXMLParser::KindText) || child->IsKind(AdvXMLParser::KindCData))
                AppendWithoutComments(static_cast<const AdvXMLParser::ValueNode*>(child)->Value(), &picture->cssText);
        }
        // Keeps the end of one sheet from joining a name at the start of the next.
        picture->cssText.push_back('\n');
    }
    if (picture->cssText.empty()) return;
    const std::string_view css(picture->cssText.data(), picture->cssText.size());

    FullVector<CssDeclaration> declarations;
    FullVector<Rule> rules;
    size_t at = 0;
    uint32_t order = 0;
    while (at < css.size()) {
        const size_t open = css.find('{', at);
        if (open == std::string_view::npos) break;
        const size_t close = css.find('}', open);
        if (close == std::string_view::npos) break;
        std::string_view selectors = TrimBlanks(css.substr(at, open - at));
        std::string_view body = css.substr(open + 1, close - open - 1);
        at = close + 1;
        if (!selectors.empty() && selectors[0] == '@') continue;  // at-rules are passed over
        // The declarations are stored once, ahead of the selectors, so each selector of the list
        // can refer to the same run.
        const uint32_t first = static_cast<uint32_t>(declarations.size());
        ParseDeclarations(body, &declarations);
        const uint32_t count = static_cast<uint32_t>(declarations.size()) - first;
        size_t start = 0;
        // The end itself is allowed as a start, where substr gives an empty piece that
        // ParseSelector refuses. For "a,b" the starts are 0 and 2, then 4 ends the loop.
        while (start <= selectors.size()) {
            size_t comma = selectors.find(',', start);
            if (comma == std::string_view::npos) comma = selectors.size();
            Rule rule;
            // A refused selector is dropped alone; the others of its list still become rules.
            if (ParseSelector(selectors.substr(start, comma - start), &rule.selector)) {
                rule.firstDeclaration = first;
                rule.declarationCount = count;
                // Raised only for rules that are kept, so it equals the rule's index in rules and
                // runs on across sheets.
                rule.order = order++;
                rules.push_back(rule);
            }
            start = comma + 1;
        }
    }
    if (rules.empty()) return;

    const RuleIndex index(rules);
    // Each element's matches, weakest first, so that a later one wins.
    picture->cssFirst.assign(static_cast<size_t>(parse->elementCount) + 1, 0);
    struct Match {
        bool important;
        uint32_t specificity, order, declaration;
    };
    FullVector<Match> matches;
    FullVector<uint32_t> candidates;
    for (int32_t i = 0; i < parse->elementCount; ++i) {
        picture->cssFirst[static_cast<size_t>(i)] = static_cast<uint32_t>(picture->cssMatches.size());
        const Element* element = picture->sources[static_cast<size_t>(i)];
        // An element without a source keeps an empty range, because its start has been written
        // already.
        if (!element) continue;
        matches.clear();
        index.Candidates(element, &candidates);
        for (uint32_t r : candidates) {
            const Rule& rule = rules[r];
            if (!Matches(rule.selector, rule.selector.compounds.size() - 1, element)) continue;
            for (uint32_t d = 0; d < rule.declarationCount; ++d) {
                const uint32_t which = rule.firstDeclaration + d;
                matches.push_back(Match{declarations[which].important, rule.selector.specificity, rule.order, which});
            }
        }
        // Importance comes first, then specificity, then source order. With
        // "rect{fill:red!important}" and "#a{fill:blue}", red sorts last and wins although 1 is
        // less than 10000. Declarations of one rule compare equal, so the sort must be stable to
        // keep them as written.
        std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
            if (a.important != b.important) return !a.important;
            if (a.specificity != b.specificity) return a.specificity < b.specificity;
            return a.order < b.order;
        });
        for (const Match& m : matches) picture->cssMatches.push_back(declarations[m.declaration]);
    }
    // The extra entry closes the range of the last element, so that reading cssFirst[i + 1] works
    // for it too.
    picture->cssFirst[static_cast<size_t>(parse->elementCount)] = static_cast<uint32_t>(picture->cssMatches.size());
}
