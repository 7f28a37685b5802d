// Documents loaded and saved again by svgflt convert: the saved document is
// well-formed, renders, and looks like the original. Two measures: both
// documents rendered by rsvg-convert (what a user of another program sees),
// and both rendered by our own painter (what a load of the saved document
// gives back).
#include "picture.h"
#include "test_support.h"
#include "writer_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace writer_test;

// Through our own loader both documents become the same drawing, so only
// anti-aliasing may differ. Rendered by rsvg-convert, the original also
// shows what the drawing cannot hold (dash patterns of their own, stroke
// widths below one pixel), so the bound is wider.
constexpr double kMaxMeanDifference = 6.0;
constexpr double kMaxChangedShare = 0.04;
constexpr double kMaxExternalMeanDifference = 10.0;
constexpr double kMaxExternalChangedShare = 0.08;

std::string Quote(const std::string& text) { return "'" + text + "'"; }
std::string Svgflt() { return Quote(SVGFLT_COMMAND_PATH); }

struct RoundTrip {
    std::string problem;  // empty when every step worked
    Difference external;  // rsvg-convert on both
    Difference own;       // our painter on both
};

bool RenderBoth(const std::string& original, const std::string& converted, const std::string& folder,
                const std::string& base, bool own, Difference* difference, std::string* problem) {
    std::string output;
    std::string a = base + (own ? ".own-a.png" : ".rsvg-a.png");
    std::string b = base + (own ? ".own-b.png" : ".rsvg-b.png");
    auto render = [&](const std::string& svg, const std::string& png) {
        // The loader reads linked images relative to the current directory,
        // and the saved document links its images relative to itself.
        if (own)
            return RunCommand("cd " + Quote(folder) + " && " + Svgflt() + " render -o " + Quote(png) + " " + Quote(svg),
                              &output) == 0;
        return RunCommand("rsvg-convert -o " + Quote(png) + " " + Quote(svg), &output) == 0;
    };
    if (!render(original, a) || !render(converted, b)) {
        *problem = std::string(own ? "svgflt render" : "rsvg-convert") + " failed: " + output;
        return false;
    }
    Picture pa, pb;
    if (!LoadPicture(a, &pa, problem) || !LoadPicture(b, &pb, problem)) return false;
    *difference = ComparePictures(pa, pb);
    return true;
}

RoundTrip Convert(const std::string& source, bool embed, const std::string& folder) {
    RoundTrip result;
    std::string base = folder + "/" + std::to_string(std::hash<std::string>{}(source + (embed ? "+" : "")));
    std::string converted = base + ".svg";
    std::string output;
    if (RunCommand(Svgflt() + " convert " + Quote(source) + " " + Quote(converted) + (embed ? " --embed-images" : ""),
                   &output) != 0) {
        result.problem = "convert failed: " + output;
        return result;
    }
    if (RunCommand("xmllint --noout " + Quote(converted), &output) != 0) {
        result.problem = "not well-formed: " + output;
        return result;
    }
    if (!RenderBoth(source, converted, folder, base, false, &result.external, &result.problem)) return result;
    RenderBoth(source, converted, folder, base, true, &result.own, &result.problem);
    return result;
}

bool Close(const Difference& d) { return d.meanAbsolute < kMaxMeanDifference && d.changedShare < kMaxChangedShare; }
bool CloseExternally(const Difference& d) {
    return d.meanAbsolute < kMaxExternalMeanDifference && d.changedShare < kMaxExternalChangedShare;
}

std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(DocumentRoundTrip, FixturesLookTheSameAfterConversion) {
    svgflt_test::ScratchFolder folderScratch("writer-fixtures");
    const std::string folder = folderScratch.path();
    ASSERT_FALSE(folder.empty());
    struct Case {
        const char* name;
        bool embed;
        // The embedded form places its picture with a nested svg element,
        // whose position our loader does not apply.
        bool ownLoaderPlacesIt;
    };
    const Case cases[] = {{"shapes.svg", false, true}, {"paths.svg", false, true}, {"strokes.svg", false, true},
                          {"transform.svg", false, true}, {"text.svg", false, true}, {"image.svg", true, false},
                          {"image.svg", false, true}};
    for (const Case& c : cases) {
        std::string source = svgflt_test::TestData(std::string("fixtures/writer/") + c.name);
        RoundTrip trip = Convert(source, c.embed, folder);
        ASSERT_TRUE(trip.problem.empty()) << c.name << ": " << trip.problem;
        EXPECT_TRUE(CloseExternally(trip.external)) << c.name << " (rsvg-convert): " << Describe(trip.external);
        if (c.ownLoaderPlacesIt) {
            EXPECT_TRUE(Close(trip.own)) << c.name << " (svgflt render): " << Describe(trip.own);
        }
        std::printf("[ measure  ] %s%s: rsvg-convert %s; svgflt %s\n", c.name, c.embed ? " embedded" : "",
                    Describe(trip.external).c_str(), Describe(trip.own).c_str());
    }
}

// Every fifth test of the corpus folders whose features the drawing keeps.
std::vector<std::string> CorpusSample() {
    static const char* const kFolders[] = {
        "tests/shapes/",          "tests/painting/fill/",     "tests/painting/stroke",  "tests/painting/color/",
        "tests/painting/display/", "tests/structure/transform/", "tests/structure/g/",  "tests/structure/defs/",
        "tests/structure/svg/",   "tests/structure/style/",   "tests/text/text/",       "tests/structure/image/",
    };
    std::string root = svgflt_test::CorpusFolder() + "/resvg/";
    std::ifstream index(root + "INDEX.tsv");
    std::vector<std::string> sample;
    std::string line;
    size_t seen = 0;
    while (std::getline(index, line)) {
        std::string path = line.substr(0, line.find('\t'));
        bool wanted = std::any_of(std::begin(kFolders), std::end(kFolders),
                                  [&](const char* folder) { return path.rfind(folder, 0) == 0; });
        if (wanted && seen++ % 5 == 0) sample.push_back(root + path);
    }
    return sample;
}

// What the writer cannot give back: a two-colour blend (gradients,
// half-transparent fills) is read as its first colour, and an embedded
// raster is placed by a nested svg element that our loader does not move.
enum Loss { kNoLoss, kBlendBrush, kEmbeddedRaster, kLossCount };
constexpr const char* kLossNames[] = {"none", "two-colour blend brush", "embedded raster"};
static_assert(sizeof(kLossNames) / sizeof(kLossNames[0]) == kLossCount, "a name per loss");

Loss KnownLoss(const std::string& source) {
    std::string objects;
    RunCommand(Svgflt() + " dump " + Quote(source), &objects);
    if (objects.find("brush=blend") != std::string::npos) return kBlendBrush;
    if (objects.find("raster ") != std::string::npos) return kEmbeddedRaster;
    return kNoLoss;
}

TEST(CorpusRoundTrip, SampleSurvivesConversion) {
    std::vector<std::string> sample = CorpusSample();
    ASSERT_GE(sample.size(), 40u) << svgflt_test::CorpusMissing();
    svgflt_test::ScratchFolder folderScratch("writer-corpus");
    const std::string folder = folderScratch.path();
    ASSERT_FALSE(folder.empty());
    size_t loaded = 0, closeOwn = 0, closeExternal = 0;
    size_t byLoss[kLossCount] = {};
    size_t closeByLoss[kLossCount] = {};
    std::vector<double> own;
    for (const std::string& source : sample) {
        std::string output;
        if (RunCommand(Svgflt() + " check --quiet " + Quote(source), &output) != 0) continue;
        ++loaded;
        Loss loss = KnownLoss(source);
        ++byLoss[loss];
        RoundTrip trip = Convert(source, true, folder);
        // Loading worked, so converting and rendering must too.
        EXPECT_TRUE(trip.problem.empty()) << Name(source) << ": " << trip.problem;
        if (!trip.problem.empty()) continue;
        own.push_back(trip.own.meanAbsolute);
        if (Close(trip.own)) {
            ++closeOwn;
            ++closeByLoss[loss];
        }
        if (CloseExternally(trip.external)) ++closeExternal;
        // A drawing the writer can hold must come back as it was.
        if (loss == kNoLoss) {
            EXPECT_TRUE(Close(trip.own)) << source.substr(source.find("tests/")) << ": " << Describe(trip.own);
        }
        // Every corpus document draws at least its frame; two blank pictures
        // would be close without showing anything survived.
        EXPECT_FALSE(trip.own.bothBlank) << Name(source) << ": painted as nothing before and after conversion";
    }
    std::sort(own.begin(), own.end());
    double median = own.empty() ? 0 : own[own.size() / 2];
    std::printf("[ measure  ] corpus sample: %zu files, %zu load; close after conversion: %zu by svgflt render "
                "(median mean difference %.2f / 255), %zu by rsvg-convert\n",
                sample.size(), loaded, closeOwn, median, closeExternal);
    for (int loss = 0; loss < kLossCount; ++loss)
        std::printf("[ measure  ]   %s: %zu files, %zu close\n", kLossNames[loss], byLoss[loss], closeByLoss[loss]);
    // Nearly nine in ten of the sample load today; the drawings most of them
    // hold come back as they were.
    EXPECT_GE(loaded * 10, sample.size() * 8) << loaded << " of " << sample.size() << " documents load";
    EXPECT_GT(byLoss[kNoLoss], loaded / 2);
}

}  // namespace
