// Archive save and load: a board of 10,000 small shapes, each with an int, a
// float, a name and an array of points and numbers, encoded and decoded as a
// keyed archive. The property-list pass alone is measured too, to show what
// the keyed layer adds on top of it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/BinaryPropertyList.h"
#include "platform/KeyedArchive.h"

namespace {

using namespace sx;

// Measures keyed-archive encoding and decoding on one synthetic board. makeBoard fills a Board
// with Shape objects, and the encodeWithCoder methods write their fields under string keys. On the
// way back, kAllowed ties the archived class names to the static make functions, which read the
// same keys. The decode benchmarks encode their input once before the timed loop, so only reading
// is measured.
constexpr int kShapes = 10'000;

class Shape : public Archivable {
public:
    int32_t layer = 0;
    float width = 0;
    std::string name;
    std::vector<Point> points;
    std::vector<double> weights;

    std::string archiveClassName() const override { return "SXBenchShape"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        c.encodeInt32(layer, "layer");
        c.encodeFloat(width, "width");
        c.encodeString(name, "name");
        // Points and weights share one list, told apart on decoding by type alone: points go in as
        // strings, weights as doubles. A shape from makeBoard gives 4 + 2 = 6 items.
        EncodeItem::List items;
        items.reserve(points.size() + weights.size());
        for (Point p : points) items.emplace_back(toString(p));
        for (double w : weights) items.emplace_back(w);
        c.encodeArray(items, "path");
    }
    static std::shared_ptr<Archivable> make(KeyedUnarchiver& c) {
        auto s = std::make_shared<Shape>();
        s->layer = c.decodeInt32("layer");
        s->width = c.decodeFloat("width");
        s->name = c.decodeString("name").value_or("");
        if (auto items = c.decodeArray("path")) {
            // Each item goes to the vector its type selects, so order within each kind is kept. An
            // item that is neither string nor double is skipped.
            for (const DecodedItem& item : *items) {
                if (auto text = item.get<std::string>()) {
                    auto p = pointFromString(*text);
                    if (!p) {
                        // A string that does not parse as a point fails the decode with an error
                        // rather than yielding a shape with fewer points.
                        c.failWithError(Error("SXBenchShape", 1, "bad point"));
                        return nullptr;
                    }
                    s->points.push_back(*p);
                } else if (auto w = item.get<double>()) {
                    s->weights.push_back(*w);
                }
            }
        }
        return s;
    }
};

class Board : public Archivable {
public:
    std::vector<std::shared_ptr<Shape>> shapes;

    std::string archiveClassName() const override { return "SXBenchBoard"; }
    void encodeWithCoder(KeyedArchiver& c) const override {
        EncodeItem::List items;
        items.reserve(shapes.size());
        // The list gets raw pointers; ownership stays with the shared_ptrs in shapes.
        for (const auto& s : shapes) items.emplace_back(static_cast<const Archivable*>(s.get()));
        c.encodeArray(items, "shapes");
    }
    static std::shared_ptr<Archivable> make(KeyedUnarchiver& c) {
        auto b = std::make_shared<Board>();
        // When no array comes back the board stays empty, which the size check in
        // BM_DecodeKeyedArchive reports as a failure.
        if (auto shapes = c.decodeArrayOf<Shape>("shapes")) b->shapes = std::move(*shapes);
        return b;
    }
};

// The names here must equal what archiveClassName returns, since they link archived objects to
// their make functions.
const std::vector<ArchiveClass> kAllowed = {{"SXBenchBoard", Board::make},
                                            {"SXBenchShape", Shape::make}};

Board makeBoard() {
    Board board;
    for (int i = 0; i < kShapes; ++i) {
        auto s = std::make_shared<Shape>();
        // Values depend only on i, so each run encodes the same data. For i = 10: layer 3, width
        // 1.5, points (5, -10), (6, -7.75), (7, -5.5), (8, -3.25), weights 2.5 and 1.
        s->layer = i % 7;
        s->width = 1.5f + static_cast<float>(i % 5);
        s->name = "shape " + std::to_string(i);
        for (int k = 0; k < 4; ++k) s->points.push_back({i * 0.5 + k, k * 2.25 - i});
        s->weights = {0.25 * i, 1.0};
        board.shapes.push_back(std::move(s));
    }
    return board;
}

void BM_EncodeKeyedArchive(benchmark::State& state) {
    const Board board = makeBoard();
    size_t bytes = 0;
    for (auto _ : state) {
        Bytes archive = KeyedArchiver::archivedData(board);
        bytes = archive.size();
        benchmark::DoNotOptimize(archive.data());
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["archive_bytes"] = static_cast<double>(bytes);
}

void BM_DecodeKeyedArchive(benchmark::State& state) {
    const Bytes archive = KeyedArchiver::archivedData(makeBoard());
    for (auto _ : state) {
        Error error;
        auto board = KeyedUnarchiver::unarchive<Board>(archive, kAllowed, &error);
        if (!board || board->shapes.size() != kShapes) {
            state.SkipWithError(("decode failed: " + error.failureReason()).c_str());
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
        benchmark::DoNotOptimize(board.get());
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.size()));
}

// The property-list pass that decoding starts with.
void BM_DecodePropertyListOnly(benchmark::State& state) {
    const Bytes archive = KeyedArchiver::archivedData(makeBoard());
    for (auto _ : state) {
        auto plist = decodeBinaryPropertyList(archive);
        benchmark::DoNotOptimize(plist);
    }
    // Counted in shapes as in BM_DecodeKeyedArchive, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * kShapes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.size()));
}

}  // namespace

BENCHMARK(BM_EncodeKeyedArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeKeyedArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePropertyListOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
