/*
 * Tests the node tree after reading: the markup built from text content, whitespace handling,
 * attribute text, node kinds, the shared empty nodes and cloning. Texts go through Read, Find
 * picks out an element, and results are compared as strings made by Markup or Describe. Whitespace
 * in markup depends on a flag recorded on the element, the document's group flag and a
 * document-wide switch, which the tests vary in turn.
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

// The first element child named name, depth first.
const Element* Find(const Element& element, std::string_view name) {
    // A child is compared before its descendants, and its whole subtree is searched before the
    // next sibling. The element passed in is not compared itself.
    for (const Node* child : element.Children()) {
        if (!child->IsKind(KindElement)) continue;
        const Element* inner = static_cast<const Element*>(child);
        if (std::string_view(inner->Name()) == name) return inner;
        if (const Element* found = Find(*inner, name)) return found;
    }
    return nullptr;
}

std::string Markup(const Element& element) { return Str(element.TextString()); }

struct MarkupCase {
    const char* text;  // the first text element's markup is checked
    const char* markup;
};

// A STRING is written for each Text child, even an empty one, which is why the empty texts around
// a CDATA section give two of them. Sections, comments, references and elements such as other and
// b add nothing. An apos puts a space and a quote at the start of the STRING that follows it, so
// the text "s " after one becomes " 's ".
const MarkupCase kMarkupCases[] = {
    {"<svg><text>a<tspan>b</tspan>c</text></svg>",
     "<STRING>a</STRING><TSPAN><STRING>b</STRING></TSPAN><STRING>c</STRING>"},
    {"<svg><text><![CDATA[hidden]]></text></svg>", "<STRING></STRING><STRING></STRING>"},
    {"<svg><text>a<tref/>b<!--c--><other>o</other>&e;</text></svg>",
     "<STRING>a</STRING><TREF></TREF><STRING>b</STRING><STRING></STRING><STRING></STRING><STRING></STRING>"},
    {"<svg><text>it<apos/>s <apos/><b/>x</text></svg>",
     "<STRING>it</STRING><STRING> 's </STRING><STRING> '</STRING><STRING>x</STRING>"},
    {"<svg><text>a &amp; &#x41; &lt;</text></svg>", "<STRING>a &amp; &#x41; &lt;</STRING>"},
    // Normalised as one string: runs shrink, only the outer ends are trimmed.
    {"<svg><text>  a \n\t b  <tspan> c\r\n</tspan></text></svg>",
     "<STRING> a b </STRING><TSPAN><STRING> c </STRING></TSPAN><STRING></STRING>"},
    {"<svg>\n<text>\n</text></svg>", "<STRING> </STRING>"},
    // A preserving text keeps its runs; its tspan still follows its own rule.
    {"<svg><text xml:space='preserve'> a  <tspan> b  c </tspan>\t</text></svg>",
     "<STRING> a  </STRING><TSPAN><STRING> b c </STRING></TSPAN><STRING>\t</STRING>"},
    {"<svg><g xml:space='preserve'><text> a  b </text></g></svg>", "<STRING> a  b </STRING>"},
};

TEST(XmlContent, BuildsMarkupFromTextTspanAndTref) {
    for (const MarkupCase& c : kMarkupCases) {
        SCOPED_TRACE(c.text);
        xml_test::ReadResult result = Read(c.text);
        ASSERT_EQ(result.code, 0u);
        const Element* text = Find(*result.document->Root(), "text");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(Markup(*text), c.markup);
    }
}

TEST(XmlContent, PreservationSwitchesAreReadWhenContentIsAsked) {
    // The group is empty and closed before desc and text begin, yet its flag stays in force for
    // both.
    xml_test::ReadResult result = Read("<svg><g xml:space='preserve'/><desc> a  b </desc><text> c  d </text></svg>");
    ASSERT_EQ(result.code, 0u);
    Document& document = *result.document;
    const Element* desc = Find(*document.Root(), "desc");
    const Element* text = Find(*document.Root(), "text");
    // desc has no flag of its own and follows the group flag as it is now;
    // text recorded the group flag when it was read.
    EXPECT_EQ(Markup(*desc), "<STRING> a  b </STRING>");
    document.SetGroupPreserve(0);
    EXPECT_EQ(Markup(*desc), "<STRING> a b </STRING>");
    EXPECT_EQ(Markup(*text), "<STRING> c  d </STRING>");

    xml_test::ReadResult plain = Read("<svg><text> c  d </text></svg>");
    ASSERT_EQ(plain.code, 0u);
    const Element* plainText = Find(*plain.document->Root(), "text");
    EXPECT_EQ(Markup(*plainText), "<STRING> c d </STRING>");
    // The document switch wins over the 0 that text recorded when it was read.
    SetDocumentPreserve(*plain.document, true);
    EXPECT_EQ(Markup(*plainText), "<STRING> c  d </STRING>");
}

TEST(XmlContent, NormaliseWhitespace) {
    const std::pair<const char*, const char*> cases[] = {
        {"a \n\t b", "a b"}, {" \t\r\n ", ""}, {"", ""}, {"  a  ", "a"}, {"a\r\nb\rc", "a b c"}, {"ab", "ab"},
    };
    // Both overloads, for String and std::string, must agree: a run of whitespace becomes one
    // space and the ends are trimmed, so text of nothing but whitespace ends up empty.
    for (const auto& [input, expected] : cases) {
        String text(input);
        NormaliseWhitespace(text);
        EXPECT_EQ(Str(text), expected) << input;
        std::string plain(input);
        NormaliseWhitespace(plain);
        EXPECT_EQ(plain, expected) << input;
    }
}

TEST(XmlNodes, AttributeTextIsTrimmedButNotInterpreted) {
    xml_test::ReadResult result = Read("<svg a='  preserve ' b=' \t\r\n ' c=' x &amp; y '/>");
    ASSERT_EQ(result.code, 0u);
    const AttributeList& attributes = result.document->Root()->Attributes();
    // Only the outer whitespace goes, so a value made of whitespace alone becomes empty, and the
    // &amp; in c stays as written.
    EXPECT_EQ(Str(attributes[0]->TextString()), "preserve");
    EXPECT_EQ(Str(attributes[1]->TextString()), "");
    String value;
    attributes[2]->GetValue(value);
    EXPECT_EQ(Str(value), "x &amp; y");
}

TEST(XmlNodes, FirstChildValue) {
    xml_test::ReadResult result = Read(
        "<svg><style>a{fill:red}</style><style><![CDATA[b]]></style><style/><style><g/></style>"
        "<style><!--c--></style></svg>");
    ASSERT_EQ(result.code, 0u);
    std::string values;
    // Five style elements give five brackets, and only the first starts with a filled text. The
    // third has no child at all and also answers an empty value.
    for (const Node* child : result.document->Root()->Children()) {
        if (child->IsKind(KindElement)) values += "[" + Str(FirstChildValue(*static_cast<const Element*>(child))) + "]";
    }
    // The first child is often the empty text before a section.
    EXPECT_EQ(values, "[a{fill:red}][][][][]");
}

TEST(XmlNodes, KindsAndNullNodes) {
    xml_test::ReadResult result = Read("<svg a='1'><!--c--><?p d?><![CDATA[x]]>&e;t<g/></svg>");
    ASSERT_EQ(result.code, 0u);
    const Element* root = result.document->Root();
    std::string kinds;
    for (const Node* child : root->Children()) {
        EXPECT_FALSE(IsNullNode(child));
        // Trying each kind on each child shows that a child has one kind only. The eleven digits
        // are the children in order: 3 is a Text, and between the texts come comment 8,
        // instruction 7, section 4, reference 5 and element 1.
        for (uint32_t kind = 1; kind <= 9; ++kind) {
            if (child->IsKind(kind)) kinds += static_cast<char>('0' + kind);
        }
    }
    EXPECT_EQ(kinds, "38373435313");
    EXPECT_TRUE(root->Attributes()[0]->IsKind(KindAttribute));
    EXPECT_FALSE(root->Attributes()[0]->IsKind(KindElement));
    EXPECT_TRUE(result.document->IsKind(KindDocument));
    EXPECT_FALSE(IsNullNode(root));
    EXPECT_FALSE(IsNullNode(result.document.get()));

    // The list type is spelled out to turn pointers to different node classes into one base
    // pointer type.
    for (const Node* empty : std::initializer_list<const Node*>{&EmptyAttribute(), &EmptyElement(), &EmptyComment(),
                                                                &EmptyPi(), &EmptyCData()}) {
        EXPECT_TRUE(IsNullNode(empty));
    }
    DocumentHolder bare(NewNode<Document>());
    // A document without a root answers a null node and not a null pointer, so the check is
    // IsNullNode and not a comparison with nullptr.
    EXPECT_TRUE(IsNullNode(bare->Root()));
    EXPECT_EQ(bare->Parent(), &EmptyElement());
}

TEST(XmlNodes, CloneCopiesChildrenButNotAttributes) {
    xml_test::ReadResult result = Read("<svg a='1'><text>x<tspan b='2'>y</tspan>&e;</text><!--c--></svg>");
    ASSERT_EQ(result.code, 0u);
    const Element* root = result.document->Root();
    size_t objects = BasaltLiveObjectCount();
    // The copy has no parent, so no tree releases it; ReleaseNode below has to free it with its
    // whole subtree.
    Node* copy = root->Clone(nullptr);
    ASSERT_TRUE(copy->IsKind(KindElement));
    const Element* element = static_cast<const Element*>(copy);
    EXPECT_EQ(Str(element->Name()), "svg");
    EXPECT_EQ(Describe(*element), Describe(*root));
    EXPECT_TRUE(element->Attributes().empty());
    EXPECT_EQ(element->Child(1)->Parent(), copy);
    // svg with three texts and the comment; text with three texts, the
    // reference and the tspan; the tspan's text
    EXPECT_EQ(BasaltLiveObjectCount() - objects, 12u);
    ReleaseNode(copy);
    EXPECT_EQ(BasaltLiveObjectCount(), objects);

    Node* documentCopy = result.document->Clone(nullptr);
    const Document* copiedDocument = static_cast<const Document*>(documentCopy);
    EXPECT_EQ(Describe(*copiedDocument), Describe(*result.document));
    // The children are copied, but the copy does not record which of them is its root.
    EXPECT_TRUE(IsNullNode(copiedDocument->Root()));
    ReleaseNode(documentCopy);
}

TEST(XmlNodes, DocumentTextJoinsAndNormalises) {
    xml_test::ReadResult result = Read("<!-- one  two --><svg>\n</svg><!--\tthree -->");
    ASSERT_EQ(result.code, 0u);
    // The joined text is normalised as a whole: the newline inside STRING becomes a space, and the
    // tab in the last comment becomes the gap before three.
    EXPECT_EQ(Str(result.document->TextString()), "one two <STRING> </STRING> three");
}

}  // namespace
