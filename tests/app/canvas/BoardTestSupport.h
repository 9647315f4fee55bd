#pragma once
// Shared by the board tests: memory-only settings with a known pen, a board
// canvas over an offscreen content view of 800 by 600 points, gestures made
// of pointer events as the board window delivers them, and undo run to the
// end of its step.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx::test {

class BoardViewModelFixture : public ::testing::Test {
protected:
    static constexpr double kWidth = 800;
    static constexpr double kHeight = 600;

    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(4);
        PreferenceController::setPenType(0);
        PreferenceController::setToolState(tool::kPen);
        PreferenceController::setEraserSize(eraser::kSmall);
        PreferenceController::setInsertObjectType(4);  // rectangle
        PreferenceController::setContinueInsertingPolygon(false);
        PreferenceController::setNowUseBoardType(2);
        ASSERT_TRUE(undoFolder.isValid());
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        view = makeView();
        board = ScreenWindowViewModel::screenWindowViewModelWithSuperView(view.get(), service);
    }

    void TearDown() override {
        board.reset();
        view.reset();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    static std::unique_ptr<LayerHostWidget> makeView() {
        auto v = std::make_unique<LayerHostWidget>();
        v->resize(int(kWidth), int(kHeight));
        auto root = std::make_shared<Layer>();
        root->setFrame(Rect(0, 0, kWidth, kHeight));
        root->setBackgroundColor(Qt::white);
        v->setRootLayer(root);
        return v;
    }

    // A press, moves in steps of a few points along the points, and a release.
    void gesture(const std::vector<Point>& points, int clickCount = 1) {
        board->onMouseDownForPoint(points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            const Point a = points[i - 1], b = points[i];
            const int steps = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y) / 4));
            for (int s = 1; s <= steps; ++s) {
                board->onMouseDragForPoint(
                    {a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps});
            }
        }
        board->onMouseUpForPoint(points.back(), clickCount);
    }
    void click(Point p) { gesture({p}); }

    void withTool(uint64_t tool, const std::vector<Point>& points) {
        PreferenceController::setToolState(tool);
        gesture(points);
    }
    void stroke(Point from, Point to) { withTool(tool::kPen, {from, to}); }
    // A rectangle drawn with the shape tool, left as it comes out.
    void rectangle(Point from, Point to) {
        PreferenceController::setInsertObjectType(4);
        withTool(tool::kInsertShape, {from, to});
    }

    // One user undo, run to the end of its step.
    void undo() {
        board->undo();
        ASSERT_TRUE(waitUntil([&] { return !board->isUndoing(); }, 5)) << "undo never finished";
    }

    std::shared_ptr<SXHandwritingShaperLayer> ink() const {
        return board->curHandwritingShaperLayer();
    }
    size_t strokeCount() const {
        size_t n = 0;
        for (const auto& layer : board->commonShapeLayers) {
            if (auto i = std::dynamic_pointer_cast<SXHandwritingShaperLayer>(layer)) {
                n += i->drawingModel()->strokeModels.size();
            }
        }
        return n;
    }
    std::vector<DrawingObjectType> kinds() const {
        std::vector<DrawingObjectType> out;
        for (const auto& layer : board->commonShapeLayers) {
            out.push_back(layer->drawingModel()->drawingObjectType);
        }
        return out;
    }
    QImage render() const { return view->rootLayer()->imageFromLayer(1); }

    QTemporaryDir undoFolder;
    StrokeDrawingService service;
    std::unique_ptr<LayerHostWidget> view;
    std::unique_ptr<ScreenWindowViewModel> board;
};

}  // namespace sx::test
