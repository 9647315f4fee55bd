// Pictures and note ink on a board: where a dropped note lands, placing
// pictures and note ink, rendering note ink at the object's present size,
// and turning note ink into the page's handwriting (and back to board
// units for the note ink editor).
//
// Note ink keeps its strokes in board units for its whole life; only the
// rendered image changes. Rendering draws the strokes with an ink layer of
// their own in a scratch view that never shows, so the object costs one
// image layer on the board however many strokes it holds.

#include <QtGlobal>

#include <algorithm>

#include "app/canvas/InkStyle.h"
#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/Layers/SXImageShapeLayer.h"
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx {

namespace {

using Units = SXToolControllerBoardUnits;

void run(const std::shared_ptr<DrawCommand>& command) {
    DrawCommandController::sharedCommadController().saveAndRunCommand(command);
}

// How much the object has been resized since it was placed; 1 on an axis
// that had no size at placement (see the header of the board units).
Point resizeFactors(const ScreenWindowDrawingModel& model) {
    const Rect now = model.coverFrameBetweenPoins();
    const Rect placed = model.coverFrameBetweenInitPoins();
    return {Units::scaleFactor(now.width(), placed.width()),
            Units::scaleFactor(now.height(), placed.height())};
}

}  // namespace

Rect ScreenWindowViewModel::noteInkSuperviewBounds() const {
    const auto content = contentLayer();
    if (!content) return {};
    return {0, 0, content->bounds().width() / 2, content->bounds().height() / 2};
}

// ---------------------------------------------------------------- landing

Rect ScreenWindowViewModel::rectForPostItNoteWithMouseUpPoint(
    Point mouseUpPoint, const VXCustomDragModel& customDragModel, const Rect& imageFrame) const {
    const double w = imageFrame.width();
    const double h = imageFrame.height();
    const auto content = contentLayer();
    const Rect c = content ? content->bounds() : Rect();
    double left = mouseUpPoint.x - customDragModel.xPositionRatio * w;
    double bottom = mouseUpPoint.y - customDragModel.yPositionRatio * h;
    if (left < c.minX()) {
        left = c.minX();
    } else if (left + w > c.maxX()) {
        left = c.maxX() - w;
    }
    if (bottom + h > c.maxY()) {
        bottom = c.maxY() - h;
    } else if (bottom < c.minY()) {
        bottom = c.minY();
    }
    // A note larger than the board cannot lie wholly on it: it lies flush
    // with the left and the top edge wherever it was let go, so that its
    // beginning is always in sight.
    if (w > c.width()) left = c.minX();
    if (h > c.height()) bottom = c.maxY() - h;
    return {left, bottom, w, h};
}

// ---------------------------------------------------------------- placing

void ScreenWindowViewModel::insertImageShapeLayer(const QImage& image,
                                                  const VXCustomDragModel& customDragModel,
                                                  Point mouseUpPoint) {
    if (image.isNull()) {
        qWarning("Board: a note without a picture cannot be placed");
        return;
    }
    const Size size{image.width() / image.devicePixelRatio(),
                    image.height() / image.devicePixelRatio()};
    const Rect r =
        rectForPostItNoteWithMouseUpPoint(mouseUpPoint, customDragModel, Rect({0, 0}, size));
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {r.minX(), r.maxY()}, {r.maxX(), r.minY()}, DrawingObjectType::Image, image, false,
        curPage());
    auto layer = SXImageShapeLayer::shapeLayerForDrawingModel(model);
    if (!layer) return;
    unSelectFocusedLayers();
    insertLayer(layer, nextAddObjectPositionForLayer(layer));
    requestRecordMementoState(MementoState::Added, model);
    markRecorded(*model);
    layer->selected();
}

void ScreenWindowViewModel::addPostItNoteWithImage(const QImage& image, Point mouseUpPoint,
                                                   const Rect& superViewBounds,
                                                   const StrokeEdgeInsets& edgeInsets,
                                                   const VXCustomDragModel& customDragModel,
                                                   const StrokeModelList& strokes,
                                                   uint64_t strokeColor, Completion completion) {
    StrokeModelList inked;
    inked.reserve(strokes.size());
    for (const auto& stroke : strokes) {
        if (!stroke) continue;
        if (strokeColor == kNoteInkOwnColors || stroke->penColor == strokeColor) {
            inked.push_back(stroke);
            continue;
        }
        // The caller's strokes stay as they were: they may be shared.
        auto copy = stroke->copyStrokeModel();
        copy->penColor = strokeColor;
        inked.push_back(std::move(copy));
    }
    restoreMapState();
    const Rect frame =
        Units::estimateStrokeFrameFromStrokeModels(inked, superViewBounds, edgeInsets);
    const Rect r =
        rectForPostItNoteWithMouseUpPoint(mouseUpPoint, customDragModel, Rect({0, 0}, frame.size));
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {r.minX(), r.maxY()}, {r.maxX(), r.minY()}, DrawingObjectType::NoteInk, image, false,
        curPage());
    model->penColor = strokeColor;
    model->lastPenColor = strokeColor;
    model->penSize = 1;
    model->lastPenSize = 1;
    model->strokeModels = std::move(inked);
    model->checkRecordStrokeModels();
    auto layer = SXImageInkShapeLayer::shapeLayerForDrawingModel(model);
    if (!layer) return;
    insertLayer(layer, nextAddObjectPositionForLayer(layer));
    redrawPageInkImageInSuperviewBounds(superViewBounds, edgeInsets);
    requestRecordMementoState(MementoState::Added, model);
    markRecorded(*model);
    layer->selected();
    if (completion) completion();
}

// ---------------------------------------------------------------- rendering

void ScreenWindowViewModel::redrawPageInkImageInSuperviewBounds(const Rect& superViewBounds,
                                                                const StrokeEdgeInsets& edgeInsets,
                                                                Completion completion) {
    auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(focusedShapeLayer());
    const auto content = contentLayer();
    if (!noteInk || !noteInk->drawingModel() || !content || !superContentView_) return;
    const auto& noteModel = noteInk->drawingModel();

    // The scratch view lies over the board's whole area, so that the ink
    // layer's coordinates are the board's; it goes with this scope.
    LayerHostWidget scratch(superContentView_.data());
    scratch.hide();
    scratch.setGeometry(superContentView_->rect());
    auto scratchRoot = std::make_shared<Layer>();
    scratchRoot->setFrame(content->bounds());
    scratch.setRootLayer(scratchRoot);

    const Rect frame = noteInk->frame();
    auto inkModel = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {frame.minX(), frame.maxY()}, {frame.maxX(), frame.minY()}, DrawingObjectType::Handwriting,
        QImage(), false, curPage());
    auto ink = SXHandwritingShaperLayer::shapeLayerForDrawingModel(inkModel, service_,
                                                                   InkStyle::penInForce());
    if (!ink) return;
    ink->setSuperContentView(&scratch);
    run(AddLayerCommand::commadForCommonShapeLayer(ink));
    run(LayerUpdateFrameCommand::commadForCommonShapeLayer(ink));

    const Point s = resizeFactors(*noteModel);
    inkModel->strokeModels =
        Units::scaleStrokeModels(Units::fetchCurStrokeModels(noteModel->strokeModels, *content,
                                                             superViewBounds, *ink, edgeInsets, {}),
                                 s.x, s.y, {edgeInsets.left * s.x, edgeInsets.bottom * s.y});
    auto draw = HandwritingDrawCommand::commadForCommonShapeLayer(ink);
    draw->completedDraw = true;
    run(draw);

    // Only the ink goes into the picture, not the ink layer's controls.
    ink->unSelected();
    const QImage image = ink->imageFromLayer();
    ink->removeFromSuperlayer();
    noteModel->contentImage = image;
    noteInk->setContents(image);
    if (completion) completion();
}

void ScreenWindowViewModel::redrawNoteInkIfChanged() {
    auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(focusedShapeLayer());
    if (!noteInk || !noteInk->drawingModel() || !noteInk->drawingModel()->hasChangeEdgeOrStroke())
        return;
    redrawPageInkImageInSuperviewBounds(noteInkSuperviewBounds(),
                                        StrokeEdgeInsets::all(kNoteInkInset));
}

// ---------------------------------------------------------------- handwriting

void ScreenWindowViewModel::checkIfToHandwritingForSuperviewBounds(
    const Rect& superViewBounds, const StrokeEdgeInsets& edgeInsets,
    const std::function<void(double, double)>& completion) {
    auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(focusedShapeLayer());
    const auto content = contentLayer();
    if (!noteInk || !noteInk->drawingModel() || !content) return;
    const auto noteModel = noteInk->drawingModel();

    checkIfAddHandwriting();
    auto ink = std::dynamic_pointer_cast<SXHandwritingShaperLayer>(focusedShapeLayer());
    if (!ink || !ink->drawingModel()) return;

    const Rect shown = noteModel->coverFrameBetweenPoins();
    const Point s = resizeFactors(*noteModel);
    StrokeModelList strokes = Units::scaleStrokeModels(
        Units::fetchCurStrokeModels(noteModel->strokeModels, *content, superViewBounds, *ink,
                                    edgeInsets, shown.origin, true, completion),
        s.x, s.y, {shown.minX() + edgeInsets.left * s.x, shown.minY() + edgeInsets.bottom * s.y});

    // Both records make one step: one undo brings the note ink back and
    // takes its strokes out of the handwriting.
    MementoController& mementos = mementoController();
    mementos.beginGroup();
    requestContinueRecordMementoState(MementoState::Removed, noteModel);
    noteInk->removeFromSuperlayer();
    std::erase(commonShapeLayers, LayerPtr(noteInk));
    renumberLayers();
    selectedShapeLayerIndex = -1;

    const auto inkModel = ink->drawingModel();
    inkModel->checkRecordStrokeModels();
    // A new list: the recorded one is shared with the undo record.
    StrokeModelList all = inkModel->strokeModels;
    all.insert(all.end(), strokes.begin(), strokes.end());
    inkModel->strokeModels = std::move(all);
    doHandwritingFromImageInk();
    requestRecordMementoState(MementoState::StrokesChanged, inkModel);
    mementos.endGroup();
    markRecorded(*inkModel);
}

void ScreenWindowViewModel::editImageInkToHandwritingWithCompletion(
    const std::function<void(double, double)>& completion) {
    const auto content = contentLayer();
    if (!content) return;
    checkIfToHandwritingForSuperviewBounds(
        Rect(0, 0, content->bounds().width(), content->bounds().height()), StrokeEdgeInsets(),
        completion);
}

void ScreenWindowViewModel::doHandwritingFromImageInk() {
    auto ink = curHandwritingShaperLayer();
    if (!ink) return;
    auto draw = HandwritingDrawCommand::commadForCommonShapeLayer(ink, [] {});
    draw->drawAddedStrokes = true;
    run(draw);
}

std::optional<StrokeModelList> ScreenWindowViewModel::convertToHardwaretPointsWithShiftPoint(
    Point shift) const {
    auto ink = curHandwritingShaperLayer();
    const auto content = contentLayer();
    if (!ink || !ink->drawingModel() || !content) return std::nullopt;
    const Size size = content->bounds().size;
    StrokeModelList out;
    out.reserve(ink->drawingModel()->strokeModels.size());
    for (const auto& stroke : ink->drawingModel()->strokeModels) {
        if (!stroke) continue;
        auto copy = stroke->copyStrokeModel();
        for (Point& p : copy->strokePoints) {
            const Point q = content->convertPointFrom({p.x + shift.x, p.y + shift.y}, ink.get());
            p = Units::boardPointFromPoint(q, size);
        }
        out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace sx
