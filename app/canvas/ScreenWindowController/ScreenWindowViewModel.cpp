/*
 * Sets up and tears down the board, and connects it to the notifications and preferences that
 * steer it. The constructor creates the first page, hands the undo controller what it needs to
 * find and rebuild layers, and subscribes to toolbar and modifier events. Those events act on the
 * focused layer, which is looked up through selectedShapeLayerIndex each time, so the index and
 * commonShapeLayers have to agree. Colour and width changes go through the draw command
 * controller, and the undo record is requested from the command's callback. Thumbnails are
 * rendered from the content layer.
 */
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"

#include <any>

#include "app/canvas/Layers/SXTextShapeLayer.h"
#include "app/canvas/SXToolController+Cursor.h"
#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "app/canvas/Undo/Originator.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx {

namespace {

CanvasShellDelegate* gShellDelegate = nullptr;

}  // namespace

// Looks the delegate up on each call, so one set after a board was built is still used. The static
// fallback keeps the returned reference valid when none is set.
CanvasShellDelegate& canvasShellDelegate() {
    static CanvasShellDelegate none;
    return gShellDelegate ? *gShellDelegate : none;
}

void setCanvasShellDelegate(CanvasShellDelegate* delegate) {
    gShellDelegate = delegate;
}

std::unique_ptr<ScreenWindowViewModel> ScreenWindowViewModel::screenWindowViewModelWithSuperView(
    QWidget* superView, StrokeDrawingService& service) {
    return std::make_unique<ScreenWindowViewModel>(superView, service);
}

ScreenWindowViewModel::ScreenWindowViewModel(QWidget* superView, StrokeDrawingService& service)
    : superContentView_(superView),
      service_(service),
      mementoController_(std::make_unique<MementoController>(service)) {
    // The page list and pageIds_ run in parallel, one entry each per page. The first page gets id
    // 1, which leaves nextPageId_ at 2, and it is the page on show.
    pageScreenWindowDrawingModels.emplace_back();
    pageIds_.push_back(nextPageId_++);
    shownPageId_ = pageIds_.front();
    mementoController_->setSuperView(superView);
    // The factory captures nothing, so it does not depend on this board staying alive.
    Originator::setTextLayerFactory([](const std::shared_ptr<ScreenWindowDrawingModel>& model) {
        return std::shared_ptr<SXCommonShapeLayer>(
            SXTextShapeLayer::shapeLayerForDrawingModel(model));
    });
    // Searches the layers of the page on show only, and gives null when none carries the guid.
    mementoController_->setReturnCommonShapeLayerCompletion([this](const std::string& guid) {
        for (const LayerPtr& layer : commonShapeLayers) {
            if (layer->drawingModel() && layer->drawingModel()->guid == guid) return layer;
        }
        return LayerPtr();
    });

    NotificationCenter& center = NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(
        "SX_NotificaitonKey_DrawingObjectTypeChanged", [this](const Notification&) {
            // This has to come before the index is reset: it finds the layer to unselect through
            // that index.
            restoreMapState();
            selectedShapeLayerIndex = -1;
            if (!canvasShellDelegate().isVideoRecording()) {
                SXAlertMsgWindowController::sharedWindowController().showCenterMsg(
                    alertMsgWhenInsertingGraph(), 0.2);
            }
        }));
    observers_.push_back(center.addObserver(
        "SX_NotificationKey_ClickedToolBarButton", [this](const Notification& note) {
            // The toolbar sends its button tag; anything else is not a click.
            int64_t tag = 0;
            // any_cast matches the exact type only, so each integer type a sender may use is tried
            // in turn.
            if (const auto* t = std::any_cast<int64_t>(&note.object)) {
                tag = *t;
            } else if (const auto* u = std::any_cast<uint64_t>(&note.object)) {
                tag = int64_t(*u);
            } else if (const auto* i = std::any_cast<int>(&note.object)) {
                tag = *i;
            } else {
                return;
            }
            // The completion hears about every click, with true for tag 3 alone; every tag but 4
            // also records the focused text.
            if (cursorState_) cursorState_(tag == 3);
            if (tag != 4) requestTextMemento();
        }));
    // Recolouring the selection belongs to the board in use only: a hidden
    // board's selection must not follow the toolbar.
    observers_.push_back(center.addObserver(
        "SX_NotificationKey_ChangePenColorAndPenSize", [this](const Notification&) {
            if (!superContentView_ || !superContentView_->isVisible()) return;
            changeFocusObjectColorAndPenSize();
        }));

    modifierSubscription_ =
        ModifierWatcher::shared().subscribe([this](Qt::KeyboardModifiers modifiers) {
            pressShiftKey = modifiers.testFlag(Qt::ShiftModifier);
        });
    // Picks up a Shift key already held down when the board is created.
    pressShiftKey = ModifierWatcher::shared().modifiers().testFlag(Qt::ShiftModifier);
}

ScreenWindowViewModel::~ScreenWindowViewModel() {
    *alive_ = false;
    // The observers capture this, so they go before the state they use.
    observers_.clear();
    // The board does not own the view, so its layers are taken out of the view's layer tree
    // explicitly.
    for (const LayerPtr& layer : commonShapeLayers) layer->removeFromSuperlayer();
    commonShapeLayers.clear();
    keptPage_.reset();
    pageScreenWindowDrawingModels.clear();
    hideTooltip();
}

// Null when the view has been destroyed or is not a LayerHostWidget; callers have to check.
std::shared_ptr<Layer> ScreenWindowViewModel::contentLayer() const {
    auto* host = qobject_cast<LayerHostWidget*>(superContentView_.data());
    return host ? host->rootLayer() : LayerPtr();
}

// Null for -1 and for an index past the end of the list, so callers need only one test.
ScreenWindowViewModel::LayerPtr ScreenWindowViewModel::focusedShapeLayer() const {
    if (selectedShapeLayerIndex < 0 ||
        size_t(selectedShapeLayerIndex) >= commonShapeLayers.size()) {
        return nullptr;
    }
    return commonShapeLayers[size_t(selectedShapeLayerIndex)];
}

// The lowest handwriting layer in z-order, or null when the page has none.
std::shared_ptr<SXHandwritingShaperLayer> ScreenWindowViewModel::curHandwritingShaperLayer() const {
    for (const LayerPtr& layer : commonShapeLayers) {
        if (auto ink = std::dynamic_pointer_cast<SXHandwritingShaperLayer>(layer)) return ink;
    }
    return nullptr;
}

void ScreenWindowViewModel::setCustomCursorImage() {
    hoverCursor_ = HoverCursor::Tool;
    setCustomCursorImageByPreference(superContentView_.data());
}

void ScreenWindowViewModel::restoreMapState() {
    hidePensizeSliderAndPenColorMenu();
    if (LayerPtr focused = focusedShapeLayer()) focused->unSelected();
}

// Writes the preferences' colour and width into the focused object's model, then runs a command to
// show them. Handwriting and texts without characters are left alone.
void ScreenWindowViewModel::changeFocusObjectColorAndPenSize() {
    LayerPtr focused = focusedShapeLayer();
    if (!focused || !focused->drawingModel()) return;
    auto& model = *focused->drawingModel();
    if (model.drawingObjectType == DrawingObjectType::Handwriting) return;
    const bool text = model.drawingObjectType == DrawingObjectType::Text;
    if (text && model.displayString.empty()) return;
    // A text's last colour is the one last recorded (requestTextMemento),
    // whatever was chosen since.
    const uint64_t colourBefore = model.penColor;
    // The old values have to be copied before the next lines overwrite them.
    if (!text) {
        model.lastPenColor = model.penColor;
        model.lastPenSize = model.penSize;
    }
    model.penColor = PreferenceController::penColor();
    model.penSize = double(PreferenceController::penSize());
    // A text reacts to colour only: if just the width changed, the model keeps the new width, but
    // no command runs.
    if (text && model.penColor == colourBefore) return;
    if (text && textEditRectangleView_) {
        // The editor shows the text meanwhile; the object takes the colour
        // when the editor closes.
        textEditRectangleView_->setTextColor(SXCommonShapeLayer::colorForPenColor(model.penColor));
        return;
    }
    // The callback holds the layer by shared pointer, so the layer outlives a change of selection.
    DrawCommandController::sharedCommadController().saveAndRunCommand(
        ChangeColorAndPenSizeCommand::commadForCommonShapeLayer(focused, [this, focused, text] {
            // A text's colour is recorded with its text, at the next press
            // or toolbar click (requestTextMemento).
            if (text) return;
            requestRecordMementoState(MementoState::ColorOrWidthChanged, focused->drawingModel());
        }));
}

// With two thumbnails stored, page index 1 replaces the second and index 2 appends a third.
void ScreenWindowViewModel::fetchWindowBgImage() {
    QImage picture = renderContent();
    if (mapPageIndex < screenshotImages.size()) {
        screenshotImages[mapPageIndex] = picture;
    } else {
        screenshotImages.push_back(picture);
    }
}

// Gives a null image when there is no content layer, and fetchWindowBgImage stores that as it is.
QImage ScreenWindowViewModel::renderContent() {
    auto content = contentLayer();
    return content ? content->imageFromLayer() : QImage();
}

}  // namespace sx
