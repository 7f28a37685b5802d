// The driver: what is drawn, groups and their instances, links, clips and
// their cache, use and symbol, and the closing calls.
#include "builder_fixture.h"

#include "builder/builder.h"
#include "model/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

size_t CountKind(const std::vector<DrawnObject>& objects, uint32_t kind) {
    size_t n = 0;
    for (const DrawnObject& o : objects) n += o.kind == kind;
    return n;
}

TEST(Driver, EmptyDocumentStillFinishesTheDrawing) {
    ConvertedDocument doc(Svg(""));
    EXPECT_EQ(doc.status, 1);
    EXPECT_TRUE(doc.objects.empty());
    const double minX = doc.drawing.extentMin.x, maxX = doc.drawing.extentMax.x;  // packed fields
    EXPECT_EQ(minX, 0.0);
    EXPECT_EQ(maxX, 0.0);
}

TEST(Driver, DefsAndSymbolContentIsNotDrawnClipPathContentIsHidden) {
    ConvertedDocument doc(Svg("<defs><rect width='1' height='1'/>"
                              "<clipPath id='c'><rect width='2' height='2'/></clipPath></defs>"
                              "<symbol id='s'><rect width='3' height='3'/></symbol>"
                              "<rect x='10' width='4' height='4'/>"));
    ASSERT_EQ(doc.objects.size(), 2u);
    EXPECT_EQ(doc.objects[0].flags, TRACERY_FLAG_HIDDEN);  // the clip path's rect
    EXPECT_NEAR(doc.objects[0].points[1].x, 2, 1e-9);
    EXPECT_EQ(doc.objects[1].flags, 0u);
    EXPECT_NEAR(doc.objects[1].points[0].x, 10, 1e-9);
    // The extent counts only what is drawn.
    const double minX = doc.drawing.extentMin.x;
    EXPECT_NEAR(minX, 10, 1e-9);
}

TEST(Driver, NestedGroupsComposeTheirTransformsIntoOneInstance) {
    ConvertedDocument doc(Svg("<g transform='translate(100 0)'><rect width='1' height='1'/>"
                              "<g transform='scale(2)'><rect x='1' y='1' width='1' height='1'/></g></g>"
                              "<g><circle r='1'/></g><g/>"));
    ASSERT_EQ(doc.status, 1);
    ASSERT_EQ(doc.objects.size(), 3u);
    EXPECT_NEAR(doc.objects[0].points[0].x, 100, 1e-9);
    EXPECT_NEAR(doc.objects[1].points[0].x, 102, 1e-9);
    EXPECT_NEAR(doc.objects[1].points[1].y, -4, 1e-9);
    // Every object sits in a group; each outermost g is its own group.
    EXPECT_NE(doc.objects[0].group, 0u);
    EXPECT_EQ(doc.objects[0].group, doc.objects[1].group);
    EXPECT_NE(doc.objects[2].group, doc.objects[0].group);
}

TEST(Driver, RotationsComposeInDocumentOrder) {
    // translate then rotate: the rotation turns the shape first, about its
    // own origin, then the translation moves it.
    ConvertedDocument doc(Svg("<line x1='0' y1='0' x2='10' y2='0' stroke='red' "
                              "transform='translate(10 20) rotate(90)'/>"));
    ASSERT_EQ(doc.objects.size(), 1u);
    EXPECT_NEAR(doc.objects[0].points[0].x, 10, 1e-6);
    EXPECT_NEAR(doc.objects[0].points[0].y, -20, 1e-6);
    EXPECT_NEAR(doc.objects[0].points[1].x, 10, 1e-6);
    EXPECT_NEAR(doc.objects[0].points[1].y, -30, 1e-6);
    // Pens follow the matrix's mean scale.
    ConvertedDocument scaled(Svg("<line x2='10' stroke='red' stroke-width='2' transform='scale(3)'/>"));
    EXPECT_EQ(scaled.objects.at(0).penWidth, 6);
}

TEST(Driver, LinksReachEveryShapeAndTheirTransformsApplyOutsideGroups) {
    ConvertedDocument doc(Svg("<a xlink:href='http://example.com/x' transform='translate(5 0)'>"
                              "<rect width='1' height='1'/><circle r='1'/></a><rect width='1' height='1'/>"));
    ASSERT_EQ(doc.status, 1);
    ASSERT_EQ(doc.objects.size(), 3u);
    EXPECT_EQ(doc.objects[0].link, "http://example.com/x");
    EXPECT_EQ(doc.objects[1].link, "http://example.com/x");
    EXPECT_EQ(doc.objects[2].link, "");
    EXPECT_NEAR(doc.objects[0].points[0].x, 5, 1e-9);
    EXPECT_NEAR(doc.objects[1].points[0].x, 5, 1e-9);
    EXPECT_NEAR(doc.objects[2].points[0].x, 0, 1e-9);  // the link's transform ends with it
}

TEST(Driver, ClipsWrapTheElementAndReuseTheCache) {
    ConvertedDocument doc(Svg("<defs><clipPath id='c'><circle cx='5' cy='5' r='5'/></clipPath></defs>"
                              "<rect width='10' height='10' clip-path='url(#c)'/>"
                              "<rect x='20' width='10' height='10' clip-path='url(#c)'/>"));
    ASSERT_EQ(doc.status, 1);
    // hidden circle, then for each rect: member, rect, empty member
    ASSERT_EQ(doc.objects.size(), 7u);
    EXPECT_EQ(doc.objects[0].flags, TRACERY_FLAG_HIDDEN);
    for (size_t base : {1u, 4u}) {
        EXPECT_EQ(doc.objects[base].kind, PathObjectKind);
        EXPECT_TRUE(doc.objects[base].flags & TRACERY_FLAG_CLIP_MEMBER);
        EXPECT_GT(doc.objects[base].points.size(), 4u);  // the circle's outline
        EXPECT_EQ(doc.objects[base + 1].kind, RectObjectKind);
        EXPECT_TRUE(doc.objects[base + 2].flags & TRACERY_FLAG_CLIP_MEMBER);
        EXPECT_TRUE(doc.objects[base + 2].points.empty());
    }
    // A clip-path naming a g adds no member.
    ConvertedDocument notClip(Svg("<g id='c'/><rect width='1' height='1' clip-path='url(#c)'/>"));
    for (const DrawnObject& o : notClip.objects) EXPECT_FALSE(o.points.size() > 2 && (o.flags & TRACERY_FLAG_CLIP_MEMBER));
    // Members come in the clip path's order, up to one that made no object.
    ConvertedDocument ended(Svg("<clipPath id='c'><rect width='10' height='10'/><rect x='20' width='5' height='5'/>"
                                "<path d=''/><rect x='40' width='10' height='10'/></clipPath>"
                                "<rect width='100' height='100' clip-path='url(#c)'/>"));
    std::vector<double> lefts;
    for (const DrawnObject& o : ended.objects)
        if ((o.flags & TRACERY_FLAG_CLIP_MEMBER) && !o.points.empty()) lefts.push_back(o.points[0].x);
    EXPECT_EQ(lefts, (std::vector<double>{0, 20}));
}

TEST(Use, InstancesMoveInheritAndTakeTheUseTransform) {
    ConvertedDocument doc(Svg("<defs><rect id='r' width='2' height='2'/></defs>"
                              "<g fill='red'><use xlink:href='#r' x='5' y='7'/></g>"
                              "<use xlink:href='#r' transform='translate(100 0)'/>"
                              "<use xlink:href='#missing'/>"));
    ASSERT_EQ(doc.status, 1);
    ASSERT_EQ(doc.objects.size(), 2u);
    EXPECT_EQ(doc.objects[0].kind, RectObjectKind);
    EXPECT_NEAR(doc.objects[0].points[0].x, 5, 1e-9);
    EXPECT_NEAR(doc.objects[0].points[0].y, -7, 1e-9);
    EXPECT_EQ(doc.objects[0].brushColor, 0x0000FFu);  // inherited from the use's group
    EXPECT_EQ(doc.objects[0].flags, 0u);
    EXPECT_NEAR(doc.objects[1].points[0].x, 100, 1e-9);
}

TEST(Use, SymbolsScaleTheirViewBoxIntoTheUse) {
    ConvertedDocument doc(Svg("<symbol id='s' viewBox='0 0 10 10'><rect width='10' height='10'/>"
                              "<circle cx='5' cy='5' r='1'/></symbol>"
                              "<use xlink:href='#s' x='3' y='4' width='20' height='20'/>"));
    ASSERT_EQ(doc.status, 1);
    ASSERT_EQ(doc.objects.size(), 2u);
    EXPECT_NEAR(doc.objects[0].points[0].x, 3, 1e-9);
    EXPECT_NEAR(doc.objects[0].points[1].x, 23, 1e-9);
    EXPECT_NEAR(doc.objects[0].points[1].y, -24, 1e-9);
    EXPECT_NEAR(doc.objects[1].radiusX, 2, 1e-9);
    EXPECT_NEAR(doc.objects[1].points[0].x, 13, 1e-9);
}

TEST(Use, CyclesEndWithABoundedDrawing) {
    const char* documents[] = {
        "<g id='a'><rect width='1' height='1'/><use xlink:href='#a'/></g>",
        "<use id='u' xlink:href='#u'/>",
        "<defs><g id='a'><use xlink:href='#b'/></g><g id='b'><use xlink:href='#a'/><rect width='1' height='1'/></g>"
        "</defs><use xlink:href='#a'/>",
        "<symbol id='s'><use xlink:href='#s2'/></symbol><symbol id='s2'><use xlink:href='#s'/></symbol>"
        "<use xlink:href='#s'/>",
    };
    for (const char* inner : documents) {
        ConvertedDocument doc(Svg(inner));
        EXPECT_EQ(doc.status, 1) << inner;
        EXPECT_LE(doc.objects.size(), 70u) << inner;
        EXPECT_EQ(doc.context->referenceCount, 0) << inner;
    }
}

TEST(Use, AUseOfItsOwnAncestorDrawsNothing) {
    // The group is drawn once, as the document stands; the use inside it
    // would draw the group, with itself, again.
    ConvertedDocument doc(Svg("<g id='a'><rect width='1' height='1'/><g><use xlink:href='#a'/></g></g>"
                              "<g id='b'><rect width='1' height='1'/><use xlink:href='#b' x='5'/></g>"));
    EXPECT_EQ(doc.status, 1);
    EXPECT_EQ(CountKind(doc.objects, RectObjectKind), 2u);
}

TEST(Use, SharedSubtreesAreDrawnOncePerReference) {
    // Each use draws its reference again; references are not multiplied
    // beyond what the document asks for.
    ConvertedDocument doc(Svg("<defs><rect id='r' width='1' height='1'/>"
                              "<g id='two'><use xlink:href='#r'/><use xlink:href='#r' x='2'/></g></defs>"
                              "<use xlink:href='#two'/><use xlink:href='#two' y='5'/>"));
    EXPECT_EQ(CountKind(doc.objects, RectObjectKind), 4u);
}

}  // namespace

namespace {

TEST(Use, MultiplyingReferencesStopAtABound) {
    // Ten levels of two uses each would ask for 2^20 rectangles.
    std::string defs = "<rect id='l0' width='1' height='1'/>";
    for (int level = 1; level <= 20; ++level) {
        const std::string below = "#l" + std::to_string(level - 1);
        defs += "<g id='l" + std::to_string(level) + "'><use xlink:href='" + below + "'/><use xlink:href='" + below +
                "'/></g>";
    }
    ConvertedDocument doc(Svg("<defs>" + defs + "</defs><use xlink:href='#l20'/>"));
    EXPECT_EQ(doc.status, 1);
    EXPECT_GT(doc.objects.size(), 1000u);
    EXPECT_LT(doc.objects.size(), 200000u);
}

}  // namespace

namespace {

TEST(Driver, AClipPathWhoseChildIsClippedStillClips) {
    ConvertedDocument doc(Svg("<clipPath id='inner'><circle cx='5' cy='5' r='5'/></clipPath>"
                              "<clipPath id='outer'><path d='M0 0 L10 0 L10 10 Z' clip-path='url(#inner)'/></clipPath>"
                              "<rect width='10' height='10' clip-path='url(#outer)'/>"));
    ASSERT_EQ(doc.status, 1);
    // The member right before the rect is the triangle's outline.
    size_t rect = 0;
    while (rect < doc.objects.size() && doc.objects[rect].kind != RectObjectKind) ++rect;
    ASSERT_LT(rect, doc.objects.size());
    ASSERT_GE(rect, 1u);
    const DrawnObject& member = doc.objects[rect - 1];
    EXPECT_TRUE(member.flags & TRACERY_FLAG_CLIP_MEMBER);
    EXPECT_EQ(member.points.size(), 4u);
}

TEST(Driver, UndisplayedAncestorsHideChildrenThatSayInline) {
    ConvertedDocument doc(Svg("<g display='none'><rect width='1' height='1' display='inline'/></g>"
                              "<defs><rect id='r' width='1' height='1' display='inline'/></defs>"
                              "<use xlink:href='#r' display='none'/>"));
    ASSERT_EQ(doc.objects.size(), 2u);
    for (const DrawnObject& o : doc.objects) EXPECT_EQ(o.flags, TRACERY_FLAG_HIDDEN);
}

}  // namespace

namespace {

TEST(Driver, AClipPathInsideAGroupClipsOnlyWhatNamesIt) {
    ConvertedDocument doc(Svg("<g><clipPath id='c'><rect width='10' height='10'/></clipPath>"
                              "<rect width='40' height='40' fill='blue'/></g>"
                              "<rect x='50' width='40' height='40' fill='green'/>"));
    ASSERT_EQ(doc.status, 1);
    // The clip path's rect is a hidden object, no clip member that would
    // cut everything after it away.
    for (const DrawnObject& o : doc.objects) EXPECT_FALSE(o.flags & TRACERY_FLAG_CLIP_MEMBER);
    EXPECT_EQ(doc.drawn().size(), 2u);
}

}  // namespace

namespace {

TEST(Driver, NestedLinksInsideGroupsRestoreTheirTextAndMatrix) {
    ConvertedDocument doc(Svg("<g transform='translate(100 0)'>"
                              "<a xlink:href='outer' transform='translate(10 0)'><rect width='1' height='1'/>"
                              "<a xlink:href='inner' transform='translate(1 0)'><rect width='1' height='1'/></a>"
                              "<rect width='1' height='1'/></a>"
                              "<rect width='1' height='1'/></g>"));
    ASSERT_EQ(doc.status, 1);
    ASSERT_EQ(doc.objects.size(), 4u);
    const char* links[] = {"outer", "inner", "outer", ""};
    const double xs[] = {110, 111, 110, 100};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(doc.objects[i].link, links[i]) << i;
        EXPECT_NEAR(doc.objects[i].points[0].x, xs[i], 1e-9) << i;
    }
}

}  // namespace

namespace {

TEST(Driver, BoundingBoxClipsSpanTheElement) {
    ConvertedDocument doc(Svg("<clipPath id='c' clipPathUnits='objectBoundingBox'>"
                              "<rect x='0.5' width='0.5' height='1'/></clipPath>"
                              "<rect x='20' y='10' width='100' height='40' clip-path='url(#c)'/>"));
    ASSERT_EQ(doc.status, 1);
    const DrawnObject* member = nullptr;
    for (const DrawnObject& o : doc.objects)
        if ((o.flags & TRACERY_FLAG_CLIP_MEMBER) && !o.points.empty()) member = &o;
    ASSERT_NE(member, nullptr);
    // The right half of the element's box.
    EXPECT_NEAR(member->points[0].x, 70, 1e-9);
    EXPECT_NEAR(member->points[0].y, -10, 1e-9);
    EXPECT_NEAR(member->points[2].x, 120, 1e-9);
    EXPECT_NEAR(member->points[2].y, -50, 1e-9);
}

}  // namespace

namespace {

TEST(Use, TheUseTransformAppliesOnceToEverySymbolChild) {
    ConvertedDocument doc(Svg("<symbol id='s'><rect width='1' height='1'/><rect x='5' width='1' height='1'/></symbol>"
                              "<use xlink:href='#s' transform='translate(10 0)'/>"
                              "<use xlink:href='#s' transform='translate(20 0)'/>"));
    ASSERT_EQ(doc.objects.size(), 4u);
    const double xs[] = {10, 15, 20, 25};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(doc.objects[i].points[0].x, xs[i], 1e-9) << i;
}

}  // namespace

namespace {

// Every value of an object that a drawing keeps, as one line of text.
std::string Fingerprint(const DrawnObject& o) {
    std::string out = std::to_string(o.kind) + " " + std::to_string(o.id) + " " + std::to_string(o.flags) + " " +
                      std::to_string(o.clipId) + " " + std::to_string(o.group);
    for (const DrawnPoint& p : o.points)
        out += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.type) + ")";
    out += " r" + std::to_string(o.radiusX) + "," + std::to_string(o.radiusY);
    if (o.hasPen) out += " pen" + std::to_string(o.penStyle) + "/" + std::to_string(o.penWidth) + "/" + std::to_string(o.penColor);
    if (o.hasBrush)
        out += " brush" + std::to_string(o.brushStyle) + "/" + std::to_string(o.brushColor) + "/" +
               std::to_string(o.brushSecond) + "/" + std::to_string(o.brushPattern);
    out += " fill" + std::to_string(o.fillMode) + "/" + std::to_string(o.fillRule);
    out += " text" + std::string(o.text.begin(), o.text.end()) + "/" + std::to_string(o.height) + "/" +
           std::string(o.face.begin(), o.face.end()) + " link" + o.link;
    return out;
}

const std::string kFadeGradient =
    "<linearGradient id=\"fade\"><stop offset=\"0\" stop-color=\"red\"/>"
    "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>";

// Both conversions succeeded and drew the same objects, in the same order.
void ExpectSameDrawing(const ConvertedDocument& found, const ConvertedDocument& expected) {
    ASSERT_EQ(expected.status, StatusSuccess);
    ASSERT_EQ(found.status, StatusSuccess);
    ASSERT_EQ(found.objects.size(), expected.objects.size());
    for (size_t i = 0; i < expected.objects.size(); ++i)
        ASSERT_EQ(Fingerprint(found.objects[i]), Fingerprint(expected.objects[i])) << "object " << i;
}

}  // namespace

// A large document lets its tree go while it is read. What it draws must
// not change: style rules, classes, gradients, clips and symbols read early
// and used late, text with its spans, links and kept white space.
TEST(Driver, ATreeLetGoWhileReadDrawsTheSame) {
    std::string inner =
        "<style type=\"text/css\">.warm { fill: orange } rect.cool { stroke: navy; stroke-width: 2 }</style>\n"
        "<defs>" + kFadeGradient + "<clipPath id=\"cut\"><rect width=\"50\" height=\"40\"/></clipPath>"
        "<symbol id=\"mark\"><circle r=\"3\" fill=\"green\"/></symbol></defs>\n";
    for (int group = 0; group < 700; ++group) {
        const std::string n = std::to_string(group);
        inner += "<!-- group " + n + " --><g id=\"g" + n + "\" transform=\"translate(" + n + " 1)\"" +
                 (group % 7 == 0 ? " xml:space=\"preserve\"" : "") + ">\n";
        inner += "  <rect id=\"r" + n + "\" class=\"warm cool\" x=\"" + n + "\" y=\"2\" width=\"5\" height=\"6\"/>\n";
        inner += "  <circle cx=\"" + n + "\" cy=\"9\" r=\"2\" fill=\"url(#fade)\" clip-path=\"url(#cut)\"/>\n";
        inner += "  <use xlink:href=\"#" + std::string(group > 0 ? "r" + std::to_string(group - 1) : "mark") +
                 "\" x=\"3\"/>\n";
        // A group without attributes, now and then long enough to span
        // blocks of the tree's memory while it is being read.
        inner += "  <g><path d=\"M0 0 L" + n + " 4 z\" stroke=\"black\"/>";
        for (int line = 0; line < (group % 10 == 0 ? 300 : 1); ++line)
            inner += "<line x1=\"0\" y1=\"" + std::to_string(line) + "\" x2=\"1\" y2=\"" + n + "\" stroke=\"red\"/>";
        inner += "</g>\n";
        if (group % 50 == 0)
            inner += "  <text x=\"1\" y=\"8\">Group <tspan fill=\"red\"> " + n + " </tspan> ends</text>"
                     "<a xlink:href=\"http://example.com/" + n + "\"><rect width=\"1\" height=\"1\"/></a>\n";
        inner += "</g>\n";
    }
    // One group read through several releases.
    inner += "<g>";
    for (int line = 0; line < 5000; ++line)
        inner += "<line x1=\"" + std::to_string(line % 800) + "\" y1=\"0\" x2=\"1\" y2=\"50\" stroke=\"blue\"/>";
    inner += "</g>\n";
    const std::string text = "<?xml version=\"1.0\"?>\n<!-- before the root -->\n" +
                             Svg(inner, "width=\"800\" height=\"100\"");
    ConvertedDocument kept(text);
    ConvertedDocument released(text, HostRecordPair{nullptr, nullptr}, nullptr, true);
    EXPECT_FALSE(kept.partlyReleased);
    EXPECT_TRUE(released.partlyReleased);
    ExpectSameDrawing(released, kept);
}

// A large load lets go of each shape's record once it is drawn, unless
// something may read it again: a use of it or of a group around it, a clip
// path, text on a path, a tref, a paint or a switch around it.
TEST(Driver, RecordsLetGoOnceDrawnDrawTheSame) {
    std::string inner =
        "<defs>" + kFadeGradient + "</defs>"
        "<clipPath id=\"cut\"><rect id=\"cutter\" width=\"50\" height=\"40\"/></clipPath>"
        "<use xlink:href=\"#late\" x=\"5\"/><text id=\"words\" x=\"1\" y=\"9\">some words</text>"
        "<path id=\"track\" d=\"M0 50 L200 50\"/>";
    for (int i = 0; i < 600; ++i) {
        const std::string n = std::to_string(i);
        inner += "<g id=\"g" + n + "\"><rect id=\"r" + n + "\" x=\"" + n + "\" width=\"4\" height=\"3\" fill=\"" +
                 (i % 3 ? "url(#fade)" : "green") + "\"/><circle id=\"c" + n + "\" cx=\"" + n +
                 "\" cy=\"5\" r=\"2\" clip-path=\"url(#cut)\"/>";
        if (i > 0 && i % 40 == 0)
            inner += "<use xlink:href=\"#r" + std::to_string(i - 1) + "\" y=\"20\"/><use xlink:href=\"#g" +
                     std::to_string(i - 7) + "\" y=\"30\"/>"
                     "<rect width=\"2\" height=\"2\" fill=\"url(#c" + std::to_string(i - 3) + ")\"/>"
                     "<text><tref xlink:href=\"#words\"/><textPath xlink:href=\"#track\">on</textPath></text>"
                     "<switch><rect width=\"1\" height=\"1\" systemLanguage=\"zz\"/><circle r=\"1\"/></switch>"
                     "<a xlink:href=\"http://example.com\"><ellipse rx=\"2\" ry=\"1\"/></a>";
        inner += "</g>";
    }
    inner += "<g id=\"late\"><polygon points=\"0,0 5,0 5,5\"/><line x2=\"9\" y2=\"9\" stroke=\"black\"/></g>";
    const std::string text = Svg(inner, "width=\"800\" height=\"100\"");
    // The records go in the toolkit's reading; where they outlive the
    // conversion (the full mode's painter reads them) they are packed
    // again instead, and the conversion is the same.
    static LoadOptions full;
    full.mode = RenderMode::kFull;
    ConvertedDocument kept(text, HostRecordPair{nullptr, nullptr}, [](ParseContext* context) {
        context->options = &full;
        context->recordsOutliveConversion = true;
    });
    ConvertedDocument released(text);
    ExpectSameDrawing(released, kept);
    if (::testing::Test::HasFatalFailure()) return;

    // Which records went: unreferenced shapes below groups and links did,
    // the referenced ones and those in a switch or a clip path stayed.
    auto recordOf = [&](const std::string& id) {
        const int32_t index = FindElementById(released.context, id.c_str());
        EXPECT_GE(index, 0) << id;
        return index >= 0 ? released.context->elements[index].payload : nullptr;
    };
    EXPECT_EQ(recordOf("r1"), nullptr);
    EXPECT_EQ(recordOf("c1"), nullptr);
    for (const char* id : {"r39", "g33", "c37", "cutter", "track", "late"}) EXPECT_NE(recordOf(id), nullptr) << id;
    size_t gone = 0, shapes = 0;
    for (int32_t i = 0; i < released.context->elementCount; ++i) {
        const ElementRecord& slot = released.context->elements[i];
        if (!IsShapeKind(slot.kind)) continue;
        ++shapes;
        gone += slot.payload == nullptr;
        const int32_t parent = slot.parentIndex;
        if (parent >= 0 && released.context->elements[parent].kind == kElementSwitch) {
            EXPECT_NE(slot.payload, nullptr);
        }
    }
    EXPECT_GT(gone, shapes / 2);
    for (int32_t i = 0; i < kept.context->elementCount; ++i) {
        const ElementRecord& slot = kept.context->elements[i];
        if (!IsShapeKind(slot.kind)) continue;
        EXPECT_NE(slot.payload, nullptr) << i;
        if (!released.context->elements[i].payload) {
            EXPECT_EQ(slot.packed, 1u) << i;
        }
    }
}
