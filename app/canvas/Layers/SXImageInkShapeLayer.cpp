/*
 * Puts a note's rendered image on a board together with the controls for its pen colour and width.
 * The factory stores the model first, builds the buttons from it, then sets the image, frame,
 * outline and handles. Layout hangs on the more button: it is pulled onto the board, then the
 * other buttons are chained to its left. Hit tests convert content-layer points to this layer's
 * coordinates, where the button frames live, and restyle the button as a side effect. The swatch
 * and the dot are snapshots of the model's pen, refreshed by updatePenColorImage and
 * updatePenSizeImage.
 */
#include "app/canvas/Layers/SXImageInkShapeLayer.h"

#include "app/canvas/Layers/BezierPath+Additions.h"
#include "app/canvas/Layers/SXRectangleShapeLayer.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {
namespace {

// Compared with the board type in makeButtons: this value gives white rims, any other value black
// ones.
constexpr uint64_t kBlackboard = 3;
constexpr double kRoundButtonLineWidth = 2;
constexpr double kSwatchBorderWidth = 0.5;
// How far the dot and its rim exceed the pen width.
constexpr double kDotGrowth = 5;
// One more than kDotGrowth, so half a point of rim shows all round the dot: a pen of 4 gives a dot
// of 9 on a rim disc of 10.
constexpr double kRimGrowth = 6;
// The row reaches this many more-button widths left of the more button.
constexpr double kRowWidths = 4.5;

// Size in points, not pixels: an image of 60 by 60 pixels with a device pixel ratio of 2 gives 30
// by 30.
Size pointSize(const QImage& image) {
    const QSizeF s = image.deviceIndependentSize();
    return {s.width(), s.height()};
}

// The bounds must be those of the layer's parent, since the position is set in the parent's
// coordinates.
void centerIn(Layer& layer, const Rect& bounds) {
    layer.moveToPoint({bounds.midX(), bounds.midY()});
}

}  // namespace

std::shared_ptr<SXImageInkShapeLayer> SXImageInkShapeLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    auto layer = std::make_shared<SXImageInkShapeLayer>();
    // Must precede makeButtons, which reads the pen colour and width from the model; without one
    // the swatch stays empty and the dot gets no path.
    layer->setDrawingModel(model);
    layer->makeButtons();
    if (model) layer->setContents(model->contentImage);
    layer->updateFrame(model ? model->coverFrameBetweenPoins() : Rect());
    layer->setOwnBezierPath(model ? layer->polygonsBezierPathForPoints(model->edgePoints)
                                  : std::nullopt);
    layer->setFillColor(Qt::transparent);
    // Handles are created before they are placed, because updatePointEdgeLayers moves existing
    // handles and makes none.
    layer->setupPointEdgeLayers();
    layer->updatePointEdgeLayers();
    return layer;
}

std::optional<BezierPath> SXImageInkShapeLayer::polygonsBezierPathForPoints(
    const std::vector<Point>& points) const {
    return SXRectangleShapeLayer::polygonPath(*this, points);
}

SXCommonShapeLayer::ShapeLayerPtr SXImageInkShapeLayer::makeRoundButton() const {
    const Rect more = moreButtonLayer() ? moreButtonLayer()->frame() : Rect();
    auto button = std::make_shared<ShapeLayer>();
    // Provisional: updateChildrenLayerFrame lines the row up.
    button->setFrame(Rect(-more.width(), 0, more.width(), more.height()));
    // The circle is drawn in the button's own bounds, so the frame has to be set first.
    button->updatePath(bezierPathWithOvalInRect(button->bounds()));
    button->setLineWidth(kRoundButtonLineWidth);
    button->setStrokeColor(colorWithHex(kButtonOutlineColor));
    button->setFillColor(Qt::transparent);
    return button;
}

void SXImageInkShapeLayer::makeButtons() {
    // Fixed when the layer is made, so a note keeps its look on another board.
    const QColor rim =
        PreferenceController::boardType() == kBlackboard ? QColor(Qt::white) : QColor(Qt::black);
    const Rect more = moreButtonLayer() ? moreButtonLayer()->frame() : Rect();

    toHandwritingButtonLayer_ = std::make_shared<ShapeLayer>();
    const QImage image = imageWithName(std::string(kToHandwritingImageName) + kNormalState);
    toHandwritingButtonLayer_->setContents(image);
    toHandwritingButtonLayer_->setFillColor(Qt::transparent);
    const Size imageSize = pointSize(image);
    // The frame comes from the normal-state image and is not resized when a state change swaps the
    // contents.
    toHandwritingButtonLayer_->setFrame(
        Rect(more.minX() - imageSize.width, more.minY(), imageSize.width, imageSize.height));
    addSublayer(toHandwritingButtonLayer_);

    penColorButtonLayer_ = makeRoundButton();
    colorImageLayer_ = std::make_shared<Layer>();
    colorImageLayer_->setContents(penColorImage());
    colorImageLayer_->setFrame(Rect(0, 0, kSwatchSide, kSwatchSide));
    centerIn(*colorImageLayer_, penColorButtonLayer_->bounds());
    colorImageLayer_->setBorderColor(rim);
    colorImageLayer_->setBorderWidth(kSwatchBorderWidth);
    penColorButtonLayer_->addSublayer(colorImageLayer_);
    addSublayer(penColorButtonLayer_);

    penSizeButtonLayer_ = makeRoundButton();
    addSublayer(penSizeButtonLayer_);
    // The rim is a filled disc added before the dot, so the dot covers its middle and leaves a
    // thin ring.
    sizeImageBorderLayer_ = std::make_shared<ShapeLayer>();
    sizeImageBorderLayer_->setFillColor(rim);
    centerIn(*sizeImageBorderLayer_, penSizeButtonLayer_->bounds());
    penSizeButtonLayer_->addSublayer(sizeImageBorderLayer_);
    sizeImageLayer_ = std::make_shared<ShapeLayer>();
    sizeImageLayer_->setFillColor(Qt::transparent);
    centerIn(*sizeImageLayer_, penSizeButtonLayer_->bounds());
    penSizeButtonLayer_->addSublayer(sizeImageLayer_);
    // Runs once both discs exist, since it skips a missing one; it gives them their size and path,
    // and the dot its colour.
    updatePenSizeImage();
    // Again, so that the colour button lies above the width button.
    addSublayer(penColorButtonLayer_);
}

// ---- Selection -----------------------------------------------------------------

void SXImageInkShapeLayer::setExtraButtonsHidden(bool hidden) {
    for (const ShapeLayerPtr& button :
         {toHandwritingButtonLayer_, penColorButtonLayer_, penSizeButtonLayer_})
        if (button) button->setHidden(hidden);
}

void SXImageInkShapeLayer::selected() {
    SXCommonShapeLayer::selected();
    // Comes after the base call, so that whatever the base does to the rotate button, it ends up
    // hidden.
    if (rotateButtonLayer()) rotateButtonLayer()->setHidden(true);
    setExtraButtonsHidden(false);
    updateSelectedRectLayer();
}

void SXImageInkShapeLayer::unSelected() {
    SXCommonShapeLayer::unSelected();
    setExtraButtonsHidden(true);
    hideSelectedRectLayer();
}

void SXImageInkShapeLayer::updateSelectedRectLayer() {
    SXCommonShapeLayer::updateSelectedRectLayer();
    // The base may leave no rectangle, and then there is nothing to restyle.
    if (!selectedRectLayer()) return;
    selectedRectLayer()->setStrokeColor(colorWithHex(kHandleColor));
    selectedRectLayer()->setLineWidth(1);
}

// ---- Button row ----------------------------------------------------------------

void SXImageInkShapeLayer::updateChildrenLayerFrame() {
    // The order matters: the base places the buttons it owns, the more button is then corrected,
    // and the row is lined up last because it is measured from the more button's final frame.
    SXCommonShapeLayer::updateChildrenLayerFrame();
    keepMoreButtonOnBoard();
    lineUpButtonsLeftOfMore();
    if (rotateButtonLayer()) rotateButtonLayer()->setHidden(true);
    updateSelectedRectLayer();
}

void SXImageInkShapeLayer::keepMoreButtonOnBoard() {
    const ShapeLayerPtr& more = moreButtonLayer();
    const LayerPtr content = superlayer();
    // Without a superlayer there is no board to measure against, so the more button stays where
    // the base put it.
    if (!more || !content) return;
    // The board is the content layer's own area: that is the space the
    // button's corners are converted into.
    const Rect board = content->bounds();
    Rect m = more->frame();
    const double mw = m.width(), mh = m.height();

    // Above the board: below the object's bottom edge instead, or inside it
    // near the bottom when that would leave the board too.
    if (pointToContentLayer({m.minX(), m.maxY()}).y > board.maxY()) {
        // Here y grows upwards from the object's bottom edge. With a height of 40 the button spans
        // -50 to -10, a gap of 10 below the object; the fallback spans 10 to 50, inside it.
        more->updateFrame(Rect(m.minX(), -1.25 * mh, mw, mh));
        m = more->frame();
        if (pointToContentLayer({m.minX(), m.minY()}).y < board.minY())
            more->updateFrame(Rect(m.minX(), 0.25 * mh, mw, mh));
    }

    // Read again because the fallback above moves the button without refreshing this copy.
    m = more->frame();
    const Point rightEnd = pointToContentLayer({m.maxX(), m.minY()});
    if (rightEnd.x > board.maxX()) {
        // Flush with the board's right edge.
        more->updateFrame(Rect(pointFromContentLayer({board.maxX() - mw, rightEnd.y}), {mw, mh}));
        // The right edge takes precedence: after this shift the left end of the row is not tested.
        return;
    }
    // Tests the row's future left end, as the other buttons are not lined up yet. With a width of
    // 40 the row reaches 180 further left, so a more button at board x 100 would start the row at
    // -80 and is moved to 180.
    const Point leftEnd = pointToContentLayer({m.minX() - kRowWidths * mw, m.minY()});
    if (leftEnd.x < board.minX()) {
        // The whole row starts at the board's left edge.
        Point origin = pointFromContentLayer({board.minX(), leftEnd.y});
        origin.x += kRowWidths * mw;
        more->updateFrame(Rect(origin, {mw, mh}));
    }
}

void SXImageInkShapeLayer::lineUpButtonsLeftOfMore() {
    auto leftOf = [](const ShapeLayerPtr& button, const ShapeLayerPtr& neighbour) {
        if (!button || !neighbour) return;
        const Rect r = neighbour->frame();
        // moveToPoint sets the centre, so the gap is half the button's width. With all buttons 40
        // wide and the more button starting at 400, the centres fall at 360, 300 and 240; the last
        // left edge is 220, which is 180 or 4.5 widths away, matching kRowWidths.
        button->moveToPoint({r.minX() - button->frame().width(), r.midY()});
    };
    // Each button is measured from the one placed just before it, so these calls cannot be
    // reordered.
    leftOf(toHandwritingButtonLayer_, moreButtonLayer());
    leftOf(penColorButtonLayer_, toHandwritingButtonLayer_);
    leftOf(penSizeButtonLayer_, penColorButtonLayer_);
}

// ---- Handles -------------------------------------------------------------------

void SXImageInkShapeLayer::setupPointEdgeLayers() {
    if (!drawingModel()) return;
    const QColor fill = colorWithHex(kHandleColor);
    // Handles are appended without clearing earlier ones, so a second call would add another set.
    for (size_t i = 0; i < drawingModel()->edgePoints.size(); ++i) {
        auto handle = std::make_shared<SXPointShapeLayer>();
        handle->setFillColor(fill);
        appendEdgeShapeLayer(std::move(handle));
    }
}

void SXImageInkShapeLayer::updatePointEdgeLayers() {
    const std::vector<Point> points = edgePointsInLayer();
    const auto& handles = edgeShapeLayers();
    // Handle i belongs to edge point i; the loop stops at the shorter list, so surplus points or
    // handles are left alone.
    for (size_t i = 0; i < points.size() && i < handles.size(); ++i) {
        handles[i]->placeOnPoint(points[i]);
        handles[i]->setType(SXPointShapeLayer::kCornerType);
        handles[i]->setSquarePath();
    }
}

// ---- Hit tests and states ------------------------------------------------------

bool SXImageInkShapeLayer::hitRotateShapeLayerWithTouchPoint(Point) {
    return false;
}

bool SXImageInkShapeLayer::hitButton(const ShapeLayerPtr& button, Point point) const {
    // A button that was never made counts as a miss.
    return button && button->frame().contains(pointFromContentLayer(point));
}

bool SXImageInkShapeLayer::hitToHandwritingShapeLayerWithTouchPoint(Point point) {
    const bool hit = hitButton(toHandwritingButtonLayer_, point);
    // A miss also restores the normal image, so testing a later touch elsewhere clears an earlier
    // highlight; the colour and width tests work the same way.
    setToHandwritingShapeLayerState(hit ? kSelectedState : kNormalState);
    return hit;
}

bool SXImageInkShapeLayer::hitToPenColorShapeLayerWithTouchPoint(Point point) {
    const bool hit = hitButton(penColorButtonLayer_, point);
    setPenColorShapeLayerState(hit ? kSelectedState : kNormalState);
    return hit;
}

bool SXImageInkShapeLayer::hitToPenSizeShapeLayerWithTouchPoint(Point point) {
    const bool hit = hitButton(penSizeButtonLayer_, point);
    setPenSizeShapeLayerState(hit ? kSelectedState : kNormalState);
    return hit;
}

void SXImageInkShapeLayer::setToHandwritingShapeLayerState(std::string_view state) {
    if (toHandwritingButtonLayer_)
        toHandwritingButtonLayer_->setContents(
            imageWithName(kToHandwritingImageName + std::string(state)));
}

void SXImageInkShapeLayer::setPenColorShapeLayerState(std::string_view state) {
    if (penColorButtonLayer_)
        penColorButtonLayer_->setFillColor(
            state == kNormalState ? QColor(Qt::transparent) : colorWithHex(kButtonSelectedFill));
}

void SXImageInkShapeLayer::setPenSizeShapeLayerState(std::string_view state) {
    if (penSizeButtonLayer_)
        penSizeButtonLayer_->setFillColor(
            state == kNormalState ? QColor(Qt::transparent) : colorWithHex(kButtonSelectedFill));
}

// ---- Swatch and dot ------------------------------------------------------------

QImage SXImageInkShapeLayer::penColorImage() const {
    if (!drawingModel()) return {};
    const auto color =
        SXToolController::sharedInstance().colorForPenColor(drawingModel()->penColor);
    // A pen colour the tool controller cannot resolve gives a null image, which empties the
    // swatch.
    return color ? imageWithColor(*color, Size{kSwatchSide, kSwatchSide}) : QImage();
}

void SXImageInkShapeLayer::updatePenColorImage() {
    // Refreshes the swatch alone; the dot takes its colour in updatePenSizeImage, so a change of
    // pen colour needs both calls.
    if (colorImageLayer_) colorImageLayer_->setContents(penColorImage());
}

void SXImageInkShapeLayer::updatePenSizeImage() {
    if (!penSizeButtonLayer_ || !drawingModel()) return;
    const Rect b = penSizeButtonLayer_->bounds();
    const double s = drawingModel()->penSize;
    if (sizeImageLayer_) {
        // For a pen of 4 in a button 30 wide, the dot is 9 wide and runs from 10.5 to 19.5, and
        // the rim from 10 to 20.
        const double d = s + kDotGrowth;
        sizeImageLayer_->setFillColor(colorForPenColor(drawingModel()->penColor));
        sizeImageLayer_->updateFrame(Rect(b.midX() - d / 2, b.midY() - d / 2, d, d));
        // Rebuilt after the frame, because the circle is taken from the layer's new bounds.
        sizeImageLayer_->updatePath(bezierPathWithOvalInRect(sizeImageLayer_->bounds()));
    }
    if (sizeImageBorderLayer_) {
        const double d = s + kRimGrowth;
        sizeImageBorderLayer_->updateFrame(Rect(b.midX() - d / 2, b.midY() - d / 2, d, d));
        sizeImageBorderLayer_->updatePath(
            bezierPathWithOvalInRect(sizeImageBorderLayer_->bounds()));
    }
}

}  // namespace sx
