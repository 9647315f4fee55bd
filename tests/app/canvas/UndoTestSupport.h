#pragma once
// Shared by the undo tests: a board as the canvas has one (a host widget
// whose root layer is the content layer), memory-only settings, the undo
// image store and the picture cache in folders of the test's own, and an
// undo stack fed by the test's stroke service, whose lookup finds layers in
// the content layer. Undos are recorded with what their completion got.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeDrawingService.h"
#include "app/canvas/Undo/MementoController.h"
#include "app/canvas/Undo/Originator.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/SettingsDomain.h"
#include "platform/layers/LayerHostWidget.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {

inline constexpr uint64_t kUndoBlue = 4;  // "#1C6A9D"
inline constexpr uint64_t kUndoRed = 9;   // "#FF0000"

class UndoFixture : public ::testing::Test {
protected:
    static constexpr uint64_t kShownPage = 7;
    static constexpr uint64_t kOtherPage = 8;
    static constexpr int kBoardWidth = 400;
    static constexpr int kBoardHeight = 300;

    // What one undo handed its completion.
    struct Undone {
        std::shared_ptr<Memento> memento;
        std::shared_ptr<SXCommonShapeLayer> layer;
    };

    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(kUndoBlue);
        PreferenceController::setPenType(0);
        PreferenceController::setBoardType(2);
        UndoImageStore::shared().setFolder(undoFolder());
        SXImageCacheController::resetSharedForTesting(root() / "PictureCache");
        board = std::make_unique<LayerHostWidget>();
        board->resize(kBoardWidth, kBoardHeight);
        content = std::make_shared<Layer>();
        board->setRootLayer(content);
        undo = std::make_unique<MementoController>(service);
        undo->setSuperView(board.get());
        undo->setReturnCommonShapeLayerCompletion(
            [this](const std::string& guid) { return layerWithGuid(guid); });
    }

    void TearDown() override {
        undo.reset();
        board.reset();
        // Never leave the shared instances free to use the user's folders:
        // the empty folder makes every later use fail, and say so.
        UndoImageStore::shared().setFolder({});
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    std::filesystem::path root() const { return temp.path().toStdString(); }
    std::filesystem::path undoFolder() const { return root() / "UndoImages"; }

    // The names of the files in the undo folder.
    std::set<std::string> undoFiles() const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(undoFolder(), ec))
            names.insert(entry.path().filename().string());
        return names;
    }

    static std::shared_ptr<ScreenWindowDrawingModel> model(DrawingObjectType type, Point first,
                                                           Point second, const QImage& image = {}) {
        return ScreenWindowDrawingModel::drawingModelFromFirstPoint(first, second, type, image,
                                                                    false, 0);
    }

    // The model's layer, made and shown as a stored model is shown.
    std::shared_ptr<SXCommonShapeLayer> show(const std::shared_ptr<ScreenWindowDrawingModel>& m) {
        std::shared_ptr<SXCommonShapeLayer> shown;
        Originator::doForAddForScreenModel(
            m, QImage(), board.get(), service,
            [&shown](int flag, const std::shared_ptr<SXCommonShapeLayer>& layer) {
                if (flag == Originator::kLayerInserted) shown = layer;
            });
        return shown;
    }

    std::shared_ptr<SXCommonShapeLayer> layerWithGuid(const std::string& guid) const {
        for (const LayerPtr& sub : content->sublayers()) {
            auto layer = std::dynamic_pointer_cast<SXCommonShapeLayer>(sub);
            if (layer && layer->drawingModel() && layer->drawingModel()->guid == guid) return layer;
        }
        return nullptr;
    }

    // The identifiers of the content layer's objects, bottom first.
    std::vector<std::string> shownGuids() const {
        std::vector<std::string> out;
        for (const LayerPtr& sub : content->sublayers()) {
            auto layer = std::dynamic_pointer_cast<SXCommonShapeLayer>(sub);
            if (layer && layer->drawingModel()) out.push_back(layer->drawingModel()->guid);
        }
        return out;
    }

    // One undo with the page `shown` on show and `pages` answering the
    // other pages' lists; what the completion got is appended to `undone`.
    bool undoOnce(uint64_t shown = kShownPage, const MementoController::PageModels& pages = {},
                  const QImage& background = {}) {
        return undo->undoWithBgImage(background, shown, pages,
                                     [this](const std::shared_ptr<Memento>& m,
                                            const std::shared_ptr<SXCommonShapeLayer>& layer) {
                                         undone.push_back({m, layer});
                                     });
    }

    // A user step taken back, as the view model chains it.
    void undoStep() {
        if (!undoOnce()) return;
        while (undo->nextMementosIsAtomic()) ASSERT_TRUE(undoOnce());
    }

    QTemporaryDir temp;
    StrokeDrawingService service;
    std::unique_ptr<LayerHostWidget> board;
    LayerPtr content;
    std::unique_ptr<MementoController> undo;
    std::vector<Undone> undone;
};

// A picture whose pixels tell it apart from others.
inline QImage picture(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y,
                                QColor((x * 37 + seed * 11) % 256, (y * 23 + seed * 5) % 256,
                                       (seed * 61) % 256, 255));
    return image;
}

inline bool samePicture(const QImage& a, const QImage& b) {
    return !a.isNull() && !b.isNull() &&
           a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace sx::test
