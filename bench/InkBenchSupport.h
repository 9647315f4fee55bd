#pragma once
// Shared by the ink benchmark and the stroke replay program: handwriting-like
// strokes from a seeded generator, and a board (background, rasterized ink
// layer) painted the way the host widget paints it.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "platform/layers/LayerHost.h"
#include "platform/layers/LayerTreePainter.h"

namespace sx::bench {

constexpr int kBoardWidth = 1920;
constexpr int kBoardHeight = 1080;

// A walk of short steps that turn gradually, starting anywhere on the board.
inline std::vector<Point> handwritingStroke(std::mt19937& rng, int points) {
    std::uniform_real_distribution<double> x(20, kBoardWidth - 20), y(20, kBoardHeight - 20);
    std::uniform_real_distribution<double> turn(-0.6, 0.6), step(2, 5);
    std::vector<Point> out{{x(rng), y(rng)}};
    double heading = std::uniform_real_distribution<double>(0, 6.283)(rng);
    for (int i = 1; i < points; ++i) {
        heading += turn(rng);
        const double s = step(rng);
        const Point last = out.back();
        out.push_back({std::clamp(last.x + s * std::cos(heading), 0.0, double(kBoardWidth)),
                       std::clamp(last.y + s * std::sin(heading), 0.0, double(kBoardHeight))});
    }
    return out;
}

// A board holding one ink layer over a background, with the damage the tree
// reports gathered like the widget's pending update region.
class InkBenchBoard : public LayerHost {
public:
    explicit InkBenchBoard(const QColor& background)
        : view_(kBoardWidth, kBoardHeight, QImage::Format_ARGB32_Premultiplied) {
        root_ = std::make_shared<Layer>();
        root_->setFrame(Rect(0, 0, kBoardWidth, kBoardHeight));
        root_->setBackgroundColor(background);
        root_->setHost(this);
        model_ = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
            {0, double(kBoardHeight)}, {double(kBoardWidth), 0}, DrawingObjectType::Handwriting,
            QImage(), false, 0);
        newInkLayer();
        view_.fill(Qt::transparent);
    }
    ~InkBenchBoard() override { root_->setHost(nullptr); }

    // A fresh ink layer (nothing cached) in place of the old one.
    void newInkLayer() {
        auto fresh = SXHandwritingShaperLayer::shapeLayerForDrawingModel(model_);
        if (ink_) {
            root_->replaceSublayer(ink_, fresh);
        } else {
            root_->addSublayer(fresh);
        }
        ink_ = std::move(fresh);
    }

    void layerTreeDamaged(const Rect& rootRect) override {
        damage_ +=
            viewRectFromRoot(rootRect, kBoardHeight) & QRect(0, 0, kBoardWidth, kBoardHeight);
    }

    // What the widget's paint event does for its pending region.
    void paintDamage() {
        if (damage_.isEmpty()) return;
        QPainter p(&view_);
        p.setClipRegion(damage_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(view_.rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipping(false);
        paintLayerTree(p, *root_, QSizeF(kBoardWidth, kBoardHeight), damage_);
        damage_ = QRegion();
    }
    void paintAll() {
        damage_ = QRegion(0, 0, kBoardWidth, kBoardHeight);
        paintDamage();
    }

    const QImage& view() const { return view_; }
    ScreenWindowDrawingModel& model() { return *model_; }
    SXHandwritingShaperLayer& ink() { return *ink_; }

private:
    QImage view_;
    QRegion damage_;
    LayerPtr root_;
    std::shared_ptr<ScreenWindowDrawingModel> model_;
    std::shared_ptr<SXHandwritingShaperLayer> ink_;
};

}  // namespace sx::bench
