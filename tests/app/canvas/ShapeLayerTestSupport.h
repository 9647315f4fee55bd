#pragma once
// Shared by the object-layer tests: a board's content layer on memory-only
// settings, and objects added to it the way the canvas adds them (insert,
// refit, place the buttons).

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <memory>
#include <string>

#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/SettingsDomain.h"
#include "platform/layers/Layer.h"

namespace sx::test {

inline constexpr uint64_t kBlue = 4;  // "#1C6A9D"
inline constexpr uint64_t kRed = 9;   // "#FF0000"
inline const QColor kHandleFill("#49C9AB");

inline void expectNear(Point actual, Point expected, const std::string& what,
                       double tolerance = 1e-6) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

inline void expectNear(const Rect& actual, const Rect& expected, const std::string& what,
                       double tolerance = 1e-6) {
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance) << what << " " << toString(actual);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance) << what << " " << toString(actual);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << what << " " << toString(actual);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << what << " " << toString(actual);
}

// A sublayer's frame or centre in the content layer's coordinates.
inline Rect frameInContent(const Layer& layer, const Layer& content) {
    const LayerPtr super = layer.superlayer();
    return super ? super->convertRectTo(layer.frame(), &content) : layer.frame();
}
inline Point centerInContent(const Layer& layer, const Layer& content) {
    return frameInContent(layer, content).center();
}

class BoardFixture : public ::testing::Test {
protected:
    static constexpr double kBoardWidth = 800;
    static constexpr double kBoardHeight = 600;

    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(kBlue);
        PreferenceController::setBoardType(2);
        content = std::make_shared<Layer>();
        content->setFrame(Rect(0, 0, kBoardWidth, kBoardHeight));
    }
    void TearDown() override {
        // Never leave the shared instance free to open the user's own file.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // A model as the board makes it from a drag between two points.
    static std::shared_ptr<ScreenWindowDrawingModel> model(DrawingObjectType type, Point first,
                                                           Point second, const QImage& image = {}) {
        return ScreenWindowDrawingModel::drawingModelFromFirstPoint(first, second, type, image,
                                                                    false, 0);
    }

    // Inserted into the content layer, refitted and given its buttons.
    template <class LayerT>
    std::shared_ptr<LayerT> add(std::shared_ptr<LayerT> layer) {
        content->addSublayer(layer);
        layer->redraw();
        layer->updateChildrenLayerFrame();
        return layer;
    }

    LayerPtr content;
};

}  // namespace sx::test
