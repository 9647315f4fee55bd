#pragma once
// Shared by the ink tests: memory-only settings with a known pen and a
// fresh stroke service for every test, strokes made from point lists, path
// elements compared one by one, and a board that paints an ink layer the way
// the host widget does, full or by damage.

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeDrawingService.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/SettingsDomain.h"
#include "platform/layers/ImageLayerHost.h"
#include "platform/layers/LayerTreePainter.h"

namespace sx::test {

inline constexpr uint64_t kInkBlue = 4;    // "#1C6A9D"
inline constexpr uint64_t kInkRed = 9;     // "#FF0000"
inline constexpr uint64_t kInkBlack = 23;  // "#000000"

// Settings in memory only, the pen set to a known colour, width and kind
// (the service stores strokes with it), and a stroke service of the test's
// own.
class InkSettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(kInkBlue);
        PreferenceController::setPenType(0);
        PreferenceController::setPostItNotePenColor(kInkRed);
    }
    void TearDown() override {
        // Never leave the shared instance free to open the user's own file.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    StrokeDrawingService service;
};

inline std::shared_ptr<StrokeModel> strokeOf(const std::vector<Point>& points,
                                             uint64_t color = kInkBlack, double width = 3,
                                             bool erase = false) {
    auto stroke = std::make_shared<StrokeModel>();
    stroke->strokePoints = points;
    stroke->penColor = color;
    stroke->penSize = width;
    stroke->isErase = erase;
    return stroke;
}

// Element type and points as text, one element per line, for comparisons
// whose failures read well.
inline std::string describe(const BezierPath& path) {
    std::string out;
    for (const PathElement& e : path.elements()) {
        out += BezierPath::objDescriptionForPathElement(e) + "\n";
    }
    return out;
}

// A board of the given size: a root layer with the background colour and an
// ink layer over all of it, fed by `service` (which must outlive the board)
// and drawing with `style`, painted into an image like the host widget
// paints its view. Damage reported by the tree is kept and can be painted
// alone, as the widget's partial repaints do.
class InkBoard {
public:
    InkBoard(int width, int height, const QColor& background, StrokeDrawingService& service,
             const InkStyle& style)
        : service_(service) {
        root_ = std::make_shared<Layer>();
        root_->setFrame(Rect(0, 0, width, height));
        root_->setBackgroundColor(background);
        host_ = std::make_unique<ImageLayerHost>(root_, QSize(width, height));
        model_ = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
            {0, double(height)}, {double(width), 0}, DrawingObjectType::Handwriting, QImage(),
            false, 0);
        ink_ = SXHandwritingShaperLayer::shapeLayerForDrawingModel(model_, service_, style);
        root_->addSublayer(ink_);
        paintAll();
    }

    // Repaints what was damaged since the last paint.
    void paintDamage() { host_->paintDamage(); }
    void paintAll() { host_->paintAll(); }
    // A fresh full render, independent of the kept view.
    QImage render() const { return host_->render(); }

    // The view pixel at a board point (y up).
    QColor at(const QImage& image, Point p) const { return host_->pixelAt(image, p); }

    const QImage& view() const { return host_->view(); }
    const QRegion& damage() const { return host_->damage(); }
    void clearDamage() { host_->clearDamage(); }
    const std::shared_ptr<ScreenWindowDrawingModel>& model() const { return model_; }
    const std::shared_ptr<SXHandwritingShaperLayer>& ink() const { return ink_; }

    // A pen or eraser stroke drawn as the canvas drives it: pen down with
    // the pen in force handed to the layer, each move fed to the service and
    // drawn when the stroke is short or the window full, the layer finished
    // and the service told of pen up, the stroke stored in the model. Damage
    // is painted after every event.
    void drawStroke(const std::vector<Point>& points, bool eraser = false) {
        StrokeDrawingService& service = service_;
        ink_->setInkStyle(InkStyle::penInForce());
        service.setMode(eraser ? StrokeDrawingService::kModeErase
                               : StrokeDrawingService::kModeDraw);
        service.addMouseDownPoint(points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            service.addMouseMovePoint(points[i]);
            const size_t pending = service.curTempPoints()->size();
            if (pending <= 4 || service.canDrawStroke()) {
                eraser ? ink_->eraserByStrokePath() : ink_->drawCurStrokePath();
            }
            paintDamage();
        }
        ink_->finishCurStrokePath();
        service.addMouseUpPoint(points.back(), [this](std::shared_ptr<StrokeModel> stroke) {
            model_->strokeModels.push_back(std::move(stroke));
        });
        paintDamage();
        service.setMode(StrokeDrawingService::kModeDraw);
    }

private:
    StrokeDrawingService& service_;
    LayerPtr root_;
    std::unique_ptr<ImageLayerHost> host_;
    std::shared_ptr<ScreenWindowDrawingModel> model_;
    std::shared_ptr<SXHandwritingShaperLayer> ink_;
};

// With SX_INK_RENDER_DIR set, pictures are also written there to look at.
inline void saveForLooking(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("SX_INK_RENDER_DIR");
    if (!dir || !*dir) return;
    QDir().mkpath(QString::fromUtf8(dir));
    image.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

inline bool isInk(const QColor& c, const QColor& ink, int tolerance = 40) {
    return c.alpha() > 200 && std::abs(c.red() - ink.red()) <= tolerance &&
           std::abs(c.green() - ink.green()) <= tolerance &&
           std::abs(c.blue() - ink.blue()) <= tolerance;
}

}  // namespace sx::test
