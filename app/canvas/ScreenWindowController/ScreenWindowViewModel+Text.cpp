// Text rectangles on a board: making one with the text tool, the in-place
// editor that opens over it, growing it as its text grows, dropping it when
// it is left empty and recording its text and colour changes.

#include <QDebug>

#include <numbers>

#include "app/canvas/Layers/SXTextShapeLayer.h"
#include "app/canvas/SXToolController+Geometry.h"
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"

namespace sx {

namespace {

// A new text rectangle's size; its top-left corner is the click.
constexpr double kNewTextWidth = 200;
constexpr double kNewTextHeight = 100;
// The object stays this much taller than its text while it grows.
constexpr double kGrowthMargin = 5;
// The handle on the middle of the bottom edge (corners 0 and 1).
constexpr int64_t kBottomEdgeHandle = 1;

std::shared_ptr<SXTextShapeLayer> asText(const std::shared_ptr<SXCommonShapeLayer>& layer) {
    auto text = std::dynamic_pointer_cast<SXTextShapeLayer>(layer);
    return text && text->drawingModel() ? text : nullptr;
}

}  // namespace

void ScreenWindowViewModel::onDrawTextRectangleForMouseDownPoint(Point point) {
    lastValidMouseMovingPoint = {point.x + kNewTextWidth, point.y - kNewTextHeight};
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        point, lastValidMouseMovingPoint, DrawingObjectType::Text, QImage(), false, curPage());
    auto layer = SXTextShapeLayer::shapeLayerForDrawingModel(model);
    if (!layer) {
        qWarning("ScreenWindowViewModel: no text rectangle could be made at {%g, %g}", point.x,
                 point.y);
        return;
    }
    // Like shapes, text goes beneath the ink that lies on top of the page.
    const bool inkOnTop =
        !commonShapeLayers.empty() &&
        std::dynamic_pointer_cast<SXHandwritingShaperLayer>(commonShapeLayers.back());
    insertLayer(layer,
                inkOnTop ? commonShapeLayers.size() - 1 : nextAddObjectPositionForLayer(layer));
    layer->selected();
    addNewObjectOnceMouseClick = true;
    updateFocusShapeLayerFrameForDx(kNewTextWidth, -kNewTextHeight);
    showTextEditRectangleView();
}

void ScreenWindowViewModel::showTextEditRectangleView() {
    LayerPtr focused = focusedShapeLayer();
    QWidget* view = superContentView_.data();
    if (!focused || !focused->drawingModel() || !view) {
        qWarning("ScreenWindowViewModel: no text editor opened: %s",
                 view ? "no object is selected" : "the board has no view");
        return;
    }
    if (textEditRectangleView_) hideTextEditRectangleView();
    const auto& model = *focused->drawingModel();

    // The object's unrotated rectangle, centred where the object is.
    const std::vector<Point> corners = focused->edgePointsInLayer();
    const Rect own = SXToolControllerGeometry::coverFrameBetweenPoins(corners);
    const Point centre =
        focused->pointToContentLayer(SXToolControllerGeometry::centerOfPoints(corners));
    const Rect frame(centre.x - own.width() / 2, centre.y - own.height() / 2, own.width(),
                     own.height());

    auto* editor = new TextEditRectangleTextView(frame, view);  // owned by the board view
    editor->setTextFont(SXTextShapeLayer::textFontOfSize(model.displayStringFontSize));
    editor->setTextColor(SXCommonShapeLayer::colorForPenColor(model.penColor));
    editor->setRotateAngle(model.currentAngle * 180 / std::numbers::pi);
    editor->setText(QString::fromStdString(model.displayString));
    std::weak_ptr<bool> alive = alive_;
    editor->setSelectionDidChange([this, alive] {
        if (!alive.expired()) textViewDidChangeSelection();
    });
    textEditRectangleView_ = editor;
    editor->show();
    editor->raise();
    // The board's window takes the keyboard so that typing reaches the editor.
    editor->window()->activateWindow();
    editor->setFocus(Qt::OtherFocusReason);
}

void ScreenWindowViewModel::reopenTextEditRectangleView() {
    auto text = asText(focusedShapeLayer());
    if (!text || textEditRectangleView_) return;
    auto& model = *text->drawingModel();
    mouseDownPoint = model.topLeftPoint();
    lastValidMouseMovingPoint = model.bottomRightPoint();
    model.findAndSaveFirstDownPoint(model.bottomRightPoint());
    showTextEditRectangleView();
    text->setContentText("");
}

void ScreenWindowViewModel::hideTextEditRectangleView() {
    if (TextEditRectangleTextView* editor = textEditRectangleView_.data()) {
        textEditRectangleView_ = nullptr;
        editor->setSelectionDidChange({});
        editor->hide();
        // Not at once: the editor may be inside one of its own events.
        editor->deleteLater();
    }
    if (auto text = asText(focusedShapeLayer())) {
        text->setContentText(text->drawingModel()->displayString);
    }
}

bool ScreenWindowViewModel::endTextEditing() {
    if (!textEditRectangleView_) return false;
    hideTextEditRectangleView();
    removeEmptyTextRectangleLayer();
    requestTextMemento();
    return true;
}

void ScreenWindowViewModel::removeEmptyTextRectangleLayer() {
    LayerPtr focused = focusedShapeLayer();
    if (!focused || !focused->drawingModel()) return;
    auto model = focused->drawingModel();
    if (model->drawingObjectType != DrawingObjectType::Text || !model->displayString.empty()) {
        return;
    }
    focused->unSelected();
    // A text that had been recorded was emptied in the editor, which records
    // nothing: its removal is what undo must take back, with the text it
    // had when last recorded.
    const bool recorded = !model->lastDisplayString.empty();
    if (recorded) {
        model->displayString = model->lastDisplayString;
        model->curLayerIndex = uint64_t(selectedShapeLayerIndex);
        requestRecordMementoState(MementoState::Removed, model);
    }
    focused->removeFromSuperlayer();
    std::erase(commonShapeLayers, focused);
    renumberLayers();
    selectedShapeLayerIndex = -1;
    if (recorded && removeObjectSuccess_) removeObjectSuccess_();
}

void ScreenWindowViewModel::requestTextMemento() {
    LayerPtr focused = focusedShapeLayer();
    if (!focused || !focused->drawingModel()) return;
    auto model = focused->drawingModel();
    if (model->drawingObjectType != DrawingObjectType::Text || model->displayString.empty()) {
        return;
    }
    if (model->lastDisplayString.empty()) {
        model->lastDisplayString = model->displayString;
        // The added object is recorded as it is now, outline and colour
        // included, so neither counts as a later change.
        model->lastPenColor = model->penColor;
        markRecorded(*model);
        requestRecordMementoState(MementoState::Added, model);
        return;
    }
    if (model->lastDisplayString != model->displayString) {
        requestRecordMementoState(MementoState::TextChanged, model);
        model->lastDisplayString = model->displayString;
    }
    if (model->lastPenColor != model->penColor) {
        requestRecordMementoState(MementoState::ColorOrWidthChanged, model);
        model->lastPenColor = model->penColor;
    }
}

void ScreenWindowViewModel::textViewDidChangeSelection() {
    auto text = asText(focusedShapeLayer());
    TextEditRectangleTextView* editor = textEditRectangleView_.data();
    if (!text || !editor) return;
    const QString typed = editor->text();
    if (text->moreButtonLayer()) text->moreButtonLayer()->setHidden(typed.isEmpty());
    text->drawingModel()->displayString = typed.toStdString();

    const double needed = editor->estimateHeightForString(typed);
    const double height = text->bounds().height();
    if (height > needed) return;
    const double grow = needed - height + kGrowthMargin;
    hitPointShapeLayerIndex = kBottomEdgeHandle;
    auto handle = text->pointShapeLayerAtIndex(uint64_t(kBottomEdgeHandle));
    if (!handle) return;
    const Point at = handle->position();
    const Point from = text->pointToContentLayer(at);
    const Point to = text->pointToContentLayer({at.x, at.y - grow});
    lastValidMouseMovingPoint = from;
    movingFocusShapeLayerEdgeForDx(to.x - from.x, to.y - from.y);
    lastValidMouseMovingPoint = to;
}

}  // namespace sx
