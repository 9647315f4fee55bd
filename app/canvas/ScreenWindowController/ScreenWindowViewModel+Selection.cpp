// The cursor tool: which object a press takes, moving, resizing by a corner
// or an end, moving one side, reshaping a shape being drawn, rotating,
// deleting, and what the pointer shows while it hovers.

#include <QCursor>

#include <cmath>
#include <numbers>

#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/SXToolController+Cursor.h"
#include "app/canvas/SXToolController+Geometry.h"
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "platform/MainLoop.h"

namespace sx {

namespace {

using Geometry = SXToolControllerGeometry;

// A press settles which layer is selected, what kind of drag follows and, for a handle, its index,
// in selectedShapeLayerIndex, focusObjectState and hitPointShapeLayerIndex. Drags dispatch on that
// state, so they depend on the press having run first. Each step is the pointer's distance from
// lastValidMouseMovingPoint, which must already hold the previous pointer place. The transforms
// change the model's points or angle first, then hand the shared DrawCommandController a command
// built from the layer. Hovering borrows the same hit test, which writes the selection, and so has
// to put the selection back.
constexpr double kQuarterTurn = std::numbers::pi / 4;  // the Shift rotation step
constexpr double kFullTurn = 2 * std::numbers::pi;
// Pictures, note ink and text keep at least this size when a corner is
// dragged inwards.
constexpr double kMinimumKeptSide = 100;

// These types are held by their ends: they are hit along the line rather than inside an area, a
// corner drag moves just the grabbed end, and Shift snaps their direction while they are drawn.
bool isLineLike(DrawingObjectType type) {
    return type == DrawingObjectType::Line || type == DrawingObjectType::Arrow ||
           type == DrawingObjectType::DoubleArrow;
}

// Decides two things in updateFocusShapeLayerSizeForDx: whether the drag step is bent to the box's
// proportions, and whether a step that shrinks the box to kMinimumKeptSide or less is refused.
bool keepsRatio(DrawingObjectType type) {
    return type == DrawingObjectType::Text || type == DrawingObjectType::Image ||
           type == DrawingObjectType::NoteInk;
}

// A null layer and a layer without a model both give None, so callers can compare the result
// without checking either first.
DrawingObjectType kindOf(const std::shared_ptr<SXCommonShapeLayer>& layer) {
    return layer && layer->drawingModel() ? layer->drawingModel()->drawingObjectType
                                          : DrawingObjectType::None;
}

// Whether a content-layer point lies inside a handle.
bool handleHolds(const SXPointShapeLayer& handle, const Layer* content, Point p) {
    // The handle's path is in the handle's own coordinates while the model's points are in the
    // content layer's, so the point is converted before the test.
    return handle.path().contains(handle.convertPointFrom(p, content), WindingRule::EvenOdd);
}

// A button takes clicks only while it shows.
bool shows(const std::shared_ptr<ShapeLayer>& button) {
    return button && !button->isHidden();
}

// Which of the object's buttons is under the point: only those on show.
FocusObjectState buttonUnder(SXCommonShapeLayer& layer, Point p) {
    // The order of these tests is the priority: where two buttons overlap, the earlier one wins. A
    // hidden button is passed over before its hit test runs, so a press there can still reach a
    // handle or the object itself.
    if (shows(layer.rotateButtonLayer()) && layer.hitRotateShapeLayerWithTouchPoint(p)) {
        return FocusObjectState::Rotate;
    }
    if (shows(layer.moreButtonLayer()) && layer.hitMoreShapeLayerWithTouchPoint(p)) {
        return FocusObjectState::MoreMenu;
    }
    // Only note ink has these three further buttons; for other layers the cast gives null and the
    // answer is None.
    if (auto* noteInk = dynamic_cast<SXImageInkShapeLayer*>(&layer)) {
        if (shows(noteInk->toHandwritingButtonLayer()) &&
            noteInk->hitToHandwritingShapeLayerWithTouchPoint(p)) {
            return FocusObjectState::ToHandwriting;
        }
        if (shows(noteInk->penSizeButtonLayer()) &&
            noteInk->hitToPenSizeShapeLayerWithTouchPoint(p)) {
            return FocusObjectState::PenSize;
        }
        if (shows(noteInk->penColorButtonLayer()) &&
            noteInk->hitToPenColorShapeLayerWithTouchPoint(p)) {
            return FocusObjectState::PenColor;
        }
    }
    return FocusObjectState::None;
}

}  // namespace

// ---------------------------------------------------------------- hit test

ScreenWindowViewModel::LayerPtr ScreenWindowViewModel::hitSelectedShapeLayerForTouchPoint(
    Point point) {
    // The search writes its result into selectedShapeLayerIndex as well as returning the layer, so
    // the old index is kept for the fallback below. A caller that only wants to look must save and
    // restore the index itself, as onMouseMoveForPoint does.
    const int64_t remembered = selectedShapeLayerIndex;
    selectedShapeLayerIndex = -1;
    // Walks from the last layer, which lies on top, down to the first, so the uppermost of
    // overlapping objects is found. The decrement sits in the condition because the index is
    // unsigned: with three layers it visits 2, 1, 0 and stops, and an empty list is never entered.
    for (size_t i = commonShapeLayers.size(); i-- > 0;) {
        const LayerPtr& layer = commonShapeLayers[i];
        const auto& model = layer->drawingModel();
        if (!model) continue;
        const DrawingObjectType type = model->drawingObjectType;
        bool hit = false;
        if (type == DrawingObjectType::Handwriting) {
            // Handwriting is skipped rather than hit, so an object beneath the ink can still be
            // picked through it.
            continue;
        } else if (isLineLike(type)) {
            hit = ScreenWindowDrawingModel::lineIndexForPoints(model->edgePoints, point) !=
                  kNotFoundIndex;
        } else if (Geometry::imageObjectForDrawingObjectType(type)) {
            // Picture types are hit anywhere in their covering frame; the shapes below need the
            // point inside their own path, tested in the layer's coordinates.
            hit = model->coverFrameBetweenPoins().contains(point);
        } else if (layer->ownBezierPath()) {
            hit = layer->ownBezierPath()->contains(layer->pointFromContentLayer(point),
                                                   WindingRule::EvenOdd);
        }
        if (hit) {
            selectedShapeLayerIndex = int64_t(i);
            return layer;
        }
    }
    // A press inside the box of the object already selected keeps it.
    if (remembered >= 0 && size_t(remembered) < commonShapeLayers.size()) {
        const auto& model = commonShapeLayers[size_t(remembered)]->drawingModel();
        if (model && model->coverFrameBetweenPoins().contains(point)) {
            selectedShapeLayerIndex = remembered;
        }
    }
    return focusedShapeLayer();
}

SXCommonShapeLayer::PointShapeLayerPtr ScreenWindowViewModel::focusPointShapeLayerForTouchPoint(
    Point point) const {
    LayerPtr focused = focusedShapeLayer();
    return focused ? focused->pointShapeLayerHitEdgeNodesForTouchPoint(point) : nullptr;
}

// ---------------------------------------------------------------- press and drag

void ScreenWindowViewModel::onCursorForMouseDownPoint(Point point) {
    focusObjectState = FocusObjectState::None;
    LayerPtr before = focusedShapeLayer();
    // Buttons are tried before handles and bodies, because a button may lie outside the object,
    // where the hit test would choose something else or nothing. A hit here also leaves the object
    // selected.
    if (before) focusObjectState = buttonUnder(*before, point);
    if (focusObjectState == FocusObjectState::None) {
        if (before) before->unSelected();
        // A press on a handle of the current object keeps the index, so an object lying above it
        // cannot take over the resize. Only a press that misses the handles clears the selection
        // and searches again.
        if (!before || !before->pointShapeLayerHitEdgeNodesForTouchPoint(point)) {
            selectedShapeLayerIndex = -1;
            hitSelectedShapeLayerForTouchPoint(point);
        }
    }
    LayerPtr focused = focusedShapeLayer();
    if (!focused || kindOf(focused) == DrawingObjectType::Handwriting) {
        selectedShapeLayerIndex = -1;
        focusObjectState = FocusObjectState::None;
        return;
    }
    auto model = focused->drawingModel();
    // Recorded before the switch, while the outline is still as it was when the button went down;
    // the drags that follow alter the points step by step.
    model->recordCurEdgePoints();

    switch (focusObjectState) {
        case FocusObjectState::Rotate:
            focused->selected();
            // Rotation drags add to this running angle, so it has to start from the angle the
            // object already has.
            freeRotationAngle_ = model->currentAngle;
            break;
        case FocusObjectState::MoreMenu:
            if (focused->moreButtonLayer()) {
                showMoreMenuForDrawObjectType(
                    model->drawingObjectType,
                    focused->pointToContentLayer(focused->moreButtonLayer()->position()));
            }
            break;
        case FocusObjectState::ToHandwriting:
        case FocusObjectState::PenSize:
        case FocusObjectState::PenColor:
            break;  // note ink's own controls, after the press (+Menus)
        default: {
            auto handle = focused->pointShapeLayerHitEdgeNodesForTouchPoint(point);
            // Without a handle the index becomes -1, which movingFocusShapeLayerEdgeForDx takes as
            // a reason to do nothing, so an index from an earlier press cannot be used for a side.
            hitPointShapeLayerIndex =
                handle ? int64_t(focused->indexHitEdgePointFoPointShapeLayer(handle)) : -1;
            if (!handle) {
                focused->selected();
                focusObjectState = FocusObjectState::Move;
            } else if (handle->type() == SXPointShapeLayer::kCornerType) {
                focused->selected();
                focusObjectState = FocusObjectState::Resize;
                focused->focusEdgeWithPointShapeLayer(handle);
            } else if (handle->type() == SXPointShapeLayer::kEdgeType) {
                focused->selected();
                focusObjectState = FocusObjectState::Edge;
                focused->focusEdgeWithPointShapeLayer(handle);
            } else {
                // The state stays None for any other handle type, so the drags after this press
                // are ignored.
                hidePensizeSliderAndPenColorMenu();
            }
            break;
        }
    }
}

void ScreenWindowViewModel::onCursorForMouseDragPoint(Point point) {
    if (focusObjectState == FocusObjectState::None) return;
    const double dx = point.x - lastValidMouseMovingPoint.x;
    const double dy = point.y - lastValidMouseMovingPoint.y;
    switch (focusObjectState) {
        case FocusObjectState::Rotate:
            rotateFocusShaperWithTouchPoint(point);
            break;
        case FocusObjectState::Move:
            updateFocusShapeLayerPositionForDx(dx, dy);
            break;
        case FocusObjectState::Edge:
            movingFocusShapeLayerEdgeForDx(dx, dy);
            break;
        default:
            updateFocusShapeLayerSizeForDx(dx, dy);
            break;
    }
    // Updated last because rotateFocusShaperWithTouchPoint still needs the previous pointer place
    // to work out its step.
    lastValidMouseMovingPoint = point;
}

// ---------------------------------------------------------------- transforms

void ScreenWindowViewModel::updateFocusShapeLayerPositionForDx(double dx, double dy) {
    LayerPtr focused = focusedShapeLayer();
    if (!focused) return;
    focused->drawingModel()->updateEdgePointsForDx(dx, dy);
    DrawCommandController::sharedCommadController().saveAndRunCommand(
        LayerUpdateFrameCommand::commadForCommonShapeLayer(focused));
}

// Resizes by one corner. The handle from the press is matched to whichever model point lies inside
// it now; if none does, the object is redrawn unchanged. Rectangular types move the two sides that
// meet at the corner, line types move the one end.
void ScreenWindowViewModel::updateFocusShapeLayerSizeForDx(double dx, double dy) {
    LayerPtr focused = focusedShapeLayer();
    if (!focused) return;
    auto& model = *focused->drawingModel();
    auto handle = focused->pointShapeLayerAtIndex(uint64_t(hitPointShapeLayerIndex));
    const auto content = contentLayer();
    uint64_t corner = kNotFoundIndex;
    if (handle) {
        for (size_t i = 0; i < model.edgePoints.size(); ++i) {
            if (handleHolds(*handle, content.get(), model.edgePoints[i])) {
                corner = i;
                break;
            }
        }
    }
    auto redraw = [&] {
        DrawCommandController::sharedCommadController().saveAndRunCommand(
            LayerUpdateFrameCommand::commadForCommonShapeLayer(focused, [focused] {
                if (focused->drawingModel()->drawingObjectType == DrawingObjectType::Text) {
                    focused->updateFontSizeByFrame();
                }
            }));
    };
    if (corner == kNotFoundIndex) {
        redraw();
        return;
    }
    if (Geometry::hasRectangleForDrawingObjectType(model.drawingObjectType)) {
        const std::vector<Point> before = model.edgePoints;
        const Rect frame = model.coverFrameBetweenPoins();
        Point step{dx, dy};
        // Text, pictures and note ink share one ratio rule: the larger part
        // of the step drives and the other follows the box's proportions.
        if (keepsRatio(model.drawingObjectType)) {
            SXToolControllerBoardUnits::scaleRatioForDx(step.x, step.y, frame.width(),
                                                        frame.height(), corner);
        }
        const uint64_t sides = model.edgePoints.size();
        // Side i runs from point i to point i + 1, so corner i joins sides i and i - 1. Corner 0
        // wraps to the last side, which is 3 for four points; plain subtraction would underflow
        // the unsigned index.
        const uint64_t previous = corner == 0 ? sides - 1 : corner - 1;
        model.movingEdgeFromLineIndex(corner, mouseDownPoint, step.x, step.y);
        model.movingEdgeFromLineIndex(previous, mouseDownPoint, step.x, step.y);
        if (keepsRatio(model.drawingObjectType)) {
            const Rect after = model.coverFrameBetweenPoins();
            // Only shrinking is refused. From 120 wide, a step to 95 is undone, and so is one to
            // exactly 100, but a box already 60 wide may grow to 80. A refused step restores the
            // points and returns without a command.
            const bool tooNarrow =
                after.width() < frame.width() && after.width() <= kMinimumKeptSide;
            const bool tooLow =
                after.height() < frame.height() && after.height() <= kMinimumKeptSide;
            if (tooNarrow || tooLow) {
                model.edgePoints = before;
                return;
            }
        }
    } else if (isLineLike(model.drawingObjectType)) {
        model.updateEdgePointsForIndex(corner, dx, dy);
    }
    redraw();
}

// Moves the side whose midpoint lies inside the grabbed handle. The text editor calls this too,
// after setting hitPointShapeLayerIndex to the bottom handle, to make room for typed text.
void ScreenWindowViewModel::movingFocusShapeLayerEdgeForDx(double dx, double dy) {
    LayerPtr focused = focusedShapeLayer();
    if (!focused || hitPointShapeLayerIndex < 0) return;
    auto handle = focused->pointShapeLayerAtIndex(uint64_t(hitPointShapeLayerIndex));
    if (!handle) return;
    auto& model = *focused->drawingModel();
    const auto content = contentLayer();
    const size_t n = model.edgePoints.size();
    for (size_t i = 0; i < n; ++i) {
        const Point a = model.edgePoints[i];
        // The remainder closes the outline: with four points, side 3 runs from point 3 back to
        // point 0.
        const Point b = model.edgePoints[(i + 1) % n];
        if (!handleHolds(*handle, content.get(), {(a.x + b.x) / 2, (a.y + b.y) / 2})) continue;
        const std::vector<Point> before = model.edgePoints;
        model.movingEdgeFromLineIndex(i, mouseDownPoint, dx, dy);
        if (model.drawingObjectType == DrawingObjectType::Text) {
            const Rect now = model.coverFrameBetweenPoins();
            const Rect made = model.coverFrameBetweenInitPoins();
            // Text is limited by area, not by side. A box made 200 by 100 covers 20000, so 200 by
            // 90, at 18000, is put back, while 300 by 80, at 24000, is allowed.
            if (now.width() * now.height() < made.width() * made.height())
                model.edgePoints = before;
        }
        break;
    }
    DrawCommandController::sharedCommadController().saveAndRunCommand(
        LayerUpdateFrameCommand::commadForCommonShapeLayer(focused));
}

// Rebuilds the whole outline from mouseDownPoint to lastValidMouseMovingPoint and ignores its two
// arguments, so a caller must set both points first, as the text tool does.
void ScreenWindowViewModel::updateFocusShapeLayerFrameForDx(double, double) {
    LayerPtr focused = focusedShapeLayer();
    if (!focused) return;
    auto& model = *focused->drawingModel();
    if (isLineLike(model.drawingObjectType)) {
        // Read before the outline is replaced below; the press point stands in when the index is
        // out of range.
        const Point grabbed = model.touchPointIndex < model.edgePoints.size()
                                  ? model.edgePoints[model.touchPointIndex]
                                  : mouseDownPoint;
        Point end = lastValidMouseMovingPoint;
        if (pressShiftKey) {
            // The line points the nearest multiple of 45 degrees to the
            // pointer's direction, as long as the pointer is far.
            const double vx = end.x - mouseDownPoint.x, vy = end.y - mouseDownPoint.y;
            // The pointer's distance is kept and only the direction snaps. An offset of (100, 30)
            // is about 16.7 degrees and 104.4 long, so the end lands at (104.4, 0). Only the local
            // end changes, not the stored pointer place.
            const double length = std::hypot(vx, vy);
            const double angle = std::round(std::atan2(vy, vx) / kQuarterTurn) * kQuarterTurn;
            end = {mouseDownPoint.x + length * std::cos(angle),
                   mouseDownPoint.y + length * std::sin(angle)};
        }
        model.updateEdgePointsFromFirstPoint(mouseDownPoint, end);
        model.findAndSaveFirstDownPoint(grabbed);
    } else {
        model.updateRectEdgePointsFromFirstPoint(mouseDownPoint, lastValidMouseMovingPoint,
                                                 pressShiftKey);
        model.findAndSaveFirstDownPoint(mouseDownPoint);
    }
    DrawCommandController::sharedCommadController().saveAndRunCommand(
        LayerUpdateFrameCommand::commadForCommonShapeLayer(focused));
}

void ScreenWindowViewModel::rotateFocusShaperWithTouchPoint(Point point) {
    LayerPtr focused = focusedShapeLayer();
    if (!focused) return;
    const Point centre = focused->position();
    double step =
        std::atan2(point.y - centre.y, point.x - centre.x) -
        std::atan2(lastValidMouseMovingPoint.y - centre.y, lastValidMouseMovingPoint.x - centre.x);
    if (std::isnan(step)) step = 0;
    // The object follows the pointer; with Shift it shows the nearest
    // multiple of 45 degrees to where the pointer would have turned it.
    freeRotationAngle_ += step;
    double target = freeRotationAngle_;
    if (pressShiftKey) target = std::round(target / kQuarterTurn) * kQuarterTurn;
    rotateFocusShaperWithAngle(target - focused->drawingModel()->currentAngle);
}

void ScreenWindowViewModel::rotateFocusShaperWithAngle(double angle) {
    LayerPtr focused = focusedShapeLayer();
    if (!focused) return;
    // The pointer angle jumps where atan2 wraps: going from 179 to -179 degrees gives a step of
    // -358, which turns the object to the same place as +2. Whole turns reduce to zero here.
    angle = std::fmod(angle, kFullTurn);
    // Avoids saving a command for no turn, which is common with Shift held while the pointer stays
    // near the same multiple.
    if (std::fabs(angle) < 1e-9) return;
    // The command receives only the layer, so the angle to turn by has to be in the model before
    // it is built.
    focused->drawingModel()->thisAngle = angle;
    DrawCommandController::sharedCommadController().saveAndRunCommand(
        RotateCommand::commadForCommonShapeLayer(focused));
}

// ---------------------------------------------------------------- delete

void ScreenWindowViewModel::deleteSelectedObject() {
    LayerPtr focused = focusedShapeLayer();
    if (!focused || kindOf(focused) == DrawingObjectType::BoardImage) return;
    DrawCommandController::sharedCommadController().saveAndRunCommand(
        RemoveLayerCommand::commadForCommonShapeLayer(focused, [this, focused] {
            // The removal is recorded while the layer is still in the list; the list is then
            // closed up and the selection cleared, so removeObjectSuccess_ finds both already
            // settled.
            requestRecordMementoState(MementoState::Removed, focused->drawingModel());
            std::erase(commonShapeLayers, focused);
            renumberLayers();
            selectedShapeLayerIndex = -1;
            if (removeObjectSuccess_) removeObjectSuccess_();
        }));
}

void ScreenWindowViewModel::unSelectFocusedLayers() {
    // Only the layer's selected look is dropped; selectedShapeLayerIndex is untouched, so the
    // object remains the focused one.
    if (LayerPtr focused = focusedShapeLayer()) focused->unSelected();
}

// Keeps each model's curLayerIndex equal to its layer's place in the list, so it must follow an
// erase: with layer 1 of four gone, the former 2 and 3 become 1 and 2.
void ScreenWindowViewModel::renumberLayers() {
    for (size_t i = 0; i < commonShapeLayers.size(); ++i) {
        if (const auto& model = commonShapeLayers[i]->drawingModel()) model->curLayerIndex = i;
    }
}

// ---------------------------------------------------------------- hover

void ScreenWindowViewModel::onMouseMoveForPoint(Point point) {
    if (PreferenceController::toolState() != tool::kCursor) return;
    // Hidden on each move, before any return below, so a tooltip disappears once the pointer
    // leaves its button.
    hideTooltip();
    if (LayerPtr focused = focusedShapeLayer()) {
        switch (buttonUnder(*focused, point)) {
            case FocusObjectState::MoreMenu:
                showTooltipWithText(localized("MLS_More"), point);
                return;
            case FocusObjectState::Rotate:
                setHoverCursor(HoverCursor::PointingHand);
                return;
            case FocusObjectState::ToHandwriting:
                showTooltipWithText(localized("MLS_ConvertToHandwriting"), point);
                return;
            case FocusObjectState::PenSize:
                showTooltipWithText(localized("MLS_PenSize"), point);
                return;
            case FocusObjectState::PenColor:
                showTooltipWithText(localized("MLS_PenColor"), point);
                return;
            default:
                break;
        }
        if (focused->pointShapeLayerHitEdgeNodesForTouchPoint(point)) {
            showHitScaleCursor();
            return;
        }
    }
    const int64_t before = selectedShapeLayerIndex;
    LayerPtr hit = hitSelectedShapeLayerForTouchPoint(point);
    // Compared before the index is restored on the next line, since the hit test has just
    // overwritten it. Text that is not yet selected shows the arrow, and the open hand only once
    // it is.
    const bool hitIsSelected = hit && selectedShapeLayerIndex == before;
    selectedShapeLayerIndex = before;
    const DrawingObjectType type = kindOf(hit);
    if (!hit || type == DrawingObjectType::Handwriting ||
        (type == DrawingObjectType::Text && !hitIsSelected)) {
        setHoverCursor(HoverCursor::Arrow);
    } else {
        setHoverCursor(HoverCursor::OpenHand);
    }
}

void ScreenWindowViewModel::showHitScaleCursor() {
    setHoverCursor(HoverCursor::Resize);
}

void ScreenWindowViewModel::setHoverCursor(HoverCursor cursor) {
    hoverCursor_ = cursor;
    // Set on a later turn, after the event that asked for it is done.
    std::weak_ptr<bool> alive = alive_;
    QPointer<QWidget> view = superContentView_;
    runLater([alive, view, cursor] {
        // By the time this runs the view model or the view may be gone. The weak pointer tells of
        // the first and the QPointer turns null for the second, and either one ends the call.
        if (alive.expired() || !view) return;
        switch (cursor) {
            case HoverCursor::Arrow:
                view->setCursor(Qt::ArrowCursor);
                break;
            case HoverCursor::OpenHand:
                view->setCursor(Qt::OpenHandCursor);
                break;
            case HoverCursor::PointingHand:
                view->setCursor(Qt::PointingHandCursor);
                break;
            case HoverCursor::Resize:
                view->setCursor(hitScaleCursor());
                break;
            case HoverCursor::Tool:
                // Nothing is applied for this value, so the view keeps the cursor it has.
                break;
        }
    });
}

}  // namespace sx
