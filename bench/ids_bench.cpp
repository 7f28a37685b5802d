// Registering and resolving ids and classes must stay linear in the number
// of names: the tables keep a hash index beside them. The complexity fit
// against N that Google Benchmark prints (BigO, with its RMS) should hold;
// a linear search per lookup would make the time grow with N squared.
#include "model/context.h"
#include "model/properties.h"
#include "model/stylesheet.h"

#include "svgflt/svgflt.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const char* prefix, int64_t count) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

void RegisterAndResolveIds(benchmark::State& state) {
    const std::vector<std::string> names = Names("shape-", state.range(0));
    for (auto _ : state) {
        ParseContext* context = nullptr;
        if (CreateParseContext(&context) != StatusSuccess) state.SkipWithError("no context");
        for (size_t i = 0; i < names.size(); ++i) {
            context->elementCount = static_cast<int32_t>(i);
            RegisterId(context, names[i]);
        }
        int64_t found = 0;
        for (const std::string& name : names) found += FindId(context, name) >= 0;
        benchmark::DoNotOptimize(found);
        ReleaseParseContext(context);
    }
    state.SetComplexityN(state.range(0));
}

void RegisterAndResolveClasses(benchmark::State& state) {
    const std::vector<std::string> names = Names("class-", state.range(0));
    for (auto _ : state) {
        ParseContext* context = nullptr;
        if (CreateParseContext(&context) != StatusSuccess) state.SkipWithError("no context");
        for (size_t i = 0; i < names.size(); ++i) {
            context->elementCount = static_cast<int32_t>(i);
            RegisterClasses(context, names[i]);
        }
        int64_t found = 0;
        for (const std::string& name : names) found += FindClass(context, name) >= 0;
        benchmark::DoNotOptimize(found);
        ReleaseParseContext(context);
    }
    state.SetComplexityN(state.range(0));
}

// Every element names a class of its own: the class step of the cascade
// must visit the element's own classes, not the whole table.
void CascadeOverOwnClasses(benchmark::State& state) {
    const std::vector<std::string> names = Names("class-", state.range(0));
    PresentationProperties properties{};
    InitProperties(&properties);
    for (auto _ : state) {
        ParseContext* context = nullptr;
        if (CreateParseContext(&context) != StatusSuccess) state.SkipWithError("no context");
        ReadStyleSheet(context, ".class-0{fill:red}");
        for (size_t i = 0; i < names.size(); ++i) {
            context->elementCount = static_cast<int32_t>(i);
            RegisterClasses(context, names[i]);
            ApplyStyles(context, "rect", &properties, true, "");
        }
        ReleaseParseContext(context);
    }
    ReleaseProperties(&properties);
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(RegisterAndResolveIds)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(RegisterAndResolveClasses)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(CascadeOverOwnClasses)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
