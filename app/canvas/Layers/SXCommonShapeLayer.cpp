/*
 * Holds what the shape kinds share: placing the layer over its model's edge points, the drag
 * handles, the rotate and more buttons, and the selection rectangle. The model's points are in the
 * superlayer's coordinates and are converted through this layer's current geometry, so the layer
 * has to be placed before outlines or handles are computed. A kind's factory calls setUpShape
 * once; after the model changes, redraw fits the layer again and the kind rebuilds its outline.
 * Hit tests take superlayer points and convert them the same way.
 */
#include "app/canvas/Layers/SXCommonShapeLayer.h"

#include <QDebug>
#include <QString>
#include <QTransform>

#include <cmath>

#include "app/canvas/Layers/BezierPath+Additions.h"
#include "app/canvas/SXToolController+Geometry.h"
#include "app/foundation/Extension/Color+HexString.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {
namespace {

// The remainder that stored angles are reduced by.
constexpr double kTwoPi = 6.283185307179586;

// The size in points, not pixels: a 64-pixel image with a device pixel ratio of 2 measures 32.
Size pointSize(const QImage& image) {
    const QSizeF s = image.deviceIndependentSize();
    return {s.width(), s.height()};
}

double penSizePreference() {
    return static_cast<double>(PreferenceController::orZero(PreferenceController::penSize()));
}

}  // namespace

// Both buttons start hidden at the layer's origin; selected() shows them and
// updateChildrenLayerFrame() gives them their places.
SXCommonShapeLayer::SXCommonShapeLayer() {
    rotateButtonLayer_ = makeImageButton(kRotateImageName);
    rotateButtonLayer_->setStrokeColor(Qt::red);
    rotateButtonLayer_->setHidden(true);
    moreButtonLayer_ = makeImageButton(kMoreImageName);
    moreButtonLayer_->setHidden(true);
}

SXCommonShapeLayer::~SXCommonShapeLayer() = default;

// The base stands for no kind and so makes no layer. Being static, this is hidden by a kind's own
// factory, not overridden, so callers must name the kind's class.
std::shared_ptr<SXCommonShapeLayer> SXCommonShapeLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>&) {
    return nullptr;
}

SXCommonShapeLayer::ShapeLayerPtr SXCommonShapeLayer::makeImageButton(
    const std::string& imageName) {
    auto button = std::make_shared<ShapeLayer>();
    const QImage image = imageWithName(imageName + kNormalState);
    button->setContents(image);
    button->setFillColor(Qt::transparent);
    button->setFrame(Rect({0, 0}, pointSize(image)));
    addSublayer(button);
    return button;
}

// Must run after construction, since it calls the virtual outline builder, and once per layer,
// since a second call would append a second set of handles.
void SXCommonShapeLayer::setUpShape(std::shared_ptr<ScreenWindowDrawingModel> model,
                                    const ShapeStyle& style) {
    setDrawingModel(std::move(model));
    // Comes before the outline because the points are converted through the frame set here.
    // Without a model the frame is empty.
    updateFrame(drawingModel_ ? drawingModel_->coverFrameBetweenPoins() : Rect());
    ownBezierPath_ =
        drawingModel_ ? polygonsBezierPathForPoints(drawingModel_->edgePoints) : std::nullopt;
    // A kind that does not set the path still has its outline kept in ownBezierPath_.
    if (style.setsPath && ownBezierPath_) updatePath(*ownBezierPath_);
    if (style.strokes && drawingModel_) {
        setLineWidth(drawingModel_->penSize);
        if (style.roundCaps) {
            setLineCap(LineCapStyle::Round);
            setLineJoin(LineJoinStyle::Round);
        }
        setStrokeColor(colorForPenColor(drawingModel_->penColor));
    }
    setFillColor(Qt::transparent);
    setupPointEdgeLayers();
    updatePointEdgeLayers();
}

void SXCommonShapeLayer::rebuildOutlinePath() {
    if (!drawingModel_) return;
    ownBezierPath_ = polygonsBezierPathForPoints(drawingModel_->edgePoints);
    if (ownBezierPath_) {
        updatePath(*ownBezierPath_);
    } else {
        // Unlike the first set-up, a rebuild that yields no outline clears the path; otherwise the
        // old shape would stay on screen.
        setPath(BezierPath());
    }
}

// ---- Overridden by the kinds ---------------------------------------------------

std::optional<BezierPath> SXCommonShapeLayer::polygonsBezierPathForPoints(
    const std::vector<Point>&) const {
    return std::nullopt;
}

void SXCommonShapeLayer::selected() {
    setPointEdgeLayerHidden(false);
    setPointEdgeLayerColor(colorWithHex(kHandleColor));
    if (rotateButtonLayer_) rotateButtonLayer_->setHidden(false);
    // A board image never shows the more button, even while selected.
    if (moreButtonLayer_)
        moreButtonLayer_->setHidden(drawingObjectType() == DrawingObjectType::BoardImage);
}

void SXCommonShapeLayer::unSelected() {
    setPointEdgeLayerColor(colorWithHex(kHandleColor));
    setPointEdgeLayerHidden(true);
    if (rotateButtonLayer_) rotateButtonLayer_->setHidden(true);
    if (moreButtonLayer_) moreButtonLayer_->setHidden(true);
}

// Fits the layer to the model again without touching its rotation. The box is measured in the
// layer's own coordinates, so a turned shape keeps its unturned width and height. If the points
// now span (5, 5) to (45, 25) in the layer, it moves to where (25, 15) lies and its bounds become
// 40 by 20.
void SXCommonShapeLayer::redraw() {
    const std::vector<Point> points = edgePointsInLayer();
    const Rect cover = SXToolControllerGeometry::coverFrameBetweenPoins(points);
    const Point center = SXToolControllerGeometry::centerOfPoints(points);
    // The centre is converted before the bounds change, because the conversion depends on them.
    // The handles come last, so that they are placed with the new geometry.
    moveToPoint(pointToContentLayer(center));
    updateBounds(Rect(0, 0, cover.width(), cover.height()));
    updatePointEdgeLayers();
}

bool SXCommonShapeLayer::outlineFitsModel() const {
    // The same computation as redraw(); a hair of rounding from converting
    // through the layer's own position is no change.
    constexpr double kTolerance = 1e-6;
    const std::vector<Point> points = edgePointsInLayer();
    const Rect cover = SXToolControllerGeometry::coverFrameBetweenPoins(points);
    const Point center = pointToContentLayer(SXToolControllerGeometry::centerOfPoints(points));
    const Rect b = bounds();
    // Size and position are compared with the tolerance, but the bounds' origin exactly, since
    // redraw() sets it to a literal 0.
    return std::abs(center.x - position().x) <= kTolerance &&
           std::abs(center.y - position().y) <= kTolerance && b.minX() == 0 && b.minY() == 0 &&
           std::abs(b.width() - cover.width()) <= kTolerance &&
           std::abs(b.height() - cover.height()) <= kTolerance;
}

void SXCommonShapeLayer::setContentText(const std::string&) {}

void SXCommonShapeLayer::updateFontSizeByFrame() {}

// Places the buttons beside the shape and also shows them, whatever their state was before, except
// the more button of a board image. Call it after the layer has its final bounds.
void SXCommonShapeLayer::updateChildrenLayerFrame() {
    const double w = bounds().width(), h = bounds().height();
    if (isRectLike()) {
        if (rotateButtonLayer_) {
            const Size r = rotateButtonLayer_->bounds().size;
            // Just outside the corner at (0, h): with a height of 50 and a 32-point button the
            // centre is (-16, 66), so the button covers -32 to 0 across and 50 to 82 in y.
            rotateButtonLayer_->moveToPoint({-0.5 * r.width, h + 0.5 * r.height});
        }
        if (moreButtonLayer_) {
            const Rect m = moreButtonLayer_->frame();
            moreButtonLayer_->moveToPoint({w - 0.75 * m.width(), h + 0.75 * m.height()});
        }
    } else {
        // Shapes without a rectangle carry the rotate button at their first point and the more
        // button at their last.
        const std::vector<Point> points = edgePointsInLayer();
        if (!points.empty()) {
            const Point first = points.front(), last = points.back();
            if (rotateButtonLayer_) {
                const Size r = rotateButtonLayer_->bounds().size;
                rotateButtonLayer_->moveToPoint(
                    {first.x - 0.5 * r.width, first.y + 0.5 * r.height});
            }
            if (moreButtonLayer_) {
                const Size m = moreButtonLayer_->bounds().size;
                moreButtonLayer_->moveToPoint({last.x + 0.5 * m.width, last.y + 0.5 * m.height});
            }
        }
    }
    if (rotateButtonLayer_) rotateButtonLayer_->setHidden(false);
    if (moreButtonLayer_)
        moreButtonLayer_->setHidden(drawingObjectType() == DrawingObjectType::BoardImage);
}

// The base has none of the parts that this and the next two tests look for, so all three answer
// false.
bool SXCommonShapeLayer::hitToHandwritingShapeLayerWithTouchPoint(Point) {
    return false;
}

bool SXCommonShapeLayer::hitToPenColorShapeLayerWithTouchPoint(Point) {
    return false;
}

bool SXCommonShapeLayer::hitToPenSizeShapeLayerWithTouchPoint(Point) {
    return false;
}

// Adds to the turn already in the transform, so two calls with 0.5 turn the layer by 1.0. The
// model's angle is left alone; setAngle() is the one that records it.
void SXCommonShapeLayer::rotateToAngle(double radians) {
    QTransform turned = transform();
    turned.rotateRadians(radians);
    setTransform(turned);
}

void SXCommonShapeLayer::setAngle(double radians) {
    // Starts from the identity, so the angle replaces the earlier turn along with anything else
    // the transform held.
    setTransform(QTransform().rotateRadians(radians));
    // The angle kept is the one the transform gives back, not the one asked
    // for, so stored angles stay within one turn.
    const float readBack = static_cast<float>(rotation());
    // fmod keeps the sign, so a negative angle is stored as negative and not moved up by a full
    // turn.
    if (drawingModel_) drawingModel_->currentAngle = std::fmod(double(readBack), kTwoPi);
}

void SXCommonShapeLayer::dumpEdgePointsWithAngle(double) {}

// ---- Handles -------------------------------------------------------------------

void SXCommonShapeLayer::setupPointEdgeLayers() {
    if (!drawingModel_) return;
    size_t count = drawingModel_->edgePoints.size();
    // Rectangle-like shapes get a handle for each corner and one for each side: four points make
    // eight handles, corners at even indexes and sides at odd ones.
    if (isRectLike()) count *= 2;
    const QColor fill = colorWithHex(kHandleColor);
    for (size_t i = 0; i < count; ++i) {
        auto handle = std::make_shared<SXPointShapeLayer>();
        handle->setFillColor(fill);
        appendEdgeShapeLayer(std::move(handle));
    }
}

// Moves the existing handles onto the points and never adds or removes one. For a rectangle, point
// i owns handle 2i on the corner and 2i + 1 halfway to the next point.
void SXCommonShapeLayer::updatePointEdgeLayers() {
    const std::vector<Point> points = edgePointsInLayer();
    const size_t handles = edgeShapeLayers_.size();
    const bool rectLike = isRectLike();
    for (size_t i = 0; i < points.size(); ++i) {
        const size_t corner = rectLike ? 2 * i : i;
        // The handle count was fixed at set-up, so points beyond it go without a handle.
        if (corner >= handles) break;
        SXPointShapeLayer& cornerHandle = *edgeShapeLayers_[corner];
        cornerHandle.placeOnPoint(points[i]);
        cornerHandle.setType(SXPointShapeLayer::kCornerType);
        cornerHandle.setOvalPath();
        if (!rectLike) continue;
        if (corner + 1 >= handles) break;
        // Wraps round for the last side: with four points, handle 7 lies between point 3 and point
        // 0.
        const Point next = points[(i + 1) % points.size()];
        SXPointShapeLayer& edgeHandle = *edgeShapeLayers_[corner + 1];
        edgeHandle.placeOnPoint({(points[i].x + next.x) / 2, (points[i].y + next.y) / 2});
        edgeHandle.setType(SXPointShapeLayer::kEdgeType);
        edgeHandle.setSquarePath();
    }
}

void SXCommonShapeLayer::appendEdgeShapeLayer(PointShapeLayerPtr handle) {
    if (!handle) return;
    // The sublayer tree and the list must hold the same handles: the tree draws them, while the
    // list drives hit tests and indexes.
    addSublayer(handle);
    edgeShapeLayers_.push_back(std::move(handle));
}

void SXCommonShapeLayer::setPointEdgeLayerColor(const QColor& color) {
    for (const auto& handle : edgeShapeLayers_) handle->setFillColor(color);
}

void SXCommonShapeLayer::setPointEdgeLayerHidden(bool hidden) {
    for (const auto& handle : edgeShapeLayers_) handle->setHidden(hidden);
}

void SXCommonShapeLayer::focusEdgeWithPointShapeLayer(const PointShapeLayerPtr& handle) {
    setPointEdgeLayerHidden(false);
    const QColor color = colorWithHex(kHandleColor);
    setPointEdgeLayerColor(color);
    if (handle) handle->setFillColor(color);
}

SXCommonShapeLayer::PointShapeLayerPtr SXCommonShapeLayer::pointShapeLayerHitEdgeNodesForTouchPoint(
    Point point) const {
    const LayerPtr content = superlayer();
    for (const auto& handle : edgeShapeLayers_) {
        // The point goes straight into each handle's own coordinates, so the shape's rotation is
        // taken into account. Hidden handles are tested too, and where two overlap the earlier in
        // the list wins.
        const Point inHandle = handle->convertPointFrom(point, content.get());
        if (handle->path().contains(inHandle, WindingRule::NonZero)) return handle;
    }
    return nullptr;
}

// The result indexes the handle list, not the model's points: on a rectangle, handle 4 is corner 2
// and handle 5 is the side after it.
uint64_t SXCommonShapeLayer::indexHitEdgePointFoPointShapeLayer(
    const PointShapeLayerPtr& handle) const {
    if (!handle) return kNotFoundIndex;
    for (size_t i = 0; i < edgeShapeLayers_.size(); ++i)
        if (edgeShapeLayers_[i] == handle) return i;
    return kNotFoundIndex;
}

SXCommonShapeLayer::PointShapeLayerPtr SXCommonShapeLayer::pointShapeLayerAtIndex(
    uint64_t index) const {
    // The bounds check also turns kNotFoundIndex into null, so the result of a failed search can
    // be passed straight in.
    return index < edgeShapeLayers_.size() ? edgeShapeLayers_[index] : nullptr;
}

// ---- Buttons -------------------------------------------------------------------

bool SXCommonShapeLayer::hitRotateShapeLayerWithTouchPoint(Point point) {
    if (!rotateButtonLayer_) return false;
    const bool hit = rotateButtonLayer_->frame().contains(pointFromContentLayer(point));
    // The test also changes the picture, and a miss puts the normal one back, so each call leaves
    // the button showing the latest answer.
    setRotateShapeLayerState(hit ? kSelectedState : kNormalState);
    return hit;
}

bool SXCommonShapeLayer::hitMoreShapeLayerWithTouchPoint(Point point) {
    if (!moreButtonLayer_) return false;
    const bool hit = moreButtonLayer_->frame().contains(pointFromContentLayer(point));
    setMoreShapeLayerState(hit ? kSelectedState : kNormalState);
    return hit;
}

// Swaps the picture only; the frame keeps the size of the normal-state image.
void SXCommonShapeLayer::setRotateShapeLayerState(std::string_view state) {
    if (rotateButtonLayer_)
        rotateButtonLayer_->setContents(imageWithName(kRotateImageName + std::string(state)));
}

void SXCommonShapeLayer::setMoreShapeLayerState(std::string_view state) {
    if (moreButtonLayer_)
        moreButtonLayer_->setContents(imageWithName(kMoreImageName + std::string(state)));
}

// ---- Selection rectangle -----------------------------------------------------

void SXCommonShapeLayer::updateSelectedRectLayer() {
    if (!selectedRectLayer_) {
        selectedRectLayer_ = std::make_shared<ShapeLayer>();
        // Index 0 puts it beneath the buttons and handles added earlier, so it does not cover
        // them.
        insertSublayer(selectedRectLayer_, 0);
    }
    const std::vector<Point> points = edgePointsInLayer();
    if (points.empty()) return;
    const DrawingObjectType type = drawingObjectType();
    const bool boxedByCorner2 = type == DrawingObjectType::Rectangle ||
                                type == DrawingObjectType::Circle ||
                                type == DrawingObjectType::NoteInk;
    const Point a = points.front();
    // On a four-cornered outline the last point is next to the first, not opposite it. For (0, 0),
    // (40, 0), (40, 20), (0, 20), point 2 gives a 40 by 20 box, while the last point would give
    // one of no width.
    const Point b = boxedByCorner2 && points.size() > 2 ? points[2] : points.back();
    selectedRectLayer_->updatePath(
        bezierPathWithRect(Rect(0, 0, std::abs(a.x - b.x), std::abs(a.y - b.y))));
    selectedRectLayer_->setFillColor(Qt::transparent);
    selectedRectLayer_->setStrokeColor(colorWithHex(kSelectedRectColor));
    selectedRectLayer_->setLineWidth(penSizePreference());
}

void SXCommonShapeLayer::hideSelectedRectLayer() {
    if (!selectedRectLayer_) return;
    selectedRectLayer_->removeFromSuperlayer();
    // Dropping the pointer as well makes the next update build and insert a new layer; a kept one
    // would never be put back into the tree.
    selectedRectLayer_.reset();
}

// ---- Other -----------------------------------------------------------------------

Point SXCommonShapeLayer::layerOrigin() const {
    // The position is the layer's centre: at (50, 40) with bounds of 20 by 10 the origin is (40,
    // 35). Rotation is not considered.
    const Rect b = bounds();
    return {position().x - b.midX(), position().y - b.midY()};
}

void SXCommonShapeLayer::dumpData() const {
    if (drawingModel_) drawingModel_->dumpData();
    qDebug().noquote() << "============EdgeShapeLayers============";
    const LayerPtr content = superlayer();
    // Steps by two to list a rectangle's corners and skip its side handles; other shapes have
    // every second handle listed.
    for (size_t i = 0; i < edgeShapeLayers_.size(); i += 2) {
        const Point at = edgeShapeLayers_[i]->position();
        const Point inSuper = convertPointTo(at, content.get());
        qDebug().noquote() << QString::fromStdString(std::to_string(i) + ", " + toString(at) +
                                                     " to " + toString(inSuper));
    }
}

// The result holds only for the layer's present position, bounds and transform; fetch it again
// after any of them changes. Without a model it is empty.
std::vector<Point> SXCommonShapeLayer::edgePointsInLayer() const {
    std::vector<Point> out;
    if (!drawingModel_) return out;
    const LayerPtr content = superlayer();
    out.reserve(drawingModel_->edgePoints.size());
    for (const Point& p : drawingModel_->edgePoints)
        out.push_back(convertPointFrom(p, content.get()));
    return out;
}

Point SXCommonShapeLayer::pointFromContentLayer(Point point) const {
    return convertPointFrom(point, superlayer().get());
}

Point SXCommonShapeLayer::pointToContentLayer(Point point) const {
    return convertPointTo(point, superlayer().get());
}

// An index without a colour becomes transparent, so such a shape is there but draws no line.
QColor SXCommonShapeLayer::colorForPenColor(uint64_t penColor) {
    return SXToolController::sharedInstance().colorForPenColor(penColor).value_or(
        QColor(Qt::transparent));
}

QColor SXCommonShapeLayer::colorWithHex(std::string_view hex) {
    return colorWithHexString(hex).value_or(QColor(Qt::transparent));
}

// False without a model, so such a layer is treated like a line.
bool SXCommonShapeLayer::isRectLike() const {
    return drawingModel_ && SXToolControllerGeometry::hasRectangleForDrawingObjectType(
                                drawingModel_->drawingObjectType);
}

DrawingObjectType SXCommonShapeLayer::drawingObjectType() const {
    return drawingModel_ ? drawingModel_->drawingObjectType : DrawingObjectType::None;
}

}  // namespace sx
