#pragma once
// A host that shows a layer tree in an image instead of a widget, painting it
// exactly as LayerHostWidget paints its view: damage the tree reports is
// gathered like a pending update region and painted on request. Serves
// offscreen boards, tests that compare partial and full repaints, and the
// benchmarks that measure the widget's paint path.

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QSize>

#include "platform/layers/Layer.h"
#include "platform/layers/LayerHost.h"

namespace sx {

class ImageLayerHost : public LayerHost {
public:
    // Hosts `root`, which should fill a view of `size`; the view starts clear.
    ImageLayerHost(LayerPtr root, QSize size);
    ~ImageLayerHost() override;
    ImageLayerHost(const ImageLayerHost&) = delete;
    ImageLayerHost& operator=(const ImageLayerHost&) = delete;

    void layerTreeDamaged(const Rect& rootRect) override;

    // Repaints what was damaged since the last paint, as a paint event does.
    void paintDamage();
    // Damages the whole view and repaints it.
    void paintAll();
    // A fresh full render, independent of the kept view.
    QImage render() const;

    const QImage& view() const { return view_; }
    const QRegion& damage() const { return damage_; }
    void clearDamage() { damage_ = QRegion(); }
    // The pixel of `image` (the view's size) under a root point, y up.
    QColor pixelAt(const QImage& image, Point p) const;

private:
    LayerPtr root_;
    QImage view_;
    QRegion damage_;
};

}  // namespace sx
