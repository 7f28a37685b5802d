/*
 * Tests how the reader treats document type declarations, by running tables of texts through Read.
 * Accepted declarations go in front of an empty svg root, and Entities flattens what the document
 * kept into one string for comparison. Refused ones must end with the exact error code of their
 * row, and a last test bounds the nesting of element content models.
 */
#include "test_support.h"
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace AdvXMLParser;
using xml_test::Read;
using xml_test::Str;

namespace {

// Joins the kept entities as name=value; in the container's own iteration order, so the expected
// strings depend on that order as well.
std::string Entities(const Document& document) {
    std::string out;
    for (const auto& entry : document.Entities()) out += Str(entry.first) + "=" + Str(entry.second) + ";";
    return out;
}

struct DoctypeCase {
    const char* declaration;  // placed before <svg/>
    const char* entities;
};

// Entity values stay as written, so &#65; and %p; are not expanded. A repeated name keeps its
// latest value: a declared as 'one' and then 'two' gives a=two. Parameter entities and entities
// with an external identifier are accepted but not listed.
const DoctypeCase kAccepted[] = {
    {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\n"
     "  \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">",
     ""},
    {"<!DOCTYPE svg>", ""},
    {"<!DOCTYPE svg SYSTEM 'svg.dtd' >", ""},
    {"<!DOCTYPE svg [\n<!ENTITY st0 \"fill:red;stroke:blue\">\n]>", "st0=fill:red;stroke:blue;"},
    {"<!DOCTYPE svg [<!ENTITY a 'one'><!ENTITY b \"x\"><!ENTITY a 'two'>]>", "a=two;b=x;"},
    {"<!DOCTYPE svg [<!ENTITY % p \"x\"> %p; <!ENTITY % q SYSTEM \"q.ent\">]>", ""},
    {"<!DOCTYPE svg [<!ENTITY e '&#65;&#x4a;&amp;%p;<b>'>]>", "e=&#65;&#x4a;&amp;%p;<b>;"},
    {"<!DOCTYPE svg [<!ENTITY pic SYSTEM \"p.png\" NDATA png><!ENTITY ns PUBLIC \"-//x\" \"y\">]>", ""},
    {"<!DOCTYPE svg [\n"
     "<!ELEMENT svg (desc?, (g | rect)*)>\n<!ELEMENT desc (#PCDATA)>\n<!ELEMENT g (#PCDATA | rect)*>\n"
     "<!ELEMENT rect EMPTY><!ELEMENT any ANY>\n"
     "<!ATTLIST svg width CDATA #IMPLIED id ID #REQUIRED xml:space (default|preserve) #FIXED 'preserve'>\n"
     "<!ATTLIST g refs IDREFS 'a b' kind NOTATION (png | gif) #IMPLIED n NMTOKENS #IMPLIED>\n"
     "<!NOTATION png PUBLIC \"image/png\"><!NOTATION gif SYSTEM \"gif\">\n"
     "]>",
     ""},
};

TEST(XmlDoctype, AcceptsDeclarationsAndKeepsInternalGeneralEntities) {
    for (const DoctypeCase& c : kAccepted) {
        SCOPED_TRACE(c.declaration);
        xml_test::ReadResult result = Read(std::string("<?xml version=\"1.0\"?>\n") + c.declaration + "\n<svg/>");
        // A refused text leaves document null, so the test must stop here before dereferencing it.
        ASSERT_EQ(result.code, 0u);
        EXPECT_EQ(Entities(*result.document), c.entities);
        // The declaration leaves no node behind.
        EXPECT_EQ(result.document->ChildCount(), 1u);
    }
}

struct RefusedCase {
    const char* declaration;
    uint32_t code;
};

// Rows are read with <svg/> behind them, which decides two of them: the subset left open after a
// meets <svg/> where a declaration or ] is due and answers 26, while the unclosed 'x swallows
// <svg/> up to the end of the text and answers 1.
const RefusedCase kRefused[] = {
    {"<!DOCTYPEsvg>", 26},
    {"<!DOCTYPE >", 26},
    {"<!DOCTYPE svg [<!-- comment -->]>", 26},
    {"<!DOCTYPE svg [<?pi?>]>", 26},
    {"<!DOCTYPE svg [] x>", 26},
    {"<!DOCTYPE svg [<!ENTITY a 'x'>", 26},
    {"<!DOCTYPE svg SYSTEM'x'>", 27},
    {"<!DOCTYPE svg SYSTEM x>", 28},
    {"<!DOCTYPE svg PUBLIC \"a{b\" \"x\">", 29},
    {"<!DOCTYPE svg PUBLIC 'a\tb' \"x\">", 29},
    {"<!DOCTYPE svg [<!ELEMENT>]>", 30},
    {"<!DOCTYPE svg [<!ELEMENT a (b|c,d)>]>", 31},
    {"<!DOCTYPE svg [<!ELEMENT a (#PCDATA|b)>]>", 31},
    {"<!DOCTYPE svg [<!ELEMENT a EMPTY x>]>", 32},
    {"<!DOCTYPE svg [<!ATTLIST>]>", 33},
    {"<!DOCTYPE svg [<!ATTLIST a b STRING #IMPLIED>]>", 34},
    {"<!DOCTYPE svg [<!ATTLIST a b CDATA #DEFAULT>]>", 35},
    {"<!DOCTYPE svg [<!ATTLIST a b CDATA #IMPLIED c>]>", 34},
    {"<!DOCTYPE svg [%p]>", 37},
    {"<!DOCTYPE svg [<!ENTITY e '%;'>]>", 37},
    {"<!DOCTYPE svg [<!ENTITYe 'x'>]>", 38},
    {"<!DOCTYPE svg [<!ENTITY e 'x' y>]>", 38},
    {"<!DOCTYPE svg [<!ENTITY e x>]>", 39},
    {"<!DOCTYPE svg [<!NOTATION n>]>", 40},
    {"<!DOCTYPE svg [<!ENTITY e SYSTEM 'x' NDATA>]>", 41},
    {"<!DOCTYPE svg [<!ENTITY e '&#x;'>]>", 7},
    {"<!DOCTYPE svg [<!ENTITY e '&#;'>]>", 8},
    {"<!DOCTYPE svg [<!ENTITY e '&#12'>]>", 6},
    {"<!DOCTYPE svg [<!ENTITY e '& x;'>]>", 6},
    {"<!DOCTYPE svg [<!ENTITY e 'x", 1},
};

TEST(XmlDoctype, RefusesMalformedDeclarations) {
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.declaration);
        EXPECT_EQ(Read(std::string(c.declaration) + "<svg/>").code, c.code);
    }
}

TEST(XmlDoctype, BoundsNestedContentModels) {
    // Nothing closes these 100000 parentheses, yet the answer is 42 and not the 1 of an unfinished
    // text, so the bound is hit first. Fifty levels still pass.
    std::string deep = "<!DOCTYPE svg [<!ELEMENT a " + std::string(100000, '(') + "b";
    EXPECT_EQ(Read(deep).code, 42u);
    std::string fine = "<!DOCTYPE svg [<!ELEMENT a " + std::string(50, '(') + "b" + std::string(50, ')') + "+>]><svg/>";
    EXPECT_EQ(Read(fine).code, 0u);
}

}  // namespace
