// Ink on a board: the cost of one pointer move (a segment appended to the
// live stroke, then the damaged area repainted through the same painting
// path as the host widget) on a 1920 x 1080 board holding 0, 1,000 and
// 10,000 finished strokes in a rasterized ink layer; and the cost of a full
// repaint with the ink layer's image warm and cold.
//
// Run with QT_QPA_PLATFORM=offscreen (set here when unset).

#include "platform/layers/Layer.h"
#include "platform/layers/LayerHost.h"
#include "platform/layers/LayerTreePainter.h"
#include "platform/layers/ShapeLayer.h"

#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace sx {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPointsPerStroke = 50;
constexpr double kPenWidth = 3;

struct DamageCollector : LayerHost {
    void layerTreeDamaged(const Rect& r) override {
        region += viewRectFromRoot(r, kHeight) & QRect(0, 0, kWidth, kHeight);
    }
    QRegion region;
};

// A handwriting-like walk: short steps that turn gradually.
std::vector<Point> strokePoints(std::mt19937& rng) {
    std::uniform_real_distribution<double> x(20, kWidth - 20), y(20, kHeight - 20);
    std::uniform_real_distribution<double> turn(-0.6, 0.6), step(2, 5);
    std::vector<Point> points{{x(rng), y(rng)}};
    double heading = std::uniform_real_distribution<double>(0, 6.283)(rng);
    for (int i = 1; i < kPointsPerStroke; ++i) {
        heading += turn(rng);
        const double s = step(rng);
        const Point last = points.back();
        points.push_back({std::clamp(last.x + s * std::cos(heading), 0.0, double(kWidth)),
                          std::clamp(last.y + s * std::sin(heading), 0.0, double(kHeight))});
    }
    return points;
}

// The five-point smoothing window: a cubic from g0 to the midpoint of g2 and
// g4 through g1 and g2, then three new points per segment.
std::vector<BezierPath> smoothedSegments(const std::vector<Point>& p) {
    std::vector<BezierPath> segments;
    Point g[5] = {p[0]};
    int n = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        g[++n] = p[i];
        if (n < 4) continue;
        const Point m{(g[2].x + g[4].x) / 2, (g[2].y + g[4].y) / 2};
        BezierPath s;
        s.moveTo(g[0]);
        s.curveTo(m, g[1], g[2]);
        segments.push_back(s);
        g[0] = m;
        g[1] = g[4];
        n = 1;
    }
    return segments;
}

std::shared_ptr<ShapeLayer> newStrokeLayer(const Rect& bounds, const QColor& color) {
    auto s = std::make_shared<ShapeLayer>();
    s->setFrame(bounds);
    s->setFillColor(Qt::transparent);
    s->setStrokeColor(color);
    s->setLineWidth(kPenWidth);
    s->setLineCap(LineCapStyle::Round);
    s->setLineJoin(LineJoinStyle::Round);
    return s;
}

// A board: transparent root, rasterized ink layer with `strokes` finished
// strokes, and a view image kept up to date as the widget's would be.
struct Board {
    DamageCollector host;
    LayerPtr root = std::make_shared<Layer>();
    LayerPtr ink = std::make_shared<Layer>();
    QImage view{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
    std::mt19937 rng{42};

    explicit Board(int strokes) {
        root->setFrame(Rect(0, 0, kWidth, kHeight));
        root->setHost(&host);
        ink->setFrame(Rect(0, 0, kWidth, kHeight));
        ink->setShouldRasterize(true);
        root->addSublayer(ink);
        const QColor colors[] = {Qt::black, Qt::red, Qt::blue, QColor(0, 128, 0)};
        for (int i = 0; i < strokes; ++i) {
            auto s = newStrokeLayer(ink->bounds(), colors[i % 4]);
            BezierPath path;
            for (const BezierPath& seg : smoothedSegments(strokePoints(rng))) path.appendPath(seg);
            s->setPath(path);
            ink->addSublayer(s);
        }
        view.fill(Qt::transparent);
        host.region = QRegion();
    }

    void paintDamage() {
        if (host.region.isEmpty()) return;
        QPainter p(&view);
        p.setClipRegion(host.region);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(view.rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipping(false);
        paintLayerTree(p, *root, QSizeF(kWidth, kHeight), host.region);
        host.region = QRegion();
    }

    void paintAll() {
        host.region = QRegion(view.rect());
        paintDamage();
    }
};

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentileOf(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// One pointer move: append a segment to the live stroke and repaint what it
// damaged. Every 16 segments (a 50-point stroke) the live stroke is finished
// (pen up: it joins the ink layer's image) and a new one begun on another
// spot; pen up and pen down are timed apart.
void BM_PointerMove(benchmark::State& state) {
    Board board(int(state.range(0)));
    board.paintAll();
    std::vector<BezierPath> segments;
    size_t next = 0;
    std::shared_ptr<ShapeLayer> live;
    std::vector<double> times, penUps;
    for (auto _ : state) {
        if (next == segments.size()) {
            state.PauseTiming();
            if (live) {
                // Pen up, then the stroke goes (keeping the count fixed).
                const auto t0 = std::chrono::steady_clock::now();
                live->setLive(false);
                board.paintDamage();
                penUps.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                        .count());
                live->removeFromSuperlayer();
                board.paintDamage();
            }
            live = newStrokeLayer(board.ink->bounds(), Qt::black);
            live->setLive(true);
            board.ink->addSublayer(live);
            segments = smoothedSegments(strokePoints(board.rng));
            next = 0;
            board.paintDamage();
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        live->appendPath(segments[next++]);
        board.paintDamage();
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    state.counters["median_us"] = medianOf(times);
    state.counters["p99_us"] = percentileOf(times, 0.99);
    state.counters["pen_up_median_us"] = medianOf(penUps);
}
BENCHMARK(BM_PointerMove)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A full repaint of the 1920 x 1080 view, the ink layer's image warm.
void BM_FullRedrawWarm(benchmark::State& state) {
    Board board(int(state.range(0)));
    board.paintAll();
    for (auto _ : state) board.paintAll();
}
BENCHMARK(BM_FullRedrawWarm)->Arg(10000)->Unit(benchmark::kMillisecond);

// The first full repaint: the ink layer's image is rendered from all strokes.
void BM_FullRedrawCold(benchmark::State& state) {
    Board board(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        board.ink->setShouldRasterize(false);
        board.ink->setShouldRasterize(true);
        state.ResumeTiming();
        board.paintAll();
    }
}
BENCHMARK(BM_FullRedrawCold)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// For comparison: a full repaint without rasterization, every stroke drawn
// into the view.
void BM_FullRedrawPlain(benchmark::State& state) {
    Board board(int(state.range(0)));
    board.ink->setShouldRasterize(false);
    for (auto _ : state) board.paintAll();
}
BENCHMARK(BM_FullRedrawPlain)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sx
