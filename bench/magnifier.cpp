// The magnifier's lens following the pointer on a 1920 by 1080 screen: one
// pointer move is the lens placed again, the screen under it read (without
// the lens), enlarged and painted, all done before the next move.
//
// Two screens: one held in memory (the work of the lens itself), and, when
// the program runs on X11, the real one read from the X server.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <memory>

#include "app/canvas/MagnifierWindowController/MagnifierWindowController.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {
namespace {

constexpr QSize kScreen(1920, 1080);

QImage busyScreen() {
    QImage screen(kScreen, QImage::Format_RGB32);
    QPainter p(&screen);
    for (int y = 0; y < kScreen.height(); y += 20)
        for (int x = 0; x < kScreen.width(); x += 20)
            p.fillRect(x, y, 20, 20, QColor::fromHsv((x + y) % 360, 200, 220));
    return screen;
}

void moveLens(benchmark::State& state, std::shared_ptr<MagnifierScreenSource> source) {
    MagnifierWindowController magnifier(std::move(source));
    QWidget* window = magnifier.window();
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    window->setGeometry(QRect(primary.topLeft(), kScreen));
    window->show();
    QApplication::processEvents();
    magnifier.mouseDown({960, 400});
    VXMagnifierView* lens = magnifier.viewModel().magnifierView();
    lens->repaint();
    int step = 0;
    for (auto _ : state) {
        // Back and forth across the middle of the screen, 3 points a move.
        const double x = 660 + (step++ % 200) * 3;
        magnifier.mouseDragged({x, 400.0 + step % 50});
        lens->repaint();
    }
    magnifier.mouseUp({960, 400}, {0, 0});
    state.counters["paints"] = double(lens->paintCount());
}

void BM_MagnifierMoveMemoryScreen(benchmark::State& state) {
    auto screen = std::make_shared<QImage>(busyScreen());
    moveLens(state, std::make_shared<MagnifierScreenSource>([screen](const Rect& area) {
                 // Screen space has y up from the screen's bottom edge.
                 return screen->copy(int(area.minX()), int(kScreen.height() - area.maxY()),
                                     int(area.width()), int(area.height()));
             }));
}
BENCHMARK(BM_MagnifierMoveMemoryScreen)->Unit(benchmark::kMillisecond);

void BM_MagnifierMoveX11Screen(benchmark::State& state) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs the X11 platform (QT_QPA_PLATFORM=xcb with a DISPLAY)");
        return;
    }
    moveLens(state, std::make_shared<MagnifierScreenSource>());
}
BENCHMARK(BM_MagnifierMoveX11Screen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sx
