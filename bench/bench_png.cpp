// PNG encoding of a 1920 x 1080 page: writePng on one, two, four threads and
// one per processor, against QImage::save. Each case reports the PNG's size in
// bytes. The pages: white with a few thousand antialiased strokes (in the
// premultiplied format the ink layer uses, and the same pixels as RGB32,
// whose encoder skips the opacity scan), the same strokes on a transparent
// page (written as RGBA), and a blank white page.
//
// Run with QT_QPA_PLATFORM=offscreen (set here when unset).

#include "platform/PngWriter.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <random>

namespace sx {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kStrokes = 3000;
constexpr int kStepsPerStroke = 12;

enum class Page { Ink, InkRgb32, InkOnTransparent, Blank };

// Strokes of 12 short, gradually turning steps, in a few inks and widths.
void drawStrokes(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), turn(-0.6, 0.6), step(2, 5),
        heading(0, 6.283);
    const QColor inks[] = {Qt::black, QColor(30, 60, 190), QColor(190, 30, 30)};
    for (int s = 0; s < kStrokes; ++s) {
        QPointF p(x(rng), y(rng));
        double h = heading(rng);
        QPainterPath path(p);
        for (int i = 0; i < kStepsPerStroke; ++i) {
            h += turn(rng);
            const double d = step(rng);
            p += QPointF(d * std::cos(h), d * std::sin(h));
            path.lineTo(p);
        }
        painter.setPen(QPen(inks[s % 3], 1.5 + s % 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
}

const QImage& page(Page kind) {
    static const std::array<QImage, 4> images = [] {
        QImage ink(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        ink.fill(Qt::white);
        drawStrokes(ink);
        QImage transparent(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        transparent.fill(Qt::transparent);
        drawStrokes(transparent);
        QImage blank(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        return std::array{ink, ink.convertToFormat(QImage::Format_RGB32), transparent, blank};
    }();
    return images[int(kind)];
}

void BM_WritePng(benchmark::State& state, Page kind, unsigned threads) {
    const QImage& image = page(kind);
    qint64 size = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        std::string error;
        if (!writePng(image, buffer, &error, {.threads = threads}))
            state.SkipWithError(error.c_str());
        size = buffer.size();
    }
    state.counters["bytes"] = double(size);
}

void BM_QImageSave(benchmark::State& state, Page kind) {
    const QImage& image = page(kind);
    qint64 size = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) state.SkipWithError("QImage::save failed");
        size = buffer.size();
    }
    state.counters["bytes"] = double(size);
}

BENCHMARK_CAPTURE(BM_WritePng, ink_1_thread, Page::Ink, 1u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePng, ink_2_threads, Page::Ink, 2u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePng, ink_4_threads, Page::Ink, 4u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePng, ink_all_threads, Page::Ink, 0u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QImageSave, ink, Page::Ink)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePng, ink_rgb32_1_thread, Page::InkRgb32, 1u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePng, ink_rgb32_all_threads, Page::InkRgb32, 0u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePng, transparent_1_thread, Page::InkOnTransparent, 1u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePng, transparent_all_threads, Page::InkOnTransparent, 0u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QImageSave, transparent, Page::InkOnTransparent)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePng, blank_1_thread, Page::Blank, 1u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WritePng, blank_all_threads, Page::Blank, 0u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QImageSave, blank, Page::Blank)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sx
