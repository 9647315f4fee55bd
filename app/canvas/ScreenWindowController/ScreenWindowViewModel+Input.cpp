// The board's pointer input: dispatch by tool, pen and eraser strokes, the
// whole-stroke eraser, shapes, where new objects go, and what a finished
// gesture records.

#include <algorithm>
#include <cmath>

#include "app/canvas/InkStyle.h"
#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/Layers/SXImageShapeLayer.h"
#include "app/canvas/Layers/ShapeLayerFactory.h"
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"

namespace sx {

namespace {

// Every eraser size but kStroke rubs out an area; kStroke takes whole strokes and is handled by
// removeStrokesAlong instead.
bool isAreaEraser(uint64_t toolState) {
    return toolState == tool::kEraser && PreferenceController::eraserSize() != eraser::kStroke;
}

// The area eraser travels the pen's path from press to release, with the stroke service in erase
// mode.
bool drawsInk(uint64_t toolState) {
    return toolState == tool::kPen || isAreaEraser(toolState);
}

bool isKind(const std::shared_ptr<SXCommonShapeLayer>& layer, DrawingObjectType type) {
    return layer && layer->drawingModel() && layer->drawingModel()->drawingObjectType == type;
}

// A drag step counts when it moves at least one point.
bool isStep(Point from, Point to) {
    // Horizontal and vertical distance are added, so (0.5, 0.5) counts as a step and (0.9, 0) does
    // not. Callers keep their old reference point when a step is too small, so slow movement adds
    // up until it counts.
    return std::fabs(to.x - from.x) + std::fabs(to.y - from.y) >= 1;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

void ScreenWindowViewModel::onMouseDownForPoint(Point point) {
    SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();
    hideTextEditRectangleView();
    removeEmptyTextRectangleLayer();
    // A text rectangle gets its undo record here, at a later press and under whatever tool is then
    // in force, because the release handler leaves text out.
    requestTextMemento();
    // A gesture whose release never came ends here.
    endEraserGesture();

    // Both points start equal and then part: mouseDownPoint stays as the fixed corner of a new
    // shape, while lastValidMouseMovingPoint follows the drag as the base of the next step.
    mouseDownPoint = point;
    lastValidMouseMovingPoint = point;

    // The whole-stroke eraser matches no branch below; its work begins with the first drag.
    const uint64_t state = PreferenceController::toolState();
    if (state == tool::kInsertShape) {
        restoreMapState();
        // With nothing selected, the first drag step makes a new shape; a selection left standing
        // would be resized by it instead.
        selectedShapeLayerIndex = -1;
    } else if (state == tool::kCursor) {
        onCursorForMouseDownPoint(point);
        onNoteInkButtonForFocusState();
    } else if (state == tool::kText) {
        restoreMapState();
        onDrawTextRectangleForMouseDownPoint(point);
    } else if (drawsInk(state)) {
        doHandwritingOnMouseDownWithPoint(point);
    }
}

void ScreenWindowViewModel::onMouseDragForPoint(Point point) {
    const uint64_t state = PreferenceController::toolState();
    if (state == tool::kInsertShape) {
        if (!isStep(lastValidMouseMovingPoint, point)) return;
        onDrawInsertObjectForMouseDownPoint(point);
    } else if (state == tool::kCursor) {
        // While one of these menus has the focus, a drag must not move the object it belongs to.
        if (focusObjectState == FocusObjectState::MoreMenu ||
            focusObjectState == FocusObjectState::PenColor ||
            focusObjectState == FocusObjectState::PenSize) {
            return;
        }
        hidePensizeSliderAndPenColorMenu();
        onCursorForMouseDragPoint(point);
    } else if (drawsInk(state)) {
        doHandwritingOnMouseDragWithPoint(point);
    } else if (state == tool::kEraser) {
        // No minimum step applies here: even a tiny move tests its end point, and the next segment
        // starts where this one ended.
        removeStrokesAlong(lastValidMouseMovingPoint, point);
        lastValidMouseMovingPoint = point;
    }
}

void ScreenWindowViewModel::onMouseUpForPoint(Point point, int clickCount) {
    if (LayerPtr focused = focusedShapeLayer()) {
        focused->setRotateShapeLayerState(SXCommonShapeLayer::kNormalState);
        focused->setMoreShapeLayerState(SXCommonShapeLayer::kNormalState);
    }

    const uint64_t state = PreferenceController::toolState();
    // Set by the drag step that created a shape. This branch skips requestRecordMementoIfNeed, so
    // creating the shape and sizing it in the same drag become one Added record holding the final
    // outline.
    if (addNewObjectOnceMouseClick) {
        addNewObjectOnceMouseClick = false;
        // A shape made in one drag step has the outline it was made with;
        // it is a new object all the same and must be recorded. A text
        // rectangle is recorded once it has text (requestTextMemento).
        if (LayerPtr focused = state == tool::kText ? nullptr : focusedShapeLayer()) {
            requestRecordMementoState(MementoState::Added, focused->drawingModel());
            markRecorded(*focused->drawingModel());
        }
        if (insertObjectSuccess_) insertObjectSuccess_();
        LayerPtr focused = focusedShapeLayer();
        // The shape is let go only after it was recorded and the success callback has run, since
        // both come before the selection is cleared. Text keeps its selection.
        if (PreferenceController::continueInsertingPolygon() && focused &&
            !isKind(focused, DrawingObjectType::Text)) {
            focused->unSelected();
            selectedShapeLayerIndex = -1;
        }
    } else {
        // The stroke must be in the model before requestRecordMementoIfNeed compares it with the
        // last recorded state; in the other order, the new stroke would be missed at this release.
        if (drawsInk(state)) doHandwritingOnMouseUpWithPoint(point);
        redrawNoteInkIfChanged();
        requestRecordMementoIfNeed();
    }
    endEraserGesture();
    if (!hasFocusedObject()) hidePensizeSliderAndPenColorMenu();
    // The second release of a double click arrives with a count of 2 and opens the text editor
    // again, after the gesture itself has been settled.
    if (clickCount > 1) reopenTextEditRectangleView();
}

void ScreenWindowViewModel::rightMouseClickForPoint(Point point) {
    // Both ways out write this index back, so the hit test below cannot leave a different object
    // selected.
    const int64_t before = selectedShapeLayerIndex;
    LayerPtr focused = focusedShapeLayer();
    // Handwriting is left out, so a right click on selected ink brings up the board's menu and not
    // an object's.
    if (focused && !isKind(focused, DrawingObjectType::Handwriting) &&
        hitSelectedShapeLayerForTouchPoint(point) == focused) {
        selectedShapeLayerIndex = before;
        showMoreMenuForDrawObjectType(focused->drawingModel()->drawingObjectType,
                                      focused->position());
        return;
    }
    selectedShapeLayerIndex = before;
    showMouseRightMenuAtPoint(point);
    setCustomCursorImage();
}

// ---------------------------------------------------------------- ink

std::shared_ptr<SXHandwritingShaperLayer> ScreenWindowViewModel::focusedInkLayer() const {
    // Null when nothing is selected or the selection is not ink; the callers test for both at
    // once.
    return std::dynamic_pointer_cast<SXHandwritingShaperLayer>(focusedShapeLayer());
}

void ScreenWindowViewModel::checkIfAddHandwriting() {
    restoreMapState();
    // Ink is continued only in the topmost layer. With [shape, ink] the layer at index 1 is taken
    // again; with [ink, shape] a new ink layer goes on at index 2, so the stroke lies above the
    // shape.
    if (!commonShapeLayers.empty() &&
        isKind(commonShapeLayers.back(), DrawingObjectType::Handwriting)) {
        selectedShapeLayerIndex = int64_t(commonShapeLayers.size()) - 1;
        return;
    }
    auto content = contentLayer();
    if (!content) return;
    const Rect b = content->bounds();
    // The new ink layer spans the whole content, from its top left to its bottom right corner with
    // y pointing up, so a stroke may run anywhere on the board.
    addStrokeShapeLayerForLeftPoint({b.minX(), b.maxY()}, {b.maxX(), b.minY()});
}

void ScreenWindowViewModel::addStrokeShapeLayerForLeftPoint(Point left, Point right) {
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        left, right, DrawingObjectType::Handwriting, QImage(), false, curPage());
    auto layer = SXHandwritingShaperLayer::shapeLayerForDrawingModel(model, service_,
                                                                     InkStyle::penInForce());
    if (!layer) return;
    // Appending puts the layer on top and insertLayer selects it, which is what focusedInkLayer
    // and the next press rely on.
    insertLayer(layer, commonShapeLayers.size());
}

void ScreenWindowViewModel::doHandwritingOnMouseDownWithPoint(Point point) {
    checkIfAddHandwriting();
    auto ink = focusedInkLayer();
    if (!ink) return;
    const uint64_t state = PreferenceController::toolState();
    InkStyle style = InkStyle::penInForce();
    if (state == tool::kEraser && PreferenceController::eraserSize() == eraser::kMedium) {
        // The ink layer clears 2 wider than the style it is given.
        style.width = eraser::kMediumWidth - 2;
    }
    ink->setInkStyle(style);
    // The mode is set before the first point goes in and holds for the whole gesture; the drag
    // reads it back and the release returns it to drawing.
    service_.setMode(state == tool::kPen ? StrokeDrawingService::kModeDraw
                                         : StrokeDrawingService::kModeErase);
    service_.addMouseDownPoint(ink->pointFromContentLayer(point));
}

void ScreenWindowViewModel::doHandwritingOnMouseDragWithPoint(Point point) {
    if (!isStep(lastValidMouseMovingPoint, point)) return;
    lastValidMouseMovingPoint = point;
    auto ink = focusedInkLayer();
    // Without pending points in the service no stroke is under way, so the move is ignored.
    if (!ink || !service_.curTempPoints()) return;
    ink->drawingModel()->checkRecordStrokeModels();
    service_.addMouseMovePoint(ink->pointFromContentLayer(point));
    const size_t pending = service_.curTempPoints() ? service_.curTempPoints()->size() : 0;
    // Up to four pending points are drawn at every step; from the fifth on, the service decides
    // when the next piece is due. The point has been added either way.
    if (pending > 4 && !service_.canDrawStroke()) return;
    // The mode set at the press decides, not the current tool, so a switch between pen and area
    // eraser in mid-drag does not change the stroke being drawn.
    drawLiveStroke(service_.mode() == StrokeDrawingService::kModeErase);
}

void ScreenWindowViewModel::doHandwritingOnMouseUpWithPoint(Point point) {
    auto ink = focusedInkLayer();
    if (!ink) {
        // Points gathered for an ink layer that is no longer selected are dropped, or they would
        // run into the next stroke.
        service_.clearDrawPoints();
        return;
    }
    ink->finishCurStrokePath();
    // The style the layer was handed at press: the pen settings may have
    // changed since (a hot key), but the stroke is what was drawn.
    const InkStyle style = ink->inkStyle();
    auto model = ink->drawingModel();
    // The callback borrows style and model by reference, so it has to run before this call
    // returns.
    service_.addMouseUpPoint(ink->pointFromContentLayer(point),
                             [&](std::shared_ptr<StrokeModel> stroke) {
                                 // The stroke is new and not yet shared.
                                 style.applyTo(*stroke);
                                 model->strokeModels.push_back(std::move(stroke));
                             });
    service_.setMode(StrokeDrawingService::kModeDraw);
}

void ScreenWindowViewModel::drawLiveStroke(bool transparent) {
    // Live ink goes on the layer whose model keeps the stroke at pen up.
    auto ink = focusedInkLayer();
    if (!ink) return;
    auto command = HandwritingDrawCommand::commadForCommonShapeLayer(ink, [] {});
    command->transparentStroke = transparent;
    if (transparent) command->bgImage = snapshotBgImage;
    DrawCommandController::sharedCommadController().saveAndRunCommand(command);
}

// Turns the layer's unsigned "not found" value into -1, which is also the answer when there is no
// current ink layer.
int64_t ScreenWindowViewModel::indexForRemovingStrokePoint(Point point) const {
    auto ink = curHandwritingShaperLayer();
    if (!ink) return -1;
    const uint64_t index = ink->indexForHitStrokeLayerWithPoint(ink->pointFromContentLayer(point));
    return index == kNotFoundIndex ? -1 : int64_t(index);
}

void ScreenWindowViewModel::removeStrokesAlong(Point from, Point to) {
    // Pointer moves come far apart when the hand is quick; every stroke the
    // pointer crossed between two of them goes, not only those under the
    // moves themselves.
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // Samples lie at most one point apart up to a length of 4096 and wider beyond it: from (0, 0)
    // to (30, 40) the length is 50, giving 50 samples. A move of no length still gets one sample,
    // at its end.
    const int samples = std::clamp(int(std::ceil(length)), 1, 4096);
    for (int i = 1; i <= samples; ++i) {
        const double t = double(i) / samples;
        const Point p{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        // Strokes may overlap, so removal repeats until none is left under the sample. This ends
        // only because each pass takes its stroke out at once; a command that ran later would
        // leave the same stroke to be found forever.
        while (removeStrokeUnderPoint(p)) {
        }
    }
}

bool ScreenWindowViewModel::removeStrokeUnderPoint(Point point) {
    // The topmost ink that holds a stroke under the pointer loses it.
    for (auto it = commonShapeLayers.rbegin(); it != commonShapeLayers.rend(); ++it) {
        // Layers that are not ink are passed over, so a shape lying on top does not shield the ink
        // beneath it.
        auto ink = std::dynamic_pointer_cast<SXHandwritingShaperLayer>(*it);
        if (!ink) continue;
        const uint64_t index =
            ink->indexForHitStrokeLayerWithPoint(ink->pointFromContentLayer(point));
        if (index == kNotFoundIndex) continue;
        auto model = ink->drawingModel();
        // One gesture, however many strokes it takes, is one undo step.
        if (!eraserGroupOpen_) {
            mementoController_->beginGroup();
            eraserGroupOpen_ = true;
        }
        // Recorded before the command takes the stroke away; markRecorded then makes the shorter
        // list the starting point for the next removal in the same gesture.
        requestRecordMementoState(MementoState::StrokesChanged, model);
        auto command = HandwritingDrawCommand::commadForCommonShapeLayer(ink, [] {});
        command->removeStrokeIndex = int64_t(index);
        DrawCommandController::sharedCommadController().saveAndRunCommand(command);
        markRecorded(*model);
        return true;
    }
    return false;
}

// The flag keeps beginGroup and endGroup in pairs, so this may be called at every press and
// release, whether or not a stroke was removed.
void ScreenWindowViewModel::endEraserGesture() {
    if (!eraserGroupOpen_) return;
    eraserGroupOpen_ = false;
    mementoController_->endGroup();
}

// ---------------------------------------------------------------- shapes

void ScreenWindowViewModel::onDrawInsertObjectForMouseDownPoint(Point point) {
    // The first step creates the shape, later ones resize it. A press at (10, 10) and a move to
    // (14, 13) make a shape between those points; a move on to (20, 15) then passes dx 6 and dy 2.
    if (!hasFocusedObject()) {
        lastValidMouseMovingPoint = point;
        addShapeLayerForLeftPoint(mouseDownPoint, point);
        // Stays false when no layer could be made, so the release does not report an insertion and
        // the next step tries again from the press point.
        addNewObjectOnceMouseClick = hasFocusedObject();
        return;
    }
    const double dx = point.x - lastValidMouseMovingPoint.x;
    const double dy = point.y - lastValidMouseMovingPoint.y;
    lastValidMouseMovingPoint = point;
    updateFocusShapeLayerFrameForDx(dx, dy);
}

void ScreenWindowViewModel::addShapeLayerForLeftPoint(Point left, Point right) {
    if (PreferenceController::toolState() != tool::kInsertShape) return;
    DrawingObjectType type = DrawingObjectType::None;
    // The same numbers select the hint in alertMsgWhenInsertingGraph, so a new shape type has to
    // be added in both places. Other values insert nothing.
    switch (PreferenceController::insertObjectType()) {
        case 3:
            type = DrawingObjectType::Line;
            break;
        case 4:
            type = DrawingObjectType::Rectangle;
            break;
        case 5:
            type = DrawingObjectType::Circle;
            break;
        case 6:
            type = DrawingObjectType::Arrow;
            break;
        case 7:
            type = DrawingObjectType::DoubleArrow;
            break;
        default:
            return;
    }
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(left, right, type, QImage(),
                                                                      pressShiftKey, curPage());
    LayerPtr layer = shapeLayerForObjectModel(model);
    if (!layer) return;
    // Top ink stays on top, so later pen strokes continue in it: with [rectangle, ink] the new
    // shape goes in at index 1, between the two.
    const bool inkOnTop = !commonShapeLayers.empty() &&
                          isKind(commonShapeLayers.back(), DrawingObjectType::Handwriting);
    insertLayer(layer,
                inkOnTop ? commonShapeLayers.size() - 1 : nextAddObjectPositionForLayer(layer));
}

void ScreenWindowViewModel::addShapeLayersForImages(const std::vector<QImage>& images) {
    auto content = contentLayer();
    if (!content) return;
    const double height = content->bounds().height();
    for (const QImage& image : images) {
        if (image.isNull()) continue;
        unSelectFocusedLayers();
        // Pixels become points through the device pixel ratio. A 400 by 200 image at ratio 2
        // measures 200 by 100, and on a board 800 high it runs from (0, 800) to (200, 700), the
        // top left corner.
        const double w = image.width() / image.devicePixelRatio();
        const double h = image.height() / image.devicePixelRatio();
        auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
            {0, height}, {w, height - h}, DrawingObjectType::BoardImage, image, false, curPage());
        auto layer = SXImageShapeLayer::shapeLayerForDrawingModel(model);
        if (!layer) continue;
        // Held as a pointer because inserting at 0 shifts every index and selects the picture; the
        // earlier selection is then restored from it. Each picture goes beneath all others, so A
        // followed by B ends as [B, A, ...].
        const LayerPtr focused = focusedShapeLayer();
        insertLayer(layer, 0);
        layer->unSelected();
        reselect(focused);
    }
}

size_t ScreenWindowViewModel::nextAddObjectPositionForLayer(const LayerPtr& layer) const {
    const size_t n = commonShapeLayers.size();
    const bool noteInk = bool(std::dynamic_pointer_cast<SXImageInkShapeLayer>(layer));
    // Searches from the top for a layer the new one may lie on and returns the place just above
    // it. Handwriting is always passed over, and note ink too unless the new layer is note ink
    // itself. With [rectangle, note ink, handwriting] an ordinary shape gets index 1.
    for (size_t i = n; i-- > 0;) {
        const LayerPtr& below = commonShapeLayers[i];
        const bool isInk = bool(std::dynamic_pointer_cast<SXHandwritingShaperLayer>(below));
        const bool isNoteInk = bool(std::dynamic_pointer_cast<SXImageInkShapeLayer>(below));
        if (!isInk && (noteInk || !isNoteInk)) return i + 1;
    }
    // Reached when the board is empty or every layer was passed over; two ink layers give 1, just
    // under the topmost.
    return n == 0 ? 0 : n - 1;
}

void ScreenWindowViewModel::insertLayer(const LayerPtr& layer, size_t index) {
    // An index past the end means on top. List, numbering and selection are all brought up to date
    // before the command runs, and no undo record is requested here: that is left to the gesture
    // or the caller.
    index = std::min(index, commonShapeLayers.size());
    layer->setSuperContentView(superContentView_.data());
    commonShapeLayers.insert(commonShapeLayers.begin() + std::ptrdiff_t(index), layer);
    renumberLayers();
    selectedShapeLayerIndex = int64_t(index);
    DrawCommandController::sharedCommadController().saveAndRunCommand(
        AddLayerCommand::commadForCommonShapeLayer(layer));
}

// ---------------------------------------------------------------- recording

void ScreenWindowViewModel::requestRecordMementoState(
    MementoState state, const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    if (!model) return;
    // The page is named by its id and not by its index, because an index can come to mean another
    // page as pages are added or removed.
    mementoController_->doThingsWithState(state, model, false, pageIdAtIndex(mapPageIndex));
}

void ScreenWindowViewModel::requestContinueRecordMementoState(
    MementoState state, const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    if (!model) return;
    // Differs from requestRecordMementoState only in the flag that marks the record as a
    // continuation.
    mementoController_->doThingsWithState(state, model, true, pageIdAtIndex(mapPageIndex));
}

// Call this after the change has been recorded, never before, or the difference to record is gone.
// The rotation angle is not covered; requestRecordMementoIfNeed updates it separately.
void ScreenWindowViewModel::markRecorded(ScreenWindowDrawingModel& model) {
    model.recordCurEdgePoints();
    model.lastStrokeModels = model.strokeModels;
}

void ScreenWindowViewModel::requestRecordMementoIfNeed() {
    LayerPtr focused = focusedShapeLayer();
    if (!focused || !focused->drawingModel()) return;
    auto model = focused->drawingModel();
    // A click that changed neither outline nor strokes leaves no undo step.
    if (!model->hasChangeEdgeOrStroke()) return;
    const uint64_t state = PreferenceController::toolState();
    // The tool decides the kind of record first, and the focus state matters only for tools not
    // named below. A cursor drag therefore counts as Rotated when the rotate handle has the focus
    // and as MovedOrResized otherwise.
    MementoState record = MementoState::MovedOrResized;
    if (state == tool::kInsertShape) {
        record = MementoState::Added;
    } else if (state == tool::kPen) {
        record = MementoState::StrokesChanged;
    } else if (state == tool::kText) {
        // Leaves before markRecorded, so the change is still pending when the text makes its own
        // record.
        return;  // text keeps its own record
    } else if (isAreaEraser(state)) {
        record = MementoState::AreaErased;
    } else if (focusObjectState == FocusObjectState::Rotate) {
        record = MementoState::Rotated;
    }
    requestRecordMementoState(record, model);
    if (record == MementoState::Rotated) model->lastCurrentAngle = model->currentAngle;
    // What was just recorded is the new starting point: a later click that
    // changes nothing must not record the same change again.
    markRecorded(*model);
}

std::string ScreenWindowViewModel::alertMsgWhenInsertingGraph() const {
    const char* shape = nullptr;
    switch (PreferenceController::insertObjectType()) {
        case 3:
            shape = "MLS_45or90Line";
            break;
        case 4:
            shape = "MLS_Square";
            break;
        case 5:
            shape = "MLS_SquareCircle";
            break;
        case 6:
        case 7:
            shape = "MLS_45or90Arrow";
            break;
        default:
            break;
    }
    const std::string prefix = localized("MLS_PressShiftAndThenDraw");
    // Types outside 3 to 7 have no hint of their own and contribute an empty string.
    const std::string text = shape ? localized(shape) : std::string();
    const int language = int(VXSystemInfoController::language());
    // Traditional Chinese and language 8 join the two parts directly; all other languages get a
    // space between them.
    if (language == VXSystemLanguageTraditionalChinese || language == 8) return prefix + text;
    return prefix + " " + text;
}

}  // namespace sx
