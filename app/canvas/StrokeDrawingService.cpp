/*
 * Turns pointer positions into strokes, and strokes into Bezier paths. Press and move feed the
 * live stroke in draw and erase modes and go to stroke removal in the others; release hands over
 * the finished model and ends the live stroke. The smoother keeps the whole point list for that
 * model and a small window of recent points for drawing piece by piece. Stored strokes are traced
 * from their full point lists and do not touch the live state.
 */
#include "app/canvas/StrokeDrawingService.h"

#include <algorithm>

#include "app/canvas/InkStyle.h"
#include "app/foundation/PreferenceController.h"

namespace sx {

// ---- Segments ----------------------------------------------------------------------

BezierPath strokeWindowSegment(const StrokeWindow& g, bool smooth) {
    BezierPath segment;
    detail::emitWindowSegment(g, smooth, segment);
    return segment;
}

// No value means there was nothing left to draw, which a caller can tell apart from a path.
std::optional<BezierPath> strokeTailSegment(const StrokeWindow& g, uint64_t pointIndex,
                                            bool smooth) {
    BezierPath segment;
    if (!detail::emitTail(g, pointIndex, smooth, segment)) return std::nullopt;
    return segment;
}

BezierPath strokeDotSegment(Point p) {
    BezierPath dot;
    detail::emitDot(p, dot);
    return dot;
}

// Merges pieces drawn one after another into longer subpaths, so that line joins replace caps
// where they meet. A line from (0,0) to (1,0) followed by a move to (1,0) and a line to (2,0)
// becomes one subpath of two pieces.
BezierPath joinedStrokePath(const BezierPath& segments) {
    BezierPath joined;
    joined.setLineWidth(segments.lineWidth());
    joined.setLineCapStyle(segments.lineCapStyle());
    joined.setLineJoinStyle(segments.lineJoinStyle());
    joined.setMiterLimit(segments.miterLimit());
    joined.setWindingRule(segments.windingRule());
    size_t pieces = 0;  // drawn elements of the subpath being built
    for (const PathElement& e : segments.elements()) {
        switch (e.type) {
            case PathElementType::MoveTo:
                // A move is dropped only if something has been drawn and the pen is already there.
                // Once the subpath has kSegmentsPerSubpath pieces the move is kept, which starts a
                // new subpath at the same point.
                if (pieces > 0 && pieces < kSegmentsPerSubpath &&
                    joined.currentPoint() == e.points[0]) {
                    break;
                }
                joined.moveTo(e.points[0]);
                pieces = 0;
                break;
            case PathElementType::LineTo:
                joined.lineTo(e.points[0]);
                ++pieces;
                break;
            case PathElementType::QuadCurveTo:
                joined.quadTo(e.points[1], e.points[0]);
                ++pieces;
                break;
            case PathElementType::CurveTo:
                // Elements store the end point last, while curveTo takes it first.
                joined.curveTo(e.points[2], e.points[0], e.points[1]);
                ++pieces;
                break;
            case PathElementType::ClosePath:
                joined.closePath();
                break;
        }
    }
    return joined;
}

// ---- StrokeSmoother ----------------------------------------------------------------

void StrokeSmoother::start(Point p) {
    // Replaces the points of a stroke that was not finished.
    points_.emplace({p});
    ++serial_;
    index_ = 0;
    window_[0] = p;
    allSame_ = true;
}

void StrokeSmoother::add(Point p) {
    // Points that arrive before start or after finish are ignored.
    if (!points_) return;
    points_->push_back(p);
    // Comparing with the first point is enough, and once false it stays false until the next
    // start.
    allSame_ = allSame_ && p == points_->front();
    detail::enterWindow(window_, index_, p);
}

void StrokeSmoother::finish() {
    points_.reset();
    index_ = 0;
}

std::optional<BezierPath> StrokeSmoother::takeSegment(bool smooth) {
    if (!canDraw()) return std::nullopt;
    BezierPath segment = strokeWindowSegment(window_, smooth);
    // Shift only after the segment is built, since building reads the window the shift overwrites.
    detail::shiftWindow(window_, index_);
    return segment;
}

// Leaves the window alone, so it can be asked repeatedly while the stroke goes on. A stroke that
// never left its first point gives a dot.
std::optional<BezierPath> StrokeSmoother::tail(bool smooth) const {
    if (!points_ || points_->empty()) return std::nullopt;
    if (allSame_) return strokeDotSegment(points_->front());
    return strokeTailSegment(window_, index_, smooth);
}

// ---- StrokeDrawingService ------------------------------------------------------

StrokeDrawingService::StrokeDrawingService() = default;
StrokeDrawingService::~StrokeDrawingService() = default;

StrokeDrawingService& StrokeDrawingService::sharedService() {
    static StrokeDrawingService service;
    return service;
}

// Erasing works like drawing here: its points are collected too and end up in a stroke marked
// isErase.
void StrokeDrawingService::addMouseDownPoint(Point point) {
    if (mode_ == kModeDraw || mode_ == kModeErase) {
        startAddStrokeWithPoint(point);
    } else {
        removeStrokeWithPoint(point);
    }
}

void StrokeDrawingService::addMouseMovePoint(Point point) {
    if (mode_ == kModeDraw || mode_ == kModeErase) {
        continueAddStrokeWithPoint(point);
    } else {
        removeStrokeWithPoint(point);
    }
}

// The release position is not added to the stroke. The model is built and delivered before
// finishAddStroke, while stroke_ still has its points. A mere click ends the stroke without
// calling completion.
void StrokeDrawingService::addMouseUpPoint(Point, const Completion& completion) {
    if (mode_ != kModeDraw && mode_ != kModeErase) return;
    if (curStrokeMakesModel()) {
        std::shared_ptr<StrokeModel> stroke = strokeModelForCurStroke();
        if (completion) completion(std::move(stroke));
    }
    finishAddStroke();
}

bool StrokeDrawingService::curStrokeMakesModel() const {
    if (mode_ != kModeDraw && mode_ != kModeErase) return false;
    const auto& points = stroke_.points();
    if (!points) return false;
    // Every stroke the pen moved on is one the user made, however short or
    // quick: a press and a single move away is a stroke too, a press and a
    // release in one place a click. The note collector keeps the writing
    // board's rule: more than two points.
    return points->size() > 2 || (!collectsNoteStrokes() && stroke_.moved());
}

// Call only after curStrokeMakesModel has returned true, because the optional point list is
// dereferenced unchecked. The points are copied, so the model outlives the live stroke.
std::shared_ptr<StrokeModel> StrokeDrawingService::strokeModelForCurStroke() const {
    auto stroke = std::make_shared<StrokeModel>();
    stroke->strokePoints = *stroke_.points();
    if (collectsNoteStrokes()) {
        stroke->penColor = PreferenceController::orZero(PreferenceController::postItNotePenColor());
        stroke->penSize = 1.0;
        stroke->penType = PreferenceController::orZero(PreferenceController::penType());
    } else {
        InkStyle::penInForce().applyTo(*stroke);
    }
    stroke->isErase = mode_ == kModeErase;
    return stroke;
}

// Points beyond the window's size are ignored, and with fewer the remaining entries keep their old
// values. The index is not changed.
void StrokeDrawingService::saveCurDrawPoints(const std::vector<Point>& points) {
    StrokeWindow& window = stroke_.window();
    const size_t n = std::min(points.size(), window.size());
    std::copy_n(points.begin(), n, window.begin());
}

// The last two entries become the first two, and index 1 marks the second as the newest.
void StrokeDrawingService::freeCurDrawPoints() {
    StrokeWindow& window = stroke_.window();
    window[0] = window[3];
    window[1] = window[4];
    stroke_.setIndex(1);
}

BezierPath tracedStrokePath(const std::vector<Point>& points, bool smooth,
                            size_t segmentsPerSubpath) {
    struct Builder {
        BezierPath path;
        void moveTo(Point p) { path.moveTo(p); }
        void lineTo(Point p) { path.lineTo(p); }
        void curveTo(Point end, Point c1, Point c2) { path.curveTo(end, c1, c2); }
        void endSubpath() {}
    } builder;
    traceStrokePoints(points, smooth, builder, segmentsPerSubpath);
    // A member of a local object is not moved automatically on return, so without std::move the
    // whole path would be copied.
    return std::move(builder.path);
}

std::optional<BezierPath> StrokeDrawingService::strokeBezierPathFromStrokeModel(
    const StrokeModel& stroke) const {
    if (stroke.strokePoints.empty()) return std::nullopt;
    // Traced on its own, so that replaying during a live stroke (an undo
    // while the pen is down) leaves that stroke intact.
    BezierPath path = tracedStrokePath(stroke.strokePoints, stroke.smoothDraw,
                                       strokeSegmentsPerSubpath(stroke.isErase));
    path.setLineWidth(stroke.penSize);
    return path;
}

}  // namespace sx
