// Throughput of the XML reader beside pugixml on the same generated SVG of
// about 10 MB: groups of rectangles, circles, paths and text with their
// attributes and indentation between them. Both build and release a full
// tree per iteration.
#include "xml/xml.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>

#include <cstdio>
#include <string>

namespace {

std::string GenerateSvg(size_t targetBytes) {
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">\n";
    char line[512];
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 1000;
    };
    for (size_t group = 0; svg.size() < targetBytes; ++group) {
        std::snprintf(line, sizeof line, "  <g id=\"layer%zu\" fill=\"none\" stroke=\"#000000\" stroke-width=\"0.5\">\n",
                      group);
        svg += line;
        for (int item = 0; item < 40; ++item) {
            switch (item % 4) {
            case 0:
                std::snprintf(line, sizeof line,
                              "    <rect x=\"%u\" y=\"%u\" width=\"%u\" height=\"%u\" fill=\"#%06x\" rx=\"2\"/>\n",
                              next(), next(), next(), next(), next() * 16777u);
                break;
            case 1:
                std::snprintf(line, sizeof line,
                              "    <circle cx=\"%u.5\" cy=\"%u.25\" r=\"%u\" style=\"fill:#%06x;stroke:none\"/>\n",
                              next(), next(), next() / 10, next() * 16777u);
                break;
            case 2:
                std::snprintf(line, sizeof line,
                              "    <path id=\"p%zu_%d\" d=\"M %u %u L %u %u C %u %u %u %u %u %u Q %u %u %u %u Z\"/>\n",
                              group, item, next(), next(), next(), next(), next(), next(), next(), next(), next(),
                              next(), next(), next(), next(), next());
                break;
            default:
                std::snprintf(line, sizeof line,
                              "    <text x=\"%u\" y=\"%u\" font-size=\"12\">Label &amp; %u<tspan dy=\"1em\">more</tspan></text>\n",
                              next(), next(), next());
                break;
            }
            svg += line;
        }
        svg += "  </g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

const std::string& Workload() {
    static const std::string svg = GenerateSvg(10u << 20);
    return svg;
}

void BM_AdvXMLParser(benchmark::State& state) {
    const std::string& svg = Workload();
    // The first load grows Basalt's table of tracked objects; a host loading
    // file after file sees the steady state, which one untimed load reaches.
    AdvXMLParser::ReleaseDocument(AdvXMLParser::ReadDocument(svg.data(), svg.size()));
    for (auto _ : state) {
        AdvXMLParser::Document* document = AdvXMLParser::ReadDocument(svg.data(), svg.size());
        benchmark::DoNotOptimize(document);
        AdvXMLParser::ReleaseDocument(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * svg.size()));
}
BENCHMARK(BM_AdvXMLParser)->Unit(benchmark::kMillisecond);


void BM_Pugixml(benchmark::State& state) {
    const std::string& svg = Workload();
    for (auto _ : state) {
        pugi::xml_document document;
        pugi::xml_parse_result result = document.load_buffer(svg.data(), svg.size());
        if (!result) state.SkipWithError("pugixml refused the workload");
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * svg.size()));
}
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond);

}  // namespace

// The C library adapts when it returns memory to the system to the blocks
// freed so far, so without fixed settings each contender's figure would
// depend on what the other left behind (either one can end up paying a page
// fault per 4 KiB on every iteration). Both run with the same fixed
// settings, under which neither hands memory back between iterations.
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
