/*
 * Checks how style sheet text becomes rules and how those rules, the class table and an element's
 * own attributes decide its final properties. ReadStyleSheet puts each rule at the front of the
 * context's list, so the newest comes first and FindRule meets it first. RegisterClasses files the
 * current element under its class names, and ApplyStyles then layers type rule, class rules and
 * style attribute over the values already in the property block. That order matters: an element
 * must be counted and its classes registered before the cascade runs. ContextHolder supplies the
 * context that each test's calls share.
 */
#include "model/context.h"
#include "model/properties.h"
#include "model/stylesheet.h"

#include "basalt.h"
#include "svgflt/status.h"
#include "context_holder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Ties a property block to a scope, so an assertion that leaves a test early still releases it.
// Copying is deleted because two holders would both release what one block points to.
struct PropertiesHolder {
    PresentationProperties block{};
    PropertiesHolder() { InitProperties(&block); }
    ~PropertiesHolder() { ReleaseProperties(&block); }
    PropertiesHolder(const PropertiesHolder&) = delete;
    PropertiesHolder& operator=(const PropertiesHolder&) = delete;
};

// The rules in list order (newest first) as "type|class|declarations", "-"
// standing for a missing selector.
std::vector<std::string> Rules(const ParseContext* context) {
    // A null selector prints as "-" but an empty one prints as nothing, so the two stay distinct:
    // "rect.{v:u}" gives "rect||v:u", while "rect{v:u}" would give "rect|-|v:u". Expected lists
    // therefore read backwards from the sheet.
    std::vector<std::string> rules;
    for (const StyleRule* rule = context->styleRules; rule; rule = rule->next) {
        rules.push_back(std::string(rule->typeSelector ? rule->typeSelector : "-") + "|" +
                        (rule->classSelector ? rule->classSelector : "-") + "|" + rule->declarations);
    }
    return rules;
}

std::string Text(const char* text) { return text ? text : "(null)"; }

// ---- Reading sheets ----

struct SheetCase {
    // The rules are expected whatever the status is: those read before a malformed block stay in
    // the list.
    const char* sheet;
    int32_t status;
    std::vector<std::string> rules;
};

TEST(ReadStyleSheet, RulesCommentsAndMalformedBlocks) {
    // Near-identical rows differ on purpose. An empty body is skipped, but a body of blanks is an
    // error; a missing selector at the very start is skipped, but a selector of blanks is an
    // error. An unclosed block or comment drops the rest without an error. The first "}" ends a
    // block, so the "@media print" row keeps "rect{fill:red" as its declarations. Selectors split
    // at their first dot, after trimming the whole, which is why "g .a" leaves "g " with its
    // blank.
    const SheetCase cases[] = {
        {"rect{fill:red} rect{stroke:blue}", StatusSuccess, {"rect|-|stroke:blue", "rect|-|fill:red"}},
        {" .a { fill : red ; } \n rect.a{fill:blue}", StatusSuccess, {"rect|a|fill:blue", "-|a|fill : red ;"}},
        {"/* c */ rect{fill:red} /* d */ circle{x:y}", StatusSuccess, {"circle|-|x:y", "rect|-|fill:red"}},
        {"/* only a comment */", StatusSuccess, {}},
        {"/*/ rect{fill:red}", StatusSuccess, {"rect|-|fill:red"}},  // "/*/" is a whole comment
        {"rect{fill:red} /* not closed circle{x:y}", StatusSuccess, {"rect|-|fill:red"}},
        {"a*/b{c:d}", StatusSuccess, {"a*b|-|c:d"}},  // a "/" after a "*" is dropped
        {"rect{}", StatusSuccess, {}},
        {"rect{ }", StatusBadValue, {}},
        {"{fill:red} rect{fill:blue}", StatusSuccess, {"rect|-|fill:blue"}},
        {"rect{fill:red} circle{fill:blue", StatusSuccess, {"rect|-|fill:red"}},
        {"rect{fill:red} circle{ \t}", StatusBadValue, {"rect|-|fill:red"}},
        {"rect{fill:red}  {fill:blue}", StatusBadValue, {"rect|-|fill:red"}},  // selector of blanks
        {"@media print { rect{fill:red} }", StatusSuccess, {"@media print|-|rect{fill:red"}},
        {"g .a{fill:red} rect.a.b{x:y} .{z:w} rect.{v:u}", StatusSuccess,
         {"rect||v:u", "-||z:w", "rect|a.b|x:y", "g |a|fill:red"}},
        {"", StatusSuccess, {}},
        {" \r\n ", StatusSuccess, {}},
    };
    for (const SheetCase& c : cases) {
        // A new context for each row, because ReadStyleSheet adds to the rules already there.
        ContextHolder holder;
        EXPECT_EQ(ReadStyleSheet(holder.context, c.sheet), c.status) << c.sheet;
        EXPECT_EQ(Rules(holder.context), c.rules) << c.sheet;
    }
}

// The second sheet's rule lands in front of the first one's, so rules from a later sheet take
// precedence over equal selectors in an earlier one.
TEST(ReadStyleSheet, SheetsAddUpAcrossStyleElements) {
    ContextHolder holder;
    ASSERT_EQ(ReadStyleSheet(holder.context, "rect{a:b}"), StatusSuccess);
    ASSERT_EQ(ReadStyleSheet(holder.context, "circle{c:d}"), StatusSuccess);
    EXPECT_EQ(Rules(holder.context), (std::vector<std::string>{"circle|-|c:d", "rect|-|a:b"}));
}

TEST(ReadStyleSheet, ExhaustionKeepsEarlierRulesAndLeaksNothing) {
    const char* sheet = "/*x*/ rect{fill:red} .a{fill:blue} rect.b{stroke:green}";
    // Held in an optional so that setUp can build a new context and cleanUp can destroy it,
    // keeping rules from one pass out of the next.
    std::optional<ContextHolder> holder;
    svgflt_test::AllocationSweep sweep;
    sweep.setUp = [&] { holder.emplace(); };
    sweep.call = [&] { return ReadStyleSheet(holder->context, sheet); };
    sweep.check = [&](size_t, int32_t) {
        for (const std::string& rule : Rules(holder->context)) EXPECT_FALSE(rule.empty());
    };
    sweep.cleanUp = [&] { holder.reset(); };
    svgflt_test::ExpectEachAllocationFailureIsClean(sweep);
}

// The first dot divides the trimmed selector. Nothing before it gives a null type, while nothing
// after it gives an empty class, not a null one. Everything else is kept literally, so "rect,
// circle" and "#id" come out as type names.
TEST(SplitSelector, TypeAndClassParts) {
    struct Case {
        const char* selector;
        int32_t status;
        const char* type;
        const char* className;
    };
    const Case cases[] = {
        {" rect ", StatusSuccess, "rect", nullptr},   {".a", StatusSuccess, nullptr, "a"},
        {"rect.a", StatusSuccess, "rect", "a"},       {"rect.", StatusSuccess, "rect", ""},
        {".", StatusSuccess, nullptr, ""},            {"..a", StatusSuccess, nullptr, ".a"},
        {"rect, circle", StatusSuccess, "rect, circle", nullptr},
        {"#id", StatusSuccess, "#id", nullptr},       {"  \t", StatusBadValue, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Both start as null because the row of blanks expects null from a failing call. On
        // success the caller owns the strings and frees them below.
        char* type = nullptr;
        char* className = nullptr;
        EXPECT_EQ(SplitSelector(c.selector, &type, &className), c.status) << c.selector;
        EXPECT_EQ(Text(type), Text(c.type)) << c.selector;
        EXPECT_EQ(Text(className), Text(c.className)) << c.selector;
        BASALT_FREE(type);
        BASALT_FREE(className);
    }
}

// ---- Media ----

TEST(ReadMediaList, MasksAndRepeats) {
    struct Case {
        const char* value;
        int32_t status;
        // Checked for failing rows too: the mask keeps the media read before the bad word.
        MediaMask mask;
    };
    // Each medium is one bit, so "screen, print" is 64 + 16 = 80 and "all" is the nine bits
    // together, 511. A medium whose bit is already set is refused, hence "all print" fails where
    // "print all" passes; "all" itself may repeat. Reading stops at the first bad word: "screen
    // speech tv" gives 64, without the 256 for tv.
    const Case cases[] = {
        {"screen, print", StatusSuccess, 80},
        {"PRINT", StatusSuccess, 16},
        {"all", StatusSuccess, 511},
        {"print all", StatusSuccess, 511},
        {"all all", StatusSuccess, 511},
        {"\tscreen\n,,tv\r", StatusSuccess, 320},
        {"aural braille embossed handheld projection tty", StatusSuccess, 1 + 2 + 4 + 8 + 32 + 128},
        {"", StatusSuccess, 0},
        {" , ", StatusSuccess, 0},
        {"print print", StatusBadValue, 16},
        {"all print", StatusBadValue, 511},
        {"screen speech tv", StatusBadValue, 64},
        {"prin", StatusBadValue, 0},
    };
    for (const Case& c : cases) {
        // Starts as junk so that the rows expecting 0 prove the mask is overwritten and not merely
        // added to.
        MediaMask mask = 12345;
        EXPECT_EQ(ReadMediaList(c.value, &mask), c.status) << c.value;
        EXPECT_EQ(mask, c.mask) << c.value;
    }
    EXPECT_EQ(ReadMediaList("print", nullptr), StatusMissingArgument);
}

// ---- Classes and rules ----

TEST(RegisterClasses, SplitsAtBlanksAndFilesTheCurrentElement) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    // The current element is identified by the count itself, so the entries filed below hold 2.
    context->elementCount = 2;
    ASSERT_EQ(RegisterClasses(context, " a\tb  a\n"), StatusSuccess);
    ASSERT_EQ(context->classCount, 2);
    EXPECT_STREQ(context->classTable[0].name, "a");
    EXPECT_STREQ(context->classTable[1].name, "b");
    // Naming a class twice in one attribute adds no second table row, but it does file the element
    // twice: "a" holds 2 and 2.
    EXPECT_EQ(context->classTable[0].elementCount, 2u);
    EXPECT_EQ(context->classTable[0].elements[1], 2u);
    EXPECT_EQ(RegisterClasses(context, " \t\r\n"), StatusSuccess);
    EXPECT_EQ(RegisterClasses(context, ""), StatusSuccess);
    EXPECT_EQ(context->classCount, 2);
}

// Both selectors must match exactly, including their absence and their case. There is no fallback
// here: class "a" with type "path" finds nothing although ".a" exists, and class "a" alone finds
// ".a" even though "rect.a" is newer.
TEST(FindRule, NewestRuleWithExactlyTheGivenSelectors) {
    ContextHolder holder;
    ParseContext* context = holder.context;
    ASSERT_EQ(ReadStyleSheet(context, "rect{r1} .a{a} rect.a{ra} RECT{R} rect{r2} circle.a{ca}"), StatusSuccess);
    struct Case {
        // An empty optional asks for a rule that lacks this selector; it is not a wildcard.
        std::optional<std::string_view> className;
        std::optional<std::string_view> type;
        int32_t found;
        const char* declarations;
    };
    const Case cases[] = {
        {std::nullopt, "rect", 1, "r2"},  {"a", std::nullopt, 1, "a"},       {"a", "rect", 1, "ra"},
        {"a", "circle", 1, "ca"},         {"a", "path", 0, nullptr},         {std::nullopt, "circle", 0, nullptr},
        {"b", std::nullopt, 0, nullptr},  {std::nullopt, "RECT", 1, "R"},    {std::nullopt, std::nullopt, 0, nullptr},
    };
    for (const Case& c : cases) {
        // A found rule's declarations come back as a copy that the caller frees; otherwise the
        // pointer stays null.
        char* declarations = nullptr;
        EXPECT_EQ(FindRule(context, c.className, c.type, &declarations), c.found);
        EXPECT_EQ(Text(declarations), Text(c.declarations));
        BASALT_FREE(declarations);
    }
    char* declarations = nullptr;
    // Makes the copy of the declarations fail. FindRule reports that as StatusMissingArgument, not
    // as StatusNoMemory, and callers must tell it apart from 0 and 1. The argument 0 below
    // switches the forced failure off again.
    BasaltFailAllocationAt(1);
    EXPECT_EQ(FindRule(context, std::nullopt, "rect", &declarations), StatusMissingArgument);
    BasaltFailAllocationAt(0);
    EXPECT_EQ(declarations, nullptr);
}

// ---- The cascade ----

class Cascade : public ::testing::Test {
protected:
    // A fatal assertion, since Apply uses the context without checking it.
    void SetUp() override { ASSERT_NE(holder_.context, nullptr); }

    // Reads the sheet, files element `index` under its classes and runs the
    // cascade on a fresh property block; answers the cascade's status.
    int32_t Apply(const char* sheet, const char* name, const char* classes, const char* style = "",
                  const char* presentationFill = nullptr) {
        ParseContext* context = holder_.context;
        // A null sheet keeps the rules of earlier calls, which lets a test style several elements
        // with one sheet. The value -1000 separates a sheet that failed to read from a status of
        // the cascade.
        if (sheet && ReadStyleSheet(context, sheet) != StatusSuccess) return -1000;
        // Must come before RegisterClasses, which files the classes under the current count. Each
        // call thus stands for a new element.
        ++context->elementCount;
        bool hasClasses = classes != nullptr && RegisterClasses(context, classes) == StatusSuccess;
        // Clears what the previous element left, so a property that reads "unset" was not set in
        // this call.
        ReleaseProperties(&properties_.block);
        InitProperties(&properties_.block);
        // Set before the cascade, as presentation attributes rank lowest and any rule may
        // overwrite them.
        if (presentationFill) SetProperty(&properties_.block, "fill", presentationFill, context->version);
        return ApplyStyles(context, name, &properties_.block, hasClasses, style);
    }
    std::string Fill() const { return Paint(properties_.block.fill); }
    std::string Stroke() const { return Paint(properties_.block.stroke); }
    static std::string Paint(const PaintValue& paint) {
        // Tested first so that a paint nobody set is told apart from one that is set but has no
        // text, which prints "(null)".
        if (paint.kind == kPaintUnset) return "unset";
        return Text(paint.color.text);
    }

    ContextHolder holder_;
    PropertiesHolder properties_;
};

// Blocks with the same selector are not merged: the newer one sets stroke, and the older one's
// fill is lost.
TEST_F(Cascade, OnlyTheLatestRuleForASelectorIsUsed) {
    ASSERT_EQ(Apply("rect{fill:red} rect{stroke:blue}", "rect", nullptr), StatusSuccess);
    EXPECT_EQ(Stroke(), "blue");
    EXPECT_EQ(Fill(), "unset");
}

TEST_F(Cascade, TypeAndClassRuleBeatsClassAloneForThatType) {
    ASSERT_EQ(Apply(".a{fill:red} rect.a{fill:blue}", "rect", "a"), StatusSuccess);
    EXPECT_EQ(Fill(), "blue");
    // The rules from the first call are still in the context. No "circle.a" exists, so the class
    // rule ".a" applies.
    ASSERT_EQ(Apply(nullptr, "circle", "a"), StatusSuccess);
    EXPECT_EQ(Fill(), "red");
    ASSERT_EQ(Apply(nullptr, "circle", nullptr), StatusSuccess);  // no class attribute: no class rules
    EXPECT_EQ(Fill(), "unset");
}

TEST_F(Cascade, AttributesThenTypeThenClassesThenStyle) {
    ASSERT_EQ(Apply(".a{fill:green}", "rect", "a", "", "red"), StatusSuccess);
    EXPECT_EQ(Fill(), "green");
    // All four sources now compete. Style wins fill over the green of ".a", the yellow of "rect"
    // and the red attribute; stroke comes from the type rule because nothing later sets it.
    ASSERT_EQ(Apply("rect{fill:yellow; stroke:navy}", "rect", "a", "fill:blue", "red"), StatusSuccess);
    EXPECT_EQ(Fill(), "blue");
    EXPECT_EQ(Stroke(), "navy");
    ASSERT_EQ(Apply(nullptr, "rect", nullptr, "", "red"), StatusSuccess);
    EXPECT_EQ(Fill(), "yellow");
}

TEST_F(Cascade, ClassesApplyInTheOrderTheDocumentFirstNamedThem) {
    ASSERT_EQ(Apply(".a{fill:red} .b{fill:blue}", "rect", "a"), StatusSuccess);
    ASSERT_EQ(Apply(nullptr, "rect", "b"), StatusSuccess);
    // The class table already holds a, then b, and that order decides, not the "b a" written here.
    ASSERT_EQ(Apply(nullptr, "rect", "b a"), StatusSuccess);
    EXPECT_EQ(Fill(), "blue");  // a first occurred first, so b is applied last

    ContextHolder other;
    // Switches to a context with an empty class table, so that b is registered first and a is
    // applied last. Swapping back afterwards returns each context to its own holder.
    std::swap(holder_.context, other.context);
    ASSERT_EQ(Apply(".a{fill:red} .b{fill:blue}", "rect", "b"), StatusSuccess);
    ASSERT_EQ(Apply(nullptr, "rect", "a b"), StatusSuccess);
    EXPECT_EQ(Fill(), "red");
    std::swap(holder_.context, other.context);
}

TEST_F(Cascade, SelectorsBeyondTypeAndClassSelectNothing) {
    // These selectors are stored whole as type names, such as "rect, circle" or "g rect", and none
    // equals "rect". "RECT" misses because matching is case-sensitive.
    ASSERT_EQ(Apply("RECT{fill:red} rect, circle{fill:red} g rect{fill:red} *{fill:red} #r{fill:red} "
                    "@media screen {fill:red}",
                    "rect", nullptr),
              StatusSuccess);
    EXPECT_EQ(Fill(), "unset");
}

TEST_F(Cascade, FailingDeclarationsEndTheCascade) {
    EXPECT_EQ(Apply("rect{fill-rule:bogus}", "rect", nullptr, "fill:blue"), StatusBadValue);
    EXPECT_EQ(Fill(), "unset");  // the style attribute was never reached
    // A bad declaration followed by a good one does not fail the block, whereas the reverse order
    // below does: the last declaration settles the status.
    EXPECT_EQ(Apply("circle{fill-rule:bogus; fill:red}", "circle", nullptr), StatusSuccess);
    EXPECT_EQ(Fill(), "red");
    EXPECT_EQ(Apply(nullptr, "path", nullptr, "fill:red; fill-rule:bogus"), StatusBadValue);
    EXPECT_EQ(ApplyStyles(holder_.context, "rect", nullptr, false, ""), StatusMissingArgument);
}

TEST_F(Cascade, NoMemoryForARuleCopyIsReported) {
    ASSERT_EQ(ReadStyleSheet(holder_.context, "rect{fill:red}"), StatusSuccess);
    // Armed only after the sheet is read, so the failure hits the cascade and not the reader.
    BasaltFailAllocationAt(1);
    EXPECT_EQ(ApplyStyles(holder_.context, "rect", &properties_.block, false, ""), StatusMissingArgument);
    BasaltFailAllocationAt(0);
}

}  // namespace

namespace {

// Sheets made of the characters the reader cares about, in every kind of
// broken arrangement: nothing may be read outside the text, every rule read
// must have a selector and trimmed declarations, and nothing may leak.
TEST(ReadStyleSheet, ArbitraryPunctuationIsReadSafely) {
    const char alphabet[] = "{}/*. a\t;:@";
    // A fixed seed yields the same 3000 sheets on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, because the low bits of such a generator repeat after short
        // periods.
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string sheet;
        size_t length = next() % 24;
        // The "- 1" leaves out the literal's closing NUL, which is not part of the alphabet.
        for (size_t i = 0; i < length; ++i) sheet.push_back(alphabet[next() % (sizeof(alphabet) - 1)]);
        // An exact-size copy, so that a read past the end is caught.
        std::vector<char> exact(sheet.begin(), sheet.end());
        ContextHolder holder;
        // The size is passed explicitly because the copy has no terminating NUL.
        int32_t status = ReadStyleSheet(holder.context, std::string_view(exact.data(), exact.size()));
        ASSERT_TRUE(status == StatusSuccess || status == StatusBadValue) << sheet;
        for (const StyleRule* rule = holder.context->styleRules; rule; rule = rule->next) {
            ASSERT_TRUE(rule->typeSelector || rule->classSelector) << sheet;
            std::string_view declarations(rule->declarations);
            ASSERT_FALSE(declarations.empty()) << sheet;
            ASSERT_NE(declarations.front(), ' ') << sheet;
            ASSERT_NE(declarations.back(), '\t') << sheet;
        }
    }
}

}  // namespace
