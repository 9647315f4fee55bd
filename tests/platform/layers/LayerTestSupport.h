#pragma once
// Helpers for the layer tests: a host that records damage and renders that
// go through the same painting path as the host widget.

#include "platform/layers/Layer.h"
#include "platform/layers/LayerHost.h"
#include "platform/layers/LayerTreePainter.h"

#include <QImage>
#include <QPainter>

#include <vector>

namespace sx::test {

class RecordingHost : public LayerHost {
public:
    void layerTreeDamaged(const Rect& rootRect) override { rects.push_back(rootRect); }
    Rect united() const {
        Rect u = Rect::null();
        for (const Rect& r : rects) u = u.united(r);
        return u;
    }
    std::vector<Rect> rects;
};

// The view the widget would show for `root` at `size`, over a transparent
// background.
inline QImage renderView(Layer& root, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintLayerTree(painter, root, QSizeF(size), QRegion(image.rect()));
    return image;
}

// Repaints `dirty` of a kept view image as the widget does: the area is
// cleared, then painted.
inline void repaintView(QImage& view, Layer& root, const QRegion& dirty) {
    QPainter painter(&view);
    painter.setClipRegion(dirty);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(view.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipping(false);
    paintLayerTree(painter, root, QSizeF(view.size()), dirty);
}

// The pixel under a root-space point of a view of the image's height.
inline QColor pixelAtRoot(const QImage& view, double x, double y) {
    const QPointF v = viewPointFromRoot({x, y}, view.height());
    return view.pixelColor(int(v.x()), int(v.y()));
}

inline bool near(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline LayerPtr colorLayer(const Rect& frame, const QColor& color) {
    auto l = std::make_shared<Layer>();
    l->setFrame(frame);
    l->setBackgroundColor(color);
    return l;
}

}  // namespace sx::test
