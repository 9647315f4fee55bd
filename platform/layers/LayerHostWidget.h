#pragma once
// A widget showing a layer tree: the root layer fills the widget, y up, and
// the widget repaints only the areas the tree reports as damaged.

#include "platform/layers/Layer.h"
#include "platform/layers/LayerHost.h"

#include <QWidget>

class QSinglePointEvent;

namespace sx {

class LayerHostWidget : public QWidget, public LayerHost {
    Q_OBJECT
public:
    explicit LayerHostWidget(QWidget* parent = nullptr);
    ~LayerHostWidget() override;

    // The root is kept the widget's size and reports its damage here. A
    // previous root is let go (and stops reporting here).
    void setRootLayer(LayerPtr root);
    const LayerPtr& rootLayer() const { return root_; }

    // Where a pointer event happened, in root-layer coordinates.
    Point pointFromEvent(const QSinglePointEvent& event) const;
    Point pointFromView(QPointF viewPoint) const;

    void layerTreeDamaged(const Rect& rootRect) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitRoot();

    LayerPtr root_;
};

}  // namespace sx
