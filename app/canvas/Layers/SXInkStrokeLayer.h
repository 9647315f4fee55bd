#pragma once
// One stroke of an ink layer: its centre path stroked with the stroke's width
// and round caps and joins, never filled. A pen stroke is drawn in its
// colour; an eraser stroke clears what lies beneath it inside the ink layer's
// image, whatever the stroke colour, so the board's background or the
// desktop shows through without any snapshot of them.
//
// The path comes from one of two places. A stroke drawn live is built
// segment by segment and kept as a path. A stored stroke (replayed from a
// page's model) keeps only a reference to its StrokeModel and traces its
// path from the points whenever it is drawn, so a page of thousands of
// strokes holds each point once, in its model; the model's points must not
// change while the layer shows them (a changed stroke is set again, as a
// redraw does).
//
// Drawing a stored stroke only reads, so stored strokes may be drawn on
// several threads at once (see Layer::setDrawsAsynchronously).
//
// An eraser clears one subpath (one smoothed segment) at a time, each on its
// own (strokeSegmentsPerSubpath): a live eraser's next segment is cleared
// straight into the ink layer's image, and drawing the eraser again clears
// the same pixels by the same amounts.
//
// The area a click hits is the stroke's outline under the even-odd rule,
// made only when a hit test first needs it and kept until the path changes.

#include <QPainterPath>
#include <QPen>

#include <memory>
#include <optional>

#include "app/canvas/StrokeModel.h"
#include "platform/layers/ShapeLayer.h"

namespace sx {

class SXInkStrokeLayer : public ShapeLayer {
public:
    enum class Kind { Pen, Eraser };

    // Round caps and joins, no fill; an eraser clears beneath it.
    SXInkStrokeLayer(Kind kind, const QColor& color, double width);

    bool isEraser() const { return kind_ == Kind::Eraser; }

    // Path changes that keep the hit outline in step; a path set here
    // replaces a stored stroke.
    void setStrokePath(BezierPath path);
    void appendStrokeSegment(const BezierPath& segment);

    // Draws `stroke`'s points as replay traces them (traceStrokePoints) with
    // this layer's width; null or no points draws nothing.
    void setStoredStroke(std::shared_ptr<const StrokeModel> stroke);
    const std::shared_ptr<const StrokeModel>& storedStroke() const { return stored_; }

    // The model stroke this layer shows, known by identity: a stored
    // stroke's own, or for a stroke drawn live the model it became at pen up,
    // once the ink layer learns it (setShownStroke, which changes nothing
    // drawn). Null while unknown. Undo matches sublayers to a model's strokes
    // by it. A path set here forgets it.
    const std::shared_ptr<const StrokeModel>& shownStroke() const { return shown_; }
    void setShownStroke(std::shared_ptr<const StrokeModel> stroke) { shown_ = std::move(stroke); }

    // The centre path as drawn, with this layer's width: a stored stroke's
    // is traced on each call.
    BezierPath path() const;

    // Whether the point (own coordinates) lies on the stroke: inside the box
    // of its path grown by half the width, then inside the outline.
    bool hitsPoint(Point point) const;

protected:
    void drawInContext(QPainter& painter) override;
    Rect contentExtent() const override;

private:
    const QPainterPath& hitOutline() const;
    void drawStoredStroke(QPainter& painter) const;
    QPen strokePen() const;
    double selectionReach() const;
    std::optional<LayerBox> nearArea(const QPainter& painter, bool thin) const;

    Kind kind_;
    std::shared_ptr<const StrokeModel> stored_;
    std::shared_ptr<const StrokeModel> shown_;
    LayerBox storedBox_;  // of the stored stroke's points: holds its path's control points
    mutable std::optional<QPainterPath> hitOutline_;
    // What the outline was made from, in case the path was set past the
    // methods above.
    mutable size_t outlineElements_ = 0;
    mutable double outlineWidth_ = 0;
};

}  // namespace sx
