#include "app/canvas/Layers/SXInkStrokeLayer.h"

#include <QPainterPathStroker>

#include <cmath>

#include "app/canvas/StrokeDrawingService.h"
#include "platform/layers/InkRasterizer.h"

namespace sx {
namespace {

// Draws a stroke's path (or one subpath of it): with the ink rasterizer
// where the painter's transform allows, otherwise as Qt strokes paths, by
// filling its outline for a pen too thin for Qt's clipped thin-line
// rasterizers to give the same pixels on every repaint.
void strokePiece(QPainter& painter, const QPainterPath& piece, const QPen& pen, bool thin) {
    if (strokeInk(painter, piece, pen.color(), pen.widthF())) return;
    if (thin) {
        painter.fillPath(QPainterPathStroker(pen).createStroke(piece), pen.brush());
    } else {
        painter.strokePath(piece, pen);
    }
}

// Gathers a traced stroke into a QPainterPath, one subpath at a time, and
// keeps only the subpaths that can reach `area` (all of them without one).
// Subpaths are stroked independently of each other, so within the area the
// selection draws the pixels the whole path draws. With `eachOnItsOwn` (an
// eraser) every kept subpath is drawn at once, on its own, instead.
class PainterPathSink {
public:
    struct Drawing {
        QPainter* painter = nullptr;  // set: draw each subpath on its own
        QPen pen;
        bool thin = false;
    };

    PainterPathSink(QPainterPath& out, std::optional<LayerBox> area, double reach)
        : PainterPathSink(out, area, reach, Drawing{nullptr, QPen(), false}) {}
    PainterPathSink(QPainterPath& out, std::optional<LayerBox> area, double reach,
                    Drawing eachOnItsOwn)
        : out_(out), area_(area), reach_(reach), each_(std::move(eachOnItsOwn)) {
        elements_.clear();
    }

    void moveTo(Point p) { add(QPainterPath::MoveToElement, p); }
    void lineTo(Point p) { add(QPainterPath::LineToElement, p); }
    void curveTo(Point end, Point c1, Point c2) {
        add(QPainterPath::CurveToElement, c1);
        add(QPainterPath::CurveToDataElement, c2);
        add(QPainterPath::CurveToDataElement, end);
    }
    void endSubpath() {
        if (!area_ || box_.grown(reach_).intersects(*area_)) {
            if (each_.painter) out_.clear();
            for (size_t i = 0; i < elements_.size();) {
                const Element& e = elements_[i];
                switch (e.type) {
                    case QPainterPath::MoveToElement:
                        out_.moveTo(e.p.x, e.p.y);
                        ++i;
                        break;
                    case QPainterPath::LineToElement:
                        out_.lineTo(e.p.x, e.p.y);
                        ++i;
                        break;
                    default:
                        out_.cubicTo(e.p.x, e.p.y, elements_[i + 1].p.x, elements_[i + 1].p.y,
                                     elements_[i + 2].p.x, elements_[i + 2].p.y);
                        i += 3;
                        break;
                }
            }
            if (each_.painter) strokePiece(*each_.painter, out_, each_.pen, each_.thin);
        }
        elements_.clear();
        box_ = LayerBox{};
    }

private:
    struct Element {
        QPainterPath::ElementType type;
        Point p;
    };
    void add(QPainterPath::ElementType type, Point p) {
        elements_.push_back({type, p});
        box_.unite(LayerBox{p.x, p.y, p.x, p.y});
    }

    // The subpath being gathered; one buffer per thread, kept between strokes.
    static inline thread_local std::vector<Element> elements_;
    LayerBox box_;
    QPainterPath& out_;
    std::optional<LayerBox> area_;
    double reach_;
    Drawing each_;
};

// Feeds the elements of `path` to `sink`, ending each subpath.
void walkSubpaths(const QPainterPath& path, PainterPathSink& sink) {
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                if (i > 0) sink.endSubpath();
                sink.moveTo({e.x, e.y});
                break;
            case QPainterPath::LineToElement:
                sink.lineTo({e.x, e.y});
                break;
            case QPainterPath::CurveToElement:
                if (i + 2 < n) {
                    const QPainterPath::Element c2 = path.elementAt(i + 1);
                    const QPainterPath::Element end = path.elementAt(i + 2);
                    sink.curveTo({end.x, end.y}, {e.x, e.y}, {c2.x, c2.y});
                    i += 2;
                }
                break;
            case QPainterPath::CurveToDataElement:
                break;
        }
    }
    if (n > 0) sink.endSubpath();
}

// The subpaths of `path` near `area` (all without one), each stroked on its
// own, in order: how an eraser clears.
void strokeEachSubpath(QPainter& painter, const QPainterPath& path, std::optional<LayerBox> area,
                       double reach, const QPen& pen, bool thin) {
    QPainterPath piece;
    PainterPathSink sink(piece, area, reach, {&painter, pen, thin});
    walkSubpaths(path, sink);
}

// Whether a pen of `width` is at most a device pixel wide under the painter.
bool isThin(const QPainter& painter, double width) {
    const QTransform t = painter.deviceTransform();
    const double scale = std::sqrt(
        std::max(t.m11() * t.m11() + t.m12() * t.m12(), t.m21() * t.m21() + t.m22() * t.m22()));
    return width * scale <= 1.01;
}

}  // namespace

SXInkStrokeLayer::SXInkStrokeLayer(Kind kind, const QColor& color, double width) : kind_(kind) {
    setFillColor(Qt::transparent);
    setStrokeColor(color);
    setLineWidth(width);
    setLineCap(LineCapStyle::Round);
    setLineJoin(LineJoinStyle::Round);
    if (kind == Kind::Eraser) setCompositionMode(CompositionMode::Clear);
}

void SXInkStrokeLayer::setStrokePath(BezierPath path) {
    hitOutline_.reset();
    shown_.reset();
    if (stored_) {
        const Rect before = contentExtent();
        stored_.reset();
        storedBox_ = LayerBox{};
        setPath(std::move(path));
        contentChanged(before);
        return;
    }
    setPath(std::move(path));
}

void SXInkStrokeLayer::appendStrokeSegment(const BezierPath& segment) {
    if (stored_) {
        BezierPath whole = path();
        whole.appendPath(segment);
        return setStrokePath(std::move(whole));
    }
    hitOutline_.reset();
    if (!isEraser()) return appendPath(segment);
    // An eraser's segment clears on its own, so it is cleared straight into
    // the ink image instead of drawing that part of the image again from
    // every stroke beneath it.
    const Rect grown = extendPath(segment);
    if (grown.isNull()) return;
    const QPainterPath& piece = segment.painterPath();
    const bool painted = paintGrowthIntoImage(grown, [&](QPainter& painter) {
        strokeEachSubpath(painter, piece, std::nullopt, selectionReach(), strokePen(),
                          isThin(painter, lineWidth()));
    });
    if (!painted) contentGrew(grown);
}

QPen SXInkStrokeLayer::strokePen() const {
    return QPen(QBrush(strokeColor()), lineWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void SXInkStrokeLayer::setStoredStroke(std::shared_ptr<const StrokeModel> stroke) {
    hitOutline_.reset();
    if (!ShapeLayer::path().isEmpty()) setPath(BezierPath());
    const Rect before = contentExtent();
    stored_ = std::move(stroke);
    shown_ = stored_;
    storedBox_ = LayerBox{};
    if (stored_) {
        for (const Point& p : stored_->strokePoints) storedBox_.unite(LayerBox{p.x, p.y, p.x, p.y});
        // A dot's line reaches a hair to the right of its point.
        if (!storedBox_.isEmpty()) storedBox_.x1 += kStrokeDotLength;
    }
    contentChanged(before);
}

BezierPath SXInkStrokeLayer::path() const {
    if (!stored_) return ShapeLayer::path();
    BezierPath path = tracedStrokePath(stored_->strokePoints, stored_->smoothDraw,
                                       strokeSegmentsPerSubpath(isEraser()));
    path.setLineWidth(lineWidth());
    path.setLineCapStyle(LineCapStyle::Round);
    path.setLineJoinStyle(LineJoinStyle::Round);
    return path;
}

Rect SXInkStrokeLayer::contentExtent() const {
    if (!stored_) return ShapeLayer::contentExtent();
    if (stored_->strokePoints.empty() || strokeColor().alpha() == 0 || !(lineWidth() > 0))
        return LayerBox{}.toRect();
    return storedBox_.grown(lineWidth() / 2).toRect();
}

void SXInkStrokeLayer::drawInContext(QPainter& painter) {
    if (stored_) return drawStoredStroke(painter);
    if (ShapeLayer::path().isEmpty() || strokeColor().alpha() == 0 || !(lineWidth() > 0)) return;
    const bool thin = isThin(painter, lineWidth());
    const QPainterPath& whole = ShapeLayer::path().painterPath();
    const std::optional<LayerBox> area = nearArea(painter, thin);
    if (isEraser()) {
        return strokeEachSubpath(painter, whole, area, selectionReach(), strokePen(), thin);
    }
    if (!area) return strokePiece(painter, whole, strokePen(), thin);
    QPainterPath near;
    PainterPathSink sink(near, area, selectionReach());
    walkSubpaths(whole, sink);
    if (!near.isEmpty()) strokePiece(painter, near, strokePen(), thin);
}

// How far from a subpath's points its ink can change a pixel that matters:
// the half width, and a pixel more for the soft edge.
double SXInkStrokeLayer::selectionReach() const {
    return lineWidth() / 2 + 1;
}

// Repainting a small area strokes only the subpaths near it. A thin pen's
// outline is filled whole.
std::optional<LayerBox> SXInkStrokeLayer::nearArea(const QPainter& painter, bool thin) const {
    if (thin || !painter.hasClipping()) return std::nullopt;
    const LayerBox clip = LayerBox::of(painter.clipBoundingRect()).grown(0.5);
    const LayerBox box =
        stored_ ? storedBox_ : LayerBox::of(ShapeLayer::path().controlPointBounds());
    if (clip.contains(box.grown(lineWidth() / 2))) return std::nullopt;
    return clip;
}

// As ShapeLayer strokes a round-capped path, straight from the points; an
// eraser's subpaths each clear on their own.
void SXInkStrokeLayer::drawStoredStroke(QPainter& painter) const {
    const std::vector<Point>& points = stored_->strokePoints;
    if (points.empty() || strokeColor().alpha() == 0 || !(lineWidth() > 0)) return;
    const QPen pen = strokePen();
    const bool thin = isThin(painter, lineWidth());
    const std::optional<LayerBox> area = nearArea(painter, thin);
    QPainterPath path;
    if (isEraser()) {
        PainterPathSink sink(path, area, selectionReach(), {&painter, pen, thin});
        traceStrokePoints(points, stored_->smoothDraw, sink, 1);
        return;
    }
    path.reserve(int(std::min<size_t>(points.size() + points.size() / 2 + 8, 1u << 20)));
    PainterPathSink sink(path, area, selectionReach());
    traceStrokePoints(points, stored_->smoothDraw, sink);
    if (!path.isEmpty()) strokePiece(painter, path, pen, thin);
}

const QPainterPath& SXInkStrokeLayer::hitOutline() const {
    const size_t elements = stored_ ? 0 : ShapeLayer::path().elementCount();
    if (!hitOutline_ || outlineElements_ != elements || outlineWidth_ != lineWidth()) {
        const BezierPath traced = stored_ ? path() : BezierPath();
        const BezierPath& centre = stored_ ? traced : ShapeLayer::path();
        QPainterPathStroker stroker;
        stroker.setWidth(lineWidth());
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        // The stroker's outline overlaps itself wherever the stroke does and
        // at every join of two segments; merged into one area, the even-odd
        // rule leaves holes only where the ink really has them.
        QPainterPath outline = stroker.createStroke(centre.painterPath()).simplified();
        outline.setFillRule(Qt::OddEvenFill);
        hitOutline_ = std::move(outline);
        outlineElements_ = elements;
        outlineWidth_ = lineWidth();
    }
    return *hitOutline_;
}

bool SXInkStrokeLayer::hitsPoint(Point point) const {
    if (!(lineWidth() > 0)) return false;
    if (stored_ ? stored_->strokePoints.empty() : ShapeLayer::path().isEmpty()) return false;
    const LayerBox box =
        stored_ ? storedBox_ : LayerBox::of(ShapeLayer::path().controlPointBounds());
    const double reach = lineWidth() / 2;
    if (point.x < box.x0 - reach || point.x > box.x1 + reach || point.y < box.y0 - reach ||
        point.y > box.y1 + reach) {
        return false;
    }
    return hitOutline().contains(QPointF(point.x, point.y));
}

}  // namespace sx
