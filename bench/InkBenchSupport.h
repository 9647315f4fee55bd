#pragma once
// Shared by the ink benchmark and the stroke replay program: handwriting-like
// strokes from a seeded generator, and a board (background, rasterized ink
// layer fed by the board's own stroke service) painted the way the host
// widget paints it.

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "app/canvas/InkStyle.h"
#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeDrawingService.h"
#include "platform/layers/ImageLayerHost.h"

namespace sx::bench {

// Timing of single events, for medians and tails.
using Clock = std::chrono::steady_clock;

inline double microseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

// The value below which the fraction q of the samples lies.
inline double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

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

// A board holding one ink layer over a background, drawing live strokes
// with `style`, with the damage the tree reports gathered like the widget's
// pending update region.
class InkBenchBoard {
public:
    InkBenchBoard(const QColor& background, const InkStyle& style) : style_(style) {
        root_ = std::make_shared<Layer>();
        root_->setFrame(Rect(0, 0, kBoardWidth, kBoardHeight));
        root_->setBackgroundColor(background);
        host_ = std::make_unique<ImageLayerHost>(root_, QSize(kBoardWidth, kBoardHeight));
        model_ = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
            {0, double(kBoardHeight)}, {double(kBoardWidth), 0}, DrawingObjectType::Handwriting,
            QImage(), false, 0);
        newInkLayer();
    }

    // A fresh ink layer (nothing cached) in place of the old one.
    void newInkLayer() {
        auto fresh = SXHandwritingShaperLayer::shapeLayerForDrawingModel(model_, service_, style_);
        if (ink_) {
            root_->replaceSublayer(ink_, fresh);
        } else {
            root_->addSublayer(fresh);
        }
        ink_ = std::move(fresh);
    }

    // What the widget's paint event does for its pending region.
    void paintDamage() { host_->paintDamage(); }
    void paintAll() { host_->paintAll(); }

    const QImage& view() const { return host_->view(); }
    ScreenWindowDrawingModel& model() { return *model_; }
    SXHandwritingShaperLayer& ink() { return *ink_; }
    StrokeDrawingService& service() { return service_; }

private:
    StrokeDrawingService service_;
    InkStyle style_;
    LayerPtr root_;
    std::unique_ptr<ImageLayerHost> host_;
    std::shared_ptr<ScreenWindowDrawingModel> model_;
    std::shared_ptr<SXHandwritingShaperLayer> ink_;
};

}  // namespace sx::bench
