/*
 * Gathers the damage a layer tree reports as a pixel region and, on request, clears and repaints
 * just that region of a kept image. A separate full render goes into a new image and touches
 * neither the kept view nor the region.
 */
#include "platform/layers/ImageLayerHost.h"

#include <QPainter>

#include "platform/layers/LayerTreePainter.h"
#include "platform/layers/RasterCache.h"

namespace sx {

ImageLayerHost::ImageLayerHost(LayerPtr root, QSize size)
    : root_(std::move(root)), view_(newClearImage(size)) {
    root_->setHost(this);
}

ImageLayerHost::~ImageLayerHost() {
    if (root_->host() == this) root_->setHost(nullptr);
}

void ImageLayerHost::layerTreeDamaged(const Rect& rootRect) {
    damage_ += viewRectFromRoot(rootRect, view_.height()) & view_.rect();
}

void ImageLayerHost::paintDamage() {
    if (damage_.isEmpty()) return;
    QPainter p(&view_);
    // The damaged area starts clear, as a transparent window's would.
    p.setClipRegion(damage_);
    // Source replaces pixels; filling with transparent under SourceOver would leave the old ones
    // standing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(view_.rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setClipping(false);
    paintLayerTree(p, *root_, QSizeF(view_.size()), damage_);
    damage_ = QRegion();
}

void ImageLayerHost::paintAll() {
    damage_ = QRegion(view_.rect());
    paintDamage();
}

QImage ImageLayerHost::render() const {
    QImage image(view_.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintLayerTree(p, *root_, QSizeF(view_.size()), QRegion(view_.rect()));
    return image;
}

QColor ImageLayerHost::pixelAt(const QImage& image, Point p) const {
    // Root y runs up and image rows run down: in a view 100 high, y 0 is row 99 and y 99 is row 0.
    return image.pixelColor(int(p.x), int(view_.height() - 1 - p.y));
}

}  // namespace sx
