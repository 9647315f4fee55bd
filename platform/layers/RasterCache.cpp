#include "platform/layers/RasterCache.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace sx {
namespace {

// 8192 x 8192 pixels, 256 MB: a 4K board at twice its pixel ratio fits.
constexpr qint64 kMaxPixels = 8192LL * 8192LL;

bool nearlyInteger(double v) {
    return std::abs(v - std::round(v)) < 1e-6;
}

bool sameScale(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// Below this many pixels a refresh stays on the calling thread: starting
// threads would cost more than it saves.
constexpr qint64 kConcurrentPixels = 256 * 256;
// A large refresh is drawn in bands about this many rows high, taken by the
// threads in turn: a band's pixels stay in the processor's cache while its
// strokes are drawn, and the threads share the work out evenly.
constexpr int kBandRows = 96;

unsigned defaultThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}
std::atomic<unsigned> gMaxThreads{0};  // 0: the default

struct Mapping {
    void* data;
    size_t bytes;
};

// Fresh pages from the system, already zero, on a huge-page boundary and
// asking for huge pages: their first touch costs a few page faults instead
// of thousands. Null when the system has none to give.
Mapping* mapHugePages(size_t bytes) {
    constexpr size_t kHugePage = 2u << 20;
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* raw = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + rounded + kHugePage;
    if (end > aligned + rounded)
        munmap(reinterpret_cast<void*>(aligned + rounded), end - aligned - rounded);
    void* data = reinterpret_cast<void*>(aligned);
    madvise(data, rounded, MADV_HUGEPAGE);
    return new Mapping{data, rounded};
}

}  // namespace

QImage newClearImage(QSize size) {
    if (size.isEmpty()) return QImage();
    const size_t bytesPerLine = size_t(size.width()) * 4;
    const size_t bytes = bytesPerLine * size_t(size.height());
    constexpr size_t kLarge = 1u << 20;
    if (bytes >= kLarge) {
        if (Mapping* mapping = mapHugePages(bytes)) {
            return QImage(
                static_cast<uchar*>(mapping->data), size.width(), size.height(),
                qsizetype(bytesPerLine), QImage::Format_ARGB32_Premultiplied,
                [](void* info) {
                    auto* m = static_cast<Mapping*>(info);
                    munmap(m->data, m->bytes);
                    delete m;
                },
                mapping);
        }
    }
    void* data = std::calloc(bytes, 1);
    if (!data) return QImage();
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), qsizetype(bytesPerLine),
        QImage::Format_ARGB32_Premultiplied, [](void* p) { std::free(p); }, data);
}

QRect deviceRectAround(const LayerBox& deviceBox) {
    if (deviceBox.isEmpty()) return {};
    // Far-off boxes (a stroke dragged off into the distance) stay representable.
    constexpr double kLimit = 1 << 28;
    const double x0 = std::floor(std::clamp(deviceBox.x0, -kLimit, kLimit)) - 1;
    const double y0 = std::floor(std::clamp(deviceBox.y0, -kLimit, kLimit)) - 1;
    const double x1 = std::ceil(std::clamp(deviceBox.x1, -kLimit, kLimit)) + 1;
    const double y1 = std::ceil(std::clamp(deviceBox.y1, -kLimit, kLimit)) + 1;
    return QRect(QPoint(int(x0), int(y0)), QPoint(int(x1) - 1, int(y1) - 1));
}

void setLayerRenderHints(QPainter& painter) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
}

bool RasterCache::prepare(const QTransform& device, const LayerBox& extent) {
    if (extent.isEmpty()) return false;
    if (valid_ && sameScale(device.m11(), layerToImage_.m11()) &&
        sameScale(device.m12(), layerToImage_.m12()) &&
        sameScale(device.m21(), layerToImage_.m21()) &&
        sameScale(device.m22(), layerToImage_.m22()) &&
        nearlyInteger(device.dx() - layerToImage_.dx()) &&
        nearlyInteger(device.dy() - layerToImage_.dy()) &&
        image_.rect().contains(deviceRectAround(extent.mapped(layerToImage_)))) {
        return true;
    }
    const QRect need = deviceRectAround(extent.mapped(device));
    if (need.isEmpty() || qint64(need.width()) * need.height() > kMaxPixels) {
        invalidate();
        image_ = QImage();
        return false;
    }
    layerToImage_ = device * QTransform::fromTranslate(-need.x(), -need.y());
    if (image_.size() != need.size()) {
        image_ = newClearImage(need.size());
        blank_ = true;
    }
    if (image_.isNull()) return false;
    valid_ = true;
    dirty_ = QRegion(image_.rect());
    return true;
}

void RasterCache::addDirty(const LayerBox& area) {
    if (!valid_ || area.isEmpty()) return;
    const QRect r = deviceRectAround(area.mapped(layerToImage_)) & image_.rect();
    if (!r.isEmpty()) dirty_ += r;
}

void RasterCache::invalidate() {
    valid_ = false;
    dirty_ = QRegion();
}

unsigned RasterCache::maxThreads() {
    const unsigned set = gMaxThreads.load();
    return set ? set : defaultThreads();
}

void RasterCache::setMaxThreads(unsigned threads) {
    gMaxThreads = threads;
}

bool RasterCache::refreshWouldUseBands() const {
    if (!valid_ || dirty_.isEmpty()) return false;
    qint64 pixels = 0;
    for (const QRect& r : dirty_) pixels += qint64(r.width()) * r.height();
    return pixels >= kConcurrentPixels;
}

void RasterCache::paintRect(QPainter& painter, const QRect& r, const Renderer& render) const {
    painter.setClipRect(r);
    if (!blank_) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(r, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setWorldTransform(layerToImage_);
    render(painter, r, LayerBox::of(QRectF(r)).mapped(layerToImage_.inverted()));
    painter.resetTransform();
}

void RasterCache::refresh(const Renderer& render, bool concurrent) {
    if (!valid_ || dirty_.isEmpty()) return;
    // Many scattered rectangles cost more in passes than one covering pass.
    std::vector<QRect> rects;
    if (dirty_.rectCount() > 16) {
        rects.push_back(dirty_.boundingRect());
    } else {
        rects.assign(dirty_.begin(), dirty_.end());
    }
    dirty_ = QRegion();
    qint64 pixels = 0;
    for (const QRect& r : rects) pixels += qint64(r.width()) * r.height();
    if (!concurrent || pixels < kConcurrentPixels) {
        QPainter painter(&image_);
        setLayerRenderHints(painter);
        for (const QRect& r : rects) paintRect(painter, r, render);
        blank_ = false;
        return;
    }
    // Each rectangle in bands of rows, taken by the threads in turn. Every
    // band is drawn exactly as the same area of one pass would be: the same
    // transform onto the same pixels, only the clip differs.
    std::vector<QRect> bands;
    for (const QRect& r : rects) {
        const int count = std::max(1, (r.height() + kBandRows / 2) / kBandRows);
        for (int i = 0; i < count; ++i) {
            const int top = r.top() + int(qint64(r.height()) * i / count);
            const int bottom = r.top() + int(qint64(r.height()) * (i + 1) / count);
            if (bottom > top) bands.emplace_back(r.left(), top, r.width(), bottom - top);
        }
    }
    uchar* bits = image_.bits();  // detached here, once, before any thread writes
    std::atomic<size_t> next{0};
    auto work = [&] {
        QImage rows(bits, image_.width(), image_.height(), image_.bytesPerLine(), image_.format());
        QPainter painter(&rows);
        setLayerRenderHints(painter);
        for (size_t i; (i = next++) < bands.size();) paintRect(painter, bands[i], render);
    };
    std::vector<std::thread> helpers;
    const size_t helperCount = std::min<size_t>(maxThreads(), bands.size()) - 1;
    helpers.reserve(helperCount);
    for (size_t i = 0; i < helperCount; ++i) {
        // Fewer threads than asked (the system refusing one) only means
        // more bands for the others: the calling thread takes what is left.
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : helpers) t.join();
    blank_ = false;
}

bool RasterCache::paintOver(const Renderer& render, const LayerBox& area) {
    if (!valid_) return false;
    const QRect r = deviceRectAround(area.mapped(layerToImage_)) & image_.rect();
    if (r.isEmpty()) return true;
    QPainter painter(&image_);
    setLayerRenderHints(painter);
    painter.setClipRect(r);
    painter.setWorldTransform(layerToImage_);
    render(painter, r, area);
    blank_ = false;
    return true;
}

QPoint RasterCache::originFor(const QTransform& device) const {
    return QPoint(int(std::lround(device.dx() - layerToImage_.dx())),
                  int(std::lround(device.dy() - layerToImage_.dy())));
}

QRect RasterCache::deviceRect(const QTransform& device) const {
    return QRect(originFor(device), image_.size());
}

void RasterCache::draw(const RenderTarget& target, const QTransform& device, double opacity,
                       QPainter::CompositionMode mode) const {
    if (!valid_) return;
    const QPoint origin = originFor(device);
    const QRect dev = QRect(origin, image_.size()) & target.deviceClip;
    if (dev.isEmpty()) return;
    QPainter& p = *target.painter;
    p.save();
    p.setOpacity(opacity);
    p.setCompositionMode(mode);
    p.setWorldTransform(target.deviceWorld);
    p.drawImage(dev.topLeft(), image_, dev.translated(-origin));
    p.restore();
}

}  // namespace sx
