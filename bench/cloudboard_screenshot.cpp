// A screenshot sent into a cloud-board room: a 1920 x 1080 screen picture
// is written as JPEG at quality 0.6, turned into a base64 data URL and
// queued as the InsertPhoto request, as the toolbar does. The iteration time
// runs from the picture in hand to the request's first byte at a local
// server (the real HTTP road, loopback). The target is a median under 150 ms.
//
// BM_ScreenshotDataURL: the picture's share of that time (JPEG and data URL).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <random>

#include "app/cloudboard/SXRestDataController/SXRestDataController.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "tests/support/LocalHttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A screen-like picture: a desktop gradient, windows with text lines and a
// photo-like noisy area, so that the JPEG is as large as a real one.
QImage screenPicture() {
    QImage image(1920, 1080, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 1920, 1080);
    sky.setColorAt(0, QColor(30, 60, 120));
    sky.setColorAt(1, QColor(200, 120, 60));
    painter.fillRect(image.rect(), sky);
    std::mt19937 rng(11);
    for (int w = 0; w < 6; ++w) {
        const QRect window(80 + w * 260, 60 + w * 120, 900, 560);
        painter.fillRect(window, QColor(245, 245, 245));
        painter.fillRect(window.adjusted(0, 0, 0, -530), QColor(60, 60, 70));
        painter.setPen(Qt::black);
        for (int line = 0; line < 24; ++line)
            painter.drawText(window.x() + 20, window.y() + 60 + line * 20,
                             QString("Line %1 of the notes in window %2: %3")
                                 .arg(line)
                                 .arg(w)
                                 .arg(rng() % 100000));
    }
    for (int y = 700; y < 1000; ++y)
        for (int x = 1300; x < 1800; ++x)
            image.setPixel(x, y, qRgb(rng() % 256, (x + y) % 256, rng() % 128));
    return image;
}

void BM_ScreenshotToRoom(benchmark::State& state) {
    const QImage picture = screenPicture();
    sx::testing::LocalHttpServer server;
    server.setReply("/api/Room/InsertPhoto", {200, "application/json", ""});
    sx::SXRestClientController controller(server.baseURL());
    sx::SXRestDataController queue(controller, [] { return true; });
    size_t jpegBytes = 0;
    for (auto _ : state) {
        const size_t before = server.requestCount();
        const auto start = Clock::now();
        const sx::Bytes jpeg = sx::jpegRepresentationWithCompressQuality(picture, 0.6);
        const QByteArray base64 =
            QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg.data()),
                                    static_cast<qsizetype>(jpeg.size()))
                .toBase64();
        sx::SXInsertPhotoVo photo;
        photo.roomID = "R";
        photo.accountID = "A";
        photo.imageBase64 = "data:image/jpeg;base64," + base64.toStdString();
        queue.insertPhotoWithInsertPhotoVo(photo, [](bool, const sx::Error*) {});
        if (!server.waitForRequests(before + 1, 30)) {
            state.SkipWithError("the request never arrived");
            break;
        }
        const auto firstByte = server.requests().back().firstByte;
        state.SetIterationTime(std::chrono::duration<double>(firstByte - start).count());
        jpegBytes = jpeg.size();
        queue.waitUntilAllOperationsAreFinished();
    }
    state.counters["jpeg_kB"] = static_cast<double>(jpegBytes) / 1024;
}
BENCHMARK(BM_ScreenshotToRoom)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The picture's share alone: JPEG and data URL, without the request.
void BM_ScreenshotDataURL(benchmark::State& state) {
    const QImage picture = screenPicture();
    for (auto _ : state) {
        const sx::Bytes jpeg = sx::jpegRepresentationWithCompressQuality(picture, 0.6);
        const QByteArray base64 =
            QByteArray::fromRawData(reinterpret_cast<const char*>(jpeg.data()),
                                    static_cast<qsizetype>(jpeg.size()))
                .toBase64();
        std::string url = "data:image/jpeg;base64," + base64.toStdString();
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ScreenshotDataURL)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
