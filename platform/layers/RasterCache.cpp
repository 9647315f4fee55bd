#include "platform/layers/RasterCache.h"

#include <cmath>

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

}  // namespace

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
    if (image_.size() != need.size())
        image_ = QImage(need.size(), QImage::Format_ARGB32_Premultiplied);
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

void RasterCache::refresh(const Renderer& render) {
    if (!valid_ || dirty_.isEmpty()) return;
    QPainter painter(&image_);
    setLayerRenderHints(painter);
    const QTransform imageToLayer = layerToImage_.inverted();
    auto paintRect = [&](const QRect& r) {
        painter.setClipRect(r);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(r, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setWorldTransform(layerToImage_);
        render(painter, r, LayerBox::of(QRectF(r)).mapped(imageToLayer));
        painter.resetTransform();
    };
    // Many scattered rectangles cost more in passes than one covering pass.
    if (dirty_.rectCount() > 16) {
        paintRect(dirty_.boundingRect());
    } else {
        for (const QRect& r : dirty_) paintRect(r);
    }
    dirty_ = QRegion();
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
