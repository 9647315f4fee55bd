/*
 * Shows a layer tree in a widget: damage reported by the root layer becomes an update() of the
 * matching view rectangle, and the paint event that follows draws the tree over the exposed region
 * only. A root holds its host as a plain pointer, so replacing the root or destroying the widget
 * clears it.
 */
#include "platform/layers/LayerHostWidget.h"

#include "platform/layers/LayerTreePainter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSinglePointEvent>

namespace sx {

LayerHostWidget::LayerHostWidget(QWidget* parent) : QWidget(parent) {}

LayerHostWidget::~LayerHostWidget() {
    // A root that has since been given another host keeps that one.
    if (root_ && root_->host() == this) root_->setHost(nullptr);
}

void LayerHostWidget::setRootLayer(LayerPtr root) {
    if (root == root_) return;
    if (root_ && root_->host() == this) root_->setHost(nullptr);
    root_ = std::move(root);
    if (root_) {
        root_->setHost(this);
        fitRoot();
    }
    update();
}

void LayerHostWidget::fitRoot() {
    const double w = width(), h = height();
    root_->setBounds(Rect(0, 0, w, h));
    const Point a = root_->anchorPoint();
    // A 200 x 100 widget with anchor (0.5, 0.5) gives position (100, 50).
    root_->setPosition({a.x * w, a.y * h});
}

Point LayerHostWidget::pointFromEvent(const QSinglePointEvent& event) const {
    return pointFromView(event.position());
}

Point LayerHostWidget::pointFromView(QPointF viewPoint) const {
    return rootPointFromView(viewPoint, height());
}

void LayerHostWidget::layerTreeDamaged(const Rect& rootRect) {
    const QRect r = viewRectFromRoot(rootRect, height()) & rect();
    if (!r.isEmpty()) update(r);
}

void LayerHostWidget::paintEvent(QPaintEvent* event) {
    if (!root_) return;
    QPainter painter(this);
    paintLayerTree(painter, *root_, QSizeF(size()), event->region());
}

void LayerHostWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (root_) fitRoot();
}

}  // namespace sx
