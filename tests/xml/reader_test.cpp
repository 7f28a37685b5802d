/*
 * Tests the reader from text to tree: what is kept, how errors are reported, encodings, whitespace
 * flags, the nesting limit and memory use. Tables of short texts run through Read and are compared
 * by error code or by the string that Describe makes of the tree. The bookkeeping tests take
 * Basalt's live counts before reading and compare them again at the end, so whatever they make has
 * to be released by then. BasaltFailAllocationAt makes a coming allocation fail, to show that a
 * failed step leaves the tree as it was.
 */
#include "basalt.h"
#include "test_support.h"
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace AdvXMLParser;
using xml_test::Describe;
using xml_test::Read;
using xml_test::Str;

namespace {

// The expected string lists the root's children as Describe writes them; the root itself does not
// appear. The five predefined entities and character references stay inside the text, while other
// references become nodes: x &nbsp; y gives T(x ), &nbsp and T( y).
struct TreeCase {
    const char* text;
    const char* rootChildren;
};

// Character data is kept as written and cut into a Text child around every
// child node, even when empty.
const TreeCase kTreeCases[] = {
    {"<text>a &amp; b</text>", "T(a &amp; b)"},
    {"<text>x &nbsp; y</text>", "T(x ) &nbsp T( y)"},
    {"<g><rect/></g>", "T() E<rect>[] T()"},
    {"<t>&#x41;&#65;&lt;&gt;&apos;&quot;</t>", "T(&#x41;&#65;&lt;&gt;&apos;&quot;)"},
    {"<t>&a;&b;</t>", "T() &a T() &b T()"},
    {"<t><!--c--><?p  d e?><![CDATA[<x>&y;]]></t>", "T() !(c) T() ?p(d e) T() C(<x>&y;) T()"},
    {"<t>a\r\nb\rc</t>", "T(a\r\nb\rc)"},
    {"<t>]x]] > ]</t>", "T(]x]] > ])"},
    {"<a>\n  <b>x</b >\n  <c a='1'/>\n</a>", "T(\n  ) E<b>[T(x)] T(\n  ) E<c>[] T(\n)"},
    {"<a><b><c/></b></a>", "T() E<b>[T() E<c>[] T()] T()"},
    {"<_a\xC0:x\xB7-.1></_a\xC0:x\xB7-.1>", "T()"},
};

TEST(XmlReader, KeepsCharacterDataAndSplitsOnlyOtherReferences) {
    for (const TreeCase& c : kTreeCases) {
        SCOPED_TRACE(c.text);
        xml_test::ReadResult result = Read(c.text);
        ASSERT_EQ(result.code, 0u);
        EXPECT_EQ(Describe(*result.document->Root()), c.rootChildren);
    }
}

TEST(XmlReader, AttributesKeepValuesAsWrittenInDocumentOrder) {
    xml_test::ReadResult result = Read("<svg b=\"x &amp; &foo; > \r\n y\" a = 'say \"hi\"' b='2'/>");
    ASSERT_EQ(result.code, 0u);
    const Element* root = result.document->Root();
    ASSERT_EQ(root->Attributes().size(), 3u);
    const char* names[] = {"b", "a", "b"};
    const char* raw[] = {"x &amp; &foo; > \r\n y", "say \"hi\"", "2"};
    for (size_t i = 0; i < 3; ++i) {
        const Attribute* attribute = root->Attributes()[i];
        EXPECT_EQ(Str(attribute->Name()), names[i]);
        EXPECT_EQ(attribute->RawValue(), raw[i]);
        // References in a value do not split it, so there is a single Text child even with &foo;
        // in the value.
        ASSERT_EQ(attribute->ChildCount(), 1u);
        EXPECT_TRUE(attribute->Child(0)->IsKind(KindText));
        EXPECT_EQ(attribute->Parent(), root);
    }
    // A repeated name is not refused. Both attributes are kept, and the lookup answers the first.
    EXPECT_EQ(root->FindAttribute("b"), root->Attributes()[0]);
}

TEST(XmlReader, PrologAndEpilogKeepCommentsAndInstructionsOnly) {
    xml_test::ReadResult result = Read(
        "<?xml version='1.1' encoding=\"ISO-8859-1\" standalone='no' ?>\n<!--head-->\n"
        "<?xml-stylesheet href=\"a.css\"?>\n<svg/>\n<!--tail-->\n<?p?>\n");
    ASSERT_EQ(result.code, 0u);
    const Document& document = *result.document;
    // Whitespace between the nodes outside the root leaves no Text, unlike whitespace inside an
    // element. The XML declaration is no child either; its values are answered by Version,
    // Encoding and Standalone.
    EXPECT_EQ(Describe(document), "!(head) ?xml-stylesheet(href=\"a.css\") E<svg>[] !(tail) ?p()");
    EXPECT_EQ(Str(document.Version()), "1.1");
    EXPECT_EQ(Str(document.Encoding()), "ISO-8859-1");
    EXPECT_EQ(document.Standalone(), 0);
    EXPECT_EQ(Str(document.Root()->Name()), "svg");

    xml_test::ReadResult plain = Read("<svg/>");
    ASSERT_EQ(plain.code, 0u);
    // These are the defaults for a text without an XML declaration.
    EXPECT_EQ(Str(plain.document->Version()), "1.0");
    EXPECT_EQ(Str(plain.document->Encoding()), "UTF-8");
    EXPECT_EQ(plain.document->Standalone(), 1);
}

struct ErrorCase {
    const char* text;
    uint32_t code;
};

// The code depends on the place as well as the mistake: a second DOCTYPE answers 10 before the
// root and 43 after it, and < before a space answers 10 at the top level but 14 inside an element.
// Names are compared with their case, so </SVG> does not close svg. In the XML declaration,
// encoding has to come before standalone.
const ErrorCase kErrorCases[] = {
    {"<svg>", 1},
    {"<svg><g>text", 1},
    {"<svg a=\"x", 1},
    {"<svg><!-- abc", 1},
    {"<svg><?p x", 1},
    {"<svg><![CDATA[x]]", 1},
    {"<svg a/>", 3},
    {"<?xml version\"1.0\"?><svg/>", 3},
    {"<?xml version=\"1.0\" encoding \"a\"?><svg/>", 3},
    {"<svg a=x/>", 4},
    {"<svg a=\"<\"/>", 5},
    {"<svg>& </svg>", 6},
    {"<svg>&x </svg>", 6},
    {"<svg></ ></svg>", 10},
    {"<!DOCTYPE svg><!DOCTYPE svg><svg/>", 10},
    {"< svg/>", 10},
    {"<svg/ >", 11},
    {"<svg a=\"1\"b=\"2\"/>", 12},
    {"<svg></svg x>", 12},
    {"<svg></g>", 13},
    {"<svg></SVG>", 13},
    {"<svg><!x></svg>", 14},
    {"<svg>< g/></svg>", 14},
    {"<svg>]]></svg>", 15},
    {"", 16},
    {"<!-- only -->", 16},
    {"text", 16},
    {"<?xml ?><svg/>", 17},
    {"<?xml version=\"1.0'?><svg/>", 17},
    {"<?xml version=\"\"?><svg/>", 17},
    {"<?xml encoding=\"UTF-8\"?><svg/>", 17},
    {"<?xml version=\"1.0\"<svg/>", 18},
    {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><svg/>", 18},
    {"<?xml version=\"1.0\" encoding=UTF-8?><svg/>", 19},
    {"<?xml version=\"1.0\" encoding=\"8bit\"?><svg/>", 20},
    {"<?xml version=\"1.0\" encoding=\"UTF-8'?><svg/>", 20},
    {"<?xml version=\"1.0\" standalone=yes?><svg/>", 21},
    {"<?xml version=\"1.0\" standalone=\"maybe\"?><svg/>", 22},
    {"<?xml version=\"1.0\" standalone=\"no'?><svg/>", 22},
    {"<svg><!-- a -- b --></svg>", 23},
    {"<svg><? x?></svg>", 24},
    {" <?xml version=\"1.0\"?><svg/>", 25},
    {"<svg/><?xml version=\"1.0\"?>", 25},
    {"<svg><?XmL x?></svg>", 25},
    {"<svg/><svg/>", 43},
    {"<svg/>x", 43},
    {"<svg/><!DOCTYPE svg>", 43},
};

TEST(XmlReader, RefusesMalformedTextWithItsCode) {
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.text);
        xml_test::ReadResult result = Read(c.text);
        EXPECT_EQ(result.code, c.code);
        // A refused text hands out no partial tree.
        EXPECT_EQ(result.document, nullptr);
    }
}

TEST(XmlReader, StatusFormAnswersMinusNineWithTheException) {
    Document* document = nullptr;
    // Starts with zeros, so the checks of code and line below pass only if the call filled it in.
    ParsingException error(0, 0, 0);
    const std::string bad = "<svg>\n<g></h>";
    EXPECT_EQ(ReadDocumentStatus(bad.data(), bad.size(), &document, &error), -9);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(error.Code(), 13u);
    EXPECT_EQ(error.Line(), 2u);

    const std::string good = "<svg/>";
    // The exception argument may be left out. After a success the caller holds the document and
    // has to release it.
    ASSERT_EQ(ReadDocumentStatus(good.data(), good.size(), &document), 1);
    ASSERT_NE(document, nullptr);
    ReleaseDocument(document);
}

// A CR LF pair and a lone CR are one line break each, whatever the encoding.
TEST(XmlReader, CountsLinesOverCrLfInEveryEncoding) {
    const std::string text = "<svg>\r\n<g>\r\r\n\n</g>\r\n<bad>";
    for (int encoding = 0; encoding < 3; ++encoding) {
        SCOPED_TRACE(encoding);
        // Encoding 0 is the plain text, 1 is little-endian and 2 is big-endian UTF-16.
        std::string bytes = encoding == 0 ? text : xml_test::Utf16Bytes(text, encoding == 2);
        xml_test::ReadResult result = Read(bytes);
        EXPECT_EQ(result.code, 1u);
        EXPECT_EQ(result.line, 6u);
        EXPECT_EQ(result.column, 5u);
    }
}

TEST(XmlReader, Utf16ReadsTheLowByteOfEachUnit) {
    const std::string text =
        "<?xml version=\"1.0\"?>\r\n<svg a='v'><!--abc--><text>x\r\ny</text><![CDATA[c]]></svg>";
    xml_test::ReadResult narrow = Read(text);
    ASSERT_EQ(narrow.code, 0u);
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        xml_test::ReadResult wide = Read(xml_test::Utf16Bytes(text, bigEndian));
        ASSERT_EQ(wide.code, 0u);
        EXPECT_EQ(Describe(*wide.document), Describe(*narrow.document));
        EXPECT_EQ(Describe(*wide.document->Root()), "T() !(abc) T() E<text>[T(x\r\ny)] T() C(c) T()");
        EXPECT_EQ(wide.document->Root()->Attributes()[0]->RawValue(), "v");
    }

    // U+4E2D arrives as its low byte 0x2D; U+0100 has a zero low byte and
    // ends the text inside the element.
    const std::string hyphen("\xFF\xFE<\0t\0>\0\x2D\x4E<\0/\0t\0>\0", 18);
    // The bytes 2D 4E form one little-endian unit, of which only 2D, the hyphen, is kept. The
    // explicit length 18 is needed because the literal contains zero bytes.
    xml_test::ReadResult withHyphen = Read(hyphen);
    ASSERT_EQ(withHyphen.code, 0u);
    EXPECT_EQ(Describe(*withHyphen.document->Root()), "T(-)");
    const std::string zeroLow("\xFE\xFF\0<\0t\0>\x01\0\0<\0/\0t\0>", 18);
    // The big-endian unit 01 00 ends the text before the closing tag, so t counts as unfinished.
    EXPECT_EQ(Read(zeroLow).code, 1u);
}

TEST(XmlReader, ZeroByteEndsTheText) {
    // The lengths are explicit so that the zero and what follows become part of the string. The
    // reader stops at the zero: <junk goes unnoticed in the first text, and the closing tag is
    // lost in the second.
    EXPECT_EQ(Read(std::string("<svg/>\0<junk", 12)).code, 0u);
    EXPECT_EQ(Read(std::string("<svg>\0</svg>", 12)).code, 1u);
    // A UTF-8 byte-order mark handed over with the text is passed by.
    EXPECT_EQ(Read("\xEF\xBB\xBF<svg/>").code, 0u);
}

struct FlagCase {
    const char* text;
    const char* flags;  // recorded preserveSpace of each text and tspan, in document order
};

// A group's flag is not undone when the group closes: a text after a preserving g still records 1,
// until another g sets the flag anew. A text's own attribute wins over the group, and a tspan
// takes nothing from the text around it. The value is trimmed, but its case counts, as does the
// case of g and xml:space. When one g has the attribute twice the later one decides, and on svg it
// has no effect.
const FlagCase kFlagCases[] = {
    {"<svg><text/><tspan/></svg>", "00"},
    {"<svg><g xml:space='preserve'><text/></g><text/></svg>", "11"},
    {"<svg><g xml:space='preserve'/><g xml:space='default'/><text/></svg>", "0"},
    {"<svg><g xml:space=' preserve '><text xml:space='default'/><text/></g></svg>", "01"},
    {"<svg><text xml:space='preserve'><tspan/><tspan xml:space='x'/></text></svg>", "100"},
    {"<svg><g xml:space='Preserve'><text/></g></svg>", "0"},
    {"<svg><G xml:space='preserve'/><text/><g XML:space='preserve'/><text/></svg>", "00"},
    {"<svg><g xml:space='preserve' xml:space='default'/><text/></svg>", "0"},
    {"<svg xml:space='preserve'><text/></svg>", "0"},
};

// Appends one digit for each descendant with a recorded flag, parent before children, so a text
// comes before its tspans. Elements without a recorded flag, such as g, add no digit but are still
// searched.
void CollectFlags(const Element& element, std::string& flags) {
    for (const Node* child : element.Children()) {
        if (!child->IsKind(KindElement)) continue;
        const Element& inner = *static_cast<const Element*>(child);
        if (inner.PreserveSpace() != Element::kPreserveUnrecorded) {
            flags += static_cast<char>('0' + inner.PreserveSpace());
        }
        CollectFlags(inner, flags);
    }
}

TEST(XmlReader, RecordsWhitespaceFlagsThroughGroups) {
    for (const FlagCase& c : kFlagCases) {
        SCOPED_TRACE(c.text);
        xml_test::ReadResult result = Read(c.text);
        ASSERT_EQ(result.code, 0u);
        std::string flags;
        CollectFlags(*result.document->Root(), flags);
        EXPECT_EQ(flags, c.flags);
    }
}

// Puts depth g elements inside each other. The opening tag is three characters long, which the
// insert positions in the test below rely on.
std::string Nested(size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += "<g>";
    for (size_t i = 0; i < depth; ++i) text += "</g>";
    return text;
}

TEST(XmlReader, RefusesNestingBeyondTheLimitWithoutRecursing) {
    xml_test::ReadResult deepest = Read(Nested(kMaxElementDepth));
    ASSERT_EQ(deepest.code, 0u);
    const Element* at = deepest.document->Root();
    size_t depth = 1;
    // An outer g holds an empty text, the inner g and another empty text, so Child(1) leads one
    // level down. The innermost g holds a single empty text, which ends the loop.
    while (at->ChildCount() == 3) {
        at = static_cast<const Element*>(at->Child(1));
        ++depth;
    }
    EXPECT_EQ(depth, kMaxElementDepth);
    EXPECT_EQ(Read(Nested(kMaxElementDepth + 1)).code, kCodeTooDeep);
    // An empty element one level deeper counts as well.
    std::string withEmpty = Nested(kMaxElementDepth);
    // This offset lies just behind the last opening tag, so rect sits at level kMaxElementDepth +
    // 1. In the next text there is one g less, which puts rect exactly at the limit, and it is
    // accepted.
    withEmpty.insert(3 * kMaxElementDepth, "<rect/>");
    EXPECT_EQ(Read(withEmpty).code, kCodeTooDeep);
    withEmpty = Nested(kMaxElementDepth - 1);
    withEmpty.insert(3 * (kMaxElementDepth - 1), "<rect/>");
    EXPECT_EQ(Read(withEmpty).code, 0u);
    // A depth far beyond the limit must answer the same code as a single level too many.
    EXPECT_EQ(Read(Nested(200000)).code, kCodeTooDeep);
}

// Each allocation of a load fails in turn: the load answers -1 and leaves
// nothing behind (the test listener checks the bookkeeping).
TEST(XmlReader, ReleasesEverythingWhenMemoryRunsOut) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"a-long-encoding-name\"?>\n"
        "<!DOCTYPE svg [<!ENTITY style-entity-name \"fill:red;stroke:blue;stroke-width:2\">]>\n"
        "<svg width=\"a value long enough to need its own block\">\n"
        "  <!-- a comment long enough to need its own block -->\n"
        "  <text xml:space=\"preserve\">character data long enough &nbsp; to need blocks</text>\n"
        "  <?target instruction data long enough to need a block?>\n"
        "  <g><g><g><rect/></g></g></g><![CDATA[cdata section long enough to need a block]]>\n"
        "</svg>\n";
    Document* document = nullptr;
    svgflt_test::AllocationSweep sweep;
    // The status form gives the sweep a plain number for each run, with the document handed back
    // through the pointer.
    sweep.call = [&] { return ReadDocumentStatus(text.data(), text.size(), &document); };
    sweep.check = [&](size_t, int32_t) { EXPECT_EQ(document, nullptr); };
    sweep.cleanUp = [&] {
        // The pointer is cleared as well as released: the check expects null when a load fails,
        // and an old pointer left here could be released twice.
        ReleaseDocument(document);
        document = nullptr;
    };
    // The answer has to be above 10, so the test cannot pass on a load that hardly allocates.
    EXPECT_GT(svgflt_test::ExpectEachAllocationFailureIsClean(sweep), 10u);
}

TEST(XmlReader, TracksEveryNodeOnceAndReleasesThemAll) {
    size_t objects = BasaltLiveObjectCount();
    xml_test::ReadResult result = Read("<svg a='1' b='2'><!--c--><text>x&e;</text></svg>");
    ASSERT_EQ(result.code, 0u);
    // document; svg; around the comment and the text element three texts;
    // inside the text element two texts and the reference. The attributes
    // are read without nodes.
    EXPECT_EQ(BasaltLiveObjectCount() - objects, 10u);
    const Element& root = *result.document->Root();
    ASSERT_EQ(root.AttributeCount(), 2u);
    // Name, count and raw value are answered without making nodes, which the unchanged object
    // count below confirms.
    EXPECT_EQ(root.AttributeNameAt(1), "b");
    EXPECT_EQ(root.RawValueOf("b").value_or("none"), "2");
    EXPECT_FALSE(root.RawValueOf("c").has_value());
    EXPECT_EQ(BasaltLiveObjectCount() - objects, 10u);

    // Asked for as nodes they are made all at once, or not at all.
    BasaltFailAllocationAt(1);
    // The throw leaves no node tracked and both attributes still known, so the same call can
    // simply be repeated below.
    EXPECT_THROW(root.Attributes(), std::bad_alloc);
    EXPECT_EQ(BasaltLiveObjectCount() - objects, 10u);
    EXPECT_EQ(root.AttributeCount(), 2u);
    const AttributeList& attributes = root.Attributes();
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[1]->Parent(), &root);
    EXPECT_EQ(BasaltLiveObjectCount() - objects, 12u);
    // An attribute's Text child is made, and tracked, when first asked for.
    EXPECT_EQ(Describe(*attributes[0]), "T(1)");
    // The second call finds the Text already made, so the count rises by one and not by two.
    EXPECT_EQ(Describe(*attributes[0]), "T(1)");
    EXPECT_EQ(BasaltLiveObjectCount() - objects, 13u);

    // When the child list cannot grow the attribute stays as it was.
    BasaltFailAllocationAt(1);
    EXPECT_THROW(attributes[1]->ChildCount(), std::bad_alloc);
    EXPECT_EQ(BasaltLiveObjectCount() - objects, 13u);
    EXPECT_EQ(attributes[1]->RawValue(), "2");
    // The Text for the attribute's own value is made before the new one is appended. That gives
    // the order 2, + and raises the count by two, from 13 to 15.
    AddText(*attributes[1], "+");
    EXPECT_EQ(Describe(*attributes[1]), "T(2) T(+)");
    EXPECT_EQ(Str(attributes[1]->TextString()), "2+");
    EXPECT_EQ(BasaltLiveObjectCount() - objects, 15u);

    // Dropping the holder must also release the attribute nodes and texts made since the reading,
    // which brings the count back to its start.
    result.document.reset();
    EXPECT_EQ(BasaltLiveObjectCount(), objects);
}

// Nodes added to a read tree afterwards (made with new, not by the reader)
// are released with it, wherever they hang: below the document, below an
// element, below an attribute, and whole cloned subtrees.
TEST(XmlReader, ReleasesNodesAddedAfterReading) {
    // Both counts are taken outside the inner block, so the result and its document are gone when
    // they are compared again.
    size_t objects = BasaltLiveObjectCount();
    size_t blocks = BasaltLiveBlockCount();
    {
        xml_test::ReadResult result = Read("<svg a='1'><g><rect/></g>text</svg>");
        ASSERT_EQ(result.code, 0u);
        Document& document = *result.document;
        Element& root = *document.MutableRoot();
        // Child 0 is the empty text in front of g, so the group is child 1.
        const Node* group = root.Child(1);
        AddText(document, "after the root");
        AddText(root, "appended to an element whose list the reader made");
        AddText(*root.Attributes()[0], "+");
        // The copy is told its parent when it is cloned and then hung below it. From there it is
        // released with the tree, so it needs no ReleaseNode of its own.
        root.AddChild(group->Clone(&root));
        EXPECT_EQ(Describe(root),
                  "T() E<g>[T() E<rect>[] T()] T(text) T(appended to an element whose list the reader made) "
                  "E<g>[T() E<rect>[] T()]");
        EXPECT_EQ(Str(root.Attributes()[0]->TextString()), "1+");
    }
    EXPECT_EQ(BasaltLiveObjectCount(), objects);
    EXPECT_EQ(BasaltLiveBlockCount(), blocks);
}

}  // namespace
