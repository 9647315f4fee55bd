// Reading stroke JSON: 10,000 strokes of 50 points (about 11 MB, coordinates
// with one decimal, as replay_strokes --generate writes them).
//
// BM_StrokeJsonFromText: strokeListFromJson on the document in memory.
// BM_StrokeJsonFromFile: readStrokeListJsonFile on the same document in a
// file (warm in the page cache), with read buffers of 4 KiB to 1 MiB.
// Counters: bytes per second and points per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "app/canvas/StrokeListJson.h"

namespace sx::bench {
namespace {

constexpr int kStrokes = 10000;
constexpr int kPointsPerStroke = 50;
const StrokePen kPen{23, 3};

const std::string& document() {
    static const std::string text = [] {
        std::mt19937 rng(20240611);
        std::uniform_real_distribution<double> step(-4, 4);
        std::string out = "{\"StrokeList\":[";
        char number[64];
        for (int s = 0; s < kStrokes; ++s) {
            out += s ? ",\n{\"Points\":[" : "\n{\"Points\":[";
            double x = 100 + s % 1700, y = 100 + s % 900;
            for (int p = 0; p < kPointsPerStroke; ++p) {
                x += step(rng);
                y += step(rng);
                std::snprintf(number, sizeof number, "%s{\"X\":%.1f,\"Y\":%.1f}", p ? "," : "", x,
                              y);
                out += number;
            }
            out += "]}";
        }
        out += "\n]}\n";
        return out;
    }();
    return text;
}

void count(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document().size()));
    state.counters["points/s"] = benchmark::Counter(
        double(state.iterations()) * kStrokes * kPointsPerStroke, benchmark::Counter::kIsRate);
}

void BM_StrokeJsonFromText(benchmark::State& state) {
    const std::string& text = document();
    std::string error;
    for (auto _ : state) {
        auto strokes = strokeListFromJson(text, kPen, error);
        if (!strokes) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(strokes);
    }
    count(state);
}
BENCHMARK(BM_StrokeJsonFromText)->Unit(benchmark::kMillisecond);

void BM_StrokeJsonFromFile(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "bench_stroke_json.json";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            state.SkipWithError("cannot write the document");
            return;
        }
        std::fwrite(document().data(), 1, document().size(), file);
        std::fclose(file);
    }
    std::string error;
    for (auto _ : state) {
        auto strokes = readStrokeListJsonFile(path, kPen, error, size_t(state.range(0)));
        if (!strokes) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(strokes);
    }
    std::filesystem::remove(path);
    count(state);
}
BENCHMARK(BM_StrokeJsonFromFile)
    ->RangeMultiplier(16)
    ->Range(4 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sx::bench

BENCHMARK_MAIN();
