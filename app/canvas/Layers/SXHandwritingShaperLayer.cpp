#include "app/canvas/Layers/SXHandwritingShaperLayer.h"

#include <algorithm>

#include "app/canvas/HandwritingDrawingService.h"

namespace sx {
namespace {

// An eraser clears a band this much wider than the pen width.
constexpr double kEraserExtraWidth = 2;

// The eraser's own colour never shows; only its coverage counts.
const QColor kEraserColor(Qt::white);

// The brush engine takes a whole width and stops spreading wider at 10; the
// bound, far above that, only keeps the conversion defined.
constexpr double kBrushWidthBound = 1000;

BezierPath newStrokePath(double width) {
    BezierPath path;
    path.setLineWidth(width);
    path.setLineCapStyle(LineCapStyle::Round);
    path.setLineJoinStyle(LineJoinStyle::Round);
    return path;
}

double liveWidth(SXInkStrokeLayer::Kind kind, const InkStyle& style) {
    return kind == SXInkStrokeLayer::Kind::Eraser ? style.width + kEraserExtraWidth : style.width;
}

}  // namespace

std::shared_ptr<SXHandwritingShaperLayer> SXHandwritingShaperLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model, StrokeDrawingService& service,
    const InkStyle& style) {
    auto layer = std::make_shared<SXHandwritingShaperLayer>(service, style);
    layer->setDrawingModel(model);
    if (model) layer->updateFrame(model->coverFrameBetweenPoins());
    layer->setFillColor(Qt::transparent);
    layer->strokesLayer_ = layer->newStrokesLayer();
    layer->insertSublayer(layer->strokesLayer_, 0);
    return layer;
}

SXHandwritingShaperLayer::SXHandwritingShaperLayer(StrokeDrawingService& service,
                                                   const InkStyle& style)
    : service_(service), inkStyle_(style.withDrawableWidth()) {}

SXHandwritingShaperLayer::~SXHandwritingShaperLayer() {
    strokeShapeLayers_.clear();
    lastStrokeBezierPath_.reset();
}

// ---- Live drawing ------------------------------------------------------------------

void SXHandwritingShaperLayer::drawCurStrokePath() {
    drawLiveStroke(SXInkStrokeLayer::Kind::Pen);
}

void SXHandwritingShaperLayer::eraserByStrokePath() {
    drawLiveStroke(SXInkStrokeLayer::Kind::Eraser);
}

void SXHandwritingShaperLayer::drawLiveStroke(SXInkStrokeLayer::Kind kind) {
    const StrokeDrawingService& service = service_;
    if (!drawingModel() || !service.curTempPoints()) return;
    if (liveStroke_ && (liveStrokeSerial_ != service.curStrokeSerial() ||
                        liveStroke_->isEraser() != (kind == SXInkStrokeLayer::Kind::Eraser))) {
        settleStaleLiveStroke();
    }
    if (!liveStroke_) {
        // The strokes before this one are all stored by now.
        adoptStrokeModels();
        liveStroke_ = kind == SXInkStrokeLayer::Kind::Eraser ? newEraserLayer() : newStrokeLayer();
        liveStrokeSerial_ = service.curStrokeSerial();
        strokeShapeLayers_.push_back(liveStroke_);
        setOwnBezierPath(newStrokePath(liveWidth(kind, inkStyle_)));
    }
    const PathChange change = drawCurPenPolygonsBezierPath();
    switch (change.kind) {
        case PathChange::Kind::Replaced:
            liveStroke_->setStrokePath(ownBezierPath().value_or(BezierPath()));
            break;
        case PathChange::Kind::Appended:
            liveStroke_->appendStrokeSegment(change.segment);
            break;
        case PathChange::Kind::None:
            break;
    }
}

SXHandwritingShaperLayer::PathChange SXHandwritingShaperLayer::drawCurPenPolygonsBezierPath() {
    StrokeDrawingService& service = service_;
    if (!ownBezierPath()) setOwnBezierPath(newStrokePath(inkStyle_.width));
    BezierPath& own = *ownBezierPath();
    PathChange change;
    if (service.canDrawStroke()) {
        change.kind = PathChange::Kind::Appended;
        if (service.curStrokeShowsPreview()) {
            service.setCurStrokeShowsPreview(false);
            own = newStrokePath(own.lineWidth());
            change.kind = PathChange::Kind::Replaced;
        }
        change.segment = service.takeCurSegment(true).value_or(BezierPath());
        own.appendPath(change.segment);
        return change;
    }
    const auto& points = service.curTempPoints();
    if (!points || points->empty() || points->size() > 4) return change;
    service.setCurStrokeShowsPreview(true);
    if (points->size() > 2) {
        own.lineTo(points->back());
    } else if (points->size() == 2) {
        own.moveTo(points->front());
        own.lineTo(points->back());
    } else {
        own.appendPath(strokeDotSegment(points->front()));
    }
    change.kind = PathChange::Kind::Replaced;
    return change;
}

void SXHandwritingShaperLayer::finishCurStrokePath() {
    if (!liveStroke_) return;
    StrokeDrawingService& service = service_;
    if (!service.curTempPoints() || liveStrokeSerial_ != service.curStrokeSerial()) {
        // Pen up was reported to the service first: the tail is gone, but the
        // model already says whether the stroke was kept.
        settleStaleLiveStroke();
        return;
    }
    if (!service.curStrokeMakesModel()) {
        removeStrokeLayer(liveStroke_);
        liveStroke_.reset();
        service.setCurStrokeShowsPreview(false);
        return;
    }
    BezierPath& own = ownBezierPath()
                          ? *ownBezierPath()
                          : ownBezierPath().emplace(newStrokePath(liveStroke_->lineWidth()));
    // A preview still showing gives way to the stroke's final shape.
    const bool previewShowing = service.curStrokeShowsPreview();
    if (previewShowing) own = newStrokePath(own.lineWidth());
    service.setCurStrokeShowsPreview(false);
    const std::optional<BezierPath> tail = service.curStrokeTail(true);
    if (tail) own.appendPath(*tail);
    if (liveStroke_->isEraser()) {
        // Its segments stay apart, each clearing on its own, as replay
        // draws them; the tail clears like every move did.
        if (previewShowing) {
            liveStroke_->setStrokePath(own);
        } else if (tail) {
            liveStroke_->appendStrokeSegment(*tail);
        }
    } else {
        // The finished form, as replay draws it; then into the layer's image.
        own = joinedStrokePath(own);
        liveStroke_->setStrokePath(own);
        liveStroke_->setLive(false);
    }
    liveStroke_.reset();
}

void SXHandwritingShaperLayer::settleStaleLiveStroke() {
    if (!liveStroke_) return;
    const bool stored = strokeShapeLayers_.size() <= storedStrokeCount();
    if (stored) {
        liveStroke_->setLive(false);
    } else {
        removeStrokeLayer(liveStroke_);
    }
    // A preview the stroke showed went with it; the service may already be
    // capturing the next stroke, whose preview is not this layer's to end.
    if (liveStrokeSerial_ == service_.curStrokeSerial()) service_.setCurStrokeShowsPreview(false);
    liveStroke_.reset();
}

// ---- Stroke sublayers ---------------------------------------------------------------

SXHandwritingShaperLayer::StrokeLayerPtr SXHandwritingShaperLayer::makeStrokeLayer(
    SXInkStrokeLayer::Kind kind, const QColor& color, double width) const {
    auto layer = std::make_shared<SXInkStrokeLayer>(kind, color, width);
    layer->setFrame(strokesLayer_->bounds());
    return layer;
}

LayerPtr SXHandwritingShaperLayer::newStrokesLayer() const {
    auto strokes = std::make_shared<Layer>();
    strokes->setName("strokes");
    strokes->setFrame(bounds());
    // Finished strokes are kept as pixels; only what changes is drawn again,
    // and erasers clear this image only.
    strokes->setShouldRasterize(true);
    // A page replayed whole (undo, page change, a note opened) is drawn on
    // several threads.
    strokes->setDrawsAsynchronously(true);
    // Ink is seen only within the board. Kept to it, the image never has to
    // grow (and be drawn again whole) when a stroke's edge passes the
    // board's edge.
    strokes->setMasksToBounds(true);
    return strokes;
}

void SXHandwritingShaperLayer::addStrokeLayer(const StrokeLayerPtr& layer) {
    strokesLayer_->addSublayer(layer);
}

SXHandwritingShaperLayer::StrokeLayerPtr SXHandwritingShaperLayer::newStrokeLayer() {
    StrokeLayerPtr layer = makeStrokeLayer(SXInkStrokeLayer::Kind::Pen, inkStyle_.color,
                                           liveWidth(SXInkStrokeLayer::Kind::Pen, inkStyle_));
    // Drawn over the layer's image until pen up, so growing it repaints only
    // its new segment.
    layer->setLive(true);
    addStrokeLayer(layer);
    return layer;
}

SXHandwritingShaperLayer::StrokeLayerPtr SXHandwritingShaperLayer::newEraserLayer() {
    StrokeLayerPtr layer = makeStrokeLayer(SXInkStrokeLayer::Kind::Eraser, kEraserColor,
                                           liveWidth(SXInkStrokeLayer::Kind::Eraser, inkStyle_));
    addStrokeLayer(layer);
    return layer;
}

void SXHandwritingShaperLayer::removeStrokeLayer(const StrokeLayerPtr& layer) {
    const auto it = std::find(strokeShapeLayers_.begin(), strokeShapeLayers_.end(), layer);
    if (it == strokeShapeLayers_.end()) return;
    removeStrokeAtIndex(static_cast<int64_t>(it - strokeShapeLayers_.begin()));
}

void SXHandwritingShaperLayer::removeAllStrokeLayers() {
    // A fresh, empty image layer in place of the old one: one change for the
    // whole page, however many strokes it held.
    LayerPtr fresh = newStrokesLayer();
    replaceSublayer(strokesLayer_, fresh);
    strokesLayer_ = std::move(fresh);
    strokeShapeLayers_.clear();
    liveStroke_.reset();
}

size_t SXHandwritingShaperLayer::storedStrokeCount() const {
    return drawingModel() ? drawingModel()->strokeModels.size() : 0;
}

void SXHandwritingShaperLayer::removeStrokeAtIndex(int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= strokeShapeLayers_.size()) return;
    const auto at = strokeShapeLayers_.begin() + index;
    if (*at == liveStroke_) liveStroke_.reset();
    detachStrokeLayer(*at);
    strokeShapeLayers_.erase(at);
}

void SXHandwritingShaperLayer::detachStrokeLayer(const StrokeLayerPtr& layer) {
    LayerPtr group = layer->superlayer();
    layer->removeFromSuperlayer();
    // A batch of replayed strokes that has lost its last stroke goes too,
    // and so does a batch holding nothing but that batch.
    while (group && group != strokesLayer_ && group->sublayers().empty()) {
        LayerPtr outer = group->superlayer();
        group->removeFromSuperlayer();
        group = std::move(outer);
    }
}

// ---- Stored strokes ------------------------------------------------------------------

SXHandwritingShaperLayer::StrokeLayerPtr SXHandwritingShaperLayer::makeStoredStrokeLayer(
    const std::shared_ptr<StrokeModel>& stroke) const {
    StrokeLayerPtr layer;
    if (!stroke) {
        layer = makeStrokeLayer(SXInkStrokeLayer::Kind::Pen, Qt::transparent, 0);
    } else if (stroke->isErase) {
        layer = makeStrokeLayer(SXInkStrokeLayer::Kind::Eraser, kEraserColor,
                                stroke->penSize + kEraserExtraWidth);
    } else {
        layer = makeStrokeLayer(SXInkStrokeLayer::Kind::Pen, colorForPenColor(stroke->penColor),
                                stroke->penSize);
    }
    // Drawn from the model's own points; a stroke without points draws
    // nothing, and the strokes after it are drawn all the same.
    if (stroke) layer->setStoredStroke(stroke);
    return layer;
}

LayerPtr SXHandwritingShaperLayer::makeStrokeBatch(StrokeModelList::const_iterator first,
                                                   StrokeModelList::const_iterator last,
                                                   std::vector<StrokeLayerPtr>& made) const {
    // The strokes are gathered in a layer of their own before it joins the
    // page, so that the page takes them in as one change instead of one per
    // stroke.
    auto batch = std::make_shared<Layer>();
    batch->setFrame(strokesLayer_->bounds());
    for (auto it = first; it != last; ++it) {
        StrokeLayerPtr layer = makeStoredStrokeLayer(*it);
        batch->addSublayer(layer);
        made.push_back(std::move(layer));
    }
    return batch;
}

void SXHandwritingShaperLayer::redrawAddedPenBezierPathFromStrokeModels(
    const StrokeModelList& strokes) {
    if (strokes.empty()) return;
    strokesLayer_->addSublayer(makeStrokeBatch(strokes.begin(), strokes.end(), strokeShapeLayers_));
}

void SXHandwritingShaperLayer::adoptStrokeModels() {
    if (!drawingModel() || liveStroke_) return;
    const StrokeModelList& strokes = drawingModel()->strokeModels;
    if (strokes.size() != strokeShapeLayers_.size()) return;
    for (size_t i = 0; i < strokes.size(); ++i) {
        SXInkStrokeLayer& layer = *strokeShapeLayers_[i];
        if (!layer.shownStroke()) layer.setShownStroke(strokes[i]);
    }
}

void SXHandwritingShaperLayer::syncStrokeLayersWithStrokeModels() {
    // A stroke in progress is not the model's yet; and without a model there
    // is nothing to match.
    if (!drawingModel() || liveStroke_) return redrawPenBezierPath();
    const StrokeModelList& strokes = drawingModel()->strokeModels;
    const size_t shown = strokeShapeLayers_.size();
    const size_t wanted = strokes.size();
    auto same = [&](size_t layerIndex, size_t strokeIndex) {
        const auto& stroke = strokeShapeLayers_[layerIndex]->shownStroke();
        return stroke && stroke == strokes[strokeIndex];
    };
    size_t head = 0;
    while (head < shown && head < wanted && same(head, head)) ++head;
    size_t tail = 0;
    while (tail < shown - head && tail < wanted - head && same(shown - 1 - tail, wanted - 1 - tail))
        ++tail;
    const size_t removed = shown - head - tail;
    const size_t added = wanted - head - tail;
    if (removed == 0 && added == 0) return;
    // Each sublayer taken out of or put into a batch of thousands moves the
    // ones after it; past a few dozen, with most of the page changing, a
    // fresh replay is the cheaper road to the same pixels.
    constexpr size_t kPiecemealLimit = 32;
    if (removed + added > kPiecemealLimit && removed + added > wanted / 2)
        return redrawPenBezierPath();

    setOwnBezierPath(std::nullopt);
    for (size_t i = head; i < head + removed; ++i) detachStrokeLayer(strokeShapeLayers_[i]);
    strokeShapeLayers_.erase(
        strokeShapeLayers_.begin() + static_cast<std::ptrdiff_t>(head),
        strokeShapeLayers_.begin() + static_cast<std::ptrdiff_t>(head + removed));
    if (added == 0) return;

    // The new strokes go right above the last stroke kept below them, or
    // right beneath the first kept above them, inside whatever batch holds
    // that stroke, so the stacking order is the model's.
    LayerPtr container = strokesLayer_;
    size_t at = strokesLayer_->sublayers().size();
    if (head > 0) {
        const StrokeLayerPtr& below = strokeShapeLayers_[head - 1];
        container = below->superlayer();
        at = container->indexOfSublayer(*below).value_or(container->sublayers().size() - 1) + 1;
    } else if (tail > 0) {
        const StrokeLayerPtr& above = strokeShapeLayers_[head];
        container = above->superlayer();
        at = container->indexOfSublayer(*above).value_or(0);
    }
    const auto first = strokes.begin() + static_cast<std::ptrdiff_t>(head);
    std::vector<StrokeLayerPtr> made;
    made.reserve(added);
    if (added == 1) {
        made.push_back(makeStoredStrokeLayer(*first));
        container->insertSublayer(made.front(), at);
    } else {
        container->insertSublayer(
            makeStrokeBatch(first, first + static_cast<std::ptrdiff_t>(added), made), at);
    }
    strokeShapeLayers_.insert(strokeShapeLayers_.begin() + static_cast<std::ptrdiff_t>(head),
                              made.begin(), made.end());
}

void SXHandwritingShaperLayer::redrawPenBezierPath() {
    removeAllStrokeLayers();
    setOwnBezierPath(std::nullopt);
    if (drawingModel()) redrawAddedPenBezierPathFromStrokeModels(drawingModel()->strokeModels);
}

void SXHandwritingShaperLayer::redraw() {
    SXCommonShapeLayer::redraw();
    strokesLayer_->setFrame(bounds());
    if (drawingObjectType() == DrawingObjectType::Handwriting) redrawPenBezierPath();
}

// ---- Queries -------------------------------------------------------------------------

uint64_t SXHandwritingShaperLayer::indexForHitStrokeLayerWithPoint(Point point) const {
    // Every stroke covers the strokes layer exactly (and every batch of them
    // does too), so one conversion serves them all.
    const Point local = strokesLayer_->convertPointFrom(point, this);
    for (size_t i = strokeShapeLayers_.size(); i-- > 0;) {
        const SXInkStrokeLayer& layer = *strokeShapeLayers_[i];
        if (layer.isEraser() || layer.isHidden()) continue;
        if (layer.hitsPoint(local)) return i;
    }
    return kNotFoundIndex;
}

BezierPath SXHandwritingShaperLayer::totalStrokeBezierPath() const {
    BezierPath total;
    for (const StrokeLayerPtr& layer : strokeShapeLayers_) total.appendPath(layer->path());
    return total;
}

// ---- Selection look ----------------------------------------------------------------

void SXHandwritingShaperLayer::selected() {
    SXCommonShapeLayer::selected();
    if (moreButtonLayer()) moreButtonLayer()->setHidden(true);
}

void SXHandwritingShaperLayer::unSelected() {
    SXCommonShapeLayer::unSelected();
    hideSelectedRectLayer();
    if (moreButtonLayer()) moreButtonLayer()->setHidden(true);
}

void SXHandwritingShaperLayer::updateChildrenLayerFrame() {
    SXCommonShapeLayer::updateChildrenLayerFrame();
    if (moreButtonLayer()) moreButtonLayer()->setHidden(true);
}

// ---- Brush -----------------------------------------------------------------------------

std::optional<BezierPath> SXHandwritingShaperLayer::polygonsBezierPathForBrushPoints() {
    if (!HandwritingDrawingService::canDrawStroke()) return std::nullopt;
    // A width that is not above 0 (or not a number) is the thinnest brush.
    const double width = inkStyle_.width > 0 ? std::min(inkStyle_.width, kBrushWidthBound) : 0;
    HandwritingDrawingService::setStrokeLineWidth(static_cast<uint64_t>(width));
    std::vector<SDHStrokeRecord> records;
    HandwritingDrawingService::getDrawStrokes(records);
    const Point origin = layerOrigin();
    auto local = [origin](SDHPoint p) {
        const Point q = HandwritingDrawingService::NSPointFromSDHPoint(p);
        return Point{q.x - origin.x, q.y - origin.y};
    };
    BezierPath path;
    for (const SDHStrokeRecord& r : records) {
        path.moveTo(local(r.startA));
        if (r.straight) {
            path.lineTo(local(r.endA));
            continue;
        }
        path.curveTo(local(r.endA), local(r.control1A), local(r.control2A));
        path.lineTo(local(r.endB));
        path.curveTo(local(r.startB), local(r.control1Return), local(r.control2Return));
        path.closePath();
    }
    HandwritingDrawingService::freeDrawStrokes(records);
    return path;
}

}  // namespace sx
